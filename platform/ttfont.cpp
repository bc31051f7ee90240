// GDI's TrueType side for a printer driver: fonts realized from the
// installed font files with FreeType (faces found through fontconfig), their
// metrics, glyph bitmaps at the device resolution and file images, and the
// string objects of text drawn with them.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "fontcfg.h"
#include "gdifont.h"
#include "plat.h"

namespace {

constexpr ULONG kFontMagic = 0x54544651;  // "QFTT"
constexpr ULONG kStrMagic = 0x52545351;   // "QSTR"

// PLAT_TTFontCreate holds this from the font search to the end, and the other functions that load
// glyphs or change the tables take it too, because loading a glyph overwrites the slot of its
// face.
std::mutex gLock;  // FreeType's library object and the id tables
FT_Library gFt = nullptr;
// Fonts and strings share this count: each successful create adds one and each accepted delete
// takes one off.
LONG gLive = 0;
std::map<std::string, ULONG> gFileIds;                                   // path -> iFile
std::map<std::string, ULONG> gFaceIds;                                   // path#index -> iTTUniq
// The key is path, face index, height, width, weight, italic, escapement and the two resolutions;
// the value becomes iUniq.
std::map<std::tuple<std::string, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG>, ULONG> gRealizations;

// fo, xo and ifi are handed out by address and fo.pvProducer points back at the record, so a
// FontRec stays where it was allocated and must not be copied or moved.
struct FontRec {
    ULONG magic = kFontMagic;
    FONTOBJ fo{};
    XFORMOBJ xo{};
    std::string path;
    // FreeType reads the face from this buffer for as long as the face is open, so it must not be
    // resized or freed before FT_Done_Face.
    std::vector<BYTE> file;
    std::vector<BYTE> ifi;  // IFIMETRICS and the names behind it
    FT_Face face = nullptr;
    bool symbol = false;
    GLYPHDATA gd{};
    // gd.gdf.pgb points into this buffer, so the next glyph fetched from the same font replaces
    // both.
    std::vector<BYTE> bits;  // GLYPHBITS of the last glyph
};

// Holds its own copy of the text and the positions and keeps no pointer to the font, so deleting
// the font leaves the string intact. Like FontRec it must stay in place, since so points into it.
struct StrRec {
    ULONG magic = kStrMagic;
    STROBJ so{};
    std::vector<GLYPHPOS> pos;
    std::u16string text;
    // Zero means all positions are given at once through so.pgp; otherwise it is the largest
    // number of positions STROBJ_bEnum returns per call.
    ULONG batch = 0;
    // Index in pos of the first glyph that STROBJ_bEnum has not yet returned.
    ULONG next = 0;
};

// Goes from the public FONTOBJ back to its record. Comparing addresses as well as the magic turns
// down a FONTOBJ that was copied elsewhere, even though its pvProducer still names a live record.
FontRec* fontOf(FONTOBJ* pfo) {
    if (!pfo || !pfo->pvProducer) return nullptr;
    FontRec* r = static_cast<FontRec*>(pfo->pvProducer);
    return r->magic == kFontMagic && &r->fo == pfo ? r : nullptr;
}

bool readFile(const std::string& path, std::vector<BYTE>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff n = in.tellg();
    // An empty file, a failed tellg (-1) and anything above 2 GB less one byte are turned down
    // before the buffer is sized.
    if (n <= 0 || n > 0x7FFFFFFF) return false;
    out->resize((size_t)n);
    in.seekg(0);
    return (bool)in.read(reinterpret_cast<char*>(out->data()), n);
}

// Ids count up from 1 in order of first use, so 0 is never given out. Nothing removes entries,
// which keeps size + 1 unused and a given key's id stable. The caller holds gLock.
ULONG idIn(std::map<std::string, ULONG>& m, const std::string& key) {
    auto it = m.find(key);
    if (it != m.end()) return it->second;
    const ULONG id = (ULONG)m.size() + 1;
    m.emplace(key, id);
    return id;
}

// The first sfnt-based face (TrueType or OpenType) fontconfig ranks for the
// request: its file, index, weight and slant.
bool findFace(const PLAT_TTFONT& spec, std::string* path, int* index, int* weight, int* slant) {
    if (!fontcfg::Ready()) return false;
    FcPattern* p = FcPatternCreate();
    if (!p) return false;
    const std::string family = PLAT_Narrow(spec.family);
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // The request uses the OpenType scale (400 regular, 700 bold) and fontconfig has its own,
    // hence the conversion; a weight of 0 is taken as 400.
    FcPatternAddInteger(p, FC_WEIGHT, FcWeightFromOpenType(spec.weight ? (int)spec.weight : 400));
    FcPatternAddInteger(p, FC_SLANT, spec.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    // Both substitutions must run before the sort: the first applies the configured aliases and
    // rules, the second fills in properties the request left open.
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result;
    // The result is a ranked list rather than a single best match, so the loop can pass over fonts
    // in other formats and take the next best.
    FcFontSet* set = FcFontSort(nullptr, p, FcFalse, nullptr, &result);
    bool found = false;
    for (int i = 0; set && i < set->nfont && !found; i++) {
        FcPattern* f = set->fonts[i];
        FcChar8* file = nullptr;
        FcChar8* format = nullptr;
        if (FcPatternGetString(f, FC_FILE, 0, &file) != FcResultMatch) continue;
        if (FcPatternGetString(f, FC_FONTFORMAT, 0, &format) != FcResultMatch) continue;
        const std::string fmt = reinterpret_cast<const char*>(format);
        if (fmt != "TrueType" && fmt != "CFF") continue;
        // These defaults stand when the pattern lacks the property, because a failed get leaves
        // the variable alone.
        int idx = 0, w = FC_WEIGHT_REGULAR, s = FC_SLANT_ROMAN;
        FcPatternGetInteger(f, FC_INDEX, 0, &idx);
        FcPatternGetInteger(f, FC_WEIGHT, 0, &w);
        FcPatternGetInteger(f, FC_SLANT, 0, &s);
        *path = reinterpret_cast<const char*>(file);
        *index = idx;
        *weight = w;
        *slant = s;
        found = true;
    }
    // The strings fetched from a pattern belong to the set, so the path has to be copied out
    // before this call.
    if (set) FcFontSetDestroy(set);
    FcPatternDestroy(p);
    return found;
}

// A name of the face's Windows (platform 3) name records, as UTF-16.
std::u16string sfntName(FT_Face face, FT_UShort nameId) {
    const FT_UInt n = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < n; i++) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(face, i, &name) || name.platform_id != TT_PLATFORM_MICROSOFT ||
            name.name_id != nameId)
            continue;
        // Name records store UTF-16 with the high byte first, so 0x00 0x41 becomes 'A'; an odd
        // last byte is dropped. The first record with the wanted id wins, whatever its language.
        std::u16string s;
        for (FT_UInt k = 0; k + 1 < name.string_len; k += 2)
            s.push_back((char16_t)((name.string[k] << 8) | name.string[k + 1]));
        return s;
    }
    return u"";
}

