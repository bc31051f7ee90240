// The printer-data values the graphics library reads: the TrueType
// substitution table ("TTSubstTable"), the downloadable-font table
// ("DLFonts"), "WritePDLComment", "DraftMode" and "OldPort", named by their
// RegKeys rows (config/drvlib.h). Every block returned belongs to the
// caller, who frees it with DRVLIB_FreeBlock.
#pragma once

#include "config/drvlib.h"
#include "winapi.h"

// "TTSubstTable": rows of a host face and a device face, 32 WCHAR each
// (TTSUBSTENTRY, which the printer interface writes).
#define TTSUBST_ROWBYTES ((DWORD)sizeof(TTSUBSTENTRY))
#define TTSUBST_FACECCH TTSUBST_FACECHARS
// "DLFonts": rows of 142 WCHAR, each "face:number name;number name;...".
#define DLFONT_ROWCCH 142
#define DLFONT_ROWBYTES (DLFONT_ROWCCH * 2)
#define DLFONT_FACECCH 32

// FindDLFont modes.
#define DLFONT_ROW 0       // the matching row
#define DLFONT_FIELDS 1    // its field list (after the last colon)
#define DLFONT_STYLES 2    // a new 1-byte block: the OR of the fields' numbers
#define DLFONT_FACENAME 3  // a new 32-WCHAR block: face, space, the field's name

// The value named RegKeys[keyIndex] in a new zero-filled block, its size in
// *size (may be NULL); NULL and size 0 when the value is missing, empty or
// cannot be read, or the row is outside the table.
LPBYTE GetPrinterDataFromRegistry(HANDLE hPrinter, int keyIndex, DWORD* size);

// "TTSubstTable" (row 0).
LPBYTE CurrentTrueTypeSubstTable(HANDLE hPrinter, DWORD* size);
// The device face of the first whole row whose host face equals face in
// its first 32 characters, or NULL. The scan stops after tableBytes / 128
// rows or at an empty row. The answer points into the caller's table copy
// and is always terminated: a device face that fills its 32 characters is
// cut to 31 in the copy.
LPWSTR FindTrueTypeSubst(LPBYTE table, LPCWSTR face, DWORD tableBytes);

// "DLFonts" (row 2).
LPBYTE CurrentDLFontTable(HANDLE hPrinter, DWORD* size);
// Looks up the first whole row whose face (the text before its last colon)
// equals face exactly; a row without a colon matches nothing. Each row is
// read within its 142 units; a row that fills them without a terminator is
// cut to 141 in the caller's copy, so that the pointers of modes 0 and 1
// are terminated strings. Modes 2 and 3 answer new blocks; mode 3 takes the
// first field whose number shares a bit with the low byte of styleMask
// (NULL when none). No matching row, another mode or no table: NULL.
LPVOID FindDLFont(LPBYTE table, int mode, LPCWSTR face, DWORD styleMask, DWORD tableBytes);

// The value's first byte; 0 when it is missing.
BYTE GetByteFromRegistry(HANDLE hPrinter, int keyIndex);
// The first byte of "DraftMode".
BYTE GetDraftFlag(HANDLE hPrinter);
// "OldPort" as a new terminated wide string (the value is stored without a
// terminator); *size (may be NULL) gets the value's bytes. NULL when
// missing.
LPWSTR RegGetPortName(HANDLE hPrinter, DWORD* size);
