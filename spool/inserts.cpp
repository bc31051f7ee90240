// Inserted sheets and covers. The insert list is read once per document
// (front cover first, then the plug-in's pages), sorted by page, and walked
// forward while the page-header writer asks for the inserts due before each
// sheet side. Each insert's method, chosen from the tables below by the
// job's sort category and duplex, says what is written for it.
#include "spool/inserts.h"
#include "config/drvmem.h"

#include <cstring>

#include "config/modelcache.h"
#include "config/oem.h"
#include "spool/spoolout.h"

namespace {

// ---- tables -----------------------------------------------------------------------------

const BYTE sMode[9] = {0, 1, 3, 2, 1, 1, 1, 0, 0};

// Indexed by method, with row 0 also serving methods outside the table. Rows 1 to 24 are four
// blocks of six, one per sort category; the second block has its fourth and fifth rows exchanged.
const INSATTRIB attribtable[INSMETHOD_LAST + 1] = {
    {0, 0, 0, 3}, {1, 0, 0, 3}, {0, 1, 0, 2}, {2, 0, 1, 3}, {1, 1, 1, 2}, {1, 1, 1, 0}, {0, 2, 1, 1},
    {1, 0, 0, 3}, {0, 1, 0, 2}, {2, 0, 1, 3}, {1, 1, 1, 0}, {1, 1, 1, 2}, {0, 2, 1, 1},
    {1, 0, 0, 3}, {0, 1, 0, 2}, {2, 0, 1, 3}, {1, 1, 1, 2}, {1, 1, 1, 0}, {0, 2, 1, 1},
    {1, 0, 0, 3}, {0, 1, 0, 2}, {2, 0, 1, 3}, {1, 1, 1, 2}, {1, 1, 1, 0}, {0, 2, 1, 1},
};

// Rows for ids 1..24.
const INSCMD cmds[INSMETHOD_LAST] = {
    {1, 3, 1}, {3, 3, 1}, {1, 3, 2}, {0, 3, 2}, {3, 1, 2}, {3, 3, 2}, {2, 3, 1}, {3, 3, 1},
    {0, 3, 2}, {2, 3, 2}, {3, 0, 2}, {3, 3, 2}, {2, 3, 1}, {3, 3, 1}, {0, 3, 2}, {2, 3, 2},
    {3, 3, 2}, {3, 3, 2}, {1, 1, 1}, {3, 1, 1}, {1, 1, 2}, {0, 1, 2}, {3, 1, 2}, {3, 3, 2},
};

// Category k maps kinds 0..5 to methods 6k+1, 6k+2, 6k+6, 6k+4, 6k+5, 6k+3.
#define SCS_SET(k, t0, t1, t2, t3, t4, t5)                                                              \
    {                                                                                                   \
        {0, 6 * (k) + 1, t0}, {1, 6 * (k) + 2, t1}, {2, 6 * (k) + 6, t2}, {3, 6 * (k) + 4, t3},        \
            {4, 6 * (k) + 5, t4}, {5, 6 * (k) + 3, t5}                                                  \
    }

// The first index is the sort category, and it must equal the k given to the macro or the methods
// would point into another category's block. Category 1 with kind 2, for example, gives method 6 +
// 6 = 12 and type 16.
const INSMETHODROW sCSCover[4][6] = {
    SCS_SET(0, 1, 9, 13, 13, 13, 5),
    SCS_SET(1, 4, 12, 16, 16, 16, 8),
    SCS_SET(2, 1, 9, 13, 13, 13, 5),
    SCS_SET(3, 1, 9, 13, 13, 13, 5),
};
// The insert types are the same in each category; just the method changes with it.
const INSMETHODROW sCSInsert[4][6] = {
    SCS_SET(0, 3, 11, 15, 15, 15, 7),
    SCS_SET(1, 3, 11, 15, 15, 15, 7),
    SCS_SET(2, 3, 11, 15, 15, 15, 7),
    SCS_SET(3, 3, 11, 15, 15, 15, 7),
};
// Categories 1 and 2 carry type 0 but still get a method. These are the categories in which
// PerformBackCover may let the closing blanks serve as the cover.
const INSMETHODROW sCSBack[4][6] = {
    SCS_SET(0, 2, 10, 14, 14, 14, 6),
    SCS_SET(1, 0, 0, 0, 0, 0, 0),
    SCS_SET(2, 0, 0, 0, 0, 0, 0),
    SCS_SET(3, 2, 10, 14, 14, 14, 6),
};
#undef SCS_SET

// How a category decides on duplex: 0 by the previous method, 1 by the
// selection, 2 not at all (unless forced).
const BYTE sRuleCover[4] = {2, 2, 1, 2};
const BYTE sRuleInsert[4] = {2, 1, 1, 2};
// Category 1 is the one place where the previous method decides: the back cover follows the front
// cover's duplex.
const BYTE sRuleBack[4] = {2, 0, 1, 2};

// Replaces one kind by another so that it suits one-sided or two-sided output.
struct DupPair {
    BYTE from, to;
};
// On one side, kinds 0 and 5 both end as 0, and kinds 1 to 4 end as 1.
const DupPair sDupSimplex[6] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 0}};
// On two sides, 0 becomes 5 and 1 becomes 4; the other kinds stay as they are.
const DupPair sDupDuplex[6] = {{0, 5}, {1, 4}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
// The last map chosen; process-wide and only remembered.
const DupPair* pDup = nullptr;

// Types 1 to 16 are four groups of four with the same categories, because CreateInsertTypeFromCat
// adds 4 for duplex and 8 for a printed side. Types 1, 5, 9 and 13 therefore share a category.
const BYTE categoryTable[INSTYPE_BLANKDUMMY + 1] = {0, 1, 2, 4, 3, 1, 2, 4, 3, 1, 2, 4, 3, 1, 2, 4, 3, 5};

struct SidePrinted {
    BYTE mode, front, back;
};
// Mode 0 prints the back, 1 both sides, 2 the front and 3 neither.
const SidePrinted sidePrintedTable[4] = {{0, 0, 1}, {1, 1, 1}, {2, 1, 0}, {3, 0, 0}};

// ---- helpers ----------------------------------------------------------------------------

LONG sortMode(UMPDDATA* umpd) { return (LONG)(SPL_SortWord(umpd) & LAYOUTMODE_SORTMASK); }
// The method choice just asks whether this is nonzero, so either bit forces the duplex kinds.
LONG forcedBits(UMPDDATA* umpd) {
    return (LONG)(SPL_SortWord(umpd) & (LAYOUTMODE_SWAPSIDES | LAYOUTMODE_REVERSESHEETS));
}
LONG sidesOf(const PAPERSELINFO* psi) { return psi->duplex < 2 ? 1 : 2; }
// Falls back to 1 so that the divisions below can't divide by zero.
LONG perSide(UMPDDATA* umpd) { return HDR_SubpagesPerSide(umpd) > 0 ? HDR_SubpagesPerSide(umpd) : 1; }
LONG sideOf(UMPDDATA* umpd, const PAPERSELINFO* psi) { return (umpd->subpageCount / perSide(umpd)) % sidesOf(psi); }
// Points into the record itself, so its contents change when SendPageHeader sends the next header.
// Code that needs the old values across such a call must copy them first.
PAPERSELINFO* lastPSI(UMPDDATA* umpd) { return reinterpret_cast<PAPERSELINFO*>(umpd->lastPSI); }

INSERTPAGE* rowsOf(INSERTPAGELIST* list) { return static_cast<INSERTPAGE*>(XL_Block(list->insRows)); }

// The insert becomes current as a copy of its own: the record's slot holds
// a handle, and the interleave and filler inserts live on their caller's stack.
void setCurrent(UMPDDATA* umpd, const INSERTPAGE* insert) {
    // Passing the current insert again must return here, since dropping it first would free the
    // very row that is about to be copied.
    if (insert && insert == INS_Current(umpd)) return;
    INS_DropCurrent(umpd);
    if (!insert) return;
    HGLOBAL h;
    INSERTPAGE* copy = static_cast<INSERTPAGE*>(DRVMEM_AllocLocked(sizeof(INSERTPAGE), &h));
    // Without memory no insert is current, and sheetInsertion then leaves the caller's selection
    // unchanged.
    if (!copy) return;
    *copy = *insert;
    GlobalUnlock(h);
    umpd->curInsert = h;
}

// TRUE when index names a tray of the configuration's tray list.
BOOL trayInRange(DRVDEVMODE* pdm, LONG index) {
    // The configuration pointer is used only between its lock and unlock, and the cache is left on
    // success and failure alike. A configuration that can't be read counts as out of range.
    if (!pdm || index < 0) return FALSE;
    BOOL ok = FALSE;
    CfgCacheEnter();
    const CFGINFO* cfg = RetrieveDeviceInfo(pdm, nullptr) ? CfgLockAttached(pdm) : nullptr;
    if (cfg) {
        ok = (DWORD)index < cfg->sections[SECT_TRAY_INVOKE].count;
        CfgUnlockAttached(pdm, cfg);
    }
    CfgCacheLeave();
    return ok;
}

void chooseMethod(const INSMETHODROW sets[4][6], const BYTE rules[4], LONG previous, LONG forced, LONG mode,
                  LONG kind, LONG* method, BYTE* insType, const PAPERSELINFO* psi) {
    // For an insert in mode 4 the category is 1 and the rule 1. With a duplex selection, kind 0 is
    // mapped to 5, and the table gives method 9 and type 7.
    LONG category = GetSortingCatagory(mode);
    BYTE rule = rules[category];
    // A missing selection counts as one-sided.
    BOOL psiDuplex = psi && psi->duplex != 1;
    LONG useDup = 0;
    if (rule == 0) useDup = IsDuplexInsert(previous, psiDuplex);
    else if (rule == 1) useDup = psiDuplex;
    // Comes after the rules so that it overrides them, including rule 2, which otherwise leaves
    // the kind alone.
    if (forced) useDup = 1;
    if (rule != 2 || forced) kind = LookupInsertWithDuplex(useDup, kind);
    // These values remain when the kind matches none of the six table entries.
    LONG m = INSMETHOD_NONE;
    BYTE t = INSTYPE_NOTYPE;
    for (int i = 0; i < 6; i++) {
        if (sets[category][i].kind == kind) {
            m = sets[category][i].method;
            t = sets[category][i].insType;
            break;
        }
    }
    if (method) *method = m;
    if (insType) *insType = t;
}

// Ends the plug-in's enumeration early.
void endEnumeration(DRVDEVMODE* pdm, DWORD handle) {
    // A zero handle means the enumeration has already ended. Otherwise the call passes no output
    // pointers, so no further row is delivered.
    if (handle) _OEMGetIPPInfo(pdm, handle, nullptr, nullptr, nullptr, nullptr);
}

// Appends a row, growing the block; FALSE without memory.
BOOL appendRow(HGLOBAL* h, LONG* capacity, LONG* n, const INSERTPAGE& row) {
    if (*n == *capacity) {
        LONG more = *capacity * 2;
        // On failure the old block is still valid and still belongs to the caller, which must free
        // it. The capacity doubles, so the ninth row grows the first block from 8 to 16.
        HGLOBAL g = GlobalReAlloc(*h, (SIZE_T)more * sizeof(INSERTPAGE), GMEM_MOVEABLE | GMEM_ZEROINIT);
        if (!g) return FALSE;
        *h = g;
        *capacity = more;
    }
    // Looked up after any growth, because the block may have moved.
    INSERTPAGE* rows = static_cast<INSERTPAGE*>(XL_Block(*h));
    if (!rows) return FALSE;
    rows[(*n)++] = row;
    return TRUE;
}

// The sheet insertion itself. trayIsSelect: the insert's tray is already a
// select value (taken from a selection), not an index to convert.
void sheetInsertion(UMPDDATA* umpd, PAPERSELINFO* psi, INSERTPAGE* insert, BOOL trayIsSelect) {
    // Completes the sheet already begun, makes the insert current and writes its blanks. What
    // happens to the rest of the insert's sheet depends on whether the insert is still current on
    // return.
    if (!psi) return;
    LONG per = perSide(umpd);
    PAPERSELINFO local = *psi;
    const INSCMD* cmd = insert ? GetInsertCommand(insert->insMethod) : nullptr;
    // Runs before the new insert becomes current, so the blanks that complete the old sheet don't
    // take on its type. With no insert, or a method without a command, this is the whole job.
    FillSheetWithBlanks(umpd, psi, insert);
    if (!cmd) return;
    setCurrent(umpd, insert);
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    if (trayIsSelect) local.inputTray = insert->insTray;
    else if (trayInRange(pdm, insert->insTray)) local.inputTray = GetSafeTraySelect(pdm, insert->insTray);
    // A one-sided insert always turns duplex off. A two-sided one changes just a simplex
    // selection: duplex 1 becomes 2, while 3 stays 3 and keeps its binding edge.
    if (cmd->sides == 1 || local.duplex == 1) local.duplex = cmd->sides;
    switch (cmd->action) {
    // One side is written and closed, but the insert stays current, so the following page can take
    // the next side.
    case INSACTION_BLANKSIDE:
        SendPageHeader(umpd, &local, FALSE);
        WriteBlankSubPages(umpd, per);
        SendPageFooter(umpd, umpd->pageCopies);
        break;
    case INSACTION_BLANKSHEET:
        SendPageHeader(umpd, &local, FALSE);
        WriteBlankSubPages(umpd, per);
        // Closes the side and, for a two-sided insert, writes a blank back. The insert's sheet is
        // then complete, so it is dropped and the caller keeps its own selection.
        FillSheetWithBlanks(umpd, &local, insert);
        INS_DropCurrent(umpd);
        break;
    // The side is left open on purpose: the next page continues at position per / 2, which is 2
    // when a side holds 4.
    case INSACTION_HALFSIDE:
        SendPageHeader(umpd, &local, FALSE);
        WriteBlankSubPages(umpd, per / 2);
        break;
    // Nothing is written, but the insert is current and its selection goes back to the caller,
    // whose page is then printed on the insert's sheet.
    default:
        break;
    }
    // The caller's next page header continues the insert's sheet.
    if (umpd->curInsert) *psi = local;
}

}  // namespace

