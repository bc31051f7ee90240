// The graphics library's exports, its driver-function table and the life of
// the device record (PDEV).
//
// The PDEV is one locked global block laid out as the snapshot the spool
// side decodes (render/pdev.h): every slot that refers to memory holds a
// 32-bit global handle, so the record is its own wire image and the
// snapshot is the record sent as it is.
#include <cstring>

#include "config/drvlib.h"
#include "config/modelcache.h"
#include "dllexport.h"
#include "fonts/devfont.h"
#include "config/drvmem.h"
#include "render/gfx.h"
#include "shared/layout/layout.h"
#include "shared/imaging/xfers.h"
#include "shared/pclxl/xlwriter.h"
#include "winspool.h"

// Through the generic function type, as GDI takes every entry.
#define GFXFN(index, fn) {index, reinterpret_cast<PFN>(reinterpret_cast<void (*)(void)>(fn))}

// GDI gets this table from DrvEnableDriver and drives a device record through it. DrvEnablePDEV
// builds the record, DrvResetPDEV moves a started document to a successor, and DrvDisablePDEV
// closes the job and frees the memory. Drawing hooks find the record through the target surface
// and jump through the slots that InitDrvFuncs fills, while most font hooks receive the record
// directly. The signatures at both ends of the record are checked before a hook uses it, so a
// record is usable only once FillPCLDevData has set them.
const DRVFN gadrvfn[GFX_DRVFN_COUNT] = {
    GFXFN(INDEX_DrvEnablePDEV, DrvEnablePDEV),
    GFXFN(INDEX_DrvResetPDEV, DrvResetPDEV),
    GFXFN(INDEX_DrvCompletePDEV, DrvCompletePDEV),
    GFXFN(INDEX_DrvDisablePDEV, DrvDisablePDEV),
    GFXFN(INDEX_DrvEnableSurface, DrvEnableSurface),
    GFXFN(INDEX_DrvDisableSurface, DrvDisableSurface),
    GFXFN(INDEX_DrvDisableDriver, DrvDisableDriver),
    GFXFN(INDEX_DrvStartDoc, DrvStartDoc),
    GFXFN(INDEX_DrvEndDoc, DrvEndDoc),
    GFXFN(INDEX_DrvStartPage, DrvStartPage),
    GFXFN(INDEX_DrvSendPage, DrvSendPage),
    GFXFN(INDEX_DrvStartBanding, DrvStartBanding),
    GFXFN(INDEX_DrvNextBand, DrvNextBand),
    GFXFN(INDEX_DrvBitBlt, DrvBitBlt),
    GFXFN(INDEX_DrvStretchBltROP, DrvStretchBltROP),
    GFXFN(INDEX_DrvStretchBlt, DrvStretchBlt),
    GFXFN(INDEX_DrvCopyBits, DrvCopyBits),
    GFXFN(INDEX_DrvTextOut, DrvTextOut),
    GFXFN(INDEX_DrvQueryAdvanceWidths, DrvQueryAdvanceWidths),
    GFXFN(INDEX_DrvGetGlyphMode, DrvGetGlyphMode),
    GFXFN(INDEX_DrvQueryFont, DrvQueryFont),
    GFXFN(INDEX_DrvQueryFontTree, DrvQueryFontTree),
    GFXFN(INDEX_DrvQueryFontData, DrvQueryFontData),
    GFXFN(INDEX_DrvFontManagement, DrvFontManagement),
    GFXFN(INDEX_DrvStrokePath, DrvStrokePath),
    GFXFN(INDEX_DrvFillPath, DrvFillPath),
    GFXFN(INDEX_DrvStrokeAndFillPath, DrvStrokeAndFillPath),
    GFXFN(INDEX_DrvRealizeBrush, DrvRealizeBrush),
    GFXFN(INDEX_DrvEscape, DrvEscape),
};

