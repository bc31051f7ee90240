// Halftoning: the built-in and printer-description matrices, the list the
// configuration makes, and the row and run renderers against a plain
// per-pixel threshold test.
#include "shared/imaging/halftone.h"

#include <gtest/gtest.h>

#include <random>

#include "config/cfgbuilder.h"
#include "plat.h"
#include "shared/imaging/xfers.h"
#include "rendertest.h"

namespace {

using Bytes = std::vector<BYTE>;

// The bits a page-anchored screen gives a row whose first pixel lies at
// page column x0 on page row y: 1 where gray < T[y mod h][x mod w].
Bytes Reference(const BYTE* m, int w, int h, int x0, int y, const Bytes& gray) {
    // Rounds up to whole bytes and starts from zero, so the unused low bits of a last partial byte
    // stay 0.
    Bytes out((gray.size() + 7) / 8, 0);
    // The remainder of a negative number is negative in C++, so the height is added once more: row
    // -3 of 16 gives -3 + 16 = 13.
    int row = ((y % h) + h) % h;
    for (size_t j = 0; j < gray.size(); j++) {
        int x = (((x0 + (int)j) % w) + w) % w;
        // The leftmost pixel is the highest bit: pixel 9 sets 0x40 in byte 1. Gray equal to the
        // threshold stays white.
        if (gray[j] < m[row * w + x]) out[j / 8] |= 0x80 >> (j % 8);
    }
    return out;
}

// A configuration listing dithers by id, with printer-description
// matrices (width, height, cells) for the ids above 256.
struct HtMatrix {
    DWORD width, height;
    Bytes cells;
};

class HtConfig {
public:
    // The matrices in custom are handed out in order to the ids above 256, not looked up by id.
    // With {4, 257, 7, 258} the first goes to position 1 and the second to position 3.
    HtConfig(const std::vector<WORD>& ids, const std::vector<HtMatrix>& custom = {}) {
        std::vector<std::u16string> names;
        for (size_t i = 0; i < ids.size(); i++) names.push_back(u"Dither" + std::u16string(1, u'A' + (char16_t)i));
        // An empty id list adds none of these sections, which stands for a configuration without
        // dithers.
        if (!ids.empty()) {
            cfg.wide(SECT_HT_DISPLAY, names);
            cfg.wide(SECT_HT_NAME, names);
            cfg.words(SECT_HT_ID, ids);
        }
        // One descriptor per id, so that descriptor and id share an index. Built-in ids, and ids
        // for which no matrix is left, keep a zero size.
        std::vector<HTCELLDESC> descs(ids.size(), HTCELLDESC{});
        Bytes cells;
        size_t k = 0;
        for (size_t i = 0; i < ids.size() && k < custom.size(); i++) {
            if (ids[i] <= 256) continue;
            // The offset is the number of cells stored so far, so it must be taken before the
            // insert: after a 16 x 16 matrix the next one starts at 256.
            descs[i] = {custom[k].width, custom[k].height, 0, (DWORD)cells.size()};
            cells.insert(cells.end(), custom[k].cells.begin(), custom[k].cells.end());
            k++;
        }
        if (!descs.empty()) cfg.raw(SECT_HT_CELLDESC, (DWORD)descs.size(), 16, descs.data());
        if (!cells.empty()) cfg.raw(SECT_HT_CELLS, 1, (DWORD)cells.size(), cells.data());
        dm = cfg.devmode();
    }
    // Descriptor i as stored, for tests that break it.
    HTCELLDESC* desc(int i) { return static_cast<HTCELLDESC*>(GlobalLock(cfg.sect(SECT_HT_CELLDESC).hSection)) + i; }
    // Pairs with desc(), which leaves the section locked.
    void doneWithDesc() { GlobalUnlock(cfg.sect(SECT_HT_CELLDESC).hSection); }

