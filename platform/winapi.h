// The Windows services the driver libraries call, as the stand-in provides
// them. Each function models the behaviour its callers rely on; see the
// comment at its definition for which.
#pragma once

#include <cstdarg>

#include "wintypes.h"

#if defined(PLATFORM_BUILD)
// Keeps a function exported even when the library is built with hidden symbols by default. Code
// that includes this header without PLATFORM_BUILD sees plain declarations.
#define PLATAPI __attribute__((visibility("default")))
#else
#define PLATAPI
#endif

extern "C" {

// ---- errors -----------------------------------------------------------
#define NO_ERROR 0
// The same value as NO_ERROR, so a result may be tested against either name.
#define ERROR_SUCCESS 0
#define ERROR_INVALID_FUNCTION 1
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_OUTOFMEMORY 14
#define ERROR_HANDLE_EOF 38
#define ERROR_NOT_SUPPORTED 50
#define ERROR_FILE_EXISTS 80
#define ERROR_DISK_FULL 112
#define ERROR_FILE_TOO_LARGE 223
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_INVALID_NAME 123
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_ALREADY_EXISTS 183
#define ERROR_MORE_DATA 234
#define ERROR_NO_MORE_ITEMS 259
#define ERROR_INVALID_FLAGS 1004
#define ERROR_BAD_DRIVER_LEVEL 119
#define ERROR_NO_UNICODE_TRANSLATION 1113
#define ERROR_INVALID_PRINTER_NAME 1801
#define ERROR_INVALID_LEVEL 124

PLATAPI DWORD WINAPI GetLastError(void);
// Each thread has its own last error, as on Windows. Some calls store a code on success too:
// GetFileVersionInfoW stores NO_ERROR. Read the code right after the call that failed, before
// another call replaces it.
PLATAPI void WINAPI SetLastError(DWORD code);

// ---- global memory ----------------------------------------------------
#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_DDESHARE 0x2000u
// Comes to 0x0042. A moveable block is named by a handle, so callers go through GlobalLock to get
// its address.
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
// Mask for the low byte of a GlobalFlags answer, which holds the lock count. Compare the whole
// answer with GMEM_INVALID_HANDLE first.
#define GMEM_LOCKCOUNT 0x00FFu
#define GMEM_INVALID_HANDLE 0x8000u

PLATAPI HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
PLATAPI HGLOBAL WINAPI GlobalReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags);
PLATAPI LPVOID WINAPI GlobalLock(HGLOBAL h);
PLATAPI BOOL WINAPI GlobalUnlock(HGLOBAL h);
PLATAPI HGLOBAL WINAPI GlobalFree(HGLOBAL h);
PLATAPI HGLOBAL WINAPI GlobalHandle(LPCVOID p);
PLATAPI SIZE_T WINAPI GlobalSize(HGLOBAL h);
PLATAPI UINT WINAPI GlobalFlags(HGLOBAL h);

// ---- files ------------------------------------------------------------
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define FILE_SHARE_DELETE 0x4u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x1u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define FILE_ATTRIBUTE_TEMPORARY 0x100u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
// All bits are set, so a test for FILE_ATTRIBUTE_DIRECTORY alone also succeeds on this failure
// value. Compare with it before testing single bits.
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
// Can also be the low half of a real size: a file of 0x1FFFFFFFF bytes has this low half and a
// high half of 1. INVALID_SET_FILE_POINTER has the same ambiguity for positions.
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

// The security attributes a file may be created with; only an owner-only
// descriptor (PLAT_OwnerOnlySecurity, windisk.h) has an effect here.
typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Failure is INVALID_HANDLE_VALUE, not 0, so a plain test for zero misses it. A handle that was
// opened is given back with CloseHandle.
PLATAPI HANDLE WINAPI CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPVOID security, DWORD disposition,
                                  DWORD flags, HANDLE templateFile);
PLATAPI HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD share, LPVOID security, DWORD disposition,
                                  DWORD flags, HANDLE templateFile);
// Success does not mean the buffer was filled: near the end of the file fewer bytes arrive.
// Callers that need an exact amount compare the count in read with toRead, as readWhole in
// verinfo.cpp does.
PLATAPI BOOL WINAPI ReadFile(HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD read, LPVOID overlapped);
PLATAPI BOOL WINAPI WriteFile(HANDLE h, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPVOID overlapped);
// Without distanceHigh the distance is a signed 32-bit value, so a negative one moves backwards
// from FILE_CURRENT or FILE_END.
PLATAPI DWORD WINAPI SetFilePointer(HANDLE h, LONG distance, PLONG distanceHigh, DWORD method);
PLATAPI BOOL WINAPI SetEndOfFile(HANDLE h);
PLATAPI DWORD WINAPI GetFileSize(HANDLE h, LPDWORD sizeHigh);
PLATAPI BOOL WINAPI GetFileTime(HANDLE h, LPFILETIME created, LPFILETIME accessed, LPFILETIME written);
PLATAPI BOOL WINAPI CloseHandle(HANDLE h);
PLATAPI BOOL WINAPI DeleteFileW(LPCWSTR path);
PLATAPI DWORD WINAPI GetFileAttributesW(LPCWSTR path);
PLATAPI BOOL WINAPI CreateDirectoryW(LPCWSTR path, LPVOID security);
PLATAPI BOOL WINAPI CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);
PLATAPI LONG WINAPI CompareFileTime(const FILETIME* a, const FILETIME* b);

