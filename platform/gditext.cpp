// GDI's client text services (gditext.h) over the platform's TrueType font
// realization: a logical font becomes a realized font object when its
// metrics or glyphs are asked for.
#include "gditext.h"

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "plat.h"

namespace {

// Answers metrics and glyph queries for device contexts by realizing the selected font anew each
// time. Creating and selecting fonts only fills handle-keyed maps under one mutex. A query copies
// the selected LOGFONTW out, realize turns it into a font object, and the query reads that object
// and deletes it before returning. Contexts need no registration: stateOf adds an entry for a
// handle it has not seen.
constexpr LONG kScreenDpi = 96;
constexpr LONG kDefaultHeight = 16;

struct DcState {
    HFONT font = 0;
    int graphicsMode = 1;
};

// Guards the maps and g_systemFont. systemFont and stateOf do not take it themselves: the caller
// holds it, and the mutex is not recursive, so the same thread must not lock it twice.
std::mutex g_lock;
std::map<HFONT, LOGFONTW> g_fonts;
std::map<HDC, DcState> g_dcs;
std::set<HDC> g_screens;
HFONT g_systemFont = 0;

HFONT systemFont() {
    if (!g_systemFont) {
        LOGFONTW lf{};
        lf.lfHeight = kDefaultHeight;
        lf.lfWeight = 400;
        std::memcpy(lf.lfFaceName, u"System", sizeof u"System");
        g_systemFont = PLAT_NewHandle();
        g_fonts[g_systemFont] = lf;
    }
    return g_systemFont;
}

// The state of a device context; printer contexts get theirs on first use.
DcState* stateOf(HDC hdc) {
    if (!hdc) return nullptr;
    DcState& st = g_dcs[hdc];
    if (!st.font) st.font = systemFont();
    return &st;
}

// The selected font realized at an extra turn (tenths of a degree): the em
// height and width GDI's height and width stand for, from the face's own
// metrics. NULL when no face is found.
FONTOBJ* realize(HDC hdc, LONG extraTurn) {
    LOGFONTW lf;
    {
        std::lock_guard<std::mutex> l(g_lock);
        DcState* st = stateOf(hdc);
        if (!st) return nullptr;
        // The copy lets the lock go before the font is realized, so another thread may delete the
        // logical font meanwhile. The entry exists, since DeleteObject moves contexts off a font
        // it erases.
        lf = g_fonts[st->font];
    }
    PLAT_TTFONT spec{};
    spec.family = lf.lfFaceName;
    spec.height = lf.lfHeight ? std::labs(lf.lfHeight) : kDefaultHeight;
    spec.weight = lf.lfWeight;
    spec.italic = lf.lfItalic != 0;
    spec.escapement = lf.lfEscapement + extraTurn;
    spec.dpiX = spec.dpiY = kScreenDpi;
    // The face's units are known only once a face is found, so a first realization serves to read
    // them.
    FONTOBJ* probe = PLAT_TTFontCreate(&spec);
    if (!probe) return nullptr;
    const IFIMETRICS* ifi = probe->pifi;
    LONG em = spec.height, width = 0;
    if (ifi && ifi->fwdUnitsPerEm > 0) {
        const LONG cell = ifi->fwdWinAscender + ifi->fwdWinDescender;
        // A positive height covers ascent and descent: with 2048 units to the em and a cell of
        // 2560, height 20 becomes 20 * 2048 / 2560 = 16. A negative one already is the em height.
        if (lf.lfHeight > 0 && cell > 0) em = (LONG)std::lround((double)lf.lfHeight * ifi->fwdUnitsPerEm / cell);
        if (lf.lfWidth > 0 && ifi->fwdAveCharWidth > 0)
            width = (LONG)std::lround((double)lf.lfWidth * ifi->fwdUnitsPerEm / ifi->fwdAveCharWidth);
    }
    if (em < 1) em = 1;
    // Nothing to correct, so the probe itself is the result; the caller deletes it with
    // PLAT_TTFontDelete.
    if (em == spec.height && width == 0) return probe;
    // ifi belongs to the probe and must not be read from here on.
    PLAT_TTFontDelete(probe);
    spec.height = em;
    spec.width = width;
    return PLAT_TTFontCreate(&spec);
}

// fract adds upwards even below zero: value -1 with fract 0x8000 is -0.5.
double fixedValue(FIXED f) { return f.value + f.fract / 65536.0; }

}  // namespace

