// The spooler stand-in, checked call by call against the answers Windows
// gives: buffer probes, error codes, printer data stored exactly, jobs on the
// port, and the seams that tests use.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platspool.h"
#include "testutil.h"

namespace spooler_test {
namespace {

// Binary mode keeps the bytes as written. A file that is empty or cannot be opened gives an empty
// string, so the caller's comparison reports the problem.
std::string readNative(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A null pointer from a returned structure becomes readable text here, because building a string
// from null is undefined behaviour. It also keeps null distinct from an empty string.
std::u16string str(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(u"(null)"); }

// Access 0 passes no defaults structure at all, which is not the same call as one asking for
// access 0. The check is an EXPECT because ASSERT cannot be used in a function that returns a
// value. The caller closes the handle.
HANDLE openPrinter(const char16_t* name, DWORD access = 0) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE h = 0;
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name), &h, access ? &defaults : nullptr)) << PLAT_Narrow(name);
    return h;
}

// Runs fn in a child process and answers its exit code (0 = all checks held).
template <typename Fn>
int inChildProcess(Fn fn) {
    // Output still buffered at the fork would be copied into the child and could then appear
    // twice.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    // _exit ends the child here, without exit handlers or static destructors and without going on
    // to the remaining tests. Only the low eight bits of the result reach the parent, so fn must
    // return 0 to 255.
    if (pid == 0) ::_exit(fn());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 100 reports a child that did not exit normally, for instance one ended by a signal, so fn
    // should not use that number for a failed check of its own.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// Each test starts with the printer installed anew and one open handle. A test that closes h_
// itself has to put a fresh handle there, since TearDown closes whatever it finds.
class Spooler : public ::testing::Test {
protected:
    void SetUp() override {
        DEVMODEW dm{};
        // 26 bytes are 13 UTF-16 units: the twelve characters of the name and the terminator.
        std::memcpy(dm.dmDeviceName, u"Office Laser", 26);
        dm.dmSize = sizeof(DEVMODEW);
        dm.dmDriverExtra = 0;
        // A value other than the zero from the initializer, so that a test can tell the stored
        // DEVMODE from a blank one.
        dm.dmOrientation = 2;
        PLAT_PRINTER_SETUP s{};
        s.printerName = u"Office Laser";
        s.portName = u"LPT1:";
        s.driverName = u"Narvo Mono";
        s.dataFile = u"C:\\DRV\\MODEL.PDD";
        // dm ends with SetUp, yet tests read the DEVMODE back later, so they depend on the install
        // having kept the contents and not this pointer.
        s.devMode = &dm;
        ASSERT_TRUE(PLAT_InstallPrinterEx(&s));
        h_ = openPrinter(u"Office Laser");
    }
    void TearDown() override {
        // The handle is still 0 if the install assertion stopped SetUp early, because TearDown
        // runs even then.
        if (h_) ClosePrinter(h_);
    }
    HANDLE h_ = 0;
};

TEST_F(Spooler, OpenAndCloseByNameWithThirtyTwoBitHandles) {
    EXPECT_NE(h_, 0u);
    HANDLE other = openPrinter(u"OFFICE LASER");  // names match ignoring case
    EXPECT_NE(other, h_);
    WCHAR name[64];
    // The handle was opened with the name in capitals, but the answer is the spelling used at
    // installation.
    EXPECT_TRUE(PLAT_PrinterNameFromHandle(other, name, 64));
    EXPECT_EQ(std::u16string(name), u"Office Laser");
    EXPECT_TRUE(ClosePrinter(other));
    // Closing makes the handle invalid for good, so a second close is an error and not a harmless
    // repeat.
    EXPECT_FALSE(ClosePrinter(other));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);

    // Starts non-zero to show that a failed open writes 0 into the caller's handle.
    HANDLE h = 0x1234;
    EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"No Such Printer"), &h, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(h, 0u);
    EXPECT_FALSE(ClosePrinter(0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

// Every handle-taking call refuses a NULL or unknown handle.
TEST_F(Spooler, InvalidHandlesFailWithInvalidHandle) {
    BYTE buf[512];
    DWORD needed = 0, n = 0;
    for (HANDLE bad : {(HANDLE)0, (HANDLE)0x7FFFFFF0}) {
        SetLastError(0);
        EXPECT_FALSE(GetPrinterW(bad, 2, buf, sizeof buf, &needed));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
        SetLastError(0);
        EXPECT_FALSE(GetPrinterDriverW(bad, nullptr, 2, buf, sizeof buf, &needed));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
        // The two printer data calls return the error code as their result, so the last error is
        // neither cleared nor read for them.
        EXPECT_EQ(GetPrinterDataW(bad, const_cast<LPWSTR>(u"X"), nullptr, buf, 4, &needed),
                  (DWORD)ERROR_INVALID_HANDLE);
        EXPECT_EQ(SetPrinterDataW(bad, const_cast<LPWSTR>(u"X"), REG_BINARY, buf, 4), (DWORD)ERROR_INVALID_HANDLE);
        SetLastError(0);
        EXPECT_FALSE(SetPrinterW(bad, 2, buf, 0));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
        // The result is a job number, so failure is 0 and the cause is in the last error.
        EXPECT_EQ(StartDocPrinterW(bad, 1, (LPBYTE)&doc), 0u);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
        EXPECT_FALSE(WritePrinter(bad, buf, 4, &n));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
        EXPECT_FALSE(EndDocPrinter(bad));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    }
}

// The size probe: a NULL buffer, a non-null buffer of size 0 and a short
// buffer all give FALSE, ERROR_INSUFFICIENT_BUFFER and the size needed, and
// leave the buffer untouched; the size needed is enough.
TEST_F(Spooler, InformationCallsFollowTheBufferProtocol) {
    // One function pointer shape lets a single loop run both calls, although GetPrinterDriverW
    // takes an extra environment argument. The lambdas capture nothing, which is what allows them
    // to convert to a plain pointer.
    struct Call {
        const char* what;
        DWORD level;
        BOOL (*call)(HANDLE, DWORD, LPBYTE, DWORD, LPDWORD);
    } calls[] = {
        {"printer 1", 1, [](HANDLE h, DWORD l, LPBYTE b, DWORD c, LPDWORD n) { return GetPrinterW(h, l, b, c, n); }},
        {"printer 2", 2, [](HANDLE h, DWORD l, LPBYTE b, DWORD c, LPDWORD n) { return GetPrinterW(h, l, b, c, n); }},
        {"printer 5", 5, [](HANDLE h, DWORD l, LPBYTE b, DWORD c, LPDWORD n) { return GetPrinterW(h, l, b, c, n); }},
    };
    std::vector<Call> all(std::begin(calls), std::end(calls));
    // Driver levels 1 to 6 join the three printer levels, so the loop below runs nine
    // combinations.
    for (DWORD level = 1; level <= 6; level++)
        all.push_back({"driver", level, [](HANDLE h, DWORD l, LPBYTE b, DWORD c, LPDWORD n) {
                           return GetPrinterDriverW(h, nullptr, l, b, c, n);
                       }});
    for (const auto& c : all) {
        SCOPED_TRACE(std::string(c.what) + " level " + std::to_string(c.level));
        DWORD needed = 0;
        SetLastError(0);
        EXPECT_FALSE(c.call(h_, c.level, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
        ASSERT_GT(needed, 8u);
        // The 16 extra bytes are a guard behind the size asked for. The fill value shows any
        // write: nowhere in the buffer after a failed call, and not in the guard after a
        // successful one.
        std::vector<BYTE> buf(needed + 16, 0xCD);
        DWORD again = 0;
        EXPECT_FALSE(c.call(h_, c.level, buf.data(), 0, &again));  // size 0 never writes
        EXPECT_EQ(again, needed);
        // One byte too few is the tightest failing size. Together with the success at exactly the
        // needed size it pins the limit from both sides.
        EXPECT_FALSE(c.call(h_, c.level, buf.data(), needed - 1, &again));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
        for (BYTE b : buf) ASSERT_EQ(b, 0xCD);
        EXPECT_TRUE(c.call(h_, c.level, buf.data(), needed, &again));
        for (size_t i = needed; i < buf.size(); i++) ASSERT_EQ(buf[i], 0xCD) << "wrote past the size needed";
    }
    DWORD needed = 0;
    BYTE buf[1024];
    // The buffer is large, so the level is the only thing left to refuse. Level 6 is valid for
    // drivers but not for printers here.
    for (DWORD level : {0u, 3u, 4u, 6u, 7u, 8u, 9u}) {
        EXPECT_FALSE(GetPrinterW(h_, level, buf, sizeof buf, &needed));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_LEVEL) << level;
    }
    // The accepted driver levels are 1 to 6, so these are the nearest values on either side.
    for (DWORD level : {0u, 7u}) {
        EXPECT_FALSE(GetPrinterDriverW(h_, nullptr, level, buf, sizeof buf, &needed));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_LEVEL) << level;
    }
}

TEST_F(Spooler, PrinterLevelsCarryNamePortDriverAndTheStoredDevmode) {
    // Aligned because the bytes are read through structures that contain pointers.
    alignas(8) BYTE buf[2048];
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterW(h_, 2, buf, sizeof buf, &needed));
    auto* p2 = (PRINTER_INFO_2W*)buf;
    EXPECT_EQ(str(p2->pPrinterName), u"Office Laser");
    EXPECT_EQ(str(p2->pPortName), u"LPT1:");
    EXPECT_EQ(str(p2->pDriverName), u"Narvo Mono");
    ASSERT_NE(p2->pDevMode, nullptr);
    EXPECT_EQ(p2->pDevMode->dmOrientation, 2);
    EXPECT_EQ(std::u16string(p2->pDevMode->dmDeviceName), u"Office Laser");
    EXPECT_EQ(p2->Attributes, PRINTER_ATTRIBUTE_LOCAL);
    // Everything lies inside the part of the buffer the size covers.
    for (const void* p : {(const void*)p2->pPrinterName, (const void*)p2->pPortName, (const void*)p2->pDevMode})
        EXPECT_TRUE(p >= buf + sizeof(PRINTER_INFO_2W) && p < buf + needed);

    // This refills the same buffer, so p2 and the strings it pointed to must not be read after
    // this call.
    ASSERT_TRUE(GetPrinterW(h_, 5, buf, sizeof buf, &needed));
    auto* p5 = (PRINTER_INFO_5W*)buf;
    EXPECT_EQ(str(p5->pPrinterName), u"Office Laser");
    EXPECT_EQ(str(p5->pPortName), u"LPT1:");

    ASSERT_TRUE(GetPrinterW(h_, 1, buf, sizeof buf, &needed));
    EXPECT_EQ(str(((PRINTER_INFO_1W*)buf)->pName), u"Office Laser");
}

TEST_F(Spooler, SetPrinterLevelTwoStoresTheDevmodeForEveryLaterReader) {
    alignas(8) BYTE buf[2048];
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterW(h_, 2, buf, sizeof buf, &needed));
    auto* p2 = (PRINTER_INFO_2W*)buf;
    // A DEVMODE with a private part: all dmSize + dmDriverExtra bytes stay.
    alignas(8) BYTE dm[220 + 40];
    // 220 is the size of the public DEVMODEW, so the private part starts at dm + 220 and the whole
    // block is 260 bytes.
    std::memcpy(dm, p2->pDevMode, 220);
    ((DEVMODEW*)dm)->dmDriverExtra = 40;
    ((DEVMODEW*)dm)->dmOrientation = 1;
    // The pattern varies from byte to byte, wrapping at 256 (i = 37 gives 259, stored as 3), so a
    // private part that is zeroed or shifted fails the comparison.
    for (int i = 0; i < 40; i++) dm[220 + i] = (BYTE)(i * 7);
    // Only these two pointers are changed. The other fields still point into buf, so buf must stay
    // intact until SetPrinterW has returned.
    p2->pDevMode = (LPDEVMODEW)dm;
    p2->pPortName = const_cast<LPWSTR>(u"C:\\OUT\\LASER.PRN");
    ASSERT_TRUE(SetPrinterW(h_, 2, buf, 0));

    // Reading through a second handle shows that the settings belong to the printer and not to the
    // handle that set them.
    HANDLE h2 = openPrinter(u"Office Laser");
    alignas(8) BYTE out[2048];
    ASSERT_TRUE(GetPrinterW(h2, 2, out, sizeof out, &needed));
    auto* q = (PRINTER_INFO_2W*)out;
    EXPECT_EQ(str(q->pPortName), u"C:\\OUT\\LASER.PRN");
    ASSERT_NE(q->pDevMode, nullptr);
    EXPECT_EQ(q->pDevMode->dmDriverExtra, 40);
    EXPECT_EQ(std::memcmp(q->pDevMode, dm, sizeof dm), 0);
    ClosePrinter(h2);

    // out holds the settings just read back, so the driver name is the one wrong field and the
    // error must come from it.
    p2 = (PRINTER_INFO_2W*)out;
    p2->pDriverName = const_cast<LPWSTR>(u"Not Installed");
    EXPECT_FALSE(SetPrinterW(h_, 2, out, 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_UNKNOWN_PRINTER_DRIVER);
    // Level 5 can be read with GetPrinterW but is not accepted for setting.
    EXPECT_FALSE(SetPrinterW(h_, 5, out, 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_LEVEL);
}

TEST_F(Spooler, DriverLevelsAndTheDriverDirectory) {
    alignas(8) BYTE buf[4096];
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverW(h_, nullptr, 2, buf, sizeof buf, &needed));
    auto* d2 = (DRIVER_INFO_2W*)buf;
    // The same 3 appears as the directory in the driver and configuration paths below.
    EXPECT_EQ(d2->cVersion, 3u);
    EXPECT_EQ(str(d2->pName), u"Narvo Mono");
    EXPECT_EQ(str(d2->pEnvironment), u"Windows NT x86");
    EXPECT_EQ(str(d2->pDataFile), u"C:\\DRV\\MODEL.PDD");
    EXPECT_EQ(str(d2->pDriverPath), u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\NarvoGfx.dll");
    EXPECT_EQ(str(d2->pConfigFile), u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\NarvoIfc.dll");

    ASSERT_TRUE(GetPrinterDriverW(h_, nullptr, 3, buf, sizeof buf, &needed));
    auto* d3 = (DRIVER_INFO_3W*)buf;
    EXPECT_EQ(str(d3->pDataFile), u"C:\\DRV\\MODEL.PDD");
    // The dependent files form a list of strings closed by an extra terminator. An empty list
    // still needs both zeros, since a caller walking it may read the second.
    EXPECT_EQ(d3->pDependentFiles[0], 0);
    EXPECT_EQ(d3->pDependentFiles[1], 0);
    EXPECT_EQ(str(d3->pDefaultDataType), u"RAW");
    ASSERT_TRUE(GetPrinterDriverW(h_, nullptr, 5, buf, sizeof buf, &needed));
    EXPECT_EQ(str(((DRIVER_INFO_5W*)buf)->pDataFile), u"C:\\DRV\\MODEL.PDD");
    ASSERT_TRUE(GetPrinterDriverW(h_, nullptr, 6, buf, sizeof buf, &needed));
    auto* d6 = (DRIVER_INFO_6W*)buf;
    EXPECT_EQ(str(d6->pDataFile), u"C:\\DRV\\MODEL.PDD");
    // An empty string is required here and not a null pointer, which str would turn into other
    // text.
    EXPECT_EQ(str(d6->pszProvider), u"");
    ASSERT_TRUE(GetPrinterDriverW(h_, nullptr, 1, buf, sizeof buf, &needed));
    EXPECT_EQ(str(((DRIVER_INFO_1W*)buf)->pName), u"Narvo Mono");

    // The environment name is matched ignoring case, and one without a driver is reported as an
    // unknown driver.
    EXPECT_TRUE(GetPrinterDriverW(h_, const_cast<LPWSTR>(u"windows nt x86"), 2, buf, sizeof buf, &needed));
    EXPECT_FALSE(GetPrinterDriverW(h_, const_cast<LPWSTR>(u"Windows 4.0"), 2, buf, sizeof buf, &needed));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_UNKNOWN_PRINTER_DRIVER);

    const std::u16string dir = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86";
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    // The size is in bytes and includes the terminator: the path has 40 characters, so (40 + 1) *
    // 2 = 82.
    EXPECT_EQ(needed, (dir.size() + 1) * 2);
    // One character short, 80 bytes, which would hold the text but not its terminator. The failed
    // call must leave 82 in needed, because the next call passes it as the buffer size.
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buf, needed - 2, &needed));
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buf, needed, &needed));
    EXPECT_EQ(std::u16string((LPCWSTR)buf), dir);
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 2, buf, sizeof buf, &needed));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_LEVEL);
    // The directory is not part of the printer setup, so SetUp would not undo this override. The
    // call with nullptr at the end withdraws it before other tests run.
    PLAT_SetDriverDirectory(u"D:\\DRIVERS");
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buf, sizeof buf, &needed));
    EXPECT_EQ(std::u16string((LPCWSTR)buf), u"D:\\DRIVERS");
    PLAT_SetDriverDirectory(nullptr);
}

