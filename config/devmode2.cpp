// The fillers of a model's default settings, run in a fixed order by
// ENV_MakeRegDefaults. Each reads the configuration attached to the record
// and does nothing when the configuration or the section it needs cannot be
// had.
#include <cstring>
#include <initializer_list>

#include "config/devmode.h"
#include "config/modelcache.h"

namespace {

// The default entry index of a section, or -1.
LONG defaultOf(DRVDEVMODE* pdm, int section) {
    // CfgGetSectInfo fills s, so s may be read only after the call succeeds. The -1 on failure
    // goes on to callers as an entry index.
    SECTINFO s;
    if (!CfgGetSectInfo(pdm, section, &s)) return -1;
    return s.defaultEntry;
}

// True only when CfgReadEntry succeeds; callers use *out only then.
bool readWord(DRVDEVMODE* pdm, int section, LONG index, WORD* out) {
    return CfgReadEntry(pdm, section, index, 0, out, sizeof *out) != FALSE;
}

// Converts 1/720 inch to the public part's 0.1 mm, truncating.
SHORT tenthsOfMm(LONG v) { return (SHORT)((int64_t)v * 254 / 720); }

}  // namespace

// The read comes before any store, so a failed read leaves the record's resolution fields
// untouched.
void DefaultResolution(DRVDEVMODE* pdm) {
    LONG i = defaultOf(pdm, SECT_RES_DPI);
    LONG dpi[2];
    if (!CfgReadEntry(pdm, SECT_RES_DPI, i, 0, dpi, sizeof dpi)) return;
    // Each value keeps its low 16 bits: an entry of {600, 1200} gives dmPrintQuality 600 and
    // dmYResolution 1200.
    pdm->dm.dmPrintQuality = (SHORT)(dpi[0] & 0xFFFF);
    pdm->dm.dmYResolution = (SHORT)(dpi[1] & 0xFFFF);
    pdm->resolutionIndex = (WORD)i;
    pdm->dm.dmFields |= DM_YRESOLUTION;
}

void DefaultPaperTray(DRVDEVMODE* pdm) {
    LONG i = defaultOf(pdm, SECT_TRAY_INVOKE);
    WORD bin;
    // The default index comes from SECT_TRAY_INVOKE but is used to read SECT_TRAY_ID, so the two
    // sections must list their trays in the same order.
    if (!readWord(pdm, SECT_TRAY_ID, i, &bin)) return;
    pdm->paperSourceIndex = (WORD)i;
    pdm->dm.dmDefaultSource = (SHORT)bin;
    pdm->dm.dmFields |= DM_DEFAULTSOURCE;
}

void DefaultPaperSize(DRVDEVMODE* pdm) {
    LONG i = defaultOf(pdm, SECT_PAPER_DIMS);
    WORD id;
    // The index found in SECT_PAPER_DIMS also selects the id here and the display name below, so
    // the three sections run in parallel.
    if (!readWord(pdm, SECT_PAPER_ID, i, &id)) return;
    pdm->paperSizeIndex = (WORD)i;
    pdm->dm.dmPaperSize = (SHORT)id;

    // One element longer than dmFormName's limit and zeroed, so the form name comes out empty if
    // the lookup writes nothing.
    WCHAR name[CCHFORMNAME + 1] = {0};
    SECTINFO_GetString(pdm, name, CCHFORMNAME + 1, (int)i, SECT_PAPER_DISPLAY);
    std::memset(pdm->dm.dmFormName, 0, sizeof pdm->dm.dmFormName);
    size_t n = 0;
    while (n < CCHFORMNAME && name[n]) n++;
    std::memcpy(pdm->dm.dmFormName, name, n * sizeof(WCHAR));

    // Zeroed first because the result of GetCustPaperLimits is not checked.
    LONG width = 0, height = 0;
    GetCustPaperLimits(pdm, nullptr, nullptr, nullptr, nullptr, &width, &height);
    pdm->customWidth = (WORD)width;
    pdm->customHeight = (WORD)height;
    if (IsCustomPaperID(id)) {
        // Works from the stored 1/720 inch values: a width of 6120 (8.5 inches) becomes 6120 * 254
        // / 720 = 2159, that is 215.9 mm.
        pdm->dm.dmPaperWidth = tenthsOfMm(pdm->customWidth);
        pdm->dm.dmPaperLength = tenthsOfMm(pdm->customHeight);
        pdm->dm.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
    }
    pdm->dm.dmFields |= DM_PAPERSIZE | DM_FORMNAME;
}

void DefaultEmulation(DRVDEVMODE* pdm) { pdm->emulation = GetDefaultEmulation(pdm); }

void DefaultDuplex(DRVDEVMODE* pdm) {
    if (GetDuplexSupport(pdm)) {
        // 1 is DMDUP_SIMPLEX: a duplex-capable model starts out printing one-sided.
        pdm->dm.dmDuplex = 1;
        pdm->dm.dmFields |= DM_DUPLEX;
    } else {
        pdm->dm.dmDuplex = 0;
        pdm->dm.dmFields &= ~DM_DUPLEX;
    }
}

