// The driver's global-memory idioms, for all three libraries: zero-filled
// moveable blocks, either locked at once and kept as a pointer, or kept
// unlocked as a handle in a record's slot.
#pragma once

#include <cstring>

#include "winapi.h"

// A zero-filled block, locked; nullptr when there is no memory. *handle,
// when asked for, receives the block's handle (0 on failure).
inline void* DRVMEM_AllocLocked(SIZE_T bytes, HGLOBAL* handle = nullptr) {
    if (handle) *handle = 0;
    HGLOBAL h = GlobalAlloc(GHND, bytes);
    if (!h) return nullptr;
    void* p = GlobalLock(h);
    if (!p) {
        GlobalFree(h);
        return nullptr;
    }
    if (handle) *handle = h;
    return p;
}

// Unlocks and frees a block from DRVMEM_AllocLocked by its handle.
inline void DRVMEM_Release(HGLOBAL h) {
    if (!h) return;
    GlobalUnlock(h);
    GlobalFree(h);
}

// Unlocks and frees the block a pointer from DRVMEM_AllocLocked is in,
// however often it is locked.
inline void DRVMEM_FreeLocked(const void* p) {
    if (!p) return;
    HGLOBAL h = GlobalHandle(p);
    if (!h) return;
    while (GlobalUnlock(h)) {
    }
    GlobalFree(h);
}

// A copy of a wide text with its terminator in a new block (unlocked); 0
// without a text or without memory.
inline HGLOBAL DRVMEM_CopyWide(LPCWSTR text) {
    if (!text) return 0;
    SIZE_T n = (SIZE_T)lstrlenW(text) + 1;
    HGLOBAL h;
    void* p = DRVMEM_AllocLocked(n * sizeof(WCHAR), &h);
    if (!p) return 0;
    std::memcpy(p, text, n * sizeof(WCHAR));
    GlobalUnlock(h);
    return h;
}

// A zero-filled moveable block, unlocked; 0 when there is no memory.
inline HGLOBAL DRVMEM_AllocZero(DWORD size) { return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size); }

// Frees the unlocked block in a slot and clears the slot.
inline void DRVMEM_FreeSlot(HGLOBAL* h) {
    if (*h) GlobalFree(*h);
    *h = 0;
}

// Frees the block in a slot however often it is locked, and clears the slot.
inline void DRVMEM_FreeHandle(HGLOBAL* h) {
    if (!h || !*h) return;
    while (GlobalUnlock(*h)) {
    }
    GlobalFree(*h);
    *h = 0;
}
