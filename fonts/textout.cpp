// Text output: the font mapping of a text call, the choice of the printer
// font, the glyph measurements and the SetCursor/SetFont/Text operators.
#include "fonts/textout.h"

#include <cmath>
#include <cstring>

#include "config/drvlib.h"
#include "render/paths.h"
#include "render/regdata.h"
#include "config/drvmem.h"
#include "shared/base/strconv.h"
#include "shared/imaging/colorcc.h"
#include "shared/layout/layout.h"
#include "shared/pclxl/xlwriter.h"

namespace {

// A PCL symbol set number is the number times 32 plus the letter's position in the alphabet: 19 *
// 32 + 21 (U) = 629.
const WORD kDownloadedSymbolSet = 629;  // 19U
const FLOAT kBoldValue = 0.015f;
const FLOAT kItalicShear = 0.316f;
const BYTE kTextRop = 252;
const BYTE kTransparent = 1;

// An ANSI copy of a wide name into a fixed buffer, bounded and terminated.
template <size_t N>
void toAnsi(CHAR (&out)[N], const WCHAR* name) {
    // Emptying the buffer first makes a null name come out as an empty string; the copy is then
    // limited to N - 1 characters so the last slot stays free for the terminator.
    out[0] = 0;
    if (name) CopyUnicode2StrEx(out, name, (int)N - 1, (int)N);
    out[N - 1] = 0;
}

// Device fonts are numbered from 1, so this total is also the highest valid number. A larger
// number in NTFONTINFO marks a downloaded font, which is how PCLIdentifyFont tells the two apart.
DWORD deviceFontCount(const PDEV* pdev) { return pdev->devFontCount + pdev->softFontCount; }

// The style a request asks for: the face's own style or GDI's simulation.
DWORD wantedStyle(const IFIMETRICS* pifi, const FONTOBJ* pfo) {
    DWORD style = 0;
    if ((pifi->fsSelection & FM_SEL_ITALIC) || (pfo->flFontType & FO_SIM_ITALIC)) style |= TEXTSTYLE_ITALIC;
    if ((pifi->fsSelection & FM_SEL_BOLD) || (pfo->flFontType & FO_SIM_BOLD)) style |= TEXTSTYLE_BOLD;
    return style;
}

DWORD styleOf(const IFIMETRICS* ifi) {
    return ((ifi->fsSelection & FM_SEL_ITALIC) ? TEXTSTYLE_ITALIC : 0) |
           ((ifi->fsSelection & FM_SEL_BOLD) ? TEXTSTYLE_BOLD : 0);
}

// Zero stands for an unspecified metric and matches everything: (0, 700) and (400, 400) agree,
// (400, 700) does not.
bool agrees(LONG a, LONG b) { return a == 0 || b == 0 || a == b; }

// N-up is active and the page is turned on the sheet.
bool pageTurned(PDEV* pdev) {
    const LAYOUT* L = LayoutOf(pdev);
    return L && L->nupCount >= 0 && L->rotationIndex != 0;
}

bool nupActive(PDEV* pdev) {
    const LAYOUT* L = LayoutOf(pdev);
    return L && L->nupCount >= 0;
}

// The size of a downloaded or soft font in device pixels.
FLOAT charSize(PDEV* pdev, const NTFONTINFO* info) {
    // pointSize is in hundredths of a point and an inch has 72 points, hence 7200: a size of 1200
    // at 600 dpi gives 1200 * 600 / 7200 = 100 pixels. Without a devmode the result is 0.
    const DRVDEVMODE* dm = XL_DevMode(pdev);
    return dm ? (FLOAT)((double)info->pointSize * dm->dm.dmYResolution / 7200.0) : 0.0f;
}

void forgetDeviceFont(PDEV* pdev) {
    // The -1 values equal no real font number, symbol set or size, so the next device font request
    // fails the comparison in PCLIdentifyFont and selects its font again. The 0 tells OutputString
    // that a downloaded font is now the printer's current one.
    pdev->devFontSelected = 0;
    pdev->devFontNumber = -1;
    pdev->devFontSymSet = -1;
    pdev->devFontSize = -1;
}

// Saturates instead of wrapping, so an extreme coordinate stays at the edge of the LONG range and
// keeps its sign.
LONG clampLong(LONGLONG v) {
    if (v > 0x7FFFFFFFll) return 0x7FFFFFFF;
    if (v < -0x80000000ll) return (LONG)0x80000000u;
    return (LONG)v;
}

}  // namespace

// A zero divisor yields 0 rather than a division error, so a caller that uses the result as a
// scale must rule that case out first.
FLOAT divfloat(LONG a, LONG b) { return b ? (FLOAT)a / (FLOAT)b : 0.0f; }

// ---- font mapping ------------------------------------------------------------------------------------

