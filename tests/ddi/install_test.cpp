// Printer installation, upgrade and the print-time check: the defaults
// stored, the model's papers added to the forms database once, the
// plug-in's installation hook.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "config/drvlib.h"
#include "ddi/entry.h"
#include "ddifixture.h"
#include "platforms.h"
#include "plugins/testplugin/testplugin.h"

using namespace dditest;

namespace {

const char16_t* const kPrinter = u"Install Printer";

// Copies the public part and the driver's extra bytes out of the level 2 printer info, so the
// block can be freed before the bytes are examined. An empty result means either that the info
// could not be read or that it holds no DEVMODE, and the tests below take it as "no defaults
// stored".
std::vector<BYTE> StoredDevmode(HANDLE h) {
    std::vector<BYTE> out;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(DRVLIB_GetPrinter(h, 2));
    if (!info) return out;
    if (info->pDevMode) {
        auto* p = reinterpret_cast<const BYTE*>(info->pDevMode);
        out.assign(p, p + info->pDevMode->dmSize + info->pDevMode->dmDriverExtra);
    }
    DRVLIB_FreeBlock(info);
    return out;
}

bool HasPrinterData(HANDLE h, const char16_t* name) {
    DWORD type = 0, size = 0;
    LPBYTE data = DRVLIB_GetPrinterData(h, name, &type, &size);
    if (data) DRVLIB_FreeBlock(data);
    return data != nullptr && size > 0;
}

// A missing value reads as an empty string. The data is taken up to its first null character, so
// the stored value must be terminated.
std::u16string PrinterText(HANDLE h, const char16_t* name) {
    DWORD type = 0, size = 0;
    LPBYTE data = DRVLIB_GetPrinterData(h, name, &type, &size);
    if (!data) return u"";
    std::u16string s(reinterpret_cast<const char16_t*>(data));
    DRVLIB_FreeBlock(data);
    return s;
}

// Returns copies of the log entries, so a list obtained here stays valid after the log is cleared.
std::vector<PLAT_FORMCALL> AddFormCalls() {
    std::vector<PLAT_FORMCALL> out;
    for (auto& c : PLAT_FormsCallLog())
        if (c.api == "AddFormW") out.push_back(c);
    return out;
}

LPWSTR Name(const char16_t* s) { return const_cast<LPWSTR>(s); }

class InstallTest : public DdiTest {
protected:
    // A failed ASSERT here skips the test body but still runs TearDown. `printer` may then be
    // null, which `delete` accepts. The forms are reset on both sides of a test because the tests
    // judge the driver by the AddFormW calls it makes.
    void SetUp() override {
        DdiTest::SetUp();
        PLAT_ResetForms();
        ASSERT_TRUE(InstallSample(kPrinter));
        printer = new Printer(kPrinter);
        ASSERT_NE(printer->h, 0u);
    }
    void TearDown() override {
        delete printer;
        PLAT_ResetForms();
        DdiTest::TearDown();
    }
    Printer* printer = nullptr;
};

TEST_F(InstallTest, InitializeStoresDefaultsAndAddsTheModelsFormsOnce) {
    // Installing the printer stores no DEVMODE by itself, so whatever is found after the event was
    // stored by the event.
    ASSERT_TRUE(StoredDevmode(printer->h).empty());
    ASSERT_TRUE(DrvPrinterEvent(Name(kPrinter), PRINTER_EVENT_INITIALIZE, 0, 0));
    std::vector<BYTE> stored = StoredDevmode(printer->h);
    ASSERT_EQ(stored.size(), 548u);
    WORD marker;
    // Offset 220 is where the private part begins, right behind the 220-byte public part. Its
    // first WORD is expected to hold 548, the same number as the size of the whole record.
    std::memcpy(&marker, stored.data() + 220, 2);
    EXPECT_EQ(marker, 548);
    EXPECT_TRUE(HasPrinterData(printer->h, u"BDD_Data"));  // the configuration was loaded

    std::vector<PLAT_FORMCALL> adds = AddFormCalls();
    EXPECT_GE(adds.size(), 8u);
    bool a4 = false;
    for (auto& c : adds) {
        EXPECT_EQ(c.level, 1u);
        EXPECT_EQ(c.flags, FORM_PRINTER);
        if (c.name != u"A4 210 x 297 mm") continue;
        a4 = true;
        // Form sizes are in thousandths of a millimetre: 210 mm is 210000, and the margin of 42
        // tenths worked out below becomes 4200.
        EXPECT_EQ(c.size.cx, 210000);
        EXPECT_EQ(c.size.cy, 297000);
        // 12 pt margins: 120 x 254 / 720 = 42 (0.1 mm).
        EXPECT_EQ(c.area.left, 4200);
        EXPECT_EQ(c.area.top, 4200);
    }
    EXPECT_TRUE(a4);
    EXPECT_EQ(PrinterText(printer->h, u"Model"), kPrinter);

    // The log is emptied so that the second INITIALIZE is judged by its own calls. It must succeed
    // again but add no form, because the first one already added them.
    PLAT_ClearFormsCallLog();
    EXPECT_TRUE(DrvPrinterEvent(Name(kPrinter), PRINTER_EVENT_INITIALIZE, 0, 0));
    EXPECT_TRUE(AddFormCalls().empty());
}

// All three calls return TRUE although they store nothing, even for a printer that does not exist.
// The return value therefore says nothing about work done, and the test looks at the stored
// DEVMODE and the form calls instead.
TEST_F(InstallTest, OtherEventsAndUnknownPrinters) {
    EXPECT_TRUE(DrvPrinterEvent(Name(kPrinter), PRINTER_EVENT_DELETE, 0, 0));
    EXPECT_TRUE(DrvPrinterEvent(Name(kPrinter), PRINTER_EVENT_ADD_CONNECTION, 0, 0));
    EXPECT_TRUE(StoredDevmode(printer->h).empty());
    EXPECT_TRUE(DrvPrinterEvent(Name(u"No Such Printer"), PRINTER_EVENT_INITIALIZE, 0, 0));
    EXPECT_TRUE(AddFormCalls().empty());
}

// The section has to be held by a second thread: a critical section can be entered again by the
// thread that owns it, so holding it here would not block the event at all.
TEST_F(InstallTest, BusyDefaultsLockLeavesTheDefaultsUnstored) {
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread holder([&] {
        EnterCriticalSection(&hSem);
        {
            // The flag is set only after hSem has been entered, so the main thread cannot go on
            // before the section is really taken.
            std::lock_guard<std::mutex> l(m);
            held = true;
        }
        cv.notify_all();
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return release; });
        LeaveCriticalSection(&hSem);
    });
    {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return held; });
    }
    // `release` is set only after this call returns. An event that waited for hSem without limit
    // would hang the test, so the call has to give up on the defaults and still report success.
    EXPECT_TRUE(DrvPrinterEvent(Name(kPrinter), PRINTER_EVENT_INITIALIZE, 0, 0));
    {
        std::lock_guard<std::mutex> l(m);
        release = true;
    }
    cv.notify_all();
    holder.join();
    // Only the step that needs the lock is skipped: no DEVMODE is stored, while the forms and the
    // "Model" value are written as usual.
    EXPECT_TRUE(StoredDevmode(printer->h).empty());
    EXPECT_FALSE(AddFormCalls().empty());
    EXPECT_EQ(PrinterText(printer->h, u"Model"), kPrinter);
}

