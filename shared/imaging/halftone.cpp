// Halftoning: the job's list of threshold matrices, their initialisation
// (doubled rows, screen cache) and the row, run and gray-pattern renderers.
#include "shared/imaging/halftone.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "config/cfginfo.h"
#include "shared/base/cpuinfo.h"
#include "config/modelcache.h"
#include "shared/imaging/rastcomp.h"

// Turns rows of 8-bit gray into rows of one bit per pixel by comparing each value with a repeating
// matrix of thresholds; a bit is set when the gray is below its threshold. DRVHT_CreateDithers
// builds the list from the configuration and prepares its first DITHER, while DRVHT_SelectDither
// prepares another one when it is first chosen. The DITHER's function pointers pick the renderers
// for its matrix size. The row and run writers work with the list's current DITHER and hand the
// packed row to its scan writer. DRVHT_DeleteDithers releases the buffers, the owned matrices and
// the list.
extern const BYTE MASKS8[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
extern const WORD MASKS16[16] = {0x8000, 0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200, 0x0100,
                                 0x0080, 0x0040, 0x0020, 0x0010, 0x0008, 0x0004, 0x0002, 0x0001};
// RSHFT[n] clears the n leftmost pixels of a 16-pixel word and LSHFT[n] keeps only the n leftmost.
// Both have 17 entries so that n = 16 is valid. Pixels 3 to 7 are RSHFT[3] & LSHFT[8], that is
// 0x1FFF & 0xFF00 = 0x1F00.
extern const WORD RSHFT[17] = {0xFFFF, 0x7FFF, 0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF,
                               0x007F, 0x003F, 0x001F, 0x000F, 0x0007, 0x0003, 0x0001, 0x0000};
extern const WORD LSHFT[17] = {0x0000, 0x8000, 0xC000, 0xE000, 0xF000, 0xF800, 0xFC00, 0xFE00, 0xFF00,
                               0xFF80, 0xFFC0, 0xFFE0, 0xFFF0, 0xFFF8, 0xFFFC, 0xFFFE, 0xFFFF};

namespace {

// ---- memory ---------------------------------------------------------------------
// Every buffer is a global block locked for its life.

void* htAlloc(uint64_t bytes) {
    // Callers multiply in 64 bits, so a product too large for a block arrives here intact and is
    // refused instead of wrapping to a small size.
    if (bytes == 0 || bytes > 0x7FFFFFFFu) return nullptr;
    // GHND also zeroes the block. The list code depends on this: DITHER entries not filled yet
    // have null pointers and no flags, so they can be freed like the others.
    HGLOBAL h = GlobalAlloc(GHND, (SIZE_T)bytes);
    if (!h) return nullptr;
    void* p = GlobalLock(h);
    if (!p) GlobalFree(h);
    return p;
}

void htFree(const void* p) {
    if (!p) return;
    // Only the locked pointer is kept in the structures; the handle needed for unlocking and
    // freeing is found from it.
    HGLOBAL h = GlobalHandle(p);
    if (!h) return;
    GlobalUnlock(h);
    GlobalFree(h);
}

template <typename T>
void htRelease(T*& p) {
    htFree(p);
    p = nullptr;
}

// Frees what initialisation made, keeping the matrix.
void freeBuffers(DITHER* d) {
    htRelease(d->screenCache);
    htRelease(d->doubledRows);
    htRelease(d->rowTable);
    htRelease(d->rotatedRow);
    htRelease(d->grayFill);
    // Without the ready flag the next HT_SelectDither builds the buffers again from the matrix.
    d->flags &= ~DITHERF_READY;
}

// ---- the configuration's halftone sections --------------------------------------
// The one place that reads sections 33 and 35 to 37, held for one list
// build; the graphics side's configuration loader can take its place.
class HtSections {
public:
    // Ends the validity of cells and the private section pointers: whatever must outlive this
    // object has to be copied first.
    ~HtSections() {
        for (HGLOBAL h : held_) GlobalUnlock(h);
    }

    bool open(const DRVDEVMODE* dm) {
        // Only a configuration this process attached is followed.
        if (!dm || !CfgHandleUsable(dm->hCfgInfo)) return false;
        const BYTE* cfg = static_cast<const BYTE*>(hold(dm->hCfgInfo));
        if (!cfg) return false;
        // Copying by bytes makes no demand on the alignment of the field inside the block.
        std::memcpy(&version, cfg + offsetof(CFGINFO, version), sizeof version);
        SECTINFO s;
        section(cfg, SECT_HT_DISPLAY, &s);
        // The number of dithers comes from the display section alone. The id and descriptor
        // sections may hold fewer entries, so id and matrix check the index against their own
        // counts.
        count = s.count;
        ids_ = body(cfg, SECT_HT_ID, &idSect_, &idBytes_);
        descs_ = body(cfg, SECT_HT_CELLDESC, &descSect_, &descBytes_);
        SECTINFO cellSect;
        cells = body(cfg, SECT_HT_CELLS, &cellSect, &cellBytes);
        return true;
    }

    // The id of dither i; a missing entry reads as 0.
    WORD id(DWORD i) const {
        WORD v = 0;
        // The entry must lie wholly inside the usable bytes, not just below the count, as the
        // count and the block size are stored separately. The product is formed in 64 bits so that
        // a large index cannot wrap past the check.
        if (ids_ && i < idSect_.count && idSect_.entrySize >= 2 && ((uint64_t)i + 1) * idSect_.entrySize <= idBytes_)
            std::memcpy(&v, ids_ + (uint64_t)i * idSect_.entrySize, sizeof v);
        return v;
    }

    // The record of dither i and its cells, when both lie inside their
    // sections and the matrix has cells.
    bool matrix(DWORD i, HTCELLDESC* desc, const BYTE** at) const {
        if (!descs_ || i >= descSect_.count || descSect_.entrySize < sizeof(HTCELLDESC) ||
            ((uint64_t)i + 1) * descSect_.entrySize > descBytes_)
            return false;
        std::memcpy(desc, descs_ + (uint64_t)i * descSect_.entrySize, sizeof *desc);
        // Both factors are checked only afterwards, so the product has to be 64 bits wide; the sum
        // with the offset is then 64 bits wide too.
        uint64_t size = (uint64_t)desc->width * desc->height;
        if (desc->width == 0 || desc->height == 0 || desc->width > 0x7FFF || desc->height > 0x7FFF || !cells ||
            desc->offset + size > cellBytes)
            return false;
        *at = cells + desc->offset;
        return true;
    }

    WORD version = 0;
    DWORD count = 0;
    const BYTE* cells = nullptr;
    uint64_t cellBytes = 0;

private:
    void* hold(HGLOBAL h) {
        void* p = GlobalLock(h);
        // Only successful locks are recorded, so the destructor unlocks exactly those. One open
        // makes at most four: the configuration and three section blocks. Reading another section
        // needs a larger held_.
        if (p) held_[nHeld_++] = h;
        return p;
    }

    static void section(const BYTE* cfg, int i, SECTINFO* s) {
        std::memcpy(s, cfg + offsetof(CFGINFO, sections) + (size_t)i * sizeof(SECTINFO), sizeof *s);
    }

    // A section's block and its usable size (its total, never past the block).
    const BYTE* body(const BYTE* cfg, int i, SECTINFO* s, uint64_t* bytes) {
        section(cfg, i, s);
        *bytes = 0;
        if (!s->hSection || !s->totalSize) return nullptr;
        // The total stored in the section is not relied on alone; the real block size limits it,
        // and the checks in id and matrix use the smaller one.
        SIZE_T real = GlobalSize(s->hSection);
        const BYTE* p = static_cast<const BYTE*>(hold(s->hSection));
        if (p) *bytes = s->totalSize < real ? s->totalSize : real;
        return p;
    }

    HGLOBAL held_[4] = {};
    int nHeld_ = 0;
    SECTINFO idSect_{}, descSect_{};
    const BYTE* ids_ = nullptr;
    const BYTE* descs_ = nullptr;
    uint64_t idBytes_ = 0, descBytes_ = 0;
};

// ---- rendering helpers --------------------------------------------------------------

inline LONG modOf(LONG v, LONG m) {
    // The remainder takes the sign of v, so a negative coordinate needs one period added: -3 with
    // period 16 gives -3, then 13.
    LONG r = v % m;
    return r < 0 ? r + m : r;
}

// Output bytes of a row: what width pixels need, at most outBytes.
DWORD rowBytesOf(LONG width, DWORD outBytes) {
    if (width <= 0) return 0;
    // The sum is formed in 64 bits because width + 7 could overflow a LONG. A width of 20 needs 3
    // bytes.
    DWORD need = (DWORD)(((int64_t)width + 7) / 8);
    return need < outBytes ? need : outBytes;
}

// rowTable exists only once initialisation has built it, so this also turns away a DITHER that was
// never prepared.
bool hasShape(const DITHER* d, LONG size) {
    return d && d->matrix && d->width == size && d->height == size && d->rowTable;
}

// Pixel by pixel straight from the matrix: for a DITHER whose fast path
// cannot be used (not initialised, or a shape its renderers do not take).
void renderPlain(const DITHER* d, LONG width, LONG xPhase, LONG y, DWORD bytes, const BYTE* gray, BYTE* out) {
    std::memset(out, 0, bytes);
    if (!d || !d->matrix || d->width <= 0 || d->height <= 0 || !gray) return;
    const BYTE* t = d->matrix + (size_t)modOf(y, d->height) * d->width;
    LONG x = modOf(xPhase, d->width);
    // The pixel count is cut to what the output bytes hold, so neither out nor gray is used beyond
    // it.
    LONG pixels = width < (LONG)(bytes * 8) ? width : (LONG)(bytes * 8);
    for (LONG j = 0; j < pixels; j++) {
        // Gray 0 sets the bit at every threshold above 0, and gray 255 never sets one, as no byte
        // threshold exceeds it.
        if (gray[j] < t[x]) out[j >> 3] |= MASKS8[j & 7];
        if (++x == d->width) x = 0;
    }
}

// Threshold row of row y, rotated by the x phase, into d->rotatedRow.
const BYTE* rotatedRowOf(DITHER* d, LONG xPhase, LONG y) {
    if (!d->rotatedRow || !d->matrix) return nullptr;
    // The row table and the matrix give the same first width thresholds, so either can be the
    // source.
    const BYTE* t = d->rowTable ? d->rowTable[modOf(y, d->height)] : d->matrix + (size_t)modOf(y, d->height) * d->width;
    LONG x = modOf(xPhase, d->width);
    for (LONG k = 0; k < d->width; k++) {
        // The buffer belongs to the DITHER and each call overwrites it: use the result before
        // asking for another row of the same DITHER.
        d->rotatedRow[k] = t[x];
        if (++x == d->width) x = 0;
    }
    return d->rotatedRow;
}

// Bits (most significant first) of the whole groups of 16 pixels of a row,
// each group against the same 16 thresholds; the pixels done.
#if defined(__SSE2__)
// The bit order of a byte reversed: the compare mask has pixel 0 in bit 0.
struct BitReverse {
    BYTE v[256];
    constexpr BitReverse() : v() {
        for (int i = 0; i < 256; i++) {
            int r = 0;
            for (int b = 0; b < 8; b++)
                if (i & (1 << b)) r |= 0x80 >> b;
            // Mask value 0x06, pixels 1 and 2, becomes 0x60, where those pixels sit in an output
            // byte.
            v[i] = (BYTE)r;
        }
    }
};
constexpr BitReverse kReverse;

#if defined(__x86_64__)
// Processors with AVX2 take 32 pixels at once. The bytes of every 8-pixel
// group are reversed before the compare, so the compare mask holds the
// output bytes in order, most significant bit first.
__attribute__((target("avx2"))) LONG renderGroups32(const BYTE* t, const BYTE* gray, LONG pixels, BYTE* out) {
    // The byte compare is signed, so flipping the top bit of both sides keeps the unsigned order.
    // Gray 100 becomes -28 and threshold 200 becomes 72, and 72 > -28 sets the bit as 100 < 200
    // should.
    const __m256i flip = _mm256_set1_epi8((char)0x80);
    // The shuffle works inside each 128-bit half, which is why the indices repeat. Pixel 0 moves
    // to byte 7, whose compare result becomes mask bit 7, the leftmost pixel of the first output
    // byte.
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2,
                                             1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    // Both halves get the same 16 thresholds, since the pattern repeats every 16 pixels.
    const __m256i both = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
    const __m256i thresh = _mm256_xor_si256(_mm256_shuffle_epi8(both, reverse), flip);
    LONG j = 0;
    for (; j + 32 <= pixels; j += 32, out += 4) {
        __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(gray + j));
        g = _mm256_xor_si256(_mm256_shuffle_epi8(g, reverse), flip);
        unsigned mask = (unsigned)_mm256_movemask_epi8(_mm256_cmpgt_epi8(thresh, g));
        // The processor stores the low byte first, so mask bits 0 to 7, pixels 0 to 7, land in
        // out[0].
        std::memcpy(out, &mask, 4);
    }
    return j;
}

#endif

LONG renderGroups16(const BYTE* t, const BYTE* gray, LONG pixels, BYTE* out) {
    LONG j = 0;
#if defined(__x86_64__)
    // The 32-pixel version contains AVX2 instructions and may run only after this check; other
    // processors start below at pixel 0.
    if (CPU_HasAvx2()) {
        j = renderGroups32(t, gray, pixels, out);
        // j is a multiple of 32, so the output position is whole bytes: 96 pixels done move it by
        // 12.
        out += j / 8;
    }
#endif
    // Unsigned compares as signed ones with the top bits flipped.
    const __m128i flip = _mm_set1_epi8((char)0x80);
    // Sixteen thresholds are read from t whatever the matrix width. Doubled 16-wide rows allow
    // this up to phase 15, which reads entries 15 to 30 of 32; the 8-wide renderer passes a
    // 16-byte copy.
    const __m128i thresh = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)), flip);
    for (; j + 16 <= pixels; j += 16, out += 2) {
        __m128i g = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(gray + j)), flip);
        unsigned mask = (unsigned)_mm_movemask_epi8(_mm_cmpgt_epi8(thresh, g));
        out[0] = kReverse.v[mask & 0xFF];
        out[1] = kReverse.v[mask >> 8];
    }
    // Up to 15 pixels remain, which the callers finish in their own loops.
    return j;
}
#else
// Without SSE2 the callers' pixel loop does every group.
LONG renderGroups16(const BYTE*, const BYTE*, LONG, BYTE*) { return 0; }
#endif