    CfgBuilder cfg;
    DRVDEVMODE dm;
};

DITHERLIST* ListOf(HGLOBAL h) { return static_cast<DITHERLIST*>(XL_Block(h)); }

HtMatrix RandomMatrix(std::mt19937& rng, DWORD w, DWORD h) {
    HtMatrix m{w, h, Bytes(w * h)};
    // Cells run from 1 to 255. With no 0 among them gray 0 is black everywhere, and gray 255 is
    // below no threshold, so it is white everywhere.
    for (auto& c : m.cells) c = (BYTE)(1 + rng() % 255);
    return m;
}

// A built-in row, initialised, freed at the end of the scope.
struct ReadyDither {
    // The table row is first copied into the zeroed d and then initialised. render() relies on
    // both steps.
    explicit ReadyDither(const DITHER& row) {
        EXPECT_TRUE(DRVHT_AddInternalDither(&d, &row));
        EXPECT_TRUE(HT_SelectDither(&d));
    }
    ~ReadyDither() { HT_FreeDither(&d); }
    Bytes render(const Bytes& gray, int x0, int y) {
        // Two extra bytes behind the row hold a mark. Their count is left out of the size given to
        // the renderer and they are cut off before the result is returned.
        Bytes out((gray.size() + 7) / 8 + 2, 0xEE);
        // The column is brought into 0 to width - 1 here, as the renderer expects. The row is
        // passed as it is, even when negative, so the renderer has to wrap it itself.
        d.RenderRow(&d, (LONG)gray.size(), HT_Mod(x0, d.width), y, (DWORD)(out.size() - 2), gray.data(), out.data());
        EXPECT_EQ(out[out.size() - 2], 0xEE);  // nothing past the row's bytes
        out.resize(out.size() - 2);
        return out;
    }
    DITHER d{};
};

// ---- the built-in matrices ------------------------------------------------------------

TEST(Halftone, BuiltInMatricesAreTheStatedOnes) {
    struct Cell {
        const BYTE* m;
        // Cells are given as row, then column: row 6, column 13 of a 16-wide matrix is element 6 *
        // 16 + 13 = 109.
        int w, y, x, value;
    } cells[] = {
        {DITHER_HP_Fine256, 16, 0, 0, 112},    {DITHER_HP_Fine256, 16, 15, 15, 95},
        {DITHER_HP_Fine256, 16, 6, 13, 254},   {DITHER_HP_Fine256, 16, 11, 5, 8},
        {DITHER_HP_HighCont256, 16, 3, 4, 1},  {DITHER_HP_HighCont256, 16, 15, 15, 252},
        {DITHER_MSU_Coarse256, 16, 2, 9, 1},   {DITHER_MSU_Coarse256, 16, 10, 13, 252},
        {DITHER_MSU_Fine256, 16, 1, 1, 1},     {DITHER_MSU_Fine256, 16, 11, 12, 248},
        {DITHER_MSU_LineArt256, 16, 1, 6, 8},  {DITHER_MSU_LineArt256, 16, 10, 12, 128},
        {DITHER_PS_Default256, 16, 7, 0, 255}, {DITHER_PS_Default256, 16, 8, 0, 3},
        {DITHER_MSU_None256, 16, 9, 3, 129},   {DITHER_NRQ_Default64, 8, 1, 1, 249},
        {DITHER_NRQ_Default64, 8, 6, 1, 1},    {DITHER_NRQ_Default64, 8, 7, 7, 133},
    };
    for (const Cell& c : cells) EXPECT_EQ(c.m[c.y * c.w + c.x], c.value) << c.y << "," << c.x;
    // The 16 x 16 matrices other than the first repeat an 8 x 8 block.
    for (const BYTE* m : {DITHER_HP_HighCont256, DITHER_MSU_Coarse256, DITHER_MSU_Fine256, DITHER_MSU_LineArt256,
                          DITHER_PS_Default256, DITHER_MSU_None256})
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) ASSERT_EQ(m[y * 16 + x], m[(y % 8) * 16 + x % 8]);
    // The error diffusion entry holds the same thresholds as the coarse matrix, byte for byte.
    EXPECT_EQ(std::memcmp(DITHER_MSU_ErrorDiff256, DITHER_MSU_Coarse256, 256), 0);
    // Rows by id: their matrices, sizes and renderers.
    const BYTE* byId[8] = {DITHER_HP_Fine256,  DITHER_HP_HighCont256, DITHER_MSU_None256,   DITHER_MSU_Coarse256,
                           DITHER_MSU_Fine256, DITHER_MSU_LineArt256, DITHER_PS_Default256, DITHER_NRQ_Default64};
    for (int id = 0; id < 8; id++) {
        const DITHER& row = DITHER_BuiltIns[id];
        EXPECT_EQ(row.matrix, byId[id]);
        // A table row is neither ready nor owned. Those marks belong to the copies made from it.
        EXPECT_EQ(row.flags, 0u);
        EXPECT_EQ(row.width, id == 7 ? 8 : 16);
        EXPECT_EQ(row.RenderRow, id == 7 ? HT_RenderRow8x8 : HT_RenderRow16x16);
        EXPECT_EQ(row.WriteGrayRow, HT_WriteGrayRow);
    }
    EXPECT_EQ(DRVHT_Single.matrix, DITHER_HP_Fine256);
}

