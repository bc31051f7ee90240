// The spooler, printer-data and INI helpers over the spooler stand-in: the
// version codes and the information levels they allow, writes skipped when
// nothing changes, capacities honoured, and the per-printer INI file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "config/drvlib.h"
#include "platspool.h"
#include "testutil.h"

namespace drvlib_test {
namespace {

// The capacity cases take their limits from these lengths: 11 and 10 for the name, 17 and 16 for
// the path, one that fits with its terminator and one that does not.
const char16_t kPrinter[] = u"Narvo Test";  // 10 characters
const char16_t kDataFile[] = u"C:\\DRV\\MODEL.PDD";  // 16 characters

struct Version {
    DWORD platform, major, minor;
};

// Runs fn in a child process and answers its exit code (0 = all checks held).
template <typename Fn>
int inChildProcess(Fn fn) {
    // Empties the stdio buffers before the fork; otherwise the child would hold a copy of pending
    // output, and a flush there would print it a second time.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    // The child leaves through _exit, so neither exit handlers and static destructors nor the rest
    // of the test run execute in it. The result of fn becomes the exit code.
    if (pid == 0) ::_exit(fn());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives 100, outside the codes 0 to 6 used by the caller below, so a
    // crash cannot pass for success or for one of the numbered checks.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// Gives each test a newly installed printer, an open handle to it and a count of live global
// blocks. The version and the level table are process-wide state, so they are reset on both sides
// of a test.
class DrvLib : public ::testing::Test {
protected:
    void SetUp() override {
        PLAT_ResetVersion();
        DRVLIB_ResetInfoLevels();
        ASSERT_TRUE(PLAT_InstallPrinter(kPrinter, u"LPT1:", u"Narvo Mono", kDataFile));
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h_, nullptr));
        // Read last, so that blocks allocated while installing and opening the printer belong to
        // the baseline and only those a test leaves behind count as leaks.
        liveBlocks_ = PLAT_GlobalLiveBlocks();
    }
    void TearDown() override {
        // Compared before the handle is closed, the mirror of SetUp, so both counts are taken with
        // the printer open. A test must therefore free each block it gets from a helper.
        EXPECT_EQ(PLAT_GlobalLiveBlocks(), liveBlocks_) << "a helper left a block allocated";
        ClosePrinter(h_);
        PLAT_ResetVersion();
        DRVLIB_ResetInfoLevels();
    }
    // The printer level table is kept once chosen, so a new version takes effect in
    // DRVLIB_GetPrinter only after the reset that follows it here.
    void useVersion(Version v) {
        PLAT_SetVersion(v.platform, v.major, v.minor, 1000);
        DRVLIB_ResetInfoLevels();
    }
    HANDLE h_ = 0;
    LONG liveBlocks_ = 0;
};

TEST_F(DrvLib, VersionCodes) {
    // Each row is platform, major, minor and the expected code. Combinations without a code of
    // their own, such as 1/4.20, 2/3.50, 2/6.0 and platform 3, share code 12.
    struct {
        Version v;
        WINVERSION code;
    } cases[] = {
        {{0, 3, 10}, 1},  {{1, 4, 0}, 4},  {{1, 4, 10}, 5}, {{1, 4, 90}, 9},  {{1, 4, 20}, 12},
        {{2, 3, 51}, 6},  {{2, 4, 0}, 7},  {{2, 5, 0}, 8},  {{2, 5, 1}, 10},  {{2, 5, 2}, 11},
        {{2, 6, 0}, 12},  {{2, 3, 50}, 12}, {{3, 5, 1}, 12},
    };
    for (auto& c : cases) {
        useVersion(c.v);
        EXPECT_EQ(DRVLIB_GetWindowsVersion(), c.code) << c.v.platform << " " << c.v.major << "." << c.v.minor;
    }
    PLAT_ResetVersion();
    EXPECT_EQ(DRVLIB_GetWindowsVersion(), WINVERSION_WINXP);  // the stand-in's default
    // A failing version query must give the catch-all code and not the one answered just before.
    PLAT_SetVersionFails(TRUE);
    EXPECT_EQ(DRVLIB_GetWindowsVersion(), WINVERSION_OTHER);
}

// Per level 1..10: 'y' a block came back, 's' the level was passed to the
// spooler and refused there (the stand-in has printer levels 1, 2, 5 and
// driver levels 1 to 6), 'r' refused by the level table without a spooler
// call (the last error is left alone).
std::string levelMap(HANDLE h, LPBYTE (*get)(HANDLE, DWORD)) {
    std::string out;
    for (DWORD level = 1; level <= 10; level++) {
        // A marker that no expected spooler error equals: if it is still there after a null
        // answer, the level was refused before the spooler was called.
        SetLastError(0xABCD);
        LPBYTE p = get(h, level);
        // Any other error becomes '?', which occurs in none of the expected maps, so an unforeseen
        // failure shows up as a mismatch at its level.
        out += p ? 'y' : GetLastError() == 0xABCD ? 'r' : GetLastError() == ERROR_INVALID_LEVEL ? 's' : '?';
        if (p) {
            EXPECT_EQ(PLAT_GlobalLockCount(GlobalHandle(p)), 1);  // a locked global block
            DRVLIB_FreeBlock(p);
        }
    }
    return out;
}

TEST_F(DrvLib, InformationLevelsFollowTheVersion) {
    struct {
        Version v;
        WINVERSION code;
        const char* printer;
        const char* driver;
    } cases[] = {
        {{1, 4, 0}, 4, "yyrryrrrrr", "yyyyyrsrrr"},  {{1, 4, 10}, 5, "yyrryrrrrr", "yyyyyrsrrr"},
        {{2, 3, 51}, 6, "yyssyrsrrr", "rrrrrrrrrr"}, {{2, 4, 0}, 7, "yyssyrsrrr", "yyyyyrsrrr"},
        {{2, 5, 0}, 8, "yyssyrsssr", "yyyyyyrrrr"},  {{1, 4, 90}, 9, "rrrrrrrrrr", "rrrrrrrrrr"},
        {{2, 5, 1}, 10, "yyssyrsssr", "yyyyyyrrrr"}, {{2, 5, 2}, 11, "yyssyrsssr", "yyyyyyrrrr"},
        {{2, 6, 1}, 12, "rrrrrrrrrr", "rrrrrrrrrr"}, {{0, 3, 10}, 1, "rrrrrrrrrr", "rrrrrrrrrr"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.code);
        useVersion(c.v);
        ASSERT_EQ(DRVLIB_GetWindowsVersion(), c.code);
        EXPECT_EQ(levelMap(h_, DRVLIB_GetPrinter), c.printer);
        EXPECT_EQ(levelMap(h_, DRVLIB_GetPrinterDriver), c.driver);
    }
    // Level 2 is allowed for this version, so the null handle gets past the table and the error
    // seen below is the spooler's own.
    useVersion({2, 5, 1});
    SetLastError(0);
    EXPECT_EQ(DRVLIB_GetPrinter(0, 2), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);  // asked the spooler, which refused
}

// The printer table is chosen once; the driver table on every call.
TEST_F(DrvLib, ThePrinterLevelTableIsKeptForTheProcess) {
    useVersion({2, 5, 1});
    // This first call after the reset chooses the table for version 5.1, which the calls below go
    // on using.
    LPBYTE p = DRVLIB_GetPrinter(h_, 2);
    ASSERT_NE(p, nullptr);
    DRVLIB_FreeBlock(p);
    // Set directly and not through useVersion, which would also drop the kept table. Level 2
    // therefore still works for the printer, while the driver call looks at the version again and
    // refuses.
    PLAT_SetVersion(1, 4, 90, 3000);  // Windows Me from now on
    p = DRVLIB_GetPrinter(h_, 2);
    EXPECT_NE(p, nullptr);
    DRVLIB_FreeBlock(p);
    EXPECT_EQ(DRVLIB_GetPrinterDriver(h_, 2), nullptr);
    // With the table dropped, the next call chooses one for Windows Me, which refuses level 2.
    DRVLIB_ResetInfoLevels();
    EXPECT_EQ(DRVLIB_GetPrinter(h_, 2), nullptr);
}

// Threads that make the first calls at the same moment never see a level
// table that is only half chosen (one whose highest level is still 0 would
// refuse every level). A level the table refuses never reaches the spooler,
// so with no printer handle the spooler's error tells the two apart cheaply.
TEST_F(DrvLib, RacingFirstCallersSeeACompleteLevelTable) {
    useVersion({2, 5, 1});
    constexpr int kThreads = 4, kRounds = 2000;
    // The round starts at -1 so that no thread gets past its wait for round 0 before the main
    // thread has reset the table.
    std::atomic<int> round{-1}, done{0}, refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; r++) {
                while (round.load() < r) std::this_thread::yield();
                // Cleared before each call, because the last error is the only sign of who
                // refused: 0 afterwards means the table did, a spooler error means that the level
                // was let through.
                SetLastError(0);
                LPBYTE p = DRVLIB_GetPrinter(0, 2);
                if (p) DRVLIB_FreeBlock(p);
                if (GetLastError() == 0) refused++;
                done++;
            }
        });
    for (int r = 0; r < kRounds; r++) {
        // The reset cannot overlap a call: the threads are all waiting for round r, since the
        // previous round ended only when done reached r * kThreads. With 4 threads, round 1 starts
        // after 4 finished calls and ends at 8.
        DRVLIB_ResetInfoLevels();
        // Storing the round releases all the threads together, so that their first calls meet
        // while the table is being chosen.
        round = r;
        while (done.load() < (r + 1) * kThreads) std::this_thread::yield();
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(refused.load(), 0);
}

