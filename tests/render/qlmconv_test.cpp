// Drawing-object blocks: paths, rectangles, clips, brushes, pens and
// raster operations, checked byte for byte against their fixed layouts;
// the clip-path engine row and the drawing-object path hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pathtest.h"
#include "plat.h"
#include "render/qlm.h"
#include "rendertest.h"

namespace {

// 32-bit little-endian words as bytes.
std::string W(std::initializer_list<LONGLONG> words) {
    // Words are LONGLONG so that negative coordinates and unsigned flags both fit in the braces
    // without narrowing. The low 32 bits go out, so -80 becomes B0 FF FF FF.
    std::string s;
    for (LONGLONG w : words)
        for (int i = 0; i < 4; i++) s.push_back((char)(((ULONGLONG)w >> (8 * i)) & 0xFF));
    return s;
}

// The same for 16-bit fields, low byte first: 1234 (0x04D2) becomes D2 04.
std::string H(std::initializer_list<int> halves) {
    std::string s;
    for (int h : halves) {
        s.push_back((char)(h & 0xFF));
        s.push_back((char)((h >> 8) & 0xFF));
    }
    return s;
}

// The block's bytes, checked against its size and freed; "" for none.
// The size by reference: it is read after the converter has set it.
std::string take(HGLOBAL h, const DWORD& size) {
    // A refused conversion gives a zero handle, which turns into "" here, so callers can compare
    // it like any other result.
    if (!h) return "";
    EXPECT_EQ(GlobalSize(h), (SIZE_T)size);
    // The bytes are copied out while the block is locked, since the pointer must not be used after
    // the unlock. GlobalFree answers 0 on success, so a block that can't be freed fails the test
    // too.
    const BYTE* p = static_cast<const BYTE*>(GlobalLock(h));
    std::string s(reinterpret_cast<const char*>(p), size);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), (HGLOBAL)0);
    return s;
}

// ---- rectangles ---------------------------------------------------------------------------------------

TEST(QlmRects, OneRectangleMakesAClosedFourPointPath) {
    const RECTL r = {10, 20, 110, 220};
    // Point count, flags (begin, end and close: 1 + 2 + 8), record length, then the corners in
    // 28.4: left top, left bottom, right bottom, right top. Pixel 10 becomes 10 * 16 = 160. Three
    // words and eight coordinates make 44 bytes.
    const std::string record = W({4, 0x0B, 44, 160, 320, 160, 3520, 1760, 3520, 1760, 320});
    DWORD size = 0;
    std::string got = take(GDI2QLM_Rects2Path(&r, 1, &size), size);
    // 20 bytes of header and the 44 of the record. The header's second and third words are the
    // total points and the number of records.
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(Hex(got), Hex(W({0x200000, 4, 1, 0, 4}) + record));

    // The same from the rectangle block.
    DWORD cb = 0;
    // The rectangle block holds whole pixels, 16 bytes per rectangle; the scaling to 28.4 happens
    // when the path is made from it.
    HGLOBAL rects = GDI2QLM_Rects2Rects(&r, 1, &cb);
    ASSERT_NE(rects, (HGLOBAL)0);
    EXPECT_EQ(cb, 16u);
    std::string block = take(rects, cb);
    EXPECT_EQ(Hex(block), Hex(W({10, 20, 110, 220})));
    got = take(QLM2QLM_Rects2PathEx(reinterpret_cast<const BYTE*>(block.data()), cb, &size), size);
    EXPECT_EQ(Hex(got), Hex(W({0x200000, 4, 1, 0, 4}) + record));

    // The single-rectangle form writes the bare record, with no header, into a buffer that must
    // hold 44 bytes, and answers how many it wrote.
    BYTE one[44] = {};
    EXPECT_EQ(QLM2QLM_Rect2SubPath(&r, one), 44u);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(one), 44)), Hex(record));
}

