// Raster compression: PackBits and delta-row coding of image rows, the
// block buffer that collects the rows of one image and the ReadImage
// blocks it leaves in.
#include "shared/imaging/rastcomp.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// An output buffer that refuses any write that would make it reach limit
// bytes; once refused it stays full.
struct Sink {
    BYTE* out;
    DWORD limit;
    DWORD pos = 0;
    bool full = false;

    bool room(DWORD k) {
        if (full || (uint64_t)pos + k >= limit) full = true;
        return !full;
    }
    bool put(BYTE b) {
        if (!room(1)) return false;
        out[pos++] = b;
        return true;
    }
    bool put2(BYTE a, BYTE b) {
        if (!room(2)) return false;
        out[pos++] = a;
        out[pos++] = b;
        return true;
    }
};

// Literal codes for len bytes of src followed by zeros zero bytes: chunks
// of 128 as 0x7F and the bytes, a remainder k as k - 1 and the bytes.
bool packLiteral(Sink& s, const BYTE* src, DWORD len, DWORD zeros) {
    DWORD total = len + zeros, done = 0;
    while (done < total) {
        DWORD k = total - done < 128 ? total - done : 128;
        if (!s.room(k + 1)) return false;
        s.out[s.pos++] = (BYTE)(k - 1);
        DWORD copy = done < len ? (len - done < k ? len - done : k) : 0;
        std::memcpy(s.out + s.pos, src + done, copy);
        if (copy < k) std::memset(s.out + s.pos + copy, 0, k - copy);
        s.pos += k;
        done += k;
    }
    return true;
}

// Repeat codes for a run: 0x81 b per 128 bytes, a remainder r of 2 or more
// as 257 - r and b. A remainder of 1 is left to the caller (*rest = 1).
bool packRepeat(Sink& s, BYTE b, DWORD run, DWORD* rest) {
    for (; run >= 128; run -= 128)
        if (!s.put2(0x81, b)) return false;
    *rest = 0;
    if (run >= 2) return s.put2((BYTE)(257 - run), b);
    *rest = run;
    return true;
}

// Rows are scanned eight bytes at a time.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kTops = 0x8080808080808080ull;

inline uint64_t load8(const BYTE* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
// The byte index of the lowest set bit of a non-zero word.
inline DWORD firstByte(uint64_t v) { return (DWORD)__builtin_ctzll(v) >> 3; }
// Top bits of the zero bytes of v; exact for the lowest one.
inline uint64_t zeroBytes(uint64_t v) { return (v - kOnes) & ~v & kTops; }

// The first p >= i where three equal bytes start, or n.
DWORD findTriple(const BYTE* src, DWORD i, DWORD n) {
#if defined(__SSE2__)
    for (; i + 18 <= n; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 1));
        __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 2));
        unsigned m = (unsigned)_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, y), _mm_cmpeq_epi8(y, z)));
        if (m) return i + (DWORD)__builtin_ctz(m);
    }
#endif
    for (; i + 10 <= n; i += 8) {
        uint64_t x = load8(src + i), y = load8(src + i + 1), z = load8(src + i + 2);
        uint64_t z0 = zeroBytes((x ^ y) | (y ^ z));
        if (z0) return i + firstByte(z0);
    }
    for (; i + 2 < n; i++)
        if (src[i] == src[i + 1] && src[i + 1] == src[i + 2]) return i;
    return n;
}

// The end of the run of src[from - 1] that goes on at from.
DWORD runEnd(const BYTE* src, DWORD from, DWORD n) {
    const uint64_t b = kOnes * src[from - 1];
    for (; from + 8 <= n; from += 8) {
        uint64_t x = load8(src + from) ^ b;
        if (x) return from + firstByte(x);
    }
    while (from < n && src[from] == src[from - 1]) from++;
    return from;
}

