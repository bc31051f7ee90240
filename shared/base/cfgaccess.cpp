// The rendering side's configuration accessors. Each holds the model cache
// for its read (the cached configuration can be replaced by another
// thread's record of another model), reads through a bounded view of one
// section's block and unlocks everything it locked before it returns,
// except the two hold-and-release pairs, whose locks the caller ends.
#include "shared/base/cfgaccess.h"

#include <cstring>
#include <utility>

#include "config/modelcache.h"
#include "config/sectview.h"
#include "config/textutil.h"
#include "shared/records/pdev.h"
#include "shared/base/strconv.h"

namespace {

// Answers questions about the configuration attached to a DRVDEVMODE. The usual path is a CfgHold,
// then a SectionView over one section, then a copy of the value into the caller's variables;
// selectNumber, wordOf and copyAnsi pack that path for the small getters. The hold must be
// declared before the view, so that the view is destroyed first, while the configuration is still
// locked and the cache held. Most queries leave the record's own settings alone, but
// GetPaperDimensionsEx fills in a missing custom size there.
constexpr DWORD kDimRecord = sizeof(CFGPAPERDIM);  // 44: one run's record in section 2
constexpr int kFormatLandscapeRuns = 8;            // images above this version keep landscape records

// Needed wherever cfg->sections is indexed directly, since that array access has no check of its
// own.
bool validSection(int section) { return section >= 0 && section < SECT_COUNT; }

// The record's configuration, attached and locked for one accessor, with
// the model cache held.
class CfgHold {
public:
    explicit CfgHold(DRVDEVMODE* pdm) : pdm_(pdm) {
        // Entered before anything can fail and even for a null pdm, because the destructor leaves
        // the cache unconditionally.
        CfgCacheEnter();
        if (pdm && RetrieveDeviceInfo(pdm, nullptr)) cfg_ = CfgLockAttached(pdm);
    }
    ~CfgHold() {
        // The configuration is unlocked while the cache is still held, so no other thread can
        // replace it in between.
        CfgUnlockAttached(pdm_, cfg_);
        CfgCacheLeave();
    }
    // A copy would unlock the configuration and leave the cache a second time.
    CfgHold(const CfgHold&) = delete;
    CfgHold& operator=(const CfgHold&) = delete;

    explicit operator bool() const { return cfg_ != nullptr; }
    const CFGINFO* get() const { return cfg_; }
    const CFGINFO* operator->() const { return cfg_; }

private:
    DRVDEVMODE* pdm_;
    const CFGINFO* cfg_ = nullptr;
};

// Invocation texts are short commands; a longer slot is read by its start.
constexpr int kSelectTextMax = 256;

LONG selectNumber(DRVDEVMODE* pdm, int section, LONG index, LPSTR ansiOut, int ansiCap) {
    CfgHold c(pdm);
    if (!c) return 0;
    SectionView v(c.get(), section);
    WCHAR text[kSelectTextMax];
    int n = v.wide(index, text, kSelectTextMax);
    // A missing entry gives 0 and leaves ansiOut untouched, so a caller cannot tell it from an
    // entry whose number is 0.
    if (n < 0) return 0;
    if (ansiOut && ansiCap > 0) CopyUnicode2StrEx(ansiOut, text, n, ansiCap);
    return DecimalValueOf(text);
}

WORD wordOf(DRVDEVMODE* pdm, int section, LONG index) {
    CfgHold c(pdm);
    if (!c) return 0;
    SectionView v(c.get(), section);
    // The result of the read is ignored: w keeps its 0 when the index has no entry.
    WORD w = 0;
    v.word(index, &w);
    return w;
}

// Copies an ANSI entry into a buffer of cap bytes, cut to fit and
// terminated; false when the entry is missing.
bool copyAnsi(DRVDEVMODE* pdm, int section, LONG index, LPSTR buffer, int cap) {
    if (!buffer || cap <= 0) return false;
    CfgHold c(pdm);
    if (!c) return false;
    SectionView v(c.get(), section);
    const char* text = nullptr;
    int n = v.ansi(index, &text);
    if (n < 0) return false;
    // Leaves one byte for the terminator: a 10-character entry with cap 8 gives 7 characters and
    // the 0. The text still lies in the section's block, so it has to be copied while v exists.
    if (n > cap - 1) n = cap - 1;
    std::memcpy(buffer, text, (size_t)n);
    buffer[n] = 0;
    return true;
}

// Saturates instead of wrapping, for geometry computed in 64 bits.
LONG clampLong(int64_t v) {
    if (v > 0x7FFFFFFFll) return 0x7FFFFFFF;
    if (v < -0x7FFFFFFFll - 1) return (LONG)(-0x7FFFFFFFll - 1);
    return (LONG)v;
}

void put(LONG* out, LONG v) {
    if (out) *out = v;
}

// The custom margins of the header in their stored order: left, right,
// top, bottom.
void customMargins(const CFGINFO* cfg, bool bleed, LONG m[4]) {
    std::memcpy(m, bleed ? cfg->custBleedMargins : cfg->custMargins, 4 * sizeof(LONG));
}

bool fullBleed(const DRVDEVMODE* pdm) { return (pdm->layoutFlags & LAYOUTF_FULLBLEED) != 0; }

}  // namespace

