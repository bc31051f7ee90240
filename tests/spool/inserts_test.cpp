// Inserted sheets and covers: the method tables, the order of the insert
// list, and the sheets a job gets for a front cover, the plug-in's inserts
// and perfect-bound padding.
#include <filesystem>
#include <fstream>

#include "plugins/testplugin/testplugin.h"
#include "spool/inserts.h"
#include "spoolfix.h"

using namespace spltest;

namespace {

namespace fs = std::filesystem;

using InsertTables = SpoolOut;
using Inserts = SpoolOut;

PAPERSELINFO Sel(LONG duplex) {
    PAPERSELINFO p{};
    p.paperId = 9;
    p.duplex = duplex;
    p.inputTray = 7;
    return p;
}

// ---- tables -------------------------------------------------------------------------------

TEST_F(InsertTables, SortingCategory) {
    const LONG want[] = {0, 1, 3, 2, 1, 1, 1, 0, 0};
    for (LONG m = 0; m < 9; m++) EXPECT_EQ(GetSortingCatagory(m), want[m]) << m;
    EXPECT_EQ(GetSortingCatagory(-1), 0);
    EXPECT_EQ(GetSortingCatagory(255), 0);
}

TEST_F(InsertTables, MethodAndTypeByKindAndCategory) {
    enum Set { Cover, Insert, Back };
    struct Case {
        Set set;
        LONG mode, forced, previous, duplex, kind;
        LONG method, type;
    } cases[] = {
        // Category 0 (no sorting) keeps the kind: 6k+1, 6k+2, 6k+6, 6k+4, 6k+5, 6k+3.
        {Cover, 0, 0, 0, 2, 0, 1, 1},
        {Cover, 0, 0, 0, 2, 1, 2, 9},
        {Cover, 0, 0, 0, 2, 2, 6, 13},
        {Cover, 0, 0, 0, 2, 3, 4, 13},
        {Cover, 0, 0, 0, 2, 4, 5, 13},
        {Cover, 0, 0, 0, 2, 5, 3, 5},
        {Insert, 0, 0, 0, 1, 0, 1, 3},
        {Insert, 0, 0, 0, 1, 2, 6, 15},
        {Insert, 0, 0, 0, 1, 5, 3, 7},
        {Back, 0, 0, 0, 1, 1, 2, 10},
        {Back, 0, 0, 0, 1, 5, 3, 6},
        // Category 1 (booklet): the cover keeps its kind unless forced.
        {Cover, SORTMODE_BOOKLET, 0, 0, 2, 0, 7, 4},
        {Cover, SORTMODE_BOOKLET, 0, 0, 2, 2, 12, 16},
        {Cover, SORTMODE_BOOKLET, 0x400, 0, 1, 0, 9, 8},  // forced: duplex map, kind 0 -> 5
        // inserts follow the selection's duplex: simplex maps kind 3 to 1 ...
        {Insert, SORTMODE_BOOKLET, 0, 0, 1, 3, 8, 11},
        // ... duplex maps kind 1 to 4
        {Insert, SORTMODE_BUNDLEBOOKLET, 0, 0, 2, 1, 11, 15},
        // the back cover follows the front cover's duplex, the selection's without one
        {Back, SORTMODE_BOOKLET, 0, 9, 1, 1, 11, 0},
        {Back, SORTMODE_BOOKLET, 0, 0, 1, 1, 8, 0},
        {Back, SORTMODE_BOOKLET, 0, 0, 2, 0, 9, 0},
        // Category 2 (speed print): cover and insert follow the selection.
        {Cover, SORTMODE_SPEEDPRINT, 0, 0, 2, 0, 15, 5},
        {Cover, SORTMODE_SPEEDPRINT, 0, 0, 1, 2, 14, 9},
        {Back, SORTMODE_SPEEDPRINT, 0, 0, 3, 1, 17, 0},
        // Category 3 (duplicate).
        {Cover, SORTMODE_DUPLICATE, 0, 0, 1, 4, 23, 13},
        {Insert, SORTMODE_DUPLICATE, 0, 0, 1, 1, 20, 11},
        {Back, SORTMODE_DUPLICATE, 0, 0, 1, 2, 24, 14},
        // A kind outside the set: no method.
        {Cover, 0, 0, 0, 1, 7, 0, 18},
        {Insert, SORTMODE_BOOKLET, 0, 0, 1, 6, 0, 18},
    };
    for (const Case& c : cases) {
        PAPERSELINFO psi = Sel(c.duplex);
        LONG method = -1;
        BYTE type = 0xEE;
        if (c.set == Cover) CoverPrintMethod(c.previous, c.forced, c.mode, c.kind, &method, &type, &psi);
        if (c.set == Insert) InsertPrintMethod(c.previous, c.forced, c.mode, c.kind, &method, &type, &psi);
        if (c.set == Back) BackCoverMethod(c.previous, c.forced, c.mode, c.kind, &method, &type, &psi);
        EXPECT_EQ(method, c.method) << c.set << " mode " << c.mode << " kind " << c.kind;
        EXPECT_EQ(type, c.type) << c.set << " mode " << c.mode << " kind " << c.kind;
    }
}

TEST_F(InsertTables, CategoryTypeAndDuplex) {
    const LONG category[18] = {0, 1, 2, 4, 3, 1, 2, 4, 3, 1, 2, 4, 3, 1, 2, 4, 3, 5};
    for (LONG t = 0; t < 18; t++) EXPECT_EQ(LookupInsertCatagory(t), category[t]) << t;
    for (LONG t : {18, -1, 255, 100000}) EXPECT_EQ(LookupInsertCatagory(t), 0) << t;

    struct TypeCase {
        LONG category;
        BOOL duplex, printed;
        LONG type;
    } types[] = {
        {0, 0, 0, 17}, {0, 1, 1, 0},  {5, 0, 0, 17}, {5, 0, 1, 0},  {1, 0, 0, 1},  {1, 1, 0, 5},
        {1, 0, 1, 9},  {1, 1, 1, 13}, {2, 0, 0, 2},  {2, 1, 1, 14}, {3, 0, 0, 4},  {3, 1, 0, 8},
        {3, 1, 1, 16}, {4, 0, 0, 3},  {4, 1, 0, 7},  {4, 0, 1, 11}, {4, 1, 1, 15}, {6, 0, 0, 18},
        {-1, 1, 1, 18},
    };
    for (const TypeCase& c : types)
        EXPECT_EQ(CreateInsertTypeFromCat(c.category, c.duplex, c.printed), c.type)
            << c.category << " " << c.duplex << " " << c.printed;

    // Duplex column, or the fallback for method 0.
    EXPECT_TRUE(IsDuplexInsert(0, TRUE));
    EXPECT_FALSE(IsDuplexInsert(0, FALSE));
    EXPECT_TRUE(IsDuplexInsert(3, FALSE));
    EXPECT_FALSE(IsDuplexInsert(1, TRUE));
    EXPECT_FALSE(IsDuplexInsert(20, TRUE));
    EXPECT_TRUE(IsDuplexInsert(24, FALSE));

    // Methods 10 and 11 carry their attributes in the opposite order of 4 and 5.
    EXPECT_EQ(GetBackCoverMode(4), 2);
    EXPECT_EQ(GetBackCoverMode(5), 0);
    EXPECT_EQ(GetBackCoverMode(10), 0);
    EXPECT_EQ(GetBackCoverMode(11), 2);
    EXPECT_EQ(GetPagesNeeded(9, TRUE), 2);
    EXPECT_EQ(GetPagesNeeded(12, FALSE), 2);
    EXPECT_TRUE(IsBlankInsert(21));
    EXPECT_FALSE(IsBlankInsert(22));
    EXPECT_EQ(GetMethodAttrib(25), nullptr);

    // Commands exist for 1..24 only.
    EXPECT_EQ(GetInsertCommand(0), nullptr);
    EXPECT_EQ(GetInsertCommand(25), nullptr);
    const INSCMD* c11 = GetInsertCommand(11);
    ASSERT_TRUE(c11);
    EXPECT_EQ(c11->action, 3);
    EXPECT_EQ(c11->eject, 0);
    EXPECT_EQ(c11->sides, 2);
    const INSCMD* c21 = GetInsertCommand(21);
    ASSERT_TRUE(c21);
    EXPECT_EQ(c21->action, 1);
    EXPECT_EQ(c21->eject, 1);
    EXPECT_EQ(c21->sides, 2);

    // The duplex maps; a kind outside them is kept.
    const LONG simplex[6] = {0, 1, 1, 1, 1, 0}, duplex[6] = {5, 4, 2, 3, 4, 5};
    for (LONG k = 0; k < 6; k++) {
        EXPECT_EQ(LookupInsertWithDuplex(0, k), simplex[k]);
        EXPECT_EQ(LookupInsertWithDuplex(1, k), duplex[k]);
    }
    EXPECT_EQ(LookupInsertWithDuplex(1, 9), 9);
}

TEST_F(InsertTables, CurrentSidePrinted) {
    SplJob j;
    PAPERSELINFO dup = Sel(2), simplex = Sel(1);
    struct Case {
        LONG subpages;
        const PAPERSELINFO* psi;
        LONG method;
        BOOL printed;
    } cases[] = {
        {0, &dup, 2, TRUE},    // front side printed
        {1, &dup, 2, FALSE},
        {0, &dup, 5, FALSE},   // back side printed
        {1, &dup, 5, TRUE},
        {1, &dup, 6, TRUE},    // both
        {0, &dup, 1, FALSE},   // blank
        {1, &simplex, 5, FALSE},  // simplex: always the front
    };
    for (const Case& c : cases) {
        j.umpd->subpageCount = c.subpages;
        EXPECT_EQ(IsCurrentSidePrinted(j.umpd, c.psi, c.method), c.printed) << c.subpages << " " << c.method;
    }
}

// ---- the list's order -----------------------------------------------------------------------

TEST_F(InsertTables, ListOrder) {
    // Page ascending; a page's blank inserts first; then the method.
    std::vector<INSERTPAGE> rows = {
        {2, 3, 0, 11}, {6, 1, 0, 15}, {1, 3, 1, 3}, {3, 0, 0, 5}, {2, 1, 0, 11}, {7, 1, 0, 3}, {1, 1, 0, 1},
    };
    qsort_settings(rows.data(), (LONG)rows.size());
    std::vector<std::pair<LONG, LONG>> order;
    for (const INSERTPAGE& r : rows) order.push_back({r.insPage, r.insMethod});
    std::vector<std::pair<LONG, LONG>> want = {{0, 3}, {1, 1}, {1, 7}, {1, 2}, {1, 6}, {3, 1}, {3, 2}};
    EXPECT_EQ(order, want);

    // Many equal rows, which a fixed work stack could not take, sort fully;
    // equal rows keep their order.
    std::vector<INSERTPAGE> many;
    for (LONG i = 0; i < 600; i++) many.push_back({i % 3 == 0 ? 2 : 1, i % 2 ? 5 : 4, i, 0});
    qsort_settings(many.data(), (LONG)many.size());
    for (size_t i = 1; i < many.size(); i++) {
        ASSERT_LE(compare(&many[i - 1], &many[i]), 0) << i;
        if (compare(&many[i - 1], &many[i]) == 0) {
            ASSERT_LT(many[i - 1].insTray, many[i].insTray) << i;
        }
    }
    EXPECT_EQ(many.front().insPage, 4);
    EXPECT_EQ(many.back().insPage, 5);
}

// ---- whole jobs ---------------------------------------------------------------------------

void Page(SplJob& j, LONG index) {
    j.umpd->pageCount = index;
    ASSERT_TRUE(WriteHeaders(j.umpd));
    FlushCmdBuf(j.umpd);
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

// Per BeginPage: its media source (-1 when not sent) and the page-type
// comment after it ("" none).
struct Side {
    LONG tray;
    std::string type;
    bool operator==(const Side& o) const { return tray == o.tray && type == o.type; }
};
std::ostream& operator<<(std::ostream& os, const Side& s) { return os << "{" << s.tray << "," << s.type << "}"; }

std::vector<Side> Sides(const std::string& out) {
    XLStream s = XL_Parse(out);
    EXPECT_TRUE(s.errors.empty());
    std::vector<Side> sides;
    for (const XLItem* it : s.operators()) {
        if (it->name() == "BeginPage") sides.push_back({(LONG)it->num(XLA_MediaSource), ""});
        if (it->name() == "Comment" && !sides.empty() && it->attr(XLA_CommentData))
            sides.back().type = it->attr(XLA_CommentData)->value.bytes;
    }
    return sides;
}

void InsertCodes(dditest::ModelConfig& m) {
    m.ansi(SECT_INSKEY, {"K="});
    std::vector<std::string> codes = {"Normal", "FrontCover", "BackCover", "Blank", "T4", "T5", "T6", "T7",
                                      "T8",     "T9",         "T10",       "Printed", "T12", "T13", "T14",
                                      "T15",    "T16",        "Dummy"};
    m.ansi(SECT_INSCODES, codes);
}

TEST_F(Inserts, FrontCoverOnly) {
    SplJob j(InsertCodes);
    j.dm->frontCover = COVER_ENABLED | (0 << COVER_TYPESHIFT) | 2;  // kind 0, tray index 2 (select 2)
    PAPERSELINFO psi = Sel(1);
    INSERTPAGE* row = _GetInsertPage(j.umpd, 0, &psi);
    ASSERT_TRUE(row);
    EXPECT_EQ(j.umpd->insertList.rowCount, 1);
    EXPECT_EQ(row->insMethod, 1);
    EXPECT_EQ(row->insPage, 0);
    EXPECT_EQ(row->insTray, 2);
    EXPECT_EQ(row->insType, 1);
    EXPECT_EQ(j.umpd->frontCoverMethod, 1);
    _ClearInsertPages(&j.umpd->insertList);
    EXPECT_EQ(j.umpd->insertList.cursor, -1);
    EXPECT_EQ(j.umpd->insertList.insRows, 0u);

    // In a job: one blank simplex sheet from tray 2 before the first page,
    // marked as front cover, and only once.
    for (LONG p = 0; p < 2; p++) {
        Page(j, p);
        EndPage(j);
    }
    EndJob(j);
    std::vector<Side> want = {{2, "K=FrontCover"}, {7, ""}, {-1, ""}};
    EXPECT_EQ(Sides(j.out()), want);
    EXPECT_EQ(j.umpd->curInsert, 0u);
}

// The recording plug-in as the plug-in of the fixture's printer.
struct InsertPlugin {
    HMODULE module = 0;
    PFN_TP_SetInserts setInserts = nullptr;
    PFN_TP_Count count = nullptr;
    InsertPlugin() {
        DWORD needed = 0;
        GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed);
        std::u16string d(needed / 2 + 1, u'\0');
        GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(d.data()), needed, &needed);
        d.resize(std::char_traits<char16_t>::length(d.c_str()));
        std::u16string dll = d + u"\\3\\insplug.DLL";
        std::string dst = PLAT_MapPath(dll.c_str());
        std::error_code ec;
        fs::create_directories(fs::path(dst).parent_path(), ec);
        fs::copy_file(std::string(NARVO_BIN_DIR) + "/plugins/tpfull.DLL", dst, fs::copy_options::overwrite_existing,
                      ec);
        EXPECT_TRUE(PLAT_InstallPrinter(u"Spool Printer", kPort, u"Narvo Mono", (d + u"\\3\\insplug.pdd").c_str()));
        module = LoadLibraryW(dll.c_str());
        if (!module) return;
        auto bind = [&](auto& f, const char* name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(
                reinterpret_cast<void (*)(void)>(GetProcAddress(module, name)));
        };
        PFN_TP_Reset reset = nullptr;
        bind(reset, "TP_Reset");
        bind(setInserts, "TP_SetInserts");
        bind(count, "TP_Count");
        if (reset) reset();
    }
    ~InsertPlugin() {
        if (module) FreeLibrary(module);
    }
};

