// Enabling the graphics library: the driver entry, the device record with
// its capabilities, the engines and drawing table, the surface and the
// escapes, as GDI drives them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cfgimage.h"
#include "config/drvlib.h"
#include "gdidrv.h"
#include "plat.h"
#include "fonts/devfont.h"
#include "render/gfx.h"
#include "fonts/jobfonts.h"
#include "shared/layout/layout.h"
#include "shared/imaging/xfers.h"
#include "rendertest.h"

// The test calls the module entry itself, because no loader delivers the attach and detach notices
// to a driver linked into the test program.
extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved);

using namespace cfgimage;

namespace {

template <typename T>
T At(const std::string& image, size_t offset) {
    // Copying the bytes avoids an unaligned read, since a field may lie at an odd address within
    // the string. The caller must make sure that offset plus the size of T lies within the image.
    T v;
    std::memcpy(&v, image.data() + offset, sizeof v);
    return v;
}

// GDI's side of one device: the driver enabled, a printer of the sample
// model with its stored default and configuration image.
class EnableTest : public ::testing::Test {
protected:
    // The order is that of GDI: attach the module, enable the driver, then create devices. The
    // block and object counts are taken last, so what the driver holds for its whole life is not
    // counted as a leak.
    void SetUp() override {
        module_ = PLAT_NewHandle();
        DllEntryPoint(module_, DLL_PROCESS_ATTACH, nullptr);
        DRVENABLEDATA ded{};
        ASSERT_TRUE(DrvEnableDriver(GFX_DRIVER_VERSION, sizeof ded, &ded));
        blocks_ = PLAT_GlobalLiveBlocks();
        objects_ = PLAT_GdiLiveObjects();
    }
    // Undoes SetUp backwards. The printer goes first, while the driver is still enabled.
    void TearDown() override {
        prn_.close();
        DrvDisableDriver();
        DllEntryPoint(module_, DLL_PROCESS_DETACH, nullptr);
    }
    // The printer with a stored default of the given emulation word and an
    // image in the printer data (osVersion XP) unless told otherwise.
    void Install(WORD emulation = 4, bool image = true, bool storedDefault = true, WORD os = WINVERSION_WINXP,
                 BYTE fontMapping = 0) {
        // The stored default is a raw devmode image, so the fields are patched in place before it
        // is installed. With storedDefault false the patched image is dropped and the printer has
        // no default at all.
        std::string stored = StoredDefault(os);
        reinterpret_cast<DRVDEVMODE*>(stored.data())->fontMapping = fontMapping;
        reinterpret_cast<DRVDEVMODE*>(stored.data())->emulation = emulation;
        reinterpret_cast<DRVDEVMODE*>(stored.data())->defaultFontSize = 10;
        prn_.install(storedDefault ? &stored : nullptr);
        // The place of the image has to match the osVersion in the stored default: printer data
        // for XP, a file for the other version used here. An image in the wrong place would not be
        // found.
        if (image) prn_.storeImage(os == WINVERSION_WINXP ? kPrinterData : kFile,
                                   ModelImage(os == WINVERSION_WINXP ? kPrinterData : kFile));
    }
    PDEV* Enable(GDIINFO* gi = nullptr, DEVINFO* di = nullptr) {
        GDIINFO g{};
        DEVINFO d{};
        // The pattern handles start non-zero, so the check for zero below proves that the driver
        // wrote them.
        HSURF patterns[3] = {7, 8, 9};
        // The devmode argument is null, which leaves the driver with the printer's stored default.
        // A null result is passed on to the caller, because several tests expect the device to be
        // refused.
        PDEV* pdev = static_cast<PDEV*>(DrvEnablePDEV(nullptr, nullptr, 3, patterns, sizeof g,
                                                      reinterpret_cast<ULONG*>(gi ? gi : &g), sizeof d,
                                                      di ? di : &d, 0, const_cast<LPWSTR>(kPrinter), prn_.h));
        if (pdev) {
            EXPECT_EQ(patterns[0] | patterns[1] | patterns[2], 0u);
            // GDI hands over its own handle for the device in a second call after a successful
            // enable. A refused device has no such step.
            DrvCompletePDEV(pdev, PLAT_GdiCompletePDEV(pdev));
        }
        return pdev;
    }
    DRVDEVMODE* Dm(PDEV* pdev) { return static_cast<DRVDEVMODE*>(XL_Block(pdev->devmode)); }
    // The model cache keeps the configuration until the driver is disabled.
    void ExpectAllFreed() {
        // Call this after the devices are disabled. The cache is emptied first, as its
        // configuration would otherwise show up as leaked blocks, and the next enable has to load
        // it again.
        ModelCache_Shutdown();
        EXPECT_EQ(PLAT_GlobalLiveBlocks(), blocks_);
        EXPECT_EQ(PLAT_GdiLiveObjects(), objects_);
    }

    HMODULE module_ = 0;
    Printer prn_;
    LONG blocks_ = 0, objects_ = 0;
};

// ---- the driver entry ------------------------------------------------------------------------------

TEST(DriverEntry, RefusesOldEnginesAndShortBuffers) {
    // The first case has a sufficient buffer and a version just below 0x20000, the others the
    // right version and a short buffer. Both kinds must give the same error and leave the table
    // count at 0.
    struct Case {
        ULONG version;
        ULONG size;
    } cases[] = {{0x1FFFF, sizeof(DRVENABLEDATA)}, {0x20000, 11}, {0x20000, 12}, {0x20000, sizeof(DRVENABLEDATA) - 1}};
    for (const Case& c : cases) {
        DRVENABLEDATA ded{};
        SetLastError(0);
        EXPECT_FALSE(DrvEnableDriver(c.version, c.size, &ded)) << c.version << " " << c.size;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_BAD_DRIVER_LEVEL);
        EXPECT_EQ(ded.c, 0u);
    }
}

