// NarvoIfc's library entry point.
#include "dllexport.h"
#include "winapi.h"

// The module handle of the printer interface library.
HMODULE hUIAPI = 0;

DLLEXPORT BOOL WINAPI DllInitialize(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) hUIAPI = module;
    return TRUE;
}