// ---- code pages -------------------------------------------------------
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001u
#define CP_1252 1252u
#define MB_PRECOMPOSED 0x1u
#define MB_ERR_INVALID_CHARS 0x8u
#define WC_NO_BEST_FIT_CHARS 0x400u

// Usually called twice: with cchDst 0 it only answers the size needed, then it converts. A cbSrc
// of -1 reads up to the terminator and counts it, so "ab" needs 3 characters. With an explicit
// length the terminator is neither added nor counted unless it is part of the source.
PLATAPI int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int cbSrc, LPWSTR dst, int cchDst);
PLATAPI int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int cchSrc, LPSTR dst, int cbDst,
                                       LPCSTR defaultChar, LPBOOL usedDefault);
PLATAPI UINT WINAPI GetACP(void);

// ---- strings ----------------------------------------------------------
PLATAPI int WINAPI lstrlenW(LPCWSTR s);
PLATAPI int WINAPI lstrlenA(LPCSTR s);
PLATAPI LPWSTR WINAPI lstrcpyW(LPWSTR dst, LPCWSTR src);
// Here cch counts the terminator, so cch 4 keeps at most 3 characters. lstrcpyW and lstrcatW take
// no size and rely on the caller for enough room.
PLATAPI LPWSTR WINAPI lstrcpynW(LPWSTR dst, LPCWSTR src, int cch);
PLATAPI LPWSTR WINAPI lstrcatW(LPWSTR dst, LPCWSTR src);
PLATAPI int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b);
PLATAPI int WINAPI lstrcmpiW(LPCWSTR a, LPCWSTR b);
PLATAPI int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b);
PLATAPI LPSTR WINAPI lstrcpynA(LPSTR dst, LPCSTR src, int cch);
// Output is limited to 1024 characters, as on Windows.
PLATAPI int wsprintfW(LPWSTR out, LPCWSTR format, ...);
// Takes no buffer size, so out must have room for the longest result the format can give.
PLATAPI int wvsprintfW(LPWSTR out, LPCWSTR format, va_list args);
PLATAPI int wsprintfA(LPSTR out, LPCSTR format, ...);
PLATAPI int wvsprintfA(LPSTR out, LPCSTR format, va_list args);

// ---- modules ----------------------------------------------------------
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// A placeholder signature. Cast the pointer to the function's real type, calling convention
// included, before calling through it.
typedef INT_PTR(WINAPI* FARPROC)();
typedef BOOL(WINAPI* PDLLENTRY)(HINSTANCE module, DWORD reason, LPVOID reserved);

PLATAPI HMODULE WINAPI LoadLibraryW(LPCWSTR name);
PLATAPI HMODULE WINAPI LoadLibraryA(LPCSTR name);
PLATAPI BOOL WINAPI FreeLibrary(HMODULE module);
// Decorated stdcall names ("_OEMStartDoc@8") are looked up as "_OEMStartDoc$8".
PLATAPI FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
PLATAPI DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD cch);
PLATAPI HMODULE WINAPI GetModuleHandleW(LPCWSTR name);

// ---- system -----------------------------------------------------------
PLATAPI UINT WINAPI GetWindowsDirectoryW(LPWSTR buffer, UINT cch);
PLATAPI UINT WINAPI GetSystemDirectoryW(LPWSTR buffer, UINT cch);

}  // extern "C"

// ---- critical sections --------------------------------------------------
// A critical section names a lock of the stand-in by a 32-bit handle. The
// record is the caller's; a zero-filled record is not initialised.
extern "C" {

typedef struct _CRITICAL_SECTION {
    HANDLE lock;        // 0 until InitializeCriticalSection
    // Five 4-byte words after the 4-byte handle make 24 bytes, so structures that embed this
    // record keep their layout.
    DWORD reserved[5];  // the size the record has on 32-bit Windows
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION;

// Recursive for the owning thread, as on Windows: every enter (or
// successful try) by the owner must be matched by one leave.
PLATAPI void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs);
// Answers FALSE at once when another thread owns the lock, where EnterCriticalSection would wait.
// Call LeaveCriticalSection only after a TRUE answer.
PLATAPI BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs);
PLATAPI void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs);
PLATAPI void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs);
// Call it only when no thread owns the section or waits for it. The record needs
// InitializeCriticalSection again before it is used once more.
PLATAPI void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs);

}  // extern "C"
