// The configuration compiler: header fields, section sizes and the entry
// layouts of every option list, built ids, and failures that leave no
// blocks behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/pdd.h"
#include "config/pddcomp.h"
#include "pddcomp_fixture.h"

using namespace pddcomp_test;

namespace {

// Papers, a tray and a resolution enough to compile, for bodies that test
// something else.
const char* kBase =
    "*PageSize A4: \"A4\"\r\n*PaperDimension A4: \"595 842\"\r\n*ImageableArea A4: \"10 10 585 832\"\r\n"
    "*InputSlot Upper: TRAY1\r\n*Resolution 600dpi: \"600\"\r\n";

// Reads n consecutive LONGs, where from is a byte offset and n counts values, so Longs(b, 44, 11)
// covers bytes 44 to 87. Nothing here compares the range with the vector's length. The block size
// has to be established before the call, as PaperRecordsInTwoRuns does by asserting 176 bytes
// first.
std::vector<LONG> Longs(const std::vector<BYTE>& b, size_t from, size_t n) {
    std::vector<LONG> out;
    for (size_t k = 0; k < n; k++) out.push_back(I32(b.data(), from + 4 * k));
    return out;
}

}  // namespace

// Reads the header by raw byte offset instead of through CFGINFO members, so a change in packing
// or field order fails here even if the code still compiles. Several LONGs sit at odd offsets such
// as 55 and 59, which is why they go through the copying readers I32 and U32.
TEST(PddGetConfig, MinimalDescriptionHeader) {
    Compiled c(ReadFixture("minimal.pdd"));
    ASSERT_TRUE(c.ok);
    const BYTE* b = c.bytes();
    EXPECT_EQ(U32(b, 0), 0u);  // the context handle is gone again
    EXPECT_EQ(U16(b, 4), 36);
    EXPECT_EQ(b[18], 9);
    // Offsets 55 and 59 hold the paper indexes of the custom page and of its alias, as
    // CustomPageFields shows with 2 and 1. Index 0 is a real paper, so "none" has to be -1.
    EXPECT_EQ(I32(b, 55), -1);
    EXPECT_EQ(I32(b, 59), -1);
    EXPECT_EQ(b[95], 12);
    // This is the flag word at offset 96. HeaderFlags uses the same value as its base and checks
    // single keywords as differences from it.
    EXPECT_EQ(U32(b, 96), 0x0083B800u);
    EXPECT_EQ(U32(b, 100), 6u);
    EXPECT_EQ(U32(b, 1592), 45u);
    EXPECT_EQ(I32(b, 1596), -1);
    // No language, no level, reserved fields, no custom page.
    for (size_t at : {6, 10, 14, 19, 23, 27, 31, 35, 39, 43, 47, 51, 63, 67, 71, 75, 79, 83, 87, 91, 104})
        EXPECT_EQ(U32(b, at), 0u) << "offset " << at;
}

// Compares the sections against a table of count, entry size, total size and fixup. Text marked
// with fixup 2 is still ANSI but already has room for its widened form: "A4" needs (2 + 1) x 2 = 6
// bytes and "TRAY1" needs 12. Text with fixup 0 takes one byte a character, so the 23 characters
// in section 38 plus the terminator give 24.
TEST(PddGetConfig, MinimalDescriptionSections) {
    Compiled c(ReadFixture("minimal.pdd"));
    ASSERT_TRUE(c.ok);
    struct Expect {
        int section;
        DWORD count, size, total, fixup;
    } rows[] = {
        {0, 1, 6, 6, 2},   {1, 1, 6, 6, 2},     {2, 1, 88, 88, 0}, {3, 1, 6, 6, 2},   {4, 1, 2, 2, 1},
        {5, 1, 12, 12, 2}, {6, 1, 12, 12, 2},   {7, 1, 12, 12, 2}, {8, 1, 2, 2, 0},   {9, 1, 14, 14, 2},
        {10, 1, 14, 14, 2}, {11, 1, 8, 8, 2},   {12, 1, 8, 8, 0},  {37, 1, 0, 0, 0},  {38, 1, 24, 24, 0},
        {39, 18, 3, 54, 0},
    };
    // Remembers which sections the table covers, so that the second loop can demand that the
    // remaining ones are empty. A section that starts to be filled without a row here is therefore
    // noticed.
    std::vector<bool> listed(SECT_COUNT, false);
    for (const Expect& e : rows) {
        const SECTINFO& s = c.sect(e.section);
        listed[e.section] = true;
        EXPECT_EQ(s.count, e.count) << "section " << e.section;
        EXPECT_EQ(s.entrySize, e.size) << "section " << e.section;
        EXPECT_EQ(s.totalSize, e.total) << "section " << e.section;
        EXPECT_EQ(s.fixup, e.fixup) << "section " << e.section;
        // A block must exist exactly when there are bytes to hold. Section 37 is the special row:
        // it counts one entry of size 0, so it has a count but no handle.
        EXPECT_EQ(s.hSection != 0, e.total != 0) << "section " << e.section;
        EXPECT_EQ(s.lockedMark, 0u) << "section " << e.section;
    }
    // Output bins, media, single texts, fonts, halftones, extents,
    // environment and colour sections stay empty.
    for (int i = 0; i < SECT_COUNT; i++) {
        if (listed[i]) continue;
        const SECTINFO& s = c.sect(i);
        // Adding the five fields lets one comparison cover the whole descriptor; a single field
        // left at a small nonzero value already makes the sum differ from 0.
        EXPECT_EQ(s.count + s.entrySize + s.totalSize + s.hSection + s.fixup, 0u) << "section " << i;
    }
    EXPECT_EQ(AnsiAt(c.sect(0), 0), "A4");
    EXPECT_EQ(AnsiAt(c.sect(7), 0), "TRAY1");
    EXPECT_EQ(AnsiAt(c.sect(38), 0), "NRQPAGESET Insertion = ");
    EXPECT_EQ(Words(c.sect(8)), std::vector<WORD>{1});  // "Upper"
    EXPECT_EQ(Longs(Body(c.sect(12)), 0, 2), (std::vector<LONG>{600, 600}));
}

