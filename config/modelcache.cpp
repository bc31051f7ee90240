// The model cache and the typed accessors over the cached configuration.
//
// The cache holds one configuration per process. Replacing it frees blocks
// that other records may still name, so every use of the cache (loading,
// discarding and each accessor's read) runs under one recursive lock; the
// lock is recursive because a plug-in may call accessors while its
// configuration is being loaded.
#include "config/modelcache.h"
#include "config/sectview.h"

#include <pthread.h>

#include <cstring>
#include <mutex>

// Finds the compiled configuration for a record's model and reads values out of it.
// RetrieveDeviceInfo compares the record's modelName with the cached product text: on a match it
// hands out hCfg, otherwise it discards the old block, runs the loader and keeps what the loader
// attached. Accessors open a CfgAccess, which locks the header for the length of the read, and
// reach section bytes through a SectionView. Records carry hCfg in hCfgInfo without owning it, so
// a handle must pass CfgHandleUsable before it is dereferenced.
HGLOBAL hCfg = 0;

namespace {

// The ANSI model name the cached configuration belongs to, zero-terminated.
HGLOBAL CfgModel = 0;
// The record whose configuration is being loaded by this thread, while a
// load runs; a plug-in that calls back into the cache during the load sees
// the configuration attached to that record and starts no second load.
DRVDEVMODE* g_loadRecord = nullptr;
// When set, it is called instead of CfgLoadConfig and gets 0 in place of the data file.
PFN_CFGLOADER g_loader = nullptr;
// Hand-built configurations of the tests (CfgAdoptForTest); empty otherwise.
constexpr int kAdoptedMax = 16;
// Handles only: an adopted block stays its creator's to free, and a 0 entry is a free slot.
HANDLE g_adopted[kAdoptedMax] = {};

// Statically initialised and never destroyed: the library's detach may use
// it after the library's static objects are gone, and it holds no memory
// that would outlive an unload.
struct CacheMutex {
    pthread_mutex_t m;
    // These two method names are what std::lock_guard calls, so the plain pthread mutex can be
    // held by scope.
    void lock() { pthread_mutex_lock(&m); }
    void unlock() { pthread_mutex_unlock(&m); }
};
// Recursion is needed inside this code as well: CfgAccess holds the lock while RetrieveDeviceInfo,
// ValidCfgModel and DiscardDeviceInfo take it again, and a plain mutex would block its own thread
// there.
CacheMutex g_cacheLock = {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP};
CacheMutex& cacheLock() { return g_cacheLock; }

constexpr int kModelNameMax = 64;
// Paper dimensions are addressed by this fixed size, not by the section's entrySize.
constexpr DWORD kDimRecordSize = sizeof(CFGPAPERDIM);

// Frees a configuration header and the section blocks it names.
void freeConfig(HGLOBAL h) {
    if (!h) return;
    auto* cfg = static_cast<CFGINFO*>(GlobalLock(h));
    if (cfg) {
        // The section handles are stored in the header, so their blocks have to go before the
        // header does.
        FreeSectionHandles(cfg->sections, SECT_COUNT);
        GlobalUnlock(h);
    }
    GlobalFree(h);
}

// Holds the cache lock, attaches the record's configuration (optionally
// without loading) and keeps the header locked for one accessor.
class CfgAccess {
public:
    CfgAccess(DRVDEVMODE* pdm, bool retrieve) : guard_(cacheLock()), pdm_(pdm) {
        if (!pdm) return;
        // Retrieving may replace the cached configuration and rewrite pdm->hCfgInfo. An accessor
        // has no data file to pass on. On failure cfg_ stays null and the object tests false.
        if (retrieve && !RetrieveDeviceInfo(pdm, 0)) return;
        cfg_ = CfgLockAttached(pdm);
    }
    // A const record cannot be given a configuration, so this form reads just what is already
    // attached and loads nothing.
    CfgAccess(const DRVDEVMODE* pdm) : guard_(cacheLock()), pdm_(pdm) { cfg_ = CfgLockAttached(pdm); }
    ~CfgAccess() { CfgUnlockAttached(pdm_, cfg_); }
    CfgAccess(const CfgAccess&) = delete;
    CfgAccess& operator=(const CfgAccess&) = delete;