// ---- the insert list --------------------------------------------------------------------

void WINAPI _ClearInsertPages(INSERTPAGELIST* list) {
    if (!list) return;
    if (list->insRows) GlobalFree(list->insRows);
    // A zero handle makes _GetInsertPage read the list again, while cursor -1 means that no row is
    // left to look at.
    list->insRows = 0;
    list->cursor = -1;
    list->rowCount = 0;
}

// Builds the sorted list and returns its first row. Null means that no list was stored, so insRows
// stays 0.
INSERTPAGE* WINAPI _ReadInsertPages(UMPDDATA* umpd, PAPERSELINFO* psi) {
    if (!umpd) return nullptr;
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    if (!pdm) return nullptr;
    INSERTPAGELIST* list = &umpd->insertList;
    _ClearInsertPages(list);
    umpd->frontCoverMethod = umpd->backCoverMethod = 0;
    BOOL front = (pdm->frontCover & COVER_ENABLED) != 0;
    BOOL plugin = (pdm->layoutFlags & LAYOUTF_SHEETINSERTION) != 0;
    if (!front && !plugin) return nullptr;

    LONG mode = sortMode(umpd), forced = forcedBits(umpd);
    LONG capacity = 8, n = 0;
    HGLOBAL h = GlobalAlloc(GHND, (SIZE_T)capacity * sizeof(INSERTPAGE));
    if (!h) return nullptr;
    if (front) {
        INSERTPAGE row{};
        // Page 0 sorts ahead of the later pages, and pass 0 of GetNextInsertPageByMethod asks for
        // exactly this number.
        row.insPage = 0;
        row.insTray = pdm->frontCover & COVER_TRAYMASK;
        CoverPrintMethod(0, forced, mode, (pdm->frontCover & COVER_TYPEMASK) >> COVER_TYPESHIFT, &row.insMethod,
                         &row.insType, psi);
        // Kept for later: PerformBackCover passes it on as the previous method, so both covers can
        // agree on duplex.
        umpd->frontCoverMethod = row.insMethod;
        appendRow(&h, &capacity, &n, row);
    }
    if (plugin) {
        // The list is sized by the rows the plug-in delivers, not by the
        // count it reports; a call that fills in no page delivers nothing.
        DWORD handle = 0;
        LONG read = 0;
        for (;;) {
            LONG page = -1, tray = 0, kind = 0, count = 0;
            DWORD next = _OEMGetIPPInfo(pdm, handle, &page, &tray, &kind, &count);
            if (page >= 0) {
                INSERTPAGE row{};
                row.insPage = page;
                row.insTray = tray;
                InsertPrintMethod(umpd->frontCoverMethod, forced, mode, kind, &row.insMethod, &row.insType, psi);
                // A partly read list isn't used. The enumeration is closed, the rows are freed and
                // the front cover's method is taken back, so nothing refers to a cover that won't
                // be performed.
                if (!appendRow(&h, &capacity, &n, row)) {
                    endEnumeration(pdm, next);
                    GlobalFree(h);
                    umpd->frontCoverMethod = 0;
                    return nullptr;
                }
                read++;
            }
            handle = next;
            if (!handle) break;
            // Checked after the handle test, so an enumeration that ends exactly at the limit
            // isn't closed a second time.
            if (read >= INS_MAXPLUGINROWS) {
                endEnumeration(pdm, handle);
                break;
            }
        }
    }
    if (n == 0) {
        GlobalFree(h);
        return nullptr;
    }
    if (n < capacity) {
        // If shrinking fails, the larger block is still valid and is used as it is.
        HGLOBAL g = GlobalReAlloc(h, (SIZE_T)n * sizeof(INSERTPAGE), GMEM_MOVEABLE);
        if (g) h = g;
    }
    // From here the list owns the block, and _ClearInsertPages frees it.
    list->insRows = h;
    list->rowCount = n;
    INSERTPAGE* rows = rowsOf(list);
    // The order is required: _GetInsertPage stops at the first row with a higher page number, so
    // an unsorted row behind it would be missed.
    if (rows && n > 1) qsort_settings(rows, n);
    list->cursor = 0;
    return rows;
}

