// Printer-resident fonts: the device-font records built from the module's
// font-metric resources, their IFIMETRICS, and the answers to GDI's font
// queries. Lengths under the font transform are measured in 28.4 device
// units, where rounding to a whole pixel adds 8 and clears the low 4 bits.
#include "fonts/devfont.h"
#include "config/drvmem.h"

#include <cstring>

#include "fonts/pfmres.h"
#include "shared/pclxl/xlwriter.h"
#include "winres.h"

// Turns font-metric images into device-font records and answers metric, width and escape queries
// from them. GetFont finds an image, PCLBuildNtmFromPfm checks it and makes the record, and
// PCLFillIfimetrics derives the IFIMETRICS. The queries find a finished record through DevFontOf,
// which reads the table in pdev->devFonts, and scale its notional units with FontXform. Records
// point into the image instead of copying it, so the image must stay loaded as long as they are
// used. The glyph set in gpGlyphSet is shared by the device fonts and must be computed before
// PDLQueryFontTree hands it out.
FD_GLYPHSET* gpGlyphSet = nullptr;

namespace {

// Reads byte by byte, low byte first, so fields of the image need no alignment: 0x90 0x01 gives
// 400.
WORD rd16(const BYTE* p) { return (WORD)(p[0] | (p[1] << 8)); }
DWORD rd32(const BYTE* p) { return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24); }

// Entries of the width table: (last - first + 2).
DWORD widthEntries(const BYTE* pfm) { return (DWORD)pfm[PFM_LASTCHAR] - pfm[PFM_FIRSTCHAR] + 2; }

// The image holds its header, width table, extension, extended text metrics
// and a terminated face name inside size bytes.
BOOL checkImage(const BYTE* pfm, DWORD size) {
    if (!pfm || size < PFM_HEADERSIZE) return FALSE;
    // Must hold before widthEntries is used, because its unsigned subtraction could wrap. Codes 32
    // to 255 give 225 entries, so the extension starts 450 bytes after PFM_WIDTHS.
    if (pfm[PFM_FIRSTCHAR] > pfm[PFM_LASTCHAR]) return FALSE;
    const DWORD ext = PFM_WIDTHS + 2 * widthEntries(pfm);
    if (ext + PFMEXT_SIZE > size) return FALSE;
    const DWORD etm = rd32(pfm + ext + PFMEXT_EXTMETRICS);
    // Comparing etm with size first keeps size - etm from wrapping, where adding a length to a
    // huge offset could overflow.
    if (etm > size || size - etm < sizeof(EXTTEXTMETRIC)) return FALSE;
    const DWORD face = rd32(pfm + PFM_FACE);
    // The terminator has to lie inside the image because the face name is later read with strlen
    // and strcmp.
    if (face >= size || !std::memchr(pfm + face, 0, size - face)) return FALSE;
    return TRUE;
}

// The width-table entry of a glyph (glyph handle = code); FALSE outside
// the table.
BOOL glyphWidth(const DEVFONT* df, HGLYPH hg, LONG* w) {
    const DWORD first = df->pfm[PFM_FIRSTCHAR];
    // Handles below the first code are refused before the subtraction, which would wrap. For codes
    // 32 to 255 the accepted handles run from 32 to 256, since the table has one entry past the
    // last code.
    if (hg < first || hg - first >= widthEntries(df->pfm)) return FALSE;
    *w = rd16(df->pfm + PFM_WIDTHS + 2 * (hg - first));
    return TRUE;
}

const char* const* aliasesOf(LPCSTR face) {
    for (const FAMILYALIASES* a = FamilyAliases; a->face; a++)
        if (std::strcmp(a->face, face) == 0) return a->names;
    return nullptr;
}

// ANSI text widened with the ANSI code page into out (at most cch
// characters and the terminator); the length.
int widen(LPCSTR text, LPWSTR out, int cch) {
    // The buffer needs room for cch + 1 characters. Empty text skips the conversion, which treats
    // a length of 0 as an error, and a failed conversion leaves an empty string.
    int n = (int)std::strlen(text);
    if (n > cch) n = cch;
    int got = n ? MultiByteToWideChar(CP_ACP, 0, text, n, out, cch) : 0;
    out[got] = 0;
    return got;
}

WCHAR ansiChar(BYTE b) {
    CHAR c = (CHAR)b;
    WCHAR w = 0;
    MultiByteToWideChar(CP_ACP, 0, &c, 1, &w, 1);
    return w;
}

