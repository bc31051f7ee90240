// narvo-bench: the print benchmark. Not a test: the numbers depend on the
// machine.
//
// 1. The driver's speed on its own: full-page 600-dpi images in colour and in
//    monochrome (driver and printer halftoning), blank pages and vector pages,
//    each job through the whole driver (NarvoIfc, NarvoGfx, NarvoSpl) as
//    narvo-print runs it, in a process of its own so that its peak memory is
//    its own. The images are decoded before the clock starts: the PNG decoder
//    is the host's, not the driver's.
// 2. Side by side with Ghostscript's PCL XL devices (pxlmono, pxlcolor): the
//    same ten Letter pages of a colour chart, as whole processes (narvo-print
//    with the PNG, gs with PostScript that draws the same image), fastest of
//    three runs each.
//
//   narvo-bench [PAGES]       (bench/run.sh builds it optimised and runs it on a root of its own)
//   narvo-bench --inputs DIR  only writes the benchmark's pages and chart into DIR
#include <png.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/print/hostjob.h"
#include "host/print/pages.h"
#include "plat.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The sample's A4 printable area at 600 dpi.
constexpr int kWidth = 4760, kHeight = 6815;
// The side-by-side chart, and its pages.
constexpr int kChartW = 1200, kChartH = 1600, kChartPages = 10;
const char* const kPrinter = "Narvo Bench";

png_byte clamp8(int v) { return (png_byte)(v < 0 ? 0 : v > 255 ? 255 : v); }

// Writes an RGB PNG whose rows come from fill(y, row); raw (true) stores
// them unfiltered and uncompressed, as the image data of the PostScript
// that Ghostscript reads are.
template <typename Fill>
bool WritePng(const std::string& path, int w, int h, Fill fill, bool raw = false) {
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
    png_set_compression_level(png, raw ? 0 : 1);
    if (raw) png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(3 * (size_t)w);
    for (int y = 0; y < h; y++) {
        fill(y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

// A page of smooth colour ramps and blocks with a grainy disc in it (a
// scanned picture), so that the compressions meet both kinds of rows.
bool WritePage(const std::string& path, unsigned seed) {
    unsigned state = seed * 2654435761u + 1;
    return WritePng(path, kWidth, kHeight, [&](int y, png_byte* row) {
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
            row[3 * (size_t)x] = clamp8(r + grain);
            row[3 * (size_t)x + 1] = clamp8(g + grain);
            row[3 * (size_t)x + 2] = clamp8(b + grain);
        }
    });
}

// The chart's pixel rows: a hue and lightness field, a block of colour
// patches, gray steps and a grainy picture strip.
void ChartRow(int y, png_byte* row) {
    for (int x = 0; x < kChartW; x++) {
        int r, g, b;
        if (y < 400) {
            int hue = x * 6 * 256 / kChartW, seg = hue >> 8, f = hue & 255, v = 255 - y * 200 / 400;
            int up = f * v / 255, down = (255 - f) * v / 255;
            const int rgb[6][3] = {{v, up, 0}, {down, v, 0}, {0, v, up}, {0, down, v}, {up, 0, v}, {v, 0, down}};
            r = rgb[seg][0];
            g = rgb[seg][1];
            b = rgb[seg][2];
        } else if (y < 1000) {
            int cx = x / 150, cy = (y - 400) / 150, inX = x % 150, inY = (y - 400) % 150;
            bool gap = inX < 15 || inY < 15;
            r = gap ? 255 : (cx * 37 + cy * 91) % 256;
            g = gap ? 255 : (cx * 113 + cy * 23) % 256;
            b = gap ? 255 : (cx * 59 + cy * 151) % 256;
        } else if (y < 1200) {
            r = g = b = (x * 16 / kChartW) * 17;
        } else {
            unsigned state = ((unsigned)y * 7919u + (unsigned)x) * 2654435761u;
            state ^= state >> 15;
            int grain = (int)((state >> 16) & 31) - 16;
            r = 60 + x * 150 / kChartW + grain;
            g = 200 - (y - 1200) * 150 / 400 + grain;
            b = 90 + grain;
        }
        row[3 * (size_t)x] = clamp8(r);
        row[3 * (size_t)x + 1] = clamp8(g);
        row[3 * (size_t)x + 2] = clamp8(b);
    }
}

// PostScript that draws the chart on every page, fitted inside quarter-inch
// margins of a Letter page, the pixels as binary image data.
bool WriteChartPs(const std::string& path, int pages) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<png_byte> pixels(3 * (size_t)kChartW * kChartH);
    for (int y = 0; y < kChartH; y++) ChartRow(y, pixels.data() + 3 * (size_t)kChartW * y);
    const double areaW = 612 - 36, areaH = 792 - 36;
    double s = std::min(areaW / kChartW, areaH / kChartH), w = kChartW * s, h = kChartH * s;
    std::fprintf(f, "%%!PS-Adobe-3.0\n%%%%Pages: %d\n%%%%EndComments\n", pages);
    for (int p = 1; p <= pages; p++) {
        std::fprintf(f, "%%%%Page: %d %d\ngsave %.3f %.3f translate %.3f %.3f scale /DeviceRGB setcolorspace\n", p, p,
                     (612 - w) / 2, (792 - h) / 2, w, h);
        std::fprintf(f,
                     "<< /ImageType 1 /Width %d /Height %d /BitsPerComponent 8 /Decode [0 1 0 1 0 1] "
                     "/ImageMatrix [%d 0 0 -%d 0 %d] /DataSource currentfile >> image\n",
                     kChartW, kChartH, kChartW, kChartH, kChartH);
        std::fwrite(pixels.data(), 1, pixels.size(), f);
        std::fprintf(f, "\ngrestore showpage\n");
    }
    std::fprintf(f, "%%%%EOF\n");
    return std::fclose(f) == 0;
}

// A page of vector drawing only: frames, filled and clipped shapes, curves,
// hatched and solid rectangles.
const char kVectorScript[] = R"(pen 12 #000000 join miter cap square dash 60 30
moveto 100 100
lineto 4500 100 4500 6200 100 6200
closefigure
stroke
brush solid #FFC000
pen 6 #000080 join round cap round
moveto 1200 300
lineto 1600 1500 500 700 1900 700 800 1500
closefigure
strokefill winding
brush solid #00A000
moveto 3200 300
lineto 3600 1500 2500 700 3900 700 2800 1500
closefigure
fill alternate
pen 1 #C00000
moveto 400 1800
bezierto 1200 1600 1600 2400 2300 1900
bezierto 3000 1400 3600 2400 4200 1900
stroke
brush hatch horizontal #000000
rect 300 2500 900 3000
brush hatch cross #800080 #FFFFC0
rect 1000 2500 1600 3000
brush solid #4080FF
rect 1700 2500 2300 3000
clip rect 1500 4400 2500 4900
brush hatch diagcross #C00000
rect 1400 4300 2600 5000
clip none
pen 4 #000000
moveto 300 5200
lineto 4400 5200
stroke
)";

