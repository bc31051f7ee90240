// GDI's drawing objects into self-contained drawing-object blocks. Sizes
// are worked out in 64 bits first: a block never exceeds 2 GB, and a
// record that claims more than its bits never reads past them.
#include <cmath>
#include <cstring>

#include "render/qlm.h"
#include "gdibits.h"
#include "config/drvmem.h"
#include "shared/pclxl/xlwriter.h"

namespace {

// Each block converter validates and measures its GDI object first, then hands makeBlock a size
// and a callback that writes the bytes; the caller gets an unlocked handle it must free. Paths are
// enumerated twice, once by measurePath for the totals and once by writePath for the copy. Clip
// outlines go through the same path conversion, and rectangle paths are built by
// QLM2QLM_Rect2SubPath, one record at a time. Pattern brushes depend on GetNTPatternBits both for
// their colours and for proof that the rows fit the record. The path hooks read none of their
// arguments and just return TRUE.
constexpr ULONGLONG kMaxBlock = 0x7FFFFFFF;

// A zero-filled moveable block filled by fill(locked bytes); 0 when there
// is no memory or fill refuses.
template <typename Fill>
HGLOBAL makeBlock(ULONGLONG bytes, DWORD* size, Fill fill) {
    // Cleared before anything can fail; the real size is stored only after fill has succeeded, so
    // 0 goes with every failure.
    if (size) *size = 0;
    if (!size || !bytes || bytes > kMaxBlock) return 0;
    HGLOBAL h = DRVMEM_AllocZero((DWORD)bytes);
    BYTE* p = h ? static_cast<BYTE*>(GlobalLock(h)) : nullptr;
    if (!p) {
        if (h) GlobalFree(h);
        return 0;
    }
    const bool ok = fill(p);
    GlobalUnlock(h);
    // A refusing fill may have written part of the block, so the block is freed and never reaches
    // the caller.
    if (!ok) {
        GlobalFree(h);
        return 0;
    }
    *size = (DWORD)bytes;
    return h;
}

// The failure return for converters that give up before makeBlock is reached; size may be null
// here.
HGLOBAL noBlock(DWORD* size) {
    if (size) *size = 0;
    return 0;
}

// ---- paths ---------------------------------------------------------------------------------------

struct PathShape {
    // Starts at the header's 20 bytes; measurePath adds each record. One record of 4 points makes
    // 20 + 12 + 32 = 64.
    ULONGLONG bytes = sizeof(QLMPATHHEADER);
    ULONGLONG points = 0;
    ULONGLONG records = 0;
};

// Walks the path's records: fn(record) for each, false to stop.
template <typename Fn>
bool eachRecord(PATHOBJ* ppo, Fn fn) {
    // Rewinds the enumeration, which lets the same path be walked once to measure and again to
    // write.
    PATHOBJ_vEnumStart(ppo);
    PATHDATA pd;
    BOOL more;
    do {
        // FALSE marks the last record, but pd still holds that record, so it is handled before the
        // loop tests more.
        more = PATHOBJ_bEnum(ppo, &pd);
        // A record that claims points without an array ends the walk as a failure; an empty record
        // may have no array.
        if (pd.count && !pd.pptfx) return false;
        if (!fn(pd)) return false;
    } while (more);
    return true;
}

// The block a path makes; false for a path without a record and two points.
bool measurePath(PATHOBJ* ppo, PathShape* shape) {
    if (!ppo) return false;
    const bool ok = eachRecord(ppo, [&](const PATHDATA& pd) {
        shape->records++;
        shape->points += pd.count;
        shape->bytes += sizeof(QLMSUBPATH) + 8ULL * pd.count;
        // Tested after every record, so the 64-bit sum cannot wrap and the point and record totals
        // are known to fit the header's DWORDs.
        return shape->bytes <= kMaxBlock;
    });
    // The two points are counted over the whole path, not per record: a record with fewer passes
    // if the others make up the total.
    return ok && shape->records >= 1 && shape->points >= 2;
}

// Expects out to hold shape.bytes and shape to come from measurePath on the same path. The points
// are copied as they are, already in 28.4.
bool writePath(PATHOBJ* ppo, const PathShape& shape, DWORD fillKind, BYTE* out) {
    QLMPATHHEADER hdr = {QLMPATH_GDI, (DWORD)shape.points, (DWORD)shape.records, 0, fillKind};
    std::memcpy(out, &hdr, sizeof hdr);
    ULONGLONG at = sizeof hdr;
    return eachRecord(ppo, [&](const PATHDATA& pd) {
        const ULONGLONG rec = sizeof(QLMSUBPATH) + 8ULL * pd.count;
        // The path changed under us: never past the block.
        if (at + rec > shape.bytes) return false;
        QLMSUBPATH sp = {pd.count, pd.flags, (DWORD)rec};
        std::memcpy(out + at, &sp, sizeof sp);
        if (pd.count) std::memcpy(out + at + sizeof sp, pd.pptfx, 8ULL * pd.count);
        at += rec;
        return true;
    });
}

// ---- rectangles --------------------------------------------------------------------------------

constexpr DWORD kRectSubPath = sizeof(QLMSUBPATH) + 4 * sizeof(POINTFIX);

// Whole pixels as 28.4, when they fit.
bool toFix(LONG v, FIX* out) {
    // 28.4 leaves 28 signed bits for the whole part. 134217727 x 16 = 2147483632 still fits a
    // LONG; 134217728 x 16 does not.
    if (v < -(1L << 27) || v >= (1L << 27)) return false;
    *out = (FIX)((LONGLONG)v * 16);
    return true;
}

HGLOBAL rectsToPath(const RECTL* rects, ULONG count, DWORD* size) {
    if (!rects || !count) return noBlock(size);
    const ULONGLONG bytes = sizeof(QLMPATHHEADER) + (ULONGLONG)kRectSubPath * count;
    return makeBlock(bytes, size, [&](BYTE* p) {
        // 4 * count cannot wrap: this runs only after makeBlock has capped the size, and at 44
        // bytes per rectangle that keeps count below 49 million.
        QLMPATHHEADER hdr = {QLMPATH_RECTS, 4 * count, count, 0, QLMFILL_CLIP};
        std::memcpy(p, &hdr, sizeof hdr);
        BYTE* at = p + sizeof hdr;
        // One rectangle beyond the 28.4 range refuses the whole block; none is skipped, so the
        // header's counts hold.
        for (ULONG i = 0; i < count; i++, at += kRectSubPath)
            if (!QLM2QLM_Rect2SubPath(&rects[i], at)) return false;
        return true;
    });
}

// ---- brushes and pens --------------------------------------------------------------------------

DWORD bitsPerPixelOf(LONG format) {
    switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP:
    case BMF_4RLE: return 4;
    case BMF_8BPP:
    case BMF_8RLE: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
    }
}