extern "C" {

PLATAPI HDC WINAPI GetDC(HANDLE hwnd) {
    if (hwnd) return 0;
    HDC hdc = PLAT_NewHandle();
    std::lock_guard<std::mutex> l(g_lock);
    stateOf(hdc);
    g_screens.insert(hdc);
    return hdc;
}

PLATAPI int WINAPI ReleaseDC(HANDLE hwnd, HDC hdc) {
    std::lock_guard<std::mutex> l(g_lock);
    g_screens.erase(hdc);
    return g_dcs.erase(hdc) ? 1 : 0;
}

PLATAPI BOOL PLAT_IsScreenDC(HDC hdc) {
    std::lock_guard<std::mutex> l(g_lock);
    return g_screens.count(hdc) != 0;
}

PLATAPI int WINAPI GetDeviceCaps(HDC hdc, int index) {
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return kScreenDpi;
    case HORZRES: return 1920;
    case VERTRES: return 1080;
    // 1920 pixels at 96 dpi are 20 inches, or 508 mm; 1080 give 285.75, rounded to 286.
    case HORZSIZE: return 508;
    case VERTSIZE: return 286;
    default: return 0;
    }
}

PLATAPI int WINAPI SetGraphicsMode(HDC hdc, int mode) {
    std::lock_guard<std::mutex> l(g_lock);
    DcState* st = stateOf(hdc);
    if (!st || (mode != 1 && mode != GM_ADVANCED)) return 0;
    int old = st->graphicsMode;
    st->graphicsMode = mode;
    return old;
}

PLATAPI BOOL WINAPI ModifyWorldTransform(HDC hdc, const void*, DWORD mode) { return hdc && mode == MWT_IDENTITY; }

PLATAPI BOOL WINAPI SetViewportOrgEx(HDC hdc, int, int, POINTL* previous) {
    if (previous) *previous = POINTL{0, 0};
    return hdc != 0;
}

PLATAPI BOOL WINAPI SetWindowOrgEx(HDC hdc, int, int, POINTL* previous) {
    if (previous) *previous = POINTL{0, 0};
    return hdc != 0;
}

PLATAPI HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lf) {
    if (!lf) return 0;
    HFONT h = PLAT_NewHandle();
    std::lock_guard<std::mutex> l(g_lock);
    LOGFONTW copy = *lf;
    // The caller may have filled the whole array, and realize later passes it on as a bare pointer
    // without a length.
    copy.lfFaceName[LF_FACESIZE - 1] = 0;
    g_fonts[h] = copy;
    return h;
}

PLATAPI HFONT WINAPI CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                                 DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = (BYTE)italic;
    lf.lfUnderline = (BYTE)underline;
    lf.lfStrikeOut = (BYTE)strikeOut;
    lf.lfCharSet = (BYTE)charSet;
    lf.lfOutPrecision = (BYTE)outPrecision;
    lf.lfClipPrecision = (BYTE)clipPrecision;
    lf.lfQuality = (BYTE)quality;
    lf.lfPitchAndFamily = (BYTE)pitchAndFamily;
    if (face) lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    return CreateFontIndirectW(&lf);
}

PLATAPI HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object) {
    std::lock_guard<std::mutex> l(g_lock);
    DcState* st = stateOf(hdc);
    if (!st || !g_fonts.count(object)) return 0;
    HFONT old = st->font;
    st->font = object;
    return old;
}

PLATAPI HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT kind) {
    std::lock_guard<std::mutex> l(g_lock);
    DcState* st = kind == OBJ_FONT ? stateOf(hdc) : nullptr;
    return st ? st->font : 0;
}

PLATAPI BOOL WINAPI DeleteObject(HGDIOBJ object) {
    std::lock_guard<std::mutex> l(g_lock);
    if (object == g_systemFont || !g_fonts.count(object)) return FALSE;
    g_fonts.erase(object);
    // A font may be deleted while selected. The contexts using it fall back to the system font, so
    // that no state names an erased entry.
    for (auto& dc : g_dcs)
        if (dc.second.font == object) dc.second.font = systemFont();
    return TRUE;
}

