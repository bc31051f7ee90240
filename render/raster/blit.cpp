// GDI's bitmap calls: each becomes a PCL XL image, a rectangle fill, nothing,
// or goes back to GDI's engine, decided by the ROP4 and the surfaces.
#include <algorithm>

#include "render/raster/raster.h"

namespace {
// These are the ternary codes whose two hex digits match, so the result does not depend on the
// brush. 0x00, 0x55, 0xAA and 0xFF match too but are left out because they do not read the source
// either.
BOOL isSrcDestRop(BYTE r) {
    switch (r) {
    case 0x11: case 0x22: case 0x33: case 0x44: case 0x66: case 0x77:
    case 0x88: case 0x99: case 0xBB: case 0xCC: case 0xDD: case 0xEE: return TRUE;
    default: return FALSE;
    }
}

// The page flag is set on entry, before the ROP is classified, so a call that ends up drawing
// nothing sets it as well.
void enter(PDEV* pdev, LPCSTR name) {
    WriteGDIFuncName(pdev, name);
    pdev->pageFlags |= PAGEF_MARKS;
}

// An entry in the device's function table takes precedence; PDL_PatCopy is the fallback when the
// table or the entry is null.
BOOL patCopy(PDEV* pdev, CLIPOBJ* pco, RECTL* r, BRUSHOBJ* pbo, POINTL* org, ROP4 rop4) {
    DRVFUNCS* f = DrvFuncsOf(pdev);
    return (f && f->PatCopy) ? f->PatCopy(pdev, pco, r, pbo, org, rop4) : PDL_PatCopy(pdev, pco, r, pbo, org, rop4);
}

// The device keeps a single StretchInfo block and reuses it, so it is cleared here to stop skips
// and ratios of the previous image leaking into this one. Callers must not free it. The surface
// flags are copied so that a caller can change them without touching GDI's surface.
StretchInfo* freshInfo(PDEV* pdev, SURFOBJ* src, XLATEOBJ* pxlo) {
    StretchInfo* si = InitStretchInfo(pdev);
    if (!si) return nullptr;
    *si = StretchInfo{};
    si->srcSurface = src;
    si->srcFlags = src ? src->fjBitmap : 0;
    si->xlate = pxlo;
    return si;
}

// The source extent available from (x, y), never negative.
LONG avail(LONG size, LONG at) { return at < 0 || at >= size ? 0 : size - at; }
}  // namespace

