// A whole page of drawing calls: images, paths, fills, pattern fills and
// clips together make one well-formed stream of page content.
#include <gtest/gtest.h>

#include <vector>

#include "pathtest.h"
#include "render/paths.h"
#include "render/raster/raster.h"
#include "rendertest.h"
#include "xlreader.h"

namespace {

// One device takes every call of a pass, and its output is read only once at the end, so state
// left behind by one drawing call shows up in the checks on the whole stream. The pass runs once
// without and once with colour.
TEST(Page, MixedDrawingIsWellFormed) {
    for (bool color : {false, true}) {
        TestDev dev(color);
        SURFOBJ trg = {};
        trg.iType = STYPE_DEVICE;
        // Only indexes 0 to 2 get a colour; the initializer zeroes the other 253, so an 8-bit
        // pixel of any value still finds an entry.
        ULONG entries[256] = {0x000000, 0xFFFFFF, 0x336699};
        XLATEOBJ xo = {};
        xo.flXlate = XO_TABLE;
        xo.cEntries = 256;
        xo.pulXlate = entries;
        POINTL origin = {0, 0};

        // An 8-bit image, unclipped and then through a rectangle clip.
        SURFOBJ* bmp = PLAT_NewBitmap(16, 8, BMF_8BPP, FALSE, 0);
        RECTL img = {100, 100, 116, 108};
        EXPECT_TRUE(PDLBitBlt(&trg, bmp, nullptr, nullptr, &xo, &img, &origin, nullptr, nullptr, nullptr, 0xCCCC,
                              dev.get()));
        // The clip starts at x = 105, five pixels into the image at 100 to 116, so 11 of its 16
        // columns stay visible and all 8 rows.
        RECTL cb = {105, 100, 200, 200};
        CLIPOBJ* rect = PLAT_ClipCreate(DC_RECT, &cb, 0);
        EXPECT_TRUE(PDLBitBlt(&trg, bmp, nullptr, rect, &xo, &img, &origin, nullptr, nullptr, nullptr, 0xCCCC,
                              dev.get()));
        // A stretched 24-bit image turned upside down.
        SURFOBJ* rgb = PLAT_NewBitmap(4, 4, BMF_24BPP, TRUE, 0);
        // Top 340 is greater than bottom 300, which is what turns the image over; the 4 x 4 source
        // grows to 40 x 40.
        RECTL dst = {300, 340, 340, 300};
        RECTL src = {0, 0, 4, 4};
        EXPECT_NE(PDLStretchBlt(&trg, rgb, nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &src, nullptr, 0,
                                dev.get()),
                  0);

        // Filled rectangles, black and white.
        RECTL box = {10, 10, 60, 40};
        EXPECT_TRUE(PDLBitBlt(&trg, nullptr, nullptr, nullptr, nullptr, &box, nullptr, nullptr, nullptr, nullptr,
                              0x0000, dev.get()));
        // The box ends at x = 60 and the clip begins at 105, so nothing of this fill is visible,
        // yet the call must still succeed.
        EXPECT_TRUE(PDLBitBlt(&trg, nullptr, nullptr, rect, nullptr, &box, nullptr, nullptr, nullptr, nullptr, 0xFFFF,
                              dev.get()));

        // A pattern fill with a realized hatch brush.
        std::vector<BYTE> bits(32, 0);
        // Scan lines are padded to 4 bytes, so each row's 8 pixels sit in the first byte of its
        // group. The values run from 0x10 to 0x17, making every row different.
        for (int r = 0; r < 8; r++) bits[4 * r] = (BYTE)(0x10 + r);
        SURFOBJ pat = {};
        pat.sizlBitmap = {8, 8};
        pat.iBitmapFormat = BMF_1BPP;
        pat.cjBits = 32;
        pat.pvBits = bits.data();
        pat.pvScan0 = bits.data();
        pat.lDelta = 4;
        pat.fjBitmap = BMF_TOPDOWN;
        ULONG bw[2] = {0x000000, 0xFFFFFF};
        XLATEOBJ bxo = {};
        bxo.flXlate = XO_TABLE;
        bxo.cEntries = 2;
        bxo.pulXlate = bw;
        BRUSHOBJ hatch = {BRUSHOBJ_NOTSOLID, nullptr, 0};
        // The brush must be realized before the pattern fill and the path fill below use it.
        EXPECT_TRUE(PDLRealizeBrush(&hatch, nullptr, &pat, nullptr, &bxo, HS_CROSS, dev.get()));
        RECTL patBox = {400, 400, 480, 460};
        EXPECT_TRUE(PDLBitBlt(&trg, nullptr, nullptr, nullptr, nullptr, &patBox, nullptr, nullptr, &hatch, &origin,
                              0xF0F0, dev.get()));

        // Paths: a stroke, a fill, and a fill inside a complex clip.
        TestPath path;
        // Three points and the close flag give a triangle, its last edge running from (100,100)
        // back to (10,10).
        path.add(PD_BEGINSUBPATH | PD_CLOSEFIGURE, {{10, 10}, {100, 10}, {100, 100}});
        BRUSHOBJ black = {0, nullptr, 0};
        LINEATTRS la = {};
        la.elWidth.l = 1;
        EXPECT_TRUE(PDLStrokePath(nullptr, path.get(), nullptr, nullptr, &black, nullptr, &la, 0x0D0D, dev.get()));
        EXPECT_TRUE(PDLFillPath(nullptr, path.get(), rect, &hatch, &origin, 0x0D0D, FP_WINDINGMODE, dev.get()));
        RECTL ccb = {0, 0, 40, 40};
        CLIPOBJ* complex = PLAT_ClipCreate(DC_COMPLEX, &ccb, 3);
        {
            // The outline is destroyed at the end of this block, before anything is drawn through
            // the clip.
            TestPath outline;
            outline.add(PD_BEGINSUBPATH | PD_CLOSEFIGURE, {{0, 0}, {40, 0}, {0, 40}});
            PLAT_ClipSetPath(complex, outline.get());
        }
        // The clip triangle keeps x + y up to 40, so it cuts the path down to the corner at
        // (10,10), (30,10) and (20,20). The result is not checked here, only the stream.
        PDLFillPath(nullptr, path.get(), complex, &black, nullptr, 0x0D0D, FP_ALTERNATEMODE, dev.get());
        // An image inside the complex clip.
        EXPECT_TRUE(PDLBitBlt(&trg, bmp, nullptr, complex, &xo, &img, &origin, nullptr, nullptr, nullptr, 0xCCCC,
                              dev.get()));

        XLStream s = XL_Parse(dev.take(), true);
        EXPECT_TRUE(s.errors.empty()) << color << ": " << (s.errors.empty() ? "" : s.errors[0]);
        std::vector<std::string> problems = XL_CheckStructure(s);
        EXPECT_TRUE(problems.empty()) << color << ": " << (problems.empty() ? "" : problems[0]);
        std::string names = s.opNames();
        int pushes = 0, pops = 0;
        for (const XLItem* it : s.operators()) {
            EXPECT_NE(it->name(), "") << "unknown operator 0x" << std::hex << (int)it->op;
            if (it->name() == "PushGS") pushes++;
            if (it->name() == "PopGS") pops++;
        }
        // This compares totals; the order of the operators is left to the structure check.
        EXPECT_EQ(pushes, pops) << names;
        for (const char* op : {"BeginImage", "ReadImage", "EndImage", "Rectangle", "BeginRastPattern", "PaintPath",
                               "SetClipReplace"})
            EXPECT_NE(names.find(op), std::string::npos) << op << " in " << names;

        PLAT_ClipDelete(complex);
        PLAT_ClipDelete(rect);
        PLAT_BrushFree(&hatch);
        FreeScanBuffers(dev.get());
        if (dev->stretchInfo) GlobalFree(dev->stretchInfo);
        // The handle is cleared once freed, so the device does not keep a stale one when it is
        // destroyed at the end of the pass.
        dev->stretchInfo = 0;
        PLAT_FreeBitmap(rgb);
        PLAT_FreeBitmap(bmp);
    }
}

}  // namespace
