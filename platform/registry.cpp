// The system font list of the registry (winreg.h), built from fontconfig.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <map>
#include <string>
#include <vector>

#include "fontcfg.h"
#include "plat.h"
#include "winreg.h"
#include "winspool.h"

namespace {

// Answers registry calls for a single key, the system font list, from a snapshot taken when the
// key is opened. RegOpenKeyW has fontValues query fontconfig, link the files into the Windows
// fonts folder and return a sorted list, which it stores in g_keys under a new handle.
// RegEnumValueW then reads that list by index and RegCloseKey discards it, so indexes stay stable
// while a key is open and font changes show only after another open. g_lock guards the map alone.
constexpr char16_t kFontsKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// One registry value: name is the display name ending in " (TrueType)", and path is its data,
// normally a bare file name.
struct FontValue {
    std::u16string name;
    std::u16string path;
};

std::mutex g_lock;
std::map<HKEY, std::vector<FontValue>> g_keys;  // an open key and its values, read at open

// Only s is folded, so tail must be given in lower case: "A.TTF" matches ".ttf", but a tail of
// ".TTF" could match nothing.
bool endsWithNoCase(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower((unsigned char)s[s.size() - n + i]) != tail[i]) return false;
    return true;
}

// The file in the Windows fonts folder, as the system keeps its fonts: a
// link to the installed file (made once), and the value holds its name.
std::u16string installedName(const std::string& path) {
    namespace fs = std::filesystem;
    std::string base = fs::path(path).filename().string();
    WCHAR windows[MAX_PATH] = {};
    // Without a Windows directory there is nowhere to put the link, so the value carries the full
    // path instead of a bare name.
    if (!GetWindowsDirectoryW(windows, MAX_PATH)) return PLAT_Widen(path.c_str());
    std::u16string link = std::u16string(windows) + u"\\fonts\\" + PLAT_Widen(base.c_str());
    std::string native = PLAT_MapPath(link.c_str());
    std::error_code ec;
    fs::create_directories(fs::path(native).parent_path(), ec);
    // symlink_status looks at the link itself, so one whose target has gone still counts as
    // present. A failure only lands in ec; the name is returned regardless.
    if (!fs::exists(fs::symlink_status(native, ec))) fs::create_symlink(path, native, ec);
    return PLAT_Widen(base.c_str());
}

// The Windows core families and the free families fontconfig stands in
// for them with (metric-compatible), as an installed system lists them.
const char* const kCoreFamilies[] = {"Arial", "Times New Roman", "Courier New"};
const struct {
    const char* suffix;
    int weight;
    int slant;
} kCoreStyles[] = {{"", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN},
                   {" Bold", FC_WEIGHT_BOLD, FC_SLANT_ROMAN},
                   {" Italic", FC_WEIGHT_REGULAR, FC_SLANT_ITALIC},
                   {" Bold Italic", FC_WEIGHT_BOLD, FC_SLANT_ITALIC}};

