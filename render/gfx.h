// The graphics library's driver interface: the hooks GDI calls, the
// drawing-operations table through which they reach the PCL XL renderers,
// the engine rows attached to every device record, the state objects and
// the calling application's record.
#pragma once

#include "config/devmode.h"
#include "gdidrv.h"
#include "shared/records/pdev.h"
#include "winapi.h"

// ---- process-wide state ---------------------------------------------------------------
extern HMODULE ghmodDrv;

// Driver version handed to GDI, and the lowest engine version accepted.
#define GFX_DRIVER_VERSION 0x20000u
// Sizes gadrvfn in both declaration and definition, so it has to change together with the table:
// extra entries do not compile, while missing ones would be zero-filled.
#define GFX_DRVFN_COUNT 29

extern const DRVFN gadrvfn[GFX_DRVFN_COUNT];

// ---- the drawing-operations table ----------------------------------------------------------
// Each slot takes GDI's arguments of the matching hook followed by the PDEV.
typedef BOOL (*PFN_PDLCOPYBITS)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, PDEV*);
// Three surfaces come first, as in DrvBitBlt, and the ROP4 sits just before the PDEV.
typedef BOOL (*PFN_PDLBITBLT)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
                              POINTL*, ROP4, PDEV*);
typedef BOOL (*PFN_PDLSTRETCHBLT)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                                  RECTL*, RECTL*, POINTL*, ULONG, PDEV*);
typedef BOOL (*PFN_PDLSTROKEPATH)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX,
                                  PDEV*);
typedef BOOL (*PFN_PDLFILLPATH)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG, PDEV*);
typedef BOOL (*PFN_PDLSTROKEANDFILLPATH)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*,
                                         POINTL*, MIX, FLONG, PDEV*);
typedef BOOL (*PFN_PDLREALIZEBRUSH)(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG, PDEV*);
typedef BOOL (*PFN_PDLTEXTOUT)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                               MIX, PDEV*);
// PatCopy is the renderers' own: (PDEV, clip, rectangle, brush, brush origin, ROP4).
typedef BOOL (*PFN_PDLPATCOPY)(PDEV*, CLIPOBJ*, RECTL*, BRUSHOBJ*, POINTL*, ROP4);
// The StretchBlt arguments with a brush and a ROP4 inserted before the PDEV, so the two slots are
// not interchangeable.
typedef BOOL (*PFN_PDLSTRETCHBLTROP)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                                     RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, ROP4, PDEV*);

// Ten slots in this order; a run-time block of native function pointers,
// never part of the snapshot (only its handle travels, in drvFuncs).
typedef struct _DRVFUNCS {
    // Each slot has its own function type, so installing a renderer with a different argument list
    // fails to compile instead of corrupting a call.
    PFN_PDLCOPYBITS CopyBits;
    PFN_PDLBITBLT BitBlt;
    PFN_PDLSTRETCHBLT StretchBlt;
    PFN_PDLSTROKEPATH StrokePath;
    PFN_PDLFILLPATH FillPath;
    PFN_PDLSTROKEANDFILLPATH StrokeAndFillPath;
    PFN_PDLREALIZEBRUSH RealizeBrush;
    PFN_PDLTEXTOUT TextOut;
    // The odd one out: it takes the PDEV first and matches no GDI hook.
    PFN_PDLPATCOPY PatCopy;
    PFN_PDLSTRETCHBLTROP StretchBltROP;
} DRVFUNCS, *PDRVFUNCS;
// Ten pointers and no padding, 80 bytes in a 64-bit build. Adding a slot means changing the count
// here too.
static_assert(sizeof(DRVFUNCS) == 10 * sizeof(void*));

// The PCL XL renderers installed in the slots.
BOOL PDLCopyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, PDEV*);
BOOL PDLBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*, ROP4,
               PDEV*);
BOOL PDLStretchBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                   POINTL*, ULONG, PDEV*);
BOOL PDLStrokePath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX, PDEV*);
BOOL PDLFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG, PDEV*);
BOOL PDLStrokeAndFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*, POINTL*, MIX,
                          FLONG, PDEV*);
BOOL PDLRealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG, PDEV*);
// render/drvpending.cpp holds a weak definition that answers FALSE. A real one must have exactly
// this parameter list, since a different list would be another C++ overload and leave the weak one
// in use.
BOOL PDLTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX, PDEV*);
BOOL PDL_PatCopy(PDEV*, CLIPOBJ*, RECTL*, BRUSHOBJ*, POINTL*, ROP4);
BOOL PDLStretchBltROP(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                      POINTL*, ULONG, BRUSHOBJ*, ROP4, PDEV*);

// The PDEV's table, NULL when none.
DRVFUNCS* DrvFuncsOf(PDEV* pdev);
// Called by OUTFUNC_DevEnable once pdev->drvFuncs names a zeroed, locked block; its result becomes
// the result of enabling the engine.
BOOL InitDrvFuncs(PDEV* pdev);

