// The downloaded-font manager: job font records and their ids, the names,
// code assignment in blocks of 16, the bitmap fonts of a job font, the
// budget and the redefinition of released blocks.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fonttest.h"

namespace {

using fonttest::Batch;
using fonttest::FontDev;
using fonttest::Info;
using fonttest::Trace;

// Distinct characters from 'A' on.
std::u16string Chars(size_t n, char16_t first = 0x100) {
    std::u16string s;
    for (size_t i = 0; i < n; i++) s.push_back((char16_t)(first + i));
    return s;
}

TEST(JobFontNames, DownloadedFontsHaveSixteenCharacterNames) {
    FontDev dev;
    JOBFONT f{};
    struct Case {
        LONG kind, n;
        const char* name;
    } cases[] = {{JOBFONT_BITMAP, 100, "BTT1000000000000"},
                 {JOBFONT_BITMAP, 107, "BTT1070000000000"},
                 {JOBFONT_OUTLINE, 108, "OTT1080000000000"},
                 {JOBFONT_SOFT, 332, "OTT3320000000000"},
                 {JOBFONT_BITMAP, 339, "BTT3390000000000"}};
    for (const Case& c : cases) {
        f.kind = c.kind;
        EXPECT_STREQ(CombineFontName(dev.get(), &f, c.n), c.name);
        EXPECT_STREQ(dev->fontNameBuf, c.name);
    }
}

TEST(JobFontList, IdsGrowthAndTheThirtyFirstFont) {
    FontDev dev;
    struct Step {
        int fonts;  // after this many fonts
        SHORT capacity;
    } steps[] = {{5, 5}, {6, 10}, {11, 15}, {26, 30}, {30, 30}};
    int made = 0;
    for (const Step& s : steps) {
        for (; made < s.fonts; made++) {
            NTFONTINFO info = Info("Face", (DWORD)made + 1);
            JOBFONT* f = InitTTBitmapFont(dev.get(), &info);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->id, 100 + 8 * made);
            EXPECT_EQ(f->needsSelection, 1);
            // Each font has one PCL XL font in the printer.
            if (!f->map->headerSent[0]) {
                f->map->headerSent[0] = 1;
            }
        }
        EXPECT_EQ(dev.state()->count, s.fonts);
        EXPECT_EQ(dev.state()->capacity, s.capacity) << s.fonts;
    }
    // The same font is found again and keeps its id.
    NTFONTINFO again = Info("FACE", 6);  // face names match ignoring case
    EXPECT_EQ(InitTTBitmapFont(dev.get(), &again)->id, 140);
    EXPECT_EQ(dev.state()->count, 30);
    dev.take();
    // The 31st removes all thirty from the printer and starts over at 100.
    NTFONTINFO next = Info("Face", 31);
    JOBFONT* f = InitTTBitmapFont(dev.get(), &next);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->id, 100);
    EXPECT_EQ(dev.state()->count, 1);
    EXPECT_EQ(dev.state()->capacity, 5);
    const XLStream s = dev.ops();
    std::string want;
    for (int i = 0; i < 30; i++) want += std::string(want.empty() ? "" : " ") + "RemoveFont(BTT" + std::to_string(100 + 8 * i) + std::string(10, '0') + ")";
    EXPECT_EQ(Trace(s), want);
}

TEST(JobFontList, OutlineFontsMatchAcrossSizesAndSoftFontsKeepTheirNames) {
    FontDev dev;
    NTFONTINFO a = Info();
    JOBFONT* outline = InitTTOutlineFont(dev.get(), &a, nullptr);
    ASSERT_NE(outline, nullptr);
    outline->needsSelection = 0;
    dev->curDLFontId = outline->id;
    // Another size of the same outline: the same record, to be selected again.
    NTFONTINFO b = a;
    b.sizePoints = 20;
    b.maxIncrement = 200;
    EXPECT_EQ(InitTTOutlineFont(dev.get(), &b, nullptr), outline);
    EXPECT_EQ(outline->info.sizePoints, 20);
    EXPECT_EQ(outline->needsSelection, 1);
    EXPECT_EQ(dev->curDLFontId, -1);
    // Another size of a bitmap font is another font.
    JOBFONT* bitmap = InitTTBitmapFont(dev.get(), &a);
    EXPECT_EQ(InitTTBitmapFont(dev.get(), &b)->id, bitmap->id + 8);
    // A different download method, weight or unique id does not match.
    NTFONTINFO c = a;
    c.weight = 700;
    EXPECT_NE(InitTTOutlineFont(dev.get(), &c, nullptr)->id, 100);
    JOBFONT* soft = InitTTSoftFont(dev.get(), &a);
    const WORD softId = soft->id;
    EXPECT_EQ(InitTTSoftFont(dev.get(), &a)->id, softId);
    EXPECT_EQ(dev.state()->count, 5);
}

