// Access to 8-bit run-length (BI_RLE8) source bitmaps: one walk over the
// codes records where each row starts, then rows are decoded on demand.
// Every read is checked against the compressed size, so a broken bitmap
// ends early instead of reading past its data.
#include "render/raster/raster.h"
#include "config/drvmem.h"

#include <algorithm>
#include <cstring>

struct RLEREADER {
    const BYTE* data;
    DWORD size;       // compressed bytes
    LONG width;       // surface width in pixels
    LONG height;      // surface height in rows
    LONG rows;        // entries in the two arrays (rows counted from the top)
    BOOL topDown;
    HGLOBAL hSelf;    // the reader's own block
    HGLOBAL hOffsets; // per row: byte offset of its first code, -1 when the row has none
    HGLOBAL hStarts;  // per row: pixels already passed on it when its codes begin
    LONG* offsets;
    LONG* starts;
};

namespace {
// The row from the top that the coded line (counted from the first coded) lands on.
LONG topRow(const RLEREADER* rd, LONG line) { return rd->topDown ? line : rd->height - 1 - line; }
}  // namespace

RLEREADER* StartRLEAccess(StretchInfo* si) {
    if (!si || !si->srcSurface) return nullptr;
    SURFOBJ* so = si->srcSurface;
    if (so->iBitmapFormat != BMF_8RLE || !so->pvBits || so->sizlBitmap.cx <= 0 || so->sizlBitmap.cy <= 0)
        return nullptr;
    // Every row down to the transfer's last is recorded: a transfer that
    // starts below the top row needs rows past srcHeight.
    LONG rows = so->sizlBitmap.cy;
    if (si->srcHeight > 0) {
        long long last = (long long)std::max<LONG>(si->srcTop, 0) + si->srcHeight;
        if (last < rows) rows = (LONG)last;
    }
    HGLOBAL h, ho = 0, hs = 0;
    RLEREADER* rd = static_cast<RLEREADER*>(DRVMEM_AllocLocked(sizeof(RLEREADER), &h));
    if (!rd) return nullptr;
    void* po = DRVMEM_AllocLocked((SIZE_T)rows * sizeof(LONG), &ho);
    void* ps = ho ? DRVMEM_AllocLocked((SIZE_T)rows * sizeof(LONG), &hs) : nullptr;
    if (!ho || !hs) {
        DRVMEM_Release(ho);
        DRVMEM_Release(h);
        return nullptr;
    }
    rd->data = static_cast<const BYTE*>(so->pvBits);
    rd->size = so->cjBits;
    rd->width = so->sizlBitmap.cx;
    rd->height = so->sizlBitmap.cy;
    rd->rows = rows;
    rd->topDown = (si->srcFlags & BMF_TOPDOWN) != 0;
    rd->hOffsets = ho;
    rd->hStarts = hs;
    rd->offsets = static_cast<LONG*>(po);
    rd->starts = static_cast<LONG*>(ps);
    for (LONG i = 0; i < rows; i++) rd->offsets[i] = -1;
    rd->hSelf = h;
    return rd;
}

BOOL GetRLEOffsets8(StretchInfo*, RLEREADER* rd) {
    if (!rd) return FALSE;
    for (LONG i = 0; i < rd->rows; i++) rd->offsets[i] = -1;
    LONG line = 0, x = 0;
    BOOL lineOpen = FALSE;  // the current line's start is recorded
    DWORD pos = 0;
    auto mark = [&]() {
        if (lineOpen) return;
        lineOpen = TRUE;
        LONG r = topRow(rd, line);
        if (r >= 0 && r < rd->rows) {
            rd->offsets[r] = (LONG)pos;
            rd->starts[r] = x;
        }
    };
    while (line < rd->height) {
        if (pos + 2 > rd->size) return FALSE;  // a code cut short
        BYTE n = rd->data[pos], v = rd->data[pos + 1];
        if (n) {
            mark();
            x += n;
            pos += 2;
            continue;
        }
        switch (v) {
        case 0:  // end of line
            pos += 2;
            line++;
            x = 0;
            lineOpen = FALSE;
            break;
        case 1:  // end of bitmap
            return TRUE;
        case 2: {  // delta: move right dx and down dy
            if (pos + 4 > rd->size) return FALSE;
            BYTE dx = rd->data[pos + 2], dy = rd->data[pos + 3];
            pos += 4;
            x += dx;
            if (dy) {
                line += dy;
                lineOpen = FALSE;
            }
            break;
        }
        default: {  // absolute run of v bytes, padded to 16 bits
            DWORD len = 2u + v + (v & 1u);
            if (pos + len > rd->size) return FALSE;
            mark();
            x += v;
            pos += len;
            break;
        }
        }
    }
    return TRUE;
}

LONG GetRLEScanLine8(StretchInfo*, RLEREADER* rd, BYTE* buffer, LONG width, LONG row) {
    if (!rd || !buffer || width <= 0) return 0;
    std::memset(buffer, 0, (size_t)width);
    if (row < 0 || row >= rd->rows || rd->offsets[row] < 0) return 0;
    LONG limit = std::min(width, rd->width);
    LONG x = rd->starts[row], decoded = 0;
    DWORD pos = (DWORD)rd->offsets[row];
    auto put = [&](BYTE value) {
        if (x >= 0 && x < limit) {
            buffer[x] = value;
            decoded++;
        }
        x++;
    };
    while (pos + 2 <= rd->size) {
        BYTE n = rd->data[pos], v = rd->data[pos + 1];
        if (n) {
            for (BYTE i = 0; i < n; i++) put(v);
            pos += 2;
            continue;
        }
        if (v == 0 || v == 1) break;  // end of line or of bitmap
        if (v == 2) {
            if (pos + 4 > rd->size) break;
            if (rd->data[pos + 3]) break;  // the delta leaves this row
            x += rd->data[pos + 2];
            pos += 4;
            continue;
        }
        DWORD len = 2u + v + (v & 1u);
        if (pos + len > rd->size) break;
        for (BYTE i = 0; i < v; i++) put(rd->data[pos + 2 + i]);
        pos += len;
    }
    return decoded;
}

void EndRLEAccess(RLEREADER* rd) {
    if (!rd) return;
    HGLOBAL self = rd->hSelf;
    DRVMEM_Release(rd->hStarts);
    DRVMEM_Release(rd->hOffsets);
    DRVMEM_Release(self);
}
