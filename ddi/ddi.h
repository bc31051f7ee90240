// The keyed driver-interface API: every document setting is an item with a
// number, the handle is a driver DEVMODE, and a few entry points serve all
// items. NarvoIfc and NarvoSpl both compile and export it. Item numbers are
// what plug-ins are compiled against; they have no symbolic names here on
// purpose, so that the dispatch tables read like the list they implement.
//
// Below the entry points are the per-setting accessors the items reach.
// They read and change the record and, for the settings chosen from the
// printer description, the configuration already attached to the record.
// They never load a configuration: a record without a usable one answers the
// accessor's failure value (the keyed API keeps no state of its own, and a
// load from inside a plug-in's call would replace the configuration of every
// other record of the process).
#pragma once

#include "config/cfginfo.h"
#include "config/devmode.h"
#include "dllexport.h"

// ---- the entry points (exported under their plain names) -----------------------------
// A record is taken only when it is a driver DEVMODE whose private part lies
// inside it (ENV_IsDriverDevmode); any other answers the failure value.
// -1 for a refused record or a number that is not an item.
DLLEXPORT LONG WINAPI DDIGetDWord(DRVDEVMODE* pdm, DWORD item);
// The setter's answer; 0 for a refused record, a read-only item or a number
// that is not an item.
DLLEXPORT LONG WINAPI DDISetDWord(DRVDEVMODE* pdm, DWORD item, LONG value);
// The string buffer protocol: *count holds the buffer's capacity in
// characters on entry (a NULL buffer asks for the length) and the string's
// length with its terminator on return. Non-zero on success.
DLLEXPORT BOOL WINAPI DDIGetString(DRVDEVMODE* pdm, DWORD item, LPWSTR buffer, int* count);
// No string item can be written: always 0.
DLLEXPORT BOOL WINAPI DDISetString(DRVDEVMODE* pdm, DWORD item, LPCWSTR buffer, int* count);
DLLEXPORT LONG WINAPI DDIGetKeywordNumOptions(DRVDEVMODE* pdm, DWORD item);
DLLEXPORT LONG WINAPI DDIGetKeywordDefaultOption(DRVDEVMODE* pdm, DWORD item);
DLLEXPORT BOOL WINAPI DDIGetKeywordOptionString(DRVDEVMODE* pdm, DWORD item, LONG option, LPWSTR buffer,
                                                int* count);
DLLEXPORT BOOL WINAPI DDIGetKeywordOptionTranslation(DRVDEVMODE* pdm, DWORD item, LONG option, LPWSTR buffer,
                                                     int* count);
// 0 cancel, 1 commit, 2 commit and store as the printer's default.
DLLEXPORT BOOL WINAPI DDISetDialogResult(DRVDEVMODE* pdm, DWORD result);
// *out := the address of the record's custom data, or NULL.
DLLEXPORT void WINAPI DDIGetCustDataPtr(DRVDEVMODE* pdm, LPVOID* out);
DLLEXPORT DWORD WINAPI _OEMSetHPVList(LPVOID pdm, DWORD value) STDCALL_NAME(_OEMSetHPVList, 8);

// ---- the edited record's write-back target ------------------------------------------------
// origDevmode is a 32-bit slot, so it names the target by a token that this
// process issued: the property sheet registers the record it will hand back
// (its address and the bytes it offers) and puts the token in origDevmode.
// The token is 0 when it cannot be issued; tokens are never reused.
DWORD DDIRegisterDialogTarget(LPVOID target, DWORD capacity);
void DDIReleaseDialogTarget(DWORD token);

// ---- shared by the entry points ------------------------------------------------------------
BOOL DDIValidRecord(const DRVDEVMODE* pdm);
// The capacity a caller's buffer offers: *count with a buffer (positive, and
// the buffer writable for that many characters), 0 without one; -1 when the
// buffer is refused.
int DDIBufferCapacity(LPWSTR buffer, const int* count);
// Stores an accessor's answer in *count and tells success: a positive answer
// that fits the buffer (when there is one).
BOOL DDIStringAnswer(LPWSTR buffer, int capacity, int answer, int* count);
// The count section of a list item (also used for its option names); -1
// for a number that is not a list item. And its name sections.
int DDIKeywordCountSection(DWORD item);
int DDIKeywordNameSection(DWORD item);
int DDIKeywordDisplaySection(DWORD item);

