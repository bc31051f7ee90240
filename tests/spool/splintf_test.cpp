// The spool interface against the spooler stand-in and the recording test
// plug-in: a job is opened on an installed printer, fed the typed records
// the graphics library sends, and its bytes are read back from the port.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../shared/pclxl/xlreader.h"
#include "config/oem.h"
#include "platform/windisk.h"
#include "platspool.h"
#include "plugins/testplugin/testplugin.h"
#include "shared/records/pdev.h"
#include "shared/pclxl/xlwriter.h"
#include "spool/sortfile.h"
#include "spool/spl.h"
#include "testutil.h"

namespace {

namespace fs = std::filesystem;

const char16_t* const kPrinter = u"Spool Job Printer";
const char16_t* const kPort = u"C:\\OUT\\SPLJOB.PRN";
// Names of 31 and 32 characters: only the longer one is kept as the DEVMODE
// copy's long name.
const char16_t* const kPrinter31 = u"Spool Job Printer Thirty-One Ch";
const char16_t* const kPrinter32 = u"Spool Job Printer Thirty-Two Cha";
static_assert(sizeof(u"Spool Job Printer Thirty-One Ch") / 2 - 1 == 31);
static_assert(sizeof(u"Spool Job Printer Thirty-Two Cha") / 2 - 1 == 32);

// Page content the tests send: two operators that the stream reader shows.
const std::string kContent = "\x61\x60";  // PushGS PopGS

std::u16string DriverDirectory() {
    DWORD needed = 0;
    GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed);
    std::u16string d(needed / 2 + 1, u'\0');
    GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(d.data()), needed, &needed);
    d.resize(std::char_traits<char16_t>::length(d.c_str()));
    return d;
}

std::u16string In3(const char16_t* file) { return DriverDirectory() + u"\\3\\" + file; }

void PlaceFile(const std::u16string& windowsPath, const std::string& nativeSource) {
    std::string dst = PLAT_MapPath(windowsPath.c_str());
    std::error_code ec;
    fs::create_directories(fs::path(dst).parent_path(), ec);
    fs::remove(dst, ec);
    // Without the built plug-in the tests fail in SetUp, not here.
    fs::copy_file(nativeSource, dst, ec);
}