// The first byte becomes the lowest: bytes 10 20 30 (hex) give 0x302010.
DWORD pixel24(const BYTE* p) { return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16); }

// The pattern's rows lie inside the record's bits area.
bool patternFits(const REALIZEDBRUSH* rb, LONG minRowBytes) {
    if (rb->width <= 0 || rb->height <= 0 || rb->bytesPerRow < minRowBytes) return false;
    // The palette follows the rows, so its offset less the 36-byte header is the room they have.
    // Eight rows of 4 bytes need 32, hence a paletteOffset of at least 68.
    const LONGLONG area = (LONGLONG)rb->paletteOffset - (LONGLONG)RBRUSH_HEADER;
    return (LONGLONG)rb->bytesPerRow * rb->height <= area;
}

// A 32-bit real truncated into a LONG, NaN as 0.
LONG truncReal(FLOAT v) {
    if (!(v == v)) return 0;
    // As a float this limit is 2147483648, the first value a LONG cannot hold. Clamping comes
    // before the cast because an out-of-range cast is undefined.
    if (v >= 2147483647.0f) return 0x7FFFFFFF;
    if (v <= -2147483648.0f) return (LONG)0x80000000;
    return (LONG)v;
}

}  // namespace

// ---- the path hooks -------------------------------------------------------------------------------