// Finds the first row for the page at or after the cursor, reading the list if there is none. The
// cursor stops on the row found, so asking again returns the same row until the caller steps past
// it.
INSERTPAGE* WINAPI _GetInsertPage(UMPDDATA* umpd, LONG page, PAPERSELINFO* psi) {
    if (!umpd) return nullptr;
    INSERTPAGELIST* list = &umpd->insertList;
    if (!list->insRows && !_ReadInsertPages(umpd, psi)) return nullptr;
    INSERTPAGE* rows = rowsOf(list);
    if (!rows || list->cursor < 0) return nullptr;
    LONG i = list->cursor;
    for (; i < list->rowCount; i++) {
        if (rows[i].insPage == page) {
            list->cursor = i;
            return &rows[i];
        }
        if (rows[i].insPage > page) break;
    }
    // With rows for pages 0, 3, 3 and 7 and the cursor at 1, asking for page 5 moves it to 3, and
    // asking for 8 sets it to -1. Skipped rows aren't seen again, so pages must be asked for in
    // rising order.
    list->cursor = i < list->rowCount ? i : -1;
    return nullptr;
}

// ---- list order ---------------------------------------------------------------------------

int compare(const INSERTPAGE* a, const INSERTPAGE* b) {
    // Sorts by page, then blank inserts before printed ones, then by method number. The middle
    // rule matches the pass order in PerformInsertion.
    if (a->insPage != b->insPage) return a->insPage < b->insPage ? -1 : 1;
    BOOL blankA = IsBlankInsert(a->insMethod), blankB = IsBlankInsert(b->insMethod);
    if (blankA != blankB) return blankA ? -1 : 1;
    if (a->insMethod != b->insMethod) return a->insMethod < b->insMethod ? -1 : 1;
    return 0;
}