// PackBits with the output limited below limit bytes. Only runs of three or
// more end a literal, so the scan jumps from one to the next.
DWORD packBits(BYTE* out, DWORD limit, const BYTE* src, DWORD n, DWORD pad) {
    Sink s{out, limit};
    DWORD i = 0, lit = 0;
    bool endsInRun = false;
    while (i < n) {
        i = findTriple(src, i, n);
        if (i >= n) break;
        DWORD j = runEnd(src, i + 3, n);
        DWORD run = j - i;
        if (!packLiteral(s, src + lit, i - lit, 0)) return COMP_NOGAIN;
        DWORD rest;
        if (j == n) {
            // The padding repeats the run's byte.
            if (!packRepeat(s, src[i], run + pad, &rest)) return COMP_NOGAIN;
            if (rest && !s.put2(0x00, src[i])) return COMP_NOGAIN;
            pad = 0;
            endsInRun = true;
        } else {
            if (!packRepeat(s, src[i], run, &rest)) return COMP_NOGAIN;
            lit = rest ? j - 1 : j;  // a single byte left over joins the next literal
        }
        i = j;
    }
    if (!endsInRun) {
        DWORD zeros = 0;
        if (pad < 3) {
            zeros = pad;
            pad = 0;
        }
        if (!packLiteral(s, src + lit, n - lit, zeros)) return COMP_NOGAIN;
    }
    if (pad && !s.put2((BYTE)(1 - pad), 0x00)) return COMP_NOGAIN;
    if (s.pos >= n) return COMP_NOGAIN;
    return s.pos;
}

// The first i at or after from where row and seed differ (equal: true) or
// agree (equal: false), or end.
DWORD scanRows(const BYTE* row, const BYTE* seed, DWORD from, DWORD end, bool equal) {
#if defined(__SSE2__)
    for (; from + 16 <= end; from += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + from));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seed + from));
        unsigned same = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(a, b));
        unsigned hit = equal ? ~same & 0xFFFF : same;
        if (hit) return from + (DWORD)__builtin_ctz(hit);
    }
#endif
    for (; from + 8 <= end; from += 8) {
        uint64_t x = load8(row + from) ^ load8(seed + from);
        uint64_t hit = equal ? x : zeroBytes(x);
        if (hit) return from + firstByte(hit);
    }
    while (from < end && (row[from] == seed[from]) == equal) from++;
    return from;
}

// Bytes of the offset extension of a delta-row command.
DWORD offsetExtension(DWORD offset) { return offset < 31 ? 0 : (offset - 31) / 255 + 1; }

}  // namespace

DWORD TIFFComp(BYTE* out, const BYTE* src, DWORD n, DWORD pad) {
    if (!out || (n && !src)) return COMP_NOGAIN;
    return packBits(out, n, src, n, pad);
}

DWORD DeltaRowComp(BYTE* out, BYTE* seed, const BYTE* row, DWORD n, DWORD max, LONG classLevel) {
    if (classLevel <= 20) return COMP_NOGAIN;
    if (!out || !seed || !row) return COMP_NOGAIN;
    if (n == 0) return 0;
    // An equal last byte is made to differ in the seed so that a scan always
    // stops there; that byte is then not part of the output.
    DWORD end = n;
    if (seed[n - 1] == row[n - 1]) {
        seed[n - 1]++;
        end = n - 1;
    }
    DWORD limit = max ? max - 1 : 0, pos = 0, last = 0, i = 0;
    while (i < end) {
        i = scanRows(row, seed, i, end, true);
        if (i >= end) break;
        DWORD start = i;
        i = scanRows(row, seed, i, end, false);
        DWORD offset = start - last;
        last = i;
        // The first chunk carries the offset; whole chunks of 8 follow.
        for (DWORD c = start; c < i; c += 8) {
            DWORD count = i - c < 8 ? i - c : 8;
            DWORD off = c == start ? offset : 0;
            if (off == 0 && count == 8) {
                if ((uint64_t)pos + 9 > limit) return max;
                out[pos] = 0xE0;
                std::memcpy(out + pos + 1, row + c, 8);
                pos += 9;
                continue;
            }
            if ((uint64_t)pos + 1 + offsetExtension(off) + count > limit) return max;
            out[pos++] = (BYTE)(((count - 1) << 5) | (off < 31 ? off : 31));
            if (off >= 31) {
                DWORD rest = off - 31;
                for (; rest >= 255; rest -= 255) out[pos++] = 255;
                out[pos++] = (BYTE)rest;
            }
            std::memcpy(out + pos, row + c, count);
            pos += count;
        }
    }
    return pos;
}

