// The per-job downloaded-font state: the fonts the job created in the
// printer, the ring of character blocks shared by all of them, the byte
// budget and the removal of everything at the end.
#include "fonts/jobfonts.h"

#include <cstring>
#include <strings.h>

#include "config/drvmem.h"
#include "config/modelcache.h"
#include "fonts/ttdownload.h"
#include "render/gfx.h"
#include "shared/base/cfgaccess.h"
#include "shared/pclxl/xlwriter.h"

namespace {

// The font array, locked for the caller's use; unlock with unlockFonts.
JOBFONT* lockFonts(JOBFONTSINFO* info) {
    return info && info->hFonts ? static_cast<JOBFONT*>(GlobalLock(info->hFonts)) : nullptr;
}
void unlockFonts(JOBFONTSINFO* info) {
    if (info && info->hFonts) GlobalUnlock(info->hFonts);
}
// The address of a record; the array is fixed while no font is added.
JOBFONT* fontsOf(JOBFONTSINFO* info) { return info ? static_cast<JOBFONT*>(XL_Block(info->hFonts)) : nullptr; }

// The counter is unsigned, so it stops at 0: a wrap to a huge value would make the budget look
// exhausted.
void subtractBytes(JOBFONTSINFO* info, DWORD bytes) {
    info->bytesDownloaded = info->bytesDownloaded >= bytes ? info->bytesDownloaded - bytes : 0;
}

// Takes a block out of its font's chain.
void unlinkFromChain(CHARMIX* b) {
    // link holds the address of the pointer that leads to this block, either the map's chain or
    // the next field of the block before it. One store therefore unlinks the block without a walk.
    // A null link means that the block is in no chain.
    if (!b->link) return;
    *b->link = b->next;
    if (b->next) b->next->link = b->link;
    b->link = nullptr;
    b->next = nullptr;
}

// Detaches every block of the font's chain; nothing is sent.
void detachChain(JOBFONTSINFO* info, FONTMAP* map) {
    // The loop ends because unlinkFromChain moves map->chain on to the next block. The blocks stay
    // in the ring and can serve another font.
    while (CHARMIX* b = map->chain) {
        subtractBytes(info, b->bytes);
        unlinkFromChain(b);
        b->assigned = b->downloaded = 0;
        b->bytes = 0;
        b->spare = 0;
    }
}

// CombineFontName picks the name's prefix from the kind. The copy lets a font be removed under the
// kind it was sent as, which may differ from the kind in the record, and leaves the record
// unchanged.
void removeFont(PDEV* pdev, const JOBFONT* font, LONG kind, LONG n) {
    JOBFONT named = *font;
    named.kind = kind;
    LPSTR name = CombineFontName(pdev, &named, n);
    PCLRemoveFont(pdev, reinterpret_cast<const BYTE*>(name), (WORD)std::strlen(name));
}

void sendName(PDEV* pdev, BOOL (*op)(XLDEV*, const BYTE*, WORD), LPCSTR name) {
    op(pdev, reinterpret_cast<const BYTE*>(name), (WORD)std::strlen(name));
}

BOOL endChar(PDEV* pdev) { return WriteOperator(pdev, XLOP_EndChar); }

inline WORD slotOf(const CHARINFO& c) { return (WORD)(c.code % CHARMIX_SLOTS); }

// The comparison ignores case and stops one short of the field size, because
// InitializeJobFontStruct cuts the stored name there. Compared in full, a longer name would never
// match its own record.
bool faceEqual(const JOBFONT* f, const NTFONTINFO* info) {
    return strncasecmp(f->faceName, info->faceName, sizeof f->faceName - 1) == 0;
}

BYTE downloadMethod(PDEV* pdev) {
    const DRVDEVMODE* dm = XL_DevMode(pdev);
    return dm ? dm->ttDownloadMethod : 0;
}

// The first record of the kind whose fields equal the request.
JOBFONT* findFont(PDEV* pdev, const NTFONTINFO* info, LONG kind) {
    JOBFONTSINFO* state = JobFontsOf(pdev);
    JOBFONT* fonts = fontsOf(state);
    if (!fonts || !info) return nullptr;
    const BYTE method = downloadMethod(pdev);
    for (SHORT i = 0; i < state->count; i++) {
        JOBFONT* f = &fonts[i];
        const NTFONTINFO& r = f->info;
        if (f->kind != kind) continue;
        // The download method is compared with the current DEVMODE and not with the request, so a
        // changed setting doesn't find the records made under the old one.
        bool same = r.italicAngle == info->italicAngle && r.weight == info->weight && r.charSet == info->charSet &&
                    faceEqual(f, info) && r.uniqueId == info->uniqueId && r.fileId == info->fileId &&
                    r.pointSize == info->pointSize && r.downloadMethod == method &&
                    r.simulation == info->simulation;
        // Bitmap and soft fonts are bound to the size and the character orientation they were made
        // for, so here these must match too.
        if (same && kind != JOBFONT_OUTLINE)
            same = r.sizePoints == info->sizePoints && r.sizePoints2 == info->sizePoints2 &&
                   r.reserved == info->reserved && r.aveWidth == info->aveWidth &&
                   r.maxIncrement == info->maxIncrement && f->orientation == pdev->charOrient;
        if (!same) continue;
        if (kind == JOBFONT_OUTLINE && (r.sizePoints != info->sizePoints || r.reserved != info->reserved ||
                                        r.maxIncrement != info->maxIncrement)) {
            // The outline scales: only the size it is selected at changes.
            f->info.sizePoints = info->sizePoints;
            f->info.reserved = info->reserved;
            f->info.maxIncrement = info->maxIncrement;
            f->needsSelection = 1;
            // No record has the id -1, so this also makes the next test succeed and the font's
            // name is built again.
            pdev->curDLFontId = -1;
        }
        if ((LONG)f->id != pdev->curDLFontId) {
            pdev->lastFontUniq = -1;
            CombineFontName(pdev, f, f->id);
        }
        return f;
    }
    return nullptr;
}

// A block doesn't record its font, so the owner is found by walking the chains. A block that has
// been unlinked has no owner here.
JOBFONT* fontOwning(JOBFONTSINFO* info, const CHARMIX* b) {
    JOBFONT* fonts = fontsOf(info);
    for (SHORT i = 0; fonts && i < info->count; i++)
        for (const CHARMIX* c = fonts[i].map ? fonts[i].map->chain : nullptr; c; c = c->next)
            if (c == b) return &fonts[i];
    return nullptr;
}

// The budget's estimate of one character's bytes.
LONG EstimateCharSize(const JOBFONT* font, const NTFONTINFO* info) {
    if (!(info->kindCopy & (NTFONT_RASTER | NTFONT_TRUETYPE))) return 0;
    if (font->kind == JOBFONT_OUTLINE) return 1024;
    const LONG m = info->maxIncrement;
    // The divisions drop their remainders: maxIncrement 40 and sizePoints 50 give (60 * 4 + 124) /
    // 32 = 11, times 50 = 550 bytes. The estimate serves the budget test alone; DownloadChar adds
    // the bytes really sent.
    return ((m + m / 2) * 4 + 124) / 32 * (LONG)info->sizePoints;
}

}  // namespace

