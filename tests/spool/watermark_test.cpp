// Watermarks: the parameter sources, the colour conversion, the font's name,
// the commands that print the text, and the outline font's file lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "plugins/testplugin/testplugin.h"
#include "shared/pclxl/xltables.h"
#include "spool/watermark.h"
#include "spool/wmfont.h"
#include "../shared/truetype/ttbuild.h"
#include "spoolfix.h"
#include "testutil.h"

using namespace dditest;
using namespace spltest;

namespace {

WATERMARKINFO Mark(const char16_t* text, LONG angle, LONG size = 72) {
    WATERMARKINFO wm{};
    std::memcpy(wm.text, text, (std::char_traits<char16_t>::length(text) + 1) * sizeof(WCHAR));
    std::memcpy(wm.face, u"Arial", sizeof u"Arial");
    wm.angle = angle;
    wm.size = size;
    wm.weight = 400;
    return wm;
}

const XLItem* FirstOp(const XLStream& s, uint8_t op) {
    for (const XLItem* it : s.operators())
        if (it->op == op) return it;
    return nullptr;
}

}  // namespace

TEST(WatermarkColour, HslTable) {
    struct Case {
        LONG hue, saturation, lightness, red, green, blue;
    } cases[] = {
        {0, 50, 0, 255, 0, 0},
        {0, 50, 50, 255, 188, 188},  // lightness limited to 0.87
        {0, -50, 0, 127, 127, 127},
        {200, -50, 0, 127, 127, 127},  // no saturation: any hue is gray
        {120, 50, 0, 0, 255, 0},
        {240, 50, 0, 0, 0, 255},
        {480, 50, 0, 0, 255, 0},  // hues wrap at 360
    };
    for (const Case& c : cases) {
        LONG r = -1, g = -1, b = -1;
        hsl_to_rgb(c.hue, (c.saturation + 50) / 100.0, (c.lightness + 50) / 100.0, &r, &g, &b);
        EXPECT_EQ(r, c.red) << c.hue << "," << c.saturation << "," << c.lightness;
        EXPECT_EQ(g, c.green) << c.hue << "," << c.saturation << "," << c.lightness;
        EXPECT_EQ(b, c.blue) << c.hue << "," << c.saturation << "," << c.lightness;
    }
}

TEST(WatermarkIni, ParseTable) {
    struct Case {
        const char16_t* value;
        bool valid;
    } cases[] = {
        {u"100,-200,0,240,50,0,450,700,0,72,Arial,SAMPLE", true},
        {u"100,-200,0,240,50,0,450,700,0,72,Arial", false},               // 11 fields
        {u"100,-200,0,240,,50,0,450,700,0,72,Arial,SAMPLE", true},       // an empty field is skipped
        {u"100,,0,240,50,0,450,700,0,72,Arial,SAMPLE", false},            // ... so only 11 remain
        {u"0,0,0,0,0,0,0,400,0,10,ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF,T", true},   // 32-character face
        {u"0,0,0,0,0,0,0,400,0,10,ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFG,T", false}, // 33 characters
        {u"0,0,0,0,0,0,0,400,0,10,F,12345678901234567890123456789012345678901234567890", true},
        {u"0,0,0,0,0,0,0,400,0,10,F,123456789012345678901234567890123456789012345678901", false},
        {u"", false},
    };
    for (const Case& c : cases) {
        WATERMARKINFO wm{};
        EXPECT_EQ(ParseWaterMarks(c.value, &wm) != FALSE, c.valid) << PLAT_Narrow(c.value);
    }
    WATERMARKINFO wm{};
    ASSERT_TRUE(ParseWaterMarks(u"100,-200,0,240,50,0,450,700,0,72,Arial,SAMPLE", &wm));
    EXPECT_EQ(wm.xOffset, 100);
    EXPECT_EQ(wm.yOffset, -200);
    EXPECT_EQ(wm.hue, 240);
    EXPECT_EQ(wm.saturation, 50);
    EXPECT_EQ(wm.angle, 450);
    EXPECT_EQ(wm.weight, 700);
    EXPECT_EQ(wm.size, 72);
    EXPECT_EQ(Str(wm.face), u"Arial");
    EXPECT_EQ(Str(wm.text), u"SAMPLE");
}

class WatermarkName : public SpoolOut {};

