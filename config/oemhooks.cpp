// The _OEM wrappers: each makes (or reuses) the printer's function table,
// opens a plug-in session where the hook needs one, calls the hook with its
// fixed arguments and answers the hook's result, or a fixed default when the
// library or the hook is missing.
#if !defined(NARVO_GFX)

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "config/cfginfo.h"
#include "config/oem.h"
#include "config/pddcache.h"

// The module handle given to the plug-in: the printer interface library's,
// or the spool side's own in NarvoSpl.
#if defined(NARVO_SPL)
extern HMODULE hSplModule;
#define OEM_HINSTANCE hSplModule
#else
extern HMODULE hUIAPI;
#define OEM_HINSTANCE hUIAPI
#endif

namespace {

// Rounds of an old-style drain that hand back nothing before the drain
// gives up on the hook.
constexpr int kOldHookIdleRounds = 16;

// The old-style drain buffer and the PDLDeviceWrite binding: one each per
// library; header drains are serialised.
BYTE s_drainBuffer[OLDHOOK_BUFSIZE];
struct DevWriteBinding {
    HMODULE module;
    PFN_PDLDeviceWrite write;
} s_devWrite;

bool isDriverDevmode(const DRVDEVMODE* pdm) { return pdm && pdm->privateSize == DRVDM_PRIVATESIZE; }

// The plug-in sessions this process opened and has not ended: a record's
// oemSession is taken over from another record only when it is one of them.
std::mutex g_openLock;
std::unordered_multiset<OEMSESSION>& openSessions() {
    static auto* m = new std::unordered_multiset<OEMSESSION>();
    return *m;
}

// OEM_BeginSession; a session it opens is remembered as this process's own.
OEMSESSION beginSession(const FTAB* t, DRVDEVMODE* pdm, HINSTANCE instance, LPCWSTR name, DWORD reason) {
    OEMSESSION s = t->OEM_BeginSession(pdm, instance, name, 0, reason);
    if (s) {
        try {
            std::lock_guard<std::mutex> l(g_openLock);
            openSessions().insert(s);
        } catch (...) {
            // Not remembered: the session is simply not taken over by a merge.
        }
    }
    return s;
}

// The record no longer holds session s: it is no longer this process's to
// hand on.
void forgetSession(OEMSESSION s) {
    if (!s) return;
    std::lock_guard<std::mutex> l(g_openLock);
    auto it = openSessions().find(s);
    if (it != openSessions().end()) openSessions().erase(it);
}

// A table made for one call, released when the call is over.
struct CallTable {
    HFTAB handle;
    FTAB* t;
    CallTable(DRVDEVMODE* pdm, LPCWSTR name) : handle(FillFunctionTable(pdm, name)), t(FTAB_Get(handle)) {}
    ~CallTable() { FreeFunctionTable(handle, FALSE); }
    CallTable(const CallTable&) = delete;
    CallTable& operator=(const CallTable&) = delete;
};

// One wrapper's plug-in session. Only a session this wrapper opened is
// ended, and the record's session slots are put back as they were before it,
// whatever sessions enclose it.
struct ScopedSession {
    bool opened = false;
    OEMSESSION outer = 0;
    OEMSESSION outerSaved = 0;

    // FALSE when the plug-in refused the session (answered 0).
    BOOL begin(const FTAB* t, DRVDEVMODE* pdm, HINSTANCE instance, LPCWSTR name, DWORD reason) {
        if (!t->OEM_BeginSession) return TRUE;
        outer = pdm->oemSession;
        outerSaved = pdm->oemSavedSession;
        if (outer) PushSession(pdm, outer);
        OEMSESSION s = beginSession(t, pdm, instance, name, reason);
        if (!s) {
            restore(pdm);
            return FALSE;
        }
        pdm->oemSession = s;
        opened = true;
        return TRUE;
    }

    void end(const FTAB* t, DRVDEVMODE* pdm) {
        if (!opened) return;
        if (t->OEM_EndSession) t->OEM_EndSession(pdm);
        forgetSession(pdm->oemSession);
        restore(pdm);
        opened = false;
    }

