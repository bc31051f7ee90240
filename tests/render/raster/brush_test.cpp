// Pattern and hatch brushes: the realized record, and the raster pattern a
// fill sends for it, defined once until another brush is realized.
#include <gtest/gtest.h>

#include <vector>

#include "render/paths.h"
#include "rendertest.h"
#include "xlreader.h"

namespace {

// A brush surface as GDI hands it over.
struct Pattern {
    std::vector<BYTE> bits;
    SURFOBJ so = {};
    Pattern(LONG w, LONG h, ULONG format, LONG stride, BOOL topDown, std::vector<BYTE> data) : bits(std::move(data)) {
        so.sizlBitmap = {w, h};
        so.iBitmapFormat = format;
        so.cjBits = (ULONG)bits.size();
        so.pvBits = bits.data();
        so.lDelta = topDown ? stride : -stride;
        so.pvScan0 = topDown ? bits.data() : bits.data() + (size_t)(h - 1) * stride;
        so.fjBitmap = topDown ? BMF_TOPDOWN : 0;
    }
};

// An 8 x 8 one-bit bitmap, 4 bytes a row, row r holding 0x10 + r.
Pattern eightByEight(BOOL topDown = TRUE) {
    std::vector<BYTE> b(32, 0);
    for (int r = 0; r < 8; r++) b[4 * r] = (BYTE)(0x10 + r);
    return Pattern(8, 8, BMF_1BPP, 4, topDown, b);
}

// 2 x 2, 32 bits a pixel: red, blue / blue, red.
Pattern redBlue32() {
    std::vector<BYTE> bits(16, 0);
    const DWORD px[4] = {0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF};
    std::memcpy(bits.data(), px, 16);
    return Pattern(2, 2, BMF_32BPP, 8, TRUE, bits);
}

ULONG kBlackWhite[2] = {0x000000, 0xFFFFFF};

struct Brush {
    BRUSHOBJ bo = {BRUSHOBJ_NOTSOLID, nullptr, 0};
    ~Brush() { PLAT_BrushFree(&bo); }
    REALIZEDBRUSH* rb() { return static_cast<REALIZEDBRUSH*>(bo.pvRbrush); }
};

BOOL realize(PDEV* p, Brush& b, Pattern& pat, ULONG hatch, ULONG* pal = kBlackWhite, ULONG count = 2) {
    XLATEOBJ xlo = {};
    xlo.flXlate = XO_TABLE;
    xlo.cEntries = count;
    xlo.pulXlate = pal;
    return PDLRealizeBrush(&b.bo, nullptr, &pat.so, nullptr, &xlo, hatch, p);
}

std::vector<const XLItem*> named(const XLStream& s, const std::string& name) {
    std::vector<const XLItem*> v;
    for (const XLItem* it : s.operators())
        if (it->name() == name) v.push_back(it);
    return v;
}

TEST(Brush, RealizedRecord) {
    TestDev dev;
    Brush b;
    Pattern pat = eightByEight();
    ASSERT_TRUE(realize(dev.get(), b, pat, HS_FDIAGONAL));
    REALIZEDBRUSH* rb = b.rb();
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->width, 8);
    EXPECT_EQ(rb->height, 8);
    EXPECT_EQ(rb->bytesPerRow, 4);
    EXPECT_EQ(rb->format, BMF_1BPP);
    EXPECT_EQ(rb->patternNumber, 0);
    EXPECT_EQ(rb->flags, BMF_TOPDOWN);
    EXPECT_EQ(rb->paletteCount, 2);
    EXPECT_EQ(rb->paletteOffset, 36 + 32);
    EXPECT_EQ(rb->hatchField, 9);
    EXPECT_EQ(rb->bits[4], 0x11);
    EXPECT_EQ(RBrushPalette(rb)[1], 0xFFFFFFu);
    EXPECT_EQ(dev->patternId, 1000);
    EXPECT_EQ(dev->nextPatternId, 1001);

