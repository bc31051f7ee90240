// Fills configuration sections by hand for the tests, in the entry
// encodings the configuration uses. The owner supplies sect(i).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "config/cfginfo.h"

template <class Owner>
struct SectionFill {
    // A section whose block holds the given bytes (runs: section 40 holds
    // two runs past its entry count).
    void raw(int i, DWORD count, DWORD entrySize, const void* bytes, DWORD fixup = FIXUP_NONE, DWORD runs = 1) {
        SECTINFO& s = static_cast<Owner*>(this)->sect(i);
        if (s.hSection) GlobalFree(s.hSection);
        s = SECTINFO{};
        s.count = count;
        s.entrySize = entrySize;
        s.totalSize = count * entrySize * runs;
        s.fixup = fixup;
        if (s.totalSize) {
            s.hSection = GlobalAlloc(GHND, s.totalSize);
            std::memcpy(GlobalLock(s.hSection), bytes, s.totalSize);
            GlobalUnlock(s.hSection);
        }
    }

    // Wide text entries in slots of (longest + 1) * 2 bytes.
    void wide(int i, const std::vector<std::u16string>& texts) {
        DWORD size = (DWORD)(longest(texts) + 1) * 2;
        std::vector<BYTE> body(size * texts.size());
        for (size_t k = 0; k < texts.size(); k++) std::memcpy(&body[k * size], texts[k].data(), texts[k].size() * 2);
        raw(i, (DWORD)texts.size(), size, body.data());
    }

    // Wide-text slots as the compiler leaves them: ANSI text with a 16-bit
    // zero at byte 2 x length, widening pending.
    void ansiPending(int i, const std::vector<std::string>& texts) {
        ansiSlots(i, texts, (DWORD)(longest(texts) + 1) * 2, FIXUP_ANSINAMES);
    }

    // ANSI text entries in slots of longest + 1 bytes.
    void ansi(int i, const std::vector<std::string>& texts) {
        ansiSlots(i, texts, (DWORD)longest(texts) + 1, FIXUP_NONE);
    }

    void words(int i, const std::vector<WORD>& values, DWORD fixup = FIXUP_NONE) {
        raw(i, (DWORD)values.size(), 2, values.data(), fixup);
    }

private:
    template <class S>
    static size_t longest(const std::vector<S>& texts) {
        size_t n = 0;
        for (auto& t : texts) n = t.size() > n ? t.size() : n;
        return n;
    }
    void ansiSlots(int i, const std::vector<std::string>& texts, DWORD size, DWORD fixup) {
        std::vector<BYTE> body(size * texts.size());
        for (size_t k = 0; k < texts.size(); k++) std::memcpy(&body[k * size], texts[k].data(), texts[k].size());
        raw(i, (DWORD)texts.size(), size, body.data(), fixup);
    }
};
