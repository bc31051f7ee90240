// Builds compiled configurations by hand for the configuration tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "config/cfginfo.h"
#include "config/devmode.h"
#include "config/modelcache.h"

// A header block from DDIStartup with sections set one by one; freed with
// its section blocks at the end of the test. The readers of a record's
// configuration honour only the model cache's handles, so the block is
// adopted for its life.
struct CfgBuilder {
    HGLOBAL h = 0;
    CFGINFO* cfg = nullptr;

    CfgBuilder() {
        h = DDIStartup(0);
        cfg = static_cast<CFGINFO*>(GlobalLock(h));
        cfg->version = CFG_VERSION;
        cfg->custPaperIndex = -1;
        cfg->custAliasIndex = -1;
        CfgAdoptForTest(h, TRUE);
    }
    ~CfgBuilder() {
        CfgAdoptForTest(h, FALSE);
        FreeSectionHandles(cfg->sections, SECT_COUNT);
        GlobalUnlock(h);
        GlobalFree(h);
    }
    CfgBuilder(const CfgBuilder&) = delete;
    CfgBuilder& operator=(const CfgBuilder&) = delete;

    SECTINFO& sect(int i) { return cfg->sections[i]; }

    // A section whose block holds the given bytes.
    void raw(int i, DWORD count, DWORD entrySize, const void* bytes, DWORD fixup = FIXUP_NONE) {
        SECTINFO& s = sect(i);
        if (s.hSection) GlobalFree(s.hSection);
        s = SECTINFO{};
        s.count = count;
        s.entrySize = entrySize;
        s.totalSize = count * entrySize;
        s.fixup = fixup;
        if (s.totalSize) {
            s.hSection = GlobalAlloc(GHND, s.totalSize);
            std::memcpy(GlobalLock(s.hSection), bytes, s.totalSize);
            GlobalUnlock(s.hSection);
        }
    }

    // Wide text entries in slots of (longest + 1) * 2 bytes.
    void wide(int i, const std::vector<std::u16string>& texts) {
        size_t longest = 0;
        for (auto& t : texts) longest = t.size() > longest ? t.size() : longest;
        DWORD size = (DWORD)(longest + 1) * 2;
        std::vector<BYTE> body(size * texts.size());
        for (size_t k = 0; k < texts.size(); k++) std::memcpy(&body[k * size], texts[k].data(), texts[k].size() * 2);
        raw(i, (DWORD)texts.size(), size, body.data());
    }

    // Wide-text slots as the compiler leaves them: ANSI text with a 16-bit
    // zero at byte 2 x length, widening pending.
    void ansiPending(int i, const std::vector<std::string>& texts) {
        size_t longest = 0;
        for (auto& t : texts) longest = t.size() > longest ? t.size() : longest;
        DWORD size = (DWORD)(longest + 1) * 2;
        std::vector<BYTE> body(size * texts.size());
        for (size_t k = 0; k < texts.size(); k++) std::memcpy(&body[k * size], texts[k].data(), texts[k].size());
        raw(i, (DWORD)texts.size(), size, body.data(), FIXUP_ANSINAMES);
    }

    // ANSI text entries in slots of longest + 1 bytes.
    void ansi(int i, const std::vector<std::string>& texts) {
        size_t longest = 0;
        for (auto& t : texts) longest = t.size() > longest ? t.size() : longest;
        DWORD size = (DWORD)longest + 1;
        std::vector<BYTE> body(size * texts.size());
        for (size_t k = 0; k < texts.size(); k++) std::memcpy(&body[k * size], texts[k].data(), texts[k].size());
        raw(i, (DWORD)texts.size(), size, body.data());
    }

    void words(int i, const std::vector<WORD>& values, DWORD fixup = FIXUP_NONE) {
        raw(i, (DWORD)values.size(), 2, values.data(), fixup);
    }

    // Section 2: portrait records then landscape records.
    void papers(const std::vector<CFGPAPERDIM>& portrait) {
        std::vector<CFGPAPERDIM> both(portrait);
        for (auto d : portrait) {
            std::swap(d.width, d.height);
            both.push_back(d);
        }
        raw(SECT_PAPER_DIMS, (DWORD)portrait.size(), 2 * sizeof(CFGPAPERDIM), both.data());
    }

    // The wide text of entry k of a section, read straight from its block.
    std::u16string wideAt(int i, DWORD k) {
        SECTINFO& s = sect(i);
        auto* p = static_cast<const BYTE*>(GlobalLock(s.hSection));
        std::u16string out;
        for (DWORD j = 0; 2 * j + 1 < s.entrySize; j++) {
            char16_t c;
            std::memcpy(&c, p + k * s.entrySize + 2 * j, 2);
            if (!c) break;
            out += c;
        }
        GlobalUnlock(s.hSection);
        return out;
    }

    std::vector<WORD> wordsOf(int i) {
        SECTINFO& s = sect(i);
        std::vector<WORD> out(s.count);
        auto* p = static_cast<const BYTE*>(GlobalLock(s.hSection));
        for (DWORD k = 0; k < s.count; k++) std::memcpy(&out[k], p + k * s.entrySize, 2);
        GlobalUnlock(s.hSection);
        return out;
    }

    // A DEVMODE that names this configuration.
    DRVDEVMODE devmode() {
        DRVDEVMODE dm{};
        dm.privateSize = DRVDM_PRIVATESIZE;
        dm.hCfgInfo = h;
        return dm;
    }
};

// A paper's portrait record with a full imageable area.
inline CFGPAPERDIM Paper(LONG width, LONG height) {
    CFGPAPERDIM d{};
    d.width = width;
    d.height = height;
    d.area[2] = width;
    d.area[3] = height;
    d.bleedArea[2] = width;
    d.bleedArea[3] = height;
    return d;
}