TEST_F(WatermarkName, FontNamePadding) {
    SplJob j;
    EXPECT_STREQ(GetWMFontName(j.umpd, "WaterMarkFnt"), "WaterMarkFnt0000");
    EXPECT_STREQ(GetWMFontName(j.umpd, "ABCDEFGHIJKLMNOPQRS"), "ABCDEFGHIJKLMNOP");
}

class WatermarkSources : public SpoolOut {};

// The per-printer INI file decides when the plug-in does not answer; values
// that do not parse are not counted; without it the shared file serves.
TEST_F(WatermarkSources, IniFileNumbersOnlyValidValues) {
    ASSERT_TRUE(InstallSample(u"WM Ini Printer"));
    Rec r(0, u"WM Ini Printer");
    r->watermark = 2;
    WATERMARKINFO wm{};
    EXPECT_EQ(OLD_GetWaterMarkInfo(r.p, &wm), 0);  // no file at all

    ASSERT_TRUE(WritePrivateProfileStringW(u"Watermarks", u"a", u"0,0,0,0,50,0,0,400,0,20,Arial,FIRST",
                                           u"NRWMARK.INI"));
    r->watermark = 1;
    ASSERT_EQ(OLD_GetWaterMarkInfo(r.p, &wm), 1);
    EXPECT_EQ(Str(wm.text), u"FIRST");
    EXPECT_EQ(wm.red, 255);

    ASSERT_TRUE(WritePrivateProfileStringW(u"Watermarks", u"one", u"1,2,0,0,50,0,0,400,0,20,Arial", u"sample.INI"));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Watermarks", u"two", u"1,2,0,0,-50,0,0,400,0,20,Arial,SECOND",
                                           u"sample.INI"));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Watermarks", u"three", u"3,4,0,0,50,50,900,700,255,30,Times,THIRD",
                                           u"sample.INI"));
    r->watermark = 1;
    ASSERT_EQ(OLD_GetWaterMarkInfo(r.p, &wm), 1);  // the printer's own file now
    EXPECT_EQ(Str(wm.text), u"SECOND");
    EXPECT_EQ(wm.red, 127);
    r->watermark = 2;
    ASSERT_EQ(OLD_GetWaterMarkInfo(r.p, &wm), 1);
    EXPECT_EQ(Str(wm.text), u"THIRD");
    EXPECT_EQ(wm.angle, 900);
    EXPECT_EQ(wm.italic, 0xFF);
    EXPECT_EQ(wm.green, 188);
    r->watermark = 3;
    EXPECT_EQ(OLD_GetWaterMarkInfo(r.p, &wm), 0);
    r->watermark = 0;
    EXPECT_EQ(GetWaterMarkInfo(r.p, &wm, nullptr), 0);
}

