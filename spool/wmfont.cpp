// The watermark font in the printer, and the PCL XL commands that print the
// watermark text with it: a bitmap font whose glyphs GDI renders at the
// watermark's size and angle, or the face's TrueType outlines read from its
// font file.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "config/drvmem.h"
#include "config/textutil.h"
#include "shared/base/cfgaccess.h"
#include "shared/layout/layout.h"
#include "shared/pclxl/xlwriter.h"
#include "spool/sortfile.h"
#include "spool/spoolout.h"
#include "spool/watermark.h"
#include "spool/wmfont.h"
#include "gditext.h"

namespace {

constexpr char kFontPrefix[] = "WaterMarkFnt";
constexpr WORD kSymbolSet = 629;  // 19U
constexpr WORD kBigCode = 65;     // the one character of a large bitmap watermark
// When this bit is set, the download step sends no glyphs. PCLXL_SendWaterMarkCommands then sends
// them one at a time while printing, each replacing the last under kBigCode, so the printer holds
// one large bitmap instead of the whole set.
constexpr DWORD kLargeWatermark = 0x8000000u;  // layoutFlags bit 27

// The watermark font's name as the operators take it.
const BYTE* fontName(UMPDDATA* umpd, WORD* length) {
    // Header, glyph, print and delete commands all take the name from here, so they address the
    // same printer font. The returned pointer is GetWMFontName's own storage and no caller in this
    // file frees it.
    LPSTR name = GetWMFontName(umpd, kFontPrefix);
    *length = (WORD)std::strlen(name);
    return reinterpret_cast<const BYTE*>(name);
}

// High byte first whatever the host's byte order: 600 is 0x0258 and goes out as 02 58. Signed
// values are cast to WORD first and travel as two's complement.
void putBE16(BYTE* p, WORD v) {
    p[0] = (BYTE)(v >> 8);
    p[1] = (BYTE)v;
}

// A bitmap character definition: the glyph's origin and size, then its rows
// taken from GDI's buffer (rows padded to 4 bytes) packed to whole bytes.
BOOL sendBitmapChar(UMPDDATA* umpd, WORD code, const GLYPHMETRICS& gm, const BYTE* rows) {
    // The two row sizes differ: a glyph 17 pixels wide needs 3 bytes per row in the printer, while
    // GDI's rows are 4 bytes apart.
    const DWORD rowBytes = (gm.gmBlackBoxX + 7) / 8, stride = ((gm.gmBlackBoxX + 31) / 32) * 4;
    const DWORD data = rowBytes * gm.gmBlackBoxY;
    // Width and height must fit the 16-bit fields of the character header, and the last test keeps
    // data + 10 from wrapping around.
    if (gm.gmBlackBoxX > 0xFFFF || gm.gmBlackBoxY > 0xFFFF || data > 0xFFFFFFFFu - 10) return FALSE;
    // The length announced here and in the embed header covers the 10 header bytes plus the packed
    // rows, so exactly that many bytes must follow or the printer loses its place in the stream.
    if (!PCLReadChar(umpd, code, data + 10)) return FALSE;
    if (!WriteEmbedHeader(umpd, data + 10)) return FALSE;
    BYTE head[10] = {0, 0};
    putBE16(head + 2, (WORD)(SHORT)gm.gmptGlyphOrigin.x);
    putBE16(head + 4, (WORD)(SHORT)gm.gmptGlyphOrigin.y);
    putBE16(head + 6, (WORD)gm.gmBlackBoxX);
    putBE16(head + 8, (WORD)gm.gmBlackBoxY);
    if (!WM_WriteRaw(umpd, head, sizeof head)) return FALSE;
    // Writing row by row from multiples of stride drops GDI's padding bytes, which the announced
    // length does not include.
    for (UINT r = 0; r < gm.gmBlackBoxY; r++)
        if (!WM_WriteRaw(umpd, rows + (size_t)r * stride, rowBytes)) return FALSE;
    return TRUE;
}

}  // namespace

// ---- dispatch by printer language ---------------------------------------------------------------

LONG WM_IsRefreshable(UMPDDATA*) { return 1; }

