// Bitmap stretchers: table choice, halftoned and gray rows, resampling and
// reads that stay inside the source bitmap.
#include <gtest/gtest.h>

#include <random>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "shared/imaging/halftone.h"
#include "shared/layout/layout.h"
#include "render/raster/raster.h"
#include "rendertest.h"
#include "xlreader.h"

namespace {

using Bytes = std::vector<BYTE>;

std::vector<Bytes> g_rows;
DWORD g_blockSize;  // the image's block size when its last row was halftoned
LONG CaptureRow(XLDEV* dev, const BYTE* row, BYTE*, DWORD bytes, DWORD) {
    g_rows.emplace_back(row, row + bytes);
    g_blockSize = dev->blockSize;
    return 1;
}

BYTE ThirdOf(int, int index) { return (BYTE)(index / 3); }

// A monochrome (or colour) job with layout processing off, its stretcher
// table installed and one current dither whose rows are captured.
struct StretchDev {
    TestDev dev;
    DITHER dither = {};
    HGLOBAL list = 0;
    explicit StretchDev(bool color = false, bool printerHalftone = false) : dev(color) {
        reinterpret_cast<LAYOUT*>(dev->layout)->nupCount = -1;
        if (printerHalftone) dev.dm()->layoutFlags |= 0x200u;
        dev.setXfers(ThirdOf);
        DRVHT_AddInternalDither(&dither, &DRVHT_Single);
        HT_InitDither(&dither);
        dither.WriteCompressedScan = CaptureRow;
        list = GlobalAlloc(GHND, sizeof(DITHERLIST));
        auto* l = static_cast<DITHERLIST*>(XL_Block(list));
        l->count = 1;
        l->dithers = &dither;
        l->currentDither = &dither;
        dev->dithers = list;
        EXPECT_TRUE(DIBFUNC_InitTable(dev.get()));
        g_rows.clear();
    }
    ~StretchDev() {
        FreeScanBuffers(dev.get());
        DIBFUNC_FreeTable(dev.get());
        if (dev->stretchInfo) GlobalFree(dev->stretchInfo);
        dev->stretchInfo = 0;
        dev->dithers = 0;
        GlobalFree(list);
        HT_FreeDither(&dither);
    }
    // Sends the image; the stretcher's result.
    int send(SURFOBJ* so, XLATEOBJ* xo, LONG sl, LONG st, LONG sw, LONG sh, LONG dw, LONG dh, LONG dl = 0) {
        StretchInfo* si = InitStretchInfo(dev.get());
        si->srcSurface = so;
        si->srcFlags = so->fjBitmap;
        si->xlate = xo;
        dev->stretcher = 0;
        return OutputRaster(dev.get(), nullptr, nullptr, sl, st, dl, 0, sw, sh, dw, dh, si, FALSE, 0, 0);
    }
    // The last row the stretcher handed to the writer.
    const BYTE* seed() { return static_cast<const BYTE*>(XL_Block(dev->rowBuf)); }
};

struct Palette {
    ULONG entries[256] = {};
    XLATEOBJ xo = {};
    Palette(std::initializer_list<ULONG> colors) {
        ULONG n = 0;
        for (ULONG c : colors) entries[n++] = c;
        xo.flXlate = XO_TABLE;
        xo.cEntries = n < 2 ? 2 : n;
        xo.pulXlate = entries;
    }
};

BYTE* RowOf(SURFOBJ* so, LONG r) {
    BYTE* base = static_cast<BYTE*>(so->pvBits);
    LONG stride = so->lDelta < 0 ? -so->lDelta : so->lDelta;
    LONG mem = (so->fjBitmap & BMF_TOPDOWN) ? r : so->sizlBitmap.cy - 1 - r;
    return base + (size_t)mem * stride;
}

TEST(StretchTables, ChosenByEmulation) {
    struct Case { WORD emulation; DWORD flags; BOOL ok; LONG rows; } cases[] = {
        {4, 0, TRUE, 8}, {4, 0x200, TRUE, 7}, {0x4004, 0, TRUE, 8}, {1, 0x200, TRUE, 8},
        {8, 0, TRUE, 8}, {0x8004, 0, TRUE, 8}, {0x8001, 0x200, TRUE, 8}, {0x10, 0, FALSE, 0},
    };
    for (const Case& c : cases) {
        TestDev dev;
        dev.dm()->emulation = c.emulation;
        dev.dm()->layoutFlags = c.flags;
        EXPECT_EQ(DIBFUNC_InitTable(dev.get()), c.ok) << std::hex << c.emulation;
        if (c.ok) {
            const LONG* t = static_cast<const LONG*>(XL_Block(dev->dibTable));
            ASSERT_TRUE(t);
            EXPECT_EQ(t[0], c.rows) << std::hex << c.emulation;
        }
        EXPECT_EQ(DIBFUNC_FreeTable(dev.get()), c.ok);
        EXPECT_FALSE(DIBFUNC_FreeTable(dev.get()));
    }
    // Installed tables have no empty slot.
    for (LONG k = 0; k < 3; k++) {
        LONG n = 0;
        const STRETCHER* t = DIBFUNC_Table(k, &n);
        for (LONG i = 0; i < n; i++) EXPECT_TRUE(t[i].Stretch && t[i].Set && t[i].Wide) << k << " " << i;
    }
}

TEST(StretchTables, RowByDepthAndColours) {
    LONG n;
    const STRETCHER* mono = DIBFUNC_Table(0, &n);
    const STRETCHER* color = DIBFUNC_Table(2, &n);
    SURFOBJ* so = PLAT_NewBitmap(16, 4, BMF_1BPP, TRUE, 0);
    struct Case { bool color; ULONG c0, c1; LONG srcOriginX; bool scaled; PFN_STRETCHER want; } cases[] = {
        {false, 0, 0xFFFFFF, 0, false, mono[0].Set},
        {false, 0, 0xFFFFFF, 8, false, mono[0].Stretch},
        {false, 0, 0xFFFFFF, 0, true, mono[0].Stretch},
        {false, 0x0000FF, 0xFFFFFF, 0, false, mono[1].Stretch},
        {true, 0x0000FF, 0xFFFFFF, 0, true, color[1].Stretch},
    };
    for (const Case& c : cases) {
        StretchDev d(c.color);
        Palette p({c.c0, c.c1});
        StretchInfo si = {};
        si.srcSurface = so;
        si.xlate = &p.xo;
        si.srcWidth = si.srcHeight = 4;
        si.dstWidth = c.scaled ? 8 : 4;
        si.dstHeight = 4;
        si.ratioX = si.ratioY = 1000;
        si.srcOriginX = c.srcOriginX;
        EXPECT_EQ(GetStretcher(d.dev.get(), &si), c.want) << std::hex << c.c0 << " " << c.srcOriginX;
        EXPECT_EQ(CurrentStretcher(d.dev.get()), c.want);
    }
    // The mono table's Dither row halftones; the colour row keeps indexes.
    EXPECT_NE(mono[1].Stretch, color[1].Stretch);
    PLAT_FreeBitmap(so);
}

TEST(StretchHalftone, EnlargedImageSendsHalftonedRowsAtOutputSize) {
    StretchDev d;
    SURFOBJ* so = PLAT_NewBitmap(100, 100, BMF_24BPP, TRUE, 0);
    d.dev.take();
    EXPECT_EQ(d.send(so, nullptr, 0, 0, 100, 100, 200, 200), 200);
    std::string out = d.dev.take();
    // SourceWidth 200, SourceHeight 200, ColorDepth of 1 bit.
    EXPECT_NE(out.find(B({0xC1, 200, 0, 0xF8, 108, 0xC1, 200, 0, 0xF8, 107})), std::string::npos) << Hex(out);
    ASSERT_EQ(g_rows.size(), 200u);
    for (const Bytes& r : g_rows) ASSERT_EQ(r.size(), 25u);
    // An all-black source halftones to all bits set.
    EXPECT_EQ(g_rows[0], Bytes(25, 0xFF));
    PLAT_FreeBitmap(so);
}

// The driver halftones every source to 1-bit rows, but the image's block
// is sized from the source's own row bytes (one gray byte a pixel for
// direct colour on a monochrome device), which decides where blocks split.
TEST(StretchHalftone, BlockSizeFollowsTheSourceDepth) {
    struct Case { ULONG format; LONG w, h; DWORD block; } cases[] = {
        {BMF_1BPP, 100, 100, 1600},   // 16 bytes x 100 (red and white: halftoned)
        {BMF_4BPP, 50, 10, 280},      // 28 bytes x 10
        {BMF_8BPP, 100, 100, 10000},  // 100 bytes x 100
        {BMF_8BPP, 200, 60, 20480},   // 12000 bytes: at least 20480
        {BMF_24BPP, 100, 100, 10000},
        {BMF_32BPP, 100, 50, 5000},
        {BMF_16BPP, 100, 50, 5000},
    };
    for (const Case& c : cases) {
        StretchDev d;
        SURFOBJ* so = PLAT_NewBitmap(c.w, c.h, c.format, TRUE, 0);
        Palette p({0x0000FF, 0xFFFFFF});
        XLATEOBJ* xo = c.format <= BMF_8BPP ? &p.xo : nullptr;
        g_blockSize = 0;
        EXPECT_EQ(d.send(so, xo, 0, 0, c.w, c.h, c.w, c.h), c.h) << c.format;
        EXPECT_EQ(g_blockSize, c.block) << c.format;
        PLAT_FreeBitmap(so);
    }
}

TEST(StretchHalftone, TwoRowsEnlargedToFive) {
    StretchDev d;
    SURFOBJ* so = PLAT_NewBitmap(8, 2, BMF_8BPP, TRUE, 0);
    std::memset(RowOf(so, 0), 0, 8);  // index 0: black
    std::memset(RowOf(so, 1), 1, 8);  // index 1: white
    Palette p({0x000000, 0xFFFFFF});
    EXPECT_EQ(d.send(so, &p.xo, 0, 0, 8, 2, 8, 5), 5);
    EXPECT_EQ(d.dev->stretchInfo ? static_cast<StretchInfo*>(XL_Block(d.dev->stretchInfo))->ratioY : 0, 2502);
    ASSERT_EQ(g_rows.size(), 5u);
    // Source rows 0, 0, 0, 1, 1.
    const BYTE want[5] = {0xFF, 0xFF, 0xFF, 0x00, 0x00};
    for (int i = 0; i < 5; i++) EXPECT_EQ(g_rows[i], Bytes(1, want[i])) << i;
    PLAT_FreeBitmap(so);
}

TEST(StretchHalftone, ResampledGrayRowsTakeTheirSourcePixelsGray) {
    // Nearest neighbour through the per-mille ratio, every factor class:
    // runs of up to 8 pixels, longer runs, 1:1 and reductions.
    struct Case { ULONG format; LONG sw, dw; } cases[] = {
        {BMF_24BPP, 37, 150}, {BMF_24BPP, 20, 200}, {BMF_24BPP, 64, 64}, {BMF_24BPP, 150, 61},
        {BMF_32BPP, 33, 100}, {BMF_32BPP, 9, 70},   {BMF_8BPP, 37, 150}, {BMF_8BPP, 19, 200},
        {BMF_24BPP, 7, 9},
    };
    std::mt19937 rng(28);
    for (const Case& c : cases) {
        StretchDev d;
        SURFOBJ* so = PLAT_NewBitmap(c.sw, 1, c.format, TRUE, 0);
        const int bpp = c.format == BMF_24BPP ? 3 : c.format == BMF_32BPP ? 4 : 1;
        for (LONG i = 0; i < c.sw * bpp; i++) RowOf(so, 0)[i] = (BYTE)rng();
        Palette p({});
        for (ULONG& e : p.entries) e = rng() & 0xFFFFFF;
        p.xo.cEntries = 256;
        EXPECT_EQ(d.send(so, bpp == 1 ? &p.xo : nullptr, 0, 0, c.sw, 1, c.dw, 1), 1);
        const StretchInfo* si = static_cast<StretchInfo*>(XL_Block(d.dev->stretchInfo));
        ASSERT_TRUE(si && d.seed());
        for (LONG j = 0; j < c.dw; j++) {
            LONG x = si->shrinkX ? j * si->ratioX / 1000 : j * 1000 / si->ratioX;
            const BYTE* px = RowOf(so, 0) + x * bpp;
            ULONG rgb = bpp == 1 ? p.entries[px[0]] : (ULONG)(px[0] | px[1] << 8 | px[2] << 16);
            BYTE want = (BYTE)((rgb & 0xFF) / 3 + ((rgb >> 8) & 0xFF) / 3 + (rgb >> 16) / 3);
            ASSERT_EQ(d.seed()[j], want) << c.format << " " << c.sw << " -> " << c.dw << " pixel " << j;
        }
        // Nothing is left behind the row.
        for (LONG j = c.dw; j < c.dw + 8; j++) EXPECT_EQ(d.seed()[j], 0) << c.sw << " -> " << c.dw;
        PLAT_FreeBitmap(so);
    }
}

TEST(StretchHalftone, ARepeatedSourceRowGivesItsOwnPixels) {
    // Rows 1 and 2 are equal; rows 0 and 1 differ only in the last pixel
    // read, rows 2 and 3 in the first. Black halftones to 1, white to 0.
    for (LONG left : {0, 3}) {
        StretchDev d;
        SURFOBJ* so = PLAT_NewBitmap(20, 4, BMF_24BPP, TRUE, 0);
        for (LONG r = 0; r < 4; r++) std::memset(RowOf(so, r), 0, 60);
        for (LONG r = 1; r < 4; r++) std::memset(RowOf(so, r) + 57, 0xFF, 3);
        std::memset(RowOf(so, 3) + 3 * left, 0xFF, 3);
        const LONG w = 20 - left;
        EXPECT_EQ(d.send(so, nullptr, left, 0, w, 4, w, 4), 4);
        ASSERT_EQ(g_rows.size(), 4u);
        for (size_t r = 0; r < 4; r++) {
            for (LONG j = 0; j < w; j++) {
                int want = (r >= 1 && j == w - 1) || (r == 3 && j == 0) ? 0 : 1;
                EXPECT_EQ((g_rows[r][j / 8] >> (7 - j % 8)) & 1, want) << "left " << left << " row " << r << " pixel " << j;
            }
        }
        PLAT_FreeBitmap(so);
    }
}

TEST(StretchOneBit, InversionOnHalftonedMonochrome) {
    struct Case { ULONG c0, c1; BYTE want; } cases[] = {
        {0x000000, 0xFFFFFF, 0x5A}, {0xFFFFFF, 0x000000, 0xA5}, {0x000000, 0x000000, 0xFF},
        {0xFFFFFF, 0xFFFFFF, 0x00},
    };
    for (const Case& c : cases) {
        StretchDev d;
        SURFOBJ* so = PLAT_NewBitmap(8, 1, BMF_1BPP, FALSE, 0);
        RowOf(so, 0)[0] = 0xA5;
        Palette p({c.c0, c.c1});
        EXPECT_EQ(d.send(so, &p.xo, 0, 0, 8, 1, 8, 1), 1);
        ASSERT_TRUE(d.seed());
        EXPECT_EQ(d.seed()[0], c.want) << std::hex << c.c0 << " " << c.c1;
        PLAT_FreeBitmap(so);
    }
    // Non-pure colours are halftoned from their grays: red (gray 85) and white.
    {
        StretchDev d;
        SURFOBJ* so = PLAT_NewBitmap(16, 2, BMF_1BPP, TRUE, 0);
        RowOf(so, 0)[0] = RowOf(so, 0)[1] = 0xFF;  // white
        Palette p({0x0000FF, 0xFFFFFF});
        EXPECT_EQ(d.send(so, &p.xo, 0, 0, 16, 2, 16, 2), 2);
        ASSERT_EQ(g_rows.size(), 2u);
        EXPECT_EQ(g_rows[0], Bytes(2, 0x00));
        EXPECT_NE(g_rows[1], Bytes(2, 0x00));  // red: some dots
        EXPECT_NE(g_rows[1], Bytes(2, 0xFF));
        PLAT_FreeBitmap(so);
    }
    // The printer's gray palette carries the colours: no inversion there.
    StretchDev g(false, true);
    Palette p({0x000000, 0xFFFFFF});
    StretchInfo si = {};
    si.xlate = &p.xo;
    EXPECT_EQ(CheckInversion(g.dev.get(), &si), 0);
}

TEST(StretchGray, DirectColourSourcesSendGrayBytes) {
    // Gray = R/3 + G/3 + B/3 through the transfer tables.
    struct Case { ULONG format; Bytes pixel; BYTE want; } cases[] = {
        {BMF_24BPP, {90, 150, 210}, 150},
        {BMF_32BPP, {90, 150, 210, 77}, 150},
        // 5-5-5: red 11, green 19, blue 26 -> 88, 152, 208.
        {BMF_16BPP, {(BYTE)((19 << 5 | 26) & 0xFF), (BYTE)((11 << 10 | 19 << 5) >> 8)}, 29 + 50 + 69},
    };
    for (const Case& c : cases) {
        StretchDev d(false, true);
        SURFOBJ* so = PLAT_NewBitmap(4, 1, c.format, TRUE, 0);
        for (int x = 0; x < 4; x++) std::memcpy(RowOf(so, 0) + x * c.pixel.size(), c.pixel.data(), c.pixel.size());
        EXPECT_EQ(d.send(so, nullptr, 0, 0, 4, 1, 4, 1), 1) << c.format;
        EXPECT_TRUE(g_rows.empty());  // nothing halftoned by the driver
        ASSERT_TRUE(d.seed());
        EXPECT_EQ(Bytes(d.seed(), d.seed() + 4), Bytes(4, c.want)) << c.format;
        // Every direct-colour source is announced as direct 8-bit gray.
        EXPECT_EQ(d.dev->colorDepth, 2) << c.format;
        EXPECT_EQ(d.dev->colorMapping, 0) << c.format;
        PLAT_FreeBitmap(so);
    }
}

TEST(StretchBounds, SourceRectanglesPastEveryEdgeStayInside) {
    const ULONG formats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};
    struct Rect { LONG l, t, w, h, dw, dh; } rects[] = {
        {-3, -2, 11, 8, 13, 9}, {2, 1, 9, 9, 4, 3}, {-7, -5, 4, 3, 20, 15}, {4, 2, 30, 30, 30, 30},
    };
    struct Mode { bool color, printer; } modes[] = {{false, false}, {false, true}, {true, false}};
    Palette p({0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00});
    for (const Mode& m : modes)
        for (ULONG f : formats)
            for (int top = 0; top < 2; top++)
                for (const Rect& r : rects) {
                    StretchDev d(m.color, m.printer);
                    SURFOBJ* so = PLAT_NewBitmap(5, 3, f, top, 0);
                    XLATEOBJ* xo = f <= BMF_8BPP ? &p.xo : nullptr;
                    int n = d.send(so, xo, r.l, r.t, r.w, r.h, r.dw, r.dh);
                    EXPECT_GE(n, 1) << f << " " << r.l;
                    PLAT_FreeBitmap(so);
                }
}

