// The job and page flow: the four document hooks, the banding hooks that
// print a poster one tile per page, and the closing of a job that is still
// open when its device record goes away.
#include <cstring>

#include "config/drvlib.h"
#include "config/modelcache.h"
#include "config/drvmem.h"
#include "render/gfx.h"
#include "shared/imaging/halftone.h"
#include "shared/layout/layout.h"
#include "render/raster/raster.h"
#include "render/regdata.h"
#include "shared/imaging/xfers.h"
#include "shared/pclxl/xlwriter.h"

// The spool side's job interface, imported from the spool library.
extern "C" {
HANDLE WINAPI DrvSplStartDoc(HANDLE hPrinter, DWORD mode);
BOOL WINAPI DrvSplStartPage(HANDLE hJob);
BOOL WINAPI DrvSplEndPage(HANDLE hJob);
BOOL WINAPI DrvSplEndDoc(HANDLE hJob);
void WINAPI DrvSplClose(HANDLE hJob);
void WINAPI DrvSplAbort(HANDLE hJob);
}

namespace {

// layoutFlags: drop the downloaded fonts after every page.
constexpr DWORD kClearFontsPerPage = 0x8000000u;

// The spool side opens a job in this mode.
constexpr DWORD kSplStartMode = 1;

PDEV* pdevOf(SURFOBJ* pso) {
    PDEV* pdev = pso ? static_cast<PDEV*>(pso->dhpdev) : nullptr;
    if (bValidatePDEV(pdev)) return pdev;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

DRVDEVMODE* devmodeOf(PDEV* pdev) { return static_cast<DRVDEVMODE*>(XL_Block(pdev->devmode)); }
LAYOUT* layoutOf(PDEV* pdev) { return reinterpret_cast<LAYOUT*>(pdev->layout); }

bool isColor(const DRVDEVMODE* dm) { return dm && (dm->emulation & 0x8000u); }

void freeDibTable(PDEV* pdev) {
    DIBFUNC_FreeTable(pdev);
}

bool posterInProgress(PDEV* pdev) {
    const LAYOUT* L = layoutOf(pdev);
    return L->nupCount >= 0 && L->poster.columns && L->poster.rows;
}

void removeDownloadedFonts(PDEV* pdev) {
    ClearDownloadedFonts(pdev, TRUE);
    FreeDLFontMem(pdev);
    InitDLFontMem(pdev);
}

// The job record exists from the first document or page start.
bool openSpoolJob(PDEV* pdev) {
    if (!pdev->hSplJob) pdev->hSplJob = DrvSplStartDoc(pdev->hPrinter, kSplStartMode);
    return pdev->hSplJob != 0;
}

// Every cached attribute is unsent on a new page, except that a clip region
// counts as set so that the first clip reset sends the page clip.
void resetPageCaches(PDEV* pdev) {
    pdev->validFlags = VALIDF_CLIP;
    PCL6InitializePageGS(pdev);
}

// Sets up what a new document needs; FALSE leaves the spool job open.
BOOL setUpDocument(PDEV* pdev, LPWSTR docName) {
    if (!DIBFUNC_InitTable(pdev)) return FALSE;
    if (!InitXLClassLevel(pdev) || !InitDeviceDither(pdev)) {
        freeDibTable(pdev);
        return FALSE;
    }
    pdev->pageCount = 0;
    pdev->subpageCount = 0;
    if (pdev->outlineFailures) {
        ClearDownloadedFonts(pdev, FALSE);
        FreeDLFontMem(pdev);
        InitDLFontMem(pdev);
    }
    DRVDEVMODE* dm = devmodeOf(pdev);
    InitLayout(layoutOf(pdev), dm ? (LONG)(dm->pagesPerSheet & PPS_COUNTMASK) : 0);
    DefaultLayout(pdev);
    if (layoutOf(pdev)->nupCount >= 0) InitSubPages(pdev);
    DRVMEM_FreeHandle(&pdev->docName);
    if (docName) {
        pdev->docName = DRVMEM_CopyWide(docName);
        if (!pdev->docName) return FALSE;
    }
    return TRUE;
}

}  // namespace

BOOL InitDeviceDither(PDEV* pdev) {
    DRVDEVMODE* dm = pdev ? devmodeOf(pdev) : nullptr;
    if (!dm) return FALSE;
    if (!RetrieveDeviceInfo(dm, static_cast<LPCWSTR>(XL_Block(pdev->dataFile)))) return FALSE;
    // A list from an earlier document that never ended is replaced.
    if (pdev->dithers) pdev->dithers = DRVHT_DeleteDithers(pdev->dithers);
    pdev->dithers = DRVHT_CreateDithers(dm);
    return pdev->dithers != 0;
}

BOOL FreeDeviceDither(PDEV* pdev) {
    if (pdev && pdev->dithers) pdev->dithers = DRVHT_DeleteDithers(pdev->dithers);
    return TRUE;
}

BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD) {
    PDEV* pdev = pdevOf(pso);
    if (!pdev) return FALSE;
    if (!openSpoolJob(pdev)) return FALSE;
    pdev->jobFlags |= JOBF_DOCSTARTED;
    if (pdev->jobFlags & JOBF_FROMRESET) {
        // The document's resources came with the record.
        DevWrite(pdev, nullptr, DEVWRITE_FLUSH);
    } else if (!setUpDocument(pdev, pwszDocName)) {
        return FALSE;
    }
    pdev->pdlCommentLevel = GetByteFromRegistry(pdev->hPrinter, REGKEY_WRITEPDLCOMMENT);
    pdev->cbCmdBuf = 0;

    pdev->jobFlags |= JOBF_STARTDOCSNAPSHOT;
    DevWrite(pdev, nullptr, DEVWRITE_PDEV);
    pdev->jobFlags &= ~JOBF_STARTDOCSNAPSHOT;
    DevWrite(pdev, nullptr, DEVWRITE_DEVMODE);
    if (pdev->docName) DevWrite(pdev, nullptr, DEVWRITE_DOCNAME);

    DRVDEVMODE* dm = devmodeOf(pdev);
    if (!isColor(dm)) {
        if (!AllocXfers(&pdev->xferR, &pdev->xferG, &pdev->xferB)) return FALSE;
        BYTE *red, *green, *blue;
        if (!XFERS_Tables(pdev->xferR, &red, &green, &blue) || !InitializeXfers(dm, red, green, blue))
            return FALSE;
    }
    return DRVENG_StartJob(pdev);
}

