// The option keywords of the printer description: papers and their areas,
// printable extents, the custom page, trays, bins, resolutions, media,
// colour, halftone, font and download lists, environment and inserted
// sheets.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "pddparse_fixture.h"

namespace pddparse_test {
namespace {

typedef std::vector<std::pair<LONG, int>> LineCodes;  // (line, code) in order

// Keeps the order of the reports and drops their messages, so tests depend on where an error
// arises and not on its wording.
LineCodes Reported(const ParsedPdd& pdd) {
    LineCodes out;
    for (const ReportedError& e : pdd.errors) out.push_back({e.line, e.code});
    return out;
}

// The outer index is AREA_PORTRAIT1, AREA_LANDSCAPE1, AREA_PORTRAIT2, AREA_LANDSCAPE2 in that
// order. The meaning of the four inner values depends on the time: left, top, right, bottom from
// the handler, and left, top, width, height after the post-pass.
typedef std::array<std::array<LONG, 4>, 4> Areas;

// Copies the areas so that they can be compared as one value and are unaffected by later lines. A
// null paper gives zeros, which lets a refused line be checked without asking whether it created
// the paper.
Areas AreasOf(const PAPERENTRY* p) {
    Areas a{};
    if (p)
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++) a[i][j] = p->area[i][j];
    return a;
}

// ---- resolutions ---------------------------------------------------------------

TEST(PddResolution, DpiComesFromTheName) {
    // The dpi values come from the option name and not from the quoted text. A missing value is
    // accepted for 150dpi and leaves an empty invocation. The last line names a resolution that
    // has no line of its own.
    ParsedPdd pdd(
        "*Resolution 600dpi: \"@PJL SET RESOLUTION=600\"\r\n"
        "*Resolution 600x300dpi: \"r2\"\r\n"
        "*Resolution 1200x600: \"r3\"\r\n"
        "*Resolution 300: \"r4\"\r\n"
        "*Resolution 0dpi: \"r5\"\r\n"
        "*Resolution 150dpi:\r\n"
        "*DefaultResolution: 2400x1200dpi\r\n");
    ASSERT_EQ(pdd.rc, 0);
    EXPECT_TRUE(pdd.errors.empty());
    struct Case {
        const char* name;
        LONG x, y;
        const char* invocation;
    } cases[] = {
        {"600dpi", 600, 600, "@PJL SET RESOLUTION=600"},
        {"600x300dpi", 600, 300, "r2"},
        {"1200x600", 1200, 600, "r3"},
        {"300", 300, 300, "r4"},  // neither "d" nor "x": square
        {"0dpi", 0, 0, "r5"},     // stays an entry
        {"150dpi", 150, 150, ""},
        {"2400x1200dpi", 2400, 1200, ""},
    };
    // Six Resolution lines and the one added by DefaultResolution make seven. The added entry goes
    // to the end, has its dpi parsed from its name like the others, and becomes the default.
    ASSERT_EQ(pdd.ctx->resolutions.count, 7);
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RESENTRY* r = Nth(pdd.ctx->resolutions.first, i++);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->name.text, c.name);
        EXPECT_EQ(r->xdpi, c.x);
        EXPECT_EQ(r->ydpi, c.y);
        EXPECT_STREQ(r->invocation.text, c.invocation);
    }
    EXPECT_EQ(pdd.ctx->resolutions.def, Nth(pdd.ctx->resolutions.first, 6));
}

TEST(PddResolution, UnknownDefaultLeavesNone) {
    // "Unknown" is a reserved word for "no default", so unlike the name in the test above it adds
    // no entry.
    ParsedPdd pdd("*Resolution 600dpi: \"r\"\r\n*DefaultResolution: Unknown\r\n");
    EXPECT_EQ(pdd.ctx->resolutions.def, nullptr);
    EXPECT_EQ(pdd.ctx->resolutions.count, 1);
}

// ---- papers ---------------------------------------------------------------------

