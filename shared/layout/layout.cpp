// The page-layout record of a job: which sheet each page lands on, in which
// orientation, and how the job is re-ordered. The graphics library runs it
// on its device record; the spool library runs the same code on the copy it
// takes from every device snapshot.
#include "shared/layout/layout.h"
#include "shared/layout/layoutcalc.h"

#include <cstring>

#include "config/cfginfo.h"
#include "config/modelcache.h"
#include "shared/base/cfgaccess.h"
#include "shared/pclxl/xlwriter.h"

namespace {

// The kinds of layout the paper selection tells apart; each has its own
// paper-locking rule.
enum LayoutKind { KIND_REORDER, KIND_POSTER, KIND_NUP, KIND_ZOOM, KIND_DESTPAPER, KIND_MARGINS };

constexpr DWORD kDestPaperSheet = 0x40;   // the sheet is the output paper size
constexpr DWORD kDestPaperDouble = 0x80;  // the sheet is twice the page's width
// These bits of the DEVMODE's layout flags each lock the paper for one kind of layout. An unlocked
// paper is selected again at every new page, see NewSubPage.
constexpr DWORD kLockZoom = 0x800;
constexpr DWORD kLockMargins = 0x2000;
constexpr DWORD kLockNup = 0x4000;
constexpr LONG kTurnForbidden = 0x2;      // "PageLayout" bit 1: never turn a landscape N-up job

// A select number of -1 is sent as 1.
LONG SelectOf(LONG v) { return v == -1 ? 1 : v; }

}  // namespace

LAYOUT* LayoutOf(XLDEV* dev) { return dev ? reinterpret_cast<LAYOUT*>(dev->layout) : nullptr; }

void InitLayout(LAYOUT* layout, LONG pagesPerSheet) {
    if (!layout) return;
    std::memset(layout, 0, sizeof *layout);
    // The poster settings come after the clearing, which would otherwise wipe them.
    InitPosterSettings(&layout->poster);
    layout->curSubpage = 0;  // reserved: the subpage is always the record's own
    layout->scaleBase = LAYOUT_SCALEBASE;
    layout->scaleX = LAYOUT_SCALEBASE;
    layout->scaleY = LAYOUT_SCALEBASE;
    // A count of -1 means that layout processing is off; NewSubPage, EndSubPage and GetSubPage
    // test for it. Zero is stored as one page per sheet.
    layout->nupCount = pagesPerSheet < 0 ? -1 : pagesPerSheet == 0 ? 1 : pagesPerSheet;
}

void DefaultLayout(XLDEV* dev) {
    if (LAYOUT* l = LayoutOf(dev)) l->sheetUpright = 1;
}

void CopyLayout(LAYOUT* dst, const LAYOUT* src) {
    if (!dst || !src) return;
    // The copy tolerates overlapping records, including a record copied onto itself.
    std::memmove(dst, src, sizeof *dst);
    dst->curSubpage = 0;
}

// A negative margin counts as set too; only four zeros mean no margins.
BOOL IsMarginOn(LONG left, LONG top, LONG right, LONG bottom) { return left || top || right || bottom; }

void SetPaperInfoToUnknown(PAPERSELINFO* psi) {
    if (!psi) return;
    // The select text and the interleave tray keep their values.
    psi->paperId = psi->paperIndex = psi->paperLength = psi->paperWidth = -1;
    psi->orientation = psi->duplex = psi->inputTray = psi->outputBin = -1;
}

// ---- paper formats ---------------------------------------------------------------------

BOOL GetCustPaperFormat(DRVDEVMODE* dm, PAPERFORMAT* out, SHORT orientation) {
    if (!dm || !out) return 0;
    LONG l = 0, t = 0, r = 0, b = 0;
    // A landscape custom page reads its margins turned.
    BOOL ok = orientation == 2 ? GetCustPaperMargins(dm, &t, &l, &b, &r) : GetCustPaperMargins(dm, &l, &t, &r, &b);
    if (!ok) return 0;
    // The orientation alone decides which side is the width, however the custom size was entered.
    // A page stored as 3000 x 2000 is 2000 wide in portrait and 3000 wide in landscape.
    LONG shorter = dm->customWidth < dm->customHeight ? dm->customWidth : dm->customHeight;
    LONG longer = dm->customWidth < dm->customHeight ? dm->customHeight : dm->customWidth;
    LONG w = orientation == 2 ? longer : shorter;
    LONG h = orientation == 2 ? shorter : longer;
    out->paperWidth = w;
    out->paperHeight = h;
    // The margins were already read for this orientation, so they are subtracted without another
    // turn. The pixel size is not set here; GetPaperFormat adds it.
    out->printableWidth = w - l - r;
    out->printableHeight = h - t - b;
    out->leftMargin = l;
    out->topMargin = t;
    return 1;
}

