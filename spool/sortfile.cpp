// The sort files of a re-ordered job: recording the output with its section
// tags, and copying byte ranges of the recording back to the spooler.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/windisk.h"
#include "spool/sortfile.h"
#include "spool/spoolout.h"
#include "winspool.h"

namespace {

// Each started job takes the next number; after 10000 the numbers start
// again at 0. Jobs of one process may start at the same moment.
std::atomic<WORD> SortCount{0};

WORD takeSortNumber() {
    WORD n = SortCount.load();
    while (!SortCount.compare_exchange_weak(n, (WORD)(n < SORT_MAXFILENUMBER ? n + 1 : 0))) {
    }
    return n;
}

const char* tagComment(DWORD tag) {
    switch (tag) {
    case SORTTAG_ENDSECTION: return "End of Section";
    case SORTTAG_JOBHEADER: return "Job Header info 0x%x";
    case SORTTAG_JOBFOOTER: return "Job Footer info 0x%x";
    case SORTTAG_SHEET: return "Sheet info 0x%x";
    case SORTTAG_PAGEHEADER: return "Page Header info 0x%x";
    case SORTTAG_PAGEFOOTER: return "Page Footer info 0x%x";
    case SORTTAG_SUBPAGE: return "Subpage info 0x%x";
    case SORTTAG_SUBPAGEORIGIN: return "Subpage Origin info 0x%x";
    case SORTTAG_WMHEADER: return "Watermark Header info 0x%x";
    case SORTTAG_WMFOOTER: return "Watermark Footer info 0x%x";
    default: return nullptr;
    }
}

// The sort file name of a number: "<dir>\<prefix><number>.SRT".
void buildName(WCHAR* out, LPCWSTR dir, LPCWSTR prefix, WORD number) {
    WCHAR name[32];
    wsprintfW(name, u"%s%04d.%s", prefix, (int)number, u"SRT");
    size_t dl = (size_t)lstrlenW(dir), nl = (size_t)lstrlenW(name);
    if (dl + 1 + nl > SORT_NAMECHARS - 1) dl = SORT_NAMECHARS - 2 - nl;
    std::memcpy(out, dir, dl * sizeof(WCHAR));
    out[dl] = u'\\';
    std::memcpy(out + dl + 1, name, (nl + 1) * sizeof(WCHAR));
}

// A new file of our own: never an existing file and never through a
// symbolic link (CREATE_NEW), open to the user printing alone from the
// moment it exists.
HANDLE createPrivate(LPCWSTR name) {
    HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, PLAT_OwnerOnlySecurity(), CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, 0);
    return h == INVALID_HANDLE_VALUE ? 0 : h;
}

// The current position of the data file; 64 bits wide so that a file past
// 4 GiB is noticed.
ULONGLONG filePosition(HANDLE h) {
    LONG high = 0;
    DWORD low = SetFilePointer(h, 0, &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return ~0ull;
    return ((ULONGLONG)(DWORD)high << 32) | low;
}

// A recording that cannot be replayed whole fails the job's output.
BOOL recordingFailed(UMPDDATA* umpd) {
    umpd->jobFlags |= UMPD_WRITEFAILED;
    return FALSE;
}

}  // namespace

SORTINFO* SORT_Info(UMPDDATA* umpd) {
    if (!umpd || !umpd->sortInfo) return nullptr;
    return static_cast<SORTINFO*>(XL_Block(umpd->sortInfo));
}

BOOL SORT_IsRecording(UMPDDATA* umpd) {
    SORTINFO* si = SORT_Info(umpd);
    return si && SPL_SortWord(umpd) != 0 && (si->sortState & SORTSTATE_STARTED);
}

// ---- temporary directory ------------------------------------------------------------

BOOL IsValidTmpDriveA(LPCSTR path) {
    if (!path || !path[0] || !path[1] || !path[2]) return FALSE;
    CHAR root[4] = {path[0], path[1], path[2], 0};
    switch (GetDriveTypeA(root)) {
    case DRIVE_REMOVABLE:
    case DRIVE_FIXED:
    case DRIVE_REMOTE:
    case DRIVE_RAMDISK: break;
    default: return FALSE;
    }
    DWORD a, b, c, d;
    return GetDiskFreeSpaceA(root, &a, &b, &c, &d);
}

BOOL IsValidTmpDriveW(LPCWSTR path) {
    CHAR ansi[SORT_NAMECHARS + 1] = {};
    if (!path) return FALSE;
    WideCharToMultiByte(CP_ACP, 0, path, -1, ansi, SORT_NAMECHARS, nullptr, nullptr);
    ansi[SORT_NAMECHARS] = 0;
    return IsValidTmpDriveA(ansi);
}

