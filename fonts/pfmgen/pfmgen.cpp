// Builds the printer-font-metric (PFM) images of the 80 printer-resident
// fonts and writes them, with the resource table that registers them, as
// one C++ source for the graphics library.
//
//   pfmgen FONT_ROOT OUTPUT.cpp
//
// Every metric is measured with FreeType from a free font under FONT_ROOT
// (the fonts-liberation and fonts-urw-base35 packages); the face name, the
// weight, the italic flag, the pitch and family and the character set are
// those of the resident face. fonts/README.md lists which free font stands
// for which face.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// dfPitchAndFamily: family in the high nibble, 1 in the low one for a
// variable-pitch font.
enum : uint8_t {
    ROMAN = 0x11,
    SWISS = 0x21,
    MODERN_FIXED = 0x30,
    SCRIPT = 0x41,
    DECORATIVE = 0x51,
};
enum : uint8_t { ANSI_CHARSET = 0, SYMBOL_CHARSET = 2 };

const char* const LIB = "truetype/liberation/";
const char* const URW = "opentype/urw-base35/";

struct Face {
    const char* pfmFace;  // the family name stored in the image
    const char* dir;
    const char* file;
    uint16_t weight;
    uint8_t italic;
    uint8_t pitchAndFamily;
    uint8_t charSet;
};

