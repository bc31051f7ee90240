// Raster image output: the geometry of one bitmap call, its colour space and
// palette, the image framing and the scan buffers the stretchers share.
#include "render/raster/raster.h"

#include <algorithm>
#include <cstring>

#include "shared/imaging/colorcc.h"
#include "config/drvmem.h"
#include "shared/layout/layout.h"
#include "render/paths.h"

const BYTE BMF2Depth[9] = {0, 1, 4, 8, 16, 24, 32, 4, 8};
const BYTE BMF2Comp[9] = {0, 0, 0, 0, 0, 0, 0, 2, 1};

namespace {
LAYOUT* layoutOf(PDEV* pdev) { return reinterpret_cast<LAYOUT*>(pdev->layout); }

LONG scale(StretchInfo* si, ULONG src, ULONG dst, SHORT* shrink) {
    if (!src || !dst) {
        *shrink = 1;
        return 1000;
    }
    ULONG s, a, b;
    if (src >= dst) {
        *shrink = 1;
        s = (ULONG)((unsigned long long)src * 1000 / dst);
        a = src;
        b = dst;
    } else {
        *shrink = 0;
        s = (ULONG)(((unsigned long long)dst * 1000 + src) / src);
        a = dst;
        b = src;
    }
    (void)si;
    if ((LONG)((unsigned long long)b * s / a) < (LONG)s) s++;
    return (LONG)s;
}
}  // namespace

// One output extent above 65535 pixels: what lies before the page origin
// is skipped, and the rest is cut to 65535.
static void clipOversize(LONG* origin, LONG* extent, LONG* skip) {
    if (*origin < 0) {
        LONG cut = std::min<LONG>(-*origin, *extent - 1);
        *skip += cut;
        *origin += cut;
        *extent -= cut;
    }
    *extent = std::min<LONG>(*extent, 0xFFFF);
}

LONG SetScaleX(StretchInfo* si, ULONG src, ULONG dst) { return scale(si, src, dst, &si->shrinkX); }
LONG SetScaleY(StretchInfo* si, ULONG src, ULONG dst) { return scale(si, src, dst, &si->shrinkY); }

StretchInfo* InitStretchInfo(PDEV* pdev) {
    if (!pdev->stretchInfo) pdev->stretchInfo = DRVMEM_AllocZero(sizeof(StretchInfo));
    return static_cast<StretchInfo*>(XL_Block(pdev->stretchInfo));
}

DWORD PDL_MaxDeltaRowSize(DWORD n) { return n / 8 * 9 + 9; }

BOOL PDL_InitCompBuffers(PDEV* pdev, DWORD size) {
    pdev->seedRow = DRVMEM_AllocZero(size);
    pdev->rleBuf = DRVMEM_AllocZero(size);
    pdev->deltaBuf = DRVMEM_AllocZero(size);
    if (pdev->seedRow && pdev->rleBuf && pdev->deltaBuf) return TRUE;
    PDL_FreeCompBuffers(pdev);
    return FALSE;
}

void PDL_FreeCompBuffers(PDEV* pdev) {
    DRVMEM_FreeSlot(&pdev->seedRow);
    DRVMEM_FreeSlot(&pdev->rleBuf);
    DRVMEM_FreeSlot(&pdev->deltaBuf);
}

BOOL AllocateScanBuffers(PDEV* pdev, DWORD size) {
    pdev->scanBufSize = size;
    pdev->rowBuf = DRVMEM_AllocZero(size + 4);
    if (pdev->rowBuf && PDL_InitCompBuffers(pdev, size)) return TRUE;
    DRVMEM_FreeSlot(&pdev->rowBuf);
    return FALSE;
}

int InvalidateRasterCache(PDEV* pdev, StretchInfo* si) {
    FreeScanBuffers(pdev);
    pdev->stretcher = 0;
    SURFOBJ* so = si->srcSurface;
    ULONG fmt = so && so->iBitmapFormat < 9 ? so->iBitmapFormat : 0;
    pdev->cacheSrcWidth = (WORD)si->srcWidth;
    pdev->cacheDstWidth = (WORD)si->dstWidth;
    pdev->cacheSrcLeft = (WORD)si->srcOriginX;
    pdev->cacheDepth = BMF2Depth[fmt];
    pdev->cacheDstHeight = (WORD)si->dstHeight;
    pdev->cacheSkipX = (WORD)si->clipSkipX;
    pdev->cacheComp = BMF2Comp[fmt];
    pdev->cacheSurfWidth = so ? (DWORD)so->sizlBitmap.cx : 0;
    pdev->srcRowBytes = 0;
    pdev->outRowBytes = 0;
    return 1;
}