bool WriteInputs(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (unsigned i = 0; i < 4; i++) {
        std::string path = dir + "/page" + std::to_string(i) + ".png";
        if (!fs::exists(path, ec) && !WritePage(path, i)) return false;
    }
    if (!fs::exists(dir + "/chart.png", ec) && !WritePng(dir + "/chart.png", kChartW, kChartH, ChartRow, true)) return false;
    FILE* f = std::fopen((dir + "/vector.script").c_str(), "wb");
    if (!f) return false;
    std::fputs(kVectorScript, f);
    return std::fclose(f) == 0;
}

std::vector<HOSTSETTING> Settings(const std::vector<std::string>& texts) {
    std::vector<HOSTSETTING> out;
    for (const std::string& s : texts) {
        HOSTSETTING setting;
        HOSTERROR e;
        if (HOST_ParseSetting(s, &setting, &e)) out.push_back(setting);
    }
    return out;
}

double Mib(const struct rusage& ru) { return ru.ru_maxrss / 1024.0; }

// ---- 1. the driver's speed -------------------------------------------------------------------------
struct Job {
    const char* what;
    std::vector<std::string> settings;
    enum { IMAGES, BLANK, VECTOR } pages;
    int count;
};

struct JobResult {
    int ok;
    double seconds;
    long long bytes;
    char error[200];
};