BOOL DrvStartPage(SURFOBJ* pso) {
    PDEV* pdev = pdevOf(pso);
    if (!pdev) return FALSE;
    if (!openSpoolJob(pdev)) return FALSE;
    if (!DrvSplStartPage(pdev->hSplJob)) return FALSE;
    if (pdev->jobFlags & JOBF_WRITEFAILED) return FALSE;
    pdev->jobFlags |= JOBF_PAGESTARTED;
    pdev->pageFlags |= PAGEF_BORDERWANTED;
    pdev->validFlags = VALIDF_CLIP;
    if (layoutOf(pdev)->nupCount >= 0) {
        if (pdev->pageCount == 0) {
            InitSubPages(pdev);
            pdev->subpageCount = 0;
        }
        NewSubPage(pdev);
    }
    PCL6InitializePageGS(pdev);
    DevWrite(pdev, nullptr, DEVWRITE_PDEV);
    DevWrite(pdev, nullptr, DEVWRITE_DEVMODE);
    return DRVENG_FlushPage(pdev);
}

BOOL DrvSendPage(SURFOBJ* pso) {
    PDEV* pdev = pdevOf(pso);
    if (!pdev) return FALSE;
    const bool nup = layoutOf(pdev)->nupCount >= 0;
    if (nup) OutlineSubPage(pdev);
    DevWrite(pdev, nullptr, DEVWRITE_FLUSH);
    pdev->pageCount += 1;
    pdev->subpageCount += 1;

    DRVDEVMODE* dm = devmodeOf(pdev);
    bool cleared = false;
    if (dm && (dm->layoutFlags & kClearFontsPerPage)) {
        // The removal commands go out with this page.
        removeDownloadedFonts(pdev);
        DevWrite(pdev, nullptr, DEVWRITE_FLUSH);
        cleared = true;
    }
    if (PDEV_LayoutMode(pdev)) {
        // A re-ordered page must stand alone: no fonts or cached state
        // carried over from the page before it.
        if (!cleared) removeDownloadedFonts(pdev);
        DefaultDevice(pdev, FALSE);
        DevWrite(pdev, nullptr, DEVWRITE_FLUSH);
    }
    DevWrite(pdev, nullptr, DEVWRITE_PDEV);
    DevWrite(pdev, nullptr, DEVWRITE_DEVMODE);
    pdev->pageFlags &= ~PAGEF_MARKS;
    // A page whose content or framing did not reach the printer fails.
    BOOL ok = !(pdev->jobFlags & JOBF_WRITEFAILED);
    if (pdev->hSplJob && !DrvSplEndPage(pdev->hSplJob)) ok = FALSE;
    if (nup) EndSubPage(pdev);
    return ok;
}

