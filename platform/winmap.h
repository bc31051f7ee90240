// Read-only file mappings: CreateFileMappingW, MapViewOfFile and
// UnmapViewOfFile, as the driver uses them to read a stored image without
// copying it through a buffer of its own.
#pragma once

#include "winapi.h"

extern "C" {

#define PAGE_READONLY 0x02u
#define FILE_MAP_READ 0x0004u
#define ERROR_FILE_INVALID 1006
#define ERROR_MAPPED_ALIGNMENT 1132

// Views start at multiples of this many bytes of the file, as on Windows.
#define PLAT_MAP_GRANULARITY 65536u

// A mapping object over an open file; 0 on failure with the last error set.
// Only PAGE_READONLY is modelled. A maximum size of 0 maps the whole file,
// and an empty file then cannot be mapped (ERROR_FILE_INVALID); a maximum
// above the file's size needs write access, so it fails
// (ERROR_ACCESS_DENIED) for this read-only stand-in. Names and security
// attributes are not modelled (a name fails with ERROR_INVALID_PARAMETER).
// The mapping keeps the file's contents reachable after the file handle
// is closed; CloseHandle closes the mapping.
PLATAPI HANDLE WINAPI CreateFileMappingW(HANDLE hFile, LPVOID security, DWORD protect, DWORD maxSizeHigh,
                                         DWORD maxSizeLow, LPCWSTR name);

// A read-only view of bytes [offset, offset + bytes) of the mapping (bytes
// 0: to its end); NULL with the last error set on failure. The offset must
// be a multiple of PLAT_MAP_GRANULARITY (ERROR_MAPPED_ALIGNMENT), and the
// range must lie inside the mapping (ERROR_ACCESS_DENIED). The view stays
// valid after the mapping and file handles are closed, until
// UnmapViewOfFile. It holds the file's bytes as they were when it was
// mapped: on Windows a mapped file cannot be truncated under a view, and a
// snapshot gives the reader the same guarantee. Writing to it faults.
PLATAPI LPVOID WINAPI MapViewOfFile(HANDLE hMapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                                    SIZE_T bytes);

// FALSE (ERROR_INVALID_ADDRESS) for an address that is not the base of a
// view.
#define ERROR_INVALID_ADDRESS 487
PLATAPI BOOL WINAPI UnmapViewOfFile(LPCVOID base);

// Number of views not yet unmapped, for the tests.
PLATAPI LONG PLAT_MappedViewCount(void);

}  // extern "C"

#if defined(PLATFORM_BUILD)
// Inside the platform library: CloseHandle hands over the handles that are
// not files; TRUE when h was a mapping and is now closed.
BOOL PLAT_CloseMappingHandle(HANDLE h);
// A duplicate of an open file's descriptor and whether it was opened for
// reading; -1 for a handle that is not an open file.
int PLAT_DupFileDescriptor(HANDLE h, bool* readable);
#endif
