// The stand-in's own services: the root directory under which Windows paths
// live, the handle namespace, module registration for the libraries' entry
// points, and the seams that tests use to provoke failures.
#pragma once

#include <string>

#include "winapi.h"

extern "C" {

// The root directory comes from the NARVO_ROOT environment variable, else
// "$HOME/.narvo". Tests may switch it; the change applies to later calls.
PLATAPI const char* PLAT_GetRoot(void);
PLATAPI void PLAT_SetRoot(const char* nativeDir);

// A fresh 32-bit handle value; values are never reused in a process.
PLATAPI HANDLE PLAT_NewHandle(void);

// Module registration: a library's constructor calls PLAT_AttachModule with
// an address inside itself and its entry point; the entry runs with
// DLL_PROCESS_ATTACH and the handle is returned. PLAT_DetachModule runs the
// entry with DLL_PROCESS_DETACH from the library's destructor.
PLATAPI HMODULE PLAT_AttachModule(const void* addressInModule, PDLLENTRY entry);
PLATAPI void PLAT_DetachModule(HMODULE module);
// Number of LoadLibrary references not yet released by FreeLibrary.
PLATAPI LONG PLAT_LoadedModuleCount(void);

// Test seams. The k-th allocation (or lock) from now fails (k >= 1); 0
// disarms. Each seam fires once.
PLATAPI void PLAT_FailAllocAt(int k);
PLATAPI void PLAT_FailLockAt(int k);
// Number of global-memory blocks currently allocated.
PLATAPI LONG PLAT_GlobalLiveBlocks(void);
PLATAPI LONG PLAT_GlobalLockCount(HGLOBAL h);
// The global-memory block that contains p: its start and size; FALSE when p
// lies in no block (a stack or heap address, or NULL).
PLATAPI BOOL PLAT_GlobalBlockRange(const void* p, void** start, SIZE_T* size);

// The Windows error of a failed native call's errno (ENOSPC ERROR_DISK_FULL,
// EFBIG ERROR_FILE_TOO_LARGE, ENOENT ERROR_FILE_NOT_FOUND, ...).
PLATAPI DWORD PLAT_ErrorFromErrno(int e);

}  // extern "C"

// Maps a Windows path ("C:\\Dir\\File", "\\\\server\\share\\x", "\\Dir",
// relative "a\\b") or a native absolute path ("/tmp/x") to the native path
// under the root. Existing components are matched ignoring case.
PLATAPI std::string PLAT_MapPath(const char16_t* windowsPath);
PLATAPI std::string PLAT_MapPathA(const char* windowsPath);
// The Windows form of a native path: under the root it becomes "X:\\...";
// elsewhere the native path is returned unchanged.
PLATAPI std::u16string PLAT_WindowsPath(const std::string& nativePath);
PLATAPI std::u16string PLAT_Widen(const char* utf8);
PLATAPI std::string PLAT_Narrow(const char16_t* wide);