// Returns force when the font has to be sent again because N-up has moved to a cell with another
// rotation index, otherwise 0. lastIndex is the caller's memory of the last index and changes only
// in that case, so a call with force 0 leaves it untouched.
LONG WM_RefreshFont(UMPDDATA* umpd, LONG* lastIndex, LONG force) {
    if (!umpd || !lastIndex) return 0;
    const LAYOUT* L = SPL_Layout(umpd);
    if (force && L->nupCount >= 0 && L->rotationIndex != *lastIndex) {
        *lastIndex = L->rotationIndex;
        return force;
    }
    return 0;
}

// The tests run from strongest to weakest: a vertical face (leading @) and a job already marked
// for fallback are bitmap whatever the settings say. Then the configured type decides, 0 for
// bitmap and 1 for outline. With another type, bit 0 of ttDownloadMethod selects outlines.
// Download and printing must use the same answer, because the text commands treat the two kinds
// differently.
BOOL WM_UsesBitmapFont(UMPDDATA* umpd, const WATERMARKINFO* wm) {
    DRVDEVMODE* dm = XL_DevMode(umpd);
    if (!dm || !wm) return TRUE;
    if (wm->face[0] == u'@') return TRUE;
    if (reinterpret_cast<const WMSTATE*>(umpd->wmState)->bitmapFallback) return TRUE;
    const LONG t = CfgGetDefaultWMarkFontType(dm);
    if (t == 0) return TRUE;
    if (t == 1) return FALSE;
    return !(dm->ttDownloadMethod & 1);
}

LONG DownloadWaterMarkFont(UMPDDATA* umpd) {
    DRVDEVMODE* dm = umpd ? XL_DevMode(umpd) : nullptr;
    if (!dm) return 0;
    // The object and colour bits are masked off, so variants of one printer language share a case.
    // Language 16 reports success without sending a font, and an unknown language gives 0.
    switch (dm->emulation & ~(SPL_EMU_OBJECTS | SPL_EMU_COLOR)) {
    case 1:
    case 2:
    case 4: return COMWM_DownloadWaterMarkFont(umpd);
    case 8: return QLM_DownloadWaterMarkFont(umpd);
    case 16: return 1;
    default: return 0;
    }
}

LONG DeleteWaterMarkFont(UMPDDATA* umpd) {
    DRVDEVMODE* dm = umpd ? XL_DevMode(umpd) : nullptr;
    if (!dm) return 0;
    switch (dm->emulation & ~(SPL_EMU_OBJECTS | SPL_EMU_COLOR)) {
    case 1:
    case 2:
    case 8: return 1;  // the PCL 5 branch sends nothing
    // Only this language named a font in the printer, so only here is there one to remove. The
    // result is 1 whether or not the removal command could be written.
    case 4: {
        WORD n;
        const BYTE* name = fontName(umpd, &n);
        PCLRemoveFont(umpd, name, n);
        return 1;
    }
    case 16: return 1;
    default: return 0;
    }
}

// Fetches the watermark into the job's record first, because the download functions called below
// read it again through WM_Info rather than taking it as a parameter.
LONG COMWM_DownloadWaterMarkFont(UMPDDATA* umpd) {
    DRVDEVMODE* dm = XL_DevMode(umpd);
    WATERMARKINFO* wm = WM_Info(umpd);
    DWORD* flags = WM_Flags(umpd);
    if (!dm || !wm || !flags || !GetWaterMarkInfo(dm, wm, flags)) return 0;
    const BOOL bitmap = WM_UsesBitmapFont(umpd, wm);
    // Bitmap glyphs have a fixed size, so under N-up they must be rendered at the cell's scale.
    // Outlines are sized by the printer and need no such step.
    const BOOL scaled = WM_NupActive(umpd) && bitmap;
    if ((dm->emulation & ~(SPL_EMU_OBJECTS | SPL_EMU_COLOR)) == 4)
        return PCLXL_DownloadWaterMarkFont(umpd, bitmap, scaled);
    return PCL5_DownloadWaterMarkFont(umpd, bitmap, scaled);
}

LONG QLM_DownloadWaterMarkFont(UMPDDATA* umpd) {
    DRVDEVMODE* dm = XL_DevMode(umpd);
    WATERMARKINFO* wm = WM_Info(umpd);
    DWORD* flags = WM_Flags(umpd);
    if (!dm || !wm || !flags || !GetWaterMarkInfo(dm, wm, flags)) return 0;
    // The size is changed in the job's record itself, so whatever reads the record afterwards sees
    // the N-up size.
    wm->size = ScaleNupHt(umpd, wm->size);
    return 1;
}

