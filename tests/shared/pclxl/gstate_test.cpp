// The graphics-state cache: each state attribute goes out once per page
// unless it changes, and GDI's brushes, mixes and line attributes map onto
// PCL XL as the bytes below.
#include <gtest/gtest.h>

#include "rendertest.h"
#include "shared/layout/layout.h"
#include "xlreader.h"

namespace {

// Index 0x80 becomes 10, 20 or 30 for channels 0, 1 and 2, and other indexes come back unchanged.
// The colour 0x808080 therefore adds up to 60, while the default weights give 128, so the gray
// level shows which path was taken.
BYTE tableOf80(int channel, int index) { return index == 0x80 ? (BYTE)(10 * (channel + 1)) : (BYTE)index; }

// In these byte strings a value follows its type tag: 0xC0 for one byte, 0xC1 and 0xC3 for two
// bytes with the low one first, 0xC8 for an array with its length. Then come 0xF8 with the
// attribute number and, last, the operator. This constant holds two such commands.
const std::string kTxModes = B({0xC0, 0x00, 0xF8, 0x2D, 0x7C, 0xC0, 0x00, 0xF8, 0x2D, 0x78});
const std::string kGraySpace = B({0xC0, 0x01, 0xF8, 0x03, 0x6A});
const std::string kRGBSpace = B({0xC0, 0x02, 0xF8, 0x03, 0x6A});

std::string rop(int v) { return B({0xC0, v, 0xF8, 0x2C, 0x7B}); }

TEST(StateCache, FillMixesBecomeROP3) {
    struct Case {
        DWORD mix;
        // TRUE means the mix holds ROP2 codes from 1 to 16, which are looked up in a table; FALSE
        // means it holds ROP3 bytes that are used as they are.
        BOOL isRop2;
        int result;
        std::string ropBytes;
    } cases[] = {
        {0x0D0D, TRUE, 1, rop(0xF0)},   // copy pen
        {0x0B0D, TRUE, 1, rop(0xF0)},   // foreground no-op: the background mix
        {0x0101, TRUE, 1, rop(0x00)},   // black
        {0x1010, TRUE, 1, rop(0xFF)},   // white
        {0x1111, TRUE, 0, ""},          // out of range: the fill fails
        {0xCCAA, FALSE, 1, rop(0xCC)},  // a ROP4: its high byte
    };
    for (const Case& c : cases) {
        // A new device for each case starts with an empty cache, so the transparency modes and the
        // colour space are due again every time.
        TestDev dev;
        BRUSHOBJ black = {0, nullptr, 0};
        EXPECT_EQ(PrepHPGLFill(dev.get(), c.mix, 0, &black, c.isRop2), c.result) << std::hex << c.mix;
        std::string expected = kTxModes + c.ropBytes;
        // The order is modes, ROP, colour. An invalid mix is noticed only at the ROP, so the modes
        // are already out when the fill fails and the colour never follows.
        if (c.result) expected += kGraySpace + B({0xC0, 0x00, 0xF8, 0x09, 0x63});
        EXPECT_EQ(Hex(dev.take()), Hex(expected)) << std::hex << c.mix;
    }
}

TEST(StateCache, Rop2TableAndTheROPCache) {
    // Codes start at 1, so entry 0 only fills the gap. For code n, the upper two bits of n - 1 are
    // doubled into the high nibble and the lower two into the low nibble, as the source does not
    // matter: 13 gives 12 = 1100, hence 11110000 = 0xF0.
    const BYTE expected[17] = {0x00, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                               0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
    for (int i = 0; i < 17; i++) EXPECT_EQ(Rop2ToLogicalOp[i], expected[i]) << i;
    TestDev dev;
    SetLogicalOperator(dev.get(), 13, TRUE);
    // The cache compares the resulting ROP3, not the code passed in, so a raw 0xF0 matches what
    // code 13 left behind.
    SetLogicalOperator(dev.get(), 0xF0, FALSE);  // the same ROP3
    SetLogicalOperator(dev.get(), 17, TRUE);     // ignored
    EXPECT_EQ(Hex(dev.take()), Hex(rop(0xF0)));
    // A new page drops the cached state, so the same operator has to go out again.
    dev.startPage();
    SetLogicalOperator(dev.get(), 13, TRUE);
    EXPECT_EQ(Hex(dev.take()), Hex(rop(0xF0)));
}

TEST(StateCache, PenWidthIsSentOncePerPage) {
    TestDev dev;
    SetHPGLPenWidth(dev.get(), 300);
    SetHPGLPenWidth(dev.get(), 300);
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC1, 0x2C, 0x01, 0xF8, 0x4B, 0x7A})));
    SetHPGLPenWidth(dev.get(), 300 + 65536);  // the same as a 16-bit value
    EXPECT_EQ(dev.take(), "");
    dev.startPage();
    SetHPGLPenWidth(dev.get(), 300);
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC1, 0x2C, 0x01, 0xF8, 0x4B, 0x7A})));
    // A width that fits a byte takes the short tag 0xC0; 300 needed 0xC1 with 0x2C, 0x01.
    SetHPGLPenWidth(dev.get(), 2);
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC0, 0x02, 0xF8, 0x4B, 0x7A})));
}

