// Printer descriptions from file bytes to a configuration: the reader, the
// keyword handlers, "Include:", the post-pass and the compiler, then the
// stored image of what was compiled, read back and fixed up.
//
// The input is written as C:\fuzz\in.pdd and again as inc.pdd beside it;
// the working directory is that folder, so `*Include: "inc.pdd"` reads the
// input a second time (and "sampleinc.pdd", the sample's include, is there
// too). Include names are confined to that folder: in the
// text behind every "Include:" the characters that could leave it (/ \ :)
// are replaced before the file is written.
#include <cstring>

#include "config/bddimage.h"
#include "config/cfginfo.h"
#include "config/pddcache.h"
#include "fuzzutil.h"

using namespace fuzzutil;

namespace {

std::string g_dir;

void ConfineIncludes(std::string& text) {
    static const char kKey[] = "Include:";
    for (size_t at = text.find(kKey); at != std::string::npos; at = text.find(kKey, at + 1)) {
        for (size_t i = at + sizeof kKey - 1; i < text.size() && text[i] != '\r' && text[i] != '\n'; i++)
            if (text[i] == '/' || text[i] == '\\' || text[i] == ':') text[i] = '_';
    }
}

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_pdd: %s\n", what);
    std::abort();
}

// The image of a compiled configuration loads back as the same image.
void CheckImage(CFGINFO* cfg) {
    DWORD size = 0;
    HGLOBAL image = BDD_BuildImage(cfg, &size);
    if (!image) Fail("a compiled configuration has no image");
    const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(image));
    if (!BDD_CheckHeader(bytes, BDD_STORE_REGISTRY, nullptr)) Fail("the image of a compiled configuration is refused");
    HGLOBAL h2 = DDIStartup(0);
    auto* cfg2 = h2 ? static_cast<CFGINFO*>(GlobalLock(h2)) : nullptr;
    if (cfg2) {
        if (!BDD_LoadImage(cfg2, bytes, size, BDD_STORE_REGISTRY)) Fail("a compiled configuration's image does not load");
        DWORD size2 = 0;
        HGLOBAL again = BDD_BuildImage(cfg2, &size2);
        if (!again || size2 != size || std::memcmp(GlobalLock(again), bytes, size) != 0)
            Fail("a loaded image differs from the one stored");
        if (again) {
            GlobalUnlock(again);
            GlobalFree(again);
        }
        // The load fix-ups, without a printer (no forms database to ask).
        UpdateCfgInfo(cfg2, 0);
        FreeSectionHandles(cfg2->sections, SECT_COUNT);
        GlobalUnlock(h2);
    }
    if (h2) GlobalFree(h2);
    GlobalUnlock(image);
    GlobalFree(image);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakePrivateRoot("pdd");
    g_dir = PLAT_MapPathA("C:\\fuzz");
    std::error_code ec;
    std::filesystem::create_directories(g_dir, ec);
    if (::chdir(g_dir.c_str()) != 0) std::abort();
    // The sample's include, by its bare name.
    WriteNative(g_dir + "/sampleinc.pdd", ReadNative(std::string(NARVO_SAMPLES) + "/sampleinc.pdd"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    ConfineIncludes(text);
    WriteNative(g_dir + "/in.pdd", text);
    WriteNative(g_dir + "/inc.pdd", text);

    BlockBalance balance("a description");
    HGLOBAL h = DDIStartup(0);
    auto* cfg = h ? static_cast<CFGINFO*>(GlobalLock(h)) : nullptr;
    if (!cfg) Fail("no configuration block");
    if (DDIReadPDDFile(0, h, cfg, u"C:\\fuzz\\in.pdd")) CheckImage(cfg);
    FreeSectionHandles(cfg->sections, SECT_COUNT);
    GlobalUnlock(h);
    GlobalFree(h);
    return 0;
}