LONG PCLXL_DownloadWaterMarkFont(UMPDDATA* umpd, BOOL bitmap, BOOL scaled) {
    return bitmap ? PCLXL_DownloadBitmapWaterMarkFont(umpd, scaled) : PCLXL_DownloadOutlineWaterMarkFont(umpd);
}

// The PCL 5 languages produce no rendered output here: their download sends
// the same characters without naming a PCL XL font.
LONG PCL5_DownloadWaterMarkFont(UMPDDATA* umpd, BOOL bitmap, BOOL scaled) {
    if (!bitmap) return WM_DownloadOutline(umpd, FALSE);
    DRVDEVMODE* dm = XL_DevMode(umpd);
    WATERMARKINFO* wm = WM_Info(umpd);
    HDC dc = GetDC(0);
    if (!dc) return 0;
    LONG result = 0;
    HFONT previous = COMWM_EzCreateFont(umpd, dc, wm, wm->angle, scaled);
    if (previous) {
        // A large watermark counts as downloaded without sending any characters.
        result = (dm->layoutFlags & kLargeWatermark)
                     ? 1
                     : DownloadBitmapWaterMarkChars(umpd, dc, 0, wm->text, (LONG)wideLen(wm->text, WM_TEXTCHARS - 1));
        // Selecting the previous font back returns the watermark font, which may be deleted only
        // once it is no longer selected in the DC.
        DeleteObject(SelectObject(dc, previous));
    }
    ReleaseDC(0, dc);
    return result;
}

// ---- the bitmap font ----------------------------------------------------------------------------

LONG COMWM_CalcFontHeight(UMPDDATA* umpd, const WATERMARKINFO* wm, BOOL scaled) {
    DRVDEVMODE* dm = XL_DevMode(umpd);
    const LAYOUT* L = SPL_Layout(umpd);
    if (scaled && L->nupCount >= 0 && L->scaleBase)
        return (LONG)((int64_t)wm->size * dm->dm.dmYResolution * LAYOUT_CurSubpage(L)->subScaleY /
                      ((int64_t)L->scaleBase * 72));
    return (LONG)((int64_t)wm->size * dm->dm.dmYResolution / 72);
}

HFONT COMWM_CreateFont(const WATERMARKINFO* wm, LONG height, LONG width, LONG angle) {
    WCHAR face[WM_FACECHARS];
    // The limit of 32 characters leaves the last element of face free for the terminator.
    size_t n = wideLen(wm->face, WM_FACECHARS - 1);
    std::memcpy(face, wm->face, n * sizeof(WCHAR));
    face[n] = 0;
    // The same angle serves as escapement and orientation, so the glyphs turn together with the
    // baseline. It is in tenths of a degree, as in the record.
    return CreateFontW(height, width, angle, angle, wm->weight, wm->italic, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_OUTLINE_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH, face);
}

// Creates the font twice: once with width 0 to learn the face's natural average width, then again
// with that width times 1.126, so an average of 50 becomes 56. On success the new font stays
// selected and the DC's previous font is returned; the caller must select that back and delete the
// watermark font. On 0 nothing is left to clean up.
HFONT COMWM_EzCreateFont(UMPDDATA* umpd, HDC hdc, const WATERMARKINFO* wm, LONG angle, BOOL scaled) {
    if (!umpd || !hdc || !wm || !XL_DevMode(umpd)) return 0;
    const LONG height = COMWM_CalcFontHeight(umpd, wm, scaled);
    HFONT first = COMWM_CreateFont(wm, height, 0, angle);
    if (!first) return 0;
    HFONT previous = (HFONT)SelectObject(hdc, first);
    TEXTMETRICW tm{};
    BOOL ok = previous && GetTextMetricsW(hdc, &tm);
    // The trial font has to leave the DC before it is deleted, also when reading the metrics
    // failed.
    SelectObject(hdc, previous);
    DeleteObject(first);
    if (!ok) return 0;
    HFONT font = COMWM_CreateFont(wm, height, (LONG)(tm.tmAveCharWidth * 1.126), angle);
    if (!font) return 0;
    return (HFONT)SelectObject(hdc, font);
}

BOOL SelectBitmapWaterMarkFont(UMPDDATA* umpd) {
    DRVDEVMODE* dm = XL_DevMode(umpd);
    if (!dm) return FALSE;
    WORD n;
    const BYTE* name = fontName(umpd, &n);
    return PCL6_DownloadBitmapHeader(umpd, name, n, dm->dm.dmPrintQuality, dm->dm.dmYResolution);
}

