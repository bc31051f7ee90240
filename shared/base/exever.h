// The version of a program file (the calling application's), as its
// version resource gives it.
#pragma once

#include "winapi.h"

// The product version's four parts (the file version's when the product
// version's high 32 bits are 0), most significant first; each output may be
// NULL. FALSE for an empty path, a file without version information, a
// file version whose high 32 bits are 0 too, or a Windows version without
// the calls (NT 3.51, unknown).
BOOL DRVLIB_GetExeVersion(LPCWSTR path, WORD* major, WORD* minor, WORD* build, WORD* revision);
