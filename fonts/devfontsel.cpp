// Device font selection: the symbol set and SetFont of a printer-resident
// font, the byte sent for each character, and each character's advance.
#include <cstring>

#include "fonts/devfont.h"
#include "shared/pclxl/xlwriter.h"

namespace {

// The typefaces whose advances follow a size rounded to whole pixels.
BOOL pixelRoundedFace(WORD typeface) {
    // In DevTypeFace these numbers belong to fonts 36 to 45 and to font 75.
    return typeface == 16602 || typeface == 16686 || typeface == 16901 || typeface == 31402;
}

}  // namespace

WORD PCLGetSymbolSet(LONG fontNumber, WORD* number, LPSTR letter) {
    WORD n = 19;
    CHAR l = 'U';
    if (fontNumber == 40 || fontNumber == 75) {
        l = 'M';
    } else if (fontNumber == 45) {
        n = 579;
        l = 'L';
    } else if (fontNumber == 76) {
        n = 14;
        l = 'L';
    }
    if (number) *number = n;
    if (letter) {
        letter[0] = l;
        letter[1] = 0;
    }
    // The set 19U gives 19 * 32 + (85 - 64) = 629, and 579L gives 579 * 32 + 12 = 18540.
    return (WORD)(n * 32 + (l - 64));
}

BOOL PCLSetDeviceFont(PDEV* pdev, LONG pointSize, LONG fontNumber, DEVFONT* devfont) {
    // The table has 80 names and a closing NULL, so the number is held to DEVFONT_MAX even when
    // soft fonts raise the PDEV's total above it; strlen below must not meet the NULL.
    if (!pdev || fontNumber < 1 || fontNumber > DEVFONT_MAX ||
        (ULONGLONG)fontNumber > (ULONGLONG)pdev->devFontCount + pdev->softFontCount)
        return 0;
    const DRVDEVMODE* dm = XL_DevMode(pdev);
    if (!dm) return 0;
    // The size in device pixels, kept fractional.
    const FLOAT size = (FLOAT)((double)pointSize * dm->dm.dmYResolution / 7200.0);
    const char* name = pcl6fttab[fontNumber - 1];
    if (!PCLSetFont(pdev, reinterpret_cast<const BYTE*>(name), (WORD)std::strlen(name), size, (WORD)pdev->devSymbolSet))
        return 0;
    // The PDEV takes the new size after the write has succeeded, so a failed SetFont leaves the
    // old value.
    pdev->fontSize = pointSize;
    return 1;
}

LONG GetDeviceFontAdvanceWidth(PDEV* pdev, FONTOBJ* pfo, HGLYPH hg, LONG pointSize) {
    if (!pdev || !pfo) return 0;
    DEVFONT* df = DevFontOf(pdev, pfo->iFace);
    const DRVDEVMODE* dm = XL_DevMode(pdev);
    if (!df || !dm || pfo->iFace > DEVFONT_MAX) return 0;
    const LONGLONG dpi = dm->dm.dmPrintQuality;
    if (dpi <= 0 || dpi > 7200) return 0;
    const BYTE* pfm = df->pfm;
    const DWORD first = pfm[PFM_FIRSTCHAR];
    // The width table has one entry more than the characters from first to last: 32 to 255 gives
    // 225 entries.
    const DWORD entries = (DWORD)pfm[PFM_LASTCHAR] - first + 2;
    if (hg < first || hg - first >= entries) return 0;
    const BYTE* entry = pfm + PFM_WIDTHS + 2 * (hg - first);
    const LONGLONG w = entry[0] | (entry[1] << 8);
    const LONGLONG e = df->ifi->fwdUnitsPerEm;
    if (e <= 0) return 0;
    const LONGLONG u = 7200 / dpi;
    const LONGLONG p = (LONGLONG)pointSize * 100;
    LONGLONG a;
    // With w = 600, e = 1000, 600 dpi and size 1026 (10.26 points, 85.5 pixels), this branch first
    // rounds the size to s = 86 and returns 52. The other branch rounds once, at the end, and
    // returns 51.
    if (pixelRoundedFace(DevTypeFace[pfo->iFace - 1])) {
        const LONGLONG s = (p / (u * 50) + 1) / 2;
        a = ((w * s * 2 / e + 1) / 2) * u;
    } else {
        a = ((w * (p / 50) / (e * u) + 1) / 2) * u;
    }
    return (LONG)(a * dpi / 7200);
}

BYTE ValidateDeviceChar(STROBJ* pstro, WCHAR character, BYTE def) {
    if (STROBJ_dwGetCodePage(pstro) != 0) return def;
    if (character <= 0x7F || (character >= 0xA0 && character <= 0xFF)) return (BYTE)character;
    // U+2019 is at index 18 and becomes 0x92. A character that isn't found, such as U+20AC,
    // becomes def.
    for (int i = 0; i < 32; i++)
        if (CP1252Table[i] == character) return (BYTE)(0x80 + i);
    return def;
}