TEST_F(DrvLib, InformationBlocksHoldTheSpoolersAnswer) {
    auto* p2 = (PRINTER_INFO_2W*)DRVLIB_GetPrinter(h_, 2);
    ASSERT_NE(p2, nullptr);
    // The strings are reached through pointers in the structure, so they are compared before the
    // block is freed.
    EXPECT_EQ(std::u16string(p2->pPrinterName), kPrinter);
    EXPECT_EQ(std::u16string(p2->pPortName), u"LPT1:");
    DRVLIB_FreeBlock(p2);
    auto* d2 = (DRIVER_INFO_2W*)DRVLIB_GetPrinterDriver(h_, 2);
    ASSERT_NE(d2, nullptr);
    EXPECT_EQ(std::u16string(d2->pDataFile), kDataFile);
    EXPECT_EQ(d2->cVersion, 3u);
    DRVLIB_FreeBlock(d2);
}

TEST_F(DrvLib, PickDefaultHTPatSize) {
    // The lower of the two resolutions decides: 3 below 180, then 5 from 180, 7 from 400, 9 from
    // 900, 11 from 1200, 13 from 1800 and 15 from 2400. The smaller flag takes off 2, so 150 x 300
    // gives 3 - 2 = 1. The 0xFFFFFFFF rows need an unsigned comparison: read as -1, 0xFFFFFFFF x
    // 600 would give 3 and not 7.
    struct {
        DWORD x, y;
        BOOL smaller;
        DWORD code;
    } cases[] = {
        {600, 1200, 0, 7},   {2400, 2400, 0, 15}, {150, 300, 1, 1},    {1800, 1800, 1, 11},
        {2399, 2400, 0, 13}, {1800, 1800, 0, 13}, {1200, 4800, 0, 11}, {1199, 1200, 0, 9},
        {900, 900, 0, 9},    {899, 900, 0, 7},    {400, 400, 0, 7},    {399, 400, 0, 5},
        {180, 180, 0, 5},    {179, 180, 0, 3},    {0, 0, 0, 3},        {300, 300, 1, 3},
        {2400, 2400, 1, 13}, {0xFFFFFFFFu, 600, 0, 7}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 15},
    };
    for (auto& c : cases)
        EXPECT_EQ(PickDefaultHTPatSize(c.x, c.y, c.smaller), c.code) << c.x << "x" << c.y << " " << c.smaller;
}

