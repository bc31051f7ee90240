// Raster compression: the PackBits and delta-row encoders, the choice of
// method per image, the ReadImage blocks and the writes of block data.
#include "shared/imaging/rastcomp.h"

#include <gtest/gtest.h>

#include <random>

#include "rendertest.h"
#include "xlreader.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes Rep(size_t n, BYTE b) { return Bytes(n, b); }
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// An open image on a device record: the scan buffers as a stretcher sizes
// them for rows of rowBytes and a block buffer of blockSize bytes.
class ImageDev {
public:
    ImageDev(DWORD rowBytes, WORD rows, DWORD blockSize, LONG classLevel) {
        DWORD scan = rowBytes / 8 * 9 + 9;
        dev->scanBufSize = scan;
        dev->rowBuf = alloc(scan + 4);
        dev->seedRow = alloc(scan);
        dev->rleBuf = alloc(scan);
        dev->deltaBuf = alloc(scan);
        dev->blockSize = blockSize;
        dev->blockBuf = alloc(blockSize + 1);
        dev->blockCursor = dev->blockBuf;
        dev->imageRows = rows;
        dev->compMethod = COMP_UNDECIDED;
        dev->xlClassLevel = classLevel;
    }
    ~ImageDev() {
        for (HGLOBAL h : owned_) GlobalFree(h);
        dev->rowBuf = dev->seedRow = dev->rleBuf = dev->deltaBuf = dev->blockBuf = dev->blockCursor = 0;
    }
    void write(const Bytes& row) { PDLWriteRasterScan(dev.get(), row.data(), (DWORD)row.size(), TRUE, 8); }

    TestDev dev;

private:
    HGLOBAL alloc(DWORD n) {
        HGLOBAL h = GlobalAlloc(GHND, n);
        owned_.push_back(h);
        return h;
    }
    std::vector<HGLOBAL> owned_;
};

// ---- decoders of the two encodings ------------------------------------------------

// One PackBits row of want bytes from data at *p.
bool UnpackRow(const std::string& data, size_t* p, size_t want, Bytes* row) {
    row->clear();
    while (row->size() < want) {
        if (*p >= data.size()) return false;
        BYTE c = (BYTE)data[(*p)++];
        if (c < 128) {
            if (*p + c + 1 > data.size()) return false;
            row->insert(row->end(), data.begin() + *p, data.begin() + *p + c + 1);
            *p += c + 1;
        } else if (c > 128) {
            if (*p >= data.size()) return false;
            row->insert(row->end(), 257 - c, (BYTE)data[(*p)++]);
        }
    }
    return row->size() == want;
}

// One delta row (with its 16-bit count) applied to seed.
bool UndeltaRow(const std::string& data, size_t* p, Bytes* seed) {
    if (*p + 2 > data.size()) return false;
    size_t count = (BYTE)data[*p] | ((BYTE)data[*p + 1] << 8);
    *p += 2;
    size_t end = *p + count, pos = 0;
    if (end > data.size()) return false;
    while (*p < end) {
        BYTE cmd = (BYTE)data[(*p)++];
        size_t n = (cmd >> 5) + 1, off = cmd & 31;
        if (off == 31) {
            BYTE b;
            do {
                if (*p >= end) return false;
                b = (BYTE)data[(*p)++];
                off += b;
            } while (b == 255);
        }
        pos += off;
        if (pos + n > seed->size() || *p + n > end) return false;
        for (size_t i = 0; i < n; i++) (*seed)[pos++] = (BYTE)data[(*p)++];
    }
    return true;
}

struct Decoded {
    std::vector<Bytes> rows;
    std::vector<int> modes;    // per block
    std::vector<int> heights;  // per block
    std::string error;
};

