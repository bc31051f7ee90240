// Load-time fix-ups of a compiled configuration: names stored as ANSI text
// are widened in place, and papers get their Windows paper ids from the
// forms database.
#include <cstring>

#include "config/cfginfo.h"

namespace {

// The graphics library only reads configurations that another library
// stored: it never adds the model's papers to the spooler's forms database.
#if defined(NARVO_GFX)
constexpr bool kAddMissingForms = false;
#else
constexpr bool kAddMissingForms = true;
#endif

// Paper names longer than this are compared on their first characters only;
// description texts keep at most 120.
constexpr int kNameMax = 256;

// Form size (1/1000 mm) to 1/720 inch, in 64 bits.
int64_t formTo720(LONG v) { return (int64_t)v * 720 / 25400; }

// 1/720 inch to 1/1000 mm, in 64 bits, kept within 32 bits.
LONG to1000mm(int64_t v) {
    int64_t r = v * 25400 / 720;
    if (r > 0x7FFFFFFFll) r = 0x7FFFFFFFll;
    if (r < -0x7FFFFFFFll - 1) r = -0x7FFFFFFFll - 1;
    return (LONG)r;
}

bool sameName(LPCWSTR a, LPCWSTR b) {
    if (!a || !b) return false;
    while (*a && *a == *b) a++, b++;
    return *a == *b;
}

// Searches the forms whose flags equal kind: the position (1-based) of the
// first form of the paper's size and name, else 0; *firstSize gets the
// position of the first form of that size (0 when none).
DWORD searchForms(LPCWSTR name, const FORM_INFO_1W* forms, DWORD count, LONG width, LONG height, DWORD kind,
                  DWORD* firstSize) {
    *firstSize = 0;
    for (DWORD i = 0; i < count; i++) {
        const FORM_INFO_1W& f = forms[i];
        if (f.Flags != kind) continue;
        int64_t dw = (int64_t)width - formTo720(f.Size.cx);
        int64_t dh = (int64_t)height - formTo720(f.Size.cy);
        if (dw <= -10 || dw >= 10 || dh <= -10 || dh >= 10) continue;
        if (sameName(name, f.pName)) return i + 1;
        if (!*firstSize) *firstSize = i + 1;
    }
    return 0;
}

// A locked block held for the length of a fix-up. The descriptor's own lock
// mark is left alone, so this works whether or not the caller locked it.
struct Held {
    HGLOBAL h = 0;
    BYTE* p = nullptr;
    SIZE_T size = 0;
    explicit Held(const SECTINFO& s) {
        if (!s.hSection) return;
        p = static_cast<BYTE*>(GlobalLock(s.hSection));
        if (!p) return;
        h = s.hSection;
        size = GlobalSize(h);
        if (s.totalSize < size) size = s.totalSize;
    }
    ~Held() {
        if (h) GlobalUnlock(h);
    }
};

// Copies paper i's display name into out (kNameMax characters with the
// terminator).
void paperName(const SECTINFO& s, const Held& block, DWORD i, WCHAR* out) {
    out[0] = 0;
    if (!block.p || s.entrySize == 0) return;
    uint64_t start = (uint64_t)i * s.entrySize;
    if (start + s.entrySize > block.size) return;
    SECTINFO_SlotName(block.p + start, s.entrySize, s.fixup, out, kNameMax);
}

}  // namespace

BOOL CheckForUniqueID(WORD id, const WORD* ids, int n) {
    if (!ids) return TRUE;
    for (int k = 0; k < n; k++)
        if (ids[k] == id) return FALSE;
    return TRUE;
}

// Built-in forms first; printer forms only when no built-in form has the
// size and a size match is enough; user forms never.
WORD FindWindowsPaper(LPCWSTR name, const FORM_INFO_1W* forms, DWORD formCount, LONG width, LONG height,
                      BOOL exactOnly) {
    if (!forms || formCount == 0) return PAPERID_CUSTOM;
    DWORD firstSize = 0;
    DWORD pos = searchForms(name, forms, formCount, width, height, FORM_BUILTIN, &firstSize);
    if (pos) return (WORD)pos;
    if (exactOnly) return PAPERID_CUSTOM;
    if (firstSize) return (WORD)firstSize;
    pos = searchForms(name, forms, formCount, width, height, FORM_PRINTER, &firstSize);
    if (pos) return (WORD)pos;
    return firstSize ? (WORD)firstSize : (WORD)PAPERID_CUSTOM;
}

void UpdateNameStrings(SECTINFO* s) {
    if (!s || s->entrySize < 2) return;
    Held block(*s);
    if (!block.p) return;
    DWORD cap = s->entrySize / 2;  // wide characters per slot
    for (DWORD i = 0; i < s->count; i++) {
        uint64_t start = (uint64_t)i * s->entrySize;
        if (start + s->entrySize > block.size) break;
        BYTE* slot = block.p + start;
        DWORD n = 0;
        while (n < cap - 1 && slot[n]) n++;
        // Backwards, so that no byte is overwritten before it is read.
        for (DWORD j = n; j-- > 0;) {
            WCHAR w = 0;
            MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(slot + j), 1, &w, 1);
            std::memcpy(slot + 2 * j, &w, 2);
        }
        std::memset(slot + 2 * n, 0, 2);
    }
}

