// Paper, tray, resolution, media, output bin, copies, orientation, duplex,
// collation and output capability settings. The choice lists and the paper
// measures come from the configuration attached to the record; none of
// these accessors loads one (see ddi/ddi.h). Measures are 1/720 inch; the
// public DEVMODE holds paper sizes in 0.1 mm.
#include <cstring>

#include "ddi/ddi.h"

namespace {

// Selects paper, tray, resolution, media and bin by list index, and sets the page options stored
// beside them. Where DEVMODE has a matching field, a setter writes both it and the driver's own
// index or flags, so the two halves must change together. Paper takes the longest path:
// DDISetPaperSize looks up the id, measures the paper through DDIGetPaperDimensions, and calls
// SetCustomSizeFields for the custom size. A size written for a printer-description paper depends
// on the orientation at that moment, and DDISetPageOrient does not compute it again.
SHORT toTenthMm(int64_t v720) { return (SHORT)(v720 * 254 / 720); }

// The five choice lists share one rule.
struct ChoiceList {
    // Supplies the default option as well as the count.
    int countSection;
    int displaySection;
    int nameSection;
};
constexpr ChoiceList kPapers = {SECT_PAPER_DISPLAY, SECT_PAPER_DISPLAY, SECT_PAPER_NAME};
constexpr ChoiceList kTrays = {SECT_TRAY_DISPLAY, SECT_TRAY_DISPLAY, SECT_TRAY_NAME};
constexpr ChoiceList kResolutions = {SECT_RES_DISPLAY, SECT_RES_DISPLAY, SECT_RES_NAME};
constexpr ChoiceList kMedia = {SECT_MEDIA_DISPLAY, SECT_MEDIA_DISPLAY, SECT_MEDIA_NAME};
constexpr ChoiceList kBins = {SECT_DBIN_DISPLAY, SECT_DBIN_DISPLAY, SECT_DBIN_NAME};

LONG listCount(DRVDEVMODE* pdm, const ChoiceList& l) {
    if (!pdm) return 0;
    LONG n = DDICfgCount(pdm, l.countSection);
    // An unreadable list looks empty to callers. Setters that must tell the two apart call
    // DDICfgCount themselves.
    return n < 0 ? 0 : n;
}

LONG listDefault(DRVDEVMODE* pdm, const ChoiceList& l) { return pdm ? DDICfgDefault(pdm, l.countSection) : -1; }

// The section is used as given: a missing display name does not fall back to the internal one,
// unlike the keyword lists. Here 0 stands for no text.
int listName(DRVDEVMODE* pdm, int section, LPWSTR buffer, int capacity, LONG index) {
    return pdm ? DDICfgString(pdm, FALSE, buffer, capacity, index, section) : 0;
}

// The custom margins of the selected set: left, right, top, bottom.
void customMargins(const CFGINFO& cfg, const DRVDEVMODE* pdm, LONG m[4]) {
    // The full bleed flag of the record picks the set, so the same paper can give other margins
    // after DDISetFullBleed.
    const bool bleed = (pdm->layoutFlags & LAYOUTF_FULLBLEED) != 0;
    for (int i = 0; i < 4; i++) m[i] = bleed ? cfg.custBleedMargins[i] : cfg.custMargins[i];
}

// Lets callers pass null for measures they do not need, as DDISetPaperSize does.
void put(LONG* out, LONG v) {
    if (out) *out = v;
}

// A non-zero dimension is raised to the minimum or lowered to the maximum
// (each when the configuration gives one), compared as unsigned numbers.
DWORD clampCustom(DWORD v, LONG minimum, LONG maximum) {
    // A limit of 0 means no limit on that side. With limits 720 and 7200, 500 becomes 720 and 9000
    // becomes 7200.
    if (minimum != 0 && v < (DWORD)minimum) return (DWORD)minimum;
    if (maximum != 0 && v > (DWORD)maximum) return (DWORD)maximum;
    return v;
}

}  // namespace

// ---- choice lists ----------------------------------------------------------------------------------

LONG DDIGetPaperSizeCount(DRVDEVMODE* pdm) { return listCount(pdm, kPapers); }
int DDIGetPaperSizeName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index) {
    return listName(pdm, kPapers.displaySection, buffer, capacity, index);
}
int DDIGetInternalPaperSizeName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index) {
    return listName(pdm, kPapers.nameSection, buffer, capacity, index);
}
LONG DDIDefaultPaperSize(DRVDEVMODE* pdm) { return listDefault(pdm, kPapers); }
// The index as stored, without checking that it still fits the attached configuration's list. The
// other current-choice getters do the same.
LONG DDICurrentPaperSize(DRVDEVMODE* pdm) { return pdm ? pdm->paperSizeIndex : -1; }

