// The page-layout record of a job: what the DEVMODE's layout settings make
// of it at the document start, how each page start re-evaluates the paper,
// and the paper formats it is built from.
#include <cstring>
#include <functional>

#include "layoutfixture.h"

namespace {

// A 32-bit value of the layout image inside the device record, by its
// offset in the record: the bytes the spool side copies.
LONG At(LayoutJob& job, size_t offset) {
    LONG v;
    // The LONG is copied out with memcpy because the address is plain byte arithmetic, so no cast
    // has to assume an aligned LONG there. The offset counts from the start of the layout image,
    // not of the device record.
    std::memcpy(&v, reinterpret_cast<const BYTE*>(job.get()) + offsetof(PDEV, layout) + offset, sizeof v);
    return v;
}

// kPsi and kLi are bases to which a field's own offset is added: the zoom is at kLi + 40 = 524.
// The 21 LONGs of the paper selection take 84 bytes, so 400 + 84 = 484 is where kLi begins. A
// field inserted before one of these places shifts the numbers.
constexpr size_t kNupCount = 324, kMode = 556, kPsi = 400, kLi = 484;
constexpr DWORD kDestSheet = 0x40;  // layoutFlags: the sheet is the output paper size

// The values are in 1/720 inch, in the order left, top, right, bottom. At the fixture's 600 dpi,
// 720 becomes 720 x 600 / 720 = 600 pixels in the record.
void Margins(DRVDEVMODE* d, WORD left, WORD top, WORD right, WORD bottom) {
    d->nupLeftMargin = left;
    d->nupTopMargin = top;
    d->nupRightMargin = right;
    d->nupBottomMargin = bottom;
}

// A row changes the fixture's default DEVMODE through set before the document starts, then names
// the expected results. A nupCount of -1 means that layout processing is off. The check function
// may be null when count, mode word and routing say enough.
struct DevmodeCase {
    const char* what;
    std::function<void(DRVDEVMODE*)> set;
    LONG nupCount;
    DWORD mode;
    bool recorded;
    std::function<void(LayoutJob&)> check;
};

using LayoutRecord = LayoutTest;

// Count and routing are separate results. The back cover and reversed bin rows have layout off at
// -1, yet their page content goes to the record channel, because in this table recorded is true
// exactly where the mode word is not 0.
TEST_F(LayoutRecord, DevmodeSettingsGiveTheRecordAndTheRouting) {
    const DevmodeCase cases[] = {
        {"pages per sheet 0 and nothing else", [](DRVDEVMODE* d) { d->pagesPerSheet = 0; }, -1, 0, false,
         nullptr},
        {"pages per sheet 1 and nothing else", [](DRVDEVMODE*) {}, -1, 0, false, nullptr},
        {"pages per sheet 0 with a margin counts as 1",
         [](DRVDEVMODE* d) {
             d->pagesPerSheet = 0;
             Margins(d, 720, 0, 0, 0);
         },
         1, 0, false,
         [](LayoutJob& j) {
             EXPECT_EQ(At(j, kLi + 24), 600);  // marginLeft in pixels
             EXPECT_EQ(At(j, kLi + 40), 100);  // zoom: full size inside the margins
             EXPECT_EQ(At(j, kLi + 12), 0);    // paper follows the pages
             EXPECT_EQ(At(j, kLi + 68), 1);    // fitted by the printable area
         }},
        {"mode 5 becomes booklet 1 with the swap flag", [](DRVDEVMODE* d) { d->bookletMode = 5; }, 2, 0xC01, true,
         [](LayoutJob& j) {
             EXPECT_EQ(j.layout().layoutInfo.swapFlag, 1);
             // LayoutJob asks for simplex, so the short-edge duplex comes from the booklet mode
             // and not from dmDuplex.
             EXPECT_EQ(j.layout().psi.duplex, PSI_SHORTEDGE);
             EXPECT_EQ(j.layout().layoutInfo.paperLocked, 1);
             EXPECT_EQ(j.layout().layoutInfo.fitPrintable, 1);
         }},
        {"mode 6 becomes bundle booklet 4 with the swap flag", [](DRVDEVMODE* d) { d->bookletMode = 6; }, 2, 0x004,
         true,
         [](LayoutJob& j) {
             EXPECT_EQ(j.layout().layoutInfo.swapFlag, 1);
             EXPECT_EQ(j.layout().layoutInfo.interleaveCopy, 0);
             EXPECT_EQ(j.layout().psi.duplex, PSI_SHORTEDGE);
         }},
        {"mode 8 becomes interleave 7 with the copy flag and lays out like 0",
         [](DRVDEVMODE* d) {
             d->bookletMode = 8;
             d->pagesPerSheet = 2;
         },
         2, 0x007, true,
         [](LayoutJob& j) {
             EXPECT_EQ(j.layout().layoutInfo.interleaveCopy, 1);
             EXPECT_EQ(j.layout().layoutInfo.swapFlag, 0);
             // Unlike the two booklet rows before it, this mode leaves the job simplex.
             EXPECT_EQ(j.layout().psi.duplex, PSI_SIMPLEX);
         }},
        {"booklet on a landscape document",
         [](DRVDEVMODE* d) {
             d->bookletMode = 1;
             d->dm.dmOrientation = 2;
             d->layoutFlags = 0x8 | 0x10 | 0x20;
             Margins(d, 720, 360, 1440, 1080);  // 600, 300, 1200, 900 px
         },
         2, 0xC01, true,
         [](LayoutJob& j) {
             const LayoutInfo& li = j.layout().layoutInfo;
             // The landscape document goes on a portrait sheet, so the margins move round one
             // edge: left takes the old top (300), top the old right (1200), right the old bottom
             // (900) and bottom the old left (600).
             EXPECT_EQ(li.marginLeft, 300);
             EXPECT_EQ(li.marginTop, 1200);
             EXPECT_EQ(li.marginRight, 900);
             EXPECT_EQ(li.marginBottom, 600);
             // The DEVMODE says landscape (2), but the selection for the sheet is portrait.
             EXPECT_EQ(At(j, kPsi + 60), 1);  // orientation
             EXPECT_EQ(At(j, kPsi + 64), 3);  // duplex
             EXPECT_EQ(li.acrossFirst, 1);
             EXPECT_EQ(li.topToBottom, 1);
             EXPECT_EQ(li.leftToRight, 1);
         }},
        {"zoom with both placement bytes 0 is one page per sheet",
         [](DRVDEVMODE* d) {
             d->layoutFlags = LAYOUTF_ZOOM;
             d->zoomPercent = 150;
             // A count of 4 is asked for so that the expected 1 can come only from the zoom rule,
             // not from the default.
             d->pagesPerSheet = 4;
         },
         1, 0, false,
         [](LayoutJob& j) {
             EXPECT_EQ(j.layout().layoutInfo.zoom, 150);
             EXPECT_EQ(j.layout().layoutInfo.paperLocked, 0);
         }},
        {"zoom with a placement byte keeps the N-up count",
         [](DRVDEVMODE* d) {
             d->layoutFlags = LAYOUTF_ZOOM;
             d->zoomPercent = 150;
             // This byte is the one difference from the row before, and it changes the expected
             // count from 1 to 4.
             d->zoomPlacement[0] = 5;
             d->pagesPerSheet = 4;
         },
         4, 0, false, [](LayoutJob& j) { EXPECT_EQ(j.layout().layoutInfo.zoom, 150); }},
        {"margins only, locking bit clear",
         [](DRVDEVMODE* d) { Margins(d, 0, 0, 720, 0); }, 1, 0, false,
         [](LayoutJob& j) {
             EXPECT_EQ(j.layout().layoutInfo.zoom, 100);
             EXPECT_EQ(j.layout().layoutInfo.paperLocked, 0);
         }},
        {"margins only, locking bit set",
         [](DRVDEVMODE* d) {
             Margins(d, 0, 0, 720, 0);
             // The same margin as in the row before, now with bit 0x2000: the recorded zoom goes
             // from 100 to 0 and the paper becomes locked.
             d->layoutFlags = 0x2000;
         },
         1, 0, false,
         [](LayoutJob& j) {
             EXPECT_EQ(j.layout().layoutInfo.zoom, 0);
             EXPECT_EQ(j.layout().layoutInfo.paperLocked, 1);
         }},
        {"custom paper 8000 x 6000 in portrait",
         [](DRVDEVMODE* d) {
             d->dm.dmPaperSize = 256;
             d->paperSizeIndex = 2;
             // The size is entered with the longer side as its width. Portrait still has to put
             // the shorter side across, which gives 6000 x 8000.
             d->customWidth = 8000;
             d->customHeight = 6000;
             Margins(d, 720, 0, 0, 0);
         },
         1, 0, false,
         [](LayoutJob& j) {
             EXPECT_EQ(At(j, kPsi + 0), 256);
             EXPECT_EQ(At(j, kPsi + 4), 2);
             // The sheet's format for the selection: the shorter side across.
             PAPERFORMAT f{};
             // Id 0 makes the call choose by index, here 2, the model's custom entry. The size
             // then comes from the DEVMODE and not from the 8640 x 11520 of that entry.
             ASSERT_TRUE(GetPaperFormat(j.dm(), &f, (SHORT)j.layout().psi.paperIndex, 0, 1));
             EXPECT_EQ(f.paperWidth, 6000);
             EXPECT_EQ(f.paperHeight, 8000);
             // The model's custom margins are 72 left and right and 144 top and bottom, so 5856 x
             // 7712 remains printable.
             EXPECT_EQ(f.printableWidth, 6000 - 72 - 72);
             EXPECT_EQ(f.printableHeight, 8000 - 144 - 144);
             EXPECT_EQ(f.leftMargin, 72);
             EXPECT_EQ(f.topMargin, 144);
         }},
        {"back cover with insert type 0 clears bit 15",
         [](DRVDEVMODE* d) {
             // Bit 15 is set beforehand, so the expected 0 proves that the cover settings clear it
             // and do not merely leave it unset.
             d->bookletMode = 0x8000;
             d->backCover = COVER_ENABLED;
         },
         -1, 0, false, nullptr},
        {"back cover with insert type 2 sets bit 15",
         [](DRVDEVMODE* d) { d->backCover = COVER_ENABLED | 0x200; }, -1, 0x8000, true, nullptr},
        {"a back cover that is not enabled keeps bit 15",
         [](DRVDEVMODE* d) {
             d->bookletMode = 0x8000;
             // The insert type is 2 as in the row before, but without COVER_ENABLED it has no say
             // and the bit from bookletMode stays.
             d->backCover = 0x200;
         },
         -1, 0x8000, true, nullptr},
        {"a destination paper with no paper of twice the width",
         [](DRVDEVMODE* d) {
             // The booklet mode is set to show that a failed paper search also takes the mode word
             // back to 0, and the routing with it.
             d->bookletMode = 1;
             d->layoutFlags = 0x80;
             // Ledger is 7920 wide, so a paper 15840 wide would be needed, while the longest side
             // in the model is 12240.
             d->dm.dmPaperSize = 4;
             d->paperSizeIndex = 1;
         },
         -1, 0, false, nullptr},
        {"a destination paper of twice the width",
         [](DRVDEVMODE* d) { d->layoutFlags = 0x80; }, 1, 0, false,
         [](LayoutJob& j) {
             EXPECT_EQ(At(j, kPsi + 0), 4);  // Ledger
             EXPECT_EQ(At(j, kPsi + 4), 1);
             // Letter is 6120 wide and twice that is 12240, the long side of Ledger. The sheet
             // itself stays portrait at 7920 x 12240.
             EXPECT_EQ(j.layout().sheetFormat.paperWidth, 7920);
             EXPECT_EQ(j.layout().sheetFormat.paperHeight, 12240);
             EXPECT_EQ(j.layout().layoutInfo.zoom, 0);
             EXPECT_EQ(j.layout().layoutInfo.paperLocked, 1);
         }},
        {"an output bin that stacks in reverse sets the reversal bit",
         [](DRVDEVMODE* d) { d->paperDestIndex = 1; }, -1, 0x800, true, nullptr},
        {"selection numbers of the trays and the bin",
         [](DRVDEVMODE* d) {
             d->paperSourceIndex = 1;  // "-1 Manual"
             d->paperDestIndex = 2;    // "3 Stapler"
             d->interleaveTray = 2;    // "9 Interleave"
             // One page per sheet with no other setting would switch layout off, so a margin keeps
             // the record in use.
             Margins(d, 720, 0, 0, 0);
         },
         1, 0, false,
         [](LayoutJob& j) {
             // Bin and interleave tray are recorded by the number that leads their text, 3 and 9,
             // although both were selected by index 2. The manual tray's "-1" is expected as 1.
             EXPECT_EQ(At(j, kPsi + 68), 1);
             EXPECT_EQ(At(j, kPsi + 72), 3);
             EXPECT_EQ(At(j, kPsi + 76), 9);
             EXPECT_EQ(At(j, kPsi + 0), 1);
             EXPECT_EQ(At(j, kPsi + 60), 1);
             EXPECT_EQ(At(j, kPsi + 64), 1);
         }},
        {"a tray the configuration does not have",
         [](DRVDEVMODE* d) {
             // The model has three trays, index 0 to 2. An index past them gives tray number 0 and
             // leaves the layout running.
             d->paperSourceIndex = 9;
             Margins(d, 720, 0, 0, 0);
         },
         1, 0, false, [](LayoutJob& j) { EXPECT_EQ(j.layout().psi.inputTray, 0); }},
        {"poster",
         [](DRVDEVMODE* d) {
             d->layoutFlags = LAYOUTF_POSTER;
             d->zoomPercent = 200;
             // Count, border and the duplex below are set to be overruled: a poster is laid out as
             // one page, without border, on one side.
             d->pagesPerSheet = 4 | PPS_BORDER;
             d->dm.dmDuplex = 2;
             d->posterHorzOverlap = 72;
             d->posterTileSelections = 9;
         },
         1, 0, false,
         [](LayoutJob& j) {
             const LayoutInfo& li = j.layout().layoutInfo;
             EXPECT_EQ(li.zoom, 200);
             EXPECT_EQ(li.border, 0);
             EXPECT_EQ(li.paperLocked, 0);
             // An overlap of 72 in 1/720 inch is 72 x 600 / 720 = 60 pixels.
             EXPECT_EQ(li.posterOverlapX, 60);
             EXPECT_EQ(li.posterTiles, 9);
             EXPECT_EQ(j.layout().psi.duplex, PSI_SIMPLEX);
         }},
        {"N-up drops the poster settings and keeps the border",
         [](DRVDEVMODE* d) {
             d->pagesPerSheet = 4 | PPS_BORDER;
             d->posterHorzOverlap = 72;
             d->posterTileSelections = 9;
             // Creep is set here too, and this N-up record has to keep it at 0.
             d->creepValue = 72;
         },
         4, 0, false,
         [](LayoutJob& j) {
             const LayoutInfo& li = j.layout().layoutInfo;
             EXPECT_EQ(li.border, 1);
             EXPECT_EQ(li.posterOverlapX, 0);
             EXPECT_EQ(li.posterTiles, 0);
             EXPECT_EQ(li.creep, 0);
             EXPECT_EQ(li.fitPrintable, 0);
         }},
        {"7 pages per sheet", [](DRVDEVMODE* d) { d->pagesPerSheet = 7; }, -1, 0, false, nullptr},
    };
    for (const DevmodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutJob job;
        // The settings have to be in place before startDoc, which reads the DEVMODE to build the
        // record. A new job per row keeps one row's changes out of the next.
        c.set(job.dm());
        job.startDoc();
        EXPECT_EQ(At(job, kNupCount), c.nupCount);
        EXPECT_EQ((DWORD)At(job, kMode), c.mode);
        // The mode word is read twice, by raw offset and through the accessor, so a moved field
        // shows up even if the accessor moved with it.
        EXPECT_EQ(job.mode(), c.mode);
        // recorded() finds out by writing a byte of page data and looking for a new spool call, so
        // it must come after startDoc has set the mode word.
        EXPECT_EQ(job.recorded(), c.recorded);
        EXPECT_EQ(job.layout().curSubpage, 0u);
        if (c.check) c.check(job);
    }
}

TEST_F(LayoutRecord, PageLayoutBitOneKeepsALandscapeNupJobLandscape) {
    for (const char16_t* env : {u"0", u"2"}) {
        SCOPED_TRACE(::testing::Message() << "PageLayout " << (env[0] == u'2' ? 2 : 0));
        // The environment value belongs to the model's configuration. It is set before the job
        // exists so that the job loads the rebuilt configuration and not a cached one.
        setPageLayout(env);
        LayoutJob job;
        job.dm()->pagesPerSheet = 2;
        job.dm()->dm.dmOrientation = 2;
        Margins(job.dm(), 720, 0, 0, 0);
        job.startDoc();
        const bool kept = env[0] == u'2';
        EXPECT_EQ(job.layout().psi.orientation, kept ? 2 : 1);
        // When the job is kept landscape the left margin stays where it is. Otherwise the sheet
        // turns to portrait and the same 600 pixels become the bottom margin, as in the landscape
        // booklet row.
        EXPECT_EQ(job.layout().layoutInfo.marginLeft, kept ? 600 : 0);
        EXPECT_EQ(job.layout().layoutInfo.marginBottom, kept ? 0 : 600);
        EXPECT_EQ(job.layout().rotationIndex, kept ? 0 : 1);
    }
}

// ---- page starts -------------------------------------------------------------------------------

TEST_F(LayoutRecord, APageWithOtherPaperKeepsTheJobsModeWord) {
    // 2-up with the paper free to change, a bin that stacks in reverse and
    // a back cover: the word has bits 11 and 15 that the DEVMODE's
    // bookletMode does not have. Mode 8 adds the interleave copy flag.
    for (WORD booklet : {0, 8}) {
        SCOPED_TRACE(booklet);
        LayoutJob job;
        job.dm()->pagesPerSheet = 2;
        job.dm()->paperDestIndex = 1;
        job.dm()->backCover = COVER_ENABLED | 0x100;
        job.dm()->bookletMode = booklet;
        job.startDoc();
        // 0x8800 is bit 15 for the back cover plus bit 11 for the reverse-stacking bin. Booklet
        // mode 8 adds 7 in the low bits, which makes 0x8807.
        const DWORD word = booklet ? 0x8807 : 0x8800;
        ASSERT_EQ(job.mode(), word);
        // The paper must be unlocked here, or the Ledger request below would be ignored and the
        // re-evaluation would not be tested.
        ASSERT_EQ(job.layout().layoutInfo.paperLocked, 0);
        job.endPage();
        job.dm()->dm.dmPaperSize = 4;  // Ledger from the second page on
        job.dm()->paperSizeIndex = 1;
        job.startPage();
        EXPECT_EQ(job.layout().psi.paperId, 4);
        EXPECT_EQ(job.layout().sheetFormat.paperHeight, 7920);  // Ledger, turned for 2-up
        // The new paper makes the page start work out the layout again. A word rebuilt from
        // bookletMode alone would lose bits 11 and 15 and change the routing in mid-job.
        EXPECT_EQ(job.mode(), word);
        EXPECT_TRUE(job.recorded());
        EXPECT_EQ(job.layout().layoutInfo.interleaveCopy, booklet ? 1 : 0);
        EXPECT_EQ(job.layout().nupCount, 2);
    }
}

TEST_F(LayoutRecord, ALockedPaperOnlyChangesItsOrientation) {
    LayoutJob job;
    Margins(job.dm(), 0, 0, 720, 0);
    job.dm()->layoutFlags = 0x2000;  // margins, paper locked
    job.startDoc();
    ASSERT_EQ(job.layout().layoutInfo.paperLocked, 1);
    job.endPage();
    job.dm()->dm.dmPaperSize = 4;
    job.dm()->paperSizeIndex = 1;
    job.startPage();
    // The Ledger request is dropped because the paper is locked, so id and width are still those
    // of Letter.
    EXPECT_EQ(job.layout().psi.paperId, 1);
    EXPECT_EQ(job.layout().sheetFormat.paperWidth, 6120);
    EXPECT_EQ(job.layout().subpageOpen, 1);
    job.endPage();
    EXPECT_EQ(job.layout().subpageOpen, 0);
    // Orientation is the part of the selection that a locked sheet still follows: Letter turns and
    // its width goes from 6120 to 7920.
    job.dm()->dm.dmOrientation = 2;
    job.startPage();
    EXPECT_EQ(job.layout().psi.paperId, 1);
    EXPECT_EQ(job.layout().psi.orientation, 2);
    EXPECT_EQ(job.layout().sheetFormat.paperWidth, 7920);  // Letter, landscape
}

TEST_F(LayoutRecord, WithoutMemoryThePageKeepsTheSheet) {
    LayoutJob job;
    job.dm()->pagesPerSheet = 2;
    job.startDoc();
    job.endPage();
    job.dm()->dm.dmPaperSize = 4;
    job.dm()->paperSizeIndex = 1;
    // Counted after the setup, so an equal number after the page start shows that the failed
    // attempt released what it had taken.
    const LONG live = PLAT_GlobalLiveBlocks();
    // Armed just before the page start and reset right after it, so the document start and the
    // checks run with normal allocation.
    PLAT_FailAllocAt(1);  // the trial selection
    job.startPage();
    PLAT_FailAllocAt(0);
    EXPECT_EQ(job.layout().psi.paperId, 1);
    EXPECT_EQ(job.layout().nupCount, 2);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), live);
}

