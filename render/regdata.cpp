// The printer-data readers of the graphics library. The values are written
// by other programs (an installer, a plug-in, the other libraries), so a
// value is read only as far as its stored size, and tables only in whole
// rows.
#include "render/regdata.h"
#include "config/textutil.h"

#include <cstring>

#include "config/drvlib.h"

namespace {

// A decimal number at the start of [p, end); 0 when there is none.
DWORD leadingDigits(const WCHAR* p, const WCHAR* end) {
    DWORD v = 0;
    while (p < end && *p >= u'0' && *p <= u'9') {
        // v is at most 0xFFFFFF here, so the result is at most 167,772,159 and cannot wrap a
        // DWORD.
        v = v * 10 + (DWORD)(*p++ - u'0');
        if (v > 0xFFFFFFu) v = 0xFFFFFFu;  // only the low byte is ever used
    }
    return v;
}

LPBYTE newBlock(SIZE_T bytes) { return static_cast<LPBYTE>(DRVLIB_AllocBlock(bytes)); }

// Mode 3's answer: face, one space, the field's name from its third
// character, at most 31 characters in all.
LPVOID faceNameBlock(LPCWSTR face, const WCHAR* field, const WCHAR* fieldEnd) {
    // Skips one digit and the space after it: face "Arial" with field "2 Italic" gives "Arial
    // Italic". A field of two characters or fewer has an empty name, so the answer ends after the
    // space.
    const WCHAR* name = fieldEnd - field > 2 ? field + 2 : fieldEnd;
    auto* out = reinterpret_cast<WCHAR*>(newBlock(DLFONT_FACECCH * sizeof(WCHAR)));
    if (!out) return nullptr;
    size_t n = 0;
    const size_t max = DLFONT_FACECCH - 1;
    for (const WCHAR* f = face; *f && n < max; f++) out[n++] = *f;
    if (n < max) out[n++] = u' ';
    for (const WCHAR* p = name; p < fieldEnd && n < max; p++) out[n++] = *p;
    out[n] = 0;
    return out;
}

}  // namespace

// Asks for the value twice, first for its size and then for its bytes. *size is cleared first, so
// every failing return leaves it 0.
LPBYTE GetPrinterDataFromRegistry(HANDLE hPrinter, int keyIndex, DWORD* size) {
    if (size) *size = 0;
    if (keyIndex < 0 || keyIndex >= REGKEY_ROWS) return nullptr;
    LPWSTR name = const_cast<LPWSTR>(RegKeys[keyIndex]);
    DWORD type = 0, needed = 0;
    // With no buffer a stored value is expected to answer with an error such as ERROR_MORE_DATA,
    // so r is not compared with success; needed decides.
    DWORD r = GetPrinterDataW(hPrinter, name, &type, nullptr, 0, &needed);
    if (r == ERROR_INVALID_NAME || r == ERROR_FILE_NOT_FOUND) return nullptr;
    // A value of no bytes holds nothing to read.
    if (needed == 0) return nullptr;
    LPBYTE block = newBlock(needed);
    if (!block) return nullptr;
    DWORD got = 0;
    // The value can change between the two calls: if it grew, this call fails; if it shrank, got
    // is the size to report, not needed.
    if (GetPrinterDataW(hPrinter, name, &type, block, needed, &got) != ERROR_SUCCESS || got == 0 || got > needed) {
        DRVLIB_FreeBlock(block);
        return nullptr;
    }
    if (size) *size = got;
    return block;
}

LPBYTE CurrentTrueTypeSubstTable(HANDLE hPrinter, DWORD* size) {
    return GetPrinterDataFromRegistry(hPrinter, REGKEY_TTSUBSTTABLE, size);
}

LPWSTR FindTrueTypeSubst(LPBYTE table, LPCWSTR face, DWORD tableBytes) {
    if (!table || !face) return nullptr;
    // The division drops a partial last row: 300 bytes in rows of 128 give 2 rows.
    const DWORD rows = tableBytes / TTSUBST_ROWBYTES;
    for (DWORD i = 0; i < rows; i++) {
        auto* host = reinterpret_cast<WCHAR*>(table + (size_t)i * TTSUBST_ROWBYTES);
        WCHAR* device = host + TTSUBST_FACECCH;
        if (!host[0]) break;
        size_t k = 0;
        while (k < TTSUBST_FACECCH && host[k] == face[k] && face[k]) k++;
        // Equal in the first 32 characters: both end together, or both go on.
        bool equal = k == TTSUBST_FACECCH || host[k] == face[k];
        if (!equal) continue;
        if (wideLen(device, TTSUBST_FACECCH) == TTSUBST_FACECCH) device[TTSUBST_FACECCH - 1] = 0;
        return device;
    }
    return nullptr;
}