std::string ReadNative(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The recording plug-in, held loaded so that what it recorded outlives the
// wrappers' own loads.
struct Plugin {
    HMODULE module = 0;
    PFN_TP_Reset reset = nullptr;
    PFN_TP_Count count = nullptr;
    PFN_TP_SetAnswers setAnswers = nullptr;
    PFN_TP_CallCount callCount = nullptr;
    PFN_TP_Call call = nullptr;

    template <typename T>
    void bind(T& f, const char* name) {
        f = reinterpret_cast<T>(reinterpret_cast<void (*)(void)>(GetProcAddress(module, name)));
    }
    explicit Plugin(const std::u16string& path) {
        module = LoadLibraryW(path.c_str());
        if (!module) return;
        bind(reset, "TP_Reset");
        bind(count, "TP_Count");
        bind(setAnswers, "TP_SetAnswers");
        bind(callCount, "TP_CallCount");
        bind(call, "TP_Call");
        reset();
    }
    ~Plugin() {
        if (module) FreeLibrary(module);
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    void answers(const char* hook, std::initializer_list<LONG_PTR> values) {
        std::vector<LONG_PTR> v(values);
        setAnswers(hook, v.data(), (int)v.size());
    }
    const TPCALL* last(const char* hook) const {
        for (int i = callCount() - 1; i >= 0; i--)
            if (std::strcmp(call(i)->hook, hook) == 0) return call(i);
        return nullptr;
    }
};

// The device snapshot as the graphics library sends it.
std::string Snapshot(HANDLE hPrinter, LONG nupCount = -1, DWORD jobFlags = JOBF_DOCSTARTED, LONG pageCount = 0) {
    std::string s(PDEV_SIZE, '\0');
    auto* p = reinterpret_cast<PDEV*>(s.data());
    p->signature = p->signatureEnd = PDEV_SIGNATURE;
    p->hPrinter = hPrinter;
    p->xlClassLevel = 21;
    p->jobFlags = jobFlags;
    p->pageCount = pageCount;
    p->pdlCommentLevel = 0;
    p->cbCmdBuf = 17;  // pending bytes that did not travel
    p->colorSpace = 100;
    p->brushSource = p->penSource = 6;
    p->colorTable[0] = p->colorTable[1] = p->colorTable[2] = 0xFFFFFFFFu;
    p->colorIndex = -1;
    p->objectType = 0xFF;
    p->patternId = 7;
    p->charScale[0] = p->charScale[1] = 1.0f;
    p->paperFormat[0] = 6120;
    LAYOUT l{};
    l.nupCount = nupCount;
    l.scaleBase = 1000;
    l.sheetUpright = 1;
    std::memcpy(p->layout, &l, sizeof l);
    return s;
}

// The job's DEVMODE as record type 2 carries it, with references from the
// sending library that must not survive the trip.
std::string Devmode(const char16_t* printer, WORD emulation = 0x8004) {
    std::string s(sizeof(DRVDEVMODE), '\0');
    auto* dm = reinterpret_cast<DRVDEVMODE*>(s.data());
    for (int i = 0; printer[i] && i < CCHDEVICENAME; i++) dm->dm.dmDeviceName[i] = printer[i];
    dm->dm.dmSpecVersion = DRVDM_SPECVERSION;
    dm->dm.dmDriverVersion = DRVDM_DRIVERVERSION;
    dm->dm.dmSize = sizeof(DEVMODEW);
    dm->dm.dmDriverExtra = DRVDM_PRIVATEBYTES;
    dm->dm.dmOrientation = 1;
    dm->dm.dmPaperSize = 9;
    dm->dm.dmCopies = 1;
    dm->dm.dmPrintQuality = 300;
    dm->dm.dmYResolution = 600;
    dm->privateSize = DRVDM_PRIVATESIZE;
    dm->privateSignature = DRVDM_SIGNATURE;
    dm->emulation = emulation;
    // What the graphics library's own process had in its run-time slots.
    dm->jobState = 0x7001;
    dm->longPrinterName = 0x7002;
    dm->hCfgInfo = 0x7003;
    dm->oemTable = 0x7004;
    dm->hJobName = 0x7005;
    return s;
}

std::string Wide(const char16_t* s) {
    return std::string(reinterpret_cast<const char*>(s), std::char_traits<char16_t>::length(s) * 2);
}

class SplJobTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        PLAT_ResetVersion();
        PlaceFile(In3(u"spljob.DLL"), std::string(NARVO_BIN_DIR) + "/plugins/tpfull.DLL");
        for (const char16_t* name : {kPrinter, kPrinter31, kPrinter32})
            ASSERT_TRUE(PLAT_InstallPrinter(name, kPort, u"Spool Job Driver", In3(u"spljob.pdd").c_str()));
    }

    void SetUp() override {
        ASSERT_NE(plugin.module, 0u);
        plugin.reset();
        PLAT_SetWritePrinterFailure(0, 0);
        PLAT_FailAllocAt(0);
        startBlocks = PLAT_GlobalLiveBlocks();
        startModules = PLAT_LoadedModuleCount();
    }
    void TearDown() override {
        PLAT_SetWritePrinterFailure(0, 0);
        PLAT_FailAllocAt(0);
        PLAT_SetTempPath(nullptr);
        closePrinter();
        // Every block and every plug-in reference of the jobs is released.
        EXPECT_EQ(PLAT_GlobalLiveBlocks(), startBlocks);
        EXPECT_EQ(PLAT_LoadedModuleCount(), startModules);
    }

    // A spooler job on the printer, its port file emptied.
    void openPrinter(const char16_t* name = kPrinter) {
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name), &hPrinter, nullptr));
        DOC_INFO_1W doc = {const_cast<LPWSTR>(u"Spool test"), nullptr, nullptr};
        ASSERT_NE(StartDocPrinterW(hPrinter, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
        port = PLAT_PortFilePath(kPort);
    }
    void closePrinter() {
        if (!hPrinter) return;
        EndDocPrinter(hPrinter);
        ClosePrinter(hPrinter);
        hPrinter = 0;
    }
    std::string output() {
        closePrinter();
        return ReadNative(port);
    }

    BOOL send(HANDLE job, BYTE type, const std::string& payload, DWORD* written = nullptr) {
        std::string block(1, (char)type);
        block += payload;
        DWORD n = 0;
        BOOL ok = DrvSplWritePrinter(job, block.data(), (DWORD)block.size(), &n);
        if (written) *written = n;
        return ok;
    }
    // Records 1 and 2, as the graphics library sends them around every page.
    void sendState(HANDLE job, WORD emulation = 0x8004, const std::string& snapshot = std::string()) {
        ASSERT_TRUE(send(job, SPLREC_PDEV, snapshot.empty() ? Snapshot(hPrinter) : snapshot));
        ASSERT_TRUE(send(job, SPLREC_DEVMODE, Devmode(printerName, emulation)));
    }
    // A document start: records 1, 2 and 8.
    HANDLE startJob(WORD emulation = 0x8004, const std::string& snapshot = std::string()) {
        HANDLE job = DrvSplStartDoc(hPrinter, 1);
        EXPECT_NE(job, 0u);
        if (!job) return 0;
        sendState(job, emulation, snapshot);
        EXPECT_TRUE(send(job, SPLREC_DOCNAME, Wide(u"Doc")));
        return job;
    }
    // One page as the record channel carries it, its content as a type-4
    // record.
    void page(HANDLE job, const std::string& content = kContent) {
        EXPECT_TRUE(send(job, SPLREC_STARTPAGE, "StartPage"));
        sendState(job);
        EXPECT_TRUE(send(job, SPLREC_PDL, content));
        sendState(job);
        EXPECT_TRUE(send(job, SPLREC_ENDPAGE, "EndPage"));
    }
    // A whole direct job of `pages` pages; its output.
    std::string directJob(int pages) {
        openPrinter();
        HANDLE job = startJob();
        for (int i = 0; i < pages; i++) page(job);
        EXPECT_TRUE(DrvSplEndDoc(job));
        DrvSplClose(job);
        return output();
    }

    UMPDDATA* umpdOf(HANDLE job) { return SPL_Umpd(SPL_Job(job)); }

    Plugin plugin{In3(u"spljob.DLL")};
    const char16_t* printerName = kPrinter;
    HANDLE hPrinter = 0;
    std::string port;
    LONG startBlocks = 0;
    LONG startModules = 0;
};

