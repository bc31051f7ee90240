// The graphics side's global-memory idioms: zero-filled moveable blocks,
// either locked at once and kept as a pointer, or kept unlocked as a handle
// in a record's slot.
#pragma once

#include "winapi.h"

// A zero-filled block, locked; nullptr when there is no memory.
inline void* DRVMEM_AllocLocked(SIZE_T bytes) {
    HGLOBAL h = GlobalAlloc(GHND, bytes);
    if (!h) return nullptr;
    void* p = GlobalLock(h);
    if (!p) GlobalFree(h);
    return p;
}

// Unlocks and frees the block a pointer from DRVMEM_AllocLocked is in.
inline void DRVMEM_FreeLocked(void* p) {
    if (!p) return;
    HGLOBAL h = GlobalHandle(p);
    if (!h) return;
    GlobalUnlock(h);
    GlobalFree(h);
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
