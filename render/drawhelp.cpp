// Small operations shared by the drawing calls: line widths in device
// pixels, the GDI call's name as a comment, the transparency modes, and the
// unit conversions of the device capabilities.
#include <cmath>
#include <cstdlib>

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