// ---- sections -------------------------------------------------------------------------------

SECTINFO* GetAndLockSection(DRVDEVMODE* pdm, int section) {
    if (!pdm || !validSection(section)) return nullptr;
    CfgCacheEnter();
    const CFGINFO* cfg = RetrieveDeviceInfo(pdm, nullptr) ? CfgLockAttached(pdm) : nullptr;
    // Only the cache is left here. The configuration's lock stays, which keeps the returned
    // descriptor valid, so each non-null result needs one ReleaseSectionLock.
    CfgCacheLeave();
    if (!cfg) return nullptr;
    return const_cast<SECTINFO*>(&cfg->sections[section]);
}

void ReleaseSectionLock(DRVDEVMODE* pdm) {
    if (!pdm) return;
    CfgCacheEnter();
    // The lock count is tested first, so a release without a matching lock does nothing. The
    // handle is taken from the record as it is now, so hCfgInfo must not change between the two
    // calls of a pair.
    if (CfgHandleUsable(pdm->hCfgInfo) && GlobalFlags(pdm->hCfgInfo) & GMEM_LOCKCOUNT) GlobalUnlock(pdm->hCfgInfo);
    CfgCacheLeave();
}

LPVOID GetAndHoldSectionData(DRVDEVMODE* pdm, LONG index, int section) {
    CfgHold c(pdm);
    if (!c || !validSection(section)) return nullptr;
    SectionView v(c.get(), section);
    // The entry is looked up before the extra lock is taken, so a NULL result leaves nothing to
    // release. Of all the locks taken here, only the one on the section's block outlasts the call.
    const BYTE* e = v.entry(index);
    if (!e) return nullptr;
    // A second lock, which ReleaseSectionData ends.
    GlobalLock(v.h);
    return const_cast<BYTE*>(e);
}

void ReleaseSectionData(DRVDEVMODE* pdm, int section) {
    if (!pdm || !validSection(section)) return;
    CfgCacheEnter();
    // The configuration is locked just long enough to find the section's handle. The caller must
    // pass the same section as for the hold, with the same configuration still attached, or
    // another block's lock count is reduced.
    if (const CFGINFO* cfg = CfgLockAttached(pdm)) {
        HGLOBAL h = cfg->sections[section].hSection;
        if (h && GlobalFlags(h) & GMEM_LOCKCOUNT) GlobalUnlock(h);
        CfgUnlockAttached(pdm, cfg);
    }
    CfgCacheLeave();
}

BOOL CopySectionData(DRVDEVMODE* pdm, LPVOID buffer, int section) {
    if (!buffer || !validSection(section)) return FALSE;
    CfgHold c(pdm);
    if (!c) return FALSE;
    SectionView v(c.get(), section);
    // Multiplied in 64 bits: 0x10000 entries of 0x10000 bytes would wrap to 0 in 32 bits and pass
    // for an empty section. An empty section is a success that leaves the buffer untouched.
    uint64_t n = (uint64_t)v.count * v.entrySize;
    if (n == 0) return TRUE;
    const BYTE* p = v.raw(0, n);
    if (!p) return FALSE;
    std::memcpy(buffer, p, (size_t)n);
    return TRUE;
}

LONG GetDefaultIndex(DRVDEVMODE* pdm, int section) {
    if (!validSection(section)) return 0;
    CfgHold c(pdm);
    if (!c) return 0;
    const SECTINFO& s = c->sections[section];
    return s.count > 1 ? s.defaultEntry : 0;
}