    // A 1 x 1 bitmap still takes 4 bytes of bits.
    Brush tiny;
    Pattern one(1, 1, BMF_1BPP, 4, TRUE, {0x80, 0, 0, 0});
    ASSERT_TRUE(realize(dev.get(), tiny, one, HS_CROSS, kBlackWhite, 0));
    EXPECT_EQ(tiny.rb()->paletteOffset, 40);
    EXPECT_EQ(tiny.rb()->paletteCount, 0);

    // No brush memory.
    Brush none;
    PLAT_BrushFailAllocAt(1);
    EXPECT_FALSE(realize(dev.get(), none, pat, HS_CROSS));
    EXPECT_EQ(none.bo.pvRbrush, nullptr);
}

TEST(Brush, HatchAndPatternAreSentAsRasterPatterns) {
    struct Case {
        ULONG hatch;
        double dest;
    } cases[] = {{HS_FDIAGONAL, 8}, {6, 32}};
    for (const Case& c : cases) {
        TestDev dev;
        Brush b;
        Pattern pat = eightByEight();
        ASSERT_TRUE(realize(dev.get(), b, pat, c.hatch));
        // The fill no longer fails on a non-solid brush.
        EXPECT_EQ(PCLSetPatternAndColor(dev.get(), &b.bo), 1);
        XLStream s = XL_Parse(dev.take(), true);
        EXPECT_TRUE(s.errors.empty());
        EXPECT_EQ(s.opNames(), "SetColorSpace BeginRastPattern ReadRastPattern EndRastPattern SetBrushSource");
        auto ops = s.operators();
        ASSERT_EQ(ops.size(), 5u);
        // Palette {black, white} as gray.
        EXPECT_EQ(ops[0]->attr(XLA_PaletteData)->value.bytes, B({0x00, 0xFF}));
        const XLItem* begin = ops[1];
        EXPECT_EQ(begin->num(XLA_SourceWidth), 8);
        EXPECT_EQ(begin->num(XLA_SourceHeight), 8);
        EXPECT_EQ(begin->attr(XLA_DestinationSize)->value.v, (std::vector<double>{c.dest, c.dest}));
        EXPECT_EQ(begin->num(XLA_PatternDefineID), 2);
        EXPECT_EQ(begin->num(XLA_PatternPersistence), 0);
        EXPECT_EQ(begin->num(XLA_ColorDepth), 0);
        std::string rows;
        for (int r = 0; r < 8; r++) rows += B({0x10 + r, 0, 0, 0});
        EXPECT_EQ(Hex(ops[2]->data), Hex(rows));
        EXPECT_EQ(ops[4]->num(XLA_PatternSelectID), 2);
        EXPECT_EQ(dev->brushSource, XLKIND_PATTERN);
        EXPECT_EQ(dev->patternId, 1001);
        EXPECT_EQ(dev->imageBytes, 32u);
        EXPECT_EQ(dev->imageRows, 8);
        EXPECT_TRUE(XL_CheckStructure(s).empty());
    }
}

TEST(Brush, APatternIsDefinedAgainOnlyWhenAnotherTookItsPlace) {
    TestDev dev;
    Brush a, b;
    Pattern pa = eightByEight(), pb = eightByEight();
    ASSERT_TRUE(realize(dev.get(), a, pa, 6));
    auto defines = [&](Brush& br) {
        EXPECT_EQ(PCLSetPatternAndColor(dev.get(), &br.bo), 1);
        return named(XL_Parse(dev.take(), true), "BeginRastPattern").size();
    };
    EXPECT_EQ(defines(a), 1u);
    EXPECT_EQ(defines(a), 0u);  // once per page
    // A solid brush in between only selects the pattern again.
    BRUSHOBJ solid = {0x000000, nullptr, 0};
    PCLSetPatternAndColor(dev.get(), &solid);
    dev.take();
    EXPECT_EQ(PCLSetPatternAndColor(dev.get(), &a.bo), 1);
    EXPECT_EQ(XL_Parse(dev.take(), true).opNames(), "SetBrushSource");

    ASSERT_TRUE(realize(dev.get(), b, pb, 6));
    EXPECT_EQ(defines(b), 1u);
    EXPECT_EQ(defines(a), 1u);
    EXPECT_EQ(defines(b), 1u);
    // After a page start every pattern goes again.
    dev.startPage();
    dev->patternId = 0;
    EXPECT_EQ(defines(b), 1u);
}

