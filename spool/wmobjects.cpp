// The watermark in drawing-object mode: its brush, each glyph as a 1-bit
// image and their placements, queued as drawing objects for the printer's
// own renderer.
#include <cmath>
#include <cstring>
#include <vector>

#include "config/drvmem.h"
#include "config/textutil.h"
#include "shared/layout/layout.h"
#include "shared/pclxl/xlwriter.h"
#include "spool/sortfile.h"
#include "spool/spl.h"
#include "spool/spoolout.h"
#include "spool/watermark.h"
#include "spool/wmfont.h"
#include "gditext.h"

namespace {

// Draws the watermark text by handing the printer objects instead of a font: a colour brush, a
// 1-bit image for each visible glyph, and a table that says where the images go.
// HandleQLMWaterMark opens a printer device context, has EzCreateFont select the face into it,
// measures the unturned text, turns the starting point about the middle and then walks the text
// with a pen position. Glyph images get running numbers that the placement table refers to, and
// the table goes out last, once the count is known.
constexpr WORD kObjBrush = 122;
constexpr WORD kObjGlyph = 130;
constexpr WORD kObjPlacements = 131;
constexpr DWORD kBrushBlock = 88;
constexpr DWORD kGlyphHeader = 26;
constexpr DWORD kPlacement = 12;

// The low byte goes first: 0x8800 at offset 0 becomes 00 88 00 00. The vector must already reach
// at + 4, as nothing grows here.
void put32(std::vector<BYTE>& v, size_t at, DWORD x) {
    for (int i = 0; i < 4; i++) v[at + i] = (BYTE)(x >> (8 * i));
}
void put16(std::vector<BYTE>& v, size_t at, WORD x) {
    v[at] = (BYTE)x;
    v[at + 1] = (BYTE)(x >> 8);
}

}  // namespace

// A device context on the job's printer, from the profile's "devices"
// entry (driver up to the first comma, then the port); NULL without one.
HDC CreatePrinterDC(UMPDDATA* umpd) {
    WCHAR printer[MAX_PATH], entry[MAX_PATH] = {};
    DRVDEVMODE* dm = XL_DevMode(umpd);
    if (!dm || !ENV_GetDeviceName(dm, printer, MAX_PATH)) return 0;
    if (!GetProfileStringW(u"devices", printer, u"", entry, MAX_PATH) || !entry[0]) return 0;
    WCHAR driver[MAX_PATH] = {}, port[MAX_PATH] = {};
    // An entry such as winspool,Ne01:,15,45 yields driver winspool and port Ne01:. The bounds on d
    // and p leave room for the terminating zero that the cleared arrays supply.
    size_t i = 0, d = 0, p = 0;
    while (entry[i] && entry[i] != u',' && d + 1 < MAX_PATH) driver[d++] = entry[i++];
    if (entry[i] == u',') i++;
    while (entry[i] && entry[i] != u',' && entry[i] != u' ' && p + 1 < MAX_PATH) port[p++] = entry[i++];
    return CreateDCW(driver, printer, port, nullptr);
}