BOOL GetPaperFormat(DRVDEVMODE* dm, PAPERFORMAT* out, SHORT paperIndex, WORD paperId, SHORT orientation) {
    if (!dm || !out) return 0;
    // A nonzero paper ID wins over the index; callers that hold an index pass 0 as the ID.
    LONG index = paperId ? GetPaperIndex(dm, paperId) : paperIndex;
    if (index < 0) return 0;
    // The result is built in a local copy, so a failed lookup leaves the caller's format
    // unchanged. InitPaperSelInfo passes the record's own sheet format and relies on this.
    PAPERFORMAT pf{};
    if (IsCustomPaperIndex(dm, index)) {
        if (!GetCustPaperFormat(dm, &pf, orientation)) return 0;
        GetPaperPixels(dm, index, &pf.widthPx, &pf.heightPx, orientation);
        *out = pf;
        return 1;
    }
    LONG w, h, iw, ih, l, t;
    if (!GetPaperDimensionsEx(dm, index, &w, &h, &iw, &ih, &l, &t, orientation)) return 0;
    // The paper, printable area and margins must be swapped together, or the printable area would
    // no longer fit the sheet. Custom papers returned above, since their format is already turned.
    if (orientation == 2) {
        pf.paperWidth = h, pf.paperHeight = w;
        pf.printableWidth = ih, pf.printableHeight = iw;
        pf.leftMargin = t, pf.topMargin = l;
    } else {
        pf.paperWidth = w, pf.paperHeight = h;
        pf.printableWidth = iw, pf.printableHeight = ih;
        pf.leftMargin = l, pf.topMargin = t;
    }
    if (!GetPaperPixels(dm, index, &pf.widthPx, &pf.heightPx, orientation)) return 0;
    *out = pf;
    return 1;
}

LONG ValidateCurrPaperIndex(DRVDEVMODE* dm) {
    if (!dm) return -1;
    // The paper ID is the authority and the stored index only a shortcut. If the two disagree, the
    // index is searched anew, and the answer may be negative, which callers have to test.
    if (GetPaperID(dm, dm->paperSizeIndex) == (WORD)dm->dm.dmPaperSize) return dm->paperSizeIndex;
    return GetPaperIndex(dm, (WORD)dm->dm.dmPaperSize);
}

// ---- layout settings ---------------------------------------------------------------------

void DoJobReversalWithStapling(XLDEV* dev, LayoutInfo*) {
    LAYOUT* L = LayoutOf(dev);
    DRVDEVMODE* dm = XL_DevMode(dev);
    if (!L || !dm) return;
    DWORD word = (DWORD)L->layoutInfo.layoutMode & ~(LAYOUTMODE_SWAPSIDES | LAYOUTMODE_REVERSESHEETS);
    BOOL staple = GetDstTrayStapleDir(dm, dm->paperDestIndex) ? 1 : 0;
    BOOL stack = GetDstTrayStackOrder(dm, dm->paperDestIndex) ? 1 : 0;
    // Without a staple direction the sheets are reversed, whatever the stack order. Sides are
    // swapped when both settings agree: neither set gives both bits, both set give the swap alone,
    // only a stack order gives the reversal alone, and only a staple direction gives no bit.
    if (!staple) word |= LAYOUTMODE_REVERSESHEETS;
    if (staple == stack) word |= LAYOUTMODE_SWAPSIDES;
    L->layoutInfo.layoutMode = (LONG)word;
}