void SwapIPPs(INSERTPAGE* a, INSERTPAGE* b) {
    INSERTPAGE t = *a;
    *a = *b;
    *b = t;
}

// An insertion sort: no work stack to overflow, whatever the rows, and rows
// that compare equal keep the order they were read in.
void qsort_settings(INSERTPAGE* rows, LONG count) {
    if (!rows) return;
    for (LONG i = 1; i < count; i++)
        for (LONG k = i; k > 0 && compare(&rows[k], &rows[k - 1]) < 0; k--) SwapIPPs(&rows[k], &rows[k - 1]);
}

// ---- method choice ------------------------------------------------------------------------

void CoverPrintMethod(LONG previous, LONG forced, LONG mode, LONG kind, LONG* method, BYTE* insType,
                      const PAPERSELINFO* psi) {
    // No cover rule is 0, so the previous method has no influence here.
    chooseMethod(sCSCover, sRuleCover, previous, forced, mode, kind, method, insType, psi);
}

void InsertPrintMethod(LONG previous, LONG forced, LONG mode, LONG kind, LONG* method, BYTE* insType,
                       const PAPERSELINFO* psi) {
    chooseMethod(sCSInsert, sRuleInsert, previous, forced, mode, kind, method, insType, psi);
}

void BackCoverMethod(LONG previous, LONG forced, LONG mode, LONG kind, LONG* method, BYTE* insType,
                     const PAPERSELINFO* psi) {
    chooseMethod(sCSBack, sRuleBack, previous, forced, mode, kind, method, insType, psi);
}

