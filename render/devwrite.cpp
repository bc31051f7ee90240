// The graphics library's one exit: page content is gathered in the PDEV's
// output buffer and written to the spooler (or, for a re-ordered job, handed
// to the spool side); control information goes to the spool side as typed
// records through its DrvSplWritePrinter.
#if !defined(NARVO_SPL)

#include <cstring>

#include "shared/records/splrec.h"
#include "shared/pclxl/xlwriter.h"
#include "winspool.h"

// The spool side's record entry, imported from the spool library.
extern "C" BOOL WINAPI DrvSplWritePrinter(HANDLE hJob, LPVOID buffer, DWORD cbBuffer, LPDWORD pcbWritten);

namespace {

// The target is the spool job handle, not the printer handle. The written count is dropped, so
// callers see only the BOOL that DrvSplWritePrinter returned.
BOOL splWrite(PDEV* pdev, LPVOID block, DWORD size) {
    DWORD written = 0;
    return DrvSplWritePrinter(pdev->hSplJob, block, size, &written);
}

BOOL sendRecord(PDEV* pdev, BYTE type, LPCVOID data, DWORD length) {
    return WriteData(pdev, type, pdev->hPrinter, data, length);
}

// Zeroes the DEVMODE's references that only mean something in this
// process (blocks, tables, the job record), keeping hPrinter.
void clearRunTimeReferences(DRVDEVMODE* dm) {
    dm->jobState = 0;
    dm->fontSubOpen = 0;
    dm->fontSubDeviceCount = 0;
    dm->fontSubHostCount = 0;
    dm->fontSubDeviceNames = 0;
    dm->fontSubHostNames = 0;
    dm->fontSubMap = 0;
    dm->custData = 0;
    dm->fontSubTable = 0;
    dm->hJobName = 0;
    dm->hCfgInfo = 0;
    dm->oemSession = 0;
    dm->oemTable = 0;
    dm->oemSavedSession = 0;
    dm->longPrinterName = 0;
    dm->origDevmode = 0;
}

// Record 2 carries a copy of the DEVMODE with its run-time references
// cleared: the spool side must never follow the graphics library's handles.
BOOL sendDevmode(PDEV* pdev) {
    const DRVDEVMODE* dm = XL_DevMode(pdev);
    if (!dm) return FALSE;
    DWORD size = (DWORD)dm->dm.dmSize + dm->dm.dmDriverExtra;
    // The lower bound keeps every field that clearRunTimeReferences sets inside the copy; the
    // upper bound keeps the memcpy from reading past the DEVMODE's own global block.
    if (size < sizeof(DRVDEVMODE) || size > GlobalSize(pdev->devmode)) return FALSE;
    HGLOBAL h = GlobalAlloc(GHND, size);
    if (!h) return FALSE;
    auto* copy = static_cast<DRVDEVMODE*>(GlobalLock(h));
    BOOL ok = FALSE;
    if (copy) {
        std::memcpy(copy, dm, size);
        clearRunTimeReferences(copy);
        ok = sendRecord(pdev, SPLREC_DEVMODE, copy, size);
        GlobalUnlock(h);
    }
    GlobalFree(h);
    return ok;
}

// The scan stops at the end of the block even when no terminator is found. The length sent is in
// bytes and leaves the terminator out: a name of 3 characters goes out as 6 bytes.
BOOL sendDocName(PDEV* pdev) {
    const WCHAR* name = static_cast<const WCHAR*>(XL_Block(pdev->docName));
    if (!name) return FALSE;
    DWORD cap = (DWORD)(GlobalSize(pdev->docName) / sizeof(WCHAR));
    DWORD chars = 0;
    while (chars < cap && name[chars]) chars++;
    return sendRecord(pdev, SPLREC_DOCNAME, name, 2 * chars);
}

BOOL sendText(PDEV* pdev, BYTE type, LPCVOID text) {
    if (!text) return FALSE;
    return sendRecord(pdev, type, text, (DWORD)std::strlen(static_cast<const char*>(text)));
}

// The flag is sticky: once set, DevWrite refuses every non-empty request, control records
// included. Only page content sets it; a control record that fails just returns FALSE.
BOOL failed(PDEV* pdev) {
    pdev->jobFlags |= JOBF_WRITEFAILED;
    return FALSE;
}

// The count is zeroed before sending, so content that fails to go out is not sent again later. An
// empty buffer also returns FALSE, but without setting JOBF_WRITEFAILED.
BOOL flush(PDEV* pdev) {
    WORD k = pdev->cbOutBuf;
    pdev->cbOutBuf = 0;
    if (!k) return FALSE;
    if (!sendRecord(pdev, SPLREC_PDL, pdev->outBuf, k)) return failed(pdev);
    return TRUE;
}

// Keeps the bytes in order and leaves the buffer less than full after each call. With 10 bytes
// free, a 10-byte write takes the second path: head is 10, the full buffer is sent and rest is 0.
// A 30-byte write sends the first 10 with the buffer and keeps 20.
BOOL content(PDEV* pdev, const BYTE* data, DWORD n) {
    if (!data) return FALSE;
    DWORD k = pdev->cbOutBuf;
    if (k + n < PDEV_OUTBUFSIZE) {
        std::memcpy(pdev->outBuf + k, data, n);
        pdev->cbOutBuf = (WORD)(k + n);
        return TRUE;
    }
    DWORD head = PDEV_OUTBUFSIZE - k;
    std::memcpy(pdev->outBuf + k, data, head);
    pdev->cbOutBuf = 0;
    if (!sendRecord(pdev, SPLREC_PDL, pdev->outBuf, PDEV_OUTBUFSIZE)) return failed(pdev);
    DWORD rest = n - head;
    // The buffer is empty by now, so a remainder that would fill it goes out directly without
    // being copied.
    if (rest >= PDEV_OUTBUFSIZE) {
        if (!sendRecord(pdev, SPLREC_PDL, data + head, rest)) return failed(pdev);
    } else {
        std::memcpy(pdev->outBuf, data + head, rest);
        pdev->cbOutBuf = (WORD)rest;
    }
    return TRUE;
}

}  // namespace