DWORD CompWrite(XLDEV* dev, const BYTE* data, DWORD length) {
    if (length <= COMPWRITE_ONCE) {
        DevWrite(dev, data, (LONG)length);
        return length;
    }
    DWORD left = length;
    for (; left > COMPWRITE_PIECE; left -= COMPWRITE_PIECE, data += COMPWRITE_PIECE)
        DevWrite(dev, data, (LONG)COMPWRITE_PIECE);
    DevWrite(dev, data, (LONG)left);
    return length;
}

namespace {

// The blocks held for the image being written (this thread's).
struct Held {
    HGLOBAL handle;
    BYTE* data;
    SIZE_T size;
};
constexpr int kHeldMax = 8;
struct HeldSet {
    int count;
    Held blocks[kHeldMax];
};
thread_local HeldSet t_held;

}  // namespace

BYTE* RAST_Block(HGLOBAL h, SIZE_T* size) {
    if (!h) {
        if (size) *size = 0;
        return nullptr;
    }
    const HeldSet& held = t_held;
    for (int i = 0; i < held.count; i++)
        if (held.blocks[i].handle == h) {
            if (size) *size = held.blocks[i].size;
            return held.blocks[i].data;
        }
    if (size) *size = GlobalSize(h);
    return static_cast<BYTE*>(XL_Block(h));
}

#if defined(NARVO_SPL)

// The spool side keeps no images: its halftoning only needs the count.
LONG PDLWriteCompressedScan(XLDEV* dev, const BYTE* row, BYTE* seed, DWORD n, DWORD ignored) { return (LONG)n; }

#else

