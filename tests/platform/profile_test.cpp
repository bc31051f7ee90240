// The private-profile functions against the answers Windows gives: where a
// bare name lives, names that match ignoring case, key and section lists,
// deletion, cutting to the buffer and the ANSI file encoding.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platspool.h"
#include "testutil.h"

namespace profile_test {
namespace {

std::string readNative(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A list answer (names each terminated) as one string with '|' for each NUL.
std::u16string listOf(const WCHAR* buf, DWORD count) {
    std::u16string out;
    for (DWORD i = 0; i <= count; i++) out += buf[i] ? buf[i] : u'|';
    return out;
}

TEST(Profile, ABareNameLivesInTheWindowsDirectoryWrittenInAnsi) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"SubFonts", u"Arial", u"Helvetica", u"BARE1.INI"));
    ASSERT_TRUE(WritePrivateProfileStringW(u"SubFonts", u"Caf\u00E9", u"Courier \u20AC \u0416", u"BARE1.INI"));
    ASSERT_TRUE(WritePrivateProfileStringW(u"SubFontCount", u"Count", u"2", u"BARE1.INI"));
    // é and € have Windows-1252 bytes; Ж has none and becomes '?'.
    EXPECT_EQ(readNative(RootPath("C:\\WINDOWS\\BARE1.INI")),
              "[SubFonts]\r\nArial=Helvetica\r\nCaf\xE9=Courier \x80 ?\r\n\r\n[SubFontCount]\r\nCount=2\r\n");
    WCHAR buf[64];
    EXPECT_EQ(GetPrivateProfileStringW(u"SubFonts", u"CAF\u00C9", u"", buf, 64, u"C:\\WINDOWS\\bare1.ini"), 11u);
    EXPECT_EQ(std::u16string(buf), u"Courier \u20AC ?");
}

TEST(Profile, SectionAndKeyNamesMatchIgnoringCase) {
    WriteNativeFile(RootPath("C:\\WINDOWS\\CASE.INI"),
                    "[Watermarks]\r\n  Draft = 1,2,\"Arial\"  \r\n; comment=x\r\nQuoted=\"  spaced  \"\r\n");
    WCHAR buf[64];
    EXPECT_EQ(GetPrivateProfileStringW(u"WATERMARKS", u"draft", u"", buf, 64, u"case.ini"), 11u);
    EXPECT_EQ(std::u16string(buf), u"1,2,\"Arial\"");  // blanks trimmed, inner quotes kept
    EXPECT_EQ(GetPrivateProfileStringW(u"watermarks", u"QUOTED", u"", buf, 64, u"CASE.INI"), 10u);
    EXPECT_EQ(std::u16string(buf), u"  spaced  ");  // enclosing quotes removed
    EXPECT_EQ(GetPrivateProfileStringW(u"watermarks", u"; comment", u"none", buf, 64, u"CASE.INI"), 4u);
    // Writing through another spelling replaces the value, keeps the key.
    ASSERT_TRUE(WritePrivateProfileStringW(u"WaterMarks", u"DRAFT", u"9", u"CASE.INI"));
    EXPECT_EQ(GetPrivateProfileStringW(u"Watermarks", nullptr, u"", buf, 64, u"CASE.INI"), 13u);
    EXPECT_EQ(listOf(buf, 13), u"Draft|Quoted||");
    EXPECT_EQ(GetPrivateProfileIntW(u"Watermarks", u"Draft", 0, u"CASE.INI"), 9u);
}

TEST(Profile, NullNamesListKeysAndSections) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"SubFonts", u"Arial", u"Helvetica", u"LIST.INI"));
    ASSERT_TRUE(WritePrivateProfileStringW(u"SubFonts", u"Times", u"Roman", u"LIST.INI"));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"K", u"V", u"LIST.INI"));
    WCHAR buf[64];
    struct {
        const char16_t* section;
        DWORD size;
        DWORD result;
        std::u16string list;
    } cases[] = {
        {u"subfonts", 64, 12, u"Arial|Times||"},
        {u"subfonts", 13, 12, u"Arial|Times||"},  // exactly enough
        {u"subfonts", 12, 10, u"Arial|Time||"},   // cut: size - 2, two terminators
        {u"subfonts", 4, 2, u"Ar||"},
        {u"subfonts", 2, 0, u"||"},
        {nullptr, 64, 15, u"SubFonts|Other||"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::fill(std::begin(buf), std::end(buf), u'#');
        EXPECT_EQ(GetPrivateProfileStringW(c.section, nullptr, u"", buf, c.size, u"LIST.INI"), c.result);
        EXPECT_EQ(listOf(buf, (DWORD)c.list.size() - 1), c.list);
    }
    // A missing section lists nothing: the default, still closed as a list.
    EXPECT_EQ(GetPrivateProfileStringW(u"Missing", nullptr, u"", buf, 64, u"LIST.INI"), 0u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 0);
}