TEST(DriverEntry, HandsTheTwentyNineFunctions) {
    DRVENABLEDATA ded{};
    ASSERT_TRUE(DrvEnableDriver(0x20000, sizeof ded, &ded));
    EXPECT_EQ(ded.iDriverVersion, 0x20000u);
    ASSERT_EQ(ded.c, 29u);
    // GDI finds a function by its index, not by its place in the table, so the number and the
    // pointer of an entry must belong together. Entry 13, for example, has index 18 and must point
    // to DrvBitBlt.
    const ULONG order[29] = {0, 7, 1, 2, 3, 4, 8, 35, 34, 33, 32, 57, 58, 18, 69,
                             20, 19, 23, 53, 37, 26, 27, 28, 47, 14, 15, 16, 12, 24};
    for (int i = 0; i < 29; i++) {
        EXPECT_EQ(ded.pdrvfn[i].iFunc, order[i]) << i;
        EXPECT_NE(ded.pdrvfn[i].pfn, nullptr) << i;
    }
    // The driver functions have different signatures, so they are brought to one pointer type
    // before the comparison.
    auto fn = [](auto f) { return reinterpret_cast<PFN>(reinterpret_cast<void (*)(void)>(f)); };
    EXPECT_EQ(ded.pdrvfn[0].pfn, fn(DrvEnablePDEV));
    EXPECT_EQ(ded.pdrvfn[1].pfn, fn(DrvResetPDEV));
    EXPECT_EQ(ded.pdrvfn[6].pfn, fn(DrvDisableDriver));
    EXPECT_EQ(ded.pdrvfn[13].pfn, fn(DrvBitBlt));
    EXPECT_EQ(ded.pdrvfn[17].pfn, fn(DrvTextOut));
    EXPECT_EQ(ded.pdrvfn[28].pfn, fn(DrvEscape));
    DrvDisableDriver();
}

