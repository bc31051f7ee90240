// The section store: the blocks behind the configuration's descriptors, the
// element accessors that read one entry through a DEVMODE, and the header
// block's lifetime.
#include <cstring>

#include "config/cfginfo.h"
#include "config/devmode.h"
#include "config/modelcache.h"

// ---- descriptor locking ------------------------------------------------------

LPVOID SECTINFO_Lock(SECTINFO* s) {
    if (!s || !s->hSection) return nullptr;
    LPVOID p = GlobalLock(s->hSection);
    if (!p) return nullptr;
    s->lockedMark = 1;
    return p;
}

void SECTINFO_Unlock(SECTINFO* s) {
    if (!s || !s->lockedMark) return;
    if (s->hSection) GlobalUnlock(s->hSection);
    s->lockedMark = 0;
}

LPVOID SECTINFO_Address(const SECTINFO* s) {
    if (!s || !s->hSection || !s->lockedMark) return nullptr;
    LPVOID p = GlobalLock(s->hSection);
    if (p) GlobalUnlock(s->hSection);
    return p;
}

// ---- section store -----------------------------------------------------------

void InitSectionInfo(SECTINFO* descriptors, int count) {
    if (!descriptors || count <= 0) return;
    std::memset(descriptors, 0, sizeof(SECTINFO) * (size_t)count);
}

// The handles of a stored image mean nothing here, so they are cleared before
// any block is made.
BOOL AllocSectionHandles(SECTINFO* descriptors, int count) {
    if (!descriptors || count <= 0) return FALSE;
    for (int i = 0; i < count; i++) {
        descriptors[i].hSection = 0;
        descriptors[i].lockedMark = 0;
    }
    for (int i = 0; i < count; i++) {
        if (descriptors[i].totalSize == 0) continue;
        HGLOBAL h = GlobalAlloc(GHND, descriptors[i].totalSize);
        if (!h) return FALSE;
        descriptors[i].hSection = h;
    }
    return TRUE;
}

BOOL LockSectionHandles(SECTINFO* descriptors, int count) {
    if (!descriptors || count <= 0) return FALSE;
    for (int i = 0; i < count; i++) {
        if (!descriptors[i].hSection) continue;
        if (!SECTINFO_Lock(&descriptors[i])) return FALSE;
    }
    return TRUE;
}

void UnlockSectionHandles(SECTINFO* descriptors, int count) {
    if (!descriptors || count <= 0) return;
    for (int i = 0; i < count; i++) SECTINFO_Unlock(&descriptors[i]);
}

void FreeSectionHandles(SECTINFO* descriptors, int count) {
    if (!descriptors || count <= 0) return;
    for (int i = 0; i < count; i++) {
        if (!descriptors[i].hSection) continue;
        GlobalFree(descriptors[i].hSection);
        descriptors[i].hSection = 0;
        descriptors[i].lockedMark = 0;
    }
}

// The calculator has left the longest text length (or a preset) in the entry
// size; this turns it into the section's three numbers. A section whose value
// or list is empty gets no block.
void SetSizeInfo(SECTINFO* descriptors, const SECTSIZESPEC* specs, int specCount, int entryCount) {
    if (!descriptors || !specs) return;
    for (int k = 0; k < specCount; k++) {
        const SECTSIZESPEC& spec = specs[k];
        if (spec.section < 0 || spec.section >= SECT_COUNT) continue;
        SECTINFO& s = descriptors[spec.section];
        int64_t value = s.entrySize;
        int64_t size = (value + spec.addend) * spec.multiplier;
        int64_t total = size * (int64_t)entryCount;
        if (value == 0 || entryCount <= 0 || size <= 0 || total > (int64_t)0xFFFFFFFFu) {
            s.count = 0;
            s.entrySize = 0;
            s.totalSize = 0;
            continue;
        }
        s.count = (DWORD)entryCount;
        s.entrySize = (DWORD)size;
        s.totalSize = (DWORD)total;
    }
}

// ---- duplicates ----------------------------------------------------------------

