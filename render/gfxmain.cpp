// NarvoGfx's library entry point.
#include "winapi.h"

// The module handle of the graphics library, for its font-metric resources.
HMODULE ghmodDrv = 0;

extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) ghmodDrv = module;
    return TRUE;
}