DWORD DRVLIB_GetTempPathW(DWORD cch, LPWSTR buffer) {
    DWORD n = GetTempPathW(cch, buffer);
    if (n == 0 || n > cch) return n;
    if (!IsValidTmpDriveW(buffer)) {
        n = GetWindowsDirectoryW(buffer, cch);
        if (n == 0 || n > cch) return n;
    }
    if (n > 0 && (buffer[n - 1] == u'\\' || buffer[n - 1] == u'/')) buffer[--n] = 0;
    return n;
}

// ---- files ----------------------------------------------------------------------------

HANDLE SORTOpenFile(LPCWSTR name) {
    HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    return h == INVALID_HANDLE_VALUE ? 0 : h;
}

void SORTCloseFile(HANDLE h) {
    if (h) CloseHandle(h);
}

void SORTRewindFile(HANDLE h) {
    if (h) SORTSeek(h, 0);
}

// Offsets run to 4 GiB: the distance goes with its high word, never as one
// signed 32-bit number (which the platform refuses past 2 GiB).
BOOL SORTSeek(HANDLE h, DWORD offset) {
    if (!h) return FALSE;
    LONG high = 0;
    DWORD low = SetFilePointer(h, (LONG)offset, &high, FILE_BEGIN);
    return low != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR;
}

void SORTDeleteFile(LPCWSTR name) {
    if (name && name[0]) DeleteFileW(name);
}

BOOL SORTReadFile(HANDLE h, LPVOID buffer, DWORD* count) {
    DWORD want = *count, got = 0;
    BOOL ok = h && ReadFile(h, buffer, want, &got, nullptr);
    *count = got;
    return ok && got > 0 && got == want;
}

BOOL SORTWriteFile(HANDLE h, LPCVOID buffer, DWORD* count) {
    DWORD want = *count, put = 0;
    *count = 0;
    if (!h) return FALSE;
    BOOL ok = WriteFile(h, buffer, want, &put, nullptr);
    *count = put;
    return ok && put == want;
}

// Both files are created exclusively and kept open from creation: a name
// that already exists (left behind, or planted) is never opened; the next
// number is taken instead. A name is kept only for a file this job created,
// so that removing the job's files never touches another job's.
BOOL SORTCreateFiles(SORTINFO* si) {
    si->dataFileName[0] = 0;
    si->tagFileName[0] = 0;
    WCHAR dir[SORT_NAMECHARS];
    DWORD n = DRVLIB_GetTempPathW(SORT_NAMECHARS, dir);
    if (n == 0 || n > SORT_NAMECHARS) return FALSE;
    // The folder must be there: the files are made in it, not the folder.
    DWORD attr = GetFileAttributesW(dir);
    if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY)) return FALSE;
    for (int attempt = 0; attempt <= SORT_MAXFILENUMBER; attempt++) {
        if (attempt) si->fileNumber = takeSortNumber();
        buildName(si->dataFileName, dir, u"NRXD", si->fileNumber);
        si->hDataFile = createPrivate(si->dataFileName);
        DWORD err = GetLastError();
        if (si->hDataFile) {
            buildName(si->tagFileName, dir, u"NRXT", si->fileNumber);
            si->hTagFile = createPrivate(si->tagFileName);
            if (si->hTagFile) return TRUE;
            err = GetLastError();
            si->tagFileName[0] = 0;
            SORTCloseFile(si->hDataFile);
            si->hDataFile = 0;
            SORTDeleteFile(si->dataFileName);
        }
        si->dataFileName[0] = 0;
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return FALSE;
    }
    return FALSE;
}

// ---- job --------------------------------------------------------------------------------

BOOL SORTStartJob(UMPDDATA* umpd) {
    SORTINFO* si = SORT_Info(umpd);
    if (!si) return FALSE;
    si->recordedSheets = 0;
    si->sortState = SORTSTATE_STARTED;
    si->fileNumber = takeSortNumber();
    if (umpd->pdlCommentLevel > 1) si->commentFlags |= SORTCMT_JOBTAGS;
    si->recordedSubpages = 0;
    si->dataBytes = 0;
    if (!SORTCreateFiles(si)) {
        SORTRemoveFiles(umpd);
        return FALSE;
    }
    return TRUE;
}

BOOL SORTRecordWrite(UMPDDATA* umpd, LPCVOID data, DWORD length) {
    SORTINFO* si = SORT_Info(umpd);
    if (!si || !si->hDataFile || SPL_OutputFailed(umpd)) return FALSE;
    if (length == 0) return TRUE;
    // Tag offsets are 32 bits: a recording past 4 GiB cannot be replayed.
    if (si->dataBytes + length > 0xFFFFFFFFull) return recordingFailed(umpd);
    DWORD count = length;
    BOOL ok = SORTWriteFile(si->hDataFile, data, &count);
    si->dataBytes += count;
    return ok ? TRUE : recordingFailed(umpd);
}