// One header covers both rectangles: 8 points in 2 records, each record with its own flags and
// length. Negative pixels scale like the others, -5 to -80 and -6 to -96.
TEST(QlmRects, EachRectangleIsOneSubpath) {
    const RECTL r[2] = {{0, 0, 1, 2}, {-5, -6, 7, 8}};
    DWORD size = 0;
    std::string got = take(GDI2QLM_Rects2Path(r, 2, &size), size);
    EXPECT_EQ(Hex(got), Hex(W({0x200000, 8, 2, 0, 4, 4, 0x0B, 44, 0, 0, 0, 32, 16, 32, 16, 0, 4, 0x0B, 44, -80, -96,
                               -80, 128, 112, 128, 112, -96})));
}

// 28.4 holds pixels up to 2^27 - 1: a rectangle beyond that makes no path.
TEST(QlmRects, CornersOutsideTheFixedPointRangeMakeNoPath) {
    // Both limits are used here: -2^27 * 16 is exactly -2^31, the lowest LONG, and (2^27 - 1) * 16
    // is 2^31 - 16. One pixel more on the right would give 2^31, which no longer fits.
    const RECTL ok = {-(1 << 27), 0, (1 << 27) - 1, 1};
    const RECTL bad[2] = {{0, 0, 1, 1}, {0, 0, 1 << 27, 1}};
    DWORD size = 0;
    std::string got = take(GDI2QLM_Rects2Path(&ok, 1, &size), size);
    // Offset 32 is the first x: 20 bytes of header, then the record's three leading words.
    EXPECT_EQ(got.substr(32, 4), W({(LONGLONG)-(1LL << 31)}));
    // The bad rectangle comes second, so a good one before it must not leave a partial block. The
    // size starts at 99 to prove that the converter itself writes the zero.
    size = 99;
    EXPECT_EQ(GDI2QLM_Rects2Path(bad, 2, &size), (HGLOBAL)0);
    EXPECT_EQ(size, 0u);
    BYTE out[44];
    // Here a refusal is a length of 0, as there is no handle to return.
    EXPECT_EQ(QLM2QLM_Rect2SubPath(&bad[1], out), 0u);
}

// ---- paths ----------------------------------------------------------------------------------------------

TEST(QlmPath, RecordsAreCopiedWithTheirFlagsAndFixedPoints) {
    // These are raw 28.4 values, so they must reappear unscaled, the odd and negative ones
    // included.
    TestPath path;
    path.addFix(PD_BEGINSUBPATH, {{16, 32}, {48, 64}})
        .addFix(PD_BEZIERS | PD_ENDSUBPATH | PD_CLOSEFIGURE, {{1, 2}, {3, 4}, {-5, -6}});
    // A record takes 12 bytes plus 8 per point: 28 for two points, 36 for three. With the 20-byte
    // header the block is 84 bytes, and the header counts 5 points in 2 records.
    const std::string want = W({0x400000, 5, 2, 0, 1, 2, PD_BEGINSUBPATH, 28, 16, 32, 48, 64, 3,
                                PD_BEZIERS | PD_ENDSUBPATH | PD_CLOSEFIGURE, 36, 1, 2, 3, 4, -5, -6});
    DWORD size = 0;
    EXPECT_EQ(Hex(take(GDI2QLM_Path2Path(path.get(), 1, &size), size)), Hex(want));

    // Into the caller's buffer: a NULL or short one answers the size.
    std::vector<BYTE> buf(want.size() + 4, 0xEE);
    // The size is filled in although the call answers FALSE, so a caller can ask first, allocate,
    // and call again.
    EXPECT_FALSE(GDI2QLM_Path2PathBuf(path.get(), 1, nullptr, 0, &size));
    EXPECT_EQ(size, want.size());
    // One byte short is enough to refuse, and the fill byte 0xEE at the start shows that nothing
    // was written before the check.
    EXPECT_FALSE(GDI2QLM_Path2PathBuf(path.get(), 1, buf.data(), (DWORD)want.size() - 1, &size));
    EXPECT_EQ(buf[0], 0xEE);
    // With room to spare the size is the bytes used, not the buffer's length, and the byte after
    // the block keeps its fill.
    ASSERT_TRUE(GDI2QLM_Path2PathBuf(path.get(), 1, buf.data(), (DWORD)buf.size(), &size));
    EXPECT_EQ(size, want.size());
    EXPECT_EQ(Hex(std::string(buf.begin(), buf.begin() + (long)want.size())), Hex(want));
    EXPECT_EQ(buf[want.size()], 0xEE);
}