DWORD PCLCompDeviceToTT(const DEVFONT* devfont, const IFIMETRICS* pifi, LPCWSTR familyName, DWORD best) {
    if (!devfont || !devfont->ifi || !pifi) return 0xFFFFFFFFu;
    const IFIMETRICS* d = devfont->ifi;
    DWORD score = 0;
    if (!agrees(d->jWinCharSet, pifi->jWinCharSet)) score |= 0x8000;
    // Bits are only ever added, so a partial score already above best cannot recover. The
    // unfinished value is good enough to return, because the caller merely tests whether it is
    // lower than its best.
    if (score > best) return score;

    WCHAR deviceFamily[64];
    IfiCopyName(d, d->dpwszFamilyName, deviceFamily, 64);
    const bool requested = familyName && familyName[0];
    if (!requested || !deviceFamily[0]) {
        // A request for a plain fixed-pitch face other than Courier agrees
        // with any device font.
        static const WCHAR kCourier[] = {'C', 'o', 'u', 'r', 'i', 'e', 'r', 0};
        const bool excused = requested && (pifi->jWinPitchAndFamily & 0xF3) == 1 && lstrcmpiW(familyName, kCourier) != 0;
        if (!excused) score |= 0x4000;
    } else if (lstrcmpiW(deviceFamily, familyName) != 0) {
        score |= 0x4000;
    }

    // Only variable pitch against not variable counts here, so default pitch (0) and fixed pitch
    // (1) are treated alike. A byte that is entirely zero says nothing and is not penalised.
    if (d->jWinPitchAndFamily && pifi->jWinPitchAndFamily &&
        ((d->jWinPitchAndFamily & 3) == 2) != ((pifi->jWinPitchAndFamily & 3) == 2))
        score |= 0x2000;
    if (score > best) return score;
    // The high nibble holds the family class, such as roman or swiss; zero means unspecified and
    // is skipped in the test below.
    const BYTE fd = d->jWinPitchAndFamily & 0xF0, fr = pifi->jWinPitchAndFamily & 0xF0;
    if (fd && fr && fd != fr) score |= 0x1000;
    if (score > best) return score;

    if (!agrees(d->usWinWeight, pifi->usWinWeight)) score |= 0x0800;
    if (!agrees(d->lItalicAngle, pifi->lItalicAngle)) score |= 0x0400;
    if (!agrees(d->fwdAveCharWidth, pifi->fwdAveCharWidth)) score |= 0x0100;
    if (!agrees(d->fwdMaxCharInc, pifi->fwdMaxCharInc)) score |= 0x0080;
    if (!agrees(d->fwdCapHeight, pifi->fwdCapHeight)) score |= 0x0040;
    if (!agrees(d->fwdXHeight, pifi->fwdXHeight)) score |= 0x0020;
    return score;
}

// Returns the 1-based number of the device font that stands in for the requested face, or 0 to
// keep the request as it is. As a side effect info->faceName receives the family name, even when
// no substitute is found.
DWORD SubstituteIFace(PDEV* pdev, FONTOBJ* pfo, LONG mapping, NTFONTINFO* info) {
    if (!pdev || !pfo || !info || (mapping != FONTMAP_FORCEROM && mapping != FONTMAP_USERSUB)) return 0;
    const IFIMETRICS* pifi = FONTOBJ_pifi(pfo);
    if (!pifi) return 0;
    WCHAR family[64];
    IfiCopyName(pifi, pifi->dpwszFamilyName, family, 64);
    toAnsi(info->faceName, family);
    const DWORD count = deviceFontCount(pdev);

    if (mapping == FONTMAP_FORCEROM) {
        if (pfo->flFontType & FO_TYPE_DEVICE) return 0;
        // The default survives when there are no device fonts to score, so the result may exceed
        // the count; PDLTextOut checks for that before using it.
        DWORD bestFont = TEXT_DEFAULTDEVFONT, lowest = 0xFFFFFFFFu;
        for (DWORD i = 1; i <= count; i++) {
            const DWORD score = PCLCompDeviceToTT(DevFontOf(pdev, i), pifi, family, lowest);
            // The strict comparison keeps the lowest-numbered font on a tie and rejects fonts
            // without metrics, whose score equals the starting value.
            if (score < lowest) {
                lowest = score;
                bestFont = i;
            }
        }
        return bestFont;
    }

    DWORD size = 0;
    LPBYTE table = CurrentTrueTypeSubstTable(pdev->hPrinter, &size);
    if (!table) return 0;
    WCHAR deviceFace[TTSUBST_FACECCH + 1] = {};
    LPCWSTR found = FindTrueTypeSubst(table, family, size);
    // The name is copied out before the table is released; after that, found is tested for null
    // but no longer read through.
    if (found) CopyStringW(deviceFace, found, TTSUBST_FACECCH + 1);
    DRVLIB_FreeBlock(table);
    if (!found) return 0;

    const DWORD wanted = wantedStyle(pifi, pfo);
    // Remembers the first font with the right family name, to be returned if none of its styles
    // fits: a bold request for a family that has just regular and italic gets whichever is
    // numbered lower.
    DWORD fallback = 0;
    bool seen = false;
    for (DWORD i = 1; i <= count; i++) {
        const DEVFONT* df = DevFontOf(pdev, i);
        WCHAR name[64] = {};
        if (df) IfiCopyName(df->ifi, df->ifi->dpwszFamilyName, name, 64);
        if (df && lstrcmpW(name, deviceFace) == 0) {
            if (styleOf(df->ifi) == wanted) return i;
            if (!fallback) fallback = i;
            seen = true;
        } else if (seen) {
            // The styles of a family are expected to have consecutive numbers, so the first
            // different name after a match ends the search. A family split over two ranges would
            // be seen only in its first range.
            break;
        }
    }
    return fallback;
}

