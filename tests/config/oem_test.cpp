// The plug-in library, its function table and the _OEM wrappers, against the
// test plug-ins of plugins/testplugin (each exporting another set of hooks
// and recording every call) and the sample's plug-in.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "cfgbuilder.h"
#include "config/cfginfo.h"
#include "config/drvlib.h"
#include "config/oem.h"
#include "platspool.h"
#include "plugins/testplugin/testplugin.h"
#include "testutil.h"

// The stand-in's count of LoadLibrary references not yet released.

namespace {

namespace fs = std::filesystem;

// Asks twice: the first call has no buffer and only reports the size in bytes, the second fills
// the string. The size is halved because a char16_t takes two bytes, with one more character as a
// spare terminator. The resize then cuts the string at its first null, since a string with nulls
// left at its end would spoil every path built by appending to it.
std::u16string DriverDirectory() {
    DWORD needed = 0;
    GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed);
    std::u16string d(needed / 2 + 1, u'\0');
    GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(d.data()), needed, &needed);
    d.resize(std::char_traits<char16_t>::length(d.c_str()));
    return d;
}

// Takes the folder below NARVO_BIN_DIR and the target without its extension: Built("plugins",
// "tpfull") gives NARVO_BIN_DIR/plugins/tpfull.DLL. The result is a native path, fit as the source
// of PlaceFile and not as a name for LoadLibraryW.
std::string Built(const char* dir, const char* target) {
    return std::string(NARVO_BIN_DIR) + "/" + dir + "/" + target + ".DLL";
}

// A file is replaced, never written into: a loaded library must not change
// under its mapping.
void PlaceFile(const std::u16string& windowsPath, const std::string& nativeSource) {
    std::string dst = PLAT_MapPath(windowsPath.c_str());
    fs::create_directories(fs::path(dst).parent_path());
    // Removing a file that does not exist is no error, so first and repeated placements take the
    // same path. The removal is also needed by the copy below, which is given no overwrite option
    // and would throw if the target were still there.
    fs::remove(dst);
    fs::copy_file(nativeSource, dst);
}

// Makes no folder itself, unlike PlaceFile. Its callers here write into a folder that PlaceFile
// has already filled: the "\3\" folder from the suite's set-up, or a sample folder that has just
// received its description.
void PlaceBytes(const std::u16string& windowsPath, const std::string& bytes) {
    std::string dst = PLAT_MapPath(windowsPath.c_str());
    fs::remove(dst);
    WriteNativeFile(dst, bytes);
}

// A missing file is accepted, so a test can clear all the places a copy might be in without
// knowing which of them hold one.
void RemoveFile(const std::u16string& windowsPath) { fs::remove(PLAT_MapPath(windowsPath.c_str())); }

// Each printer has a driver of its own: the description is the driver's.
void Install(const char16_t* printer, const std::u16string& dataFile) {
    // The driver's name is derived from the printer's, so "TP Full" gets "TP Full Driver" and two
    // printers never share a description. The ASSERT below leaves only this helper when it fails;
    // the calling test goes on and fails later on the printer that is not there.
    std::u16string driver = std::u16string(printer) + u" Driver";
    ASSERT_TRUE(PLAT_InstallPrinter(printer, u"FILE:", driver.c_str(), dataFile.c_str()));
}

// A driver DEVMODE for a printer, with 64 bytes of custom data behind it.
struct Record : DRVDEVMODE {
    // Lies directly behind the driver's own part of the record, which the static_assert below the
    // struct pins. Hooks that are given custom data are expected to receive the address of this
    // array.
    BYTE cust[64];
    explicit Record(const char16_t* printer) {
        std::memset(static_cast<void*>(this), 0, sizeof *this);
        // Copies at most CCHDEVICENAME characters. A name that fills the field would end without a
        // terminator; the names used in this program are shorter and end in the zeros left by the
        // memset.
        for (int i = 0; printer[i] && i < CCHDEVICENAME; i++) dm.dmDeviceName[i] = printer[i];
        dm.dmSize = sizeof(DEVMODEW);
        // The extra size covers the driver's private bytes and the 64 custom bytes. That surplus
        // is what marks the record as having room for custom data: a record whose extra size is
        // DRVDM_PRIVATEBYTES alone is expected to give a hook no address, whatever its custData
        // slot says.
        dm.dmDriverExtra = DRVDM_PRIVATEBYTES + sizeof cust;
        privateSize = DRVDM_PRIVATESIZE;
        // Serves as a mark and not as an address or an offset. Any value but 0 has the same
        // effect, as the "any mark" case further down checks.
        custData = 1;
        // An arbitrary value that is easy to recognise: the header hooks must receive exactly this
        // number among their arguments.
        oemJobValue = 0x4A0B;
    }
};
// Fails the build if padding ever came between the driver's part and cust. The tests compute the
// expected custom data address by adding the private size, 548, to the start of the record, so
// they depend on this layout.
static_assert(sizeof(Record) == DRVDM_PRIVATESIZE + 64);

// A test plug-in held loaded by the test, so that what it recorded outlives
// the wrappers' own loads and unloads.
struct Plugin {
    // Stays 0 if the load fails, and then the pointers below stay null too. The other methods call
    // through these pointers without a check, so they may be used only after a successful load.
    HMODULE module = 0;
    PFN_TP_Reset reset = nullptr;
    PFN_TP_CallCount callCount = nullptr;
    PFN_TP_Call call = nullptr;
    PFN_TP_Count count = nullptr;
    PFN_TP_SetAnswers setAnswers = nullptr;
    PFN_TP_SetWatermark setWatermark = nullptr;
    PFN_TP_SetInserts setInserts = nullptr;
    PFN_TP_SetPages setPages = nullptr;

    // T is deduced from the member passed in, so the same line serves each signature. The cast
    // goes through void (*)(void) because compilers accept that type as a neutral step between
    // unrelated function pointer types, where a direct cast can raise a warning.
    template <typename T>
    void bind(T& f, const char* name) {
        f = reinterpret_cast<T>(reinterpret_cast<void (*)(void)>(GetProcAddress(module, name)));
    }
    explicit Plugin(const std::u16string& path) {
        // A wrapper that loads the same path later gets this same module with one more reference,
        // and therefore the same record of calls. That is what lets a test read what a hook
        // received after the wrapper has released its own reference.
        module = LoadLibraryW(path.c_str());
        if (!module) return;
        bind(reset, "TP_Reset");
        bind(callCount, "TP_CallCount");
        bind(call, "TP_Call");
        bind(count, "TP_Count");
        bind(setAnswers, "TP_SetAnswers");
        bind(setWatermark, "TP_SetWatermark");
        bind(setInserts, "TP_SetInserts");
        bind(setPages, "TP_SetPages");
        // Starts the record empty, so that call counts and call lists in a test cover that test
        // alone.
        reset();
    }
    // Gives back exactly the one reference taken in the constructor. Copying is disabled below
    // because a copy would release that reference a second time.
    ~Plugin() {
        if (module) FreeLibrary(module);
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Sets what a hook returns on its successive calls. For example {1024, 76, 0} makes an
    // old-style header hook deliver 1024 bytes, then 76, and then end the drain with 0; {0} for
    // OEM_BeginSession makes the plug-in refuse the session.
    void answers(const char* hook, std::initializer_list<LONG_PTR> values) {
        std::vector<LONG_PTR> v(values);
        setAnswers(hook, v.data(), (int)v.size());
    }
    // The last call of a hook, or null.
    const TPCALL* last(const char* hook) const {
        // Searches from the newest call backwards, so the latest one is found when a hook ran
        // several times. The null for a hook that was not called matters to the tests: several
        // check it before they read the arguments.
        for (int i = callCount() - 1; i >= 0; i--)
            if (std::strcmp(call(i)->hook, hook) == 0) return call(i);
        return nullptr;
    }
    // The hooks called, in order.
    std::vector<std::string> hooks() const {
        // Gives the names as strings so that a whole sequence can be compared at once. Such a
        // comparison also catches an additional call or a wrong order, which separate counts would
        // miss.
        std::vector<std::string> out;
        for (int i = 0; i < callCount(); i++) out.push_back(call(i)->hook);
        return out;
    }
};

// The printers of these tests: each description sits in the driver
// directory's "\3\" with its plug-in beside it.
const char16_t* const kFull = u"TP Full";
const char16_t* const kOld = u"TP Old";
const char16_t* const kEx = u"TP Ex";
// Its plug-in loads but offers none of the hooks, so the wrappers must fall back to their defaults
// although a library is there.
const char16_t* const kNone = u"TP None";
// Installed with a description path, but no plug-in is placed beside it. Together with kFull and
// kNone this gives the three situations of the wrapper table: hook, no hook, no library.
const char16_t* const kMissing = u"TP Missing";

std::u16string In3(const char16_t* file) { return DriverDirectory() + u"\\3\\" + file; }

// Set-up has two levels. Printers and files are placed once for a suite, before the first fixture
// object exists; the four plug-ins are members and are loaded anew for each test. DrainTest
// inherits the static set-up, so the files are placed again for its suite, at a time when no
// fixture holds them loaded.
class OemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        PLAT_ResetVersion();
        const struct {
            const char16_t* printer;
            const char16_t* base;
            const char* target;
        } printers[] = {
            {kFull, u"tpfull", "tpfull"}, {kOld, u"tpold", "tpold"}, {kEx, u"tpex", "tpex"},
            {kNone, u"tpnone", "tpnone"}, {kMissing, u"tpmissing", nullptr},
        };
        // The description files themselves are not written here, only named: the plug-in's path is
        // derived from that name. A null target skips the copy and leaves kMissing without a
        // library.
        for (auto& p : printers) {
            Install(p.printer, In3((std::u16string(p.base) + u".pdd").c_str()));
            if (p.target) PlaceFile(In3((std::u16string(p.base) + u".DLL").c_str()), Built("plugins", p.target));
        }
        // Belongs to no printer. It is reached only by the name that a configuration carries, as
        // DrainTest sets up.
        PlaceFile(In3(u"tpsink.DLL"), Built("plugins", "tpsink"));
    }

    // The simulated system version is global state. Resetting it on both sides of a test keeps a
    // version from leaking into the next one when an ASSERT leaves a test between PLAT_SetVersion
    // and its own reset.
    void SetUp() override { PLAT_ResetVersion(); }
    void TearDown() override { PLAT_ResetVersion(); }

    // These members are constructed before SetUp and the test body, so their modules are already
    // part of PLAT_LoadedModuleCount when a test starts. The tests therefore compare that count
    // with a value read beforehand and never with 0.
    Plugin full{In3(u"tpfull.DLL")};
    Plugin old{In3(u"tpold.DLL")};
    Plugin ex{In3(u"tpex.DLL")};
    Plugin none{In3(u"tpnone.DLL")};
};

