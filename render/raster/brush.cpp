// Pattern and hatch brushes: GDI's brush bitmap kept as a realized brush,
// and sent to the printer as a PCL XL raster pattern when a fill uses it.
#include <cstdlib>
#include <cstring>

#include "shared/imaging/colorcc.h"
#include "render/paths.h"
#include "shared/pclxl/xlwriter.h"

namespace {

// The next unused pattern number; 0 means "not yet defined", so it is
// skipped when the counter wraps.
WORD takePatternNumber(PDEV* pdev) {
    if (!pdev->nextPatternId) pdev->nextPatternId = 1;
    return pdev->nextPatternId++;
}

LONG bitsPerRow(ULONG format, LONG width) {
    switch (format) {
    case BMF_1BPP: return width;
    case BMF_4BPP: return width * 4;
    case BMF_16BPP:
    case BMF_24BPP:
    case BMF_32BPP: return width * 24;
    default: return width * 8;
    }
}

DWORD pixel24(const BYTE* p) { return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16); }

DWORD colorDistance(DWORD a, DWORD b) {
    DWORD d = 0;
    for (int i = 0; i < 3; i++) d += (DWORD)std::abs((int)((a >> (8 * i)) & 0xFF) - (int)((b >> (8 * i)) & 0xFF));
    return d;
}

BOOL sendTwoColors(PDEV* pdev, DWORD c0, DWORD c1) {
    if (XL_IsColorDevice(pdev)) return SetOneBitPalette(pdev, c0, c1, XLCS_RGB);
    return SetOneBitPalette(pdev, XL_GrayOf(pdev, c0), XL_GrayOf(pdev, c1), XLCS_GRAY);
}

// The 256-entry palette of an 8-bit pattern; entries the brush lacks are 0.
BOOL send8BitPalette(PDEV* pdev, const REALIZEDBRUSH* rb) {
    DRVCC_SetObjectType(pdev, 5);
    const DWORD* pal = RBrushPalette(rb);
    const LONG count = rb->paletteCount;
    BYTE data[256 * 3];
    if (XL_IsColorDevice(pdev)) {
        for (int i = 0; i < 256; i++) {
            DWORD c = i < count ? pal[i] : 0;
            data[3 * i] = (BYTE)c;
            data[3 * i + 1] = (BYTE)(c >> 8);
            data[3 * i + 2] = (BYTE)(c >> 16);
        }
        return PCLSetPalette(pdev, XLCS_RGB, 2, data, 768);
    }
    for (int i = 0; i < 256; i++) data[i] = i < count ? XL_GrayOf(pdev, pal[i]) : 0;
    return PCLSetPalette(pdev, XLCS_GRAY, 2, data, 256);
}

}  // namespace

BOOL PDLRealizeBrush(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ* pxlo, ULONG iHatch,
                     PDEV* pdev) {
    if (!pbo || !psoPattern || !pdev) return FALSE;
    const LONG width = psoPattern->sizlBitmap.cx, height = psoPattern->sizlBitmap.cy;
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return FALSE;
    const ULONG format = psoPattern->iBitmapFormat;
    const bool converted = format == BMF_16BPP || format == BMF_32BPP;
    const LONGLONG rowBytes = ((LONGLONG)bitsPerRow(format, width) + 31) / 32 * 4;
    const LONGLONG bitsSize = rowBytes * height;
    const LONG palCount = (pxlo && (pxlo->flXlate & XO_TABLE) && pxlo->pulXlate) ? (LONG)pxlo->cEntries : 0;
    const LONGLONG palOffset = (LONGLONG)RBRUSH_HEADER + (bitsSize > 4 ? bitsSize : 4);
    const LONGLONG total = palOffset + 4LL * palCount;
    if (palCount < 0 || palCount > 0x10000 || total > 0x7FFFFFFF) return FALSE;

    REALIZEDBRUSH* rb = static_cast<REALIZEDBRUSH*>(BRUSHOBJ_pvAllocRbrush(pbo, (ULONG)total));
    if (!rb) return FALSE;
    pdev->patternId = takePatternNumber(pdev);
    rb->patternNumber = 0;
    rb->hatchField = (LONG)iHatch + RBRUSH_HATCHBASE;
    rb->paletteCount = palCount;
    rb->paletteOffset = (LONG)palOffset;
    rb->bytesPerRow = psoPattern->lDelta < 0 ? -psoPattern->lDelta : psoPattern->lDelta;
    rb->width = width;
    rb->height = height;
    rb->flags = psoPattern->fjBitmap;
    DWORD* pal = reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(rb) + palOffset);
    for (LONG i = 0; i < palCount; i++) pal[i] = pxlo->pulXlate[i];

    if (converted) {
        // The rows are rebuilt at 3 bytes a pixel, top row first, so their
        // stride is that of the rebuilt rows, not the source's.
        rb->format = BMF_24BPP;
        rb->flags |= RBRUSH_TOPDOWN;
        rb->bytesPerRow = (LONG)rowBytes;
        const BYTE* row = static_cast<const BYTE*>(psoPattern->pvScan0);
        BYTE* out = rb->bits;
        for (LONG y = 0; row && y < height; y++, row += psoPattern->lDelta) {
            BYTE* o = out + (size_t)y * (size_t)rowBytes;
            for (LONG x = 0; x < width; x++) {
                ULONG v;
                if (format == BMF_16BPP) {
                    WORD w;
                    std::memcpy(&w, row + 2 * (size_t)x, 2);
                    v = w;
                } else {
                    std::memcpy(&v, row + 4 * (size_t)x, 4);
                }
                ULONG c = XLATEOBJ_iXlate(pxlo, v);
                *o++ = (BYTE)c;
                *o++ = (BYTE)(c >> 8);
                *o++ = (BYTE)(c >> 16);
            }
        }
    } else {
        rb->format = (LONG)format;
        // Never more than the surface holds.
        LONGLONG n = bitsSize;
        if (psoPattern->cjBits < n) n = psoPattern->cjBits;
        if (psoPattern->pvBits && n > 0) std::memcpy(rb->bits, psoPattern->pvBits, (size_t)n);
    }
    pbo->pvRbrush = rb;
    return TRUE;
}

