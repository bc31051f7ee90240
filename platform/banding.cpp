// GDI's banding loop (banding.h).
#include "banding.h"

namespace {

// Plays a page into a driver's bands one after another. PLAT_GdiPrintBandsWith looks up the two
// banding functions in the driver's table and passes them to PLAT_GdiPrintBands, which keeps a
// single origin that the driver updates and the drawing callback reads. The callback can use
// PLAT_BandShift to turn page coordinates into band coordinates.
PFN findFn(const DRVENABLEDATA* ded, ULONG index) {
    if (!ded || !ded->pdrvfn) return nullptr;
    for (ULONG i = 0; i < ded->c; i++)
        if (ded->pdrvfn[i].iFunc == index) return ded->pdrvfn[i].pfn;
    return nullptr;
}

bool finished(const POINTL& p) { return p.x == -1 && p.y == -1; }

}  // namespace

extern "C" {

PLATAPI BOOL PLAT_GdiPrintBands(SURFOBJ* pso, PFN_DRVSTARTBANDING startBanding, PFN_DRVNEXTBAND nextBand,
                                PFN_PLATDRAWBAND draw, void* context, LONG* bands) {
    if (bands) *bands = 0;
    if (!pso || !startBanding || !nextBand || !draw) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    POINTL origin{0, 0};
    if (!startBanding(pso, &origin)) return FALSE;
    for (LONG n = 0; n < PLAT_MAXBANDS; n++) {
        if (!draw(pso, &origin, context)) return FALSE;
        // Counted after the drawing succeeds but before the driver is asked to go on, so a band
        // whose nextBand call fails is still included.
        if (bands) *bands = n + 1;
        if (!nextBand(pso, &origin)) return FALSE;
        if (finished(origin)) return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

PLATAPI BOOL PLAT_GdiPrintBandsWith(const DRVENABLEDATA* ded, SURFOBJ* pso, PFN_PLATDRAWBAND draw, void* context,
                                    LONG* bands) {
    PFN start = findFn(ded, INDEX_DrvStartBanding);
    PFN next = findFn(ded, INDEX_DrvNextBand);
    if (!start || !next) {
        if (bands) *bands = 0;
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return PLAT_GdiPrintBands(pso, reinterpret_cast<PFN_DRVSTARTBANDING>(reinterpret_cast<void (*)()>(start)),
                              reinterpret_cast<PFN_DRVNEXTBAND>(reinterpret_cast<void (*)()>(next)), draw, context,
                              bands);
}

PLATAPI POINTL PLAT_BandShift(const POINTL* origin, POINTL page) {
    if (!origin) return page;
    // With the origin at (0, 1000), page point (50, 1200) becomes (50, 200). Subtracting in 64
    // bits avoids signed overflow in LONG.
    return POINTL{(LONG)((int64_t)page.x - origin->x), (LONG)((int64_t)page.y - origin->y)};
}

}  // extern "C"