void DefaultCollate(DRVDEVMODE* pdm) {
    if (GetCollateSupport(pdm)) {
        pdm->dm.dmCollate = 1;
        pdm->dm.dmFields |= DM_COLLATE;
    } else {
        pdm->dm.dmCollate = 0;
    }
}

void DefaultOutputFlags(DRVDEVMODE* pdm) {
    // Bits are only added here; flags already set in outputFlags stay set.
    if (GetDefaultTextClip(pdm)) pdm->outputFlags |= OUTF_TEXTCLIP;
    if (GetLandscapeReversal(pdm)) pdm->outputFlags |= OUTF_LANDSCAPEREVERSAL;
}

void DefaultFontSize(DRVDEVMODE* pdm) { pdm->defaultFontSize = (BYTE)(GetDefaultFontSize(pdm) & 0xFF); }

void DefaultEnvironmentVars(DRVDEVMODE* pdm) {
    // On this early return fontCacheSize keeps its earlier value; the built-in default applies
    // only when the entry itself is absent.
    if (!RetrieveDeviceInfo(pdm, 0)) return;
    LPSTR text = GetEnvironmentEntry(pdm, "FontCacheSize");
    if (!text) {
        pdm->fontCacheSize = DRVDM_FONTCACHEDEFAULT;
        return;
    }
    // The value's leading decimal digits.
    const char* p = text;
    while (*p == ' ' || *p == '\t') p++;
    // 64 bits wide so the digit loop can pass the 32-bit limit by one step without wrapping.
    // "5000000000" ends above 0xFFFFFFFF and is stored as 0xFFFFFFFF; "12KB" gives 12, and text
    // with no leading digit gives 0.
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9' && v <= 0xFFFFFFFFull) v = v * 10 + (uint64_t)(*p++ - '0');
    pdm->fontCacheSize = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)v;
    // Freed last, because p walks inside this text.
    FreeEnvironmentEntry(pdm, text);
}

void DefaultDMFlags(DRVDEVMODE* pdm) {
    DWORD f = 0;
    if (GetApplyButtonVisibility(pdm, 0)) f |= LAYOUTF_APPLYINAPPS;
    if (GetApplyButtonVisibility(pdm, 1)) f |= LAYOUTF_APPLYINPRINTERS;
    if (GetHideROMFontFlag(pdm)) f |= LAYOUTF_HIDEROMFONTS;
    if (GetMonoDitherDefault(pdm)) f |= LAYOUTF_MONODITHER;
    // Paper locks take five neighbouring bits: i = 3 sets LAYOUTF_PAPERLOCK0 << 3.
    for (int i = 0; i < 5; i++)
        if (GetPaperLockingDefault(pdm, i)) f |= LAYOUTF_PAPERLOCK0 << i;
    if (GetDeviceScaling(pdm)) f |= LAYOUTF_DEVICESCALING;
    if (GetDeviceTranslation(pdm)) f |= LAYOUTF_DEVICETRANSLATION;
    if (GetDriver_FillTraps(pdm)) f |= LAYOUTF_FILLTRAPS;
    if (GetDriver_StrokeTraps(pdm)) f |= LAYOUTF_STROKETRAPS;
    if (GetDriver_RastRotate(pdm)) f |= LAYOUTF_RASTROTATE;
    if (GetDriver_LoadBalance(pdm)) f |= LAYOUTF_LOADBALANCE;
    if (GetFullBleedDefault(pdm)) f |= LAYOUTF_FULLBLEED;
    if (GetPreviewDefault(pdm)) f |= LAYOUTF_PREVIEW;
    pdm->layoutFlags |= f;
}

void DefaultFontOptions(DRVDEVMODE* pdm) {
    pdm->fontMapping = (BYTE)GetDefaultFontMapping(pdm);
    pdm->ttDownloadMethod = (BYTE)GetDefaultDownloadMethod(pdm);
    // The same bit DefaultDMFlags sets from the same query; OR makes repeating it harmless in
    // either order.
    if (GetHideROMFontFlag(pdm)) pdm->layoutFlags |= LAYOUTF_HIDEROMFONTS;
}

void DefaultMonoDither(DRVDEVMODE* pdm) {
    // Reads emulation, so DefaultEmulation must have run first. A zero emulation or one with bit
    // 0x8000 leaves the planes alone.
    if (!pdm->emulation || (pdm->emulation & 0x8000u)) return;
    LONG i = defaultOf(pdm, SECT_HT_ID);
    if (i < 0) return;
    for (int plane : {PLANE_0, PLANE_1, PLANE_2}) pdm->colorPlanes[plane].rendering = (BYTE)(i & 0xFF);
}

void DefaultICMOptions(DRVDEVMODE* pdm) {
    // Takes the opposite case of the 0x8000 test in DefaultMonoDither, so it too depends on
    // emulation being set already.
    if (!(pdm->emulation & 0x8000u)) return;
    pdm->dm.dmICMMethod = 2;
    pdm->dm.dmFields |= DM_ICMMETHOD;
}

void DefaultNup(DRVDEVMODE* pdm) {
    pdm->dm.dmNup = 1;
    pdm->dm.dmFields |= DM_NUP;
}
