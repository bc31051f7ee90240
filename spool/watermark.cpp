// Watermark parameters and drawing: where a job's watermark comes from (the
// plug-in, else the watermark INI file), its colour, and where its text
// lands on the page.
#include "spool/watermark.h"
#include "spool/wmfont.h"

#include <cmath>
#include <cstring>

#include "config/drvlib.h"
#include "config/drvmem.h"
#include "config/oem.h"
#include "config/textutil.h"
#include "shared/base/cfgaccess.h"
#include "shared/layout/layout.h"
#include "shared/pclxl/xlwriter.h"
#include "spool/spoolout.h"
#include "gditext.h"

namespace {

constexpr WCHAR kSection[] = u"Watermarks";
// Fallback name, used when the printer has no INI file of its own that can be opened;
// MakeWinFileName places it in the Windows directory.
constexpr WCHAR kSharedIni[] = u"NRWMARK.INI";
// Both the first size of the key list buffer and the amount it grows by: 2000 bytes hold 1000
// characters.
constexpr DWORD kKeyListStep = 2000;  // bytes
constexpr DWORD kValueChars = 400;    // 399 and the terminator

// The state is a view onto bytes inside the job record, so it needs no block of its own and lasts
// as long as that record.
WMSTATE* stateOf(UMPDDATA* umpd) { return umpd ? reinterpret_cast<WMSTATE*>(umpd->wmState) : nullptr; }

LONG clampLong(LONG v, LONG lo, LONG hi) { return v < lo ? lo : v > hi ? hi : v; }

// Copies at most max characters of a text; FALSE when it is empty or longer.
bool copyBounded(WCHAR* out, const WCHAR* s, size_t n, size_t max) {
    // A text that is too long is refused, not cut. The terminator lands at out[n] with n up to
    // max, so out needs room for max + 1 characters.
    if (n == 0 || n > max) return false;
    std::memcpy(out, s, n * sizeof(WCHAR));
    out[n] = 0;
    return true;
}


}  // namespace

// ---- the job's state ------------------------------------------------------------------------------

WATERMARKINFO* WM_Info(UMPDDATA* umpd) {
    WMSTATE* st = stateOf(umpd);
    if (!st) return nullptr;
    // The parameter block is made on first use and then kept for the job until WM_FreeJobState
    // releases it.
    if (!st->info) st->info = DRVMEM_AllocZero(sizeof(WATERMARKINFO));
    return static_cast<WATERMARKINFO*>(XL_Block(st->info));
}

DWORD* WM_Flags(UMPDDATA* umpd) {
    WMSTATE* st = stateOf(umpd);
    return st ? &st->flags : nullptr;
}

// releaseUmpd calls this before it frees the job record, because the handle of the parameter block
// is stored inside that record.
void WM_FreeJobState(UMPDDATA* umpd) {
    WMSTATE* st = stateOf(umpd);
    if (!st) return;
    DRVMEM_FreeSlot(&st->info);
    st->flags = 0;
    st->bitmapFallback = 0;
}

// ---- parameters ------------------------------------------------------------------------------

BOOL DoingWaterMarks(UMPDDATA* umpd) {
    const DRVDEVMODE* dm = umpd ? XL_DevMode(umpd) : nullptr;
    return dm && dm->watermark != 0;
}

