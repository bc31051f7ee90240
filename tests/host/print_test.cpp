// Whole jobs through the three libraries, run in this process the way the
// print host runs them: the stream's structure, the bytes the framing
// settings change, and the page layouts, trays, bins, posters and covers the
// settings ask for, read back from the stream.
#include <functional>

#include "hostfixture.h"
#include "platspool.h"

using namespace hosttest;

namespace {

using HostPrint = HostPrinters;

// ---- a whole job --------------------------------------------------------------------------------

TEST_F(HostPrint, AJobIsPjlThenOneSessionWithABeginAndEndPerPage) {
    std::vector<HOSTPAGESPEC> pages = {{HOSTPAGE_BLANK, "", 2},
                                       {HOSTPAGE_IMAGE, HostFixture("rgb.png"), 1},
                                       {HOSTPAGE_SCRIPT, std::string(NARVO_SAMPLES) + "/sample.script", 1}};
    JobRun run = RunJob(kPrinter, {}, pages);
    ASSERT_TRUE(run.ok) << run.error.message;
    EXPECT_EQ(run.result.pages, 4);
    EXPECT_EQ(run.result.bytes, (long long)run.bytes.size());
    const XLStream& s = run.stream;
    EXPECT_EQ(Errors(s), "");
    for (const XLItem* op : s.operators()) EXPECT_NE(XL_OperatorName(op->op), "") << (int)op->op;

    // Universal exit, the PJL header, then PCL XL.
    ASSERT_GE(s.items.size(), 4u);
    EXPECT_EQ(s.items[0].kind, XLItem::UEL);
    EXPECT_EQ(s.items[0].offset, 0u);
    EXPECT_EQ(run.bytes.compare(0, 14, "\x1b%-12345X@PJL\n"), 0);
    size_t i = 1;
    while (i < s.items.size() && s.items[i].kind == XLItem::PJL) i++;
    ASSERT_LT(i, s.items.size());
    EXPECT_GT(i, 2u);
    EXPECT_EQ(s.items[i - 1].text, "@PJL ENTER LANGUAGE=PCLXL");
    EXPECT_EQ(s.items[i].kind, XLItem::HEADER);
    EXPECT_EQ(s.items.back().kind, XLItem::UEL);

    EXPECT_EQ(Ops(s, XLOP_BeginSession).size(), 1u);
    EXPECT_EQ(Ops(s, XLOP_BeginPage).size(), 4u);
    EXPECT_EQ(Ops(s, XLOP_EndPage).size(), 4u);
    auto bodies = PageBodies(s);
    ASSERT_EQ(bodies.size(), 4u);
    EXPECT_EQ(Count(bodies[0], XLOP_BeginImage), 0);  // blank
    EXPECT_EQ(Count(bodies[1], XLOP_BeginImage), 0);
    EXPECT_EQ(Count(bodies[2], XLOP_BeginImage), 1);  // the image, stretched once
    EXPECT_GT(bodies[3].size(), bodies[2].size());    // the script draws much more
}

// ---- the framing settings -------------------------------------------------------------------------

// Index by index, the items that differ between two streams of the same
// length, as "before => after".
std::vector<std::string> Differences(const XLStream& a, const XLStream& b) {
    std::vector<std::string> out;
    if (a.items.size() != b.items.size()) {
        out.push_back("item counts " + std::to_string(a.items.size()) + " and " + std::to_string(b.items.size()));
        return out;
    }
    for (size_t i = 0; i < a.items.size(); i++) {
        std::string x = Describe(a.items[i]), y = Describe(b.items[i]);
        if (x != y) out.push_back(x + " => " + y);
    }
    return out;
}

TEST_F(HostPrint, FramingSettingsChangeOnlyThePageHeadersAndFooters) {
    JobRun plain = RunJob(kPrinter, {}, Blank(2), "plain");
    JobRun framed = RunJob(kPrinter,
                           {"duplex=long", "copies=3", "collate=off", "paper=A4", "orientation=landscape"},
                           Blank(2), "framed");
    ASSERT_TRUE(plain.ok) << plain.error.message;
    ASSERT_TRUE(framed.ok) << framed.error.message;
    EXPECT_EQ(Errors(framed.stream), "");

    // Orientation ubyte 1 (landscape); duplex on the long edge of a turned
    // page binds horizontally: DuplexPageMode ubyte 0 in place of
    // SimplexPageMode; PageCopies uint16 3 (copies not collated by the
    // driver); the paper stays A4, the sample's default. The PJL header's
    // orientation line is the description's landscape command.
    const std::string first = "BeginPage Orientation:192=0, MediaSize:200='A4' MediaSource:192=1, "
                              "MediaDestination:192=1, SimplexPageMode:192=0,";
    const std::string firstTurned = "BeginPage Orientation:192=1, MediaSize:200='A4' MediaSource:192=1, "
                                    "MediaDestination:192=1, DuplexPageMode:192=0,";
    const std::string second = "BeginPage Orientation:192=0, MediaSize:200='A4' MediaDestination:192=1, "
                               "SimplexPageMode:192=0,";
    const std::string secondTurned = "BeginPage Orientation:192=1, MediaSize:200='A4' MediaDestination:192=1, "
                                     "DuplexPageMode:192=0,";
    const std::string end = "EndPage PageCopies:193=1,", endCopies = "EndPage PageCopies:193=3,";
    std::vector<std::string> expected = {
        "PJL @PJL SET ORIENTATION = PORTRAIT => PJL @PJL SET ORIENTATION = LANDSCAPE",
        first + " => " + firstTurned, end + " => " + endCopies,
        second + " => " + secondTurned, end + " => " + endCopies};
    EXPECT_EQ(Differences(plain.stream, framed.stream), expected);

    // The byte image: the same apart from those items, whose encodings
    // differ by their attribute bytes only.
    EXPECT_EQ(framed.bytes.size(), plain.bytes.size() + 1);  // "LANDSCAPE" is one letter longer
}

// Collated copies are whole documents one after another, each with its own
// PJL job and session and PageCopies 1; a single copy is one document.
TEST_F(HostPrint, CollatedCopiesRunTheDocumentOnceACopy) {
    JobRun once = RunJob(kPrinter, {"copies=1", "collate=on"}, Blank(2), "once");
    JobRun thrice = RunJob(kPrinter, {"copies=3", "collate=on"}, Blank(2), "thrice");
    ASSERT_TRUE(once.ok) << once.error.message;
    ASSERT_TRUE(thrice.ok) << thrice.error.message;
    EXPECT_EQ(Errors(thrice.stream), "");
    EXPECT_EQ(once.result.copies, 1);
    EXPECT_EQ(thrice.result.copies, 3);
    EXPECT_EQ(thrice.result.pages, 6);
    EXPECT_EQ(Ops(thrice.stream, XLOP_BeginSession).size(), 3u);
    auto ends = Ops(thrice.stream, XLOP_EndPage);
    ASSERT_EQ(ends.size(), 6u);
    for (const XLItem* e : ends) EXPECT_EQ(e->num(XLA_PageCopies), 1);
    // Three times the one-copy job, byte for byte.
    EXPECT_EQ(thrice.bytes, once.bytes + once.bytes + once.bytes);
}

TEST_F(HostPrint, APaperIsSelectedByItsSelectText) {
    JobRun run = RunJob(kPrinter, {"paper=Letter"}, Blank(1), "letter");
    ASSERT_TRUE(run.ok) << run.error.message;
    auto begins = Ops(run.stream, XLOP_BeginPage);
    ASSERT_EQ(begins.size(), 1u);
    const XLAttr* media = begins[0]->attr(XLA_MediaSize);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->value.bytes, "LETTER");
}

