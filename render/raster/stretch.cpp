// Bitmap stretchers: each writes the rows of the open image from the source
// surface, resampled nearest-neighbour to dstWidth x dstHeight and converted
// to what the device takes. One engine does the work; the named stretchers
// differ only in the mode record they hand it.
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "config/drvmem.h"
#include "shared/base/cpuinfo.h"
#include "shared/imaging/halftone.h"
#include "shared/layout/layout.h"
#include "render/raster/raster.h"
#include "shared/imaging/rastcomp.h"

namespace {

// What one output row holds and how it is written.
enum OutKind {
    OUT_BITS,      // packed 1-bit indexes, with the monochrome inversion
    OUT_NIBBLES,   // packed 4-bit indexes
    OUT_INDEX8,    // one 8-bit index per pixel
    OUT_RGB,       // three bytes per pixel in the printer's order
    OUT_GRAY,      // one gray byte per pixel, sent as 8-bit gray
    OUT_HALFTONE,  // gray bytes halftoned by the dither's WriteGrayRow
    OUT_RUNS,      // gray bytes coded as runs for the dither's WriteRunRender
};

struct Mode {
    int depth;    // source bits per pixel
    int comp;     // source compression kind the stretcher reads
    OutKind out;
    bool direct;  // unscaled: rows and columns taken without maps
    bool twoGray; // 1-bit source with non-pure colours: gray of entry 0 / 1
};

BOOL isTrivial(const XLATEOBJ* xo) { return !xo || (xo->flXlate & 7) == XO_TRIVIAL; }

// Emulation word with the drawing-object bit ignored; 0 without a DEVMODE.
DWORD emulationOf(PDEV* pdev) {
    DRVDEVMODE* dm = XL_DevMode(pdev);
    return dm ? (dm->emulation & ~0x4000u) : 0;
}

LONG mapCoord(LONG i, LONG skip, LONG ratio, SHORT shrink) {
    unsigned long long v = (unsigned long long)(ULONG)(i + skip);
    if (ratio <= 0) return (LONG)v;
    return (LONG)(shrink ? v * (ULONG)ratio / 1000 : v * 1000 / (ULONG)ratio);
}

#if defined(__x86_64__)
// Enlarged gray rows, 16 output pixels a shuffle of the source pixels'
// grays; the pixels done.
__attribute__((target("ssse3"))) LONG expandGroups(const BYTE* span, const LONG* base, const BYTE* pick, LONG groups,
                                                    BYTE* row) {
    for (LONG g = 0; g < groups; g++) {
        __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(span + base[g]));
        __m128i sel = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pick + 16 * (size_t)g));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 16 * (size_t)g), _mm_shuffle_epi8(from, sel));
    }
    return 16 * groups;
}
#else
LONG expandGroups(const BYTE*, const LONG*, const BYTE*, LONG, BYTE*) { return 0; }
#endif

// Makes the output rows of one call. The source columns are worked out once
// (clamped to the surface), and each row is made by a loop of its own
// source format and output kind: no choice is made per pixel.
class RowMaker {
public:
    void init(PDEV* pdev, const StretchInfo* si, const Mode& m, const LONG* xMap, const BYTE* grayMap,
              const ULONG* table, int inversion, DWORD outBytes) {
        depth_ = m.depth;
        out_ = m.out;
        w_ = si->dstWidth;
        outBytes_ = outBytes;
        inversion_ = inversion;
        LONG surfW = si->srcSurface->sizlBitmap.cx;
        cols_.resize((size_t)w_);
        identity_ = true;
        for (LONG j = 0; j < w_; j++) {
            LONG x = m.direct ? si->srcLeft + j : xMap[j];
            x = x < 0 ? 0 : x >= surfW ? surfW - 1 : x;
            cols_[(size_t)j] = x;
            if (x != cols_[0] + j) identity_ = false;
        }
        const bool trivial = isTrivial(si->xlate) != FALSE;
        swap_ = !trivial;
        xlate_ = si->xlate;
        // The bytes of a source row that the output row is made from.
        LONG minCol = cols_[0], maxCol = cols_[0];
        for (LONG x : cols_) {
            minCol = x < minCol ? x : minCol;
            maxCol = x > maxCol ? x : maxCol;
        }
        usedFrom_ = (size_t)minCol * depth_ / 8;
        usedBytes_ = ((size_t)(maxCol + 1) * depth_ + 7) / 8 - usedFrom_;
        if (isGray()) initGray(pdev, si, m, grayMap, table, trivial);
    }

    // TRUE when two source rows hold the same pixels where the output row
    // reads them: the row made from one is the row of the other.
    bool sameSource(const BYTE* a, const BYTE* b) const {
        return a == b || std::memcmp(a + usedFrom_, b + usedFrom_, usedBytes_) == 0;
    }

    void make(const BYTE* src, BYTE* row) {
        switch (out_) {
        case OUT_BITS: makeBits(src, row); break;
        case OUT_NIBBLES: makeNibbles(src, row); break;
        case OUT_INDEX8: makeIndex8(src, row); break;
        case OUT_RGB: makeRgb(src, row); break;
        default: makeGray(src, row); break;
        }
    }

private:
    bool isGray() const { return out_ == OUT_GRAY || out_ == OUT_HALFTONE || out_ == OUT_RUNS; }

