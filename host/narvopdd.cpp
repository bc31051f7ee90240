// narvo-pdd: compiles a printer description the way the driver does and
// shows the compiled configuration: the header fields, then all 53 sections
// entry by entry. The description, the files it includes and its plug-in
// are first copied into the driver directory under the platform root, where
// an installed printer keeps them, and a printer is installed on it so that
// the papers get their ids from the forms database; that printer is deleted
// again at the end, so that it is never listed among the user's printers.
// Every line the reader rejects is reported as FILE:LINE: what is wrong; a
// description that cannot be compiled says why.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/cfginfo.h"
#include "config/pdd.h"
#include "config/pddcache.h"
#include "host/print/hostjob.h"
#include "plat.h"
#include "platspool.h"

namespace {

// The same directory serves three ways: mapped to a native path it receives the copies, it
// prefixes the description path given to the compiler, and it prefixes the keys of Origins(). All
// three must agree, or ShownPath finds no origin and messages show the copy's path.
const char* kDriverDir = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";
// Every exit from main after the install attempt deletes the printer of this name, so a new early
// return there must do the same.
const char16_t* kPrinter = u"narvo-pdd";

// How PrintSection decodes the bytes of a section. WIDE, ANSI and WORDS step by the section's own
// entrySize; PAIRS and EXTENTS assume 8 bytes per record, CELLDESC 16 and DIMS 44, whatever
// entrySize says; CELLS is a plain run of bytes.
enum Kind { WIDE, ANSI, WORDS, PAIRS, DIMS, CELLDESC, CELLS, EXTENTS };

struct SectionRow {
    const char* title;
    Kind kind;
};

// The position of a row is its section index: PrintSection reads kSections[i] beside
// cfg.sections[i], so the rows must stay in the order of the SECT_ constants. A row left out would
// shift the titles and kinds after it, and the last row would become a null title of kind WIDE.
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

// Copied rather than read through a cast pointer, because p is a byte position in a section block
// and need not be aligned for a LONG.
LONG Long(const BYTE* p) {
    LONG v;
    std::memcpy(&v, p, 4);
    return v;
}

// Control characters (the orientation commands end in a line feed) are
// shown escaped.
std::string Printable(const std::u16string& w) {
    // Each entry has to stay on one output line, so line feed and carriage return become two
    // visible characters and other codes below 0x20 become a question mark.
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
    // The text ends at a zero character or at the end of the slot, so a completely filled slot
    // needs no terminator. The test asks for both bytes of a character: with size 5, k = 0 and 1
    // are read and the odd fifth byte is ignored.
    for (DWORD k = 0; 2 * k + 1 < size; k++) {
        char16_t c;
        std::memcpy(&c, slot + 2 * k, 2);
        if (!c) break;
        w += c;
    }
    return Printable(w);
}

std::string AnsiEntry(const BYTE* slot, DWORD size) {
    // Counts up to the first zero byte but no further than the slot, since a full slot may have no
    // terminator.
    DWORD n = 0;
    while (n < size && slot[n]) n++;
    std::u16string w(n, u'\0');
    // The length is passed explicitly because the slot may be unterminated. A length of 0 is an
    // error for this call, hence the test; an empty slot then gives an empty string.
    if (n) MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(slot), (int)n, w.data(), (int)n);
    return Printable(w);
}

// The text of entry i of a wide section, for labels; empty when absent.
std::string Label(const CFGINFO& cfg, int section, DWORD i) {
    const SECTINFO& s = cfg.sections[section];
    // PrintSection asks for labels by computed index, so a section that is absent or shorter than
    // expected must give an empty label rather than a read outside the block.
    if (!s.hSection || i >= s.count) return "";
    auto* base = static_cast<const BYTE*>(GlobalLock(s.hSection));
    if (!base) return "";
    // The text is copied out before the unlock, because the pointer into the block may be used
    // only while the lock is held.
    std::string out = WideEntry(base + (size_t)i * s.entrySize, s.entrySize);
    GlobalUnlock(s.hSection);
    return out;
}

