// The driver INI's switches as a job sees them: the PCL XL comment level
// copied into the printer data at every job start, and the job timer's
// message box and log line when the job record is released.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "config/drvlib.h"
#include "platspool.h"
#include "spool/spl.h"
#include "testutil.h"
#include "winuser.h"

namespace {

namespace fs = std::filesystem;

const char16_t* const kPrinter = u"Spool Time Printer";

std::string ReadNative(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string IniPath() { return RootPath("C:\\WINDOWS\\QuarnPCL.INI"); }
std::string LogPath() { return RootPath("C:\\WINDOWS\\JOBTIME.LOG"); }

// The log as it was when the message box was up.
std::string g_logAtBox;
void AtBox(LPCWSTR, LPCWSTR, UINT) { g_logAtBox = ReadNative(LogPath()); }

class JobTimeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(PLAT_InstallPrinter(kPrinter, u"FILE:", u"Spool Time Driver", u"C:\\DRV\\TIME.PDD"));
    }
    void SetUp() override {
        fs::remove(IniPath());
        fs::remove(LogPath());
        PLAT_ResetMessageBoxes();
        PLAT_SetMessageBoxHook(nullptr);
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &hPrinter, nullptr));
        startBlocks = PLAT_GlobalLiveBlocks();
    }
    void TearDown() override {
        EXPECT_EQ(PLAT_GlobalLiveBlocks(), startBlocks);
        ClosePrinter(hPrinter);
        PLAT_SetPrinterAccessDenied(kPrinter, FALSE);
        PLAT_SetMessageBoxHook(nullptr);
        PLAT_UseRealTickCount();
        fs::remove(IniPath());
        fs::remove(LogPath());
    }

    void setIni(const char16_t* section, const char16_t* key, const char16_t* value) {
        ASSERT_TRUE(WritePrivateProfileStringW(section, key, value, u"QuarnPCL.INI"));
    }
    // The printer data "WritePDLComment": its bytes, or "-" when absent.
    std::string storedComment() {
        DWORD type = 0, size = 0;
        LPBYTE data = DRVLIB_GetPrinterData(hPrinter, u"WritePDLComment", &type, &size);
        if (!data) return "-";
        std::string out(reinterpret_cast<const char*>(data), size);
        DRVLIB_FreeBlock(data);
        EXPECT_EQ(type, REG_BINARY);
        return out;
    }
    // A job from its start at tick `start` to its release at tick `end`,
    // named by record type 8 unless name is NULL.
    void runJob(DWORD start, DWORD end, const char16_t* name) {
        PLAT_SetTickCount(start);
        HANDLE job = DrvSplStartDoc(hPrinter, 1);
        ASSERT_NE(job, 0u);
        if (name) {
            std::string block(1, (char)SPLREC_DOCNAME);
            block.append(reinterpret_cast<const char*>(name), std::char_traits<char16_t>::length(name) * 2);
            DWORD written = 0;
            ASSERT_TRUE(DrvSplWritePrinter(job, block.data(), (DWORD)block.size(), &written));
        }
        PLAT_SetTickCount(end);
        DrvSplClose(job);
    }
    std::string lastBox(std::u16string* caption = nullptr, UINT* type = nullptr) {
        WCHAR text[64] = {0}, cap[64] = {0};
        UINT t = 0;
        if (!PLAT_LastMessageBox(text, 64, cap, 64, &t)) return "-";
        if (caption) *caption = cap;
        if (type) *type = t;
        return PLAT_Narrow(text);
    }

    HANDLE hPrinter = 0;
    LONG startBlocks = 0;
};

// ---- the comment level into the printer data ------------------------------------------

TEST_F(JobTimeTest, CommentLevelIsCopiedAtEveryJobStartAndOnlyWhenItChanged) {
    // Without the file the level 0 is written.
    HANDLE job = DrvSplStartDoc(hPrinter, 1);
    ASSERT_NE(job, 0u);
    DrvSplClose(job);
    EXPECT_EQ(storedComment(), std::string(1, '\0'));

    const struct {
        const char16_t* value;
        std::string stored;
        bool written;  // SetPrinterDataW was called
    } cases[] = {
        {u"258", std::string(1, '\2'), true},   // the low byte only
        {u"258", std::string(1, '\2'), false},  // unchanged: nothing is written
        {u"2", std::string(1, '\2'), false},    // the same byte by another value
        {u"1", std::string(1, '\1'), true},
        {u"x", std::string(1, '\0'), true},     // not a number: 0
    };
    for (const auto& c : cases) {
        setIni(u"WritePDLComment", u"Write", c.value);
        PLAT_ResetSetPrinterDataCallCount();
        job = DrvSplStartDoc(hPrinter, 1);
        ASSERT_NE(job, 0u);
        DrvSplClose(job);
        EXPECT_EQ(storedComment(), c.stored) << PLAT_Narrow(c.value);
        EXPECT_EQ(PLAT_SetPrinterDataCallCount() > 0, c.written) << PLAT_Narrow(c.value);
    }
}

