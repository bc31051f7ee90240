// Raster compression: every image row is run-length (PackBits) or
// delta-row coded, collected in the block buffer and sent as ReadImage
// blocks. The method is fixed by an image's first row.
#pragma once

#include "shared/pclxl/xlwriter.h"

// compMethod values; the PCL XL CompressMode of a block.
#define COMP_UNDECIDED 0xFF
#define COMP_RLE 1
#define COMP_DELTAROW 3

// An encoder's answer when its output would not be used.
#define COMP_NOGAIN 0x7FFFFFFFu

// Writes of block data: up to COMPWRITE_ONCE bytes in one write, longer
// data in pieces of COMPWRITE_PIECE bytes.
#define COMPWRITE_ONCE 32766u
#define COMPWRITE_PIECE 20480u

// PackBits of n bytes followed by pad bytes of padding (the padding is zero
// after a literal and repeats the byte of a trailing run). The length
// written to out, or COMP_NOGAIN once it would reach n bytes; out must
// hold n - 1 bytes.
DWORD TIFFComp(BYTE* out, const BYTE* src, DWORD n, DWORD pad);

// Delta-row coding of row against seed (n bytes each): the length written
// to out (0 for an unchanged row), COMP_NOGAIN for class levels 20 and
// below, or max when the output would exceed max - 1 bytes. When the last
// bytes are equal, the seed's last byte is changed (the caller replaces the
// seed with the row whenever it keeps the result).
DWORD DeltaRowComp(BYTE* out, BYTE* seed, const BYTE* row, DWORD n, DWORD max, LONG classLevel);

// Sends block data through DevWrite; returns length.
DWORD CompWrite(XLDEV* dev, const BYTE* data, DWORD length);

// Compresses and queues one image row of n bytes (without its padding)
// against seed. The graphics library's writer returns 1; the spool
// library's writes nothing and returns n.
LONG PDLWriteCompressedScan(XLDEV* dev, const BYTE* row, BYTE* seed, DWORD n, DWORD ignored);

// ---- blocks held for the rows of one image ------------------------------------------
// While a stretcher writes its rows it holds the raster buffers locked
// (RAST_HOLD); the row writers then find a held block's address and size
// here instead of asking the platform for them once a row. A block that is
// not held (or a slot that now names another block) is looked up as usual.
BYTE* RAST_Block(HGLOBAL h, SIZE_T* size);

#if !defined(NARVO_SPL)
// Holds the device's raster buffers (row, seed, run-length, delta-row,
// block and work buffers, the dither list) locked for its life.
class RAST_HOLD {
public:
    explicit RAST_HOLD(PDEV* pdev);
    ~RAST_HOLD();
    RAST_HOLD(const RAST_HOLD&) = delete;
    RAST_HOLD& operator=(const RAST_HOLD&) = delete;

private:
    bool active_ = false;
};

// The stretchers' entry: every row is written against seedRow, repeated
// rows included (newSourceRow is ignored); 3 bits per pixel goes through
// PDLWriteScanline3.
LONG PDLWriteRasterScan(PDEV* pdev, const BYTE* row, DWORD n, BOOL newSourceRow, LONG bitsPerPixel);
// The three thirds of a row (n / 3 bytes each) as three consecutive rows,
// each against the matching third of seed. Returns 1.
LONG PDLWriteScanline3(PDEV* pdev, const BYTE* row, BYTE* seed, DWORD n);
#endif
