// GDI paths to PCL XL paths: a cursor move per subpath, relative line and
// Bézier runs in whichever of the 8-bit and 16-bit point forms costs fewer
// bytes, and the pattern-copy rectangles.
#include <cmath>
#include <cstring>

#include "shared/imaging/colorcc.h"
#include "shared/layout/layout.h"
#include "render/paths.h"
#include "shared/pclxl/xlwriter.h"

namespace {

// 28.4 to whole pixels, rounding towards minus infinity.
inline LONG pixelOf(FIX v) { return v >> 4; }
inline LONGLONG pixelOf(LONGLONG v) { return v >> 4; }

inline bool fitsByte(LONGLONG d) { return d >= -128 && d <= 127; }

// The printer takes points and steps as signed 16-bit values. GDI hands
// paths over unclipped, so every point is drawn into this box first.
constexpr LONGLONG kLow = -32768, kHigh = 32767;
inline bool fits16(LONGLONG v) { return v >= kLow && v <= kHigh; }
inline LONGLONG clamp16(LONGLONG v) { return v < kLow ? kLow : v > kHigh ? kHigh : v; }

// Every point of the segment within a signed byte of the reference.
bool segmentIsShort(const POINTFIX* seg, ULONG g, const POINTL& ref) {
    for (ULONG i = 0; i < g; i++) {
        if (!fitsByte((LONGLONG)pixelOf(seg[i].x) - ref.x) || !fitsByte((LONGLONG)pixelOf(seg[i].y) - ref.y))
            return false;
    }
    return true;
}

// Only a direct caller of SmartPaths16 can hand it a step beyond 16 bits
// (SmartPaths splits them): it is saturated, and cur follows what was sent.
SHORT saturatedStep(LONG to, LONG from) { return (SHORT)clamp16((LONGLONG)to - from); }

// NumberOfPoints goes out as at most 16 bits: longer runs are split.
ULONG maxSegmentsPerRun(ULONG g) { return 0xFFFFu / g; }

BOOL writeRun(PDEV* pdev, const POINTFIX* pts, ULONG segments, POINTL* cur, PFN_SEGWRITER writer, ULONG g,
              bool narrow) {
    BOOL ok = TRUE;
    const ULONG limit = maxSegmentsPerRun(g);
    while (segments) {
        ULONG k = segments < limit ? segments : limit;
        ok = (narrow ? SmartPaths08(pdev, pts, k, cur, writer, g) : SmartPaths16(pdev, pts, k, cur, writer, g)) && ok;
        pts += (size_t)k * g;
        segments -= k;
    }
    return ok;
}

// The run splitting over points whose steps all fit 16 bits: short
// segments get their own 8-bit runs where that saves bytes.
BOOL costRuns(PDEV* pdev, const POINTFIX* pts, ULONG segments, POINTL* cur, PFN_SEGWRITER writer, ULONG O,
              ULONG g) {
    BOOL ok = TRUE;
    // Pending: wideCount 16-bit segments from wideStart, then narrowCount
    // 8-bit segments.
    ULONG wideStart = 0, wideCount = 0, narrowCount = 0;
    ULONGLONG mixCost = O, wideCost = O;
    bool prevShort = true;  // the first short run is the one the start costs already count
    POINTL ref = *cur;
    for (ULONG s = 0; s < segments; s++) {
        const POINTFIX* seg = pts + (size_t)s * g;
        if (segmentIsShort(seg, g, ref)) {
            if (!prevShort) mixCost += O;
            mixCost += 2 * g;
            wideCost += 4 * g;
            narrowCount++;
            prevShort = true;
        } else {
            if (narrowCount) {
                if (mixCost + O < wideCost) {
                    ok = writeRun(pdev, pts + (size_t)wideStart * g, wideCount, cur, writer, g, false) && ok;
                    ok = writeRun(pdev, pts + (size_t)(wideStart + wideCount) * g, narrowCount, cur, writer, g,
                                  true) && ok;
                    wideStart = s;
                    wideCount = narrowCount = 0;
                    mixCost = wideCost = O;
                } else {
                    wideCount += narrowCount;
                    narrowCount = 0;
                    mixCost = wideCost;
                }
            }
            mixCost += 4 * g;
            wideCost += 4 * g;
            wideCount++;
            prevShort = false;
        }
        ref.x = pixelOf(seg[g - 1].x);
        ref.y = pixelOf(seg[g - 1].y);
    }
    if (mixCost < wideCost) {
        ok = writeRun(pdev, pts + (size_t)wideStart * g, wideCount, cur, writer, g, false) && ok;
        ok = writeRun(pdev, pts + (size_t)(wideStart + wideCount) * g, narrowCount, cur, writer, g, true) && ok;
    } else {
        ok = writeRun(pdev, pts + (size_t)wideStart * g, wideCount + narrowCount, cur, writer, g, false) && ok;
    }
    return ok;
}

// Every point in the box and every point within 16 bits of its reference:
// the points can go out as GDI gave them.
bool fitsAsGiven(const POINTFIX* pts, ULONG segments, ULONG g, POINTL ref, POINTFIX start) {
    if (pixelOf(start.x) != ref.x || pixelOf(start.y) != ref.y) return false;
    for (ULONG s = 0; s < segments; s++) {
        const POINTFIX* seg = pts + (size_t)s * g;
        for (ULONG i = 0; i < g; i++) {
            const LONGLONG x = pixelOf(seg[i].x), y = pixelOf(seg[i].y);
            if (!fits16(x) || !fits16(y) || !fits16(x - ref.x) || !fits16(y - ref.y)) return false;
        }
        ref.x = pixelOf(seg[g - 1].x);
        ref.y = pixelOf(seg[g - 1].y);
    }
    return true;
}

struct PixPt {
    LONGLONG x, y;
    bool operator==(const PixPt&) const = default;
};
struct FixPt {
    LONGLONG x, y;  // 28.4
};

PixPt clamped(PixPt p) { return {clamp16(p.x), clamp16(p.y)}; }
PixPt pixelsOf(FixPt p) { return {pixelOf(p.x), pixelOf(p.y)}; }

// Points of a path drawn into the box, collected a bounded piece at a time
// and handed to the run splitting whenever the buffer is full.
struct PointSink {
    static constexpr ULONG kPoints = 384;
    PDEV* pdev;
    POINTL* cur;
    PFN_SEGWRITER writer;
    ULONG overhead, g;
    PixPt last;  // the last point put, in the box
    ULONG used = 0;
    BOOL ok = TRUE;
    POINTFIX buf[kPoints];