TEST_F(LayoutRecord, NothingHappensWhileAPosterTileIsCurrent) {
    LayoutJob job;
    Margins(job.dm(), 720, 0, 0, 0);
    job.startDoc();
    job.endPage();
    POSTER& ps = job.layout().poster;
    ps.columns = ps.rows = 2;
    // Tile 2, 1 of a 2 x 2 poster is current, so the page start must leave the record alone.
    ps.curColumn = 2;
    ps.curRow = 1;
    // A marker value that a new placement of the page would overwrite.
    job.layout().subpage.printOriginX = 12345;
    job.startPage();
    EXPECT_EQ(job.layout().subpageOpen, 0);
    EXPECT_EQ(job.layout().subpage.printOriginX, 12345);
}

// A paper index outside the configuration's papers gives no format to lay
// out on: layout processing goes off instead of working with a zero sheet.
TEST_F(LayoutRecord, APaperTheConfigurationCannotDescribeSwitchesLayoutOff) {
    // At the document start (a DEVMODE that selects its paper by index).
    {
        LayoutJob job;
        job.dm()->pagesPerSheet = 4;
        // Id 0 leaves the choice to the index, and 7 is outside the model's 0 to 2. An unknown id
        // other than 0 would not do, since it stands for the first paper.
        job.dm()->dm.dmPaperSize = 0;
        job.dm()->paperSizeIndex = 7;
        job.startDoc();
        EXPECT_EQ(job.layout().nupCount, -1);
        job.startPage();
        EXPECT_EQ(job.layout().subpageOpen, 0);
    }
    // On a later page of a job whose sheet is locked.
    {
        LayoutJob job;
        job.dm()->pagesPerSheet = 4;
        job.dm()->layoutFlags = 0x4000;
        job.startDoc();
        ASSERT_EQ(job.layout().nupCount, 4);
        job.endPage();
        job.dm()->dm.dmPaperSize = 0;
        job.dm()->paperSizeIndex = 7;
        // The lock does not help here: the page still needs a format for its paper, so the count
        // falls from 4 to -1 in mid-job.
        job.startPage();
        EXPECT_EQ(job.layout().nupCount, -1);
        EXPECT_EQ(job.layout().subpageOpen, 0);
    }
    // A destination paper that is not there ends the re-ordering too, as a
    // missing paper of twice the width does.
    {
        LayoutJob job;
        job.dm()->bookletMode = 1;
        job.dm()->layoutFlags = kDestSheet;
        // 7 is neither an index (0 to 2) nor an id (1, 4, 256) in the model.
        job.dm()->outputPapersize = 7;
        job.startDoc();
        EXPECT_EQ(job.layout().nupCount, -1);
        EXPECT_EQ(job.mode(), 0u);
        EXPECT_FALSE(job.recorded());
    }
}

