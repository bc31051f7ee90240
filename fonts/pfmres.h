// The font-metric resources of the printer-resident fonts: one
// printer-font-metric image per font, type 258, ids 1 to 80 in font-number
// order. The table is generated at build time (fonts/pfmgen) and handed to
// the platform by the graphics library's entry point.
#pragma once

#include "winres.h"

#define PFM_RESOURCE_TYPE 258
#define PFM_RESOURCE_COUNT 80

extern const PLAT_RESOURCE PFM_Resources[PFM_RESOURCE_COUNT];