TEST_F(Inserts, PluginBlankAndPrintedOnOnePage) {
    SplJob j(InsertCodes);
    InsertPlugin plug;
    ASSERT_TRUE(plug.module && plug.setInserts);
    // Page 1: a printed insert (kind 1, tray index 1) and a blank one (kind
    // 0, tray index 9 which the configuration does not have); the plug-in's
    // count says nothing about the rows it delivers.
    TPINSERT rows[] = {{1, 1, 1}, {1, 9, 0}};
    plug.setInserts(rows, 2, 40);
    j.dm->layoutFlags |= LAYOUTF_SHEETINSERTION;
    PAPERSELINFO psi = Sel(1);
    ASSERT_TRUE(_ReadInsertPages(j.umpd, &psi));
    ASSERT_EQ(j.umpd->insertList.rowCount, 2);
    INSERTPAGE* list = static_cast<INSERTPAGE*>(GlobalLock(j.umpd->insertList.insRows));
    ASSERT_TRUE(list);
    EXPECT_EQ(list[0].insMethod, 1);  // blank first
    EXPECT_EQ(list[0].insType, 3);
    EXPECT_EQ(list[1].insMethod, 2);
    EXPECT_EQ(list[1].insType, 11);
    GlobalUnlock(j.umpd->insertList.insRows);
    EXPECT_EQ(plug.count("OEM_GetIPPInfo"), 2);

    // In a job: the blank sheet (no tray of its own: the page's), then the
    // page itself on the printed insert's tray, marked as printed insert.
    for (LONG p = 0; p < 2; p++) {
        Page(j, p);
        EndPage(j);
    }
    EndJob(j);
    std::vector<Side> want = {{7, "K=Blank"}, {1, "K=Printed"}, {7, ""}};
    EXPECT_EQ(Sides(j.out()), want);
    EXPECT_EQ(j.umpd->curInsert, 0u);
}

