// The message box and the thread message queue of the stand-in. There is no
// user to read a box: each one is recorded for tests and answered with OK.
#include <cstring>
#include <mutex>
#include <string>

#include "winuser.h"

namespace {

// Guards each of the variables below. It is not recursive, so nothing that takes it again, such as
// the PLAT_ functions here, may be called while it is held.
std::mutex g_lock;
LONG g_count = 0;
bool g_shown = false;
std::u16string g_text;
std::u16string g_caption;
UINT g_type = 0;
PLAT_MESSAGEBOXHOOK g_hook = nullptr;

// Copies at most cch - 1 characters and terminates the result: a 5-character text with cch 4 gives
// 3 characters and the terminator. With cch 0 nothing is written, as cch - 1 would wrap around.
void copyOut(const std::u16string& s, LPWSTR out, DWORD cch) {
    if (!out || cch == 0) return;
    size_t n = s.size() < cch - 1 ? s.size() : cch - 1;
    std::memcpy(out, s.data(), n * sizeof(WCHAR));
    out[n] = 0;
}

}  // namespace

extern "C" {

PLATAPI int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    PLAT_MESSAGEBOXHOOK hook;
    {
        std::lock_guard<std::mutex> l(g_lock);
        g_count++;
        g_shown = true;
        g_text = text ? text : u"";
        g_caption = caption ? caption : u"";
        g_type = type;
        hook = g_hook;
    }
    // Runs after the lock is released, so a hook may call PLAT_LastMessageBox or show another box
    // without deadlock. It gets the caller's strings because another thread may already be
    // replacing g_text and g_caption.
    if (hook) hook(text ? text : u"", caption ? caption : u"", type);
    return IDOK;
}

PLATAPI BOOL WINAPI PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (msg) std::memset(msg, 0, sizeof *msg);
    return FALSE;
}

PLATAPI BOOL WINAPI TranslateMessage(const MSG* msg) { return FALSE; }

PLATAPI LRESULT WINAPI DispatchMessageW(const MSG* msg) { return 0; }

PLATAPI LONG PLAT_MessageBoxCount(void) {
    std::lock_guard<std::mutex> l(g_lock);
    return g_count;
}

PLATAPI BOOL PLAT_LastMessageBox(LPWSTR text, DWORD cchText, LPWSTR caption, DWORD cchCaption, UINT* type) {
    std::lock_guard<std::mutex> l(g_lock);
    if (!g_shown) return FALSE;
    copyOut(g_text, text, cchText);
    copyOut(g_caption, caption, cchCaption);
    if (type) *type = g_type;
    return TRUE;
}

// Forgets the recorded boxes but keeps the hook installed; PLAT_SetMessageBoxHook with null
// removes it.
PLATAPI void PLAT_ResetMessageBoxes(void) {
    std::lock_guard<std::mutex> l(g_lock);
    g_count = 0;
    g_shown = false;
    g_text.clear();
    g_caption.clear();
    g_type = 0;
}

PLATAPI void PLAT_SetMessageBoxHook(PLAT_MESSAGEBOXHOOK hook) {
    std::lock_guard<std::mutex> l(g_lock);
    g_hook = hook;
}

}  // extern "C"
