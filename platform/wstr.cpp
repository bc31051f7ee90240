// The lstr* string functions and wsprintf.
#include <cstdio>
#include <cstring>
#include <string>

#include "plat.h"

namespace {

// Case folding for the comparisons: ASCII and the Latin-1 letters.
char16_t foldCase(char16_t c) {
    if (c >= u'A' && c <= u'Z') return (char16_t)(c + 32);
    // Maps 0xC0..0xDE to 0xE0..0xFE. The multiplication sign 0xD7 is left out because adding 32
    // would turn it into the division sign 0xF7 and make the two compare equal.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return (char16_t)(c + 32);
    return c;
}

// Orders by character value, not by language rules, and returns -1, 0 or 1; NULL compares as an
// empty string. Going through the unsigned type keeps bytes above 0x7F after ASCII where char is
// signed.
template <typename T>
int cmpStrings(const T* a, const T* b, bool ignoreCase) {
    if (!a) a = (const T*)u"";
    if (!b) b = (const T*)u"";
    for (;; a++, b++) {
        char16_t x = (char16_t)(std::make_unsigned_t<T>)*a;
        char16_t y = (char16_t)(std::make_unsigned_t<T>)*b;
        if (ignoreCase) {
            x = foldCase(x);
            y = foldCase(y);
        }
        // Has to come before the zero test: once the characters are known to be equal, a zero in x
        // means both strings ended, so neither is read past its terminator.
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

// wsprintf writes at most 1024 characters, terminator included.
constexpr size_t kMaxOut = 1024;

// Builds the whole text in s and copies it out at the end, cut to kMaxOut. out carries no size, so
// the caller must provide room for the result, up to 1024 characters. Each conversion reads flags,
// width, precision, size letter and type in that order, then pads what it appended.
template <typename T>
int formatV(T* out, const T* fmt, va_list ap) {
    std::basic_string<T> s;
    auto putWide = [&](const char16_t* w, int prec) {
        if (!w) w = u"(null)";
        for (int i = 0; w[i] && (prec < 0 || i < prec); i++) {
            if constexpr (sizeof(T) == 1) {
                // Stays in place if the conversion writes nothing.
                char b = '?';
                WideCharToMultiByte(CP_ACP, 0, &w[i], 1, &b, 1, nullptr, nullptr);
                s += b;
            } else {
                s += w[i];
            }
        }
    };
    auto putAnsi = [&](const char* a, int prec) {
        if (!a) a = "(null)";
        for (int i = 0; a[i] && (prec < 0 || i < prec); i++) {
            if constexpr (sizeof(T) == 1) {
                s += a[i];
            } else {
                WCHAR w = 0;
                MultiByteToWideChar(CP_ACP, 0, &a[i], 1, &w, 1);
                s += w;
            }
        }
    };
    for (const T* p = fmt; *p; p++) {
        if (*p != '%') {
            s += *p;
            continue;
        }
        p++;
        if (*p == '%') {
            s += '%';
            continue;
        }
        bool left = false, zero = false, alt = false;
        // Flags are read before the width so that a leading 0 counts as a flag: "%08x" gives zero
        // and a width of 8.
        for (;; p++) {
            if (*p == '-') left = true;
            else if (*p == '0') zero = true;
            else if (*p == '#') alt = true;
            else break;
        }
        int width = 0, prec = -1;
        while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        if (*p == '.') {
            p++;
            // A dot without digits means precision 0, so "%.s" prints nothing; -1 stands for no
            // limit.
            prec = 0;
            while (*p >= '0' && *p <= '9') prec = prec * 10 + (*p++ - '0');
        }
        int size = 0;  // 1 long/wide, -1 short/ansi
        if (*p == 'l') {
            size = 1;
            p++;
        } else if (*p == 'h') {
            size = -1;
            p++;
        }
        // The format ended inside a conversion, as in "abc%". Leaving here keeps the loop's p++
        // from stepping past the terminator.
        if (!*p) break;
        size_t start = s.size();
        bool numeric = false;
        switch (*p) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X': {
            numeric = true;
            char buf[40];
            bool isSigned = (*p == 'd' || *p == 'i');
            // Integers are read as 32 bits whatever the size letter, because a Windows long is 32
            // bits wide: "%ld" and "%d" act alike.
            uint32_t v = (uint32_t)va_arg(ap, int);
            if (isSigned) std::snprintf(buf, sizeof buf, "%d", (int32_t)v);
            else if (*p == 'u') std::snprintf(buf, sizeof buf, "%u", v);
            else std::snprintf(buf, sizeof buf, *p == 'x' ? (alt ? "%#x" : "%x") : (alt ? "%#X" : "%X"), v);
            std::string digits = buf;
            if (prec >= 0) {
                // The sign is set aside so that zeros go between it and the digits: -5 with
                // precision 3 becomes "-005".
                bool neg = !digits.empty() && digits[0] == '-';
                std::string body = neg ? digits.substr(1) : digits;
                while ((int)body.size() < prec) body = "0" + body;
                digits = (neg ? "-" : "") + body;
            }
            for (char c : digits) s += (T)c;
            break;
        }
        case 'c':
        case 'C': {
            int c = va_arg(ap, int);
            // Without a size letter, %c has the width of the function's own text and %C the other
            // one. An l forces wide and an h forces ANSI in both versions.
            bool wide = (sizeof(T) == 2) ? (*p == 'c' ? size >= 0 : size > 0) : (*p == 'C' ? size >= 0 : size > 0);
            if (wide) {
                // A character of 0 is also the terminator here, so it adds nothing to the output.
                char16_t w[2] = {(char16_t)c, 0};
                putWide(w, -1);
            } else {
                char a[2] = {(char)c, 0};
                putAnsi(a, -1);
            }
            break;
        }
        case 's':
        case 'S': {
            // %s is the native width of the function, %S the other; h and l force.
            bool wide = (sizeof(T) == 2) ? (*p == 's' ? size >= 0 : size > 0) : (*p == 'S' ? size >= 0 : size > 0);
            if (wide) putWide(va_arg(ap, const char16_t*), prec);
            else putAnsi(va_arg(ap, const char*), prec);
            break;
        }
        // An unknown type letter is printed as it stands and takes no argument, so the next
        // conversion reads the argument that follows the last one used.
        default:
            s += *p;
            break;
        }
        size_t len = s.size() - start;
        if ((int)len < width) {
            size_t pad = (size_t)width - len;
            if (left) {
                s.append(pad, (T)' ');
            } else {
                // Zeros fill only numbers, and only on the left; a '-' flag takes the branch
                // above. They go in after the sign: "%05d" of -42 gives "-0042".
                T fill = (zero && numeric) ? (T)'0' : (T)' ';
                size_t at = start;
                if (fill == (T)'0' && s[start] == (T)'-') at++;
                s.insert(at, pad, fill);
            }
        }
    }
    // Leaves room for the terminator: at most 1023 characters are kept, and the returned count
    // leaves the terminator out.
    if (s.size() > kMaxOut - 1) s.resize(kMaxOut - 1);
    std::memcpy(out, s.data(), s.size() * sizeof(T));
    out[s.size()] = 0;
    return (int)s.size();
}

}  // namespace