size_t Find(const std::vector<const XLItem*>& ops, const char* name, size_t from = 0) {
    for (size_t i = from; i < ops.size(); i++)
        if (ops[i]->name() == name) return i;
    return std::string::npos;
}

// ---- the job start ----------------------------------------------------------------------------

TEST_F(SplJobTest, StartDocFailsCleanlyForABadPrinterAndForEveryAllocation) {
    EXPECT_EQ(DrvSplStartDoc(0, 1), 0u);
    EXPECT_EQ(DrvSplStartDoc(0x7A7A7A, 1), 0u);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), startBlocks);

    openPrinter();
    // A job holds four blocks of the sizes of its records.
    HANDLE job = DrvSplStartDoc(hPrinter, 1);
    ASSERT_NE(job, 0u);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), startBlocks + 4);
    EXPECT_EQ(GlobalSize(job), 76u);
    SPLJOBDATA* rec = SPL_Job(job);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->spoolState, SPLSTATE_CREATED);
    EXPECT_EQ(rec->hPrinter, hPrinter);
    EXPECT_EQ(GlobalSize(rec->umpd), 1092u);
    UMPDDATA* umpd = SPL_Umpd(rec);
    EXPECT_EQ(GlobalSize(umpd->cmdBuf), 1024u);
    EXPECT_EQ(GlobalSize(umpd->sortInfo), 1084u);
    EXPECT_EQ(umpd->job, job);
    const LONG unknown[] = {0, 1, 2, 3, 15, 16, 17, 18};
    for (LONG i : unknown) EXPECT_EQ(umpd->lastPSI[i], -1) << i;
    DrvSplClose(job);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), startBlocks);

    // Each allocation fails in turn, the printer-information blocks of the
    // handle check and of the printer-data copy among them.
    int failed = 0;
    for (int k = 1; k <= 40; k++) {
        PLAT_FailAllocAt(k);
        job = DrvSplStartDoc(hPrinter, 1);
        PLAT_FailAllocAt(0);
        if (job) {
            DrvSplClose(job);
        } else {
            failed++;
        }
        EXPECT_EQ(PLAT_GlobalLiveBlocks(), startBlocks) << "allocation " << k;
    }
    EXPECT_GE(failed, 5);
    // Far beyond the job's allocations nothing fails.
    PLAT_FailAllocAt(40);
    job = DrvSplStartDoc(hPrinter, 1);
    PLAT_FailAllocAt(0);
    EXPECT_NE(job, 0u);
    DrvSplClose(job);
}

// ---- the record channel --------------------------------------------------------------------------

TEST_F(SplJobTest, RecordsThatCannotBeReadAreRefused) {
    openPrinter();
    HANDLE job = startJob();
    ASSERT_NE(job, 0u);
    std::string dm = Devmode(kPrinter);
    auto resized = [&](WORD size, WORD extra) {
        std::string d = dm;
        auto* p = reinterpret_cast<DRVDEVMODE*>(d.data());
        p->dm.dmSize = size;
        p->dm.dmDriverExtra = extra;
        return d;
    };
    std::string notDriver = dm;
    reinterpret_cast<DRVDEVMODE*>(notDriver.data())->privateSize = 100;
    const struct {
        const char* what;
        BYTE type;
        std::string payload;
    } cases[] = {
        {"snapshot one byte short", SPLREC_PDEV, Snapshot(hPrinter).substr(0, PDEV_SIZE - 1)},
        {"snapshot one byte long", SPLREC_PDEV, Snapshot(hPrinter) + "x"},
        {"DEVMODE of 547 bytes", SPLREC_DEVMODE, dm.substr(0, 547)},
        {"DEVMODE shorter than it says", SPLREC_DEVMODE, resized(220, 400)},
        {"DEVMODE saying less than 548", SPLREC_DEVMODE, resized(220, 300)},
        {"not a driver DEVMODE", SPLREC_DEVMODE, notDriver},
    };
    UMPDDATA* umpd = umpdOf(job);
    for (const auto& c : cases) {
        EXPECT_FALSE(send(job, c.type, c.payload)) << c.what;
        // A DEVMODE record that fails leaves no copy.
        if (c.type == SPLREC_DEVMODE) {
            EXPECT_EQ(umpd->devmode, 0u) << c.what;
        }
        ASSERT_TRUE(send(job, SPLREC_DEVMODE, dm));
    }

    // No job: accepted and dropped; no block: refused.
    DWORD written = 0;
    std::string block = "\x04" + kContent;
    EXPECT_TRUE(DrvSplWritePrinter(0, block.data(), (DWORD)block.size(), &written));
    EXPECT_EQ(written, block.size());
    EXPECT_FALSE(DrvSplWritePrinter(job, nullptr, 10, &written));
    EXPECT_FALSE(DrvSplWritePrinter(job, block.data(), 0, &written));
    DrvSplAbort(job);
    DrvSplClose(job);
    EXPECT_EQ(output(), "");
}

