// The document and printer property sheets. NarvoIfc has no dialogs of its
// own: with a plug-in that hands out pages, the pages are hosted in the
// common property sheet around a working record; otherwise the whole call
// goes to the plug-in's own sheet entry point.
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "config/drvlib.h"
#include "config/modelcache.h"
#include "config/oem.h"
#include "ddi/ddi.h"
#include "ddi/entry.h"

// Runs property sheets that are driven by repeated calls, told apart by info->Reason. The exported
// entry points resolve the printer name and pass control to documentSheets or deviceSheets, which
// build a working record on INIT, keep its address in info->UserData between calls, and store or
// drop the edits on DESTROY. Session data waits in a map keyed by the record's address and guarded
// by g_lock. A session has to leave that map before its record is freed, or a later record at the
// same address would find it.
extern HMODULE hUIAPI;

namespace {

constexpr DWORD kNameCch = MAX_PATH;

bool versionWithOutputTarget(WINVERSION v) {
    return v == WINVERSION_WIN2000 || v == WINVERSION_WINXP || v == WINVERSION_WIN2003;
}

// The bytes pdmOut offers. Without cbOut the record's own header can be
// believed only when the output is the input record the caller sized.
DWORD outputCapacity(const DOCUMENTPROPERTYHEADER* h) {
    // Without an output, or with a separate one whose size the caller left out, the result is 0.
    // The size comparison in documentSheets then fails and no write-back token is registered.
    if (!h->pdmOut) return 0;
    if (h->cbOut) return h->cbOut;
    if (h->pdmOut == h->pdmIn) return totalSize(h->pdmOut);
    return 0;
}

// A record handed back to the caller carries no reference of this process,
// except, when asked, the configuration the working record had: an
// application in this process then reaches the configuration-based items of
// the keyed API on its copy. The handle is checked against the cache on every
// use, so a copy that outlives the cached model only loses those items.
void clearOutputReferences(DEVMODEW* out, bool keepConfig = false) {
    if (ENV_IsDriverDevmode(out)) {
        auto* r = reinterpret_cast<DRVDEVMODE*>(out);
        // Read before ClearReferences runs and put back only on request. SimpleDocumentProperties
        // asks for that; the sheet paths do not.
        const HANDLE config = r->hCfgInfo;
        ClearReferences(r);
        if (keepConfig) r->hCfgInfo = config;
        r->hPrinter = 0;
        r->dialogFlags = 0;
        ENV_SetCustDataRef(r);
    }
}

// What one sheet session keeps beside its working record: the write-back
// token of a document sheet and the printer sheet's snapshot of the
// defaults it started from (never reachable through the record).
struct Session {
    DWORD token = 0;
    HGLOBAL snapshot = 0;
    DWORD snapshotSize = 0;
};

std::mutex g_lock;

// Callers hold g_lock for as long as they use the returned reference. The map lives on the heap
// and is not destroyed, so no static destructor removes it while the module unloads.
std::unordered_map<const void*, Session>& sessions() {
    static auto* m = new std::unordered_map<const void*, Session>();
    return *m;
}

void putSession(const void* key, const Session& s) {
    std::lock_guard<std::mutex> l(g_lock);
    sessions()[key] = s;
}

// Passes ownership of the token and snapshot to the caller, who must end with freeSession. An
// unknown key gives an empty Session, for which freeSession releases nothing.
Session takeSession(const void* key) {
    std::lock_guard<std::mutex> l(g_lock);
    Session s;
    auto it = sessions().find(key);
    if (it != sessions().end()) {
        s = it->second;
        sessions().erase(it);
    }
    return s;
}

void freeSession(Session& s) {
    if (s.token) DDIReleaseDialogTarget(s.token);
    if (s.snapshot) GlobalFree(s.snapshot);
    s = Session{};
}

// The run-time fields of the private part: never carried from the edited
// record into the current defaults.
bool runTimeByte(DWORD i) {
    // The ranges are half open: a 4-byte field at offset 100 covers bytes 100 to 103. A new field
    // that holds a handle or other state of this process belongs here, or deviceSheets would copy
    // its stale value into the current defaults.
    static const struct {
        DWORD offset, size;
    } ranges[] = {
        {offsetof(DRVDEVMODE, hPrinter), 4},        {offsetof(DRVDEVMODE, jobState), 4},
        {offsetof(DRVDEVMODE, fontSubOpen), 20},    {offsetof(DRVDEVMODE, custData), 4},
        {offsetof(DRVDEVMODE, fontSubTable), 4},    {offsetof(DRVDEVMODE, hJobName), 4},
        {offsetof(DRVDEVMODE, hCfgInfo), 4},        {offsetof(DRVDEVMODE, oemSession), 12},
        {offsetof(DRVDEVMODE, longPrinterName), 4}, {offsetof(DRVDEVMODE, dialogFlags), 8},
    };
    for (auto& r : ranges)
        if (i >= r.offset && i < r.offset + r.size) return true;
    return false;
}

void fillInfoHeader(LPARAM lParam, LPCWSTR title) {
    auto* h = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam);
    if (!h) return;
    h->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
    h->pTitle = title;
    h->hInst = (HINSTANCE)hUIAPI;
}

