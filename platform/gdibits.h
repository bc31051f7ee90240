// Bitmap surfaces in memory and GDI's own blit engine. The engine calls only
// record what they were given and answer what a test chose, since the
// stand-in renders nothing itself.
#pragma once

#include "gdi.h"
#include "gdidrv.h"
#include "gdiobj.h"

extern "C" {
PLATAPI BOOL WINAPI EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                              RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                              ROP4 rop4);
PLATAPI BOOL WINAPI EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                  XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                  RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
PLATAPI BOOL WINAPI EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                     XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                     RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
}

// BMF_4RLE and BMF_8RLE: run-length compressed sources.
#define BMF_4RLE 7
#define BMF_8RLE 8

// ---- the stand-in's own side of GDI -------------------------------------------------------------
// Which engine entry was called last, and how often each was called.
enum PLAT_ENGCALL { PLAT_ENG_NONE = 0, PLAT_ENG_BITBLT = 1, PLAT_ENG_STRETCHBLT = 2, PLAT_ENG_STRETCHBLTROP = 3 };
struct PLAT_EngLog {
    int last;
    int count[4];
    ROP4 rop4;        // the ROP4 of the last EngBitBlt or EngStretchBltROP
    SURFOBJ* source;  // its source surface
};
// The log since the last reset.
PLATAPI const PLAT_EngLog* PLAT_EngCalls(void);
// Clears the log and sets the answer of every following engine call.
PLATAPI void PLAT_EngReset(BOOL result);

// A bitmap surface of width x height pixels in one of BMF_1BPP..BMF_32BPP
// (or a run-length format with cjRle bytes of bits), rows padded to 32 bits,
// top-down when topDown is set (positive lDelta, pvScan0 at the first row),
// else bottom-up (pvScan0 at the last row in memory, negative lDelta); the
// bits are zero-filled. NULL for a size that is not positive or an unknown
// format. Freed with PLAT_FreeBitmap.
PLATAPI SURFOBJ* PLAT_NewBitmap(LONG width, LONG height, ULONG format, BOOL topDown, ULONG cjRle);
PLATAPI void PLAT_FreeBitmap(SURFOBJ* pso);
// Bytes of one row of the format, padded to 32 bits; 0 for an unknown format.
PLATAPI LONG PLAT_BitmapStride(LONG width, ULONG format);