// A poster tile cutting 40 output columns off an image the printer would
// otherwise enlarge: the skip is in output pixels, so the driver resamples
// and the first column sent is the source column under output column 40.
TEST(StretchPoster, SkipOfAnEnlargedImageIsInOutputPixels) {
    StretchDev d(true);
    LAYOUT* L = reinterpret_cast<LAYOUT*>(d.dev->layout);
    L->nupCount = 0;
    L->poster.columns = L->poster.rows = 2;
    L->poster.curColumn = 1;
    SURFOBJ* so = PLAT_NewBitmap(10, 2, BMF_8BPP, TRUE, 0);
    for (LONG r = 0; r < 2; r++)
        for (LONG x = 0; x < 10; x++) RowOf(so, r)[x] = (BYTE)x;
    Palette p({0x000000, 0xFFFFFF});
    d.dev.take();
    EXPECT_EQ(d.send(so, &p.xo, 0, 0, 10, 2, 100, 20, -40), 20);
    std::string out = d.dev.take();
    // SourceWidth 60, SourceHeight 20: the driver sends the cut image at output size.
    EXPECT_NE(out.find(B({0xC1, 60, 0, 0xF8, 108, 0xC1, 20, 0, 0xF8, 107})), std::string::npos) << Hex(out);
    StretchInfo si = {};
    const LONG ratio = SetScaleX(&si, 10, 100);
    ASSERT_TRUE(d.seed());
    EXPECT_EQ(d.seed()[0], (BYTE)(40 * 1000 / ratio));
    EXPECT_EQ(d.seed()[59], (BYTE)(99 * 1000 / ratio));
    PLAT_FreeBitmap(so);
}