TEST_F(JobTimeTest, PrinterWithoutFullAccessKeepsItsValueAndTheJobRuns) {
    setIni(u"WritePDLComment", u"Write", u"3");
    HANDLE job = DrvSplStartDoc(hPrinter, 1);
    ASSERT_NE(job, 0u);
    DrvSplClose(job);
    ASSERT_EQ(storedComment(), std::string(1, '\3'));

    setIni(u"WritePDLComment", u"Write", u"5");
    ASSERT_TRUE(PLAT_SetPrinterAccessDenied(kPrinter, TRUE));
    job = DrvSplStartDoc(hPrinter, 1);
    EXPECT_NE(job, 0u);
    DrvSplClose(job);
    EXPECT_EQ(storedComment(), std::string(1, '\3'));

    EXPECT_FALSE(SaveByteToRegistry(hPrinter, 5, REGKEY_WRITEPDLCOMMENT));
    EXPECT_FALSE(SaveByteToRegistry(0, 5, REGKEY_WRITEPDLCOMMENT));
}

// ---- the job timer ----------------------------------------------------------------------

TEST_F(JobTimeTest, ElapsedTimeIsShownAndLoggedAsTheSwitchesSay) {
    const struct {
        const char16_t* jobtime;  // nullptr: no key
        DWORD start, end;
        const char16_t* name;     // nullptr: no document name record
        const char* box;          // "-": no message box
        const char* log;          // the log's whole content
    } cases[] = {
        {u"3", 1000, 6007, u"Report", "5.007", "5.007 : Report\r\n"},
        {u"3", 1000, 1062, u"Short", "0.062", "0.062 : Short\r\n"},
        {u"1", 1000, 6007, u"Report", "5.007", ""},
        {u"2", 1000, 6007, u"Report", "-", "5.007 : Report\r\n"},
        {u"2", 1000, 2000, nullptr, "-", "1.000 : (Unknown JobName)\r\n"},
        // The tick count wraps: the difference is unsigned 32-bit.
        {u"2", 0xFFFFFF00u, 0x100, u"Wrap", "-", "0.512 : Wrap\r\n"},
        // Control characters would break the log's lines.
        {u"2", 1000, 1001, u"A\r\nB\tC\x1B", "-", "0.001 : A  B C \r\n"},
        // Beyond the Windows-1252 range the code page's replacement is written.
        {u"2", 1000, 1001, u"Caf\u00e9 \u4e2d", "-", "0.001 : Caf\xe9 ?\r\n"},
        {u"0", 1000, 6007, u"Report", "-", ""},
        {nullptr, 1000, 6007, u"Report", "-", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jobtime ? PLAT_Narrow(c.jobtime) + " " + c.box : std::string("no key"));
        fs::remove(IniPath());
        fs::remove(LogPath());
        PLAT_ResetMessageBoxes();
        if (c.jobtime) setIni(u"DebugFlags", u"JOBTIME", c.jobtime);
        runJob(c.start, c.end, c.name);
        std::u16string caption;
        UINT type = 99;
        EXPECT_EQ(lastBox(&caption, &type), c.box);
        if (std::string(c.box) != "-") {
            EXPECT_EQ(PLAT_MessageBoxCount(), 1);
            EXPECT_EQ(caption, u"Elapsed Job Time");
            EXPECT_EQ(type, MB_OK);
        }
        EXPECT_EQ(ReadNative(LogPath()), c.log);
    }
}

TEST_F(JobTimeTest, BoxComesBeforeTheLogLineAndLinesAreAppended) {
    setIni(u"DebugFlags", u"JOBTIME", u"3");
    PLAT_SetMessageBoxHook(AtBox);
    runJob(1000, 6007, u"First");
    EXPECT_EQ(g_logAtBox, "");
    runJob(2000, 2345, u"Second");
    EXPECT_EQ(g_logAtBox, "5.007 : First\r\n");
    EXPECT_EQ(ReadNative(LogPath()), "5.007 : First\r\n0.345 : Second\r\n");
    EXPECT_EQ(PLAT_MessageBoxCount(), 2);
}

TEST_F(JobTimeTest, LongNameIsCutToTheLineBuffer) {
    setIni(u"DebugFlags", u"JOBTIME", u"2");
    std::u16string name(600, u'n');
    runJob(1000, 6007, name.c_str());
    std::string line = ReadNative(LogPath());
    EXPECT_EQ(line.size(), 520u);
    EXPECT_EQ(line.substr(0, 8), "5.007 : ");
    EXPECT_EQ(line.substr(8, 510), std::string(510, 'n'));
    EXPECT_EQ(line.substr(518), "\r\n");
}

// The switch is read when the job starts; the timer does not run without it.
TEST_F(JobTimeTest, TimerSwitchIsReadAtTheStart) {
    JTRECORD t{};
    setIni(u"DebugFlags", u"JOBTIME", u"2");
    PLAT_SetTickCount(4242);
    JT_SetStartTime(&t);
    EXPECT_EQ(t.startTick, 4242u);
    EXPECT_EQ(t.jtFlags, 2u);
    // A running timer is left alone.
    setIni(u"DebugFlags", u"JOBTIME", u"0");
    PLAT_SetTickCount(5000);
    JT_SetStartTime(&t);
    EXPECT_EQ(t.startTick, 4242u);
    JT_ShowEndTime(&t, 0);
    EXPECT_EQ(t.startTick, 0u);
    EXPECT_EQ(ReadNative(LogPath()), "0.758 : (Unknown JobName)\r\n");

    JT_SetStartTime(&t);
    EXPECT_EQ(t.startTick, 0u);
    EXPECT_EQ(t.jtFlags, 0u);
    EXPECT_EQ(GetPCLProfileInt(u"DebugFlags", u"KEEPSORT", 7), 7);
}

}  // namespace