// ---- clips --------------------------------------------------------------------------------------------------

struct Clip {
    // Owned by this struct and deleted once when the scope ends, also when an ASSERT leaves the
    // test early. Don't copy a Clip: both copies would delete the same object.
    CLIPOBJ* co;
    Clip(BYTE complexity, RECTL bounds) : co(PLAT_ClipCreate(complexity, &bounds, 7)) {}
    ~Clip() { PLAT_ClipDelete(co); }
};

// The block is five words and one type byte, 21 bytes in all: 2 for trivial, 0 for a rectangle, 1
// for complex. A trivial clip writes zeros in place of its bounds; a complex one appends its
// outline as a path block.
TEST(QlmClip, TrivialRectangularAndComplex) {
    const RECTL bounds = {1, 2, 300, 400};
    DWORD size = 0;
    {
        Clip c(DC_TRIVIAL, bounds);
        EXPECT_EQ(Hex(take(GDI2QLM_Clip2Clip(c.co, &size), size)), Hex(W({1, 0, 0, 0, 0}) + B({2})));
    }
    {
        Clip c(DC_RECT, bounds);
        EXPECT_EQ(Hex(take(GDI2QLM_Clip2Clip(c.co, &size), size)), Hex(W({1, 1, 2, 300, 400}) + B({0})));
    }
    {
        Clip c(DC_COMPLEX, bounds);
        TestPath outline;
        outline.add(PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, {{1, 2}, {300, 2}, {300, 400}});
        ASSERT_TRUE(PLAT_ClipSetPath(c.co, outline.get()));
        // Counted after the outline is set and compared after each conversion: a path that the
        // converter obtains from the clip must be released again.
        const LONG paths = PLAT_ClipLivePaths();
        const std::string path = W({0x400000, 3, 1, 0, 4, 3, 0x0B, 36, 16, 32, 4800, 32, 4800, 6400});
        EXPECT_EQ(Hex(take(GDI2QLM_Clip2Clip(c.co, &size), size)), Hex(W({1, 1, 2, 300, 400}) + B({1}) + path));
        // 21 bytes of clip block, then the path block with its own header. GDI2QLM_Clip2Path
        // returns that second part alone.
        EXPECT_EQ(size, 21 + path.size());
        EXPECT_EQ(PLAT_ClipLivePaths(), paths);
        EXPECT_EQ(Hex(take(GDI2QLM_Clip2Path(c.co, &size), size)), Hex(path));
        EXPECT_EQ(PLAT_ClipLivePaths(), paths);

        // Without its outline a complex clip makes no block.
        PLAT_ClipFailPath(c.co, TRUE);
        size = 5;
        EXPECT_EQ(GDI2QLM_Clip2Clip(c.co, &size), (HGLOBAL)0);
        EXPECT_EQ(size, 0u);
    }
}

// ---- brushes ----------------------------------------------------------------------------------------------------

struct Brush {
    // Marked as not solid, so its colours come from the realized pattern in pvRbrush, which stays
    // null until realize has succeeded.
    BRUSHOBJ bo = {BRUSHOBJ_NOTSOLID, nullptr, 0};
    ~Brush() { PLAT_BrushFree(&bo); }
    REALIZEDBRUSH* rb() { return static_cast<REALIZEDBRUSH*>(bo.pvRbrush); }
    // A top-down pattern of the format realized as GDI would.
    bool realize(PDEV* pdev, LONG w, LONG h, ULONG format, LONG stride, std::vector<BYTE> bits,
                 std::vector<ULONG> palette) {
        // Moved into the members before any pointer is taken, so the surface and the palette table
        // below point at storage that lives as long as the Brush.
        bits_ = std::move(bits);
        palette_ = std::move(palette);
        SURFOBJ so = {};
        so.sizlBitmap = {w, h};
        so.iBitmapFormat = format;
        so.cjBits = (ULONG)bits_.size();
        // pvBits and pvScan0 are the same address because a top-down bitmap with a positive stride
        // has its first row at the start of the bits.
        so.pvBits = bits_.data();
        so.pvScan0 = bits_.data();
        so.lDelta = stride;
        so.fjBitmap = BMF_TOPDOWN;
        XLATEOBJ xlo = {};
        xlo.flXlate = XO_TABLE;
        xlo.cEntries = (ULONG)palette_.size();
        xlo.pulXlate = palette_.data();
        return PDLRealizeBrush(&bo, nullptr, &so, nullptr, &xlo, 0, pdev);
    }

private:
    std::vector<BYTE> bits_;
    std::vector<ULONG> palette_;
};

