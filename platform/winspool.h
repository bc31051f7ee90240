// The print spooler's interfaces as the stand-in provides them.
#pragma once

#include "winapi.h"

extern "C" {

// ---- forms database ----------------------------------------------------
#define FORM_USER 0x0u
#define FORM_BUILTIN 0x1u
#define FORM_PRINTER 0x2u

#pragma pack(push, 4)
// The 4-byte packing matters on x86-64: pName sits at offset 4, right behind Flags, with Size at
// 12 and ImageableArea at 20, so one record is 36 bytes. Natural alignment would make it 40, and
// code stepping through an array of forms would misread the records after the first.
typedef struct _FORM_INFO_1W {
    DWORD Flags;
    LPWSTR pName;
    SIZEL Size;              // 1/1000 mm
    RECTL ImageableArea;     // 1/1000 mm
} FORM_INFO_1W, *PFORM_INFO_1W, *LPFORM_INFO_1W;
#pragma pack(pop)

PLATAPI BOOL WINAPI EnumFormsW(HANDLE hPrinter, DWORD level, LPBYTE forms, DWORD cbBuf, LPDWORD needed,
                               LPDWORD returned);
PLATAPI BOOL WINAPI AddFormW(HANDLE hPrinter, DWORD level, LPBYTE form);

// ---- printers, drivers, printer data, jobs -------------------------------
#ifndef ERROR_INVALID_USER_BUFFER
#define ERROR_INVALID_USER_BUFFER 1784
#endif
#ifndef ERROR_UNKNOWN_PRINTER_DRIVER
#define ERROR_UNKNOWN_PRINTER_DRIVER 1797
#endif
#ifndef ERROR_PRINT_CANCELLED
#define ERROR_PRINT_CANCELLED 63
#endif
#ifndef ERROR_SPL_NO_STARTDOC
#define ERROR_SPL_NO_STARTDOC 3002
#endif

// Access rights asked for in PRINTER_DEFAULTS.
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#define PRINTER_ACCESS_ADMINISTER 0x00000004u
#define PRINTER_ACCESS_USE 0x00000008u
// Works out to 0x000F000C: the standard rights 0x000F0000 joined with 0x4 and 0x8.
#define PRINTER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE)

// Printer attributes.
#define PRINTER_ATTRIBUTE_QUEUED 0x00000001u
// The attributes are single bits, so test them with & instead of comparing the whole value: 0x48
// means shared and local.
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002u
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004u
#define PRINTER_ATTRIBUTE_SHARED 0x00000008u
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010u
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040u

// Printer-data value types.
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
// Several terminated strings in a row, closed by an empty one. A byte count covers the closing
// terminator too: "a" and "b" take 5 characters, 10 bytes.
#define REG_MULTI_SZ 7u

// Points at a 4-byte slot, since HANDLE is 32 bits wide here; a 64-bit variable cast to this type
// would have only half of it written.
typedef HANDLE* LPHANDLE;

typedef struct _PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    LPDEVMODEW pDevMode;
    DWORD DesiredAccess;
} PRINTER_DEFAULTSW, *PPRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;

// The information records are native records: the spooler fills them with
// pointers into the caller's buffer, behind the record.
typedef struct _PRINTER_INFO_1W {
    // On x86-64 four bytes of padding follow Flags, which puts pDescription at offset 8, unlike
    // pName in the packed FORM_INFO_1W.
    DWORD Flags;
    LPWSTR pDescription;
    LPWSTR pName;
    LPWSTR pComment;
} PRINTER_INFO_1W, *PPRINTER_INFO_1W, *LPPRINTER_INFO_1W;

typedef struct _PRINTER_INFO_2W {
    LPWSTR pServerName;
    LPWSTR pPrinterName;
    LPWSTR pShareName;
    LPWSTR pPortName;
    LPWSTR pDriverName;
    LPWSTR pComment;
    LPWSTR pLocation;
    // This can be longer than sizeof(DEVMODEW): dmDriverExtra private bytes follow the dmSize
    // public ones, so a copy has to take both lengths from the record.
    LPDEVMODEW pDevMode;
    LPWSTR pSepFile;
    LPWSTR pPrintProcessor;
    LPWSTR pDatatype;
    LPWSTR pParameters;
    PVOID pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
} PRINTER_INFO_2W, *PPRINTER_INFO_2W, *LPPRINTER_INFO_2W;

typedef struct _PRINTER_INFO_5W {
    LPWSTR pPrinterName;
    LPWSTR pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
} PRINTER_INFO_5W, *PPRINTER_INFO_5W, *LPPRINTER_INFO_5W;

