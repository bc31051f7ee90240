// The print spooler's interfaces as the stand-in provides them.
#pragma once

#include "winapi.h"

extern "C" {

// ---- forms database ----------------------------------------------------
#define FORM_USER 0x0u
#define FORM_BUILTIN 0x1u
#define FORM_PRINTER 0x2u

#pragma pack(push, 4)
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
// (declared below by the spooler stand-in)

}  // extern "C"