int PCLNTWritePattern(PDEV* pdev, REALIZEDBRUSH* rb, DWORD* color0, DWORD* color1) {
    if (!pdev || !rb) return 0;
    const LONG w = rb->width, h = rb->height, bpr = rb->bytesPerRow;
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF || bpr <= 0) return 0;
    // The rows must lie inside the bits area of the record.
    const LONGLONG area = (LONGLONG)rb->paletteOffset - (LONGLONG)RBRUSH_HEADER;
    if ((LONGLONG)bpr * h > area) return 0;
    const DWORD* pal = RBrushPalette(rb);
    DWORD c0 = 0, c1 = 0;
    LONG perByte;
    switch (rb->format) {
    case BMF_1BPP:
        if ((w + 7) / 8 > bpr) return 0;
        c0 = rb->paletteCount > 0 ? pal[0] : 0;
        c1 = rb->paletteCount > 1 ? pal[1] : 0;
        sendTwoColors(pdev, c0, c1);
        perByte = 8;
        break;
    case BMF_8BPP:
        if (w > bpr) return 0;
        send8BitPalette(pdev, rb);
        perByte = 1;
        break;
    case BMF_24BPP: {
        if (3LL * w > bpr) return 0;
        const BYTE* bits = rb->bits;
        c0 = c1 = pixel24(bits);
        for (LONG y = 0; y < h && c1 == c0; y++)
            for (LONG x = 0; x < w; x++) {
                DWORD c = pixel24(bits + (size_t)y * bpr + 3 * (size_t)x);
                if (c != c0) {
                    c1 = c;
                    break;
                }
            }
        sendTwoColors(pdev, c0, c1);
        // Sent as 1-bit rows against the two-entry palette.
        perByte = 8;
        break;
    }
    default:
        return 0;
    }
    if (color0) *color0 = c0;
    if (color1) *color1 = c1;

    BOOL defined = FALSE;
    BOOL ok = TRUE;
    if (pdev->patternId == 0 || pdev->patternId != rb->patternNumber) {
        // A brush defined for the first time takes a number of its own, so
        // two brushes never share one and an older brush cannot be taken
        // for the pattern the printer holds.
        if (!rb->patternNumber) rb->patternNumber = takePatternNumber(pdev);
        pdev->patternId = rb->patternNumber;
        const DRVDEVMODE* dm = XL_DevMode(pdev);
        const WORD emu = dm ? (WORD)(dm->emulation & ~0x4000u) : 0;
        if (emu != 4 && emu != 0x8004) {
            // Nothing of the pattern is in the printer.
            pdev->patternId = 0;
            return 0;
        }
        const bool hatch = rb->hatchField >= 7 && rb->hatchField <= 12;
        const WORD dw = (WORD)(hatch ? w : 4 * w), dh = (WORD)(hatch ? h : 4 * h);
        ok = PCLBeginRastPattern(pdev, (WORD)w, (WORD)h, dw, dh, RBRUSH_DEFINEID, 0);
        const LONG rowBytes = (w + perByte - 1) / perByte;
        const LONG pad = (4 - rowBytes % 4) % 4;
        pdev->imageBytes = (DWORD)(rowBytes + pad) * (DWORD)h;
        pdev->imageRows = (WORD)h;
        ok = PCLReadRastPattern(pdev, 0, (WORD)h, 0) && ok;
        // The whole length: a pattern of more than 64 KB must not lose it.
        ok = WriteEmbedHeader(pdev, pdev->imageBytes) && ok;
        BYTE* line = static_cast<BYTE*>(std::calloc((size_t)(rowBytes + pad), 1));
        if (!line) return 0;
        const bool topDown = (rb->flags & RBRUSH_TOPDOWN) != 0;
        for (LONG y = 0; y < h; y++) {
            const BYTE* src = topDown ? rb->bits + (size_t)y * bpr : rb->bits + (size_t)(h - 1 - y) * bpr;
            if (rb->format == BMF_24BPP) {
                std::memset(line, 0, (size_t)rowBytes);
                for (LONG x = 0; x < w; x++) {
                    DWORD c = pixel24(src + 3 * (size_t)x);
                    // A third colour takes the nearer of the two.
                    bool one = c != c0 && (c == c1 || colorDistance(c, c1) < colorDistance(c, c0));
                    if (one) line[x / 8] |= (BYTE)(0x80u >> (x % 8));
                }
            } else {
                std::memcpy(line, src, (size_t)rowBytes);
            }
            ok = DevWrite(pdev, line, rowBytes + pad) && ok;
        }
        std::free(line);
        ok = WriteOperator(pdev, XLOP_EndRastPattern) && ok;
        defined = TRUE;
    }
    if (defined || pdev->brushSource != XLKIND_PATTERN) ok = PCLSetPatternBrush(pdev, XLKIND_PATTERN) && ok;
    return 1;
}