namespace {

// This bit is independent of the language value in the same word. InitDrvFuncs masks it off, so
// 0x4004 selects the same functions as 0x0004, while drawingObjectMode tests it alone.
constexpr WORD kEmuDrawingObjects = 0x4000;

DRVDEVMODE* devmodeOf(PDEV* pdev) { return pdev ? static_cast<DRVDEVMODE*>(XL_Block(pdev->devmode)) : nullptr; }

// The surface's dhpdev is the pointer DrvEnablePDEV returned. The result is not checked here;
// callers pass it to invalid() first.
PDEV* pdevOfSurface(SURFOBJ* pso) { return pso ? static_cast<PDEV*>(pso->dhpdev) : nullptr; }

// The drawing-object mode of the emulation word: the device offers no fonts.
bool drawingObjectMode(PDEV* pdev) {
    DRVDEVMODE* dm = devmodeOf(pdev);
    return dm && (dm->emulation & kEmuDrawingObjects);
}

// Everything a record still owns outside FreePdevMemory's list: the
// palette, the engine rows with the drawing table, and transfer tables left
// by a document that never ended (a reset record's among them).
void releaseOwned(PDEV* pdev) {
    // The slot is zeroed after the palette is deleted, so a second pass does not delete it again.
    if (pdev->hpalDefault) {
        EngDeletePalette(pdev->hpalDefault);
        pdev->hpalDefault = 0;
    }
    DRVENG_Disable(pdev);
    if (pdev->xferR || pdev->xferG || pdev->xferB) FreeXfers(&pdev->xferR, &pdev->xferG, &pdev->xferB);
}

// Sets the last error itself, so a hook that gets true only has to return its own failure value.
bool invalid(const PDEV* pdev) {
    if (bValidatePDEV(pdev)) return false;
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
}

}  // namespace

// ---- exports -------------------------------------------------------------------------------
DLLEXPORT BOOL WINAPI DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    // The whole record is filled, so the buffer must hold all of it.
    if (iEngineVersion < GFX_DRIVER_VERSION || cj < sizeof(DRVENABLEDATA) || !pded) {
        // Nothing has been written to the caller's record at this point, so a refused call leaves
        // it untouched.
        SetLastError(ERROR_BAD_DRIVER_LEVEL);
        return FALSE;
    }
    pded->iDriverVersion = GFX_DRIVER_VERSION;
    pded->c = GFX_DRVFN_COUNT;
    // DRVENABLEDATA wants a non-const pointer, hence the cast; the table itself is const and must
    // not be written through it.
    pded->pdrvfn = const_cast<DRVFN*>(gadrvfn);
    // A handle of another process's cache means nothing here; nothing is freed.
    hCfg = 0;
    // The glyph set is shared by the whole library rather than kept per record. If it cannot be
    // computed the driver is not enabled; DrvDisableDriver frees it.
    return ComputePCLGlyphSet();
}