    void restore(DRVDEVMODE* pdm) {
        PopSession(pdm);
        pdm->oemSession = outer;
        pdm->oemSavedSession = outerSaved;
    }
};

// Sessions for reading (5) and writing (6) custom data.
BOOL custDataBracket(DRVDEVMODE* pdm, DWORD reason) {
    if (!isDriverDevmode(pdm)) return 0;
    CallTable table(pdm, nullptr);
    if (!table.t) return 0;
    const FTAB* t = table.t;
    auto hook = reason == OEMSESSION_WRITECUSTDATA ? t->OEM_WriteCustData : t->OEM_ReadCustData;
    if (!hook) return 1;
    WCHAR name[OEMDLLNAME_CCH];
    OEM_RecordPrinterName(pdm, nullptr, name, OEMDLLNAME_CCH);
    ScopedSession session;
    if (!session.begin(t, pdm, OEM_HINSTANCE, name, reason)) return 0;
    BOOL result = hook(pdm);
    session.end(t, pdm);
    return result;
}

// Drops the job's (or sheet's) reference; the slot is cleared once the
// table is gone.
void releaseHeld(HFTAB* slot) {
    FreeFunctionTable(*slot, FALSE);
    if (!FTAB_Get(*slot)) *slot = 0;
}

// The job's session ends only when the job opened one: a plug-in without
// OEM_BeginSession never had a session of this job to end.
void endJobSession(const FTAB* t, DRVDEVMODE* pdm) {
    if (!t->OEM_BeginSession) return;
    if (t->OEM_EndSession) t->OEM_EndSession(pdm);
    forgetSession(pdm->oemSession);
    pdm->oemSession = PopSession(pdm);
}

DWORD custHeader(DRVDEVMODE* pdm, PFN_OEM_CustHeader FTAB::*hook, PFN_OEM_OldCustHeader FTAB::*oldHook) {
    if (!pdm) return 0;
    CallTable table(pdm, nullptr);
    if (!table.t) return 0;
    if (table.t->*hook) return (DWORD)(table.t->*hook)(pdm, pdm->oemJobValue, OEM_CustDataPtr(pdm));
    if (table.t->*oldHook) return OldHookWrite(pdm, table.t->*oldHook);
    return 0;
}

// The tables the forwarded sheets hold, one per open sheet session (its
// sheet info): sheets of two printers open in one process never release
// each other's table.
std::mutex g_sheetLock;
std::unordered_map<const void*, HFTAB>& sheetTables() {
    static auto* m = new std::unordered_map<const void*, HFTAB>();
    return *m;
}

HFTAB heldSheetTable(const void* key) {
    std::lock_guard<std::mutex> l(g_sheetLock);
    auto it = sheetTables().find(key);
    return it == sheetTables().end() ? 0 : it->second;
}

// The plug-in's own sheet entry point. A successful INIT keeps its table
// (and so the library) until the session's DESTROY; every other call takes
// and releases a table of its own.
LONG forwardSheets(PPROPSHEETUI_INFO info, LPARAM lParam, bool document) {
    LPARAM header = info ? info->lParamInit : lParam;
    if (!header) return -1;
    LPCWSTR name = document ? reinterpret_cast<PDOCUMENTPROPERTYHEADER>(header)->pszPrinterName
                            : reinterpret_cast<PDEVICEPROPERTYHEADER>(header)->pszPrinterName;
    if (!name || !*name) return -1;
    const WORD reason = info ? info->Reason : (WORD)0xFFFF;
    const HFTAB held = info ? heldSheetTable(info) : 0;
    // The session's own table ends with its DESTROY, or when a new INIT
    // replaces it.
    auto dropHeld = [&] {
        if (!held) return;
        {
            std::lock_guard<std::mutex> l(g_sheetLock);
            sheetTables().erase(info);
        }
        FreeFunctionTable(held, FALSE);
    };
    const bool useHeld = held && FTAB_Get(held) && FTAB_ThisDevice(name, FTAB_Get(held));
    HFTAB h = useHeld ? held : FillFunctionTable(nullptr, name);
    FTAB* t = FTAB_Get(h);
    PFN_DrvPropertySheets entry = nullptr;
    if (t) entry = document ? t->DrvDocumentPropertySheets : t->DrvDevicePropertySheets;
    LONG result = entry ? entry(info, lParam) : -1;
    if (reason == PROPSHEETUI_REASON_INIT && entry && result > 0 && h != held) {
        dropHeld();
        try {
            std::lock_guard<std::mutex> l(g_sheetLock);
            sheetTables()[info] = h;
            return result;
        } catch (...) {
            // No room to remember it: the table goes with this call.
        }
    }
    if (h != held) FreeFunctionTable(h, FALSE);
    if (reason == PROPSHEETUI_REASON_DESTROY) dropHeld();
    return result;
}

}  // namespace

