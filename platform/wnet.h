// Network connections and memory probing as the stand-in provides them: the
// redirected local devices a port name may stand for, and the write probe
// that callers run over a buffer before they fill it.
#pragma once

#include "winapi.h"

#define ERROR_BAD_DEVICE 1200
#define ERROR_NOT_CONNECTED 2250

extern "C" {

// The remote name of a redirected local device ("LPT2:" -> "\\srv\queue").
// NO_ERROR with the name and its terminator copied; ERROR_MORE_DATA with
// *length set to the characters needed (terminator included) when the
// buffer is NULL or shorter; ERROR_NOT_CONNECTED for a device that is not
// redirected; ERROR_BAD_DEVICE for a NULL name. *length is unchanged on
// success.
PLATAPI DWORD WINAPI WNetGetConnectionW(LPCWSTR localName, LPWSTR remoteName, LPDWORD length);

// TRUE when the bytes [p, p + bytes) cannot all be written. The stand-in
// knows only its own global blocks: NULL is bad, a range that starts inside
// a block and passes its end is bad, anything else is taken as writable.
// A length of 0 is never bad.
PLATAPI BOOL WINAPI IsBadWritePtr(LPVOID p, UINT_PTR bytes);

// Test seams: redirect a local device to a remote name (NULL removes it),
// and forget every redirection. Local names are matched ignoring case and a
// trailing colon.
PLATAPI void PLAT_WNetSetConnection(LPCWSTR localName, LPCWSTR remoteName);
PLATAPI void PLAT_WNetClearConnections(void);

}  // extern "C"