// Font numbers 1 to 80, in order.
const Face kFaces[80] = {
    {"CG Times", URW, "NimbusRoman-Regular.otf", 400, 0, ROMAN, ANSI_CHARSET},
    {"CG Times", URW, "NimbusRoman-Italic.otf", 400, 1, ROMAN, ANSI_CHARSET},
    {"CG Times", URW, "NimbusRoman-Bold.otf", 700, 0, ROMAN, ANSI_CHARSET},
    {"CG Times", URW, "NimbusRoman-BoldItalic.otf", 700, 1, ROMAN, ANSI_CHARSET},
    {"Univers", URW, "NimbusSans-Regular.otf", 400, 0, SWISS, ANSI_CHARSET},
    {"Univers", URW, "NimbusSans-Italic.otf", 400, 1, SWISS, ANSI_CHARSET},
    {"Univers", URW, "NimbusSans-Bold.otf", 700, 0, SWISS, ANSI_CHARSET},
    {"Univers", URW, "NimbusSans-BoldItalic.otf", 700, 1, SWISS, ANSI_CHARSET},
    {"Courier", URW, "NimbusMonoPS-Regular.otf", 400, 0, MODERN_FIXED, ANSI_CHARSET},
    {"Courier", URW, "NimbusMonoPS-Italic.otf", 400, 1, MODERN_FIXED, ANSI_CHARSET},
    {"Courier", URW, "NimbusMonoPS-Bold.otf", 700, 0, MODERN_FIXED, ANSI_CHARSET},
    {"Courier", URW, "NimbusMonoPS-BoldItalic.otf", 700, 1, MODERN_FIXED, ANSI_CHARSET},
    {"Univers Condensed", URW, "NimbusSansNarrow-Regular.otf", 400, 0, SWISS, ANSI_CHARSET},
    {"Univers Condensed", URW, "NimbusSansNarrow-Oblique.otf", 400, 1, SWISS, ANSI_CHARSET},
    {"Univers Condensed", URW, "NimbusSansNarrow-Bold.otf", 700, 0, SWISS, ANSI_CHARSET},
    {"Univers Condensed", URW, "NimbusSansNarrow-BoldOblique.otf", 700, 1, SWISS, ANSI_CHARSET},
    {"Antique Olive", URW, "URWGothic-Book.otf", 400, 0, SWISS, ANSI_CHARSET},
    {"Antique Olive", URW, "URWGothic-BookOblique.otf", 400, 1, SWISS, ANSI_CHARSET},
    {"Antique Olive", URW, "URWGothic-Demi.otf", 700, 0, SWISS, ANSI_CHARSET},
    {"Albertus Medium", URW, "P052-Roman.otf", 500, 0, ROMAN, ANSI_CHARSET},
    {"Albertus Extra Bold", URW, "P052-Bold.otf", 800, 0, ROMAN, ANSI_CHARSET},
    {"Clarendon Condensed", URW, "C059-Bold.otf", 700, 0, ROMAN, ANSI_CHARSET},
    {"Coronet", URW, "Z003-MediumItalic.otf", 400, 0, SCRIPT, ANSI_CHARSET},
    {"Garamond", URW, "P052-Roman.otf", 400, 0, ROMAN, ANSI_CHARSET},
    {"Garamond", URW, "P052-Italic.otf", 400, 1, ROMAN, ANSI_CHARSET},
    {"Garamond", URW, "P052-Bold.otf", 700, 0, ROMAN, ANSI_CHARSET},
    {"Garamond", URW, "P052-BoldItalic.otf", 700, 1, ROMAN, ANSI_CHARSET},
    {"Letter Gothic", LIB, "LiberationMono-Regular.ttf", 400, 0, MODERN_FIXED, ANSI_CHARSET},
    {"Letter Gothic", LIB, "LiberationMono-Italic.ttf", 400, 1, MODERN_FIXED, ANSI_CHARSET},
    {"Letter Gothic", LIB, "LiberationMono-Bold.ttf", 700, 0, MODERN_FIXED, ANSI_CHARSET},
    {"Marigold", URW, "Z003-MediumItalic.otf", 400, 0, SCRIPT, ANSI_CHARSET},
    {"CG Omega", LIB, "LiberationSans-Regular.ttf", 400, 0, SWISS, ANSI_CHARSET},
    {"CG Omega", LIB, "LiberationSans-Italic.ttf", 400, 1, SWISS, ANSI_CHARSET},
    {"CG Omega", LIB, "LiberationSans-Bold.ttf", 700, 0, SWISS, ANSI_CHARSET},
    {"CG Omega", LIB, "LiberationSans-BoldItalic.ttf", 700, 1, SWISS, ANSI_CHARSET},
    {"Arial", LIB, "LiberationSans-Regular.ttf", 400, 0, SWISS, ANSI_CHARSET},
    {"Arial", LIB, "LiberationSans-Italic.ttf", 400, 1, SWISS, ANSI_CHARSET},
    {"Arial", LIB, "LiberationSans-Bold.ttf", 700, 0, SWISS, ANSI_CHARSET},
    {"Arial", LIB, "LiberationSans-BoldItalic.ttf", 700, 1, SWISS, ANSI_CHARSET},
    {"Symbol", URW, "StandardSymbolsPS.otf", 400, 0, DECORATIVE, SYMBOL_CHARSET},
    {"Times New Roman", LIB, "LiberationSerif-Regular.ttf", 400, 0, ROMAN, ANSI_CHARSET},
    {"Times New Roman", LIB, "LiberationSerif-Italic.ttf", 400, 1, ROMAN, ANSI_CHARSET},
    {"Times New Roman", LIB, "LiberationSerif-Bold.ttf", 700, 0, ROMAN, ANSI_CHARSET},
    {"Times New Roman", LIB, "LiberationSerif-BoldItalic.ttf", 700, 1, ROMAN, ANSI_CHARSET},
    {"Wingdings", URW, "D050000L.otf", 400, 0, DECORATIVE, SYMBOL_CHARSET},
    {"Helvetica", URW, "NimbusSans-Regular.otf", 400, 0, SWISS, ANSI_CHARSET},
    {"Helvetica", URW, "NimbusSans-Italic.otf", 400, 1, SWISS, ANSI_CHARSET},
    {"Helvetica", URW, "NimbusSans-Bold.otf", 700, 0, SWISS, ANSI_CHARSET},
    {"Helvetica", URW, "NimbusSans-BoldItalic.otf", 700, 1, SWISS, ANSI_CHARSET},
    {"Helvetica Narrow", URW, "NimbusSansNarrow-Regular.otf", 400, 0, SWISS, ANSI_CHARSET},
    {"Helvetica Narrow", URW, "NimbusSansNarrow-Oblique.otf", 400, 1, SWISS, ANSI_CHARSET},
    {"Helvetica Narrow", URW, "NimbusSansNarrow-Bold.otf", 700, 0, SWISS, ANSI_CHARSET},
    {"Helvetica Narrow", URW, "NimbusSansNarrow-BoldOblique.otf", 700, 1, SWISS, ANSI_CHARSET},
    {"Palatino", URW, "P052-Roman.otf", 400, 0, ROMAN, ANSI_CHARSET},
    {"Palatino", URW, "P052-Italic.otf", 400, 1, ROMAN, ANSI_CHARSET},
    {"Palatino", URW, "P052-Bold.otf", 700, 0, ROMAN, ANSI_CHARSET},
    {"Palatino", URW, "P052-BoldItalic.otf", 700, 1, ROMAN, ANSI_CHARSET},
    {"ITC Avant Garde Gothic", URW, "URWGothic-Book.otf", 400, 0, SWISS, ANSI_CHARSET},
    {"ITC Avant Garde Gothic", URW, "URWGothic-BookOblique.otf", 400, 1, SWISS, ANSI_CHARSET},
    {"ITC Avant Garde Gothic Demi", URW, "URWGothic-Demi.otf", 600, 0, SWISS, ANSI_CHARSET},
    {"ITC Avant Garde Gothic Demi", URW, "URWGothic-DemiOblique.otf", 600, 1, SWISS, ANSI_CHARSET},
    {"ITC Bookman Light", URW, "URWBookman-Light.otf", 300, 0, ROMAN, ANSI_CHARSET},
    {"ITC Bookman Light", URW, "URWBookman-LightItalic.otf", 300, 1, ROMAN, ANSI_CHARSET},
    {"ITC Bookman Demi", URW, "URWBookman-Demi.otf", 600, 0, ROMAN, ANSI_CHARSET},
    {"ITC Bookman Demi", URW, "URWBookman-DemiItalic.otf", 600, 1, ROMAN, ANSI_CHARSET},
    {"New Century Schoolbook", URW, "C059-Roman.otf", 400, 0, ROMAN, ANSI_CHARSET},
    {"New Century Schoolbook", URW, "C059-Italic.otf", 400, 1, ROMAN, ANSI_CHARSET},
    {"New Century Schoolbook", URW, "C059-Bold.otf", 700, 0, ROMAN, ANSI_CHARSET},
    {"New Century Schoolbook", URW, "C059-BdIta.otf", 700, 1, ROMAN, ANSI_CHARSET},
    {"Times", URW, "NimbusRoman-Regular.otf", 400, 0, ROMAN, ANSI_CHARSET},
    {"Times", URW, "NimbusRoman-Italic.otf", 400, 1, ROMAN, ANSI_CHARSET},
    {"Times", URW, "NimbusRoman-Bold.otf", 700, 0, ROMAN, ANSI_CHARSET},
    {"Times", URW, "NimbusRoman-BoldItalic.otf", 700, 1, ROMAN, ANSI_CHARSET},
    {"ITC Zapf Chancery", URW, "Z003-MediumItalic.otf", 500, 1, SCRIPT, ANSI_CHARSET},
    {"SymbolPS", URW, "StandardSymbolsPS.otf", 400, 0, DECORATIVE, SYMBOL_CHARSET},
    {"ITC Zapf Dingbats", URW, "D050000L.otf", 400, 0, DECORATIVE, SYMBOL_CHARSET},
    {"CourierPS", URW, "NimbusMonoPS-Regular.otf", 400, 0, MODERN_FIXED, ANSI_CHARSET},
    {"CourierPS", URW, "NimbusMonoPS-Italic.otf", 400, 1, MODERN_FIXED, ANSI_CHARSET},
    {"CourierPS", URW, "NimbusMonoPS-Bold.otf", 700, 0, MODERN_FIXED, ANSI_CHARSET},
    {"CourierPS", URW, "NimbusMonoPS-BoldItalic.otf", 700, 1, MODERN_FIXED, ANSI_CHARSET},
};

