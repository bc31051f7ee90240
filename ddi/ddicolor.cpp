// Colour correction over the record's colour planes, colour maps and
// spaces, halftoning (the pattern, mono halftones, printer dithers and the
// choice between printer and driver dithering) and ICM. The lists come from
// the configuration attached to the record, which is never loaded here.
#include "ddi/ddi.h"

namespace {

// The rendering setter tests this bit alone in the emulation word, so 0x8001 and 0x8004 both take
// the colour route while 0x0004 does not.
constexpr WORD kColorEmulation = 0x8000;


// Replaces only the bits under PLANEKIND_MASK and keeps the rest of the word. The kind is ORed in
// unmasked, so it must lie within the mask.
void setKind(DRVCOLORPLANE* p, WORD kind) { p->kind = (WORD)((p->kind & ~PLANEKIND_MASK) | kind); }

// Works on a copy of the header, so the configuration is no longer locked when the caller looks at
// the flags. On false the output is left unwritten, so test the result first.
bool headerFlags(DRVDEVMODE* pdm, DWORD* flags) {
    CFGINFO cfg;
    if (!pdm || !DDICfgHeader(pdm, &cfg)) return false;
    *flags = cfg.flags;
    return true;
}

}  // namespace

// The pointer leads into the record itself, so a write through it changes the record. A null
// record and an unknown plane both give null, which lets callers cover the two cases with one
// test.
DRVCOLORPLANE* DDIColorPlane(DRVDEVMODE* pdm, int plane) {
    if (!pdm) return nullptr;
    switch (plane) {
    case 3: return &pdm->colorPlanes[PLANE_ALLOBJECTS];
    case 0: return &pdm->colorPlanes[PLANE_0];
    case 1: return &pdm->colorPlanes[PLANE_1];
    case 2: return &pdm->colorPlanes[PLANE_2];
    default: return nullptr;
    }
}

// ---- lists ------------------------------------------------------------------------------------------

LONG DDIGetColorMapCount(DRVDEVMODE* pdm) { return countOf(pdm, SECT_CMAP_DISPLAY); }
// Answers the section's stored default entry without comparing it with the count, or -1 without a
// record or an attached configuration.
LONG DDIDefaultColorMap(DRVDEVMODE* pdm) { return pdm ? DDICfgDefault(pdm, SECT_CMAP_DISPLAY) : -1; }
int DDIGetColorMapName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index) {
    return DDICfgString(pdm, FALSE, buffer, capacity, index, SECT_CMAP_DISPLAY);
}
// Takes the same index as the display name but reads the parallel name section.
int DDIGetInternalColorMapName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index) {
    return DDICfgString(pdm, FALSE, buffer, capacity, index, SECT_CMAP_NAME);
}

LONG DDIGetColorSpaceCount(DRVDEVMODE* pdm) { return countOf(pdm, SECT_CSPACE_DISPLAY); }
LONG DDIDefaultColorSpace(DRVDEVMODE* pdm) { return pdm ? DDICfgDefault(pdm, SECT_CSPACE_DISPLAY) : -1; }
int DDIGetColorSpaceName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index) {
    return DDICfgString(pdm, FALSE, buffer, capacity, index, SECT_CSPACE_DISPLAY);
}
int DDIGetInternalColorSpaceName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index) {
    return DDICfgString(pdm, FALSE, buffer, capacity, index, SECT_CSPACE_NAME);
}

// The id section supplies the count and the default, while the two name getters below read
// sections of their own with the same index.
LONG DDIGetMonoHTCount(DRVDEVMODE* pdm) { return countOf(pdm, SECT_HT_ID); }
LONG DDIDefaultMonoHT(DRVDEVMODE* pdm) { return pdm ? DDICfgDefault(pdm, SECT_HT_ID) : -1; }
int DDIGetMonoHTName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index) {
    return DDICfgString(pdm, FALSE, buffer, capacity, index, SECT_HT_DISPLAY);
}
int DDIGetInternalMonoHTName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index) {
    return DDICfgString(pdm, FALSE, buffer, capacity, index, SECT_HT_NAME);
}

LONG DDIGetPrnDitherCount(DRVDEVMODE* pdm) { return countOf(pdm, SECT_PRNHT_DISPLAY); }

