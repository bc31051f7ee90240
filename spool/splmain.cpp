// NarvoSpl's library entry point.
#include "config/devmode.h"
#include "config/modelcache.h"
#include "config/oem.h"
#include "ddi/fontsub.h"
#include "winapi.h"

// The module handle of the spool-side library.
HMODULE hSplModule = 0;

// Initialised for the spool side's jobs; nothing enters it.
CRITICAL_SECTION UmpdSection;

extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        InitializeCriticalSection(&UmpdSection);
        // The stored default is read, rebuilt and stored under hSem here as
        // in the printer interface library.
        InitializeCriticalSection(&hSem);
        hCfg = 0;
        hFontSubs = 0;
        hSplModule = module;
    } else if (reason == DLL_PROCESS_DETACH) {
        OEM_ProcessDetach();
        FreeFontSubTable(nullptr);
        // The cached configuration and its model name.
        ModelCache_Shutdown();
        // Never entered, so it can go: a library loaded again and again
        // would otherwise leave one lock behind per load.
        DeleteCriticalSection(&UmpdSection);
        DeleteCriticalSection(&hSem);
    }
    return TRUE;
}