// Turns a pattern row by the x phase, for s from 0 to 15: pixels leaving on the left return on the
// right, so 0x8001 turned by 1 is 0x0003.
inline WORD rotl16(WORD v, LONG s) { return s ? (WORD)((v << s) | (v >> (16 - s))) : v; }
inline BYTE rotl8(BYTE v, LONG s) { return s ? (BYTE)((v << s) | (v >> (8 - s))) : v; }

#if defined(NARVO_SPL)
// The spool side has no stretcher: no gray row and no seed row.
const BYTE* grayRowOf(XLDEV* dev, LONG* width) { return nullptr; }
BYTE* seedRowOf(XLDEV* dev, DWORD bytes) { return nullptr; }
#else
// The stretcher's gray row; the width is cut to what the buffer holds.
const BYTE* grayRowOf(XLDEV* dev, LONG* width) {
    if (!dev || !dev->rowBuf) return nullptr;
    SIZE_T size;
    const BYTE* row = RAST_Block(dev->rowBuf, &size);
    // The caller's width shrinks with it, so the renderer called next cannot read gray values past
    // the buffer.
    if (*width > 0 && (SIZE_T)*width > size) *width = (LONG)size;
    return row;
}
BYTE* seedRowOf(XLDEV* dev, DWORD bytes) {
    if (!dev || !dev->seedRow) return nullptr;
    SIZE_T size;
    BYTE* seed = RAST_Block(dev->seedRow, &size);
    // A seed row shorter than the output row is withheld, and the scan writer gets a null one
    // instead.
    return size < bytes ? nullptr : seed;
}
#endif