    void put(PixPt p) {
        buf[used++] = {(FIX)(p.x * 16), (FIX)(p.y * 16)};
        last = p;
    }
    // After each whole segment: room for the next one, or out with these.
    void segmentDone() {
        if (used + g > kPoints) flush();
    }
    void flush() {
        if (used) ok = costRuns(pdev, buf, used / g, cur, writer, overhead, g) && ok;
        used = 0;
    }
};

// Steps of up to 16 bits from the last point to p (both in the box), the
// longer ones cut in equal pieces.
void putSteps(PointSink& s, PixPt p, bool asCurve) {
    const PixPt from = s.last;
    const LONGLONG dx = p.x - from.x, dy = p.y - from.y;
    const LONGLONG ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    LONGLONG n = (ax + kHigh - 1) / kHigh;
    if ((ay + kHigh - 1) / kHigh > n) n = (ay + kHigh - 1) / kHigh;
    if (n < 1) n = 1;
    for (LONGLONG i = 1; i <= n; i++) {
        const PixPt to = {from.x + dx * i / n, from.y + dy * i / n};
        // A straight curve where a curve record must go on.
        if (asCurve) {
            const PixPt at = s.last;
            s.put(at);
            s.put(to);
        }
        s.put(to);
        s.segmentDone();
    }
}

// Where the line a-b crosses the box's edge lines: the path drawn into the
// box (each point moved to the box's nearest point) bends there.
struct Bend {
    LONGLONG num, den;  // at t = num / den of the way, 0 < t < 1, den > 0
    PixPt at;
};

int bendsOf(PixPt a, PixPt b, Bend* out) {
    int n = 0;
    const LONGLONG bounds[2] = {kLow, kHigh};
    for (LONGLONG bound : bounds) {
        if ((a.x < bound && b.x > bound) || (a.x > bound && b.x < bound)) {
            LONGLONG num = bound - a.x, den = b.x - a.x;
            if (den < 0) num = -num, den = -den;
            out[n++] = {num, den, {bound, a.y + (b.y - a.y) * (bound - a.x) / (b.x - a.x)}};
        }
        if ((a.y < bound && b.y > bound) || (a.y > bound && b.y < bound)) {
            LONGLONG num = bound - a.y, den = b.y - a.y;
            if (den < 0) num = -num, den = -den;
            out[n++] = {num, den, {a.x + (b.x - a.x) * (bound - a.y) / (b.y - a.y), bound}};
        }
    }
    // At most four: in order along the line.
    for (int i = 1; i < n; i++)
        for (int j = i; j > 0 && out[j].num * out[j - 1].den < out[j - 1].num * out[j].den; j--) {
            Bend t = out[j];
            out[j] = out[j - 1];
            out[j - 1] = t;
        }
    return n;
}

// A line from a to b (pixels, raw) as the box holds it: inside the box
// unchanged, outside it along the box's edge, which no page reaches.
void putLine(PointSink& s, PixPt a, PixPt b) {
    const PixPt end = clamped(b);
    Bend bends[4];
    const int n = bendsOf(a, b, bends);
    for (int i = 0; i < n; i++) {
        const PixPt q = clamped(bends[i].at);
        if (!(q == s.last) && !(q == end)) putSteps(s, q, false);
    }
    putSteps(s, end, false);
}

// A cubic from p[0] (where the path is) as the box holds it. A curve in
// the box goes out as it is; one whose points reach out of the box, or
// out of 16 bits of its start, is halved until each half lies in the box,
// lies wholly beyond one of its edges, or is small enough that moving its
// points onto the edge changes nothing on any page.
constexpr int kMaxHalvings = 64;
constexpr LONGLONG kSmall = 256;  // pixels

void putCurve(PointSink& s, const FixPt* p, int depth) {
    PixPt q[4];
    LONGLONG minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool inside = true;
    for (int i = 0; i < 4; i++) {
        q[i] = pixelsOf(p[i]);
        inside = inside && fits16(q[i].x) && fits16(q[i].y);
        if (!i || q[i].x < minX) minX = q[i].x;
        if (!i || q[i].x > maxX) maxX = q[i].x;
        if (!i || q[i].y < minY) minY = q[i].y;
        if (!i || q[i].y > maxY) maxY = q[i].y;
    }
    PixPt c[3];
    bool fit = true;
    for (int i = 0; i < 3; i++) {
        c[i] = clamped(q[i + 1]);
        fit = fit && fits16(c[i].x - s.last.x) && fits16(c[i].y - s.last.y);
    }
    const bool beyond = maxX <= kLow || minX >= kHigh || maxY <= kLow || minY >= kHigh;
    const bool small = maxX - minX <= kSmall && maxY - minY <= kSmall;
    if (fit && (inside || beyond || small)) {
        for (const PixPt& pt : c) s.put(pt);
        s.segmentDone();
        return;
    }
    if (depth >= kMaxHalvings) {
        putSteps(s, c[2], true);
        return;
    }
    // De Casteljau at t = 1/2.
    const FixPt m01 = {(p[0].x + p[1].x) >> 1, (p[0].y + p[1].y) >> 1};
    const FixPt m12 = {(p[1].x + p[2].x) >> 1, (p[1].y + p[2].y) >> 1};
    const FixPt m23 = {(p[2].x + p[3].x) >> 1, (p[2].y + p[3].y) >> 1};
    const FixPt l2 = {(m01.x + m12.x) >> 1, (m01.y + m12.y) >> 1};
    const FixPt r1 = {(m12.x + m23.x) >> 1, (m12.y + m23.y) >> 1};
    const FixPt mid = {(l2.x + r1.x) >> 1, (l2.y + r1.y) >> 1};
    const FixPt left[4] = {p[0], m01, l2, mid};
    const FixPt right[4] = {mid, r1, m23, p[3]};
    putCurve(s, left, depth + 1);
    putCurve(s, right, depth + 1);
}

// SmartPaths from the raw point the path stands at (start, 28.4; cur is
// that point drawn into the box).
BOOL smartPathsFrom(PDEV* pdev, const POINTFIX* pts, ULONG count, POINTL* cur, POINTFIX start,
                    PFN_SEGWRITER writer, ULONG O, ULONG g) {
    const ULONG segments = count / g;
    if (!segments) return TRUE;
    if (fitsAsGiven(pts, segments, g, *cur, start) || (g != 1 && g != 3))
        return costRuns(pdev, pts, segments, cur, writer, O, g);
    PointSink s;
    s.pdev = pdev;
    s.cur = cur;
    s.writer = writer;
    s.overhead = O;
    s.g = g;
    s.last = {cur->x, cur->y};
    FixPt prev = {start.x, start.y};
    for (ULONG k = 0; k < segments; k++) {
        const POINTFIX* seg = pts + (size_t)k * g;
        if (g == 1) {
            const FixPt to = {seg[0].x, seg[0].y};
            putLine(s, pixelsOf(prev), pixelsOf(to));
            prev = to;
        } else {
            const FixPt curve[4] = {prev, {seg[0].x, seg[0].y}, {seg[1].x, seg[1].y}, {seg[2].x, seg[2].y}};
            putCurve(s, curve, 0);
            prev = curve[3];
        }
    }
    s.flush();
    return s.ok;
}

BOOL lineWriter(PDEV* pdev, WORD points, BYTE type) { return PCLLineRelPathEmbed(pdev, points, type); }
BOOL bezierWriter(PDEV* pdev, WORD points, BYTE type) { return PCLBezierRelPath(pdev, points, type); }

// How far a stroke's ink reaches beyond its points, in pixels: the whole
// pen width rounded up and one pixel more, times half the miter limit
// where mitred corners may spike out. -1 when it cannot be told.
LONGLONG strokeReach(PDEV* pdev, const LINEATTRS* la, XFORMOBJ* xo) {
    if (!la) return -1;
    double width;
    const bool geometric = (la->fl & LA_GEOMETRIC) != 0;
    if (geometric) {
        width = std::fabs((double)la->elWidth.e);
        XFORML m = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
        const ULONG kind = xo ? XFORMOBJ_iGetXform(xo, &m) : GX_IDENTITY;
        if (kind != GX_IDENTITY && kind != GX_OFFSET) {
            // No direction stretches more than the matrix's whole norm;
            // the pen width sent is rounded from the matrix at 1/100.
            const double n = std::sqrt((double)m.eM11 * m.eM11 + (double)m.eM12 * m.eM12 +
                                       (double)m.eM21 * m.eM21 + (double)m.eM22 * m.eM22);
            width = width * n + width / 100;
        }
    } else {
        width = std::fabs((double)la->elWidth.l);
    }
    if (la->iJoin == JOIN_MITER) {
        // The printer's own limit is 10 until one is sent.
        double limit = 10;
        if (geometric && la->eMiterLimit > limit) limit = la->eMiterLimit;
        if ((pdev->validFlags & VALIDF_MITERLIMIT) && pdev->miterLimit > limit) limit = pdev->miterLimit;
        width *= limit / 2;
    }
    if (!(width < 1073741824.0)) return -1;  // also not a number
    return (LONGLONG)std::ceil(width) + 1;
}

LONG toLong(LONGLONG v) { return v < -2147483647LL - 1 ? -2147483647L - 1 : v > 2147483647LL ? 2147483647L : (LONG)v; }

// The clip of a path drawing call. The target is the path's pixel bounds,
// one beyond on the right and bottom; a stroke's ink reaches beyond its
// points, so its target grows by the pen, and without a known pen it is
// clipped always.
void clipToPath(PDEV* pdev, PATHOBJ* ppo, CLIPOBJ* pco, bool stroked, const LINEATTRS* la, XFORMOBJ* xo) {
    RECTFX b;
    PATHOBJ_vGetBounds(ppo, &b);
    LONGLONG reach = stroked ? strokeReach(pdev, la, xo) : 0;
    RECTL r = {toLong((LONGLONG)pixelOf(b.xLeft) - reach), toLong((LONGLONG)pixelOf(b.yTop) - reach),
               toLong((LONGLONG)pixelOf(b.xRight) + 1 + reach), toLong((LONGLONG)pixelOf(b.yBottom) + 1 + reach)};
    BOOL pathClip = FALSE;
    bDoHPGLClipObj(pdev, pco, reach < 0 ? nullptr : &r, 0, &pathClip, TRUE);
}

BYTE fillModeOf(FLONG options) { return (options & FP_WINDINGMODE) ? 0 : 1; }

}  // namespace

