// Value keywords of the printer description: each keyword with its words,
// its edge cases and its errors, then a whole description of them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/pdd.h"
#include "testutil.h"

namespace {

// The error hook carries no pointer of the test's own, so the recorder reaches the current test's
// list through this global. While it is null, reported codes are dropped.
std::vector<int>* g_codes = nullptr;

// Keeps just the error code, in the order of the reports. The tests compare codes and their
// number, not message texts or positions.
void RecordCode(const char*, int code, LPCWSTR, LONG, const char*, int) {
    if (g_codes) g_codes->push_back(code);
}

// Keyword lines handed to their handlers as the reader does, on a context
// that starts with the reader's defaults.
class Lines {
public:
    // The context is memory locked from the handle, so the handle must exist and be locked before
    // a field can be set. The last step points the global at this object's list, which means one
    // Lines at a time can record. The tests keep to that: the Lines of a loop pass is gone before
    // the next one is made.
    Lines() {
        h = PDD_Startup(0);
        ctx = (PDDCONTEXT*)GlobalLock(h);
        PDD_SetDefaultValues(ctx);
        ctx->fileName = u"C:\\pdd\\lines.pdd";
        ctx->errorHook = RecordCode;
        g_codes = &codes;
    }
    // Takes the steps back in reverse. The global is cleared first because the list dies with this
    // object, and the context is unlocked before its handle is shut down.
    ~Lines() {
        g_codes = nullptr;
        GlobalUnlock(h);
        PDD_Shutdown(h);
    }
    // A copy would shut down the same handle a second time, and the global would still point at
    // the first object's list.
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;

    // One line without its leading "*"; the handler's result, -1 when the
    // keyword is not in the table.
    int Run(const std::string& text) {
        // The text is copied into a writable buffer and given CR, LF and a closing zero. The line
        // end matters to the results: text keywords read up to it, so "Product:" finds an empty
        // text there and not a missing one.
        line.assign(text.begin(), text.end());
        line.push_back('\r');
        line.push_back('\n');
        line.push_back(0);
        char* keyword = PDD_FirstToken(ctx, line.data(), PDD_DELIM_BLANK);
        const PDDKEY* key = keyword ? InterestingKey(keyword) : nullptr;
        // The handler gets only the context and the keyword, so it has to find the words after the
        // keyword from those two. Here -1 stands apart from the 0 and 1 that the tests expect from
        // handlers.
        return key ? key->handler(ctx, keyword) : -1;
    }

    HGLOBAL h = 0;
    // Points into the memory of h and is valid only between the lock in the constructor and the
    // unlock in the destructor.
    PDDCONTEXT* ctx = nullptr;
    std::vector<int> codes;
    // A member and not a local, so the token pointers into it outlive the call. The next Run
    // overwrites it.
    std::vector<char> line;
};

// Flags of a fresh context after PDD_SetDefaultValues. Expected values below are built from it
// with | and & ~, so a handler that touches a bit it should leave alone fails too. Bits 0x10000
// and 0x20000 are already set in it, which is why the ScalingDevice and TranslationDevice cases
// expect them to be cleared.
const DWORD kDefaultFlags = 0x83B800u;

}  // namespace

