// The GDI font services behind gdifont.h.
#include "gdifont.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

extern "C" {

PLATAPI XFORMOBJ* WINAPI FONTOBJ_pxoGetXform(FONTOBJ* pfo) { return pfo ? pfo->pxo : nullptr; }

PLATAPI IFIMETRICS* WINAPI FONTOBJ_pifi(FONTOBJ* pfo) { return pfo ? pfo->pifi : nullptr; }

PLATAPI DWORD WINAPI STROBJ_dwGetCodePage(STROBJ* pstro) { return pstro ? pstro->dwCodePage : 0; }

PLATAPI BOOL WINAPI XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut) {
    // Null arrays are accepted when cPoints is 0; the call then succeeds without doing anything.
    if (!pxo || (cPoints && (!pvIn || !pvOut)) || (iMode != XF_LTOL && iMode != XF_LTOFX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const XFORML& m = pxo->xform;
    // 28.4 fixed point has 16 steps to a unit: a result of 2.5 becomes 40 with XF_LTOFX and 3 with
    // XF_LTOL.
    const double unit = iMode == XF_LTOFX ? 16.0 : 1.0;
    const POINTL* in = static_cast<const POINTL*>(pvIn);
    POINTL* out = static_cast<POINTL*>(pvOut);
    for (ULONG i = 0; i < cPoints; i++) {
        // In and out may be the same array: read both coordinates first.
        const double x = in[i].x, y = in[i].y;
        const double tx = std::round((x * m.eM11 + y * m.eM21 + m.eDx) * unit);
        const double ty = std::round((x * m.eM12 + y * m.eM22 + m.eDy) * unit);
        // The comparisons are negated so that a NaN, which compares false, is refused too. Points
        // before the failing one have already been written.
        if (!(std::fabs(tx) <= 2147483647.0) || !(std::fabs(ty) <= 2147483647.0)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        out[i].x = (LONG)tx;
        out[i].y = (LONG)ty;
    }
    return TRUE;
}

PLATAPI INT WINAPI MulDiv(INT a, INT b, INT c) {
    if (c == 0) return -1;
    int64_t p = (int64_t)a * b;
    bool negative = (p < 0) != (c < 0);
    // Works on magnitudes; subtracting from an unsigned zero avoids the signed overflow that
    // negating the lowest INT would cause.
    uint64_t num = p < 0 ? (uint64_t)0 - (uint64_t)p : (uint64_t)p;
    uint64_t den = c < 0 ? (uint64_t)0 - (uint64_t)(int64_t)c : (uint64_t)c;
    // Adding half the divisor rounds halves up in magnitude, so -7 * 1 / 2 gives (7 + 1) / 2 = 4
    // and returns -4.
    uint64_t q = (num + den / 2) / den;
    // The negative range reaches one further than the positive. Since -1 can also be a true
    // quotient, it does not prove failure.
    if (q > (negative ? 2147483648ull : 2147483647ull)) return -1;
    return negative ? (INT)(0 - (int64_t)q) : (INT)q;
}

// One block holds the header, the runs and the handle arrays they point at.
PLATAPI FD_GLYPHSET* WINAPI EngComputeGlyphSet(INT nCodePage, INT nFirstChar, INT cChars) {
    if (cChars <= 0 || nFirstChar < 0 || nFirstChar + cChars > 256) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    struct Pair {
        WCHAR wc;
        HGLYPH hg;
    } pairs[256];
    int n = 0;
    for (int i = 0; i < cChars; i++) {
        CHAR b = (CHAR)(BYTE)(nFirstChar + i);
        WCHAR wc = 0;
        // Each code must convert by itself to one UTF-16 unit; otherwise the whole call fails,
        // with nothing allocated yet.
        if (MultiByteToWideChar((UINT)nCodePage, 0, &b, 1, &wc, 1) != 1) return nullptr;
        pairs[n++] = Pair{wc, (HGLYPH)(BYTE)b};
    }
    // Stability keeps codes with the same character in ascending order, so the lowest code
    // survives the pass below.
    std::stable_sort(pairs, pairs + n, [](const Pair& x, const Pair& y) { return x.wc < y.wc; });
    // A code page that maps two codes to one character keeps the first.
    int m = 0;
    for (int i = 0; i < n; i++)
        if (m == 0 || pairs[m - 1].wc != pairs[i].wc) pairs[m++] = pairs[i];
    // Runs are counted first because the block size depends on them: characters 41 42 43 61 (hex)
    // make two runs.
    ULONG runs = 0;
    for (int i = 0; i < m; i++)
        if (i == 0 || pairs[i].wc != pairs[i - 1].wc + 1) runs++;

    // awcrun is declared with one element, so the header is measured up to it and the real number
    // of runs added; the handles follow the last run.
    const SIZE_T head = offsetof(FD_GLYPHSET, awcrun) + runs * sizeof(WCRUN);
    const SIZE_T size = head + (SIZE_T)m * sizeof(HGLYPH);
    HGLOBAL h = GlobalAlloc(GHND, size);
    if (!h) return nullptr;
    auto* gs = static_cast<FD_GLYPHSET*>(GlobalLock(h));
    if (!gs) {
        GlobalFree(h);
        return nullptr;
    }
    gs->cjThis = (ULONG)size;
    gs->flAccel = GS_8BIT_HANDLES;
    gs->cGlyphsSupported = (ULONG)m;
    gs->cRuns = runs;
    HGLYPH* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(gs) + head);
    WCRUN* run = reinterpret_cast<WCRUN*>(reinterpret_cast<BYTE*>(gs) + offsetof(FD_GLYPHSET, awcrun));
    // k starts at -1 because the first character always opens a run. The test matches the counting
    // loop, so k stays below runs.
    for (int i = 0, k = -1; i < m; i++) {
        if (i == 0 || pairs[i].wc != pairs[i - 1].wc + 1) {
            k++;
            run[k].wcLow = pairs[i].wc;
            run[k].cGlyphs = 0;
            run[k].phg = handles + i;
        }
        run[k].cGlyphs++;
        handles[i] = pairs[i].hg;
    }
    return gs;
}

// Frees a block the Eng services handed out; NULL is ignored.
PLATAPI void WINAPI EngFreeMem(PVOID pv) {
    if (!pv) return;
    HGLOBAL h = GlobalHandle(pv);
    if (!h) return;
    // GlobalUnlock returns nonzero while locks remain; this drops the one EngComputeGlyphSet left
    // in place before the block is freed.
    while (GlobalUnlock(h)) {
    }
    GlobalFree(h);
}

}  // extern "C"