int UpdatePaperIDs(SECTINFO* s, CFGINFO* cfg, HANDLE hPrinter) {
    if (!s || !cfg || s->count == 0 || s->entrySize < sizeof(WORD)) return 1;
    const SECTINFO& names = cfg->sections[SECT_PAPER_DISPLAY];
    const SECTINFO& dims = cfg->sections[SECT_PAPER_DIMS];
    const DWORD n = s->count;
    Held idBlock(*s), nameBlock(names), dimBlock(dims);
    if (!idBlock.p || !nameBlock.p || !dimBlock.p) return 1;
    if ((uint64_t)n * s->entrySize > idBlock.size || n > names.count ||
        (uint64_t)n * sizeof(CFGPAPERDIM) > dimBlock.size)
        return 1;

    DWORD formCount = 0;
    FORM_INFO_1W* forms = GetDatabaseForms(hPrinter, &formCount);
    if (!forms) return 1;  // ids stay as they are
    HGLOBAL hIds = GlobalAlloc(GHND, sizeof(WORD) * (SIZE_T)n);
    WORD* ids = hIds ? static_cast<WORD*>(GlobalLock(hIds)) : nullptr;
    if (!ids) {
        if (hIds) GlobalFree(hIds);
        FreeDatabaseForms(forms);
        return 1;
    }

    WCHAR name[kNameMax];
    auto dim = [&](DWORD i) {
        CFGPAPERDIM d;
        std::memcpy(&d, dimBlock.p + (SIZE_T)i * sizeof(CFGPAPERDIM), sizeof d);
        return d;
    };

    // 1: exact matches; an id already taken by an earlier paper is dropped.
    for (DWORD i = 0; i < n; i++) {
        if (CfgIsCustomPaperIndex(cfg, (LONG)i)) {
            ids[i] = PAPERID_CUSTOM;
            continue;
        }
        paperName(names, nameBlock, i, name);
        CFGPAPERDIM d = dim(i);
        WORD id = FindWindowsPaper(name, forms, formCount, d.width, d.height, TRUE);
        if (id != PAPERID_CUSTOM && !CheckForUniqueID(id, ids, (int)i)) id = PAPERID_CUSTOM;
        ids[i] = id;
    }
    // 2: size matches for the rest; an id held by any paper is dropped.
    for (DWORD i = 0; i < n; i++) {
        if (CfgIsCustomPaperIndex(cfg, (LONG)i) || ids[i] != PAPERID_CUSTOM) continue;
        paperName(names, nameBlock, i, name);
        CFGPAPERDIM d = dim(i);
        WORD id = FindWindowsPaper(name, forms, formCount, d.width, d.height, FALSE);
        if (!CheckForUniqueID(id, ids, (int)n)) id = PAPERID_CUSTOM;
        ids[i] = id;
    }
    // 3: papers still without a form become printer forms.
    for (DWORD i = 0; kAddMissingForms && i < n; i++) {
        if (CfgIsCustomPaperIndex(cfg, (LONG)i) || ids[i] != PAPERID_CUSTOM) continue;
        paperName(names, nameBlock, i, name);
        CFGPAPERDIM d = dim(i);
        FORM_INFO_1W form;
        form.Flags = FORM_PRINTER;
        form.pName = name;
        form.Size.cx = to1000mm(d.width);
        form.Size.cy = to1000mm(d.height);
        form.ImageableArea.left = to1000mm(d.area[0]);
        form.ImageableArea.top = to1000mm(d.area[1]);
        form.ImageableArea.right = to1000mm((int64_t)d.area[0] + d.area[2]);
        form.ImageableArea.bottom = to1000mm((int64_t)d.area[1] + d.area[3]);
        AddFormW(hPrinter, 1, reinterpret_cast<LPBYTE>(&form));
    }
    // 4: private ids in list order; the custom page keeps 256.
    WORD next = PAPERID_FIRSTPRIVATE;
    for (DWORD i = 0; i < n; i++) {
        if (ids[i] != PAPERID_CUSTOM || (LONG)i == cfg->custPaperIndex) continue;
        ids[i] = ((LONG)i == cfg->custAliasIndex) ? (WORD)PAPERID_CUSTOMALIAS : next++;
    }

    for (DWORD i = 0; i < n; i++) std::memcpy(idBlock.p + (SIZE_T)i * s->entrySize, &ids[i], sizeof(WORD));
    GlobalUnlock(hIds);
    GlobalFree(hIds);
    FreeDatabaseForms(forms);
    return 1;
}

int UpdateSectInfo(SECTINFO* s, CFGINFO* cfg, HANDLE hPrinter) {
    if (!s) return 1;
    switch (s->fixup) {
        case FIXUP_PAPERIDS:
            UpdatePaperIDs(s, cfg, hPrinter);
            break;
        case FIXUP_ANSINAMES:
            UpdateNameStrings(s);
            break;
        default:
            break;
    }
    s->fixup = FIXUP_NONE;
    return 1;
}

// A configuration whose blocks cannot all be locked keeps its fix-ups
// pending and is reported as failed, with every block it locked unlocked
// again, so that nobody uses names or ids that were never fixed up.
int UpdateCfgInfo(CFGINFO* cfg, HANDLE hPrinter) {
    if (!cfg) return 0;
    if (!LockSectionHandles(cfg->sections, SECT_COUNT)) {
        UnlockSectionHandles(cfg->sections, SECT_COUNT);
        return 0;
    }
    for (int i = 0; i < SECT_COUNT; i++) UpdateSectInfo(&cfg->sections[i], cfg, hPrinter);
    UnlockSectionHandles(cfg->sections, SECT_COUNT);
    return 1;
}
