// The calling application's record.
#include "shared/base/appinfo.h"

#include <cstring>

#include "config/drvmem.h"
#include "shared/base/exever.h"

namespace {

// Builds, reads out and frees the record that describes the program running in this process.
// CALLERID_InitAppInfo fills two scratch buffers from the module path, copies them at their exact
// length with copyText, then adds the file version; the getters only read the finished record.
// copyText writes no terminator and so depends on DRVMEM_AllocLocked returning zero-filled memory.
// The record owns both strings, which go with it in CALLERID_FreeAppInfo.
LPWSTR copyText(LPCWSTR text, DWORD length) {
    LPWSTR out = static_cast<LPWSTR>(DRVMEM_AllocLocked(((SIZE_T)length + 1) * sizeof(WCHAR)));
    if (out) std::memcpy(out, text, (SIZE_T)length * sizeof(WCHAR));
    return out;
}

// The buffer protocol of both getters: size is the capacity in characters
// on entry and the string's length + 1 on return.
BOOL copyOut(LPCWSTR text, LPWSTR buffer, DWORD* size, bool needNonEmpty) {
    if (!size) return FALSE;
    if (!text || !buffer || (needNonEmpty && !text[0])) {
        *size = 0;
        return FALSE;
    }
    const DWORD need = (DWORD)lstrlenW(text) + 1;
    // Need counts the terminator: "abc" needs 4, so a capacity of 3 leaves the buffer untouched,
    // sets *size to 4 and returns FALSE, and the caller can retry with that size. A null buffer is
    // no size query; it gives 0.
    const BOOL fits = need <= *size;
    if (fits) std::memcpy(buffer, text, (SIZE_T)need * sizeof(WCHAR));
    *size = need;
    return fits;
}

}  // namespace

DWORD FilenameFromPath(LPWSTR dest, LPCWSTR path, DWORD length) {
    if (!dest) return 0;
    dest[0] = 0;
    if (!path) return 0;
    // Searches backwards from the end: for "C:\a\b.exe" (length 10) start stops at 5 and n is 5. A
    // path without a separator is copied whole, and one ending in a separator gives an empty name.
    DWORD start = length;
    while (start > 0 && path[start - 1] != u'\\' && path[start - 1] != u'/') start--;
    const DWORD n = length - start;
    std::memcpy(dest, path + start, (SIZE_T)n * sizeof(WCHAR));
    dest[n] = 0;
    return n;
}

void GetCallingAppName(LPWSTR name, DWORD* nameLength, LPWSTR path, DWORD* pathSize) {
    if (nameLength) *nameLength = 0;
    if (!path || !pathSize || *pathSize == 0) return;
    path[0] = 0;
    // Module 0 is the program that started the process. A result equal to the capacity means
    // truncation. On success *pathSize changes from a capacity to a length without terminator;
    // name has no capacity of its own and must hold that length + 1.
    DWORD n = GetModuleFileNameW(0, path, *pathSize);
    // A path cut short by the buffer is no path of the program.
    if (n == 0 || n >= *pathSize) {
        path[0] = 0;
        *pathSize = 0;
        return;
    }
    *pathSize = n;
    if (name) {
        DWORD len = FilenameFromPath(name, path, n);
        if (nameLength) *nameLength = len;
    }
}

BOOL GetCallingAppVersion(LPCWSTR path, WORD* major, WORD* minor, WORD* build, WORD* revision) {
    return DRVLIB_GetExeVersion(path, major, minor, build, revision);
}

BOOL CALLERID_GetExeVersion(APPINFO* rec, LPCWSTR path) {
    if (!rec) return FALSE;
    // A failed query writes none of the version words, so versionKnown alone tells whether they
    // mean anything.
    rec->versionKnown = GetCallingAppVersion(path, &rec->version[0], &rec->version[1], &rec->version[2],
                                             &rec->version[3])
                            ? 1
                            : 0;
    return rec->versionKnown;
}

APPINFO* CALLERID_InitAppInfo(void) {
    APPINFO* rec = static_cast<APPINFO*>(DRVMEM_AllocLocked(sizeof(APPINFO)));
    LPWSTR nameBuf = static_cast<LPWSTR>(DRVMEM_AllocLocked(APPINFO_PATHCHARS * sizeof(WCHAR)));
    LPWSTR pathBuf = static_cast<LPWSTR>(DRVMEM_AllocLocked(APPINFO_PATHCHARS * sizeof(WCHAR)));
    BOOL ok = rec && nameBuf && pathBuf;
    if (ok) {
        DWORD nameLength = 0, pathSize = APPINFO_PATHCHARS;
        GetCallingAppName(nameBuf, &nameLength, pathBuf, &pathSize);
        if (nameLength == 0) {
            nameLength = FilenameFromPath(nameBuf, pathBuf, pathSize);
            rec->nameFromPath = 1;
        }
        rec->path = copyText(pathBuf, pathSize);
        rec->name = copyText(nameBuf, nameLength);
        // The version counts as much as the strings: if it cannot be read, the whole record is
        // freed and the result is NULL. An empty path from a failed GetCallingAppName ends the
        // same way.
        ok = rec->path && rec->name && CALLERID_GetExeVersion(rec, rec->path);
    }
    DRVMEM_FreeLocked(nameBuf);
    DRVMEM_FreeLocked(pathBuf);
    if (!ok) rec = CALLERID_FreeAppInfo(rec);
    return rec;
}

APPINFO* CALLERID_FreeAppInfo(APPINFO* rec) {
    if (!rec) return nullptr;
    DRVMEM_FreeLocked(rec->name);
    DRVMEM_FreeLocked(rec->path);
    // The strings go first because the record holds the pointers to them. The NULL result lets a
    // caller release and clear its pointer in one assignment.
    std::memset(rec, 0, sizeof *rec);
    DRVMEM_FreeLocked(rec);
    return nullptr;
}

BOOL CALLERID_GetModName(const APPINFO* rec, LPWSTR buffer, DWORD* size) {
    // An empty name counts as missing here, while CALLERID_GetExePath would hand out an empty path
    // with size 1.
    return copyOut(rec ? rec->name : nullptr, buffer, size, true);
}

BOOL CALLERID_GetExePath(const APPINFO* rec, LPWSTR buffer, DWORD* size) {
    return copyOut(rec ? rec->path : nullptr, buffer, size, false);
}

BOOL CALLERID_GetAppVersion(const APPINFO* rec, WORD* major, WORD* minor, WORD* build, WORD* revision) {
    // On FALSE the outputs keep whatever the caller had in them.
    if (!rec || !rec->versionKnown) return FALSE;
    if (major) *major = rec->version[0];
    if (minor) *minor = rec->version[1];
    if (build) *build = rec->version[2];
    if (revision) *revision = rec->version[3];
    return TRUE;
}
