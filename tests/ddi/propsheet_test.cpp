// Document and printer property sheets driven by the scripted sheet host:
// the pages the plug-in hands out, the header, and what a confirmed or
// cancelled session leaves in the application's record and in the
// printer's defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "compstui.h"
#include "config/drvlib.h"
#include "ddi/ddi.h"
#include "ddi/entry.h"
#include "ddifixture.h"
#include "plugins/testplugin/testplugin.h"

// The module whose handle the header of a sheet is expected to carry.
extern HMODULE hUIAPI;

using namespace dditest;

namespace {

// The three printers differ in their plug-in. The first uses tpfull, which supplies two pages. The
// second uses tpnone, which has neither pages nor sheet entry points. The third uses tpsheets,
// which has no pages but sheet entry points of its own.
const char16_t* const kPrinter = u"Sheet TP";
const char16_t* const kNoPages = u"Sheet None";
const char16_t* const kForwarded = u"Sheet Forwarded";

// Installs a printer whose model file and plug-in share the base name `base`, so each printer gets
// its own copy of both. Returns the path of the plug-in, or an empty string if the copy or the
// installation fails; callers must check for that before loading it.
std::u16string InstallWith(const char16_t* printer, const char* base, const char* plugin) {
    std::string dir = std::string(kDriverDir);
    WriteNativeFile(RootPath((dir + "\\sampleinc.pdd").c_str()), ReadSample("sampleinc.pdd"));
    WriteNativeFile(RootPath((dir + "\\" + base + ".pdd").c_str()), ReadSample("sample.pdd"));
    std::string target = RootPath((dir + "\\" + base + ".DLL").c_str());
    std::error_code ec;
    // The copy below fails if the target exists, so an older one is removed first. Its error code
    // is overwritten by that of the copy.
    std::filesystem::remove(target, ec);
    std::filesystem::copy_file(std::string(NARVO_BIN_DIR) + "/plugins/" + plugin + ".DLL", target, ec);
    if (ec) return u"";
    std::u16string driver = std::u16string(printer) + u" Driver";
    if (!PLAT_InstallPrinter(printer, u"FILE:", driver.c_str(), W((dir + "\\" + base + ".pdd").c_str()).c_str()))
        return u"";
    return W((dir + "\\" + base + ".DLL").c_str());
}

// Nothing checks that T matches the export, and a missing export gives a null pointer that fails
// only when it is called. The cast goes through a plain function type because the two function
// types are unrelated.
template <typename T>
T Bind(HMODULE m, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void (*)(void)>(GetProcAddress(m, name)));
}

// Opening the sheet runs INIT and the request for the header, so both results can be read right
// after construction. The entry point keeps working with `header` until the sheet is closed, so
// the header must be declared before the sheet. Closing is left to the test, which passes the
// user's answer to PLAT_SheetClose.
struct Sheet {
    PLAT_SHEET* s;
    Sheet(PFN_PLAT_SHEETENTRY entry, void* header) : s(PLAT_SheetOpen(entry, reinterpret_cast<LPARAM>(header))) {}
    ~Sheet() { PLAT_SheetFree(s); }
    // UserData holds the session's working record. It belongs to the session and is gone once the
    // sheet has been closed.
    DRVDEVMODE* record() const { return reinterpret_cast<DRVDEVMODE*>(s->info.UserData); }
};

