// Test support for the downloaded-font code: a device record with N-up off
// and the job's font state, text-call font descriptions, and glyph bitmaps
// handed over as GDI's glyph definitions.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/drvmem.h"
#include "fonts/jobfonts.h"
#include "fonts/ttdownload.h"
#include "rendertest.h"
#include "shared/layout/layout.h"
#include "xlreader.h"

namespace fonttest {

// A device with the job's font state; frees what the font code hangs on it.
class FontDev : public TestDev {
public:
    FontDev() : TestDev(false, true) {
        layout()->nupCount = -1;
        CreateJobFontsInfo(get());
        take();
    }
    ~FontDev() {
        PCLClrFontDown(get());
        TTF_FreeGlyphMap(get());
        DRVMEM_FreeHandle(&get()->hCharInfo);
    }
    LAYOUT* layout() { return reinterpret_cast<LAYOUT*>(get()->layout); }
    JOBFONTSINFO* state() { return JobFontsOf(get()); }
    // The operators written since the last call.
    XLStream ops() { return XL_Parse(take(), true); }
};

// A text call's font: a TrueType face at 12 points.
inline NTFONTINFO Info(const char* face = "Test Face", DWORD uniq = 1) {
    NTFONTINFO i{};
    i.kindCopy = NTFONT_TRUETYPE;
    i.kind = NTFONT_TRUETYPE;
    i.sizePoints = i.sizePoints2 = 12;
    i.pointSize = 1200;
    i.weight = 400;
    i.maxIncrement = 100;
    i.aveWidth = 50;
    std::strncpy(i.faceName, face, sizeof i.faceName - 1);
    i.uniqueId = uniq;
    i.fileId = 7;
    static FONTOBJ fo{};      // present; not asked for glyphs the batch hands over
    static IFIMETRICS ifi{};  // present, without names
    ifi.cjThis = sizeof ifi;
    i.fontObj = &fo;
    i.metrics = &ifi;
    return i;
}

// A glyph bitmap as GDI hands it over in a GLYPHPOS.
struct Glyph {
    std::vector<BYTE> block;
    GLYPHDEF def{};
    GLYPHPOS pos{};
    Glyph(LONG w, LONG h, POINTL origin, BYTE fill = 0xFF, HGLYPH hg = 0) {
        const size_t row = (size_t)(w + 7) / 8;
        block.assign(offsetof(GLYPHBITS, aj) + std::max<size_t>(1, row * (size_t)h), 0);
        GLYPHBITS* gb = bits();
        gb->ptlOrigin = origin;
        gb->sizlBitmap = SIZEL{w, h};
        for (size_t i = 0; i < row * (size_t)h; i++) gb->aj[i] = fill;
        def.pgb = gb;
        pos.hg = hg;
        pos.pgdf = &def;
    }
    GLYPHBITS* bits() { return reinterpret_cast<GLYPHBITS*>(block.data()); }
};

// The character records of a text: one glyph each (the same bitmap).
struct Batch {
    std::vector<std::unique_ptr<Glyph>> glyphs;
    std::vector<GLYPHPOS> pos;
    std::u16string text;
    CHARINFO* chars = nullptr;
    Batch(PDEV* pdev, const std::u16string& t, LONG w = 8, LONG h = 10, bool glyphIndex = false) : text(t) {
        for (size_t i = 0; i < t.size(); i++) {
            glyphs.push_back(std::make_unique<Glyph>(w, h, POINTL{0, -h}, 0xFF, (HGLYPH)t[i]));
            pos.push_back(glyphs.back()->pos);
        }
        chars = InitializeCharInfo(&pdev->hCharInfo, glyphIndex ? nullptr : (const WCHAR*)text.data(), nullptr,
                                   (ULONG)t.size(), TRUE, nullptr, 0, pos.data());
    }
};

// The PCL XL operators of a stream as names, with the font names and
// character codes they carry.
inline std::string Trace(const XLStream& s) {
    std::string out;
    for (const XLItem* op : s.operators()) {
        if (!out.empty()) out += " ";
        out += op->name();
        if (const XLAttr* n = op->attr(168)) out += "(" + n->value.bytes + ")";
        if (op->attr(162)) out += "(" + std::to_string((long)op->num(162)) + ")";
    }
    return out;
}

}  // namespace fonttest