// Looks the requested family and style up in the table of downloaded fonts. On a hit it turns info
// into a device font request under the table's face name and returns 1. On a miss it returns 0 and
// changes nothing in info but faceName.
LONG DownloadedIFace(PDEV* pdev, FONTOBJ* pfo, LPBYTE table, NTFONTINFO* info, DWORD tableSize) {
    if (!pdev || !pfo || !table || !info) return 0;
    const IFIMETRICS* pifi = FONTOBJ_pifi(pfo);
    if (!pifi) return 0;
    WCHAR family[64];
    IfiCopyName(pifi, pifi->dpwszFamilyName, family, 64);
    toAnsi(info->faceName, family);
    DWORD style;
    // A device font's style comes from its own metrics; for other fonts GDI's simulated bold and
    // italic count as well.
    const DEVFONT* df = (pfo->flFontType & FO_TYPE_DEVICE) ? DevFontOf(pdev, pfo->iFace) : nullptr;
    if (df)
        style = styleOf(df->ifi);
    else
        style = wantedStyle(pifi, pfo);
    // The table is searched with one bit per style: 1 regular, 2 italic, 4 bold, 8 bold italic.
    // Bold italic is therefore its own code and not 2 + 4.
    const DWORD code = style == (TEXTSTYLE_ITALIC | TEXTSTYLE_BOLD) ? 8 : style == TEXTSTYLE_BOLD ? 4
                       : style == TEXTSTYLE_ITALIC                 ? 2
                                                                   : 1;
    LPWSTR face = static_cast<LPWSTR>(FindDLFont(table, DLFONT_FACENAME, family, code, tableSize));
    if (!face) return 0;
    info->kind = FO_TYPE_DEVICE;
    // Any number above the device font count sends PCLIdentifyFont down its soft font branch.
    info->fontNumber = deviceFontCount(pdev) + 2;
    info->simulation = code;
    info->uniqueId = pfo->iTTUniq ? (DWORD)pfo->iTTUniq : pfo->iFace;
    WCHAR bounded[DLFONT_FACECCH + 1];
    CopyStringW(bounded, face, DLFONT_FACECCH + 1);
    toAnsi(info->faceName, bounded);
    // The name returned by FindDLFont is a separate block owned by this function, so it is freed
    // once the bounded copy has been made.
    DRVLIB_FreeBlock(face);
    return 1;
}

// Completes info from the face's metrics and the devmode. kind and pointSize must be set
// beforehand, since they are copied here, and PCLIdentifyFont must come afterwards, since it reads
// downloadMethod.
void InitNTFontInfo(PDEV* pdev, const IFIMETRICS* pifi, FONTOBJ* pfo, LONG, NTFONTINFO* info) {
    if (!pdev || !pifi || !pfo || !info) return;
    const DRVDEVMODE* dm = XL_DevMode(pdev);
    info->kindCopy = (WORD)info->kind;
    // Whole points, rounded down: 1250 hundredths become 12.
    info->sizePoints = info->sizePoints2 = (WORD)(info->pointSize / 100);
    info->italicAngle = (BYTE)pifi->lItalicAngle;
    info->weight = pifi->usWinWeight;
    info->charSet = pifi->jWinCharSet;
    info->reserved = 0;
    info->aveWidth = pifi->fwdAveCharWidth;
    info->maxIncrement = pifi->fwdMaxCharInc;
    info->fileId = (DWORD)pfo->iTTUniq;
    info->downloadMethod = dm ? dm->ttDownloadMethod : (BYTE)TTDL_BITMAP;
    // This pointer and metrics below are borrowed from the text call, so info must not outlive it.
    info->fontObj = pfo;
    info->metrics = const_cast<IFIMETRICS*>(pifi);
}

// ---- the printer font of the call ----------------------------------------------------------------------

