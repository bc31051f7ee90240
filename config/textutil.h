// Small text helpers that every library uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "winapi.h"

// The length of a wide text, counting at most max characters (a text that
// fills its field has no terminator).
inline size_t wideLen(const WCHAR* s, size_t max) {
    size_t n = 0;
    while (n < max && s[n]) n++;
    return n;
}

// Leading white space, an optional sign and digits, as the C runtime reads a
// decimal number; the magnitude saturates at 2^31 instead of overflowing.
// Returns the first character after the digits.
template <typename C>
inline const C* scanDecimal(const C* s, bool* negative, int64_t* magnitude) {
    while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n' || *s == '\v' || *s == '\f') s++;
    *negative = false;
    if (*s == '+' || *s == '-') *negative = *s++ == '-';
    int64_t v = 0;
    for (; *s >= '0' && *s <= '9'; s++) {
        v = v * 10 + (*s - '0');
        if (v > 0x80000000LL) v = 0x80000000LL;
    }
    *magnitude = v;
    return s;
}

// A signed value clamped to the 32-bit range.
inline LONG clampToLong(int64_t v) {
    if (v > 0x7FFFFFFFLL) return 0x7FFFFFFF;
    if (v < -0x80000000LL) return (LONG)-0x80000000LL;
    return (LONG)v;
}

// A decimal number at the start of a text, ANSI or wide; 0 without digits
// or text.
template <typename C>
inline LONG DecimalValueOf(const C* s) {
    if (!s) return 0;
    bool negative;
    int64_t v;
    scanDecimal(s, &negative, &v);
    return clampToLong(negative ? -v : v);
}
inline LONG PDD_DecimalValue(const char* s) { return DecimalValueOf(s); }