BOOL PCL6_DownloadBitmapHeader(UMPDDATA* umpd, const BYTE* name, WORD length, LONG xres, LONG yres) {
    BYTE h[24] = {0x00, 0x00, 0x02, 0x75, 0xFE, 0x00, 0x01, 0x00, 'B', 'R', 0x00, 0x00, 0x00, 0x04};
    const LAYOUT* L = SPL_Layout(umpd);
    // Byte 1 stays 0 outside N-up and for rotation index 0. For other indexes it is 1 when the
    // orientation is 2, otherwise 3.
    if (L->nupCount >= 0 && L->rotationIndex != 0) h[1] = L->psi.orientation == 2 ? 1 : 3;
    // These are the resolutions the glyphs are rendered for, so they must match the one
    // COMWM_CalcFontHeight uses.
    putBE16(h + 14, (WORD)xres);
    putBE16(h + 16, (WORD)yres);
    const BYTE tail[6] = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
    std::memcpy(h + 18, tail, sizeof tail);
    if (!PCLBeginFontHeader(umpd, name, length, 0) || !PCLReadFontHeader(umpd, sizeof h) ||
        !WriteEmbedHeader(umpd, sizeof h) || !WM_WriteRaw(umpd, h, sizeof h))
        return FALSE;
    return WriteOperator(umpd, XLOP_EndFontHeader);
}

// Builds GDI's counter-clockwise rotation matrix. Each entry is split into a signed whole part and
// an unsigned fraction: -0.5 is -32768 in 16.16 form, giving value -1 and fract 32768, which add
// up to -0.5 again.
MAT2 WM_TurnMatrix(double radians) {
    auto fixed = [](double v) {
        const LONG f = FixedFromDouble(v);
        FIXED r;
        r.value = (SHORT)(f >> 16);
        r.fract = (WORD)f;
        return r;
    };
    const double c = std::cos(radians), s = std::sin(radians);
    return MAT2{fixed(c), fixed(s), fixed(-s), fixed(c)};
}

// Both WORDs widen to int before the subtraction, so the difference cannot overflow and its sign
// is right for all codes.
int QCompare(const void* a, const void* b) { return (int)*static_cast<const WORD*>(a) - *static_cast<const WORD*>(b); }

// Sends one glyph and returns the bytes it took, or 0 when nothing was sent. The angle is in whole
// degrees, unlike the record's tenths, and comes on top of the selected font's own rotation. The
// caller must have opened the character block with PCLBeginChar for PCL XL. With asA the glyph is
// stored under kBigCode instead of its own code.
LONG PCL6_DownloadBitmapCharacter(UMPDDATA* umpd, HDC hdc, LONG angle, WCHAR character, BOOL asA) {
    const MAT2 m = WM_TurnMatrix(angle * WM_Pi / 180);
    GLYPHMETRICS gm{};
    // The first call only asks for the buffer size. It is 0 for a character without ink, such as a
    // space, so such characters are never defined.
    DWORD size = GetGlyphOutlineW(hdc, character, GGO_BITMAP, &gm, 0, nullptr, &m);
    if (size == GDI_ERROR || size == 0) return 0;
    HGLOBAL h;
    BYTE* rows = static_cast<BYTE*>(DRVMEM_AllocLocked(size, &h));
    if (!rows) return 0;
    LONG sent = 0;
    if (GetGlyphOutlineW(hdc, character, GGO_BITMAP, &gm, size, rows, &m) != GDI_ERROR &&
        (DWORD)((gm.gmBlackBoxX + 31) / 32 * 4) * gm.gmBlackBoxY <= size &&
        sendBitmapChar(umpd, asA ? kBigCode : (WORD)character, gm, rows))
        sent = (LONG)((gm.gmBlackBoxX + 7) / 8 * gm.gmBlackBoxY + 10);
    DRVMEM_Release(h);
    return sent;
}

LONG DownloadBitmapWaterMarkChars(UMPDDATA* umpd, HDC hdc, LONG angle, const WCHAR* text, LONG n) {
    if (!text || n <= 0) return 0;
    if (n > 256) n = 256;
    WORD codes[256];
    for (LONG i = 0; i < n; i++) codes[i] = text[i];
    // Sorting brings equal codes together so that each glyph is sent once: HELLO becomes EHLLO and
    // the second L is skipped, leaving four glyphs.
    std::qsort(codes, (size_t)n, sizeof codes[0], QCompare);
    LONG total = 0;
    for (LONG i = 0; i < n; i++) {
        if (i && codes[i] == codes[i - 1]) continue;
        total += PCL6_DownloadBitmapCharacter(umpd, hdc, angle, codes[i], FALSE);
    }
    return total;
}