TEST(Profile, NullKeyDeletesTheSectionAndNullValueTheKey) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"SubFontCount", u"Count", u"2", u"DEL.INI"));
    ASSERT_TRUE(WritePrivateProfileStringW(u"SubFonts", u"Arial", u"Helvetica", u"DEL.INI"));
    ASSERT_TRUE(WritePrivateProfileStringW(u"SubFonts", u"Times", u"Roman", u"DEL.INI"));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Watermarks", u"One", u"x", u"DEL.INI"));
    ASSERT_TRUE(WritePrivateProfileStringW(u"subfonts", u"ARIAL", nullptr, u"DEL.INI"));
    WCHAR buf[64];
    EXPECT_EQ(GetPrivateProfileStringW(u"SubFonts", u"Arial", u"gone", buf, 64, u"DEL.INI"), 4u);
    EXPECT_EQ(GetPrivateProfileStringW(u"SubFonts", u"Times", u"", buf, 64, u"DEL.INI"), 5u);
    ASSERT_TRUE(WritePrivateProfileStringW(u"SUBFONTS", nullptr, nullptr, u"DEL.INI"));
    EXPECT_EQ(GetPrivateProfileStringW(u"SubFonts", u"Times", u"gone", buf, 64, u"DEL.INI"), 4u);
    EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, u"", buf, 64, u"DEL.INI"), 24u);
    EXPECT_EQ(listOf(buf, 24), u"SubFontCount|Watermarks||");
    // Deleting what is not there succeeds and creates no file.
    EXPECT_TRUE(WritePrivateProfileStringW(u"SubFonts", nullptr, nullptr, u"NEVER.INI"));
    EXPECT_TRUE(WritePrivateProfileStringW(u"SubFonts", u"Arial", nullptr, u"NEVER.INI"));
    EXPECT_EQ(GetFileAttributesW(u"C:\\WINDOWS\\NEVER.INI"), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"K", u"V", u"DEL.INI"));
}

// A value is cut to size - 1 characters and the answer is size - 1; the
// default likewise, without its trailing blanks.
TEST(Profile, ValuesAndDefaultsAreCutToTheBuffer) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"Fonts", u"Face", u"Courier", u"CUT.INI"));
    struct {
        const char16_t* key;
        const char16_t* def;
        DWORD size;
        DWORD result;
        const char16_t* text;
    } cases[] = {
        {u"Face", u"", 4, 3, u"Cou"},         {u"Face", u"", 8, 7, u"Courier"},
        {u"Face", u"", 7, 6, u"Courie"},      {u"Face", u"", 1, 0, u""},
        {u"Missing", u"Courier", 4, 3, u"Cou"}, {u"Missing", u"Courier  ", 32, 7, u"Courier"},
        {u"Missing", nullptr, 32, 0, u""},    {u"Missing", u"", 32, 0, u""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(PLAT_Narrow(c.key) + " " + std::to_string(c.size));
        WCHAR buf[40];
        std::fill(std::begin(buf), std::end(buf), u'#');
        EXPECT_EQ(GetPrivateProfileStringW(u"Fonts", c.key, c.def, buf, c.size, u"CUT.INI"), c.result);
        EXPECT_EQ(std::u16string(buf), c.text);
        EXPECT_EQ(buf[c.size], u'#');  // nothing written past the size
    }
    WCHAR buf[8];
    EXPECT_EQ(GetPrivateProfileStringW(u"Fonts", u"Face", u"x", buf, 0, u"CUT.INI"), 0u);
    EXPECT_EQ(GetPrivateProfileStringW(u"Fonts", u"Face", u"dflt", buf, 8, u"NOFILE.INI"), 4u);
}

TEST(Profile, IntegersReadAsSignedDecimal) {
    WriteNativeFile(RootPath("C:\\WINDOWS\\INT.INI"),
                    "[DebugFlags]\nJOBTIME=3\nNeg= -7\nTail=12abc\nText=abc\nEmpty=\nPlus=+5\n");
    struct {
        const char16_t* key;
        INT def;
        INT value;
    } cases[] = {
        {u"JOBTIME", 0, 3}, {u"jobtime", 0, 3}, {u"Neg", 0, -7},     {u"Tail", 0, 12},
        {u"Text", 5, 0},    {u"Empty", 5, 5},   {u"Missing", -1, -1}, {u"Plus", 0, 5},
    };
    for (auto& c : cases)
        EXPECT_EQ((INT)GetPrivateProfileIntW(u"DebugFlags", c.key, c.def, u"INT.INI"), c.value) << PLAT_Narrow(c.key);
    EXPECT_EQ((INT)GetPrivateProfileIntW(u"DebugFlags", u"JOBTIME", 7, u"MISSING.INI"), 7);
}

// A file that starts with a UTF-16 byte-order mark is read and kept so.
TEST(Profile, UnicodeFilesStayUnicode) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : std::u16string(u"[S]\r\nK=\u0416\r\n")) {
        bytes += (char)(c & 0xFF);
        bytes += (char)(c >> 8);
    }
    WriteNativeFile(RootPath("C:\\WINDOWS\\UNI.INI"), bytes);
    WCHAR buf[16];
    EXPECT_EQ(GetPrivateProfileStringW(u"S", u"K", u"", buf, 16, u"UNI.INI"), 1u);
    EXPECT_EQ(buf[0], 0x0416);
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"L", u"\u0417", u"UNI.INI"));
    std::string out = readNative(RootPath("C:\\WINDOWS\\UNI.INI"));
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(GetPrivateProfileStringW(u"S", u"L", u"", buf, 16, u"UNI.INI"), 1u);
    EXPECT_EQ(buf[0], 0x0417);
    EXPECT_EQ(GetPrivateProfileStringW(u"S", u"K", u"", buf, 16, u"UNI.INI"), 1u);
    EXPECT_EQ(buf[0], 0x0416);
}

// New keys go at the end of their section, before the blank line that
// separates it from the next.
TEST(Profile, NewKeysJoinTheirSection) {
    WriteNativeFile(RootPath("C:\\WINDOWS\\ORDER.INI"), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    ASSERT_TRUE(WritePrivateProfileStringW(u"a", u"z", u"3", u"ORDER.INI"));
    EXPECT_EQ(readNative(RootPath("C:\\WINDOWS\\ORDER.INI")), "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
}

}  // namespace
}  // namespace profile_test