BOOL SmartPaths08(PDEV* pdev, const POINTFIX* pts, ULONG segments, POINTL* cur, PFN_SEGWRITER writer, ULONG g) {
    const ULONG n = segments * g;
    BOOL ok = writer(pdev, (WORD)n, XL_POINT_SBYTE);
    ok = WriteEmbedHeader(pdev, n * 2) && ok;
    BYTE buf[256];
    ULONG used = 0;
    for (ULONG s = 0; s < segments; s++) {
        const POINTFIX* seg = pts + (size_t)s * g;
        for (ULONG i = 0; i < g; i++) {
            buf[used++] = (BYTE)(signed char)(pixelOf(seg[i].x) - cur->x);
            buf[used++] = (BYTE)(signed char)(pixelOf(seg[i].y) - cur->y);
            if (used == sizeof buf) {
                ok = DevWrite(pdev, buf, (LONG)used) && ok;
                used = 0;
            }
        }
        cur->x = pixelOf(seg[g - 1].x);
        cur->y = pixelOf(seg[g - 1].y);
    }
    if (used) ok = DevWrite(pdev, buf, (LONG)used) && ok;
    return ok;
}

BOOL SmartPaths16(PDEV* pdev, const POINTFIX* pts, ULONG segments, POINTL* cur, PFN_SEGWRITER writer, ULONG g) {
    const ULONG n = segments * g;
    BOOL ok = writer(pdev, (WORD)n, XL_POINT_SINT16);
    ok = WriteEmbedHeader(pdev, n * 4) && ok;
    BYTE buf[256];
    ULONG used = 0;
    for (ULONG s = 0; s < segments; s++) {
        const POINTFIX* seg = pts + (size_t)s * g;
        SHORT dx = 0, dy = 0;
        for (ULONG i = 0; i < g; i++) {
            dx = saturatedStep(pixelOf(seg[i].x), cur->x);
            dy = saturatedStep(pixelOf(seg[i].y), cur->y);
            buf[used++] = (BYTE)dx;
            buf[used++] = (BYTE)((WORD)dx >> 8);
            buf[used++] = (BYTE)dy;
            buf[used++] = (BYTE)((WORD)dy >> 8);
            if (used == sizeof buf) {
                ok = DevWrite(pdev, buf, (LONG)used) && ok;
                used = 0;
            }
        }
        cur->x += dx;
        cur->y += dy;
    }
    if (used) ok = DevWrite(pdev, buf, (LONG)used) && ok;
    return ok;
}

