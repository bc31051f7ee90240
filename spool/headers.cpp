// Which framing goes around every page: the job and document headers once,
// a page header when a sheet side begins, a subpage header per logical
// page, the footers, and the blank subpages that complete a side. While a
// job is recorded it also writes the sort tags the page tree is rebuilt from.
#include <cstdio>
#include <cstring>

#include "config/modelcache.h"
#include "config/drvmem.h"
#include "config/oem.h"
#include "spool/spoolout.h"

namespace {

const char kDefaultKey[] = "NRQPAGESET Insertion = ";
const char kDefaultCode[] = "NormalPage";

// The plug-in's hooks find the job and its custom data through these.
void setJobState(UMPDDATA* umpd, DRVDEVMODE* pdm) {
    // The record keeps a handle, found from the block's address. When none is found, the job state
    // already in the device mode stays.
    HGLOBAL h = GlobalHandle(umpd);
    if (h) pdm->jobState = h;
    ENV_SetCustDataRef(pdm);
}

// Gives 0 when no insert is current. The value goes into the recorded selection and into the page
// properties.
LONG insertCategory(UMPDDATA* umpd) {
    const INSERTPAGE* ins = INS_Current(umpd);
    if (!ins) return 0;
    return LookupInsertCatagory(ins->insType);
}

void tag(UMPDDATA* umpd, DWORD t) { SORTWriteTags(umpd, t); }

// The position on the side and the side of the current subpage count.
LONG sideOf(UMPDDATA* umpd, const PAPERSELINFO* psi) {
    // With 4 subpages a side and two sides, count 6 gives 6 / 4 = 1, the back, and count 8 gives 2
    // % 2 = 0, the front of the next sheet.
    return (umpd->subpageCount / HDR_SubpagesPerSide(umpd)) % HDR_Sides(psi);
}

}  // namespace

// Callers in this file divide by the result, so with N-up on the layout's nupCount must be above
// zero.
LONG HDR_SubpagesPerSide(UMPDDATA* umpd) { return SPL_NupOn(umpd) ? SPL_Layout(umpd)->nupCount : 1; }
// Duplex 0 and 1 both count as one side; a higher value means two.
LONG HDR_Sides(const PAPERSELINFO* psi) { return psi->duplex > 1 ? 2 : 1; }

void OEMUpdateSessionHandles(UMPDDATA* umpd) {}

// Closes the page before and opens the next one. On the first page WritePageFooter finds no open
// subpage and returns at once, so the same sequence serves both cases.
BOOL WriteHeaders(UMPDDATA* umpd) {
    // The page's framing is formatted in a buffer of its own; the page
    // content's buffer stays as it was. Without memory the old one serves.
    FlushCmdBuf(umpd);
    HGLOBAL kept = umpd->cmdBuf;
    HGLOBAL fresh = GlobalAlloc(GHND, CMDBUF_SIZE);
    if (fresh) umpd->cmdBuf = fresh;
    OEMUpdateSessionHandles(umpd);
    // Either flag is enough to skip the job headers. If PAGEF_OPEN is cleared between pages,
    // PAGEF_JOBHEADERS still keeps them from being written twice.
    if (!(umpd->pageFlags & (PAGEF_OPEN | PAGEF_JOBHEADERS))) {
        umpd->pageFlags |= PAGEF_OPEN | PAGEF_JOBHEADERS;
        WriteJobHeader(umpd);
        WriteDocHeader(umpd);
    }
    umpd->pageFlags |= PAGEF_OPEN;
    WritePageFooter(umpd);
    WritePageHeader(umpd);
    if (fresh) {
        // The flush has to come before the old handle returns, or framing still held in the fresh
        // buffer would be freed with it.
        FlushCmdBuf(umpd);
        umpd->cmdBuf = kept;
        GlobalFree(fresh);
    }
    return TRUE;
}

