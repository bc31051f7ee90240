// Helpers of the compiler and cache tests: descriptions compiled into a
// configuration block, and little-endian reads of images and blocks.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/cfginfo.h"
#include "config/pddcache.h"
#include "testutil.h"

namespace pddcomp_test {

inline std::string ReadFixture(const char* name) {
    std::ifstream in(std::string(NARVO_FIXTURES) + "/cfg/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::vector<BYTE> ReadNative(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline LONG I32(const BYTE* p, size_t at) {
    LONG v;
    std::memcpy(&v, p + at, 4);
    return v;
}
inline DWORD U32(const BYTE* p, size_t at) { return (DWORD)I32(p, at); }
inline WORD U16(const BYTE* p, size_t at) {
    WORD v;
    std::memcpy(&v, p + at, 2);
    return v;
}

// The bytes of a section's block.
inline std::vector<BYTE> Body(const SECTINFO& s) {
    std::vector<BYTE> out;
    if (!s.hSection || !s.totalSize) return out;
    auto* p = static_cast<const BYTE*>(GlobalLock(s.hSection));
    if (!p) return out;
    out.assign(p, p + s.totalSize);
    GlobalUnlock(s.hSection);
    return out;
}

// Entry k of a section read as ANSI text (a wide section before widening,
// or an ANSI section).
inline std::string AnsiAt(const SECTINFO& s, DWORD k) {
    std::vector<BYTE> b = Body(s);
    std::string out;
    for (DWORD j = 0; j < s.entrySize && (size_t)k * s.entrySize + j < b.size(); j++) {
        char c = (char)b[(size_t)k * s.entrySize + j];
        if (!c) break;
        out += c;
    }
    return out;
}

inline std::u16string WideAt(const SECTINFO& s, DWORD k) {
    std::vector<BYTE> b = Body(s);
    std::u16string out;
    for (DWORD j = 0; 2 * j + 1 < s.entrySize && (size_t)k * s.entrySize + 2 * j + 1 < b.size(); j++) {
        char16_t c;
        std::memcpy(&c, &b[(size_t)k * s.entrySize + 2 * j], 2);
        if (!c) break;
        out += c;
    }
    return out;
}

inline std::vector<WORD> Words(const SECTINFO& s) {
    std::vector<BYTE> b = Body(s);
    std::vector<WORD> out;
    for (DWORD k = 0; k < s.count && (size_t)(k + 1) * s.entrySize <= b.size(); k++)
        out.push_back(U16(b.data(), (size_t)k * s.entrySize));
    return out;
}

// A description (its first line supplied unless the body has one) written
// to a Windows path and compiled into a fresh configuration block; the
// blocks are freed at the end.
class Compiled {
public:
    explicit Compiled(const std::string& body, const char* path = "C:\\cfgtest\\comp.pdd") {
        std::string text = body.compare(0, 5, "*PDD-") == 0 ? body : "*PDD-NRQ: 1.0\r\n" + body;
        WriteNativeFile(RootPath(path), text);
        h = DDIStartup(0);
        cfg = h ? static_cast<CFGINFO*>(GlobalLock(h)) : nullptr;
        if (!cfg) return;
        std::u16string wpath = W(path);
        ok = DDIReadPDDFile(0, h, cfg, wpath.c_str());
    }
    ~Compiled() {
        if (cfg) {
            FreeSectionHandles(cfg->sections, SECT_COUNT);
            GlobalUnlock(h);
        }
        if (h) GlobalFree(h);
    }
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;

    const SECTINFO& sect(int i) const { return cfg->sections[i]; }
    const BYTE* bytes() const { return reinterpret_cast<const BYTE*>(cfg); }

    HGLOBAL h = 0;
    CFGINFO* cfg = nullptr;
    BOOL ok = FALSE;
};

}  // namespace pddcomp_test