// An image wholly left of or above the current poster tile: the tile cuts
// all of it, so nothing is sent and the blit still succeeds (a drawing off
// this sheet is no failure), on colour, gray and halftoned devices.
TEST(StretchPoster, ImageWhollyOffTheTileIsDoneWithoutAnImage) {
    struct Mode { bool color, printer; } modes[] = {{true, false}, {false, true}, {false, false}};
    struct Place { LONG left, top; } places[] = {{-300, 0}, {0, -300}, {-2000, -2000}, {-100, 0}};
    for (const Mode& m : modes)
        for (const Place& p : places) {
            SCOPED_TRACE(std::to_string(m.color) + std::to_string(m.printer) + " " + std::to_string(p.left) + "," +
                         std::to_string(p.top));
            StretchDev d(m.color, m.printer);
            LAYOUT* L = reinterpret_cast<LAYOUT*>(d.dev->layout);
            L->nupCount = 0;
            L->poster.columns = L->poster.rows = 2;
            L->poster.curColumn = 2;
            SURFOBJ* so = PLAT_NewBitmap(100, 50, BMF_8BPP, TRUE, 0);
            Palette pal({0x000000, 0xFFFFFF});
            SURFOBJ trg = {};
            trg.iType = STYPE_DEVICE;
            RECTL rc = {p.left, p.top, p.left + 100, p.top + 50};
            POINTL at = {0, 0};
            d.dev.take();
            EXPECT_TRUE(PDLBitBlt(&trg, so, nullptr, nullptr, &pal.xo, &rc, &at, nullptr, nullptr, nullptr, 0xCCCC,
                                  d.dev.get()));
            XLStream s = XL_Parse(d.dev.take(), true);
            EXPECT_TRUE(s.errors.empty());
            EXPECT_EQ(s.opNames().find("BeginImage"), std::string::npos) << s.opNames();
            PLAT_FreeBitmap(so);
        }
}

