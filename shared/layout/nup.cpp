// N-up placement: the grid of cells on the sheet, the sheet's best
// orientation for it, and where and at which scale each page lands in its
// cell; with the helpers that map page coordinates into the current cell.
// All arithmetic is integer and truncating; products go through 64 bits.
#include <climits>
#include <cstdint>
#include <utility>

#include "config/cfginfo.h"
#include "shared/layout/layout.h"
#include "shared/layout/layoutcalc.h"
#include "shared/pclxl/xlwriter.h"

namespace {

// {rows, columns, 0} of the grid for each pages-per-sheet count, portrait
// sheet; an all-zero row is an invalid count.
const LONG choices[17][3] = {
    {0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {2, 2, 0}, {5, 1, 0}, {3, 2, 0}, {0, 0, 0}, {4, 2, 0},
    {3, 3, 0}, {5, 2, 0}, {0, 0, 0}, {4, 3, 0}, {0, 0, 0}, {0, 0, 0}, {5, 3, 0}, {4, 4, 0},
};

// Direction of the axes for each rotation index.
const SHORT kSignX[4] = {1, -1, -1, 1};
const SHORT kSignY[4] = {1, 1, -1, -1};
// A zoom placement column (or row) on a turned page.
const LONG kMirror[3] = {2, 1, 0};
// Indexed by rotationIndex. SetTransformation picks 0, 1 or 3, so 180 degrees is not chosen in
// this code.
const LONG kAngles[4] = {0, 90, 180, 270};

constexpr BYTE kFrameDrawn = 0x08;      // pageFlags: the subpage frame is out
constexpr LONG kLayoutTurnFixed = 0x1;  // "PageLayout" bit 0: only 2 and 6 cells turn, always

// Compares the sheet selection's orientation with that of the page in the DEVMODE. A sheet turned
// by DetermineBestFit does not count here, because that leaves psi.orientation alone and records
// the turn in sheetUpright.
bool Turned(const LAYOUT* L, const DRVDEVMODE* dm) { return L->psi.orientation != dm->dm.dmOrientation; }

// Layout processing on and the device scaling the page: the condition of
// every scaling helper.
LAYOUT* Scaling(XLDEV* dev) {
    LAYOUT* L = LayoutOf(dev);
    // A null result tells each helper to hand its input back unscaled. The scaleBase test also
    // keeps Scaled from dividing by zero.
    if (!L || L->nupCount < 0 || !L->scaleBase) return nullptr;
    DRVDEVMODE* dm = XL_DevMode(dev);
    return dm && (dm->layoutFlags & LAYOUTF_DEVICESCALING) ? L : nullptr;
}

int64_t Scaled(const LAYOUT* L, int64_t v, bool vertical) {
    // Multiplies first and divides last, so the fraction is lost only once: 333 at 707 per mille
    // gives 235431 / 1000 = 235.
    return v * (vertical ? L->subpage.subScaleY : L->subpage.subScaleX) / L->scaleBase;
}

}  // namespace

// ---- the grid ------------------------------------------------------------------------

LONG GetRowsAndColsPerSheet(XLDEV*, LONG pagesPerSheet, LONG orientation, LONG* rows, LONG* columns) {
    // Counts without a grid, such as 7 or 11, give -1 and leave rows and columns untouched.
    // InitSubPagesEx stores that -1 as nupCount, which is the mark for layout processing being
    // off.
    if (pagesPerSheet < 0 || pagesPerSheet > LAYOUT_MAXCELLS || !choices[pagesPerSheet][0]) return -1;
    LONG r = choices[pagesPerSheet][0], c = choices[pagesPerSheet][1];
    // The table holds the portrait grids. Two pages are 2 rows by 1 column there, and 1 row by 2
    // columns on a landscape sheet.
    if (orientation != PSI_PORTRAIT) std::swap(r, c);
    if (rows) *rows = r;
    if (columns) *columns = c;
    return pagesPerSheet;
}

// Builds the grid once for the job, then places the current page in it. The grid comes from the
// psi and li passed in, while DetermineBestFit and RecalcSubPage read the record's own psi and
// layoutInfo, so both must describe the same selection. A count of 0 leaves the record as it is.
void InitSubPagesEx(XLDEV* dev, PAPERSELINFO* psi, LayoutInfo* li, LONG pagesPerSheet) {
    LAYOUT* L = LayoutOf(dev);
    DRVDEVMODE* dm = XL_DevMode(dev);
    if (!L || !psi || !li || !pagesPerSheet) return;
    if (!dm) {
        LayoutOff(L);
        return;
    }
    LONG r = 0, c = 0;
    // Must be set before InitNUPSubPages, which takes the number of cells per side from nupCount.
    L->nupCount = GetRowsAndColsPerSheet(dev, pagesPerSheet, psi->orientation, &r, &c);
    // Without the sheet's measures nothing can be placed on it.
    if (!GetPaperFormat(dm, &L->sheetFormat, (SHORT)psi->paperIndex, 0, (SHORT)psi->orientation)) {
        LayoutOff(L);
        return;
    }
    if (L->nupCount > 0)
        InitNUPSubPages(dev, r, c, li, li->border ? LAYOUT_BORDERSCALE : LAYOUT_SCALEBASE, psi->duplex);
    // With an invalid count nupCount is -1 here, and this call returns at once.
    RecalcSubPage(dev);
}

// Turns the sheet when that gives the cells a better shape, swapping columns and rows with it. On
// success the caller gets the final grid and the pixel size of the sheet as it lies; on failure
// columns and rows keep their old values.
BOOL DetermineBestFit(XLDEV* dev, LONG* columns, LONG* rows, LONG* printWidth, LONG* printHeight) {
    LAYOUT* L = LayoutOf(dev);
    DRVDEVMODE* dm = XL_DevMode(dev);
    if (!L || !dm || !columns || !rows) return FALSE;
    LONG c = *columns < 1 ? 1 : *columns, r = *rows < 1 ? 1 : *rows;
    const BOOL fixedTurns = (GetEnvironmentEntryNum(dm, "PageLayout") & kLayoutTurnFixed) != 0;
    // An earlier run may have left 0 here, and both the fixed-turn test below and the back margins
    // in InitNUPSubPages depend on it.
    L->sheetUpright = 1;
    int i0 = 0, i1 = 1;
    for (int pass = 0; pass < 2; pass++) {
        const PAPERFORMAT& f = L->sheetFormat;
        const LONG pw = f.widthPx, ph = f.heightPx;
        const LONG paper[2] = {PxX(dm, f.paperWidth), PxY(dm, f.paperHeight)};
        if (printWidth) *printWidth = pw;
        if (printHeight) *printHeight = ph;
        const LONG cw = pw / c, ch = ph / r;
        bool stop;
        // With fixed turns the flag itself ends the loop: 2 and 6 cells fail the first pass, turn,
        // and stop on the second, while other counts stop at once.
        if (fixedTurns) {
            const bool turnOnce = c * r == 2 || c * r == 6;
            stop = turnOnce ? L->sheetUpright == 0 : L->sheetUpright == 1;
        } else {
            // A cell should be upright or wide like the unturned sheet. A 4800 x 6600 px portrait
            // sheet with 1 column and 2 rows has cells of 4800 x 3300, which are wide, so it
            // turns. The turned sheet of 6600 x 4800 with 2 columns has cells of 3300 x 4800 and
            // passes.
            stop = (paper[i0] >= paper[i1] && cw >= ch) || (paper[i0] <= paper[i1] && cw <= ch);
        }
        if (stop) break;
        // Turn the sheet: the other orientation of the selection's paper.
        const SHORT turned = L->psi.orientation == PSI_PORTRAIT ? PSI_LANDSCAPE : PSI_PORTRAIT;
        if (!GetPaperFormat(dm, &L->sheetFormat, (SHORT)L->psi.paperIndex, 0, turned)) {
            LayoutOff(L);
            return FALSE;
        }
        L->sheetUpright = 0;
        std::swap(c, r);
        // The swapped indices make the next pass compare the turned sheet's sides as they were
        // before the turn, so the wanted cell shape stays the same.
        i0 = 1;
        i1 = 0;
    }
    *columns = c;
    *rows = r;
    return TRUE;
}

// Fills cellOrigins with the front cells at 0 to n-1 and the back cells at n to 2n-1, in the order
// pages are placed. GetSubPage's cell number indexes this array directly, so the order of the
// loops below is the page order on the sheet.
void InitNUPSubPages(XLDEV* dev, LONG rows, LONG columns, LayoutInfo* li, LONG cellScale, LONG duplex) {
    LAYOUT* L = LayoutOf(dev);
    if (!L || !li) return;
    LONG c = columns, r = rows, pw = 0, ph = 0;
    if (!DetermineBestFit(dev, &c, &r, &pw, &ph)) return;
    const LONG n = L->nupCount;
    // This bound keeps the writes below inside cellOrigins: n is at most 16 and i stays below n,
    // so n + i is at most 31. DetermineBestFit returns a grid of at least 1 by 1, so the divisions
    // below are sound too.
    if (n < 1 || n > LAYOUT_MAXCELLS || (int64_t)c * r > n) {
        LayoutOff(L);
        return;
    }
    // The full cell. Margins and gutters that leave no room switch the
    // layout off rather than give cells nothing can be scaled into.
    const int64_t fw = ((int64_t)pw - li->marginLeft - li->marginRight - (int64_t)(c - 1) * li->gutter) / c;
    const int64_t fh = ((int64_t)ph - li->marginTop - li->marginBottom - (int64_t)(r - 1) * li->gutter) / r;
    // With a border only the usable cell shrinks; the grid keeps stepping by the full cell. A
    // sheet 4800 px wide with 2 columns, a gutter of 60 and no margins gives fw = 2370 and cw =
    // 2322.
    const int64_t cw = li->border ? fw * cellScale / LAYOUT_SCALEBASE : fw;
    const int64_t ch = li->border ? fh * cellScale / LAYOUT_SCALEBASE : fh;
    if (cw < 1 || ch < 1 || fw > INT32_MAX || fh > INT32_MAX) {
        LayoutOff(L);
        return;
    }
    L->cellWidth = (LONG)cw;
    L->cellHeight = (LONG)ch;
    // Half of what the border took away, so the shrunken cell sits in the middle of the full one:
    // (2370 - 2322) / 2 = 24. Without a border this is 0.
    L->centreX = (LONG)((fw - cw) / 2);
    L->centreY = (LONG)((fh - ch) / 2);

    // The back side's margins follow the binding edge as the sheet lies.
    LONG o = L->psi.orientation;
    if (!L->sheetUpright) o = o == PSI_PORTRAIT ? PSI_LANDSCAPE : o == PSI_LANDSCAPE ? PSI_PORTRAIT : o;
    LONG d = duplex;
    // On a landscape sheet the long and short edges trade places relative to the x and y axes.
    // Simplex lands in the last choice as well; from here on only short edge or not matters.
    if (o == PSI_LANDSCAPE) d = d == PSI_SHORTEDGE ? PSI_LONGEDGE : PSI_SHORTEDGE;
    const LONG backX = d == PSI_SHORTEDGE ? li->marginLeft : li->marginRight;
    const LONG backY = d == PSI_SHORTEDGE ? li->marginBottom : li->marginTop;

    LONG i = 0;
    // The outer loop runs over rows when pages go across first, else over columns. In a 2 x 2 grid
    // filled across first from right to left, page 0 has j = 0 and x = 2 - 1 - 0 = 1, the
    // right-hand column.
    const LONG outerCount = li->acrossFirst ? r : c, innerCount = li->acrossFirst ? c : r;
    for (LONG outer = 0; outer < outerCount; outer++) {
        for (LONG inner = 0; inner < innerCount; inner++, i++) {
            const LONG j = li->acrossFirst ? inner : outer;
            const LONG k = li->acrossFirst ? outer : inner;
            const LONG x = li->leftToRight ? j : c - 1 - j;
            const LONG y = li->topToBottom ? k : r - 1 - k;
            const int64_t bx = fw * x + L->centreX + (int64_t)x * li->gutter;
            const int64_t by = fh * y + L->centreY + (int64_t)y * li->gutter;
            L->cellOrigins[i] = {Clamp(bx + li->marginLeft), Clamp(by + li->marginTop)};
            // The back uses the same grid position as the front; only the margin it is offset by
            // differs.
            L->cellOrigins[n + i] = {Clamp(bx + backX), Clamp(by + backY)};
        }
    }
}

// ---- the current page --------------------------------------------------------------------

void RotatePaperFormat(PAPERFORMAT* pf) {
    if (!pf) return;
    std::swap(pf->paperWidth, pf->paperHeight);
    std::swap(pf->printableWidth, pf->printableHeight);
    std::swap(pf->leftMargin, pf->topMargin);
}

void SetTransformation(LAYOUT* L, LONG dmOrientation) {
    if (!L) return;
    // A portrait sheet under a landscape page turns by 90 degrees, and the opposite case by 270.
    // The direction helpers at the end read this index.
    L->rotationIndex = L->psi.orientation == dmOrientation ? 0 : L->psi.orientation == PSI_PORTRAIT ? 1 : 3;
    L->rotationAngle = kAngles[L->rotationIndex];
}

void PDL_SetTranslation(XLDEV* dev, LAYOUT* L) {
    DRVDEVMODE* dm = XL_DevMode(dev);
    if (!L) return;
    const SUBPAGE& sp = L->subpage;
    // Without device translation the offsets are zero, so ScaleNupPosX and ScaleNupPosY only
    // scale. The dm test must come first, since Turned reads through it.
    if (!dm || !(dm->layoutFlags & LAYOUTF_DEVICETRANSLATION)) {
        L->translateX = L->translateY = 0;
    } else if (!Turned(L, dm)) {
        L->translateX = sp.printOriginX;
        L->translateY = sp.printOriginY;
    } else {
        L->translateX = Clamp((int64_t)sp.printOriginY + L->cellHeight);
        L->translateY = sp.printOriginX;
    }
}

// Computes the scale that fits the page into the current cell, then centres both the printable
// area and the whole paper there. The cell size and cellOriginX/Y must be set before the call.
// Missing input returns FALSE without changing the record.
BOOL RecalcNUPScaling(XLDEV* dev, const PAPERFORMAT* page, BOOL fitWholePaper, BOOL keepAspect) {
    LAYOUT* L = LayoutOf(dev);
    DRVDEVMODE* dm = XL_DevMode(dev);
    if (!L || !dm || !page) return FALSE;
    SUBPAGE& sp = L->subpage;
    const int64_t pw = page->widthPx, ph = page->heightPx;
    const int64_t aw = PxX(dm, page->paperWidth), ah = PxY(dm, page->paperHeight);
    const int64_t fw = fitWholePaper ? aw : pw, fh = fitWholePaper ? ah : ph;
    if (fw < 1 || fh < 1) {
        // A page without extent cannot be scaled into the cell.
        LayoutOff(L);
        return FALSE;
    }
    if (L->scaleBase < 1) L->scaleBase = LAYOUT_SCALEBASE;
    const int64_t base = L->scaleBase, cw = L->cellWidth, ch = L->cellHeight;
    int64_t sx, sy;
    if (!keepAspect) {
        sx = cw * base / fw;
        sy = ch * base / fh;
    } else {
        // Cross multiplication finds the tighter axis without losing fractions. For a 2400 x 2000
        // cell and a 4800 x 6600 page, 15840000 is not below 9600000, so the height decides: 2000
        // * 1000 / 6600 = 303 on both axes.
        sx = sy = cw * fh < ch * fw ? cw * base / fw : ch * base / fh;
    }
    // A scale of 0 would be a divisor later on.
    sp.subScaleX = AtLeast1(sx);
    sp.subScaleY = AtLeast1(sy);
    // Sizes come from the truncated scale, not from the cell, so they agree with what the scaling
    // helpers produce. At 303 per mille a width of 4800 becomes 1454, and the page starts (2400 -
    // 1454) / 2 = 473 px into a 2400 px cell.
    const int64_t spw = pw * sp.subScaleX / base, sph = ph * sp.subScaleY / base;
    const int64_t saw = aw * sp.subScaleX / base, sah = ah * sp.subScaleY / base;
    const int64_t sfw = fitWholePaper ? saw : spw, sfh = fitWholePaper ? sah : sph;
    sp.insetX = Clamp((cw - sfw) / 2);
    sp.insetY = Clamp((ch - sfh) / 2);
    sp.printOriginX = Clamp(L->cellOriginX + (cw - spw) / 2);
    sp.printOriginY = Clamp(L->cellOriginY + (ch - sph) / 2);
    sp.paperOriginX = Clamp(L->cellOriginX + (cw - saw) / 2);
    sp.paperOriginY = Clamp(L->cellOriginY + (ch - sah) / 2);
    sp.printWidth = Clamp(spw);
    sp.printHeight = Clamp(sph);
    sp.paperWidth = Clamp(saw);
    sp.paperHeight = Clamp(sah);
    return TRUE;
}

// Places a zoomed page in the cell, or picks the part of it to show when it is too large. It needs
// a preceding RecalcNUPScaling, whose origins and scales it reads while scaleBase still matches
// them. Returns the zoom, raised to at least 1.
LONG SubpagePlacement(XLDEV* dev, LAYOUT* L, POSTER* ps, LONG zoom, LONG base, LONG placement) {
    DRVDEVMODE* dm = XL_DevMode(dev);
    if (!L || !ps || !dm) return zoom;
    SUBPAGE& sp = L->subpage;
    const int64_t Z = zoom < 1 ? 1 : zoom, B = base < 1 ? LAYOUT_ZOOMBASE : base;
    if (placement < 1 || placement > 9) placement = placement < 1 ? 1 : 9;
    // Placements run from 1 to 9 row by row, so 5 gives column 1 and row 1, the centre.
    const LONG col = (placement - 1) % 3, row = (placement - 1) / 3;
    const bool turned = Turned(L, dm);

    InitPosterSettings(ps);
    ps->originX = sp.printOriginX;
    ps->originY = sp.printOriginY;
    // Taking the centring offset off both sides leaves the width of the fitted page, e.g. 2400 - 2
    // * 473 = 1454.
    const int64_t ax = (int64_t)L->cellWidth - 2 * ((int64_t)sp.printOriginX - L->cellOriginX);
    const int64_t ay = (int64_t)L->cellHeight - 2 * ((int64_t)sp.printOriginY - L->cellOriginY);
    const int64_t sbase = L->scaleBase < 1 ? LAYOUT_SCALEBASE : L->scaleBase;
    // Undoes the fitted scale and applies the zoom. 1454 px at 303 per mille with a zoom of 50
    // percent gives 2399 px, the size the page needs at that zoom.
    const int64_t nx = ax * sbase * Z / (sp.subScaleX < 1 ? 1 : sp.subScaleX) / B;
    const int64_t ny = ay * sbase * Z / (sp.subScaleY < 1 ? 1 : sp.subScaleY) / B;

    // One axis: the page-space start of the shown part when the zoomed page
    // is larger than the cell, else the pad that places it in the cell.
    auto axis = [&](LONG pos, int64_t a, int64_t need, int64_t otherA, int64_t otherNeed, int64_t* start,
                    int64_t* pad) {
        *start = *pad = 0;
        // Here the hidden part is skipped in page units. With need 2399, a = 1454 and a zoom of
        // 50, the middle position starts at 945 * 100 / 100 = 945 and the far one at 1890. On a
        // turned page the sizes of the other axis apply.
        if (need > a) {
            const int64_t N = turned ? otherNeed : need, A = turned ? otherA : a;
            if (pos == 1) *start = (N - A) * B / (2 * Z);
            if (pos == 2) *start = (N - A) * B / Z;
        } else {
            const LONG p = turned ? kMirror[pos] : pos;
            if (p == 1) *pad = (a - need) / 2;
            if (p == 2) *pad = a - need;
        }
    };
    int64_t startX, padX, startY, padY;
    axis(col, ax, nx, ay, ny, &startX, &padX);
    axis(row, ay, ny, ax, nx, &startY, &padY);
    // The visible window converted to page units: 1454 * 100 / 50 = 2908.
    ps->pitchX = Clamp(ax * B / Z);
    ps->pitchY = Clamp(ay * B / Z);
    ps->startX = Clamp(startX);
    ps->startY = Clamp(startY);
    ps->padX = Clamp(padX);
    ps->padY = Clamp(padY);
    ps->firstWidth = Clamp((ax - padX) * B / Z);
    ps->firstHeight = Clamp((ay - padY) * B / Z);
    // The window is a single tile. Non-zero counts also make RecalcSubPage take its tile branch
    // and shift the translation to the window.
    ps->columns = ps->rows = 1;

    // Moved only now, because poster.originX/Y above keep the origin before padding.
    sp.printOriginX = Clamp(sp.printOriginX + padX);
    sp.printOriginY = Clamp(sp.printOriginY + padY);
    sp.insetX = Clamp(sp.insetX + padX - (turned ? startY : startX) * Z / B);
    sp.insetY = Clamp(sp.insetY + padY - (turned ? startX : startY) * Z / B);

    ResetPosterPage(ps);
    GetNextPosterPage(L, ps);
    GetPosterCoordinates(dev, nullptr);
    // Back to not started, so that stepping through the tiles begins again with the first.
    ps->curColumn = ps->curRow = 0;
    return (LONG)Z;
}

// Recomputes cell, scale, rotation and translation for the page numbered by dev->subpageCount. The
// steps build on each other: the cell gives the fit, the fit feeds the zoom, and the translation
// comes last. A failed step turns layout processing off for the job.
void RecalcSubPage(XLDEV* dev) {
    LAYOUT* L = LayoutOf(dev);
    DRVDEVMODE* dm = XL_DevMode(dev);
    if (!L || L->nupCount < 0) return;
    if (!dm || L->nupCount < 1 || L->nupCount > LAYOUT_MAXCELLS) {
        // Not a grid this code built (a broken image): print as drawn.
        LayoutOff(L);
        return;
    }
    SUBPAGE& sp = L->subpage;
    LayoutInfo& li = L->layoutInfo;

    // 1, 2. The page's cell.
    const LONG s = GetSubPage(dev, dev->subpageCount);
    // 0 for the front and 1 for the back: with 4 pages per side, cell 6 lies on the back.
    const LONG side = s / L->nupCount;
    const LAYOUTPOINT cell = L->cellOrigins[s];
    sp.printOriginX = sp.paperOriginX = L->cellOriginX = cell.x;
    sp.printOriginY = sp.paperOriginY = L->cellOriginY = cell.y;
    sp.subScaleX = L->scaleX;
    sp.subScaleY = L->scaleY;
    dev->pageFlags &= (BYTE)~kFrameDrawn;

    // 3, 4. The page as it lies on the sheet, fitted into the cell.
    PAPERFORMAT pf{};
    if (!GetPaperFormat(dm, &pf, (SHORT)dm->paperSizeIndex, (WORD)dm->dm.dmPaperSize, dm->dm.dmOrientation)) {
        LayoutOff(L);
        return;
    }
    if (Turned(L, dm)) RotatePaperFormat(&pf);
    // The previous page may have left the zoom base of 100 here, and RecalcNUPScaling replaces
    // only values below 1.
    L->scaleBase = LAYOUT_SCALEBASE;
    if (!RecalcNUPScaling(dev, &pf, li.fitPrintable == 0, li.zoom == 0)) return;

    // 5. A zoom in force.
    LONG Z = li.zoom;
    if (Z) {
        // Zero means no placement was given. The back then follows the front, and the front falls
        // back to placement 1.
        const BYTE front = dm->zoomPlacement[0], back = dm->zoomPlacement[1];
        const BOOL placed = front || back;
        const LONG frontPlacement = front ? front : 1;
        LONG placement = side == 1 ? (back ? back : frontPlacement) : frontPlacement;
        LONG d = L->psi.duplex;
        if (L->psi.orientation == PSI_LANDSCAPE) d = d == PSI_LONGEDGE ? PSI_SHORTEDGE : d == PSI_SHORTEDGE ? PSI_LONGEDGE : PSI_SHORTEDGE;
        if (dm->layoutFlags & LAYOUTF_POSTER) {
            Z = CalcPosterSettings(dev, L, &L->poster, Z, LAYOUT_ZOOMBASE);
        } else if (li.layoutMode & LAYOUTMODE_SORTMASK) {
            if (!front || li.centring) placement = 5;
            // Fitting the printable area on each axis separately makes the page fill the cell, so
            // SubpagePlacement works with the whole cell as its window, apart from rounding.
            if (!RecalcNUPScaling(dev, &pf, 0, 0)) return;
            Z = SubpagePlacement(dev, L, &L->poster, Z, LAYOUT_ZOOMBASE, placement);
            if (li.centring) {
                // The full page at the zoom rather than the window. AdjustClippingForNUP divides
                // the zoom out again: 4800 px at 75 percent is 3600, and 3600 * 100 / 75 is 4800.
                sp.printWidth = Clamp((int64_t)pf.widthPx * Z / LAYOUT_ZOOMBASE);
                sp.printHeight = Clamp((int64_t)pf.heightPx * Z / LAYOUT_ZOOMBASE);
            }
        } else if (L->nupCount >= 2) {
            if (!RecalcNUPScaling(dev, &pf, li.fitPrintable == 0, 1)) return;
            Z = SubpagePlacement(dev, L, &L->poster, Z, LAYOUT_ZOOMBASE, placement);
        } else if (placed) {
            Z = SubpagePlacement(dev, L, &L->poster, Z, LAYOUT_ZOOMBASE, placement);
        } else {
            // One page inside margins: a page with only a right (or bottom)
            // margin grows away from it.
            LONG mL = li.marginLeft, mT = li.marginTop, mR = li.marginRight, mB = li.marginBottom;
            if (side == 1 && d == PSI_SHORTEDGE) std::swap(mT, mB);
            if (side == 1 && d == PSI_LONGEDGE) std::swap(mL, mR);
            const int64_t base = L->scaleBase;
            if (mR && !mL) {
                const int64_t a = (int64_t)L->cellWidth - 2 * ((int64_t)sp.printOriginX - L->cellOriginX);
                // The growth from the fitted to the zoomed width. With a = 4000, a fit of 800 per
                // mille and a zoom of 100 it is 5000 - 4000 = 1000, and moving the origin left by
                // that much keeps the right edge in place.
                const int64_t e = a * base * Z / (sp.subScaleX < 1 ? 1 : sp.subScaleX) / LAYOUT_ZOOMBASE - a;
                sp.printOriginX = Clamp(sp.printOriginX - e);
            }
            if (mB && !mT) {
                const int64_t a = (int64_t)L->cellHeight - 2 * ((int64_t)sp.printOriginY - L->cellOriginY);
                const int64_t e = a * base * Z / (sp.subScaleY < 1 ? 1 : sp.subScaleY) / LAYOUT_ZOOMBASE - a;
                sp.printOriginY = Clamp(sp.printOriginY - e);
            }
        }
        // Base and scales change together, and only after the branches above, which still
        // calculate with the fitted per-mille scales.
        L->scaleBase = LAYOUT_ZOOMBASE;
        sp.subScaleX = sp.subScaleY = Z < 1 ? 1 : Z;
    }

    // 6, 7. Rotation and translation; a zoom placement shifts the page to
    // the part it shows.
    SetTransformation(L, dm->dm.dmOrientation);
    POSTER& ps = L->poster;
    if (!ps.columns || !ps.rows) {
        PDL_SetTranslation(dev, L);
        return;
    }
    ResetPosterPage(&ps);
    GetNextPosterPage(L, &ps);
    POINTL corner{};
    GetPosterCoordinates(dev, &corner);
    PDL_SetTranslation(dev, L);
    if (!(dm->layoutFlags & LAYOUTF_POSTER)) {
        // AdjustClippingForNUP uses this corner, in page units, as the start of the visible
        // window.
        L->bandX = corner.x;
        L->bandY = corner.y;
        LONG x = corner.x, y = corner.y;
        if (Turned(L, dm)) {
            if (L->psi.orientation == PSI_LANDSCAPE)
                x = -x;
            else
                y = -y;
        }
        // ScaleNupWd must see the zoom scale set above: a corner at 945 shifts the page by 945 *
        // 50 / 100 = 472 px.
        L->translateX = Clamp((int64_t)L->translateX - ScaleNupWd(dev, x));
        L->translateY = Clamp((int64_t)L->translateY - ScaleNupHt(dev, y));
    }
    ps.curColumn = ps.curRow = 0;
}

// ---- scaling helpers -------------------------------------------------------------------------

LONG ScaleNupWd(XLDEV* dev, LONG w) {
    LAYOUT* L = Scaling(dev);
    return L ? Clamp(Scaled(L, w, false)) : w;
}

LONG ScaleNupHt(XLDEV* dev, LONG h) {
    LAYOUT* L = Scaling(dev);
    return L ? Clamp(Scaled(L, h, true)) : h;
}

// The width of a run from a without gaps between neighbouring runs.
LONG CalScaledWd(XLDEV* dev, LONG a, LONG w) {
    LAYOUT* L = Scaling(dev);
    // Scales both ends and subtracts. At 250 per mille the runs 0-10 and 10-20 become 2 and 3 px
    // wide, 5 together, where scaling each width alone would give 2 and 2.
    return L ? Clamp(Scaled(L, (int64_t)a + w, false) - Scaled(L, a, false)) : w;
}

LONG CalScaledHt(XLDEV* dev, LONG a, LONG h) {
    LAYOUT* L = Scaling(dev);
    return L ? Clamp(Scaled(L, (int64_t)a + h, true) - Scaled(L, a, true)) : h;
}

LONG ScaleNupPosX(XLDEV* dev, LONG x, LONG rotation) {
    LAYOUT* L = Scaling(dev);
    // The sign turns the scaled distance and the translation is added afterwards. When scaling
    // does not apply, x comes back without the translation too.
    return L ? Clamp(Scaled(L, x, false) * kSignX[rotation & 3] + L->translateX) : x;
}

LONG ScaleNupPosY(XLDEV* dev, LONG y, LONG rotation) {
    LAYOUT* L = Scaling(dev);
    return L ? Clamp(Scaled(L, y, true) * kSignY[rotation & 3] + L->translateY) : y;
}

LONG ScaleNupPosXLong(XLDEV* dev, LONG x, LONG rotation) { return ScaleNupPosX(dev, x, rotation); }
LONG ScaleNupPosYLong(XLDEV* dev, LONG y, LONG rotation) { return ScaleNupPosY(dev, y, rotation); }

LONG ScaleNupRel(XLDEV* dev, LONG a, LONG b, BOOL vertical) {
    LAYOUT* L = Scaling(dev);
    if (!L) return Clamp((int64_t)b - a);
    return Clamp(Scaled(L, b, vertical) - Scaled(L, a, vertical));
}

LONG ScaleNupRelX(XLDEV* dev, LONG a, LONG b) { return ScaleNupRel(dev, a, b, FALSE); }
LONG ScaleNupRelY(XLDEV* dev, LONG a, LONG b) { return ScaleNupRel(dev, a, b, TRUE); }

namespace {

// The reverse of scaling: the page distance that covers v device pixels. Unlike the helpers above
// it does not ask for the device scaling flag.
LONG Pitch(XLDEV* dev, LONG v, bool vertical) {
    LAYOUT* L = LayoutOf(dev);
    if (!L || L->nupCount < 0) return v;
    const LONG s = vertical ? L->subpage.subScaleY : L->subpage.subScaleX;
    if (s < 1) return v;
    // The added 1 makes up for truncation in both directions. 10 px at 333 per mille gives 31,
    // which scales back to 10, while 30 would give 9. It is added even when the division is exact.
    return Clamp((int64_t)v * L->scaleBase / s + 1);
}

}  // namespace

LONG ScaleNupPitchWd(XLDEV* dev, LONG w) { return Pitch(dev, w, false); }
LONG ScaleNupPitchHt(XLDEV* dev, LONG h) { return Pitch(dev, h, true); }

LONG NupAddXOffset(XLDEV* dev, LONG a, LONG d, LONG rotation) {
    // d is taken as already scaled; only its direction follows the rotation.
    return Scaling(dev) ? Clamp((int64_t)a + (int64_t)d * kSignX[rotation & 3]) : Clamp((int64_t)a + d);
}

LONG NupAddYOffset(XLDEV* dev, LONG a, LONG d, LONG rotation) {
    return Scaling(dev) ? Clamp((int64_t)a + (int64_t)d * kSignY[rotation & 3]) : Clamp((int64_t)a + d);
}

void ScaleNupRect(XLDEV* dev, RECTL* rect) {
    if (!rect) return;
    // Rotation 0 has positive signs on both axes, so left stays at or before right and top at or
    // before bottom.
    rect->left = ScaleNupPosX(dev, rect->left, 0);
    rect->right = ScaleNupPosX(dev, rect->right, 0);
    rect->top = ScaleNupPosY(dev, rect->top, 0);
    rect->bottom = ScaleNupPosY(dev, rect->bottom, 0);
}

// ---- clipping -------------------------------------------------------------------------------------

BOOL ISectRect(RECTL* out, const RECTL* a, const RECTL* b) {
    if (!out || !a || !b) return FALSE;
    if (a->right < b->left || b->right < a->left || a->bottom < b->top || b->bottom < a->top) {
        *out = RECTL{0, 0, 0, 0};
        return FALSE;
    }
    // Built in a local first, so out may be the same rectangle as a or b.
    RECTL r;
    r.left = a->left > b->left ? a->left : b->left;
    r.top = a->top > b->top ? a->top : b->top;
    r.right = a->right < b->right ? a->right : b->right;
    r.bottom = a->bottom < b->bottom ? a->bottom : b->bottom;
    *out = r;
    return TRUE;
}

// TRUE means the page needs clipping and out, if given, holds the result. FALSE leaves out
// untouched: layout is off, or the visible part covers the device's printable extent.
BOOL AdjustClippingForNUP(XLDEV* dev, RECTL* out, const RECTL* rect) {
    LAYOUT* L = LayoutOf(dev);
    DRVDEVMODE* dm = XL_DevMode(dev);
    if (!L || !dm || L->nupCount < 0) return FALSE;
    const SUBPAGE& sp = L->subpage;
    // Takes the scaled print size back to page units, the space in which rect is given.
    int64_t w = (int64_t)sp.printWidth * L->scaleBase / (sp.subScaleX < 1 ? 1 : sp.subScaleX);
    int64_t h = (int64_t)sp.printHeight * L->scaleBase / (sp.subScaleY < 1 ? 1 : sp.subScaleY);
    if (Turned(L, dm)) std::swap(w, h);
    // The device's printable extent (PAPERFORMAT entries 6 and 7).
    if (!(w < dev->paperFormat[6] || h < dev->paperFormat[7])) return FALSE;
    const LONG ox = L->layoutInfo.centring ? 0 : L->bandX, oy = L->layoutInfo.centring ? 0 : L->bandY;
    const RECTL clip = {ox, oy, Clamp(ox + w), Clamp(oy + h)};
    if (out) {
        if (rect) {
            const RECTL shifted = {Clamp((int64_t)rect->left - ox), Clamp((int64_t)rect->top - oy),
                                   Clamp((int64_t)rect->right - ox), Clamp((int64_t)rect->bottom - oy)};
            // The result is not passed on: without an overlap out becomes all zero and the
            // function still returns TRUE.
            ISectRect(out, &clip, &shifted);
        } else {
            *out = clip;
        }
    }
    return TRUE;
}

BOOL ClipRectNotOnPage(XLDEV* dev, const RECTL* rect) {
    RECTL clip;
    // Where no clipping applies, the answer is FALSE for any rectangle.
    if (!rect || !AdjustClippingForNUP(dev, &clip, nullptr)) return FALSE;
    return rect->right < clip.left || clip.right < rect->left || rect->bottom < clip.top || clip.bottom < rect->top;
}

// ---- direction helpers ------------------------------------------------------------------------------

BOOL SetNupPrintDirection(XLDEV* dev, LONG, LONG kind) {
    LAYOUT* L = LayoutOf(dev);
    // Without a rotation there is nothing to write, which counts as success.
    if (!L || L->nupCount < 0 || L->rotationIndex == 0) return TRUE;
    return kind == 0 ? WritePrintDirection(dev) : WriteRotateCoordSystem(dev);
}

void SetNupTextDirection(XLDEV* dev, LONG, POINTL* v) {
    LAYOUT* L = LayoutOf(dev);
    if (!L || !v) return;
    const LONG x = v->x, y = v->y;
    switch (L->rotationIndex) {
    // A quarter turn of the vector: (1, 0) becomes (0, 1) here and (0, -1) for index 3.
    case 1: *v = POINTL{-y, x}; break;
    case 2: *v = POINTL{-x, -y}; break;
    case 3: *v = POINTL{y, -x}; break;
    default: break;
    }
}

void SetNupBitmapTextDirection(XLDEV* dev, SHORT kind, POINTL* v) {
    LAYOUT* L = LayoutOf(dev);
    if (!L || !v) return;
    // Incoming signs are dropped, and for an unturned page the magnitudes are the whole result.
    LONG x = v->x < 0 ? -v->x : v->x, y = v->y < 0 ? -v->y : v->y;
    const LONG r = L->rotationIndex & 3;
    if (r == 1 || r == 3) {
        if (kind == 1 || kind == 2) {
            std::swap(x, y);
        } else if (kind == 0) {
            // The larger magnitude goes to y before the signs apply, so (5, 0) becomes (0, 5) for
            // index 1 and (0, -5) for index 3.
            if (y < x) std::swap(x, y);
            x *= kSignX[r];
            y *= kSignY[r];
        }
    }
    v->x = x;
    v->y = y;
}