// The plug-in is asked first, and the INI files serve when it declines. Returns 1 when wm was
// filled, 0 when the DEVMODE selects no watermark or its number cannot be found.
LONG GetWaterMarkInfo(DRVDEVMODE* dm, WATERMARKINFO* wm, DWORD* flags) {
    if (!dm || !wm || !flags || dm->watermark == 0) return 0;
    std::memset(wm, 0, sizeof *wm);
    *flags = 0;
    // Room beyond the hook's stated sizes: what it writes is bounded here.
    WCHAR text[256] = {}, face[256] = {};
    DWORD style = 0;
    LONG weight = 0, size = 0, angle = 0, red = 0, green = 0, blue = 0, x = 0, y = 0;
    if (!_OEMGetWmarkParams(dm, dm->watermark, text, face, &style, &weight, &size, &angle, &red, &green, &blue, &x,
                            &y, flags))
        return OLD_GetWaterMarkInfo(dm, wm);
    // Cut to leave the last character free; the memset above already put the terminator there. The
    // face name below relies on the same.
    size_t n = wideLen(text, WM_TEXTCHARS - 1);
    std::memcpy(wm->text, text, n * sizeof(WCHAR));
    n = wideLen(face, WM_FACECHARS - 1);
    std::memcpy(wm->face, face, n * sizeof(WCHAR));
    wm->italic = (style & 1) ? 0xFF : 0;
    // A weight of -1 means the plug-in leaves the choice to style bit 1: 700 when it is set, else
    // 400. Other weights pass unchanged.
    wm->weight = weight == -1 ? ((style & 2) ? 700 : 400) : weight;
    // Tenths of a degree, limited rather than wrapped: 3600 becomes 3599 and -900 becomes 0.
    wm->angle = clampLong(angle, 0, 3599);
    wm->size = clampLong(size, 6, 999);
    wm->red = clampLong(red, 0, 255);
    wm->green = clampLong(green, 0, 255);
    wm->blue = clampLong(blue, 0, 255);
    wm->xOffset = x;
    wm->yOffset = y;
    return 1;
}

LONG OLD_GetWaterMarkInfo(DRVDEVMODE* dm, WATERMARKINFO* wm) {
    if (!dm || !wm || dm->watermark == 0) return 0;
    WMLIST list{};
    if (!ReadWaterMarks(dm, &list)) return 0;
    LONG result = 0;
    // The watermark number counts from 1, so number 3 takes entries[2]. ReadKeyEntries leaves out
    // values it cannot parse, so the number counts the usable entries, not the keys in the file.
    if (dm->watermark <= list.count) {
        const auto* entries = static_cast<const WATERMARKINFO*>(XL_Block(list.entries));
        *wm = entries[dm->watermark - 1];
        // Saturation and lightness are stored from -50 to 50 and shifted to 0 to 1. Hue 0,
        // saturation 50, lightness 0 becomes (0, 1.0, 0.5), which gives red 255, green 0, blue 0.
        hsl_to_rgb(wm->hue, (wm->saturation + 50) / 100.0, (wm->lightness + 50) / 100.0, &wm->red, &wm->green,
                   &wm->blue);
        result = 1;
    }
    // The chosen entry was copied by value, so the list can go.
    FreeWaterMarkList(&list);
    return result;
}

// A value is ten numbers, a face name and a text, separated by commas:
// "0,0,0,240,50,0,450,700,0,72,Arial,DRAFT" gives hue 240, angle 450, weight 700 and size 72. The
// result is built in a local record, so wm stays untouched when parsing fails.
BOOL ParseWaterMarks(LPCWSTR value, WATERMARKINFO* wm) {
    if (!value || !wm) return FALSE;
    WATERMARKINFO w{};
    LONG numbers[10] = {};
    const WCHAR* p = value;
    for (int field = 0; field < 12; field++) {
        while (*p == u',') p++;  // empty tokens do not count
        // Fewer than twelve tokens refuse the whole value. As empty tokens are skipped, "5,,7"
        // fills two neighbouring fields, and a number left blank moves all later ones forward.
        if (!*p) return FALSE;
        const WCHAR* start = p;
        while (*p && *p != u',') p++;
        size_t n = (size_t)(p - start);
        if (field < 10) {
            numbers[field] = DecimalValueOf(start);  // stops at the comma
        } else if (field == 10) {
            // The text below ends at a comma too, so a watermark text cannot contain one; whatever
            // follows the twelfth token is ignored.
            if (!copyBounded(w.face, start, n, WM_FACECHARS - 1)) return FALSE;
        } else if (!copyBounded(w.text, start, n, WM_TEXTCHARS - 1)) {
            return FALSE;
        }
    }
    w.xOffset = numbers[0];
    w.yOffset = numbers[1];
    // numbers[2] is read and not used.
    w.hue = numbers[3];
    w.saturation = numbers[4];
    w.lightness = numbers[5];
    w.angle = numbers[6];
    w.weight = numbers[7];
    w.italic = (BYTE)numbers[8];
    w.size = numbers[9];
    *wm = w;
    return TRUE;
}

