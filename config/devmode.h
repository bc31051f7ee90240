// The driver's document-settings record: the public DEVMODEW, a private part
// up to byte 548, then the plug-in's custom data. It is stored and exchanged
// between the libraries, so its layout is fixed here once.
//
// Every pointer-like private field is a 32-bit slot: it holds a platform
// handle (global block, printer, configuration) or a token issued by its
// owner, never a native address.
#pragma once

#include "winapi.h"

// A record's whole size: the public part and what follows it.
inline DWORD totalSize(const DEVMODEW* dm) { return (DWORD)dm->dmSize + dm->dmDriverExtra; }

#define DRVDM_PRIVATESIZE 548     // privateSize, and the start of the custom data
#define DRVDM_PRIVATEBYTES 328    // dmDriverExtra of a record without custom data
#define DRVDM_SPECVERSION 0x401
#define DRVDM_DRIVERVERSION 1308
#define DRVDM_SIGNATURE 0x1010    // privateSignature
#define DRVDM_VERSIONMAJOR 8
#define DRVDM_VERSIONMINOR 0
#define DRVDM_VERSIONBUILD 915
#define DRVDM_DEFAULTFIELDS 0x4901u  // DM_ORIENTATION | DM_COPIES | DM_COLOR | DM_TTOPTION
#define DRVDM_FONTCACHEDEFAULT 1000

// fontMapping
#define FONTMAP_AUTOMATCHROM 0
#define FONTMAP_FORCEHOST 1
#define FONTMAP_FORCEROM 2
#define FONTMAP_USERSUB 3
#define FONTMAP_SUPPRESS 4
#define FONTMAP_AUTOMATCHHOST 5

// ttDownloadMethod
#define TTDL_BITMAP 0
#define TTDL_OUTLINE 1

// orientFlags
#define ORIENTF_REVERSED 0x1u
#define ORIENTF_LANDSCAPE 0x2u

// cfgCacheFlags: the cache has been written from the printer description.
#define CFGCACHEF_WRITTEN 0x2u

// pagesPerSheet
#define PPS_COUNTMASK 0x3Fu
#define PPS_BORDER 0x80u

// frontCover / backCover
#define COVER_TRAYMASK 0x00FFu
#define COVER_TYPEMASK 0x0700u
#define COVER_TYPESHIFT 8
#define COVER_ENABLED 0x1000u

// bookletMode
#define BOOKLET_SORTMODEMASK 0x00FFu

// outputFlags
#define OUTF_CAPABILITYMASK 0x3u
#define OUTF_TEXTCLIP 0x4u
#define OUTF_LANDSCAPEREVERSAL 0x8u

// dialogFlags
#define DLGF_OUTCOMEMASK 0x7FFFu
#define DLGF_PRINTERDEFAULTS 0x8000u

// ccMode
#define CCMODE_COLORMAPS 0
#define CCMODE_CORRECTION 1

// layoutFlags
#define LAYOUTF_APPLYINAPPS 0x1u
#define LAYOUTF_APPLYINPRINTERS 0x2u
#define LAYOUTF_HIDEROMFONTS 0x4u
#define LAYOUTF_SUBPAGEDIRECTION 0x8u
#define LAYOUTF_SUBPAGECORNERMASK 0x30u
#define LAYOUTF_SUBPAGECORNERSHIFT 4
#define LAYOUTF_DESTPAPERMASK 0xC0u
#define LAYOUTF_SHEETINSERTION 0x100u
#define LAYOUTF_MONODITHER 0x200u
#define LAYOUTF_PAPERLOCK0 0x400u  // paper locking 0..4: bits 10..14
#define LAYOUTF_PAPERLOCKMASK 0x7C00u
#define LAYOUTF_DEVICESCALING 0x8000u
#define LAYOUTF_DEVICETRANSLATION 0x10000u
#define LAYOUTF_ZOOM 0x20000u
#define LAYOUTF_POSTER 0x40000u
#define LAYOUTF_FILLTRAPS 0x80000u
#define LAYOUTF_STROKETRAPS 0x100000u
#define LAYOUTF_RASTROTATE 0x200000u
#define LAYOUTF_LOADBALANCE 0x400000u
#define LAYOUTF_FULLBLEED 0x2000000u
#define LAYOUTF_PREVIEW 0x4000000u
#define LAYOUTF_WMARKTHRESHOLD 0x8000000u
#define LAYOUTF_PERFECTBOUNDPAD 0x10000000u