BOOL fixedPitch(const IFIMETRICS* ifi) { return (ifi->jWinPitchAndFamily & 0x03) == 1; }

// Halves go up: 24, which is 1.5 pixels, becomes 32, while 23 becomes 16 and -24 becomes -16.
LONG round28(LONGLONG v) { return (LONG)((v + 8) & ~(LONGLONG)15); }

// Vectors of notional space under the font transform.
struct FontXform {
    XFORMOBJ* xo;
    // Stays FALSE after the first failed transform, so a caller can map several vectors and test
    // once. Results must not be used before that test.
    BOOL ok = TRUE;
    POINTL map(LONG x, LONG y, ULONG mode) {
        POINTL p = {x, y};
        if (!XFORMOBJ_bApplyXform(xo, mode, 1, &p, &p)) ok = FALSE;
        return p;
    }
    POINTL fx(LONG x, LONG y) { return map(x, y, XF_LTOFX); }
    POINTL dev(LONG x, LONG y) { return map(x, y, XF_LTOL); }
    // Length in 28.4 device units.
    LONG len(LONG x, LONG y) {
        POINTL p = fx(x, y);
        return iHipot(p.x, p.y);
    }
};

// The device font of a font object, or NULL with ERROR_INVALID_PARAMETER.
DEVFONT* fontOf(PDEV* pdev, FONTOBJ* pfo) {
    DEVFONT* df = pfo ? DevFontOf(pdev, pfo->iFace) : nullptr;
    if (!df) SetLastError(ERROR_INVALID_PARAMETER);
    return df;
}

LONG queryGlyph(DEVFONT* df, FontXform& t, HGLYPH hg, GLYPHDATA* pgd) {
    if (!pgd) return 0;
    LONG w;
    if (!glyphWidth(df, hg, &w)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FD_ERROR;
    }
    const RECTL& box = df->ifi->rclFontBox;
    // These are lengths, so rotation does not affect them but the sign is lost. It is put back
    // below from the sign of the box edge.
    LONG bottom = t.len(0, box.bottom), top = t.len(0, box.top);
    // One long vector is mapped and then scaled down by the 12-bit shift, which keeps the rounding
    // error of the transform small. If 1000 units make 50 pixels, len is about 3277 and a width of
    // 500 gives 500 * 3277 >> 12 = 400, or 25 pixels.
    const LONG len = t.len(4096, 0);
    const POINTL d = t.fx(4096, 0);
    if (!t.ok) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FD_ERROR;
    }
    std::memset(pgd, 0, sizeof *pgd);
    pgd->hg = hg;
    pgd->fxInkBottom = round28(box.bottom < 0 ? -(LONGLONG)bottom : bottom);
    pgd->fxInkTop = round28(box.top < 0 ? -(LONGLONG)top : top);
    pgd->fxD = pgd->fxAB = round28(((LONGLONG)w * len) >> 12);
    pgd->fxA = 0;
    // The advance as a vector, so rotated text moves along both axes. Only the high parts are set;
    // the low parts keep the zero from memset.
    pgd->ptqD.x.HighPart = round28(((LONGLONG)d.x * w) >> 12);
    pgd->ptqD.y.HighPart = round28(((LONGLONG)d.y * w) >> 12);
    return 0;
}