TEST(DrvLibRegKeys, TheTableOfValueNames) {
    // Fixes the layout at 36 rows of 80 bytes, that is 40 two-byte characters each; a table of
    // pointers would not have this size.
    static_assert(sizeof(RegKeys) == 36 * 80);
    const char16_t* first[] = {u"TTSubstTable", u"DraftMode", u"DLFonts", u"OldPort", u"WritePDLComment",
                               u"Bitmap"};
    // Callers choose a value name by its row number, so a row moved or inserted would send their
    // data to another value. The first six rows, row 17 and the last one check the order.
    for (int i = 0; i < 6; i++) EXPECT_EQ(std::u16string(RegKeys[i]), first[i]) << i;
    EXPECT_EQ(std::u16string(RegKeys[17]), u"Misc");
    EXPECT_EQ(std::u16string(RegKeys[35]), u"GradientFill");
}

TEST_F(DrvLib, GetPrinterDataAnswersABlockOrNullWithTypeAndSize) {
    BYTE value[300];
    // The pattern falls from 255 and wraps: byte 255 is 0 and byte 256 is 255 again. A shifted or
    // shortened copy would therefore not compare equal.
    for (int i = 0; i < 300; i++) value[i] = (BYTE)(255 - i);
    ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(u"BDD_Data"), REG_BINARY, value, 300), 0u);
    // Both outputs start at 77, a value neither result has, to show that the helper writes them.
    DWORD type = 77, size = 77;
    LPBYTE p = DRVLIB_GetPrinterData(h_, u"BDD_Data", &type, &size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 300u);
    EXPECT_EQ(std::memcmp(p, value, 300), 0);
    DRVLIB_FreeBlock(p);
    p = DRVLIB_GetPrinterData(h_, u"BDD_Data", nullptr, nullptr);  // NULL outputs are allowed
    EXPECT_NE(p, nullptr);
    DRVLIB_FreeBlock(p);

    // An absent value, a null handle, an empty name and a null name must look the same to the
    // caller: a null block with type and size both 0.
    struct {
        HANDLE h;
        const char16_t* name;
    } missing[] = {{h_, u"BDD_Time"}, {0, u"BDD_Data"}, {h_, u""}, {h_, nullptr}};
    for (auto& m : missing) {
        type = 77;
        size = 77;
        EXPECT_EQ(DRVLIB_GetPrinterData(m.h, m.name, &type, &size), nullptr);
        EXPECT_EQ(type, 0u);
        EXPECT_EQ(size, 0u);
    }
    DWORD needed = 0;
    BYTE buf[4];
    // Unlike the block helper, this one fills the caller's buffer: 4 bytes are too few for 300, so
    // it answers ERROR_MORE_DATA and reports the full size.
    EXPECT_EQ(NTGetPrinterData(h_, u"BDD_Data", &type, buf, 4, &needed), (DWORD)ERROR_MORE_DATA);
    EXPECT_EQ(needed, 300u);
}