// ---- sessions and configuration ----------------------------------------------------

BOOL OEM_SessionIssued(OEMSESSION session) {
    if (!session) return FALSE;
    std::lock_guard<std::mutex> l(g_openLock);
    return openSessions().count(session) != 0;
}

void PushSession(DRVDEVMODE* pdm, OEMSESSION session) {
    if (pdm) pdm->oemSavedSession = session;
}

OEMSESSION PopSession(DRVDEVMODE* pdm) {
    if (!pdm) return 0;
    OEMSESSION s = pdm->oemSavedSession;
    pdm->oemSavedSession = 0;
    return s;
}

BOOL DrvSetEnvironment(DRVDEVMODE* pdm) { return pdm ? ENV_SetPrinterDefaults(pdm->hPrinter, pdm) : FALSE; }

HGLOBAL PDDGetConfig(HANDLE hPrinter, LPCWSTR printerName, BYTE* cfgCacheFlags) {
    HGLOBAL h = DDIStartup(0);
    if (!h) return 0;
    // An empty configuration is refused later, when no model name is found.
    DDIReadCfgFile(h, hPrinter, printerName, cfgCacheFlags);
    DDIShutdown(h);
    return h;
}

// ---- old-style header drain ----------------------------------------------------------

DWORD OldHookWrite(DRVDEVMODE* pdm, PFN_OEM_OldCustHeader hook) {
    if (!pdm || !hook) return 0;
    DWORD total = 0;
    int idle = 0;
    while (idle < kOldHookIdleRounds) {
        int n = hook(pdm, s_drainBuffer, OLDHOOK_BUFSIZE, pdm->oemJobValue, OEM_CustDataPtr(pdm));
        if (n == 0) break;
        // A count is a 16-bit value and never more than the buffer holds.
        DWORD length = n > 0 ? (DWORD)n & 0xFFFFu : 0;
        if (length > OLDHOOK_BUFSIZE) length = OLDHOOK_BUFSIZE;
        if (length == 0) {
            idle++;
            continue;
        }
        idle = 0;
        DeviceWrite(pdm, s_drainBuffer, length);
        total += length;
    }
    FreeDevWrite(pdm);
    return total;
}

DWORD DeviceWrite(DRVDEVMODE* pdm, const BYTE* data, DWORD length) {
    if (!pdm || !data || length == 0) return 0;
    PFN_PDLDeviceWrite write = LoadDevWrite(pdm);
    return write ? write(pdm, data, length) : 0;
}

PFN_PDLDeviceWrite LoadDevWrite(DRVDEVMODE* pdm) {
    if (s_devWrite.write) return s_devWrite.write;
    WCHAR name[PLUGINNAME_MAX + 1];
    if (GetPlugInName(pdm, name) > 0) {
        s_devWrite.module = DRVLIB_LoadLibrary(name);
        if (s_devWrite.module)
            s_devWrite.write = reinterpret_cast<PFN_PDLDeviceWrite>(
                reinterpret_cast<void (*)(void)>(GetProcAddress(s_devWrite.module, "PDLDeviceWrite")));
    }
    if (!s_devWrite.write) FreeDevWrite(pdm);
    return s_devWrite.write;
}

void FreeDevWrite(DRVDEVMODE* pdm) {
    if (s_devWrite.module) FreeLibrary(s_devWrite.module);
    s_devWrite.module = 0;
    s_devWrite.write = nullptr;
}

// ---- custom data ------------------------------------------------------------------------

DWORD WINAPI _OEMGetCustDataSize(LPCWSTR printerName) {
    CallTable table(nullptr, printerName);
    if (!table.t || !table.t->OEM_GetCustDataSize) return 0;
    return table.t->OEM_GetCustDataSize();
}