void InitLayoutInfo(XLDEV* dev, LayoutInfo* li) {
    LAYOUT* L = LayoutOf(dev);
    DRVDEVMODE* dm = XL_DevMode(dev);
    if (!L || !dm || !li) return;
    const DWORD flags = dm->layoutFlags;
    // The flag bits mean the opposite of these fields: a cleared bit gives 1, so a job with no
    // direction flags runs across first, top to bottom and left to right.
    li->acrossFirst = (flags & LAYOUTF_SUBPAGEDIRECTION) ? 0 : 1;
    li->topToBottom = (flags & 0x20u) ? 0 : 1;
    li->leftToRight = (flags & 0x10u) ? 0 : 1;
    li->paperLocked = 1;
    li->border = (dm->pagesPerSheet & PPS_BORDER) ? 1 : 0;
    li->frameOnlyIfMarked = 0;
    li->marginLeft = PxX(dm, dm->nupLeftMargin);
    li->marginTop = PxY(dm, dm->nupTopMargin);
    li->marginRight = PxX(dm, dm->nupRightMargin);
    li->marginBottom = PxY(dm, dm->nupBottomMargin);
    li->zoom = dm->zoomPercent;
    li->gutter = PxX(dm, dm->nupCenterMargin);
    li->creep = PxX(dm, (SHORT)dm->creepValue);
    li->bookletGutter = PxX(dm, dm->centerGutter);
    li->swapFlag = 0;
    li->interleaveCopy = 0;
    li->centring = dm->centering == 1 ? 1 : 0;
    li->fitPrintable = 0;
    // When li is the record's own layout info, as in the call from InitSubPages, this assignment
    // also replaces the job's word that is read further down. With a trial li the word keeps the
    // record's earlier value.
    li->layoutMode = dm->bookletMode;
    li->posterOverlapX = PxX(dm, (SHORT)dm->posterHorzOverlap);
    li->posterOverlapY = PxY(dm, (SHORT)dm->posterVertOverlap);
    li->posterTiles = (LONG)dm->posterTileSelections;

    // The job's own word: the back cover and the reversal at playback.
    DWORD word = (DWORD)L->layoutInfo.layoutMode;
    // An enabled cover sets the bit if it has a type and clears it if it has none. If the cover is
    // not enabled, the bit follows the booklet mode.
    if (dm->backCover & COVER_ENABLED) {
        if (dm->backCover & COVER_TYPEMASK)
            word |= LAYOUTMODE_BACKCOVER;
        else
            word &= ~LAYOUTMODE_BACKCOVER;
    } else {
        word = (word & ~LAYOUTMODE_BACKCOVER) | (dm->bookletMode & LAYOUTMODE_BACKCOVER);
    }
    // Both bits are cleared first so that nothing remains from an earlier run. For booklets
    // DoJobReversalWithStapling later replaces this choice with its own.
    word &= ~(LAYOUTMODE_SWAPSIDES | LAYOUTMODE_REVERSESHEETS);
    if (GetDstTrayStackOrder(dm, dm->paperDestIndex)) word |= LAYOUTMODE_REVERSESHEETS;
    L->layoutInfo.layoutMode = (LONG)word;
}

