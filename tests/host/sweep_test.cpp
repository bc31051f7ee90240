// A sweep of the whole chain: a job for every value of every setting the
// host offers, and for the settings that act on each other, each printed in
// this process through the real libraries with pages of every kind (blank
// pages, the sample drawing script, a PNG image). Every job must succeed and
// leave a stream that the reader parses whole: every operator known,
// sessions, pages and graphics states balanced, every image given all its
// rows, and as many pages as the layout makes sheet sides.
#include "hostfixture.h"

using namespace hosttest;

namespace {

using HostSweep = HostPrinters;

std::string Script() { return std::string(NARVO_SAMPLES) + "/sample.script"; }

// Five pages: three blank, the sample script, an image.
std::vector<HOSTPAGESPEC> Mixed(const char* image = "rgb.png") {
    return {{HOSTPAGE_BLANK, "", 3}, {HOSTPAGE_SCRIPT, Script(), 1}, {HOSTPAGE_IMAGE, HostFixture(image), 1}};
}
// Three pages, one of each kind, for the jobs that print each page on many sheets.
std::vector<HOSTPAGESPEC> Short(const char* image = "rgb.png") {
    return {{HOSTPAGE_BLANK, "", 1}, {HOSTPAGE_SCRIPT, Script(), 1}, {HOSTPAGE_IMAGE, HostFixture(image), 1}};
}

struct SweepCase {
    std::string what;
    std::vector<std::string> settings;
    int sides;                        // BeginPage/EndPage pairs: sheet sides printed (-1: not counted)
    std::vector<HOSTPAGESPEC> pages = {};  // Mixed() when empty
    const char* printer = kPrinter;
    int images = 8;                   // BeginImage operators; -1: a poster of Short(), checked tile by tile
    int copies = 1;                   // documents run: collated copies go as one document each
};

int SheetsOf(int pages, int perSheet) { return (pages + perSheet - 1) / perSheet; }

// The options --set help lists for a list setting of the printer, in order.
std::vector<std::string> ListOptions(const char* printer, const std::string& name) {
    std::string help;
    HOSTERROR e;
    EXPECT_TRUE(HOST_PrinterSettingsHelp(printer, &help, &e)) << e.message;
    std::istringstream lines(help);
    std::string line;
    std::vector<std::string> out;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first != name) continue;
        std::string rest;
        std::getline(words, rest);
        std::istringstream items(rest);
        std::string item;
        while (std::getline(items, item, ',')) {
            item.erase(0, item.find_first_not_of(' '));
            size_t mark = item.find(" (default)");
            if (mark != std::string::npos) item.erase(mark);
            if (!item.empty()) out.push_back(item);
        }
    }
    return out;
}

void RunSweep(const std::vector<SweepCase>& cases) {
    int serial = 0;
    for (const SweepCase& c : cases) {
        std::string what = c.what;
        for (const std::string& s : c.settings) what += " " + s;
        SCOPED_TRACE(what);
        std::vector<HOSTPAGESPEC> pages = c.pages.empty() ? Mixed() : c.pages;
        int appPages = 0;
        for (const HOSTPAGESPEC& p : pages) appPages += p.kind == HOSTPAGE_BLANK ? p.count : 1;
        JobRun run = RunJob(c.printer, c.settings, pages, "sweep" + std::to_string(++serial));
        EXPECT_TRUE(run.ok) << run.error.message;
        if (!run.ok) continue;
        EXPECT_EQ(run.result.pages, appPages * c.copies);
        EXPECT_EQ(run.result.copies, c.copies);
        EXPECT_EQ(run.result.bytes, (long long)run.bytes.size());
        EXPECT_EQ(Errors(run.stream), "");
        EXPECT_EQ(Ops(run.stream, XLOP_BeginSession).size(), (size_t)c.copies);
        if (c.sides >= 0) {
            EXPECT_EQ(Ops(run.stream, XLOP_BeginPage).size(), (size_t)(c.sides * c.copies));
        }
        EXPECT_EQ(Ops(run.stream, XLOP_EndPage).size(), Ops(run.stream, XLOP_BeginPage).size());
        // The script's seven images and the image page's one, each once
        // (twice where each page is duplicated); a poster sends them per tile.
        if (c.images >= 0) {
            EXPECT_EQ(Ops(run.stream, XLOP_BeginImage).size(), (size_t)(c.images * c.copies));
        } else {
            // A poster of Short(): the blank page's tiles, the script's, the
            // image's; every tile of the image page shows its part once, and
            // the script's images reach the tiles they fall on (those wholly
            // left of or above a tile are left out of it).
            auto bodies = PageBodies(run.stream);
            const size_t tiles = bodies.size() / 3;
            int scriptImages = 0;
            for (size_t k = 0; k < bodies.size(); k++) {
                const int n = Count(bodies[k], XLOP_BeginImage);
                if (k < tiles) {
                    EXPECT_EQ(n, 0) << "tile " << k;
                } else if (k < 2 * tiles) {
                    scriptImages += n;
                } else {
                    EXPECT_EQ(n, 1) << "tile " << k;
                }
            }
            EXPECT_GT(scriptImages, 0);
        }
    }
}