// Printer data: 0, ERROR_MORE_DATA with the size (a NULL buffer of size 0
// too), or ERROR_FILE_NOT_FOUND; type and bytes exactly as stored.
TEST_F(Spooler, PrinterDataAnswersAsWindowsDoes) {
    LPWSTR name = const_cast<LPWSTR>(u"BDD_Data");
    // The zeros in the middle would cut the value short if it were handled as a string.
    BYTE value[] = {1, 0, 0, 2, 0xFF};
    DWORD type = 99, needed = 99;
    BYTE buf[16];
    EXPECT_EQ(GetPrinterDataW(h_, name, &type, buf, sizeof buf, &needed), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SetPrinterDataW(h_, name, REG_BINARY, value, sizeof value), (DWORD)ERROR_SUCCESS);

    // The value has 5 bytes, so 4 is one too few and 5 just enough. Type and size are reported in
    // every row, including those that answer ERROR_MORE_DATA.
    struct {
        LPBYTE buffer;
        DWORD size;
        DWORD result;
    } cases[] = {
        {nullptr, 0, ERROR_MORE_DATA},
        {buf, 0, ERROR_MORE_DATA},
        {buf, 4, ERROR_MORE_DATA},
        {buf, 5, ERROR_SUCCESS},
        {buf, 16, ERROR_SUCCESS},
    };
    for (auto& c : cases) {
        std::memset(buf, 0xCD, sizeof buf);
        type = 0;
        needed = 0;
        // The value was stored as BDD_Data, so this spelling also checks that value names ignore
        // case.
        EXPECT_EQ(GetPrinterDataW(h_, const_cast<LPWSTR>(u"bdd_data"), &type, c.buffer, c.size, &needed), c.result)
            << c.size;
        EXPECT_EQ(needed, 5u);
        EXPECT_EQ(type, REG_BINARY);
        if (c.result == ERROR_SUCCESS) {
            EXPECT_EQ(std::memcmp(buf, value, 5), 0);
        } else {
            // A short buffer gets no partial copy: even with room for 4 of the 5 bytes, the first
            // one stays as it was.
            EXPECT_EQ(buf[0], 0xCD);
        }
    }
    // Type and bytes are replaced together; an empty value exists.
    DWORD dword = 0x12345678;
    // The new value is shorter than the old one, so the size must fall from 5 to 4 with nothing
    // left of the earlier bytes.
    EXPECT_EQ(SetPrinterDataW(h_, name, REG_DWORD, (LPBYTE)&dword, 4), (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(GetPrinterDataW(h_, name, &type, buf, sizeof buf, &needed), (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(needed, 4u);
    EXPECT_EQ(std::memcmp(buf, &dword, 4), 0);
    EXPECT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(u"Empty"), REG_SZ, nullptr, 0), (DWORD)ERROR_SUCCESS);
    // A NULL buffer of size 0 succeeds here because 0 bytes are enough for an empty value, while
    // the same arguments gave ERROR_MORE_DATA for the 5-byte one. The success also sets it apart
    // from a missing value.
    EXPECT_EQ(GetPrinterDataW(h_, const_cast<LPWSTR>(u"Empty"), &type, nullptr, 0, &needed), (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(needed, 0u);
    // A null pointer is accepted only together with size 0, as for the empty value above.
    EXPECT_EQ(SetPrinterDataW(h_, name, REG_BINARY, nullptr, 4), (DWORD)ERROR_INVALID_PARAMETER);

    // Reinstalling the printer starts it without data.
    ClosePrinter(h_);
    // Installs the same name again and puts a new handle in h_ for TearDown. The old handle had to
    // be closed first, because this overwrites it.
    SetUp();
    EXPECT_EQ(GetPrinterDataW(h_, name, &type, buf, sizeof buf, &needed), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST_F(Spooler, SetPrinterDataCallsAreCounted) {
    BYTE b = 1;
    // The count covers the whole process, and other tests store data too, so it has to start from
    // 0 here.
    PLAT_ResetSetPrinterDataCallCount();
    EXPECT_EQ(PLAT_SetPrinterDataCallCount(), 0);
    SetPrinterDataW(h_, const_cast<LPWSTR>(u"A"), REG_BINARY, &b, 1);
    SetPrinterDataW(0, const_cast<LPWSTR>(u"A"), REG_BINARY, &b, 1);  // failed calls count too
    DWORD needed;
    // A read must leave the count alone, so the total stays at the two set calls.
    GetPrinterDataW(h_, const_cast<LPWSTR>(u"A"), nullptr, &b, 1, &needed);
    EXPECT_EQ(PLAT_SetPrinterDataCallCount(), 2);
}

// A user without rights: opens for use work, full access and writes fail.
TEST_F(Spooler, APrinterMarkedDeniedRefusesFullAccessAndWrites) {
    ASSERT_TRUE(PLAT_SetPrinterAccessDenied(u"Office Laser", TRUE));
    // Starts non-zero so that the 0 checked below must have been written by the refused open.
    HANDLE h = 0x55;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"Office Laser"), &h, &all));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_EQ(h, 0u);
    HANDLE use = openPrinter(u"Office Laser", PRINTER_ACCESS_USE);
    BYTE b = 7;
    // The open with use access succeeded, so the refusal comes at the write itself.
    EXPECT_EQ(SetPrinterDataW(use, const_cast<LPWSTR>(u"A"), REG_BINARY, &b, 1), (DWORD)ERROR_ACCESS_DENIED);
    DWORD type, needed;
    // Not found, and not access denied, shows two things: reading is still allowed, and the
    // refused write stored nothing.
    EXPECT_EQ(GetPrinterDataW(use, const_cast<LPWSTR>(u"A"), &type, &b, 1, &needed), (DWORD)ERROR_FILE_NOT_FOUND);
    alignas(8) BYTE buf[2048];
    ASSERT_TRUE(GetPrinterW(use, 2, buf, sizeof buf, &needed));
    // buf goes back exactly as it was read, so nothing in the settings could cause a refusal and
    // only the missing rights remain.
    EXPECT_FALSE(SetPrinterW(use, 2, buf, 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    ClosePrinter(use);

    ASSERT_TRUE(PLAT_SetPrinterAccessDenied(u"Office Laser", FALSE));
    // Full access is asked for again at open, which shows that lifting the mark restores both the
    // open and the write.
    HANDLE full = openPrinter(u"Office Laser", PRINTER_ALL_ACCESS);
    EXPECT_EQ(SetPrinterDataW(full, const_cast<LPWSTR>(u"A"), REG_BINARY, &b, 1), (DWORD)ERROR_SUCCESS);
    ClosePrinter(full);
}

// What one process writes, another reads: the store is on disk and every
// call reads it afresh.
TEST_F(Spooler, PrinterDataWrittenInOneProcessIsReadInAnother) {
    // XOR with a constant gives each byte value once within 256 steps, so the 300 bytes contain
    // every value, zeros included.
    BYTE parentValue[300];
    for (int i = 0; i < 300; i++) parentValue[i] = (BYTE)(i ^ 0x5A);
    ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(u"FromParent"), REG_BINARY, parentValue, 300), 0u);
    // Each step returns its own number because a check that failed inside the child would be
    // recorded only there and lost with it. The number shows which step went wrong.
    int rc = inChildProcess([&] {
        HANDLE h = 0;
        if (!OpenPrinterW(const_cast<LPWSTR>(u"Office Laser"), &h, nullptr)) return 1;
        BYTE buf[400];
        DWORD type = 0, needed = 0;
        if (GetPrinterDataW(h, const_cast<LPWSTR>(u"FromParent"), &type, buf, sizeof buf, &needed) != 0) return 2;
        if (type != REG_BINARY || needed != 300 || std::memcmp(buf, parentValue, 300) != 0) return 3;
        const WCHAR text[] = u"written by the child";
        // sizeof counts the terminator: 20 characters and the zero make 42 bytes. The parent
        // relies on that stored zero when it builds a string from the result.
        if (SetPrinterDataW(h, const_cast<LPWSTR>(u"FromChild"), REG_SZ, (LPBYTE)text, sizeof text) != 0) return 4;
        ClosePrinter(h);
        return 0;
    });
    ASSERT_EQ(rc, 0);
    WCHAR text[64];
    DWORD type = 0, needed = 0;
    ASSERT_EQ(GetPrinterDataW(h_, const_cast<LPWSTR>(u"FromChild"), &type, (LPBYTE)text, sizeof text, &needed), 0u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(needed, sizeof(u"written by the child"));
    EXPECT_EQ(std::u16string(text), u"written by the child");
}

TEST_F(Spooler, JobBytesGoToThePortInOrder) {
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Report"), nullptr, nullptr};
    DWORD n = 0;
    EXPECT_FALSE(WritePrinter(h_, (LPVOID) "x", 1, &n));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SPL_NO_STARTDOC);
    DWORD job = StartDocPrinterW(h_, 1, (LPBYTE)&doc);
    ASSERT_NE(job, 0u);
    EXPECT_EQ(StartDocPrinterW(h_, 1, (LPBYTE)&doc), 0u);  // one job per handle at a time
    EXPECT_TRUE(WritePrinter(h_, (LPVOID) "\x1B%-12345X", 9, &n));
    EXPECT_EQ(n, 9u);
    // An empty write is valid within a job and adds nothing, so the two writes around it must meet
    // without a gap in the file.
    EXPECT_TRUE(WritePrinter(h_, (LPVOID) "", 0, &n));
    EXPECT_TRUE(WritePrinter(h_, (LPVOID) "@PJL\r\n", 6, &n));
    EXPECT_TRUE(EndDocPrinter(h_));
    // The first call ended the job, so there is nothing left to end.
    EXPECT_FALSE(EndDocPrinter(h_));
    std::string port = PLAT_PortFilePath(u"LPT1:");
    // The port's file is named after the port without its colon.
    EXPECT_EQ(port, std::string(PLAT_GetRoot()) + "/spool/ports/LPT1");
    EXPECT_EQ(readNative(port), "\x1B%-12345X@PJL\r\n");

    // The next job replaces the last one; a named output file takes the job.
    ASSERT_NE(StartDocPrinterW(h_, 1, (LPBYTE)&doc), job);
    EXPECT_TRUE(WritePrinter(h_, (LPVOID) "second", 6, &n));
    EXPECT_TRUE(ClosePrinter(h_));  // closing ends the job
    // The close above took the fixture's handle with it, so a new one is needed for the rest of
    // the test and for TearDown.
    h_ = openPrinter(u"Office Laser");
    EXPECT_EQ(readNative(port), "second");

    DOC_INFO_1W toFile{const_cast<LPWSTR>(u"Report"), const_cast<LPWSTR>(u"C:\\JOBS\\OUT.PRN"), nullptr};
    ASSERT_NE(StartDocPrinterW(h_, 1, (LPBYTE)&toFile), 0u);
    EXPECT_TRUE(WritePrinter(h_, (LPVOID) "to file", 7, &n));
    EXPECT_TRUE(EndDocPrinter(h_));
    EXPECT_EQ(readNative(RootPath("C:\\JOBS\\OUT.PRN")), "to file");
    // A job sent to a named file must leave the port's file alone, so the previous job's bytes are
    // still there.
    EXPECT_EQ(readNative(port), "second");
}

// The k-th write fails outright or writes short, once. A job with a failed
// write did not reach its port whole: its end answers FALSE with the error.
TEST_F(Spooler, WriteFailureSeam) {
    // k counts writes from 1, and 0 means none fails. shortBytes is -1 for an outright failure,
    // otherwise the number of bytes accepted. With k = 1 and shortBytes = 2 the first write still
    // answers TRUE but stores only aa, giving aabbbbcccc. A short write is visible only in the
    // count, so the job's end stays TRUE.
    struct {
        int k;
        LONG shortBytes;
        BOOL results[3];
        DWORD written[3];
        const char* output;
        BOOL ended;
    } cases[] = {
        {2, -1, {TRUE, FALSE, TRUE}, {4, 0, 4}, "aaaacccc", FALSE},
        {1, 2, {TRUE, TRUE, TRUE}, {2, 4, 4}, "aabbbbcccc", TRUE},
        {3, 0, {TRUE, TRUE, TRUE}, {4, 4, 0}, "aaaabbbb", TRUE},
        {0, -1, {TRUE, TRUE, TRUE}, {4, 4, 4}, "aaaabbbbcccc", TRUE},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.k);
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"Seam"), nullptr, nullptr};
        ASSERT_NE(StartDocPrinterW(h_, 1, (LPBYTE)&doc), 0u);
        // Set anew for each row, right before its three writes, so that k refers to these writes.
        // The last row passes 0, which leaves no failure pending for other tests.
        PLAT_SetWritePrinterFailure(c.k, c.shortBytes);
        const char* chunks[3] = {"aaaa", "bbbb", "cccc"};
        for (int i = 0; i < 3; i++) {
            // Starts at a value no row expects, so a count of 0 must have been written by the
            // call.
            DWORD n = 99;
            EXPECT_EQ(WritePrinter(h_, (LPVOID)chunks[i], 4, &n), c.results[i]) << i;
            EXPECT_EQ(n, c.written[i]) << i;
            if (!c.results[i]) {
                EXPECT_EQ(GetLastError(), (DWORD)ERROR_PRINT_CANCELLED);
            }
        }
        // Cleared so that the error seen after the end is reported by EndDocPrinter itself and is
        // not left over from the failed write.
        SetLastError(0);
        EXPECT_EQ(EndDocPrinter(h_), c.ended);
        if (!c.ended) {
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_PRINT_CANCELLED);
        }
        // The failed chunk leaves no trace, and the write after it is still accepted: in the first
        // row aaaa is followed directly by cccc.
        EXPECT_EQ(readNative(PLAT_PortFilePath(u"LPT1:")), c.output);
    }
}

