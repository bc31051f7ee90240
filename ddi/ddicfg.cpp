// Reading the configuration attached to a record, for the keyed accessors.
// Each read locks the attached header only when it is the model cache's own
// handle (CfgLockAttached), checks every index and size against the
// section's block, and never loads a configuration.
#include <cstring>

#include "config/modelcache.h"
#include "ddi/ddi.h"

namespace {

// The attached header, locked for one read.
class Attached {
public:
    explicit Attached(const DRVDEVMODE* pdm) : pdm_(pdm), cfg_(CfgLockAttached(pdm)) {}
    ~Attached() { CfgUnlockAttached(pdm_, cfg_); }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;
    explicit operator bool() const { return cfg_ != nullptr; }
    const CFGINFO* operator->() const { return cfg_; }

private:
    const DRVDEVMODE* pdm_;
    const CFGINFO* cfg_;
};

// Copies bytes at a byte position of a section's block, within the
// section's total and the block's real size.
BOOL readBlock(const SECTINFO& s, uint64_t at, LPVOID out, DWORD bytes) {
    if (!s.hSection || !s.totalSize) return FALSE;
    uint64_t limit = s.totalSize;
    SIZE_T real = GlobalSize(s.hSection);
    if (real < limit) limit = real;
    if (at + bytes > limit) return FALSE;
    auto* base = static_cast<const BYTE*>(GlobalLock(s.hSection));
    if (!base) return FALSE;
    std::memcpy(out, base + at, bytes);
    GlobalUnlock(s.hSection);
    return TRUE;
}

}  // namespace

BOOL DDICfgHeader(const DRVDEVMODE* pdm, CFGINFO* out) {
    Attached cfg(pdm);
    if (!cfg || !out) return FALSE;
    std::memcpy(out, cfg.operator->(), sizeof *out);
    return TRUE;
}

LONG DDICfgCount(const DRVDEVMODE* pdm, int section) {
    if (section < 0 || section >= SECT_COUNT) return -1;
    Attached cfg(pdm);
    if (!cfg) return -1;
    return (LONG)cfg->sections[section].count;
}

LONG DDICfgDefault(const DRVDEVMODE* pdm, int section) {
    if (section < 0 || section >= SECT_COUNT) return -1;
    Attached cfg(pdm);
    if (!cfg) return -1;
    return cfg->sections[section].defaultEntry;
}

BOOL DDICfgEntry(const DRVDEVMODE* pdm, int section, LONG index, DWORD offset, LPVOID out, DWORD bytes) {
    if (!out || section < 0 || section >= SECT_COUNT || index < 0) return FALSE;
    Attached cfg(pdm);
    if (!cfg) return FALSE;
    SECTINFO s = cfg->sections[section];
    if ((DWORD)index >= s.count || (uint64_t)offset + bytes > s.entrySize) return FALSE;
    return readBlock(s, (uint64_t)(DWORD)index * s.entrySize + offset, out, bytes);
}

BOOL DDICfgWord(const DRVDEVMODE* pdm, int section, LONG index, WORD* out) {
    return DDICfgEntry(pdm, section, index, 0, out, sizeof(WORD));
}

LONG DDICfgFindWord(const DRVDEVMODE* pdm, int section, WORD value) {
    LONG n = DDICfgCount(pdm, section);
    for (LONG i = 0; i < n; i++) {
        WORD w;
        if (!DDICfgWord(pdm, section, i, &w)) break;
        if (w == value) return i;
    }
    return -1;
}

// Section 2 holds one entry per paper, but its block is all portrait records
// followed by all landscape records.
BOOL DDICfgPaperDim(const DRVDEVMODE* pdm, LONG index, int block, CFGPAPERDIM* out) {
    if (!out || index < 0 || block < 0 || block > 1) return FALSE;
    Attached cfg(pdm);
    if (!cfg) return FALSE;
    SECTINFO s = cfg->sections[SECT_PAPER_DIMS];
    if ((DWORD)index >= s.count) return FALSE;
    uint64_t record = (uint64_t)block * s.count + (DWORD)index;
    return readBlock(s, record * sizeof(CFGPAPERDIM), out, sizeof *out);
}

int DDICfgString(const DRVDEVMODE* pdm, BOOL ansi, LPWSTR buffer, int capacity, LONG index, int section) {
    if (index < 0 || capacity < 0 || (capacity > 0 && !buffer)) return 0;
    // The section readers lock the record's handle as they find it: hold the
    // checked header while they run.
    Attached cfg(pdm);
    if (!cfg) return 0;
    return ansi ? SECTINFO_GetStringA2W(pdm, buffer, capacity, (int)index, section)
                : SECTINFO_GetString(pdm, buffer, capacity, (int)index, section);
}