// Windows-1252 for the bytes 0x80 to 0x9F (the undefined ones as the C1
// controls): the characters whose widths GDI asks for by those codes.
const uint16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The layout of the image.
constexpr int kHeader = 117;
constexpr int kFirst = 0, kLast = 255;
constexpr int kWidths = kLast - kFirst + 2;  // the last entry: the default width
constexpr int kExtension = 30;
constexpr int kEtm = 52;
const char kDevice[] = "PCL XL";

struct Image {
    std::vector<uint8_t> b;
    void byte(int off, int v) { b.at(off) = (uint8_t)v; }
    void word(int off, int v) {
        byte(off, v & 0xFF);
        byte(off + 1, (v >> 8) & 0xFF);
    }
    void dword(int off, uint32_t v) {
        word(off, (int)(v & 0xFFFF));
        word(off + 2, (int)(v >> 16));
    }
};

int clamp16(long v) { return (int)std::max(-32768L, std::min(32767L, v)); }

// The height of a glyph's outline above (top) or below (bottom) the
// baseline in font units; fallback when the font lacks the character.
long glyphExtent(FT_Face f, FT_ULong ch, bool top, long fallback) {
    FT_UInt gi = FT_Get_Char_Index(f, ch);
    if (!gi || FT_Load_Glyph(f, gi, FT_LOAD_NO_SCALE)) return fallback;
    long y0 = f->glyph->metrics.horiBearingY;
    long y1 = y0 - f->glyph->metrics.height;
    return top ? y0 : -y1;
}