JOBFONT* PCLIdentifyFont(PDEV* pdev, FONTOBJ* pfo, STROBJ*, NTFONTINFO* info, BOOL* isDevice) {
    if (isDevice) *isDevice = FALSE;
    if (!pdev || !pfo || !info || !isDevice) return nullptr;
    JOBFONT* font = nullptr;
    if (info->kind == FO_TYPE_DEVICE) {
        if (info->fontNumber > deviceFontCount(pdev)) {
            font = InitTTSoftFont(pdev, info);
            if (!font) return nullptr;
            LPSTR name = GetValidFontName(pdev, info->faceName, font->id);
            CopyStringA(font->pclName, name, (int)sizeof font->pclName);
            if (!PCLSetFont(pdev, reinterpret_cast<const BYTE*>(name), (WORD)std::strlen(name), charSize(pdev, info),
                            kDownloadedSymbolSet))
                return nullptr;
            // The soft font replaced whatever font the printer had selected.
            forgetDeviceFont(pdev);
            // An empty name makes OutputString select its font again when a downloaded font next
            // prints, even if it is the same one as before.
            pdev->lastDLFontName[0] = 0;
        } else {
            WORD number;
            CHAR letter[2];
            const WORD symbolSet = PCLGetSymbolSet((LONG)info->fontNumber, &number, letter);
            pdev->devSymbolSet = symbolSet;
            pdev->fontSize = info->pointSize;
            const LONG n = (LONG)info->fontNumber;
            // The selection is skipped if font number, symbol set and size all match what the
            // printer already has; repeated calls in one font then add nothing to the stream.
            if (!(pdev->devFontSelected == 1 && pdev->devFontNumber == n && pdev->devFontSymSet == (LONG)symbolSet &&
                  pdev->devFontSize == info->pointSize)) {
                if (!PCLSetDeviceFont(pdev, info->pointSize, n, DevFontOf(pdev, info->fontNumber))) return nullptr;
                // Recorded only after the selection succeeded, so a failed one is tried again on
                // the next call.
                pdev->devFontNumber = n;
                pdev->devFontSymSet = symbolSet;
                pdev->devFontSize = info->pointSize;
                pdev->devFontSelected = 1;
            }
        }
        *isDevice = TRUE;
        // Tells OutputString that the current font is not one of its own, which forces a new
        // selection there.
        pdev->curDLFontId = -1;
        pdev->lastFontUniq = (LONG)pfo->iUniq;
        return font;
    }

    // Vertical fonts and those whose download method is not outline fall through to the bitmap
    // case below.
    if (info->kind == FO_TYPE_TRUETYPE && !(info->flags & NTFONT_VERTICAL) && info->downloadMethod == TTDL_OUTLINE) {
        // The request also finds the bitmap record an earlier failed outline
        // header left, rather than making (and failing) a new record per call.
        font = InitTTOutlineFont(pdev, info, info);
        if (!font) return nullptr;
        if (font->kind == JOBFONT_BITMAP) return font;
        ULONG size = 0;
        const void* file = FONTOBJ_pvTrueTypeFontFile(pfo, &size);
        // The file pointer is fetched anew on each call because it belongs to this FONTOBJ,
        // whereas the job font record is kept between calls.
        font->ttFile = file;
        font->ttFileSize = file ? size : 0;
        // The header goes to the printer once per font; later calls need only the glyph map.
        if (font->map && font->map->outlineHeaderSent) {
            TTF_BuildGlyphMap(pdev, font, nullptr);
        } else {
            DWORD dirOffset = 0;
            if (file && font->map && DownloadTTOutlineFont(pdev, info, font, &dirOffset)) {
                font->map->outlineHeaderSent = 1;
                font->tableDirOffset = dirOffset;
            } else {
                // Without a font file, a map or a successful header the record turns into a bitmap
                // font for good, and PDLTextOut then draws this same call with bitmaps.
                font->kind = JOBFONT_BITMAP;
            }
        }
        CopyStringA(font->pclName, pdev->fontNameBuf, (int)sizeof font->pclName);
        return font;
    }
    // Masking with 5 ignores the device bit: what remains must be raster without TrueType.
    if (info->kind == FO_TYPE_TRUETYPE || (info->kind & 5) == FO_TYPE_RASTER) return InitTTBitmapFont(pdev, info);
    return nullptr;
}

// Derives the baseline angle in degrees, counter-clockwise, by sending a horizontal vector through
// the font's transform. Device y grows downwards, so it is negated: an output of (0, -1000) means
// 90. Without a transform the text counts as horizontal.
LONG GetCharOrient(FONTOBJ* pfo) {
    XFORMOBJ* xo = pfo ? FONTOBJ_pxoGetXform(pfo) : nullptr;
    if (!xo) return 0;
    POINTL in = {1000, 0}, out = {0, 0};
    if (!XFORMOBJ_bApplyXform(xo, XF_LTOL, 1, &in, &out)) return 0;
    const LONG x = out.x, y = -out.y;
    // The axis directions are answered exactly, which also keeps x = 0 out of the division below.
    // OutputString compares against exactly 0, 90, 180 and 270.
    if (y == 0) return x < 0 ? 180 : 0;
    if (x == 0) return y > 0 ? 90 : 270;
    double deg = std::atan((double)y / (double)x) * 180.0 / 3.1415927;
    // atan covers just -90 to 90, so the quadrant is restored by hand: (-707, 707) gives -45 + 180
    // = 135, and (707, -707) gives -45 + 360 = 315.
    if (x < 0) deg += 180.0;
    else if (y < 0) deg += 360.0;
    return (LONG)(deg + 0.5);
}