SECTINFO* DuplicateSectInfo(const SECTINFO* s, CFGINFO* cfg, HANDLE hPrinter) {
    if (!s) return nullptr;
    HGLOBAL hCopy = GlobalAlloc(GHND, sizeof(SECTINFO));
    if (!hCopy) return nullptr;
    auto* copy = static_cast<SECTINFO*>(GlobalLock(hCopy));
    if (!copy) {
        GlobalFree(hCopy);
        return nullptr;
    }
    *copy = *s;
    copy->hSection = 0;
    copy->lockedMark = 0;
    if (s->hSection && s->totalSize) {
        HGLOBAL hBody = GlobalAlloc(GHND, s->totalSize);
        void* body = hBody ? GlobalLock(hBody) : nullptr;
        const void* src = body ? GlobalLock(s->hSection) : nullptr;
        if (!src) {
            if (body) GlobalUnlock(hBody);
            if (hBody) GlobalFree(hBody);
            GlobalUnlock(hCopy);
            GlobalFree(hCopy);
            return nullptr;
        }
        SIZE_T have = GlobalSize(s->hSection);
        std::memcpy(body, src, have < s->totalSize ? have : s->totalSize);
        GlobalUnlock(s->hSection);
        copy->hSection = hBody;
        copy->lockedMark = 1;  // stays locked until DeleteDuplicateSect
    }
    UpdateSectInfo(copy, cfg, hPrinter);
    return copy;
}

void DeleteDuplicateSect(SECTINFO* copy) {
    if (!copy) return;
    if (copy->hSection) {
        if (copy->lockedMark) GlobalUnlock(copy->hSection);
        GlobalFree(copy->hSection);
    }
    HGLOBAL h = GlobalHandle(copy);
    if (!h) return;
    GlobalUnlock(h);
    GlobalFree(h);
}

// ---- header lifetime ---------------------------------------------------------------

HGLOBAL DDIStartup(DWORD ignored) { return GlobalAlloc(GHND, CFGINFO_SIZE); }

int DDIShutdown(HGLOBAL ignored) { return 0; }

HANDLE DDISetCfgHandle(const DRVDEVMODE* pdm, HANDLE h) { return pdm ? pdm->hCfgInfo : 0; }

BOOL CfgIsCustomPaperIndex(const CFGINFO* cfg, LONG index) {
    // No paper has a negative index; without the guard -1 would match a
    // configuration that has no custom page.
    if (!cfg || index < 0) return FALSE;
    return index == cfg->custPaperIndex || index == cfg->custAliasIndex;
}

// ---- element accessors ----------------------------------------------------------------

namespace {

// The configuration and one section's block, locked for one accessor call.
struct HeldEntry {
    HGLOBAL hCfg = 0;
    HGLOBAL hBlock = 0;
    const BYTE* entry = nullptr;
    DWORD entrySize = 0;

    ~HeldEntry() {
        if (hBlock) GlobalUnlock(hBlock);
        if (hCfg) GlobalUnlock(hCfg);
    }

    // Locks the record's configuration and the block holding entry index of
    // the section; false when any of them is missing or out of range. A
    // handle that is not the cache's (stale, or from another process) is
    // never locked.
    bool hold(const DRVDEVMODE* pdm, int index, int section) {
        if (!pdm || section < 0 || section >= SECT_COUNT || index < 0) return false;
        if (!CfgHandleUsable(pdm->hCfgInfo)) return false;
        auto* cfg = static_cast<CFGINFO*>(GlobalLock(pdm->hCfgInfo));
        if (!cfg) return false;
        hCfg = pdm->hCfgInfo;
        const SECTINFO& s = cfg->sections[section];
        if ((DWORD)index >= s.count || !s.hSection || s.entrySize == 0) return false;
        uint64_t end = ((uint64_t)index + 1) * s.entrySize;
        if (end > s.totalSize || end > GlobalSize(s.hSection)) return false;
        auto* base = static_cast<const BYTE*>(GlobalLock(s.hSection));
        if (!base) return false;
        hBlock = s.hSection;
        entry = base + (uint64_t)index * s.entrySize;
        entrySize = s.entrySize;
        return true;
    }
};

// Length of a text in a slot of bytes; -1 when the slot holds no terminator.
int wideLength(const BYTE* slot, DWORD bytes) {
    DWORD cap = bytes / 2;
    for (DWORD i = 0; i < cap; i++) {
        WCHAR c;
        std::memcpy(&c, slot + 2 * i, 2);
        if (c == 0) return (int)i;
    }
    return -1;
}

int ansiLength(const BYTE* slot, DWORD bytes) {
    const void* z = std::memchr(slot, 0, bytes);
    return z ? (int)(static_cast<const BYTE*>(z) - slot) : -1;
}

}  // namespace

