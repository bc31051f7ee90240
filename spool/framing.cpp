// The PCL XL session and page framing written around the page content.
#include <cstring>

#include "config/modelcache.h"
#include "spool/spoolout.h"

// Writes the PCL XL framing of a spooled job: session, pages and N-up subpages. The document
// header opens the session and its data source, then page and subpage headers and footers enclose
// the content, and the document footer closes what the header opened. The functions share the
// device record: gsDepth pairs a subpage's PushGS with its PopGS, and lastPSI keeps the media last
// selected. Each subpage header ends by setting origin, scale and rotation from the layout.
const int PCLDuplexCmd[4] = {0, 0, 2, 1};

namespace {

BOOL pushGS(UMPDDATA* umpd) { return WriteOperator(umpd, XLOP_PushGS); }
BOOL popGS(UMPDDATA* umpd) { return WriteOperator(umpd, XLOP_PopGS); }

}  // namespace

BYTE PCL6_DetPDLOrientation(UMPDDATA* umpd, SHORT orientation) {
    LAYOUT* lay = SPL_Layout(umpd);
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    BYTE o;
    // In N-up the answer depends on whether the page and the sheet agree: orientation 1 on an
    // upright sheet gives 0, and so does orientation 2 on a sheet that is not upright.
    if (!SPL_NupOn(umpd)) o = orientation == 1 ? 0 : 1;
    else o = ((orientation == 1) != (lay->sheetUpright != 0)) ? 1 : 0;
    if (pdm && (pdm->orientFlags & 0x1)) o += 2;
    // Turns landscape the other way round: 1 becomes 3, and 3 becomes 1.
    if (orientation == 2 && pdm && (pdm->outputFlags & 0x8)) o = o == 1 ? 3 : 1;
    return o;
}

// Duplex 1 gives 0 (one-sided), 2 gives 2 and 3 gives 1. Values outside 1 to 3 count as one-sided,
// which also keeps the table index in range.
BYTE PCL6_DetPDLDuplex(UMPDDATA* umpd, LONG duplex) {
    if (duplex <= 0 || duplex > 3) return 0;
    return (BYTE)PCLDuplexCmd[duplex];
}

BOOL PCLSelectMedia(XLDEV* umpd, const struct tagPAPERSELINFO* cpsi) {
    // The const is cast away because the select text is built inside the caller's record, which
    // must therefore be writable.
    PAPERSELINFO* psi = const_cast<PAPERSELINFO*>(cpsi);
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    if (pdm && IsCustomPaperIndex(pdm, psi->paperIndex)) {
        PCLAddXyWORDAttr(umpd, (WORD)psi->paperWidth, (WORD)psi->paperLength, XLA_CustomMediaSize);
        PCLAddBYTEAttr(umpd, 2, XLA_CustomMediaSizeUnits);
    } else {
        std::memset(psi->selectText, 0, PSI_SELECTTEXT);
        if (pdm) GetPaperSelect(pdm, psi->paperIndex, psi->selectText, 41);
        // Forces an end within 40 characters, so that strlen below stays inside the text.
        psi->selectText[40] = 0;
        PCLAddBYTEArrayAttr(umpd, reinterpret_cast<const BYTE*>(psi->selectText), (WORD)std::strlen(psi->selectText));
        WriteAttrID(umpd, XLA_MediaSize);
    }
    umpd->lastPSI[0] = psi->paperId;
    umpd->lastPSI[2] = psi->paperLength;
    umpd->lastPSI[3] = psi->paperWidth;
    // The source is written only when the tray differs from the last one selected, while the
    // destination goes out each time.
    if (psi->inputTray != umpd->lastPSI[17]) {
        PCLAddBYTEAttr(umpd, (BYTE)psi->inputTray, XLA_MediaSource);
        umpd->lastPSI[17] = psi->inputTray;
    }
    PCLAddBYTEAttr(umpd, (BYTE)psi->outputBin, XLA_MediaDestination);
    umpd->lastPSI[18] = psi->outputBin;
    return TRUE;
}

void PDL_WriteDocHeader(UMPDDATA* umpd) {
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    WritePDLEnterPCLXL(umpd);
    WriteEnterPCLXLClass(umpd);
    WriteCopyRight(umpd);
    if (!pdm) return;
    PCLBeginSession(umpd, (WORD)pdm->dm.dmPrintQuality, (WORD)pdm->dm.dmYResolution, 0, 3);
    PCLOpenDataSource(umpd, 0, 1);
    // Collated jobs print each page once per pass; with 3 uncollated copies the page count is 3.
    umpd->pageCopies = pdm->dm.dmCollate == 1 ? 1 : (WORD)pdm->dm.dmCopies;
}

void PDL_SendPageHeader(UMPDDATA* umpd, PAPERSELINFO* psi) {
    BYTE o = PCL6_DetPDLOrientation(umpd, (SHORT)psi->orientation);
    BYTE d = PCL6_DetPDLDuplex(umpd, psi->duplex);
    BOOL upright = o == 0 || o == 2;
    if (d == 0) {
        PCLBeginPage_SIMPLEX(umpd, psi, o);
    } else {
        // The binding edge depends on the orientation as well: duplex 2 gives mode 1 on an upright
        // page and 0 on a landscape one, and duplex 3 the reverse.
        BYTE mode = ((d == 1 && !upright) || (d == 2 && upright)) ? 1 : 0;
        PCLBeginPage(umpd, psi, o, mode);
    }
}

void PDL_ResendPageHeader(UMPDDATA* umpd, PAPERSELINFO* psi, LONG ignored) { PDL_SendPageHeader(umpd, psi); }

