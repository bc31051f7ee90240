// Printer device contexts and font-family enumeration (wingdi.h).
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fontcfg.h"
#include "plat.h"
#include "printerstore.h"
#include "wingdi.h"

namespace {

std::mutex g_lock;
std::set<HDC> g_dcs;

bool liveDC(HDC hdc) {
    std::lock_guard<std::mutex> l(g_lock);
    return g_dcs.count(hdc) != 0;
}

struct Family {
    std::u16string name;
    DWORD type;
};

// The families of the setting: names between ';', blanks at either end
// dropped, empty names skipped.
std::vector<Family> settingFamilies(const char* list) {
    std::vector<Family> out;
    std::u16string all = PLAT_Widen(list);
    size_t at = 0;
    while (at <= all.size()) {
        size_t end = all.find(u';', at);
        if (end == std::u16string::npos) end = all.size();
        std::u16string name = all.substr(at, end - at);
        while (!name.empty() && name.back() == u' ') name.pop_back();
        size_t lead = name.find_first_not_of(u' ');
        name = lead == std::u16string::npos ? std::u16string() : name.substr(lead);
        if (!name.empty()) out.push_back({name, TRUETYPE_FONTTYPE});
        at = end + 1;
    }
    return out;
}

// Every family name of every font fontconfig knows; a family is TrueType
// when one of its fonts is a TrueType file.
std::vector<Family> fontconfigFamilies() {
    std::vector<Family> out;
    if (!fontcfg::Ready()) return out;
    FcPattern* all = FcPatternCreate();
    FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, nullptr);
    FcFontSet* fonts = all && fields ? FcFontList(nullptr, all, fields) : nullptr;
    for (int i = 0; fonts && i < fonts->nfont; i++) {
        FcChar8* format = nullptr;
        bool trueType = FcPatternGetString(fonts->fonts[i], FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                        std::string(reinterpret_cast<const char*>(format)) == "TrueType";
        FcChar8* family = nullptr;
        for (int k = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, k, &family) == FcResultMatch; k++)
            out.push_back({PLAT_Widen(reinterpret_cast<const char*>(family)), trueType ? TRUETYPE_FONTTYPE : 0u});
    }
    if (fonts) FcFontSetDestroy(fonts);
    if (fields) FcObjectSetDestroy(fields);
    if (all) FcPatternDestroy(all);
    return out;
}

// Sorted by name, each family once (names ignore case); a family is
// TrueType when any of its entries is.
void mergeFamilies(std::vector<Family>* families) {
    auto less = [](const Family& a, const Family& b) { return lstrcmpiW(a.name.c_str(), b.name.c_str()) < 0; };
    std::stable_sort(families->begin(), families->end(), less);
    std::vector<Family> out;
    for (const Family& f : *families) {
        if (!out.empty() && lstrcmpiW(out.back().name.c_str(), f.name.c_str()) == 0) {
            out.back().type |= f.type;
            continue;
        }
        out.push_back(f);
    }
    families->swap(out);
}

}  // namespace

extern "C" {

PLATAPI HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode) {
    if (!driver || lstrcmpiW(driver, u"WINSPOOL") != 0 || !device) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    spool::PrinterRecord rec;
    if (!*device || !spool::LoadPrinter(device, &rec)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return 0;
    }
    HDC hdc = PLAT_NewHandle();
    std::lock_guard<std::mutex> l(g_lock);
    g_dcs.insert(hdc);
    return hdc;
}

PLATAPI BOOL WINAPI DeleteDC(HDC hdc) {
    std::lock_guard<std::mutex> l(g_lock);
    if (g_dcs.erase(hdc) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// Windows gives each family once, with the face name cut to the logical
// font's field; the callers here look at the face name and the type flag.
PLATAPI int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR family, FONTENUMPROCW proc, LPARAM lParam) {
    if (!liveDC(hdc) || !proc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (family) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    const char* setting = std::getenv("NARVO_FONTFAMILIES");
    std::vector<Family> families = setting ? settingFamilies(setting) : fontconfigFamilies();
    mergeFamilies(&families);
    int answer = 1;
    for (const Family& f : families) {
        LOGFONTW lf{};
        lf.lfWeight = FW_NORMAL;
        size_t n = std::min(f.name.size(), (size_t)LF_FACESIZE - 1);
        std::copy(f.name.begin(), f.name.begin() + (long)n, lf.lfFaceName);
        TEXTMETRICW tm{};
        tm.tmWeight = FW_NORMAL;
        answer = proc(&lf, &tm, f.type, lParam);
        if (answer == 0) break;
    }
    return answer;
}

}  // extern "C"
