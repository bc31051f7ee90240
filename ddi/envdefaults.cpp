// The builder of a model's default settings and the printer's stored
// default under hSem. NarvoIfc and NarvoSpl build and store defaults this
// way; NarvoGfx only reads the stored default (render/gfxdevmode.cpp). The
// reader of the stored record, its refresh and the conversion of a foreign
// DEVMODE, which all three share, are config/envinput.cpp.
#include <cstring>

#include "config/devmode.h"
#include "config/drvmem.h"
#include "config/textutil.h"
#include "config/drvlib.h"
#include "config/modelcache.h"
#include "config/oem.h"

CRITICAL_SECTION hSem;

namespace {

constexpr DWORD kPublicSize = sizeof(DEVMODEW);
constexpr DWORD kMaxTotal = 0xFFFF;     // dmDriverExtra is a WORD and the total must not wrap
constexpr DWORD kPrinterNameCch = 512;  // room for a server and printer name
constexpr WORD kPostScript = 0x10;

// The sum of the plug-in's two custom-data sizes, 64-bit so that it cannot
// wrap before it is checked.
uint64_t custDataSizes(LPCWSTR name, HANDLE hPrinter) {
    return (uint64_t)_OEMGetCustDataSize(name) + (uint64_t)_OEMGetCustDataSizeEx(name, hPrinter);
}

}  // namespace

// ---- building the defaults -------------------------------------------------------------------

BOOL ENV_MakeRegDefaults(HANDLE hPrinter, DRVDEVMODE* pdm, DWORD totalSize, LPCWSTR printerName) {
    if (!printerName || !pdm) return FALSE;
    // The private part must fit, and dmDriverExtra = total - 220 must not
    // wrap.
    if (totalSize < DRVDM_PRIVATESIZE || totalSize > kMaxTotal) return FALSE;

    std::memset(pdm, 0, DRVDM_PRIVATESIZE);
    pdm->privateSize = DRVDM_PRIVATESIZE;
    pdm->hPrinter = hPrinter;

    WCHAR name[kPrinterNameCch];
    if (!GetPrinterName(hPrinter, name, kPrinterNameCch)) return FALSE;
    ENV_SetDeviceName(pdm, name);
    if (!ENV_AttachLongPrinterName(pdm, name)) return FALSE;

    pdm->dm.dmDriverVersion = DRVDM_DRIVERVERSION;
    pdm->dm.dmSpecVersion = DRVDM_SPECVERSION;
    pdm->dm.dmSize = (WORD)kPublicSize;
    pdm->dm.dmScale = 100;
    pdm->dm.dmDriverExtra = (WORD)(totalSize - kPublicSize);
    pdm->dm.dmFields = DRVDM_DEFAULTFIELDS;

    pdm->custDataSize = (DWORD)custDataSizes(name, hPrinter);
    ENV_SetCustDataRef(pdm);

    if (!RetrieveDeviceInfo(pdm, 0)) {
        ENV_FreeLongPrinterName(pdm);
        return FALSE;
    }
    GetModelName(pdm);

    DefaultResolution(pdm);
    DefaultPaperTray(pdm);
    DefaultPaperSize(pdm);
    DefaultEmulation(pdm);
    DefaultDuplex(pdm);
    DefaultCollate(pdm);
    DefaultOutputFlags(pdm);
    DefaultFontSize(pdm);
    DefaultEnvironmentVars(pdm);
    DefaultDMFlags(pdm);
    DefaultFontOptions(pdm);
    DefaultMonoDither(pdm);
    DefaultICMOptions(pdm);
    DefaultNup(pdm);

    if (!_OEMInitCustData(pdm)) {
        ENV_FreeLongPrinterName(pdm);
        return FALSE;
    }

    pdm->dm.dmOrientation = 1;
    pdm->dm.dmTTOption = 2;
    pdm->dm.dmCopies = 1;
    pdm->dm.dmColor = 2;
    pdm->dm.dmFields |= DM_COLOR;
    if (!IsColorDevice(pdm))
        pdm->halftonePattern =
            PickDefaultHTPatSize((DWORD)(LONG)pdm->dm.dmPrintQuality, (DWORD)(LONG)pdm->dm.dmYResolution, FALSE);

    DRVCC_SetDefaultCorrection(pdm, reinterpret_cast<LPBYTE>(pdm) + offsetof(DRVDEVMODE, preset));

    pdm->privateSignature = DRVDM_SIGNATURE;
    pdm->emulation = GetDefaultEmulation(pdm);
    pdm->pagesPerSheet = 1 | PPS_BORDER;
    pdm->ttDownloadMethod = TTDL_BITMAP;
    pdm->osVersion = (WORD)DRVLIB_GetWindowsVersion();
    pdm->versionMajor = DRVDM_VERSIONMAJOR;
    pdm->versionMinor = DRVDM_VERSIONMINOR;
    pdm->versionBuild = DRVDM_VERSIONBUILD;
    pdm->paperSourceControl = 0;
    pdm->firstSheetSource = pdm->paperSourceIndex;
    return TRUE;
}

DRVDEVMODE* ENV_MakePrinterDefaults(HANDLE hPrinter) {
    WCHAR name[kPrinterNameCch];
    if (!GetPrinterName(hPrinter, name, kPrinterNameCch)) return nullptr;
    uint64_t total = DRVDM_PRIVATESIZE + custDataSizes(name, hPrinter);
    if (total > kMaxTotal) return nullptr;
    DRVDEVMODE* pdm = static_cast<DRVDEVMODE*>(DRVMEM_AllocLocked((DWORD)total));
    if (!pdm) return nullptr;
    if (!ENV_MakeRegDefaults(hPrinter, pdm, (DWORD)total, name)) {
        ENV_FreeDevmode(pdm);
        return nullptr;
    }
    return pdm;
}