TEST(StateCache, MiterLimitsAboveAByteAreAlwaysSent) {
    TestDev dev;
    // The limit 0 sends nothing: the three calls together give a single command, the one for the
    // first 10.
    SetHPGLMiterLimit(dev.get(), 0);
    SetHPGLMiterLimit(dev.get(), 10);
    SetHPGLMiterLimit(dev.get(), 10);
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC1, 0x0A, 0x00, 0xF8, 0x49, 0x73})));
    SetHPGLMiterLimit(dev.get(), 300);
    SetHPGLMiterLimit(dev.get(), 300);
    // One command is 6 bytes long even for a small limit, so 12 bytes mean that both calls with
    // 300 were sent.
    EXPECT_EQ(dev.take().size(), 12u);
}

TEST(StateCache, MonochromePenGrayComesFromTheTransferTables) {
    TestDev dev;
    dev.setXfers(tableOf80);
    // The last argument chooses the target: FALSE ends in the pen operator 0x79, TRUE in the brush
    // operator 0x63. The level is 10 + 20 + 30 = 60.
    EXPECT_TRUE(SetHPGLPenColor(dev.get(), 0, 0x808080, 0, FALSE));
    EXPECT_EQ(Hex(dev.take()), Hex(kGraySpace + B({0xC0, 60, 0xF8, 0x09, 0x79})));
    EXPECT_EQ(dev->penSource, 1);
    SetHPGLPenColor(dev.get(), 0, 0x808080, 0, FALSE);
    EXPECT_EQ(dev.take(), "");
    // White needs no table: kind 3, level 255, and the high byte is dropped.
    SetHPGLPenColor(dev.get(), 0, 0x01FFFFFF, 0, FALSE);
    // The colour space is missing here because the gray space set by the first call still holds on
    // this page.
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC0, 0xFF, 0xF8, 0x09, 0x79})));
    EXPECT_EQ(dev->penColor, 0xFFFFFFu);
    EXPECT_EQ(dev->penSource, 3);
    // Index 10 and above select the caller's pattern and drop the fore colour.
    dev->validFlags |= VALIDF_FORECOLOR;
    SetHPGLPenColor(dev.get(), 10, 0x808080, 0, TRUE);
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC3, 0x02, 0x00, 0xF8, 0x08, 0x63})));
    EXPECT_EQ(dev->brushSource, 2);
    EXPECT_FALSE(dev->validFlags & VALIDF_FORECOLOR);
}

TEST(StateCache, WithoutTransferTablesTheDefaultWeightsApply) {
    TestDev dev;
    // No transfer tables are set, so the weighted parts are added instead; they sum to 128, and
    // this neutral gray keeps its level.
    SetHPGLPenColor(dev.get(), 0, 0x808080, 0, FALSE);  // 38 + 76 + 14
    EXPECT_EQ(Hex(dev.take()), Hex(kGraySpace + B({0xC0, 128, 0xF8, 0x09, 0x79})));
}