// The third argument is either a byte count or one of the negative DEVWRITE codes. Zero succeeds
// even after a failed write, because it is tested before the flag.
BOOL DevWrite(PDEV* pdev, LPCVOID data, LONG n) {
    if (n == 0) return TRUE;
    if (pdev->jobFlags & JOBF_WRITEFAILED) return FALSE;
    switch (n) {
    case DEVWRITE_PDEV:
        return sendRecord(pdev, SPLREC_PDEV, pdev, PDEV_SIZE);
    case DEVWRITE_DEVMODE:
        return sendDevmode(pdev);
    case DEVWRITE_DOCNAME:
        return sendDocName(pdev);
    case DEVWRITE_FLUSH:
        return flush(pdev);
    case DEVWRITE_TEXT:
        return sendText(pdev, SPLREC_TEXT, data);
    case DEVWRITE_STARTPAGE:
        return sendText(pdev, SPLREC_STARTPAGE, data);
    case DEVWRITE_ENDPAGE:
        return sendText(pdev, SPLREC_ENDPAGE, data);
    default:
        break;
    }
    // -3 and anything below -8 are no codes.
    if (n < 0) return FALSE;
    return content(pdev, static_cast<const BYTE*>(data), (DWORD)n);
}

// Page content in layout mode 0 goes straight to the printer with no type byte and must be written
// in full. Everything else becomes one block for the spool side: the type byte, then the data.
BOOL WriteData(PDEV* pdev, BYTE type, HANDLE hPrinter, LPCVOID data, DWORD length) {
    if (type == SPLREC_PDL && PDEV_LayoutMode(pdev) == 0) {
        DWORD written = 0;
        return WritePrinter(hPrinter, const_cast<LPVOID>(data), length, &written) && written == length;
    }
    // One byte more than the data, for the type. A zero length is valid and gives a record of the
    // type byte alone; data is not touched then.
    HGLOBAL h = GlobalAlloc(GHND, (SIZE_T)length + 1);
    if (!h) return FALSE;
    BYTE* block = static_cast<BYTE*>(GlobalLock(h));
    BOOL ok = FALSE;
    if (block) {
        block[0] = type;
        if (length) std::memcpy(block + 1, data, length);
        ok = splWrite(pdev, block, length + 1);
        GlobalUnlock(h);
    }
    GlobalFree(h);
    return ok;
}