// The fixed part is 88 bytes whatever the brush. An origin changes the first word from 0x9800 to
// 0xB800 and fills the fifth and sixth words; without one both are zero.
TEST(QlmBrush, SolidWithAndWithoutOrigin) {
    BRUSHOBJ solid = {0x123456, nullptr, 0};
    const std::string zero20(20, '\0'), zero16(16, '\0');
    DWORD size = 0;
    EXPECT_EQ(Hex(take(GDI2QLM_CreateBrush(&solid, nullptr, &size), size)),
              Hex(W({0x9800, 0, 0x123456, 0, 0, 0, 0}) + zero20 + W({0, 0, 0}) + zero16 + H({0, 1}) + W({0, 0})));
    const POINTL origin = {3, -4};
    std::string got = take(GDI2QLM_CreateBrush(&solid, &origin, &size), size);
    EXPECT_EQ(size, 88u);
    EXPECT_EQ(Hex(got.substr(0, 24)), Hex(W({0xB800, 0, 0x123456, 0, 3, -4})));
}

TEST(QlmBrush, PatternBrushCarriesItsBitsAndTwoColours) {
    TestDev dev;
    Brush b;
    std::vector<BYTE> bits(32, 0);
    // Each row gets a different first byte, so rows that are swapped or flipped would show in the
    // final comparison.
    for (int r = 0; r < 8; r++) bits[4 * r] = (BYTE)(0x10 + r);
    ASSERT_TRUE(b.realize(dev.get(), 8, 8, BMF_1BPP, 4, bits, {0x0000FF, 0x00FF00}));
    // Set by hand to a recognizable value, to find it again at offset 84 of the block.
    b.rb()->patternNumber = 1234;
    DWORD size = 0;
    std::string got = take(GDI2QLM_CreateBrush(&b.bo, nullptr, &size), size);
    ASSERT_EQ(size, 88u + 32u);
    // The foreground comes before the background: 0x00FF00 is palette entry 1 and 0x0000FF entry
    // 0. The last word here is the bits per pixel.
    EXPECT_EQ(Hex(got.substr(0, 28)), Hex(W({0x15800, 3, 0x00FF00, 0x0000FF, 0, 0, 1})));
    // Bytes per row, then the two dimensions. The bits themselves start at offset 88, and their
    // length, 32, is the word at offset 80.
    EXPECT_EQ(Hex(got.substr(48, 12)), Hex(W({4, 8, 8})));
    EXPECT_EQ(Hex(got.substr(76, 12)), Hex(H({BMF_TOPDOWN, 1}) + W({32}) + H({1234, 0})));
    EXPECT_EQ(Hex(got.substr(88)), Hex(std::string(bits.begin(), bits.end())));
}