// Kind of the rendering value of a colour plane (bits 0-3 of its kind word).
#define PLANEKIND_MASK 0xFu
#define PLANEKIND_MONOHALFTONE 5
#define PLANEKIND_PRINTERDITHER 6
#define PLANEKIND_ALGORITHM 0xA

#pragma pack(push, 1)

// One colour plane record, 8 bytes.
typedef struct _DRVCOLORPLANE {
    BYTE colorMap;    // colour-map index, or correction type 0..7 without colour maps
    BYTE rendering;   // the value named by kind
    BYTE lightness;   // lightness + 100
    BYTE saturation;  // saturation + 100
    WORD kind;        // bits 0-3: PLANEKIND_*
    BYTE colorSpace;  // colour-space index
    BYTE reserved;
} DRVCOLORPLANE;

// colorPlanes[] order.
enum { PLANE_ALLOBJECTS = 0, PLANE_0 = 1, PLANE_1 = 2, PLANE_2 = 3 };

typedef struct _DRVDEVMODE {
    DEVMODEW dm;
    WORD privateSize;             // 220: always DRVDM_PRIVATESIZE
    BYTE reserved222[2];
    HANDLE hPrinter;              // run-time
    DWORD custDataSize;
    DWORD halftonePattern;
    DWORD jobState;               // run-time: the holding library's job record
    CHAR modelName[64];           // 240: model-cache key
    BYTE fontSubOpen;             // run-time
    BYTE reserved305;
    WORD fontSubDeviceCount;      // run-time
    WORD fontSubHostCount;        // run-time
    BYTE reserved310[2];
    DWORD fontSubDeviceNames;     // run-time: 32 WCHAR per face
    DWORD fontSubHostNames;       // run-time: 32 WCHAR per face
    DWORD fontSubMap;             // run-time: one int per host face
    BYTE reserved324[2];
    WORD paperSourceIndex;        // 326
    WORD paperSizeIndex;
    WORD resolutionIndex;
    WORD paperDestIndex;
    WORD mediaTypeIndex;
    WORD paperFeed;
    WORD bookletPaperId;
    BYTE reserved340[2];
    WORD privateSignature;        // 342: DRVDM_SIGNATURE
    DWORD oemJobValue;
    WORD emulation;               // 348: EMULATION word
    BYTE reserved350[2];
    DWORD custData;               // run-time: 548 when custom data follows; see ENV_GetCustData
    BYTE reserved356[4];
    DWORD fontSubTable;           // run-time
    BYTE fontMapping;             // 364: FONTMAP_*
    BYTE ttDownloadMethod;        // TTDL_*
    BYTE orientFlags;             // ORIENTF_*
    BYTE cfgCacheFlags;           // CFGCACHEF_*
    DWORD hJobName;               // run-time: wide job name block
    BYTE emulationOverride;       // 372
    BYTE pagesPerSheet;           // PPS_*
    WORD nupLeftMargin;
    WORD nupRightMargin;
    WORD nupTopMargin;
    WORD nupBottomMargin;
    WORD nupCenterMargin;
    BYTE outputPapersize;         // 384
    BYTE reserved385;
    WORD zoomPercent;
    WORD frontCover;              // COVER_*
    WORD backCover;
    WORD bookletMode;             // BOOKLET_*
    BYTE reserved394[2];
    HANDLE hCfgInfo;              // 396: run-time, the attached CFGINFO
    BYTE jobStatus;               // 400
    BYTE outputFlags;             // OUTF_*
    WORD customWidth;             // 1/720 inch
    WORD customHeight;
    WORD osVersion;               // WINVERSION code when the defaults were built
    BYTE versionMajor;            // 408
    BYTE versionMinor;
    WORD versionBuild;
    WORD watermark;               // 412
    BYTE watermarkFirstPageOnly;
    BYTE reserved415;
    DWORD oemSession;             // 416: run-time OEMSESSION
    DWORD oemTable;               // run-time FTAB
    DWORD oemSavedSession;        // run-time
    BYTE defaultFontSize;         // 428
    BYTE reserved429[3];
    DWORD fontCacheSize;          // 432
    BYTE paperSourceControl;      // 436
    BYTE reserved437[3];
    DWORD firstSheetSource;       // 440
    DWORD longPrinterName;        // 444: run-time, block holding a long printer name; see ENV_GetLongPrinterName
    DWORD layoutFlags;            // 448: LAYOUTF_*
    DWORD dialogFlags;            // DLGF_*
    DWORD origDevmode;            // run-time: the record an edited copy is written back to
    WORD revision;                // 460
    BYTE reserved462[2];
    DWORD preset;                 // 464
    WORD ccGamma;
    WORD ccMode;                  // CCMODE_*
    DRVCOLORPLANE colorPlanes[4]; // 472: all objects, plane 0, 1, 2
    BYTE reserved504[10];
    BYTE bundleSize;              // 514
    BYTE reserved515;
    WORD posterHorzOverlap;       // 516
    WORD posterVertOverlap;
    DWORD posterTileSelections;
    WORD creepValue;              // 524
    WORD centering;
    BYTE zoomPlacement[2];        // 528: [0] with a non-zero flag, [1] with a zero flag
    WORD interleaveTray;          // 530
    WORD centerGutter;
    BYTE reserved534[14];
} DRVDEVMODE, *PDRVDEVMODE;

