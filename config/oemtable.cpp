// The plug-in library and its function table: finding the library beside the
// printer description or in the printer-driver directory, looking up its
// hooks, and sharing a table by reference count.
#if !defined(NARVO_GFX)

#include <cstring>

#include "config/cfginfo.h"
#include "config/drvlib.h"
#include "config/oem.h"
#include "winspool.h"

namespace {

// Set by nobody; released at process detach all the same.
HFTAB lpTblCache = 0;

// A version outside this list sends DRVLIB_LoadLibrary down its ANSI route; WINVERSION_OTHER
// counts as wide.
bool versionUsesWideCalls(WINVERSION v) {
    return v == WINVERSION_NT351 || v == WINVERSION_NT4 || v == WINVERSION_WIN2000 || v == WINVERSION_WINXP ||
           v == WINVERSION_WIN2003 || v == WINVERSION_OTHER;
}

bool versionHasVersion3Directory(WINVERSION v) {
    return v == WINVERSION_WIN2000 || v == WINVERSION_WINXP || v == WINVERSION_WIN2003;
}

// "C:\...", "\\server\share\...", "\..." or a native "/...": a name that
// says where the file is. Anything else would be looked for along the
// system's search path, which a plug-in must never come from.
bool isAbsolutePath(LPCWSTR name) {
    if (name[0] == u'\\' || name[0] == u'/') return true;
    // The tests run left to right and stop at the terminator, so a one-letter name is never read
    // past its end. "C:\x.dll" passes; the drive-relative "C:x.dll" does not, since name[2] is
    // 'x'.
    return name[0] && name[1] == u':' && (name[2] == u'\\' || name[2] == u'/');
}

// A colon counts as a separator, so "C:x.dll" is not taken for a bare module name and cannot reach
// the GetModuleHandleW branch of DRVLIB_LoadLibrary.
bool hasSeparator(LPCWSTR name) {
    for (const WCHAR* p = name; *p; p++)
        if (*p == u'\\' || *p == u'/' || *p == u':') return true;
    return false;
}

// A ".." component would leave the driver directory.
bool climbsOut(LPCWSTR name) {
    // The two dots must fill a whole component: "..\x.dll" and "a\..\x.dll" are caught, "a..b.dll"
    // is not. p[-1] is read only once p has moved past the first character.
    for (const WCHAR* p = name; *p; p++)
        if (p[0] == u'.' && p[1] == u'.' && (p == name || p[-1] == u'\\' || p[-1] == u'/') &&
            (p[2] == 0 || p[2] == u'\\' || p[2] == u'/'))
            return true;
    return false;
}

// The wide name in the ANSI code page, refused when a character has no
// ANSI form (the file could not be named then).
LPSTR ansiCopy(LPCWSTR name) {
    BOOL usedDefault = FALSE;
    // The length -1 makes the count include the terminator, so n is the full size in bytes of the
    // block to allocate.
    int n = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, &usedDefault);
    if (n <= 0 || usedDefault) return nullptr;
    HGLOBAL h = GlobalAlloc(GHND, (SIZE_T)n);
    LPSTR a = h ? static_cast<LPSTR>(GlobalLock(h)) : nullptr;
    if (!a) {
        if (h) GlobalFree(h);
        return nullptr;
    }
    WideCharToMultiByte(CP_ACP, 0, name, -1, a, n, nullptr, &usedDefault);
    // The block is returned locked, and the caller owns it: it must go back through freeBlock,
    // which finds the handle again from the pointer.
    return a;
}

// Takes a pointer from ansiCopy or AllocAndCopyString, whose blocks hold exactly one lock, and
// undoes that lock before freeing. Null is accepted, so failure paths need no test of their own.
void freeBlock(void* p) {
    if (!p) return;
    HGLOBAL h = GlobalHandle(p);
    GlobalUnlock(h);
    GlobalFree(h);
}

// An export the library lacks leaves the slot null, which is how the callers of the table tell
// that a hook is absent.
template <typename T>
void bindProc(T& slot, HMODULE module, const char* name) {
    // GetProcAddress answers an untyped entry; the slot gives its type.
    slot = reinterpret_cast<T>(reinterpret_cast<void (*)(void)>(GetProcAddress(module, name)));
}

