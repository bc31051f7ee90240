// The keyed API's entry points: the numeric and string dispatch by item
// number, the dialog result that writes an edited record back, and the
// custom-data pointer. The API keeps no state of its own except the tokens
// that name write-back targets.
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "config/oem.h"
#include "ddi/ddi.h"
#include "plat.h"
#include "wnet.h"

namespace {

// ---- multi-value accessors, one value at a time ------------------------------------------------

enum PaperValue { PV_WIDTH, PV_HEIGHT, PV_IMAGEWIDTH, PV_IMAGEHEIGHT, PV_LEFT, PV_TOP, PV_FEED };

// Fetches the whole set of paper measurements for the record's current paper and hands back the
// one asked for. The enumerators double as indexes into the array, so their values must stay 0 to
// 6 and the array must have a slot for the last one.
LONG paperValue(DRVDEVMODE* pdm, PaperValue which) {
    LONG v[7];
    // The array starts out uninitialised, so it may be read only after the accessor reports
    // success. Without a configuration, or with a current paper outside the list, the item answers
    // -1.
    if (!DDIGetPaperDimensions(pdm, pdm->paperSizeIndex, &v[PV_WIDTH], &v[PV_HEIGHT], &v[PV_IMAGEWIDTH],
                               &v[PV_IMAGEHEIGHT], &v[PV_LEFT], &v[PV_TOP], &v[PV_FEED]))
        return -1;
    return v[which];
}

// Items 57 to 66 in order: the six limits, then left, top, right, bottom.
LONG customLimit(DRVDEVMODE* pdm, int which) {
    // The slot number is the item number minus 57, so the argument order of the call below is part
    // of the item numbering. Item 59 reads slot 2, the maximum width, and item 63 reads slot 6,
    // the left limit. Swapping two arguments would silently swap two items.
    LONG v[10];
    if (!DDIGetCustomPageLimits(pdm, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]))
        return -1;
    return v[which];
}

// Serves items 67 and 68 from one call. Both dimensions are read together and one is dropped; -1
// stands for a failed read, in which case neither local has a usable value.
LONG customSize(DRVDEVMODE* pdm, bool height) {
    LONG w, h;
    if (!DDIGetCustomPageSize(pdm, &w, &h)) return -1;
    return height ? h : w;
}

// Looks up both resolutions of the record's current resolution index and returns the vertical or
// the horizontal one, or -1 when the index has no entry or no configuration is attached.
LONG resolution(DRVDEVMODE* pdm, bool vertical) {
    LONG x, y;
    if (!DDIGetResolutionValues(pdm, pdm->resolutionIndex, &x, &y)) return -1;
    return vertical ? y : x;
}

// Items 172 to 175 and 179 to 182 name planes in the order 3, 0, 1, 2.
int planeOfItem(DWORD item, DWORD first) {
    // The position within the group selects the plane: item 172 gives position 0 and so plane 3,
    // all objects, while item 175 gives position 3 and plane 2. The item must lie between first
    // and first + 3, which the case labels of the callers guarantee; the subtraction is unsigned
    // and is not checked here.
    static const int kOrder[4] = {3, 0, 1, 2};
    return kOrder[item - first];
}

// ---- dialog write-back targets ---------------------------------------------------------------------

struct DialogTarget {
    // Borrowed from whoever registered the target. The table never frees it, so the memory has to
    // stay valid until the token is released.
    LPVOID address;
    // Size in bytes of the memory at address, as stated by the registering caller; a commit
    // compares it with the size of the edited record before it writes.
    DWORD capacity;
};

// Guards the token table, not the records it points to. Every use of targets() must be made with
// this lock held.
std::mutex g_targetsLock;
std::unordered_map<DWORD, DialogTarget>& targets() {
    // Created on first use and deliberately never deleted, so the table still exists when code
    // runs during process shutdown, after static objects have started to be destroyed.
    static auto* m = new std::unordered_map<DWORD, DialogTarget>();
    return *m;
}

// Resolves a token under the lock. Token 0 means that the record has no write-back target, so it
// is refused before the table is searched.
bool findTarget(DWORD token, DialogTarget* out) {
    if (!token) return false;
    std::lock_guard<std::mutex> l(g_targetsLock);
    auto it = targets().find(token);
    if (it == targets().end()) return false;
    *out = it->second;
    // The caller receives a copy of the entry rather than a reference, because another thread may
    // release the token or grow the table as soon as the lock is dropped.
    return true;
}