void addCoreFamilies(std::vector<FontValue>* out) {
    for (const char* family : kCoreFamilies) {
        for (const auto& style : kCoreStyles) {
            FcPattern* p = FcPatternCreate();
            FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
            FcPatternAddInteger(p, FC_WEIGHT, style.weight);
            FcPatternAddInteger(p, FC_SLANT, style.slant);
            // Both substitutions must run before FcFontMatch: the first applies the configured
            // family aliases, the second fills in properties still unset.
            FcConfigSubstitute(nullptr, p, FcMatchPattern);
            FcDefaultSubstitute(p);
            FcResult r;
            FcPattern* m = FcFontMatch(nullptr, p, &r);
            FcChar8 *file = nullptr, *format = nullptr;
            // FcFontMatch returns the nearest font even when the family is absent, so the format
            // is checked here. The value is named after the requested family and style, not the
            // font that matched.
            if (m && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch &&
                FcPatternGetString(m, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                std::strcmp(reinterpret_cast<const char*>(format), "TrueType") == 0) {
                // file points into m, so it is copied and used before m is destroyed.
                std::string path(reinterpret_cast<const char*>(file));
                if (endsWithNoCase(path, ".ttf"))
                    out->push_back({PLAT_Widen((std::string(family) + style.suffix).c_str()) + u" (TrueType)",
                                    installedName(path)});
            }
            if (m) FcPatternDestroy(m);
            FcPatternDestroy(p);
        }
    }
}

// One value per TrueType file and face, sorted by name, each name once.
std::vector<FontValue> fontValues() {
    std::vector<FontValue> out;
    if (!fontcfg::Ready()) return out;
    std::vector<std::u16string> wanted;
    const bool narrowed = fontcfg::SettingFamilies(&wanted);
    FcPattern* all = FcPatternCreate();
    FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, FC_FULLNAME, FC_FILE, FC_FONTFORMAT, nullptr);
    // The empty pattern matches every font; if an allocation failed, fonts stays null and the loop
    // below is skipped.
    FcFontSet* fonts = all && fields ? FcFontList(nullptr, all, fields) : nullptr;
    for (int i = 0; fonts && i < fonts->nfont; i++) {
        FcPattern* f = fonts->fonts[i];
        FcChar8 *format = nullptr, *file = nullptr, *full = nullptr, *family = nullptr;
        if (FcPatternGetString(f, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
            std::strcmp(reinterpret_cast<const char*>(format), "TrueType") != 0)
            continue;
        if (FcPatternGetString(f, FC_FILE, 0, &file) != FcResultMatch) continue;
        std::string path(reinterpret_cast<const char*>(file));
        if (!endsWithNoCase(path, ".ttf") && !endsWithNoCase(path, ".ttc")) continue;
        if (FcPatternGetString(f, FC_FAMILY, 0, &family) != FcResultMatch) continue;
        std::u16string fam = PLAT_Widen(reinterpret_cast<const char*>(family));
        // When the settings name families, only fonts whose first family name matches one,
        // ignoring case, are kept, and the core families are left out too.
        if (narrowed &&
            std::none_of(wanted.begin(), wanted.end(),
                         [&](const std::u16string& w) { return lstrcmpiW(w.c_str(), fam.c_str()) == 0; }))
            continue;
        std::u16string name = FcPatternGetString(f, FC_FULLNAME, 0, &full) == FcResultMatch
                                  ? PLAT_Widen(reinterpret_cast<const char*>(full))
                                  : fam;
        out.push_back({name + u" (TrueType)", installedName(path)});
    }
    if (!narrowed) addCoreFamilies(&out);
    if (fonts) FcFontSetDestroy(fonts);
    if (fields) FcObjectSetDestroy(fields);
    if (all) FcPatternDestroy(all);
    // Equal names are ordered by path so that the removal below has a fixed outcome: of one name
    // with "a.ttf" and "b.ttf", "a.ttf" stays. std::unique compares neighbours only, so it relies
    // on this order.
    std::sort(out.begin(), out.end(), [](const FontValue& a, const FontValue& b) {
        int c = lstrcmpiW(a.name.c_str(), b.name.c_str());
        return c != 0 ? c < 0 : a.path < b.path;
    });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const FontValue& a, const FontValue& b) {
                              return lstrcmpiW(a.name.c_str(), b.name.c_str()) == 0;
                          }),
              out.end());
    return out;
}


}  // namespace

extern "C" {

PLATAPI LONG WINAPI RegOpenKeyW(HKEY key, LPCWSTR subKey, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = 0;
    if (key != HKEY_LOCAL_MACHINE || !subKey || lstrcmpiW(subKey, kFontsKey) != 0) return ERROR_FILE_NOT_FOUND;
    // Built before taking g_lock, so a slow font scan does not hold up calls on other open keys.
    std::vector<FontValue> values = fontValues();
    HKEY h = PLAT_NewHandle();
    std::lock_guard<std::mutex> l(g_lock);
    g_keys[h] = std::move(values);
    *result = h;
    return ERROR_SUCCESS;
}

PLATAPI LONG WINAPI RegCloseKey(HKEY key) {
    std::lock_guard<std::mutex> l(g_lock);
    // erase gives the number of entries removed, so closing a handle twice yields
    // ERROR_INVALID_HANDLE the second time.
    return g_keys.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

PLATAPI LONG WINAPI RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved,
                                  LPDWORD type, LPBYTE data, LPDWORD cbData) {
    if (!name || !cchName) return ERROR_INVALID_PARAMETER;
    FontValue v;
    {
        // The value is copied under the lock because another thread may close the key and destroy
        // its list while the buffers are being filled.
        std::lock_guard<std::mutex> l(g_lock);
        auto it = g_keys.find(key);
        if (it == g_keys.end()) return ERROR_INVALID_HANDLE;
        if (index >= it->second.size()) return ERROR_NO_MORE_ITEMS;
        v = it->second[index];
    }
    // The name is counted in characters and the data in bytes, both with terminator: "Arial
    // (TrueType)" needs 17 characters and "arial.ttf" needs 20 bytes. On success the name length
    // is returned without its terminator, 16 here, while the data size stays 20.
    const DWORD nameChars = (DWORD)v.name.size() + 1;
    const DWORD dataBytes = ((DWORD)v.path.size() + 1) * sizeof(WCHAR);
    const bool nameFits = *cchName >= nameChars, dataFits = !cbData || *cbData >= dataBytes;
    // If either buffer is short, neither is written and both needed sizes are reported, so the
    // caller can enlarge them and retry the same index.
    if (!nameFits || !dataFits) {
        *cchName = nameChars;
        if (cbData) *cbData = dataBytes;
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, v.name.c_str(), nameChars * sizeof(WCHAR));
    *cchName = nameChars - 1;
    if (type) *type = REG_SZ;
    // Data is copied only when cbData is given as well, since without it the buffer's size is
    // unknown.
    if (cbData) {
        if (data) std::memcpy(data, v.path.c_str(), dataBytes);
        *cbData = dataBytes;
    }
    return ERROR_SUCCESS;
}

}  // extern "C"