LPBYTE CurrentDLFontTable(HANDLE hPrinter, DWORD* size) {
    return GetPrinterDataFromRegistry(hPrinter, REGKEY_DLFONTS, size);
}

LPVOID FindDLFont(LPBYTE table, int mode, LPCWSTR face, DWORD styleMask, DWORD tableBytes) {
    if (!table || !face || mode < DLFONT_ROW || mode > DLFONT_FACENAME) return nullptr;
    const size_t faceLen = (size_t)lstrlenW(face);
    // The 64-bit offset keeps the sum from wrapping for a tableBytes near the DWORD limit. With
    // 600 bytes the rows at 0 and 284 are read; one at 568 would end at 852, so it is left out.
    for (uint64_t at = 0; at + DLFONT_ROWBYTES <= tableBytes; at += DLFONT_ROWBYTES) {
        auto* row = reinterpret_cast<WCHAR*>(table + at);
        size_t len = wideLen(row, DLFONT_ROWCCH);
        if (len == DLFONT_ROWCCH) {
            row[DLFONT_ROWCCH - 1] = 0;
            len = DLFONT_ROWCCH - 1;
        }
        // len stands for "no colon". The search runs backwards, so a face may itself hold colons:
        // "A:B:1 Bold" has the face "A:B".
        size_t colon = len;
        for (size_t k = len; k-- > 0;)
            if (row[k] == u':') {
                colon = k;
                break;
            }
        // The lengths are compared first, which keeps memcmp inside the row and stops a face from
        // matching on a mere prefix.
        if (colon == len || colon != faceLen || std::memcmp(row, face, faceLen * sizeof(WCHAR)) != 0) continue;

        WCHAR* fields = row + colon + 1;
        const WCHAR* end = row + len;
        if (mode == DLFONT_ROW) return row;
        if (mode == DLFONT_FIELDS) return fields;
        BYTE styles = 0;
        // For the fields "0 Regular;1 Bold;2 Italic", mode 2 gives 0 | 1 | 2 = 3, and mode 3 with
        // mask 2 passes over the first two and names "Italic". A field numbered 0 never matches a
        // mask. f may equal end, where an empty last field counts as 0.
        for (const WCHAR* f = fields; f <= end;) {
            const WCHAR* fieldEnd = f;
            while (fieldEnd < end && *fieldEnd != u';') fieldEnd++;
            DWORD number = leadingDigits(f, fieldEnd);
            if (mode == DLFONT_FACENAME && (number & styleMask & 0xFFu)) return faceNameBlock(face, f, fieldEnd);
            styles |= (BYTE)number;
            f = fieldEnd + 1;
        }
        // The first row with this face decides; later rows with the same face are not tried.
        if (mode == DLFONT_FACENAME) return nullptr;
        LPBYTE out = newBlock(1);
        if (out) out[0] = styles;
        return out;
    }
    return nullptr;
}

// A stored 0 and a missing value look the same to the caller.
BYTE GetByteFromRegistry(HANDLE hPrinter, int keyIndex) {
    DWORD size = 0;
    LPBYTE value = GetPrinterDataFromRegistry(hPrinter, keyIndex, &size);
    if (!value) return 0;
    BYTE b = value[0];
    DRVLIB_FreeBlock(value);
    return b;
}

BYTE GetDraftFlag(HANDLE hPrinter) { return GetByteFromRegistry(hPrinter, REGKEY_DRAFTMODE); }

LPWSTR RegGetPortName(HANDLE hPrinter, DWORD* size) {
    DWORD bytes = 0;
    LPBYTE value = GetPrinterDataFromRegistry(hPrinter, REGKEY_OLDPORT, &bytes);
    if (size) *size = 0;
    if (!value) return nullptr;
    const DWORD chars = bytes / sizeof(WCHAR);
    auto* name = reinterpret_cast<LPWSTR>(newBlock(((SIZE_T)chars + 1) * sizeof(WCHAR)));
    if (name) {
        std::memcpy(name, value, (size_t)chars * sizeof(WCHAR));
        // The block has one unit more than chars, so this index is valid even when the value holds
        // no terminator. An odd last byte is not copied: 7 bytes give 3 characters, while *size
        // still reports 7.
        name[wideLen(name, chars)] = 0;
        if (size) *size = bytes;
    }
    DRVLIB_FreeBlock(value);
    return name;
}