// ---- character attributes ------------------------------------------------------------------------------

void OutLineCharFeature(PDEV* pdev, DWORD simulation, LONG pointSize) {
    const bool turned = pageTurned(pdev);
    PCLSetCharBoldValue(pdev, (simulation & NTFONT_SIMBOLD) ? kBoldValue : 0.0f);
    // On a page turned by N-up the character axes swap, so shear and width scale move to the other
    // argument.
    if (simulation & NTFONT_SIMITALIC) {
        if (turned)
            PCLSetCharShear(pdev, 0.0f, -kItalicShear);
        else
            PCLSetCharShear(pdev, kItalicShear, 0.0f);
    } else {
        PCLSetCharShear(pdev, 0.0f, 0.0f);
    }
    PCLSetCharAngle(pdev, pdev->charOrient);
    if (!pdev->fontAnisotropic) {
        PCLSetCharScale(pdev, 1.0f, 1.0f);
    } else if (pointSize) {
        // The ratio of wanted width to point size narrows or widens the glyphs: 600 over 1200
        // gives 0.5, half the normal width.
        const FLOAT r = divfloat(pdev->fontWidth, pointSize);
        if (turned)
            PCLSetCharScale(pdev, 1.0f, r);
        else
            PCLSetCharScale(pdev, r, 1.0f);
    }
}

// Puts the attributes back to neutral after a batch, so that text drawn later without setting its
// own does not inherit them.
void ResetOutLineCharFeature(PDEV* pdev) {
    PCLSetCharAngle(pdev, 0);
    PCLSetCharScale(pdev, 1.0f, 1.0f);
    PCLSetCharBoldValue(pdev, 0.0f);
    PCLSetCharShear(pdev, 0.0f, 0.0f);
}

// ---- glyphs -------------------------------------------------------------------------------------------------

LONG GetGlyphAdvanceWidth(FONTOBJ* pfo, HGLYPH hg) {
    GLYPHDATA* gd = nullptr;
    if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)) != 1 || !gd) return 0;
    // fxD is a 28.4 fixed-point number; the shift drops the fraction, so 424 (26.5 pixels) becomes
    // 26.
    return gd->fxD >> 4;
}

// Fills in the advance, the printed code and the position of each glyph. character must have been
// set by InitializeCharInfo before this. glyphPos is a pointer into the caller's array, which has
// to stay valid until OutputString has read it.
BOOL GetAllCodeWidths(PDEV* pdev, FONTOBJ* pfo, STROBJ* pstro, CHARINFO* chars, GLYPHPOS* glyphpos, ULONG n,
                      LONG pointSize) {
    if (!pdev || !pfo || !pstro || !chars || !glyphpos) return FALSE;
    const bool device = (pfo->flFontType & FO_TYPE_DEVICE) != 0;
    for (ULONG i = 0; i < n; i++) {
        const HGLYPH hg = glyphpos[i].hg;
        if (device) {
            chars[i].advance = (SHORT)GetDeviceFontAdvanceWidth(pdev, pfo, hg, pointSize);
            chars[i].code = ValidateDeviceChar(pstro, chars[i].character, (BYTE)hg);
        } else {
            chars[i].advance = (SHORT)GetGlyphAdvanceWidth(pfo, hg);
            chars[i].code = chars[i].character;
        }
        chars[i].glyphPos = &glyphpos[i];
    }
    return TRUE;
}

// Gives the distance from the last recorded position and then makes this glyph the last one, so
// the order of calls matters. Positions are scaled before the subtraction, so rounding does not
// build up along a line.
void GetTextSpace(PDEV* pdev, const GLYPHPOS* glyphpos, LONG* dx, LONG* dy, BOOL scaled) {
    LONG x = glyphpos->ptl.x, y = glyphpos->ptl.y;
    if (scaled) {
        x = ScaleNupWd(pdev, x);
        y = ScaleNupHt(pdev, y);
    }
    *dx = clampLong((LONGLONG)x - pdev->lastTextX);
    *dy = clampLong((LONGLONG)y - pdev->lastTextY);
    pdev->lastTextX = x;
    pdev->lastTextY = y;
}