int ValidateRasterCache(PDEV* pdev, StretchInfo* si) {
    pdev->cacheValid = 0;
    SURFOBJ* so = si->srcSurface;
    ULONG fmt = so && so->iBitmapFormat < 9 ? so->iBitmapFormat : 0;
    // Only the colour path keeps its buffers between calls of one shape.
    if (XL_IsColorDevice(pdev) && pdev->stretcher && pdev->seedRow && pdev->cacheSrcWidth == (WORD)si->srcWidth &&
        pdev->cacheDstWidth == (WORD)si->dstWidth && pdev->cacheSrcLeft == (WORD)si->srcOriginX &&
        pdev->cacheDepth == BMF2Depth[fmt] && pdev->cacheComp == BMF2Comp[fmt] && so &&
        pdev->cacheSurfWidth == (DWORD)so->sizlBitmap.cx && pdev->cacheSkipX == (WORD)si->clipSkipX &&
        BMF2Depth[fmt] != 1)
        pdev->cacheValid = 1;
    if (!pdev->cacheValid) InvalidateRasterCache(pdev, si);
    return 1;
}

int ValidPalette(PDEV* pdev, StretchInfo* si) {
    SURFOBJ* so = si ? si->srcSurface : nullptr;
    ULONG fmt = so && so->iBitmapFormat < 9 ? so->iBitmapFormat : 0;
    if (BMF2Depth[fmt] != 4 && BMF2Depth[fmt] != 8) return 1;
    const BYTE* map = static_cast<const BYTE*>(XL_Block(pdev->grayMap));
    XLATEOBJ* xo = si->xlate;
    if (!map || !xo || !(xo->flXlate & XO_TABLE) || !xo->pulXlate) return 0;
    ULONG n = std::min<ULONG>(pdev->grayMapCount, xo->cEntries);
    const BYTE *r, *g, *b;
    BOOL have = XL_GetXfers(pdev, &r, &g, &b);
    for (ULONG i = 0; i < n; i++) {
        ULONG e = xo->pulXlate[i];
        BYTE gray = have ? (BYTE)(r[e & 0xFF] + g[(e >> 8) & 0xFF] + b[(e >> 16) & 0xFF]) : XL_GrayOf(pdev, e);
        if (map[i] != gray) return 0;
    }
    return 1;
}

BOOL PositionRasterStart(PDEV* pdev, LONG x, LONG y) { return PCLSetCursor(pdev, x, y); }

BOOL SetPDLRastGraphicsHdr(PDEV*) { return TRUE; }
BOOL SetPDLRastGraphicsFooter(PDEV*) { return TRUE; }

void SetGrayPalette(PDEV* pdev, int kind, const ULONG* xlateTable, ULONG count) {
    static const ULONG sizes[3] = {2, 16, 256};
    if (kind < 0 || kind > 2) return;
    ULONG n = sizes[kind];
    BYTE pal[256] = {};
    if (!xlateTable) {
        pal[0] = 255;
        pal[1] = 0;
    } else {
        const BYTE *r, *g, *b;
        BOOL have = XL_GetXfers(pdev, &r, &g, &b);
        // Only the entries the translation holds are read; the rest stay 0.
        ULONG m = std::min(n, count);
        for (ULONG i = 0; i < m; i++) {
            ULONG e = xlateTable[i];
            pal[i] = have ? (BYTE)(r[e & 0xFF] + g[(e >> 8) & 0xFF] + b[(e >> 16) & 0xFF]) : XL_GrayOf(pdev, e);
        }
    }
    PCLSetPalette(pdev, XLCS_GRAY, (BYTE)kind, pal, (WORD)n);
}

