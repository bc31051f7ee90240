// The path, clip, colour-translation and brush-memory services of
// gdiobj.h. Each public object heads a record holding what GDI would keep
// behind it.
#include "gdiobj.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Keeps the state of paths, clips and brush memory behind the public GDI objects. A PATHOBJ or
// CLIPOBJ pointer is the address of a larger record's first member, so a cast back reaches the
// vectors and the enumeration cursor. Paths are built record by record, a clip copies such records
// as its outline, and CLIPOBJ_ppoGetPath hands out further copies that stay counted until
// EngDeletePath. Enumeration is stateful: the start call rewinds a cursor that the bEnum calls
// move on.
struct PathRecord {
    FLONG flags;
    std::vector<POINTFIX> points;
};

struct PathImpl {
    PATHOBJ po;  // first: the address GDI hands out
    std::vector<PathRecord> records;
    size_t next = 0;
};
static_assert(offsetof(PathImpl, po) == 0);

struct ClipImpl {
    CLIPOBJ co;  // first
    std::vector<RECTL> rects;
    std::vector<PathRecord> outline;
    size_t nextRect = 0;
    BOOL failPath = FALSE;
};
static_assert(offsetof(ClipImpl, co) == 0);

std::atomic<LONG> g_livePaths{0};
std::atomic<LONG> g_failBrushAt{0};

PathImpl* pathOf(PATHOBJ* ppo) { return reinterpret_cast<PathImpl*>(ppo); }
ClipImpl* clipOf(CLIPOBJ* pco) { return reinterpret_cast<ClipImpl*>(pco); }

// Recounts from scratch after a change: a Bézier record counts one curve for 3 points, a line
// record one for each point. Records of 6 Bézier and 4 line points give 2 + 4 = 6.
void countCurves(PathImpl* p) {
    ULONG n = 0;
    for (const PathRecord& r : p->records) n += (r.flags & PD_BEZIERS) ? (ULONG)r.points.size() / 3 : (ULONG)r.points.size();
    p->po.cCurves = n;
}

// The header GDI keeps in front of brush memory.
struct BrushBlock {
    size_t size;
    alignas(8) unsigned char data[1];
};

}  // namespace

extern "C" {

PLATAPI void WINAPI PATHOBJ_vEnumStart(PATHOBJ* ppo) {
    if (ppo) pathOf(ppo)->next = 0;
}

// FALSE comes together with the last record, so a caller must use ppd before testing the result.
// With two records the calls give TRUE, FALSE, and then FALSE with a zeroed ppd.
PLATAPI BOOL WINAPI PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
    if (!ppd) return FALSE;
    std::memset(ppd, 0, sizeof *ppd);
    if (!ppo) return FALSE;
    PathImpl* p = pathOf(ppo);
    if (p->next >= p->records.size()) return FALSE;
    PathRecord& r = p->records[p->next++];
    ppd->flags = r.flags;
    ppd->count = (ULONG)r.points.size();
    ppd->pptfx = r.points.empty() ? nullptr : r.points.data();
    return p->next < p->records.size();
}

PLATAPI void WINAPI PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx) {
    if (!prectfx) return;
    std::memset(prectfx, 0, sizeof *prectfx);
    if (!ppo) return;
    // The rectangle starts at zero, so the first point has to set all four sides; otherwise points
    // from x = 160 to 320 would keep xLeft at 0. Bézier control points count too.
    bool first = true;
    for (const PathRecord& r : pathOf(ppo)->records)
        for (const POINTFIX& pt : r.points) {
            if (first || pt.x < prectfx->xLeft) prectfx->xLeft = pt.x;
            if (first || pt.x > prectfx->xRight) prectfx->xRight = pt.x;
            if (first || pt.y < prectfx->yTop) prectfx->yTop = pt.y;
            if (first || pt.y > prectfx->yBottom) prectfx->yBottom = pt.y;
            first = false;
        }
}

PLATAPI void WINAPI EngDeletePath(PATHOBJ* ppo) {
    if (!ppo) return;
    PathImpl* p = pathOf(ppo);
    // Only paths from CLIPOBJ_ppoGetPath carry this bit; those of PLAT_PathCreate were never
    // counted.
    if (p->po.fl & 0x80000000u) g_livePaths--;
    delete p;
}

PLATAPI ULONG WINAPI CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL, ULONG, ULONG, ULONG) {
    if (!pco) return 0;
    ClipImpl* c = clipOf(pco);
    c->nextRect = 0;
    if (pco->iDComplexity == DC_RECT) return 1;
    return (ULONG)c->rects.size();
}