TEST(StateCache, ColourDevicesSendRGB) {
    TestDev dev(true);
    SetHPGLPenColor(dev.get(), 0, 0x332211, 0, TRUE);
    SetHPGLPenColor(dev.get(), 0, 0x332211, 0, TRUE);
    // A colour value keeps red in its low byte, so 0x332211 goes out as 0x11, 0x22, 0x33. The
    // second, equal call adds nothing.
    EXPECT_EQ(Hex(dev.take()), Hex(kRGBSpace + B({0xC8, 0xC0, 0x03, 0x11, 0x22, 0x33, 0xF8, 0x0B, 0x63})));
    SetPDLForeColor(dev.get(), 0x332211);  // the brush is already that colour
    EXPECT_EQ(dev.take(), "");
    // The fore colour is recorded and marked valid although no bytes were needed, so later calls
    // can rely on it.
    EXPECT_EQ(dev->foreColor, 0x332211u);
    EXPECT_TRUE(dev->validFlags & VALIDF_FORECOLOR);
    SetPDLForeColor(dev.get(), 0x0000FF);
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC8, 0xC0, 0x03, 0xFF, 0x00, 0x00, 0xF8, 0x0B, 0x63})));
}

TEST(StateCache, MonochromeForeColour) {
    TestDev dev;
    dev.setXfers(tableOf80);
    SetPDLForeColor(dev.get(), 0x808080);
    SetPDLForeColor(dev.get(), 0x808080);
    EXPECT_EQ(Hex(dev.take()), Hex(kGraySpace + B({0xC0, 60, 0xF8, 0x09, 0x63})));
    SetPDLForeColor(dev.get(), 0);
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC0, 0, 0xF8, 0x09, 0x63})));
    // Black is recorded as kind 3, as white was for the pen, and not as kind 1, which the pen got
    // for a gray from the tables.
    EXPECT_EQ(dev->brushSource, 3);
}

TEST(StateCache, StrokesTakeTheSolidColourOrMidGray) {
    TestDev dev;
    dev.setXfers(tableOf80);
    // A brush that is not solid has no single colour to stroke with, so mid gray 0x7F7F7F stands
    // in. Its three parts add up to 381 = 0x17D, of which the level byte carries 0x7D.
    BRUSHOBJ pattern = {BRUSHOBJ_NOTSOLID, nullptr, 0};
    EXPECT_EQ(PrepHPGLStroke(dev.get(), 0x0D0D, 0, &pattern, TRUE), 1);
    // 0x7F7F7F through the tables: 0x7F + 0x7F + 0x7F.
    EXPECT_EQ(Hex(dev.take()), Hex(kTxModes + rop(0xF0) + kGraySpace + B({0xC0, 0x7D, 0xF8, 0x09, 0x79})));
    // Unlike a fill, a stroke still succeeds with a mix out of range. The null brush changes
    // nothing either, so there is nothing to send.
    EXPECT_EQ(PrepHPGLStroke(dev.get(), 0x1111, 0, nullptr, TRUE), 1);  // the ROP stays
    EXPECT_EQ(dev.take(), "");
}

// A non-solid brush GDI did not realize: solid white on monochrome
// devices, a failure with nothing sent on colour devices.
TEST(StateCache, UnrealizedBrushes) {
    TestDev color(true);
    BRUSHOBJ pattern = {BRUSHOBJ_NOTSOLID, nullptr, 0};
    EXPECT_EQ(PCLSetPatternAndColor(color.get(), &pattern), 0);
    EXPECT_EQ(PCLSetPatternAndColor(color.get(), nullptr), 0);
    EXPECT_EQ(color.take(), "");
    // Kind 6 is what remains after the failed calls; the successful brush selections checked in
    // these tests leave 2, 3 or 4.
    EXPECT_EQ(color->brushSource, 6);
    TestDev mono;
    EXPECT_EQ(PCLSetPatternAndColor(mono.get(), &pattern), 1);
    EXPECT_EQ(Hex(mono.take()), Hex(kGraySpace + B({0xC0, 0xFF, 0xF8, 0x09, 0x63})));
}

