// Small operations shared by the drawing calls: line widths in device
// pixels, the GDI call's name as a comment, the transparency modes, the
// unit conversions of the device capabilities, and the HP-GL forms of the
// line and coordinate helpers.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "shared/layout/layout.h"
#include "shared/pclxl/xlwriter.h"

#if !defined(NARVO_SPL)

LONG PCLWorldToDevice(XFORMOBJ* xo, FLOAT width) {
    if (!xo) return (LONG)width;
    XFORML m = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    switch (XFORMOBJ_iGetXform(xo, &m)) {
    case GX_IDENTITY:
    case GX_OFFSET:
        return (LONG)width;
    case GX_SCALE:
        return (LONG)(width * std::fabs(m.eM22));
    default: {
        LONGLONG h = iHipot((LONG)(std::fabs(m.eM21) * 100.0f), (LONG)(std::fabs(m.eM22) * 100.0f));
        return (LONG)(h * (LONGLONG)width / 100);
    }
    }
}

// The closed form of adding odd numbers 2r + 1 from r = max(|x|, |y|)
// until the sum reaches min(|x|, |y|)², in 64 bits.
LONG iHipot(LONG x, LONG y) {
    const ULONGLONG ax = x < 0 ? 0 - (ULONGLONG)(LONGLONG)x : (ULONGLONG)x;
    const ULONGLONG ay = y < 0 ? 0 - (ULONGLONG)(LONGLONG)y : (ULONGLONG)y;
    const ULONGLONG hi = ax > ay ? ax : ay, lo = ax > ay ? ay : ax;
    ULONGLONG r = hi;
    if (lo) {
        const ULONGLONG sq = hi * hi + lo * lo;  // below 2^63
        r = (ULONGLONG)__builtin_sqrtl((long double)sq);
        while (r * r < sq) r++;
        while (r > 0 && (r - 1) * (r - 1) >= sq) r--;
        if (r < hi + 1) r = hi + 1;
    }
    return r > 0x7FFFFFFFull ? 0x7FFFFFFF : (LONG)r;
}

BOOL WriteGDIFuncName(PDEV* pdev, LPCSTR name) {
    if (!pdev->pdlCommentLevel) return TRUE;
    return WriteComment(pdev, name);
}

BOOL SetPDLTransparency(PDEV* pdev, BYTE sourceMode, BYTE paintMode) {
    BOOL ok = TRUE;
    if (sourceMode != pdev->sourceTxMode) {
        ok = PCLSetSourceTxMode(pdev, sourceMode);
        pdev->sourceTxMode = sourceMode;
    }
    if (paintMode != pdev->paintTxMode) {
        ok = PCLSetPaintTxMode(pdev, paintMode) && ok;
        pdev->paintTxMode = paintMode;
    }
    return ok;
}

// ---- the HP-GL forms -------------------------------------------------------------------------

namespace {
// HP-GL's line ends (1 butt, 2 square, 4 round) and joins (1 mitred,
// 4 round, 5 bevelled).
BYTE hpglCap(ULONG iEndCap) { return iEndCap == ENDCAP_SQUARE ? 2 : iEndCap == ENDCAP_BUTT ? 1 : 4; }
BYTE hpglJoin(ULONG iJoin) { return iJoin == JOIN_ROUND ? 4 : iJoin == JOIN_BEVEL ? 5 : 1; }

double styleLength(const LINEATTRS* la, DWORD i) {
    return (la->fl & LA_GEOMETRIC) ? std::fabs((double)la->pstyle[i].e) : std::fabs((double)la->pstyle[i].l);
}
}  // namespace

void SetHPGLLineAttrs(PDEV* pdev, const LINEATTRS* la, XFORMOBJ* xo) {
    if (!pdev || !la) return;
    SetHPGLLineCap(pdev, hpglCap(la->iEndCap));
    SetHPGLLineJoin(pdev, hpglJoin(la->iJoin));
    const BOOL geometric = (la->fl & LA_GEOMETRIC) != 0;
    if (geometric && la->iJoin == JOIN_MITER) SetHPGLMiterLimit(pdev, std::max<LONG>(1, (LONG)la->eMiterLimit));
    SetHPGLPenWidth(pdev, geometric ? PCLWorldToDevice(xo, la->elWidth.e) : la->elWidth.l);
    if (la->pstyle && la->cstyle)
        SetHPGLUserDefLineType(pdev, la, xo);
    else
        SetHPGLPenStyle(pdev, 0);
}

// "UL8" and each dash's share of the pattern in per cent, rounded half up,
// for a new dash array; an unchanged one is only selected again.
void SetHPGLUserDefLineType(PDEV* pdev, const LINEATTRS* la, XFORMOBJ*) {
    if (!pdev || !la) return;
    if (!la->pstyle || !la->cstyle) {
        SetHPGLPenStyle(pdev, 0);
        return;
    }
    if (!SameLineStyle(pdev, la)) {
        double total = 0;
        for (DWORD i = 0; i < la->cstyle; i++) total += styleLength(la, i);
        std::string text = "UL8";
        for (DWORD i = 0; i < la->cstyle; i++) {
            LONG share = total > 0 ? (LONG)std::floor(styleLength(la, i) * 100.0 / total + 0.5) : 0;
            text += "," + std::to_string(share);
        }
        DevWrite(pdev, text.data(), (LONG)text.size());
        SaveLineAttrs(pdev, la);
    }
    SetHPGLPenStyle(pdev, 7);
}

int GDIPoints2HPGL(PDEV* pdev, POINTL* points, LONG count) {
    for (LONG i = count - 1; points && i >= 0; i--) GDICoord2HPGL(pdev, &points[i]);
    return 0;
}

void GDICoord2HPGL(PDEV* pdev, POINTL* point) {
    if (!pdev || !point) return;
    point->x = ScaleNupPosX(pdev, point->x, 0);
    point->y = ScaleNupPosY(pdev, point->y, 0);
}

int HPGLPlotAbs(PDEV*, LONG, LONG, LONG) { return 1; }

void ConvertToBase64(const BYTE*, DWORD) {}

#endif  // !NARVO_SPL

// Both in 32-bit reals, truncated.
LONG PCLRealToPixel(LONG length, LONG resolution, LONG unit) {
    if (!unit) return 0;
    FLOAT v = (FLOAT)length * (FLOAT)resolution / (FLOAT)unit;
    return (LONG)v;
}

LONG PCLRealToMicron(LONG length, LONG unit) {
    if (!unit) return 0;
    FLOAT v = (FLOAT)length * 2540.0f / (FLOAT)unit / 100.0f;
    return (LONG)v;
}