BOOL ReadKeyEntries(LPCWSTR keys, LPCWSTR file, WMLIST* list) {
    if (!keys || !file || !list) return FALSE;
    WCHAR value[kValueChars];
    // The key names lie one after another, each with its terminator; an empty name marks the end
    // of the list.
    for (const WCHAR* key = keys; *key; key += lstrlenW(key) + 1) {
        value[0] = 0;
        GetPrivateProfileStringW(kSection, key, u"", value, kValueChars, file);
        WATERMARKINFO wm;
        // A missing or malformed value is passed over without failing the list.
        if (!ParseWaterMarks(value, &wm)) continue;
        // On failure the old block is still in list->entries with a matching count, so the caller
        // can free it. The new block may have moved, which is why the entries are looked up again
        // from the handle below.
        HGLOBAL grown = list->entries
                            ? GlobalReAlloc(list->entries, (SIZE_T)(list->count + 1) * sizeof wm, GMEM_MOVEABLE)
                            : DRVMEM_AllocZero(sizeof wm);
        if (!grown) return FALSE;
        list->entries = grown;
        static_cast<WATERMARKINFO*>(XL_Block(grown))[list->count++] = wm;
    }
    return TRUE;
}

// Reads the printer's own INI file if there is one, else the shared one. On failure the list is
// left empty and the caller has nothing to free; on success the caller ends it with
// FreeWaterMarkList.
BOOL ReadWaterMarks(DRVDEVMODE* dm, WMLIST* list) {
    if (!dm || !list) return FALSE;
    list->count = 0;
    list->entries = 0;
    WCHAR printer[MAX_PATH];
    // An empty name makes GetINIFromPDD fail, which leads to the shared file.
    if (!ENV_GetDeviceName(dm, printer, MAX_PATH)) printer[0] = 0;
    WCHAR path[MAX_PATH] = {};
    WCHAR ini[MAX_PATH];
    if (GetINIFromPDD(printer, ini, MAX_PATH)) {
        LPCWSTR full = MakeWinFileName(ini);
        // The path is copied because MakeWinFileName answers with a static buffer that its next
        // call overwrites.
        if (full && FileExists(full)) lstrcpynW(path, full, MAX_PATH);
    }
    if (!path[0]) {
        LPCWSTR shared = MakeWinFileName(kSharedIni);
        if (!shared || !FileExists(shared)) return FALSE;
        lstrcpynW(path, shared, MAX_PATH);
    }
    // The key list grows until it fits: the reader answers size - 2 when it
    // had to cut the list short.
    DWORD bytes = kKeyListStep;
    HGLOBAL h = 0;
    WCHAR* keys = nullptr;
    for (;;) {
        keys = static_cast<WCHAR*>(DRVMEM_AllocLocked(bytes, &h));
        if (!keys) return FALSE;
        DWORD chars = bytes / sizeof(WCHAR);
        DWORD got = GetPrivateProfileStringW(kSection, nullptr, u"", keys, chars, path);
        // With 1000 characters a cut list answers 998, and 998 + 2 is not below 1000, so the read
        // is repeated with 4000 bytes.
        if (got + 2 < chars) break;
        DRVMEM_Release(h);
        // Stops before the size could pass 0x7FFFFFFF; the buffer is already released here.
        if (bytes > 0x7FFFFFFFu - kKeyListStep) return FALSE;
        bytes += kKeyListStep;
    }
    BOOL ok = ReadKeyEntries(keys, path, list);
    DRVMEM_Release(h);
    if (!ok) FreeWaterMarkList(list);
    return ok;
}

