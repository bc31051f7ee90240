// Gray transfer curves: the luminance weights of red, green and blue,
// shaped by the document's gamma or lightness setting. The rounding rules
// below decide every gray level the printer receives, so each step keeps
// its stated precision.
#include "shared/imaging/xfers.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "shared/imaging/halftone.h"

// clang-format off
const LONG LOG10TBL[256] = {
       0,    0,  301,  477,  602,  699,  778,  845,  903,  954, 1000, 1041, 1079, 1114, 1146, 1176,
    1204, 1230, 1255, 1279, 1301, 1322, 1342, 1362, 1380, 1398, 1415, 1431, 1447, 1462, 1477, 1491,
    1505, 1519, 1531, 1544, 1556, 1568, 1580, 1591, 1602, 1613, 1623, 1633, 1643, 1653, 1663, 1672,
    1681, 1690, 1699, 1708, 1716, 1724, 1732, 1740, 1748, 1756, 1763, 1771, 1778, 1785, 1792, 1799,
    1806, 1813, 1820, 1826, 1833, 1839, 1845, 1851, 1857, 1863, 1869, 1875, 1881, 1887, 1892, 1898,
    1903, 1908, 1914, 1919, 1924, 1929, 1934, 1940, 1944, 1949, 1954, 1959, 1964, 1968, 1973, 1978,
    1982, 1987, 1991, 1996, 2000, 2004, 2009, 2013, 2017, 2021, 2025, 2029, 2033, 2037, 2041, 2045,
    2049, 2053, 2057, 2061, 2064, 2068, 2072, 2076, 2079, 2083, 2086, 2090, 2093, 2097, 2100, 2104,
    2107, 2111, 2114, 2117, 2121, 2124, 2127, 2130, 2134, 2137, 2140, 2143, 2146, 2149, 2152, 2155,
    2158, 2161, 2164, 2167, 2170, 2173, 2176, 2179, 2182, 2185, 2188, 2190, 2193, 2196, 2199, 2201,
    2204, 2207, 2210, 2212, 2215, 2217, 2220, 2223, 2225, 2228, 2230, 2233, 2236, 2238, 2241, 2243,
    2246, 2248, 2250, 2253, 2255, 2258, 2260, 2262, 2265, 2267, 2270, 2272, 2274, 2276, 2279, 2281,
    2283, 2286, 2288, 2290, 2292, 2294, 2297, 2299, 2301, 2303, 2305, 2307, 2310, 2312, 2314, 2316,
    2318, 2320, 2322, 2324, 2326, 2328, 2330, 2332, 2334, 2336, 2338, 2340, 2342, 2344, 2346, 2348,
    2350, 2352, 2354, 2356, 2358, 2360, 2362, 2364, 2365, 2367, 2369, 2371, 2373, 2375, 2377, 2378,
    2380, 2382, 2384, 2386, 2387, 2389, 2391, 2393, 2394, 2396, 2398, 2400, 2401, 2403, 2405, 2407,
};
// clang-format on

namespace {

// The three weights sum to slightly more than 1, yet white still fits a byte: with i = 255 the
// rounded entries are 77, 150 and 28, which add up to 255. The helpers that allocate their own
// block use these 64-bit weights, while the DEVMODE path uses the 32-bit ones below.
const double kWeight64[3] = {0.3001, 0.59001, 0.11};
const FLOAT kWeight32[3] = {XFER_WEIGHT_RED, XFER_WEIGHT_GREEN, XFER_WEIGHT_BLUE};

// A real known to lie in 0..256 as a byte, truncated toward zero.
BYTE truncByte(double v) {
    // Written as a negated test so that a NaN also gives 0; together with the next line it keeps
    // the cast in range.
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return (BYTE)(LONG)v;
}

bool allSlots(HGLOBAL* red, HGLOBAL* green, HGLOBAL* blue) { return red && green && blue; }

// The three tables behind the slots, allocating the block when one is
// missing.
bool tablesOrAlloc(HGLOBAL* red, HGLOBAL* green, HGLOBAL* blue, BYTE* t[3]) {
    // The slot addresses must be tested before they are read. One empty slot is enough to replace
    // the whole block, and the new block is zero-filled, so callers have to write all 768 entries.
    if (!allSlots(red, green, blue)) return false;
    if ((!*red || !*green || !*blue) && !AllocXfers(red, green, blue)) return false;
    return XFERS_Tables(*red, &t[0], &t[1], &t[2]) != FALSE;
}

void defaults64(BYTE* t[3]) {
    for (int c = 0; c < 3; c++)
        for (int i = 0; i < 256; i++) t[c][i] = truncByte(i * kWeight64[c] + 0.5);
}

}  // namespace

