// The font substitution table loaded from a printer's INI file, on a
// record of the sample printer (45 resident fonts: 17 device faces), then
// a session that fetches the lists into blocks of exactly the counts it
// answered and commits them.
//
// Input: a run (16-bit length) with the host's families (the value of
// NARVO_FONTFAMILIES), then the INI file.
#include <algorithm>
#include <cstring>
#include <memory>

#include "config/modelcache.h"
#include "ddi/fontsub.h"
#include "fuzzutil.h"

using namespace fuzzutil;

namespace {

const char16_t* const kPrinter = u"Fuzz Font Printer";
HANDLE g_printer = 0;
std::string g_ini;

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_fontsub: %s\n", what);
    std::abort();
}

// Walks one session in its required order: open, ask for the counts, fetch the lists, look up each
// host face, change one entry, commit. A table that does not open ends the walk quietly, but once
// it is open any unexpected answer aborts the run.
void Session(DRVDEVMODE* r) {
    if (DDIOpenFontSubstitutions(r) != FSUB_OK) return;
    SHORT hosts = 0, devices = 0;
    if (DDIGetSubstitutionFontList(r, FSLIST_COUNTS, nullptr, &devices, nullptr, &hosts, nullptr) != FSUB_OK ||
        hosts <= 0 || devices != 17)
        Fail("an open session without its counts");
    // Names lie in fixed slots of FS_FACECHARS characters, so name i starts at i * FS_FACECHARS;
    // the index list has one entry per host.
    std::unique_ptr<WCHAR[]> hostNames(new WCHAR[(size_t)hosts * FS_FACECHARS]);
    std::unique_ptr<WCHAR[]> deviceNames(new WCHAR[(size_t)devices * FS_FACECHARS]);
    std::unique_ptr<INT[]> indices(new INT[(size_t)hosts]);
    if (DDIGetSubstitutionFontList(r, FSLIST_ALL, deviceNames.get(), nullptr, hostNames.get(), nullptr,
                                   indices.get()) != FSUB_OK)
        Fail("the lists of an open session");
    for (SHORT i = 0; i < hosts; i++) {
        // An index of -1 is accepted as well as a device position, so with 17 devices the valid
        // range is -1 to 16.
        if (indices[i] < -1 || indices[i] >= devices) Fail("a substitute outside the device list");
        WCHAR face[FS_FACECHARS];
        LONG code = DDIGetSubstitutionFont(r, &hostNames[(size_t)i * FS_FACECHARS], face);
        if (code != FSUB_OK && code != FSUB_NOSUBSTITUTE) Fail("a host face of the list not found");
    }
    // Pairs the second host face with the first device face, so the commit follows a set call;
    // with a single host there is no second slot to read.
    if (hosts > 1) DDISetSubstitutionFont(r, &hostNames[FS_FACECHARS], &deviceNames[0]);
    if (DDICloseFontSubstitutions(r, FSCLOSE_COMMIT) != FSUB_OK) Fail("a commit refused");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakePrivateRoot("fontsub");
    InitializeCriticalSection(&hSem);
    if (!InstallSample(kPrinter) || !OpenPrinterW(const_cast<LPWSTR>(kPrinter), &g_printer, nullptr))
        Fail("cannot install the sample printer");
    WCHAR dir[MAX_PATH];
    UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) std::abort();
    g_ini = PLAT_MapPath((std::u16string(dir) + u"\\sample.INI").c_str());
    // The configuration stays cached from here on, for every input.
    DRVDEVMODE* d = ENV_GetPrinterDefaults(g_printer, nullptr, kPrinter);
    if (!d || CfgGetROMFontCount(d) != 45) Fail("the sample printer has no configuration");
    ENV_FreeDevmode(d);
    // Shutdown is left to process exit because every input reuses the cached configuration.
    std::atexit([] { ModelCache_Shutdown(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    std::string families = in.run(4096);
    // setenv takes a C string, so an embedded NUL would cut the list short; with them removed,
    // "A\0B" becomes "AB" and the later bytes still count.
    families.erase(std::remove(families.begin(), families.end(), '\0'), families.end());
    ::setenv("NARVO_FONTFAMILIES", families.c_str(), 1);
    WriteNative(g_ini, in.rest());
    {
        // Declared ahead of the record, in its own scope, so it is destroyed only after the table
        // and record have been freed.
        BlockBalance balance("a table load and a session");
        DRVDEVMODE* r = ENV_GetPrinterDefaults(g_printer, nullptr, kPrinter);
        if (!r) std::abort();
        r->hPrinter = g_printer;
        if (LoadFontSubTable(r)) {
            INT hosts = GetHostFontList(r, nullptr, nullptr, nullptr);
            // A count of zero or less still gets one element; a negative count cast to size_t
            // would ask for a huge block.
            std::unique_ptr<INT[]> indices(new INT[(size_t)(hosts > 0 ? hosts : 1)]);
            GetHostFontList(r, nullptr, indices.get(), nullptr);
            for (INT i = 0; i < hosts; i++)
                if (indices[i] < -1 || indices[i] >= 17) Fail("a loaded substitute outside the device list");
            Session(r);
        }
        // Runs whether or not the load succeeded, and before the record it takes is freed.
        FreeFontSubTable(r);
        ENV_FreeDevmode(r);
    }
    return 0;
}