TEST(Halftone, ThresholdsAtTheExtremes) {
    struct Case {
        int id;
        int gray;
        // A pixel is black where gray is below the threshold. With the matrix that is 129
        // throughout, 128 gives 0xFF and 129 gives 0x00. With the 8 x 8 matrix 249 is already
        // white, since its highest threshold is 249.
        BYTE all;  // every output byte
    } cases[] = {
        {2, 0, 0xFF}, {2, 128, 0xFF}, {2, 129, 0x00}, {2, 255, 0x00},  // one level at 129
        {7, 0, 0xFF}, {7, 249, 0x00}, {7, 250, 0x00}, {7, 255, 0x00},  // thresholds 1 .. 249
        {0, 0, 0xFF}, {0, 255, 0x00},
    };
    for (const Case& c : cases) {
        ReadyDither d(DITHER_BuiltIns[c.id]);
        // Goes through more than a full matrix height and starts below zero, so both the wrap and
        // negative rows are covered.
        for (int y = -3; y < 20; y++)
            for (int x0 : {0, 5, -7}) {
                Bytes out = d.render(Bytes(64, (BYTE)c.gray), x0, y);
                ASSERT_EQ(out, Bytes(8, c.all)) << "id " << c.id << " gray " << c.gray << " y " << y;
            }
    }
    // Gray 1 against the 8 x 8 matrix leaves black only where the threshold
    // is above 1: its single 1 is at row 6, column 1.
    ReadyDither nrq(DITHER_BuiltIns[7]);
    // In that row only column 1 has 1 < 1 false. Its bit is 0x40, and 0xFF without 0x40 is 0xBF.
    EXPECT_EQ(nrq.render(Bytes(8, 1), 0, 6), Bytes{0xBF});
}

// ---- rendering ---------------------------------------------------------------------------

TEST(Halftone, ImagesSideBySideContinueOnePageScreen) {
    std::mt19937 rng(11);
    // A page row of gray; images are pieces of it.
    Bytes page(96);
    for (auto& g : page) g = (BYTE)rng();
    // A full 16 x 16 matrix, a 16 x 16 one that repeats an 8 x 8 block, and the 8 x 8 one.
    for (int id : {0, 3, 7}) {
        ReadyDither d(DITHER_BuiltIns[id]);
        for (int y : {0, 9, -1, -17}) {
            Bytes whole = Reference(d.d.matrix, d.d.width, d.d.height, 0, y, page);
            // Left edges on and off a byte boundary: 21 and 37 start in the middle of a byte, 8
            // and 16 at its beginning.
            for (int left : {0, 21, 37, 8, 16}) {
                Bytes piece(page.begin() + left, page.end());
                EXPECT_EQ(d.render(piece, left, y), Reference(d.d.matrix, d.d.width, d.d.height, left, y, piece))
                    << "id " << id << " left " << left;
                // The piece's bits are the page's bits from column left on.
                Bytes got = d.render(piece, left, y);
                for (size_t j = 0; j < piece.size(); j++) {
                    int a = (got[j / 8] >> (7 - j % 8)) & 1;
                    // Bit j of the piece lies at page bit left + j. With left = 21 the first one
                    // is in byte 2, shifted down by 7 - 5 = 2.
                    int b = (whole[(left + j) / 8] >> (7 - (left + j) % 8)) & 1;
                    ASSERT_EQ(a, b) << "id " << id << " left " << left << " pixel " << j;
                }
            }
            // A negative left edge keeps the same screen: the pixel at page
            // column 0 is the fourth of an image starting at -3.
            Bytes shifted(3, 0);
            shifted.insert(shifted.end(), page.begin(), page.end());
            Bytes got = d.render(shifted, -3, y);
            EXPECT_EQ(got, Reference(d.d.matrix, d.d.width, d.d.height, -3, y, shifted)) << id;
        }
    }
    // The result is in 0 to the divisor less 1 for negative values too. An image starting at -3
    // thus begins in matrix column 13 and reaches column 0 with its fourth pixel.
    EXPECT_EQ(HT_Mod(-3, 16), 13);
    EXPECT_EQ(HT_Mod(-16, 16), 0);
    EXPECT_EQ(HT_Mod(21, 16), 5);
    EXPECT_EQ(HT_Mod(21, 8), 5);
}

