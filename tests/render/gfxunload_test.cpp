// The graphics library's unload: what DrvDisableDriver leaves cached (the
// model name) is freed when the library leaves the process, as a print host
// that loads and frees the driver for every job needs.
#include <gtest/gtest.h>

#include "cfgimage.h"
#include "gdidrv.h"
#include "plat.h"
#include "render/gfx.h"

extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved);

using namespace cfgimage;

namespace {

TEST(GfxUnload, TheLibrarysUnloadFreesTheCachedModelName) {
    HMODULE module = PLAT_NewHandle();
    ASSERT_TRUE(DllEntryPoint(module, DLL_PROCESS_ATTACH, nullptr));
    Printer prn;
    std::string stored = StoredDefault(WINVERSION_WINXP);
    reinterpret_cast<DRVDEVMODE*>(stored.data())->emulation = 4;
    prn.install(&stored);
    prn.storeImage(kPrinterData, ModelImage(kPrinterData));
    const LONG before = PLAT_GlobalLiveBlocks();

    DRVENABLEDATA ded{};
    ASSERT_TRUE(DrvEnableDriver(GFX_DRIVER_VERSION, sizeof ded, &ded));
    GDIINFO g{};
    DEVINFO d{};
    DHPDEV pdev = DrvEnablePDEV(nullptr, nullptr, 0, nullptr, sizeof g, reinterpret_cast<ULONG*>(&g), sizeof d, &d, 0,
                                const_cast<LPWSTR>(kPrinter), prn.h);
    ASSERT_NE(pdev, nullptr);
    DrvDisablePDEV(pdev);
    DrvDisableDriver();
    // The configuration went with the driver; its model's name stays.
    EXPECT_GT(PLAT_GlobalLiveBlocks(), before);
    DllEntryPoint(module, DLL_PROCESS_DETACH, nullptr);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), before);
}

}  // namespace
