// GDI's TrueType fonts over the free fonts scripts/deps.sh installs
// (fonts-dejavu-core, fonts-liberation, fonts-urw-base35): the faces found by
// family, the simulations, the metrics and names, the glyph bitmaps at the
// device resolution, the file image and the string objects' positions and
// enumeration.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gdifont.h"
#include "plat.h"

namespace {

PLAT_TTFONT Spec(const char16_t* family, LONG height, LONG weight = 400, BOOL italic = FALSE, LONG esc = 0) {
    return PLAT_TTFONT{family, height, 0, weight, italic, esc, 600, 600};
}

std::u16string Name(const IFIMETRICS* ifi, PTRDIFF32 at) {
    return std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + at));
}

TEST(TTFont, FacesAreFoundByFamilyWithTheirSimulations) {
    const LONG live = PLAT_TTLiveObjects();
    struct Case {
        const char16_t* family;
        LONG weight;
        BOOL italic;
        const char16_t* face;  // full name
        FLONG sims;
        const char* file;      // part of the path
    } cases[] = {
        {u"Liberation Sans", 400, FALSE, u"Liberation Sans", 0, "LiberationSans-Regular.ttf"},
        {u"Liberation Sans", 700, FALSE, u"Liberation Sans Bold", 0, "LiberationSans-Bold.ttf"},
        {u"Liberation Serif", 700, TRUE, u"Liberation Serif Bold Italic", 0, "LiberationSerif-BoldItalic.ttf"},
        {u"Liberation Sans", 400, TRUE, u"Liberation Sans Italic", 0, "LiberationSans-Italic.ttf"},
        {u"DejaVu Sans", 700, FALSE, u"DejaVu Sans Bold", 0, "DejaVuSans-Bold.ttf"},
        // A family of one upright face: GDI simulates bold and italic.
        {u"D050000L", 700, TRUE, u"D050000L", FO_SIM_BOLD | FO_SIM_ITALIC, "D050000L.otf"},
        // OpenType with CFF outlines is offered too.
        {u"Nimbus Sans", 400, FALSE, u"NimbusSans-Regular", 0, "NimbusSans-Regular.otf"},
    };
    for (const Case& c : cases) {
        PLAT_TTFONT spec = Spec(c.family, 50, c.weight, c.italic);
        FONTOBJ* fo = PLAT_TTFontCreate(&spec);
        ASSERT_NE(fo, nullptr) << PLAT_Narrow(c.family);
        EXPECT_EQ(fo->flFontType, FO_TYPE_TRUETYPE | c.sims) << PLAT_Narrow(c.family);
        const IFIMETRICS* ifi = FONTOBJ_pifi(fo);
        ASSERT_NE(ifi, nullptr);
        EXPECT_EQ(Name(ifi, ifi->dpwszFaceName), c.face);
        EXPECT_EQ(Name(ifi, ifi->dpwszFamilyName), c.family);
        EXPECT_NE(std::string(PLAT_TTFontPath(fo)).find(c.file), std::string::npos) << PLAT_TTFontPath(fo);
        EXPECT_EQ(ifi->cjThis % 4, 0u);
        EXPECT_TRUE(ifi->flInfo & FM_INFO_TECH_TRUETYPE);
        EXPECT_EQ(fo->sizLogResPpi.cx, 600);
        PLAT_TTFontDelete(fo);
    }
    EXPECT_EQ(PLAT_TTLiveObjects(), live);
}

