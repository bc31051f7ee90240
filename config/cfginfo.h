// The compiled configuration: a 1600-byte header with 53 section
// descriptors, each naming a block of fixed-size entries. The header and the
// descriptors are stored byte for byte in the configuration cache, so every
// offset below is part of the stored format.
#pragma once

#include "winapi.h"
#include "winspool.h"

struct _DRVDEVMODE;
typedef struct _DRVDEVMODE DRVDEVMODE;

// ---- sections --------------------------------------------------------------
enum {
    SECT_PAPER_DISPLAY = 0,      // wide text, display names
    SECT_PAPER_NAME = 1,         // wide text, internal names
    SECT_PAPER_DIMS = 2,         // two runs of CFGPAPERDIM (portrait, landscape)
    SECT_PAPER_INVOKE = 3,       // wide text, "PageSize" values
    SECT_PAPER_ID = 4,           // word, Windows paper ids (fix-up 1)
    SECT_TRAY_DISPLAY = 5,       // wide text
    SECT_TRAY_NAME = 6,          // wide text
    SECT_TRAY_INVOKE = 7,        // wide text, "InputSlot" values
    SECT_TRAY_ID = 8,            // word, Windows bin ids
    SECT_RES_DISPLAY = 9,        // wide text
    SECT_RES_NAME = 10,          // wide text
    SECT_RES_INVOKE = 11,        // wide text
    SECT_RES_DPI = 12,           // pair: horizontal, vertical dpi
    SECT_PRODUCT = 13,           // ANSI text, model name
    SECT_FILEVERSION = 14,       // ANSI text
    SECT_PLUGIN = 15,            // wide text, plug-in library name
    SECT_DBIN_DISPLAY = 16,      // wide text, output bins
    SECT_DBIN_NAME = 17,         // wide text
    SECT_DBIN_INVOKE = 18,       // wide text, "OutputBin" values
    SECT_DBIN_FLAGS = 19,        // word: bit 0 reverse stacking, bit 1 staple from bottom
    SECT_MEDIA_DISPLAY = 20,     // wide text
    SECT_MEDIA_NAME = 21,        // wide text
    SECT_MEDIA_INVOKE = 22,      // wide text
    SECT_ORIENT_PORTRAIT = 23,   // ANSI text, portrait orientation command
    SECT_ORIENT_OTHER = 24,      // ANSI text, the other orientation's command
    SECT_RENDERER = 25,          // wide text, "QLMRenderer:"
    SECT_FONTMAP_DISPLAY = 26,   // wide text
    SECT_FONTMAP_NAME = 27,      // wide text
    SECT_FONTMAP_INVOKE = 28,    // wide text
    SECT_FONTMAP_ID = 29,        // word, font mapping id
    SECT_DLMETHOD_DISPLAY = 30,  // wide text
    SECT_DLMETHOD_NAME = 31,     // wide text
    SECT_DLMETHOD_ID = 32,       // word, download method id
    SECT_HT_DISPLAY = 33,        // wide text, driver halftone matrices
    SECT_HT_NAME = 34,           // wide text
    SECT_HT_ID = 35,             // word, halftone id
    SECT_HT_CELLDESC = 36,       // 16-byte cell descriptors
    SECT_HT_CELLS = 37,          // one entry: the cells of all custom matrices
    SECT_INSKEY = 38,            // ANSI text, "InsertSheetKey:"
    SECT_INSCODES = 39,          // ANSI text, entry index = INSTYPE code
    SECT_PAGEPIXELS = 40,        // pair: printable extent in device pixels
    SECT_ENV_NAME = 41,          // wide text, environment variable names
    SECT_ENV_VALUE = 42,         // wide text, environment variable values
    SECT_CMAP_NAME = 43,         // wide text, colour maps
    SECT_CMAP_DISPLAY = 44,      // wide text
    SECT_CMAP_INVOKE = 45,       // wide text
    SECT_CMAP_GRAY = 46,         // word: 1 for the grayscale map
    SECT_CSPACE_NAME = 47,       // wide text, colour spaces
    SECT_CSPACE_DISPLAY = 48,    // wide text
    SECT_CSPACE_INVOKE = 49,     // wide text
    SECT_PRNHT_DISPLAY = 50,     // wide text, printer halftones
    SECT_PRNHT_NAME = 51,        // wide text
    SECT_PRNHT_INVOKE = 52,      // wide text
    SECT_COUNT = 53
};

