// The header and footer logic: the order of one job's bytes, sheets ended
// early with blank subpages, suppressed back sides and the page-type comment.
#include <algorithm>

#include "spoolfix.h"

using namespace spltest;

namespace {

using Headers = SpoolOut;

PAPERSELINFO Sheet(LONG tray, LONG duplex) {
    PAPERSELINFO p{};
    p.paperId = 9;
    p.paperIndex = 0;
    p.orientation = 1;
    p.duplex = duplex;
    p.inputTray = tray;
    p.outputBin = 5;
    return p;
}

// An N-up job as the graphics side hands it over: the DEVMODE asks for the
// pages per sheet and the layout record is as the job start leaves it; the
// first page start builds the sheet from the DEVMODE and the configuration.
void NupLayout(SplJob& j, LONG nup) {
    j.dm->pagesPerSheet = (BYTE)nup;
    InitLayout(&j.layout(), nup);
    DefaultLayout(j.umpd);
}

// The sheet the first page start built: the model's A4 from tray 7 into
// bin 5, simplex, as the DEVMODE asks.
void ExpectSheet(SplJob& j, LONG nup) {
    const LAYOUT& l = j.layout();
    const PAPERSELINFO want = Sheet(7, 1);
    EXPECT_EQ(l.nupCount, nup);
    EXPECT_EQ(l.psi.paperId, want.paperId);
    EXPECT_EQ(l.psi.paperIndex, want.paperIndex);
    EXPECT_EQ(l.psi.orientation, want.orientation);
    EXPECT_EQ(l.psi.duplex, want.duplex);
    EXPECT_EQ(l.psi.inputTray, want.inputTray);
    EXPECT_EQ(l.psi.outputBin, want.outputBin);
}

// One page as the job interface runs it: start, content, end.
void Page(SplJob& j, LONG index) {
    j.umpd->pageCount = index;
    ASSERT_TRUE(WriteHeaders(j.umpd));
    FlushCmdBuf(j.umpd);
    ASSERT_TRUE(DevWrite(j.umpd, "", 0));
}
void EndPage(SplJob& j) {
    WritePageFooter(j.umpd);
    j.umpd->pageFlags &= (BYTE)~PAGEF_OPEN;
}
void EndJob(SplJob& j) {
    WriteJobCleanUp(j.umpd);
    WriteDocFooter(j.umpd);
    WriteJobFooter(j.umpd);
}

int Count(const XLStream& s, const char* op) {
    int n = 0;
    for (const XLItem* it : s.operators()) n += it->name() == op;
    return n;
}

TEST_F(Headers, OneJobInOrder) {
    SplJob j;
    j.dm->dm.dmCopies = 2;
    Page(j, 0);
    EndPage(j);
    EndJob(j);
    std::string out = j.out();
    XLStream s = XL_Parse(out);
    EXPECT_TRUE(s.errors.empty());
    EXPECT_TRUE(XL_CheckStructure(s).empty());
    std::vector<std::string> kinds;
    for (const XLItem& it : s.items) kinds.push_back(it.name());
    std::vector<std::string> want{"UEL", "PJL", "PJL", "PJL", "PJL", "PJL", "PJL", "PJL", "HEADER", "BeginSession",
                                  "OpenDataSource", "BeginPage", "SetPageOrigin", "SetPageScale", "SetPageRotation",
                                  "EndPage", "CloseDataSource", "EndSession", "UEL"};
    EXPECT_EQ(kinds, want);
    EXPECT_EQ(s.items[7].text, "@PJL ENTER LANGUAGE=PCLXL");
    EXPECT_EQ(s.operators()[6]->num(XLA_PageCopies), 2);  // collation off: every EndPage copies
    EXPECT_EQ(j.umpd->pageFlags & PAGEF_JOBHEADERS, PAGEF_JOBHEADERS);
    EXPECT_EQ(j.umpd->subpagesWritten, 1u);
}

// Without N-up a page's selection takes its trays from the DEVMODE through
// the configuration's select values; the interleave tray (entry 19) too, so
// that interleaved copies can be fed from it.
TEST_F(Headers, PaperSelectionWithoutNup) {
    SplJob j;
    j.dm->paperSourceIndex = 1;
    j.dm->paperDestIndex = 1;
    j.dm->interleaveTray = 2;
    PAPERSELINFO psi{};
    DeterminePageSelection(j.umpd, &psi);
    DetermineTraySelections(j.umpd, &psi);
    EXPECT_EQ(psi.paperId, 9);
    EXPECT_EQ(psi.duplex, 1);
    EXPECT_EQ(psi.inputTray, 1);
    EXPECT_EQ(psi.outputBin, 6);
    EXPECT_EQ(psi.interleaveTray, 2);
    // A tray the configuration does not know selects 1.
    j.dm->interleaveTray = 9;
    DetermineTraySelections(j.umpd, &psi);
    EXPECT_EQ(psi.interleaveTray, 1);
}

// Without memory for the page's own command buffer the job's serves.
TEST_F(Headers, PageStartWithoutAFreshBuffer) {
    SplJob j;
    HGLOBAL before = j.umpd->cmdBuf;
    PLAT_FailAllocAt(1);
    Page(j, 0);
    EXPECT_EQ(j.umpd->cmdBuf, before);
    EndPage(j);
    EndJob(j);
    XLStream s = XL_Parse(j.out());
    EXPECT_EQ(Count(s, "BeginPage"), 1);
    EXPECT_EQ(Count(s, "EndPage"), 1);
}

struct SheetCase {
    const char* name;
    LONG nup, sortMode;
    std::vector<LONG> trays;    // per page (N-up: the layout's selection)
    std::vector<short> duplex;  // per page: the DEVMODE's duplex (N-up off)
    bool finish;                // end the job after the pages
    int beginPages, endPages, pushGS;
    LONG subpagesWritten;
};

// Each case runs its pages through the page start and end, then checks
// the framing that resulted.
TEST_F(Headers, SheetCases) {
    SheetCase cases[] = {
        // Page 3 comes from another tray: the 4-up side is ended with two
        // blank subpages and a new sheet begins.
        {"tray change in a 4-up sheet", 4, 0, {7, 7, 1}, {}, false, 2, 1, 3, 4},
        // Duplicated halves: two pages fill half a side, two blanks follow.
        {"SORTMODE 2 with 4-up", 4, SORTMODE_DUPLICATE, {7, 7, 7}, {}, false, 2, 1, 3, 4},
        // The back of a sheet whose header was simplex has no BeginPage and
        // no EndPage, but its page is counted.
        {"suppressed back side", -1, 0, {}, {1, 2}, false, 1, 1, 0, 1},
        // Three duplex pages of a job that is not re-ordered: the end of
        // the document fills no blank back side (only a sorted job's last
        // sheet is completed with blanks).
        {"duplex three pages", -1, 0, {}, {2, 2, 2}, true, 3, 3, 0, 3},
    };
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.name);
        SplJob j;
        size_t pages = std::max(c.trays.size(), c.duplex.size());
        if (c.nup > 0) NupLayout(j, c.nup);
        for (size_t i = 0; i < pages; i++) {
            // Later pages of an N-up job name their tray in the layout's
            // selection, as each device snapshot brings it.
            if (c.nup > 0 && i > 0) j.layout().psi.inputTray = c.trays[i];
            else if (c.nup <= 0) j.dm->dm.dmDuplex = c.duplex[i];
            Page(j, (LONG)i);
            if (c.nup > 0 && i == 0) {
                ExpectSheet(j, c.nup);
                // The layout code lays every re-ordering mode out two to a
                // sheet, so the sort word goes on the built 4-up layout.
                if (c.sortMode) j.layout().layoutInfo.layoutMode = c.sortMode;
            }
            if (i + 1 < pages || c.finish) EndPage(j);
        }
        if (c.finish) EndJob(j);
        XLStream s = XL_Parse(j.out());
        EXPECT_TRUE(s.errors.empty());
        EXPECT_EQ(Count(s, "BeginPage"), c.beginPages);
        EXPECT_EQ(Count(s, "EndPage"), c.endPages);
        EXPECT_EQ(Count(s, "PushGS"), c.pushGS);
        EXPECT_EQ((LONG)j.umpd->subpagesWritten, c.subpagesWritten);
        if (c.nup > 0) {
            // The new sheet names its tray.
            const XLItem* last = nullptr;
            for (const XLItem* it : s.operators())
                if (it->name() == "BeginPage") last = it;
            ASSERT_TRUE(last);
            EXPECT_EQ(last->num(XLA_MediaSource), c.trays.back() == 7 ? -1 : c.trays.back());
        }
    }
}

