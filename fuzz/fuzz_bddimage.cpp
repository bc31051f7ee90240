// Stored configuration images, in both stores: the printer data
// ("BDD_Data", Windows XP) and the ".bdd" file beside the description
// (Windows Me). The input is the image. The cache's load step reads it
// (DDIReadCfgFile, with the fix-ups); an image it takes is then handed to a
// record through the model cache and read by the accessors that list
// papers, trays and resolutions and by the keyed API's items.
//
// The printer's description is not one (its first line is wrong), so an
// image that is refused ends in a failed compile at once.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "config/bddimage.h"
#include "config/modelcache.h"
#include "config/pddcache.h"
#include "ddi/ddi.h"
#include "fuzzutil.h"
#include "readlists.h"
#include "platforms.h"

using namespace fuzzutil;

namespace {

const char16_t* const kPrinter = u"Fuzz Image Printer";
const char kPdd[] = "C:\\img\\m.pdd";
const char kBdd[] = "C:\\img\\m.bdd";
HANDLE g_printer = 0;
HGLOBAL g_pending = 0;

BOOL WINAPI PendingLoader(DRVDEVMODE* pdm, DWORD) {
    pdm->hCfgInfo = g_pending;
    g_pending = 0;
    return pdm->hCfgInfo != 0;
}

void SetMTime(const std::string& native, time_t t) {
    struct timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = t;
    ts[0].tv_nsec = ts[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, native.c_str(), ts, 0);
}

// What a record reads of the configuration attached to it.
void ReadThrough(DRVDEVMODE* r) {
    ReadLists(r);
    for (int i = -1; i < 4; i++) {
        GetFeed(r, i);
        IsCustomPaperIndex(r, i);
    }
    GetPaperIndex(r, 9);
    GetTrayIndex(r, 15);
    for (DWORD item = 0; item < 200; item++) {
        DDIGetDWord(r, item);
        LONG options = DDIGetKeywordNumOptions(r, item);
        DDIGetKeywordDefaultOption(r, item);
        for (LONG o = -1; o < options && o < 8; o++) {
            for (auto get : {DDIGetKeywordOptionString, DDIGetKeywordOptionTranslation}) {
                int count = 0;
                if (!get(r, item, o, nullptr, &count) || count <= 0 || count > 100000) continue;
                auto text = Buffer<WCHAR>(count);
                get(r, item, o, text.data(), &count);
            }
        }
    }
    for (DWORD item : {2u, 3u, 79u}) {
        int count = 0;
        if (!DDIGetString(r, item, nullptr, &count) || count <= 0 || count > 100000) continue;
        auto text = Buffer<WCHAR>(count);
        DDIGetString(r, item, text.data(), &count);
    }
}

// A record of the image printer's model, with the loaded configuration
// handed to the cache as its load.
void UseConfig(HGLOBAL h) {
    HGLOBAL hr = GlobalAlloc(GHND, DRVDM_PRIVATESIZE);
    auto* r = static_cast<DRVDEVMODE*>(GlobalLock(hr));
    r->dm.dmSize = sizeof(DEVMODEW);
    r->dm.dmDriverExtra = DRVDM_PRIVATEBYTES;
    r->dm.dmSpecVersion = DRVDM_SPECVERSION;
    r->dm.dmDriverVersion = DRVDM_DRIVERVERSION;
    r->dm.dmOrientation = 1;
    r->dm.dmCopies = 1;
    r->privateSize = DRVDM_PRIVATESIZE;
    r->privateSignature = DRVDM_SIGNATURE;
    r->versionMajor = DRVDM_VERSIONMAJOR;
    r->versionMinor = DRVDM_VERSIONMINOR;
    r->versionBuild = DRVDM_VERSIONBUILD;
    r->hPrinter = g_printer;
    ENV_SetDeviceName(r, kPrinter);
    ENV_SetCustDataRef(r);
    g_pending = h;
    ModelCache_SetLoader(PendingLoader);
    if (RetrieveDeviceInfo(r, 0)) {
        GetModelName(r);
        ReadThrough(r);
    }
    if (g_pending) {  // never taken: the cache did not start a load
        auto* cfg = static_cast<CFGINFO*>(GlobalLock(g_pending));
        FreeSectionHandles(cfg->sections, SECT_COUNT);
        GlobalUnlock(g_pending);
        GlobalFree(g_pending);
        g_pending = 0;
    }
    ModelCache_Shutdown();
    ModelCache_SetLoader(nullptr);
    ENV_FreeDevmode(r);
}

void LoadOnce(bool registry, const uint8_t* data, size_t size) {
    if (registry) {
        PLAT_SetVersion(2, 5, 1, 2600);  // Windows XP
        SetPrinterDataW(g_printer, const_cast<LPWSTR>(BDD_DATA_VALUE), REG_BINARY, const_cast<uint8_t*>(data),
                        (DWORD)size);
        DWORD stamp = (DWORD)std::time(nullptr) + 100000;
        SetPrinterDataW(g_printer, const_cast<LPWSTR>(BDD_TIME_VALUE), REG_DWORD, reinterpret_cast<LPBYTE>(&stamp),
                        sizeof stamp);
    } else {
        PLAT_SetVersion(1, 4, 90, 3000);  // Windows Me
        WriteNative(PLAT_MapPathA(kBdd), data, size);
    }
    BYTE flags = CFGCACHEF_WRITTEN;
    HGLOBAL h = DDIStartup(0);
    if (!h) std::abort();
    if (DDIReadCfgFile(h, g_printer, kPrinter, &flags)) {
        UseConfig(h);
    } else {
        GlobalFree(h);
    }
}

// NARVO_FUZZ_SEEDS=DIR: the sample description's two images are written
// to DIR (as registry.bdd and file.bdd) and the program ends; these are the
// target's seeds.
void WriteSeeds(const char* dir) {
    const char16_t* sample = u"Fuzz Sample Printer";
    HANDLE h = 0;
    if (!InstallSample(sample) || !OpenPrinterW(const_cast<LPWSTR>(sample), &h, nullptr)) std::exit(2);
    for (bool registry : {true, false}) {
        if (registry)
            PLAT_SetVersion(2, 5, 1, 2600);
        else
            PLAT_SetVersion(1, 4, 90, 3000);
        BYTE flags = 0;
        HGLOBAL cfg = DDIStartup(0);
        if (!DDIReadCfgFile(cfg, h, sample, &flags)) std::exit(3);
        auto* c = static_cast<CFGINFO*>(GlobalLock(cfg));
        FreeSectionHandles(c->sections, SECT_COUNT);
        GlobalUnlock(cfg);
        GlobalFree(cfg);
        std::string image;
        if (registry) {
            DWORD type = 0, needed = 0;
            GetPrinterDataW(h, const_cast<LPWSTR>(BDD_DATA_VALUE), &type, nullptr, 0, &needed);
            image.resize(needed);
            GetPrinterDataW(h, const_cast<LPWSTR>(BDD_DATA_VALUE), &type, reinterpret_cast<LPBYTE>(image.data()),
                            needed, &needed);
        } else {
            image = ReadNative(PLAT_MapPathA((std::string(kDriverDir) + "\\sample.bdd").c_str()));
        }
        if (image.size() < BDD_HEADERSIZE) std::exit(4);
        WriteNative(std::string(dir) + (registry ? "/registry.bdd" : "/file.bdd"), image);
    }
    std::exit(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakePrivateRoot("bdd");
    InitializeCriticalSection(&hSem);
    if (const char* dir = std::getenv("NARVO_FUZZ_SEEDS")) WriteSeeds(dir);
    std::string pdd = PLAT_MapPathA(kPdd);
    WriteNative(pdd, std::string("*PDD-XYZ: not a printer description\r\n"));
    SetMTime(pdd, std::time(nullptr) - 3600);
    std::u16string data = PLAT_Widen(kPdd);
    if (!PLAT_InstallPrinter(kPrinter, u"FILE:", u"Fuzz Image Driver", data.c_str()) ||
        !OpenPrinterW(const_cast<LPWSTR>(kPrinter), &g_printer, nullptr)) {
        std::fprintf(stderr, "fuzz_bddimage: cannot install the printer\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        BlockBalance balance("an image");
        LoadOnce(true, data, size);
        LoadOnce(false, data, size);
    }
    PLAT_ResetForms();
    return 0;
}
