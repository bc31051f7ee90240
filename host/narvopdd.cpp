// narvo-pdd: compiles a printer description the way the driver does and
// shows the compiled configuration: the header fields, then all 53 sections
// entry by entry. The description and every file beside it are first copied
// into the driver directory under the platform root, where an installed
// printer keeps them, and a printer is installed on it so that the papers
// get their ids from the forms database.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/cfginfo.h"
#include "config/pddcache.h"
#include "plat.h"
#include "platspool.h"

namespace {

const char* kDriverDir = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";
const char16_t* kPrinter = u"narvo-pdd";

enum Kind { WIDE, ANSI, WORDS, PAIRS, DIMS, CELLDESC, CELLS, EXTENTS };

struct SectionRow {
    const char* title;
    Kind kind;
};

const SectionRow kSections[SECT_COUNT] = {
    {"paper sizes: display names", WIDE},       {"paper sizes: names", WIDE},
    {"paper sizes: dimensions (1/720 inch)", DIMS}, {"paper sizes: invocations", WIDE},
    {"paper sizes: Windows paper ids", WORDS},  {"input slots: display names", WIDE},
    {"input slots: names", WIDE},               {"input slots: invocations", WIDE},
    {"input slots: Windows bin ids", WORDS},    {"resolutions: display names", WIDE},
    {"resolutions: names", WIDE},               {"resolutions: invocations", WIDE},
    {"resolutions: dpi", PAIRS},                {"product", ANSI},
    {"file version", ANSI},                     {"plug-in", WIDE},
    {"output bins: display names", WIDE},       {"output bins: names", WIDE},
    {"output bins: invocations", WIDE},         {"output bins: flags (1 reverse, 2 staple bottom)", WORDS},
    {"media types: display names", WIDE},       {"media types: names", WIDE},
    {"media types: invocations", WIDE},         {"portrait orientation command", ANSI},
    {"other orientation command", ANSI},        {"renderer", WIDE},
    {"font mappings: display names", WIDE},     {"font mappings: names", WIDE},
    {"font mappings: invocations", WIDE},       {"font mappings: ids", WORDS},
    {"download methods: display names", WIDE},  {"download methods: names", WIDE},
    {"download methods: ids", WORDS},           {"driver halftones: display names", WIDE},
    {"driver halftones: names", WIDE},          {"driver halftones: ids", WORDS},
    {"driver halftones: cell descriptors", CELLDESC}, {"driver halftones: cells", CELLS},
    {"inserted-sheet key", ANSI},               {"inserted-sheet codes (by type)", ANSI},
    {"printable extents (pixels)", EXTENTS},    {"environment: names", WIDE},
    {"environment: values", WIDE},              {"colour maps: names", WIDE},
    {"colour maps: display names", WIDE},       {"colour maps: invocations", WIDE},
    {"colour maps: grayscale marks", WORDS},    {"colour spaces: names", WIDE},
    {"colour spaces: display names", WIDE},     {"colour spaces: invocations", WIDE},
    {"printer halftones: display names", WIDE}, {"printer halftones: names", WIDE},
    {"printer halftones: invocations", WIDE},
};

LONG Long(const BYTE* p) {
    LONG v;
    std::memcpy(&v, p, 4);
    return v;
}

// Control characters (the orientation commands end in a line feed) are
// shown escaped.
std::string Printable(const std::u16string& w) {
    std::u16string shown;
    for (char16_t c : w) {
        if (c == u'\n') shown += u"\\n";
        else if (c == u'\r') shown += u"\\r";
        else if (c < 0x20) shown += u'?';
        else shown += c;
    }
    return PLAT_Narrow(shown.c_str());
}

std::string WideEntry(const BYTE* slot, DWORD size) {
    std::u16string w;
    for (DWORD k = 0; 2 * k + 1 < size; k++) {
        char16_t c;
        std::memcpy(&c, slot + 2 * k, 2);
        if (!c) break;
        w += c;
    }
    return Printable(w);
}

std::string AnsiEntry(const BYTE* slot, DWORD size) {
    DWORD n = 0;
    while (n < size && slot[n]) n++;
    std::u16string w(n, u'\0');
    if (n) MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(slot), (int)n, w.data(), (int)n);
    return Printable(w);
}

