// TrueType bitmap download: the 24-byte header of each bitmap PCL XL font
// and each glyph as GDI renders it, thickened for simulated bold and
// reduced under N-up.
#include <algorithm>
#include <cstring>
#include <vector>

#include "config/drvmem.h"
#include "fonts/ttdownload.h"
#include "render/raster/raster.h"
#include "shared/layout/layout.h"
#include "shared/pclxl/xlwriter.h"

namespace {

const LAYOUT* layoutOf(PDEV* pdev) { return reinterpret_cast<const LAYOUT*>(pdev->layout); }

// The widest bitmap a character header can describe.
constexpr LONG kMaxSide = 0xFFFF;

// Big-endian 32-bit words of a row.
inline DWORD readWord(const BYTE* p) { return SFNT_DWord(p); }
// ORs instead of storing, because a word of the thickened bitmap collects bits from several source
// rows and from the carry of the word to its left.
inline void orWord(BYTE* p, DWORD v) {
    p[0] |= (BYTE)(v >> 24);
    p[1] |= (BYTE)(v >> 16);
    p[2] |= (BYTE)(v >> 8);
    p[3] |= (BYTE)v;
}

}  // namespace

// Sends a fixed 24-byte header and closes it at once, as each glyph follows later through
// DownloadTTBitmapChar. The font name must already be in pdev->fontNameBuf. Both resolutions go
// out high byte first, so 600 becomes 0x02, 0x58.
LONG DownloadTTBitmapFont(PDEV* pdev, NTFONTINFO* info, LONG n) {
    if (!pdev || !info || !info->metrics) return 0;
    const DRVDEVMODE* dm = XL_DevMode(pdev);
    const LAYOUT* L = layoutOf(pdev);
    BYTE orientation = 0;
    // The orientation byte stays 0 unless N-up is active and the page is rotated.
    if (L->nupCount >= 0 && L->rotationIndex != 0) orientation = L->psi.orientation == PSI_LANDSCAPE ? 1 : 3;
    const WORD xres = dm ? (WORD)dm->dm.dmPrintQuality : 0, yres = dm ? (WORD)dm->dm.dmYResolution : 0;
    const BYTE header[24] = {0x00, orientation, 0x02, 0x75, 0xFE, 0x00, 0x10, 0x00,
                             'B',  'R',         0x00, 0x00, 0x00, 0x04, (BYTE)(xres >> 8), (BYTE)xres,
                             (BYTE)(yres >> 8), (BYTE)yres, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
    PCLBeginFontHeader(pdev, reinterpret_cast<const BYTE*>(pdev->fontNameBuf), (WORD)std::strlen(pdev->fontNameBuf), 0);
    PCLReadFontHeader(pdev, sizeof header);
    WriteEmbedHeader(pdev, sizeof header);
    DevWrite(pdev, header, sizeof header);
    WriteOperator(pdev, XLOP_EndFontHeader);
    pdev->devFontSelected = 0;
    pdev->fontSize = 0;
    return 1;
}

// Works in 64 bits because s can reach 32, and shifting a 32-bit value by its full width is
// undefined. With value 1 and n = 2, value stays 1 and carry becomes 0xC0000000, the two pixels
// that belong at the left of the next word.
void DwShiftAndCarry(DWORD* value, DWORD* carry, LONG n, LONG) {
    const ULONGLONG v = *value;
    ULONGLONG out = v, spill = 0;
    for (LONG s = 1; s <= n && s <= 32; s++) {
        out |= v >> s;
        spill |= (v << (32 - s)) & 0xFFFFFFFFull;
    }
    *value = (DWORD)out;
    *carry = (DWORD)spill;
}

GLYPHBITS* EmboldenBitmap(PDEV* pdev, NTFONTINFO* info, const GLYPHBITS* bits, LONG* width, LONG* height) {
    if (!pdev || !info || !bits || !width || !height || *width <= 0 || *height <= 0) return nullptr;
    const DRVDEVMODE* dm = XL_DevMode(pdev);
    const LONG yres = dm ? dm->dm.dmYResolution : 0;
    // No thickening is defined without a usable resolution or a size.
    if (yres <= 0 || yres > 60000 || info->pointSize <= 0) return nullptr;
    // The thickness n grows with the point size and is rounded up. At 600 dpi a is 400, so a
    // pointSize of 1200 gives n = 3. The limit of 60000 on yres above keeps a from becoming 0.
    const LONG a = (60000 / yres) * 4;
    LONG n = (info->pointSize + a - 1) / a;
    // DwShiftAndCarry can spill into one following word only, so the smear may not exceed 32
    // pixels.
    if (n > 32) n = 32;
    const LONG w = *width, h = *height;
    const LONGLONG srcRow = (w + 7) / 8, srcWords = (w + 31) / 32;
    // The smear adds n columns but only n - 1 rows, since row copies start at offset 0. A glyph 30
    // wide and 20 high with n = 3 needs two words per row and 22 rows.
    const LONGLONG outWords = ((LONGLONG)w + n + 31) / 32, outH = (LONGLONG)h + n - 1;
    if (outWords * 32 > kMaxSide || outH > kMaxSide) return nullptr;
    const size_t outRow = (size_t)outWords * 4;
    GLYPHBITS* out = static_cast<GLYPHBITS*>(
        DRVMEM_AllocLocked(offsetof(GLYPHBITS, aj) + outRow * (size_t)outH));
    // Source rows are padded to bytes, not words. Copying each into this buffer lets whole words
    // be read without running into the next row or past the last one.
    std::vector<BYTE> row((size_t)srcWords * 4);
    if (!out) return nullptr;
    out->ptlOrigin = bits->ptlOrigin;
    for (LONG k = 0; k < h; k++) {
        std::fill(row.begin(), row.end(), 0);
        std::memcpy(row.data(), bits->aj + (size_t)k * (size_t)srcRow, (size_t)srcRow);
        for (LONG j = 0; j < n; j++) {
            // Source row k is merged into output rows k to k + n - 1, which thickens the glyph
            // downwards.
            BYTE* dst = out->aj + (size_t)(k + j) * outRow;
            for (LONGLONG x = 0; x < srcWords; x++) {
                DWORD v = readWord(row.data() + 4 * x), carry = 0;
                DwShiftAndCarry(&v, &carry, n, 32);
                orWord(dst + 4 * x, v);
                // When source and output have equally many words, the last word has no successor
                // to take a carry.
                if (x + 1 < outWords) orWord(dst + 4 * (x + 1), carry);
            }
        }
    }
    *width = (LONG)(outWords * 32);
    *height = (LONG)outH;
    // The reported width is a multiple of 32, so the caller's (w + 7) / 8 yields exactly this
    // copy's row length.
    out->sizlBitmap = SIZEL{*width, *height};
    return out;
}

DWORD DownloadTTBitmapChar(PDEV* pdev, NTFONTINFO* info, CHARINFO* ch, JOBFONT* font, LONG n) {
    if (!pdev || !info || !ch || !ch->glyphPos || !info->fontObj) return 0;
    const GLYPHBITS* gb = nullptr;
    // Bits already attached to the glyph position are used first; otherwise GDI is asked for them
    // by glyph handle.
    if (ch->glyphPos->pgdf && ch->glyphPos->pgdf->pgb) {
        gb = ch->glyphPos->pgdf->pgb;
    } else {
        HGLYPH hg = ch->glyphPos->hg;
        PVOID data = nullptr;
        if (FONTOBJ_cGetGlyphs(info->fontObj, FO_GLYPHBITS, 1, &hg, &data) != 1 || !data) return 0;
        gb = static_cast<const GLYPHDATA*>(data)->gdf.pgb;
    }
    if (!gb) return 0;
    LONG w = gb->sizlBitmap.cx, h = gb->sizlBitmap.cy;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return 0;
    POINTL origin = gb->ptlOrigin;
    const BYTE* rows = gb->aj;

    GLYPHBITS* bold = nullptr;
    if (info->simulation & NTFONT_SIMBOLD) {
        LONG bw = w, bh = h;
        // A NULL result is not an error: the glyph is then sent unthickened.
        bold = EmboldenBitmap(pdev, info, gb, &bw, &bh);
        if (bold) {
            rows = bold->aj;
            w = bw;
            h = bh;
        }
    }
    BYTE* reduced = nullptr;
    // Origin and bitmap must shrink together or the glyph would sit off its baseline. ScaleBitmap
    // also updates w and h.
    if (layoutOf(pdev)->nupCount >= 0) {
        origin.x = ScaleNupWd(pdev, origin.x);
        origin.y = ScaleNupHt(pdev, origin.y);
        reduced = ScaleBitmap(pdev, rows, &w, &h);
        if (!reduced) {
            DRVMEM_FreeLocked(bold);
            return 0;
        }
        rows = reduced;
    }

    const DWORD data = (DWORD)h * (DWORD)((w + 7) / 8);
    // GDI's y axis points down, so an origin of -12 becomes a top of 12 above the baseline.
    const SHORT top = (SHORT)-origin.y;
    const BYTE head[10] = {0x00, 0x00, (BYTE)((WORD)origin.x >> 8), (BYTE)origin.x, (BYTE)((WORD)top >> 8), (BYTE)top,
                           (BYTE)(w >> 8), (BYTE)w, (BYTE)(h >> 8), (BYTE)h};
    // The length announced here and in the embed header must equal the 10 header bytes plus the
    // rows written below.
    PCLReadChar(pdev, ch->code, 10 + data);
    WriteEmbedHeader(pdev, 10 + data);
    DevWrite(pdev, head, 10);
    for (DWORD at = 0; at < data;) {
        // Rows go out in pieces of at most 16384 bytes: 40000 bytes are sent as 16384, 16384 and
        // 7232.
        const DWORD piece = data - at < 16384 ? data - at : 16384;
        DevWrite(pdev, rows + at, (LONG)piece);
        at += piece;
    }
    // rows may point into either block, so both are released only after the last write.
    DRVMEM_FreeLocked(reduced);
    DRVMEM_FreeLocked(bold);
    return data;
}