TEST_F(LayoutRecord, APaperWithoutPrintableAreaSwitchesLayoutOff) {
    // The test edits the global model, and reload() must follow so that the next access builds the
    // configuration from the edited one. SetUp restores the default for the next test.
    g_layoutModel.papers[0].areaWidth = g_layoutModel.papers[0].areaHeight = 0;
    g_layoutModel.papers[0].pxPortrait[0] = g_layoutModel.papers[0].pxPortrait[1] = 0;
    reload();
    for (BYTE pages : {1, 4}) {
        SCOPED_TRACE(pages);
        LayoutJob job;
        job.dm()->pagesPerSheet = pages;
        // The margin matters for the round with one page: without it that round would give -1 even
        // on a good paper and prove nothing.
        Margins(job.dm(), 720, 0, 0, 0);
        job.startDoc();
        EXPECT_EQ(job.layout().nupCount, -1);
    }
}

TEST_F(LayoutRecord, TheCellOfAPage) {
    LayoutJob job;
    job.dm()->pagesPerSheet = 4;
    job.startDoc();
    // The cell is the page number modulo the cells of a sheet. Simplex 4-up has four, so page 5
    // goes to cell 1.
    EXPECT_EQ(GetSubPage(job.get(), 5), 1);
    job.layout().psi.duplex = PSI_LONGEDGE;
    // With duplex the back side adds four more cells, 4 to 7: page 5 is in cell 5, and page 9
    // starts over at 9 - 8 = 1.
    EXPECT_EQ(GetSubPage(job.get(), 5), 5);
    EXPECT_EQ(GetSubPage(job.get(), 9), 1);
    job.layout().psi.duplex = PSI_SHORTEDGE;
    EXPECT_EQ(GetSubPage(job.get(), 7), 7);
    job.layout().nupCount = -1;
    // With layout off the count is -1, and the cell is 0 instead of a remainder by a negative
    // count.
    EXPECT_EQ(GetSubPage(job.get(), 7), 0);
}

