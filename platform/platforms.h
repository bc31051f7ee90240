// Test views of the spooler stand-in's forms database.
#pragma once

#include <string>
#include <vector>

#include "winspool.h"

// One call of EnumFormsW or AddFormW as the stand-in saw and answered it.
struct PLAT_FORMCALL {
    std::string api;      // "EnumFormsW" or "AddFormW"
    HANDLE printer;
    DWORD level;
    BOOL result;
    DWORD error;          // last error after the call (0 on success)
    DWORD cbBuf;          // EnumFormsW: buffer size given
    DWORD needed;         // EnumFormsW: size reported
    DWORD returned;       // EnumFormsW: forms written
    DWORD flags;          // AddFormW: the form as given
    std::u16string name;
    SIZEL size;
    RECTL area;
};

// The calls since the last reset, oldest first (the most recent 1024).
PLATAPI std::vector<PLAT_FORMCALL> PLAT_FormsCallLog(void);
PLATAPI void PLAT_ClearFormsCallLog(void);
// Back to the built-in forms alone: the added forms and their file are
// removed, and the call log is cleared.
PLATAPI void PLAT_ResetForms(void);
// Forgets the loaded database, as a new process would; the next call loads
// the file again.
PLATAPI void PLAT_UnloadForms(void);
// The native path of the file that keeps the added forms.
PLATAPI std::string PLAT_FormsFile(void);
