// A plug-in for the tests: it implements every hook the driver looks up,
// records each call with its arguments and answers what the test asked for.
// The build makes several libraries of it, each exporting another subset
// of the hooks.
#include <cstring>

#include "plugins/testplugin/testplugin.h"

// Hooks log first and act second: record() claims the next slot of g_calls, args() adds the
// remaining arguments, and a hook with a configurable result then asks answer() for it, passing
// its own default. The TP_ functions are the test's side. Setters fill the answer table,
// watermark, insert rows and page count before the driver runs, and TP_Count and TP_Call read the
// log afterwards. All of this is library-wide state without locking, so one test's settings reach
// the next unless TP_Reset runs between them.
#define TPEXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Only the first g_callCount entries are valid; later ones may hold calls from before a reset.
TPCALL g_calls[TP_MAXCALLS];
int g_callCount = 0;

// One hook's scripted results. next is the index of the value to give next and stops at n, which
// marks the script as used up.
struct Answers {
    char hook[32];
    LONG_PTR values[TP_MAXANSWERS];
    int n;
    int next;
};
Answers g_answers[64];
int g_answerCount = 0;

TPWATERMARK g_wm;
TPINSERT g_inserts[16];
int g_insertCount = 0;
LONG g_insertTotal = 0;
DWORD g_pages = 2;
// The last session value handed out. It is incremented before use, so the first session after a
// reset is 1001.
OEMSESSION g_nextSession = 1000;
// Next byte value for oldHeader(). It runs on across calls and hooks, so a test can see from the
// bytes in which order the buffers were filled.
BYTE g_fill = 0;

// Starts a log entry and returns it for args() to complete. The session and configuration fields
// are copied now because the driver may change the record after the call, while the stored pdm is
// only an address.
TPCALL* record(const char* hook, DRVDEVMODE* pdm, LPCWSTR name) {
    static TPCALL overflow;
    // Once 256 calls are logged, further ones land in a shared scratch entry. Callers can still
    // write through the pointer, but TP_CallCount stays at 256 and TP_Count misses those calls.
    TPCALL* c = g_callCount < TP_MAXCALLS ? &g_calls[g_callCount++] : &overflow;
    // Slots are reused after a reset, so clearing removes old arguments. It also supplies the
    // terminators that the two bounded copies below rely on.
    std::memset(c, 0, sizeof *c);
    std::strncpy(c->hook, hook, sizeof c->hook - 1);
    c->pdm = pdm;
    if (pdm) {
        c->session = pdm->oemSession;
        c->savedSession = pdm->oemSavedSession;
        c->hCfgInfo = pdm->hCfgInfo;
    }
    // Copies at most 63 characters, leaving the last element zero. A null name leaves the field
    // empty.
    for (int i = 0; name && name[i] && i < 63; i++) c->name[i] = name[i];
    return c;
}

// Stores the arguments as integers in the order given, dropping those beyond TP_MAXARGS. A pointer
// is kept as its address, so a test can compare it but should not expect the data behind it to be
// still alive.
template <typename... A>
void args(TPCALL* c, A... a) {
    ULONG_PTR v[] = {(ULONG_PTR)a...};
    for (size_t i = 0; i < sizeof...(A) && i < TP_MAXARGS; i++) c->args[i] = v[i];
}

// Steps through the script of a hook and then repeats its last value. With values 5 and 0, the
// calls get 5, 0, 0 and so on. A hook with no entry, or with an entry of zero values, gets the
// fallback.
LONG_PTR answer(const char* hook, LONG_PTR fallback) {
    for (int i = 0; i < g_answerCount; i++) {
        Answers& a = g_answers[i];
        if (std::strcmp(a.hook, hook) != 0 || a.n == 0) continue;
        LONG_PTR v = a.values[a.next < a.n ? a.next : a.n - 1];
        if (a.next < a.n) a.next++;
        return v;
    }
    return fallback;
}

