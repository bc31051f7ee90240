// Poster tiling: one page enlarged by the zoom over several sheets, one tile
// per sheet, with an overlap between neighbours and an optional selection of
// the tiles to print. The same walk serves a zoom placement, whose single
// tile is the part of the zoomed page that its cell shows.
#include <climits>
#include <cstdint>
#include <cstring>

#include "shared/layout/layout.h"
#include "shared/layout/layoutcalc.h"
#include "shared/pclxl/xlwriter.h"

namespace {

// The zoom only ever shrinks while the overlapped tiles are fitted; this
// bounds the search for a configuration that shrinks it by single steps.
constexpr int kMaxZoomPasses = 1000;

int64_t Ceil(int64_t a, int64_t b) { return (a + b - 1) / b; }

int64_t Within(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

void InitPosterSettings(POSTER* poster) {
    if (poster) std::memset(poster, 0, sizeof *poster);
}

void ResetPosterPage(POSTER* poster) {
    if (!poster) return;
    poster->curColumn = 0;
    poster->curRow = 1;
}

void GetNextPosterPage(LAYOUT* layout, POSTER* poster) {
    if (!layout || !poster) return;
    if (poster->columns < 1 || poster->rows < 1) {
        // Nothing to walk: done at once.
        poster->curColumn = 1;
        poster->curRow = (poster->rows < 0 ? 0 : poster->rows) + 1;
        return;
    }
    const int64_t columns = poster->columns, total = columns * poster->rows;
    const DWORD mask = (DWORD)layout->layoutInfo.posterTiles;
    int64_t i = ((int64_t)poster->curRow - 1) * columns + poster->curColumn;
    if (i < 0) i = 0;
    while (i < total && mask && !(mask & (1u << (i % 32)))) i++;
    if (i > total) i = total;
    poster->curColumn = (LONG)(i % columns + 1);
    poster->curRow = (LONG)(i / columns + 1);
}

BOOL GetPosterCoordinates(XLDEV* dev, POINTL* corner) {
    LAYOUT* L = LayoutOf(dev);
    if (!L) return FALSE;
    POSTER& ps = L->poster;
    SUBPAGE& sp = L->subpage;
    if (ps.curRow > ps.rows) {
        if (corner) *corner = POINTL{-1, -1};
        return FALSE;
    }
    if (ps.curColumn == 1) {
        sp.printOriginX = Clamp((int64_t)ps.originX + ps.padX);
        sp.printOriginY = Clamp((int64_t)ps.originY + (ps.curRow == 1 ? ps.padY : 0));
    } else {
        sp.printOriginX = ps.originX;
    }
    int64_t x = ps.startX, y = ps.startY;
    if (ps.curColumn >= 2) x += ps.firstWidth + ((int64_t)ps.curColumn - 2) * ps.pitchX;
    if (ps.curRow >= 2) y += ps.firstHeight + ((int64_t)ps.curRow - 2) * ps.pitchY;
    if (corner) *corner = POINTL{Clamp(x), Clamp(y)};
    return TRUE;
}

LONG CalcPosterSettings(XLDEV* dev, LAYOUT* L, POSTER* ps, LONG zoom, LONG base) {
    if (!dev || !L || !ps) return zoom;
    SUBPAGE& sp = L->subpage;
    if (L->nupCount >= 0 && ps->columns && ps->rows && (ps->curColumn || ps->curRow)) {
        // A walk in progress keeps its tiles.
        sp.printOriginX = Clamp((int64_t)sp.printOriginX + ps->padX);
        sp.printOriginY = Clamp((int64_t)sp.printOriginY + ps->padY);
        return zoom;
    }
    InitPosterSettings(ps);
    const int64_t B = base < 1 ? LAYOUT_ZOOMBASE : base;
    const int64_t sbase = L->scaleBase < 1 ? LAYOUT_SCALEBASE : L->scaleBase;
    const int64_t sx = sp.subScaleX < 1 ? 1 : sp.subScaleX, sy = sp.subScaleY < 1 ? 1 : sp.subScaleY;
    // 1. The sheet's printable area as placed is one tile.
    const int64_t ax = AtLeast1((int64_t)L->cellWidth - 2 * ((int64_t)sp.printOriginX - L->cellOriginX));
    const int64_t ay = AtLeast1((int64_t)L->cellHeight - 2 * ((int64_t)sp.printOriginY - L->cellOriginY));
    // An overlap is never negative and never a whole tile.
    const int64_t overlapX = Within(L->layoutInfo.posterOverlapX, 0, ax - 1);
    const int64_t overlapY = Within(L->layoutInfo.posterOverlapY, 0, ay - 1);

    // 2. The zoom shrinks until the overlapped tiles fit the tile count.
    int64_t Z = zoom < 1 ? 1 : zoom;
    int64_t ox = 0, oy = 0, nx = 0, ny = 0, columns = 1, rows = 1;
    for (int pass = 0; pass < kMaxZoomPasses; pass++) {
        ox = overlapX * B / Z;
        oy = overlapY * B / Z;
        nx = ax * sbase * Z / sx / B;
        columns = Ceil(nx, ax);
        if (columns < 1) columns = 1;
        nx += (columns - 1) * ox;
        const int64_t needX = Ceil(nx, ax);
        ny = ay * sbase * Z / sy / B;
        rows = Ceil(ny, ay);
        if (rows < 1) rows = 1;
        ny += (rows - 1) * oy;
        const int64_t needY = Ceil(ny, ay);
        int64_t next = Z;
        if (columns < needX) {
            nx = ax * columns - (columns - 1) * ox;
            next = nx * sx * B / (ax * sbase);
        }
        if (rows < needY) {
            ny = ay * rows - (rows - 1) * oy;
            next = ny * sy * B / (ay * sbase);
        }
        if (next < 1) next = 1;
        if (next >= Z) break;  // settled (it never grows)
        Z = next;
    }

    // 3. The tiles in page space.
    ps->columns = Clamp(columns);
    rows = Ceil(ny, ay);
    ps->rows = AtLeast1(rows);
    const int64_t padX = (ax * ps->columns - nx) / 2, padY = (ay * ps->rows - ny) / 2;
    ps->pitchX = AtLeast1(ax * B / Z - ox);
    ps->padX = Clamp(padX);
    ps->firstWidth = AtLeast1((ax - padX) * B / Z - ox);
    ps->originX = sp.printOriginX;
    ps->padY = Clamp(padY);
    ps->firstHeight = AtLeast1((ay - padY) * B / Z - oy);
    ps->pitchY = AtLeast1(ay * B / Z - oy);
    ps->originY = sp.printOriginY;

    // 4. The whole poster centred across the tiles.
    sp.printOriginX = Clamp((int64_t)sp.printOriginX + ps->padX);
    sp.printOriginY = Clamp((int64_t)sp.printOriginY + ps->padY);
    sp.insetX = Clamp((int64_t)sp.insetX + ps->padX);
    sp.insetY = Clamp((int64_t)sp.insetY + ps->padY);

    // 5. Primed, not walking.
    ResetPosterPage(ps);
    GetNextPosterPage(L, ps);
    if (L == LayoutOf(dev)) GetPosterCoordinates(dev, nullptr);
    ps->curColumn = ps->curRow = 0;
    return (LONG)Z;
}
