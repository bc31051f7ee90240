// Text through the print host: the script's font and text commands, and
// whole text jobs whose streams carry printer-font selections, downloaded
// font headers and characters, and the Text operators that use them.
#include "hostfixture.h"
#include "host/print/pages.h"

using namespace hosttest;

namespace {

using HostText = HostPrinters;

std::string ReadError(const std::string& text) {
    std::string err;
    HOSTSCRIPT* s = HOST_ReadScript(text, "t.script", &err);
    HOST_FreeScript(s);
    return s ? "" : err;
}

// A script page of the lines given.
std::vector<HOSTPAGESPEC> ScriptPage(const std::string& name, const std::string& text) {
    const std::string path = NewDir("text-" + name) + "/t.script";
    WriteNativeFile(path, text);
    return {{HOSTPAGE_SCRIPT, path, 1}};
}

std::string FontName(const XLItem* op) {
    const XLAttr* a = op->attr(XLA_FontName);
    return a ? a->value.bytes : "";
}

std::vector<double> TextCodes(const XLItem* op) {
    const XLAttr* a = op->attr(XLA_TextData);
    return a ? a->value.v : std::vector<double>{};
}

TEST(HostTextScript, FontAndTextLinesRead) {
    const char* good[] = {
        "font Courier 12\ntext 10 20 \"Hello\"",
        "font \"DejaVu Sans\" 1000 bold italic angle -90\ntext -5 5 \"a \\\"q\\\" \\\\ # no comment\"  # comment",
        "font \"@DejaVu Sans\" 9 italic bold\ntext 0 0 \"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"",
    };
    for (const char* t : good) EXPECT_EQ(ReadError(t), "") << t;
    EXPECT_EQ(ReadError("font \"\" 12"), "t.script:1: empty face name");
    EXPECT_EQ(ReadError("font \"" + std::string(32, 'x') + "\" 12"), "t.script:1: face name longer than 31 characters");
    EXPECT_EQ(ReadError("font \"a\"b 12"), "t.script:1: a string must be followed by a blank");
    EXPECT_EQ(ReadError("font A 12\ntext 0 0 \"\xED\xA0\x80\""), "t.script:2: string is not UTF-8");  // a surrogate
    EXPECT_EQ(ReadError("font A 12\ntext 0 0 \"\xC0\xAF\""), "t.script:2: string is not UTF-8");      // overlong
}

// One page of a printer font and a TrueType face, printed with outlines and
// with bitmaps.
TEST_F(HostText, TextJobsCarryFontsCharactersAndText) {
    const std::string script =
        "font Courier 12\n"
        "text 300 300 \"AB\"\n"
        "font \"DejaVu Sans\" 14\n"
        "text 300 600 \"Hello\"\n";
    struct Case {
        const char* download;
        const char* prefix;
        size_t headerBytes;  // 0: not checked
    } cases[] = {{"download=outline", "OTT100", 0}, {"download=bitmap", "BTT100", 24}};
    for (const Case& c : cases) {
        JobRun run = RunJob(kPrinter, {c.download}, ScriptPage(c.prefix, script), c.prefix);
        ASSERT_TRUE(run.ok) << run.error.message;
        EXPECT_EQ(Errors(run.stream), "") << c.download;
        auto pages = PageBodies(run.stream);
        ASSERT_EQ(pages.size(), 1u);
        const auto& ops = pages[0];
        // The printer font: its SetFont and its characters as bytes.
        std::vector<const XLItem*> fonts, texts;
        const XLItem *header = nullptr, *readHeader = nullptr, *beginChar = nullptr;
        int readChars = 0;
        for (const XLItem* op : ops) {
            if (op->op == XLOP_SetFont) fonts.push_back(op);
            if (op->op == XLOP_Text) texts.push_back(op);
            if (op->op == XLOP_BeginFontHeader && !header) header = op;
            if (op->op == XLOP_ReadFontHeader && !readHeader) readHeader = op;
            if (op->op == XLOP_BeginChar && !beginChar) beginChar = op;
            readChars += op->op == XLOP_ReadChar;
        }
        ASSERT_EQ(fonts.size(), 2u) << c.download;
        ASSERT_EQ(texts.size(), 2u) << c.download;
        ASSERT_TRUE(header && readHeader && beginChar) << c.download;
        EXPECT_EQ(FontName(fonts[0]).substr(0, 7), "Courier");
        EXPECT_EQ(TextCodes(texts[0]), (std::vector<double>{65, 66}));
        // The downloaded font: header, then characters, then the text.
        EXPECT_EQ(FontName(header).substr(0, 6), c.prefix);
        EXPECT_EQ(FontName(beginChar), FontName(header));
        EXPECT_EQ(FontName(fonts[1]), FontName(header));
        EXPECT_EQ(fonts[1]->num(XLA_SymbolSet), 629);
        EXPECT_LT(header->offset, beginChar->offset);
        EXPECT_LT(beginChar->offset, texts[1]->offset);
        EXPECT_EQ(readChars, 4) << c.download;  // H e l o
        EXPECT_EQ(TextCodes(texts[1]), (std::vector<double>{0, 1, 2, 2, 3}));
        ASSERT_TRUE(readHeader->hasData);
        if (c.headerBytes) {
            ASSERT_EQ(readHeader->data.size(), c.headerBytes);
            EXPECT_EQ(readHeader->data.substr(0, 10), std::string("\x00\x00\x02\x75\xFE\x00\x10\x00\x42\x52", 10));
        } else {
            EXPECT_EQ(readHeader->data.substr(2, 2), std::string("\x02\x75", 2));  // symbol set 629
        }
        // The document's end removes the downloaded font.
        bool removed = false;
        for (const XLItem* op : run.stream.operators())
            removed = removed || (op->op == XLOP_RemoveFont && FontName(op) == FontName(header));
        EXPECT_TRUE(removed) << c.download;
    }
}

// BeginPage leaves the printer without a font: every page selects the
// fonts of its text again, the downloaded characters being sent once.
TEST_F(HostText, EachPageSelectsItsFonts) {
    std::vector<HOSTPAGESPEC> pages = ScriptPage("pages", "font Courier 12\ntext 300 300 \"AB\"\n"
                                                          "font \"DejaVu Sans\" 14\ntext 300 600 \"Hello\"\n");
    pages.push_back(pages[0]);
    JobRun run = RunJob(kPrinter, {"download=outline"}, pages, "pages");
    ASSERT_TRUE(run.ok) << run.error.message;
    EXPECT_EQ(Errors(run.stream), "");
    auto bodies = PageBodies(run.stream);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(Count(bodies[0], XLOP_SetFont), 2);
    EXPECT_EQ(Count(bodies[1], XLOP_SetFont), 2);
    EXPECT_EQ(Count(bodies[0], XLOP_ReadChar), 4);
    EXPECT_EQ(Count(bodies[1], XLOP_ReadChar), 0);
}

// ForceHost leaves no printer fonts: the Courier of the script becomes a
// TrueType face, downloaded. ForceROM is no choice of the sample printer.
TEST_F(HostText, FontMappingSettingsReachTheStream) {
    JobRun host = RunJob(kPrinter, {"font-mapping=ForceHost", "download=outline"},
                         ScriptPage("forcehost", "font Courier 12\ntext 300 300 \"AB\"\n"), "forcehost");
    ASSERT_TRUE(host.ok) << host.error.message;
    EXPECT_EQ(Errors(host.stream), "");
    auto fonts = Ops(host.stream, XLOP_SetFont);
    ASSERT_EQ(fonts.size(), 1u);
    // Outline or bitmap, as the face found allows.
    EXPECT_EQ(FontName(fonts[0]).substr(1, 5), "TT100");
    EXPECT_EQ(Ops(host.stream, XLOP_BeginFontHeader).size(), 1u);

    JobRun rom = RunJob(kPrinter, {"font-mapping=ForceROM"}, Blank(1), "forcerom");
    EXPECT_FALSE(rom.ok);
    EXPECT_EQ(rom.error.code, HOSTEXIT_USAGE);
    HOSTSETTING s;
    HOSTERROR e;
    EXPECT_FALSE(HOST_ParseSetting("download=vector", &s, &e));
    EXPECT_EQ(e.message, "bad value 'vector' for download (outline, bitmap (TrueType fonts))");
}

// A turned line of a printer font keeps its angle and Y spacing through the
// host's glyph positions; the banded poster page draws it in every band.
TEST_F(HostText, TurnedTextAndPosterBands) {
    const std::string script = "font Courier 12 angle 90\ntext 1000 3000 \"ABC\"\n";
    JobRun run = RunJob(kPrinter, {}, ScriptPage("turned", script), "turned");
    ASSERT_TRUE(run.ok) << run.error.message;
    auto texts = Ops(run.stream, XLOP_Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->attr(XLA_XSpacingData), nullptr);
    ASSERT_NE(texts[0]->attr(XLA_YSpacingData), nullptr);
    const auto dy = texts[0]->attr(XLA_YSpacingData)->value.v;
    ASSERT_EQ(dy.size(), 3u);
    EXPECT_EQ(dy[0], -60);  // Courier 12 at 600 dpi: 60 pixels a character, upwards
    EXPECT_EQ(dy[2], 0);
    auto angles = Ops(run.stream, XLOP_SetCharAngle);
    ASSERT_FALSE(angles.empty());
    EXPECT_EQ(angles[0]->num(XLA_CharAngle), 90);

    JobRun poster = RunJob(kPrinter, {"poster=200"}, ScriptPage("poster", script), "poster");
    ASSERT_TRUE(poster.ok) << poster.error.message;
    EXPECT_EQ(Errors(poster.stream), "");
    EXPECT_FALSE(Ops(poster.stream, XLOP_Text).empty());
}

}  // namespace
