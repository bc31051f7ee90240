// The configuration's environment entries (name and value sections) and the
// header reader built on them.
#include <cstring>

#include "config/cfginfo.h"
#include "config/devmode.h"
#include "config/modelcache.h"
#include "config/textutil.h"

namespace {

// The wide text of entry i of a locked block, bounded by its slot; its
// length through *len, NULL when the slot is broken.
const BYTE* wideEntry(const SECTINFO& s, const BYTE* base, DWORD i, int* len) {
    if (s.entrySize < 2 || (s.entrySize & 1) || i >= s.count) return nullptr;
    uint64_t end = ((uint64_t)i + 1) * s.entrySize;
    if (end > s.totalSize || end > GlobalSize(s.hSection)) return nullptr;
    const BYTE* slot = base + (uint64_t)i * s.entrySize;
    for (DWORD k = 0; k < s.entrySize / 2; k++) {
        WCHAR c;
        std::memcpy(&c, slot + 2 * k, 2);
        if (c == 0) {
            *len = (int)k;
            return slot;
        }
    }
    return nullptr;
}

CHAR toAnsi(const BYTE* slot, int k) {
    WCHAR c;
    std::memcpy(&c, slot + 2 * k, 2);
    CHAR b = '?';
    WideCharToMultiByte(CP_ACP, 0, &c, 1, &b, 1, nullptr, nullptr);
    return b;
}

}  // namespace

// Reads the attached handle as it is, but only a handle of the cache's.
LPSTR GetEnvironmentEntry(const DRVDEVMODE* pdm, LPCSTR name) {
    if (!pdm || !name || !CfgHandleUsable(pdm->hCfgInfo)) return nullptr;
    auto* cfg = static_cast<const CFGINFO*>(GlobalLock(pdm->hCfgInfo));
    if (!cfg) return nullptr;
    const SECTINFO& names = cfg->sections[SECT_ENV_NAME];
    const SECTINFO& values = cfg->sections[SECT_ENV_VALUE];
    LPSTR result = nullptr;
    const BYTE* nameBase = nullptr;
    const BYTE* valueBase = nullptr;
    if (names.hSection && values.hSection && names.count && values.count) {
        nameBase = static_cast<const BYTE*>(GlobalLock(names.hSection));
        valueBase = static_cast<const BYTE*>(GlobalLock(values.hSection));
    }
    if (nameBase && valueBase) {
        int wanted = (int)std::strlen(name);
        for (DWORD i = 0; i < names.count && i < values.count; i++) {
            int len = 0;
            const BYTE* slot = wideEntry(names, nameBase, i, &len);
            if (!slot || len != wanted) continue;
            int k = 0;
            while (k < len && toAnsi(slot, k) == name[k]) k++;
            if (k != len) continue;
            int vlen = 0;
            const BYTE* value = wideEntry(values, valueBase, i, &vlen);
            if (!value) break;
            // At most the value's entry size, terminator included.
            DWORD cap = values.entrySize;
            if ((DWORD)vlen + 1 > cap) vlen = (int)cap - 1;
            HGLOBAL h = GlobalAlloc(GHND, cap);
            auto* copy = h ? static_cast<LPSTR>(GlobalLock(h)) : nullptr;
            if (!copy) {
                if (h) GlobalFree(h);
                break;
            }
            for (int j = 0; j < vlen; j++) copy[j] = toAnsi(value, j);
            copy[vlen] = 0;
            result = copy;
            break;
        }
    }
    if (valueBase) GlobalUnlock(values.hSection);
    if (nameBase) GlobalUnlock(names.hSection);
    GlobalUnlock(pdm->hCfgInfo);
    return result;
}

void FreeEnvironmentEntry(const DRVDEVMODE* pdm, LPSTR value) {
    if (!value) return;
    HGLOBAL h = GlobalHandle(value);
    if (!h) return;
    GlobalUnlock(h);
    GlobalFree(h);
}

// Leading decimal number (blanks and a sign allowed); text that is not a
// number reads as 0, values beyond 32 bits saturate.
LONG GetEnvironmentEntryNum(const DRVDEVMODE* pdm, LPCSTR name) {
    LPSTR text = GetEnvironmentEntry(pdm, name);
    if (!text) return 0;
    LONG v = PDD_DecimalValue(text);
    FreeEnvironmentEntry(pdm, text);
    return v;
}

LONG CfgGetWMPtSizeThreshhold(const DRVDEVMODE* pdm) {
    LONG v = GetEnvironmentEntryNum(pdm, "WMarkThreshhold");
    return v == 0 ? 999 : v;
}
