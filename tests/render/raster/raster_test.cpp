// Raster image output: stretch ratios, block sizing and the image framing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/raster/raster.h"
#include "rendertest.h"

namespace {

// Checks the raster output helpers from plain arithmetic up to emitted bytes. Scale ratios and
// block sizes are compared with worked values, then whole images go through OutputRaster on a test
// device whose byte stream is captured by take(). The later tests cover the cached gray palette
// and the run-length reader, which needs its codes walked once before rows can be fetched by
// number. Tests that send an image share a teardown: scan buffers, then the stretch block, then
// the bitmap.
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

// The size is the whole image, capped at 20480 bytes but never below two rows. So 100 x 50 gives
// 5000, 100 x 300 is cut from 30000 to 20480, and 12000 x 3 gives 24000 because two rows already
// exceed the cap.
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
    // Drains what setup wrote, so the search below sees only the image's own output.
    dev.take();
    int r = OutputRaster(dev.get(), nullptr, nullptr, 0, 0, 0, 0, 100, 100, 200, 200, si, TRUE, 0, 0);
    // The result counts source rows, not the 200 output rows, because the printer does the
    // enlarging; the ratio stays at 1000 for the same reason.
    EXPECT_EQ(r, 100);
    std::string out = dev.take();
    // SourceWidth 100, SourceHeight 100, DestinationSize (200, 200), BeginImage.
    std::string begin = B({0xC1, 100, 0, 0xF8, 108, 0xC1, 100, 0, 0xF8, 107, 0xD1, 200, 0, 200, 0, 0xF8, 103, 0xB0});
    EXPECT_NE(out.find(begin), std::string::npos) << Hex(out);
    EXPECT_EQ(si->ratioX, 1000);
    EXPECT_EQ(dev->blockBuf, 0u);
    FreeScanBuffers(dev.get());
    GlobalFree(dev->stretchInfo);
    // Clears the handle so the device does not keep a reference to the freed block.
    dev->stretchInfo = 0;
    PLAT_FreeBitmap(so);
}

TEST(RasterOutput, ZeroExtentSendsNothing) {
    TestDev dev(true);
    SURFOBJ* so = PLAT_NewBitmap(10, 10, BMF_8BPP, FALSE, 0);
    StretchInfo* si = InitStretchInfo(dev.get());
    si->srcSurface = so;
    dev.take();
    // Only the source width is zero here; one empty extent is enough to return 0 rows and leave
    // the stream empty.
    EXPECT_EQ(OutputRaster(dev.get(), nullptr, nullptr, 0, 0, 0, 0, 0, 10, 10, 10, si, TRUE, 0, 0), 0);
    EXPECT_EQ(dev.take(), "");
    FreeScanBuffers(dev.get());
    GlobalFree(dev->stretchInfo);
    dev->stretchInfo = 0;
    PLAT_FreeBitmap(so);
}

// Each component is truncated separately, so three full components sum to 85 * 3 = 255 and still
// fit a byte.
BYTE ThirdOf(int, int index) { return (BYTE)(index / 3); }

TEST(RasterCache, ValidPaletteComparesTheGrayMap) {
    TestDev dev;
    dev.setXfers(ThirdOf);
    // 0x112233 -> 0x33/3 + 0x22/3 + 0x11/3 = 33; 0x445566 -> 84.
    ULONG entries[2] = {0x112233, 0x445566};
    XLATEOBJ xo = {};
    xo.flXlate = XO_TABLE;
    xo.cEntries = 2;
    xo.pulXlate = entries;
    // A second entry of 85 instead of 84 shows that a difference of one gray level invalidates the
    // cache. The 24-bit case stays valid with a mismatching map because such a source has no
    // palette to compare.
    struct Case { ULONG format; BYTE second; int valid; } cases[] = {
        {BMF_8BPP, 84, 1}, {BMF_8BPP, 85, 0}, {BMF_4BPP, 84, 1}, {BMF_4BPP, 0, 0}, {BMF_24BPP, 0, 1},
    };
    for (const Case& c : cases) {
        SURFOBJ* so = PLAT_NewBitmap(2, 1, c.format, TRUE, 0);
        StretchInfo si = {};
        si.srcSurface = so;
        si.xlate = &xo;
        dev->grayMap = GlobalAlloc(GHND, 256);
        dev->grayMapCount = c.format == BMF_4BPP ? 16 : 256;
        BYTE* map = static_cast<BYTE*>(XL_Block(dev->grayMap));
        map[0] = 33;
        map[1] = c.second;
        EXPECT_EQ(ValidPalette(dev.get(), &si), c.valid) << c.format << " " << (int)c.second;
        GlobalFree(dev->grayMap);
        // Without this the next call would look at a freed block instead of an empty cache.
        dev->grayMap = 0;
        // Nothing cached counts as changed for paletted sources.
        if (c.format != BMF_24BPP) EXPECT_EQ(ValidPalette(dev.get(), &si), 0);
        PLAT_FreeBitmap(so);
    }
}