// ---- the attached configuration (never loaded here) -------------------------------------------
// A copy of the attached configuration's header; FALSE without one.
BOOL DDICfgHeader(const DRVDEVMODE* pdm, CFGINFO* out);
// Entry count and default entry of a section: -1 without a configuration.
LONG DDICfgCount(const DRVDEVMODE* pdm, int section);
// A list's count, 0 without a record or a configuration.
inline LONG countOf(DRVDEVMODE* pdm, int section) {
    LONG n = pdm ? DDICfgCount(pdm, section) : -1;
    return n < 0 ? 0 : n;
}
LONG DDICfgDefault(const DRVDEVMODE* pdm, int section);
// Bytes [offset, offset + bytes) of entry index of a section; FALSE when
// they lie outside the entry or the block.
BOOL DDICfgEntry(const DRVDEVMODE* pdm, int section, LONG index, DWORD offset, LPVOID out, DWORD bytes);
BOOL DDICfgWord(const DRVDEVMODE* pdm, int section, LONG index, WORD* out);
// The index of the first entry of a word section equal to value; -1 when none.
LONG DDICfgFindWord(const DRVDEVMODE* pdm, int section, WORD value);
// One dimension record of section 2: block 0 portrait, block 1 landscape.
BOOL DDICfgPaperDim(const DRVDEVMODE* pdm, LONG index, int block, CFGPAPERDIM* out);
// The section string rule over the attached configuration (wide or ANSI
// text, widened); 0 without a configuration.
int DDICfgString(const DRVDEVMODE* pdm, BOOL ansi, LPWSTR buffer, int capacity, LONG index, int section);

// ---- string items -----------------------------------------------------------------------------
// Each is called as (record, buffer or NULL, capacity) and answers a count of
// characters; 0 means failure.
int DDIGetCallerName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity);
int DDIGetDeviceName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity);
int DDIGetPlugInName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity);
int DDIGetCfgModelName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity);
int DDIGetModelName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity);
int DDIGetJobName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity);
int DDIGetDevicePort(DRVDEVMODE* pdm, LPWSTR buffer, int capacity);
int DDIGetUNCName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity);
int FillVersionString(DRVDEVMODE* pdm, LPWSTR buffer, int capacity);
int DDIGetPDDVersion(DRVDEVMODE* pdm, LPWSTR buffer, int capacity);
int DDIGetPDDName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity);
int DDIGetPDDPath(DRVDEVMODE* pdm, LPWSTR buffer, int capacity);

// ---- paper, trays, resolution, media, output bins ------------------------------------------------
// List accessors: count (0 without configuration), display and internal name
// (the section string rule), default index and current index (-1 for a null
// record, the default also without configuration), setter (1 or 0).
LONG DDIGetPaperSizeCount(DRVDEVMODE* pdm);
int DDIGetPaperSizeName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index);
int DDIGetInternalPaperSizeName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index);
LONG DDIDefaultPaperSize(DRVDEVMODE* pdm);
LONG DDICurrentPaperSize(DRVDEVMODE* pdm);
LONG DDISetPaperSize(DRVDEVMODE* pdm, LONG index);
LONG DDIGetPaperSourceCount(DRVDEVMODE* pdm);
int DDIGetPaperSourceName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index);
int DDIGetInternalPaperSourceName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index);
LONG DDIDefaultPaperSource(DRVDEVMODE* pdm);
LONG DDICurrentPaperSource(DRVDEVMODE* pdm);
LONG DDISetPaperSource(DRVDEVMODE* pdm, LONG index);
LONG DDIGetResolutionCount(DRVDEVMODE* pdm);
int DDIGetResolutionName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index);
int DDIGetInternalResolutionName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index);
LONG DDIDefaultResolution(DRVDEVMODE* pdm);
LONG DDICurrentResolution(DRVDEVMODE* pdm);
LONG DDISetResIndex(DRVDEVMODE* pdm, LONG index);
LONG DDIGetMediaTypeCount(DRVDEVMODE* pdm);
int DDIGetMediaTypeName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index);
int DDIGetInternalMediaTypeName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index);
LONG DDIDefaultMediaType(DRVDEVMODE* pdm);
LONG DDICurrentMediaType(DRVDEVMODE* pdm);
LONG DDISetMediaType(DRVDEVMODE* pdm, LONG value);
LONG DDIGetPaperDestCount(DRVDEVMODE* pdm);
int DDIGetPaperDestName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index);
int DDIGetInternalPaperDestName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index);
LONG DDIDefaultPaperDest(DRVDEVMODE* pdm);
LONG DDICurrentPaperDest(DRVDEVMODE* pdm);
LONG DDISetPaperDest(DRVDEVMODE* pdm, LONG value);