LONG documentSheets(PPROPSHEETUI_INFO info, LPARAM lParam, PDOCUMENTPROPERTYHEADER hdr, DWORD entryType,
                    LPWSTR name) {
    if (!info) return SimpleDocumentProperties(hdr);
    if (!_OEMTolvernUI(name)) return _OEMDocPropSheets(info, lParam);

    DRVDEVMODE* rec = info->Reason == PROPSHEETUI_REASON_INIT ? GetDM(hdr->hPrinter, hdr->pdmIn, name)
                                                              : reinterpret_cast<DRVDEVMODE*>(info->UserData);
    if (!rec) return -1;
    const WINVERSION v = DRVLIB_GetWindowsVersion();
    switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
        Session s;
        // A token is registered only when the output is a buffer apart from the working record and
        // can hold the whole record. With cbOut 0 and pdmOut different from pdmIn the capacity is
        // 0, so the token stays 0.
        if (versionWithOutputTarget(v) && hdr->pdmOut && hdr->pdmOut != &rec->dm) {
            DWORD capacity = outputCapacity(hdr);
            if (capacity >= totalSize(&rec->dm)) s.token = DDIRegisterDialogTarget(hdr->pdmOut, capacity);
        }
        rec->origDevmode = s.token;
        Reg_CreateUMPDKey(hdr->hPrinter, rec, FALSE);
        if (!AddPropertyPages(rec, name, info->hComPropSheet, info->pfnComPropSheet, entryType)) {
            _OEMEndSession(rec);
            freeSession(s);
            ENV_FreeDevmode(rec);
            return -1;
        }
        if (entryType == OEMSESSION_DEFAULTDOCPAGES) rec->dialogFlags |= DLGF_PRINTERDEFAULTS;
        putSession(rec, s);
        info->UserData = reinterpret_cast<ULONG_PTR>(rec);
        info->Result = 0;
        return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: fillInfoHeader(lParam, name); return 1;
    case PROPSHEETUI_REASON_SET_RESULT: {
        auto* r = reinterpret_cast<PSETRESULT_INFO>(lParam);
        if (!r) return -1;
        // Only an OK result writes the output, and only when the caller's mode asks for it. The
        // references are cleared only after a conversion that succeeded.
        if (r->Result == CPSUI_OK && (hdr->fMode & (DM_UPDATE | DM_COPY)) && hdr->pdmOut &&
            ConvertDevmodeOut(&rec->dm, hdr->pdmIn, hdr->pdmOut, outputCapacity(hdr)))
            clearOutputReferences(hdr->pdmOut);
        info->Result = (ULONG_PTR)r->Result;
        return 1;
    }
    case PROPSHEETUI_REASON_DESTROY: {
        Session s = takeSession(rec);
        _OEMEndSession(rec);
        // Masked to bit 0 because the same word also carries DLGF_PRINTERDEFAULTS when INIT opened
        // the default-settings pages.
        const bool confirmed = (rec->dialogFlags & 1u) != 0;
        if ((hdr->fMode & (DM_COPY | DM_MODIFY)) && hdr->pdmOut && confirmed) {
            // On the versions with a write-back target the keyed API's
            // dialog result has written the output already.
            if (!versionWithOutputTarget(v) &&
                ConvertDevmodeOut(&rec->dm, hdr->pdmIn, hdr->pdmOut, outputCapacity(hdr)))
                clearOutputReferences(hdr->pdmOut);
            info->Result = 1;
        }
        if (info->pfnComPropSheet)
            info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT,
                                  (LPARAM)info->hComPropSheet, (LPARAM)info->Result);
        info->UserData = 0;
        if (confirmed) {
            // Defaults are stored in two ways. On versions with a write-back target, the custom
            // data and key are written when the record's revision differs from that of the current
            // defaults. On the others the record is stored whole, but only for a default-settings
            // sheet.
            if (versionWithOutputTarget(v)) {
                DRVDEVMODE* current = ENV_GetPrinterDefaults(hdr->hPrinter, nullptr, name);
                if (current && current->revision != rec->revision) {
                    _OEMWriteCustData(rec);
                    Reg_CreateUMPDKey(rec->hPrinter, rec, TRUE);
                }
                ENV_FreeDevmode(current);
            } else if (entryType == OEMSESSION_DEFAULTDOCPAGES) {
                DrvSetEnvironment(rec);
            }
        }
        freeSession(s);
        ENV_FreeDevmode(rec);
        return 1;
    }
    default: return -1;
    }
}