bool hasSymbolCmap(FT_Face face) {
    for (FT_Int i = 0; i < face->num_charmaps; i++)
        if (face->charmaps[i]->platform_id == TT_PLATFORM_MICROSOFT &&
            face->charmaps[i]->encoding_id == TT_MS_ID_SYMBOL_CS)
            return true;
    return false;
}

// The face's IFIMETRICS in font units with its four names behind it.
void buildIfi(FontRec* r, LONG dpiX, LONG dpiY) {
    FT_Face f = r->face;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
    const TT_Postscript* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(f, FT_SFNT_POST));
    std::u16string family = sfntName(f, TT_NAME_ID_FONT_FAMILY);
    std::u16string style = sfntName(f, TT_NAME_ID_FONT_SUBFAMILY);
    std::u16string full = sfntName(f, TT_NAME_ID_FULL_NAME);
    std::u16string unique = sfntName(f, TT_NAME_ID_UNIQUE_ID);
    if (family.empty() && f->family_name) family = PLAT_Widen(f->family_name);
    if (style.empty() && f->style_name) style = PLAT_Widen(f->style_name);
    // The order matters: the full name falls back to the family, and the unique name then falls
    // back to that result.
    if (full.empty()) full = family;
    if (unique.empty()) unique = full;

    const std::u16string* names[4] = {&family, &style, &full, &unique};
    size_t size = sizeof(IFIMETRICS);
    // Two bytes per character plus the terminator, so a five-letter name takes 12 bytes.
    for (const std::u16string* n : names) size += 2 * (n->size() + 1);
    // Rounds up to a multiple of four: 110 becomes 112, and 112 stays 112.
    size = (size + 3) & ~(size_t)3;
    r->ifi.assign(size, 0);
    // m and the offset slots point into the vector, so the size has to be final before this line.
    IFIMETRICS* m = reinterpret_cast<IFIMETRICS*>(r->ifi.data());
    size_t at = sizeof(IFIMETRICS);
    PTRDIFF32* slots[4] = {&m->dpwszFamilyName, &m->dpwszStyleName, &m->dpwszFaceName, &m->dpwszUniqueName};
    for (int i = 0; i < 4; i++) {
        *slots[i] = (PTRDIFF32)at;
        std::memcpy(r->ifi.data() + at, names[i]->c_str(), 2 * (names[i]->size() + 1));
        at += 2 * (names[i]->size() + 1);
    }
    m->cjThis = (ULONG)size;
    const bool fixed = FT_IS_FIXED_WIDTH(f);
    m->flInfo = FM_INFO_TECH_TRUETYPE | FM_INFO_ARB_XFORMS | FM_INFO_RIGHT_HANDED |
                (fixed ? FM_INFO_CONSTANT_WIDTH | FM_INFO_OPTICALLY_FIXED_PITCH : 0);
    m->jWinCharSet = r->symbol ? 2 : 0;  // SYMBOL_CHARSET, ANSI_CHARSET
    BYTE familyKind = 0;
    if (os2) {
        // The high byte is the family class and the low byte a subclass: 0x0805 gives 8 and so
        // 0x20.
        switch (os2->sFamilyClass >> 8) {
        case 1: case 2: case 3: case 4: case 5: case 7: familyKind = 0x10; break;  // roman
        case 8: familyKind = 0x20; break;                                          // swiss
        case 10: familyKind = 0x40; break;                                         // script
        case 12: familyKind = 0x50; break;                                         // decorative
        default: break;
        }
    }
    // Fixed pitch overrides whatever the family class said.
    if (fixed) familyKind = 0x30;  // modern
    // The low bits hold the pitch, 1 for fixed and 2 for variable: a fixed font gives 0x31, a
    // variable swiss one 0x22.
    m->jWinPitchAndFamily = (BYTE)(familyKind | (fixed ? 1 : 2));
    m->fwdUnitsPerEm = (FWORD)f->units_per_EM;
    m->fwdLowestPPEm = 0;
    if (os2) {
        m->usWinWeight = os2->usWeightClass;
        m->fsSelection = (USHORT)(os2->fsSelection & 0x7F);
        m->fsType = os2->fsType;
        m->fwdWinAscender = (FWORD)os2->usWinAscent;
        m->fwdWinDescender = (FWORD)os2->usWinDescent;
        m->fwdTypoAscender = os2->sTypoAscender;
        m->fwdTypoDescender = os2->sTypoDescender;
        m->fwdTypoLineGap = os2->sTypoLineGap;
        m->fwdAveCharWidth = os2->xAvgCharWidth;
        m->fwdSubscriptXSize = os2->ySubscriptXSize;
        m->fwdSubscriptYSize = os2->ySubscriptYSize;
        m->fwdSubscriptXOffset = os2->ySubscriptXOffset;
        m->fwdSubscriptYOffset = os2->ySubscriptYOffset;
        m->fwdSuperscriptXSize = os2->ySuperscriptXSize;
        m->fwdSuperscriptYSize = os2->ySuperscriptYSize;
        m->fwdSuperscriptXOffset = os2->ySuperscriptXOffset;
        m->fwdSuperscriptYOffset = os2->ySuperscriptYOffset;
        m->fwdStrikeoutSize = os2->yStrikeoutSize;
        m->fwdStrikeoutPosition = os2->yStrikeoutPosition;
        // Cap height and x-height exist only from version 2 of the table on; for older ones they
        // stay zero.
        if (os2->version >= 2) {
            m->fwdCapHeight = os2->sCapHeight;
            m->fwdXHeight = os2->sxHeight;
        }
        m->wcFirstChar = os2->usFirstCharIndex;
        m->wcLastChar = os2->usLastCharIndex;
        std::memcpy(m->achVendId, os2->achVendID, 4);
        std::memcpy(&m->panose, os2->panose, sizeof m->panose);
    } else {
        m->usWinWeight = (f->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
        m->fsSelection = (USHORT)(((f->style_flags & FT_STYLE_FLAG_ITALIC) ? FM_SEL_ITALIC : 0) |
                                  ((f->style_flags & FT_STYLE_FLAG_BOLD) ? FM_SEL_BOLD : FM_SEL_REGULAR));
        m->fwdWinAscender = f->ascender;
        // FreeType counts the descender as negative below the baseline while this field holds a
        // positive distance, so -200 becomes 200.
        m->fwdWinDescender = (FWORD)-f->descender;
    }
    if (hhea) {
        m->fwdMacAscender = hhea->Ascender;
        m->fwdMacDescender = hhea->Descender;
        m->fwdMacLineGap = hhea->Line_Gap;
        m->fwdMaxCharInc = (FWORD)hhea->advance_Width_Max;
    }
    if (post) {
        m->fwdUnderscoreSize = post->underlineThickness;
        m->fwdUnderscorePosition = post->underlinePosition;
        // The table holds degrees in 16.16 fixed point and the field tenths of a degree: -12
        // degrees is -786432 there and -120 here.
        m->lItalicAngle = (LONG)std::lround((double)post->italicAngle / 65536.0 * 10.0);
    }
    m->chFirstChar = 0x20;
    m->chLastChar = 0xFF;
    m->chDefaultChar = 0x1F;
    m->chBreakChar = 0x20;
    m->wcDefaultChar = 0x20;
    m->wcBreakChar = 0x20;
    m->ptlBaseline = POINTL{1, 0};
    m->ptlAspect = POINTL{dpiX, dpiY};
    m->ptlCaret = POINTL{0, 1};
    // Font units run upwards, so yMax is the top and yMin the bottom.
    m->rclFontBox = RECTL{(LONG)f->bbox.xMin, (LONG)f->bbox.yMax, (LONG)f->bbox.xMax, (LONG)f->bbox.yMin};
}