BOOL SmartPaths(PDEV* pdev, const POINTFIX* pts, ULONG count, POINTL* cur, PFN_SEGWRITER writer, ULONG O,
                ULONG g) {
    if (!pts || !cur || !writer || !g) return TRUE;
    // The printer's cursor is never outside the box.
    cur->x = (LONG)clamp16(cur->x);
    cur->y = (LONG)clamp16(cur->y);
    return smartPathsFrom(pdev, pts, count, cur, {cur->x * 16, cur->y * 16}, writer, O, g);
}

BOOL DrvCommonPath(PDEV* pdev, PATHOBJ* ppo, BOOL isStroke) {
    pdev->pageFlags |= PAGEF_MARKS;
    WriteOperator(pdev, XLOP_NewPath);
    if (!ppo) return TRUE;
    PATHOBJ_vEnumStart(ppo);
    bool first = true;
    POINTL cur = {0, 0};    // where the printer's cursor is
    POINTFIX at = {0, 0};   // where GDI's path is; cur is that point in the box
    PATHDATA pd;
    BOOL more;
    do {
        more = PATHOBJ_bEnum(ppo, &pd);
        if (!pd.count || !pd.pptfx) continue;
        const POINTFIX* pts = pd.pptfx;
        ULONG n = pd.count;
        const bool bezier = (pd.flags & PD_BEZIERS) != 0;
        const bool begins = (pd.flags & PD_BEGINSUBPATH) != 0;
        if (begins || (!bezier && !isStroke && first)) {
            at = pts[0];
            cur.x = (LONG)clamp16(pixelOf(at.x));
            cur.y = (LONG)clamp16(pixelOf(at.y));
            PCLSetCursor(pdev, cur.x, cur.y);
            pts++;
            n--;
        }
        const ULONG g = bezier ? 3 : 1;
        smartPathsFrom(pdev, pts, n, &cur, at, bezier ? bezierWriter : lineWriter, PATH_OP_OVERHEAD, g);
        if (n >= g) at = pts[n - n % g - 1];
        if (pd.flags & PD_CLOSEFIGURE) PCLCloseSubPath(pdev);
        first = false;
    } while (more);
    return TRUE;
}