// An older brush defined first after a new one was realized must not take
// the new one's number, or the two would be mistaken for each other.
TEST(Brush, TwoBrushesNeverShareANumber) {
    TestDev dev;
    Brush a, b;
    Pattern pa = eightByEight(), pb = eightByEight();
    ASSERT_TRUE(realize(dev.get(), a, pa, 6));
    ASSERT_TRUE(realize(dev.get(), b, pb, 6));
    auto defines = [&](Brush& br) {
        PCLSetPatternAndColor(dev.get(), &br.bo);
        return named(XL_Parse(dev.take(), true), "BeginRastPattern").size();
    };
    EXPECT_EQ(defines(a), 1u);
    EXPECT_EQ(defines(b), 1u);
    EXPECT_EQ(defines(a), 1u);
    EXPECT_NE(a.rb()->patternNumber, b.rb()->patternNumber);
}

// A brush realized before a job-state reset keeps its number; a brush
// realized after it must get another one, or drawing the first would reuse
// the second's pattern.
TEST(Brush, NumbersKeepIncreasingAcrossJobStateResets) {
    TestDev dev;
    Brush a, b;
    Pattern pa = eightByEight(), pb = eightByEight();
    auto defines = [&](Brush& br) {
        PCLSetPatternAndColor(dev.get(), &br.bo);
        return named(XL_Parse(dev.take(), true), "BeginRastPattern").size();
    };
    ASSERT_TRUE(realize(dev.get(), a, pa, 6));
    EXPECT_EQ(defines(a), 1u);
    ClearJobState(dev.get(), FALSE);
    dev.startPage();
    ASSERT_TRUE(realize(dev.get(), b, pb, 6));
    EXPECT_EQ(defines(b), 1u);
    EXPECT_GT(b.rb()->patternNumber, a.rb()->patternNumber);
    // The printer holds b's pattern now: a must go again.
    EXPECT_EQ(defines(a), 1u);
}

TEST(Brush, BottomUpBitmapIsSentTopRowFirst) {
    TestDev dev;
    Brush b;
    Pattern pat = eightByEight(FALSE);  // stored row 0 is the bottom row
    ASSERT_TRUE(realize(dev.get(), b, pat, 6));
    EXPECT_EQ(PCLSetPatternAndColor(dev.get(), &b.bo), 1);
    XLStream s = XL_Parse(dev.take(), true);
    auto reads = named(s, "ReadRastPattern");
    ASSERT_EQ(reads.size(), 1u);
    std::string rows;
    for (int r = 7; r >= 0; r--) rows += B({0x10 + r, 0, 0, 0});
    EXPECT_EQ(Hex(reads[0]->data), Hex(rows));
}

