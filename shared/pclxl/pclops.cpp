// One wrapper per PCL XL operator. Each reads like the bytes it writes:
// its attributes in order, then the operator. The cached ones skip the
// operator when the value last sent on the page is asked for again.
#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "shared/pclxl/xlwriter.h"

namespace {

// A counted value: a byte below 256, else 16 bits.
void addCounted(XLDEV* dev, DWORD v, BYTE id) {
    // The value must fit 16 bits, since the second branch keeps only the low word. 255 goes out as
    // one byte and 256 as two.
    if (v < 256)
        PCLAddBYTEAttr(dev, (BYTE)v, id);
    else
        PCLAddWORDAttr(dev, (WORD)v, id);
}

// Both ends are tested because the values are signed: a cast of -1 to BYTE would turn it into 255.
inline bool isByte(LONG v) { return v >= 0 && v <= 255; }

// A small coordinate pair: bytes when both fit, else 16-bit signed.
void addSmallXY(XLDEV* dev, LONG x, LONG y, BYTE id) {
    // One type tag covers both coordinates, so a single value outside 0 to 255 widens the pair:
    // (255, 10) travels as two bytes, (256, 10) and (-1, 10) as two signed words. The wide form
    // needs both values within the SHORT range.
    if (isByte(x) && isByte(y))
        PCLAddXyBYTEAttr(dev, (BYTE)x, (BYTE)y, id);
    else
        PCLAddXyINTAttr(dev, (SHORT)x, (SHORT)y, id);
}

void addSmallBox(XLDEV* dev, LONG a, LONG b, LONG c, LONG d, BYTE id) {
    // As with a pair, the four values share one tag: a box of 0, 0, 255, 255 takes four data
    // bytes, while a right edge of 256 makes it eight.
    if (isByte(a) && isByte(b) && isByte(c) && isByte(d))
        PCLAddBoxBYTEAttr(dev, (BYTE)a, (BYTE)b, (BYTE)c, (BYTE)d, id);
    else
        PCLAddBoxINTAttr(dev, (SHORT)a, (SHORT)b, (SHORT)c, (SHORT)d, id);
}

void addBox(XLDEV* dev, const RECTL* box) {
    // A missing box becomes an empty one at the origin, so the operator still gets the BoundingBox
    // attribute it is sent with.
    RECTL r = box ? *box : RECTL{0, 0, 0, 0};
    addSmallBox(dev, r.left, r.top, r.right, r.bottom, XLA_BoundingBox);
}

void addPoint(XLDEV* dev, const POINTL* p, BYTE id) {
    // A null point counts as (0, 0), in step with addBox, and the attribute is still written.
    POINTL q = p ? *p : POINTL{0, 0};
    addSmallXY(dev, q.x, q.y, id);
}

void addFontName(XLDEV* dev, const BYTE* name, WORD length) {
    // The array helpers write the tag, count and data but no attribute id, unlike the scalar
    // helpers. The id has to follow at once, or the array would reach the operator unnamed.
    PCLAddBYTEArrayAttr(dev, name, length);
    WriteAttrID(dev, XLA_FontName);
}

BOOL boxOperator(XLDEV* dev, const RECTL* box, BYTE opcode) {
    addBox(dev, box);
    // WriteOperator flushes the command buffer, so its result is the one reported. A long operator
    // may already have been flushed in part when the buffer filled; those results are not
    // returned, and the encoder relies on a failure being latched so that this last flush fails
    // too.
    return WriteOperator(dev, opcode);
}

BOOL arcLike(XLDEV* dev, const RECTL* box, const POINTL* start, const POINTL* end, BYTE opcode) {
    addBox(dev, box);
    addPoint(dev, start, XLA_StartPoint);
    addPoint(dev, end, XLA_EndPoint);
    return WriteOperator(dev, opcode);
}

// Shared by the text operators below. Character codes come first, then whichever spacing arrays
// were given; a null dx or dy leaves its attribute out instead of sending zeros. Each spacing
// array must hold count entries, one for each character.
BOOL textWithSpacing(XLDEV* dev, const CHARINFO* records, WORD count, const LONG* dx, const LONG* dy) {
    PCLOutputCharCode(dev, records, count);
    WriteAttrID(dev, XLA_TextData);
    if (dx) {
        // The advances go out as bytes when all lie in 0 to 255. One negative or larger value
        // turns the whole array into signed 16-bit, so 20, 30, -2 takes six data bytes rather than
        // three.
        PCLAddINTArrayAttr(dev, dx, count);
        WriteAttrID(dev, XLA_XSpacingData);
    }
    if (dy) {
        PCLAddINTArrayAttr(dev, dy, count);
        WriteAttrID(dev, XLA_YSpacingData);
    }
    return WriteOperator(dev, XLOP_Text);
}

}  // namespace