LONG InitPaperSelInfo(XLDEV* dev, PAPERSELINFO* psi, LayoutInfo* li) {
    LAYOUT* L = LayoutOf(dev);
    DRVDEVMODE* dm = XL_DevMode(dev);
    // The answer is the number of pages per sheet side, or 0 when there is nothing to lay out. The
    // function changes the record's mode word, and on some paths its page count, even if psi and
    // li are a caller's trial copies.
    if (!L || !psi || !li) return 0;
    if (!dm) {
        LayoutOff(L);
        return 0;
    }
    // 1. What the DEVMODE asks for.
    LONG n = dm->pagesPerSheet & PPS_COUNTMASK;
    const BOOL noPlacement = !dm->zoomPlacement[0] && !dm->zoomPlacement[1];
    const DWORD flags = dm->layoutFlags;
    const BOOL zoomOn = (flags & LAYOUTF_ZOOM) ? 1 : 0;
    const BOOL posterOn = (flags & LAYOUTF_POSTER) ? 1 : 0;
    const DWORD destPaper = flags & LAYOUTF_DESTPAPERMASK;

    // 2, 3.
    InitLayoutInfo(dev, li);
    // Zoom without a placement cancels N-up. The job then counts as zoom, unless re-ordering or a
    // poster takes precedence below.
    if (noPlacement && zoomOn) n = 0;

    // 4. The swap and interleave variants become their plain modes.
    DWORD word = (DWORD)L->layoutInfo.layoutMode;
    DWORD m = word & LAYOUTMODE_SORTMASK;
    LONG swap = 0;
    if (m == SORTMODE_BOOKLETSWAP || m == SORTMODE_BUNDLESWAP) {
        m = m == SORTMODE_BOOKLETSWAP ? SORTMODE_BOOKLET : SORTMODE_BUNDLEBOOKLET;
        swap = 1;
    } else if (m == SORTMODE_INTERLEAVEPRINTED) {
        m = SORTMODE_INTERLEAVE;
        li->interleaveCopy = 1;
    }
    // Only the sort bits are replaced; cover and reversal bits set by InitLayoutInfo stay. The
    // swap variant is remembered in a local, because li receives it only in step 7.
    L->layoutInfo.layoutMode = (LONG)((word & ~LAYOUTMODE_SORTMASK) | m);

    // 5, 6. The kind of layout, the duplex it forces and the zoom it keeps.
    LayoutKind kind;
    LONG forcedDuplex = 0;
    LONG zoom = li->zoom;
    // Plain interleaving does not count as re-ordering, so such a job can still be a poster, N-up
    // or zoom job.
    const BOOL reorder = m != SORTMODE_NONE && m != SORTMODE_INTERLEAVE;
    // The order of these tests is the precedence. A booklet with the poster flag stays a booklet,
    // and a destination paper decides the kind only when no re-ordering, poster, N-up or zoom
    // applies.
    if (reorder) {
        kind = KIND_REORDER;
        // Re-ordered jobs put two pages on a side, whatever count the DEVMODE holds.
        n = 2;
        // Booklets are bound on the short edge even if the DEVMODE asks for simplex. The other
        // re-ordering modes exchange long and short edge and leave simplex alone.
        if (m == SORTMODE_BOOKLET || m == SORTMODE_BUNDLEBOOKLET)
            forcedDuplex = PSI_SHORTEDGE;
        else if (dm->dm.dmDuplex == PSI_LONGEDGE)
            forcedDuplex = PSI_SHORTEDGE;
        else if (dm->dm.dmDuplex == PSI_SHORTEDGE)
            forcedDuplex = PSI_LONGEDGE;
        if (!zoomOn) zoom = 0;
    } else if (posterOn) {
        kind = KIND_POSTER;
        n = 1;
        forcedDuplex = PSI_SIMPLEX;
    } else if (n >= 2) {
        kind = KIND_NUP;
        if (!zoomOn) zoom = 0;
    } else if (zoomOn) {
        kind = KIND_ZOOM;
        n = 1;
    } else if (destPaper) {
        kind = KIND_DESTPAPER;
        n = 1;
        zoom = 0;
    } else if (!IsMarginOn(li->marginLeft, li->marginTop, li->marginRight, li->marginBottom)) {
        // Nothing asks for a layout, so processing is switched off. The paper selection has not
        // been written at this point, so callers must not use it after an answer of 0.
        L->nupCount = -1;
        return 0;
    } else {
        kind = KIND_MARGINS;
        n = 1;
        zoom = (flags & kLockMargins) ? 0 : 100;
    }

    // 7.
    li->swapFlag = swap;

    // 8. The sheet's paper selection.
    psi->paperId = dm->dm.dmPaperSize;
    LONG index = ValidateCurrPaperIndex(dm);
    // A corrected index is written back to the DEVMODE, where step 11 reads it again. A negative
    // one is not stored there, though the selection does receive it.
    if (index >= 0) dm->paperSizeIndex = (WORD)index;
    psi->paperIndex = index;
    psi->paperLength = dm->dm.dmPaperLength;
    psi->paperWidth = dm->dm.dmPaperWidth;
    std::memset(psi->selectText, 0, sizeof psi->selectText);
    psi->duplex = dm->dm.dmDuplex;
    psi->orientation = dm->dm.dmOrientation;
    psi->inputTray = SelectOf(GetTraySelect(dm, dm->paperSourceIndex));
    psi->interleaveTray = SelectOf(GetTraySelect(dm, dm->interleaveTray));
    psi->outputBin = SelectOf(GetDstTraySelect(dm, dm->paperDestIndex));

    // 9. A landscape N-up job is laid out on a portrait sheet.
    const LONG env = GetEnvironmentEntryNum(dm, "PageLayout");
    if (!(env & kTurnForbidden) && n > 1 && dm->dm.dmOrientation == 2) {
        // The margins make a quarter turn: left, top, right, bottom of 10, 20, 30, 40 become 20,
        // 30, 40, 10. They are read into locals first because each assignment overwrites a value
        // that another one needs.
        LONG l = li->marginLeft, t = li->marginTop, r = li->marginRight, b = li->marginBottom;
        li->marginLeft = t;
        li->marginTop = r;
        li->marginRight = b;
        li->marginBottom = l;
        // The old direction is saved since the next line overwrites it. Directions of 1, 1, 1
        // become left to right 1, top to bottom 0 and across first 0, so the cells fill in columns
        // from the bottom up.
        LONG oldLeftToRight = li->leftToRight;
        li->leftToRight = li->topToBottom;
        li->topToBottom = oldLeftToRight == 0 ? 1 : 0;
        li->acrossFirst = li->acrossFirst == 0 ? 1 : 0;
        psi->orientation = PSI_PORTRAIT;
    }

    // 10.
    if (forcedDuplex) psi->duplex = forcedDuplex;

    // 11. A destination paper replaces the sheet. The format lands in the
    // record only when this is the record's own selection: a trial
    // selection must not change the sheet of the pages already placed.
    PAPERFORMAT scratch = L->sheetFormat;
    PAPERFORMAT* sheet = psi == &L->psi ? &L->sheetFormat : &scratch;
    if (destPaper == kDestPaperSheet) {
        LONG out = dm->outputPapersize;
        psi->paperIndex = out;
        psi->paperId = GetPaperID(dm, out);
        // The destination is given as an index, so the ID argument is 0.
        if (!GetPaperFormat(dm, sheet, (SHORT)out, 0, dm->dm.dmOrientation)) {
            // A sheet the configuration cannot describe: nothing to lay out on.
            L->nupCount = -1;
            // The sort mode is removed as well, so that the job is not marked for re-ordering when
            // it has no layout.
            L->layoutInfo.layoutMode &= ~(LONG)LAYOUTMODE_SORTMASK;
            return 0;
        }
    } else if (destPaper == kDestPaperDouble) {
        PAPERFORMAT page{};
        LONG found = -1;
        if (GetPaperFormat(dm, &page, (SHORT)dm->paperSizeIndex, 0, PSI_PORTRAIT)) {
            // The factor 508 is twice 254, which doubles the width while the height keeps its
            // scale. A page of 5953 x 8418 gives 4200 x 2969, and the lookup receives the shorter
            // side first. The products are formed in 64 bits so that they cannot overflow.
            LONG w = (LONG)((int64_t)page.paperWidth * 508 / 720);
            LONG h = (LONG)((int64_t)page.paperHeight * 254 / 720);
            found = GetPaperIndexFromLengthAndWidthEx(dm, w < h ? w : h, w < h ? h : w, 10);
        }
        // A missing page format also ends here, because found is then still -1.
        if (found < 0 || !GetPaperFormat(dm, sheet, (SHORT)found, 0, dm->dm.dmOrientation)) {
            L->nupCount = -1;
            L->layoutInfo.layoutMode &= ~(LONG)LAYOUTMODE_SORTMASK;
            return 0;
        }
        psi->paperId = GetPaperID(dm, found);
        psi->paperIndex = found;
    }

    // 12, 13. Paper locking, then what each kind keeps.
    switch (kind) {
    case KIND_POSTER: li->paperLocked = 0; break;
    case KIND_REORDER:
    case KIND_DESTPAPER: li->paperLocked = 1; break;
    case KIND_NUP: li->paperLocked = (flags & kLockNup) ? 1 : 0; break;
    case KIND_ZOOM: li->paperLocked = (flags & kLockZoom) ? 1 : 0; break;
    case KIND_MARGINS: li->paperLocked = (flags & kLockMargins) ? 1 : 0; break;
    }
    if (kind != KIND_NUP) li->border = 0;
    // This must come after InitLayoutInfo, whose reversal bits it replaces.
    if (m == SORTMODE_BOOKLET) DoJobReversalWithStapling(dev, li);
    // Re-ordered pages are placed in a fixed direction. Standing after step 9, this also undoes
    // the directions turned there, while the turned margins and the portrait orientation remain.
    if (reorder) li->acrossFirst = li->topToBottom = li->leftToRight = 1;
    li->zoom = zoom;
    // Creep, booklet gutter and centring apply to booklets alone; clearing them keeps leftover
    // DEVMODE values from shifting other layouts.
    if (m != SORTMODE_BOOKLET && m != SORTMODE_BUNDLEBOOKLET) li->creep = li->bookletGutter = li->centring = 0;
    if (kind != KIND_POSTER) li->posterOverlapX = li->posterOverlapY = li->posterTiles = 0;

    // 14.
    li->fitPrintable = ((n == 1 && !li->border) || reorder) ? 1 : 0;
    return n;
}

