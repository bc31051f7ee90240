// The configuration image: encoder and validating decoder. Every reader of a
// stored image comes through BDD_LoadImage, so an image is checked once,
// completely, before any of it is used.
#include "config/bddimage.h"

#include <cstring>

namespace {

// Descriptor i of a raw header, read through a copy (the descriptors lie at
// offset 108 of a byte buffer).
SECTINFO RawDescriptor(const BYTE* header, int i) {
    SECTINFO s;
    std::memcpy(&s, header + offsetof(CFGINFO, sections) + sizeof(SECTINFO) * (size_t)i, sizeof s);
    return s;
}

}  // namespace

// The size goes out as 0 first and is set only once every test has passed, so a caller never sees
// a size from a rejected header.
BOOL BDD_CheckHeader(const BYTE* header, BDDSTORE store, DWORD* imageSize) {
    if (imageSize) *imageSize = 0;
    if (!header) return FALSE;
    HANDLE first;
    WORD version;
    std::memcpy(&first, header + offsetof(CFGINFO, hContext), sizeof first);
    std::memcpy(&version, header + offsetof(CFGINFO, version), sizeof version);
    if (first != 0 || version != CFG_VERSION) return FALSE;
    uint64_t total = BDD_HEADERSIZE;
    for (int i = 0; i < SECT_COUNT; i++) {
        SECTINFO s = RawDescriptor(header, i);
        // The product is taken in 64 bits so that it cannot wrap: a count of 0x80000000 with
        // 2-byte entries gives 0x100000000 and fails against a total of 0, which a 32-bit product
        // would have matched.
        uint64_t expect = (uint64_t)s.count * s.entrySize;
        if (i == SECT_PAGEPIXELS) expect *= 2;  // portrait run, then landscape run
        if (expect != s.totalSize) return FALSE;
        if (s.fixup > FIXUP_ANSINAMES) return FALSE;
        if (store == BDD_STORE_FILE && s.fixup != FIXUP_NONE) return FALSE;
        total += s.totalSize;
    }
    // The 64-bit sum is bounded before it is narrowed, so the cast below loses nothing.
    if (total > BDD_MAXIMAGE) return FALSE;
    if (imageSize) *imageSize = (DWORD)total;
    return TRUE;
}

BOOL BDD_LoadImage(CFGINFO* cfg, const BYTE* image, SIZE_T size, BDDSTORE store) {
    if (!cfg) return FALSE;
    DWORD need = 0;
    // The order matters: the size test comes before BDD_CheckHeader, which reads a whole header,
    // and need holds the image's size only after that check succeeds. Bytes beyond need are
    // ignored.
    if (!image || size < BDD_HEADERSIZE || !BDD_CheckHeader(image, store, &need) || size < need) {
        std::memset(cfg, 0, sizeof *cfg);
        return FALSE;
    }
    std::memcpy(cfg, image, BDD_HEADERSIZE);
    // AllocSectionHandles clears the stored handles and marks first.
    if (!AllocSectionHandles(cfg->sections, SECT_COUNT) || !LockSectionHandles(cfg->sections, SECT_COUNT)) {
        // Either call may have stopped partway, so both are undone, locks before blocks, and the
        // header is then cleared so that no freed handle stays in it.
        UnlockSectionHandles(cfg->sections, SECT_COUNT);
        FreeSectionHandles(cfg->sections, SECT_COUNT);
        std::memset(cfg, 0, sizeof *cfg);
        return FALSE;
    }
    // The bodies lie back to back in section order and an empty section takes no bytes: with
    // totals 10, 0 and 6 the first body starts at 1600 and the third at 1610. BDD_BuildImage
    // writes the same layout.
    SIZE_T at = BDD_HEADERSIZE;
    BOOL ok = TRUE;
    for (int i = 0; i < SECT_COUNT && ok; i++) {
        SECTINFO* s = &cfg->sections[i];
        if (!s->totalSize) continue;
        void* body = SECTINFO_Address(s);
        if (body)
            std::memcpy(body, image + at, s->totalSize);
        else
            ok = FALSE;
        at += s->totalSize;
    }
    // On success the blocks stay allocated but unlocked, and belong to cfg; the caller releases
    // them with FreeSectionHandles.
    UnlockSectionHandles(cfg->sections, SECT_COUNT);
    if (!ok) {
        FreeSectionHandles(cfg->sections, SECT_COUNT);
        std::memset(cfg, 0, sizeof *cfg);
    }
    return ok;
}

BOOL BDD_LoadImageFile(CFGINFO* cfg, HANDLE hFile) {
    if (!cfg) return FALSE;
    BOOL ok = FALSE;
    BYTE header[BDD_HEADERSIZE];
    DWORD got = 0, need = 0, high = 0;
    DWORD fileSize = (hFile && hFile != INVALID_HANDLE_VALUE) ? GetFileSize(hFile, &high) : INVALID_FILE_SIZE;
    // Each test relies on the ones before it: the header is read only from a file long enough to
    // hold one, and need is compared only after the header has been checked. A non-zero high part
    // means 4 GB or more and is refused.
    if (fileSize != INVALID_FILE_SIZE && high == 0 && fileSize >= BDD_HEADERSIZE &&
        SetFilePointer(hFile, 0, nullptr, FILE_BEGIN) == 0 && ReadFile(hFile, header, sizeof header, &got, nullptr) &&
        got == sizeof header && BDD_CheckHeader(header, BDD_STORE_FILE, &need) && fileSize >= need) {
        // The header has told how much to read; the file has that much.
        HGLOBAL h = GlobalAlloc(GHND, need);
        auto* image = static_cast<BYTE*>(h ? GlobalLock(h) : nullptr);
        if (image) {
            std::memcpy(image, header, sizeof header);
            DWORD rest = need - BDD_HEADERSIZE;
            got = 0;
            // An image with no bodies is complete with its header, so nothing more is read;
            // otherwise a short read counts as failure.
            if (rest == 0 || (ReadFile(hFile, image + BDD_HEADERSIZE, rest, &got, nullptr) && got == rest))
                ok = BDD_LoadImage(cfg, image, need, BDD_STORE_FILE);
            GlobalUnlock(h);
        }
        if (h) GlobalFree(h);
    }
    // BDD_LoadImage clears cfg when it fails, but the failures before that call leave it
    // untouched, so it is cleared here for all of them.
    if (!ok) std::memset(cfg, 0, sizeof *cfg);
    return ok;
}