// ---- tables -------------------------------------------------------------------------------

LONG GetSortingCatagory(LONG mode) { return mode >= 0 && mode < (LONG)sizeof sMode ? sMode[mode] : 0; }

// Null for a method outside the table, which IsDuplexInsert uses to tell a known method from an
// unknown one.
const INSATTRIB* GetMethodAttrib(LONG method) {
    return method >= 0 && method <= INSMETHOD_LAST ? &attribtable[method] : nullptr;
}

// A method outside the table has the attributes of method 0.
static const INSATTRIB& attribOf(LONG method) {
    const INSATTRIB* a = GetMethodAttrib(method);
    return a ? *a : attribtable[0];
}

BOOL IsBlankInsert(LONG method) { return attribOf(method).printedPages == 0; }

BOOL IsDuplexInsert(LONG method, BOOL fallback) {
    // Without a known method there is nothing to decide by, so the caller's own answer is
    // returned.
    if (method == INSMETHOD_NONE || !GetMethodAttrib(method)) return fallback;
    return attribtable[method].duplex;
}

LONG GetPagesNeeded(LONG method, BOOL blank) {
    return blank ? attribOf(method).blankPages : attribOf(method).printedPages;
}

LONG GetBackCoverMode(LONG method) { return attribOf(method).backCoverMode; }

// Takes the side from the subpage count and looks up the method's mode for it. With mode 2 the
// answer is yes on the front and no on the back.
BOOL IsCurrentSidePrinted(UMPDDATA* umpd, const PAPERSELINFO* psi, LONG method) {
    if (!umpd || !psi) return FALSE;
    LONG side = sideOf(umpd, psi);
    LONG mode = GetBackCoverMode(method);
    for (const SidePrinted& r : sidePrintedTable)
        if (r.mode == mode) return side == 0 ? r.front : r.back;
    return FALSE;
}

