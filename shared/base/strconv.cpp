// Wide/ANSI string helpers of the rendering side.
#include "shared/base/strconv.h"
#include "config/textutil.h"

#include <cstring>

namespace {

// Converts strings between the system code page and UTF-16, and copies or trims them within one
// character width. The converters measure the input with a bounded scan, pass an explicit length
// to widen or narrow, and set the terminator themselves where the converted part does not include
// it, since Windows adds none when given a length. In the converters a null output or a failed
// conversion gives a count of 0.
size_t ansiLen(LPCSTR s, size_t max) {
    size_t n = 0;
    while (n < max && s[n]) n++;
    return n;
}

constexpr size_t kUnbounded = (size_t)0x7FFFFFFF;

// Widens n bytes into out (room for n characters); the characters written.
int widen(LPWSTR out, LPCSTR in, size_t n) {
    // The Windows call reports failure for a length of 0, so an empty input is answered here.
    if (n == 0) return 0;
    int r = MultiByteToWideChar(CP_ACP, 0, in, (int)n, out, (int)n);
    return r > 0 ? r : 0;
}

// Narrows n characters into out (room for n bytes); the bytes written.
int narrow(LPSTR out, LPCWSTR in, size_t n) {
    if (n == 0) return 0;
    int r = WideCharToMultiByte(CP_ACP, 0, in, (int)n, out, (int)n, nullptr, nullptr);
    return r > 0 ? r : 0;
}

}  // namespace

int strcpy2WChar(LPWSTR out, LPCSTR in) {
    if (!out || !in) return 0;
    return widen(out, in, ansiLen(in, kUnbounded) + 1);
}

int strncpy2WChar(LPWSTR out, LPCSTR in, int n) {
    if (!out || n < 1) return 0;
    int r = in ? widen(out, in, ansiLen(in, (size_t)n - 1)) : 0;
    out[r] = 0;
    return r;
}

int CopyStr2Unicode(LPWSTR out, LPCSTR in, int n) {
    if (!out || !in) return 0;
    size_t cap = n < 1 ? ansiLen(in, kUnbounded) + 1 : (size_t)n;
    size_t take = ansiLen(in, cap);
    int r = widen(out, in, take);
    // With n = 8 and the input abc, three characters are converted and positions 3 to 7 become
    // zeros. With eight or more input bytes the next line overwrites the eighth character, and 7
    // is returned.
    for (size_t i = (size_t)r; i < cap; i++) out[i] = 0;
    out[cap - 1] = 0;
    return r < (int)cap ? r : (int)cap - 1;
}

int CopyUnicode2Str(LPSTR out, LPCWSTR in, int n) {
    if (!out || !in) return 0;
    size_t len = wideLen(in, kUnbounded) + 1;
    if (n > 0 && (size_t)n < len) len = (size_t)n;
    int r = narrow(out, in, len);
    // With n = 4, abcdef converts four characters, the fourth becomes the terminator, and 4 is
    // returned with it counted.
    if (r > 0) out[r - 1] = 0;
    else if (n > 0) out[0] = 0;
    return r;
}

int CopyUnicode2StrEx(LPSTR out, LPCWSTR in, int characters, int bytes) {
    if (!out || bytes < 1) return 0;
    size_t take = in ? wideLen(in, characters < 1 ? kUnbounded : (size_t)characters) : 0;
    if (take > (size_t)bytes - 1) take = (size_t)bytes - 1;
    int r = in ? narrow(out, in, take) : 0;
    out[r] = 0;
    return r;
}

LPCSTR StripDirPrefixA(LPCSTR path) {
    if (!path) return nullptr;
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

LPCWSTR StripDirPrefixW(LPCWSTR path) {
    if (!path) return nullptr;
    LPCWSTR after = path;
    for (LPCWSTR p = path; *p; p++)
        if (*p == u'\\') after = p + 1;
    return after;
}

void CopyStringA(LPSTR out, LPCSTR in, int n) {
    if (!out || n < 1) return;
    size_t k = in ? ansiLen(in, (size_t)n - 1) : 0;
    if (k) std::memcpy(out, in, k);
    // k is at most n - 1, so at least one zero is written.
    std::memset(out + k, 0, (size_t)n - k);
}

void CopyStringW(LPWSTR out, LPCWSTR in, int n) {
    if (!out || n < 1) return;
    size_t k = in ? wideLen(in, (size_t)n - 1) : 0;
    if (k) std::memcpy(out, in, k * sizeof(WCHAR));
    for (size_t i = k; i < (size_t)n; i++) out[i] = 0;
}