// ---- correction type and rendering value -------------------------------------------------------------

// Byte 0 is a correction type only while the configuration has no colour
// maps; with maps it is a map index and the type answers -1.
LONG DDIGetCCType(DRVDEVMODE* pdm, int plane) {
    DRVCOLORPLANE* p = DDIColorPlane(pdm, plane);
    if (!p || DDIGetColorMapCount(pdm) > 0) return -1;
    return p->colorMap;
}

LONG DDISetCCType(DRVDEVMODE* pdm, int plane, LONG type) {
    if (!pdm) return 0;
    // Tested before the plane and the type, so while maps exist even a bad plane answers -1 rather
    // than 0.
    if (DDIGetColorMapCount(pdm) > 0) return -1;
    DRVCOLORPLANE* p = DDIColorPlane(pdm, plane);
    if (!p || type < 0 || type > 7) return 0;
    p->colorMap = (BYTE)type;
    return 1;
}

// Byte 1, whatever kind of value it holds.
LONG DDIGetCCRendAlg(DRVDEVMODE* pdm, int plane) {
    DRVCOLORPLANE* p = DDIColorPlane(pdm, plane);
    // The kind bits tell whether the byte is an algorithm, a mono halftone index or a printer
    // dither index. They are not consulted here.
    return p ? p->rendering : -1;
}

LONG DDISetCCRendAlg(DRVDEVMODE* pdm, int plane, LONG value) {
    if (!pdm) return 0;
    // Without the colour bit the value is a halftone index, limited by the list instead of by 4:
    // with a list of eight, 6 is stored here but refused under a colour emulation.
    if (!(pdm->emulation & kColorEmulation)) return DDISetMonoHTIndex(pdm, plane, value);
    DRVCOLORPLANE* p = DDIColorPlane(pdm, plane);
    if (!p || value < 0 || value > 4) return 0;
    p->rendering = (BYTE)value;
    // The kind has to change together with the byte. A 2 stored over an earlier printer dither
    // choice would otherwise still be marked as a dither index.
    setKind(p, PLANEKIND_ALGORITHM);
    return 1;
}

LONG DDISetMonoHTIndex(DRVDEVMODE* pdm, int plane, LONG index) {
    if (!pdm || index < 0) return 0;
    // The raw count keeps a missing configuration (-1, refused) apart from an empty list (0),
    // which the public count getter reports alike.
    LONG n = DDICfgCount(pdm, SECT_HT_ID);
    if (n < 0) return 0;
    // Index 0 stands for the built-in halftone when the list is empty.
    if (n == 0 ? index != 0 : index >= n) return 0;
    DRVCOLORPLANE* p = DDIColorPlane(pdm, plane);
    if (!p) return 0;
    p->rendering = (BYTE)index;
    setKind(p, PLANEKIND_MONOHALFTONE);
    return 1;
}

// Items 179 to 182 pass their own number: they select plane 3, 0, 1, 2.
LONG DDISetCCRendAlgByIndex(DRVDEVMODE* pdm, DWORD item, LONG index) {
    if (!pdm || index < 0) return 0;
    int plane;
    switch (item) {
    case 179: plane = 3; break;
    case 180: plane = 0; break;
    case 181: plane = 1; break;
    case 182: plane = 2; break;
    default: return 0;
    }
    LONG n = DDICfgCount(pdm, SECT_PRNHT_DISPLAY);
    // An empty list refuses every index here, 0 included, unlike the mono halftone setter.
    if (n < 0 || index >= n) return 0;
    // Needs no null test: the record was checked above and the switch lets through only planes 0
    // to 3.
    DRVCOLORPLANE* p = DDIColorPlane(pdm, plane);
    p->rendering = (BYTE)index;
    setKind(p, PLANEKIND_PRINTERDITHER);
    return 1;
}

// ---- lightness, saturation (stored + 100) ---------------------------------------------------------

LONG DDIGetCCLightness(DRVDEVMODE* pdm, int plane) {
    DRVCOLORPLANE* p = DDIColorPlane(pdm, plane);
    // The stored byte 70 reads as -30 and 100 as the neutral 0. A missing plane also answers 0.
    return p ? (LONG)p->lightness - 100 : 0;
}