    explicit operator bool() const { return cfg_ != nullptr; }
    const CFGINFO* operator->() const { return cfg_; }
    const CFGINFO* get() const { return cfg_; }

private:
    // Declared first, so it is built first and destroyed last: the destructor unlocks the header
    // while the cache is still held, and no other thread can discard the block in between.
    std::lock_guard<CacheMutex> guard_;
    const DRVDEVMODE* pdm_;
    const CFGINFO* cfg_ = nullptr;
};

// One matching bit of the mask is enough. The result is made TRUE or FALSE, so callers do not see
// the bit's own value.
BOOL flagOf(DRVDEVMODE* pdm, DWORD mask) {
    if (!mask) return FALSE;
    CfgAccess a(pdm, true);
    if (!a) return FALSE;
    DWORD flags = a->flags;
    return (flags & mask) ? TRUE : FALSE;
}

// The ANSI text of a single-entry section, bounded by its slot.
int ansiText(const SectionView& v, const char** text) {
    // Returns the length and points *text into the section's own block, so callers copy it while
    // the view is in scope. The text need not be terminated: with an 8-byte slot, "ABC" and a zero
    // gives 3, and eight characters without a zero give 8. Without an entry *text is left as it
    // was.
    const BYTE* e = v.entry(0);
    if (!e) return 0;
    const void* z = std::memchr(e, 0, v.entrySize);
    *text = reinterpret_cast<const char*>(e);
    return z ? (int)(static_cast<const BYTE*>(z) - e) : (int)v.entrySize;
}

// Copies up to maxEntries entries of a section into zero-filled slots.
BOOL copyFixed(const CFGINFO* cfg, int section, LPVOID buffer, DWORD slot, DWORD maxEntries) {
    if (!cfg || !buffer || slot == 0 || section < 0 || section >= SECT_COUNT) return FALSE;
    SectionView v(cfg, section);
    DWORD n = v.count < maxEntries ? v.count : maxEntries;
    auto* out = static_cast<BYTE*>(buffer);
    // The buffer must hold n * slot bytes. Clearing comes before the block is checked, so those
    // slots are zero even when FALSE is returned.
    std::memset(out, 0, (size_t)n * slot);
    // Entries counted but no block stored is a valid empty answer; a block that exists but cannot
    // be viewed is a failure.
    if (n && !v.ok()) return cfg->sections[section].hSection ? FALSE : TRUE;
    // Longer entries are cut to the slot and shorter ones keep a zero tail: a 100-byte entry in a
    // 128-byte slot leaves 28 zero bytes.
    DWORD take = slot < v.entrySize ? slot : v.entrySize;
    for (DWORD i = 0; i < n; i++) {
        const BYTE* p = v.at((LONG)i, 0, take);
        if (p) std::memcpy(out + (size_t)i * slot, p, take);
    }
    return TRUE;
}

// Copies at most maxBytes of a section's body.
BOOL copyBody(const CFGINFO* cfg, int section, LPVOID buffer, uint64_t maxBytes) {
    if (!cfg || !buffer || section < 0 || section >= SECT_COUNT) return FALSE;
    SECTINFO s = cfg->sections[section];
    // An absent or empty section counts as success but leaves the buffer untouched, unlike
    // copyFixed, so callers clear it beforehand if they need zeros.
    if (!s.hSection || !s.totalSize) return TRUE;
    SectionView v(cfg, section);
    if (!v.ok()) return FALSE;
    uint64_t n = s.totalSize < maxBytes ? s.totalSize : maxBytes;
    // The descriptor may promise more than the block holds. With totalSize 200, maxBytes 160 and
    // 100 bytes in view, 100 are copied and the other 60 are zeroed.
    if (n > v.bytes) {
        std::memset(static_cast<BYTE*>(buffer) + v.bytes, 0, (size_t)(n - v.bytes));
        n = v.bytes;
    }
    std::memcpy(buffer, v.base, (size_t)n);
    return TRUE;
}

// Position of the first entry equal to id. An unknown id gives 0, the same answer as a match on
// the first entry: in {1, 9, 5}, 9 gives 1 and 77 gives 0.
int findWord(DRVDEVMODE* pdm, int section, WORD id) {
    CfgAccess a(pdm, true);
    if (!a) return 0;
    SectionView v(a.get(), section);
    for (DWORD i = 0; i < v.count; i++) {
        WORD w;
        if (!v.word((LONG)i, &w)) break;
        if (w == id) return (int)i;
    }
    return 0;
}

// *hasBlock separates a stored default of 0 from a section that is not there. It also stays false
// when no configuration could be retrieved.
WORD defaultWord(DRVDEVMODE* pdm, int section, bool* hasBlock) {
    *hasBlock = false;
    CfgAccess a(pdm, true);
    if (!a) return 0;
    if (!a->sections[section].hSection) return 0;
    *hasBlock = true;
    SectionView v(a.get(), section);
    WORD w = 0;
    v.word(v.defaultEntry, &w);
    return w;
}

}  // namespace