// ---- the layout and media settings ---------------------------------------------------------------

struct SettingCase {
    const char* what;
    const char* printer;
    std::vector<std::string> settings;
    std::vector<HOSTPAGESPEC> pages;
    std::function<void(const JobRun&)> check;
};

double Scale(const XLItem* op) { return op->num(XLA_PageScale); }

// The first page scale set in each subpage (PushGS ... PopGS) of a sheet.
std::vector<double> SubpageScales(const std::vector<const XLItem*>& body) {
    std::vector<double> out;
    bool wanted = false;
    for (const XLItem* op : body) {
        if (op->op == XLOP_PushGS) wanted = true;
        if (op->op == XLOP_SetPageScale && wanted) {
            out.push_back(Scale(op));
            wanted = false;
        }
    }
    return out;
}

TEST_F(HostPrint, LayoutAndMediaSettingsReachTheStream) {
    const std::string image = HostFixture("rgb.png");
    std::vector<SettingCase> cases = {
        {"tray", kNumbered, {"tray=Tray2"}, Blank(2),
         [](const JobRun& r) {
             auto begins = Ops(r.stream, XLOP_BeginPage);
             ASSERT_EQ(begins.size(), 2u);
             // The select number, sent once while it does not change.
             EXPECT_EQ(begins[0]->num(XLA_MediaSource), 5);
             EXPECT_EQ(begins[1]->attr(XLA_MediaSource), nullptr);
         }},
        {"bin", kNumbered, {"bin=Lower"}, Blank(2),
         [](const JobRun& r) {
             auto begins = Ops(r.stream, XLOP_BeginPage);
             ASSERT_EQ(begins.size(), 2u);
             for (const XLItem* b : begins) EXPECT_EQ(b->num(XLA_MediaDestination), 2);  // on every page
         }},
        {"2-up with border", kPrinter, {"nup=2", "border=on"}, Blank(4),
         [](const JobRun& r) {
             auto begins = Ops(r.stream, XLOP_BeginPage);
             ASSERT_EQ(begins.size(), 2u);  // two pages a sheet
             for (const XLItem* b : begins) EXPECT_EQ(b->num(XLA_Orientation), 1);  // side by side: landscape
             for (const auto& body : PageBodies(r.stream)) {
                 // Each subpage in its own graphics state, scaled down, framed.
                 EXPECT_EQ(Count(body, XLOP_PushGS), 2);
                 EXPECT_EQ(Count(body, XLOP_PopGS), 2);
                 EXPECT_GE(Count(body, XLOP_Rectangle), 2);
                 for (double scale : SubpageScales(body)) {
                     EXPECT_GT(scale, 0.5);
                     EXPECT_LT(scale, 1);
                 }
                 EXPECT_EQ(SubpageScales(body).size(), 2u);
             }
         }},
        {"4-up with border", kPrinter, {"nup=4", "border=on"}, Blank(4),
         [](const JobRun& r) {
             auto begins = Ops(r.stream, XLOP_BeginPage);
             ASSERT_EQ(begins.size(), 1u);
             EXPECT_EQ(begins[0]->num(XLA_Orientation), 0);
             auto body = PageBodies(r.stream)[0];
             EXPECT_EQ(Count(body, XLOP_PushGS), 4);
             EXPECT_GE(Count(body, XLOP_Rectangle), 4);
             for (double scale : SubpageScales(body)) {
                 EXPECT_GT(scale, 0);
                 EXPECT_LT(scale, 0.5);
             }
             EXPECT_EQ(SubpageScales(body).size(), 4u);
         }},
        {"booklet", kPrinter, {"booklet=booklet"}, Blank(4),
         [](const JobRun& r) {
             // Four pages on one sheet: two sides of two pages each, duplex.
             auto begins = Ops(r.stream, XLOP_BeginPage);
             ASSERT_EQ(begins.size(), 2u);
             for (const XLItem* b : begins) {
                 EXPECT_EQ(b->num(XLA_Orientation), 1);
                 EXPECT_NE(b->attr(XLA_DuplexPageMode), nullptr);
                 EXPECT_EQ(b->attr(XLA_SimplexPageMode), nullptr);
             }
             for (const auto& body : PageBodies(r.stream)) EXPECT_EQ(Count(body, XLOP_PushGS), 2);
         }},
        {"poster 2 x 2", kPrinter, {"poster=200"}, {{HOSTPAGE_IMAGE, image, 1}},
         [](const JobRun& r) {
             EXPECT_EQ(r.result.pages, 1);
             EXPECT_EQ(r.result.bands, 4);
             auto bodies = PageBodies(r.stream);
             ASSERT_EQ(bodies.size(), 4u);  // one sheet a tile
             for (const auto& body : bodies) {
                 int doubled = 0;
                 for (const XLItem* op : body)
                     if (op->op == XLOP_SetPageScale && Scale(op) == 2) doubled++;
                 EXPECT_EQ(doubled, 1);
                 EXPECT_EQ(Count(body, XLOP_BeginImage), 1);
                 EXPECT_EQ(Count(body, XLOP_SetClipRectangle), 1);
             }
         }},
        {"front cover", kNumbered, {"front-cover=Tray1"}, Blank(2),
         [](const JobRun& r) {
             auto begins = Ops(r.stream, XLOP_BeginPage);
             ASSERT_EQ(begins.size(), 3u);  // a blank sheet before the pages
             EXPECT_EQ(begins[0]->num(XLA_MediaSource), 4);
             EXPECT_EQ(begins[1]->num(XLA_MediaSource), 1);
             auto bodies = PageBodies(r.stream);
             ASSERT_FALSE(bodies[0].empty());
             EXPECT_EQ(bodies[0][0]->op, XLOP_Comment);
             const XLAttr* c = bodies[0][0]->attr(XLA_CommentData);
             ASSERT_NE(c, nullptr);
             EXPECT_EQ(c->value.bytes, "NRQPAGESET Insertion = 01");  // the description's BlankFrontCover code
         }},
        {"back cover", kNumbered, {"back-cover=Tray2"}, Blank(2),
         [](const JobRun& r) {
             auto begins = Ops(r.stream, XLOP_BeginPage);
             ASSERT_EQ(begins.size(), 3u);  // a blank sheet after the pages
             EXPECT_EQ(begins[2]->num(XLA_MediaSource), 5);
             auto bodies = PageBodies(r.stream);
             ASSERT_FALSE(bodies[2].empty());
             EXPECT_EQ(bodies[2][0]->op, XLOP_Comment);
             EXPECT_EQ(Count(bodies[0], XLOP_Comment), 0);
         }},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.what);
        JobRun run = RunJob(c.printer, c.settings, c.pages, c.what);
        ASSERT_TRUE(run.ok) << run.error.message;
        EXPECT_EQ(Errors(run.stream), "");
        EXPECT_EQ(Ops(run.stream, XLOP_BeginPage).size(), Ops(run.stream, XLOP_EndPage).size());
        c.check(run);
    }
}