TEST(Halftone, ATwentyOnePixelRowMakesThreeBytes) {
    ReadyDither d(DITHER_BuiltIns[7]);
    Bytes gray(21, 0);  // all black
    Bytes out(4, 0xEE);
    d.d.RenderRow(&d.d, 21, 0, 0, 4, gray.data(), out.data());
    // 21 pixels are two full bytes and five bits, 0xF8. The renderer is told that four bytes are
    // available, yet the fourth keeps its mark, so the pixel count sets how far it writes.
    EXPECT_EQ(out, (Bytes{0xFF, 0xFF, 0xF8, 0xEE}));
    // The 16 x 16 renderer stores its last partial group the same way.
    ReadyDither fine(DITHER_BuiltIns[0]);
    out.assign(4, 0xEE);
    fine.d.RenderRow(&fine.d, 21, 3, 5, 4, gray.data(), out.data());
    EXPECT_EQ(out, (Bytes{0xFF, 0xFF, 0xF8, 0xEE}));
}

// A DITHER writer that keeps the rows it is given.
std::vector<Bytes> g_rows;
LONG CaptureRow(XLDEV* dev, const BYTE* row, BYTE* seed, DWORD bytes, DWORD ignored) {
    // Copies the row, as the caller reuses its work buffer for the next one.
    g_rows.emplace_back(row, row + bytes);
    return 1;
}

TEST(Halftone, RunRenderersEqualThePerPixelRenderer) {
    std::mt19937 rng(99);
    // Besides 16 x 16 and 8 x 8 there are widths of 12 and 3, which are not multiples of 8, so the
    // pattern falls differently from byte to byte. The heights 5, 2 and 7 test the row wrap.
    std::vector<HtMatrix> custom = {RandomMatrix(rng, 16, 16), RandomMatrix(rng, 8, 8), RandomMatrix(rng, 12, 5),
                                    RandomMatrix(rng, 24, 2), RandomMatrix(rng, 3, 7)};
    HtConfig c({0, 3, 7, 257, 258, 259, 260, 261}, custom);
    TestDev dev;
    HGLOBAL list = DRVHT_CreateDithers(&c.dm);
    ASSERT_TRUE(list);
    dev->dithers = list;
    // Large enough for the widest row below, 200 pixels of one byte each.
    HGLOBAL rowBuf = GlobalAlloc(GHND, 300);
    dev->rowBuf = rowBuf;
    BYTE* grayRow = static_cast<BYTE*>(XL_Block(rowBuf));
    for (LONG i = 0; i < ListOf(list)->count; i++) {
        DITHER* d = DRVHT_SelectDither(dev.get(), list, i);
        ASSERT_TRUE(d) << i;
        // Replaces the writer after the selection, so the finished rows land in g_rows instead of
        // the printer stream.
        d->WriteCompressedScan = CaptureRow;
        for (int round = 0; round < 150; round++) {
            LONG width = 1 + (LONG)(rng() % 200);
            // Left edges from -100 to 299 and rows from -50 to 249, so both signs occur.
            LONG left = (LONG)(rng() % 400) - 100, y = (LONG)(rng() % 300) - 50;
            std::vector<LONG> lengths;
            Bytes values, gray;
            // Adds runs until the row is covered. For a width of 50, runs of 30 and 35 make 65
            // pixels: the gray row is cut to 50, but the run list still says 35, and the run
            // renderer has to stop at the width by itself.
            while ((LONG)gray.size() < width) {
                LONG len = 1 + (LONG)(rng() % 40);
                BYTE v = (BYTE)rng();
                lengths.push_back(len);
                values.push_back(v);
                gray.insert(gray.end(), len, v);
            }
            gray.resize(width);  // the last run may reach past the row
            // Rounds up to whole bytes: 21 pixels give 20 / 8 + 1 = 3.
            DWORD bytes = (DWORD)(width - 1) / 8 + 1;
            Bytes work(bytes + 3, 0xEE);
            g_rows.clear();
            d->WriteRunRender(dev.get(), width, HT_Mod(left, d->width), y, bytes, work.data(), lengths.data(),
                              values.data(), (LONG)lengths.size());
            // WriteGrayRow takes no gray argument. It reads the pixels from the device's row
            // buffer, so they have to be there before the call.
            std::memcpy(grayRow, gray.data(), gray.size());
            d->WriteGrayRow(dev.get(), width, HT_Mod(left, d->width), y, bytes, work.data());
            // Each of the two renderers must hand over its row exactly once, the run renderer
            // first.
            ASSERT_EQ(g_rows.size(), 2u);
            Bytes want = Reference(d->matrix, d->width, d->height, left, y, gray);
            ASSERT_EQ(g_rows[0], want) << "dither " << i << " width " << width << " left " << left << " y " << y;
            ASSERT_EQ(g_rows[1], want) << "dither " << i << " width " << width << " left " << left << " y " << y;
            ASSERT_EQ(work[bytes], 0xEE);
        }
    }
    // The handle is taken from the device before the block is freed, so that the device does not
    // keep a stale one.
    dev->rowBuf = 0;
    GlobalFree(rowBuf);
    dev->dithers = DRVHT_DeleteDithers(list);
}