// ---- the cache ---------------------------------------------------------------------------

BOOL CfgHandleUsable(HANDLE h) {
    std::lock_guard<CacheMutex> l(cacheLock());
    if (!h) return FALSE;
    bool adopted = false;
    for (HANDLE a : g_adopted) adopted = adopted || a == h;
    // The handle is compared with the known ones before GlobalSize touches it, because a record
    // may still carry a handle whose block was freed. The loading record's handle counts too,
    // since it reaches hCfg only after the loader returns.
    if (h != hCfg && !(g_loadRecord && h == g_loadRecord->hCfgInfo) && !adopted) return FALSE;
    // A block shorter than the header is refused, so the header's fields can be read without
    // further size checks.
    return GlobalSize(h) >= CFGINFO_SIZE;
}

BOOL CfgAdoptForTest(HANDLE h, BOOL adopt) {
    if (!h) return FALSE;
    std::lock_guard<CacheMutex> l(cacheLock());
    HANDLE* slot = nullptr;
    for (HANDLE& a : g_adopted) {
        if (a == h) {
            if (!adopt) a = 0;
            return TRUE;
        }
        // The free slot is only remembered here, because the same handle may sit further on;
        // adopting twice must not fill two slots. Releasing an unknown handle succeeds, and
        // adopting into a full table fails.
        if (!a && !slot) slot = &a;
    }
    if (!adopt) return TRUE;
    if (!slot) return FALSE;
    *slot = h;
    return TRUE;
}

// The cache lock is held just for this call, while the header's own lock stays until
// CfgUnlockAttached. A caller that goes on reading must hold the cache itself, as CfgAccess does,
// or another thread may discard the block meanwhile.
const CFGINFO* CfgLockAttached(const DRVDEVMODE* pdm) {
    if (!pdm) return nullptr;
    std::lock_guard<CacheMutex> l(cacheLock());
    HANDLE h = pdm->hCfgInfo;
    if (!CfgHandleUsable(h)) return nullptr;
    return static_cast<const CFGINFO*>(GlobalLock(h));
}

void CfgUnlockAttached(const DRVDEVMODE* pdm, const CFGINFO* cfg) {
    if (!pdm || !cfg) return;
    // The handle is found from the pointer, not from pdm->hCfgInfo, which may have changed since
    // the lock was taken.
    HGLOBAL h = GlobalHandle(cfg);
    if (h) GlobalUnlock(h);
}

BOOL ValidCfgModel(const DRVDEVMODE* pdm) {
    if (!pdm) return FALSE;
    std::lock_guard<CacheMutex> l(cacheLock());
    if (!CfgModel) return FALSE;
    auto* text = static_cast<const char*>(GlobalLock(CfgModel));
    if (!text) return FALSE;
    // modelName holds at most 64 characters and no terminator when full, so
    // a longer product text is compared by its first 64.
    size_t have = GlobalSize(CfgModel);
    size_t cached = strnlen(text, have);
    if (cached > kModelNameMax) cached = kModelNameMax;
    size_t mine = strnlen(pdm->modelName, kModelNameMax);
    // Lengths are compared first, so "ABC" does not match "ABCD". An empty modelName matches
    // nothing, because SetCfgModel refuses an empty product text.
    BOOL same = cached == mine && std::memcmp(text, pdm->modelName, mine) == 0;
    GlobalUnlock(CfgModel);
    return same;
}

BOOL SetCfgModel(const CFGINFO* cfg) {
    if (!cfg) return FALSE;
    std::lock_guard<CacheMutex> l(cacheLock());
    SectionView v(cfg, SECT_PRODUCT);
    const char* text = nullptr;
    int len = ansiText(v, &text);
    // A configuration without a product text cannot be recognised later, so RetrieveDeviceInfo
    // treats this failure as a failed load.
    if (len <= 0) return FALSE;
    HGLOBAL h = GlobalAlloc(GHND, (SIZE_T)len + 1);
    auto* copy = h ? static_cast<char*>(GlobalLock(h)) : nullptr;
    if (!copy) {
        if (h) GlobalFree(h);
        return FALSE;
    }
    std::memcpy(copy, text, (size_t)len);
    copy[len] = 0;
    GlobalUnlock(h);
    // The old name is released once its replacement is complete; the failures above leave it in
    // place.
    if (CfgModel) GlobalFree(CfgModel);
    CfgModel = h;
    return TRUE;
}