TEST(LayoutCompare, APageChangesTheSheetWhenItsPaperDiffers) {
    struct Case {
        const char* what;
        LONG id, length, width, orientation;
        BOOL changed;
    } cases[] = {
        {"same paper", 1, 0, 0, 1, FALSE},
        {"other paper", 9, 0, 0, 1, TRUE},
        {"other orientation", 1, 0, 0, 2, TRUE},
        {"custom: other size", 256, 2000, 1000, 1, TRUE},
        {"custom: other orientation only", 256, 3000, 2000, 2, FALSE},
    };
    for (const Case& c : cases) {
        PAPERSELINFO cur{}, next{};
        // The current sheet is a 3000 x 2000 custom paper for the custom rows and paper 1 for the
        // others. Custom papers are told apart by size, so a change of orientation alone does not
        // count for them.
        cur.paperId = c.id == 256 ? 256 : 1;
        cur.paperLength = c.id == 256 ? 3000 : 0;
        cur.paperWidth = c.id == 256 ? 2000 : 0;
        cur.orientation = 1;
        next.paperId = c.id;
        next.paperLength = c.length;
        next.paperWidth = c.width;
        next.orientation = c.orientation;
        EXPECT_EQ(ForcedPageInit(&next, &cur), c.changed) << c.what;
    }
}

