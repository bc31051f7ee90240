// What the font substitution tests share: a printer whose description file
// names its INI file (FONTS.INI), a record of that printer with a hand-made
// configuration of a given number of resident fonts, the host's families
// fixed through NARVO_FONTFAMILIES, and readers of the two stored lists.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ddi/fontsub.h"
#include "ddifixture.h"

namespace fstest {

using namespace dditest;

inline constexpr char16_t kPrinter[] = u"Font Printer";
inline constexpr char kHosts[] = "Arial;Courier New;Symbol;Times New Roman;Verdana;Wingdings";

// The sorted device faces of a printer with 45 resident fonts.
inline const std::vector<std::u16string> kFaces45 = {
    u"Albertus Extra Bold", u"Albertus Medium", u"Antique Olive", u"Arial",          u"CG Omega",
    u"CG Times",            u"Clarendon Condensed", u"Coronet", u"Courier",        u"Garamond",
    u"Letter Gothic",       u"Marigold",        u"Symbol",        u"Times New Roman", u"Univers",
    u"Univers Condensed",   u"Wingdings"};

inline int FaceIndex(const std::u16string& face) {
    for (size_t i = 0; i < kFaces45.size(); i++)
        if (kFaces45[i] == face) return (int)i;
    return -1;
}

class FontSubTest : public DdiTest {
protected:
    HANDLE hPrinter = 0;
    Rec* rec = nullptr;

    void SetUp() override {
        DdiTest::SetUp();
        ::setenv("NARVO_FONTFAMILIES", kHosts, 1);
        // A fresh printer has no printer data; its INI file starts empty.
        ASSERT_TRUE(PLAT_InstallPrinter(kPrinter, u"FILE:", u"Font Driver", u"C:\\DRV\\FONTS.PDD"));
        DRVINI_PutDevProfileString(kPrinter, u"SubFontCount", nullptr, nullptr);
        DRVINI_PutDevProfileString(kPrinter, u"SubFonts", nullptr, nullptr);
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &hPrinter, nullptr));
        PLAT_ResetSetPrinterDataCallCount();
    }
    void TearDown() override {
        delete rec;
        rec = nullptr;
        FreeFontSubTable(nullptr);
        if (hPrinter) ClosePrinter(hPrinter);
        ::unsetenv("NARVO_FONTFAMILIES");
        DdiTest::TearDown();
    }

    // The record of the printer, with a configuration of romFonts resident
    // fonts attached (the only record with a configuration).
    DRVDEVMODE* Record(DWORD romFonts = 45) {
        delete rec;
        rec = new Rec(0, kPrinter);
        // The configuration made here, not the one the cache holds.
        ModelCache_Shutdown();
        ModelConfig m;
        FillModel(m);
        m.cfg->romFontCount = romFonts;
        EXPECT_TRUE(Attach(*rec, m));
        (*rec)->hPrinter = hPrinter;
        return rec->p;
    }

    // Unloads the table, as a new process would start without one.
    void NewProcess() {
        FreeFontSubTable(rec ? rec->p : nullptr);
        ModelCache_Shutdown();
    }

    static void Hosts(const char* list) { ::setenv("NARVO_FONTFAMILIES", list, 1); }

    static std::u16string Ini(const char16_t* section, const char16_t* key) {
        WCHAR v[256] = {0};
        DRVINI_GetDevProfileString(kPrinter, section, key, u"<none>", v, 256);
        return Str(v);
    }
    static void PutIni(const char16_t* section, const char16_t* key, const char16_t* value) {
        ASSERT_TRUE(DRVINI_PutDevProfileString(kPrinter, section, key, value));
    }
    // The [SubFonts] pairs in the file's order.
    static std::vector<std::pair<std::u16string, std::u16string>> IniPairs() {
        WCHAR keys[4096] = {0};
        DRVINI_GetDevProfileString(kPrinter, u"SubFonts", nullptr, u"", keys, 4096);
        std::vector<std::pair<std::u16string, std::u16string>> out;
        for (const WCHAR* k = keys; *k; k += lstrlenW(k) + 1) out.push_back({Str(k), Ini(u"SubFonts", k)});
        return out;
    }

    // "TTSubstTable" as stored; present is false when there is no value.
    std::vector<BYTE> SubstTable(bool* present = nullptr) {
        DWORD type = 0, size = 0;
        LPBYTE data = DRVLIB_GetPrinterData(hPrinter, u"TTSubstTable", &type, &size);
        if (present) *present = data != nullptr;
        std::vector<BYTE> out;
        if (data) {
            EXPECT_EQ(type, (DWORD)REG_BINARY);
            out.assign(data, data + size);
            DRVLIB_FreeBlock(data);
        }
        return out;
    }
    // The rows of "TTSubstTable", each field read as a string.
    std::vector<std::pair<std::u16string, std::u16string>> SubstRows() {
        std::vector<BYTE> t = SubstTable();
        std::vector<std::pair<std::u16string, std::u16string>> out;
        for (size_t at = 0; at + sizeof(TTSUBSTENTRY) <= t.size(); at += sizeof(TTSUBSTENTRY)) {
            TTSUBSTENTRY e;
            std::memcpy(&e, &t[at], sizeof e);
            out.push_back({std::u16string(e.hostFace, wcsnlen16(e.hostFace)),
                           std::u16string(e.deviceFace, wcsnlen16(e.deviceFace))});
        }
        return out;
    }
    static size_t wcsnlen16(const WCHAR* s) {
        size_t n = 0;
        while (n < TTSUBST_FACECHARS && s[n]) n++;
        return n;
    }

    // The table's host faces and their device indices.
    std::vector<std::pair<std::u16string, int>> HostList() {
        std::vector<std::pair<std::u16string, int>> out;
        INT n = GetHostFontList(rec->p, nullptr, nullptr, nullptr);
        if (n <= 0) return out;
        std::vector<WCHAR> names((size_t)n * FS_FACECHARS);
        std::vector<INT> indices((size_t)n);
        GetHostFontList(rec->p, names.data(), indices.data(), nullptr);
        for (INT i = 0; i < n; i++) out.push_back({Str(&names[(size_t)i * FS_FACECHARS]), indices[(size_t)i]});
        return out;
    }
};

}  // namespace fstest