// ---- the list ----------------------------------------------------------------------------

TEST(Halftone, TheListFollowsTheConfiguration) {
    std::mt19937 rng(5);
    HtMatrix m16 = RandomMatrix(rng, 16, 16), odd = RandomMatrix(rng, 10, 4);
    // Built-in and printer matrices alternate, so a mix-up between list index and matrix index
    // would show. 8 and 256 are the two ends of the ids without a matrix.
    HtConfig c({4, 257, 7, 258, 8, 256}, {m16, odd});
    HGLOBAL h = DRVHT_CreateDithers(&c.dm);
    ASSERT_TRUE(h);
    DITHERLIST* list = ListOf(h);
    ASSERT_EQ(list->count, 6);
    EXPECT_EQ(list->current, 0);
    EXPECT_EQ(list->currentDither, &list->dithers[0]);
    EXPECT_TRUE(list->dithers[0].flags & DITHERF_READY);  // the first is initialised at once
    // The others wait for their first selection, which sets up their buffers.
    EXPECT_FALSE(list->dithers[1].flags & DITHERF_READY);
    EXPECT_EQ(list->dithers[0].matrix, DITHER_MSU_Fine256);
    EXPECT_EQ(list->dithers[2].matrix, DITHER_NRQ_Default64);
    // Printer-description matrices: own copies with their renderers.
    const DITHER& a = list->dithers[1];
    // Exactly this flag: the matrix is a copy that belongs to the list, and the dither is not
    // ready yet.
    EXPECT_EQ(a.flags, DITHERF_OWNED);
    EXPECT_EQ(a.RenderRow, HT_RenderRow16x16);
    EXPECT_EQ(std::memcmp(a.matrix, m16.cells.data(), 256), 0);
    const DITHER& b = list->dithers[3];
    // 10 x 4 fits neither fixed-size renderer, so the entry is marked and gets the general
    // functions.
    EXPECT_EQ(b.flags, DITHERF_OWNED | DITHERF_ANYSIZE);
    EXPECT_EQ(b.width, 10);
    EXPECT_EQ(b.height, 4);
    EXPECT_EQ(b.RenderRow, HT_RenderRowANY);
    EXPECT_EQ(b.WriteRunRender, HT_WriteRunRenderANY);
    // Ids 8 to 256 name no matrix: the first built-in.
    EXPECT_EQ(list->dithers[4].matrix, DITHER_HP_Fine256);
    EXPECT_EQ(list->dithers[5].matrix, DITHER_HP_Fine256);
    EXPECT_EQ(DRVHT_DeleteDithers(h), (HGLOBAL)0);
}