TEST_F(Inserts, PerfectBoundPadding) {
    struct Case {
        BYTE bundle;
        DWORD pages, sheets;
    } cases[] = {
        {4, 6, 8},  // two blank sheets complete the second bundle
        {4, 8, 8},
        {0, 6, 6},  // a bundle of 0 pads nothing
        {9, 6, 6},  // fewer sheets than a bundle: one bundle of them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundle);
        // Tray select values that are not their own indexes: a padding
        // sheet keeps the selection's select value 2 (index 2 would be 1).
        SplJob j([](dditest::ModelConfig& m) { m.wide(SECT_TRAY_INVOKE, {u"2", u"5", u"1"}); });
        j.layout().layoutInfo.layoutMode = SORTMODE_BUNDLEBOOKLET;
        j.dm->bundleSize = c.bundle;
        j.dm->layoutFlags |= LAYOUTF_PERFECTBOUNDPAD;
        j.umpd->pdlCommentLevel = 0;
        ASSERT_TRUE(SORTStartJob(j.umpd));
        for (DWORD p = 0; p < c.pages; p++) {
            Page(j, (LONG)p);
            EndPage(j);
        }
        EXPECT_EQ(j.sort()->recordedSheets, c.pages);
        EndJob(j);
        EXPECT_EQ(j.sort()->recordedSheets, c.sheets);
        EXPECT_EQ(j.umpd->lastPSI[17], 2);
        EXPECT_EQ(j.umpd->curInsert, 0u);
    }
}