TEST(StateCache, HatchPatternsAreDefinedOnceWhileSelected) {
    TestDev dev;
    // The arguments are style, width, height and byte count: 16 rows of 16 pixels take 64 bytes,
    // because each row is padded from 2 to 4 bytes.
    EXPECT_TRUE(PCLHatchPattern(dev.get(), 2, 16, 16, 64));
    std::string first = dev.take();
    XLStream s = XL_Parse(first, true);
    ASSERT_TRUE(s.errors.empty()) << s.errors[0];
    EXPECT_EQ(s.opNames(), "BeginRastPattern ReadRastPattern EndRastPattern SetBrushSource");
    EXPECT_TRUE(XL_CheckStructure(s).empty());
    const XLItem* begin = s.operators()[0];
    EXPECT_EQ(begin->num(100), 0);  // direct
    EXPECT_EQ(begin->num(98), 0);   // 1 bit
    EXPECT_EQ(begin->attr(103)->value.v, (std::vector<double>{32, 32}));  // 300 dpi pattern at 600 dpi
    EXPECT_EQ(begin->num(105), 2);
    // Persistence 0 is a temporary pattern, which fits the full definition being sent again below
    // once another brush has been selected.
    EXPECT_EQ(begin->num(104), 0);
    const std::string& bits = s.operators()[1]->data;
    ASSERT_EQ(bits.size(), 64u);
    // Clear bits are ink. 0x7F, 0xFE inks columns 0 and 15 of the first row, and 0x3F, 0xFF
    // columns 0 and 1 of the second; the other two bytes of a row are padding.
    EXPECT_EQ(Hex(bits.substr(0, 8)), Hex(B({0x7F, 0xFE, 0xFF, 0xFF, 0x3F, 0xFF, 0xFF, 0xFF})));
    EXPECT_EQ(std::memcmp(bits.data(), hatching300[2], 64), 0);
    EXPECT_EQ(s.operators()[3]->num(8), 2);
    EXPECT_EQ(dev->brushSource, 4);
    EXPECT_EQ(dev->hatchStyle, 2);

    EXPECT_TRUE(PCLHatchPattern(dev.get(), 2, 16, 16, 64));
    EXPECT_EQ(dev.take(), "");
    // A solid brush in between takes the brush away from the hatch.
    BRUSHOBJ black = {0, nullptr, 0};
    PCLSetPatternAndColor(dev.get(), &black);
    dev.take();
    PCLHatchPattern(dev.get(), 2, 16, 16, 64);
    EXPECT_EQ(dev.take(), first);
    // The vertical hatch is one row of four bytes.
    PCLHatchPattern(dev.get(), 1, 16, 1, 4);
    XLStream v = XL_Parse(dev.take(), true);
    // The clear bits are the last of 0xFE and the first of 0x7F, so columns 7 and 8 carry the
    // line.
    EXPECT_EQ(Hex(v.operators()[1]->data), Hex(B({0xFE, 0x7F, 0xFF, 0xFF})));
}

TEST(StateCache, HatchBitmapsInkTheirLines) {
    // A row takes 4 bytes, the leftmost pixel is the top bit of its byte, and a clear bit counts
    // as ink.
    auto ink = [](int style, int row, int col) { return !(hatching300[style][row * 4 + col / 8] & (0x80 >> (col % 8))); };
    for (int r = 0; r < 16; r++)
        for (int c = 0; c < 16; c++) {
            // Both diagonals are two pixels wide and wrap at the tile edge so that neighbouring
            // tiles join. In row 0 the forward one inks columns 0 and 15, in row 1 columns 0 and
            // 1.
            bool fwd = c == (r + 15) % 16 || c == r, back = c == 15 - r || c == (16 - r) % 16;
            EXPECT_EQ(ink(2, r, c), fwd) << r << "," << c;
            EXPECT_EQ(ink(3, r, c), back) << r << "," << c;
            EXPECT_EQ(ink(4, r, c), r == 7 || r == 8 || c == 7 || c == 8) << r << "," << c;
            EXPECT_EQ(ink(5, r, c), fwd || back) << r << "," << c;
            // Style 0 is compared over its first byte only, columns 0 to 7.
            if (c < 8) {
                EXPECT_EQ(ink(0, r, c), r == 7 || r == 8) << r << "," << c;
            }
        }
    // Style 1 has a single row, so only row 0 may be read.
    EXPECT_TRUE(ink(1, 0, 7) && ink(1, 0, 8) && !ink(1, 0, 6) && !ink(1, 0, 9));
}