class PropSheetTest : public DdiTest {
protected:
    void SetUp() override {
        DdiTest::SetUp();
        PLAT_ResetVersion();
        // An ordinary application is the starting point, because the program's file name helps
        // decide whether a document sheet edits the printer's defaults.
        PLAT_SetProgramFileName(u"C:\\APPS\\Writer.exe");
        std::u16string dll = InstallWith(kPrinter, "sheettp", "tpfull");
        ASSERT_FALSE(dll.empty());
        ASSERT_FALSE(InstallWith(kNoPages, "sheetnone", "tpnone").empty());
        // Loaded from the path the driver uses, so that the call log read by the tests is the one
        // the driver's calls are written to.
        tp = LoadLibraryW(dll.c_str());
        ASSERT_NE(tp, 0u);
        reset = Bind<PFN_TP_Reset>(tp, "TP_Reset");
        callCount = Bind<PFN_TP_CallCount>(tp, "TP_CallCount");
        call = Bind<PFN_TP_Call>(tp, "TP_Call");
        reset();
        printer = new Printer(kPrinter);
        ASSERT_NE(printer->h, 0u);
        ASSERT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(kPrinter), PRINTER_EVENT_INITIALIZE, 0, 0));
        // Storing the defaults makes plug-in calls of its own. They are dropped here, so a test
        // finds only the calls it caused.
        reset();
    }
    void TearDown() override {
        delete printer;
        // SetUp may have stopped before the module was loaded, hence the test for null. The
        // printer is closed while the test still holds the plug-in.
        if (tp) FreeLibrary(tp);
        PLAT_SetProgramFileName(nullptr);
        PLAT_ResetVersion();
        DdiTest::TearDown();
    }
    // The reason of the last plug-in session begun, or -1.
    LONG lastSessionReason() const {
        // Searched from the end, because the log may hold several sessions and the newest one
        // counts.
        for (int i = callCount() - 1; i >= 0; i--)
            if (std::strcmp(call(i)->hook, "OEM_BeginSession") == 0) return (LONG)call(i)->args[2];
        return -1;
    }
    // The name lent to the driver differs from the printer's real name. Tests can therefore tell
    // which of the two was used, and whether the caller's pointer is still in the header
    // afterwards.
    DOCUMENTPROPERTYHEADER docHeader(DEVMODEW* in, DEVMODEW* out, DWORD cbOut, DWORD mode) {
        DOCUMENTPROPERTYHEADER h{};
        h.cbSize = sizeof h;
        h.hPrinter = printer->h;
        h.pszPrinterName = callerName;
        h.pdmIn = in;
        h.pdmOut = out;
        h.cbOut = cbOut;
        h.fMode = mode;
        return h;
    }
    // Returns a new record that the caller frees with ENV_FreeDevmode.
    DRVDEVMODE* stored() { return ENV_GetRegDefaults(printer->h, nullptr); }

    HMODULE tp = 0;
    PFN_TP_Reset reset = nullptr;
    PFN_TP_CallCount callCount = nullptr;
    PFN_TP_Call call = nullptr;
    Printer* printer = nullptr;
    WCHAR callerName[16] = u"caller's";
};

// 548 bytes and the test plug-in's custom data (40 + 24).
constexpr DWORD kRecordSize = 612;

TEST_F(PropSheetTest, WithoutSheetInfoTheSizeOrACopy) {
    DOCUMENTPROPERTYHEADER h = docHeader(nullptr, nullptr, 0, 0);
    // With no output and no mode the call is a size query: the size is returned and also stored in
    // cbOut.
    EXPECT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h)), (LONG)kRecordSize);
    EXPECT_EQ(h.cbOut, kRecordSize);
    EXPECT_EQ(h.pszPrinterName, callerName);  // the lent name is given back

    std::vector<BYTE> out(kRecordSize, 0xCC);
    h = docHeader(nullptr, reinterpret_cast<DEVMODEW*>(out.data()), kRecordSize, DM_COPY);
    EXPECT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h)), 1);
    auto* r = reinterpret_cast<DRVDEVMODE*>(out.data());
    EXPECT_EQ(r->privateSize, DRVDM_PRIVATESIZE);
    EXPECT_EQ(r->longPrinterName, 0u);
    // The copy keeps the process's configuration, so that the application
    // reaches the configuration-based keyed items on it (paper, trays).
    EXPECT_NE(r->hCfgInfo, 0u);
    EXPECT_EQ(r->hCfgInfo, (HANDLE)hCfg);
    // Item 10 is the paper, so its number of options must agree with the list of paper sizes.
    EXPECT_EQ(DDIGetKeywordNumOptions(r, 10), (LONG)DDIGetPaperSizeCount(r));
    EXPECT_GT(DDIGetKeywordNumOptions(r, 10), 1);
    EXPECT_EQ(DDISetDWord(r, 10, 1), 1);
    EXPECT_EQ(DDIGetDWord(r, 10), 1);
    // Once the cache holds no configuration the copy's handle is refused.
    DiscardDeviceInfo(nullptr);
    // The bytes of the record have not changed, but its handle no longer matches a loaded
    // configuration. Setting item 10 now fails with 0 and counting its options gives -1.
    EXPECT_EQ(DDISetDWord(r, 10, 0), 0);
    EXPECT_EQ(DDIGetKeywordNumOptions(r, 10), -1);

    // Too little room: the output is not written.
    std::vector<BYTE> small(300, 0xCC);
    h = docHeader(nullptr, reinterpret_cast<DEVMODEW*>(small.data()), 300, DM_COPY);
    // The result is 1 even though nothing was copied, so the return value does not tell the caller
    // that the room was too small.
    EXPECT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h)), 1);
    EXPECT_EQ(small, std::vector<BYTE>(300, 0xCC));
    EXPECT_EQ(DrvDocumentPropertySheets(nullptr, 0), -1);
}