TEST(PddPaper, PageSizeAndDimensionFillOneEntryKeepingTheFirstTranslation) {
    // Several keywords feed one paper entry found by its name. The display name is kept from the
    // first line that gives one, while an invocation is replaced by a later line, so B5 ends with
    // "B5 (JIS)" and "b5 again".
    ParsedPdd pdd(
        "*PageSize A4/A4 Sheet: \"<ESC>&l26A\"\r\n"
        "*PaperDimension A4/Other Name: \"595.2 841.8\"\r\n"
        "*ImageableArea A4: \"12 12 583.2 829.8\"\r\n"
        "*PageSize B5: \"b5\"\r\n"
        "*PaperDimension B5/B5 (JIS): \"515.9 728.5\"\r\n"
        "*PageSize B5/Later: \"b5 again\"\r\n");
    ASSERT_EQ(pdd.rc, 0);
    EXPECT_EQ(pdd.ctx->papers.count, 2);
    PAPERENTRY* a4 = Nth(pdd.ctx->papers.first, 0);
    PAPERENTRY* b5 = Nth(pdd.ctx->papers.first, 1);
    ASSERT_NE(b5, nullptr);
    EXPECT_STREQ(a4->name.text, "A4");
    EXPECT_STREQ(a4->translation.text, "A4 Sheet");
    EXPECT_STREQ(a4->invocation.text, "<ESC>&l26A");
    EXPECT_EQ(a4->width, 5952);
    EXPECT_EQ(a4->height, 8418);
    // After the post-pass: left, top, width, height.
    const std::array<LONG, 4> area = {120, 120, 5712, 8178};
    EXPECT_EQ(AreasOf(a4)[AREA_PORTRAIT1], area);
    EXPECT_EQ(AreasOf(a4)[AREA_LANDSCAPE1], area);
    EXPECT_STREQ(b5->name.text, "B5");
    EXPECT_STREQ(b5->translation.text, "B5 (JIS)");  // the first line that gives one
    EXPECT_STREQ(b5->invocation.text, "b5 again");
    EXPECT_EQ(b5->width, 5159);
    EXPECT_EQ(b5->height, 7285);
}