BOOL PDLStrokePath(SURFOBJ*, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL*, LINEATTRS* pla,
                   MIX mix, PDEV* pdev) {
    WriteGDIFuncName(pdev, "PDLStrokePath");
    DRVCC_SetObjectType(pdev, 9);
    PrepHPGLStroke(pdev, mix, 0, pbo, TRUE);
    PCLSetNullBrush(pdev);
    PCLSetLineAttrs(pdev, pla, pxo);
    clipToPath(pdev, ppo, pco, true, pla, pxo);
    DrvCommonPath(pdev, ppo, TRUE);
    WriteOperator(pdev, XLOP_PaintPath);
    return TRUE;
}

BOOL PDLFillPath(SURFOBJ*, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL*, MIX mix, FLONG options, PDEV* pdev) {
    WriteGDIFuncName(pdev, "PDLFillPath");
    DRVCC_SetObjectType(pdev, 9);
    PrepHPGLFill(pdev, mix, 0, pbo, TRUE);
    PCLSetNullPen(pdev);
    PCLSetFillMode(pdev, fillModeOf(options));
    clipToPath(pdev, ppo, pco, false, nullptr, nullptr);
    DrvCommonPath(pdev, ppo, FALSE);
    WriteOperator(pdev, XLOP_PaintPath);
    return TRUE;
}