// An input record that claims a public part of 16 bytes asks for an output
// too short to hold even the size fields (offsets 64 to 71): the copy is
// refused, and nothing is written past the caller's 16 bytes.
TEST_F(PropSheetTest, CopyToAReferenceShorterThanTheSizeFieldsIsRefused) {
    // The buffer really has 220 bytes, so the header can be read without harm; only the size it
    // claims is short.
    std::vector<BYTE> in(220, 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(in.data());
    dm->dmSize = 16;
    dm->dmSpecVersion = 0x401;
    std::vector<BYTE> out(16, 0xCC);
    DOCUMENTPROPERTYHEADER h = docHeader(dm, reinterpret_cast<DEVMODEW*>(out.data()), 16, DM_COPY);
    EXPECT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h)), 1);
    EXPECT_EQ(out, std::vector<BYTE>(16, 0xCC));

    Rec d(ENV_GetPrinterDefaults(printer->h, nullptr, kPrinter));
    ASSERT_TRUE(d.p);
    std::vector<BYTE> room(600, 0xCC);
    // There are 600 bytes of room here, so the refusals can only come from the reference's size.
    // 71 is one byte short of the end of dmDriverExtra.
    for (WORD size : {(WORD)0, (WORD)16, (WORD)71}) {
        dm->dmSize = size;
        SetLastError(0);
        EXPECT_FALSE(ConvertDevmodeOut(&d->dm, dm, reinterpret_cast<DEVMODEW*>(room.data()), 600)) << size;
        EXPECT_EQ(room, std::vector<BYTE>(600, 0xCC)) << size;
    }
    // A 72-byte public part holds the size fields and is accepted.
    dm->dmSize = 72;
    EXPECT_TRUE(ConvertDevmodeOut(&d->dm, dm, reinterpret_cast<DEVMODEW*>(room.data()), 600));
    EXPECT_EQ(reinterpret_cast<DEVMODEW*>(room.data())->dmSize, 72);
}

// A merge takes over a plug-in session only while this process holds it
// open; an input's emulation override (which nothing here sets) never.
TEST_F(PropSheetTest, MergeTakesOverOnlySessionsThisProcessOpened) {
    Rec base(ENV_GetPrinterDefaults(printer->h, nullptr, kPrinter));
    ASSERT_TRUE(base.p);
    ASSERT_EQ(base->longPrinterName, 0u);
    const DWORD total = (DWORD)base->dm.dmSize + base->dm.dmDriverExtra;
    std::vector<BYTE> foreign(reinterpret_cast<BYTE*>(base.p), reinterpret_cast<BYTE*>(base.p) + total);
    auto* f = reinterpret_cast<DRVDEVMODE*>(foreign.data());
    // A made-up session handle, as a record from another process would carry. The emulation set
    // below is an ordinary private field and does survive the merge, which shows that the private
    // part as a whole was accepted.
    f->oemSession = 0xDEAD0001u;
    f->emulationOverride = 5;
    f->emulation = 4;
    {
        Rec m(GetDM(printer->h, &f->dm, kPrinter));
        ASSERT_TRUE(m.p);
        EXPECT_EQ(DDIGetDWord(m.p, 9), 0);
        EXPECT_EQ(m->emulationOverride, 0);
        EXPECT_EQ(m->emulation, 4);
    }

    LPVOID pages = nullptr;
    DWORD count = 0;
    // Asking for the pages opens a plug-in session as a side effect and leaves its handle in
    // `base`.
    ASSERT_TRUE(_OEMGetPropertyPages(base.p, kPrinter, 0, 0, &pages, &count));
    // The page array is passed to the caller as a pointer into a locked global block, so it is
    // unlocked and freed through its handle. The session stays open.
    if (HGLOBAL hp = GlobalHandle(pages)) {
        GlobalUnlock(hp);
        GlobalFree(hp);
    }
    const OEMSESSION open = base->oemSession;
    ASSERT_NE(open, 0u);
    {
        Rec m(GetDM(printer->h, &base->dm, kPrinter));
        ASSERT_TRUE(m.p);
        // The session is open in this process, so the merged record carries the same handle.
        EXPECT_EQ(m->oemSession, open);
    }
    _OEMEndSession(base.p);
    // The handle is the very one accepted above. Only the fact that its session has ended makes
    // the merge drop it, so the decision rests on the open sessions and not on the value.
    base->oemSession = open;  // a stale copy of the ended session
    Rec m(GetDM(printer->h, &base->dm, kPrinter));
    ASSERT_TRUE(m.p);
    EXPECT_EQ(m->oemSession, 0u);
    // Cleared so that `base` is not released with the handle of an ended session in it.
    base->oemSession = 0;
}

