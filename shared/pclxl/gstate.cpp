// The PCL XL graphics-state cache: a state attribute is sent only when it
// differs from what was last sent on the page, or when its validity bit was
// cleared (page start, object-type change).
#include <cstdlib>
#include <cstring>

#include "shared/pclxl/xlwriter.h"
#if !defined(NARVO_SPL)
#include "render/paths.h"
#endif

// Solid pen or brush colour: RGB on colour devices; on monochrome devices
// pure black or white as a fixed gray, other colours through the transfer
// tables (index below 10) or as the pattern the caller defined.
BOOL SetHPGLPenColor(XLDEV* dev, LONG index, DWORD color, DWORD unused, BOOL isBrush) {
    // The kind is compared with the cache along with the colour, so one RGB value can stand for
    // two states. On a monochrome device 0x808080 with index 5 is XLKIND_GRAY, while with index 12
    // it is XLKIND_PATTERN.
    BYTE space, kind;
    DWORD low = color & 0xFFFFFFu;
    if (XL_IsColorDevice(dev)) {
        space = XLCS_RGB;
        kind = XLKIND_RGB;
    } else {
        space = XLCS_GRAY;
        if (low == 0xFFFFFFu || low == 0)
            kind = XLKIND_BLACKWHITE;
        else
            kind = index < 10 ? XLKIND_GRAY : XLKIND_PATTERN;
    }
    // Black and white are remembered without the top byte, so 0x01000000 and 0 count as the same
    // black. The other kinds keep all 32 bits.
    DWORD stored = kind == XLKIND_BLACKWHITE ? low : color;
    DWORD curColor = isBrush ? dev->brushColor : dev->penColor;
    BYTE curKind = isBrush ? dev->brushSource : dev->penSource;
    // Pen and brush share one colour space field, so space, value and kind must all match before
    // the write can be skipped.
    if (dev->colorSpace == space && curColor == stored && curKind == kind) return TRUE;

    // Here and in the cases below "ok" is tested last, so the colour is still sent after a failed
    // colour space call and the result reports either failure.
    BOOL ok = PCLSetColorSpace(dev, space);
    switch (kind) {
    case XLKIND_RGB: {
        // Red sits in the low byte: 0x00FF8040 gives r 0x40, g 0x80 and b 0xFF.
        BYTE r = (BYTE)color, g = (BYTE)(color >> 8), b = (BYTE)(color >> 16);
        ok = (isBrush ? PCLSetColorBrush(dev, r, g, b) : PCLSetColorPen(dev, r, g, b)) && ok;
        break;
    }
    case XLKIND_GRAY: {
        BYTE level = XL_GrayOf(dev, color);
        ok = (isBrush ? PCLSetGrayBrush(dev, level, kind) : PCLSetGrayPen(dev, level, kind)) && ok;
        break;
    }
    case XLKIND_PATTERN:
        ok = (isBrush ? PCLSetPatternBrush(dev, kind) : PCLSetPatternPen(dev, kind)) && ok;
        dev->validFlags &= ~0x8000u;
        break;
    default: {
        BYTE level = low ? 255 : 0;
        ok = (isBrush ? PCLSetGrayBrush(dev, level, kind) : PCLSetGrayPen(dev, level, kind)) && ok;
        break;
    }
    }
    // Pen and brush colours are cached apart. This function does not assign the kind or the colour
    // space that the test above also relies on.
    if (isBrush)
        dev->brushColor = stored;
    else
        dev->penColor = stored;
    return ok;
}

// The operator goes out only while bit 0x10 is set. The bit is cleared first, so a second call in
// a row writes nothing and still returns TRUE.
BOOL ClearHPGLClipping(XLDEV* dev) {
    if (!(dev->validFlags & 0x10u)) return TRUE;
    dev->validFlags &= ~0x10u;
    return WriteOperator(dev, XLOP_SetClipToPage);
}

#if !defined(NARVO_SPL)

// The ROP3 of each GDI ROP2 (1..16) that uses only the pen and the
// destination.
const BYTE Rop2ToLogicalOp[17] = {0x00, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                  0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};