DLLEXPORT BOOL WINAPI DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
    if (dwMode != DRVQUERY_USERMODE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The size is reported before the buffer is checked, so a caller can pass a null buffer to
    // learn how much it needs and still gets ERROR_INSUFFICIENT_BUFFER.
    if (pcbNeeded) *pcbNeeded = sizeof(DWORD);
    if (!pBuffer || cbBuf < sizeof(DWORD)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const DWORD one = 1;
    // A value of 1 tells the system that the driver runs in user mode. It is copied bytewise
    // because pBuffer carries no promise of alignment.
    std::memcpy(pBuffer, &one, sizeof one);
    return TRUE;
}

DLLEXPORT void WINAPI DrvDisableDriver(void) {
    FreePCLGlyphSet();
    DiscardDeviceInfo(nullptr);
}

// ---- the device record --------------------------------------------------------------------
BOOL bValidatePDEV(const PDEV* pdev) {
    // One signature sits in each of two fields, so a block that is too short or partly overwritten
    // is likely to fail the test. A null pointer fails it too.
    return pdev && pdev->signature == PDEV_SIGNATURE && pdev->signatureEnd == PDEV_SIGNATURE;
}

// Builds the record in stages, each of which runs only while ok holds, and ends in one shared
// cleanup. The order matters: the DEVMODE must exist before capabilities and font counts are read
// from it, and the engine part is enabled last. The pointer returned is what GDI hands back as
// dhpdev.
DHPDEV DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                     ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV, LPWSTR pwszDeviceName, HANDLE hDriver) {
    HGLOBAL hPdev;
    PDEV* pdev = static_cast<PDEV*>(DRVMEM_AllocLocked(PDEV_SIZE, &hPdev));
    if (!pdev) return nullptr;
    // This is the handle WriteData later gives to WritePrinter for page content that goes out
    // directly.
    pdev->hPrinter = hDriver;
    pdev->docName = 0;
    pdev->hModule = ghmodDrv;

    bool ok = false;
    DRIVER_INFO_2W* info = reinterpret_cast<DRIVER_INFO_2W*>(DRVLIB_GetPrinterDriver(hDriver, 2));
    if (info && info->pDataFile) {
        LPCWSTR deviceName = pwszDeviceName;
        // The driver's own name wins over the device name GDI passed whenever it is present and
        // the two differ or GDI passed none.
        if (info->pName && info->pName[0] && (!deviceName || lstrcmpW(info->pName, deviceName) != 0))
            deviceName = info->pName;
        // The path is copied because info is freed below while the record goes on using the path.
        pdev->dataFile = DRVMEM_CopyWide(info->pDataFile);
        ok = pdev->dataFile &&
             FillPCLDevData(pdev, pdm, deviceName, hDriver, pwszLogAddress,
                            static_cast<LPCWSTR>(XL_Block(pdev->dataFile)));
    }
    DRVLIB_FreeBlock(info);

    // This may be null when an earlier step failed. It is used only under ok, which FillPCLDevData
    // grants only after storing a DEVMODE.
    DRVDEVMODE* dm = devmodeOf(pdev);
    if (ok) {
        dm->emulationOverride = 0;
        vFillDevCaps(pdev, cjCaps, reinterpret_cast<GDIINFO*>(pdevcaps));
        // When host fonts are forced the device reports none of its own, and with softFontCount at
        // 0 no slot array is allocated below.
        pdev->devFontCount = dm->fontMapping == FONTMAP_FORCEHOST ? 0 : CfgGetROMFontCount(dm);
        pdev->softFontCount = 0;
        ok = FillDevInfo(pdev, cjDevInfo, pdi);
    }
    // Both counts are added in 64 bits so that the sum and the allocation size cannot wrap round.
    const ULONGLONG fonts = (ULONGLONG)pdev->devFontCount + pdev->softFontCount;
    if (ok && fonts) {
        HGLOBAL h;
        DEVFONT** slots = static_cast<DEVFONT**>(DRVMEM_AllocLocked((SIZE_T)fonts * sizeof(DEVFONT*), &h));
        pdev->devFonts = h;
        ok = slots != nullptr;
        // Fonts are numbered from 1 but slots from 0: with three fonts, GetFont is called with 1,
        // 2 and 3 and fills slots 0, 1 and 2. The first font that cannot be had ends the loop and
        // fails the whole call.
        for (ULONG n = 1; ok && n <= fonts; n++) ok = (slots[n - 1] = GetFont(pdev, n)) != nullptr;
    }
    if (ok) {
        // The driver supplies no pattern surfaces, so every handle in the caller's array is set to
        // zero.
        if (phsurfPatterns)
            for (ULONG i = 0; i < cPat; i++) phsurfPatterns[i] = 0;
        pdev->patternCount = cPat;
        ok = DRVENG_Enable(pdev);
    }
    if (!ok) {
        // releaseOwned has to come first, because FreePdevMemory ends by freeing the block that
        // pdev points to.
        releaseOwned(pdev);
        FreePdevMemory(pdev);
        return nullptr;
    }
    return pdev;
}