LONG queryExtents(PDEV* pdev, DEVFONT* df, FontXform& t, GLYPHDATA* pgd, PVOID pv, ULONG cjSize) {
    if (!pv) return sizeof(FD_DEVICEMETRICS);
    if (cjSize < sizeof(FD_DEVICEMETRICS)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FD_ERROR;
    }
    const IFIMETRICS* ifi = df->ifi;
    const LONG em = ifi->fwdUnitsPerEm;
    const BOOL fixed = fixedPitch(ifi);
    const RECTL& box = ifi->rclFontBox;
    // Filled in locally and copied to pv only after the transform test at the end, so a failed
    // query leaves the caller's buffer as it was.
    FD_DEVICEMETRICS m = {};

    const POINTL base = t.fx(em, 0), side = t.fx(0, -em);
    const LONG baseLen = iHipot(base.x, base.y), sideLen = iHipot(side.x, side.y);
    // A transform that collapses the vector gives length 0. The direction then stays 0,0 and the
    // division is skipped.
    if (baseLen) m.pteBase = POINTE{(FLOAT)base.x / (FLOAT)baseLen, (FLOAT)base.y / (FLOAT)baseLen};
    if (sideLen) m.pteSide = POINTE{(FLOAT)side.x / (FLOAT)sideLen, (FLOAT)side.y / (FLOAT)sideLen};
    const POINTL maxInc = t.dev(ifi->fwdMaxCharInc, 0);
    // In whole device units, unlike the ascender and descender below, which are 28.4. lD carries
    // the common advance of a fixed-pitch font and is 0 when advances vary.
    m.cxMax = (ULONG)iHipot(maxInc.x, maxInc.y);
    m.lD = fixed ? (LONG)m.cxMax : 0;
    m.fxMaxAscender = round28(t.len(0, box.top));
    m.fxMaxDescender = round28(t.len(0, box.bottom < 0 ? -box.bottom : box.bottom));
    m.ptlUnderline1 = t.dev(0, -ifi->fwdUnderscorePosition);
    m.ptlStrikeOut = t.dev(0, -ifi->fwdStrikeoutPosition);
    m.ptlULThickness = m.ptlSOThickness = t.dev(0, ifi->fwdUnderscoreSize);

    // Here pgd only signals that the non-linear leading is wanted; nothing is written through it.
    if (pgd) {
        const DRVDEVMODE* dm = XL_DevMode(pdev);
        const LONG dpi = dm ? dm->dm.dmPrintQuality : 0;
        // dmPrintQuality can hold a negative quality constant instead of a resolution, and both
        // values are divisors below.
        if (dpi <= 0 || em <= 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FD_ERROR;
        }
        // Dropping the 4 fraction bits gives the em height in whole pixels. 50 pixels at 300 dpi
        // make 12 points.
        const LONG h = sideLen >> 4;
        const LONG points = MulDiv(h, 72, dpi);
        const BYTE family = ifi->jWinPitchAndFamily & 0xF0;
        // Leading in points. In the 0x20 branch a 12-point font gets 2, a 13-point font 3 and a
        // 14-point font 4; the last branch takes 19.6 percent of the size, cut to a whole point.
        LONG ext;
        if (family & 0x10)
            ext = 2;
        else if (family & 0x20)
            ext = points <= 12 ? 2 : points < 14 ? 3 : 4;
        else
            ext = (LONG)((LONGLONG)points * 196 / 1000);
        LONGLONG internal = ((LONGLONG)box.top - box.bottom) * h / em;
        if (internal < 0) internal = 0;
        const LONGLONG extLeading = ((LONGLONG)ext * dpi / 72 - internal) * 16;
        // The factor 16 has turned pixels into 28.4. A negative difference becomes 0, and a
        // fixed-pitch font reports 0 for both leadings.
        m.lNonLinearExtLeading = (extLeading < 0 || fixed) ? 0 : (LONG)extLeading;
        m.lNonLinearIntLeading = fixed ? 0 : (LONG)(internal * 16);
    }
    if (!t.ok) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FD_ERROR;
    }
    std::memcpy(pv, &m, sizeof m);
    return sizeof(FD_DEVICEMETRICS);
}

}  // namespace

DEVFONT* DevFontOf(PDEV* pdev, ULONG n) {
    // n counts from 1. The counts are added in 64 bits so the sum cannot wrap, and the size of the
    // block is checked too, because the counts alone do not prove that the slot exists. The slot
    // itself may still hold null.
    if (!pdev || n < 1 || n > (ULONGLONG)pdev->devFontCount + pdev->softFontCount || !pdev->devFonts) return nullptr;
    if (GlobalSize(pdev->devFonts) < (SIZE_T)n * sizeof(DEVFONT*)) return nullptr;
    DEVFONT** fonts = static_cast<DEVFONT**>(XL_Block(pdev->devFonts));
    return fonts ? fonts[n - 1] : nullptr;
}

// ---- the glyph set ----------------------------------------------------------------------------

BOOL ComputePCLGlyphSet(void) {
    // Built on first use and then kept. FreePCLGlyphSet clears the pointer, so a later call builds
    // a new set.
    if (!gpGlyphSet) gpGlyphSet = EngComputeGlyphSet(0, 0, 256);
    return gpGlyphSet != nullptr;
}

