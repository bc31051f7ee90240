// Re-ordering a recorded job: the back cover, the permutations and
// transfers of the sorting methods, the subpage origins of the new order,
// and the playback of the whole job.
#include <cstring>

#include "spool/pagetree.h"
#include "spool/inserts.h"
#include "spool/spoolout.h"

namespace {

// {next BACKCVRMODE, may move}, by BACKCVRMODE.
struct BackCoverOp {
    LONG next;
    BOOL mayMove;
};
// Rows 1 and 2 allow a move and row 3 leads back to itself: a pass entered at 1 goes 1, 2, 3 and
// tries two units, one entered at 2 tries one.
const BackCoverOp ops[4] = {{2, 0}, {2, 1}, {3, 1}, {3, 0}};

// The page a unit (side list or side) belongs to.
CPage* pageOf(CTag* node) {
    while (node && node->GetType() != LEVEL_PAGE) node = node->GetOwner();
    return static_cast<CPage*>(node);
}

// Printed pages of an insert method; method 0 prints none.
BOOL printsNoPage(LONG method) {
    return method == INSMETHOD_NONE || GetPagesNeeded(method, FALSE) == 0;
}

LONG clampLong(long long v) {
    if (v > 0x7FFFFFFFll) return 0x7FFFFFFF;
    if (v < -0x80000000ll) return (LONG)-0x80000000ll;
    return (LONG)v;
}

// The bytes of a PCL XL Comment at the start of buf (ubyte array, its
// attribute and the operator), or 0 when buf does not start with one.
DWORD commentLength(const BYTE* buf, DWORD have) {
    // The length after C0 is one byte, after C1 two bytes, low byte first: C8 C1 24 00 gives 4 +
    // 36 + 3 = 43. The result may exceed have, so the caller checks it against the section.
    if (have < 2 || buf[0] != 0xC8) return 0;
    if (buf[1] == 0xC0 && have >= 3) return 3 + buf[2] + 3;
    if (buf[1] == 0xC1 && have >= 4) return 4 + (DWORD)(buf[2] | (buf[3] << 8)) + 3;
    return 0;
}

}  // namespace

// ---- permutations ---------------------------------------------------------------------------------

int Swap(int i, int n) { return (i & 1) ? i - 1 : i + 1; }
int ReverseXlt(int i, int n) { return n - 1 - i; }
// The item at i goes to the place returned. For n = 8 the first half goes to 0, 2, 4, 6 and the
// second to 7, 5, 3, 1, so first and last become neighbours. An odd n sends n / 2 to n, which
// Reorder rejects.
int BookletXlt(int i, int n) { return i < n / 2 ? 2 * i : 2 * (n - i) - 1; }
// Reverses the first half and leaves the second: n = 4 gives 1, 0, 2, 3. With n = 2 a half is one
// item, so both items change places instead.
int SwapFrontSubPagesXlt(int i, int n) {
    if (n == 2) return n / 2 - i;
    return i < n / 2 ? n / 2 - 1 - i : i;
}
int SpeedPrintXlt(int i, int n) { return i < n / 2 ? 2 * i : 2 * (i - n / 2) + 1; }
int SwapBackSubPagesXlt(int i, int n) {
    int h = n / 2;
    return i < h ? i : 3 * h - 1 - i;
}

// ---- transfers ------------------------------------------------------------------------------------

void SwapXfer(CTag* node, int d, int i, int j) {
    if (i == j) return;
    CTag* a = node->GetItem(d, i);
    CTag* b = node->GetItem(d, j);
    if (!a || !b) return;
    // SetItem gives back the node it displaces without deleting it, so a sits in both places until
    // the next line puts b into its old one.
    node->SetItem(d, j, a);
    node->SetItem(d, i, b);
}

void DupXfer(CTag* node, int d, int i, int j) {
    if (i == j) return;
    CTag* a = node->GetItem(d, i);
    CTag* b = node->GetItem(d, j);
    if (!a || !b) return;
    CTag* r = a->Replicate(b->GetOwner());
    if (!r) return;
    // The old node is deleted only once its replacement is at hand; when Replicate fails, place j
    // keeps what it had.
    delete node->SetItem(d, j, r);
}

void RevDupXfer(CTag* node, int d, int i, int j) {
    if (i == j) return;
    CTag* a = node->GetItem(d, i);
    CTag* b = node->GetItem(d, j);
    if (!a || !b) return;
    CTag* r = b->Replicate(a->GetOwner());
    if (!r) return;
    delete node->SetItem(d, i, r);
}