// ---- the library's name and where it is looked for ---------------------------------------

TEST_F(OemTest, PlugInPathIsTheDescriptionPathEndingInDll) {
    // The last three characters of the description's path are replaced by "DLL", and no dot is
    // looked for. So "C:\DRV.X\PRN" becomes "C:\DRV.X\DLL", with the dot in the folder name left
    // alone. "ab" and the empty path are too short for this, and a printer that is not installed
    // has no path at all.
    const struct {
        const char16_t* printer;
        const char16_t* dataFile;  // nullptr: the printer is not installed
        BOOL ok;
        const char16_t* path;
    } cases[] = {
        {u"Path A", u"C:\\DRV\\MODEL.PDD", TRUE, u"C:\\DRV\\MODEL.DLL"},
        {u"Path B", u"C:\\D.1\\Model.pdd", TRUE, u"C:\\D.1\\Model.DLL"},
        {u"Path C", u"C:\\DRV.X\\PRN", TRUE, u"C:\\DRV.X\\DLL"},
        {u"Path D", u"ab", FALSE, nullptr},
        {u"Path E", u"", FALSE, nullptr},
        {u"Path F", nullptr, FALSE, nullptr},
    };
    for (auto& c : cases) {
        if (c.dataFile) Install(c.printer, c.dataFile);
        // Holds a visible wrong value beforehand, so a call that reports success without writing
        // anything cannot pass the comparison below.
        WCHAR buffer[OEMDLLNAME_CCH] = {u'?', 0};
        EXPECT_EQ(GetOEMDLLName(c.printer, buffer, OEMDLLNAME_CCH), c.ok) << PLAT_Narrow(c.printer);
        if (c.ok) {
            EXPECT_EQ(std::u16string(buffer), c.path);
        }
    }
    // A path that does not fit the buffer is refused.
    WCHAR small[8];
    // "C:\DRV\MODEL.DLL" has 16 characters and needs 17 with its terminator, against the 8 given
    // here. The check relies on "Path A" having been installed by the loop above.
    EXPECT_FALSE(GetOEMDLLName(u"Path A", small, 8));
}

// A bare plug-in name is looked for only in the printer-driver directory
// ("\3\" on 2000, XP and Server 2003, then "\2\", then the directory itself),
// never beside the program, along NARVO_LIBPATH, in the system directory or
// in the current directory.
TEST_F(OemTest, BareNameIsFoundOnlyInTheDriverDirectories) {
    // The description's path has no folder, so the plug-in name derived from it is the bare
    // "tpbare.DLL", and the result depends entirely on where the loader searches.
    Install(u"TP Bare", u"tpbare.pdd");
    std::string source = Built("plugins", "tpnone");
    std::u16string drv = DriverDirectory();

    // Elsewhere only: not loaded.
    std::string elsewhere = std::string(PLAT_GetRoot()) + "/elsewhere";
    fs::create_directories(elsewhere);
    fs::copy_file(source, elsewhere + "/tpbare.DLL", fs::copy_options::overwrite_existing);
    PlaceFile(u"C:\\WINDOWS\\system32\\tpbare.DLL", source);
    // The working directory and NARVO_LIBPATH belong to the whole process. Both are put back
    // directly after the one call that needs them and before the first check, so that a failure
    // cannot carry them into other tests.
    std::string cwd = fs::current_path();
    ::setenv("NARVO_LIBPATH", elsewhere.c_str(), 1);
    ::chdir(elsewhere.c_str());
    LONG loadsBefore = PLAT_LoadedModuleCount();
    HFTAB t = FillFunctionTable(nullptr, u"TP Bare");
    ::chdir(cwd.c_str());
    ::unsetenv("NARVO_LIBPATH");
    EXPECT_EQ(t, 0u);
    // With the load refused the handle is 0, and freeing it must do nothing. The module count
    // below confirms that no stray copy was loaded and kept.
    FreeFunctionTable(t, FALSE);
    EXPECT_EQ(PLAT_LoadedModuleCount(), loadsBefore);

    const struct {
        const char* what;
        // Platform 2 is the NT family and 1 is Windows 95 and 98. So 2, 5, 1 is XP, 2, 5, 0 is
        // 2000 and 2, 4, 0 is NT 4.0.
        DWORD platform, major, minor;
        std::vector<const char16_t*> present;  // subfolders holding a copy
        const char16_t* expected;              // the copy that loads, nullptr: none
    } cases[] = {
        {"XP, all three", 2, 5, 1, {u"\\3\\", u"\\2\\", u"\\"}, u"\\3\\"},
        {"XP, \\2\\ and root", 2, 5, 1, {u"\\2\\", u"\\"}, u"\\2\\"},
        {"XP, root only", 2, 5, 1, {u"\\"}, u"\\"},
        {"2000, all three", 2, 5, 0, {u"\\3\\", u"\\2\\", u"\\"}, u"\\3\\"},
        {"NT 4.0 skips \\3\\", 2, 4, 0, {u"\\3\\", u"\\2\\"}, u"\\2\\"},
        {"NT 4.0, \\3\\ only", 2, 4, 0, {u"\\3\\"}, nullptr},
        {"98 (ANSI calls) skips \\3\\", 1, 4, 10, {u"\\3\\", u"\\"}, u"\\"},
    };
    for (auto& c : cases) {
        // All three folders are emptied first because the copies of the previous case are still
        // there. Without this, "XP, root only" would find the "\3\" copy left by an earlier case.
        for (const char16_t* sub : {u"\\3\\", u"\\2\\", u"\\"}) RemoveFile(drv + sub + u"tpbare.DLL");
        for (const char16_t* sub : c.present) PlaceFile(drv + sub + u"tpbare.DLL", source);
        PLAT_SetVersion(c.platform, c.major, c.minor, 1000);
        HFTAB h = FillFunctionTable(nullptr, u"TP Bare");
        FTAB* table = FTAB_Get(h);
        if (!c.expected) {
            EXPECT_EQ(table, nullptr) << c.what;
        } else {
            EXPECT_NE(table, nullptr) << c.what;
        }
        // The EXPECT checks above do not stop the test, so the pointer is tested again before it
        // is used. The module's own file name then tells which of the identical copies was loaded.
        if (c.expected && table) {
            WCHAR path[MAX_PATH];
            ASSERT_GT(GetModuleFileNameW(table->hModule, path, MAX_PATH), 0u);
            EXPECT_EQ(std::u16string(path), drv + c.expected + u"tpbare.DLL") << c.what;
        }
        FreeFunctionTable(h, FALSE);
        PLAT_ResetVersion();
        // The library must be gone before the next case starts. A module still in the process
        // would be found by its bare name, and the next case would get the old copy instead of
        // searching the folders.
        EXPECT_EQ(GetModuleHandleW(u"tpbare.DLL"), 0u) << c.what;
    }
    for (const char16_t* sub : {u"\\3\\", u"\\2\\", u"\\"}) RemoveFile(drv + sub + u"tpbare.DLL");
}

TEST_F(OemTest, LoadLibraryStaysInsideTheDriverDirectory) {
    EXPECT_EQ(DRVLIB_LoadLibrary(nullptr), 0u);
    EXPECT_EQ(DRVLIB_LoadLibrary(u""), 0u);
    PlaceFile(DriverDirectory() + u"\\climb.DLL", Built("plugins", "tpnone"));
    // A name with folders in it is refused, while climb.DLL by its bare name loads on the next
    // line. The refusal is thus due to the form of the name and not to a missing file.
    EXPECT_EQ(DRVLIB_LoadLibrary(u"..\\w32x86\\climb.DLL"), 0u);
    HMODULE m = DRVLIB_LoadLibrary(u"climb.DLL");
    EXPECT_NE(m, 0u);
    // A bare name of a module already in the process is that module.
    HMODULE again = DRVLIB_LoadLibrary(u"CLIMB.dll");
    EXPECT_EQ(again, m);
    // The second load took a reference of its own although it returned the same handle, so two
    // releases are needed to bring the count back.
    FreeLibrary(again);
    FreeLibrary(m);
}

// ---- the function table ---------------------------------------------------------------------

