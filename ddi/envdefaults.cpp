// The builder of a model's default settings, the printer's stored default
// under hSem, and the conversion of a foreign DEVMODE into one of the
// model. NarvoIfc and NarvoSpl build and store defaults this way; NarvoGfx
// only reads the stored default and has its own readers.
#include <cstring>

#include "config/devmode.h"
#include "config/drvlib.h"
#include "config/modelcache.h"
#include "config/oem.h"

CRITICAL_SECTION hSem;

namespace {

constexpr DWORD kPublicSize = sizeof(DEVMODEW);
constexpr DWORD kMaxTotal = 0xFFFF;     // dmDriverExtra is a WORD and the total must not wrap
constexpr DWORD kPrinterNameCch = 512;  // room for a server and printer name
constexpr WORD kPostScript = 0x10;

size_t wideLen(const WCHAR* s, size_t max) {
    size_t n = 0;
    while (n < max && s[n]) n++;
    return n;
}

DRVDEVMODE* newRecord(DWORD total) {
    HGLOBAL h = GlobalAlloc(GHND, total);
    if (!h) return nullptr;
    auto* pdm = static_cast<DRVDEVMODE*>(GlobalLock(h));
    if (!pdm) GlobalFree(h);
    return pdm;
}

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
    DRVDEVMODE* pdm = newRecord((DWORD)total);
    if (!pdm) return nullptr;
    if (!ENV_MakeRegDefaults(hPrinter, pdm, (DWORD)total, name)) {
        ENV_FreeDevmode(pdm);
        return nullptr;
    }
    return pdm;
}

// ---- the stored default ---------------------------------------------------------------------------

DRVDEVMODE* ENV_GetPrinterDefaults(HANDLE hPrinter, DWORD flag, LPCWSTR name) {
    // Another thread is reading or storing the default: fresh defaults
    // serve this caller and nothing is stored.
    if (!TryEnterCriticalSection(&hSem)) return ENV_MakePrinterDefaults(hPrinter);
    DRVDEVMODE* pdm = ENV_GetRegDefaults(hPrinter, flag);
    if (!pdm || pdm->dm.dmDriverVersion != DRVDM_DRIVERVERSION) {
        ENV_FreeDevmode(pdm);
        pdm = ENV_MakePrinterDefaults(hPrinter);
        if (pdm) ENV_SetPrinterDefaults(hPrinter, pdm);
    }
    LeaveCriticalSection(&hSem);
    return pdm;
}

DRVDEVMODE* ENV_GetRegDefaults(HANDLE hPrinter, DWORD flag) {
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(DRVLIB_GetPrinter(hPrinter, 2));
    if (!info) return nullptr;
    DRVDEVMODE* copy = nullptr;
    // The stored record is trusted for nothing: it must lie inside the
    // information block and carry a whole private part of this version.
    const BYTE* base = reinterpret_cast<const BYTE*>(info);
    const BYTE* stored = reinterpret_cast<const BYTE*>(info->pDevMode);
    SIZE_T blockSize = GlobalSize(GlobalHandle(info));
    if (stored && stored >= base && stored < base + blockSize) {
        SIZE_T avail = (SIZE_T)(base + blockSize - stored);
        DRVDEVMODE head;
        if (avail >= sizeof head) {
            std::memcpy(&head, stored, sizeof head);
            DWORD total = kPublicSize + head.dm.dmDriverExtra;
            if (head.privateSize == DRVDM_PRIVATESIZE && head.dm.dmDriverExtra >= DRVDM_PRIVATEBYTES &&
                ENV_ValidSize(&head, total) && ENV_ValidVersion(&head) && total <= avail) {
                copy = newRecord(total);
                if (copy) {
                    std::memcpy(copy, stored, total);
                    if (!ENV_RefreshPrinterDefaults(copy, hPrinter, info->pPrinterName, flag)) {
                        ENV_FreeDevmode(copy);
                        copy = nullptr;
                    }
                }
            }
        }
    }
    DRVLIB_FreeBlock(info);
    return copy;
}