// ---- session, data source and page ------------------------------------------------------

BOOL PCLBeginSession(XLDEV* dev, WORD x, WORD y, BYTE measure, BYTE errorReport) {
    PCLAddXyWORDAttr(dev, x, y, XLA_UnitsPerMeasure);
    PCLAddBYTEAttr(dev, measure, XLA_Measure);
    PCLAddBYTEAttr(dev, errorReport, XLA_ErrorReport);
    return WriteOperator(dev, XLOP_BeginSession);
}

BOOL PCLOpenDataSource(XLDEV* dev, BYTE sourceType, BYTE dataOrg) {
    PCLAddBYTEAttr(dev, sourceType, XLA_SourceType);
    // The encoder writes words low byte first, so dataOrg has to declare that byte order to the
    // printer.
    PCLAddBYTEAttr(dev, dataOrg, XLA_DataOrg);
    return WriteOperator(dev, XLOP_OpenDataSource);
}

BOOL PCLBeginPage(XLDEV* dev, const struct tagPAPERSELINFO* psi, BYTE orientation, BYTE duplexMode) {
    PCLAddBYTEAttr(dev, orientation, XLA_Orientation);
    // Media attributes belong to BeginPage, so they must be in the buffer before the operator is
    // written. The result is not looked at here; in the graphics library's build the call adds
    // nothing.
    PCLSelectMedia(dev, psi);
    PCLAddBYTEAttr(dev, duplexMode, XLA_DuplexPageMode);
    return WriteOperator(dev, XLOP_BeginPage);
}

BOOL PCLBeginPage_SIMPLEX(XLDEV* dev, const struct tagPAPERSELINFO* psi, BYTE orientation) {
    PCLAddBYTEAttr(dev, orientation, XLA_Orientation);
    PCLSelectMedia(dev, psi);
    // Single-sided pages use a different attribute in place of DuplexPageMode, hence a function of
    // its own rather than another duplexMode value.
    PCLAddBYTEAttr(dev, 0, XLA_SimplexPageMode);
    return WriteOperator(dev, XLOP_BeginPage);
}

#if !defined(NARVO_SPL)
// The graphics library never begins a page itself: the spool side selects
// the media (its own PCLSelectMedia).
BOOL PCLSelectMedia(XLDEV* dev, const struct tagPAPERSELINFO* psi) { return TRUE; }
#endif

BOOL PCLEndPage(XLDEV* dev, WORD copies) {
    PCLAddWORDAttr(dev, copies, XLA_PageCopies);
    return WriteOperator(dev, XLOP_EndPage);
}

BOOL PCLComment(XLDEV* dev, const BYTE* text, WORD length) {
    PCLAddBYTEArrayAttr(dev, text, length);
    WriteAttrID(dev, XLA_CommentData);
    return WriteOperator(dev, XLOP_Comment);
}

// ---- colour space and palettes ---------------------------------------------------------------

BOOL PCLSetColorSpace(XLDEV* dev, BYTE space) {
    // Asking for the current space sends nothing and also leaves the palette fields below as they
    // are. The cache is only right if each change of space on the page goes through these
    // functions.
    if (dev->colorSpace == space) return TRUE;
    PCLAddBYTEAttr(dev, space, XLA_ColorSpace);
    BOOL ok = WriteOperator(dev, XLOP_SetColorSpace);
    // The cache is updated even when the write failed. There is nothing to roll back, as the
    // encoder latches a failure and the rest of the stream fails with it.
    dev->colorSpace = space;
#if !defined(NARVO_SPL)
    // A new colour space drops the printer's palette, so the image colour
    // fields no longer describe what it holds.
    dev->paletteBits = XL_NOCOLOR;
    dev->colorDepth = XL_NOCOLOR;
    dev->colorMapping = XL_NOCOLOR;
#endif
    return ok;
}

// Sends its palette each time, with no comparison against the last one. The space, depth and
// mapping stored afterwards are what PCLBeginImage and PCLBeginRastPattern write out, so this has
// to run before them.
BOOL PCLSetPalette(XLDEV* dev, BYTE space, BYTE depth, const BYTE* data, WORD length) {
    PCLAddBYTEAttr(dev, space, XLA_ColorSpace);
    PCLAddBYTEAttr(dev, 2, XLA_PaletteDepth);
    PCLAddBYTEArrayAttr(dev, data, length);
    WriteAttrID(dev, XLA_PaletteData);
    BOOL ok = WriteOperator(dev, XLOP_SetColorSpace);
    dev->colorSpace = space;
    dev->paletteBits = depth;
    dev->colorDepth = depth;
    dev->colorMapping = 1;
    // Kind 2 marks a palette whose colours are not remembered. SetOneBitPalette asks for kind 3,
    // so it will resend its own after this one has replaced it.
    dev->paletteKind = 2;
    return ok;
}