LONG DDIGetPaperSourceCount(DRVDEVMODE* pdm) { return listCount(pdm, kTrays); }
int DDIGetPaperSourceName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index) {
    return listName(pdm, kTrays.displaySection, buffer, capacity, index);
}
int DDIGetInternalPaperSourceName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index) {
    return listName(pdm, kTrays.nameSection, buffer, capacity, index);
}
LONG DDIDefaultPaperSource(DRVDEVMODE* pdm) { return listDefault(pdm, kTrays); }
LONG DDICurrentPaperSource(DRVDEVMODE* pdm) { return pdm ? pdm->paperSourceIndex : -1; }

LONG DDIGetResolutionCount(DRVDEVMODE* pdm) { return listCount(pdm, kResolutions); }
int DDIGetResolutionName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index) {
    return listName(pdm, kResolutions.displaySection, buffer, capacity, index);
}
int DDIGetInternalResolutionName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index) {
    return listName(pdm, kResolutions.nameSection, buffer, capacity, index);
}
LONG DDIDefaultResolution(DRVDEVMODE* pdm) { return listDefault(pdm, kResolutions); }
LONG DDICurrentResolution(DRVDEVMODE* pdm) { return pdm ? pdm->resolutionIndex : -1; }

LONG DDIGetMediaTypeCount(DRVDEVMODE* pdm) { return listCount(pdm, kMedia); }
int DDIGetMediaTypeName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index) {
    return listName(pdm, kMedia.displaySection, buffer, capacity, index);
}
int DDIGetInternalMediaTypeName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index) {
    return listName(pdm, kMedia.nameSection, buffer, capacity, index);
}
LONG DDIDefaultMediaType(DRVDEVMODE* pdm) { return listDefault(pdm, kMedia); }
LONG DDICurrentMediaType(DRVDEVMODE* pdm) { return pdm ? pdm->mediaTypeIndex : -1; }

LONG DDIGetPaperDestCount(DRVDEVMODE* pdm) { return listCount(pdm, kBins); }
int DDIGetPaperDestName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index) {
    return listName(pdm, kBins.displaySection, buffer, capacity, index);
}
int DDIGetInternalPaperDestName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index) {
    return listName(pdm, kBins.nameSection, buffer, capacity, index);
}
LONG DDIDefaultPaperDest(DRVDEVMODE* pdm) { return listDefault(pdm, kBins); }
LONG DDICurrentPaperDest(DRVDEVMODE* pdm) { return pdm ? pdm->paperDestIndex : -1; }

// ---- paper measures ------------------------------------------------------------------------------

BOOL DDIGetPaperDimensions(DRVDEVMODE* pdm, LONG index, LONG* width, LONG* height, LONG* imageableWidth,
                           LONG* imageableHeight, LONG* leftMargin, LONG* topMargin, LONG* feed) {
    CFGINFO cfg;
    // Every failure path returns before the first output is written, so the caller's variables
    // keep their old values.
    if (!pdm || !DDICfgHeader(pdm, &cfg)) return FALSE;
    const SECTINFO& dims = cfg.sections[SECT_PAPER_DIMS];
    // The negative test has to come before the cast, which would turn -1 into a huge unsigned
    // index.
    if (!dims.hSection || index < 0 || (DWORD)index >= dims.count) return FALSE;
    CFGPAPERDIM d;
    if (CfgIsCustomPaperIndex(&cfg, index)) {
        if (!DDICfgPaperDim(pdm, index, 0, &d)) return FALSE;
        // This getter can change the record: a custom width or height still at 0 is filled from
        // the configuration, each on its own.
        if (pdm->customWidth == 0) pdm->customWidth = (WORD)d.width;
        if (pdm->customHeight == 0) pdm->customHeight = (WORD)d.height;
        LONG m[4];
        customMargins(cfg, pdm, m);
        LONG w = pdm->customWidth, h = pdm->customHeight;
        put(width, w);
        put(height, h);
        put(feed, d.feed);
        // Custom paper gives margins, so the printable area is what remains: a width of 6120 with
        // 180 on each side leaves 5760.
        put(imageableWidth, w - m[0] - m[1]);
        put(imageableHeight, h - m[2] - m[3]);
        put(leftMargin, m[0]);
        // Index 2 is the top, because the two horizontal margins come first.
        put(topMargin, m[2]);
        return TRUE;
    }
    // Configurations of format version 8 and older have no landscape records.
    const int block = (cfg.version > 8 && pdm->dm.dmOrientation == 2) ? 1 : 0;
    // Block 1 is the landscape record. Width and height are taken from the chosen record as they
    // are, with no swapping here.
    if (!DDICfgPaperDim(pdm, index, block, &d)) return FALSE;
    const bool bleed = (pdm->layoutFlags & LAYOUTF_FULLBLEED) != 0;
    LONG area[4];
    // These four are left, top, width and height of the printable area, a different order and
    // meaning from the custom margins above.
    for (int i = 0; i < 4; i++) area[i] = bleed ? d.bleedArea[i] : d.area[i];
    put(width, d.width);
    put(height, d.height);
    put(feed, d.feed);
    put(leftMargin, area[0]);
    put(topMargin, area[1]);
    put(imageableWidth, area[2]);
    put(imageableHeight, area[3]);
    return TRUE;
}

