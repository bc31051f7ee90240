// The spooler's forms database as one temporary list.
#include "config/cfginfo.h"

// The list is one locked block: the records, then the names they point to.
// The database may grow between the size probe and the read (another
// process adding a form), so the read is retried with the new size.
FORM_INFO_1W* GetDatabaseForms(HANDLE hPrinter, DWORD* count) {
    if (count) *count = 0;
    DWORD needed = 0, returned = 0;
    for (int attempt = 0; attempt < 4; attempt++) {
        if (EnumFormsW(hPrinter, 1, nullptr, 0, &needed, &returned)) return nullptr;  // an empty database
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return nullptr;
        HGLOBAL h = GlobalAlloc(GHND, needed);
        if (!h) return nullptr;
        auto* forms = static_cast<FORM_INFO_1W*>(GlobalLock(h));
        if (!forms) {
            GlobalFree(h);
            return nullptr;
        }
        DWORD got = 0;
        BOOL ok = EnumFormsW(hPrinter, 1, reinterpret_cast<LPBYTE>(forms), needed, &needed, &got);
        if (ok && got > 0) {
            if (count) *count = got;
            return forms;
        }
        DWORD err = GetLastError();
        GlobalUnlock(h);
        GlobalFree(h);
        if (ok || err != ERROR_INSUFFICIENT_BUFFER) return nullptr;
    }
    return nullptr;
}

void FreeDatabaseForms(FORM_INFO_1W* forms) {
    if (!forms) return;
    HGLOBAL h = GlobalHandle(forms);
    if (!h) return;
    GlobalUnlock(h);
    GlobalFree(h);
}
