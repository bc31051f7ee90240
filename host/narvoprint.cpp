// narvo-print: installs a printer and prints jobs through the three driver
// libraries, acting as the spooler, an application and GDI.
//
//   narvo-print install NAME --description FILE.PDD [--port PORT]
//   narvo-print print [NAME] [-o OUT|-] [--set NAME=VALUE ...] [--blank N] [--script FILE] [-q] [IMAGE.png ...]
//   narvo-print print [NAME] --set help
//   narvo-print list
//   narvo-print remove NAME
//   narvo-print watermark NAME add "TEXT" [--face F] [--size PT] [--angle DEG] [--color H,S,L] [--offset X,Y]
//                                          [--bold] [--italic]
//   narvo-print watermark NAME list
//   narvo-print fonts NAME [--set FAMILY=FACE ...]
//
// A first argument that is no option names the printer; without one, print uses the sample printer and installs it from
// the sample description beside the program (samples/sample.pdd) when it is
// missing.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/print/hostjob.h"

namespace {

const char kUsage[] =
    "usage: narvo-print install NAME --description FILE.PDD [--port PORT]\n"
    "       narvo-print print [NAME] [-o OUT|-] [--set NAME=VALUE ...] [--blank N] [--script FILE] [-q] [IMAGE.png ...]\n"
    "       narvo-print print [NAME] --set help\n"
    "       narvo-print list\n"
    "       narvo-print remove NAME\n"
    "       narvo-print watermark NAME add \"TEXT\" [--face F] [--size PT] [--angle DEG] [--color H,S,L]\n"
    "                                [--offset X,Y] [--bold] [--italic]\n"
    "       narvo-print watermark NAME list\n"
    "       narvo-print fonts NAME [--set FAMILY=FACE ...]\n";

int Fail(const HOSTERROR& e) {
    std::fprintf(stderr, "narvo-print: %s\n", e.message.c_str());
    return e.code ? e.code : HOSTEXIT_FAILED;
}

int Usage(const std::string& what) {
    if (!what.empty()) std::fprintf(stderr, "narvo-print: %s\n", what.c_str());
    std::fputs(kUsage, stderr);
    return HOSTEXIT_USAGE;
}

std::string ProgramDir() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : p.parent_path().string();
}

int Install(int argc, char** argv) {
    HOSTINSTALL setup;
    for (int i = 2; i < argc; i++) {
        std::string a = argv[i];
        if ((a == "--description" || a == "-d") && i + 1 < argc) setup.description = argv[++i];
        else if (a == "--port" && i + 1 < argc) setup.port = argv[++i];
        else if (!a.empty() && a[0] != '-' && setup.printer.empty()) setup.printer = a;
        else return Usage("unexpected argument '" + a + "'");
    }
    if (setup.printer.empty()) return Usage("install needs a printer name");
    if (setup.description.empty()) return Usage("install needs --description FILE.PDD");
    std::vector<std::string> report;
    HOSTERROR e;
    if (!HOST_Install(setup, &report, &e)) return Fail(e);
    for (const std::string& line : report) std::printf("%s\n", line.c_str());
    return HOSTEXIT_OK;
}

// The sample printer, installed on first use.
bool EnsureSamplePrinter(HOSTERROR* e, bool quiet) {
    if (HOST_PrinterExists(HOST_DEFAULT_PRINTER)) return true;
    HOSTINSTALL setup;
    setup.printer = HOST_DEFAULT_PRINTER;
    setup.description = ProgramDir() + "/samples/sample.pdd";
    std::vector<std::string> report;
    if (!HOST_Install(setup, &report, e)) return false;
    if (!quiet)
        for (const std::string& line : report) std::fprintf(stderr, "narvo-print: %s\n", line.c_str());
    return true;
}

int Print(int argc, char** argv) {
    HOSTJOB job;
    bool help = false, quiet = false, named = false;
    HOSTERROR e;
    for (int i = 2; i < argc; i++) {
        std::string a = argv[i];
        if (a == "-o") {
            // An empty name must not fall back to the printer's port.
            if (i + 1 >= argc || !*argv[i + 1]) {
                HOST_Fail(&e, HOSTEXIT_USAGE, "-o needs an output: a file, a device, or - for standard output");
                return Fail(e);
            }
            job.output = argv[++i];
        } else if (a == "--set" && i + 1 < argc) {
            std::string s = argv[++i];
            if (s == "help") {
                help = true;
                continue;
            }
            HOSTSETTING setting;
            if (!HOST_ParseSetting(s, &setting, &e)) return Fail(e);
            job.settings.push_back(setting);
        } else if (a == "--blank" && i + 1 < argc) {
            char* end = nullptr;
            long n = std::strtol(argv[++i], &end, 10);
            if (!end || *end || n < 1 || n > 100000) return Usage(std::string("bad page count '") + argv[i] + "'");
            job.pages.push_back({HOSTPAGE_BLANK, "", (int)n});
        } else if (a == "--script" && i + 1 < argc) {
            job.pages.push_back({HOSTPAGE_SCRIPT, argv[++i], 1});
        } else if (a == "--name" && i + 1 < argc) {
            job.docName = argv[++i];
        } else if (a == "-q" || a == "--quiet") {
            quiet = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("unknown option '" + a + "'");
        } else if (i == 2) {
            // A first argument that is no option names the printer.
            job.printer = a;
            named = true;
        } else {
            job.pages.push_back({HOSTPAGE_IMAGE, a, 1});
        }
    }
    if (!named) {
        job.printer = HOST_DEFAULT_PRINTER;
        if (!EnsureSamplePrinter(&e, quiet)) return Fail(e);
    }
    if (help) {
        std::string text;
        if (!HOST_PrinterSettingsHelp(job.printer, &text, &e)) return Fail(e);
        std::fputs(text.c_str(), stdout);
        return HOSTEXIT_OK;
    }
    job.progress = !quiet && ::isatty(2);
    HOSTRESULT result;
    if (!HOST_Print(job, &result, &e)) return Fail(e);
    if (!quiet) {
        // With the job on standard output, what is said goes to standard error.
        FILE* say = job.output == "-" ? stderr : stdout;
        std::fprintf(say, "printed %d page%s on %s into %s", result.pages, result.pages == 1 ? "" : "s",
                     job.printer.c_str(), result.destination.c_str());
        if (result.bytes >= 0) std::fprintf(say, " (%lld bytes)", result.bytes);
        std::fprintf(say, "\n");
    }
    return HOSTEXIT_OK;
}