// The plug-in's parameters are limited to their ranges.
TEST_F(WatermarkSources, PluginValuesAreClamped) {
    const std::string tp = std::string(NARVO_BIN_DIR) + "/plugins/tpfull.DLL";
    if (!std::filesystem::exists(tp)) GTEST_SKIP() << "the test plug-ins are not built";
    const std::string folder = "C:\\MODELS\\WMSPL";
    WriteNativeFile(RootPath((std::string(kDriverDir) + "\\sampleinc.pdd").c_str()), ReadSample("sampleinc.pdd"));
    WriteNativeFile(RootPath((folder + "\\wm.pdd").c_str()), ReadSample("sample.pdd"));
    std::filesystem::copy_file(tp, RootPath((folder + "\\wm.DLL").c_str()),
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(
        PLAT_InstallPrinter(u"WM Spl Printer", u"FILE:", u"WM Driver", W((folder + "\\wm.pdd").c_str()).c_str()));
    HMODULE plugin = LoadLibraryW(W((folder + "\\wm.DLL").c_str()).c_str());
    ASSERT_NE(plugin, 0u);
    auto setWatermark = reinterpret_cast<PFN_TP_SetWatermark>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(plugin, "TP_SetWatermark")));
    ASSERT_NE(setWatermark, nullptr);
    {
        Printer prn(u"WM Spl Printer");
        Rec r(ENV_MakePrinterDefaults(prn.h));
        ASSERT_NE(r.p, nullptr);
        r->watermark = 1;
        TPWATERMARK in{};
        std::memcpy(in.text, u"HOOK", sizeof u"HOOK");
        std::memcpy(in.face, u"Courier New Extra Long Family Name Beyond 32", sizeof u"Courier New Extra Long Family Name Beyond 32");
        in.style = 3;
        in.weight = -1;
        in.size = 3;
        in.angle = 4000;
        in.red = 300;
        in.green = -4;
        in.blue = 77;
        in.x = 10;
        in.y = -20;
        in.flags = 1;
        setWatermark(&in);
        WATERMARKINFO wm{};
        DWORD flags = 0;
        ASSERT_EQ(GetWaterMarkInfo(r.p, &wm, &flags), 1);
        EXPECT_EQ(Str(wm.text), u"HOOK");
        EXPECT_EQ(Str(wm.face).size(), 32u);
        EXPECT_EQ(wm.weight, 700);
        EXPECT_EQ(wm.italic, 0xFF);
        EXPECT_EQ(wm.size, 6);
        EXPECT_EQ(wm.angle, 3599);
        EXPECT_EQ(wm.red, 255);
        EXPECT_EQ(wm.green, 0);
        EXPECT_EQ(wm.blue, 77);
        EXPECT_EQ(wm.xOffset, 10);
        EXPECT_EQ(wm.yOffset, -20);
        EXPECT_EQ(flags, 1u);
        in.style = 0;
        in.size = 2000;
        setWatermark(&in);
        ASSERT_EQ(GetWaterMarkInfo(r.p, &wm, &flags), 1);
        EXPECT_EQ(wm.weight, 400);
        EXPECT_EQ(wm.italic, 0);
        EXPECT_EQ(wm.size, 999);
    }
    FreeLibrary(plugin);
}

class WatermarkCommands : public SpoolOut {};

// The Text operator carries X spacing along a level or upside-down line, Y
// spacing along an upright one, and both at any other angle.
TEST_F(WatermarkCommands, SpacingFollowsTheAngle) {
    struct Case {
        LONG angle;
        bool x, y;
    } cases[] = {{0, true, false}, {1800, true, false}, {900, false, true}, {2700, false, true}, {450, true, true}};
    for (const Case& c : cases) {
        SplJob j;
        WATERMARKINFO wm = Mark(u"AB", c.angle);
        const LONG xs[2] = {30, 31}, ys[2] = {-30, -31};
        size_t mark = j.out().size();
        ASSERT_EQ(PCLXL_SendWaterMarkCommands(j.umpd, 0, &wm, 0, FALSE, FALSE, 100, 200, 5, 6, 2, xs, ys), 1);
        XLStream s = XL_Parse(j.since(mark), true);
        EXPECT_TRUE(s.errors.empty());
        const XLItem* text = FirstOp(s, XLOP_Text);
        ASSERT_NE(text, nullptr) << c.angle;
        EXPECT_EQ(text->attr(XLA_XSpacingData) != nullptr, c.x) << c.angle;
        EXPECT_EQ(text->attr(XLA_YSpacingData) != nullptr, c.y) << c.angle;
        const XLItem* cursor = FirstOp(s, XLOP_SetCursor);
        ASSERT_NE(cursor, nullptr);
        const XLAttr* at = cursor->attr(XLA_Point);
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(at->value.v, (std::vector<double>{105, 206}));
        const XLItem* font = FirstOp(s, XLOP_SetFont);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->attr(XLA_FontName)->value.bytes, "WaterMarkFnt0000");
        EXPECT_EQ(font->num(XLA_CharSize), 600.0);  // 72 points at 600 dpi
        EXPECT_EQ(font->num(XLA_SymbolSet), 629.0);
        // An outline font turns its characters; the colour is reset last.
        EXPECT_EQ(FirstOp(s, XLOP_SetCharAngle) != nullptr, true);
    }
}