// An empty 10-byte character under the code, freeing the printer's memory.
BOOL PCL6_DestroyBitmapChar(UMPDDATA* umpd, WORD code) {
    static const BYTE empty[10] = {};
    return PCLReadChar(umpd, code, sizeof empty) && WriteEmbedHeader(umpd, sizeof empty) &&
           WM_WriteRaw(umpd, empty, sizeof empty);
}

LONG PCLXL_DownloadBitmapWaterMarkFont(UMPDDATA* umpd, BOOL scaled) {
    DRVDEVMODE* dm = XL_DevMode(umpd);
    WATERMARKINFO* wm = WM_Info(umpd);
    if (!dm || !wm) return 0;
    HDC dc = GetDC(0);
    if (!dc) return 0;
    LONG result = 0;
    // The glyphs come from the turned font, so they are sent at angle 0.
    HFONT previous = COMWM_EzCreateFont(umpd, dc, wm, wm->angle, scaled);
    if (previous) {
        // The font header must reach the printer before any character can be added to that font,
        // even for a large watermark whose characters follow only at print time.
        if (SelectBitmapWaterMarkFont(umpd)) {
            if (dm->layoutFlags & kLargeWatermark) {
                result = 1;
            } else {
                WORD n;
                const BYTE* name = fontName(umpd, &n);
                if (PCLBeginChar(umpd, name, n)) {
                    result = DownloadBitmapWaterMarkChars(umpd, dc, 0, wm->text,
                                                          (LONG)wideLen(wm->text, WM_TEXTCHARS - 1));
                    // The character block is closed even when no glyph went out, and a failure to
                    // close it turns the whole download into a failure.
                    if (!WriteOperator(umpd, XLOP_EndChar)) result = 0;
                }
            }
        }
        DeleteObject(SelectObject(dc, previous));
    }
    ReleaseDC(0, dc);
    return result;
}

// ---- the watermark commands -------------------------------------------------------------------

const BYTE WM_PatternRows[16][2] = {{0xF0, 0xF0}, {0xE0, 0xE0}, {0x0E, 0x0F}, {0x0F, 0x0F}, {0x0F, 0x0F},
                                    {0x0E, 0x0E}, {0xF0, 0xF0}, {0xF0, 0xF0}, {0xF0, 0xF0}, {0xE0, 0xE0},
                                    {0x0F, 0x0F}, {0x0F, 0x0F}, {0x0F, 0x0F}, {0x0E, 0x0E}, {0xF0, 0xF0},
                                    {0xF0, 0xF0}};

// Multiplies the page scale by the inverse of the cell's scale: with subScaleX 1 and scaleBase 2
// the factor is 2. Zero scales are refused because they are divisors. RedoScale applies the
// reciprocal factor, so the two must be called in pairs.
BOOL UndoScale(UMPDDATA* umpd) {
    const LAYOUT* L = SPL_Layout(umpd);
    const SUBPAGE* sp = LAYOUT_CurSubpage(L);
    if (!sp->subScaleX || !sp->subScaleY) return FALSE;
    return PCLSetPageScale(umpd, (FLOAT)L->scaleBase / (FLOAT)sp->subScaleX,
                           (FLOAT)L->scaleBase / (FLOAT)sp->subScaleY);
}

BOOL RedoScale(UMPDDATA* umpd) {
    const LAYOUT* L = SPL_Layout(umpd);
    const SUBPAGE* sp = LAYOUT_CurSubpage(L);
    if (!L->scaleBase) return FALSE;
    return PCLSetPageScale(umpd, (FLOAT)sp->subScaleX / (FLOAT)L->scaleBase,
                           (FLOAT)sp->subScaleY / (FLOAT)L->scaleBase);
}