TEST_F(OemTest, HookSlotsTakeTheFirstNameThenTheOther) {
    struct Expect {
        const char* what;
        const char16_t* printer;
        DWORD platform, major, minor;
        // slot name -> the exported name it must hold, nullptr for empty
        std::vector<std::pair<const char*, const char*>> slots;
    };
    // The expectations follow three rules. A slot takes the OEM_ name if it is exported and
    // otherwise the older OEM name, as the rows for kFull and kOld show for DevCaps. The old
    // header hook has a slot of its own because its calling form differs. SetHPVList depends on
    // the system: empty on 5.1 and 4.0, filled on 6.0, with the same plug-in each time.
    const Expect cases[] = {
        {"full on XP", kFull, 2, 5, 1,
         {{"DevCaps", "OEM_DevCaps"}, {"InitCustData", "OEM_InitCustData"}, {"InitCustDataEx", "OEM_InitCustDataEx"},
          {"GetCustDataSize", "OEM_GetCustDataSize"}, {"ReadCustData", "OEM_ReadCustData"},
          {"PJLCustJobHeader", "OEM_PJLCustJobHeader"}, {"OldPJLCustJobHeader", "OEMPJLCustJobHeader"},
          {"SetHPVList", nullptr}, {"DriverDialog", "OEM_DriverDialog"}, {"GetConfig", "OEM_GetConfig"}}},
        {"full on another system", kFull, 2, 6, 0, {{"SetHPVList", "OEM_SetHPVList"}}},
        {"full on NT 4.0", kFull, 2, 4, 0, {{"SetHPVList", nullptr}}},
        {"old names", kOld, 2, 5, 1,
         {{"DevCaps", "OEMDevCaps"}, {"InitCustData", "OEMInitCustData"}, {"InitCustDataEx", nullptr},
          {"GetCustDataSize", "OEMGetCustDataSize"}, {"GetCustDataSizeEx", "OEMGetCustDataSizeEx"},
          {"ReadCustData", "OEMReadCustData"}, {"WriteCustData", "OEMWriteCustData"},
          {"UpdateCustData", "OEMUpdateCustData"}, {"PJLCustJobHeader", nullptr},
          {"OldPJLCustJobHeader", "OEMPJLCustJobHeader"}, {"BeginSession", nullptr}}},
        // With the newer initialisation present the oldest name is not tried.
        {"Ex only", kEx, 2, 5, 1, {{"InitCustData", nullptr}, {"InitCustDataEx", "OEM_InitCustDataEx"}}},
    };
    for (auto& c : cases) {
        PLAT_SetVersion(c.platform, c.major, c.minor, 1000);
        HFTAB h = FillFunctionTable(nullptr, c.printer);
        FTAB* t = FTAB_Get(h);
        // An ASSERT, because the lines below read through the pointer. If it leaves the test here,
        // the simulated version is still set and TearDown resets it.
        ASSERT_NE(t, nullptr) << c.what;
        EXPECT_EQ(t->size, 168u);
        EXPECT_EQ(t->version, 4u);
        EXPECT_EQ(t->refCount, 1);
        EXPECT_EQ(std::u16string(t->printerName), c.printer);
        for (auto& [slot, name] : c.slots) {
            // The slots have different function pointer types. Turning each into void* gives the
            // branches of the chain below one common type and allows a comparison with the
            // looked-up export.
            auto addr = [](auto f) { return reinterpret_cast<void*>(f); };
            std::string s = slot;
            // A slot name that the chain does not know gives -1, which equals neither null nor an
            // exported address. A misspelt name in the table above therefore fails the test
            // instead of passing as an empty slot.
            void* got = s == "DevCaps"               ? addr(t->OEM_DevCaps)
                        : s == "InitCustData"        ? addr(t->OEM_InitCustData)
                        : s == "InitCustDataEx"      ? addr(t->OEM_InitCustDataEx)
                        : s == "GetCustDataSize"     ? addr(t->OEM_GetCustDataSize)
                        : s == "GetCustDataSizeEx"   ? addr(t->OEM_GetCustDataSizeEx)
                        : s == "ReadCustData"        ? addr(t->OEM_ReadCustData)
                        : s == "WriteCustData"       ? addr(t->OEM_WriteCustData)
                        : s == "UpdateCustData"      ? addr(t->OEM_UpdateCustData)
                        : s == "PJLCustJobHeader"    ? addr(t->OEM_PJLCustJobHeader)
                        : s == "OldPJLCustJobHeader" ? addr(t->OEMPJLCustJobHeader)
                        : s == "SetHPVList"          ? addr(t->OEM_SetHPVList)
                        : s == "DriverDialog"        ? addr(t->OEM_DriverDialog)
                        : s == "GetConfig"           ? addr(t->OEM_GetConfig)
                        : s == "BeginSession"        ? addr(t->OEM_BeginSession)
                                                     : (void*)-1;
            void* want = name ? reinterpret_cast<void*>(GetProcAddress(t->hModule, name)) : nullptr;
            if (name) {
                // Without this check a misspelt export would give a null address, and an empty
                // slot would then match it. The expected name must exist in the library before the
                // slot is compared with it.
                ASSERT_NE(want, nullptr) << name;
            }
            EXPECT_EQ(got, want) << c.what << ": " << slot;
        }
        FreeFunctionTable(h, FALSE);
        PLAT_ResetVersion();
    }
}

TEST_F(OemTest, CachedTableIsSharedForItsPrinterAndReplacedForAnother) {
    Record rec(kFull);
    // With no name given, the printer is taken from the record. The two checks that follow show
    // that a table belongs to its printer by an exact comparison: "tp full" is not "TP Full".
    HFTAB a = FillFunctionTable(&rec, nullptr);
    ASSERT_NE(FTAB_Get(a), nullptr);
    EXPECT_TRUE(FTAB_ThisDevice(kFull, FTAB_Get(a)));
    EXPECT_FALSE(FTAB_ThisDevice(u"tp full", FTAB_Get(a)));

    // The same printer: one more reference on the same table.
    EXPECT_EQ(FillFunctionTableEx(&rec, nullptr, a), a);
    EXPECT_EQ(FTAB_Get(a)->refCount, 2);
    FreeFunctionTable(a, FALSE);
    ASSERT_NE(FTAB_Get(a), nullptr);
    EXPECT_EQ(FTAB_Get(a)->refCount, 1);

    // Another printer: the cached table goes, whatever its count.
    EXPECT_EQ(FillFunctionTableEx(&rec, nullptr, a), a);
    // The table behind the first handle has two references at this point. Asking for another
    // printer must still destroy it, so one holder's request ends the table for the others as
    // well, and their handle no longer resolves.
    HFTAB b = FillFunctionTableEx(nullptr, kNone, a);
    EXPECT_EQ(FTAB_Get(a), nullptr);
    ASSERT_NE(FTAB_Get(b), nullptr);
    EXPECT_TRUE(FTAB_ThisDevice(kNone, FTAB_Get(b)));
    EXPECT_EQ(FTAB_Get(b)->refCount, 1);

    // A stale handle, or a block that is not a table, is ignored and left alone.
    HFTAB c = FillFunctionTableEx(&rec, nullptr, a);
    EXPECT_NE(c, a);
    // A block of exactly the table's size whose first fields hold the right size and version, and
    // even something in the module's place. Looking like a table must not be enough for FTAB_Get,
    // or freeing the handle would release a block and a module that belong to others.
    HGLOBAL foreign = GlobalAlloc(GHND, sizeof(FTAB));
    auto* f = static_cast<DWORD*>(GlobalLock(foreign));
    f[0] = 168;
    f[1] = 4;
    f[3] = 8;  // a "module"
    GlobalUnlock(foreign);
    EXPECT_EQ(FTAB_Get(foreign), nullptr);
    HFTAB d = FillFunctionTableEx(&rec, nullptr, foreign);
    EXPECT_NE(d, foreign);
    // The size can still be read, so the block is still allocated after it was passed in as the
    // cached table. The same check follows the explicit free below, after which the test releases
    // the block itself.
    EXPECT_EQ(GlobalSize(foreign), sizeof(FTAB));
    FreeFunctionTable(foreign, TRUE);
    EXPECT_EQ(GlobalSize(foreign), sizeof(FTAB));
    GlobalFree(foreign);
    for (HFTAB h : {b, c, d}) FreeFunctionTable(h, FALSE);
    FreeFunctionTable(0, TRUE);
}

TEST_F(OemTest, NoTableWithoutNameOrLibrary) {
    // Both counts are read before the failing calls and compared once after all of them. A failure
    // on a late path must undo everything done before it, the loaded library included.
    LONG blocks = PLAT_GlobalLiveBlocks();
    LONG loads = PLAT_LoadedModuleCount();
    Record unnamed(u"");
    Record unknown(u"No Such Printer");
    // A description whose "plug-in" is not a shared library.
    Install(u"TP Broken", In3(u"tpbroken.pdd"));
    PlaceBytes(In3(u"tpbroken.DLL"), "MZ this is not a library\n");
    EXPECT_EQ(FillFunctionTable(nullptr, nullptr), 0u);
    EXPECT_EQ(FillFunctionTable(&unnamed, nullptr), 0u);
    EXPECT_EQ(FillFunctionTable(&unknown, nullptr), 0u);
    EXPECT_EQ(FillFunctionTable(nullptr, kMissing), 0u);
    EXPECT_EQ(FillFunctionTable(nullptr, u"TP Broken"), 0u);
    // Makes the first allocation fail, and the value 2 further down the second. In the second case
    // the table block already exists when the copy of the name fails, so there is more to release.
    // The value 0 turns the failures off again before the counts are compared.
    PLAT_FailAllocAt(1);
    EXPECT_EQ(FillFunctionTable(nullptr, kFull), 0u);
    PLAT_FailAllocAt(2);  // the name copy
    EXPECT_EQ(FillFunctionTable(nullptr, kFull), 0u);
    PLAT_FailAllocAt(0);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), blocks);
    EXPECT_EQ(PLAT_LoadedModuleCount(), loads);
}

TEST_F(OemTest, AThousandTablesLeakNothing) {
    // A copy of tpfull under a name of its own. The fixture holds tpfull itself loaded, so only a
    // separate file can show at the end that the library really left the process.
    Install(u"TP Leak", In3(u"tpleak.pdd"));
    PlaceFile(In3(u"tpleak.DLL"), Built("plugins", "tpfull"));
    Record rec(u"TP Leak");
    LONG blocks = PLAT_GlobalLiveBlocks();
    LONG loads = PLAT_LoadedModuleCount();
    for (int i = 0; i < 1000; i++) {
        HFTAB h = FillFunctionTable(&rec, nullptr);
        ASSERT_NE(FTAB_Get(h), nullptr);
        // Raises the count to 2, so the two calls to FreeFunctionTable below are a matching pair.
        // The handle must stop resolving only after the second of them.
        HFTAB again = FillFunctionTableEx(&rec, nullptr, h);
        ASSERT_EQ(again, h);
        FreeFunctionTable(h, FALSE);
        FreeFunctionTable(h, FALSE);
        ASSERT_EQ(FTAB_Get(h), nullptr);
        ASSERT_EQ(_OEMGetCustDataSize(u"TP Leak"), 40u);
        ASSERT_EQ(_OEMStartDoc(&rec, nullptr), 1);
        ASSERT_EQ(_OEMEndDoc(&rec), 3);
    }
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), blocks);
    EXPECT_EQ(PLAT_LoadedModuleCount(), loads);
    // A finished job must not leave its table handle in the record, even though the same record
    // went through a thousand jobs.
    EXPECT_EQ(rec.oemTable, 0u);
    // The library left the process each time it was released.
    EXPECT_EQ(GetModuleHandleW(u"tpleak.DLL"), 0u);
}

// ---- the wrappers: hook present, hook missing, library missing --------------------------------

struct HookCase {
    // One row runs a wrapper against three printers: kFull, whose plug-in has the hook, kNone,
    // whose plug-in has none, and kMissing, which has no library. The last two defaults can
    // differ: _OEMReadCustData answers 1 when the hook is missing but 0 when the library is.
    const char* wrapper;
    const char* hook;  // what tpfull receives; nullptr: no hook is called
    int reason;        // the session the wrapper opens for it, -1: none
    LONG_PTR withHook, withoutHook, withoutLibrary;
    // Gives the wrappers one common signature, since their own parameters differ. Each row uses
    // the record, the name or both, and ignores the other. Lambdas without captures convert to
    // this pointer type.
    LONG_PTR (*call)(DRVDEVMODE* pdm, LPCWSTR name);
};

LONG_PTR Wmark(DRVDEVMODE* pdm, LPCWSTR) {
    WCHAR text[51], face[65];
    DWORD style = 0, flags = 0;
    LONG weight = 0, size = 0, angle = 0, r = 0, g = 0, b = 0, x = 0, y = 0;
    // Asks for watermark 2 because number 0 would be answered without the hook being called, and
    // the row expects OEM_GetWmarkParamsEx to be recorded.
    return _OEMGetWmarkParams(pdm, 2, text, face, &style, &weight, &size, &angle, &r, &g, &b, &x, &y, &flags);
}