TEST_F(Headers, PageTypeComment) {
    struct Case {
        bool key, code;
        LONG type;
        const char* text;  // "" none
    } cases[] = {
        {false, false, 3, "NRQPAGESET Insertion = NormalPage"},
        {true, false, 3, "PAGEKIND=NormalPage"},
        {true, true, 3, "PAGEKIND=Blank"},
        {true, true, 17, "PAGEKIND=Dummy"},
        {true, true, 0, ""},
        {true, true, 18, ""},
    };
    for (const Case& c : cases) {
        SplJob j([&](dditest::ModelConfig& m) {
            if (c.key) m.ansi(SECT_INSKEY, {"PAGEKIND="});
            if (c.code) {
                std::vector<std::string> codes(18, "Other");
                codes[3] = "Blank";
                codes[17] = "Dummy";
                m.ansi(SECT_INSCODES, codes);
            }
        });
        WritePageType(j.umpd, c.type);
        XLStream s = XL_Parse(j.out(), true);
        if (!c.text[0]) {
            EXPECT_EQ(s.opNames(), "") << c.type;
            continue;
        }
        ASSERT_EQ(s.opNames(), "Comment");
        EXPECT_EQ(s.operators()[0]->attr(XLA_CommentData)->value.bytes, c.text);
    }
}

}  // namespace