void writeRow(XLDEV* dev, const DITHER* d, BYTE* out, DWORD outBytes) {
    // Without a DITHER, or with one that has no writer of its own, the row still goes out through
    // the default writer.
    DITHER_WRITEFN write = d && d->WriteCompressedScan ? d->WriteCompressedScan : PDLWriteCompressedScan;
    write(dev, out, seedRowOf(dev, outBytes), outBytes, 0);
}

// Clips a run to the row; false when nothing of it lies inside.
bool clipRun(LONG start, LONG length, LONG width, LONG* end) {
    if (length <= 0 || start >= width) return false;
    // Start plus length is formed in 64 bits, so a huge run length is cut to the row's end instead
    // of wrapping negative.
    int64_t e = (int64_t)start + length;
    *end = e < width ? (LONG)e : width;
    return true;
}

}  // namespace

// A period of 0 or less gives 0, which keeps the division in modOf from seeing a zero.
LONG HT_Mod(LONG coordinate, LONG period) { return period > 0 ? modOf(coordinate, period) : 0; }

// ---- the list ----------------------------------------------------------------------

BOOL DRVHT_AddInternalDither(DITHER* d, const DITHER* row) {
    // The assignment below copies the pointers too, so the entry shares its matrix with the
    // source. HT_FreeDither therefore frees a matrix only under DITHERF_OWNED.
    if (!d || !row) return FALSE;
    *d = *row;
    return TRUE;
}

