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
#include "gditext.h"

namespace {

std::mutex g_lock;
std::set<HDC> g_dcs;

bool liveDC(HDC hdc) {
    {
        std::lock_guard<std::mutex> l(g_lock);
        if (g_dcs.count(hdc)) return true;
    }
    return PLAT_IsScreenDC(hdc);
}

// The styles of one family, as Windows enumerates a named family: each
// font with its weight, italic flag, full name and style name.
int enumFamilyStyles(LPCWSTR family, FONTENUMPROCW proc, LPARAM lParam) {
    if (!fontcfg::Ready()) return 1;
    std::string name = PLAT_Narrow(family);
    FcPattern* want = FcPatternCreate();
    FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* fields =
        FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_FONTFORMAT, nullptr);
    FcFontSet* fonts = want && fields ? FcFontList(nullptr, want, fields) : nullptr;
    // The family's fonts of normal width first (a condensed cut lists the
    // family too), then by style name: a fixed order whatever fontconfig's.
    std::vector<FcPattern*> order;
    for (int i = 0; fonts && i < fonts->nfont; i++) order.push_back(fonts->fonts[i]);
    auto key = [](FcPattern* f) {
        int width = FC_WIDTH_NORMAL;
        FcPatternGetInteger(f, FC_WIDTH, 0, &width);
        FcChar8* style = nullptr;
        FcPatternGetString(f, FC_STYLE, 0, &style);
        return std::make_pair(width != FC_WIDTH_NORMAL, std::string(style ? reinterpret_cast<const char*>(style) : ""));
    };
    std::stable_sort(order.begin(), order.end(), [&](FcPattern* a, FcPattern* b) { return key(a) < key(b); });
    int answer = 1;
    for (size_t i = 0; i < order.size() && answer; i++) {
        FcPattern* f = order[i];
        ENUMLOGFONTW elf{};
        lstrcpynW(elf.elfLogFont.lfFaceName, family, LF_FACESIZE);
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(f, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(f, FC_SLANT, 0, &slant);
        elf.elfLogFont.lfWeight = FcWeightToOpenType(weight);
        elf.elfLogFont.lfItalic = slant != FC_SLANT_ROMAN ? 1 : 0;
        FcChar8 *full = nullptr, *style = nullptr, *format = nullptr;
        if (FcPatternGetString(f, FC_FULLNAME, 0, &full) == FcResultMatch)
            lstrcpynW(elf.elfFullName, PLAT_Widen(reinterpret_cast<const char*>(full)).c_str(), 64);
        if (FcPatternGetString(f, FC_STYLE, 0, &style) == FcResultMatch)
            lstrcpynW(elf.elfStyle, PLAT_Widen(reinterpret_cast<const char*>(style)).c_str(), 32);
        bool trueType = FcPatternGetString(f, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                        std::string(reinterpret_cast<const char*>(format)) == "TrueType";
        TEXTMETRICW tm{};
        tm.tmWeight = elf.elfLogFont.lfWeight;
        tm.tmItalic = elf.elfLogFont.lfItalic ? 0xFF : 0;
        answer = proc(&elf.elfLogFont, &tm, trueType ? TRUETYPE_FONTTYPE : 0u, lParam);
    }
    if (fonts) FcFontSetDestroy(fonts);
    if (fields) FcObjectSetDestroy(fields);
    if (want) FcPatternDestroy(want);
    return answer;
}

struct Family {
    std::u16string name;
    DWORD type;
};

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
// TrueType when any of its entries is. A name ends at a NUL (a byte
// sequence that is no UTF-8 can widen to one); an empty name is no family.
void mergeFamilies(std::vector<Family>* families) {
    for (Family& f : *families) f.name = f.name.substr(0, f.name.find(u'\0'));
    families->erase(std::remove_if(families->begin(), families->end(), [](const Family& f) { return f.name.empty(); }),
                    families->end());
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
    if (family) return enumFamilyStyles(family, proc, lParam);
    std::vector<std::u16string> named;
    std::vector<Family> families;
    if (fontcfg::SettingFamilies(&named)) {
        for (const std::u16string& n : named) families.push_back({n, TRUETYPE_FONTTYPE});
    } else {
        families = fontconfigFamilies();
    }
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