// "True" in any letter case sets the flag and another word clears it without an error. A line with
// no word returns 1, reports code 1 and leaves the flag as it was.
TEST(PddValue, TrueFalseFlags) {
    struct Case {
        const char* keyword;
        DWORD flag;
    } cases[] = {
        {"ApplyButtonInApps:", PDDF_APPLYINAPPS},     {"ApplyButtonInPrinters:", PDDF_APPLYINPRINTERS},
        {"Collate:", PDDF_COLLATE},                   {"DuplexDevice:", PDDF_DUPLEX},
        {"EnableTextClipping:", PDDF_TEXTCLIPPING},   {"HideROMFonts:", PDDF_HIDEROMFONTS},
        {"StapleDevice:", PDDF_STAPLER},              {"FullBleed:", PDDF_FULLBLEED},
        {"Preview:", PDDF_PREVIEW},                   {"RestrictClientSettings:", PDDF_RESTRICTCLIENT},
        {"LockPaperBindmrgns:", PDDF_LOCKBINDMRGNS},  {"LockPaperBooklet:", PDDF_LOCKBOOKLET},
        {"LockPaperFittosize:", PDDF_LOCKFITTOSIZE},  {"LockPaperNUP:", PDDF_LOCKNUP},
        {"LockPaperZoom:", PDDF_LOCKZOOM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        Lines l;
        const std::string k = c.keyword;
        EXPECT_EQ(l.Run(k + " True"), 0);
        EXPECT_EQ(l.ctx->flags, kDefaultFlags | c.flag);
        EXPECT_EQ(l.Run(k + " no"), 0);
        EXPECT_EQ(l.ctx->flags, kDefaultFlags & ~c.flag);
        EXPECT_EQ(l.Run(k + " tRUE"), 0);
        EXPECT_EQ(l.ctx->flags, kDefaultFlags | c.flag);
        EXPECT_EQ(l.Run(k + " \"True\""), 0);  // a word keeps its quotes
        EXPECT_EQ(l.ctx->flags, kDefaultFlags & ~c.flag);
        // The quoted word has just cleared the flag. It is set again so that the two empty lines
        // below have a set bit to leave alone.
        EXPECT_EQ(l.Run(k + " True"), 0);
        EXPECT_EQ(l.Run(k), 1);  // no word: nothing changes
        EXPECT_EQ(l.Run(k + " \t "), 1);
        EXPECT_EQ(l.ctx->flags, kDefaultFlags | c.flag);
        // The two reports come from the two lines without a word. "no" and the quoted word are
        // accepted silently.
        EXPECT_EQ(l.codes, (std::vector<int>{1, 1}));
    }
}

TEST(PddValue, WordFlags) {
    struct Case {
        std::vector<const char*> lines;
        int lastResult;
        DWORD flags;  // the flags after the lines
    } cases[] = {
        {{"Dithering: Driver", "Dithering: Printer"}, 0, kDefaultFlags | 0x180},
        {{"Dithering: both"}, 0, kDefaultFlags | 0x180},
        {{"Dithering: Printer"}, 0, kDefaultFlags | 0x80},
        {{"Dithering: Driver", "Dithering: None"}, 1, kDefaultFlags | 0x100},
        {{"DefaultDithering: Printer"}, 0, kDefaultFlags | 0x200},
        {{"DefaultDithering: Printer", "DefaultDithering: driver"}, 0, kDefaultFlags},
        {{"DefaultDithering: Printer", "DefaultDithering: Both"}, 1, kDefaultFlags | 0x200},
        {{"LandscapeOrientation: Minus90"}, 0, kDefaultFlags | 0x4},
        {{"LandscapeOrientation: Minus90", "LandscapeOrientation: plus90"}, 0, kDefaultFlags},
        {{"LandscapeOrientation: Minus90", "LandscapeOrientation: Any"}, 0, kDefaultFlags},
        {{"LandscapeOrientation: Minus90", "LandscapeOrientation: Left"}, 1, kDefaultFlags | 0x4},
        {{"FillTraps: Driver"}, 0, kDefaultFlags | 0x80000 | 0x400000},
        {{"FillTraps: Driver", "FillTraps: printer"}, 0, kDefaultFlags | 0x400000},
        {{"FillTraps: \"Driver\" "}, 0, kDefaultFlags | 0x80000 | 0x400000},
        {{"FillTraps: Host"}, 1, kDefaultFlags},
        {{"FillTraps:"}, 1, kDefaultFlags},
        {{"RasterRotation: driver"}, 0, kDefaultFlags | 0x100000 | 0x400000},
        {{"RasterRotation: Driver", "RasterRotation: Printer"}, 0, kDefaultFlags | 0x400000},
        {{"StrokeTraps: Driver"}, 0, kDefaultFlags | 0x200000 | 0x400000},
        {{"StrokeTraps: Printer"}, 0, kDefaultFlags | 0x400000},
        {{"StrokeTraps: \"\""}, 1, kDefaultFlags},
        {{"ScalingDevice: Driver"}, 0, kDefaultFlags},
        {{"ScalingDevice: driver"}, 0, kDefaultFlags & ~0x10000u},
        {{"ScalingDevice: Printer"}, 0, kDefaultFlags & ~0x10000u},
        {{"ScalingDevice: Printer", "ScalingDevice: Driver"}, 0, kDefaultFlags},
        {{"ScalingDevice:"}, 1, kDefaultFlags},
        {{"TranslationDevice: DRIVER"}, 0, kDefaultFlags & ~0x20000u},
        {{"TranslationDevice: Printer", "TranslationDevice: Driver"}, 0, kDefaultFlags},
        {{"LanguageVersion: German"}, 0, kDefaultFlags | 0x400},
        {{"LanguageVersion: German", "LanguageVersion: English"}, 0, kDefaultFlags},
        {{"LanguageVersion: German", "LanguageVersion: Klingon"}, 1, kDefaultFlags | 0x400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.back());
        Lines l;
        int rc = -1;
        for (const char* line : c.lines) rc = l.Run(line);
        EXPECT_EQ(rc, c.lastResult);
        EXPECT_EQ(l.ctx->flags, c.flags);
        // The number of reports covers the whole case, so a line before the last one must not
        // report an error either.
        EXPECT_EQ(l.codes.size(), c.lastResult ? 1u : 0u);
    }
}

// The field starts at 0, "true" in any letter case makes it 3 and another word makes it 1, even
// "Maybe". An empty line returns 1 and keeps the value.
TEST(PddValue, ColorDevice) {
    Lines l;
    EXPECT_EQ(l.ctx->colorDevice, 0);
    EXPECT_EQ(l.Run("ColorDevice: Maybe"), 0);
    EXPECT_EQ(l.ctx->colorDevice, 1);
    EXPECT_EQ(l.Run("ColorDevice: true"), 0);
    EXPECT_EQ(l.ctx->colorDevice, 3);
    EXPECT_EQ(l.Run("ColorDevice: False"), 0);
    EXPECT_EQ(l.ctx->colorDevice, 1);
    EXPECT_EQ(l.Run("ColorDevice:"), 1);
    EXPECT_EQ(l.ctx->colorDevice, 1);
}

// The level word is read in the light of the language already stored, so the same word can give
// different values: "5c" is 0x8001 under pcl5 but 0x4 under pclxl. A word unknown to the language
// still returns 0 and falls back to a plain value, such as 0x2 for pcl5 or 0 for ps. With no
// language stored the line returns 1 and the value stays 0.
TEST(PddValue, LanguageLevelByPrinterLanguage) {
    struct Case {
        const char* language;  // nullptr: no "PrinterLanguage:" line
        const char* level;
        int result;
        LONG emulation;
    } cases[] = {
        {"pcl5", "5c", 0, 0x8001},      {"PCL5", "5EC", 0, 0x8002},    {"pcl5", "5", 0, 0x2},
        {"pcl5", "xlc", 0, 0x2},        {"pclxl", "6c", 0, 0x8004},    {"pcl6", "xlc", 0, 0x8004},
        {"pclxl", "XLC20", 0, 0x8004},  {"pclxl", "xlc21", 0, 0xA004}, {"pclxl", "xlc30", 0, 0x9004},
        {"PclXL", "xl21", 0, 0x2004},   {"pclxl", "xl30", 0, 0x1004},  {"pclxl", "xl", 0, 0x4},
        {"pclxl", "5c", 0, 0x4},        {"gdi", "1x1", 0, 0x8},        {"gdi", "3x1", 0, 0x8008},
        {"gdi", "1X8", 0, 0x8008},      {"gdi", "3x8", 0, 0x8008},     {"gdi", "1x24", 0, 0x8008},
        {"gdi", "2x2", 0, 0},           {"ps", "ps3c", 0, 0x8010},     {"PS", "PS3", 0, 0x10},
        {"ps", "ps2", 0, 0},            {nullptr, "xlc30", 1, 0},      {nullptr, "5c", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language ? c.language : "(none)") + " " + c.level);
        Lines l;
        if (c.language) {
            // Stops the test on failure, since the level check after it means nothing without the
            // language.
            ASSERT_EQ(l.Run(std::string("PrinterLanguage: ") + c.language), 0);
        }
        EXPECT_EQ(l.Run(std::string("LanguageLevel: ") + c.level), c.result);
        EXPECT_EQ(l.ctx->emulation, c.emulation);
    }
    // The order of the two lines matters: a later language keeps the word.
    Lines l;
    ASSERT_EQ(l.Run("PrinterLanguage: pclxl"), 0);
    ASSERT_EQ(l.Run("LanguageLevel: xlc30"), 0);
    ASSERT_EQ(l.Run("PrinterLanguage: ps"), 0);
    EXPECT_EQ(l.ctx->language, 16);
    // Still the value from pclxl with xlc30, although the language is now 16. The next
    // LanguageLevel line replaces it as a whole, so 0x9004 becomes 0x10 with no bits left over.
    EXPECT_EQ(l.ctx->emulation, 0x9004);
    EXPECT_EQ(l.Run("LanguageLevel: ps3"), 0);
    EXPECT_EQ(l.ctx->emulation, 0x10);
    EXPECT_EQ(l.Run("LanguageLevel:"), 1);
    EXPECT_EQ(l.ctx->emulation, 0x10);
}

