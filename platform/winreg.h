// The registry, as far as the driver reads it: the system's TrueType font
// list under HKEY_LOCAL_MACHINE "SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts".
// Each value is named "<full name> (TrueType)" and holds the font file's
// name in the Windows fonts folder, where the stand-in links the installed
// file. The list is made from the TrueType files fontconfig knows (only the
// families of NARVO_FONTFAMILIES when that setting is given), with the
// Windows core families (Arial, Times New Roman, Courier New) under the
// free families fontconfig stands in for them with.
#pragma once

#include "winapi.h"

extern "C" {

#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)

// ERROR_SUCCESS and a key for the font list; ERROR_FILE_NOT_FOUND for any
// other key, ERROR_INVALID_PARAMETER without an output.
PLATAPI LONG WINAPI RegOpenKeyW(HKEY key, LPCWSTR subKey, HKEY* result);
PLATAPI LONG WINAPI RegCloseKey(HKEY key);
// Value index of an open key, in a fixed order: the name (cchName in
// characters, terminator included) and REG_SZ data (cbData in bytes,
// terminator included). ERROR_MORE_DATA when either does not fit (the
// sizes then hold what is needed), ERROR_NO_MORE_ITEMS past the last
// value, ERROR_INVALID_HANDLE for a key that is not open.
PLATAPI LONG WINAPI RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved,
                                  LPDWORD type, LPBYTE data, LPDWORD cbData);

}  // extern "C"
