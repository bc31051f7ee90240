// A graphics driver's function table whose drawing entries only record what
// they were given, for the tests of the host's page players.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "gdibits.h"
#include "gdidrv.h"
#include "gdiobj.h"

namespace fakedrv {

// Each fake drawing entry appends one Call to the list behind calls(), copies into it what its
// arguments pointed to, and returns the value held in answer(). A player under test reaches the
// entries through table(), and the test then reads the calls in the order they were made. add()
// fills in target, clip, translation and brush; source(), records() and lineAttrs() fill in the
// rest. The list and the answer are shared by the whole program, so a test that needs a fresh
// start calls reset() first.
struct Rec {
    FLONG flags;
    std::vector<POINTFIX> pts;
};

// RECTL and POINTL are packed records: aligned here so that the tests may
// bind references to their fields.
struct Call {
    ULONG index = 0;
    SURFOBJ* target = nullptr;
    SURFOBJ* src = nullptr;
    // what the source held at the call
    ULONG srcFormat = 0;
    alignas(8) SIZEL srcSize = {};
    LONG srcDelta = 0;
    // The |lDelta| bytes at pvScan0, row padding included; empty when the call had no source.
    std::vector<BYTE> srcTopRow;
    bool hasMask = false;
    alignas(8) RECTL rect = {};
    // An absent rectangle leaves rect at zeros, which a real one could also hold; the flag tells
    // them apart. srcRect has no such flag.
    bool hasRect = false;
    alignas(8) RECTL srcRect = {};
    alignas(8) POINTL srcPt = {};
    bool hasSrcPt = false;
    ROP4 rop = 0;
    ULONG mode = 0;
    // the clip as the driver saw it
    bool hasClip = false;
    BYTE complexity = 0;
    alignas(8) RECTL clipBounds = {};
    ULONG clipUniq = 0;
    // Both lists are filled only for a DC_COMPLEX clip and stay empty for the other complexities.
    std::vector<RECTL> clipRects;
    std::vector<Rec> clipOutline;
    // the translation
    bool hasXlo = false;
    alignas(8) XLATEOBJ xlo = {};
    std::vector<ULONG> table;
    // the brush (fill brush of StrokeAndFillPath) and the pen's brush
    bool hasBrush = false;
    ULONG brushColor = 0;
    bool brushRealized = false;
    // 0xDEAD stands for a stroke without a brush; entries that do not stroke leave 0.
    ULONG penColor = 0;
    // path, line attributes, mix, fill options
    std::vector<Rec> path;
    alignas(8) LINEATTRS la = {};
    std::vector<FLOAT_LONG> style;
    // True only when a transform was given and it is the identity: a scaling one leaves this
    // false, as a missing one does.
    bool hasXform = false;
    MIX mix = 0;
    FLONG fill = 0;
    // DrvRealizeBrush
    ULONG iHatch = 0;
    ULONG patFormat = 0;
    alignas(8) SIZEL patSize = {};
    std::vector<BYTE> patRows;  // the rows, top row first, |lDelta| bytes each
    // DrvTextOut: the characters, the glyph origins and the font's type
    std::u16string text;
    std::vector<POINTL> glyphs;
    ULONG fontType = 0;
    ULONG foreColor = 0;
};

inline std::vector<Call>& calls() {
    // A static in an inline function is one object for the program, so several test files can
    // include the header and see the same list.
    static std::vector<Call> c;
    return c;
}
// The answer of every drawing entry.
inline BOOL& answer() {
    // Handed out by reference so that a test can assign FALSE and watch how a player takes a
    // failing driver; the call is recorded all the same.
    static BOOL a = TRUE;
    return a;
}

inline void reset() {
    calls().clear();
    answer() = TRUE;
}

// Copies the points batch by batch, because the memory PATHOBJ_bEnum hands out belongs to the
// path. A null path gives an empty list.
inline std::vector<Rec> records(PATHOBJ* po) {
    std::vector<Rec> out;
    if (!po) return out;
    PATHOBJ_vEnumStart(po);
    PATHDATA pd;
    BOOL more;
    do {
        more = PATHOBJ_bEnum(po, &pd);
        // The batch that arrives with FALSE can still hold points, so it is stored before the loop
        // tests more; an empty batch adds no record.
        if (pd.count) out.push_back(Rec{pd.flags, std::vector<POINTFIX>(pd.pptfx, pd.pptfx + pd.count)});
    } while (more);
    return out;
}

// Null pco, pxlo or pbo leaves the matching flag false. The returned reference points into
// calls(), where a later push_back may move the elements, so an entry must finish with it before
// another call is recorded.
inline Call& add(ULONG index, SURFOBJ* target, CLIPOBJ* pco, XLATEOBJ* pxlo, BRUSHOBJ* pbo) {
    Call c;
    c.index = index;
    c.target = target;
    if (pco) {
        c.hasClip = true;
        c.complexity = pco->iDComplexity;
        c.clipBounds = pco->rclBounds;
        c.clipUniq = pco->iUniq;
        if (pco->iDComplexity == DC_COMPLEX) {
            CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_ANY, 0);
            // A count followed by rectangles, the layout CLIPOBJ_bEnum writes. It takes at most 8
            // a round, so a clip of 20 rectangles needs at least three rounds.
            struct {
                ULONG c;
                RECTL r[8];
            } er;
            BOOL more;
            do {
                more = CLIPOBJ_bEnum(pco, sizeof er, reinterpret_cast<ULONG*>(&er));
                for (ULONG i = 0; i < er.c; i++) c.clipRects.push_back(er.r[i]);
            } while (more);
            PATHOBJ* outline = CLIPOBJ_ppoGetPath(pco);
            c.clipOutline = records(outline);
            // CLIPOBJ_ppoGetPath creates a path that the caller owns, so it is deleted once its
            // records are copied.
            EngDeletePath(outline);
        }
    }
    if (pxlo) {
        c.hasXlo = true;
        c.xlo = *pxlo;
        if ((pxlo->flXlate & XO_TABLE) && pxlo->pulXlate)
            c.table.assign(pxlo->pulXlate, pxlo->pulXlate + pxlo->cEntries);
        // The table belongs to the caller's object; clearing the copied pointer keeps a test from
        // following it after the call. The entries are in c.table.
        c.xlo.pulXlate = nullptr;
    }
    if (pbo) {
        c.hasBrush = true;
        c.brushColor = pbo->iSolidColor;
        c.brushRealized = pbo->pvRbrush != nullptr;
    }
    calls().push_back(c);
    return calls().back();
}

