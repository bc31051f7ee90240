// The private-profile (INI file) functions.
//
// Behaviours callers rely on, as Windows has them:
// - a bare file name ("MODEL.INI") lives in the Windows directory; a NULL
//   file name is WIN.INI;
// - section and key names match ignoring case; the first match counts;
// - a NULL key lists the section's keys, a NULL section the sections, each
//   name terminated and the list closed by one more terminator;
// - results are cut to the buffer: a value to nSize - 1 characters (answer
//   nSize - 1), a list to nSize - 2 with two terminators (answer nSize - 2);
// - a missing value gives the default without its trailing blanks;
// - writing a NULL key deletes the section, a NULL value the key;
// - files are read and written in the ANSI code page, unless they begin
//   with a UTF-16 byte-order mark, in which case they stay UTF-16.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "filewhole.h"
#include "plat.h"
#include "winspool.h"

namespace {

std::mutex g_lock;

struct IniFile {
    bool utf16 = false;
    std::vector<std::u16string> lines;
};

std::string profilePath(LPCWSTR fileName) {
    std::u16string f = fileName ? fileName : u"win.ini";
    bool bare = f.find(u'\\') == std::u16string::npos && f.find(u'/') == std::u16string::npos &&
                !(f.size() >= 2 && f[1] == u':');
    if (bare) {
        WCHAR dir[MAX_PATH];
        UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return std::string();
        f = std::u16string(dir) + u"\\" + f;
    }
    return PLAT_MapPath(f.c_str());
}

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string trim(const std::u16string& s) {
    size_t a = 0, b = s.size();
    while (a < b && isBlank(s[a])) a++;
    while (b > a && isBlank(s[b - 1])) b--;
    return s.substr(a, b - a);
}

bool sameName(const std::u16string& a, const std::u16string& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

// "[name]" gives the section's name.
bool sectionOf(const std::u16string& line, std::u16string* name) {
    std::u16string t = trim(line);
    if (t.empty() || t[0] != u'[') return false;
    size_t close = t.rfind(u']');
    if (close == std::u16string::npos) return false;
    *name = trim(t.substr(1, close - 1));
    return true;
}

// "key=value", or a line without '=' that is a key without a value. Blank
// lines and ';' comments are neither.
bool keyOf(const std::u16string& line, std::u16string* key, std::u16string* value) {
    std::u16string t = trim(line);
    if (t.empty() || t[0] == u';' || t[0] == u'[') return false;
    size_t eq = t.find(u'=');
    *key = trim(t.substr(0, eq));
    *value = eq == std::u16string::npos ? std::u16string() : trim(t.substr(eq + 1));
    return true;
}

// A value in matching quotes comes back without them.
std::u16string unquote(const std::u16string& v) {
    if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
    return v;
}

bool load(const std::string& path, IniFile* ini) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string bytes;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buf, (size_t)n);
    }
    ::close(fd);
    std::u16string text;
    if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE) {
        ini->utf16 = true;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += (char16_t)((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8));
    } else if (!bytes.empty()) {
        int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), (int)bytes.size(), nullptr, 0);
        text.resize((size_t)(n > 0 ? n : 0));
        if (n > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), (int)bytes.size(), text.data(), n);
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find(u'\n', start);
        if (nl == std::u16string::npos) nl = text.size();
        std::u16string line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        ini->lines.push_back(line);
        start = nl + 1;
    }
    return true;
}

bool save(const std::string& path, const IniFile& ini) {
    std::u16string text;
    for (const auto& l : ini.lines) text += l + u"\r\n";
    std::string bytes;
    if (ini.utf16) {
        bytes = "\xFF\xFE";
        for (char16_t c : text) {
            bytes += (char)(c & 0xFF);
            bytes += (char)(c >> 8);
        }
    } else if (!text.empty()) {
        int n = WideCharToMultiByte(CP_ACP, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
        bytes.resize((size_t)(n > 0 ? n : 0));
        if (n > 0) WideCharToMultiByte(CP_ACP, 0, text.data(), (int)text.size(), bytes.data(), n, nullptr, nullptr);
    }
    return platfile::WriteWhole(path, bytes);
}

// Index of the first header of the section, or -1; *end gets the index of
// the next header (or the line count).
long findSection(const IniFile& ini, const std::u16string& section, size_t* end) {
    std::u16string name;
    for (size_t i = 0; i < ini.lines.size(); i++) {
        if (!sectionOf(ini.lines[i], &name) || !sameName(name, section)) continue;
        size_t j = i + 1;
        while (j < ini.lines.size() && !sectionOf(ini.lines[j], &name)) j++;
        *end = j;
        return (long)i;
    }
    return -1;
}

long findKey(const IniFile& ini, size_t from, size_t end, const std::u16string& key, std::u16string* value) {
    std::u16string k, v;
    for (size_t i = from; i < end; i++) {
        if (keyOf(ini.lines[i], &k, &v) && sameName(k, key)) {
            if (value) *value = v;
            return (long)i;
        }
    }
    return -1;
}

DWORD copyValue(const std::u16string& s, LPWSTR buf, DWORD n) {
    DWORD m = s.size() < n ? (DWORD)s.size() : n - 1;
    for (DWORD i = 0; i < m; i++) buf[i] = s[i];
    buf[m] = 0;
    return m;
}

DWORD copyList(const std::vector<std::u16string>& names, LPWSTR buf, DWORD n) {
    std::u16string stream;
    for (const auto& s : names) stream += s + u'\0';
    if (n == 1) {
        buf[0] = 0;
        return 0;
    }
    if (stream.size() + 1 <= n) {
        for (size_t i = 0; i < stream.size(); i++) buf[i] = stream[i];
        buf[stream.size()] = 0;
        return (DWORD)stream.size();
    }
    for (DWORD i = 0; i < n - 2; i++) buf[i] = stream[i];
    buf[n - 2] = 0;
    buf[n - 1] = 0;
    return n - 2;
}

}  // namespace