namespace {

BYTE* blockOf(HGLOBAL h) { return RAST_Block(h, nullptr); }

// Usable bytes of a buffer slot: its stated size, never more than the block.
DWORD capacityOf(HGLOBAL h, DWORD stated) {
    if (!h) return 0;
    SIZE_T real;
    RAST_Block(h, &real);
    return real < stated ? (DWORD)real : stated;
}

bool holdsRows(const PDEV* pdev) { return pdev->rowsWritten > pdev->blockStartRow; }

void startBlock(PDEV* pdev) {
    pdev->blockCursor = pdev->blockBuf;
    pdev->blockStartRow = pdev->rowsWritten;
    pdev->blockUsed = 0;
}

// Sends the collected rows as one ReadImage block. A block without rows is
// never sent.
void sendBlock(PDEV* pdev, BYTE mode) {
    if (!holdsRows(pdev)) return;
    PCLReadImage(pdev, pdev->blockStartRow, (WORD)(pdev->rowsWritten - pdev->blockStartRow), mode, 4);
    WriteEmbedHeader(pdev, pdev->blockUsed);
    const BYTE* block = blockOf(pdev->blockBuf);
    if (block && pdev->blockUsed) CompWrite(pdev, block, pdev->blockUsed);
    startBlock(pdev);
}

// The row that was just queued or sent ends the image: its block goes out.
void countRow(PDEV* pdev, BYTE mode) {
    pdev->rowsWritten++;
    if (pdev->rowsWritten == pdev->imageRows) sendBlock(pdev, mode);
}

// A row larger than an empty block goes out in a block of its own, straight
// from the encoder's buffer.
void sendAlone(PDEV* pdev, BYTE mode, const BYTE* prefix, DWORD prefixLen, const BYTE* payload, DWORD len) {
    PCLReadImage(pdev, pdev->rowsWritten, 1, mode, 4);
    WriteEmbedHeader(pdev, prefixLen + len);
    if (prefixLen) DevWrite(pdev, prefix, (LONG)prefixLen);
    if (len) CompWrite(pdev, payload, len);
    pdev->rowsWritten++;
    startBlock(pdev);
}

// Queues a coded row (prefix and payload) in the block of the given mode.
void queueRow(PDEV* pdev, BYTE mode, const BYTE* prefix, DWORD prefixLen, const BYTE* payload, DWORD len) {
    DWORD cap = capacityOf(pdev->blockBuf, pdev->blockSize);
    int64_t need = (int64_t)prefixLen + len;
    if ((int64_t)cap - pdev->blockUsed < need && holdsRows(pdev)) sendBlock(pdev, mode);
    BYTE* block = blockOf(pdev->blockBuf);
    if (!block || (int64_t)cap - pdev->blockUsed < need) {
        sendAlone(pdev, mode, prefix, prefixLen, payload, len);
        return;
    }
    if (prefixLen) std::memcpy(block + pdev->blockUsed, prefix, prefixLen);
    pdev->blockUsed += prefixLen;
    if (len) std::memcpy(block + pdev->blockUsed, payload, len);
    pdev->blockUsed += len;
    countRow(pdev, mode);
}

// Bytes of the literal codes of L bytes, with the pad code when pad is 3.
uint64_t literalSize(DWORD L, DWORD pad) { return (uint64_t)L + (L + 127) / 128 + (pad == 3 ? 2 : 0); }

// Writes the literal codes of a row (n bytes, then zeros up to L) and, for a
// pad of 3, the pad code, in pieces through DevWrite.
void streamLiteral(PDEV* pdev, const BYTE* row, DWORD n, DWORD L, DWORD pad) {
    BYTE chunk[129];
    for (DWORD done = 0; done < L;) {
        DWORD k = L - done < 128 ? L - done : 128;
        chunk[0] = (BYTE)(k - 1);
        for (DWORD i = 0; i < k; i++, done++) chunk[1 + i] = done < n ? row[done] : 0;
        DevWrite(pdev, chunk, (LONG)(k + 1));
    }
    if (pad == 3) {
        const BYTE code[2] = {0xFE, 0x00};
        DevWrite(pdev, code, 2);
    }
}

// A row that neither encoder shortens: plain literal codes, method 1.
void writeLiteral(PDEV* pdev, const BYTE* row, DWORD n, DWORD pad, bool alone) {
    DWORD padCap = pad < 2 ? pad : 2;
    DWORD L = n + (pad < 3 ? padCap : 0);
    uint64_t size = literalSize(L, pad);
    DWORD cap = capacityOf(pdev->blockBuf, pdev->blockSize);
    // The room is compared in 32 bits: a block over 64 KiB is not mistaken
    // for a full one.
    int64_t room = (int64_t)cap - pdev->blockUsed;
    if ((alone || room <= (int64_t)n + pad + n / 128 + 1) && holdsRows(pdev)) sendBlock(pdev, COMP_RLE);
    room = (int64_t)cap - pdev->blockUsed;
    BYTE* block = blockOf(pdev->blockBuf);
    if (alone || !block || (int64_t)size > room) {
        PCLReadImage(pdev, pdev->rowsWritten, 1, COMP_RLE, 4);
        WriteEmbedHeader(pdev, (DWORD)size);
        streamLiteral(pdev, row, n, L, pad);
        pdev->rowsWritten++;
        startBlock(pdev);
        return;
    }
    BYTE* p = block + pdev->blockUsed;
    for (DWORD done = 0; done < L;) {
        DWORD k = L - done < 128 ? L - done : 128;
        *p++ = (BYTE)(k - 1);
        for (DWORD i = 0; i < k; i++, done++) *p++ = done < n ? row[done] : 0;
    }
    pdev->blockUsed += (DWORD)(size - (pad == 3 ? 2 : 0));
    if (pad == 3) {
        *p++ = 0xFE;
        *p++ = 0x00;
        pdev->blockUsed += 2;
    }
    countRow(pdev, COMP_RLE);
}

void copySeed(BYTE* seed, const BYTE* row, DWORD n) {
    if (seed && n) std::memcpy(seed, row, n);
}

}  // namespace