// The glyph index of a character: in a symbol face characters below 0x100
// live at 0xF000 plus the character.
FT_UInt glyphOf(FontRec* r, WCHAR c) {
    // The plain lookup goes first, so the 0xF000 range is tried only when it finds nothing: 0x41
    // is then looked up as 0xF041. A result of 0 is the missing glyph.
    FT_UInt g = FT_Get_Char_Index(r->face, c);
    if (!g && r->symbol && c < 0x100) g = FT_Get_Char_Index(r->face, 0xF000u + c);
    return g;
}

}  // namespace

extern "C" {

// Finds a file for the request, opens it from memory, builds the metrics, fixes size and rotation
// on the face and fills in the FONTOBJ. The caller owns the result and gives it back with
// PLAT_TTFontDelete; null means failure.
PLATAPI FONTOBJ* PLAT_TTFontCreate(const PLAT_TTFONT* spec) {
    if (!spec || !spec->family || spec->height < 1 || spec->width < 0 || spec->dpiX < 1 || spec->dpiY < 1 ||
        spec->height > 0x7FFF || spec->width > 0x7FFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> g(gLock);
    if (!gFt && FT_Init_FreeType(&gFt)) {
        // The library object is made on first use and shared by later fonts; leaving it null after
        // a failure lets the next call try again.
        gFt = nullptr;
        return nullptr;
    }
    std::string path;
    int index = 0, weight = 0, slant = 0;
    if (!findFace(*spec, &path, &index, &weight, &slant)) return nullptr;
    FontRec* r = new FontRec;
    r->path = path;
    if (!readFile(path, &r->file) ||
        FT_New_Memory_Face(gFt, r->file.data(), (FT_Long)r->file.size(), index, &r->face)) {
        delete r;
        return nullptr;
    }
    FT_Select_Charmap(r->face, FT_ENCODING_UNICODE);
    r->symbol = hasSymbolCmap(r->face);
    // A symbol font may have no Unicode character map, in which case its symbol map is selected so
    // that glyphOf can find the 0xF000 range.
    if (r->symbol && (!r->face->charmap || r->face->charmap->encoding != FT_ENCODING_UNICODE))
        FT_Select_Charmap(r->face, FT_ENCODING_MS_SYMBOL);
    buildIfi(r, spec->dpiX, spec->dpiY);

    // Height and width are the em size in pixels; a width of 0 means the same as the height.
    const LONG height = spec->height, width = spec->width ? spec->width : spec->height;
    FT_Set_Pixel_Sizes(r->face, (FT_UInt)width, (FT_UInt)height);
    FLONG sims = 0;
    // The two weights are on different scales: the request on OpenType's, the found file's on
    // fontconfig's. Asking for 700 and getting a regular file sets the bold flag.
    if (spec->weight >= 600 && weight < FC_WEIGHT_DEMIBOLD) sims |= FO_SIM_BOLD;
    if (spec->italic && slant == FC_SLANT_ROMAN) sims |= FO_SIM_ITALIC;
    // Baseline at the escapement, in FreeType's y-up space; a simulated
    // italic leans the glyphs as GDI's does.
    const double a = spec->escapement * 3.14159265358979323846 / 1800.0;
    // Escapement is in tenths of a degree, so 900 is a quarter turn.
    const double c = std::cos(a), s = std::sin(a), shear = (sims & FO_SIM_ITALIC) ? 0.3 : 0.0;
    FT_Matrix m;
    // The matrix applies the lean first and then the rotation, in 16.16. With no escapement and a
    // simulated italic it is 65536, 19661, 0, 65536; at 900 without lean it is 0, -65536, 65536,
    // 0.
    m.xx = (FT_Fixed)std::lround(c * 65536.0);
    m.xy = (FT_Fixed)std::lround((c * shear - s) * 65536.0);
    m.yx = (FT_Fixed)std::lround(s * 65536.0);
    m.yy = (FT_Fixed)std::lround((s * shear + c) * 65536.0);
    // FreeType applies this to the outline and the advance of each glyph it loads, so bitmaps and
    // the pen steps in PLAT_StrCreate both follow the escapement.
    FT_Set_Transform(r->face, &m, nullptr);

    // Font units to device pixels, device y down.
    const double em = r->face->units_per_EM ? r->face->units_per_EM : 1000;
    const double sx = width / em, sy = height / em;
    // At 100 pixels, 1000 units per em and no escapement the scale is 0.1 across and -0.1 down, so
    // a point 500 units above the baseline lands 50 pixels up, at y = -50.
    r->xo.xform = XFORML{(FLOAT)(sx * c), (FLOAT)(-sx * s), (FLOAT)(-sy * s), (FLOAT)(-sy * c), 0.0f, 0.0f};

    const IFIMETRICS* ifi = reinterpret_cast<const IFIMETRICS*>(r->ifi.data());
    const auto key = std::make_tuple(path, (LONG)index, height, width, spec->weight, (LONG)spec->italic,
                                     spec->escapement, spec->dpiX, spec->dpiY);
    auto it = gRealizations.find(key);
    // Equal requests that resolve to the same face get the same number, even when made as separate
    // FONTOBJs; a new combination gets the next one, starting at 1.
    const ULONG uniq = it != gRealizations.end() ? it->second : (ULONG)gRealizations.size() + 1;
    if (it == gRealizations.end()) gRealizations.emplace(key, uniq);
    FONTOBJ& fo = r->fo;
    fo.iUniq = uniq;
    // FreeType counts faces in a file from 0, this field from 1.
    fo.iFace = (ULONG)index + 1;
    // The widest advance in device pixels: 2000 units at 0.05 pixels per unit gives 100.
    fo.cxMax = (ULONG)std::lround(ifi->fwdMaxCharInc * sx);
    fo.flFontType = FO_TYPE_TRUETYPE | sims;
    fo.iTTUniq = idIn(gFaceIds, path + "#" + std::to_string(index));
    fo.iFile = idIn(gFileIds, path);
    fo.sizLogResPpi = SIZEL{spec->dpiX, spec->dpiY};
    fo.ulStyleSize = 0;
    fo.pvProducer = r;
    fo.pxo = &r->xo;
    fo.pifi = reinterpret_cast<IFIMETRICS*>(r->ifi.data());
    gLive++;
    return &r->fo;
}

PLATAPI void PLAT_TTFontDelete(FONTOBJ* pfo) {
    FontRec* r = fontOf(pfo);
    if (!r) return;
    std::lock_guard<std::mutex> g(gLock);
    // The face still reads from the record's file buffer, so it is closed before the record goes.
    FT_Done_Face(r->face);
    r->magic = 0;
    delete r;
    gLive--;
}

// The string belongs to the font and lasts until PLAT_TTFontDelete.
PLATAPI const char* PLAT_TTFontPath(FONTOBJ* pfo) {
    FontRec* r = fontOf(pfo);
    return r ? r->path.c_str() : nullptr;
}

// Renders one glyph at a time as a one-bit image and returns 1, or 0 for other modes, other counts
// and failures. The data handed back lives in the font and is good until the next call for that
// font or its deletion.
PLATAPI ULONG WINAPI FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph) {
    FontRec* r = fontOf(pfo);
    if (!r || iMode != FO_GLYPHBITS || cGlyph != 1 || !phg || !ppvGlyph) return 0;
    std::lock_guard<std::mutex> g(gLock);
    if (*phg >= (HGLYPH)r->face->num_glyphs) return 0;
    // Embedded bitmaps are skipped so that the outline, with the face's transform, is used.
    if (FT_Load_Glyph(r->face, *phg, FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME | FT_LOAD_NO_BITMAP)) return 0;
    FT_GlyphSlot slot = r->face->glyph;
    // A glyph without an outline (a space) has no bitmap at all.
    const bool ink = slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points > 0;
    if (ink && slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO)) return 0;
    const FT_Bitmap& bm = slot->bitmap;
    if (ink && bm.pixel_mode != FT_PIXEL_MODE_MONO && bm.width && bm.rows) return 0;
    // Rows are padded to whole bytes: 13 pixels take 2 bytes.
    const ULONG w = ink ? bm.width : 0, h = ink ? bm.rows : 0, rowBytes = (w + 7) / 8;
    // At least one byte of pixel data is allotted, so a glyph without ink still has a complete
    // GLYPHBITS.
    r->bits.assign(offsetof(GLYPHBITS, aj) + std::max<size_t>(1, (size_t)rowBytes * h), 0);
    GLYPHBITS* gb = reinterpret_cast<GLYPHBITS*>(r->bits.data());
    // bitmap_top counts upwards from the baseline and the device counts downwards: 20 becomes -20.
    gb->ptlOrigin = ink ? POINTL{slot->bitmap_left, -slot->bitmap_top} : POINTL{0, 0};
    gb->sizlBitmap = SIZEL{(LONG)w, (LONG)h};
    for (ULONG y = 0; y < h; y++) {
        // Source rows are stepped by FreeType's pitch, which may include padding, and packed to
        // rowBytes in the copy. For a width of 13 the mask on the last byte is 0xF8, keeping its
        // top five bits.
        const BYTE* src = bm.buffer + (ptrdiff_t)y * bm.pitch;
        std::memcpy(gb->aj + (size_t)y * rowBytes, src, rowBytes);
        // Bits past the width stay clear.
        if (w % 8) gb->aj[(size_t)y * rowBytes + rowBytes - 1] &= (BYTE)(0xFF00u >> (w % 8));
    }
    if (!w || !h) gb->sizlBitmap = SIZEL{0, 0};
    // Back to distances above the baseline, as the fxInk fields below count upwards where rclInk
    // counts downwards.
    const LONG inkLeft = gb->ptlOrigin.x, inkTop = -gb->ptlOrigin.y;
    // Advance as a device vector, y down, in 28.4.
    const double ax = slot->advance.x / 4.0, ay = -slot->advance.y / 4.0;
    GLYPHDATA& gd = r->gd;
    gd = GLYPHDATA{};
    gd.gdf.pgb = gb;
    gd.hg = *phg;
    // The length of the advance vector, so rotation does not change it: 10 pixels is 640 in
    // FreeType's 26.6, 160 after the division by 4.
    gd.fxD = (FIX)std::lround(std::sqrt(ax * ax + ay * ay));
    gd.fxA = (FIX)(inkLeft * 16);
    // Left edge plus width, in sixteenths: ink starting at 2 and 7 wide gives fxA 32 and fxAB 144.
    gd.fxAB = (FIX)((inkLeft + (LONG)w) * 16);
    gd.fxInkTop = (FIX)(inkTop * 16);
    // With the top at 20 and 25 rows, fxInkTop is 320 and this is -80, five pixels below the
    // baseline.
    gd.fxInkBottom = (FIX)((inkTop - (LONG)h) * 16);
    gd.rclInk = RECTL{gb->ptlOrigin.x, gb->ptlOrigin.y, gb->ptlOrigin.x + (LONG)w, gb->ptlOrigin.y + (LONG)h};
    gd.ptqD.x.QuadPart = (LONGLONG)std::llround(ax * 65536.0);
    gd.ptqD.y.QuadPart = (LONGLONG)std::llround(ay * 65536.0);
    *ppvGlyph = &gd;
    return 1;
}

