// The window services the driver libraries call, as the stand-in provides
// them: a message box with no one to answer it, and a thread message queue
// that is always empty (the stand-in has no windows).
#pragma once

#include "winapi.h"

extern "C" {

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

// Message box styles and answers.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ICONINFORMATION 0x00000040u
#define IDOK 1
#define IDCANCEL 2

// PeekMessage removal flags.
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *PMSG, *LPMSG;

// Records the box (text, caption, style) and answers IDOK at once, as a
// user pressing OK would; a NULL text or caption is recorded as empty.
PLATAPI int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// No message is ever queued: FALSE, with the record zeroed.
PLATAPI BOOL WINAPI PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
PLATAPI BOOL WINAPI TranslateMessage(const MSG* msg);
PLATAPI LRESULT WINAPI DispatchMessageW(const MSG* msg);

// ---- seams --------------------------------------------------------------------------
// Message boxes shown in this process since the last reset.
PLATAPI LONG PLAT_MessageBoxCount(void);
// The last box's text and caption (cut to the buffers, always terminated)
// and style; FALSE when none was shown since the last reset.
PLATAPI BOOL PLAT_LastMessageBox(LPWSTR text, DWORD cchText, LPWSTR caption, DWORD cchCaption, UINT* type);
PLATAPI void PLAT_ResetMessageBoxes(void);
// Called with every box while it is shown (NULL: none).
typedef void (*PLAT_MESSAGEBOXHOOK)(LPCWSTR text, LPCWSTR caption, UINT type);
PLATAPI void PLAT_SetMessageBoxHook(PLAT_MESSAGEBOXHOOK hook);

}  // extern "C"