BOOL OutputString(PDEV* pdev, JOBFONT* font, NTFONTINFO* info, CHARINFO* chars, ULONG n, LONG state, FONTOBJ*,
                  STROBJ* pstro) {
    if (!pdev || !info || !chars || !pstro) return FALSE;
    if (!n) return TRUE;
    const BOOL scaled = nupActive(pdev) && state;
    const bool downloaded = font && font->kind != JOBFONT_SOFT;
    const LONG orient = pdev->charOrient;
    // Text along one axis needs spacing for that axis alone; a slanted angle such as 45 leaves
    // both flags true and uses the X and Y form of the operator.
    const bool wantX = orient != 90 && orient != 270;
    const bool wantY = orient != 0 && orient != 180;

    // Spacing lives with the call; a batch too long for the local arrays
    // gets a block, and without one it is printed 256 glyphs at a time.
    LONG localX[TEXT_STATICGLYPHS], localY[TEXT_STATICGLYPHS];
    LONG* xs = localX;
    LONG* ys = localY;
    ULONG window = TEXT_STATICGLYPHS;
    void* block = nullptr;
    if (n > TEXT_STATICGLYPHS) {
        // A Text operator counts its glyphs in 16 bits.
        const ULONG want = n < 0xFFFFu ? n : 0xFFFFu;
        block = DRVMEM_AllocLocked((SIZE_T)want * 2 * sizeof(LONG));
        if (block) {
            xs = static_cast<LONG*>(block);
            // One block serves both arrays, with the Y spacings in its second half.
            ys = xs + want;
            window = want;
        }
    }

    LONG curX, curY;
    {
        LONG x = chars[0].glyphPos ? chars[0].glyphPos->ptl.x : 0;
        LONG y = chars[0].glyphPos ? chars[0].glyphPos->ptl.y : 0;
        if (scaled) {
            x = ScaleNupWd(pdev, x);
            y = ScaleNupHt(pdev, y);
        }
        curX = x;
        curY = y;
    }

    BOOL ok = TRUE;
    for (ULONG base = 0; ok && base < n; base += window) {
        const ULONG count = n - base < window ? n - base : window;
        // Spacing of each glyph: the distance to the next one of the batch.
        for (ULONG k = 0; k < count; k++) {
            const ULONG i = base + k;
            LONG dx = 0, dy = 0;
            if (pstro->ulCharInc) {
                dx = scaled ? ScaleNupWd(pdev, (LONG)pstro->ulCharInc) : (LONG)pstro->ulCharInc;
                dy = scaled ? ScaleNupHt(pdev, (LONG)pstro->ulCharInc) : (LONG)pstro->ulCharInc;
            } else if (chars[i].glyphPos) {
                // The first call only moves the recorded position to this glyph, and its distances
                // are discarded. The second measures to the next glyph, so x positions 100, 130
                // and 170 give 30, 40 and 0. Testing against n rather than count keeps the spacing
                // correct across a window boundary.
                GetTextSpace(pdev, chars[i].glyphPos, &dx, &dy, scaled);
                dx = dy = 0;
                if (i + 1 < n && chars[i + 1].glyphPos) GetTextSpace(pdev, chars[i + 1].glyphPos, &dx, &dy, scaled);
            }
            xs[k] = wantX ? dx : 0;
            ys[k] = wantY ? dy : 0;
        }

        for (ULONG start = 0; ok && start < count;) {
            ULONG end = count;
            if (downloaded) {
                // Glyphs of a downloaded font may lie in different symbol sets, so the window is
                // cut into runs that share a token. Starting end one past start guarantees
                // progress even if the next glyph already differs.
                const DWORD token = PCL6_SelectSymbolSet(pdev, state, font, info, &chars[base + start]);
                end = start + 1;
                while (end < count && PCL6_CheckSymbolSet(pdev, state, font, info, &chars[base + end], token)) end++;
            }
            // The cursor is set for each run, from the position summed up at the bottom of the
            // loop.
            ok = PCLSetCursor(pdev, curX, curY);
            if (downloaded) {
                // devFontSelected is 0 only while a downloaded font is the
                // printer's font: a device font (1) or a page start (-1) ends that.
                if (pdev->devFontSelected != 0 || pdev->curDLFontId == -1 || font->needsSelection ||
                    !pdev->lastDLFontName[0] || lstrcmpiA(pdev->lastDLFontName, font->pclName) != 0) {
                    const char* name = pdev->fontNameBuf;
                    // The selection stands before ok in the expression so that it is still sent
                    // when setting the cursor failed.
                    ok = PCLSetFont(pdev, reinterpret_cast<const BYTE*>(name), (WORD)std::strlen(name),
                                    charSize(pdev, info), kDownloadedSymbolSet) &&
                         ok;
                    pdev->curDLFontId = font->id;
                }
                font->needsSelection = 0;
                CopyStringA(pdev->lastDLFontName, font->pclName, (int)sizeof pdev->lastDLFontName);
                forgetDeviceFont(pdev);
            }
            const CHARINFO* run = &chars[base + start];
            // Cannot be cut off, because window is at most 0xFFFF.
            const WORD runCount = (WORD)(end - start);
            if (n == 1)
                ok = PCLText(pdev, run) && ok;
            else if (!wantY)
                ok = PCLText_X(pdev, run, runCount, &xs[start]) && ok;
            else if (!wantX)
                ok = PCLText_Y(pdev, run, runCount, &ys[start]) && ok;
            else
                ok = PCLText_XY(pdev, run, runCount, &xs[start], &ys[start]) && ok;
            // Summed in 64 bits and clamped once at the end, so many large spacings cannot wrap
            // the cursor round.
            LONGLONG sx = curX, sy = curY;
            for (ULONG k = start; k < end; k++) {
                sx += xs[k];
                sy += ys[k];
            }
            curX = clampLong(sx);
            curY = clampLong(sy);
            start = end;
        }
    }
    DRVMEM_FreeLocked(block);
    return ok;
}