BOOL FillPCLDevData(PDEV* pdev, const DEVMODEW* input, LPCWSTR deviceName, HANDLE hPrinter, LPCWSTR,
                    LPCWSTR dataFile) {
    if (!pdev) return FALSE;
    // With a DEVMODE from the caller, the driver's full one is built from that input; without one,
    // the printer's defaults are used. Either way the result belongs to the record from here on.
    DRVDEVMODE* dm = input ? ENV_CreateInputDMExt(input, hPrinter, deviceName, 2, dataFile)
                           : ENV_GetPrinterDefaults(hPrinter, dataFile, deviceName);
    if (!dm) return FALSE;
    // Stored as a handle, and before the steps below, because DefaultDevice reads the pages per
    // sheet through this slot.
    pdev->devmode = GlobalHandle(dm);
    // A configuration handle that came in with the DEVMODE is kept only if it is the one this
    // library's cache holds now. Any other is dropped, and RetrieveDeviceInfo below supplies the
    // configuration.
    if (dm->hCfgInfo && dm->hCfgInfo != hCfg) dm->hCfgInfo = 0;
    ENV_SetCustDataRef(dm);
    // The job record slot is 32 bits wide: it holds the PDEV's handle.
    dm->jobState = GlobalHandle(pdev);

    // The configuration is loaded (LoadCfgInfo) through the model cache, so
    // that the cache owns it: a record never holds a configuration of its own.
    BOOL ok = RetrieveDeviceInfo(dm, dataFile);
    if (ok) {
        pdev->subpageCount = 0;
        // From here on bValidatePDEV accepts the record. DrvEnablePDEV still withholds it from GDI
        // until its remaining steps succeed.
        pdev->signature = pdev->signatureEnd = PDEV_SIGNATURE;
        pdev->jobFlags = 0;
        pdev->pageCount = 0;
        DefaultDevice(pdev, TRUE);
        HGLOBAL h;
        ok = DRVMEM_AllocLocked(PDEV_CMDBUFSIZE, &h) != nullptr;
        pdev->cmdBuf = h;
    }
    if (ok) {
        PAPERFORMAT pf{};
        // The paper is looked up by the DEVMODE's size and orientation. A size that cannot be
        // resolved fails the whole record instead of leaving paperFormat unset.
        ok = GetPaperFormat(dm, &pf, 0, (WORD)dm->dm.dmPaperSize, dm->dm.dmOrientation);
        if (ok) std::memcpy(pdev->paperFormat, &pf, sizeof pf);
    }
    if (!ok) {
        // The slot is zeroed along with the free, because DrvEnablePDEV calls FreePdevMemory after
        // a failure and would otherwise free the DEVMODE twice. The command buffer is left for
        // that call to free.
        ENV_FreeDevmode(dm);
        pdev->devmode = 0;
        return FALSE;
    }
    InitDLFontMem(pdev);
    ClearDownloadedFonts(pdev, FALSE);
    return TRUE;
}

// GDI's own handle for the device does not exist yet when DrvEnablePDEV runs, so it arrives in
// this later call.
void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    PDEV* pdev = static_cast<PDEV*>(dhpdev);
    if (invalid(pdev)) return;
    pdev->hdev = hdev;
}