// A buffer that is too small still gets the needed size reported and must stay untouched, so a
// caller can ask first and allocate afterwards. An unknown query is refused with a different
// error.
TEST(DriverEntry, QueryDriverInfoBufferProtocol) {
    DWORD needed = 0;
    BYTE buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    SetLastError(0);
    EXPECT_FALSE(DrvQueryDriverInfo(DRVQUERY_USERMODE, buf, 3, &needed));
    EXPECT_EQ(needed, 4u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(buf[0], 0xEE);
    EXPECT_TRUE(DrvQueryDriverInfo(DRVQUERY_USERMODE, buf, 4, &needed));
    DWORD v;
    std::memcpy(&v, buf, 4);
    EXPECT_EQ(v, 1u);
    SetLastError(0);
    EXPECT_FALSE(DrvQueryDriverInfo(2, buf, 4, &needed));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

// ---- capabilities --------------------------------------------------------------------------------------

// Letter (6120 x 7920) with 180 margins at 600 dpi.
void Letter(TestDev& dev) {
    // The units are 1/720 inch: 6120 / 720 is 8.5 inches. The printable width is 6120 - 2 x 180 =
    // 5760 and the height 7920 - 2 x 180 = 7560.
    const LONG pf[8] = {6120, 7920, 5760, 7560, 180, 180, 0, 0};
    std::memcpy(dev->paperFormat, pf, sizeof pf);
}

TEST(DeviceCaps, GdiInfoOfLetterAt600Dpi) {
    for (bool color : {false, true}) {
        TestDev dev(color);
        Letter(dev);
        dev.dm()->halftonePattern = 7;
        // The buffer is larger than the structure and filled with 0xCC, so a copy running past the
        // driver's own size shows in the byte behind it.
        std::vector<BYTE> buf(320, 0xCC);
        vFillDevCaps(dev.get(), (ULONG)buf.size(), reinterpret_cast<GDIINFO*>(buf.data()));
        GDIINFO gi;
        std::memcpy(&gi, buf.data(), sizeof gi);
        EXPECT_EQ(buf[304], 0xCC) << "only the driver's 304 bytes are copied";
        EXPECT_EQ(gi.ulVersion, 0x51Cu);
        EXPECT_EQ(gi.ulTechnology, 2u);
        // The printable area in pixels: 5760 x 600 / 720 = 4800 and 7560 x 600 / 720 = 6300.
        EXPECT_EQ(gi.ulHorzRes, 4800u);
        EXPECT_EQ(gi.ulVertRes, 6300u);
        // The same area in millimetres: 8 inches are 203.2 and 10.5 inches are 266.7, both cut to
        // whole numbers and not rounded.
        EXPECT_EQ(gi.ulHorzSize, 203u);
        EXPECT_EQ(gi.ulVertSize, 266u);
        // The offset is the margin in pixels, 180 x 600 / 720 = 150. The physical size below is
        // converted from the whole sheet, not the printable part.
        EXPECT_EQ(gi.ptlPhysOffset.x, 150);
        EXPECT_EQ(gi.ptlPhysOffset.y, 150);
        EXPECT_EQ(gi.szlPhysSize.cx, 5100);
        EXPECT_EQ(gi.szlPhysSize.cy, 6600);
        // The length of the diagonal of 600 by 600 is 848.5, cut to 848.
        EXPECT_EQ(gi.ulAspectXY, 848u);
        EXPECT_EQ(gi.denStyleStep, 24);
        EXPECT_EQ(gi.xStyleStep, 1);
        EXPECT_EQ(gi.cBitsPixel, color ? 24u : 8u);
        EXPECT_EQ(gi.cPlanes, 1u);
        EXPECT_EQ(gi.ulNumColors, 8u);
        EXPECT_EQ(gi.ulLogPixelsX, 600u);
        EXPECT_EQ(gi.flTextCaps, 0x19F7u);
        EXPECT_EQ(gi.ulHTOutputFormat, 6u);
        // The pattern size set in the devmode counts in monochrome only. A colour device ignores
        // the 7 and takes the default for its resolution.
        EXPECT_EQ(gi.ulHTPatternSize, color ? PickDefaultHTPatSize(600, 600, FALSE) : 7u);
        EXPECT_EQ(gi.ulPanningHorzRes, 4800u);
        EXPECT_EQ(gi.ciDevice.Red.x, 6380);
        EXPECT_EQ(gi.ciDevice.Blue.y, 932);
        EXPECT_EQ(gi.ciDevice.AlignmentWhite.x, 3127);
        EXPECT_EQ(gi.ciDevice.GreenGamma, 12500);
        EXPECT_EQ(gi.ciDevice.MagentaInCyanDye, 585);
        EXPECT_EQ(gi.ciDevice.YellowInCyanDye, 120);
        EXPECT_EQ(gi.ciDevice.MagentaInYellowDye, 10000);
    }
    TestDev dev;
    Letter(dev);
    // This flag turns text into graphics, so no text capability at all may be reported to GDI.
    dev.dm()->outputFlags = 0x02;
    GDIINFO gi{};
    vFillDevCaps(dev.get(), sizeof gi, &gi);
    EXPECT_EQ(gi.flTextCaps, 0u) << "text as graphics";
}

TEST(DeviceCaps, DevInfoFontsAndPalette) {
    TestDev dev;
    dev.dm()->defaultFontSize = 10;
    dev->devFontCount = 45;
    const LONG before = PLAT_GdiLiveObjects();
    std::vector<BYTE> buf(310, 0xCC);
    ASSERT_TRUE(FillDevInfo(dev.get(), (ULONG)buf.size(), reinterpret_cast<DEVINFO*>(buf.data())));
    // The copy stops at 300 bytes although the caller offers 310.
    EXPECT_EQ(buf[300], 0xCC);
    DEVINFO di;
    std::memcpy(&di, buf.data(), sizeof di);
    EXPECT_EQ(di.flGraphicsCaps, 0xA51Fu);
    // 600 x 10 / 72 is 83.3. The negative sign tells GDI that this is the character height and not
    // the cell height.
    EXPECT_EQ(di.lfDefaultFont.lfHeight, -83);  // -(600 x 10) / 72
    EXPECT_EQ(di.lfDefaultFont.lfWeight, 400);
    EXPECT_EQ(di.lfDefaultFont.lfPitchAndFamily, 0x31);
    EXPECT_EQ(std::u16string(di.lfDefaultFont.lfFaceName), u"Courier");
    EXPECT_EQ(std::u16string(di.lfAnsiVarFont.lfFaceName), u"CG Times");
    EXPECT_EQ(di.lfAnsiVarFont.lfPitchAndFamily, 0x12);
    EXPECT_EQ(std::u16string(di.lfAnsiFixFont.lfFaceName), u"Courier");
    EXPECT_EQ(di.cFonts, 45u);
    EXPECT_EQ(di.iDitherFormat, 5u);
    EXPECT_NE(di.hpalDefault, 0u);
    EXPECT_EQ(dev->hpalDefault, di.hpalDefault);
    // A second fill replaces the palette.
    ASSERT_TRUE(FillDevInfo(dev.get(), sizeof di, &di));
    // One object more than at the start, not two: the second fill must release the first palette
    // before it stores the new one.
    EXPECT_EQ(PLAT_GdiLiveObjects(), before + 1);
    EXPECT_TRUE(EngDeletePalette(dev->hpalDefault));
    // The test has deleted the palette itself, so the handle is cleared to keep the record from
    // referring to a deleted object.
    dev->hpalDefault = 0;
}

// ---- the device record ------------------------------------------------------------------------------------

TEST_F(EnableTest, EnablesTheSampleModel) {
    Install();
    DEVINFO di{};
    GDIINFO gi{};
    PDEV* pdev = Enable(&gi, &di);
    ASSERT_NE(pdev, nullptr);
    EXPECT_TRUE(bValidatePDEV(pdev));
    EXPECT_EQ(di.cFonts, 45u);
    EXPECT_EQ(pdev->devFontCount, 45u);
    // Device fonts are numbered from 1, so the last of 45 is found under 45.
    EXPECT_NE(DevFontOf(pdev, 45), nullptr);
    EXPECT_EQ(di.hpalDefault, pdev->hpalDefault);
    EXPECT_EQ(gi.ulLogPixelsX, 600u);
    // A4 from the image: 5665 x 8119 printable at 600 dpi.
    EXPECT_EQ(gi.ulHorzRes, 4720u);
    EXPECT_EQ(pdev->patternCount, 3u);
    EXPECT_EQ(pdev->engineCount, 5u);
    EXPECT_EQ(pdev->hModule, ghmodDrv);
    EXPECT_EQ(pdev->hPrinter, prn_.h);
    EXPECT_EQ(std::u16string(static_cast<LPCWSTR>(XL_Block(pdev->dataFile))), kDataFile);
    DRVFUNCS* f = DrvFuncsOf(pdev);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->BitBlt, PDLBitBlt);
    EXPECT_EQ(f->PatCopy, PDL_PatCopy);
    EXPECT_EQ(f->TextOut, PDLTextOut);
    // The engine calls follow the order of a print job, and each must succeed even though no page
    // was drawn.
    EXPECT_TRUE(DRVENG_StartJob(pdev));
    EXPECT_TRUE(DRVENG_FlushPage(pdev));
    EXPECT_TRUE(DRVENG_EndJob(pdev));
    EXPECT_EQ(Dm(pdev)->emulationOverride, 0);
    DrvDisablePDEV(pdev);
    ExpectAllFreed();
}

TEST_F(EnableTest, EmulationDecidesTheDrawingTable) {
    // The low bits choose the language. Value 4 fills the drawing table, 8 and 1 give a device
    // whose table has empty slots, and 0x10 gives no device. Bit 0x8000 changes none of this,
    // while 0x4000 keeps the drawing but takes away the device fonts.
    struct Case {
        WORD emulation;
        bool enabled;
        bool slots;
        bool fonts;
    } cases[] = {{4, true, true, true},    {0x8004, true, true, true}, {0x4004, true, true, false},
                 {8, true, false, true},   {1, true, false, true},     {0x10, false, false, false},
                 {0x8010, false, false, false}};
    for (const Case& c : cases) {
        Install(c.emulation);
        PDEV* pdev = Enable();
        EXPECT_EQ(pdev != nullptr, c.enabled) << std::hex << c.emulation;
        if (pdev) {
            DRVFUNCS* f = DrvFuncsOf(pdev);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->CopyBits != nullptr, c.slots) << std::hex << c.emulation;
            SURFOBJ so{};
            so.dhpdev = pdev;
            so.iType = STYPE_DEVICE;
            RECTL r{0, 0, 1, 1};
            POINTL p{0, 0};
            BRUSHOBJ bo{};
            // A source copy without a source: an empty slot answers FALSE
            // quietly, the renderer refuses the call as a bad parameter.
            SetLastError(0);
            EXPECT_FALSE(DrvBitBlt(&so, nullptr, nullptr, nullptr, nullptr, &r, &p, nullptr, &bo, &p, 0xCCCC));
            EXPECT_EQ(GetLastError(), c.slots ? (DWORD)ERROR_INVALID_PARAMETER : 0u) << std::hex << c.emulation;
            ULONG_PTR id = 0;
            EXPECT_EQ(DrvQueryFont(pdev, 0, 1, &id) != nullptr, c.fonts) << std::hex << c.emulation;
            DrvDisablePDEV(pdev);
        }
        prn_.close();
        ExpectAllFreed();
    }
}