// Outputs may be NULL. 1, or 0 for a null record, no configuration or an
// index outside the list. A custom paper's record whose custom size is 0
// gets the paper's own size first.
BOOL DDIGetPaperDimensions(DRVDEVMODE* pdm, LONG index, LONG* width, LONG* height, LONG* imageableWidth,
                           LONG* imageableHeight, LONG* leftMargin, LONG* topMargin, LONG* feed);
BOOL DDIGetResolutionValues(DRVDEVMODE* pdm, LONG index, LONG* xdpi, LONG* ydpi);
BOOL DDIGetCustomPageLimits(DRVDEVMODE* pdm, LONG* minWidth, LONG* minHeight, LONG* maxWidth, LONG* maxHeight,
                            LONG* defWidth, LONG* defHeight, LONG* left, LONG* top, LONG* right, LONG* bottom);
BOOL DDIGetCustomPageSize(DRVDEVMODE* pdm, LONG* width, LONG* height);
// 0 leaves a dimension unchanged; others are clamped to the limits.
BOOL DDISetCustomPageSize(DRVDEVMODE* pdm, DWORD width, DWORD height);
LONG DDIGetCustomPaperIdx(DRVDEVMODE* pdm);
BOOL SetCustomSizeFields(DRVDEVMODE* pdm);
BOOL GetDefaultCustomSize(DRVDEVMODE* pdm, LONG* width, LONG* height);

LONG DDIGetCopies(DRVDEVMODE* pdm);
LONG DDISetCopies(DRVDEVMODE* pdm, SHORT copies);
// Orientation codes: 0 portrait, 1 landscape, 2 and 3 the same turned by 180
// degrees; duplex codes: 0 none, 1 simplex, 2 short edge, 3 long edge.
LONG DM2DDI_Orient(const DRVDEVMODE* pdm, LONG dmOrientation);
LONG DM2DDI_Duplex(const DRVDEVMODE* pdm, LONG dmDuplex);
LONG DDIGetPageOrient(DRVDEVMODE* pdm);
LONG DDISetPageOrient(DRVDEVMODE* pdm, LONG code);
LONG DDIGetDuplexMode(DRVDEVMODE* pdm);
LONG DDISetDuplexMode(DRVDEVMODE* pdm, LONG code);
LONG DDIGetCollateMode(DRVDEVMODE* pdm);
LONG DDISetCollateMode(DRVDEVMODE* pdm, LONG mode);
LONG DDIGetOutputCaps(DRVDEVMODE* pdm);
LONG DDISetOutputCaps(DRVDEVMODE* pdm, LONG code);
LONG DDIGetFirstSheetSource(DRVDEVMODE* pdm);
LONG DDISetFirstSheetSource(DRVDEVMODE* pdm, LONG tray);
LONG DDIGetPaperSourceControl(DRVDEVMODE* pdm);
LONG DDISetPaperSourceControl(DRVDEVMODE* pdm, LONG value);
BOOL DDI_GetCfgSectDataByIndex(DRVDEVMODE* pdm, int section, LONG index, LPVOID buffer, LONG length);
LONG DDIGetPaperDestStacking(DRVDEVMODE* pdm);
LONG DDIGetPaperDestStapleDir(DRVDEVMODE* pdm);
LONG DDIGetMeasUnits(DRVDEVMODE* pdm);
// The spool library's job record named by jobState: its handle when it is a
// live _UMPDDATA whose DEVMODE copy (its devmode block) names it back in its
// own jobState, else 0. A device record of the graphics library, a freed or
// foreign value is no job record.
HGLOBAL DDIJobRecord(const DRVDEVMODE* pdm);
// The current sheet of a spool-side job; -1 outside one.
LONG DDIGetJobOrient(DRVDEVMODE* pdm);
LONG DDIGetJobDuplex(DRVDEVMODE* pdm);