TEST(Halftone, ListsWithoutDithersOrOfAnotherVersion) {
    LONG before = PLAT_GlobalLiveBlocks();
    {
        HtConfig none({});
        HGLOBAL h = DRVHT_CreateDithers(&none.dm);
        ASSERT_TRUE(h);
        // Without dither sections the list still has one usable entry, so callers can select index
        // 0.
        ASSERT_EQ(ListOf(h)->count, 1);
        EXPECT_EQ(ListOf(h)->dithers[0].matrix, DITHER_HP_Fine256);
        EXPECT_EQ(ListOf(h)->dithers[0].width, 16);
        DRVHT_DeleteDithers(h);

        HtConfig old({0, 1});
        // Another configuration version is refused outright, although the sections are the same as
        // in a valid one.
        old.cfg.cfg->version = 35;
        EXPECT_FALSE(DRVHT_CreateDithers(&old.dm));
        // A copy of the DEVMODE, so that its handle can be changed while the original keeps its
        // own.
        DRVDEVMODE detached = old.dm;
        detached.hCfgInfo = 0;
        EXPECT_FALSE(DRVHT_CreateDithers(&detached));
        EXPECT_FALSE(DRVHT_CreateDithers(nullptr));
        // A block that is no configuration of this process is not read.
        HGLOBAL stray = GlobalAlloc(GHND, CFGINFO_SIZE);
        // The size and the version are right, so the refusal below cannot come from either of
        // them.
        static_cast<CFGINFO*>(XL_Block(stray))->version = CFG_VERSION;
        detached.hCfgInfo = stray;
        EXPECT_FALSE(DRVHT_CreateDithers(&detached));
        GlobalFree(stray);
    }
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), before);
}

TEST(Halftone, UnusableMatricesFallBackToTheSingleOne) {
    std::mt19937 rng(3);
    struct Case {
        const char* what;
        // The valid matrix is 8 x 8, 64 cells at offset 0. Offset 60 would end at 124 and height 9
        // would need 72 cells. The huge size tests overflow: 0xFFFFFFFF squared is 1 in 32 bits,
        // which would seem to fit.
        void (*breakIt)(HTCELLDESC*);
    } cases[] = {
        {"width 0", [](HTCELLDESC* d) { d->width = 0; }},
        {"height 0", [](HTCELLDESC* d) { d->height = 0; }},
        {"cells past section 37", [](HTCELLDESC* d) { d->offset = 60; }},
        {"a size past section 37", [](HTCELLDESC* d) { d->height = 9; }},
        {"a huge size", [](HTCELLDESC* d) { d->width = d->height = 0xFFFFFFFFu; }},
    };
    for (const Case& c : cases) {
        HtConfig cfg({257}, {RandomMatrix(rng, 8, 8)});
        c.breakIt(cfg.desc(0));
        // The section is unlocked before the list is made, which ends the access begun by desc().
        cfg.doneWithDesc();
        HGLOBAL h = DRVHT_CreateDithers(&cfg.dm);
        ASSERT_TRUE(h) << c.what;
        const DITHER& d = ListOf(h)->dithers[0];
        EXPECT_EQ(d.matrix, DITHER_HP_Fine256) << c.what;
        // The entry points to the shared built-in matrix. An owned mark would make the deletion
        // free memory that the list did not allocate.
        EXPECT_FALSE(d.flags & DITHERF_OWNED) << c.what;
        DRVHT_DeleteDithers(h);
    }
    // No cells at all.
    HtConfig bare({257, 2});
    HGLOBAL h = DRVHT_CreateDithers(&bare.dm);
    ASSERT_TRUE(h);
    EXPECT_EQ(ListOf(h)->dithers[0].matrix, DITHER_HP_Fine256);
    EXPECT_EQ(ListOf(h)->dithers[1].matrix, DITHER_MSU_None256);
    DRVHT_DeleteDithers(h);
}

TEST(Halftone, SelectionKeepsTheCurrentDitherOnFailure) {
    HtConfig c({0, 3, 7});
    TestDev dev;
    HGLOBAL list = DRVHT_CreateDithers(&c.dm);
    ASSERT_TRUE(list);
    DITHER* first = DRVHT_SelectDither(dev.get(), list, 0);
    ASSERT_EQ(first, &ListOf(list)->dithers[0]);
    // Valid indexes are 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(DRVHT_SelectDither(dev.get(), list, 3), nullptr);
    EXPECT_EQ(DRVHT_SelectDither(dev.get(), list, -1), nullptr);
    EXPECT_EQ(ListOf(list)->currentDither, first);
    // No memory for the second one's buffers: nothing changes, and a later
    // selection succeeds.
    PLAT_FailAllocAt(1);
    EXPECT_EQ(DRVHT_SelectDither(dev.get(), list, 1), nullptr);
    PLAT_FailAllocAt(0);
    EXPECT_EQ(ListOf(list)->current, 0);
    // Works because the failed attempt did not leave the dither marked as ready without its
    // buffers.
    DITHER* second = DRVHT_SelectDither(dev.get(), list, 1);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->flags & DITHERF_READY);
    // The selections above got the list as an argument, while DRVHT_GetCurrentDither looks it up
    // in the device.
    dev->dithers = list;
    EXPECT_EQ(DRVHT_GetCurrentDither(dev.get()), second);
    dev->dithers = DRVHT_DeleteDithers(list);
}