TEST_F(EnableTest, FontMappingWithoutDeviceFonts) {
    // Emulation 4 would bring 45 fonts, so the zero count and the missing font block come from the
    // mapping alone.
    for (BYTE mapping : {FONTMAP_FORCEHOST, FONTMAP_SUPPRESS}) {
        Install(4, true, true, WINVERSION_WINXP, mapping);
        DEVINFO di{};
        PDEV* pdev = Enable(nullptr, &di);
        ASSERT_NE(pdev, nullptr);
        EXPECT_EQ(di.cFonts, 0u) << (int)mapping;
        EXPECT_EQ(pdev->devFonts, 0u);
        DrvDisablePDEV(pdev);
        ExpectAllFreed();
    }
}

TEST_F(EnableTest, NoDeviceWithoutStoredImageOrDefault) {
    // Both the image and the stored default are needed. Each is left out in turn, and the refused
    // enable must leave nothing allocated.
    Install(4, /*image=*/false);
    EXPECT_EQ(Enable(), nullptr);
    ExpectAllFreed();
    Install(4, true, /*storedDefault=*/false);
    EXPECT_EQ(Enable(), nullptr);
    ExpectAllFreed();
    // The file image serves a record whose osVersion is not one of the
    // printer-data versions; without the file there is none.
    Install(4, true, true, WINVERSION_OTHER);
    PDEV* pdev = Enable();
    ASSERT_NE(pdev, nullptr);
    DrvDisablePDEV(pdev);
    Install(4, false, true, WINVERSION_OTHER);
    EXPECT_EQ(Enable(), nullptr);
    ExpectAllFreed();
}

TEST_F(EnableTest, FailedEnableFreesEverything) {
    Install();
    // Fail the k-th allocation from the start of the call until enabling
    // succeeds; every failure must leave nothing behind.
    int failures = 0;
    for (int k = 1; k < 400; k++) {
        // The failure is armed just before the call and disarmed right after it, so neither the
        // cleanup nor the checks can run into it.
        PLAT_FailAllocAt(k);
        PDEV* pdev = Enable();
        PLAT_FailAllocAt(0);
        if (pdev) {
            DrvDisablePDEV(pdev);
            ExpectAllFreed();
            break;
        }
        failures++;
        // The counts are compared without emptying the model cache, so a failed enable may not
        // leave a loaded configuration there either.
        ASSERT_EQ(PLAT_GlobalLiveBlocks(), blocks_) << "allocation " << k;
        ASSERT_EQ(PLAT_GdiLiveObjects(), objects_) << "allocation " << k;
    }
    // Guards against an empty pass: if the injection had no effect, the first round would succeed
    // and the loop would end without having tested a failure.
    EXPECT_GT(failures, 3);
}