// ---- names and the state ------------------------------------------------------------------------------

JOBFONTSINFO* JobFontsOf(PDEV* pdev) {
    return pdev ? static_cast<JOBFONTSINFO*>(XL_Block(pdev->jobFonts)) : nullptr;
}

LPSTR CombineFontName(PDEV* pdev, const JOBFONT* font, LONG n) {
    return GetValidFontName(pdev, font->kind == JOBFONT_BITMAP ? "BTT" : "OTT", n);
}

LONG PDL_MaxJobFontsBlock(PDEV*) { return JOBFONT_MAXBLOCK; }

// Takes the font out of the printer but keeps its chain and the assigned slots. With downloaded
// back at 0, the characters keep their codes and are sent again when next used.
void PDL_DestroyFontMap(PDEV* pdev, JOBFONT* font, FONTMAP* map) {
    if (!pdev || !font || !map) return;
    if (map->outlineHeaderSent) {
        removeFont(pdev, font, JOBFONT_OUTLINE, font->id);
        map->outlineHeaderSent = 0;
    }
    // A bitmap job font is spread over several PCL XL fonts, one for each 256 codes, numbered from
    // font->id. Those whose header went out are removed.
    for (int k = 0; k < JOBFONT_BITMAPFONTS; k++) {
        if (!map->headerSent[k]) continue;
        removeFont(pdev, font, JOBFONT_BITMAP, font->id + k);
        map->headerSent[k] = 0;
    }
    JOBFONTSINFO* info = JobFontsOf(pdev);
    for (CHARMIX* b = map->chain; b; b = b->next) {
        if (info) subtractBytes(info, b->bytes);
        b->downloaded = 0;
        b->bytes = 0;
    }
    // Clearing the remembered name and selection keeps later text from relying on a font that has
    // just been removed.
    pdev->lastDLFontName[0] = 0;
    pdev->devFontSelected = -1;
}