LONG DDISetCCLightness(DRVDEVMODE* pdm, int plane, LONG value) {
    DRVCOLORPLANE* p = DDIColorPlane(pdm, plane);
    // The range check keeps the shifted value within 0 to 200, so the cast to a byte loses
    // nothing.
    if (!p || value < -100 || value > 100) return 0;
    p->lightness = (BYTE)(value + 100);
    return 1;
}

LONG DDIGetCCSaturation(DRVDEVMODE* pdm, int plane) {
    DRVCOLORPLANE* p = DDIColorPlane(pdm, plane);
    return p ? (LONG)p->saturation - 100 : 0;
}

LONG DDISetCCSaturation(DRVDEVMODE* pdm, int plane, LONG value) {
    DRVCOLORPLANE* p = DDIColorPlane(pdm, plane);
    if (!p || value < -100 || value > 100) return 0;
    p->saturation = (BYTE)(value + 100);
    return 1;
}

// ---- colour maps and spaces -------------------------------------------------------------------

LONG DDIGetColorMapIndex(DRVDEVMODE* pdm, int plane) {
    DRVCOLORPLANE* p = DDIColorPlane(pdm, plane);
    // Reads the same byte as DDIGetCCType under the opposite condition: it is an index only when
    // the list has entries.
    if (!p || DDIGetColorMapCount(pdm) == 0) return -1;
    return p->colorMap;
}

LONG DDISetColorMapByIndex(DRVDEVMODE* pdm, int plane, LONG index) {
    DRVCOLORPLANE* p = DDIColorPlane(pdm, plane);
    if (!p || index < 0) return 0;
    LONG n = DDICfgCount(pdm, SECT_CMAP_DISPLAY);
    if (n < 0 || index >= n) return 0;
    p->colorMap = (BYTE)index;
    return 1;
}

LONG DDIGetColorSpaceIndex(DRVDEVMODE* pdm) {
    if (!pdm || DDIGetColorSpaceCount(pdm) == 0) return -1;
    // The setter writes the same index to all the planes, so reading one of them is enough.
    return pdm->colorPlanes[PLANE_ALLOBJECTS].colorSpace;
}

// The colour space is one setting for the whole page: all four planes.
LONG DDISetColorSpaceByIndex(DRVDEVMODE* pdm, LONG index) {
    if (!pdm || index < 0) return 0;
    LONG n = DDICfgCount(pdm, SECT_CSPACE_DISPLAY);
    if (n < 0 || index >= n) return 0;
    for (DRVCOLORPLANE& p : pdm->colorPlanes) p.colorSpace = (BYTE)index;
    return 1;
}

LONG DDIGetGrayscaleColorMapIndex(DRVDEVMODE* pdm) {
    if (!pdm) return -1;
    // Finds the first entry with a non-zero flag: flags 0, 0, 1, 1 give index 2. Without a
    // configuration the count is -1, the loop does not run and the answer is -1.
    LONG n = DDICfgCount(pdm, SECT_CMAP_GRAY);
    for (LONG i = 0; i < n; i++) {
        WORD flag;
        if (!DDICfgWord(pdm, SECT_CMAP_GRAY, i, &flag)) break;
        if (flag) return i;
    }
    return -1;
}

// ---- mode, gamma, preset -------------------------------------------------------------------------

LONG DDIGetCC_Mode(DRVDEVMODE* pdm) { return pdm ? (SHORT)pdm->ccMode : -1; }

LONG DDISetCC_Mode(DRVDEVMODE* pdm, LONG mode) {
    if (!pdm || (mode != CCMODE_COLORMAPS && mode != CCMODE_CORRECTION)) return 0;
    pdm->ccMode = (WORD)mode;
    return 1;
}

// The word is read as signed, so a stored 0xFFFF answers -1, the same as a null record. Values
// accepted by the setter stay below the sign bit.
LONG DDIGetCCGamma(DRVDEVMODE* pdm) { return pdm ? (SHORT)pdm->ccGamma : -1; }

LONG DDISetCCGamma(DRVDEVMODE* pdm, LONG gamma) {
    if (!pdm || gamma < 0 || gamma > 4000) return 0;
    pdm->ccGamma = (WORD)gamma;
    return 1;
}