// Image extents are 16 bits. A larger output keeps the part from the page
// origin on, at most 65535 pixels, resampled by the driver, so the rows the
// stretcher writes are exactly as wide as the image says; a source too wide
// to declare is resampled by the driver as well.
TEST(StretchBounds, OutputsBeyondSixteenBitsAreClipped) {
    struct Case {
        const char* what;
        LONG srcW, srcH, dstLeft, dstTop, dstW, dstH;
        LONG sentW, sentH, firstColumn;  // the output column the first one sent shows
    } cases[] = {
        {"wide from the origin", 10, 1, 0, 0, 70000, 2, 65535, 2, 0},
        {"wide, starting left of the page", 10, 1, -5000, 0, 70000, 2, 65000, 2, 5000},
        {"wide, mostly left of the page", 10, 1, -69000, 0, 70000, 2, 1000, 2, 69000},
        {"tall from the origin", 1, 10, 0, 0, 2, 70000, 2, 65535, 0},
        {"tall, starting above the page", 1, 10, 0, -4465, 2, 70000, 2, 65535, 0},
        {"a source too wide to declare", 70000, 1, 0, 0, 60000, 2, 60000, 2, 0},
    };
    for (const Case& c : cases) {
        StretchDev d(true);
        SURFOBJ* so = PLAT_NewBitmap(c.srcW, c.srcH, BMF_8BPP, TRUE, 0);
        for (LONG r = 0; r < c.srcH; r++)
            for (LONG x = 0; x < c.srcW; x++) RowOf(so, r)[x] = (BYTE)(x * 10 / c.srcW);
        Palette p({0x000000, 0xFFFFFF});
        d.dev.take();
        StretchInfo* si = InitStretchInfo(d.dev.get());
        si->srcSurface = so;
        si->srcFlags = so->fjBitmap;
        si->xlate = &p.xo;
        d.dev->stretcher = 0;
        EXPECT_EQ(OutputRaster(d.dev.get(), nullptr, nullptr, 0, 0, c.dstLeft, c.dstTop, c.srcW, c.srcH, c.dstW,
                               c.dstH, si, FALSE, 0, 0),
                  c.sentH)
            << c.what;
        XLStream xs = XL_Parse(d.dev.take(), true);
        EXPECT_TRUE(xs.errors.empty()) << c.what;
        const XLItem* begin = nullptr;
        for (const XLItem* it : xs.operators())
            if (it->name() == "BeginImage") begin = it;
        ASSERT_TRUE(begin) << c.what;
        EXPECT_EQ(begin->num(108), c.sentW) << c.what;  // SourceWidth
        EXPECT_EQ(begin->num(107), c.sentH) << c.what;  // SourceHeight
        ASSERT_TRUE(begin->attr(103)) << c.what;
        EXPECT_EQ(begin->attr(103)->value.v, (std::vector<double>{(double)c.sentW, (double)c.sentH})) << c.what;
        EXPECT_EQ(si->dstWidth, c.sentW) << c.what;  // the stretcher's rows
        EXPECT_EQ(si->dstHeight, c.sentH) << c.what;
        ASSERT_TRUE(d.seed()) << c.what;
        EXPECT_EQ(d.seed()[0], (BYTE)(c.firstColumn * 10 / c.dstW)) << c.what;
        PLAT_FreeBitmap(so);
    }
}

