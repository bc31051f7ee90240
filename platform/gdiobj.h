// The GDI path, clip, colour-translation and brush-memory services a
// printer driver calls, over the objects of gdidrv.h. The public object is
// the head of a larger record the stand-in keeps; the PLAT_ functions at
// the end play GDI's part of building and freeing them.
#pragma once

#include "gdi.h"
#include "gdidrv.h"

extern "C" {

// 28.4 fixed point: 16 units to the pixel.
typedef LONG FIX;

typedef struct _POINTFIX {
    FIX x;
    FIX y;
} POINTFIX, *PPOINTFIX;

typedef struct _RECTFX {
    FIX xLeft;
    FIX yTop;
    FIX xRight;
    FIX yBottom;
} RECTFX, *PRECTFX;

// PATHDATA.flags
#define PD_BEGINSUBPATH 0x00000001u
#define PD_ENDSUBPATH 0x00000002u
#define PD_RESETSTYLE 0x00000004u
#define PD_CLOSEFIGURE 0x00000008u
#define PD_BEZIERS 0x00000010u

// One record of a path: a run of points, all lines or all Bézier points.
typedef struct _PATHDATA {
    FLONG flags;
    ULONG count;
    POINTFIX* pptfx;
} PATHDATA, *PPATHDATA;

// Fill options of DrvFillPath.
#define FP_ALTERNATEMODE 1u
#define FP_WINDINGMODE 2u

// CLIPOBJ.iDComplexity
#define DC_TRIVIAL 0
#define DC_RECT 1
#define DC_COMPLEX 3

// CLIPOBJ_cEnumStart
#define CT_RECTANGLES 0u
#define CD_RIGHTDOWN 0u
#define CD_ANY 4u
#define CLIPOBJ_ENUM_LIMIT 20u

typedef struct _ENUMRECTS {
    ULONG c;
    RECTL arcl[1];
} ENUMRECTS, *PENUMRECTS;

// XLATEOBJ.flXlate
#define XO_TRIVIAL 0x00000001u
#define XO_TABLE 0x00000002u
#define XO_TO_MONO 0x00000004u

// Hatch indexes GDI passes to DrvRealizeBrush.
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// fjBitmap
#define BMF_TOPDOWN 0x0001u

PLATAPI void WINAPI PATHOBJ_vEnumStart(PATHOBJ* ppo);
// Fills ppd with the next record; TRUE while more records follow. An
// empty path gives one record without points and FALSE.
PLATAPI BOOL WINAPI PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
// The bounds of every point of the path, in 28.4; all zero when empty.
PLATAPI void WINAPI PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx);
PLATAPI void WINAPI EngDeletePath(PATHOBJ* ppo);

// Starts a rectangle enumeration; the count of rectangles.
PLATAPI ULONG WINAPI CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
// Fills the ENUMRECTS of cj bytes with as many rectangles as fit; TRUE
// while more follow.
PLATAPI BOOL WINAPI CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul);
// The clip region's outline as a new path the caller frees with
// EngDeletePath; NULL when it cannot be made.
PLATAPI PATHOBJ* WINAPI CLIPOBJ_ppoGetPath(CLIPOBJ* pco);

// Brush memory owned by GDI: it is zero-filled, also stored in pvRbrush,
// and lives until the brush is freed (PLAT_BrushFree); NULL when short.
PLATAPI PVOID WINAPI BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);

// The colour index translated: the table entry for a table (0 beyond it),
// else the index itself.
PLATAPI ULONG WINAPI XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);

}  // extern "C"

// ---- the stand-in's own side of GDI ------------------------------------------------------------
// An empty path; NULL when memory is short.
PLATAPI PATHOBJ* PLAT_PathCreate(void);
// Appends one record; its count lines or Bézier points (flags PD_*).
PLATAPI BOOL PLAT_PathAddRecord(PATHOBJ* ppo, FLONG flags, const POINTFIX* pts, ULONG count);

// A clip object of the complexity with the bounds and iUniq. A complex
// clip takes its outline from PLAT_ClipSetPath and its rectangles from
// PLAT_ClipAddRect.
PLATAPI CLIPOBJ* PLAT_ClipCreate(BYTE complexity, const RECTL* bounds, ULONG iUniq);
PLATAPI BOOL PLAT_ClipAddRect(CLIPOBJ* pco, const RECTL* rect);
// Copies the path's records as the clip's outline.
PLATAPI BOOL PLAT_ClipSetPath(CLIPOBJ* pco, PATHOBJ* ppo);
// Makes CLIPOBJ_ppoGetPath answer NULL.
PLATAPI void PLAT_ClipFailPath(CLIPOBJ* pco, BOOL fail);
PLATAPI void PLAT_ClipDelete(CLIPOBJ* pco);
// The number of CLIPOBJ_ppoGetPath paths not yet deleted.
PLATAPI LONG PLAT_ClipLivePaths(void);

// Frees the brush's realization; the k-th following BRUSHOBJ_pvAllocRbrush
// fails (0 = none).
PLATAPI void PLAT_BrushFree(BRUSHOBJ* pbo);
PLATAPI void PLAT_BrushFailAllocAt(LONG k);
