// The spool side's record channel: one job on the sample printer, started
// with DrvSplStartDoc, fed a sequence of blocks through DrvSplWritePrinter
// and ended (DrvSplEndDoc, or DrvSplAbort) and closed.
//
// Input: a flags byte (bit 0: abort instead of ending), then blocks, each
// an operation byte and its operands:
//   0  a raw block: its bytes as a run (2 bytes of length, then the bytes)
//   1  a device snapshot (record 1): a valid one with patches
//   2  the job's DEVMODE (record 2): the printer's default with patches
//   3  "StartPage" (record 32)     4  "EndPage" (record 64)
//   5  page content (record 4): a run
//   6  the document name (record 8): a run
//   7  a drawing-object queue (record 100): a run
// A patch list is a count byte, then per patch an offset (2 bytes), a
// length byte and that many bytes.
#include <cstring>
#include <memory>

#include "config/modelcache.h"
#include "fuzzutil.h"
#include "shared/records/pdev.h"
#include "spool/spl.h"

using namespace fuzzutil;

namespace {

const char16_t* const kPrinter = u"Fuzz Spool Printer";
const char16_t* const kPort = u"C:\\OUT\\FUZZSPL.PRN";
std::string g_devmode;  // the printer's default record, as record 2 carries it
LONG g_modules = 0;

std::string Snapshot(HANDLE hPrinter) {
    std::string s(PDEV_SIZE, '\0');
    auto* p = reinterpret_cast<PDEV*>(s.data());
    p->signature = p->signatureEnd = PDEV_SIGNATURE;
    p->hPrinter = hPrinter;
    p->xlClassLevel = 21;
    p->jobFlags = JOBF_DOCSTARTED;
    p->colorSpace = 100;
    p->brushSource = p->penSource = 6;
    p->colorTable[0] = p->colorTable[1] = p->colorTable[2] = 0xFFFFFFFFu;
    p->colorIndex = -1;
    p->objectType = 0xFF;
    p->charScale[0] = p->charScale[1] = 1.0f;
    p->paperFormat[0] = 6120;
    LAYOUT l{};
    l.nupCount = -1;
    l.scaleBase = 1000;
    l.sheetUpright = 1;
    std::memcpy(p->layout, &l, sizeof l);
    return s;
}

void Patch(Input& in, std::string& s) {
    int n = in.u8() & 15;
    for (int i = 0; i < n && !in.empty(); i++) {
        size_t at = in.u16() % s.size();
        size_t len = in.u8();
        for (size_t k = 0; k < len && !in.empty(); k++)
            if (at + k < s.size()) s[at + k] = (char)in.u8();
    }
}

BOOL Send(HANDLE job, BYTE type, const std::string& payload) {
    std::string block(1, (char)type);
    block += payload;
    // The block in a buffer of its own size, so that a read past it shows.
    std::unique_ptr<char[]> b(new char[block.size()]);
    std::memcpy(b.get(), block.data(), block.size());
    DWORD written = 0;
    return DrvSplWritePrinter(job, b.get(), (DWORD)block.size(), &written);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakePrivateRoot("spl");
    InitializeCriticalSection(&hSem);
    HANDLE h = 0;
    if (!InstallSample(kPrinter, kPort) || !OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, nullptr)) {
        std::fprintf(stderr, "fuzz_splrec: cannot install the sample printer\n");
        std::abort();
    }
    DRVDEVMODE* d = ENV_GetPrinterDefaults(h, nullptr, kPrinter);
    if (!d) std::abort();
    g_devmode.assign(reinterpret_cast<const char*>(d), (size_t)d->dm.dmSize + d->dm.dmDriverExtra);
    ENV_FreeDevmode(d);
    ClosePrinter(h);
    ModelCache_Shutdown();
    g_modules = PLAT_LoadedModuleCount();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    BYTE flags = in.u8();
    {
        BlockBalance balance("a spool job");
        HANDLE hPrinter = 0;
        if (!OpenPrinterW(const_cast<LPWSTR>(kPrinter), &hPrinter, nullptr)) std::abort();
        DOC_INFO_1W doc = {const_cast<LPWSTR>(u"Fuzz"), nullptr, nullptr};
        StartDocPrinterW(hPrinter, 1, reinterpret_cast<LPBYTE>(&doc));
        HANDLE job = DrvSplStartDoc(hPrinter, 1);
        if (job) {
            for (int blocks = 0; blocks < 64 && !in.empty(); blocks++) {
                switch (in.u8() & 7) {
                case 0: {
                    std::string raw = in.run();
                    if (!raw.empty()) {
                        std::unique_ptr<char[]> b(new char[raw.size()]);
                        std::memcpy(b.get(), raw.data(), raw.size());
                        DWORD written = 0;
                        DrvSplWritePrinter(job, b.get(), (DWORD)raw.size(), &written);
                    }
                    break;
                }
                case 1: {
                    std::string s = Snapshot(hPrinter);
                    Patch(in, s);
                    Send(job, SPLREC_PDEV, s);
                    break;
                }
                case 2: {
                    std::string s = g_devmode;
                    Patch(in, s);
                    Send(job, SPLREC_DEVMODE, s);
                    break;
                }
                case 3: Send(job, SPLREC_STARTPAGE, "StartPage"); break;
                case 4: Send(job, SPLREC_ENDPAGE, "EndPage"); break;
                case 5: Send(job, SPLREC_PDL, in.run()); break;
                case 6: Send(job, SPLREC_DOCNAME, in.run()); break;
                default: Send(job, SPLREC_QLMOBJECTS, in.run()); break;
                }
            }
            if (flags & 1)
                DrvSplAbort(job);
            else
                DrvSplEndDoc(job);
            DrvSplClose(job);
        }
        EndDocPrinter(hPrinter);
        ClosePrinter(hPrinter);
        ModelCache_Shutdown();
    }
    if (PLAT_LoadedModuleCount() != g_modules) {
        std::fprintf(stderr, "fuzz_splrec: a job kept a plug-in loaded\n");
        std::abort();
    }
    std::error_code ec;
    std::filesystem::remove(PLAT_PortFilePath(kPort), ec);
    return 0;
}