void PDL_DeleteAllFonts(PDEV* pdev) {
    JOBFONTSINFO* info = JobFontsOf(pdev);
    JOBFONT* fonts = lockFonts(info);
    if (!fonts) return;
    for (SHORT i = 0; i < info->count; i++) PDL_DestroyFontMap(pdev, &fonts[i], fonts[i].map);
    unlockFonts(info);
}

LONG CreateJobFontsInfo(PDEV* pdev) {
    if (!pdev) return 0;
    RetrieveDeviceInfo(XL_DevMode(pdev), nullptr);
    DestroyJobFontsInfo(pdev);

    HGLOBAL hInfo;
    JOBFONTSINFO* info = static_cast<JOBFONTSINFO*>(DRVMEM_AllocLocked(sizeof(JOBFONTSINFO), &hInfo));
    if (!info) return 0;
    // The handle goes into the PDEV before the next allocation, so that DestroyJobFontsInfo can
    // find and free a half-built state on the failure paths below.
    pdev->hJobFonts = pdev->jobFonts = hInfo;
    info->hFonts = GlobalAlloc(GHND, sizeof(JOBFONT) * JOBFONT_INITIAL);
    if (!info->hFonts) {
        DestroyJobFontsInfo(pdev);
        return 0;
    }
    // The blocks form a closed ring in both directions. index never changes afterwards, since a
    // character's code is computed from it; only the ring order does.
    for (int i = 0; i < CHARMIX_RING; i++) {
        CHARMIX& b = info->ring[i];
        b.index = (WORD)i;
        b.ringNext = &info->ring[(i + 1) % CHARMIX_RING];
        b.ringPrev = &info->ring[(i + CHARMIX_RING - 1) % CHARMIX_RING];
    }
    info->head = &info->ring[0];
    const LONG budget = CfgGetDLPrinterMemory(pdev);
    // A setting of 0 or less means no limit in practice: the budget becomes the largest DWORD.
    info->budget = budget <= 0 ? 0xFFFFFFFFu : (DWORD)budget;
    pdev->lastFontUniq = -1;
    pdev->curDLFontId = -1;
    // The capacity is set before the maps exist because DestroyJobFontsInfo walks the array up to
    // it. The array is zeroed when allocated, so a map that was never made is null and is skipped
    // there.
    info->capacity = JOBFONT_INITIAL;
    info->step = JOBFONT_GROWTH;
    info->count = 0;
    JOBFONT* fonts = lockFonts(info);
    bool ok = fonts != nullptr;
    for (int i = 0; ok && i < info->capacity; i++) {
        fonts[i].map = static_cast<FONTMAP*>(DRVMEM_AllocLocked(sizeof(FONTMAP)));
        ok = fonts[i].map != nullptr;
    }
    unlockFonts(info);
    if (!ok) {
        DestroyJobFontsInfo(pdev);
        return 0;
    }
    return 1;
}

void DestroyJobFontsInfo(PDEV* pdev) {
    if (!pdev) return;
    JOBFONTSINFO* info = JobFontsOf(pdev);
    if (info) {
        JOBFONT* fonts = lockFonts(info);
        for (SHORT i = 0; fonts && i < info->capacity; i++) {
            FONTMAP* map = fonts[i].map;
            if (!map) continue;
            // Records from count up to capacity have a map but no font, so there is nothing to
            // remove from the printer for them.
            if (i < info->count) PDL_DestroyFontMap(pdev, &fonts[i], map);
            // The first block's link points into the map, so the chain has to be taken apart
            // before the map is freed.
            detachChain(info, map);
            DRVMEM_FreeLocked(map);
            fonts[i].map = nullptr;
        }
        unlockFonts(info);
        if (info->hFonts) GlobalFree(info->hFonts);
        info->hFonts = 0;
        DRVMEM_FreeLocked(info);
    }
    pdev->hJobFonts = pdev->jobFonts = 0;
    pdev->lastFontUniq = -1;
    pdev->curDLFontId = -1;
}

void PCLClrFontDown(PDEV* pdev) {
    if (pdev && pdev->jobFonts) DestroyJobFontsInfo(pdev);
}