// The second name is looked up only when the first is missing, so a library exporting both is
// called through the first.
template <typename T>
void bindProc(T& slot, HMODULE module, const char* name, const char* otherName) {
    bindProc(slot, module, name);
    if (!slot) bindProc(slot, module, otherName);
}

}  // namespace

// ---- the table ----------------------------------------------------------------------

FTAB* FTAB_Get(HFTAB hTable) {
    // The size test turns away a zero handle's block or one of another size before its contents
    // are read as a table.
    if (!hTable || GlobalSize(hTable) != sizeof(FTAB)) return nullptr;
    auto* t = static_cast<FTAB*>(GlobalLock(hTable));
    if (!t) return nullptr;
    // The table's block stays locked for its life, so the address holds.
    GlobalUnlock(hTable);
    // FillFunctionTableEx writes the signature last and FreeFunctionTable clears it before
    // freeing, so a table still being built or torn down does not pass here.
    return t->signature == FTAB_SIGNATURE ? t : nullptr;
}

// Complements the signature test of FTAB_Get: the layout size and version must match this build's
// and a library must be loaded.
BOOL FTAB_Valid(const DRVDEVMODE* pdm, const FTAB* table) {
    return table && table->size == FTAB_SIZE && table->version == FTAB_VERSION && table->hModule != 0;
}

// The comparison is case-sensitive, so the same printer spelled in another case counts as another
// device and gets its own table. A missing name on either side matches nothing.
BOOL FTAB_ThisDevice(LPCWSTR printerName, const FTAB* table) {
    if (!printerName || !table || !table->printerName) return FALSE;
    return lstrcmpW(printerName, table->printerName) == 0;
}

// Null and empty strings both give null, the same answer as a failed allocation, and
// FillFunctionTableEx treats each as a failure. The copy is released with FreeCopiedString.
LPWSTR AllocAndCopyString(LPCWSTR s) {
    if (!s || !*s) return nullptr;
    SIZE_T n = (SIZE_T)lstrlenW(s) + 1;
    HGLOBAL h = GlobalAlloc(GHND, n * sizeof(WCHAR));
    auto* copy = h ? static_cast<LPWSTR>(GlobalLock(h)) : nullptr;
    if (!copy) {
        if (h) GlobalFree(h);
        return nullptr;
    }
    std::memcpy(copy, s, n * sizeof(WCHAR));
    return copy;
}

void FreeCopiedString(LPWSTR s) { freeBlock(s); }

// The record's configuration handle is only read; nothing changes.
BOOL OpenDevConfig(DRVDEVMODE* pdm) {
    DDISetCfgHandle(pdm, 0);
    return TRUE;
}

// The record's own name comes through ENV_GetDeviceName, which resolves
// longPrinterName only when this process attached it.
BOOL OEM_RecordPrinterName(const DRVDEVMODE* pdm, LPCWSTR given, LPWSTR buffer, DWORD cch) {
    // A given name takes precedence over the record's own, even when it is empty, which answers
    // FALSE. A name is never cut short, because a truncated one could match a different printer.
    if (!buffer || cch == 0) return FALSE;
    buffer[0] = 0;
    if (!given) return pdm ? ENV_GetDeviceName(pdm, buffer, cch) : FALSE;
    DWORD n = 0;
    // One place is kept for the terminator. With cch 4, "abc" fits; "abcd" stops at n = 3 with 'd'
    // still unread, so the buffer is emptied and the answer is FALSE.
    while (given[n] && n + 1 < cch) {
        buffer[n] = given[n];
        n++;
    }
    buffer[n] = 0;
    if (given[n]) {  // does not fit
        buffer[0] = 0;
        return FALSE;
    }
    return n > 0;
}

// The custData slot only says whether the record carries custom data; the
// address is derived from the record and its sizes, never from the slot.
LPVOID OEM_CustDataPtr(DRVDEVMODE* pdm) {
    if (!pdm || !pdm->custData) return nullptr;
    return ENV_GetCustData(pdm);
}

