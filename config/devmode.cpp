// The driver DEVMODE: the record tests, the run-time references and the
// field check, shared by every library.
#include "config/devmode.h"
#include "config/textutil.h"

#include <cstring>
#include <mutex>
#include <set>

namespace {

constexpr DWORD kPublicSize = sizeof(DEVMODEW);
constexpr DWORD kPrinterNameCch = 512;  // room for a server and printer name
constexpr int kModelNameMax = 64;
constexpr DWORD kLongNameMin = CCHDEVICENAME;

// The long-name blocks this process made and has not freed. A slot value
// that is not among them (from storage, another process, a freed block)
// names nothing.
std::mutex g_namesLock;
std::set<HGLOBAL>& longNames() {
    static std::set<HGLOBAL> s;  // destroyed with the library, nodes and all
    return s;
}

bool isLongName(HGLOBAL h) {
    if (!h) return false;
    std::lock_guard<std::mutex> l(g_namesLock);
    return longNames().count(h) != 0;
}

}  // namespace

// ---- record tests ---------------------------------------------------------------------

int ENV_CustDataOffset(void) { return DRVDM_PRIVATESIZE; }
int ENV_DevmodeSize(void) { return DRVDM_PRIVATESIZE; }

BOOL ENV_ValidSize(const DRVDEVMODE* pdm, DWORD totalSize) {
    if (!pdm) return FALSE;
    return pdm->dm.dmSize == kPublicSize && totalSize == kPublicSize + pdm->dm.dmDriverExtra;
}

BOOL ENV_ValidVersion(const DRVDEVMODE* pdm) {
    if (!pdm) return FALSE;
    return pdm->dm.dmSpecVersion == DRVDM_SPECVERSION && pdm->dm.dmDriverVersion == DRVDM_DRIVERVERSION;
}

BOOL ENV_ValidModelName(const DRVDEVMODE* pdm, LPCSTR modelName) {
    if (!pdm || !modelName) return FALSE;
    CHAR mine[kModelNameMax + 1];
    size_t n = strnlen(pdm->modelName, kModelNameMax);
    std::memcpy(mine, pdm->modelName, n);
    mine[n] = 0;
    if (std::strlen(modelName) != n) return FALSE;
    return lstrcmpiA(mine, modelName) == 0;
}

BOOL ENV_ValidDevmode(const DRVDEVMODE* pdm, LPCSTR modelName, DWORD totalSize) {
    if (!pdm || !ENV_ValidSize(pdm, totalSize)) return FALSE;
    // The model name lies in the private part; a record without one has none.
    if (pdm->dm.dmDriverExtra < DRVDM_PRIVATEBYTES) return FALSE;
    return ENV_ValidVersion(pdm) && ENV_ValidModelName(pdm, modelName);
}

BOOL ENV_IsDriverDevmode(const DEVMODEW* pdm) {
    if (!pdm || pdm->dmSize != kPublicSize || pdm->dmDriverExtra < DRVDM_PRIVATEBYTES) return FALSE;
    return reinterpret_cast<const DRVDEVMODE*>(pdm)->privateSize == DRVDM_PRIVATESIZE;
}

BOOL ENV_ValidDeviceName(const DRVDEVMODE* pdm, LPCWSTR printerName) {
    if (!pdm || !printerName) return FALSE;
    WCHAR device[kPrinterNameCch];
    if (ENV_GetDeviceName(pdm, device, kPrinterNameCch) && lstrlenW(printerName) == lstrlenW(device) &&
        lstrcmpiW(printerName, device) == 0)
        return TRUE;
    // A record may also name its printer by its model.
    WCHAR model[kModelNameMax + 1];
    int n = (int)strnlen(pdm->modelName, kModelNameMax);
    if (n > 0) n = MultiByteToWideChar(CP_ACP, 0, pdm->modelName, n, model, kModelNameMax);
    model[n < 0 ? 0 : n] = 0;
    return lstrcmpW(printerName, model) == 0;
}

// ---- run-time references ------------------------------------------------------------------

LPBYTE ENV_GetCustData(DRVDEVMODE* pdm) {
    if (!pdm || pdm->dm.dmSize != kPublicSize) return nullptr;
    if ((DWORD)pdm->dm.dmSize + pdm->dm.dmDriverExtra <= DRVDM_PRIVATESIZE) return nullptr;
    if (pdm->privateSize != DRVDM_PRIVATESIZE) return nullptr;
    return reinterpret_cast<LPBYTE>(pdm) + DRVDM_PRIVATESIZE;
}

void ENV_SetCustDataRef(DRVDEVMODE* pdm) {
    if (!pdm) return;
    pdm->custData = (DWORD)pdm->dm.dmSize + pdm->dm.dmDriverExtra > DRVDM_PRIVATESIZE ? DRVDM_PRIVATESIZE : 0;
}

BOOL ENV_AttachLongPrinterName(DRVDEVMODE* pdm, LPCWSTR printerName) {
    if (!pdm) return FALSE;
    pdm->longPrinterName = 0;
    if (!printerName) return TRUE;
    DWORD len = (DWORD)lstrlenW(printerName);
    if (len < kLongNameMin) return TRUE;
    HGLOBAL h = GlobalAlloc(GHND, ((SIZE_T)len + 1) * sizeof(WCHAR));
    if (!h) return FALSE;
    auto* copy = static_cast<WCHAR*>(GlobalLock(h));
    if (!copy) {
        GlobalFree(h);
        return FALSE;
    }
    std::memcpy(copy, printerName, ((size_t)len + 1) * sizeof(WCHAR));
    GlobalUnlock(h);
    {
        std::lock_guard<std::mutex> l(g_namesLock);
        longNames().insert(h);
    }
    pdm->longPrinterName = h;
    return TRUE;
}

