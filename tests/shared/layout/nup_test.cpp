// N-up placement: the grid of cells, the sheet's orientation that fits
// them, the cell origins of both sides, and the place and scale of each
// page; zoom placements; the scaling helpers.
#include <functional>

#include "layoutfixture.h"

namespace {

using NupLayout = LayoutTest;

void Margins(DRVDEVMODE* d, WORD left, WORD top, WORD right, WORD bottom) {
    d->nupLeftMargin = left;
    d->nupTopMargin = top;
    d->nupRightMargin = right;
    d->nupBottomMargin = bottom;
}

void ExpectCell(const LAYOUT& l, int i, LONG x, LONG y) {
    EXPECT_EQ(l.cellOrigins[i].x, x) << "cell " << i;
    EXPECT_EQ(l.cellOrigins[i].y, y) << "cell " << i;
}

TEST_F(NupLayout, TwoUpOnAPortraitSheetTurnsTheSheet) {
    LayoutJob job;
    job.dm()->pagesPerSheet = 2;
    job.startDoc();
    const LAYOUT& l = job.layout();
    ASSERT_EQ(l.nupCount, 2);
    EXPECT_EQ(l.sheetUpright, 0);
    EXPECT_EQ(l.sheetFormat.paperWidth, 7920);  // Letter, landscape
    EXPECT_EQ(l.sheetFormat.widthPx, 6400);
    // One row of two cells, each 6400 / 2 wide.
    EXPECT_EQ(l.cellWidth, 3200);
    EXPECT_EQ(l.cellHeight, 4900);
    ExpectCell(l, 0, 0, 0);
    ExpectCell(l, 1, 3200, 0);
    // The first page, fitted by its whole paper (5100 x 6600 px) keeping
    // its aspect: 3200 / 5100 = 627 per mille.
    const SUBPAGE& sp = l.subpage;
    EXPECT_EQ(l.scaleBase, 1000);
    EXPECT_EQ(sp.subScaleX, 627);
    EXPECT_EQ(sp.subScaleY, 627);
    EXPECT_EQ(sp.printWidth, 3072);
    EXPECT_EQ(sp.printHeight, 4012);
    EXPECT_EQ(sp.paperWidth, 3197);
    EXPECT_EQ(sp.paperHeight, 4138);
    EXPECT_EQ(sp.printOriginX, 64);
    EXPECT_EQ(sp.printOriginY, 444);
    EXPECT_EQ(sp.paperOriginX, 1);
    EXPECT_EQ(sp.paperOriginY, 381);
    EXPECT_EQ(sp.insetX, 1);
    EXPECT_EQ(sp.insetY, 381);
    EXPECT_EQ(l.rotationIndex, 0);
    // The second page goes into the second cell.
    job.endPage();
    job.startPage();
    EXPECT_EQ(l.cellOriginX, 3200);
    EXPECT_EQ(sp.printOriginX, 3264);
}

TEST_F(NupLayout, PageLayoutBitZeroTurnsOnlyTwoAndSixCells) {
    struct Case {
        const char16_t* env;
        BYTE pages;
        LONG upright, cellWidth, cellHeight;
    } cases[] = {
        {u"1", 4, 1, 2450, 3200},
        {u"1", 6, 0, 2133, 2450},
        {u"1", 8, 1, 2450, 1600},
        {nullptr, 8, 0, 1600, 2450},
        {nullptr, 4, 1, 2450, 3200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.env ? "PageLayout=1 " : "") << (int)c.pages << "-up");
        if (c.env)
            setPageLayout(c.env);
        else {
            g_layoutModel.env.clear();
            reload();
        }
        LayoutJob job;
        job.dm()->pagesPerSheet = c.pages;
        job.startDoc();
        EXPECT_EQ(job.layout().nupCount, c.pages);
        EXPECT_EQ(job.layout().sheetUpright, c.upright);
        EXPECT_EQ(job.layout().cellWidth, c.cellWidth);
        EXPECT_EQ(job.layout().cellHeight, c.cellHeight);
    }
}