// 8-bit run-length sources, which only the tables reach: the rows are
// decoded from the codes by row from the top, halftoned (both monochrome
// forms) or sent as indexes (colour), and a transfer that starts below the
// top row reads the rows past its height too.
TEST(StretchRunLength, RowsAreDecodedFromTheCodes) {
    // 4 x 3, bottom-up: rows from the top {0 0 0 0}, {7 7 7 7}, {5 5 6 6}.
    const BYTE codes[] = {2, 5, 2, 6, 0, 0, 4, 7, 0, 0, 0, 1};
    struct Case {
        const char* what;
        bool color, wide;
        LONG srcTop, rows;
        std::vector<BYTE> want;  // halftoned bytes a row; colour: the last row's indexes
    } cases[] = {
        {"halftoned", false, false, 0, 3, {0xF0, 0x00, 0xC0}},
        // Columns 0, 5, 10, 15 (ratio 200, enlarging), the last three past the edge: 5 6 6 6.
        {"halftoned from runs", false, true, 0, 3, {0xF0, 0x00, 0x80}},
        {"halftoned from row 1", false, false, 1, 2, {0x00, 0xC0}},
        {"colour indexes", true, false, 0, 3, {5, 5, 6, 6}},
        {"colour indexes from row 1", true, false, 1, 2, {5, 5, 6, 6}},
    };
    for (const Case& c : cases) {
        StretchDev d(c.color);
        SURFOBJ* so = PLAT_NewBitmap(4, 3, BMF_8RLE, FALSE, sizeof codes);
        std::memcpy(so->pvBits, codes, sizeof codes);
        Palette p({0x000000, 0, 0, 0, 0, 0x000000, 0xFFFFFF, 0xFFFFFF});
        StretchInfo* si = InitStretchInfo(d.dev.get());
        *si = StretchInfo{};
        si->srcSurface = so;
        si->srcFlags = so->fjBitmap;
        si->xlate = &p.xo;
        si->srcTop = c.srcTop;
        si->srcWidth = si->dstWidth = 4;
        si->srcHeight = si->dstHeight = c.rows;
        si->ratioX = c.wide ? 200 : 1000;
        si->ratioY = 1000;
        si->shrinkX = c.wide ? 0 : 1;
        si->shrinkY = 1;
        PFN_STRETCHER fn = GetStretcher(d.dev.get(), si);
        LONG n;
        const STRETCHER* t = DIBFUNC_Table(c.color ? 2 : 0, &n);
        EXPECT_EQ(fn, c.color ? t[4].Stretch : c.wide ? t[4].Wide : t[4].Stretch) << c.what;
        ASSERT_NE(fn, NullStretcher) << c.what;
        EXPECT_EQ(fn(d.dev.get(), si, p.entries), c.rows) << c.what;
        if (c.color) {
            ASSERT_TRUE(d.seed()) << c.what;
            EXPECT_EQ(Bytes(d.seed(), d.seed() + 4), c.want) << c.what;
        } else {
            ASSERT_EQ(g_rows.size(), c.want.size()) << c.what;
            for (size_t i = 0; i < c.want.size(); i++) EXPECT_EQ(g_rows[i], Bytes(1, c.want[i])) << c.what << " " << i;
        }
        PLAT_FreeBitmap(so);
    }
}

