// The configuration cache: a configuration block is filled from its stored
// image while the printer description has not changed, and compiled from the
// description (with a new image written) otherwise. NT 4.0, 2000, XP and
// Server 2003 keep the image in the printer's data ("BDD_Data", "BDD_Time"),
// every other system in a ".bdd" file beside the description.
#pragma once

#include "config/bddimage.h"
#include "config/cfginfo.h"
#include "config/pdd.h"

// Fills a new configuration block (from DDIStartup) and applies its load
// fix-ups. cacheFlags is the DEVMODE's cfgCacheFlags byte: the image is used
// only while CFGCACHEF_WRITTEN is set, and the bit is set after a compile.
// FALSE leaves no section block allocated.
BOOL DDIReadCfgFile(HGLOBAL hCfgInfo, HANDLE hPrinter, LPCWSTR printerName, BYTE* cacheFlags);
BOOL BDD_ReadRegistry(HGLOBAL hCfgInfo, HANDLE hPrinter, LPCWSTR printerName, BYTE* cacheFlags);
BOOL BDD_ReadFile(HGLOBAL hCfgInfo, HANDLE hPrinter, LPCWSTR printerName, BYTE* cacheFlags);

// Whether the stored image is newer than the description (seconds; a
// description of the same second counts as changed).
BOOL CfgRegistryCurrent(HANDLE hPrinter, LPCSTR pddPath);
BOOL CfgBinaryCurrent(LPCSTR pddPath, LPCSTR bddPath);

// The image readers and writers; cfg is the locked configuration.
BOOL ReadCfgRegistry(HANDLE hPrinter, CFGINFO* cfg);
BOOL ReadCfgBinary(CFGINFO* cfg, LPCWSTR bddPath);
BOOL WriteRegBinary(HANDLE hPrinter, CFGINFO* cfg);
BOOL WriteCfgBinary(CFGINFO* cfg, LPCSTR bddPath);

// The compile step: parses the description and compiles it into the
// configuration, holding the reader lock throughout.
BOOL DDIReadPDDFile(HANDLE hPrinter, HGLOBAL hCfgInfo, CFGINFO* cfg, LPCWSTR pddPath);

// Why a compile failed: the reader's code (2, 3 or 4; 3 also for memory
// the compiler lacked), or the first list the compiler needs that the
// description left empty.
enum { PDD_MISSING_NONE = 0, PDD_MISSING_RESOLUTIONS, PDD_MISSING_PAPERS, PDD_MISSING_INPUTSLOTS };
struct PDDCOMPILEFAILURE {
    int parseCode;
    int missing;
};
// DDIReadPDDFile with the reader's error hook installed (hook may be
// NULL) and, when why is given, the reason of a failure.
BOOL DDICompilePDDFile(HANDLE hPrinter, HGLOBAL hCfgInfo, CFGINFO* cfg, LPCWSTR pddPath, PDDERRORHOOK hook,
                       PDDCOMPILEFAILURE* why);

// The printer description's path (the driver's data file); FALSE when the
// handle or buffer is missing, the capacity is 0 or the path does not fit.
BOOL GetCfgFileName(HANDLE hPrinter, LPCWSTR printerName, LPWSTR buffer, DWORD capacity);