TEST_F(EnableTest, BrokenSecondSignatureIsRefusedByEveryHook) {
    Install();
    PDEV* pdev = Enable();
    ASSERT_NE(pdev, nullptr);
    PDEV* other = Enable();
    ASSERT_NE(other, nullptr);
    // The signature at the start of the record stays intact, so a hook that checks the first one
    // alone would accept this record.
    pdev->signatureEnd = 0x12345678;
    SURFOBJ so{};
    // The drawing hooks get no record directly and reach it through the surface. The font and
    // device hooks below are given the pointer itself.
    so.dhpdev = pdev;
    so.iType = STYPE_DEVICE;
    SURFOBJ src{};
    RECTL r{0, 0, 1, 1};
    POINTL p{0, 0};
    BRUSHOBJ bo{};
    STROBJ str{};
    FONTOBJ fo{};
    DWORD copies = 5;
    // Each entry returns true when its hook refused the call. Hooks without a result are judged by
    // their effect: the handle they would have changed must keep its value. DrvDisablePDEV comes
    // last because it would destroy the record the others need if it did accept it.
    std::vector<std::pair<const char*, std::function<bool()>>> hooks = {
        {"DrvResetPDEV", [&] { return DrvResetPDEV(pdev, other) == FALSE; }},
        {"DrvResetPDEV new", [&] { return DrvResetPDEV(other, pdev) == FALSE; }},
        {"DrvEnableSurface", [&] { return DrvEnableSurface(pdev) == 0; }},
        {"DrvEscape", [&] { return DrvEscape(&so, 17, 4, &copies, 0, nullptr) == 0xFFFFFFFFu; }},
        {"DrvBitBlt", [&] { return !DrvBitBlt(&so, &src, nullptr, nullptr, nullptr, &r, &p, nullptr, &bo, &p, 0); }},
        {"DrvStretchBlt",
         [&] { return !DrvStretchBlt(&so, &src, nullptr, nullptr, nullptr, nullptr, &p, &r, &r, nullptr, 3); }},
        {"DrvCopyBits", [&] { return !DrvCopyBits(&so, &src, nullptr, nullptr, &r, &p); }},
        {"DrvStrokePath", [&] { return !DrvStrokePath(&so, nullptr, nullptr, nullptr, &bo, &p, nullptr, 13); }},
        {"DrvFillPath", [&] { return !DrvFillPath(&so, nullptr, nullptr, &bo, &p, 13, 0); }},
        {"DrvRealizeBrush", [&] { return !DrvRealizeBrush(&bo, &so, nullptr, nullptr, nullptr, 0); }},
        {"DrvTextOut",
         [&] { return !DrvTextOut(&so, &str, &fo, nullptr, nullptr, nullptr, &bo, &bo, &p, 13); }},
        {"DrvQueryFont", [&] { return DrvQueryFont(pdev, 0, 1, nullptr) == nullptr; }},
        {"DrvQueryFontTree", [&] { return DrvQueryFontTree(pdev, 0, 1, 1, nullptr) == nullptr; }},
        {"DrvQueryFontData", [&] { return DrvQueryFontData(pdev, &fo, 1, 0, nullptr, nullptr, 0) == -1; }},
        {"DrvQueryAdvanceWidths", [&] { return !DrvQueryAdvanceWidths(pdev, &fo, 1, nullptr, nullptr, 0); }},
        {"DrvFontManagement", [&] { return DrvFontManagement(&so, &fo, 1, 0, nullptr, 0, nullptr) == 0; }},
        {"DrvCompletePDEV", [&] { DrvCompletePDEV(pdev, 99); return pdev->hdev != 99; }},
        {"DrvDisableSurface", [&] { pdev->hsurf = 77; DrvDisableSurface(pdev); return pdev->hsurf == 77; }},
        {"DrvDisablePDEV", [&] { DrvDisablePDEV(pdev); return pdev->devmode != 0; }},
    };
    for (auto& h : hooks) {
        // The error is cleared before each hook, otherwise the value left by the one before would
        // satisfy the check.
        SetLastError(0);
        EXPECT_TRUE(h.second()) << h.first;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER) << h.first;
    }
    // The entry for DrvDisableSurface left the made-up handle 77 here. It is removed, and the
    // signature restored, so that the real disable below accepts the record and does not meet a
    // surface that was never created.
    pdev->hsurf = 0;
    pdev->signatureEnd = PDEV_SIGNATURE;
    DrvDisablePDEV(pdev);
    DrvDisablePDEV(other);
    ExpectAllFreed();
}