// Shared body of the hooks that fill a caller's buffer. The full answer is returned even when
// fewer bytes fit: an answer of 10 with a size of 4 writes 4 bytes and returns 10. The default
// answer of 0 leaves the buffer untouched.
int oldHeader(const char* hook, DRVDEVMODE* pdm, LPBYTE buffer, DWORD size, DWORD jobValue, LPVOID custData) {
    args(record(hook, pdm, nullptr), buffer, size, jobValue, custData);
    int n = (int)answer(hook, 0);
    // The buffer receives at most its size, whatever count is answered.
    DWORD fill = n > 0 ? ((DWORD)n < size ? (DWORD)n : size) : 0;
    // Answers of 3 and then 2 produce bytes 0, 1, 2 and then 3, 4; the BYTE counter wraps to 0
    // after 255.
    for (DWORD i = 0; i < fill; i++) buffer[i] = g_fill++;
    return n;
}

// Shared body of both watermark hooks. Each output is optional, and those present are filled from
// g_wm whatever the answer is, so a refusal still delivers values.
BOOL wmark(const char* hook, DRVDEVMODE* pdm, DWORD n, LPWSTR text, LPWSTR face, LPDWORD style, PLONG weight,
           PLONG size, PLONG angle, PLONG red, PLONG green, PLONG blue, PLONG x, PLONG y, LPDWORD flags) {
    // All thirteen values are logged, null pointers included, so a given parameter has the same
    // index for both hooks; size, for instance, is args[5].
    args(record(hook, pdm, nullptr), n, text, face, style, weight, size, angle, red, green, blue, x, y, flags);
    // The whole array is copied, not just the string, so the caller's buffer must hold 51
    // characters here and 65 for the face.
    if (text) std::memcpy(text, g_wm.text, sizeof g_wm.text);
    if (face) std::memcpy(face, g_wm.face, sizeof g_wm.face);
    if (style) *style = g_wm.style;
    if (weight) *weight = g_wm.weight;
    if (size) *size = g_wm.size;
    if (angle) *angle = g_wm.angle;
    if (red) *red = g_wm.red;
    if (green) *green = g_wm.green;
    if (blue) *blue = g_wm.blue;
    if (x) *x = g_wm.x;
    if (y) *y = g_wm.y;
    if (flags) *flags = g_wm.flags;
    return (BOOL)answer(hook, 1);
}

}  // namespace

// ---- query and control ------------------------------------------------------------

TPEXPORT void TP_Reset(void) {
    // Setting the counts to zero is enough to empty the log, answer table and insert list.
    // Pointers obtained earlier from TP_Call still point into the array, but later calls overwrite
    // what they show.
    g_callCount = 0;
    g_answerCount = 0;
    std::memset(&g_wm, 0, sizeof g_wm);
    g_insertCount = 0;
    g_insertTotal = 0;
    g_pages = 2;
    g_nextSession = 1000;
    g_fill = 0;
}

TPEXPORT int TP_CallCount(void) { return g_callCount; }

// The result points into the live log and is not a copy. An index outside the recorded calls gives
// null.
TPEXPORT const TPCALL* TP_Call(int index) {
    return index >= 0 && index < g_callCount ? &g_calls[index] : nullptr;
}

TPEXPORT int TP_Count(const char* hook) {
    int n = 0;
    for (int i = 0; i < g_callCount; i++)
        if (std::strcmp(g_calls[i].hook, hook) == 0) n++;
    return n;
}

// Replaces the hook's earlier script, if any, and starts again at its first value. Passing 0 for n
// brings the default back. Values beyond TP_MAXANSWERS are dropped, so the eighth then becomes the
// repeating one.
TPEXPORT void TP_SetAnswers(const char* hook, const LONG_PTR* values, int n) {
    Answers* a = nullptr;
    for (int i = 0; i < g_answerCount; i++)
        if (std::strcmp(g_answers[i].hook, hook) == 0) a = &g_answers[i];
    if (!a) {
        // With 64 hooks already scripted, a new one is ignored without notice and keeps its
        // default.
        if (g_answerCount == 64) return;
        a = &g_answers[g_answerCount++];
        std::memset(a, 0, sizeof *a);
        std::strncpy(a->hook, hook, sizeof a->hook - 1);
    }
    a->n = n < TP_MAXANSWERS ? n : TP_MAXANSWERS;
    a->next = 0;
    for (int i = 0; i < a->n; i++) a->values[i] = values[i];
}

