// Custom driver halftone matrices: "CustomDriverDither name: height width
// cells...", the one keyword whose values may go on over following lines.
#include <string.h>

#include "config/pdd.h"

#define HT_FAIL(ctx, code) PDD_HandleError((ctx), (code), "pdd_ht.cpp", __LINE__)

// Matrices larger than this are refused; the halftoning builds its tiles
// from at most 256 by 256 cells.
#define HT_MAXSIDE 256

DWORD xlatehex(char c, BOOL* error) {
    if (c >= '0' && c <= '9') return (DWORD)(c - '0');
    if (c >= 'A' && c <= 'F') return (DWORD)(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return (DWORD)(c - 'a' + 10);
    if (error) *error = TRUE;
    return 0;
}

DWORD hextoi(const char* digits, BOOL* error) {
    BOOL bad = FALSE;
    size_t n = digits ? strlen(digits) : 0;
    if (n == 0 || n > 8) bad = TRUE;
    DWORD v = 0;
    for (size_t i = 0; !bad && i < n; i++) v = (v << 4) | xlatehex(digits[i], &bad);
    if (error) *error = bad;
    return bad ? 0 : v;
}

// One number of the matrix: "0x" (either case) starts hexadecimal digits,
// anything else is read as a decimal number.
static LONGLONG ReadCellNumber(const char* token, BOOL* error) {
    *error = FALSE;
    if (token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) return (LONGLONG)hextoi(token + 2, error);
    return PDD_DecimalValue(token);
}

void PDD_FreeHalftoneDescriptor(HTDESCRIPTOR* ht) {
    if (!ht) return;
    if (ht->cells) PDD_Free(ht->cells);
    PDD_Free(ht);
}

int CustomDriverDither(PDDCONTEXT* ctx, char*) {
    char* name = PDD_NextToken(ctx, PDD_DELIM_COLON);
    OPTLIST* list = &ctx->driverHalftones;
    LISTENTRY* entry = name ? GetOrAddListEntry(name, &list->first, &list->count) : NULL;
    if (!entry) return HT_FAIL(ctx, PDD_ERR_SYNTAX);

    LONGLONG height = 0, width = 0;
    int numbers = 0;  // numbers read so far: height, width, then the cells
    HTDESCRIPTOR* ht = NULL;
    LONGLONG stored = 0, total = 0;

    char line[1024];
    char* pos = NULL;  // position in a continuation line; none while on the keyword line
    for (;;) {
        char* token = pos ? PDD_SubToken(&pos, PDD_DELIM_BLANK) : PDD_NextToken(ctx, PDD_DELIM_BLANK);
        if (!token) {
            // The matrix goes on over the next line; a keyword line there
            // means it was cut short, and that line is used up.
            int got = _lgets(line, (int)sizeof line, ctx->hFile);
            if (got <= 0) return HT_FAIL(ctx, PDD_ERR_HALFTONE);
            ctx->lineNumber++;
            if (line[0] == '*') return HT_FAIL(ctx, PDD_ERR_HALFTONE);
            line[sizeof line - 1] = '\0';
            pos = line;
            continue;
        }
        BOOL bad = FALSE;
        LONGLONG v = ReadCellNumber(token, &bad);
        if (bad) return HT_FAIL(ctx, PDD_ERR_HALFTONE);

        if (numbers < 2) {
            // The sizes come from the file: refuse empty and oversized
            // matrices before anything is allocated from them.
            if (v <= 0 || v > HT_MAXSIDE) return HT_FAIL(ctx, PDD_ERR_HALFTONE);
            if (numbers++ == 0) {
                height = v;
                continue;
            }
            width = v;
            total = height * width;
            HTDESCRIPTOR* fresh = (HTDESCRIPTOR*)PDD_Alloc(sizeof(HTDESCRIPTOR));
            if (!fresh) return HT_FAIL(ctx, PDD_ERR_MEMORY);
            fresh->cells = (BYTE*)PDD_Alloc((SIZE_T)total);
            if (!fresh->cells) {
                PDD_Free(fresh);
                return HT_FAIL(ctx, PDD_ERR_MEMORY);
            }
            fresh->width = (LONG)width;
            fresh->height = (LONG)height;
            PDD_FreeHalftoneDescriptor((HTDESCRIPTOR*)entry->attached);
            entry->attached = fresh;
            ht = fresh;
            continue;
        }

        ht->cells[stored++] = (BYTE)((ULONGLONG)v & 0xFF);
        if (stored == total) return 0;  // anything after the last cell is ignored
    }
}