extern "C" {

PLATAPI int WINAPI lstrlenW(LPCWSTR s) { return s ? (int)std::char_traits<char16_t>::length(s) : 0; }
PLATAPI int WINAPI lstrlenA(LPCSTR s) { return s ? (int)std::strlen(s) : 0; }

PLATAPI LPWSTR WINAPI lstrcpyW(LPWSTR dst, LPCWSTR src) {
    // A NULL on either side leaves dst untouched. Otherwise dst must have room for all of src, as
    // no size is passed.
    if (!dst || !src) return nullptr;
    size_t i = 0;
    for (; src[i]; i++) dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

// Copies at most cch - 1 characters and always terminates.
PLATAPI LPWSTR WINAPI lstrcpynW(LPWSTR dst, LPCWSTR src, int cch) {
    // With cch of 0 or less there is no room even for a terminator, so dst is returned unchanged.
    if (!dst || !src || cch <= 0) return dst;
    int i = 0;
    // With cch 4, "abcdef" becomes "abc": three characters and the terminator.
    for (; i < cch - 1 && src[i]; i++) dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

PLATAPI LPSTR WINAPI lstrcpynA(LPSTR dst, LPCSTR src, int cch) {
    if (!dst || !src || cch <= 0) return dst;
    int i = 0;
    for (; i < cch - 1 && src[i]; i++) dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

PLATAPI LPWSTR WINAPI lstrcatW(LPWSTR dst, LPCWSTR src) {
    if (!dst || !src) return nullptr;
    // dst must already be terminated, as its length gives the place where src is added.
    lstrcpyW(dst + lstrlenW(dst), src);
    return dst;
}

PLATAPI int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b) { return cmpStrings<char16_t>(a, b, false); }
PLATAPI int WINAPI lstrcmpiW(LPCWSTR a, LPCWSTR b) { return cmpStrings<char16_t>(a, b, true); }
// Widens both strings byte by byte, since foldCase works on Unicode values. Letters that
// Windows-1252 keeps in 0x80..0x9F map outside the range it folds, so 0x8A and 0x9A (S and s with
// caron) stay different.
PLATAPI int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b) {
    // Compare as Windows-1252, folded like the wide form.
    std::u16string wa, wb;
    for (const unsigned char* p = (const unsigned char*)(a ? a : ""); *p; p++) {
        WCHAR w = 0;
        MultiByteToWideChar(CP_ACP, 0, (LPCSTR)p, 1, &w, 1);
        wa += w;
    }
    for (const unsigned char* p = (const unsigned char*)(b ? b : ""); *p; p++) {
        WCHAR w = 0;
        MultiByteToWideChar(CP_ACP, 0, (LPCSTR)p, 1, &w, 1);
        wb += w;
    }
    return cmpStrings<char16_t>(wa.c_str(), wb.c_str(), true);
}

// Formatting consumes args, so a caller that needs the arguments again has to va_copy them first.
// A NULL out or format returns 0 and writes nothing.
PLATAPI int wvsprintfW(LPWSTR out, LPCWSTR format, va_list args) {
    if (!out || !format) return 0;
    return formatV<char16_t>(out, format, args);
}

PLATAPI int wsprintfW(LPWSTR out, LPCWSTR format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = wvsprintfW(out, format, ap);
    va_end(ap);
    return n;
}

PLATAPI int wvsprintfA(LPSTR out, LPCSTR format, va_list args) {
    if (!out || !format) return 0;
    return formatV<char>(out, format, args);
}

PLATAPI int wsprintfA(LPSTR out, LPCSTR format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = wvsprintfA(out, format, ap);
    va_end(ap);
    return n;
}

}  // extern "C"
