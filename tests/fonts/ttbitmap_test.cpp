// TrueType bitmap download: the 24-byte header, glyph definitions, the
// shift-and-carry step and the thickening for simulated bold.
#include <gtest/gtest.h>

#include <string>

#include "fonttest.h"
#include "gdifont.h"

namespace {

using fonttest::FontDev;
using fonttest::Glyph;
using fonttest::Trace;

std::string Bytes(std::initializer_list<int> b) { return B(b); }

TEST(TTBitmapFont, TheHeaderAt600Dpi) {
    // Byte 1 of the header follows the rotation in the rows with nupCount 4, where rotation 3
    // gives 3. With nupCount -1, rotation 1 still gives 0.
    struct Case {
        LONG nup, rotation, orientation;
        int byte1;
    } cases[] = {{-1, 0, PSI_PORTRAIT, 0}, {-1, 1, PSI_LANDSCAPE, 0}, {4, 0, PSI_LANDSCAPE, 0},
                 {4, 1, PSI_LANDSCAPE, 1}, {4, 3, PSI_PORTRAIT, 3}};
    for (const Case& c : cases) {
        FontDev dev;
        dev.layout()->nupCount = c.nup;
        dev.layout()->rotationIndex = c.rotation;
        dev.layout()->psi.orientation = c.orientation;
        // Both fields start at non-zero values so that the checks at the end of the loop can tell
        // a reset from a field nobody touched.
        dev->devFontSelected = 1;
        dev->fontSize = 1200;
        NTFONTINFO info = fonttest::Info();
        JOBFONT f{};
        CombineFontName(dev.get(), &f, 108);
        ASSERT_EQ(DownloadTTBitmapFont(dev.get(), &info, 108), 1);
        const XLStream s = dev.ops();
        EXPECT_EQ(Trace(s), "BeginFontHeader(BTT1080000000000) ReadFontHeader EndFontHeader");
        // Numbers are big-endian. After eight leading bytes comes the BR segment with a length of
        // 4, covering 0x0258 twice, 600 by 600 dpi; a segment marked 0xFFFF with length 0 closes
        // the header. 8 + 6 + 4 + 6 makes the 24 bytes.
        EXPECT_EQ(s.operators()[1]->data, Bytes({0x00, c.byte1, 0x02, 0x75, 0xFE, 0x00, 0x10, 0x00, 'B', 'R', 0x00, 0x00,
                                                 0x00, 0x04, 0x02, 0x58, 0x02, 0x58, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}));
        EXPECT_EQ(dev->devFontSelected, 0);
        EXPECT_EQ(dev->fontSize, 0);
    }
    FontDev dev;
    NTFONTINFO info = fonttest::Info();
    // Without font metrics the download fails before its first write: the result is 0 and no
    // BeginFontHeader is left open in the stream.
    info.metrics = nullptr;
    EXPECT_EQ(DownloadTTBitmapFont(dev.get(), &info, 100), 0);
    EXPECT_EQ(dev.take(), "");
}

TEST(TTBitmapChar, ATenByTwelveGlyph) {
    FontDev dev;
    NTFONTINFO info = fonttest::Info();
    Glyph g(10, 12, POINTL{1, -11}, 0xC3);
    CHARINFO ch{};
    ch.code = 37;
    ch.glyphPos = &g.pos;
    // Ten pixels need two bytes a row, so twelve rows give 24. The result leaves out the ten-byte
    // definition that precedes the bitmap.
    EXPECT_EQ(DownloadTTBitmapChar(dev.get(), &info, &ch, nullptr, 100), 24u);
    const XLStream s = dev.ops();
    ASSERT_EQ(s.operators().size(), 1u);
    const XLItem* rc = s.operators()[0];
    EXPECT_EQ(rc->num(162), 37);
    EXPECT_EQ(rc->num(163), 34);
    // After two zero bytes the definition holds left 1, top 11, width 10 and height 12 as
    // big-endian words. The top is the origin's y of -11 with its sign turned.
    EXPECT_EQ(rc->data, Bytes({0, 0, 0, 1, 0, 11, 0, 10, 0, 12}) + std::string(24, '\xC3'));
}

TEST(TTBitmapChar, UnderNupTheGlyphIsReducedToTheSubpage) {
    FontDev dev;
    LAYOUT* L = dev.layout();
    L->nupCount = 2;
    L->scaleBase = 1000;
    // A scale of 500 on a base of 1000 halves everything: 16 x 12 pixels become 8 x 6, one byte a
    // row, and the origin (4, -10) becomes left 2, top 5.
    L->subpage.subScaleX = L->subpage.subScaleY = 500;
    dev.dm()->layoutFlags |= LAYOUTF_DEVICESCALING;
    NTFONTINFO info = fonttest::Info();
    Glyph g(16, 12, POINTL{4, -10}, 0xFF);
    CHARINFO ch{};
    ch.glyphPos = &g.pos;
    EXPECT_EQ(DownloadTTBitmapChar(dev.get(), &info, &ch, nullptr, 100), 6u);  // 8 x 6 pixels
    const XLStream s = dev.ops();
    EXPECT_EQ(s.operators()[0]->data, Bytes({0, 0, 0, 2, 0, 5, 0, 8, 0, 6}) + std::string(6, '\xFF'));
}

TEST(TTBitmapChar, GlyphsWithoutPixelsOrSourceAreNotSent) {
    FontDev dev;
    NTFONTINFO info = fonttest::Info();
    Glyph empty(0, 0, POINTL{0, 0});
    CHARINFO ch{};
    ch.glyphPos = &empty.pos;
    EXPECT_EQ(DownloadTTBitmapChar(dev.get(), &info, &ch, nullptr, 100), 0u);
    ch.glyphPos = nullptr;
    EXPECT_EQ(DownloadTTBitmapChar(dev.get(), &info, &ch, nullptr, 100), 0u);
    // Without a definition GDI is asked, and a font it did not realize has no glyphs.
    GLYPHPOS bare{};
    ch.glyphPos = &bare;
    EXPECT_EQ(DownloadTTBitmapChar(dev.get(), &info, &ch, nullptr, 100), 0u);
    // Checked once for all three calls: a glyph that is refused leaves not a single byte in the
    // stream.
    EXPECT_EQ(dev.take(), "");
}

TEST(TTBitmapChar, GlyphsFromGdi) {
    PLAT_TTFONT spec = {u"Liberation Sans", 50, 0, 400, FALSE, 0, 600, 600};
    FONTOBJ* fo = PLAT_TTFontCreate(&spec);
    ASSERT_NE(fo, nullptr);
    STROBJ* str = PLAT_StrCreate(fo, u"I ", 2, 0, 0, 0, FALSE);
    FontDev dev;
    NTFONTINFO info = fonttest::Info();
    info.fontObj = fo;
    CHARINFO ch{};
    ch.glyphPos = &str->pgp[0];
    const DWORD sent = DownloadTTBitmapChar(dev.get(), &info, &ch, nullptr, 100);
    EXPECT_GT(sent, 30u);  // a stem about 36 rows high
    const XLStream s = dev.ops();
    ASSERT_EQ(s.operators().size(), 1u);
    EXPECT_EQ(s.operators()[0]->data.size(), 10 + sent);
    ch.glyphPos = &str->pgp[1];  // the space renders as 0 x 0 and is not sent
    EXPECT_EQ(DownloadTTBitmapChar(dev.get(), &info, &ch, nullptr, 100), 0u);
    PLAT_StrDelete(str);
    PLAT_TTFontDelete(fo);
}

TEST(TTBitmapBold, ShiftAndCarry) {
    // Set pixels are spread n places to the right, and what leaves bit 0 enters the carry from the
    // top. For 5 and n = 2, bit 2 fills bits 1 and 0, giving 7, while bit 0 spills two pixels,
    // giving a carry of 0xC0000000.
    struct Case {
        DWORD v;
        LONG n;
        DWORD value, carry;
    } cases[] = {
        {0x80000000u, 0, 0x80000000u, 0},
        {0x80000000u, 1, 0xC0000000u, 0},
        {0x80000000u, 3, 0xF0000000u, 0},
        {0x00000001u, 1, 0x00000001u, 0x80000000u},
        {0x00000001u, 3, 0x00000001u, 0xE0000000u},
        {0x00000002u, 3, 0x00000003u, 0xC0000000u},
        {0x00000005u, 2, 0x00000007u, 0xC0000000u},
        {0x00010000u, 4, 0x0001F000u, 0},
        {0xFFFFFFFFu, 32, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {0x00000001u, 32, 0x00000001u, 0xFFFFFFFFu},
        {0, 5, 0, 0},
    };
    for (const Case& c : cases) {
        // The carry starts with junk, so the rows that expect 0 show that the function overwrites
        // it rather than adding to it.
        DWORD v = c.v, carry = 0xDEAD;
        DwShiftAndCarry(&v, &carry, c.n, 32);
        EXPECT_EQ(v, c.value) << std::hex << c.v << " " << c.n;
        EXPECT_EQ(carry, c.carry) << std::hex << c.v << " " << c.n;
    }
}

TEST(TTBitmapBold, ATwelvePointGlyphAt600DpiGainsThreePixels) {
    FontDev dev;
    NTFONTINFO info = fonttest::Info();  // 12 points
    // One pixel at the right end of the first word, row 1 of 2.
    Glyph g(40, 2, POINTL{2, -2}, 0);
    g.bits()->aj[5 + 3] = 0x01;  // row 1 (5 bytes a row), pixel 31
    LONG w = 40, h = 2;
    // The result is a separate block that the caller frees with DRVMEM_FreeLocked; w and h are
    // updated to its size.
    GLYPHBITS* bold = EmboldenBitmap(dev.get(), &info, g.bits(), &w, &h);
    ASSERT_NE(bold, nullptr);
    // Rows are padded to whole 32-bit words. 40 pixels already need two words, and three more
    // still fit in them.
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 4);  // 2 + 3 - 1
    EXPECT_EQ(bold->sizlBitmap.cx, 64);
    EXPECT_EQ(bold->ptlOrigin.x, 2);
    // Rows 1 to 3 hold pixel 31 and the three after it, across the words.
    const std::string want = Bytes({0x00, 0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x00});
    // Row 0 of the source is empty and stays so. Row 1 is spread over three rows, its own and the
    // two below, which is why the height grows by one less than the thickness.
    for (int r = 0; r < 4; r++) {
        const std::string row(reinterpret_cast<const char*>(bold->aj) + 8 * r, 8);
        EXPECT_EQ(row, r == 0 ? std::string(8, '\0') : want) << r;
    }
    DRVMEM_FreeLocked(bold);
}

TEST(TTBitmapBold, NoThickeningWithoutASizeOrAUsableResolution) {
    struct Case {
        const char* what;
        LONG pointSize, yres;
    } cases[] = {{"point size 0", 0, 600}, {"a negative size", -100, 600}, {"resolution 0", 1200, 0},
                 {"a negative resolution", 1200, -600}};
    for (const Case& c : cases) {
        FontDev dev;
        dev.dm()->dm.dmYResolution = (SHORT)c.yres;
        NTFONTINFO info = fonttest::Info();
        info.pointSize = c.pointSize;
        Glyph g(8, 3, POINTL{0, -3});
        LONG w = 8, h = 3;
        // A null result means that no thickened copy was made. Width and height must then be
        // untouched, because they still describe the original bits.
        EXPECT_EQ(EmboldenBitmap(dev.get(), &info, g.bits(), &w, &h), nullptr) << c.what;
        EXPECT_EQ(w, 8) << c.what;
        EXPECT_EQ(h, 3) << c.what;
    }
    // A huge size thickens by at most 32 pixels.
    FontDev dev;
    NTFONTINFO info = fonttest::Info();
    info.pointSize = 1000000;
    Glyph g(8, 3, POINTL{0, -3});
    LONG w = 8, h = 3;
    GLYPHBITS* bold = EmboldenBitmap(dev.get(), &info, g.bits(), &w, &h);
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 3 + 31);
    DRVMEM_FreeLocked(bold);
}

TEST(TTBitmapBold, SimulatedBoldGlyphsAreSentThickened) {
    FontDev dev;
    NTFONTINFO info = fonttest::Info();
    info.simulation = NTFONT_SIMBOLD;
    Glyph g(10, 12, POINTL{1, -11}, 0xFF);
    CHARINFO ch{};
    ch.glyphPos = &g.pos;
    // 32 pixels (4 bytes) a row, 12 + 2 rows.
    EXPECT_EQ(DownloadTTBitmapChar(dev.get(), &info, &ch, nullptr, 100), 4u * 14u);
    const XLStream s = dev.ops();
    // Left 1 and top 11 are those of the plain glyph, so the extra pixels lie to the right and
    // below. Width 32 is the padded row, not 10 + 3.
    EXPECT_EQ(s.operators()[0]->data.substr(0, 10), Bytes({0, 0, 0, 1, 0, 11, 0, 32, 0, 14}));
}

}  // namespace