// The text of entry i of a wide section, for labels; empty when absent.
std::string Label(const CFGINFO& cfg, int section, DWORD i) {
    const SECTINFO& s = cfg.sections[section];
    if (!s.hSection || i >= s.count) return "";
    auto* base = static_cast<const BYTE*>(GlobalLock(s.hSection));
    if (!base) return "";
    std::string out = WideEntry(base + (size_t)i * s.entrySize, s.entrySize);
    GlobalUnlock(s.hSection);
    return out;
}

void PrintDims(const BYTE* p, const char* run, DWORD i, const std::string& name) {
    std::printf("      %-9s %2u %-12s %5d x %-5d feed %2d  area %5d %5d %5d %5d  bleed %5d %5d %5d %5d\n", run,
                (unsigned)i, name.c_str(), (int)Long(p), (int)Long(p + 4), (int)Long(p + 8), (int)Long(p + 12),
                (int)Long(p + 16), (int)Long(p + 20), (int)Long(p + 24), (int)Long(p + 28), (int)Long(p + 32),
                (int)Long(p + 36), (int)Long(p + 40));
}

void PrintSection(const CFGINFO& cfg, int i) {
    const SECTINFO& s = cfg.sections[i];
    const SectionRow& row = kSections[i];
    std::printf("  [%2d] %s: %u x %u = %u bytes, default %d%s\n", i, row.title, (unsigned)s.count,
                (unsigned)s.entrySize, (unsigned)s.totalSize, (int)s.defaultEntry,
                s.fixup ? (s.fixup == FIXUP_PAPERIDS ? ", paper ids pending" : ", widening pending") : "");
    if (!s.hSection || !s.totalSize) return;
    auto* base = static_cast<const BYTE*>(GlobalLock(s.hSection));
    if (!base) return;
    const DWORD n = s.count, size = s.entrySize;
    switch (row.kind) {
    case WIDE:
    case ANSI:
        for (DWORD k = 0; k < n; k++) {
            const BYTE* slot = base + (size_t)k * size;
            std::string text = row.kind == WIDE ? WideEntry(slot, size) : AnsiEntry(slot, size);
            std::printf("      %s%2u %s\n", (LONG)k == s.defaultEntry && n > 1 ? "*" : " ", (unsigned)k,
                        text.c_str());
        }
        break;
    case WORDS:
        for (DWORD k = 0; k < n; k++) {
            WORD w;
            std::memcpy(&w, base + (size_t)k * size, 2);
            std::printf("       %2u %u\n", (unsigned)k, (unsigned)w);
        }
        break;
    case PAIRS:
        for (DWORD k = 0; k < n; k++)
            std::printf("       %2u %d x %d\n", (unsigned)k, (int)Long(base + 8 * k), (int)Long(base + 8 * k + 4));
        break;
    case DIMS:
        // Two 44-byte records per paper: the portrait run, then the landscape run.
        for (DWORD k = 0; k < 2 * n; k++)
            PrintDims(base + 44 * (size_t)k, k < n ? "portrait" : "landscape", k % n,
                      Label(cfg, SECT_PAPER_NAME, k % n));
        break;
    case CELLDESC:
        for (DWORD k = 0; k < n; k++) {
            const BYTE* p = base + 16 * (size_t)k;
            std::printf("       %2u %d x %d cells at %d\n", (unsigned)k, (int)Long(p), (int)Long(p + 4),
                        (int)Long(p + 12));
        }
        break;
    case CELLS:
        for (DWORD k = 0; k < s.totalSize; k += 16) {
            std::printf("      %5u", (unsigned)k);
            for (DWORD j = k; j < k + 16 && j < s.totalSize; j++) std::printf(" %3u", base[j]);
            std::printf("\n");
        }
        break;
    case EXTENTS: {
        DWORD resolutions = cfg.sections[SECT_RES_DPI].count;
        for (DWORD k = 0; k < 2 * n; k++) {
            DWORD e = k % n;
            std::printf("      %-9s %-12s %-14s %5d x %d\n", k < n ? "portrait" : "landscape",
                        resolutions ? Label(cfg, SECT_PAPER_NAME, e / resolutions).c_str() : "",
                        resolutions ? Label(cfg, SECT_RES_NAME, e % resolutions).c_str() : "",
                        (int)Long(base + 8 * k), (int)Long(base + 8 * k + 4));
        }
        break;
    }
    }
    GlobalUnlock(s.hSection);
}

