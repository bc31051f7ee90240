// Code-page conversion. The ANSI code page is fixed to Windows-1252; UTF-8
// is also understood. Sizes follow Windows: a count of -1 includes the
// terminator, an output size of 0 asks for the size needed, and an output
// that is too small gives 0 with ERROR_INSUFFICIENT_BUFFER.
#include <string>

#include "plat.h"

namespace {

// 0x80..0x9F of Windows-1252; the five undefined bytes map to the C1
// controls of the same value, as Windows does.
const char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t from1252(unsigned char b) { return (b >= 0x80 && b < 0xA0) ? kHigh1252[b - 0x80] : (char16_t)b; }

int to1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; i++)
        if (kHigh1252[i] == c) return 0x80 + i;
    return -1;
}

bool isAnsi(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_1252 || cp == 3 /* CP_THREAD_ACP */; }

}  // namespace

extern "C" {

PLATAPI UINT WINAPI GetACP(void) { return CP_1252; }

PLATAPI int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int cbSrc, LPWSTR dst, int cchDst) {
    (void)flags;
    if (!src || cbSrc == 0 || cchDst < 0 || (cchDst > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = cbSrc < 0 ? std::char_traits<char>::length(src) + 1 : (size_t)cbSrc;
    std::u16string out;
    if (isAnsi(codePage)) {
        out.reserve(n);
        for (size_t i = 0; i < n; i++) out += from1252((unsigned char)src[i]);
    } else if (codePage == CP_UTF8) {
        std::string s(src, n);
        // PLAT_Widen stops at NUL bytes; convert piecewise to keep them.
        size_t start = 0;
        while (start <= s.size()) {
            size_t z = s.find('\0', start);
            if (z == std::string::npos) z = s.size();
            out += PLAT_Widen(s.substr(start, z - start).c_str());
            if (z < s.size()) out += u'\0';
            start = z + 1;
        }
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (cchDst == 0) return (int)out.size();
    if (out.size() > (size_t)cchDst) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (size_t i = 0; i < out.size(); i++) dst[i] = out[i];
    return (int)out.size();
}

// Characters outside Windows-1252 become the default character ("?").
PLATAPI int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int cchSrc, LPSTR dst, int cbDst,
                                       LPCSTR defaultChar, LPBOOL usedDefault) {
    (void)flags;
    if (!src || cchSrc == 0 || cbDst < 0 || (cbDst > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = cchSrc < 0 ? std::char_traits<char16_t>::length(src) + 1 : (size_t)cchSrc;
    std::string out;
    if (usedDefault) *usedDefault = FALSE;
    if (isAnsi(codePage)) {
        char def = defaultChar && *defaultChar ? *defaultChar : '?';
        for (size_t i = 0; i < n; i++) {
            int b = to1252(src[i]);
            if (b < 0) {
                b = (unsigned char)def;
                if (usedDefault) *usedDefault = TRUE;
            }
            out += (char)b;
        }
    } else if (codePage == CP_UTF8) {
        std::u16string s(src, n);
        size_t start = 0;
        while (start <= s.size()) {
            size_t z = s.find(u'\0', start);
            if (z == std::u16string::npos) z = s.size();
            out += PLAT_Narrow(s.substr(start, z - start).c_str());
            if (z < s.size()) out += '\0';
            start = z + 1;
        }
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (cbDst == 0) return (int)out.size();
    if (out.size() > (size_t)cbDst) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (size_t i = 0; i < out.size(); i++) dst[i] = out[i];
    return (int)out.size();
}

}  // extern "C"