// A write happens only when the stored type, size or bytes differ.
TEST_F(DrvLib, SetPrinterDataWritesOnlyOnChange) {
    BYTE four[4] = {1, 2, 3, 4};
    BYTE big[200];
    std::memset(big, 0x42, sizeof big);
    ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(u"Value"), REG_BINARY, four, 4), 0u);
    ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(u"Big"), REG_BINARY, big, sizeof big), 0u);
    BYTE three[3] = {1, 2, 3};
    BYTE other[4] = {1, 2, 3, 5};
    // The order of the rows matters, as each starts from what the one before stored. "Value" goes
    // from binary 1 2 3 4 to the same bytes as REG_DWORD, then to 1 2 3 5, then to the three bytes
    // 1 2 3.
    struct {
        const char16_t* name;
        DWORD type;
        const BYTE* data;
        DWORD size;
        LONG calls;
    } cases[] = {
        {u"Value", REG_BINARY, four, 4, 0},  // unchanged
        {u"VALUE", REG_BINARY, four, 4, 0},  // names match ignoring case
        {u"Value", REG_DWORD, four, 4, 1},   // same bytes, another type
        {u"Value", REG_DWORD, four, 4, 0},   // ... now stored so
        {u"Value", REG_DWORD, other, 4, 1},  // other bytes
        {u"Value", REG_DWORD, three, 3, 1},  // shorter
        {u"Big", REG_BINARY, big, sizeof big, 0},  // read back through a block
        {u"New", REG_BINARY, four, 4, 1},    // not stored yet
    };
    for (auto& c : cases) {
        SCOPED_TRACE(PLAT_Narrow(c.name) + " " + std::to_string(c.type) + " " + std::to_string(c.size));
        // Reset for each row, so the count covers only the call under test and not the direct
        // writes above or the earlier rows.
        PLAT_ResetSetPrinterDataCallCount();
        EXPECT_EQ(NTSetPrinterData(h_, c.name, c.type, c.data, c.size), 0u);
        EXPECT_EQ(PLAT_SetPrinterDataCallCount(), c.calls);
        DWORD type = 0, size = 0;
        LPBYTE p = DRVLIB_GetPrinterData(h_, c.name, &type, &size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(std::memcmp(p, c.data, c.size), 0);
        DRVLIB_FreeBlock(p);
    }
    // A failed read-back (no block for it) still writes.
    big[0] = 0;
    PLAT_ResetSetPrinterDataCallCount();
    // Makes the next allocation fail, which is the block for reading the old value back. Without
    // the old bytes the helper cannot tell that nothing changed, so it has to write.
    PLAT_FailAllocAt(1);
    EXPECT_EQ(DRVLIB_SetPrinterData(h_, u"Big", REG_BINARY, big, sizeof big), 0u);
    EXPECT_EQ(PLAT_SetPrinterDataCallCount(), 1);
    // A refused write answers the spooler's code and keeps the old value.
    ASSERT_TRUE(PLAT_SetPrinterAccessDenied(kPrinter, TRUE));
    // The stored value is by now three bytes of REG_DWORD, so this call is a real change and
    // reaches the spooler; an equal value would be skipped and answer 0 even without rights.
    EXPECT_EQ(DRVLIB_SetPrinterData(h_, u"Value", REG_BINARY, four, 4), (DWORD)ERROR_ACCESS_DENIED);
    DWORD type = 0;
    LPBYTE p = DRVLIB_GetPrinterData(h_, u"Value", &type, nullptr);
    EXPECT_EQ(type, REG_DWORD);
    DRVLIB_FreeBlock(p);
    EXPECT_EQ(DRVLIB_SetPrinterData(0, u"Value", REG_BINARY, four, 4), (DWORD)ERROR_INVALID_HANDLE);
}

