// The PJL job header: its lines in order, byte for byte, and outside texts
// that cannot break out of their line.
#include "spoolfix.h"

using namespace spltest;

// The calling application as the tests set it.
namespace {
struct FakeApp {
    bool present = false;
    const char16_t* name = nullptr;
    bool hasVersion = false;
    WORD v1 = 0, v2 = 0;
} g_app;
int g_appToken;
}  // namespace

__attribute__((weak)) struct _APPINFO* CALLERID_InitAppInfo(void) {
    return g_app.present ? reinterpret_cast<struct _APPINFO*>(&g_appToken) : nullptr;
}
__attribute__((weak)) BOOL CALLERID_GetModName(struct _APPINFO*, LPWSTR buffer, DWORD* size) {
    if (!g_app.name) return FALSE;
    DWORD n = 0;
    while (g_app.name[n]) n++;
    if (n + 1 > *size) return FALSE;
    for (DWORD i = 0; i <= n; i++) buffer[i] = g_app.name[i];
    *size = n + 1;
    return TRUE;
}
__attribute__((weak)) BOOL CALLERID_GetAppVersion(struct _APPINFO*, WORD* v1, WORD* v2, WORD* v3, WORD* v4) {
    if (!g_app.hasVersion) return FALSE;
    if (v1) *v1 = g_app.v1;
    if (v2) *v2 = g_app.v2;
    return TRUE;
}
__attribute__((weak)) struct _APPINFO* CALLERID_FreeAppInfo(struct _APPINFO*) { return nullptr; }