// The background is the first pixel, the foreground the first that differs;
// 8-bit pixels are palette indexes. A 4-bit pattern makes no block.
TEST(QlmBrush, PatternColoursByFormat) {
    // In the first case, pixel 1, 2, 3 reads low byte first as 0x030201, the background; the first
    // other pixel is 9, 8, 7 in the second row, giving 0x070809. A flat pattern has one colour for
    // both. In the 8-bit case, indexes 1 and 2 pick 0xBB and 0xCC from the palette.
    struct Case {
        const char* name;
        LONG w, h;
        ULONG format;
        LONG stride;
        std::vector<BYTE> bits;
        std::vector<ULONG> palette;
        // False for a pattern that is realized without trouble but that the block converter
        // refuses, so realize is asserted for every case.
        bool made;
        DWORD bpp, fg, bg;
    } cases[] = {
        {"24 bpp", 2, 2, BMF_24BPP, 8, {1, 2, 3, 1, 2, 3, 0, 0, 1, 2, 3, 9, 8, 7, 0, 0}, {}, true, 24, 0x070809, 0x030201},
        {"24 bpp flat", 1, 2, BMF_24BPP, 4, {5, 5, 5, 0, 5, 5, 5, 0}, {}, true, 24, 0x050505, 0x050505},
        {"8 bpp", 4, 1, BMF_8BPP, 4, {1, 1, 2, 0}, {0xAA, 0xBB, 0xCC}, true, 8, 0xCC, 0xBB},
        {"4 bpp", 2, 1, BMF_4BPP, 4, {0x12, 0, 0, 0}, {0, 1}, false, 0, 0, 0},
    };
    for (Case& c : cases) {
        TestDev dev;
        Brush b;
        ASSERT_TRUE(b.realize(dev.get(), c.w, c.h, c.format, c.stride, c.bits, c.palette)) << c.name;
        DWORD size = 7;
        std::string got = take(GDI2QLM_CreateBrush(&b.bo, nullptr, &size), size);
        if (!c.made) {
            EXPECT_EQ(got, "") << c.name;
            EXPECT_EQ(size, 0u) << c.name;
            continue;
        }
        // The rows are copied with their padding, so the block grows by stride times height, not
        // by the pixels alone.
        ASSERT_EQ(size, 88u + c.bits.size()) << c.name;
        EXPECT_EQ(Hex(got.substr(8, 4)), Hex(W({c.fg}))) << c.name;
        EXPECT_EQ(Hex(got.substr(12, 4)), Hex(W({c.bg}))) << c.name;
        EXPECT_EQ(Hex(got.substr(24, 4)), Hex(W({c.bpp}))) << c.name;
    }
}

// A realized record whose rows claim more than its bits area is refused,
// never read past.
TEST(QlmBrush, RowsBeyondTheRecordAreRefused) {
    TestDev dev;
    Brush b;
    ASSERT_TRUE(b.realize(dev.get(), 8, 8, BMF_1BPP, 4, std::vector<BYTE>(32, 0), {0, 1}));
    // Changed after a good realization: 8 rows of 5 bytes claim 40 bytes where the record holds
    // 32.
    b.rb()->bytesPerRow = 5;
    DWORD size = 1;
    EXPECT_EQ(GDI2QLM_CreateBrush(&b.bo, nullptr, &size), (HGLOBAL)0);
    EXPECT_EQ(size, 0u);
}

// ---- pens --------------------------------------------------------------------------------------------------------

// A cosmetic pen's dashes are scaled from 600 dpi to 7200; the block keeps
// four zero bytes after the last dash.
TEST(QlmPen, CosmeticDashedPen) {
    TestDev dev;
    BRUSHOBJ red = {0x0000FF, nullptr, 0};
    FLOAT_LONG style[3];
    // A cosmetic pen keeps its lengths as integers, in the l member of the union. The factor is
    // 7200 / 600 = 12, and the sign is dropped: 6, -3 and 1 become 72, 36 and 12.
    style[0].l = 6;
    style[1].l = -3;
    style[2].l = 1;
    LINEATTRS la = {};
    la.iJoin = JOIN_BEVEL;
    la.iEndCap = ENDCAP_SQUARE;
    la.elWidth.l = 3;
    la.cstyle = 3;
    la.pstyle = style;
    DWORD size = 0;
    std::string got = take(GDI2QLM_CreatePen(dev.get(), &red, &la, nullptr, &size), size);
    EXPECT_EQ(size, QLMPEN_SIZE(3));
    // 30 bytes plus 4 per dash. The 30 already include the dash count and the four zero bytes at
    // the end.
    EXPECT_EQ(size, 42u);
    EXPECT_EQ(Hex(got), Hex(W({0x6E0, 0x0000FF, 0, 3}) + H({5, 2, 2}) + W({3, 72, 36, 12, 0})));
}