// While recording, the section opened here stays open until WriteDocHeader writes the end tag, so
// the two must run as a pair and in this order. Returns 0 without a device mode, otherwise the
// hook's result.
DWORD WriteJobHeader(UMPDDATA* umpd) {
    if (SORT_IsRecording(umpd)) tag(umpd, SORTTAG_JOBHEADER);
    PDL_WriteJobHeader(umpd);
    FlushCmdBuf(umpd);
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    if (!pdm) return 0;
    setJobState(umpd, pdm);
    return _OEMPJLCustJobHeader(pdm);
}

void WriteDocHeader(UMPDDATA* umpd) {
    PDL_WriteDocHeader(umpd);
    FlushCmdBuf(umpd);
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    if (pdm) {
        setJobState(umpd, pdm);
        _OEMPDLCustJobHeader(pdm);
    }
    // The end tag follows the hook, so that whatever the hook writes falls inside the section. It
    // is written without a device mode too, because WriteJobHeader has already opened the section.
    if (SORT_IsRecording(umpd)) tag(umpd, SORTTAG_ENDSECTION);
}

// A lookup that yields zero or less becomes 1, so the selection never carries a non-positive tray
// value.
LONG GetSafeTraySelect(DRVDEVMODE* pdm, LONG index) {
    LONG v = GetTraySelect(pdm, index);
    return v > 0 ? v : 1;
}

LONG GetSafeDstTraySelect(DRVDEVMODE* pdm, LONG index) {
    LONG v = GetDstTraySelect(pdm, index);
    return v > 0 ? v : 1;
}

// Fills the paper half of the selection from the device mode; DetermineTraySelections adds the
// trays. Without a device mode the selection is left as the caller passed it.
void DeterminePageSelection(UMPDDATA* umpd, PAPERSELINFO* psi) {
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    if (!pdm) return;
    psi->orientation = pdm->dm.dmOrientation;
    psi->duplex = pdm->dm.dmDuplex;
    psi->paperId = pdm->dm.dmPaperSize;
    psi->paperIndex = ValidateCurrPaperIndex(pdm);
    // The validated index is written back, so later readers of the device mode work with the same
    // paper as this selection.
    pdm->paperSizeIndex = (WORD)psi->paperIndex;
    psi->insertCategory = 0;
    // Written by position as the fifteenth LONG of the structure, so a change to the layout of
    // PAPERSELINFO must keep this slot in place.
    reinterpret_cast<LONG*>(psi)[14] = pdm->paperFeed;
    psi->paperLength = pdm->dm.dmPaperLength;
    psi->paperWidth = pdm->dm.dmPaperWidth;
    std::memset(psi->selectText, 0, 40);
    // A custom paper id keeps the cleared text and is described by its length and width.
    if (!IsCustomPaperID(psi->paperId)) GetPaperSelect(pdm, psi->paperIndex, psi->selectText, 41);
}

void DetermineTraySelections(UMPDDATA* umpd, PAPERSELINFO* psi) {
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    if (!pdm) return;
    psi->inputTray = GetSafeTraySelect(pdm, pdm->paperSourceIndex);
    psi->outputBin = GetSafeDstTraySelect(pdm, pdm->paperDestIndex);
    // The copies of an interleaved job are fed from here (entry 19), with or
    // without N-up.
    psi->interleaveTray = GetSafeTraySelect(pdm, pdm->interleaveTray);
}

// Tells whether the coming page can't share a sheet with the last one sent. The old values are
// read from lastPSI by slot number, which ties this code to the order of the fields in
// PAPERSELINFO.
BOOL ForcedPageEject(UMPDDATA* umpd, const PAPERSELINFO* psi) {
    const LONG* last = umpd->lastPSI;
    if (psi->inputTray != last[17] || psi->outputBin != last[18] || psi->paperId != last[0]) return TRUE;
    // Two custom pages can have the same id and still differ in size, so their dimensions are
    // compared as well. For other papers a differing length or width is ignored.
    return IsCustomPaperID(psi->paperId) && (psi->paperLength != last[2] || psi->paperWidth != last[3]);
}

