// File version information: the version resource of a program file
// (GetFileVersionInfoSize, GetFileVersionInfo, VerQueryValue), read from the
// resource section of a Windows program file (PE image).
#pragma once

#include "winapi.h"

extern "C" {

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813
#endif
#define ERROR_BAD_EXE_FORMAT 193

typedef struct tagVS_FIXEDFILEINFO {
    DWORD dwSignature;  // VS_FFI_SIGNATURE
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// The size of the file's version resource; 0 when the file cannot be read
// (ERROR_FILE_NOT_FOUND), is no program file (ERROR_BAD_EXE_FORMAT) or has
// no version resource (ERROR_RESOURCE_TYPE_NOT_FOUND). *handle is set to 0.
PLATAPI DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle);
PLATAPI DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle);
// Copies at most size bytes of the version resource; FALSE as above or for
// a NULL buffer.
PLATAPI BOOL WINAPI GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD size, LPVOID data);
PLATAPI BOOL WINAPI GetFileVersionInfoA(LPCSTR path, DWORD handle, DWORD size, LPVOID data);
// Only the root block ("\\") is modelled: *value points at the block's
// VS_FIXEDFILEINFO inside data and *length is its size. FALSE for any
// other sub-block, or when the block holds no fixed information.
PLATAPI BOOL WINAPI VerQueryValueW(LPCVOID data, LPCWSTR subBlock, LPVOID* value, UINT* length);
PLATAPI BOOL WINAPI VerQueryValueA(LPCVOID data, LPCSTR subBlock, LPVOID* value, UINT* length);

}  // extern "C"