// ---- drawing-object queue -------------------------------------------------------------

namespace {

BYTE* queue(PDEV* pdev) { return static_cast<BYTE*>(XL_Block(pdev->qlmBuf)); }

// Does no bounds check of its own; the caller must have made sure that n bytes fit behind
// qlmCount.
void putQueue(PDEV* pdev, BYTE* q, const void* data, DWORD n) {
    std::memcpy(q + pdev->qlmCount, data, n);
    pdev->qlmCount += (LONG)n;
}

}  // namespace

// qlmCount includes the leading type byte, so 1 means an empty queue. Sending the queue restores
// that state, ready for the next object.
void DumpQueue(PDEV* pdev) {
    BYTE* q = queue(pdev);
    if (!q) return;
    splWrite(pdev, q, (DWORD)pdev->qlmCount);
    std::memset(q, 0, PDEV_QLMBUFSIZE);
    q[0] = SPLREC_QLMOBJECTS;
    pdev->qlmCount = 1;
}

BOOL DevWriteQLM(PDEV* pdev, LPCVOID data, DWORD n, LONG kind) {
    BYTE* q = queue(pdev);
    if (!q) return FALSE;
    if (kind == DEVWRITE_FLUSH) {
        if (pdev->qlmCount > 1) DumpQueue(pdev);
        return TRUE;
    }
    // A count outside 1 to PDEV_QLMBUFSIZE means the queue was never set up, so it is started
    // afresh with its type byte.
    if (pdev->qlmCount <= 0 || pdev->qlmCount > PDEV_QLMBUFSIZE) {
        std::memset(q, 0, PDEV_QLMBUFSIZE);
        q[0] = SPLREC_QLMOBJECTS;
        pdev->qlmCount = 1;
    }
    if (n && !data) return FALSE;
    // Six header bytes are added in 64 bits, so a very large n cannot wrap round and pass for a
    // small one.
    ULONGLONG need = (ULONGLONG)n + 6;
    // Sending what is queued first also keeps the order right when the object below goes out in a
    // block of its own.
    if ((ULONGLONG)pdev->qlmCount + need > PDEV_QLMBUFSIZE && pdev->qlmCount > 1) DumpQueue(pdev);
    if (need <= PDEV_QLMBUFSIZE) {
        if (kind != 0) {
            // The length is stored low byte first: n = 300 gives 44, 1, 0, 0.
            const BYTE header[6] = {(BYTE)kind, 0, (BYTE)n, (BYTE)(n >> 8), (BYTE)(n >> 16), (BYTE)(n >> 24)};
            putQueue(pdev, q, header, sizeof header);
        }
        const BYTE* p = static_cast<const BYTE*>(data);
        DWORD left = n;
        // A second round is needed only when need equals PDEV_QLMBUFSIZE and a header was written:
        // type byte, header and data are then one byte too long, and the last byte opens the next
        // block.
        while (left) {
            DWORD room = PDEV_QLMBUFSIZE - (DWORD)pdev->qlmCount;
            DWORD piece = left < room ? left : room;
            putQueue(pdev, q, p, piece);
            p += piece;
            left -= piece;
            if (left) DumpQueue(pdev);
        }
        return TRUE;
    }
    // Larger than the queue: one block of its own.
    HGLOBAL h = GlobalAlloc(GHND, (SIZE_T)need + 1);
    if (!h) return FALSE;
    BYTE* block = static_cast<BYTE*>(GlobalLock(h));
    BOOL ok = FALSE;
    if (block) {
        block[0] = SPLREC_QLMOBJECTS;
        block[1] = (BYTE)kind;
        block[2] = (BYTE)(kind >> 8);
        for (int i = 0; i < 4; i++) block[3 + i] = (BYTE)(n >> (8 * i));
        std::memcpy(block + 7, data, n);
        DWORD written = 0;
        ok = DrvSplWritePrinter(pdev->hSplJob, block, (DWORD)need + 1, &written) && written == need + 1;
        GlobalUnlock(h);
    }
    GlobalFree(h);
    return ok;
}

#endif  // !NARVO_SPL