// Moves nothing; each node stores the index of its partner. Under ReverseXlt four nodes get 3, 2,
// 1, 0.
void Renumber(CTag* node, int d, int i, int j) {
    CTag* a = node->GetItem(d, i);
    CTag* b = node->GetItem(d, j);
    if (a) a->SetCustValue((DWORD)j);
    if (b) b->SetCustValue((DWORD)i);
}

void MarkSide(CTag* node, int d, int i, int j) {
    CTag* a = node->GetItem(d, i);
    CTag* b = node->GetItem(d, j);
    if (a) a->SetCustValue((DWORD)((i & 1) ? 1 : -1));
    if (b) b->SetCustValue((DWORD)((j & 1) ? 1 : -1));
}

// ---- CSorter --------------------------------------------------------------------------------------

void CSorter::ReorderByLevel(int a, int b, PERMUTEFN xlt, XFERFN xfer) {
    if (!sortDoc) return;
    if (a <= 0) {
        Reorder(sortDoc, b - a, xlt, xfer);
        return;
    }
    // Depths count from the root, and b - a turns b into a depth below the node found at a - 1.
    // For (2, 5) each node at depth 1 has the items at depth 5 below it permuted, and nothing
    // crosses from one such node to another.
    for (int k = 0;; k++) {
        CTag* node = sortDoc->GetItem(a - 1, k);
        if (!node) return;
        Reorder(node, b - a, xlt, xfer);
    }
}

// Each cycle is checked before anything moves: a position outside 0 .. n-1
// or a cycle that does not close (odd counts in the booklet mapping) ends
// the pass for this node, leaving the cycles already done in place.
BOOL CSorter::Reorder(CTag* node, int d, PERMUTEFN xlt, XFERFN xfer) {
    int n = node->CountItems(d, 1);
    if (n <= 1) return TRUE;
    HGLOBAL h = GlobalAlloc(GHND, (SIZE_T)n);
    BYTE* visited = h ? static_cast<BYTE*>(GlobalLock(h)) : nullptr;
    if (!visited) {
        if (h) GlobalFree(h);
        return FALSE;
    }
    BOOL ok = TRUE;
    // The last place needs no start of its own: it has moved with an earlier cycle or stays put,
    // as the unpaired item does under Swap with an odd count.
    for (int i = 0; i < n - 1 && ok; i++) {
        if (visited[i]) continue;
        int p = xlt(i, n);
        int q = p, steps = 0;
        // A dry run round the cycle. The step limit ends a walk that circles without meeting i
        // again.
        while (q != i) {
            if (q < 0 || q >= n || visited[q] || ++steps > n) {
                ok = FALSE;
                break;
            }
            q = xlt(q, n);
        }
        if (!ok) break;
        if (p == i) {
            // Swaps and copies return at once when i equals j, but Renumber must still see a fixed
            // place: the middle one of three sheets gets 1.
            xfer(node, d, i, i);
        } else {
            // Place i serves as the holding place. BookletXlt on A B C D has the cycle 1, 2, 3:
            // swapping 1 with 2 gives A C B D, then 1 with 3 gives A D B C.
            do {
                xfer(node, d, i, p);
                visited[p] = 1;
                p = xlt(p, n);
            } while (p != i);
        }
        visited[i] = 1;
    }
    GlobalUnlock(h);
    GlobalFree(h);
    return ok;
}

// ---- back cover, empty sheets, interleave trays ------------------------------------------------------

BOOL ComparePages(HANDLE data, CPSI* candidate, CPSI* target) {
    PAPERSELINFO* c = candidate ? candidate->GetPSI(data) : nullptr;
    PAPERSELINFO* t = target ? target->GetPSI(data) : nullptr;
    if (!c || !t) return FALSE;
    if (c->paperId != t->paperId || c->paperIndex != t->paperIndex || c->paperLength != t->paperLength ||
        c->paperWidth != t->paperWidth)
        return FALSE;
    // A match also changes the target: its page is about to receive the candidate's content and
    // takes over that orientation.
    t->orientation = c->orientation;
    return TRUE;
}