LONG DDIGetPreset(DRVDEVMODE* pdm) { return pdm ? (LONG)pdm->preset : -1; }

LONG DDISetPreset(DRVDEVMODE* pdm, LONG preset) {
    if (!pdm) return 0;
    // Stored without a range check. A negative value comes back unchanged through the getter's
    // cast.
    pdm->preset = (DWORD)preset;
    return 1;
}

// ---- halftoning -----------------------------------------------------------------------------------

LONG DDIGetHalftonePattern(DRVDEVMODE* pdm) { return pdm ? (LONG)pdm->halftonePattern : 0; }

// The pattern-size codes of the halftone interface, 18 being the user pattern.
LONG DDISetHalftonePattern(DRVDEVMODE* pdm, LONG pattern) {
    if (!pdm || pattern < 0 || pattern > 18) return 0;
    pdm->halftonePattern = (DWORD)pattern;
    return 1;
}

LONG DDIGetMonoDitherOptions(DRVDEVMODE* pdm) {
    DWORD flags;
    if (!headerFlags(pdm, &flags)) return 0;
    // Both bits are judged together: 1 for printer dithering alone, 2 for both kinds, and 0 for
    // driver dithering alone or neither. A missing configuration has already answered 0.
    switch (flags & (CFGF_PRINTERDITHER | CFGF_DRIVERDITHER)) {
    case CFGF_PRINTERDITHER: return 1;
    case CFGF_PRINTERDITHER | CFGF_DRIVERDITHER: return 2;
    default: return 0;
    }
}

LONG DDIGetMonoDitherDefault(DRVDEVMODE* pdm) {
    DWORD flags;
    if (!headerFlags(pdm, &flags)) return 0;
    return (flags & CFGF_DEFAULTPRINTERDITHER) ? 1 : 0;
}

LONG DDIGetMonoDitherCurrent(DRVDEVMODE* pdm) {
    if (!pdm) return 0;
    // The choice lives in the record, so this works without a configuration, unlike the setter.
    return (pdm->layoutFlags & LAYOUTF_MONODITHER) ? 1 : 0;
}

// A kind of dithering the printer description does not offer is not
// selected, but the request still succeeds.
LONG DDISetMonoDitherCurrent(DRVDEVMODE* pdm, LONG value) {
    DWORD flags;
    if (!headerFlags(pdm, &flags)) return 0;
    if (value == 1) {
        // A set bit selects printer dithering and a clear bit driver dithering. As 1 is returned
        // even when the bit stays as it was, only DDIGetMonoDitherCurrent shows whether the choice
        // took effect.
        if (flags & CFGF_PRINTERDITHER) pdm->layoutFlags |= LAYOUTF_MONODITHER;
        return 1;
    }
    if (value == 0) {
        if (flags & CFGF_DRIVERDITHER) pdm->layoutFlags &= ~LAYOUTF_MONODITHER;
        return 1;
    }
    return 0;
}

// ---- ICM ----------------------------------------------------------------------------------------------

LONG DDIGetICMMode(DRVDEVMODE* pdm) {
    if (!pdm) return 0;
    DWORD m = pdm->dm.dmICMMethod;
    // The public DEVMODE field can hold other values, such as driver-defined methods from 256 up.
    // They read as 0 and stay untouched in the record.
    return (m == 1 || m == 2) ? (LONG)m : 0;
}

LONG DDISetICMMode(DRVDEVMODE* pdm, LONG mode) {
    if (!pdm || mode < 0 || mode > 2) return 0;
    pdm->dm.dmICMMethod = (DWORD)mode;
    return 1;
}

LONG DDIGetICMIntent(DRVDEVMODE* pdm) {
    if (!pdm) return 0;
    DWORD i = pdm->dm.dmICMIntent;
    // Intents outside 1 to 4 read as 0, which the setter also accepts and stores.
    return (i >= 1 && i <= 4) ? (LONG)i : 0;
}

LONG DDISetICMIntent(DRVDEVMODE* pdm, LONG intent) {
    if (!pdm || intent < 0 || intent > 4) return 0;
    pdm->dm.dmICMIntent = (DWORD)intent;
    return 1;
}