LONG_PTR DocSheets(DRVDEVMODE*, LPCWSTR name) {
    DOCUMENTPROPERTYHEADER header{};
    header.pszPrinterName = const_cast<LPWSTR>(name);
    // Here the page information is null and the header comes in the second parameter. DevSheets
    // takes the other way, through lParamInit, so the two rows cover both ways by which a printer
    // name can arrive.
    return _OEMDocPropSheets(nullptr, reinterpret_cast<LPARAM>(&header));
}

LONG_PTR DevSheets(DRVDEVMODE*, LPCWSTR name) {
    DEVICEPROPERTYHEADER header{};
    header.pszPrinterName = const_cast<LPWSTR>(name);
    PROPSHEETUI_INFO info{};
    // Any reason but INIT will do here: INIT would keep the library loaded until a DESTROY
    // arrives, and the module count at the end of the table test would no longer match.
    info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
    info.lParamInit = reinterpret_cast<LPARAM>(&header);
    return _OEMDevPropSheets(&info, 0);
}

// The third column is the session reason: 5 for reading and updating custom data, 6 for writing
// it, 3 for installing a device and -1 where the wrapper opens no session. A null hook means that
// the plug-in must see no call at all, even where the result depends on the library being there,
// as with _OEMTolvernUI.
const HookCase kHookCases[] = {
    {"_OEMGetCustDataSize", "OEM_GetCustDataSize", -1, 40, 0, 0,
     [](DRVDEVMODE*, LPCWSTR n) -> LONG_PTR { return _OEMGetCustDataSize(n); }},
    {"_OEMGetCustDataSizeEx", "OEM_GetCustDataSizeEx", -1, 24, 0, 0,
     [](DRVDEVMODE*, LPCWSTR n) -> LONG_PTR { return _OEMGetCustDataSizeEx(n, 0x1234); }},
    {"_OEMInitCustData", "OEM_InitCustDataEx", -1, 2, 1, 0,
     [](DRVDEVMODE* p, LPCWSTR) -> LONG_PTR { return _OEMInitCustData(p); }},
    {"_OEMReadCustData", "OEM_ReadCustData", 5, 2, 1, 0,
     [](DRVDEVMODE* p, LPCWSTR) -> LONG_PTR { return _OEMReadCustData(p); }},
    {"_OEMWriteCustData", "OEM_WriteCustData", 6, 2, 1, 0,
     [](DRVDEVMODE* p, LPCWSTR) -> LONG_PTR { return _OEMWriteCustData(p); }},
    {"_OEMUpdateCustData", "OEM_UpdateCustData", 5, 2, 0, 0,
     [](DRVDEVMODE* p, LPCWSTR) -> LONG_PTR { return _OEMUpdateCustData(p, (LPVOID)33); }},
    {"_OEMDevCaps", "OEM_DevCaps", -1, 77, -1, -1,
     [](DRVDEVMODE* p, LPCWSTR n) -> LONG_PTR {
         BOOL handled = FALSE;
         return _OEMDevCaps(n, nullptr, 0x10018, nullptr, p, &handled);
     }},
    {"_OEMDevInstall", "OEM_DevInstall", 3, 1, 1, 0,
     [](DRVDEVMODE* p, LPCWSTR n) -> LONG_PTR { return _OEMDevInstall(p, n, 0, 0x51); }},
    {"_OEMTolvernUI", nullptr, -1, 1, 0, 0, [](DRVDEVMODE*, LPCWSTR n) -> LONG_PTR { return _OEMTolvernUI(n); }},
    {"_OEMPJLCustJobHeader", "OEM_PJLCustJobHeader", -1, 5, 0, 0,
     [](DRVDEVMODE* p, LPCWSTR) -> LONG_PTR { return _OEMPJLCustJobHeader(p); }},
    {"_OEMPDLCustJobHeader", "OEM_PDLCustJobHeader", -1, 6, 0, 0,
     [](DRVDEVMODE* p, LPCWSTR) -> LONG_PTR { return _OEMPDLCustJobHeader(p); }},
    {"_OEMPDLCustPageHeader", "OEM_PDLCustPageHeader", -1, 7, 0, 0,
     [](DRVDEVMODE* p, LPCWSTR) -> LONG_PTR { return _OEMPDLCustPageHeader(p); }},
    {"_OEMPJLCustJobFooter", "OEM_PJLCustJobFooter", -1, 8, 0, 0,
     [](DRVDEVMODE* p, LPCWSTR) -> LONG_PTR { return _OEMPJLCustJobFooter(p); }},
    {"_OEMGetWmarkParams", "OEM_GetWmarkParamsEx", -1, 1, 0, 0, Wmark},
    {"_OEMGetIPPInfo", "OEM_GetIPPInfo", -1, 0, 0, 0,
     [](DRVDEVMODE* p, LPCWSTR) -> LONG_PTR {
         LONG page, tray, kind, count;
         return _OEMGetIPPInfo(p, 0, &page, &tray, &kind, &count);
     }},
    {"_OEMBidiGetPrinterData", "OEM_BidiGetPrinterData", -1, 9, 0, 0,
     [](DRVDEVMODE* p, LPCWSTR) -> LONG_PTR { return _OEMBidiGetPrinterData(p, (LPVOID)4); }},
    {"_OEMDocPropSheets", "DrvDocumentPropertySheets", -1, 11, -1, -1, DocSheets},
    {"_OEMDevPropSheets", "DrvDevicePropertySheets", -1, 12, -1, -1, DevSheets},
    {"_OEMGetConfigEx", nullptr, -1, 0, 0, 0,
     [](DRVDEVMODE* p, LPCWSTR) -> LONG_PTR { return _OEMGetConfigEx(p, nullptr); }},
    {"_OEMReadFontSubs", nullptr, -1, -1, -1, -1,
     [](DRVDEVMODE* p, LPCWSTR) -> LONG_PTR { return _OEMReadFontSubs(p, nullptr, nullptr); }},
    {"_OEMWriteFontSubs", nullptr, -1, -1, -1, -1,
     [](DRVDEVMODE* p, LPCWSTR) -> LONG_PTR { return _OEMWriteFontSubs(p, nullptr, nullptr, nullptr); }},
    {"_OEMGetDiskFontList", nullptr, -1, 0, 0, 0,
     [](DRVDEVMODE* p, LPCWSTR) -> LONG_PTR { return _OEMGetDiskFontList(p, nullptr, nullptr, nullptr); }},
    {"_OEMEnable", nullptr, -1, 1, 1, 0,
     [](DRVDEVMODE*, LPCWSTR n) -> LONG_PTR {
         // Starts with a number that is no table handle. Success must agree with whether the
         // returned handle resolves to a table, and disabling must set the handle back to 0. The
         // answers -100 and -101 match no expected value in the table, so either mistake shows up
         // as a failed row.
         HFTAB t = 7;
         BOOL ok = _OEMEnable(n, &t);
         if (ok != (FTAB_Get(t) != nullptr)) return -100;
         if (ok && (!_OEMDisable(&t) || t != 0)) return -101;
         return ok;
     }},
};

TEST_F(OemTest, WrappersCallTheHookOrGiveTheirDefault) {
    LONG loads = PLAT_LoadedModuleCount();
    LONG blocks = PLAT_GlobalLiveBlocks();
    for (const HookCase& c : kHookCases) {
        SCOPED_TRACE(c.wrapper);
        full.reset();
        none.reset();
        // New records for each row, so that a field changed by one wrapper cannot influence the
        // next.
        Record withHook(kFull), withoutHook(kNone), withoutLibrary(kMissing);
        EXPECT_EQ(c.call(&withHook, kFull), c.withHook);
        EXPECT_EQ(c.call(&withoutHook, kNone), c.withoutHook);
        EXPECT_EQ(c.call(&withoutLibrary, kMissing), c.withoutLibrary);
        EXPECT_EQ(none.callCount(), 0);

        // Builds the complete list of calls that the row allows. _OEMReadCustData gives
        // OEM_BeginSession, OEM_ReadCustData, OEM_EndSession; _OEMGetCustDataSize gives its hook
        // alone; _OEMEnable gives an empty list.
        std::vector<std::string> expected;
        if (c.reason >= 0) expected.push_back("OEM_BeginSession");
        if (c.hook) expected.push_back(c.hook);
        if (c.reason >= 0) expected.push_back("OEM_EndSession");
        EXPECT_EQ(full.hooks(), expected);
        if (c.reason >= 0) {
            const TPCALL* begin = full.last("OEM_BeginSession");
            EXPECT_EQ(begin->args[2], (ULONG_PTR)c.reason);
            EXPECT_EQ(std::u16string(begin->name), kFull);
            // The hook ran inside the session the wrapper opened ...
            EXPECT_EQ(full.last(c.hook)->session, 1001u);
        }
        // ... and the record has no session afterwards, as before.
        EXPECT_EQ(withHook.oemSession, 0u);
        EXPECT_EQ(withHook.oemSavedSession, 0u);
        EXPECT_EQ(withHook.oemTable, 0u);
    }
    EXPECT_EQ(PLAT_LoadedModuleCount(), loads);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), blocks);
}