TEST_F(EnableTest, SnapshotOfAFreshRecordAtTheSpoolSidesOffsets) {
    Install();
    PDEV* pdev = Enable();
    ASSERT_NE(pdev, nullptr);
    // The log is emptied after the enable, so the snapshot is the single call in it.
    g_spl.reset();
    pdev->hSplJob = 0x4242;
    ASSERT_TRUE(DevWrite(pdev, nullptr, DEVWRITE_PDEV));
    ASSERT_EQ(g_spl.calls.size(), 1u);
    const std::string& block = g_spl.calls[0].block;
    ASSERT_EQ(block.size(), 1u + PDEV_SIZE);
    EXPECT_EQ((BYTE)block[0], SPLREC_PDEV);
    const std::string img = block.substr(1);
    EXPECT_EQ(img.substr(0, 4), "XLCP");
    // The closing signature does not end the record. The fields behind it are sent as well, such
    // as the job handle read at 2600 below.
    EXPECT_EQ(img.substr(2584, 4), "XLCP");
    EXPECT_EQ(At<HANDLE>(img, 12), prn_.h);
    // paperFormat: A4 of the image, the last two integers 0.
    const LONG pf[10] = {5953, 8419, 5665, 8119, 144, 150};
    for (int i = 0; i < 6; i++) EXPECT_EQ(At<LONG>(img, 28 + 4 * i), pf[i]) << i;
    EXPECT_EQ(At<LONG>(img, 28 + 32), 0);
    EXPECT_EQ(At<LONG>(img, 28 + 36), 0);
    EXPECT_EQ(At<FLOAT>(img, 200), 1.0f);
    EXPECT_EQ(At<FLOAT>(img, 204), 1.0f);
    EXPECT_EQ(At<DWORD>(img, 252), 0u);   // jobFlags
    EXPECT_EQ(At<LONG>(img, 256), 0);     // pageCount
    EXPECT_EQ(At<BYTE>(img, 468), 0);     // cbCmdBuf
    EXPECT_EQ(At<DWORD>(img, 560), 0u);   // validFlags
    // A fresh record is not simply a zeroed one. Several of the state fields checked here start at
    // -1 or 0xFF, so clearing the block alone would not bring it back to this state.
    for (int i = 0; i < 3; i++) EXPECT_EQ(At<DWORD>(img, 568 + 4 * i), 0xFFFFFFFFu);
    EXPECT_EQ(At<SHORT>(img, 588), -1);   // colorIndex
    EXPECT_EQ(At<LONG>(img, 584), -1);    // penWidth
    EXPECT_EQ(At<BYTE>(img, 596), 0xFF);  // rop
    EXPECT_EQ(At<BYTE>(img, 632), 1);     // lineCap
    EXPECT_EQ(At<BYTE>(img, 634), 5);     // miterLimit
    EXPECT_EQ(At<BYTE>(img, 714), 0xFF);  // objectType
    EXPECT_EQ(At<WORD>(img, 744), 0);     // patternId
    EXPECT_EQ(At<WORD>(img, 746), 1000);  // nextPatternId
    EXPECT_EQ(At<LONG>(img, 128), -1);    // lastFontUniq
    EXPECT_EQ(At<LONG>(img, 132), -1);    // curDLFontId
    EXPECT_EQ(At<BYTE>(img, 336), 0xFF);  // fillMode
    EXPECT_EQ(At<BYTE>(img, 344), 0xFF);  // hatchStyle
    EXPECT_EQ(At<DWORD>(img, 2600), 0x4242u);
    // The layout as InitLayout leaves it.
    LAYOUT expect;
    std::memset(&expect, 0, sizeof expect);
    // The low six bits of pagesPerSheet are the layout's input. The expected layout is computed
    // with the same function, and two of its fields are compared at their offsets from 752, where
    // the layout begins in the record.
    InitLayout(&expect, Dm(pdev)->pagesPerSheet & 0x3F);
    EXPECT_EQ(At<LONG>(img, 752 + 324), expect.nupCount);
    EXPECT_EQ(At<LONG>(img, 752 + 344), expect.scaleBase);
    // Pointer slots carry 32-bit handles of this process's blocks.
    EXPECT_GE(GlobalSize(At<HGLOBAL>(img, 4)), (SIZE_T)DRVDM_PRIVATESIZE);
    EXPECT_EQ(GlobalSize(At<HGLOBAL>(img, 552)), (SIZE_T)PDEV_CMDBUFSIZE);
    EXPECT_EQ(At<DWORD>(img, 124), 0u);  // no job fonts yet
    DrvDisablePDEV(pdev);
    ExpectAllFreed();
}