BOOL QLMStrokePath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX, PDEV*) { return TRUE; }

BOOL QLMFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG, PDEV*) { return TRUE; }

BOOL QLMStrokeAndFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*, POINTL*, MIX,
                          FLONG, PDEV*) {
    return TRUE;
}

// ---- paths ------------------------------------------------------------------------------------------

HGLOBAL GDI2QLM_Path2Path(PATHOBJ* ppo, DWORD fillKind, DWORD* size) {
    PathShape shape;
    if (!measurePath(ppo, &shape)) return noBlock(size);
    return makeBlock(shape.bytes, size, [&](BYTE* p) { return writePath(ppo, shape, fillKind, p); });
}

BOOL GDI2QLM_Path2PathBuf(PATHOBJ* ppo, DWORD fillKind, BYTE* buffer, DWORD cbBuffer, DWORD* size) {
    if (!size) return FALSE;
    *size = 0;
    PathShape shape;
    if (!measurePath(ppo, &shape)) return FALSE;
    *size = (DWORD)shape.bytes;
    if (!buffer || cbBuffer < shape.bytes) return FALSE;
    // If the second walk fails, the buffer may be partly written while *size keeps the measured
    // size, so callers must go by the return value.
    return writePath(ppo, shape, fillKind, buffer);
}

// ---- rectangles -------------------------------------------------------------------------------------

HGLOBAL GDI2QLM_Rects2Rects(const RECTL* rects, ULONG count, DWORD* size) {
    if (!rects || !count) return noBlock(size);
    const ULONGLONG bytes = (ULONGLONG)sizeof(RECTL) * count;
    return makeBlock(bytes, size, [&](BYTE* p) {
        std::memcpy(p, rects, (size_t)bytes);
        return true;
    });
}

HGLOBAL GDI2QLM_Rects2Path(const RECTL* rects, ULONG count, DWORD* size) { return rectsToPath(rects, count, size); }

HGLOBAL QLM2QLM_Rects2PathEx(const BYTE* rectBlock, DWORD cbRects, DWORD* size) {
    // Only whole 16-byte rectangles are accepted; a remainder refuses the block.
    if (!rectBlock || !cbRects || cbRects % sizeof(RECTL)) return noBlock(size);
    // The block's bytes need not be aligned for RECTL.
    const ULONG count = cbRects / sizeof(RECTL);
    RECTL* rects = static_cast<RECTL*>(DRVMEM_AllocLocked(cbRects));
    if (!rects) return noBlock(size);
    std::memcpy(rects, rectBlock, cbRects);
    // The aligned copy has to live until this returns, since the rectangles are read while the
    // block is filled.
    HGLOBAL h = rectsToPath(rects, count, size);
    DRVMEM_FreeLocked(rects);
    return h;
}

DWORD QLM2QLM_Rect2SubPath(const RECTL* rect, BYTE* out) {
    if (!rect || !out) return 0;
    FIX l, t, r, b;
    // All four edges are converted before the first write, so out is untouched on failure. Pixel
    // 10 becomes 160.
    if (!toFix(rect->left, &l) || !toFix(rect->top, &t) || !toFix(rect->right, &r) || !toFix(rect->bottom, &b))
        return 0;
    const QLMSUBPATH sp = {4, QLMSUBPATH_RECT, kRectSubPath};
    const POINTFIX corners[4] = {{l, t}, {l, b}, {r, b}, {r, t}};
    std::memcpy(out, &sp, sizeof sp);
    std::memcpy(out + sizeof sp, corners, sizeof corners);
    return kRectSubPath;
}