BOOL DDIGetResolutionValues(DRVDEVMODE* pdm, LONG index, LONG* xdpi, LONG* ydpi) {
    LONG pair[2];
    // Both values are read in one entry, so neither output is written when the read fails.
    if (!pdm || !DDICfgEntry(pdm, SECT_RES_DPI, index, 0, pair, sizeof pair)) return FALSE;
    put(xdpi, pair[0]);
    put(ydpi, pair[1]);
    return TRUE;
}

BOOL GetDefaultCustomSize(DRVDEVMODE* pdm, LONG* width, LONG* height) {
    CFGINFO cfg;
    if (!pdm || !DDICfgHeader(pdm, &cfg)) return FALSE;
    CFGPAPERDIM d{};
    // Without a custom paper, or when its record cannot be read, the size is 0 by 0 and the call
    // still succeeds. Clearing d again discards anything a failed read may have left in it.
    if (cfg.custPaperIndex < 0 || !DDICfgPaperDim(pdm, cfg.custPaperIndex, 0, &d)) d = CFGPAPERDIM{};
    put(width, d.width);
    put(height, d.height);
    return TRUE;
}

BOOL SetCustomSizeFields(DRVDEVMODE* pdm) {
    if (!pdm) return FALSE;
    // If either side is missing, both are replaced by the default pair: a width of 6120 with a
    // height of 0 loses its width too.
    if (pdm->customWidth == 0 || pdm->customHeight == 0) {
        LONG w, h;
        if (!GetDefaultCustomSize(pdm, &w, &h)) return FALSE;
        pdm->customWidth = (WORD)w;
        pdm->customHeight = (WORD)h;
    } else if (DDICfgCount(pdm, SECT_PAPER_DISPLAY) < 0) {
        // Even with both sizes present, the paper list must be readable for the call to succeed.
        return FALSE;
    }
    // Converts to the public unit, dropping fractions: 6120, or 8.5 inches, becomes 2159.
    pdm->dm.dmPaperWidth = toTenthMm(pdm->customWidth);
    pdm->dm.dmPaperLength = toTenthMm(pdm->customHeight);
    // Tells readers of the DEVMODE that the explicit width and length count.
    pdm->dm.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
    return TRUE;
}

LONG DDISetPaperSize(DRVDEVMODE* pdm, LONG index) {
    if (!pdm) return 0;
    LONG n = DDICfgCount(pdm, SECT_PAPER_DISPLAY);
    WORD id;
    // Range and id are checked before the first write, so an index refused here changes nothing.
    if (n < 0 || index < 0 || index >= n || !DDICfgWord(pdm, SECT_PAPER_ID, index, &id)) return 0;
    pdm->dm.dmPaperSize = (SHORT)id;
    pdm->paperSizeIndex = (WORD)index;
    LONG width = 0, height = 0, feed = 0;
    // Also fills in a missing custom size, so SetCustomSizeFields then normally finds one to
    // convert. It uses the orientation now in the record.
    BOOL dims = DDIGetPaperDimensions(pdm, index, &width, &height, nullptr, nullptr, nullptr, nullptr, &feed);
    // If the measures cannot be read, the earlier feed value stays.
    if (dims) pdm->paperFeed = (WORD)feed;
    // The id decides how the size is told to others: custom papers use the record's own size,
    // lower ids are standard papers, and higher ones come from the printer description.
    if (id == PAPERID_CUSTOM) {
        if (!SetCustomSizeFields(pdm)) return 0;
    } else if (id < PAPERID_CUSTOM) {
        // A standard paper is fully described by its id, so a width and length left from an
        // earlier choice must no longer count.
        pdm->dm.dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
    } else {
        // A paper of the printer description: its own size, in the
        // orientation the measures were taken for, and its name.
        pdm->dm.dmPaperWidth = toTenthMm(width);
        pdm->dm.dmPaperLength = toTenthMm(height);
        pdm->dm.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
        // Zero-filled and copied at full length, so no tail of a longer earlier form name remains.
        WCHAR name[CCHFORMNAME] = {0};
        // A name that cannot be read becomes an empty string, and the paper is still selected.
        if (DDICfgString(pdm, FALSE, name, CCHFORMNAME, index, SECT_PAPER_DISPLAY) <= 0) name[0] = 0;
        std::memcpy(pdm->dm.dmFormName, name, sizeof name);
    }
    return 1;
}