// Carries a started document from the old record to the new one. What the job owns is moved, not
// shared, because GDI disables the old record afterwards and that must not end the job. When no
// document was started, only the engine part is reset.
BOOL DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
    PDEV* oldPdev = static_cast<PDEV*>(dhpdevOld);
    PDEV* newPdev = static_cast<PDEV*>(dhpdevNew);
    if (invalid(oldPdev) || invalid(newPdev)) return FALSE;
    if (oldPdev->jobFlags & JOBF_DOCSTARTED) {
        newPdev->pageCount = oldPdev->pageCount;
        newPdev->subpageCount = oldPdev->subpageCount;
        newPdev->pageFlags = oldPdev->pageFlags;
        newPdev->hSplJob = oldPdev->hSplJob;
        newPdev->xlClassLevel = oldPdev->xlClassLevel;
        // Keeps the position within a sheet that holds several pages, so that the next page lands
        // in the cell after the last one printed.
        CopyLayout(reinterpret_cast<LAYOUT*>(newPdev->layout), reinterpret_cast<const LAYOUT*>(oldPdev->layout));
        // Moves the font slots and empties the old ones, despite its name.
        CopyJobFontsInfo(newPdev, oldPdev);
        std::memcpy(newPdev->fontNameBuf, oldPdev->fontNameBuf, sizeof newPdev->fontNameBuf);
        newPdev->dibTable = oldPdev->dibTable;
        newPdev->dithers = oldPdev->dithers;
        // The job now belongs to the new record: disabling the old one must
        // neither abort it nor free what it handed over.
        oldPdev->hSplJob = 0;
        oldPdev->dibTable = 0;
        oldPdev->dithers = 0;
        // Only the document and page flags are taken over; the old record's other job flags stay
        // behind. JOBF_FROMRESET marks the document as inherited.
        newPdev->jobFlags |= JOBF_FROMRESET | (oldPdev->jobFlags & (JOBF_DOCSTARTED | JOBF_PAGESTARTED));
        if (oldPdev->docName) {
            // The name is copied, not moved, so each record frees its own. The copy is made before
            // the new record's present name is freed, so a failed allocation leaves that name in
            // place.
            HGLOBAL copy = DRVMEM_CopyWide(static_cast<LPCWSTR>(XL_Block(oldPdev->docName)));
            if (!copy) return FALSE;
            DRVMEM_FreeHandle(&newPdev->docName);
            newPdev->docName = copy;
        }
    }
    return DRVENG_Reset(newPdev, oldPdev);
}

void DrvDisablePDEV(DHPDEV dhpdev) {
    PDEV* pdev = static_cast<PDEV*>(dhpdev);
    if (invalid(pdev)) return;
    // A document GDI never ended is aborted and closed on the spool side.
    JOB_CloseOpenJob(pdev);
    // The job has to be closed first, while the record is still whole. After a reset the old
    // record reaches this point with hSplJob at 0, because the job has moved on.
    releaseOwned(pdev);
    FreePdevMemory(pdev);
}

// ---- job state -----------------------------------------------------------------------------
void ClearJobState(PDEV* pdev, BOOL reinitLayout) {
    pdev->validFlags = 0;
    for (DWORD& c : pdev->colorTable) c = 0xFFFFFFFFu;
    pdev->foreColor = 0xFFFFFFFFu;
    pdev->colorIndex = -1;
    pdev->penWidth = -1;
    pdev->penStyle = -1;
    pdev->rop = pdev->sourceTxMode = pdev->paintTxMode = 0xFF;
    // Cap, join and miter limit start from ordinary values, unlike the pen width and style above,
    // which are set to -1.
    pdev->lineCap = 1;
    pdev->lineJoin = 0;
    pdev->miterLimit = 5;
    pdev->objectType = 0xFF;
    pdev->patternId = 0;
    // Realized brushes keep their numbers across pages and job-state resets,
    // so the counter only ever moves on while the device record lives.
    if (pdev->nextPatternId < 1000) pdev->nextPatternId = 1000;
    pdev->lastFontUniq = -1;
    pdev->curDLFontId = -1;
    pdev->devSymbolSet = 0;
    pdev->charScale[0] = pdev->charScale[1] = 1.0f;
    pdev->clipMode = pdev->fillMode = 0xFF;
    pdev->lastClipUniq = 0;
    pdev->hatchStyle = 0xFF;
    // The dash array is the line code's; the slot only forgets it here
    // when nothing owns it any more.
    DRVMEM_FreeHandle(&pdev->dashArray);
    pdev->blockCursor = 0;
    // The block buffer goes together with its cursor, size and fill count, so no later code can
    // take an old size for a buffer that is gone.
    DRVMEM_FreeHandle(&pdev->blockBuf);
    pdev->blockSize = 0;
    pdev->blockUsed = 0;
    pdev->blockStartRow = 0;
    pdev->rowsWritten = 0;
    pdev->imageRows = 0;
    pdev->charAngle = 0;
    // Passing FALSE keeps the current place on the sheet and resets only the drawing state. The
    // count mask strips the other bits of pagesPerSheet; without a DEVMODE the layout starts with
    // a count of 0.
    if (reinitLayout) {
        DRVDEVMODE* dm = devmodeOf(pdev);
        InitLayout(reinterpret_cast<LAYOUT*>(pdev->layout), dm ? (dm->pagesPerSheet & PPS_COUNTMASK) : 0);
    }
}