BOOL BuildTreeConfig(DRVDEVMODE* pdm) { return TRUE; }

// Clears the handle in the given record only. Other records keep the old value, which is why
// handles are checked against hCfg before use. CfgModel may stay behind, as RetrieveDeviceInfo
// consults it only while hCfg is set.
void DiscardDeviceInfo(DRVDEVMODE* pdm) {
    std::lock_guard<CacheMutex> l(cacheLock());
    if (hCfg) freeConfig(hCfg);
    hCfg = 0;
    if (pdm) pdm->hCfgInfo = 0;
}

// On success pdm->hCfgInfo is the shared cached handle, which the caller must not free. On a model
// mismatch the old configuration goes before the load starts, so a failed load leaves the cache
// empty.
BOOL RetrieveDeviceInfo(DRVDEVMODE* pdm, LPCWSTR dataFile) {
    if (!pdm) return FALSE;
    std::lock_guard<CacheMutex> l(cacheLock());
    if (g_loadRecord) {
        // Called back by the plug-in during the load: the configuration in
        // the loading record is the only one there is; start no second load.
        return pdm == g_loadRecord && pdm->hCfgInfo && GlobalSize(pdm->hCfgInfo) >= CFGINFO_SIZE;
    }
    if (hCfg) {
        if (ValidCfgModel(pdm)) {
            pdm->hCfgInfo = hCfg;
            return TRUE;
        }
        DiscardDeviceInfo(pdm);
    }
    // Whatever the record carried is not ours: only a handle this load puts
    // there may be adopted.
    pdm->hCfgInfo = 0;
    // Set around the loader call alone: while it is set, CfgHandleUsable accepts this record's
    // handle and nested retrievals return above.
    g_loadRecord = pdm;
    BOOL verdict = g_loader ? g_loader(pdm, 0) : CfgLoadConfig(pdm, dataFile);
    g_loadRecord = nullptr;

    // The attached handle is examined whatever the verdict, since a loader that reports failure
    // may still have left a block to release.
    HGLOBAL h = pdm->hCfgInfo;
    CFGINFO* cfg = nullptr;
    if (h && GlobalSize(h) >= CFGINFO_SIZE) {
        cfg = static_cast<CFGINFO*>(GlobalLock(h));
        if (!cfg) freeConfig(h);
    }
    if (!cfg) {
        pdm->hCfgInfo = 0;
        return FALSE;
    }
    // Even a configuration with a failed verdict goes into hCfg first, so that DiscardDeviceInfo
    // below frees its header and sections and clears the record in one place.
    hCfg = h;
    if (verdict) verdict = SetCfgModel(cfg);
    // Unlocked before the verdict is acted on, because the discard may free this block.
    GlobalUnlock(h);
    BuildTreeConfig(pdm);
    if (!verdict) DiscardDeviceInfo(pdm);
    return verdict;
}

int GetModelName(DRVDEVMODE* pdm) {
    if (!pdm) return 0;
    std::lock_guard<CacheMutex> l(cacheLock());
    // The record being built has just been attached; its empty model name
    // would make RetrieveDeviceInfo load the configuration again.
    if (!CfgHandleUsable(pdm->hCfgInfo) && !RetrieveDeviceInfo(pdm, 0)) return 0;
    CfgAccess a(static_cast<const DRVDEVMODE*>(pdm));
    if (!a) return 0;
    SectionView v(a.get(), SECT_PRODUCT);
    const char* text = nullptr;
    int len = ansiText(v, &text);
    // A product text of 70 characters is cut to 64 and fills modelName without a terminator.
    // ValidCfgModel cuts the cached text the same way, so the shortened name still matches.
    if (len > kModelNameMax) len = kModelNameMax;
    std::memset(pdm->modelName, 0, sizeof pdm->modelName);
    if (len > 0) std::memcpy(pdm->modelName, text, (size_t)len);
    return len;
}