// Returns the font's own buffer, valid until the font is deleted; for a FONTOBJ that fontOf
// rejects, the result is null and the size 0. pcjFile may be null.
PLATAPI PVOID WINAPI FONTOBJ_pvTrueTypeFontFile(FONTOBJ* pfo, ULONG* pcjFile) {
    FontRec* r = fontOf(pfo);
    if (pcjFile) *pcjFile = r ? (ULONG)r->file.size() : 0;
    return r ? r->file.data() : nullptr;
}

// Places one glyph per text unit, starting with the pen at (x, y) on the baseline. With
// glyphIndices the units are glyph numbers already and pwszOrg stays null. An empty string is
// allowed, and then text may be null.
PLATAPI STROBJ* PLAT_StrCreate(FONTOBJ* pfo, LPCWSTR text, ULONG count, LONG x, LONG y, ULONG batch,
                               BOOL glyphIndices) {
    FontRec* f = fontOf(pfo);
    if (!f || (count && !text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> g(gLock);
    StrRec* r = new StrRec;
    r->text.assign(text ? text : u"", text ? count : 0);
    r->pos.resize(count);
    r->batch = batch;
    // Pen positions in 26.6 device units, y down.
    LONGLONG penX = (LONGLONG)x * 64, penY = (LONGLONG)y * 64;
    LONG left = x, top = y, right = x, bottom = y;
    // Size metrics are in 26.6 pixels, and the descender is negative, so its sign is turned to get
    // a distance below the baseline.
    const LONG ascent = (LONG)std::lround((double)f->face->size->metrics.ascender / 64.0);
    const LONG descent = (LONG)std::lround((double)-f->face->size->metrics.descender / 64.0);
    for (ULONG i = 0; i < count; i++) {
        const HGLYPH hg = glyphIndices ? (HGLYPH)text[i] : (HGLYPH)glyphOf(f, text[i]);
        GLYPHPOS& p = r->pos[i];
        p.hg = hg;
        p.pgdf = nullptr;
        // Rounds to the nearest pixel, halves away from zero: 96 (1.5 pixels) gives 2 and -96
        // gives -2. The pen itself keeps its fraction, so rounding errors do not add up along the
        // line.
        p.ptl = POINTL{(LONG)((penX + (penX >= 0 ? 32 : -32)) / 64), (LONG)((penY + (penY >= 0 ? 32 : -32)) / 64)};
        left = std::min(left, p.ptl.x);
        right = std::max(right, p.ptl.x);
        top = std::min(top, p.ptl.y);
        bottom = std::max(bottom, p.ptl.y);
        // The monochrome target matches FONTOBJ_cGetGlyphs, so hinted advances agree with the
        // bitmaps. A glyph that fails to load leaves the pen where it is.
        if (!FT_Load_Glyph(f->face, hg, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP)) {
            penX += f->face->glyph->advance.x;
            // FreeType's y runs up and the device's down, hence the subtraction.
            penY -= f->face->glyph->advance.y;
        }
    }
    // The pen's final position counts too, so the background covers the last glyph's advance.
    const LONG endX = (LONG)(penX / 64), endY = (LONG)(penY / 64);
    left = std::min(left, endX);
    right = std::max(right, endX);
    STROBJ& so = r->so;
    so.cGlyphs = count;
    so.flAccel = 0;
    so.ulCharInc = 0;
    so.rclBkGround = RECTL{left, std::min(top, endY) - ascent, right, std::max(bottom, endY) + descent};
    // A null pgp tells the caller to fetch the positions through STROBJ_bEnum.
    so.pgp = batch ? nullptr : r->pos.data();
    so.pwszOrg = glyphIndices ? nullptr : r->text.data();
    so.dwCodePage = 0;
    so.pvStandIn = r;
    gLive++;
    return &r->so;
}

PLATAPI void PLAT_StrDelete(STROBJ* pstro) {
    if (!pstro || !pstro->pvStandIn) return;
    StrRec* r = static_cast<StrRec*>(pstro->pvStandIn);
    // A STROBJ made by someone else, or a copy of one of ours, is left alone.
    if (r->magic != kStrMagic || &r->so != pstro) return;
    std::lock_guard<std::mutex> g(gLock);
    r->magic = 0;
    delete r;
    gLive--;
}

PLATAPI LONG PLAT_TTLiveObjects(void) {
    std::lock_guard<std::mutex> g(gLock);
    return gLive;
}

// Rewinds so that the next STROBJ_bEnum starts at the first glyph again; a string without a record
// has nothing to rewind.
PLATAPI void WINAPI STROBJ_vEnumStart(STROBJ* pstro) {
    if (!pstro || !pstro->pvStandIn) return;
    StrRec* r = static_cast<StrRec*>(pstro->pvStandIn);
    if (r->magic == kStrMagic) r->next = 0;
}

// TRUE means more glyphs follow, so the batch returned along with FALSE still has to be drawn.
// Five glyphs in batches of 2 come as 2 with TRUE, 2 with TRUE and 1 with FALSE; a further call
// gives 0 and a null pointer.
PLATAPI BOOL WINAPI STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos) {
    if (!pstro || !pc || !ppgpos) return (BOOL)DDI_ERROR;
    StrRec* r = pstro->pvStandIn ? static_cast<StrRec*>(pstro->pvStandIn) : nullptr;
    if (!r || r->magic != kStrMagic || !r->batch) {
        // A caller's string, or one with its positions filled: one batch.
        *pc = pstro->pgp ? pstro->cGlyphs : 0;
        *ppgpos = pstro->pgp;
        return FALSE;
    }
    // next never passes the size, since each step is capped by what is left, so this cannot wrap.
    const ULONG left = (ULONG)r->pos.size() - r->next;
    const ULONG n = std::min(left, r->batch);
    *pc = n;
    *ppgpos = n ? r->pos.data() + r->next : nullptr;
    r->next += n;
    return r->next < r->pos.size();
}

}  // extern "C"
