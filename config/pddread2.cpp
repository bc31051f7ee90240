// The printer description's line reader, the shared tokenizer and the text
// helpers every keyword handler uses.
#include <cstring>

#include "config/pdd.h"

namespace {

// One reader for the process: the description being read owns it. Callers
// serialise through PDD_LockReader.
struct LINEREADER {
    char buffer[2048];
    int pos;         // next unread byte in buffer
    int end;         // bytes held in buffer
    char lastTerm;   // CR or LF that ended the last line, 0 for none
    HANDLE hLast;    // file the buffered bytes belong to
};
LINEREADER g_reader;

// Refills the buffer once it is used up; FALSE at the end of the file (a
// read of 0 bytes, or a failing read).
bool fillBuffer(HANDLE hFile) {
    if (g_reader.pos < g_reader.end) return true;
    g_reader.pos = 0;
    g_reader.end = 0;
    DWORD got = 0;
    if (!ReadFile(hFile, g_reader.buffer, sizeof g_reader.buffer, &got, nullptr)) return false;
    if (got > sizeof g_reader.buffer) got = 0;
    g_reader.end = (int)got;
    return got > 0;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

}  // namespace

// Gives the unread bytes of hFile back to the file, so that its next read
// starts right after the last line returned (a CR LF or LF CR pair split by
// the buffer is finished here), and forgets them.
void RestoreFilePos(HANDLE hFile) {
    if (!hFile || hFile != g_reader.hLast) return;
    if (g_reader.lastTerm) {
        char pair = g_reader.lastTerm == '\r' ? '\n' : '\r';
        if (g_reader.pos < g_reader.end) {
            if (g_reader.buffer[g_reader.pos] == pair) g_reader.pos++;
        } else {
            char c = 0;
            DWORD got = 0;
            if (ReadFile(hFile, &c, 1, &got, nullptr) && got == 1 && c != pair)
                SetFilePointer(hFile, -1, nullptr, FILE_CURRENT);
        }
    }
    LONG unread = (LONG)(g_reader.end - g_reader.pos);
    if (unread > 0) SetFilePointer(hFile, -unread, nullptr, FILE_CURRENT);
    g_reader.pos = g_reader.end = 0;
    g_reader.lastTerm = 0;
    g_reader.hLast = 0;
}

// Resets the reader. The bytes it still holds go back to their file first,
// so a file that is read on afterwards (an including file) loses nothing.
void _end_lgets(void) {
    RestoreFilePos(g_reader.hLast);
    g_reader.pos = g_reader.end = 0;
    g_reader.lastTerm = 0;
    g_reader.hLast = 0;
}

// One line of hFile into buffer: its text (at most capacity - 3 characters),
// then CR, LF and a terminator. Returns the characters including CR and LF,
// 0 at the end of the file.
int _lgets(char* buffer, int capacity, HANDLE hFile) {
    if (!buffer || capacity < 1) return 0;
    buffer[0] = 0;
    if (capacity < 4) return 0;
    if (hFile != g_reader.hLast) {
        RestoreFilePos(g_reader.hLast);
        g_reader.pos = g_reader.end = 0;
        g_reader.lastTerm = 0;
        g_reader.hLast = hFile;
    }
    // CR LF and LF CR end one line: drop the partner of the last terminator.
    if (g_reader.lastTerm) {
        char pair = g_reader.lastTerm == '\r' ? '\n' : '\r';
        g_reader.lastTerm = 0;
        if (fillBuffer(hFile) && g_reader.buffer[g_reader.pos] == pair) g_reader.pos++;
    }
    if (!fillBuffer(hFile)) return 0;
    // A NUL where a line would begin is the end of the file; it is left
    // unread so that every later call sees it too.
    if (g_reader.buffer[g_reader.pos] == 0) return 0;

    const int maxText = capacity - 3;
    int n = 0;
    while (fillBuffer(hFile)) {
        char c = g_reader.buffer[g_reader.pos];
        if (c == '\r' || c == '\n') {
            g_reader.pos++;
            g_reader.lastTerm = c;
            break;
        }
        if (c == 0) {  // ends the line; reading goes on behind it
            g_reader.pos++;
            break;
        }
        if (n == maxText) break;  // the rest comes as the next line
        buffer[n++] = c;
        g_reader.pos++;
    }
    buffer[n++] = '\r';
    buffer[n++] = '\n';
    buffer[n] = 0;
    return n;
}

// ---- tokenizer --------------------------------------------------------------

char* PDD_FirstToken(PDDCONTEXT* ctx, char* line, const char* delims) {
    if (!ctx) return nullptr;
    ctx->tokenPos = line;
    return PDD_NextToken(ctx, delims);
}

// The C runtime's string tokenizer over ctx->tokenPos: leading delimiters
// are skipped, the delimiter ending the token is overwritten and consumed.
char* PDD_NextToken(PDDCONTEXT* ctx, const char* delims) {
    if (!ctx || !ctx->tokenPos || !delims) return nullptr;
    char* s = ctx->tokenPos + std::strspn(ctx->tokenPos, delims);
    if (!*s) {
        ctx->tokenPos = s;
        return nullptr;
    }
    char* e = s + std::strcspn(s, delims);
    if (*e) {
        *e = 0;
        ctx->tokenPos = e + 1;
    } else {
        ctx->tokenPos = e;
    }
    return s;
}

// ---- value cleaning and option names ----------------------------------------

char* StripLeadingSpaces(char* s) {
    if (!s) return nullptr;
    while (isBlank(*s)) s++;
    return s;
}

char* StripTrailingSpaces(char* s) {
    if (!s) return nullptr;
    size_t n = std::strlen(s);
    while (n > 0 && isBlank(s[n - 1])) s[--n] = 0;
    return s;
}

char* StripQuotes(char* s) {
    if (!s) return nullptr;
    if (*s == '"') s++;
    size_t n = std::strlen(s);
    if (n > 0 && s[n - 1] == '"') s[n - 1] = 0;
    return s;
}

char* CleanupArgumentString(char* s) {
    if (!s) return nullptr;
    s = StripQuotes(StripTrailingSpaces(StripLeadingSpaces(s)));
    return *s ? s : nullptr;
}

char* TransString(char* token, char** translation) {
    if (translation) *translation = nullptr;
    if (!token) return nullptr;
    char* slash = std::strchr(token, '/');
    if (slash) {
        *slash = 0;
        if (translation) *translation = CleanupArgumentString(slash + 1);
    }
    return token;
}

char* OrientString(char* name) {
    if (!name) return nullptr;
    char* dot = std::strchr(name, '.');
    if (!dot) return nullptr;
    *dot = 0;
    return dot + 1;
}

int OrientValue(char* name) {
    char* suffix = OrientString(name);
    if (!suffix) return 0;
    char cut[5];
    int i = 0;
    for (; i < 4 && suffix[i]; i++) cut[i] = suffix[i];
    cut[i] = 0;
    if (PDD_StrICmp(cut, "land") == 0) return 2;
    if (PDD_StrICmp(cut, "port") == 0) return 1;
    return -1;
}

// ---- text fields --------------------------------------------------------------

void trimcrlf(PDDTEXT* t) {
    if (!t) return;
    t->text[PDD_TEXTMAX] = 0;
    size_t n = std::strcspn(t->text, "\r\n");
    t->text[n] = 0;
    t->length = (WORD)n;
}

void txtcpy(PDDTEXT* dst, const char* src) {
    if (!dst) return;
    size_t n = 0;
    if (src)
        while (n < PDD_TEXTMAX && src[n]) n++;
    if (n) std::memcpy(dst->text, src, n);
    dst->text[n] = 0;
    trimcrlf(dst);
}

int txtcmp(const PDDTEXT* a, const char* b) {
    if (!a || !b) return a == nullptr && b == nullptr ? 0 : 1;
    return std::strcmp(a->text, b);
}

int PDD_StrICmp(const char* a, const char* b) {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    for (;; a++, b++) {
        unsigned char ca = (unsigned char)foldAscii(*a), cb = (unsigned char)foldAscii(*b);
        if (ca != cb || !ca) return (int)ca - (int)cb;
    }
}

// The name widened with the ANSI code page, in a block of PDD_Alloc.
LPWSTR Str2TStr(const char* ansiName) {
    if (!ansiName) return nullptr;
    int n = MultiByteToWideChar(CP_ACP, 0, ansiName, -1, nullptr, 0);
    if (n <= 0) return nullptr;
    LPWSTR wide = (LPWSTR)PDD_Alloc((SIZE_T)n * sizeof(WCHAR));
    if (!wide) return nullptr;
    if (MultiByteToWideChar(CP_ACP, 0, ansiName, -1, wide, n) <= 0) {
        PDD_Free(wide);
        return nullptr;
    }
    wide[n - 1] = 0;
    return wide;
}