TEST(JobFontList, ALongFaceNameIsCutToThirtyTwoCharacters) {
    FontDev dev;
    const char* face = "DejaVu Sans Condensed Bold Oblique";  // 34 characters
    NTFONTINFO info = Info(face);
    EXPECT_EQ(std::strlen(info.faceName), 33u);
    JOBFONT* f = InitTTBitmapFont(dev.get(), &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::string(f->faceName), std::string(face, 32));
    EXPECT_EQ(f->pclName[0], 0);
    // The next text with that face finds it.
    EXPECT_EQ(InitTTBitmapFont(dev.get(), &info), f);
}

TEST(JobFontBlocks, CodesAreAssignedInBlocksOfSixteen) {
    FontDev dev;
    NTFONTINFO info = Info();
    JOBFONT* f = InitTTBitmapFont(dev.get(), &info);
    Batch b(dev.get(), Chars(17));
    InitializeBlockOfChars(dev.get(), f, b.chars, 17);
    EXPECT_EQ(PDL_DownloadBlocksOfChars(dev.get(), f, &info, 0, b.chars, 17), 17u);
    EXPECT_EQ(b.chars[0].code, 0);
    EXPECT_EQ(b.chars[1].code, 1);
    EXPECT_EQ(b.chars[15].code, 15);
    EXPECT_EQ(b.chars[16].code, 16);
    EXPECT_EQ(b.chars[16].charMix->index, 1);
    std::string want = "BeginFontHeader(BTT1000000000000) ReadFontHeader EndFontHeader BeginChar(BTT1000000000000)";
    for (int i = 0; i < 17; i++) want += " ReadChar(" + std::to_string(i) + ")";
    want += " EndChar";
    EXPECT_EQ(Trace(dev.ops()), want);
    EXPECT_EQ(dev.state()->bytesDownloaded, 17u * 10);

    // Known characters cost nothing but the lookup.
    Batch again(dev.get(), Chars(17));
    InitializeBlockOfChars(dev.get(), f, again.chars, 17);
    EXPECT_EQ(again.chars[16].code, 16);
    EXPECT_EQ(PDL_DownloadBlocksOfChars(dev.get(), f, &info, 0, again.chars, 17), 17u);
    EXPECT_EQ(dev.take(), "");
    // A repeated character shares its code and is sent once.
    const std::u16string text = {0x300, 0x300, 0x100};
    Batch mixed(dev.get(), text);
    InitializeBlockOfChars(dev.get(), f, mixed.chars, 3);
    EXPECT_EQ(PDL_DownloadBlocksOfChars(dev.get(), f, &info, 0, mixed.chars, 3), 3u);
    EXPECT_EQ(mixed.chars[0].code, 17);
    EXPECT_EQ(mixed.chars[1].code, 17);
    EXPECT_EQ(mixed.chars[2].code, 0);
    EXPECT_EQ(Trace(dev.ops()), "BeginChar(BTT1000000000000) ReadChar(17) EndChar");
}

TEST(JobFontBlocks, GlyphIndexTextIsKeyedByGlyphHandle) {
    FontDev dev;
    NTFONTINFO info = Info();
    JOBFONT* f = InitTTBitmapFont(dev.get(), &info);
    Batch b(dev.get(), u"\x0005\x0007\x0005", 8, 10, true);
    EXPECT_EQ(b.chars[0].character, 5);
    EXPECT_EQ(b.chars[1].character, 7);
    InitializeBlockOfChars(dev.get(), f, b.chars, 3);
    EXPECT_EQ(PDL_DownloadBlocksOfChars(dev.get(), f, &info, 0, b.chars, 3), 3u);
    EXPECT_EQ(b.chars[2].code, b.chars[0].code);
    EXPECT_EQ(Trace(dev.ops()),
              "BeginFontHeader(BTT1000000000000) ReadFontHeader EndFontHeader BeginChar(BTT1000000000000) ReadChar(0) "
              "ReadChar(1) EndChar");
}