// ---- every value of every setting ----------------------------------------------------------------

TEST_F(HostSweep, EveryListOptionOfThePrinter) {
    // Every option --set help lists, on both printers (the second has
    // numbered trays and bins).
    std::vector<SweepCase> cases;
    for (const char* printer : {kPrinter, kNumbered})
        for (const char* name : {"paper", "tray", "bin", "resolution", "media"}) {
            std::vector<std::string> options = ListOptions(printer, name);
            EXPECT_GE(options.size(), 2u) << name;
            for (const std::string& o : options) cases.push_back({name, {std::string(name) + "=" + o}, 5, {}, printer});
        }
    EXPECT_EQ(ListOptions(kPrinter, "resolution"), (std::vector<std::string>{"600dpi", "1200x600dpi"}));
    EXPECT_EQ(ListOptions(kPrinter, "paper").size(), 10u);
    RunSweep(cases);
}

TEST_F(HostSweep, EveryFramingValue) {
    std::vector<SweepCase> cases;
    for (const char* o : {"portrait", "landscape", "portrait-180", "landscape-180"})
        cases.push_back({"orientation", {std::string("orientation=") + o}, 5});
    // Five pages on three duplex sheets: the last back stays empty.
    cases.push_back({"duplex", {"duplex=off"}, 5});
    cases.push_back({"duplex", {"duplex=long"}, 5});
    cases.push_back({"duplex", {"duplex=short"}, 5});
    cases.push_back({"copies", {"copies=1"}, 5});
    // The sample collates by default: collated copies are whole documents.
    cases.push_back({"copies", {"copies=2"}, 5, {}, kPrinter, 8, 2});
    cases.push_back({"copies", {"copies=2", "collate=on"}, 5, {}, kPrinter, 8, 2});
    cases.push_back({"copies", {"copies=2", "collate=off"}, 5});
    cases.push_back({"collate", {"collate=on"}, 5});
    cases.push_back({"collate", {"collate=off"}, 5});
    cases.push_back({"color", {"color=on"}, 5});
    cases.push_back({"color", {"color=off"}, 5});
    cases.push_back({"halftone", {"color=off", "halftone=driver"}, 5});
    cases.push_back({"halftone", {"color=off", "halftone=printer"}, 5});
    cases.push_back({"halftone", {"halftone=printer"}, 5});
    RunSweep(cases);
}

TEST_F(HostSweep, EveryNupLayout) {
    std::vector<SweepCase> cases;
    for (int n : {1, 2, 4, 6, 8, 9, 16}) {
        const std::string nup = "nup=" + std::to_string(n);
        cases.push_back({"nup", {nup}, SheetsOf(5, n)});
        cases.push_back({"nup", {nup, "border=on"}, SheetsOf(5, n)});
        cases.push_back({"nup", {nup, "border=off"}, SheetsOf(5, n)});
        cases.push_back({"nup", {nup, "border=on", "nup-margins=360,360,720,720"}, SheetsOf(5, n)});
        cases.push_back({"nup", {nup, "nup-margins=100,200,300,400,150"}, SheetsOf(5, n)});
    }
    RunSweep(cases);
}

