// narvo-pddbench: compiles printer descriptions of N papers and N resolutions
// (one "PagePixels" line, so that the reader's post-pass completes all N x N
// printable extents) for two sizes and reports the time of each and their
// ratio. Doubling N quadruples the extent records, so a compile that grows
// with the records shows a ratio near 4. Not a test: the numbers depend on
// the machine.
//
//   narvo-pddbench [N [ROUNDS]]   (default 60 and 120, 3 rounds each; bench/run.sh --pdd runs it optimised)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/cfginfo.h"
#include "config/pddcache.h"
#include "plat.h"

namespace {

const char kPath[] = "C:\\BENCH\\grid.pdd";

std::string Description(int n) {
    std::string d = "*PDD-NRQ: compile benchmark\r\n*Product: \"Grid\"\r\n*InputSlot Upper: \"1\"\r\n";
    for (int i = 0; i < n; i++) {
        std::string p = "P" + std::to_string(i);
        int w = 400 + i, h = 600 + i;
        d += "*PageSize " + p + ": \"" + p + "\"\r\n";
        d += "*PaperDimension " + p + ": \"" + std::to_string(w) + " " + std::to_string(h) + "\"\r\n";
        d += "*ImageableArea " + p + ": \"10 10 " + std::to_string(w - 10) + " " + std::to_string(h - 10) + "\"\r\n";
    }
    for (int j = 0; j < n; j++) {
        std::string r = std::to_string(100 + j) + "dpi";
        d += "*Resolution " + r + ": \"" + r + "\"\r\n";
    }
    d += "*PagePixels P0: 100dpi 500 700\r\n";
    return d;
}

// Seconds for one compile of the description at kPath, or -1 when it fails.
double CompileOnce(int n) {
    HGLOBAL h = DDIStartup(0);
    auto* cfg = static_cast<CFGINFO*>(h ? GlobalLock(h) : nullptr);
    if (!cfg) return -1;
    std::u16string path = PLAT_Widen(kPath);
    auto start = std::chrono::steady_clock::now();
    BOOL ok = DDIReadPDDFile(0, h, cfg, path.c_str());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bool whole = ok && cfg->sections[SECT_PAGEPIXELS].count == (DWORD)n * (DWORD)n;
    FreeSectionHandles(cfg->sections, SECT_COUNT);
    GlobalUnlock(h);
    GlobalFree(h);
    return whole ? seconds : -1;
}

// The best of `rounds` compiles of an n x n description.
double Measure(int n, int rounds) {
    std::string native = PLAT_MapPathA(kPath);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(native).parent_path(), ec);
    std::ofstream(native, std::ios::binary) << Description(n);
    double best = -1;
    for (int r = 0; r < rounds; r++) {
        double s = CompileOnce(n);
        if (s < 0) return -1;
        if (best < 0 || s < best) best = s;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 60;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (n < 1 || n > 1000 || rounds < 1) {
        std::fprintf(stderr, "usage: narvo-pddbench [N [ROUNDS]]\n");
        return 2;
    }
    double small = Measure(n, rounds), large = Measure(2 * n, rounds);
    if (small < 0 || large < 0) {
        std::fprintf(stderr, "narvo-pddbench: the description did not compile\n");
        return 1;
    }
    std::printf("%4d x %-4d papers x resolutions: %8.2f ms (%d extents)\n", n, n, small * 1000, n * n);
    std::printf("%4d x %-4d papers x resolutions: %8.2f ms (%d extents)\n", 2 * n, 2 * n, large * 1000,
                4 * n * n);
    std::printf("ratio %.2f for 4 times the extents\n", large / small);
    return 0;
}