// ---- exports and hooks ---------------------------------------------------------------------------
extern "C" {
// C linkage keeps these names undecorated, as GDI finds DrvEnableDriver by its exported name. The
// hooks declared below have C++ linkage and are handed over as pointers.
BOOL WINAPI DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
BOOL WINAPI DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded);
void WINAPI DrvDisableDriver(void);
}

DHPDEV DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                     ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                     HANDLE hDriver);
void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev);
// Old record first here, whereas DRVENG_Reset and CopyJobFontsInfo take the new one first; check
// the order when passing the pair on.
BOOL DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
void DrvDisablePDEV(DHPDEV dhpdev);
// DrvEscape passes null when it has no surface and reads the record right after a TRUE answer, so
// null must be refused.
BOOL bValidatePDEV(const PDEV* pdev);

HSURF DrvEnableSurface(DHPDEV dhpdev);
void DrvDisableSurface(DHPDEV dhpdev);
BOOL DrvStartBanding(SURFOBJ* pso, POINTL* pptl);
BOOL DrvNextBand(SURFOBJ* pso, POINTL* pptl);
// Returns 0 for an escape it does not support and 0xFFFFFFFF on failure. A pass-through returns
// the number of data bytes, without the two-byte count in front.
ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
BOOL isSupported(ULONG iEsc);

BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
BOOL DrvStartPage(SURFOBJ* pso);
BOOL DrvSendPage(SURFOBJ* pso);
BOOL DrvEndDoc(SURFOBJ* pso, FLONG fl);
// The job's halftone list, and the abort of a job left open at disable.
BOOL InitDeviceDither(PDEV* pdev);
BOOL FreeDeviceDither(PDEV* pdev);
BOOL JOB_CloseOpenJob(PDEV* pdev);

BOOL DrvBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*, ROP4);
BOOL DrvStretchBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                   POINTL*, ULONG);
BOOL DrvStretchBltROP(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                      POINTL*, ULONG, BRUSHOBJ*, ROP4);
BOOL DrvCopyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
BOOL DrvStrokePath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX);
BOOL DrvFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
BOOL DrvStrokeAndFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*, POINTL*, MIX,
                          FLONG);
BOOL DrvRealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG);
BOOL DrvTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX);

PIFIMETRICS DrvQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
PVOID DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid);
LONG DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv, ULONG cjSize);
BOOL DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs);
ULONG DrvFontManagement(SURFOBJ* pso, FONTOBJ* pfo, ULONG iMode, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
ULONG DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo);

// ---- device record internals ----------------------------------------------------------------
BOOL FillPCLDevData(PDEV* pdev, const DEVMODEW* input, LPCWSTR deviceName, HANDLE hPrinter, LPCWSTR logAddress,
                    LPCWSTR dataFile);
// The size is in bytes and limits what is written to out.
void vFillDevCaps(PDEV* pdev, ULONG size, GDIINFO* out);
// FALSE means no devmode or no palette, and out is then untouched. Each call that gets past the
// devmode check deletes the previous default palette, so an earlier DEVINFO must not be used for
// its handle.
BOOL FillDevInfo(PDEV* pdev, ULONG size, DEVINFO* out);
void DefaultDevice(PDEV* pdev, BOOL reinitLayout);
void ClearJobState(PDEV* pdev, BOOL reinitLayout);
void ClearDownloadedFonts(PDEV* pdev, BOOL alsoRemove);
BOOL InitDLFontMem(PDEV* pdev);
void FreeDLFontMem(PDEV* pdev);
void CopyJobFontsInfo(PDEV* newPdev, PDEV* oldPdev);
void FreePdevMemory(PDEV* pdev);
// The scan and stretcher work buffers, and the transfer record.
void FreeScanBuffers(PDEV* pdev);

// ---- downloaded-font state (the per-job parts) --------------------------------------------------
#include "fonts/jobfonts.h"

// ---- engines -------------------------------------------------------------------------------------
struct _ENGINE;
// Gets no PDEV: it runs while the rows are being built and only fills in the row's own pointers.
typedef BOOL (*PFN_ENGINIT)(struct _ENGINE* row);
typedef BOOL (*PFN_ENGDEV)(PDEV* pdev, struct _ENGINE* row);
// Unlike the other hooks it sees two devices, so that an instance can be moved or copied from the
// old row to the new one.
typedef BOOL (*PFN_ENGRESET)(PDEV* newPdev, PDEV* oldPdev, struct _ENGINE* newRow, struct _ENGINE* oldRow);

// One engine: its instance data and seven hooks; an empty hook is skipped.
// A run-time row of native pointers (the PDEV holds only the block's handle).
typedef struct _ENGINE {
    // Its meaning belongs to the engine: a global memory handle stored as a pointer for the output
    // engine, an APPINFO for CALLERID, a STATEOBJ for CLIPPATH. Only that engine's hooks may
    // interpret or release it.
    void* instance;
    // The one field a template row has to fill; the hook sets the others in the run-time copy.
    PFN_ENGINIT InitEng;
    PFN_ENGDEV Enable;
    PFN_ENGDEV Disable;
    // Called through the old device's row, not the new one's.
    PFN_ENGRESET Reset;
    PFN_ENGDEV StartJob;
    PFN_ENGDEV EndJob;
    PFN_ENGDEV FlushPage;
} ENGINE, *PENGINE;