// Copies the edited record over its target. The target is another record:
// it gets its own custom-data reference and none of the edited record's
// process-local references (its long-name block, configuration, job
// record, font-substitution blocks and plug-in table belong to the edited
// record, which is freed after the session).
bool writeBack(DRVDEVMODE* pdm) {
    DialogTarget t;
    // The 32-bit slot is looked up as a token and is never used as an address. A released token is
    // no longer in the table, so a late commit ends here without touching memory.
    if (!findTarget(pdm->origDevmode, &t) || !t.address) return false;
    DWORD total = totalSize(&pdm->dm);
    // All the refusals come before the copy, so a failed write-back leaves the target exactly as
    // it was. The registered space may be larger than the record, but not smaller.
    if (t.capacity < total) return false;
    auto* target = static_cast<DRVDEVMODE*>(t.address);
    // The edited record is never its own target: clearing the target's
    // references would orphan the edited record's blocks.
    uintptr_t a = (uintptr_t)target, b = (uintptr_t)pdm;
    // Tests two half-open ranges for overlap, using the full registered capacity of the target.
    // With the edited record at 1000 and 500 bytes long, a target at 1500 passes because 1500 <
    // 1500 is false, while one at 1499 is refused. The test also meets the requirement of memcpy
    // that its ranges be disjoint.
    if (a < b + total && b < a + t.capacity) return false;
    std::memcpy(target, pdm, total);
    // After the raw copy the target holds the edited record's references bit for bit. They must be
    // dropped before anyone uses the target, or two records would claim the same blocks.
    ClearReferences(target);
    // The copy has overwritten the target's own custom-data slot, so it is set again here for the
    // target's position in memory.
    ENV_SetCustDataRef(target);
    // The copied token names the target itself. Left in place, it would make a later commit on the
    // target look itself up and fail the overlap test; with 0, such a commit has nothing to write
    // back.
    target->origDevmode = 0;
    target->oemTable = 0;
    // The copy replaced the target's own revision, so this counts on from the edited record's
    // number: 7 in the edited record becomes 8 in the target. The number is a WORD and wraps from
    // 65535 to 0.
    target->revision = (WORD)(target->revision + 1);
    return true;
}

}  // namespace

// ---- shared -----------------------------------------------------------------------------------

BOOL DDIValidRecord(const DRVDEVMODE* pdm) { return pdm && ENV_IsDriverDevmode(&pdm->dm); }

// Separates three cases for the string calls: -1 for a refusal, 0 for a length query without a
// buffer, and a positive capacity. A zero or negative count is an error only when a buffer is
// given, since a length query does not use the value passed in.
int DDIBufferCapacity(LPWSTR buffer, const int* count) {
    if (!count) return -1;
    if (!buffer) return 0;
    int capacity = *count;
    // The capacity is widened before the multiplication so that the byte count is not computed in
    // int. The check covers the full space the caller claims, not just the part a string would
    // fill.
    if (capacity <= 0 || IsBadWritePtr(buffer, (UINT_PTR)capacity * sizeof(WCHAR))) return -1;
    return capacity;
}

// The answer is stored before it is judged, so *count changes on failure too. With a capacity of 8
// and an answer of 12, *count becomes 12 and the result is FALSE; the same answer without a buffer
// succeeds, because the caller asked just for the length.
BOOL DDIStringAnswer(LPWSTR buffer, int capacity, int answer, int* count) {
    *count = answer;
    if (answer <= 0) return FALSE;
    if (buffer && answer > capacity) return FALSE;
    return TRUE;
}

DWORD DDIRegisterDialogTarget(LPVOID target, DWORD capacity) {
    // A null target gets no token, so the caller sees the same 0 as for any other failed
    // registration.
    if (!target) return 0;
    DWORD token = PLAT_NewHandle();
    // Taking the lock and inserting into the map can both throw. The exception is turned into the
    // answer 0 here, and a token that never reached the table names nothing.
    try {
        std::lock_guard<std::mutex> l(g_targetsLock);
        targets()[token] = DialogTarget{target, capacity};
    } catch (...) {
        return 0;
    }
    return token;
}

