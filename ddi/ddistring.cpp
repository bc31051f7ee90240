// The string items of the keyed API. Each accessor answers a character
// count under the string buffer protocol; the record's own texts and the
// configuration's sections follow the section string rule (truncated and
// terminated in a short buffer), the port name, the driver version and the
// description's path are written whole or not at all.
#include <cstring>

#include "config/drvlib.h"
#include "config/textutil.h"
#include "config/pddcache.h"
#include "ddi/ddi.h"
#include "wnet.h"

namespace {

constexpr int kPortNameCch = 260;  // PortName and UNCName: one path each
constexpr int kPathCch = 2048;
constexpr int kLongPathAnswer = 260;  // a size query of the description's path
constexpr DWORD kLongNameCch[] = {512, 32768};

// The section string rule for a wide text of known length: capacity 0 asks
// for the length; otherwise at most capacity - 1 characters and a
// terminator. An empty text answers 0.
int copyTruncated(const WCHAR* text, size_t len, LPWSTR buffer, int capacity) {
    if (len == 0 || capacity < 0) return 0;
    if (capacity == 0) return (int)len + 1;
    if (!buffer) return 0;
    size_t n = len < (size_t)capacity - 1 ? len : (size_t)capacity - 1;
    std::memcpy(buffer, text, n * sizeof(WCHAR));
    buffer[n] = 0;
    return (int)n + 1;
}

// The whole text and its terminator, or nothing when the buffer is shorter;
// the answer is always the length needed, so a short buffer fails.
int copyWhole(const WCHAR* text, size_t len, LPWSTR buffer, int capacity) {
    if (capacity > 0 && buffer && len + 1 <= (size_t)capacity) {
        std::memcpy(buffer, text, len * sizeof(WCHAR));
        buffer[len] = 0;
    }
    return (int)len + 1;
}

// The printer's level-5 information; name points into the block.
struct PortInfo {
    LPBYTE block = nullptr;
    const WCHAR* name = nullptr;
    size_t len = 0;
    ~PortInfo() { DRVLIB_FreeBlock(block); }
};

bool readPort(HANDLE hPrinter, PortInfo* out) {
    DWORD needed = 0;
    GetPrinterW(hPrinter, 5, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_5W)) return false;
    out->block = static_cast<LPBYTE>(DRVLIB_AllocBlock(needed));
    if (!out->block || !GetPrinterW(hPrinter, 5, out->block, needed, &needed)) return false;
    auto* info = reinterpret_cast<const PRINTER_INFO_5W*>(out->block);
    const BYTE* p = reinterpret_cast<const BYTE*>(info->pPortName);
    // The spooler's strings lie behind the record, inside the block.
    if (!p || p < out->block || p >= out->block + needed) return false;
    out->name = info->pPortName;
    out->len = wideLen(out->name, (size_t)(out->block + needed - p) / sizeof(WCHAR));
    return true;
}

// The description's path, or its file name: written whole and answered
// without the terminator; a buffer that cannot hold it gets nothing and the
// answer is the size it needs, which fails the request.
int pddPath(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, bool nameOnly) {
    if (!pdm) return 0;
    if (capacity <= 0 || !buffer) return kLongPathAnswer;
    WCHAR path[kPathCch];
    if (!GetCfgFileName(pdm->hPrinter, nullptr, path, kPathCch)) return 0;
    const WCHAR* text = path;
    if (nameOnly)
        for (const WCHAR* c = path; *c; c++)
            if (*c == u'\\' || *c == u'/') text = c + 1;
    size_t len = wideLen(text, kPathCch);
    if (len + 1 > (size_t)capacity) return (int)len + 1;
    std::memcpy(buffer, text, (len + 1) * sizeof(WCHAR));
    return (int)len;
}

}  // namespace

int DDIGetCallerName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity) { return 0; }

// The long name when one is attached, else dmDeviceName, which holds no
// terminator when it has all 32 characters.
int DDIGetDeviceName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity) {
    if (!pdm) return 0;
    if (pdm->longPrinterName) {
        WCHAR small[kLongNameCch[0]];
        if (ENV_GetLongPrinterName(pdm, small, kLongNameCch[0]))
            return copyTruncated(small, wideLen(small, kLongNameCch[0]), buffer, capacity);
        auto* big = static_cast<WCHAR*>(DRVLIB_AllocBlock(kLongNameCch[1] * sizeof(WCHAR)));
        if (big && ENV_GetLongPrinterName(pdm, big, kLongNameCch[1])) {
            int n = copyTruncated(big, wideLen(big, kLongNameCch[1]), buffer, capacity);
            DRVLIB_FreeBlock(big);
            return n;
        }
        DRVLIB_FreeBlock(big);
    }
    return copyTruncated(pdm->dm.dmDeviceName, wideLen(pdm->dm.dmDeviceName, CCHDEVICENAME), buffer, capacity);
}