TEST_F(HostSweep, EveryReorderingMode) {
    std::vector<SweepCase> cases;
    // A booklet sheet holds four pages on two sides.
    cases.push_back({"booklet", {"booklet=off"}, 5});
    cases.push_back({"booklet", {"booklet=booklet"}, 2 * SheetsOf(5, 4)});
    // A bundle of one sheet a bundle: pages 1 to 4, then 5 and three blanks.
    cases.push_back({"booklet", {"booklet=bundle"}, 2 * SheetsOf(5, 4)});
    // Duplicate: each page on its own sheet, its half copied into the other half.
    cases.push_back({"booklet", {"booklet=duplicate"}, 5, {}, kPrinter, 16});
    // Speed print: two pages a sheet, simplex as the job.
    cases.push_back({"booklet", {"booklet=speed"}, SheetsOf(5, 2)});
    // Interleave: a blank sheet from the interleave tray before every sheet.
    cases.push_back({"booklet", {"booklet=interleave"}, 2 * 5});
    // The swapped booklets exchange the halves, not the sheets.
    cases.push_back({"booklet", {"booklet=booklet-swap"}, 2 * SheetsOf(5, 4)});
    cases.push_back({"booklet", {"booklet=bundle-swap"}, 2 * SheetsOf(5, 4)});
    // Five pages make two booklet sheets, in one bundle or in two.
    cases.push_back({"booklet", {"booklet=bundle", "bundle-size=3"}, 2 * SheetsOf(5, 4)});
    cases.push_back({"booklet", {"booklet=bundle", "bundle-size=1"}, 2 * SheetsOf(5, 4)});
    // Each interleave sheet a copy of the sheet after it (the image page
    // and the script's images twice).
    for (const char* printer : {kPrinter, kNumbered})
        cases.push_back({"booklet", {"booklet=interleave-copies", "interleave-tray=Tray2"}, 2 * 5, {}, printer, 16});
    cases.push_back({"booklet", {"booklet=interleave-copies", "duplex=long"}, 2 * 6, {}, kPrinter, 16});
    RunSweep(cases);
}

TEST_F(HostSweep, ZoomPosterAndCovers) {
    std::vector<SweepCase> cases;
    cases.push_back({"zoom", {"zoom=50"}, 5});
    cases.push_back({"zoom", {"zoom=200"}, 5});
    cases.push_back({"zoom", {"zoom=off"}, 5});
    // A poster prints every page on a sheet per tile.
    cases.push_back({"poster", {"poster=off"}, 5});
    cases.push_back({"poster", {"poster=200"}, 3 * 4, Short(), kPrinter, -1});
    cases.push_back({"poster", {"poster=300"}, 3 * 9, Short(), kPrinter, -1});
    cases.push_back({"poster", {"poster=200", "poster-overlap=100,100"}, 3 * 4, Short(), kPrinter, -1});
    cases.push_back({"poster", {"poster=300", "poster-overlap=300,50"}, 3 * 9, Short(), kPrinter, -1});
    cases.push_back({"poster", {"poster=200", "poster-tiles=0"}, 3 * 4, Short(), kPrinter, -1});
    cases.push_back({"poster", {"poster=200", "poster-tiles=5"}, 3 * 2, Short(), kPrinter, -1});
    cases.push_back({"poster", {"poster=300", "poster-tiles=273"}, 3 * 3, Short(), kPrinter, -1});
    // A blank cover is one sheet more, front or back.
    for (const char* printer : {kPrinter, kNumbered}) {
        cases.push_back({"front cover", {"front-cover=Tray1"}, 6, {}, printer});
        cases.push_back({"back cover", {"back-cover=Tray2"}, 6, {}, printer});
        cases.push_back({"both covers", {"front-cover=Tray1", "back-cover=Tray2"}, 7, {}, printer});
        cases.push_back({"covers off", {"front-cover=off", "back-cover=off"}, 5, {}, printer});
        // Every insert type, by name and by number.
        for (const char* type : {"blank", "printed", "printed-duplex", "front-printed", "back-printed", "blank-duplex",
                                 "0", "5"}) {
            cases.push_back({"front cover", {std::string("front-cover=Tray1:") + type}, -1, {}, printer});
            cases.push_back({"back cover", {std::string("back-cover=Tray2:") + type}, -1, {}, printer});
        }
    }
    // The sides each insert type adds to five simplex pages: 0 a blank
    // sheet; 1 the first (last) page printed on the cover; 2 the first (last)
    // two pages on both sides of it; 3 and 4 one page and one blank side;
    // 5 a blank duplex sheet.
    const int added[6] = {1, 0, 0, 1, 1, 2};
    for (int type = 0; type <= 5; type++) {
        cases.push_back({"front cover type", {"front-cover=Tray2:" + std::to_string(type)}, 5 + added[type]});
        cases.push_back({"back cover type", {"back-cover=Manual:" + std::to_string(type)}, 5 + added[type]});
    }
    RunSweep(cases);
}

// ---- settings that act on each other --------------------------------------------------------------