BOOL SORTWriteTags(UMPDDATA* umpd, DWORD tag) {
    SORTINFO* si = SORT_Info(umpd);
    if (!si || !si->hDataFile || !si->hTagFile) return TRUE;
    // Pending command bytes belong to the section before the tag.
    FlushCmdBuf(umpd);
    ULONGLONG pos = filePosition(si->hDataFile);
    const char* comment = tagComment(tag);
    BOOL jobTag = tag == SORTTAG_JOBHEADER || tag == SORTTAG_JOBFOOTER;
    // Recording starts before the job header, which opens the recorded section.
    if (tag == SORTTAG_JOBHEADER) si->sortState |= SORTSTATE_RECORDING;
    char text[64];
    if (tag == SORTTAG_ENDSECTION) {
        if (si->commentFlags & SORTCMT_HEADERPENDING) {
            std::snprintf(text, sizeof text, tagComment(SORTTAG_JOBHEADER), (unsigned)si->headerCommentOffset);
            WriteComment(umpd, text);
            si->commentFlags &= (BYTE)~SORTCMT_HEADERPENDING;
        }
        if (si->commentFlags & SORTCMT_SKIPEND) si->commentFlags &= (BYTE)~SORTCMT_SKIPEND;
        else WriteComment(umpd, comment);
        FlushCmdBuf(umpd);
        pos = filePosition(si->hDataFile);
    } else if (jobTag && !(si->commentFlags & SORTCMT_JOBTAGS)) {
        si->commentFlags |= SORTCMT_SKIPEND;
    } else if (tag == SORTTAG_JOBHEADER) {
        // The PJL job header comes first; the comment follows once the
        // session is open, before the section ends.
        si->commentFlags |= SORTCMT_HEADERPENDING;
        si->headerCommentOffset = (DWORD)pos;
    } else if (comment) {
        std::snprintf(text, sizeof text, comment, (unsigned)pos);
        WriteComment(umpd, text);
        // The job footer's section ends after the session: its end is not
        // marked with a comment.
        if (tag == SORTTAG_JOBFOOTER) si->commentFlags |= SORTCMT_SKIPEND;
    }
    if (tag == SORTTAG_SHEET) si->recordedSheets++;
    if (pos > 0xFFFFFFFFull) return recordingFailed(umpd);
    SORTTAGREC rec{tag, (DWORD)pos};
    DWORD count = sizeof rec;
    return SORTWriteFile(si->hTagFile, &rec, &count) ? TRUE : recordingFailed(umpd);
}

BOOL SORTStoreOriginData(UMPDDATA* umpd, LONG x, LONG y) {
    LAYOUT* lay = SPL_Layout(umpd);
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    SUBPAGEORIGIN o{x,
                    y,
                    pdm ? (LONG)pdm->dm.dmOrientation : 0,
                    lay->centreX,
                    lay->centreY,
                    lay->subpage.printOriginX,
                    lay->subpage.printOriginY,
                    lay->subpage.insetX,
                    lay->subpage.insetY};
    BOOL ok = DevWrite(umpd, &o, sizeof o);
    char text[64];
    std::snprintf(text, sizeof text, "Subpage Origin info preceding %d bytes", (int)sizeof o);
    WriteComment(umpd, text);
    return ok;
}

void SORTRemoveFiles(UMPDDATA* umpd) {
    SORTINFO* si = SORT_Info(umpd);
    if (!si) return;
    SORTCloseFile(si->hDataFile);
    SORTCloseFile(si->hTagFile);
    si->hDataFile = 0;
    si->hTagFile = 0;
    int keep = GetPCLProfileInt(u"DebugFlags", u"KEEPSORT", 0);
    if (!keep) {
        SORTDeleteFile(si->dataFileName);
        SORTDeleteFile(si->tagFileName);
    }
    si->dataFileName[0] = 0;
    si->tagFileName[0] = 0;
}

BOOL SORTPlayBack(UMPDDATA* umpd) {
    SORTINFO* si = SORT_Info(umpd);
    if (!si || !XL_DevMode(umpd) || !(si->sortState & SORTSTATE_ENDED)) return FALSE;
    BOOL ok = FALSE;
    // A recording with a failed write has holes: nothing of it is replayed.
    // A replay that stops part-way, or whose page headers were refused, is a
    // failed job too.
    if (!SPL_OutputFailed(umpd)) {
        SORTRewindFile(si->hDataFile);
        SORTRewindFile(si->hTagFile);
        for (LONG& v : umpd->lastPSI) v = -1;
        ok = SortPrintJob(umpd, si->recordedSheets, SPL_Layout(umpd)->nupCount) && !SPL_OutputFailed(umpd);
    }
    SORTRemoveFiles(umpd);
    return ok;
}