// Derives the plug-in's path from the printer's driver data file by overwriting its last three
// characters: "C:\d\model.ppd" becomes "C:\d\model.DLL". The library is therefore looked for in
// the same directory under the same base name.
BOOL GetOEMDLLName(LPCWSTR printerName, LPWSTR buffer, DWORD cch) {
    if (!printerName || !buffer || cch == 0) return FALSE;
    HANDLE hPrinter = 0;
    if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &hPrinter, nullptr)) return FALSE;
    BOOL ok = GetPrinterDriverDataFile(hPrinter, buffer, cch);
    // Closed before the result is examined, so the handle is released on failure too.
    ClosePrinter(hPrinter);
    if (!ok) return FALSE;
    int len = lstrlenW(buffer);
    // A shorter path would put the writes below before the start of the buffer.
    if (len < 3) return FALSE;
    buffer[len - 3] = u'D';
    buffer[len - 2] = u'L';
    buffer[len - 1] = u'L';
    buffer[len] = 0;
    return TRUE;
}

// ---- loading --------------------------------------------------------------------------

HMODULE DRVLIB_LoadLibrary(LPCWSTR name) {
    // An absolute path is loaded from exactly where it says. A bare name already in the process is
    // reused, and other relative names are looked for only under the printer-driver directory.
    if (!name || !*name) return 0;
    bool wide = versionUsesWideCalls(DRVLIB_GetWindowsVersion());
    HMODULE module = 0;
    // A bare name is taken from the process when a module of that name is
    // already in it; it is never looked for along the system's search path.
    if (isAbsolutePath(name) || (!hasSeparator(name) && GetModuleHandleW(name))) {
        // Even for a module already present the load call is made, because it adds the reference
        // that the later FreeLibrary gives back; the handle from GetModuleHandleW carries none.
        if (wide) {
            module = LoadLibraryW(name);
        } else if (LPSTR a = ansiCopy(name)) {
            module = LoadLibraryA(a);
            freeBlock(a);
        }
    }
    // A failed absolute path ends here, since appending it to the driver directory would make no
    // sense, and a name with a ".." component is refused before that directory is joined to it.
    if (module || isAbsolutePath(name) || climbsOut(name)) return module;
    if (wide) return DRVLIB_LoadPrinterLibraryW(name);
    LPSTR a = ansiCopy(name);
    if (!a) return 0;
    module = DRVLIB_LoadPrinterLibraryA(a);
    freeBlock(a);
    return module;
}

// The caller's directory buffer, bytes long in total, doubles as the work area: the path is built
// at its end and cut off again, so the same buffer serves the next subfolder.
HMODULE DRVLIB_LoadSubDirLibraryW(LPCWSTR name, LPCWSTR subfolder, LPWSTR directory, DWORD bytes) {
    if (!name || !subfolder || !directory) return 0;
    DWORD room = bytes / sizeof(WCHAR);
    DWORD dirLen = 0;
    while (dirLen < room && directory[dirLen]) dirLen++;
    // Summed in 64 bits so that long names cannot wrap. A directory of 39 characters, "\3\" and
    // "abc.dll" need 39 + 3 + 7 + 1 = 50 characters.
    uint64_t need = (uint64_t)dirLen + (uint64_t)lstrlenW(subfolder) + (uint64_t)lstrlenW(name) + 1;
    // dirLen equal to room means no terminator was found within the buffer, so appending would
    // start outside it.
    if (dirLen == room || need > room) return 0;
    lstrcatW(directory, subfolder);
    lstrcatW(directory, name);
    HMODULE module = LoadLibraryW(directory);
    directory[dirLen] = 0;
    return module;
}