// For callers that keep configuration pointers across several calls. Each enter needs a leave on
// the same thread; pairs may nest, and other threads' accessors wait meanwhile.
void CfgCacheEnter(void) { cacheLock().lock(); }
void CfgCacheLeave(void) { cacheLock().unlock(); }

// Takes effect at the next load; a configuration already cached stays in use.
void ModelCache_SetLoader(PFN_CFGLOADER loader) {
    std::lock_guard<CacheMutex> l(cacheLock());
    g_loader = loader;
}

// Frees the cached configuration and its name but keeps the loader and the adopted handles. A
// later retrieval simply loads again.
void ModelCache_Shutdown(void) {
    std::lock_guard<CacheMutex> l(cacheLock());
    DiscardDeviceInfo(nullptr);
    if (CfgModel) GlobalFree(CfgModel);
    CfgModel = 0;
}

// Offset counts from the start of the entry. The copy is all or nothing: if the range is not
// available, out stays untouched and FALSE is returned.
BOOL CfgReadEntry(DRVDEVMODE* pdm, int section, LONG index, DWORD offset, LPVOID out, DWORD bytes) {
    if (!out || section < 0 || section >= SECT_COUNT) return FALSE;
    CfgAccess a(pdm, true);
    if (!a) return FALSE;
    SectionView v(a.get(), section);
    const BYTE* p = v.at(index, offset, bytes);
    if (!p) return FALSE;
    std::memcpy(out, p, bytes);
    return TRUE;
}

// Copies the descriptor, not the section's data. The hSection in the copy still belongs to the
// cache, so it must not be freed and is valid only until the configuration is replaced.
BOOL CfgGetSectInfo(DRVDEVMODE* pdm, int section, SECTINFO* out) {
    if (!out || section < 0 || section >= SECT_COUNT) return FALSE;
    CfgAccess a(pdm, true);
    if (!a) return FALSE;
    *out = a->sections[section];
    return TRUE;
}

// ---- flags and header values ---------------------------------------------------------------

BOOL IsCfgFlagSet(DRVDEVMODE* pdm, DWORD mask) { return flagOf(pdm, mask); }

BOOL GetApplyButtonVisibility(DRVDEVMODE* pdm, int which) {
    CfgAccess a(pdm, true);
    // Without a configuration the argument is the answer: non-zero, which asks about
    // CFGF_APPLYINPRINTERS, gives yes, and 0, which asks about CFGF_APPLYINAPPS, gives no.
    if (!a) return which;
    DWORD flags = a->flags;
    return (flags & (which ? CFGF_APPLYINPRINTERS : CFGF_APPLYINAPPS)) ? TRUE : FALSE;
}

BOOL GetHideROMFontFlag(DRVDEVMODE* pdm) { return flagOf(pdm, CFGF_HIDEROMFONTS); }
BOOL GetMonoDitherDefault(DRVDEVMODE* pdm) { return flagOf(pdm, CFGF_DEFAULTPRINTERDITHER); }
BOOL GetDuplexSupport(DRVDEVMODE* pdm) { return flagOf(pdm, CFGF_DUPLEX); }
BOOL GetCollateSupport(DRVDEVMODE* pdm) { return flagOf(pdm, CFGF_COLLATE); }
BOOL GetDefaultTextClip(DRVDEVMODE* pdm) { return flagOf(pdm, CFGF_TEXTCLIPPING); }
BOOL GetLandscapeReversal(DRVDEVMODE* pdm) { return flagOf(pdm, CFGF_LANDSCAPEMINUS90); }

BOOL GetPaperLockingDefault(DRVDEVMODE* pdm, int index) {
    if (index < 0 || index > 4) return FALSE;
    // The five locking flags are consecutive bits from CFGF_LOCKBOOKLET up, so index 2 tests the
    // bit two places higher. The range check keeps the shift off unrelated flags.
    return flagOf(pdm, CFGF_LOCKBOOKLET << index);
}

