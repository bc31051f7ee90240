// Raster image output: the transfer record of one bitmap call, the image
// geometry and palettes, the scan buffers and the bitmap stretchers.
#pragma once

#include "gdibits.h"
#include "render/gfx.h"
#include "shared/pclxl/xlwriter.h"

typedef struct _StretchInfo {
    LONG srcLeft;
    LONG srcTop;
    LONG srcWidth;
    LONG srcHeight;
    LONG dstLeft;
    LONG dstTop;
    LONG dstWidth;   // output columns
    LONG dstHeight;  // output rows
    LONG srcOriginX;
    LONG clipSkipX;
    LONG clipSkipY;
    LONG ratioX;  // per mille, 1000 = 1:1
    LONG ratioY;
    SHORT shrinkX;
    SHORT shrinkY;
    SURFOBJ* srcSurface;
    WORD srcFlags;  // the source's fjBitmap
    XLATEOBJ* xlate;
} StretchInfo;

extern const BYTE BMF2Depth[9];
extern const BYTE BMF2Comp[9];

// A stretcher writes the rows of the open image; rows written or -1.
typedef int (*PFN_STRETCHER)(PDEV* pdev, StretchInfo* si, const ULONG* xlateTable);

int OutputRaster(PDEV* pdev, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG srcLeft, LONG srcTop, LONG dstLeft, LONG dstTop,
                 LONG srcWidth, LONG srcHeight, LONG dstWidth, LONG dstHeight, StretchInfo* si, BOOL clampToSource,
                 LONG, LONG);
StretchInfo* InitStretchInfo(PDEV* pdev);
LONG SetScaleX(StretchInfo* si, ULONG src, ULONG dst);
LONG SetScaleY(StretchInfo* si, ULONG src, ULONG dst);
int ValidateRasterCache(PDEV* pdev, StretchInfo* si);
int InvalidateRasterCache(PDEV* pdev, StretchInfo* si);
BOOL AllocateScanBuffers(PDEV* pdev, DWORD size);
BOOL PDL_InitCompBuffers(PDEV* pdev, DWORD size);
void PDL_FreeCompBuffers(PDEV* pdev);
DWORD PDL_MaxDeltaRowSize(DWORD n);
BOOL PositionRasterStart(PDEV* pdev, LONG x, LONG y);
void SetRasterPalette(PDEV* pdev, StretchInfo* si, const ULONG* xlateTable, BOOL driverHalftone);
void SetGrayPalette(PDEV* pdev, int kind, const ULONG* xlateTable, ULONG count);
void SetColorPalette(PDEV* pdev, int kind, const ULONG* xlateTable, ULONG count);
BOOL SetPDLRastGraphicsHdr(PDEV* pdev);
BOOL SetPDLRastGraphicsFooter(PDEV* pdev);
// Block size for an image of rows of rowBytes (padded) and imageRows rows.
DWORD RasterBlockSize(DWORD rowBytes, DWORD imageRows, LONG srcHeight);

// The source row r (from the image top) of the transfer, clamped to the
// surface; NULL without bits.
const BYTE* SourceRow(const StretchInfo* si, LONG r);

// 1 when the cached gray map still holds the gray values of the
// translation's palette (4- and 8-bit sources; other depths always 1).
int ValidPalette(PDEV* pdev, StretchInfo* si);

// ---- BI_RLE8 source access ---------------------------------------------------------------------
typedef struct RLEREADER RLEREADER;
// A reader of the 8-bit run-length source, or NULL.
RLEREADER* StartRLEAccess(StretchInfo* si);
// Walks the codes once and records where each row starts; FALSE when the
// codes end short (rows not reached then decode as empty).
BOOL GetRLEOffsets8(StretchInfo* si, RLEREADER* reader);
// Decodes row (from the top) into width bytes (uncoded pixels 0); the
// number of pixels the codes set.
LONG GetRLEScanLine8(StretchInfo* si, RLEREADER* reader, BYTE* buffer, LONG width, LONG row);
void EndRLEAccess(RLEREADER* reader);

// ---- stretchers ----------------------------------------------------------------------------------
BOOL DIBFUNC_InitTable(PDEV* pdev);
BOOL DIBFUNC_FreeTable(PDEV* pdev);
// Chooses the stretcher for the shape and records it in the PDEV.
PFN_STRETCHER GetStretcher(PDEV* pdev, StretchInfo* si);
// The stretcher recorded in the PDEV, or NULL.
PFN_STRETCHER CurrentStretcher(PDEV* pdev);
int NullStretcher(PDEV* pdev, StretchInfo* si, const ULONG* xlateTable);

// One row of a stretcher table: the source it takes and its three
// stretchers (general, unscaled copy, horizontal ratio below 300 per mille).
typedef struct _STRETCHER {
    LONG bpp;
    LONG comp;        // 0 none, 1 8-bit run-length, 2 4-bit run-length
    LONG blackWhite;  // 1-bit sources only
    PFN_STRETCHER Stretch;
    PFN_STRETCHER Set;
    PFN_STRETCHER Wide;
} STRETCHER;

// The static table by number (0 monochrome, 1 gray, 2 colour) and its rows.
const STRETCHER* DIBFUNC_Table(LONG index, LONG* rows);
BOOL IsBlackAndWhite(const StretchInfo* si);
BOOL PrepStretch(PDEV* pdev, StretchInfo* si, LONG ignored, DWORD outRowBytes, DWORD workBytes,
                 const ULONG* xlateTable, BOOL withXMap);
// The gray map block (16 or 256 bytes) of a 4- or 8-bit source on a
// monochrome device, or 0.
HGLOBAL InitGrayPalette(PDEV* pdev, StretchInfo* si, const ULONG* xlateTable);
// 0 none, 1 invert, 2 all bits set, 3 all bits clear.
int CheckInversion(PDEV* pdev, StretchInfo* si);
LONG CountRuns(PDEV* pdev, StretchInfo* si);
// A 1-bit bitmap scaled to the N-up size; the caller frees it with free().
// A new locked global block (free it through GlobalHandle), or NULL.
BYTE* ScaleBitmap(PDEV* pdev, const BYTE* bits, LONG* width, LONG* height);

// The job's raster colour mode, from the DEVMODE: colour (emulation bit
// 0x8000), else monochrome with printer halftoning (layoutFlags bit 0x200)
// or with driver halftoning. FALSE without a DEVMODE.
inline BOOL RasterPrinterHalftone(PDEV* pdev) {
    DRVDEVMODE* dm = XL_DevMode(pdev);
    return dm && (dm->layoutFlags & 0x200u);
}
inline BOOL RasterDriverHalftone(PDEV* pdev) {
    DRVDEVMODE* dm = XL_DevMode(pdev);
    return dm && !(dm->emulation & 0x8000u) && !(dm->layoutFlags & 0x200u);
}