LONG LookupInsertCatagory(LONG insType) {
    return insType >= 0 && insType <= INSTYPE_BLANKDUMMY ? categoryTable[insType] : INSCAT_NORMAL;
}

LONG LookupInsertWithDuplex(LONG useDup, LONG kind) {
    // Exactly 1 selects the duplex map; any other value takes the simplex one. Kinds outside 0 to
    // 5 come back unchanged.
    pDup = useDup == 1 ? sDupDuplex : sDupSimplex;
    for (int i = 0; i < 6; i++)
        if (pDup[i].from == kind) return pDup[i].to;
    return kind;
}

LONG CreateInsertTypeFromCat(LONG category, BOOL duplex, BOOL sidePrinted) {
    // A two-sided insert gives 7 for an unprinted side and 8 + 7 = 15 for a printed one.
    LONG b = sidePrinted ? 8 : 0;
    switch (category) {
    case INSCAT_NORMAL:
    case INSCAT_FILLER: return sidePrinted ? 0 : INSTYPE_BLANKDUMMY;
    case INSCAT_FRONTCOVER: return b + (duplex ? 5 : 1);
    case INSCAT_BACKCOVER: return b + (duplex ? 6 : 2);
    case INSCAT_BOOKLETCOVER: return b + (duplex ? 8 : 4);
    case INSCAT_INSERT: return b + (duplex ? 7 : 3);
    default: return INSTYPE_NOTYPE;
    }
}

// Method 0 has no command, so callers must expect null and then write nothing for the insert.
const INSCMD* GetInsertCommand(LONG id) { return id >= 1 && id <= INSMETHOD_LAST ? &cmds[id - 1] : nullptr; }

// ---- the current insert -------------------------------------------------------------------

INSERTPAGE* INS_Current(UMPDDATA* umpd) {
    // Points at the record's own copy, not at the list row, so changes made through it don't reach
    // the list. The pointer is dead once INS_DropCurrent has run.
    return umpd && umpd->curInsert ? static_cast<INSERTPAGE*>(XL_Block(umpd->curInsert)) : nullptr;
}

void INS_DropCurrent(UMPDDATA* umpd) {
    if (!umpd || !umpd->curInsert) return;
    GlobalFree(umpd->curInsert);
    umpd->curInsert = 0;
}

// ---- performing inserts -------------------------------------------------------------------

void PerformInsertion(UMPDDATA* umpd, PAPERSELINFO* psi) {
    // Performs the inserts due before the coming side, stopping as soon as one stays current,
    // since the next page then belongs on that insert's sheet.
    if (!umpd || !psi) return;
    INSERTPAGELIST* list = &umpd->insertList;
    LAYOUT* lay = SPL_Layout(umpd);
    LONG start = list->cursor;
    // The range runs from first up to, but not including, end. After 4 pages with 2-up it covers
    // pages 5 and 6, so end is 7; without N-up it covers page 5 alone.
    LONG first = umpd->pageCount + 1;
    LONG end;
    if (SPL_NupOn(umpd))
        end = umpd->pageCount + (sortMode(umpd) == SORTMODE_DUPLICATE ? lay->nupCount / 2 : lay->nupCount) + 1;
    else end = umpd->pageCount + 2;
    // An insert from an earlier side is ended first. If it is still current afterwards, the loop
    // below doesn't start.
    CheckPrintInsertionEndTask(umpd, psi);
    LONG highest = start;
    for (LONG pass = 0; pass < 3 && !umpd->curInsert; pass++) {
        // Each pass starts from the same row, because a search for one kind moves the cursor past
        // rows of the other.
        LONG j = start;
        while (!umpd->curInsert) {
            INSERTPAGE* row = GetNextInsertPageByMethod(umpd, j, pass, first, end, psi);
            if (!row) break;
            j = list->cursor;
            PerformSheetInsertion(umpd, psi, row);
            // Steps past the row just performed, or the next search would return it again.
            j++;
            if (j > highest) highest = j;
        }
    }
    // Moves the cursor behind the furthest row performed, so the next side doesn't repeat it. This
    // also restores a cursor that a fruitless search left at -1.
    if (highest > list->cursor) list->cursor = highest;
}