// Fixture for the line attribute tests. It builds cosmetic line attributes and keeps the dash
// lengths they point to, so an attribute set must not be used after its fixture is gone.
class LineAttrs : public ::testing::Test {
protected:
    // Cosmetic widths and lengths are integers, so the l member of the union is filled; geometric
    // lines use the float member e. An empty list gives a null pointer and count 0, which means a
    // solid line.
    LINEATTRS cosmetic(FLONG fl, std::vector<LONG> style) {
        style_.clear();
        for (LONG v : style) {
            FLOAT_LONG e;
            e.l = v;
            style_.push_back(e);
        }
        LINEATTRS la = {};
        la.fl = fl;
        la.iJoin = JOIN_ROUND;
        la.iEndCap = ENDCAP_ROUND;
        la.elWidth.l = 1;
        la.cstyle = (ULONG)style_.size();
        la.pstyle = style_.empty() ? nullptr : style_.data();
        return la;
    }
    std::vector<FLOAT_LONG> style_;
    // What the first call on a page sends ahead of its dash: round cap, round join and width 1. A
    // round join needs no miter limit. Later calls on the page omit these while they stay the
    // same.
    const std::string capJoinWidth =
        B({0xC0, 0x01, 0xF8, 0x47, 0x71, 0xC0, 0x01, 0xF8, 0x48, 0x72, 0xC0, 0x01, 0xF8, 0x4B, 0x7A});
};

TEST_F(LineAttrs, ACosmeticDashStartingWithAGapPutsItsFirstLengthIntoTheOffset) {
    TestDev dev;
    // The factor is 12, so the lengths become 24, 48 and 72. The leading 24 turns into the dash
    // offset, and only 48 and 72 remain in the array.
    LINEATTRS la = cosmetic(LA_STARTGAP | LA_STYLED, {2, 4, 6});  // x 7200 / 600
    PCLSetLineAttrs(dev.get(), &la, nullptr);
    EXPECT_EQ(Hex(dev.take()),
              Hex(capJoinWidth + B({0xC8, 0xC0, 0x02, 48, 72, 0xF8, 0x4A, 0xC0, 24, 0xF8, 0x43, 0x70})));
    EXPECT_EQ(dev->penStyle, 7);
    EXPECT_EQ(dev->dashArray, 0u);  // freed after the command
    // The saved copy keeps the caller's count of 3, not the 2 lengths that were sent, so a later
    // comparison is made against the caller's style.
    EXPECT_EQ(dev->savedLineAttrs.cstyle, 3u);

    // Without the gap flag all three lengths stay in the array and the offset is 0. The negative
    // length counts by its size, -6 giving 72.
    LINEATTRS plain = cosmetic(LA_STYLED, {2, 4, -6});
    PCLSetLineAttrs(dev.get(), &plain, nullptr);
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC8, 0xC0, 0x03, 24, 48, 72, 0xF8, 0x4A, 0xC0, 0, 0xF8, 0x43, 0x70})));
}

TEST_F(LineAttrs, AnUnchangedDashIsSentOncePerPage) {
    TestDev dev;
    LINEATTRS la = cosmetic(LA_STYLED, {2, 4});
    const std::string dash = B({0xC8, 0xC0, 0x02, 24, 48, 0xF8, 0x4A, 0xC0, 0, 0xF8, 0x43, 0x70});
    PCLSetLineAttrs(dev.get(), &la, nullptr);
    EXPECT_EQ(Hex(dev.take()), Hex(capJoinWidth + dash));
    PCLSetLineAttrs(dev.get(), &la, nullptr);
    EXPECT_EQ(dev.take(), "");
    // The printer forgets the dash with the page: it is sent again.
    dev.startPage();
    PCLSetLineAttrs(dev.get(), &la, nullptr);
    EXPECT_EQ(Hex(dev.take()), Hex(capJoinWidth + dash));
    // A solid line in between drops the saved style.
    LINEATTRS solid = cosmetic(0, {});
    PCLSetLineAttrs(dev.get(), &solid, nullptr);
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC0, 0x00, 0xF8, 0x4E, 0x70})));
    // With the saved style gone, the next dashed call finds no match and sends its dash again,
    // even though it equals the earlier one.
    EXPECT_EQ(dev->savedLineAttrs.hStyle, 0u);
    PCLSetLineAttrs(dev.get(), &solid, nullptr);
    EXPECT_EQ(dev.take(), "");
    PCLSetLineAttrs(dev.get(), &la, nullptr);
    EXPECT_EQ(Hex(dev.take()), Hex(dash));
}

