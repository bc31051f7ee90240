// Compiled into each driver library: runs the library's entry point with
// the attach reason when the library is loaded and with the detach reason
// when it is unloaded, with the module handle the platform issued.
#include "plat.h"

extern "C" BOOL WINAPI NARVO_DLL_ENTRY(HINSTANCE module, DWORD reason, LPVOID reserved);

namespace {
HMODULE g_self;

__attribute__((constructor)) void attachLibrary() {
    g_self = PLAT_AttachModule((const void*)&attachLibrary, NARVO_DLL_ENTRY);
}

__attribute__((destructor)) void detachLibrary() { PLAT_DetachModule(g_self); }
}  // namespace