uint64_t BDD_BodySize(const CFGINFO* cfg) {
    uint64_t sum = 0;
    if (!cfg) return 0;
    for (int i = 0; i < SECT_COUNT; i++) sum += cfg->sections[i].totalSize;
    return sum;
}

// The configuration itself is only read. The caller owns the returned block and frees it with
// GlobalFree.
HGLOBAL BDD_BuildImage(const CFGINFO* cfg, DWORD* imageSize) {
    if (imageSize) *imageSize = 0;
    if (!cfg) return 0;
    uint64_t total = BDD_HEADERSIZE + BDD_BodySize(cfg);
    if (total > BDD_MAXIMAGE) return 0;
    HGLOBAL h = GlobalAlloc(GHND, (SIZE_T)total);
    auto* image = static_cast<BYTE*>(h ? GlobalLock(h) : nullptr);
    if (!image) {
        if (h) GlobalFree(h);
        return 0;
    }
    std::memcpy(image, cfg, BDD_HEADERSIZE);
    auto* header = reinterpret_cast<CFGINFO*>(image);
    // The copied header still carries the live context and section handles, which mean nothing
    // once stored; BDD_CheckHeader also refuses an image whose first field is not 0.
    header->hContext = 0;
    header->version = CFG_VERSION;
    for (int i = 0; i < SECT_COUNT; i++) {
        header->sections[i].hSection = 0;
        header->sections[i].lockedMark = 0;
    }
    BOOL ok = TRUE;
    SIZE_T at = BDD_HEADERSIZE;
    for (int i = 0; i < SECT_COUNT && ok; i++) {
        const SECTINFO& s = cfg->sections[i];
        if (!s.totalSize) continue;
        const void* body = s.hSection ? GlobalLock(s.hSection) : nullptr;
        // The block may be larger than asked for, so only a smaller one is an error; the copy
        // would otherwise read past its end.
        if (body && GlobalSize(s.hSection) >= s.totalSize) {
            std::memcpy(image + at, body, s.totalSize);
            at += s.totalSize;
        } else {
            ok = FALSE;
        }
        // The lock is released on the failing path too, whenever it was obtained.
        if (body) GlobalUnlock(s.hSection);
    }
    GlobalUnlock(h);
    if (!ok) {
        GlobalFree(h);
        return 0;
    }
    if (imageSize) *imageSize = (DWORD)total;
    return h;
}

BOOL BDD_PaperIdsResolved(const CFGINFO* cfg) {
    if (!cfg) return FALSE;
    const SECTINFO& s = cfg->sections[SECT_PAPER_ID];
    // This test comes before the ids are looked at, because a zero id is acceptable while the
    // fix-up is pending.
    if (s.fixup == FIXUP_PAPERIDS) return TRUE;
    if (s.count == 0) return TRUE;
    // An entry must hold at least the WORD read from its start, and all entries must lie within
    // the total, which is compared with the block's real size below.
    if (!s.hSection || s.entrySize < sizeof(WORD) || (uint64_t)s.count * s.entrySize > s.totalSize) return FALSE;
    const auto* ids = static_cast<const BYTE*>(GlobalLock(s.hSection));
    if (!ids) return FALSE;
    BOOL ok = GlobalSize(s.hSection) >= s.totalSize;
    for (DWORD i = 0; ok && i < s.count; i++) {
        WORD id;
        std::memcpy(&id, ids + (SIZE_T)i * s.entrySize, sizeof id);
        if (id == 0) ok = FALSE;
    }
    GlobalUnlock(s.hSection);
    return ok;
}

BOOL BDD_FixupsPending(const CFGINFO* cfg) {
    if (!cfg) return FALSE;
    for (int i = 0; i < SECT_COUNT; i++)
        if (cfg->sections[i].fixup != FIXUP_NONE) return TRUE;
    return FALSE;
}

BOOL MakeCfgBinaryName(LPCWSTR path, LPWSTR buffer, DWORD capacity, int kind) {
    if (!path || !buffer || capacity == 0) return FALSE;
    const WCHAR* ext = kind == CFGBIN_BDD ? u"bdd" : kind == CFGBIN_PTR ? u"ptr" : nullptr;
    if (!ext) return FALSE;
    DWORD len = (DWORD)lstrlenW(path);
    // The minimum length keeps len - 3 from wrapping below zero. The capacity counts characters
    // with the terminator: "grid.pdd" has 8 and needs 9.
    if (len < 3 || len + 1 > capacity) return FALSE;
    // The terminator is copied with the path, so overwriting the three characters before it leaves
    // the string ended.
    std::memcpy(buffer, path, sizeof(WCHAR) * (len + 1));
    std::memcpy(buffer + len - 3, ext, sizeof(WCHAR) * 3);
    return TRUE;
}
