// The PJL job header: its lines in order, byte for byte, and outside texts
// that cannot break out of their line.
#include "spoolfix.h"
#include "compstui.h"
#include "shared/base/appinfo.h"
#include "testutil.h"
#include "winver.h"

using namespace spltest;

namespace {

void Put16(std::string& b, size_t at, uint16_t v) {
    b[at] = (char)(v & 0xFF);
    b[at + 1] = (char)(v >> 8);
}
void Put32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + (size_t)i] = (char)((v >> (8 * i)) & 0xFF);
}

// A PE32 image whose resource section (RVA 0x1000, file offset 0x200) holds
// one version resource with the given product version (major.minor).
std::string ProgramImage(WORD major, WORD minor) {
    std::string b(0x200 + 0x58 + 92, '\0');
    b[0] = 'M', b[1] = 'Z';
    Put32(b, 0x3C, 64);
    std::memcpy(&b[64], "PE\0\0", 4);
    const size_t coff = 68, opt = coff + 20;
    Put16(b, coff + 0, 0x14C);
    Put16(b, coff + 2, 1);     // one section
    Put16(b, coff + 16, 224);  // optional header with 16 data directories
    Put16(b, opt, 0x10B);
    Put32(b, opt + 96 + 16, 0x1000);  // data directory 2: resources
    Put32(b, opt + 96 + 20, 0x58 + 92);
    const size_t sect = opt + 224;
    std::memcpy(&b[sect], ".rsrc", 5);
    Put32(b, sect + 8, 0x58 + 92);
    Put32(b, sect + 12, 0x1000);
    Put32(b, sect + 16, 0x58 + 92);
    Put32(b, sect + 20, 0x200);
    const size_t r = 0x200;
    Put16(b, r + 14, 1);  // type directory: RT_VERSION
    Put32(b, r + 16, 16);
    Put32(b, r + 20, 0x80000018u);
    Put16(b, r + 0x18 + 14, 1);  // name directory
    Put32(b, r + 0x18 + 16, 1);
    Put32(b, r + 0x18 + 20, 0x80000030u);
    Put16(b, r + 0x30 + 14, 1);  // language directory
    Put32(b, r + 0x30 + 16, 0x409);
    Put32(b, r + 0x30 + 20, 0x48);
    Put32(b, r + 0x48, 0x1000 + 0x58);  // data entry
    Put32(b, r + 0x48 + 4, 92);
    const size_t v = r + 0x58;  // VS_VERSIONINFO
    Put16(b, v, 92);
    Put16(b, v + 2, 52);
    const char16_t key[] = u"VS_VERSION_INFO";
    std::memcpy(&b[v + 6], key, sizeof key);
    const uint32_t fixed[13] = {VS_FFI_SIGNATURE, 0x10000, 0x00010000, 0, ((uint32_t)major << 16) | minor, 0, 0, 0,
                                4, 1, 0, 0, 0};
    std::memcpy(&b[v + 40], fixed, sizeof fixed);
    return b;
}

// The calling program: the file name the process reports, and what lies in
// that file under the root (a program image with a version, other bytes, or
// nothing).
enum class Kind { Versioned, NoVersionInfo, Missing };
struct Program {
    std::u16string path;  // Windows path
    Kind kind = Kind::Missing;
    WORD major = 0, minor = 0;
};

void UseProgram(const Program& p) {
    if (p.kind != Kind::Missing)
        WriteNativeFile(PLAT_MapPath(p.path.c_str()),
                        p.kind == Kind::Versioned ? ProgramImage(p.major, p.minor) : std::string("not a program"));
    PLAT_SetProgramFileName(p.path.c_str());
}