// The hatch bitmaps for 300 dpi, one per GDI hatch style: 1-bit rows of 4
// bytes, most significant bit first, 0 ink and 1 background, lines two
// pixels wide.
const BYTE hatching300[6][64] = {
    // 0 horizontal, 8 x 16: rows 7 and 8
    {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF,
        0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    },
    // 1 vertical, 16 x 1: columns 7 and 8
    {
        0xFE, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    },
    // 2 forward diagonal: row r, columns r - 1 and r
    {
        0x7F, 0xFE, 0xFF, 0xFF, 0x3F, 0xFF, 0xFF, 0xFF, 0x9F, 0xFF, 0xFF, 0xFF, 0xCF, 0xFF, 0xFF, 0xFF,
        0xE7, 0xFF, 0xFF, 0xFF, 0xF3, 0xFF, 0xFF, 0xFF, 0xF9, 0xFF, 0xFF, 0xFF, 0xFC, 0xFF, 0xFF, 0xFF,
        0xFE, 0x7F, 0xFF, 0xFF, 0xFF, 0x3F, 0xFF, 0xFF, 0xFF, 0x9F, 0xFF, 0xFF, 0xFF, 0xCF, 0xFF, 0xFF,
        0xFF, 0xE7, 0xFF, 0xFF, 0xFF, 0xF3, 0xFF, 0xFF, 0xFF, 0xF9, 0xFF, 0xFF, 0xFF, 0xFC, 0xFF, 0xFF,
    },
    // 3 backward diagonal: row r, columns 15 - r and 16 - r
    {
        0x7F, 0xFE, 0xFF, 0xFF, 0xFF, 0xFC, 0xFF, 0xFF, 0xFF, 0xF9, 0xFF, 0xFF, 0xFF, 0xF3, 0xFF, 0xFF,
        0xFF, 0xE7, 0xFF, 0xFF, 0xFF, 0xCF, 0xFF, 0xFF, 0xFF, 0x9F, 0xFF, 0xFF, 0xFF, 0x3F, 0xFF, 0xFF,
        0xFE, 0x7F, 0xFF, 0xFF, 0xFC, 0xFF, 0xFF, 0xFF, 0xF9, 0xFF, 0xFF, 0xFF, 0xF3, 0xFF, 0xFF, 0xFF,
        0xE7, 0xFF, 0xFF, 0xFF, 0xCF, 0xFF, 0xFF, 0xFF, 0x9F, 0xFF, 0xFF, 0xFF, 0x3F, 0xFF, 0xFF, 0xFF,
    },
    // 4 cross
    {
        0xFE, 0x7F, 0xFF, 0xFF, 0xFE, 0x7F, 0xFF, 0xFF, 0xFE, 0x7F, 0xFF, 0xFF, 0xFE, 0x7F, 0xFF, 0xFF,
        0xFE, 0x7F, 0xFF, 0xFF, 0xFE, 0x7F, 0xFF, 0xFF, 0xFE, 0x7F, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF,
        0x00, 0x00, 0xFF, 0xFF, 0xFE, 0x7F, 0xFF, 0xFF, 0xFE, 0x7F, 0xFF, 0xFF, 0xFE, 0x7F, 0xFF, 0xFF,
        0xFE, 0x7F, 0xFF, 0xFF, 0xFE, 0x7F, 0xFF, 0xFF, 0xFE, 0x7F, 0xFF, 0xFF, 0xFE, 0x7F, 0xFF, 0xFF,
    },
    // 5 diagonal cross
    {
        0x7F, 0xFE, 0xFF, 0xFF, 0x3F, 0xFC, 0xFF, 0xFF, 0x9F, 0xF9, 0xFF, 0xFF, 0xCF, 0xF3, 0xFF, 0xFF,
        0xE7, 0xE7, 0xFF, 0xFF, 0xF3, 0xCF, 0xFF, 0xFF, 0xF9, 0x9F, 0xFF, 0xFF, 0xFC, 0x3F, 0xFF, 0xFF,
        0xFE, 0x7F, 0xFF, 0xFF, 0xFC, 0x3F, 0xFF, 0xFF, 0xF9, 0x9F, 0xFF, 0xFF, 0xF3, 0xCF, 0xFF, 0xFF,
        0xE7, 0xE7, 0xFF, 0xFF, 0xCF, 0xF3, 0xFF, 0xFF, 0x9F, 0xF9, 0xFF, 0xFF, 0x3F, 0xFC, 0xFF, 0xFF,
    },
};