// ---- page layout, booklet, poster, covers -------------------------------------------------
LONG DDIGetPagesPerSheet(DRVDEVMODE* pdm);
LONG DDISetPagesPerSheet(DRVDEVMODE* pdm, LONG count);
LONG DDIGetPageBorder(DRVDEVMODE* pdm);
LONG DDISetPageBorder(DRVDEVMODE* pdm, LONG value);
LONG DDIGetSubP_StartCorner(DRVDEVMODE* pdm);
LONG DDISetSubP_StartCorner(DRVDEVMODE* pdm, LONG corner);
LONG DDIGetSubP_Advance(DRVDEVMODE* pdm);
LONG DDISetSubP_Advance(DRVDEVMODE* pdm, LONG value);
LONG DDIGetNUP_LMargin(DRVDEVMODE* pdm);
LONG DDISetNUP_LMargin(DRVDEVMODE* pdm, LONG value);
LONG DDIGetNUP_RMargin(DRVDEVMODE* pdm);
LONG DDISetNUP_RMargin(DRVDEVMODE* pdm, LONG value);
LONG DDIGetNUP_TMargin(DRVDEVMODE* pdm);
LONG DDISetNUP_TMargin(DRVDEVMODE* pdm, LONG value);
LONG DDIGetNUP_BMargin(DRVDEVMODE* pdm);
LONG DDISetNUP_BMargin(DRVDEVMODE* pdm, LONG value);
LONG DDIGetNUP_CMargin(DRVDEVMODE* pdm);
LONG DDISetNUP_CMargin(DRVDEVMODE* pdm, LONG value);
LONG DDIGetCenterGutter(DRVDEVMODE* pdm);
LONG DDISetCenterGutter(DRVDEVMODE* pdm, LONG value);
LONG DDIGetSheetInsertion(DRVDEVMODE* pdm);
LONG DDISetSheetInsertion(DRVDEVMODE* pdm, LONG value);
LONG DDIGetBookletMode(DRVDEVMODE* pdm);
LONG DDISetBookletMode(DRVDEVMODE* pdm, LONG mode);
LONG DDIGetBookletPaperID(DRVDEVMODE* pdm);
LONG DDISetBookletPaperID(DRVDEVMODE* pdm, LONG id);
LONG DDIGetBundleSize(DRVDEVMODE* pdm);
LONG DDISetBundleSize(DRVDEVMODE* pdm, LONG size);
LONG DDIGetCreepValue(DRVDEVMODE* pdm);
LONG DDISetCreepValue(DRVDEVMODE* pdm, LONG value);
LONG DDIGetCentering(DRVDEVMODE* pdm);
LONG DDISetCentering(DRVDEVMODE* pdm, LONG value);
LONG DDIGetDestPaper(DRVDEVMODE* pdm);
LONG DDISetDestPaper(DRVDEVMODE* pdm, LONG value);
LONG DDIGetOutputPapersize(DRVDEVMODE* pdm);
LONG DDISetOutputPapersize(DRVDEVMODE* pdm, LONG value);
LONG DDIGetZoom(DRVDEVMODE* pdm);
LONG DDISetZoom(DRVDEVMODE* pdm, LONG value);
LONG DDIGetZoomPercent(DRVDEVMODE* pdm);
LONG DDISetZoomPercent(DRVDEVMODE* pdm, LONG value);
// placement non-zero: the first byte; 0: the second.
LONG DDIGetZoomPlacement(DRVDEVMODE* pdm, LONG placement);
LONG DDISetZoomPlacement(DRVDEVMODE* pdm, LONG code, LONG placement);
LONG DDIGetPoster(DRVDEVMODE* pdm);
LONG DDISetPoster(DRVDEVMODE* pdm, LONG value);
LONG DDIGetPosterHorzOverlap(DRVDEVMODE* pdm);
LONG DDISetPosterHorzOverlap(DRVDEVMODE* pdm, LONG value);
LONG DDIGetPosterVertOverlap(DRVDEVMODE* pdm);
LONG DDISetPosterVertOverlap(DRVDEVMODE* pdm, LONG value);
LONG DDIGetPosterTileSelections(DRVDEVMODE* pdm);
LONG DDISetPosterTileSelections(DRVDEVMODE* pdm, LONG value);
LONG DDIGetPreview(DRVDEVMODE* pdm);
LONG DDISetPreview(DRVDEVMODE* pdm, LONG value);
LONG DDIGetPerfectPad(DRVDEVMODE* pdm);
LONG DDISetPerfectPad(DRVDEVMODE* pdm, LONG value);
LONG DDIGetFullBleed(DRVDEVMODE* pdm);
LONG DDISetFullBleed(DRVDEVMODE* pdm, LONG value);
LONG DDIGetFrontCover(DRVDEVMODE* pdm);
LONG DDISetFrontCover(DRVDEVMODE* pdm, LONG value);
LONG DDIGetFrontCoverSource(DRVDEVMODE* pdm);
LONG DDISetFrontCoverSource(DRVDEVMODE* pdm, LONG tray);
LONG DDIGetFrontCoverPrinting(DRVDEVMODE* pdm);
LONG DDISetFrontCoverPrinting(DRVDEVMODE* pdm, LONG type);
LONG DDIGetBackCover(DRVDEVMODE* pdm);
LONG DDISetBackCover(DRVDEVMODE* pdm, LONG value);
LONG DDIGetBackCoverSource(DRVDEVMODE* pdm);
LONG DDISetBackCoverSource(DRVDEVMODE* pdm, LONG tray);
LONG DDIGetBackCoverPrinting(DRVDEVMODE* pdm);
LONG DDISetBackCoverPrinting(DRVDEVMODE* pdm, LONG type);
LONG DDIGetInterleaveTray(DRVDEVMODE* pdm);
LONG DDISetInterleaveTray(DRVDEVMODE* pdm, LONG tray);
LONG DDIGetApplyVisibility(DRVDEVMODE* pdm, LONG which);
LONG DDIGetLoadBalanceFlag(DRVDEVMODE* pdm, DWORD mask);
LONG DDISetLoadBalanceFlag(DRVDEVMODE* pdm, DWORD mask, LONG value);
// Stored cover insert type -> keyed type (1..5, else 0); keyed -> stored or -1.
LONG LookupDDIInsertType(LONG stored);
LONG LookupDMInsertType(LONG keyed);