TEST_F(EnableTest, ResetCarriesARunningDocument) {
    Install();
    PDEV* oldPdev = Enable();
    PDEV* newPdev = Enable();
    ASSERT_TRUE(oldPdev && newPdev);
    // Before a document: nothing carried.
    EXPECT_TRUE(DrvResetPDEV(oldPdev, newPdev));
    EXPECT_EQ(newPdev->jobFlags, 0u);

    // With a started document the reset has something to carry over. The same call above, made
    // before these flags were set, left the new record's flags at 0.
    oldPdev->jobFlags = JOBF_DOCSTARTED | JOBF_PAGESTARTED;
    oldPdev->pageCount = 3;
    oldPdev->subpageCount = 5;
    oldPdev->hSplJob = 0x99;
    oldPdev->xlClassLevel = 21;
    oldPdev->pageFlags = PAGEF_MARKS;
    LPCWSTR doc = u"Report";
    // 14 bytes are the six characters of the name and the terminator in UTF-16.
    oldPdev->docName = GlobalAlloc(GHND, 14);
    std::memcpy(GlobalLock(oldPdev->docName), doc, 14);
    ASSERT_EQ(CreateJobFontsInfo(oldPdev), 1);
    const HGLOBAL fonts = oldPdev->hJobFonts;
    EXPECT_TRUE(DrvResetPDEV(oldPdev, newPdev));
    // The new record keeps the document and page state and is marked as coming from a reset.
    EXPECT_EQ(newPdev->jobFlags, (DWORD)(JOBF_FROMRESET | JOBF_DOCSTARTED | JOBF_PAGESTARTED));
    EXPECT_EQ(newPdev->pageCount, 3);
    EXPECT_EQ(newPdev->subpageCount, 5);
    EXPECT_EQ(newPdev->hSplJob, 0x99u);
    EXPECT_EQ(newPdev->xlClassLevel, 21);
    EXPECT_EQ(newPdev->pageFlags, PAGEF_MARKS);
    EXPECT_EQ(newPdev->hJobFonts, fonts);
    // The job fonts move: the new record takes over the very same block and the old one gives it
    // up. Otherwise both would free it when they are disabled.
    EXPECT_EQ(oldPdev->hJobFonts, 0u);
    EXPECT_EQ(oldPdev->jobFonts, 0u);
    ASSERT_NE(newPdev->docName, 0u);
    // The name is copied instead of moved. Each record owns its own block, so disabling the old
    // one leaves the new one's name valid.
    EXPECT_NE(newPdev->docName, oldPdev->docName);
    EXPECT_EQ(std::u16string(static_cast<LPCWSTR>(XL_Block(newPdev->docName))), u"Report");
    // The reset record's own transfer tables go with it.
    ASSERT_TRUE(AllocXfers(&newPdev->xferR, &newPdev->xferG, &newPdev->xferB));
    GlobalUnlock(oldPdev->docName);
    // The old record goes first, as after a real reset. What the new one took over must survive
    // this, and the final count shows that it is freed once.
    DrvDisablePDEV(oldPdev);
    DrvDisablePDEV(newPdev);
    ExpectAllFreed();
}

// ---- surface and escapes ----------------------------------------------------------------------------------

TEST_F(EnableTest, SurfaceHooksByOutputFlagsAndBandingForPosters) {
    Install();
    // Output flag 2 takes away the text hook, 0x24EB to 0x24E3. Flag 1 takes away the three path
    // hooks, 0xE0, which gives 0x240B, and both together leave 0x2403. Posters keep the hooks but
    // need banding, while zoom does not.
    struct Case {
        BYTE outputFlags;
        DWORD layoutFlags;
        FLONG hooks;
        BOOL banding;
    } cases[] = {{0, 0, 0x24EB, FALSE},
                 {2, 0, 0x24E3, FALSE},
                 {1, 0, 0x240B, FALSE},
                 {3, 0, 0x2403, FALSE},
                 {0, LAYOUTF_POSTER, 0x24EB, TRUE},
                 {0, LAYOUTF_ZOOM, 0x24EB, FALSE}};
    for (const Case& c : cases) {
        PDEV* pdev = Enable();
        ASSERT_NE(pdev, nullptr);
        // The flags are changed after the enable and before the surface is made, since the hooks
        // and the banding are decided when the surface is created.
        Dm(pdev)->outputFlags = c.outputFlags;
        Dm(pdev)->layoutFlags = c.layoutFlags;
        HSURF hsurf = DrvEnableSurface(pdev);
        ASSERT_NE(hsurf, 0u);
        EXPECT_EQ(pdev->hsurf, hsurf);
        FLONG hooks = 0;
        // The value 2 is neither TRUE nor FALSE, so a state that was not filled in cannot pass.
        BOOL banding = 2;
        ASSERT_TRUE(PLAT_GdiSurfaceState(hsurf, &hooks, &banding));
        EXPECT_EQ(hooks, c.hooks) << (int)c.outputFlags;
        EXPECT_EQ(banding, c.banding) << c.layoutFlags;
        SURFOBJ* so = EngLockSurface(hsurf);
        ASSERT_NE(so, nullptr);
        EXPECT_EQ(so->dhpdev, pdev);
        EXPECT_EQ(so->iBitmapFormat, (ULONG)BMF_24BPP);
        EXPECT_EQ(so->sizlBitmap.cx, 4720);  // 5665 x 600 / 720
        EXPECT_EQ(so->sizlBitmap.cy, 6765);  // 8119 x 600 / 720
        EngUnlockSurface(so);
        DrvDisableSurface(pdev);
        EXPECT_EQ(pdev->hsurf, 0u);
        DrvDisablePDEV(pdev);
    }
    ExpectAllFreed();
}