BOOL GetDeviceScaling(DRVDEVMODE* pdm) { return flagOf(pdm, CFGF_DRIVERSCALES); }
BOOL GetDeviceTranslation(DRVDEVMODE* pdm) { return flagOf(pdm, CFGF_DRIVERTRANSLATES); }
BOOL GetDriver_FillTraps(DRVDEVMODE* pdm) { return flagOf(pdm, CFGF_FILLTRAPS); }
// Each reports the keyword of its own name, so that layoutFlags bit 20
// (stroke traps) follows "StrokeTraps:" and bit 21 "RasterRotation:".
BOOL GetDriver_StrokeTraps(DRVDEVMODE* pdm) { return flagOf(pdm, CFGF_STROKETRAPS); }
BOOL GetDriver_RastRotate(DRVDEVMODE* pdm) { return flagOf(pdm, CFGF_RASTERROTATION); }
BOOL GetDriver_LoadBalance(DRVDEVMODE* pdm) { return flagOf(pdm, CFGF_LOADBALANCE); }
BOOL GetFullBleedDefault(DRVDEVMODE* pdm) { return flagOf(pdm, CFGF_FULLBLEED); }
BOOL GetPreviewDefault(DRVDEVMODE* pdm) { return flagOf(pdm, CFGF_PREVIEW); }

// Like the next two accessors, this takes a const record and loads nothing, so FALSE can also mean
// that no configuration is attached.
BOOL GetStapler(const DRVDEVMODE* pdm) {
    CfgAccess a(pdm);
    if (!a) return FALSE;
    DWORD flags = a->flags;
    return (flags & CFGF_STAPLER) ? TRUE : FALSE;
}

BOOL GetColorSpecified(const DRVDEVMODE* pdm) {
    CfgAccess a(pdm);
    if (!a) return FALSE;
    DWORD flags = a->flags;
    return (flags & CFGF_COLORDEVICE) ? TRUE : FALSE;
}

DWORD GetPrintRate(const DRVDEVMODE* pdm) {
    CfgAccess a(pdm);
    if (!a) return 0;
    return a->throughput;
}

DWORD IsColorDevice(DRVDEVMODE* pdm) {
    CfgAccess a(pdm, true);
    if (!a) return 0;
    DWORD emulation = a->emulation;
    // Returns the bit itself, 0x8000 or 0, so test it for non-zero, not against TRUE.
    return emulation & 0x8000u;
}

WORD GetDefaultEmulation(DRVDEVMODE* pdm) {
    CfgAccess a(pdm, true);
    if (!a) return 0;
    DWORD emulation = a->emulation;
    // For example, a stored 0xB008 becomes 0x8008 here, and 0xC008 when a renderer section exists.
    emulation &= ~(DWORD)0x3000u;
    // A description with a renderer name draws through drawing objects.
    if (a->sections[SECT_RENDERER].hSection) emulation |= 0x4000u;
    return (WORD)emulation;
}

BYTE GetDefaultFontSize(DRVDEVMODE* pdm) {
    CfgAccess a(pdm, true);
    if (!a) return 0;
    return a->fontPitch;
}

WORD GetDefaultFontMapping(DRVDEVMODE* pdm) {
    if (!pdm) return 0;
    bool hasBlock = false;
    WORD id = defaultWord(pdm, SECT_FONTMAP_ID, &hasBlock);
    if (hasBlock) return id;
    {
        // defaultWord reports no block both for a missing configuration and for a missing section.
        // This second look, without loading, tells them apart: the first gives 0, the second goes
        // on to the rule below.
        CfgAccess a(pdm, false);
        if (!a) return 0;
    }
    // Without font mappings a GDI printer has no fonts of its own.
    WORD e = pdm->emulation & (WORD)~0x4000u;
    // The record's own emulation decides, with the drawing-object bit removed: 0xC008 becomes
    // 0x8008 and suppresses font mapping, while any value other than 0x8 and 0x8008 selects
    // automatic matching.
    return (e == 0x8 || e == 0x8008) ? FONTMAP_SUPPRESS : FONTMAP_AUTOMATCHROM;
}

WORD GetDefaultDownloadMethod(DRVDEVMODE* pdm) {
    bool hasBlock = false;
    // The flag is ignored, so a description without download methods gives 0.
    return defaultWord(pdm, SECT_DLMETHOD_ID, &hasBlock);
}

DWORD CfgGetROMFontCount(DRVDEVMODE* pdm) {
    CfgAccess a(pdm, true);
    // The order matters: a null record gives an empty access, and the first test then keeps
    // pdm->fontMapping from being read.
    if (!a || pdm->fontMapping == FONTMAP_SUPPRESS) return 0;
    return a->romFontCount;
}

