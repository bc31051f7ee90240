// Raster blit dispatch: the ROP4 classes and where each call ends.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/raster/raster.h"
#include "rendertest.h"
#include "xlreader.h"

// Checks how a raster operation code is classified and what the driver then does with it: nothing,
// a refusal, a call to the engine, or PCL XL output. Classification is tested alone on a ROP4 and
// its surfaces; the other tests run whole blits against a TestDev and judge the drained output or
// the recorded engine call. Output is drained once before a blit, so that what is read afterwards
// belongs to that blit. The stretch tests compare image rows between runs rather than against
// fixed bytes.
int PDLCheckRop4(SURFOBJ* src, SURFOBJ* trg, ROP4* rop4);

namespace {

TEST(BlitRop4, Classes) {
    SURFOBJ* bmp = PLAT_NewBitmap(4, 4, BMF_8BPP, TRUE, 0);
    SURFOBJ dev = {};
    // With the same 0xCCCC, a device surface as source gives class 6 where a bitmap gives class 1.
    dev.iType = STYPE_DEVICE;
    struct Case { ROP4 rop; SURFOBJ* src; int cls; ROP4 after; } cases[] = {
        {0xCCCC, bmp, 1, 0xCCCC}, {0xCCCC, &dev, 6, 0xCCCC}, {0xCCAA, bmp, 6, 0xCCAA}, {0xAAA0, nullptr, 3, 0xA0A0},
        {0xFFFF, nullptr, 2, 0xFFFF}, {0x0000, nullptr, 2, 0}, {0xAAAA, nullptr, 4, 0xAAAA}, {0xB8B8, bmp, 5, 0xB8B8},
    };
    for (const Case& c : cases) {
        // The call may rewrite the code through its pointer, so it gets a copy: 0xAAA0 comes back
        // as 0xA0A0, the low byte repeated in the high one.
        ROP4 r = c.rop;
        EXPECT_EQ(PDLCheckRop4(c.src, bmp, &r), c.cls) << std::hex << c.rop;
        EXPECT_EQ(r, c.after);
    }
    ROP4 r = 0x5F5F;
    // Cleared first, so that the 87 (ERROR_INVALID_PARAMETER) below must come from this call:
    // 0x5F5F is refused without a source.
    SetLastError(0);
    EXPECT_EQ(PDLCheckRop4(nullptr, bmp, &r), 0);
    EXPECT_EQ(GetLastError(), 87u);
    PLAT_FreeBitmap(bmp);
}

TEST(BlitDispatch, NoOpAndEngineFallbacks) {
    TestDev d(true);
    SURFOBJ* bmp = PLAT_NewBitmap(4, 4, BMF_8BPP, TRUE, 0);
    SURFOBJ trg = {};
    trg.iType = STYPE_DEVICE;
    RECTL rc = {0, 0, 4, 4};
    POINTL pt = {0, 0};
    d.take();
    PLAT_EngReset(TRUE);
    // 0xAAAA leaves the destination as it is, so the blit succeeds without writing a byte.
    EXPECT_TRUE(PDLBitBlt(&trg, bmp, nullptr, nullptr, nullptr, &rc, &pt, nullptr, nullptr, nullptr, 0xAAAA, d.get()));
    EXPECT_EQ(d.take(), "");
    // The two bytes differ, which is class 6 even with a bitmap source, and the blit ends in the
    // engine's BitBlt.
    EXPECT_TRUE(PDLBitBlt(&trg, bmp, nullptr, nullptr, nullptr, &rc, &pt, nullptr, nullptr, nullptr, 0xCCAA, d.get()));
    EXPECT_EQ(PLAT_EngCalls()->last, PLAT_ENG_BITBLT);
    EXPECT_FALSE(PDLBitBlt(&trg, nullptr, nullptr, nullptr, nullptr, &rc, &pt, nullptr, nullptr, nullptr, 0x5F5F,
                           d.get()));
    // A run-length encoded source sends the stretch to the engine.
    SURFOBJ* rle = PLAT_NewBitmap(4, 4, BMF_8RLE, FALSE, 16);
    RECTL src = {0, 0, 4, 4};
    PLAT_EngReset(TRUE);
    EXPECT_TRUE(PDLStretchBlt(&trg, rle, nullptr, nullptr, nullptr, nullptr, nullptr, &rc, &src, nullptr, 0, d.get()));
    EXPECT_EQ(PLAT_EngCalls()->last, PLAT_ENG_STRETCHBLT);
    FreeScanBuffers(d.get());
    // The test releases the stretch record itself and clears the field, so that the device keeps
    // no dangling pointer.
    if (d->stretchInfo) GlobalFree(d->stretchInfo);
    d->stretchInfo = 0;
    PLAT_FreeBitmap(rle);
    PLAT_FreeBitmap(bmp);
}

TEST(BlitDispatch, SolidFillsAndSourceCopy) {
    struct Case { ROP4 rop; int rop3; const char* ops; } cases[] = {
        {0xFFFF, 0xFF, "Rectangle"}, {0x0000, 0x00, "Rectangle"}, {0xCCCC, 0xCC, "BeginImage"},
    };
    for (const Case& c : cases) {
        TestDev d(true);
        SURFOBJ* bmp = PLAT_NewBitmap(4, 4, BMF_8BPP, TRUE, 0);
        ULONG entries[256] = {};
        XLATEOBJ xo = {};
        xo.flXlate = XO_TABLE;
        xo.cEntries = 256;
        xo.pulXlate = entries;
        SURFOBJ trg = {};
        trg.iType = STYPE_DEVICE;
        RECTL rc = {10, 20, 14, 24};
        POINTL pt = {0, 0};
        d.take();
        // The fills get neither source nor translation table; the copy needs both.
        EXPECT_TRUE(PDLBitBlt(&trg, c.rop == 0xCCCC ? bmp : nullptr, nullptr, nullptr, c.rop == 0xCCCC ? &xo : nullptr,
                              &rc, &pt, nullptr, nullptr, nullptr, c.rop, d.get()))
            << std::hex << c.rop;
        // Taking the output empties it, so it is kept for both the raw byte search and the parser.
        // In the searched bytes 0xC0 tags a ubyte value, 0xF8 an attribute id, 44 is ROP3 and 0x7B
        // is SetROP.
        std::string out = d.take();
        // SetROP carries the ROP3 as a ubyte attribute.
        EXPECT_NE(out.find(B({0xC0, c.rop3, 0xF8, 44, 0x7B})), std::string::npos) << Hex(out);
        XLStream xs = XL_Parse(out, true);
        EXPECT_TRUE(xs.errors.empty()) << std::hex << c.rop;
        EXPECT_NE(xs.opNames().find(c.ops), std::string::npos) << xs.opNames();
        if (c.rop == 0xCCCC) {
            EXPECT_NE(xs.opNames().find("ReadImage"), std::string::npos) << xs.opNames();
            EXPECT_NE(xs.opNames().find("EndImage"), std::string::npos) << xs.opNames();
        }
        FreeScanBuffers(d.get());
        if (d->stretchInfo) GlobalFree(d->stretchInfo);
        d->stretchInfo = 0;
        PLAT_FreeBitmap(bmp);
    }
}

// StretchBlt into an inverted rectangle: bottom above top prints the image
// upside down from the rectangle's lower edge; right left of left prints it
// from the smaller x, unmirrored.
struct Stretched {
    // Both stay empty if their operator is never sent; if it is sent more than once, the last one
    // wins.
    std::vector<double> cursor, size;
    std::string rows;  // the ReadImage data, in order
    int result;
};

// A 2 x 2 8-bit top-down source whose memory rows are {1, 2} and {3, 4}
// (swapped: the other way round), stretched into dest.
Stretched stretchInto(RECTL dest, bool swapped) {
    TestDev d(true);
    SURFOBJ* bmp = PLAT_NewBitmap(2, 2, BMF_8BPP, TRUE, 0);
    BYTE* bits = static_cast<BYTE*>(bmp->pvBits);
    // Rows can be padded, so the second one is found by the stride and not by the width of 2.
    const LONG stride = bmp->lDelta;
    const BYTE top[2] = {1, 2}, bottom[2] = {3, 4};
    std::memcpy(bits, swapped ? bottom : top, 2);
    std::memcpy(bits + stride, swapped ? top : bottom, 2);
    ULONG entries[256];
    // A grey ramp, index 3 giving 0x030303, keeps the four pixels distinct so that row order shows
    // in the output.
    for (int i = 0; i < 256; i++) entries[i] = (ULONG)(i * 0x010101);
    XLATEOBJ xo = {};
    xo.flXlate = XO_TABLE;
    xo.cEntries = 256;
    xo.pulXlate = entries;
    SURFOBJ trg = {};
    trg.iType = STYPE_DEVICE;
    RECTL src = {0, 0, 2, 2};
    d.take();
    Stretched out;
    out.result = PDLStretchBlt(&trg, bmp, nullptr, nullptr, &xo, nullptr, nullptr, &dest, &src, nullptr, 0, d.get());
    XLStream xs = XL_Parse(d.take(), true);
    EXPECT_TRUE(xs.errors.empty());
    for (const XLItem* op : xs.operators()) {
        if (op->name() == "SetCursor") out.cursor = op->attr(XLA_Point)->value.v;
        if (op->name() == "BeginImage") out.size = op->attr(XLA_DestinationSize)->value.v;
        // Appended, because an image may arrive in several ReadImage operators.
        if (op->name() == "ReadImage") out.rows += op->data;
    }
    FreeScanBuffers(d.get());
    if (d->stretchInfo) GlobalFree(d->stretchInfo);
    d->stretchInfo = 0;
    PLAT_FreeBitmap(bmp);
    return out;
}

TEST(BlitDispatch, StretchIntoAnInvertedRectangle) {
    const Stretched upright = stretchInto({10, 20, 12, 30}, false);
    // Swapping the source rows in an upright rectangle gives the data expected from an upside-down
    // print of the unswapped source.
    const Stretched turned = stretchInto({10, 20, 12, 30}, true);
    ASSERT_GT(upright.result, 0);
    ASSERT_FALSE(upright.rows.empty());
    // If both references were equal, the comparisons below could not tell a flip from no flip.
    ASSERT_NE(upright.rows, turned.rows);
    struct Case {
        const char* what;
        RECTL dest;
        const Stretched& like;  // the same rows as this one
    } cases[] = {
        {"bottom above top: upside down", {10, 30, 12, 20}, turned},
        {"right left of left: not mirrored", {12, 20, 10, 30}, upright},
        {"both: upside down only", {12, 30, 10, 20}, turned},
    };
    for (const Case& c : cases) {
        const Stretched got = stretchInto(c.dest, false);
        EXPECT_GT(got.result, 0) << c.what;
        // Every case covers the same area: {12, 30, 10, 20} starts at the smaller coordinates, 10
        // and 20, and measures 12 - 10 = 2 by 30 - 20 = 10.
        EXPECT_EQ(got.cursor, (std::vector<double>{10, 20})) << c.what;
        EXPECT_EQ(got.size, (std::vector<double>{2, 10})) << c.what;
        EXPECT_EQ(Hex(got.rows), Hex(c.like.rows)) << c.what;
    }
}

}  // namespace