// The rows of n bytes that the ReadImage blocks of a stream carry.
Decoded Decode(const std::string& stream, size_t n) {
    Decoded d;
    XLStream s = XL_Parse(stream, true);
    if (!s.errors.empty()) {
        d.error = s.errors[0];
        return d;
    }
    size_t padded = (n + 3) / 4 * 4;
    Bytes seed(n, 0);
    for (const XLItem* op : s.operators()) {
        if (op->name() != "ReadImage") {
            d.error = "unexpected " + op->name();
            return d;
        }
        int start = (int)op->num(109), height = (int)op->num(99), mode = (int)op->num(101);
        if (start != (int)d.rows.size() || height < 1 || !op->hasData) {
            d.error = "block at " + std::to_string(start) + " of " + std::to_string(height);
            return d;
        }
        d.modes.push_back(mode);
        d.heights.push_back(height);
        size_t p = 0;
        for (int r = 0; r < height; r++) {
            Bytes row;
            if (mode == 1) {
                if (!UnpackRow(op->data, &p, padded, &row)) d.error = "bad run-length row";
                row.resize(n);
                // A literal row keeps the seed current for a later delta row.
                seed = row;
            } else if (mode == 3) {
                if (!UndeltaRow(op->data, &p, &seed)) d.error = "bad delta row";
                row = seed;
            } else {
                d.error = "mode " + std::to_string(mode);
            }
            if (!d.error.empty()) return d;
            d.rows.push_back(row);
        }
        if (p != op->data.size()) {
            d.error = "bytes left in block";
            return d;
        }
    }
    return d;
}

// ---- the encoders ---------------------------------------------------------------------

TEST(RasterCompression, EncodersGiveTheExampleCodes) {
    struct Case {
        const char* what;
        bool delta;  // delta row against a zero seed; else PackBits
        Bytes row;
        DWORD pad;
        bool noGain;
        Bytes codes;
    } cases[] = {
        {"run then literal",
         false,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03},
         0,
         false,
         {0xFC, 0xFF, 0x02, 0x01, 0x02, 0x03}},
        {"eight zeros", false, Rep(8, 0), 0, false, {0xF9, 0x00}},
        {"200 equal bytes", false, Rep(200, 5), 0, false, {0x81, 0x05, 0xB9, 0x05}},
        {"padding repeats a trailing run", false, Rep(10, 7), 2, false, {0xF5, 0x07}},
        {"literal, run, literal",
         false,
         Cat({{1, 2}, Rep(10, 3), {9, 8, 7, 6}}),
         0,
         false,
         {0x01, 0x01, 0x02, 0xF7, 0x03, 0x03, 0x09, 0x08, 0x07, 0x06}},
        {"a remainder of one joins the literal",
         false,
         Cat({Rep(129, 5), {1, 2, 3}, Rep(20, 9)}),
         0,
         false,
         {0x81, 0x05, 0x03, 0x05, 0x01, 0x02, 0x03, 0xED, 0x09}},
        {"no gain with the pad code", false, {0x11, 0x22, 0x33, 0x44, 0x55}, 3, true, {}},
        {"one changed byte", true, {0, 0, 5, 0, 0, 0, 0, 0}, 0, false, {0x02, 0x05}},
        {"twelve changed bytes", true, Rep(12, 1), 0, false, Cat({{0xE0}, Rep(8, 1), {0x60}, Rep(4, 1)})},
        {"an offset of 35", true, Cat({Rep(35, 0), {1}, Rep(4, 0)}), 0, false, {0x1F, 0x04, 0x01}},
        {"an offset of 286", true, Cat({Rep(286, 0), {1}, Rep(3, 0)}), 0, false, {0x1F, 0xFF, 0x00, 0x01}},
        {"an unchanged row", true, Rep(8, 0), 0, false, {}},
    };
    for (const Case& c : cases) {
        Bytes out(c.row.size() + 16, 0xEE);
        DWORD n;
        if (c.delta) {
            Bytes seed(c.row.size(), 0);
            n = DeltaRowComp(out.data(), seed.data(), c.row.data(), (DWORD)c.row.size(), (DWORD)out.size(), 21);
        } else {
            n = TIFFComp(out.data(), c.row.data(), (DWORD)c.row.size(), c.pad);
        }
        if (c.noGain) {
            EXPECT_EQ(n, COMP_NOGAIN) << c.what;
            continue;
        }
        ASSERT_LT(n, out.size()) << c.what;
        out.resize(n);
        EXPECT_EQ(Hex(Str(out)), Hex(Str(c.codes))) << c.what;
    }
}