TEST_F(SplJobTest, SnapshotFieldsAreTakenByOffset) {
    openPrinter();
    HANDLE job = DrvSplStartDoc(hPrinter, 1);
    ASSERT_NE(job, 0u);
    std::string snap = Snapshot(hPrinter, 4);
    auto put = [&](size_t offset, const void* v, size_t n) { std::memcpy(&snap[offset], v, n); };
    const FLOAT reals[5] = {0.5f, 0.25f, -0.25f, 2.0f, 3.0f};
    put(188, reals, sizeof reals);
    const DWORD jobFlags = 0x15, pageCount = 3, validFlags = 0x10010, brush = 0x112233, pen = 0x445566;
    const LONG angle = 90, level = 30, pf[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const DWORD table[3] = {0xA, 0xB, 0xC};
    const WORD pattern = 1234;
    const SHORT index = 2;
    put(252, &jobFlags, 4);
    put(28, pf, sizeof pf);
    put(256, &pageCount, 4);
    put(744, &pattern, 2);
    put(588, &index, 2);
    snap[714] = 5;
    put(560, &validFlags, 4);
    snap[264] = 2;
    snap[468] = 33;
    put(472, &angle, 4);
    snap[533] = 1;
    snap[537] = 3;
    put(540, &brush, 4);
    snap[538] = 4;
    put(544, &pen, 4);
    put(184, &level, 4);
    put(568, table, sizeof table);
    const LONG subpages = 77;
    put(260, &subpages, 4);  // the sender's own count is not taken

    UMPDDATA* umpd = umpdOf(job);
    umpd->subpageCount = 5;
    ASSERT_TRUE(send(job, SPLREC_PDEV, snap));
    EXPECT_EQ(umpd->charBoldValue, 0.5f);
    EXPECT_EQ(umpd->charShear[0], 0.25f);
    EXPECT_EQ(umpd->charShear[1], -0.25f);
    EXPECT_EQ(umpd->charScale[0], 2.0f);
    EXPECT_EQ(umpd->charScale[1], 3.0f);
    EXPECT_EQ(umpd->jobFlags, jobFlags);
    EXPECT_EQ(umpd->hPrinter, hPrinter);
    EXPECT_EQ(umpd->paperFormat[0], 1);
    EXPECT_EQ(umpd->paperFormat[9], 10);
    EXPECT_EQ(umpd->pageCount, 3);
    EXPECT_EQ(umpd->patternId, pattern);
    EXPECT_EQ(umpd->colorIndex, index);
    EXPECT_EQ(umpd->objectType, 5);
    EXPECT_EQ(umpd->validFlags, validFlags);
    EXPECT_EQ(umpd->pdlCommentLevel, 2);
    // The sender's pending command bytes did not travel.
    EXPECT_EQ(umpd->cbCmdBuf, 0);
    EXPECT_EQ(umpd->charAngle, angle);
    EXPECT_EQ(umpd->colorSpace, 1);
    EXPECT_EQ(umpd->brushSource, 3);
    EXPECT_EQ(umpd->brushColor, brush);
    EXPECT_EQ(umpd->penSource, 4);
    EXPECT_EQ(umpd->penColor, pen);
    EXPECT_EQ(umpd->xlClassLevel, level);
    EXPECT_EQ(umpd->colorTable[2], 0xCu);
    EXPECT_EQ(umpd->subpageCount, 5);
    EXPECT_EQ(reinterpret_cast<LAYOUT*>(umpd->layout)->nupCount, 4);

    // The latched write failure stays whatever a later snapshot says.
    umpd->jobFlags |= 0x2;
    ASSERT_TRUE(send(job, SPLREC_PDEV, Snapshot(hPrinter, 4, 0x1)));
    EXPECT_EQ(umpd->jobFlags, 0x3u);
    DrvSplClose(job);
}

TEST_F(SplJobTest, DevmodeCopyIsTheJobsOwn) {
    for (const char16_t* name : {kPrinter31, kPrinter32}) {
        SCOPED_TRACE(PLAT_Narrow(name));
        printerName = name;
        openPrinter(name);
        HANDLE job = startJob();
        ASSERT_NE(job, 0u);
        SPLJOBDATA* rec = SPL_Job(job);
        UMPDDATA* umpd = umpdOf(job);
        DRVDEVMODE* dm = XL_DevMode(umpd);
        ASSERT_NE(dm, nullptr);
        // Nothing of the sender's run-time references is left; the copy
        // names this job's record and its name block.
        EXPECT_EQ(dm->jobState, rec->umpd);
        EXPECT_EQ(dm->hJobName, rec->hDocName);
        EXPECT_NE(rec->hDocName, 0u);
        EXPECT_EQ(dm->hCfgInfo, 0u);
        EXPECT_EQ(dm->oemTable, 0u);
        EXPECT_EQ(dm->hPrinter, hPrinter);
        WCHAR longName[64] = {0};
        bool isLong = std::char_traits<char16_t>::length(name) >= 32;
        EXPECT_EQ(ENV_GetLongPrinterName(dm, longName, 64), isLong ? TRUE : FALSE);
        if (isLong) {
            EXPECT_EQ(std::u16string(longName), name);
        } else {
            EXPECT_EQ(dm->longPrinterName, 0u);
        }

        // The plug-in's start-doc hook sees this library's record.
        ASSERT_TRUE(send(job, SPLREC_STARTPAGE, "StartPage"));
        const TPCALL* start = plugin.last("OEM_StartDoc");
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->pdm, dm);
        EXPECT_EQ(dm->jobState, rec->umpd);
        EXPECT_EQ(std::u16string(static_cast<const char16_t*>(reinterpret_cast<LPCVOID>(start->args[0]))), u"Doc");
        EXPECT_EQ(dm->dm.dmPrintQuality, 600);

        // A snapshot releases the copy; the next DEVMODE brings a fresh one.
        ASSERT_TRUE(send(job, SPLREC_PDEV, Snapshot(hPrinter)));
        EXPECT_EQ(umpd->devmode, 0u);
        sendState(job);
        EXPECT_TRUE(send(job, SPLREC_ENDPAGE, "EndPage"));
        EXPECT_TRUE(DrvSplEndDoc(job));
        DrvSplClose(job);
        closePrinter();
    }
}

