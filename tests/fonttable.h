// A font substitution table loaded the way a library's first request loads
// it, for the tests of the entry points that free it: a printer, host
// families fixed by the setting, and a configuration of 45 resident fonts.
#pragma once

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "config/cfginfo.h"
#include "config/modelcache.h"
#include "ddi/fontsub.h"
#include "platspool.h"

namespace fonttable {

inline BOOL WINAPI Loader(DRVDEVMODE* pdm, DWORD) {
    HGLOBAL h = DDIStartup(0);
    auto* cfg = static_cast<CFGINFO*>(GlobalLock(h));
    cfg->romFontCount = 45;
    SECTINFO& s = cfg->sections[SECT_PRODUCT];
    s.count = 1;
    s.entrySize = s.totalSize = 6;
    s.hSection = GlobalAlloc(GHND, 6);
    std::memcpy(GlobalLock(s.hSection), "Fonts", 6);
    GlobalUnlock(s.hSection);
    GlobalUnlock(h);
    pdm->hCfgInfo = h;
    return TRUE;
}

// Loads the table for rec (a record of the printer "Entry Fonts").
inline HGLOBAL Load(DRVDEVMODE* rec) {
    PLAT_InstallPrinter(u"Entry Fonts", u"FILE:", u"Entry Driver", u"C:\\DRV\\ENTRY.PDD");
    rec->privateSize = DRVDM_PRIVATESIZE;
    ENV_SetDeviceName(rec, u"Entry Fonts");
    ::setenv("NARVO_FONTFAMILIES", "Arial;Verdana", 1);
    ModelCache_SetLoader(Loader);
    HGLOBAL t = LoadFontSubTable(rec);
    ModelCache_SetLoader(nullptr);
    ::unsetenv("NARVO_FONTFAMILIES");
    return t;
}

// A library entry point clears the table's slot at attach (a leftover
// value is not taken for a table) and frees the table at detach.
inline void ExpectEntryPointKeepsTheTable(PDLLENTRY entry, HINSTANCE module) {
    const LONG start = PLAT_GlobalLiveBlocks();
    HGLOBAL leftover = GlobalAlloc(GHND, 16);
    hFontSubs = leftover;
    ASSERT_TRUE(entry(module, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(hFontSubs, 0u);
    GlobalFree(leftover);

    DRVDEVMODE rec{};
    HGLOBAL table = Load(&rec);
    ASSERT_NE(table, 0u);
    EXPECT_EQ(hFontSubs, table);
    ASSERT_TRUE(entry(module, DLL_PROCESS_DETACH, nullptr));
    EXPECT_EQ(hFontSubs, 0u);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), start);
    EXPECT_EQ(GetDeviceFontList(&rec, nullptr), 0);
}

}  // namespace fonttable