LONG ExpandJobFontsInfo(PDEV* pdev) {
    JOBFONTSINFO* info = JobFontsOf(pdev);
    if (!info) return 0;
    const LONG capacity = info->capacity + info->step;
    if (capacity <= JOBFONT_MAXRECORDS && (LONGLONG)capacity * JOBFONT_RECORDBYTES <= PDL_MaxJobFontsBlock(pdev)) {
        // The array may move, so a JOBFONT pointer taken before this call is no longer valid. The
        // maps are blocks of their own and stay where they are, which keeps the chain links into
        // them good. The added records start zeroed, with null maps.
        HGLOBAL h = GlobalReAlloc(info->hFonts, sizeof(JOBFONT) * (SIZE_T)capacity, GMEM_MOVEABLE | GMEM_ZEROINIT);
        if (h) {
            info->hFonts = h;
            JOBFONT* fonts = lockFonts(info);
            bool ok = fonts != nullptr;
            for (LONG i = info->capacity; ok && i < capacity; i++) {
                fonts[i].map = static_cast<FONTMAP*>(DRVMEM_AllocLocked(sizeof(FONTMAP)));
                ok = fonts[i].map != nullptr;
            }
            unlockFonts(info);
            // The maps made so far belong to the array and are freed with it.
            info->capacity = (SHORT)capacity;
            if (ok) return 1;
        }
    }
    // At the limit, or out of memory: every font leaves the printer and
    // the job starts over with an empty list.
    if (!CreateJobFontsInfo(pdev)) return 0;
    return 0;
}

// ---- job fonts ------------------------------------------------------------------------------------------

void InitializeJobFontStruct(PDEV* pdev, const NTFONTINFO* info, JOBFONT* font, LONG kind, WORD id) {
    // The map belongs to the array slot and not to the font, so it is carried over the clearing of
    // the record. Losing it here would leak it and leave the font without a place for its
    // characters.
    FONTMAP* map = font->map;
    std::memset(font, 0, sizeof *font);
    font->map = map;
    font->info = *info;
    std::memcpy(font->faceName, info->faceName, sizeof font->faceName - 1);
    font->faceName[sizeof font->faceName - 1] = 0;
    font->id = id;
    font->kind = kind;
    font->pclName[0] = 0;
    font->needsSelection = 1;
    font->orientation = (SHORT)pdev->charOrient;
    CombineFontName(pdev, font, id);
}

JOBFONT* InsertFontIntoJobFontList(PDEV* pdev, const NTFONTINFO* info, LONG kind) {
    if (!pdev || !info) return nullptr;
    if (!pdev->jobFonts && !CreateJobFontsInfo(pdev)) return nullptr;
    JOBFONTSINFO* state = JobFontsOf(pdev);
    if (state->count >= state->capacity) {
        // The result isn't tested because a restart with an empty list also returns 0. What counts
        // is whether the state, fetched again since it may have been replaced, has room now.
        ExpandJobFontsInfo(pdev);
        state = JobFontsOf(pdev);
        if (!state || state->count >= state->capacity) return nullptr;
    }
    JOBFONT* fonts = fontsOf(state);
    if (!fonts) return nullptr;
    JOBFONT* font = &fonts[state->count];
    // Ids follow the position in the array, and records aren't removed singly, so an id is unique
    // until the list starts over. The step must not be smaller than JOBFONT_BITMAPFONTS, or the
    // numbers id + k of two bitmap fonts would overlap.
    InitializeJobFontStruct(pdev, info, font, kind, (WORD)(state->count * JOBFONT_IDSTEP + JOBFONT_FIRSTID));
    state->count++;
    return font;
}

JOBFONT* GetBitmapFontFromJobFontList(PDEV* pdev, const NTFONTINFO* info) { return findFont(pdev, info, JOBFONT_BITMAP); }
JOBFONT* GetOutlineFontFromJobFontList(PDEV* pdev, const NTFONTINFO* info) {
    return findFont(pdev, info, JOBFONT_OUTLINE);
}
JOBFONT* GetSoftFontFromJobFontList(PDEV* pdev, const NTFONTINFO* info) { return findFont(pdev, info, JOBFONT_SOFT); }

JOBFONT* InitTTBitmapFont(PDEV* pdev, const NTFONTINFO* info) {
    JOBFONT* f = GetBitmapFontFromJobFontList(pdev, info);
    return f ? f : InsertFontIntoJobFontList(pdev, info, JOBFONT_BITMAP);
}

JOBFONT* InitTTOutlineFont(PDEV* pdev, const NTFONTINFO* info, const NTFONTINFO* other) {
    JOBFONT* f = GetOutlineFontFromJobFontList(pdev, info);
    // A font whose outline could not be sent became a bitmap font: it is
    // found again as such instead of failing anew with every text.
    if (!f) f = GetBitmapFontFromJobFontList(pdev, other ? other : info);
    return f ? f : InsertFontIntoJobFontList(pdev, info, JOBFONT_OUTLINE);
}