// ---- the record itself ---------------------------------------------------------------------------------

TEST(LayoutImage, InitCopyAndUnknownPaper) {
    LAYOUT l;
    // The record is filled with a pattern first, so a field that InitLayout forgets cannot pass as
    // 0 by luck.
    std::memset(&l, 0x5A, sizeof l);
    InitLayout(&l, 0);
    EXPECT_EQ(l.nupCount, 1);
    EXPECT_EQ(l.scaleX, 1000);
    EXPECT_EQ(l.scaleY, 1000);
    EXPECT_EQ(l.scaleBase, 1000);
    EXPECT_EQ(l.curSubpage, 0u);
    EXPECT_EQ(l.poster.columns, 0);
    EXPECT_EQ(l.layoutInfo.layoutMode, 0);
    EXPECT_EQ(l.bandY, 0);
    // A negative count is stored as -1 whatever its value, while 0 above became 1 and 6 below is
    // kept.
    InitLayout(&l, -3);
    EXPECT_EQ(l.nupCount, -1);
    InitLayout(&l, 6);
    EXPECT_EQ(l.nupCount, 6);

    l.subpage.insetY = 77;
    l.psi.paperId = 5;
    LAYOUT copy;
    // The copy starts from a different pattern than the source, so the comparison of the whole
    // image finds bytes that were not copied.
    std::memset(&copy, 0xA5, sizeof copy);
    CopyLayout(&copy, &l);
    EXPECT_EQ(std::memcmp(&copy, &l, sizeof l), 0);
    // The current subpage of a copy must lie in the copy itself. A pointer into the source would
    // go stale with it.
    EXPECT_EQ(LAYOUT_CurSubpage(&copy), &copy.subpage);
    EXPECT_EQ(LAYOUT_CurSubpage(&copy)->insetY, 77);

    PAPERSELINFO psi;
    // Entry i gets the value i, so an entry the call leaves alone can be told from one it sets.
    for (LONG i = 0; i < 21; i++) std::memcpy(reinterpret_cast<BYTE*>(&psi) + 4 * i, &i, 4);
    SetPaperInfoToUnknown(&psi);
    for (LONG i = 0; i < 21; i++) {
        LONG v;
        std::memcpy(&v, reinterpret_cast<const BYTE*>(&psi) + 4 * i, 4);
        // Entry numbers are offsets divided by 4: 60 / 4 = 15 is the orientation, followed by
        // duplex, input tray and bin up to 18. The interleave tray at 76 / 4 = 19 keeps its value.
        const bool unknown = i <= 3 || (i >= 15 && i <= 18);
        EXPECT_EQ(v, unknown ? -1 : i) << "entry " << i;
    }
}