BOOL GetCustPaperLimits(DRVDEVMODE* pdm, LONG* minWidth, LONG* minHeight, LONG* maxWidth, LONG* maxHeight,
                        LONG* defWidth, LONG* defHeight) {
    LONG v[6] = {0, 0, 0, 0, 0, 0};
    BOOL ok = FALSE;
    {
        CfgAccess a(pdm, true);
        if (a) {
            ok = TRUE;
            // An index of -1 means the model has no custom page; the limits are then all 0 but the
            // call still succeeds.
            if (a->custPaperIndex != -1) {
                v[0] = a->custMinWidth;
                v[1] = a->custMinHeight;
                v[2] = a->custMaxWidth;
                v[3] = a->custMaxHeight;
                v[4] = a->custDefaultWidth;
                v[5] = a->custDefaultHeight;
            }
        }
    }
    // Each output is optional. Those given are written on failure too, with zeros, so callers need
    // the return value to tell the cases apart.
    LONG* out[6] = {minWidth, minHeight, maxWidth, maxHeight, defWidth, defHeight};
    for (int i = 0; i < 6; i++)
        if (out[i]) *out[i] = v[i];
    return ok;
}

// ---- papers, trays, resolutions ---------------------------------------------------------------

BOOL IsCustomPaperID(int paperId) { return paperId == PAPERID_CUSTOM; }

BOOL IsCustomPaperIndex(DRVDEVMODE* pdm, LONG index) {
    // custPaperIndex uses -1 for "none", so negative positions are turned away before being
    // compared with it.
    if (index < 0) return FALSE;
    CfgAccess a(pdm, true);
    if (!a) return FALSE;
    return CfgIsCustomPaperIndex(a.get(), index);
}

int GetPaperIndex(DRVDEVMODE* pdm, WORD paperId) { return findWord(pdm, SECT_PAPER_ID, paperId); }

int GetTrayIndex(DRVDEVMODE* pdm, WORD binId) { return findWord(pdm, SECT_TRAY_ID, binId); }