// Section 2's entry size covers a paper's two records; the block holds the
// portrait run and then the landscape run.
TEST(PddGetConfig, PaperRecordsInTwoRuns) {
    // Wide gives separate portrait and landscape areas and a second portrait area, while Tall
    // gives one area for both orientations and a feed word that is not recognised. Together they
    // exercise the fallbacks of the paper record. Tall is the default although it comes second, so
    // a default index left at 0 would be seen.
    Compiled c(
        "*PageSize Wide/Wide Sheet: \"W\"\r\n*PaperDimension Wide: \"600 400\"\r\n"
        "*ImageableArea Wide.port: \"10 20 590 380 1 2 599 399\"\r\n"
        "*ImageableArea Wide.land: \"30 40 570 360\"\r\n*PaperFeed Wide: LongEdge\r\n"
        "*PageSize Tall: \"T\"\r\n*PaperDimension Tall: \"300 500\"\r\n*ImageableArea Tall: \"5 5 295 495\"\r\n"
        "*PaperFeed Tall: Sideways\r\n*DefaultPageSize: Tall\r\n"
        "*InputSlot Upper: TRAY1\r\n*Resolution 600dpi: \"600\"\r\n");
    ASSERT_TRUE(c.ok);
    const SECTINFO& dims = c.sect(SECT_PAPER_DIMS);
    EXPECT_EQ(dims.count, 2u);
    // A record is 11 LONGs or 44 bytes: width, height, feed, then two areas of four values. The
    // entry size counts the portrait and the landscape record, 2 x 44 = 88, but the two are not
    // adjacent: record i is at 44 x i in the first run and at 88 + 44 x i in the second.
    EXPECT_EQ(dims.entrySize, 88u);
    EXPECT_EQ(dims.totalSize, 176u);
    std::vector<BYTE> b = Body(dims);
    ASSERT_EQ(b.size(), 176u);
    // Values are tenths of a point, and areas are stored as left, top, width, height. The area 10
    // 20 590 380 becomes 100, 200, 5900 - 100 = 5800 and 3800 - 200 = 3600. LongEdge gives the
    // feed value 1.
    EXPECT_EQ(Longs(b, 0, 11), (std::vector<LONG>{6000, 4000, 1, 100, 200, 5800, 3600, 10, 20, 5980, 3970}));
    // The unknown feed word Sideways is stored as -1 instead of stopping the compile. With no
    // second area on the line, the second four values cover the sheet from 0, 0.
    EXPECT_EQ(Longs(b, 44, 11), (std::vector<LONG>{3000, 5000, -1, 50, 50, 2900, 4900, 0, 0, 3000, 5000}));
    // Landscape: pairs exchanged by the reader; no second area, so the sheet.
    EXPECT_EQ(Longs(b, 88, 11), (std::vector<LONG>{6000, 4000, 1, 400, 300, 3200, 5400, 0, 0, 6000, 4000}));
    // Tall's area line has no orientation suffix, so its landscape record at 88 + 44 = 132 equals
    // the portrait one, with nothing exchanged.
    EXPECT_EQ(Longs(b, 132, 11), (std::vector<LONG>{3000, 5000, -1, 50, 50, 2900, 4900, 0, 0, 3000, 5000}));

    EXPECT_EQ(AnsiAt(c.sect(0), 0), "Wide Sheet");
    EXPECT_EQ(AnsiAt(c.sect(1), 0), "Wide");
    // The longest display name, "Wide Sheet", sets the stride for the whole section: (10 + 1) x 2
    // = 22 bytes. "Tall" sits in a slot of the same width.
    EXPECT_EQ(c.sect(0).entrySize, 22u);
    EXPECT_EQ(AnsiAt(c.sect(3), 1), "T");
    for (int s : {0, 1, 2, 3}) EXPECT_EQ(c.sect(s).defaultEntry, 1) << "section " << s;
    EXPECT_EQ(c.sect(SECT_PAPER_ID).defaultEntry, 0);
    // Paper ids are not resolved by the compiler: they stay 0 and the section carries
    // FIXUP_PAPERIDS. Tray ids differ, being final here and marked FIXUP_NONE.
    EXPECT_EQ(Words(c.sect(SECT_PAPER_ID)), (std::vector<WORD>{0, 0}));
    EXPECT_EQ(c.sect(SECT_PAPER_ID).fixup, FIXUP_PAPERIDS);
}