TEST(JobFontBlocks, CodesFrom256GoToTheSecondBitmapFont) {
    FontDev dev;
    NTFONTINFO info = Info();
    JOBFONT* f = InitTTBitmapFont(dev.get(), &info);
    Batch b(dev.get(), Chars(258));
    InitializeBlockOfChars(dev.get(), f, b.chars, 258);
    EXPECT_EQ(PDL_DownloadBlocksOfChars(dev.get(), f, &info, 0, b.chars, 258), 258u);
    EXPECT_EQ(b.chars[256].code, 256);
    const std::string t = Trace(dev.ops());
    const std::string switchTo = "ReadChar(255) EndChar BeginFontHeader(BTT1010000000000) ReadFontHeader EndFontHeader "
                                 "BeginChar(BTT1010000000000) ReadChar(256) ReadChar(257) EndChar";
    EXPECT_NE(t.find(switchTo), std::string::npos) << t;
    EXPECT_EQ(t.rfind(switchTo), t.size() - switchTo.size());
    EXPECT_TRUE(f->map->headerSent[0]);
    EXPECT_TRUE(f->map->headerSent[1]);
    // Runs of printed text stay within one bitmap font.
    const DWORD token = PCL6_SelectSymbolSet(dev.get(), 0, f, &info, &b.chars[255]);
    EXPECT_EQ(token, 0xFFFF0000u);
    EXPECT_EQ(PCL6_CheckSymbolSet(dev.get(), 0, f, &info, &b.chars[254], token), token);
    EXPECT_EQ(PCL6_CheckSymbolSet(dev.get(), 0, f, &info, &b.chars[256], token), 0u);
    EXPECT_EQ(PCL6_SelectSymbolSet(dev.get(), 0, f, &info, &b.chars[256]), 0xFFFF0001u);
    EXPECT_STREQ(f->pclName, "BTT1010000000000");

    // A released block of the first font is emptied in that font, whichever
    // font was selected last.
    dev.state()->budget = dev.state()->bytesDownloaded;
    Batch more(dev.get(), Chars(1, 0x2000));
    InitializeBlockOfChars(dev.get(), f, more.chars, 1);
    EXPECT_EQ(PDL_DownloadBlocksOfChars(dev.get(), f, &info, 0, more.chars, 1), 1u);
    const std::string r = Trace(dev.ops());
    std::string empty = "BeginChar(BTT1000000000000)";
    for (int i = 0; i < 16; i++) empty += " ReadChar(" + std::to_string(i) + ")";
    EXPECT_EQ(r.find(empty + " EndChar"), 0u) << r;
}

TEST(JobFontBudget, ABudgetOf3000ReleasesTheOldestBlockWithEmptyCharacters) {
    FontDev dev;
    dev.state()->budget = 3000;
    NTFONTINFO info = Info();
    info.sizePoints = 10;  // estimate ((100 + 50) x 4 + 124) / 32 x 10 = 220 bytes
    JOBFONT* f = InitTTBitmapFont(dev.get(), &info);
    // Glyphs of 80 x 100 pixels: 1000 bytes each.
    Batch b(dev.get(), u"ABCDE", 80, 100);
    InitializeBlockOfChars(dev.get(), f, b.chars, 5);
    // A, B and C fit; D would pass the budget and waits.
    EXPECT_EQ(PDL_DownloadBlocksOfChars(dev.get(), f, &info, 0, b.chars, 5), 3u);
    EXPECT_EQ(dev.state()->bytesDownloaded, 3000u);
    dev.take();
    // The next pass starts with D: the block of A to C leaves the printer
    // as empty characters, and D takes a fresh block; E lost its slot in
    // the released block and waits for the pass after.
    EXPECT_EQ(PDL_DownloadBlocksOfChars(dev.get(), f, &info, 0, b.chars + 3, 2), 1u);
    const XLStream s = dev.ops();
    EXPECT_EQ(Trace(s), "BeginChar(BTT1000000000000) ReadChar(0) ReadChar(1) ReadChar(2) EndChar "
                        "BeginChar(BTT1000000000000) ReadChar(16) EndChar");
    const std::vector<const XLItem*> ops = s.operators();
    for (int i = 1; i <= 3; i++) {
        EXPECT_EQ(ops[i]->num(163), 10);
        EXPECT_EQ(ops[i]->data, std::string(10, '\0'));
    }
    EXPECT_EQ(b.chars[4].charMix, nullptr);
    EXPECT_EQ(PDL_DownloadBlocksOfChars(dev.get(), f, &info, 0, b.chars + 4, 1), 1u);
    EXPECT_EQ(Trace(dev.ops()), "BeginChar(BTT1000000000000) ReadChar(17) EndChar");
    EXPECT_EQ(b.chars[3].code, 16);
    EXPECT_EQ(dev.state()->bytesDownloaded, 2000u);
    // A, released, is sent again when it is used again.
    Batch a(dev.get(), u"A", 80, 100);
    InitializeBlockOfChars(dev.get(), f, a.chars, 1);
    EXPECT_EQ(a.chars[0].charMix, nullptr);
}