TEST_F(PropSheetTest, EntryTypeByVersionModeAndProgram) {
    // Two things can give type 4. DM_USER_DEFAULT does so in the 5.1 and NT 4.0 rows but not on
    // Windows 2000. The program name does so in the 5.x rows but not on NT 4.0. The name is
    // compared without regard to case, after the last slash of either kind, and as a whole:
    // "Explorer.exe.old" does not match.
    const struct {
        DWORD major, minor, build;
        DWORD mode;
        const char16_t* program;
        DWORD want;
    } cases[] = {
        {5, 1, 2600, DM_USER_DEFAULT, u"C:\\APPS\\Writer.exe", 4},
        {5, 0, 2195, DM_USER_DEFAULT, u"C:\\APPS\\Writer.exe", 0},  // Windows 2000
        {5, 0, 2195, 0, u"C:\\WINDOWS\\Explorer.exe", 4},
        {5, 1, 2600, 0, u"C:\\WINDOWS\\EXPLORER.EXE", 4},
        {5, 2, 3790, 0, u"/opt/shell/Explorer.exe", 4},
        {5, 1, 2600, 0, u"C:\\WINDOWS\\Explorer.exe.old", 0},
        {4, 0, 1381, DM_USER_DEFAULT, u"C:\\APPS\\Writer.exe", 4},  // NT 4.0
        {4, 0, 1381, 0, u"C:\\WINDOWS\\Explorer.exe", 0},
    };
    for (auto& c : cases) {
        PLAT_SetVersion(VER_PLATFORM_WIN32_NT, c.major, c.minor, c.build);
        PLAT_SetProgramFileName(c.program);
        DOCUMENTPROPERTYHEADER h = docHeader(nullptr, nullptr, 0, c.mode);
        EXPECT_EQ(GetEntryType(&h), c.want) << c.major << "." << c.minor << " " << PLAT_Narrow(c.program);
    }
}

TEST_F(PropSheetTest, ShellOpensTheSessionForTheDefaults) {
    for (bool shell : {true, false}) {
        PLAT_SetProgramFileName(shell ? u"C:\\WINDOWS\\Explorer.exe" : u"C:\\APPS\\Writer.exe");
        // Each round clears the log, so the reason read below belongs to this round's session.
        reset();
        std::vector<BYTE> out(kRecordSize);
        DOCUMENTPROPERTYHEADER h = docHeader(nullptr, reinterpret_cast<DEVMODEW*>(out.data()), kRecordSize, DM_COPY);
        Sheet sheet(DrvDocumentPropertySheets, &h);
        ASSERT_EQ(sheet.s->initResult, 1);
        ASSERT_TRUE(sheet.record());
        // The entry type is passed on to the plug-in as the session's reason, and the same
        // decision sets the flag in the working record.
        EXPECT_EQ(lastSessionReason(), shell ? 4 : 0);
        EXPECT_EQ((sheet.record()->dialogFlags & DLGF_PRINTERDEFAULTS) != 0, shell);
        // The plug-in's two pages, added as they are.
        ASSERT_EQ(sheet.s->pages.size(), 2u);
        for (auto& p : sheet.s->pages) EXPECT_EQ(p.function, (UINT)CPSFUNC_ADD_PROPSHEETPAGEW);
        // The header of the sheet.
        EXPECT_EQ(sheet.s->headerResult, 1);
        EXPECT_EQ(sheet.s->header.Flags, 6);
        // The title is the real printer name although the caller passed "caller's". The header
        // nevertheless holds the caller's own pointer again when the call returns.
        EXPECT_EQ(sheet.s->title, kPrinter);
        EXPECT_EQ(sheet.s->header.hInst, (HINSTANCE)hUIAPI);
        EXPECT_EQ(h.pszPrinterName, callerName);
    }
}