// Pass 0: the inserts before the first page; pass 1: the blank inserts of
// the coming side's pages; pass 2: their printed inserts. A page can hold
// both kinds, so each pass looks through all of the page's rows from the
// cursor on, not just the first.
INSERTPAGE* GetNextInsertPageByMethod(UMPDDATA* umpd, LONG j, LONG pass, LONG first, LONG end, PAPERSELINFO* psi) {
    INSERTPAGELIST* list = &umpd->insertList;
    list->cursor = j;
    if (pass == 0) return _GetInsertPage(umpd, 0, psi);
    for (LONG page = first; page < end; page++) {
        INSERTPAGE* row = _GetInsertPage(umpd, page, psi);
        if (!row) continue;
        INSERTPAGE* rows = rowsOf(list);
        for (LONG i = list->cursor; rows && i < list->rowCount && rows[i].insPage == page; i++) {
            // Pass 1 takes rows whose method is blank, and pass 2 takes the others.
            if ((pass == 1) == (IsBlankInsert(rows[i].insMethod) != 0)) {
                list->cursor = i;
                return &rows[i];
            }
            list->cursor = i + 1 < list->rowCount ? i + 1 : -1;
        }
        if (list->cursor < 0) return nullptr;
    }
    return nullptr;
}

void PerformSheetInsertion(UMPDDATA* umpd, PAPERSELINFO* psi, INSERTPAGE* insert) {
    // The insert's tray is an index here and still has to be converted. A null insert just
    // completes the sheet.
    if (!umpd) return;
    sheetInsertion(umpd, psi, insert, FALSE);
}

void FillSheetWithBlanks(UMPDDATA* umpd, PAPERSELINFO* psi, INSERTPAGE* insert) {
    if (!umpd || !psi) return;
    // A copy: the selection may be the record's own last selection, which
    // the page header below replaces.
    PAPERSELINFO sel = *psi;
    LONG per = perSide(umpd);
    LONG sides = sidesOf(&sel);
    // Side and position are taken before any blank is written, since the blanks advance the count.
    // With 4 a side, duplex and count 1, three blanks end the front and four more fill the back;
    // with count 5, three blanks finish the sheet.
    LONG side = (umpd->subpageCount / per) % sides;
    LONG pos = umpd->subpageCount % per;
    if (pos != 0) {
        WriteBlankSubPages(umpd, per - pos);
        side++;
    }
    SendPageFooter(umpd, umpd->pageCopies);
    if (side > 0 && side < sides) {
        BOOL suppress = lastPSI(umpd)->duplex == 1;
        // With no insert current, the blank back would pass for a normal page. A filler insert is
        // current just while this side is written and gives it its type.
        BOOL temporary = !umpd->curInsert;
        if (temporary) {
            INSERTPAGE filler{INSMETHOD_NONE, umpd->pageCount, sel.inputTray, INSTYPE_BLANKDUMMY};
            setCurrent(umpd, &filler);
        }
        SendPageHeader(umpd, &sel, suppress);
        WriteBlankSubPages(umpd, per);
        if (temporary) INS_DropCurrent(umpd);
    }
    // Reset before the footer, so that SendPageFooter sees a sheet boundary and, while recording,
    // also closes the sheet section.
    umpd->subpageCount = 0;
    SendPageFooter(umpd, umpd->pageCopies);
}

// Ends what the current insert left undone, then decides whether the coming page stays on that
// sheet. Without a command for the method, the count and the selection are left alone.
LONG CheckPrintInsertionEndTask(UMPDDATA* umpd, PAPERSELINFO* psi) {
    if (!umpd || !psi) return 0;
    LONG per = perSide(umpd);
    LONG side = sideOf(umpd, lastPSI(umpd));
    INSERTPAGE* cur = INS_Current(umpd);
    LONG method;
    if (cur) method = cur->insMethod;
    else method = side != 0 && ForcedPageEject(umpd, psi) ? INSMETHOD_EJECTBACK : INSMETHOD_NONE;
    const INSCMD* cmd = GetInsertCommand(method);
    if (!cmd) return 0;
    if (cmd->eject == INSEJECT_BLANKSIDE) {
        // At the start of a side the remainder is 0, so a whole side is written: with 2 a side,
        // count 2 gives two blanks and count 3 gives one.
        WriteBlankSubPages(umpd, per - umpd->subpageCount % per);
        SendPageFooter(umpd, umpd->pageCopies);
        if ((cur = INS_Current(umpd)) != nullptr) {
            // The insert has now used its blank side. Changing the method in the copy makes the
            // next call follow a different command.
            cur->insMethod = INSMETHOD_BACKBLANK;
            cur->insType = INSTYPE_BLANKDUMMY;
        }
    } else if (cmd->eject == INSEJECT_FILLSHEET) {
        PAPERSELINFO last = *lastPSI(umpd);
        FillSheetWithBlanks(umpd, &last, INS_Current(umpd));
    }
    if (umpd->subpageCount % per != 0 || sideOf(umpd, lastPSI(umpd)) != 0) {
        // The sheet isn't finished, so the coming page takes over its selection. The test avoids
        // copying the block onto itself.
        if (psi != lastPSI(umpd)) std::memcpy(psi, umpd->lastPSI, sizeof(PAPERSELINFO));
    } else {
        umpd->subpageCount = 0;
        INS_DropCurrent(umpd);
    }
    return 0;
}