BOOL DRVHT_AddExternalDither(DITHER* d, const HTCELLDESC* desc, const BYTE* cells) {
    if (!d || !desc || !cells || desc->width == 0 || desc->height == 0 || desc->width > 0x7FFF || desc->height > 0x7FFF)
        return FALSE;
    // With both sides limited to 0x7FFF the product is at most 1073676289, inside the allocation
    // limit.
    uint64_t size = (uint64_t)desc->width * desc->height;
    BYTE* m = static_cast<BYTE*>(htAlloc(size));
    if (!m) return FALSE;
    // The cells lie in a configuration block that is unlocked once the list is built, so the
    // DITHER needs its own copy.
    std::memcpy(m, cells, (size_t)size);
    *d = DITHER{};
    d->width = (LONG)desc->width;
    d->height = (LONG)desc->height;
    d->matrix = m;
    d->InitDither = HT_InitDither;
    d->FreeDither = HT_FreeDither;
    d->WriteGrayRow = HT_WriteGrayRow;
    d->WriteCompressedScan = PDLWriteCompressedScan;
    // Only square 16 and 8 matrices get the renderers built on doubled rows and the screen cache.
    // Any other shape, 16 by 8 for instance, takes the general ones.
    if (desc->width == 16 && desc->height == 16) {
        d->flags = DITHERF_OWNED;
        d->RenderRow = HT_RenderRow16x16;
        d->WriteRunRender = HT_WriteRunRender16x16;
        d->GrayPattern = HT_GrayPattern16x16;
    } else if (desc->width == 8 && desc->height == 8) {
        d->flags = DITHERF_OWNED;
        d->RenderRow = HT_RenderRow8x8;
        d->WriteRunRender = HT_WriteRunRender8x8;
        d->GrayPattern = HT_GrayPattern8x8;
    } else {
        d->flags = DITHERF_OWNED | DITHERF_ANYSIZE;
        d->RenderRow = HT_RenderRowANY;
        d->WriteRunRender = HT_WriteRunRenderANY;
        d->GrayPattern = HT_GrayPatternANY;
    }
    return TRUE;
}

BOOL DRVHT_InitDitherList(DITHERLIST* list, const DRVDEVMODE* dm) {
    if (!list) return FALSE;
    HtSections cfg;
    if (!cfg.open(dm) || cfg.version != HT_CFGVERSION) return FALSE;
    // An empty configuration still gives a list of one entry, so a current DITHER exists whenever
    // this function succeeds.
    DWORD n = cfg.count ? cfg.count : 1;
    auto* dithers = static_cast<DITHER*>(htAlloc((uint64_t)n * sizeof(DITHER)));
    if (!dithers) return FALSE;
    BOOL ok = TRUE;
    if (!cfg.count) {
        ok = DRVHT_AddInternalDither(&dithers[0], &DRVHT_Single);
    } else {
        for (DWORD i = 0; ok && i < n; i++) {
            WORD id = cfg.id(i);
            HTCELLDESC desc;
            const BYTE* cells = nullptr;
            if (id <= HT_LASTBUILTINID)
                // Ids 8 to 256 name no matrix: they get the first one.
                ok = DRVHT_AddInternalDither(&dithers[i], &DITHER_BuiltIns[id < HT_BUILTINCOUNT ? id : 0]);
            else if (cfg.matrix(i, &desc, &cells))
                ok = DRVHT_AddExternalDither(&dithers[i], &desc, cells);
            else
                // A matrix without cells, or outside section 37.
                ok = DRVHT_AddInternalDither(&dithers[i], &DRVHT_Single);
        }
    }
    if (!ok) {
        // The loop may have stopped halfway. Entries it did not reach are still zeros, and freeing
        // them does nothing.
        for (DWORD i = 0; i < n; i++) HT_FreeDither(&dithers[i]);
        htFree(dithers);
        return FALSE;
    }
    // The list is filled in only after every entry succeeded; on failure it keeps its old
    // contents, which in DRVHT_CreateDithers are zeros.
    list->count = (LONG)n;
    list->dithers = dithers;
    list->current = 0;
    // The first entry is current but not prepared yet. DRVHT_CreateDithers must still pass it to
    // HT_SelectDither, because DRVHT_SelectDither returns the current entry without preparing it.
    list->currentDither = &dithers[0];
    return TRUE;
}

