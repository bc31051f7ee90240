// DEVMODEs from an application, against the sample printer: the field
// check, ENV_CreateInputDM, the merge into the printer's defaults (GetDM)
// and DrvConvertDevMode.
//
// Input: mode (1 byte), the output capacity of the conversion (2 bytes),
// the output's own record as DrvConvertDevMode gets it (a run: 2 bytes of
// length, then the bytes), then the application's record. Each record lies
// in a block of exactly dmSize + dmDriverExtra bytes (at least the 72 that
// hold those two fields), as an application hands it over.
#include <cstring>
#include <memory>

#include "config/modelcache.h"
#include "ddi/entry.h"
#include "fuzzutil.h"

using namespace fuzzutil;

namespace {

const char16_t* const kPrinter = u"Fuzz DEVMODE Printer";
HANDLE g_printer = 0;

constexpr size_t kHeader = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);

// A record of the size it declares, filled from the bytes (zeros behind).
std::unique_ptr<BYTE[]> Record(const std::string& bytes, size_t* total) {
    WORD size = 0, extra = 0;
    if (bytes.size() >= kHeader) {
        std::memcpy(&size, bytes.data() + offsetof(DEVMODEW, dmSize), 2);
        std::memcpy(&extra, bytes.data() + offsetof(DEVMODEW, dmDriverExtra), 2);
    }
    size_t n = (size_t)size + extra;
    if (n < kHeader) n = kHeader;
    std::unique_ptr<BYTE[]> p(new BYTE[n]);
    std::memset(p.get(), 0, n);
    std::memcpy(p.get(), bytes.data(), bytes.size() < n ? bytes.size() : n);
    if (bytes.size() < kHeader) {
        // Too short to say its size: it says what it has.
        std::memcpy(p.get() + offsetof(DEVMODEW, dmSize), &size, 2);
        std::memcpy(p.get() + offsetof(DEVMODEW, dmDriverExtra), &extra, 2);
    }
    *total = n;
    return p;
}

std::string Input3(BYTE mode, WORD capacity, const std::string& reference, const std::string& record) {
    std::string s;
    s += (char)mode;
    s += (char)(capacity & 0xFF);
    s += (char)(capacity >> 8);
    WORD n = (WORD)reference.size();
    s += (char)(n & 0xFF);
    s += (char)(n >> 8);
    return s + reference + record;
}

// A public record of dmSize bytes with the usual fields set.
std::string Public(WORD size, WORD spec) {
    std::string s(size, '\0');
    auto* dm = reinterpret_cast<DEVMODEW*>(s.data());
    std::memcpy(dm->dmDeviceName, kPrinter, 2 * std::char_traits<char16_t>::length(kPrinter) > 62 ? 62 : 2 * std::char_traits<char16_t>::length(kPrinter));
    dm->dmSpecVersion = spec;
    dm->dmSize = size;
    if (size >= 220) {
        dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DUPLEX | DM_COLLATE | DM_FORMNAME;
        dm->dmOrientation = 2;
        dm->dmPaperSize = 1;
        dm->dmCopies = 3;
        dm->dmDuplex = 2;
        dm->dmCollate = 1;
        std::memcpy(dm->dmFormName, u"Letter", 12);
    }
    return s;
}

// NARVO_FUZZ_SEEDS=DIR: the target's seeds are written to DIR and the
// program ends.
void WriteSeeds(const char* dir, DRVDEVMODE* d) {
    std::string driver(reinterpret_cast<const char*>(d), (size_t)d->dm.dmSize + d->dm.dmDriverExtra);
    const WORD full = (WORD)driver.size();
    struct Seed {
        const char* name;
        std::string bytes;
    } seeds[] = {
        {"driver-convert", Input3(0, full, driver.substr(0, 72), driver)},
        {"driver-convert-public", Input3(0, 220, Public(220, 0x401), driver)},
        {"driver-351", Input3(1, full, "", driver)},
        {"driver-default", Input3(2, full, "", driver)},
        {"driver-default-short", Input3(2, 100, "", driver)},
        {"public-220", Input3(0, full, driver.substr(0, 72), Public(220, 0x401))},
        {"public-212", Input3(1, 400, "", Public(212, 0x400))},
        {"public-188", Input3(3, 400, "", Public(188, 0x320))},
    };
    for (const Seed& s : seeds) WriteNative(std::string(dir) + "/" + s.name, s.bytes);
    ENV_FreeDevmode(d);
    ModelCache_Shutdown();
    std::exit(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakePrivateRoot("devmode");
    InitializeCriticalSection(&hSem);
    if (!InstallSample(kPrinter) || !OpenPrinterW(const_cast<LPWSTR>(kPrinter), &g_printer, nullptr)) {
        std::fprintf(stderr, "fuzz_devmode: cannot install the sample printer\n");
        std::abort();
    }
    // The printer's stored default is made once, here.
    DRVDEVMODE* d = ENV_GetPrinterDefaults(g_printer, nullptr, kPrinter);
    if (!d) std::abort();
    if (const char* dir = std::getenv("NARVO_FUZZ_SEEDS")) WriteSeeds(dir, d);
    ENV_FreeDevmode(d);
    ModelCache_Shutdown();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    DWORD mode = in.u8();
    WORD capacity = in.u16();
    std::string reference = in.run();
    std::string application = in.rest();

    BlockBalance balance("a DEVMODE");
    {
        size_t total = 0;
        std::unique_ptr<BYTE[]> rec = Record(application, &total);
        auto* dm = reinterpret_cast<DEVMODEW*>(rec.get());

        CheckDevModeFields(dm);
        if (DRVDEVMODE* r = ENV_CreateInputDM(dm, g_printer, kPrinter, nullptr)) ENV_FreeDevmode(r);
        if (DRVDEVMODE* r = GetDM(g_printer, dm, kPrinter)) ENV_FreeDevmode(r);

        // The output is the caller's block of `capacity` bytes, holding the
        // record whose version is asked for.
        std::unique_ptr<BYTE[]> out(new BYTE[capacity ? capacity : 1]);
        std::memset(out.get(), 0, capacity ? capacity : 1);
        std::memcpy(out.get(), reference.data(), reference.size() < capacity ? reference.size() : capacity);
        LONG cb = capacity;
        DWORD modes[] = {CDM_CONVERT, CDM_CONVERT351, CDM_DRIVER_DEFAULT, mode};
        DrvConvertDevMode(const_cast<LPWSTR>(kPrinter), dm, reinterpret_cast<DEVMODEW*>(out.get()), &cb,
                          modes[mode & 3]);
    }
    ModelCache_Shutdown();
    return 0;
}
