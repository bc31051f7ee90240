// Spooler helpers: the Windows version, printer and driver information at
// the levels the version has, printer-data values and the printer's name,
// port and data file.
#include "config/drvlib.h"

#include <atomic>
#include <cstring>

// Printer-data value names, picked by row number in SavePrinterDataToRegistry. The order must
// match the row constants such as REGKEY_OLDPORT; moving a row would store data under another
// name.
const WCHAR RegKeys[REGKEY_ROWS][40] = {
    u"TTSubstTable", u"DraftMode", u"DLFonts",  u"OldPort",  u"WritePDLComment", u"Bitmap",  u"Text",
    u"Polygon",      u"Polyline",  u"Scan",     u"Rect",     u"Ellipse",         u"Arcs",    u"Realize",
    u"Escapes",      u"Reset",     u"Devmode",  u"Misc",     u"Nocliprect",      u"Page",    u"Font",
    u"Band",         u"Pattern",   u"Entry",    u"Oemcall",  u"Prnprop",         u"Docprop", u"Install",
    u"Devcaps",      u"Fontsub",   u"Query",    u"Funcs",    u"Init",            u"Verbose", u"Verify",
    u"GradientFill",
};
// 36 rows of 40 two-byte characters. Changing the number of rows, their width or the size of WCHAR
// stops the build here.
static_assert(sizeof(RegKeys) == 36 * 80);

namespace {

// Entry n non-zero: information level n may be asked for.
const BYTE W95_32_ValidInfoLevels[6] = {0, 1, 1, 0, 0, 1};
// Also serves as the driver-info table for Windows 95, 98 and NT 4 in DRVLIB_GetPrinterDriver, so
// a change here affects both queries.
const BYTE NT4_UM_ValidInfoLevels[8] = {0, 1, 1, 1, 1, 1, 0, 1};
const BYTE WIN_2K_ValidInfoLevels[10] = {0, 1, 1, 1, 1, 1, 0, 1, 1, 1};
const BYTE WIN_2K_ValidDriverInfoLevels[7] = {0, 1, 1, 1, 1, 1, 1};

// A level table with its highest level, published as one pointer: a thread
// that finds the pointer set always sees the whole table, never a table
// whose maximum has not been stored yet.
struct InfoLevels {
    // Indexed directly by level; max is the last index, one less than the table's length, and must
    // be checked before indexing.
    const BYTE* valid;
    DWORD max;
};
const InfoLevels W95_32_Levels = {W95_32_ValidInfoLevels, 5};
const InfoLevels NT4_UM_Levels = {NT4_UM_ValidInfoLevels, 7};
const InfoLevels WIN_2K_Levels = {WIN_2K_ValidInfoLevels, 9};

// Chosen by the first DRVLIB_GetPrinter and kept for the process; no lock.
std::atomic<const InfoLevels*> Valid_Info_Levels{nullptr};

// One static record per writer that reopens the printer for writing.
PRINTER_DEFAULTSW PortNameDefaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};

// The size the spooler needs: the first non-zero answer of three probes (no
// buffer; a buffer of size 0; a 4-byte buffer), then the call into a new
// block of that size.
template <typename Call>
LPBYTE fetchInfo(Call call) {
    BYTE dummy[4] = {0, 0, 0, 0};
    DWORD needed = 0;
    // The results of the probes are ignored, since a call without enough room is expected to fail;
    // only the size left in needed counts.
    call(nullptr, 0, &needed);
    if (needed == 0) call(dummy, 0, &needed);
    if (needed == 0) call(dummy, 4, &needed);
    if (needed == 0) return nullptr;
    // On success the caller owns this block and releases it with DRVLIB_FreeBlock. The strings of
    // a spooler structure lie in the same block, so they must be copied or used before it is
    // freed.
    LPBYTE block = (LPBYTE)DRVLIB_AllocBlock(needed);
    if (!block) return nullptr;
    if (!call(block, needed, &needed)) {
        DRVLIB_FreeBlock(block);
        return nullptr;
    }
    return block;
}

