// Device capabilities: what the printer offers, answered from the compiled
// configuration of its model after the plug-in had the chance to answer.
// Paper measures leave in 0.1 mm.
#include <climits>
#include <cstring>

#include "config/cfginfo.h"
#include "config/modelcache.h"
#include "config/oem.h"
#include "ddi/entry.h"

namespace {

// All bits set, so a LONG result of -1 cast to DWORD in answer() gives the same value.
constexpr DWORD kUnsupported = (DWORD)-1;

// Converts 1/720 inch to 0.1 mm, as an inch is 254 tenths: 6120 (8.5 inches) gives 2159. The
// product is formed in 64 bits because v * 254 leaves the 32-bit range above about 8.4 million;
// the division drops the fraction.
LONG tenthMm(LONG v) { return (LONG)((int64_t)v * 254 / 720); }

// The given record names the printer: exactly, or by the first 32
// characters when its own name was cut to the public field.
bool namesPrinter(const DRVDEVMODE* pdm, LPCWSTR deviceName) {
    WCHAR name[MAX_PATH];
    if (!deviceName || !ENV_GetDeviceName(pdm, name, MAX_PATH)) return false;
    int n = lstrlenW(name), d = lstrlenW(deviceName);
    // A name below 32 characters cannot have been cut, so both length and text must agree.
    if (n < CCHDEVICENAME) return n == d && std::memcmp(name, deviceName, (size_t)n * sizeof(WCHAR)) == 0;
    // With exactly 32 characters the rest may be lost, so any deviceName that starts with them
    // matches. A longer name is known in full and must match in full.
    return d >= CCHDEVICENAME && std::memcmp(name, deviceName, CCHDEVICENAME * sizeof(WCHAR)) == 0 &&
           (n == CCHDEVICENAME || (n == d && std::memcmp(name, deviceName, (size_t)n * sizeof(WCHAR)) == 0));
}

// A scratch block of n elements, freed at the end of the scope.
template <typename T>
struct Scratch {
    HGLOBAL h = 0;
    T* p = nullptr;
    explicit Scratch(int n) {
        if (n <= 0) return;
        // GHND zeroes the block. p stays null when n is not positive or when allocation or locking
        // fails, so callers test p before use.
        h = GlobalAlloc(GHND, (SIZE_T)n * sizeof(T));
        p = h ? static_cast<T*>(GlobalLock(h)) : nullptr;
    }
    ~Scratch() {
        if (p) GlobalUnlock(h);
        if (h) GlobalFree(h);
    }
};

LONG paperSizes(DRVDEVMODE* pdm, LONG* out) {
    // A call without buffers only counts; that count sizes the scratch blocks and is the whole
    // answer when out is null.
    int count = GetPaperList(pdm, nullptr, nullptr, nullptr, nullptr);
    if (count <= 0 || !out) return count < 0 ? 0 : count;
    Scratch<WORD> ids(count);
    Scratch<LONG> sizes(count * 2);
    if (!ids.p || !sizes.p) return 0;
    count = GetPaperList(pdm, ids.p, sizes.p, nullptr, nullptr);
    for (int i = 0; i < count; i++) {
        LONG w = sizes.p[2 * i], h = sizes.p[2 * i + 1];
        // A custom paper takes its measures from the record instead of the list, in the same unit,
        // since both pass through tenthMm. out receives two LONGs per paper, width first.
        if (IsCustomPaperID(ids.p[i])) {
            w = pdm->customWidth;
            h = pdm->customHeight;
        }
        out[2 * i] = tenthMm(w);
        out[2 * i + 1] = tenthMm(h);
    }
    return count;
}

// Reached only when the plug-in did not handle the capability. For list capabilities the return
// value is an entry count and output may be null to ask for it alone.
DWORD answer(DRVDEVMODE* pdm, HANDLE hPrinter, WORD capability, LPVOID output, LONG pluginResult) {
    const DEVMODEW& dm = pdm->dm;
    switch (capability) {
    case DC_FIELDS: return dm.dmFields;
    case DC_PAPERS: return (DWORD)GetPaperList(pdm, static_cast<WORD*>(output), nullptr, nullptr, nullptr);
    case DC_PAPERSIZE: return (DWORD)paperSizes(pdm, static_cast<LONG*>(output));
    case DC_MINEXTENT:
    case DC_MAXEXTENT: return CalcMinMaxExtent(pdm, hPrinter, capability);
    case DC_BINS: return (DWORD)GetBinList(pdm, static_cast<WORD*>(output), nullptr, nullptr);
    case DC_DUPLEX: return dm.dmDuplex ? 1 : 0;
    case DC_SIZE: return dm.dmSize;
    case DC_EXTRA: return dm.dmDriverExtra;
    case DC_VERSION: return dm.dmSpecVersion;
    case DC_DRIVER: return dm.dmDriverVersion;
    case DC_BINNAMES: return (DWORD)GetBinList(pdm, nullptr, static_cast<LPWSTR>(output), nullptr);
    case DC_ENUMRESOLUTIONS: return (DWORD)GetResList(pdm, static_cast<LONG*>(output), nullptr, nullptr);
    case DC_FILEDEPENDENCIES:
        if (output) *static_cast<WCHAR*>(output) = 0;
        return 0;
    case DC_TRUETYPE: return (dm.dmFields & DM_TTOPTION) ? (DCTT_DOWNLOAD | DCTT_SUBDEV) : 0;
    case DC_PAPERNAMES:
    case DC_MEDIAREADY: return (DWORD)GetPaperList(pdm, nullptr, nullptr, static_cast<LPWSTR>(output), nullptr);
    case DC_ORIENTATION: return 90;
    case DC_COPIES: return 9999;
    case DC_COLLATE: return dm.dmCollate == 1 ? 1 : 0;
    case DC_PERSONALITY: return (DWORD)GetPersonality(pdm, output);
    case DC_PRINTRATE:
    case DC_PRINTRATEPPM: return (DWORD)GetPagesPerMinute(pdm);
    case DC_PRINTRATEUNIT: return GetPagesPerMinute(pdm) != -1 ? PRINTRATEUNIT_PPM : kUnsupported;
    // Passes on the plug-in's return value even though it did not report the request as handled.
    case DC_PRINTERMEM: return (DWORD)pluginResult;
    case DC_STAPLE: return GetStapler(pdm) ? 1 : 0;
    case DC_COLORDEVICE: return GetColorSpecified(pdm) ? 1 : 0;
    case DC_NUP: return (DWORD)GetNupList(pdm, output);
    default: return kUnsupported;
    }
}

}  // namespace