void PrintHeader(const CFGINFO& cfg) {
    std::printf("header\n");
    std::printf("  %-22s %u\n", "version", (unsigned)cfg.version);
    std::printf("  %-22s %u\n", "printer language", (unsigned)cfg.language);
    std::printf("  %-22s 0x%04X\n", "emulation", (unsigned)cfg.emulation);
    std::printf("  %-22s 0x%02X\n", "language id", (unsigned)cfg.languageId);
    std::printf("  %-22s %d cpi\n", "font pitch", (int)cfg.fontPitch);
    std::printf("  %-22s 0x%08X\n", "flags", (unsigned)cfg.flags);
    std::printf("  %-22s %u ppm\n", "throughput", (unsigned)cfg.throughput);
    std::printf("  %-22s %u\n", "printer fonts", (unsigned)cfg.romFontCount);
    std::printf("  %-22s %d\n", "watermark font type", (int)cfg.wmFontType);
    std::printf("  %-22s %d (alias %d)\n", "custom page index", (int)cfg.custPaperIndex, (int)cfg.custAliasIndex);
    std::printf("  %-22s min %d x %d, max %d x %d, default %d x %d\n", "custom page size", (int)cfg.custMinWidth,
                (int)cfg.custMinHeight, (int)cfg.custMaxWidth, (int)cfg.custMaxHeight, (int)cfg.custDefaultWidth,
                (int)cfg.custDefaultHeight);
    LONG m[4], b[4];
    std::memcpy(m, cfg.custMargins, sizeof m);
    std::memcpy(b, cfg.custBleedMargins, sizeof b);
    std::printf("  %-22s left %d right %d top %d bottom %d\n", "custom margins", (int)m[0], (int)m[1], (int)m[2],
                (int)m[3]);
    std::printf("  %-22s left %d right %d top %d bottom %d\n", "full-bleed margins", (int)b[0], (int)b[1], (int)b[2],
                (int)b[3]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: narvo-pdd DESCRIPTION.pdd\n");
        return 2;
    }
    std::filesystem::path source(argv[1]);
    std::string dir = PLAT_MapPathA(kDriverDir);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const auto& entry :
         std::filesystem::directory_iterator(source.parent_path().empty() ? "." : source.parent_path(), ec)) {
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), dir + "/" + entry.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing, ec);
    }
    std::string windowsPath = std::string(kDriverDir) + "\\" + source.filename().string();
    std::u16string wpath = PLAT_Widen(windowsPath.c_str());

    HANDLE hPrinter = 0;
    if (!PLAT_InstallPrinter(kPrinter, u"FILE:", u"Narvo", wpath.c_str()) ||
        !OpenPrinterW(const_cast<LPWSTR>(kPrinter), &hPrinter, nullptr)) {
        std::fprintf(stderr, "narvo-pdd: cannot install a printer on %s\n", windowsPath.c_str());
        return 1;
    }
    HGLOBAL h = DDIStartup(0);
    auto* cfg = static_cast<CFGINFO*>(h ? GlobalLock(h) : nullptr);
    if (!cfg) {
        std::fprintf(stderr, "narvo-pdd: out of memory\n");
        ClosePrinter(hPrinter);
        return 1;
    }
    int rc = 0;
    if (!DDIReadPDDFile(hPrinter, h, cfg, wpath.c_str()) || !UpdateCfgInfo(cfg, hPrinter)) {
        std::fprintf(stderr, "narvo-pdd: %s: cannot be compiled\n", windowsPath.c_str());
        rc = 1;
    } else {
        std::printf("compiled configuration of %s\n", windowsPath.c_str());
        PrintHeader(*cfg);
        std::printf("sections\n");
        for (int i = 0; i < SECT_COUNT; i++) PrintSection(*cfg, i);
    }
    FreeSectionHandles(cfg->sections, SECT_COUNT);
    GlobalUnlock(h);
    GlobalFree(h);
    ClosePrinter(hPrinter);
    return rc;
}
