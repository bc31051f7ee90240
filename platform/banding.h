// GDI's banding loop as the stand-in runs it on a surface marked for
// banding: the driver names the first band's origin, the page's drawing is
// played once per band with its coordinates shifted to that origin, and the
// driver is asked for the next band until it answers the origin (-1, -1).
#pragma once

#include "gdidrv.h"

extern "C" {

typedef BOOL(WINAPI* PFN_DRVSTARTBANDING)(SURFOBJ* pso, POINTL* pptl);
typedef BOOL(WINAPI* PFN_DRVNEXTBAND)(SURFOBJ* pso, POINTL* pptl);

// Plays the page's drawing into one band. The drawing subtracts the band's
// origin from every page coordinate (PLAT_BandShift); FALSE ends the page.
typedef BOOL (*PFN_PLATDRAWBAND)(SURFOBJ* pso, const POINTL* origin, void* context);

// Most bands one page may have before the loop gives up on a driver that
// never ends it.
#define PLAT_MAXBANDS 4096

// Runs the loop. FALSE when a driver call or the drawing fails, when an
// argument is missing, or after PLAT_MAXBANDS bands (ERROR_INVALID_PARAMETER
// for the last two); *bands (may be NULL) gets the bands drawn.
PLATAPI BOOL PLAT_GdiPrintBands(SURFOBJ* pso, PFN_DRVSTARTBANDING startBanding, PFN_DRVNEXTBAND nextBand,
                                PFN_PLATDRAWBAND draw, void* context, LONG* bands);

// The same with the two driver functions taken from the table DrvEnableDriver
// handed out; FALSE when the table lacks either.
PLATAPI BOOL PLAT_GdiPrintBandsWith(const DRVENABLEDATA* ded, SURFOBJ* pso, PFN_PLATDRAWBAND draw, void* context,
                                    LONG* bands);

// A page coordinate as the driver sees it inside the band at origin.
PLATAPI POINTL PLAT_BandShift(const POINTL* origin, POINTL page);

}  // extern "C"
