// Program-file versions. Windows 95, 98 and Me have only the ANSI
// version-information calls, and their shell may post messages to the
// calling thread while it reads, so the thread's queue is pumped after the
// query there; NT 4.0 and later use the wide calls.
#include "shared/base/exever.h"

#include "config/drvlib.h"
#include "winuser.h"
#include "winver.h"

namespace {

void pumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Reads the root block of the file's version information into *out.
bool fixedInfo(LPCWSTR path, bool ansi, VS_FIXEDFILEINFO* out) {
    char ansiPath[MAX_PATH * 2];
    if (ansi) {
        BOOL lossy = FALSE;
        int n = WideCharToMultiByte(CP_ACP, 0, path, -1, ansiPath, (int)sizeof ansiPath, nullptr, &lossy);
        if (n <= 0 || lossy) return false;  // the ANSI name would name another file
    }
    DWORD handle = 0;
    DWORD size = ansi ? GetFileVersionInfoSizeA(ansiPath, &handle) : GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) return false;
    void* block = DRVLIB_AllocBlock(size);
    if (!block) return false;
    bool ok = false;
    if (ansi ? GetFileVersionInfoA(ansiPath, handle, size, block) : GetFileVersionInfoW(path, handle, size, block)) {
        LPVOID value = nullptr;
        UINT length = 0;
        BOOL found = ansi ? VerQueryValueA(block, "\\", &value, &length) : VerQueryValueW(block, u"\\", &value, &length);
        if (ansi && found) pumpMessages();
        if (found && value && length >= sizeof *out) {
            *out = *static_cast<const VS_FIXEDFILEINFO*>(value);
            ok = true;
        }
    }
    DRVLIB_FreeBlock(block);
    return ok;
}

void put(WORD* out, DWORD v) {
    if (out) *out = (WORD)v;
}

}  // namespace

BOOL DRVLIB_GetExeVersion(LPCWSTR path, WORD* major, WORD* minor, WORD* build, WORD* revision) {
    if (!path || !*path) return FALSE;
    bool ansi;
    switch (DRVLIB_GetWindowsVersion()) {
    case WINVERSION_WIN95:
    case WINVERSION_WIN98:
    case WINVERSION_WINME: ansi = true; break;
    case WINVERSION_NT4:
    case WINVERSION_WIN2000:
    case WINVERSION_WINXP:
    case WINVERSION_WIN2003: ansi = false; break;
    default: return FALSE;
    }
    VS_FIXEDFILEINFO info;
    if (!fixedInfo(path, ansi, &info)) return FALSE;
    // The product version when its high part is set, else the file version.
    DWORD ms = info.dwProductVersionMS, ls = info.dwProductVersionLS;
    if (ms == 0) {
        ms = info.dwFileVersionMS;
        ls = info.dwFileVersionLS;
        if (ms == 0) return FALSE;
    }
    put(major, ms >> 16);
    put(minor, ms & 0xFFFF);
    put(build, ls >> 16);
    put(revision, ls & 0xFFFF);
    return TRUE;
}