// A port that takes nothing more (a full device) fails the write with
// ERROR_DISK_FULL and the job's end with it; the next job starts clean.
TEST_F(Spooler, AFullPortFailsTheWriteAndTheJob) {
    struct stat st;
    // On Linux this device can be opened but refuses every write for lack of space. The test is
    // skipped on systems that do not have it.
    if (::stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full";
    DOC_INFO_1W full{const_cast<LPWSTR>(u"Full"), const_cast<LPWSTR>(u"/dev/full"), nullptr};
    ASSERT_NE(StartDocPrinterW(h_, 1, (LPBYTE)&full), 0u);
    DWORD n = 99;
    // Six bytes would fit in any ordinary output buffer, so the error must be reported by this
    // call and not held back until the job ends.
    EXPECT_FALSE(WritePrinter(h_, (LPVOID) "@PJL\r\n", 6, &n));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
    EXPECT_EQ(n, 0u);
    SetLastError(0);
    EXPECT_FALSE(EndDocPrinter(h_));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);

    // The same handle is used again, so the error must belong to the finished job and not stay
    // with the handle.
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Next"), nullptr, nullptr};
    ASSERT_NE(StartDocPrinterW(h_, 1, (LPBYTE)&doc), 0u);
    EXPECT_TRUE(WritePrinter(h_, (LPVOID) "ok", 2, &n));
    EXPECT_TRUE(EndDocPrinter(h_));
}