// Runs one job in this (child) process.
JobResult RunJob(const Job& job, const std::vector<std::string>& images, const std::string& dir) {
    JobResult r{};
    std::vector<SURFOBJ*> decoded;
    HOSTJOB hj;
    hj.printer = kPrinter;
    hj.output = dir + "/out.prn";
    hj.settings = Settings(job.settings);
    if (job.pages == Job::IMAGES) {
        for (const std::string& path : images) {
            std::string err;
            SURFOBJ* so = HOST_LoadImage(path, &err);
            if (!so) {
                std::snprintf(r.error, sizeof r.error, "%s", err.c_str());
                return r;
            }
            decoded.push_back(so);
        }
        for (int i = 0; i < job.count; i++) {
            HOSTPAGESPEC p{HOSTPAGE_IMAGE, "", 1};
            p.bitmap = decoded[(size_t)i % decoded.size()];
            hj.pages.push_back(p);
        }
    } else if (job.pages == Job::BLANK) {
        hj.pages.push_back({HOSTPAGE_BLANK, "", job.count});
    } else {
        for (int i = 0; i < job.count; i++) hj.pages.push_back({HOSTPAGE_SCRIPT, dir + "/vector.script", 1});
    }
    HOSTRESULT result;
    HOSTERROR e;
    auto start = std::chrono::steady_clock::now();
    r.ok = HOST_Print(hj, &result, &e) ? 1 : 0;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.bytes = result.bytes;
    if (!r.ok) std::snprintf(r.error, sizeof r.error, "%s", e.message.c_str());
    for (SURFOBJ* so : decoded) HOST_FreeImage(so);
    return r;
}

// The job in a child process: its result and the child's resource use.
bool RunJobApart(const Job& job, const std::vector<std::string>& images, const std::string& dir, JobResult* r,
                 struct rusage* ru) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        JobResult out = RunJob(job, images, dir);
        ssize_t n = write(fds[1], &out, sizeof out);
        _exit(n == (ssize_t)sizeof out ? 0 : 1);
    }
    close(fds[1]);
    *r = JobResult{};
    ssize_t n = read(fds[0], r, sizeof *r);
    close(fds[0]);
    int status = 0;
    if (wait4(pid, &status, 0, ru) != pid) return false;
    return n == (ssize_t)sizeof *r;
}

// ---- 2. side by side --------------------------------------------------------------------------------
struct Spawned {
    bool ok = false;
    double seconds = 0;
    double mib = 0;
    long long bytes = 0;
};

// Runs a program to its end: wall time, peak memory and the size of its
// output file (none when output is empty).
Spawned Spawn(const std::vector<std::string>& argv, const std::string& output) {
    Spawned s;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::error_code ec;
    if (!output.empty()) fs::remove(output, ec);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    auto start = std::chrono::steady_clock::now();
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return s;
    int status = 0;
    struct rusage ru {};
    if (wait4(pid, &status, 0, &ru) != pid) return s;
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    s.mib = Mib(ru);
    if (!output.empty()) {
        s.bytes = (long long)fs::file_size(output, ec);
        if (ec) s.ok = false;
    }
    return s;
}

// The fastest of three runs.
Spawned Best(const std::vector<std::string>& argv, const std::string& output) {
    Spawned best;
    for (int i = 0; i < 3; i++) {
        Spawned s = Spawn(argv, output);
        if (!s.ok) return s;
        if (!best.ok || s.seconds < best.seconds) best = s;
    }
    return best;
}