// Must be called before the registered memory goes away. Afterwards a record that still carries
// the token cannot commit. Releasing 0, an unknown token or the same token twice removes nothing.
void DDIReleaseDialogTarget(DWORD token) {
    std::lock_guard<std::mutex> l(g_targetsLock);
    targets().erase(token);
}

// ---- numeric items --------------------------------------------------------------------------------

DLLEXPORT LONG WINAPI DDIGetDWord(DRVDEVMODE* pdm, DWORD item) {
    if (!DDIValidRecord(pdm)) return -1;
    switch (item) {
    case 9: return (LONG)pdm->oemSession;
    case 10: return DDICurrentPaperSize(pdm);
    case 11: return paperValue(pdm, PV_WIDTH);
    case 12: return paperValue(pdm, PV_HEIGHT);
    case 13: return paperValue(pdm, PV_IMAGEWIDTH);
    case 14: return paperValue(pdm, PV_IMAGEHEIGHT);
    case 15: return paperValue(pdm, PV_LEFT);
    case 16: return paperValue(pdm, PV_TOP);
    case 17: return DDICurrentMediaType(pdm);
    case 18: return DDICurrentPaperSource(pdm);
    case 19: return DDICurrentPaperDest(pdm);
    case 20: return DDICurrentResolution(pdm);
    case 21: return DDIGetCopies(pdm);
    case 22: return DDIGetPageOrient(pdm);
    case 23: return DDIGetHalftonePattern(pdm);
    case 24:
    case 25:
    // The groups of three items number the planes 0 to 2 by their distance from the first item, so
    // item 25 reads plane 1. Plane 3, all objects, has separate items from 166 on.
    case 26: return DDIGetCCType(pdm, (int)(item - 24));
    case 27: return 1;
    case 28:
    case 29:
    case 30: return DDIGetCCRendAlg(pdm, (int)(item - 28));
    case 31:
    case 32:
    case 33: return DDIGetCCLightness(pdm, (int)(item - 31));
    case 34:
    case 35:
    case 36: return DDIGetCCSaturation(pdm, (int)(item - 34));
    case 40: return DDIGetPreset(pdm);
    case 41: return DDIGetCCGamma(pdm);
    case 42: return DDIGetFontMapping(pdm);
    case 43: return DDIGetPagesPerSheet(pdm);
    case 44: return DDIGetPageBorder(pdm);
    case 45: return DDIGetBookletMode(pdm);
    // The cast keeps the identifier in the range 0 to 65535 instead of letting a high bit make it
    // negative. A -1 from the accessor therefore appears as 65535.
    case 46: return (LONG)(WORD)DDIGetBookletPaperID(pdm);
    case 47: return DDIGetTTDownloadMethod(pdm);
    case 48: return DDIGetEmulation(pdm);
    case 49: return DDIGetDuplexMode(pdm);
    case 50: return DDIGetCollateMode(pdm);
    case 51: return DDIGetJobStatus(pdm);
    case 52: return DDIGetOutputCaps(pdm);
    case 53: return DDIGetICMMode(pdm);
    case 54: return DDIGetICMIntent(pdm);
    case 55: return DDIGetCurrentPage(pdm);
    case 56: return pdm->dm.dmPaperSize == PAPERID_CUSTOM ? 1 : 0;
    case 57:
    case 58:
    case 59:
    case 60:
    case 61:
    case 62:
    case 63:
    case 64:
    case 65:
    case 66: return customLimit(pdm, (int)(item - 57));
    case 67: return customSize(pdm, false);
    case 68: return customSize(pdm, true);
    case 69: return DDIGetLangVersion(pdm);
    case 70: return DDIGetMeasUnits(pdm);
    case 71: return DDIGetTextClipping(pdm);
    case 72: return (LONG)DDIGetPrinterHandle(pdm);
    case 73: return pdm->watermarkFirstPageOnly;
    case 74: return pdm->watermark;
    case 76: return DDIGetFirstSheetSource(pdm);
    case 77: return DDIGetPaperSourceControl(pdm);
    case 78: return DDIGetCustomPaperIdx(pdm);
    case 80: return pdm->versionMajor;
    case 81: return pdm->versionMinor;
    case 82: return pdm->versionBuild;
    case 83: return DDIGetApplyVisibility(pdm, 0);
    case 84: return DDIGetApplyVisibility(pdm, 1);
    case 85: return DDIGetHideROMFontsFlag(pdm);
    case 86: return DDIGetNUP_LMargin(pdm);
    case 87: return DDIGetNUP_RMargin(pdm);
    case 88: return DDIGetNUP_TMargin(pdm);
    case 89: return DDIGetNUP_BMargin(pdm);
    case 90: return DDIGetNUP_CMargin(pdm);
    case 91: return DDIGetSubP_StartCorner(pdm);
    case 92: return DDIGetSubP_Advance(pdm);
    case 93: return DDIGetDestPaper(pdm);
    case 94: return DDIGetOutputPapersize(pdm);
    case 95: return DDIGetZoom(pdm);
    case 96: return DDIGetZoomPercent(pdm);
    case 97: return DDIGetFrontCover(pdm);
    case 98: return DDIGetFrontCoverSource(pdm);
    case 99: return DDIGetFrontCoverPrinting(pdm);
    case 100: return DDIGetBackCover(pdm);
    case 101: return DDIGetBackCoverSource(pdm);
    case 102: return DDIGetBackCoverPrinting(pdm);
    case 103: return DDIGetSheetInsertion(pdm);
    case 104: return DDIGetMonoDitherOptions(pdm);
    case 105: return DDIGetMonoDitherDefault(pdm);
    case 106: return DDIGetMonoDitherCurrent(pdm);
    case 107:
    case 108:
    // These items reach the same plane values as 28 to 30; item 108 and item 29 both read plane 1.
    case 109: return DDIGetCCRendAlg(pdm, (int)(item - 107));
    case 111: return paperValue(pdm, PV_FEED);
    case 112: return resolution(pdm, false);
    case 113: return resolution(pdm, true);
    case 114: return DDIGetFontMappingIndex(pdm);
    case 115: return DDIGetPaperDestStacking(pdm);
    case 116: return DDIGetPaperDestStapleDir(pdm);
    case 117: return DDIGetJobDuplex(pdm);
    case 118: return DDIGetJobOrient(pdm);
    case 165: return DDIGetCC_Mode(pdm);
    case 166: return DDIGetCCType(pdm, 3);
    case 167:
    // Items 167 and 170 are two numbers for the same value, here and in the setter.
    case 170: return DDIGetCCRendAlg(pdm, 3);
    case 168: return DDIGetCCLightness(pdm, 3);
    case 169: return DDIGetCCSaturation(pdm, 3);
    case 171: return 0x20007;
    case 172:
    case 173:
    case 174:
    case 175: return DDIGetColorMapIndex(pdm, planeOfItem(item, 172));
    case 176: return DDIGetGrayscaleColorMapIndex(pdm);
    case 179:
    case 180:
    case 181:
    case 182: return DDIGetCCRendAlg(pdm, planeOfItem(item, 179));
    // Reads through the reordered planes, so item 179 is plane 3. The setter for these items goes
    // a different way: it takes an index and receives the item number itself.
    case 184: return DDIGetPoster(pdm);
    case 185: return DDIGetLoadBalanceFlag(pdm, LAYOUTF_FILLTRAPS);
    case 186: return DDIGetLoadBalanceFlag(pdm, LAYOUTF_STROKETRAPS);
    case 187: return DDIGetLoadBalanceFlag(pdm, LAYOUTF_RASTROTATE);
    case 188: return DDIGetLoadBalanceFlag(pdm, LAYOUTF_LOADBALANCE);
    case 189: return DDIGetColorSpaceIndex(pdm);
    case 190: return PDLGetWMOpaque(pdm);
    case 191: return DDIGetMirrorImage(pdm);
    case 192: return DDIGetControlDBefore(pdm);
    case 193: return DDIGetControlDAfter(pdm);
    case 194: return DDIGetEPSOutput(pdm);
    case 195: return DDIGetNoPassThru(pdm);
    case 196: return DDIGetInvert(pdm);
    case 197: return DDIGetNoCompression(pdm);
    case 198: return DDIGetNoErrorPage(pdm);
    case 199: return DDIGetBundleSize(pdm);
    case 201: return DDIGetFullBleed(pdm);
    case 202: return DDIGetPreview(pdm);
    case 203: return DDIGetPosterHorzOverlap(pdm);
    case 204: return DDIGetPosterVertOverlap(pdm);
    case 205: return DDIGetPosterTileSelections(pdm);
    case 206: return DDIGetCreepValue(pdm);
    case 207: return DDIGetCentering(pdm);
    case 208: return DDIGetPerfectPad(pdm);
    case 209: return DDIGetZoomPlacement(pdm, 1);
    case 210: return DDIGetZoomPlacement(pdm, 0);
    case 211: return DDIGetInterleaveTray(pdm);
    case 212: return DDIGetCenterGutter(pdm);
    default: return -1;
    }
}