#pragma pack(pop)

static_assert(sizeof(DRVCOLORPLANE) == 8);
static_assert(offsetof(DRVCOLORPLANE, kind) == 4);
static_assert(offsetof(DRVCOLORPLANE, colorSpace) == 6);

static_assert(sizeof(DRVDEVMODE) == DRVDM_PRIVATESIZE);
static_assert(sizeof(DRVDEVMODE) - sizeof(DEVMODEW) == DRVDM_PRIVATEBYTES);
static_assert(offsetof(DRVDEVMODE, privateSize) == 220);
static_assert(offsetof(DRVDEVMODE, hPrinter) == 224);
static_assert(offsetof(DRVDEVMODE, custDataSize) == 228);
static_assert(offsetof(DRVDEVMODE, halftonePattern) == 232);
static_assert(offsetof(DRVDEVMODE, jobState) == 236);
static_assert(offsetof(DRVDEVMODE, modelName) == 240);
static_assert(offsetof(DRVDEVMODE, fontSubOpen) == 304);
static_assert(offsetof(DRVDEVMODE, fontSubDeviceCount) == 306);
static_assert(offsetof(DRVDEVMODE, fontSubHostCount) == 308);
static_assert(offsetof(DRVDEVMODE, fontSubDeviceNames) == 312);
static_assert(offsetof(DRVDEVMODE, fontSubHostNames) == 316);
static_assert(offsetof(DRVDEVMODE, fontSubMap) == 320);
static_assert(offsetof(DRVDEVMODE, paperSourceIndex) == 326);
static_assert(offsetof(DRVDEVMODE, paperSizeIndex) == 328);
static_assert(offsetof(DRVDEVMODE, resolutionIndex) == 330);
static_assert(offsetof(DRVDEVMODE, paperDestIndex) == 332);
static_assert(offsetof(DRVDEVMODE, mediaTypeIndex) == 334);
static_assert(offsetof(DRVDEVMODE, paperFeed) == 336);
static_assert(offsetof(DRVDEVMODE, bookletPaperId) == 338);
static_assert(offsetof(DRVDEVMODE, privateSignature) == 342);
static_assert(offsetof(DRVDEVMODE, oemJobValue) == 344);
static_assert(offsetof(DRVDEVMODE, emulation) == 348);
static_assert(offsetof(DRVDEVMODE, custData) == 352);
static_assert(offsetof(DRVDEVMODE, fontSubTable) == 360);
static_assert(offsetof(DRVDEVMODE, fontMapping) == 364);
static_assert(offsetof(DRVDEVMODE, ttDownloadMethod) == 365);
static_assert(offsetof(DRVDEVMODE, orientFlags) == 366);
static_assert(offsetof(DRVDEVMODE, cfgCacheFlags) == 367);
static_assert(offsetof(DRVDEVMODE, hJobName) == 368);
static_assert(offsetof(DRVDEVMODE, emulationOverride) == 372);
static_assert(offsetof(DRVDEVMODE, pagesPerSheet) == 373);
static_assert(offsetof(DRVDEVMODE, nupLeftMargin) == 374);
static_assert(offsetof(DRVDEVMODE, nupRightMargin) == 376);
static_assert(offsetof(DRVDEVMODE, nupTopMargin) == 378);
static_assert(offsetof(DRVDEVMODE, nupBottomMargin) == 380);
static_assert(offsetof(DRVDEVMODE, nupCenterMargin) == 382);
static_assert(offsetof(DRVDEVMODE, outputPapersize) == 384);
static_assert(offsetof(DRVDEVMODE, zoomPercent) == 386);
static_assert(offsetof(DRVDEVMODE, frontCover) == 388);
static_assert(offsetof(DRVDEVMODE, backCover) == 390);
static_assert(offsetof(DRVDEVMODE, bookletMode) == 392);
static_assert(offsetof(DRVDEVMODE, hCfgInfo) == 396);
static_assert(offsetof(DRVDEVMODE, jobStatus) == 400);
static_assert(offsetof(DRVDEVMODE, outputFlags) == 401);
static_assert(offsetof(DRVDEVMODE, customWidth) == 402);
static_assert(offsetof(DRVDEVMODE, customHeight) == 404);
static_assert(offsetof(DRVDEVMODE, osVersion) == 406);
static_assert(offsetof(DRVDEVMODE, versionMajor) == 408);
static_assert(offsetof(DRVDEVMODE, versionMinor) == 409);
static_assert(offsetof(DRVDEVMODE, versionBuild) == 410);
static_assert(offsetof(DRVDEVMODE, watermark) == 412);
static_assert(offsetof(DRVDEVMODE, watermarkFirstPageOnly) == 414);
static_assert(offsetof(DRVDEVMODE, oemSession) == 416);
static_assert(offsetof(DRVDEVMODE, oemTable) == 420);
static_assert(offsetof(DRVDEVMODE, oemSavedSession) == 424);
static_assert(offsetof(DRVDEVMODE, defaultFontSize) == 428);
static_assert(offsetof(DRVDEVMODE, fontCacheSize) == 432);
static_assert(offsetof(DRVDEVMODE, paperSourceControl) == 436);
static_assert(offsetof(DRVDEVMODE, firstSheetSource) == 440);
static_assert(offsetof(DRVDEVMODE, longPrinterName) == 444);
static_assert(offsetof(DRVDEVMODE, layoutFlags) == 448);
static_assert(offsetof(DRVDEVMODE, dialogFlags) == 452);
static_assert(offsetof(DRVDEVMODE, origDevmode) == 456);
static_assert(offsetof(DRVDEVMODE, revision) == 460);
static_assert(offsetof(DRVDEVMODE, preset) == 464);
static_assert(offsetof(DRVDEVMODE, ccGamma) == 468);
static_assert(offsetof(DRVDEVMODE, ccMode) == 470);
static_assert(offsetof(DRVDEVMODE, colorPlanes) == 472);
static_assert(offsetof(DRVDEVMODE, colorPlanes) + PLANE_0 * sizeof(DRVCOLORPLANE) == 480);
static_assert(offsetof(DRVDEVMODE, colorPlanes) + PLANE_1 * sizeof(DRVCOLORPLANE) == 488);
static_assert(offsetof(DRVDEVMODE, colorPlanes) + PLANE_2 * sizeof(DRVCOLORPLANE) == 496);
static_assert(offsetof(DRVDEVMODE, reserved504) == 504);
static_assert(offsetof(DRVDEVMODE, bundleSize) == 514);
static_assert(offsetof(DRVDEVMODE, posterHorzOverlap) == 516);
static_assert(offsetof(DRVDEVMODE, posterVertOverlap) == 518);
static_assert(offsetof(DRVDEVMODE, posterTileSelections) == 520);
static_assert(offsetof(DRVDEVMODE, creepValue) == 524);
static_assert(offsetof(DRVDEVMODE, centering) == 526);
static_assert(offsetof(DRVDEVMODE, zoomPlacement) == 528);
static_assert(offsetof(DRVDEVMODE, interleaveTray) == 530);
static_assert(offsetof(DRVDEVMODE, centerGutter) == 532);
static_assert(offsetof(DRVDEVMODE, reserved534) == 534);