namespace {

class PjlHeader : public SpoolOut {
protected:
    void TearDown() override {
        g_app = FakeApp{};
        SpoolOut::TearDown();
    }
};

HGLOBAL WideBlock(const std::u16string& s) {
    HGLOBAL h = GlobalAlloc(GHND, (s.size() + 1) * sizeof(WCHAR));
    std::memcpy(GlobalLock(h), s.c_str(), (s.size() + 1) * sizeof(WCHAR));
    GlobalUnlock(h);
    return h;
}

const std::string kStart = "\x1B%-12345X@PJL\n";
const std::string kEmulation = "@PJL COMMENT QuarnPage PCL6 Driver Version 8.0.0915 on WinXP\n";
const std::string kName = "@PJL COMMENT for Spool Printer at 600 by 600 DPI\n";
const std::string kPdd = "@PJL COMMENT PDD Version: 2.1.7\n";
const std::string kRelease = "@PJL COMMENT Driver Release: 050305\n";
const std::string kResolution = "@PJL SET RESOLUTION=600\n";

TEST_F(PjlHeader, LinesInOrderWithoutApplicationOrJobName) {
    SplJob j;
    PDL_WriteJobHeader(j.umpd);
    EXPECT_EQ(j.out(), kStart + kEmulation + kName + kPdd + kRelease + kResolution);
    EXPECT_TRUE(PJL_WriteEnterPDL(j.umpd));
    EXPECT_EQ(j.out(), kStart + kEmulation + kName + kPdd + kRelease + kResolution + "@PJL ENTER LANGUAGE=PCLXL\n");
}

TEST_F(PjlHeader, OrientationTextApplicationAndJobName) {
    SplJob j([](dditest::ModelConfig& m) { m.ansi(SECT_ORIENT_PORTRAIT, {"@PJL SET ORIENTATION = PORTRAIT\n"}); });
    g_app = FakeApp{true, u"WORDPAD", true, 5, 1};
    j.dm->hJobName = WideBlock(u"Quarterly Report");
    PDL_WriteJobHeader(j.umpd);
    GlobalFree(j.dm->hJobName);
    EXPECT_EQ(j.out(), kStart + kEmulation + kName + kPdd + kRelease + "@PJL COMMENT App Vers: WORDPAD 5.1 \n" +
                           "@PJL COMMENT Job Name: Quarterly Report\n" + "@PJL SET ORIENTATION = PORTRAIT\n" +
                           kResolution);
}

TEST_F(PjlHeader, ApplicationLineForms) {
    struct Case {
        FakeApp app;
        const char* line;
    } cases[] = {
        {{true, u"NOTEPAD", false, 0, 0}, "@PJL COMMENT App Vers: NOTEPAD <Unknown Version>\n"},
        {{true, nullptr, false, 0, 0}, "@PJL COMMENT App Vers: <Unknown App> <Unknown Version>\n"},
        {{true, u"CALC", true, 10, 0}, "@PJL COMMENT App Vers: CALC 10.0 \n"},
        {{false, u"CALC", true, 10, 0}, ""},
    };
    SplJob j;
    for (const Case& c : cases) {
        size_t mark = j.out().size();
        g_app = c.app;
        PJL_WriteCallerInfo(j.umpd);
        EXPECT_EQ(j.since(mark), c.line);
    }
}

TEST_F(PjlHeader, EmulationNamesAndLanguages) {
    struct Case {
        WORD emulation;
        const char* name;
        const char* enter;
    } cases[] = {
        {0x0004, "PCL6", "@PJL ENTER LANGUAGE=PCLXL\n"},
        {0x4004, "PCL6", "@PJL ENTER LANGUAGE=PCLXL\n"},
        {0xC004, "PCL6C", "@PJL ENTER LANGUAGE=PCLXL\n"},
        // Protocol-class bits do not change the language.
        {0x1004, "PCL6", "@PJL ENTER LANGUAGE=PCLXL\n"},
        {0xA004, "PCL6C", "@PJL ENTER LANGUAGE=PCLXL\n"},
        {0x0001, "PCL5", "@PJL ENTER LANGUAGE=PCL\n"},
        {0x8002, "PCL5eC", "@PJL ENTER LANGUAGE=PCL\n"},
        {0x0008, "GDI", ""},
        {0x8010, "PSC", ""},
        {0x0020, "????", ""},
    };
    SplJob j;
    for (const Case& c : cases) {
        size_t mark = j.out().size();
        j.dm->emulation = c.emulation;
        PJL_WriteEmulation(j.umpd);
        EXPECT_EQ(PJL_WriteEnterPDL(j.umpd), c.enter[0] != 0) << std::hex << c.emulation;
        EXPECT_EQ(j.since(mark), std::string("@PJL COMMENT QuarnPage ") + c.name + " Driver Version 8.0.0915 on WinXP\n" +
                               c.enter)
            << std::hex << c.emulation;
    }
}

TEST_F(PjlHeader, LongPrinterNameAndLongJobName) {
    SplJob j;
    j.dm->longPrinterName = WideBlock(u"Accounting Floor 3 Colour Laser With A Very Long Name");
    PJL_WriteDriverName(j.umpd);
    GlobalFree(j.dm->longPrinterName);
    j.dm->longPrinterName = 0;
    std::u16string longName(150, u'n');
    j.dm->hJobName = WideBlock(longName);
    PJL_WriteJobName(j.umpd);
    GlobalFree(j.dm->hJobName);
    j.dm->hJobName = 0;
    EXPECT_EQ(j.out(), "@PJL COMMENT for Accounting Floor 3 Colour Laser With A Very Long Name at 600 by 600 DPI\n"
                       "@PJL COMMENT Job Name: " +
                           std::string(99, 'n') + "\n");
}

// A title with CR, LF and ESC stays one comment line, and no universal
// exit reaches the printer from it.
TEST_F(PjlHeader, ControlBytesInOutsideTextsBecomeBlanks) {
    SplJob j;
    j.dm->hJobName = WideBlock(u"Doc\r\n@PJL ENTER LANGUAGE=PS\x1B%-12345X\x7F" u"end");
    g_app = FakeApp{true, u"EVIL\nAPP", false, 0, 0};
    PJL_WriteJobName(j.umpd);
    PJL_WriteCallerInfo(j.umpd);
    GlobalFree(j.dm->hJobName);
    j.dm->hJobName = 0;
    std::string out = j.out();
    EXPECT_EQ(out, "@PJL COMMENT Job Name: Doc  @PJL ENTER LANGUAGE=PS %-12345X end\n"
                   "@PJL COMMENT App Vers: EVIL APP <Unknown Version>\n");
    XLStream s = XL_Parse(out);
    int lines = 0;
    for (const XLItem& it : s.items) lines += it.kind == XLItem::PJL;
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(out.find('\x1B'), std::string::npos);
}

TEST_F(PjlHeader, GrayscaleOnlyForColourJobs) {
    SplJob j;
    j.dm->emulation = 4;
    PDL_WriteJobHeader(j.umpd);
    EXPECT_EQ(j.out().find("GRAYSCALE"), std::string::npos);
}

}  // namespace
