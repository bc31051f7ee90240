// Page images: PNG files of every colour type decoded to GDI's 24-bit
// bitmaps, bad files refused, and the image stretched to fill the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakedrv.h"
#include "host/print/pages.h"
#include "host/print/script.h"

namespace {

std::string Fixture(const char* name) { return std::string(NARVO_FIXTURES) + "/host/" + name; }

// The bitmap's pixels as (blue, green, red) bytes, top row first.
std::vector<int> Pixels(const SURFOBJ* so) {
    std::vector<int> v;
    for (LONG y = 0; y < so->sizlBitmap.cy; y++) {
        // lDelta is the distance between rows and may exceed the pixel bytes, so the row address
        // uses it while the inner loop stops after 3 * cx bytes: a bitmap 3 pixels wide gives 9
        // values a row and no padding. The cast widens the product before the multiplication.
        const BYTE* row = static_cast<const BYTE*>(so->pvScan0) + (ptrdiff_t)y * so->lDelta;
        for (LONG x = 0; x < 3 * so->sizlBitmap.cx; x++) v.push_back(row[x]);
    }
    return v;
}

TEST(HostImage, DecodesEveryColourTypeToBlueGreenRed) {
    // Expected bytes are blue, green, red. A grey sample is repeated three times, and the 1-bit
    // file expands to 0 or 255. Transparency is blended over white: black at alpha 128 leaves 255
    // - 128 = 127. The interlaced file rises from 10 to 90 in reading order, so a pixel put back
    // in the wrong place shows up.
    struct Case {
        const char* file;
        LONG w, h;
        std::vector<int> bgr;
    } cases[] = {
        {"gray8.png", 3, 2, {0, 0, 0, 128, 128, 128, 255, 255, 255, 10, 10, 10, 20, 20, 20, 30, 30, 30}},
        {"gray1.png", 8, 1, {255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // red green blue / white red blue
        {"palette.png", 3, 2, {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0}},
        // red green / blue white
        {"rgb.png", 2, 2, {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}},
        // opaque red; transparent blue is white paper; black at alpha 128 over white
        {"rgba.png", 3, 1, {0, 0, 255, 255, 255, 255, 127, 127, 127}},
        {"rgb16.png", 1, 1, {0, 128, 255}},
        {"interlaced.png", 3, 3, {10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40, 50, 50, 50,
                                  60, 60, 60, 70, 70, 70, 80, 80, 80, 90, 90, 90}},
    };
    for (const Case& c : cases) {
        std::string err;
        SURFOBJ* so = HOST_LoadImage(Fixture(c.file), &err);
        // Stops the test on null, since the checks below read through the pointer.
        ASSERT_NE(so, nullptr) << c.file << ": " << err;
        EXPECT_EQ(so->iBitmapFormat, (ULONG)BMF_24BPP) << c.file;
        EXPECT_EQ(so->iType, STYPE_BITMAP);
        EXPECT_EQ(so->sizlBitmap.cx, c.w) << c.file;
        EXPECT_EQ(so->sizlBitmap.cy, c.h) << c.file;
        EXPECT_EQ(so->lDelta, PLAT_BitmapStride(c.w, BMF_24BPP)) << c.file;
        EXPECT_EQ(Pixels(so), c.bgr) << c.file;
        HOST_FreeImage(so);
    }
}

TEST(HostImage, BadFilesAreRefusedWithTheirName) {
    // wide.png has just 30,000 pixels and is still refused for its size, so a long side counts by
    // itself, while huge.png comes to 180 million pixels.
    struct Case {
        const char* file;
        const char* says;
    } cases[] = {
        {"notpng.png", "not a PNG image"},
        {"truncated.png", "cannot decode the PNG image"},
        {"badcrc.png", "cannot decode the PNG image"},
        {"wide.png", "30000 x 1 pixels, too large"},
        {"huge.png", "20000 x 9000 pixels, too large"},
        {"missing.png", "cannot open the image"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(HOST_LoadImage(Fixture(c.file), &err), nullptr) << c.file;
        // Position 0 means the message starts with the full path; together with the newline check
        // below, this keeps the refusal to one line that names its file.
        EXPECT_EQ(err.find(Fixture(c.file) + ": "), 0u) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), std::string::npos) << err;
    }
    std::string err;
    // On POSIX a folder can often be opened for reading and fails at the first read, so this can
    // take another way through the loader than missing.png does.
    EXPECT_EQ(HOST_LoadImage(NARVO_FIXTURES, &err), nullptr);  // a folder
    EXPECT_FALSE(err.empty());
}

TEST(HostImage, FitKeepsTheAspectCentred) {
    // The smaller of the two scales wins and the rest is split evenly. For 100 x 300 the height
    // decides: 6600 / 300 = 22, the width becomes 2200 and the left edge (4800 - 2200) / 2 = 1300.
    // For 1 x 20000 the width would be 0.33, so it is held at 1, and (4800 - 1) / 2 gives 2399.
    struct Case {
        LONG w, h;
        SIZEL page;
        RECTL fit;
    } cases[] = {
        {100, 100, {4800, 6600}, {0, 900, 4800, 5700}},     // square on portrait: full width
        {200, 100, {4800, 6600}, {0, 2100, 4800, 4500}},    // wide
        {100, 300, {4800, 6600}, {1300, 0, 3500, 6600}},    // tall: full height
        {4800, 6600, {4800, 6600}, {0, 0, 4800, 6600}},     // exact
        {1, 20000, {4800, 6600}, {2399, 0, 2400, 6600}},    // a hair keeps a pixel
    };
    for (const Case& c : cases) {
        RECTL r = HOST_FitRect(c.w, c.h, c.page);
        // The operator is called by its full name because RECTL is not a type of the fakedrv
        // namespace, so argument-dependent lookup would not find it.
        EXPECT_TRUE(fakedrv::operator==(r, c.fit))
            << c.w << "x" << c.h << ": " << r.left << " " << r.top << " " << r.right << " " << r.bottom;
    }
}

TEST(HostImage, PlayedWithStretchBltFillingThePageInEachBand) {
    std::string err;
    SURFOBJ* img = HOST_LoadImage(Fixture("rgb.png"), &err);
    ASSERT_NE(img, nullptr) << err;
    SURFOBJ device = {};
    device.iType = STYPE_DEVICE;
    HOSTPAGECTX ctx = {fakedrv::table(), &device, {4800, 6600}, 600, 600, TRUE, {0, 0}};
    // The 2 x 2 image is square and fits the page at 900 to 5700. The second band starts at 3300,
    // so the same rectangle is passed in band coordinates as 900 - 3300 = -2400 to 5700 - 3300 =
    // 2400; it is shifted, not cut to the band.
    struct Case {
        POINTL origin;
        RECTL dst;
    } cases[] = {{{0, 0}, {0, 900, 4800, 5700}}, {{0, 3300}, {0, -2400, 4800, 2400}}};
    for (const Case& c : cases) {
        // Clears the recorded calls, so the count of one below belongs to this band alone.
        fakedrv::reset();
        ctx.origin = c.origin;
        ASSERT_TRUE(HOST_PlayImage(img, &ctx, &err)) << err;
        ASSERT_EQ(fakedrv::calls().size(), 1u);
        const fakedrv::Call& call = fakedrv::calls()[0];
        EXPECT_EQ(call.index, (ULONG)INDEX_DrvStretchBlt);
        EXPECT_EQ(call.target, &device);
        EXPECT_EQ(call.src, img);
        EXPECT_FALSE(call.hasMask);
        EXPECT_TRUE(fakedrv::operator==(call.rect, c.dst)) << call.rect.top << " " << call.rect.bottom;
        EXPECT_TRUE(fakedrv::operator==(call.srcRect, RECTL{0, 0, 2, 2}));
        // GDI's blue-green-red bytes: a translation that is not trivial
        // and has no table, so the driver turns them to red first.
        ASSERT_TRUE(call.hasXlo);
        EXPECT_EQ(call.xlo.flXlate & (XO_TRIVIAL | XO_TABLE), 0u);
        EXPECT_EQ(call.xlo.iSrcType, PAL_BGR);
        ASSERT_TRUE(call.hasClip);
        EXPECT_EQ(call.complexity, DC_TRIVIAL);
        // The clip is in band coordinates too: its top is the top of the page, which lies at -3300
        // when the band begins at 3300.
        EXPECT_EQ(call.clipBounds.top, -c.origin.y);
    }
    // A refusal is reported.
    fakedrv::reset();
    fakedrv::answer() = FALSE;
    ctx.origin = {0, 0};
    EXPECT_FALSE(HOST_PlayImage(img, &ctx, &err));
    EXPECT_NE(err.find("DrvStretchBlt"), std::string::npos);
    // A table without the entry.
    DRVENABLEDATA empty = {DDI_DRIVER_VERSION_NT5, 0, nullptr};
    // This table has a count of 0 and a null function pointer, so the entry must be found absent
    // before anything is read through the pointer.
    ctx.ded = &empty;
    EXPECT_FALSE(HOST_PlayImage(img, &ctx, &err));
    fakedrv::reset();
    HOST_FreeImage(img);
}

}  // namespace
