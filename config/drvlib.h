// The driver's layer over the print spooler, the printer's data and the
// per-printer INI file: which Windows version it runs on, printer and driver
// information at the levels that version has, printer-data values (written
// only when they change), the table of value names, the INI file's name and
// access, and the default halftone pattern size. Compiled into all three
// libraries.
#pragma once

#include "winspool.h"

// ---- Windows version codes (WINVERSION) -----------------------------------
typedef int WINVERSION;
#define WINVERSION_WIN32S 1
#define WINVERSION_WIN95 4
#define WINVERSION_WIN98 5
#define WINVERSION_NT351 6
#define WINVERSION_NT4 7
#define WINVERSION_WIN2000 8
#define WINVERSION_WINME 9
#define WINVERSION_WINXP 10
#define WINVERSION_WIN2003 11
#define WINVERSION_OTHER 12

// From GetVersionExA; computed on every call.
WINVERSION DRVLIB_GetWindowsVersion(void);

// ---- blocks ----------------------------------------------------------------
// The helpers answer moveable, zero-filled global memory, locked. The caller
// frees a block by unlocking and freeing the handle found from the pointer,
// which DRVLIB_FreeBlock does.
void* DRVLIB_AllocBlock(SIZE_T bytes);
void DRVLIB_FreeBlock(void* block);

// ---- printer and driver information ------------------------------------------
// A new block with the level's information, or NULL when the level is not
// one of the running version's or the spooler cannot answer.
LPBYTE DRVLIB_GetPrinter(HANDLE hPrinter, DWORD level);
LPBYTE DRVLIB_GetPrinterDriver(HANDLE hPrinter, DWORD level);
// DRVLIB_GetPrinter keeps the level table it chose at its first call for the
// life of the process; tests start again from no choice.
void DRVLIB_ResetInfoLevels(void);

// ---- printer data ----------------------------------------------------------------
// A new block with the value's bytes, or NULL; *type and *size (either may be
// NULL) are set, 0 on failure.
LPBYTE DRVLIB_GetPrinterData(HANDLE hPrinter, LPCWSTR name, LPDWORD type, LPDWORD size);
// Win32 error code, 0 on success. A value whose stored type and bytes are
// already equal is not written again.
DWORD DRVLIB_SetPrinterData(HANDLE hPrinter, LPCWSTR name, DWORD type, const BYTE* data, DWORD size);
DWORD NTSetPrinterData(HANDLE hPrinter, LPCWSTR name, DWORD type, const BYTE* data, DWORD size);
// GetPrinterDataW unchanged.
DWORD NTGetPrinterData(HANDLE hPrinter, LPCWSTR name, LPDWORD type, LPBYTE buffer, DWORD size, LPDWORD needed);

// The printer-data value names, addressed by row.
#define REGKEY_ROWS 36
#define REGKEY_TTSUBSTTABLE 0
#define REGKEY_DRAFTMODE 1
#define REGKEY_DLFONTS 2
#define REGKEY_OLDPORT 3
#define REGKEY_WRITEPDLCOMMENT 4
extern const WCHAR RegKeys[REGKEY_ROWS][40];

// One row of "TTSubstTable" (row 0): a host TrueType face and the device
// face printed in its place, each at most 31 characters and zero-filled to
// the end of its field. The value is a run of rows, no header, no end row.
#define TTSUBST_FACECHARS 32
typedef struct _TTSUBSTENTRY {
    WCHAR hostFace[TTSUBST_FACECHARS];
    WCHAR deviceFace[TTSUBST_FACECHARS];
} TTSUBSTENTRY;
static_assert(sizeof(TTSUBSTENTRY) == 128);
static_assert(offsetof(TTSUBSTENTRY, deviceFace) == 64);

// The value of RegKeys row `row` as REG_BINARY; 1 when written or already
// equal, 0 otherwise (a row outside the table among them).
BOOL SavePrinterDataToRegistry(HANDLE hPrinter, const BYTE* data, DWORD size, int row);

// The printer's name (level 2, else level 5) into a buffer of cch
// characters; 0 when it cannot be read or does not fit with its terminator.
BOOL GetPrinterName(HANDLE hPrinter, LPWSTR buffer, DWORD cch);
// The driver's data file (the printer description) into a buffer of cch
// characters; 0 when it cannot be read or does not fit.
BOOL GetPrinterDriverDataFile(HANDLE hPrinter, LPWSTR buffer, DWORD cch);
// Stores the printer's port name as "OldPort", through a handle of its own
// with full access; 1 when written.
BOOL RegSavePortName(HANDLE hPrinter);

// The default halftone pattern-size code for a resolution: 3 (4 x 4) up to
// 15 (16 x 16) by the smaller of the two; one size smaller when `smaller`.
DWORD PickDefaultHTPatSize(DWORD xdpi, DWORD ydpi, BOOL smaller);

// ---- the per-printer INI file (DEVPROFILE) -------------------------------------
// The INI name for a driver data file: its file name with the extension
// replaced by ".INI", no directory ("C:\DRV\MODEL.PDD" -> "MODEL.INI"); FALSE
// when it does not fit in cch characters.
BOOL DRVINI_ProfileNameFromDataFile(LPCWSTR dataFile, LPWSTR out, DWORD cch);
// A new block (260 characters) with the printer's INI file name, or NULL.
LPWSTR DRVINI_GetProfileName(LPCWSTR printerName);
// Characters copied, without the terminator. Without a profile (empty
// printer name, unknown printer) the default is copied, cut to the capacity.
int DRVINI_GetDevProfileString(LPCWSTR printerName, LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue,
                               LPWSTR buffer, int capacity);
int DRVINI_GetDevProfileInt(LPCWSTR printerName, LPCWSTR section, LPCWSTR key, int defaultValue);
// Non-zero on success; a NULL key deletes the section, a NULL value the key.
BOOL DRVINI_PutDevProfileString(LPCWSTR printerName, LPCWSTR section, LPCWSTR key, LPCWSTR value);
BOOL DRVINI_PutDevProfileInt(LPCWSTR printerName, LPCWSTR section, LPCWSTR key, int value);
