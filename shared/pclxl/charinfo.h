// One glyph of a text batch, as the downloaded-font code fills it and the
// Text operator sends its code. A run-time record, never stored.
#pragma once

#include "winapi.h"

struct _CHARMIX;
struct _GLYPHPOS;

typedef struct _CHARINFO {
    WCHAR character;              // from the string object's characters
    WORD width;                   // from a caller's width list; 0 here
    SHORT advance;
    WORD code;                    // device character byte or downloaded block code
    struct _CHARMIX* charMix;
    DWORD spare;                  // first record: the buffer's size in bytes
    const struct _GLYPHPOS* glyphPos;
} CHARINFO, *PCHARINFO;
