// narvo-bench: prints 20 full-page 600-dpi images through the whole driver
// (NarvoIfc, NarvoGfx, NarvoSpl) as narvo-print does, once in colour and once
// in monochrome with the driver's halftoning, and reports pages per second
// and output bytes per page. Not a test: the numbers depend on the machine.
//
//   narvo-bench [PAGES]      (bench/run.sh builds it optimised and runs it on a root of its own)
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/print/hostjob.h"
#include "plat.h"

namespace {

// The sample's A4 printable area at 600 dpi.
constexpr int kWidth = 4760, kHeight = 6815;

// A page of smooth colour ramps and blocks with a grainy disc in it (a
// scanned picture), so that the compressions meet both kinds of rows.
bool WritePage(const std::string& path, unsigned seed) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(3 * (size_t)kWidth);
    unsigned state = seed * 2654435761u + 1;
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            state = state * 1103515245u + 12345u;
            int grain = 0;
            int r = x * 255 / kWidth, g = y * 255 / kHeight, b = 128 + (int)((seed * 37) % 96);
            int dx = x - kWidth / 2, dy = y - kHeight / 3;
            // The disc is the "photograph": grainy, as scanned pictures are.
            if ((long long)dx * dx + (long long)dy * dy < 1200ll * 1200) {
                r = 255 - r;
                b = 40;
                grain = (int)((state >> 16) & 15) - 8;
            }
            if (((x / 400) + (y / 400)) % 7 == 0) g = 255 - g;
            auto clamp = [](int v) { return (png_byte)(v < 0 ? 0 : v > 255 ? 255 : v); };
            row[3 * (size_t)x] = clamp(r + grain);
            row[3 * (size_t)x + 1] = clamp(g + grain);
            row[3 * (size_t)x + 2] = clamp(b + grain);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

struct Run {
    const char* what;
    std::vector<std::string> settings;
};

}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::atoi(argv[1]) : 20;
    if (pages < 1) {
        std::fprintf(stderr, "usage: narvo-bench [PAGES]\n");
        return 2;
    }
    const std::string dir = std::string(PLAT_GetRoot()) + "/bench";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);

    // Four different pages, each printed pages / 4 times or so.
    std::vector<std::string> images;
    for (unsigned i = 0; i < 4; i++) {
        std::string path = dir + "/page" + std::to_string(i) + ".png";
        if (!std::filesystem::exists(path, ec) && !WritePage(path, i)) {
            std::fprintf(stderr, "narvo-bench: cannot write %s\n", path.c_str());
            return 1;
        }
        images.push_back(path);
    }

    HOSTERROR e;
    if (!HOST_PrinterExists("Narvo Bench")) {
        std::error_code ec2;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec2).parent_path();
        HOSTINSTALL setup{"Narvo Bench", (exe / "samples" / "sample.pdd").string(), ""};
        std::vector<std::string> report;
        if (!HOST_Install(setup, &report, &e)) {
            std::fprintf(stderr, "narvo-bench: %s\n", e.message.c_str());
            return 1;
        }
    }

    const Run runs[] = {{"colour", {"color=on"}},
                        {"monochrome, driver halftoning", {"color=off", "halftone=driver"}}};
    std::printf("%d full-page %d x %d images at 600 dpi\n", pages, kWidth, kHeight);
    for (const Run& r : runs) {
        HOSTJOB job;
        job.printer = "Narvo Bench";
        job.output = dir + "/out.prn";
        for (const std::string& s : r.settings) {
            HOSTSETTING setting;
            if (!HOST_ParseSetting(s, &setting, &e)) {
                std::fprintf(stderr, "narvo-bench: %s\n", e.message.c_str());
                return 1;
            }
            job.settings.push_back(setting);
        }
        for (int i = 0; i < pages; i++) job.pages.push_back({HOSTPAGE_IMAGE, images[(size_t)i % images.size()], 1});
        HOSTRESULT result;
        auto start = std::chrono::steady_clock::now();
        if (!HOST_Print(job, &result, &e)) {
            std::fprintf(stderr, "narvo-bench: %s: %s\n", r.what, e.message.c_str());
            return 1;
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-30s %6.2f pages/s  %10.0f bytes/page  (%.2f s, %lld bytes)\n", r.what, pages / seconds,
                    (double)result.bytes / pages, seconds, result.bytes);
    }
    std::filesystem::remove(dir + "/out.prn", ec);
    return 0;
}