BOOL PCLXL_SetWMPatternBrush(UMPDDATA* umpd, BOOL scaled) {
    // The pattern is defined at full page scale. When scaled is set, the caller has already undone
    // the cell's scale, and undoing it here again would enlarge the page twice.
    const BOOL rescale = WM_NupActive(umpd) && !scaled;
    BOOL ok = TRUE;
    if (rescale) ok = UndoScale(umpd);
    // Each 2-byte pattern row is padded to 4 bytes, so 16 rows take 64 bytes.
    BYTE rows[64] = {};
    for (int r = 0; r < 16; r++) {
        rows[r * 4] = WM_PatternRows[r][0];
        rows[r * 4 + 1] = WM_PatternRows[r][1];
    }
    // Here and below the call stands before "&& ok", so a failed step does not suppress the later
    // ones and the pattern is still closed and the scale restored.
    ok = PCLBeginRastPattern(umpd, 16, 16, 16, 16, 2, 0) && ok;
    ok = PCLReadRastPattern(umpd, 0, 16, 0) && WriteEmbedHeader(umpd, sizeof rows) &&
         WM_WriteRaw(umpd, rows, sizeof rows) && ok;
    ok = WriteOperator(umpd, XLOP_EndRastPattern) && ok;
    ok = PCLSetPatternBrush(umpd, XLKIND_PATTERN) && ok;
    if (rescale) ok = RedoScale(umpd) && ok;
    return ok;
}

LONG SendWaterMarkCommands(UMPDDATA* umpd, HDC hdc, const WATERMARKINFO* wm, DWORD flags, BOOL bitmap, BOOL scaled,
                           LONG x, LONG y, LONG dx, LONG dy, LONG count, const LONG* xSpacing,
                           const LONG* ySpacing) {
    return PCLXL_SendWaterMarkCommands(umpd, hdc, wm, flags, bitmap, scaled, x, y, dx, dy, count, xSpacing,
                                       ySpacing);
}