// A sheet count that no recording advances still pads only the sheets
// missing from the bundle, sent straight to the spooler.
TEST_F(Inserts, PaddingWithoutRecording) {
    SplJob j;
    j.layout().layoutInfo.layoutMode = SORTMODE_BUNDLEBOOKLET;
    j.dm->bundleSize = 4;
    j.dm->layoutFlags |= LAYOUTF_PERFECTBOUNDPAD;
    Page(j, 0);
    EndPage(j);
    j.sort()->recordedSheets = 6;
    EndJob(j);
    EXPECT_EQ(j.sort()->recordedSheets, 6u);
    EXPECT_EQ(Sides(j.out()).size(), 3u);  // the page and two padding sheets
}

TEST_F(Inserts, BackCover) {
    struct Case {
        const char* name;
        LONG sortMode;
        WORD backCover;
        std::vector<Side> sides;
    } cases[] = {
        // Own sheet: the cover's tray index 2 is select value 1.
        {"no sorting", 0, COVER_ENABLED | 2, {{2, ""}, {1, "K=BackCover"}}},
        // A booklet's back cover takes the selection's tray, select value 2
        // as it is (index 2 would give 1).
        {"booklet", SORTMODE_BOOKLET, COVER_ENABLED | 2, {{2, ""}, {-1, "K=Dummy"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplJob j([](dditest::ModelConfig& m) {
            InsertCodes(m);
            m.wide(SECT_TRAY_INVOKE, {u"2", u"5", u"1"});
        });
        j.layout().layoutInfo.layoutMode = c.sortMode;
        j.dm->backCover = c.backCover;
        Page(j, 0);
        EndPage(j);
        EndJob(j);
        EXPECT_EQ(Sides(j.out()), c.sides);
        EXPECT_EQ(j.umpd->backCoverMethod, c.sortMode ? 7 : 1);
        EXPECT_EQ(j.umpd->curInsert, 0u);
    }
}

// The next page needs another tray while the back of a duplex sheet is
// due: the back side is written blank first, as a filler.
TEST_F(Inserts, TrayChangeFillsTheDueBackSide) {
    SplJob j(InsertCodes);
    j.dm->dm.dmDuplex = 2;
    Page(j, 0);
    EndPage(j);
    j.dm->paperSourceIndex = 1;  // select value 1
    Page(j, 1);
    EndPage(j);
    EndJob(j);
    std::vector<Side> want = {{7, ""}, {-1, "K=Dummy"}, {1, ""}};
    EXPECT_EQ(Sides(j.out()), want);
    EXPECT_EQ(j.umpd->curInsert, 0u);
}

// Without memory for the rows the job runs without inserts or covers.
TEST_F(Inserts, RowsCannotBeAllocated) {
    SplJob j;
    j.dm->frontCover = COVER_ENABLED | 1;
    PAPERSELINFO psi = Sel(1);
    PLAT_FailAllocAt(1);
    EXPECT_EQ(_ReadInsertPages(j.umpd, &psi), nullptr);
    PLAT_FailAllocAt(0);
    EXPECT_EQ(j.umpd->insertList.rowCount, 0);
    EXPECT_EQ(j.umpd->insertList.insRows, 0u);
    EXPECT_EQ(j.umpd->frontCoverMethod, 0);
    EXPECT_EQ(_GetInsertPage(nullptr, 0, &psi), nullptr);
    EXPECT_EQ(_ReadInsertPages(nullptr, &psi), nullptr);
    _ClearInsertPages(nullptr);
}

}  // namespace
