// Page layout, booklet, poster, zoom, cover and interleave settings. They
// read and write fields of the record only; the cover and interleave tray
// setters check the tray against the attached configuration (never loaded
// here). Getters answer their null value for a null record.
#include "ddi/ddi.h"

namespace {

// Reads and changes layout settings packed into the record, mostly as single bits or small fields
// of shared words. A setter checks its input, clears its own bits and merges the new ones, since
// layoutFlags, the cover words and the pages-per-sheet byte each carry several settings. Setters
// answer 1 when stored and 0 when refused, except the creep, overlap and tile setters, which echo
// the value. Front and back cover calls run through the same helpers, told apart by a flag. Load
// balancing options can be changed only while the record's LAYOUTF_LOADBALANCE bit is set.
LONG flagBit(const DRVDEVMODE* pdm, DWORD bit, LONG null) {
    if (!pdm) return null;
    return (pdm->layoutFlags & bit) ? 1 : 0;
}

// Non-zero sets the bit, zero clears it.
LONG setFlagBit(DRVDEVMODE* pdm, DWORD bit, LONG value) {
    if (!pdm) return 0;
    // Any non-zero value counts as on, so 2 or -1 sets the bit just as 1 does. Setters that accept
    // only 0 and 1 check that before calling.
    if (value)
        pdm->layoutFlags |= bit;
    else
        pdm->layoutFlags &= ~bit;
    return 1;
}

// A tray index is one of the configuration's input trays (their bin ids).
bool validTray(DRVDEVMODE* pdm, LONG tray) {
    if (tray < 0) return false;
    LONG n = DDICfgCount(pdm, SECT_TRAY_ID);
    // A negative count means the list could not be read, and then no tray is valid. With three
    // trays, indexes 0 to 2 pass.
    return n >= 0 && tray < n;
}

// ---- covers ------------------------------------------------------------------------------------
// The front and back cover words share one layout.

WORD coverWord(const DRVDEVMODE* pdm, bool back) { return back ? pdm->backCover : pdm->frontCover; }

// Replaces the whole 16-bit word, so the caller must first merge in the bits it wants to keep. The
// record must not be null; the callers check that.
void storeCover(DRVDEVMODE* pdm, bool back, DWORD word) {
    if (back)
        pdm->backCover = (WORD)word;
    else
        pdm->frontCover = (WORD)word;
}

// Null answers -1, which keeps it apart from a cover that is switched off.
LONG coverEnabled(const DRVDEVMODE* pdm, bool back) {
    if (!pdm) return -1;
    return (coverWord(pdm, back) & COVER_ENABLED) ? 1 : 0;
}

LONG setCoverEnabled(DRVDEVMODE* pdm, bool back, LONG value) {
    if (!pdm || (value != 0 && value != 1)) return 0;
    DWORD w = coverWord(pdm, back);
    // Only the enabled bit changes, so tray and type survive while the cover is off and apply
    // again when it is switched back on.
    storeCover(pdm, back, value ? (w | COVER_ENABLED) : (w & ~COVER_ENABLED));
    return 1;
}

LONG coverSource(const DRVDEVMODE* pdm, bool back) { return pdm ? (coverWord(pdm, back) & COVER_TRAYMASK) : -1; }

LONG setCoverSource(DRVDEVMODE* pdm, bool back, LONG tray) {
    if (!pdm || !validTray(pdm, tray)) return 0;
    // The enabled bit and the type are carried over, so choosing a tray does not switch the cover
    // on.
    storeCover(pdm, back, (coverWord(pdm, back) & ~COVER_TRAYMASK) | ((DWORD)tray & COVER_TRAYMASK));
    return 1;
}

// The enabled bit (bit 12) is masked out before the type is looked up, so
// bits 11 and 13-15 make any type unknown.
LONG coverPrinting(const DRVDEVMODE* pdm, bool back) {
    if (!pdm) return -1;
    // The mask 0xEF drops bit 4 of the shifted value: 0x13 becomes 3, a known type, while 0x23
    // stays as it is and is answered as 0.
    return LookupDDIInsertType((coverWord(pdm, back) >> COVER_TYPESHIFT) & 0xEF);
}

LONG setCoverPrinting(DRVDEVMODE* pdm, bool back, LONG type) {
    if (!pdm) return 0;
    // The type is translated before anything is written, so an unknown one leaves the cover word
    // unchanged. Type 0 is accepted and stored.
    LONG stored = LookupDMInsertType(type);
    if (stored < 0) return 0;
    storeCover(pdm, back,
               (coverWord(pdm, back) & ~COVER_TYPEMASK) | (((DWORD)stored << COVER_TYPESHIFT) & COVER_TYPEMASK));
    return 1;
}

// Zoom placement codes 0..9; both translation tables are the identity.
const BYTE DDIs[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
// DDISetZoomPlacement stores through this table and DDIGetZoomPlacement reads through the other.
// If one changes, the other must become its inverse, or a placement will not read back as it was
// set.
const BYTE DMs[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// The bits a caller may ask about.
constexpr DWORD kLoadBalanceBits = LAYOUTF_FILLTRAPS | LAYOUTF_STROKETRAPS | LAYOUTF_RASTROTATE | LAYOUTF_LOADBALANCE;
// The bits a caller may change. LAYOUTF_LOADBALANCE is left out, so the setter cannot alter
// whether load balancing is offered.
constexpr DWORD kLoadBalanceOptions = LAYOUTF_FILLTRAPS | LAYOUTF_STROKETRAPS | LAYOUTF_RASTROTATE;

}  // namespace

// Answers 0 both for a stored 0 and for any value outside 1 to 5, so a reader cannot tell the two
// apart.
LONG LookupDDIInsertType(LONG stored) { return (stored >= 1 && stored <= 5) ? stored : 0; }
// Unlike the stored direction, an unknown type gives -1 here, because the setter has to refuse it:
// 9 reads as 0 but cannot be set.
LONG LookupDMInsertType(LONG keyed) { return (keyed >= 0 && keyed <= 5) ? keyed : -1; }

// ---- N-up ---------------------------------------------------------------------------------------

LONG DDIGetPagesPerSheet(DRVDEVMODE* pdm) { return pdm ? (pdm->pagesPerSheet & PPS_COUNTMASK) : 1; }

LONG DDISetPagesPerSheet(DRVDEVMODE* pdm, LONG count) {
    if (!pdm) return 0;
    // Only these sheet layouts are accepted; a count such as 3 or 12 is refused and the record
    // stays as it was.
    switch (count) {
    case 1:
    case 2:
    case 4:
    case 6:
    case 8:
    case 9:
    case 16: break;
    default: return 0;
    }
    // The page border flag lives in the same byte, so only the count bits are replaced: going from
    // 4 pages to 9 keeps the border.
    pdm->pagesPerSheet = (BYTE)((pdm->pagesPerSheet & ~PPS_COUNTMASK) | (DWORD)count);
    return 1;
}

LONG DDIGetPageBorder(DRVDEVMODE* pdm) { return pdm ? ((pdm->pagesPerSheet & PPS_BORDER) ? 1 : 0) : 0; }

LONG DDISetPageBorder(DRVDEVMODE* pdm, LONG value) {
    if (!pdm) return 0;
    // Touches the border bit alone and leaves the page count in the byte.
    pdm->pagesPerSheet = value ? (BYTE)(pdm->pagesPerSheet | PPS_BORDER) : (BYTE)(pdm->pagesPerSheet & ~PPS_BORDER);
    return 1;
}

LONG DDIGetSubP_StartCorner(DRVDEVMODE* pdm) {
    if (!pdm) return 1;
    return (LONG)((pdm->layoutFlags & LAYOUTF_SUBPAGECORNERMASK) >> LAYOUTF_SUBPAGECORNERSHIFT);
}

LONG DDISetSubP_StartCorner(DRVDEVMODE* pdm, LONG corner) {
    // The corner is shifted into the flags without being masked, so this range check is what keeps
    // it out of the neighbouring bits.
    if (!pdm || corner < 0 || corner > 3) return 0;
    pdm->layoutFlags = (pdm->layoutFlags & ~LAYOUTF_SUBPAGECORNERMASK) | ((DWORD)corner << LAYOUTF_SUBPAGECORNERSHIFT);
    return 1;
}

LONG DDIGetSubP_Advance(DRVDEVMODE* pdm) { return flagBit(pdm, LAYOUTF_SUBPAGEDIRECTION, 1); }

LONG DDISetSubP_Advance(DRVDEVMODE* pdm, LONG value) {
    // Stricter than setFlagBit, which would take any non-zero value as 1.
    if (!pdm || (value != 0 && value != 1)) return 0;
    return setFlagBit(pdm, LAYOUTF_SUBPAGEDIRECTION, value);
}

LONG DDIGetNUP_LMargin(DRVDEVMODE* pdm) { return pdm ? pdm->nupLeftMargin : 1; }
LONG DDISetNUP_LMargin(DRVDEVMODE* pdm, LONG value) {
    if (!pdm) return 0;
    // This and the other margin and gutter setters keep the low 16 bits without a range check:
    // 65536 is stored as 0.
    pdm->nupLeftMargin = (WORD)value;
    return 1;
}
LONG DDIGetNUP_RMargin(DRVDEVMODE* pdm) { return pdm ? pdm->nupRightMargin : 1; }
LONG DDISetNUP_RMargin(DRVDEVMODE* pdm, LONG value) {
    if (!pdm) return 0;
    pdm->nupRightMargin = (WORD)value;
    return 1;
}
LONG DDIGetNUP_TMargin(DRVDEVMODE* pdm) { return pdm ? pdm->nupTopMargin : 1; }
LONG DDISetNUP_TMargin(DRVDEVMODE* pdm, LONG value) {
    if (!pdm) return 0;
    pdm->nupTopMargin = (WORD)value;
    return 1;
}
LONG DDIGetNUP_BMargin(DRVDEVMODE* pdm) { return pdm ? pdm->nupBottomMargin : 1; }
LONG DDISetNUP_BMargin(DRVDEVMODE* pdm, LONG value) {
    if (!pdm) return 0;
    pdm->nupBottomMargin = (WORD)value;
    return 1;
}
LONG DDIGetNUP_CMargin(DRVDEVMODE* pdm) { return pdm ? pdm->nupCenterMargin : 1; }
LONG DDISetNUP_CMargin(DRVDEVMODE* pdm, LONG value) {
    if (!pdm) return 0;
    pdm->nupCenterMargin = (WORD)value;
    return 1;
}
LONG DDIGetCenterGutter(DRVDEVMODE* pdm) { return pdm ? pdm->centerGutter : 1; }
LONG DDISetCenterGutter(DRVDEVMODE* pdm, LONG value) {
    if (!pdm) return 0;
    pdm->centerGutter = (WORD)value;
    return 1;
}

LONG DDIGetSheetInsertion(DRVDEVMODE* pdm) { return flagBit(pdm, LAYOUTF_SHEETINSERTION, 1); }
// Takes any non-zero value as on, unlike DDISetSubP_Advance.
LONG DDISetSheetInsertion(DRVDEVMODE* pdm, LONG value) { return setFlagBit(pdm, LAYOUTF_SHEETINSERTION, value); }

// ---- booklet ----------------------------------------------------------------------------------------

LONG DDIGetBookletMode(DRVDEVMODE* pdm) {
    if (!pdm) return 0;
    LONG mode = pdm->bookletMode & BOOKLET_SORTMODEMASK;
    // The masked field can hold numbers beyond the known modes 0 to 8; those answer -1, while 0 is
    // a real mode as well as the null answer.
    return mode <= 8 ? mode : -1;
}

LONG DDISetBookletMode(DRVDEVMODE* pdm, LONG mode) {
    if (!pdm || mode < 0 || mode > 8) return 0;
    // Bits of the word outside the sort mode are kept. The range check above lets the mode be
    // merged without a mask.
    pdm->bookletMode = (WORD)((pdm->bookletMode & ~BOOKLET_SORTMODEMASK) | (DWORD)mode);
    return 1;
}

LONG DDIGetBookletPaperID(DRVDEVMODE* pdm) { return pdm ? pdm->bookletPaperId : 0; }
LONG DDISetBookletPaperID(DRVDEVMODE* pdm, LONG id) {
    if (!pdm) return 0;
    pdm->bookletPaperId = (WORD)id;
    return 1;
}

LONG DDIGetBundleSize(DRVDEVMODE* pdm) { return pdm ? pdm->bundleSize : 0; }

LONG DDISetBundleSize(DRVDEVMODE* pdm, LONG size) {
    if (!pdm) return 0;
    // Keeps the low 8 bits only, so 256 is stored as 0.
    pdm->bundleSize = (BYTE)size;
    return 1;
}

// The cast brings back the sign of a negative creep: a stored 0xFFFE reads as -2.
LONG DDIGetCreepValue(DRVDEVMODE* pdm) { return pdm ? (SHORT)pdm->creepValue : 0; }

// Echoes what was stored, read back as a signed 16-bit value; it cannot
// refuse.
LONG DDISetCreepValue(DRVDEVMODE* pdm, LONG value) {
    if (!pdm) return 0;
    pdm->creepValue = (WORD)value;
    // A value outside the signed 16-bit range comes back changed, which is how a caller can notice
    // it: 40000 returns as -25536.
    return (SHORT)pdm->creepValue;
}

LONG DDIGetCentering(DRVDEVMODE* pdm) {
    if (!pdm) return 0;
    // A stored value above 1 is reported as -1 instead of being passed on.
    return pdm->centering <= 1 ? pdm->centering : -1;
}

LONG DDISetCentering(DRVDEVMODE* pdm, LONG value) {
    if (!pdm || (value != 0 && value != 1)) return 0;
    pdm->centering = (WORD)value;
    return 1;
}

// ---- destination paper, zoom ---------------------------------------------------------------------

LONG DDIGetDestPaper(DRVDEVMODE* pdm) {
    if (!pdm) return 0;
    // The two bits do not follow the order of the codes: code 1 is the higher bit and code 2 the
    // lower. With neither set the answer is 0.
    switch (pdm->layoutFlags & LAYOUTF_DESTPAPERMASK) {
    case 0x80: return 1;
    case 0x40: return 2;
    case 0xC0: return 3;
    default: return 0;
    }
}

LONG DDISetDestPaper(DRVDEVMODE* pdm, LONG value) {
    if (!pdm || value < 0 || value > 3) return 0;
    // Must stay the inverse of the switch in DDIGetDestPaper: code 2 stores 0x40, which reads back
    // as 2.
    static const DWORD kBits[4] = {0, 0x80, 0x40, 0xC0};
    pdm->layoutFlags = (pdm->layoutFlags & ~LAYOUTF_DESTPAPERMASK) | kBits[value];
    return 1;
}

LONG DDIGetOutputPapersize(DRVDEVMODE* pdm) { return pdm ? pdm->outputPapersize : 0; }

LONG DDISetOutputPapersize(DRVDEVMODE* pdm, LONG value) {
    if (!pdm) return 0;
    // Only the low 8 bits are stored, with no range check.
    pdm->outputPapersize = (BYTE)value;
    return 1;
}

LONG DDIGetZoom(DRVDEVMODE* pdm) { return flagBit(pdm, LAYOUTF_ZOOM, 0); }
LONG DDISetZoom(DRVDEVMODE* pdm, LONG value) { return setFlagBit(pdm, LAYOUTF_ZOOM, value); }
LONG DDIGetZoomPercent(DRVDEVMODE* pdm) { return pdm ? pdm->zoomPercent : 0; }
// Independent of the zoom switch: storing a percentage does not turn zoom on, and turning zoom off
// does not clear it.
LONG DDISetZoomPercent(DRVDEVMODE* pdm, LONG value) {
    if (!pdm) return 0;
    pdm->zoomPercent = (WORD)value;
    return 1;
}

LONG DDIGetZoomPlacement(DRVDEVMODE* pdm, LONG placement) {
    if (!pdm) return 0;
    // The selector is reversed: non-zero takes element 0 and zero takes element 1. The setter
    // indexes the same way and has to change with it.
    BYTE code = pdm->zoomPlacement[placement ? 0 : 1];
    // The table has ten entries, so the stored code is checked before it is used as an index.
    return code < 10 ? DDIs[code] : -1;
}

LONG DDISetZoomPlacement(DRVDEVMODE* pdm, LONG code, LONG placement) {
    if (!pdm || code < 0 || code > 9) return 0;
    pdm->zoomPlacement[placement ? 0 : 1] = DMs[code];
    return 1;
}

// ---- poster -------------------------------------------------------------------------------------------

LONG DDIGetPoster(DRVDEVMODE* pdm) { return flagBit(pdm, LAYOUTF_POSTER, 0); }
LONG DDISetPoster(DRVDEVMODE* pdm, LONG value) { return setFlagBit(pdm, LAYOUTF_POSTER, value); }

LONG DDIGetPosterHorzOverlap(DRVDEVMODE* pdm) { return pdm ? (SHORT)pdm->posterHorzOverlap : 0; }

LONG DDISetPosterHorzOverlap(DRVDEVMODE* pdm, LONG value) {
    if (!pdm) return 0;
    pdm->posterHorzOverlap = (WORD)value;
    // Echoes the overlap as a signed 16-bit number, as creep does: 70000 comes back as 4464.
    return (SHORT)pdm->posterHorzOverlap;
}

LONG DDIGetPosterVertOverlap(DRVDEVMODE* pdm) { return pdm ? (SHORT)pdm->posterVertOverlap : 0; }

LONG DDISetPosterVertOverlap(DRVDEVMODE* pdm, LONG value) {
    if (!pdm) return 0;
    pdm->posterVertOverlap = (WORD)value;
    return (SHORT)pdm->posterVertOverlap;
}

LONG DDIGetPosterTileSelections(DRVDEVMODE* pdm) { return pdm ? (LONG)pdm->posterTileSelections : 0; }

LONG DDISetPosterTileSelections(DRVDEVMODE* pdm, LONG value) {
    if (!pdm) return 0;
    // All 32 bits are kept as a pattern, so a negative value reads back unchanged.
    pdm->posterTileSelections = (DWORD)value;
    return value;
}

// ---- sheet options -------------------------------------------------------------------------------------

LONG DDIGetPreview(DRVDEVMODE* pdm) { return flagBit(pdm, LAYOUTF_PREVIEW, 0); }
LONG DDISetPreview(DRVDEVMODE* pdm, LONG value) { return setFlagBit(pdm, LAYOUTF_PREVIEW, value); }
LONG DDIGetPerfectPad(DRVDEVMODE* pdm) { return flagBit(pdm, LAYOUTF_PERFECTBOUNDPAD, 0); }
LONG DDISetPerfectPad(DRVDEVMODE* pdm, LONG value) { return setFlagBit(pdm, LAYOUTF_PERFECTBOUNDPAD, value); }
LONG DDIGetFullBleed(DRVDEVMODE* pdm) { return flagBit(pdm, LAYOUTF_FULLBLEED, 0); }
LONG DDISetFullBleed(DRVDEVMODE* pdm, LONG value) { return setFlagBit(pdm, LAYOUTF_FULLBLEED, value); }

// ---- covers and interleave sheets -----------------------------------------------------------------

LONG DDIGetFrontCover(DRVDEVMODE* pdm) { return coverEnabled(pdm, false); }
// From here on the flag picks the word: false is the front cover, true the back.
LONG DDISetFrontCover(DRVDEVMODE* pdm, LONG value) { return setCoverEnabled(pdm, false, value); }
LONG DDIGetFrontCoverSource(DRVDEVMODE* pdm) { return coverSource(pdm, false); }
LONG DDISetFrontCoverSource(DRVDEVMODE* pdm, LONG tray) { return setCoverSource(pdm, false, tray); }
LONG DDIGetFrontCoverPrinting(DRVDEVMODE* pdm) { return coverPrinting(pdm, false); }
LONG DDISetFrontCoverPrinting(DRVDEVMODE* pdm, LONG type) { return setCoverPrinting(pdm, false, type); }
LONG DDIGetBackCover(DRVDEVMODE* pdm) { return coverEnabled(pdm, true); }
LONG DDISetBackCover(DRVDEVMODE* pdm, LONG value) { return setCoverEnabled(pdm, true, value); }
LONG DDIGetBackCoverSource(DRVDEVMODE* pdm) { return coverSource(pdm, true); }
LONG DDISetBackCoverSource(DRVDEVMODE* pdm, LONG tray) { return setCoverSource(pdm, true, tray); }
LONG DDIGetBackCoverPrinting(DRVDEVMODE* pdm) { return coverPrinting(pdm, true); }
LONG DDISetBackCoverPrinting(DRVDEVMODE* pdm, LONG type) { return setCoverPrinting(pdm, true, type); }

LONG DDIGetInterleaveTray(DRVDEVMODE* pdm) { return pdm ? pdm->interleaveTray : -1; }

LONG DDISetInterleaveTray(DRVDEVMODE* pdm, LONG tray) {
    // Stores an index into the tray list, not a bin id, and needs a readable configuration for the
    // check.
    if (!pdm || !validTray(pdm, tray)) return 0;
    pdm->interleaveTray = (WORD)tray;
    return 1;
}

// ---- apply button, load balancing -------------------------------------------------------------------

LONG DDIGetApplyVisibility(DRVDEVMODE* pdm, LONG which) {
    if (!pdm) return -1;
    // A non-zero selector asks about the printers flag, zero about the applications flag.
    return (pdm->layoutFlags & (which ? LAYOUTF_APPLYINPRINTERS : LAYOUTF_APPLYINAPPS)) ? 1 : 0;
}

// The options count only while the printer description offers load
// balancing (bit 22).
LONG DDIGetLoadBalanceFlag(DRVDEVMODE* pdm, DWORD mask) {
    // Foreign bits are dropped first. A mask with nothing left gets the same -1 as a null record,
    // so 0 can mean "off".
    mask &= kLoadBalanceBits;
    if (!pdm || !mask) return -1;
    const bool offered = (pdm->layoutFlags & LAYOUTF_LOADBALANCE) != 0;
    // The offer bit on its own is a question about the offer, not about an option.
    if (mask == LAYOUTF_LOADBALANCE) return offered ? 1 : 0;
    // When several options are asked for at once, one that is set is enough for 1.
    return (offered && (pdm->layoutFlags & mask)) ? 1 : 0;
}

LONG DDISetLoadBalanceFlag(DRVDEVMODE* pdm, DWORD mask, LONG value) {
    // A mask naming only the offer bit becomes 0 here and is refused below.
    mask &= kLoadBalanceOptions;
    if (!pdm || !mask || (value != 0 && value != 1) || !(pdm->layoutFlags & LAYOUTF_LOADBALANCE)) return 0;
    // All options named in the mask are switched together.
    if (value)
        pdm->layoutFlags |= mask;
    else
        pdm->layoutFlags &= ~mask;
    return 1;
}

// ---- switches this system does not implement ------------------------------------------------------

LONG DDIGetMirrorImage(DRVDEVMODE* pdm) { return 0; }
// Each setter in this group answers 1 without storing anything, even for a null record, and its
// getter keeps answering 0. Success here does not mean the value can be read back.
LONG DDISetMirrorImage(DRVDEVMODE* pdm, LONG value) { return 1; }
LONG DDIGetControlDBefore(DRVDEVMODE* pdm) { return 0; }
LONG DDISetControlDBefore(DRVDEVMODE* pdm, LONG value) { return 1; }
LONG DDIGetControlDAfter(DRVDEVMODE* pdm) { return 0; }
LONG DDISetControlDAfter(DRVDEVMODE* pdm, LONG value) { return 1; }
LONG DDIGetEPSOutput(DRVDEVMODE* pdm) { return 0; }
LONG DDISetEPSOutput(DRVDEVMODE* pdm, LONG value) { return 1; }
LONG DDIGetNoPassThru(DRVDEVMODE* pdm) { return 0; }
LONG DDISetNoPassThru(DRVDEVMODE* pdm, LONG value) { return 1; }
LONG DDIGetInvert(DRVDEVMODE* pdm) { return 0; }
LONG DDISetInvert(DRVDEVMODE* pdm, LONG value) { return 1; }
LONG DDIGetNoCompression(DRVDEVMODE* pdm) { return 0; }
LONG DDISetNoCompression(DRVDEVMODE* pdm, LONG value) { return 1; }
LONG DDIGetNoErrorPage(DRVDEVMODE* pdm) { return 0; }
LONG DDISetNoErrorPage(DRVDEVMODE* pdm, LONG value) { return 1; }