// The glyph of a code of a symbol font, from whichever of the font's own
// maps knows it: the built-in (Adobe custom) map, a Microsoft symbol map
// (codes at 0xF000 up), or a Unicode map that keeps the symbol codes where
// it would hold characters (as StandardSymbolsPS does, whose built-in map
// is empty). The built-in map is current again afterwards.
FT_UInt symbolGlyph(FT_Face f, FT_ULong code) {
    FT_UInt gi = 0;
    const FT_Encoding order[] = {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_MS_SYMBOL, FT_ENCODING_UNICODE};
    for (FT_Encoding e : order) {
        if (FT_Select_Charmap(f, e)) continue;
        gi = FT_Get_Char_Index(f, code);
        if (!gi && e == FT_ENCODING_MS_SYMBOL) gi = FT_Get_Char_Index(f, 0xF000 + code);
        if (gi) break;
    }
    FT_Select_Charmap(f, FT_ENCODING_ADOBE_CUSTOM);
    return gi;
}

bool build(FT_Library lib, const std::string& root, int n, const Face& face, Image& img, std::string& source) {
    std::string path = root + "/" + face.dir + face.file;
    FT_Face f;
    if (FT_New_Face(lib, path.c_str(), 0, &f)) {
        std::fprintf(stderr, "pfmgen: cannot open %s (font %d)\n", path.c_str(), n);
        return false;
    }
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
    const TT_Postscript* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(f, FT_SFNT_POST));
    if (!os2 || !hhea || !post || !FT_IS_SCALABLE(f)) {
        std::fprintf(stderr, "pfmgen: %s lacks the OS/2, hhea or post table\n", path.c_str());
        FT_Done_Face(f);
        return false;
    }
    const bool symbol = face.charSet == SYMBOL_CHARSET;
    if (symbol ? FT_Select_Charmap(f, FT_ENCODING_ADOBE_CUSTOM) : FT_Select_Charmap(f, FT_ENCODING_UNICODE)) {
        std::fprintf(stderr, "pfmgen: %s has no %s character map\n", path.c_str(), symbol ? "built-in" : "Unicode");
        FT_Done_Face(f);
        return false;
    }
    source = std::string(f->family_name ? f->family_name : "?") + " " + (f->style_name ? f->style_name : "");

    const long em = f->units_per_EM;
    auto advance = [&](FT_ULong ch) -> long {
        FT_UInt gi = symbol ? symbolGlyph(f, ch) : FT_Get_Char_Index(f, ch);
        if (!gi || FT_Load_Glyph(f, gi, FT_LOAD_NO_SCALE)) return -1;
        return f->glyph->metrics.horiAdvance;
    };
    long space = advance(0x20);
    if (space < 0) space = em / 4;
    long widths[kWidths];
    long maxWidth = 0;
    for (int c = kFirst; c <= kLast; c++) {
        FT_ULong ch = symbol ? (FT_ULong)c : (c >= 0x80 && c < 0xA0) ? kHigh1252[c - 0x80] : (FT_ULong)c;
        long w = c < 0x20 ? -1 : advance(ch);
        widths[c - kFirst] = w < 0 ? space : w;
        maxWidth = std::max(maxWidth, widths[c - kFirst]);
    }
    widths[kWidths - 1] = space;
    const bool fixed = (face.pitchAndFamily & 0x0F) == 0;
    if (fixed) {
        for (long& w : widths) w = space;
        maxWidth = space;
    }

    const long ascent = os2->usWinAscent, descent = os2->usWinDescent;
    const long gdiLineGap =
        std::max(0L, (long)hhea->Line_Gap - ((ascent + descent) - (hhea->Ascender - hhea->Descender)));
    const long capHeight =
        os2->version >= 2 && os2->sCapHeight > 0 ? os2->sCapHeight : glyphExtent(f, 'H', true, ascent);
    const long xHeight = os2->version >= 2 && os2->sxHeight > 0 ? os2->sxHeight : glyphExtent(f, 'x', true, ascent / 2);
    const long lcAscent = glyphExtent(f, 'd', true, ascent);
    const long slant = (long)((double)post->italicAngle / 65536.0 * 10.0 + (post->italicAngle < 0 ? -0.5 : 0.5));
    const long ulPos = post->underlinePosition, ulWidth = std::max<long>(1, post->underlineThickness);
    const long avgWidth = os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : 0;

    const int widthsAt = kHeader;
    const int extAt = widthsAt + 2 * kWidths;
    const int etmAt = extAt + kExtension;
    const int deviceAt = etmAt + kEtm;
    const int faceAt = deviceAt + (int)sizeof kDevice;
    const int infoAt = faceAt + (int)std::strlen(face.pfmFace) + 1;
    const int size = infoAt + 8;
    img.b.assign(size, 0);

    // The header.
    img.word(0, 0x100);
    img.dword(2, (uint32_t)size);
    std::string copyright = "Metrics of " + source;
    std::memcpy(&img.b[6], copyright.data(), std::min<size_t>(copyright.size(), 59));
    img.word(66, 0x0081);                                    // dfType: scalable, realized by the device
    img.word(68, 12);                                        // dfPoints
    img.word(70, (int)(em * 6));                             // dfVertRes: one font unit is one dot at 12 points
    img.word(72, (int)(em * 6));                             // dfHorizRes
    img.word(74, (int)ascent);                               // dfAscent
    img.word(76, (int)std::max(0L, ascent + descent - em));  // dfInternalLeading
    img.word(78, (int)gdiLineGap);                           // dfExternalLeading
    img.byte(80, face.italic);
    img.byte(81, 0);
    img.byte(82, 0);
    img.word(83, face.weight);
    img.byte(85, face.charSet);
    img.word(86, fixed ? (int)space : 0);  // dfPixWidth
    img.word(88, (int)em);                 // dfPixHeight
    img.byte(90, face.pitchAndFamily);
    img.word(91, (int)avgWidth);
    img.word(93, (int)maxWidth);
    img.byte(95, kFirst);
    img.byte(96, kLast);
    img.byte(97, 0x20 - kFirst);  // dfDefaultChar, from dfFirstChar
    img.byte(98, 0x20 - kFirst);  // dfBreakChar, from dfFirstChar
    img.word(99, 0);
    img.dword(101, (uint32_t)deviceAt);
    img.dword(105, (uint32_t)faceAt);
    img.dword(109, 0);
    img.dword(113, 0);
    for (int i = 0; i < kWidths; i++) img.word(widthsAt + 2 * i, (int)widths[i]);

    // The extension: no extent, origin or kerning tables.
    img.word(extAt, kExtension);
    img.dword(extAt + 2, (uint32_t)etmAt);
    img.dword(extAt + 22, (uint32_t)infoAt);

    // The extended text metrics.
    const int e = etmAt;
    img.word(e + 0, kEtm);
    img.word(e + 2, 240);       // etmPointSize, 1/20 point
    img.word(e + 4, 0);         // any orientation
    img.word(e + 6, (int)em);   // etmMasterHeight
    img.word(e + 8, 1);         // etmMinScale
    img.word(e + 10, 32767);    // etmMaxScale
    img.word(e + 12, (int)em);  // etmMasterUnits
    img.word(e + 14, clamp16(capHeight));
    img.word(e + 16, clamp16(xHeight));
    img.word(e + 18, clamp16(lcAscent));
    img.word(e + 20, clamp16(descent));  // the descender, positive below the baseline
    img.word(e + 22, clamp16(slant));    // tenths of a degree
    img.word(e + 24, clamp16(os2->ySuperscriptYOffset));
    img.word(e + 26, clamp16(os2->ySubscriptYOffset));
    img.word(e + 28, clamp16(os2->ySuperscriptYSize));
    img.word(e + 30, clamp16(os2->ySubscriptYSize));
    img.word(e + 32, clamp16(ulPos));  // top of the underline, negative below the baseline
    img.word(e + 34, clamp16(ulWidth));
    img.word(e + 36, clamp16(ulPos));
    img.word(e + 38, clamp16(ulPos - ulWidth));
    img.word(e + 40, clamp16(std::max(1L, ulWidth / 2)));
    img.word(e + 42, clamp16(std::max(1L, ulWidth / 2)));
    img.word(e + 44, clamp16(os2->yStrikeoutPosition));
    img.word(e + 46, clamp16(os2->yStrikeoutSize));
    img.word(e + 48, 0);
    img.word(e + 50, 0);

    std::memcpy(&img.b[deviceAt], kDevice, sizeof kDevice);
    std::memcpy(&img.b[faceAt], face.pfmFace, std::strlen(face.pfmFace) + 1);
    // The driver-information block: its size, version and the font number.
    img.word(infoAt, 8);
    img.word(infoAt + 2, 1);
    img.word(infoAt + 4, n);
    FT_Done_Face(f);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pfmgen FONT_ROOT OUTPUT.cpp\n");
        return 2;
    }
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) {
        std::fprintf(stderr, "pfmgen: FreeType does not start\n");
        return 1;
    }
    std::string out =
        "// Generated by fonts/pfmgen from free fonts: the font-metric resources of\n"
        "// the printer-resident fonts. Do not edit.\n"
        "#include \"fonts/pfmres.h\"\n\nnamespace {\n";
    std::string table = "const PLAT_RESOURCE PFM_Resources[PFM_RESOURCE_COUNT] = {\n";
    bool ok = true;
    for (int n = 1; n <= 80 && ok; n++) {
        Image img;
        std::string source;
        ok = build(lib, argv[1], n, kFaces[n - 1], img, source);
        if (!ok) break;
        char line[160];
        std::snprintf(line, sizeof line, "\n// %d: %s, from %s\nconst BYTE kPfm%d[%zu] = {", n, kFaces[n - 1].pfmFace,
                      source.c_str(), n, img.b.size());
        out += line;
        for (size_t i = 0; i < img.b.size(); i++) {
            std::snprintf(line, sizeof line, "%s%u,", i % 20 ? " " : "\n    ", img.b[i]);
            out += line;
        }
        out += "\n};\n";
        std::snprintf(line, sizeof line, "    {PFM_RESOURCE_TYPE, %d, kPfm%d, sizeof kPfm%d},\n", n, n, n);
        table += line;
    }
    FT_Done_FreeType(lib);
    if (!ok) return 1;
    out += "\n}  // namespace\n\n" + table + "};\n";

    std::string tmp = std::string(argv[2]) + ".tmp";
    FILE* fp = std::fopen(tmp.c_str(), "wb");
    if (!fp || std::fwrite(out.data(), 1, out.size(), fp) != out.size() || std::fclose(fp) != 0 ||
        std::rename(tmp.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "pfmgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