PLATAPI BOOL WINAPI GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
    if (!tm) return FALSE;
    FONTOBJ* pfo = realize(hdc, 0);
    if (!pfo) return FALSE;
    const IFIMETRICS* ifi = pfo->pifi;
    // The transform holds the escapement's turn as well; the length of a row gives the scale
    // without it.
    const XFORML& x = pfo->pxo->xform;
    // Font units to pixels along and across the baseline.
    const double sy = std::hypot(x.eM21, x.eM22), sx = std::hypot(x.eM11, x.eM12);
    *tm = TEXTMETRICW{};
    tm->tmAscent = (LONG)std::lround(ifi->fwdWinAscender * sy);
    tm->tmDescent = (LONG)std::lround(ifi->fwdWinDescender * sy);
    // The sum of the rounded parts, so that the three fields agree: 14.5 and 3.5 pixels become 15
    // + 4 = 19, where rounding the total would give 18.
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    tm->tmInternalLeading = tm->tmHeight - (LONG)std::lround(ifi->fwdUnitsPerEm * sy);
    if (tm->tmInternalLeading < 0) tm->tmInternalLeading = 0;
    tm->tmAveCharWidth = (LONG)std::lround(ifi->fwdAveCharWidth * sx);
    tm->tmMaxCharWidth = (LONG)std::lround(ifi->fwdMaxCharInc * sx);
    tm->tmWeight = ifi->usWinWeight;
    tm->tmDigitizedAspectX = kScreenDpi;
    tm->tmDigitizedAspectY = kScreenDpi;
    tm->tmFirstChar = ifi->wcFirstChar;
    tm->tmLastChar = ifi->wcLastChar;
    tm->tmDefaultChar = ifi->wcDefaultChar;
    tm->tmBreakChar = ifi->wcBreakChar;
    tm->tmItalic = (pfo->flFontType & FO_SIM_ITALIC) || (ifi->fsSelection & 1) ? 0xFF : 0;
    tm->tmPitchAndFamily = ifi->jWinPitchAndFamily;
    tm->tmCharSet = ifi->jWinCharSet;
    // ifi and x refer into pfo, so it goes only after the last field is copied.
    PLAT_TTFontDelete(pfo);
    return TRUE;
}

PLATAPI DWORD WINAPI GetGlyphOutlineW(HDC hdc, UINT character, UINT format, GLYPHMETRICS* gm, DWORD cb,
                                      LPVOID buffer, const MAT2* matrix) {
    if (!gm || !matrix || (format != GGO_METRICS && format != GGO_BITMAP)) return GDI_ERROR;
    // The angle in tenths of a degree, as lfEscapement counts it: eM11 = 0 with eM12 = 1 gives
    // 900. Scale and the matrix's second row have no effect.
    const double turn = std::atan2(fixedValue(matrix->eM12), fixedValue(matrix->eM11)) * 1800.0 / 3.14159265358979;
    FONTOBJ* pfo = realize(hdc, (LONG)std::lround(turn));
    if (!pfo) return GDI_ERROR;
    const WCHAR c = (WCHAR)character;
    // A one-character string serves only to map the character to its glyph handle; hg is copied
    // out before the string goes.
    STROBJ* so = PLAT_StrCreate(pfo, &c, 1, 0, 0, 0, FALSE);
    HGLYPH hg = so && so->pgp ? so->pgp[0].hg : 0;
    PLAT_StrDelete(so);
    GLYPHDATA* gd = nullptr;
    DWORD result = GDI_ERROR;
    if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)) == 1 && gd && gd->gdf.pgb) {
        const GLYPHBITS* gb = gd->gdf.pgb;
        const LONG w = gb->sizlBitmap.cx, h = gb->sizlBitmap.cy;
        *gm = GLYPHMETRICS{};
        // An empty glyph has GDI's one-pixel black box and no image.
        gm->gmBlackBoxX = w > 0 ? (UINT)w : 1;
        gm->gmBlackBoxY = h > 0 ? (UINT)h : 1;
        // The bitmap's origin counts y downwards and the metrics upwards: -12 becomes 12.
        gm->gmptGlyphOrigin = POINTL{gb->ptlOrigin.x, -gb->ptlOrigin.y};
        gm->gmCellIncX = (SHORT)std::llround((double)gd->ptqD.x.QuadPart / 65536.0 / 16.0);
        gm->gmCellIncY = (SHORT)std::llround((double)gd->ptqD.y.QuadPart / 65536.0 / 16.0);
        // Source rows are padded to bytes, the output's to 4 bytes: a width of 33 gives 5 and 8.
        const DWORD rowBytes = (DWORD)(w + 7) / 8, stride = (DWORD)((w + 31) / 32) * 4;
        const DWORD size = w > 0 && h > 0 ? stride * (DWORD)h : 0;
        if (format == GGO_METRICS) {
            result = 0;
        } else if (!buffer || cb == 0) {
            // A size query, for the caller to allocate; 0 for an empty glyph.
            result = size;
        } else if (cb < size) {
            result = GDI_ERROR;
        } else {
            BYTE* out = static_cast<BYTE*>(buffer);
            // Zeroes the padding that the narrower row copies leave.
            std::memset(out, 0, size);
            for (LONG r = 0; r < h; r++) std::memcpy(out + (size_t)r * stride, gb->aj + (size_t)r * rowBytes, rowBytes);
            result = size;
        }
    }
    // The failures after realization come through here too, so the font object is freed.
    PLAT_TTFontDelete(pfo);
    return result;
}

}  // extern "C"