BOOL SetOneBitPalette(XLDEV* dev, DWORD color0, DWORD color1, BYTE space) {
    // The palette is skipped only if it is still the one in force: mapping, depth, kind, space and
    // both colours must all match. In the graphics library a change through PCLSetColorSpace sets
    // colorMapping and paletteBits to XL_NOCOLOR, which makes this test fail and the palette go
    // out again.
    if (dev->colorMapping == 1 && dev->paletteBits == 0 && dev->paletteKind == 3 && dev->colorSpace == space &&
        dev->paletteColors[0] == color0 && dev->paletteColors[1] == color1)
        return TRUE;
    // Room for the larger case: two RGB entries of three bytes. Other spaces use two bytes in all,
    // one for each entry.
    BYTE palette[6];
    int n = 0;
    if (space == XLCS_RGB) {
        // Each colour is unpacked from its low byte up, which puts red first: 0x00336699 gives
        // 0x99, 0x66, 0x33. The top byte is dropped.
        for (DWORD c : {color0, color1})
            for (int i = 0; i < 3; i++) palette[n++] = (BYTE)(c >> (8 * i));
    } else {
        // Outside RGB an entry is a single level, taken from the low byte of the colour.
        palette[n++] = (BYTE)color0;
        palette[n++] = (BYTE)color1;
    }
    PCLAddBYTEAttr(dev, space, XLA_ColorSpace);
    PCLAddBYTEAttr(dev, 2, XLA_PaletteDepth);
    // The array header is written by hand, with a byte-sized count, as n is only 2 or 6.
    WriteBYTE(dev, XLDT_UBYTE_ARRAY);
    WriteBYTE(dev, XLDT_UBYTE);
    WriteBYTE(dev, (BYTE)n);
    // The header must leave the command buffer before the palette bytes, because those go straight
    // to DevWrite and would otherwise overtake it in the stream.
    BOOL ok = FlushCmdBuf(dev);
    // DevWrite stands to the left of the && so that each byte is still offered after a failure,
    // while ok stays FALSE once it has become FALSE.
    for (int i = 0; i < n; i++) ok = DevWrite(dev, &palette[i], 1) && ok;
    WriteAttrID(dev, XLA_PaletteData);
    ok = WriteOperator(dev, XLOP_SetColorSpace) && ok;
    dev->colorSpace = space;
    dev->paletteBits = 0;
    dev->colorDepth = 0;
    dev->colorMapping = 1;
    dev->paletteColors[0] = color0;
    dev->paletteColors[1] = color1;
    dev->paletteKind = 3;
    return ok;
}

BOOL PCLSetColorTreatment(XLDEV* dev, BYTE treatment) {
    PCLAddBYTEAttr(dev, treatment, XLA_ColorTreatment);
    return WriteOperator(dev, XLOP_SetColorTreatment);
}

// ---- pens and brushes ----------------------------------------------------------------------------
// The pen always selects pattern 1 and the brush pattern 2.

BOOL PCLSetNullPen(XLDEV* dev) {
    // A null pen has no further value, so the source kind alone tells whether it is already set.
    // The other pens carry a level, colour or pattern that is not compared here.
    if (dev->penSource == XLKIND_NULL) return TRUE;
    PCLAddBYTEAttr(dev, 0, XLA_NullPen);
    dev->penSource = XLKIND_NULL;
    return WriteOperator(dev, XLOP_SetPenSource);
}

// Sends each time, since only the kind is stored and not the level. The kind passed must not be
// XLKIND_NULL, or a later PCLSetNullPen would take the pen for a null one and send nothing.
BOOL PCLSetGrayPen(XLDEV* dev, BYTE level, BYTE kind) {
    PCLAddBYTEAttr(dev, level, XLA_GrayLevel);
    dev->penSource = kind;
    return WriteOperator(dev, XLOP_SetPenSource);
}

BOOL PCLSetColorPen(XLDEV* dev, BYTE r, BYTE g, BYTE b) {
    const BYTE rgb[3] = {r, g, b};
    PCLAddBYTEArrayAttr(dev, rgb, 3);
    WriteAttrID(dev, XLA_RGBColor);
    dev->penSource = XLKIND_RGB;
    return WriteOperator(dev, XLOP_SetPenSource);
}

BOOL PCLSetPatternPen(XLDEV* dev, BYTE kind) {
    // Selects by id only; the pattern itself must have been defined under id 1 beforehand with
    // PCLBeginRastPattern. The same holds for id 2 and the brush.
    PCLAddINTAttr(dev, 1, XLA_PatternSelectID);
    dev->penSource = kind;
    return WriteOperator(dev, XLOP_SetPenSource);
}