BOOL AddBackCoverPagesII(CSortDoc* doc, HANDLE data, LONG mode, int a, int first) {
    int n = doc->CountItems(a, 1);
    // Place t is the one to fill and i the search for content, both from the end; i is never
    // reset, so later passes take earlier units and the order is kept. With units 6 and 7 of 0 to
    // 7 blank, matching paper and two moves allowed, 5 goes to 7 and then 4 to 6.
    int t = n - 1, i = n - 1;
    while (mode >= BACKCVRMODE_BACKPRINTED && mode < BACKCVRMODE_BLANK && t >= 0) {
        CTag* target = doc->GetItem(a, t);
        if (target && ops[mode].mayMove && IsBlank(data, target)) {
            while (i - 1 >= first) {
                i--;
                CTag* cand = doc->GetItem(a, i);
                if (!cand) break;
                if (IsBlank(data, cand)) {
                    TagSubPages(data, cand, 1);
                    continue;
                }
                CPage* cp = pageOf(cand);
                CPage* tp = pageOf(target);
                if (cp && tp && ComparePages(data, cp->GetPSI(), tp->GetPSI())) {
                    TagSubPages(data, cand, 0);
                    TagSubPages(data, target, 1);
                    doc->SetItem(a, t, cand);
                    doc->SetItem(a, i, target);
                } else {
                    mode = BACKCVRMODE_BLANK;
                }
                break;
            }
        }
        t--;
        mode = mode >= 0 && mode <= BACKCVRMODE_BLANK ? ops[mode].next : BACKCVRMODE_BLANK;
    }
    return TRUE;
}

void DeleteEmpties(HANDLE data, CSortDoc* doc, int depth, BOOL skipFirst, BOOL skipLast) {
    int m = doc->CountItems(depth, 1) - (skipLast ? 1 : 0);
    int j = skipFirst ? 1 : 0;
    while (j < m) {
        CTag* sheet = doc->GetItem(depth, j);
        if (!sheet) break;
        if (IsStillUseful(sheet)) {
            j++;
            continue;
        }
        // Detached before it is deleted. The next sheet then answers to the same j, so j stands
        // still and the end moves down.
        doc->SetItem(depth, j, nullptr);
        delete sheet;
        m--;
    }
}

BOOL AddBackCover(UMPDDATA* umpd, CSortDoc* doc, HANDLE data) {
    LONG category = GetSortingCatagory(SPL_SortWord(umpd) & 0xFF);
    BOOL flag = category == 0 || category == 3;
    LONG mode = GetBackCoverMode(umpd->backCoverMethod);
    // Categories 0 and 3 move side lists (depth 4), the others single sides (depth 5); empty
    // sheets are removed only in the first case.
    AddBackCoverPagesII(doc, data, mode, flag ? 4 : 5, 0);
    if (flag) DeleteEmpties(data, doc, 2, printsNoPage(umpd->frontCoverMethod), printsNoPage(umpd->backCoverMethod));
    return TRUE;
}

BOOL UpdateInterleavePSI(UMPDDATA* umpd, CSortDoc* doc, HANDLE data) {
    // Runs after the RevDupXfer pass, when the even sheet of a pair is a copy of the odd one; only
    // even sheets are given the interleave tray.
    for (int k = 0;; k += 2) {
        CTag* sheet = doc->GetItem(2, k);
        if (!sheet) break;
        for (int p = 0;; p++) {
            CTag* page = sheet->GetItem(0, p);
            if (!page) break;
            if (page->GetType() != LEVEL_PAGE) continue;
            CPSI* orig = static_cast<CPage*>(page)->GetPSI();
            PAPERSELINFO* psi = orig ? orig->GetPSI(data) : nullptr;
            if (psi) psi->inputTray = psi->interleaveTray;
        }
        if (!doc->GetItem(2, k + 1)) break;
    }
    return TRUE;
}

// ---- subpage origins --------------------------------------------------------------------------------

// With comments on the record follows the section's opening comment; it is
// taken from just after that comment, never more than its 36 bytes.
BOOL SORTWriteOrigin(UMPDDATA* umpd, HANDLE data, int position, DWORD offset, DWORD size, LONG sheetNumber,
                     LONG sideMark) {
    LAYOUT* lay = SPL_Layout(umpd);
    LONG orientation = lay->psi.orientation;
    if (lay->nupCount >= 0 && lay->sheetUpright == 0) orientation = orientation == 1 ? 2 : 1;

    const DWORD rec = sizeof(SUBPAGEORIGIN);
    DWORD start = offset;
    if (size > rec) {
        BYTE head[4] = {};
        DWORD n = size < 4 ? size : 4;
        if (!SORTSeek(data, offset) || !SORTReadFile(data, head, &n)) return FALSE;
        DWORD skip = commentLength(head, n);
        // With a 43-byte comment the record is read at offset + 43, provided the section has at
        // least 79 bytes; otherwise it is read at offset.
        if ((ULONGLONG)skip + rec <= size) start = offset + skip;
    }
    if (size < rec) return FALSE;
    SUBPAGEORIGIN o;
    DWORD n = rec;
    if (!SORTSeek(data, start) || !SORTReadFile(data, &o, &n)) return FALSE;

    LONG cell = GetSubPage(umpd, position - 1);
    if (cell < 0 || cell >= (LONG)(sizeof lay->cellOrigins / sizeof lay->cellOrigins[0])) return FALSE;
    long long x = lay->cellOrigins[cell].x, y = lay->cellOrigins[cell].y;
    long long gx = 0, gy = 0;
    if (lay->layoutInfo.centring) {
        gx = (long long)o.insetX * -sideMark;
        gy = (long long)o.insetY * -sideMark;
    }
    // Half the gutter plus the creep of the sheet, in the direction of sideMark: gutter 100, creep
    // 5, sheet 3 and mark -1 give -(50 + 15) = -65.
    long long shift = (long long)sideMark * (lay->layoutInfo.bookletGutter / 2 + (long long)sheetNumber * lay->layoutInfo.creep);
    if (orientation == 1) y += shift + gy;
    else x += shift + gx;
    PDL_NupOffsetRegist(umpd, clampLong(x), clampLong(y), orientation, o.centreX, o.centreY, cell);
    return TRUE;
}