// The substitution table: a line per host TrueType family with the printer
// face that replaces it, then the faces there are.
int Fonts(int argc, char** argv) {
    std::string printer;
    std::vector<HOSTFONTCHANGE> changes;
    HOSTERROR e;
    for (int i = 2; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--set" && i + 1 < argc) {
            HOSTFONTCHANGE c;
            if (!HOST_ParseFontChange(argv[++i], &c, &e)) return Fail(e);
            changes.push_back(c);
        } else if (!a.empty() && a[0] != '-' && printer.empty()) {
            printer = a;
        } else {
            return Usage("unexpected argument '" + a + "'");
        }
    }
    if (printer.empty()) return Usage("fonts needs a printer name");
    HOSTFONTS fonts;
    if (!HOST_FontSubstitutions(printer, changes, &fonts, &e)) return Fail(e);
    size_t width = 0;
    for (const HOSTFONTROW& r : fonts.rows) width = r.family.size() > width ? r.family.size() : width;
    for (const HOSTFONTROW& r : fonts.rows)
        std::printf("%-*s -> %s\n", (int)width, r.family.c_str(), r.face.empty() ? "(none)" : r.face.c_str());
    std::string faces;
    for (const std::string& f : fonts.faces) faces += (faces.empty() ? "" : ", ") + f;
    std::printf("printer faces: %s\n", faces.c_str());
    return HOSTEXIT_OK;
}

// One line a printer: name, driver, port and description, separated by tabs.
int List(int argc, char** argv) {
    if (argc > 2) return Usage(std::string("unexpected argument '") + argv[2] + "'");
    for (const HOSTPRINTERINFO& p : HOST_ListPrinters())
        std::printf("%s\t%s\t%s\t%s\n", p.name.c_str(), p.driver.c_str(), p.port.c_str(), p.description.c_str());
    return HOSTEXIT_OK;
}

int Remove(int argc, char** argv) {
    if (argc != 3 || argv[2][0] == '-') return Usage("remove needs a printer name");
    std::vector<std::string> report;
    HOSTERROR e;
    if (!HOST_RemovePrinter(argv[2], &report, &e)) return Fail(e);
    for (const std::string& line : report) std::printf("%s\n", line.c_str());
    return HOSTEXIT_OK;
}

int Watermark(int argc, char** argv) {
    if (argc < 4) return Usage("watermark needs a printer name and add or list");
    std::string printer = argv[2], verb = argv[3];
    HOSTERROR e;
    if (verb == "list") {
        if (argc > 4) return Usage(std::string("unexpected argument '") + argv[4] + "'");
        std::vector<std::string> lines;
        if (!HOST_WatermarkList(printer, &lines, &e)) return Fail(e);
        if (lines.empty()) std::printf("no watermarks on %s\n", printer.c_str());
        for (const std::string& line : lines) std::printf("%s\n", line.c_str());
        return HOSTEXIT_OK;
    }
    if (verb != "add") return Usage("watermark takes add or list, not '" + verb + "'");
    HOSTWATERMARK wm;
    if (!HOST_ParseWatermark(std::vector<std::string>(argv + 4, argv + argc), &wm, &e)) return Fail(e);
    int number = 0;
    if (!HOST_WatermarkAdd(printer, wm, &number, &e)) return Fail(e);
    std::printf("watermark %d on %s: \"%s\" (print with --set watermark=%d)\n", number, printer.c_str(),
                wm.text.c_str(), number);
    return HOSTEXIT_OK;
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit makes the write that passes it fail, so that the job
    // is reported and its output removed, instead of ending the program
    // with a partial file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader that goes away (a closed pipe) fails the write instead of
    // ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc < 2) return Usage("");
    std::string command = argv[1];
    if (command == "install") return Install(argc, argv);
    if (command == "print") return Print(argc, argv);
    if (command == "watermark") return Watermark(argc, argv);
    if (command == "fonts") return Fonts(argc, argv);
    if (command == "list") return List(argc, argv);
    if (command == "remove") return Remove(argc, argv);
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(kUsage, stdout);
        return HOSTEXIT_OK;
    }
    return Usage("unknown command '" + command + "'");
}