// Sorts the ROP into the class the entry points switch on: 0 error, 1 source image, 2 solid fill,
// 3 brush fill, 4 nothing to do, 5 image combined with a brush, 6 GDI's engine. The ROP is passed
// by pointer because 0xAAA0 is rewritten to 0xA0A0, and the caller goes on with the new value.
int PDLCheckRop4(SURFOBJ* src, SURFOBJ* trg, ROP4* rop4) {
    if (*rop4 == 0xAAA0) *rop4 = 0xA0A0;
    ROP4 r = *rop4 & 0xFFFF;
    BYTE lo = (BYTE)r, hi = (BYTE)(r >> 8);
    // The low byte is the foreground ROP and the high byte the background one. 0xCCCC from a
    // bitmap gives 1, while 0xCCAA differs by mask and gives 6.
    if (isSrcDestRop(hi) && (lo == hi || lo == 0xAA)) {
        if (!src || !trg) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (src->iType == STYPE_BITMAP && lo != 0xAA) return 1;
        return 6;
    }
    // These codes do not read the source, so they are matched before the null check and work with
    // a null source surface.
    switch (r) {
    case 0x0000: case 0x00AA: case 0xFFAA: case 0xFFFF: return 2;
    case 0x5A5A: case 0x5AAA: case 0xA0A0: case 0xAAF0: case 0xF0AA: case 0xF0F0: case 0xFAFA: return 3;
    case 0xAAAA: return 4;
    default: break;
    }
    int cls = (r == 0xB8B8 || r == 0xBABA || r == 0xE2E2) ? 5 : 6;
    if (!src || !trg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return cls;
}

// Draws an unstretched source image and needs a non-null source. The result is OutputRaster's, or
// -1 when there is no stretch block, so success must be tested as greater than 0.
int DrvRasterBlt(PDEV* pdev, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prcl, BRUSHOBJ* pbo, ROP4 rop4,
                 POINTL* pptlSrc) {
    StretchInfo* si = freshInfo(pdev, src, pxlo);
    if (!si) return -1;
    SetLogicalOperator(pdev, rop4 & 0xFF, FALSE);
    LONG sx = pptlSrc ? pptlSrc->x : 0, sy = pptlSrc ? pptlSrc->y : 0;
    LONG tw = prcl->right - prcl->left, th = prcl->bottom - prcl->top;
    // With a source 100 wide, sx 30 and a target 50 wide, 70 columns are available and 50 are
    // used.
    LONG sw = std::min(avail(src->sizlBitmap.cx, sx), tw);
    LONG sh = std::min(avail(src->sizlBitmap.cy, sy), th);
    return OutputRaster(pdev, pco, pbo, sx, sy, prcl->left, prcl->top, sw, sh, tw, th, si, FALSE, 0, 0);
}

BOOL PDLBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4, PDEV* pdev) {
    enter(pdev, "PDLBitBlt");
    int cls = PDLCheckRop4(psoSrc, psoTrg, &rop4);
    if (cls == 0) return FALSE;
    // 0xAAAA leaves the destination as it is, so success is reported with no output.
    if (cls == 4) return TRUE;
    // An empty target draws nothing.
    if (cls != 6 && (!prclTrg || prclTrg->right <= prclTrg->left || prclTrg->bottom <= prclTrg->top)) return TRUE;
    switch (cls) {
    case 1:
    case 5: {
        LONG sx = pptlSrc ? pptlSrc->x : 0, sy = pptlSrc ? pptlSrc->y : 0;
        // A start outside the bitmap counts as success. Without this test OutputRaster would get
        // an empty source and return 0, which would be reported as failure.
        if (!avail(psoSrc->sizlBitmap.cx, sx) || !avail(psoSrc->sizlBitmap.cy, sy)) return TRUE;
        return DrvRasterBlt(pdev, psoSrc, pco, pxlo, prclTrg, pbo, rop4, pptlSrc) > 0;
    }
    case 2: {
        // The ROP alone fixes the colour, white for 0xFFFF and 0xFFAA and black for 0x0000 and
        // 0x00AA, so the caller's brush is ignored. The replacement lives on the stack and is
        // valid only during this call.
        BRUSHOBJ solid = {};
        solid.iSolidColor = (rop4 == 0xFFFF || rop4 == 0xFFAA) ? 0xFFFFFFu : 0;
        return patCopy(pdev, pco, prclTrg, &solid, pptlBrush, rop4);
    }
    case 3: return patCopy(pdev, pco, prclTrg, pbo, pptlBrush, rop4);
    default:
        return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
    }
}

