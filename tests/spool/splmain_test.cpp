// NarvoSpl's entry point: attach initialises UmpdSection and starts with no
// cached configuration whatever the cache's slot held; detach lets the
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

extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved);
extern HMODULE hSplModule;
extern CRITICAL_SECTION UmpdSection;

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

TEST(SplEntryPoint, DetachFreesTheCacheAndAttachStartsWithoutOne) {
    const HINSTANCE module = 0x5432;
    // hSem is the entry point's to create: without it no stored default is
    // ever read or stored through this library.
    DeleteCriticalSection(&hSem);
    const LONG start = PLAT_GlobalLiveBlocks();
    HGLOBAL leftover = GlobalAlloc(GHND, 16);
    hCfg = leftover;
    ASSERT_TRUE(DllEntryPoint(module, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(hSplModule, module);
    EXPECT_EQ(hCfg, 0u);
    EXPECT_NE(UmpdSection.lock, 0u);
    ASSERT_TRUE(TryEnterCriticalSection(&hSem));
    LeaveCriticalSection(&hSem);
    DRVDEVMODE rec{};
    rec.privateSize = DRVDM_PRIVATESIZE;
    rec.hCfgInfo = leftover;
    EXPECT_EQ(SECTINFO_GetEntryCount(&rec, SECT_PRODUCT), 0);
    GlobalFree(leftover);

    ModelCache_SetLoader(HandLoader);
    ASSERT_TRUE(RetrieveDeviceInfo(&rec, 0));
    ASSERT_NE(hCfg, 0u);
    HGLOBAL cached = hCfg;
    EXPECT_EQ(SECTINFO_GetEntryCount(&rec, SECT_PRODUCT), 1);
    ModelCache_SetLoader(nullptr);

    ASSERT_TRUE(DllEntryPoint(module, DLL_PROCESS_DETACH, nullptr));
    EXPECT_EQ(hCfg, 0u);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), start);
    EXPECT_EQ(UmpdSection.lock, 0u);
    EXPECT_FALSE(TryEnterCriticalSection(&hSem));
    EXPECT_EQ(rec.hCfgInfo, cached);
    WCHAR name[PLUGINNAME_MAX + 1] = {u'#'};
    EXPECT_EQ(SECTINFO_GetEntryCount(&rec, SECT_PRODUCT), 0);
    EXPECT_EQ(SECTINFO_GetStringA2W(&rec, name, PLUGINNAME_MAX + 1, 0, SECT_PRODUCT), 0);
    EXPECT_EQ(GetPlugInName(&rec, name), 0);
    EXPECT_EQ(name[0], u'#');
    EXPECT_EQ(CfgLockAttached(&rec), nullptr);
}

TEST(SplEntryPoint, DetachFreesTheFontSubstitutionTable) {
    fonttable::ExpectEntryPointKeepsTheTable(DllEntryPoint, 0x4322);
}