// Device names lose their colon and are put in capitals. A drive path goes to a lower-case drive
// directory under the root with the rest of its spelling kept, and a native absolute path is used
// unchanged.
TEST(SpoolerPorts, PortNamesAndPathsMapToFiles) {
    std::string root = PLAT_GetRoot();
    EXPECT_EQ(PLAT_PortFilePath(u"FILE:"), root + "/spool/ports/FILE");
    EXPECT_EQ(PLAT_PortFilePath(u"lpt2:"), root + "/spool/ports/LPT2");
    EXPECT_EQ(PLAT_PortFilePath(u"C:\\OUT\\A.PRN"), root + "/c/OUT/A.PRN");
    EXPECT_EQ(PLAT_PortFilePath(u"/tmp/narvo-port.prn"), "/tmp/narvo-port.prn");
}

TEST(SpoolerInstall, InstalledPrintersAreListedInWinIniAndCanBeDeleted) {
    ASSERT_TRUE(PLAT_InstallPrinter(u"Listed", u"FILE:", u"Narvo Mono", u"C:\\DRV\\MODEL.PDD"));
    WCHAR entry[64];
    // 14 is the length of the entry without its terminator: 8 for winspool, 1 for the comma and 5
    // for the port. The key is found although its case differs from the installed name.
    EXPECT_EQ(GetProfileStringW(u"devices", u"listed", u"", entry, 64), 14u);
    EXPECT_EQ(std::u16string(entry), u"winspool,FILE:");
    // An empty printer name and a missing driver name are each refused.
    EXPECT_FALSE(PLAT_InstallPrinter(u"", u"FILE:", u"Narvo Mono", nullptr));
    EXPECT_FALSE(PLAT_InstallPrinter(u"No Driver", u"FILE:", nullptr, nullptr));
    ASSERT_TRUE(PLAT_DeletePrinter(u"Listed"));
    // The default is an empty string, so a length of 0 means that the entry has gone along with
    // the printer.
    EXPECT_EQ(GetProfileStringW(u"devices", u"Listed", u"", entry, 64), 0u);
    HANDLE h = 0;
    EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"Listed"), &h, nullptr));
    EXPECT_FALSE(PLAT_DeletePrinter(u"Listed"));
}

