// What the graphics library takes from outside: an application's DEVMODE
// (ENV_CreateInputDMExt, mode 1 the public settings, mode 2 also the
// private settings and custom data of a driver record of the model), and
// the configuration images the other libraries stored, read by its own
// loader (render/cfgload.cpp) as the stored default's osVersion chooses.
//
// Input: a kind byte, then the bytes.
//   kind bit 0 clear: the bytes are a DEVMODE (in a block of exactly its
//     dmSize + dmDriverExtra, at least 72 bytes); bits 1-2 pick the mode
//     (1, 2, 0, 3). The printer holds the sample's image and default.
//   kind bit 0 set: the bytes are an image, stored in the printer data of
//     a printer whose default was built on Windows XP (bit 1 clear) or as
//     the ".bdd" file of one built on Windows Me (bit 1 set); the printer's
//     default is then read with its configuration and listed.
#include <cstring>
#include <memory>
#include <vector>

#include "config/bddimage.h"
#include "config/drvlib.h"
#include "config/modelcache.h"
#include "fuzzutil.h"
#include "readlists.h"

using namespace fuzzutil;

// The spool library's job interface, which the graphics library imports:
// nothing here starts a job, so none of it may be reached.
extern "C" {
static void NotReached(const char* what) {
    std::fprintf(stderr, "fuzz_gfxinput: %s was called\n", what);
    std::abort();
}
HANDLE WINAPI DrvSplStartDoc(HANDLE, DWORD) { NotReached("DrvSplStartDoc"); return 0; }
BOOL WINAPI DrvSplStartPage(HANDLE) { NotReached("DrvSplStartPage"); return FALSE; }
BOOL WINAPI DrvSplEndPage(HANDLE) { NotReached("DrvSplEndPage"); return FALSE; }
BOOL WINAPI DrvSplEndDoc(HANDLE) { NotReached("DrvSplEndDoc"); return FALSE; }
void WINAPI DrvSplClose(HANDLE) { NotReached("DrvSplClose"); }
void WINAPI DrvSplAbort(HANDLE) { NotReached("DrvSplAbort"); }
BOOL WINAPI DrvSplWritePrinter(HANDLE, LPVOID, DWORD, LPDWORD) { NotReached("DrvSplWritePrinter"); return FALSE; }
}

namespace {

struct Target {
    const char16_t* name;
    const char* dataFile;
    WORD os;
    HANDLE h = 0;
};
Target g_sample = {u"Fuzz Gfx Printer", "C:\\DRV\\SAMPLE.PDD", WINVERSION_WINXP};
Target g_xp = {u"Fuzz Gfx XP Printer", "C:\\DRVXP\\SAMPLE.PDD", WINVERSION_WINXP};
Target g_me = {u"Fuzz Gfx Me Printer", "C:\\DRVME\\SAMPLE.PDD", WINVERSION_WINME};

constexpr size_t kHeader = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);

std::string Seed(const char* path) {
    std::string s = ReadNative(std::string(NARVO_FUZZ_CORPUS) + "/" + path);
    if (s.empty()) {
        std::fprintf(stderr, "fuzz_gfxinput: the seed %s is missing\n", path);
        std::abort();
    }
    return s;
}

void Install(Target& t, std::string record, const std::string& image) {
    reinterpret_cast<DRVDEVMODE*>(record.data())->osVersion = t.os;
    std::u16string data = PLAT_Widen(t.dataFile);
    PLAT_PRINTER_SETUP setup{};
    setup.printerName = t.name;
    setup.driverName = u"Fuzz Gfx Driver";
    setup.dataFile = data.c_str();
    setup.devMode = reinterpret_cast<const DEVMODEW*>(record.data());
    if (!PLAT_InstallPrinterEx(&setup) || !OpenPrinterW(const_cast<LPWSTR>(t.name), &t.h, nullptr)) std::abort();
    SetPrinterDataW(t.h, const_cast<LPWSTR>(BDD_DATA_VALUE), REG_BINARY,
                    reinterpret_cast<LPBYTE>(const_cast<char*>(image.data())), (DWORD)image.size());
}

void ReadThrough(DRVDEVMODE* r) {
    ReadLists(r);
    for (int i = -1; i < 4; i++) GetFeed(r, i);
    GetPaperIndex(r, r->dm.dmPaperSize);
    GetTrayIndex(r, r->dm.dmDefaultSource);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakePrivateRoot("gfx");
    std::string record = Seed("fuzz_devmode/driver-default").substr(5);
    std::string image = Seed("fuzz_bddimage/registry.bdd");
    Install(g_sample, record, image);
    Install(g_xp, record, image);
    Install(g_me, record, image);
    ModelCache_Shutdown();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    BYTE kind = in.u8();
    std::string bytes = in.rest();
    {
        BlockBalance balance(kind & 1 ? "an image" : "a DEVMODE");
        if (!(kind & 1)) {
            WORD dmSize = 0, extra = 0;
            if (bytes.size() >= kHeader) {
                std::memcpy(&dmSize, bytes.data() + offsetof(DEVMODEW, dmSize), 2);
                std::memcpy(&extra, bytes.data() + offsetof(DEVMODEW, dmDriverExtra), 2);
            }
            size_t n = (size_t)dmSize + extra;
            if (n < kHeader) n = kHeader;
            std::unique_ptr<BYTE[]> rec(new BYTE[n]);
            std::memset(rec.get(), 0, n);
            std::memcpy(rec.get(), bytes.data(), bytes.size() < n ? bytes.size() : n);
            if (bytes.size() < kHeader) {
                std::memcpy(rec.get() + offsetof(DEVMODEW, dmSize), &dmSize, 2);
                std::memcpy(rec.get() + offsetof(DEVMODEW, dmDriverExtra), &extra, 2);
            }
            const int modes[] = {1, 2, 0, 3};
            std::u16string dataFile = PLAT_Widen(g_sample.dataFile);
            DRVDEVMODE* r = ENV_CreateInputDMExt(reinterpret_cast<const DEVMODEW*>(rec.get()), g_sample.h,
                                                 g_sample.name, modes[(kind >> 1) & 3], dataFile.c_str());
            if (r) {
                ReadThrough(r);
                ENV_FreeDevmode(r);
            }
        } else {
            Target& t = (kind & 2) ? g_me : g_xp;
            if (&t == &g_xp) {
                SetPrinterDataW(t.h, const_cast<LPWSTR>(BDD_DATA_VALUE), REG_BINARY,
                                reinterpret_cast<LPBYTE>(bytes.data()), (DWORD)bytes.size());
            } else {
                std::string bdd = t.dataFile;
                bdd.replace(bdd.size() - 3, 3, "bdd");
                WriteNative(PLAT_MapPathA(bdd.c_str()), bytes);
            }
            std::u16string dataFile = PLAT_Widen(t.dataFile);
            if (DRVDEVMODE* r = ENV_GetPrinterDefaults(t.h, dataFile.c_str(), t.name)) {
                ReadThrough(r);
                ENV_FreeDevmode(r);
            }
        }
        ModelCache_Shutdown();
    }
    return 0;
}
