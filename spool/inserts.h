// Inserted sheets and covers: the job's insert list (front cover, the
// plug-in's inserted pages), the insert methods chosen from static tables,
// and the sheets written when a side begins and when the document ends.
#pragma once

#include <cstddef>

#include "dllexport.h"
#include "shared/layout/layout.h"
#include "shared/records/umpddata.h"

// One insert. The plug-in side reads rows through _GetInsertPage, so the
// layout is fixed: three 32-bit integers and a byte, padded to 16.
typedef struct _INSERTPAGE {
    LONG insMethod;  // 1..24, 0 none: the row of the attribute and command tables
    LONG insPage;    // the document page the insert goes before; 0 before the first
    LONG insTray;    // tray index in the configuration's tray list
    BYTE insType;    // INSTYPE chosen by the method tables, 18 none
} INSERTPAGE, *PINSERTPAGE;

static_assert(sizeof(INSERTPAGE) == 16);
static_assert(offsetof(INSERTPAGE, insPage) == 4);
static_assert(offsetof(INSERTPAGE, insTray) == 8);
static_assert(offsetof(INSERTPAGE, insType) == 12);

#define INSMETHOD_NONE 0
#define INSMETHOD_LAST 24
#define INSMETHOD_EJECTBACK 21   // fills a due back side before a page on another tray
#define INSMETHOD_BACKBLANK 12   // what an insert becomes once its side is blanked
#define INSTYPE_BLANKDUMMY 17
#define INSTYPE_NOTYPE 18

// Plug-in rows read at most; an enumeration that goes on is ended early.
#define INS_MAXPLUGINROWS 4096

// Insert categories (LookupInsertCatagory).
#define INSCAT_NORMAL 0
#define INSCAT_FRONTCOVER 1
#define INSCAT_BACKCOVER 2
#define INSCAT_BOOKLETCOVER 3
#define INSCAT_INSERT 4
#define INSCAT_FILLER 5

// Back-cover modes: which sides of an insert's sheet carry printed pages.
#define BACKCVRMODE_BACKPRINTED 0
#define BACKCVRMODE_BOTHPRINTED 1
#define BACKCVRMODE_FRONTPRINTED 2
#define BACKCVRMODE_BLANK 3

// A method's attributes: blank and printed pages, duplex, back-cover mode.
typedef struct _INSATTRIB {
    BYTE blankPages;
    BYTE printedPages;
    BYTE duplex;
    BYTE backCoverMode;
} INSATTRIB;

// What a method writes: INSACTION_*, the eject mode (INSEJECT_*) and sides.
typedef struct _INSCMD {
    BYTE action;
    BYTE eject;
    BYTE sides;
} INSCMD;

#define INSACTION_BLANKSIDE 0
#define INSACTION_BLANKSHEET 1
#define INSACTION_HALFSIDE 2
#define INSACTION_PRINTED 3
#define INSEJECT_BLANKSIDE 0
#define INSEJECT_FILLSHEET 1
#define INSEJECT_NOTHING 3

// One row of a method set: kind, method, INSTYPE.
typedef struct _INSMETHODROW {
    BYTE kind;
    BYTE method;
    BYTE insType;
} INSMETHODROW;

// ---- exported list functions ----------------------------------------------------------
DLLEXPORT void WINAPI _ClearInsertPages(INSERTPAGELIST* list) STDCALL_NAME(_ClearInsertPages, 4);
DLLEXPORT INSERTPAGE* WINAPI _ReadInsertPages(UMPDDATA* umpd, PAPERSELINFO* psi) STDCALL_NAME(_ReadInsertPages, 8);
DLLEXPORT INSERTPAGE* WINAPI _GetInsertPage(UMPDDATA* umpd, LONG page, PAPERSELINFO* psi)
    STDCALL_NAME(_GetInsertPage, 12);

// ---- list order ---------------------------------------------------------------------------
void qsort_settings(INSERTPAGE* rows, LONG count);
int compare(const INSERTPAGE* a, const INSERTPAGE* b);
void SwapIPPs(INSERTPAGE* a, INSERTPAGE* b);

// ---- method choice ------------------------------------------------------------------------
// previous: the front cover's method (0 for the front cover itself); forced:
// the sort word's bits 10 and 11.
void CoverPrintMethod(LONG previous, LONG forced, LONG sortMode, LONG kind, LONG* method, BYTE* insType,
                      const PAPERSELINFO* psi);
void InsertPrintMethod(LONG previous, LONG forced, LONG sortMode, LONG kind, LONG* method, BYTE* insType,
                       const PAPERSELINFO* psi);
void BackCoverMethod(LONG previous, LONG forced, LONG sortMode, LONG kind, LONG* method, BYTE* insType,
                     const PAPERSELINFO* psi);

// ---- tables -------------------------------------------------------------------------------
LONG GetSortingCatagory(LONG sortMode);
// NULL for a method outside 0..24.
const INSATTRIB* GetMethodAttrib(LONG method);
BOOL IsBlankInsert(LONG method);
BOOL IsDuplexInsert(LONG method, BOOL fallback);
LONG GetPagesNeeded(LONG method, BOOL blank);
LONG GetBackCoverMode(LONG method);
BOOL IsCurrentSidePrinted(UMPDDATA* umpd, const PAPERSELINFO* psi, LONG method);
LONG LookupInsertCatagory(LONG insType);
LONG LookupInsertWithDuplex(LONG useDup, LONG kind);
LONG CreateInsertTypeFromCat(LONG category, BOOL duplex, BOOL sidePrinted);
// NULL for an id outside 1..24.
const INSCMD* GetInsertCommand(LONG id);

// ---- performing inserts -------------------------------------------------------------------
void PerformInsertion(UMPDDATA* umpd, PAPERSELINFO* psi);
void PerformSheetInsertion(UMPDDATA* umpd, PAPERSELINFO* psi, INSERTPAGE* insert);
LONG CheckPrintInsertionEndTask(UMPDDATA* umpd, PAPERSELINFO* psi);
void FinishLastSheet(UMPDDATA* umpd);
INSERTPAGE* GetNextInsertPageByMethod(UMPDDATA* umpd, LONG j, LONG pass, LONG first, LONG end, PAPERSELINFO* psi);
void FillSheetWithBlanks(UMPDDATA* umpd, PAPERSELINFO* psi, INSERTPAGE* insert);
void PerformBackCover(UMPDDATA* umpd, PAPERSELINFO* psi, LONG added);
void PeformPerfectPadding(UMPDDATA* umpd, PAPERSELINFO* psi);

// The insert being printed (a copy owned by the job record), or NULL.
INSERTPAGE* INS_Current(UMPDDATA* umpd);
// Ends the current insert and frees its copy; the job's release calls it too.
void INS_DropCurrent(UMPDDATA* umpd);