// Geometric lengths are floats in the e member and go through the transform, here by its factor of
// 2 and not the 3: width 2.5 becomes 5 and dash 4.0 becomes 8. Dash 0.2 would be 0.4 but comes out
// as 1, so it doesn't vanish. The miter limit 10.7 is cut to 10, and a brush that is not solid
// gives the grey 0x7F7F7F.
TEST(QlmPen, GeometricMiterPenThroughTheTransform) {
    TestDev dev;
    BRUSHOBJ pattern = {BRUSHOBJ_NOTSOLID, nullptr, 0};
    XFORMOBJ scale = {0, {3.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f}};
    FLOAT_LONG style[2];
    style[0].e = 4.0f;
    style[1].e = 0.2f;
    LINEATTRS la = {};
    la.fl = LA_GEOMETRIC;
    la.iJoin = JOIN_MITER;
    la.iEndCap = ENDCAP_BUTT;
    la.elWidth.e = 2.5f;
    la.eMiterLimit = 10.7f;
    la.cstyle = 2;
    la.pstyle = style;
    DWORD size = 0;
    std::string got = take(GDI2QLM_CreatePen(dev.get(), &pattern, &la, &scale, &size), size);
    EXPECT_EQ(Hex(got), Hex(W({0x7E0, 0x7F7F7F, 10, 5}) + H({5, 0, 0}) + W({2, 8, 1, 0})));

    // Solid: no dashes, 30 bytes.
    la.cstyle = 0;
    la.pstyle = nullptr;
    la.iJoin = JOIN_ROUND;
    got = take(GDI2QLM_CreatePen(dev.get(), &pattern, &la, &scale, &size), size);
    // The round join drops the miter limit although eMiterLimit is still 10.7, and the first word
    // goes back from 0x7E0 to 0x6E0. The three halves are line style, end cap and join: solid 0,
    // butt 0, round 1.
    EXPECT_EQ(Hex(got), Hex(W({0x6E0, 0x7F7F7F, 0, 5}) + H({0, 0, 1}) + W({0, 0})));
}

// ---- raster operations -----------------------------------------------------------------------------------------

TEST(QlmRop, RasterOperationBlocks) {
    struct Case {
        ULONG rop;
        // Tells how to read rop. A ROP2 is looked up, so 13 (copy pen) gives 0xF0, and 17 is past
        // the last code. A ROP4 gives its high byte: 0xCCAA becomes 0xCC, while 0x5A has a high
        // byte of 0. The value 3 is no known kind and makes no block.
        DWORD how;
        // Wider than the DWORD it is compared with, so -1 can't be mistaken for a real code.
        LONGLONG rop3;  // -1: no block
    } cases[] = {
        {13, QLMROP_FROM_ROP2, 0xF0}, {0, QLMROP_FROM_ROP2, 0x00},    {11, QLMROP_FROM_ROP2, 0xAA},
        {16, QLMROP_FROM_ROP2, 0xFF}, {17, QLMROP_FROM_ROP2, -1},     {0xCC, QLMROP_FROM_ROP3, 0xCC},
        {0xCCAA, QLMROP_FROM_ROP4, 0xCC}, {0x5A, QLMROP_FROM_ROP4, 0x00}, {13, 3, -1},
    };
    for (const Case& c : cases) {
        DWORD size = 3;
        std::string got = take(GDI2QLM_CreateRender(c.rop, c.how, 0x11, 0x22, &size), size);
        if (c.rop3 < 0) {
            EXPECT_EQ(got, "") << c.rop << " " << c.how;
            EXPECT_EQ(size, 0u);
            continue;
        }
        EXPECT_EQ(size, 24u);
        EXPECT_EQ(Hex(got), Hex(W({7, c.rop3, 0x11, 0x22, 0, 0}))) << c.rop << " " << c.how;
    }
}

// ---- missing input -----------------------------------------------------------------------------------------------