BOOL XFERS_Tables(HGLOBAL h, BYTE** red, BYTE** green, BYTE** blue) {
    BYTE* p = nullptr;
    // The size test guarantees that the offsets 256 and 512 each have 256 bytes behind them. A
    // block that fails it gives null for all three tables, never a partial set.
    if (h && GlobalSize(h) >= XFERS_SIZE) p = static_cast<BYTE*>(XL_Block(h));
    if (red) *red = p;
    if (green) *green = p ? p + 256 : nullptr;
    if (blue) *blue = p ? p + 512 : nullptr;
    return p != nullptr;
}

BOOL AllocXfers(HGLOBAL* red, HGLOBAL* green, HGLOBAL* blue) {
    if (!allSlots(red, green, blue)) return FALSE;
    // The old block goes first, so a failed allocation leaves cleared slots rather than handles to
    // freed memory.
    FreeXfers(red, green, blue);
    HGLOBAL h = GlobalAlloc(GHND, XFERS_SIZE);
    if (!h) return FALSE;
    *red = *green = *blue = h;
    return TRUE;
}

void FreeXfers(HGLOBAL* red, HGLOBAL* green, HGLOBAL* blue) {
    if (!allSlots(red, green, blue)) return;
    // The three slots share one handle, so freeing through more than one of them would free the
    // same block again.
    if (*red) GlobalFree(*red);
    *red = *green = *blue = 0;
}

BOOL InitializeXfers(const DRVDEVMODE* dm, BYTE* red, BYTE* green, BYTE* blue) {
    if (!red || !green || !blue) return FALSE;
    BOOL done = FALSE;
    if (dm) {
        // A merged record can carry any 16-bit value; only a positive gamma
        // means one.
        SHORT gamma = (SHORT)dm->ccGamma;
        // A positive gamma takes precedence and the lightness is then not looked at. Otherwise the
        // stored byte loses its bias: 120 becomes +20, and 100 becomes 0, which gives the default
        // curves.
        if (gamma > 0)
            done = ComputeGamma(gamma, red, green, blue);
        else
            done = ComputeLightness((LONG)dm->colorPlanes[PLANE_ALLOBJECTS].lightness - 100, red, green, blue);
    }
    // Reached without a DEVMODE, so the tables are filled even then.
    if (!done) SetDefaultXfers(red, green, blue);
    return TRUE;
}

BYTE SetXferValue(LONG i, FLOAT weight) { return truncByte((double)i * (double)weight + 0.5); }

void SetDefaultXfers(BYTE* red, BYTE* green, BYTE* blue) {
    BYTE* t[3] = {red, green, blue};
    for (int c = 0; c < 3; c++)
        if (t[c])
            for (LONG i = 0; i < 256; i++) t[c][i] = SetXferValue(i, kWeight32[c]);
}

// The full range of -100..100 maps to a shift of -127.5..127.5 gray levels, before the channel
// weight is applied.
FLOAT ComputeLevel(LONG lightness) {
    FLOAT ratio = (FLOAT)lightness / 200.0f;
    return ratio * 255.0f;
}

// The level is negative here and is scaled by the weight, so the channels darken in proportion. At
// lightness -100 the red shift is about -38.26: entry 255 becomes 38, and the entries up to 127
// end at 0.
BYTE Darken(LONG i, FLOAT weight, FLOAT level) {
    FLOAT t = weight * level;
    double v = (double)i * (double)weight + (double)t + 0.5;
    return v > 0 ? truncByte(v) : 0;
}

BYTE Lighten(LONG i, FLOAT weight, FLOAT level) {
    FLOAT t = weight * level;
    FLOAT m = (FLOAT)((double)i * (double)weight + (double)t);
    FLOAT top = (FLOAT)(255.0 * (double)weight);
    // Capping at the channel's own white keeps the three tables from adding up to more than white.
    // At lightness +100 red entry 200 would be 98.28 and is held at 76.53, stored as 77, while
    // entry 0 rises to 38.
    if (!(m < top)) m = top;
    return truncByte((double)m + 0.5);
}

