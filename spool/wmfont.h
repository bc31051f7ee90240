// The steps of the watermark font's download, by printer language and by
// font kind, and the file lookup of the outline form.
#pragma once

#include "spool/watermark.h"
#include "gditext.h"
#include "shared/pclxl/xlwriter.h"

// Angles are turned into radians with this value of pi.
inline constexpr double WM_Pi = 3.1415927;
// The glyph transform that turns by an angle: {cos, sin, -sin, cos} in 16.16.
MAT2 WM_TurnMatrix(double radians);

// Bytes of embedded data whose header the caller has written; the write's
// failure shows at the next flush.
inline BOOL WM_WriteRaw(UMPDDATA* umpd, const BYTE* p, DWORD n) {
    for (DWORD i = 0; i < n; i++) WriteBYTE(umpd, p[i]);
    return TRUE;
}

LONG COMWM_DownloadWaterMarkFont(UMPDDATA* umpd);
LONG QLM_DownloadWaterMarkFont(UMPDDATA* umpd);
LONG PCLXL_DownloadWaterMarkFont(UMPDDATA* umpd, BOOL bitmap, BOOL scaled);
LONG PCL5_DownloadWaterMarkFont(UMPDDATA* umpd, BOOL bitmap, BOOL scaled);

// ---- bitmap font --------------------------------------------------------------------------------
// The watermark's GDI font at the angle, selected into hdc; the answer is
// the font it replaced (0 on failure), for the caller to restore.
HFONT COMWM_EzCreateFont(UMPDDATA* umpd, HDC hdc, const WATERMARKINFO* wm, LONG angle, BOOL scaled);
HFONT COMWM_CreateFont(const WATERMARKINFO* wm, LONG height, LONG width, LONG angle);
LONG COMWM_CalcFontHeight(UMPDDATA* umpd, const WATERMARKINFO* wm, BOOL scaled);
BOOL SelectBitmapWaterMarkFont(UMPDDATA* umpd);
BOOL PCL6_DownloadBitmapHeader(UMPDDATA* umpd, const BYTE* name, WORD length, LONG xres, LONG yres);
int QCompare(const void* a, const void* b);
LONG PCL6_DownloadBitmapCharacter(UMPDDATA* umpd, HDC hdc, LONG angle, WCHAR character, BOOL asA);
LONG DownloadBitmapWaterMarkChars(UMPDDATA* umpd, HDC hdc, LONG angle, const WCHAR* text, LONG n);
BOOL PCL6_DestroyBitmapChar(UMPDDATA* umpd, WORD code);
LONG PCLXL_DownloadBitmapWaterMarkFont(UMPDDATA* umpd, BOOL scaled);
BOOL PCLXL_SetWMPatternBrush(UMPDDATA* umpd, BOOL scaled);
BOOL UndoScale(UMPDDATA* umpd);
BOOL RedoScale(UMPDDATA* umpd);

// ---- drawing-object form --------------------------------------------------------------------------
HDC CreatePrinterDC(UMPDDATA* umpd);
HFONT EzCreateFont(UMPDDATA* umpd, HDC dc, LPCWSTR face, LONG height, LONG width, DWORD attributes,
                   BOOL logicalResolution);

// ---- outline font ----------------------------------------------------------------------------------
LONG PCLXL_DownloadOutlineWaterMarkFont(UMPDDATA* umpd);
// The outline download; named: with the PCL XL font's name and character
// brackets (PCL XL), else the bare header and characters.
LONG WM_DownloadOutline(UMPDDATA* umpd, BOOL named);
// The face's font file and the directory offset of the face inside it;
// FALSE when neither the face nor the fallback is installed.
BOOL PCLGetWmarkNameFromRegistry(UMPDDATA* umpd, LPWSTR path, DWORD cch, WATERMARKINFO* wm, DWORD* offset);
LONG TTF_Extension(LPCWSTR name);
BOOL TTF_CreateLongName(LPCWSTR name, LPWSTR path, DWORD cch);
HANDLE TTF_OpenFile(LPCWSTR path);
BOOL TTF_CheckFaceName(HANDLE file, LPCWSTR name, DWORD* offset);
BOOL TTF_ExtractName(HANDLE file, DWORD offset, LPCWSTR name);
