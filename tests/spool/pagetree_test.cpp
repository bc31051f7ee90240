// The page tree: its shape from the tag records, navigation by depth,
// replicas, malformed recordings and the replay of a tree.
#include "sortrec.h"

using namespace spltest;

namespace {

using PageTree = SpoolOut;

const char kOnePage[] =
    "CSortDoc{CTag,_,CBundleList{CSheetList{CSheet{CPage{CTag,CPSI,CSideList{CSide{_,CSubPage (0){CHdr,"
    "CProperties,CTag}}},CTag}}}},CTag}";

// The one-page simplex job of the recorder: 1, 0, 3, 4, 0, 10, 0, 6, 12,
// 0, 0, 5, 0, 0, 2, 0.
TEST_F(PageTree, OnePageJobBuildsItsShapeAndReplays) {
    SortJob j(SORTMODE_INTERLEAVE);
    SortRec r;
    r.jobHeader();
    r.sheet({{"P1"}});
    r.jobFooter();
    std::vector<DWORD> codes;
    for (auto& t : r.tags) codes.push_back(t.tag);
    ASSERT_EQ(codes, (std::vector<DWORD>{1, 0, 3, 4, 0, 10, 0, 6, 12, 0, 0, 5, 0, 0, 2, 0}));
    CSortDoc* d = j.Tree(r, 1, -1, 1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Shape(d), kOnePage);
    // The last record's range is empty.
    EXPECT_EQ(static_cast<CContainerTag*>(d)->GetItemAt(3)->GetDataSize(), r.data.size() - r.tags[14].offset);
    ASSERT_TRUE(d->Write(j.umpd, j.sort()->hDataFile));
    std::string out = j.out();
    EXPECT_EQ(Labels(out), "J P1 / Z");
    // Between the job header and the drawing: a page header made afresh.
    size_t a = out.find("[[J]]") + 5, b = out.find("[[P1]]");
    XLStream hdr = XL_Parse(out.substr(a, b - a), true);
    EXPECT_TRUE(hdr.errors.empty());
    EXPECT_EQ(hdr.opNames().rfind("BeginPage", 0), 0u) << hdr.opNames();
    // The properties record is never replayed.
    EXPECT_EQ(out.find(std::string("\0\0\0\0\1\0\0\0", 8)), std::string::npos);
    delete d;
}

TEST_F(PageTree, SheetsPagesAndBundles) {
    struct Case {
        const char* name;
        int sheetsPerBundle;
        std::vector<std::vector<std::vector<std::string>>> sheets;  // sheets of pages of subpages
        int recordedSheets;
        std::vector<int> sheetLists;  // sheets of each bundle
        std::vector<int> pagesPerSheet;
    } cases[] = {
        {"duplex sheet", 1, {{{"1"}, {"2"}}}, 1, {1}, {2}},
        {"five sheets in bundles of two", 2, {{{"1"}}, {{"2"}}, {{"3"}}, {{"4"}}, {{"5"}}}, 5, {2, 2, 1}, {1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SortJob j(SORTMODE_INTERLEAVE);
        SortRec r;
        r.job(c.sheets);
        CSortDoc* d = j.Tree(r, c.recordedSheets, -1, c.sheetsPerBundle);
        ASSERT_NE(d, nullptr);
        CContainerTag* bl = static_cast<CContainerTag*>(d->GetItem(0, 0));
        ASSERT_NE(bl, nullptr);
        EXPECT_EQ(bl->GetCapacity(), c.recordedSheets / c.sheetsPerBundle + 1);
        std::vector<int> lists, pages;
        for (int i = 0; CTag* sl = d->GetItem(1, i); i++) lists.push_back(sl->CountItems(0, 1));
        for (int i = 0; CTag* sh = d->GetItem(2, i); i++) pages.push_back(sh->CountItems(0, 1));
        EXPECT_EQ(lists, c.sheetLists);
        EXPECT_EQ(pages, c.pagesPerSheet);
        EXPECT_EQ(d->GetItem(1, (int)lists.size()), nullptr);  // the count itself addresses nothing
        EXPECT_EQ(d->CountItems(6, 1), (int)pages.size() * (pages[0]));
        delete d;
    }
}

// A third page header without a sheet tag opens a new sheet.
TEST_F(PageTree, ThirdPageHeaderStartsASheet) {
    SortJob j(SORTMODE_INTERLEAVE);
    SortRec r;
    r.jobHeader();
    r.tag(SORTTAG_SHEET);
    r.page({"1"});
    r.page({"2"});
    r.page({"3"});
    r.tag(SORTTAG_ENDSECTION);
    r.jobFooter();
    CSortDoc* d = j.Tree(r, 1, -1, 1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->CountItems(2, 1), 2);
    EXPECT_EQ(d->GetItem(2, 0)->CountItems(0, 1), 2);
    EXPECT_EQ(d->GetItem(2, 1)->CountItems(0, 1), 1);
    // Two bundles' worth of room were given; the second sheet opened a new list.
    EXPECT_EQ(d->CountItems(1, 1), 2);
    delete d;
}

// Navigation: positions, counts, replacement and replicas.
TEST_F(PageTree, GetSetLocateAndReplicate) {
    SortJob j(SORTMODE_INTERLEAVE);
    SortRec r;
    r.jobHeader();
    r.sheet({{"1", "2"}, {"3", "4"}});
    r.sheet({{"5", "6"}, {"7", "8"}});
    r.jobFooter();
    CSortDoc* d = j.Tree(r, 2, 2, 2);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->CountItems(2, 1), 2);  // sheets
    EXPECT_EQ(d->CountItems(3, 1), 4);  // pages
    EXPECT_EQ(d->CountItems(5, 1), 8);  // sides
    EXPECT_EQ(d->CountItems(6, 1), 8);  // subpages
    EXPECT_EQ(d->GetItem(6, 8), nullptr);
    EXPECT_EQ(d->GetItem(6, -1), nullptr);
    // The second sheet's subpages are at positions 1..4 of that sheet.
    CTag* sheet = d->GetItem(2, 1);
    for (int k = 0; k < 4; k++) {
        int counter = 0;
        EXPECT_TRUE(sheet->Locate(d->GetItem(6, 4 + k), 4, &counter));
        EXPECT_EQ(counter, k + 1);
    }
    int counter = 0;
    EXPECT_FALSE(sheet->Locate(d->GetItem(6, 0), 4, &counter));
    // A position beyond the count replaces nothing.
    CTag* spare = new CTag;
    EXPECT_EQ(d->SetItem(6, 8, spare), nullptr);
    delete spare;
    // Replacing a node hands back the old one and re-parents the new one.
    CTag* side0 = d->GetItem(5, 0);
    CTag* side7 = d->GetItem(5, 7);
    CTag* copy = side7->Replicate(side0->GetOwner());
    ASSERT_NE(copy, nullptr);
    // Empty slots are not reproduced.
    EXPECT_EQ(Shape(copy), "CSide{CSubPage (0){CHdr,CProperties,CTag}}");
    EXPECT_EQ(Shape(side7), "CSide{_,CSubPage (0){CHdr,CProperties,CTag}}");
    EXPECT_EQ(d->SetItem(5, 0, copy), side0);
    EXPECT_EQ(copy->GetOwner(), side0->GetOwner());
    delete side0;
    ASSERT_TRUE(d->Write(j.umpd, j.sort()->hDataFile));
    EXPECT_EQ(Labels(j.out()), "J 8 2 / 3 4 / 5 6 / 7 8 / Z");
    // DelCurrent removes the i-th page.
    DelCurrent(d, 3, 1);
    EXPECT_EQ(d->CountItems(3, 1), 3);
    delete d;
}

// Broken recordings fail to build and leave no memory behind.
TEST_F(PageTree, MalformedTagFilesFail) {
    struct Case {
        const char* name;
        std::vector<SORTTAGREC> tags;
    } cases[] = {
        {"page footer at the root", {{1, 0}, {0, 4}, {5, 4}}},
        {"subpage at the root", {{6, 0}}},
        {"unknown tag at the root", {{1, 0}, {0, 4}, {99, 4}}},
        {"closing tag at the root", {{0, 0}, {0, 0}}},
        {"offsets going back", {{1, 0}, {0, 20}, {3, 10}, {2, 30}, {0, 40}}},
        {"subpage without room",
         {{1, 0}, {0, 4}, {3, 4}, {4, 4}, {0, 4}, {6, 4}, {7, 4}, {0, 4}, {7, 4}, {0, 4}, {7, 4}, {0, 4}, {7, 4},
          {0, 4}, {7, 4}, {0, 4}, {7, 4}, {0, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SortJob j(SORTMODE_INTERLEAVE);
        SortRec r;
        r.tags = c.tags;
        r.data = std::string(64, 'x');
        r.store(j.sort());
        LONG before = PLAT_GlobalLiveBlocks();
        CSortDoc* d = NewSortDoc(1, -1, 1);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->Read(j.sort()->hTagFile));
        delete d;
        EXPECT_EQ(PLAT_GlobalLiveBlocks(), before);
    }
    // No handle.
    CSortDoc* d = NewSortDoc(1, -1, 1);
    EXPECT_FALSE(d->Read(0));
    delete d;
}

// Memory running out at any node ends the build cleanly.
TEST_F(PageTree, AllocationFailuresEndTheBuild) {
    SortJob j(SORTMODE_INTERLEAVE);
    SortRec r;
    r.jobHeader();
    r.sheet({{"1", "2"}, {"3", "4"}});
    r.jobFooter();
    r.store(j.sort());
    LONG before = PLAT_GlobalLiveBlocks();
    int failures = 0;
    for (int k = 1; k < 80; k++) {
        PLAT_FailAllocAt(k);
        CSortDoc* d = NewSortDoc(1, 2, 1);
        if (d) {
            if (!d->Read(j.sort()->hTagFile)) failures++;
            delete d;
        } else {
            failures++;
        }
        PLAT_FailAllocAt(0);
        EXPECT_EQ(PLAT_GlobalLiveBlocks(), before) << k;
    }
    EXPECT_GT(failures, 20);
}

// Watermark sections: the font download replays once after the job header
// (the later one), footers after the sheets; the root takes one footer per
// page however many pages there are.
TEST_F(PageTree, WatermarkSectionsMoveToTheRoot) {
    SortJob j(SORTMODE_INTERLEAVE);
    SortRec r;
    r.jobHeader();
    const int sheets = 30;
    for (int i = 0; i < sheets; i++) {
        std::string n = std::to_string(i);
        r.tag(SORTTAG_SHEET);
        r.tag(SORTTAG_PAGEHEADER);
        r.tag(SORTTAG_ENDSECTION);
        r.tag(SORTTAG_PAPERSEL);
        r.data.append(reinterpret_cast<const char*>(&r.psi), sizeof r.psi);
        r.tag(SORTTAG_ENDSECTION);
        r.tag(SORTTAG_SUBPAGE);
        r.tag(SORTTAG_PAGEPROPS);
        PAGEPROPS p{0, 1, 0};
        r.data.append(reinterpret_cast<const char*>(&p), sizeof p);
        r.tag(SORTTAG_ENDSECTION);
        r.label("a" + n);
        if (i < 2) {
            r.tag(SORTTAG_WMHEADER);
            r.label("F" + n);
            r.tag(SORTTAG_ENDSECTION);
        }
        if (i % 2 == 0) {  // inside the subpage
            r.tag(SORTTAG_WMFOOTER);
            r.label("W" + n);
            r.tag(SORTTAG_ENDSECTION);
        }
        r.label("b" + n);
        r.tag(SORTTAG_ENDSECTION);
        if (i % 2 == 1) {  // after the subpage, on the side
            r.tag(SORTTAG_WMFOOTER);
            r.label("W" + n);
            r.tag(SORTTAG_ENDSECTION);
        }
        r.tag(SORTTAG_PAGEFOOTER);
        r.label("/");
        r.tag(SORTTAG_ENDSECTION);
        r.tag(SORTTAG_ENDSECTION);
    }
    r.jobFooter();
    CSortDoc* d = j.Tree(r, sheets, -1, sheets);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetCapacity() >= 2 + 1 + sheets + 1, true);
    // Placeholders count nowhere.
    int counter = 0;
    EXPECT_TRUE(d->GetItem(2, 1)->Locate(d->GetItem(6, 1), 4, &counter));
    EXPECT_EQ(counter, 1);
    ASSERT_TRUE(d->Write(j.umpd, j.sort()->hDataFile));
    std::string want = "J F1";
    for (int i = 0; i < sheets; i++) want += " a" + std::to_string(i) + " b" + std::to_string(i) + " /";
    for (int i = 0; i < sheets; i++) want += " W" + std::to_string(i);
    EXPECT_EQ(Labels(j.out()), want + " Z");
    delete d;
}

// Counts are exact past 32767.
TEST_F(PageTree, LargeCountsAreExact) {
    const int n = 33000;
    CSortDoc* d = NewSortDoc(n, -1, n);
    ASSERT_NE(d, nullptr);
    CTag* bl = d->AddItem(d, SORTTAG_SHEET, 0, 0);  // bundle list, sheet list, sheet
    ASSERT_NE(bl, nullptr);
    CContainerTag* list = static_cast<CContainerTag*>(bl->GetOwner());
    for (int i = 1; i < n; i++) ASSERT_NE(list->AddItem(d, SORTTAG_SHEET, 0, 0), nullptr);
    EXPECT_EQ(d->CountItems(2, 1), n);
    EXPECT_NE(d->GetItem(2, n - 1), nullptr);
    EXPECT_EQ(d->GetItem(2, n), nullptr);
    delete d;
}

// A page whose selection cannot be read stops the replay there.
TEST_F(PageTree, UnreadableSelectionStopsTheReplay) {
    SortJob j(SORTMODE_INTERLEAVE);
    SortRec r;
    r.jobHeader();
    r.sheet({{"1"}});
    r.sheet({{"2"}});
    r.jobFooter();
    // The second page's selection record is cut to 10 bytes.
    size_t second = 0;
    int seen = 0;
    for (size_t i = 0; i < r.tags.size(); i++)
        if (r.tags[i].tag == SORTTAG_PAPERSEL && ++seen == 2) second = i;
    ASSERT_GT(second, 0u);
    DWORD cut = 74;
    r.data.erase(r.tags[second].offset + 10, cut);
    for (size_t i = second + 1; i < r.tags.size(); i++) r.tags[i].offset -= cut;
    CSortDoc* d = j.Tree(r, 2, -1, 2);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->Write(j.umpd, j.sort()->hDataFile));
    EXPECT_EQ(Labels(j.out()), "J 1 /");
    delete d;
}

}  // namespace
