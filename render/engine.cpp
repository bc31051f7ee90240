// The engines attached to every device record, and the state objects.
#include <cstring>

#include "config/drvmem.h"
#include "render/gfx.h"
#include "shared/pclxl/xlwriter.h"

// Only the output engine exists; it installs the drawing-operations table.
const ENGINE DRV_Engines[DRV_ENGINE_ROWS] = {
    {nullptr, OUTFUNC_InitEng, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The PDL-level template: none.
static const ENGINE* const PDL_Engines = nullptr;

namespace {

// DRV_GetEngines leaves its block locked until freeLockedBlock runs, so the rows stay put between
// calls and hooks can be given their addresses.
ENGINE* rowsOf(HGLOBAL h) { return static_cast<ENGINE*>(XL_Block(h)); }

// Gives back the lock taken at allocation before freeing, then clears the caller's handle, so a
// second call on the same variable does nothing.
void freeLockedBlock(HGLOBAL* h) {
    if (!h || !*h) return;
    GlobalUnlock(*h);
    GlobalFree(*h);
    *h = 0;
}

// Calls one hook, chosen by member pointer, on the rows in ascending order and stops at the first
// that answers FALSE; later rows are then not called. An empty hook counts as success, and so does
// a handle that yields no rows, which is how an absent PDL set passes.
BOOL runPhase(PDEV* pdev, HGLOBAL rows, DWORD count, PFN_ENGDEV ENGINE::*hook) {
    ENGINE* r = rowsOf(rows);
    for (DWORD i = 0; r && i < count; i++)
        if (r[i].*hook && !(r[i].*hook)(pdev, &r[i])) return FALSE;
    return TRUE;
}

// The driver's own engines go first; a failure there keeps the PDL engines from being called.
BOOL runJobHook(PDEV* pdev, PFN_ENGDEV ENGINE::*hook) {
    if (!pdev) return FALSE;
    if (!runPhase(pdev, pdev->engines, pdev->engineCount, hook)) return FALSE;
    return runPhase(pdev, pdev->pdlEngines, pdev->pdlEngineCount, hook);
}

}  // namespace

// Gives the device a writable copy of the template, because the init hooks write into their rows
// and the template is const.
BOOL DRV_GetEngines(HGLOBAL* rows, DWORD* count) {
    if (!rows || !count) return FALSE;
    *rows = 0;
    *count = 0;
    HGLOBAL h = GlobalAlloc(GHND, sizeof DRV_Engines);
    if (!h) return FALSE;
    ENGINE* r = static_cast<ENGINE*>(GlobalLock(h));
    if (!r) {
        GlobalFree(h);
        return FALSE;
    }
    std::memcpy(r, DRV_Engines, sizeof DRV_Engines);
    *rows = h;
    *count = DRV_ENGINE_ROWS;
    // Handle and count are already with the caller here, so when an init hook fails the block is
    // not lost: DRV_FreeEngines can still release it.
    for (DWORD i = 0; i < DRV_ENGINE_ROWS; i++)
        if (r[i].InitEng && !r[i].InitEng(&r[i])) return FALSE;
    return TRUE;
}

BOOL DRV_FreeEngines(HGLOBAL* rows) {
    if (!rows || !*rows) return FALSE;
    freeLockedBlock(rows);
    return TRUE;
}

BOOL PDL_GetEngines(HGLOBAL* rows, DWORD* count) {
    if (!rows || !count) return FALSE;
    *rows = 0;
    *count = 0;
    // Having no template is a normal state: zero rows and TRUE, so that DRVENG_Enable can go on.
    if (!PDL_Engines) return TRUE;
    return FALSE;
}

BOOL PDL_FreeEngines(HGLOBAL* rows) {
    if (!rows || !*rows) return FALSE;
    freeLockedBlock(rows);
    return TRUE;
}

// The init hooks inside DRV_GetEngines must run before the Enable phase, since they supply the
// pointers that runPhase reads. A failure returns at once and undoes none of the earlier steps.
BOOL DRVENG_Enable(PDEV* pdev) {
    if (!pdev) return FALSE;
    if (!DRV_GetEngines(&pdev->engines, &pdev->engineCount)) return FALSE;
    if (!runPhase(pdev, pdev->engines, pdev->engineCount, &ENGINE::Enable)) return FALSE;
    if (!PDL_GetEngines(&pdev->pdlEngines, &pdev->pdlEngineCount)) return FALSE;
    return runPhase(pdev, pdev->pdlEngines, pdev->pdlEngineCount, &ENGINE::Enable);
}

BOOL DRVENG_Disable(PDEV* pdev) {
    if (!pdev) return FALSE;
    // The hooks need their rows, as row->instance tells them what to release, so this phase comes
    // before the freeing. A FALSE is remembered for the result but does not stop the rest of the
    // teardown.
    BOOL ok = runPhase(pdev, pdev->engines, pdev->engineCount, &ENGINE::Disable);
    DRV_FreeEngines(&pdev->engines);
    pdev->engineCount = 0;
    if (!runPhase(pdev, pdev->pdlEngines, pdev->pdlEngineCount, &ENGINE::Disable)) ok = FALSE;
    // The result is ignored because PDL_FreeEngines answers FALSE when there was no block, which
    // is no error here.
    PDL_FreeEngines(&pdev->pdlEngines);
    pdev->pdlEngineCount = 0;
    return ok;
}

BOOL DRVENG_Reset(PDEV* newPdev, PDEV* oldPdev) {
    if (!newPdev || !oldPdev) return FALSE;
    struct Phase {
        HGLOBAL oldRows, newRows;
        DWORD oldCount, newCount;
    } phases[2] = {{oldPdev->engines, newPdev->engines, oldPdev->engineCount, newPdev->engineCount},
                   {oldPdev->pdlEngines, newPdev->pdlEngines, oldPdev->pdlEngineCount, newPdev->pdlEngineCount}};
    for (const Phase& p : phases) {
        ENGINE* o = rowsOf(p.oldRows);
        ENGINE* n = rowsOf(p.newRows);
        // The old rows drive the reset: a row takes part if its old copy has a Reset hook, and it
        // is paired with the new row of the same index.
        for (DWORD i = 0; o && i < p.oldCount; i++) {
            if (!o[i].Reset) continue;
            // A reset hook needs its matching row in the new record.
            if (!n || i >= p.newCount) return FALSE;
            // A failure ends the reset midway; what earlier rows have already moved or copied
            // stays with the new device.
            if (!o[i].Reset(newPdev, oldPdev, &n[i], &o[i])) return FALSE;
        }
    }
    return TRUE;
}

// OUTFUNC_InitEng leaves these three job hooks empty, so with the template above the calls find
// nothing to run and answer TRUE for a valid record.
BOOL DRVENG_StartJob(PDEV* pdev) { return runJobHook(pdev, &ENGINE::StartJob); }
BOOL DRVENG_EndJob(PDEV* pdev) { return runJobHook(pdev, &ENGINE::EndJob); }
BOOL DRVENG_FlushPage(PDEV* pdev) { return runJobHook(pdev, &ENGINE::FlushPage); }

// ---- the output engine --------------------------------------------------------------------
BOOL OUTFUNC_InitEng(ENGINE* row) {
    if (!row) return FALSE;
    row->Enable = OUTFUNC_DevEnable;
    row->Disable = OUTFUNC_DevDisable;
    row->Reset = nullptr;
    row->StartJob = nullptr;
    row->EndJob = nullptr;
    row->FlushPage = nullptr;
    return TRUE;
}

BOOL OUTFUNC_DevEnable(PDEV* pdev, ENGINE* row) {
    if (!pdev || !row) return FALSE;
    // GHND zeroes the block, so the slots are null until InitDrvFuncs fills them.
    HGLOBAL h = GlobalAlloc(GHND, sizeof(DRVFUNCS));
    if (!h) return FALSE;
    // This lock is held for the life of the table and given back by freeLockedBlock in
    // OUTFUNC_DevDisable.
    if (!GlobalLock(h)) {
        GlobalFree(h);
        return FALSE;
    }
    // The handle is stored before the table is filled: InitDrvFuncs is passed only the PDEV, and
    // the row's copy lets OUTFUNC_DevDisable free the block even if filling fails.
    pdev->drvFuncs = h;
    row->instance = reinterpret_cast<void*>((UINT_PTR)h);
    return InitDrvFuncs(pdev);
}

BOOL OUTFUNC_DevDisable(PDEV* pdev, ENGINE* row) {
    if (!row) return FALSE;
    HGLOBAL h = (HGLOBAL)reinterpret_cast<UINT_PTR>(row->instance);
    row->instance = nullptr;
    // Cleared only while it still names this row's block, so a different table in the record is
    // left alone.
    if (pdev && pdev->drvFuncs == h) pdev->drvFuncs = 0;
    // A row that was never enabled, or is disabled twice, ends here with FALSE.
    if (!h) return FALSE;
    freeLockedBlock(&h);
    return TRUE;
}

// ---- the calling-application engine (listed in no template) -----------------------------------
BOOL CALLERID_InitEng(ENGINE* row) {
    if (!row) return FALSE;
    row->Enable = nullptr;
    row->Disable = nullptr;
    row->FlushPage = nullptr;
    row->Reset = CALLERID_DevReset;
    row->StartJob = CALLERID_DocStartJob;
    row->EndJob = CALLERID_DocEndJob;
    return TRUE;
}

// The instance lives for one job: obtained here and handed to CALLERID_FreeAppInfo by
// CALLERID_DocEndJob.
BOOL CALLERID_DocStartJob(PDEV*, ENGINE* row) {
    if (!row) return FALSE;
    row->instance = CALLERID_InitAppInfo();
    return row->instance != nullptr;
}

BOOL CALLERID_DocEndJob(PDEV*, ENGINE* row) {
    if (!row) return FALSE;
    row->instance = CALLERID_FreeAppInfo(static_cast<APPINFO*>(row->instance));
    return TRUE;
}

BOOL CALLERID_DevReset(PDEV*, PDEV*, ENGINE* newRow, ENGINE* oldRow) {
    if (!newRow || !oldRow) return FALSE;
    // The record changes owner. Emptying the old row keeps both rows from freeing the same record
    // later.
    newRow->instance = oldRow->instance;
    oldRow->instance = nullptr;
    return TRUE;
}

// ---- the clip-path engine (listed in no template) -----------------------------------------------
// Its instance is a state object; enabling and disabling a device start it
// afresh, a reset hands the new device a copy.
BOOL CLIPPATH_InitEng(ENGINE* row) {
    if (!row) return FALSE;
    row->Enable = CLIPPATH_DevEnable;
    row->Disable = CLIPPATH_DevDisable;
    row->Reset = CLIPPATH_DevReset;
    row->StartJob = nullptr;
    row->EndJob = nullptr;
    row->FlushPage = nullptr;
    return TRUE;
}

BOOL CLIPPATH_DevEnable(PDEV*, ENGINE* row) {
    if (!row) return FALSE;
    // STATEOBJ_Delete returns null whatever it is given, so this one assignment frees the state
    // and clears the row.
    row->instance = STATEOBJ_Delete(static_cast<STATEOBJ*>(row->instance));
    return TRUE;
}

BOOL CLIPPATH_DevDisable(PDEV* pdev, ENGINE* row) { return CLIPPATH_DevEnable(pdev, row); }

BOOL CLIPPATH_DevReset(PDEV*, PDEV*, ENGINE* newRow, ENGINE* oldRow) {
    if (!newRow || !oldRow) return FALSE;
    const STATEOBJ* old = static_cast<const STATEOBJ*>(oldRow->instance);
    // Copied before the new row's state is dropped, so a failed allocation leaves that state in
    // place. A null copy is an error only when there was something to copy.
    STATEOBJ* copy = STATEOBJ_Copy(old);
    if (old && !copy) return FALSE;
    // The new device may hold a state of its own already.
    STATEOBJ_Delete(static_cast<STATEOBJ*>(newRow->instance));
    newRow->instance = copy;
    return TRUE;
}

BOOL CLIPPATH_UpdateState(PDEV*, ENGINE*) { return TRUE; }

// ---- state objects ---------------------------------------------------------------------------
namespace {

// Frees data only if the record made the copy itself; borrowed data just loses its pointer.
void dropOwned(STATEOBJ* rec) {
    if (rec->flags & STATEOBJ_OWNED) DRVMEM_FreeLocked(rec->data);
    rec->data = nullptr;
}

}  // namespace

// Does not free what the record held before; STATEOBJ_UpdateEx keeps the old pointer for that. If
// the copy cannot be allocated the record is left unchanged.
BOOL STATEOBJ_StoreObjData(STATEOBJ* rec, const void* data, DWORD length, DWORD flags) {
    if (!rec) return FALSE;
    if (data && length && (flags & STATEOBJ_OWNED)) {
        void* copy = DRVMEM_AllocLocked(length);
        if (!copy) return FALSE;
        std::memcpy(copy, data, length);
        rec->data = copy;
    } else {
        rec->data = const_cast<void*>(data);
        // Nothing was copied, so the record owns nothing.
        flags &= ~STATEOBJ_OWNED;
    }
    rec->length = length;
    rec->flags = flags;
    return TRUE;
}

STATEOBJ* STATEOBJ_CreateEx(const void* data, DWORD length, DWORD flags) {
    STATEOBJ* rec = static_cast<STATEOBJ*>(DRVMEM_AllocLocked(sizeof(STATEOBJ)));
    if (!rec) return nullptr;
    if (!STATEOBJ_StoreObjData(rec, data, length, flags)) {
        DRVMEM_FreeLocked(rec);
        return nullptr;
    }
    return rec;
}

STATEOBJ* STATEOBJ_Create(const void* data, DWORD length) { return STATEOBJ_CreateEx(data, length, STATEOBJ_OWNED); }

// Flags play no part. Lengths are compared first, so memcmp stays inside the stored data: 8 stored
// bytes against 12 differ without being read.
BOOL STATEOBJ_Differs(const STATEOBJ* rec, const void* data, DWORD length) {
    if (!rec) return TRUE;
    if (rec->length != length) return TRUE;
    if (!rec->data && !data) return FALSE;
    if (!rec->data || !data) return TRUE;
    return std::memcmp(rec->data, data, length) != 0;
}

STATEOBJ* STATEOBJ_UpdateEx(STATEOBJ* rec, const void* data, DWORD length, DWORD flags) {
    if (!rec) return STATEOBJ_Create(data, length);
    // The new data may be the owned copy itself: store first, free after.
    void* old = (rec->flags & STATEOBJ_OWNED) ? rec->data : nullptr;
    // When storing fails the flags still describe the old data, so putting the pointer back lets
    // STATEOBJ_Delete free the copy and the record together.
    if (!STATEOBJ_StoreObjData(rec, data, length, flags)) {
        rec->data = old;
        STATEOBJ_Delete(rec);
        return nullptr;
    }
    if (old && old != rec->data) DRVMEM_FreeLocked(old);
    return rec;
}

STATEOBJ* STATEOBJ_Update(STATEOBJ* rec, const void* data, DWORD length) {
    return STATEOBJ_UpdateEx(rec, data, length, STATEOBJ_OWNED);
}

STATEOBJ* STATEOBJ_Delete(STATEOBJ* rec) {
    if (!rec) return nullptr;
    dropOwned(rec);
    DRVMEM_FreeLocked(rec);
    return nullptr;
}

// The flags decide how the copy relates to its source: with STATEOBJ_OWNED it gets its own bytes,
// without it both share one pointer and the copy must not outlive that data.
STATEOBJ* STATEOBJ_CopyEx(const STATEOBJ* rec, DWORD flags) {
    if (!rec) return nullptr;
    return STATEOBJ_CreateEx(rec->data, rec->length, flags);
}

STATEOBJ* STATEOBJ_Copy(const STATEOBJ* rec) { return rec ? STATEOBJ_CopyEx(rec, rec->flags) : nullptr; }

DWORD STATEOBJ_GetFlags(const STATEOBJ* rec) { return rec ? rec->flags : 0; }

// The ownership bit follows what was stored: set on borrowed data it would
// make Delete free the caller's memory, cleared it would leak the copy.
BOOL STATEOBJ_SetFlags(STATEOBJ* rec, DWORD bits) {
    if (!rec) return FALSE;
    rec->flags |= bits & ~STATEOBJ_OWNED;
    return TRUE;
}

// Clearing 0x03 from flags 0x03 leaves 0x02, because the ownership bit is taken out of the mask
// first.
BOOL STATEOBJ_ClrFlags(STATEOBJ* rec, DWORD bits) {
    if (!rec) return FALSE;
    rec->flags &= ~(bits & ~STATEOBJ_OWNED);
    return TRUE;
}