// The eight switches this system does not implement: 0 / 1, nothing stored.
LONG DDIGetMirrorImage(DRVDEVMODE* pdm);
LONG DDISetMirrorImage(DRVDEVMODE* pdm, LONG value);
LONG DDIGetControlDBefore(DRVDEVMODE* pdm);
LONG DDISetControlDBefore(DRVDEVMODE* pdm, LONG value);
LONG DDIGetControlDAfter(DRVDEVMODE* pdm);
LONG DDISetControlDAfter(DRVDEVMODE* pdm, LONG value);
LONG DDIGetEPSOutput(DRVDEVMODE* pdm);
LONG DDISetEPSOutput(DRVDEVMODE* pdm, LONG value);
LONG DDIGetNoPassThru(DRVDEVMODE* pdm);
LONG DDISetNoPassThru(DRVDEVMODE* pdm, LONG value);
LONG DDIGetInvert(DRVDEVMODE* pdm);
LONG DDISetInvert(DRVDEVMODE* pdm, LONG value);
LONG DDIGetNoCompression(DRVDEVMODE* pdm);
LONG DDISetNoCompression(DRVDEVMODE* pdm, LONG value);
LONG DDIGetNoErrorPage(DRVDEVMODE* pdm);
LONG DDISetNoErrorPage(DRVDEVMODE* pdm, LONG value);

// ---- colour, halftone --------------------------------------------------------------------------
// Planes are numbered as the items number them: 0, 1, 2, and 3 for all
// objects; any other number is refused.
DRVCOLORPLANE* DDIColorPlane(DRVDEVMODE* pdm, int plane);
LONG DDIGetColorMapCount(DRVDEVMODE* pdm);
LONG DDIDefaultColorMap(DRVDEVMODE* pdm);
int DDIGetColorMapName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index);
int DDIGetInternalColorMapName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index);
LONG DDIGetColorSpaceCount(DRVDEVMODE* pdm);
LONG DDIDefaultColorSpace(DRVDEVMODE* pdm);
int DDIGetColorSpaceName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index);
int DDIGetInternalColorSpaceName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index);
LONG DDIGetMonoHTCount(DRVDEVMODE* pdm);
LONG DDIDefaultMonoHT(DRVDEVMODE* pdm);
int DDIGetMonoHTName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index);
int DDIGetInternalMonoHTName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index);
LONG DDIGetPrnDitherCount(DRVDEVMODE* pdm);

