// The configuration compiler: turns a parse context into the 53 sections and
// the header of a compiled configuration.
#pragma once

#include "config/cfginfo.h"
#include "config/pdd.h"

// The configuration's first field must hold the parse context's handle.
// FALSE when either cannot be locked, a size calculator fails (no
// resolutions, papers or input slots) or a section block cannot be
// allocated or locked; the header is written in every case.
BOOL PDD_GetConfig(HGLOBAL hCfgInfo);

// ---- size calculators and data grabbers, in table order -------------------------
typedef BOOL (*PDDSIZECALC)(PDDCONTEXT* ctx, SECTINFO* first);
typedef void (*PDDGRABBER)(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg);

extern const PDDSIZECALC pSizeCalculators[16];
extern const PDDGRABBER pDataGrabbers[16];

BOOL CalcResolutionSizes(PDDCONTEXT* ctx, SECTINFO* first);
BOOL CalcPaperSizes(PDDCONTEXT* ctx, SECTINFO* first);
BOOL CalcTraySizes(PDDCONTEXT* ctx, SECTINFO* first);
BOOL CalcDBinSizes(PDDCONTEXT* ctx, SECTINFO* first);
BOOL CalcMediaSizes(PDDCONTEXT* ctx, SECTINFO* first);
BOOL CalcMiscSizes(PDDCONTEXT* ctx, SECTINFO* first);
BOOL CalcFontMappingSizes(PDDCONTEXT* ctx, SECTINFO* first);
BOOL CalcDownloadMethodSizes(PDDCONTEXT* ctx, SECTINFO* first);
BOOL CalcMonoDitherSizes(PDDCONTEXT* ctx, SECTINFO* first);
BOOL CalcInsKeySize(PDDCONTEXT* ctx, SECTINFO* first);
BOOL CalcInsCodesSizes(PDDCONTEXT* ctx, SECTINFO* first);
BOOL CalcPagePixSizes(PDDCONTEXT* ctx, SECTINFO* first);
BOOL CalcEnvironmentSizes(PDDCONTEXT* ctx, SECTINFO* first);
BOOL CalcColorMapSizes(PDDCONTEXT* ctx, SECTINFO* first);
BOOL CalcColorSpaceSizes(PDDCONTEXT* ctx, SECTINFO* first);
BOOL CalcPrnDitherSizes(PDDCONTEXT* ctx, SECTINFO* first);

void GetResolutionData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg);
void GetPaperData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg);
void GetTrayData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg);
void GetDBinData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg);
void GetMediaData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg);
void GetMiscData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg);
void GetFontMappingData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg);
void GetDownloadMethodData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg);
void GetMonoDitherData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg);
void GetInsKeyData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg);
void GetInsCodesData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg);
void GetPagePixData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg);
void GetEnvironmentData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg);
void GetColorMapData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg);
void GetColorSpaceData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg);
void GetPrnDitherData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg);

// ---- helpers ------------------------------------------------------------------------
// Copies ANSI text into entry index of a locked section, puts a 16-bit zero
// at byte 2 x length and marks the section for widening. Nothing when the
// section has no block or the text does not fit the slot.
void PDDtoCFGstr(SECTINFO* s, int index, const char* text, int length);
void CopyImageArea(LONG* dst, const LONG* src);
void CopyCustPaperInfo(CFGINFO* cfg, const PDDCONTEXT* ctx);
// Margins held as left, top, right, bottom are stored left, right, top, bottom.
void CopyCustMargins(LONG* dst, const LONG* src);

void GetTrayIDs(SECTINFO* first, CFGINFO* cfg);
WORD PDD_GetWinTray(LPCWSTR name);  // 256 for a name not in WinTrays
void GetMonoDitherIDs(SECTINFO* first, CFGINFO* cfg, HANDLE hPrinter);
WORD PDD_GetIntMonoDither(LPCWSTR name);  // 256 for a name that is not built in
void GetFontMappingIDs(SECTINFO* first, CFGINFO* cfg, HANDLE hPrinter);
WORD GetFontMappingID(LPCWSTR name);
void GetDownloadMethodIDs(SECTINFO* first, CFGINFO* cfg, HANDLE hPrinter);
WORD GetDownloadMethodID(LPCWSTR name);
int getInsCodeIndex(const char* name);  // INSTYPE slot 0..17, 18 when none
PAGEPIXELS* FindPagePixPtr(PDDCONTEXT* ctx, int paperIndex, int resIndex);

// Header flags from the context's flags and colour-device value.
DWORD PDD_MapConfigFlags(DWORD contextFlags, LONG colorDevice);

#define TRAYID_FIRSTPRIVATE 256
#define HTID_FIRSTCUSTOM 257