    void initGray(PDEV* pdev, const StretchInfo* si, const Mode& m, const BYTE* grayMap, const ULONG* table,
                  bool trivial) {
        // Indexed sources: the gray of every index; a 1-bit source with
        // non-pure colours takes the gray of table entries 0 and 1.
        for (ULONG p = 0; p < 256; p++)
            lut_[p] = grayMap && p < pdev->grayMapCount ? grayMap[p] : (BYTE)(p ? 255 : 0);
        if (m.twoGray) {
            ULONG entries = si->xlate ? si->xlate->cEntries : 0;
            for (ULONG k = 0; k < 2; k++)
                lut_[k] = table && entries > k ? XL_GrayOf(pdev, table[k] & 0xFFFFFF) : (BYTE)(k ? 255 : 0);
        }
        // Direct colour: the three transfer tables, or the default weights
        // as tables (the gray is their sum modulo 256 either way); t0..t2
        // are indexed by the pixel's bytes 0..2.
        const BYTE *r, *g, *b;
        if (XL_GetXfers(pdev, &r, &g, &b)) {
            std::memcpy(red_, r, 256);
            std::memcpy(green_, g, 256);
            std::memcpy(blue_, b, 256);
        } else {
            for (ULONG i = 0; i < 256; i++) {
                red_[i] = XL_GrayOf(pdev, i);
                green_[i] = XL_GrayOf(pdev, i << 8);
                blue_[i] = XL_GrayOf(pdev, i << 16);
            }
        }
        t0_ = trivial ? red_ : blue_;
        t1_ = green_;
        t2_ = trivial ? blue_ : red_;
        // A large direct-colour image pays for a table of bytes 0 and 1
        // together (64 KiB), which saves a lookup a pixel.
        pair_.clear();
        if ((depth_ == 24 || depth_ == 32) && (uint64_t)si->srcWidth * (ULONG)si->srcHeight >= (1u << 18)) {
            pair_.resize(65536);
            for (ULONG v = 0; v < 65536; v++) pair_[v] = (BYTE)(t0_[v & 0xFF] + t1_[v >> 8]);
        }
        // An enlarged row is made from its source pixels' grays, each
        // written once per output run.
        lo_ = cols_[0];
        LONG hi = cols_[(size_t)w_ - 1];
        expand_ = !identity_ && hi >= lo_ && w_ > hi - lo_ + 1;
        if (!expand_) return;
        for (LONG j = 1; j < w_; j++)
            if (cols_[(size_t)j] < cols_[(size_t)j - 1]) expand_ = false;
        if (!expand_) return;
        // 16 bytes of slack: the vector expansion reads 16 at a time.
        span_.assign((size_t)(hi - lo_ + 1) + 16, 0);
        runStart_.clear();
        runCol_.clear();
        maxRun_ = 0;
        for (LONG j = 0; j < w_;) {
            LONG k = j;
            while (k < w_ && cols_[(size_t)k] == cols_[(size_t)j]) k++;
            runStart_.push_back(j);
            runCol_.push_back(cols_[(size_t)j] - lo_);
            if (k - j > maxRun_) maxRun_ = k - j;
            j = k;
        }
        runStart_.push_back(w_);
        // Each 16 output pixels take their grays from at most 16
        // consecutive source pixels: one byte shuffle makes them.
        groupBase_.clear();
        groupPick_.clear();
        if (!CPU_HasSsse3()) return;
        for (LONG j = 0; j + 16 <= w_; j += 16) {
            if (cols_[(size_t)j + 15] - cols_[(size_t)j] > 15) {
                // A step of more than one pixel somewhere: no shuffle.
                groupBase_.clear();
                groupPick_.clear();
                return;
            }
            groupBase_.push_back(cols_[(size_t)j] - lo_);
            for (LONG k = 0; k < 16; k++) groupPick_.push_back((BYTE)(cols_[(size_t)(j + k)] - cols_[(size_t)j]));
        }
    }

