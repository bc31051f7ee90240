// Module resources: a library hands its resource table to the stand-in at
// load time (PLAT_RegisterResources), and FindResourceW, LoadResource,
// LockResource and SizeofResource find the entries as Windows finds the
// resources linked into a module. Only integer names and types exist.
#pragma once

#include "winapi.h"

extern "C" {

#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13
#endif
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814

#define MAKEINTRESOURCEW(i) ((LPCWSTR)(ULONG_PTR)(WORD)(i))
#define MAKEINTRESOURCE(i) MAKEINTRESOURCEW(i)
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

// One entry of a library's resource table. The bytes stay in the library.
typedef struct _PLAT_RESOURCE {
    WORD type;
    WORD id;
    const BYTE* data;
    DWORD size;
} PLAT_RESOURCE;

// Makes the count entries of table the resources of module, replacing any
// it had; a count of 0 removes them (the library's detach does that).
PLATAPI void PLAT_RegisterResources(HMODULE module, const PLAT_RESOURCE* table, DWORD count);

PLATAPI HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
PLATAPI HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
PLATAPI LPVOID WINAPI LockResource(HGLOBAL resData);
PLATAPI DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);

}  // extern "C"