LONG DDIGetCCType(DRVDEVMODE* pdm, int plane);
LONG DDISetCCType(DRVDEVMODE* pdm, int plane, LONG type);
LONG DDIGetCCRendAlg(DRVDEVMODE* pdm, int plane);
LONG DDISetCCRendAlg(DRVDEVMODE* pdm, int plane, LONG value);
LONG DDISetMonoHTIndex(DRVDEVMODE* pdm, int plane, LONG index);
LONG DDISetCCRendAlgByIndex(DRVDEVMODE* pdm, DWORD item, LONG index);
LONG DDIGetCCLightness(DRVDEVMODE* pdm, int plane);
LONG DDISetCCLightness(DRVDEVMODE* pdm, int plane, LONG value);
LONG DDIGetCCSaturation(DRVDEVMODE* pdm, int plane);
LONG DDISetCCSaturation(DRVDEVMODE* pdm, int plane, LONG value);
LONG DDIGetColorMapIndex(DRVDEVMODE* pdm, int plane);
LONG DDISetColorMapByIndex(DRVDEVMODE* pdm, int plane, LONG index);
LONG DDIGetColorSpaceIndex(DRVDEVMODE* pdm);
LONG DDISetColorSpaceByIndex(DRVDEVMODE* pdm, LONG index);
LONG DDIGetGrayscaleColorMapIndex(DRVDEVMODE* pdm);
LONG DDIGetCC_Mode(DRVDEVMODE* pdm);
LONG DDISetCC_Mode(DRVDEVMODE* pdm, LONG mode);
LONG DDIGetCCGamma(DRVDEVMODE* pdm);
LONG DDISetCCGamma(DRVDEVMODE* pdm, LONG gamma);
LONG DDIGetPreset(DRVDEVMODE* pdm);
LONG DDISetPreset(DRVDEVMODE* pdm, LONG preset);
LONG DDIGetHalftonePattern(DRVDEVMODE* pdm);
LONG DDISetHalftonePattern(DRVDEVMODE* pdm, LONG pattern);
LONG DDIGetICMMode(DRVDEVMODE* pdm);
LONG DDISetICMMode(DRVDEVMODE* pdm, LONG mode);
LONG DDIGetICMIntent(DRVDEVMODE* pdm);
LONG DDISetICMIntent(DRVDEVMODE* pdm, LONG intent);
LONG DDIGetMonoDitherOptions(DRVDEVMODE* pdm);
LONG DDIGetMonoDitherDefault(DRVDEVMODE* pdm);
LONG DDIGetMonoDitherCurrent(DRVDEVMODE* pdm);
LONG DDISetMonoDitherCurrent(DRVDEVMODE* pdm, LONG value);

// ---- fonts, emulation, text, watermark, job ---------------------------------------------------
LONG DDIGetFontMappingCount(DRVDEVMODE* pdm);
LONG DDIDefaultFontMapping(DRVDEVMODE* pdm);
int DDIGetFontMappingName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index);
int DDIGetInternalFontMappingName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index);
LONG DDIGetDownloadMethodCount(DRVDEVMODE* pdm);
LONG DDIDefaultDownloadMethod(DRVDEVMODE* pdm);
int DDIGetDownloadMethodName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index);
int DDIGetInternalDownloadMethodName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index);

LONG DDIGetEmulation(DRVDEVMODE* pdm);
LONG DDISetEmulation(DRVDEVMODE* pdm, LONG code);
LONG DDIGetFontMapping(DRVDEVMODE* pdm);
LONG DDISetFontMapping(DRVDEVMODE* pdm, LONG id);
LONG DDIGetFontMappingIndex(DRVDEVMODE* pdm);
LONG DDISetFontMappingByIndex(DRVDEVMODE* pdm, LONG index);
LONG DDIGetTTDownloadMethod(DRVDEVMODE* pdm);
LONG DDISetTTDownloadMethod(DRVDEVMODE* pdm, LONG method);
LONG DDIGetHideROMFontsFlag(DRVDEVMODE* pdm);
LONG DDISetHideROMFontsFlag(DRVDEVMODE* pdm, LONG value);
LONG DDIGetTextClipping(DRVDEVMODE* pdm);
LONG DDISetTextClipping(DRVDEVMODE* pdm, LONG value);
LONG DDIGetJobStatus(DRVDEVMODE* pdm);
LONG DDIGetCurrentPage(DRVDEVMODE* pdm);
HANDLE DDIGetPrinterHandle(DRVDEVMODE* pdm);
LONG DDIGetLangVersion(DRVDEVMODE* pdm);
LONG PDLSetWatermarkInfo(DRVDEVMODE* pdm, DWORD watermark);
LONG PDLGetWMOpaque(DRVDEVMODE* pdm);
LONG PDLSetWMOpaque(DRVDEVMODE* pdm, LONG value);