BOOL GetSectionInfo(HANDLE hCfgInfo, DWORD* count, DWORD* entrySize, DWORD* total, int section) {
    if (!validSection(section)) return FALSE;
    CfgCacheEnter();
    // Works from a bare handle and attaches nothing, so the handle is checked against the cache
    // before it is locked.
    const CFGINFO* cfg = CfgHandleUsable(hCfgInfo) ? static_cast<const CFGINFO*>(GlobalLock(hCfgInfo)) : nullptr;
    if (cfg) {
        SECTINFO s = cfg->sections[section];
        if (count) *count = s.count;
        if (entrySize) *entrySize = s.entrySize;
        if (total) *total = s.totalSize;
        GlobalUnlock(hCfgInfo);
    }
    CfgCacheLeave();
    // After the unlock cfg serves only as a success flag and must not be dereferenced.
    return cfg != nullptr;
}

BOOL GetSectionData(DRVDEVMODE* pdm, int section, LPVOID buffer) {
    if (!validSection(section)) return FALSE;
    CfgHold c(pdm);
    if (!c) return FALSE;
    return CopySectionToBuf(c.get(), section, buffer);
}

LONG GetEntryIndex(DRVDEVMODE* pdm, int section, LPCWSTR text) {
    if (!text || !validSection(section)) return -1;
    CfgHold c(pdm);
    if (!c) return -1;
    SectionView v(c.get(), section);
    const int wanted = lstrlenW(text);
    for (DWORD i = 0; v.ok() && i < v.count; i++) {
        const BYTE* e = v.entry((LONG)i);
        // An entry missing inside the count means the block ends early, and later entries would
        // lie still further out.
        if (!e) break;
        // Equal when the slot holds the text and then a terminator.
        if ((uint64_t)wanted * 2 + 2 > v.entrySize) continue;
        WCHAR end;
        // Looking for "Tray 1" (6 characters) in a slot holding "Tray 12" finds '2' at byte 12
        // instead of the terminator, so a longer text does not match by its beginning. memcpy is
        // used because a byte address need not be aligned for WCHAR.
        std::memcpy(&end, e + 2 * (size_t)wanted, 2);
        if (end == 0 && std::memcmp(e, text, 2 * (size_t)wanted) == 0) return (LONG)i;
    }
    return -1;
}

LPVOID GetSectionItem(DRVDEVMODE* pdm, LONG index, int section) {
    CfgHold c(pdm);
    if (!c || !validSection(section)) return nullptr;
    SectionView v(c.get(), section);
    // Both c and v are gone once the caller has the address; code that needs the block kept locked
    // uses GetAndHoldSectionData.
    return const_cast<BYTE*>(v.entry(index));
}

int GetNumSettings(const void* any) { return 0; }

// ---- output bins, papers, trays ---------------------------------------------------------------

BOOL GetDstTrayList(DRVDEVMODE* pdm, LPWSTR buffer, LONG* defaultIndex) {
    // The copy and the default index are two separate holds. The default is written even when the
    // copy fails.
    BOOL ok = buffer ? CopySectionData(pdm, buffer, SECT_DBIN_DISPLAY) : TRUE;
    if (defaultIndex) *defaultIndex = GetDefaultIndex(pdm, SECT_DBIN_DISPLAY);
    return ok;
}

LONG GetDstTraySelect(DRVDEVMODE* pdm, LONG bin) { return selectNumber(pdm, SECT_DBIN_INVOKE, bin, nullptr, 0); }

// A bin without a flags entry reads as 0 and so answers FALSE, here and in GetDstTrayStapleDir.
BOOL GetDstTrayStackOrder(DRVDEVMODE* pdm, LONG bin) { return (wordOf(pdm, SECT_DBIN_FLAGS, bin) & 0x1) ? 1 : 0; }

BOOL GetDstTrayStapleDir(DRVDEVMODE* pdm, LONG bin) { return (wordOf(pdm, SECT_DBIN_FLAGS, bin) & 0x2) ? 1 : 0; }

WORD GetPaperID(DRVDEVMODE* pdm, LONG index) { return wordOf(pdm, SECT_PAPER_ID, index); }

WORD GetTrayID(DRVDEVMODE* pdm, LONG index) { return wordOf(pdm, SECT_TRAY_ID, index); }