// ---- playback ---------------------------------------------------------------------------------------

BOOL SortPrintJob(UMPDDATA* umpd, DWORD sheets, LONG nupCount) {
    SORTINFO* si = SORT_Info(umpd);
    DRVDEVMODE* pdm = umpd ? XL_DevMode(umpd) : nullptr;
    if (!si || !pdm) return FALSE;
    LAYOUT* lay = SPL_Layout(umpd);
    LONG word = SPL_SortWord(umpd);
    LONG mode = word & 0xFF;
    int sheetCount = sheets > 0x7FFFFFFF ? 0x7FFFFFFF : (int)sheets;
    int perBundle = mode == SORTMODE_BUNDLEBOOKLET ? (int)pdm->bundleSize : sheetCount;
    if (perBundle <= 0) perBundle = 1;

    CSortDoc* doc = NewSortDoc(sheetCount, nupCount, perBundle);
    if (!doc) return FALSE;
    if (!doc->Read(si->hTagFile) || !si->hDataFile) {
        delete doc;
        return FALSE;
    }
    HANDLE data = si->hDataFile;
    // Has to come before the permutations, since it takes the last units to be the end of the
    // document.
    if (word & LAYOUTMODE_BACKCOVER) AddBackCover(umpd, doc, data);

    CSorter sorter(doc);
    switch (mode) {
    case SORTMODE_BOOKLET:
    case SORTMODE_BUNDLEBOOKLET:
        // Two sheets with sides 1 to 8 become 1 8 2 7 3 6 4 5, and the next pass swaps the front
        // pair of each sheet: 8 1 2 7 and 6 3 4 5.
        sorter.ReorderByLevel(2, 5, BookletXlt, SwapXfer);
        sorter.ReorderByLevel(3, 5, SwapFrontSubPagesXlt, SwapXfer);
        if (lay->layoutInfo.swapFlag) sorter.ReorderByLevel(4, 5, ReverseXlt, SwapXfer);
        // This pass and the next only store values by place, which a swap of sides would carry off
        // with the nodes, so they follow those swaps.
        sorter.ReorderByLevel(1, 2, ReverseXlt, Renumber);
        sorter.ReorderByLevel(4, 5, ReverseXlt, MarkSide);
        break;
    case SORTMODE_DUPLICATE: sorter.ReorderByLevel(4, 5, ReverseXlt, DupXfer); break;
    case SORTMODE_SPEEDPRINT:
        sorter.ReorderByLevel(2, 5, SpeedPrintXlt, SwapXfer);
        if (lay->psi.duplex == PSI_SHORTEDGE) sorter.ReorderByLevel(3, 5, SwapBackSubPagesXlt, SwapXfer);
        break;
    case SORTMODE_INTERLEAVE:
        if (lay->layoutInfo.interleaveCopy) {
            // The interleave sheet before each sheet becomes a copy of that
            // whole sheet: pairs of sheets, so that duplex sheets (two pages)
            // pair as simplex ones do.
            sorter.ReorderByLevel(2, 2, Swap, RevDupXfer);
            UpdateInterleavePSI(umpd, doc, data);
        }
        break;
    default: break;
    }
    // The two word flags act on the finished order of the mode and so come last; whole side lists
    // and sheets move, taking their stored values along.
    if (word & LAYOUTMODE_SWAPSIDES) sorter.ReorderByLevel(3, 4, ReverseXlt, SwapXfer);
    if (word & LAYOUTMODE_REVERSESHEETS) sorter.ReorderByLevel(2, 2, ReverseXlt, SwapXfer);

    BOOL ok = doc->Write(umpd, data);
    // Flushed even when Write fails; its result waits in ok because the tree is deleted before the
    // return.
    FlushCmdBuf(umpd);
    delete doc;
    return ok;
}