// Mixes known and unknown slot names to show how ids are handed out. The list keeps "upper" and
// "Upper" as two entries because entry names are case-sensitive, whereas the id lookup ignores
// case, so both receive 1.
TEST(PddGetConfig, TrayIds) {
    Compiled c(std::string("*PageSize A4: \"A4\"\r\n*PaperDimension A4: \"595 842\"\r\n"
                           "*ImageableArea A4: \"10 10 585 832\"\r\n*Resolution 600dpi: \"600\"\r\n") +
               "*InputSlot upper: A\r\n*InputSlot Upper: B\r\n*InputSlot Tray3: C\r\n"
               "*InputSlot Manual Feed: D\r\n*InputSlot Tray4: E\r\n*InputSlot casette: F\r\n"
               "*InputSlot uppers: G\r\n*InputSlot AUTOSELECT: H\r\n*DefaultInputSlot: Tray3\r\n");
    ASSERT_TRUE(c.ok);
    // Known names take their Windows bin number, for example 4 for manual feed and 7 for automatic
    // selection. Unknown names are numbered from 256 in file order: Tray3 is 256, Tray4 is 257 and
    // "uppers" is 258, since a name must match as a whole. Known names in between do not use up a
    // number.
    EXPECT_EQ(Words(c.sect(SECT_TRAY_ID)), (std::vector<WORD>{1, 1, 256, 4, 257, 14, 258, 7}));
    EXPECT_EQ(c.sect(SECT_TRAY_ID).fixup, FIXUP_NONE);
    for (int s : {5, 6, 7}) EXPECT_EQ(c.sect(s).defaultEntry, 2) << "section " << s;
    EXPECT_EQ(c.sect(SECT_TRAY_ID).defaultEntry, 0);
}

TEST(PddGetConfig, DriverHalftones) {
    // Alternates built-in and custom halftones so that an id or an offset computed from the list
    // position would come out wrong. The values of Dots stand on a continuation line and must
    // still be read as part of it.
    Compiled c(std::string(kBase) +
               "*DriverDither: MS_Fine\r\n"
               "*CustomDriverDither Dots/Dot Screen: 2 3\r\n  1 2 3 4 5 6\r\n"
               "*DriverDither: NRQ_Gray64\r\n"
               "*CustomDriverDither Lines: 1 2 7 8\r\n"
               "*DefaultDriverDither: NRQ_Gray64\r\n");
    ASSERT_TRUE(c.ok);
    // Built-in names take their table id, 4 and 7. Custom ones are numbered from 257 in their own
    // sequence, so Lines, the fourth entry, gets 258 and not 260.
    EXPECT_EQ(Words(c.sect(SECT_HT_ID)), (std::vector<WORD>{4, 257, 7, 258}));
    EXPECT_EQ(AnsiAt(c.sect(SECT_HT_DISPLAY), 1), "Dot Screen");
    EXPECT_EQ(AnsiAt(c.sect(SECT_HT_NAME), 1), "Dots");
    const SECTINFO& desc = c.sect(SECT_HT_CELLDESC);
    EXPECT_EQ(desc.count, 4u);
    EXPECT_EQ(desc.entrySize, 16u);
    std::vector<BYTE> d = Body(desc);
    ASSERT_EQ(d.size(), 64u);
    // Each descriptor is four LONGs. Built-in halftones leave theirs zero. A custom one holds its
    // two dimensions in reverse order of the line, so "2 3" is stored as 3, 2, and its last LONG
    // is the byte offset of its cells: Lines starts at 6, after the 2 x 3 cells of Dots.
    EXPECT_EQ(Longs(d, 0, 16), (std::vector<LONG>{0, 0, 0, 0, 3, 2, 0, 0, 0, 0, 0, 0, 2, 1, 0, 6}));
    const SECTINFO& cells = c.sect(SECT_HT_CELLS);
    EXPECT_EQ(cells.count, 1u);
    EXPECT_EQ(cells.entrySize, 8u);
    EXPECT_EQ(cells.totalSize, 8u);
    // The cells of both custom halftones are joined in one entry without padding, 6 + 2 = 8 bytes.
    // The offsets in the descriptors are what separates them.
    EXPECT_EQ(Body(cells), (std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8}));
    for (int s : {33, 34, 35, 36}) EXPECT_EQ(c.sect(s).defaultEntry, 2) << "section " << s;
    EXPECT_EQ(cells.defaultEntry, 0);
}