// Prints the text with the font downloaded earlier. The caller must pass the bitmap and scaled
// values used for that download, a count within the record's text, and spacing arrays of at least
// count entries. For a large bitmap watermark hdc must have the watermark font selected, since
// glyphs are rendered here. Returns 1 only when the text was sent and each checked command
// succeeded.
LONG PCLXL_SendWaterMarkCommands(UMPDDATA* umpd, HDC hdc, const WATERMARKINFO* wm, DWORD flags, BOOL bitmap,
                                 BOOL scaled, LONG x, LONG y, LONG dx, LONG dy, LONG count, const LONG* xs,
                                 const LONG* ys) {
    DRVDEVMODE* dm = XL_DevMode(umpd);
    if (!dm || !wm || count <= 0 || !xs || !ys) return 0;
    // Tenths become whole degrees, dropping the remainder: 450 gives 45 and 3600 gives 0.
    const LONG a = (wm->angle % 3600) / 10;
    BYTE rop = 236;
    const bool nup = WM_NupActive(umpd);
    BOOL ok = TRUE;

    // 1. The clip: the page, or under N-up the sheet's printable area cut
    // to the current cell.
    if (!nup) {
        ok = WriteOperator(umpd, XLOP_SetClipToPage);
    } else {
        const PAPERFORMAT* pf = reinterpret_cast<const PAPERFORMAT*>(umpd->paperFormat);
        const LONG r = dm->dm.dmYResolution;
        RECTL box = {(LONG)((int64_t)pf->leftMargin * r / 720), (LONG)((int64_t)pf->topMargin * r / 720),
                     (LONG)((int64_t)pf->printableWidth * r / 720), (LONG)((int64_t)pf->printableHeight * r / 720)};
        RECTL cell;
        if (AdjustClippingForNUP(umpd, &cell, &box)) box = cell;
        ok = PCLSetClipRectangle(umpd, box.left, box.top, box.right, box.bottom, 0);
    }
    // The glyphs were already rendered at the cell's size, so the page scale would shrink them a
    // second time.
    if (nup && scaled) ok = UndoScale(umpd) && ok;

    // 2. The colour.
    const DWORD rgb = (DWORD)(wm->red & 0xFF) | (DWORD)(wm->green & 0xFF) << 8 | (DWORD)(wm->blue & 0xFF) << 16;
    if (XL_IsColorDevice(umpd)) {
        // The raster operation stays 236 only on a grey device without WMF_SOLID.
        rop = 252;
        if (flags & WMF_SOLID) {
            ok = PCLSetColorSpace(umpd, XLCS_RGB) && ok;
            ok = PCLSetColorBrush(umpd, (BYTE)wm->red, (BYTE)wm->green, (BYTE)wm->blue) && ok;
            // Records the brush colour just sent, so the job's state agrees with the printer's.
            umpd->brushColor = rgb;
        } else {
            // The palette goes out whatever the cache says.
            umpd->colorSpace = XL_NOCOLOR;
            umpd->colorMapping = XL_NOCOLOR;
            umpd->paletteBits = XL_NOCOLOR;
            umpd->colorDepth = XL_NOCOLOR;
            ok = SetOneBitPalette(umpd, rgb, 0xFFFFFFu, XLCS_RGB) && ok;
            ok = PCLXL_SetWMPatternBrush(umpd, scaled) && ok;
            ok = PCLSetPaintTxMode(umpd, 1) && ok;
            ok = PCLSetSourceTxMode(umpd, 1) && ok;
        }
    } else {
        ok = PCLSetColorSpace(umpd, XLCS_GRAY) && ok;
        SetWaterMarkColor(umpd, rgb);
        if (flags & WMF_SOLID) rop = 252;
    }

    // 3. The font.
    ok = PCLSetROP(umpd, rop) && ok;
    // Bitmap glyphs were turned by GDI when they were rendered, so only outlines are turned by the
    // printer.
    if (!bitmap) ok = PCLSetCharAngle(umpd, a) && ok;
    WORD nameLength;
    const BYTE* name = fontName(umpd, &nameLength);
    // The size is given in device pixels: 36 points at 600 dpi give 300.
    ok = PCLSetFont(umpd, name, nameLength, (FLOAT)((double)dm->dm.dmYResolution * wm->size / 72), kSymbolSet) && ok;

    // 4. The text, one code per character.
    HGLOBAL h;
    CHARINFO* records = static_cast<CHARINFO*>(DRVMEM_AllocLocked((SIZE_T)count * sizeof(CHARINFO), &h));
    LONG sent = 0;
    if (records) {
        for (LONG i = 0; i < count; i++) records[i].code = wm->text[i];
        LONG cx = x + dx, cy = y + dy;
        // On a horizontal baseline only the x advances matter and on a vertical one only the y
        // advances; other angles need both arrays.
        auto text = [&](const CHARINFO* r, WORD n, const LONG* sx, const LONG* sy) {
            if (a == 0 || a == 180) return PCLText_X(umpd, r, n, sx);
            if (a == 90 || a == 270) return PCLText_Y(umpd, r, n, sy);
            return PCLText_XY(umpd, r, n, sx, sy);
        };
        if (!bitmap || !(dm->layoutFlags & kLargeWatermark)) {
            ok = PCLSetCursor(umpd, cx, cy) && ok;
            ok = text(records, (WORD)count, xs, ys) && ok;
        } else {
            for (LONG i = 0; i < count; i++) {
                ok = PCLSetCursor(umpd, cx, cy) && ok;
                // A repeated character reuses the glyph already under kBigCode: for LOOK the
                // printer gets L, O and K, and the second O prints without a new download.
                if (i == 0 || wm->text[i] != wm->text[i - 1]) {
                    ok = PCLBeginChar(umpd, name, nameLength) && ok;
                    // A character without ink (a space) must not print as the
                    // glyph code 65 held before it.
                    if (!PCL6_DownloadBitmapCharacter(umpd, hdc, 0, wm->text[i], TRUE))
                        ok = PCL6_DestroyBitmapChar(umpd, kBigCode) && ok;
                    ok = WriteOperator(umpd, XLOP_EndChar) && ok;
                    name = fontName(umpd, &nameLength);
                }
                records[i].code = kBigCode;
                // The cursor for this character is already set, so the advance takes effect with
                // the next one.
                cx += xs[i];
                cy += ys[i];
                ok = text(&records[i], 1, &xs[i], &ys[i]) && ok;
            }
            // After the loop the code still holds the last large glyph, which is replaced by an
            // empty one.
            ok = PCLBeginChar(umpd, name, nameLength) && PCL6_DestroyBitmapChar(umpd, kBigCode) &&
                 WriteOperator(umpd, XLOP_EndChar) && ok;
        }
        DRVMEM_Release(h);
        sent = 1;
    }

    // 5. Everything back as the page had it.
    ResetWaterMarkColor(umpd);
    // The scale undone before the colour was set is restored, so that what follows on the page is
    // placed in the cell again.
    if (nup && scaled) ok = RedoScale(umpd) && ok;
    if (nup) ok = WriteOperator(umpd, XLOP_SetClipToPage) && ok;
    return sent && ok ? 1 : 0;
}