inline void source(Call& c, SURFOBJ* src) {
    c.src = src;
    if (!src) return;
    c.srcFormat = src->iBitmapFormat;
    c.srcSize = src->sizlBitmap;
    c.srcDelta = src->lDelta;
    const BYTE* top = static_cast<const BYTE*>(src->pvScan0);
    // With a negative stride pvScan0 still addresses the top row, so only the length needs the
    // absolute value: an lDelta of -12 copies 12 bytes.
    c.srcTopRow.assign(top, top + (src->lDelta < 0 ? -src->lDelta : src->lDelta));
}

inline void lineAttrs(Call& c, LINEATTRS* la, XFORMOBJ* xo) {
    if (la) {
        c.la = *la;
        if (la->pstyle) c.style.assign(la->pstyle, la->pstyle + la->cstyle);
        c.la.pstyle = nullptr;
    }
    // The null argument asks only for the kind of transform, not for its coefficients.
    c.hasXform = xo != nullptr && XFORMOBJ_iGetXform(xo, nullptr) == GX_IDENTITY;
}

// The mask is noted only as present or absent, and the mask and brush origins are not recorded.
inline BOOL WINAPI BitBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prcl,
                          POINTL* pptlSrc, POINTL*, BRUSHOBJ* pbo, POINTL*, ROP4 rop4) {
    Call& c = add(INDEX_DrvBitBlt, trg, pco, pxlo, pbo);
    source(c, src);
    c.hasMask = mask != nullptr;
    if (prcl) c.rect = *prcl, c.hasRect = true;
    if (pptlSrc) c.srcPt = *pptlSrc, c.hasSrcPt = true;
    c.rop = rop4;
    return answer();
}

inline BOOL WINAPI StretchBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                              COLORADJUSTMENT*, POINTL*, RECTL* prclDst, RECTL* prclSrc, POINTL*, ULONG iMode) {
    Call& c = add(INDEX_DrvStretchBlt, trg, pco, pxlo, nullptr);
    source(c, src);
    c.hasMask = mask != nullptr;
    if (prclDst) c.rect = *prclDst, c.hasRect = true;
    if (prclSrc) c.srcRect = *prclSrc;
    c.mode = iMode;
    return answer();
}

// Unlike StretchBlt, this entry receives a brush and a ROP, and both are recorded.
inline BOOL WINAPI StretchBltROP(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                 COLORADJUSTMENT*, POINTL*, RECTL* prclDst, RECTL* prclSrc, POINTL*, ULONG iMode,
                                 BRUSHOBJ* pbo, ROP4 rop4) {
    Call& c = add(INDEX_DrvStretchBltROP, trg, pco, pxlo, pbo);
    source(c, src);
    c.hasMask = mask != nullptr;
    if (prclDst) c.rect = *prclDst, c.hasRect = true;
    if (prclSrc) c.srcRect = *prclSrc;
    c.mode = iMode;
    c.rop = rop4;
    return answer();
}

inline BOOL WINAPI CopyBits(SURFOBJ* trg, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prcl, POINTL* pptlSrc) {
    Call& c = add(INDEX_DrvCopyBits, trg, pco, pxlo, nullptr);
    source(c, src);
    if (prcl) c.rect = *prcl, c.hasRect = true;
    if (pptlSrc) c.srcPt = *pptlSrc, c.hasSrcPt = true;
    return answer();
}

