// The driver's own INI file and what it switches: the PCL XL comment level
// copied into the printer data at every job start, and the job timer with
// its message box and its log file.
#include <cstring>

#include "config/drvlib.h"
#include "spool/spl.h"
#include "winspool.h"
#include "winuser.h"

// Named without a directory: the profile functions look in the Windows
// directory.
const WCHAR PCLProfileName[] = u"QuarnPCL.INI";

namespace {

// Process-wide, without a lock: two jobs starting at once share them.
WCHAR PrinterName[MAX_PATH + 1];
PRINTER_DEFAULTSW PrinterDefaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};

const WCHAR kJobTimeLog[] = u"\\JOBTIME.LOG";
const CHAR kUnknownJobName[] = "(Unknown JobName)";
constexpr int kLogLineBytes = 520;

// A control character in a document name would break the log's lines.
bool isControl(WCHAR c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The document name from its block, NUL-terminated within the block and
// cleaned of control characters, into out (cch characters with the
// terminator); 0 characters when there is none.
int readName(HGLOBAL hName, const WCHAR* name, WCHAR* out, int cch) {
    SIZE_T cap = GlobalSize(hName) / sizeof(WCHAR);
    int n = 0;
    while ((SIZE_T)n < cap && name[n] && n < cch - 1) {
        out[n] = isControl(name[n]) ? u' ' : name[n];
        n++;
    }
    out[n] = 0;
    return n;
}

void writeBytes(HANDLE h, const void* data, DWORD length) {
    DWORD written = 0;
    if (length) WriteFile(h, data, length, &written, nullptr);
}

}  // namespace

int GetPCLProfileInt(LPCWSTR section, LPCWSTR key, int fallback) {
    return (int)GetPrivateProfileIntW(section, key, fallback, PCLProfileName);
}

BOOL WritePDLCommentToReg(HANDLE hPrinter) {
    int value = GetPCLProfileInt(u"WritePDLComment", u"Write", 0);
    return SaveByteToRegistry(hPrinter, (DWORD)value, REGKEY_WRITEPDLCOMMENT);
}

BOOL SaveByteToRegistry(HANDLE hPrinter, DWORD value, int row) {
    if (!GetPrinterName(hPrinter, PrinterName, MAX_PATH + 1)) return 0;
    // The printer data is written through a handle of its own with full
    // access; without that right the value keeps what it had.
    HANDLE hFull = 0;
    if (!OpenPrinterW(PrinterName, &hFull, &PrinterDefaults)) return 0;
    BYTE b = (BYTE)value;
    BOOL ok = SavePrinterDataToRegistry(hFull, &b, 1, row);
    ClosePrinter(hFull);
    return ok;
}

void JT_SetStartTime(JTRECORD* timer) {
    if (!timer || timer->startTick != 0) return;
    timer->jtFlags = (DWORD)GetPCLProfileInt(u"DebugFlags", u"JOBTIME", 0);
    timer->startTick = timer->jtFlags ? GetTickCount() : 0;
}

void JT_ShowEndTime(JTRECORD* timer, HGLOBAL hDocName) {
    if (!timer || timer->startTick == 0) return;
    // From here to the end the record holds the elapsed milliseconds.
    timer->startTick = GetTickCount() - timer->startTick;
    if (timer->jtFlags & 0x1) PopUpJobTime(timer);
    if (timer->jtFlags & 0x2) LogJobTime(timer, hDocName);
    timer->startTick = 0;
}

void PopUpJobTime(JTRECORD* timer) {
    WCHAR text[64];
    wsprintfW(text, u"%ld.%03ld", (LONG)(timer->startTick / 1000), (LONG)(timer->startTick % 1000));
    MessageBoxW(0, text, u"Elapsed Job Time", MB_OK);
    MSG msg;
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void LogJobTime(JTRECORD* timer, HGLOBAL hDocName) {
    WCHAR path[MAX_PATH + 1];
    UINT n = GetWindowsDirectoryW(path, MAX_PATH);
    if (n == 0 || n + (UINT)(sizeof kJobTimeLog / sizeof(WCHAR)) > MAX_PATH + 1) return;
    lstrcatW(path, kJobTimeLog);
    HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, 0);
    if (h == INVALID_HANDLE_VALUE || h == 0) return;
    SetFilePointer(h, 0, nullptr, FILE_END);

    CHAR line[kLogLineBytes];
    int used = wsprintfA(line, "%ld.%03ld : ", (LONG)(timer->startTick / 1000), (LONG)(timer->startTick % 1000));
    writeBytes(h, line, (DWORD)used);

    // The name and the line end share the line's buffer; a longer name is cut.
    const int room = kLogLineBytes - used - 2;
    const WCHAR* name = hDocName ? static_cast<const WCHAR*>(GlobalLock(hDocName)) : nullptr;
    if (name) {
        WCHAR clean[kLogLineBytes];
        int chars = readName(hDocName, name, clean, room + 1);
        int bytes = chars ? WideCharToMultiByte(CP_ACP, 0, clean, chars, line, room, nullptr, nullptr) : 0;
        writeBytes(h, line, bytes > 0 ? (DWORD)bytes : 0);
    } else {
        writeBytes(h, kUnknownJobName, (DWORD)std::strlen(kUnknownJobName));
    }
    writeBytes(h, "\r\n", 2);
    CloseHandle(h);
    if (name) GlobalUnlock(hDocName);
}