TEST(SpoolerVersion, GetVersionExAnswersTheChosenVersion) {
    OSVERSIONINFOA vi{};
    vi.dwOSVersionInfoSize = sizeof vi;
    // The version is a setting shared by the process, so the test first returns it to the default
    // it is about to check.
    PLAT_ResetVersion();
    ASSERT_TRUE(GetVersionExA(&vi));
    EXPECT_EQ(vi.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(vi.dwMajorVersion, 5u);
    EXPECT_EQ(vi.dwMinorVersion, 1u);
    PLAT_SetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 90, 3000);
    ASSERT_TRUE(GetVersionExA(&vi));
    EXPECT_EQ(vi.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
    EXPECT_EQ(vi.dwMinorVersion, 90u);
    // On the Windows 9x platform the high word of this field repeats the major and minor version,
    // so only the low word is compared.
    EXPECT_EQ(vi.dwBuildNumber & 0xFFFF, 3000u);
    // Smaller than the structure, so the call must refuse it. The right size is restored before
    // the next check, which needs to fail for a different reason.
    vi.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionExA(&vi));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    vi.dwOSVersionInfoSize = sizeof vi;
    PLAT_SetVersionFails(TRUE);
    EXPECT_FALSE(GetVersionExA(&vi));
    // The reset clears both the forced failure and the chosen version: the next call succeeds and
    // the major version is 5 again, not 4.
    PLAT_ResetVersion();
    EXPECT_TRUE(GetVersionExA(&vi));
    EXPECT_EQ(vi.dwMajorVersion, 5u);
}

TEST(SpoolerClock, TickCountCanBeHeldAndAdvanced) {
    PLAT_SetTickCount(0xFFFFFF00u);
    EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
    // A second read gives the same number because a held clock moves only when it is advanced.
    EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
    PLAT_AdvanceTickCount(0x200);  // wraps at 2^32 as the real count does
    EXPECT_EQ(GetTickCount(), 0x100u);
    // Hands the clock back before the test ends, since a held count would also be seen by later
    // code in this process.
    PLAT_UseRealTickCount();
    DWORD a = GetTickCount();
    ::usleep(20000);
    DWORD b = GetTickCount();
    // The unsigned difference stays right even if the count wraps between the two reads. The lower
    // limit is a little below the 20 ms slept to allow for a coarse clock, and the upper one
    // leaves room for a busy machine.
    EXPECT_GE(b - a, 15u);
    EXPECT_LT(b - a, 5000u);
}

}  // namespace
}  // namespace spooler_test