void FreeWaterMarkList(WMLIST* list) {
    if (!list) return;
    DRVMEM_FreeSlot(&list->entries);
    list->count = 0;
}

BOOL GetINIFromPDD(LPCWSTR printerName, LPWSTR out, DWORD cch) {
    if (!out || cch == 0) return FALSE;
    out[0] = 0;
    LPWSTR name = printerName && *printerName ? DRVINI_GetProfileName(printerName) : nullptr;
    if (!name) return FALSE;
    // A name that does not fit with its terminator is refused, since a shortened one would point
    // at a different file.
    BOOL ok = lstrlenW(name) < (int)cch;
    if (ok) lstrcpynW(out, name, (int)cch);
    DRVLIB_FreeBlock(name);
    return ok;
}

LPCWSTR MakeWinFileName(LPCWSTR name) {
    // The directory is asked for once and kept. The result is shared by all callers and holds
    // until the next call.
    static WCHAR windows[MAX_PATH];
    static WCHAR result[2 * MAX_PATH];
    if (!name) return nullptr;
    if (!windows[0] && !GetWindowsDirectoryW(windows, MAX_PATH)) return nullptr;
    size_t w = wideLen(windows, MAX_PATH), n = (size_t)lstrlenW(name);
    bool separator = name[0] == u'\\' || name[0] == u'/';
    // Counts the directory, a possible separator, the name and the terminator, before anything is
    // written.
    if (w + 1 + n + 1 > sizeof result / sizeof(WCHAR)) return nullptr;
    std::memcpy(result, windows, w * sizeof(WCHAR));
    if (!separator) result[w++] = u'\\';
    std::memcpy(result + w, name, (n + 1) * sizeof(WCHAR));
    return result;
}

BOOL FileExists(LPCWSTR path) {
    if (!path) return FALSE;
    // Opens for reading and writing, so a file that does not allow both counts as absent.
    // OPEN_EXISTING keeps the test from creating one.
    HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    CloseHandle(h);
    return TRUE;
}

// ---- colour --------------------------------------------------------------------------------------

double rgbvalue(double m1, double m2, double hue) {
    while (hue > 360) hue -= 360;
    while (hue < 0) hue += 360;
    // The value climbs from m1 to m2 up to hue 60, holds until 180, falls back until 240 and stays
    // at m1. With m1 0 and m2 1, hue 210 gives 0.5.
    if (hue < 60) return m1 + (m2 - m1) * hue / 60;
    if (hue < 180) return m2;
    if (hue < 240) return m1 + (m2 - m1) * (240 - hue) / 60;
    return m1;
}

void hsl_to_rgb(double h, double s, double l, LONG* red, LONG* green, LONG* blue) {
    // Caps the lightness so that a colourless watermark is at most gray 221 (0.87 * 255, cut), not
    // white.
    if (l > 0.87) l = 0.87;
    double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    double m1 = 2 * l - m2;
    if (s == 0) {
        *red = *green = *blue = (LONG)(l * 255);
        return;
    }
    *red = (LONG)(rgbvalue(m1, m2, h + 120) * 255);
    *green = (LONG)(rgbvalue(m1, m2, h) * 255);
    *blue = (LONG)(rgbvalue(m1, m2, h - 120) * 255);
}

LONG SetWaterMarkColor(UMPDDATA* umpd, DWORD color) {
    if (!umpd) return 0;
    color &= 0xFFFFFFu;
    // Pure black and pure white go out as the black-and-white kind; other colours are reduced to a
    // gray level. brushColor keeps the requested colour, which ResetWaterMarkColor later compares
    // with.
    if (color == 0xFFFFFFu || color == 0) {
        PCLSetGrayBrush(umpd, color ? 255 : 0, XLKIND_BLACKWHITE);
        umpd->brushColor = color;
        return 1;
    }
    umpd->patternId = 0;
    PCLSetGrayBrush(umpd, XL_GrayOf(umpd, color), XLKIND_GRAY);
    umpd->brushColor = color;
    return 1;
}

