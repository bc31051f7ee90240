// Bitmap surfaces in memory and the recording blit engine.
#include "gdibits.h"

#include <cstdlib>
#include <cstring>

namespace {
// Answers blit calls by logging them and returning a preset result, and allocates the surfaces
// they work on. The three engine entries share record and g_result; PLAT_EngReset clears the log
// and chooses the result. PLAT_NewBitmap sizes rows with PLAT_BitmapStride.
PLAT_EngLog g_log;
BOOL g_result = TRUE;

void record(int which, ROP4 rop4, SURFOBJ* src) {
    g_log.last = which;
    g_log.count[which]++;
    g_log.rop4 = rop4;
    g_log.source = src;
}

// Bits per pixel, indexed by format; entry 0 only fills the place below BMF_1BPP.
const int kDepth[] = {0, 1, 4, 8, 16, 24, 32};
}  // namespace

extern "C" {
BOOL WINAPI EngBitBlt(SURFOBJ*, SURFOBJ* psoSrc, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
                      POINTL*, ROP4 rop4) {
    record(PLAT_ENG_BITBLT, rop4, psoSrc);
    return g_result;
}

BOOL WINAPI EngStretchBlt(SURFOBJ*, SURFOBJ* psoSrc, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                          RECTL*, RECTL*, POINTL*, ULONG) {
    record(PLAT_ENG_STRETCHBLT, 0xCCCC, psoSrc);
    return g_result;
}

BOOL WINAPI EngStretchBltROP(SURFOBJ*, SURFOBJ* psoSrc, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                             RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD rop4) {
    record(PLAT_ENG_STRETCHBLTROP, rop4, psoSrc);
    return g_result;
}
}

const PLAT_EngLog* PLAT_EngCalls(void) { return &g_log; }

void PLAT_EngReset(BOOL result) {
    std::memset(&g_log, 0, sizeof g_log);
    g_result = result;
}

LONG PLAT_BitmapStride(LONG width, ULONG format) {
    if (width <= 0 || format < BMF_1BPP || format > BMF_32BPP) return 0;
    // 10 pixels of 24 bits are 240 bits, which round up to 8 words, 32 bytes.
    long long bits = (long long)width * kDepth[format];
    return (LONG)((bits + 31) / 32 * 4);
}

SURFOBJ* PLAT_NewBitmap(LONG width, LONG height, ULONG format, BOOL topDown, ULONG cjRle) {
    if (width <= 0 || height <= 0) return nullptr;
    LONG stride = 0;
    size_t size;
    if (format == BMF_4RLE || format == BMF_8RLE) {
        // At least one byte, since calloc may answer a zero size with NULL, which would pass for a
        // failure.
        size = cjRle ? cjRle : 1;
    } else {
        stride = PLAT_BitmapStride(width, format);
        if (!stride) return nullptr;
        size = (size_t)stride * (size_t)height;
    }
    SURFOBJ* so = static_cast<SURFOBJ*>(std::calloc(1, sizeof(SURFOBJ)));
    BYTE* bits = static_cast<BYTE*>(std::calloc(1, size));
    if (!so || !bits) {
        std::free(so);
        std::free(bits);
        return nullptr;
    }
    so->sizlBitmap.cx = width;
    so->sizlBitmap.cy = height;
    so->cjBits = (ULONG)size;
    so->pvBits = bits;
    so->iBitmapFormat = format;
    so->iType = STYPE_BITMAP;
    if (topDown || !stride) {
        so->pvScan0 = bits;
        so->lDelta = stride;
        so->fjBitmap = topDown ? BMF_TOPDOWN : 0;
    } else {
        // With a stride of 32 and 3 rows, the first scan is at byte 64 and lDelta steps back by
        // 32.
        so->pvScan0 = bits + (size_t)stride * (size_t)(height - 1);
        so->lDelta = -stride;
    }
    return so;
}

void PLAT_FreeBitmap(SURFOBJ* pso) {
    if (!pso) return;
    // Frees pvBits, the start of the block; pvScan0 may point inside it.
    std::free(pso->pvBits);
    std::free(pso);
}
