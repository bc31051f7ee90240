// The default colour correction of a model, set through the keyed items on
// the record itself, so that the defaults obey the same range and list
// checks as any later change.
#include <cstring>

#include "config/devmode.h"
#include "config/modelcache.h"
#include "ddi/ddicolor.h"
#include "ddi/ddikeyword.h"

namespace {

// The keyed numeric setters this builder uses, by item number, with the
// keyed API's refusal of a record that is not a driver DEVMODE.
LONG setItem(DRVDEVMODE* pdm, DWORD item, LONG value) {
    if (!pdm || pdm->privateSize != DRVDM_PRIVATESIZE) return 0;
    switch (item) {
    case 24:
    case 25:
    case 26: return DDISetCCType(pdm, (int)(item - 24), value);
    case 31:
    case 32:
    case 33: return DDISetCCLightness(pdm, (int)(item - 31), value);
    case 34:
    case 35:
    case 36: return DDISetCCSaturation(pdm, (int)(item - 34), value);
    case 107:
    case 108:
    case 109: return DDISetCCRendAlg(pdm, (int)(item - 107), value);
    case 165: return DDISetCC_Mode(pdm, value);
    case 166: return DDISetCCType(pdm, 3, value);
    case 167:
    case 170: return DDISetCCRendAlg(pdm, 3, value);
    case 168: return DDISetCCLightness(pdm, 3, value);
    case 169: return DDISetCCSaturation(pdm, 3, value);
    case 172: return DDISetColorMapByIndex(pdm, 3, value);
    case 173:
    case 174:
    case 175: return DDISetColorMapByIndex(pdm, (int)(item - 173), value);
    case 179:
    case 180:
    case 181:
    case 182: return DDISetCCRendAlgByIndex(pdm, item, value);
    case 189: return DDISetColorSpaceByIndex(pdm, value);
    default: return 0;
    }
}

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
        for (const PlaneItems& p : kPlanes) setItem(pdm, p.colorMap, map);
        mode = CCMODE_COLORMAPS;
    } else {
        for (const PlaneItems& p : kPlanes) setItem(pdm, p.correctionType, 0);
        mode = CCMODE_CORRECTION;
    }
    setItem(pdm, 165, mode);

    for (const PlaneItems& p : kPlanes) {
        setItem(pdm, p.lightness, 0);
        setItem(pdm, p.saturation, 0);
    }

    bool color = (pdm->emulation & 0x8000u) != 0;
    bool printerDithers = DDIGetKeywordNumOptions(pdm, 179) > 0;
    if (color && !printerDithers) {
        for (const PlaneItems& p : kPlanes) setItem(pdm, p.algorithm, 1);
    } else if (printerDithers && (color || (pdm->layoutFlags & LAYOUTF_MONODITHER))) {
        LONG dither = DDIGetKeywordDefaultOption(pdm, 179);
        for (const PlaneItems& p : kPlanes) setItem(pdm, p.printerDither, dither);
    } else {
        LONG halftone = DDIGetKeywordDefaultOption(pdm, 110);
        for (const PlaneItems& p : kPlanes) setItem(pdm, p.algorithm, halftone);
    }

    if (DDIGetKeywordNumOptions(pdm, 189) > 0) setItem(pdm, 189, DDIGetKeywordDefaultOption(pdm, 189));
    return TRUE;
}