TPEXPORT void TP_SetWatermark(const TPWATERMARK* wm) { g_wm = *wm; }

// Keeps at most 16 rows. The reported count is stored separately and need not equal the number of
// rows.
TPEXPORT void TP_SetInserts(const TPINSERT* rows, int n, LONG count) {
    g_insertCount = n < 16 ? n : 16;
    for (int i = 0; i < g_insertCount; i++) g_inserts[i] = rows[i];
    g_insertTotal = count;
}

TPEXPORT void TP_SetPages(DWORD count) { g_pages = count; }

// ---- sessions --------------------------------------------------------------------------

// Each session is a new value (1001, 1002, ...) unless the test set answers
// (0 refuses the session).
TPEXPORT OEMSESSION WINAPI OEM_BeginSession(DRVDEVMODE* pdm, HINSTANCE hInstance, LPCWSTR name, DWORD reserved,
                                            DWORD reason) {
    args(record("OEM_BeginSession", pdm, name), hInstance, reserved, reason);
    // The counter advances even when a scripted answer is returned, because the fallback is
    // computed before the call. If the first session is refused with 0 and the script then
    // removed, the next one is 1002.
    return (OEMSESSION)answer("OEM_BeginSession", (LONG_PTR)++g_nextSession);
}

TPEXPORT void WINAPI OEM_EndSession(DRVDEVMODE* pdm) { record("OEM_EndSession", pdm, nullptr); }

// ---- custom data --------------------------------------------------------------------------

TPEXPORT DWORD WINAPI OEM_GetCustDataSize(void) {
    // This hook has no record argument, so the entry's pdm, session and configuration fields stay
    // zero.
    record("OEM_GetCustDataSize", nullptr, nullptr);
    // The four size hooks have different defaults (40, 41, 24 and 25), so the size the driver ends
    // up with shows which export it used.
    return (DWORD)answer("OEM_GetCustDataSize", 40);
}

TPEXPORT DWORD WINAPI OEMGetCustDataSize(void) {
    record("OEMGetCustDataSize", nullptr, nullptr);
    return (DWORD)answer("OEMGetCustDataSize", 41);
}

TPEXPORT DWORD WINAPI OEM_GetCustDataSizeEx(LPCWSTR name, HANDLE hPrinter) {
    args(record("OEM_GetCustDataSizeEx", nullptr, name), hPrinter);
    return (DWORD)answer("OEM_GetCustDataSizeEx", 24);
}

TPEXPORT DWORD WINAPI OEMGetCustDataSizeEx(LPCWSTR name, HANDLE hPrinter) {
    args(record("OEMGetCustDataSizeEx", nullptr, name), hPrinter);
    return (DWORD)answer("OEMGetCustDataSizeEx", 25);
}

TPEXPORT BOOL WINAPI OEM_InitCustData(DRVDEVMODE* pdm) {
    record("OEM_InitCustData", pdm, nullptr);
    // The default 2 is nonzero but not equal to TRUE, so a caller that passes the result on
    // unchanged can be told from one that normalizes it.
    return (BOOL)answer("OEM_InitCustData", 2);
}

TPEXPORT BOOL WINAPI OEMInitCustData(DRVDEVMODE* pdm) {
    record("OEMInitCustData", pdm, nullptr);
    return (BOOL)answer("OEMInitCustData", 2);
}

TPEXPORT BOOL WINAPI OEM_InitCustDataEx(DRVDEVMODE* pdm, HINSTANCE hInstance) {
    args(record("OEM_InitCustDataEx", pdm, nullptr), hInstance);
    return (BOOL)answer("OEM_InitCustDataEx", 2);
}