// ---- the stored default ---------------------------------------------------------------------------

DRVDEVMODE* ENV_GetPrinterDefaults(HANDLE hPrinter, LPCWSTR dataFile, LPCWSTR name) {
    // Another thread is reading or storing the default: fresh defaults
    // serve this caller and nothing is stored.
    if (!TryEnterCriticalSection(&hSem)) return ENV_MakePrinterDefaults(hPrinter);
    DRVDEVMODE* pdm = ENV_GetRegDefaults(hPrinter, dataFile);
    if (!pdm || pdm->dm.dmDriverVersion != DRVDM_DRIVERVERSION) {
        ENV_FreeDevmode(pdm);
        pdm = ENV_MakePrinterDefaults(hPrinter);
        if (pdm) ENV_SetPrinterDefaults(hPrinter, pdm);
    }
    LeaveCriticalSection(&hSem);
    return pdm;
}

BOOL StoreDefaultDevmode(DRVDEVMODE* pdm, HANDLE hPrinter) {
    if (!pdm) return FALSE;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(DRVLIB_GetPrinter(hPrinter, 2));
    if (!info) return FALSE;
    info->pDevMode = &pdm->dm;
    BOOL ok = SetPrinterW(hPrinter, 2, reinterpret_cast<LPBYTE>(info), 0);
    DRVLIB_FreeBlock(info);
    return ok;
}

// The spooler keeps a cleaned image: no run-time reference and no outcome
// or mode bit of a property-sheet session reaches storage, where a later
// reader (in this or another process) would take them for its own. The
// plug-in writes its data from the live record, whose references are valid
// here.
BOOL ENV_SetRegDefaults(HANDLE hPrinter, DRVDEVMODE* pdm) {
    if (!pdm) return FALSE;
    const DWORD total = totalSize(&pdm->dm);
    if (total < sizeof(DRVDEVMODE)) return FALSE;
    auto* image = static_cast<DRVDEVMODE*>(DRVLIB_AllocBlock(total));
    if (!image) return FALSE;
    std::memcpy(image, pdm, total);
    ClearReferences(image);
    image->hPrinter = 0;
    image->dialogFlags = 0;
    // A default that did not reach the spooler is reported, but the plug-in
    // data and the spool library's name are still brought up to date.
    BOOL stored = StoreDefaultDevmode(image, hPrinter);
    DRVLIB_FreeBlock(image);
    _OEMWriteCustData(pdm);
    BOOL key = Reg_CreateUMPDKey(hPrinter, pdm, TRUE);
    return stored && key;
}

BOOL ENV_SetPrinterDefaults(HANDLE hPrinter, DRVDEVMODE* pdm) { return ENV_SetRegDefaults(hPrinter, pdm); }

BOOL Reg_CreateUMPDKey(HANDLE hPrinter, DRVDEVMODE* pdm, BOOL force) {
    if (!pdm) return FALSE;
    WINVERSION v = DRVLIB_GetWindowsVersion();
    if (v == WINVERSION_WIN2000 || v == WINVERSION_WINXP || v == WINVERSION_WIN2003) {
        auto* drv = reinterpret_cast<DRIVER_INFO_2W*>(DRVLIB_GetPrinterDriver(hPrinter, 2));
        DWORD version = drv ? drv->cVersion : 0;
        DRVLIB_FreeBlock(drv);
        if (version > 2) {
            BOOL ok = StoreUMPDNameAtKey(hPrinter, pdm, nullptr, u"NRUMSTUB.DLL", force);
            if (ok && (pdm->emulation & kPostScript)) ok = StoreUMPDNameAtKey(hPrinter, pdm, nullptr, nullptr, force);
            return ok;
        }
    }
    return StoreUMPDNameAtKey(hPrinter, pdm, nullptr, nullptr, force);
}

BOOL StoreUMPDNameAtKey(HANDLE hPrinter, DRVDEVMODE* pdm, LPCWSTR valueName, LPCWSTR dllName, BOOL force) {
    if (!valueName) valueName = u"SPLUserModePrinterDriver";
    WCHAR plugIn[PLUGINNAME_MAX + 1] = {0};
    if (!dllName) {
        if (!pdm || GetPlugInName(pdm, plugIn) <= 0 || !plugIn[0]) return FALSE;
        plugIn[PLUGINNAME_MAX] = 0;
        dllName = plugIn;
    }
    DWORD len = (DWORD)lstrlenW(dllName);
    if (!force) {
        DWORD type = 0, size = 0;
        LPBYTE stored = DRVLIB_GetPrinterData(hPrinter, valueName, &type, &size);
        bool same = false;
        if (stored) {
            size_t chars = wideLen(reinterpret_cast<const WCHAR*>(stored), size / sizeof(WCHAR));
            WCHAR* text = reinterpret_cast<WCHAR*>(stored);
            // Compare as a terminated text when the value has room for it.
            if (chars == len && chars < size / sizeof(WCHAR)) same = lstrcmpiW(text, dllName) == 0;
            DRVLIB_FreeBlock(stored);
        }
        if (same) return TRUE;
    }
    DWORD r = NTSetPrinterData(hPrinter, valueName, REG_SZ, reinterpret_cast<const BYTE*>(dllName),
                               (len + 1) * (DWORD)sizeof(WCHAR));
    return r == ERROR_SUCCESS || r == ERROR_ACCESS_DENIED;
}