LONG deviceSheets(PPROPSHEETUI_INFO info, LPARAM lParam, PDEVICEPROPERTYHEADER hdr, LPWSTR name) {
    if (!_OEMTolvernUI(name)) return _OEMDevPropSheets(info, lParam);
    switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
        DRVDEVMODE* rec = ENV_GetPrinterDefaults(hdr->hPrinter, nullptr, name);
        if (!rec) return -1;
        // The snapshot stays with the session: a commit through the keyed
        // API must not overwrite the state the edits are measured against.
        Session s;
        s.snapshotSize = totalSize(&rec->dm);
        s.snapshot = GlobalAlloc(GHND, s.snapshotSize);
        if (void* p = s.snapshot ? GlobalLock(s.snapshot) : nullptr) {
            std::memcpy(p, rec, s.snapshotSize);
            GlobalUnlock(s.snapshot);
        } else {
            freeSession(s);
            ENV_FreeDevmode(rec);
            return -1;
        }
        rec->origDevmode = 0;
        Reg_CreateUMPDKey(hdr->hPrinter, rec, FALSE);
        ENV_SetCustDataRef(rec);
        // Set before the pages are added and cleared again on failure, so a DESTROY that follows a
        // failed INIT finds no record and returns 1.
        info->UserData = reinterpret_cast<ULONG_PTR>(rec);
        if (!AddDevicePropertyPages(rec, name, info->hComPropSheet, info->pfnComPropSheet)) {
            _OEMEndSession(rec);
            info->UserData = 0;
            freeSession(s);
            ENV_FreeDevmode(rec);
            return -1;
        }
        putSession(rec, s);
        return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: fillInfoHeader(lParam, name); return 1;
    case PROPSHEETUI_REASON_SET_RESULT: {
        auto* r = reinterpret_cast<PSETRESULT_INFO>(lParam);
        if (!r) return -1;
        info->Result = (ULONG_PTR)r->Result;
        return 1;
    }
    case PROPSHEETUI_REASON_DESTROY: {
        auto* rec = reinterpret_cast<DRVDEVMODE*>(info->UserData);
        if (!rec) return 1;
        Session s = takeSession(rec);
        _OEMEndSession(rec);
        if (rec->dialogFlags == 1) {
            // Only what this sheet changed overwrites the current defaults,
            // and only when both records have the same layout; otherwise
            // the edited record is stored whole.
            DRVDEVMODE* current = ENV_GetPrinterDefaults(hdr->hPrinter, nullptr, name);
            const DWORD total = totalSize(&rec->dm);
            const BYTE* snap = s.snapshot ? static_cast<const BYTE*>(GlobalLock(s.snapshot)) : nullptr;
            if (current && snap && s.snapshotSize == total && totalSize(&current->dm) == total) {
                auto* cur = reinterpret_cast<BYTE*>(current);
                auto* edited = reinterpret_cast<const BYTE*>(rec);
                // A three-way merge by byte. Snapshot 1, edited 2 and current 1 give 2; snapshot
                // 1, edited 1 and current 3 keep the 3, so a change stored elsewhere while the
                // sheet was open survives.
                for (DWORD i = 0; i < total; i++)
                    if (edited[i] != snap[i] && !runTimeByte(i)) cur[i] = edited[i];
                DrvSetEnvironment(current);
            } else {
                DrvSetEnvironment(rec);
            }
            if (snap) GlobalUnlock(s.snapshot);
            ENV_FreeDevmode(current);
        }
        RegSavePortName(hdr->hPrinter);
        info->UserData = 0;
        freeSession(s);
        ENV_FreeDevmode(rec);
        return 1;
    }
    default: return -1;
    }
}

}  // namespace