JOBFONT* InitTTSoftFont(PDEV* pdev, const NTFONTINFO* info) {
    JOBFONT* f = GetSoftFontFromJobFontList(pdev, info);
    return f ? f : InsertFontIntoJobFontList(pdev, info, JOBFONT_SOFT);
}

// ---- character records ------------------------------------------------------------------------------------

CHARINFO* InitializeCharInfo(HGLOBAL* buffer, const WCHAR* chars, const WORD* widths, ULONG n, BOOL wide,
                             const BYTE* bytes, ULONG count, const GLYPHPOS* glyphs) {
    if (!buffer || (!chars && n && !glyphs)) return nullptr;
    const ULONG records = n > 100 ? n : 100;
    const SIZE_T need = (SIZE_T)records * sizeof(CHARINFO);
    CHARINFO* rec = static_cast<CHARINFO*>(XL_Block(*buffer));
    // The first record's spare field holds the byte size of the whole buffer. A buffer that is
    // large enough is used again; a smaller one is freed and replaced.
    if (!rec || rec[0].spare < need) {
        DRVMEM_FreeHandle(buffer);
        if (need > 0xFFFFFFFFu) return nullptr;
        *buffer = DRVMEM_AllocZero((DWORD)need);
        rec = static_cast<CHARINFO*>(XL_Block(*buffer));
        if (!rec) {
            DRVMEM_FreeHandle(buffer);
            return nullptr;
        }
        rec[0].spare = (DWORD)need;
    }
    // The loop clears record 0 along with the others, so the size is kept here and put back after
    // it.
    const DWORD size = rec[0].spare;
    for (ULONG i = 0; i < n; i++) {
        CHARINFO& c = rec[i];
        c = CHARINFO{};
        // Glyph-index text has no characters: its glyphs are known by handle.
        c.character = chars ? chars[i] : (WCHAR)glyphs[i].hg;
        c.width = widths ? widths[i] : 0;
        // The record keeps the address of the caller's glyph position, so that array has to
        // outlive the records.
        c.glyphPos = glyphs ? &glyphs[i] : nullptr;
    }
    rec[0].spare = size;
    return rec;
}

// ---- character blocks --------------------------------------------------------------------------------------

// The block of the font's chain holding the character, and its slot.
static CHARMIX* LocateCharInFontMap(FONTMAP* map, WCHAR c, WORD* slot) {
    // The search covers the assigned slots, including those whose character hasn't been sent yet.
    for (CHARMIX* b = map ? map->chain : nullptr; b; b = b->next)
        for (WORD i = 0; i < b->assigned; i++)
            if (b->codes[i] == c) {
                *slot = i;
                return b;
            }
    return nullptr;
}

void InitializeBlockOfChars(PDEV* pdev, JOBFONT* font, CHARINFO* chars, ULONG n) {
    for (ULONG i = 0; chars && i < n; i++) {
        WORD slot = 0;
        CHARMIX* b = font ? LocateCharInFontMap(font->map, chars[i].character, &slot) : nullptr;
        chars[i].charMix = b;
        // Code 0 is also the valid code of slot 0 in block 0, so a null charMix, not the code,
        // tells that a character has no place yet.
        chars[i].code = b ? (WORD)(b->index * CHARMIX_SLOTS + slot) : 0;
    }
}

// Redefines the block's downloaded codes as empty characters of the PCL XL
// font that holds them.
static void PDL_DestroyCharMix(PDEV* pdev, JOBFONT* font, CHARMIX* b) {
    if (!b->downloaded) return;
    CHAR saved[PDEV_FONTNAMEBUF];
    // CombineFontName leaves its result in the PDEV's name buffer. The caller's name is put back
    // so that emptying a block doesn't disturb the font name in use.
    std::memcpy(saved, pdev->fontNameBuf, sizeof saved);
    // The quotient equals code / 256 for the codes of this block, the same offset that
    // PDL_SelectDLSymSet used when it sent them.
    const LONG n = font->kind == JOBFONT_BITMAP ? font->id + b->index / (256 / CHARMIX_SLOTS) : font->id;
    CHAR name[PDEV_FONTNAMEBUF];
    std::memcpy(name, CombineFontName(pdev, font, n), sizeof name);
    std::memcpy(pdev->fontNameBuf, saved, sizeof saved);
    sendName(pdev, PCLBeginChar, name);
    for (WORD i = 0; i < b->downloaded; i++) {
        PCLReadChar(pdev, (WORD)(b->index * CHARMIX_SLOTS + i), 10);
        WriteEmbedHeader(pdev, 10);
        BYTE empty[10] = {};
        if (font->kind == JOBFONT_OUTLINE) {
            const BYTE outline[8] = {0x01, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00};
            std::memcpy(empty, outline, 8);
            // The glyph id goes out with its high byte first. For a bitmap font all ten bytes stay
            // 0.
            empty[8] = (BYTE)(b->glyphIds[i] >> 8);
            empty[9] = (BYTE)b->glyphIds[i];
        }
        DevWrite(pdev, empty, 10);
    }
    endChar(pdev);
}