// ---- re-ordering settings ------------------------------------------------------------------------

// Pages that can be told apart in the stream: page n fills a triangle whose
// path starts at (100 n, 100).
std::vector<HOSTPAGESPEC> Numbered(int pages) {
    const std::string dir = NewDir("numbered-pages");
    std::vector<HOSTPAGESPEC> out;
    for (int n = 1; n <= pages; n++) {
        const std::string path = dir + "/page" + std::to_string(n) + ".script";
        const std::string x = std::to_string(100 * n);
        WriteNativeFile(path, "moveto " + x + " 100\nlineto " + x + " 300 " + std::to_string(100 * n + 50) +
                                  " 300\nfill\n");
        out.push_back({HOSTPAGE_SCRIPT, path, 1});
    }
    return out;
}

// The numbers of the pages drawn on each sheet side, in drawing order.
std::vector<std::string> PagesPerSide(const XLStream& s) {
    std::vector<std::string> out;
    for (const auto& body : PageBodies(s)) {
        std::string pages;
        for (const XLItem* op : body)
            if (op->op == XLOP_SetCursor && op->attr(XLA_Point))
                pages += (pages.empty() ? "" : " ") + std::to_string((int)op->attr(XLA_Point)->value.v[0] / 100);
        out.push_back(pages);
    }
    return out;
}