HGLOBAL DRVHT_CreateDithers(const DRVDEVMODE* dm) {
    HGLOBAL h = GlobalAlloc(GHND, sizeof(DITHERLIST));
    if (!h) return 0;
    // A failure in any step below frees what has been built so far and yields 0, the value
    // DRVHT_DeleteDithers returns.
    auto* list = static_cast<DITHERLIST*>(XL_Block(h));
    if (!list || !DRVHT_InitDitherList(list, dm) || !HT_SelectDither(list->currentDither))
        return DRVHT_DeleteDithers(h);
    return h;
}

DITHER* DRVHT_SelectDither(XLDEV* dev, HGLOBAL hList, LONG index) {
    auto* list = static_cast<DITHERLIST*>(XL_Block(hList));
    if (!list || !list->dithers || index < 0 || index >= list->count) return nullptr;
    if (index == list->current && list->currentDither) return list->currentDither;
    DITHER* d = &list->dithers[index];
    // If preparation fails, the earlier DITHER stays current and the caller gets null.
    if (!HT_SelectDither(d)) return nullptr;
    list->current = index;
    list->currentDither = d;
    return d;
}

HGLOBAL DRVHT_DeleteDithers(HGLOBAL hList) {
    if (!hList) return 0;
    auto* list = static_cast<DITHERLIST*>(XL_Block(hList));
    // A list whose set-up failed has no array, and then only the list block itself is freed.
    if (list && list->dithers) {
        for (LONG i = 0; i < list->count; i++) {
            DITHER* d = &list->dithers[i];
            if (d->FreeDither)
                d->FreeDither(d);
            else
                HT_FreeDither(d);
        }
        // The array goes after its entries, since they hold the only pointers to their buffers.
        htFree(list->dithers);
    }
    GlobalFree(hList);
    return 0;
}

DITHER* DRVHT_GetCurrentDither(XLDEV* dev) {
    if (!dev) return nullptr;
    auto* list = reinterpret_cast<DITHERLIST*>(RAST_Block(dev->dithers, nullptr));
    return list ? list->currentDither : nullptr;
}

// ---- one DITHER ------------------------------------------------------------------------

BOOL HT_SelectDither(DITHER* d) {
    if (!d) return FALSE;
    // Makes repeated selection cheap: the buffers are built once and kept until the DITHER is
    // freed.
    if (d->flags & DITHERF_READY) return TRUE;
    return d->InitDither ? d->InitDither(d) : FALSE;
}

BOOL HT_InitDither(DITHER* d) {
    if (!d || !d->matrix || d->width <= 0 || d->height <= 0) return FALSE;
    LONG rowBytes = (d->width + 7) / 8;
    // Gray-pattern rows take an even number of bytes: width 20 needs 3 and gets 4, width 8 needs 1
    // and gets 2. The screen cache does not use this row size.
    if (rowBytes & 1) rowBytes++;
    d->cacheRowBytes = rowBytes;
    d->cacheLevelBytes = rowBytes * d->height;
    bool anySize =
        (d->flags & DITHERF_ANYSIZE) || !((d->width == 8 && d->height == 8) || (d->width == 16 && d->height == 16));
    // The doubled rows must come first, because filling the screen cache calls RenderRow, which
    // reads them. Without them every cached row would come from the slower plain renderer.
    BOOL ok = anySize ? HT_InitSingleThresh(d) : HT_InitDoubleThresh(d) && HT_InitScreenCache(d);
    if (!ok) {
        // The matrix stays: a later selection may try again.
        freeBuffers(d);
        return FALSE;
    }
    // Set last, so a DITHER marked ready has all the buffers of its kind.
    d->flags |= DITHERF_READY;
    return TRUE;
}

BOOL HT_FreeDither(DITHER* d) {
    if (!d) return FALSE;
    freeBuffers(d);
    // A shared matrix is left in place. Clearing the pointer and the flag afterwards makes a
    // second call harmless.
    if (d->flags & DITHERF_OWNED) htFree(d->matrix);
    if (d->flags & DITHERF_OWNED) d->matrix = nullptr;
    d->flags &= ~DITHERF_OWNED;
    return TRUE;
}

BOOL HT_InitSingleThresh(DITHER* d) {
    d->rowTable = static_cast<const BYTE**>(htAlloc((uint64_t)d->height * sizeof(BYTE*)));
    d->rotatedRow = static_cast<BYTE*>(htAlloc((uint64_t)d->width));
    d->grayFill = static_cast<BYTE*>(htAlloc((uint64_t)d->width));
    // Blocks obtained before a failure stay in the DITHER, and HT_InitDither releases them through
    // freeBuffers. The same holds for the two functions below.
    if (!d->rowTable || !d->rotatedRow || !d->grayFill) return FALSE;
    // The table points straight into the matrix, so the matrix must live as long as the table.
    for (LONG r = 0; r < d->height; r++) d->rowTable[r] = d->matrix + (size_t)r * d->width;
    d->threshRowBytes = d->width;
    return TRUE;
}