TEST(RasterCompression, DeltaRowKeepsItsLimits) {
    Bytes row = Rep(16, 9), seed(16, 0), out(32);
    // Class 2.0 has no delta row.
    EXPECT_EQ(DeltaRowComp(out.data(), seed.data(), row.data(), 16, 32, 20), COMP_NOGAIN);
    // 16 changed bytes need 18: with max 17 the output may have 16 bytes,
    // so the answer is max and nothing is written past them.
    Bytes small(16);
    EXPECT_EQ(DeltaRowComp(small.data(), seed.data(), row.data(), 16, 17, 21), 17u);
    EXPECT_EQ(DeltaRowComp(out.data(), seed.data(), row.data(), 16, 19, 30), 18u);
    // An equal last byte is made to differ in the seed and never sent.
    Bytes s2(8, 0), r2 = {0, 0, 0, 0, 0, 0, 4, 0};
    EXPECT_EQ(DeltaRowComp(out.data(), s2.data(), r2.data(), 8, 32, 21), 2u);
    EXPECT_EQ(s2[7], 1);
}

// ---- images ----------------------------------------------------------------------------

TEST(RasterCompression, AOneRowImageIsOneReadImage) {
    ImageDev img(8, 1, 200, 20);
    img.write({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03});
    EXPECT_EQ(Hex(img.dev.take()), Hex(B({0xC1, 0x00, 0x00, 0xF8, 0x6D,  // StartLine 0
                                          0xC1, 0x01, 0x00, 0xF8, 0x63,  // BlockHeight 1
                                          0xC0, 0x01, 0xF8, 0x65,        // CompressMode run-length
                                          0xB1,                          // ReadImage
                                          0xFB, 0x06, 0xFC, 0xFF, 0x02, 0x01, 0x02, 0x03})));
}

