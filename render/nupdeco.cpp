// The frame and drop shadow of each page placed on an N-up sheet. The frame
// is drawn in sheet pixels, so the page scale set for the subpage is undone
// around it.
#include <cstdint>
#include <utility>

#include "shared/layout/layout.h"
#include "shared/pclxl/xlwriter.h"

#if !defined(NARVO_SPL)

namespace {

constexpr DWORD kRop2CopyPen = 13;
constexpr LONG kFramePenWidth = 2;
constexpr LONG kSolid = 0;

}  // namespace

FLOAT dividefloat(LONG a, LONG b) { return b ? (FLOAT)a / (FLOAT)b : 0.0f; }

BOOL DoScaling(XLDEV* dev, BOOL invert) {
    LAYOUT* L = LayoutOf(dev);
    if (!L) return FALSE;
    const SUBPAGE& sp = L->subpage;
    const LONG base = L->scaleBase;
    BOOL ok = invert ? PCLSetPageScale(dev, dividefloat(base, sp.subScaleX), dividefloat(base, sp.subScaleY))
                     : PCLSetPageScale(dev, dividefloat(sp.subScaleX, base), dividefloat(sp.subScaleY, base));
    return PCLSetPageScale(dev, 1.0f, 1.0f) && ok;
}

void OutlineSubPage(XLDEV* dev) {
    LAYOUT* L = LayoutOf(dev);
    DRVDEVMODE* dm = XL_DevMode(dev);
    if (!L || !dm || L->nupCount < 0) return;
    const LayoutInfo& li = L->layoutInfo;
    // 1. Once per page, when a frame is wanted.
    if (!li.border || !(dev->pageFlags & PAGEF_BORDERWANTED)) return;
    if (!(dev->pageFlags & PAGEF_MARKS) && li.frameOnlyIfMarked) return;
    if (dev->pageFlags & PAGEF_BORDERDRAWN) return;
    dev->pageFlags |= PAGEF_BORDERDRAWN;

    // 2. A plain black pen on the page's own clip.
    FlushCmdBuf(dev);
    SetPDLTransparency(dev, 0, 0);
    SetLogicalOperator(dev, kRop2CopyPen, TRUE);
    SetHPGLPenWidth(dev, kFramePenWidth);
    SetHPGLPenStyle(dev, kSolid);
    dev->validFlags |= VALIDF_CLIP;
    ClearHPGLClipping(dev);

    // 3. The frame stands in a quarter of the room the cell reduction freed.
    const SUBPAGE& sp = L->subpage;
    const int64_t w = (int64_t)L->cellWidth - 2 * ((int64_t)sp.paperOriginX - L->cellOriginX);
    const int64_t h = (int64_t)L->cellHeight - 2 * ((int64_t)sp.paperOriginY - L->cellOriginY);
    const int64_t s = (w * LAYOUT_SCALEBASE / LAYOUT_BORDERSCALE - w) / 4;
    const int64_t t = (h * LAYOUT_SCALEBASE / LAYOUT_BORDERSCALE - h) / 4;
    const int64_t fw = w + 2 * s, fh = h + 2 * t;
    int64_t x0 = (int64_t)sp.paperOriginX - sp.printOriginX - s;
    int64_t y0 = (int64_t)sp.paperOriginY - sp.printOriginY - t;

    // 4. A page turned onto the sheet is framed in its own orientation.
    int64_t bx = L->bandX, by = L->bandY;
    const bool turned = L->psi.orientation != dm->dm.dmOrientation;
    if (turned) {
        PCLSetPageRotation(dev, -90);
        y0 = -fh - y0;
        std::swap(bx, by);
        if (L->psi.orientation == PSI_LANDSCAPE)
            bx = -bx;
        else
            by = -by;
    }

    // 5.
    const int64_t base = L->scaleBase ? L->scaleBase : LAYOUT_SCALEBASE;
    x0 += bx * sp.subScaleX / base;
    y0 += by * sp.subScaleY / base;
    const int64_t x1 = x0 + fw, y1 = y0 + fh;

    // 6. Frame, then the shadow on the right and bottom sides.
    auto box = [](int64_t l, int64_t tp, int64_t r, int64_t b) {
        return RECTL{(LONG)l, (LONG)tp, (LONG)r, (LONG)b};
    };
    DoScaling(dev, TRUE);
    SetHPGLPenColor(dev, 0, 0, 0, FALSE);
    PCLSetNullBrush(dev);
    RECTL frame = box(x0, y0, x1, y1);
    PCLRectangle(dev, &frame);
    SetHPGLPenColor(dev, 0, 0, 0, TRUE);
    PCLSetNullPen(dev);
    RECTL right = box(x1, y0 + s, x1 + s, y1 + s);
    RECTL bottom = box(x0 + s, y1, x1 + s, y1 + s);
    PCLRectangle(dev, &right);
    PCLRectangle(dev, &bottom);
    if (turned) PCLSetPageRotation(dev, 90);
    DoScaling(dev, FALSE);
}

#endif  // !NARVO_SPL