TEST_F(OemTest, HooksReceiveTheirArguments) {
    Record rec(kFull);
    // The custom data starts right behind the 548 bytes of the driver's part. The literal number
    // is used so that the expected address does not come from the same constant as the code under
    // test.
    LPVOID cust = reinterpret_cast<BYTE*>(&rec) + 548;

    EXPECT_EQ(_OEMGetCustDataSizeEx(kFull, 0x1234), 24u);
    const TPCALL* c = full.last("OEM_GetCustDataSizeEx");
    EXPECT_EQ(std::u16string(c->name), kFull);
    EXPECT_EQ(c->args[0], 0x1234u);

    BOOL handled = FALSE;
    BYTE output[4];
    EXPECT_EQ(_OEMDevCaps(kFull, nullptr, 0x10018, output, &rec, &handled), 77);
    c = full.last("OEM_DevCaps");
    EXPECT_EQ(c->pdm, &rec);
    EXPECT_EQ(std::u16string(c->name), kFull);
    EXPECT_EQ(c->args[0], 0u);       // port
    // The wrapper is called with 0x10018 and the hook must see only the low 16 bits: 0x10018 &
    // 0xFFFF is 0x18.
    EXPECT_EQ(c->args[1], 0x18u);    // the capability as 16 bits
    EXPECT_EQ(c->args[2], (ULONG_PTR)output);
    EXPECT_EQ(c->args[3], (ULONG_PTR)&handled);
    EXPECT_TRUE(handled);
    // Without a record, or without a place for the handled flag as on the next line, the answer is
    // -1, the same as for a plug-in without the hook.
    EXPECT_EQ(_OEMDevCaps(kFull, nullptr, 18, output, nullptr, &handled), -1);
    EXPECT_EQ(_OEMDevCaps(kFull, nullptr, 18, output, &rec, nullptr), -1);

    // The printer named in the call, not the record's, gets the table.
    Record other(u"Record Name");
    // The record names another printer on purpose. If the wrapper took the name from the record,
    // no plug-in would be found and tpfull would record nothing.
    EXPECT_EQ(_OEMDevInstall(&other, kFull, 0x99, 0x51), 1);
    const TPCALL* begin = full.last("OEM_BeginSession");
    EXPECT_EQ(begin->args[0], 0x51u);  // the instance given
    EXPECT_EQ(begin->args[2], 3u);
    EXPECT_EQ(std::u16string(begin->name), kFull);
    c = full.last("OEM_DevInstall");
    EXPECT_EQ(c->pdm, &other);
    EXPECT_EQ(std::u16string(c->name), kFull);
    for (int i = 0; i < 4; i++) EXPECT_EQ(c->args[i], 0u);

    EXPECT_EQ(_OEMUpdateCustData(&rec, (LPVOID)33), 2);
    EXPECT_EQ(full.last("OEM_UpdateCustData")->args[0], 33u);

    // These four wrappers have the same signature and must pass on the same things: the record,
    // the job value and the custom data address. Exactly one recorded call also shows that they
    // open no session of their own.
    for (auto call : {_OEMPJLCustJobHeader, _OEMPDLCustJobHeader, _OEMPDLCustPageHeader, _OEMPJLCustJobFooter}) {
        full.reset();
        call(&rec);
        ASSERT_EQ(full.callCount(), 1);
        EXPECT_EQ(full.call(0)->pdm, &rec);
        EXPECT_EQ(full.call(0)->args[0], 0x4A0Bu);  // oemJobValue
        EXPECT_EQ(full.call(0)->args[1], (ULONG_PTR)cust);
    }
    // Without custom data the hook is given none.
    rec.custData = 0;
    _OEMPJLCustJobHeader(&rec);
    EXPECT_EQ(full.last("OEM_PJLCustJobHeader")->args[1], 0u);

    EXPECT_EQ(_OEMBidiGetPrinterData(&rec, (LPVOID)4), 9u);
    EXPECT_EQ(full.last("OEM_BidiGetPrinterData")->args[0], 4u);
}

// The custData slot only marks custom data; the address handed to a hook is
// derived from the record, so a record of 548 bytes with a slot carried over
// from elsewhere gives the hook none, and nothing past the record is read.
TEST_F(OemTest, CustomDataComesFromTheRecordNotFromItsSlot) {
    Record big(kFull);
    BYTE* bigCust = reinterpret_cast<BYTE*>(&big) + DRVDM_PRIVATESIZE;
    // Exactly the driver's 548 bytes on the heap: a read past them is caught.
    std::unique_ptr<DRVDEVMODE, void (*)(void*)> held(static_cast<DRVDEVMODE*>(std::calloc(1, sizeof(DRVDEVMODE))),
                                                     std::free);
    DRVDEVMODE* bare = held.get();
    ENV_SetDeviceName(bare, kFull);
    bare->dm.dmSize = sizeof(DEVMODEW);
    bare->dm.dmDriverExtra = DRVDM_PRIVATEBYTES;
    bare->privateSize = DRVDM_PRIVATESIZE;
    const struct {
        // Each row changes one condition. An address results only if the slot is not 0, both sizes
        // are the expected ones and the record's extra size covers more than the private part. The
        // big record fails with slot 0, with a public size of 156 or with a private size of 0; the
        // bare record fails with any slot.
        const char* what;
        DRVDEVMODE* pdm;
        DWORD slot;
        WORD dmSize;
        WORD privateSize;
        const void* expected;
    } cases[] = {
        {"custom data marked", &big, DRVDM_PRIVATESIZE, sizeof(DEVMODEW), DRVDM_PRIVATESIZE, bigCust},
        {"custom data, any mark", &big, 1, sizeof(DEVMODEW), DRVDM_PRIVATESIZE, bigCust},
        {"custom data, slot cleared", &big, 0, sizeof(DEVMODEW), DRVDM_PRIVATESIZE, nullptr},
        {"no custom data, slot from elsewhere", bare, DRVDM_PRIVATESIZE, sizeof(DEVMODEW), DRVDM_PRIVATESIZE, nullptr},
        {"no custom data, an old address", bare, 0x7FFF1230u, sizeof(DEVMODEW), DRVDM_PRIVATESIZE, nullptr},
        {"another public size", &big, DRVDM_PRIVATESIZE, 156, DRVDM_PRIVATESIZE, nullptr},
        {"not a driver DEVMODE", &big, DRVDM_PRIVATESIZE, sizeof(DEVMODEW), 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All three fields are written for each row because several rows share one record.
        // Otherwise the 156 of one row would still be there when the next is checked, and that row
        // would fail for the wrong reason.
        c.pdm->custData = c.slot;
        c.pdm->dm.dmSize = c.dmSize;
        c.pdm->privateSize = c.privateSize;
        EXPECT_EQ(OEM_CustDataPtr(c.pdm), c.expected);
    }
    big.dm.dmSize = sizeof(DEVMODEW);
    big.privateSize = DRVDM_PRIVATESIZE;

    // The header hooks, new and old style, are given none for the bare record.
    bare->custData = 0x7FFF1230u;
    full.reset();
    _OEMPJLCustJobHeader(bare);
    ASSERT_NE(full.last("OEM_PJLCustJobHeader"), nullptr);
    EXPECT_EQ(full.last("OEM_PJLCustJobHeader")->args[1], 0u);
    // The same record is pointed at the plug-in with the old-style hooks, whose argument order
    // differs: the custom data is the fourth argument there and the second in the new style.
    ENV_SetDeviceName(bare, kOld);
    old.reset();
    EXPECT_EQ(_OEMPJLCustJobHeader(bare), 0u);
    ASSERT_NE(old.last("OEMPJLCustJobHeader"), nullptr);
    EXPECT_EQ(old.last("OEMPJLCustJobHeader")->args[3], 0u);
}

// longPrinterName names the printer only when this process attached it; any
// other value in the slot (another block, a freed name, a value from a saved
// document) is never locked, and the record's dmDeviceName names it.
TEST_F(OemTest, LongNameSlotResolvesOnlyToANameThisProcessAttached) {
    LONG blocks = PLAT_GlobalLiveBlocks();
    // A block holding the name of another printer, whose plug-in would answer.
    HGLOBAL other = GlobalAlloc(GHND, 64);
    // Copies the name with its terminator, counted in bytes: "TP Old" is 6 characters, so (6 + 1)
    // * 2 is 14 of the block's 64 bytes. If the slot were followed, this valid name would lead to
    // tpold, which the counts below would show.
    std::memcpy(GlobalLock(other), kOld, (std::char_traits<char16_t>::length(kOld) + 1) * 2);
    GlobalUnlock(other);
    HGLOBAL unterminated = GlobalAlloc(GHND, 2);
    // Fills the block's two bytes with one character and no terminator. Reading it as a string
    // would run past its end, so the handle must be rejected before its contents are looked at.
    std::memcpy(GlobalLock(unterminated), u"T", 2);
    GlobalUnlock(unterminated);
    Record rec(kFull);
    // 6 + 40 is 46 characters, more than the device name field of a DEVMODE can hold. The whole
    // name can therefore only have come through the attached block.
    std::u16string longName = std::u16string(kOld) + std::u16string(40, u'x');
    ASSERT_TRUE(ENV_AttachLongPrinterName(&rec, longName.c_str()));
    // Keeps the number of the handle, which is freed a few lines below after it has been shown to
    // work. The same value must stop naming the printer once its block has been released.
    HGLOBAL freed = rec.longPrinterName;
    WCHAR name[OEMDLLNAME_CCH];
    ASSERT_TRUE(OEM_RecordPrinterName(&rec, nullptr, name, OEMDLLNAME_CCH));
    EXPECT_EQ(std::u16string(name), longName);
    ENV_FreeLongPrinterName(&rec);

    for (HANDLE slot : {other, unterminated, freed, (HANDLE)0x7FFFFFF0u}) {
        SCOPED_TRACE(slot);
        rec.longPrinterName = slot;
        // Overwrites the name left by the previous round, so that each round has to write the
        // device name again.
        std::fill(std::begin(name), std::end(name), u'#');
        ASSERT_TRUE(OEM_RecordPrinterName(&rec, nullptr, name, OEMDLLNAME_CCH));
        EXPECT_EQ(std::u16string(name), kFull);
        // The table is made for the record's own printer.
        full.reset();
        old.reset();
        // 5 is the answer of tpfull, found through the device name. The two checks that follow
        // confirm from the plug-ins' side that the one was asked once and the other not at all.
        EXPECT_EQ(_OEMPJLCustJobHeader(&rec), 5u);
        EXPECT_EQ(full.count("OEM_PJLCustJobHeader"), 1);
        EXPECT_EQ(old.callCount(), 0);
    }
    // The slot still holds the last foreign value. It is cleared so that the record ends without a
    // handle it does not own.
    rec.longPrinterName = 0;
    GlobalFree(other);
    GlobalFree(unterminated);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), blocks);
}

TEST_F(OemTest, OlderHookNamesServeTheSameWrappers) {
    Record rec(kOld);
    BOOL handled = FALSE;
    // tpold answers 78, 41 and 25 where tpfull answers 77, 40 and 24. The result itself thus tells
    // which plug-in was reached.
    EXPECT_EQ(_OEMDevCaps(kOld, nullptr, 18, nullptr, &rec, &handled), 78);
    EXPECT_EQ(_OEMGetCustDataSize(kOld), 41u);
    EXPECT_EQ(_OEMGetCustDataSizeEx(kOld, 0), 25u);
    EXPECT_EQ(_OEMInitCustData(&rec), 2);
    EXPECT_EQ(_OEMReadCustData(&rec), 2);
    EXPECT_EQ(old.count("OEMInitCustData"), 1);
    EXPECT_EQ(old.count("OEMReadCustData"), 1);

    Record exRec(kEx);
    EXPECT_EQ(_OEMInitCustData(&exRec), 2);
    EXPECT_EQ(ex.count("OEM_InitCustDataEx"), 1);
    EXPECT_EQ(ex.count("OEMInitCustData"), 0);

    // Not a driver DEVMODE: nothing is asked.
    rec.privateSize = 220;
    // With a private size other than the driver's, the three custom data wrappers answer 0, as
    // they do without a library. The count below is still the 1 from the valid call above, so the
    // hook was not asked again.
    EXPECT_EQ(_OEMInitCustData(&rec), 0);
    EXPECT_EQ(_OEMReadCustData(&rec), 0);
    EXPECT_EQ(_OEMWriteCustData(&rec), 0);
    EXPECT_EQ(old.count("OEMInitCustData"), 1);
}