LONG PDLWriteCompressedScan(XLDEV* pdev, const BYTE* row, BYTE* seed, DWORD n, DWORD ignored) {
    if (!pdev || (n && !row)) return 1;
    DWORD pad = (4 - n % 4) % 4;
    DWORD padCap = pad < 2 ? pad : 2;
    BYTE* rle = blockOf(pdev->rleBuf);
    BYTE* delta = blockOf(pdev->deltaBuf);
    bool forced = pdev->compMethod == COMP_DELTAROW;

    DWORD D = COMP_NOGAIN, R = COMP_NOGAIN;
    if ((pdev->compMethod == COMP_UNDECIDED || forced) && delta && seed) {
        DWORD max = capacityOf(pdev->deltaBuf, pdev->scanBufSize);
        D = DeltaRowComp(delta, seed, row, n, max, pdev->xlClassLevel);
        // An output that did not fit the buffer, or whose length does not
        // fit the row's 16-bit count, is no delta row.
        if (D >= max || D > 0xFFFF) D = COMP_NOGAIN;
        // Only the image's first row must fit a block to choose delta row;
        // later rows that do not fit go out on their own.
        if (!forced && D > pdev->blockSize) D = COMP_NOGAIN;
    }
    if ((pdev->compMethod == COMP_UNDECIDED || pdev->compMethod == COMP_RLE) && rle) {
        DWORD cap = capacityOf(pdev->rleBuf, pdev->scanBufSize);
        DWORD limit = cap < n ? cap + 1 : n;
        R = packBits(rle, limit, row, n, pad);
    }

    if (!forced && D == COMP_NOGAIN && R >= n + padCap) {
        pdev->compMethod = COMP_RLE;
        writeLiteral(pdev, row, n, pad, false);
    } else if (!forced && R < D) {
        pdev->compMethod = COMP_RLE;
        queueRow(pdev, COMP_RLE, nullptr, 0, rle, R);
    } else if (D != COMP_NOGAIN) {
        pdev->compMethod = COMP_DELTAROW;
        const BYTE count[2] = {(BYTE)D, (BYTE)(D >> 8)};
        copySeed(seed, row, n);
        queueRow(pdev, COMP_DELTAROW, count, 2, delta, D);
    } else {
        // A delta-row image whose row could not be coded at all: the row
        // goes out as literal codes in a block of its own and becomes the
        // seed, and the image stays delta row.
        copySeed(seed, row, n);
        if (holdsRows(pdev)) sendBlock(pdev, COMP_DELTAROW);
        writeLiteral(pdev, row, n, pad, true);
    }
    return 1;
}

LONG PDLWriteScanline3(PDEV* pdev, const BYTE* row, BYTE* seed, DWORD n) {
    DWORD third = n / 3;
    for (int k = 0; k < 3; k++)
        PDLWriteCompressedScan(pdev, row + k * third, seed ? seed + k * third : nullptr, third, 0);
    return 1;
}

LONG PDLWriteRasterScan(PDEV* pdev, const BYTE* row, DWORD n, BOOL newSourceRow, LONG bitsPerPixel) {
    if (!pdev) return 0;
    SIZE_T seedSize;
    BYTE* seed = RAST_Block(pdev->seedRow, &seedSize);
    // Delta row reads and writes n seed bytes.
    if (seed && seedSize < n) seed = nullptr;
    if (bitsPerPixel == 3) return PDLWriteScanline3(pdev, row, seed, n);
    return PDLWriteCompressedScan(pdev, row, seed, n, 0);
}

RAST_HOLD::RAST_HOLD(PDEV* pdev) {
    HeldSet& held = t_held;
    if (!pdev || held.count) return;
    const HGLOBAL slots[] = {pdev->rowBuf, pdev->seedRow, pdev->rleBuf,  pdev->deltaBuf,
                             pdev->blockBuf, pdev->workBuf, pdev->dithers};
    static_assert(sizeof slots / sizeof slots[0] <= kHeldMax);
    for (HGLOBAL h : slots) {
        if (!h) continue;
        SIZE_T size = GlobalSize(h);
        void* p = GlobalLock(h);
        if (!p) continue;
        held.blocks[held.count++] = Held{h, static_cast<BYTE*>(p), size};
    }
    active_ = true;
}

RAST_HOLD::~RAST_HOLD() {
    if (!active_) return;
    HeldSet& held = t_held;
    for (int i = 0; i < held.count; i++) GlobalUnlock(held.blocks[i].handle);
    held.count = 0;
}

#endif
