// TrueType outline download: the font header with the reduced sfnt, the
// character map for symbol fonts, and each glyph's outline with its
// components. The font file is GDI's image, read in place and bounded by
// the shared reader.
#include <cstring>

#include "config/drvlib.h"
#include "config/drvmem.h"
#include "fonts/devfont.h"
#include "fonts/ttdownload.h"
#include "shared/pclxl/xlwriter.h"

namespace {

// The state of the job font's file at its table directory.
bool openState(const JOBFONT* font, TTFONTSTATE* state) {
    // Relies on the tableDirOffset that DownloadTTOutlineFont stored in the job font, so later
    // character downloads open the same face of a collection.
    return font && TTF_InitializeNTOutlineFont(state, font->ttFile, font->ttFileSize, font->tableDirOffset);
}

// Clearing the whole record also resets platformId and startCodes, which keeps
// DownloadTTOutlineChar from looking up glyphs in a released map.
void freeMap(PDEVGLYPHMAP* m) {
    DRVMEM_FreeHandle(&m->startCodes);
    DRVMEM_FreeHandle(&m->endCodes);
    DRVMEM_FreeHandle(&m->idDeltas);
    DRVMEM_FreeHandle(&m->idRangeOffsets);
    std::memset(m, 0, sizeof *m);
}

// Copies n big-endian words from the font file into a new block of host-order words; n must not
// exceed room. At least one word is allocated, so an empty table still gets a block and a null
// handle means that the allocation failed.
HGLOBAL wordsBlock(const BYTE* src, DWORD n, DWORD room) {
    HGLOBAL h = DRVMEM_AllocZero(2 * (room ? room : 1));
    WORD* w = static_cast<WORD*>(XL_Block(h));
    if (w) SFNT_ReadWords(w, src, n);
    return h;
}

}  // namespace

// Needs only file and fileSize of the face, so it can run before the face is opened. A plain file,
// or a name that is not found, leaves the offset at 0.
void TTF_ExtractDirOffset(TTFONTSTATE* state, LPCWSTR faceName, DWORD* dirOffset) {
    *dirOffset = 0;
    if (state && SFNT_IsCollection(state->face.file, state->face.fileSize))
        TTC_FindFaceName(state->face.file, state->face.fileSize, faceName, dirOffset);
}

BOOL TTC_FindFaceName(const BYTE* file, DWORD size, LPCWSTR faceName, DWORD* dirOffset) {
    if (!faceName || !SFNT_IsCollection(file, size)) return FALSE;
    return SFNT_FindFullName(file, size, faceName, (DWORD)lstrlenW(faceName), FALSE, dirOffset);
}

LONG TTF_InitializeNTOutlineFont(TTFONTSTATE* state, const void* file, DWORD size, DWORD dirOffset) {
    if (!state) return 0;
    // This wipes the face as well, which is why the file and its size are passed in separately
    // instead of being read from state.
    std::memset(state, 0, sizeof *state);
    const BYTE* image = static_cast<const BYTE*>(file);
    if (!image || !SFNT_OpenFace(&state->face, image, size, dirOffset)) return 0;
    // The results of these copies are not checked, so success here does not prove that a table
    // exists. Callers test for the tables they need with SFNT_Table.
    SFNT_CopyTable(&state->face, SFNT_HEAD, state->head, sizeof state->head);
    SFNT_CopyTable(&state->face, SFNT_HHEA, state->hhea, sizeof state->hhea);
    SFNT_CopyTable(&state->face, SFNT_MAXP, state->maxp, sizeof state->maxp);
    SFNT_CopyTable(&state->face, SFNT_OS2, state->os2, sizeof state->os2);
    return 1;
}

void TTF_FreeGlyphMap(PDEV* pdev) {
    if (pdev) freeMap(TTF_GlyphMapOf(pdev));
}

