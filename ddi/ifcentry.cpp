// The printer-interface entry points around the printer itself: DEVMODE
// conversion for the spooler, the print-time check, printer installation
// (defaults, forms, the plug-in's installation) and driver upgrades.
#include <cstring>

#include "config/drvlib.h"
#include "config/modelcache.h"
#include "config/oem.h"
#include "ddi/ddi.h"
#include "ddi/entry.h"

// Answers the spooler's calls about a printer: it converts DEVMODE records, checks one before
// printing, and prepares a printer after installation or upgrade. DrvConvertDevMode leaves the
// work to CommonDrvConvertDevmode and supplies the record itself only when asked for the driver's
// default. DrvPrinterEvent builds and stores the defaults, then uses that same record and printer
// handle for the forms and the plug-in's installation. The "Model" printer value marks that the
// forms were added, so a repeated event does not add them again.
extern HMODULE hUIAPI;

namespace {

const WCHAR kModelValue[] = u"Model";
constexpr DWORD kModelBufferBytes = 68;

HANDLE openPrinter(LPCWSTR name, bool fullAccess) {
    // OpenPrinterW takes a null name as the local print server, so null is turned away first.
    if (!name) return 0;
    HANDLE h = 0;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // Storing printer data and adding forms need full access; reading the defaults for a
    // conversion does with the default rights.
    if (!OpenPrinterW(const_cast<LPWSTR>(name), &h, fullAccess ? &defaults : nullptr)) return 0;
    return h;
}

// 1/720 inch to 1/1000 mm in steps of 0.1 mm.
LONG formMeasure(LONG v) { return (LONG)((int64_t)v * 254 / 720 * 100); }

}  // namespace

DLLEXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR printerName, DEVMODEW* input, DEVMODEW* output, LONG* size,
                                        DWORD mode) {
    int r = CommonDrvConvertDevmode(printerName, input, output, size, mode);
    // A result of 2 in another mode means the mode is unknown, and falls through to FALSE.
    if (r == 2 && mode == CDM_DRIVER_DEFAULT) {
        // Failure is assumed until the record is really copied, so missing defaults or a short
        // buffer return FALSE.
        r = 0;
        HANDLE h = openPrinter(printerName, false);
        if (!h) return FALSE;
        DRVDEVMODE* defaults = ENV_GetPrinterDefaults(h, nullptr, printerName);
        if (defaults) {
            // The stored record can be larger than the plug-in's sizes
            // said: the output takes it only when it really fits.
            LONG real = (LONG)totalSize(&defaults->dm);
            if (real > *size) {
                *size = real;
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
            } else {
                std::memcpy(output, defaults, (size_t)real);
                auto* out = reinterpret_cast<DRVDEVMODE*>(output);
                // The byte copy also carries references belonging to the record freed below. They
                // are cleared first, then the custom-data reference is set for the output itself.
                ClearReferences(out);
                out->hPrinter = 0;
                ENV_SetCustDataRef(out);
                *size = real;
                r = 1;
            }
        }
        ENV_FreeDevmode(defaults);
        ClosePrinter(h);
    }
    return r == 1;
}

// The record may come from another process: only a copy, with every
// run-time reference cleared, is looked at.
DLLEXPORT BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO info) {
    // Without a record there is nothing to object to, so printing may go on.
    if (!info || !info->pDevMode) return TRUE;
    const DEVMODEW* dm = info->pDevMode;
    // dmFields ends at byte 76 (offset 72 plus 4); a shorter public part has no fields to check.
    if (dm->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) return FALSE;
    DWORD total = totalSize(dm);
    HGLOBAL h = GlobalAlloc(GHND, total);
    auto* copy = h ? static_cast<DEVMODEW*>(GlobalLock(h)) : nullptr;
    if (!copy) {
        if (h) GlobalFree(h);
        return FALSE;
    }
    std::memcpy(copy, dm, total);
    if (ENV_IsDriverDevmode(copy)) {
        auto* r = reinterpret_cast<DRVDEVMODE*>(copy);
        ClearReferences(r);
        r->hPrinter = info->hPrinter;
    }
    BOOL ok = CheckDevModeFields(copy) == 0;
    GlobalUnlock(h);
    GlobalFree(h);
    return ok;
}

BOOL FormsAlreadyPresent(DRVDEVMODE* pdm, HANDLE hPrinter) {
    BYTE buffer[kModelBufferBytes] = {};
    DWORD type = 0, needed = 0;
    // A value longer than the buffer also returns an error and counts as absent. MarkFormsPresent
    // writes at most 33 characters, 66 bytes, which fits.
    if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(kModelValue), &type, buffer, kModelBufferBytes, &needed) != 0)
        return FALSE;
    WCHAR first;
    std::memcpy(&first, buffer, sizeof first);
    // The buffer starts zeroed, so a value without data reads as empty and the forms count as not
    // yet added.
    return first != 0;
}

