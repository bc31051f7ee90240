// The GDI font services: MulDiv's rounding, the transform object's
// mapping and rounding, the glyph set of the ANSI code page and the object
// accessors.
#include "gdifont.h"

#include <gtest/gtest.h>

#include <vector>

#include "plat.h"

namespace {

// An answer of -1 is ambiguous: -1*1/2 is -0.5 and rounds to -1, while a zero divisor or a result
// above 32 bits also gives -1. The product needs more than 32 bits on the way, since
// 0x40000000*4/4 must still come out exact.
TEST(MulDiv, RoundsHalvesAwayFromZeroAndFailsWithMinusOne) {
    struct Case {
        INT a, b, c, want;
    } cases[] = {
        {1, 1, 2, 1},
        {3, 1, 2, 2},
        {-1, 1, 2, -1},
        {-3, 1, 2, -2},
        {1, -3, 2, -2},
        {-5, -1, 2, 3},
        {5, 1, -2, -3},
        {10, 7200, 600, 120},
        {7, 72, 600, 1},
        {50, 72, 600, 6},
        {1, 1, 3, 0},
        {2, 1, 3, 1},
        {0x40000000, 4, 2, -1},          // result above 32 bits
        {0x40000000, 4, 4, 0x40000000},  // product above 32 bits, result not
        {-0x40000000, 2, 1, (INT)0x80000000},
        {5, 5, 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(XformObj, MapsToWholeAnd28Point4UnitsRoundingHalvesAwayFromZero) {
    XFORMOBJ xo = {};
    // Halves x, and quarters y with its sign turned: (3,2) becomes (1.5,-0.5), which rounds to
    // (2,-1).
    xo.xform = XFORML{0.5f, 0.0f, 0.0f, -0.25f, 0.0f, 0.0f};
    struct Case {
        ULONG mode;
        POINTL in, want;
    } cases[] = {
        {XF_LTOL, {3, 2}, {2, -1}},      // 1.5 -> 2, -0.5 -> -1
        {XF_LTOL, {-3, -6}, {-2, 2}},    // -1.5 -> -2, 1.5 -> 2
        {XF_LTOL, {4096, 0}, {2048, 0}}, // exact
        {XF_LTOFX, {3, 2}, {24, -8}},    // in 1/16 units
        {XF_LTOFX, {1, 1}, {8, -4}},     // 0.5 x 16, -0.25 x 16
    };
    for (const Case& c : cases) {
        // The copy serves as both input and output, which tests mapping in place and keeps c.in
        // intact for the messages.
        POINTL p = c.in;
        ASSERT_TRUE(XFORMOBJ_bApplyXform(&xo, c.mode, 1, &p, &p));
        EXPECT_EQ(p.x, c.want.x) << c.mode << " " << c.in.x;
        EXPECT_EQ(p.y, c.want.y) << c.mode << " " << c.in.y;
    }
    // A rotation reads both coordinates before writing either.
    xo.xform = XFORML{0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 0.0f};
    // The point (0,10) maps to (-10,0). If the new x were stored before y was worked out, y would
    // come from -10 instead of 0.
    POINTL pts[2] = {{10, 0}, {0, 10}};
    ASSERT_TRUE(XFORMOBJ_bApplyXform(&xo, XF_LTOL, 2, pts, pts));
    EXPECT_EQ(pts[0].x, 0);
    EXPECT_EQ(pts[0].y, 10);
    EXPECT_EQ(pts[1].x, -10);
    EXPECT_EQ(pts[1].y, 0);

    struct Bad {
        XFORMOBJ* xo;
        ULONG mode;
    } bad[] = {{nullptr, XF_LTOL}, {&xo, XF_INV_LTOL}, {&xo, XF_INV_FXTOL}, {&xo, 7}};
    for (const Bad& b : bad) {
        POINTL p = {1, 1};
        // Cleared so that each row has to set the error itself.
        SetLastError(0);
        EXPECT_FALSE(XFORMOBJ_bApplyXform(b.xo, b.mode, 1, &p, &p));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    }
    xo.xform = XFORML{1e6f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    // A million times 1e6 is 1e12, beyond a 32-bit coordinate, so the call must fail and not store
    // a cut value.
    POINTL big = {1000000, 0};
    EXPECT_FALSE(XFORMOBJ_bApplyXform(&xo, XF_LTOL, 1, &big, &big));
}

// Every code's glyph handle is the code; the runs list the ANSI code page's
// characters in ascending order.
TEST(GlyphSet, AnsiCodePageGivesCodeHandlesInUnicodeOrder) {
    LONG live = PLAT_GlobalLiveBlocks();
    FD_GLYPHSET* gs = EngComputeGlyphSet(0, 0, 256);
    ASSERT_NE(gs, nullptr);
    EXPECT_EQ(gs->cGlyphsSupported, 256u);
    EXPECT_EQ(gs->flAccel, GS_8BIT_HANDLES);
    const WCRUN* runs = gs->awcrun;
    // The runs are flattened into pairs of character and handle, so order and mapping can be
    // checked without regard to how the characters are split into runs.
    std::vector<std::pair<WCHAR, HGLYPH>> seen;
    for (ULONG r = 0; r < gs->cRuns; r++)
        for (USHORT i = 0; i < runs[r].cGlyphs; i++) seen.push_back({(WCHAR)(runs[r].wcLow + i), runs[r].phg[i]});
    ASSERT_EQ(seen.size(), 256u);
    // Strictly ascending also means that no character is listed twice.
    for (size_t i = 1; i < seen.size(); i++) EXPECT_LT(seen[i - 1].first, seen[i].first);
    for (auto& [wc, hg] : seen) {
        // The handle is taken as a code page byte and converted back, which must give the
        // character it was listed under.
        CHAR b = (CHAR)(BYTE)hg;
        WCHAR back = 0;
        MultiByteToWideChar(CP_ACP, 0, &b, 1, &back, 1);
        EXPECT_EQ(back, wc) << hg;
    }
    // 0x00-0x7F is one run; the euro sign is code 0x80; the last character
    // is the trade mark sign, code 0x99.
    EXPECT_EQ(runs[0].wcLow, 0);
    EXPECT_GE(runs[0].cGlyphs, 0x80);
    EXPECT_EQ(seen.back().first, 0x2122);
    EXPECT_EQ(seen.back().second, 0x99u);
    bool euro = false;
    for (auto& [wc, hg] : seen) euro |= (wc == 0x20AC && hg == 0x80);
    EXPECT_TRUE(euro);
    // This one call must release the runs and their handle arrays as well, or the live count would
    // stay above its start.
    EngFreeMem(gs);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), live);

    // Codes 200 to 299 would go past the last 8-bit code, and a count of zero leaves nothing to
    // list.
    EXPECT_EQ(EngComputeGlyphSet(0, 200, 100), nullptr);
    EXPECT_EQ(EngComputeGlyphSet(0, 0, 0), nullptr);
    // Makes the next allocation fail; the live count afterwards shows that the failed call kept no
    // block.
    PLAT_FailAllocAt(1);
    EXPECT_EQ(EngComputeGlyphSet(0, 0, 256), nullptr);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), live);
}

TEST(FontObjects, AccessorsGiveTheStandInsFields) {
    XFORMOBJ xo = {};
    IFIMETRICS ifi = {};
    FONTOBJ fo = {};
    // With the fields still zero the accessors answer null, so they hand back what is stored and
    // create nothing.
    EXPECT_EQ(FONTOBJ_pxoGetXform(&fo), nullptr);
    EXPECT_EQ(FONTOBJ_pifi(&fo), nullptr);
    fo.pxo = &xo;
    fo.pifi = &ifi;
    EXPECT_EQ(FONTOBJ_pxoGetXform(&fo), &xo);
    EXPECT_EQ(FONTOBJ_pifi(&fo), &ifi);
    EXPECT_EQ(FONTOBJ_pxoGetXform(nullptr), nullptr);
    STROBJ so = {};
    EXPECT_EQ(STROBJ_dwGetCodePage(&so), 0u);
    so.dwCodePage = 1252;
    EXPECT_EQ(STROBJ_dwGetCodePage(&so), 1252u);
}

}  // namespace