// An N-up scale that enlarges a halftoned image past 16 bits clips it too,
// instead of wrapping its size.
TEST(StretchBounds, ScaledHalftonedOutputsBeyondSixteenBitsAreClipped) {
    StretchDev d;
    LAYOUT* L = reinterpret_cast<LAYOUT*>(d.dev->layout);
    L->nupCount = 0;
    L->scaleBase = 1000;
    L->subpage.subScaleX = L->subpage.subScaleY = 2000;
    d.dev.dm()->layoutFlags |= LAYOUTF_DEVICESCALING;
    SURFOBJ* so = PLAT_NewBitmap(10, 1, BMF_8BPP, TRUE, 0);
    Palette p({0x000000, 0xFFFFFF});
    d.dev.take();
    EXPECT_EQ(d.send(so, &p.xo, 0, 0, 10, 1, 40000, 1), 2);
    XLStream xs = XL_Parse(d.dev.take(), true);
    EXPECT_TRUE(xs.errors.empty());
    const XLItem* begin = nullptr;
    for (const XLItem* it : xs.operators())
        if (it->name() == "BeginImage") begin = it;
    ASSERT_TRUE(begin);
    EXPECT_EQ(begin->num(108), 65535);  // SourceWidth: 80000 scaled, clipped
    ASSERT_EQ(g_rows.size(), 2u);
    EXPECT_EQ(g_rows[0].size(), 8192u);  // (65535 - 1) / 8 + 1
    PLAT_FreeBitmap(so);
}

