// Moveable global memory. Blocks are always zero-filled (callers rely on it
// even without GMEM_ZEROINIT), locks are counted, and a pointer from
// GlobalLock leads back to its handle through GlobalHandle.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "plat.h"

namespace {

// Block addresses are kept scrambled so that the leak checker does not see
// the table as a reference: a block nobody frees is reported as a leak.
constexpr uintptr_t kMask = 0x5A5A5A5A5A5A5A5Aull;
inline uintptr_t hide(const void* p) { return (uintptr_t)p ^ kMask; }
inline void* show(uintptr_t v) { return (void*)(v ^ kMask); }

struct Block {
    uintptr_t data;
    SIZE_T size;
    LONG locks;
};

std::mutex g_lock;
std::unordered_map<HGLOBAL, Block>& blocks() {
    static auto* m = new std::unordered_map<HGLOBAL, Block>();
    return *m;
}
std::unordered_map<uintptr_t, HGLOBAL>& byPointer() {
    static auto* m = new std::unordered_map<uintptr_t, HGLOBAL>();
    return *m;
}
int g_failAllocAt = 0;
int g_failLockAt = 0;

bool seamFires(int& counter) {
    if (counter <= 0) return false;
    if (--counter == 0) return true;
    return false;
}

}  // namespace

extern "C" {

PLATAPI void PLAT_FailAllocAt(int k) {
    std::lock_guard<std::mutex> l(g_lock);
    g_failAllocAt = k;
}

PLATAPI void PLAT_FailLockAt(int k) {
    std::lock_guard<std::mutex> l(g_lock);
    g_failLockAt = k;
}

PLATAPI LONG PLAT_GlobalLiveBlocks(void) {
    std::lock_guard<std::mutex> l(g_lock);
    return (LONG)blocks().size();
}

PLATAPI LONG PLAT_GlobalLockCount(HGLOBAL h) {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = blocks().find(h);
    return it == blocks().end() ? -1 : it->second.locks;
}

// A linear search: only the memory-probing stand-ins ask, never a hot path.
PLATAPI BOOL PLAT_GlobalBlockRange(const void* p, void** start, SIZE_T* size) {
    if (!p) return FALSE;
    std::lock_guard<std::mutex> l(g_lock);
    uintptr_t at = (uintptr_t)p;
    for (const auto& [h, b] : blocks()) {
        uintptr_t base = (uintptr_t)show(b.data);
        // A block of 0 bytes still owns the one byte calloc gave it.
        SIZE_T bytes = b.size ? b.size : 1;
        if (at < base || at - base >= bytes) continue;
        if (start) *start = (void*)base;
        if (size) *size = b.size;
        return TRUE;
    }
    return FALSE;
}

// Zero-filled whatever the flags; a size of 0 still gives a block.
PLATAPI HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    (void)flags;
    std::lock_guard<std::mutex> l(g_lock);
    if (seamFires(g_failAllocAt) || bytes > ((SIZE_T)1 << 32)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    void* p = std::calloc(1, bytes ? bytes : 1);
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    HGLOBAL h = PLAT_NewHandle();
    blocks()[h] = Block{hide(p), bytes, 0};
    byPointer()[hide(p)] = h;
    return h;
}

// Grows or shrinks a block; new bytes are zero when GMEM_ZEROINIT is given.
// A locked block may move only with GMEM_MOVEABLE, as on Windows.
PLATAPI HGLOBAL WINAPI GlobalReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags) {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = blocks().find(h);
    if (it == blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (seamFires(g_failAllocAt)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    Block& b = it->second;
    if (b.locks > 0 && !(flags & GMEM_MOVEABLE) && bytes > b.size) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    void* p = std::calloc(1, bytes ? bytes : 1);
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    std::memcpy(p, show(b.data), bytes < b.size ? bytes : b.size);
    byPointer().erase(b.data);
    std::free(show(b.data));
    b.data = hide(p);
    b.size = bytes;
    byPointer()[hide(p)] = h;
    return h;
}

PLATAPI LPVOID WINAPI GlobalLock(HGLOBAL h) {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = blocks().find(h);
    if (it == blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (seamFires(g_failLockAt)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (it->second.locks < 255) it->second.locks++;
    return show(it->second.data);
}

// TRUE while the block stays locked; FALSE with NO_ERROR once the count
// reaches 0, and FALSE with ERROR_NOT_LOCKED-like NO_ERROR for an unlocked
// block.
PLATAPI BOOL WINAPI GlobalUnlock(HGLOBAL h) {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = blocks().find(h);
    if (it == blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (it->second.locks > 0) it->second.locks--;
    if (it->second.locks > 0) return TRUE;
    SetLastError(NO_ERROR);
    return FALSE;
}

// NULL on success; the handle itself when it names no block.
PLATAPI HGLOBAL WINAPI GlobalFree(HGLOBAL h) {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = blocks().find(h);
    if (it == blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return h;
    }
    byPointer().erase(it->second.data);
    std::free(show(it->second.data));
    blocks().erase(it);
    return 0;
}

// The handle of the block that starts at p.
PLATAPI HGLOBAL WINAPI GlobalHandle(LPCVOID p) {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = byPointer().find(hide(p));
    if (it == byPointer().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return it->second;
}

PLATAPI SIZE_T WINAPI GlobalSize(HGLOBAL h) {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = blocks().find(h);
    if (it == blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return it->second.size;
}

PLATAPI UINT WINAPI GlobalFlags(HGLOBAL h) {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = blocks().find(h);
    if (it == blocks().end()) return GMEM_INVALID_HANDLE;
    return (UINT)it->second.locks & GMEM_LOCKCOUNT;
}

}  // extern "C"