void FreePCLGlyphSet(void) {
    EngFreeMem(gpGlyphSet);
    gpGlyphSet = nullptr;
}

// ---- device-font records -----------------------------------------------------------------------

DEVFONT* GetFont(PDEV* pdev, ULONG n) {
    // DEVFONT_MAX is tested besides the font counts because n - 1 also indexes DeviceFaceNames and
    // Styles in PCLFillIfimetrics.
    if (!pdev || n < 1 || n > DEVFONT_MAX || n > (ULONGLONG)pdev->devFontCount + pdev->softFontCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HRSRC res = FindResourceW(pdev->hModule, MAKEINTRESOURCEW(n), MAKEINTRESOURCEW(PFM_RESOURCE_TYPE));
    if (!res) return nullptr;
    HGLOBAL data = LoadResource(pdev->hModule, res);
    const BYTE* pfm = data ? static_cast<const BYTE*>(LockResource(data)) : nullptr;
    if (!pfm) return nullptr;
    return PCLBuildNtmFromPfm(pdev, pfm, SizeofResource(pdev->hModule, res), n);
}

DEVFONT* PCLBuildNtmFromPfm(PDEV* pdev, const BYTE* pfm, DWORD size, ULONG n) {
    // The offsets followed from here on, including those in PCLFillIfimetrics, are not tested
    // again and rely on this check.
    if (!checkImage(pfm, size)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    DEVFONT* df = static_cast<DEVFONT*>(DRVMEM_AllocLocked(sizeof(DEVFONT)));
    if (!df) return nullptr;
    // pfm, pfmExt and etm are borrowed addresses inside the image. pfm and etm must be set before
    // PCLFillIfimetrics, which reads both.
    df->pfm = pfm;
    df->pfmSize = size;
    df->pfmExt = pfm + PFM_WIDTHS + 2 * widthEntries(pfm);
    df->etm = reinterpret_cast<const EXTTEXTMETRIC*>(pfm + rd32(df->pfmExt + PFMEXT_EXTMETRICS));
    df->kernPairs = nullptr;
    df->ifi = PCLFillIfimetrics(pdev, df, n);
    if (!df->ifi) {
        DRVMEM_FreeLocked(df);
        return nullptr;
    }
    return df;
}

// Returns the length without the terminator. An offset inside the fixed structure, 0 included,
// gives an empty name. Long names are cut: with cap 5, Courier becomes Cour and the result is 4.
DWORD IfiCopyName(const IFIMETRICS* ifi, PTRDIFF32 offset, WCHAR* out, DWORD cap) {
    if (!out || !cap) return 0;
    out[0] = 0;
    if (!ifi || offset < (PTRDIFF32)sizeof(IFIMETRICS) || (ULONG)offset >= ifi->cjThis) return 0;
    const BYTE* base = reinterpret_cast<const BYTE*>(ifi) + offset;
    const DWORD room = (ifi->cjThis - (ULONG)offset) / 2;
    DWORD n = 0;
    for (; n < room && n + 1 < cap; n++) {
        WCHAR c;
        std::memcpy(&c, base + 2 * n, 2);
        if (!c) break;
        out[n] = c;
    }
    out[n] = 0;
    return n;
}

// Used in two passes: a null ifi only measures, then the allocated block, with dpwszFamilyName
// already set, is filled. A face without aliases counts as one name, so Arial takes (5 + 1) * 2 =
// 12 bytes. The empty name that closes a list is counted and written as well.
ULONG cjGetFamilyAliases(IFIMETRICS* ifi, LPCSTR face) {
    const char* const* list = aliasesOf(face);
    const char* const single[] = {face};
    const char* const* names = list ? list : single;
    const int count = list ? -1 : 1;  // a list ends with its empty name
    WCHAR* out = ifi ? reinterpret_cast<WCHAR*>(reinterpret_cast<BYTE*>(ifi) + ifi->dpwszFamilyName) : nullptr;
    ULONG bytes = 0;
    for (int i = 0; count < 0 || i < count; i++) {
        const size_t len = std::strlen(names[i]);
        if (out) out += widen(names[i], out, (int)len) + 1;
        bytes += (ULONG)(len + 1) * 2;
        if (count < 0 && len == 0) break;
    }
    return bytes;
}

USHORT fsSelectionFlags(const BYTE* pfm) {
    USHORT sel = 0;
    if (pfm[PFM_ITALIC]) sel |= FM_SEL_ITALIC;
    if (pfm[PFM_UNDERLINE]) sel |= FM_SEL_UNDERSCORE;
    if (pfm[PFM_STRIKEOUT]) sel |= FM_SEL_STRIKEOUT;
    const WORD weight = rd16(pfm + PFM_WEIGHT);
    // Weight 400 alone counts as regular and anything above it as bold, so 500 is bold here and
    // 300 sets neither flag.
    if (weight == 400) sel |= FM_SEL_REGULAR;
    if (weight > 400) sel |= FM_SEL_BOLD;
    return sel;
}

BYTE WinwtToPanwt(USHORT weight) {
    // Only exact hundreds match: 700 gives 8, while 650 falls to 0, the PANOSE value for any
    // weight.
    switch (weight) {
        case 100:
            return 4;
        case 200:
            return 2;
        case 300:
            return 3;
        case 400:
        case 500:
            return 6;
        case 600:
            return 7;
        case 700:
            return 8;
        case 800:
            return 9;
        case 900:
            return 10;
        default:
            return 0;
    }
}

void GetFirstLastChar(IFIMETRICS* ifi) {
    // Starts inverted so the first character sets both ends. The range covers all 256 byte codes
    // of the ANSI code page, not just those of the font; under code page 1252 the top is 0x2122,
    // from byte 0x99.
    WCHAR lo = 0xFFFF, hi = 0;
    for (int c = 0; c < 256; c++) {
        WCHAR w = ansiChar((BYTE)c);
        if (w < lo) lo = w;
        if (w > hi) hi = w;
    }
    ifi->wcFirstChar = lo;
    ifi->wcLastChar = hi;
}

IFIMETRICS* PCLFillIfimetrics(PDEV* pdev, DEVFONT* df, ULONG n) {
    if (!df || n < 1 || n > DEVFONT_MAX) return nullptr;
    const BYTE* pfm = df->pfm;
    const EXTTEXTMETRIC* etm = df->etm;
    LPCSTR pfmFace = reinterpret_cast<LPCSTR>(pfm + rd32(pfm + PFM_FACE));
    const char* faceName = DeviceFaceNames[n - 1];
    const char* styleName = Styles[n - 1];

    const ULONG familyBytes = cjGetFamilyAliases(nullptr, pfmFace);
    const ULONG faceBytes = (ULONG)std::strlen(faceName) * 2 + 2;
    const ULONG styleBytes = (ULONG)std::strlen(styleName) * 2 + 2;
    // faceBytes counts twice, for the face name and the unique name. The sum is rounded up to a
    // multiple of 4, as 101 to 104.
    const ULONG size = (sizeof(IFIMETRICS) + familyBytes + 2 * faceBytes + styleBytes + 3) & ~3u;
    IFIMETRICS* ifi = static_cast<IFIMETRICS*>(DRVMEM_AllocLocked(size));
    if (!ifi) return nullptr;
    BYTE* base = reinterpret_cast<BYTE*>(ifi);

    ifi->cjThis = size;
    ifi->cjIfiExtra = 0;
    // Name offsets are in bytes from the start of the structure, and the names follow it in this
    // order. The family offset must be in place before cjGetFamilyAliases writes through it.
    ifi->dpwszFamilyName = sizeof(IFIMETRICS);
    ifi->dpwszFaceName = ifi->dpwszFamilyName + familyBytes;
    ifi->dpwszUniqueName = ifi->dpwszFaceName + faceBytes;
    ifi->dpwszStyleName = ifi->dpwszUniqueName + faceBytes;
    cjGetFamilyAliases(ifi, pfmFace);
    // faceBytes / 2 - 1 is the character count without the terminator: Courier takes 16 bytes,
    // which gives 7.
    widen(faceName, reinterpret_cast<WCHAR*>(base + ifi->dpwszFaceName), (int)faceBytes / 2 - 1);
    widen(faceName, reinterpret_cast<WCHAR*>(base + ifi->dpwszUniqueName), (int)faceBytes / 2 - 1);
    widen(styleName, reinterpret_cast<WCHAR*>(base + ifi->dpwszStyleName), (int)styleBytes / 2 - 1);

    const BYTE pitchAndFamily = pfm[PFM_PITCHANDFAMILY];
    // In the image a nonzero low nibble means variable pitch. The Windows field set below uses 2
    // for variable and 1 for fixed, so 0x30 becomes 0x31, which fixedPitch later tests.
    const BOOL variable = (pitchAndFamily & 0x0F) != 0;
    ifi->flInfo = FM_INFO_TECH_BITMAP | FM_INFO_ARB_XFORMS | FM_INFO_1BPP | FM_INFO_INTEGER_WIDTH |
                  FM_INFO_NOT_CONTIGUOUS | FM_INFO_RIGHT_HANDED;
    // Set only for a real alias list, since a single family name is written without the closing
    // empty name.
    if (aliasesOf(pfmFace)) ifi->flInfo |= FM_INFO_FAMILY_EQUIV;
    if (!variable) ifi->flInfo |= FM_INFO_CONSTANT_WIDTH | FM_INFO_OPTICALLY_FIXED_PITCH;
    ifi->lEmbedId = 0;
    ifi->lCharBias = 0;
    ifi->dpFontSim = 0;
    ifi->dpCharSets = 0;

    ifi->jWinCharSet = pfm[PFM_CHARSET] == 200 ? 0 : pfm[PFM_CHARSET];
    ifi->jWinPitchAndFamily = (BYTE)((pitchAndFamily & 0xF0) | (variable ? 2 : 1));
    const WORD weight = rd16(pfm + PFM_WEIGHT);
    // A weight outside 100 to 900 counts as 400, and the PANOSE weight follows this value.
    // fsSelectionFlags reads the image's own weight instead.
    ifi->usWinWeight = (weight < 100 || weight > 900) ? 400 : weight;
    ifi->fsSelection = fsSelectionFlags(pfm);
    ifi->fsType = 2;

    ifi->fwdUnitsPerEm = etm->etmMasterUnits;
    ifi->fwdLowestPPEm = etm->etmMinScale;
    const FWORD ascender = (FWORD)(rd16(pfm + PFM_ASCENT) + rd16(pfm + PFM_EXTERNALLEADING));
    const FWORD descender = etm->etmLowerCaseDescent;
    ifi->fwdWinAscender = ascender;
    ifi->fwdWinDescender = (FWORD)-descender;
    ifi->fwdMacAscender = ifi->fwdTypoAscender = ascender;
    ifi->fwdMacDescender = ifi->fwdTypoDescender = descender;
    ifi->fwdMacLineGap = ifi->fwdTypoLineGap = 0;

    ifi->fwdMaxCharInc = (FWORD)rd16(pfm + PFM_MAXWIDTH);
    ifi->fwdAveCharWidth = (FWORD)rd16(pfm + PFM_AVGWIDTH);
    // Without a stored average the mean of the widths is used, rounded to nearest: 500 and 501
    // give (1001 + 1) / 2 = 501. The extra table entry is left out, and k is at least 1 because
    // checkImage refused a first code above the last.
    if (ifi->fwdAveCharWidth == 0) {
        const DWORD k = (DWORD)pfm[PFM_LASTCHAR] - pfm[PFM_FIRSTCHAR] + 1;
        DWORD sum = 0;
        for (DWORD i = 0; i < k; i++) sum += rd16(pfm + PFM_WIDTHS + 2 * i);
        ifi->fwdAveCharWidth = (FWORD)((sum + k / 2) / k);
    }
    // Keeps the maximum from falling below the average, and must come before rclFontBox takes its
    // right edge from it.
    if (ifi->fwdMaxCharInc < ifi->fwdAveCharWidth) ifi->fwdMaxCharInc = ifi->fwdAveCharWidth;

    ifi->fwdSubscriptXSize = ifi->fwdSubscriptXOffset = 0;
    ifi->fwdSuperscriptXSize = ifi->fwdSuperscriptXOffset = 0;
    ifi->fwdSubscriptYSize = etm->etmSubScriptSize;
    ifi->fwdSubscriptYOffset = etm->etmSubScript;
    ifi->fwdSuperscriptYSize = etm->etmSuperScriptSize;
    ifi->fwdSuperscriptYOffset = etm->etmSuperScript;

    ifi->fwdUnderscoreSize = etm->etmUnderlineWidth;
    ifi->fwdUnderscorePosition = (FWORD)(etm->etmDoubleLowerUnderlineOffset + etm->etmUnderlineWidth);
    ifi->fwdStrikeoutSize = etm->etmStrikeOutWidth;
    ifi->fwdStrikeoutPosition = etm->etmStrikeOutOffset;
    ifi->fwdCapHeight = etm->etmCapHeight;
    ifi->fwdXHeight = etm->etmXHeight;

    ifi->chFirstChar = pfm[PFM_FIRSTCHAR];
    ifi->chLastChar = pfm[PFM_LASTCHAR];
    ifi->chDefaultChar = 0x20;
    // The image stores the break character relative to the first one: first code 32 and break 0
    // give 32.
    ifi->chBreakChar = (BYTE)(pfm[PFM_BREAKCHAR] + pfm[PFM_FIRSTCHAR]);
    ifi->wcDefaultChar = ansiChar(ifi->chDefaultChar);
    ifi->wcBreakChar = ansiChar(ifi->chBreakChar);
    GetFirstLastChar(ifi);

    const DRVDEVMODE* dm = XL_DevMode(pdev);
    ifi->ptlBaseline = POINTL{1, 0};
    ifi->ptlAspect = dm ? POINTL{dm->dm.dmPrintQuality, dm->dm.dmYResolution} : POINTL{0, 0};
    ifi->lItalicAngle = etm->etmSlant;
    ifi->ptlCaret = etm->etmSlant == 0 ? POINTL{0, 1} : POINTL{1, 2};

    ifi->rclFontBox = RECTL{0, ascender, ifi->fwdMaxCharInc, -descender};
    std::memcpy(ifi->achVendId, "Unkn", 4);
    ifi->cKerningPairs = etm->etmKernPairs;
    ifi->ulPanoseCulture = 0;

    ifi->panose.bFamilyType = 0;
    // In PANOSE terms 11 is a normal sans serif, used for the Swiss family 0x20, and the
    // proportion 9 below is monospaced.
    ifi->panose.bSerifStyle = (pitchAndFamily & 0xF0) == 0x20 ? 11 : 0;
    ifi->panose.bWeight = WinwtToPanwt(ifi->usWinWeight);
    ifi->panose.bProportion = variable ? 0 : 9;
    return ifi;
}

void FreeDeviceFontMem(PDEV* pdev) {
    if (!pdev || !pdev->devFonts) return;
    DEVFONT** fonts = static_cast<DEVFONT**>(XL_Block(pdev->devFonts));
    ULONGLONG count = (ULONGLONG)pdev->devFontCount + pdev->softFontCount;
    const SIZE_T slots = GlobalSize(pdev->devFonts) / sizeof(DEVFONT*);
    // The block may hold fewer slots than the counts claim, and reading past its end would free
    // stray addresses.
    if (count > slots) count = slots;
    for (ULONGLONG i = 0; fonts && i < count; i++) {
        DEVFONT* df = fonts[i];
        if (!df) continue;
        // The metrics and kerning pairs go before the record that holds their addresses. The image
        // behind pfm belongs to the module and is not freed here.
        DRVMEM_FreeLocked(df->ifi);
        DRVMEM_FreeLocked(df->kernPairs);
        DRVMEM_FreeLocked(df);
        fonts[i] = nullptr;
    }
    // GlobalUnlock returns nonzero while locks remain, so the loop runs the lock count down to 0
    // before the block is freed. Clearing devFonts afterwards makes a repeated call return at
    // once.
    while (GlobalUnlock(pdev->devFonts)) {
    }
    GlobalFree(pdev->devFonts);
    pdev->devFonts = 0;
}

// ---- GDI's font queries ---------------------------------------------------------------------------

IFIMETRICS* PDLQueryFont(PDEV* dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid, PDEV* pdev) {
    if (pid) *pid = 0;
    DEVFONT* df = DevFontOf(pdev, iFace);
    if (!df) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The metrics stay owned by the record, so the address is good only until FreeDeviceFontMem
    // runs.
    return df->ifi;
}

PVOID PDLQueryFontTree(PDEV* dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid, PDEV* pdev) {
    if (pid) *pid = 0;
    if (DevFontOf(pdev, iFace)) {
        // Answers null without setting an error, which sets it apart from an unknown mode or face.
        if (iMode == QFT_KERNPAIRS) return nullptr;
        if (iMode == QFT_GLYPHSET) return gpGlyphSet;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

LONG PDLQueryFontData(PDEV* dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv, ULONG cjSize,
                      PDEV* pdev) {
    DEVFONT* df = fontOf(pdev, pfo);
    if (!df) return FD_ERROR;
    if (iMode != QFD_GLYPHANDBITMAP && iMode != QFD_MAXEXTENTS) return FD_ERROR;
    // The size probe needs no transform.
    if (iMode == QFD_MAXEXTENTS && !pv) return sizeof(FD_DEVICEMETRICS);
    FontXform t{FONTOBJ_pxoGetXform(pfo)};
    if (!t.xo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FD_ERROR;
    }
    if (iMode == QFD_GLYPHANDBITMAP) return queryGlyph(df, t, hg, pgd);
    return queryExtents(pdev, df, t, pgd, pv, cjSize);
}

BOOL PDLQueryAdvanceWidths(PDEV* dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs,
                           PDEV* pdev) {
    if (iMode != QAW_GETWIDTHS && iMode != QAW_GETEASYWIDTHS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (cGlyphs == 0) return TRUE;
    DEVFONT* df = fontOf(pdev, pfo);
    if (!df) return FALSE;
    FontXform t{FONTOBJ_pxoGetXform(pfo)};
    if (!phg || !pvWidths || !t.xo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const LONG len = t.len(4096, 0);
    if (!t.ok) return FALSE;
    USHORT* widths = static_cast<USHORT*>(pvWidths);
    for (ULONG i = 0; i < cGlyphs; i++) {
        LONG w;
        if (!glyphWidth(df, phg[i], &w)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Same scaling as in queryGlyph, so both report the same advance. A 28.4 value in 16 bits
        // reaches just under 4096 pixels. If a later glyph fails, the widths before it have
        // already been written.
        widths[i] = (USHORT)round28(((LONGLONG)w * len) >> 12);
    }
    return TRUE;
}

ULONG PDLFontManagement(struct _SURFOBJ* pso, FONTOBJ* pfo, ULONG iMode, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                        PVOID pvOut, PDEV* pdev) {
    if (iMode == QUERYESCSUPPORT) {
        if (!pvIn || cjIn < sizeof(DWORD)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        DWORD queried;
        std::memcpy(&queried, pvIn, sizeof queried);
        return queried == QUERYESCSUPPORT || queried == GETEXTENDEDTEXTMETRICS;
    }
    if (iMode == GETEXTENDEDTEXTMETRICS) {
        DEVFONT* df = fontOf(pdev, pfo);
        if (!df) return 0;
        if (!pvOut || cjOut < sizeof(EXTTEXTMETRIC)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        // checkImage has proved that a whole EXTTEXTMETRIC lies inside the image, so the copy
        // needs no further test.
        std::memcpy(pvOut, df->etm, sizeof(EXTTEXTMETRIC));
        return TRUE;
    }
    return 0;
}

// ---- sizes ------------------------------------------------------------------------------------------

LONG GetPointSize(PDEV* pdev, FONTOBJ* pfo, LONG* out) {
    if (!pdev || !pfo || !out) return -1;
    FontXform t{FONTOBJ_pxoGetXform(pfo)};
    const IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
    const DRVDEVMODE* dm = XL_DevMode(pdev);
    if (!t.xo || !ifi || !dm) return -1;
    const LONG em = ifi->fwdUnitsPerEm;
    const POINTL w = t.dev(em, 0), h = t.dev(0, em);
    if (!t.ok) return -1;
    const LONG width = iHipot(w.x, w.y), height = iHipot(h.x, h.y);
    pdev->fontAnisotropic = width != height;
    // 7200 is 72 points times 100, so sizes are in hundredths of a point: 51 pixels at 300 dpi
    // give 1224. The caller's out receives that value, while the result is rounded to 1225. Height
    // goes by the vertical resolution and width by the horizontal one.
    const LONG size = MulDiv(height, 7200, dm->dm.dmYResolution);
    *out = size;
    pdev->fontWidth = MulDiv(width, 7200, dm->dm.dmPrintQuality);
    return RndToQtrPt(size);
}

LONG RndToQtrPt(LONG size) {
    if (size < 0) return size;
    const LONG r = size % 100;
    // Snaps the part below a whole point to the nearest quarter: 1224 leaves 24 and becomes 1225,
    // and 1190 leaves 90 and becomes 1200.
    const LONG q = r <= 12 ? 0 : r <= 37 ? 25 : r <= 62 ? 50 : r <= 87 ? 75 : 100;
    return size - r + q;
}