BOOL ComputeLightness(LONG lightness, BYTE* red, BYTE* green, BYTE* blue) {
    if (!red || !green || !blue) return FALSE;
    // The limits are applied before the level is computed, so a shift cannot exceed half the gray
    // range.
    if (lightness < -100) lightness = -100;
    if (lightness > 100) lightness = 100;
    if (lightness == 0) {
        SetDefaultXfers(red, green, blue);
        return TRUE;
    }
    FLOAT level = ComputeLevel(lightness);
    BYTE* t[3] = {red, green, blue};
    for (int c = 0; c < 3; c++)
        for (LONG i = 0; i < 256; i++)
            t[c][i] = lightness < 0 ? Darken(i, kWeight32[c], level) : Lighten(i, kWeight32[c], level);
    return TRUE;
}

// Each output entry is the gray step whose logarithm lies nearest to
// log(weight) + log(j / 255) x 1000 / gamma. The table's entry 0 stands for
// the channel's log weight; it is a local copy, so that concurrent jobs do
// not share a scratch entry.
void GammaCorrection(LONG gamma, BYTE* table, LONG logWeight) {
    if (!table || gamma <= 0) return;
    LONG L[256];
    std::memcpy(L, LOG10TBL, sizeof L);
    // Entry 0 is the lower neighbour of gray step 1 in the midpoint test below. For red the
    // midpoint is (-523 + 0) / 2 = -261, and a logarithm at or below it gives gray 0.
    L[0] = logWeight;
    table[0] = 0;
    // This is the logarithm of the channel's white, 255 x weight; for red -523 + 2407 = 1884.
    LONG base = logWeight + L[255];
    LONG k = 1;
    // The logarithms rise with j, so e never falls and k only has to move forward; one pass over
    // the steps serves the whole table.
    for (LONG j = 1; j < 256; j++) {
        // Red with gamma 2000 and j = 64: (1806 - 2407) x 1000 / 2000 truncates to -300, so e =
        // 1584. The search stops at k = 39 (1591), whose midpoint with step 38 (1580) is 1585, and
        // the entry becomes 38.
        LONG e = base + (L[j] - L[255]) * 1000 / gamma;
        while (k < 255 && L[k] < e) k++;
        LONG mid = (L[k - 1] + L[k]) / 2;
        table[j] = (BYTE)(e <= mid ? k - 1 : k);
    }
}

BOOL ComputeGamma(LONG gamma, BYTE* red, BYTE* green, BYTE* blue) {
    // Everything is checked before the first table is written, so a refusal leaves all three as
    // they were.
    if (!red || !green || !blue || gamma <= 0) return FALSE;
    GammaCorrection(gamma, red, XFER_LOGWEIGHT_RED);
    GammaCorrection(gamma, green, XFER_LOGWEIGHT_GREEN);
    GammaCorrection(gamma, blue, XFER_LOGWEIGHT_BLUE);
    return TRUE;
}

BOOL DefaultXfers(HGLOBAL* red, HGLOBAL* green, HGLOBAL* blue) {
    // An existing block is freed and replaced, not refilled, so table pointers obtained earlier
    // are invalid after this call.
    if (!allSlots(red, green, blue) || !AllocXfers(red, green, blue)) return FALSE;
    BYTE* t[3];
    if (!XFERS_Tables(*red, &t[0], &t[1], &t[2])) return FALSE;
    defaults64(t);
    return TRUE;
}

BOOL ApplyGamma(double gamma, HGLOBAL* red, HGLOBAL* green, HGLOBAL* blue) {
    BYTE* t[3];
    if (!tablesOrAlloc(red, green, blue, t)) return FALSE;
    double a = gamma / 1000.0;
    // A gamma of 1000 or less gives the linear curves, and 4000 is the strongest that takes
    // effect. With gamma 2000, green entry 64 is 75 instead of the linear 38.
    if (a != 0 && a > 1) {
        double m = a < 4 ? a : 4;
        for (int c = 0; c < 3; c++)
            for (int i = 0; i < 256; i++)
                t[c][i] = truncByte(std::pow(i / 255.0, 1.0 / m) * 255.0 * kWeight64[c] + 0.5);
    } else {
        defaults64(t);
    }
    return TRUE;
}