// Empties the block's downloaded codes in the job font whose chain holds it.
static void ClearDLChars(PDEV* pdev, JOBFONTSINFO* info, CHARMIX* b) {
    if (JOBFONT* owner = fontOwning(info, b)) PDL_DestroyCharMix(pdev, owner, b);
}

static void DestroyCharMix(PDEV* pdev, CHARMIX* b, BOOL remove) {
    JOBFONTSINFO* info = JobFontsOf(pdev);
    if (b->link) {
        // The characters must be emptied first: the owner is found through the chain, and the
        // number of codes to empty is read from downloaded, which is reset below.
        if (remove) ClearDLChars(pdev, info, b);
        unlinkFromChain(b);
    }
    if (info) subtractBytes(info, b->bytes);
    b->downloaded = 0;
    b->bytes = 0;
    b->spare = 0;
    b->assigned = 0;
}

// Makes the block the most recently used one.
static void ActivateCharMix(JOBFONTSINFO* info, CHARMIX* b) {
    // The head is the least recently used block and the one before it the most recently used. In
    // the ring A B C D with head A, using B gives A C D B. Using A itself needs no relinking:
    // moving the head to B already makes A the last one.
    CHARMIX* head = info->head;
    if (b == head->ringPrev) return;
    if (b == head) {
        info->head = head->ringNext;
        return;
    }
    b->ringPrev->ringNext = b->ringNext;
    b->ringNext->ringPrev = b->ringPrev;
    CHARMIX* mru = head->ringPrev;
    mru->ringNext = b;
    b->ringPrev = mru;
    b->ringNext = head;
    head->ringPrev = b;
}

// Marks the blocks of a batch as used and returns the least recently used block among them, so the
// batch occupies the ring from keep to its end. When keep itself is used again it moves to the
// end, and its successor takes over unless keep is there already.
static CHARMIX* ActivateBlockOfChars(PDEV* pdev, JOBFONT* font, CHARMIX* keep, CHARINFO* chars, ULONG n) {
    JOBFONTSINFO* info = JobFontsOf(pdev);
    for (ULONG i = 0; info && i < n; i++) {
        CHARMIX* b = chars[i].charMix;
        if (!b) continue;
        if (!keep) keep = b;
        else if (b == keep && keep != info->head->ringPrev) keep = keep->ringNext;
        ActivateCharMix(info, b);
    }
    return keep;
}

// A block and slot for the glyph's character. *recycled tells that the
// block was taken from another use.
static CHARMIX* GetCharMix(PDEV* pdev, FONTMAP* map, JOBFONTSINFO* info, CHARINFO* ch, CHARMIX* keep,
                           bool* recycled) {
    *recycled = false;
    WORD slot = 0;
    CHARMIX* b = LocateCharInFontMap(map, ch->character, &slot);
    // Free slots are looked for in the first block of the chain alone, the one most recently
    // added.
    if (!b && map->chain && map->chain->assigned < CHARMIX_SLOTS) {
        b = map->chain;
        slot = b->assigned++;
        b->codes[slot] = ch->character;
        b->glyphIds[slot] = 0;
    }
    if (!b) {
        b = info->head;
        // When the oldest block in the ring already belongs to the current batch, taking it would
        // overwrite characters the batch still needs. The null result ends the batch here.
        if (b == keep && b->link) return nullptr;
        if (b->link) DestroyCharMix(pdev, b, TRUE);
        info->head = b;
        b->next = map->chain;
        if (map->chain) map->chain->link = &b->next;
        // The block is still at the head of the ring. The callers activate it right after this, or
        // the next request would take the same block again.
        b->link = &map->chain;
        map->chain = b;
        b->codes[0] = ch->character;
        b->glyphIds[0] = 0;
        b->assigned = 1;
        slot = 0;
        *recycled = true;
    }
    ch->charMix = b;
    ch->code = (WORD)(b->index * CHARMIX_SLOTS + slot);
    return b;
}