TEST(RasterRle8, DecodesThePublishedCodes) {
    // 4 x 3 bottom-up bitmaps: the first coded line is the bottom row (row 2 from the top).
    using Bytes = std::vector<BYTE>;
    struct Case {
        const char* what;
        Bytes codes;
        // FALSE means the codes stop in the middle of a code; rows decoded before that point are
        // still usable. A missing end-of-bitmap code alone still gives TRUE.
        BOOL walked;
        Bytes rows[3];      // top to bottom
        // Counts pixels written by codes, after cutting at the row width. Pixels skipped by a
        // delta do not count: 9, skip two, 8 fills four columns but gives 2.
        LONG decoded[3];
    } cases[] = {
        {"encoded runs, end of line, end of bitmap", {2, 5, 2, 6, 0, 0, 4, 7, 0, 0, 0, 1}, TRUE,
         {{0, 0, 0, 0}, {7, 7, 7, 7}, {5, 5, 6, 6}}, {0, 4, 4}},
        {"delta right 2 and down 1", {1, 9, 0, 2, 2, 1, 1, 8, 0, 0, 0, 1}, TRUE,
         {{0, 0, 0, 0}, {0, 0, 0, 8}, {9, 0, 0, 0}}, {0, 1, 1}},
        {"delta within the row", {1, 9, 0, 2, 2, 0, 1, 8, 0, 1}, TRUE,
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {9, 0, 0, 8}}, {0, 0, 2}},
        {"odd absolute run padded to 16 bits", {0, 3, 1, 2, 3, 0, 1, 4, 0, 0, 2, 3, 0, 1}, TRUE,
         {{0, 0, 0, 0}, {3, 3, 0, 0}, {1, 2, 3, 4}}, {0, 2, 4}},
        {"even absolute run", {0, 4, 1, 2, 3, 4, 0, 1}, TRUE, {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 3, 4}}, {0, 0, 4}},
        {"run longer than the row is cut", {9, 1, 0, 1}, TRUE, {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}}, {0, 0, 4}},
        {"absolute run cut short", {2, 5, 0, 0, 0, 5, 1, 2}, FALSE,
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {5, 5, 0, 0}}, {0, 0, 2}},
        {"delta cut short", {1, 9, 0, 2, 3}, FALSE, {{0, 0, 0, 0}, {0, 0, 0, 0}, {9, 0, 0, 0}}, {0, 0, 1}},
        {"odd trailing byte", {1, 9, 0}, FALSE, {{0, 0, 0, 0}, {0, 0, 0, 0}, {9, 0, 0, 0}}, {0, 0, 1}},
        {"no end of bitmap", {1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0}, TRUE, {{3, 0, 0, 0}, {2, 0, 0, 0}, {1, 0, 0, 0}},
         {1, 1, 1}},
    };
    for (const Case& c : cases) {
        // The bits hold exactly the codes, so a read past them is caught.
        SURFOBJ* so = PLAT_NewBitmap(4, 3, BMF_8RLE, FALSE, (ULONG)c.codes.size());
        std::memcpy(so->pvBits, c.codes.data(), c.codes.size());
        StretchInfo si = {};
        si.srcSurface = so;
        si.srcFlags = so->fjBitmap;
        si.srcHeight = 3;
        RLEREADER* rd = StartRLEAccess(&si);
        ASSERT_TRUE(rd) << c.what;
        // Must precede the row reads, since the codes run bottom-up with variable length while
        // rows are requested from the top.
        EXPECT_EQ(GetRLEOffsets8(&si, rd), c.walked) << c.what;
        for (LONG r = 0; r < 3; r++) {
            BYTE row[6];
            // The filler also proves that pixels without a code are set to 0 rather than left
            // untouched.
            std::memset(row, 0xEE, sizeof row);
            EXPECT_EQ(GetRLEScanLine8(&si, rd, row, 4, r), c.decoded[r]) << c.what << " row " << r;
            EXPECT_EQ(Bytes(row, row + 4), c.rows[r]) << c.what << " row " << r;
            EXPECT_EQ(row[4], 0xEE);  // nothing past the width
        }
        BYTE row[4];
        // Row 3 is one past the last of three rows and yields no pixels.
        EXPECT_EQ(GetRLEScanLine8(&si, rd, row, 4, 3), 0);
        EndRLEAccess(rd);
        PLAT_FreeBitmap(so);
    }
    // Only 8-bit run-length sources have a reader.
    SURFOBJ* plain = PLAT_NewBitmap(4, 3, BMF_8BPP, FALSE, 0);
    StretchInfo si = {};
    si.srcSurface = plain;
    EXPECT_EQ(StartRLEAccess(&si), nullptr);
    PLAT_FreeBitmap(plain);
    EXPECT_EQ(StartRLEAccess(nullptr), nullptr);
}

}  // namespace