TEST(JobFontBudget, WithoutABudgetNothingIsReleased) {
    FontDev dev;
    EXPECT_EQ(dev.state()->budget, 0xFFFFFFFFu);
    NTFONTINFO info = Info();
    JOBFONT* f = InitTTBitmapFont(dev.get(), &info);
    Batch b(dev.get(), Chars(300), 80, 100);
    InitializeBlockOfChars(dev.get(), f, b.chars, 300);
    EXPECT_EQ(PDL_DownloadBlocksOfChars(dev.get(), f, &info, 0, b.chars, 300), 300u);
    EXPECT_EQ(dev.state()->bytesDownloaded, 300000u);
    const std::string t = Trace(dev.ops());
    EXPECT_EQ(t.find("ReadChar(0) ReadChar(0)"), std::string::npos);
    // At the end of the document every PCL XL font whose header went out
    // is removed.
    PCLClrFontDown(dev.get());
    EXPECT_EQ(Trace(dev.ops()), "RemoveFont(BTT1000000000000) RemoveFont(BTT1010000000000)");
    EXPECT_EQ(dev->jobFonts, 0u);
}

// A pass that must release the block of its first glyph gives that glyph a
// slot in the newest block, above slots that wait for later glyphs of the
// batch; every code printed is defined in the printer all the same.
TEST(JobFontBudget, EveryPrintedCodeIsDefinedAfterAReleaseInsideTheBatch) {
    FontDev dev;
    dev.state()->budget = 1600;  // 14 glyphs of 100 bytes; then the estimate of 264 does not fit
    NTFONTINFO info = Info();
    JOBFONT* f = InitTTBitmapFont(dev.get(), &info);
    Batch b(dev.get(), Chars(19), 8, 100);  // blocks 0 (16 glyphs) and 1 (3 glyphs)
    InitializeBlockOfChars(dev.get(), f, b.chars, 19);
    std::map<int, bool> defined;  // code -> the printer holds a glyph for it
    ULONG done = 0;
    int passes = 0;
    while (done < 19 && passes++ < 20) {
        const ULONG ready = PDL_DownloadBlocksOfChars(dev.get(), f, &info, 0, b.chars + done, 19 - done);
        ASSERT_GE(ready, 1u);
        const XLStream s = dev.ops();
        for (const XLItem* op : s.operators())
            if (op->name() == "ReadChar") defined[(int)op->num(162)] = op->num(163) > 10;
        for (ULONG i = done; i < done + ready; i++)
            EXPECT_TRUE(defined[b.chars[i].code]) << "glyph " << i << ", code " << b.chars[i].code;
        done += ready;
    }
    EXPECT_EQ(done, 19u);
}

TEST(JobFontBudget, MoreNewBlocksThanTheRingHoldsPrintInPasses) {
    FontDev dev;
    NTFONTINFO info = Info();
    JOBFONT* f = InitTTBitmapFont(dev.get(), &info);
    const ULONG n = 16 * 130;
    Batch b(dev.get(), Chars(n), 8, 1);
    InitializeBlockOfChars(dev.get(), f, b.chars, n);
    ULONG done = 0;
    int passes = 0;
    while (done < n && passes < 10) {
        const ULONG k = PDL_DownloadBlocksOfChars(dev.get(), f, &info, 0, b.chars + done, n - done);
        ASSERT_GE(k, 1u);
        // What a pass makes ready is in the printer.
        for (ULONG i = done; i < done + k; i++) {
            ASSERT_NE(b.chars[i].charMix, nullptr) << i;
            EXPECT_LT(b.chars[i].code % 16, b.chars[i].charMix->downloaded) << i;
        }
        done += k;
        passes++;
    }
    EXPECT_EQ(done, n);
    EXPECT_EQ(passes, 2);
}

}  // namespace