PLATAPI BOOL WINAPI CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
    if (!pco || !pul || cj < sizeof(ULONG)) return FALSE;
    ClipImpl* c = clipOf(pco);
    ENUMRECTS* er = reinterpret_cast<ENUMRECTS*>(pul);
    // The room left after the count field: 36 bytes hold (36 - 4) / 16 = 2 rectangles. Below 20
    // bytes nothing fits and the cursor stays put.
    const ULONG room = (cj - (ULONG)offsetof(ENUMRECTS, arcl)) / (ULONG)sizeof(RECTL);
    // A DC_RECT clip has its bounds as the one rectangle, whatever was added to rects.
    const std::vector<RECTL> single = {pco->rclBounds};
    const std::vector<RECTL>& all = pco->iDComplexity == DC_RECT ? single : c->rects;
    ULONG n = 0;
    while (n < room && c->nextRect < all.size()) er->arcl[n++] = all[c->nextRect++];
    er->c = n;
    return c->nextRect < all.size();
}

PLATAPI PATHOBJ* WINAPI CLIPOBJ_ppoGetPath(CLIPOBJ* pco) {
    if (!pco) return nullptr;
    ClipImpl* c = clipOf(pco);
    if (c->failPath) return nullptr;
    PathImpl* p = new (std::nothrow) PathImpl();
    if (!p) return nullptr;
    // Copying the vectors can throw, and the exception must not leave a C function.
    try {
        p->records = c->outline;
    } catch (...) {
        delete p;
        return nullptr;
    }
    countCurves(p);
    p->po.fl = 0x80000000u;  // counted among the clip paths
    g_livePaths++;
    return &p->po;
}

PLATAPI PVOID WINAPI BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
    if (!pbo) return nullptr;
    LONG k = g_failBrushAt.load();
    if (k > 0) {
        // Counts down to the failure: from 2, the first call stores 1 and goes on, the second
        // stores 0 and fails. That failure comes before PLAT_BrushFree, so the brush keeps its old
        // memory.
        g_failBrushAt = k - 1;
        if (k == 1) return nullptr;
    }
    // A brush owns one block at most; earlier pointers into it end here.
    PLAT_BrushFree(pbo);
    BrushBlock* b = static_cast<BrushBlock*>(std::calloc(1, offsetof(BrushBlock, data) + (cj ? cj : 1)));
    if (!b) return nullptr;
    b->size = cj;
    pbo->pvRbrush = b->data;
    return b->data;
}

PLATAPI ULONG WINAPI XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
    if (!pxlo || (pxlo->flXlate & XO_TRIVIAL)) return iColor;
    if (pxlo->flXlate & XO_TABLE) return (pxlo->pulXlate && iColor < pxlo->cEntries) ? pxlo->pulXlate[iColor] : 0;
    return iColor;
}

}  // extern "C"

PLATAPI PATHOBJ* PLAT_PathCreate(void) {
    PathImpl* p = new (std::nothrow) PathImpl();
    return p ? &p->po : nullptr;
}

PLATAPI BOOL PLAT_PathAddRecord(PATHOBJ* ppo, FLONG flags, const POINTFIX* pts, ULONG count) {
    if (!ppo || (count && !pts)) return FALSE;
    PathImpl* p = pathOf(ppo);
    try {
        PathRecord r{flags, std::vector<POINTFIX>(pts, pts + count)};
        p->records.push_back(std::move(r));
    } catch (...) {
        return FALSE;
    }
    countCurves(p);
    return TRUE;
}

PLATAPI CLIPOBJ* PLAT_ClipCreate(BYTE complexity, const RECTL* bounds, ULONG iUniq) {
    ClipImpl* c = new (std::nothrow) ClipImpl();
    if (!c) return nullptr;
    c->co.iUniq = iUniq;
    c->co.iDComplexity = complexity;
    c->co.iFComplexity = complexity == DC_COMPLEX ? 3 : complexity;
    if (bounds) c->co.rclBounds = *bounds;
    return &c->co;
}

PLATAPI BOOL PLAT_ClipAddRect(CLIPOBJ* pco, const RECTL* rect) {
    if (!pco || !rect) return FALSE;
    try {
        clipOf(pco)->rects.push_back(*rect);
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

PLATAPI BOOL PLAT_ClipSetPath(CLIPOBJ* pco, PATHOBJ* ppo) {
    if (!pco || !ppo) return FALSE;
    try {
        // A copy, so the caller still owns the path and may delete it afterwards.
        clipOf(pco)->outline = pathOf(ppo)->records;
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

PLATAPI void PLAT_ClipFailPath(CLIPOBJ* pco, BOOL fail) {
    if (pco) clipOf(pco)->failPath = fail;
}

PLATAPI void PLAT_ClipDelete(CLIPOBJ* pco) { delete clipOf(pco); }

PLATAPI LONG PLAT_ClipLivePaths(void) { return g_livePaths.load(); }

PLATAPI void PLAT_BrushFree(BRUSHOBJ* pbo) {
    if (!pbo || !pbo->pvRbrush) return;
    unsigned char* data = static_cast<unsigned char*>(pbo->pvRbrush);
    // pvRbrush points past the header, so step back to the address calloc gave.
    std::free(data - offsetof(BrushBlock, data));
    pbo->pvRbrush = nullptr;
}

PLATAPI void PLAT_BrushFailAllocAt(LONG k) { g_failBrushAt = k; }