BOOL ApplyLightness(LONG lightness, HGLOBAL* red, HGLOBAL* green, HGLOBAL* blue) {
    BYTE* t[3];
    if (!tablesOrAlloc(red, green, blue, t)) return FALSE;
    if (lightness < -100) lightness = -100;
    if (lightness > 100) lightness = 100;
    if (lightness == 0) {
        defaults64(t);
        return TRUE;
    }
    double level = lightness / 200.0 * 255.0;
    for (int c = 0; c < 3; c++) {
        double w = kWeight64[c], shift = w * level, top = 255.0 * w;
        for (int i = 0; i < 256; i++) {
            double v = i * w + shift;
            // The cap is needed only when lightening. When darkening, v can fall below zero, and
            // truncByte turns that into 0.
            if (lightness > 0 && !(v < top)) v = top;
            t[c][i] = truncByte(v + 0.5);
        }
    }
    return TRUE;
}

// ---- gray brushes -----------------------------------------------------------------

HGLOBAL CreateGrayBrush(XLDEV* dev, LONG level) {
    DITHER* d = DRVHT_GetCurrentDither(dev);
    // The pattern's size and the GrayPattern call below depend on this dither, so without a
    // selected one there is no brush.
    if (!d || !HT_SelectDither(d)) return 0;
    if (level < 0) level = 0;
    if (level > 255) level = 255;
    DWORD bytes = HT_GrayPatternSize(d);
    // Each allocation is tried only if the one before succeeded, so a single test of the last
    // pointer further down covers every failure.
    HGLOBAL hBits = bytes ? GlobalAlloc(GHND, bytes) : 0;
    HGLOBAL hDesc = hBits ? GlobalAlloc(GHND, sizeof(GRAYPATTERN)) : 0;
    HGLOBAL hBrush = hDesc ? GlobalAlloc(GHND, sizeof(GRAYBRUSH)) : 0;
    BYTE* bits = hBrush ? static_cast<BYTE*>(GlobalLock(hBits)) : nullptr;
    BOOL filled = bits && d->GrayPattern && d->GrayPattern(d, (BYTE)level, bits);
    if (bits) GlobalUnlock(hBits);
    auto* desc = filled ? static_cast<GRAYPATTERN*>(GlobalLock(hDesc)) : nullptr;
    auto* brush = desc ? static_cast<GRAYBRUSH*>(GlobalLock(hBrush)) : nullptr;
    // On failure the descriptor may still be locked and has to be unlocked before it is freed. The
    // brush block is not locked on this path.
    if (!brush) {
        if (desc) GlobalUnlock(hDesc);
        for (HGLOBAL h : {hBits, hDesc, hBrush})
            if (h) GlobalFree(h);
        return 0;
    }
    desc->width = d->width;
    desc->height = d->height;
    desc->rowBytes = d->cacheRowBytes;
    desc->patternBytes = bytes;
    // From here the brush owns the descriptor and the descriptor owns the bits; DestroyGrayBrush
    // follows the same chain to free them.
    desc->hBits = hBits;
    brush->kind = GRAYBRUSH_KIND;
    brush->hPattern = hDesc;
    brush->level = (DWORD)level;
    GlobalUnlock(hDesc);
    GlobalUnlock(hBrush);
    return hBrush;
}

BOOL DestroyGrayBrush(HGLOBAL hBrush) {
    // The size is tested first so that the kind can be read within the block. A block of another
    // kind is left intact and answered with FALSE.
    if (!hBrush || GlobalSize(hBrush) < sizeof(GRAYBRUSH)) return FALSE;
    auto* brush = static_cast<GRAYBRUSH*>(GlobalLock(hBrush));
    if (!brush) return FALSE;
    if (brush->kind != GRAYBRUSH_KIND) {
        GlobalUnlock(hBrush);
        return FALSE;
    }
    // The handles are copied out before their blocks are unlocked and freed, since the way to the
    // bits leads through both.
    HGLOBAL hDesc = brush->hPattern;
    GlobalUnlock(hBrush);
    if (hDesc && GlobalSize(hDesc) >= sizeof(GRAYPATTERN)) {
        auto* desc = static_cast<GRAYPATTERN*>(GlobalLock(hDesc));
        HGLOBAL hBits = desc ? desc->hBits : 0;
        if (desc) GlobalUnlock(hDesc);
        if (hBits) GlobalFree(hBits);
    }
    if (hDesc) GlobalFree(hDesc);
    GlobalFree(hBrush);
    return TRUE;
}