LONG GetPaperSelect(DRVDEVMODE* pdm, LONG index, LPSTR buffer, int length) {
    return selectNumber(pdm, SECT_PAPER_INVOKE, index, buffer, length);
}

LONG GetTraySelect(DRVDEVMODE* pdm, LONG index) { return selectNumber(pdm, SECT_TRAY_INVOKE, index, nullptr, 0); }

// ---- paper geometry -------------------------------------------------------------------------------

BOOL GetPaperDimensionsEx(DRVDEVMODE* pdm, LONG index, LONG* width, LONG* height, LONG* imageableWidth,
                          LONG* imageableHeight, LONG* left, LONG* top, int orientation) {
    CfgHold c(pdm);
    // A null pdm ends here too, since the hold then has no configuration; the code below may use
    // pdm freely.
    if (!c) return FALSE;
    const CFGINFO* cfg = c.get();
    SectionView dims(cfg, SECT_PAPER_DIMS);
    if (!dims.inRange(index)) return FALSE;
    const bool bleed = fullBleed(pdm);

    if (CfgIsCustomPaperIndex(cfg, index)) {
        LONG paperW = 0, paperH = 0;
        uint64_t at = (uint64_t)(DWORD)index * kDimRecord;
        if (!dims.longAt(at, &paperW) || !dims.longAt(at + 4, &paperH)) return FALSE;
        // Only a zero dimension is filled, and the value stays in the caller's record, where later
        // calls and CalcApproxPaperPixels find it. Orientation plays no part for a custom paper:
        // width and height are returned unswapped.
        if (!pdm->customWidth) pdm->customWidth = (WORD)paperW;
        if (!pdm->customHeight) pdm->customHeight = (WORD)paperH;
        LONG m[4];
        customMargins(cfg, bleed, m);
        LONG w = pdm->customWidth, h = pdm->customHeight;
        put(width, w);
        put(height, h);
        // Stored margins run left, right, top, bottom, so m[0] and m[1] belong to the width: 6120
        // with margins of 120 and 120 leaves 5880.
        put(imageableWidth, clampLong((int64_t)w - m[0] - m[1]));
        put(imageableHeight, clampLong((int64_t)h - m[2] - m[3]));
        put(left, m[0]);
        put(top, m[2]);
        return TRUE;
    }

    uint64_t record = (DWORD)index;
    // The section's count covers the portrait run alone, and the landscape run follows it: with 30
    // papers, index 2 in landscape is record 32, at byte 32 x 44 = 1408. Older images have no
    // second run, so the portrait record serves both orientations.
    if (orientation == 2 && cfg->version > kFormatLandscapeRuns) record += dims.count;
    CFGPAPERDIM d;
    const BYTE* p = dims.raw(record * kDimRecord, kDimRecord);
    if (!p) return FALSE;
    std::memcpy(&d, p, sizeof d);
    const LONG* area = bleed ? d.bleedArea : d.area;  // left, top, width, height
    put(width, d.width);
    put(height, d.height);
    put(imageableWidth, area[2]);
    put(imageableHeight, area[3]);
    put(left, area[0]);
    put(top, area[1]);
    return TRUE;
}

BOOL GetPaperDimensions(DRVDEVMODE* pdm, LONG index, LONG* width, LONG* height, LONG* imageableWidth,
                        LONG* imageableHeight, LONG* left, LONG* top) {
    if (!pdm) return FALSE;
    return GetPaperDimensionsEx(pdm, index, width, height, imageableWidth, imageableHeight, left, top,
                                pdm->dm.dmOrientation);
}

