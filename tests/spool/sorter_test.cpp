// Re-ordering and playback: the permutations, each sorting method's order
// on the printer, sheet numbers and side marks, back covers, subpage
// origins, and a recorded job replayed as it was printed.
#include <algorithm>

#include "sortrec.h"

using namespace spltest;

namespace {

using Sorter = SpoolOut;

TEST(Permutations, TableForTwoFourAndEight) {
    struct Row {
        const char* name;
        PERMUTEFN f;
        std::vector<int> n2, n4, n8;
    } rows[] = {
        {"Swap", Swap, {1, 0}, {1, 0, 3, 2}, {1, 0, 3, 2, 5, 4, 7, 6}},
        {"ReverseXlt", ReverseXlt, {1, 0}, {3, 2, 1, 0}, {7, 6, 5, 4, 3, 2, 1, 0}},
        {"BookletXlt", BookletXlt, {0, 1}, {0, 2, 3, 1}, {0, 2, 4, 6, 7, 5, 3, 1}},
        {"SwapFrontSubPagesXlt", SwapFrontSubPagesXlt, {1, 0}, {1, 0, 2, 3}, {3, 2, 1, 0, 4, 5, 6, 7}},
        {"SpeedPrintXlt", SpeedPrintXlt, {0, 1}, {0, 2, 1, 3}, {0, 2, 4, 6, 1, 3, 5, 7}},
        {"SwapBackSubPagesXlt", SwapBackSubPagesXlt, {0, 1}, {0, 1, 3, 2}, {0, 1, 2, 3, 7, 6, 5, 4}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (const std::vector<int>* want : {&r.n2, &r.n4, &r.n8}) {
            int n = (int)want->size();
            std::vector<int> got;
            for (int i = 0; i < n; i++) got.push_back(r.f(i, n));
            EXPECT_EQ(got, *want);
        }
    }
}

// The order a recorded job reaches the printer in, by sorting method. Halves
// are labelled with their reading-order page numbers; "/" ends a page.
TEST_F(Sorter, OrderOnThePrinterByMethod) {
    struct Case {
        const char* name;
        LONG word;
        LONG swapFlag, interleaveCopy, duplex;
        int pgs;
        std::vector<std::vector<std::vector<std::string>>> sheets;
        const char* want;
    } cases[] = {
        {"booklet", SORTMODE_BOOKLET, 0, 0, 3, 2,
         {{{"1", "2"}, {"3", "4"}}, {{"5", "6"}, {"7", "8"}}},
         "J 8 1 / 2 7 / 6 3 / 4 5 / Z"},
        {"booklet swapped", SORTMODE_BOOKLET, 1, 0, 3, 2,
         {{{"1", "2"}, {"3", "4"}}, {{"5", "6"}, {"7", "8"}}},
         "J 1 8 / 7 2 / 3 6 / 5 4 / Z"},
        {"speed print", SORTMODE_SPEEDPRINT, 0, 0, 2, 2,
         {{{"1", "2"}, {"3", "4"}}, {{"5", "6"}, {"7", "8"}}},
         "J 1 5 / 2 6 / 3 7 / 4 8 / Z"},
        {"speed print short edge", SORTMODE_SPEEDPRINT, 0, 0, 3, 2,
         {{{"1", "2"}, {"3", "4"}}, {{"5", "6"}, {"7", "8"}}},
         "J 1 5 / 6 2 / 3 7 / 8 4 / Z"},
        {"duplicate", SORTMODE_DUPLICATE, 0, 0, 1, 2, {{{"1", "2"}}, {{"3", "4"}}}, "J 1 1 / 3 3 / Z"},
        {"interleave", SORTMODE_INTERLEAVE, 0, 1, 1, -1,
         {{{"1"}}, {{"2"}}, {{"3"}}, {{"4"}}},
         "J 2 / 2 / 4 / 4 / Z"},
        {"interleave without copies", SORTMODE_INTERLEAVE, 0, 0, 1, -1, {{{"1"}}, {{"2"}}}, "J 1 / 2 / Z"},
        // A blank interleave sheet before each duplex sheet: the copy is of
        // the whole sheet, both its pages.
        {"interleave on duplex sheets", SORTMODE_INTERLEAVE, 0, 1, 2, -1,
         {{{""}}, {{"1"}, {"2"}}, {{""}}, {{"3"}, {"4"}}},
         "J 1 / 2 / 1 / 2 / 3 / 4 / 3 / 4 / Z"},
        {"bit 11 reverses the sheets", SORTMODE_INTERLEAVE | LAYOUTMODE_REVERSESHEETS, 0, 0, 1, -1,
         {{{"1"}}, {{"2"}}, {{"3"}}},
         "J 3 / 2 / 1 / Z"},
        {"bit 10 swaps duplex sides only", SORTMODE_INTERLEAVE | LAYOUTMODE_SWAPSIDES, 0, 0, 2, -1,
         {{{"1"}, {"2"}}, {{"3"}}, {{"4"}, {"5"}}},
         "J 2 / 1 / 3 / 5 / 4 / Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SortJob j(c.word);
        j.layout().layoutInfo.swapFlag = c.swapFlag;
        j.layout().layoutInfo.interleaveCopy = c.interleaveCopy;
        j.layout().psi.duplex = c.duplex;
        SortRec r;
        r.job(c.sheets);
        r.store(j.sort());
        ASSERT_TRUE(SortPrintJob(j.umpd, (DWORD)c.sheets.size(), c.pgs));
        EXPECT_EQ(Labels(j.out()), c.want);
    }
}

// Bit 10 exchanges the contents; each page keeps its own header.
TEST_F(Sorter, SwappedSidesKeepTheirHeaders) {
    SortJob j(SORTMODE_INTERLEAVE | LAYOUTMODE_SWAPSIDES);
    SortRec r;
    r.jobHeader();
    r.tag(SORTTAG_SHEET);
    r.page({"1"}, "front");
    r.page({"2"}, "back");
    r.tag(SORTTAG_ENDSECTION);
    r.jobFooter();
    r.store(j.sort());
    ASSERT_TRUE(SortPrintJob(j.umpd, 1, -1));
    EXPECT_EQ(Labels(j.out()), "J front 2 / back 1 / Z");
}

// Bit 11 works within each bundle; a bundle size of 0 counts as 1.
TEST_F(Sorter, BundlesAreSortedOnTheirOwn) {
    SortJob j(SORTMODE_INTERLEAVE);
    SortRec r;
    r.jobHeader();
    for (const char* p : {"1", "2", "3", "4", "5"}) r.sheet({{p}});
    r.jobFooter();
    CSortDoc* d = j.Tree(r, 5, -1, 2);
    ASSERT_NE(d, nullptr);
    CSorter s(d);
    s.ReorderByLevel(2, 2, ReverseXlt, SwapXfer);
    ASSERT_TRUE(d->Write(j.umpd, j.sort()->hDataFile));
    EXPECT_EQ(Labels(j.out()), "J 2 / 1 / 4 / 3 / 5 / Z");
    delete d;

    // Bundle booklets of one sheet each: the DEVMODE's bundle size is 0.
    SortJob b(SORTMODE_BUNDLEBOOKLET);
    b.dm->bundleSize = 0;
    b.layout().psi.duplex = 3;
    SortRec rb;
    rb.jobHeader();
    rb.sheet({{"1", "2"}, {"3", "4"}});
    rb.sheet({{"5", "6"}, {"7", "8"}});
    rb.jobFooter();
    rb.store(b.sort());
    ASSERT_TRUE(SortPrintJob(b.umpd, 2, 2));
    EXPECT_EQ(Labels(b.out()), "J 4 1 / 2 3 / 8 5 / 6 7 / Z");
}

// The booklet passes number the sheets over the whole job and mark the
// halves -1 (left) and +1 (right).
TEST_F(Sorter, BookletSheetNumbersAndSideMarks) {
    SortJob j(SORTMODE_BOOKLET);
    SortRec r;
    r.jobHeader();
    r.sheet({{"1", "2"}, {"3", "4"}});
    r.sheet({{"5", "6"}, {"7", "8"}});
    r.sheet({{"9", "10"}, {"11", "12"}});
    r.jobFooter();
    CSortDoc* d = j.Tree(r, 3, 2, 3);
    ASSERT_NE(d, nullptr);
    CSorter s(d);
    s.ReorderByLevel(1, 2, ReverseXlt, Renumber);
    s.ReorderByLevel(4, 5, ReverseXlt, MarkSide);
    std::vector<LONG> sheets, sides;
    for (int i = 0; CTag* t = d->GetItem(2, i); i++) sheets.push_back((LONG)t->GetCustValue());
    for (int i = 0; CTag* t = d->GetItem(5, i); i++) sides.push_back((LONG)t->GetCustValue());
    EXPECT_EQ(sheets, (std::vector<LONG>{2, 1, 0}));
    EXPECT_EQ(sides, (std::vector<LONG>{-1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1}));
    delete d;
    // A page with a single half is not marked.
    SortJob one(SORTMODE_BOOKLET);
    SortRec r1;
    r1.jobHeader();
    r1.sheet({{"1"}});
    r1.jobFooter();
    d = one.Tree(r1, 1, -1, 1);
    ASSERT_NE(d, nullptr);
    CSorter s1(d);
    s1.ReorderByLevel(1, 2, ReverseXlt, Renumber);
    s1.ReorderByLevel(4, 5, ReverseXlt, MarkSide);
    EXPECT_EQ(d->GetItem(2, 0)->GetCustValue(), 0u);
    EXPECT_EQ(d->GetItem(5, 0)->GetCustValue(), 0u);
    delete d;
}

// Permutations that leave 0 .. n-1 or never close their cycle skip the
// node; nothing runs away.
TEST_F(Sorter, BrokenPermutationsSkipTheNode) {
    struct Case {
        const char* name;
        PERMUTEFN f;
        int sides;
        const char* want;
    } cases[] = {
        {"booklet of 3 halves", BookletXlt, 3, "J 1 2 / 3 / Z"},
        {"booklet of 5 halves", BookletXlt, 5, "J 1 2 / 3 4 / 5 / Z"},
        {"booklet of 7 halves", BookletXlt, 7, "J 1 2 / 3 4 / 5 6 / 7 / Z"},
        {"a cycle that never closes", [](int i, int n) { return 1; }, 4, "J 1 2 / 3 4 / Z"},
        {"negative positions", [](int i, int n) { return -1 - i; }, 4, "J 1 2 / 3 4 / Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SortJob j(SORTMODE_BOOKLET);
        SortRec r;
        r.jobHeader();
        for (int i = 1; i <= c.sides; i += 2) {
            std::vector<std::string> halves{std::to_string(i)};
            if (i + 1 <= c.sides) halves.push_back(std::to_string(i + 1));
            r.sheet({halves});
        }
        r.jobFooter();
        CSortDoc* d = j.Tree(r, (c.sides + 1) / 2, 2, (c.sides + 1) / 2);
        ASSERT_NE(d, nullptr);
        CSorter s(d);
        CTag* bundle = d->GetItem(1, 0);
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(bundle->CountItems(3, 1), c.sides);
        EXPECT_FALSE(s.Reorder(bundle, 3, c.f, SwapXfer));
        ASSERT_TRUE(d->Write(j.umpd, j.sort()->hDataFile));
        EXPECT_EQ(Labels(j.out()), c.want);
        delete d;
    }
}

// Interleaved copies are fed from their interleave tray: sheets 0, 2, 4 ...,
// every page of a duplex copy.
TEST_F(Sorter, InterleaveCopiesTakeTheInterleaveTray) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::vector<std::string>>> sheets;
        std::vector<LONG> trays;
        const char* want;
    } cases[] = {
        // Every other sheet from the first, the last one too.
        {"simplex", {{{"1"}}, {{"2"}}, {{"3"}}, {{"4"}}, {{"5"}}}, {9, 7, 9, 7, 9}, "J 2 / 2 / 4 / 4 / 5 / Z"},
        {"duplex", {{{""}}, {{"1"}, {"2"}}, {{""}}, {{"3"}, {"4"}}}, {9, 9, 7, 7, 9, 9, 7, 7},
         "J 1 / 2 / 1 / 2 / 3 / 4 / 3 / 4 / Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SortJob j(SORTMODE_INTERLEAVE);
        SortRec r;
        r.job(c.sheets);
        const int n = (int)c.sheets.size();
        CSortDoc* d = j.Tree(r, n, -1, n);
        ASSERT_NE(d, nullptr);
        CSorter s(d);
        s.ReorderByLevel(2, 2, Swap, RevDupXfer);
        ASSERT_TRUE(UpdateInterleavePSI(j.umpd, d, j.sort()->hDataFile));
        std::vector<LONG> trays;
        for (int i = 0; CTag* pg = d->GetItem(3, i); i++)
            trays.push_back(static_cast<CPage*>(pg)->GetPSI()->GetPSI(j.sort()->hDataFile)->inputTray);
        EXPECT_EQ(trays, c.trays);
        ASSERT_TRUE(d->Write(j.umpd, j.sort()->hDataFile));
        EXPECT_EQ(Labels(j.out()), c.want);
        delete d;
    }
}

// The last printed page moves onto the printed back cover; blank sheets
// are deleted where the category says so; a different paper stops it.
TEST_F(Sorter, BackCoverTakesTheLastPrintedPage) {
    struct Case {
        const char* name;
        LONG mode;
        bool otherPaper;
        const char* want;
    } cases[] = {
        {"front side printed", BACKCVRMODE_FRONTPRINTED, false, "J 1 / 2 / / / 3 / Z"},
        {"blank cover", BACKCVRMODE_BLANK, false, "J 1 / 2 / 3 / / / Z"},
        {"different paper", BACKCVRMODE_FRONTPRINTED, true, "J 1 / 2 / 3 / / / Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SortJob j(SORTMODE_INTERLEAVE);
        SortRec r;
        r.jobHeader();
        for (const char* p : {"1", "2", "3", "", ""}) {
            if (c.otherPaper && !*p) r.psi.paperId = 1;
            r.sheet({{p}});
        }
        r.jobFooter();
        CSortDoc* d = j.Tree(r, 5, -1, 5);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(AddBackCoverPagesII(d, j.sort()->hDataFile, c.mode, 4, 0));
        ASSERT_TRUE(d->Write(j.umpd, j.sort()->hDataFile));
        EXPECT_EQ(Labels(j.out()), c.want);
        delete d;
    }
}

// Bit 15 through the playback: the printed back cover (method 2, front side
// printed) takes the last page and the blank sheets before it go.
TEST_F(Sorter, PrintedBackCoverInThePlayback) {
    SortJob j(LAYOUTMODE_BACKCOVER);
    j.umpd->backCoverMethod = 2;
    j.umpd->frontCoverMethod = 0;
    ASSERT_EQ(GetBackCoverMode(2), BACKCVRMODE_FRONTPRINTED);
    SortRec r;
    r.jobHeader();
    for (const char* p : {"1", "2", "3", "", ""}) r.sheet({{p}});
    r.jobFooter();
    r.store(j.sort());
    ASSERT_TRUE(SortPrintJob(j.umpd, 5, -1));
    EXPECT_EQ(Labels(j.out()), "J 1 / 2 / 3 / Z");
}

TEST_F(Sorter, EmptySheetsAreDeletedButNotTheCovers) {
    struct Case {
        BOOL skipFirst, skipLast;
        const char* want;
    } cases[] = {
        {FALSE, FALSE, "J 2 / Z"},
        {TRUE, FALSE, "J / 2 / Z"},
        {TRUE, TRUE, "J / 2 / / Z"},
    };
    for (const Case& c : cases) {
        SortJob j(SORTMODE_INTERLEAVE);
        SortRec r;
        r.jobHeader();
        for (const char* p : {"", "2", "", ""}) r.sheet({{p}});
        r.jobFooter();
        CSortDoc* d = j.Tree(r, 4, -1, 4);
        ASSERT_NE(d, nullptr);
        HANDLE data = j.sort()->hDataFile;
        // Every blank subpage marked as not needed.
        for (int i = 0; CTag* sh = d->GetItem(2, i); i++)
            if (IsBlank(data, sh)) TagSubPages(data, sh, 1);
        DeleteEmpties(data, d, 2, c.skipFirst, c.skipLast);
        ASSERT_TRUE(d->Write(j.umpd, data));
        EXPECT_EQ(Labels(j.out()), c.want);
        delete d;
    }
}

// The subpage origin comes from the cell the subpage now lies in, with the
// gutter, the creep of its sheet and the centring insets.
TEST_F(Sorter, SubpageOriginsWithCreepGutterAndCentring) {
    struct Case {
        const char* name;
        LONG centring, creep, gutter;
        LONG orientation, upright;
        int position;
        LONG sheetNumber, sideMark;
        LONG x, y;
    } cases[] = {
        // cell 1 of a 2-up duplex sheet at (500, 600); record centring (20, 30), insets (4, 6)
        {"plain", 0, 0, 0, 1, 1, 2, 0, 1, 500 - 20, 600 - 30},
        {"gutter and creep, portrait", 0, 10, 100, 1, 1, 2, 3, 1, 500 - 20, 600 + 50 + 30 - 30},
        {"left half, centring", 1, 10, 100, 1, 1, 2, 3, -1, 500 - 20, 600 - 80 + 6 - 30},
        {"landscape moves x", 1, 10, 100, 2, 1, 2, 3, 1, 500 + 80 - 4 - 20, 600 - 30},
        {"turned sheet swaps the direction", 0, 10, 100, 2, 0, 2, 3, 1, 500 - 20, 600 + 80 - 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SortJob j(SORTMODE_BOOKLET);
        LAYOUT& L = j.layout();
        L.nupCount = 2;
        L.psi.duplex = 3;
        L.psi.orientation = c.orientation;
        L.sheetUpright = c.upright;
        L.cellOrigins[1] = {500, 600};
        L.layoutInfo.centring = c.centring;
        L.layoutInfo.creep = c.creep;
        L.layoutInfo.bookletGutter = c.gutter;
        SUBPAGEORIGIN o{11, 12, 1, 20, 30, 1, 2, 4, 6};
        SortRec r;
        r.bytes("xx");
        r.data.append(reinterpret_cast<const char*>(&o), sizeof o);
        r.store(j.sort());
        ASSERT_TRUE(SORTWriteOrigin(j.umpd, j.sort()->hDataFile, c.position, 2, 36, c.sheetNumber, c.sideMark));
        FlushCmdBuf(j.umpd);
        XLStream s = XL_Parse(j.out(), true);
        ASSERT_EQ(s.opNames(), "SetPageOrigin");
        const XLAttr* a = s.operators()[0]->attr(XLA_PageOrigin);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->value.v[0], c.x);
        EXPECT_EQ(a->value.v[1], c.y);
        // A record cut short fails.
        EXPECT_FALSE(SORTWriteOrigin(j.umpd, j.sort()->hDataFile, c.position, 2, 20, 0, 0));
        EXPECT_FALSE(SORTWriteOrigin(j.umpd, j.sort()->hDataFile, c.position, 20, 36, 0, 0));
    }
}

// A booklet replayed with its origins: each subpage is placed in the cell
// it now occupies, shifted by the gutter and its sheet's creep.
TEST_F(Sorter, BookletReplaysOriginsOfTheNewCells) {
    SortJob j(SORTMODE_BOOKLET);
    LAYOUT& L = j.layout();
    L.nupCount = 2;
    L.psi.duplex = 3;
    L.psi.orientation = 1;
    L.sheetUpright = 1;
    for (int c = 0; c < 4; c++) L.cellOrigins[c] = {100 * (c + 1), 0};
    L.layoutInfo.bookletGutter = 20;
    L.layoutInfo.creep = 4;
    SortRec r;
    r.origins = true;
    r.jobHeader();
    r.sheet({{"1", "2"}, {"3", "4"}});
    r.sheet({{"5", "6"}, {"7", "8"}});
    r.jobFooter();
    r.store(j.sort());
    ASSERT_TRUE(SortPrintJob(j.umpd, 2, 2));
    std::string out = j.out();
    EXPECT_EQ(Labels(out), "J 8 1 / 2 7 / 6 3 / 4 5 / Z");
    std::string xl = std::regex_replace(out, std::regex("\\[\\[[^\\]]*\\]\\]"), "");
    XLStream s = XL_Parse(xl, true);
    EXPECT_TRUE(s.errors.empty());
    std::vector<double> xs, ys;
    for (const XLItem* op : s.operators())
        if (op->name() == "SetPageOrigin") {
            xs.push_back(op->attr(XLA_PageOrigin)->value.v[0]);
            ys.push_back(op->attr(XLA_PageOrigin)->value.v[1]);
        }
    // x: the cell's origin less the page's recorded centring (its number).
    EXPECT_EQ(xs, (std::vector<double>{100 - 8, 200 - 1, 300 - 2, 400 - 7, 100 - 6, 200 - 3, 300 - 4, 400 - 5}));
    // y: -1 left, +1 right times (gutter / 2 + sheet number x creep); the
    // first sheet is number 1.
    EXPECT_EQ(ys, (std::vector<double>{-14, 14, -14, 14, -10, 10, -10, 10}));
}

// With comments on, the record follows the section's opening comment.
TEST_F(Sorter, SubpageOriginAfterItsComment) {
    SortJob j(SORTMODE_BOOKLET);
    LAYOUT& L = j.layout();
    L.nupCount = 2;
    L.psi.duplex = 3;
    L.psi.orientation = 1;
    L.sheetUpright = 1;
    L.cellOrigins[0] = {300, 400};
    auto comment = [](const std::string& t) { return std::string("\xC8\xC0", 2) + (char)t.size() + t + "\xF8\x81\x47"; };
    SUBPAGEORIGIN o{0, 0, 1, 7, 9, 0, 0, 0, 0};
    SortRec r;
    r.bytes(comment("Subpage Origin info 0x0"));
    r.data.append(reinterpret_cast<const char*>(&o), sizeof o);
    r.bytes(comment("Subpage Origin info preceding 36 bytes"));
    r.store(j.sort());
    ASSERT_TRUE(SORTWriteOrigin(j.umpd, j.sort()->hDataFile, 1, 0, (DWORD)r.data.size(), 0, 0));
    FlushCmdBuf(j.umpd);
    XLStream s = XL_Parse(j.out(), true);
    ASSERT_EQ(s.opNames(), "SetPageOrigin");
    const XLAttr* a = s.operators()[0]->attr(XLA_PageOrigin);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->value.v[0], 300 - 7);
    EXPECT_EQ(a->value.v[1], 400 - 9);
}

// A job recorded and replayed in its own order gives the bytes of the same
// job printed directly. (Bit 10 alone records the job; on simplex sheets it
// moves nothing.)
TEST_F(Sorter, ReplayWithoutReorderingMatchesDirectPrint) {
    auto print = [](LONG word) {
        SplJob j;
        j.layout().layoutInfo.layoutMode = word;
        j.umpd->pdlCommentLevel = 0;
        if (word) EXPECT_TRUE(SORTStartJob(j.umpd));
        for (const char* content : {"FIRST PAGE", "SECOND PAGE"}) {
            EXPECT_TRUE(WriteHeaders(j.umpd));
            EXPECT_TRUE(DevWrite(j.umpd, content, (LONG)strlen(content)));
        }
        WritePageFooter(j.umpd);
        WriteDocFooter(j.umpd);
        if (word) {
            EXPECT_EQ(j.out(), "");
            EXPECT_TRUE(SORTEndJob(j.umpd));
        }
        return j.out();
    };
    std::string direct = print(0);
    std::string replayed = print(LAYOUTMODE_SWAPSIDES);
    ASSERT_NE(direct.find("SECOND PAGE"), std::string::npos);
    EXPECT_EQ(replayed, direct);
}

// With comments on, a replayed job keeps every PCL XL Comment inside its
// session: the job header's comment follows the session's start, and the
// end of the job footer (after the session) gets none.
TEST_F(Sorter, CommentsStayInsideTheSession) {
    for (BYTE level : {1, 2}) {
        SCOPED_TRACE((int)level);
        SplJob j;
        j.layout().layoutInfo.layoutMode = LAYOUTMODE_SWAPSIDES;
        j.umpd->pdlCommentLevel = level;
        ASSERT_TRUE(SORTStartJob(j.umpd));
        for (int page = 0; page < 2; page++) {
            j.umpd->pageCount = page;
            EXPECT_TRUE(WriteHeaders(j.umpd));
        }
        WritePageFooter(j.umpd);
        WriteDocFooter(j.umpd);
        ASSERT_TRUE(SORTEndJob(j.umpd));
        XLStream s = XL_Parse(j.out());
        EXPECT_TRUE(s.errors.empty()) << s.errors.front();
        ASSERT_GE(s.items.size(), 2u);
        EXPECT_EQ(s.items.front().kind, XLItem::UEL);
        EXPECT_EQ(s.items.back().kind, XLItem::UEL);
        std::vector<std::string> comments;
        bool inSession = false;
        for (const XLItem& it : s.items) {
            if (it.kind != XLItem::OPERATOR) continue;
            if (it.op == XLOP_BeginSession) inSession = true;
            if (it.op == XLOP_EndSession) inSession = false;
            if (it.name() != "Comment") continue;
            EXPECT_TRUE(inSession) << it.attr(XLA_CommentData)->value.bytes;
            comments.push_back(it.attr(XLA_CommentData)->value.bytes);
        }
        // The job's own comments are there at level 2 only.
        const bool header = std::find(comments.begin(), comments.end(), "Job Header info 0x0") != comments.end();
        EXPECT_EQ(header, level == 2);
        EXPECT_NE(std::find(comments.begin(), comments.end(), "End of Section"), comments.end());
    }
}

// Playback copies in chunks of 4096 bytes: a second write is needed only
// past 4096.
TEST_F(Sorter, PlaybackChunks) {
    for (DWORD size : {4096u, 4097u}) {
        SCOPED_TRACE(size);
        SortJob j(SORTMODE_INTERLEAVE);
        SortRec r;
        r.tag(SORTTAG_JOBHEADER);
        r.bytes(std::string(size, 'q'));
        r.tag(SORTTAG_ENDSECTION);
        r.store(j.sort());
        PLAT_SetWritePrinterFailure(2, -1);
        BOOL ok = SortPrintJob(j.umpd, 0, -1);
        PLAT_SetWritePrinterFailure(0, 0);
        EXPECT_EQ(ok, size == 4096u);
        EXPECT_EQ(j.out(), std::string(4096, 'q'));
    }
}

// A recording between 2 and 4 GiB is replayed: the tree's records, the
// blocks and the subpage origins are read with their whole offsets. The
// recording is a sparse file: after the job header a hole (the range of the
// header's closing tag, which no section holds) reaches past 2 GiB.
TEST_F(Sorter, ARecordingPast2GiBReplays) {
    auto seekTo = [](HANDLE h, ULONGLONG offset) {
        LONG high = (LONG)(offset >> 32);
        SetFilePointer(h, (LONG)(DWORD)offset, &high, FILE_BEGIN);
    };
    auto writeAt = [&](HANDLE h, ULONGLONG offset, const std::string& bytes) {
        seekTo(h, offset);
        DWORD n = (DWORD)bytes.size();
        ASSERT_TRUE(SORTWriteFile(h, bytes.data(), &n));
    };
    const DWORD far = 0x90000000u;  // 2.25 GiB
    SortJob j(SORTMODE_INTERLEAVE);
    SortRec r;
    r.jobHeader();
    const size_t head = r.data.size();
    const size_t keep = r.tags.size();  // the header's tag and its closing tag stay
    r.sheet({{"1"}});
    r.sheet({{"2"}});
    r.jobFooter();
    for (size_t i = keep; i < r.tags.size(); i++) r.tags[i].offset += far - (DWORD)head;
    HANDLE data = j.sort()->hDataFile;
    writeAt(data, 0, r.data.substr(0, head));
    writeAt(data, far, r.data.substr(head));
    DWORD n = (DWORD)(r.tags.size() * sizeof(SORTTAGREC));
    ASSERT_TRUE(SORTWriteFile(j.sort()->hTagFile, r.tags.data(), &n));
    ASSERT_TRUE(SortPrintJob(j.umpd, 2, -1));
    EXPECT_EQ(Labels(j.out()), "J 1 / 2 / Z");

    // A subpage origin at 3 GiB.
    const size_t before = j.out().size();
    LAYOUT& L = j.layout();
    L.nupCount = 2;
    L.psi.orientation = 1;
    L.sheetUpright = 1;
    L.cellOrigins[0] = {300, 400};
    SUBPAGEORIGIN o{0, 0, 1, 7, 9, 0, 0, 0, 0};
    const DWORD at = 0xC0000000u;
    writeAt(data, at, std::string(reinterpret_cast<const char*>(&o), sizeof o));
    ASSERT_TRUE(SORTWriteOrigin(j.umpd, data, 1, at, sizeof o, 0, 0));
    FlushCmdBuf(j.umpd);
    XLStream s = XL_Parse(j.since(before), true);
    ASSERT_EQ(s.opNames(), "SetPageOrigin");
    EXPECT_EQ(s.operators()[0]->attr(XLA_PageOrigin)->value.v[0], 300 - 7);
}

// No tree, no output; the sort files go either way.
TEST_F(Sorter, BrokenTagFilePlaysNothing) {
    SortJob j(SORTMODE_BOOKLET);
    SortRec r;
    r.tags = {{5, 0}, {0, 3}};
    r.data = "abc";
    r.store(j.sort());
    LONG before = PLAT_GlobalLiveBlocks();
    EXPECT_FALSE(SORTEndJob(j.umpd));
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), before);
    EXPECT_EQ(j.out(), "");
    EXPECT_EQ(j.sort()->hTagFile, 0u);
    EXPECT_EQ(j.sort()->dataFileName[0], 0);
}

}  // namespace
