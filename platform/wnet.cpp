// Redirected devices and the write probe.
#include "wnet.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "plat.h"

namespace {

std::mutex g_lock;
// Allocated once and never freed, so the table stays usable while static objects are being
// destroyed. Hold g_lock for as long as the returned reference is in use.
std::vector<std::pair<std::u16string, std::u16string>>& connections() {
    static auto* v = new std::vector<std::pair<std::u16string, std::u16string>>();
    return *v;
}

// "lpt2:" and "LPT2" name the same device.
std::u16string deviceKey(LPCWSTR name) {
    std::u16string k;
    // Folds only a to z; other letters must match exactly. One trailing colon is dropped below,
    // not several.
    for (const WCHAR* p = name; *p; p++) k += (*p >= u'a' && *p <= u'z') ? (WCHAR)(*p - 32) : *p;
    if (!k.empty() && k.back() == u':') k.pop_back();
    return k;
}

}  // namespace

extern "C" {

PLATAPI DWORD WINAPI WNetGetConnectionW(LPCWSTR localName, LPWSTR remoteName, LPDWORD length) {
    if (!localName || !*localName) return ERROR_BAD_DEVICE;
    if (!length) return ERROR_INVALID_PARAMETER;
    // Filled with a copy under the lock, so the caller's buffer is written after the lock is
    // released.
    std::u16string remote;
    try {
        std::u16string key = deviceKey(localName);
        std::lock_guard<std::mutex> l(g_lock);
        bool found = false;
        for (const auto& [local, r] : connections()) {
            if (local != key) continue;
            remote = r;
            found = true;
            break;
        }
        if (!found) return ERROR_NOT_CONNECTED;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    // Counts characters with the terminator: a remote name of 11 characters needs 12, so a *length
    // of 11 gets ERROR_MORE_DATA and *length becomes 12.
    DWORD need = (DWORD)remote.size() + 1;
    if (!remoteName || *length < need) {
        *length = need;
        return ERROR_MORE_DATA;
    }
    std::copy(remote.begin(), remote.end(), remoteName);
    remoteName[remote.size()] = 0;
    return NO_ERROR;
}

PLATAPI BOOL WINAPI IsBadWritePtr(LPVOID p, UINT_PTR bytes) {
    if (bytes == 0) return FALSE;
    if (!p) return TRUE;
    uintptr_t at = (uintptr_t)p;
    // Catches a range that wraps past the top of the address space, which would make the end
    // comparison below meaningless.
    if (at + bytes < at) return TRUE;
    void* start = nullptr;
    SIZE_T size = 0;
    if (!PLAT_GlobalBlockRange(p, &start, &size)) return FALSE;
    // For a block at 0x1000 of 0x100 bytes, 0x10 bytes from 0x10F0 end exactly at 0x1100 and pass;
    // 0x11 bytes do not.
    return at + bytes > (uintptr_t)start + size ? TRUE : FALSE;
}

PLATAPI void PLAT_WNetSetConnection(LPCWSTR localName, LPCWSTR remoteName) {
    if (!localName) return;
    try {
        std::u16string key = deviceKey(localName);
        std::lock_guard<std::mutex> l(g_lock);
        auto& v = connections();
        // Removing the old entry before adding the new one keeps each key in the table at most
        // once, which is why the lookup can stop at its first match.
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (it->first != key) continue;
            v.erase(it);
            break;
        }
        if (remoteName) v.emplace_back(key, std::u16string(remoteName));
    } catch (...) {
    }
}

PLATAPI void PLAT_WNetClearConnections(void) {
    std::lock_guard<std::mutex> l(g_lock);
    connections().clear();
}

}  // extern "C"