DWORD WINAPI _OEMGetCustDataSizeEx(LPCWSTR printerName, HANDLE hPrinter) {
    CallTable table(nullptr, printerName);
    if (!table.t || !table.t->OEM_GetCustDataSizeEx) return 0;
    return table.t->OEM_GetCustDataSizeEx(printerName, hPrinter);
}

BOOL WINAPI _OEMInitCustData(DRVDEVMODE* pdm) {
    if (!isDriverDevmode(pdm)) return 0;
    OpenDevConfig(pdm);
    CallTable table(pdm, nullptr);
    if (!table.t) return 0;
    if (table.t->OEM_InitCustDataEx) return table.t->OEM_InitCustDataEx(pdm, OEM_HINSTANCE);
    if (table.t->OEM_InitCustData) return table.t->OEM_InitCustData(pdm);
    return 1;
}

BOOL WINAPI _OEMReadCustData(DRVDEVMODE* pdm) { return custDataBracket(pdm, OEMSESSION_READCUSTDATA); }

BOOL WINAPI _OEMWriteCustData(DRVDEVMODE* pdm) { return custDataBracket(pdm, OEMSESSION_WRITECUSTDATA); }

// The update bracket checks no size; its session is ended and the record's
// slots put back like the others'.
BOOL WINAPI _OEMUpdateCustData(DRVDEVMODE* pdm, LPVOID value) {
    if (!pdm) return 0;
    CallTable table(pdm, nullptr);
    if (!table.t || !table.t->OEM_UpdateCustData) return 0;
    WCHAR name[OEMDLLNAME_CCH];
    OEM_RecordPrinterName(pdm, nullptr, name, OEMDLLNAME_CCH);
    ScopedSession session;
    if (!session.begin(table.t, pdm, OEM_HINSTANCE, name, OEMSESSION_READCUSTDATA)) return 0;
    BOOL result = table.t->OEM_UpdateCustData(pdm, value);
    session.end(table.t, pdm);
    return result;
}

// ---- configuration ------------------------------------------------------------------------

BOOL WINAPI _OEMGetConfig(DRVDEVMODE* pdm, DWORD value) {
    if (!pdm) return 0;
    CallTable table(pdm, nullptr);
    if (!table.t) return 0;
    WCHAR name[OEMDLLNAME_CCH];
    OEM_RecordPrinterName(pdm, nullptr, name, OEMDLLNAME_CCH);
    pdm->hCfgInfo = PDDGetConfig(pdm->hPrinter, name, &pdm->cfgCacheFlags);
    if (table.t->OEM_GetConfig) return table.t->OEM_GetConfig(pdm, value);
    return pdm->hCfgInfo != 0;
}

BOOL WINAPI _OEMGetConfigEx(LPVOID a, LPVOID b) { return 0; }

// ---- capabilities and installation ------------------------------------------------------

LONG WINAPI _OEMDevCaps(LPCWSTR device, LPCWSTR port, DWORD capability, LPVOID output, DRVDEVMODE* pdm,
                        BOOL* handled) {
    if (!pdm || !handled) return -1;
    CallTable table(pdm, device);
    if (!table.t || !table.t->OEM_DevCaps) return -1;
    return table.t->OEM_DevCaps(device, port, (WORD)capability, output, pdm, handled);
}

BOOL WINAPI _OEMDevInstall(DRVDEVMODE* pdm, LPCWSTR printerName, HANDLE hPrinter, HINSTANCE hInstance) {
    if (!pdm) return 0;
    CallTable table(pdm, printerName);
    if (!table.t) return 0;
    if (!table.t->OEM_DevInstall) return 1;
    WCHAR name[OEMDLLNAME_CCH];
    OEM_RecordPrinterName(pdm, printerName, name, OEMDLLNAME_CCH);
    ScopedSession session;
    if (!session.begin(table.t, pdm, hInstance, name, OEMSESSION_INSTALL)) return 0;
    table.t->OEM_DevInstall(pdm, 0, printerName, 0, 0, 0);
    session.end(table.t, pdm);
    return 1;
}

// ---- property pages -------------------------------------------------------------------------

