// Arithmetic shared by the layout, N-up and poster code: 64-bit products
// brought back to 32 bits, and 1/720-inch measures in device pixels.
#pragma once

#include <cstdint>

#include "config/devmode.h"
#include "shared/layout/layout.h"

inline LONG Clamp(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (LONG)v; }
inline LONG AtLeast1(int64_t v) { return v < 1 ? 1 : Clamp(v); }

inline LONG PxX(const DRVDEVMODE* dm, LONG v) { return Clamp((int64_t)v * dm->dm.dmPrintQuality / 720); }
inline LONG PxY(const DRVDEVMODE* dm, LONG v) { return Clamp((int64_t)v * dm->dm.dmYResolution / 720); }

// Layout processing off for the job: the pages print as drawn.
inline void LayoutOff(LAYOUT* L) {
    L->nupCount = -1;
    L->subpageOpen = 0;
}
