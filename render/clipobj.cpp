// GDI's clip object as a PCL XL clip: a clip rectangle, or the region's
// outline as a clip path, combined with the N-up cell of the page.
#include "shared/layout/layout.h"
#include "render/paths.h"
#include "shared/pclxl/xlwriter.h"

// Turns the clip object into either a rectangle or a path clip, or removes clipping when none is
// needed. pdev->lastClipUniq remembers which region's path is in force, so an unchanged region is
// not sent twice; the rectangle and unclipped routes set it to 0.
#define XL_CLIP_INTERIOR 0
#define XL_CLIPMODE_EVENODD 1

namespace {

BOOL unclipped(PDEV* pdev) {
    pdev->lastClipUniq = 0;
    ClearHPGLClipping(pdev);
    return FALSE;
}

bool contains(const RECTL& outer, const RECTL& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

}  // namespace

// TRUE means a clip is in force. FALSE covers both no clip and a failed path; *pathClip is TRUE
// only if a path was attempted.
BOOL bDoHPGLClipObj(PDEV* pdev, CLIPOBJ* pco, const RECTL* target, DWORD, BOOL* pathClip, BOOL setClipMode) {
    RECTL nupRect = {0, 0, 0, 0};
    const BOOL nupClip = AdjustClippingForNUP(pdev, &nupRect, nullptr);
    const BYTE complexity = pco ? pco->iDComplexity : DC_TRIVIAL;
    if (pathClip) *pathClip = FALSE;

    if (complexity == DC_TRIVIAL || complexity == DC_RECT) {
        if (complexity == DC_TRIVIAL) {
            pdev->lastClipUniq = 0;
            if (!nupClip) return unclipped(pdev);
        }
        if (setClipMode) PCLSetClipMode(pdev, XL_CLIPMODE_EVENODD);
        RECTL r = complexity == DC_RECT ? pco->rclBounds : nupRect;
        if (nupClip && complexity == DC_RECT) AdjustClippingForNUP(pdev, &r, &pco->rclBounds);
        // Clipping is dropped when the whole target lies inside the rectangle, equal edges
        // included.
        if (!nupClip && target && contains(r, *target)) return unclipped(pdev);
        PCLSetClipRectangle(pdev, r.left, r.top, r.right, r.bottom, XL_CLIP_INTERIOR);
        pdev->validFlags |= VALIDF_CLIP;
        pdev->lastClipUniq = 0;
        return TRUE;
    }

    if (complexity == DC_COMPLEX) {
        if (setClipMode) PCLSetClipMode(pdev, XL_CLIPMODE_EVENODD);
        // An iUniq of 0 identifies no region, so it never matches.
        if (pco->iUniq && pdev->lastClipUniq == pco->iUniq) return TRUE;
        if (pathClip) *pathClip = TRUE;
        PATHOBJ* ppo = CLIPOBJ_ppoGetPath(pco);
        if (!ppo) return FALSE;
        // The cell goes first so that the path can be intersected with it below.
        if (nupClip) PCLSetClipRectangle(pdev, nupRect.left, nupRect.top, nupRect.right, nupRect.bottom, XL_CLIP_INTERIOR);
        if (!DrvCommonPath(pdev, ppo, FALSE)) {
            EngDeletePath(ppo);
            return FALSE;
        }
        if (nupClip)
            PCLSetClipIntersect(pdev, XL_CLIP_INTERIOR);
        else
            PCLSetClipReplace(pdev, XL_CLIP_INTERIOR);
        pdev->validFlags |= VALIDF_CLIP;
        pdev->lastClipUniq = pco->iUniq;
        EngDeletePath(ppo);
        return TRUE;
    }

    ClearHPGLClipping(pdev);
    return FALSE;
}

// Converts 28.4 fixed-point bounds to pixels with exclusive right and bottom: 24 to 40 (1.5 to
// 2.5) becomes 1 to 3.
BOOL GetPathBoundingBox(PATHOBJ* ppo, RECTL* out) {
    if (!out) return FALSE;
    RECTFX b;
    PATHOBJ_vGetBounds(ppo, &b);
    out->left = b.xLeft >> 4;
    out->top = b.yTop >> 4;
    out->right = (b.xRight >> 4) + 1;
    out->bottom = (b.yBottom >> 4) + 1;
    return TRUE;
}
