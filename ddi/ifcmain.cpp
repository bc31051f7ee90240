// NarvoIfc's library entry point.
#include "config/devmode.h"
#include "config/modelcache.h"
#include "config/oem.h"
#include "ddi/fontsub.h"
#include "dllexport.h"
#include "winapi.h"

// The module handle of the printer interface library.
HMODULE hUIAPI = 0;

DLLEXPORT BOOL WINAPI DllInitialize(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        InitializeCriticalSection(&hSem);
        hCfg = 0;
        hFontSubs = 0;
        hUIAPI = module;
    } else if (reason == DLL_PROCESS_DETACH) {
        // The cached configuration (and its model name), the cached
        // plug-in table and the font substitution table go with the process.
        ModelCache_Shutdown();
        OEM_ProcessDetach();
        FreeFontSubTable(nullptr);
        DeleteCriticalSection(&hSem);
    }
    return TRUE;
}