TPEXPORT BOOL WINAPI OEM_ReadCustData(DRVDEVMODE* pdm) {
    record("OEM_ReadCustData", pdm, nullptr);
    return (BOOL)answer("OEM_ReadCustData", 2);
}

TPEXPORT BOOL WINAPI OEMReadCustData(DRVDEVMODE* pdm) {
    record("OEMReadCustData", pdm, nullptr);
    return (BOOL)answer("OEMReadCustData", 2);
}

TPEXPORT BOOL WINAPI OEM_WriteCustData(DRVDEVMODE* pdm) {
    record("OEM_WriteCustData", pdm, nullptr);
    return (BOOL)answer("OEM_WriteCustData", 2);
}

TPEXPORT BOOL WINAPI OEMWriteCustData(DRVDEVMODE* pdm) {
    record("OEMWriteCustData", pdm, nullptr);
    return (BOOL)answer("OEMWriteCustData", 2);
}

TPEXPORT BOOL WINAPI OEM_UpdateCustData(DRVDEVMODE* pdm, LPVOID value) {
    args(record("OEM_UpdateCustData", pdm, nullptr), value);
    return (BOOL)answer("OEM_UpdateCustData", 2);
}

TPEXPORT BOOL WINAPI OEMUpdateCustData(DRVDEVMODE* pdm, LPVOID value) {
    args(record("OEMUpdateCustData", pdm, nullptr), value);
    return (BOOL)answer("OEMUpdateCustData", 2);
}

// ---- configuration, capabilities, installation -------------------------------------------

TPEXPORT BOOL WINAPI OEM_GetConfig(DRVDEVMODE* pdm, DWORD value) {
    args(record("OEM_GetConfig", pdm, nullptr), value);
    return (BOOL)answer("OEM_GetConfig", 1);
}

TPEXPORT LONG WINAPI OEM_DevCaps(LPCWSTR device, LPCWSTR port, WORD capability, LPVOID output, DRVDEVMODE* pdm,
                                 BOOL* handled) {
    // The device name goes into the entry's name field and pdm into its own, so args[0] is the
    // port pointer and args[1] the capability.
    args(record("OEM_DevCaps", pdm, device), port, capability, output, handled);
    // Set whatever the answer is, so even a scripted 0 or -1 counts as handled.
    if (handled) *handled = TRUE;
    return (LONG)answer("OEM_DevCaps", 77);
}

TPEXPORT LONG WINAPI OEMDevCaps(LPCWSTR device, LPCWSTR port, WORD capability, LPVOID output, DRVDEVMODE* pdm,
                                BOOL* handled) {
    args(record("OEMDevCaps", pdm, device), port, capability, output, handled);
    if (handled) *handled = TRUE;
    return (LONG)answer("OEMDevCaps", 78);
}

TPEXPORT BOOL WINAPI OEM_DevInstall(DRVDEVMODE* pdm, DWORD r1, LPCWSTR name, DWORD r2, DWORD r3, DWORD r4) {
    // The name is taken out of the sequence: r1 is args[0] and r2 to r4 follow as args[1] to
    // args[3].
    args(record("OEM_DevInstall", pdm, name), r1, r2, r3, r4);
    return (BOOL)answer("OEM_DevInstall", 0);
}

// ---- property sheets -------------------------------------------------------------------------

TPEXPORT BOOL WINAPI OEM_InitUIData(DRVDEVMODE* pdm) {
    record("OEM_InitUIData", pdm, nullptr);
    // Fixed result; a script set for this hook has no effect.
    return TRUE;
}

// The pages are a locked global block the caller frees.
TPEXPORT BOOL WINAPI OEM_GetPropertyPages(DRVDEVMODE* pdm, LPVOID* pages, DWORD* count) {
    // Both output pointers are written without a check, so the caller must supply them.
    args(record("OEM_GetPropertyPages", pdm, nullptr), pages, count);
    *pages = nullptr;
    *count = 0;
    if (g_pages) {
        // GHND gives movable, zero-filled memory, so the default two pages make a block of 96 zero
        // bytes. If no memory is available, the outputs stay null and 0.
        HGLOBAL h = GlobalAlloc(GHND, (SIZE_T)g_pages * 48);
        *pages = h ? GlobalLock(h) : nullptr;
        *count = *pages ? g_pages : 0;
    }
    // The result is independent of the pages: a scripted 0 still leaves an allocated block in the
    // outputs.
    return (BOOL)answer("OEM_GetPropertyPages", 1);
}