TEST(PddGetConfig, FontMappingAndDownloadIds) {
    Compiled c(std::string(kBase) +
               "*FontMapping: AutoMatchROM\r\n*FontMapping: forcehost\r\n*FontMapping: Suppress/No Fonts\r\n"
               "*FontMapping: AutoMatchHost\r\n*FontMapping: Bogus\r\n*DefaultFontMapping: Suppress\r\n"
               "*DownloadMethod: Bitmap\r\n*DownloadMethod: OUTLINE/As Outlines\r\n"
               "*DefaultDownloadMethod: OUTLINE\r\n");
    ASSERT_TRUE(c.ok);
    // Ids follow the name and not its place in the list, and letter case does not matter. Bogus
    // gets 0, the same id as AutoMatchROM, so an id of 0 alone does not tell an unknown mapping
    // from that one.
    EXPECT_EQ(Words(c.sect(SECT_FONTMAP_ID)), (std::vector<WORD>{0, 1, 4, 5, 0}));
    EXPECT_EQ(AnsiAt(c.sect(SECT_FONTMAP_DISPLAY), 2), "No Fonts");
    for (int s : {26, 27, 28, 29}) EXPECT_EQ(c.sect(s).defaultEntry, 2) << "section " << s;
    // The ids were read from a widened copy; the section itself is still ANSI.
    EXPECT_EQ(c.sect(SECT_FONTMAP_NAME).fixup, FIXUP_ANSINAMES);
    EXPECT_EQ(AnsiAt(c.sect(SECT_FONTMAP_NAME), 1), "forcehost");

    EXPECT_EQ(Words(c.sect(SECT_DLMETHOD_ID)), (std::vector<WORD>{0, 1}));
    EXPECT_EQ(AnsiAt(c.sect(SECT_DLMETHOD_DISPLAY), 1), "As Outlines");
    EXPECT_EQ(c.sect(30).defaultEntry, 1);
    EXPECT_EQ(c.sect(31).defaultEntry, 1);
    EXPECT_EQ(c.sect(32).defaultEntry, 0);
}

// A code spelled in another case is a new entry after the 18 defaults, so it
// wins slot 0; slots past 17 stay empty.
TEST(PddGetConfig, InsertedSheetSlots) {
    // Sends two spellings of one code, a code for the last slot and an unknown name through the
    // compiler. BlankDummy reaches slot 17, while Bogus matches no slot and its text "ZZZ" is
    // dropped.
    Compiled c(std::string(kBase) +
               "*InsertSheetCode NormalPage: \"X1\"\r\n*InsertSheetCode normalpage: \"X2\"\r\n"
               "*InsertSheetCode BlankDummy: \"Q\"\r\n*InsertSheetCode Bogus: \"ZZZ\"\r\n");
    ASSERT_TRUE(c.ok);
    const SECTINFO& s = c.sect(SECT_INSCODES);
    // The count follows the parsed list, 18 defaults plus normalpage and Bogus, and not the number
    // of usable slots. That is why entries 18 and 19 exist but read as empty text.
    EXPECT_EQ(s.count, 20u);
    EXPECT_EQ(AnsiAt(s, 0), "X2");
    EXPECT_EQ(AnsiAt(s, 1), "01");
    EXPECT_EQ(AnsiAt(s, 9), "11");
    EXPECT_EQ(AnsiAt(s, 17), "Q");
    EXPECT_EQ(AnsiAt(s, 18), "");
    EXPECT_EQ(AnsiAt(s, 19), "");
    EXPECT_EQ(s.fixup, FIXUP_NONE);
}

