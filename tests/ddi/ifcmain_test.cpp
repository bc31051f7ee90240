// NarvoIfc's entry point: process attach starts with no cached
// configuration whatever the cache's slot held, and process detach lets the
// cached configuration go, so that a record still naming it resolves to
// nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "config/cfginfo.h"
#include "config/devmode.h"
#include "config/modelcache.h"
#include "config/oem.h"
#include "fonttable.h"
#include "plat.h"

DLLEXPORT BOOL WINAPI DllInitialize(HINSTANCE module, DWORD reason, LPVOID reserved);
extern HMODULE hUIAPI;

namespace {

// Loads a configuration built here: a header and its product name.
BOOL WINAPI HandLoader(DRVDEVMODE* pdm, DWORD value) {
    HGLOBAL h = DDIStartup(0);
    auto* cfg = static_cast<CFGINFO*>(GlobalLock(h));
    SECTINFO& s = cfg->sections[SECT_PRODUCT];
    s.count = 1;
    s.entrySize = s.totalSize = 6;
    s.hSection = GlobalAlloc(GHND, 6);
    std::memcpy(GlobalLock(s.hSection), "Model", 6);
    GlobalUnlock(s.hSection);
    GlobalUnlock(h);
    pdm->hCfgInfo = h;
    return TRUE;
}

}  // namespace

TEST(IfcEntryPoint, DetachFreesTheCacheAndAttachStartsWithoutOne) {
    const HINSTANCE module = 0x4321;
    const LONG start = PLAT_GlobalLiveBlocks();
    ASSERT_TRUE(DllInitialize(module, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(hUIAPI, module);
    EXPECT_EQ(hCfg, 0u);
    ASSERT_TRUE(TryEnterCriticalSection(&hSem));
    LeaveCriticalSection(&hSem);

    ModelCache_SetLoader(HandLoader);
    DRVDEVMODE rec{};
    rec.privateSize = DRVDM_PRIVATESIZE;
    ASSERT_TRUE(RetrieveDeviceInfo(&rec, 0));
    ASSERT_NE(hCfg, 0u);
    HGLOBAL cached = hCfg;
    EXPECT_EQ(SECTINFO_GetEntryCount(&rec, SECT_PRODUCT), 1);
    ModelCache_SetLoader(nullptr);

    // Detach: the configuration, its model name and hSem are gone; the
    // record's slot still holds the old handle and names nothing.
    ASSERT_TRUE(DllInitialize(module, DLL_PROCESS_DETACH, nullptr));
    EXPECT_EQ(hCfg, 0u);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), start);
    EXPECT_FALSE(TryEnterCriticalSection(&hSem));
    EXPECT_EQ(rec.hCfgInfo, cached);
    WCHAR name[PLUGINNAME_MAX + 1] = {u'#'};
    EXPECT_EQ(SECTINFO_GetEntryCount(&rec, SECT_PRODUCT), 0);
    EXPECT_EQ(SECTINFO_GetDefaultEntry(&rec, SECT_PRODUCT), -1);
    EXPECT_EQ(SECTINFO_GetStringA2W(&rec, name, PLUGINNAME_MAX + 1, 0, SECT_PRODUCT), 0);
    EXPECT_EQ(GetPlugInName(&rec, name), 0);
    EXPECT_EQ(name[0], u'#');
    EXPECT_EQ(CfgLockAttached(&rec), nullptr);

    // Attach with a leftover value in the cache's slot: it is not taken for
    // the cache's configuration.
    HGLOBAL leftover = GlobalAlloc(GHND, 16);
    hCfg = leftover;
    ASSERT_TRUE(DllInitialize(module, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(hCfg, 0u);
    rec.hCfgInfo = leftover;
    EXPECT_EQ(SECTINFO_GetEntryCount(&rec, SECT_PRODUCT), 0);
    EXPECT_EQ(GetPlugInName(&rec, name), 0);
    GlobalFree(leftover);

    // A detach with nothing cached is harmless.
    ASSERT_TRUE(DllInitialize(module, DLL_PROCESS_DETACH, nullptr));
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), start);
}

TEST(IfcEntryPoint, DetachFreesTheFontSubstitutionTable) {
    fonttable::ExpectEntryPointKeepsTheTable(DllInitialize, 0x4322);
}