// The setters' answers are passed on as they come. For items that answer the value they stored,
// such as 73 and 74, a stored 0 looks the same as a refusal.
DLLEXPORT LONG WINAPI DDISetDWord(DRVDEVMODE* pdm, DWORD item, LONG value) {
    if (!DDIValidRecord(pdm)) return 0;
    switch (item) {
    case 10: return DDISetPaperSize(pdm, value);
    case 17: return DDISetMediaType(pdm, value);
    case 18: return DDISetPaperSource(pdm, value);
    case 19: return DDISetPaperDest(pdm, value);
    case 20: return DDISetResIndex(pdm, value);
    // Narrowed to 16 bits before the accessor sees it, so 65537 arrives as 1.
    case 21: return DDISetCopies(pdm, (SHORT)value);
    case 22: return DDISetPageOrient(pdm, value);
    case 23: return DDISetHalftonePattern(pdm, value);
    case 24:
    case 25:
    case 26: return DDISetCCType(pdm, (int)(item - 24), value);
    case 28:
    case 29:
    case 30: return DDISetCCRendAlg(pdm, (int)(item - 28), value);
    case 31:
    case 32:
    case 33: return DDISetCCLightness(pdm, (int)(item - 31), value);
    case 34:
    case 35:
    case 36: return DDISetCCSaturation(pdm, (int)(item - 34), value);
    case 40: return DDISetPreset(pdm, value);
    case 41: return DDISetCCGamma(pdm, value);
    case 42: return DDISetFontMapping(pdm, value);
    case 43: return DDISetPagesPerSheet(pdm, value);
    case 44: return DDISetPageBorder(pdm, value);
    case 45: return DDISetBookletMode(pdm, value);
    case 46: return DDISetBookletPaperID(pdm, (WORD)value);
    case 47: return DDISetTTDownloadMethod(pdm, value);
    case 48: return DDISetEmulation(pdm, value);
    case 49: return DDISetDuplexMode(pdm, value);
    case 50: return DDISetCollateMode(pdm, value);
    case 52: return DDISetOutputCaps(pdm, value);
    case 53: return DDISetICMMode(pdm, value);
    case 54: return DDISetICMIntent(pdm, value);
    // Item 67 changes the width and item 68 the height; the 0 passed for the other dimension
    // leaves it alone. Just the low 16 bits count, so 0x10834 sets 2100, and a value whose low
    // half is 0 changes nothing.
    case 67: return DDISetCustomPageSize(pdm, (DWORD)value & 0xFFFFu, 0);
    case 68: return DDISetCustomPageSize(pdm, 0, (DWORD)value & 0xFFFFu);
    case 71: return DDISetTextClipping(pdm, value);
    case 73:
        // Stored as a byte and answered from the field, so the caller sees what was kept: 256
        // stores and returns 0.
        pdm->watermarkFirstPageOnly = (BYTE)value;
        return pdm->watermarkFirstPageOnly;
    case 74:
        PDLSetWatermarkInfo(pdm, (DWORD)value);
        // The assignment comes after the call, so the field ends up with the low 16 bits of the
        // value whatever the call did to it. The call itself receives all 32 bits: for 0x10002 it
        // is given the full number, while the field keeps 2.
        pdm->watermark = (WORD)value;
        return pdm->watermark;
    case 76: return DDISetFirstSheetSource(pdm, value);
    case 77: return DDISetPaperSourceControl(pdm, value);
    case 85: return DDISetHideROMFontsFlag(pdm, value);
    case 86: return DDISetNUP_LMargin(pdm, value);
    case 87: return DDISetNUP_RMargin(pdm, value);
    case 88: return DDISetNUP_TMargin(pdm, value);
    case 89: return DDISetNUP_BMargin(pdm, value);
    case 90: return DDISetNUP_CMargin(pdm, value);
    case 91: return DDISetSubP_StartCorner(pdm, value);
    case 92: return DDISetSubP_Advance(pdm, value);
    case 93: return DDISetDestPaper(pdm, value);
    case 94: return DDISetOutputPapersize(pdm, value);
    case 95: return DDISetZoom(pdm, value);
    case 96: return DDISetZoomPercent(pdm, value);
    case 97: return DDISetFrontCover(pdm, value);
    case 98: return DDISetFrontCoverSource(pdm, value);
    case 99: return DDISetFrontCoverPrinting(pdm, value);
    case 100: return DDISetBackCover(pdm, value);
    case 101: return DDISetBackCoverSource(pdm, value);
    case 102: return DDISetBackCoverPrinting(pdm, value);
    case 103: return DDISetSheetInsertion(pdm, value);
    case 106: return DDISetMonoDitherCurrent(pdm, value);
    case 107:
    case 108:
    case 109: return DDISetCCRendAlg(pdm, (int)(item - 107), value);
    case 114: return DDISetFontMappingByIndex(pdm, value);
    case 165: return DDISetCC_Mode(pdm, value);
    case 166: return DDISetCCType(pdm, 3, value);
    case 167:
    case 170: return DDISetCCRendAlg(pdm, 3, value);
    case 168: return DDISetCCLightness(pdm, 3, value);
    case 169: return DDISetCCSaturation(pdm, 3, value);
    case 172:
    case 173:
    case 174:
    case 175: return DDISetColorMapByIndex(pdm, planeOfItem(item, 172), value);
    case 179:
    case 180:
    case 181:
    // The item number is passed on undecoded, so the mapping from item to plane for these four is
    // left to the accessor rather than to planeOfItem.
    case 182: return DDISetCCRendAlgByIndex(pdm, item, value);
    case 184: return DDISetPoster(pdm, value);
    case 185: return DDISetLoadBalanceFlag(pdm, LAYOUTF_FILLTRAPS, value);
    case 186: return DDISetLoadBalanceFlag(pdm, LAYOUTF_STROKETRAPS, value);
    case 187: return DDISetLoadBalanceFlag(pdm, LAYOUTF_RASTROTATE, value);
    case 189: return DDISetColorSpaceByIndex(pdm, value);
    case 190: return PDLSetWMOpaque(pdm, value);
    case 191: return DDISetMirrorImage(pdm, value);
    case 192: return DDISetControlDBefore(pdm, value);
    case 193: return DDISetControlDAfter(pdm, value);
    case 194: return DDISetEPSOutput(pdm, value);
    case 195: return DDISetNoPassThru(pdm, value);
    case 196: return DDISetInvert(pdm, value);
    case 197: return DDISetNoCompression(pdm, value);
    case 198: return DDISetNoErrorPage(pdm, value);
    case 199: return DDISetBundleSize(pdm, (WORD)value);
    case 201: return DDISetFullBleed(pdm, value);
    case 202: return DDISetPreview(pdm, value);
    case 203: return DDISetPosterHorzOverlap(pdm, value);
    case 204: return DDISetPosterVertOverlap(pdm, value);
    case 205: return DDISetPosterTileSelections(pdm, value);
    case 206: return DDISetCreepValue(pdm, value);
    case 207: return DDISetCentering(pdm, value);
    case 208: return DDISetPerfectPad(pdm, value);
    case 209: return DDISetZoomPlacement(pdm, value, 1);
    case 210: return DDISetZoomPlacement(pdm, value, 0);
    case 211: return DDISetInterleaveTray(pdm, value);
    case 212: return DDISetCenterGutter(pdm, value);
    default: return 0;  // read-only items (9, 11 to 16, 27, 51, 55 ...) and numbers that are no item
    }
}