TEST_F(DrvLib, SavePrinterDataToRegistryWritesTheRowAsBinary) {
    BYTE b = 3;
    // The answer here is 1 for success and 0 for failure, the reverse of DRVLIB_SetPrinterData,
    // where 0 is success.
    EXPECT_EQ(SavePrinterDataToRegistry(h_, &b, 1, REGKEY_WRITEPDLCOMMENT), 1);
    DWORD type = 0, size = 0;
    LPBYTE p = DRVLIB_GetPrinterData(h_, u"WritePDLComment", &type, &size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(p[0], 3);
    DRVLIB_FreeBlock(p);
    PLAT_ResetSetPrinterDataCallCount();
    EXPECT_EQ(SavePrinterDataToRegistry(h_, &b, 1, REGKEY_WRITEPDLCOMMENT), 1);  // equal: 1, no write
    // Rows run from 0 to 35, so 36 and -1 are the nearest indexes outside the table. Both are
    // refused without a write, as the count below shows.
    EXPECT_EQ(SavePrinterDataToRegistry(h_, &b, 1, 36), 0);
    EXPECT_EQ(SavePrinterDataToRegistry(h_, &b, 1, -1), 0);
    EXPECT_EQ(PLAT_SetPrinterDataCallCount(), 0);
    EXPECT_EQ(SavePrinterDataToRegistry(0, &b, 1, 0), 0);
}

// The name and the data file are copied only when they fit with their
// terminator, and nothing is written past the capacity.
TEST_F(DrvLib, NameAndDataFileHonourTheCapacity) {
    struct {
        BOOL (*get)(HANDLE, LPWSTR, DWORD);
        const char16_t* text;
    } getters[] = {{GetPrinterName, kPrinter}, {GetPrinterDriverDataFile, kDataFile}};
    for (auto& g : getters) {
        DWORD len = (DWORD)std::char_traits<char16_t>::length(g.text);
        struct {
            DWORD cch;
            // Besides a roomy buffer, the cases stand on both sides of the limit. For the
            // 10-character name, 11 leaves room for the terminator and 10 does not; a capacity of
            // 1 holds only the terminator.
            BOOL ok;
        } cases[] = {{MAX_PATH, TRUE}, {len + 1, TRUE}, {len, FALSE}, {1, FALSE}};
        for (auto& c : cases) {
            SCOPED_TRACE(PLAT_Narrow(g.text) + " " + std::to_string(c.cch));
            // One element more than the largest capacity, so that buf[c.cch] exists even for
            // MAX_PATH and can show a write past the end.
            WCHAR buf[MAX_PATH + 1];
            std::fill(std::begin(buf), std::end(buf), u'#');
            EXPECT_EQ(!!g.get(h_, buf, c.cch), !!c.ok);
            // A refusal leaves an empty string and no cut-off text, so a caller that ignores the
            // result does not use half a name or path.
            EXPECT_EQ(std::u16string(buf), c.ok ? std::u16string(g.text) : std::u16string());
            EXPECT_EQ(buf[c.cch], u'#');
        }
        WCHAR buf[MAX_PATH];
        // With capacity 0 there is no room even for the terminator, so the call must fail without
        // relying on the buffer.
        EXPECT_FALSE(g.get(h_, buf, 0));
        EXPECT_FALSE(g.get(h_, nullptr, MAX_PATH));
        EXPECT_FALSE(g.get(0, buf, MAX_PATH));
    }
    WCHAR buf[MAX_PATH];
    useVersion({1, 4, 90});  // Windows Me reads no printer information
    EXPECT_FALSE(GetPrinterName(h_, buf, MAX_PATH));
}

TEST_F(DrvLib, RegSavePortNameStoresThePortWithoutTerminator) {
    EXPECT_EQ(RegSavePortName(h_), 1);
    DWORD type = 0, size = 0;
    LPBYTE p = DRVLIB_GetPrinterData(h_, u"OldPort", &type, &size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(type, REG_BINARY);
    // Five characters of two bytes each. Since no terminator is stored, a reader has to take the
    // length from the size of the value.
    ASSERT_EQ(size, 10u);
    EXPECT_EQ(std::memcmp(p, u"LPT1:", 10), 0);
    DRVLIB_FreeBlock(p);
    PLAT_ResetSetPrinterDataCallCount();
    // The port is unchanged, so the call still answers 1 but the write is skipped.
    EXPECT_EQ(RegSavePortName(h_), 1);
    EXPECT_EQ(PLAT_SetPrinterDataCallCount(), 0);

    // A user without rights on the printer cannot open it for writing.
    ASSERT_TRUE(PLAT_InstallPrinter(u"Locked", u"COM1:", u"Narvo Mono", kDataFile));
    ASSERT_TRUE(PLAT_SetPrinterAccessDenied(u"Locked", TRUE));
    HANDLE h = 0;
    // Opening without requested rights succeeds even for this user, so the failure below comes
    // from saving the port and not from a bad handle.
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Locked"), &h, nullptr));
    EXPECT_EQ(RegSavePortName(h), 0);
    EXPECT_EQ(DRVLIB_GetPrinterData(h, u"OldPort", nullptr, nullptr), nullptr);
    ClosePrinter(h);
    EXPECT_EQ(RegSavePortName(0), 0);
}

TEST(DrvIniName, ProfileNameRule) {
    // The name is what follows the last '\\' or '/', with the part from its last '.' replaced by
    // ".INI", or ".INI" appended if it has none. "A.B.PDD" thus keeps "A.B". The capacity includes
    // the terminator: "MODEL.INI" has 9 characters, so 10 is enough and 9 is refused.
    struct {
        const char16_t* dataFile;
        DWORD cch;
        const char16_t* name;  // nullptr: refused
    } cases[] = {
        {u"C:\\DRV\\MODEL.PDD", MAX_PATH, u"MODEL.INI"},
        {u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\Q5200.pdd", MAX_PATH, u"Q5200.INI"},
        {u"/opt/narvo/Model.pdd", MAX_PATH, u"Model.INI"},
        {u"MODEL.PDD", MAX_PATH, u"MODEL.INI"},
        {u"C:\\DRV\\MODEL", MAX_PATH, u"MODEL.INI"},
        {u"C:\\DRV.OLD\\MODEL", MAX_PATH, u"MODEL.INI"},  // a '.' in a folder is no extension
        {u"C:\\DRV\\A.B.PDD", MAX_PATH, u"A.B.INI"},
        {u"C:\\DRV\\MODEL.PDD", 10, u"MODEL.INI"},
        {u"C:\\DRV\\MODEL.PDD", 9, nullptr},
        {u"", MAX_PATH, u".INI"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(PLAT_Narrow(c.dataFile) + " " + std::to_string(c.cch));
        WCHAR out[MAX_PATH + 1];
        std::fill(std::begin(out), std::end(out), u'#');
        EXPECT_EQ(!!DRVINI_ProfileNameFromDataFile(c.dataFile, out, c.cch), c.name != nullptr);
        if (c.name) {
            EXPECT_EQ(std::u16string(out), c.name);
        }
        // Checked for refused names too: a capacity that is too small must not lead to a write
        // past it.
        EXPECT_EQ(out[c.cch], u'#');
    }
}

TEST_F(DrvLib, ProfileNameOfAPrinter) {
    LPWSTR name = DRVINI_GetProfileName(kPrinter);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name), u"MODEL.INI");
    // The block has a fixed size of MAX_PATH two-byte characters, 520 bytes, whatever the length
    // of the name. The caller owns it and frees it.
    EXPECT_EQ(GlobalSize(GlobalHandle(name)), (SIZE_T)MAX_PATH * 2);
    DRVLIB_FreeBlock(name);
    EXPECT_EQ(DRVINI_GetProfileName(u"No Such Printer"), nullptr);
    // A data file of 259 characters whose ".INI" would not fit in the 260
    // characters of the name: refused, nothing written past the block.
    std::u16string longPath = u"\\" + std::u16string(256, u'N') + u".P";
    // The path has 1 + 256 + 2 = 259 characters and fits 260 with its terminator, but the profile
    // name would need 256 + 4 + 1 = 261.
    ASSERT_TRUE(PLAT_InstallPrinter(u"Long Path", u"FILE:", u"Narvo Mono", longPath.c_str()));
    WCHAR path[MAX_PATH];
    ASSERT_TRUE(GetPrinterDriverDataFile(h_, path, MAX_PATH));  // the printer's own still fits
    EXPECT_EQ(DRVINI_GetProfileName(u"Long Path"), nullptr);
    longPath = u"\\" + std::u16string(254, u'N') + u".P";  // 254 + ".INI" fits
    // Installing under the same name again gives the printer the new data file. Its profile name
    // takes 254 + 4 + 1 = 259 of the 260 characters.
    ASSERT_TRUE(PLAT_InstallPrinter(u"Long Path", u"FILE:", u"Narvo Mono", longPath.c_str()));
    name = DRVINI_GetProfileName(u"Long Path");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name), std::u16string(254, u'N') + u".INI");
    DRVLIB_FreeBlock(name);
    EXPECT_EQ(DRVINI_GetProfileName(nullptr), nullptr);
}