BOOL CalcApproxPaperPixels(DRVDEVMODE* pdm, LONG index, const CFGINFO* cfg, LONG* x, LONG* y, BOOL isCustom,
                           BOOL landscape) {
    if (!pdm || !cfg) return FALSE;
    // The record's index may come from an application's DEVMODE.
    SectionView res(cfg, SECT_RES_DPI);
    LONG dpi[2];
    // A resolution index without an entry fails here, before any size is worked out.
    const BYTE* r = res.at(pdm->resolutionIndex, 0, sizeof dpi);
    if (!r) return FALSE;
    std::memcpy(dpi, r, sizeof dpi);

    int64_t w, h;
    if (isCustom) {
        LONG m[4];
        // Pixels are computed from the normal margins even when full bleed is set; the other
        // branch likewise takes area and not bleedArea.
        customMargins(cfg, false, m);
        w = (int64_t)pdm->customWidth - m[0] - m[1];
        h = (int64_t)pdm->customHeight - m[2] - m[3];
        // Swapped before the dpi is applied, so dpi[0] stays with x and dpi[1] with y. A stored
        // paper needs no swap because its landscape record is read instead.
        if (landscape) std::swap(w, h);
    } else {
        SectionView dims(cfg, SECT_PAPER_DIMS);
        if (!dims.inRange(index)) return FALSE;
        uint64_t record = (uint64_t)(DWORD)index + (landscape ? dims.count : 0);
        CFGPAPERDIM d;
        const BYTE* p = dims.raw(record * kDimRecord, kDimRecord);
        if (!p) return FALSE;
        std::memcpy(&d, p, sizeof d);
        w = d.area[2];
        h = d.area[3];
    }
    // Sizes are in 1/720 inch: 6120 at 600 dpi gives 6120 x 600 / 720 = 5100 pixels. Multiplying
    // first, in 64 bits, keeps the precision; the division drops any fraction.
    put(x, clampLong(w * dpi[0] / 720));
    put(y, clampLong(h * dpi[1] / 720));
    return TRUE;
}

BOOL GetPaperPixels(DRVDEVMODE* pdm, LONG index, LONG* x, LONG* y, int orientation) {
    if ((!x && !y) || index < 0) return FALSE;
    CfgHold c(pdm);
    if (!c) return FALSE;
    const CFGINFO* cfg = c.get();
    const bool landscape = orientation == 2;
    if ((DWORD)index >= cfg->sections[SECT_PAPER_DIMS].count) return FALSE;
    const bool custom = CfgIsCustomPaperIndex(cfg, index);
    SectionView pixels(cfg, SECT_PAGEPIXELS);
    const DWORD resolutions = cfg->sections[SECT_RES_DPI].count;
    // A custom paper's size comes from the record, so no stored extent can fit it. The resolution
    // index must be in range, or k would land on another paper's entry.
    if (!custom && pixels.count && pixels.entrySize >= 8 && pdm->resolutionIndex < resolutions) {
        // Entry paper x resolutions + resolution of the portrait run, or of
        // the landscape run that follows it.
        uint64_t k = (uint64_t)(DWORD)index * resolutions + pdm->resolutionIndex;
        // With 3 resolutions, paper 2 at resolution 1 is entry 7. k is compared with the count
        // before the landscape shift, because the count covers one run only; longAt then checks
        // the shifted position against the block.
        if (k < pixels.count) {
            if (landscape) k += pixels.count;
            LONG px = 0, py = 0;
            // A zero in either value means that no extent is stored, and the computed one below is
            // used.
            if (pixels.longAt(k * pixels.entrySize, &px) && pixels.longAt(k * pixels.entrySize + 4, &py) && px &&
                py) {
                put(x, px);
                put(y, py);
                return TRUE;
            }
        }
    }
    return CalcApproxPaperPixels(pdm, index, cfg, x, y, custom, landscape);
}

LONG GetPaperIndexFromLengthAndWidthEx(DRVDEVMODE* pdm, LONG width, LONG length, LONG tolerance) {
    CfgHold c(pdm);
    if (!c) return -1;
    const CFGINFO* cfg = c.get();
    SectionView dims(cfg, SECT_PAPER_DIMS);
    for (DWORD i = 0; i < dims.count; i++) {
        // The custom paper has no fixed size to compare.
        if (CfgIsCustomPaperIndex(cfg, (LONG)i)) continue;
        LONG w, h;
        if (!dims.longAt((uint64_t)i * kDimRecord, &w) || !dims.longAt((uint64_t)i * kDimRecord + 4, &h)) break;
        // Converts 1/720 inch to 0.1 mm and drops the fraction: 5953 becomes 2100, but 5952
        // becomes 2099 and misses a wanted 2100 at tolerance 0. Only portrait records are
        // searched, so width and length given the other way round do not match.
        int64_t dw = (int64_t)w * 254 / 720 - width;
        int64_t dh = (int64_t)h * 254 / 720 - length;
        if (dw <= tolerance && -dw <= tolerance && dh <= tolerance && -dh <= tolerance) return (LONG)i;
    }
    return -1;
}

