// The printer-data readers of the graphics side. The tables are written as
// printer data and read back into blocks of exactly their size, so a read
// past a row or the value is caught by AddressSanitizer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cfgimage.h"
#include "config/drvlib.h"
#include "render/regdata.h"

using namespace cfgimage;

namespace {

// One table row of `units` WCHAR holding text (cut, unterminated when it
// fills the row).
std::u16string Row(const std::u16string& text, size_t units) {
    std::u16string r = text.substr(0, units);
    r.resize(units, u'\0');
    return r;
}

std::string Bytes(const std::u16string& s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2); }

class RegData : public ::testing::Test {
protected:
    void SetUp() override {
        std::string stored = StoredDefault(WINVERSION_WINXP);
        prn_.install(&stored);
    }
    void put(const char16_t* name, const std::string& bytes) {
        ASSERT_EQ(SetPrinterDataW(prn_.h, const_cast<LPWSTR>(name), REG_BINARY,
                                  reinterpret_cast<LPBYTE>(const_cast<char*>(bytes.data())), (DWORD)bytes.size()),
                  0u);
    }
    Printer prn_;
};

}  // namespace

TEST_F(RegData, FindDLFontModes) {
    std::u16string table = Row(u"Arial:1 ArialRegular;2 ArialBold;4 ArialItalic", DLFONT_ROWCCH) +
                           Row(u"Times New Roman:3 TimesWithAVeryLongFontName", DLFONT_ROWCCH) +
                           Row(u"No colon in this row", DLFONT_ROWCCH) +
                           Row(u"Cou:rier:8 CourierBI;16", DLFONT_ROWCCH) +
                           Row(u"Long:1 " + std::u16string(200, u'X'), DLFONT_ROWCCH) +  // no terminator
                           Row(u"Partial:1 P", 50);                                       // not a whole row
    put(u"DLFonts", Bytes(table));
    DWORD size = 0;
    LPBYTE t = CurrentDLFontTable(prn_.h, &size);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(size, table.size() * 2);

    struct Case {
        int mode;
        const char16_t* face;
        DWORD mask;
        const char16_t* text;  // modes 0, 1, 3; NULL: no answer
        int styles;            // mode 2
    } cases[] = {
        {0, u"Arial", 0, u"Arial:1 ArialRegular;2 ArialBold;4 ArialItalic", 0},
        {1, u"Arial", 0, u"1 ArialRegular;2 ArialBold;4 ArialItalic", 0},
        {2, u"Arial", 0, nullptr, 7},
        {3, u"Arial", 2, u"Arial ArialBold", 0},
        {3, u"Arial", 6, u"Arial ArialBold", 0},       // the first field that shares a bit
        {3, u"Arial", 0x102, u"Arial ArialBold", 0},   // only the mask's low byte counts
        {3, u"Arial", 8, nullptr, 0},
        {3, u"Arial", 0x100, nullptr, 0},
        {3, u"Times New Roman", 1, u"Times New Roman TimesWithAVeryL", 0},  // 31 characters at most
        {2, u"Times New Roman", 0, nullptr, 3},
        {0, u"arial", 0, nullptr, 0},  // faces compare exactly
        {0, u"Arial:1 ArialRegular", 0, nullptr, 0},
        {0, u"No colon in this row", 0, nullptr, 0},
        {1, u"Cou", 0, nullptr, 0},  // the face is the text before the last colon
        {1, u"Cou:rier", 0, u"8 CourierBI;16", 0},
        {2, u"Cou:rier", 0, nullptr, 24},
        {3, u"Cou:rier", 16, u"Cou:rier ", 0},  // a field of two characters has no name
        {1, u"Long", 0, nullptr, -1},           // checked below
        {0, u"Partial", 0, nullptr, 0},
        {4, u"Arial", 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << PLAT_Narrow(c.face) << " mask " << c.mask);
        LPVOID got = FindDLFont(t, c.mode, c.face, c.mask, size);
        if (c.styles == -1) {
            ASSERT_NE(got, nullptr);
            // The row that fills its 142 units ends at unit 141.
            EXPECT_EQ(lstrlenW(static_cast<LPCWSTR>(got)), DLFONT_ROWCCH - 1 - 5);
            continue;
        }
        if (c.mode == 2 && c.styles) {
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(*static_cast<BYTE*>(got), c.styles);
            DRVLIB_FreeBlock(got);
            continue;
        }
        if (!c.text) {
            EXPECT_EQ(got, nullptr);
            continue;
        }
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::u16string(static_cast<LPCWSTR>(got)), c.text);
        if (c.mode == 3) DRVLIB_FreeBlock(got);
    }
    EXPECT_EQ(FindDLFont(t, 0, u"Arial", 0, DLFONT_ROWBYTES - 1), nullptr);  // no whole row
    EXPECT_EQ(FindDLFont(nullptr, 0, u"Arial", 0, size), nullptr);
    DRVLIB_FreeBlock(t);
}