class PjlHeader : public SpoolOut {
protected:
    void TearDown() override {
        PLAT_SetProgramFileName(nullptr);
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
    UseProgram({u"C:\\APPS\\WORDPAD", Kind::Versioned, 5, 1});
    j.dm->hJobName = WideBlock(u"Quarterly Report");
    PDL_WriteJobHeader(j.umpd);
    GlobalFree(j.dm->hJobName);
    EXPECT_EQ(j.out(), kStart + kEmulation + kName + kPdd + kRelease + "@PJL COMMENT App Vers: WORDPAD 5.1 \n" +
                           "@PJL COMMENT Job Name: Quarterly Report\n" + "@PJL SET ORIENTATION = PORTRAIT\n" +
                           kResolution);
}

// The process reports the program's file name; its version resource gives
// the two numbers. A program without version information gets no line at
// all, as no application record is made for it.
TEST_F(PjlHeader, ApplicationLineForms) {
    const std::u16string name39 = u"C:\\APPS\\" + std::u16string(39, u'w');
    const std::u16string name40 = u"C:\\APPS\\" + std::u16string(40, u'w');
    const std::u16string longPath = u"C:\\" + std::u16string(520, u'd') + u"\\CALC";
    struct Case {
        Program program;
        std::string line;
    } cases[] = {
        {{u"C:\\APPS\\CALC", Kind::Versioned, 10, 0}, "@PJL COMMENT App Vers: CALC 10.0 \n"},
        {{u"C:\\APPS\\SHEET", Kind::Versioned, 65535, 12}, "@PJL COMMENT App Vers: SHEET 65535.12 \n"},
        // The name is read into 40 characters with its terminator.
        {{name39, Kind::Versioned, 3, 2}, "@PJL COMMENT App Vers: " + std::string(39, 'w') + " 3.2 \n"},
        {{name40, Kind::Versioned, 3, 2}, "@PJL COMMENT App Vers: <Unknown App> 3.2 \n"},
        {{u"C:\\APPS\\NOTEPAD", Kind::NoVersionInfo}, ""},
        {{u"C:\\APPS\\GONE", Kind::Missing}, ""},
        // A path longer than the 512-character buffer is no path of the program.
        {{longPath, Kind::Missing}, ""},
    };
    SplJob j;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program.path.begin(), c.program.path.end()).substr(0, 60));
        size_t mark = j.out().size();
        UseProgram(c.program);
        const LONG blocks = PLAT_GlobalLiveBlocks();
        PJL_WriteCallerInfo(j.umpd);
        EXPECT_EQ(PLAT_GlobalLiveBlocks(), blocks);
        EXPECT_EQ(j.since(mark), c.line);
    }
}

// The name the process reports for its program is the stand-in's setting
// while one is set, cut to the caller's buffer like any module name.
TEST_F(PjlHeader, ProgramFileNameFromTheSetting) {
    WCHAR buffer[64];
    PLAT_SetProgramFileName(u"C:\\APPS\\WORDPAD.EXE");
    EXPECT_EQ(GetModuleFileNameW(0, buffer, 64), 19u);
    EXPECT_EQ(std::u16string(buffer), u"C:\\APPS\\WORDPAD.EXE");
    EXPECT_EQ(GetModuleFileNameW(0, buffer, 8), 8u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(buffer), u"C:\\APPS");
    PLAT_SetProgramFileName(nullptr);
    DWORD n = GetModuleFileNameW(0, buffer, 64);
    ASSERT_GT(n, 10u);
    EXPECT_EQ(std::u16string(buffer + n - 10), u"test_spool");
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
    UseProgram({u"C:\\APPS\\EVIL\nAPP", Kind::Versioned, 1, 0});
    PJL_WriteJobName(j.umpd);
    PJL_WriteCallerInfo(j.umpd);
    GlobalFree(j.dm->hJobName);
    j.dm->hJobName = 0;
    std::string out = j.out();
    EXPECT_EQ(out, "@PJL COMMENT Job Name: Doc  @PJL ENTER LANGUAGE=PS %-12345X end\n"
                   "@PJL COMMENT App Vers: EVIL APP 1.0 \n");
    XLStream s = XL_Parse(out);
    int lines = 0;
    for (const XLItem& it : s.items) lines += it.kind == XLItem::PJL;
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(out.find('\x1B'), std::string::npos);
}

// The fixture's configuration has colour maps: map 1 is its gray map.
TEST_F(PjlHeader, GrayscaleOnlyForColourJobsWhoseObjectsAllPrintGray) {
    struct Case {
        const char* what;
        WORD emulation;
        WORD ccMode;
        BYTE all, p0, p1, p2;
        bool gray;
    } cases[] = {
        {"colour, the gray map for all", 0x8004, CCMODE_COLORMAPS, 1, 0, 0, 0, true},
        {"colour, a colour map for all", 0x8004, CCMODE_COLORMAPS, 0, 1, 1, 1, false},
        {"colour, gray maps per object", 0x8004, CCMODE_CORRECTION, 0, 1, 1, 1, true},
        {"colour, one object in colour", 0x8004, CCMODE_CORRECTION, 1, 1, 0, 1, false},
        {"drawing-object mode", 0xC004, CCMODE_COLORMAPS, 1, 0, 0, 0, true},
        {"monochrome", 0x0004, CCMODE_COLORMAPS, 1, 1, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SplJob j;
        j.dm->emulation = c.emulation;
        j.dm->ccMode = c.ccMode;
        const BYTE maps[4] = {c.all, c.p0, c.p1, c.p2};
        for (int p = 0; p < 4; p++) j.dm->colorPlanes[p].colorMap = maps[p];
        PDL_WriteJobHeader(j.umpd);
        const std::string emulation = c.emulation & 0x8000 ? "PCL6C" : "PCL6";
        EXPECT_EQ(j.out(), kStart + "@PJL COMMENT QuarnPage " + emulation + " Driver Version 8.0.0915 on WinXP\n" +
                               kName + kPdd + kRelease + (c.gray ? "@PJL SET RENDERMODE = GRAYSCALE\n" : "") +
                               kResolution);
    }
}

}  // namespace