// Colour watermarks paint through the 16 x 16 pattern brush with the
// watermark's colour and white as the palette.
TEST_F(WatermarkCommands, ColourPatternBrush) {
    SplJob j([](ModelConfig&) {});
    j.dm->emulation = 4 | 0x8000;
    WATERMARKINFO wm = Mark(u"X", 0);
    wm.red = 0x11;
    wm.green = 0x22;
    wm.blue = 0x33;
    const LONG xs[1] = {10}, ys[1] = {0};
    size_t mark = j.out().size();
    ASSERT_EQ(PCLXL_SendWaterMarkCommands(j.umpd, 0, &wm, 0, TRUE, FALSE, 0, 0, 0, 0, 1, xs, ys), 1);
    XLStream s = XL_Parse(j.since(mark), true);
    const XLItem* palette = FirstOp(s, XLOP_SetColorSpace);
    ASSERT_NE(palette, nullptr);
    ASSERT_NE(palette->attr(XLA_PaletteData), nullptr);
    EXPECT_EQ(palette->attr(XLA_PaletteData)->value.bytes, std::string("\x11\x22\x33\xFF\xFF\xFF", 6));
    const XLItem* begin = FirstOp(s, XLOP_BeginRastPattern);
    ASSERT_NE(begin, nullptr);
    EXPECT_EQ(begin->num(XLA_PatternDefineID), 2.0);
    const XLItem* rows = FirstOp(s, XLOP_ReadRastPattern);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->data.size(), 64u);
    const unsigned char expect[16][2] = {{0xF0, 0xF0}, {0xE0, 0xE0}, {0x0E, 0x0F}, {0x0F, 0x0F}, {0x0F, 0x0F},
                                         {0x0E, 0x0E}, {0xF0, 0xF0}, {0xF0, 0xF0}, {0xF0, 0xF0}, {0xE0, 0xE0},
                                         {0x0F, 0x0F}, {0x0F, 0x0F}, {0x0F, 0x0F}, {0x0E, 0x0E}, {0xF0, 0xF0},
                                         {0xF0, 0xF0}};
    for (int r = 0; r < 16; r++) {
        EXPECT_EQ((unsigned char)rows->data[r * 4], expect[r][0]) << r;
        EXPECT_EQ((unsigned char)rows->data[r * 4 + 1], expect[r][1]) << r;
        EXPECT_EQ(rows->data[r * 4 + 2], 0) << r;
        EXPECT_EQ(rows->data[r * 4 + 3], 0) << r;
    }
    const XLItem* rop = FirstOp(s, XLOP_SetROP);
    ASSERT_NE(rop, nullptr);
    EXPECT_EQ(rop->num(XLA_ROP3), 252.0);
    // A bitmap font is drawn turned already: no character angle.
    EXPECT_EQ(FirstOp(s, XLOP_SetCharAngle), nullptr);
}

class WatermarkDispatch : public SpoolOut {};

TEST_F(WatermarkDispatch, ByPrinterLanguage) {
    SplJob j;
    j.dm->watermark = 1;
    j.dm->emulation = 0x10;  // PostScript: nothing drawn, success
    EXPECT_EQ(DrawWaterMark(j.umpd), 1);
    EXPECT_EQ(DownloadWaterMarkFont(j.umpd), 1);
    EXPECT_EQ(DeleteWaterMarkFont(j.umpd), 1);
    // Drawing objects: the printer has a context, but nothing takes the
    // objects here, so the watermark fails; without a context nothing is
    // drawn and that is no failure.
    j.dm->emulation = 8 | 0x4000;
    EXPECT_EQ(DrawWaterMark(j.umpd), 0);
    WCHAR device[CCHDEVICENAME];
    std::memcpy(device, j.dm->dm.dmDeviceName, sizeof device);
    std::memcpy(j.dm->dm.dmDeviceName, u"No Such Printer", sizeof u"No Such Printer");
    EXPECT_EQ(DrawWaterMark(j.umpd), 1);
    std::memcpy(j.dm->dm.dmDeviceName, device, sizeof device);
    j.dm->emulation = 0x20;  // unknown
    EXPECT_EQ(DrawWaterMark(j.umpd), 0);
    EXPECT_EQ(DownloadWaterMarkFont(j.umpd), 0);
    EXPECT_EQ(DeleteWaterMarkFont(j.umpd), 0);
    j.dm->emulation = 4;
    size_t mark = j.out().size();
    EXPECT_EQ(DeleteWaterMarkFont(j.umpd), 1);
    XLStream s = XL_Parse(j.since(mark), true);
    const XLItem* remove = FirstOp(s, XLOP_RemoveFont);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->attr(XLA_FontName)->value.bytes, "WaterMarkFnt0000");
    WM_FreeJobState(j.umpd);
}