TEST_F(NupLayout, ABorderShrinksCellsTo980PerMilleCentred) {
    LayoutJob job;
    job.dm()->pagesPerSheet = 4 | PPS_BORDER;
    job.startDoc();
    const LAYOUT& l = job.layout();
    ASSERT_EQ(l.nupCount, 4);
    // Full cells 2450 x 3200.
    EXPECT_EQ(l.cellWidth, 2401);
    EXPECT_EQ(l.cellHeight, 3136);
    EXPECT_EQ(l.centreX, 24);
    EXPECT_EQ(l.centreY, 32);
    ExpectCell(l, 0, 24, 32);
    ExpectCell(l, 1, 2474, 32);
    ExpectCell(l, 2, 24, 3232);
    ExpectCell(l, 3, 2474, 3232);
    // Fitted by the whole paper, not the printable area.
    EXPECT_EQ(l.layoutInfo.fitPrintable, 0);
}

TEST_F(NupLayout, BackSideCellsFollowTheBindingEdge) {
    // Margins 600, 300, 1200, 900 px (left, top, right, bottom), gutter 120.
    struct Case {
        const char* what;
        BYTE pages;
        SHORT duplex;
        std::vector<LAYOUTPOINT> cells;  // front side, then back side
    } cases[] = {
        {"4-up long edge", 4, 2,
         {{600, 300}, {2210, 300}, {600, 2960}, {2210, 2960}, {1200, 300}, {2810, 300}, {1200, 2960}, {2810, 2960}}},
        {"4-up short edge", 4, 3,
         {{600, 300}, {2210, 300}, {600, 2960}, {2210, 2960}, {600, 900}, {2210, 900}, {600, 3560}, {2210, 3560}}},
        // The 2-up sheet lies landscape: long edge binds like short edge.
        {"2-up long edge on the turned sheet", 2, 2, {{600, 300}, {2960, 300}, {600, 900}, {2960, 900}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutJob job;
        job.dm()->pagesPerSheet = c.pages;
        job.dm()->dm.dmDuplex = c.duplex;
        Margins(job.dm(), 720, 360, 1440, 1080);
        job.dm()->nupCenterMargin = 144;
        job.startDoc();
        ASSERT_EQ(job.layout().nupCount, c.pages);
        for (size_t i = 0; i < c.cells.size(); i++) ExpectCell(job.layout(), (int)i, c.cells[i].x, c.cells[i].y);
        // Page 5 of the 4-up job is the first back-side cell but one.
        if (c.pages == 4) {
            job.get()->subpageCount = 5;
            RecalcSubPage(job.get());
            EXPECT_EQ(job.layout().cellOriginX, c.cells[5].x);
            EXPECT_EQ(job.layout().cellOriginY, c.cells[5].y);
        }
    }
}

TEST_F(NupLayout, ZoomPlacementShowsAPartOfThePage) {
    struct Case {
        const char* what;
        WORD zoom;
        BYTE placement;
        LONG bandX, bandY, startX, startY, printOriginX, printOriginY;
    } cases[] = {
        // 4900 x 6400 px page in a cell of its own size: at 200 % the
        // bottom-right quarter, from (N - A) x 100 / 200 on each axis.
        {"200 %, bottom right", 200, 9, 2450, 3200, 2450, 3200, 0, 0},
        {"200 %, centre", 200, 5, 1225, 1600, 1225, 1600, 0, 0},
        {"200 %, top left", 200, 1, 0, 0, 0, 0, 0, 0},
        // At 50 % the page fits and is moved by the free room.
        {"50 %, top right", 50, 3, 0, 0, 0, 0, 2450, 0},
        {"50 %, centre", 50, 5, 0, 0, 0, 0, 1225, 1600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutJob job;
        job.dm()->layoutFlags = LAYOUTF_ZOOM;
        job.dm()->zoomPercent = c.zoom;
        job.dm()->zoomPlacement[0] = c.placement;
        job.startDoc();
        const LAYOUT& l = job.layout();
        ASSERT_EQ(l.nupCount, 1);
        EXPECT_EQ(l.scaleBase, 100);
        EXPECT_EQ(l.subpage.subScaleX, c.zoom);
        EXPECT_EQ(l.subpage.subScaleY, c.zoom);
        EXPECT_EQ(l.poster.startX, c.startX);
        EXPECT_EQ(l.poster.startY, c.startY);
        EXPECT_EQ(l.bandX, c.bandX);
        EXPECT_EQ(l.bandY, c.bandY);
        EXPECT_EQ(l.subpage.printOriginX, c.printOriginX);
        EXPECT_EQ(l.subpage.printOriginY, c.printOriginY);
        EXPECT_EQ(l.poster.columns, 1);
        EXPECT_EQ(l.poster.curColumn, 0);
        // Without the device's translation the page moves by the band.
        EXPECT_EQ(l.translateX, -c.bandX);
        EXPECT_EQ(l.translateY, -c.bandY);
        if (c.zoom == 200 && c.placement == 9) {
            EXPECT_EQ(l.poster.firstWidth, 2450);
            EXPECT_EQ(l.poster.firstHeight, 3200);
            EXPECT_EQ(l.subpage.insetX, -4900);
            EXPECT_EQ(l.subpage.insetY, -6400);
        }
    }
}

TEST_F(NupLayout, GridSizesAndInvalidCounts) {
    struct Case {
        LONG pages, orientation, result, rows, columns;
    } cases[] = {
        {1, 1, 1, 1, 1},   {2, 1, 2, 2, 1},  {6, 1, 6, 3, 2},   {6, 2, 6, 2, 3},  {15, 1, 15, 5, 3},
        {16, 2, 16, 4, 4}, {7, 1, -1, 0, 0}, {0, 1, -1, 0, 0},  {17, 1, -1, 0, 0}, {-1, 1, -1, 0, 0},
        {13, 1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        LONG r = 0, col = 0;
        EXPECT_EQ(GetRowsAndColsPerSheet(nullptr, c.pages, c.orientation, &r, &col), c.result) << c.pages;
        EXPECT_EQ(r, c.rows) << c.pages;
        EXPECT_EQ(col, c.columns) << c.pages;
    }
    // Seven pages per sheet: layout processing off, the page prints as drawn.
    LayoutJob job;
    job.dm()->pagesPerSheet = 7;
    job.startDoc();
    EXPECT_EQ(job.layout().nupCount, -1);
    job.startPage();
    EXPECT_EQ(job.layout().subpageOpen, 0);
}

// Margins and gutters are 16-bit values the user sets: cells of no size
// switch layout processing off, and a scale never drops to 0.
TEST_F(NupLayout, MarginsThatLeaveNoCellSwitchLayoutOff) {
    struct Case {
        const char* what;
        BYTE pages;
        WORD left, right, gutter;
        LONG nupCount;
    } cases[] = {
        {"margins wider than the sheet", 4, 3000, 3000, 0, -1},
        {"a gutter wider than the sheet", 4, 0, 0, 6000, -1},
        {"margins that leave exactly nothing", 4, 2940, 2940, 0, -1},
        {"a one-pixel cell that the border shrinks to nothing", 4 | PPS_BORDER, 5877, 0, 0, -1},
        {"a four-pixel cell", 4, 5871, 0, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutJob job;
        job.dm()->pagesPerSheet = c.pages;
        job.dm()->nupLeftMargin = c.left;
        job.dm()->nupRightMargin = c.right;
        job.dm()->nupCenterMargin = c.gutter;
        job.startDoc();
        EXPECT_EQ(job.layout().nupCount, c.nupCount);
        if (c.nupCount > 0) {
            EXPECT_EQ(job.layout().cellWidth, 4);
            EXPECT_GE(job.layout().subpage.subScaleX, 1);
            EXPECT_GE(job.layout().subpage.subScaleY, 1);
            job.endPage();
            job.startPage();
            EXPECT_EQ(job.layout().nupCount, 4);
        }
    }
}

// One zoomed page without placement and with only a right margin grows to
// the left by its excess width. On A3 at 1200 dpi and 400 % that is 42103
// px, more than 16 bits hold: the page must still move left.
TEST_F(NupLayout, AZoomedPageWithOnlyARightMarginGrowsToTheLeft) {
    g_layoutModel.dpi = 1200;
    g_layoutModel.papers.push_back({8, 8419, 11906, 120, 120, 8179, 11666, {13631, 19443}, {19443, 13631}});
    reload();
    LayoutJob job;
    job.dm()->dm.dmPaperSize = 8;
    job.dm()->paperSizeIndex = 3;
    job.dm()->layoutFlags = LAYOUTF_ZOOM;
    job.dm()->zoomPercent = 400;
    Margins(job.dm(), 0, 0, 720, 0);  // 1200 px
    job.startDoc();
    const LAYOUT& l = job.layout();
    ASSERT_EQ(l.nupCount, 1);
    // Cell 12431 px wide; the page fitted at 911 per mille is 12417 px wide
    // and centred 7 px in; at 400 % it needs 54520 px.
    EXPECT_EQ(l.cellWidth, 12431);
    EXPECT_EQ(l.subpage.printOriginX, 7 - 42103);
    EXPECT_EQ(l.subpage.printOriginY, 0);
    EXPECT_EQ(l.subpage.subScaleX, 400);
}

// ---- helpers -----------------------------------------------------------------------------

TEST_F(NupLayout, ScalingHelpersNeedTheDeviceScalingBit) {
    LayoutJob job;
    job.dm()->pagesPerSheet = 2;
    job.startDoc();
    LAYOUT& l = job.layout();
    l.subpage.subScaleX = 500;
    l.subpage.subScaleY = 250;
    l.scaleBase = 1000;
    l.translateX = 100;
    l.translateY = 200;
    struct Case {
        const char* what;
        std::function<LONG(PDEV*)> call;
        LONG scaled, plain;
    } cases[] = {
        {"width", [](PDEV* p) { return ScaleNupWd(p, 1001); }, 500, 1001},
        {"height", [](PDEV* p) { return ScaleNupHt(p, 1001); }, 250, 1001},
        {"run from 3, 3 wide", [](PDEV* p) { return CalScaledWd(p, 3, 3); }, 2, 3},
        {"position x, turned", [](PDEV* p) { return ScaleNupPosX(p, 10, 1); }, 95, 10},
        {"position y, upside down", [](PDEV* p) { return ScaleNupPosY(p, 8, 2); }, 198, 8},
        {"relative x", [](PDEV* p) { return ScaleNupRelX(p, 2, 10); }, 4, 8},
        {"offset y, rotation 3", [](PDEV* p) { return NupAddYOffset(p, 5, 2, 3); }, 3, 7},
        // The pitch helpers need only layout processing.
        {"pitch width", [](PDEV* p) { return ScaleNupPitchWd(p, 10); }, 21, 21},
    };
    for (const Case& c : cases) {
        job.dm()->layoutFlags = LAYOUTF_DEVICESCALING;
        EXPECT_EQ(c.call(job.get()), c.scaled) << c.what;
        job.dm()->layoutFlags = 0;
        EXPECT_EQ(c.call(job.get()), c.plain) << c.what;
    }
    RECTL r = {10, 20, 30, 40};
    job.dm()->layoutFlags = LAYOUTF_DEVICESCALING;
    ScaleNupRect(job.get(), &r);
    EXPECT_EQ(r.left, 105);
    EXPECT_EQ(r.top, 205);
    EXPECT_EQ(r.right, 115);
    EXPECT_EQ(r.bottom, 210);
    // 64-bit products: 3,000,000 x 2000 passes 32 bits.
    l.subpage.subScaleX = 2000;
    EXPECT_EQ(ScaleNupWd(job.get(), 3000000), 6000000);
}

TEST_F(NupLayout, TheCellClipsAZoomedPage) {
    LayoutJob job;
    job.dm()->layoutFlags = LAYOUTF_ZOOM;
    job.dm()->zoomPercent = 200;
    job.dm()->zoomPlacement[0] = 9;
    job.startDoc();
    job->paperFormat[6] = 4900;  // the device's printable extent
    job->paperFormat[7] = 6400;
    // The cell shows 4900 x 6400 px at 200 %: a 2450 x 3200 part from the
    // band (2450, 3200).
    RECTL clip{};
    ASSERT_TRUE(AdjustClippingForNUP(job.get(), &clip, nullptr));
    EXPECT_EQ(clip.left, 2450);
    EXPECT_EQ(clip.top, 3200);
    EXPECT_EQ(clip.right, 4900);
    EXPECT_EQ(clip.bottom, 6400);
    const RECTL far = {0, 0, 100, 100};
    EXPECT_TRUE(ClipRectNotOnPage(job.get(), &far));
    // A page shown whole needs no clip.
    LayoutJob whole;
    whole.dm()->layoutFlags = LAYOUTF_ZOOM;
    whole.dm()->zoomPercent = 100;
    whole.dm()->zoomPlacement[0] = 5;
    whole.startDoc();
    whole->paperFormat[6] = 4900;
    whole->paperFormat[7] = 6400;
    EXPECT_FALSE(AdjustClippingForNUP(whole.get(), &clip, nullptr));

    RECTL a = {0, 0, 10, 10}, b = {5, 5, 20, 20}, c = {11, 0, 12, 1}, out;
    EXPECT_TRUE(ISectRect(&out, &a, &b));
    EXPECT_EQ(out.left, 5);
    EXPECT_EQ(out.right, 10);
    EXPECT_FALSE(ISectRect(&out, &a, &c));
    EXPECT_EQ(out.left | out.top | out.right | out.bottom, 0);
}

TEST(NupDirection, VectorsTurnWithThePage) {
    LAYOUT l{};
    HGLOBAL h = GlobalAlloc(GHND, PDEV_SIZE);
    auto* p = static_cast<PDEV*>(GlobalLock(h));
    struct Case {
        LONG rotation;
        POINTL in, out;
    } cases[] = {{0, {3, 4}, {3, 4}}, {1, {3, 4}, {-4, 3}}, {2, {3, 4}, {-3, -4}}, {3, {3, 4}, {4, -3}}};
    for (const Case& c : cases) {
        std::memset(&l, 0, sizeof l);
        l.rotationIndex = c.rotation;
        std::memcpy(p->layout, &l, sizeof l);
        POINTL v = c.in;
        SetNupTextDirection(p, 0, &v);
        EXPECT_EQ(v.x, c.out.x) << c.rotation;
        EXPECT_EQ(v.y, c.out.y) << c.rotation;
    }
    // Bitmap text: positive components, exchanged or signed on a turned page.
    LayoutOf(p)->rotationIndex = 1;
    POINTL v = {-7, 2};
    SetNupBitmapTextDirection(p, 1, &v);
    EXPECT_EQ(v.x, 2);
    EXPECT_EQ(v.y, 7);
    v = {7, -2};
    SetNupBitmapTextDirection(p, 0, &v);
    EXPECT_EQ(v.x, -2);
    EXPECT_EQ(v.y, 7);
    GlobalUnlock(h);
    GlobalFree(h);
}

}  // namespace
