// The keyed API's string items on a record of the sample printer, with
// buffers of random sizes: DDIGetString, DDISetString and the option
// strings of the list items. Each buffer is a block of exactly the
// characters offered; a call that succeeds must answer no more than that.
//
// Input: calls of 5 bytes each: the entry (1 byte), the item (1 byte; 255
// takes a 16-bit item from the next two), the option (1 byte, signed) and
// the capacity (2 bytes, signed; 0 passes no buffer).
#include <cstring>
#include <memory>

#include "config/modelcache.h"
#include "ddi/ddi.h"
#include "fuzzutil.h"

using namespace fuzzutil;

namespace {

const char16_t* const kPrinter = u"Fuzz Keyed API Printer With A Long Name";
HANDLE g_printer = 0;

void Fail(const char* what, unsigned item, int capacity, int count) {
    std::fprintf(stderr, "fuzz_ddistring: %s (item %u, capacity %d, answer %d)\n", what, item, capacity, count);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakePrivateRoot("ddi");
    InitializeCriticalSection(&hSem);
    if (!InstallSample(kPrinter) || !OpenPrinterW(const_cast<LPWSTR>(kPrinter), &g_printer, nullptr)) {
        std::fprintf(stderr, "fuzz_ddistring: cannot install the sample printer\n");
        std::abort();
    }
    DRVDEVMODE* d = ENV_GetPrinterDefaults(g_printer, nullptr, kPrinter);
    if (!d) std::abort();
    ENV_FreeDevmode(d);
    ModelCache_Shutdown();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    BlockBalance balance("a record's strings");
    DRVDEVMODE* r = ENV_GetPrinterDefaults(g_printer, nullptr, kPrinter);
    if (!r) std::abort();
    for (int calls = 0; calls < 64 && !in.empty(); calls++) {
        BYTE entry = in.u8();
        DWORD item = in.u8();
        if (item == 255) item = in.u16();
        LONG option = (signed char)in.u8();
        int capacity = (int16_t)in.u16();
        std::unique_ptr<WCHAR[]> buf;
        if (capacity > 0) {
            buf.reset(new WCHAR[(size_t)capacity]);
            std::memset(buf.get(), 0xA5, (size_t)capacity * sizeof(WCHAR));
        }
        // Below a capacity of 1 a buffer is still passed (unless bit 7 of the
        // entry byte is set): the entries must refuse it without writing.
        WCHAR* p = buf ? buf.get() : ((entry & 0x80) ? nullptr : reinterpret_cast<WCHAR*>(&option));
        int count = capacity;
        BOOL ok = FALSE;
        switch (entry & 3) {
        case 0: ok = DDIGetString(r, item, p, &count); break;
        case 1: ok = DDIGetKeywordOptionString(r, item, option, p, &count); break;
        case 2: ok = DDIGetKeywordOptionTranslation(r, item, option, p, &count); break;
        default:
            if (buf) buf[capacity - 1] = 0;
            ok = DDISetString(r, item, p, &count);
            if (ok) Fail("a string item was written", item, capacity, count);
            break;
        }
        if (ok && buf && (count <= 0 || count > capacity)) Fail("an answer that does not fit", item, capacity, count);
        if (ok && buf && (entry & 3) != 3) {
            // The text is terminated inside the buffer.
            bool terminated = false;
            for (int i = 0; i < capacity && !terminated; i++) terminated = buf[i] == 0;
            if (!terminated) Fail("a text without its terminator", item, capacity, count);
        }
    }
    ENV_FreeDevmode(r);
    ModelCache_Shutdown();
    return 0;
}