TEST_F(LineAttrs, GeometricLinesGoThroughTheTransform) {
    TestDev dev;
    FLOAT_LONG style[2];
    style[0].e = 2.5f;
    style[1].e = -3.0f;
    LINEATTRS la = {};
    la.fl = LA_GEOMETRIC | LA_STARTGAP;  // the gap rule is for cosmetic lines only
    la.iJoin = JOIN_MITER;
    la.iEndCap = ENDCAP_BUTT;
    la.elWidth.e = 1.5f;
    la.eMiterLimit = 10.0f;
    la.cstyle = 2;
    la.pstyle = style;
    // The transform doubles: the width 1.5 becomes 3, and the lengths 2.5 and -3 become 5 and 6.
    // The miter limit 10 is not scaled.
    XFORMOBJ xo = {0, {2.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f}};
    PCLSetLineAttrs(dev.get(), &la, &xo);
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC0, 0x00, 0xF8, 0x47, 0x71, 0xC0, 0x00, 0xF8, 0x48, 0x72, 0xC1, 0x0A, 0x00,
                                       0xF8, 0x49, 0x73, 0xC0, 0x03, 0xF8, 0x4B, 0x7A, 0xC8, 0xC0, 0x02, 5, 6, 0xF8,
                                       0x4A, 0xC0, 0, 0xF8, 0x43, 0x70})));
}

TEST_F(LineAttrs, ShortMemoryFallsBackToASolidLine) {
    TestDev dev;
    LINEATTRS la = cosmetic(LA_STYLED, {2, 4});
    // The failure is armed only around the call under test and switched off before the results are
    // checked.
    PLAT_FailAllocAt(1);
    PCLSetLineAttrs(dev.get(), &la, nullptr);
    PLAT_FailAllocAt(0);
    EXPECT_EQ(Hex(dev.take()), Hex(capJoinWidth + B({0xC0, 0x00, 0xF8, 0x4E, 0x70})));
    EXPECT_EQ(dev->penStyle, 0);
    // No style may be kept as saved when its dash was never sent, or a later equal call would
    // wrongly be skipped.
    EXPECT_EQ(dev->savedLineAttrs.hStyle, 0u);
    EXPECT_EQ(dev->dashArray, 0u);
}

TEST(StateCache, ClippingAndTransparencyAreSentOnChange) {
    TestDev dev;
    EXPECT_TRUE(ClearHPGLClipping(dev.get()));  // a page starts with a clip set
    EXPECT_TRUE(ClearHPGLClipping(dev.get()));
    EXPECT_EQ(Hex(dev.take()), Hex(B({0x69})));
    EXPECT_FALSE(dev->validFlags & VALIDF_CLIP);
    SetPDLTransparency(dev.get(), 1, 0);
    SetPDLTransparency(dev.get(), 1, 0);
    // The two modes are cached separately: the first argument goes with operator 0x7C, the second
    // with 0x78, so this call sends only the second.
    SetPDLTransparency(dev.get(), 1, 1);
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC0, 1, 0xF8, 0x2D, 0x7C, 0xC0, 0, 0xF8, 0x2D, 0x78, 0xC0, 1, 0xF8, 0x2D, 0x78})));
}