TEST(PddGetConfig, PrintableExtentsInTwoRuns) {
    // Three papers and two resolutions give 3 x 2 = 6 entries of 8 bytes, held once per
    // orientation, hence 96 bytes. P2 at 300dpi has an explicit PagePixels line, which must
    // override the computed pair for that combination and leave its neighbours computed.
    Compiled c(
        "*PageSize P1: \"1\"\r\n*PaperDimension P1: \"72 144\"\r\n*ImageableArea P1: \"1 1 71 143\"\r\n"
        "*PageSize P2: \"2\"\r\n*PaperDimension P2: \"72 144\"\r\n*ImageableArea P2: \"1 1 71 143\"\r\n"
        "*PageSize P3: \"3\"\r\n*PaperDimension P3: \"144 72\"\r\n*ImageableArea P3: \"2 2 142 70\"\r\n"
        "*Resolution 300dpi: \"300\"\r\n*Resolution 600x300dpi: \"600\"\r\n"
        "*PagePixels P2: 300dpi 111 222\r\n*InputSlot Upper: TRAY1\r\n");
    ASSERT_TRUE(c.ok);
    const SECTINFO& s = c.sect(SECT_PAGEPIXELS);
    EXPECT_EQ(s.count, 6u);
    EXPECT_EQ(s.entrySize, 8u);
    EXPECT_EQ(s.totalSize, 96u);
    EXPECT_EQ(s.fixup, FIXUP_NONE);
    std::vector<BYTE> b = Body(s);
    ASSERT_EQ(b.size(), 96u);
    // Entry paper i x 2 + resolution j; portrait pairs, then landscape pairs.
    EXPECT_EQ(Longs(b, 0, 12), (std::vector<LONG>{291, 591, 583, 591, 111, 222, 583, 591, 583, 283, 1166, 283}));
    // Landscape pairs are the portrait pairs exchanged, not computed again with the other axis's
    // dpi. The explicit 111, 222 is exchanged in the same way.
    EXPECT_EQ(Longs(b, 48, 12), (std::vector<LONG>{591, 291, 591, 583, 222, 111, 591, 583, 283, 583, 283, 1166}));
}

// Colour maps and spaces hold the internal name first, the display name
// second.
TEST(PddGetConfig, ColourMapsSpacesAndPrinterHalftones) {
    Compiled c(std::string(kBase) +
               "*ColorMap Vivid/Vivid Colours: \"VIVID\"\r\n*ColorMap Gray/Grayscale: \"GRAY\"\r\n"
               "*GrayscaleMap: Gray\r\n*DefaultColorMap: Gray\r\n"
               "*ColorSpace sRGB/Standard RGB: \"SRGB\"\r\n*ColorSpace Device: \"DEV\"\r\n"
               "*DefaultColorSpace: Device\r\n"
               "*PrinterDither Fine/Fine Halftone: \"FINE\"\r\n*DefaultPrinterDither: Fine\r\n");
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(AnsiAt(c.sect(43), 0), "Vivid");
    EXPECT_EQ(AnsiAt(c.sect(44), 0), "Vivid Colours");
    EXPECT_EQ(AnsiAt(c.sect(45), 1), "GRAY");
    // GrayscaleMap marks an existing map instead of adding one, so Gray holds 1 and Vivid 0. These
    // are WORDs and not text, which is why section 46 is the one in this range without a name
    // fixup.
    EXPECT_EQ(Words(c.sect(46)), (std::vector<WORD>{0, 1}));
    for (int s : {43, 44, 45, 46}) EXPECT_EQ(c.sect(s).defaultEntry, 1) << "section " << s;
    EXPECT_EQ(AnsiAt(c.sect(47), 0), "sRGB");
    EXPECT_EQ(AnsiAt(c.sect(48), 0), "Standard RGB");
    EXPECT_EQ(AnsiAt(c.sect(48), 1), "Device");
    EXPECT_EQ(AnsiAt(c.sect(49), 1), "DEV");
    for (int s : {47, 48, 49}) EXPECT_EQ(c.sect(s).defaultEntry, 1) << "section " << s;
    // Printer halftones go the other way round from maps and spaces: the display name is in
    // section 50 and the internal name in 51.
    EXPECT_EQ(AnsiAt(c.sect(50), 0), "Fine Halftone");
    EXPECT_EQ(AnsiAt(c.sect(51), 0), "Fine");
    EXPECT_EQ(AnsiAt(c.sect(52), 0), "FINE");
    for (int s = 43; s <= 52; s++) EXPECT_EQ(c.sect(s).fixup, s == 46 ? FIXUP_NONE : FIXUP_ANSINAMES) << s;
}