extern "C" {

PLATAPI DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                              LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
    if (!lpReturnedString || nSize == 0) return 0;
    std::u16string def = lpDefault ? lpDefault : u"";
    while (!def.empty() && def.back() == u' ') def.pop_back();
    IniFile ini;
    {
        std::lock_guard<std::mutex> l(g_lock);
        std::string path = profilePath(lpFileName);
        if (!path.empty()) load(path, &ini);
    }
    std::u16string name, k, v;
    if (!lpAppName) {
        std::vector<std::u16string> sections;
        for (const auto& line : ini.lines)
            if (sectionOf(line, &name)) sections.push_back(name);
        return copyList(sections, lpReturnedString, nSize);
    }
    size_t end = 0;
    long sec = findSection(ini, lpAppName, &end);
    if (!lpKeyName) {
        std::vector<std::u16string> keys;
        if (sec >= 0)
            for (size_t i = (size_t)sec + 1; i < end; i++)
                if (keyOf(ini.lines[i], &k, &v)) keys.push_back(k);
        if (!keys.empty()) return copyList(keys, lpReturnedString, nSize);
        DWORD r = copyValue(def, lpReturnedString, nSize);
        if (r + 1 < nSize) lpReturnedString[r + 1] = 0;  // still a closed list
        return r;
    }
    if (sec >= 0 && findKey(ini, (size_t)sec + 1, end, lpKeyName, &v) >= 0)
        return copyValue(unquote(v), lpReturnedString, nSize);
    return copyValue(def, lpReturnedString, nSize);
}

// The value as a signed decimal number (leading blanks and a sign allowed,
// reading stops at the first other character); the default when the key is
// missing or empty.
PLATAPI UINT WINAPI GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName) {
    WCHAR buf[30];
    if (GetPrivateProfileStringW(lpAppName, lpKeyName, u"", buf, 30, lpFileName) == 0) return (UINT)nDefault;
    const WCHAR* p = buf;
    while (*p == u' ' || *p == u'\t') p++;
    bool negative = false;
    if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
    uint32_t v = 0;
    for (; *p >= u'0' && *p <= u'9'; p++) v = v * 10u + (uint32_t)(*p - u'0');
    return negative ? 0u - v : v;
}

PLATAPI BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                               LPCWSTR lpFileName) {
    if (!lpAppName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> l(g_lock);
    std::string path = profilePath(lpFileName);
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    IniFile ini;
    load(path, &ini);
    size_t end = 0;
    long sec = findSection(ini, lpAppName, &end);
    if (!lpKeyName) {
        if (sec < 0) return TRUE;
        ini.lines.erase(ini.lines.begin() + sec, ini.lines.begin() + (long)end);
    } else if (!lpString) {
        if (sec < 0) return TRUE;
        long key = findKey(ini, (size_t)sec + 1, end, lpKeyName, nullptr);
        if (key < 0) return TRUE;
        ini.lines.erase(ini.lines.begin() + key);
    } else if (sec < 0) {
        if (!ini.lines.empty() && !trim(ini.lines.back()).empty()) ini.lines.push_back(u"");
        ini.lines.push_back(u"[" + std::u16string(lpAppName) + u"]");
        ini.lines.push_back(std::u16string(lpKeyName) + u"=" + lpString);
    } else {
        std::u16string k, v;
        long key = findKey(ini, (size_t)sec + 1, end, lpKeyName, nullptr);
        if (key >= 0) {
            keyOf(ini.lines[(size_t)key], &k, &v);
            ini.lines[(size_t)key] = k + u"=" + lpString;
        } else {
            // After the section's last line that is not blank, so that the
            // blank line before the next section stays where it is.
            size_t at = (size_t)sec + 1;
            for (size_t i = (size_t)sec + 1; i < end; i++)
                if (!trim(ini.lines[i]).empty()) at = i + 1;
            ini.lines.insert(ini.lines.begin() + (long)at, std::u16string(lpKeyName) + u"=" + lpString);
        }
    }
    if (!save(path, ini)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

PLATAPI DWORD WINAPI GetProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                       LPWSTR lpReturnedString, DWORD nSize) {
    return GetPrivateProfileStringW(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, u"win.ini");
}

}  // extern "C"
