// A configuration section's block, locked for the life of the view, for
// the readers of the compiled configuration in every library.
#pragma once

#include <cstdint>
#include <cstring>

#include "config/cfginfo.h"

// One section's block, locked for the life of the view; bytes is the
// smaller of the section's total and the block's real size.
struct SectionView {
    HGLOBAL h = 0;
    const BYTE* base = nullptr;
    DWORD bytes = 0;
    DWORD count = 0;
    DWORD entrySize = 0;
    LONG defaultEntry = 0;

    SectionView(const CFGINFO* cfg, int section) {
        if (!cfg || section < 0 || section >= SECT_COUNT) return;
        SECTINFO s = cfg->sections[section];
        count = s.count;
        entrySize = s.entrySize;
        defaultEntry = s.defaultEntry;
        if (!s.hSection || !s.totalSize) return;
        SIZE_T real = GlobalSize(s.hSection);
        base = static_cast<const BYTE*>(GlobalLock(s.hSection));
        if (!base) return;
        h = s.hSection;
        bytes = (DWORD)(real < s.totalSize ? real : s.totalSize);
    }
    ~SectionView() {
        if (base) GlobalUnlock(h);
    }
    SectionView(const SectionView&) = delete;
    SectionView& operator=(const SectionView&) = delete;

    bool ok() const { return base != nullptr; }
    bool inRange(LONG i) const { return i >= 0 && (DWORD)i < count; }

    // Bytes [offset, offset + n) of the block, or NULL outside it.
    const BYTE* raw(uint64_t offset, uint64_t n) const {
        if (!base || offset + n > bytes) return nullptr;
        return base + offset;
    }
    // Bytes [offset, offset + n) of entry i, or NULL.
    const BYTE* at(LONG i, DWORD offset, DWORD n) const {
        if (!inRange(i) || (uint64_t)offset + n > entrySize) return nullptr;
        return raw((uint64_t)(DWORD)i * entrySize + offset, n);
    }
    const BYTE* entry(LONG i) const { return at(i, 0, entrySize); }

    bool word(LONG i, WORD* out) const {
        const BYTE* p = at(i, 0, sizeof(WORD));
        if (p) std::memcpy(out, p, sizeof(WORD));
        return p != nullptr;
    }
    // The 32-bit value at offset of entry i.
    bool dword(LONG i, DWORD offset, LONG* out) const {
        const BYTE* p = at(i, offset, sizeof(LONG));
        if (p) std::memcpy(out, p, sizeof(LONG));
        return p != nullptr;
    }
    bool longAt(uint64_t offset, LONG* out) const {
        const BYTE* p = raw(offset, sizeof(LONG));
        if (p) std::memcpy(out, p, sizeof(LONG));
        return p != nullptr;
    }
    // The ANSI text of entry i (bounded by its slot): its length, the text
    // through *text; -1 when the entry is missing.
    int ansi(LONG i, const char** text) const {
        const BYTE* e = entry(i);
        if (!e) return -1;
        const void* z = std::memchr(e, 0, entrySize);
        *text = reinterpret_cast<const char*>(e);
        return z ? (int)(static_cast<const BYTE*>(z) - e) : (int)entrySize;
    }
    // The wide text of entry i, copied with its terminator into out (cap
    // characters, cut to fit); its length, -1 when the entry is missing.
    int wide(LONG i, WCHAR* out, int cap) const {
        const BYTE* e = entry(i);
        if (!e || cap <= 0) return -1;
        int n = 0;
        for (DWORD k = 0; 2 * k + 1 < entrySize && n < cap - 1; k++) {
            WCHAR c;
            std::memcpy(&c, e + 2 * k, 2);
            if (!c) break;
            out[n++] = c;
        }
        out[n] = 0;
        return n;
    }
};
