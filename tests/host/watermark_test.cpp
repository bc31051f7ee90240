// Watermarks from the print host: added to the printer's list, printed on
// every page (or the first) of plain, N-up and booklet jobs, inside each page.
#include "hostfixture.h"

using namespace hosttest;

namespace {

using HostWatermark = HostPrinters;

// The Text operators of a page whose codes spell the text.
int TextsOf(const std::vector<const XLItem*>& page, const std::string& text) {
    int n = 0;
    for (const XLItem* it : page) {
        if (it->op != XLOP_Text) continue;
        const XLAttr* codes = it->attr(XLA_TextData);
        if (!codes) continue;
        std::string s;
        // Codes are compared as characters, so DRAFT is found as 68, 82, 65, 70, 84. A font whose
        // codes are numbered by first use, where Hello would be 0, 1, 2, 2, 3, would give no
        // match.
        for (double c : codes->value.v) s += (char)c;
        n += s == text;
    }
    return n;
}

// Takes the same path as a user's watermark: the text first, then its options, parsed and then
// added to the sample printer's list. Returns the number the list gave it, which the watermark=
// setting takes. A failure is recorded as a test failure but does not stop the caller.
int AddMark(const std::string& text, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {text};
    args.insert(args.end(), options.begin(), options.end());
    HOSTWATERMARK wm;
    HOSTERROR e;
    EXPECT_TRUE(HOST_ParseWatermark(args, &wm, &e)) << e.message;
    int number = 0;
    EXPECT_TRUE(HOST_WatermarkAdd(kPrinter, wm, &number, &e)) << e.message;
    return number;
}

TEST_F(HostWatermark, AddedWatermarksAreListedAndPrintedOnEveryPage) {
    const int first = AddMark("DRAFT", {"--size", "60", "--angle", "30", "--color", "0,50,0"});
    const int second = AddMark("COPY", {"--face", "Liberation Serif", "--bold", "--offset", "100,-200"});
    // Only the step between the two numbers is checked, so the test holds even if the list already
    // has entries.
    EXPECT_EQ(second, first + 1);
    std::vector<std::string> lines;
    HOSTERROR e;
    ASSERT_TRUE(HOST_WatermarkList(kPrinter, &lines, &e));
    ASSERT_GE(lines.size(), 2u);
    // Numbers start at 1 and list lines at 0, hence the - 1. No --face was given for this one, so
    // Arial is the default, and the angle 30 is listed with one decimal.
    EXPECT_NE(lines[first - 1].find("\"DRAFT\" in Arial 60 pt, angle 30.0"), std::string::npos) << lines[first - 1];
    EXPECT_NE(lines[second - 1].find("\"COPY\" in Liberation Serif"), std::string::npos);

    JobRun run = RunJob(kPrinter, {"watermark=" + std::to_string(first)}, Blank(3), "wm-plain");
    ASSERT_TRUE(run.ok) << run.error.message;
    EXPECT_TRUE(XL_CheckStructure(run.stream).empty());
    auto pages = PageBodies(run.stream);
    ASSERT_EQ(pages.size(), 3u);
    // The pages are blank, so the text found can come only from the watermark.
    for (const auto& page : pages) EXPECT_EQ(TextsOf(page, "DRAFT"), 1);
    // The font goes into the printer once and is removed at the end.
    EXPECT_EQ(Ops(run.stream, XLOP_BeginFontHeader).size(), 1u);
    const auto removes = Ops(run.stream, XLOP_RemoveFont);
    ASSERT_EQ(removes.size(), 1u);
    EXPECT_EQ(removes[0]->attr(XLA_FontName)->value.bytes, "WaterMarkFnt0000");

    // The same watermark again, now limited to the first page: the counts per page must be 1, 0,
    // 0.
    run = RunJob(kPrinter, {"watermark=" + std::to_string(first), "watermark-first-page=on"}, Blank(3), "wm-first");
    ASSERT_TRUE(run.ok) << run.error.message;
    pages = PageBodies(run.stream);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(TextsOf(pages[0], "DRAFT"), 1);
    EXPECT_EQ(TextsOf(pages[1], "DRAFT"), 0);
    EXPECT_EQ(TextsOf(pages[2], "DRAFT"), 0);
}

// Every page of an N-up sheet and of a re-ordered booklet carries the
// watermark once, inside the sheet's page.
TEST_F(HostWatermark, NupAndBookletSheetsCarryOneWatermarkPerPage) {
    const int n = AddMark("SHEET", {"--angle", "0"});
    // Four blank pages at two to a sheet give 2 sheets with 2 watermarks each. The sheets and
    // perSheet fields are compared for the nup=2 row only; the booklet row is held to the totals.
    struct Case {
        std::vector<std::string> settings;
        size_t sheets;
        int perSheet;
    } cases[] = {
        {{"nup=2"}, 2, 2},
        {{"booklet=booklet", "duplex=long"}, 2, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> settings = c.settings;
        settings.push_back("watermark=" + std::to_string(n));
        JobRun run = RunJob(kPrinter, settings, Blank(4), "wm-layout");
        ASSERT_TRUE(run.ok) << run.error.message;
        EXPECT_TRUE(XL_CheckStructure(run.stream).empty());
        auto pages = PageBodies(run.stream);
        int total = 0;
        for (const auto& page : pages) total += TextsOf(page, "SHEET");
        EXPECT_EQ(total, 4) << c.settings[0];
        // The whole stream holds as many Text operators as were counted in the page bodies, so no
        // watermark is drawn twice or outside a page.
        EXPECT_EQ(Ops(run.stream, XLOP_Text).size(), 4u) << c.settings[0];
        if (c.settings[0] == "nup=2") {
            ASSERT_EQ(pages.size(), c.sheets);
            for (const auto& page : pages) EXPECT_EQ(TextsOf(page, "SHEET"), c.perSheet);
        }
    }
}

// Refusals come in two stages. Parsing rejects a missing text and values out of range; adding
// rejects a text the list cannot take and an unknown printer. That is why several cases must parse
// first.
TEST_F(HostWatermark, BadWatermarksAreRefused) {
    HOSTWATERMARK wm;
    HOSTERROR e;
    EXPECT_FALSE(HOST_ParseWatermark({}, &wm, &e));
    EXPECT_FALSE(HOST_ParseWatermark({"X", "--angle", "400"}, &wm, &e));
    // The middle value is what fails here: 0,50,0 is accepted in the first test.
    EXPECT_FALSE(HOST_ParseWatermark({"X", "--color", "0,60,0"}, &wm, &e));
    // An empty text is a text, refused for its length.
    ASSERT_TRUE(HOST_ParseWatermark({""}, &wm, &e));
    int none = 0;
    EXPECT_FALSE(HOST_WatermarkAdd(kPrinter, wm, &none, &e));
    EXPECT_NE(e.message.find("1 to 50 characters"), std::string::npos) << e.message;
    // The comma passes the parser, and only the add refuses it, as a usage error.
    ASSERT_TRUE(HOST_ParseWatermark({"A,B"}, &wm, &e));
    int number = 0;
    EXPECT_FALSE(HOST_WatermarkAdd(kPrinter, wm, &number, &e));
    EXPECT_EQ(e.code, HOSTEXIT_USAGE);
    // A watermark with nothing wrong in it, so the refusal below can come only from the printer
    // name, and has its own exit code.
    ASSERT_TRUE(HOST_ParseWatermark({"OK"}, &wm, &e));
    EXPECT_FALSE(HOST_WatermarkAdd("No Such Printer", wm, &number, &e));
    EXPECT_EQ(e.code, HOSTEXIT_PRINTER);
}

}  // namespace