// The font is made again only when the page's turn on the sheet changes
// under N-up.
TEST_F(WatermarkDispatch, RefreshOnTurnUnderNup) {
    SplJob j;
    LONG last = 0;
    j.layout().nupCount = -1;
    j.layout().rotationIndex = 1;
    EXPECT_EQ(WM_RefreshFont(j.umpd, &last, 1), 0);
    j.layout().nupCount = 2;
    EXPECT_EQ(WM_RefreshFont(j.umpd, &last, 1), 1);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(WM_RefreshFont(j.umpd, &last, 1), 0);
    EXPECT_EQ(WM_IsRefreshable(j.umpd), 1);
}

// The outline font's file: Marlett without the registry, a face by its
// value in the font list, a face the list does not name found inside a
// file, and Arial for a face that is not installed.
class WatermarkFontFile : public SpoolOut {};

TEST_F(WatermarkFontFile, RegistryLookup) {
    SplJob j;
    WCHAR path[MAX_PATH];
    DWORD offset = 99;
    WATERMARKINFO wm = Mark(u"X", 0);
    std::memcpy(wm.face, u"marlett", sizeof u"marlett");
    ASSERT_TRUE(PCLGetWmarkNameFromRegistry(j.umpd, path, MAX_PATH, &wm, &offset));
    EXPECT_TRUE(Str(path).size() > 12 && Str(path).substr(Str(path).size() - 18) == u"\\fonts\\Marlett.ttf");
    EXPECT_EQ(offset, 0u);

    std::memcpy(wm.face, u"DejaVu Sans", sizeof u"DejaVu Sans");
    ASSERT_TRUE(PCLGetWmarkNameFromRegistry(j.umpd, path, MAX_PATH, &wm, &offset));
    HANDLE h = TTF_OpenFile(path);
    ASSERT_NE(h, 0u);
    DWORD dir = 1;
    EXPECT_TRUE(TTF_CheckFaceName(h, u"dejavu sans", &dir)) << PLAT_Narrow(path);
    EXPECT_EQ(dir, 0u);
    CloseHandle(h);

    // A bold watermark takes the face's bold file.
    wm.weight = 700;
    ASSERT_TRUE(PCLGetWmarkNameFromRegistry(j.umpd, path, MAX_PATH, &wm, &offset));
    h = TTF_OpenFile(path);
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(TTF_CheckFaceName(h, u"DejaVu Sans Bold", &dir)) << PLAT_Narrow(path);
    CloseHandle(h);
    wm.weight = 400;

    std::memcpy(wm.face, u"No Such Face Anywhere", sizeof u"No Such Face Anywhere");
    ASSERT_TRUE(PCLGetWmarkNameFromRegistry(j.umpd, path, MAX_PATH, &wm, &offset));
    EXPECT_EQ(Str(wm.face), u"Arial");
    EXPECT_EQ(TTF_Extension(u"a.TTF"), 1);
    EXPECT_EQ(TTF_Extension(u"a.ttc"), 2);
    EXPECT_EQ(TTF_Extension(u"a.otf"), 0);
}

// The bitmap font's header: 24 bytes with the device resolution.
TEST_F(WatermarkCommands, BitmapFontHeaderBytes) {
    SplJob j;
    size_t mark = j.out().size();
    ASSERT_TRUE(SelectBitmapWaterMarkFont(j.umpd));
    XLStream s = XL_Parse(j.since(mark), true);
    EXPECT_EQ(s.opNames(), "BeginFontHeader ReadFontHeader EndFontHeader");
    const XLItem* begin = FirstOp(s, XLOP_BeginFontHeader);
    ASSERT_NE(begin, nullptr);
    EXPECT_EQ(begin->attr(XLA_FontName)->value.bytes, "WaterMarkFnt0000");
    const XLItem* read = FirstOp(s, XLOP_ReadFontHeader);
    ASSERT_NE(read, nullptr);
    const unsigned char expect[24] = {0x00, 0x00, 0x02, 0x75, 0xFE, 0x00, 0x01, 0x00, 'B',  'R',  0x00, 0x00,
                                      0x00, 0x04, 0x02, 0x58, 0x02, 0x58, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(read->data, std::string(reinterpret_cast<const char*>(expect), 24));
    // A page turned on an N-up sheet turns the font.
    j.layout().nupCount = 2;
    j.layout().rotationIndex = 1;
    j.layout().psi.orientation = 2;
    mark = j.out().size();
    ASSERT_TRUE(SelectBitmapWaterMarkFont(j.umpd));
    s = XL_Parse(j.since(mark), true);
    read = FirstOp(s, XLOP_ReadFontHeader);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->data[1], 1);
}