// Each row twice in a row, so that width thresholds from any x phase below
// width can be read without wrapping.
BOOL HT_InitDoubleThresh(DITHER* d) {
    d->rowTable = static_cast<const BYTE**>(htAlloc((uint64_t)d->height * sizeof(BYTE*)));
    d->doubledRows = static_cast<BYTE*>(htAlloc((uint64_t)d->height * 2 * d->width));
    if (!d->rowTable || !d->doubledRows) return FALSE;
    for (LONG r = 0; r < d->height; r++) {
        // Rows are 2 * width bytes apart. With width 8 and phase 5 a renderer reads entries 5 to
        // 12, the last five from the second copy.
        BYTE* row = d->doubledRows + (size_t)r * 2 * d->width;
        std::memcpy(row, d->matrix + (size_t)r * d->width, d->width);
        std::memcpy(row + d->width, d->matrix + (size_t)r * d->width, d->width);
        d->rowTable[r] = row;
    }
    d->threshRowBytes = 2 * d->width;
    return TRUE;
}

BOOL HT_InitScreenCache(DITHER* d) {
    // Whole bytes without rounding to even: 1 for width 8 and 2 for width 16. The run and pattern
    // readers compute their offsets with the same size.
    LONG stride = d->width / 8;
    d->screenCache = static_cast<BYTE*>(htAlloc((uint64_t)257 * d->height * stride));
    if (!d->screenCache || !d->RenderRow) return FALSE;
    // Sixteen values are enough, as HT_InitDither sends only matrices 8 or 16 wide here.
    BYTE gray[16];
    for (LONG v = 0; v < 256; v++) {
        std::memset(gray, v, sizeof gray);
        // Level v, row r lies at (v * height + r) * stride, rendered at x phase 0: level 100, row
        // 3 of a 16 x 16 matrix starts at byte 3206. Readers apply the phase by rotating.
        for (LONG r = 0; r < d->height; r++)
            d->RenderRow(d, d->width, 0, r, (DWORD)stride, gray, d->screenCache + ((size_t)v * d->height + r) * stride);
    }
    return TRUE;
}

// ---- row renderers -----------------------------------------------------------------------

void HT_RenderRow16x16(DITHER* d, LONG width, LONG xPhase, LONG y, DWORD outBytes, const BYTE* gray, BYTE* out) {
    if (!out) return;
    DWORD bytes = rowBytesOf(width, outBytes);
    // A DITHER that is not prepared or has another shape still renders, one pixel at a time;
    // without gray values the row becomes zeros.
    if (!hasShape(d, 16) || !d->doubledRows || !gray) return renderPlain(d, width, xPhase, y, bytes, gray, out);
    // The phase is at most 15 and the row holds 32 entries, so t[0] to t[15] can be read without
    // wrapping.
    const BYTE* t = d->rowTable[modOf(y, 16)] + modOf(xPhase, 16);
    LONG pixels = width < (LONG)(bytes * 8) ? width : (LONG)(bytes * 8);
    LONG j = renderGroups16(t, gray, pixels, out);
    // Takes the pixels the grouped version left, or all of them without SSE2. j stays a multiple
    // of 16, so each group starts again at t[0].
    for (; j < pixels; j += 16) {
        LONG m = pixels - j < 16 ? pixels - j : 16;
        WORD bits = 0;
        for (LONG k = 0; k < m; k++)
            if (gray[j + k] < t[k]) bits |= MASKS16[k];
        out[j >> 3] = (BYTE)(bits >> 8);
        // The second byte is written only when pixels reach it. A row of 20 pixels has 4 left
        // after the first group and owns just 3 bytes.
        if (m > 8) out[(j >> 3) + 1] = (BYTE)bits;
    }
}

void HT_RenderRow8x8(DITHER* d, LONG width, LONG xPhase, LONG y, DWORD outBytes, const BYTE* gray, BYTE* out) {
    if (!out) return;
    DWORD bytes = rowBytesOf(width, outBytes);
    if (!hasShape(d, 8) || !d->doubledRows || !gray) return renderPlain(d, width, xPhase, y, bytes, gray, out);
    const BYTE* t = d->rowTable[modOf(y, 8)] + modOf(xPhase, 8);
    LONG pixels = width < (LONG)(bytes * 8) ? width : (LONG)(bytes * 8);
    // Sixteen pixels meet the eight thresholds twice.
    BYTE t16[16];
    // The matrix period of 8 divides 16, so two copies of the row keep the grouped compare in step
    // with it.
    std::memcpy(t16, t, 8);
    std::memcpy(t16 + 8, t, 8);
    LONG j = renderGroups16(t16, gray, pixels, out);
    for (; j < pixels; j += 8) {
        LONG m = pixels - j < 8 ? pixels - j : 8;
        BYTE bits = 0;
        for (LONG k = 0; k < m; k++)
            if (gray[j + k] < t[k]) bits |= MASKS8[k];
        // Each group owns one byte and is stored whole, so the row needs no clearing first and the
        // bits after the last pixel are zero.
        out[j >> 3] = bits;
    }
}