BOOL ENV_FreeLongPrinterName(DRVDEVMODE* pdm) {
    if (!pdm) return FALSE;
    HGLOBAL h = pdm->longPrinterName;
    pdm->longPrinterName = 0;
    bool mine = false;
    if (h) {
        std::lock_guard<std::mutex> l(g_namesLock);
        mine = longNames().erase(h) != 0;
    }
    if (mine) GlobalFree(h);
    return TRUE;
}

BOOL ENV_GetLongPrinterName(const DRVDEVMODE* pdm, LPWSTR buffer, DWORD cch) {
    if (!pdm || !buffer || cch == 0) return FALSE;
    HGLOBAL h = pdm->longPrinterName;
    if (!isLongName(h)) return FALSE;
    SIZE_T chars = GlobalSize(h) / sizeof(WCHAR);
    auto* name = static_cast<const WCHAR*>(GlobalLock(h));
    if (!name) return FALSE;
    size_t n = wideLen(name, chars);
    BOOL ok = n < chars && n < cch;
    if (ok) {
        std::memcpy(buffer, name, n * sizeof(WCHAR));
        buffer[n] = 0;
    }
    GlobalUnlock(h);
    return ok;
}

BOOL ENV_GetDeviceName(const DRVDEVMODE* pdm, LPWSTR buffer, DWORD cch) {
    if (!pdm || !buffer || cch == 0) return FALSE;
    buffer[0] = 0;
    if (ENV_GetLongPrinterName(pdm, buffer, cch)) return buffer[0] != 0;
    size_t n = wideLen(pdm->dm.dmDeviceName, CCHDEVICENAME);
    if (n == 0 || n >= cch) return FALSE;
    std::memcpy(buffer, pdm->dm.dmDeviceName, n * sizeof(WCHAR));
    buffer[n] = 0;
    return TRUE;
}

void ENV_SetDeviceName(DRVDEVMODE* pdm, LPCWSTR name) {
    if (!pdm || !name) return;
    std::memset(pdm->dm.dmDeviceName, 0, sizeof pdm->dm.dmDeviceName);
    size_t n = wideLen(name, CCHDEVICENAME);
    std::memcpy(pdm->dm.dmDeviceName, name, n * sizeof(WCHAR));
}

void ClearReferences(DRVDEVMODE* pdm) {
    if (!pdm) return;
    pdm->jobState = 0;
    pdm->fontSubOpen = 0;
    pdm->reserved305 = 0;
    pdm->fontSubDeviceCount = 0;
    pdm->fontSubHostCount = 0;
    pdm->fontSubDeviceNames = 0;
    pdm->fontSubHostNames = 0;
    pdm->fontSubMap = 0;
    pdm->custData = 0;
    pdm->fontSubTable = 0;
    pdm->hJobName = 0;
    pdm->emulationOverride = 0;
    pdm->hCfgInfo = 0;
    pdm->oemSession = 0;
    pdm->oemTable = 0;
    pdm->oemSavedSession = 0;
    pdm->longPrinterName = 0;
    // The record an edited copy was to be written back to belongs to the
    // process that made the copy.
    pdm->origDevmode = 0;
}

void ENV_FreeDevmode(DRVDEVMODE* pdm) {
    if (!pdm) return;
    ENV_FreeLongPrinterName(pdm);
    HGLOBAL h = GlobalHandle(pdm);
    if (!h) return;
    GlobalUnlock(h);
    GlobalFree(h);
}

// ---- the field check ---------------------------------------------------------------------------------

// Fields past the record's dmSize are absent and pass. The check accepts
// every record the driver builds itself: dmColor 2 on a monochrome model
// (printed in monochrome), dmDuplex 0 on a simplex model (no duplex given)
// and plug-in custom data behind the private part.
int CheckDevModeFields(const DEVMODEW* pdm) {
    if (!pdm) return 9;
    SHORT s;
    if (ENV_FIELD(pdm, dmOrientation, &s) && s != 1 && s != 2) return 1;
    DWORD fields = 0;
    ENV_FIELD(pdm, dmFields, &fields);
    SHORT length = 0, width = 0;
    if ((fields & DM_PAPERLENGTH) && (fields & DM_PAPERWIDTH) && ENV_FIELD(pdm, dmPaperLength, &length) &&
        ENV_FIELD(pdm, dmPaperWidth, &width) && (length == 0 || width == 0))
        return 2;
    if (ENV_FIELD(pdm, dmScale, &s) && (s < 1 || s > 1000)) return 3;
    if (ENV_FIELD(pdm, dmCopies, &s) && (s < 1 || s > 9999)) return 4;
    if (ENV_FIELD(pdm, dmColor, &s) && s != 1 && s != 2) return 5;
    if (ENV_FIELD(pdm, dmDuplex, &s) && (s < 0 || s > 3)) return 6;
    int extra = pdm->dmDriverExtra;
    if (extra != 0 && extra < (int)DRVDM_PRIVATESIZE - (int)pdm->dmSize) return 7;
    if (ENV_FIELD(pdm, dmPrintQuality, &s) && s < 0) return 8;
    return 0;
}