BOOL PCLSetNullBrush(XLDEV* dev) {
    // Works like PCLSetNullPen, on the brush's own field; pen and brush are cached independently.
    if (dev->brushSource == XLKIND_NULL) return TRUE;
    PCLAddBYTEAttr(dev, 0, XLA_NullBrush);
    dev->brushSource = XLKIND_NULL;
    return WriteOperator(dev, XLOP_SetBrushSource);
}

BOOL PCLSetGrayBrush(XLDEV* dev, BYTE level, BYTE kind) {
    PCLAddBYTEAttr(dev, level, XLA_GrayLevel);
    dev->brushSource = kind;
    return WriteOperator(dev, XLOP_SetBrushSource);
}

BOOL PCLSetColorBrush(XLDEV* dev, BYTE r, BYTE g, BYTE b) {
    const BYTE rgb[3] = {r, g, b};
    PCLAddBYTEArrayAttr(dev, rgb, 3);
    WriteAttrID(dev, XLA_RGBColor);
    dev->brushSource = XLKIND_RGB;
    return WriteOperator(dev, XLOP_SetBrushSource);
}

BOOL PCLSetPatternBrush(XLDEV* dev, BYTE kind) {
    PCLAddINTAttr(dev, 2, XLA_PatternSelectID);
    dev->brushSource = kind;
    return WriteOperator(dev, XLOP_SetBrushSource);
}

// ---- raster operations and line attributes -------------------------------------------------------

BOOL PCLSetROP(XLDEV* dev, BYTE rop) {
    PCLAddBYTEAttr(dev, rop, XLA_ROP3);
    return WriteOperator(dev, XLOP_SetROP);
}

BOOL PCLSetPaintTxMode(XLDEV* dev, BYTE mode) {
    PCLAddBYTEAttr(dev, mode, XLA_TxMode);
    return WriteOperator(dev, XLOP_SetPaintTxMode);
}

BOOL PCLSetSourceTxMode(XLDEV* dev, BYTE mode) {
    PCLAddBYTEAttr(dev, mode, XLA_TxMode);
    return WriteOperator(dev, XLOP_SetSourceTxMode);
}

BOOL PCLSetPenWidth(XLDEV* dev, DWORD width) {
    addCounted(dev, width, XLA_PenWidth);
    return WriteOperator(dev, XLOP_SetPenWidth);
}

BOOL PCLSetLineDash(XLDEV* dev, const WORD* dashes, WORD count, WORD offset, BOOL solid) {
    // For a solid line the dashes, count and offset are ignored and may be empty. Otherwise dashes
    // must point to count values, because the count is written even when the pointer is null and
    // no data follows it.
    if (solid) {
        PCLAddBYTEAttr(dev, 0, XLA_SolidLine);
    } else {
        PCLAddWORDArrayAttr(dev, dashes, count);
        WriteAttrID(dev, XLA_LineDashStyle);
        addCounted(dev, offset, XLA_DashOffset);
    }
    return WriteOperator(dev, XLOP_SetLineDash);
}

BOOL PCLSetHalftoneMethod(XLDEV* dev, BYTE method) {
    PCLAddBYTEAttr(dev, method, XLA_DeviceMatrix);
    return WriteOperator(dev, XLOP_SetHalftoneMethod);
}

// ---- clipping ----------------------------------------------------------------------------------------

BOOL PCLSetClipRectangle(XLDEV* dev, LONG left, LONG top, LONG right, LONG bottom, BYTE region) {
    addSmallBox(dev, left, top, right, bottom, XLA_BoundingBox);
    PCLAddBYTEAttr(dev, region, XLA_ClipRegion);
    return WriteOperator(dev, XLOP_SetClipRectangle);
}

BOOL PCLSetClipReplace(XLDEV* dev, BYTE region) {
    PCLAddBYTEAttr(dev, region, XLA_ClipRegion);
    return WriteOperator(dev, XLOP_SetClipReplace);
}

BOOL PCLSetClipIntersect(XLDEV* dev, BYTE region) {
    PCLAddBYTEAttr(dev, region, XLA_ClipRegion);
    return WriteOperator(dev, XLOP_SetClipIntersect);
}

// ---- cursor, page transformation and paths -------------------------------------------------------

BOOL PCLSetCursor(XLDEV* dev, LONG x, LONG y) {
    addSmallXY(dev, x, y, XLA_Point);
    return WriteOperator(dev, XLOP_SetCursor);
}

BOOL PCL6_SetPageOrigin(XLDEV* dev, LONG x, LONG y) {
    addSmallXY(dev, x, y, XLA_PageOrigin);
    return WriteOperator(dev, XLOP_SetPageOrigin);
}

BOOL PCLSetPageScale(XLDEV* dev, FLOAT x, FLOAT y) {
    PCLAddXyREALAttr(dev, x, y, XLA_PageScale);
    return WriteOperator(dev, XLOP_SetPageScale);
}