LONG GetNupList(DRVDEVMODE* pdm, LPVOID output) {
    static const DWORD counts[6] = {1, 2, 4, 6, 9, 16};
    // The caller's buffer must hold six DWORDs, 24 bytes; the count is the same with or without
    // one.
    if (output) std::memcpy(output, counts, sizeof counts);
    return 6;
}

LONG GetPagesPerMinute(DRVDEVMODE* pdm) {
    DWORD rate = GetPrintRate(pdm);
    // A rate of 0 means unknown and becomes -1, which DC_PRINTRATEUNIT also tests for.
    return rate ? (LONG)rate : -1;
}

LONG GetPersonality(DRVDEVMODE* pdm, LPVOID output) { return -1; }

// Width and length are tracked separately, so the two halves of the result may come from different
// forms.
DWORD CalcMinMaxExtent(DRVDEVMODE* pdm, HANDLE hPrinter, WORD capability) {
    DWORD count = 0;
    FORM_INFO_1W* forms = GetDatabaseForms(hPrinter, &count);
    if (!forms) return 0;
    LONG minW = INT_MAX, minL = INT_MAX, maxW = 0, maxL = 0;
    bool any = false;
    for (DWORD i = 0; i < count; i++) {
        // A negative result marks a form this model does not support.
        if (FormSupportedOnPrinter(pdm->hCfgInfo, &forms[i]) < 0) continue;
        any = true;
        LONG w = forms[i].Size.cx, l = forms[i].Size.cy;
        if (w < minW) minW = w;
        if (w > maxW) maxW = w;
        if (l < minL) minL = l;
        if (l > maxL) maxL = l;
    }
    FreeDatabaseForms(forms);
    // Without a supported form there is no minimum to report.
    if (!any) return 0;
    LONG w = capability == DC_MINEXTENT ? minW : maxW, l = capability == DC_MINEXTENT ? minL : maxL;
    // Form sizes are in 0.001 mm, so dividing by 100 gives 0.1 mm. Width goes in the low word,
    // length in the high word: A4, 210000 by 297000, gives 2100 and 2970, packed as 0x0B9A0834.
    return ((DWORD)(w / 100) & 0xFFFFu) | (((DWORD)(l / 100) & 0xFFFFu) << 16);
}

DLLEXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR deviceName, WORD capability, LPVOID output,
                                             DEVMODEW* given) {
    DRVDEVMODE* pdm = ENV_GetPrinterDefaults(hPrinter, nullptr, deviceName);
    if (!pdm) return kUnsupported;
    ENV_SetCustDataRef(pdm);
    // A given record is used only when it is a whole driver record of this
    // model naming this printer, and then only as a copy made usable here:
    // its references belong to the process that made it.
    auto* rec = reinterpret_cast<const DRVDEVMODE*>(given);
    // The order matters: the record must pass ENV_ValidDevmode before its private fields are read
    // by the tests after it.
    if (rec && ENV_ValidDevmode(rec, pdm->modelName, totalSize(&pdm->dm)) && rec->privateSize == DRVDM_PRIVATESIZE &&
        namesPrinter(rec, deviceName)) {
        // The copy below overwrites the pointer to the attached long name, so the name is released
        // first or it would leak.
        ENV_FreeLongPrinterName(pdm);
        std::memcpy(pdm, rec, totalSize(&pdm->dm));
        // Must come before the calls below, which set this process's own references in the copied
        // record.
        ClearReferences(pdm);
        ENV_SetCustDataRef(pdm);
        pdm->hPrinter = hPrinter;
        if (deviceName && *deviceName) ENV_AttachLongPrinterName(pdm, deviceName);
        RetrieveDeviceInfo(pdm, nullptr);
    }
    BOOL handled = FALSE;
    // Runs after the given record has been taken over, so the plug-in sees the same settings that
    // answer() would use.
    LONG pluginResult = _OEMDevCaps(deviceName, nullptr, capability, output, pdm, &handled);
    DWORD result = handled ? (DWORD)pluginResult : answer(pdm, hPrinter, capability, output, pluginResult);
    // The working record is owned here; the result is computed beforehand because answer() reads
    // from it.
    ENV_FreeDevmode(pdm);
    return result;
}