void SetColorPalette(PDEV* pdev, int kind, const ULONG* xlateTable, ULONG count) {
    if (kind != 1 && kind != 2) return;
    ULONG n = kind == 1 ? 16 : 256;
    BYTE pal[768] = {};
    ULONG m = xlateTable ? std::min(n, count) : 0;
    for (ULONG i = 0; i < m; i++)
        for (int c = 0; c < 3; c++) pal[3 * i + c] = (BYTE)(xlateTable[i] >> (8 * c));
    PCLSetPalette(pdev, XLCS_RGB, (BYTE)kind, pal, (WORD)(3 * n));
}

// Direct (unpaletted) 8-bit components in the given colour space.
static void SetDirectColour(PDEV* pdev, BYTE space) {
    PCLSetColorSpace(pdev, space);
    pdev->colorDepth = 2;
    pdev->colorMapping = 0;
    pdev->paletteBits = 100;
}

void SetRasterPalette(PDEV* pdev, StretchInfo* si, const ULONG* xlateTable, BOOL driverHalftone) {
    BOOL color = XL_IsColorDevice(pdev);
    ULONG depth, count = 0;
    if (driverHalftone) {
        depth = 1;
        xlateTable = nullptr;
    } else {
        ULONG fmt = si->srcSurface ? si->srcSurface->iBitmapFormat : 0;
        depth = fmt < 9 ? BMF2Depth[fmt] : 0;
        count = si->xlate ? si->xlate->cEntries : 0;
    }
    switch (depth) {
    case 1:
        DRVCC_SetObjectType(pdev, 3);
        if (color) {
            pdev->colorSpace = XLCS_RGB;
            pdev->paletteBits = 0;
            pdev->colorDepth = 0;
            pdev->colorMapping = 1;
        } else {
            SetGrayPalette(pdev, 0, xlateTable, count);
        }
        break;
    case 4:
    case 8: {
        int kind = depth == 4 ? 1 : 2;
        DRVCC_SetObjectType(pdev, depth == 4 ? 4 : 5);
        if (color)
            SetColorPalette(pdev, kind, xlateTable, count);
        else
            SetGrayPalette(pdev, kind, xlateTable, count);
        break;
    }
    case 24:
    case 32:
        DRVCC_SetObjectType(pdev, 2);
        SetDirectColour(pdev, color ? XLCS_RGB : XLCS_GRAY);
        break;
    case 16:
        // The stretchers write 16-bit sources as 8-bit gray rows on
        // monochrome devices and as RGB rows on colour devices: announce them
        // like the other direct-colour sources, so the rows are not read
        // under whatever colour space the page had.
        if (color) DRVCC_SetObjectType(pdev, 2);
        SetDirectColour(pdev, color ? XLCS_RGB : XLCS_GRAY);
        break;
    default:
        break;
    }
}

DWORD RasterBlockSize(DWORD rowBytes, DWORD imageRows, LONG srcHeight) {
    unsigned long long image = (unsigned long long)rowBytes * imageRows;
    unsigned long long size;
    if (image < 10240)
        size = srcHeight == 1 ? 2ull * rowBytes : image;
    else
        size = std::max<unsigned long long>(2ull * rowBytes, 20480);
    // The compressor needs room for one row at its worst encoding.
    size = std::max<unsigned long long>(size, PDL_MaxDeltaRowSize(rowBytes));
    return size > 0xFFFFFFF0ull ? 0 : (DWORD)size;
}

const BYTE* SourceRow(const StretchInfo* si, LONG r) {
    const SURFOBJ* so = si->srcSurface;
    if (!so || !so->pvBits || so->sizlBitmap.cy <= 0) return nullptr;
    LONG h = so->sizlBitmap.cy;
    if (r < 0) r = 0;
    if (r >= h) r = h - 1;
    LONG mem = (si->srcFlags & BMF_TOPDOWN) ? r : h - r - 1;
    LONG stride = so->lDelta < 0 ? -so->lDelta : so->lDelta;
    return static_cast<const BYTE*>(so->pvBits) + (size_t)mem * (size_t)stride;
}

