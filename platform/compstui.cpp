// The common property-sheet host stand-in and the program-name setting.
#include "compstui.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// Runs a driver's property-sheet entry point through a session and records its answers, pages and
// results. PLAT_SheetOpen registers the sheet under a new handle and sends the first reasons,
// PLAT_SheetClose sends the last ones, and PLAT_SheetFree unregisters and deletes it. While the
// entry point runs, the driver may call hostCallback, which finds the sheet again by its handle.
// One mutex guards the handle table, the handle counter and the separate program-name setting.
std::mutex g_lock;
DWORD g_nextHandle = 0x5100;

// The map is allocated once and not destroyed at exit. Callers must hold g_lock while they use it.
std::unordered_map<DWORD, PLAT_SHEET*>& sheets() {
    static auto* m = new std::unordered_map<DWORD, PLAT_SHEET*>();
    return *m;
}

PLAT_SHEET* sheetOf(HANDLE h) {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = sheets().find((DWORD)(ULONG_PTR)h);
    return it == sheets().end() ? nullptr : it->second;
}

void recordPage(PLAT_SHEET* s, UINT function, const void* page, const INSERTPSUIPAGE_INFO* insert) {
    PLAT_SHEETPAGE p{};
    p.function = function;
    if (insert) {
        p.insertType = insert->Type;
        p.insertMode = insert->Mode;
        p.insertSize = insert->cbSize;
    }
    if (page) std::memcpy(p.bytes, page, PROPSHEETPAGEW_SIZE);
    s->pages.push_back(p);
}

// The sheet callback. A page is copied as it is handed over: the driver
// frees its page array right after.
LONG_PTR CALLBACK hostCallback(HANDLE hSheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
    PLAT_SHEET* s = sheetOf(hSheet);
    if (!s) return 0;
    switch (function) {
    case CPSFUNC_ADD_PROPSHEETPAGEW:
        if (!lParam1) return 0;
        recordPage(s, function, reinterpret_cast<const void*>(lParam1), nullptr);
        // The count after adding serves as the page's nonzero answer: 1 for the first page, 2 for
        // the second. 0 means refused.
        return (LONG_PTR)s->pages.size();
    case CPSFUNC_INSERT_PSUIPAGEW: {
        auto* insert = reinterpret_cast<const INSERTPSUIPAGE_INFO*>(lParam2);
        if (!insert || insert->Type != PSUIPAGEINSERT_PROPSHEETPAGE || !insert->dwData1) return 0;
        recordPage(s, function, reinterpret_cast<const void*>(insert->dwData1), insert);
        return (LONG_PTR)s->pages.size();
    }
    case CPSFUNC_SET_RESULT: s->results.push_back(lParam2); return 1;
    default: return 0;
    }
}

LONG call(PLAT_SHEET* s, WORD reason, LPARAM lParam) {
    s->info.Reason = reason;
    return s->entry(&s->info, lParam);
}

std::u16string g_program;
bool g_programSet = false;

}  // namespace

PLATAPI PLAT_SHEET* PLAT_SheetOpen(PFN_PLAT_SHEETENTRY entry, LPARAM lParamInit) {
    if (!entry) return nullptr;
    auto* s = new PLAT_SHEET();
    s->entry = entry;
    DWORD handle;
    {
        // The lock must end with this block: the entry point may call hostCallback, whose sheetOf
        // takes the same non-recursive mutex. Registering before INIT lets pages added during INIT
        // find their sheet.
        std::lock_guard<std::mutex> l(g_lock);
        handle = g_nextHandle++;
        sheets()[handle] = s;
    }
    s->info.cbSize = sizeof(PROPSHEETUI_INFO);
    s->info.Version = 0x100;
    s->info.hComPropSheet = (HANDLE)handle;
    s->info.pfnComPropSheet = hostCallback;
    s->info.lParamInit = lParamInit;
    s->initResult = call(s, PROPSHEETUI_REASON_INIT, 0);
    // A refused INIT still returns the sheet so its result can be read. It is not open, so no
    // SET_RESULT or DESTROY follows, but the caller must still free it.
    if (s->initResult <= 0) return s;
    s->open = true;
    s->header.cbSize = sizeof(PROPSHEETUI_INFO_HEADER);
    s->headerResult = call(s, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&s->header));
    if (s->header.pTitle) s->title = reinterpret_cast<const char16_t*>(s->header.pTitle);
    return s;
}

PLATAPI LONG PLAT_SheetClose(PLAT_SHEET* s, BOOL confirm) {
    if (!s || !s->open) return -1;
    SETRESULT_INFO r{};
    r.cbSize = sizeof r;
    r.hSetResult = s->info.hComPropSheet;
    r.Result = confirm ? CPSUI_OK : CPSUI_CANCEL;
    s->setResultResult = call(s, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&r));
    s->destroyResult = call(s, PROPSHEETUI_REASON_DESTROY, 0);
    s->open = false;
    return s->destroyResult;
}

PLATAPI void PLAT_SheetFree(PLAT_SHEET* s) {
    if (!s) return;
    // Closing comes before the erase so that callbacks made during SET_RESULT and DESTROY can
    // still look up the handle.
    if (s->open) PLAT_SheetClose(s, FALSE);
    {
        std::lock_guard<std::mutex> l(g_lock);
        sheets().erase((DWORD)(ULONG_PTR)s->info.hComPropSheet);
    }
    delete s;
}

PLATAPI void PLAT_SetProgramFileName(LPCWSTR windowsPath) {
    std::lock_guard<std::mutex> l(g_lock);
    // The flag tells a name set to the empty string from no name set at all.
    g_programSet = windowsPath != nullptr;
    g_program = windowsPath ? reinterpret_cast<const char16_t*>(windowsPath) : u"";
}

PLATAPI DWORD PLAT_GetProgramFileNameW(LPWSTR buffer, DWORD cch) {
    if (!buffer || !cch) return 0;
    {
        std::lock_guard<std::mutex> l(g_lock);
        if (g_programSet) {
            // The terminator needs room too: a five-character name fits only when cch is at least
            // 6.
            if (g_program.size() + 1 > cch) return 0;
            for (size_t i = 0; i <= g_program.size(); i++) buffer[i] = i < g_program.size() ? g_program[i] : 0;
            return (DWORD)g_program.size();
        }
    }
    DWORD n = GetModuleFileNameW(0, buffer, cch);
    // GetModuleFileNameW returns cch when it had to truncate, so that case is reported as 0.
    return n >= cch ? 0 : n;
}