TEST_F(InstallTest, PlugInInstallationHook) {
    std::string dir = std::string(kDriverDir);
    WriteNativeFile(RootPath((dir + "\\instp.pdd").c_str()), ReadSample("sample.pdd"));
    std::string target = RootPath((dir + "\\instp.DLL").c_str());
    std::error_code ec;
    // copy_file without options fails if the target exists, so a copy left by an earlier run is
    // removed first. The error of the removal is overwritten by that of the copy, which is the one
    // checked.
    std::filesystem::remove(target, ec);
    std::filesystem::copy_file(std::string(NARVO_BIN_DIR) + "/plugins/tpfull.DLL", target, ec);
    ASSERT_FALSE(ec);
    std::u16string data = W((dir + "\\instp.pdd").c_str());
    ASSERT_TRUE(PLAT_InstallPrinter(u"Install TP", u"FILE:", u"Install TP Driver", data.c_str()));
    // The DLL is loaded from the path next to the .pdd with the same base name, so that the test
    // and the driver share one module and the counters read here show the driver's calls.
    HMODULE tp = LoadLibraryW(W((dir + "\\instp.DLL").c_str()).c_str());
    ASSERT_NE(tp, 0u);
    auto count = reinterpret_cast<PFN_TP_Count>(reinterpret_cast<void (*)(void)>(GetProcAddress(tp, "TP_Count")));
    auto reset = reinterpret_cast<PFN_TP_Reset>(reinterpret_cast<void (*)(void)>(GetProcAddress(tp, "TP_Reset")));
    auto callCount =
        reinterpret_cast<PFN_TP_CallCount>(reinterpret_cast<void (*)(void)>(GetProcAddress(tp, "TP_CallCount")));
    auto call = reinterpret_cast<PFN_TP_Call>(reinterpret_cast<void (*)(void)>(GetProcAddress(tp, "TP_Call")));
    reset();
    EXPECT_TRUE(DrvPrinterEvent(Name(u"Install TP"), PRINTER_EVENT_INITIALIZE, 0, 0));
    EXPECT_EQ(count("OEM_DevInstall"), 1);
    // Its session is the installation's.
    bool seen = false;
    // For OEM_BeginSession the logged args[2] is the reason the session was opened for.
    for (int i = 0; i < callCount(); i++)
        if (std::strcmp(call(i)->hook, "OEM_BeginSession") == 0 && call(i)->args[2] == OEMSESSION_INSTALL) seen = true;
    EXPECT_TRUE(seen);
    FreeLibrary(tp);
}

