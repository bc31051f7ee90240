// GDI paths to PCL XL paths: a cursor move per subpath, relative line and
// Bézier runs in whichever of the 8-bit and 16-bit point forms costs fewer
// bytes, and the pattern-copy rectangles.
#include <cstring>

#include "render/colorcc.h"
#include "render/layout.h"
#include "render/paths.h"
#include "render/xlwriter.h"

namespace {

// 28.4 to whole pixels, rounding towards minus infinity.
inline LONG pixelOf(FIX v) { return v >> 4; }

inline bool fitsByte(LONGLONG d) { return d >= -128 && d <= 127; }

// Every point of the segment within a signed byte of the reference.
bool segmentIsShort(const POINTFIX* seg, ULONG g, const POINTL& ref) {
    for (ULONG i = 0; i < g; i++) {
        if (!fitsByte((LONGLONG)pixelOf(seg[i].x) - ref.x) || !fitsByte((LONGLONG)pixelOf(seg[i].y) - ref.y))
            return false;
    }
    return true;
}

// A step too long for 16 bits is cut to the largest one; the next step is
// measured from where the cursor really got to, so the error stays local.
SHORT clampedStep(LONG to, LONG from) {
    LONGLONG d = (LONGLONG)to - from;
    if (d > 32767) d = 32767;
    if (d < -32768) d = -32768;
    return (SHORT)d;
}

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

BOOL lineWriter(PDEV* pdev, WORD points, BYTE type) { return PCLLineRelPathEmbed(pdev, points, type); }
BOOL bezierWriter(PDEV* pdev, WORD points, BYTE type) { return PCLBezierRelPath(pdev, points, type); }

// The clip of a path drawing call: the path's pixel bounds, one beyond on
// the right and bottom.
void clipToPath(PDEV* pdev, PATHOBJ* ppo, CLIPOBJ* pco) {
    RECTFX b;
    PATHOBJ_vGetBounds(ppo, &b);
    RECTL r = {pixelOf(b.xLeft), pixelOf(b.yTop), pixelOf(b.xRight) + 1, pixelOf(b.yBottom) + 1};
    BOOL pathClip = FALSE;
    bDoHPGLClipObj(pdev, pco, &r, 0, &pathClip, TRUE);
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
            dx = clampedStep(pixelOf(seg[i].x), cur->x);
            dy = clampedStep(pixelOf(seg[i].y), cur->y);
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
    const ULONG segments = count / g;
    if (!segments) return TRUE;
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

BOOL DrvCommonPath(PDEV* pdev, PATHOBJ* ppo, BOOL isStroke) {
    pdev->pageFlags |= PAGEF_MARKS;
    WriteOperator(pdev, XLOP_NewPath);
    if (!ppo) return TRUE;
    PATHOBJ_vEnumStart(ppo);
    bool first = true;
    POINTL cur = {0, 0};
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
            cur.x = pixelOf(pts[0].x);
            cur.y = pixelOf(pts[0].y);
            PCLSetCursor(pdev, cur.x, cur.y);
            pts++;
            n--;
        }
        if (bezier)
            SmartPaths(pdev, pts, n, &cur, bezierWriter, PATH_OP_OVERHEAD, 3);
        else
            SmartPaths(pdev, pts, n, &cur, lineWriter, PATH_OP_OVERHEAD, 1);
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
    clipToPath(pdev, ppo, pco);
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
    clipToPath(pdev, ppo, pco);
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
    clipToPath(pdev, ppo, pco);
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