LONG GetPageType(UMPDDATA* umpd, const PAPERSELINFO* psi) {
    const INSERTPAGE* ins = INS_Current(umpd);
    if (!ins) return INSTYPE_NORMALPAGE;
    // The type depends on the insert's category, on whether it is two-sided, and on whether the
    // side now due is printed. An insert without a usable method takes its duplex from the
    // selection.
    LONG t = CreateInsertTypeFromCat(LookupInsertCatagory(ins->insType), IsDuplexInsert(ins->insMethod, psi->duplex != 1),
                                     IsCurrentSidePrinted(umpd, psi, ins->insMethod));
    return t < 0 || t > INSTYPE_LAST ? INSTYPE_NONE : t;
}

void WritePageType(UMPDDATA* umpd, LONG insType) {
    if (insType < 1 || insType > INSTYPE_LAST) return;
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    // Each text is cut to 120 bytes and terminated before it is joined.
    char key[121] = {}, code[121] = {};
    // The default steps in when there is no device mode, when the lookup fails, and when it
    // succeeds with an empty text. Key and code fall back separately.
    if (!pdm || !GetInsertionKey(pdm, key, (int)sizeof key) || !key[0]) std::strcpy(key, kDefaultKey);
    if (!pdm || !GetInsertionCode(pdm, insType, code, (int)sizeof code) || !code[0]) std::strcpy(code, kDefaultCode);
    key[120] = 0;
    code[120] = 0;
    HGLOBAL h;
    char* text = static_cast<char*>(DRVMEM_AllocLocked(495, &h));
    if (text) {
        int n = std::snprintf(text, 495, "%s%s", key, code);
        // The length leaves out the terminator. Two full texts of 120 bytes give 240, well below
        // the cap of 494.
        PDL_WritePageType(umpd, reinterpret_cast<const BYTE*>(text), (WORD)(n < 494 ? n : 494));
        GlobalUnlock(h);
    }
    if (h) GlobalFree(h);
}

// Opens a sheet side. A suppressed side gets no page header, but it is flagged and tagged like any
// other, so that SendPageFooter can close it.
void SendPageHeader(UMPDDATA* umpd, PAPERSELINFO* psi, BOOL suppress) {
    if (umpd->sheetFlags & (SHEETF_HEADER | SHEETF_SUPPRESSED)) return;
    umpd->sheetFlags |= SHEETF_HEADER;
    BOOL rec = SORT_IsRecording(umpd);
    if (rec) {
        LONG per = HDR_SubpagesPerSide(umpd), sides = HDR_Sides(psi);
        // The sheet section opens on the first subpage of a front side. With 2 subpages a side and
        // duplex, counts 0 and 4 open a sheet, while 2 merely starts the back.
        if (umpd->subpageCount % per == 0 && (sides == 1 || sideOf(umpd, psi) == 0)) tag(umpd, SORTTAG_SHEET);
        tag(umpd, SORTTAG_PAGEHEADER);
    }
    if (suppress) {
        umpd->sheetFlags |= SHEETF_SUPPRESSED;
    } else {
        if (!rec) {
            PDL_SendPageHeader(umpd, psi);
            WritePageType(umpd, GetPageType(umpd, psi));
        } else {
            psi->insertCategory = insertCategory(umpd);
            // Ends the page header section before the selection record starts; the end tag at the
            // bottom then closes that record. On a suppressed side the bottom tag closes the page
            // header section itself.
            tag(umpd, SORTTAG_ENDSECTION);
            tag(umpd, SORTTAG_PAPERSEL);
            DevWrite(umpd, psi, sizeof *psi);
        }
        // A suppressed side doesn't get here, so lastPSI keeps describing the last header really
        // sent. ForcedPageEject compares the next page with it.
        std::memcpy(umpd->lastPSI, psi, sizeof umpd->lastPSI);
    }
    if (rec) tag(umpd, SORTTAG_ENDSECTION);
}