TEST_F(HostSweep, SettingsThatInteract) {
    std::vector<SweepCase> cases;
    // N-up with duplex: the sheets of N-up pages printed on both sides.
    for (const char* duplex : {"duplex=long", "duplex=short"})
        for (int n : {2, 4, 9}) {
            cases.push_back({"nup duplex", {"nup=" + std::to_string(n), duplex}, SheetsOf(5, n)});
            cases.push_back({"nup duplex border", {"nup=" + std::to_string(n), duplex, "border=on"}, SheetsOf(5, n)});
        }
    // N-up with booklet.
    cases.push_back({"nup booklet", {"nup=2", "booklet=booklet"}, 2 * SheetsOf(5, 4)});
    cases.push_back({"nup booklet", {"booklet=booklet", "nup=4"}, 2 * SheetsOf(5, 4)});
    cases.push_back({"booklet duplex", {"booklet=booklet", "duplex=short"}, 2 * SheetsOf(5, 4)});
    // Booklets with covers: a booklet's blank front cover is half a side of
    // the booklet and its back cover the blanks that complete the last
    // sheet, so five pages still fill two sheets; a bundle's front cover is
    // a simplex sheet of its own.
    cases.push_back({"booklet front cover", {"booklet=booklet", "front-cover=Tray1"}, 2 * SheetsOf(5, 4)});
    cases.push_back({"booklet back cover", {"booklet=booklet", "back-cover=Tray2"}, 2 * SheetsOf(5, 4)});
    cases.push_back({"booklet covers", {"booklet=booklet", "front-cover=Tray1:2", "back-cover=Tray2:3"},
                     2 * SheetsOf(5, 4)});
    cases.push_back({"bundle covers", {"booklet=bundle", "front-cover=Tray1", "back-cover=Tray2"},
                     2 * SheetsOf(5, 4) + 1});
    // Posters in colour and in monochrome with the printer's halftoning.
    cases.push_back({"poster colour", {"poster=200", "color=on"}, 3 * 4, Short("palette.png"), kPrinter, -1});
    cases.push_back({"poster mono printer", {"poster=200", "color=off", "halftone=printer"}, 3 * 4, Short(), kPrinter, -1});
    // The driver halftones every tile at the sheet's resolution: two tiles
    // of a 3 x 3 poster (the centre and the bottom right, both cut at the
    // left and top) keep the job small.
    cases.push_back({"poster mono driver", {"poster=300", "color=off", "halftone=driver", "poster-tiles=272"}, 3 * 2,
                     Short("gray8.png"), kPrinter, -1});
    cases.push_back({"poster landscape", {"poster=200", "orientation=landscape"}, 3 * 4, Short(), kPrinter, -1});
    // Turned N-up pages.
    for (const char* o : {"orientation=landscape", "orientation=landscape-180", "orientation=portrait-180"})
        for (int n : {2, 4, 6, 16}) cases.push_back({"turned nup", {o, "nup=" + std::to_string(n)}, SheetsOf(5, n)});
    // 1200 x 600 dpi with images of every kind.
    for (const char* image : {"rgb.png", "gray1.png", "palette.png", "rgba.png", "interlaced.png"}) {
        cases.push_back({"1200x600 image", {"resolution=1200x600dpi"}, 5, Mixed(image)});
        cases.push_back({"1200x600 mono", {"resolution=1200x600dpi", "color=off"}, 5, Mixed(image)});
    }
    cases.push_back({"1200x600 halftone", {"resolution=1200x600dpi", "color=off", "halftone=printer"}, 5});
    cases.push_back({"1200x600 nup", {"resolution=1200x600dpi", "nup=4", "border=on"}, SheetsOf(5, 4)});
    cases.push_back({"1200x600 landscape", {"resolution=1200x600dpi", "orientation=landscape"}, 5});
    cases.push_back({"1200x600 poster", {"resolution=1200x600dpi", "poster=200"}, 3 * 4, Short(), kPrinter, -1});
    // Zoom with N-up and paper sizes.
    // A zoom without a placement lays out one page a sheet, N-up or not.
    cases.push_back({"zoom nup", {"zoom=50", "nup=2"}, 5});
    cases.push_back({"zoom paper", {"zoom=200", "paper=A5", "orientation=landscape"}, 5});
    // Copies with layouts.
    cases.push_back({"copies duplex", {"copies=2", "collate=on", "duplex=long"}, 5, {}, kPrinter, 8, 2});
    cases.push_back({"copies booklet", {"copies=2", "collate=on", "booklet=booklet"}, 4, {}, kPrinter, 8, 2});
    cases.push_back({"copies nup", {"copies=2", "collate=off", "nup=4"}, SheetsOf(5, 4)});
    RunSweep(cases);
}

}  // namespace