BOOL DDIGetCustomPageLimits(DRVDEVMODE* pdm, LONG* minWidth, LONG* minHeight, LONG* maxWidth, LONG* maxHeight,
                            LONG* defWidth, LONG* defHeight, LONG* left, LONG* top, LONG* right, LONG* bottom) {
    CFGINFO cfg;
    if (!pdm || !DDICfgHeader(pdm, &cfg)) return FALSE;
    LONG m[4];
    // The margins follow the current full bleed setting; the size limits do not.
    customMargins(cfg, pdm, m);
    put(minWidth, cfg.custMinWidth);
    put(minHeight, cfg.custMinHeight);
    put(maxWidth, cfg.custMaxWidth);
    put(maxHeight, cfg.custMaxHeight);
    put(defWidth, cfg.custDefaultWidth);
    put(defHeight, cfg.custDefaultHeight);
    put(left, m[0]);
    // The outputs run left, top, right, bottom while m holds left, right, top, bottom, hence the
    // crossed indexes.
    put(top, m[2]);
    put(right, m[1]);
    put(bottom, m[3]);
    return TRUE;
}

BOOL DDIGetCustomPageSize(DRVDEVMODE* pdm, LONG* width, LONG* height) {
    if (!pdm) return FALSE;
    // Reports the stored size as it is, possibly 0, without filling in a default as
    // DDIGetPaperDimensions does.
    put(width, pdm->customWidth);
    put(height, pdm->customHeight);
    return TRUE;
}

BOOL DDISetCustomPageSize(DRVDEVMODE* pdm, DWORD width, DWORD height) {
    CFGINFO cfg;
    if (!pdm || !DDICfgHeader(pdm, &cfg)) return FALSE;
    // Zero means "leave this side alone", so one dimension can be changed without knowing the
    // other.
    if (width) {
        DWORD w = clampCustom(width, cfg.custMinWidth, cfg.custMaxWidth);
        pdm->customWidth = (WORD)w;
        // Computed from the limited value, not the requested one, so the public width agrees with
        // the driver's. The flags in dmFields are not touched here.
        pdm->dm.dmPaperWidth = toTenthMm(w);
    }
    if (height) {
        DWORD h = clampCustom(height, cfg.custMinHeight, cfg.custMaxHeight);
        pdm->customHeight = (WORD)h;
        pdm->dm.dmPaperLength = toTenthMm(h);
    }
    return TRUE;
}

LONG DDIGetCustomPaperIdx(DRVDEVMODE* pdm) {
    CFGINFO cfg;
    if (!pdm || !DDICfgHeader(pdm, &cfg)) return -1;
    // Any negative index means there is no custom paper and is reported as plain -1.
    return cfg.custPaperIndex < 0 ? -1 : cfg.custPaperIndex;
}

// ---- other list setters ------------------------------------------------------------------------

LONG DDISetPaperSource(DRVDEVMODE* pdm, LONG index) {
    WORD bin;
    // The bin id is fetched before anything is written, so a failed lookup leaves the old tray in
    // both places.
    if (!pdm || index < 0 || !DDICfgWord(pdm, SECT_TRAY_ID, index, &bin)) return 0;
    // The DEVMODE takes the bin id, the driver's field the list index.
    pdm->dm.dmDefaultSource = (SHORT)bin;
    pdm->paperSourceIndex = (WORD)index;
    return 1;
}