// ---- a direct job --------------------------------------------------------------------------------

TEST_F(SplJobTest, DirectJobReachesThePrinterInOrder) {
    openPrinter();
    HANDLE job = startJob();
    ASSERT_NE(job, 0u);
    EXPECT_TRUE(send(job, SPLREC_STARTPAGE, "StartPage"));
    sendState(job);
    EXPECT_TRUE(send(job, SPLREC_PDL, kContent));
    sendState(job);
    EXPECT_TRUE(send(job, SPLREC_ENDPAGE, "EndPage"));
    // A second end-page (as after a poster tile) finds no page open.
    EXPECT_TRUE(send(job, SPLREC_ENDPAGE, "EndPage"));
    EXPECT_TRUE(DrvSplEndDoc(job));
    DrvSplClose(job);

    std::string out = output();
    XLStream s = XL_Parse(out);
    EXPECT_TRUE(s.errors.empty()) << s.errors.front();
    EXPECT_TRUE(XL_CheckStructure(s).empty());
    // PJL job header, the language switch, the stream header, then the
    // session with one page holding the content, and the exits.
    ASSERT_GE(s.items.size(), 4u);
    EXPECT_EQ(s.items.front().kind, XLItem::UEL);
    size_t enter = 0, header = 0, jobName = 0;
    for (size_t i = 0; i < s.items.size(); i++) {
        if (s.items[i].kind == XLItem::PJL && s.items[i].text == "@PJL ENTER LANGUAGE=PCLXL") enter = i;
        if (s.items[i].kind == XLItem::PJL && s.items[i].text == "@PJL COMMENT Job Name: Doc") jobName = i;
        if (s.items[i].kind == XLItem::HEADER) header = i;
    }
    EXPECT_GT(jobName, 0u);
    EXPECT_LT(jobName, enter);
    EXPECT_EQ(header, enter + 1);
    EXPECT_EQ(s.items.back().kind, XLItem::UEL);

    std::vector<const XLItem*> ops = s.operators();
    size_t at = 0;
    for (const char* name : {"BeginSession", "OpenDataSource", "BeginPage", "PushGS", "PopGS", "EndPage",
                             "CloseDataSource", "EndSession"}) {
        size_t next = Find(ops, name, at);
        ASSERT_NE(next, std::string::npos) << name << " in " << s.opNames();
        at = next + 1;
    }
    EXPECT_EQ(Find(ops, "BeginPage", Find(ops, "BeginPage") + 1), std::string::npos) << s.opNames();
    EXPECT_EQ(Find(ops, "EndPage", Find(ops, "EndPage") + 1), std::string::npos) << s.opNames();
    // The content is exactly where the page put it.
    EXPECT_NE(out.find(std::string("\x61\x60")), std::string::npos);
}

// A monochrome job keeps the three transfer tables from its first page to
// its release.
TEST_F(SplJobTest, MonochromeJobHasItsTransferTables) {
    openPrinter();
    HANDLE job = startJob(0x0004);
    ASSERT_NE(job, 0u);
    UMPDDATA* umpd = umpdOf(job);
    EXPECT_EQ(umpd->xferRed, 0u);
    EXPECT_TRUE(DrvSplStartPage(job));
    EXPECT_NE(umpd->xferRed, 0u);
    EXPECT_EQ(umpd->xferGreen, umpd->xferRed);
    EXPECT_EQ(umpd->xferBlue, umpd->xferRed);
    const BYTE* red = nullptr;
    const BYTE* green = nullptr;
    const BYTE* blue = nullptr;
    EXPECT_TRUE(XL_GetXfers(umpd, &red, &green, &blue));
    sendState(job, 0x0004);
    EXPECT_TRUE(DrvSplEndPage(job));
    EXPECT_TRUE(DrvSplEndDoc(job));
    // A second end of the document writes nothing more.
    size_t before = ReadNative(port).size();
    EXPECT_TRUE(DrvSplEndDoc(job));
    EXPECT_EQ(ReadNative(port).size(), before);
    DrvSplClose(job);
    EXPECT_EQ(plugin.count("OEM_EndDoc"), 1);
}