// Copies all of the text or none of it: with cch 4, "abc" fits with its terminator, while "abcd"
// leaves an empty string and returns FALSE. cch must be at least 1, because the failure path
// writes buffer[0]; both callers check that.
BOOL copyWhole(LPCWSTR text, LPWSTR buffer, DWORD cch) {
    DWORD n = (DWORD)lstrlenW(text);
    if (n >= cch) {
        buffer[0] = 0;
        return FALSE;
    }
    std::memcpy(buffer, text, (n + 1) * sizeof(WCHAR));
    return TRUE;
}

}  // namespace

WINVERSION DRVLIB_GetWindowsVersion(void) {
    OSVERSIONINFOA vi;
    std::memset(&vi, 0, sizeof vi);
    // GetVersionExA needs the structure's size filled in before the call.
    vi.dwOSVersionInfoSize = sizeof vi;
    if (!GetVersionExA(&vi)) return WINVERSION_OTHER;
    // Major version in the high word, minor in the low word: 5.1 becomes 0x50001 and 4.10 becomes
    // 0x4000A. The matches below are exact, so a version not listed gives WINVERSION_OTHER.
    DWORD ver = (vi.dwMajorVersion << 16) | (vi.dwMinorVersion & 0xFFFF);
    switch (vi.dwPlatformId) {
    case VER_PLATFORM_WIN32s: return WINVERSION_WIN32S;
    case VER_PLATFORM_WIN32_WINDOWS:
        if (ver == 0x40000) return WINVERSION_WIN95;
        if (ver == 0x4000A) return WINVERSION_WIN98;
        if (ver == 0x4005A) return WINVERSION_WINME;
        return WINVERSION_OTHER;
    case VER_PLATFORM_WIN32_NT:
        if (ver == 0x30033) return WINVERSION_NT351;
        if (ver == 0x40000) return WINVERSION_NT4;
        if (ver == 0x50000) return WINVERSION_WIN2000;
        if (ver == 0x50001) return WINVERSION_WINXP;
        if (ver == 0x50002) return WINVERSION_WIN2003;
        return WINVERSION_OTHER;
    default: return WINVERSION_OTHER;
    }
}

void* DRVLIB_AllocBlock(SIZE_T bytes) {
    // GHND asks for movable, zero-filled memory, so the block must be locked to get a pointer.
    // Callers see only that pointer.
    HGLOBAL h = GlobalAlloc(GHND, bytes);
    if (!h) return nullptr;
    void* p = GlobalLock(h);
    if (!p) GlobalFree(h);
    return p;
}

void DRVLIB_FreeBlock(void* block) {
    if (!block) return;
    // The handle was not kept by DRVLIB_AllocBlock, so it is recovered from the pointer. The block
    // must therefore be one that DRVLIB_AllocBlock returned.
    HGLOBAL h = GlobalHandle(block);
    GlobalUnlock(h);
    GlobalFree(h);
}

// Makes the next DRVLIB_GetPrinter look up the Windows version and choose a table again.
void DRVLIB_ResetInfoLevels(void) { Valid_Info_Levels.store(nullptr, std::memory_order_release); }

LPBYTE DRVLIB_GetPrinter(HANDLE hPrinter, DWORD level) {
    // The acquire pairs with the release store below, and the tables are constant, so no lock is
    // needed.
    const InfoLevels* levels = Valid_Info_Levels.load(std::memory_order_acquire);
    if (!levels) {
        switch (DRVLIB_GetWindowsVersion()) {
        case WINVERSION_WIN95:
        case WINVERSION_WIN98: levels = &W95_32_Levels; break;
        case WINVERSION_NT351:
        case WINVERSION_NT4: levels = &NT4_UM_Levels; break;
        case WINVERSION_WIN2000:
        case WINVERSION_WINXP:
        case WINVERSION_WIN2003: levels = &WIN_2K_Levels; break;
        // Nothing is stored for a version without a table, so the next call asks for the version
        // again.
        default: return nullptr;
        }
        // Racing first callers all store a complete table of the same version.
        Valid_Info_Levels.store(levels, std::memory_order_release);
    }
    // The range test comes before the table is indexed. On NT 4, level 6 is refused by its zero
    // entry and level 8 by the maximum.
    if (level == 0 || level > levels->max || !levels->valid[level]) return nullptr;
    return fetchInfo([&](LPBYTE buf, DWORD cb, LPDWORD needed) {
        return GetPrinterW(hPrinter, level, buf, cb, needed);
    });
}