BOOL PDLStrokeAndFillPath(SURFOBJ*, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke, LINEATTRS* pla,
                          BRUSHOBJ* pboFill, POINTL*, MIX mixFill, FLONG options, PDEV* pdev) {
    WriteGDIFuncName(pdev, "PDLStrokeAndFillPath");
    DRVCC_SetObjectType(pdev, 9);
    DWORD penColor = (pboStroke && pboStroke->iSolidColor != BRUSHOBJ_NOTSOLID) ? pboStroke->iSolidColor : 0x7F7F7Fu;
    SetHPGLPenColor(pdev, 0, penColor, 0, FALSE);
    PrepHPGLFill(pdev, mixFill, 0, pboFill, TRUE);
    PCLSetFillMode(pdev, fillModeOf(options));
    PCLSetLineAttrs(pdev, pla, pxo);
    clipToPath(pdev, ppo, pco, true, pla, pxo);
    DrvCommonPath(pdev, ppo, FALSE);
    WriteOperator(pdev, XLOP_PaintPath);
    return TRUE;
}

BOOL PDL_PatCopy(PDEV* pdev, CLIPOBJ* pco, RECTL* prcl, BRUSHOBJ* pbo, POINTL*, ROP4 rop4) {
    BOOL pathClip = FALSE;
    bDoHPGLClipObj(pdev, pco, prcl, 0, &pathClip, TRUE);
    DRVCC_SetObjectType(pdev, 9);
    PrepHPGLFill(pdev, rop4, 0, pbo, FALSE);
    PCLSetNullPen(pdev);
    if (!prcl) return TRUE;
    RECTL r = *prcl;
    LAYOUT* L = LayoutOf(pdev);
    if (L && L->nupCount >= 0 && rop4 != 0x5A5A && rop4 != 0x5AAA) {
        // A hairline would vanish in the N-up reduction: keep it one
        // device pixel after scaling.
        const LONGLONG base = L->scaleBase;
        const LONGLONG sx = L->subpage.subScaleX < 1 ? 1 : L->subpage.subScaleX;
        const LONGLONG sy = L->subpage.subScaleY < 1 ? 1 : L->subpage.subScaleY;
        const LONGLONG minW = (base + sx - 1) / sx, minH = (base + sy - 1) / sy;
        if ((LONGLONG)r.right - r.left < minW) r.right = (LONG)(r.left + minW);
        if ((LONGLONG)r.bottom - r.top < minH) r.bottom = (LONG)(r.top + minH);
    }
    PCLRectangle(pdev, &r);
    return TRUE;
}