TEST_F(InstallTest, UpgradeLevels) {
    DRIVER_UPGRADE_INFO_1 info{Name(kPrinter), nullptr};
    // The last error is cleared first, so a value left by an earlier call cannot satisfy the
    // check.
    SetLastError(0);
    EXPECT_FALSE(DrvUpgradePrinter(2, reinterpret_cast<LPBYTE>(&info)));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(StoredDevmode(printer->h).empty());
    EXPECT_TRUE(DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&info)));
    EXPECT_EQ(StoredDevmode(printer->h).size(), 548u);  // made and stored
    // An upgrade over defaults that are already stored succeeds as well.
    EXPECT_TRUE(DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&info)));
    SetLastError(0);
    EXPECT_FALSE(DrvUpgradePrinter(1, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    DRIVER_UPGRADE_INFO_1 unknown{Name(u"No Such Printer"), nullptr};
    // Unlike DrvPrinterEvent, the upgrade reports an unknown printer as a failure.
    EXPECT_FALSE(DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&unknown)));
}

TEST_F(InstallTest, PrintQueryLooksAtACleanCopy) {
    DRVDEVMODE* d = ENV_GetPrinterDefaults(printer->h, nullptr, kPrinter);
    ASSERT_TRUE(d);
    std::vector<BYTE> bytes(reinterpret_cast<BYTE*>(d), reinterpret_cast<BYTE*>(d) + 548);
    ENV_FreeDevmode(d);
    auto* rec = reinterpret_cast<DRVDEVMODE*>(bytes.data());
    // Another process's references.
    rec->hCfgInfo = 0x1234;
    rec->longPrinterName = 0x2345;
    rec->fontSubTable = 0x3456;
    // Taken after the made-up handles are set, so the comparison below shows that the query
    // neither follows them nor clears them in the caller's record.
    std::vector<BYTE> before = bytes;
    DEVQUERYPRINT_INFO info{};
    info.cbSize = sizeof info;
    info.hPrinter = printer->h;
    // With pDevMode still null there is no record to object to, and the query passes.
    EXPECT_TRUE(DevQueryPrintEx(&info));
    info.pDevMode = &rec->dm;
    EXPECT_TRUE(DevQueryPrintEx(&info));
    EXPECT_EQ(bytes, before);
    rec->dm.dmCopies = 0;
    EXPECT_FALSE(DevQueryPrintEx(&info));
    // Copies are made valid again, so that the short dmSize alone can cause the next refusal.
    rec->dm.dmCopies = 1;
    rec->dm.dmSize = 40;  // too short to hold its own fields
    rec->dm.dmDriverExtra = 0;
    EXPECT_FALSE(DevQueryPrintEx(&info));
}

}  // namespace