TEST(PddGetConfig, OutputBinsMediaAndSingleTexts) {
    Compiled c(std::string(kBase) +
               "*OutputBin Upper/Face Down: UPPER\r\n*OutputBin Lower/Face Up: LOWER\r\n"
               "*PageStackOrder Lower: Reverse\r\n*StapleDirection Lower: FromBottom\r\n"
               "*DefaultOutputBin: Lower\r\n*MediaType Plain/Plain Paper: 1 \"PLAIN\"\r\n"
               "*Product: \"Demo 60\"\r\n*FileVersion: \"1.2\"\r\n*PlugIn: Plug.dll\r\n"
               "*QLMRenderer: Render.dll\r\n*Orientation Portrait: \"P\\n\"\r\n*Orientation Landscape: \"LAND\"\r\n");
    ASSERT_TRUE(c.ok);
    // Lower combines BINF_REVERSE and BINF_STAPLEBOTTOM into 3. Upper has no stacking or stapling
    // line and still gets a WORD of 0, so the flags stay parallel to the names.
    EXPECT_EQ(Words(c.sect(SECT_DBIN_FLAGS)), (std::vector<WORD>{0, 3}));
    for (int s : {16, 17, 18, 19}) EXPECT_EQ(c.sect(s).defaultEntry, 1) << "section " << s;
    EXPECT_EQ(AnsiAt(c.sect(16), 1), "Face Up");
    EXPECT_EQ(AnsiAt(c.sect(22), 0), "PLAIN");
    EXPECT_TRUE(U32(c.bytes(), 96) & CFGF_STAPLER);
    struct {
        int section;
        const char* text;
        DWORD size, fixup;
    } singles[] = {{13, "Demo 60", 8, 0},  {14, "1.2", 4, 0},          {15, "Plug.dll", 18, 2},
                   {23, "P\n", 3, 0},      {24, "LAND", 5, 0},         {25, "Render.dll", 22, 2}};
    for (const auto& s : singles) {
        EXPECT_EQ(c.sect(s.section).count, 1u) << s.section;
        EXPECT_EQ(c.sect(s.section).entrySize, s.size) << s.section;
        EXPECT_EQ(c.sect(s.section).fixup, s.fixup) << s.section;
        EXPECT_EQ(AnsiAt(c.sect(s.section), 0), s.text) << s.section;
    }
}

// Each case adds one keyword to the same base and compares the entire flag word, so a side effect
// on another bit fails too. Some keywords clear a default bit, such as LockPaperBooklet: False.
// Some set two, as FillTraps: Driver also turns on the bit of RasterRotation: Printer.
// DefaultDithering: Printer counts when Dithering is Printer and is ignored when it is Driver.
TEST(PddGetConfig, HeaderFlags) {
    const DWORD base = 0x0083B800u;
    struct Case {
        const char* lines;
        DWORD flags;
    } cases[] = {
        {"*ApplyButtonInApps: True", base | 0x1},
        {"*ApplyButtonInPrinters: True", base | 0x2},
        {"*HideROMFonts: True", base | 0x4},
        {"*Dithering: Printer", base | 0x8},
        {"*Dithering: Driver", base | 0x10},
        {"*Dithering: Printer\r\n*DefaultDithering: Printer", base | 0x8 | 0x20},
        {"*Dithering: Driver\r\n*DefaultDithering: Printer", base | 0x10},
        {"*DuplexDevice: True", base | 0x40},
        {"*Collate: True", base | 0x80},
        {"*LanguageVersion: German", base | 0x100},
        {"*EnableTextClipping: True", base | 0x200},
        {"*LandscapeOrientation: Minus90", base | 0x400},
        {"*LockPaperBooklet: False", base & ~0x800u},
        {"*LockPaperBindmrgns: True", base | 0x4000},
        {"*ScalingDevice: driver", base & ~0x10000u},
        {"*StapleDevice: True", base | 0x40000},
        {"*FillTraps: Driver", base | 0x80000 | 0x400000},
        {"*RasterRotation: Printer", base | 0x400000},
        {"*StrokeTraps: Driver", base | 0x200000 | 0x400000},
        {"*RestrictClientSettings: False", base & ~0x800000u},
        {"*FullBleed: True", base | 0x1000000},
        {"*Preview: True", base | 0x2000000},
        {"*ColorDevice: True", base | 0x4000000},
        {"*ColorDevice: False", base},
    };
    for (const Case& k : cases) {
        Compiled c(std::string(kBase) + k.lines + "\r\n");
        ASSERT_TRUE(c.ok) << k.lines;
        EXPECT_EQ(U32(c.bytes(), 96), k.flags) << k.lines;
    }
}