static void dropBlock(CHARINFO* chars, ULONG from, ULONG n, const CHARMIX* b) {
    for (ULONG j = from; j < n; j++)
        if (chars[j].charMix == b) {
            chars[j].charMix = nullptr;
            chars[j].code = 0;
        }
}

static CHARMIX* ReleaseDLMem(PDEV* pdev, JOBFONT* font, JOBFONTSINFO* info, CHARMIX* keep, LONG size,
                             CHARINFO* chars, ULONG n) {
    CHARMIX* b = info->head;
    for (int guard = 0; keep && guard < CHARMIX_RING &&
                        (ULONGLONG)info->bytesDownloaded + (ULONGLONG)size > info->budget;
         guard++) {
        // Blocks are emptied from the least recently used one on until size more bytes fit. Once
        // keep is reached, the batch's own blocks go too: their characters lose their places
        // first, and keep moves on until none is left.
        CHARMIX* next = b->ringNext;
        bool last = false;
        if (b == keep) {
            dropBlock(chars, 0, n, keep);
            last = keep == info->head->ringPrev;
            keep = last ? nullptr : keep->ringNext;
        }
        DestroyCharMix(pdev, b, TRUE);
        if (last) break;
        b = next;
    }
    // The first glyph must have a place for the batch to make progress. No block is protected in
    // this call, so one from the batch may be taken.
    if (n && !chars[0].charMix) {
        bool recycled;
        if (CHARMIX* got = GetCharMix(pdev, font->map, info, &chars[0], nullptr, &recycled)) {
            if (recycled) dropBlock(chars, 1, n, got);
            keep = ActivateBlockOfChars(pdev, font, keep, &chars[0], 1);
        }
    }
    return keep;
}

static void DownloadChar(PDEV* pdev, NTFONTINFO* info, JOBFONT* font, CHARINFO* ch, LONG n) {
    CHARMIX* b = ch->charMix;
    if (!b || !(info->kindCopy & (NTFONT_RASTER | NTFONT_TRUETYPE)) || font->kind == JOBFONT_SOFT) return;
    // The count of downloaded slots serves as the mark of what is in the printer: slots below it
    // have been sent. This holds as long as slots are sent in rising order without gaps.
    if (slotOf(*ch) < b->downloaded) return;
    DWORD sent;
    if (font->kind == JOBFONT_OUTLINE)
        sent = DownloadTTOutlineChar(pdev, info, ch, font, 0, &b->glyphIds[slotOf(*ch)]);
    else
        sent = DownloadTTBitmapChar(pdev, info, ch, font, n);
    b->bytes += sent;
    JobFontsOf(pdev)->bytesDownloaded += sent;
    b->downloaded++;
}

LONG PDL_SelectDLSymSet(PDEV* pdev, LONG state, JOBFONT* font, NTFONTINFO* info, const CHARINFO* ch,
                        BOOL checkOnly) {
    if (!pdev || !font) return 0;
    if (font->kind == JOBFONT_BITMAP) {
        // Code 300 lies in the second PCL XL font of the job font, k = 1. Without a character the
        // first one is meant.
        const LONG k = ch ? ch->code / 256 : 0;
        const LONG n = font->id + k;
        CombineFontName(pdev, font, n);
        // With checkOnly the number and the name are worked out but no header is sent, so the
        // caller can compare fonts while a character download is open.
        if (!checkOnly && font->map && k < JOBFONT_BITMAPFONTS && !font->map->headerSent[k]) {
            font->map->headerSent[k] = 1;
            DownloadTTBitmapFont(pdev, info, n);
        }
        std::memcpy(font->pclName, pdev->fontNameBuf, sizeof font->pclName);
        return n;
    }
    if (font->kind == JOBFONT_OUTLINE) {
        CombineFontName(pdev, font, font->id);
        std::memcpy(font->pclName, pdev->fontNameBuf, sizeof font->pclName);
    }
    return font->id;
}

DWORD PCL6_SelectSymbolSet(PDEV* pdev, LONG state, JOBFONT* font, NTFONTINFO* info, const CHARINFO* ch) {
    if (!font || (font->kind != JOBFONT_BITMAP && font->kind != JOBFONT_OUTLINE)) return 1;
    const LONG n = PDL_SelectDLSymSet(pdev, state, font, info, ch, FALSE);
    if (font->kind == JOBFONT_OUTLINE) return 1;
    // The low word is the offset k of the PCL XL font: id + 2 gives 0xFFFF0002. The high word
    // keeps the token nonzero for k = 0, since PCL6_CheckSymbolSet uses 0 for no valid selection.
    return 0xFFFF0000u | (DWORD)(n - font->id);
}

