// Bitmap stretchers: each writes the rows of the open image from the source
// surface, resampled to the image's SourceWidth x SourceHeight.
#include <cstring>
#include <utility>

#include "render/raster.h"
#include "render/rastcomp.h"

namespace {
// Source pixel x of a row, by bits per pixel: an index or an RGB value.
ULONG pixelAt(const BYTE* row, LONG x, int depth) {
    switch (depth) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    case 8: return row[x];
    case 16: return row[2 * x] | (row[2 * x + 1] << 8);
    case 24: return row[3 * x] | (row[3 * x + 1] << 8) | ((ULONG)row[3 * x + 2] << 16);
    default: return row[4 * x] | (row[4 * x + 1] << 8) | ((ULONG)row[4 * x + 2] << 16);
    }
}

// Nearest-neighbour resampling for every path where the printer receives
// indexes, gray or RGB pixels.
int SampleStretch(PDEV* pdev, StretchInfo* si, const ULONG* table) {
    SURFOBJ* so = si->srcSurface;
    int depth = BMF2Depth[so->iBitmapFormat];
    BOOL color = XL_IsColorDevice(pdev);
    LONG outW = pdev->imageRows ? (LONG)(pdev->imageBytes / pdev->imageRows) : 0;
    LONG cols = si->ratioX == 1000 ? si->dstWidth : 0;
    WORD rows = pdev->imageRows;
    // The output width in pixels is that of the image (SourceWidth).
    LONG srcW = si->srcWidth, srcH = si->srcHeight;
    LONG imgW = si->ratioX == 1000 && si->ratioY == 1000 ? srcW : si->dstWidth;
    (void)cols;
    if (imgW <= 0 || !rows) return -1;
    DWORD need = PDL_MaxDeltaRowSize((DWORD)outW);
    if (!pdev->rowBuf && !AllocateScanBuffers(pdev, need)) return -1;
    if (pdev->cacheValid) std::memset(XL_Block(pdev->seedRow), 0, pdev->scanBufSize);
    BYTE* out = static_cast<BYTE*>(XL_Block(pdev->rowBuf));
    LONG surfW = so->sizlBitmap.cx;
    BOOL swap = si->xlate && (si->xlate->flXlate & 7) != XO_TRIVIAL;
    int written = 0;
    for (LONG y = 0; y < rows; y++) {
        LONG sy = si->srcTop + (LONG)((long long)y * srcH / rows) + si->clipSkipY;
        const BYTE* src = SourceRow(si, sy);
        if (!src) return -1;
        std::memset(out, 0, (size_t)outW);
        for (LONG x = 0; x < imgW; x++) {
            LONG sx = si->srcLeft + (LONG)((long long)(x + si->clipSkipX) * srcW / imgW);
            if (sx < 0) sx = 0;
            if (sx >= surfW) sx = surfW - 1;
            ULONG p = pixelAt(src, sx, depth);
            switch (depth) {
            case 1: out[x >> 3] |= (BYTE)(p << (7 - (x & 7))); break;
            case 4: out[x >> 1] |= (BYTE)((x & 1) ? p : p << 4); break;
            case 8:
            case 16: out[x] = (BYTE)p; break;
            default:
                if (color) {
                    BYTE b0 = (BYTE)p, b1 = (BYTE)(p >> 8), b2 = (BYTE)(p >> 16);
                    if (swap) std::swap(b0, b2);
                    out[3 * x] = b0;
                    out[3 * x + 1] = b1;
                    out[3 * x + 2] = b2;
                } else {
                    out[x] = XL_GrayOf(pdev, p);
                }
            }
        }
        (void)table;
        PDLWriteRasterScan(pdev, out, (DWORD)outW, TRUE, depth);
        written++;
    }
    return written;
}

enum { STRETCH_NULL = 1, STRETCH_SAMPLE = 2 };
}  // namespace

int NullStretcher(PDEV*, StretchInfo*, const ULONG*) { return -1; }

BOOL DIBFUNC_InitTable(PDEV*) { return TRUE; }
BOOL DIBFUNC_FreeTable(PDEV*) { return TRUE; }

PFN_STRETCHER CurrentStretcher(PDEV* pdev) {
    switch (pdev->stretcher) {
    case STRETCH_NULL: return NullStretcher;
    case STRETCH_SAMPLE: return SampleStretch;
    default: return nullptr;
    }
}

PFN_STRETCHER GetStretcher(PDEV* pdev, StretchInfo* si) {
    DRVDEVMODE* dm = XL_DevMode(pdev);
    BOOL halftone = dm && !(dm->emulation & 0x8000u) && !(dm->layoutFlags & 0x200u);
    // The driver's own halftoning stretchers are not here yet.
    if (halftone || !si->srcSurface || !si->srcSurface->pvBits) {
        pdev->stretcher = STRETCH_NULL;
        return NullStretcher;
    }
    pdev->stretcher = STRETCH_SAMPLE;
    return SampleStretch;
}