// ---- sessions ---------------------------------------------------------------------------------------

TEST_F(OemTest, CustomDataSessionLeavesTheOuterSession) {
    Record rec(kFull);
    // Stands for a session that somebody else opened earlier. A wrapper that opens its own must
    // put this one aside and bring it back unchanged.
    rec.oemSession = 7;
    EXPECT_EQ(_OEMWriteCustData(&rec), 2);
    EXPECT_EQ(full.hooks(), (std::vector<std::string>{"OEM_BeginSession", "OEM_WriteCustData", "OEM_EndSession"}));
    EXPECT_EQ(full.last("OEM_BeginSession")->args[2], 6u);
    // OEM_BeginSession still sees the outer session 7, because the new number exists only once the
    // hook has answered. During the write hook the record holds 1001 with 7 saved beside it, and
    // after OEM_EndSession 7 is back and the saved slot is 0.
    EXPECT_EQ(full.last("OEM_BeginSession")->session, 7u);
    const TPCALL* write = full.last("OEM_WriteCustData");
    EXPECT_EQ(write->session, 1001u);
    EXPECT_EQ(write->savedSession, 7u);
    EXPECT_EQ(full.last("OEM_EndSession")->session, 1001u);
    EXPECT_EQ(rec.oemSession, 7u);
    EXPECT_EQ(rec.oemSavedSession, 0u);

    // A refused session: no data hook, the outer session stays.
    full.reset();
    full.answers("OEM_BeginSession", {0});
    EXPECT_EQ(_OEMReadCustData(&rec), 0);
    // A refused session is not ended either: OEM_EndSession would otherwise be called with the
    // outer session 7 still in the record.
    EXPECT_EQ(full.hooks(), (std::vector<std::string>{"OEM_BeginSession"}));
    EXPECT_EQ(rec.oemSession, 7u);
    EXPECT_EQ(rec.oemSavedSession, 0u);
}

// A plug-in that has no OEM_BeginSession opens no session: its
// OEM_EndSession must not end (and the wrapper not clear) the outer one.
TEST_F(OemTest, WrapperThatOpenedNoSessionEndsNone) {
    Record rec(kOld);
    rec.oemSession = 7;
    EXPECT_EQ(_OEMWriteCustData(&rec), 2);
    EXPECT_EQ(_OEMReadCustData(&rec), 2);
    // The data hooks run without a session call around them, and the outer session 7 is what they
    // see. A missing OEM_BeginSession thus counts as "no session needed", unlike one that answers
    // 0, which stops the wrapper.
    EXPECT_EQ(old.hooks(), (std::vector<std::string>{"OEMWriteCustData", "OEMReadCustData"}));
    EXPECT_EQ(old.last("OEMWriteCustData")->session, 7u);
    EXPECT_EQ(rec.oemSession, 7u);

    EXPECT_EQ(_OEMStartDoc(&rec, nullptr), 1);
    // The job keeps its table even though no session was opened. Table and session are separate
    // things, and the end of the job must release the first without touching the second.
    EXPECT_NE(rec.oemTable, 0u);
    EXPECT_EQ(_OEMEndDoc(&rec), 1);
    EXPECT_EQ(old.count("OEM_EndSession"), 0);
    EXPECT_EQ(rec.oemSession, 7u);
    EXPECT_EQ(rec.oemTable, 0u);
}

TEST_F(OemTest, JobKeepsItsTableAndSessionFromStartToEnd) {
    LONG loads = PLAT_LoadedModuleCount();
    Record rec(kFull);
    rec.oemSession = 7;
    EXPECT_EQ(_OEMStartDoc(&rec, (LPVOID)0x55), 1);  // 0x10001 in 16 bits
    EXPECT_EQ(full.last("OEM_BeginSession")->args[2], 2u);
    EXPECT_EQ(full.last("OEM_StartDoc")->args[0], 0x55u);
    // Unlike the custom data wrappers, StartDoc leaves its session and table in the record when it
    // returns. The calls made during the job then use them, and one library reference is held
    // until the job ends.
    EXPECT_EQ(rec.oemSession, 1001u);
    EXPECT_EQ(rec.oemSavedSession, 7u);
    ASSERT_NE(FTAB_Get(rec.oemTable), nullptr);
    EXPECT_EQ(PLAT_LoadedModuleCount(), loads + 1);

    EXPECT_EQ(_OEMPDLCustPageHeader(&rec), 7u);
    EXPECT_EQ(full.last("OEM_PDLCustPageHeader")->session, 1001u);

    EXPECT_EQ(_OEMEndDoc(&rec), 3);  // 0x20003 in 16 bits
    EXPECT_EQ(full.last("OEM_EndSession")->session, 1001u);
    EXPECT_EQ(rec.oemSession, 7u);
    EXPECT_EQ(rec.oemSavedSession, 0u);
    EXPECT_EQ(rec.oemTable, 0u);
    EXPECT_EQ(PLAT_LoadedModuleCount(), loads);
    // The first end cleared the table slot, and without a job table the second call answers 0.
    // Session 7 is left alone, as the next job below confirms by finding it again.
    EXPECT_EQ(_OEMEndDoc(&rec), 0);  // no job table any more

    // Aborted: the same end of session, no result.
    full.reset();
    EXPECT_EQ(_OEMStartDoc(&rec, nullptr), 1);
    _OEMAbortDoc(&rec);
    EXPECT_EQ(full.hooks(),
              (std::vector<std::string>{"OEM_BeginSession", "OEM_StartDoc", "OEM_AbortDoc", "OEM_EndSession"}));
    EXPECT_EQ(rec.oemSession, 7u);
    EXPECT_EQ(rec.oemTable, 0u);

    // A refused job session: 0, nothing kept.
    full.answers("OEM_BeginSession", {0});
    // When the session is refused, the table already made for the job must be released again. The
    // checks below cover each thing that could be left behind: session, saved session, table and
    // library reference.
    EXPECT_EQ(_OEMStartDoc(&rec, nullptr), 0);
    EXPECT_EQ(rec.oemSession, 7u);
    EXPECT_EQ(rec.oemSavedSession, 0u);
    EXPECT_EQ(rec.oemTable, 0u);
    EXPECT_EQ(PLAT_LoadedModuleCount(), loads);

    Record missing(kMissing);
    EXPECT_EQ(_OEMStartDoc(&missing, nullptr), 0);
    EXPECT_EQ(_OEMStartDoc(nullptr, nullptr), 0);
    missing.oemTable = 0x12345678;  // a stale value from another process
    EXPECT_EQ(_OEMEndDoc(&missing), 0);
    // The unknown handle is dropped from the record although the call answers 0. It resolves to no
    // table here, so nothing is called or released through it.
    EXPECT_EQ(missing.oemTable, 0u);
}

TEST_F(OemTest, PropertyPagesKeepTheirSessionUntilEndSession) {
    LONG loads = PLAT_LoadedModuleCount();
    Record rec(kFull);
    LPVOID pages = nullptr;
    DWORD count = 0;
    EXPECT_EQ(_OEMGetPropertyPages(&rec, kFull, 0x51, 4, &pages, &count), 1);
    // No OEM_EndSession appears in the list: the pages stay open after the call returns, so
    // session, table and library have to last until _OEMEndSession.
    EXPECT_EQ(full.hooks(), (std::vector<std::string>{"OEM_BeginSession", "OEM_InitUIData", "OEM_GetPropertyPages"}));
    EXPECT_EQ(full.last("OEM_BeginSession")->args[0], 0x51u);
    EXPECT_EQ(full.last("OEM_BeginSession")->args[2], 4u);
    EXPECT_EQ(count, 2u);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(GlobalSize(GlobalHandle(pages)), 96u);
    // The caller owns the block with the pages and receives it locked. Its handle is looked up
    // from the pointer, then the block is unlocked and freed; the wrapper does not do this at the
    // end of the session.
    HGLOBAL hp = GlobalHandle(pages);
    GlobalUnlock(hp);
    GlobalFree(hp);
    EXPECT_EQ(rec.oemSession, 1001u);
    EXPECT_NE(FTAB_Get(rec.oemTable), nullptr);
    EXPECT_EQ(PLAT_LoadedModuleCount(), loads + 1);

    _OEMEndSession(&rec);
    EXPECT_EQ(full.last("OEM_EndSession")->session, 1001u);
    EXPECT_EQ(rec.oemSession, 0u);
    EXPECT_EQ(rec.oemTable, 0u);
    EXPECT_EQ(PLAT_LoadedModuleCount(), loads);

    // No pages: the session ends at once, the record keeps no table, and a
    // later end of session does not end it a second time.
    full.reset();
    // Makes the plug-in offer no pages. Nobody would then have a reason to call _OEMEndSession, so
    // the wrapper has to end the session and release the table before it returns.
    full.setPages(0);
    EXPECT_EQ(_OEMGetPropertyPages(&rec, kFull, 0x51, 0, &pages, &count), 0);
    EXPECT_EQ(full.count("OEM_EndSession"), 1);
    EXPECT_EQ(rec.oemTable, 0u);
    EXPECT_EQ(rec.oemSession, 0u);
    _OEMEndSession(&rec);
    EXPECT_EQ(full.count("OEM_EndSession"), 1);
    EXPECT_EQ(PLAT_LoadedModuleCount(), loads);
}

TEST_F(OemTest, ForwardedSheetsHoldTheLibraryFromInitToDestroy) {
    LONG loads = PLAT_LoadedModuleCount();
    DOCUMENTPROPERTYHEADER header{};
    header.pszPrinterName = const_cast<LPWSTR>(kFull);
    PROPSHEETUI_INFO info{};
    info.lParamInit = reinterpret_cast<LPARAM>(&header);
    // The steps run in the order of a property sheet's life and share one info structure. INIT
    // takes a library reference, the two messages in between neither add nor release one, and
    // DESTROY releases it.
    const struct {
        WORD reason;
        LONG held;  // library references kept after the call
    } steps[] = {{PROPSHEETUI_REASON_INIT, 1},
                 {PROPSHEETUI_REASON_GET_INFO_HEADER, 1},
                 {PROPSHEETUI_REASON_SET_RESULT, 1},
                 {PROPSHEETUI_REASON_DESTROY, 0}};
    for (auto& s : steps) {
        info.Reason = s.reason;
        EXPECT_EQ(_OEMDocPropSheets(&info, 0), 11);
        EXPECT_EQ(full.last("DrvDocumentPropertySheets")->args[2], s.reason);
        EXPECT_EQ(PLAT_LoadedModuleCount(), loads + s.held) << s.reason;
    }
    // No header, no name, a plug-in without the entry point: -1.
    info.lParamInit = 0;
    EXPECT_EQ(_OEMDocPropSheets(&info, 0), -1);
    EXPECT_EQ(_OEMDocPropSheets(nullptr, 0), -1);
    DEVICEPROPERTYHEADER dev{};
    dev.pszPrinterName = const_cast<LPWSTR>(kNone);
    info.lParamInit = reinterpret_cast<LPARAM>(&dev);
    info.Reason = PROPSHEETUI_REASON_INIT;
    // INIT is the reason that normally keeps the library. Since this plug-in lacks the entry
    // point, the call must release it at once, which the count below checks.
    EXPECT_EQ(_OEMDevPropSheets(&info, 0), -1);
    EXPECT_EQ(PLAT_LoadedModuleCount(), loads);
}