BOOL PCLSetPageRotation(XLDEV* dev, SHORT angle) {
    // The angle is always sent as a signed 16-bit value, so negative turns need no special case.
    PCLAddINTAttr(dev, angle, XLA_PageAngle);
    return WriteOperator(dev, XLOP_SetPageRotation);
}

BOOL PCLRectangle(XLDEV* dev, const RECTL* box) { return boxOperator(dev, box, XLOP_Rectangle); }
BOOL PCLRectanglePath(XLDEV* dev, const RECTL* box) { return boxOperator(dev, box, XLOP_RectanglePath); }
BOOL PCLEllipse(XLDEV* dev, const RECTL* box) { return boxOperator(dev, box, XLOP_Ellipse); }
BOOL PCLEllipsePath(XLDEV* dev, const RECTL* box) { return boxOperator(dev, box, XLOP_EllipsePath); }

// Writes the same box and points as arcLike, but ArcDirection has to come before the operator, so
// it cannot share that helper.
BOOL PCLArcPath(XLDEV* dev, const RECTL* box, const POINTL* start, const POINTL* end, BYTE direction) {
    addBox(dev, box);
    addPoint(dev, start, XLA_StartPoint);
    addPoint(dev, end, XLA_EndPoint);
    PCLAddBYTEAttr(dev, direction, XLA_ArcDirection);
    return WriteOperator(dev, XLOP_ArcPath);
}

BOOL PCLChordPath(XLDEV* dev, const RECTL* box, const POINTL* start, const POINTL* end) {
    return arcLike(dev, box, start, end, XLOP_ChordPath);
}

BOOL PCLPiePath(XLDEV* dev, const RECTL* box, const POINTL* start, const POINTL* end) {
    return arcLike(dev, box, start, end, XLOP_PiePath);
}

BOOL PCLLinePath(XLDEV* dev, LONG x, LONG y) {
    addSmallXY(dev, x, y, XLA_EndPoint);
    return WriteOperator(dev, XLOP_LinePath);
}

// The caller sends the points as embedded data.
BOOL PCLLineRelPathEmbed(XLDEV* dev, WORD points, BYTE pointType) {
    // Only the attributes and operator are written here. The point data must come next in the
    // stream, with nothing between, and match the count and pointType given.
    addCounted(dev, points, XLA_NumberOfPoints);
    PCLAddBYTEAttr(dev, pointType, XLA_PointType);
    return WriteOperator(dev, XLOP_LineRelPath);
}

BOOL PCLBezierRelPath(XLDEV* dev, WORD points, BYTE pointType) {
    // Takes its points the same way as PCLLineRelPathEmbed: the caller has to send them right
    // after this returns.
    addCounted(dev, points, XLA_NumberOfPoints);
    PCLAddBYTEAttr(dev, pointType, XLA_PointType);
    return WriteOperator(dev, XLOP_BezierRelPath);
}

BOOL PCLCloseSubPath(XLDEV* dev) { return WriteOperator(dev, XLOP_CloseSubPath); }

// The path code writes NewPath and PaintPath itself.
BOOL PCLNewPath(XLDEV* dev) { return TRUE; }
BOOL PCLPaintPath(XLDEV* dev) { return TRUE; }

// The scan line travels as embedded data: a header of 8 bytes, then the
// pairs as bytes when they all fit, else as 16-bit values.
BOOL PCLScanLineRel(XLDEV* dev, LONG x, LONG y, const WORD* pairs, WORD count) {
    BOOL ok = WriteOperator(dev, XLOP_ScanLineRel);
    DWORD values = 2u * count;
    BOOL bytes = TRUE;
    // The width is settled before anything of the data is written, because the embedded length
    // that precedes it depends on it. A null pairs leaves the byte form chosen.
    for (DWORD i = 0; pairs && i < values; i++)
        if (pairs[i] >= 256) bytes = FALSE;
    // The 8 is 1 + 2 + 2 + 2 + 1 for the five fields written below, and must change if they do.
    // Three pairs are six values: length 14 when all are below 256, or 20 if one of them is 300.
    ok = WriteEmbedHeader(dev, 8 + (bytes ? 1u : 2u) * values) && ok;
    WriteBYTE(dev, 3);
    // The start position is cut to 16 bits, with negative values in two's complement: -5 becomes
    // 0xFFFB.
    WriteWORD(dev, (WORD)x);
    WriteWORD(dev, (WORD)y);
    WriteWORD(dev, count);
    // Tells the printer the width of the values that follow, so it has to agree with the loop
    // below: 0 for bytes, 2 for 16-bit.
    WriteBYTE(dev, bytes ? 0 : 2);
    for (DWORD i = 0; i < values; i++) {
        // Without pairs, zeros are written in their place, so that the data still has the length
        // announced in the header.
        WORD v = pairs ? pairs[i] : 0;
        if (bytes)
            WriteBYTE(dev, (BYTE)v);
        else
            WriteWORD(dev, v);
    }
    // The flush comes first in the && so that it runs even after an earlier failure and leaves no
    // bytes behind for the next operator.
    return FlushCmdBuf(dev) && ok;
}