// Results are cut to whole pixels. For a general transform the length of its second row is taken
// in hundredths and rounded up: 0.015625 twice gives 1 and 1, whose length 1.41 becomes 2, and 150
// x 2 / 100 = 3.
TEST(DrawHelpers, WidthsInDevicePixels) {
    struct Case {
        XFORML m;
        FLOAT width;
        LONG pixels;
    } cases[] = {
        {{1, 0, 0, 1, 0, 0}, 3.7f, 3},        // identity
        {{1, 0, 0, 1, 5, 5}, 3.7f, 3},        // offset
        {{2, 0, 0, -2, 0, 0}, 3.7f, 7},       // scale by |eM22|
        {{0.75f, 0.6015625f, 0.6015625f, 0.8046875f, 0, 0}, 10.0f, 10},  // hypotenuse(60, 80) = 100
        {{0, 1, 0.25f, 0.5f, 0, 0}, 10.5f, 5},           // hypotenuse(25, 50) = 56: 56 x 10 / 100
        {{0, 1, 0.015625f, 0.015625f, 0, 0}, 150.0f, 3},  // hypotenuse(1, 1) = 2
        {{0, 1, 0, 0.0703125f, 0, 0}, 100.0f, 7},         // hypotenuse(0, 7) = 7
    };
    for (const Case& c : cases) {
        XFORMOBJ xo = {0, c.m};
        EXPECT_EQ(PCLWorldToDevice(&xo, c.width), c.pixels) << c.m.eM21 << " " << c.m.eM22;
    }
    // A null transform counts as identity.
    EXPECT_EQ(PCLWorldToDevice(nullptr, 2.9f), 2);
    // 6120 / 720 is 8.5 inches, or 215.9 mm, so the result is in whole millimetres, rounded down.
    // At 600 dpi the same length is 5100 pixels.
    EXPECT_EQ(PCLRealToMicron(6120, 720), 215);
    EXPECT_EQ(PCLRealToPixel(6120, 600, 720), 5100);
    // A zero divisor gives 0 instead of a division.
    EXPECT_EQ(PCLRealToPixel(1, 1, 0), 0);
}

// The HP-GL forms: GDI's ends and joins as HP-GL numbers (butt 1, square
// 2, round 4; mitred 1, round 4, bevelled 5), the miter limit at least 1 for
// geometric mitred lines, then the width and the dash.
TEST_F(LineAttrs, HpglLineAttributesUseTheHpglNumbers) {
    struct Case {
        ULONG cap, join;
        bool geometric;
        FLOAT miter;
        int wantCap, wantJoin, wantMiter;  // -1: no SetMiterLimit
    } cases[] = {
        {ENDCAP_ROUND, JOIN_ROUND, false, 10, 4, 4, -1},
        {ENDCAP_SQUARE, JOIN_BEVEL, true, 10, 2, 5, -1},
        {ENDCAP_BUTT, JOIN_MITER, true, 0.5f, 1, 1, 1},
        {ENDCAP_BUTT, JOIN_MITER, true, 7.9f, 1, 1, 7},
        {ENDCAP_BUTT, JOIN_MITER, false, 7.0f, 1, 1, -1},
    };
    for (const Case& c : cases) {
        TestDev dev;
        LINEATTRS la = cosmetic(c.geometric ? LA_GEOMETRIC : 0, {});
        la.iEndCap = c.cap;
        la.iJoin = c.join;
        la.eMiterLimit = c.miter;
        // The width is a union: a geometric line reads the float, while a cosmetic one keeps the
        // integer 1 set by the fixture.
        if (c.geometric) la.elWidth.e = 3.0f;
        SetHPGLLineAttrs(dev.get(), &la, nullptr);
        XLStream s = XL_Parse(dev.take(), true);
        ASSERT_TRUE(s.errors.empty());
        std::string want = c.wantMiter < 0 ? "SetLineCap SetLineJoin SetPenWidth SetLineDash"
                                           : "SetLineCap SetLineJoin SetMiterLimit SetPenWidth SetLineDash";
        ASSERT_EQ(s.opNames(), want) << c.cap << " " << c.join;
        EXPECT_EQ(s.items[0].num(XLA_LineCapStyle), c.wantCap) << c.cap;
        EXPECT_EQ(s.items[1].num(XLA_LineJoinStyle), c.wantJoin) << c.join;
        if (c.wantMiter >= 0) EXPECT_EQ(s.items[2].num(XLA_MiterLength), c.wantMiter) << c.miter;
        // The width is counted from the end because the optional miter limit shifts its position
        // from the front.
        EXPECT_EQ(s.items[s.items.size() - 2].num(XLA_PenWidth), c.geometric ? 3 : 1);
        EXPECT_NE(s.items.back().attr(XLA_SolidLine), nullptr);  // no dashes: solid
    }
}

