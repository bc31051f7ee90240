// The device surface GDI draws a job onto.
#include "render/gfx.h"
#include "shared/pclxl/xlwriter.h"

namespace {

// outputFlags bit 0x01: GDI renders paths itself; bit 0x02: text.
FLONG hookFlags(BYTE outputFlags) {
    // The bits work in reverse: a set bit leaves the hook out, so GDI does that drawing itself and
    // reaches the driver through the bitmap hooks, which are always on.
    FLONG hooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_COPYBITS | HOOK_STRETCHBLTROP;
    if (!(outputFlags & 0x02)) hooks |= HOOK_TEXTOUT;
    if (!(outputFlags & 0x01)) hooks |= HOOK_STROKEPATH | HOOK_FILLPATH | HOOK_STROKEANDFILLPATH;
    return hooks;
}

// With resolution in dots per inch, length counts 720ths of an inch: 6120 at 600 gives 5100
// pixels. Fractions are cut off.
LONG toPixels(LONG length, LONG resolution) { return (LONG)((FLOAT)length * (FLOAT)resolution / 720.0f); }

}  // namespace

HSURF DrvEnableSurface(DHPDEV dhpdev) {
    PDEV* pdev = static_cast<PDEV*>(dhpdev);
    if (!bValidatePDEV(pdev)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const DRVDEVMODE* dm = static_cast<const DRVDEVMODE*>(XL_Block(pdev->devmode));
    if (!dm) return 0;
    // paperFormat: printable width and height are its third and fourth integers.
    SIZEL size;
    size.cx = toPixels(pdev->paperFormat[2], dm->dm.dmPrintQuality);
    size.cy = toPixels(pdev->paperFormat[3], dm->dm.dmYResolution);
    // The PDEV itself serves as the surface's device handle.
    HSURF hsurf = EngCreateDeviceSurface(static_cast<DHSURF>(pdev), size, BMF_24BPP);
    if (!hsurf) return 0;
    // Kept so that DrvDisableSurface can delete the surface.
    pdev->hsurf = hsurf;
    if (dm->layoutFlags & LAYOUTF_POSTER) EngMarkBandingSurface(hsurf);
    EngAssociateSurface(hsurf, pdev->hdev, hookFlags(dm->outputFlags));
    return hsurf;
}

void DrvDisableSurface(DHPDEV dhpdev) {
    PDEV* pdev = static_cast<PDEV*>(dhpdev);
    if (!bValidatePDEV(pdev)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    if (pdev->hsurf) {
        EngDeleteSurface(pdev->hsurf);
        // Cleared so that a second call does not delete the same surface again.
        pdev->hsurf = 0;
    }
}