TEST(PddGetConfig, ScalarHeaderFields) {
    Compiled c(std::string(kBase) +
               "*PrinterLanguage: pclxl\r\n*LanguageLevel: xlc30\r\n*LanguageVersion: Swedish\r\n"
               "*DefaultFontPitch: 10\r\n*Throughput: 60\r\n*NumPrinterFonts: 80\r\n*DefaultWMarkFontType: 1\r\n");
    // These values replace the ones MinimalDescriptionHeader finds at the same offsets, for
    // example pitch 10 for 12 at byte 95. Byte 18 takes the Windows primary language id, 0x1D for
    // Swedish.
    ASSERT_TRUE(c.ok);
    const BYTE* b = c.bytes();
    EXPECT_EQ(U32(b, 10), 4u);
    EXPECT_EQ(U32(b, 14), 0x9004u);
    EXPECT_EQ(b[18], 0x1D);
    EXPECT_EQ(b[95], 10);
    EXPECT_EQ(U32(b, 100), 60u);
    EXPECT_EQ(U32(b, 1592), 80u);
    EXPECT_EQ(I32(b, 1596), 1);
}

// Margins are held left, top, right, bottom and stored left, right, top,
// bottom.
TEST(PddGetConfig, CustomPageFields) {
    Compiled c(std::string(kBase) +
               "*PageSize UserSize: \"CUSTOM\"\r\n*PaperDimension UserSize: \"595 842\"\r\n"
               "*ImageableArea UserSize: \"12 12 583 830\"\r\n"
               "*CustomPageSize Custom/Custom Size: \"90 144 612 1008\"\r\n*DefaultCustomPageSize: 500 700\r\n"
               "*CustomPageMargins: 10 20 30 40 1 2 3 4\r\n*CustomPageAlias: UserSize\r\n");
    ASSERT_TRUE(c.ok);
    const BYTE* b = c.bytes();
    // A4 is paper 0 and UserSize paper 1, so the custom page is added as paper 2 and the alias
    // refers to 1.
    EXPECT_EQ(I32(b, 55), 2);
    EXPECT_EQ(I32(b, 59), 1);
    std::vector<LONG> limits;
    for (size_t at = 31; at <= 51; at += 4) limits.push_back(I32(b, at));
    // The six LONGs from offset 31 are minimum width and height, maximum width and height, then
    // the default size, in tenths of a point.
    EXPECT_EQ(limits, (std::vector<LONG>{900, 1440, 6120, 10080, 5000, 7000}));
    std::vector<LONG> margins;
    for (size_t at = 63; at <= 91; at += 4) margins.push_back(I32(b, at));
    EXPECT_EQ(margins, (std::vector<LONG>{100, 300, 200, 400, 10, 30, 20, 40}));
    EXPECT_EQ(AnsiAt(c.sect(0), 2), "Custom Size");
}

// Each body lacks one list that a configuration needs. The compile must then fail as a whole:
// sections already built are released and their descriptors cleared, while the header remains.
TEST(PddGetConfig, DescriptionsThatCannotCompile) {
    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        {"no input slot",
         "*PageSize A4: \"A4\"\r\n*PaperDimension A4: \"595 842\"\r\n*ImageableArea A4: \"10 10 585 832\"\r\n"
         "*Resolution 600dpi: \"600\"\r\n*OutputBin Upper: UPPER\r\n"},
        {"no resolution",
         "*PageSize A4: \"A4\"\r\n*PaperDimension A4: \"595 842\"\r\n*ImageableArea A4: \"10 10 585 832\"\r\n"
         "*InputSlot Upper: TRAY1\r\n"},
        {"no paper", "*InputSlot Upper: TRAY1\r\n*Resolution 600dpi: \"600\"\r\n"},
    };
    for (const Case& k : cases) {
        LONG before = PLAT_GlobalLiveBlocks();
        {
            // The inner scope makes the destructor of Compiled run before the live blocks are
            // counted again, so the configuration block itself is not taken for a leak.
            Compiled c(k.body);
            EXPECT_FALSE(c.ok) << k.what;
            for (int i = 0; i < SECT_COUNT; i++) {
                EXPECT_EQ(c.sect(i).hSection, 0u) << k.what << " section " << i;
                EXPECT_EQ(c.sect(i).totalSize, 0u) << k.what << " section " << i;
            }
            // The header is written all the same.
            EXPECT_EQ(U16(c.bytes(), 4), 36) << k.what;
            EXPECT_EQ(U32(c.bytes(), 0), 0u) << k.what;
        }
        EXPECT_EQ(PLAT_GlobalLiveBlocks(), before) << k.what;
    }
}

