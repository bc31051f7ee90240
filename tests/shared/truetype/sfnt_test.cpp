// The bounded TrueType reader: the PCL XL TrueType header of hand-built
// faces, the character map, glyphs, metrics and components, collections,
// and a table of broken files each refused without a read outside them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shared/truetype/sfnt.h"
#include "ttbuild.h"

namespace {

using ttbuild::Bytes;
using ttbuild::Face;

// Builds small TrueType files in memory with Face, changes a table or some bytes, and compares
// what the SFNT functions return with values worked out by hand. A test makes the file bytes,
// opens a face on them and passes that face to the header, cmap, glyph, metric or name functions.
// The bytes are kept in a variable for as long as the face is used. The last test runs a table of
// damaged files, names the call that has to refuse each one, and then runs further calls on those
// that still open.
SFNTFACE Open(const Bytes& file, DWORD dir = 0) {
    SFNTFACE f;
    EXPECT_TRUE(SFNT_OpenFace(&f, file.data(), (DWORD)file.size(), dir));
    return f;
}

// Calls the builder twice: with no buffer to learn the size, then with a buffer of exactly that
// size. The face is the only source passed in, so the caller must keep the file's bytes alive.
Bytes Header(const SFNTFACE& f, WORD chars) {
    DWORD n = 0;
    EXPECT_TRUE(SFNT_BuildGTHeader(&f, chars, nullptr, 0, &n));
    Bytes out(n);
    EXPECT_TRUE(SFNT_BuildGTHeader(&f, chars, out.data(), n, &n));
    return out;
}

// Does not check its range; at + n must lie within b, so the tests compare the size before they
// slice.
Bytes Slice(const Bytes& b, size_t at, size_t n) { return Bytes(b.begin() + at, b.begin() + at + n); }

TEST(SfntHeader, ASmallFaceSendsGdirHeadAndMaxp) {
    Face face;
    const Bytes file = face.file();
    const Bytes h = Header(Open(file), 4);
    // 14 bytes come before the segment's data, 148 are the segment and 6 are the closing null
    // segment.
    ASSERT_EQ(h.size(), 14u + 148u + 6u);
    // Format, orientation, symbol set 629, TrueType, variety, 4 characters,
    // "GT" and a segment of 12 + 3 x 16 + 56 + 32 = 148 bytes.
    EXPECT_EQ(Slice(h, 0, 14), (Bytes{0x00, 0x00, 0x02, 0x75, 0x01, 0x00, 0x00, 0x04, 'G', 'T', 0x00, 0x00, 0x00, 0x94}));
    // The font's offset table with three tables.
    EXPECT_EQ(Slice(h, 14, 12), (Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x40, 0x00, 0x02, 0x00, 0x30}));
    // Records start at 14 + 12 = 26 and take 16 bytes each, so head follows at 42 and maxp at 58.
    // gdir has no data, so its checksum, offset and length are all zero.
    EXPECT_EQ(Slice(h, 26, 16), (Bytes{'g', 'd', 'i', 'r', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Positions of the tables' records in the source file. A record is tag, checksum, offset and
    // length of 4 bytes each, so the checksum is at 4 to 8.
    const size_t headRec = face.recordOf("head"), maxpRec = face.recordOf("maxp");
    Bytes head = {'h', 'e', 'a', 'd'};
    head.insert(head.end(), file.begin() + headRec + 4, file.begin() + headRec + 8);  // its checksum
    // Offsets count from the start of the segment's data, not of the header: 12 + 3 x 16 = 60.
    head.insert(head.end(), {0x00, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x36});     // at 60, 54 bytes
    EXPECT_EQ(Slice(h, 42, 16), head);
    Bytes maxp = {'m', 'a', 'x', 'p'};
    maxp.insert(maxp.end(), file.begin() + maxpRec + 4, file.begin() + maxpRec + 8);
    // head's 54 bytes are padded to 56, so maxp starts at 60 + 56 = 116.
    maxp.insert(maxp.end(), {0x00, 0x00, 0x00, 0x74, 0x00, 0x00, 0x00, 0x20});     // at 116, 32 bytes
    EXPECT_EQ(Slice(h, 58, 16), maxp);
    // head's 54 bytes and two zeros, then maxp's 32, then the null segment.
    Bytes data = face.tables["head"];
    data.insert(data.end(), {0, 0});
    data.insert(data.end(), face.tables["maxp"].begin(), face.tables["maxp"].end());
    data.insert(data.end(), {0xFF, 0xFF, 0, 0, 0, 0});
    // Table data begins at 14 + 60 = 74, and comparing all the rest also proves that nothing
    // follows the null segment.
    EXPECT_EQ(Slice(h, 74, h.size() - 74), data);
}

TEST(SfntHeader, InstructionTablesGoAroundGdirInTheirOrder) {
    Face face;
    // Lengths 6, 4 and 1 cover padding by two bytes, by none and by three.
    face.tables["cvt "] = Bytes{1, 2, 3, 4, 5, 6};
    face.tables["fpgm"] = Bytes{7, 8, 9, 10};
    face.tables["prep"] = Bytes{11};
    face.tables["head"].resize(60, 0x77);  // longer than its fixed part: the rest goes as zeros
    const Bytes file = face.file();
    const Bytes h = Header(Open(file), 4);
    // Six records put the first table at 12 + 96 = 108, counted from the segment's data.
    const size_t n = 6, first = 12 + 16 * n;
    // Low byte of the table count, which follows the four version bytes.
    EXPECT_EQ(h[14 + 5], n);
    const char* order[] = {"cvt ", "fpgm", "gdir", "head", "maxp", "prep"};
    // Space taken in the segment, rounded up to a multiple of 4, while length holds what the
    // record has to state. at moves by the padded size, but the record keeps the true one, such as
    // 6 for cvt in a space of 8.
    const size_t padded[] = {8, 4, 0, 60, 32, 4};
    const size_t length[] = {6, 4, 0, 60, 32, 1};
    size_t at = first;
    for (size_t i = 0; i < n; i++) {
        const Bytes rec = Slice(h, 26 + 16 * i, 16);
        EXPECT_EQ(std::string(rec.begin(), rec.begin() + 4), order[i]);
        // gdir has no data, so its zero offset would not match the running position.
        if (!padded[i]) continue;
        EXPECT_EQ((size_t)SFNT_DWord(rec.data() + 8), at) << order[i];
        EXPECT_EQ((size_t)SFNT_DWord(rec.data() + 12), length[i]) << order[i];
        at += padded[i];
    }
    // The segment size stands at byte 10, after the two letters at 8. The padded sizes add up to
    // 108, so it is 108 + 108 = 216.
    EXPECT_EQ(SFNT_DWord(h.data() + 10), at);
    EXPECT_EQ(h.size(), 14 + at + 6);
    EXPECT_EQ(Slice(h, 14 + first, 8), (Bytes{1, 2, 3, 4, 5, 6, 0, 0}));
    // head: 54 bytes of the table, then zeros to its 60.
    const size_t headAt = 14 + first + 8 + 4;
    EXPECT_EQ(h[headAt + 53], face.tables["head"][53]);
    EXPECT_EQ(Slice(h, headAt + 54, 6), Bytes(6, 0));
    // prep is last, so its one byte and three zeros end the segment.
    EXPECT_EQ(Slice(h, 14 + at - 4, 4), (Bytes{11, 0, 0, 0}));
}

TEST(SfntHeader, RefusesWhatItCannotBuild) {
    struct Case {
        const char* what;
        void (*change)(Face&);
    } cases[] = {
        {"no head", [](Face& f) { f.tables.erase("head"); }},
        {"head of 53 bytes", [](Face& f) { f.tables["head"].resize(53); }},
        {"maxp of version 0.5 (6 bytes)", [](Face& f) { f.tables["maxp"].resize(6); }},
        {"no hhea", [](Face& f) { f.tables.erase("hhea"); }},
        {"no hmtx", [](Face& f) { f.tables.erase("hmtx"); }},
        {"a header of 65536 bytes or more", [](Face& f) { f.tables["prep"] = Bytes(65536 - 160, 1); }},
    };
    // hhea and hmtx are not sent in the header, but it is still refused without them.
    for (const Case& c : cases) {
        Face face;
        c.change(face);
        const Bytes file = face.file();
        // Open expects success, so these faces must open even with a table missing or cut; it is
        // the header that is refused.
        SFNTFACE f = Open(file);
        // Starts at a value other than 0, so the test can tell that a refusal sets the size to 0.
        DWORD n = 7;
        EXPECT_FALSE(SFNT_BuildGTHeader(&f, 4, nullptr, 0, &n)) << c.what;
        EXPECT_EQ(n, 0u) << c.what;
    }
    // Just below the limit it is built.
    Face face;
    // The 184 are 14 + 6 around the segment, 12 + 4 x 16 = 76 for the directory, and 56 + 32 for
    // head and maxp. 65348 is a multiple of 4, so no padding is added and the total is 65532. The
    // refused case above comes to 65376 + 184 = 65560.
    face.tables["prep"] = Bytes(65348, 1);  // 184 bytes besides it
    DWORD n = 0;
    const Bytes file = face.file();
    SFNTFACE f = Open(file);
    EXPECT_TRUE(SFNT_BuildGTHeader(&f, 4, nullptr, 0, &n));
    EXPECT_EQ(n, 65532u);
}

TEST(SfntCmap, SegmentsDeltasAndTheGlyphIdArray) {
    Face face;
    // Segment 0: 'a'..'c' through the glyph id array, with a delta added to
    // its entries; 1: 0x100..0x101 by delta, wrapping modulo 65536;
    // 2: 'x'..'z' by the array, pointing past it for 'z'.
    face.setCmap(1,
                 {{0x61, 0x63, 5, 8}, {0x100, 0x101, 0xFF10, 0}, {0x78, 0x7A, 0, 6 + 2}, {0xFFFF, 0xFFFF, 1, 0}},
                 {1, 0, 3, 7});
    const Bytes file = face.file();
    SFNTFACE f = Open(file);
    SFNTCMAP4 c;
    // The mask has one bit for each encoding id. 0x2 asks for encoding 1, which setCmap stored, so
    // the request with 0x1 further down has to fail.
    ASSERT_TRUE(SFNT_FindCmap4(&f, 0x2, &c));
    EXPECT_EQ(c.segCount, 4);
    EXPECT_EQ(c.glyphIdCount, 4u);
    // The file's words are big-endian, so they are read into WORD arrays before SFNTGLYPHMAP can
    // use them.
    WORD start[4], end[4], delta[4], range[4], ids[4];
    SFNT_ReadWords(start, c.startCodes, 4);
    SFNT_ReadWords(end, c.endCodes, 4);
    SFNT_ReadWords(delta, c.idDeltas, 4);
    SFNT_ReadWords(range, c.idRangeOffsets, 4);
    SFNT_ReadWords(ids, c.glyphIds, 4);
    // The first 4 is the number of segments and the last the number of glyph ids, which is the
    // bound that makes 'z' give 0.
    SFNTGLYPHMAP m = {4, start, end, delta, range, ids, 4};
    struct Case {
        WORD c, glyph;
    } cases[] = {
        {0x61, 6},   // array entry 0 (1) + delta 5
        {0x62, 0},   // entry 0 stays 0: no glyph, no delta
        {0x63, 8},   // entry 2 (3) + 5
        {0x100, 0x10},  // 0x100 + 0xFF10 modulo 65536
        {0x101, 0x11},
        {0x78, 3},   // 8/2 + 2 - 4 + 0 = entry 2
        {0x79, 7},
        {0x7A, 0},   // entry 4: past the array
        {0x64, 0},   // no segment
        {0x20, 0},
    };
    for (const Case& k : cases) EXPECT_EQ(SFNT_MapChar(&m, k.c), k.glyph) << std::hex << k.c;
    // Only the encodings asked for are taken.
    EXPECT_FALSE(SFNT_FindCmap4(&f, 0x1, &c));
}

TEST(SfntCmap, ASymbolFaceMapsItsF0Codes) {
    Face face;
    // The delta wraps modulo 65536 so that 0xF041 maps to glyph 1: 0xF041 + 0x0FC0 = 0x10001,
    // which leaves 1.
    face.setCmap(0, {{0xF020, 0xF0FF, (uint16_t)(1 - 0xF041), 0}, {0xFFFF, 0xFFFF, 1, 0}});
    const Bytes file = face.file();
    SFNTFACE f = Open(file);
    SFNTCMAP4 c;
    // The mask 0x7 allows encodings 0, 1 and 2, and encodingId then tells which one was found.
    ASSERT_TRUE(SFNT_FindCmap4(&f, 0x7, &c));
    EXPECT_EQ(c.encodingId, 0);
    EXPECT_EQ(SFNT_Word(c.startCodes), 0xF020);
}

TEST(SfntGlyphs, RangesMetricsAndComponents) {
    Face face;
    const Bytes file = face.file();
    SFNTFACE f = Open(file);
    // GlyphRange gives offsets in the file, while the table below counts from the start of glyf.
    const DWORD glyf = f.tables[SFNT_GLYF].offset;
    struct Case {
        WORD glyph;
        DWORD offset, length;
        SHORT lsb;
        WORD advance;
    } cases[] = {{0, 0, 12, 10, 500}, {1, 12, 14, 20, 600}, {2, 26, 0, 10, 500}, {3, 26, 32, 10, 500}};
    for (const Case& c : cases) {
        DWORD at, n;
        // Glyph 2 has length 0, which is a valid empty glyph, so the call has to succeed for it as
        // well.
        ASSERT_TRUE(SFNT_GlyphRange(&f, c.glyph, &at, &n)) << c.glyph;
        EXPECT_EQ(at, glyf + c.offset) << c.glyph;
        EXPECT_EQ(n, c.length) << c.glyph;
        SHORT lsb;
        WORD adv;
        ASSERT_TRUE(SFNT_HMetric(&f, c.glyph, &lsb, &adv));
        // Glyphs at or past numberOfHMetrics take glyph 0's metrics.
        EXPECT_EQ(lsb, c.lsb) << c.glyph;
        EXPECT_EQ(adv, c.advance) << c.glyph;
    }
    DWORD at, n;
    EXPECT_FALSE(SFNT_GlyphRange(&f, 4, &at, &n));  // past loca
    ASSERT_TRUE(SFNT_GlyphRange(&f, 3, &at, &n));
    // Glyph 3 is the composite one, with 32 bytes.
    const BYTE* g = file.data() + at;
    ASSERT_TRUE(SFNT_IsComposite(g, n));
    EXPECT_FALSE(SFNT_IsComposite(file.data() + glyf, 12));
    // The braces zero the set, so no glyph counts as seen at the start.
    SFNTGLYPHSET* seen = new SFNTGLYPHSET{};
    // Components begin after the glyph's 10-byte header, made up of the contour count and the four
    // bounds.
    DWORD pos = 10;
    BOOL more = TRUE;
    WORD flags, index;
    std::vector<WORD> got, fresh;
    // more is tested first, so no further record is read once the last component has cleared it.
    // The call itself moves pos to the next record.
    while (more && SFNT_NextComponent(g, n, &pos, &flags, &index, &more)) {
        got.push_back(index);
        // MarkGlyph is true only the first time a glyph is marked, so glyph 1 is in got twice but
        // in fresh once.
        if (SFNT_MarkGlyph(seen, index)) fresh.push_back(index);
    }
    EXPECT_EQ(got, (std::vector<WORD>{1, 2, 1}));
    EXPECT_EQ(fresh, (std::vector<WORD>{1, 2}));
    // The walk has to end exactly at the glyph's end, which shows that the size of every record
    // was worked out correctly.
    EXPECT_EQ(pos, n);
    // A record cut short by the glyph's end is not read.
    pos = 10;
    // The glyph is given as 17 bytes, which leaves 7 after its header, too few for the first
    // record.
    EXPECT_FALSE(SFNT_NextComponent(g, 10 + 7, &pos, &flags, &index, &more));
    delete seen;
}

TEST(SfntCollection, FacesAreFoundByFullName) {
    Face a, b;
    a.setName("Alpha Regular");
    b.setName("Beta Bold");
    const Bytes file = ttbuild::Collection({a, b});
    ASSERT_TRUE(SFNT_IsCollection(file.data(), (DWORD)file.size()));
    EXPECT_EQ(SFNT_CollectionCount(file.data(), (DWORD)file.size()), 2u);
    DWORD second = 0;
    // Index 1 is the second face; its offset is what the search by name has to return.
    ASSERT_TRUE(SFNT_CollectionOffset(file.data(), (DWORD)file.size(), 1, &second));
    const std::u16string beta = u"Beta Bold", lower = u"beta bold", none = u"Gamma";
    DWORD at = 0;
    // 9 is the length in characters, without the closing zero. The flag after it chooses whether
    // case is ignored: FALSE refuses the lower-case name and TRUE finds it.
    ASSERT_TRUE(SFNT_FindFullName(file.data(), (DWORD)file.size(), (const WCHAR*)beta.c_str(), 9, FALSE, &at));
    EXPECT_EQ(at, second);
    EXPECT_FALSE(SFNT_FindFullName(file.data(), (DWORD)file.size(), (const WCHAR*)lower.c_str(), 9, FALSE, &at));
    EXPECT_TRUE(SFNT_FindFullName(file.data(), (DWORD)file.size(), (const WCHAR*)lower.c_str(), 9, TRUE, &at));
    EXPECT_FALSE(SFNT_FindFullName(file.data(), (DWORD)file.size(), (const WCHAR*)none.c_str(), 5, TRUE, &at));
    // The second face reads its own tables.
    SFNTFACE f = Open(file, second);
    EXPECT_TRUE(SFNT_HasFullName(&f, (const WCHAR*)beta.c_str(), 9, FALSE));
    DWORD n;
    EXPECT_TRUE(SFNT_GlyphRange(&f, 1, &at, &n));
    // Glyph 1 is 14 bytes long, as in a plain file, so the tables were found through the second
    // face's own directory.
    EXPECT_EQ(n, 14u);
    // A plain file is its own face.
    const Bytes plain = b.file();
    EXPECT_TRUE(SFNT_FindFullName(plain.data(), (DWORD)plain.size(), (const WCHAR*)beta.c_str(), 9, FALSE, &at));
    EXPECT_EQ(at, 0u);
}

// Each bound broken once: the reader says no and reads nothing outside.
// Files are copied into blocks of their exact size, so that AddressSanitizer
// sees any read past the end.
TEST(SfntCorrupt, EveryBoundRefusesCleanly) {
    using TableChange = void (*)(Face&);
    using FileChange = void (*)(const Face&, Bytes&);
    // Names the call that must refuse the file. Inside this test the enumerator Open hides the
    // helper of that name, so SFNT_OpenFace is called directly below.
    enum Fails { Open, Glyph, Metric, Cmap, Collection };
    struct Case {
        const char* what;
        TableChange table;
        FileChange file;
        Fails fails;
    } cases[] = {
        {"numTables past the file", nullptr, [](const Face&, Bytes& b) { ttbuild::Set16(b, 4, 0x7FFF); }, Open},
        {"a table record's offset past the file", nullptr,
         [](const Face& f, Bytes& b) { ttbuild::Set32(b, f.recordOf("glyf") + 8, 0xFFFFFFF0u); }, Open},
        {"a table's length past the file", nullptr,
         [](const Face& f, Bytes& b) { ttbuild::Set32(b, f.recordOf("hmtx") + 12, (uint32_t)b.size()); }, Open},
        {"a file cut inside its records", nullptr, [](const Face&, Bytes& b) { b.resize(40); }, Open},
        {"a file of 5 bytes", nullptr, [](const Face&, Bytes& b) { b.resize(5); }, Open},
        {"loca shorter than numGlyphs + 1 entries", [](Face& f) { f.tables["loca"].resize(6); }, nullptr, Glyph},
        {"loca entries running backwards", [](Face& f) { ttbuild::Set16(f.tables["loca"], 2, 20); }, nullptr, Glyph},
        {"a loca entry past glyf", [](Face& f) { ttbuild::Set16(f.tables["loca"], 4, 0x7000); }, nullptr, Glyph},
        {"head too short for indexToLocFormat", [](Face& f) { f.tables["head"].resize(40); }, nullptr, Glyph},
        {"numberOfHMetrics 0", [](Face& f) { ttbuild::Set16(f.tables["hhea"], 34, 0); }, nullptr, Metric},
        {"numberOfHMetrics past hmtx", [](Face& f) { ttbuild::Set16(f.tables["hhea"], 34, 400); }, nullptr, Metric},
        {"hhea too short", [](Face& f) { f.tables["hhea"].resize(30); }, nullptr, Metric},
        {"a cmap subtable offset past cmap", [](Face& f) { ttbuild::Set32(f.tables["cmap"], 8, 0x10000); }, nullptr,
         Cmap},
        {"a cmap record count past cmap",
         [](Face& f) {
             auto& c = f.tables["cmap"];
             // A count of 50 needs far more records than the table holds. With the first record's
             // platform set to 0 it no longer matches, so the search has to go on to the others.
             ttbuild::Set16(c, 2, 50);
             ttbuild::Set16(c, 4, 0);  // the first record is no Windows one
         },
         nullptr, Cmap},
        {"segCount past the subtable", [](Face& f) { ttbuild::Set16(f.tables["cmap"], 12 + 6, 2 * 500); }, nullptr,
         Cmap},
        {"a subtable of another format", [](Face& f) { ttbuild::Set16(f.tables["cmap"], 12, 6); }, nullptr, Cmap},
        {"a collection count past the file", nullptr,
         [](const Face&, Bytes& b) { b = Bytes{'t', 't', 'c', 'f', 0, 1, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 16}; },
         Collection},
        {"a collection offset past the file", nullptr,
         [](const Face&, Bytes& b) { b = Bytes{'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0x7F, 0, 0, 0}; },
         Collection},
    };
    for (const Case& c : cases) {
        Face face;
        // Table changes come before the file is built and byte changes after it, because the
        // latter need the finished record positions.
        if (c.table) c.table(face);
        Bytes file = face.file();
        if (c.file) c.file(face, file);
        BYTE* exact = new BYTE[file.size()];
        std::memcpy(exact, file.data(), file.size());
        const DWORD size = (DWORD)file.size();
        SFNTFACE f;
        const BOOL opened = SFNT_OpenFace(&f, exact, size, 0);
        DWORD at = 0, n = 0;
        SHORT lsb;
        WORD adv;
        SFNTCMAP4 cm;
        switch (c.fails) {
        case Open:
            EXPECT_FALSE(opened) << c.what;
            break;
        case Glyph:
            ASSERT_TRUE(opened) << c.what;
            // It is enough that one of the two glyphs is refused, as a damaged loca may still
            // serve the other.
            EXPECT_FALSE(SFNT_GlyphRange(&f, 1, &at, &n) && SFNT_GlyphRange(&f, 3, &at, &n)) << c.what;
            break;
        case Metric:
            ASSERT_TRUE(opened) << c.what;
            EXPECT_FALSE(SFNT_HMetric(&f, 3, &lsb, &adv)) << c.what;
            break;
        case Cmap:
            ASSERT_TRUE(opened) << c.what;
            EXPECT_FALSE(SFNT_FindCmap4(&f, 0x7, &cm)) << c.what;
            break;
        case Collection: {
            const DWORD count = SFNT_CollectionCount(exact, size);
            // One of the files states a huge count and the other a count of 1 with a bad offset,
            // so 0 and 1 are both accepted. What matters is that the huge count does not come
            // back.
            EXPECT_LE(count, 1u) << c.what;
            const std::u16string name = u"Test Face";
            EXPECT_FALSE(SFNT_FindFullName(exact, size, (const WCHAR*)name.c_str(), 9, FALSE, &at)) << c.what;
            break;
        }
        }
        // Nothing else reads outside either.
        if (opened) {
            DWORD hn = 0;
            SFNT_BuildGTHeader(&f, 4, nullptr, 0, &hn);
            SFNT_FindCmap4(&f, 0x7, &cm);
            const std::u16string name = u"Test Face";
            SFNT_HasFullName(&f, (const WCHAR*)name.c_str(), 9, TRUE);
            // The sound face has glyphs 0 to 3, so 4 and 5 also try ids past the last one.
            for (WORD g = 0; g < 6; g++) SFNT_GlyphRange(&f, g, &at, &n);
        }
        delete[] exact;
    }
}

}  // namespace