// ---- record tests ---------------------------------------------------------------
// Each answers non-zero for true. A record is read only as far as the size
// it gives (or the total size it is given) allows.
BOOL ENV_ValidDevmode(const DRVDEVMODE* pdm, LPCSTR modelName, DWORD totalSize);
BOOL ENV_ValidSize(const DRVDEVMODE* pdm, DWORD totalSize);
BOOL ENV_ValidVersion(const DRVDEVMODE* pdm);
BOOL ENV_ValidModelName(const DRVDEVMODE* pdm, LPCSTR modelName);
BOOL ENV_ValidDeviceName(const DRVDEVMODE* pdm, LPCWSTR printerName);

// Both 548: the end of the private part and the start of the custom data.
int ENV_CustDataOffset(void);
int ENV_DevmodeSize(void);

// A driver DEVMODE: privateSize holds 548 and the public part is the
// driver's 220 bytes.
BOOL ENV_IsDriverDevmode(const DEVMODEW* pdm);

// ---- run-time references -----------------------------------------------------------
// The custom data lies behind the private part when the record is larger
// than 548 bytes. The custData slot only marks it (it holds 548, the offset);
// the address is always derived from the record itself.
LPBYTE ENV_GetCustData(DRVDEVMODE* pdm);
void ENV_SetCustDataRef(DRVDEVMODE* pdm);