TEST(QlmConvert, MissingInputMakesNoBlock) {
    TestDev dev;
    // The first path has no records at all, the second a single point, which is too few to draw
    // anything.
    TestPath empty, onePoint;
    onePoint.add(PD_BEGINSUBPATH, {{1, 1}});
    const RECTL r = {0, 0, 1, 1};
    BRUSHOBJ solid = {0, nullptr, 0}, unrealized = {BRUSHOBJ_NOTSOLID, nullptr, 0};
    LINEATTRS la = {};
    // 2 lies between DC_RECT (1) and DC_COMPLEX (3) and is none of the complexities GDI defines.
    Clip rect(DC_RECT, r), odd(2, r);
    // One byte less than a RECTL, so there is no whole rectangle to convert.
    const BYTE fifteen[15] = {};
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table can't capture; they reach the
        // test's objects through the second argument, a Ctx. Its initializer goes by position and
        // must follow the order of the members.
        HGLOBAL (*call)(DWORD*, void*);
    };
    struct Ctx {
        PDEV* pdev;
        PATHOBJ *empty, *onePoint;
        const RECTL* r;
        BRUSHOBJ *solid, *unrealized;
        LINEATTRS* la;
        CLIPOBJ *rect, *odd;
        const BYTE* fifteen;
    } ctx = {dev.get(), empty.get(), onePoint.get(), &r, &solid, &unrealized, &la, rect.co, odd.co, fifteen};
    const Case cases[] = {
        {"no path", [](DWORD* s, void*) { return GDI2QLM_Path2Path(nullptr, 1, s); }},
        {"empty path", [](DWORD* s, void* c) { return GDI2QLM_Path2Path(((Ctx*)c)->empty, 1, s); }},
        {"one point", [](DWORD* s, void* c) { return GDI2QLM_Path2Path(((Ctx*)c)->onePoint, 1, s); }},
        {"no rects", [](DWORD* s, void*) { return GDI2QLM_Rects2Rects(nullptr, 1, s); }},
        {"zero rects", [](DWORD* s, void* c) { return GDI2QLM_Rects2Rects(((Ctx*)c)->r, 0, s); }},
        {"no rect path", [](DWORD* s, void*) { return GDI2QLM_Rects2Path(nullptr, 1, s); }},
        {"zero rect path", [](DWORD* s, void* c) { return GDI2QLM_Rects2Path(((Ctx*)c)->r, 0, s); }},
        {"part of a rect", [](DWORD* s, void* c) { return QLM2QLM_Rects2PathEx(((Ctx*)c)->fifteen, 15, s); }},
        {"no clip", [](DWORD* s, void*) { return GDI2QLM_Clip2Clip(nullptr, s); }},
        {"unknown clip", [](DWORD* s, void* c) { return GDI2QLM_Clip2Clip(((Ctx*)c)->odd, s); }},
        {"rect clip path", [](DWORD* s, void* c) { return GDI2QLM_Clip2Path(((Ctx*)c)->rect, s); }},
        {"clip path", [](DWORD* s, void* c) { return GDI2QLM_Clip2ClipPath(((Ctx*)c)->rect, s); }},
        {"no brush", [](DWORD* s, void*) { return GDI2QLM_CreateBrush(nullptr, nullptr, s); }},
        {"unrealized", [](DWORD* s, void* c) { return GDI2QLM_CreateBrush(((Ctx*)c)->unrealized, nullptr, s); }},
        {"pen without lines",
         [](DWORD* s, void* c) { return GDI2QLM_CreatePen(((Ctx*)c)->pdev, ((Ctx*)c)->solid, nullptr, nullptr, s); }},
        {"pen without brush",
         [](DWORD* s, void* c) { return GDI2QLM_CreatePen(((Ctx*)c)->pdev, nullptr, ((Ctx*)c)->la, nullptr, s); }},
        {"pen without device",
         [](DWORD* s, void* c) { return GDI2QLM_CreatePen(nullptr, ((Ctx*)c)->solid, ((Ctx*)c)->la, nullptr, s); }},
    };
    // Taken once all the inputs exist, so any difference after the loop is a block that a refused
    // conversion left behind.
    const LONG blocks = PLAT_GlobalLiveBlocks();
    for (const Case& c : cases) {
        // Starts off nonzero so that the converter has to clear it.
        DWORD size = 77;
        EXPECT_EQ(c.call(&size, &ctx), (HGLOBAL)0) << c.name;
        EXPECT_EQ(size, 0u) << c.name;
    }
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), blocks);
    // Without a place for the size nothing is made either.
    EXPECT_EQ(GDI2QLM_Rects2Path(&r, 1, nullptr), (HGLOBAL)0);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), blocks);
}

