// Raster image output: stretch ratios, block sizing and the image framing.
#include <gtest/gtest.h>

#include "render/raster.h"
#include "rendertest.h"

namespace {

// The ratio is the larger extent over the smaller in thousandths, slightly above the exact value
// when they differ: doubling gives 2002, halving 2001. The direction is read from shrinkX, and
// equal extents count as shrinking with ratio 1000.
TEST(RasterScale, RatiosAndShrinkFlags) {
    struct Case { ULONG src, dst; LONG ratio; SHORT shrink; } cases[] = {
        {100, 200, 2002, 0}, {100, 100, 1000, 1}, {200, 100, 2001, 1},
    };
    for (const Case& c : cases) {
        StretchInfo si = {};
        EXPECT_EQ(SetScaleX(&si, c.src, c.dst), c.ratio) << c.src << "->" << c.dst;
        EXPECT_EQ(si.shrinkX, c.shrink);
    }
}

// The sizes fit row bytes times height, capped at 20480 but no less than two rows: 100 x 300 =
// 30000 is cut to 20480, while 12000-byte rows still get 24000. For 4-byte rows two rows make 8,
// too few for a delta row, so that form sets a further lower bound.
TEST(RasterBlocks, SizeByImage) {
    EXPECT_EQ(RasterBlockSize(100, 1, 1), 200u);
    EXPECT_EQ(RasterBlockSize(100, 50, 50), 5000u);
    EXPECT_EQ(RasterBlockSize(100, 300, 300), 20480u);
    EXPECT_EQ(RasterBlockSize(12000, 3, 3), 24000u);
    // One row of 4 bytes still fits its worst delta-row form (9 bytes).
    EXPECT_GE(RasterBlockSize(4, 1, 1), PDL_MaxDeltaRowSize(4));
}

TEST(RasterOutput, ColourDeviceLetsPrinterEnlarge) {
    TestDev dev(true);
    SURFOBJ* so = PLAT_NewBitmap(100, 100, BMF_24BPP, TRUE, 0);
    StretchInfo* si = InitStretchInfo(dev.get());
    si->srcSurface = so;
    si->srcFlags = so->fjBitmap;
    // Discards what the page start wrote, so the next take() holds the image output.
    dev.take();
    int r = OutputRaster(dev.get(), nullptr, nullptr, 0, 0, 0, 0, 100, 100, 200, 200, si, TRUE, 0, 0);
    EXPECT_EQ(r, 100);
    std::string out = dev.take();
    // SourceWidth 100, SourceHeight 100, DestinationSize (200, 200), BeginImage.
    std::string begin = B({0xC1, 100, 0, 0xF8, 108, 0xC1, 100, 0, 0xF8, 107, 0xD1, 200, 0, 200, 0, 0xF8, 103, 0xB0});
    EXPECT_NE(out.find(begin), std::string::npos) << Hex(out);
    // 1000 means no stretching on the driver side; the 200 x 200 target travels in
    // DestinationSize.
    EXPECT_EQ(si->ratioX, 1000);
    EXPECT_EQ(dev->blockBuf, 0u);
    FreeScanBuffers(dev.get());
    // TestDev's destructor does not release this block, so the test has to.
    GlobalFree(dev->stretchInfo);
    dev->stretchInfo = 0;
    PLAT_FreeBitmap(so);
}

TEST(RasterOutput, ZeroExtentSendsNothing) {
    TestDev dev(true);
    SURFOBJ* so = PLAT_NewBitmap(10, 10, BMF_8BPP, FALSE, 0);
    StretchInfo* si = InitStretchInfo(dev.get());
    si->srcSurface = so;
    dev.take();
    // A source width of 0 is enough to stop the output, although the other three extents are 10.
    EXPECT_EQ(OutputRaster(dev.get(), nullptr, nullptr, 0, 0, 0, 0, 0, 10, 10, 10, si, TRUE, 0, 0), 0);
    EXPECT_EQ(dev.take(), "");
    FreeScanBuffers(dev.get());
    GlobalFree(dev->stretchInfo);
    dev->stretchInfo = 0;
    PLAT_FreeBitmap(so);
}

}  // namespace