// ---- clips --------------------------------------------------------------------------------------------

BOOL GetNTClippingRect(CLIPOBJ* pco, QLMCLIP* out) {
    if (!pco || !out) return FALSE;
    std::memset(out, 0, sizeof *out);
    out->count = 1;
    switch (pco->iDComplexity) {
    // Returns before the bounds are copied, which leaves the rectangle zero.
    case DC_TRIVIAL: out->kind = QLMCLIP_NONE; return TRUE;
    case DC_RECT: out->kind = QLMCLIP_RECT; break;
    case DC_COMPLEX: out->kind = QLMCLIP_PATH; break;
    default: return FALSE;
    }
    out->rect = pco->rclBounds;
    return TRUE;
}

HGLOBAL GetNTClippingPath(CLIPOBJ* pco, DWORD* size) {
    if (!pco) return noBlock(size);
    PATHOBJ* ppo = CLIPOBJ_ppoGetPath(pco);
    if (!ppo) return noBlock(size);
    HGLOBAL h = GDI2QLM_Path2Path(ppo, QLMFILL_CLIP, size);
    // The outline belongs to the driver and must be deleted whether or not it converted; the block
    // holds its own copy of the points.
    EngDeletePath(ppo);
    return h;
}

HGLOBAL GDI2QLM_Clip2Clip(CLIPOBJ* pco, DWORD* size) {
    QLMCLIP clip;
    if (!GetNTClippingRect(pco, &clip)) return noBlock(size);
    HGLOBAL path = 0;
    DWORD pathSize = 0;
    // A clip whose outline cannot be had is no clip block: a reader would
    // otherwise take a path clip for the whole bounds.
    if (clip.kind == QLMCLIP_PATH && !(path = GetNTClippingPath(pco, &pathSize))) return noBlock(size);
    // The path block starts straight after the 21-byte clip: with a 64-byte path the whole is 85
    // bytes. That offset is unaligned, hence the byte copies.
    HGLOBAL h = makeBlock((ULONGLONG)sizeof clip + pathSize, size, [&](BYTE* p) {
        std::memcpy(p, &clip, sizeof clip);
        if (!path) return true;
        const void* src = GlobalLock(path);
        if (!src) return false;
        std::memcpy(p + sizeof clip, src, pathSize);
        GlobalUnlock(path);
        return true;
    });
    // The separate path block is only an intermediate and is freed even when the combined block
    // could not be made.
    if (path) GlobalFree(path);
    return h;
}

HGLOBAL GDI2QLM_Clip2Path(CLIPOBJ* pco, DWORD* size) {
    // GetNTClippingPath does not look at the complexity itself, so trivial and rectangular clips
    // are turned away here.
    if (!pco || pco->iDComplexity != DC_COMPLEX) return noBlock(size);
    return GetNTClippingPath(pco, size);
}

HGLOBAL GDI2QLM_Clip2ClipPath(CLIPOBJ*, DWORD* size) { return noBlock(size); }

// ---- brushes ------------------------------------------------------------------------------------------

