// How the driver libraries export their entry points. Every library is
// built with hidden visibility and an export list; only names marked here
// and listed in exports/<library>.exports leave the library.
#pragma once

#define DLLEXPORT extern "C" __attribute__((visibility("default")))

// A decorated stdcall export such as "_OEMStartDoc@8" is kept in the ELF
// symbol table as "_OEMStartDoc$8"; GetProcAddress maps '@' to '$'.
#define STDCALL_NAME(name, bytes) __asm__(#name "$" #bytes)