// Goes further than ClearJobState: it also drops the image scaling state with its buffers and the
// job's font references. FillPCLDevData uses it to bring a new record to a known start.
void DefaultDevice(PDEV* pdev, BOOL reinitLayout) {
    if (!pdev) return;
    ClearJobState(pdev, reinitLayout);
    pdev->stretcher = 0;
    pdev->cacheSrcWidth = pdev->cacheDstWidth = pdev->cacheSrcLeft = pdev->cacheDepth = 0;
    pdev->cacheComp = 0;
    pdev->cacheSkipX = 0;
    // Together with the zeroed widths above, this marks the scaling cache as empty, so it cannot
    // be matched against an image from before the reset.
    pdev->cacheValid = 0;
    pdev->srcRowBytes = pdev->outRowBytes = 0;
    pdev->workBytes = 0;
    pdev->scanBufSize = 0;
    // The sizes above are zeroed along with the buffers; the two must stay in step.
    FreeScanBuffers(pdev);
    DRVMEM_FreeHandle(&pdev->stretchInfo);
    // These slots are zeroed without freeing what they refer to. On a reset, CopyJobFontsInfo
    // fills them from the old record.
    pdev->hJobFonts = 0;
    pdev->jobFonts = 0;
}

void FreeScanBuffers(PDEV* pdev) {
    if (!pdev) return;
    // The list holds the addresses of the slots because DRVMEM_FreeHandle works on the slot
    // itself. A new scan buffer has to be added here to be released with the others.
    HGLOBAL* slots[] = {&pdev->rowBuf, &pdev->seedRow, &pdev->rleBuf, &pdev->deltaBuf, &pdev->xMap,
                        &pdev->workBuf, &pdev->xByteIndex, &pdev->xBitMask, &pdev->grayMap};
    for (HGLOBAL* h : slots) DRVMEM_FreeHandle(h);
}

// The glyph map is always dropped; the record of downloaded fonts is cleared only when alsoRemove
// is set. FreePdevMemory passes FALSE because FreeDLFontMem has just cleared it.
void ClearDownloadedFonts(PDEV* pdev, BOOL alsoRemove) {
    if (!pdev) return;
    TTF_FreeGlyphMap(pdev);
    if (alsoRemove) PCLClrFontDown(pdev);
}

// Allocates nothing and cannot fail; it only restarts the count of outline failures.
BOOL InitDLFontMem(PDEV* pdev) {
    pdev->outlineFailures = 0;
    return TRUE;
}

void FreeDLFontMem(PDEV* pdev) { PCLClrFontDown(pdev); }

// Each slot is moved only when the old record has something in it, so an empty one does not
// overwrite what the new record holds. Zeroing the old slot leaves a single owner.
void CopyJobFontsInfo(PDEV* newPdev, PDEV* oldPdev) {
    if (oldPdev->hJobFonts) {
        newPdev->hJobFonts = oldPdev->hJobFonts;
        oldPdev->hJobFonts = 0;
    }
    if (oldPdev->jobFonts) {
        newPdev->jobFonts = oldPdev->jobFonts;
        oldPdev->jobFonts = 0;
    }
}

