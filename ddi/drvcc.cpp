// The default colour correction of a model, set through the keyed items on
// the record itself, so that the defaults obey the same range and list
// checks as any later change.
#include <cstring>

#include "config/devmode.h"
#include "config/modelcache.h"
#include "ddi/ddi.h"

namespace {

// One row per plane, in the order plane 3 (all objects), 0, 1, 2.
struct PlaneItems {
    DWORD correctionType, colorMap, lightness, saturation, algorithm, printerDither;
};
constexpr PlaneItems kPlanes[4] = {
    {166, 172, 168, 169, 170, 179},
    {24, 173, 31, 34, 107, 180},
    {25, 174, 32, 35, 108, 181},
    {26, 175, 33, 36, 109, 182},
};

constexpr size_t kCorrectionBytes = 40;  // preset, ccGamma, ccMode, colorPlanes

}  // namespace

BOOL DRVCC_SetDefaultCorrection(DRVDEVMODE* pdm, LPBYTE area) {
    if (!pdm || !area) return FALSE;
    RetrieveDeviceInfo(pdm, 0);
    std::memset(area, 0, kCorrectionBytes);

    LONG mode;
    if (DDIGetKeywordNumOptions(pdm, 172) > 0) {
        LONG map = DDIGetKeywordDefaultOption(pdm, 172);
        for (const PlaneItems& p : kPlanes) DDISetDWord(pdm, p.colorMap, map);
        mode = CCMODE_COLORMAPS;
    } else {
        for (const PlaneItems& p : kPlanes) DDISetDWord(pdm, p.correctionType, 0);
        mode = CCMODE_CORRECTION;
    }
    DDISetDWord(pdm, 165, mode);

    for (const PlaneItems& p : kPlanes) {
        DDISetDWord(pdm, p.lightness, 0);
        DDISetDWord(pdm, p.saturation, 0);
    }

    bool color = (pdm->emulation & 0x8000u) != 0;
    bool printerDithers = DDIGetKeywordNumOptions(pdm, 179) > 0;
    if (color && !printerDithers) {
        for (const PlaneItems& p : kPlanes) DDISetDWord(pdm, p.algorithm, 1);
    } else if (printerDithers && (color || (pdm->layoutFlags & LAYOUTF_MONODITHER))) {
        LONG dither = DDIGetKeywordDefaultOption(pdm, 179);
        for (const PlaneItems& p : kPlanes) DDISetDWord(pdm, p.printerDither, dither);
    } else {
        LONG halftone = DDIGetKeywordDefaultOption(pdm, 110);
        for (const PlaneItems& p : kPlanes) DDISetDWord(pdm, p.algorithm, halftone);
    }

    if (DDIGetKeywordNumOptions(pdm, 189) > 0) DDISetDWord(pdm, 189, DDIGetKeywordDefaultOption(pdm, 189));
    return TRUE;
}