TEST(PddPaper, DefaultPageSize) {
    // The base describes one complete paper, so the count after the tested line shows whether that
    // line added an entry. Letter does, and "unknown" in either case does not.
    const std::string a4 =
        "*PageSize A4: \"a4\"\r\n"
        "*PaperDimension A4: \"595 842\"\r\n"
        "*ImageableArea A4: \"10 20 585 822\"\r\n";
    struct Case {
        const char* line;
        int papers;
        const char* def;  // name of the default paper, or none
    } cases[] = {
        {"*DefaultPageSize: Letter\r\n", 2, "Letter"},  // unknown paper: added at the end
        {"*DefaultPageSize: A4\r\n", 1, "A4"},
        {"*DefaultPageSize: unknown\r\n", 1, nullptr},
        {"*DefaultPageSize: UNKNOWN\r\n", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ParsedPdd pdd(a4 + c.line);
        EXPECT_TRUE(pdd.errors.empty());
        ASSERT_EQ(pdd.ctx->papers.count, c.papers);
        EXPECT_STREQ(pdd.ctx->papers.first->name.text, "A4");
        if (c.def) {
            ASSERT_NE(pdd.ctx->papers.def, nullptr);
            EXPECT_STREQ(pdd.ctx->papers.def->name.text, c.def);
            // Checks the pointer and not just the name: the default must be the entry in the list
            // itself, at the end when it was added.
            EXPECT_EQ(pdd.ctx->papers.def, Nth(pdd.ctx->papers.first, c.papers - 1));
        } else {
            EXPECT_EQ(pdd.ctx->papers.def, nullptr);
        }
    }
}

// Raw areas as the handler stores them (left, top, right, bottom), before the
// post-pass.
TEST(PddPaper, ImageableArea) {
    // The table covers suffix, number count and rounding. A .land line exchanges each pair, so 10
    // 20 585 822 is stored as 200, 100, 8220, 5850. A line without a suffix fills both
    // orientations unchanged. Four numbers give the first area and eight also the second; a ninth
    // is ignored, but three or five refuse the line. Digits past the tenth are cut towards zero:
    // 585.99 gives 5859 and -1.25 gives -12.
    const std::array<LONG, 4> z = {0, 0, 0, 0};
    struct Case {
        const char* line;
        int rc;
        Areas areas;  // portrait 1, landscape 1, portrait 2, landscape 2
    } cases[] = {
        {"ImageableArea A4: \"10 20 585 822\"", 0, {{{100, 200, 5850, 8220}, {100, 200, 5850, 8220}, z, z}}},
        {"ImageableArea A4.land: \"10 20 585 822 1 2 3 4\"", 0, {{z, {200, 100, 8220, 5850}, z, {20, 10, 40, 30}}}},
        {"ImageableArea A4.Port: \"10 20 585 822 1 2 3 4\"", 0, {{{100, 200, 5850, 8220}, z, {10, 20, 30, 40}, z}}},
        {"ImageableArea A4.landscape: \"10 20 30 40\"", 0, {{z, {200, 100, 400, 300}, z, z}}},
        {"ImageableArea A4: \"10 20 585 822 1 2 3 4 5\"",
         0,
         {{{100, 200, 5850, 8220}, {100, 200, 5850, 8220}, {10, 20, 30, 40}, {10, 20, 30, 40}}}},
        {"ImageableArea A4: \"10.55 20.5 585.99 -1.25\"", 0, {{{105, 205, 5859, -12}, {105, 205, 5859, -12}, z, z}}},
        {"ImageableArea A4: \"10 20 585\"", 1, {{z, z, z, z}}},
        {"ImageableArea A4: \"10 20 585 822 1\"", 1, {{z, z, z, z}}},
        {"ImageableArea A4.side: \"10 20 30 40\"", 1, {{z, z, z, z}}},
        // Without a character before the quote the numbers are the skipped token.
        {"ImageableArea A4:\"10 20 30 40\"", 1, {{z, z, z, z}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh runner for each case keeps areas of an earlier line from showing up in the next.
        // It also skips the post-pass, which would turn right and bottom into sizes.
        KeywordLines k;
        EXPECT_EQ(k.Run(c.line), c.rc);
        EXPECT_EQ(AreasOf(Named(k.ctx->papers.first, "A4")), c.areas);
    }
}

TEST(PddPaper, PaperFeed) {
    ParsedPdd pdd(
        "*PaperFeed A4: LongEdge\r\n"
        "*PaperFeed B5: ShortEdge\r\n"
        "*PaperFeed A3: longedge\r\n"
        "*PaperFeed A5:\r\n");
    EXPECT_EQ(Reported(pdd), (LineCodes{{5, 1}}));
    EXPECT_EQ(Named(pdd.ctx->papers.first, "A4")->feed, 1);
    EXPECT_EQ(Named(pdd.ctx->papers.first, "B5")->feed, 0);
    EXPECT_EQ(Named(pdd.ctx->papers.first, "A3")->feed, -1);  // compared exactly
    EXPECT_EQ(Named(pdd.ctx->papers.first, "A5")->feed, 0);
}

// ---- printable extents ------------------------------------------------------------

TEST(PddPagePixels, Lines) {
    const std::string base =
        "*PaperDimension A4: \"595 842\"\r\n"
        "*ImageableArea A4: \"10 20 585 822\"\r\n"
        "*Resolution 600dpi: \"r\"\r\n";
    const LONG kLine = 5;
    struct Case {
        const char* line;
        int code;  // 0: accepted
        int orientation;
        LONG first, second;
    } cases[] = {
        {"*PagePixels A4: 600dpi 4800 6600\r\n", 0, 0, 4800, 6600},
        {"*PagePixels A4: \"600dpi 4800 6600\"\r\n", 0, 0, 4800, 6600},
        {"*PagePixels A4.port: 600dpi 4700 6500\r\n", 0, 1, 4700, 6500},
        {"*PagePixels A4.land: 600dpi 6500 4700\r\n", 0, 2, 6500, 4700},
        {"*PagePixels Letter: 600dpi 1 2\r\n", 1},  // unknown paper
        {"*PagePixels A4: 300dpi 1 2\r\n", 1},      // unknown resolution
        {"*PagePixels A4: 600dpi +4800 6600\r\n", 1},
        {"*PagePixels A4: 600dpi 4800 -6600\r\n", 1},
        {"*PagePixels A4: 600dpi 48.00 6600\r\n", 1},
        {"*PagePixels A4: 600dpi 4800 66O0\r\n", 1},
        {"*PagePixels A4: 600dpi 4800\r\n", 1},
        {"*PagePixels A4: 600dpi 99999999999 1\r\n", 1},
        {"*PagePixels A4.side: 600dpi 1 2\r\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ParsedPdd pdd(base + c.line);
        if (c.code) {
            EXPECT_EQ(Reported(pdd), (LineCodes{{kLine, c.code}}));
            continue;
        }
        EXPECT_TRUE(pdd.errors.empty());
        ASSERT_EQ(pdd.ctx->pagePixels.count, 1);
        LISTENTRY* e = pdd.ctx->pagePixels.first;
        // The entry's key is the paper name and the resolution name joined without a separator.
        EXPECT_STREQ(e->name.text, "A4600dpi");
        PAGEPIXELS* px = (PAGEPIXELS*)e->attached;
        ASSERT_NE(px, nullptr);
        // The record points at the entries of the paper and resolution lists and does not hold
        // copies, so those entries must live as long as the record.
        EXPECT_EQ(px->paper, pdd.ctx->papers.first);
        EXPECT_EQ(px->resolution, pdd.ctx->resolutions.first);
        if (c.orientation != 2) {
            EXPECT_EQ(px->portraitX, c.first);
            EXPECT_EQ(px->portraitY, c.second);
        }
        // A line without a suffix also fills the landscape pair, exchanged: 4800, 6600 becomes
        // 6600, 4800. With .land the numbers are taken as written.
        if (c.orientation == 0) {
            EXPECT_EQ(px->landscapeX, c.second);
            EXPECT_EQ(px->landscapeY, c.first);
        }
        if (c.orientation == 2) {
            EXPECT_EQ(px->landscapeX, c.first);
            EXPECT_EQ(px->landscapeY, c.second);
        }
    }
}

TEST(PddPagePixels, LaterLineUpdatesTheSameRecord) {
    // Both lines produce the same key, so the second finds the record of the first. Each suffix
    // writes its own pair and must leave the other untouched.
    KeywordLines k;
    ASSERT_EQ(k.Run("PaperDimension A4: \"595 842\""), 0);
    ASSERT_EQ(k.Run("Resolution 600dpi: \"r\""), 0);
    ASSERT_EQ(k.Run("PagePixels A4.port: 600dpi 10 20"), 0);
    ASSERT_EQ(k.Run("PagePixels A4.land: 600dpi 30 40"), 0);
    ASSERT_EQ(k.ctx->pagePixels.count, 1);
    PAGEPIXELS* px = (PAGEPIXELS*)k.ctx->pagePixels.first->attached;
    EXPECT_EQ(px->portraitX, 10);
    EXPECT_EQ(px->portraitY, 20);
    EXPECT_EQ(px->landscapeX, 30);
    EXPECT_EQ(px->landscapeY, 40);
}

// ---- custom page ----------------------------------------------------------------------

TEST(PddCustomPage, DefaultSizeAndMarginsNeedTheCustomPage) {
    // Both keywords work on the paper that CustomPageSize creates. Before it they are refused and
    // change nothing, not even the stored defaults or margins.
    ParsedPdd pdd(
        "*DefaultCustomPageSize: 612 792\r\n"
        "*CustomPageMargins: 10 10 10 10\r\n");
    EXPECT_EQ(Reported(pdd), (LineCodes{{2, 1}, {3, 1}}));
    EXPECT_EQ(pdd.ctx->customPage, nullptr);
    EXPECT_EQ(pdd.ctx->customDefWidth, 0);
    EXPECT_EQ(pdd.ctx->customDefHeight, 0);
    EXPECT_EQ(pdd.ctx->customMargins[0][0], 0);
    EXPECT_EQ(pdd.ctx->papers.count, 0);
}

// The area comes from the custom paper's own size, which is known before
// any "DefaultCustomPageSize:" line (whose default size is 0 until then).
TEST(PddCustomPage, AreaUsesTheCurrentSize) {
    KeywordLines k;
    ASSERT_EQ(k.Run("CustomPageSize Custom: 72 72 1224 1584"), 0);
    PAPERENTRY* p = k.ctx->customPage;
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name.text, "Custom");
    // Without a default size the paper takes the minimum size, 72 points or 720 tenths.
    EXPECT_EQ(p->width, 720);
    EXPECT_EQ(p->height, 720);
    EXPECT_EQ(k.ctx->customMinWidth, 720);
    EXPECT_EQ(k.ctx->customMinHeight, 720);
    EXPECT_EQ(k.ctx->customMaxWidth, 12240);
    EXPECT_EQ(k.ctx->customMaxHeight, 15840);

    // Margins are turned into edges at once: 720 - 120 = 600 for right and bottom. The second area
    // has no margins on this line and so covers the full sheet.
    ASSERT_EQ(k.Run("CustomPageMargins: 12 12 12 12"), 0);
    Areas a = AreasOf(p);
    EXPECT_EQ(a[AREA_PORTRAIT1], (std::array<LONG, 4>{120, 120, 600, 600}));
    EXPECT_EQ(a[AREA_LANDSCAPE1], (std::array<LONG, 4>{120, 120, 600, 600}));
    EXPECT_EQ(a[AREA_PORTRAIT2], (std::array<LONG, 4>{0, 0, 720, 720}));

    // A new size must recompute the areas from the remembered margins, giving 6120 - 120 = 6000
    // and 7920 - 120 = 7800. Otherwise the areas would still fit the old sheet of 720 by 720.
    ASSERT_EQ(k.Run("DefaultCustomPageSize: 612 792"), 0);
    EXPECT_EQ(p->width, 6120);
    EXPECT_EQ(p->height, 7920);
    EXPECT_EQ(k.ctx->customDefWidth, 6120);
    EXPECT_EQ(k.ctx->customDefHeight, 7920);
    a = AreasOf(p);
    EXPECT_EQ(a[AREA_PORTRAIT1], (std::array<LONG, 4>{120, 120, 6000, 7800}));
    EXPECT_EQ(a[AREA_LANDSCAPE2], (std::array<LONG, 4>{0, 0, 6120, 7920}));

    // Unequal margins show the order left, top, right, bottom: right is 6120 - 240 = 5880 and
    // bottom 7920 - 300 = 7620. Landscape gets the same values without an exchange, unlike
    // ImageableArea with .land.
    ASSERT_EQ(k.Run("CustomPageMargins: 12 18 24 30 1 2 3 4"), 0);
    a = AreasOf(p);
    EXPECT_EQ(a[AREA_PORTRAIT1], (std::array<LONG, 4>{120, 180, 5880, 7620}));
    EXPECT_EQ(a[AREA_LANDSCAPE1], (std::array<LONG, 4>{120, 180, 5880, 7620}));
    EXPECT_EQ(a[AREA_PORTRAIT2], (std::array<LONG, 4>{10, 20, 6090, 7880}));
    EXPECT_EQ(a[AREA_LANDSCAPE2], (std::array<LONG, 4>{10, 20, 6090, 7880}));

    // A later size line keeps the default size on the paper.
    ASSERT_EQ(k.Run("CustomPageSize Custom: 100 100 1000 1000"), 0);
    EXPECT_EQ(p->width, 6120);
    EXPECT_EQ(p->height, 7920);
    EXPECT_EQ(k.ctx->customMinWidth, 1000);
    EXPECT_EQ(AreasOf(p)[AREA_PORTRAIT1], (std::array<LONG, 4>{120, 180, 5880, 7620}));

    // Incomplete lines are refused: margins need four numbers, the default size two and the limits
    // four.
    EXPECT_EQ(k.Run("CustomPageMargins: 12 18 24"), 1);
    EXPECT_EQ(k.Run("DefaultCustomPageSize: 612"), 1);
    EXPECT_EQ(k.Run("CustomPageSize Custom: 100 100 1000"), 1);
    EXPECT_EQ(k.ctx->papers.count, 1);
}

TEST(PddCustomPage, SizeAndMarginsAloneGivePositiveAreas) {
    // Runs the same keywords through the whole reader. The 720 sheet with margins of 120 has edges
    // at 120 and 600, and the post-pass turns these into a size of 480. If the areas used the
    // still unset default size of 0, they would come out negative.
    ParsedPdd pdd(
        "*CustomPageSize Custom: 72 72 1224 1584\r\n"
        "*CustomPageMargins: 12 12 12 12\r\n");
    EXPECT_TRUE(pdd.errors.empty());
    // Left, top, width, height after the post-pass.
    EXPECT_EQ(AreasOf(pdd.ctx->customPage)[AREA_PORTRAIT1], (std::array<LONG, 4>{120, 120, 480, 480}));
    EXPECT_EQ(AreasOf(pdd.ctx->customPage)[AREA_LANDSCAPE1], (std::array<LONG, 4>{120, 120, 480, 480}));
}

TEST(PddCustomPage, Alias) {
    ParsedPdd pdd(
        "*PageSize Letter: \"l\"\r\n"
        "*CustomPageAlias: Letter  \r\n"
        "*CustomPageAlias: Tabloid\r\n");
    EXPECT_EQ(Reported(pdd), (LineCodes{{4, 1}}));
    EXPECT_EQ(pdd.ctx->customAlias, nullptr);  // the failed line clears it
    EXPECT_EQ(pdd.ctx->papers.count, 1);

    ParsedPdd ok("*PageSize Letter: \"l\"\r\n*CustomPageAlias: Letter\r\n");
    EXPECT_TRUE(ok.errors.empty());
    // The alias is a pointer to the paper's own entry, which is how the compiler can store it as
    // an index.
    EXPECT_EQ(ok.ctx->customAlias, ok.ctx->papers.first);
}

// ---- trays, bins, media ---------------------------------------------------------------

TEST(PddInputSlot, ValueKeepsItsQuotes) {
    // Input slots keep their value as written, quotes included, unlike papers and media types. An
    // empty value is allowed. The last line shows that "unknown" neither adds a slot nor clears
    // the default set before it.
    ParsedPdd pdd(
        "*InputSlot Tray1/Tray 1: \"&l1H\"\r\n"
        "*InputSlot Manual:\r\n"
        "*DefaultInputSlot: Manual\r\n"
        "*DefaultInputSlot: unknown\r\n");
    EXPECT_TRUE(pdd.errors.empty());
    ASSERT_EQ(pdd.ctx->inputSlots.count, 2);
    LISTENTRY* tray = pdd.ctx->inputSlots.first;
    EXPECT_STREQ(tray->name.text, "Tray1");
    EXPECT_STREQ(tray->translation.text, "Tray 1");
    EXPECT_STREQ(tray->value.text, "\"&l1H\"");
    EXPECT_STREQ(tray->next->value.text, "");
    EXPECT_EQ(pdd.ctx->inputSlots.def, tray->next);
}

TEST(PddOutputBin, StackingAndStapling) {
    ParsedPdd pdd(
        "*OutputBin Upper: \"u\"\r\n"
        "*PageStackOrder Upper: Reverse\r\n"
        "*PageStackOrder Lower: Upside\r\n"
        "*StapleDirection  Upper: FromBottom\r\n"
        "*PageStackOrder Side: normal\r\n"
        "*DefaultOutputBin: Side\r\n"
        "*OutputBin Face:\r\n"
        "*StapleDirection Side: Sideways\r\n");
    EXPECT_EQ(Reported(pdd), (LineCodes{{4, 1}, {8, 1}, {9, 1}}));
    ASSERT_EQ(pdd.ctx->outputBins.count, 4);
    LISTENTRY* upper = Named(pdd.ctx->outputBins.first, "Upper");
    LISTENTRY* lower = Named(pdd.ctx->outputBins.first, "Lower");
    LISTENTRY* side = Named(pdd.ctx->outputBins.first, "Side");
    ASSERT_TRUE(upper && lower && side && Named(pdd.ctx->outputBins.first, "Face"));
    EXPECT_EQ(upper, pdd.ctx->outputBins.first);
    EXPECT_STREQ(upper->value.text, "\"u\"");
    ASSERT_NE(upper->attached, nullptr);
    // Two separate lines add their bits to one DWORD, so the second must not overwrite the first.
    EXPECT_EQ(*(DWORD*)upper->attached, BINF_REVERSE | BINF_STAPLEBOTTOM);
    EXPECT_EQ(lower->attached, nullptr);  // the bin exists, Upside is refused
    ASSERT_NE(side->attached, nullptr);
    // "normal" sets no bit but does allocate the flags, so a bin can hold a DWORD of 0 or none at
    // all. The refused Sideways leaves that 0 as it was.
    EXPECT_EQ(*(DWORD*)side->attached, 0u);
    EXPECT_EQ(pdd.ctx->outputBins.def, side);
    EXPECT_NE(pdd.ctx->flags & PDDF_STAPLER, 0u);
}

TEST(PddMediaType, InvocationFollowsOneSkippedWord) {
    ParsedPdd pdd(
        "*MediaType Plain: Plain \"PLAIN\"\r\n"
        "*MediaType Glossy:\"GLOSSY\"\r\n"
        "*MediaType Film:\r\n"
        "*DefaultMediaType: Glossy\r\n");
    // Film has nothing after the colon and is reported, but it remains an entry, which gives the
    // count of 3. Glossy is not reported because its quoted text passes as the word to skip.
    EXPECT_EQ(Reported(pdd), (LineCodes{{4, 1}}));
    ASSERT_EQ(pdd.ctx->mediaTypes.count, 3);
    EXPECT_STREQ(Named(pdd.ctx->mediaTypes.first, "Plain")->value.text, "PLAIN");
    // The quoted text right after the colon is the skipped word.
    LISTENTRY* glossy = Named(pdd.ctx->mediaTypes.first, "Glossy");
    EXPECT_STREQ(glossy->value.text, "");
    EXPECT_EQ(pdd.ctx->mediaTypes.def, glossy);
}

// ---- colour, halftone, font and download lists ------------------------------------------

TEST(PddColour, MapsSpacesAndPrinterHalftones) {
    ParsedPdd pdd(
        "*ColorMap Vivid/Vivid Colours: \"vivid map\"\r\n"  // 2
        "*GrayscaleMap: Vivid\r\n"                           // 3
        "*GrayscaleMap: Dull\r\n"                            // 4: no such map
        "*DefaultColorMap: Natural\r\n"                      // 5
        "*ColorMap Natural:\r\n"                             // 6: value required
        "*ColorSpace \"sRGB\": \"srgb\"\r\n"                 // 7
        "*DefaultColorSpace: sRGB\r\n"                       // 8
        "*PrinterDither Fine: \"fine\"\r\n"                  // 9
        "*DefaultPrinterDither: Coarse  \r\n");              // 10
    // Dull is refused because GrayscaleMap does not create maps. Natural is refused for its
    // missing value, although the default line before it has already added it; that entry stays
    // and remains the default.
    EXPECT_EQ(Reported(pdd), (LineCodes{{4, 1}, {6, 1}}));
    ASSERT_EQ(pdd.ctx->colorMaps.count, 2);
    LISTENTRY* vivid = pdd.ctx->colorMaps.first;
    EXPECT_STREQ(vivid->translation.text, "Vivid Colours");
    EXPECT_STREQ(vivid->value.text, "vivid map");
    ASSERT_NE(vivid->attached, nullptr);
    // GrayscaleMap attaches a WORD of 1 to the map it names. The compiler test sees it again as
    // the grayscale section.
    EXPECT_EQ(*(WORD*)vivid->attached, 1);
    EXPECT_EQ(pdd.ctx->colorMaps.def, vivid->next);
    EXPECT_STREQ(vivid->next->name.text, "Natural");

    ASSERT_EQ(pdd.ctx->colorSpaces.count, 1);
    // Quotes around an option name are removed, so the later default finds the same entry and the
    // count stays 1.
    EXPECT_STREQ(pdd.ctx->colorSpaces.first->name.text, "sRGB");
    EXPECT_EQ(pdd.ctx->colorSpaces.def, pdd.ctx->colorSpaces.first);

    ASSERT_EQ(pdd.ctx->printerHalftones.count, 2);
    EXPECT_STREQ(pdd.ctx->printerHalftones.first->value.text, "fine");
    // A default that is not listed is added, with the blanks after its name cut off.
    EXPECT_STREQ(pdd.ctx->printerHalftones.def->name.text, "Coarse");
}

TEST(PddDriverDither, Defaults) {
    // A default may be a halftone already listed or a built-in name, which is added in the
    // spelling used. Foo is neither: it is reported, not added, and also clears the default that
    // MS_Fine had set.
    struct Case {
        const char* body;
        LineCodes errors;
        int count;
        const char* def;
    } cases[] = {
        {"*CustomDriverDither MyHT: 2 2 1 2 3 4\r\n*DefaultDriverDither: MyHT\r\n", {}, 1, "MyHT"},
        {"*DefaultDriverDither: MS_Fine\r\n", {}, 1, "MS_Fine"},  // built in: added
        {"*DriverDither: NRQ_Fine\r\n*DefaultDriverDither: NRQ_Fine\r\n", {}, 1, "NRQ_Fine"},
        {"*DefaultDriverDither: MS_Fine\r\n*DefaultDriverDither: Foo\r\n", {{3, 1}}, 1, nullptr},
        {"*DefaultDriverDither: ms_fine\r\n", {}, 1, "ms_fine"},  // built-in names ignore case
        {"*DriverDither: Fancy\r\n", {{2, 1}}, 1, nullptr},  // refused, but stays an option
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ParsedPdd pdd(c.body);
        EXPECT_EQ(Reported(pdd), c.errors);
        EXPECT_EQ(pdd.ctx->driverHalftones.count, c.count);
        if (c.def) {
            ASSERT_NE(pdd.ctx->driverHalftones.def, nullptr);
            EXPECT_STREQ(pdd.ctx->driverHalftones.def->name.text, c.def);
        } else {
            EXPECT_EQ(pdd.ctx->driverHalftones.def, nullptr);
        }
    }
}

TEST(PddFonts, MappingsAndDownloadMethods) {
    ParsedPdd pdd(
        "*FontMapping: ForceROM\r\n"           // 2
        "*FontMapping: Bogus\r\n"              // 3
        "*DefaultFontMapping: usersub\r\n"     // 4
        "*DefaultFontMapping: Other\r\n"       // 5
        "*DownloadMethod: Outline\r\n"         // 6
        "*DownloadMethod: Vector\r\n"          // 7
        "*DefaultDownloadMethod: BITMAP\r\n"); // 8
    // Unknown names are reported and still added, so Bogus and Other count among the four
    // mappings. A refused default does not replace the earlier one here, whereas the driver
    // halftones above lose theirs.
    EXPECT_EQ(Reported(pdd), (LineCodes{{3, 1}, {5, 1}, {7, 1}}));
    ASSERT_EQ(pdd.ctx->fontMappings.count, 4);
    EXPECT_STREQ(Nth(pdd.ctx->fontMappings.first, 1)->name.text, "Bogus");
    EXPECT_STREQ(pdd.ctx->fontMappings.def->name.text, "usersub");
    EXPECT_STREQ(Nth(pdd.ctx->fontMappings.first, 3)->name.text, "Other");
    // Outline, the refused Vector and the added default BITMAP make three. BITMAP is legal because
    // the comparison ignores case.
    ASSERT_EQ(pdd.ctx->downloadMethods.count, 3);
    EXPECT_STREQ(pdd.ctx->downloadMethods.def->name.text, "BITMAP");
}

// ---- environment and inserted sheets ------------------------------------------------------

TEST(PddEnvironment, NameIsTakenWhole) {
    ParsedPdd pdd(
        "*Environment TMP: \"C:\\temp\"\r\n"
        "*Environment A/B: x\r\n"
        "*Environment EMPTY:\r\n"
        "*Environment TMP: \"D:\\tmp\"\r\n");
    // A missing value is reported for EMPTY, yet its entry is in the count of three. The second
    // TMP line replaces the value in place and keeps the entry first.
    EXPECT_EQ(Reported(pdd), (LineCodes{{4, 1}}));
    ASSERT_EQ(pdd.ctx->environment.count, 3);
    EXPECT_STREQ(pdd.ctx->environment.first->value.text, "D:\\tmp");
    // A slash does not start a display name here as it does for other options, so "A/B" is one
    // name.
    EXPECT_STREQ(pdd.ctx->environment.first->next->name.text, "A/B");
}

TEST(PddInsertSheetCode, Codes) {
    ParsedPdd pdd(
        "*InsertSheetCode blank: 99\r\n"       // 2: another case: a second entry
        "*InsertSheetCode Bogus: 1\r\n"        // 3
        "*InsertSheetCode Blank: \"07\"\r\n"   // 4: the default entry
        "*InsertSheetCode NormalPage:\r\n");   // 5: code required
    EXPECT_EQ(Reported(pdd), (LineCodes{{3, 1}, {5, 1}}));
    // The list starts with 18 default codes, and the spellings "blank" and "Bogus" add two.
    // Entries are matched by exact case, although "blank" is accepted as a legal type. The failed
    // NormalPage line leaves its default "00" in place.
    ASSERT_EQ(pdd.ctx->insertCodes.count, 20);
    EXPECT_STREQ(Nth(pdd.ctx->insertCodes.first, 3)->name.text, "Blank");
    EXPECT_STREQ(Nth(pdd.ctx->insertCodes.first, 3)->value.text, "07");
    EXPECT_STREQ(Nth(pdd.ctx->insertCodes.first, 18)->name.text, "blank");
    EXPECT_STREQ(Nth(pdd.ctx->insertCodes.first, 18)->value.text, "99");
    EXPECT_STREQ(Nth(pdd.ctx->insertCodes.first, 19)->name.text, "Bogus");
    EXPECT_STREQ(Nth(pdd.ctx->insertCodes.first, 0)->value.text, "00");
}

// ---- builders ----------------------------------------------------------------------------

TEST(PddBuilders, MemoryShortageLeavesTheListAsItWas) {
    KeywordLines k;
    // Makes the next allocation fail, which is the one for the new entry. The line must report
    // failure before anything is linked or counted. The failure is used up by it, so the OutputBin
    // line below succeeds without disarming.
    PLAT_FailAllocAt(1);
    EXPECT_EQ(k.Run("InputSlot Tray1: x"), 1);
    EXPECT_EQ(k.ctx->inputSlots.first, nullptr);
    EXPECT_EQ(k.ctx->inputSlots.count, 0);
    ASSERT_EQ(k.Run("OutputBin Upper: u"), 0);
    PLAT_FailAllocAt(1);  // the bin flags
    EXPECT_EQ(k.Run("PageStackOrder Upper: Reverse"), 1);
    // The bin existed before the failed line and stays, with a null pointer for flags and not a
    // pointer to unfinished ones.
    EXPECT_EQ(k.ctx->outputBins.first->attached, nullptr);
    PLAT_FailAllocAt(0);
}

TEST(PddBuilders, LongNamesFindTheirEntry) {
    KeywordLines k;
    const std::string name(150, 'N');
    ASSERT_EQ(k.Run("InputSlot " + name + ": a"), 0);
    // Stored names are cut to PDD_TEXTMAX characters. The search has to cut the given name in the
    // same way, or the second line would miss the first entry and add a duplicate.
    ASSERT_EQ(k.Run("InputSlot " + name + ": b"), 0);
    ASSERT_EQ(k.ctx->inputSlots.count, 1);
    EXPECT_EQ(k.ctx->inputSlots.first->name.length, PDD_TEXTMAX);
    EXPECT_STREQ(k.ctx->inputSlots.first->value.text, "b");
}

TEST(PddBuilders, EmptyNameIsRefused) {
    KeywordLines k;
    // The text before the slash is the name, and it is empty here. The line is refused before an
    // entry is made, unlike a missing value, which can leave one behind.
    EXPECT_EQ(k.Run("InputSlot /Only Translation: a"), 1);
    EXPECT_EQ(k.Run("PageSize /T: \"x\""), 1);
    EXPECT_EQ(k.ctx->inputSlots.count, 0);
    EXPECT_EQ(k.ctx->papers.count, 0);
}

TEST(PddBuilders, LegalValuesAndFeeds) {
    // The third argument is the number of names in the table. Case is ignored, but the text must
    // match in full, so a trailing blank fails, and null is simply not legal.
    EXPECT_TRUE(IsLegalValue("reverse", LegalPageStacking, 2));
    EXPECT_FALSE(IsLegalValue("Reverse ", LegalPageStacking, 2));
    EXPECT_FALSE(IsLegalValue(nullptr, LegalPageStacking, 2));
    EXPECT_TRUE(IsLegalValue("autoMATCHhost", LegalFontMappings, 6));
    EXPECT_TRUE(IsLegalValue("nrq_gray64", Internal_HTNames, 8));
    for (const char* name : InsTypeNames) EXPECT_TRUE(IsLegalValue(name, Internal_InsTypes, 18)) << name;
    EXPECT_EQ(GetPaperFeed("LongEdge"), 1);
    EXPECT_EQ(GetPaperFeed("ShortEdge"), 0);
    // Feed words are compared with case and at full length. The -1 is what the PaperFeed handler
    // stores for "longedge" above.
    EXPECT_EQ(GetPaperFeed("Short"), -1);
}

}  // namespace
}  // namespace pddparse_test