// Frees what the record's slots refer to and then the record itself, so pdev is dead on return.
// The palette, engine rows and transfer tables are not covered; releaseOwned must have run before.
// It also copes with a half-built record, as DrvEnablePDEV calls it after a failure at any stage.
void FreePdevMemory(PDEV* pdev) {
    if (!pdev) return;
    if (DRVDEVMODE* dm = devmodeOf(pdev)) ENV_FreeDevmode(dm);  // its long name first
    pdev->devmode = 0;
    DRVMEM_FreeHandle(&pdev->docName);
    DRVMEM_FreeHandle(&pdev->dataFile);
    FreeDeviceFontMem(pdev);
    DRVMEM_FreeHandle(&pdev->devFonts);
    FreeDLFontMem(pdev);
    ClearDownloadedFonts(pdev, FALSE);
    // The text calls' reusable glyph records live as long as the record.
    DRVMEM_FreeHandle(&pdev->hCharInfo);
    FreeScanBuffers(pdev);
    DRVMEM_FreeHandle(&pdev->stretchInfo);
    ClearSavedLineAttrs(pdev);
    DRVMEM_FreeHandle(&pdev->dashArray);
    DRVMEM_FreeHandle(&pdev->cmdBuf);
    // The handle is kept in a local variable, since any slot inside the record would vanish with
    // the block being freed.
    HGLOBAL h = GlobalHandle(pdev);
    DRVMEM_FreeHandle(&h);
}

// ---- drawing operations ----------------------------------------------------------------------
DRVFUNCS* DrvFuncsOf(PDEV* pdev) { return pdev ? static_cast<DRVFUNCS*>(XL_Block(pdev->drvFuncs)) : nullptr; }

// Chooses the drawing functions by the emulation word without its drawing-object bit. The function
// table must already exist, because it is filled here and not allocated.
BOOL InitDrvFuncs(PDEV* pdev) {
    DRVDEVMODE* dm = devmodeOf(pdev);
    DRVFUNCS* f = DrvFuncsOf(pdev);
    if (!dm || !f) return FALSE;
    switch (dm->emulation & ~kEmuDrawingObjects) {
    case 0x0004:
    case 0x8004:
        // Each value here has a partner with 0x8000 set, and both get the same functions: 0x0004
        // and 0x8004 fill the table alike.
        f->CopyBits = PDLCopyBits;
        f->BitBlt = PDLBitBlt;
        f->StretchBlt = PDLStretchBlt;
        f->StrokePath = PDLStrokePath;
        f->FillPath = PDLFillPath;
        f->StrokeAndFillPath = PDLStrokeAndFillPath;
        f->RealizeBrush = PDLRealizeBrush;
        f->TextOut = PDLTextOut;
        f->PatCopy = PDL_PatCopy;
        f->StretchBltROP = PDLStretchBltROP;
        return TRUE;
    case 0x0001:
    case 0x0002:
    case 0x0008:
    case 0x8001:
    case 0x8002:
    case 0x8008:
        // These values are accepted, but the slots are left as they are. A drawing hook whose slot
        // is empty then returns FALSE.
        return TRUE;
    default:
        return FALSE;
    }
}

// The drawing hooks: the PDEV from the target surface, then its slot.
#define DRAW_HOOK(slot, pso, ...)                          \
    PDEV* pdev = pdevOfSurface(pso);                       \
    if (invalid(pdev)) return FALSE;                       \
    DRVFUNCS* f = DrvFuncsOf(pdev);                        \
    if (!f || !f->slot) return FALSE;                      \
    return f->slot(__VA_ARGS__, pdev)

BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    // The surface appears twice: the first one only locates the record, the second is the
    // function's first argument. The macro adds the record as the last argument, declares its own
    // locals and returns, so it has to be the hook's final statement.
    DRAW_HOOK(BitBlt, psoTrg, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

BOOL DrvStretchBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDst, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode) {
    // The destination surface locates the record; the source may be a plain bitmap that has none.
    DRAW_HOOK(StretchBlt, psoDst, psoDst, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDst, prclSrc, pptlMask,
              iMode);
}

BOOL DrvStretchBltROP(SURFOBJ* psoDst, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDst, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, ROP4 rop4) {
    // StretchBltROP has its own slot, so the brush and raster operation reach the drawing code
    // instead of being reduced to a plain stretch.
    DRAW_HOOK(StretchBltROP, psoDst, psoDst, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDst, prclSrc, pptlMask,
              iMode, pbo, rop4);
}