// The template fills just the first row. The other four are zero, and their empty hooks are
// skipped.
#define DRV_ENGINE_ROWS 5
extern const ENGINE DRV_Engines[DRV_ENGINE_ROWS];

// After FALSE, *rows may still hold a block if an init hook failed, and the caller has to free it.
BOOL DRV_GetEngines(HGLOBAL* rows, DWORD* count);
// Frees the rows only. Whatever the instances refer to must have been released by the Disable
// hooks beforehand.
BOOL DRV_FreeEngines(HGLOBAL* rows);
BOOL PDL_GetEngines(HGLOBAL* rows, DWORD* count);
BOOL PDL_FreeEngines(HGLOBAL* rows);
// After FALSE, whatever was already attached stays in the record, where DRVENG_Disable can release
// it.
BOOL DRVENG_Enable(PDEV* pdev);
BOOL DRVENG_Disable(PDEV* pdev);
// Both records must already have their rows. Those of the old device are not freed here, so it
// still needs its own DRVENG_Disable.
BOOL DRVENG_Reset(PDEV* newPdev, PDEV* oldPdev);
BOOL DRVENG_StartJob(PDEV* pdev);
BOOL DRVENG_EndJob(PDEV* pdev);
BOOL DRVENG_FlushPage(PDEV* pdev);
BOOL OUTFUNC_InitEng(ENGINE* row);
BOOL OUTFUNC_DevEnable(PDEV* pdev, ENGINE* row);
BOOL OUTFUNC_DevDisable(PDEV* pdev, ENGINE* row);
// To put this engine to use, a template row has to name this function as its InitEng; the
// remaining hooks follow from it.
BOOL CALLERID_InitEng(ENGINE* row);
BOOL CALLERID_DocStartJob(PDEV* pdev, ENGINE* row);
BOOL CALLERID_DocEndJob(PDEV* pdev, ENGINE* row);
BOOL CALLERID_DevReset(PDEV* newPdev, PDEV* oldPdev, ENGINE* newRow, ENGINE* oldRow);
BOOL CLIPPATH_InitEng(ENGINE* row);
BOOL CLIPPATH_DevEnable(PDEV* pdev, ENGINE* row);
BOOL CLIPPATH_DevDisable(PDEV* pdev, ENGINE* row);
BOOL CLIPPATH_DevReset(PDEV* newPdev, PDEV* oldPdev, ENGINE* newRow, ENGINE* oldRow);
BOOL CLIPPATH_UpdateState(PDEV* pdev, ENGINE* row);

// ---- state objects --------------------------------------------------------------------------------
#define STATEOBJ_OWNED 0x02u

typedef struct _STATEOBJ {
    // Either a copy belonging to the record or a borrowed pointer, as STATEOBJ_OWNED in flags
    // tells. Borrowed data must stay valid as long as the record is used.
    void* data;
    DWORD length;
    // Bits other than STATEOBJ_OWNED are stored as given and have no effect on the state functions
    // themselves.
    DWORD flags;
} STATEOBJ, *PSTATEOBJ;

// Null means an allocation failed. Asking for ownership of null or zero-length data still
// succeeds, but the record comes back without the ownership bit.
STATEOBJ* STATEOBJ_CreateEx(const void* data, DWORD length, DWORD flags);
STATEOBJ* STATEOBJ_Create(const void* data, DWORD length);
BOOL STATEOBJ_StoreObjData(STATEOBJ* rec, const void* data, DWORD length, DWORD flags);
BOOL STATEOBJ_Differs(const STATEOBJ* rec, const void* data, DWORD length);
// Continue with the returned pointer only: on failure the record passed in has been freed and null
// is returned.
STATEOBJ* STATEOBJ_UpdateEx(STATEOBJ* rec, const void* data, DWORD length, DWORD flags);
STATEOBJ* STATEOBJ_Update(STATEOBJ* rec, const void* data, DWORD length);
// Returning null lets callers free and clear a pointer in one assignment.
STATEOBJ* STATEOBJ_Delete(STATEOBJ* rec);
STATEOBJ* STATEOBJ_CopyEx(const STATEOBJ* rec, DWORD flags);
// Keeps the source's flags, so an owning record yields a second independent copy and a borrowing
// one yields another borrower.
STATEOBJ* STATEOBJ_Copy(const STATEOBJ* rec);
// Gives 0 for a null record, the same as for a record without flags.
DWORD STATEOBJ_GetFlags(const STATEOBJ* rec);
BOOL STATEOBJ_SetFlags(STATEOBJ* rec, DWORD bits);
BOOL STATEOBJ_ClrFlags(STATEOBJ* rec, DWORD bits);

// ---- the calling application ------------------------------------------------------------------------
#include "shared/base/appinfo.h"