// Pending fix-up of a section (descriptor offset 24).
#define FIXUP_NONE 0u
#define FIXUP_PAPERIDS 1u    // paper ids from the forms database
#define FIXUP_ANSINAMES 2u   // ANSI names to be widened in place

// Header flags (CFGINFO offset 96).
#define CFGF_APPLYINAPPS 0x1u
#define CFGF_APPLYINPRINTERS 0x2u
#define CFGF_HIDEROMFONTS 0x4u
#define CFGF_PRINTERDITHER 0x8u
#define CFGF_DRIVERDITHER 0x10u
#define CFGF_DEFAULTPRINTERDITHER 0x20u
#define CFGF_DUPLEX 0x40u
#define CFGF_COLLATE 0x80u
#define CFGF_NOTENGLISH 0x100u
#define CFGF_TEXTCLIPPING 0x200u
#define CFGF_LANDSCAPEMINUS90 0x400u
#define CFGF_LOCKBOOKLET 0x800u
#define CFGF_LOCKZOOM 0x1000u
#define CFGF_LOCKFITTOSIZE 0x2000u
#define CFGF_LOCKBINDMRGNS 0x4000u
#define CFGF_LOCKNUP 0x8000u
#define CFGF_DRIVERSCALES 0x10000u
#define CFGF_DRIVERTRANSLATES 0x20000u
#define CFGF_STAPLER 0x40000u
#define CFGF_FILLTRAPS 0x80000u
#define CFGF_RASTERROTATION 0x100000u
#define CFGF_STROKETRAPS 0x200000u
#define CFGF_LOADBALANCE 0x400000u
#define CFGF_RESTRICTCLIENT 0x800000u
#define CFGF_FULLBLEED 0x1000000u
#define CFGF_PREVIEW 0x2000000u
#define CFGF_COLORDEVICE 0x4000000u

#define CFGINFO_SIZE 1600
#define CFG_VERSION 36

// Paper ids the configuration gives papers that match no built-in form.
#define PAPERID_CUSTOM 256
#define PAPERID_CUSTOMALIAS 257
#define PAPERID_FIRSTPRIVATE 258

// ---- records ---------------------------------------------------------------
#pragma pack(push, 1)

// A section descriptor, seven 32-bit fields. Handles are 32-bit platform
// handles; the locked-address slot cannot hold a 64-bit address, so it only
// marks that the block is locked (1) and SECTINFO_Address reaches the block
// through the handle.
typedef struct _SECTINFO {
    DWORD count;         // entry count
    DWORD entrySize;     // bytes per entry
    DWORD totalSize;     // bytes of the block; 0: no block
    LONG defaultEntry;   // default entry index
    HGLOBAL hSection;    // block handle; 0 in a stored image
    DWORD lockedMark;    // non-zero while locked through SECTINFO_Lock; 0 in a stored image
    DWORD fixup;         // FIXUP_*
} SECTINFO, *PSECTINFO;

// 1600 bytes, no padding; several 32-bit fields lie at odd offsets, so take
// no LONG* to them.
typedef struct _CFGINFO {
    HANDLE hContext;          // parse context while the compiler runs, else 0
    WORD version;             // CFG_VERSION
    DWORD reserved6;
    DWORD language;           // "PrinterLanguage:"
    DWORD emulation;          // EMULATION word from "LanguageLevel:"
    BYTE languageId;          // primary language id, default 9
    DWORD reserved19;
    DWORD reserved23;
    DWORD reserved27;
    LONG custMinWidth;        // custom page limits, 1/720 inch
    LONG custMinHeight;
    LONG custMaxWidth;
    LONG custMaxHeight;
    LONG custDefaultWidth;
    LONG custDefaultHeight;
    LONG custPaperIndex;      // index of the custom page among the papers, -1: none
    LONG custAliasIndex;      // index of the custom page alias, -1: none
    LONG custMargins[4];      // left, right, top, bottom, 1/720 inch
    LONG custBleedMargins[4]; // the same for full-bleed printing
    BYTE fontPitch;           // default characters per inch
    DWORD flags;              // CFGF_*
    DWORD throughput;         // pages per minute
    DWORD reserved104;
    SECTINFO sections[SECT_COUNT];
    DWORD romFontCount;       // 0, 12, 45 or 80
    LONG wmFontType;          // 0, 1 or -1
} CFGINFO, *PCFGINFO;

