// The Windows version and the tick count, both chosen by tests when they
// need to: the version through PLAT_SetVersion (or NARVO_WINVER for the
// processes a test starts), the tick count through a clock they can hold.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platspool.h"

namespace {

struct Version {
    DWORD platform, major, minor, build;
};

std::mutex g_lock;
bool g_versionSet = false;
bool g_versionFails = false;
Version g_version{};

bool g_tickHeld = false;
DWORD g_ticks = 0;

// Windows XP unless NARVO_WINVER="platform.major.minor[.build]" says otherwise.
Version defaultVersion() {
    Version v{VER_PLATFORM_WIN32_NT, 5, 1, 2600};
    const char* env = std::getenv("NARVO_WINVER");
    unsigned p, a, b, c = 0;
    if (env && std::sscanf(env, "%u.%u.%u.%u", &p, &a, &b, &c) >= 3) v = Version{p, a, b, c};
    return v;
}

}  // namespace

extern "C" {

// Accepts the 148-byte OSVERSIONINFOA and the 156-byte extended form (whose
// extra fields stay as the caller left them); any other size fails with
// ERROR_INSUFFICIENT_BUFFER, as on Windows.
PLATAPI BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) && info->dwOSVersionInfoSize != 156) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    Version v;
    {
        std::lock_guard<std::mutex> l(g_lock);
        if (g_versionFails) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        v = g_versionSet ? g_version : defaultVersion();
    }
    info->dwMajorVersion = v.major;
    info->dwMinorVersion = v.minor;
    // Windows 9x keeps the version in the high word of the build number.
    info->dwBuildNumber = v.platform == VER_PLATFORM_WIN32_WINDOWS ? ((v.major << 24) | (v.minor << 16) | (v.build & 0xFFFF))
                                                                   : v.build;
    info->dwPlatformId = v.platform;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}

// Milliseconds of the monotonic clock, wrapping at 2^32 as on Windows,
// unless a test holds the clock.
PLATAPI DWORD WINAPI GetTickCount(void) {
    {
        std::lock_guard<std::mutex> l(g_lock);
        if (g_tickHeld) return g_ticks;
    }
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return (DWORD)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

PLATAPI void PLAT_SetVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build) {
    std::lock_guard<std::mutex> l(g_lock);
    g_versionSet = true;
    g_version = Version{platformId, major, minor, build};
}

PLATAPI void PLAT_SetVersionFails(BOOL fails) {
    std::lock_guard<std::mutex> l(g_lock);
    g_versionFails = fails != FALSE;
}

PLATAPI void PLAT_ResetVersion(void) {
    std::lock_guard<std::mutex> l(g_lock);
    g_versionSet = false;
    g_versionFails = false;
}

PLATAPI void PLAT_SetTickCount(DWORD ticks) {
    std::lock_guard<std::mutex> l(g_lock);
    g_tickHeld = true;
    g_ticks = ticks;
}

PLATAPI void PLAT_AdvanceTickCount(DWORD milliseconds) {
    std::lock_guard<std::mutex> l(g_lock);
    g_ticks += milliseconds;
}

PLATAPI void PLAT_UseRealTickCount(void) {
    std::lock_guard<std::mutex> l(g_lock);
    g_tickHeld = false;
}

}  // extern "C"
