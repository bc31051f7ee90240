// Small operations shared by the drawing calls: line widths in device
// pixels, the GDI call's name as a comment, the transparency modes, and the
// unit conversions of the device capabilities.
#include <cmath>
#include <cstdlib>

#include "shared/pclxl/xlwriter.h"

#if !defined(NARVO_SPL)

namespace {

// The integer length of a vector: the smallest r above the longer side
// with r * r at least x * x + y * y, found by adding odd numbers.
LONGLONG hypotenuse(LONGLONG x, LONGLONG y) {
    x = std::llabs(x);
    y = std::llabs(y);
    if (x == 0) return y;
    if (y == 0) return x;
    LONGLONG r = x > y ? x : y;
    LONGLONG shorter = x > y ? y : x;
    LONGLONG target = shorter * shorter, sum = 0;
    while (sum < target) sum += 2 * r++ + 1;
    return r;
}

}  // namespace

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
        LONGLONG h = hypotenuse((LONGLONG)(std::fabs(m.eM21) * 100.0f), (LONGLONG)(std::fabs(m.eM22) * 100.0f));
        return (LONG)(h * (LONGLONG)width / 100);
    }
    }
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