bool HaveGhostscript() {
    Spawned s = Spawn({"gs", "-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", "-c", "quit"}, "");
    return s.ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--inputs") == 0) {
        if (!WriteInputs(argv[2])) {
            std::fprintf(stderr, "narvo-bench: cannot write the inputs into %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    const int pages = argc > 1 ? std::atoi(argv[1]) : 20;
    if (pages < 1 || argc > 2) {
        std::fprintf(stderr, "usage: narvo-bench [PAGES] | narvo-bench --inputs DIR\n");
        return 2;
    }
    const std::string dir = std::string(PLAT_GetRoot()) + "/bench";
    if (!WriteInputs(dir)) {
        std::fprintf(stderr, "narvo-bench: cannot write the pages into %s\n", dir.c_str());
        return 1;
    }
    std::vector<std::string> images;
    for (unsigned i = 0; i < 4; i++) images.push_back(dir + "/page" + std::to_string(i) + ".png");

    std::error_code ec;
    const fs::path exeDir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (!HOST_PrinterExists(kPrinter)) {
        HOSTINSTALL setup{kPrinter, (exeDir / "samples" / "sample.pdd").string(), ""};
        std::vector<std::string> report;
        HOSTERROR e;
        if (!HOST_Install(setup, &report, &e)) {
            std::fprintf(stderr, "narvo-bench: %s\n", e.message.c_str());
            return 1;
        }
    }

    const int many = 1000;
    const Job jobs[] = {
        {"colour", {"color=on"}, Job::IMAGES, pages},
        {"monochrome, driver halftoning", {"color=off", "halftone=driver"}, Job::IMAGES, pages},
        {"monochrome, printer halftoning", {"color=off", "halftone=printer"}, Job::IMAGES, pages},
        {"blank", {"color=on"}, Job::BLANK, many},
        {"vector", {"color=on"}, Job::VECTOR, many},
    };
    std::printf("The driver: %d full-page %d x %d images at 600 dpi (decoded beforehand), %d blank and %d vector pages\n\n",
                pages, kWidth, kHeight, many, many);
    std::printf("| job | pages | pages/s | bytes/page | peak memory |\n|---|---|---|---|---|\n");
    for (const Job& job : jobs) {
        JobResult r;
        struct rusage ru {};
        if (!RunJobApart(job, images, dir, &r, &ru) || !r.ok) {
            std::fprintf(stderr, "narvo-bench: %s: %s\n", job.what, r.error[0] ? r.error : "the job failed");
            return 1;
        }
        std::printf("| %s | %d | %.1f | %.0f | %.1f MiB |\n", job.what, job.count, job.count / r.seconds,
                    (double)r.bytes / job.count, Mib(ru));
    }

    // Side by side with Ghostscript.
    const std::string chart = dir + "/chart.png", ps = dir + "/chart.ps";
    if (!fs::exists(ps, ec) && !WriteChartPs(ps, kChartPages)) {
        std::fprintf(stderr, "narvo-bench: cannot write %s\n", ps.c_str());
        return 1;
    }
    const bool gs = HaveGhostscript();
    std::printf("\nSide by side: %d Letter pages of a %d x %d colour chart at 600 dpi, whole processes, fastest of 3\n\n",
                kChartPages, kChartW, kChartH);
    if (!gs) std::printf("(Ghostscript (gs) is not installed: only our figures are shown)\n\n");
    std::printf("| job | ours | peak memory | Ghostscript | time ratio | bytes/page ours | bytes/page Ghostscript | bytes ratio |\n"
                "|---|---|---|---|---|---|---|---|\n");
    struct Pair {
        const char* what;
        std::vector<std::string> settings;
        const char* device;
        bool timed;  // the devices do the same work
    };
    const Pair pairs[] = {
        {"monochrome, driver halftoning", {"color=off", "halftone=driver"}, "pxlmono", true},
        {"colour", {"color=on"}, "pxlcolor", true},
        {"monochrome, printer halftoning", {"color=off", "halftone=printer"}, "pxlmono", false},
    };
    for (const Pair& p : pairs) {
        std::vector<std::string> ours = {(exeDir / "narvo-print").string(), "print", kPrinter, "-o", dir + "/ours.prn",
                                         "-q", "--set", "paper=Letter"};
        for (const std::string& s : p.settings) {
            ours.push_back("--set");
            ours.push_back(s);
        }
        for (int i = 0; i < kChartPages; i++) ours.push_back(chart);
        Spawned a = Best(ours, dir + "/ours.prn");
        if (!a.ok) {
            std::fprintf(stderr, "narvo-bench: narvo-print failed on the chart (%s)\n", p.what);
            return 1;
        }
        Spawned b;
        if (gs)
            b = Best({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", std::string("-sDEVICE=") + p.device, "-r600",
                      "-sPAPERSIZE=letter", "-dFIXEDMEDIA", "-sOutputFile=" + dir + "/gs.prn", ps},
                     dir + "/gs.prn");
        char theirs[64] = "–", ratio[32] = "–", theirBytes[32] = "–", bytesRatio[32] = "–";
        if (b.ok) {
            if (p.timed)
                std::snprintf(theirs, sizeof theirs, "%.3f s (%s)", b.seconds, p.device);
            else
                std::snprintf(theirs, sizeof theirs, "– (%s)", p.device);
            if (p.timed) std::snprintf(ratio, sizeof ratio, "%.2f", a.seconds / b.seconds);
            std::snprintf(theirBytes, sizeof theirBytes, "%.0f", (double)b.bytes / kChartPages);
            std::snprintf(bytesRatio, sizeof bytesRatio, "%.2f", (double)a.bytes / (double)b.bytes);
        }
        std::printf("| %s | %.3f s | %.1f MiB | %s | %s | %.0f | %s | %s |\n", p.what, a.seconds, a.mib, theirs, ratio,
                    (double)a.bytes / kChartPages, theirBytes, bytesRatio);
    }
    fs::remove(dir + "/out.prn", ec);
    fs::remove(dir + "/ours.prn", ec);
    fs::remove(dir + "/gs.prn", ec);
    return 0;
}