// Opens a subpage and does nothing if one is open. A blank one is recorded and counted like a
// printed one, but no subpage header is output for it.
void WriteSubPageHeader(UMPDDATA* umpd, BOOL blank) {
    if (umpd->sheetFlags & SHEETF_SUBPAGE) return;
    umpd->sheetFlags |= SHEETF_SUBPAGE;
    if (SORT_IsRecording(umpd)) {
        PAGEPROPS props{insertCategory(umpd), blank ? 0 : 1, 0};
        tag(umpd, SORTTAG_SUBPAGE);
        if (SORTINFO* si = SORT_Info(umpd)) si->recordedSubpages++;
        tag(umpd, SORTTAG_PAGEPROPS);
        DevWrite(umpd, &props, sizeof props);
        tag(umpd, SORTTAG_ENDSECTION);
    }
    if (!blank) PDL_WriteSubPageHeader(umpd);
}

void WriteSubPageFooter(UMPDDATA* umpd, BOOL blank) {
    if (!(umpd->sheetFlags & SHEETF_SUBPAGE)) return;
    umpd->sheetFlags &= (BYTE)~SHEETF_SUBPAGE;
    // This count is set back to 0 at sheet boundaries, whereas subpagesWritten runs on, which lets
    // FinishLastSheet measure how many blanks it caused.
    umpd->subpageCount++;
    umpd->subpagesWritten++;
    if (!blank) PDL_WriteSubPageFooter(umpd);
    if (SORT_IsRecording(umpd)) tag(umpd, SORTTAG_ENDSECTION);
}

// The caller must have closed its own subpage first: with one open, the first round would end that
// page as a blank. A count of zero or less writes nothing, and opening and closing the side stays
// with the caller.
LONG WriteBlankSubPages(UMPDDATA* umpd, LONG count) {
    for (LONG i = 0; i < count; i++) {
        WriteSubPageHeader(umpd, TRUE);
        WriteSubPageFooter(umpd, TRUE);
    }
    return 0;
}

// Without an open side this does nothing, so FillSheetWithBlanks and FinishLastSheet can call it
// without checking.
void SendPageFooter(UMPDDATA* umpd, WORD copies) {
    if (!(umpd->sheetFlags & (SHEETF_HEADER | SHEETF_SUPPRESSED))) return;
    umpd->sheetFlags &= (BYTE)~SHEETF_HEADER;
    BOOL rec = SORT_IsRecording(umpd);
    if (rec) tag(umpd, SORTTAG_PAGEFOOTER);
    if (!(umpd->sheetFlags & SHEETF_SUPPRESSED)) PDL_SendPageFooter(umpd, copies);
    umpd->sheetFlags &= (BYTE)~SHEETF_SUPPRESSED;
    if (rec) {
        tag(umpd, SORTTAG_ENDSECTION);
        LONG per = HDR_SubpagesPerSide(umpd);
        const PAPERSELINFO* last = reinterpret_cast<const PAPERSELINFO*>(umpd->lastPSI);
        LONG sides = HDR_Sides(last);
        // The subpage footers have already advanced the count, so a finished sheet shows up as
        // front side, position 0. With 2 subpages a side and duplex, count 2 leaves the sheet
        // section open and 4 closes it.
        if (umpd->subpageCount % per == 0 && (sides == 1 || sideOf(umpd, last) == 0)) tag(umpd, SORTTAG_ENDSECTION);
    }
}

BOOL WritePageFooter(UMPDDATA* umpd) {
    if (!(umpd->sheetFlags & SHEETF_SUBPAGE)) return TRUE;
    WriteSubPageFooter(umpd, FALSE);
    BOOL nup = SPL_NupOn(umpd);
    // With N-up the side stays open until its last position is filled; without it, each page
    // completes its side.
    if ((umpd->sheetFlags & (SHEETF_HEADER | SHEETF_SUPPRESSED)) &&
        (!nup || umpd->subpageCount % SPL_Layout(umpd)->nupCount == 0))
        SendPageFooter(umpd, umpd->pageCopies);
    if (nup) EndSubPage(umpd);
    return TRUE;
}

