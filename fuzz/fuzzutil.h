// What the fuzz targets share: a private platform root for the process
// (removed at exit), the sample printer installed in it, a reader of the
// input as a stream of control values, and the global-memory balance that
// every input must keep.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plat.h"
#include "platspool.h"

namespace fuzzutil {

inline std::string& RootDir() {
    static std::string dir;
    return dir;
}

inline void RemoveRoot() {
    std::error_code ec;
    if (!RootDir().empty()) std::filesystem::remove_all(RootDir(), ec);
}

// A fresh root of this process's own: each fuzz process (and each job of a
// parallel run) keeps its printers, forms and files to itself.
inline void MakePrivateRoot(const char* tag) {
    std::string tmpl = std::string("/tmp/narvo-fuzz-") + tag + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    const char* dir = ::mkdtemp(buf.data());
    if (!dir) {
        std::fprintf(stderr, "fuzz: cannot make a temporary root\n");
        std::abort();
    }
    RootDir() = dir;
    ::setenv("NARVO_ROOT", dir, 1);
    PLAT_SetRoot(dir);
    std::atexit(RemoveRoot);
}

inline void WriteNative(const std::string& path, const void* data, size_t size) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), (std::streamsize)size);
}
inline void WriteNative(const std::string& path, const std::string& bytes) {
    WriteNative(path, bytes.data(), bytes.size());
}

inline std::string ReadNative(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline constexpr char kDriverDir[] = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";

// The sample description and its plug-in in the driver directory and a
// printer on it (port: a file under the root).
inline bool InstallSample(const char16_t* printer, const char16_t* port = u"C:\\OUT\\FUZZ.PRN") {
    const std::string dir = PLAT_MapPathA(kDriverDir);
    for (const char* f : {"sample.pdd", "sampleinc.pdd"})
        WriteNative(dir + "/" + f, ReadNative(std::string(NARVO_SAMPLES) + "/" + f));
    std::error_code ec;
    std::filesystem::copy_file(std::string(NARVO_BIN_DIR) + "/samples/sample.DLL", dir + "/sample.DLL",
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "fuzz: the sample plug-in is missing (%s)\n", ec.message().c_str());
        return false;
    }
    std::u16string data = PLAT_Widen((std::string(kDriverDir) + "\\sample.pdd").c_str());
    return PLAT_InstallPrinter(printer, port, u"Sample Driver", data.c_str()) != FALSE;
}

// The input read front to back as control values; past its end every
// value is 0 and every run is empty.
struct Input {
    const uint8_t* p;
    size_t n;
    Input(const uint8_t* data, size_t size) : p(data), n(size) {}
    bool empty() const { return n == 0; }
    uint8_t u8() {
        if (!n) return 0;
        n--;
        return *p++;
    }
    uint16_t u16() { return (uint16_t)(u8() | (u8() << 8)); }
    uint32_t u32() { return (uint32_t)u16() | ((uint32_t)u16() << 16); }
    // A run of at most max bytes, its length read first (16 bits).
    std::string run(size_t max = 0xFFFF) {
        size_t len = u16();
        if (len > max) len = max;
        if (len > n) len = n;
        std::string s(reinterpret_cast<const char*>(p), len);
        p += len;
        n -= len;
        return s;
    }
    std::string rest() {
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        n = 0;
        return s;
    }
};

// Every input leaves the global blocks as it found them: a block that
// stays allocated is a leak (the stand-in's handle table keeps it
// reachable, so the leak checker would not see it).
struct BlockBalance {
    LONG before = PLAT_GlobalLiveBlocks();
    const char* what;
    explicit BlockBalance(const char* w) : what(w) {}
    ~BlockBalance() {
        LONG after = PLAT_GlobalLiveBlocks();
        if (after != before) {
            std::fprintf(stderr, "fuzz: %s changed the number of global blocks by %ld (%ld before, %ld after)\n",
                         what, (long)(after - before), (long)before, (long)after);
            std::abort();
        }
    }
};

}  // namespace fuzzutil