// One paper's dimension record in section 2, 1/720 inch.
typedef struct _CFGPAPERDIM {
    LONG width;
    LONG height;
    LONG feed;          // 1 long edge, 0 short edge or not given, -1 other
    LONG area[4];       // imageable area: left, top, width, height
    LONG bleedArea[4];  // the same for full-bleed printing
} CFGPAPERDIM;

#pragma pack(pop)

static_assert(sizeof(SECTINFO) == 28);
static_assert(offsetof(SECTINFO, entrySize) == 4);
static_assert(offsetof(SECTINFO, totalSize) == 8);
static_assert(offsetof(SECTINFO, defaultEntry) == 12);
static_assert(offsetof(SECTINFO, hSection) == 16);
static_assert(offsetof(SECTINFO, lockedMark) == 20);
static_assert(offsetof(SECTINFO, fixup) == 24);

static_assert(sizeof(CFGINFO) == CFGINFO_SIZE);
static_assert(offsetof(CFGINFO, version) == 4);
static_assert(offsetof(CFGINFO, reserved6) == 6);
static_assert(offsetof(CFGINFO, language) == 10);
static_assert(offsetof(CFGINFO, emulation) == 14);
static_assert(offsetof(CFGINFO, languageId) == 18);
static_assert(offsetof(CFGINFO, reserved19) == 19);
static_assert(offsetof(CFGINFO, reserved23) == 23);
static_assert(offsetof(CFGINFO, reserved27) == 27);
static_assert(offsetof(CFGINFO, custMinWidth) == 31);
static_assert(offsetof(CFGINFO, custMinHeight) == 35);
static_assert(offsetof(CFGINFO, custMaxWidth) == 39);
static_assert(offsetof(CFGINFO, custMaxHeight) == 43);
static_assert(offsetof(CFGINFO, custDefaultWidth) == 47);
static_assert(offsetof(CFGINFO, custDefaultHeight) == 51);
static_assert(offsetof(CFGINFO, custPaperIndex) == 55);
static_assert(offsetof(CFGINFO, custAliasIndex) == 59);
static_assert(offsetof(CFGINFO, custMargins) == 63);
static_assert(offsetof(CFGINFO, custBleedMargins) == 79);
static_assert(offsetof(CFGINFO, fontPitch) == 95);
static_assert(offsetof(CFGINFO, flags) == 96);
static_assert(offsetof(CFGINFO, throughput) == 100);
static_assert(offsetof(CFGINFO, reserved104) == 104);
static_assert(offsetof(CFGINFO, sections) == 108);
static_assert(offsetof(CFGINFO, romFontCount) == 1592);
static_assert(offsetof(CFGINFO, wmFontType) == 1596);

static_assert(sizeof(CFGPAPERDIM) == 44);
static_assert(offsetof(CFGPAPERDIM, feed) == 8);
static_assert(offsetof(CFGPAPERDIM, area) == 12);
static_assert(offsetof(CFGPAPERDIM, bleedArea) == 28);

// One sizing rule entry of SetSizeInfo: the section, and how its recorded
// length or preset becomes the entry size: (value + addend) * multiplier.
typedef struct _SECTSIZESPEC {
    int section;
    int multiplier;
    int addend;
} SECTSIZESPEC;

// ---- section store -----------------------------------------------------------
// Locks a descriptor's block, marks it locked and returns its address; NULL
// without a block or when the lock fails.
LPVOID SECTINFO_Lock(SECTINFO* s);
// Undoes SECTINFO_Lock; nothing when the block is not marked locked.
void SECTINFO_Unlock(SECTINFO* s);
// The address of a block locked with SECTINFO_Lock (LockSectionHandles);
// NULL when it is not locked. It re-derives the address from the handle
// with a GlobalLock/GlobalUnlock pair, so the lock count is unchanged.
LPVOID SECTINFO_Address(const SECTINFO* s);