BOOL SORTEndJob(UMPDDATA* umpd) {
    SORTINFO* si = SORT_Info(umpd);
    if (!si) return TRUE;
    if (si->sortState & SORTSTATE_STARTED) {
        si->sortState = SORTSTATE_ENDED | SORTSTATE_PLAYBACK;
        return SORTPlayBack(umpd);
    }
    SORTRemoveFiles(umpd);
    return TRUE;
}

BOOL SORTAbortJob(UMPDDATA* umpd) {
    if (!SORT_Info(umpd)) return FALSE;
    SORTRemoveFiles(umpd);
    return TRUE;
}

// ---- playback copying ---------------------------------------------------------------------

BOOL SORTReadWrite(UMPDDATA* umpd, HANDLE h, BYTE* buffer, DWORD* chunk, DWORD* remaining) {
    DWORD n = *chunk;
    if (!SORTReadFile(h, buffer, &n)) return FALSE;
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    if (pdm && (pdm->emulation & 0x4000)) return SORTWriteQLMObject(umpd, h, buffer, n, remaining);
    DWORD written = 0;
    if (WritePrinter(umpd->hPrinter, buffer, n, &written) && written == n) return TRUE;
    umpd->jobFlags |= UMPD_WRITEFAILED;
    return FALSE;
}

BOOL SORTWriteBlock(UMPDDATA* umpd, HANDLE h, BYTE* buffer, DWORD size) {
    DWORD remaining = size;
    while (remaining > 0) {
        DWORD chunk = remaining < 4096 ? remaining : 4096;
        remaining -= chunk;
        if (!SORTReadWrite(umpd, h, buffer, &chunk, &remaining)) return FALSE;
    }
    return TRUE;
}

BOOL WriteBlock(UMPDDATA* umpd, HANDLE h, DWORD offset, DWORD size) {
    if (size == 0) return TRUE;
    if (!SORTSeek(h, offset)) return FALSE;
    // One buffer per call: jobs replaying at the same time share nothing.
    BYTE buf[4096];
    return SORTWriteBlock(umpd, h, buf, size);
}

// Drawing objects go to the job's object writer. An object cut by the
// chunk boundary is completed from the file and handed over whole; the bytes
// read ahead no longer count as remaining.
BOOL SORTWriteQLMObject(UMPDDATA* umpd, HANDLE h, BYTE* chunk, DWORD length, DWORD* remaining) {
    SPLJOBDATA* job = umpd ? SPL_Job(umpd->job) : nullptr;
    if (!job) return FALSE;
    DWORD taken = 0;
    QLMJOB_WriteObjects(job->objectWriter, chunk, length, &taken);
    if (taken >= length) return TRUE;
    DWORD have = length - taken;
    BYTE hdrBuf[6];
    DWORD inHdr = have < 6 ? have : 6;
    std::memcpy(hdrBuf, chunk + taken, inHdr);
    if (inHdr < 6) {
        DWORD more = 6 - inHdr;
        if (more > *remaining || !SORTReadFile(h, hdrBuf + inHdr, &more)) return FALSE;
        *remaining -= more;
    }
    DWORD objLen;
    std::memcpy(&objLen, hdrBuf + 2, 4);
    ULONGLONG total = (ULONGLONG)objLen + 6;
    if (total > 0x7FFFFFFFull || total < have) return FALSE;
    HGLOBAL hb = GlobalAlloc(GHND, (SIZE_T)total);
    BYTE* block = hb ? static_cast<BYTE*>(GlobalLock(hb)) : nullptr;
    if (!block) {
        if (hb) GlobalFree(hb);
        return FALSE;
    }
    std::memcpy(block, hdrBuf, 6);
    DWORD filled = 6;
    if (have > 6) {
        std::memcpy(block + 6, chunk + taken + 6, have - 6);
        filled = have;
    }
    BOOL ok = TRUE;
    DWORD rest = (DWORD)total - filled;
    if (rest) {
        DWORD n = rest;
        ok = rest <= *remaining && SORTReadFile(h, block + filled, &n);
        if (ok) *remaining -= rest;
    }
    DWORD written = 0;
    if (ok) ok = QLMJOB_WriteObjects(job->objectWriter, block, (DWORD)total, &written) && written == total;
    GlobalUnlock(hb);
    GlobalFree(hb);
    return ok;
}

BOOL SORTWritePSI(UMPDDATA* umpd, PAPERSELINFO* psi, LONG insType) {
    if (psi) PDL_ResendPageHeader(umpd, psi, 0);
    WritePageType(umpd, insType);
    return TRUE;
}