TEST_F(PropSheetTest, ConfirmedDocumentSheetWritesTheOutput) {
    // Given enough room, the output is written in the 5.1 rows when the user confirms, with or
    // without a commit by the plug-in. With neither a commit nor a confirmation it stays untouched
    // on both systems.
    const struct {
        DWORD major, minor, build;
        bool commit;   // the plug-in commits through the keyed API
        bool confirm;  // the user's answer
        DWORD cbOut;
        bool written;
    } cases[] = {
        {5, 1, 2600, true, true, kRecordSize, true},
        {5, 1, 2600, false, false, kRecordSize, false},
        {5, 1, 2600, false, true, kRecordSize, true},
        {4, 0, 1381, true, true, kRecordSize, true},
        {4, 0, 1381, false, false, kRecordSize, false},
        // Less room than the record: never written, whatever is answered.
        {5, 1, 2600, true, true, 300, false},
        {4, 0, 1381, true, true, 300, false},
        // No size and an output that is not the input: its header is not believed.
        {5, 1, 2600, true, true, 0, false},
    };
    // -1 marks that no baseline has been taken yet; the first round sets it and the later ones
    // compare with it.
    LONG blocks = -1, modules = -1;
    for (auto& c : cases) {
        PLAT_SetVersion(VER_PLATFORM_WIN32_NT, c.major, c.minor, c.build);
        // Filled with 0xCC, so that a single byte written by mistake shows in the comparison.
        std::vector<BYTE> out(kRecordSize, 0xCC);
        DOCUMENTPROPERTYHEADER h =
            docHeader(nullptr, reinterpret_cast<DEVMODEW*>(out.data()), c.cbOut, DM_COPY | DM_PROMPT);
        {
            Sheet sheet(DrvDocumentPropertySheets, &h);
            ASSERT_EQ(sheet.s->initResult, 1);
            DRVDEVMODE* rec = sheet.record();
            ASSERT_TRUE(rec);
            EXPECT_EQ(DDISetDWord(rec, 21, 7), 1);  // copies
            if (c.commit) DDISetDialogResult(rec, 1);
            EXPECT_EQ(PLAT_SheetClose(sheet.s, c.confirm), 1);
            // Closing releases the working record and clears the pointer, so `rec` must not be
            // used from here on.
            EXPECT_EQ(sheet.s->info.UserData, 0u);
            ASSERT_FALSE(sheet.s->results.empty());
        }
        auto* r = reinterpret_cast<DRVDEVMODE*>(out.data());
        if (c.written) {
            EXPECT_EQ(r->privateSize, DRVDM_PRIVATESIZE) << c.major << " " << c.cbOut;
            EXPECT_EQ(r->dm.dmCopies, 7);
            EXPECT_EQ(r->origDevmode, 0u);
            // The record written by a sheet carries no configuration handle, unlike the plain
            // DM_COPY without a sheet, which keeps it.
            EXPECT_EQ(r->hCfgInfo, 0u);
        } else {
            EXPECT_EQ(out, std::vector<BYTE>(kRecordSize, 0xCC)) << c.major << " " << c.cbOut << " " << c.confirm;
        }
        // Each session gives back its record, its snapshot and its plug-in
        // table (the first one also fills the model cache).
        if (blocks < 0) {
            // Counted after the Sheet object has gone, so that a finished session is measured. The
            // output is a vector and does not enter the count of global blocks.
            blocks = PLAT_GlobalLiveBlocks();
            modules = PLAT_LoadedModuleCount();
        } else {
            EXPECT_EQ(PLAT_GlobalLiveBlocks(), blocks);
            EXPECT_EQ(PLAT_LoadedModuleCount(), modules);
        }
    }
}