int DDIGetPlugInName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity) {
    return DDICfgString(pdm, FALSE, buffer, capacity, 0, SECT_PLUGIN);
}

int DDIGetCfgModelName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity) {
    return DDICfgString(pdm, TRUE, buffer, capacity, 0, SECT_PRODUCT);
}

int DDIGetPDDVersion(DRVDEVMODE* pdm, LPWSTR buffer, int capacity) {
    return DDICfgString(pdm, TRUE, buffer, capacity, 0, SECT_FILEVERSION);
}

// modelName holds at most 64 characters and no terminator when full.
int DDIGetModelName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity) {
    if (!pdm) return 0;
    CHAR name[sizeof pdm->modelName + 1];
    size_t n = strnlen(pdm->modelName, sizeof pdm->modelName);
    std::memcpy(name, pdm->modelName, n);
    name[n] = 0;
    return GetStringA2W(name, buffer, capacity);
}

// hJobName is the handle of a block holding the wide name; the name is read
// only as far as the block reaches.
int DDIGetJobName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity) {
    if (!pdm || !pdm->hJobName) return 0;
    HGLOBAL h = pdm->hJobName;
    SIZE_T chars = GlobalSize(h) / sizeof(WCHAR);
    if (chars == 0) return 0;
    auto* name = static_cast<const WCHAR*>(GlobalLock(h));
    if (!name) return 0;
    int n = copyTruncated(name, wideLen(name, chars), buffer, capacity);
    GlobalUnlock(h);
    return n;
}

int DDIGetDevicePort(DRVDEVMODE* pdm, LPWSTR buffer, int capacity) {
    if (!pdm) return 0;
    PortInfo port;
    if (!readPort(pdm->hPrinter, &port)) return 0;
    return copyWhole(port.name, port.len, buffer, capacity);
}

int DDIGetUNCName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity) {
    if (!pdm || capacity < 0) return 0;
    // A 16-bit capacity: a larger one is held at the largest, never cut to a
    // size query that would leave the caller's buffer unwritten.
    DWORD cap = capacity > 0xFFFF ? 0xFFFF : (DWORD)capacity;
    if (cap && IsBadWritePtr(buffer, (UINT_PTR)cap * sizeof(WCHAR))) return 0;

    WCHAR PortName[kPortNameCch];
    {
        PortInfo port;
        if (!readPort(pdm->hPrinter, &port)) return 0;
        // A pooled printer's port list can outgrow the buffer; such a list
        // names no single device to resolve.
        if (port.len >= (size_t)kPortNameCch) return 0;
        std::memcpy(PortName, port.name, port.len * sizeof(WCHAR));
        PortName[port.len] = 0;
    }
    if (PortName[0] == u'\\' && PortName[1] == u'\\')
        return copyWhole(PortName, wideLen(PortName, kPortNameCch), buffer, (int)cap);
    if (cap) {
        DWORD length = cap;
        if (WNetGetConnectionW(PortName, buffer, &length) != NO_ERROR) return 0;
        return (int)wideLen(buffer, cap) + 1;
    }
    WCHAR UNCName[kPortNameCch];
    DWORD length = kPortNameCch;
    if (WNetGetConnectionW(PortName, UNCName, &length) != NO_ERROR) return 0;
    return (int)wideLen(UNCName, kPortNameCch) + 1;
}

int FillVersionString(DRVDEVMODE* pdm, LPWSTR buffer, int capacity) {
    if (!pdm) return 0;
    WCHAR text[32];
    int len = wsprintfW(text, u"%d.%d.%04d", (int)pdm->versionMajor, (int)pdm->versionMinor, (int)pdm->versionBuild);
    if (len <= 0) return 0;
    return copyWhole(text, (size_t)len, buffer, capacity);
}

int DDIGetPDDName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity) { return pddPath(pdm, buffer, capacity, true); }

int DDIGetPDDPath(DRVDEVMODE* pdm, LPWSTR buffer, int capacity) { return pddPath(pdm, buffer, capacity, false); }