// Replaces the PDEV's single glyph map with one for this font. The caller may pass an opened
// state; with NULL the job font's file is opened into a local one.
LONG TTF_BuildGlyphMap(PDEV* pdev, JOBFONT* font, TTFONTSTATE* state) {
    if (!pdev) return 0;
    TTFONTSTATE own;
    if (!state) {
        if (!openState(font, &own)) return 0;
        state = &own;
    }
    if (!SFNT_Table(&state->face, SFNT_CMAP, nullptr)) return 0;
    PDEVGLYPHMAP* m = TTF_GlyphMapOf(pdev);
    freeMap(m);
    SFNTCMAP4 c;
    if (!SFNT_FindCmap4(&state->face, 0x7, &c)) return 0;  // symbol, Unicode, ShiftJIS
    m->platformId = c.platformId;
    m->encodingId = c.encodingId;
    m->format = 4;
    m->segCount = c.segCount;
    m->startCodes = wordsBlock(c.startCodes, c.segCount, c.segCount);
    m->endCodes = wordsBlock(c.endCodes, c.segCount, c.segCount);
    m->idDeltas = wordsBlock(c.idDeltas, c.segCount, c.segCount);
    // The range offsets and the glyph id array behind them, in one block.
    const DWORD room = (DWORD)c.segCount + c.glyphIdCount;
    // Format 4 range offsets count from their own position into the glyph id array, so the two
    // arrays are kept adjacent. With 10 segments and 50 glyph ids the block holds 60 words.
    m->idRangeOffsets = DRVMEM_AllocZero(2 * (room ? room : 1));
    WORD* ranges = static_cast<WORD*>(XL_Block(m->idRangeOffsets));
    // If one allocation fails, all four blocks are given up, so a partly filled map is not left
    // behind.
    if (!m->startCodes || !m->endCodes || !m->idDeltas || !ranges) {
        freeMap(m);
        return 0;
    }
    SFNT_ReadWords(ranges, c.idRangeOffsets, c.segCount);
    SFNT_ReadWords(ranges + c.segCount, c.glyphIds, c.glyphIdCount);
    // This count bounds the lookups in the id array, which CharToGlyphIndex locates again at
    // ranges + segCount.
    m->glyphIdCount = c.glyphIdCount;
    return 1;
}

WORD CharToGlyphIndex(PDEVGLYPHMAP* m, WORD code) {
    if (!m) return 0;
    const WORD* start = static_cast<const WORD*>(XL_Block(m->startCodes));
    const WORD* ranges = static_cast<const WORD*>(XL_Block(m->idRangeOffsets));
    // The view only borrows the map's blocks for this call; nothing is copied or freed.
    SFNTGLYPHMAP view = {m->segCount,
                         start,
                         static_cast<const WORD*>(XL_Block(m->endCodes)),
                         static_cast<const WORD*>(XL_Block(m->idDeltas)),
                         ranges,
                         ranges ? ranges + m->segCount : nullptr,
                         m->glyphIdCount};
    if (!view.startCodes || !view.endCodes || !view.idDeltas || !view.idRangeOffsets) return 0;
    WORD c;
    // Only the low byte of code is used. For a non-symbol encoding it is converted from the ANSI
    // code page to Unicode, and a failed conversion gives glyph 0.
    if (m->encodingId != 0) {
        const CHAR b = (CHAR)(BYTE)code;
        WCHAR w = 0;
        if (MultiByteToWideChar(CP_ACP, 0, &b, 1, &w, 1) != 1) return 0;
        c = w;
    } else {
        c = (WORD)(BYTE)code;
        // Symbol fonts often place their characters in the private range from 0xF000. If the first
        // segment starts there, code 0x41 is looked up as 0xF041. The segCount test protects the
        // read of start[0].
        if (m->segCount && start[0] >= 0xF000) c = (WORD)(0xF000 + c);
    }
    return SFNT_MapChar(&view, c);
}