void InitSubPages(XLDEV* dev) {
    LAYOUT* L = LayoutOf(dev);
    if (!L) return;
    LONG n = InitPaperSelInfo(dev, &L->psi, &L->layoutInfo);
    // An answer of 0 means that layout is off, so the subpages are not set up.
    if (n) InitSubPagesEx(dev, &L->psi, &L->layoutInfo, n);
}

// ---- page start and end ----------------------------------------------------------------------

BOOL ForcedPageInit(const PAPERSELINFO* next, const PAPERSELINFO* cur) {
    if (!next || !cur) return 0;
    if (next->paperId != cur->paperId) return 1;
    // Custom papers can share an ID and still differ in size, so length and width are compared and
    // the orientation is not. For the other papers the ID stands for the size, and only the
    // orientation is left to check.
    if (IsCustomPaperID(next->paperId))
        return next->paperLength != cur->paperLength || next->paperWidth != cur->paperWidth;
    return next->orientation != cur->orientation;
}

void NewSubPage(XLDEV* dev) {
    LAYOUT* L = LayoutOf(dev);
    if (!L || L->nupCount < 0) return;
    const POSTER& ps = L->poster;
    // The remaining tiles of a poster belong to the same page, so they must not trigger a new
    // paper selection.
    if (ps.columns && ps.rows && (ps.curColumn || ps.curRow)) return;  // a poster tile is current
    L->subpageOpen = 1;

    // Only a locked paper with several pages per side skips the trial. With one page per side even
    // a locked paper is checked, as its orientation may have changed.
    if (!L->layoutInfo.paperLocked || L->nupCount == 1) {
        struct Trial {
            PAPERSELINFO psi;
            LayoutInfo li;
        };
        HGLOBAL h = GlobalAlloc(GHND, sizeof(Trial));
        Trial* t = h ? static_cast<Trial*>(GlobalLock(h)) : nullptr;
        // Without memory for the trial the page simply continues on the current sheet settings.
        if (t) {
            const BOOL locked = L->layoutInfo.paperLocked != 0;
            // The mode word and the flags of its rewrite belong to the job:
            // a page must not change how the job is recorded and re-ordered.
            const LONG jobMode = L->layoutInfo.layoutMode;
            const LONG jobSwap = L->layoutInfo.swapFlag;
            const LONG jobInterleave = L->layoutInfo.interleaveCopy;
            // A locked paper stays: only the orientation may change.
            if (locked) std::memcpy(&t->psi, &L->psi, 4 * sizeof(LONG));
            LONG n = InitPaperSelInfo(dev, &t->psi, &t->li);
            // InitPaperSelInfo has just written the record's mode word although the selection was
            // a trial, so the job's word is put back whether or not the trial is adopted.
            L->layoutInfo.layoutMode = jobMode;
            // The call above filled these fields from the DEVMODE, so the locked paper is copied
            // in again. Without this, ForcedPageInit would compare the new paper and could start
            // another sheet.
            if (locked) std::memcpy(&t->psi, &L->psi, 4 * sizeof(LONG));
            if (n && ForcedPageInit(&t->psi, &L->psi)) {
                // The job's values go into the trial before the whole structure is copied, since
                // that copy would otherwise replace them in the record.
                t->li.layoutMode = jobMode;
                t->li.swapFlag = jobSwap;
                t->li.interleaveCopy = jobInterleave;
                L->psi = t->psi;
                L->layoutInfo = t->li;
                GlobalUnlock(h);
                GlobalFree(h);
                // The layout starts afresh with the adopted selection. The trial block can already
                // be freed because the record holds its own copies.
                InitSubPagesEx(dev, &L->psi, &L->layoutInfo, n);
                return;
            }
            GlobalUnlock(h);
        }
        if (h) GlobalFree(h);
    }
    // The paper did not change, or there was nothing to compare, so the page takes its place in
    // the current layout.
    RecalcSubPage(dev);
}

void EndSubPage(XLDEV* dev) {
    LAYOUT* L = LayoutOf(dev);
    if (L && L->nupCount >= 0) L->subpageOpen = 0;
}

LONG GetSubPage(XLDEV* dev, LONG page) {
    // Without layout processing every page is the sheet's only one.
    LAYOUT* L = LayoutOf(dev);
    if (!L || L->nupCount <= 0) return 0;
    int64_t cells = L->nupCount;
    // In duplex the cells of both sides form one cycle: four pages per side give 8 cells, so page
    // 10 lands in cell 2. The count is 64 bits wide, so doubling it cannot overflow.
    if (L->psi.duplex == PSI_LONGEDGE || L->psi.duplex == PSI_SHORTEDGE) cells *= 2;
    int64_t s = (int64_t)page % cells;
    // The remainder takes the sign of the page number; page -1 with 8 cells gives -1 and is moved
    // to cell 7.
    if (s < 0) s += cells;
    return (LONG)s;
}