// ---- string items ------------------------------------------------------------------------------

DLLEXPORT BOOL WINAPI DDIGetString(DRVDEVMODE* pdm, DWORD item, LPWSTR buffer, int* count) {
    if (!DDIValidRecord(pdm) || !count) return FALSE;
    int capacity = DDIBufferCapacity(buffer, count);
    if (capacity < 0) return FALSE;
    int (*accessor)(DRVDEVMODE*, LPWSTR, int);
    switch (item) {
    case 0: accessor = DDIGetCallerName; break;
    case 1: accessor = DDIGetDeviceName; break;
    case 2: accessor = DDIGetPlugInName; break;
    case 3: accessor = DDIGetCfgModelName; break;
    case 4: accessor = DDIGetModelName; break;
    case 5: accessor = DDIGetJobName; break;
    case 6: accessor = DDIGetDevicePort; break;
    case 7: accessor = DDIGetUNCName; break;
    case 8: accessor = FillVersionString; break;
    case 79: accessor = DDIGetPDDVersion; break;
    case 177: accessor = DDIGetPDDName; break;
    case 178: accessor = DDIGetPDDPath; break;
    default: return FALSE;
    }
    // For a length query the accessor runs with a null buffer and capacity 0, so an answer of 11
    // sets *count to 11 and succeeds.
    return DDIStringAnswer(buffer, capacity, accessor(pdm, buffer, capacity), count);
}

