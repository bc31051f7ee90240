// What the print host's tests share: the sample printer installed through
// the host, a variant of the sample description whose trays and bins carry
// select numbers, jobs run in this process through the real libraries, the
// built narvo-print run as a program on a root of its own, and the job
// streams read back with the PCL XL reader.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/print/hostjob.h"
#include "plat.h"
#include "shared/pclxl/xlreader.h"
#include "shared/pclxl/xltables.h"
#include "testutil.h"

namespace hosttest {

inline constexpr char kPrinter[] = "Host Sample";
// The sample description with select numbers for its trays and bins:
// Tray1 4, Tray2 5, Upper 1, Lower 2.
inline constexpr char kNumbered[] = "Host Numbered";

inline std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

inline std::string SamplesDir() { return std::string(NARVO_BIN_DIR) + "/samples"; }
inline std::string HostFixture(const char* name) { return std::string(NARVO_FIXTURES) + "/host/" + name; }

// A fresh folder under the test program's root.
inline std::string NewDir(const std::string& name) {
    std::string dir = std::string(PLAT_GetRoot()) + "/tests/" + name;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    return dir;
}

// The sample description rewritten with select numbers, beside copies of
// its included part and its plug-in (named after it).
inline std::string WriteNumberedDescription() {
    std::string dir = NewDir("numbered");
    std::string text = ReadFile(SamplesDir() + "/sample.pdd");
    struct Swap {
        const char* from;
        const char* to;
    } swaps[] = {{"*InputSlot Tray1/Tray 1: TRAY1", "*InputSlot Tray1/Tray 1: 4"},
                 {"*InputSlot Tray2/Tray 2: TRAY2", "*InputSlot Tray2/Tray 2: 5"},
                 {"*OutputBin Upper/Face Down: UPPER", "*OutputBin Upper/Face Down: 1"},
                 {"*OutputBin Lower/Face Up: LOWER", "*OutputBin Lower/Face Up: 2"}};
    for (const Swap& s : swaps) {
        size_t at = text.find(s.from);
        if (at == std::string::npos) return "";
        text.replace(at, std::strlen(s.from), s.to);
    }
    WriteNativeFile(dir + "/numbered.pdd", text);
    std::error_code ec;
    std::filesystem::copy_file(SamplesDir() + "/sampleinc.pdd", dir + "/sampleinc.pdd", ec);
    std::filesystem::copy_file(SamplesDir() + "/sample.DLL", dir + "/numbered.DLL", ec);
    return ec ? "" : dir + "/numbered.pdd";
}

// Both printers, installed once for the test program.
inline bool InstallPrinters() {
    static int done = 0;
    if (done) return done > 0;
    done = -1;
    std::vector<std::string> report;
    HOSTERROR e;
    HOSTINSTALL sample{kPrinter, SamplesDir() + "/sample.pdd", ""};
    if (!HOST_Install(sample, &report, &e)) {
        ADD_FAILURE() << e.message;
        return false;
    }
    std::string numbered = WriteNumberedDescription();
    HOSTINSTALL other{kNumbered, numbered, ""};
    if (numbered.empty() || !HOST_Install(other, &report, &e)) {
        ADD_FAILURE() << "numbered description: " << e.message;
        return false;
    }
    done = 1;
    return true;
}

inline std::vector<HOSTSETTING> Settings(const std::vector<std::string>& texts) {
    std::vector<HOSTSETTING> out;
    for (const std::string& t : texts) {
        HOSTSETTING s;
        HOSTERROR e;
        EXPECT_TRUE(HOST_ParseSetting(t, &s, &e)) << t << ": " << e.message;
        out.push_back(s);
    }
    return out;
}

inline std::vector<HOSTPAGESPEC> Blank(int n) { return {{HOSTPAGE_BLANK, "", n}}; }

// A job run in this process; its stream, or "" with a failure recorded.
struct JobRun {
    bool ok = false;
    HOSTRESULT result;
    HOSTERROR error;
    std::string bytes;
    XLStream stream;
};

inline JobRun RunJob(const std::string& printer, const std::vector<std::string>& settings,
                     const std::vector<HOSTPAGESPEC>& pages, const std::string& name = "job") {
    JobRun run;
    HOSTJOB job;
    job.printer = printer;
    job.output = NewDir("jobs-" + name) + "/out.prn";
    job.settings = Settings(settings);
    job.pages = pages;
    run.ok = HOST_Print(job, &run.result, &run.error) != FALSE;
    if (run.ok) {
        run.bytes = ReadFile(job.output);
        run.stream = XL_Parse(run.bytes);
    }
    EXPECT_FALSE(Exists(job.output + ".partial"));
    return run;
}

// ---- reading streams -----------------------------------------------------------------------------

inline std::vector<const XLItem*> Ops(const XLStream& s, uint8_t op) {
    std::vector<const XLItem*> out;
    for (const XLItem& it : s.items)
        if (it.kind == XLItem::OPERATOR && it.op == op) out.push_back(&it);
    return out;
}

// The operators between each BeginPage and its EndPage, one list per page.
inline std::vector<std::vector<const XLItem*>> PageBodies(const XLStream& s) {
    std::vector<std::vector<const XLItem*>> pages;
    bool in = false;
    for (const XLItem& it : s.items) {
        if (it.kind != XLItem::OPERATOR) continue;
        if (it.op == XLOP_BeginPage) {
            pages.emplace_back();
            in = true;
        } else if (it.op == XLOP_EndPage) {
            in = false;
        } else if (in) {
            pages.back().push_back(&it);
        }
    }
    return pages;
}

inline int Count(const std::vector<const XLItem*>& ops, uint8_t op) {
    int n = 0;
    for (const XLItem* it : ops) n += it->op == op;
    return n;
}

// One item as text: its kind or operator, then each attribute with its
// data type and elements, then the length of its data; two items print the
// same exactly when the reader saw the same bytes.
inline std::string Describe(const XLItem& it) {
    std::ostringstream o;
    o << it.name();
    if (it.kind == XLItem::PJL || it.kind == XLItem::HEADER) o << " " << it.text;
    for (const XLAttr& a : it.attrs) {
        o << " " << XL_AttributeName(a.id) << ":" << (int)a.value.tag << "=";
        if (!a.value.bytes.empty()) {
            o << "'" << a.value.bytes << "'";
        } else {
            for (double d : a.value.v) o << d << ",";
        }
    }
    if (it.hasData) o << " data[" << it.data.size() << "]";
    return o.str();
}

// ---- running the program -------------------------------------------------------------------------

struct ProgramRun {
    int code = -1;
    std::string out, err;
};

// Runs narvo-print (or another program of the build) with the arguments on
// the root given (NARVO_ROOT), its standard output and error captured; with
// a file-size limit (bytes) when one is given. A program ended by a signal
// has code -1.
inline ProgramRun RunProgram(const std::string& root, const std::vector<std::string>& args,
                             const char* name = "narvo-print", rlim_t fileSizeLimit = 0) {
    ProgramRun r;
    static int serial = 0;
    std::string dir = std::string(PLAT_GetRoot()) + "/runs";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string outPath = dir + "/" + std::to_string(++serial) + ".out", errPath = outPath + ".err";
    std::string program = std::string(NARVO_BIN_DIR) + "/" + name;
    pid_t pid = fork();
    if (pid == 0) {
        FILE* o = std::freopen(outPath.c_str(), "w", stdout);
        FILE* e = std::freopen(errPath.c_str(), "w", stderr);
        if (!o || !e) _exit(126);
        setenv("NARVO_ROOT", root.c_str(), 1);
        if (fileSizeLimit) {
            struct rlimit limit{fileSizeLimit, fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.code = WEXITSTATUS(status);
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    return r;
}

// Reader and structure errors of a job stream, one a line; "" when whole.
inline std::string Errors(const XLStream& s) {
    std::string all;
    for (const std::string& e : s.errors) all += e + "\n";
    for (const std::string& e : XL_CheckStructure(s)) all += e + "\n";
    return all;
}

// Tests that print on the test printers, installed once per program.
class HostPrinters : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InstallPrinters()); }
};

}  // namespace hosttest