TEST_F(PropSheetTest, InPlaceOutputWithoutSize) {
    DRVDEVMODE* d = stored();
    ASSERT_TRUE(d);
    // Copied before the record is freed. The name handle is cleared afterwards, because the copy
    // must not refer to something that belonged to the freed record.
    std::vector<BYTE> rec(reinterpret_cast<BYTE*>(d), reinterpret_cast<BYTE*>(d) + kRecordSize);
    ENV_FreeDevmode(d);
    auto* r = reinterpret_cast<DRVDEVMODE*>(rec.data());
    r->longPrinterName = 0;
    // Input and output are the same record, so with a cbOut of 0 the size can be taken from its
    // own header. The last row of ConfirmedDocumentSheetWritesTheOutput is the opposite case,
    // where the output is a separate buffer.
    DOCUMENTPROPERTYHEADER h = docHeader(&r->dm, &r->dm, 0, DM_COPY | DM_MODIFY);
    {
        Sheet sheet(DrvDocumentPropertySheets, &h);
        ASSERT_EQ(sheet.s->initResult, 1);
        DDISetDWord(sheet.record(), 21, 9);
        DDISetDialogResult(sheet.record(), 1);
        PLAT_SheetClose(sheet.s, TRUE);
    }
    // The edit arrives in the caller's record itself.
    EXPECT_EQ(r->dm.dmCopies, 9);
}

TEST_F(PropSheetTest, PrinterSheetEditIsStoredOverTheCurrentDefaults) {
    // The sheet changes the copies while the orientation is changed behind its back. On
    // confirmation only what the session edited may be written over the current defaults, so both
    // changes survive. On cancel only the outside change remains.
    for (bool confirm : {true, false}) {
        DRVDEVMODE* before = stored();
        ASSERT_TRUE(before);
        SHORT copies = before->dm.dmCopies;
        ENV_FreeDevmode(before);

        DEVICEPROPERTYHEADER h{};
        h.cbSize = sizeof h;
        h.hPrinter = printer->h;
        h.pszPrinterName = callerName;
        {
            Sheet sheet(DrvDevicePropertySheets, &h);
            ASSERT_EQ(sheet.s->initResult, 1);
            DRVDEVMODE* rec = sheet.record();
            ASSERT_TRUE(rec);
            EXPECT_EQ(lastSessionReason(), OEMSESSION_PRINTERPAGES);
            ASSERT_EQ(sheet.s->pages.size(), 2u);
            for (auto& p : sheet.s->pages) {
                // Printer pages are inserted through the PSUI page function as the last child,
                // while the document sheet adds its pages directly.
                EXPECT_EQ(p.function, (UINT)CPSFUNC_INSERT_PSUIPAGEW);
                EXPECT_EQ(p.insertType, PSUIPAGEINSERT_PROPSHEETPAGE);
                EXPECT_EQ(p.insertMode, INSPSUIPAGE_MODE_LAST_CHILD);
                EXPECT_EQ(p.insertSize, 16);
            }
            // The snapshot is the session's own: no write-back target.
            EXPECT_EQ(rec->origDevmode, 0u);
            EXPECT_EQ(DDISetDWord(rec, 21, 5), 1);
            if (confirm) EXPECT_TRUE(DDISetDialogResult(rec, 1));

            // Meanwhile another process changes the orientation.
            DRVDEVMODE* other = stored();
            ASSERT_TRUE(other);
            other->dm.dmOrientation = 2;
            // Done before the sheet is closed, so the session's snapshot is out of date when the
            // edit is stored.
            ENV_SetPrinterDefaults(printer->h, other);
            ENV_FreeDevmode(other);
            PLAT_SheetClose(sheet.s, confirm);
        }
        DRVDEVMODE* after = stored();
        ASSERT_TRUE(after);
        EXPECT_EQ(after->dm.dmCopies, confirm ? 5 : copies);
        EXPECT_EQ(after->dm.dmOrientation, 2);
        // Stored raw: read back the stored bytes without the refresh.
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(DRVLIB_GetPrinter(printer->h, 2));
        ASSERT_TRUE(info && info->pDevMode);
        auto* raw = reinterpret_cast<const DRVDEVMODE*>(info->pDevMode);
        // Only in the confirmed round was the sheet the last to write. After a cancel the stored
        // bytes are those the test wrote itself. Handles and dialog flags mean nothing outside the
        // session, so the stored record must hold zeros there.
        if (confirm) {
            EXPECT_EQ(raw->origDevmode, 0u);
            EXPECT_EQ(raw->oemSession, 0u);
            EXPECT_EQ(raw->oemTable, 0u);
            EXPECT_EQ(raw->hCfgInfo, 0u);
            EXPECT_EQ(raw->dialogFlags, 0u);
        }
        DRVLIB_FreeBlock(info);
        // Put the copies back for the next round.
        after->dm.dmCopies = copies;
        // Written back because the second round compares with the copies and expects its
        // orientation of 2 to come from its own change.
        after->dm.dmOrientation = 1;
        ENV_SetPrinterDefaults(printer->h, after);
        ENV_FreeDevmode(after);
    }
}