// Selects a new font into dc and returns the one it replaced, so 0 means failure, and the caller
// must select the old font back and delete the new one. The height is in tenths of a point.
HFONT EzCreateFont(UMPDDATA* umpd, HDC dc, LPCWSTR face, LONG height, LONG width, DWORD attributes,
                   BOOL logicalResolution) {
    if (!dc || !face) return 0;
    // World transforms need advanced mode. Clearing the transform and both origins keeps earlier
    // settings of dc from shifting or scaling the glyphs.
    SetGraphicsMode(dc, GM_ADVANCED);
    ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    double resolution;
    if (logicalResolution) {
        resolution = GetDeviceCaps(dc, LOGPIXELSY);
    } else {
        int mm = GetDeviceCaps(dc, VERTSIZE);
        // 6600 rows over 279 mm give about 601 rows per inch. A reported height of 0 mm ends in
        // lfHeight 0, which leaves the size to GDI.
        resolution = mm ? GetDeviceCaps(dc, VERTRES) * 25.4 / mm : 0;
    }
    height = ScaleNupHt(umpd, height);
    LOGFONTW lf{};
    // A height of 480 (48 points) at 600 dpi gives 480 * 600 / 72 / 10 = 400. The negative sign
    // asks GDI for character height, without internal leading.
    lf.lfHeight = -(LONG)std::floor(std::fabs(height * resolution / 72) / 10 + 0.5);
    lf.lfWidth = width;
    lf.lfWeight = (attributes & 1) ? 700 : 0;
    lf.lfItalic = (attributes & 2) ? 1 : 0;
    lf.lfUnderline = (attributes & 4) ? 1 : 0;
    lf.lfStrikeOut = (attributes & 8) ? 1 : 0;
    lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    HFONT font = CreateFontIndirectW(&lf);
    if (!font) return 0;
    return (HFONT)SelectObject(dc, font);
}