TEST(StretchScale, BitmapUnchangedWithoutNup) {
    StretchDev d;
    const BYTE bits[2] = {0xA0, 0x40};
    LONG w = 3, h = 2;
    BYTE* out = ScaleBitmap(d.dev.get(), bits, &w, &h);
    ASSERT_TRUE(out);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(out[0], 0xA0);
    EXPECT_EQ(out[1], 0x40);
    HGLOBAL block = GlobalHandle(out);
    EXPECT_NE(block, 0u);
    GlobalUnlock(block);
    GlobalFree(block);
    EXPECT_EQ(ScaleBitmap(d.dev.get(), bits, &w, nullptr), nullptr);
}

TEST(StretchPalette, PaletteByDepthAndDevice) {
    // Entries 0x112233 and 0x445566; gray = b0/3 + b1/3 + b2/3 through the transfer tables.
    struct Case { bool color; ULONG format; int space; size_t length; Bytes first; } cases[] = {
        {true, BMF_4BPP, 2, 48, {0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0}},
        {true, BMF_8BPP, 2, 768, {0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0}},
        {false, BMF_4BPP, 1, 16, {33, 84, 0}},
        {false, BMF_8BPP, 1, 256, {33, 84, 0}},
    };
    for (const Case& c : cases) {
        StretchDev d(c.color, true);
        Palette p({0x112233, 0x445566});
        SURFOBJ* so = PLAT_NewBitmap(4, 1, c.format, TRUE, 0);
        d.dev.take();
        EXPECT_EQ(d.send(so, &p.xo, 0, 0, 4, 1, 4, 1), 1) << c.format;
        XLStream xs = XL_Parse(d.dev.take(), true);
        EXPECT_TRUE(xs.errors.empty());
        const XLItem* set = nullptr;
        for (const XLItem* it : xs.operators())
            if (it->name() == "SetColorSpace" && it->attr(6)) set = it;
        ASSERT_TRUE(set) << c.format;
        EXPECT_EQ(set->num(3), c.space);
        EXPECT_EQ(set->num(2), 2);  // 8-bit palette entries
        const std::string& data = set->attr(6)->value.bytes;
        ASSERT_EQ(data.size(), c.length) << c.format;
        EXPECT_EQ(Bytes(data.begin(), data.begin() + c.first.size()), c.first) << c.format;
        PLAT_FreeBitmap(so);
    }
}