// The user-default flag decides first, except on Windows 2000. After that, versions with a
// write-back target go by the name of the running program. A null header or an unreadable path
// counts as an ordinary sheet, 0.
DWORD GetEntryType(const DOCUMENTPROPERTYHEADER* header) {
    if (!header) return 0;
    const WINVERSION v = DRVLIB_GetWindowsVersion();
    if ((header->fMode & DM_USER_DEFAULT) && v != WINVERSION_WIN2000) return OEMSESSION_DEFAULTDOCPAGES;
    if (!versionWithOutputTarget(v)) return 0;
    WCHAR path[MAX_PATH + 1];
    if (!PLAT_GetProgramFileNameW(path, MAX_PATH + 1)) return 0;
    // Cuts the path down to what follows the last backslash, or the last slash if it has no
    // backslash: C:\Windows\Explorer.exe leaves Explorer.exe. The comparison below ignores case.
    LPCWSTR file = path;
    for (LPCWSTR p = path; *p; p++)
        if (*p == u'\\') file = p + 1;
    if (file == path)
        for (LPCWSTR p = path; *p; p++)
            if (*p == u'/') file = p + 1;
    return lstrcmpiW(file, u"Explorer.exe") == 0 ? OEMSESSION_DEFAULTDOCPAGES : 0;
}

// Serves two kinds of call. With a mode and an output it converts the input record into the output
// and returns 1; otherwise it reports the required size, both in cbOut and as the result. The
// header must not be null, which DrvDocumentPropertySheets checks first.
LONG SimpleDocumentProperties(PDOCUMENTPROPERTYHEADER header) {
    if (header->fMode && header->pdmOut) {
        DRVDEVMODE* rec = GetDM(header->hPrinter, header->pdmIn, header->pszPrinterName);
        if (!rec) return -1;
        if ((header->fMode & (DM_UPDATE | DM_COPY)) &&
            ConvertDevmodeOut(&rec->dm, header->pdmIn, header->pdmOut, outputCapacity(header)))
            clearOutputReferences(header->pdmOut, true);
        ENV_FreeDevmode(rec);
        return 1;
    }
    DWORD size = DRVDM_PRIVATESIZE + _OEMGetCustDataSize(header->pszPrinterName) +
                 _OEMGetCustDataSizeEx(header->pszPrinterName, header->hPrinter);
    header->cbOut = size;
    return (LONG)size;
}