BOOL DrvCopyBits(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst, POINTL* pptlSrc) {
    // Checked here because iType of both surfaces is read before the macro makes its own checks.
    if (!psoDst || !psoSrc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A source that is no plain bitmap cannot be read: the area turns white.
    if (psoSrc->iType != STYPE_BITMAP) return EngEraseSurface(psoDst, prclDst, 0xFFFFFFFFu);
    // Only a device surface leads to this driver's record, so a copy into a bitmap is refused.
    if (psoDst->iType != STYPE_DEVICE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DRAW_HOOK(CopyBits, psoDst, psoDst, psoSrc, pco, pxlo, prclDst, pptlSrc);
}

BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix) {
    // The world transform is passed on with the line attributes, since geometric line widths have
    // to be converted to device pixels.
    DRAW_HOOK(StrokePath, pso, pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
}

BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions) {
    DRAW_HOOK(FillPath, pso, pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
}

BOOL DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions) {
    DRAW_HOOK(StrokeAndFillPath, pso, pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill,
              flOptions);
}

BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                     ULONG iHatch) {
    // The record comes from the target surface, not the pattern. Here the surface is the second
    // argument, after the brush.
    DRAW_HOOK(RealizeBrush, psoTarget, pbo, psoTarget, psoPattern, psoMask, pxlo, iHatch);
}

BOOL DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
    // String and font are checked as well as the surface, so the text function can rely on all
    // three; the clip, rectangles and brushes are passed on unchecked.
    if (!pso || !pstro || !pfo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DRAW_HOOK(TextOut, pso, pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
}

// ---- font hooks ---------------------------------------------------------------------------------
PIFIMETRICS DrvQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid) {
    PDEV* pdev = static_cast<PDEV*>(dhpdev);
    if (invalid(pdev)) return nullptr;
    // In drawing-object mode a null result tells GDI there is no such font, so its text cannot
    // select a device font.
    if (drawingObjectMode(pdev)) return nullptr;
    // The record is passed twice, first as the device handle and last as the record, the place
    // where the drawing functions also expect it.
    return PDLQueryFont(pdev, iFile, iFace, pid, pdev);
}

PVOID DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid) {
    PDEV* pdev = static_cast<PDEV*>(dhpdev);
    if (invalid(pdev)) return nullptr;
    if (drawingObjectMode(pdev)) return nullptr;
    return PDLQueryFontTree(pdev, iFile, iFace, iMode, pid, pdev);
}

LONG DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv, ULONG cjSize) {
    PDEV* pdev = static_cast<PDEV*>(dhpdev);
    if (invalid(pdev)) return FD_ERROR;
    // An invalid record gives FD_ERROR, but drawing-object mode gives 0: no data, rather than an
    // error.
    if (drawingObjectMode(pdev)) return 0;
    return PDLQueryFontData(pdev, pfo, iMode, hg, pgd, pv, cjSize, pdev);
}

BOOL DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs) {
    PDEV* pdev = static_cast<PDEV*>(dhpdev);
    if (invalid(pdev)) return FALSE;
    // Unlike the three font queries above, this one does not test drawing-object mode; the request
    // is passed on in either mode.
    return PDLQueryAdvanceWidths(pdev, pfo, iMode, phg, pvWidths, cGlyphs, pdev);
}

ULONG DrvFontManagement(SURFOBJ* pso, FONTOBJ* pfo, ULONG iMode, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    PDEV* pdev = nullptr;
    // GDI may ask without a surface. The call then goes on with a null record, which
    // PDLFontManagement has to expect. With a surface, the record must be valid and the device
    // must offer fonts.
    if (pso) {
        pdev = pdevOfSurface(pso);
        if (invalid(pdev)) return 0;
        if (drawingObjectMode(pdev)) return 0;
    }
    return PDLFontManagement(pso, pfo, iMode, cjIn, pvIn, cjOut, pvOut, pdev);
}

// The answer is the same for every device and font, so the record is neither read nor checked.
ULONG DrvGetGlyphMode(DHPDEV, FONTOBJ*) { return 1; }  // FO_HGLYPHS