LONG GetPaperIndexFromLengthAndWidth(DRVDEVMODE* pdm) {
    if (!pdm) return -1;
    return GetPaperIndexFromLengthAndWidthEx(pdm, pdm->dm.dmPaperWidth, pdm->dm.dmPaperLength, 0);
}

BOOL GetCustPaperMargins(DRVDEVMODE* pdm, LONG* left, LONG* top, LONG* right, LONG* bottom) {
    CfgHold c(pdm);
    if (!c) return FALSE;
    LONG m[4];
    customMargins(c.get(), fullBleed(pdm), m);
    // The parameters run left, top, right, bottom while the stored order is left, right, top,
    // bottom, hence the crossed indexes.
    put(left, m[0]);
    put(right, m[1]);
    put(top, m[2]);
    put(bottom, m[3]);
    return TRUE;
}

// ---- texts ----------------------------------------------------------------------------------------------

int GetPDDVersionString(DRVDEVMODE* pdm, LPSTR buffer) {
    if (!buffer) return 0;
    // The zeroed local makes all 40 bytes defined however short the text is. The caller's buffer
    // receives the full 40 bytes on success and stays untouched when the result is 0.
    char text[CFG_PDDVERSION_BYTES] = {0};
    if (!copyAnsi(pdm, SECT_FILEVERSION, 0, text, CFG_PDDVERSION_BYTES) || !text[0]) return 0;
    std::memcpy(buffer, text, CFG_PDDVERSION_BYTES);
    return CFG_PDDVERSION_BYTES;
}

int GetPJLOrientString(DRVDEVMODE* pdm, LPSTR buffer, int capacity) {
    if (!pdm || !buffer || capacity <= 0) return 0;
    const SHORT orientation = pdm->dm.dmOrientation;
    if (orientation != 1 && orientation != 2) return 0;
    CfgHold c(pdm);
    if (!c) return 0;
    SectionView v(c.get(), orientation == 1 ? SECT_ORIENT_PORTRAIT : SECT_ORIENT_OTHER);
    const char* text = nullptr;
    int n = v.ansi(0, &text);
    if (n <= 0) return 0;
    int out = 0;
    // The capacity limits the characters written, not those read, with one byte kept for the
    // terminator. "A%%B" becomes "A%B" and returns 3; a single "%" is kept, and the i + 1 < n test
    // stops the look-ahead at the end of the text.
    for (int i = 0; i < n && out < capacity - 1; i++) {
        buffer[out++] = text[i];
        if (text[i] == '%' && i + 1 < n && text[i + 1] == '%') i++;
    }
    buffer[out] = 0;
    return out;
}

BOOL GetInsertionKey(DRVDEVMODE* pdm, LPSTR buffer, int capacity) {
    return copyAnsi(pdm, SECT_INSKEY, 0, buffer, capacity) ? TRUE : FALSE;
}

BOOL GetInsertionCode(DRVDEVMODE* pdm, LONG index, LPSTR buffer, int capacity) {
    return copyAnsi(pdm, SECT_INSCODES, index, buffer, capacity) ? TRUE : FALSE;
}

// ---- header values ----------------------------------------------------------------------------------------

LONG CfgGetDLPrinterMemory(PDEV* pdev) {
    // The block's size is checked before the cast, so a DEVMODE too short to be a DRVDEVMODE is
    // refused.
    if (!pdev || !pdev->devmode || GlobalSize(pdev->devmode) < sizeof(DRVDEVMODE)) return -1;
    auto* pdm = static_cast<DRVDEVMODE*>(GlobalLock(pdev->devmode));
    if (!pdm) return -1;
    LONG v = 0;
    {
        // The inner scope ends the hold before the DEVMODE is unlocked, because the hold's
        // destructor still uses pdm.
        CfgHold c(pdm);
        if (c) v = GetEnvironmentEntryNum(pdm, "PrinterMemory");
    }
    GlobalUnlock(pdev->devmode);
    // No configuration, no entry and a stored 0 all arrive here as 0 and become -1.
    return v == 0 ? -1 : v;
}

LONG CfgGetDefaultWMarkFontType(DRVDEVMODE* pdm) {
    CfgHold c(pdm);
    if (!c) return -1;
    return c->wmFontType;
}

WORD CfgGetSignatureWord(void) { return DRVDM_SIGNATURE; }

BOOL GetDriver_RestrictClient(DRVDEVMODE* pdm) { return IsCfgFlagSet(pdm, CFGF_RESTRICTCLIENT); }