// "pcl6" and "pclxl" share the value 4. The whole word must match, so "pcl" is refused, and a
// refused or empty word returns 1 and leaves the language at 0.
TEST(PddValue, PrinterLanguage) {
    struct Case {
        const char* word;
        int result;
        LONG language;
    } cases[] = {{"pcl5", 0, 1}, {"PCL6", 0, 4}, {"pclxl", 0, 4}, {"Gdi", 0, 8},
                 {"ps", 0, 16},  {"pcl", 1, 0},  {"escp", 1, 0},  {"", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        Lines l;
        EXPECT_EQ(l.Run(std::string("PrinterLanguage: ") + c.word), c.result);
        EXPECT_EQ(l.ctx->language, c.language);
    }
}

// One line sets three things that must agree: the language id, languageFlag and the
// PDDF_NOTENGLISH bit. The last two are off for English alone.
TEST(PddValue, LanguageVersion) {
    struct Case {
        const char* word;
        BYTE id;
    } cases[] = {{"Czech", 0x05},     {"Danish", 0x06},  {"Dutch", 0x13},   {"English", 0x09}, {"Finnish", 0x0B},
                 {"French", 0x0C},    {"German", 0x07},  {"Italian", 0x10}, {"Norwegian", 0x14},
                 {"Portuguese", 0x16}, {"Russian", 0x19}, {"Spanish", 0x0A}, {"Swedish", 0x1D}, {"sWEDISH", 0x1D},
                 {"GERMAN", 0x07}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        Lines l;
        EXPECT_EQ(l.Run(std::string("LanguageVersion: ") + c.word), 0);
        EXPECT_EQ(l.ctx->languageId, c.id);
        const bool english = c.id == 0x09;
        EXPECT_EQ(l.ctx->languageFlag, english ? 0 : 1);
        EXPECT_EQ((l.ctx->flags & PDDF_NOTENGLISH) != 0, !english);
    }
    // Compares the 12 neighbouring pairs of the 13 entries. Strictly rising order without regard
    // to case also rules out duplicate names.
    for (int i = 1; i < 13; i++) EXPECT_LT(PDD_StrICmp(LangTable[i - 1].name, LangTable[i].name), 0);
    // The high byte 0x07 equals the id expected for German above, and the low byte 1 equals its
    // languageFlag.
    EXPECT_EQ(FindLangVers("german")->value, 0x0701u);
    // The start of a name is not a match, and a null name gives null.
    EXPECT_EQ(FindLangVers("Engl"), nullptr);
    EXPECT_EQ(FindLangVers(nullptr), nullptr);
    Lines l;
    EXPECT_EQ(l.Run("LanguageVersion: Deutsch"), 1);
    EXPECT_EQ(l.Run("LanguageVersion:"), 1);
    // Both refused lines leave the English defaults in place.
    EXPECT_EQ(l.ctx->languageId, 9);
    EXPECT_EQ(l.ctx->languageFlag, 0);
}

// Each row starts from fresh defaults. A number out of range is replaced silently with result 0:
// 40 or 81 printer fonts become 45, and watermark font type 2 becomes -1. Only a missing word
// returns 1. Digits are read up to the first other character, so "80fonts" is 80 and "fast" is 0,
// and a value too large for the field stops at 0x7FFFFFFF.
TEST(PddValue, Numbers) {
    struct Case {
        const char* line;
        int result;
        LONG PDDCONTEXT::*field;
        LONG value;
    } cases[] = {
        {"NumPrinterFonts: 0", 0, &PDDCONTEXT::printerFonts, 0},
        {"NumPrinterFonts: 12", 0, &PDDCONTEXT::printerFonts, 12},
        {"NumPrinterFonts: 45", 0, &PDDCONTEXT::printerFonts, 45},
        {"NumPrinterFonts: 80", 0, &PDDCONTEXT::printerFonts, 80},
        {"NumPrinterFonts: 40", 0, &PDDCONTEXT::printerFonts, 45},
        {"NumPrinterFonts: 81", 0, &PDDCONTEXT::printerFonts, 45},
        {"NumPrinterFonts: 80fonts", 0, &PDDCONTEXT::printerFonts, 80},
        {"NumPrinterFonts:", 1, &PDDCONTEXT::printerFonts, 45},
        {"DefaultWMarkFontType: 0", 0, &PDDCONTEXT::wmFontType, 0},
        {"DefaultWMarkFontType: 1", 0, &PDDCONTEXT::wmFontType, 1},
        {"DefaultWMarkFontType: 2", 0, &PDDCONTEXT::wmFontType, -1},
        {"DefaultWMarkFontType: -5", 0, &PDDCONTEXT::wmFontType, -1},
        {"DefaultWMarkFontType:", 1, &PDDCONTEXT::wmFontType, -1},
        {"Throughput: 60", 0, &PDDCONTEXT::throughput, 60},
        {"Throughput: \"25\"", 0, &PDDCONTEXT::throughput, 25},
        {"Throughput: 99999999999", 0, &PDDCONTEXT::throughput, 0x7FFFFFFF},
        {"Throughput: fast", 0, &PDDCONTEXT::throughput, 0},
        {"Throughput:", 1, &PDDCONTEXT::throughput, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Lines l;
        EXPECT_EQ(l.Run(c.line), c.result);
        EXPECT_EQ(l.ctx->*c.field, c.value);
    }
    struct Pitch {
        const char* line;
        int result;
        // The field is one byte, so 300 is stored as 300 - 256 = 44. Reading stops at the dot,
        // which makes 16.67 into 16.
        BYTE pitch;
    } pitches[] = {{"DefaultFontPitch: 10", 0, 10},
                   {"DefaultFontPitch: 300", 0, 44},
                   {"DefaultFontPitch: 16.67", 0, 16},
                   {"DefaultFontPitch: cpi", 0, 0},
                   {"DefaultFontPitch:", 1, 12}};
    for (const Pitch& p : pitches) {
        SCOPED_TRACE(p.line);
        Lines l;
        EXPECT_EQ(l.Run(p.line), p.result);
        EXPECT_EQ(l.ctx->fontPitch, p.pitch);
    }
}

// The keywords cut their text in different ways. Product and FileVersion take a quoted text or the
// rest of the line, while PlugIn takes one word and keeps its quotes. InsertSheetKey treats an
// empty text as missing and keeps its default. Orientation has a second word that picks the field:
// Portrait in any letter case has its own, and other names such as Upright share otherOrientation.
TEST(PddValue, Texts) {
    struct Case {
        const char* line;
        int result;
        PDDTEXT PDDCONTEXT::*field;
        const char* text;
    } cases[] = {
        {"Product: \"Narvo 60 Laser\"", 0, &PDDCONTEXT::product, "Narvo 60 Laser"},
        {"Product: Narvo 60 Laser", 0, &PDDCONTEXT::product, "Narvo 60 Laser"},  // unquoted: up to the line end
        {"Product: \"Left\" \"Right\"", 0, &PDDCONTEXT::product, "Left"},
        // The line end is text too: a bare keyword stores an empty text.
        {"Product:", 0, &PDDCONTEXT::product, ""},
        {"FileVersion: \"1.0.3\"", 0, &PDDCONTEXT::fileVersion, "1.0.3"},
        {"FileVersion: 2.1 beta", 0, &PDDCONTEXT::fileVersion, "2.1 beta"},
        {"FileVersion: \"\"", 0, &PDDCONTEXT::fileVersion, ""},
        {"PlugIn: NarvoSpl.dll", 0, &PDDCONTEXT::plugIn, "NarvoSpl.dll"},
        {"PlugIn: \"Quoted.dll\"", 0, &PDDCONTEXT::plugIn, "\"Quoted.dll\""},
        {"PlugIn: Two words", 0, &PDDCONTEXT::plugIn, "Two"},
        {"PlugIn:", 1, &PDDCONTEXT::plugIn, ""},
        {"QLMRenderer: QRender", 0, &PDDCONTEXT::renderer, "QRender"},
        {"QLMRenderer:", 1, &PDDCONTEXT::renderer, ""},
        {"InsertSheetKey: \"@PJL SET SHEET = \"  ", 0, &PDDCONTEXT::insertKey, "@PJL SET SHEET = "},
        {"InsertSheetKey: KEY=", 0, &PDDCONTEXT::insertKey, "KEY="},
        {"InsertSheetKey: \"\"", 1, &PDDCONTEXT::insertKey, "NRQPAGESET Insertion = "},
        {"InsertSheetKey:   ", 1, &PDDCONTEXT::insertKey, "NRQPAGESET Insertion = "},
        {"Orientation Portrait: \"ESC&l0O\"", 0, &PDDCONTEXT::portraitOrientation, "ESC&l0O"},
        {"Orientation portrait: \"P\"", 0, &PDDCONTEXT::portraitOrientation, "P"},
        {"Orientation Landscape: \"@PJL L\\nrest\"", 0, &PDDCONTEXT::otherOrientation, "@PJL L\n"},
        {"Orientation Upright: \"U\\n\"", 0, &PDDCONTEXT::otherOrientation, "U\n"},
        {"Orientation Portrait: \"a\\\\n\"", 0, &PDDCONTEXT::portraitOrientation, "a\\\n"},
        {"Orientation Portrait:", 1, &PDDCONTEXT::portraitOrientation, ""},
        {"Orientation Portrait: \"", 0, &PDDCONTEXT::portraitOrientation, ""},
        {"Orientation", 1, &PDDCONTEXT::portraitOrientation, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Lines l;
        EXPECT_EQ(l.Run(c.line), c.result);
        const PDDTEXT& t = l.ctx->*c.field;
        EXPECT_STREQ(t.text, c.text);
        // The stored length leaves out the closing zero and has to follow the text when the
        // backslash-n pair shrinks it.
        EXPECT_EQ(t.length, std::strlen(c.text));
    }
    // Texts keep at most 120 characters.
    Lines l;
    EXPECT_EQ(l.Run("Product: \"" + std::string(150, 'p') + "\""), 0);
    EXPECT_EQ(l.ctx->product.length, 120);
    EXPECT_EQ(std::string(l.ctx->product.text), std::string(120, 'p'));
    // 119 letters and the two characters of the pair make 121, one more than fits.
    EXPECT_EQ(l.Run("Orientation Portrait: \"" + std::string(119, 'o') + "\\n\""), 0);
    EXPECT_EQ(l.ctx->portraitOrientation.length, 120);  // the backslash-n pair is cut to a lone backslash
    // Length 120 alone would not show the order of the steps, since converting first would also
    // give 119 letters and one line feed. The backslash at index 119 proves that the text is cut
    // before it is converted.
    EXPECT_EQ(l.ctx->portraitOrientation.text[119], '\\');
}

// The first backslash-n pair becomes one line feed and the text ends there, so "abc\ndef" loses
// "def". Without a pair the text stays as it is, a lone backslash at the end included.
TEST(PddValue, ConvertLf) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"abc\\ndef", "abc\n"}, {"\\n", "\n"}, {"none", "none"}, {"a\\", "a\\"}, {"x\\n\\n", "x\n"},
                 {"", ""}};
    for (const Case& c : cases) {
        PDDTEXT t;
        txtcpy(&t, c.in);
        convertlf(&t);
        EXPECT_STREQ(t.text, c.out) << c.in;
        EXPECT_EQ(t.length, std::strlen(c.out)) << c.in;
    }
}