// ---- character attributes ----------------------------------------------------------------------------

BOOL PCLSetCharBoldValue(XLDEV* dev, FLOAT v) {
    // PCL6InitializePageGS sets this cache to 0, the printer's value at the start of a page, so
    // asking for 0 on a fresh page sends nothing.
    if (dev->charBoldValue == v) return TRUE;
    PCLAddREALAttr(dev, v, XLA_CharBoldValue);
    dev->charBoldValue = v;
    return WriteOperator(dev, XLOP_SetCharBoldValue);
}

BOOL PCLSetCharShear(XLDEV* dev, FLOAT x, FLOAT y) {
    // Both parts must match; changing just one resends the pair, since the attribute holds the two
    // together.
    if (dev->charShear[0] == x && dev->charShear[1] == y) return TRUE;
    PCLAddXyREALAttr(dev, x, y, XLA_CharShear);
    dev->charShear[0] = x;
    dev->charShear[1] = y;
    return WriteOperator(dev, XLOP_SetCharShear);
}

BOOL PCLSetCharScale(XLDEV* dev, FLOAT x, FLOAT y) {
    if (dev->charScale[0] == x && dev->charScale[1] == y) return TRUE;
    PCLAddXyREALAttr(dev, x, y, XLA_CharScale);
    dev->charScale[0] = x;
    dev->charScale[1] = y;
    return WriteOperator(dev, XLOP_SetCharScale);
}

BOOL PCLSetCharAngle(XLDEV* dev, LONG angle) {
    // The flag bit says that charAngle holds an angle really sent. Without it, a first request for
    // 0 could match a zeroed field and be skipped.
    if ((dev->validFlags & 0x10000u) && dev->charAngle == angle) return TRUE;
    PCLAddINTAttr(dev, (SHORT)angle, XLA_CharAngle);
    dev->charAngle = angle;
    dev->validFlags |= 0x10000u;
    return WriteOperator(dev, XLOP_SetCharAngle);
}

BOOL PCLSetAttributes(XLDEV* dev, LONG mode) {
    // Only the low byte of mode is used: 0x102 is sent as 2.
    PCLAddINTAttr(dev, (SHORT)(mode & 0xFF), XLA_WritingMode);
    return WriteOperator(dev, XLOP_SetCharAttributes);
}

// ---- fonts, character download and text --------------------------------------------------------------

BOOL PCLSetFont(XLDEV* dev, const BYTE* name, WORD length, FLOAT size, WORD symbolSet) {
    addFontName(dev, name, length);
    PCLAddREALAttr(dev, size, XLA_CharSize);
    PCLAddWORDAttr(dev, symbolSet, XLA_SymbolSet);
    return WriteOperator(dev, XLOP_SetFont);
}

BOOL PCLBeginFontHeader(XLDEV* dev, const BYTE* name, WORD length, BYTE format) {
    addFontName(dev, name, length);
    PCLAddBYTEAttr(dev, format, XLA_FontFormat);
    return WriteOperator(dev, XLOP_BeginFontHeader);
}

BOOL PCLReadFontHeader(XLDEV* dev, WORD length) {
    // Announces one piece of the header; the caller sends that many bytes as embedded data after
    // the operator.
    PCLAddWORDAttr(dev, length, XLA_FontHeaderLength);
    return WriteOperator(dev, XLOP_ReadFontHeader);
}

BOOL PCLBeginChar(XLDEV* dev, const BYTE* name, WORD length) {
    addFontName(dev, name, length);
    return WriteOperator(dev, XLOP_BeginChar);
}

BOOL PCLReadChar(XLDEV* dev, WORD code, DWORD size) {
    addCounted(dev, code, XLA_CharCode);
    // The size widens only when it must: 65535 still goes as a word, 65536 as a double word. The
    // character data itself is sent by the caller after the operator.
    if (size > 0xFFFFu)
        PCLAddDWORDAttr(dev, size, XLA_CharDataSize);
    else
        PCLAddWORDAttr(dev, (WORD)size, XLA_CharDataSize);
    return WriteOperator(dev, XLOP_ReadChar);
}

BOOL PCLRemoveFont(XLDEV* dev, const BYTE* name, WORD length) {
    addFontName(dev, name, length);
    return WriteOperator(dev, XLOP_RemoveFont);
}