TEST(Halftone, AFailedAllocationGivesNoList) {
    std::mt19937 rng(8);
    HtConfig c({0, 257, 7, 258}, {RandomMatrix(rng, 8, 8), RandomMatrix(rng, 5, 5)});
    // Counted after the configuration is built, so its own blocks are part of the number.
    LONG before = PLAT_GlobalLiveBlocks();
    int k = 1;
    // Lets the first allocation fail, then the second, and so on. The loop ends when k is greater
    // than the number of allocations the creation needs and a list comes back.
    for (;; k++) {
        PLAT_FailAllocAt(k);
        HGLOBAL h = DRVHT_CreateDithers(&c.dm);
        PLAT_FailAllocAt(0);
        if (h) {
            DRVHT_DeleteDithers(h);
            break;
        }
        // A failure part way must release what was allocated before it, including the matrix
        // copies.
        ASSERT_EQ(PLAT_GlobalLiveBlocks(), before) << "failure at allocation " << k;
    }
    // k above 3 means that at least the first three allocations were each made to fail, so the
    // loop has really tested something.
    EXPECT_GT(k, 3);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), before);
}

// ---- gray patterns ------------------------------------------------------------------------

TEST(Halftone, GrayPatternsAreTilesOfTheScreen) {
    std::mt19937 rng(4);
    HtConfig c({0, 7, 257}, {RandomMatrix(rng, 12, 3)});
    TestDev dev;
    HGLOBAL list = DRVHT_CreateDithers(&c.dm);
    ASSERT_TRUE(list);
    dev->dithers = list;
    for (LONG i = 0; i < 3; i++) {
        DITHER* d = DRVHT_SelectDither(dev.get(), list, i);
        ASSERT_TRUE(d);
        for (int level : {0, 77, 128, 254}) {
            // Filled with a mark that differs from most results, so a tile row left unwritten
            // would not match.
            Bytes pat(HT_GrayPatternSize(d), 0xEE);
            ASSERT_TRUE(d->GrayPattern(d, (BYTE)level, pat.data()));
            // Rows of the tile: 16 for the 8 x 8 and 16 x 16 matrices.
            int rows = d->width == 12 ? d->height : 16, rowBytes = d->width == 12 ? 2 : 2;
            ASSERT_EQ(pat.size(), (size_t)(rows * rowBytes));
            for (int r = 0; r < rows; r++) {
                int cols = d->width == 12 ? 12 : 16;
                Bytes want = Reference(d->matrix, d->width, d->height, 0, r, Bytes(cols, (BYTE)level));
                want.resize(rowBytes, 0);
                Bytes got(pat.begin() + r * rowBytes, pat.begin() + (r + 1) * rowBytes);
                ASSERT_EQ(got, want) << "dither " << i << " level " << level << " row " << r;
            }
        }
        // A gray brush of the current dither.
        HGLOBAL brush = CreateGrayBrush(dev.get(), 300);
        ASSERT_TRUE(brush);
        auto* b = static_cast<GRAYBRUSH*>(GlobalLock(brush));
        EXPECT_EQ(b->kind, (DWORD)GRAYBRUSH_KIND);
        EXPECT_EQ(b->level, 255u);
        // The brush holds a second handle for its pattern, so there are two locks to undo, the
        // inner one first.
        auto* desc = static_cast<GRAYPATTERN*>(GlobalLock(b->hPattern));
        EXPECT_EQ(desc->width, d->width);
        EXPECT_EQ(desc->rowBytes, d->cacheRowBytes);
        EXPECT_EQ(desc->patternBytes, HT_GrayPatternSize(d));
        GlobalUnlock(b->hPattern);
        GlobalUnlock(brush);
        EXPECT_TRUE(DestroyGrayBrush(brush));
    }
    dev->dithers = DRVHT_DeleteDithers(list);
    // Without a list there is no current dither to take the pattern from, so no brush is made.
    EXPECT_FALSE(CreateGrayBrush(dev.get(), 10));
}

}  // namespace
