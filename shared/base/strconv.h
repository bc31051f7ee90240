// Wide/ANSI string helpers (ANSI = the system code page, single-byte, so a
// character converts to one byte). None of them writes into its input or
// reads past the input's terminator.
#pragma once

#include "winapi.h"

// The whole string with its terminator; the output must have room for it.
// The characters written, terminator included.
int strcpy2WChar(LPWSTR out, LPCSTR in);
// At most n - 1 characters and a terminator into n positions; the
// characters converted. Nothing for n < 1.
int strncpy2WChar(LPWSTR out, LPCSTR in, int n);
// Converts up to n bytes of the input, stopping at its terminator (n < 1:
// its length + 1), into n positions; the rest of the n positions, the last
// one always among them, are zeros. The characters converted.
int CopyStr2Unicode(LPWSTR out, LPCSTR in, int n);
// The string with its terminator, at most n characters when n > 0 (the
// last converted position then holds the terminator); the bytes written.
int CopyUnicode2Str(LPSTR out, LPCWSTR in, int n);
// At most `characters` characters (all when characters < 1) into at most
// bytes - 1 bytes, terminated after them; the bytes before the terminator.
// Nothing for bytes < 1.
int CopyUnicode2StrEx(LPSTR out, LPCWSTR in, int characters, int bytes);
// The part after the last backslash (the whole path without one).
LPCSTR StripDirPrefixA(LPCSTR path);
LPCWSTR StripDirPrefixW(LPCWSTR path);
// At most n - 1 characters, then zeros up to the n-th position; nothing for
// n < 1.
void CopyStringA(LPSTR out, LPCSTR in, int n);
void CopyStringW(LPWSTR out, LPCWSTR in, int n);