typedef struct _DRIVER_INFO_1W {
    LPWSTR pName;
} DRIVER_INFO_1W, *PDRIVER_INFO_1W, *LPDRIVER_INFO_1W;

typedef struct _DRIVER_INFO_2W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
} DRIVER_INFO_2W, *PDRIVER_INFO_2W, *LPDRIVER_INFO_2W;

// Begins with the fields of DRIVER_INFO_2W in the same order, so code that reads only those can
// take either record. On x86-64 the sizes are 48 and 80 bytes.
typedef struct _DRIVER_INFO_3W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;  // a list of terminated names ending with an empty one
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
} DRIVER_INFO_3W, *PDRIVER_INFO_3W, *LPDRIVER_INFO_3W;

typedef struct _DRIVER_INFO_4W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
    LPWSTR pszzPreviousNames;
} DRIVER_INFO_4W, *PDRIVER_INFO_4W, *LPDRIVER_INFO_4W;

// Branches off after pConfigFile: on x86-64 levels 3, 4 and 6 have pHelpFile at offset 48, where
// this record has two DWORDs. The level must therefore be known before reading past pConfigFile.
typedef struct _DRIVER_INFO_5W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    DWORD dwDriverAttributes;
    DWORD dwConfigVersion;
    DWORD dwDriverVersion;
} DRIVER_INFO_5W, *PDRIVER_INFO_5W, *LPDRIVER_INFO_5W;

typedef struct _DRIVER_INFO_6W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
    LPWSTR pszzPreviousNames;
    FILETIME ftDriverDate;
    // ftDriverDate fills offsets 88 to 95 on x86-64, so this lands on 96 without padding.
    ULONGLONG dwlDriverVersion;
    LPWSTR pszMfgName;
    LPWSTR pszOEMUrl;
    LPWSTR pszHardwareID;
    LPWSTR pszProvider;
} DRIVER_INFO_6W, *PDRIVER_INFO_6W, *LPDRIVER_INFO_6W;

typedef struct _DOC_INFO_1W {
    LPWSTR pDocName;
    LPWSTR pOutputFile;
    LPWSTR pDatatype;
} DOC_INFO_1W, *PDOC_INFO_1W, *LPDOC_INFO_1W;

// Printer handles are 32-bit handles; a NULL or unknown handle fails with
// ERROR_INVALID_HANDLE.
PLATAPI BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault);
PLATAPI BOOL WINAPI ClosePrinter(HANDLE hPrinter);
// The buffer is raw bytes because Level selects the record. The strings lie behind it in the same
// buffer, so cbBuf has to exceed the record's own size, and the record's pointers are good only as
// long as the buffer is.
PLATAPI BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
PLATAPI BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
PLATAPI BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                      DWORD cbBuf, LPDWORD pcbNeeded);
PLATAPI BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                               LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded);
// Returns the error code itself, 0 for success, so the test is the reverse of that for the BOOL
// functions above. nSize and pcbNeeded count bytes, not characters.
PLATAPI DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                     LPDWORD pcbNeeded);
PLATAPI DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);
// Opens a document on the handle: the WritePrinter calls come after it and EndDocPrinter closes
// it. The result is a job number, with 0 for failure, not a BOOL.
PLATAPI DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
PLATAPI BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
PLATAPI BOOL WINAPI EndDocPrinter(HANDLE hPrinter);

// ---- kernel services the printer side reads: version, ticks, INI files
#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u

// The caller sets dwOSVersionInfoSize before calling GetVersionExA. The 148 bytes are five DWORDs
// (20) and the 128-byte string.
typedef struct _OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;
static_assert(sizeof(OSVERSIONINFOA) == 148);
static_assert(offsetof(OSVERSIONINFOA, dwPlatformId) == 16);

PLATAPI BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info);
// Milliseconds in 32 bits, which wrap after about 49.7 days. Subtract as DWORDs and compare the
// difference: from 0xFFFFFFF0 to 0x10 gives 0x20, 32 ms, across the wrap.
PLATAPI DWORD WINAPI GetTickCount(void);

PLATAPI DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                              LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
// The default is signed but the result is not: a default of -1 comes back as 0xFFFFFFFF.
PLATAPI UINT WINAPI GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName);
PLATAPI BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                               LPCWSTR lpFileName);
// The same on WIN.INI (where installed printers are listed under [devices]).
PLATAPI DWORD WINAPI GetProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                       LPWSTR lpReturnedString, DWORD nSize);

}  // extern "C"