TEST(Brush, ColourDevicePaletteAndEightBitPatterns) {
    TestDev dev(true);
    Brush b;
    Pattern pat = eightByEight();
    ULONG pal[2] = {0x0000FF, 0x00FF00};
    ASSERT_TRUE(realize(dev.get(), b, pat, 6, pal, 2));
    DWORD c0 = 1, c1 = 1;
    EXPECT_EQ(PCLNTWritePattern(dev.get(), b.rb(), &c0, &c1), 1);
    EXPECT_EQ(c0, 0x0000FFu);
    EXPECT_EQ(c1, 0x00FF00u);
    XLStream s1 = XL_Parse(dev.take(), true);
    auto ops = s1.operators();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops[0]->attr(XLA_PaletteData)->value.bytes, B({0xFF, 0, 0, 0, 0xFF, 0}));

    // 8 bits a pixel: a 256-entry palette, one byte a pixel, rows padded.
    Brush e;
    std::vector<BYTE> bits(4 * 3, 0);
    for (int i = 0; i < 12; i++) bits[i] = (BYTE)i;
    Pattern eight(3, 3, BMF_8BPP, 4, TRUE, bits);
    ULONG three[3] = {0x010203, 0x040506, 0x070809};
    ASSERT_TRUE(realize(dev.get(), e, eight, 6, three, 3));
    EXPECT_EQ(PCLNTWritePattern(dev.get(), e.rb(), nullptr, nullptr), 1);
    XLStream s = XL_Parse(dev.take(), true);
    EXPECT_TRUE(s.errors.empty());
    auto space = named(s, "SetColorSpace");
    ASSERT_EQ(space.size(), 1u);
    const std::string palBytes = space[0]->attr(XLA_PaletteData)->value.bytes;
    ASSERT_EQ(palBytes.size(), 768u);
    EXPECT_EQ(palBytes.substr(0, 9), B({3, 2, 1, 6, 5, 4, 9, 8, 7}));
    EXPECT_EQ(palBytes.substr(9, 3), B({0, 0, 0}));
    auto reads = named(s, "ReadRastPattern");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(Hex(reads[0]->data), Hex(B({0, 1, 2, 0, 4, 5, 6, 0, 8, 9, 10, 0})));
}

// The red and blue 32-bit bitmap realized through a trivial translation.
BOOL realizeRedBlue32(PDEV* pdev, Brush& b) {
    Pattern pat = redBlue32();
    XLATEOBJ xlo = {};
    xlo.flXlate = XO_TRIVIAL;
    return PDLRealizeBrush(&b.bo, nullptr, &pat.so, nullptr, &xlo, 6, pdev);
}

TEST(Brush, ThirtyTwoBitBrushesAreConvertedToTwoColours) {
    TestDev dev(true);
    Brush b;
    ASSERT_TRUE(realizeRedBlue32(dev.get(), b));
    REALIZEDBRUSH* rb = b.rb();
    EXPECT_EQ(rb->format, BMF_24BPP);
    EXPECT_TRUE(rb->flags & RBRUSH_TOPDOWN);
    EXPECT_EQ(rb->bytesPerRow, 8);  // 2 x 3 bytes padded to 4
    EXPECT_EQ(std::string((char*)rb->bits, 16), B({0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}));
    DWORD c0, c1;
    EXPECT_EQ(PCLNTWritePattern(dev.get(), rb, &c0, &c1), 1);
    EXPECT_EQ(c0, 0x0000FFu);
    EXPECT_EQ(c1, 0xFF0000u);
    XLStream s = XL_Parse(dev.take(), true);
    EXPECT_TRUE(s.errors.empty());
    auto reads = named(s, "ReadRastPattern");
    ASSERT_EQ(reads.size(), 1u);
    // One bit a pixel against {colour 0, colour 1}, rows of 4 bytes.
    EXPECT_EQ(Hex(reads[0]->data), Hex(B({0x40, 0, 0, 0, 0x80, 0, 0, 0})));
}