void HT_RenderLoTech(const BYTE* rotated, LONG matrixWidth, LONG width, DWORD outBytes, const BYTE* gray, BYTE* out) {
    if (!out) return;
    DWORD bytes = rowBytesOf(width, outBytes);
    // Bits are only added below, so the row starts as zeros.
    std::memset(out, 0, bytes);
    if (!rotated || !gray || matrixWidth <= 0) return;
    LONG pixels = width < (LONG)(bytes * 8) ? width : (LONG)(bytes * 8);
    for (LONG j = 0, k = 0; j < pixels; j++) {
        if (gray[j] < rotated[k]) out[j >> 3] |= MASKS8[j & 7];
        // The x phase is already in the rotated row, so the index starts at 0 and wraps at the
        // matrix width, which need not be a multiple of 8.
        if (++k == matrixWidth) k = 0;
    }
}

void HT_RenderRowANY(DITHER* d, LONG width, LONG xPhase, LONG y, DWORD outBytes, const BYTE* gray, BYTE* out) {
    if (!out) return;
    DWORD bytes = rowBytesOf(width, outBytes);
    // Null when the DITHER is missing, empty or has no buffer for the rotated row; the plain
    // renderer then does the work.
    const BYTE* r = d && d->width > 0 && d->height > 0 ? rotatedRowOf(d, xPhase, y) : nullptr;
    if (!r) return renderPlain(d, width, xPhase, y, bytes, gray, out);
    HT_RenderLoTech(r, d->width, width, bytes, gray, out);
}

void HT_WriteGrayRow(XLDEV* dev, LONG width, LONG xPhase, LONG y, DWORD outBytes, BYTE* out) {
    if (!out) return;
    DITHER* d = DRVHT_GetCurrentDither(dev);
    // Has to come before rendering, because it may reduce width to the values the gray buffer
    // holds.
    const BYTE* gray = grayRowOf(dev, &width);
    if (d && d->RenderRow && gray)
        d->RenderRow(d, width, xPhase, y, outBytes, gray, out);
    else
        std::memset(out, 0, outBytes);
    // The row is sent even when nothing could be rendered; it is then blank, and the number of
    // rows sent stays the same.
    writeRow(dev, d, out, outBytes);
}

// ---- run renderers -------------------------------------------------------------------------

void fastgray16(BYTE* out, DWORD nbytes, LONG start, LONG end, WORD pattern) {
    if (!out || start < 0 || end <= start) return;
    // Visits the words touched by pixels start to end - 1. For 10 to 20, word 0 is masked with
    // 0x003F and word 1 with 0xF000. Bits are added with OR, so the row must be cleared before its
    // first run.
    for (LONG w = start >> 4; w <= (end - 1) >> 4; w++) {
        LONG lo = start > (w << 4) ? start - (w << 4) : 0;
        LONG hi = end < ((w + 1) << 4) ? end - (w << 4) : 16;
        WORD bits = (WORD)(pattern & RSHFT[lo] & LSHFT[hi]);
        DWORD b = (DWORD)w * 2;
        // The two bytes are checked separately, as a row may end in the middle of a word.
        if (b < nbytes) out[b] |= (BYTE)(bits >> 8);
        if (b + 1 < nbytes) out[b + 1] |= (BYTE)bits;
    }
}

void fastgray8(BYTE* out, DWORD nbytes, LONG start, LONG end, BYTE pattern) {
    if (!out || start < 0 || end <= start) return;
    for (LONG b = start >> 3; b <= (end - 1) >> 3 && (DWORD)b < nbytes; b++) {
        // The word masks are reduced to a byte: lo = 3 and hi = 5 give 0x1F & 0xF8 = 0x18, pixels
        // 3 and 4.
        LONG lo = start > (b << 3) ? start - (b << 3) : 0;
        LONG hi = end < ((b + 1) << 3) ? end - (b << 3) : 8;
        out[b] |= (BYTE)(pattern & (RSHFT[lo + 8] & 0xFF) & (LSHFT[hi] >> 8));
    }
}