void InitSectionInfo(SECTINFO* descriptors, int count);
BOOL AllocSectionHandles(SECTINFO* descriptors, int count);
BOOL LockSectionHandles(SECTINFO* descriptors, int count);
void UnlockSectionHandles(SECTINFO* descriptors, int count);
void FreeSectionHandles(SECTINFO* descriptors, int count);
void SetSizeInfo(SECTINFO* descriptors, const SECTSIZESPEC* specs, int specCount, int entryCount);

// A private copy of one section with its pending fix-up applied to the copy.
// The copy is a descriptor in a locked global block of its own; its body is a
// second global block whose handle is in the copy's hSection, locked for the
// copy's life, so SECTINFO_Address(copy) gives the body. NULL when there is
// no memory. DeleteDuplicateSect frees both blocks.
SECTINFO* DuplicateSectInfo(const SECTINFO* s, CFGINFO* cfg, HANDLE hPrinter);
void DeleteDuplicateSect(SECTINFO* copy);

// ---- fix-ups -------------------------------------------------------------------
// 1 when every fix-up ran; 0 when the blocks could not be locked (nothing is
// left locked and the fix-ups stay pending).
int UpdateCfgInfo(CFGINFO* cfg, HANDLE hPrinter);
int UpdateSectInfo(SECTINFO* s, CFGINFO* cfg, HANDLE hPrinter);
void UpdateNameStrings(SECTINFO* s);
int UpdatePaperIDs(SECTINFO* s, CFGINFO* cfg, HANDLE hPrinter);
WORD FindWindowsPaper(LPCWSTR name, const FORM_INFO_1W* forms, DWORD formCount, LONG width, LONG height,
                      BOOL exactOnly);
BOOL CheckForUniqueID(WORD id, const WORD* ids, int n);
BOOL CfgIsCustomPaperIndex(const CFGINFO* cfg, LONG index);

// ---- header lifetime -------------------------------------------------------------
HGLOBAL DDIStartup(DWORD ignored);
int DDIShutdown(HGLOBAL ignored);
HANDLE DDISetCfgHandle(const DRVDEVMODE* pdm, HANDLE h);

// ---- element accessors ---------------------------------------------------------
// The name in one entry of a name section (entrySize bytes at slot), wide,
// whether the section is still ANSI (widening pending) or already wide; out
// holds cap characters with the terminator.
void SECTINFO_SlotName(const BYTE* slot, DWORD entrySize, DWORD fixup, WCHAR* out, int cap);
int SECTINFO_GetString(const DRVDEVMODE* pdm, LPWSTR buffer, int capacity, int index, int section);
int SECTINFO_GetStringA2W(const DRVDEVMODE* pdm, LPWSTR buffer, int capacity, int index, int section);
int SECTINFO_GetStringTCHAR(const DRVDEVMODE* pdm, BOOL ansi, LPWSTR buffer, int capacity, int index, int section,
                            DWORD ignored);
int GetString(LPCWSTR source, LPWSTR buffer, int capacity);
int GetStringA2W(LPCSTR source, LPWSTR buffer, int capacity);
WORD SECTINFO_GetWord(const DRVDEVMODE* pdm, int index, int section, DWORD ignored);
int SECTINFO_GetEntryCount(const DRVDEVMODE* pdm, int section);
int SECTINFO_GetDefaultEntry(const DRVDEVMODE* pdm, int section);

// ---- header readers --------------------------------------------------------------
LONG CfgGetWMPtSizeThreshhold(const DRVDEVMODE* pdm);

// ---- environment entries and the forms database (model-cache accessors) ----------
// A new ANSI copy (global memory, locked) of the value of the environment
// entry named exactly name; NULL when absent. Reads the attached handle.
LPSTR GetEnvironmentEntry(const DRVDEVMODE* pdm, LPCSTR name);
void FreeEnvironmentEntry(const DRVDEVMODE* pdm, LPSTR value);
// The decimal value of an environment entry; 0 when absent.
LONG GetEnvironmentEntryNum(const DRVDEVMODE* pdm, LPCSTR name);

// All forms of the forms database (level 1) in a new locked block, records
// followed by their names; NULL when there are none or the call fails.
FORM_INFO_1W* GetDatabaseForms(HANDLE hPrinter, DWORD* count);
void FreeDatabaseForms(FORM_INFO_1W* forms);