// Ends the document: the last page and any insert are closed first, then the sheet is filled, and
// the back cover and the padding follow on sheets after it.
void FinishLastSheet(UMPDDATA* umpd) {
    if (!umpd) return;
    HGLOBAL h;
    PAPERSELINFO* psi = static_cast<PAPERSELINFO*>(DRVMEM_AllocLocked(sizeof(PAPERSELINFO), &h));
    if (!psi) return;
    if (SPL_NupOn(umpd)) {
        *psi = SPL_Layout(umpd)->psi;
    } else {
        DeterminePageSelection(umpd, psi);
        DetermineTraySelections(umpd, psi);
    }
    WriteSubPageFooter(umpd, FALSE);
    CheckPrintInsertionEndTask(umpd, psi);
    DWORD before = umpd->subpagesWritten;
    if (SPL_SortWord(umpd)) PerformSheetInsertion(umpd, psi, nullptr);
    // The number of blank subpages that completed the last sheet, or 0 if the sort word is zero
    // and no fill was made. PerformBackCover compares it with the blanks the cover needs.
    LONG added = (LONG)(umpd->subpagesWritten - before);
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    if (pdm && (pdm->backCover & COVER_ENABLED)) PerformBackCover(umpd, psi, added);
    if (pdm && sortMode(umpd) == SORTMODE_BUNDLEBOOKLET && (pdm->layoutFlags & LAYOUTF_PERFECTBOUNDPAD))
        PeformPerfectPadding(umpd, psi);
    SendPageFooter(umpd, umpd->pageCopies);
    // Nothing of the document follows: an insert still current ends here.
    INS_DropCurrent(umpd);
    GlobalUnlock(h);
    GlobalFree(h);
}

void PerformBackCover(UMPDDATA* umpd, PAPERSELINFO* psi, LONG added) {
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    if (!pdm || !psi) return;
    LONG category = GetSortingCatagory(sortMode(umpd));
    // In these two categories the back cover is always added as a sheet; in the others it can be
    // left out.
    BOOL ownSheet = category == 0 || category == 3;
    LONG kind = (pdm->backCover & COVER_TYPEMASK) >> COVER_TYPESHIFT;
    INSERTPAGE insert{};
    BackCoverMethod(umpd->frontCoverMethod, forcedBits(umpd), sortMode(umpd), kind, &umpd->backCoverMethod,
                    &insert.insType, psi);
    // In a booklet the blanks that completed the last sheet are its back cover.
    if (!ownSheet && added >= GetPagesNeeded(umpd->backCoverMethod, TRUE)) return;
    insert.insPage = umpd->pageCount;
    if (ownSheet) {
        insert.insTray = pdm->backCover & COVER_TRAYMASK;
        // The looked-up method decides just between one side and two. The sheet itself is made
        // with method 1 or 3, whose command rows differ in the last value alone.
        insert.insMethod = IsDuplexInsert(umpd->backCoverMethod, psi->duplex != 1) ? 3 : 1;
        sheetInsertion(umpd, psi, &insert, FALSE);
    } else {
        // The selection's tray is a select value already.
        insert.insTray = psi->inputTray;
        insert.insMethod = psi->duplex != 1 ? 3 : 1;
        sheetInsertion(umpd, psi, &insert, TRUE);
    }
}

void PeformPerfectPadding(UMPDDATA* umpd, PAPERSELINFO* psi) {
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    SORTINFO* si = SORT_Info(umpd);
    if (!pdm || !si || !psi) return;
    DWORD unit = pdm->bundleSize;
    // Lowering the unit means that a job shorter than one bundle isn't padded: 3 sheets with a
    // bundle of 5 give unit 3 and nothing missing, whereas 12 sheets give 5 - 2 = 3.
    if (si->recordedSheets < unit) unit = si->recordedSheets;
    // No recorded sheets, or a bundle size of zero, would make the remainder below a division by
    // zero.
    if (unit == 0) return;
    // At most the sheets that complete the bundle, even if a sheet goes
    // unrecorded.
    DWORD missing = (unit - si->recordedSheets % unit) % unit;
    for (DWORD i = 0; i < missing && si->recordedSheets % unit != 0; i++) {
        INSERTPAGE pad{psi->duplex != 1 ? 3 : 1, umpd->pageCount, psi->inputTray, INSTYPE_BLANKDUMMY};
        sheetInsertion(umpd, psi, &pad, TRUE);
    }
}