inline BOOL WINAPI StrokePath(SURFOBJ* so, PATHOBJ* po, CLIPOBJ* pco, XFORMOBJ* xo, BRUSHOBJ* pbo, POINTL*,
                              LINEATTRS* la, MIX mix) {
    // The brush is left out of add() and kept as penColor, so hasBrush stays false for a plain
    // stroke.
    Call& c = add(INDEX_DrvStrokePath, so, pco, nullptr, nullptr);
    c.path = records(po);
    c.penColor = pbo ? pbo->iSolidColor : 0xDEADu;
    lineAttrs(c, la, xo);
    c.mix = mix;
    return answer();
}

inline BOOL WINAPI FillPath(SURFOBJ* so, PATHOBJ* po, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL*, MIX mix, FLONG fl) {
    Call& c = add(INDEX_DrvFillPath, so, pco, nullptr, pbo);
    c.path = records(po);
    c.mix = mix;
    c.fill = fl;
    return answer();
}

inline BOOL WINAPI StrokeAndFillPath(SURFOBJ* so, PATHOBJ* po, CLIPOBJ* pco, XFORMOBJ* xo, BRUSHOBJ* pboStroke,
                                     LINEATTRS* la, BRUSHOBJ* pboFill, POINTL*, MIX mix, FLONG fl) {
    // The fill brush goes through add() and the stroke brush into penColor, so a test can notice
    // the two being swapped.
    Call& c = add(INDEX_DrvStrokeAndFillPath, so, pco, nullptr, pboFill);
    c.path = records(po);
    c.penColor = pboStroke ? pboStroke->iSolidColor : 0xDEADu;
    lineAttrs(c, la, xo);
    c.mix = mix;
    c.fill = fl;
    return answer();
}

// Realizes as a driver does: brush memory from GDI, kept in pvRbrush.
inline BOOL WINAPI RealizeBrush(BRUSHOBJ* pbo, SURFOBJ* trg, SURFOBJ* pat, SURFOBJ*, XLATEOBJ* pxlo, ULONG iHatch) {
    Call& c = add(INDEX_DrvRealizeBrush, trg, nullptr, pxlo, nullptr);
    c.iHatch = iHatch;
    if (pat) {
        c.patFormat = pat->iBitmapFormat;
        c.patSize = pat->sizlBitmap;
        const LONG stride = pat->lDelta < 0 ? -pat->lDelta : pat->lDelta;
        for (LONG y = 0; y < pat->sizlBitmap.cy; y++) {
            // Stepping by the signed stride gives top-to-bottom order for either orientation: an
            // lDelta of -4 reads at offsets 0, -4 and -8 from pvScan0.
            const BYTE* row = static_cast<const BYTE*>(pat->pvScan0) + (ptrdiff_t)y * pat->lDelta;
            c.patRows.insert(c.patRows.end(), row, row + stride);
        }
    }
    // A refusal returns before any brush memory is allocated, so pvRbrush stays as it was.
    if (!answer()) return FALSE;
    return BRUSHOBJ_pvAllocRbrush(pbo, 16) != nullptr;
}

inline BOOL WINAPI TextOut(SURFOBJ* so, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL*, RECTL*, BRUSHOBJ* fore,
                           BRUSHOBJ*, POINTL*, MIX mix) {
    Call& c = add(INDEX_DrvTextOut, so, pco, nullptr, nullptr);
    c.mix = mix;
    c.foreColor = fore ? fore->iSolidColor : 0xDEADu;
    c.fontType = pfo ? pfo->flFontType : 0;
    if (pstro && pstro->pwszOrg) c.text.assign(reinterpret_cast<const char16_t*>(pstro->pwszOrg), pstro->cGlyphs);
    // Without a pgp array the origins are left empty instead of being enumerated.
    for (ULONG i = 0; pstro && pstro->pgp && i < pstro->cGlyphs; i++) c.glyphs.push_back(pstro->pgp[i].ptl);
    return answer();
}

// The entries differ in signature; going through void (*)() on the way to PFN avoids the
// compiler's warning about incompatible function casts.
#define FAKEFN(i, f) DRVFN{i, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(f))}
// Both objects are static because the returned structure points to the array. Its count is
// computed from the array, so a new row needs no other change.
inline const DRVENABLEDATA* table() {
    static DRVFN fns[] = {
        FAKEFN(INDEX_DrvBitBlt, BitBlt),
        FAKEFN(INDEX_DrvStretchBlt, StretchBlt),
        FAKEFN(INDEX_DrvStretchBltROP, StretchBltROP),
        FAKEFN(INDEX_DrvCopyBits, CopyBits),
        FAKEFN(INDEX_DrvStrokePath, StrokePath),
        FAKEFN(INDEX_DrvFillPath, FillPath),
        FAKEFN(INDEX_DrvStrokeAndFillPath, StrokeAndFillPath),
        FAKEFN(INDEX_DrvRealizeBrush, RealizeBrush),
        FAKEFN(INDEX_DrvTextOut, TextOut),
    };
    static DRVENABLEDATA ded = {DDI_DRIVER_VERSION_NT5, sizeof fns / sizeof fns[0], fns};
    return &ded;
}
#undef FAKEFN

// Compares edges, not areas: two empty rectangles at different places are unequal.
inline bool operator==(const RECTL& a, const RECTL& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace fakedrv