// Interleaved copies on duplex sheets: before each sheet a copy of the whole
// sheet, both its pages, fed from the interleave tray; the sheets themselves
// come from the job's tray.
TEST_F(HostPrint, InterleavedCopiesAreWholeSheetsFromTheInterleaveTray) {
    JobRun run = RunJob(kNumbered, {"booklet=interleave-copies", "duplex=long", "tray=Tray1", "interleave-tray=Tray2"},
                        Numbered(4), "interleaved");
    ASSERT_TRUE(run.ok) << run.error.message;
    EXPECT_EQ(Errors(run.stream), "");
    EXPECT_EQ(PagesPerSide(run.stream), (std::vector<std::string>{"1", "2", "1", "2", "3", "4", "3", "4"}));
    // The tray is sent where it changes: each copy from Tray2 (5), each sheet
    // from Tray1 (4).
    auto begins = Ops(run.stream, XLOP_BeginPage);
    ASSERT_EQ(begins.size(), 8u);
    for (size_t i : {0u, 4u}) EXPECT_EQ(begins[i]->num(XLA_MediaSource), 5) << i;
    for (size_t i : {2u, 6u}) EXPECT_EQ(begins[i]->num(XLA_MediaSource), 4) << i;
}

// The bundle size groups the sheets of a bundle booklet: five pages in
// bundles of one sheet make two booklets of one sheet each, in a bundle of
// two sheets one booklet of two.
TEST_F(HostPrint, TheBundleSizeGroupsTheBookletSheets) {
    struct Case {
        const char* size;
        std::vector<std::string> sides;
    } cases[] = {
        {"bundle-size=1", {"4 1", "2 3", "5", ""}},
        {"bundle-size=2", {"1", "2", "3", "4 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        JobRun run = RunJob(kPrinter, {"booklet=bundle", c.size}, Numbered(5), "bundle");
        ASSERT_TRUE(run.ok) << run.error.message;
        EXPECT_EQ(PagesPerSide(run.stream), c.sides);
    }
}

// The -swap forms reach the driver as their own methods: each side of five
// pages in a booklet or a bundle holds its two pages the other way round.
// A cover's insert type named is the type of that number.
TEST_F(HostPrint, SwapFormsAndInsertTypeNamesReachTheDriver) {
    struct Case {
        const char* method;
        std::vector<std::string> sides;
    } cases[] = {
        {"booklet=booklet", {"4 5", "3", "2", "1"}},
        {"booklet=booklet-swap", {"5 4", "3", "2", "1"}},
        {"booklet=bundle", {"4 1", "2 3", "5", ""}},
        {"booklet=bundle-swap", {"1 4", "3 2", "5", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        JobRun run = RunJob(kPrinter, {c.method}, Numbered(5), "swap");
        ASSERT_TRUE(run.ok) << run.error.message;
        EXPECT_EQ(PagesPerSide(run.stream), c.sides);
    }
    const char* names[] = {"blank", "printed", "printed-duplex", "front-printed", "back-printed", "blank-duplex"};
    for (int type = 0; type <= 5; type++) {
        SCOPED_TRACE(names[type]);
        for (const char* cover : {"front-cover=Tray2:", "back-cover=Tray2:"}) {
            JobRun named = RunJob(kPrinter, {cover + std::string(names[type])}, Numbered(3), "insert-name");
            JobRun numbered = RunJob(kPrinter, {cover + std::to_string(type)}, Numbered(3), "insert-number");
            ASSERT_TRUE(named.ok && numbered.ok) << named.error.message << numbered.error.message;
            EXPECT_EQ(named.bytes, numbered.bytes) << cover;
        }
    }
}

// ---- a failing port -----------------------------------------------------------------------------

// Whichever write of the job the port refuses (the job header, a page's
// header or content, a footer, a block of a booklet's replay), the job fails
// with exit 7 and leaves no output file; past the last write the job is
// whole. (The spooler writes the job; its k-th write from the job's start
// fails.)
TEST_F(HostPrint, AFailedWriteFailsTheJobWhereverItFalls) {
    for (const char* setting : {"booklet=off", "booklet=booklet"}) {
        SCOPED_TRACE(setting);
        JobRun reference = RunJob(kPrinter, {setting}, Blank(3), "port-reference");
        ASSERT_TRUE(reference.ok) << reference.error.message;
        const std::string out = std::string(PLAT_GetRoot()) + "/tests/jobs-port/out.prn";
        for (int k = 1;; k++) {
            SCOPED_TRACE(k);
            ASSERT_LT(k, 300) << "the job never completes";
            PLAT_SetWritePrinterFailure(k, -1);
            JobRun run = RunJob(kPrinter, {setting}, Blank(3), "port");
            PLAT_SetWritePrinterFailure(0, 0);
            if (run.ok) {
                EXPECT_EQ(run.bytes, reference.bytes);
                EXPECT_GT(k, 1);
                break;
            }
            EXPECT_EQ(run.error.code, HOSTEXIT_OUTPUT);
            EXPECT_EQ(run.error.message, out + ": cannot be written: the write was refused");
            EXPECT_FALSE(Exists(out));
        }
    }
}

// ---- pattern brushes ------------------------------------------------------------------------------

// A 24-bit pattern brush goes out as its two-colour pattern for every call
// that paints with it (a fill, a rect, a pattern blit, the fill of a
// strokefill), in colour and in monochrome: each paint is preceded by the
// brush's own 16 x 16 pattern, defined 1-bit against a two-entry palette and
// selected, never by the 1-bit pattern the page used before.
TEST_F(HostPrint, ATwentyFourBitPatternBrushPaintsWithItsPattern) {
    std::string dir = NewDir("pattern24");
    WriteNativeFile(dir + "/p.script",
                    "brush pattern gradient 8 8 1\n"
                    "rect 100 100 300 300\n"
                    "brush pattern gradient 16 16 24\n"
                    "moveto 400 100\nlineto 700 100 550 400\nclosefigure\nfill\n"
                    "rect 800 100 1000 300\n"
                    "bitblt 1100 100 1300 300 0x5A5A\n"
                    "pen 4 #FF0000\nmoveto 1400 100\nlineto 1700 100 1550 400\nclosefigure\nstrokefill\n");
    for (const char* color : {"color=on", "color=off"}) {
        SCOPED_TRACE(color);
        JobRun run = RunJob(kPrinter, {color}, {{HOSTPAGE_SCRIPT, dir + "/p.script", 1}}, "pattern24");
        ASSERT_TRUE(run.ok) << run.error.message;
        EXPECT_EQ(Errors(run.stream), "");
        auto bodies = PageBodies(run.stream);
        ASSERT_EQ(bodies.size(), 1u);
        // For each paint: the source width of the pattern last defined and
        // whether a pattern is the brush.
        std::vector<std::pair<double, bool>> paints;
        double defined = 0;
        bool pattern = false;
        for (const XLItem* op : bodies[0]) {
            if (op->op == XLOP_BeginRastPattern) {
                defined = op->num(XLA_SourceWidth);
                if (defined == 16) {
                    EXPECT_EQ(op->num(XLA_ColorMapping), 1);  // indexed
                    EXPECT_EQ(op->num(XLA_ColorDepth), 0);    // 1 bit
                }
            } else if (op->op == XLOP_SetBrushSource) {
                pattern = op->attr(XLA_PatternSelectID) != nullptr;
            } else if (op->op == XLOP_ReadRastPattern && defined == 16) {
                EXPECT_EQ(op->data.size(), 64u);  // 16 rows of 1 padded 4-byte word
            } else if (op->op == XLOP_PaintPath || op->op == XLOP_Rectangle) {
                paints.emplace_back(defined, pattern);
            }
        }
        const std::vector<std::pair<double, bool>> want = {{8, true}, {16, true}, {16, true}, {16, true}, {16, true}};
        EXPECT_EQ(paints, want);
    }
}

// ---- settings the printer refuses -----------------------------------------------------------------

TEST_F(HostPrint, SettingsAreCheckedAgainstThePrinterAndNothingIsLeft) {
    struct Case {
        const char* setting;
        const char* message;
    } cases[] = {
        {"paper=Tabloid", "bad value 'Tabloid' for paper (A4 (default), Letter"},
        {"tray=Tray9", "bad value 'Tray9' for tray (Auto (default), Tray1, Tray2, Manual)"},
        {"front-cover=Drawer", "bad value 'Drawer' for front-cover"},
        {"interleave-tray=Drawer", "bad value 'Drawer' for interleave-tray (Auto, Tray1, Tray2, Manual)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        JobRun run = RunJob(kPrinter, {c.setting}, Blank(1), "refused");
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.error.code, HOSTEXIT_USAGE);
        EXPECT_EQ(run.error.message.compare(0, std::strlen(c.message), c.message), 0) << run.error.message;
        EXPECT_FALSE(Exists(std::string(PLAT_GetRoot()) + "/tests/jobs-refused/out.prn"));
    }
}

TEST(HostSettings, NamesAndValuesAreCheckedBeforeAnyPrinter) {
    struct Case {
        const char* text;
        bool ok;
        const char* message;
    } cases[] = {
        {"duplex=long", true, ""},
        {"DUPLEX=Short", true, ""},
        {"copies=9999", true, ""},
        {"nup-margins=10,20,30,40", true, ""},
        {"front-cover=Tray1:5", true, ""},
        {"poster=off", true, ""},
        {"front-cover=Tray1:printed-duplex", true, ""},
        {"back-cover=Tray2:Blank", true, ""},
        {"booklet=interleave-copies", true, ""},
        {"booklet=bundle-swap", true, ""},
        {"bundle-size=255", true, ""},
        {"interleave-tray=Tray2", true, ""},
        {"front-cover=Tray1:sideways", false, "bad value 'Tray1:sideways' for front-cover"},
        {"bundle-size=0", false, "bad value '0' for bundle-size (sheets per bundle of a bundle booklet, 1 to 255)"},
        {"bundle-size=256", false, "bad value '256' for bundle-size"},
        {"booklet=swap", false, "bad value 'swap' for booklet (off, booklet, booklet-swap,"},
        {"interleave-tray=", false, "bad value '' for interleave-tray"},
        {"sides=two", false, "unknown setting 'sides' (see --set help)"},
        {"duplex", false, "setting duplex needs a value: duplex=VALUE (off, long (bound on the long edge), short)"},
        {"duplex=sideways", false, "bad value 'sideways' for duplex (off, long (bound on the long edge), short)"},
        {"copies=0", false, "bad value '0' for copies (1 to 9999)"},
        {"copies=10000", false, "bad value '10000' for copies (1 to 9999)"},
        {"copies=-1", false, "bad value '-1' for copies (1 to 9999)"},
        {"nup=3", false, "bad value '3' for nup (pages per sheet: 1, 2, 4, 6, 8, 9 or 16)"},
        {"nup-margins=1,2,3", false, "bad value '1,2,3' for nup-margins"},
        {"front-cover=Tray1:6", false, "bad value 'Tray1:6' for front-cover"},
        {"poster=100", false, "bad value '100' for poster"},
        {"paper=", false, "bad value '' for paper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HOSTSETTING s;
        HOSTERROR e;
        EXPECT_EQ(HOST_ParseSetting(c.text, &s, &e) != FALSE, c.ok);
        if (!c.ok) {
            EXPECT_EQ(e.code, HOSTEXIT_USAGE);
            EXPECT_EQ(e.message.compare(0, std::strlen(c.message), c.message), 0) << e.message;
        }
    }
}

}  // namespace