// Every allocation and every lock that the compiler makes may fail: it then
// reports failure (or, for the private name copies, leaves ids 0) and keeps
// nothing allocated or locked.
TEST(PddGetConfig, MemoryFailuresLeaveNoBlocks) {
    // The description is written once and parsed afresh for each round. Parsing happens before a
    // failure is armed, so the k-th allocation or lock is counted within PDD_GetConfig alone.
    WriteNativeFile(RootPath("C:\\cfgtest\\mem.pdd"),
                    std::string("*PDD-NRQ: 1.0\r\n") + kBase + "*FontMapping: ForceHost\r\n*OutputBin Upper: U\r\n");
    for (int seam = 0; seam < 2; seam++) {
        int failures = 0;
        bool succeeded = false;
        for (int k = 1; k <= 200 && !succeeded; k++) {
            HGLOBAL hCfg = DDIStartup(0);
            auto* cfg = static_cast<CFGINFO*>(GlobalLock(hCfg));
            PDD_LockReader();
            HGLOBAL hCtx = PDD_Startup(0);
            ASSERT_EQ(PDD_ParseFile(hCtx, u"C:\\cfgtest\\mem.pdd"), 0);
            // PDD_GetConfig takes the parsed description from this field, so it must be set before
            // the call. The test keeps hCtx as well, to shut the context down itself afterwards.
            cfg->hContext = hCtx;
            LONG before = PLAT_GlobalLiveBlocks();
            if (seam == 0)
                PLAT_FailAllocAt(k);
            else
                PLAT_FailLockAt(k);
            BOOL ok = PDD_GetConfig(hCfg);
            // Both counters are disarmed before the cleanup, because a k that was not reached
            // would otherwise strike a later allocation or lock.
            PLAT_FailAllocAt(0);
            PLAT_FailLockAt(0);
            if (ok) {
                succeeded = true;
            } else {
                failures++;
                // Blocks are compared after a failed run, since a successful one rightly leaves
                // its section blocks behind until FreeSectionHandles.
                EXPECT_EQ(PLAT_GlobalLiveBlocks(), before) << "seam " << seam << " k " << k;
            }
            for (int i = 0; i < SECT_COUNT; i++) EXPECT_EQ(cfg->sections[i].lockedMark, 0u) << k << " " << i;
            FreeSectionHandles(cfg->sections, SECT_COUNT);
            PDD_Shutdown(hCtx);
            PDD_UnlockReader();
            GlobalUnlock(hCfg);
            GlobalFree(hCfg);
        }
        EXPECT_TRUE(succeeded) << "seam " << seam;
        // Guards against a test that passes without testing: if the armed failures never took
        // effect, the first round would succeed and this count would be 0.
        EXPECT_GT(failures, 0) << "seam " << seam;
    }
}

// Lookups ignore case and match whole names, so "form" does not find "formsource". The answer for
// an unknown name differs by table: 256 for trays and halftones, 0 for download methods, and 18,
// one past the last slot, for inserted sheets. Callers have to know which value means "not found".
TEST(PddGetConfig, IdTables) {
    EXPECT_EQ(PDD_GetWinTray(u"Large Capacity"), 11);
    EXPECT_EQ(PDD_GetWinTray(u"formsource"), 15);
    EXPECT_EQ(PDD_GetWinTray(u"form"), 256);
    EXPECT_EQ(PDD_GetIntMonoDither(u"lj_highcontrast"), 1);
    EXPECT_EQ(PDD_GetIntMonoDither(u"PS_Cluster"), 6);
    EXPECT_EQ(PDD_GetIntMonoDither(u"PS_Clusters"), 256);
    EXPECT_EQ(GetFontMappingID(u"usersub"), 3);
    EXPECT_EQ(GetFontMappingID(u"ForceROM"), 2);
    EXPECT_EQ(GetDownloadMethodID(u"outline"), 1);
    EXPECT_EQ(GetDownloadMethodID(u"Outlines"), 0);
    EXPECT_EQ(getInsCodeIndex("duplexfrontmagsort"), 16);
    EXPECT_EQ(getInsCodeIndex("SimplexPrinted"), 11);
    EXPECT_EQ(getInsCodeIndex("Simplex"), 18);
}
