// Keyword list counts and defaults.
#include "ddi/ddikeyword.h"

#include "config/modelcache.h"

int DDIKeywordCountSection(DWORD item) {
    switch (item) {
    case 10: return SECT_PAPER_DISPLAY;
    case 17: return SECT_MEDIA_DISPLAY;
    case 18: return SECT_TRAY_DISPLAY;
    case 19: return SECT_DBIN_DISPLAY;
    case 20: return SECT_RES_DISPLAY;
    case 47: return SECT_DLMETHOD_DISPLAY;
    case 110: return SECT_HT_ID;
    case 114: return SECT_FONTMAP_DISPLAY;
    case 172:
    case 173:
    case 174:
    case 175: return SECT_CMAP_DISPLAY;
    case 179:
    case 180:
    case 181:
    case 182: return SECT_PRNHT_DISPLAY;
    case 189: return SECT_CSPACE_DISPLAY;
    default: return -1;
    }
}

namespace {

// The count section's descriptor from the attached configuration.
bool countSection(const DRVDEVMODE* pdm, DWORD item, SECTINFO* out) {
    if (!pdm || pdm->privateSize != DRVDM_PRIVATESIZE) return false;
    int section = DDIKeywordCountSection(item);
    if (section < 0) return false;
    const CFGINFO* cfg = CfgLockAttached(pdm);
    if (!cfg) return false;
    *out = cfg->sections[section];
    CfgUnlockAttached(pdm, cfg);
    return true;
}

}  // namespace

LONG DDIGetKeywordNumOptions(DRVDEVMODE* pdm, DWORD item) {
    SECTINFO s;
    if (!countSection(pdm, item, &s)) return -1;
    return (LONG)s.count;
}

LONG DDIGetKeywordDefaultOption(DRVDEVMODE* pdm, DWORD item) {
    SECTINFO s;
    if (!countSection(pdm, item, &s)) return -1;
    return s.defaultEntry;
}
