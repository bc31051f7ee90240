// NarvoGfx's library entry point.
#include "config/modelcache.h"
#include "fonts/pfmres.h"
#include "winapi.h"

// The module handle of the graphics library, for its font-metric resources.
HMODULE ghmodDrv = 0;

// The font-metric resources are linked into the library; the platform
// learns of them here, as the loader would find a module's resource section.
extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        ghmodDrv = module;
        PLAT_RegisterResources(module, PFM_Resources, PFM_RESOURCE_COUNT);
    } else if (reason == DLL_PROCESS_DETACH) {
        PLAT_RegisterResources(module, nullptr, 0);
        // DrvDisableDriver leaves the cached model name; the library's
        // unload frees it with whatever configuration is still cached.
        ModelCache_Shutdown();
    }
    return TRUE;
}