LONG HandleQLMWaterMark(UMPDDATA* umpd) {
    WATERMARKINFO* wm = WM_Info(umpd);
    DRVDEVMODE* dm = XL_DevMode(umpd);
    if (!wm || !dm) return 0;
    const BOOL recording = SORT_IsRecording(umpd);
    if (recording) SORTWriteTags(umpd, SORTTAG_WMHEADER);
    LONG result = 1;
    HDC dc = CreatePrinterDC(umpd);
    if (dc) {
        result = 0;
        std::vector<BYTE> brush(kBrushBlock, 0);
        put32(brush, 0, 0x8800);
        // Red sits in the lowest byte: red 255, green 128, blue 0 gives 0x000080FF.
        put32(brush, 8, (DWORD)(wm->red & 0xFF) | (DWORD)(wm->green & 0xFF) << 8 | (DWORD)(wm->blue & 0xFF) << 16);
        // A drawing object that cannot be queued fails the watermark.
        bool written = DevWriteQLM(umpd, brush.data(), kBrushBlock, kObjBrush) != FALSE;

        const LAYOUT* L = SPL_Layout(umpd);
        const PAPERFORMAT* pf = reinterpret_cast<const PAPERFORMAT*>(umpd->paperFormat);
        // Converts 1/1440 inch to device dots: 11520 at 600 dpi is 4800. The product is taken in
        // 64 bits so that it cannot overflow before the division. The text is laid out around cx
        // and cy.
        const LONG cx = ScaleNupPosX(umpd, (LONG)((int64_t)pf->printableWidth * dm->dm.dmPrintQuality / 1440),
                                     L->rotationIndex);
        const LONG cy = ScaleNupPosY(umpd, (LONG)((int64_t)pf->printableHeight * dm->dm.dmYResolution / 1440),
                                     L->rotationIndex);
        HFONT previous = EzCreateFont(umpd, dc, wm->face, wm->size * 10, 0, 0, TRUE);
        const size_t n = wideLen(wm->text, WM_TEXTCHARS - 1);
        if (previous) {
            const MAT2 identity = WM_TurnMatrix(0);
            LONG width = 0;
            for (size_t i = 0; i < n; i++) {
                GLYPHMETRICS gm{};
                if (GetGlyphOutlineW(dc, wm->text[i], GGO_METRICS, &gm, 0, nullptr, &identity) != GDI_ERROR &&
                    gm.gmCellIncX > 0)
                    width += gm.gmCellIncX;
            }
            TEXTMETRICW tm{};
            GetTextMetricsW(dc, &tm);
            width = ScaleNupHt(umpd, width);
            const LONG height = ScaleNupHt(umpd, tm.tmHeight);
            // x0 is the left end of the unturned text and y0 its baseline: with cy 3000, height
            // 400 and ascent 320, y0 is 3120.
            const LONG x0 = cx - width / 2, y0 = cy - (height / 2 - tm.tmAscent);
            const double a = wm->angle / 10.0 * WM_Pi / 180, c = std::cos(a), s = std::sin(a);
            // Turns the start of the baseline about (cx, y0), with y growing downward. For cx
            // 2400, x0 1900, y0 3120 and 90 degrees (angle 900), the start moves to (2400, 3620).
            const LONG sx = (LONG)(cx - (cx - x0) * c), sy = (LONG)(y0 + (cx - x0) * s);
            const MAT2 turn = WM_TurnMatrix(a);
            // The first 12 bytes are reserved for the start point and the glyph count, which are
            // filled in after the loop.
            std::vector<BYTE> places(12, 0);
            LONG penX = sx, penY = sy, glyphs = 0;
            result = 1;
            for (size_t i = 0; i < n && result; i++) {
                GLYPHMETRICS gm{};
                DWORD size = GetGlyphOutlineW(dc, wm->text[i], GGO_BITMAP, &gm, 0, nullptr, &turn);
                if (size == GDI_ERROR) {
                    result = 0;
                    break;
                }
                // A blank such as a space moves the pen but takes no image, number or placement.
                if (size == 0) {
                    penX += gm.gmCellIncX;
                    penY += gm.gmCellIncY;
                    continue;
                }
                std::vector<BYTE> bits(size);
                if (GetGlyphOutlineW(dc, wm->text[i], GGO_BITMAP, &gm, size, bits.data(), &turn) == GDI_ERROR) {
                    result = 0;
                    break;
                }
                // GDI pads bitmap rows to 4 bytes, while the object packs them to whole bytes: 35
                // pixels take 8 bytes in bits and 5 in glyph.
                const DWORD rowBytes = (gm.gmBlackBoxX + 7) / 8, stride = (gm.gmBlackBoxX + 31) / 32 * 4;
                if ((uint64_t)stride * gm.gmBlackBoxY > size) {
                    result = 0;
                    break;
                }
                const DWORD packed = rowBytes * gm.gmBlackBoxY;
                std::vector<BYTE> glyph(kGlyphHeader + packed, 0);
                put32(glyph, 4, packed);
                put16(glyph, 12, wm->text[i]);
                put16(glyph, 14, (WORD)glyphs);
                put32(glyph, 16, gm.gmBlackBoxX);
                put32(glyph, 20, gm.gmBlackBoxY);
                for (UINT r = 0; r < gm.gmBlackBoxY; r++)
                    std::memcpy(&glyph[kGlyphHeader + (size_t)r * rowBytes], &bits[(size_t)r * stride], rowBytes);
                // The write stands before && so that it still runs after an earlier one has
                // failed; written only remembers the failure.
                written = DevWriteQLM(umpd, glyph.data(), (DWORD)glyph.size(), kObjGlyph) && written;
                const size_t at = places.size();
                places.resize(at + kPlacement);
                put32(places, at, (DWORD)(penX + gm.gmptGlyphOrigin.x));
                // The glyph origin is measured upward from the baseline, but page y grows
                // downward, hence the subtraction.
                put32(places, at + 4, (DWORD)(penY - gm.gmptGlyphOrigin.y));
                put32(places, at + 8, (DWORD)glyphs);
                penX += gm.gmCellIncX;
                penY += gm.gmCellIncY;
                glyphs++;
            }
            put32(places, 0, (DWORD)sx);
            put32(places, 4, (DWORD)sy);
            put32(places, 8, (DWORD)glyphs);
            // While recording, the table goes into the sort file inside the tagged section;
            // otherwise it is queued directly as its own object.
            written = (recording ? SORTRecordWrite(umpd, places.data(), (DWORD)places.size())
                                 : DevWriteQLM(umpd, places.data(), (DWORD)places.size(), kObjPlacements)) &&
                      written;
            // The old font must be selected back first, because GDI does not delete a font that is
            // still selected.
            DeleteObject(SelectObject(dc, previous));
        }
        if (!written) result = 0;
        DeleteDC(dc);
    }
    if (recording) SORTWriteTags(umpd, SORTTAG_ENDSECTION);
    return result;
}