BOOL MarkFormsPresent(DRVDEVMODE* pdm, HANDLE hPrinter) {
    WCHAR name[CCHDEVICENAME + 1] = {};
    // dmDeviceName may fill its array with no terminator; the extra zeroed element of the local
    // copy supplies one.
    for (int i = 0; i < CCHDEVICENAME && pdm->dm.dmDeviceName[i]; i++) name[i] = pdm->dm.dmDeviceName[i];
    DWORD bytes = (DWORD)(lstrlenW(name) + 1) * sizeof(WCHAR);
    return SetPrinterDataW(hPrinter, const_cast<LPWSTR>(kModelValue), REG_SZ, reinterpret_cast<LPBYTE>(name),
                           bytes) == 0;
}

BOOL AddPrinterForms(DRVDEVMODE* pdm, HANDLE hPrinter) {
    if (!pdm) return FALSE;
    if (FormsAlreadyPresent(pdm, hPrinter)) return TRUE;
    RetrieveDeviceInfo(pdm, nullptr);
    LONG count = DDIGetPaperSizeCount(pdm);
    // Returns before the mark is written, so a later call tries again.
    if (count <= 0) return FALSE;
    for (LONG i = 0; i < count; i++) {
        LONG w = 0, h = 0, iw = 0, ih = 0, left = 0, top = 0;
        if (!DDIGetPaperDimensions(pdm, i, &w, &h, &iw, &ih, &left, &top, nullptr)) continue;
        WCHAR name[64 + 1] = {};
        DDIGetPaperSizeName(pdm, name, 64, i);
        name[64] = 0;
        FORM_INFO_1W form{};
        form.Flags = FORM_PRINTER;
        form.pName = name;
        // For a width of 6120 (8.5 inches), 6120 * 254 / 720 = 2159 tenths of a millimetre, times
        // 100 gives 215900.
        form.Size.cx = formMeasure(w);
        form.Size.cy = formMeasure(h);
        form.ImageableArea.left = formMeasure(left);
        form.ImageableArea.top = formMeasure(top);
        // A form states the edges of its printable area, not its width and height, so the offset
        // is added before converting, which also rounds once instead of twice.
        form.ImageableArea.right = formMeasure(left + iw);
        form.ImageableArea.bottom = formMeasure(top + ih);
        AddFormW(hPrinter, 1, reinterpret_cast<LPBYTE>(&form));  // a form the database refuses is left out
    }
    // The mark is set even when some sizes were skipped or refused; those are not tried again
    // while it stands.
    MarkFormsPresent(pdm, hPrinter);
    return TRUE;
}

DLLEXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR printerName, int event, DWORD flags, LPARAM lParam) {
    if (event != PRINTER_EVENT_INITIALIZE) return TRUE;
    HANDLE h = openPrinter(printerName, true);
    // A printer that cannot be opened does not fail the event; failing to build the defaults does.
    if (!h) return TRUE;
    // Another thread reading or storing the default leaves the new one
    // unstored; forms and the plug-in's installation still run.
    BOOL entered = TryEnterCriticalSection(&hSem);
    DRVDEVMODE* pdm = ENV_MakePrinterDefaults(h);
    if (!pdm) {
        if (entered) LeaveCriticalSection(&hSem);
        ClosePrinter(h);
        return FALSE;
    }
    // The section is left only if it was entered, and before the forms and the plug-in's
    // installation, which therefore run outside it.
    if (entered) {
        ENV_SetPrinterDefaults(h, pdm);
        LeaveCriticalSection(&hSem);
    }
    AddPrinterForms(pdm, h);
    WCHAR name[MAX_PATH];
    if (!ENV_GetDeviceName(pdm, name, MAX_PATH)) name[0] = 0;
    _OEMDevInstall(pdm, name, h, (HINSTANCE)hUIAPI);
    ENV_FreeDevmode(pdm);
    ClosePrinter(h);
    return TRUE;
}

// The upgrade succeeds if a defaults record can be obtained for the printer. The record is only a
// probe and is released at once. Levels other than 1 are refused, as the structure is read as
// level 1.
DLLEXPORT BOOL WINAPI DrvUpgradePrinter(DWORD level, LPBYTE info) {
    auto* upgrade = reinterpret_cast<PDRIVER_UPGRADE_INFO_1>(info);
    HANDLE h = (level == 1 && upgrade) ? openPrinter(upgrade->pPrinterName, true) : 0;
    if (!h) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DRVDEVMODE* pdm = ENV_GetPrinterDefaults(h, nullptr, upgrade->pPrinterName);
    ClosePrinter(h);
    BOOL had = pdm != nullptr;
    ENV_FreeDevmode(pdm);
    return had;
}