TEST_F(RegData, FindTrueTypeSubstScansWholeRowsOfTheGivenSize) {
    const std::u16string full32 = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    std::u16string table = Row(u"Arial", 32) + Row(u"Helvetica", 32) + Row(full32, 32) + Row(full32, 32) +
                           Row(u"Times", 32);  // half a row: the host face only
    put(u"TTSubstTable", Bytes(table));
    DWORD size = 0;
    LPBYTE t = CurrentTrueTypeSubstTable(prn_.h, &size);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(size, 2 * TTSUBST_ROWBYTES + 64);
    struct Case {
        const char16_t* face;
        const char16_t* device;
    } cases[] = {
        {u"Arial", u"Helvetica"},
        {u"arial", nullptr},
        {u"Aria", nullptr},
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},  // terminated at 31
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345 and more", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", nullptr},
        {u"Times", nullptr},  // in the half row past the table's whole rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PLAT_Narrow(c.face));
        LPWSTR got = FindTrueTypeSubst(t, c.face, size);
        if (!c.device) {
            EXPECT_EQ(got, nullptr);
            continue;
        }
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::u16string(got), c.device);
    }
    DRVLIB_FreeBlock(t);

    // An empty row ends the table.
    std::u16string gap = Row(u"", 64) + Row(u"Courier", 32) + Row(u"Letter Gothic", 32);
    put(u"TTSubstTable", Bytes(gap));
    t = CurrentTrueTypeSubstTable(prn_.h, &size);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(FindTrueTypeSubst(t, u"Courier", size), nullptr);
    DRVLIB_FreeBlock(t);
}

TEST_F(RegData, ValuesMissingOrEmptyAreAbsent) {
    DWORD size = 77;
    EXPECT_EQ(GetPrinterDataFromRegistry(prn_.h, REGKEY_DLFONTS, &size), nullptr);
    EXPECT_EQ(size, 0u);
    put(u"DLFonts", std::string());
    size = 77;
    EXPECT_EQ(GetPrinterDataFromRegistry(prn_.h, REGKEY_DLFONTS, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(CurrentDLFontTable(prn_.h, nullptr), nullptr);
    EXPECT_EQ(GetPrinterDataFromRegistry(prn_.h, REGKEY_ROWS, &size), nullptr);
    EXPECT_EQ(GetPrinterDataFromRegistry(prn_.h, -1, &size), nullptr);
    EXPECT_EQ(GetPrinterDataFromRegistry(0, REGKEY_DLFONTS, &size), nullptr);

    EXPECT_EQ(GetByteFromRegistry(prn_.h, REGKEY_WRITEPDLCOMMENT), 0);
    put(u"WritePDLComment", std::string("\x02\x09", 2));
    EXPECT_EQ(GetByteFromRegistry(prn_.h, REGKEY_WRITEPDLCOMMENT), 2);
    EXPECT_EQ(GetDraftFlag(prn_.h), 0);
    put(u"DraftMode", std::string("\x01", 1));
    EXPECT_EQ(GetDraftFlag(prn_.h), 1);
}

// "OldPort" is stored without a terminator; the reader's copy has one.
TEST_F(RegData, PortNameComesBackTerminated) {
    DWORD size = 0;
    EXPECT_EQ(RegGetPortName(prn_.h, &size), nullptr);
    ASSERT_TRUE(RegSavePortName(prn_.h));
    LPWSTR port = RegGetPortName(prn_.h, &size);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(std::u16string(port), u"FILE:");
    EXPECT_EQ(size, 10u);
    DRVLIB_FreeBlock(port);
}