// Leaves the header open: DownloadTTOutlineFont writes EndFontHeader after a successful return.
// Every check and allocation comes before the first write, so a failure sends nothing to the
// printer.
LONG TTF_BuildHeader(PDEV* pdev, JOBFONT* font, TTFONTSTATE* state, const IFIMETRICS* pifi) {
    if (!pdev || !font || !font->ttFile || !state) return 0;
    if (!TTF_BuildGlyphMap(pdev, font, state)) return 0;
    // Outlines are sent glyph by glyph from loca and glyf: a font without
    // them (CFF outlines) prints as bitmaps.
    if (!SFNT_Table(&state->face, SFNT_LOCA, nullptr) || !SFNT_Table(&state->face, SFNT_GLYF, nullptr)) return 0;
    font->numGlyphs = SFNT_Table(&state->face, SFNT_MAXP, nullptr) ? SFNT_Word(state->maxp + 4) : 0;
    DWORD length = 0;
    // The first call has no buffer and only obtains the length; the second call below fills a
    // buffer of that size.
    if (!SFNT_BuildGTHeader(&state->face, font->numGlyphs, nullptr, 0, &length)) return 0;
    HGLOBAL h;
    BYTE* buffer = static_cast<BYTE*>(DRVMEM_AllocLocked(length, &h));
    if (!buffer) return 0;
    const BOOL built = SFNT_BuildGTHeader(&state->face, font->numGlyphs, buffer, length, &length);
    if (built) {
        LPSTR name = CombineFontName(pdev, font, font->id);
        PCLBeginFontHeader(pdev, reinterpret_cast<const BYTE*>(name), (WORD)std::strlen(name), 0);
        PCLReadFontHeader(pdev, (WORD)length);
        WriteEmbedHeader(pdev, length);
        DevWrite(pdev, buffer, (LONG)length);
    }
    DRVMEM_Release(h);
    return built ? 1 : 0;
}

// Finds the face by name, opens it, sends its header and records the outcome in the job font. A
// return of 0 means that no outline header was sent.
LONG DownloadTTOutlineFont(PDEV* pdev, NTFONTINFO* info, JOBFONT* font, DWORD* dirOffset) {
    if (!pdev || !info || !info->metrics || !info->fontObj || !font || !dirOffset) return 0;
    TTFONTSTATE state;
    WCHAR face[256];
    IfiCopyName(info->metrics, info->metrics->dpwszFaceName, face, 256);
    std::memset(&state, 0, sizeof state);
    // Only the file and its size are set here, enough for the name search. The real opening
    // follows once the offset is known.
    state.face.file = static_cast<const BYTE*>(font->ttFile);
    state.face.fileSize = font->ttFileSize;
    DWORD offset = 0;
    TTF_ExtractDirOffset(&state, face, &offset);
    if (!TTF_InitializeNTOutlineFont(&state, font->ttFile, font->ttFileSize, offset)) return 0;
    // Must be stored for the character downloads, which reopen the file at this offset through
    // openState.
    font->tableDirOffset = offset;
    *dirOffset = offset;
    if (!TTF_BuildHeader(pdev, font, &state, info->metrics)) {
        pdev->outlineFailures--;
        return 0;
    }
    WriteOperator(pdev, XLOP_EndFontHeader);
    pdev->devFontSelected = 0;
    if (font->map) font->map->outlineHeaderSent = 1;
    return 1;
}

const BYTE* GetTheGlyph(PDEV* pdev, DWORD, WORD glyph, WORD code, DWORD* size, TTFONTSTATE* state, const BYTE*) {
    // Cleared first so that each failure path reports 0 bytes.
    if (size) *size = 0;
    if (!pdev || !state || !size) return nullptr;
    DWORD offset, length;
    SHORT lsb;
    WORD advance;
    // The character data size is 16 bits: glyph length + 8 must fit.
    if (!SFNT_GlyphRange(&state->face, glyph, &offset, &length) || length > 0xFFFF - 10) return nullptr;
    if (!SFNT_HMetric(&state->face, glyph, &lsb, &advance)) return nullptr;
    // Points into the font file itself, so the caller must not free it and may use it only while
    // the file image exists.
    const BYTE* bytes = state->face.file + offset;
    // The size counts itself and what follows it, but not the two bytes before it. A glyph of 100
    // bytes gives 108 here, while 110 bytes are sent in all.
    const WORD dataSize = (WORD)(length + 8);
    const BYTE head[10] = {1,
                           1,
                           (BYTE)(dataSize >> 8),
                           (BYTE)dataSize,
                           (BYTE)((WORD)lsb >> 8),
                           (BYTE)lsb,
                           (BYTE)(advance >> 8),
                           (BYTE)advance,
                           (BYTE)(glyph >> 8),
                           (BYTE)glyph};
    PCLReadChar(pdev, code, length + 10);
    WriteEmbedHeader(pdev, length + 10);
    DevWrite(pdev, head, 10);
    // A glyph without an outline, such as a space, is still sent as its 10-byte header, so its
    // advance reaches the printer.
    if (length) DevWrite(pdev, bytes, (LONG)length);
    *size = dataSize;
    return bytes;
}