TPEXPORT LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
    // Reason is logged as args[2] by value, since info may not outlive the call; 0xFFFF marks a
    // call without info.
    args(record("DrvDocumentPropertySheets", nullptr, nullptr), info, lParam, info ? info->Reason : 0xFFFF);
    return (LONG)answer("DrvDocumentPropertySheets", 11);
}

TPEXPORT LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
    args(record("DrvDevicePropertySheets", nullptr, nullptr), info, lParam, info ? info->Reason : 0xFFFF);
    return (LONG)answer("DrvDevicePropertySheets", 12);
}

// Looked up by the driver, never called.
TPEXPORT LONG WINAPI OEMDriverDialog(void) { return (LONG)record("OEMDriverDialog", nullptr, nullptr)->args[0]; }
// Returns 0, because record() clears the entry and no arguments are stored.
TPEXPORT LONG WINAPI OEMPropSheet(void) { return (LONG)record("OEMPropSheet", nullptr, nullptr)->args[0]; }
TPEXPORT LONG WINAPI OEM_GetDiskFontList(void) {
    return (LONG)record("OEM_GetDiskFontList", nullptr, nullptr)->args[0];
}
TPEXPORT LONG WINAPI OEM_DriverDialog(void) { return (LONG)record("OEM_DriverDialog", nullptr, nullptr)->args[0]; }
TPEXPORT LONG WINAPI OEM_SetHPVList(void) { return (LONG)record("OEM_SetHPVList", nullptr, nullptr)->args[0]; }

// ---- the job -------------------------------------------------------------------------------------

TPEXPORT int WINAPI OEM_StartDoc(DRVDEVMODE* pdm, LPVOID value) {
    args(record("OEM_StartDoc", pdm, nullptr), value);
    // The default needs more than 16 bits: a caller that cut it to a WORD would see 1, and for
    // OEM_EndDoc 3.
    return (int)answer("OEM_StartDoc", 0x10001);
}

TPEXPORT int WINAPI OEM_EndDoc(DRVDEVMODE* pdm) {
    record("OEM_EndDoc", pdm, nullptr);
    return (int)answer("OEM_EndDoc", 0x20003);
}

TPEXPORT void WINAPI OEM_AbortDoc(DRVDEVMODE* pdm) { record("OEM_AbortDoc", pdm, nullptr); }

TPEXPORT int WINAPI OEM_PJLCustJobHeader(DRVDEVMODE* pdm, DWORD jobValue, LPVOID custData) {
    args(record("OEM_PJLCustJobHeader", pdm, nullptr), jobValue, custData);
    // This hook and the three after it take no buffer and only return a number. Their defaults 5
    // to 8 differ, so a result can be traced to its hook.
    return (int)answer("OEM_PJLCustJobHeader", 5);
}

TPEXPORT int WINAPI OEM_PDLCustJobHeader(DRVDEVMODE* pdm, DWORD jobValue, LPVOID custData) {
    args(record("OEM_PDLCustJobHeader", pdm, nullptr), jobValue, custData);
    return (int)answer("OEM_PDLCustJobHeader", 6);
}

TPEXPORT int WINAPI OEM_PDLCustPageHeader(DRVDEVMODE* pdm, DWORD jobValue, LPVOID custData) {
    args(record("OEM_PDLCustPageHeader", pdm, nullptr), jobValue, custData);
    return (int)answer("OEM_PDLCustPageHeader", 7);
}

TPEXPORT int WINAPI OEM_PJLCustJobFooter(DRVDEVMODE* pdm, DWORD jobValue, LPVOID custData) {
    args(record("OEM_PJLCustJobFooter", pdm, nullptr), jobValue, custData);
    return (int)answer("OEM_PJLCustJobFooter", 8);
}