BOOL ENV_RefreshPrinterDefaults(DRVDEVMODE* pdm, HANDLE hPrinter, LPCWSTR printerName, DWORD flag) {
    if (!pdm) return FALSE;
    ClearReferences(pdm);
    ENV_SetCustDataRef(pdm);
    pdm->hPrinter = hPrinter;
    // The printer may have been renamed since the record was stored.
    if (printerName && *printerName) ENV_SetDeviceName(pdm, printerName);
    if (!ENV_AttachLongPrinterName(pdm, printerName)) return FALSE;
    RetrieveDeviceInfo(pdm, 0);
    _OEMReadCustData(pdm);
    return TRUE;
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

BOOL ENV_SetRegDefaults(HANDLE hPrinter, DRVDEVMODE* pdm) {
    if (!pdm) return FALSE;
    // A default that did not reach the spooler is reported, but the plug-in
    // data and the spool library's name are still brought up to date.
    BOOL stored = StoreDefaultDevmode(pdm, hPrinter);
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

// ---- foreign records --------------------------------------------------------------------------------

DRVDEVMODE* ENV_CreateInputDM(const DEVMODEW* input, HANDLE hPrinter, LPCWSTR printerName, DWORD flag) {
    if (!input) return nullptr;
    DRVDEVMODE* pdm = ENV_GetPrinterDefaults(hPrinter, flag, printerName);
    if (!pdm) return nullptr;
    if (!ENV_ValidDeviceName(pdm, printerName)) {
        ENV_FreeDevmode(pdm);
        return nullptr;
    }
    DEVMODEW& dm = pdm->dm;
    const bool v401 = input->dmSpecVersion == DRVDM_SPECVERSION;

    DWORD fields = 0;
    ENV_FIELD(input, dmFields, &fields);
    dm.dmFields = fields;

    SHORT s;
    if ((fields & DM_ORIENTATION) && ENV_FIELD(input, dmOrientation, &s)) dm.dmOrientation = s;
    if ((fields & DM_COPIES) && ENV_FIELD(input, dmCopies, &s)) dm.dmCopies = s;
    if ((fields & DM_SCALE) && ENV_FIELD(input, dmScale, &s)) dm.dmScale = s;

    SHORT inPaper = 0;
    bool havePaper = ENV_FIELD(input, dmPaperSize, &inPaper);
    SHORT inWidth = 0, inLength = 0;
    bool haveWidth = ENV_FIELD(input, dmPaperWidth, &inWidth);
    bool haveLength = ENV_FIELD(input, dmPaperLength, &inLength);

    if ((fields & DM_PAPERSIZE) && havePaper) {
        int n = GetPaperList(pdm, nullptr, nullptr, nullptr, nullptr);
        auto* ids = n > 0 ? static_cast<WORD*>(DRVLIB_AllocBlock((SIZE_T)n * sizeof(WORD))) : nullptr;
        if (ids && GetPaperList(pdm, ids, nullptr, nullptr, nullptr) == n) {
            for (int i = 0; i < n; i++) {
                if (ids[i] != (WORD)inPaper) continue;
                dm.dmPaperSize = inPaper;
                if (IsCustomPaperID(inPaper)) {
                    if (haveWidth) dm.dmPaperWidth = inWidth;
                    if (haveLength) dm.dmPaperLength = inLength;
                }
                pdm->paperFeed = GetFeed(pdm, i);
                break;
            }
        }
        DRVLIB_FreeBlock(ids);
    }

    if (fields & DM_DEFAULTSOURCE) {
        SHORT bin;
        int n = GetBinList(pdm, nullptr, nullptr, nullptr);
        auto* ids = n > 0 ? static_cast<WORD*>(DRVLIB_AllocBlock((SIZE_T)n * sizeof(WORD))) : nullptr;
        if (ids && ENV_FIELD(input, dmDefaultSource, &bin) && GetBinList(pdm, ids, nullptr, nullptr) == n) {
            for (int i = 0; i < n; i++) {
                if (ids[i] != (WORD)bin) continue;
                // paperFeed stays the paper's: a tray has no feed of its own.
                dm.dmDefaultSource = bin;
                break;
            }
        }
        DRVLIB_FreeBlock(ids);
    }

    SHORT xdpi = 0, ydpi = 0;
    if ((fields & (DM_PRINTQUALITY | DM_YRESOLUTION)) && ENV_FIELD(input, dmPrintQuality, &xdpi) && xdpi > 0 &&
        ENV_FIELD(input, dmYResolution, &ydpi)) {
        int n = GetResList(pdm, nullptr, nullptr, nullptr);
        auto* pairs = n > 0 ? static_cast<LONG*>(DRVLIB_AllocBlock((SIZE_T)n * 2 * sizeof(LONG))) : nullptr;
        if (pairs && GetResList(pdm, pairs, nullptr, nullptr) == n) {
            for (int i = 0; i < n; i++) {
                if (pairs[2 * i] != xdpi || pairs[2 * i + 1] != ydpi) continue;
                dm.dmPrintQuality = xdpi;
                dm.dmYResolution = ydpi;
                break;
            }
        }
        DRVLIB_FreeBlock(pairs);
    }

    if ((fields & DM_DUPLEX) && dm.dmDuplex != 0 && ENV_FIELD(input, dmDuplex, &s)) dm.dmDuplex = s ? s : 1;

    if (havePaper && dm.dmPaperSize == inPaper) {
        if (IsCustomPaperID(inPaper)) {
            if (haveWidth) dm.dmPaperWidth = inWidth;
            if (haveLength) dm.dmPaperLength = inLength;
        } else {
            if ((fields & DM_PAPERWIDTH) && haveWidth) dm.dmPaperWidth = inWidth;
            if ((fields & DM_PAPERLENGTH) && haveLength) dm.dmPaperLength = inLength;
        }
    }

    if ((fields & DM_COLOR) && ENV_FIELD(input, dmColor, &s)) dm.dmColor = s;
    if ((fields & DM_TTOPTION) && ENV_FIELD(input, dmTTOption, &s)) dm.dmTTOption = s;
    WCHAR form[CCHFORMNAME];
    if ((fields & DM_FORMNAME) && ENV_FIELD(input, dmFormName, &form)) {
        std::memset(dm.dmFormName, 0, sizeof dm.dmFormName);
        std::memcpy(dm.dmFormName, form, wideLen(form, CCHFORMNAME) * sizeof(WCHAR));
    }

    if (v401) {
        if ((fields & DM_COLLATE) && ENV_FIELD(input, dmCollate, &s)) dm.dmCollate = s;
        DWORD d;
        if ((fields & DM_ICMMETHOD) && dm.dmICMMethod && ENV_FIELD(input, dmICMMethod, &d) && d) dm.dmICMMethod = d;
        if ((fields & DM_ICMINTENT) && dm.dmICMIntent && ENV_FIELD(input, dmICMIntent, &d) && d) dm.dmICMIntent = d;
        if ((fields & DM_MEDIATYPE) && dm.dmMediaType && ENV_FIELD(input, dmMediaType, &d) && d) dm.dmMediaType = d;
        if ((fields & DM_DITHERTYPE) && dm.dmDitherType && ENV_FIELD(input, dmDitherType, &d) && d)
            dm.dmDitherType = d;
    }
    DWORD nup;
    if ((fields & DM_NUP) && dm.dmNup && ENV_FIELD(input, dmNup, &nup) && nup) dm.dmNup = nup;
    return pdm;
}