HMODULE DRVLIB_LoadSubDirLibraryA(LPCSTR name, LPCSTR subfolder, LPSTR directory, DWORD bytes) {
    if (!name || !subfolder || !directory) return 0;
    // The ANSI form counts in bytes throughout; strnlen returning bytes means the directory is
    // unterminated.
    size_t dirLen = strnlen(directory, bytes);
    uint64_t need = (uint64_t)dirLen + std::strlen(subfolder) + std::strlen(name) + 1;
    if (dirLen == bytes || need > bytes) return 0;
    std::memcpy(directory + dirLen, subfolder, std::strlen(subfolder));
    std::memcpy(directory + dirLen + std::strlen(subfolder), name, std::strlen(name) + 1);
    HMODULE module = LoadLibraryA(directory);
    directory[dirLen] = 0;
    return module;
}

HMODULE DRVLIB_LoadPrinterLibraryW(LPCWSTR name) {
    if (!name || !*name) return 0;
    DWORD needed = 0;
    // This call has no buffer and is made only to learn the size, in bytes and including the
    // terminator.
    GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed);
    if (needed == 0) return 0;
    // The 8 extra bytes cover the longest subfolder, three characters or 6 bytes, with 2 to spare.
    // For needed = 80 and a 7-character name this gives 102 bytes, 51 characters, where the joined
    // path takes 50.
    uint64_t bytes = (uint64_t)needed + 2ull * (uint64_t)lstrlenW(name) + 8;
    if (bytes > 0xFFFFFFFFull) return 0;
    HGLOBAL h = GlobalAlloc(GHND, (SIZE_T)bytes);
    auto* dir = h ? static_cast<LPWSTR>(GlobalLock(h)) : nullptr;
    HMODULE module = 0;
    if (dir && GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), needed, &needed)) {
        if (versionHasVersion3Directory(DRVLIB_GetWindowsVersion()))
            module = DRVLIB_LoadSubDirLibraryW(name, u"\\3\\", dir, (DWORD)bytes);
        // Later directories are tried only while nothing has loaded: "\3\" where the version has
        // it, then "\2\", then the driver directory itself.
        if (!module) module = DRVLIB_LoadSubDirLibraryW(name, u"\\2\\", dir, (DWORD)bytes);
        if (!module) module = DRVLIB_LoadSubDirLibraryW(name, u"\\", dir, (DWORD)bytes);
    }
    if (dir) GlobalUnlock(h);
    if (h) GlobalFree(h);
    return module;
}

// The spooler is asked in its wide form and the directory converted: the
// directory and the name then meet in the ANSI code page.
HMODULE DRVLIB_LoadPrinterLibraryA(LPCSTR name) {
    if (!name || !*name) return 0;
    DWORD needed = 0;
    GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed);
    if (needed == 0) return 0;
    HGLOBAL hw = GlobalAlloc(GHND, needed);
    auto* wdir = hw ? static_cast<LPWSTR>(GlobalLock(hw)) : nullptr;
    HMODULE module = 0;
    if (wdir && GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(wdir), needed, &needed)) {
        // A directory without an exact ANSI form gives null here, and the search ends with 0
        // instead of trying an altered path.
        LPSTR adir = ansiCopy(wdir);
        if (adir) {
            // The 4 covers the three characters of the longest subfolder plus one spare byte; the
            // directory's terminator is already counted by the 1.
            uint64_t bytes = (uint64_t)std::strlen(adir) + 1 + std::strlen(name) + 4;
            HGLOBAL h = bytes <= 0xFFFFFFFFull ? GlobalAlloc(GHND, (SIZE_T)bytes) : 0;
            auto* dir = h ? static_cast<LPSTR>(GlobalLock(h)) : nullptr;
            if (dir) {
                std::memcpy(dir, adir, std::strlen(adir) + 1);
                if (versionHasVersion3Directory(DRVLIB_GetWindowsVersion()))
                    module = DRVLIB_LoadSubDirLibraryA(name, "\\3\\", dir, (DWORD)bytes);
                if (!module) module = DRVLIB_LoadSubDirLibraryA(name, "\\2\\", dir, (DWORD)bytes);
                if (!module) module = DRVLIB_LoadSubDirLibraryA(name, "\\", dir, (DWORD)bytes);
                GlobalUnlock(h);
            }
            if (h) GlobalFree(h);
            freeBlock(adir);
        }
    }
    if (wdir) GlobalUnlock(hw);
    if (hw) GlobalFree(hw);
    return module;
}

