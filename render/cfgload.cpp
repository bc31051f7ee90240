// The graphics library's loader of the stored configuration image. Every
// image, from the printer data or from the mapped file, goes through the one
// validating decoder (BDD_LoadImage): an image that is short, of another
// version, with totals that do not match its counts or with unknown fix-up
// codes is no configuration, and nothing is read past the value or the
// mapping.
#include "render/cfgload.h"

#include <cstring>

#include "config/bddimage.h"
#include "config/drvlib.h"
#include "config/modelcache.h"
#include "shared/records/pdev.h"
#include "winmap.h"

namespace {

// Paths of at most 259 characters, as the spooler gives them.
constexpr DWORD kPathCap = MAX_PATH;

bool usesPrinterData(WORD osVersion) {
    return osVersion == WINVERSION_NT4 || osVersion == WINVERSION_WIN2000 || osVersion == WINVERSION_WINXP ||
           osVersion == WINVERSION_WIN2003;
}

// The printer description's path kept by the device record that the
// record's jobState names; false when it names no device record of ours or
// the path does not fit.
bool dataFileOfDevice(const DRVDEVMODE* pdm, WCHAR* out, DWORD cap) {
    HGLOBAL hDev = pdm->jobState;
    if (!hDev || GlobalSize(hDev) < PDEV_SIZE) return false;
    const auto* dev = static_cast<const PDEV*>(GlobalLock(hDev));
    if (!dev) return false;
    bool ok = false;
    if (dev->signature == PDEV_SIGNATURE && dev->signatureEnd == PDEV_SIGNATURE && dev->dataFile) {
        SIZE_T chars = GlobalSize(dev->dataFile) / sizeof(WCHAR);
        const auto* path = static_cast<const WCHAR*>(GlobalLock(dev->dataFile));
        if (path) {
            SIZE_T n = 0;
            while (n < chars && path[n]) n++;
            // A path that fills its block without a terminator is not taken.
            if (n > 0 && n < chars && n < cap) {
                std::memcpy(out, path, n * sizeof(WCHAR));
                out[n] = 0;
                ok = true;
            }
            GlobalUnlock(dev->dataFile);
        }
    }
    GlobalUnlock(hDev);
    return ok;
}

// A new header block in the record's hCfgInfo, locked; NULL when there is
// no memory (hCfgInfo stays 0).
CFGINFO* newHeader(DRVDEVMODE* pdm) {
    HGLOBAL h = DDIStartup(0);
    auto* cfg = h ? static_cast<CFGINFO*>(GlobalLock(h)) : nullptr;
    if (!cfg) {
        if (h) GlobalFree(h);
        return nullptr;
    }
    pdm->hCfgInfo = h;
    return cfg;
}

// Ends a load: unlocks the header and, on failure, frees it with whatever
// section blocks it still names and clears hCfgInfo.
BOOL finishLoad(DRVDEVMODE* pdm, CFGINFO* cfg, BOOL ok) {
    HGLOBAL h = pdm->hCfgInfo;
    if (!ok) {
        UnlockSectionHandles(cfg->sections, SECT_COUNT);
        FreeSectionHandles(cfg->sections, SECT_COUNT);
    }
    GlobalUnlock(h);
    if (!ok) {
        GlobalFree(h);
        pdm->hCfgInfo = 0;
    }
    return ok;
}

}  // namespace

// The model cache's load step in this library: the data file given, else
// the one of the device record the DEVMODE belongs to.
BOOL CfgLoadConfig(DRVDEVMODE* pdm, LPCWSTR dataFile) {
    if (!pdm) return FALSE;
    WCHAR path[kPathCap];
    if (!dataFile || !*dataFile) {
        if (!dataFileOfDevice(pdm, path, kPathCap)) return FALSE;
        dataFile = path;
    }
    return LoadCfgInfo(pdm, dataFile);
}

