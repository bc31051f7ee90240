// TrueType outline download: the font header of hand-built faces and of a
// collection's second face, glyph definitions with composite components,
// the symbol-font map, and the fall-back to bitmaps for every broken or
// unsuitable font file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fonttest.h"
#include "gdifont.h"
#include "plat.h"
#include "ttbuild.h"

namespace {

using fonttest::Batch;
using fonttest::FontDev;
using fonttest::Trace;
using ttbuild::Bytes;
using ttbuild::Face;

// IFIMETRICS with a face name behind it.
struct Metrics {
    std::vector<BYTE> block;
    explicit Metrics(const std::u16string& face) {
        // Room for the structure and the name with its terminator, rounded up to a multiple of 4:
        // + binds tighter than &, so the whole sum is masked. The zero fill also supplies the
        // terminator, which the copy below leaves out.
        block.assign(sizeof(IFIMETRICS) + 2 * (face.size() + 1) + 3 & ~(size_t)3, 0);
        IFIMETRICS* m = get();
        m->cjThis = (ULONG)block.size();
        m->dpwszFaceName = sizeof(IFIMETRICS);
        std::memcpy(block.data() + sizeof(IFIMETRICS), face.c_str(), 2 * face.size());
    }
    IFIMETRICS* get() { return reinterpret_cast<IFIMETRICS*>(block.data()); }
};

// An outline job font on a font file in a block of its exact size.
struct Outline {
    FontDev dev;
    Bytes file;
    // Owned by this struct and deleted in its destructor, so an Outline must not be copied. The
    // block ends exactly where the file does, so a read past the file also leaves the allocation.
    BYTE* image = nullptr;
    Metrics metrics;
    NTFONTINFO info;
    JOBFONT* font = nullptr;
    Outline(const Bytes& f, const std::u16string& face = u"Test Face") : file(f), metrics(face) {
        image = new BYTE[file.size()];
        std::memcpy(image, file.data(), file.size());
        info = fonttest::Info();
        info.metrics = metrics.get();
        font = InitTTOutlineFont(dev.get(), &info, nullptr);
        font->ttFile = image;
        font->ttFileSize = (DWORD)file.size();
        dev.take();
    }
    ~Outline() { delete[] image; }
    LONG download() {
        DWORD dir = 0xFFFF;
        return DownloadTTOutlineFont(dev.get(), &info, font, &dir);
    }
    // The operators that send one glyph of the font.
    std::string sendGlyph(WORD glyph) {
        // The character is the same for any glyph; the handle set next picks what is sent.
        // InitializeBlockOfChars must run before the download, which works on the entries it
        // prepared.
        Batch b(dev.get(), u"C");
        b.pos[0].hg = glyph;
        InitializeBlockOfChars(dev.get(), font, b.chars, 1);
        PDL_DownloadBlocksOfChars(dev.get(), font, &info, 0, b.chars, 1);
        return Trace(dev.ops());
    }
};

TEST(TTOutline, TheHeaderOfASmallFace) {
    Face face;
    Outline o(face.file());
    ASSERT_EQ(o.download(), 1);
    const XLStream s = o.dev.ops();
    EXPECT_EQ(Trace(s), "BeginFontHeader(OTT1000000000000) ReadFontHeader EndFontHeader");
    const XLItem* rh = s.operators()[1];
    // 168 is made up of 8 leading bytes, 6 for the GT tag and its length, 0x94 = 148 bytes of
    // segment data, and 6 more, as many as the closing segment takes in the bitmap header.
    EXPECT_EQ(rh->num(167), 168);  // FontHeaderLength
    ASSERT_EQ(rh->data.size(), 168u);
    // The explicit length is needed because the bytes contain zeros, at which a plain literal
    // would end. The 4 before GT is the glyph count.
    EXPECT_EQ(rh->data.substr(0, 14), std::string("\x00\x00\x02\x75\x01\x00\x00\x04GT\x00\x00\x00\x94", 14));
    EXPECT_EQ(s.operators()[0]->num(169), 0);  // FontFormat
    EXPECT_TRUE(o.font->map->outlineHeaderSent);
    EXPECT_EQ(o.font->tableDirOffset, 0u);
    EXPECT_EQ(o.font->numGlyphs, 4);
    EXPECT_EQ(o.dev->devFontSelected, 0);
    // Unicode cmap (3, 1) kept as the PDEV's glyph map.
    EXPECT_EQ(TTF_GlyphMapOf(o.dev.get())->encodingId, 1);
}

TEST(TTOutline, GlyphsWithTheirMetricsAndCompositeComponents) {
    Face face;
    // 'A' is glyph 1, 'B' the empty glyph 2, 'C' the composite glyph 3.
    face.setCmap(1, {{0x41, 0x43, (uint16_t)(1 - 0x41), 0}, {0xFFFF, 0xFFFF, 1, 0}});
    Outline o(face.file());
    ASSERT_EQ(o.download(), 1);
    o.dev.take();
    Batch b(o.dev.get(), u"ABC");
    for (int i = 0; i < 3; i++) b.pos[i].hg = (HGLYPH)(1 + i);  // GDI's glyph handles are glyph indices
    InitializeBlockOfChars(o.dev.get(), o.font, b.chars, 3);
    // The result counts the characters asked for, 3, although five definitions go out. The two
    // extra ones are components and carry the code 65535.
    ASSERT_EQ(PDL_DownloadBlocksOfChars(o.dev.get(), o.font, &o.info, 0, b.chars, 3), 3u);
    const XLStream s = o.dev.ops();
    EXPECT_EQ(Trace(s), "BeginChar(OTT1000000000000) ReadChar(0) ReadChar(1) ReadChar(2) ReadChar(65535) "
                        "ReadChar(65535) EndChar");
    const auto ops = s.operators();
    struct Want {
        std::string bytes;
    } want[] = {
        // format 1, class 1, size 14 + 8, lsb 20, advance 600, glyph 1, its 14 bytes
        {std::string("\x01\x01\x00\x16\x00\x14\x02\x58\x00\x01", 10) +
         std::string("\x00\x01\x00\x00\x00\x00\x00\x14\x00\x14\xF0\xF1\xF2\xF3", 14)},
        // the empty glyph: its 10-byte definition only; glyph 0's metrics (500, 10)
        {std::string("\x01\x01\x00\x08\x00\x0A\x01\xF4\x00\x02", 10)},
        // the composite under its own code, 32 bytes
        {std::string("\x01\x01\x00\x28\x00\x0A\x01\xF4\x00\x03", 10)},
        // then each component once: glyph 1 and glyph 2
        {std::string("\x01\x01\x00\x16\x00\x14\x02\x58\x00\x01", 10)},
        {std::string("\x01\x01\x00\x08\x00\x0A\x01\xF4\x00\x02", 10)},
    };
    // The size word in a definition counts itself and what follows, but not the two bytes before
    // it: 0x16 = 22 for 24 bytes in all. Only the listed prefix is compared, so the composite's 32
    // bytes of outline are checked by length below.
    for (int i = 0; i < 5; i++) {
        const XLItem* rc = ops[1 + i];
        EXPECT_EQ(rc->data.substr(0, want[i].bytes.size()), want[i].bytes) << i;
        EXPECT_EQ(rc->num(163), (double)rc->data.size()) << i;
    }
    EXPECT_EQ(ops[3]->data.size(), 42u);
    // The bytes counted are the character data sizes.
    EXPECT_EQ(o.dev.state()->bytesDownloaded, 22u + 8u + 40u + 22u + 8u);
    EXPECT_EQ(b.chars[2].charMix->glyphIds[2], 3);
    // A released outline block redefines its codes as empty glyphs of theirs.
    for (int k = 0; k < 15; k++) {  // fill the block so the next character needs the ring
        Batch fill(o.dev.get(), std::u16string(1, (char16_t)(0x400 + k)));
        fill.pos[0].hg = 1;
        InitializeBlockOfChars(o.dev.get(), o.font, fill.chars, 1);
        // With the budget at its maximum nothing has to be released while the loop runs. After the
        // loop it is set to the bytes already sent, which leaves no room, so the next character
        // forces a release.
        o.dev.state()->budget = 0xFFFFFFFFu;
        PDL_DownloadBlocksOfChars(o.dev.get(), o.font, &o.info, 0, fill.chars, 1);
    }
    o.dev.take();
    o.dev.state()->budget = o.dev.state()->bytesDownloaded;
    Batch last(o.dev.get(), u"\x0300");
    last.pos[0].hg = 1;
    InitializeBlockOfChars(o.dev.get(), o.font, last.chars, 1);
    PDL_DownloadBlocksOfChars(o.dev.get(), o.font, &o.info, 0, last.chars, 1);
    const XLStream rStream = o.dev.ops();
        const auto r = rStream.operators();
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(r[0]->name(), "BeginChar");
    // An empty definition is ten bytes, with size 8 and zero metrics. The glyph index stays the
    // one the code had: 1 for 'A' here, and 3 for 'C' two codes later.
    EXPECT_EQ(r[1]->data, std::string("\x01\x01\x00\x08\x00\x00\x00\x00\x00\x01", 10));
    EXPECT_EQ(r[3]->data, std::string("\x01\x01\x00\x08\x00\x00\x00\x00\x00\x03", 10));
}

TEST(TTOutline, ASymbolFontMapsCharactersThroughF0) {
    Face face;
    // The delta is chosen so that 0xF041 + (1 - 0xF041) gives glyph 1. Character 0x43 is looked up
    // as 0xF043 and so ends at glyph 3.
    face.setCmap(0, {{0xF020, 0xF0FF, (uint16_t)(1 - 0xF041), 0}, {0xFFFF, 0xFFFF, 1, 0}});
    Outline o(face.file());
    ASSERT_EQ(o.download(), 1);
    PDEVGLYPHMAP* m = TTF_GlyphMapOf(o.dev.get());
    EXPECT_EQ(m->platformId, 3);
    EXPECT_EQ(m->encodingId, 0);
    EXPECT_EQ(CharToGlyphIndex(m, 0x41), 1);  // 0xF041
    EXPECT_EQ(CharToGlyphIndex(m, 0x43), 3);
    o.dev.take();
    // The character decides, not GDI's handle; glyph-index text keeps its handle.
    for (bool byIndex : {false, true}) {
        Batch b(o.dev.get(), byIndex ? u"\x0002" : u"C");
        // The handle is 2 in both rounds, so a 3 in byte 9 of the definition, the low byte of the
        // glyph index, must come from looking up 'C' in the cmap.
        b.pos[0].hg = 2;
        o.info.flags = byIndex ? NTFONT_GLYPHINDEX : 0;
        InitializeBlockOfChars(o.dev.get(), o.font, b.chars, 1);
        PDL_DownloadBlocksOfChars(o.dev.get(), o.font, &o.info, 0, b.chars, 1);
        const XLStream opsStream = o.dev.ops();
        const auto ops = opsStream.operators();
        ASSERT_GE(ops.size(), 2u);
        EXPECT_EQ((BYTE)ops[1]->data[9], byIndex ? 2 : 3) << byIndex;
    }
}

TEST(TTOutline, TheSecondFaceOfACollection) {
    Face a, b;
    a.setName("Alpha Regular");
    b.setName("Beta Bold");
    // Offset 4 of maxp is the glyph count. With 3 here against 4 in the first face, the header
    // shows which face was read.
    ttbuild::Set16(b.tables["maxp"], 4, 3);
    const Bytes file = ttbuild::Collection({a, b});
    Outline o(file, u"Beta Bold");
    ASSERT_EQ(o.download(), 1);
    DWORD second = 0;
    SFNT_CollectionOffset(file.data(), (DWORD)file.size(), 1, &second);
    EXPECT_EQ(o.font->tableDirOffset, second);
    const XLStream opsStream = o.dev.ops();
        const auto ops = opsStream.operators();
    EXPECT_EQ((BYTE)ops[1]->data[7], 3);  // the second face's glyph count
    // A name that no face has: read at offset 0, which is no face: bitmaps.
    Outline none(file, u"Gamma");
    // The counter runs downwards: a failed outline download takes one off, so the old value is
    // read first.
    const LONG failures = none.dev->outlineFailures;
    EXPECT_EQ(none.download(), 0);
    EXPECT_EQ(none.dev->outlineFailures, failures - 1);
    EXPECT_EQ(none.dev.take(), "");
}

TEST(TTOutline, BrokenOrUnsuitableFilesFallBackToBitmaps) {
    // A row breaks the face in one of two places and leaves the other pointer null: table changes
    // the tables before the file is assembled, file changes the finished bytes. In the file,
    // numTables is at offset 4 and the first directory record begins at 12, with its offset field
    // at 12 + 8 and its length at 12 + 12.
    struct Case {
        const char* what;
        void (*table)(Face&);
        void (*file)(Bytes&);
    } cases[] = {
        {"no loca", [](Face& f) { f.tables.erase("loca"); }, nullptr},
        {"no glyf", [](Face& f) { f.tables.erase("glyf"); }, nullptr},
        {"maxp of 6 bytes", [](Face& f) { f.tables["maxp"].resize(6); }, nullptr},
        {"no cmap", [](Face& f) { f.tables.erase("cmap"); }, nullptr},
        {"a cmap of format 6", [](Face& f) { ttbuild::Set16(f.tables["cmap"], 12, 6); }, nullptr},
        {"segCount past the cmap", [](Face& f) { ttbuild::Set16(f.tables["cmap"], 18, 4000); }, nullptr},
        {"head of 40 bytes", [](Face& f) { f.tables["head"].resize(40); }, nullptr},
        {"a header of 64 KiB", [](Face& f) { f.tables["fpgm"] = Bytes(70000, 0xB0); }, nullptr},
        {"numTables past the file", nullptr, [](Bytes& b) { ttbuild::Set16(b, 4, 500); }},
        {"a table offset past the file", nullptr, [](Bytes& b) { ttbuild::Set32(b, 12 + 8, 0x40000000); }},
        {"a table length past the file", nullptr, [](Bytes& b) { ttbuild::Set32(b, 12 + 12, 0x7FFFFFFF); }},
        {"a file of 11 bytes", nullptr, [](Bytes& b) { b.resize(11); }},
        {"an empty file", nullptr, [](Bytes& b) { b.clear(); }},
        {"a collection of 1000 fonts in 16 bytes", nullptr,
         [](Bytes& b) { b = Bytes{'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 3, 0xE8, 0, 0, 0, 16}; }},
        {"a collection font past the file", nullptr,
         [](Bytes& b) { b = Bytes{'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0x10, 0, 0, 0}; }},
    };
    for (const Case& c : cases) {
        Face face;
        if (c.table) c.table(face);
        Bytes file = face.file();
        if (c.file) c.file(file);
        if (file.empty()) file.push_back(0);  // a block of one byte
        Outline o(file);
        // The constructor has stored a size of 1 for the padding byte, so the size is set to 0
        // after it and before the download.
        if (c.file && std::string(c.what) == "an empty file") o.font->ttFileSize = 0;
        EXPECT_EQ(o.download(), 0) << c.what;
        // A failed download has to leave this flag unset, because no header went out that later
        // glyphs could belong to.
        EXPECT_FALSE(o.font->map->outlineHeaderSent) << c.what;
        EXPECT_EQ(o.dev.take().find('\x4F'), std::string::npos) << c.what;  // no BeginFontHeader
    }
}

TEST(TTOutline, AFontThatFellBackToBitmapsIsFoundAgain) {
    Face face;
    face.tables.erase("glyf");
    Outline o(face.file());
    ASSERT_EQ(o.download(), 0);
    o.font->kind = JOBFONT_BITMAP;  // as the text path does
    const WORD id = o.font->id;
    // The same info finds the existing entry even though its kind has changed, so the font comes
    // back with its old id and still as a bitmap font. A second entry would make the count 2.
    JOBFONT* again = InitTTOutlineFont(o.dev.get(), &o.info, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->id, id);
    EXPECT_EQ(again->kind, JOBFONT_BITMAP);
    EXPECT_EQ(o.dev.state()->count, 1);
}

TEST(TTOutline, BrokenGlyphsAreNotSent) {
    // loca holds halved offsets here. Byte 4 is entry 2, the end of glyph 1: 0x7FFF means 65534,
    // past glyf, and 1 means byte 2, before the glyph's start at 12. Offset 34 of hhea is
    // numberOfHMetrics.
    struct Case {
        const char* what;
        void (*table)(Face&);
        WORD glyph;
    } cases[] = {
        {"a loca entry past glyf", [](Face& f) { ttbuild::Set16(f.tables["loca"], 4, 0x7FFF); }, 1},
        {"loca running backwards", [](Face& f) { ttbuild::Set16(f.tables["loca"], 4, 1); }, 1},
        {"a glyph past loca", [](Face&) {}, 9},
        {"numberOfHMetrics 0", [](Face& f) { ttbuild::Set16(f.tables["hhea"], 34, 0); }, 1},
        {"numberOfHMetrics past hmtx", [](Face& f) { ttbuild::Set16(f.tables["hhea"], 34, 9); }, 3},
    };
    for (const Case& c : cases) {
        Face face;
        c.table(face);
        Outline o(face.file());
        o.download();
        o.dev.take();
        Batch b(o.dev.get(), u"A");
        b.pos[0].hg = c.glyph;
        InitializeBlockOfChars(o.dev.get(), o.font, b.chars, 1);
        PDL_DownloadBlocksOfChars(o.dev.get(), o.font, &o.info, 0, b.chars, 1);
        // BeginChar and EndChar still frame the batch, but no ReadChar stands between them and no
        // bytes are counted.
        EXPECT_EQ(Trace(o.dev.ops()), "BeginChar(OTT1000000000000) EndChar") << c.what;
        EXPECT_EQ(o.dev.state()->bytesDownloaded, 0u) << c.what;
    }
    // A composite whose record runs past the glyph sends what it can.
    Face face;
    ttbuild::Bytes& glyf = face.tables["glyf"];
    glyf.resize(glyf.size() - 4);  // the last record cut short
    // Entry 4 of loca is the end of glyph 3 and has to follow the shortened table. Left as it was,
    // it would point past glyf, and the composite would be refused like the first row above.
    ttbuild::Set16(face.tables["loca"], 8, (uint32_t)glyf.size() / 2);
    Outline o(face.file());
    o.download();
    o.dev.take();
    Batch b(o.dev.get(), u"C");
    b.pos[0].hg = 3;
    InitializeBlockOfChars(o.dev.get(), o.font, b.chars, 1);
    PDL_DownloadBlocksOfChars(o.dev.get(), o.font, &o.info, 0, b.chars, 1);
    EXPECT_EQ(Trace(o.dev.ops()), "BeginChar(OTT1000000000000) ReadChar(0) ReadChar(65535) ReadChar(65535) EndChar");

    // Components that name the composite itself or no glyph of the font:
    // the composite is never sent again as its own component, and the walk
    // stops at a glyph it cannot find.
    const size_t composite = 12 + 14;  // glyph 3 in glyf, after glyphs 0 and 1
    // A composite starts with a ten-byte header, and a component record has two bytes of flags
    // before its glyph index. That puts the first index at 12 and, after a record of 8 bytes, the
    // second at 20. When the first is broken the second component is not reached either, so
    // ReadChar(0) stands alone.
    struct Component {
        const char* what;
        size_t at;  // the component's glyph index in glyf
        WORD glyph;
        const char* trace;
    } components[] = {
        {"the second component is the composite", composite + 20, 3,
         "BeginChar(OTT1000000000000) ReadChar(0) ReadChar(65535) EndChar"},
        {"the first component is past loca", composite + 12, 9, "BeginChar(OTT1000000000000) ReadChar(0) EndChar"},
    };
    for (const Component& c : components) {
        Face f;
        ttbuild::Set16(f.tables["glyf"], c.at, c.glyph);
        Outline out(f.file());
        ASSERT_EQ(out.download(), 1) << c.what;
        out.dev.take();
        EXPECT_EQ(out.sendGlyph(3), c.trace) << c.what;
    }
}

TEST(TTOutline, InstalledFontsThroughGdi) {
    struct Case {
        const char16_t* family;
        LONG sent;
    } cases[] = {{u"Liberation Sans", 1}, {u"DejaVu Sans", 1}, {u"Nimbus Sans", 0}};  // the last has CFF outlines
    for (const Case& c : cases) {
        PLAT_TTFONT spec = {c.family, 50, 0, 400, FALSE, 0, 600, 600};
        FONTOBJ* fo = PLAT_TTFontCreate(&spec);
        ASSERT_NE(fo, nullptr);
        FontDev dev;
        NTFONTINFO info = fonttest::Info();
        info.fontObj = fo;
        info.metrics = FONTOBJ_pifi(fo);
        JOBFONT* font = InitTTOutlineFont(dev.get(), &info, nullptr);
        ULONG size = 0;
        // The file image comes from the font object and is not freed here, so fo has to outlive
        // the downloads below.
        font->ttFile = FONTOBJ_pvTrueTypeFontFile(fo, &size);
        font->ttFileSize = size;
        DWORD dir;
        EXPECT_EQ(DownloadTTOutlineFont(dev.get(), &info, font, &dir), c.sent) << PLAT_Narrow(c.family);
        if (c.sent) {
            STROBJ* str = PLAT_StrCreate(fo, u"Hi", 2, 0, 0, 0, FALSE);
            dev.take();
            Batch b(dev.get(), u"Hi");
            b.pos[0] = str->pgp[0];
            b.pos[1] = str->pgp[1];
            InitializeBlockOfChars(dev.get(), font, b.chars, 2);
            EXPECT_EQ(PDL_DownloadBlocksOfChars(dev.get(), font, &info, 0, b.chars, 2), 2u);
            const XLStream s = dev.ops();
            EXPECT_TRUE(s.errors.empty());
            // BeginChar, a ReadChar for 'H' and one for 'i', and EndChar. A composite glyph would
            // add operators for its components.
            EXPECT_EQ(s.operators().size(), 4u);
            PLAT_StrDelete(str);
        }
        PLAT_TTFontDelete(fo);
    }
}

TEST(TTOutline, StrokeWeights) {
    // Weights between hundreds count as the next hundred up: 150 gives -4 like 200, and 401 gives
    // 1 like 500. Below 400 the values start at -3, with no -2 or -1 in the table, and the
    // out-of-range weights 0 and 901 give 0, as 400 does.
    struct Case {
        LONG weight, pcl;
    } cases[] = {{100, -5}, {150, -4}, {200, -4}, {300, -3}, {400, 0}, {401, 1}, {500, 1},
                 {600, 2},  {700, 3},  {800, 4},  {900, 5},  {901, 0}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(WinwtToPCLWt(c.weight), c.pcl) << c.weight;
}

}  // namespace