LPBYTE DRVLIB_GetPrinterDriver(HANDLE hPrinter, DWORD level) {
    const BYTE* levels;
    DWORD maxLevel;
    // Unlike DRVLIB_GetPrinter, this looks up the version on each call and caches nothing. NT 3.51
    // has no case here and gets null.
    switch (DRVLIB_GetWindowsVersion()) {
    case WINVERSION_WIN95:
    case WINVERSION_WIN98:
    case WINVERSION_NT4:
        levels = NT4_UM_ValidInfoLevels;
        maxLevel = 7;
        break;
    case WINVERSION_WIN2000:
    case WINVERSION_WINXP:
    case WINVERSION_WIN2003:
        levels = WIN_2K_ValidDriverInfoLevels;
        maxLevel = 6;
        break;
    default: return nullptr;
    }
    if (level == 0 || level > maxLevel || !levels[level]) return nullptr;
    return fetchInfo([&](LPBYTE buf, DWORD cb, LPDWORD needed) {
        return GetPrinterDriverW(hPrinter, nullptr, level, buf, cb, needed);
    });
}

LPBYTE DRVLIB_GetPrinterData(HANDLE hPrinter, LPCWSTR name, LPDWORD type, LPDWORD size) {
    DWORD localType, localSize;
    if (!type) type = &localType;
    if (!size) size = &localSize;
    *type = 0;
    *size = 0;
    if (!hPrinter || !name || !*name) return nullptr;
    DWORD needed = 0;
    // Asks for the size only. Any of the three result codes below is accepted as long as a size
    // came back; a value of zero length returns null just like a failure.
    DWORD r = GetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), type, nullptr, 0, &needed);
    if ((r == ERROR_SUCCESS || r == ERROR_INSUFFICIENT_BUFFER || r == ERROR_MORE_DATA) && needed != 0) {
        *size = needed;
        LPBYTE block = (LPBYTE)DRVLIB_AllocBlock(needed);
        if (block) {
            // The caller owns the returned block. If this second read fails, the block is freed
            // and type and size go back to 0, so they are non-zero only along with data.
            if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), type, block, needed, &needed) == ERROR_SUCCESS)
                return block;
            DRVLIB_FreeBlock(block);
        }
    }
    *size = 0;
    *type = 0;
    return nullptr;
}

// Reads the stored value back first and writes only when its type, size or
// bytes differ; the read-back is an optimisation, so any failure of it just
// leads to the write.
DWORD NTSetPrinterData(HANDLE hPrinter, LPCWSTR name, DWORD type, const BYTE* data, DWORD size) {
    BYTE local[100];
    // Up to 99 bytes use the stack buffer; 100 or more use an allocated block, which must be freed
    // on both ways out.
    LPBYTE readBack = size < sizeof local ? local : (LPBYTE)DRVLIB_AllocBlock(size);
    if (readBack && data) {
        DWORD storedType = 0, needed = 0;
        // A stored value longer than size does not return ERROR_SUCCESS, so it counts as different
        // and is overwritten. A size of 0 never passes the needed != 0 test and always goes to the
        // write.
        DWORD r = GetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), &storedType, readBack, size, &needed);
        if (r == ERROR_SUCCESS && needed != 0 && needed == size && storedType == type &&
            std::memcmp(readBack, data, size) == 0) {
            if (readBack != local) DRVLIB_FreeBlock(readBack);
            return ERROR_SUCCESS;
        }
    }
    if (readBack && readBack != local) DRVLIB_FreeBlock(readBack);
    return SetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), type, const_cast<LPBYTE>(data), size);
}

DWORD DRVLIB_SetPrinterData(HANDLE hPrinter, LPCWSTR name, DWORD type, const BYTE* data, DWORD size) {
    return NTSetPrinterData(hPrinter, name, type, data, size);
}

DWORD NTGetPrinterData(HANDLE hPrinter, LPCWSTR name, LPDWORD type, LPBYTE buffer, DWORD size, LPDWORD needed) {
    return GetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), type, buffer, size, needed);
}