TPEXPORT int WINAPI OEMPJLCustJobHeader(DRVDEVMODE* pdm, LPBYTE buffer, DWORD size, DWORD jobValue,
                                        LPVOID custData) {
    // Unlike the OEM_ form, buffer and size come first in the log, which moves jobValue to args[2]
    // and custData to args[3].
    return oldHeader("OEMPJLCustJobHeader", pdm, buffer, size, jobValue, custData);
}

TPEXPORT int WINAPI OEMPCLCustJobHeader(DRVDEVMODE* pdm, LPBYTE buffer, DWORD size, DWORD jobValue,
                                        LPVOID custData) {
    return oldHeader("OEMPCLCustJobHeader", pdm, buffer, size, jobValue, custData);
}

TPEXPORT int WINAPI OEMPCLCustPageHeader(DRVDEVMODE* pdm, LPBYTE buffer, DWORD size, DWORD jobValue,
                                         LPVOID custData) {
    return oldHeader("OEMPCLCustPageHeader", pdm, buffer, size, jobValue, custData);
}

TPEXPORT int WINAPI OEMPJLCustJobFooter(DRVDEVMODE* pdm, LPBYTE buffer, DWORD size, DWORD jobValue,
                                        LPVOID custData) {
    return oldHeader("OEMPJLCustJobFooter", pdm, buffer, size, jobValue, custData);
}

// ---- watermarks, inserted pages, bidi ----------------------------------------------------------

TPEXPORT BOOL WINAPI OEM_GetWmarkParamsEx(DRVDEVMODE* pdm, DWORD n, LPWSTR text, LPWSTR face, LPDWORD style,
                                          PLONG weight, PLONG size, PLONG angle, PLONG red, PLONG green,
                                          PLONG blue, PLONG x, PLONG y, LPDWORD flags) {
    return wmark("OEM_GetWmarkParamsEx", pdm, n, text, face, style, weight, size, angle, red, green, blue, x, y,
                 flags);
}

TPEXPORT BOOL WINAPI OEM_GetWmarkParams(DRVDEVMODE* pdm, DWORD n, LPWSTR text, LPWSTR face, LPDWORD style,
                                        PLONG size, PLONG angle, PLONG red, PLONG green, PLONG blue, PLONG x,
                                        PLONG y, LPDWORD flags) {
    // This older signature has no weight parameter; the null passed in its place makes wmark()
    // skip that output.
    return wmark("OEM_GetWmarkParams", pdm, n, text, face, style, nullptr, size, angle, red, green, blue, x, y,
                 flags);
}

// Entry h is delivered for handle h; the answer is the next entry's handle,
// 0 after the last one.
TPEXPORT DWORD WINAPI OEM_GetIPPInfo(DRVDEVMODE* pdm, DWORD handle, PLONG page, PLONG tray, PLONG kind,
                                     PLONG count) {
    args(record("OEM_GetIPPInfo", pdm, nullptr), handle, page, tray, kind, count);
    // With no row for the handle the outputs stay untouched. As 0 also follows the last row, only
    // the outputs tell an empty list from a list of one.
    if (!page || !tray || !kind || !count || (int)handle >= g_insertCount) return 0;
    *page = g_inserts[handle].page;
    *tray = g_inserts[handle].tray;
    *kind = g_inserts[handle].kind;
    *count = g_insertTotal;
    // With three rows, handle 0 returns 1, handle 1 returns 2 and handle 2 returns 0. Scripted
    // answers are not consulted.
    return (int)handle + 1 < g_insertCount ? handle + 1 : 0;
}

TPEXPORT DWORD WINAPI OEM_BidiGetPrinterData(DRVDEVMODE* pdm, LPVOID value) {
    args(record("OEM_BidiGetPrinterData", pdm, nullptr), value);
    return (DWORD)answer("OEM_BidiGetPrinterData", 9);
}