void PDL_WritePageType(UMPDDATA* umpd, const BYTE* text, WORD length) { PCLComment(umpd, text, length); }

void PDL_SendPageFooter(UMPDDATA* umpd, WORD copies) { PCLEndPage(umpd, copies); }

BOOL PDL_WriteSubPageHeader(UMPDDATA* umpd) {
    if (SPL_NupOn(umpd)) {
        // The state is saved before the subpage changes origin, scale and rotation, so that the
        // footer's PopGS can bring it back.
        pushGS(umpd);
        umpd->gsDepth++;
        NewSubPage(umpd);
    }
    PCL6_PDLWritePCL6Defaults(umpd);
    return TRUE;
}

BOOL PDL_WriteSubPageFooter(UMPDDATA* umpd) {
    // Tests the depth and not the N-up setting, so a PopGS is written only for a PushGS that went
    // out.
    if (umpd->gsDepth > 0) {
        popGS(umpd);
        umpd->gsDepth--;
    }
    return TRUE;
}

BOOL PCL6_WriteOffsetOrigin(UMPDDATA* umpd, LONG x, LONG y) {
    SORTWriteTags(umpd, SORTTAG_SUBPAGEORIGIN);
    BOOL ok = SORTStoreOriginData(umpd, x, y);
    // The section is closed even when storing the origin failed; the result still reports the
    // failure.
    SORTWriteTags(umpd, SORTTAG_ENDSECTION);
    return ok;
}

BOOL PDL_NupOffsetRegist(UMPDDATA* umpd, LONG x, LONG y, LONG orientation, LONG cx, LONG cy, LONG subpage) {
    return PCL6_SetPageOrigin(umpd, x - cx, y - cy);
}

void PCL6_PDLWritePCL6Defaults(UMPDDATA* umpd) {
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    if (!pdm) return;
    LAYOUT* lay = SPL_Layout(umpd);
    BOOL nup = SPL_NupOn(umpd);
    const PAPERFORMAT* f = nup ? &lay->sheetFormat : reinterpret_cast<const PAPERFORMAT*>(umpd->paperFormat);
    // Margins in 720ths of an inch become device dots: 180 at 600 dpi is 150. The product is
    // formed in 64 bits so that it cannot overflow.
    LONG mx = (LONG)((long long)pdm->dm.dmPrintQuality * f->leftMargin / 720);
    LONG my = (LONG)((long long)pdm->dm.dmYResolution * f->topMargin / 720);
    if (!nup) {
        PCL6_SetPageOrigin(umpd, mx, my);
        PCLSetPageScale(umpd, 1.0f, 1.0f);
        PCLSetPageRotation(umpd, 0);
        return;
    }
    const SUBPAGE& s = lay->subpage;
    LONG x = lay->centreX + s.printOriginX - lay->cellOriginX;
    LONG y = lay->centreY + s.printOriginY - lay->cellOriginY;
    LONG bx = lay->bandX, by = lay->bandY;
    LONG sheetOrient = lay->psi.orientation;
    // When page and sheet orientation differ, the band offsets swap axes and one changes sign.
    // Bands 10 and 20 become -20 and 10 on a landscape sheet, and 20 and -10 otherwise.
    BOOL turned = pdm->dm.dmOrientation != sheetOrient;
    if (turned) {
        LONG t = bx;
        bx = by;
        by = t;
        if (sheetOrient == 2) bx = -bx;
        else by = -by;
    }
    if (bx != 0) x -= ScaleNupWd(umpd, bx);
    if (by != 0) y -= ScaleNupHt(umpd, by);
    SHORT angle = 0;
    if (turned) {
        if (sheetOrient == 2) {
            angle = -90;
            // Measures the print offset from the opposite cell edge: in a cell 1000 wide, an
            // offset of 50 becomes 950.
            x += lay->cellWidth - 2 * (s.printOriginX - lay->cellOriginX);
        } else {
            angle = 90;
            y += lay->cellHeight - 2 * (s.printOriginY - lay->cellOriginY);
        }
    }
    PCL6_SetPageOrigin(umpd, x + mx, y + my);
    SORTINFO* si = SORT_Info(umpd);
    // The origin above left out the cell's own position. It follows here, as a tagged section once
    // sorting has started, or else as a second origin.
    if (si && (si->sortState & SORTSTATE_STARTED))
        PCL6_WriteOffsetOrigin(umpd, lay->cellOriginX, lay->cellOriginY);
    else
        PDL_NupOffsetRegist(umpd, lay->cellOriginX, lay->cellOriginY, pdm->dm.dmOrientation, lay->centreX,
                            lay->centreY, 0);
    // A zero base would divide by zero, so 1000 stands in; a subscale of 500 then gives 0.5.
    LONG base = lay->scaleBase ? lay->scaleBase : 1000;
    PCLSetPageScale(umpd, (FLOAT)s.subScaleX / (FLOAT)base, (FLOAT)s.subScaleY / (FLOAT)base);
    PCLSetPageRotation(umpd, angle);
}

void PDL_WriteDocFooter(UMPDDATA* umpd) {
    WriteOperator(umpd, XLOP_CloseDataSource);
    WriteOperator(umpd, XLOP_EndSession);
    // Buffered commands go out before the end of the job is written.
    FlushCmdBuf(umpd);
    PCL6_WriteEndJob(umpd);
}

// Writes no closing operators for the session, and ends the job only if something was written.
void PDL_WriteJobFooter(UMPDDATA* umpd, BOOL wroteSomething) {
    FlushCmdBuf(umpd);
    if (wroteSomething) PCL6_WriteEndJob(umpd);
}
