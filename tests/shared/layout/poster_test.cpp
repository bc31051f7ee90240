// Poster tiling: the tiles a zoomed page is cut into, their order and
// selection, the zoom an overlap forces, and the limits that keep the tile
// arithmetic sound.
#include <vector>

#include "layoutfixture.h"

namespace {

using Poster = LayoutTest;

struct Tile {
    LONG x, y;          // page-space corner
    LONG originX, originY;  // where the tile's part lands on the sheet
};

// The band walk of the graphics library: the first selected tile, then
// one after another until (-1, -1).
std::vector<Tile> Walk(LayoutJob& job) {
    LAYOUT& l = job.layout();
    std::vector<Tile> tiles;
    ResetPosterPage(&l.poster);
    GetNextPosterPage(&l, &l.poster);
    for (int guard = 0; guard < 100; guard++) {
        POINTL p{};
        const BOOL more = GetPosterCoordinates(job.get(), &p);
        if (p.x == -1 && p.y == -1) {
            EXPECT_FALSE(more);
            break;
        }
        tiles.push_back({p.x, p.y, l.subpage.printOriginX, l.subpage.printOriginY});
        GetNextPosterPage(&l, &l.poster);
    }
    return tiles;
}

void PosterJob(LayoutJob& job, WORD zoom, WORD overlapX, DWORD tiles) {
    job.dm()->layoutFlags = LAYOUTF_POSTER;
    job.dm()->zoomPercent = zoom;
    job.dm()->posterHorzOverlap = overlapX;
    job.dm()->posterTileSelections = tiles;
    job.startDoc();
}

TEST_F(Poster, TilesAreWalkedRowByRowAndSelectedByTheMask) {
    // A 4900 x 6400 px page on its own sheet.
    struct Case {
        const char* what;
        WORD zoom, overlapX;
        DWORD mask;
        LONG usedZoom, columns, rows;
        std::vector<Tile> tiles;
    } cases[] = {
        {"200 % without overlap: top left, top right, bottom left, bottom right", 200, 0, 0, 200, 2, 2,
         {{0, 0, 0, 0}, {2450, 0, 0, 0}, {0, 3200, 0, 0}, {2450, 3200, 0, 0}}},
        {"mask 9: the first and the last", 200, 0, 9, 200, 2, 2, {{0, 0, 0, 0}, {2450, 3200, 0, 0}}},
        // 490 px of overlap would need a third column at 200 %: the zoom
        // drops to 194 %, where two columns hold the page and the poster is
        // centred by 21 and 192 px.
        {"an overlap that would need a third column", 200, 588, 0, 194, 2, 2,
         {{0, 0, 21, 192}, {2262, 0, 0, 192}, {0, 3200, 21, 0}, {2262, 3200, 0, 0}}},
        // 36 tiles at 600 %: tile 32 (column 3, row 6) takes mask bit 0.
        {"tile 32 uses mask bit 0", 600, 0, 1, 600, 6, 6, {{0, 0, 0, 0}, {1632, 5330, 0, 0}}},
        {"a mask that selects no tile", 200, 0, 0x10, 200, 2, 2, {}},
        // A negative overlap counts as none.
        {"a negative overlap", 200, 0xFF88, 0, 200, 2, 2,
         {{0, 0, 0, 0}, {2450, 0, 0, 0}, {0, 3200, 0, 0}, {2450, 3200, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutJob job;
        PosterJob(job, c.zoom, c.overlapX, c.mask);
        const LAYOUT& l = job.layout();
        ASSERT_EQ(l.nupCount, 1);
        EXPECT_EQ(l.subpage.subScaleX, c.usedZoom);
        EXPECT_EQ(l.scaleBase, 100);
        EXPECT_EQ(l.poster.columns, c.columns);
        EXPECT_EQ(l.poster.rows, c.rows);
        // Primed, not walking: a page start may lay out the next page.
        EXPECT_EQ(l.poster.curColumn, 0);
        EXPECT_EQ(l.poster.curRow, 0);
        const std::vector<Tile> tiles = Walk(job);
        ASSERT_EQ(tiles.size(), c.tiles.size());
        for (size_t i = 0; i < tiles.size(); i++) {
            EXPECT_EQ(tiles[i].x, c.tiles[i].x) << "tile " << i;
            EXPECT_EQ(tiles[i].y, c.tiles[i].y) << "tile " << i;
            EXPECT_EQ(tiles[i].originX, c.tiles[i].originX) << "tile " << i;
            EXPECT_EQ(tiles[i].originY, c.tiles[i].originY) << "tile " << i;
        }
        EXPECT_EQ(l.poster.curRow, c.rows + 1);
    }
}

TEST_F(Poster, AnOverlapOfAWholeTileStillEnds) {
    // 25000 px of overlap on 4900 px tiles: taken as 4899, the zoom falls
    // until two columns hold it, and every tile keeps some width.
    LayoutJob job;
    PosterJob(job, 200, 30000, 0);
    const POSTER& ps = job.layout().poster;
    const LONG zoom = job.layout().subpage.subScaleX;
    EXPECT_GE(zoom, 100);
    EXPECT_LT(zoom, 200);
    EXPECT_GE(ps.columns, 1);
    EXPECT_GE(ps.rows, 1);
    EXPECT_GE(ps.pitchX, 1);
    EXPECT_GE(ps.firstWidth, 1);
    EXPECT_EQ(Walk(job).size(), (size_t)(ps.columns * ps.rows));
}

TEST_F(Poster, TheWalkWithoutTilesIsDoneAtOnce) {
    LAYOUT l{};
    InitPosterSettings(&l.poster);
    ResetPosterPage(&l.poster);
    EXPECT_EQ(l.poster.curColumn, 0);
    EXPECT_EQ(l.poster.curRow, 1);
    GetNextPosterPage(&l, &l.poster);
    EXPECT_GT(l.poster.curRow, l.poster.rows);
}

// A3 at 1200 dpi is 13631 x 19443 printable pixels; at 400 % the needed
// width 13631 x 1000 x 400 passes 32 bits on its way.
TEST_F(Poster, HighResolutionProductsDoNotOverflow) {
    g_layoutModel.dpi = 1200;
    g_layoutModel.papers.push_back({8, 8419, 11906, 120, 120, 8179, 11666, {13631, 19443}, {19443, 13631}});
    reload();
    {
        SCOPED_TRACE("poster");
        LayoutJob job;
        job.dm()->dm.dmPaperSize = 8;
        job.dm()->paperSizeIndex = 3;
        PosterJob(job, 400, 0, 0);
        const LAYOUT& l = job.layout();
        ASSERT_EQ(l.nupCount, 1);
        EXPECT_EQ(l.cellWidth, 13631);
        EXPECT_EQ(l.subpage.subScaleX, 400);
        EXPECT_EQ(l.poster.columns, 4);
        EXPECT_EQ(l.poster.rows, 4);
        EXPECT_EQ(l.poster.pitchX, 3407);
        EXPECT_EQ(l.poster.pitchY, 4860);
        const std::vector<Tile> tiles = Walk(job);
        ASSERT_EQ(tiles.size(), 16u);
        EXPECT_EQ(tiles[15].x, 3 * 3407);
        EXPECT_EQ(tiles[15].y, 3 * 4860);
    }
    {
        SCOPED_TRACE("zoom placement 9");
        LayoutJob job;
        job.dm()->dm.dmPaperSize = 8;
        job.dm()->paperSizeIndex = 3;
        job.dm()->layoutFlags = LAYOUTF_ZOOM;
        job.dm()->zoomPercent = 400;
        job.dm()->zoomPlacement[0] = 9;
        job.startDoc();
        // (N - A) x 100 / 400 with N = 4 A.
        EXPECT_EQ(job.layout().bandX, (54524 - 13631) * 100 / 400);
        EXPECT_EQ(job.layout().bandY, (77772 - 19443) * 100 / 400);
    }
}

}  // namespace