// Opens the next page: gets its selection, ends a sheet it can't share, lets due inserts go first,
// and then opens the side and the subpage.
void WritePageHeader(UMPDDATA* umpd) {
    HGLOBAL h;
    PAPERSELINFO* psi = static_cast<PAPERSELINFO*>(DRVMEM_AllocLocked(sizeof(PAPERSELINFO), &h));
    if (!psi) return;
    LAYOUT* lay = SPL_Layout(umpd);
    BOOL nup = SPL_NupOn(umpd);
    LONG pos = 0;
    if (nup) {
        if (umpd->pageCount == 0) {
            InitSubPages(umpd);
            umpd->subpageCount = 0;
        }
        NewSubPage(umpd);
        pos = umpd->subpageCount % lay->nupCount;
        *psi = lay->psi;
    } else {
        DeterminePageSelection(umpd, psi);
        DetermineTraySelections(umpd, psi);
    }
    // In the middle of a side, a page with other paper or trays can't join the sheet. The sheet is
    // completed with the last selection, not the new one, and the page starts afresh.
    if (!umpd->curInsert && pos != 0 && ForcedPageEject(umpd, psi)) {
        PerformSheetInsertion(umpd, reinterpret_cast<PAPERSELINFO*>(umpd->lastPSI), nullptr);
        NewSubPage(umpd);
    } else if (pos != 0 && (SPL_SortWord(umpd) & LAYOUTMODE_SORTMASK) == SORTMODE_DUPLICATE &&
               pos >= lay->nupCount / 2) {
        // In duplicate mode pages fill just the first half of a side. With nupCount 4, a page due
        // at position 2 causes two blanks, which end the side.
        if (lay->nupCount - pos > 0) {
            WriteBlankSubPages(umpd, lay->nupCount - pos);
            SendPageFooter(umpd, umpd->pageCopies);
        }
        NewSubPage(umpd);
    }
    if (umpd->curInsert) {
        CheckPrintInsertionEndTask(umpd, psi);
    }
    // The steps above may have written blanks or reset the count, so the earlier position no
    // longer holds.
    if (nup) pos = umpd->subpageCount % lay->nupCount;
    if (!(umpd->sheetFlags & (SHEETF_HEADER | SHEETF_SUPPRESSED)) && pos == 0) {
        DRVDEVMODE* pdm = XL_DevMode(umpd);
        if (pdm) {
            FlushCmdBuf(umpd);
            setJobState(umpd, pdm);
            _OEMPDLCustPageHeader(pdm);
        }
        LONG side = sideOf(umpd, psi);
        if (side == 0 && (SPL_SortWord(umpd) & LAYOUTMODE_SORTMASK) == SORTMODE_INTERLEAVE) {
            INSERTPAGE row{1, 0, pdm ? (LONG)pdm->interleaveTray : 0, INSTYPE_BLANK};
            PerformSheetInsertion(umpd, psi, &row);
        } else {
            PerformInsertion(umpd, psi);
        }
        // Worked out again because an insert may have used up the front, which puts this page on
        // the back of the insert's sheet. A back side is suppressed when slot 16 of the last
        // selection is 1.
        side = sideOf(umpd, psi);
        if (side == 0) SendPageHeader(umpd, psi, FALSE);
        else SendPageHeader(umpd, psi, umpd->lastPSI[16] == 1);
    }
    WriteSubPageHeader(umpd, FALSE);
    GlobalUnlock(h);
    GlobalFree(h);
}

void WriteDocFooter(UMPDDATA* umpd) {
    BOOL rec = SORT_IsRecording(umpd);
    if (rec) tag(umpd, SORTTAG_JOBFOOTER);
    PDL_WriteDocFooter(umpd);
    // Emptying the list makes the next lookup read the inserts anew, so one document's rows don't
    // carry over to the next.
    _ClearInsertPages(&umpd->insertList);
    if (rec) tag(umpd, SORTTAG_ENDSECTION);
}

void WriteJobFooter(UMPDDATA* umpd) {
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    if (!pdm) return;
    FlushCmdBuf(umpd);
    setJobState(umpd, pdm);
    // The hook runs before the footer is written, because its result is an input to that footer.
    PDL_WriteJobFooter(umpd, _OEMPJLCustJobFooter(pdm) != 0);
}

void WriteJobCleanUp(UMPDDATA* umpd) {
    FinishLastSheet(umpd);
}
