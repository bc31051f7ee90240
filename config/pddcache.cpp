// The configuration cache: loads a configuration from its stored image while
// the printer description is unchanged, else compiles the description and
// stores a new image. Every image read goes through the validating decoder,
// and an image that fails it is treated as missing.
#include "config/pddcache.h"

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>

#include "config/bddimage.h"
#include "config/devmode.h"
#include "config/drvlib.h"
#include "config/pdd.h"
#include "config/pddcomp.h"
#include "plat.h"

namespace {

// Paths of at most 259 characters, as the spooler gives them.
constexpr DWORD kPathCap = MAX_PATH;

struct FileStatus {
    int64_t mtime;  // seconds since 1970
    uint64_t size;
};

// The status of a file named by an ANSI path (read as the system ANSI code
// page, as the file functions read it).
bool StatAnsi(LPCSTR path, FileStatus* out) {
    if (!path || !*path) return false;
    WCHAR wide[kPathCap];
    int n = MultiByteToWideChar(CP_ACP, 0, path, -1, wide, (int)kPathCap);
    if (n <= 0) return false;
    try {
        std::string native = PLAT_MapPath(wide);
        struct stat st;
        if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        out->mtime = (int64_t)st.st_mtime;
        out->size = (uint64_t)st.st_size;
        return true;
    } catch (...) {
        return false;
    }
}

// The ANSI form of a path; false when a character has no ANSI form (the
// ANSI name would then name another file).
bool ToAnsiPath(LPCWSTR path, char* out, int cap) {
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(CP_ACP, 0, path, -1, out, cap, nullptr, &lossy);
    return n > 0 && !lossy;
}

bool UsesPrinterData(WINVERSION v) {
    return v == WINVERSION_NT4 || v == WINVERSION_WIN2000 || v == WINVERSION_WINXP || v == WINVERSION_WIN2003;
}

bool CacheFlagSet(const BYTE* flags) { return flags && (*flags & CFGCACHEF_WRITTEN); }

void SetCacheFlag(BYTE* flags) {
    if (flags) *flags |= CFGCACHEF_WRITTEN;
}

// Paths are compared ignoring case, as the file system matches names.
bool SamePathNoCase(LPCWSTR a, LPCWSTR b) { return lstrcmpiW(a, b) == 0; }

// Drops a configuration's blocks and header after a failed load.
void DiscardConfig(CFGINFO* cfg) {
    UnlockSectionHandles(cfg->sections, SECT_COUNT);
    FreeSectionHandles(cfg->sections, SECT_COUNT);
    std::memset(cfg, 0, sizeof *cfg);
}

}  // namespace

// ---- names ------------------------------------------------------------------------

BOOL GetCfgFileName(HANDLE hPrinter, LPCWSTR printerName, LPWSTR buffer, DWORD capacity) {
    if (!hPrinter || !buffer || capacity == 0) return FALSE;
    buffer[0] = 0;
    // The helper copies at most capacity characters and refuses a path that
    // does not fit.
    if (!GetPrinterDriverDataFile(hPrinter, buffer, capacity)) {
        buffer[0] = 0;
        return FALSE;
    }
    return buffer[0] != 0;
}

// ---- currency ------------------------------------------------------------------------

BOOL CfgRegistryCurrent(HANDLE hPrinter, LPCSTR pddPath) {
    DWORD type = 0, size = 0;
    LPBYTE data = DRVLIB_GetPrinterData(hPrinter, BDD_TIME_VALUE, &type, &size);
    if (!data) return FALSE;
    DWORD stamp = 0;
    bool have = size >= sizeof stamp;
    if (have) std::memcpy(&stamp, data, sizeof stamp);
    DRVLIB_FreeBlock(data);
    FileStatus pdd;
    if (!have || !StatAnsi(pddPath, &pdd)) return FALSE;
    return pdd.mtime < (int64_t)stamp;
}

BOOL CfgBinaryCurrent(LPCSTR pddPath, LPCSTR bddPath) {
    FileStatus bdd, pdd;
    if (!StatAnsi(bddPath, &bdd) || bdd.size == 0) return FALSE;
    if (!StatAnsi(pddPath, &pdd)) return FALSE;
    return pdd.mtime < bdd.mtime;
}

// ---- image readers and writers ------------------------------------------------------------

BOOL ReadCfgRegistry(HANDLE hPrinter, CFGINFO* cfg) {
    if (!cfg) return FALSE;
    DWORD type = 0, size = 0;
    LPBYTE data = DRVLIB_GetPrinterData(hPrinter, BDD_DATA_VALUE, &type, &size);
    BOOL ok = BDD_LoadImage(cfg, data, data ? size : 0, BDD_STORE_REGISTRY);
    if (data) DRVLIB_FreeBlock(data);
    return ok;
}

