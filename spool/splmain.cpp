// NarvoSpl's library entry point.
#include "winapi.h"

// The module handle of the spool-side library.
HMODULE hSplModule = 0;

extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) hSplModule = module;
    return TRUE;
}