    // The grays of count source pixels from column x.
    void grayRange(const BYTE* src, LONG x, LONG count, BYTE* out) const {
        switch (depth_) {
        case 1:
            for (LONG j = 0; j < count; j++, x++) out[j] = lut_[(src[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (LONG j = 0; j < count; j++, x++) out[j] = lut_[(x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4];
            break;
        case 8:
            for (LONG j = 0; j < count; j++) out[j] = lut_[src[x + j]];
            break;
        case 16:
            for (LONG j = 0; j < count; j++, x++) {
                ULONG v = src[2 * x] | (src[2 * x + 1] << 8);
                out[j] = (BYTE)(red_[(v & 0x7C00) >> 7] + green_[(v & 0x03E0) >> 2] + blue_[(v & 0x001F) << 3]);
            }
            break;
        case 24: directGray<3>(src + 3 * (size_t)x, count, out); break;
        default: directGray<4>(src + 4 * (size_t)x, count, out); break;
        }
    }

    // Grays of count direct-colour pixels of step bytes.
    template <int step>
    void directGray(const BYTE* __restrict p, LONG count, BYTE* __restrict out) const {
        const BYTE* __restrict t0 = t0_;
        const BYTE* __restrict t1 = t1_;
        const BYTE* __restrict t2 = t2_;
        LONG j = 0;
        if (!pair_.empty()) {
            // Bytes 0 and 1 through one table, from one load per pixel; a
            // 24-bit row's last pixel is read byte by byte, as the load
            // would reach past it.
            const BYTE* __restrict pair = pair_.data();
            const LONG whole = step == 4 ? count : count - 1;
            for (; j < whole; j++, p += step) {
                uint32_t v;
                std::memcpy(&v, p, 4);
                out[j] = (BYTE)(pair[v & 0xFFFF] + t2[(v >> 16) & 0xFF]);
            }
        }
        for (; j < count; j++, p += step) out[j] = (BYTE)(t0[p[0]] + t1[p[1]] + t2[p[2]]);
    }

    // The grays of the output columns' source pixels, one loop a depth
    // (reduced and otherwise mapped rows).
    void grayGather(const BYTE* src, BYTE* __restrict row) const {
        const LONG* __restrict col = cols_.data();
        switch (depth_) {
        case 1:
            for (LONG j = 0; j < w_; j++) row[j] = lut_[(src[col[j] >> 3] >> (7 - (col[j] & 7))) & 1];
            break;
        case 4:
            for (LONG j = 0; j < w_; j++) {
                LONG x = col[j];
                row[j] = lut_[(x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4];
            }
            break;
        case 8:
            for (LONG j = 0; j < w_; j++) row[j] = lut_[src[col[j]]];
            break;
        case 16:
            for (LONG j = 0; j < w_; j++) {
                ULONG v = src[2 * col[j]] | (src[2 * col[j] + 1] << 8);
                row[j] = (BYTE)(red_[(v & 0x7C00) >> 7] + green_[(v & 0x03E0) >> 2] + blue_[(v & 0x001F) << 3]);
            }
            break;
        case 24:
            for (LONG j = 0; j < w_; j++) {
                const BYTE* p = src + 3 * (size_t)col[j];
                row[j] = (BYTE)(t0_[p[0]] + t1_[p[1]] + t2_[p[2]]);
            }
            break;
        default:
            for (LONG j = 0; j < w_; j++) {
                const BYTE* p = src + 4 * (size_t)col[j];
                row[j] = (BYTE)(t0_[p[0]] + t1_[p[1]] + t2_[p[2]]);
            }
            break;
        }
    }

    void makeGray(const BYTE* src, BYTE* row) {
        if (identity_) return grayRange(src, cols_[0], w_, row);
        if (!expand_) return grayGather(src, row);
        const size_t runs = runCol_.size();
        const bool short8 = maxRun_ <= 8 && w_ >= 64;
        grayRange(src, lo_, (LONG)span_.size() - 16, span_.data());
        if (!groupBase_.empty()) {
            LONG j = expandGroups(span_.data(), groupBase_.data(), groupPick_.data(), (LONG)groupBase_.size(), row);
            for (; j < w_; j++) row[j] = span_[(size_t)(cols_[(size_t)j] - lo_)];
            return;
        }
        if (short8) {
            // Runs of up to 8 pixels: one 8-byte store each, the next run
            // overwriting what spilled; a row buffer of 64 pixels or more
            // has the room (its delta-row size), and the spill is cleared.
            for (size_t k = 0; k < runs; k++) {
                uint64_t v = 0x0101010101010101ull * span_[(size_t)runCol_[k]];
                std::memcpy(row + runStart_[k], &v, 8);
            }
            std::memset(row + w_, 0, 8);
        } else {
            for (size_t k = 0; k < runs; k++)
                std::memset(row + runStart_[k], span_[(size_t)runCol_[k]], (size_t)(runStart_[k + 1] - runStart_[k]));
        }
    }

    void makeBits(const BYTE* src, BYTE* row) {
        std::memset(row, 0, outBytes_);
        if (identity_ && (cols_[0] & 7) == 0) {
            std::memcpy(row, src + (cols_[0] >> 3), outBytes_);
            if (w_ & 7) row[outBytes_ - 1] &= (BYTE)(0xFF00 >> (w_ & 7));
        } else {
            for (LONG j = 0; j < w_; j++) {
                LONG x = cols_[(size_t)j];
                row[j >> 3] |= (BYTE)(((src[x >> 3] >> (7 - (x & 7))) & 1) << (7 - (j & 7)));
            }
        }
        if (inversion_)
            for (DWORD k = 0; k < outBytes_; k++)
                row[k] = inversion_ == 1 ? (BYTE)~row[k] : inversion_ == 2 ? 0xFF : 0x00;
    }

    void makeNibbles(const BYTE* src, BYTE* row) {
        std::memset(row, 0, outBytes_);
        for (LONG j = 0; j < w_; j++) {
            LONG x = cols_[(size_t)j];
            BYTE p = (x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4;
            row[j >> 1] |= (BYTE)((j & 1) ? p : p << 4);
        }
    }

    void makeIndex8(const BYTE* src, BYTE* row) {
        if (identity_) return (void)std::memcpy(row, src + cols_[0], (size_t)w_);
        for (LONG j = 0; j < w_; j++) row[j] = src[cols_[(size_t)j]];
    }

    void makeRgb(const BYTE* src, BYTE* row) {
        if (depth_ == 16) {
            // 5-5-5 unless a translation says otherwise (it knows the
            // source's bit fields).
            for (LONG j = 0; j < w_; j++, row += 3) {
                LONG x = cols_[(size_t)j];
                ULONG p = src[2 * x] | (src[2 * x + 1] << 8);
                ULONG c = swap_ ? XLATEOBJ_iXlate(xlate_, p)
                                : ((p & 0x7C00) >> 7) | (((p & 0x03E0) >> 2) << 8) | (((p & 0x001F) << 3) << 16);
                row[0] = (BYTE)c;
                row[1] = (BYTE)(c >> 8);
                row[2] = (BYTE)(c >> 16);
            }
            return;
        }
        const size_t step = depth_ == 32 ? 4 : 3;
        if (identity_ && !swap_ && step == 3) return (void)std::memcpy(row, src + 3 * (size_t)cols_[0], 3 * (size_t)w_);
        if (identity_) {
            const BYTE* p = src + step * (size_t)cols_[0];
            if (swap_)
                for (LONG j = 0; j < w_; j++, p += step, row += 3) {
                    row[0] = p[2];
                    row[1] = p[1];
                    row[2] = p[0];
                }
            else
                for (LONG j = 0; j < w_; j++, p += step, row += 3) {
                    row[0] = p[0];
                    row[1] = p[1];
                    row[2] = p[2];
                }
            return;
        }
        const int a = swap_ ? 2 : 0, c = swap_ ? 0 : 2;
        for (LONG j = 0; j < w_; j++, row += 3) {
            const BYTE* p = src + step * (size_t)cols_[(size_t)j];
            row[0] = p[a];
            row[1] = p[1];
            row[2] = p[c];
        }
    }

    int depth_ = 0;
    OutKind out_ = OUT_GRAY;
    LONG w_ = 0;
    DWORD outBytes_ = 0;
    int inversion_ = 0;
    bool identity_ = false, swap_ = false, expand_ = false;
    size_t usedFrom_ = 0, usedBytes_ = 0;
    XLATEOBJ* xlate_ = nullptr;
    std::vector<LONG> cols_;
    BYTE lut_[256] = {};
    BYTE red_[256] = {}, green_[256] = {}, blue_[256] = {};
    const BYTE *t0_ = red_, *t1_ = green_, *t2_ = blue_;
    LONG lo_ = 0, maxRun_ = 0;
    std::vector<BYTE> span_;
    std::vector<BYTE> pair_;  // t0[v & 0xFF] + t1[v >> 8], for large images
    std::vector<LONG> runStart_, runCol_;
    std::vector<LONG> groupBase_;  // per 16 output pixels: the first source pixel
    std::vector<BYTE> groupPick_;  // and each pixel's offset from it
};

// The rows of an 8-bit run-length source through the BI_RLE8 reader,
// decoded into a buffer of the surface's width (rows counted from the top,
// clamped to the surface as plain rows are).
struct RleRows {
    RLEREADER* reader = nullptr;
    BYTE* buf = nullptr;
    ~RleRows() {
        EndRLEAccess(reader);
        std::free(buf);
    }
    bool open(StretchInfo* si) {
        reader = StartRLEAccess(si);
        buf = static_cast<BYTE*>(std::malloc((size_t)si->srcSurface->sizlBitmap.cx));
        if (!reader || !buf) return false;
        // Codes that end short leave the rows they never reach empty.
        GetRLEOffsets8(si, reader);
        return true;
    }
    const BYTE* row(StretchInfo* si, LONG r) {
        LONG h = si->srcSurface->sizlBitmap.cy;
        if (h <= 0) return nullptr;
        GetRLEScanLine8(si, reader, buf, si->srcSurface->sizlBitmap.cx, r < 0 ? 0 : r >= h ? h - 1 : r);
        return buf;
    }
};

int RunStretch(PDEV* pdev, StretchInfo* si, const ULONG* table, const Mode& m) {
    SURFOBJ* so = si->srcSurface;
    if (!so || so->iBitmapFormat >= 9 || BMF2Comp[so->iBitmapFormat] != m.comp ||
        BMF2Depth[so->iBitmapFormat] != m.depth)
        return -1;
    LONG w = si->dstWidth, h = si->dstHeight;
    if (w <= 0 || h <= 0 || so->sizlBitmap.cx <= 0 || !so->pvBits) return -1;
    // Run-length rows are decoded one at a time, by row from the top.
    RleRows rle;
    if (m.comp && !rle.open(si)) return -1;
    bool halftone = m.out == OUT_HALFTONE || m.out == OUT_RUNS;
    DWORD outBytes;
    switch (m.out) {
    case OUT_BITS: outBytes = (DWORD)(w + 7) / 8; break;
    case OUT_NIBBLES: outBytes = (DWORD)(w + 1) / 2; break;
    case OUT_RGB: outBytes = 3u * (DWORD)w; break;
    default: outBytes = (DWORD)w; break;
    }
    DWORD workBytes = halftone ? (DWORD)(w - 1) / 8 + 1 : m.out == OUT_BITS ? (DWORD)(w + 7) / 8 : 0;
    DITHER* d = halftone ? DRVHT_GetCurrentDither(pdev) : nullptr;
    LONG xPhase = d ? HT_Mod(si->dstLeft, d->width) : 0;

    if (pdev->cacheValid && pdev->rowBuf && pdev->seedRow && (!m.direct ? pdev->xMap != 0 : true) &&
        (!workBytes || pdev->workBuf)) {
        std::memset(XL_Block(pdev->seedRow), 0, pdev->scanBufSize);
    } else if (!PrepStretch(pdev, si, 0, outBytes, workBytes, table, !m.direct)) {
        return -1;
    }
    BYTE* row = static_cast<BYTE*>(XL_Block(pdev->rowBuf));
    BYTE* work = static_cast<BYTE*>(XL_Block(pdev->workBuf));
    const LONG* xMap = static_cast<const LONG*>(XL_Block(pdev->xMap));
    const BYTE* grayMap = static_cast<const BYTE*>(XL_Block(pdev->grayMap));
    if (!row || (!m.direct && !xMap) || (workBytes && !work)) return -1;

    BOOL color = XL_IsColorDevice(pdev);
    int inversion = m.out == OUT_BITS && !color ? CheckInversion(pdev, si) : 0;
    RowMaker maker;
    maker.init(pdev, si, m, xMap, grayMap, table, inversion, outBytes);
    LONG* runLen = nullptr;
    BYTE* runVal = nullptr;
    if (m.out == OUT_RUNS) {
        runLen = static_cast<LONG*>(std::calloc((size_t)w, sizeof(LONG)));
        runVal = static_cast<BYTE*>(std::calloc((size_t)w, 1));
        if (!runLen || !runVal) {
            std::free(runLen);
            std::free(runVal);
            return -1;
        }
    }

    // The buffers stay locked for the rows; the row writers find them held.
    RAST_HOLD hold(pdev);
    LONG prev = -1;
    const BYTE* prevSrc = nullptr;
    for (LONG i = 0; i < h; i++) {
        LONG r = m.direct ? i + si->clipSkipY : mapCoord(i, si->clipSkipY, si->ratioY, si->shrinkY);
        r += si->srcTop;
        const BYTE* src = m.comp ? rle.row(si, r) : SourceRow(si, r);
        if (!src) break;
        // A row made from the previous output row's source row is used again,
        // and so is one whose source row repeats the previous one (plain
        // sources; a run-length row is decoded into the same buffer).
        if (r != prev) {
            if (m.comp || !prevSrc || !maker.sameSource(src, prevSrc)) maker.make(src, row);
            prev = r;
            prevSrc = src;
        }
        LONG y = si->dstTop + i;
        switch (m.out) {
        case OUT_HALFTONE:
            if (d && d->WriteGrayRow)
                d->WriteGrayRow(pdev, w, xPhase, y, workBytes, work);
            else
                HT_WriteGrayRow(pdev, w, xPhase, y, workBytes, work);
            break;
        case OUT_RUNS: {
            LONG n = CountRuns(pdev, si);
            const LONG* lens = static_cast<const LONG*>(XL_Block(pdev->xByteIndex));
            const BYTE* vals = static_cast<const BYTE*>(XL_Block(pdev->xBitMask));
            // CountRuns keeps its runs in the PDEV's index arrays when they
            // exist; a stretcher without them codes its own.
            if (!lens || !vals) {
                n = 0;
                for (LONG j = 0; j < w; j++) {
                    if (n && runVal[n - 1] == row[j]) {
                        runLen[n - 1]++;
                    } else {
                        runVal[n] = row[j];
                        runLen[n++] = 1;
                    }
                }
                lens = runLen;
                vals = runVal;
            }
            if (d && d->WriteRunRender)
                d->WriteRunRender(pdev, w, xPhase, y, workBytes, work, lens, vals, n);
            else
                HT_WriteRunRenderANY(pdev, w, xPhase, y, workBytes, work, lens, vals, n);
            break;
        }
        case OUT_BITS: PDLWriteRasterScan(pdev, row, outBytes, TRUE, 1); break;
        case OUT_NIBBLES: PDLWriteRasterScan(pdev, row, outBytes, TRUE, 4); break;
        case OUT_RGB: PDLWriteRasterScan(pdev, row, outBytes, TRUE, 24); break;
        default: PDLWriteRasterScan(pdev, row, outBytes, TRUE, 8); break;
        }
    }
    std::free(runLen);
    std::free(runVal);
    return h;
}

// ---- the named stretchers --------------------------------------------------------------
#define STRETCHER_FN(name, depth, comp, out, direct, twoGray)                          \
    int name(PDEV* pdev, StretchInfo* si, const ULONG* table) {                      \
        static const Mode m = {depth, comp, out, direct, twoGray};                   \
        return RunStretch(pdev, si, table, m);                                       \
    }
STRETCHER_FN(BitSet1, 1, 0, OUT_BITS, true, false)
STRETCHER_FN(BitStretch1, 1, 0, OUT_BITS, false, false)
STRETCHER_FN(DitherStretch1, 1, 0, OUT_RUNS, false, true)
STRETCHER_FN(ColorStretch4, 4, 0, OUT_NIBBLES, false, false)
STRETCHER_FN(ColorStretch8Plain, 8, 0, OUT_INDEX8, false, false)
STRETCHER_FN(ColorStretch8RLE, 8, 1, OUT_INDEX8, false, false)
STRETCHER_FN(ColorStretch16, 16, 0, OUT_RGB, false, false)
STRETCHER_FN(ColorStretch24, 24, 0, OUT_RGB, false, false)
STRETCHER_FN(ColorStretch32, 32, 0, OUT_RGB, false, false)
STRETCHER_FN(GrayStretch16, 16, 0, OUT_GRAY, false, false)
STRETCHER_FN(GrayStretch24, 24, 0, OUT_GRAY, false, false)
STRETCHER_FN(GrayStretch32, 32, 0, OUT_GRAY, false, false)
STRETCHER_FN(MonoStretch4, 4, 0, OUT_HALFTONE, false, false)
STRETCHER_FN(MonoStretch4Wide, 4, 0, OUT_RUNS, false, false)
STRETCHER_FN(MonoStretch8, 8, 0, OUT_HALFTONE, false, false)
STRETCHER_FN(MonoStretch8Wide, 8, 0, OUT_RUNS, false, false)
STRETCHER_FN(MonoStretchRLE8, 8, 1, OUT_HALFTONE, false, false)
STRETCHER_FN(MonoStretchRLE8Wide, 8, 1, OUT_RUNS, false, false)
STRETCHER_FN(MonoStretch24, 24, 0, OUT_HALFTONE, false, false)
STRETCHER_FN(MonoStretch24Wide, 24, 0, OUT_RUNS, false, false)
STRETCHER_FN(MonoStretch16, 16, 0, OUT_HALFTONE, false, false)
STRETCHER_FN(MonoStretch32, 32, 0, OUT_HALFTONE, false, false)
STRETCHER_FN(MonoSet24, 24, 0, OUT_HALFTONE, true, false)
#undef STRETCHER_FN

// Reads plain 8-bit sources and 8-bit run-length ones alike.
int ColorStretch8(PDEV* pdev, StretchInfo* si, const ULONG* table) {
    SURFOBJ* so = si ? si->srcSurface : nullptr;
    if (so && so->iBitmapFormat == BMF_8RLE) return ColorStretch8RLE(pdev, si, table);
    return ColorStretch8Plain(pdev, si, table);
}

// The PDEV's 32-bit slot holds a stretcher's number: its index here + 1.
const PFN_STRETCHER kStretchers[] = {
    NullStretcher,     BitSet1,          BitStretch1,      DitherStretch1,  ColorStretch4,       ColorStretch8,
    ColorStretch24,    ColorStretch32,   GrayStretch16,    GrayStretch24,   GrayStretch32,       MonoStretch4,
    MonoStretch4Wide,  MonoStretch8,     MonoStretch8Wide, MonoStretchRLE8, MonoStretchRLE8Wide, MonoStretch24,
    MonoStretch24Wide, MonoStretch16,    MonoStretch32,    MonoSet24,        ColorStretch16,
};
const int kStretcherCount = (int)(sizeof kStretchers / sizeof kStretchers[0]);

DWORD numberOf(PFN_STRETCHER fn) {
    for (int i = 0; i < kStretcherCount; i++)
        if (kStretchers[i] == fn) return (DWORD)i + 1;
    return 0;
}

STRETCHER MonoPDLStretchers[8] = {
    {1, 0, 1, BitStretch1, BitSet1, nullptr},
    {1, 0, 0, DitherStretch1, nullptr, nullptr},
    {4, 0, 0, MonoStretch4, nullptr, MonoStretch4Wide},
    {8, 0, 0, MonoStretch8, nullptr, MonoStretch8Wide},
    {8, 1, 0, MonoStretchRLE8, nullptr, MonoStretchRLE8Wide},
    {24, 0, 0, MonoStretch24, nullptr, MonoStretch24Wide},
    {16, 0, 0, MonoStretch16, nullptr, nullptr},
    {32, 0, 0, MonoStretch32, nullptr, nullptr},
};
// The printer halftones these images: direct-colour sources go as 8-bit
// gray rows, matching the 8-bit rows the image is opened with. The 24-bit
// row's Wide slot is therefore the gray stretcher too: a halftoning one
// would write 1-bit rows into an 8-bit image.
STRETCHER GrayPDLStretchers[7] = {
    {1, 0, 1, BitStretch1, BitSet1, nullptr},
    {1, 0, 0, BitStretch1, BitSet1, nullptr},
    {4, 0, 0, ColorStretch4, nullptr, nullptr},
    {8, 0, 0, ColorStretch8, nullptr, nullptr},
    {24, 0, 0, GrayStretch24, nullptr, GrayStretch24},
    {16, 0, 0, GrayStretch16, nullptr, nullptr},
    {32, 0, 0, GrayStretch32, nullptr, nullptr},
};
// 16-bit sources are sent as 24-bit RGB rows like the other direct-colour
// depths, rather than dropped.
STRETCHER ColorPDLStretchers[8] = {
    {1, 0, 1, BitStretch1, BitSet1, nullptr},
    {1, 0, 0, BitStretch1, BitSet1, nullptr},
    {4, 0, 0, ColorStretch4, nullptr, nullptr},
    {8, 0, 0, ColorStretch8, nullptr, nullptr},
    {8, 1, 0, ColorStretch8, nullptr, nullptr},
    {24, 0, 0, ColorStretch24, nullptr, nullptr},
    {32, 0, 0, ColorStretch32, nullptr, nullptr},
    {16, 0, 0, ColorStretch16, nullptr, nullptr},
};

struct TableRef {
    STRETCHER* rows;
    LONG count;
};
const TableRef kTables[3] = {{MonoPDLStretchers, 8}, {GrayPDLStretchers, 7}, {ColorPDLStretchers, 8}};

// The DIB table block: row count and the chosen table's number (the slot
// is 32 bits wide, so it holds no address).
struct DIBTABLE {
    LONG rows;
    LONG table;
};

const DIBTABLE* dibTableOf(PDEV* pdev) {
    auto* t = static_cast<const DIBTABLE*>(XL_Block(pdev->dibTable));
    return t && t->table >= 0 && t->table < 3 ? t : nullptr;
}

}  // namespace

int NullStretcher(PDEV*, StretchInfo*, const ULONG*) { return -1; }

const STRETCHER* DIBFUNC_Table(LONG index, LONG* rows) {
    if (index < 0 || index >= 3) return nullptr;
    if (rows) *rows = kTables[index].count;
    return kTables[index].rows;
}

namespace {
// The table for the job's colour mode, its empty slots filled; -1 for an
// emulation that has none.
LONG tableFor(PDEV* pdev) {
    LONG which;
    switch (emulationOf(pdev)) {
    case 4: which = RasterPrinterHalftone(pdev) ? 1 : 0; break;
    case 1:
    case 2:
    case 8: which = 0; break;
    case 0x8001:
    case 0x8002:
    case 0x8004:
    case 0x8008: which = 2; break;
    default: return -1;
    }
    const TableRef& t = kTables[which];
    for (LONG i = 0; i < t.count; i++) {
        if (!t.rows[i].Set) t.rows[i].Set = t.rows[i].Stretch;
        if (!t.rows[i].Wide) t.rows[i].Wide = t.rows[i].Stretch;
    }
    return which;
}
}  // namespace

BOOL DIBFUNC_InitTable(PDEV* pdev) {
    if (!pdev) return FALSE;
    LONG which = tableFor(pdev);
    if (which < 0) return FALSE;
    const TableRef& t = kTables[which];
    if (!pdev->dibTable) pdev->dibTable = DRVMEM_AllocZero(sizeof(DIBTABLE));
    auto* d = static_cast<DIBTABLE*>(XL_Block(pdev->dibTable));
    if (!d) return FALSE;
    d->rows = t.count;
    d->table = which;
    return TRUE;
}

BOOL DIBFUNC_FreeTable(PDEV* pdev) {
    if (!pdev || !pdev->dibTable) return FALSE;
    DRVMEM_FreeSlot(&pdev->dibTable);
    return TRUE;
}

PFN_STRETCHER CurrentStretcher(PDEV* pdev) {
    if (!pdev || !pdev->stretcher || pdev->stretcher > (DWORD)kStretcherCount) return nullptr;
    return kStretchers[pdev->stretcher - 1];
}

BOOL IsBlackAndWhite(const StretchInfo* si) {
    const XLATEOBJ* xo = si ? si->xlate : nullptr;
    if (!xo || !(xo->flXlate & XO_TABLE) || !xo->pulXlate) return TRUE;
    if (xo->cEntries < 2) return FALSE;
    for (int i = 0; i < 2; i++) {
        ULONG c = xo->pulXlate[i];
        BYTE r = (BYTE)c, g = (BYTE)(c >> 8), b = (BYTE)(c >> 16);
        if (r != g || g != b || (r != 0 && r != 0xFF)) return FALSE;
    }
    return TRUE;
}

PFN_STRETCHER GetStretcher(PDEV* pdev, StretchInfo* si) {
    PFN_STRETCHER fn = NullStretcher;
    const DIBTABLE* t = pdev ? dibTableOf(pdev) : nullptr;
    // An image drawn before the job installed its table uses the table the
    // job's colour mode selects.
    LONG which = t ? t->table : pdev ? tableFor(pdev) : -1;
    SURFOBJ* so = si ? si->srcSurface : nullptr;
    if (which >= 0 && so && so->iBitmapFormat < 9) {
        int depth = BMF2Depth[so->iBitmapFormat], kind = BMF2Comp[so->iBitmapFormat];
        int bw = depth == 1 ? (IsBlackAndWhite(si) ? 1 : 0) : 0;
        const TableRef& ref = kTables[which];
        for (LONG i = 0; i < ref.count; i++) {
            const STRETCHER& row = ref.rows[i];
            if (row.bpp != depth || row.comp != kind || (depth == 1 && row.blackWhite != bw)) continue;
            if (si->ratioX < 300)
                fn = row.Wide ? row.Wide : row.Stretch;
            else if (si->dstWidth == si->srcWidth && si->srcHeight == si->dstHeight && si->srcOriginX == 0)
                fn = row.Set ? row.Set : row.Stretch;
            else
                fn = row.Stretch;
            break;
        }
    }
    if (pdev) pdev->stretcher = numberOf(fn);
    return fn;
}

static BYTE* InitGrayPaletteImpl(PDEV* pdev, StretchInfo* si, const ULONG* table, HGLOBAL* out) {
    *out = 0;
    if (!pdev || !si || !si->srcSurface || XL_IsColorDevice(pdev) || !table) return nullptr;
    ULONG fmt = si->srcSurface->iBitmapFormat;
    int depth = fmt < 9 ? BMF2Depth[fmt] : 0;
    if (depth != 4 && depth != 8) return nullptr;
    DWORD n = depth == 4 ? 16 : 256;
    HGLOBAL h = DRVMEM_AllocZero(n);
    BYTE* map = static_cast<BYTE*>(XL_Block(h));
    if (!map) return nullptr;
    // Only the entries the translation holds are read; the rest stay 0.
    ULONG m = si->xlate ? si->xlate->cEntries : 0;
    for (DWORD i = 0; i < n && i < m; i++) map[i] = XL_GrayOf(pdev, table[i] & 0xFFFFFF);
    pdev->grayMapCount = n;
    *out = h;
    return map;
}

HGLOBAL InitGrayPalette(PDEV* pdev, StretchInfo* si, const ULONG* table) {
    HGLOBAL h;
    InitGrayPaletteImpl(pdev, si, table, &h);
    return h;
}

BOOL PrepStretch(PDEV* pdev, StretchInfo* si, LONG, DWORD outRowBytes, DWORD workBytes, const ULONG* table,
                 BOOL withXMap) {
    if (!pdev || !si || !si->srcSurface) return FALSE;
    FreeScanBuffers(pdev);
    LONG w = si->dstWidth > 0 ? si->dstWidth : 0;
    BOOL ok = AllocateScanBuffers(pdev, PDL_MaxDeltaRowSize(outRowBytes));
    if (ok && workBytes) ok = (pdev->workBuf = DRVMEM_AllocZero(workBytes + 4)) != 0;
    if (ok && withXMap) {
        pdev->xMap = DRVMEM_AllocZero((DWORD)w * sizeof(LONG) + 4);
        LONG* map = static_cast<LONG*>(XL_Block(pdev->xMap));
        ok = map != nullptr;
        for (LONG i = 0; ok && i < w; i++)
            map[i] = mapCoord(i, si->clipSkipX, si->ratioX, si->shrinkX) + si->srcLeft;
    }
    if (ok && workBytes) {
        pdev->xByteIndex = DRVMEM_AllocZero((DWORD)w * sizeof(LONG) + 4);
        pdev->xBitMask = DRVMEM_AllocZero((DWORD)w + 1);
        ok = pdev->xByteIndex && pdev->xBitMask;
        const LONG* map = static_cast<const LONG*>(XL_Block(pdev->xMap));
        LONG* idx = static_cast<LONG*>(XL_Block(pdev->xByteIndex));
        BYTE* mask = static_cast<BYTE*>(XL_Block(pdev->xBitMask));
        for (LONG j = 0; ok && map && j < w; j++) {
            LONG x = map[j] < 0 ? 0 : map[j];
            idx[j] = x / 8;
            mask[j] = (BYTE)(0x80 >> (x % 8));
        }
    }
    if (ok) {
        pdev->grayMapCount = 0;
        pdev->grayMap = InitGrayPalette(pdev, si, table);
        LONG d = si->srcSurface->lDelta;
        pdev->srcRowBytes = (WORD)(d < 0 ? -d : d);
        pdev->outRowBytes = (WORD)outRowBytes;
        pdev->workBytes = workBytes;
        return TRUE;
    }
    FreeScanBuffers(pdev);
    return FALSE;
}

int CheckInversion(PDEV* pdev, StretchInfo* si) {
    if (!pdev || XL_IsColorDevice(pdev)) return 0;
    DWORD emu = emulationOf(pdev);
    if (!(emu == 1 || emu == 2 || (emu == 4 && !RasterPrinterHalftone(pdev)))) return 0;
    const XLATEOBJ* xo = si ? si->xlate : nullptr;
    if (!xo || !(xo->flXlate & XO_TABLE) || !xo->pulXlate || xo->cEntries < 2) return 0;
    ULONG c0 = xo->pulXlate[0] & 0xFFFFFF, c1 = xo->pulXlate[1] & 0xFFFFFF;
    if (c0 == 0 && c1 == 0) return 2;
    if (c0 == 0xFFFFFF && c1 == 0xFFFFFF) return 3;
    if (c0 == 0 && c1 == 0xFFFFFF) return 1;
    return 0;
}

LONG CountRuns(PDEV* pdev, StretchInfo* si) {
    if (!pdev || !si) return 0;
    const BYTE* row = static_cast<const BYTE*>(XL_Block(pdev->rowBuf));
    LONG* lens = static_cast<LONG*>(XL_Block(pdev->xByteIndex));
    BYTE* vals = static_cast<BYTE*>(XL_Block(pdev->xBitMask));
    if (!row || !lens || !vals) return 0;
    LONG n = 0;
    for (LONG j = 0; j < si->dstWidth; j++) {
        if (n && vals[n - 1] == row[j]) {
            lens[n - 1]++;
        } else {
            vals[n] = row[j];
            lens[n++] = 1;
        }
    }
    return n;
}

BYTE* ScaleBitmap(PDEV* pdev, const BYTE* bits, LONG* width, LONG* height) {
    if (!pdev || !bits || !width || !height || *width <= 0 || *height <= 0) return nullptr;
    LONG w = *width, h = *height;
    LONG nw = ScaleNupWd(pdev, w), nh = ScaleNupHt(pdev, h);
    if (nw < 1) nw = 1;
    if (nh < 1) nh = 1;
    size_t inRow = (size_t)(w + 7) / 8, outRow = (size_t)(nw + 7) / 8;
    // Zero-filled global memory, locked; the caller frees it through its
    // handle (GlobalHandle, GlobalUnlock, GlobalFree).
    HGLOBAL hOut = GlobalAlloc(GHND, outRow * (size_t)nh);
    BYTE* out = hOut ? static_cast<BYTE*>(GlobalLock(hOut)) : nullptr;
    if (!out) {
        if (hOut) GlobalFree(hOut);
        return nullptr;
    }
    unsigned long long sx = (unsigned long long)w * 1000 / (unsigned long long)nw;
    unsigned long long sy = (unsigned long long)h * 1000 / (unsigned long long)nh;
    for (LONG y = 0; y < nh; y++) {
        unsigned long long ry = (unsigned long long)y * sy / 1000;
        if (ry >= (unsigned long long)h) ry = (unsigned long long)h - 1;
        const BYTE* src = bits + ry * inRow;
        for (LONG x = 0; x < nw; x++) {
            unsigned long long rx = (unsigned long long)x * sx / 1000;
            if (rx >= (unsigned long long)w) rx = (unsigned long long)w - 1;
            if (src[rx >> 3] & (0x80 >> (rx & 7))) out[(size_t)y * outRow + (x >> 3)] |= (BYTE)(0x80 >> (x & 7));
        }
    }
    *width = nw;
    *height = nh;
    return out;
}