TEST(RasterCompression, RowsGoInTheExampleForms) {
    struct Case {
        const char* what;
        LONG classLevel;
        std::vector<Bytes> rows;
        int mode;
        Bytes data;
    } cases[] = {
        {"a literal row with its pad code",
         20,
         {{0x11, 0x22, 0x33, 0x44, 0x55}},
         1,
         {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0xFE, 0x00}},
        {"a literal row lengthened by its padding",
         20,
         {{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
         1,
         {0x07, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x00, 0x00}},
        {"a delta row with its count, then an unchanged one",
         21,
         {{0, 0, 5, 0, 0, 0, 0, 0}, {0, 0, 5, 0, 0, 0, 0, 0}},
         3,
         {0x02, 0x00, 0x02, 0x05, 0x00, 0x00}},
        {"class 2.0 sends the same rows run-length",
         20,
         {{0, 0, 5, 0, 0, 0, 0, 0}, {0, 0, 5, 0, 0, 0, 0, 0}},
         1,
         {0x02, 0x00, 0x00, 0x05, 0xFC, 0x00, 0x02, 0x00, 0x00, 0x05, 0xFC, 0x00}},
    };
    for (const Case& c : cases) {
        ImageDev img((DWORD)c.rows[0].size(), (WORD)c.rows.size(), 256, c.classLevel);
        for (const Bytes& r : c.rows) img.write(r);
        XLStream s = XL_Parse(img.dev.take(), true);
        ASSERT_EQ(s.opNames(), "ReadImage") << c.what;
        EXPECT_EQ(s.items[0].num(101), c.mode) << c.what;
        EXPECT_EQ(s.items[0].num(99), (double)c.rows.size()) << c.what;
        EXPECT_EQ(Hex(s.items[0].data), Hex(Str(c.data))) << c.what;
    }
}

// Rows with runs and small changes from one row to the next, so that both
// encoders and the literal codes all get their turn.
std::vector<Bytes> RandomRows(std::mt19937& rng, size_t n, int count) {
    std::vector<Bytes> rows;
    Bytes row(n);
    for (auto& b : row) b = (BYTE)rng();
    for (int r = 0; r < count; r++) {
        switch (rng() % 4) {
            case 0:  // noise
                for (auto& b : row) b = (BYTE)rng();
                break;
            case 1:  // runs
                for (size_t i = 0; i < n;) {
                    size_t len = 1 + rng() % 200;
                    BYTE v = (BYTE)rng();
                    for (; len-- && i < n; i++) row[i] = v;
                }
                break;
            default:  // a few changes
                for (int k = rng() % 6; k > 0; k--) row[rng() % n] = (BYTE)rng();
                break;
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(RasterCompression, ADecoderRestoresEveryRow) {
    std::mt19937 rng(20240607);
    struct Case {
        size_t n;
        int rows;
        DWORD blockSize;
        LONG classLevel;
    } cases[] = {
        {61, 40, 4000, 20}, {61, 40, 4000, 21}, {300, 30, 20480, 30}, {300, 30, 700, 21},
        {301, 25, 350, 21}, {1, 9, 64, 21},     {2, 9, 8, 20},        {130, 12, 40, 21},
        {130, 12, 40, 20},  {1000, 6, 10, 30},  {257, 20, 600, 21},   {3, 50, 100, 30},
    };
    int deltaImages = 0, ownBlocks = 0;
    for (int round = 0; round < 8; round++) {
        for (const Case& c : cases) {
            std::vector<Bytes> rows = RandomRows(rng, c.n, c.rows);
            ImageDev img((DWORD)c.n, (WORD)c.rows, c.blockSize, c.classLevel);
            for (const Bytes& r : rows) img.write(r);
            Decoded d = Decode(img.dev.take(), c.n);
            std::string what = "n " + std::to_string(c.n) + " block " + std::to_string(c.blockSize) + " class " +
                               std::to_string(c.classLevel) + " round " + std::to_string(round);
            ASSERT_EQ(d.error, "") << what;
            ASSERT_EQ(d.rows.size(), rows.size()) << what;
            for (size_t r = 0; r < rows.size(); r++) EXPECT_EQ(d.rows[r], rows[r]) << what << " row " << r;
            for (int m : d.modes) {
                if (c.classLevel <= 20) {
                    EXPECT_EQ(m, 1) << what;
                }
                deltaImages += m == 3;
            }
            for (int h : d.heights) ownBlocks += h == 1;
        }
    }
    // Both methods and rows too large for a block were exercised.
    EXPECT_GT(deltaImages, 0);
    EXPECT_GT(ownBlocks, 0);
}

TEST(RasterCompression, ClassLevel20NeverUsesDeltaRow) {
    // Rows of a few marks: delta row would win the first row and every
    // repeated one.
    Bytes row(40, 0);
    row[5] = row[17] = row[30] = 3;
    for (LONG level : {20, 21}) {
        ImageDev img((DWORD)row.size(), 6, 1000, level);
        for (int i = 0; i < 6; i++) img.write(row);
        XLStream s = XL_Parse(img.dev.take(), true);
        ASSERT_EQ(s.opNames(), "ReadImage");
        EXPECT_EQ(s.items[0].num(101), level == 20 ? 1 : 3);
    }
}

TEST(RasterCompression, BlocksAreNeverEmptyAndRoomIsCountedIn32Bits) {
    std::mt19937 rng(7);
    // 60 incompressible rows of 1000 bytes fit one block of 70000 bytes;
    // its free room taken as 16 bits would look full after four rows.
    {
        ImageDev img(1000, 60, 70000, 20);
        Bytes row(1000);
        for (int r = 0; r < 60; r++) {
            for (auto& b : row) b = (BYTE)rng();
            img.write(row);
        }
        Decoded d = Decode(img.dev.take(), 1000);
        ASSERT_EQ(d.error, "");
        EXPECT_EQ(d.heights, std::vector<int>{60});
    }
    // A block smaller than one row: every row goes out in a block of its own
    // and no block is empty (Decode refuses a block of no rows or no data).
    for (LONG level : {20, 21}) {
        ImageDev img(100, 5, 50, level);
        Bytes row(100);
        for (int r = 0; r < 5; r++) {
            for (auto& b : row) b = (BYTE)rng();
            img.write(row);
        }
        Decoded d = Decode(img.dev.take(), 100);
        ASSERT_EQ(d.error, "");
        EXPECT_EQ(d.heights, std::vector<int>(5, 1));
    }
    // Without any block buffer the rows still go out, one block each.
    {
        ImageDev img(16, 3, 0, 20);
        for (int r = 0; r < 3; r++) img.write(Rep(16, (BYTE)r));
        Decoded d = Decode(img.dev.take(), 16);
        ASSERT_EQ(d.error, "");
        EXPECT_EQ(d.heights, std::vector<int>(3, 1));
    }
}

// Each write of block data reaches the record channel through the PDEV's
// 2048-byte output buffer: an empty buffer is filled and sent, then the rest
// of the write goes as one record. Two records per write, in order.
std::vector<size_t> RecordsOfWrites(std::initializer_list<size_t> writes) {
    std::vector<size_t> out;
    for (size_t w : writes) {
        out.push_back(PDEV_OUTBUFSIZE);
        out.push_back(w - PDEV_OUTBUFSIZE);
    }
    return out;
}

TEST(RasterCompression, BlockDataIsWrittenInPieces) {
    struct Case {
        DWORD length;
        std::vector<size_t> records;
    } cases[] = {
        {50000, RecordsOfWrites({20480, 20480, 9040})},
        {32766, RecordsOfWrites({32766})},
        {32767, RecordsOfWrites({20480, 12287})},
        {40960, RecordsOfWrites({20480, 20480})},
    };
    for (const Case& c : cases) {
        TestDev dev;
        Bytes data(c.length);
        for (size_t i = 0; i < data.size(); i++) data[i] = (BYTE)(i * 7);
        EXPECT_EQ(CompWrite(dev.get(), data.data(), c.length), c.length);
        std::vector<size_t> sizes;
        std::string joined;
        for (const SplCall& call : g_spl.calls) {
            sizes.push_back(call.block.size() - 1);
            joined += call.block.substr(1);
        }
        EXPECT_EQ(sizes, c.records) << c.length;
        EXPECT_TRUE(joined == Str(data)) << c.length;
    }
}

TEST(RasterCompression, RasterScanWritesEveryRowAndSplitsThirds) {
    // Repeated rows are written again.
    Bytes row = {1, 1, 1, 2, 2, 2};
    ImageDev img(6, 3, 500, 20);
    for (int i = 0; i < 3; i++) img.write(row);
    Decoded d = Decode(img.dev.take(), 6);
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.rows, std::vector<Bytes>(3, row));
    // 3 bits per pixel sends the thirds as three rows.
    ImageDev thirds(6, 3, 500, 20);
    PDLWriteRasterScan(thirds.dev.get(), row.data(), 6, TRUE, 3);
    Decoded t = Decode(thirds.dev.take(), 2);
    ASSERT_EQ(t.error, "");
    EXPECT_EQ(t.rows, (std::vector<Bytes>{{1, 1}, {1, 2}, {2, 2}}));
}

}  // namespace