BOOL ReadCfgBinary(CFGINFO* cfg, LPCWSTR bddPath) {
    if (!cfg || !bddPath) return FALSE;
    char ansi[kPathCap * 2];
    if (!ToAnsiPath(bddPath, ansi, (int)sizeof ansi)) return FALSE;
    HANDLE h = CreateFileA(ansi, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    BOOL ok = BDD_LoadImageFile(cfg, h);
    CloseHandle(h);
    return ok;
}

// The printer-data image is written before the fix-ups (names ANSI, paper
// ids pending); an image whose ids were resolved is not stored while one of
// them is 0.
BOOL WriteRegBinary(HANDLE hPrinter, CFGINFO* cfg) {
    if (!cfg || BDD_BodySize(cfg) == 0) return FALSE;
    if (!BDD_PaperIdsResolved(cfg)) return FALSE;
    DWORD size = 0;
    HGLOBAL h = BDD_BuildImage(cfg, &size);
    if (!h) return FALSE;
    BOOL ok = FALSE;
    if (const auto* image = static_cast<const BYTE*>(GlobalLock(h))) {
        if (DRVLIB_SetPrinterData(hPrinter, BDD_DATA_VALUE, REG_BINARY, image, size) == ERROR_SUCCESS) {
            DWORD now = (DWORD)std::time(nullptr);
            ok = DRVLIB_SetPrinterData(hPrinter, BDD_TIME_VALUE, REG_DWORD, reinterpret_cast<const BYTE*>(&now),
                                       sizeof now) == ERROR_SUCCESS;
        }
        GlobalUnlock(h);
    }
    GlobalFree(h);
    return ok;
}

// The file image is written after the fix-ups and read without them, so it
// is written only with every fix-up done and every paper id resolved: one
// failed forms read would otherwise leave id 0 on every paper until the
// description changes. The image is built before the file is created, so a
// configuration that cannot be read out leaves an earlier file alone.
BOOL WriteCfgBinary(CFGINFO* cfg, LPCSTR bddPath) {
    if (!cfg || !bddPath) return FALSE;
    if (BDD_FixupsPending(cfg) || !BDD_PaperIdsResolved(cfg)) return FALSE;
    DWORD size = 0;
    HGLOBAL h = BDD_BuildImage(cfg, &size);
    if (!h) return FALSE;
    BOOL ok = FALSE;
    HANDLE file = CreateFileA(bddPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (file != INVALID_HANDLE_VALUE) {
        if (const void* image = GlobalLock(h)) {
            DWORD written = 0;
            ok = WriteFile(file, image, size, &written, nullptr) && written == size;
            GlobalUnlock(h);
        }
        CloseHandle(file);
        // A partial image would be refused by every reader; leave none.
        if (!ok) {
            WCHAR wide[kPathCap];
            if (MultiByteToWideChar(CP_ACP, 0, bddPath, -1, wide, (int)kPathCap) > 0) DeleteFileW(wide);
        }
    }
    GlobalFree(h);
    return ok;
}

// ---- the compile step ------------------------------------------------------------------------

BOOL DDIReadPDDFile(HANDLE hPrinter, HGLOBAL hCfgInfo, CFGINFO* cfg, LPCWSTR pddPath) {
    return DDICompilePDDFile(hPrinter, hCfgInfo, cfg, pddPath, nullptr, nullptr);
}

BOOL DDICompilePDDFile(HANDLE hPrinter, HGLOBAL hCfgInfo, CFGINFO* cfg, LPCWSTR pddPath, PDDERRORHOOK hook,
                       PDDCOMPILEFAILURE* why) {
    if (why) *why = PDDCOMPILEFAILURE{};
    if (!hCfgInfo || !cfg || !pddPath) return FALSE;
    // The reader's line buffer is one per process.
    PDD_LockReader();
    BOOL ok = FALSE;
    HGLOBAL hContext = PDD_Startup(hPrinter);
    auto* ctx = hContext ? static_cast<PDDCONTEXT*>(GlobalLock(hContext)) : nullptr;
    if (ctx) {
        ctx->errorHook = hook;
        cfg->hContext = hContext;
        int code = PDD_ParseFile(hContext, pddPath);
        if (code == 0) ok = PDD_GetConfig(hCfgInfo);
        if (why && code != 0) why->parseCode = code;
        // The lists the compiler cannot do without, in the order it sizes them.
        if (why && code == 0 && !ok)
            why->missing = !ctx->resolutions.first ? PDD_MISSING_RESOLUTIONS
                           : !ctx->papers.first    ? PDD_MISSING_PAPERS
                           : !ctx->inputSlots.first ? PDD_MISSING_INPUTSLOTS
                                                    : PDD_MISSING_NONE;
        GlobalUnlock(hContext);
        PDD_Shutdown(hContext);
        cfg->hContext = 0;
    } else if (hContext) {
        GlobalFree(hContext);
    }
    if (why && !ok && !why->parseCode && !why->missing) why->parseCode = PDD_ERR_MEMORY;
    PDD_UnlockReader();
    return ok;
}

// ---- the two stores ----------------------------------------------------------------------------

BOOL BDD_ReadRegistry(HGLOBAL hCfgInfo, HANDLE hPrinter, LPCWSTR printerName, BYTE* cacheFlags) {
    WCHAR pddPath[kPathCap];
    if (!GetCfgFileName(hPrinter, printerName, pddPath, kPathCap)) return FALSE;
    auto* cfg = static_cast<CFGINFO*>(hCfgInfo ? GlobalLock(hCfgInfo) : nullptr);
    if (!cfg) return FALSE;
    BOOL done = FALSE;
    char ansiPdd[kPathCap * 2];
    if (CacheFlagSet(cacheFlags) && ToAnsiPath(pddPath, ansiPdd, (int)sizeof ansiPdd) &&
        CfgRegistryCurrent(hPrinter, ansiPdd))
        done = ReadCfgRegistry(hPrinter, cfg);
    if (!done) {
        done = DDIReadPDDFile(hPrinter, hCfgInfo, cfg, pddPath);
        if (done) {
            WriteRegBinary(hPrinter, cfg);
            SetCacheFlag(cacheFlags);
        }
    }
    GlobalUnlock(hCfgInfo);
    return done;
}

BOOL BDD_ReadFile(HGLOBAL hCfgInfo, HANDLE hPrinter, LPCWSTR printerName, BYTE* cacheFlags) {
    WCHAR pddPath[kPathCap];
    WCHAR bddPath[kPathCap];
    if (!GetCfgFileName(hPrinter, printerName, pddPath, kPathCap)) return FALSE;
    // A description whose own name ends in "bdd" would be overwritten by its
    // image: such a description is always compiled and no image is kept.
    char ansiPdd[kPathCap * 2], ansiBdd[kPathCap * 2];
    bool useStore = MakeCfgBinaryName(pddPath, bddPath, kPathCap, CFGBIN_BDD) && !SamePathNoCase(pddPath, bddPath) &&
                    ToAnsiPath(pddPath, ansiPdd, (int)sizeof ansiPdd) &&
                    ToAnsiPath(bddPath, ansiBdd, (int)sizeof ansiBdd);
    auto* cfg = static_cast<CFGINFO*>(hCfgInfo ? GlobalLock(hCfgInfo) : nullptr);
    if (!cfg) return FALSE;
    BOOL done = FALSE;
    if (useStore && CacheFlagSet(cacheFlags) && CfgBinaryCurrent(ansiPdd, ansiBdd)) done = ReadCfgBinary(cfg, bddPath);
    if (!done) {
        done = DDIReadPDDFile(hPrinter, hCfgInfo, cfg, pddPath);
        if (done) {
            if (UpdateCfgInfo(cfg, hPrinter) && useStore) WriteCfgBinary(cfg, ansiBdd);
            SetCacheFlag(cacheFlags);
        }
    }
    GlobalUnlock(hCfgInfo);
    return done;
}

BOOL DDIReadCfgFile(HGLOBAL hCfgInfo, HANDLE hPrinter, LPCWSTR printerName, BYTE* cacheFlags) {
    // Held locked throughout, so that the fix-ups can always reach the
    // header the store has filled.
    auto* cfg = static_cast<CFGINFO*>(hCfgInfo ? GlobalLock(hCfgInfo) : nullptr);
    if (!cfg) return FALSE;
    WINVERSION v = DRVLIB_GetWindowsVersion();
    BOOL ok = UsesPrinterData(v) ? BDD_ReadRegistry(hCfgInfo, hPrinter, printerName, cacheFlags)
                                 : BDD_ReadFile(hCfgInfo, hPrinter, printerName, cacheFlags);
    // Names that were never widened or ids never resolved must not be used.
    if (ok && !UpdateCfgInfo(cfg, hPrinter)) {
        DiscardConfig(cfg);
        ok = FALSE;
    }
    GlobalUnlock(hCfgInfo);
    return ok;
}
