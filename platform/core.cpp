// Last error, the handle namespace and the root directory.
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "plat.h"

namespace {
thread_local DWORD g_lastError = 0;
std::atomic<uint32_t> g_nextHandle{0x100};
std::mutex g_rootLock;
std::string g_root;
}  // namespace

extern "C" {

// Per thread, as on Windows.
PLATAPI DWORD WINAPI GetLastError(void) { return g_lastError; }
PLATAPI void WINAPI SetLastError(DWORD code) { g_lastError = code; }

// Handles step by 4 like Windows kernel handles; never 0 and never
// INVALID_HANDLE_VALUE; a value is not issued twice in a process.
PLATAPI HANDLE PLAT_NewHandle(void) {
    uint32_t h = g_nextHandle.fetch_add(4);
    if (h == 0 || h == INVALID_HANDLE_VALUE) h = g_nextHandle.fetch_add(4);
    return h;
}

PLATAPI const char* PLAT_GetRoot(void) {
    std::lock_guard<std::mutex> lock(g_rootLock);
    if (g_root.empty()) {
        const char* env = std::getenv("NARVO_ROOT");
        if (env && *env) {
            g_root = env;
        } else {
            const char* home = std::getenv("HOME");
            g_root = std::string(home && *home ? home : "/tmp") + "/.narvo";
        }
        while (g_root.size() > 1 && g_root.back() == '/') g_root.pop_back();
    }
    return g_root.c_str();
}

PLATAPI void PLAT_SetRoot(const char* nativeDir) {
    std::lock_guard<std::mutex> lock(g_rootLock);
    g_root = nativeDir ? nativeDir : "";
    while (g_root.size() > 1 && g_root.back() == '/') g_root.pop_back();
}

}  // extern "C"