// ---- the old-style header drain -------------------------------------------------------------------

class DrainTest : public OemTest {
protected:
    // A configuration naming the sink library (section 15), attached to the
    // record.
    CfgBuilder cfg;
    // Names the printer whose plug-in has only the old-style header hooks, so the wrappers have to
    // collect the bytes themselves and pass them to the sink.
    Record rec{kOld};
    // Held for the whole test so that the received bytes can still be read after a drain has
    // released its own reference. The base class's set-up has placed the file before this member
    // is initialised.
    HMODULE sink = LoadLibraryW(In3(u"tpsink.DLL").c_str());
    void (*sinkReset)(void) = nullptr;
    DWORD (*sinkBytes)(const BYTE**, int*, DRVDEVMODE**) = nullptr;

    void SetUp() override {
        OemTest::SetUp();
        // The sink library is found only through this entry of the configuration, and the
        // configuration only through the handle stored in the record below. The later tests break
        // one of these links at a time.
        cfg.wide(SECT_PLUGIN, {u"tpsink.DLL"});
        rec.hCfgInfo = cfg.h;
        sinkReset = reinterpret_cast<void (*)(void)>(GetProcAddress(sink, "TPS_Reset"));
        sinkBytes = reinterpret_cast<DWORD (*)(const BYTE**, int*, DRVDEVMODE**)>(
            reinterpret_cast<void (*)(void)>(GetProcAddress(sink, "TPS_Bytes")));
        // A failed ASSERT in SetUp keeps the test body from running, so the two pointers are not
        // called when they are null.
        ASSERT_TRUE(sinkReset && sinkBytes);
        sinkReset();
    }
    void TearDown() override {
        FreeLibrary(sink);
        OemTest::TearDown();
    }
    std::vector<BYTE> received(int* calls = nullptr) {
        const BYTE* data = nullptr;
        DRVDEVMODE* last = nullptr;
        DWORD n = sinkBytes(&data, calls, &last);
        // The record is compared only if bytes arrived; with nothing received there may be no last
        // record to compare. Copying into a vector lets a test keep the result after the sink is
        // reset.
        if (n) {
            EXPECT_EQ(last, &rec);
        }
        return std::vector<BYTE>(data, data + n);
    }
};

TEST_F(DrainTest, OldStyleHookBytesGoThroughPDLDeviceWrite) {
    // Each answer of the hook is one round, and 0 ends the drain: 1024 + 76 gives 1100 bytes in 3
    // calls. An answer is taken as 16 bits, so 65546 counts as 10, and one above the 1024-byte
    // buffer is cut to 1024. A negative answer writes nothing but is followed by another call, up
    // to 16 in all, so a hook that keeps answering -1 cannot hold the wrapper forever.
    const struct {
        const char* what;
        std::vector<LONG_PTR> answers;
        DWORD total;      // what the wrapper answers and the sink receives
        int hookCalls;    // how often the hook is asked
    } cases[] = {
        {"300 then 0", {300, 0}, 300, 2},
        {"two rounds", {1024, 76, 0}, 1100, 3},
        {"a count above the buffer is cut to it", {5000, 0}, 1024, 2},
        {"a count is 16 bits", {65536 + 10, 0}, 10, 2},
        {"a negative answer writes nothing", {-1, 100, 0}, 100, 3},
        {"a hook that never stops answering negative", {-1}, 0, 16},
        {"nothing at all", {0}, 0, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        old.reset();
        sinkReset();
        old.setAnswers("OEMPJLCustJobHeader", c.answers.data(), (int)c.answers.size());
        LONG loads = PLAT_LoadedModuleCount();
        EXPECT_EQ(_OEMPJLCustJobHeader(&rec), c.total);
        EXPECT_EQ(old.count("OEMPJLCustJobHeader"), c.hookCalls);
        const TPCALL* call = old.last("OEMPJLCustJobHeader");
        EXPECT_EQ(call->args[1], 1024u);
        EXPECT_EQ(call->args[2], 0x4A0Bu);
        std::vector<BYTE> bytes = received();
        // Checked first because the loop below compares each received byte with its index. The
        // plug-in starts its pattern anew in each round, but a full round has 1024 bytes, a
        // multiple of 256, so the pattern runs on without a break in the joined result.
        ASSERT_EQ(bytes.size(), c.total);
        // The plug-in fills its buffer with 0, 1, 2, ...
        for (size_t i = 0; i < bytes.size(); i++) ASSERT_EQ(bytes[i], (BYTE)i) << i;
        // The sink's library is let go after each drain.
        EXPECT_EQ(PLAT_LoadedModuleCount(), loads);
    }
    // The other three old-style hooks drain the same way.
    for (auto wrapper : {_OEMPDLCustJobHeader, _OEMPDLCustPageHeader, _OEMPJLCustJobFooter}) {
        // All three hooks get the same answers in each round, so the loop need not know which hook
        // belongs to which wrapper. The two PDL wrappers reach hooks that carry PCL in their old
        // names.
        old.reset();
        sinkReset();
        for (const char* hook : {"OEMPCLCustJobHeader", "OEMPCLCustPageHeader", "OEMPJLCustJobFooter"})
            old.answers(hook, {300, 0});
        EXPECT_EQ(wrapper(&rec), 300u);
        EXPECT_EQ(received().size(), 300u);
    }
}

TEST_F(DrainTest, NewStyleHookWinsAndAMissingSinkDropsTheBytes) {
    // Both forms exported: only the new one is called.
    Record both(kFull);
    both.hCfgInfo = cfg.h;
    // Would give 300 bytes if the old form were asked. The result 5 and the two counts show that
    // it was not.
    full.answers("OEMPJLCustJobHeader", {300, 0});
    EXPECT_EQ(_OEMPJLCustJobHeader(&both), 5u);
    EXPECT_EQ(full.count("OEM_PJLCustJobHeader"), 1);
    EXPECT_EQ(full.count("OEMPJLCustJobHeader"), 0);

    // The configuration names a library that is not there, or one without
    // PDLDeviceWrite: the bytes are counted and dropped.
    LONG loads = PLAT_LoadedModuleCount();
    for (const char16_t* sinkName : {u"nosink.DLL", u"tpnone.DLL"}) {
        CfgBuilder other;
        other.wide(SECT_PLUGIN, {sinkName});
        rec.hCfgInfo = other.h;
        old.reset();
        old.answers("OEMPJLCustJobHeader", {300, 0});
        EXPECT_EQ(_OEMPJLCustJobHeader(&rec), 300u);
        EXPECT_EQ(PLAT_LoadedModuleCount(), loads);
    }
    // The last configuration of the loop went away with its builder, so the record is pointed back
    // at the one the fixture still holds.
    rec.hCfgInfo = cfg.h;
    EXPECT_TRUE(received().empty());

    // A configuration the cache does not own names no sink: its library is
    // not loaded and the bytes are dropped.
    CfgBuilder unowned;
    unowned.wide(SECT_PLUGIN, {u"tpsink.DLL"});
    // Takes away the cache's ownership while the contents stay valid and name a sink that exists.
    // Only the ownership can then explain why nothing is received.
    CfgAdoptForTest(unowned.h, FALSE);
    rec.hCfgInfo = unowned.h;
    old.reset();
    old.answers("OEMPJLCustJobHeader", {300, 0});
    EXPECT_EQ(_OEMPJLCustJobHeader(&rec), 300u);
    EXPECT_TRUE(received().empty());
    EXPECT_EQ(PLAT_LoadedModuleCount(), loads);
    rec.hCfgInfo = cfg.h;
}

TEST(PlugInName, DefaultAndConfigured) {
    WCHAR buffer[PLUGINNAME_MAX + 1];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // The name has 12 characters and needs 13 places. A buffer that is too small gives 0 and stays
    // untouched instead of receiving a shortened name, and the same 0 answers a null buffer and a
    // size of 0 or less.
    EXPECT_EQ(GetDefaultPlugInName(buffer, 11), 0);
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_EQ(GetDefaultPlugInName(nullptr, 64), 0);
    EXPECT_EQ(GetDefaultPlugInName(buffer, 0), 0);
    EXPECT_EQ(GetDefaultPlugInName(buffer, -1), 0);
    {
        // Twelve characters leave no room for the terminator.
        std::vector<WCHAR> tight(12, u'#');
        EXPECT_EQ(GetDefaultPlugInName(tight.data(), 12), 0);
        EXPECT_EQ(tight[0], u'#');
        // Exactly as large as the name with its terminator: nothing is
        // written behind it.
        std::vector<WCHAR> exact(13, u'#');
        EXPECT_EQ(GetDefaultPlugInName(exact.data(), 13), 12);
        EXPECT_EQ(std::u16string(exact.data()), u"NarvoSpl.DLL");
    }
    EXPECT_EQ(GetDefaultPlugInName(buffer, 64), 12);
    EXPECT_EQ(std::u16string(buffer), u"NarvoSpl.DLL");

    Record rec(u"Any");
    EXPECT_EQ(GetPlugInName(&rec, buffer), 0);  // no configuration
    CfgBuilder cfg;
    rec.hCfgInfo = cfg.h;
    // A configuration without a plug-in section gives the default name, whereas a record without
    // any configuration gives none at all, as checked above.
    EXPECT_EQ(GetPlugInName(&rec, buffer), 12);
    EXPECT_EQ(std::u16string(buffer), u"NarvoSpl.DLL");
    cfg.wide(SECT_PLUGIN, {u"Other.DLL"});
    EXPECT_EQ(GetPlugInName(&rec, buffer), 9);
    EXPECT_EQ(std::u16string(buffer), u"Other.DLL");
    std::u16string longName(70, u'x');
    cfg.wide(SECT_PLUGIN, {longName});
    // A configured name is cut where the default name would be refused: of 70 characters 64 are
    // kept, which with the terminator just fill the buffer of PLUGINNAME_MAX + 1.
    EXPECT_EQ(GetPlugInName(&rec, buffer), 64);
    EXPECT_EQ(std::u16string(buffer), longName.substr(0, 64));
}

// A record whose configuration handle is not the cache's has no plug-in
// name: the block it names is never read.
TEST(PlugInName, HandleThatIsNotTheCachesGivesNone) {
    // Far smaller than a configuration, so reading the section table from it would run past the
    // block.
    HGLOBAL small = GlobalAlloc(GHND, 16);
    HGLOBAL text = GlobalAlloc(GHND, 20);
    std::memcpy(GlobalLock(text), u"evil.DLL", 18);
    GlobalUnlock(text);
    HGLOBAL forged = GlobalAlloc(GHND, CFGINFO_SIZE);
    auto* f = static_cast<CFGINFO*>(GlobalLock(forged));
    // Fills in the plug-in section as a real configuration would have it: one entry of 20 bytes
    // whose handle leads to a terminated name. Anyone reading this block would get a usable
    // result, so the expected 0 shows that the handle was rejected beforehand.
    f->sections[SECT_PLUGIN].count = 1;
    f->sections[SECT_PLUGIN].entrySize = 20;
    f->sections[SECT_PLUGIN].totalSize = 20;
    f->sections[SECT_PLUGIN].hSection = text;
    GlobalUnlock(forged);
    // Gives a handle that did come from the configuration code but whose block no longer exists,
    // so its origin alone must not be enough.
    HGLOBAL freed = DDIStartup(0);
    GlobalFree(freed);
    CfgBuilder unowned;
    unowned.wide(SECT_PLUGIN, {u"Other.DLL"});
    CfgAdoptForTest(unowned.h, FALSE);
    Record rec(u"Any");
    for (HANDLE h : {small, forged, freed, unowned.h, (HANDLE)0x7FFFFFF0u}) {
        SCOPED_TRACE(h);
        rec.hCfgInfo = h;
        WCHAR buffer[PLUGINNAME_MAX + 1];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(GetPlugInName(&rec, buffer), 0);
        // The first character is still the filler, so a refusal writes nothing, not even an empty
        // string. A caller must go by the returned 0 and not by the buffer.
        EXPECT_EQ(buffer[0], u'#');
    }
    GlobalFree(small);
    GlobalFree(text);
    GlobalFree(forged);
}

// ---- watermarks and inserted pages ---------------------------------------------------------------

TEST_F(OemTest, WatermarkParametersFromEitherHook) {
    TPWATERMARK wm{};
    std::u16string text = u"DRAFT", face = u"Arial";
    // Copies the characters without a terminator. The strings end properly because wm was zeroed
    // when it was created.
    std::copy(text.begin(), text.end(), wm.text);
    std::copy(face.begin(), face.end(), wm.face);
    wm.style = 3;
    wm.weight = 600;
    wm.size = 48;
    wm.angle = 450;
    wm.red = 10;
    wm.green = 20;
    wm.blue = 30;
    wm.x = -5;
    wm.y = 6;
    wm.flags = 1;
    // Each plug-in gets the same data but offers another form of the hook. The results must agree
    // except for the weight, which the older form does not supply: the wrapper then reports -1
    // instead of 600.
    for (Plugin* p : {&full, &old}) {
        p->setWatermark(&wm);
        bool ex = p == &full;
        Record rec(ex ? kFull : kOld);
        WCHAR t[51] = {}, f[65] = {};
        DWORD style = 0, flags = 0;
        LONG weight = 0, size = 0, angle = 0, r = 0, g = 0, b = 0, x = 0, y = 0;
        EXPECT_EQ(_OEMGetWmarkParams(&rec, 2, t, f, &style, &weight, &size, &angle, &r, &g, &b, &x, &y, &flags), 1);
        const TPCALL* c = p->last(ex ? "OEM_GetWmarkParamsEx" : "OEM_GetWmarkParams");
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->args[0], 2u);
        EXPECT_EQ(std::u16string(t), u"DRAFT");
        EXPECT_EQ(std::u16string(f), u"Arial");
        EXPECT_EQ(weight, ex ? 600 : -1);
        EXPECT_EQ(style, 3u);
        EXPECT_EQ(size, 48);
        EXPECT_EQ(angle, 450);
        // The three colour parts are checked by their sum, 10 + 20 + 30.
        EXPECT_EQ(r + g + b, 60);
        EXPECT_EQ(x, -5);
        EXPECT_EQ(y, 6);
        EXPECT_EQ(flags, 1u);
        // Watermark 0 asks nothing.
        int before = p->callCount();
        EXPECT_EQ(_OEMGetWmarkParams(&rec, 0, t, f, &style, &weight, &size, &angle, &r, &g, &b, &x, &y, &flags), 0);
        EXPECT_EQ(p->callCount(), before);
    }
    // tpfull was asked only through the Ex form, although the loop ran it with the same watermark
    // as the older plug-in.
    EXPECT_EQ(full.count("OEM_GetWmarkParams"), 0);
}

