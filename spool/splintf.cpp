// The spool interface: the graphics library opens a job here, feeds it the
// typed records of its channel (device snapshot, DEVMODE, document name,
// page boundaries, page content) and ends it; the spool side frames the
// pages, records them for re-ordering where asked and writes the job.
#include <cstring>

#include "config/drvlib.h"
#include "config/drvmem.h"
#include "config/modelcache.h"
#include "config/oem.h"
#include "shared/imaging/halftone.h"
#include "shared/records/pdev.h"
#include "shared/imaging/xfers.h"
#include "spool/sortfile.h"
#include "spool/spl.h"
#include "spool/spoolout.h"
#include "spool/watermark.h"
#include "winspool.h"

// The snapshot is the graphics library's device record byte for byte.
static_assert(SNAP_SIZE == PDEV_SIZE);
static_assert(SNAP_HPRINTER == offsetof(PDEV, hPrinter));
static_assert(SNAP_PAPERFORMAT == offsetof(PDEV, paperFormat));
static_assert(SNAP_XLCLASSLEVEL == offsetof(PDEV, xlClassLevel));
static_assert(SNAP_CHARBOLDVALUE == offsetof(PDEV, charBoldValue));
static_assert(SNAP_CHARBOLDVALUE + 4 == offsetof(PDEV, charShear));
static_assert(SNAP_CHARBOLDVALUE + 12 == offsetof(PDEV, charScale));
static_assert(SNAP_JOBFLAGS == offsetof(PDEV, jobFlags));
static_assert(SNAP_PAGECOUNT == offsetof(PDEV, pageCount));
static_assert(SNAP_PDLCOMMENTLEVEL == offsetof(PDEV, pdlCommentLevel));
static_assert(SNAP_CBCMDBUF == offsetof(PDEV, cbCmdBuf));
static_assert(SNAP_CHARANGLE == offsetof(PDEV, charAngle));
static_assert(SNAP_COLORSPACE == offsetof(PDEV, colorSpace));
static_assert(SNAP_BRUSHSOURCE == offsetof(PDEV, brushSource));
static_assert(SNAP_PENSOURCE == offsetof(PDEV, penSource));
static_assert(SNAP_BRUSHCOLOR == offsetof(PDEV, brushColor));
static_assert(SNAP_PENCOLOR == offsetof(PDEV, penColor));
static_assert(SNAP_VALIDFLAGS == offsetof(PDEV, validFlags));
static_assert(SNAP_COLORTABLE == offsetof(PDEV, colorTable));
static_assert(SNAP_COLORINDEX == offsetof(PDEV, colorIndex));
static_assert(SNAP_OBJECTTYPE == offsetof(PDEV, objectType));
static_assert(SNAP_PATTERNID == offsetof(PDEV, patternId));
static_assert(SNAP_LAYOUT == offsetof(PDEV, layout));