TEST(TTFont, MetricsTransformAndFileImage) {
    PLAT_TTFONT spec = Spec(u"Liberation Sans", 50);
    FONTOBJ* fo = PLAT_TTFontCreate(&spec);
    ASSERT_NE(fo, nullptr);
    const IFIMETRICS* ifi = FONTOBJ_pifi(fo);
    EXPECT_EQ(ifi->fwdUnitsPerEm, 2048);
    EXPECT_EQ(ifi->usWinWeight, 400);
    EXPECT_EQ(ifi->fsSelection & (FM_SEL_ITALIC | FM_SEL_BOLD), 0);
    EXPECT_EQ(ifi->jWinCharSet, 0);
    EXPECT_EQ(ifi->jWinPitchAndFamily & 3, 2);  // variable pitch
    EXPECT_GT(ifi->fwdAveCharWidth, 0);
    EXPECT_GT(ifi->fwdMaxCharInc, ifi->fwdAveCharWidth);
    // One em across is 50 pixels; up in the font is up on the page.
    POINTL p[2] = {{2048, 0}, {0, 2048}};
    ASSERT_TRUE(XFORMOBJ_bApplyXform(FONTOBJ_pxoGetXform(fo), XF_LTOL, 2, p, p));
    EXPECT_EQ(p[0].x, 50);
    EXPECT_EQ(p[0].y, 0);
    EXPECT_EQ(p[1].x, 0);
    EXPECT_EQ(p[1].y, -50);
    ULONG size = 0;
    const BYTE* file = static_cast<const BYTE*>(FONTOBJ_pvTrueTypeFontFile(fo, &size));
    ASSERT_NE(file, nullptr);
    EXPECT_GT(size, 100000u);
    EXPECT_EQ(std::memcmp(file, "\x00\x01\x00\x00", 4), 0);
    // Equal requests share GDI's realization; another size does not.
    FONTOBJ* again = PLAT_TTFontCreate(&spec);
    PLAT_TTFONT bigger = Spec(u"Liberation Sans", 51);
    FONTOBJ* other = PLAT_TTFontCreate(&bigger);
    EXPECT_EQ(again->iUniq, fo->iUniq);
    EXPECT_EQ(again->iTTUniq, fo->iTTUniq);
    EXPECT_NE(other->iUniq, fo->iUniq);
    EXPECT_EQ(other->iTTUniq, fo->iTTUniq);
    EXPECT_EQ(other->iFile, fo->iFile);
    PLAT_TTFontDelete(again);
    PLAT_TTFontDelete(other);
    // Turned a quarter left: the baseline runs up the page.
    PLAT_TTFONT up = Spec(u"Liberation Sans", 50, 400, FALSE, 900);
    FONTOBJ* turned = PLAT_TTFontCreate(&up);
    POINTL q = {2048, 0};
    ASSERT_TRUE(XFORMOBJ_bApplyXform(FONTOBJ_pxoGetXform(turned), XF_LTOL, 1, &q, &q));
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.y, -50);
    PLAT_TTFontDelete(turned);
    PLAT_TTFontDelete(fo);
}

TEST(TTFont, GlyphBitsAtTheDeviceResolution) {
    PLAT_TTFONT spec = Spec(u"Liberation Sans", 100);
    FONTOBJ* fo = PLAT_TTFontCreate(&spec);
    ASSERT_NE(fo, nullptr);
    STROBJ* str = PLAT_StrCreate(fo, u"H .", 3, 0, 0, 0, FALSE);
    ASSERT_NE(str, nullptr);
    HGLYPH h = str->pgp[0].hg;
    PVOID out = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &h, &out), 1u);
    const GLYPHDATA* gd = static_cast<const GLYPHDATA*>(out);
    const GLYPHBITS* gb = gd->gdf.pgb;
    ASSERT_NE(gb, nullptr);
    EXPECT_EQ(gd->hg, h);
    // "H" stands on the baseline, about a cap height (1409 of 2048) tall.
    EXPECT_NEAR(gb->sizlBitmap.cy, 69, 2);
    EXPECT_NEAR(gb->ptlOrigin.y, -69, 2);
    EXPECT_GE(gb->ptlOrigin.x, 0);
    EXPECT_NEAR(gd->fxD, 1479 * 100 * 16 / 2048, 16);  // the advance, 28.4
    // The stem: the first row's leftmost pixel is set, bits past the width clear.
    const LONG rowBytes = (gb->sizlBitmap.cx + 7) / 8;
    EXPECT_TRUE(gb->aj[0] & 0x80);
    if (gb->sizlBitmap.cx % 8) {
        EXPECT_EQ(gb->aj[rowBytes - 1] & (0xFF >> (gb->sizlBitmap.cx % 8)), 0);
    }
    // A space has no ink.
    h = str->pgp[1].hg;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &h, &out), 1u);
    gd = static_cast<const GLYPHDATA*>(out);
    EXPECT_EQ(gd->gdf.pgb->sizlBitmap.cx, 0);
    EXPECT_EQ(gd->gdf.pgb->sizlBitmap.cy, 0);
    EXPECT_GT(gd->fxD, 0);
    // What GDI refuses.
    FONTOBJ plain = {};
    HGLYPH big = 0xFFFFFF;
    struct Case {
        FONTOBJ* fo;
        ULONG mode, count;
        HGLYPH* hg;
    } bad[] = {{fo, FO_PATHOBJ, 1, &h}, {fo, FO_GLYPHBITS, 2, &h}, {fo, FO_GLYPHBITS, 1, nullptr},
               {fo, FO_GLYPHBITS, 1, &big}, {&plain, FO_GLYPHBITS, 1, &h}, {nullptr, FO_GLYPHBITS, 1, &h}};
    for (const Case& c : bad) EXPECT_EQ(FONTOBJ_cGetGlyphs(c.fo, c.mode, c.count, c.hg, &out), 0u);
    ULONG size = 7;
    EXPECT_EQ(FONTOBJ_pvTrueTypeFontFile(&plain, &size), nullptr);
    EXPECT_EQ(size, 0u);
    PLAT_StrDelete(str);
    PLAT_TTFontDelete(fo);
}