// ---- hooks and the clip-path engine ----------------------------------------------------------------------------

TEST(QlmHooks, PathHooksSucceedWithoutOutput) {
    TestDev dev;
    TestPath path;
    path.add(PD_BEGINSUBPATH | PD_ENDSUBPATH, {{0, 0}, {10, 10}});
    BRUSHOBJ brush = {0, nullptr, 0};
    LINEATTRS la = {};
    // Throws away what setting up the device has produced, so the last check sees the hooks'
    // output alone.
    dev.take();
    EXPECT_TRUE(QLMStrokePath(nullptr, path.get(), nullptr, nullptr, &brush, nullptr, &la, 0x0D0D, dev.get()));
    EXPECT_TRUE(QLMFillPath(nullptr, path.get(), nullptr, &brush, nullptr, 0x0D0D, FP_ALTERNATEMODE, dev.get()));
    EXPECT_TRUE(QLMStrokeAndFillPath(nullptr, path.get(), nullptr, nullptr, &brush, &la, &brush, nullptr, 0x0D0D,
                                     FP_WINDINGMODE, dev.get()));
    EXPECT_EQ(dev.take(), "");
}

// Walks one row through its life: filled in, enabled, copied to a new device by a reset, disabled.
// The live block count must be back at its start after the enable and at the end.
TEST(QlmHooks, ClipPathEngineRow) {
    const LONG blocks = PLAT_GlobalLiveBlocks();
    ENGINE oldRow = {}, newRow = {};
    ASSERT_TRUE(CLIPPATH_InitEng(&oldRow));
    EXPECT_EQ(oldRow.Enable, CLIPPATH_DevEnable);
    EXPECT_EQ(oldRow.Disable, CLIPPATH_DevDisable);
    EXPECT_EQ(oldRow.Reset, CLIPPATH_DevReset);
    // The callbacks this engine doesn't use stay null in the row.
    EXPECT_EQ(oldRow.StartJob, nullptr);
    EXPECT_EQ(oldRow.EndJob, nullptr);
    EXPECT_EQ(oldRow.FlushPage, nullptr);
    // The engine is not in the driver's table, so the test calls its functions directly.
    for (const ENGINE& row : DRV_Engines) EXPECT_NE(row.InitEng, CLIPPATH_InitEng);

    // Enable starts with no state.
    oldRow.instance = STATEOBJ_Create("clip", 4);
    EXPECT_TRUE(CLIPPATH_DevEnable(nullptr, &oldRow));
    EXPECT_EQ(oldRow.instance, nullptr);
    // The count shows that the state held before was freed and not just forgotten.
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), blocks);

    // Reset gives the new device its own copy, replacing what it held.
    oldRow.instance = STATEOBJ_Create("clip", 4);
    newRow.instance = STATEOBJ_Create("old", 3);
    // The new device comes before the old one in the arguments. The new row already holds a state,
    // which has to be freed when the copy replaces it.
    EXPECT_TRUE(CLIPPATH_DevReset(nullptr, nullptr, &newRow, &oldRow));
    auto* copy = static_cast<STATEOBJ*>(newRow.instance);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, oldRow.instance);
    // The data must be copied along with the object: the two rows are disabled separately, and
    // each frees what it holds.
    EXPECT_NE(copy->data, static_cast<STATEOBJ*>(oldRow.instance)->data);
    // The data is 4 bytes without a terminating zero, so the string is built from its length.
    EXPECT_EQ(std::string(static_cast<char*>(copy->data), copy->length), "clip");
    EXPECT_TRUE(CLIPPATH_UpdateState(nullptr, &newRow));

    EXPECT_TRUE(CLIPPATH_DevDisable(nullptr, &oldRow));
    EXPECT_TRUE(CLIPPATH_DevDisable(nullptr, &newRow));
    EXPECT_EQ(newRow.instance, nullptr);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), blocks);
}

}  // namespace