BOOL SavePrinterDataToRegistry(HANDLE hPrinter, const BYTE* data, DWORD size, int row) {
    // Keeps row inside RegKeys; REGKEY_ROWS itself is already out of range.
    if (row < 0 || row >= REGKEY_ROWS) return 0;
    // Turns the status code into 1 or 0. A value already stored unchanged also counts as success.
    return DRVLIB_SetPrinterData(hPrinter, RegKeys[row], REG_BINARY, data, size) == ERROR_SUCCESS ? 1 : 0;
}

BOOL GetPrinterName(HANDLE hPrinter, LPWSTR buffer, DWORD cch) {
    if (!buffer || cch == 0) return FALSE;
    buffer[0] = 0;
    BOOL ok = FALSE;
    // Level 5 is tried only when level 2 returns no block. A level 2 record whose name is missing
    // or too long ends in FALSE with an empty buffer.
    if (auto* p2 = (PRINTER_INFO_2W*)DRVLIB_GetPrinter(hPrinter, 2)) {
        ok = p2->pPrinterName && copyWhole(p2->pPrinterName, buffer, cch);
        DRVLIB_FreeBlock(p2);
    } else if (auto* p5 = (PRINTER_INFO_5W*)DRVLIB_GetPrinter(hPrinter, 5)) {
        ok = p5->pPrinterName && copyWhole(p5->pPrinterName, buffer, cch);
        DRVLIB_FreeBlock(p5);
    }
    return ok;
}

BOOL GetPrinterDriverDataFile(HANDLE hPrinter, LPWSTR buffer, DWORD cch) {
    if (!buffer || cch == 0) return FALSE;
    buffer[0] = 0;
    DWORD needed = 0;
    // Calls the spooler directly, so this works on Windows versions for which
    // DRVLIB_GetPrinterDriver has no level table.
    GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &needed);
    if (needed == 0) return FALSE;
    auto* info = (DRIVER_INFO_2W*)DRVLIB_AllocBlock(needed);
    if (!info) return FALSE;
    BOOL r = GetPrinterDriverW(hPrinter, nullptr, 2, (LPBYTE)info, needed, &needed);
    // A driver without a data file gives an empty string and success. The copy is made before the
    // block holding the name is freed.
    if (r) r = copyWhole(info->pDataFile ? info->pDataFile : u"", buffer, cch);
    DRVLIB_FreeBlock(info);
    return r;
}

BOOL RegSavePortName(HANDLE hPrinter) {
    auto* p5 = (PRINTER_INFO_5W*)DRVLIB_GetPrinter(hPrinter, 5);
    if (!p5) return 0;
    BOOL result = 0;
    WCHAR name[MAX_PATH];
    HANDLE hWrite = 0;
    // The caller's handle is used only for reading; the write goes through a second handle opened
    // by name with the access in PortNameDefaults. The name must be fetched first, as && ensures.
    if (GetPrinterName(hPrinter, name, MAX_PATH) && OpenPrinterW(name, &hWrite, &PortNameDefaults)) {
        LPCWSTR port = p5->pPortName ? p5->pPortName : u"";
        // The size is in bytes and leaves out the terminator: "LPT1:" is stored as 10 bytes, so a
        // reader has to add its own ending zero.
        result = SavePrinterDataToRegistry(hWrite, (const BYTE*)port, (DWORD)lstrlenW(port) * sizeof(WCHAR),
                                           REGKEY_OLDPORT);
        ClosePrinter(hWrite);
    }
    // Freed only after the save, because port may point into this block.
    DRVLIB_FreeBlock(p5);
    return result;
}

DWORD PickDefaultHTPatSize(DWORD xdpi, DWORD ydpi, BOOL smaller) {
    // The coarser axis decides: 600 x 1200 is treated as 600, which falls in the 400 to 899 band
    // and gives 7, or 5 when smaller is set. Below 180 the results are 3 and 1.
    DWORD dpi = xdpi < ydpi ? xdpi : ydpi;
    DWORD code = dpi >= 2400 ? 15 : dpi >= 1800 ? 13 : dpi >= 1200 ? 11 : dpi >= 900 ? 9 : dpi >= 400 ? 7
                 : dpi >= 180 ? 5 : 3;
    if (smaller) code -= 2;
    if (code > 15) code = 17;
    return code;
}
