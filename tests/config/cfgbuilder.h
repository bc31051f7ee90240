// Builds compiled configurations by hand for the configuration tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "config/cfginfo.h"
#include "config/devmode.h"
#include "config/modelcache.h"
#include "sectfill.h"

// A header block from DDIStartup with sections set one by one; freed with
// its section blocks at the end of the test. The readers of a record's
// configuration honour only the model cache's handles, so the block is
// adopted for its life.
struct CfgBuilder : SectionFill<CfgBuilder> {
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