// ---- filling and releasing -----------------------------------------------------------

void FillOEMFuncPtrs(FTAB* t, HMODULE m) {
    // The slots of an absent hook end up null. Where two names are given, both exports must share
    // one signature, as they are called through the same slot.
    if (!t || !m) return;
    bindProc(t->OEM_AbortDoc, m, "OEM_AbortDoc");
    bindProc(t->OEM_BeginSession, m, "OEM_BeginSession");
    bindProc(t->OEM_DevInstall, m, "OEM_DevInstall");
    bindProc(t->OEM_EndDoc, m, "OEM_EndDoc");
    bindProc(t->OEM_EndSession, m, "OEM_EndSession");
    bindProc(t->OEM_GetPropertyPages, m, "OEM_GetPropertyPages");
    bindProc(t->OEM_StartDoc, m, "OEM_StartDoc");
    bindProc(t->OEM_GetWmarkParams, m, "OEM_GetWmarkParams");
    bindProc(t->OEM_GetWmarkParamsEx, m, "OEM_GetWmarkParamsEx");
    bindProc(t->OEM_GetIPPInfo, m, "OEM_GetIPPInfo");
    bindProc(t->OEM_GetDiskFontList, m, "OEM_GetDiskFontList");
    bindProc(t->OEM_InitCustData, m, "OEM_InitCustData");
    bindProc(t->OEM_InitCustDataEx, m, "OEM_InitCustDataEx");
    // The old name stands in only for a plug-in that has neither new one.
    if (!t->OEM_InitCustData && !t->OEM_InitCustDataEx) bindProc(t->OEM_InitCustData, m, "OEMInitCustData");
    bindProc(t->OEM_DevCaps, m, "OEM_DevCaps", "OEMDevCaps");
    bindProc(t->OEM_GetCustDataSize, m, "OEM_GetCustDataSize", "OEMGetCustDataSize");
    bindProc(t->OEM_GetCustDataSizeEx, m, "OEM_GetCustDataSizeEx", "OEMGetCustDataSizeEx");
    bindProc(t->OEM_ReadCustData, m, "OEM_ReadCustData", "OEMReadCustData");
    bindProc(t->OEM_WriteCustData, m, "OEM_WriteCustData", "OEMWriteCustData");
    bindProc(t->OEM_UpdateCustData, m, "OEM_UpdateCustData", "OEMUpdateCustData");
    bindProc(t->DrvDocumentPropertySheets, m, "DrvDocumentPropertySheets");
    bindProc(t->DrvDevicePropertySheets, m, "DrvDevicePropertySheets");
    bindProc(t->OEMDriverDialog, m, "OEMDriverDialog");
    bindProc(t->OEMPropSheet, m, "OEMPropSheet");
    bindProc(t->OEM_PDLCustJobHeader, m, "OEM_PDLCustJobHeader");
    bindProc(t->OEM_PDLCustPageHeader, m, "OEM_PDLCustPageHeader");
    bindProc(t->OEM_PJLCustJobFooter, m, "OEM_PJLCustJobFooter");
    bindProc(t->OEM_PJLCustJobHeader, m, "OEM_PJLCustJobHeader");
    // These older header hooks keep slots of their own and are not fallbacks for the newer names:
    // they fill a buffer over repeated calls, so custHeader must drive them through OldHookWrite.
    bindProc(t->OEMPCLCustJobHeader, m, "OEMPCLCustJobHeader");
    bindProc(t->OEMPCLCustPageHeader, m, "OEMPCLCustPageHeader");
    bindProc(t->OEMPJLCustJobFooter, m, "OEMPJLCustJobFooter");
    bindProc(t->OEMPJLCustJobHeader, m, "OEMPJLCustJobHeader");
    bindProc(t->OEM_BidiGetPrinterData, m, "OEM_BidiGetPrinterData");
    bindProc(t->OEM_DriverDialog, m, "OEM_DriverDialog");
    bindProc(t->OEM_GetConfig, m, "OEM_GetConfig");
    bindProc(t->OEM_InitUIData, m, "OEM_InitUIData");
    // On the four versions named here the lookup is skipped, and the slot keeps the null it got
    // from the zero-filled block.
    WINVERSION v = DRVLIB_GetWindowsVersion();
    if (v != WINVERSION_NT4 && v != WINVERSION_WIN2000 && v != WINVERSION_WINXP && v != WINVERSION_WIN2003)
        bindProc(t->OEM_SetHPVList, m, "OEM_SetHPVList");
}