// longPrinterName holds the handle of a block with a copy of a printer name
// of 32 characters or more. Only handles that this process issued through
// ENV_AttachLongPrinterName and has not freed resolve; any other value (a
// record from storage, another process or a freed block) resolves to none.
BOOL ENV_AttachLongPrinterName(DRVDEVMODE* pdm, LPCWSTR printerName);
BOOL ENV_FreeLongPrinterName(DRVDEVMODE* pdm);
// Copies the long name into buffer (cch characters with the terminator);
// FALSE when none is attached or it does not fit.
BOOL ENV_GetLongPrinterName(const DRVDEVMODE* pdm, LPWSTR buffer, DWORD cch);
// The record's name for the printer: the long name when attached, else
// dmDeviceName (at most 32 characters); FALSE when it is empty or does not
// fit.
BOOL ENV_GetDeviceName(const DRVDEVMODE* pdm, LPWSTR buffer, DWORD cch);

// dmDeviceName := the first 32 characters of name, terminated when shorter.
void ENV_SetDeviceName(DRVDEVMODE* pdm, LPCWSTR name);

// A field of a public DEVMODE, copied out when it lies inside the record's
// dmSize; false when the record is too short to hold it (the field is
// absent). The record must hold at least its dmSize field.
template <typename T>
inline bool ENV_ReadField(const DEVMODEW* dm, size_t offset, T* out) {
    if (offset + sizeof(T) > dm->dmSize) return false;
    __builtin_memcpy(out, reinterpret_cast<const BYTE*>(dm) + offset, sizeof(T));
    return true;
}
#define ENV_FIELD(dm, name, out) ENV_ReadField(dm, offsetof(DEVMODEW, name), out)

// Zeroes every run-time reference except hPrinter.
void ClearReferences(DRVDEVMODE* pdm);

// ---- builders and the stored default ---------------------------------------------------
// The builders are NarvoIfc and NarvoSpl only (ddi/envdefaults.cpp,
// ddi/drvcc.cpp); the fillers are config/devmode2.cpp.
// NarvoIfc's only critical section: it guards reading, rebuilding and
// storing the printer's default, and is only ever tried. The library's entry
// point initialises it at process attach and deletes it at detach.
extern CRITICAL_SECTION hSem;

// A new record (one locked block) with the model's defaults, or NULL. Free
// it with ENV_FreeDevmode.
DRVDEVMODE* ENV_MakePrinterDefaults(HANDLE hPrinter);
BOOL ENV_MakeRegDefaults(HANDLE hPrinter, DRVDEVMODE* pdm, DWORD totalSize, LPCWSTR printerName);