TEST(TTFont, StringPositionsAndEnumeration) {
    const LONG live = PLAT_TTLiveObjects();
    PLAT_TTFONT spec = Spec(u"Liberation Mono", 100);
    FONTOBJ* fo = PLAT_TTFontCreate(&spec);
    ASSERT_NE(fo, nullptr);
    // Fixed pitch: 1229 of 2048 units a glyph, 60 pixels at 100.
    STROBJ* str = PLAT_StrCreate(fo, u"ABCDE", 5, 1000, 2000, 0, FALSE);
    ASSERT_NE(str, nullptr);
    ASSERT_NE(str->pgp, nullptr);
    ASSERT_NE(str->pwszOrg, nullptr);
    EXPECT_EQ(std::u16string(str->pwszOrg, 5), u"ABCDE");
    for (ULONG i = 0; i < 5; i++) {
        EXPECT_EQ(str->pgp[i].ptl.x, 1000 + 60 * (LONG)i) << i;
        EXPECT_EQ(str->pgp[i].ptl.y, 2000) << i;
        EXPECT_NE(str->pgp[i].hg, 0u) << i;
    }
    EXPECT_LT(str->rclBkGround.top, 2000);
    EXPECT_GT(str->rclBkGround.bottom, 2000);
    ULONG n = 0;
    GLYPHPOS* gp = nullptr;
    EXPECT_FALSE(STROBJ_bEnum(str, &n, &gp));  // one batch of all glyphs
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(gp, str->pgp);
    const HGLYPH glyphA = str->pgp[0].hg;

    // Batches of two; the enumeration starts again on request.
    STROBJ* batched = PLAT_StrCreate(fo, u"ABCDE", 5, 0, 0, 2, FALSE);
    ASSERT_NE(batched, nullptr);
    EXPECT_EQ(batched->pgp, nullptr);
    for (int pass = 0; pass < 2; pass++) {
        STROBJ_vEnumStart(batched);
        const ULONG want[] = {2, 2, 1};
        for (int k = 0; k < 3; k++) {
            const BOOL more = STROBJ_bEnum(batched, &n, &gp);
            EXPECT_EQ(n, want[k]);
            EXPECT_EQ(more, k < 2 ? TRUE : FALSE);
            EXPECT_EQ(gp[0].ptl.x, 120 * k);
        }
        EXPECT_FALSE(STROBJ_bEnum(batched, &n, &gp));
        EXPECT_EQ(n, 0u);
    }
    EXPECT_EQ(STROBJ_bEnum(batched, nullptr, &gp), (BOOL)DDI_ERROR);

    // Glyph-index text has no characters.
    const WCHAR glyphs[] = {(WCHAR)glyphA, (WCHAR)glyphA};
    STROBJ* indexed = PLAT_StrCreate(fo, glyphs, 2, 0, 0, 0, TRUE);
    ASSERT_NE(indexed, nullptr);
    EXPECT_EQ(indexed->pwszOrg, nullptr);
    EXPECT_EQ(indexed->pgp[1].hg, glyphA);
    EXPECT_EQ(indexed->pgp[1].ptl.x, 60);

    // Turned a quarter left, the glyphs run up the page.
    PLAT_TTFONT up = Spec(u"Liberation Mono", 100, 400, FALSE, 900);
    FONTOBJ* turned = PLAT_TTFontCreate(&up);
    STROBJ* rising = PLAT_StrCreate(turned, u"AB", 2, 500, 500, 0, FALSE);
    EXPECT_EQ(rising->pgp[1].ptl.x, 500);
    EXPECT_EQ(rising->pgp[1].ptl.y, 440);

    EXPECT_EQ(PLAT_StrCreate(nullptr, u"A", 1, 0, 0, 0, FALSE), nullptr);
    EXPECT_EQ(PLAT_StrCreate(fo, nullptr, 1, 0, 0, 0, FALSE), nullptr);
    PLAT_TTFONT bad = Spec(u"Liberation Sans", 0);
    EXPECT_EQ(PLAT_TTFontCreate(&bad), nullptr);
    PLAT_StrDelete(rising);
    PLAT_StrDelete(indexed);
    PLAT_StrDelete(batched);
    PLAT_StrDelete(str);
    PLAT_TTFontDelete(turned);
    PLAT_TTFontDelete(fo);
    EXPECT_EQ(PLAT_TTLiveObjects(), live);
}

}  // namespace
