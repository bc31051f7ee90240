// Printers of the sample model (and of variants of it) installed for the
// DEVMODE and model-cache tests: the description, its included part and
// the sample plug-in library beside the description, as a printer driver
// installs them.
#pragma once

#include <gtest/gtest.h>
#include <strings.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "config/devmode.h"
#include "config/modelcache.h"
#include "platspool.h"
#include "testutil.h"

namespace samplemodel {

inline const char* kDriverDir = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";

inline std::string ReadSample(const char* name) {
    std::ifstream in(std::string(NARVO_SAMPLES) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The sample plug-in as the build leaves it (any folder under the build's
// bin directory, any case of its name).
inline std::string PlugInPath() {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(NARVO_BIN_DIR, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && strcasecmp(it->path().filename().c_str(), "sample.dll") == 0)
            return it->path().string();
    }
    return std::string();
}

// The sample description with whole lines replaced: each pair is the start
// of a line and the line that takes its place ("" drops it).
inline std::string SampleWith(const std::vector<std::pair<std::string, std::string>>& edits) {
    std::string in = ReadSample("sample.pdd"), out;
    size_t i = 0;
    while (i < in.size()) {
        size_t e = in.find('\n', i);
        if (e == std::string::npos) e = in.size();
        std::string line = in.substr(i, e - i);
        for (const auto& [start, with] : edits)
            if (line.compare(0, start.size(), start) == 0) line = with;
        if (!line.empty()) out += line + "\n";
        i = e + 1;
    }
    return out;
}

// Installs a printer whose description (text) is <folder>\<base>.pdd with
// the sample plug-in copied beside it as <base>.DLL. The driver is named
// after the folder and base so that each variant is a driver of its own.
inline bool InstallModel(const std::u16string& printer, const std::string& text, const std::string& folder,
                         const std::string& base) {
    std::string plugIn = PlugInPath();
    if (plugIn.empty()) return false;
    WriteNativeFile(RootPath((std::string(kDriverDir) + "\\sampleinc.pdd").c_str()), ReadSample("sampleinc.pdd"));
    std::string pdd = folder + "\\" + base + ".pdd";
    WriteNativeFile(RootPath(pdd.c_str()), text);
    // The plug-in is replaced, never written into: a copy of it may be
    // loaded at this moment, and its mapping must not change under it.
    std::string target = RootPath((folder + "\\" + base + ".DLL").c_str());
    std::error_code ec;
    std::filesystem::remove(target, ec);
    if (ec) return false;
    std::filesystem::copy_file(plugIn, target, ec);
    if (ec) return false;
    std::u16string driver = W((folder + "\\" + base).c_str());
    for (auto& c : driver)
        if (c == u'\\' || c == u':') c = u'_';
    std::u16string data = W(pdd.c_str());
    return PLAT_InstallPrinter(printer.c_str(), u"FILE:", driver.c_str(), data.c_str()) != FALSE;
}

inline bool InstallSample(const std::u16string& printer) {
    return InstallModel(printer, ReadSample("sample.pdd"), kDriverDir, "sample");
}

// An open printer, closed at the end of the scope.
struct Printer {
    HANDLE h = 0;
    explicit Printer(const std::u16string& name) {
        OpenPrinterW(const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(name.c_str())), &h, nullptr);
    }
    ~Printer() {
        if (h) ClosePrinter(h);
    }
};

// The process state the library's entry point keeps: hSem, and the model
// cache emptied after each test so that no test inherits a configuration
// (or leaks one).
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { InitializeCriticalSection(&hSem); }
    void TearDown() override {
        ModelCache_SetLoader(nullptr);
        ModelCache_Shutdown();
        DeleteCriticalSection(&hSem);
    }
};

// Frees a record at the end of a scope.
struct Record {
    DRVDEVMODE* p = nullptr;
    explicit Record(DRVDEVMODE* r = nullptr) : p(r) {}
    ~Record() { ENV_FreeDevmode(p); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    DRVDEVMODE* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

}  // namespace samplemodel