void DefaultResolution(DRVDEVMODE* pdm);
void DefaultPaperTray(DRVDEVMODE* pdm);
void DefaultPaperSize(DRVDEVMODE* pdm);
void DefaultEmulation(DRVDEVMODE* pdm);
void DefaultDuplex(DRVDEVMODE* pdm);
void DefaultCollate(DRVDEVMODE* pdm);
void DefaultOutputFlags(DRVDEVMODE* pdm);
void DefaultFontSize(DRVDEVMODE* pdm);
void DefaultEnvironmentVars(DRVDEVMODE* pdm);
void DefaultDMFlags(DRVDEVMODE* pdm);
void DefaultFontOptions(DRVDEVMODE* pdm);
void DefaultMonoDither(DRVDEVMODE* pdm);
void DefaultICMOptions(DRVDEVMODE* pdm);
void DefaultNup(DRVDEVMODE* pdm);
// The default colour correction through the keyed setters; area is the
// record's bytes from offset 464 (preset onward).
BOOL DRVCC_SetDefaultCorrection(DRVDEVMODE* pdm, LPBYTE area);

// The printer's default record, which the caller frees with
// ENV_FreeDevmode. NarvoIfc and NarvoSpl: the stored one, or fresh defaults
// (stored when hSem is free); the data file and the name are passed on but
// change nothing. NarvoGfx: the stored one only (ENV_GetRegDefaults), NULL
// without it; the data file names the printer description whose stored
// image the record's configuration is read from.
DRVDEVMODE* ENV_GetPrinterDefaults(HANDLE hPrinter, LPCWSTR dataFile, LPCWSTR name);
// A refreshed copy of the printer's stored default (config/envinput.cpp,
// all libraries); NULL when there is none or it is not a whole driver
// record of this version.
DRVDEVMODE* ENV_GetRegDefaults(HANDLE hPrinter, LPCWSTR dataFile);
// Makes a record read from storage usable in this process: references
// cleared, custom data, printer handle and long name set again and the
// configuration attached; FALSE only when the long name cannot be had.
BOOL ENV_RefreshPrinterDefaults(DRVDEVMODE* pdm, HANDLE hPrinter, LPCWSTR printerName, LPCWSTR dataFile);
// Stores a cleaned copy of the record (run-time references, hPrinter and
// dialogFlags cleared) as the printer's default, then lets the plug-in write
// its data from the live record. FALSE when the record could not be stored
// or "SPLUserModePrinterDriver" could not be written.
BOOL ENV_SetPrinterDefaults(HANDLE hPrinter, DRVDEVMODE* pdm);
BOOL ENV_SetRegDefaults(HANDLE hPrinter, DRVDEVMODE* pdm);
BOOL StoreDefaultDevmode(DRVDEVMODE* pdm, HANDLE hPrinter);
BOOL Reg_CreateUMPDKey(HANDLE hPrinter, DRVDEVMODE* pdm, BOOL force);
BOOL StoreUMPDNameAtKey(HANDLE hPrinter, DRVDEVMODE* pdm, LPCWSTR valueName, LPCWSTR dllName, BOOL force);

// Frees a record made by the builders above: its long name, then its block.
void ENV_FreeDevmode(DRVDEVMODE* pdm);

// ---- foreign records and the field check ---------------------------------------------------
// A new record of the printer's model with the public settings of any
// DEVMODEW that the model offers; NULL for a null input or when the
// printer's defaults cannot be had (config/envinput.cpp, all libraries).
DRVDEVMODE* ENV_CreateInputDM(const DEVMODEW* input, HANDLE hPrinter, LPCWSTR printerName, LPCWSTR dataFile);
// NarvoGfx: mode 1 is ENV_CreateInputDM; mode 2 also takes over the private
// settings and custom data of an input that is a driver record of the same
// model and size, with every run-time reference it carried cleared. Any
// other mode: NULL.
DRVDEVMODE* ENV_CreateInputDMExt(const DEVMODEW* input, HANDLE hPrinter, LPCWSTR printerName, int mode,
                                 LPCWSTR dataFile);

// 0 when the public fields are acceptable; otherwise the number of the
// first failed test (1..8), 9 for a null record.
int CheckDevModeFields(const DEVMODEW* pdm);
