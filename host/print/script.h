// What the image and script players share: the driver's drawing entries as
// the function table hands them out, and the colour translations GDI gives
// with a source bitmap.
#pragma once

#include "gdibits.h"
#include "gdidrv.h"
#include "gdiobj.h"

typedef BOOL(WINAPI* PFN_HOSTBITBLT)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
                                     BRUSHOBJ*, POINTL*, ROP4);
typedef BOOL(WINAPI* PFN_HOSTSTRETCHBLT)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                                         POINTL*, RECTL*, RECTL*, POINTL*, ULONG);
typedef BOOL(WINAPI* PFN_HOSTSTRETCHBLTROP)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                                            POINTL*, RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, ROP4);
typedef BOOL(WINAPI* PFN_HOSTCOPYBITS)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
typedef BOOL(WINAPI* PFN_HOSTSTROKEPATH)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*,
                                         MIX);
typedef BOOL(WINAPI* PFN_HOSTFILLPATH)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
typedef BOOL(WINAPI* PFN_HOSTSTROKEANDFILLPATH)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*,
                                                BRUSHOBJ*, POINTL*, MIX, FLONG);
typedef BOOL(WINAPI* PFN_HOSTREALIZEBRUSH)(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG);
typedef BOOL(WINAPI* PFN_HOSTTEXTOUT)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                                      POINTL*, MIX);
typedef PIFIMETRICS(WINAPI* PFN_HOSTQUERYFONT)(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR*);
typedef PVOID(WINAPI* PFN_HOSTQUERYFONTTREE)(DHPDEV, ULONG_PTR, ULONG, ULONG, ULONG_PTR*);
typedef BOOL(WINAPI* PFN_HOSTQUERYADVANCEWIDTHS)(DHPDEV, FONTOBJ*, ULONG, HGLYPH*, PVOID, ULONG);

// StretchBlt modes.
#define HOST_COLORONCOLOR 3

// The entry of the table with the index, cast to its type; nullptr when the
// driver has none.
template <typename T>
T HOST_DrvFn(const DRVENABLEDATA* ded, ULONG index) {
    if (!ded || !ded->pdrvfn) return nullptr;
    for (ULONG i = 0; i < ded->c; i++)
        if (ded->pdrvfn[i].iFunc == index)
            return reinterpret_cast<T>(reinterpret_cast<void (*)()>(ded->pdrvfn[i].pfn));
    return nullptr;
}

// The translation of a 24- or 32-bit bitmap stored as GDI stores it (blue,
// green, red) to the device's palette (red in the low byte): not trivial and
// without a table, so the driver swaps the bytes into the printer's order.
inline XLATEOBJ HOST_BgrXlate() {
    XLATEOBJ x = {};
    x.flXlate = 0;
    x.iSrcType = PAL_BGR;
    x.iDstType = PAL_RGB;
    return x;
}

// The rectangle that fits an image of w x h into the page's width x height
// keeping its aspect, centred; at least one pixel each way.
RECTL HOST_FitRect(LONG w, LONG h, SIZEL page);

// The class the graphics driver sorts a ROP4 into, for a source that is a
// GDI bitmap (source set) or none: 0 refused (a needed source is missing),
// 1 source copy, 2 solid fill, 3 pattern copy, 4 no operation, 5 source
// through brush, 6 handed to GDI's engine. The driver keeps its own sorting
// private, so the script reader carries this copy of it.
int HOST_RopClass(ROP4 rop, bool source);
