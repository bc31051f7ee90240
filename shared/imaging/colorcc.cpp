// Colour correction per object type and the per-page colour set-up of
// colour devices.
#include "shared/imaging/colorcc.h"

#include "config/cfginfo.h"
#include "shared/imaging/halftone.h"

namespace {

#if !defined(NARVO_SPL)
// The colour maps' invocation texts are short decimal numbers.
#define CC_INVOKECHARS 64

// The decimal value of a wide text: leading blanks, an optional sign, the
// digits up to the first other character; 0 without digits.
LONG decimalOf(const WCHAR* s) {
    while (*s == ' ' || *s == '\t') s++;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+') s++;
    LONG v = 0;
    // The check before each step lets v grow to 999999999 at most, which fits a LONG; digits after
    // that are ignored.
    for (; *s >= '0' && *s <= '9' && v < 100000000; s++) v = v * 10 + (*s - '0');
    return negative ? -v : v;
}
#endif

bool isGrayMap(const DRVDEVMODE* dm, const DRVCOLORPLANE& plane) {
    return SECTINFO_GetWord(dm, plane.colorMap, SECT_CMAP_GRAY, 0) != 0;
}

}  // namespace

const DRVCOLORPLANE* DRVCC_PlaneRecord(const DRVDEVMODE* dm, WORD type, BOOL color) {
    if (!dm || type >= CCOBJ_COUNT) return nullptr;
    // Outside correction mode one record serves all objects. Types 6 and 8 have no record on
    // colour devices in either mode.
    if (dm->ccMode != CCMODE_CORRECTION) {
        if (color && (type == 6 || type == 8)) return nullptr;
        return &dm->colorPlanes[PLANE_ALLOBJECTS];
    }
    // Types 0 and 3 share one record, types 1, 6, 7 and 9 the second, and 2, 4, 5 and 8 the third.
    switch (type) {
        case 0:
        case 3:
            return &dm->colorPlanes[PLANE_0];
        case 1:
        case 6:
        case 7:
        case 9:
            return color && type == 6 ? nullptr : &dm->colorPlanes[PLANE_1];
        default:
            return color && type == 8 ? nullptr : &dm->colorPlanes[PLANE_2];
    }
}

BOOL DRVCC_AllObjectsGrayscale(const DRVDEVMODE* dm) {
    if (!dm || !dm->hCfgInfo) return FALSE;
    const DRVCOLORPLANE* p = dm->colorPlanes;
    // With display entries for colour maps, colorMap is an index whose grayness the configuration
    // tells; without them it is a correction type to compare with CC_GRAYSCALE.
    if (SECTINFO_GetEntryCount(dm, SECT_CMAP_DISPLAY) > 0) {
        if (dm->ccMode == CCMODE_COLORMAPS) return isGrayMap(dm, p[PLANE_ALLOBJECTS]);
        if (dm->ccMode == CCMODE_CORRECTION)
            return isGrayMap(dm, p[PLANE_0]) && isGrayMap(dm, p[PLANE_1]) && isGrayMap(dm, p[PLANE_2]);
        return FALSE;
    }
    if (dm->ccMode == CCMODE_COLORMAPS) return p[PLANE_ALLOBJECTS].colorMap == CC_GRAYSCALE;
    if (dm->ccMode == CCMODE_CORRECTION)
        return p[PLANE_0].colorMap == CC_GRAYSCALE && p[PLANE_1].colorMap == CC_GRAYSCALE &&
               p[PLANE_2].colorMap == CC_GRAYSCALE;
    // A mode other than the two above counts as gray here, but as not gray when colour maps are
    // configured.
    return TRUE;
}

#if !defined(NARVO_SPL)

namespace {

// Validity bits of the cached colours: a new object type sends them again.
#define CC_COLORVALIDBITS (0x0002u | 0x0008u | 0x1000u | 0x8000u)

void setImageColors(PDEV* pdev, WORD type) {
    pdev->colorMapping = 0;
    pdev->paletteBits = pdev->colorDepth = type == CCOBJ_IMAGE1 ? 0 : 2;
}

// The printer's dither matrix as the current DITHER holds it.
BOOL downloadDitherMatrix(PDEV* pdev) {
    DITHER* d = DRVHT_GetCurrentDither(pdev);
    if (!d || !d->matrix) return FALSE;
    // The attributes go out before the operator that takes them, and the width times height
    // threshold bytes follow the operator.
    PCLAddBYTEAttr(pdev, 0, XLA_DitherMatrixDataType);
    PCLAddXyINTAttr(pdev, (SHORT)d->width, (SHORT)d->height, XLA_DitherMatrixSize);
    PCLAddBYTEAttr(pdev, 2, XLA_DitherMatrixDepth);
    BOOL ok = WriteOperator(pdev, XLOP_SetHalftoneMethod);
    return WriteBYTEArray(pdev, d->matrix, (DWORD)d->width * (DWORD)d->height) && ok;
}

}  // namespace