// Whatever write of a two-page job fails, nothing after it reaches the
// printer, and the failure is reported: the entry point that made the write
// (or, for page content, the page's end) answers FALSE, every later one too,
// and so does the document's end.
TEST_F(SplJobTest, WriteFailureStopsTheJobAndIsReported) {
    const std::string reference = directJob(2);
    ASSERT_FALSE(reference.empty());

    size_t previous = 0;
    bool failedOnPage2Start = false;
    for (int k = 1;; k++) {
        SCOPED_TRACE(k);
        ASSERT_LT(k, 400) << "the job never completes";
        openPrinter();
        HANDLE job = startJob();
        ASSERT_NE(job, 0u);
        PLAT_SetWritePrinterFailure(k, -1);
        std::vector<bool> answers;  // start, end, start, end, end of document
        for (int p = 0; p < 2; p++) {
            answers.push_back(send(job, SPLREC_STARTPAGE, "StartPage"));
            sendState(job);
            EXPECT_TRUE(send(job, SPLREC_PDL, kContent));  // page data always answers TRUE
            sendState(job);
            answers.push_back(send(job, SPLREC_ENDPAGE, "EndPage"));
        }
        answers.push_back(DrvSplEndDoc(job));
        UMPDDATA* umpd = umpdOf(job);
        const bool failed = SPL_OutputFailed(umpd);
        if (failed) {
            const BYTE bytes[] = {1, 2, 3};
            EXPECT_FALSE(PDLDeviceWrite(XL_DevMode(umpd), bytes, 3));
        }
        DrvSplClose(job);
        PLAT_SetWritePrinterFailure(0, 0);
        std::string out = output();
        if (!failed) {
            // k is past the job's last write: the job is whole.
            EXPECT_EQ(answers, std::vector<bool>(5, true));
            EXPECT_EQ(out, reference);
            break;
        }
        // Once FALSE, FALSE for good; the document's end always reports it.
        for (size_t i = 1; i < answers.size(); i++)
            if (!answers[i - 1]) EXPECT_FALSE(answers[i]) << i;
        EXPECT_FALSE(answers.back());
        if (answers[0] && answers[1] && !answers[2]) failedOnPage2Start = true;
        // What reached the printer are the writes before the k-th, nothing later.
        EXPECT_EQ(reference.compare(0, out.size(), out), 0);
        EXPECT_LT(out.size(), reference.size());
        if (k > 1) {
            EXPECT_GT(out.size(), previous);
        }
        previous = out.size();
    }
    // A write of the second page's start (its page header) fails that start.
    EXPECT_TRUE(failedOnPage2Start);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), startBlocks);
}

TEST_F(SplJobTest, ShortWritesAreCompletedAndNoProgressIsAFailure) {
    const std::string reference = directJob(1);
    for (int k : {1, 3}) {
        // The spooler takes 2 bytes and reports success: the rest follows.
        PLAT_SetWritePrinterFailure(k, 2);
        EXPECT_EQ(directJob(1), reference) << k;
    }
    // A write that takes nothing is a failure.
    openPrinter();
    HANDLE job = startJob();
    PLAT_SetWritePrinterFailure(1, 0);
    EXPECT_FALSE(send(job, SPLREC_STARTPAGE, "StartPage"));
    EXPECT_TRUE(umpdOf(job)->jobFlags & 0x2);
    EXPECT_FALSE(DrvSplEndDoc(job));
    DrvSplClose(job);
    EXPECT_EQ(output(), "");
}

TEST_F(SplJobTest, PlugInSinkWritesIntoTheJob) {
    openPrinter();
    HANDLE job = startJob();
    ASSERT_NE(job, 0u);
    UMPDDATA* umpd = umpdOf(job);
    DRVDEVMODE* dm = XL_DevMode(umpd);
    const BYTE bytes[] = {'@', 'P', 'J', 'L', '\n'};
    EXPECT_FALSE(PDLDeviceWrite(nullptr, bytes, 5));
    EXPECT_FALSE(PDLDeviceWrite(dm, nullptr, 5));
    EXPECT_FALSE(PDLDeviceWrite(dm, bytes, 0));
    EXPECT_FALSE(PDLDeviceWrite(dm, bytes, -1));
    // A record whose jobState names no job of this library.
    std::string other = Devmode(kPrinter);
    auto* foreign = reinterpret_cast<DRVDEVMODE*>(other.data());
    foreign->jobState = SPL_Job(job)->hDocName;
    EXPECT_FALSE(PDLDeviceWrite(foreign, bytes, 5));
    foreign->jobState = 0;
    EXPECT_FALSE(PDLDeviceWrite(foreign, bytes, 5));
    EXPECT_TRUE(PDLDeviceWrite(dm, bytes, 5));
    DrvSplAbort(job);
    DrvSplClose(job);
    EXPECT_EQ(output(), "@PJL\n");
}

