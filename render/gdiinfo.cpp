// The device capabilities reported to GDI.
#include <cstring>

#include "config/drvlib.h"
#include "render/gfx.h"
#include "shared/layout/layout.h"
#include "shared/pclxl/xlwriter.h"

namespace {

constexpr WORD kEmuColor = 0x8000;
constexpr ULONG kTextCaps = 0x19F7;
constexpr ULONG kGraphicsCaps = 0xA51F;

// 1/720 inch to pixels and to millimetres, in single precision, truncated.
ULONG toPixels(LONG length, LONG resolution) { return (ULONG)(LONG)((FLOAT)length * (FLOAT)resolution / 720.0f); }
// A length of 6120 (8.5 inches) gives 215.9 and is reported as 215.
ULONG toMillimetres(LONG length) { return (ULONG)(LONG)((FLOAT)length * 2540.0f / 720.0f / 100.0f); }

// Writes no terminator: the caller must pass a zeroed structure, and stopping at LF_FACESIZE - 1
// leaves the last element zero.
void setFont(LOGFONTW* lf, LONG height, BYTE pitchAndFamily, const char* face) {
    lf->lfHeight = height;
    lf->lfWeight = 400;
    lf->lfPitchAndFamily = pitchAndFamily;
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; i++) lf->lfFaceName[i] = (WCHAR)face[i];
}

}  // namespace

// Builds the whole structure locally and copies it out at the end. Without a devmode or a buffer
// it returns with the output untouched, and the caller gets no sign of it.
void vFillDevCaps(PDEV* pdev, ULONG size, GDIINFO* out) {
    const DRVDEVMODE* dm = static_cast<const DRVDEVMODE*>(XL_Block(pdev->devmode));
    if (!dm || !out) return;
    const LONG rx = dm->dm.dmPrintQuality;
    const LONG ry = dm->dm.dmYResolution;
    PAPERFORMAT pf;
    std::memcpy(&pf, pdev->paperFormat, sizeof pf);
    const bool color = (dm->emulation & kEmuColor) != 0;

    GDIINFO gi;
    std::memset(&gi, 0, sizeof gi);
    gi.ulVersion = GDIINFO_VERSION;
    gi.ulTechnology = DT_RASPRINTER;
    gi.ulHorzSize = toMillimetres(pf.printableWidth);
    gi.ulVertSize = toMillimetres(pf.printableHeight);
    // The resolution fields cover the printable area; the full sheet goes into szlPhysSize and the
    // margins into ptlPhysOffset further down.
    gi.ulHorzRes = toPixels(pf.printableWidth, rx);
    gi.ulVertRes = toPixels(pf.printableHeight, ry);
    gi.cBitsPixel = color ? 24 : 8;
    gi.cPlanes = 1;
    gi.ulNumColors = 8;
    gi.flRaster = 0;
    gi.ulLogPixelsX = (ULONG)rx;
    gi.ulLogPixelsY = (ULONG)ry;
    gi.flTextCaps = (dm->outputFlags & 0x02) ? 0 : kTextCaps;
    gi.ulAspectX = (ULONG)rx;
    gi.ulAspectY = (ULONG)ry;
    // Approximates the diagonal as 1.414 times the horizontal resolution, so 600 gives 848. The
    // product is formed in 64 bits to keep it from overflowing.
    gi.ulAspectXY = (ULONG)((ULONGLONG)(ULONG)rx * 1414 / 1000);
    gi.xStyleStep = 1;
    gi.yStyleStep = 1;
    gi.denStyleStep = rx / 25;
    gi.ptlPhysOffset.x = (LONG)toPixels(pf.leftMargin, rx);
    gi.ptlPhysOffset.y = (LONG)toPixels(pf.topMargin, ry);
    gi.szlPhysSize.cx = (LONG)toPixels(pf.paperWidth, rx);
    gi.szlPhysSize.cy = (LONG)toPixels(pf.paperHeight, ry);
    COLORINFO& ci = gi.ciDevice;
    // COLORINFO values carry four implied decimals, so 6380 means 0.6380 and the gamma of 12500
    // means 1.25.
    ci.Red = {6380, 3350, 0};
    ci.Green = {2345, 6075, 0};
    ci.Blue = {1410, 932, 0};
    ci.Cyan = {2000, 2450, 0};
    ci.Magenta = {5210, 2100, 0};
    ci.Yellow = {4750, 5100, 0};
    ci.AlignmentWhite = {3127, 3290, 0};
    ci.RedGamma = ci.GreenGamma = ci.BlueGamma = 12500;
    ci.MagentaInCyanDye = 585;
    ci.YellowInCyanDye = 120;
    ci.MagentaInYellowDye = 10000;
    gi.ulPrimaryOrder = PRIMARY_ORDER_ABC;
    // The devmode's own pattern is used only for monochrome without an emulation override;
    // otherwise the resolution picks it.
    gi.ulHTPatternSize = (color || dm->emulationOverride) ? PickDefaultHTPatSize((DWORD)rx, (DWORD)ry, FALSE)
                                                          : dm->halftonePattern;
    gi.ulHTOutputFormat = HT_FORMAT_24BPP;
    gi.flHTFlags = 0;
    gi.ulPanningHorzRes = gi.ulHorzRes;
    gi.ulPanningVertRes = gi.ulVertRes;
    // A caller with a shorter structure gets the leading part only, and a longer buffer keeps its
    // remaining bytes as they were.
    std::memcpy(out, &gi, size < sizeof gi ? size : sizeof gi);
}

BOOL FillDevInfo(PDEV* pdev, ULONG size, DEVINFO* out) {
    const DRVDEVMODE* dm = static_cast<const DRVDEVMODE*>(XL_Block(pdev->devmode));
    if (!dm) return FALSE;
    DEVINFO di;
    std::memset(&di, 0, sizeof di);
    di.flGraphicsCaps = kGraphicsCaps;
    // A negative height asks for character height rather than cell height. Size 12 at 600 dpi
    // gives -7200 / 72 = -100.
    const LONG height = -((LONG)dm->dm.dmYResolution * (LONG)dm->defaultFontSize) / 72;
    setFont(&di.lfDefaultFont, height, 0x31, "Courier");
    setFont(&di.lfAnsiVarFont, height, 0x12, "CG Times");
    setFont(&di.lfAnsiFixFont, height, 0x31, "Courier");
    di.cFonts = pdev->devFontCount + pdev->softFontCount;
    di.iDitherFormat = BMF_24BPP;
    // A repeated call replaces the palette. Zeroing the field before the new one is created means
    // a failure leaves no stale handle in the record.
    if (pdev->hpalDefault) {
        EngDeletePalette(pdev->hpalDefault);
        pdev->hpalDefault = 0;
    }
    HPALETTE pal = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    if (!pal) return FALSE;
    // The record keeps the handle as well as reporting it, so that it can be deleted later; this
    // happens even when out is null.
    pdev->hpalDefault = pal;
    di.hpalDefault = pal;
    if (out) std::memcpy(out, &di, size < sizeof di ? size : sizeof di);
    return TRUE;
}
