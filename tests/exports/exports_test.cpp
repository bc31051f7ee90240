// The three libraries load into one process beside the platform, each
// exports exactly the names of its list, and a decorated name is found by
// GetProcAddress under its decorated form.
#include <elf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "plat.h"
#include "testutil.h"

namespace {

std::set<std::string> ListedExports(const std::string& library) {
    std::set<std::string> names;
    std::ifstream in(std::string(NARVO_EXPORTS_DIR) + "/" + library + ".exports");
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        names.insert(line);
    }
    return names;
}

// The defined global symbols of an ELF shared object's dynamic table, with
// '$' shown as the '@' of the decorated name it stands for.
std::set<std::string> DynamicExports(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> img((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> out;
    if (img.size() < sizeof(Elf64_Ehdr)) return out;
    auto* eh = reinterpret_cast<const Elf64_Ehdr*>(img.data());
    auto* sh = reinterpret_cast<const Elf64_Shdr*>(img.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; i++) {
        if (sh[i].sh_type != SHT_DYNSYM) continue;
        const char* strtab = img.data() + sh[sh[i].sh_link].sh_offset;
        auto* syms = reinterpret_cast<const Elf64_Sym*>(img.data() + sh[i].sh_offset);
        size_t n = sh[i].sh_size / sizeof(Elf64_Sym);
        for (size_t k = 1; k < n; k++) {
            int bind = ELF64_ST_BIND(syms[k].st_info);
            if (syms[k].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            std::string name = strtab + syms[k].st_name;
            for (auto& c : name)
                if (c == '$') c = '@';
            out.insert(name);
        }
    }
    return out;
}

}  // namespace

TEST(Exports, EachLibraryExportsExactlyItsList) {
    for (const char* lib : {"NarvoIfc", "NarvoGfx", "NarvoSpl"}) {
        std::string path = std::string(NARVO_BIN_DIR) + "/" + lib + ".dll";
        auto exported = DynamicExports(path);
        auto listed = ListedExports(lib);
        EXPECT_EQ(exported, listed) << lib;
    }
}

TEST(Exports, AllThreeLoadIntoOneProcessAndResolveByName) {
    std::string bin = NARVO_BIN_DIR;
    HMODULE gfx = LoadLibraryW(W((bin + "/NarvoGfx.dll").c_str()).c_str());
    ASSERT_NE(gfx, 0u);
    // NarvoSpl came in with NarvoGfx: loading it by name gives the same module.
    HMODULE splByName = GetModuleHandleW(u"NarvoSpl.dll");
    ASSERT_NE(splByName, 0u);
    HMODULE spl = LoadLibraryW(W((bin + "/NarvoSpl.dll").c_str()).c_str());
    EXPECT_EQ(spl, splByName);
    HMODULE ifc = LoadLibraryW(W((bin + "/NarvoIfc.dll").c_str()).c_str());
    ASSERT_NE(ifc, 0u);
    EXPECT_NE(ifc, spl);
    EXPECT_NE(ifc, gfx);
    // A second load returns the module already in the process.
    EXPECT_EQ(LoadLibraryW(W((bin + "/NarvoIfc.dll").c_str()).c_str()), ifc);

    struct {
        HMODULE module;
        const char* lib;
    } libs[] = {{ifc, "NarvoIfc"}, {gfx, "NarvoGfx"}, {spl, "NarvoSpl"}};
    for (auto& l : libs) {
        for (const auto& name : ListedExports(l.lib))
            EXPECT_NE(GetProcAddress(l.module, name.c_str()), nullptr) << l.lib << " " << name;
        // Internal routines stay inside.
        for (const char* internal : {"SECTINFO_GetString", "PDD_ParseFile", "InitSectionInfo", "DllEntryPoint"})
            EXPECT_EQ(GetProcAddress(l.module, internal), nullptr) << l.lib << " " << internal;
    }
    EXPECT_TRUE(FreeLibrary(ifc));
    EXPECT_TRUE(FreeLibrary(ifc));
    EXPECT_TRUE(FreeLibrary(spl));
    EXPECT_TRUE(FreeLibrary(gfx));
}