// A 16-bit source on a colour device is an RGB image like the other
// direct-colour depths: its pixels are 5-5-5 without a translation, and a
// translation (GDI's, which knows a 5-6-5 source's bit fields) gives each
// pixel's colour. The copy reports the rows it sent.
TEST(StretchColour, SixteenBitSourcesAreSentAsRgb) {
    std::vector<ULONG> rgb565(65536);
    for (ULONG v = 0; v < 65536; v++)
        rgb565[v] = ((v >> 11) << 3) | (((v >> 5) & 0x3F) << 2) << 8 | ((v & 0x1F) << 3) << 16;
    XLATEOBJ table = {};
    table.flXlate = XO_TABLE;
    table.cEntries = 65536;
    table.pulXlate = rgb565.data();
    XLATEOBJ trivial = {};
    trivial.flXlate = XO_TRIVIAL;
    // Red 11, green 19, blue 26 as 5-5-5; the same bits read as 5-6-5.
    const WORD pixel = 11 << 10 | 19 << 5 | 26;
    struct Case { const char* what; XLATEOBJ* xo; Bytes want; } cases[] = {
        {"no translation", nullptr, {88, 152, 208}},
        {"trivial", &trivial, {88, 152, 208}},
        {"5-6-5 table", &table, {(BYTE)((pixel >> 11) << 3), (BYTE)(((pixel >> 5) & 0x3F) << 2), (BYTE)((pixel & 0x1F) << 3)}},
    };
    for (const Case& c : cases) {
        StretchDev d(true);
        SURFOBJ* so = PLAT_NewBitmap(3, 2, BMF_16BPP, TRUE, 0);
        for (LONG r = 0; r < 2; r++)
            for (int x = 0; x < 3; x++) RowOf(so, r)[2 * x] = (BYTE)pixel, RowOf(so, r)[2 * x + 1] = (BYTE)(pixel >> 8);
        d.dev.take();
        SURFOBJ trg = {};
        RECTL rc = {10, 20, 13, 22};
        POINTL at = {0, 0};
        EXPECT_EQ(PDLCopyBits(&trg, so, nullptr, c.xo, &rc, &at, d.dev.get()), 2) << c.what;
        ASSERT_TRUE(d.seed()) << c.what;
        Bytes want;
        for (int x = 0; x < 3; x++) want.insert(want.end(), c.want.begin(), c.want.end());
        EXPECT_EQ(Bytes(d.seed(), d.seed() + 9), want) << c.what;
        XLStream xs = XL_Parse(d.dev.take(), true);
        EXPECT_TRUE(xs.errors.empty());
        const XLItem* begin = nullptr;
        for (const XLItem* it : xs.operators())
            if (it->name() == "BeginImage") begin = it;
        ASSERT_TRUE(begin) << c.what;
        EXPECT_EQ(begin->num(100), 0) << c.what;  // ColorMapping direct
        EXPECT_EQ(begin->num(98), 2) << c.what;   // ColorDepth 8 bits a component
        EXPECT_EQ(begin->num(108), 3) << c.what;
        EXPECT_EQ(d.dev->colorSpace, 2) << c.what;  // RGB
        EXPECT_NE(xs.opNames().find("ReadImage"), std::string::npos) << c.what;
        PLAT_FreeBitmap(so);
    }
}

TEST(StretchColour, TwentyFourBitByteOrder) {
    struct Case { ULONG flags; Bytes want; } cases[] = {
        {XO_TRIVIAL, {1, 2, 3}}, {0, {3, 2, 1}}, {XO_TABLE, {3, 2, 1}},
    };
    for (const Case& c : cases) {
        StretchDev d(true);
        ULONG entries[2] = {};
        XLATEOBJ xo = {};
        xo.flXlate = c.flags;
        xo.pulXlate = c.flags & XO_TABLE ? entries : nullptr;
        xo.cEntries = c.flags & XO_TABLE ? 2 : 0;
        SURFOBJ* so = PLAT_NewBitmap(2, 1, BMF_24BPP, TRUE, 0);
        for (int x = 0; x < 2; x++) std::memcpy(RowOf(so, 0) + 3 * x, "\x01\x02\x03", 3);
        EXPECT_EQ(d.send(so, &xo, 0, 0, 2, 1, 2, 1), 1) << c.flags;
        ASSERT_TRUE(d.seed());
        Bytes want = c.want;
        want.insert(want.end(), c.want.begin(), c.want.end());
        EXPECT_EQ(Bytes(d.seed(), d.seed() + 6), want) << c.flags;
        PLAT_FreeBitmap(so);
    }
    // Without any translation the bytes go unchanged.
    StretchDev d(true);
    SURFOBJ* so = PLAT_NewBitmap(1, 1, BMF_24BPP, TRUE, 0);
    std::memcpy(RowOf(so, 0), "\x01\x02\x03", 3);
    EXPECT_EQ(d.send(so, nullptr, 0, 0, 1, 1, 1, 1), 1);
    ASSERT_TRUE(d.seed());
    EXPECT_EQ(Bytes(d.seed(), d.seed() + 3), Bytes({1, 2, 3}));
    PLAT_FreeBitmap(so);
}

}  // namespace