// The text starts from the centre of the printable area moved by the
// offset: 720 units of offset move it by the resolution.
TEST_F(WatermarkCommands, PositionFollowsTheOffset) {
    SplJob j;
    PAPERFORMAT pf{};
    pf.printableWidth = 5760;  // 8 inches
    pf.printableHeight = 7200;
    std::memcpy(j.umpd->paperFormat, &pf, sizeof pf);
    j.dm->watermark = 1;
    WATERMARKINFO* wm = WM_Info(j.umpd);
    ASSERT_NE(wm, nullptr);
    *wm = Mark(u"MID", 0, 40);
    std::memcpy(wm->face, u"DejaVu Sans", sizeof u"DejaVu Sans");
    auto cursor = [&](LONG x, LONG y) {
        wm->xOffset = x;
        wm->yOffset = y;
        size_t mark = j.out().size();
        EXPECT_EQ(COMWM_DrawWaterMark(j.umpd), 1);
        XLStream s = XL_Parse(j.since(mark), true);
        const XLItem* c = FirstOp(s, XLOP_SetCursor);
        return c && c->attr(XLA_Point) ? c->attr(XLA_Point)->value.v : std::vector<double>{};
    };
    std::vector<double> centre = cursor(0, 0), moved = cursor(720, -360);
    ASSERT_EQ(centre.size(), 2u);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0] - centre[0], 600);
    EXPECT_EQ(moved[1] - centre[1], -300);
    // Centred: the start lies left of the centre (2400, 3000) by half the text.
    EXPECT_LT(centre[0], 2400);
    EXPECT_GT(centre[0], 2000);
    // First page only: nothing after page 1.
    j.dm->watermarkFirstPageOnly = 1;
    j.umpd->pageCount = 2;
    size_t mark = j.out().size();
    EXPECT_EQ(COMWM_DrawWaterMark(j.umpd), 0);
    EXPECT_EQ(j.since(mark), "");
    WM_FreeJobState(j.umpd);
}

// ---- the outline font from a hand-built file --------------------------------------------------------

namespace {

// The hand-built face as the system's Marlett, which the lookup takes
// without the font list: A is glyph 1, B the composite glyph 3 (of glyphs
// 1 and 2), the space the empty glyph 2.
std::string InstallMarlett(const ttbuild::Bytes& file) {
    WCHAR windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    std::string path = PLAT_MapPath((std::u16string(windows) + u"\\fonts\\Marlett.ttf").c_str());
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteNativeFile(path, std::string(file.begin(), file.end()));
    return path;
}

ttbuild::Face TestFace() {
    ttbuild::Face f;
    f.setCmap(1, {{0x20, 0x20, (uint16_t)(2 - 0x20), 0},
                  {0x41, 0x41, (uint16_t)(1 - 0x41), 0},
                  {0x42, 0x42, (uint16_t)(3 - 0x42), 0},
                  {0xFFFF, 0xFFFF, 1, 0}});
    return f;
}

}  // namespace