// ---- paper formats ------------------------------------------------------------------------------------

using PaperFormat = LayoutTest;

TEST_F(PaperFormat, OrientationTwoExchangesEachPair) {
    LayoutJob job;
    PAPERFORMAT f{};
    ASSERT_TRUE(GetPaperFormat(job.dm(), &f, 0, 1, 2));
    EXPECT_EQ(f.paperWidth, 7920);
    EXPECT_EQ(f.paperHeight, 6120);
    EXPECT_EQ(f.printableWidth, 7680);
    EXPECT_EQ(f.printableHeight, 5880);
    EXPECT_EQ(f.leftMargin, 120);
    EXPECT_EQ(f.topMargin, 120);
    // The pixel extents come from the model's separate landscape pair, not from exchanging the
    // portrait one.
    EXPECT_EQ(f.widthPx, 6400);
    EXPECT_EQ(f.heightPx, 4900);
    ASSERT_TRUE(GetPaperFormat(job.dm(), &f, 1, 0, 1));  // by index: Ledger
    EXPECT_EQ(f.paperWidth, 7920);
    EXPECT_EQ(f.paperHeight, 12240);
    EXPECT_EQ(f.widthPx, 6400);
    EXPECT_EQ(f.heightPx, 10000);
}

TEST_F(PaperFormat, ACustomPaperTurnsItsMarginsWithIt) {
    LayoutJob job;
    job.dm()->customWidth = 8000;
    job.dm()->customHeight = 6000;
    PAPERFORMAT f{};
    // Orientation 2 puts the longer side across. The margins go with the paper, so the 144 of top
    // and bottom becomes left and right: 8000 - 288 = 7712 printable.
    ASSERT_TRUE(GetPaperFormat(job.dm(), &f, 0, 256, 2));
    EXPECT_EQ(f.paperWidth, 8000);
    EXPECT_EQ(f.paperHeight, 6000);
    EXPECT_EQ(f.leftMargin, 144);
    EXPECT_EQ(f.topMargin, 72);
    EXPECT_EQ(f.printableWidth, 8000 - 144 - 144);
    EXPECT_EQ(f.printableHeight, 6000 - 72 - 72);
    EXPECT_EQ(f.reserved[0], 0);
}