// One record is eleven LONGs, 44 bytes: two for the size, one for the feed at offset 8, four for
// the area from offset 12 and four for the bleed from offset 28.
void PrintDims(const BYTE* p, const char* run, DWORD i, const std::string& name) {
    std::printf("      %-9s %2u %-12s %5d x %-5d feed %2d  area %5d %5d %5d %5d  bleed %5d %5d %5d %5d\n", run,
                (unsigned)i, name.c_str(), (int)Long(p), (int)Long(p + 4), (int)Long(p + 8), (int)Long(p + 12),
                (int)Long(p + 16), (int)Long(p + 20), (int)Long(p + 24), (int)Long(p + 28), (int)Long(p + 32),
                (int)Long(p + 36), (int)Long(p + 40));
}

// Prints the summary line for every section, even an empty one, then decodes the entries by the
// kind in kSections. The block stays locked during the switch, so a case must leave by break, not
// return, to reach the unlock at the end.
void PrintSection(const CFGINFO& cfg, int i) {
    const SECTINFO& s = cfg.sections[i];
    const SectionRow& row = kSections[i];
    std::printf("  [%2d] %s: %u x %u = %u bytes, default %d%s\n", i, row.title, (unsigned)s.count,
                (unsigned)s.entrySize, (unsigned)s.totalSize, (int)s.defaultEntry,
                s.fixup ? (s.fixup == FIXUP_PAPERIDS ? ", paper ids pending" : ", widening pending") : "");
    // A section without data has its summary line only.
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
            // The star marks the default entry, and only where there is a choice: a section with
            // one entry shows none.
            std::printf("      %s%2u %s\n", (LONG)k == s.defaultEntry && n > 1 ? "*" : " ", (unsigned)k,
                        text.c_str());
        }
        break;
    case WORDS:
        for (DWORD k = 0; k < n; k++) {
            WORD w;
            // Only the first two bytes of an entry are shown; the step between entries is still
            // entrySize.
            std::memcpy(&w, base + (size_t)k * size, 2);
            std::printf("       %2u %u\n", (unsigned)k, (unsigned)w);
        }
        break;
    case PAIRS:
        for (DWORD k = 0; k < n; k++)
            std::printf("       %2u %d x %d\n", (unsigned)k, (int)Long(base + 8 * k), (int)Long(base + 8 * k + 4));
        break;
    // The count n is the number of papers, while the block holds 2 * n records. With n = 3, k = 4
    // is a landscape record and k % n = 1 names the second paper.
    case DIMS:
        // Two 44-byte records per paper: the portrait run, then the landscape run.
        for (DWORD k = 0; k < 2 * n; k++)
            PrintDims(base + 44 * (size_t)k, k < n ? "portrait" : "landscape", k % n,
                      Label(cfg, SECT_PAPER_NAME, k % n));
        break;
    // Records of four LONGs: width, height, one at offset 8 that is not shown, and the position of
    // the cells at offset 12.
    case CELLDESC:
        for (DWORD k = 0; k < n; k++) {
            const BYTE* p = base + 16 * (size_t)k;
            std::printf("       %2u %d x %d cells at %d\n", (unsigned)k, (int)Long(p), (int)Long(p + 4),
                        (int)Long(p + 12));
        }
        break;
    case CELLS:
        // Rows of 16 bytes, each led by its offset, which can be matched with the "cells at"
        // values of the descriptors. The inner bound cuts the last row short: 20 bytes give a row
        // at 0 and a row at 16 with four values.
        for (DWORD k = 0; k < s.totalSize; k += 16) {
            std::printf("      %5u", (unsigned)k);
            for (DWORD j = k; j < k + 16 && j < s.totalSize; j++) std::printf(" %3u", base[j]);
            std::printf("\n");
        }
        break;
    case EXTENTS: {
        // The resolution varies fastest within each run. With 2 papers and 3 resolutions n is 6,
        // so k = 8 is landscape with e = 2: paper 0, resolution 2. A count of zero would make the
        // division and remainder invalid, so the labels are then left empty.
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

// ---- what the reader rejects ---------------------------------------------------------------------

// The lines of a description as the reader counts them: CR, LF, CR LF and
// LF CR each end one line.
std::vector<std::string> DescriptionLines(LPCWSTR windowsPath) {
    // The file is opened in binary mode so that no line end is translated before it is counted. A
    // file that cannot be opened gives no lines, and KeywordOfLine then returns "".
    std::vector<std::string> lines;
    std::ifstream f(PLAT_MapPath(windowsPath), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string text = ss.str();
    std::string line;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        lines.push_back(line);
        line.clear();
        // Only the opposite character is swallowed: CR LF is one end, but LF LF is two and leaves
        // an empty line between them, which keeps the numbering in step with the reader's.
        char other = c == '\r' ? '\n' : '\r';
        if (i + 1 < text.size() && text[i + 1] == other) i++;
    }
    // A last line without a line end still counts.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The keyword of line `number` of a description ("*Include:"), or "".
std::string KeywordOfLine(LPCWSTR windowsPath, LONG number) {
    // Each description is read once per process, on its first rejected line. This relies on main
    // having finished the copies before it compiles, because a later change to a file would not be
    // seen.
    static std::map<std::u16string, std::vector<std::string>> cache;
    auto it = cache.find(windowsPath);
    if (it == cache.end()) it = cache.emplace(windowsPath, DescriptionLines(windowsPath)).first;
    // Line numbers start at 1. Zero, a negative number or one past the end means there is no line
    // to quote.
    if (number < 1 || (size_t)number > it->second.size()) return "";
    const std::string& line = it->second[(size_t)number - 1];
    if (line.empty() || line[0] != '*') return "";
    // The colon stays part of the keyword, as the comparison with "*Include:" needs. If no blank
    // or tab follows, end is npos and substr takes the whole line.
    size_t end = line.find_first_of(" \t", 1);
    return line.substr(0, end);
}

// The copies in the driver directory by their Windows path (lower case),
// with the files they were copied from: messages name the user's files.
std::map<std::string, std::string>& Origins() {
    // Filled by main while it copies and read by ShownPath while the compiler reports, so the
    // copying must come first.
    static std::map<std::string, std::string> m;
    return m;
}

// Changes A to Z only, so bytes of other characters pass through untouched and the result does not
// depend on the locale. Both the keys and the lookups go through it, which makes the match ignore
// ASCII case.
std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

// A path that main did not copy is shown as it stands.
std::string ShownPath(LPCWSTR windowsPath) {
    std::string w = PLAT_Narrow(windowsPath);
    auto it = Origins().find(LowerAscii(w));
    return it == Origins().end() ? w : it->second;
}

// The reader's error hook: one line per rejected line, the code in words.
void ReportRejectedLine(const char* message, int code, LPCWSTR pddPath, LONG line, const char* module,
                        int sourceLine) {
    (void)message;
    (void)module;
    (void)sourceLine;
    // The error code does not say which keyword was at fault, so the line is looked up again in
    // the file. An include line needs its own wording, because the same codes mean something
    // different there.
    const std::string keyword = KeywordOfLine(pddPath, line);
    const bool include = keyword == "*Include:";
    std::string what;
    switch (code) {
    case PDD_ERR_SYNTAX:
        what = include ? "the file cannot be included (no file named, nested too deep, or a file that includes "
                         "itself); the line is ignored"
                       : "wrong syntax or a value that is not allowed; the line is ignored";
        break;
    case PDD_ERR_INVALID:
        what = "not a printer description: the first line must begin with \"*PDD-NRQ:\" or \"*PDD-Trellon:\"";
        break;
    case PDD_ERR_MEMORY: what = "out of memory"; break;
    case PDD_ERR_OPEN: what = include ? "the included file is missing or cannot be opened" : "cannot be opened"; break;
    case PDD_ERR_HALFTONE:
        what = "bad halftone cell: a cell that is not a number, or the matrix ends before all its cells; the line "
               "is ignored";
        break;
    default: what = "error " + std::to_string(code); break;
    }
    // PDD_ERR_INVALID concerns the file as a whole, so naming one line's keyword would mislead.
    if (!keyword.empty() && code != PDD_ERR_INVALID) what = keyword + " " + what;
    // Without a positive line number the message is about the file and carries no number.
    if (line > 0)
        std::fprintf(stderr, "%s:%d: %s\n", ShownPath(pddPath).c_str(), (int)line, what.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", ShownPath(pddPath).c_str(), what.c_str());
}

// Why a description that was read could not be compiled.
std::string CompileFailure(const PDDCOMPILEFAILURE& why) {
    // A missing mandatory section is the more precise reason, so it is tested before the parse
    // code.
    switch (why.missing) {
    case PDD_MISSING_RESOLUTIONS: return "no resolution is given (*Resolution)";
    case PDD_MISSING_PAPERS: return "no paper size is given (*PageSize, *PaperDimension)";
    case PDD_MISSING_INPUTSLOTS: return "no input slot is given (*InputSlot)";
    default: break;
    }
    switch (why.parseCode) {
    case PDD_ERR_INVALID: return "it is not a printer description";
    case PDD_ERR_OPEN: return "it cannot be opened";
    default: return "out of memory";
    }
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
    // Copied into local arrays to be read as four LONGs each, in the order left, right, top,
    // bottom.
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
        // Exit status: 2 for wrong usage, 1 when no configuration could be produced, 0 when it was
        // printed. Rejected lines alone do not change it, as they only reach stderr.
        return 2;
    }
    const std::string sourcePath = argv[1];
    std::filesystem::path source(sourcePath);
    std::string dir = PLAT_MapPathA(kDriverDir);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Only what the driver reads: the description, what it includes and its plug-in.
    std::vector<std::string> files = {sourcePath};
    for (const std::string& f : HOST_IncludedFiles(sourcePath)) files.push_back(f);
    const std::string plugIn = HOST_PlugInPath(sourcePath);
    // The plug-in is optional here: it joins the list only if the file exists.
    if (std::filesystem::is_regular_file(plugIn, ec)) files.push_back(plugIn);
    for (const std::string& f : files) {
        // Only the file name is kept, so all the copies lie side by side in the driver directory.
        std::filesystem::path to = std::filesystem::path(dir) / std::filesystem::path(f).filename();
        // The user may name a description that already lies in the driver directory. Copying a
        // file onto itself is an error, so that case is skipped; its origin is still recorded.
        if (!std::filesystem::equivalent(f, to, ec))
            std::filesystem::copy_file(f, to, std::filesystem::copy_options::overwrite_existing, ec);
        Origins()[LowerAscii(std::string(kDriverDir) + "\\" + to.filename().string())] = f;
    }
    std::string windowsPath = std::string(kDriverDir) + "\\" + source.filename().string();
    std::u16string wpath = PLAT_Widen(windowsPath.c_str());

    HANDLE hPrinter = 0;
    // If the install succeeds but the open fails, the printer already exists, which is why the
    // failure path deletes it too.
    if (!PLAT_InstallPrinter(kPrinter, u"FILE:", u"Narvo", wpath.c_str()) ||
        !OpenPrinterW(const_cast<LPWSTR>(kPrinter), &hPrinter, nullptr)) {
        std::fprintf(stderr, "narvo-pdd: cannot install a printer on %s\n", windowsPath.c_str());
        PLAT_DeletePrinter(kPrinter);
        return 1;
    }
    // A null handle and a failed lock both leave cfg null and share one error path.
    HGLOBAL h = DDIStartup(0);
    auto* cfg = static_cast<CFGINFO*>(h ? GlobalLock(h) : nullptr);
    if (!cfg) {
        std::fprintf(stderr, "narvo-pdd: out of memory\n");
        ClosePrinter(hPrinter);
        PLAT_DeletePrinter(kPrinter);
        return 1;
    }
    int rc = 0;
    PDDCOMPILEFAILURE why{};
    // Rejected lines are reported through the hook while this runs; why is used only when the call
    // fails as a whole. UpdateCfgInfo then completes the paper ids and names with the help of the
    // open printer, so it has to follow the compile and precede the printing.
    if (!DDICompilePDDFile(hPrinter, h, cfg, wpath.c_str(), ReportRejectedLine, &why)) {
        std::fprintf(stderr, "narvo-pdd: %s: cannot be compiled: %s\n", sourcePath.c_str(),
                     CompileFailure(why).c_str());
        rc = 1;
    } else if (!UpdateCfgInfo(cfg, hPrinter)) {
        std::fprintf(stderr, "narvo-pdd: %s: cannot be compiled: its paper ids and names could not be completed\n",
                     sourcePath.c_str());
        rc = 1;
    } else {
        std::printf("compiled configuration of %s\n", windowsPath.c_str());
        PrintHeader(*cfg);
        std::printf("sections\n");
        for (int i = 0; i < SECT_COUNT; i++) PrintSection(*cfg, i);
    }
    // Reached after success and failure alike. The sections are separate blocks whose handles are
    // stored in the record, so they are freed while cfg is still locked, and the record itself
    // goes last.
    FreeSectionHandles(cfg->sections, SECT_COUNT);
    GlobalUnlock(h);
    GlobalFree(h);
    ClosePrinter(hPrinter);
    PLAT_DeletePrinter(kPrinter);
    return rc;
}