TEST_F(DrvLib, DevProfileLivesInTheWindowsDirectory) {
    ASSERT_TRUE(PLAT_InstallPrinter(u"Ini Printer", u"FILE:", u"Narvo Mono", u"C:\\DRV\\NRTEST.PDD"));
    const char16_t* p = u"Ini Printer";
    EXPECT_TRUE(DRVINI_PutDevProfileInt(p, u"SubFontCount", u"Count", -5));
    EXPECT_TRUE(DRVINI_PutDevProfileString(p, u"SubFonts", u"Arial", u"Helvetica"));
    EXPECT_TRUE(DRVINI_PutDevProfileString(p, u"SubFonts", u"Times New Roman", u"Times"));
    // Only the base name comes from the data file NRTEST.PDD; the folder is the Windows directory
    // and not C:\\DRV.
    EXPECT_TRUE(std::filesystem::exists(RootPath("C:\\WINDOWS\\NRTEST.INI")));
    // Section and key are found ignoring case, and the sign of the number survives being stored as
    // text.
    EXPECT_EQ(DRVINI_GetDevProfileInt(p, u"subfontcount", u"COUNT", 0), -5);

    WCHAR buf[64];
    EXPECT_EQ(DRVINI_GetDevProfileString(p, u"SubFonts", u"arial", u"", buf, 64), 9);
    EXPECT_EQ(std::u16string(buf), u"Helvetica");
    // A capacity of 4 leaves three characters and the terminator; the result counts the characters
    // copied, not the length of the stored value.
    EXPECT_EQ(DRVINI_GetDevProfileString(p, u"SubFonts", u"Arial", u"", buf, 4), 3);
    EXPECT_EQ(std::u16string(buf), u"Hel");
    // A null key asks for the names of all keys in the section, each with its own terminator: 5 +
    // 1 for "Arial" and 15 + 1 for "Times New Roman" make 22. One more zero, at buf[22], ends the
    // list.
    EXPECT_EQ(DRVINI_GetDevProfileString(p, u"SubFonts", nullptr, u"", buf, 64), 22);
    EXPECT_EQ(std::u16string(buf, 22), std::u16string(u"Arial\0Times New Roman\0", 22));
    EXPECT_EQ(buf[22], 0);

    // A null value deletes the key, so the next read falls back to its default, "none", of 4
    // characters.
    EXPECT_TRUE(DRVINI_PutDevProfileString(p, u"SubFonts", u"Arial", nullptr));
    EXPECT_EQ(DRVINI_GetDevProfileString(p, u"SubFonts", u"Arial", u"none", buf, 64), 4);
    // A null key deletes the whole section, including "Times New Roman", which was still in it.
    EXPECT_TRUE(DRVINI_PutDevProfileString(p, u"SubFonts", nullptr, nullptr));
    EXPECT_EQ(DRVINI_GetDevProfileString(p, u"SubFonts", nullptr, u"", buf, 64), 0);
    EXPECT_EQ(DRVINI_GetDevProfileInt(p, u"SubFontCount", u"Count", 0), -5);  // the other section stays

    // A printer that cannot be opened has no profile: defaults, no writes.
    EXPECT_EQ(DRVINI_GetDevProfileInt(u"No Such Printer", u"SubFontCount", u"Count", -1), -1);
    EXPECT_FALSE(DRVINI_PutDevProfileString(u"No Such Printer", u"SubFonts", u"Arial", u"x"));
}