// Writes codes as 16-bit values even when all would fit a byte, unlike the array attributes. It
// ends without an attribute id, which the caller must add, as textWithSpacing does. Null records
// give an array of count 0.
void PCLOutputCharCode(XLDEV* dev, const CHARINFO* records, WORD count) {
    if (!records) count = 0;
    WriteBYTE(dev, XLDT_UINT16_ARRAY);
    WriteArrayCount(dev, count);
    for (WORD i = 0; i < count; i++) WriteWORD(dev, records[i].code);
}

BOOL PCLText(XLDEV* dev, const CHARINFO* records) { return textWithSpacing(dev, records, 1, nullptr, nullptr); }

BOOL PCLText_X(XLDEV* dev, const CHARINFO* records, WORD count, const LONG* dx) {
    return textWithSpacing(dev, records, count, dx, nullptr);
}

BOOL PCLText_Y(XLDEV* dev, const CHARINFO* records, WORD count, const LONG* dy) {
    return textWithSpacing(dev, records, count, nullptr, dy);
}

BOOL PCLText_XY(XLDEV* dev, const CHARINFO* records, WORD count, const LONG* dx, const LONG* dy) {
    return textWithSpacing(dev, records, count, dx, dy);
}

// Produces the same bytes as PCLText_XY. Nothing here turns the text, so any rotation must come
// from state set earlier, such as PCLSetCharAngle.
BOOL PCLRotateText(XLDEV* dev, const CHARINFO* records, WORD count, const LONG* dx, const LONG* dy) {
    return textWithSpacing(dev, records, count, dx, dy);
}

// Downloaded font names are at least 16 characters; the buffer bounds
// the rest.
LPSTR GetValidFontName(XLDEV* dev, LPCSTR prefix, LONG n) {
    // The name lives in the device's own buffer: the next call overwrites it, and the caller must
    // copy it to keep it and must not free it.
    char* buf = dev->fontNameBuf;
    const size_t cap = sizeof dev->fontNameBuf;
    std::snprintf(buf, cap, "%s%ld", prefix ? prefix : "", (long)n);
    // Measured from the buffer because snprintf returns the length the full text would have had,
    // which can exceed cap when the prefix is long.
    size_t len = std::strlen(buf);
    while (len < 16 && len + 1 < cap) buf[len++] = '0';
    buf[len] = 0;
    return buf;
}

// ---- raster patterns and images ------------------------------------------------------------------

BOOL PCLBeginRastPattern(XLDEV* dev, WORD width, WORD height, WORD destWidth, WORD destHeight, SHORT patternId,
                         BYTE persistence) {
    // Mapping and depth come from the cache, not from parameters. They must describe the pixels
    // about to be sent, so a palette has to be set first, and after any PCLSetColorSpace, which
    // clears both in the graphics library.
    PCLAddBYTEAttr(dev, dev->colorMapping, XLA_ColorMapping);
    PCLAddBYTEAttr(dev, dev->colorDepth, XLA_ColorDepth);
    PCLAddWORDAttr(dev, width, XLA_SourceWidth);
    PCLAddWORDAttr(dev, height, XLA_SourceHeight);
    PCLAddXyWORDAttr(dev, destWidth, destHeight, XLA_DestinationSize);
    // This id is what PCLSetPatternPen and PCLSetPatternBrush refer to: 1 for the pen, 2 for the
    // brush.
    PCLAddINTAttr(dev, patternId, XLA_PatternDefineID);
    PCLAddBYTEAttr(dev, persistence, XLA_PatternPersistence);
    return WriteOperator(dev, XLOP_BeginRastPattern);
}

BOOL PCLReadRastPattern(XLDEV* dev, WORD startLine, WORD blockHeight, BYTE compression) {
    PCLAddWORDAttr(dev, startLine, XLA_StartLine);
    PCLAddWORDAttr(dev, blockHeight, XLA_BlockHeight);
    PCLAddBYTEAttr(dev, compression, XLA_CompressMode);
    return WriteOperator(dev, XLOP_ReadRastPattern);
}

BOOL PCLReadRastPatternPad(XLDEV* dev, WORD startLine, WORD blockHeight, BYTE compression, BYTE pad) {
    PCLAddWORDAttr(dev, startLine, XLA_StartLine);
    PCLAddWORDAttr(dev, blockHeight, XLA_BlockHeight);
    PCLAddBYTEAttr(dev, compression, XLA_CompressMode);
    // Rows padded to 4 bytes are the format's default, so the attribute is sent only for another
    // multiple. With pad 4 the output equals that of PCLReadRastPattern.
    if (pad != 4) PCLAddBYTEAttr(dev, pad, XLA_PadBytesMultiple);
    return WriteOperator(dev, XLOP_ReadRastPattern);
}