// ---- abort -------------------------------------------------------------------------------------

TEST_F(SplJobTest, RefusedDocumentIsAbortedAndWritesNothingMore) {
    openPrinter();
    plugin.answers("OEM_StartDoc", {0});
    HANDLE job = startJob();
    ASSERT_NE(job, 0u);
    EXPECT_FALSE(send(job, SPLREC_STARTPAGE, "StartPage"));
    EXPECT_EQ(plugin.count("OEM_StartDoc"), 1);
    EXPECT_EQ(plugin.count("OEM_AbortDoc"), 1);
    EXPECT_EQ(plugin.count("OEM_EndSession"), 1);
    SPLJOBDATA* rec = SPL_Job(job);
    EXPECT_TRUE(rec->spoolState & SPLSTATE_ABORTED);

    // Later pages write nothing and fail; the start-doc hook is not asked again.
    sendState(job);
    DWORD written = 99;
    EXPECT_FALSE(send(job, SPLREC_PDL, kContent, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(send(job, SPLREC_ENDPAGE, "EndPage"));
    EXPECT_FALSE(send(job, SPLREC_STARTPAGE, "StartPage"));
    EXPECT_FALSE(DrvSplStartPage(job));
    EXPECT_FALSE(DrvSplEndPage(job));
    const BYTE bytes[] = {1, 2};
    EXPECT_FALSE(PDLDeviceWrite(XL_DevMode(umpdOf(job)), bytes, 2));
    EXPECT_FALSE(DrvSplEndDoc(job));
    DrvSplClose(job);
    EXPECT_EQ(plugin.count("OEM_StartDoc"), 1);
    EXPECT_EQ(plugin.count("OEM_AbortDoc"), 1);
    EXPECT_EQ(plugin.count("OEM_EndDoc"), 0);
    EXPECT_EQ(output(), "");
}

TEST_F(SplJobTest, SortFilesThatCannotBeMadeAbortTheJob) {
    openPrinter();
    PLAT_SetTempPath(u"C:\\NO\\SUCH\\FOLDER\\");
    std::string snap = Snapshot(hPrinter);
    LAYOUT l{};
    std::memcpy(&l, &snap[752], sizeof l);
    l.layoutInfo.layoutMode = 1;  // a booklet: the job is recorded
    std::memcpy(&snap[752], &l, sizeof l);
    HANDLE job = startJob(0x8004, snap);
    ASSERT_NE(job, 0u);
    EXPECT_FALSE(DrvSplStartPage(job));
    EXPECT_EQ(plugin.count("OEM_AbortDoc"), 1);
    EXPECT_FALSE(send(job, SPLREC_PDL, kContent));
    EXPECT_FALSE(DrvSplEndDoc(job));
    DrvSplClose(job);
    EXPECT_EQ(output(), "");
}

// A recorded job whose recording lost a write cannot be replayed: the page
// and the document end fail, and the sort files, the engine state and the job's blocks still go.
TEST_F(SplJobTest, FailedRecordingFailsTheEndOfTheDocument) {
    openPrinter();
    std::string snap = Snapshot(hPrinter);
    LAYOUT l{};
    std::memcpy(&l, &snap[752], sizeof l);
    l.layoutInfo.layoutMode = 1;  // a booklet: the job is recorded
    std::memcpy(&snap[752], &l, sizeof l);
    HANDLE job = startJob(0x8004, snap);
    ASSERT_NE(job, 0u);
    EXPECT_TRUE(send(job, SPLREC_STARTPAGE, "StartPage"));
    sendState(job, 0x8004, snap);
    SORTINFO* si = SORT_Info(umpdOf(job));
    ASSERT_TRUE(si && (si->sortState & SORTSTATE_RECORDING));
    const std::string data = PLAT_MapPath(si->dataFileName), tags = PLAT_MapPath(si->tagFileName);
    EXPECT_TRUE(fs::exists(data));
    // The page's content would carry the data file past 32-bit offsets.
    si->dataBytes = 0xFFFFFFF0ull;
    DWORD written = 99;
    send(job, SPLREC_PDL, std::string(32, 'x'), &written);
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(SPL_OutputFailed(umpdOf(job)));
    sendState(job, 0x8004, snap);
    // The page's end reports it, and no later page can start.
    EXPECT_FALSE(send(job, SPLREC_ENDPAGE, "EndPage"));
    EXPECT_FALSE(send(job, SPLREC_STARTPAGE, "StartPage"));
    EXPECT_FALSE(DrvSplEndDoc(job));
    EXPECT_EQ(plugin.count("OEM_EndDoc"), 1);
    EXPECT_FALSE(fs::exists(data));
    EXPECT_FALSE(fs::exists(tags));
    DrvSplClose(job);
    // Nothing of the recording was replayed.
    EXPECT_EQ(output(), "");
}

TEST_F(SplJobTest, JobClosedWithoutItsEndIsGivenUp) {
    openPrinter();
    HANDLE job = startJob();
    ASSERT_NE(job, 0u);
    EXPECT_TRUE(send(job, SPLREC_STARTPAGE, "StartPage"));
    DrvSplClose(job);
    EXPECT_EQ(plugin.count("OEM_AbortDoc"), 1);
    EXPECT_EQ(plugin.count("OEM_EndDoc"), 0);
}

// ---- missing DEVMODE copy ---------------------------------------------------------------------------

TEST_F(SplJobTest, EntryPointsWithoutADevmodeCopyDoNothingAndFreeEverything) {
    openPrinter();
    HANDLE job = DrvSplStartDoc(hPrinter, 1);
    ASSERT_NE(job, 0u);
    ASSERT_TRUE(send(job, SPLREC_PDEV, Snapshot(hPrinter)));
    ASSERT_TRUE(send(job, SPLREC_DOCNAME, Wide(u"Lonely")));
    EXPECT_TRUE(DrvSplStartPage(job));
    EXPECT_TRUE(DrvSplEndPage(job));
    EXPECT_TRUE(DrvSplEndDoc(job));
    DrvSplClose(job);

    // The copy is lost after the first page started: the job's plug-in
    // table is still released at the close.
    job = startJob();
    ASSERT_NE(job, 0u);
    EXPECT_TRUE(send(job, SPLREC_STARTPAGE, "StartPage"));
    ASSERT_TRUE(send(job, SPLREC_PDEV, Snapshot(hPrinter)));
    EXPECT_TRUE(send(job, SPLREC_ENDPAGE, "EndPage"));
    EXPECT_TRUE(DrvSplEndDoc(job));
    DrvSplClose(job);
    EXPECT_EQ(plugin.count("OEM_StartDoc"), 1);
}

// ---- N-up count ----------------------------------------------------------------------------------

TEST_F(SplJobTest, NupCountComesFromTheFirstSnapshot) {
    const struct {
        LONG first;   // the first snapshot's count
        LONG later;   // a later snapshot's
        LONG kept;    // the job's count at the page start
    } cases[] = {
        {4, 2, 4},
        {-1, 4, -1},
        {0, 0, 1},  // 0 stands for one page per sheet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        openPrinter();
        HANDLE job = startJob(0x8004, Snapshot(hPrinter, c.first));
        ASSERT_NE(job, 0u);
        SPLJOBDATA* rec = SPL_Job(job);
        EXPECT_EQ(rec->nupCount, c.kept);
        sendState(job, 0x8004, Snapshot(hPrinter, c.later));
        // The page start's refresh puts the job's count into the layout copy.
        UMPDDATA* umpd = umpdOf(job);
        SplUpdateUMlpDev(umpd, rec);
        EXPECT_EQ(reinterpret_cast<LAYOUT*>(umpd->layout)->nupCount, c.kept);
        // A whole page on that count (the sanitizer stops a division by 0).
        EXPECT_TRUE(DrvSplStartPage(job));
        EXPECT_TRUE(send(job, SPLREC_PDL, kContent));
        sendState(job, 0x8004, Snapshot(hPrinter, c.later, JOBF_DOCSTARTED, 1));
        EXPECT_TRUE(DrvSplEndPage(job));
        EXPECT_TRUE(DrvSplEndDoc(job));
        DrvSplClose(job);
        closePrinter();
    }
}

// ---- drawing-object mode ----------------------------------------------------------------------------

TEST_F(SplJobTest, DrawingObjectBlocksAndPageDataByEmulation) {
    const struct {
        WORD emulation;
        BYTE type;
        BOOL result;
        bool written;  // the bytes reached the printer
    } cases[] = {
        {0x8004, SPLREC_QLMOBJECTS, TRUE, true},    // handled as page data
        {0x8004, SPLREC_TEXT, TRUE, true},
        {0x4004, SPLREC_PDL, TRUE, false},          // dropped, reported written
        {0x4004, SPLREC_QLMOBJECTS, FALSE, false},  // no object writer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.emulation * 1000 + c.type);
        openPrinter();
        HANDLE job = DrvSplStartDoc(hPrinter, 1);
        ASSERT_NE(job, 0u);
        sendState(job, c.emulation);
        DWORD written = 0;
        EXPECT_EQ(send(job, c.type, "QLM!", &written), c.result);
        if (c.result) {
            EXPECT_EQ(written, 4u);
        }
        UMPDDATA* umpd = umpdOf(job);
        EXPECT_EQ(DevWriteQLM(umpd, "ab", 2, 122), FALSE);  // no writer to take it
        DrvSplAbort(job);
        DrvSplClose(job);
        EXPECT_EQ(output(), c.written ? "QLM!" : "");
    }
}

TEST_F(SplJobTest, WatermarkIsDueWhenTheDevmodeNamesOne) {
    openPrinter();
    HANDLE job = startJob();
    ASSERT_NE(job, 0u);
    UMPDDATA* umpd = umpdOf(job);
    EXPECT_FALSE(DoingWaterMarks(nullptr));
    EXPECT_FALSE(DoingWaterMarks(umpd));
    XL_DevMode(umpd)->watermark = 3;
    EXPECT_TRUE(DoingWaterMarks(umpd));
    DrvSplAbort(job);
    DrvSplClose(job);
}

}  // namespace