BOOL DRVCC_SetObjectType(PDEV* pdev, WORD type) {
    if (!pdev) return FALSE;
    if (type == pdev->objectType) return TRUE;
    // The cached colours lose their validity before the change is tried, so they are sent again
    // even when it fails.
    pdev->validFlags &= ~CC_COLORVALIDBITS;
    if (!DRVCC_SetColorCorrect(pdev, type)) return FALSE;
    // Stored only after success: after a failure the next call with this type tries again instead
    // of returning early.
    pdev->objectType = (BYTE)type;
    return TRUE;
}

BOOL DRVCC_SetColorCorrect(PDEV* pdev, WORD type) {
    DRVDEVMODE* dm = XL_DevMode(pdev);
    if (!dm || type >= CCOBJ_COUNT) return FALSE;
    BOOL color = XL_IsColorDevice(pdev);
    const DRVCOLORPLANE* record = DRVCC_PlaneRecord(dm, type, color);
    // On monochrome devices the record's rendering value is the index into the DITHER list, so an
    // index outside the list makes the call fail.
    if (!color) return record && DRVHT_SelectDither(pdev, pdev->dithers, record->rendering) ? TRUE : FALSE;
    // The flag keeps the palette commands to one set per type until the array is reset; a later
    // change back to this type sends nothing here.
    if (!pdev->paletteInit[type]) PDL_InitPalette(pdev, record, type);
    return TRUE;
}

void PDL_InitPalette(PDEV* pdev, const DRVCOLORPLANE* record, WORD type) {
    if (!pdev || type >= CCOBJ_COUNT) return;
    PCLSetColorSpace(pdev, XLCS_RGB);
    if (record) {
        SetRendAlg(pdev, record, type);
        SetColorMap(pdev, record, type);
    } else {
        // Types without a record, 6 and 8, get the same values that setImageColors gives to types
        // other than CCOBJ_IMAGE1.
        pdev->colorMapping = 0;
        pdev->paletteBits = 2;
        pdev->colorDepth = 2;
    }
    // Set whatever the two calls above returned, so a failed colour map is not tried again before
    // a reset.
    pdev->paletteInit[type] = 1;
}

BOOL SetRendAlg(PDEV* pdev, const DRVCOLORPLANE* record, WORD type) {
    PCLSetHalftoneMethod(pdev, 0);
    return TRUE;
}

BOOL SetColorMap(PDEV* pdev, const DRVCOLORPLANE* record, WORD type) {
    DRVDEVMODE* dm = XL_DevMode(pdev);
    if (!dm || !dm->hCfgInfo || !record) return FALSE;
    if (SECTINFO_GetEntryCount(dm, SECT_CMAP_INVOKE) > 0) {
        WCHAR text[CC_INVOKECHARS] = {};
        SECTINFO_GetString(dm, text, CC_INVOKECHARS, record->colorMap, SECT_CMAP_INVOKE);
        LONG treatment = decimalOf(text);
        // A low byte of 0xFF stands for no treatment: the texts 255 and -1 both send nothing and
        // leave the colour fields alone. An empty text reads as 0, which is sent.
        if ((treatment & 0xFF) != 0xFF) {
            PCLSetColorTreatment(pdev, (BYTE)treatment);
            setImageColors(pdev, type);
        }
    } else if (record->colorMap < 8) {
        setImageColors(pdev, type);
    }
    return TRUE;
}

BOOL DRVCC_Initialize(LPVOID value) { return value ? TRUE : FALSE; }

BOOL DRVCC_Reset(PDEV* pdev) {
    if (!pdev) return FALSE;
    PDL_ResetPaletteArray(pdev);
    return TRUE;
}

LONG PDL_PalInitialized(PDEV* pdev, WORD type) {
    if (!pdev || type >= CCOBJ_COUNT) return 0;
    return pdev->paletteInit[type];
}

void PDL_InitColorCorrect(PDEV* pdev) {}
void PDL_PrepPaletteSelect(PDEV* pdev) {}
void PDL_SelectPalette(PDEV* pdev) {}

BOOL PDL_SelectDither(PDEV* pdev, LONG index) {
    if (!pdev) return FALSE;
    // Selection comes first because the download reads the list's current DITHER. An index outside
    // the list leaves the earlier one current, and that one is downloaded.
    DRVHT_SelectDither(pdev, pdev->dithers, index);
    downloadDitherMatrix(pdev);
    return TRUE;
}

#endif