TEST(Brush, UnsendableBrushes) {
    // Four bits a pixel: realized but never sent; the brush before stays.
    {
        TestDev dev;
        Brush b;
        Pattern four(8, 2, BMF_4BPP, 4, TRUE, std::vector<BYTE>(8, 0x12));
        ASSERT_TRUE(realize(dev.get(), b, four, 6));
        EXPECT_EQ(PCLNTWritePattern(dev.get(), b.rb(), nullptr, nullptr), 0);
        EXPECT_EQ(dev.take(), "");
        EXPECT_EQ(dev->brushSource, XLKIND_NONE);
    }
    // Not PCL XL: the palette went out, the pattern did not.
    {
        TestDev dev;
        dev.dm()->emulation = 1;
        Brush b;
        Pattern pat = eightByEight();
        ASSERT_TRUE(realize(dev.get(), b, pat, 6));
        EXPECT_EQ(PCLNTWritePattern(dev.get(), b.rb(), nullptr, nullptr), 0);
        EXPECT_EQ(XL_Parse(dev.take(), true).opNames(), "SetColorSpace");
    }
    // Drawing-object mode is still PCL XL.
    {
        TestDev dev(true);
        dev.dm()->emulation = 0x8004 | 0x4000;
        Brush b;
        Pattern pat = eightByEight();
        ASSERT_TRUE(realize(dev.get(), b, pat, 6));
        EXPECT_EQ(PCLNTWritePattern(dev.get(), b.rb(), nullptr, nullptr), 1);
    }
    // Missing arguments; a stride larger than the bits the record holds.
    {
        TestDev dev;
        EXPECT_EQ(PCLNTWritePattern(dev.get(), nullptr, nullptr, nullptr), 0);
        Brush b;
        Pattern pat = eightByEight();
        pat.so.lDelta = 64;
        ASSERT_TRUE(realize(dev.get(), b, pat, 6));
        EXPECT_EQ(PCLNTWritePattern(dev.get(), b.rb(), nullptr, nullptr), 0);
        EXPECT_EQ(dev.take(), "");
    }
}

TEST(Brush, RealizedBrushWithoutPalette) {
    // Monochrome: solid white; colour: the brush fails.
    TestDev mono;
    Brush b;
    Pattern pat = eightByEight();
    ASSERT_TRUE(realize(mono.get(), b, pat, 6, kBlackWhite, 0));
    EXPECT_EQ(PCLSetPatternAndColor(mono.get(), &b.bo), 1);
    EXPECT_EQ(mono->brushColor, 0xFFFFFFu);
    TestDev color(true);
    EXPECT_EQ(PCLSetPatternAndColor(color.get(), &b.bo), 0);
    BRUSHOBJ unrealized = {BRUSHOBJ_NOTSOLID, nullptr, 0};
    EXPECT_EQ(PCLSetPatternAndColor(color.get(), &unrealized), 0);
    // A direct-colour brush never has a palette: its pattern is sent and
    // selected on both kinds of device.
    for (bool isColor : {false, true}) {
        TestDev dev(isColor);
        Brush d;
        ASSERT_TRUE(realizeRedBlue32(dev.get(), d));
        ASSERT_EQ(d.rb()->paletteCount, 0);
        EXPECT_EQ(PCLSetPatternAndColor(dev.get(), &d.bo), 1) << isColor;
        EXPECT_EQ(dev->brushSource, XLKIND_PATTERN) << isColor;
        EXPECT_NE(XL_Parse(dev.take(), true).opNames().find("BeginRastPattern ReadRastPattern EndRastPattern SetBrushSource"),
                  std::string::npos)
            << isColor;
    }
}

TEST(Brush, FillPathWithAHatchBrush) {
    TestDev dev;
    Brush b;
    Pattern pat = eightByEight();
    ASSERT_TRUE(realize(dev.get(), b, pat, HS_CROSS));
    EXPECT_EQ(PrepHPGLFill(dev.get(), 0x0D0D, 0, &b.bo, TRUE), 1);
    XLStream s = XL_Parse(dev.take(), true);
    EXPECT_TRUE(s.errors.empty());
    EXPECT_NE(s.opNames().find("SetROP SetColorSpace BeginRastPattern ReadRastPattern EndRastPattern SetBrushSource"),
              std::string::npos)
        << s.opNames();
}

}  // namespace