DWORD PCL6_CheckSymbolSet(PDEV* pdev, LONG state, JOBFONT* font, NTFONTINFO* info, const CHARINFO* ch,
                          DWORD token) {
    if (!token || !font || font->kind != JOBFONT_BITMAP) return token;
    const DWORD k = ch ? ch->code / 256u : 0;
    // The token holds while the character lies in the selected PCL XL font and its header is still
    // in the printer. With token 0xFFFF0002, code 600 passes (k = 2) and code 100 gives 0.
    if (k >= JOBFONT_BITMAPFONTS || !font->map || !font->map->headerSent[k] || k != (token & 0xFFFFu)) return 0;
    return token;
}

// Returns how many leading glyphs are dealt with, which can be fewer than n; 0 stands for unusable
// arguments or no job state.
ULONG PDL_DownloadBlocksOfChars(PDEV* pdev, JOBFONT* font, NTFONTINFO* info, LONG, CHARINFO* chars, ULONG n) {
    JOBFONTSINFO* state = JobFontsOf(pdev);
    if (!state || !font || !font->map || !info || !chars || !n) return 0;
    CHARMIX* keep = ActivateBlockOfChars(pdev, font, nullptr, chars, n);

    // Already in the printer: nothing to send for the leading glyphs.
    if (chars[0].charMix && slotOf(chars[0]) < chars[0].charMix->downloaded) {
        ULONG k = 0;
        while (k < n && chars[k].charMix && slotOf(chars[k]) < chars[k].charMix->downloaded) k++;
        return k;
    }

    ULONG end = n;
    for (ULONG i = 0; i < n; i++) {
        if (chars[i].charMix) continue;
        bool recycled;
        // The first glyph passes no block to protect, so it can get one even when the batch fills
        // the ring. Later glyphs must not take a block from those before them.
        CHARMIX* b = GetCharMix(pdev, font->map, state, &chars[i], i == 0 ? nullptr : keep, &recycled);
        if (!b) {
            end = i;
            break;
        }
        // A recycled block no longer holds what later glyphs found in it.
        if (recycled) dropBlock(chars, i + 1, n, b);
        keep = ActivateBlockOfChars(pdev, font, keep, &chars[i], 1);
    }

    LONG open = -1;  // the PCL XL font of the open character download
    ULONG i = 0;
    for (; i < end && chars[i].charMix; i++) {
        if (slotOf(chars[i]) < chars[i].charMix->downloaded) continue;
        const LONG size = EstimateCharSize(font, info);
        if ((ULONGLONG)state->bytesDownloaded + (ULONGLONG)(size > 0 ? size : 0) > state->budget) {
            // Memory is released for the first glyph alone. Later in the batch a release could
            // take away characters already counted in the result, so the batch stops instead.
            if (i > 0) break;
            if (open >= 0) endChar(pdev);
            open = -1;
            keep = ReleaseDLMem(pdev, font, state, keep, size, chars, end);
            if (!chars[0].charMix) break;
        }
        const LONG n2 = PDL_SelectDLSymSet(pdev, 0, font, info, &chars[i], TRUE);
        // Characters of another PCL XL font need a download of their own. The open one is closed
        // before that font's header can be written.
        if (open >= 0 && n2 != open) {
            endChar(pdev);
            open = -1;
        }
        if (open < 0) {
            open = PDL_SelectDLSymSet(pdev, 0, font, info, &chars[i], FALSE);
            sendName(pdev, PCLBeginChar, font->pclName);
        }
        // After a release took blocks from the middle of the batch, a glyph
        // can hold a slot above others that wait for later glyphs. Those go
        // first: a block's downloaded slots must stay its lowest ones.
        CHARMIX* b = chars[i].charMix;
        // With slot 3 to send and 1 slot downloaded, the glyphs holding slots 1 and 2 are looked
        // for and sent first. The search starts again after a hit because the next slot may belong
        // to an earlier glyph.
        for (ULONG j = i + 1; j < n && slotOf(chars[i]) > b->downloaded;)
            if (chars[j].charMix == b && slotOf(chars[j]) == b->downloaded) {
                DownloadChar(pdev, info, font, &chars[j], open);
                j = i + 1;
            } else {
                j++;
            }
        DownloadChar(pdev, info, font, &chars[i], open);
    }
    if (open >= 0) endChar(pdev);
    // Reporting at least one glyph lets a caller that steps by the result move on even when
    // nothing could be sent.
    return i ? i : 1;
}