namespace {

constexpr DWORD kLongNameBytes = 522;  // a printer name of up to 260 characters

// ---- blocks -------------------------------------------------------------------------------

void freeLockedBlock(HGLOBAL* h) {
    DRVMEM_Release(*h);
    *h = 0;
}

DRVDEVMODE* devmodeOf(UMPDDATA* umpd) { return umpd ? XL_DevMode(umpd) : nullptr; }

// Releases the job's DEVMODE copy with the long name it owns.
void releaseDevmode(UMPDDATA* umpd) {
    DRVDEVMODE* dm = devmodeOf(umpd);
    if (dm) ENV_FreeLongPrinterName(dm);
    freeLockedBlock(&umpd->devmode);
}

LAYOUT* layoutOf(UMPDDATA* umpd) { return reinterpret_cast<LAYOUT*>(umpd->layout); }
LONG sortWord(UMPDDATA* umpd) { return layoutOf(umpd)->layoutInfo.layoutMode; }
bool isMono(const DRVDEVMODE* dm) { return !(dm->emulation & SPL_EMU_COLOR); }
bool objectMode(const DRVDEVMODE* dm) { return dm && (dm->emulation & SPL_EMU_OBJECTS); }

bool aborted(const SPLJOBDATA* job) { return job && (job->spoolState & SPLSTATE_ABORTED); }

// The plug-in session values live in the job between the hooks: every new
// DEVMODE copy starts without them.
void putSessions(const SPLJOBDATA* job, DRVDEVMODE* dm) {
    dm->oemSession = job->oemSession;
    dm->oemSavedSession = job->oemSavedSession;
    dm->oemTable = job->oemTable;
}

void saveSessions(SPLJOBDATA* job, const DRVDEVMODE* dm) {
    job->oemSession = dm->oemSession;
    job->oemSavedSession = dm->oemSavedSession;
    job->oemTable = dm->oemTable;
}

// The common prologue of the page and document entry points.
void refresh(SPLJOBDATA* job, HANDLE hJob, UMPDDATA* umpd, DRVDEVMODE* dm) {
    umpd->job = hJob;
    SplUpdateUMlpDev(umpd, job);
    dm->hPrinter = job->hPrinter;
    umpd->hPrinter = dm->hPrinter;
    ENV_SetCustDataRef(dm);
}

void snapCopy(void* dst, const BYTE* snap, DWORD offset, size_t bytes) { std::memcpy(dst, snap + offset, bytes); }

// ---- records --------------------------------------------------------------------------------

// Record type 2: the job's own DEVMODE copy. It keeps nothing of the sender's
// run-time references; it names this job's record and carries its own long
// name, so that every block it refers to is this library's.
BOOL storeDevmode(SPLJOBDATA* job, UMPDDATA* umpd, HGLOBAL hUmpd, const BYTE* payload, DWORD length) {
    releaseDevmode(umpd);
    if (length < DRVDM_PRIVATESIZE) return FALSE;
    WORD size = 0, extra = 0;
    std::memcpy(&size, payload + offsetof(DEVMODEW, dmSize), sizeof size);
    std::memcpy(&extra, payload + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
    DWORD stated = (DWORD)size + extra;
    if (stated < DRVDM_PRIVATESIZE || stated > length) return FALSE;
    if (!ENV_IsDriverDevmode(reinterpret_cast<const DEVMODEW*>(payload))) return FALSE;

    HGLOBAL h;
    void* p = DRVMEM_AllocLocked(stated, &h);
    if (!h) return FALSE;
    auto* dm = static_cast<DRVDEVMODE*>(p);
    std::memcpy(dm, payload, stated);
    ClearReferences(dm);
    dm->hPrinter = job->hPrinter;
    dm->jobState = hUmpd;
    if (!UMPD_AttachLongPrinterName(job->hPrinter, dm)) {
        ENV_FreeLongPrinterName(dm);
        freeLockedBlock(&h);
        return FALSE;
    }
    dm->hJobName = job->hDocName;
    umpd->devmode = h;
    return TRUE;
}

// Record type 8: the document name, UTF-16 without terminator.
BOOL storeDocName(SPLJOBDATA* job, UMPDDATA* umpd, const BYTE* payload, DWORD length) {
    DWORD chars = length / 2;
    StoreJobName(umpd, reinterpret_cast<LPCWSTR>(payload), chars);
    DRVMEM_FreeSlot(&job->hDocName);
    DRVDEVMODE* dm = devmodeOf(umpd);
    if (dm) dm->hJobName = 0;
    HGLOBAL h;
    auto* name = static_cast<BYTE*>(DRVMEM_AllocLocked(((SIZE_T)chars + 1) * sizeof(WCHAR), &h));
    if (!name) return FALSE;
    std::memcpy(name, payload, (size_t)chars * sizeof(WCHAR));
    GlobalUnlock(h);
    job->hDocName = h;
    if (dm) dm->hJobName = h;
    return TRUE;
}

// Record type 100 in drawing-object mode.
BOOL writeObjects(SPLJOBDATA* job, UMPDDATA* umpd, const BYTE* payload, DWORD length, LPDWORD written) {
    SORTINFO* si = SORT_Info(umpd);
    if (sortWord(umpd) && si && (si->sortState & SORTSTATE_STARTED)) return SORTRecordWrite(umpd, payload, length);
    DWORD taken = 0;
    DWORD n = QLMJOB_WriteObjects(job->objectWriter, payload, length, &taken);
    if (written) *written = n;
    return n == length;
}

// Page content: the job's own printer handle is the one written to.
BOOL writePageData(SPLJOBDATA* job, UMPDDATA* umpd, const BYTE* payload, DWORD length, LPDWORD written) {
    DRVDEVMODE* dm = devmodeOf(umpd);
    if (dm) dm->hPrinter = job->hPrinter;
    umpd->hPrinter = job->hPrinter;
    // An aborted job writes nothing more.
    if (aborted(job)) {
        if (written) *written = 0;
        return FALSE;
    }
    if (objectMode(dm)) {
        if (written) *written = length;
        return TRUE;
    }
    BOOL ok = DevWrite(umpd, payload, (LONG)length);
    if (written) *written = ok ? length : 0;
    return TRUE;
}

// What a job releases at its creation's failure and at its close.
// The watermark font's download and removal; a recorded job keeps them in
// sections of their own.
LONG wmDownload(UMPDDATA* umpd) {
    const BOOL recording = SORT_IsRecording(umpd);
    if (recording) SORTWriteTags(umpd, SORTTAG_WMHEADER);
    LONG loaded = DownloadWaterMarkFont(umpd);
    if (recording) SORTWriteTags(umpd, SORTTAG_ENDSECTION);
    return loaded;
}

void wmDelete(UMPDDATA* umpd) {
    const BOOL recording = SORT_IsRecording(umpd);
    if (recording) SORTWriteTags(umpd, SORTTAG_WMFOOTER);
    DeleteWaterMarkFont(umpd);
    if (recording) SORTWriteTags(umpd, SORTTAG_ENDSECTION);
}

void releaseUmpd(UMPDDATA* umpd, HGLOBAL* hUmpd) {
    if (!umpd) return;
    INS_DropCurrent(umpd);
    _ClearInsertPages(&umpd->insertList);
    FreeXfers(&umpd->xferRed, &umpd->xferGreen, &umpd->xferBlue);
    releaseDevmode(umpd);
    DRVMEM_FreeSlot(&umpd->cmdBuf);
    if (umpd->sortInfo) SORTAbortJob(umpd);
    DRVMEM_FreeSlot(&umpd->sortInfo);
    WM_FreeJobState(umpd);
    if (umpd->dithers) umpd->dithers = DRVHT_DeleteDithers(umpd->dithers);
    freeLockedBlock(hUmpd);
}

}  // namespace

// ---- the job records ------------------------------------------------------------------------

SPLJOBDATA* SPL_Job(HANDLE hJob) {
    if (!hJob || GlobalSize(hJob) != SPLJOBDATA_SIZE) return nullptr;
    return static_cast<SPLJOBDATA*>(XL_Block(hJob));
}

UMPDDATA* SPL_Umpd(SPLJOBDATA* job) {
    if (!job || !job->umpd || GlobalSize(job->umpd) != UMPDDATA_SIZE) return nullptr;
    return static_cast<UMPDDATA*>(XL_Block(job->umpd));
}

BOOL ValidPrinterHandle(HANDLE hPrinter) {
    if (!hPrinter) return FALSE;
    LPBYTE info = DRVLIB_GetPrinter(hPrinter, 1);
    if (!info) return FALSE;
    DRVLIB_FreeBlock(info);
    return TRUE;
}

HGLOBAL CreateUMPDDev(void) {
    HGLOBAL h;
    void* p = DRVMEM_AllocLocked(UMPDDATA_SIZE, &h);
    if (!h) return 0;
    auto* umpd = static_cast<UMPDDATA*>(p);
    SetPaperInfoToUnknown(reinterpret_cast<PAPERSELINFO*>(umpd->lastPSI));
    // No layout until the first snapshot brings one.
    layoutOf(umpd)->nupCount = -1;
    if (!DRVENG_Enable(umpd) || !DRVENG_StartJob(umpd)) {
        freeLockedBlock(&h);
        return 0;
    }
    return h;
}

void SplUpdateUMlpDev(UMPDDATA* umpd, SPLJOBDATA* job) {
    umpd->pageFlags = job->pageFlags;
    if (job->nupSeeded) layoutOf(umpd)->nupCount = job->nupCount;
}

void SplUpdateUMData(SPLJOBDATA* job, UMPDDATA* umpd) {
    job->pageFlags = umpd->pageFlags;
    if (job->nupSeeded) job->nupCount = layoutOf(umpd)->nupCount;
}

BOOL UMPD_AttachLongPrinterName(HANDLE hPrinter, DRVDEVMODE* pdm) {
    HGLOBAL h;
    void* p = DRVMEM_AllocLocked(kLongNameBytes, &h);
    if (!h) return FALSE;
    auto* name = static_cast<LPWSTR>(p);
    BOOL ok = GetPrinterName(hPrinter, name, kLongNameBytes / sizeof(WCHAR));
    if (ok) ok = ENV_AttachLongPrinterName(pdm, name);
    freeLockedBlock(&h);
    return ok;
}

BOOL CopyDeviceInfo(HANDLE hPrinter, UMPDDATA* umpd, const BYTE* snap, DWORD length) {
    if (!umpd || !snap || length != SNAP_SIZE) return FALSE;
    releaseDevmode(umpd);
    snapCopy(&umpd->charBoldValue, snap, SNAP_CHARBOLDVALUE, 4);
    snapCopy(umpd->charShear, snap, SNAP_CHARBOLDVALUE + 4, 8);
    snapCopy(umpd->charScale, snap, SNAP_CHARBOLDVALUE + 12, 8);
    // A write failure latched here stays latched for the job.
    DWORD flags = 0;
    snapCopy(&flags, snap, SNAP_JOBFLAGS, 4);
    umpd->jobFlags = flags | (umpd->jobFlags & UMPD_WRITEFAILED);
    snapCopy(&umpd->hPrinter, snap, SNAP_HPRINTER, 4);
    snapCopy(umpd->paperFormat, snap, SNAP_PAPERFORMAT, 40);
    snapCopy(&umpd->pageCount, snap, SNAP_PAGECOUNT, 4);
    snapCopy(&umpd->patternId, snap, SNAP_PATTERNID, 2);
    snapCopy(&umpd->colorIndex, snap, SNAP_COLORINDEX, 2);
    snapCopy(&umpd->objectType, snap, SNAP_OBJECTTYPE, 1);
    snapCopy(&umpd->validFlags, snap, SNAP_VALIDFLAGS, 4);
    snapCopy(&umpd->pdlCommentLevel, snap, SNAP_PDLCOMMENTLEVEL, 1);
    // The sender's pending command bytes are not in the snapshot, so none
    // are pending here.
    umpd->cbCmdBuf = 0;
    snapCopy(&umpd->charAngle, snap, SNAP_CHARANGLE, 4);
    snapCopy(&umpd->colorSpace, snap, SNAP_COLORSPACE, 1);
    snapCopy(&umpd->brushSource, snap, SNAP_BRUSHSOURCE, 1);
    snapCopy(&umpd->brushColor, snap, SNAP_BRUSHCOLOR, 4);
    snapCopy(&umpd->penSource, snap, SNAP_PENSOURCE, 1);
    snapCopy(&umpd->penColor, snap, SNAP_PENCOLOR, 4);
    snapCopy(&umpd->xlClassLevel, snap, SNAP_XLCLASSLEVEL, 4);
    snapCopy(umpd->colorTable, snap, SNAP_COLORTABLE, 12);

    LAYOUT layout;
    snapCopy(&layout, snap, SNAP_LAYOUT, sizeof layout);
    // A count of 0 means one page per sheet, as the layout's start does: no
    // N-up position is ever taken modulo 0.
    if (layout.nupCount == 0) layout.nupCount = 1;
    CopyLayout(layoutOf(umpd), &layout);

    // The job's persistent N-up count starts from the first snapshot's.
    SPLJOBDATA* job = SPL_Job(umpd->job);
    if (job && !job->nupSeeded) {
        job->nupCount = layoutOf(umpd)->nupCount;
        job->nupSeeded = 1;
    }
    return TRUE;
}

// ---- output -----------------------------------------------------------------------------------

BOOL DevWrite(UMPDDATA* umpd, LPCVOID data, LONG length) {
    if (length == 0) return TRUE;
    if (!umpd || !data || length < 0) return FALSE;
    if (umpd->jobFlags & UMPD_WRITEFAILED) return FALSE;
    if (aborted(SPL_Job(umpd->job))) return FALSE;
    SORTINFO* si = SORT_Info(umpd);
    if (sortWord(umpd) && si && (si->sortState & SORTSTATE_RECORDING))
        return SORTRecordWrite(umpd, data, (DWORD)length);
    // The spooler may take fewer bytes than offered and still succeed: the
    // rest is offered again until a call makes no progress.
    const BYTE* p = static_cast<const BYTE*>(data);
    DWORD left = (DWORD)length;
    while (left) {
        DWORD written = 0;
        if (!WritePrinter(umpd->hPrinter, const_cast<BYTE*>(p), left, &written) || written == 0) {
            umpd->jobFlags |= UMPD_WRITEFAILED;
            return FALSE;
        }
        if (written > left) written = left;
        p += written;
        left -= written;
    }
    return TRUE;
}

DWORD QLMJOB_WriteObjects(HGLOBAL writer, const BYTE* data, DWORD length, DWORD* written) {
    if (written) *written = 0;
    if (!writer || GlobalSize(writer) < sizeof(QLMWRITER)) return 0;
    auto* w = static_cast<const QLMWRITER*>(XL_Block(writer));
    if (!w || !w->callback) return 0;
    DWORD n = 0;
    if (!w->callback(w->context, data, length, &n)) return 0;
    if (written) *written = n;
    return n;
}

BOOL DevWriteQLM(UMPDDATA* umpd, LPCVOID data, DWORD length, WORD kind) {
    DRVDEVMODE* dm = devmodeOf(umpd);
    SPLJOBDATA* job = umpd ? SPL_Job(umpd->job) : nullptr;
    if (!objectMode(dm) || !job) return FALSE;
    ULONGLONG total = (ULONGLONG)length + 6;
    if (total > 0x7FFFFFFFull || (length && !data)) return FALSE;
    HGLOBAL h;
    void* p = DRVMEM_AllocLocked((SIZE_T)total, &h);
    if (!h) return FALSE;
    BYTE* block = static_cast<BYTE*>(p);
    block[0] = (BYTE)kind;
    block[1] = (BYTE)(kind >> 8);
    for (int i = 0; i < 4; i++) block[2 + i] = (BYTE)(length >> (8 * i));
    if (length) std::memcpy(block + 6, data, length);
    BOOL ok;
    SORTINFO* si = SORT_Info(umpd);
    if (si && (si->sortState & SORTSTATE_RECORDING)) {
        ok = SORTRecordWrite(umpd, block, (DWORD)total);
    } else {
        DWORD taken = 0;
        ok = QLMJOB_WriteObjects(job->objectWriter, block, (DWORD)total, &taken) == (DWORD)total;
    }
    freeLockedBlock(&h);
    return ok;
}

BOOL StoreJobName(UMPDDATA* umpd, LPCWSTR name, DWORD chars) { return TRUE; }
BOOL DRVENG_Enable(UMPDDATA* umpd) { return TRUE; }
BOOL DRVENG_StartJob(UMPDDATA* umpd) { return TRUE; }
BOOL DRVENG_FlushPage(UMPDDATA* umpd) { return TRUE; }
BOOL DRVENG_EndJob(UMPDDATA* umpd) { return TRUE; }
BOOL DRVENG_Disable(UMPDDATA* umpd) { return TRUE; }

// ---- exports ------------------------------------------------------------------------------------

HANDLE WINAPI DrvSplStartDoc(HANDLE hPrinter, DWORD mode) {
    if (!ValidPrinterHandle(hPrinter)) return 0;
    HGLOBAL hJob;
    void* p = DRVMEM_AllocLocked(SPLJOBDATA_SIZE, &hJob);
    // The comment level reaches the printer data even when no job can be had.
    WritePDLCommentToReg(hPrinter);
    if (!hJob) return 0;
    auto* job = static_cast<SPLJOBDATA*>(p);
    job->hPrinter = hPrinter;
    job->spoolState = SPLSTATE_CREATED;

    HGLOBAL hUmpd = CreateUMPDDev();
    UMPDDATA* umpd = hUmpd ? static_cast<UMPDDATA*>(XL_Block(hUmpd)) : nullptr;
    if (umpd) {
        job->umpd = hUmpd;
        umpd->job = hJob;
        job->wmFontLoaded = 0;
        job->rotationIndex = 0;
        JT_SetStartTime(&job->jobTimer);
        umpd->cmdBuf = GlobalAlloc(GHND, SPL_CMDBUFSIZE);
        if (umpd->cmdBuf) umpd->sortInfo = GlobalAlloc(GHND, SORTINFO_SIZE);
    }
    if (!umpd || !umpd->cmdBuf || !umpd->sortInfo) {
        releaseUmpd(umpd, &hUmpd);
        freeLockedBlock(&hJob);
        return 0;
    }
    return hJob;
}

BOOL WINAPI DrvSplWritePrinter(HANDLE hJob, LPVOID buffer, DWORD cbBuffer, LPDWORD pcbWritten) {
    if (pcbWritten) *pcbWritten = cbBuffer;
    SPLJOBDATA* job = SPL_Job(hJob);
    if (!job) return TRUE;
    if (!buffer || cbBuffer == 0) return FALSE;
    UMPDDATA* umpd = SPL_Umpd(job);
    if (!umpd) return FALSE;
    umpd->job = hJob;
    const BYTE* block = static_cast<const BYTE*>(buffer);
    const BYTE* payload = block + 1;
    DWORD length = cbBuffer - 1;
    switch (block[0]) {
    case SPLREC_PDEV:
        return CopyDeviceInfo(job->hPrinter, umpd, payload, length);
    case SPLREC_DEVMODE:
        return storeDevmode(job, umpd, job->umpd, payload, length);
    case SPLREC_DOCNAME:
        return storeDocName(job, umpd, payload, length);
    case SPLREC_STARTPAGE:
        return DrvSplStartPage(hJob);
    case SPLREC_ENDPAGE:
        return DrvSplEndPage(hJob);
    case SPLREC_QLMOBJECTS:
        if (objectMode(devmodeOf(umpd))) {
            if (aborted(job)) return FALSE;
            return writeObjects(job, umpd, payload, length, pcbWritten);
        }
        return writePageData(job, umpd, payload, length, pcbWritten);
    default:
        return writePageData(job, umpd, payload, length, pcbWritten);
    }
}

BOOL WINAPI DrvSplStartPage(HANDLE hJob) {
    SPLJOBDATA* job = SPL_Job(hJob);
    UMPDDATA* umpd = SPL_Umpd(job);
    DRVDEVMODE* dm = devmodeOf(umpd);
    if (!dm) return TRUE;
    if (aborted(job)) return FALSE;
    // Once the job's output has failed, no page can start.
    if (SPL_OutputFailed(umpd)) return FALSE;
    refresh(job, hJob, umpd, dm);
    RetrieveDeviceInfo(dm, 0);
    if (isMono(dm) && !umpd->dithers) umpd->dithers = DRVHT_CreateDithers(dm);

    dm->dm.dmPrintQuality = dm->dm.dmYResolution;
    dm->hJobName = job->hDocName;
    LPVOID name = job->hDocName ? GlobalLock(job->hDocName) : nullptr;
    if (!(job->spoolState & SPLSTATE_STARTED)) {
        job->spoolState |= SPLSTATE_STARTED;
        WORD started = _OEMStartDoc(dm, name);
        if (name) GlobalUnlock(job->hDocName);
        // The plug-in's job table is kept at once, so that an abort reaches
        // the plug-in that just refused the document.
        saveSessions(job, dm);
        job->oemHeld = dm->oemTable != 0;
        if (started != 1) {
            DrvSplAbort(hJob);
            return FALSE;
        }
        if (isMono(dm)) {
            BYTE *red = nullptr, *green = nullptr, *blue = nullptr;
            if (!AllocXfers(&umpd->xferRed, &umpd->xferGreen, &umpd->xferBlue) ||
                !XFERS_Tables(umpd->xferRed, &red, &green, &blue)) {
                DrvSplAbort(hJob);
                return FALSE;
            }
            InitializeXfers(dm, red, green, blue);
        }
        saveSessions(job, dm);
        if (sortWord(umpd) && !SORTStartJob(umpd)) {
            DrvSplAbort(hJob);
            return FALSE;
        }
        INS_DropCurrent(umpd);
        umpd->sheetFlags = 0;
        umpd->pageFlags &= (BYTE)~(PAGEF_OPEN | PAGEF_JOBHEADERS);
        umpd->subpageCount = 0;
        umpd->subpagesWritten = 0;
    } else if (name) {
        GlobalUnlock(job->hDocName);
    }

    LAYOUT* layout = layoutOf(umpd);
    if (layout->nupCount >= 0) {
        job->rotationIndex = layout->rotationIndex;
        if (umpd->pageCount == 0) {
            InitSubPages(umpd);
            umpd->subpageCount = 0;
            umpd->subpagesWritten = 0;
        }
        NewSubPage(umpd);
    }
    putSessions(job, dm);
    WriteHeaders(umpd);
    SplUpdateUMData(job, umpd);
    // A page whose headers did not reach the printer (or the recording) must
    // not be drawn on: the graphics side would write its content unframed.
    return !SPL_OutputFailed(umpd);
}

BOOL WINAPI DrvSplEndPage(HANDLE hJob) {
    SPLJOBDATA* job = SPL_Job(hJob);
    UMPDDATA* umpd = SPL_Umpd(job);
    DRVDEVMODE* dm = devmodeOf(umpd);
    if (!dm) return TRUE;
    if (aborted(job)) return FALSE;
    refresh(job, hJob, umpd, dm);
    RetrieveDeviceInfo(dm, 0);

    // The watermark goes after the page content and before its footer.
    if (DoingWaterMarks(umpd) && (umpd->pageFlags & PAGEF_OPEN)) {
        putSessions(job, dm);
        if (WM_RefreshFont(umpd, &job->rotationIndex, WM_IsRefreshable(umpd))) {
            if (job->wmFontLoaded) wmDelete(umpd);
            job->wmFontLoaded = 0;
        }
        if (!job->wmFontLoaded) job->wmFontLoaded = wmDownload(umpd);
        if (job->wmFontLoaded) DrawWaterMark(umpd);
    }
    WORD language = dm->emulation & 0xF;
    if (language == 4 || language == 8) WritePageFooter(umpd);
    DRVENG_FlushPage(umpd);
    umpd->pageFlags &= (BYTE)~PAGEF_OPEN;
    SplUpdateUMData(job, umpd);
    return !SPL_OutputFailed(umpd);
}

BOOL WINAPI DrvSplEndDoc(HANDLE hJob) {
    SPLJOBDATA* job = SPL_Job(hJob);
    if (!job) return FALSE;
    UMPDDATA* umpd = SPL_Umpd(job);
    if (job->spoolState & SPLSTATE_ENDED) return !(umpd && SPL_OutputFailed(umpd));
    DRVDEVMODE* dm = devmodeOf(umpd);
    if (!dm || aborted(job)) {
        // Nothing can be written: only the sort files go.
        if (umpd && umpd->sortInfo) SORTAbortJob(umpd);
        job->spoolState |= SPLSTATE_ENDED;
        return aborted(job) ? FALSE : TRUE;
    }
    refresh(job, hJob, umpd, dm);
    putSessions(job, dm);
    if (umpd->pageFlags & PAGEF_JOBHEADERS) WriteJobCleanUp(umpd);
    if (job->wmFontLoaded) {
        wmDelete(umpd);
        job->wmFontLoaded = 0;
    }
    if (umpd->pageFlags & PAGEF_JOBHEADERS) {
        WriteDocFooter(umpd);
        WriteJobFooter(umpd);
    }
    SplUpdateUMData(job, umpd);
    _OEMEndDoc(dm);
    saveSessions(job, dm);
    job->oemHeld = 0;
    job->spoolState |= SPLSTATE_ENDED;
    // A job whose output failed (a spooler write, a write to the recording,
    // or the replay) fails the document; the engine is ended all the same.
    BOOL ok = sortWord(umpd) ? SORTEndJob(umpd) : TRUE;
    DRVENG_EndJob(umpd);
    DRVENG_Disable(umpd);
    return ok && !SPL_OutputFailed(umpd);
}

void WINAPI DrvSplAbort(HANDLE hJob) {
    SPLJOBDATA* job = SPL_Job(hJob);
    if (!job) return;
    UMPDDATA* umpd = SPL_Umpd(job);
    DRVDEVMODE* dm = devmodeOf(umpd);
    if (dm) {
        putSessions(job, dm);
        _OEMAbortDoc(dm);
        saveSessions(job, dm);
        job->oemHeld = 0;
    }
    if (umpd && sortWord(umpd)) SORTAbortJob(umpd);
    job->spoolState |= SPLSTATE_ABORTED;
}

void WINAPI DrvSplClose(HANDLE hJob) {
    SPLJOBDATA* job = SPL_Job(hJob);
    if (!job) return;
    // A started job closed without its end is given up: the plug-in hears
    // of it and the sort files go.
    if ((job->spoolState & SPLSTATE_STARTED) && !(job->spoolState & (SPLSTATE_ENDED | SPLSTATE_ABORTED)))
        DrvSplAbort(hJob);
    // A plug-in table the job still holds (no DEVMODE copy was left to end
    // it with) is released here.
    if (job->oemHeld && job->oemTable) FreeFunctionTable(job->oemTable, FALSE);
    job->oemHeld = 0;
    job->oemTable = 0;
    UMPDDATA* umpd = SPL_Umpd(job);
    HGLOBAL hUmpd = job->umpd;
    releaseUmpd(umpd, &hUmpd);
    job->umpd = 0;
    JT_ShowEndTime(&job->jobTimer, job->hDocName);
    DRVMEM_FreeSlot(&job->hDocName);
    HGLOBAL h = hJob;
    freeLockedBlock(&h);
}

BOOL WINAPI PDLDeviceWrite(DRVDEVMODE* pdm, const BYTE* data, int length) {
    if (!pdm || !data || length <= 0 || !pdm->jobState) return FALSE;
    HGLOBAL h = pdm->jobState;
    if (GlobalSize(h) != UMPDDATA_SIZE) return FALSE;
    auto* umpd = static_cast<UMPDDATA*>(XL_Block(h));
    // Only a job record whose own DEVMODE copy names it back is a job.
    DRVDEVMODE* copy = devmodeOf(umpd);
    if (!copy || copy->jobState != h) return FALSE;
    return DevWrite(umpd, data, length);
}
