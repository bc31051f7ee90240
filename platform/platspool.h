// The spooler stand-in's own services: installing printers for tests and for
// the print host, and the seams through which tests provoke the answers a
// real system gives (a user without rights, a failing port, another Windows
// version, a chosen tick count).
//
// Printers, drivers and printer data live on disk under the root
// (root/spool/...), and every call reads them afresh, so a second process on
// the same root sees what the first one wrote.
#pragma once

#include <string>

#include "plat.h"
#include "winspool.h"

extern "C" {

// What PLAT_InstallPrinterEx records. NULL strings take the defaults shown.
typedef struct _PLAT_PRINTER_SETUP {
    LPCWSTR printerName;     // required
    LPCWSTR portName;        // "FILE:"
    LPCWSTR driverName;      // required
    LPCWSTR dataFile;        // the printer description; "" when NULL
    LPCWSTR driverPath;      // <driver directory>\3\NarvoGfx.dll
    LPCWSTR configFile;      // <driver directory>\3\NarvoIfc.dll
    LPCWSTR helpFile;        // ""
    LPCWSTR environment;     // "Windows NT x86"
    DWORD driverVersion;     // cVersion of the driver information; 0 means 3
    const DEVMODEW* devMode; // stored at level 2 (dmSize + dmDriverExtra bytes); none when NULL
    DWORD attributes;        // PRINTER_ATTRIBUTE_*; 0 means PRINTER_ATTRIBUTE_LOCAL
} PLAT_PRINTER_SETUP;

// Installs (or replaces) a printer and its driver; the printer starts with no
// printer data and full rights. The printer is also listed in WIN.INI's
// [devices] section as "winspool,<port>". FALSE when a required name is
// missing or the store cannot be written.
PLATAPI BOOL PLAT_InstallPrinterEx(const PLAT_PRINTER_SETUP* setup);
PLATAPI BOOL PLAT_InstallPrinter(LPCWSTR printerName, LPCWSTR portName, LPCWSTR driverName, LPCWSTR dataFile);
// Removes a printer with its printer data (the driver stays).
PLATAPI BOOL PLAT_DeletePrinter(LPCWSTR printerName);

// Marks a printer so that an open asking for more than use rights, and every
// SetPrinterW or SetPrinterDataW on it, fail with ERROR_ACCESS_DENIED.
PLATAPI BOOL PLAT_SetPrinterAccessDenied(LPCWSTR printerName, BOOL denied);

// The folder GetPrinterDriverDirectoryW answers (a Windows path); the default
// is "C:\WINDOWS\system32\spool\drivers\w32x86". NULL restores it.
PLATAPI void PLAT_SetDriverDirectory(LPCWSTR windowsPath);

// The printer that a handle was opened on, or FALSE for a NULL or unknown
// handle (ERROR_INVALID_HANDLE). For the other spooler stand-ins (forms).
PLATAPI BOOL PLAT_PrinterNameFromHandle(HANDLE hPrinter, LPWSTR name, DWORD cch);

// Calls of SetPrinterDataW in this process since the last reset, whatever
// their result.
PLATAPI LONG PLAT_SetPrinterDataCallCount(void);
PLATAPI void PLAT_ResetSetPrinterDataCallCount(void);

// The k-th WritePrinter from now (k >= 1) fails (shortBytes < 0: FALSE,
// nothing written, ERROR_PRINT_CANCELLED) or writes only shortBytes bytes and
// reports success with that count. Fires once; k = 0 disarms.
PLATAPI void PLAT_SetWritePrinterFailure(int k, LONG shortBytes);

// The version GetVersionExA answers, in this process and in the processes it
// starts (through NARVO_WINVER="platform.major.minor.build"). The default is
// Windows XP: platform 2, 5.1, build 2600.
PLATAPI void PLAT_SetVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build);
// GetVersionExA fails while set.
PLATAPI void PLAT_SetVersionFails(BOOL fails);
// Back to the default (or to what NARVO_WINVER says).
PLATAPI void PLAT_ResetVersion(void);

// GetTickCount answers a clock that tests hold: after PLAT_SetTickCount it
// answers that value, advanced only by PLAT_AdvanceTickCount, until
// PLAT_UseRealTickCount gives back the running clock.
PLATAPI void PLAT_SetTickCount(DWORD ticks);
PLATAPI void PLAT_AdvanceTickCount(DWORD milliseconds);
PLATAPI void PLAT_UseRealTickCount(void);

}  // extern "C"

// The native file that receives the jobs of a port: a port that is a path
// ("C:\OUT\A.PRN", "/tmp/a.prn") is that file; any other port name ("FILE:",
// "LPT1:") is root/spool/ports/<name without the colon>.
PLATAPI std::string PLAT_PortFilePath(LPCWSTR portName);