TEST_F(WatermarkCommands, OutlineFontHeaderAndCharacters) {
    InstallMarlett(TestFace().file());
    SplJob j;
    j.dm->watermark = 1;
    WATERMARKINFO* wm = WM_Info(j.umpd);
    *wm = Mark(u"AA B", 0);
    std::memcpy(wm->face, u"Marlett", sizeof u"Marlett");
    size_t mark = j.out().size();
    ASSERT_EQ(PCLXL_DownloadOutlineWaterMarkFont(j.umpd), 1);
    XLStream s = XL_Parse(j.since(mark), true);
    EXPECT_TRUE(s.errors.empty());
    EXPECT_EQ(s.opNames(), "BeginFontHeader ReadFontHeader EndFontHeader BeginChar ReadChar ReadChar EndChar");
    const XLItem* header = FirstOp(s, XLOP_ReadFontHeader);
    ASSERT_NE(header, nullptr);
    const std::string& h = header->data;
    ASSERT_GT(h.size(), 26u);
    // Format 0, orientation 0, symbol set 629, TrueType scaling, 257
    // characters, then the "GT" segment.
    EXPECT_EQ(h.substr(0, 10), std::string("\x00\x00\x02\x75\x01\x00\x01\x01GT", 10));
    EXPECT_EQ(h.substr(h.size() - 6), std::string("\xFF\xFF\x00\x00\x00\x00", 6));
    std::vector<const XLItem*> chars;
    for (const XLItem* it : s.operators())
        if (it->op == XLOP_ReadChar) chars.push_back(it);
    ASSERT_EQ(chars.size(), 2u);
    // A as its UTF-16 code, glyph 1 (14 bytes) with its metrics.
    EXPECT_EQ(chars[0]->num(XLA_CharCode), 0x41);
    EXPECT_EQ(chars[0]->data.size(), 24u);
    EXPECT_EQ(chars[0]->data.substr(0, 10), std::string("\x01\x01\x00\x16\x00\x14\x02\x58\x00\x01", 10));
    // B is the composite; its components 1 (sent) and 2 (empty) add nothing.
    EXPECT_EQ(chars[1]->num(XLA_CharCode), 0x42);
    WM_FreeJobState(j.umpd);
}

// A face inside a collection is found by its full name at its own table
// directory.
TEST_F(WatermarkFontFile, CollectionFaceByFullName) {
    ttbuild::Face a, b;
    a.setName("Alpha Face");
    b.setName("Beta Face");
    ttbuild::Bytes ttc = ttbuild::Collection({a, b});
    std::string path = PLAT_GetRoot() + std::string("/coll.ttc");
    WriteNativeFile(path, std::string(ttc.begin(), ttc.end()));
    HANDLE h = TTF_OpenFile(PLAT_Widen(path.c_str()).c_str());
    ASSERT_NE(h, 0u);
    DWORD offset = 0;
    EXPECT_TRUE(TTF_CheckFaceName(h, u"beta face", &offset));
    EXPECT_EQ(offset, 12u + 8u + 12u + 16u * a.tables.size());
    EXPECT_TRUE(TTF_CheckFaceName(h, u"@Alpha Face", &offset));
    EXPECT_EQ(offset, 20u);
    EXPECT_FALSE(TTF_CheckFaceName(h, u"Gamma Face", &offset));
    CloseHandle(h);
}

// A file that breaks its bounds is sent as a bitmap font instead, and the
// watermark is drawn as one.
TEST_F(WatermarkCommands, CorruptFontFallsBackToBitmap) {
    struct Case {
        const char* what;
        std::function<void(ttbuild::Bytes&, const ttbuild::Face&)> spoil;
    } cases[] = {
        {"table past the end", [](ttbuild::Bytes& f, const ttbuild::Face& face) {
             ttbuild::Set32(f, face.recordOf("glyf") + 12, 0x7FFFFF);
         }},
        {"no maxp", [](ttbuild::Bytes& f, const ttbuild::Face& face) {
             ttbuild::Set32(f, face.recordOf("maxp"), 0x78787878);  // renamed "xxxx"
         }},
        {"numTables beyond the file", [](ttbuild::Bytes& f, const ttbuild::Face&) { ttbuild::Set16(f, 4, 4000); }},
    };
    for (const Case& c : cases) {
        ttbuild::Face face = TestFace();
        ttbuild::Bytes file = face.file();
        c.spoil(file, face);
        InstallMarlett(file);
        SplJob j;
        j.dm->watermark = 1;
        WATERMARKINFO* wm = WM_Info(j.umpd);
        *wm = Mark(u"AB", 0, 20);
        std::memcpy(wm->face, u"Marlett", sizeof u"Marlett");
        size_t mark = j.out().size();
        PCLXL_DownloadOutlineWaterMarkFont(j.umpd);
        XLStream s = XL_Parse(j.since(mark), true);
        const XLItem* header = FirstOp(s, XLOP_ReadFontHeader);
        ASSERT_NE(header, nullptr) << c.what;
        EXPECT_EQ(header->data.substr(8, 2), "BR") << c.what;
        EXPECT_TRUE(WM_UsesBitmapFont(j.umpd, wm)) << c.what;
        WM_FreeJobState(j.umpd);
    }
}

