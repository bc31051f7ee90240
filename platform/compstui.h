// The common property-sheet host as a scripted stand-in: it drives a
// driver's sheet entry point through the reasons a real host sends (INIT,
// GET_INFO_HEADER, SET_RESULT, DESTROY), answers the sheet callback
// (pages added or inserted, results set) and records what it was handed,
// so that a test can act as the user: confirm, cancel, or edit the working
// record in between through the driver's keyed API.
//
// Also the calling program's file name, which a test may set (the driver
// treats the shell's document sheets as editing the printer's defaults).
#pragma once

#include <string>
#include <vector>

#include "winapi.h"

#include "winsheet.h"

#define CPSFUNC_ADD_PROPSHEETPAGEW 1
#define CPSFUNC_SET_RESULT 9
#define CPSFUNC_INSERT_PSUIPAGEW 17

#define CPSUI_CANCEL 0
#define CPSUI_OK 1

#define PSUIHDRF_NOAPPLYNOW 0x2
#define PSUIHDRF_PROPTITLE 0x4

#define PSUIPAGEINSERT_PROPSHEETPAGE 3
#define INSPSUIPAGE_MODE_LAST_CHILD 3

// A page as the driver hands it over: 48 bytes the host does not read.
#define PROPSHEETPAGEW_SIZE 48

typedef struct _PROPSHEETUI_INFO_HEADER {
    WORD cbSize;
    WORD Flags;             // PSUIHDRF_*
    LPCWSTR pTitle;
    HANDLE hWndParent;
    HINSTANCE hInst;
    ULONG_PTR IconID;
} PROPSHEETUI_INFO_HEADER, *PPROPSHEETUI_INFO_HEADER;

typedef struct _SETRESULT_INFO {
    WORD cbSize;
    WORD wReserved;
    HANDLE hSetResult;
    LONG_PTR Result;        // CPSUI_OK or CPSUI_CANCEL
} SETRESULT_INFO, *PSETRESULT_INFO;

typedef struct _INSERTPSUIPAGE_INFO {
    WORD cbSize;            // 16, the size of the 32-bit record
    BYTE Type;              // PSUIPAGEINSERT_*
    BYTE Mode;              // INSPSUIPAGE_MODE_*
    ULONG_PTR dwData1;      // the page
    ULONG_PTR dwData2;
    ULONG_PTR dwData3;
} INSERTPSUIPAGE_INFO, *PINSERTPSUIPAGE_INFO;

typedef LONG(WINAPI* PFN_PLAT_SHEETENTRY)(PPROPSHEETUI_INFO info, LPARAM lParam);

// ---- a scripted sheet session ----------------------------------------------------------
// One page the driver handed over, with the callback function that carried it.
struct PLAT_SHEETPAGE {
    UINT function;          // CPSFUNC_ADD_PROPSHEETPAGEW or CPSFUNC_INSERT_PSUIPAGEW
    BYTE insertType;        // the insert record's Type and Mode (insertions only)
    BYTE insertMode;
    WORD insertSize;
    BYTE bytes[PROPSHEETPAGEW_SIZE];
};

struct PLAT_SHEET {
    PFN_PLAT_SHEETENTRY entry = nullptr;
    PROPSHEETUI_INFO info{};
    LONG initResult = 0;          // the entry point's answers by reason
    LONG headerResult = 0;
    LONG setResultResult = 0;
    LONG destroyResult = 0;
    PROPSHEETUI_INFO_HEADER header{};
    std::u16string title;         // a copy of the title the header named
    std::vector<PLAT_SHEETPAGE> pages;
    std::vector<LONG_PTR> results;  // values set with CPSFUNC_SET_RESULT
    bool open = false;            // INIT succeeded and DESTROY is still due
};

// INIT, and when it succeeds GET_INFO_HEADER; the session is kept open until
// PLAT_SheetClose. lParamInit is the sheet's header record. NULL without an
// entry point.
PLATAPI PLAT_SHEET* PLAT_SheetOpen(PFN_PLAT_SHEETENTRY entry, LPARAM lParamInit);
// The user's answer: SET_RESULT with CPSUI_OK (confirm) or CPSUI_CANCEL,
// then DESTROY. Answers DESTROY's result (-1 when the session was not open).
PLATAPI LONG PLAT_SheetClose(PLAT_SHEET* sheet, BOOL confirm);
// Closes a session still open (as a cancel) and frees it.
PLATAPI void PLAT_SheetFree(PLAT_SHEET* sheet);

// ---- the calling program ------------------------------------------------------------------
// The file name GetModuleFileNameW answers for the program (a Windows
// path); NULL gives back the real one.
PLATAPI void PLAT_SetProgramFileName(LPCWSTR windowsPath);
// The program's file name: the one set, else GetModuleFileNameW (NULL).
// Characters copied without the terminator, 0 when it does not fit.
PLATAPI DWORD PLAT_GetProgramFileNameW(LPWSTR buffer, DWORD cch);