// Without a printer name the readers answer their default, cut to the
// capacity, and touch no file.
TEST_F(DrvLib, DevProfileWithoutAPrinterName) {
    // Counts the entries of the Windows directory, to show that the calls below create no INI file
    // there.
    auto files = [] {
        size_t n = 0;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(RootPath("C:\\WINDOWS"), ec);
             !ec && it != std::filesystem::directory_iterator(); ++it)
            n++;
        return n;
    };
    size_t before = files();
    // The default obeys the same capacity rule as a stored value: "Courier" with capacity 4 gives
    // "Cou" and 3, with capacity 1 an empty string and 0. A null default counts as an empty one.
    struct {
        const char16_t* def;
        int capacity;
        int result;
        const char16_t* text;
    } cases[] = {
        {u"", 32, 0, u""}, {u"Courier", 4, 3, u"Cou"}, {u"Courier", 32, 7, u"Courier"},
        {u"Courier", 1, 0, u""}, {nullptr, 32, 0, u""},
    };
    for (auto& c : cases) {
        WCHAR buf[40];
        std::fill(std::begin(buf), std::end(buf), u'#');
        EXPECT_EQ(DRVINI_GetDevProfileString(u"", u"SubFonts", u"Arial", c.def, buf, c.capacity), c.result);
        EXPECT_EQ(std::u16string(buf), c.text);
        EXPECT_EQ(buf[c.capacity], u'#');
    }
    WCHAR buf[8];
    EXPECT_EQ(DRVINI_GetDevProfileString(u"", u"S", u"K", u"x", buf, 0), 0);
    EXPECT_EQ(DRVINI_GetDevProfileString(u"", u"S", u"K", u"x", nullptr, 8), 0);
    // A null printer name is treated like an empty one: the default "x" is copied and its length,
    // 1, is the answer.
    EXPECT_EQ(DRVINI_GetDevProfileString(nullptr, u"S", u"K", u"x", buf, 8), 1);
    EXPECT_EQ(DRVINI_GetDevProfileInt(u"", u"SubFontCount", u"Count", 42), 42);
    EXPECT_FALSE(DRVINI_PutDevProfileString(u"", u"SubFonts", u"Arial", u"x"));
    EXPECT_FALSE(DRVINI_PutDevProfileInt(u"", u"SubFontCount", u"Count", 1));
    EXPECT_EQ(files(), before);
}