namespace {
// The shared body of the two stretch entry points: -1 done without output,
// 0 for GDI to take over, else the image's result.
int stretchBody(PDEV* pdev, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                RECTL* prclSrc, BRUSHOBJ* pbo, BYTE rop) {
    if (!psoSrc || !prclDest || !prclSrc) return 0;
    ULONG fmt = psoSrc->iBitmapFormat;
    // A run-length source is left to GDI, which expands it and calls again.
    if (fmt == BMF_4RLE || fmt == BMF_8RLE) return 0;
    if (psoSrc->sizlBitmap.cy < 0) return -1;
    StretchInfo* si = freshInfo(pdev, psoSrc, pxlo);
    if (!si) return -1;
    if (psoMask) return 0;
    SetLogicalOperator(pdev, rop, FALSE);
    LONG tx = std::min(prclDest->left, prclDest->right);
    LONG tw = std::abs(prclDest->right - prclDest->left);
    LONG ty = prclDest->top;
    // For top 100 and bottom 40, ty becomes 40 and the height 60. Toggling the flag makes
    // SourceRow count rows from the other end of the bitmap, which turns the image over.
    if (prclDest->bottom < prclDest->top) {
        ty = prclDest->bottom;
        si->srcFlags ^= BMF_TOPDOWN;
    }
    LONG th = std::abs(prclDest->bottom - prclDest->top);
    LONG sw = prclSrc->right - prclSrc->left, sh = prclSrc->bottom - prclSrc->top;
    if (!tw || !th || sw <= 0 || sh <= 0) return -1;
    // The source rectangle is kept inside the bitmap.
    LONG sl = prclSrc->left, st = prclSrc->top;
    if (!avail(psoSrc->sizlBitmap.cx, sl) || !avail(psoSrc->sizlBitmap.cy, st)) return -1;
    // OutputRaster's own clamp compares only with the full bitmap size and ignores the start
    // offset, so the offset is accounted for here.
    sw = std::min(sw, avail(psoSrc->sizlBitmap.cx, sl));
    sh = std::min(sh, avail(psoSrc->sizlBitmap.cy, st));
    return OutputRaster(pdev, pco, pbo, sl, st, tx, ty, sw, sh, tw, th, si, TRUE, 0, 0);
}
}  // namespace

// A plain source copy, 0xCC without a brush. Any nonzero result, -1 included, ends the call; only
// 0 passes it on to the engine.
BOOL PDLStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode, PDEV* pdev) {
    enter(pdev, "PDLStretchBlt");
    int r = stretchBody(pdev, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, nullptr, 0xCC);
    if (r) return r;
    return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
}

BOOL PDLStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, ROP4 rop4, PDEV* pdev) {
    enter(pdev, "PDLStretchBltROP");
    int cls = PDLCheckRop4(psoSrc, psoDest, &rop4);
    if (cls == 0) return FALSE;
    // Only the image classes are drawn here. Fills and the no-op class, which PDLBitBlt handles
    // itself, go to the engine, as does an image for which stretchBody returned 0.
    if (cls == 1 || cls == 5) {
        int r = stretchBody(pdev, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, pbo, (BYTE)rop4);
        if (r) return r;
    }
    return EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                            pbo, rop4);
}

// Has no engine fallback and never returns 0: bad input, an empty area and a 0 from OutputRaster
// all come back as -1.
BOOL PDLCopyBits(SURFOBJ*, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc,
                 PDEV* pdev) {
    enter(pdev, "PDLCopyBits");
    if (!psoSrc || !prclTrg) return -1;
    ULONG fmt = psoSrc->iBitmapFormat;
    if (fmt == BMF_4RLE || fmt == BMF_8RLE || psoSrc->sizlBitmap.cy < 0) return -1;
    StretchInfo* si = freshInfo(pdev, psoSrc, pxlo);
    if (!si) return -1;
    SetLogicalOperator(pdev, 0xCC, FALSE);
    LONG sx = pptlSrc ? pptlSrc->x : 0, sy = pptlSrc ? pptlSrc->y : 0;
    LONG tw = prclTrg->right - prclTrg->left, th = prclTrg->bottom - prclTrg->top;
    LONG sw = std::min(tw, avail(psoSrc->sizlBitmap.cx, sx));
    LONG sh = std::min(th, avail(psoSrc->sizlBitmap.cy, sy));
    if (tw <= 0 || th <= 0 || sw <= 0 || sh <= 0) return -1;
    int r = OutputRaster(pdev, pco, nullptr, sx, sy, prclTrg->left, prclTrg->top, sw, sh, tw, th, si, FALSE, 0, 0);
    return r ? r : -1;
}