BOOL GetNTPatternBits(const REALIZEDBRUSH* rb, DWORD* foreground, DWORD* background) {
    if (!rb || !foreground || !background) return FALSE;
    const DWORD* pal = RBrushPalette(rb);
    const LONG count = rb->paletteCount;
    switch (rb->format) {
    case BMF_1BPP:
        // One-bit colours come from the palette alone, entry 0 as background and entry 1 as
        // foreground; a missing entry counts as 0. The bits are checked for size but not read.
        if (!patternFits(rb, (rb->width + 7) / 8)) return FALSE;
        *background = count > 0 ? pal[0] : 0;
        *foreground = count > 1 ? pal[1] : 0;
        return TRUE;
    case BMF_8BPP:
    case BMF_24BPP: {
        const LONG bpp = rb->format == BMF_8BPP ? 1 : 3;
        // The division keeps width * bpp from overflowing: a 24-bit pattern wider than 715827882
        // pixels is refused before the product is formed.
        if (rb->width > 0x7FFFFFFF / bpp || !patternFits(rb, rb->width * bpp)) return FALSE;
        // An 8-bit pixel is an index: its colour is the palette's.
        auto colorAt = [&](const BYTE* px) -> DWORD {
            if (bpp == 3) return pixel24(px);
            // An index at or beyond paletteCount gives 0 instead of reading past the palette.
            return *px < count ? pal[*px] : 0;
        };
        const DWORD first = colorAt(rb->bits);
        *background = *foreground = first;
        // The first pixel is the background, and the first one of another colour, row by row, the
        // foreground. Red, red, blue, green gives red and blue; green is ignored. A single-colour
        // pattern returns that colour for both.
        for (LONG y = 0; y < rb->height; y++)
            for (LONG x = 0; x < rb->width; x++) {
                DWORD c = colorAt(rb->bits + (size_t)y * (size_t)rb->bytesPerRow + (size_t)x * bpp);
                if (c != first) {
                    *foreground = c;
                    return TRUE;
                }
            }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

HGLOBAL GDI2QLM_CreateBrush(BRUSHOBJ* pbo, const POINTL* origin, DWORD* size) {
    if (!pbo) return noBlock(size);
    QLMBRUSH hdr = {};
    if (origin) {
        hdr.flags |= QLMBRUSH_ORIGIN;
        hdr.originX = origin->x;
        hdr.originY = origin->y;
    }
    const REALIZEDBRUSH* rb = nullptr;
    if (pbo->iSolidColor != BRUSHOBJ_NOTSOLID) {
        hdr.flags |= QLMBRUSH_SOLID;
        hdr.kind = QLMBRUSHKIND_SOLID;
        hdr.color = pbo->iSolidColor;
    } else {
        rb = static_cast<const REALIZEDBRUSH*>(pbo->pvRbrush);
        // This call also proves that the rows lie inside the record, which the bitsSize product
        // and the copy of rb->bits below rely on.
        if (!rb || !GetNTPatternBits(rb, &hdr.color, &hdr.background)) return noBlock(size);
        hdr.flags |= QLMBRUSH_PATTERN;
        hdr.kind = QLMBRUSHKIND_PATTERN;
        hdr.bitsPerPixel = bitsPerPixelOf(rb->format);
        hdr.rowDelta = rb->bytesPerRow;
        hdr.width = rb->width;
        hdr.height = rb->height;
        hdr.rbFlags = (WORD)rb->flags;
        hdr.bitsSize = (DWORD)((LONGLONG)rb->bytesPerRow * rb->height);
        hdr.patternId = rb->patternNumber;
    }
    hdr.one = 1;
    // bitsSize is still 0 for a solid brush, giving 88 bytes; a pattern of 8 rows of 24 bytes
    // makes 88 + 192 = 280.
    return makeBlock((ULONGLONG)sizeof hdr + hdr.bitsSize, size, [&](BYTE* p) {
        std::memcpy(p, &hdr, sizeof hdr);
        if (rb) std::memcpy(p + sizeof hdr, rb->bits, hdr.bitsSize);
        return true;
    });
}

// ---- pens ----------------------------------------------------------------------------------------------

LONG GDIWorldToDevice(XFORMOBJ* xo, FLOAT value) { return PCLWorldToDevice(xo, value); }

BOOL GetUserDefLineWidths(PDEV* pdev, const LINEATTRS* la, XFORMOBJ* xo, LONG* out) {
    if (!pdev || !la || !out || !la->pstyle) return FALSE;
    const DRVDEVMODE* dm = XL_DevMode(pdev);
    const LONG xres = dm ? dm->dm.dmPrintQuality : 0;
    const BOOL geometric = (la->fl & LA_GEOMETRIC) != 0;
    for (ULONG i = 0; i < la->cstyle; i++) {
        LONGLONG v = XL_DashLength(la->pstyle[i], geometric, xo, xres);
        // The length is held in 64 bits so that one too long for a LONG becomes 0x7FFFFFFF instead
        // of wrapping.
        out[i] = (LONG)(v > 0x7FFFFFFF ? 0x7FFFFFFF : v);
    }
    return TRUE;
}

HGLOBAL GDI2QLM_CreatePen(PDEV* pdev, BRUSHOBJ* pbo, const LINEATTRS* la, XFORMOBJ* xo, DWORD* size) {
    if (!pdev || !pbo || !la) return noBlock(size);
    // Both a style array and a nonzero count are needed; otherwise the pen is solid with no
    // dashes.
    const ULONG n = (la->pstyle && la->cstyle) ? la->cstyle : 0;
    QLMPEN pen = {};
    pen.flags = QLMPEN_WIDTH | QLMPEN_CAPJOIN | QLMPEN_COLOR | QLMPEN_STYLE;
    pen.color = pbo->iSolidColor != BRUSHOBJ_NOTSOLID ? pbo->iSolidColor : QLMPEN_NOTSOLIDCOLOR;
    const BOOL geometric = (la->fl & LA_GEOMETRIC) != 0;
    if (geometric && la->iJoin == JOIN_MITER) {
        pen.flags |= QLMPEN_MITER;
        pen.miterLimit = truncReal(la->eMiterLimit);
    }
    // elWidth is a union: a geometric line holds a real in world units, to be transformed, a
    // cosmetic one an integer already in device pixels.
    pen.width = geometric ? GDIWorldToDevice(xo, la->elWidth.e) : la->elWidth.l;
    pen.style = n ? QLMPENSTYLE_USER : QLMPENSTYLE_SOLID;
    pen.cap = XL_LineCapOf(la->iEndCap);
    pen.join = XL_LineJoinOf(la->iJoin);
    pen.dashCount = n;
    // With 2 dashes this is 38 bytes: the pen in 0 to 25, the dashes in 26 to 33, and four
    // trailing bytes left zero.
    return makeBlock(30ULL + 4ULL * n, size, [&](BYTE* p) {
        std::memcpy(p, &pen, sizeof pen);
        if (!n) return true;
        // The dashes land at offset 26, which is not aligned for LONG, so they are worked out in a
        // scratch array and copied over.
        LONG* dashes = static_cast<LONG*>(DRVMEM_AllocLocked((SIZE_T)n * sizeof(LONG)));
        if (!dashes) return false;
        const bool ok = GetUserDefLineWidths(pdev, la, xo, dashes);
        if (ok) std::memcpy(p + sizeof pen, dashes, (size_t)n * sizeof(LONG));
        DRVMEM_FreeLocked(dashes);
        return ok;
    });
}

// ---- raster operations ------------------------------------------------------------------------------

HGLOBAL GDI2QLM_CreateRender(ULONG rop, DWORD how, DWORD value1, DWORD value2, DWORD* size) {
    QLMROP r = {QLMROP_KIND, 0, value1, value2};
    switch (how) {
    case QLMROP_FROM_ROP2:
        // The code indexes the table directly, so anything above 16 must be refused before the
        // lookup.
        if (rop > 16) return noBlock(size);
        r.rop3 = Rop2ToLogicalOp[rop];
        break;
    case QLMROP_FROM_ROP3: r.rop3 = rop; break;
    // Takes the second byte only: 0xAACC gives 0xAA. A ROP3, by contrast, is stored whole.
    case QLMROP_FROM_ROP4: r.rop3 = (rop >> 8) & 0xFF; break;
    default: return noBlock(size);
    }
    // Only the 16 bytes of the four values are written; the last eight stay zero from the
    // allocation.
    return makeBlock(QLMROP_SIZE, size, [&](BYTE* p) {
        std::memcpy(p, &r, sizeof r);
        return true;
    });
}