BOOL WINAPI _OEMGetPropertyPages(DRVDEVMODE* pdm, LPCWSTR deviceName, HINSTANCE hInstance, DWORD reason,
                                 LPVOID* pages, DWORD* count) {
    if (!pdm) return 0;
    HFTAB h = FillFunctionTable(pdm, deviceName);
    FTAB* t = FTAB_Get(h);
    if (!t) return 0;
    WCHAR name[OEMDLLNAME_CCH];
    OEM_RecordPrinterName(pdm, deviceName, name, OEMDLLNAME_CCH);
    OEMSESSION before = pdm->oemSession;
    bool opened = false;
    if (t->OEM_BeginSession) {
        OEMSESSION s = beginSession(t, pdm, hInstance, name, reason);
        if (!s) {
            FreeFunctionTable(h, FALSE);
            return 0;
        }
        pdm->oemSession = s;
        opened = true;
    }
    if (t->OEM_InitUIData) t->OEM_InitUIData(pdm);
    BOOL result = 0;
    if (t->OEM_GetPropertyPages && pages && count) result = t->OEM_GetPropertyPages(pdm, pages, count);
    if (!t->OEM_EndSession || (result && *count)) {
        // The sheet session keeps the table until _OEMEndSession.
        if (pdm->oemTable && pdm->oemTable != h) FreeFunctionTable(pdm->oemTable, FALSE);
        pdm->oemTable = h;
        return result;
    }
    if (opened) {
        t->OEM_EndSession(pdm);
        forgetSession(pdm->oemSession);
        pdm->oemSession = before;
    }
    FreeFunctionTable(h, FALSE);
    return 0;
}

// Ends a property-sheet session. The plug-in is told only when a session is
// open or a sheet table is kept, so a session already ended is not ended
// twice.
void WINAPI _OEMEndSession(DRVDEVMODE* pdm) {
    if (!pdm) return;
    CallTable table(pdm, nullptr);
    if (table.t && table.t->OEM_EndSession && (pdm->oemSession || FTAB_Get(pdm->oemTable))) {
        table.t->OEM_EndSession(pdm);
        forgetSession(pdm->oemSession);
        pdm->oemSession = 0;
    }
    FreeFunctionTable(pdm->oemTable, TRUE);
    pdm->oemTable = 0;
}

BOOL WINAPI _OEMTolvernUI(LPCWSTR printerName) {
    CallTable table(nullptr, printerName);
    return table.t && table.t->OEM_GetPropertyPages ? TRUE : FALSE;
}

LONG WINAPI _OEMDocPropSheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
    return forwardSheets(info, lParam, true);
}

LONG WINAPI _OEMDevPropSheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
    return forwardSheets(info, lParam, false);
}

// ---- the job ---------------------------------------------------------------------------------

WORD WINAPI _OEMStartDoc(DRVDEVMODE* pdm, LPVOID value) {
    if (!pdm) return 0;
    pdm->oemTable = FillFunctionTableEx(pdm, nullptr, pdm->oemTable);
    FTAB* t = FTAB_Get(pdm->oemTable);
    if (!t) {
        pdm->oemTable = 0;
        return 0;
    }
    if (t->OEM_BeginSession) {
        WCHAR name[OEMDLLNAME_CCH];
        OEM_RecordPrinterName(pdm, nullptr, name, OEMDLLNAME_CCH);
        // The outer session (or none) waits in the saved slot until the job ends.
        PushSession(pdm, pdm->oemSession);
        OEMSESSION s = beginSession(t, pdm, OEM_HINSTANCE, name, OEMSESSION_JOB);
        if (!s) {
            pdm->oemSession = PopSession(pdm);
            releaseHeld(&pdm->oemTable);
            return 0;
        }
        pdm->oemSession = s;
    }
    if (t->OEM_StartDoc) return (WORD)t->OEM_StartDoc(pdm, value);
    return 1;
}

WORD WINAPI _OEMEndDoc(DRVDEVMODE* pdm) {
    if (!pdm || !pdm->oemTable) return 0;
    FTAB* t = FTAB_Get(pdm->oemTable);
    if (!t) {
        pdm->oemTable = 0;
        return 0;
    }
    WORD result = t->OEM_EndDoc ? (WORD)t->OEM_EndDoc(pdm) : 1;
    endJobSession(t, pdm);
    releaseHeld(&pdm->oemTable);
    return result;
}

