// GDI's client text services as the spool side's watermark uses them: a
// screen device context, logical fonts realized from the installed TrueType
// faces (through the platform's FreeType realization), their text metrics,
// and single glyphs with their metrics or as 1-bit bitmaps.
#pragma once

#include "gdifont.h"
#include "wingdi.h"

extern "C" {

typedef HANDLE HFONT;
typedef HANDLE HGDIOBJ;

#pragma pack(push, 4)
typedef struct _FIXED {
    WORD fract;
    SHORT value;
} FIXED;

typedef struct _MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
} MAT2;

typedef struct _GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINTL gmptGlyphOrigin;  // the black box's top left, y up from the baseline
    SHORT gmCellIncX;        // the pen's move to the next glyph, device y down
    SHORT gmCellIncY;
} GLYPHMETRICS;
#pragma pack(pop)

static_assert(sizeof(MAT2) == 16);
static_assert(sizeof(GLYPHMETRICS) == 20);

#define GDI_ERROR 0xFFFFFFFFu
#define GGO_METRICS 0u
#define GGO_BITMAP 1u

#define DEFAULT_CHARSET 1
#define OUT_OUTLINE_PRECIS 8
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define VARIABLE_PITCH 2

#define GM_ADVANCED 2
#define MWT_IDENTITY 1
#define OBJ_FONT 6

#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define LOGPIXELSX 88
#define LOGPIXELSY 90

// The screen's device context (hwnd must be NULL): 96 dots per inch,
// 1920 x 1080 pixels on 508 x 286 mm. ReleaseDC answers 1 for it.
PLATAPI HDC WINAPI GetDC(HANDLE hwnd);
PLATAPI int WINAPI ReleaseDC(HANDLE hwnd, HDC hdc);
PLATAPI int WINAPI GetDeviceCaps(HDC hdc, int index);
// TRUE for a context from GetDC not yet released.
PLATAPI BOOL PLAT_IsScreenDC(HDC hdc);
// Recorded and answered as Windows does; the text services below work in
// device pixels whatever they hold.
PLATAPI int WINAPI SetGraphicsMode(HDC hdc, int mode);
PLATAPI BOOL WINAPI ModifyWorldTransform(HDC hdc, const void* xform, DWORD mode);
PLATAPI BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, POINTL* previous);
PLATAPI BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, POINTL* previous);

// A logical font: a negative height is the em height in pixels, a positive
// one the cell height (ascent and descent); a width is the average
// character width (0: the face's own proportions); the escapement turns the
// baseline in tenths of a degree.
PLATAPI HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lf);
PLATAPI HFONT WINAPI CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                                 DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face);
// Selects a font into a device context and answers the one it replaces
// (every context starts with the system font); 0 for a bad handle.
PLATAPI HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object);
PLATAPI HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT kind);
// FALSE for the system font and for what is not a font.
PLATAPI BOOL WINAPI DeleteObject(HGDIOBJ object);
// The selected font's metrics in pixels; FALSE when no face can be found.
PLATAPI BOOL WINAPI GetTextMetricsW(HDC hdc, TEXTMETRICW* tm);
// One character of the selected font, turned by the matrix (a rotation):
// GGO_METRICS fills the metrics and answers 0; GGO_BITMAP answers the size
// of the 1-bit image (rows top first, each padded to 4 bytes) and, with a
// buffer that large, fills it. GDI_ERROR without a matrix or metrics, for a
// buffer too small, or when the font cannot be realized.
PLATAPI DWORD WINAPI GetGlyphOutlineW(HDC hdc, UINT character, UINT format, GLYPHMETRICS* gm, DWORD cb,
                                      LPVOID buffer, const MAT2* matrix);

}  // extern "C"
