// The spool side's job output: the PJL job header, the PCL XL session and
// page framing, and the headers and footers written around every page.
#pragma once

#include "config/devmode.h"
#include "dllexport.h"
#include "shared/base/cfgaccess.h"
#include "shared/layout/layout.h"
#include "shared/base/strconv.h"
#include "shared/pclxl/xlwriter.h"
#include "spool/sortfile.h"
#include "spool/spl.h"
#include "shared/records/umpddata.h"
#include "spool/inserts.h"

// pageFlags
#define PAGEF_OPEN 0x1
#define PAGEF_JOBHEADERS 0x2
// sheetFlags
#define SHEETF_HEADER 0x1
#define SHEETF_SUPPRESSED 0x2
#define SHEETF_SUBPAGE 0x4

// INSTYPE codes used here.
#define INSTYPE_NORMALPAGE 0
#define INSTYPE_BLANK 3
#define INSTYPE_LAST 17
#define INSTYPE_NONE 18

#define CMDBUF_SIZE 1024

// ---- headers and footers ---------------------------------------------------------------
BOOL WriteHeaders(UMPDDATA* umpd);
DWORD WriteJobHeader(UMPDDATA* umpd);
void WriteDocHeader(UMPDDATA* umpd);
void WriteDocFooter(UMPDDATA* umpd);
void WriteJobFooter(UMPDDATA* umpd);
void WritePageHeader(UMPDDATA* umpd);
void SendPageHeader(UMPDDATA* umpd, PAPERSELINFO* psi, BOOL suppress);
void WritePageType(UMPDDATA* umpd, LONG insType);
LONG GetPageType(UMPDDATA* umpd, const PAPERSELINFO* psi);
BOOL ForcedPageEject(UMPDDATA* umpd, const PAPERSELINFO* psi);
void DeterminePageSelection(UMPDDATA* umpd, PAPERSELINFO* psi);
void DetermineTraySelections(UMPDDATA* umpd, PAPERSELINFO* psi);
LONG GetSafeTraySelect(DRVDEVMODE* pdm, LONG index);
LONG GetSafeDstTraySelect(DRVDEVMODE* pdm, LONG index);
void WriteSubPageHeader(UMPDDATA* umpd, BOOL blank);
void WriteSubPageFooter(UMPDDATA* umpd, BOOL blank);
LONG WriteBlankSubPages(UMPDDATA* umpd, LONG count);
void SendPageFooter(UMPDDATA* umpd, WORD copies);
BOOL WritePageFooter(UMPDDATA* umpd);
void WriteJobCleanUp(UMPDDATA* umpd);
void OEMUpdateSessionHandles(UMPDDATA* umpd);
// N-up count when N-up is on, else 1; and the sides of a selection.
LONG HDR_SubpagesPerSide(UMPDDATA* umpd);
LONG HDR_Sides(const PAPERSELINFO* psi);

// ---- PCL XL framing -----------------------------------------------------------------------
void PDL_WriteJobHeader(UMPDDATA* umpd);
void PDL_WriteDocHeader(UMPDDATA* umpd);
void PDL_SendPageHeader(UMPDDATA* umpd, PAPERSELINFO* psi);
void PDL_ResendPageHeader(UMPDDATA* umpd, PAPERSELINFO* psi, LONG ignored);
void PDL_WritePageType(UMPDDATA* umpd, const BYTE* text, WORD length);
void PDL_SendPageFooter(UMPDDATA* umpd, WORD copies);
BOOL PDL_WriteSubPageHeader(UMPDDATA* umpd);
BOOL PDL_WriteSubPageFooter(UMPDDATA* umpd);
void PCL6_PDLWritePCL6Defaults(UMPDDATA* umpd);
void PDL_WriteDocFooter(UMPDDATA* umpd);
void PDL_WriteJobFooter(UMPDDATA* umpd, BOOL wroteSomething);
BYTE PCL6_DetPDLOrientation(UMPDDATA* umpd, SHORT orientation);
BYTE PCL6_DetPDLDuplex(UMPDDATA* umpd, LONG duplex);
BOOL PCL6_WriteOffsetOrigin(UMPDDATA* umpd, LONG x, LONG y);
BOOL PDL_NupOffsetRegist(UMPDDATA* umpd, LONG x, LONG y, LONG orientation, LONG cx, LONG cy, LONG subpage);
extern const int PCLDuplexCmd[4];

// The job's layout record and DEVMODE copy.
inline LAYOUT* SPL_Layout(UMPDDATA* umpd) { return reinterpret_cast<LAYOUT*>(umpd->layout); }
inline BOOL SPL_NupOn(UMPDDATA* umpd) { return SPL_Layout(umpd)->nupCount > 0; }
inline LONG SPL_SortWord(UMPDDATA* umpd) { return SPL_Layout(umpd)->layoutInfo.layoutMode; }

// ---- PJL job header -----------------------------------------------------------------------
BOOL PJL_WriteDriverID(UMPDDATA* umpd);
void PJL_WriteEmulation(UMPDDATA* umpd);
void PJL_WriteDriverName(UMPDDATA* umpd);
void PJL_WritePDDVersion(UMPDDATA* umpd);
void PJL_WriteBuildDate(UMPDDATA* umpd);
void PJL_WriteCallerInfo(UMPDDATA* umpd);
void PJL_WriteJobName(UMPDDATA* umpd);
void PJL_WriteOrient(UMPDDATA* umpd);
BOOL DevWriteTSTR2STR(UMPDDATA* umpd, LPCWSTR text, LONG characters);
// The ANSI form of a wide text in out (at most 99 bytes and the NUL).
LPSTR TStr2Str(LPCWSTR text, CHAR out[100]);
// Outside texts that go into a PJL line: every control byte (below 0x20
// and 0x7F) becomes a blank, so that a name cannot end the line or leave PJL.
void PJL_Sanitize(LPSTR text, LONG length);
void PJL_SanitizeW(LPWSTR text, LONG length);

// ---- provided by other parts of the library -------------------------------------------------
// The layout routines (InitSubPages, NewSubPage, EndSubPage,
// ValidateCurrPaperIndex, ScaleNupWd, ScaleNupHt) come from render/layout.h.
// The calling-application routines (CALLERID_*) come from render/appinfo.h.

