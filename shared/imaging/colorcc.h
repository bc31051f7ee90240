// Colour correction per object type: before anything is drawn the drawing
// code names the kind of object; on a change the matching colour-plane
// record of the DEVMODE takes effect. Monochrome devices select its
// halftone matrix; colour devices send the colour space, the halftone
// method and the colour map's treatment once per type and page.
#pragma once

#include "config/devmode.h"
#include "shared/pclxl/xlwriter.h"

// Object types.
#define CCOBJ_TEXT 0
#define CCOBJ_IMAGE24 2  // 24- and 32-bit images
#define CCOBJ_IMAGE1 3
#define CCOBJ_IMAGE4 4
#define CCOBJ_IMAGE8 5    // 8-bit images and raster patterns
#define CCOBJ_GRAPHICS 9  // paths, fills, text drawn as graphics
#define CCOBJ_COUNT 10
#define CCOBJ_NONE 0xFF

// Colour-correction type of a plane record that prints in gray (without
// colour maps).
#define CC_GRAYSCALE 4

// Whether every object type prints in gray, from the job's DEVMODE and its
// configuration; 0 when either is missing. Both libraries.
BOOL DRVCC_AllObjectsGrayscale(const DRVDEVMODE* dm);

// The plane record that applies to an object type: monochrome devices have
// one for every type, colour devices none for some. NULL when none applies.
const DRVCOLORPLANE* DRVCC_PlaneRecord(const DRVDEVMODE* dm, WORD type, BOOL color);

#if !defined(NARVO_SPL)
BOOL DRVCC_SetObjectType(PDEV* pdev, WORD type);
BOOL DRVCC_SetColorCorrect(PDEV* pdev, WORD type);
BOOL DRVCC_Initialize(LPVOID value);
BOOL DRVCC_Reset(PDEV* pdev);

void PDL_InitPalette(PDEV* pdev, const DRVCOLORPLANE* record, WORD type);
BOOL SetColorMap(PDEV* pdev, const DRVCOLORPLANE* record, WORD type);
BOOL SetRendAlg(PDEV* pdev, const DRVCOLORPLANE* record, WORD type);
LONG PDL_PalInitialized(PDEV* pdev, WORD type);
void PDL_InitColorCorrect(PDEV* pdev);
void PDL_PrepPaletteSelect(PDEV* pdev);
void PDL_SelectPalette(PDEV* pdev);
// Selects a dither and downloads the current one to the printer; 1.
BOOL PDL_SelectDither(PDEV* pdev, LONG index);
#endif
