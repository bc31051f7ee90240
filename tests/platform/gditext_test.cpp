// The screen context's text services and the registry's font list: what
// Windows answers for bad handles and short buffers, fonts realized from the
// installed files, a turned font's advances, and a named family's styles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "gditext.h"
#include "testutil.h"
#include "winreg.h"
#include "winspool.h"

namespace {

constexpr MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

struct Styles {
    std::vector<std::u16string> full;
    std::vector<LONG> weights;
};

int CALLBACK RecordStyle(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM p) {
    auto* s = reinterpret_cast<Styles*>(p);
    s->full.push_back(reinterpret_cast<const ENUMLOGFONTW*>(lf)->elfFullName);
    s->weights.push_back(lf->lfWeight);
    return 1;
}

TEST(GdiText, ScreenContextAndFonts) {
    EXPECT_EQ(GetDC((HANDLE)5), 0u);  // only the screen's
    HDC dc = GetDC(0);
    ASSERT_NE(dc, 0u);
    EXPECT_TRUE(PLAT_IsScreenDC(dc));
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    HFONT font = CreateFontW(-100, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, OUT_OUTLINE_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, VARIABLE_PITCH, u"DejaVu Sans");
    ASSERT_NE(font, 0u);
    HGDIOBJ system = SelectObject(dc, font);
    ASSERT_NE(system, 0u);  // every context starts with the system font
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
    EXPECT_FALSE(DeleteObject(system));

    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_GT(tm.tmAscent, 80);
    EXPECT_GT(tm.tmDescent, 10);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GT(tm.tmAveCharWidth, 20);

    // A positive height is the cell: the em is smaller.
    HFONT cell = CreateFontW(tm.tmHeight, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"DejaVu Sans");
    SelectObject(dc, cell);
    TEXTMETRICW tc{};
    ASSERT_TRUE(GetTextMetricsW(dc, &tc));
    EXPECT_NEAR(tc.tmHeight, tm.tmHeight, 2);
    SelectObject(dc, font);

    GLYPHMETRICS gm{};
    EXPECT_EQ(GetGlyphOutlineW(dc, 'H', GGO_METRICS, &gm, 0, nullptr, &kIdentity), 0u);
    EXPECT_GT(gm.gmCellIncX, 50);
    EXPECT_EQ(gm.gmCellIncY, 0);
    EXPECT_GT(gm.gmptGlyphOrigin.y, 60);  // the top of the H, above the baseline
    const DWORD size = GetGlyphOutlineW(dc, 'H', GGO_BITMAP, &gm, 0, nullptr, &kIdentity);
    ASSERT_NE(size, GDI_ERROR);
    EXPECT_EQ(size, ((gm.gmBlackBoxX + 31) / 32) * 4 * gm.gmBlackBoxY);
    std::vector<BYTE> bits(size);
    EXPECT_EQ(GetGlyphOutlineW(dc, 'H', GGO_BITMAP, &gm, size - 1, bits.data(), &kIdentity), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineW(dc, 'H', GGO_BITMAP, &gm, size, bits.data(), &kIdentity), size);
    EXPECT_EQ(bits[0] & 0x80, 0x80);  // the H's left stem starts the box
    EXPECT_EQ(GetGlyphOutlineW(dc, 'H', GGO_BITMAP, &gm, 0, nullptr, nullptr), GDI_ERROR);
    // A space has GDI's one-pixel box and no image.
    EXPECT_EQ(GetGlyphOutlineW(dc, ' ', GGO_BITMAP, &gm, 0, nullptr, &kIdentity), 0u);
    EXPECT_EQ(gm.gmBlackBoxX, 1u);
    EXPECT_GT(gm.gmCellIncX, 0);

    // A font turned by 90 degrees advances up the page (device y down).
    HFONT turned = CreateFontW(-100, 0, 900, 900, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"DejaVu Sans");
    SelectObject(dc, turned);
    GLYPHMETRICS gt{};
    EXPECT_EQ(GetGlyphOutlineW(dc, 'H', GGO_METRICS, &gt, 0, nullptr, &kIdentity), 0u);
    EXPECT_LE(std::abs(gt.gmCellIncX), 1);
    EXPECT_NEAR(gt.gmCellIncY, -gm.gmCellIncX - 0, 60);
    EXPECT_LT(gt.gmCellIncY, -50);

    SelectObject(dc, system);
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_TRUE(DeleteObject(cell));
    EXPECT_TRUE(DeleteObject(turned));
    EXPECT_FALSE(DeleteObject(font));

    // A named family's styles carry their full names and weights.
    Styles s;
    EXPECT_EQ(EnumFontFamiliesW(dc, u"DejaVu Sans", RecordStyle, reinterpret_cast<LPARAM>(&s)), 1);
    ASSERT_GE(s.full.size(), 2u);
    // Normal width first: the regular cut comes before the condensed one.
    size_t regular = s.full.size(), condensed = s.full.size();
    for (size_t i = s.full.size(); i-- > 0;) {
        if (s.full[i] == u"DejaVu Sans") regular = i;
        if (s.full[i] == u"DejaVu Sans Condensed") condensed = i;
    }
    ASSERT_LT(regular, s.full.size());
    EXPECT_EQ(s.weights[regular], 400);
    if (condensed < s.full.size()) EXPECT_LT(regular, condensed);
    bool bold = false;
    for (size_t i = 0; i < s.full.size(); i++) bold = bold || (s.full[i] == u"DejaVu Sans Bold" && s.weights[i] == 700);
    EXPECT_TRUE(bold);

    EXPECT_EQ(ReleaseDC(0, dc), 1);
    EXPECT_FALSE(PLAT_IsScreenDC(dc));
    EXPECT_EQ(ReleaseDC(0, dc), 0);
}

// The font list names each TrueType file under "<full name> (TrueType)"
// with its file in the Windows fonts folder, the core families among them.
TEST(GdiText, RegistryFontList) {
    HKEY key = 0;
    EXPECT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Other", &key), (LONG)ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", &key),
              (LONG)ERROR_SUCCESS);
    bool arial = false, dejavu = false;
    DWORD i = 0;
    for (;; i++) {
        WCHAR name[129];
        BYTE data[256];
        DWORD cch = 129, cb = sizeof data, type = 0;
        LONG r = RegEnumValueW(key, i, name, &cch, nullptr, &type, data, &cb);
        if (r == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(r, (LONG)ERROR_SUCCESS);
        EXPECT_EQ(type, REG_SZ);
        std::u16string n(name), file(reinterpret_cast<const WCHAR*>(data));
        EXPECT_EQ(file.find(u'/'), std::u16string::npos);
        if (n == u"Arial (TrueType)") arial = true;
        if (n == u"DejaVu Sans (TrueType)") {
            dejavu = file == u"DejaVuSans.ttf";
            WCHAR windows[MAX_PATH];
            ASSERT_TRUE(GetWindowsDirectoryW(windows, MAX_PATH));
            HANDLE h = CreateFileW((std::u16string(windows) + u"\\fonts\\" + file).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
            EXPECT_NE(h, INVALID_HANDLE_VALUE);
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        }
    }
    EXPECT_GT(i, 3u);
    EXPECT_TRUE(arial);
    EXPECT_TRUE(dejavu);
    // A name buffer too small: the size needed.
    WCHAR tiny[2];
    DWORD cch = 2;
    EXPECT_EQ(RegEnumValueW(key, 0, tiny, &cch, nullptr, nullptr, nullptr, nullptr), (LONG)ERROR_MORE_DATA);
    EXPECT_GT(cch, 2u);
    EXPECT_EQ(RegCloseKey(key), (LONG)ERROR_SUCCESS);
    EXPECT_EQ(RegEnumValueW(key, 0, tiny, &cch, nullptr, nullptr, nullptr, nullptr), (LONG)ERROR_INVALID_HANDLE);
}

}  // namespace