namespace {

// Runs rendered pixel by pixel against the rotated threshold row (any-size
// matrices, and DITHERs without a screen cache).
void runsPlain(DITHER* d, LONG width, LONG xPhase, LONG y, DWORD bytes, BYTE* out, const LONG* lengths,
               const BYTE* values, LONG count) {
    if (!d || !d->matrix || d->width <= 0 || d->height <= 0 || !lengths || !values) return;
    const BYTE* t = d->matrix + (size_t)modOf(y, d->height) * d->width;
    LONG pixels = width < (LONG)(bytes * 8) ? width : (LONG)(bytes * 8);
    LONG s = 0;
    for (LONG i = 0; i < count && s < pixels; i++) {
        LONG e;
        // A run of zero or negative length is skipped without moving s, so the next run starts
        // where it would have.
        if (!clipRun(s, lengths[i], pixels, &e)) continue;
        // Phase and start are reduced separately, so their sum cannot overflow. With width 10,
        // phase 7 and start 25 the first threshold is (7 + 5) % 10 = 2.
        LONG x = (modOf(xPhase, d->width) + s % d->width) % d->width;
        for (LONG j = s; j < e; j++) {
            if (values[i] < t[x]) out[j >> 3] |= MASKS8[j & 7];
            if (++x == d->width) x = 0;
        }
        s = e;
    }
}

// Runs from the screen cache: the level's pattern row rotated by the x
// phase is the same for every word of the row.
void runsCached(DITHER* d, LONG size, LONG width, LONG xPhase, LONG y, DWORD bytes, BYTE* out, const LONG* lengths,
                const BYTE* values, LONG count) {
    LONG pixels = width < (LONG)(bytes * 8) ? width : (LONG)(bytes * 8);
    LONG row = modOf(y, size), phase = modOf(xPhase, size), stride = size / 8;
    LONG s = 0;
    for (LONG i = 0; i < count && s < pixels; i++) {
        LONG e;
        if (!clipRun(s, lengths[i], pixels, &e)) continue;
        // One cached row holds the whole result for a gray level at this y, so a run costs one
        // lookup and a masked fill per word instead of a compare per pixel.
        const BYTE* c = d->screenCache + ((size_t)values[i] * size + row) * stride;
        // The first cached byte holds the left pixels and goes into the high half. Turning left by
        // the phase brings the bit of threshold number phase to pixel 0.
        if (size == 16)
            fastgray16(out, bytes, s, e, rotl16((WORD)((c[0] << 8) | c[1]), phase));
        else
            fastgray8(out, bytes, s, e, rotl8(c[0], phase));
        s = e;
    }
}

void writeRuns(XLDEV* dev, LONG size, LONG width, LONG xPhase, LONG y, DWORD outBytes, BYTE* out, const LONG* lengths,
               const BYTE* values, LONG count) {
    if (!out) return;
    // The run functions only add bits and may stop before the row's end, so pixels not covered by
    // a run stay zero.
    std::memset(out, 0, outBytes);
    DITHER* d = DRVHT_GetCurrentDither(dev);
    DWORD bytes = rowBytesOf(width, outBytes);
    // The current DITHER may have another shape than this renderer expects; then, and for size 0,
    // each pixel is compared with the matrix.
    if (size && hasShape(d, size) && d->screenCache && lengths && values)
        runsCached(d, size, width, xPhase, y, bytes, out, lengths, values, count);
    else
        runsPlain(d, width, xPhase, y, bytes, out, lengths, values, count);
    writeRow(dev, d, out, outBytes);
}

}  // namespace

void HT_WriteRunRender16x16(XLDEV* dev, LONG width, LONG xPhase, LONG y, DWORD outBytes, BYTE* out,
                            const LONG* runLengths, const BYTE* runValues, LONG runCount) {
    writeRuns(dev, 16, width, xPhase, y, outBytes, out, runLengths, runValues, runCount);
}

void HT_WriteRunRender8x8(XLDEV* dev, LONG width, LONG xPhase, LONG y, DWORD outBytes, BYTE* out,
                          const LONG* runLengths, const BYTE* runValues, LONG runCount) {
    writeRuns(dev, 8, width, xPhase, y, outBytes, out, runLengths, runValues, runCount);
}

void HT_WriteRunRenderANY(XLDEV* dev, LONG width, LONG xPhase, LONG y, DWORD outBytes, BYTE* out,
                          const LONG* runLengths, const BYTE* runValues, LONG runCount) {
    // Size 0 matches no cached shape, so the runs go pixel by pixel through runsPlain.
    writeRuns(dev, 0, width, xPhase, y, outBytes, out, runLengths, runValues, runCount);
}

// ---- gray patterns --------------------------------------------------------------------------

BOOL HT_GrayPattern16x16(DITHER* d, BYTE level, BYTE* out) {
    if (!out || !hasShape(d, 16) || !d->screenCache) return FALSE;
    // A level takes 16 rows of 2 bytes, so level 100 starts at byte 3200. The output needs room
    // for 32 bytes.
    std::memcpy(out, d->screenCache + (size_t)level * 32, 32);
    return TRUE;
}

// The 8 x 8 pattern as a 16 x 16 tile.
BOOL HT_GrayPattern8x8(DITHER* d, BYTE level, BYTE* out) {
    if (!out || !hasShape(d, 8) || !d->screenCache) return FALSE;
    const BYTE* c = d->screenCache + (size_t)level * 8;
    // Each cached byte is written twice across and the rows repeat after eight: row 9 puts c[1]
    // into out[18] and out[19].
    for (int r = 0; r < 16; r++) out[2 * r] = out[2 * r + 1] = c[r & 7];
    return TRUE;
}

BOOL HT_GrayPatternANY(DITHER* d, BYTE level, BYTE* out) {
    if (!out || !d || !d->grayFill || !d->RenderRow || d->cacheRowBytes <= 0) return FALSE;
    // RenderRow needs a full row of gray values while it fills rotatedRow itself, hence a separate
    // buffer for the level.
    std::memset(d->grayFill, level, d->width);
    // The renderer writes only the bytes that width needs. With width 20 the fourth byte of each
    // row is padding and keeps this zero.
    std::memset(out, 0, (size_t)d->cacheLevelBytes);
    for (LONG r = 0; r < d->height; r++)
        d->RenderRow(d, d->width, 0, r, (DWORD)d->cacheRowBytes, d->grayFill, out + (size_t)r * d->cacheRowBytes);
    return TRUE;
}

DWORD HT_GrayPatternSize(const DITHER* d) {
    if (!d) return 0;
    // The 8 x 8 pattern is delivered as a 16 x 16 tile, so its size is 32 and not the 16 in
    // cacheLevelBytes. For other shapes the output of HT_GrayPatternANY needs the size returned
    // below, which HT_InitDither computes.
    if (d->GrayPattern == HT_GrayPattern16x16 || d->GrayPattern == HT_GrayPattern8x8) return 32;
    return d->cacheLevelBytes > 0 ? (DWORD)d->cacheLevelBytes : 0;
}