WORD GetFeed(DRVDEVMODE* pdm, int paperIndex) {
    CfgAccess a(pdm, true);
    if (!a || paperIndex < 0) return 0;
    SectionView v(a.get(), SECT_PAPER_DIMS);
    // Portrait records fill the first half of each 88-byte entry's run.
    const BYTE* p = v.ok() && (DWORD)paperIndex < v.count
                        ? v.base + (uint64_t)(DWORD)paperIndex * kDimRecordSize + offsetof(CFGPAPERDIM, feed)
                        : nullptr;
    // The count alone does not prove that the bytes exist, so the end of the word is checked
    // against the block as well.
    if (!p || (uint64_t)(p - v.base) + sizeof(WORD) > v.bytes) return 0;
    WORD w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Every output is optional, so a call with none gives the count for sizing the arrays, as
// ENV_CreateInputDM does. For n papers, sizes takes 2 * n LONGs, width before height.
int GetPaperList(DRVDEVMODE* pdm, WORD* ids, LONG* sizes, LPWSTR names, int* defaultIndex) {
    CfgAccess a(pdm, true);
    if (!a) return 0;
    const CFGINFO* cfg = a.get();
    DWORD n = cfg->sections[SECT_PAPER_ID].count;
    if (sizes) {
        SectionView dims(cfg, SECT_PAPER_DIMS);
        // Missing dimensions fail the whole call before ids or names are written.
        if (n && !dims.ok()) return 0;
        for (DWORD i = 0; i < n; i++) {
            LONG w = 0, h = 0;
            if (CfgIsCustomPaperIndex(cfg, (LONG)i)) {
                // The custom page has the size set in the record, not one from the configuration.
                w = pdm->customWidth;
                h = pdm->customHeight;
            } else {
                uint64_t at = (uint64_t)i * kDimRecordSize;
                if (i < dims.count && at + 8 <= dims.bytes) {
                    std::memcpy(&w, dims.base + at, 4);
                    std::memcpy(&h, dims.base + at + 4, 4);
                }
            }
            sizes[2 * i] = w;
            sizes[2 * i + 1] = h;
        }
    }
    if (ids) copyFixed(cfg, SECT_PAPER_ID, ids, sizeof(WORD), n);
    // Each name takes 128 bytes, that is 64 wide characters.
    if (names) copyFixed(cfg, SECT_PAPER_DISPLAY, names, 128, n);
    if (defaultIndex) *defaultIndex = cfg->sections[SECT_PAPER_ID].defaultEntry;
    return (int)n;
}

int GetBinList(DRVDEVMODE* pdm, WORD* ids, LPWSTR names, int* defaultIndex) {
    CfgAccess a(pdm, true);
    if (!a) return 0;
    const CFGINFO* cfg = a.get();
    DWORD n = cfg->sections[SECT_TRAY_DISPLAY].count;
    if (ids) {
        // The count comes from the display names, while copyFixed clears only as many slots as
        // there are ids. With 5 names and 3 ids, this is what makes the last two ids 0.
        std::memset(ids, 0, (size_t)n * sizeof(WORD));
        copyFixed(cfg, SECT_TRAY_ID, ids, sizeof(WORD), n);
    }
    // Tray names take 48 bytes each, that is 24 wide characters.
    if (names) copyFixed(cfg, SECT_TRAY_DISPLAY, names, 48, n);
    if (defaultIndex) *defaultIndex = cfg->sections[SECT_TRAY_DISPLAY].defaultEntry;
    return (int)n;
}

int GetResList(DRVDEVMODE* pdm, LONG* pairs, LPWSTR names, int* defaultIndex) {
    CfgAccess a(pdm, true);
    if (!a) return 0;
    const CFGINFO* cfg = a.get();
    SECTINFO display = cfg->sections[SECT_RES_DISPLAY];
    DWORD n = display.count;
    if (pairs) {
        std::memset(pairs, 0, (size_t)n * 2 * sizeof(LONG));
        copyFixed(cfg, SECT_RES_DPI, pairs, 2 * sizeof(LONG), n);
    }
    // Names keep the configuration's own slot width here, so the buffer needs count times the
    // entrySize that CfgGetSectInfo reports.
    if (names) copyBody(cfg, SECT_RES_DISPLAY, names, (uint64_t)n * display.entrySize);
    if (defaultIndex) *defaultIndex = display.defaultEntry;
    return (int)n;
}

// No limit applies: the buffer must hold the section's full totalSize.
BOOL CopySectionToBuf(const CFGINFO* cfg, int section, LPVOID buffer) {
    return copyBody(cfg, section, buffer, UINT64_MAX);
}

BOOL CopyHandleToBuf(LPVOID buffer, HGLOBAL block, DWORD bytes) {
    if (!buffer || !block) return FALSE;
    SIZE_T have = GlobalSize(block);
    const void* p = GlobalLock(block);
    if (!p) return FALSE;
    // All of the requested bytes get a value: for a 40-byte block and 64 requested, 40 are copied
    // and 24 zeroed.
    SIZE_T n = bytes < have ? bytes : have;
    std::memcpy(buffer, p, n);
    if (n < bytes) std::memset(static_cast<BYTE*>(buffer) + n, 0, bytes - n);
    GlobalUnlock(block);
    return TRUE;
}

// The caller provides slot bytes for every entry the section counts.
BOOL CopySectionToFixedSzBuf(const CFGINFO* cfg, int section, LPVOID buffer, DWORD slot) {
    return copyFixed(cfg, section, buffer, slot, UINT32_MAX);
}

// Returns the position of the paper whose display name equals the form's name exactly, or -1 for
// no match, a missing name or a handle the cache does not recognise.
int FormSupportedOnPrinter(HANDLE hCfgInfo, const FORM_INFO_1W* form) {
    if (!form || !form->pName) return -1;
    std::lock_guard<CacheMutex> l(cacheLock());
    if (!CfgHandleUsable(hCfgInfo)) return -1;
    auto* cfg = static_cast<const CFGINFO*>(GlobalLock(hCfgInfo));
    if (!cfg) return -1;
    int found = -1;
    {
        // The inner block ends the view before the header it was built from is unlocked.
        SectionView v(cfg, SECT_PAPER_DISPLAY);
        int wanted = lstrlenW(form->pName);
        DWORD chars = v.entrySize / 2;
        for (DWORD i = 0; v.ok() && i < v.count && found < 0; i++) {
            const BYTE* e = v.entry((LONG)i);
            if (!e) break;
            int k = 0;
            // Running up to and including wanted compares the terminator too: "A4" against "A4
            // Rotated" stops at the space. A stored name that fills its slot without a zero does
            // not match.
            for (; k < (int)chars && k <= wanted; k++) {
                WCHAR c;
                std::memcpy(&c, e + 2 * k, 2);
                if (c != form->pName[k]) break;
                if (c == 0) {
                    found = (int)i;
                    break;
                }
            }
        }
    }
    GlobalUnlock(hCfgInfo);
    return found;
}