BOOL LoadCfgInfo(DRVDEVMODE* pdm, LPCWSTR dataFile) {
    if (!pdm) return FALSE;
    if (usesPrinterData(pdm->osVersion)) return LoadRegistryCfgInfo(pdm, dataFile, 0);
    return LoadFileCfgInfo(pdm, dataFile);
}

// "BDD_Time" is not consulted: the image stored by the other libraries is
// taken as current.
BOOL LoadRegistryCfgInfo(DRVDEVMODE* pdm, LPCWSTR path, DWORD notUsed) {
    if (!pdm) return FALSE;
    if (hCfg) {
        pdm->hCfgInfo = hCfg;
        return TRUE;
    }
    pdm->hCfgInfo = 0;
    DWORD type = 0, size = 0;
    LPBYTE image = DRVLIB_GetPrinterData(pdm->hPrinter, BDD_DATA_VALUE, &type, &size);
    if (!image) return FALSE;
    BOOL ok = FALSE;
    if (CFGINFO* cfg = newHeader(pdm)) {
        ok = BDD_LoadImage(cfg, image, size, BDD_STORE_REGISTRY);
        // The printer-data image holds names still in ANSI and paper ids
        // still to be found; a configuration whose fix-ups could not run is
        // not used.
        if (ok) ok = UpdateCfgInfo(cfg, pdm->hPrinter) != 0;
        ok = finishLoad(pdm, cfg, ok);
    }
    DRVLIB_FreeBlock(image);
    return ok;
}

BOOL LoadFileCfgInfo(DRVDEVMODE* pdm, LPCWSTR dataFile) {
    if (!pdm) return FALSE;
    if (hCfg) {
        pdm->hCfgInfo = hCfg;
        return TRUE;
    }
    pdm->hCfgInfo = 0;
    WCHAR bddPath[kPathCap];
    if (!dataFile || !MakeCfgBinaryName(dataFile, bddPath, kPathCap, CFGBIN_BDD)) return FALSE;
    CFGINFO* cfg = newHeader(pdm);
    if (!cfg) return FALSE;
    // The file image was written after the fix-ups: none may be pending.
    return finishLoad(pdm, cfg, ReadCfgBinary(cfg, bddPath));
}

BOOL ReadCfgBinary(CFGINFO* cfg, LPCWSTR path) {
    if (!cfg) return FALSE;
    const BYTE* view = nullptr;
    const BYTE* cursor = nullptr;
    DWORD size = 0;
    if (!MAPFILE(path, &view, &cursor, &size)) return FALSE;
    // The decoder checks the header against the mapping's size before it
    // copies anything, and frees the section blocks on any failure.
    BOOL ok = BDD_LoadImage(cfg, cursor, size, BDD_STORE_FILE);
    UnmapViewOfFile(view);
    return ok;
}

BOOL MAPFILE(LPCWSTR path, const BYTE** view, const BYTE** cursor, DWORD* size) {
    if (view) *view = nullptr;
    if (cursor) *cursor = nullptr;
    if (size) *size = 0;
    if (!path || !*path || !view || !cursor) return FALSE;
    HANDLE hFile = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (hFile == INVALID_HANDLE_VALUE) return FALSE;
    DWORD bytes = 0;
    if (size) {
        DWORD high = 0;
        bytes = GetFileSize(hFile, &high);
        // Images are kept below 4 GB; a larger file is not one of ours.
        if (bytes == INVALID_FILE_SIZE || high != 0) {
            CloseHandle(hFile);
            return FALSE;
        }
    }
    // The view asks for the size just taken: a file that shrank in between
    // cannot be mapped to it, so the size never exceeds the view.
    HANDLE hMap = CreateFileMappingW(hFile, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const BYTE* base = hMap ? static_cast<const BYTE*>(MapViewOfFile(hMap, FILE_MAP_READ, 0, 0, bytes)) : nullptr;
    if (hMap) CloseHandle(hMap);
    CloseHandle(hFile);
    if (!base) return FALSE;
    *view = base;
    *cursor = base;
    if (size) *size = bytes;
    return TRUE;
}