// A value the driver writes in one process is read, and found unchanged, by
// the driver in another process.
TEST_F(DrvLib, PrinterDataCrossesProcesses) {
    BYTE image[1700];
    for (int i = 0; i < 1700; i++) image[i] = (BYTE)(i * 31);
    ASSERT_EQ(DRVLIB_SetPrinterData(h_, u"BDD_Data", REG_BINARY, image, sizeof image), 0u);
    // The child opens a handle of its own instead of using the inherited h_, as a separate driver
    // process would. Each failed step returns its own number, so the exit code tells which one it
    // was.
    int rc = inChildProcess([&] {
        HANDLE h = 0;
        if (!OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, nullptr)) return 1;
        DWORD type = 0, size = 0;
        LPBYTE p = DRVLIB_GetPrinterData(h, u"BDD_Data", &type, &size);
        if (!p) return 2;
        bool same = type == REG_BINARY && size == sizeof image && std::memcmp(p, image, size) == 0;
        DRVLIB_FreeBlock(p);
        if (!same) return 3;
        PLAT_ResetSetPrinterDataCallCount();
        if (DRVLIB_SetPrinterData(h, u"BDD_Data", REG_BINARY, image, sizeof image) != 0) return 4;
        // Shows that the comparison uses the shared stored value: the child has not written this
        // data itself, yet finds it equal and skips the write.
        if (PLAT_SetPrinterDataCallCount() != 0) return 5;  // already equal: not written again
        DWORD now = 0x5F000000;
        if (DRVLIB_SetPrinterData(h, u"BDD_Time", REG_DWORD, (const BYTE*)&now, 4) != 0) return 6;
        ClosePrinter(h);
        return 0;
    });
    // Fatal, because the rest reads a value that exists only if the child got as far as storing
    // BDD_Time.
    ASSERT_EQ(rc, 0);
    DWORD type = 0, size = 0;
    // Now the other direction: the value was written after the fork, so the parent can see it only
    // through storage that both processes share.
    LPBYTE p = DRVLIB_GetPrinterData(h_, u"BDD_Time", &type, &size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    DWORD now = 0;
    std::memcpy(&now, p, 4);
    EXPECT_EQ(now, 0x5F000000u);
    DRVLIB_FreeBlock(p);
}

}  // namespace
}  // namespace drvlib_test
