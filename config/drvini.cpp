// The per-printer INI file: named after the printer's driver data file, kept
// in the Windows directory, read and written with the private-profile calls.
#include <cstring>

#include "config/drvlib.h"

namespace {

// Without a profile the reader answers its default, cut to the buffer.
int copyDefault(LPCWSTR defaultValue, LPWSTR buffer, int capacity) {
    if (!defaultValue) {
        buffer[0] = 0;
        return 0;
    }
    int n = lstrlenW(defaultValue);
    if (n > capacity - 1) n = capacity - 1;
    std::memcpy(buffer, defaultValue, (size_t)n * sizeof(WCHAR));
    buffer[n] = 0;
    return n;
}

LPWSTR profileOf(LPCWSTR printerName) {
    if (!printerName || !*printerName) return nullptr;
    return DRVINI_GetProfileName(printerName);
}

}  // namespace

// The file name after the last separator, up to its last '.', plus ".INI".
// A name without an extension gets ".INI" appended. Built into `out` within
// its capacity, never over the input.
BOOL DRVINI_ProfileNameFromDataFile(LPCWSTR dataFile, LPWSTR out, DWORD cch) {
    if (!dataFile || !out || cch == 0) return FALSE;
    out[0] = 0;
    size_t len = (size_t)lstrlenW(dataFile);
    size_t start = len;
    while (start > 0 && dataFile[start - 1] != u'\\' && dataFile[start - 1] != u'/') start--;
    size_t dot = len;
    while (dot > start && dataFile[dot - 1] != u'.') dot--;
    dot = dot > start ? dot - 1 : len;
    static const WCHAR ext[] = u".INI";
    size_t n = dot - start;
    if (n + 4 + 1 > cch) return FALSE;
    std::memcpy(out, dataFile + start, n * sizeof(WCHAR));
    std::memcpy(out + n, ext, sizeof ext);
    return TRUE;
}

LPWSTR DRVINI_GetProfileName(LPCWSTR printerName) {
    HANDLE hPrinter = 0;
    if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &hPrinter, nullptr)) return nullptr;
    auto* path = (LPWSTR)DRVLIB_AllocBlock(MAX_PATH * sizeof(WCHAR));
    auto* name = (LPWSTR)DRVLIB_AllocBlock(MAX_PATH * sizeof(WCHAR));
    BOOL ok = path && name && GetPrinterDriverDataFile(hPrinter, path, MAX_PATH);
    ClosePrinter(hPrinter);
    if (ok) ok = DRVINI_ProfileNameFromDataFile(path, name, MAX_PATH);
    DRVLIB_FreeBlock(path);
    if (!ok) {
        DRVLIB_FreeBlock(name);
        return nullptr;
    }
    return name;
}

int DRVINI_GetDevProfileString(LPCWSTR printerName, LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue,
                               LPWSTR buffer, int capacity) {
    if (!buffer || capacity <= 0) return 0;
    LPWSTR profile = profileOf(printerName);
    if (!profile) return copyDefault(defaultValue, buffer, capacity);
    int n = (int)GetPrivateProfileStringW(section, key, defaultValue, buffer, (DWORD)capacity, profile);
    DRVLIB_FreeBlock(profile);
    return n;
}

int DRVINI_GetDevProfileInt(LPCWSTR printerName, LPCWSTR section, LPCWSTR key, int defaultValue) {
    LPWSTR profile = profileOf(printerName);
    if (!profile) return defaultValue;
    int n = (int)GetPrivateProfileIntW(section, key, defaultValue, profile);
    DRVLIB_FreeBlock(profile);
    return n;
}

BOOL DRVINI_PutDevProfileString(LPCWSTR printerName, LPCWSTR section, LPCWSTR key, LPCWSTR value) {
    LPWSTR profile = profileOf(printerName);
    if (!profile) return 0;
    BOOL ok = WritePrivateProfileStringW(section, key, value, profile);
    DRVLIB_FreeBlock(profile);
    return ok;
}

BOOL DRVINI_PutDevProfileInt(LPCWSTR printerName, LPCWSTR section, LPCWSTR key, int value) {
    WCHAR text[16];
    wsprintfW(text, u"%d", value);
    return DRVINI_PutDevProfileString(printerName, section, key, text);
}