int OutputRaster(PDEV* pdev, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG srcLeft, LONG srcTop, LONG dstLeft, LONG dstTop,
                 LONG srcWidth, LONG srcHeight, LONG dstWidth, LONG dstHeight, StretchInfo* si, BOOL clampToSource,
                 LONG, LONG) {
    if (!pdev || !si || !si->srcSurface) return 0;
    SURFOBJ* so = si->srcSurface;
    BOOL color = XL_IsColorDevice(pdev);
    BOOL driverHalftone = RasterDriverHalftone(pdev);
    LAYOUT* L = layoutOf(pdev);

    if (clampToSource) {
        srcWidth = std::min(srcWidth, (LONG)so->sizlBitmap.cx);
        srcHeight = std::min(srcHeight, (LONG)so->sizlBitmap.cy);
    }
    // An empty image sends nothing at all, not even its colour set-up.
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return 0;
    ULONG fmt = so->iBitmapFormat;
    if (fmt >= 9 || BMF2Comp[fmt] || !BMF2Depth[fmt]) return 0;

    const ULONG* table = nullptr;
    if (si->xlate && (si->xlate->flXlate & XO_TABLE)) {
        table = si->xlate->pulXlate;
        if (!table) return 0;
    }

    SetPDLTransparency(pdev, 0, 0);
    if (pbo) SetPDLForeColor(pdev, pbo->iSolidColor == 0xFFFFFFFFu ? 0x7F7F7Fu : pbo->iSolidColor);
    SetRasterPalette(pdev, si, table, driverHalftone);
    if (color && BMF2Depth[fmt] == 1) {
        if (!pbo) SetPDLForeColor(pdev, 0);
        if (table) {
            ULONG n = si->xlate->cEntries;
            DWORD c0 = n > 0 ? table[0] & 0xFFFFFFu : 0;
            DWORD c1 = n > 1 ? table[1] & 0xFFFFFFu : 0;
            SetOneBitPalette(pdev, c0, c1, XLCS_RGB);
        }
    }
    BOOL pathClip = FALSE;
    RECTL target = {dstLeft, dstTop, dstLeft + dstWidth, dstTop + dstHeight};
    bDoHPGLClipObj(pdev, pco, &target, 0, &pathClip, TRUE);

    LONG ratioX = SetScaleX(si, (ULONG)srcWidth, (ULONG)dstWidth);
    LONG ratioY = SetScaleY(si, (ULONG)srcHeight, (ULONG)dstHeight);
    si->srcLeft = srcLeft;
    si->srcOriginX = srcLeft;
    si->srcTop = srcTop;
    si->srcWidth = srcWidth;
    si->srcHeight = srcHeight;
    si->dstLeft = dstLeft;
    si->dstTop = dstTop;
    si->dstWidth = dstWidth;
    si->dstHeight = dstHeight;
    si->clipSkipX = si->clipSkipY = 0;
    si->ratioX = si->ratioY = 1000;

    BOOL nup = L->nupCount >= 0;
    if (nup && L->poster.columns && L->poster.rows && (L->poster.curColumn || L->poster.curRow)) {
        if (dstLeft < 0) {
            si->clipSkipX = -dstLeft;
            dstLeft = 0;
        }
        if (dstTop < 0) {
            si->clipSkipY = -dstTop;
            dstTop = 0;
        }
        if (driverHalftone) {
            if (si->clipSkipX) si->clipSkipX = std::max<LONG>(1, ScaleNupWd(pdev, si->clipSkipX));
            if (si->clipSkipY) si->clipSkipY = std::max<LONG>(1, ScaleNupHt(pdev, si->clipSkipY));
        }
    }
    if (driverHalftone && nup) {
        // Sizes past 16 bits are clipped below, not wrapped here.
        dstWidth = std::max<LONG>(1, CalScaledWd(pdev, dstLeft, dstWidth));
        dstHeight = std::max<LONG>(1, CalScaledHt(pdev, dstTop, dstHeight));
        ratioX = SetScaleX(si, (ULONG)srcWidth, (ULONG)dstWidth);
        ratioY = SetScaleY(si, (ULONG)srcHeight, (ULONG)dstHeight);
    }
    dstWidth -= si->clipSkipX;
    dstHeight -= si->clipSkipY;
    // An image that lies wholly left of or above the current poster tile
    // has nothing on this sheet: the call is done without an image.
    if ((si->clipSkipX || si->clipSkipY) && (dstWidth <= 0 || dstHeight <= 0)) return 1;
    if (dstWidth <= 0 || dstHeight <= 0) return 0;

    // Image extents are 16 bits. An output larger than that keeps only what
    // can lie on the page: the part left of or above the page's origin is
    // skipped like a poster tile's cut and the rest ends at 65535 pixels, so
    // every row matches the extent the image declares.
    const BOOL oversize = dstWidth > 0xFFFF || dstHeight > 0xFFFF || srcWidth > 0xFFFF || srcHeight > 0xFFFF;
    if (dstWidth > 0xFFFF) clipOversize(&dstLeft, &dstWidth, &si->clipSkipX);
    if (dstHeight > 0xFFFF) clipOversize(&dstTop, &dstHeight, &si->clipSkipY);

    WORD srcW = (WORD)srcWidth, srcH = (WORD)srcHeight;
    WORD destW = (WORD)dstWidth, destH = (WORD)dstHeight;
    // A poster tile's skips are output pixels: the printer may enlarge only
    // an image the tile does not cut, otherwise the driver resamples so the
    // skip lands on the right source rows and columns. A source too large to
    // declare is resampled by the driver too.
    const BOOL skipped = si->clipSkipX || si->clipSkipY || oversize;
    if ((long long)dstWidth * dstHeight > (long long)srcWidth * srcHeight && !driverHalftone && !skipped) {
        dstWidth = srcWidth;
        dstHeight = srcHeight;
    } else {
        srcW = (WORD)dstWidth;
        srcH = (WORD)dstHeight;
        si->ratioX = ratioX;
        si->ratioY = ratioY;
    }
    si->dstLeft = dstLeft;
    si->dstTop = dstTop;
    si->dstWidth = dstWidth;
    si->dstHeight = dstHeight;

    // Row bytes by the source's depth, also when the driver halftones the
    // rows to 1 bit: the block size, and with it where the image's blocks
    // split, follows from these.
    DWORD rowBytes;
    DWORD w = srcW;
    switch (BMF2Depth[fmt]) {
    case 1: rowBytes = (w + 7) / 8; break;
    case 4: rowBytes = (w + 1) / 2; break;
    case 8: rowBytes = w; break;
    case 16:
    case 24:
    case 32: rowBytes = color ? 3 * w : w; break;
    default: return 0;
    }
    rowBytes = (rowBytes + 3) & ~3u;

    // The block is allocated before the image opens, so a failure leaves
    // neither an open image nor a pushed graphics state behind.
    DWORD blockSize = RasterBlockSize(rowBytes, srcH, srcHeight);
    if (!pdev->blockBuf) {
        pdev->blockBuf = blockSize ? DRVMEM_AllocZero(blockSize + 1) : 0;
        if (!pdev->blockBuf) return 0;
    }
    pdev->blockCursor = pdev->blockBuf;
    pdev->blockSize = blockSize;

    PositionRasterStart(pdev, dstLeft, dstTop);
    BOOL pushed = FALSE;
    if (driverHalftone && nup) {
        const SUBPAGE* sp = LAYOUT_CurSubpage(L);
        FLOAT base = (FLOAT)L->scaleBase;
        WriteOperator(pdev, XLOP_PushGS);
        PCLSetPageScale(pdev, sp->subScaleX ? base / (FLOAT)sp->subScaleX : 1.0f,
                        sp->subScaleY ? base / (FLOAT)sp->subScaleY : 1.0f);
        pushed = TRUE;
    }
    PCLBeginImage(pdev, srcW, srcH, destW, destH);
    pdev->imageRows = srcH;
    pdev->imageBytes = rowBytes * srcH;
    pdev->rowsWritten = 0;
    pdev->blockStartRow = 0;
    pdev->blockUsed = 0;
    pdev->compMethod = 0xFF;

    ValidateRasterCache(pdev, si);
    PFN_STRETCHER fn = CurrentStretcher(pdev);
    if (!fn) fn = GetStretcher(pdev, si);
    int result = fn ? fn(pdev, si, table) : 0;

    DRVMEM_FreeSlot(&pdev->blockBuf);
    pdev->blockCursor = 0;
    pdev->blockSize = 0;
    pdev->blockUsed = 0;
    pdev->rowsWritten = 0;
    WriteOperator(pdev, XLOP_EndImage);
    if (pushed) WriteOperator(pdev, XLOP_PopGS);
    return result;
}