DWORD DownloadTTOutlineChar(PDEV* pdev, NTFONTINFO* info, CHARINFO* ch, JOBFONT* font, LONG, WORD* glyphIdSlot) {
    TTFONTSTATE state;
    if (!pdev || !ch || !ch->glyphPos || !openState(font, &state)) return 0;
    const SFNTFACE& f = state.face;
    if (!SFNT_Table(&f, SFNT_HEAD, nullptr) || !SFNT_Table(&f, SFNT_HHEA, nullptr) ||
        !SFNT_Table(&f, SFNT_LOCA, nullptr) || !SFNT_Table(&f, SFNT_GLYF, nullptr))
        return 0;
    // This handle is taken as the glyph index unless the symbol lookup below replaces it.
    WORD glyph = (WORD)ch->glyphPos->hg;
    PDEVGLYPHMAP* map = TTF_GlyphMapOf(pdev);
    // A symbol font's glyphs are found through its cmap; glyph-index text
    // already names its glyphs.
    if (map->platformId == 3 && map->encodingId == 0 && map->startCodes && !(info && (info->flags & NTFONT_GLYPHINDEX))) {
        const DRVDEVMODE* dm = XL_DevMode(pdev);
        // On NT4 the glyph handle serves as the character code for the lookup; on other systems
        // the character itself does.
        const WORD key = dm && dm->osVersion == WINVERSION_NT4 ? (WORD)ch->glyphPos->hg : ch->character;
        glyph = CharToGlyphIndex(map, key);
    }
    // Stored before sending, so the caller gets the index even if the glyph cannot be sent.
    if (glyphIdSlot) *glyphIdSlot = glyph;
    DWORD size = 0;
    const BYTE* bytes = GetTheGlyph(pdev, 0, glyph, ch->code, &size, &state, nullptr);
    if (!bytes) return 0;
    DWORD total = size;
    DWORD offset, length;
    // GetTheGlyph has already accepted this same range, so the result needs no second check.
    SFNT_GlyphRange(&f, glyph, &offset, &length);
    if (!SFNT_IsComposite(bytes, length)) return total;
    // Each component once, as a character the text never names.
    SFNTGLYPHSET* sent = static_cast<SFNTGLYPHSET*>(DRVMEM_AllocLocked(sizeof(SFNTGLYPHSET)));
    if (!sent) return total;
    // The glyph itself is marked first, so a component that refers back to it is not sent again.
    SFNT_MarkGlyph(sent, glyph);
    // Component records start after the 10-byte glyph header: the contour count and four bounding
    // box values, two bytes each.
    DWORD pos = 10;
    BOOL more = TRUE;
    WORD flags, component;
    while (more && SFNT_NextComponent(bytes, length, &pos, &flags, &component, &more)) {
        // An already marked component is skipped. The loop still moves on, because
        // SFNT_NextComponent has advanced pos and updated more.
        if (!SFNT_MarkGlyph(sent, component)) continue;
        // A component that cannot be sent ends the loop, but the bytes sent so far are still
        // returned.
        if (!GetTheGlyph(pdev, 0, component, 0xFFFF, &size, &state, nullptr)) break;
        total += size;
    }
    DRVMEM_FreeLocked(sent);
    return total;
}

// Rounds the weight up to the next hundred before mapping it: 650 becomes 700 and gives 3, while
// 400 gives 0. Weights outside the listed steps also give 0.
LONG WinwtToPCLWt(LONG weight) {
    switch ((weight + 99) / 100 * 100) {
    case 100: return -5;
    case 200: return -4;
    case 300: return -3;
    case 500: return 1;
    case 600: return 2;
    case 700: return 3;
    case 800: return 4;
    case 900: return 5;
    default: return 0;
    }
}