LONG ResetWaterMarkColor(UMPDDATA* umpd) {
    if (!umpd) return 0;
    if (!XL_IsColorDevice(umpd)) {
        PCLSetColorSpace(umpd, XLCS_GRAY);
        // Black is sent again only when the recorded brush differs, which saves a needless
        // command.
        if (!(umpd->brushSource == XLKIND_BLACKWHITE && umpd->brushColor == 0)) {
            PCLSetGrayBrush(umpd, 0, XLKIND_BLACKWHITE);
            umpd->brushColor = 0;
        }
        umpd->patternId = 0;
        return 1;
    }
    PCLSetColorSpace(umpd, XLCS_RGB);
    // The colour table has three entries, so an index outside 0 to 2 means that none is selected.
    if (umpd->colorIndex >= 0 && umpd->colorIndex < 3) {
        DWORD c = umpd->colorTable[umpd->colorIndex] & 0xFFFFFFu;
        if (umpd->brushColor != c || umpd->brushSource != XLKIND_RGB) {
            PCLSetColorBrush(umpd, (BYTE)c, (BYTE)(c >> 8), (BYTE)(c >> 16));
            umpd->brushColor = c;
        }
    } else {
        // No entry is selected: the brush counts as not sent, so whatever
        // draws next on the page sends its own.
        umpd->brushSource = XLKIND_NONE;
    }
    return 1;
}

// ---- drawing -----------------------------------------------------------------------------------

LPSTR GetWMFontName(UMPDDATA* umpd, LPCSTR name) {
    if (!umpd || !name) return nullptr;
    char* buf = umpd->fontNameBuf;
    // The name is cut or filled with '0' to exactly 16 characters: "WM1" becomes WM1 followed by
    // thirteen zeros. The buffer belongs to the job record, so the next call overwrites the name.
    size_t n = std::strlen(name);
    if (n > 16) n = 16;
    std::memcpy(buf, name, n);
    while (n < 16) buf[n++] = '0';
    buf[16] = 0;
    return buf;
}

// Fixed point with 16 fraction bits, cut toward zero: 1.5 becomes 98304. The value must lie within
// -32768 and below 32768 to fit a LONG.
LONG FixedFromDouble(double v) { return (LONG)(v * 65536); }

LONG DrawWaterMark(UMPDDATA* umpd) {
    DRVDEVMODE* dm = umpd ? XL_DevMode(umpd) : nullptr;
    if (!dm) return 0;
    // The object and colour bits are masked off, so they do not affect which routine draws.
    // Language 0x10 reports success without drawing anything.
    switch (dm->emulation & ~(SPL_EMU_OBJECTS | SPL_EMU_COLOR)) {
    case 1:
    case 2:
    case 4: return COMWM_DrawWaterMark(umpd);
    case 8: return HandleQLMWaterMark(umpd);
    case 0x10: return 1;
    default: return 0;
    }
}

namespace {

// The advances of the text's characters in the watermark font and the
// offset from the centre to where the text starts.
LONG COMWM_GetFontInfo(UMPDDATA* umpd, HDC dc, HFONT font, const WATERMARKINFO* wm, BOOL scaled, LONG* xs, LONG* ys,
                       LONG* dx, LONG* dy) {
    if (!dc || !font) return 0;
    // The angle is in tenths of a degree, and the integer division drops the fraction: 455 is
    // computed as 45 degrees.
    const double a = (double)((wm->angle % 3600) / 10) * WM_Pi / 180;
    const double sn = std::sin(a), cs = std::cos(a);
    const MAT2 identity = WM_TurnMatrix(0);
    LONG sumX = 0, sumY = 0;
    size_t n = wideLen(wm->text, WM_TEXTCHARS - 1);
    for (size_t i = 0; i < n; i++) {
        GLYPHMETRICS gm{};
        xs[i] = ys[i] = 0;
        // A character whose metrics cannot be had keeps an advance of 0, and the rest of the text
        // is still measured.
        if (GetGlyphOutlineW(dc, wm->text[i], GGO_METRICS, &gm, 0, nullptr, &identity) == GDI_ERROR) continue;
        xs[i] = gm.gmCellIncX;
        ys[i] = gm.gmCellIncY;
        sumX += gm.gmCellIncX;
        sumY += gm.gmCellIncY;
    }
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // Half the text's length, from both components because turned text advances in x and y: sums
    // of 300 and 400 give 500, so h is 250.
    const LONG h = (LONG)std::floor(std::hypot((double)sumX, (double)sumY)) / 2;
    // Moves from the middle of the line height to the baseline. Height 100 and ascent 80 give -30;
    // at angle 0 with h 250 the text then starts at dx -250, dy 30 from the centre.
    const LONG v = tm.tmHeight / 2 - tm.tmAscent;
    *dx = (LONG)-(h * cs + v * sn);
    *dy = (LONG)-(v * cs - h * sn);
    return 1;
}

}  // namespace