BOOL PCLBeginImage(XLDEV* dev, WORD width, WORD height, WORD destWidth, WORD destHeight) {
    // Depends on the cached mapping and depth in the same way as PCLBeginRastPattern.
    PCLAddBYTEAttr(dev, dev->colorMapping, XLA_ColorMapping);
    PCLAddBYTEAttr(dev, dev->colorDepth, XLA_ColorDepth);
    PCLAddWORDAttr(dev, width, XLA_SourceWidth);
    PCLAddWORDAttr(dev, height, XLA_SourceHeight);
    PCLAddXyWORDAttr(dev, destWidth, destHeight, XLA_DestinationSize);
    return WriteOperator(dev, XLOP_BeginImage);
}

BOOL PCLReadImage(XLDEV* dev, WORD startLine, WORD blockHeight, BYTE compression, BYTE pad) {
    // Describes one band of rows: startLine is its first row within the image and blockHeight its
    // number of rows. The pixel data follows as embedded data from the caller.
    PCLAddWORDAttr(dev, startLine, XLA_StartLine);
    PCLAddWORDAttr(dev, blockHeight, XLA_BlockHeight);
    PCLAddBYTEAttr(dev, compression, XLA_CompressMode);
    if (pad != 4) PCLAddBYTEAttr(dev, pad, XLA_PadBytesMultiple);
    return WriteOperator(dev, XLOP_ReadImage);
}

// ---- the graphics library's page caches ----------------------------------------------------------

#if !defined(NARVO_SPL)
BOOL PCLSetFillMode(PDEV* pdev, BYTE mode) {
    // The page reset stores XL_NOMODE here, so the first real mode asked for on a page is sent.
    if (pdev->fillMode == mode) return TRUE;
    PCLAddBYTEAttr(pdev, mode, XLA_FillMode);
    pdev->fillMode = mode;
    return WriteOperator(pdev, XLOP_SetFillMode);
}

BOOL PCLSetClipMode(PDEV* pdev, BYTE mode) {
    if (pdev->clipMode == mode) return TRUE;
    PCLAddBYTEAttr(pdev, mode, XLA_ClipMode);
    pdev->clipMode = mode;
    return WriteOperator(pdev, XLOP_SetClipMode);
}

void PDL_ResetPaletteArray(PDEV* pdev) { std::memset(pdev->paletteInit, 0, sizeof pdev->paletteInit); }

// Puts the cached graphics state back to what a new page starts with and writes nothing to the
// stream. It has to run for each page: values left from the previous one would make the cached
// operators skip settings the printer no longer has.
void PCL6InitializePageGS(PDEV* pdev) {
    pdev->colorSpace = XL_NOCOLOR;
    pdev->paletteBits = XL_NOCOLOR;
    pdev->colorDepth = XL_NOCOLOR;
    pdev->colorMapping = XL_NOCOLOR;
    // Neither 2 nor 3, so no remembered palette counts as present.
    pdev->paletteKind = 0;
    pdev->brushColor = 0;
    pdev->penColor = 0;
    // A colour with a clear top byte cannot equal this, so the first one-bit palette is not
    // mistaken for a repeat.
    pdev->paletteColors[0] = 0xFFFFFFFFu;
    pdev->paletteColors[1] = 0xFFFFFFFFu;
    // NONE means nothing sent yet, which differs from XLKIND_NULL: the first null pen or brush of
    // the page still goes out.
    pdev->brushSource = XLKIND_NONE;
    pdev->penSource = XLKIND_NONE;
    pdev->clipMode = XL_NOMODE;
    pdev->fillMode = XL_NOMODE;
    pdev->lastClipUniq = 0;
    pdev->hatchStyle = XL_NOMODE;
    // A dash array not yet sent belongs to the page that ends here.
    if (pdev->dashArray) GlobalFree(pdev->dashArray);
    // Cleared after the free so that the next page reset does not free the same block twice.
    pdev->dashArray = 0;
    pdev->patternId = 0;
    pdev->blockCursor = 0;
    // Unlike dashArray, the block buffer is only forgotten here, not freed, so a block still in
    // use must be finished before this call.
    pdev->blockBuf = 0;
    pdev->blockSize = 0;
    pdev->blockUsed = 0;
    pdev->blockStartRow = 0;
    pdev->rowsWritten = 0;
    pdev->imageRows = 0;
    pdev->devFontSelected = -1;
    pdev->devFontNumber = -1;
    pdev->devFontSymSet = -1;
    pdev->devFontSize = -1;
    pdev->objectType = XL_NOMODE;
    // BeginPage puts the printer's character attributes back to their
    // defaults; the cache follows so that a page's text sends its own.
    pdev->charBoldValue = 0.0f;
    // Shear 0 and scale 1 are the neutral values: plain text needs no operator, while text that
    // scales by 2 finds a mismatch and sends it.
    pdev->charShear[0] = pdev->charShear[1] = 0.0f;
    pdev->charScale[0] = pdev->charScale[1] = 1.0f;
    PDL_ResetPaletteArray(pdev);
}
#endif