// Prints one batch of glyphs. state is nonzero for bitmap fonts, which get no character attributes
// here. Downloaded fonts go through a loop that alternates download and output, while soft and
// resident fonts are printed in one step.
BOOL DrawGlyphs(PDEV* pdev, ULONG count, GLYPHPOS* glyphpos, FONTOBJ* pfo, STROBJ* pstro, LONG state,
                const WCHAR* chars, JOBFONT* font, NTFONTINFO* info) {
    if (!count) return TRUE;
    if (!pdev || !glyphpos || !pfo || !pstro || !info) return FALSE;
    CHARINFO* ci = InitializeCharInfo(&pdev->hCharInfo, chars, nullptr, count, TRUE, nullptr, 0, glyphpos);
    if (!ci) return FALSE;
    if (!GetAllCodeWidths(pdev, pfo, pstro, ci, glyphpos, count, info->pointSize)) return FALSE;
    pdev->pageFlags |= PAGEF_MARKS;
    if (!state) OutLineCharFeature(pdev, info->simulation, info->pointSize);
    BOOL ok = TRUE;
    if (font && font->kind != JOBFONT_SOFT) {
        InitializeBlockOfChars(pdev, font, ci, count);
        for (ULONG done = 0; ok && done < count;) {
            // May make fewer glyphs ready than asked for; those are printed before the rest is
            // downloaded. Zero counts as failure, since the loop would otherwise never advance.
            const ULONG ready = PDL_DownloadBlocksOfChars(pdev, font, info, 0, ci + done, count - done);
            if (!ready) {
                ok = FALSE;
                break;
            }
            ok = OutputString(pdev, font, info, ci + done, ready, state, pfo, pstro);
            done += ready;
        }
    } else {
        ok = OutputString(pdev, font, info, ci, count, state, pfo, pstro);
    }
    // Runs after a failed output too, so the attributes do not leak into the next text.
    if (!state) ResetOutLineCharFeature(pdev);
    return ok;
}

// ---- the entry -------------------------------------------------------------------------------------------