// Copies at most capacity - 1 characters and a terminator; capacity 0 asks
// for the size needed.
int GetString(LPCWSTR source, LPWSTR buffer, int capacity) {
    if (!source || capacity < 0) return 0;
    int len = 0;
    while (source[len]) len++;
    if (capacity == 0) return len + 1;
    if (!buffer) return 0;
    int n = len < capacity - 1 ? len : capacity - 1;
    std::memcpy(buffer, source, sizeof(WCHAR) * (size_t)n);
    buffer[n] = 0;
    return n + 1;
}

// The same for ANSI text, widened with the ANSI code page (one character per
// byte, so the first capacity - 1 bytes give the first characters).
int GetStringA2W(LPCSTR source, LPWSTR buffer, int capacity) {
    if (!source || capacity < 0) return 0;
    int len = (int)std::strlen(source);
    if (capacity == 0) return len + 1;
    if (!buffer) return 0;
    int n = len < capacity - 1 ? len : capacity - 1;
    if (n > 0) n = MultiByteToWideChar(CP_ACP, 0, source, n, buffer, n);
    buffer[n] = 0;
    return n + 1;
}

int SECTINFO_GetStringTCHAR(const DRVDEVMODE* pdm, BOOL ansi, LPWSTR buffer, int capacity, int index, int section,
                            DWORD ignored) {
    if (capacity < 0) return 0;
    HeldEntry held;
    if (!held.hold(pdm, index, section)) return 0;
    if (ansi) {
        // The slot is checked for its terminator so that a broken image
        // cannot make the copy read past the entry.
        if (ansiLength(held.entry, held.entrySize) < 0) return 0;
        return GetStringA2W(reinterpret_cast<LPCSTR>(held.entry), buffer, capacity);
    }
    int len = wideLength(held.entry, held.entrySize);
    if (len < 0 || ((uintptr_t)held.entry & 1)) return 0;
    if (len == 0) {
        if (buffer && capacity > 0) buffer[0] = 0;
        return 0;
    }
    // Entries of a wide section are 2-byte aligned inside their block (an
    // odd entry size only comes from a broken image and is refused above).
    return GetString(reinterpret_cast<LPCWSTR>(held.entry), buffer, capacity);
}

int SECTINFO_GetString(const DRVDEVMODE* pdm, LPWSTR buffer, int capacity, int index, int section) {
    return SECTINFO_GetStringTCHAR(pdm, FALSE, buffer, capacity, index, section, 0);
}

int SECTINFO_GetStringA2W(const DRVDEVMODE* pdm, LPWSTR buffer, int capacity, int index, int section) {
    return SECTINFO_GetStringTCHAR(pdm, TRUE, buffer, capacity, index, section, 0);
}

WORD SECTINFO_GetWord(const DRVDEVMODE* pdm, int index, int section, DWORD ignored) {
    HeldEntry held;
    if (!held.hold(pdm, index, section) || held.entrySize < sizeof(WORD)) return 0;
    WORD w;
    std::memcpy(&w, held.entry, sizeof w);
    return w;
}

int SECTINFO_GetEntryCount(const DRVDEVMODE* pdm, int section) {
    if (!pdm || section < 0 || section >= SECT_COUNT || !CfgHandleUsable(pdm->hCfgInfo)) return 0;
    auto* cfg = static_cast<const CFGINFO*>(GlobalLock(pdm->hCfgInfo));
    if (!cfg) return 0;
    int n = (int)cfg->sections[section].count;
    GlobalUnlock(pdm->hCfgInfo);
    return n;
}

int SECTINFO_GetDefaultEntry(const DRVDEVMODE* pdm, int section) {
    if (!pdm || section < 0 || section >= SECT_COUNT || !CfgHandleUsable(pdm->hCfgInfo)) return -1;
    auto* cfg = static_cast<const CFGINFO*>(GlobalLock(pdm->hCfgInfo));
    if (!cfg) return -1;
    int d = cfg->sections[section].defaultEntry;
    GlobalUnlock(pdm->hCfgInfo);
    return d;
}

void SECTINFO_SlotName(const BYTE* slot, DWORD entrySize, DWORD fixup, WCHAR* out, int cap) {
    if (cap < 1) return;
    out[0] = 0;
    if (!slot) return;
    int n = 0;
    if (fixup == FIXUP_ANSINAMES) {
        while (n < cap - 1 && (DWORD)n < entrySize && slot[n]) n++;
        if (n) n = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(slot), n, out, n);
    } else {
        while (n < cap - 1 && (DWORD)(2 * n + 1) < entrySize) {
            WCHAR c;
            std::memcpy(&c, slot + 2 * n, 2);
            if (!c) break;
            out[n++] = c;
        }
    }
    out[n < 0 ? 0 : n] = 0;
}