HFONT COMWM_EzCreateFont(UMPDDATA* umpd, HDC hdc, const WATERMARKINFO* wm, LONG angle, BOOL scaled);

LONG COMWM_DrawWaterMark(UMPDDATA* umpd) {
    DRVDEVMODE* dm = XL_DevMode(umpd);
    WATERMARKINFO* wm = WM_Info(umpd);
    DWORD* flags = WM_Flags(umpd);
    if (!dm || !wm || !flags) return 0;
    const BOOL bitmap = WM_UsesBitmapFont(umpd, wm);
    // Position and font are scaled here for N-up only with a bitmap font.
    const BOOL scaled = WM_NupActive(umpd) && bitmap;
    HDC dc = GetDC(0);
    if (!dc) return 0;
    HFONT previous = COMWM_EzCreateFont(umpd, dc, wm, wm->angle, scaled);
    LONG result = 0;
    const size_t n = wideLen(wm->text, WM_TEXTCHARS - 1);
    // With the first-page option set, later pages draw nothing and the result stays 0, as it does
    // for an empty text.
    if (previous && n && !(dm->watermarkFirstPageOnly && umpd->pageCount > 1)) {
        const PAPERFORMAT* pf = reinterpret_cast<const PAPERFORMAT*>(umpd->paperFormat);
        const LONG xres = dm->dm.dmPrintQuality, yres = dm->dm.dmYResolution;
        // Dividing by 1440 instead of 720 halves the width, which gives the page centre; the
        // offset is then added. Width 5760 at 600 dpi gives 2400, and an offset of 72 adds 60. The
        // 64-bit products keep large pages from overflowing.
        LONG x = (LONG)((int64_t)pf->printableWidth * xres / 1440 + (int64_t)wm->xOffset * xres / 720);
        LONG y = (LONG)((int64_t)pf->printableHeight * yres / 1440 + (int64_t)wm->yOffset * yres / 720);
        if (scaled) {
            const LAYOUT* L = SPL_Layout(umpd);
            const SUBPAGE* sp = LAYOUT_CurSubpage(L);
            // A base of 0 would divide by zero, so the position then stays unscaled.
            if (L->scaleBase) {
                x = (LONG)((int64_t)x * sp->subScaleX / L->scaleBase);
                y = (LONG)((int64_t)y * sp->subScaleY / L->scaleBase);
            }
        }
        LONG xs[WM_TEXTCHARS] = {}, ys[WM_TEXTCHARS] = {}, dx = 0, dy = 0;
        // The watermark font is the one now selected; previous is the font it replaced.
        HFONT font = (HFONT)GetCurrentObject(dc, OBJ_FONT);
        if (COMWM_GetFontInfo(umpd, dc, font, wm, scaled, xs, ys, &dx, &dy))
            result = SendWaterMarkCommands(umpd, dc, wm, *flags, bitmap, scaled, x, y, dx, dy, (LONG)n, xs, ys);
    }
    // SelectObject puts the old font back and returns the watermark font, which must be out of the
    // device context before it is deleted.
    if (previous) DeleteObject(SelectObject(dc, previous));
    ReleaseDC(0, dc);
    return result;
}