namespace {

// Asks the plug-in for an array of pages and passes them one by one to the sheet's callback. A
// plug-in that hands out no pages still gives TRUE.
BOOL addPages(DRVDEVMODE* pdm, LPCWSTR name, HANDLE hSheet, PFNCOMPROPSHEET callback, DWORD reason, bool insert) {
    OpenDevConfig(pdm);
    LPVOID pages = nullptr;
    DWORD count = 0;
    _OEMGetPropertyPages(pdm, name, (HINSTANCE)hUIAPI, reason, &pages, &count);
    if (pages) {
        auto* page = static_cast<BYTE*>(pages);
        // Pages lie PROPSHEETPAGEW_SIZE bytes apart, so the walk uses a byte pointer. Without a
        // callback no page is added, but the block is still freed below.
        for (DWORD i = 0; i < count && callback; i++, page += PROPSHEETPAGEW_SIZE) {
            if (insert) {
                INSERTPSUIPAGE_INFO ins{};
                ins.cbSize = 16;
                ins.Type = PSUIPAGEINSERT_PROPSHEETPAGE;
                ins.Mode = INSPSUIPAGE_MODE_LAST_CHILD;
                ins.dwData1 = reinterpret_cast<ULONG_PTR>(page);
                callback(hSheet, CPSFUNC_INSERT_PSUIPAGEW, 0, reinterpret_cast<LPARAM>(&ins));
            } else {
                callback(hSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(page), 0);
            }
        }
        // The block arrives as a locked pointer, so its handle must be recovered before it can be
        // freed. This waits until the loop ends because the callbacks receive addresses inside the
        // block.
        HGLOBAL h = GlobalHandle(pages);
        GlobalUnlock(h);
        GlobalFree(h);
    }
    return TRUE;
}

}  // namespace

BOOL AddPropertyPages(DRVDEVMODE* pdm, LPCWSTR name, HANDLE hSheet, PFNCOMPROPSHEET callback, DWORD reason) {
    return addPages(pdm, name, hSheet, callback, reason, false);
}

BOOL AddDevicePropertyPages(DRVDEVMODE* pdm, LPCWSTR name, HANDLE hSheet, PFNCOMPROPSHEET callback) {
    return addPages(pdm, name, hSheet, callback, OEMSESSION_PRINTERPAGES, true);
}

DLLEXPORT LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
    auto* hdr = reinterpret_cast<PDOCUMENTPROPERTYHEADER>(info ? info->lParamInit : lParam);
    if (!hdr) return -1;
    DWORD entryType = GetEntryType(hdr);
    // Static storage keeps the name valid after the return, since fillInfoHeader stores its
    // address as the sheet's title. One buffer per thread keeps sheets on different threads from
    // overwriting each other's name.
    static thread_local WCHAR s_docPrinterName[kNameCch];
    if (!GetPrinterName(hdr->hPrinter, s_docPrinterName, kNameCch)) return -1;
    LPWSTR callers = hdr->pszPrinterName;
    // The header shows this buffer only during the call. The caller's pointer goes back whatever
    // the result, so the caller does not keep an address that a later call refills.
    hdr->pszPrinterName = s_docPrinterName;
    LONG r = documentSheets(info, lParam, hdr, entryType, s_docPrinterName);
    hdr->pszPrinterName = callers;
    return r;
}

DLLEXPORT LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
    if (!info || !info->lParamInit) return -1;
    auto* hdr = reinterpret_cast<PDEVICEPROPERTYHEADER>(info->lParamInit);
    static thread_local WCHAR s_devPrinterName[kNameCch];
    if (!GetPrinterName(hdr->hPrinter, s_devPrinterName, kNameCch) || !s_devPrinterName[0]) return -1;
    return deviceSheets(info, lParam, hdr, s_devPrinterName);
}