TEST(Escapes, QueryEscSupport) {
    struct Case {
        DWORD asked;
        ULONG answer;
    } cases[] = {{17, 9999}, {8, 1}, {19, 1}, {21, 0}, {0, 0}};
    // The answer for 17 is the highest copy count and not just a yes; the other supported ones
    // give 1. No surface is needed to ask, hence the null pointer.
    for (const Case& c : cases) EXPECT_EQ(DrvEscape(nullptr, 8, 4, (PVOID)&c.asked, 0, nullptr), c.answer) << c.asked;
    DWORD asked = 17;
    EXPECT_EQ(DrvEscape(nullptr, 8, 0, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(DrvEscape(nullptr, 8, 3, &asked, 0, nullptr), 0u) << "a short input asks nothing";
    // An escape that is not supported gives 0, not the 0xFFFFFFFF that marks a failed call.
    EXPECT_EQ(DrvEscape(nullptr, 21, 4, &asked, 0, nullptr), 0u);
    EXPECT_TRUE(isSupported(17));
    EXPECT_FALSE(isSupported(21));
}

TEST(Escapes, SetCopyCountLimits) {
    TestDev dev;
    SURFOBJ so{};
    so.dhpdev = dev.get();
    struct Case {
        DWORD asked;
        DWORD stored;
    } cases[] = {{0, 1}, {10000, 9999}, {0xFFFFFFFFu, 9999}, {9998, 9998}, {1, 1}};
    // Zero is raised to 1 and anything above 9999 is cut to it. The count is unsigned, so
    // 0xFFFFFFFF is a very large request and ends at 9999, not at 1. The result is written to the
    // caller and to the devmode.
    for (const Case& c : cases) {
        DWORD out = 0;
        EXPECT_EQ(DrvEscape(&so, 17, 4, (PVOID)&c.asked, 4, &out), 1u);
        EXPECT_EQ(out, c.stored) << c.asked;
        EXPECT_EQ((DWORD)dev.dm()->dm.dmCopies, c.stored);
    }
    DWORD asked = 7;
    EXPECT_EQ(DrvEscape(&so, 17, 0, nullptr, 0, nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(DrvEscape(&so, 17, 3, &asked, 0, nullptr), 0xFFFFFFFFu);
    // An output too small for the DWORD is left alone.
    BYTE small[2] = {0xAB, 0xAB};
    // The call still succeeds and stores the 7. A short output buffer costs the caller the report
    // but not the setting.
    EXPECT_EQ(DrvEscape(&so, 17, 4, &asked, 2, small), 1u);
    EXPECT_EQ(small[0], 0xAB);
    EXPECT_EQ(dev.dm()->dm.dmCopies, 7);
}

TEST(Escapes, PassThroughWritesIntoThePage) {
    TestDev dev;
    SURFOBJ so{};
    so.dhpdev = dev.get();
    // The input starts with a 16-bit count, low byte first, followed by the data. The count is not
    // written to the page, and the result is the number of data bytes, here 5.
    const std::string hello = B({5, 0}) + "HELLO";
    EXPECT_EQ(DrvEscape(&so, 19, (ULONG)hello.size(), (PVOID)hello.data(), 0, nullptr), 5u);
    EXPECT_EQ(dev.take(), "HELLO");

    const std::string empty = B({0, 0});
    EXPECT_EQ(DrvEscape(&so, 19, 2, (PVOID)empty.data(), 0, nullptr), 0u);
    EXPECT_EQ(dev.take(), "");

    // The count must lie within the input.
    struct Bad {
        std::string in;
    } bad[] = {{B({6, 0}) + "HELLO"}, {B({5})}, {""}, {B({0xFF, 0xFF}) + "AB"}};
    // The cases are a count of 6 with 5 bytes behind it, half a count, no input at all, and the
    // largest count with 2 bytes. None of them may write even the part that is there.
    for (const Bad& b : bad) {
        SetLastError(0);
        EXPECT_EQ(DrvEscape(&so, 19, (ULONG)b.in.size(), b.in.empty() ? nullptr : (PVOID)b.in.data(), 0, nullptr),
                  0xFFFFFFFFu)
            << Hex(b.in);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(dev.take(), "");

    dev->jobFlags |= JOBF_WRITEFAILED;
    g_spl.calls.clear();
    // After a failed write the escape still reports 5 bytes, but nothing is sent. An application
    // cannot see the lost job from this result.
    EXPECT_EQ(DrvEscape(&so, 19, (ULONG)hello.size(), (PVOID)hello.data(), 0, nullptr), 5u);
    EXPECT_TRUE(g_spl.calls.empty());
    dev->jobFlags &= ~JOBF_WRITEFAILED;
}

TEST(DrawingHooks, CopyBitsFromADeviceBitmapPaintsWhite) {
    TestDev dev;
    SURFOBJ dst{}, src{};
    dst.dhpdev = dev.get();
    dst.iType = STYPE_DEVICE;
    src.iType = STYPE_DEVBITMAP;
    RECTL r{0, 0, 10, 10};
    POINTL p{0, 0};
    ULONG color = 0;
    // The erase log shows how the copy was done: a device bitmap offers no pixels to read, so the
    // target is filled with white instead, which adds one entry.
    const LONG before = PLAT_GdiEraseLog(nullptr);
    EXPECT_TRUE(DrvCopyBits(&dst, &src, nullptr, nullptr, &r, &p));
    EXPECT_EQ(PLAT_GdiEraseLog(&color), before + 1);
    EXPECT_EQ(color, 0xFFFFFFFFu);
    SetLastError(0);
    EXPECT_FALSE(DrvCopyBits(nullptr, &src, nullptr, nullptr, &r, &p));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // Now neither surface belongs to the device, so the copy is refused although the target still
    // points to the record.
    src.iType = STYPE_BITMAP;
    dst.iType = STYPE_BITMAP;
    SetLastError(0);
    EXPECT_FALSE(DrvCopyBits(&dst, &src, nullptr, nullptr, &r, &p));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    STROBJ str{};
    SetLastError(0);
    // Text on the same target is refused as well, and the null font and brushes must not be
    // touched on the way.
    EXPECT_FALSE(DrvTextOut(&dst, &str, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 13));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

}  // namespace