LONG DDISetResIndex(DRVDEVMODE* pdm, LONG index) {
    LONG x, y;
    // x and y are set only on success, so they must not be read before this check.
    if (!DDIGetResolutionValues(pdm, index, &x, &y)) return 0;
    pdm->resolutionIndex = (WORD)index;
    // The DEVMODE carries the resolution itself: the horizontal value in dmPrintQuality and the
    // vertical in dmYResolution.
    pdm->dm.dmPrintQuality = (SHORT)x;
    pdm->dm.dmYResolution = (SHORT)y;
    return 1;
}

// Stored without a range check: the index is checked where it is used.
LONG DDISetMediaType(DRVDEVMODE* pdm, LONG value) {
    // The count is read only to make sure the media list is available; its size is not compared
    // with the value.
    if (!pdm || DDICfgCount(pdm, SECT_MEDIA_DISPLAY) < 0) return 0;
    pdm->mediaTypeIndex = (WORD)value;
    return 1;
}

LONG DDISetPaperDest(DRVDEVMODE* pdm, LONG value) {
    // Same rule as the media type: the list must be readable, but the index is not compared with
    // it.
    if (!pdm || DDICfgCount(pdm, SECT_DBIN_DISPLAY) < 0) return 0;
    pdm->paperDestIndex = (WORD)value;
    return 1;
}

// ---- copies, orientation, duplex, collation ---------------------------------------------------------

LONG DDIGetCopies(DRVDEVMODE* pdm) { return pdm ? pdm->dm.dmCopies : 1; }

LONG DDISetCopies(DRVDEVMODE* pdm, SHORT copies) {
    // Zero and negative counts are refused, and the old number of copies stays.
    if (!pdm || copies < 1) return 0;
    pdm->dm.dmCopies = copies;
    return 1;
}

LONG DM2DDI_Orient(const DRVDEVMODE* pdm, LONG dmOrientation) {
    if (!pdm) return 0;
    // Landscape comes from the argument and reversal from the record. The masked flag is doubled,
    // so ORIENTF_REVERSED must be 1 for reversed landscape to give 1 + 2 = 3, matching the codes
    // of DDISetPageOrient.
    return (dmOrientation == 2 ? 1 : 0) + 2 * (pdm->orientFlags & ORIENTF_REVERSED);
}

// dmDuplex 2 (long edge) and 3 (short edge) trade places in the keyed codes.
// A value outside 0..3 does not pass the DEVMODE check; it answers "none".
LONG DM2DDI_Duplex(const DRVDEVMODE* pdm, LONG dmDuplex) {
    switch (dmDuplex) {
    case 1: return 1;
    case 2: return 3;
    case 3: return 2;
    default: return 0;
    }
}

LONG DDIGetPageOrient(DRVDEVMODE* pdm) { return pdm ? DM2DDI_Orient(pdm, pdm->dm.dmOrientation) : 0; }

LONG DDISetPageOrient(DRVDEVMODE* pdm, LONG code) {
    if (!pdm) return 0;
    static const struct {
        SHORT orientation;
        BYTE flags;
    } kCodes[4] = {{1, 0}, {2, ORIENTF_LANDSCAPE}, {1, ORIENTF_REVERSED}, {2, ORIENTF_LANDSCAPE | ORIENTF_REVERSED}};
    // An unknown code still leaves the record in portrait.
    bool known = code >= 0 && code <= 3;
    // The table is indexed only for a known code, so an unknown one cannot read past its four
    // entries.
    pdm->dm.dmOrientation = known ? kCodes[code].orientation : 1;
    // The whole flag field is replaced, so an earlier reversal does not survive a plain code.
    pdm->orientFlags = known ? kCodes[code].flags : 0;
    return known ? 1 : 0;
}

LONG DDIGetDuplexMode(DRVDEVMODE* pdm) { return pdm ? DM2DDI_Duplex(pdm, pdm->dm.dmDuplex) : 0; }

LONG DDISetDuplexMode(DRVDEVMODE* pdm, LONG code) {
    if (!pdm) return -1;
    // The inverse of DM2DDI_Duplex: code 2 stores 3 and code 3 stores 2. Both have to change
    // together.
    static const SHORT kDuplex[4] = {0, 1, 3, 2};
    // Refusal is -1 because 0 is a valid code that is echoed on success.
    if (code < 0 || code > 3) return -1;
    pdm->dm.dmDuplex = kDuplex[code];
    // Code 0 withdraws the setting by clearing its field flag; the other codes mark it as present.
    if (code == 0)
        pdm->dm.dmFields &= ~DM_DUPLEX;
    else
        pdm->dm.dmFields |= DM_DUPLEX;
    return code;
}