TEST_F(PropSheetTest, PrinterSheetStoresTheEditWhenTheDefaultsChangedSize) {
    auto setAnswers = Bind<PFN_TP_SetAnswers>(tp, "TP_SetAnswers");
    DEVICEPROPERTYHEADER h{sizeof(DEVICEPROPERTYHEADER), 0, printer->h, callerName};
    {
        Sheet sheet(DrvDevicePropertySheets, &h);
        ASSERT_EQ(sheet.s->initResult, 1);
        DRVDEVMODE* rec = sheet.record();
        EXPECT_EQ(DDISetDWord(rec, 21, 6), 1);
        EXPECT_TRUE(DDISetDialogResult(rec, 1));
        // Meanwhile the plug-in's data shrinks and the stored default is
        // one of another driver version: the current defaults are rebuilt
        // smaller than the edited record.
        LONG_PTR smaller = 16;
        // From now on the plug-in is scripted to answer 16 for its data size, so defaults built
        // after this point are shorter than the 612 bytes of the open session's record.
        setAnswers("OEM_GetCustDataSize", &smaller, 1);
        std::vector<BYTE> foreign(reinterpret_cast<BYTE*>(rec), reinterpret_cast<BYTE*>(rec) + kRecordSize);
        auto* f = reinterpret_cast<DRVDEVMODE*>(foreign.data());
        // The copy comes from a live session, so its handles are cleared before it is stored for
        // others to read.
        ClearReferences(f);
        // A driver version other than the driver's own makes the stored record unusable as it
        // stands, which forces the rebuild on closing.
        f->dm.dmDriverVersion = 0x200;
        ASSERT_TRUE(StoreDefaultDevmode(f, printer->h));
        PLAT_SheetClose(sheet.s, TRUE);
    }
    std::vector<BYTE> raw;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(DRVLIB_GetPrinter(printer->h, 2));
    ASSERT_TRUE(info && info->pDevMode);
    auto* dm = reinterpret_cast<const DRVDEVMODE*>(info->pDevMode);
    // An edit cannot be laid over a record of another size, so the edited record is stored whole:
    // 612 bytes, 6 copies and the driver's own version, with nothing left of the 0x200 record.
    EXPECT_EQ((DWORD)dm->dm.dmSize + dm->dm.dmDriverExtra, kRecordSize);
    EXPECT_EQ(dm->dm.dmCopies, 6);
    EXPECT_EQ(dm->dm.dmDriverVersion, DRVDM_DRIVERVERSION);
    DRVLIB_FreeBlock(info);
}