void WINAPI _OEMAbortDoc(DRVDEVMODE* pdm) {
    if (!pdm || !pdm->oemTable) return;
    FTAB* t = FTAB_Get(pdm->oemTable);
    if (!t) {
        pdm->oemTable = 0;
        return;
    }
    if (t->OEM_AbortDoc) t->OEM_AbortDoc(pdm);
    endJobSession(t, pdm);
    releaseHeld(&pdm->oemTable);
}

DWORD WINAPI _OEMPJLCustJobHeader(DRVDEVMODE* pdm) {
    return custHeader(pdm, &FTAB::OEM_PJLCustJobHeader, &FTAB::OEMPJLCustJobHeader);
}

DWORD WINAPI _OEMPDLCustJobHeader(DRVDEVMODE* pdm) {
    return custHeader(pdm, &FTAB::OEM_PDLCustJobHeader, &FTAB::OEMPCLCustJobHeader);
}

DWORD WINAPI _OEMPDLCustPageHeader(DRVDEVMODE* pdm) {
    return custHeader(pdm, &FTAB::OEM_PDLCustPageHeader, &FTAB::OEMPCLCustPageHeader);
}

DWORD WINAPI _OEMPJLCustJobFooter(DRVDEVMODE* pdm) {
    return custHeader(pdm, &FTAB::OEM_PJLCustJobFooter, &FTAB::OEMPJLCustJobFooter);
}

// ---- watermarks, inserted pages, bidi ------------------------------------------------------

BOOL WINAPI _OEMGetWmarkParams(DRVDEVMODE* pdm, DWORD watermark, LPWSTR text, LPWSTR face, LPDWORD style,
                               PLONG weight, PLONG size, PLONG angle, PLONG red, PLONG green, PLONG blue, PLONG x,
                               PLONG y, LPDWORD flags) {
    if (!pdm || watermark == 0) return 0;
    CallTable table(pdm, nullptr);
    if (!table.t) return 0;
    if (table.t->OEM_GetWmarkParamsEx)
        return table.t->OEM_GetWmarkParamsEx(pdm, watermark, text, face, style, weight, size, angle, red, green,
                                             blue, x, y, flags);
    if (!table.t->OEM_GetWmarkParams) return 0;
    BOOL result = table.t->OEM_GetWmarkParams(pdm, watermark, text, face, style, size, angle, red, green, blue, x,
                                              y, flags);
    // The older hook knows no weight: the caller picks one from the style.
    if (weight) *weight = -1;
    return result;
}

DWORD WINAPI _OEMGetIPPInfo(DRVDEVMODE* pdm, DWORD handle, PLONG page, PLONG tray, PLONG kind, PLONG count) {
    if (!pdm) return 0;
    CallTable table(pdm, nullptr);
    if (!table.t || !table.t->OEM_GetIPPInfo) return 0;
    return table.t->OEM_GetIPPInfo(pdm, handle, page, tray, kind, count);
}

DWORD WINAPI _OEMBidiGetPrinterData(DRVDEVMODE* pdm, LPVOID value) {
    if (!pdm) return 0;
    CallTable table(pdm, nullptr);
    if (!table.t || !table.t->OEM_BidiGetPrinterData) return 0;
    return table.t->OEM_BidiGetPrinterData(pdm, value);
}

// ---- hooks this system does not have ----------------------------------------------------------

LONG WINAPI _OEMReadFontSubs(LPVOID a, LPVOID b, LPVOID c) { return -1; }

LONG WINAPI _OEMWriteFontSubs(LPVOID a, LPVOID b, LPVOID c, LPVOID d) { return -1; }

LONG WINAPI _OEMGetDiskFontList(LPVOID a, LPVOID b, LPVOID c, LPVOID d) { return 0; }

// ---- tables for other callers --------------------------------------------------------------------

BOOL WINAPI _OEMEnable(LPCWSTR printerName, HFTAB* table) {
    if (!table) return FALSE;
    *table = FillFunctionTable(nullptr, printerName);
    return *table != 0;
}

BOOL WINAPI _OEMDisable(HFTAB* table) {
    if (!table || !*table) return FALSE;
    FreeFunctionTable(*table, TRUE);
    *table = 0;
    return TRUE;
}

#endif  // !NARVO_GFX