namespace {

// Source width, height and bytes sent of each hatch style.
const WORD kHatchSize[6][3] = {{8, 16, 64}, {16, 1, 4}, {16, 16, 64}, {16, 16, 64}, {16, 16, 64}, {16, 16, 64}};

// Zeroing the handle makes a repeated call harmless and tells SetHPGLPenStyle that there are no
// dashes to send.
void freeDashArray(PDEV* pdev) {
    if (pdev->dashArray) GlobalFree(pdev->dashArray);
    pdev->dashArray = 0;
}

// Compares the element count and the raw bytes of the dash elements with the saved copy. With no
// saved copy or no incoming style the answer is FALSE, which makes the caller send the style.
BOOL sameStyle(const PDEVLINEATTRS& saved, const LINEATTRS* la) {
    if (!saved.hStyle || saved.cstyle != la->cstyle || !la->pstyle) return FALSE;
    // GlobalSize may report more than was asked for, so this is a lower bound that keeps the
    // memcmp inside the block.
    if (GlobalSize(saved.hStyle) < (SIZE_T)saved.cstyle * sizeof(FLOAT_LONG)) return FALSE;
    const void* copy = XL_Block(saved.hStyle);
    return copy && std::memcmp(copy, la->pstyle, (size_t)la->cstyle * sizeof(FLOAT_LONG)) == 0;
}

// The union holds either a float or a long; copying its bits keeps the value without having to
// know which.
DWORD bitsOf(FLOAT_LONG v) {
    DWORD d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

// Kinds 0 to 5 are the built-in hatches, 6 a solid colour; larger kinds
// are realized raster patterns, which need the brush realization.
int applyBrushKind(PDEV* pdev, DWORD kind, DWORD color) {
    // The kind also indexes the size table: kind 1 is 16 x 1 with one 4-byte row, kind 0 is 8 x 16
    // with 16 rows and so 64 bytes.
    if (kind <= 5) return PCLHatchPattern(pdev, (BYTE)kind, kHatchSize[kind][0], kHatchSize[kind][1], kHatchSize[kind][2]) ? 1 : 0;
    // Index 1 is below 10, so a monochrome device renders the colour as a gray and not as a
    // caller's pattern.
    if (kind == 6) return SetHPGLPenColor(pdev, 1, color, 0, TRUE) ? 1 : 0;
    return 0;
}

// Returns 0 when there is no brush or nothing could be set. Kind 6 is the starting value, so a
// brush with a solid colour goes straight to the solid path.
int setPatternAndColor(PDEV* pdev, BRUSHOBJ* brush, BYTE space) {
    if (!brush) return 0;
    DWORD kind = 6, color = brush->iSolidColor;
    REALIZEDBRUSH* rb = nullptr;
    if (brush->iSolidColor == BRUSHOBJ_NOTSOLID) {
        // A realized brush: its kind is the stored hatch value, its colour
        // the second palette entry (the only one of a one-entry palette).
        // A 24-bit brush carries its colours in its bits and has no
        // palette: it is sent as its two-colour pattern all the same.
        rb = static_cast<REALIZEDBRUSH*>(brush->pvRbrush);
        const bool direct = rb && rb->format == BMF_24BPP;
        // Without a usable realization the colour path gives up before sending anything. The gray
        // path keeps kind 6 and fills with solid white.
        if (!rb || (rb->paletteCount <= 0 && !direct)) {
            if (space == XLCS_RGB) return 0;
            color = 0xFFFFFFu;
            rb = nullptr;
        } else {
            const DWORD* pal = RBrushPalette(rb);
            // A 24-bit brush without a palette gets colour 0 here, so its palette pointer is never
            // read.
            color = rb->paletteCount > 0 ? pal[rb->paletteCount > 1 ? 1 : 0] : 0;
            kind = (DWORD)rb->hatchField;
        }
    }
    if (kind > 6) {
        DWORD c0, c1;
        // The raster pattern takes the brush over from the foreground colour, so that colour may
        // no longer count as current. SetPDLForeColor sets the bit again.
        pdev->validFlags &= ~VALIDF_FORECOLOR;
        return PCLNTWritePattern(pdev, rb, &c0, &c1);
    }
    // PCLHatchPattern does not choose a colour space, so it is set here first. The solid path
    // picks its own in SetHPGLPenColor.
    PCLSetColorSpace(pdev, space);
    return applyBrushKind(pdev, kind, color);
}

}  // namespace


// The value alone is not enough to skip the write: once the validity bit is cleared, an equal cap
// is sent again. In PCL XL an attribute precedes the operator that uses it, so the two writes keep
// this order.
BOOL SetHPGLLineCap(PDEV* pdev, BYTE cap) {
    if ((pdev->validFlags & VALIDF_LINECAP) && pdev->lineCap == cap) return TRUE;
    PCLAddBYTEAttr(pdev, cap, XLA_LineCapStyle);
    pdev->lineCap = cap;
    pdev->validFlags |= VALIDF_LINECAP;
    return WriteOperator(pdev, XLOP_SetLineCap);
}

// Works like the line cap, with its own validity bit, so either can be invalidated without the
// other.
BOOL SetHPGLLineJoin(PDEV* pdev, BYTE join) {
    if ((pdev->validFlags & VALIDF_LINEJOIN) && pdev->lineJoin == join) return TRUE;
    PCLAddBYTEAttr(pdev, join, XLA_LineJoinStyle);
    pdev->lineJoin = join;
    pdev->validFlags |= VALIDF_LINEJOIN;
    return WriteOperator(pdev, XLOP_SetLineJoin);
}

// The cache holds only the low byte, so limits above 255 go out every time.
BOOL SetHPGLMiterLimit(PDEV* pdev, LONG limit) {
    // A limit of zero or less leaves the printer's current limit alone and counts as success.
    if (limit <= 0) return TRUE;
    if ((pdev->validFlags & VALIDF_MITERLIMIT) && pdev->miterLimit == limit) return TRUE;
    PCLAddWORDAttr(pdev, (WORD)limit, XLA_MiterLength);
    pdev->miterLimit = (BYTE)limit;
    pdev->validFlags |= VALIDF_MITERLIMIT;
    return WriteOperator(pdev, XLOP_SetMiterLimit);
}

BOOL SetHPGLPenWidth(PDEV* pdev, LONG width) {
    if ((pdev->validFlags & VALIDF_PENWIDTH) && (SHORT)width == (SHORT)pdev->penWidth) return TRUE;
    BOOL ok = PCLSetPenWidth(pdev, (DWORD)width);
    pdev->penWidth = width;
    pdev->validFlags |= VALIDF_PENWIDTH;
    return ok;
}

// Style 0 is solid and 7 is the dash array prepared by PCLSetUserDefLineType; other values are
// only recorded. Only a repeated solid style is skipped, because a dash request always brings a
// new array.
BOOL SetHPGLPenStyle(PDEV* pdev, LONG style) {
    if ((pdev->validFlags & VALIDF_PENSTYLE) && style == 0 && pdev->penStyle == 0) return TRUE;
    BOOL ok = TRUE;
    if (style == 7) {
        const WORD* dashes = static_cast<const WORD*>(XL_Block(pdev->dashArray));
        DWORD count = pdev->userLineTypeCount;
        // The count is passed on as a WORD, and the block must really hold that many entries
        // before they are read.
        if (!dashes || !count || GlobalSize(pdev->dashArray) < count * sizeof(WORD) || count > 0xFFFF) {
            // Nothing to dash with: the line prints solid.
            style = 0;
        } else {
            WORD offset = 0;
            // A cosmetic style that starts with a gap moves its first length
            // into the offset.
            const PDEVLINEATTRS& la = pdev->savedLineAttrs;
            // Lengths 10, 20, 30 go out as 20, 30 with offset 10. A single length stays where it
            // is, as moving it would leave an empty pattern.
            if (!(la.fl & LA_GEOMETRIC) && (la.fl & LA_STARTGAP) && count > 1) {
                offset = dashes[0];
                dashes++;
                count--;
            }
            ok = PCLSetLineDash(pdev, dashes, (WORD)count, offset, FALSE);
            pdev->validFlags |= VALIDF_PENSTYLE;
        }
        // The array is used up by one request. It can be freed only now because the dash pointer
        // points into it, and it is freed on the solid fallback too.
        freeDashArray(pdev);
    }
    // Tested separately and not as an else, so that a dash request turned into style 0 above also
    // sends the solid line.
    if (style == 0) {
        ok = PCLSetLineDash(pdev, nullptr, 0, 0, TRUE);
        pdev->validFlags |= VALIDF_PENSTYLE;
    }
    pdev->penStyle = style;
    return ok;
}

// With isRop2 the value is a GDI ROP2 and is translated: 13 (copy pen) becomes 0xF0. Values above
// 16 would run past the table and are ignored with success. Otherwise the low byte is used as the
// ROP3 itself.
BOOL SetLogicalOperator(PDEV* pdev, DWORD value, BOOL isRop2) {
    if (isRop2) {
        if (value > 16) return TRUE;
        value = Rop2ToLogicalOp[value];
    }
    BYTE rop = (BYTE)value;
    if ((pdev->validFlags & VALIDF_ROP) && pdev->rop == rop) return TRUE;
    pdev->rop = rop;
    pdev->validFlags |= VALIDF_ROP;
    return PCLSetROP(pdev, rop);
}

// The foreground colour is sent as the brush and shares the brush cache with SetHPGLPenColor. On
// monochrome devices it is black, white or a gray, never a pattern.
BOOL SetPDLForeColor(PDEV* pdev, DWORD color) {
    BOOL ok = TRUE;
    if (!XL_IsColorDevice(pdev)) {
        DWORD low = color & 0xFFFFFFu;
        BYTE kind = (low == 0xFFFFFFu || low == 0) ? XLKIND_BLACKWHITE : XLKIND_GRAY;
        if (!(pdev->colorSpace == XLCS_GRAY && pdev->brushColor == color && pdev->brushSource == kind)) {
            ok = PCLSetColorSpace(pdev, XLCS_GRAY);
            BYTE level = kind == XLKIND_GRAY ? XL_GrayOf(pdev, color) : (low ? 255 : 0);
            ok = PCLSetGrayBrush(pdev, level, kind) && ok;
            pdev->brushColor = color;
        }
    } else if (!(pdev->colorSpace == XLCS_RGB && pdev->brushColor == color && pdev->brushSource == XLKIND_RGB)) {
        ok = PCLSetColorSpace(pdev, XLCS_RGB);
        ok = PCLSetColorBrush(pdev, (BYTE)color, (BYTE)(color >> 8), (BYTE)(color >> 16)) && ok;
        pdev->brushColor = color;
    }
    // Recorded even when nothing was sent, since a raster pattern may have cleared the bit while
    // the colour itself is unchanged.
    pdev->foreColor = color;
    pdev->validFlags |= VALIDF_FORECOLOR;
    return ok;
}

int PCLSetPatternAndColor(PDEV* pdev, BRUSHOBJ* brush) {
    return XL_IsColorDevice(pdev) ? ColorPCLSetPatternAndColor(pdev, brush) : MonoPCLSetPatternAndColor(pdev, brush);
}

int MonoPCLSetPatternAndColor(PDEV* pdev, BRUSHOBJ* brush) { return setPatternAndColor(pdev, brush, XLCS_GRAY); }

int ColorPCLSetPatternAndColor(PDEV* pdev, BRUSHOBJ* brush) { return setPatternAndColor(pdev, brush, XLCS_RGB); }

// Hatches are always black on white: a 1-bit direct raster pattern scaled
// from 300 dpi to the device.
BOOL PCLHatchPattern(PDEV* pdev, BYTE style, WORD width, WORD height, DWORD bytes) {
    // A hatch is reused only while the brush source still says hatch; after another kind of brush
    // the same style has to be downloaded again.
    if (pdev->brushSource == XLKIND_HATCH && pdev->hatchStyle == style) return TRUE;
    if (style > 5) return FALSE;
    // The caller's byte count is capped so that DevWrite cannot read past this style's bitmap.
    if (bytes > sizeof hatching300[style]) bytes = sizeof hatching300[style];
    const DRVDEVMODE* dm = XL_DevMode(pdev);
    // At 600 dpi the 8 x 16 bitmap gets a target size of 16 x 32, which keeps its printed size.
    // Without a DEVMODE it stays one to one.
    LONG xres = dm ? dm->dm.dmPrintQuality : 300;
    LONG yres = dm ? dm->dm.dmYResolution : 300;
    pdev->colorMapping = 0;
    pdev->colorDepth = 0;
    // The order is fixed: begin, read, data length, data, end, and only then selection as the
    // brush. Each step runs even after a failure, so the sequence is still closed.
    BOOL ok = PCLBeginRastPattern(pdev, width, height, (WORD)(width * xres / 300), (WORD)(height * yres / 300), 2, 0);
    ok = PCLReadRastPattern(pdev, 0, height, 0) && ok;
    ok = WriteEmbedHeader(pdev, bytes) && ok;
    ok = DevWrite(pdev, hatching300[style], (LONG)bytes) && ok;
    ok = WriteOperator(pdev, XLOP_EndRastPattern) && ok;
    ok = PCLSetPatternBrush(pdev, XLKIND_HATCH) && ok;
    pdev->hatchStyle = style;
    return ok;
}

// The foreground mix is in the second byte and the background mix in the low byte. An out-of-range
// ROP2 returns 0 before the operator or the brush is touched.
int PrepHPGLFill(PDEV* pdev, DWORD mix, DWORD unused, BRUSHOBJ* brush, BOOL isRop2) {
    SetPDLTransparency(pdev, 0, 0);
    DWORD op = (mix >> 8) & 0xFF;
    if (isRop2) {
        if (op > 16) return 0;
        // A foreground that leaves the destination alone takes the
        // background mix instead.
        if (Rop2ToLogicalOp[op] == 0xAA) op = mix & 0xFF;
    }
    SetLogicalOperator(pdev, op, isRop2);
    PCLSetPatternAndColor(pdev, brush);
    return 1;
}

int PrepHPGLStroke(PDEV* pdev, DWORD mix, DWORD unused, BRUSHOBJ* brush, BOOL isRop2) {
    SetPDLTransparency(pdev, 0, 0);
    SetLogicalOperator(pdev, (mix >> 8) & 0xFF, isRop2);
    // A pen has no pattern here: a missing or patterned brush is drawn in mid gray. Index 0 below
    // keeps it a gray on monochrome devices.
    DWORD color = (brush && brush->iSolidColor != BRUSHOBJ_NOTSOLID) ? brush->iSolidColor : 0x7F7F7Fu;
    SetHPGLPenColor(pdev, 0, color, 0, FALSE);
    return 1;
}

BYTE XL_LineCapOf(ULONG iEndCap) { return iEndCap == ENDCAP_ROUND ? 1 : iEndCap == ENDCAP_SQUARE ? 2 : 0; }

BYTE XL_LineJoinOf(ULONG iJoin) { return iJoin == JOIN_ROUND ? 1 : iJoin == JOIN_BEVEL ? 2 : 0; }

// A geometric length is in world units and is transformed, with a minimum of 1 so that a short
// dash does not vanish. A cosmetic length is scaled by the resolution: 3 at 600 gives 36. Without
// a resolution it is passed unscaled.
LONGLONG XL_DashLength(FLOAT_LONG element, BOOL geometric, XFORMOBJ* xo, LONG xres) {
    if (geometric) {
        LONGLONG v = std::llabs((LONGLONG)PCLWorldToDevice(xo, element.e));
        return v < 1 ? 1 : v;
    }
    LONGLONG v = std::llabs((LONGLONG)element.l);
    return xres > 0 ? v * 7200 / xres : v;
}

BOOL SameLineStyle(PDEV* pdev, const LINEATTRS* la) { return la && sameStyle(pdev->savedLineAttrs, la); }

// Keeps a private copy of the dash elements for sameStyle to compare later. FALSE means no style,
// too many elements or no memory.
BOOL SaveLineAttrs(PDEV* pdev, const LINEATTRS* la) {
    // Clearing first means that each failing exit leaves an empty record, which sameStyle never
    // matches.
    ClearSavedLineAttrs(pdev);
    DWORD n = la ? la->cstyle : 0;
    if (!n || !la->pstyle || n > 0xFFFF) return FALSE;
    HGLOBAL hCopy = GlobalAlloc(GHND, (SIZE_T)n * sizeof(FLOAT_LONG));
    FLOAT_LONG* copy = static_cast<FLOAT_LONG*>(XL_Block(hCopy));
    if (!copy) {
        if (hCopy) GlobalFree(hCopy);
        return FALSE;
    }
    std::memcpy(copy, la->pstyle, (size_t)n * sizeof(FLOAT_LONG));
    PDEVLINEATTRS& saved = pdev->savedLineAttrs;
    saved.fl = la->fl;
    saved.iJoin = la->iJoin;
    saved.iEndCap = la->iEndCap;
    saved.elWidth = bitsOf(la->elWidth);
    saved.eMiterLimit = la->eMiterLimit;
    saved.cstyle = n;
    // The record now owns the block; ClearSavedLineAttrs frees it.
    saved.hStyle = hCopy;
    saved.elStyleState = bitsOf(la->elStyleState);
    return TRUE;
}

// The handle is zeroed with the rest, so clearing twice frees once. The dash array is separate and
// stays.
void ClearSavedLineAttrs(PDEV* pdev) {
    if (pdev->savedLineAttrs.hStyle) GlobalFree(pdev->savedLineAttrs.hStyle);
    std::memset(&pdev->savedLineAttrs, 0, sizeof pdev->savedLineAttrs);
}

void PCLSetLineAttrs(PDEV* pdev, const LINEATTRS* la, XFORMOBJ* xo) {
    if (!la) return;
    SetHPGLLineCap(pdev, XL_LineCapOf(la->iEndCap));
    SetHPGLLineJoin(pdev, XL_LineJoinOf(la->iJoin));
    BOOL geometric = (la->fl & LA_GEOMETRIC) != 0;
    // The fraction is dropped, so 10.7 becomes 10, and a limit below 1 becomes 0, which
    // SetHPGLMiterLimit ignores.
    if (geometric && la->iJoin == JOIN_MITER) SetHPGLMiterLimit(pdev, (LONG)la->eMiterLimit);
    // A geometric width is in world units and needs the transform; a cosmetic width is already an
    // integer and is used as it is.
    SetHPGLPenWidth(pdev, geometric ? PCLWorldToDevice(xo, la->elWidth.e) : la->elWidth.l);
    if (!la->pstyle || !la->cstyle) {
        // A solid line forgets the saved dashes, so the next dashed line is saved and sent afresh.
        ClearSavedLineAttrs(pdev);
        SetHPGLPenStyle(pdev, 0);
    } else {
        PCLSetUserDefLineType(pdev, la, xo);
    }
}

// An unchanged dash style is sent again when the page state was reset
// (the pen-style bit is clear after a page start): the printer forgets the
// dash pattern with the page.
void PCLSetUserDefLineType(PDEV* pdev, const LINEATTRS* la, XFORMOBJ* xo) {
    if (!la) return;
    // The pen style is tested as well because a solid line may have been sent since, or in place
    // of, these dashes.
    if (sameStyle(pdev->savedLineAttrs, la) && (pdev->validFlags & VALIDF_PENSTYLE) && pdev->penStyle == 7) return;
    freeDashArray(pdev);
    // Success also guarantees 1 to 65535 elements, which the loop and the WORD count in
    // SetHPGLPenStyle depend on.
    if (!SaveLineAttrs(pdev, la)) {
        SetHPGLPenStyle(pdev, 0);
        return;
    }
    DWORD n = la->cstyle;
    HGLOBAL hDash = GlobalAlloc(GHND, (SIZE_T)n * sizeof(WORD));
    WORD* dashes = static_cast<WORD*>(XL_Block(hDash));
    if (!dashes) {
        if (hDash) GlobalFree(hDash);
        // Without this the record would describe dashes that were never sent.
        ClearSavedLineAttrs(pdev);
        SetHPGLPenStyle(pdev, 0);
        return;
    }

    const DRVDEVMODE* dm = XL_DevMode(pdev);
    LONG xres = dm ? dm->dm.dmPrintQuality : 0;
    BOOL geometric = (la->fl & LA_GEOMETRIC) != 0;
    for (DWORD i = 0; i < n; i++) {
        LONGLONG v = XL_DashLength(la->pstyle[i], geometric, xo, xres);
        // Lengths are sent as WORDs, so longer ones stop at 65535 instead of wrapping to a short
        // dash.
        dashes[i] = (WORD)(v > 0xFFFF ? 0xFFFF : v);
    }
    // Ownership passes to pdev, and SetHPGLPenStyle frees the array after sending it. That call
    // also reads the saved line flags, so SaveLineAttrs must have run before it.
    pdev->dashArray = hDash;
    pdev->userLineTypeCount = n;
    // The bit stays clear until SetHPGLPenStyle has sent either the dashes or the solid fallback.
    pdev->validFlags &= ~VALIDF_PENSTYLE;
    SetHPGLPenStyle(pdev, 7);
}

#endif  // !NARVO_SPL
