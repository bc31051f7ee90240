// Watermarks: the parameter record and where it comes from (the plug-in or
// the watermark INI file), its colour, its placement on the page, and the
// watermark font in the printer.
#pragma once

#include "config/devmode.h"
#include "shared/layout/layout.h"
#include "shared/records/umpddata.h"
#include "winapi.h"

#define WM_FACECHARS 33  // at most 32 and the terminator
#define WM_TEXTCHARS 51  // at most 50 and the terminator

typedef struct _WATERMARKINFO {
    LONG xOffset;     // 1/720 inch from the centre of the printable area
    LONG yOffset;
    LONG hue;         // degrees (INI form)
    LONG saturation;  // -50 to 50 (INI form)
    LONG lightness;   // -50 to 50 (INI form)
    LONG red;         // 0 to 255
    LONG green;
    LONG blue;
    LONG angle;       // tenths of a degree, counter-clockwise
    LONG weight;      // 400 normal, 700 bold
    BYTE italic;      // 0 or 0xFF
    LONG size;        // points
    WCHAR face[WM_FACECHARS];
    WCHAR text[WM_TEXTCHARS];
} WATERMARKINFO, *PWATERMARKINFO;

// WMFlags bit 0: a solid brush instead of the pattern for coloured watermarks.
#define WMF_SOLID 0x1u

// The job's watermark state, kept in _UMPDDATA's wmState: the parameters
// fetched for this job and the plug-in's flags. Per job, so that two jobs
// printing at once never see each other's watermark.
typedef struct _WMSTATE {
    HGLOBAL info;  // WATERMARKINFO, allocated at the first fetch
    DWORD flags;   // WMFlags
    DWORD bitmapFallback;  // the face's file could not be sent as outlines: a bitmap font stands in
} WMSTATE;
static_assert(sizeof(WMSTATE) <= sizeof(((UMPDDATA*)nullptr)->wmState));

// The job's parameter record (allocated on first use; NULL without memory)
// and its flags word (NULL without a job record).
WATERMARKINFO* WM_Info(UMPDDATA* umpd);
DWORD* WM_Flags(UMPDDATA* umpd);
// Frees the job's watermark state (at the end of the job).
void WM_FreeJobState(UMPDDATA* umpd);

// N-up (layout processing) is on for the job's pages.
inline BOOL WM_NupActive(UMPDDATA* umpd) { return reinterpret_cast<const LAYOUT*>(umpd->layout)->nupCount >= 0; }

// ---- parameters ------------------------------------------------------------------------------
// 1 when the parameters of the DEVMODE's watermark number are known.
LONG GetWaterMarkInfo(DRVDEVMODE* dm, WATERMARKINFO* wm, DWORD* flags);
LONG OLD_GetWaterMarkInfo(DRVDEVMODE* dm, WATERMARKINFO* wm);

// The watermarks of an INI file in the order of their keys.
typedef struct _WMLIST {
    LONG count;
    HGLOBAL entries;  // count WATERMARKINFO records
} WMLIST;
// The list of the DEVMODE's printer (count 0 and no block when there is
// none); FALSE when no file or no memory.
BOOL ReadWaterMarks(DRVDEVMODE* dm, WMLIST* list);
void FreeWaterMarkList(WMLIST* list);
BOOL ReadKeyEntries(LPCWSTR keys, LPCWSTR file, WMLIST* list);
// One INI value ("x,y,n,hue,sat,light,angle,weight,italic,size,face,text")
// parsed into wm; FALSE when it is not a watermark.
BOOL ParseWaterMarks(LPCWSTR value, WATERMARKINFO* wm);

// The per-printer INI file name of a printer (the data file's base name
// with ".INI"); FALSE when the printer or its data file is unknown.
BOOL GetINIFromPDD(LPCWSTR printerName, LPWSTR out, DWORD cch);
// The name under the Windows directory, in a process-wide buffer.
LPCWSTR MakeWinFileName(LPCWSTR name);
// TRUE when the file opens for reading and writing.
BOOL FileExists(LPCWSTR path);

// ---- colour --------------------------------------------------------------------------------------
void hsl_to_rgb(double h, double s, double l, LONG* red, LONG* green, LONG* blue);
double rgbvalue(double m1, double m2, double hue);
LONG SetWaterMarkColor(UMPDDATA* umpd, DWORD color);
LONG ResetWaterMarkColor(UMPDDATA* umpd);

// ---- drawing -----------------------------------------------------------------------------------
// The PCL XL watermark font's name: name padded with "0" to 16 characters.
LPSTR GetWMFontName(UMPDDATA* umpd, LPCSTR name);
LONG DrawWaterMark(UMPDDATA* umpd);
LONG COMWM_DrawWaterMark(UMPDDATA* umpd);
LONG HandleQLMWaterMark(UMPDDATA* umpd);
// 16.16 fixed point, truncated.
LONG FixedFromDouble(double v);

// ---- the watermark font --------------------------------------------------------------------------
LONG DownloadWaterMarkFont(UMPDDATA* umpd);
LONG DeleteWaterMarkFont(UMPDDATA* umpd);
LONG WM_RefreshFont(UMPDDATA* umpd, LONG* lastIndex, LONG force);
LONG WM_IsRefreshable(UMPDDATA* umpd);
// Bitmap or outline: TRUE for a bitmap watermark font.
BOOL WM_UsesBitmapFont(UMPDDATA* umpd, const WATERMARKINFO* wm);
LONG SendWaterMarkCommands(UMPDDATA* umpd, HDC hdc, const WATERMARKINFO* wm, DWORD flags, BOOL bitmap, BOOL scaled,
                           LONG x, LONG y, LONG dx, LONG dy, LONG count, const LONG* xSpacing,
                           const LONG* ySpacing);
LONG PCLXL_SendWaterMarkCommands(UMPDDATA* umpd, HDC hdc, const WATERMARKINFO* wm, DWORD flags, BOOL bitmap,
                                 BOOL scaled, LONG x, LONG y, LONG dx, LONG dy, LONG count, const LONG* xSpacing,
                                 const LONG* ySpacing);
// The 16 x 16 pattern brush of coloured watermarks.
extern const BYTE WM_PatternRows[16][2];