// A new dash array goes out as "UL8" and each dash's share of the pattern in
// per cent, rounded half up; the same array again only selects the style.
TEST_F(LineAttrs, HpglDashesAreSharesOfThePattern) {
    const std::string solid = B({0xC0, 0x00, 0xF8, 0x4E, 0x70});
    TestDev dev;
    LINEATTRS la = cosmetic(LA_STYLED, {1, 7});  // 12.5 and 87.5 per cent
    SetHPGLUserDefLineType(dev.get(), &la, nullptr);
    std::string out = dev.take();
    // Both halves round up, 12.5 to 13 and 87.5 to 88, so the shares may add up to more than 100.
    EXPECT_EQ(out.substr(0, 9), "UL8,13,88");
    EXPECT_EQ(dev->savedLineAttrs.cstyle, 2u);
    SetHPGLUserDefLineType(dev.get(), &la, nullptr);
    EXPECT_EQ(dev.take().find("UL8"), std::string::npos);
    LINEATTRS other = cosmetic(LA_STYLED, {1, 1, 2});
    SetHPGLUserDefLineType(dev.get(), &other, nullptr);
    EXPECT_EQ(dev.take().substr(0, 12), "UL8,25,25,50");
    LINEATTRS none = cosmetic(0, {});
    SetHPGLUserDefLineType(dev.get(), &none, nullptr);
    EXPECT_EQ(dev->penStyle, 0);
}

// Points go to their N-up positions, last to first; the two HP-GL stubs
// do nothing.
TEST(DrawHelpers, HpglCoordinatesTakeTheirNupPositions) {
    TestDev dev;
    LAYOUT* L = reinterpret_cast<LAYOUT*>(dev->layout);
    POINTL pts[2] = {{100, 200}, {-40, 60}};
    // With a count of -1 the points are left alone, although the call still returns 0.
    L->nupCount = -1;
    EXPECT_EQ(GDIPoints2HPGL(dev.get(), pts, 2), 0);
    EXPECT_EQ(pts[0].x, 100);  // no layout: unchanged
    EXPECT_EQ(pts[1].y, 60);
    // Now a point is scaled by subScale / scaleBase and then shifted: x = 100 x 500 / 1000 + 10 =
    // 60 and y = 200 x 250 / 1000 + 20 = 70. Negative coordinates follow the same rule, -40 giving
    // -10.
    L->nupCount = 0;
    L->scaleBase = 1000;
    L->subpage.subScaleX = 500;
    L->subpage.subScaleY = 250;
    L->translateX = 10;
    L->translateY = 20;
    dev.dm()->layoutFlags |= LAYOUTF_DEVICESCALING;
    EXPECT_EQ(GDIPoints2HPGL(dev.get(), pts, 2), 0);
    EXPECT_EQ(pts[0].x, 60);
    EXPECT_EQ(pts[0].y, 70);
    EXPECT_EQ(pts[1].x, -10);
    EXPECT_EQ(pts[1].y, 35);
    POINTL one = {1000, 1000};
    GDICoord2HPGL(dev.get(), &one);
    EXPECT_EQ(one.x, 510);
    EXPECT_EQ(one.y, 270);
    EXPECT_EQ(HPGLPlotAbs(dev.get(), 1, 2, 3), 1);
    ConvertToBase64(nullptr, 0);
    EXPECT_EQ(dev.take(), "");
}

TEST(DrawHelpers, TransformComplexity) {
    XFORML out;
    // One sample for each class: no change, a shift alone, a scale on just one axis, and a shear
    // through eM12. The output pointer may be null when only the class is wanted; a null transform
    // object gives DDI_ERROR.
    XFORMOBJ id = {0, {1, 0, 0, 1, 0, 0}}, off = {0, {1, 0, 0, 1, 0, 3}}, sc = {0, {1, 0, 0, 2, 0, 0}},
             gen = {0, {1, 0.5f, 0, 1, 0, 0}};
    EXPECT_EQ(XFORMOBJ_iGetXform(&id, nullptr), (ULONG)GX_IDENTITY);
    EXPECT_EQ(XFORMOBJ_iGetXform(&off, &out), (ULONG)GX_OFFSET);
    EXPECT_EQ(out.eDy, 3.0f);
    EXPECT_EQ(XFORMOBJ_iGetXform(&sc, nullptr), (ULONG)GX_SCALE);
    EXPECT_EQ(XFORMOBJ_iGetXform(&gen, nullptr), (ULONG)GX_GENERAL);
    EXPECT_EQ(XFORMOBJ_iGetXform(nullptr, &out), DDI_ERROR);
}

}  // namespace