HFTAB FillFunctionTable(DRVDEVMODE* pdm, LPCWSTR printerName) { return FillFunctionTableEx(pdm, printerName, 0); }

// Each nonzero handle returned carries one reference, which the caller owes to FreeFunctionTable.
// The cached handle may be released in here, so the caller must replace it with the answer, as
// _OEMStartDoc does.
HFTAB FillFunctionTableEx(DRVDEVMODE* pdm, LPCWSTR printerName, HFTAB cached) {
    if (!pdm && !printerName) return 0;
    WCHAR name[OEMDLLNAME_CCH];
    if (!OEM_RecordPrinterName(pdm, printerName, name, OEMDLLNAME_CCH)) return 0;

    if (FTAB* c = FTAB_Get(cached)) {
        if (FTAB_Valid(pdm, c)) {
            if (FTAB_ThisDevice(name, c)) {
                // Sharing raises the count from, say, 1 to 2, so the first unforced release brings
                // it back to 1 and the library stays loaded.
                c->refCount++;
                return cached;
            }
            // The table belongs to another printer and is released whatever its count, so its
            // handle is dead from here on.
            FreeFunctionTable(cached, TRUE);
        }
    }

    // GHND zero-fills the block, so the signature and all hook slots start at zero.
    HGLOBAL h = GlobalAlloc(GHND, sizeof(FTAB));
    auto* t = h ? static_cast<FTAB*>(GlobalLock(h)) : nullptr;
    if (!t) {
        if (h) GlobalFree(h);
        return 0;
    }
    t->size = FTAB_SIZE;
    t->version = FTAB_VERSION;
    t->printerName = AllocAndCopyString(name);
    WCHAR path[OEMDLLNAME_CCH];
    HMODULE module = 0;
    if (t->printerName && GetOEMDLLName(name, path, OEMDLLNAME_CCH)) module = DRVLIB_LoadLibrary(path);
    // The signature is not set yet, so FreeFunctionTable would ignore this block; it has to be
    // undone by hand. The name may be null here when its copy failed.
    if (!module) {
        FreeCopiedString(t->printerName);
        GlobalUnlock(h);
        GlobalFree(h);
        return 0;
    }
    t->hModule = module;
    FillOEMFuncPtrs(t, module);
    t->refCount = 1;
    t->signature = FTAB_SIGNATURE;
    // The lock taken above is deliberately kept: FTAB_Get hands out plain addresses that must hold
    // until FreeFunctionTable.
    return h;
}

void FreeFunctionTable(HFTAB hTable, BOOL force) {
    FTAB* t = FTAB_Get(hTable);
    // A zero or unrecognised handle is ignored, which lets CallTable release its handle even when
    // filling failed.
    if (!t) return;
    t->refCount--;
    // Without force the table outlives this call while references remain; with force the count is
    // disregarded and other holders lose the table as well.
    if (!force && t->refCount > 0) return;
    // Every hook address in the table may become invalid with this, so no hook may be called
    // through it afterwards.
    if (t->hModule) FreeLibrary(t->hModule);
    FreeCopiedString(t->printerName);
    t->signature = 0;
    GlobalUnlock(hTable);
    GlobalFree(hTable);
}

void OEM_ProcessDetach(void) {
    // While the slot is 0 this does nothing, since FTAB_Get answers null for it.
    FreeFunctionTable(lpTblCache, TRUE);
    lpTblCache = 0;
}

#endif  // !NARVO_GFX
