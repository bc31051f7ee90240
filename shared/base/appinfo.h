// The calling application's record: its file name, module path and file
// version. Both libraries build it (the spool side reports it in the PJL
// job header), so it depends on nothing of the device record.
#pragma once

#include "winapi.h"

#define APPINFO_PATHCHARS 512

typedef struct _APPINFO {
    LPWSTR name;         // owned
    LPWSTR path;         // owned
    BYTE nameFromPath;   // 1 when the name had to be taken from the path again
    BYTE versionKnown;
    WORD version[4];     // most significant first
} APPINFO, *PAPPINFO;

APPINFO* CALLERID_InitAppInfo(void);
APPINFO* CALLERID_FreeAppInfo(APPINFO* rec);
BOOL CALLERID_GetModName(const APPINFO* rec, LPWSTR buffer, DWORD* size);
BOOL CALLERID_GetExePath(const APPINFO* rec, LPWSTR buffer, DWORD* size);
BOOL CALLERID_GetAppVersion(const APPINFO* rec, WORD* major, WORD* minor, WORD* build, WORD* revision);
BOOL CALLERID_GetExeVersion(APPINFO* rec, LPCWSTR path);
BOOL GetCallingAppVersion(LPCWSTR path, WORD* major, WORD* minor, WORD* build, WORD* revision);
// The name part of the first length characters of path, into dest (which
// holds length + 1 characters); its length.
DWORD FilenameFromPath(LPWSTR dest, LPCWSTR path, DWORD length);
void GetCallingAppName(LPWSTR name, DWORD* nameLength, LPWSTR path, DWORD* pathSize);