// Copies the fixture to the place where the Windows path leads under the test root, then lets the
// reader go through the whole file. The values show how keywords work together, not just one by
// one.
TEST(PddValue, WholeDescription) {
    std::ifstream in(std::string(NARVO_FIXTURES) + "/pdd/values.pdd", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // A fixture that cannot be opened also ends up as an empty string here, so the test stops
    // before it parses nothing.
    ASSERT_FALSE(bytes.str().empty());
    WriteNativeFile(RootPath("C:\\pdd\\values.pdd"), bytes.str());

    HGLOBAL h = PDD_Startup(0);
    PDDCONTEXT* c = (PDDCONTEXT*)GlobalLock(h);
    std::vector<int> codes;
    c->errorHook = RecordCode;
    g_codes = &codes;
    ASSERT_EQ(PDD_ParseFile(h, u"C:\\pdd\\values.pdd"), 0);
    g_codes = nullptr;
    EXPECT_TRUE(codes.empty());
    EXPECT_STREQ(c->product.text, "Fixture Laser 45 PS");
    EXPECT_STREQ(c->fileVersion.text, "2.4.1");
    EXPECT_STREQ(c->plugIn.text, "FixPlug.dll");
    EXPECT_STREQ(c->renderer.text, "FixRender");
    EXPECT_EQ(c->language, 4);
    // This value needs the language line to come before the level line in the description, since a
    // level without a language leaves 0.
    EXPECT_EQ(c->emulation, 0x9004);
    EXPECT_EQ(c->languageId, 7);
    EXPECT_EQ(c->languageFlag, 1);
    EXPECT_EQ(c->colorDevice, 3);
    EXPECT_EQ(c->fontPitch, 44);
    EXPECT_EQ(c->wmFontType, 1);
    EXPECT_EQ(c->printerFonts, 80);
    EXPECT_EQ(c->throughput, 45);
    EXPECT_STREQ(c->insertKey.text, "@PJL SET JOBSHEET = ");
    EXPECT_STREQ(c->portraitOrientation.text, "@PJL SET ORIENTATION = PORTRAIT\n");
    EXPECT_STREQ(c->otherOrientation.text, "@PJL SET ORIENTATION = LANDSCAPE\n");
    // The complete flag word is compared, so a bit that is set but not listed here fails the test
    // as well.
    const DWORD want = PDDF_APPLYINAPPS | PDDF_APPLYINPRINTERS | PDDF_LANDSCAPEMINUS90 | PDDF_TEXTCLIPPING |
                       PDDF_DUPLEX | PDDF_COLLATE | PDDF_HIDEROMFONTS | PDDF_PRINTERDITHER | PDDF_DRIVERDITHER |
                       PDDF_DEFAULTPRINTERDITHER | PDDF_NOTENGLISH | PDDF_LOCKBINDMRGNS | PDDF_STAPLER |
                       PDDF_FILLTRAPS | PDDF_STROKETRAPS | PDDF_LOADBALANCEGIVEN | PDDF_FULLBLEED | PDDF_PREVIEW;
    EXPECT_EQ(c->flags, want);
    // c is not to be used after this point, so all checks on the context stand above it.
    GlobalUnlock(h);
    PDD_Shutdown(h);
}
