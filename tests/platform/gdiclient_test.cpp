// Printer device contexts and the font families they enumerate: the
// answers Windows gives for bad drivers, printers and handles, the fixed
// family list of NARVO_FONTFAMILIES, and fontconfig's families when it is
// not set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platspool.h"
#include "testutil.h"
#include "wingdi.h"

namespace {

struct Seen {
    std::u16string face;
    DWORD type;
    LONG weight;
};

struct Enumeration {
    std::vector<Seen> seen;
    int stopAfter = -1;  // answer 0 at this call
};

int CALLBACK Record(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD type, LPARAM context) {
    auto* e = reinterpret_cast<Enumeration*>(context);
    e->seen.push_back({std::u16string(lf->lfFaceName), type, tm->tmWeight});
    return (int)e->seen.size() == e->stopAfter ? 0 : 7;
}

class GdiClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PLAT_InstallPrinter(u"DC Printer", u"FILE:", u"DC Driver", u"C:\\DRV\\DC.PDD"));
    }
    void TearDown() override { ::unsetenv("NARVO_FONTFAMILIES"); }
};

const Seen* Find(const std::vector<Seen>& seen, const char16_t* face) {
    for (const Seen& s : seen)
        if (s.face == face) return &s;
    return nullptr;
}

}  // namespace

TEST_F(GdiClientTest, DeviceContextsOnlyOnInstalledPrinters) {
    const struct {
        const char16_t* driver;
        const char16_t* device;
        bool made;
        DWORD error;
    } cases[] = {
        {u"WINSPOOL", u"DC Printer", true, 0},
        {u"winspool", u"dc printer", true, 0},
        {u"WINSPOOL", u"No Printer", false, ERROR_INVALID_PRINTER_NAME},
        {u"WINSPOOL", u"", false, ERROR_INVALID_PRINTER_NAME},
        {u"WINSPOOL", nullptr, false, ERROR_INVALID_PARAMETER},
        {u"DISPLAY", u"DC Printer", false, ERROR_INVALID_PARAMETER},
        {nullptr, u"DC Printer", false, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        HDC hdc = CreateDCW(c.driver, c.device, nullptr, nullptr);
        EXPECT_EQ(hdc != 0, c.made) << (c.device ? PLAT_Narrow(c.device) : "null");
        if (!c.made) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        if (hdc) {
            EXPECT_TRUE(DeleteDC(hdc));
            SetLastError(0);
            EXPECT_FALSE(DeleteDC(hdc));
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
        }
    }
}

TEST_F(GdiClientTest, TheSettingFixesTheFamiliesInNameOrderEachOnce) {
    const std::string longName = "A Family Name Far Longer Than The Field";
    ::setenv("NARVO_FONTFAMILIES", (" Times New Roman ;Arial;;arial;Verdana;" + longName).c_str(), 1);
    HDC hdc = CreateDCW(u"WINSPOOL", u"DC Printer", nullptr, nullptr);
    ASSERT_NE(hdc, 0u);
    Enumeration e;
    EXPECT_EQ(EnumFontFamiliesW(hdc, nullptr, Record, reinterpret_cast<LPARAM>(&e)), 7);
    const std::vector<std::u16string> faces = {W(longName.c_str()).substr(0, LF_FACESIZE - 1), u"Arial",
                                               u"Times New Roman", u"Verdana"};
    ASSERT_EQ(e.seen.size(), faces.size());
    for (size_t i = 0; i < faces.size(); i++) {
        EXPECT_EQ(e.seen[i].face, faces[i]);
        EXPECT_EQ(e.seen[i].type, (DWORD)TRUETYPE_FONTTYPE);
        EXPECT_EQ(e.seen[i].weight, FW_NORMAL);
    }

    // A callback that answers 0 ends the enumeration, and that is the answer.
    Enumeration stop;
    stop.stopAfter = 2;
    EXPECT_EQ(EnumFontFamiliesW(hdc, nullptr, Record, reinterpret_cast<LPARAM>(&stop)), 0);
    EXPECT_EQ(stop.seen.size(), 2u);

    // A name that widens to a NUL ends there; one that is left empty is no
    // family.
    ::setenv("NARVO_FONTFAMILIES", "\xC0;Ari\xC0" "al", 1);
    Enumeration cut;
    EnumFontFamiliesW(hdc, nullptr, Record, reinterpret_cast<LPARAM>(&cut));
    ASSERT_EQ(cut.seen.size(), 1u);
    EXPECT_EQ(cut.seen[0].face, u"Ari");

    // An empty list: no call, answer 1.
    ::setenv("NARVO_FONTFAMILIES", "", 1);
    Enumeration none;
    EXPECT_EQ(EnumFontFamiliesW(hdc, nullptr, Record, reinterpret_cast<LPARAM>(&none)), 1);
    EXPECT_TRUE(none.seen.empty());

    // A family that is not installed has no styles; a bad handle
    // enumerates nothing.
    EXPECT_EQ(EnumFontFamiliesW(hdc, u"No Such Family", Record, reinterpret_cast<LPARAM>(&none)), 1);
    EXPECT_TRUE(none.seen.empty());
    EXPECT_TRUE(DeleteDC(hdc));
    SetLastError(0);
    EXPECT_EQ(EnumFontFamiliesW(hdc, nullptr, Record, reinterpret_cast<LPARAM>(&none)), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_TRUE(none.seen.empty());
}

TEST_F(GdiClientTest, WithoutTheSettingTheFamiliesAreFontconfigs) {
    // The build installs the Liberation fonts (TrueType) and the URW base
    // fonts (CFF and Type 1 only).
    ::unsetenv("NARVO_FONTFAMILIES");
    HDC hdc = CreateDCW(u"WINSPOOL", u"DC Printer", nullptr, nullptr);
    ASSERT_NE(hdc, 0u);
    Enumeration e;
    EnumFontFamiliesW(hdc, nullptr, Record, reinterpret_cast<LPARAM>(&e));
    DeleteDC(hdc);
    const Seen* sans = Find(e.seen, u"Liberation Sans");
    ASSERT_NE(sans, nullptr);
    EXPECT_EQ(sans->type, (DWORD)TRUETYPE_FONTTYPE);
    const Seen* nimbus = Find(e.seen, u"Nimbus Sans");
    ASSERT_NE(nimbus, nullptr);
    EXPECT_EQ(nimbus->type, 0u);
    for (size_t i = 1; i < e.seen.size(); i++)
        EXPECT_LT(lstrcmpiW(e.seen[i - 1].face.c_str(), e.seen[i].face.c_str()), 0);
}
