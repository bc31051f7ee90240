// Colour-correction setters over the record's colour planes.
#include "ddi/ddicolor.h"

#include "config/modelcache.h"

namespace {

constexpr WORD kColorEmulation = 0x8000;

// The entry count of a section of the attached configuration; -1 when the
// record has none.
LONG attachedCount(const DRVDEVMODE* pdm, int section) {
    const CFGINFO* cfg = CfgLockAttached(pdm);
    if (!cfg) return -1;
    LONG n = (LONG)cfg->sections[section].count;
    CfgUnlockAttached(pdm, cfg);
    return n;
}

void setKind(DRVCOLORPLANE* p, WORD kind) { p->kind = (WORD)((p->kind & ~PLANEKIND_MASK) | kind); }

}  // namespace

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

LONG DDIGetColorMapCount(DRVDEVMODE* pdm) {
    LONG n = attachedCount(pdm, SECT_CMAP_DISPLAY);
    return n < 0 ? 0 : n;
}

LONG DDIGetColorSpaceCount(DRVDEVMODE* pdm) {
    LONG n = attachedCount(pdm, SECT_CSPACE_DISPLAY);
    return n < 0 ? 0 : n;
}

LONG DDIGetMonoHTCount(DRVDEVMODE* pdm) {
    LONG n = attachedCount(pdm, SECT_HT_ID);
    return n < 0 ? 0 : n;
}

LONG DDIGetPrnDitherCount(DRVDEVMODE* pdm) {
    LONG n = attachedCount(pdm, SECT_PRNHT_DISPLAY);
    return n < 0 ? 0 : n;
}

// The correction type is used only when the configuration has no colour
// maps; with maps the call answers -1.
LONG DDISetCCType(DRVDEVMODE* pdm, int plane, LONG type) {
    if (!pdm) return 0;
    if (DDIGetColorMapCount(pdm) > 0) return -1;
    DRVCOLORPLANE* p = DDIColorPlane(pdm, plane);
    if (!p || type < 0 || type > 7) return 0;
    p->colorMap = (BYTE)type;
    return 1;
}

LONG DDISetCCRendAlg(DRVDEVMODE* pdm, int plane, LONG value) {
    if (!pdm) return 0;
    if (!(pdm->emulation & kColorEmulation)) return DDISetMonoHTIndex(pdm, plane, value);
    DRVCOLORPLANE* p = DDIColorPlane(pdm, plane);
    if (!p || value < 0 || value > 4) return 0;
    p->rendering = (BYTE)value;
    setKind(p, PLANEKIND_ALGORITHM);
    return 1;
}

LONG DDISetMonoHTIndex(DRVDEVMODE* pdm, int plane, LONG index) {
    if (!pdm || index < 0) return 0;
    LONG n = attachedCount(pdm, SECT_HT_ID);
    if (n < 0) return 0;
    // Index 0 stands for the built-in halftone when the list is empty.
    if (n == 0 ? index != 0 : index >= n) return 0;
    DRVCOLORPLANE* p = DDIColorPlane(pdm, plane);
    if (!p) return 0;
    p->rendering = (BYTE)index;
    setKind(p, PLANEKIND_MONOHALFTONE);
    return 1;
}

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
    LONG n = attachedCount(pdm, SECT_PRNHT_DISPLAY);
    if (n < 0 || index >= n) return 0;
    DRVCOLORPLANE* p = DDIColorPlane(pdm, plane);
    p->rendering = (BYTE)index;
    setKind(p, PLANEKIND_PRINTERDITHER);
    return 1;
}

LONG DDISetCCLightness(DRVDEVMODE* pdm, int plane, LONG value) {
    DRVCOLORPLANE* p = DDIColorPlane(pdm, plane);
    if (!p || value < -100 || value > 100) return 0;
    p->lightness = (BYTE)(value + 100);
    return 1;
}

LONG DDISetCCSaturation(DRVDEVMODE* pdm, int plane, LONG value) {
    DRVCOLORPLANE* p = DDIColorPlane(pdm, plane);
    if (!p || value < -100 || value > 100) return 0;
    p->saturation = (BYTE)(value + 100);
    return 1;
}

LONG DDISetColorMapByIndex(DRVDEVMODE* pdm, int plane, LONG index) {
    DRVCOLORPLANE* p = DDIColorPlane(pdm, plane);
    if (!p || index < 0) return 0;
    LONG n = attachedCount(pdm, SECT_CMAP_DISPLAY);
    if (n < 0 || index >= n) return 0;
    p->colorMap = (BYTE)index;
    return 1;
}

// The colour space is one setting for the whole page: all four planes.
LONG DDISetColorSpaceByIndex(DRVDEVMODE* pdm, LONG index) {
    if (!pdm || index < 0) return 0;
    LONG n = attachedCount(pdm, SECT_CSPACE_DISPLAY);
    if (n < 0 || index >= n) return 0;
    for (DRVCOLORPLANE& p : pdm->colorPlanes) p.colorSpace = (BYTE)index;
    return 1;
}

LONG DDISetCC_Mode(DRVDEVMODE* pdm, LONG mode) {
    if (!pdm || (mode != CCMODE_COLORMAPS && mode != CCMODE_CORRECTION)) return 0;
    pdm->ccMode = (WORD)mode;
    return 1;
}