TEST_F(OemTest, InsertedPagesAreEnumeratedThroughTheHook) {
    TPINSERT rows[] = {{3, 1, 9}, {7, 2, 11}};
    full.setInserts(rows, 2, 5);
    Record rec(kFull);
    LONG page = 0, tray = 0, kind = 0, count = 0;
    // The returned number is the position to pass in for the next page, and 0 means that none
    // follows. The first call fills in row 0 and answers 1; the call with 1 fills in row 1 and
    // answers 0. A 0 can therefore come with valid data, and a caller must use the values before
    // it ends the loop.
    DWORD h = _OEMGetIPPInfo(&rec, 0, &page, &tray, &kind, &count);
    EXPECT_EQ(h, 1u);
    EXPECT_EQ(page, 3);
    EXPECT_EQ(tray, 1);
    EXPECT_EQ(kind, 9);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(_OEMGetIPPInfo(&rec, h, &page, &tray, &kind, &count), 0u);
    EXPECT_EQ(page, 7);
    // The output pointers may all be null; the hook is still asked, which makes this the third
    // recorded call.
    EXPECT_EQ(_OEMGetIPPInfo(&rec, 1, nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(full.count("OEM_GetIPPInfo"), 3);
    EXPECT_EQ(_OEMGetIPPInfo(nullptr, 0, &page, &tray, &kind, &count), 0u);
}

// ---- configuration loading through the plug-in -------------------------------------------------------

void FreeConfig(HGLOBAL h) {
    if (!h) return;
    auto* cfg = static_cast<CFGINFO*>(GlobalLock(h));
    // The section handles are stored inside the configuration block, so they are freed while it is
    // still locked and before the block itself. In the other order they would be lost.
    FreeSectionHandles(cfg->sections, SECT_COUNT);
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST_F(OemTest, SampleConfigurationLoadsOnlyWithItsPlugIn) {
    std::u16string drv = DriverDirectory();
    const struct {
        const char16_t* printer;
        const char16_t* folder;
        int plugin;  // 0 none, 1 the sample's, 2 a file that is not a library
        BOOL loads;
    } cases[] = {
        {u"Sample", u"\\3\\sample\\", 1, TRUE},
        {u"Sample No Plug-in", u"\\3\\nodll\\", 0, FALSE},
        {u"Sample Broken Plug-in", u"\\3\\broken\\", 2, FALSE},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(PLAT_Narrow(c.printer));
        std::u16string dir = drv + c.folder;
        // The description files are identical in all three folders, so the plug-in beside them is
        // the only difference between the case that loads and the two that do not.
        PlaceFile(dir + u"sample.pdd", std::string(NARVO_SAMPLES) + "/sample.pdd");
        PlaceFile(dir + u"sampleinc.pdd", std::string(NARVO_SAMPLES) + "/sampleinc.pdd");
        if (c.plugin == 1) PlaceFile(dir + u"sample.DLL", Built("samples", "sample"));
        if (c.plugin == 2) PlaceBytes(dir + u"sample.DLL", std::string(4096, '\x7f'));
        Install(c.printer, dir + u"sample.pdd");
        HANDLE hPrinter = 0;
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(c.printer), &hPrinter, nullptr));
        Record rec(c.printer);
        rec.hPrinter = hPrinter;
        LONG loads = PLAT_LoadedModuleCount();
        // The configuration is refused as a whole if its plug-in is missing or cannot be loaded;
        // the record then keeps no handle. Where the plug-in is loaded, it is needed only during
        // the call, as the unchanged module count shows.
        EXPECT_EQ(_OEMGetConfig(&rec, 0), c.loads);
        EXPECT_EQ(PLAT_LoadedModuleCount(), loads);
        if (c.loads) {
            ASSERT_NE(rec.hCfgInfo, 0u);
            auto* cfg = static_cast<CFGINFO*>(GlobalLock(rec.hCfgInfo));
            EXPECT_GT(cfg->sections[SECT_PRODUCT].count, 0u);
            EXPECT_GT(cfg->sections[SECT_PAPER_ID].count, 0u);
            GlobalUnlock(rec.hCfgInfo);
            EXPECT_TRUE(rec.cfgCacheFlags & CFGCACHEF_WRITTEN);
        } else {
            EXPECT_EQ(rec.hCfgInfo, 0u);  // nothing loaded
        }
        // Releases what the successful case loaded and does nothing for the handle 0 of the other
        // two.
        FreeConfig(rec.hCfgInfo);
        ClosePrinter(hPrinter);
    }
}

TEST_F(OemTest, PlugInGivesTheVerdictOnTheLoadedConfiguration) {
    Record rec(kFull);
    for (LONG_PTR verdict : {1, 0}) {
        full.reset();
        full.answers("OEM_GetConfig", {verdict});
        // The plug-in's answer is the wrapper's answer, but it does not decide what happens to the
        // block: even after a verdict of 0 the configuration stays in the record, and the caller
        // has to free it.
        EXPECT_EQ(_OEMGetConfig(&rec, 9), verdict);
        const TPCALL* c = full.last("OEM_GetConfig");
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->args[0], 9u);
        // The block was already in the record when the plug-in was asked.
        EXPECT_NE(c->hCfgInfo, 0u);
        EXPECT_EQ(c->hCfgInfo, rec.hCfgInfo);
        FreeConfig(rec.hCfgInfo);
        // The block has just been freed, so the handle is cleared before the record is used for
        // the second verdict.
        rec.hCfgInfo = 0;
    }
    EXPECT_EQ(_OEMGetConfig(nullptr, 0), 0);
}

}  // namespace