// A large bitmap watermark keeps one character in the printer: each is
// defined as code 65 just before it is printed, and code 65 is emptied at
// the end. Under N-up the page scale is undone around it and restored.
TEST_F(WatermarkCommands, LargeBitmapWatermarkUsesOneCode) {
    SplJob j;
    j.dm->layoutFlags |= 0x8000000u;
    j.layout().nupCount = 2;
    j.layout().scaleBase = 1000;
    j.layout().subpage.subScaleX = 500;
    j.layout().subpage.subScaleY = 500;
    WATERMARKINFO wm = Mark(u"ABA", 0, 30);
    std::memcpy(wm.face, u"DejaVu Sans", sizeof u"DejaVu Sans");
    HDC dc = GetDC(0);
    ASSERT_NE(dc, 0u);
    HFONT previous = COMWM_EzCreateFont(j.umpd, dc, &wm, 0, TRUE);
    ASSERT_NE(previous, 0u);
    const LONG xs[3] = {40, 40, 40}, ys[3] = {0, 0, 0};
    size_t mark = j.out().size();
    ASSERT_EQ(PCLXL_SendWaterMarkCommands(j.umpd, dc, &wm, 0, TRUE, TRUE, 0, 0, 0, 0, 3, xs, ys), 1);
    DeleteObject(SelectObject(dc, previous));
    ReleaseDC(0, dc);
    XLStream s = XL_Parse(j.since(mark), true);
    EXPECT_TRUE(s.errors.empty());
    std::vector<double> codes;
    int defined = 0, texts = 0;
    std::vector<double> scales;
    for (const XLItem* it : s.operators()) {
        if (it->op == XLOP_ReadChar) {
            defined++;
            EXPECT_EQ(it->num(XLA_CharCode), 65);
        }
        if (it->op == XLOP_Text) {
            texts++;
            codes.push_back(it->attr(XLA_TextData)->value.v.at(0));
        }
        if (it->op == XLOP_SetPageScale) scales.push_back(it->attr(XLA_PageScale)->value.v.at(0));
    }
    EXPECT_EQ(texts, 3);
    EXPECT_EQ(codes, (std::vector<double>{65, 65, 65}));
    EXPECT_EQ(defined, 4);  // A, B, A again (it follows a B), then the empty one
    const XLItem* last = nullptr;
    for (const XLItem* it : s.operators())
        if (it->op == XLOP_ReadChar) last = it;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->data, std::string(10, '\0'));
    EXPECT_EQ(scales, (std::vector<double>{2, 0.5}));
}

// A character without ink in a large bitmap watermark empties code 65, so
// the space does not print as the letter before it.
TEST_F(WatermarkCommands, LargeBitmapSpaceEmptiesTheCode) {
    SplJob j;
    j.dm->layoutFlags |= 0x8000000u;
    WATERMARKINFO wm = Mark(u"A A", 0, 30);
    std::memcpy(wm.face, u"DejaVu Sans", sizeof u"DejaVu Sans");
    HDC dc = GetDC(0);
    ASSERT_NE(dc, 0u);
    HFONT previous = COMWM_EzCreateFont(j.umpd, dc, &wm, 0, FALSE);
    ASSERT_NE(previous, 0u);
    const LONG xs[3] = {40, 40, 40}, ys[3] = {0, 0, 0};
    size_t mark = j.out().size();
    ASSERT_EQ(PCLXL_SendWaterMarkCommands(j.umpd, dc, &wm, 0, TRUE, FALSE, 0, 0, 0, 0, 3, xs, ys), 1);
    DeleteObject(SelectObject(dc, previous));
    ReleaseDC(0, dc);
    XLStream s = XL_Parse(j.since(mark), true);
    std::vector<size_t> sizes;
    for (const XLItem* it : s.operators())
        if (it->op == XLOP_ReadChar) sizes.push_back(it->data.size());
    ASSERT_EQ(sizes.size(), 4u);  // A, the space, A, the final emptying
    EXPECT_GT(sizes[0], 10u);
    EXPECT_EQ(sizes[1], 10u);
    EXPECT_GT(sizes[2], 10u);
    EXPECT_EQ(sizes[3], 10u);
}