BOOL PDLTextOut(SURFOBJ*, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL*, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                BRUSHOBJ* pboOpaque, POINTL*, MIX, PDEV* pdev) {
    if (!pdev || !pstro || !pfo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WriteGDIFuncName(pdev, "PDLTextOut");
    DRVDEVMODE* dm = XL_DevMode(pdev);
    if (!dm) return FALSE;
    const DWORD devCount = deviceFontCount(pdev);
    // Face numbers of device fonts start at 1, so 0 is as invalid as one past the count.
    if ((pfo->flFontType & FO_TYPE_DEVICE) && (pfo->iFace == 0 || pfo->iFace > devCount)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    NTFONTINFO info = {};
    info.fontNumber = pfo->iFace;
    info.simulation = pfo->flFontType & (NTFONT_SIMBOLD | NTFONT_SIMITALIC);
    info.kind = pfo->flFontType & 7;
    info.uniqueId = pfo->iUniq;
    const BYTE savedMethod = dm->ttDownloadMethod;
    BOOL substituted = FALSE;
    if (dm->fontMapping != FONTMAP_AUTOMATCHROM) {
        const DWORD n = SubstituteIFace(pdev, pfo, dm->fontMapping, &info);
        // ForceROM without a device font to stand in keeps the application's
        // font rather than naming a font the printer does not have.
        if (n && !(dm->fontMapping == FONTMAP_FORCEROM && n > devCount)) {
            info.fontNumber = n;
            substituted = TRUE;
            info.kind = dm->fontMapping > FONTMAP_FORCEHOST ? FO_TYPE_DEVICE : FO_TYPE_TRUETYPE;
        }
    } else {
        DWORD size = 0;
        LPBYTE table = CurrentDLFontTable(pdev->hPrinter, &size);
        if (table) {
            if (DownloadedIFace(pdev, pfo, table, &info, size)) substituted = TRUE;
            DRVLIB_FreeBlock(table);
        }
    }

    BOOL ok = FALSE;
    bool nupScaled = false;
    JOBFONT* font = nullptr;
    LAYOUT* L = LayoutOf(pdev);
    // Runs once; break leaves early with ok still FALSE but passes through the cleanup below,
    // which restores the devmode and the page scale.
    do {
        LONG unrounded = 0;
        const LONG pointSize = GetPointSize(pdev, pfo, &unrounded);
        if (pointSize < 0 || unrounded == 0) break;
        info.pointSize = pointSize;

        DWORD fore = 0;
        // An iSolidColor of 0xFFFFFFFF means the brush is not a solid colour; the text is then
        // drawn with 0.
        if (pboFore && pboFore->iSolidColor != 0xFFFFFFFFu) fore = pboFore->iSolidColor;

        BOOL pathClip = FALSE;
        bDoHPGLClipObj(pdev, pco, &pstro->rclBkGround, 0, &pathClip, TRUE);

        // The background is painted before the glyphs, which would otherwise be covered by it.
        if (prclOpaque) {
            DRVCC_SetObjectType(pdev, 9);
            PCLSetNullPen(pdev);
            PrepHPGLFill(pdev, 0xFCFC, 0, pboOpaque, FALSE);
            PCLRectangle(pdev, prclOpaque);
        }

        const IFIMETRICS* pifi = FONTOBJ_pifi(pfo);
        if (!pifi) break;
        if (!substituted) {
            WCHAR face[64];
            IfiCopyName(pifi, pifi->dpwszFaceName, face, 64);
            toAnsi(info.faceName, face);
        }
        // The record keeps 31 characters and the terminator before jobFlags.
        CopyStringA(pdev->faceName, info.faceName, (int)sizeof pdev->faceName);
        // Windows marks the vertical variant of a face with a leading @. The flag keeps such a
        // font out of the outline download in PCLIdentifyFont.
        if (info.faceName[0] == '@') info.flags |= NTFONT_VERTICAL;
        // Glyph-index text names its glyphs already: the download must not
        // look them up in a symbol font's character map.
        if (!pstro->pwszOrg) info.flags |= NTFONT_GLYPHINDEX;

        // Must be set before any glyph is drawn: the character angle and the choice of spacing
        // axes both read it.
        pdev->charOrient = GetCharOrient(pfo);
        InitNTFontInfo(pdev, pifi, pfo, 0, &info);
        BOOL isDevice = FALSE;
        font = PCLIdentifyFont(pdev, pfo, pstro, &info, &isDevice);
        if (!isDevice && !font) break;

        // The job font's kind decides: an outline font whose header failed
        // has become a bitmap font and is drawn as one.
        const LONG bitmaps = font && font->kind == JOBFONT_BITMAP;

        DRVCC_SetObjectType(pdev, 0);
        SetLogicalOperator(pdev, kTextRop, FALSE);
        SetPDLTransparency(pdev, kTransparent, pdev->paintTxMode);
        SetPDLForeColor(pdev, fore);

        if (L && L->nupCount >= 0 && bitmaps && L->subpage.subScaleX > 0 && L->subpage.subScaleY > 0) {
            // Set only where L is known to be non-null, which is what lets the cleanup use L
            // without testing it again.
            nupScaled = true;
            PCLSetPageScale(pdev, divfloat(L->scaleBase, L->subpage.subScaleX),
                            divfloat(L->scaleBase, L->subpage.subScaleY));
            PCLSetPageScale(pdev, 1.0f, 1.0f);
        }

        ok = TRUE;
        if (pstro->pgp) {
            ok = DrawGlyphs(pdev, pstro->cGlyphs, pstro->pgp, pfo, pstro, bitmaps, pstro->pwszOrg, font, &info);
        } else {
            STROBJ_vEnumStart(pstro);
            const WCHAR* chars = pstro->pwszOrg;
            BOOL more;
            do {
                ULONG count = 0;
                GLYPHPOS* gp = nullptr;
                more = STROBJ_bEnum(pstro, &count, &gp);
                // DDI_ERROR is nonzero and would otherwise pass for a sign that more glyphs
                // follow.
                if (more == (BOOL)DDI_ERROR) {
                    ok = FALSE;
                    break;
                }
                if (count) ok = DrawGlyphs(pdev, count, gp, pfo, pstro, bitmaps, chars, font, &info);
                // Keeps the characters in step with the glyph batches; for glyph-index text the
                // pointer is null and stays so.
                if (chars) chars += count;
            } while (ok && more);
        }
    } while (false);

    dm->ttDownloadMethod = savedMethod;
    // Applies the inverse of the factors set above: where those were 2.0, these are 0.5, so the
    // two cancel out.
    if (nupScaled)
        PCLSetPageScale(pdev, divfloat(L->subpage.subScaleX, L->scaleBase), divfloat(L->subpage.subScaleY, L->scaleBase));
    return ok;
}