// A plug-in without pages but with sheet entry points of its own gets the
// whole call, every reason of it, and stays loaded from INIT to DESTROY.
TEST_F(PropSheetTest, ForwardedSheetsReachThePlugInsEntryPoints) {
    std::u16string dll = InstallWith(kForwarded, "sheetfwd", "tpsheets");
    ASSERT_FALSE(dll.empty());
    HMODULE fwd = LoadLibraryW(dll.c_str());
    ASSERT_NE(fwd, 0u);
    auto fwdReset = Bind<PFN_TP_Reset>(fwd, "TP_Reset");
    auto fwdCount = Bind<PFN_TP_CallCount>(fwd, "TP_CallCount");
    auto fwdCall = Bind<PFN_TP_Call>(fwd, "TP_Call");
    fwdReset();
    Printer p(kForwarded);
    ASSERT_NE(p.h, 0u);
    // Taken after the test's own load, so a rise by one below is the driver's hold on the plug-in.
    const LONG modules = PLAT_LoadedModuleCount();
    // The reasons the plug-in saw, in order, for its entry point `hook`.
    auto reasons = [&](const char* hook) {
        std::vector<ULONG_PTR> out;
        for (int i = 0; i < fwdCount(); i++)
            if (std::strcmp(fwdCall(i)->hook, hook) == 0) out.push_back(fwdCall(i)->args[2]);
        return out;
    };
    // The order matters as well as the content: the vectors are compared element by element, so a
    // missing, repeated or swapped reason fails the test.
    const std::vector<ULONG_PTR> session = {PROPSHEETUI_REASON_INIT, PROPSHEETUI_REASON_GET_INFO_HEADER,
                                            PROPSHEETUI_REASON_SET_RESULT, PROPSHEETUI_REASON_DESTROY};

    DOCUMENTPROPERTYHEADER h = docHeader(nullptr, nullptr, 0, 0);
    h.hPrinter = p.h;
    {
        Sheet doc(DrvDocumentPropertySheets, &h);
        // 11 is what the plug-in's document entry point returns and 12 what its printer entry
        // point returns. Seeing them here and on closing shows that the driver passes the results
        // through unchanged.
        EXPECT_EQ(doc.s->initResult, 11);
        EXPECT_EQ(doc.s->headerResult, 11);
        EXPECT_EQ(PLAT_LoadedModuleCount(), modules + 1);  // held for the open sheet
        EXPECT_EQ(PLAT_SheetClose(doc.s, TRUE), 11);
        EXPECT_EQ(PLAT_LoadedModuleCount(), modules);
    }
    EXPECT_EQ(reasons("DrvDocumentPropertySheets"), session);
    EXPECT_EQ(h.pszPrinterName, callerName);

    // The log still holds the document sheet's calls.
    fwdReset();
    WCHAR name[32] = u"Sheet Forwarded";
    DEVICEPROPERTYHEADER dh{sizeof(DEVICEPROPERTYHEADER), 0, p.h, name};
    {
        Sheet dev(DrvDevicePropertySheets, &dh);
        EXPECT_EQ(dev.s->initResult, 12);
        EXPECT_EQ(PLAT_LoadedModuleCount(), modules + 1);
        // This sheet is cancelled, yet the plug-in must see the same four reasons, SET_RESULT
        // included, and be released afterwards.
        EXPECT_EQ(PLAT_SheetClose(dev.s, FALSE), 12);
        EXPECT_EQ(PLAT_LoadedModuleCount(), modules);
    }
    EXPECT_EQ(reasons("DrvDevicePropertySheets"), session);
    FreeLibrary(fwd);
}

TEST_F(PropSheetTest, SheetCallsThatCannotBeServed) {
    EXPECT_EQ(DrvDevicePropertySheets(nullptr, 0), -1);
    PROPSHEETUI_INFO info{};
    // The info is present but carries no header, so the call fails just as it does without any
    // info.
    EXPECT_EQ(DrvDevicePropertySheets(&info, 0), -1);
    // A plug-in without pages and without sheet entry points of its own:
    // the call is forwarded, fails, and keeps no table.
    Printer none(kNoPages);
    // Taken while the printer is open but before either sheet. The count is checked again while
    // both Sheet objects still exist, so a failed INIT must have released the plug-in itself and
    // not left that to DESTROY.
    LONG modules = PLAT_LoadedModuleCount();
    DEVICEPROPERTYHEADER dh{sizeof(DEVICEPROPERTYHEADER), 0, none.h, nullptr};
    Sheet dev(DrvDevicePropertySheets, &dh);
    EXPECT_EQ(dev.s->initResult, -1);
    DOCUMENTPROPERTYHEADER h{};
    h.hPrinter = none.h;
    Sheet doc(DrvDocumentPropertySheets, &h);
    EXPECT_EQ(doc.s->initResult, -1);
    EXPECT_EQ(PLAT_LoadedModuleCount(), modules);
    // An unknown reason.
    DEVICEPROPERTYHEADER ph{sizeof(DEVICEPROPERTYHEADER), 0, printer->h, nullptr};
    PROPSHEETUI_INFO odd{};
    odd.Reason = 9;
    odd.lParamInit = reinterpret_cast<LPARAM>(&ph);
    EXPECT_EQ(DrvDevicePropertySheets(&odd, 0), -1);
    odd.Reason = PROPSHEETUI_REASON_DESTROY;  // nothing to destroy
    // No INIT ran on this info, so its UserData is null. DESTROY must accept that and report
    // success.
    EXPECT_EQ(DrvDevicePropertySheets(&odd, 0), 1);
}

}  // namespace