BOOL DrvEndDoc(SURFOBJ* pso, FLONG) {
    PDEV* pdev = pdevOf(pso);
    if (!pdev) return FALSE;
    if (PDEV_LayoutMode(pdev) == 0) {
        PCLClrFontDown(pdev);
        DevWrite(pdev, nullptr, DEVWRITE_FLUSH);
    }
    pdev->jobFlags &= ~(JOBF_DOCSTARTED | JOBF_PAGESTARTED | JOBF_FROMRESET);
    pdev->validFlags = 0;
    pdev->foreColor = 0xFFFFFFFFu;
    pdev->paintTxMode = pdev->sourceTxMode = pdev->rop = XL_NOMODE;

    DRVDEVMODE* dm = devmodeOf(pdev);
    if (dm && dm->emulationOverride) {
        dm->emulationOverride = 0;
        dm->emulation = 4;
    }
    FreeDeviceDither(pdev);
    freeDibTable(pdev);
    if (!isColor(dm) && (pdev->xferR || pdev->xferG || pdev->xferB))
        FreeXfers(&pdev->xferR, &pdev->xferG, &pdev->xferB);
    // The document fails when any of its output failed: here, or on the
    // spool side (its framing, the recording, the replay).
    BOOL ok = !(pdev->jobFlags & JOBF_WRITEFAILED);
    if (pdev->hSplJob) {
        if (!DrvSplEndDoc(pdev->hSplJob)) ok = FALSE;
        DrvSplClose(pdev->hSplJob);
        pdev->hSplJob = 0;
    }
    return DRVENG_EndJob(pdev) && ok;
}

// A record disabled while its spool job is open (the application died, or
// GDI gave up on the document) would leave the job record, its files and the
// plug-in's job open for good: the job is aborted and closed here instead.
// A record whose job was handed to a reset record no longer holds it.
BOOL JOB_CloseOpenJob(PDEV* pdev) {
    if (!bValidatePDEV(pdev) || !pdev->hSplJob) return FALSE;
    DrvSplAbort(pdev->hSplJob);
    DrvSplClose(pdev->hSplJob);
    pdev->hSplJob = 0;
    pdev->jobFlags &= ~(JOBF_DOCSTARTED | JOBF_PAGESTARTED);
    FreeDeviceDither(pdev);
    freeDibTable(pdev);
    return TRUE;
}

// ---- banding: one page per poster tile ----------------------------------------------------------

BOOL DrvStartBanding(SURFOBJ* pso, POINTL* pptl) {
    PDEV* pdev = pdevOf(pso);
    if (!pdev || !pptl) {
        if (pdev) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pptl = POINTL{0, 0};
    if (posterInProgress(pdev)) {
        LAYOUT* L = layoutOf(pdev);
        ResetPosterPage(&L->poster);
        GetNextPosterPage(L, &L->poster);
        GetPosterCoordinates(pdev, pptl);
        PDL_SetTranslation(pdev, L);
    }
    return TRUE;
}

BOOL DrvNextBand(SURFOBJ* pso, POINTL* pptl) {
    PDEV* pdev = pdevOf(pso);
    if (!pdev || !pptl) {
        if (pdev) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const BOOL sent = DrvSendPage(pso);
    *pptl = POINTL{-1, -1};
    if (!sent) return FALSE;
    if (!posterInProgress(pdev)) return TRUE;

    LAYOUT* L = layoutOf(pdev);
    GetNextPosterPage(L, &L->poster);
    GetPosterCoordinates(pdev, pptl);
    if (pptl->x == -1 || pptl->y == -1) {
        *pptl = POINTL{-1, -1};
        L->poster.columns = 0;
        L->poster.rows = 0;
        return TRUE;
    }
    // The next tile is a physical page of its own.
    static const char kEndPage[] = "EndPage";
    static const char kStartPage[] = "StartPage";
    DevWrite(pdev, kEndPage, DEVWRITE_ENDPAGE);
    DevWrite(pdev, nullptr, DEVWRITE_PDEV);
    DevWrite(pdev, nullptr, DEVWRITE_DEVMODE);
    PDL_SetTranslation(pdev, L);
    const BOOL started = DevWrite(pdev, kStartPage, DEVWRITE_STARTPAGE);
    // Nothing cached on the previous tile is set on this new page.
    resetPageCaches(pdev);
    return started;
}