// Answers without looking at its arguments, so neither the record nor *count is touched.
DLLEXPORT BOOL WINAPI DDISetString(DRVDEVMODE* pdm, DWORD item, LPCWSTR buffer, int* count) { return FALSE; }

// ---- property-page services ----------------------------------------------------------------------

DLLEXPORT BOOL WINAPI DDISetDialogResult(DRVDEVMODE* pdm, DWORD result) {
    if (!DDIValidRecord(pdm)) return FALSE;
    switch (result) {
    case 0:
        // Cancelling keeps bit 2 and clears everything else, the commit mark included: flags of 3
        // become 2, and flags of 1 become 0. The target is not written.
        pdm->dialogFlags = (pdm->dialogFlags & 2u) ? 2u : 0u;
        return TRUE;
    case 1:
        // A target that is no longer registered, or smaller than the
        // record, is not written: the commit fails and nothing changes.
        if (pdm->origDevmode && !writeBack(pdm)) return FALSE;
        // Replaces the whole flags word, so bits set earlier do not survive a commit.
        pdm->dialogFlags = 1;
        return TRUE;
    case 2:
        if (pdm->origDevmode) {
            if (!writeBack(pdm)) return FALSE;
            // A record with a target is stored as the printer's default only if it was opened for
            // the printer defaults; otherwise result 2 ends like result 1. The flag is removed
            // before the store, so DrvSetEnvironment sees the record without it.
            if (pdm->dialogFlags & DLGF_PRINTERDEFAULTS) {
                pdm->dialogFlags &= ~DLGF_PRINTERDEFAULTS;
                if (!DrvSetEnvironment(pdm)) return FALSE;
            }
            pdm->dialogFlags = 1;
            return TRUE;
        }
        {
            // Without a target the store takes place whether or not the flag is set. The flag is
            // read first because the word is rewritten afterwards: 3 when it was set, 1 when it
            // was not. If the store fails, this function leaves the flags as they were.
            bool printerDefaults = (pdm->dialogFlags & DLGF_PRINTERDEFAULTS) != 0;
            if (!DrvSetEnvironment(pdm)) return FALSE;
            pdm->dialogFlags = printerDefaults ? 3u : 1u;
        }
        return TRUE;
    default: return FALSE;
    }
}

// The address is derived from the record itself: the custData slot only
// marks that custom data follows.
DLLEXPORT void WINAPI DDIGetCustDataPtr(DRVDEVMODE* pdm, LPVOID* out) {
    // With nowhere to put the answer there is nothing to do. Otherwise *out is always written, so
    // a refused record gives the caller NULL and not a leftover pointer.
    if (!out) return;
    *out = DDIValidRecord(pdm) ? ENV_GetCustData(pdm) : nullptr;
}

// Reports 1 for any input; both arguments are ignored and nothing is stored.
DLLEXPORT DWORD WINAPI _OEMSetHPVList(LPVOID pdm, DWORD value) { return 1; }