LONG DDIGetCollateMode(DRVDEVMODE* pdm) { return pdm ? pdm->dm.dmCollate : 0; }

LONG DDISetCollateMode(DRVDEVMODE* pdm, LONG mode) {
    if (!pdm) return 0;
    if (mode != 0 && mode != 1) return -1;
    // Collation can be set only where the DEVMODE already declares the field. Asking for 1 and
    // getting 0 therefore means nothing was stored.
    if (!(pdm->dm.dmFields & DM_COLLATE)) return 0;
    pdm->dm.dmCollate = (SHORT)mode;
    return mode;
}

// ---- output capability, trays ----------------------------------------------------------------------

LONG DDIGetOutputCaps(DRVDEVMODE* pdm) {
    if (!pdm) return 0;
    // Indexed by the stored bits, and the inverse of the setter: code 1 is stored as 2, and entry
    // 2 gives 1 again.
    static const LONG kCodes[4] = {0, 3, 1, 2};  // by bits 0-1: 00, 01, 10, 11
    return kCodes[pdm->outputFlags & OUTF_CAPABILITYMASK];
}

// Codes 1 to 3 replace the whole byte, so they also clear text clipping and
// landscape reversal.
LONG DDISetOutputCaps(DRVDEVMODE* pdm, LONG code) {
    if (!pdm) return 0;
    switch (code) {
    // The only code that keeps the other bits of the byte.
    case 0: pdm->outputFlags &= (BYTE)~OUTF_CAPABILITYMASK; break;
    case 1: pdm->outputFlags = 2; break;
    case 2: pdm->outputFlags = 3; break;
    case 3: pdm->outputFlags = 1; break;
    // An unknown code changes nothing but is still answered with 1.
    default: break;
    }
    return 1;
}

LONG DDIGetFirstSheetSource(DRVDEVMODE* pdm) { return pdm ? (LONG)pdm->firstSheetSource : -1; }

LONG DDISetFirstSheetSource(DRVDEVMODE* pdm, LONG tray) {
    if (!pdm) return 0;
    LONG n = DDICfgCount(pdm, SECT_TRAY_DISPLAY);
    // Only the upper end is checked, so a negative tray passes and is cut to 16 bits: -1 is stored
    // as 65535.
    if (n < 0 || tray >= n) return 0;
    pdm->firstSheetSource = (WORD)tray;
    return 1;
}

LONG DDIGetPaperSourceControl(DRVDEVMODE* pdm) {
    // A stored value other than 0 or 1 is reported as -1, the same as a null record.
    if (!pdm || pdm->paperSourceControl >= 2) return -1;
    return pdm->paperSourceControl;
}

LONG DDISetPaperSourceControl(DRVDEVMODE* pdm, LONG value) {
    if (!pdm || (value != 0 && value != 1)) return 0;
    pdm->paperSourceControl = (BYTE)value;
    return 1;
}

BOOL DDI_GetCfgSectDataByIndex(DRVDEVMODE* pdm, int section, LONG index, LPVOID buffer, LONG length) {
    // The length must be positive before it is cast to unsigned below, and the section must lie
    // within the table.
    if (!pdm || !buffer || length <= 0 || section < 0 || section >= SECT_COUNT || index < 0) return FALSE;
    return DDICfgEntry(pdm, section, index, 0, buffer, (DWORD)length);
}

namespace {

LONG binFlag(DRVDEVMODE* pdm, WORD bit) {
    WORD flags;
    // The argument is evaluated before the called function can check for null, so the bin index
    // needs its own null test here.
    if (!DDI_GetCfgSectDataByIndex(pdm, SECT_DBIN_FLAGS, pdm ? pdm->paperDestIndex : 0, &flags, sizeof flags))
        return 0;
    return (flags & bit) ? 1 : 0;
}

}  // namespace

// Both queries concern the bin currently selected in the record, and 0 also covers flags that
// could not be read.
LONG DDIGetPaperDestStacking(DRVDEVMODE* pdm) { return binFlag(pdm, 0x1); }
LONG DDIGetPaperDestStapleDir(DRVDEVMODE* pdm) { return binFlag(pdm, 0x2); }

LONG DDIGetMeasUnits(DRVDEVMODE* pdm) {
    CFGINFO cfg;
    if (!pdm || !DDICfgHeader(pdm, &cfg)) return 0;
    // An unreadable configuration also answers 0, the same as one without the flag.
    return (cfg.flags & CFGF_NOTENGLISH) ? 1 : 0;
}