// A loader that fails, standing in for a printer whose configuration cannot be built.
BOOL WINAPI NoConfiguration(DRVDEVMODE*, DWORD) { return FALSE; }

TEST_F(PaperFormat, AFailureLeavesTheFormatAsItWas) {
    LayoutJob job;
    PAPERFORMAT f;
    std::memset(&f, 0x33, sizeof f);
    // Keeps the filled pattern so that a failed call can be shown not to have written even part of
    // a format.
    const PAPERFORMAT before = f;
    EXPECT_FALSE(GetPaperFormat(job.dm(), &f, 7, 0, 1));  // no such index
    EXPECT_FALSE(GetPaperFormat(job.dm(), &f, -1, 0, 1));
    EXPECT_EQ(std::memcmp(&f, &before, sizeof f), 0);
    // An id the model lacks stands for its first paper.
    EXPECT_TRUE(GetPaperFormat(job.dm(), &f, 7, 99, 1));
    EXPECT_EQ(f.paperWidth, 6120);
    // Without a configuration there is no format at all.
    std::memcpy(&f, &before, sizeof f);
    // The cached configuration has to go before the loader is exchanged, or the calls below would
    // still be answered from it.
    reload();
    ModelCache_SetLoader(NoConfiguration);
    EXPECT_FALSE(GetPaperFormat(job.dm(), &f, 0, 1, 1));
    EXPECT_FALSE(GetCustPaperFormat(job.dm(), &f, 1));
    EXPECT_EQ(std::memcmp(&f, &before, sizeof f), 0);
}

TEST_F(PaperFormat, TheCurrentIndexFollowsThePaperSize) {
    LayoutJob job;
    job.dm()->dm.dmPaperSize = 4;
    job.dm()->paperSizeIndex = 0;  // stale
    // The id decides: Ledger is at index 1, so the stale 0 is corrected, and an index that already
    // fits is returned unchanged.
    EXPECT_EQ(ValidateCurrPaperIndex(job.dm()), 1);
    job.dm()->paperSizeIndex = 1;
    EXPECT_EQ(ValidateCurrPaperIndex(job.dm()), 1);
    // The selection writes the index back.
    job.dm()->paperSizeIndex = 0;
    Margins(job.dm(), 720, 0, 0, 0);
    job.startDoc();
    // The corrected index goes into the DEVMODE as well as the record, so later lookups by index
    // find the same paper.
    EXPECT_EQ(job.dm()->paperSizeIndex, 1);
    EXPECT_EQ(job.layout().psi.paperIndex, 1);
}

}  // namespace
