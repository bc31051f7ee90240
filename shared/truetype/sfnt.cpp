// The bounded TrueType file reader and the PCL XL TrueType font header.
#include "shared/truetype/sfnt.h"

#include <cstring>

namespace {

// Reads a TrueType image held in memory and builds the PCL XL font header from it. SFNT_OpenFace
// checks the table directory once and records where each known table lies. The later readers fetch
// their tables through SFNT_Table and check offsets against the table's length. A face must
// therefore be opened before names, character maps, outlines or metrics are asked for. The tag
// strings stand in the order of SFNTTAG, because the index of a match is also the index into the
// face's tables.
const char kTags[SFNT_TAGCOUNT][5] = {"cmap", "cvt", "fpgm", "glyf", "head", "hhea",
                                      "hmtx", "loca", "maxp", "name", "prep", "OS/2"};

// TRUE when [offset, offset + length) lies inside a range of size bytes.
inline bool inside(ULONGLONG offset, ULONGLONG length, ULONGLONG size) { return offset <= size && length <= size - offset; }

// The tag in a file is "cvt" followed by a space, while the string here ends in a zero byte, so a
// four-byte compare would miss it. The other tags fill all four bytes.
int tagIndex(const BYTE* tag) {
    for (int i = 0; i < SFNT_TAGCOUNT; i++) {
        const size_t n = i == SFNT_CVT ? 3 : 4;
        if (std::memcmp(tag, kTags[i], n) == 0) return i;
    }
    return -1;
}

// Covers A to Z and the Latin-1 capitals, so 0xC9 becomes 0xE9. 0xD7 is the multiplication sign
// and is left out, as adding 0x20 would turn it into the division sign. Characters outside these
// ranges compare exactly.
WCHAR foldCase(WCHAR c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return (WCHAR)(c + 0x20);
    return c;
}

void putWord(BYTE* p, WORD v) {
    p[0] = (BYTE)(v >> 8);
    p[1] = (BYTE)v;
}

void putDWord(BYTE* p, DWORD v) {
    p[0] = (BYTE)(v >> 24);
    p[1] = (BYTE)(v >> 16);
    p[2] = (BYTE)(v >> 8);
    p[3] = (BYTE)v;
}

}  // namespace

BOOL SFNT_IsCollection(const BYTE* file, DWORD size) {
    return file && size >= 4 && std::memcmp(file, "ttcf", 4) == 0;
}

DWORD SFNT_CollectionCount(const BYTE* file, DWORD size) {
    if (!SFNT_IsCollection(file, size) || size < 12) return 0;
    const DWORD count = SFNT_DWord(file + 8);
    // The offsets start at byte 12 and take four bytes each. An image of 20 bytes that claims 5
    // fonts has room for (20 - 12) / 4 = 2, so the answer is 2.
    const DWORD present = (size - 12) / 4;
    return count < present ? count : present;
}

BOOL SFNT_CollectionOffset(const BYTE* file, DWORD size, DWORD i, DWORD* dirOffset) {
    // The index check also bounds the read below, since the count takes in only offsets that lie
    // wholly inside the image.
    if (!dirOffset || i >= SFNT_CollectionCount(file, size)) return FALSE;
    *dirOffset = SFNT_DWord(file + 12 + 4 * (ULONGLONG)i);
    return TRUE;
}

BOOL SFNT_OpenFace(SFNTFACE* face, const BYTE* file, DWORD size, DWORD dirOffset) {
    if (!face) return FALSE;
    std::memset(face, 0, sizeof *face);
    face->file = file;
    face->fileSize = size;
    if (!file || !inside(dirOffset, 12, size)) return FALSE;
    const WORD numTables = SFNT_Word(file + dirOffset + 4);
    // Checked in 64 bits before the loop, which lets the loop compute record positions in 32 bits
    // without wrapping.
    if (!inside((ULONGLONG)dirOffset + 12, 16ull * numTables, size)) return FALSE;
    for (WORD i = 0; i < numTables; i++) {
        const DWORD at = dirOffset + 12 + 16u * i;
        const int tag = tagIndex(file + at);
        // A record position of 0 can mean "absent" because a real record lies at byte 12 or later.
        if (tag < 0 || face->tables[tag].record) continue;  // the first record of a tag counts
        SFNTTABLE& t = face->tables[tag];
        t.checksum = SFNT_DWord(file + at + 4);
        t.offset = SFNT_DWord(file + at + 8);
        t.length = SFNT_DWord(file + at + 12);
        // One bad table rejects the whole face. The tables found so far are cleared too, so
        // SFNT_Table finds nothing in a face that failed to open.
        if (!inside(t.offset, t.length, size)) {
            std::memset(face->tables, 0, sizeof face->tables);
            return FALSE;
        }
        t.record = at;
    }
    face->dirOffset = dirOffset;
    face->numTables = numTables;
    return TRUE;
}

const BYTE* SFNT_Table(const SFNTFACE* face, int tag, DWORD* length) {
    if (length) *length = 0;
    if (!face || !face->file || tag < 0 || tag >= SFNT_TAGCOUNT || !face->tables[tag].record) return nullptr;
    if (length) *length = face->tables[tag].length;
    return face->file + face->tables[tag].offset;
}

DWORD SFNT_CopyTable(const SFNTFACE* face, int tag, void* dst, DWORD n) {
    if (!dst) return 0;
    std::memset(dst, 0, n);
    DWORD length;
    const BYTE* t = SFNT_Table(face, tag, &length);
    if (!t) return 0;
    const DWORD k = length < n ? length : n;
    std::memcpy(dst, t, k);
    return k;
}

BOOL SFNT_HasFullName(const SFNTFACE* face, const WCHAR* name, DWORD length, BOOL ignoreCase) {
    DWORD size;
    const BYTE* t = SFNT_Table(face, SFNT_NAME, &size);
    if (!t || !name || size < 6) return FALSE;
    const WORD count = SFNT_Word(t + 2), storage = SFNT_Word(t + 4);
    // Name records are 12 bytes each from byte 6 on. The walk stops at the first one that would
    // leave the table, whatever the count says.
    for (DWORD i = 0; i < count && inside(6 + 12ull * i, 12, size); i++) {
        const BYTE* r = t + 6 + 12 * i;
        if (SFNT_Word(r) != 3 || SFNT_Word(r + 6) != 4) continue;
        const WORD bytes = SFNT_Word(r + 8), at = SFNT_Word(r + 10);
        // The byte length is compared first: a name of 5 characters needs exactly 10 bytes of
        // UTF-16. The string's place is counted from the storage area, which is itself an offset
        // into the name table.
        if (bytes != 2ull * length || !inside((ULONGLONG)storage + at, bytes, size)) continue;
        const BYTE* s = t + storage + at;
        bool equal = true;
        for (DWORD k = 0; k < length && equal; k++) {
            WCHAR a = (WCHAR)SFNT_Word(s + 2 * k), b = name[k];
            if (ignoreCase) {
                a = foldCase(a);
                b = foldCase(b);
            }
            equal = a == b;
        }
        if (equal) return TRUE;
    }
    return FALSE;
}

BOOL SFNT_FindFullName(const BYTE* file, DWORD size, const WCHAR* name, DWORD length, BOOL ignoreCase,
                       DWORD* dirOffset) {
    if (!dirOffset) return FALSE;
    SFNTFACE face;
    if (!SFNT_IsCollection(file, size)) {
        if (!SFNT_OpenFace(&face, file, size, 0) || !SFNT_HasFullName(&face, name, length, ignoreCase)) return FALSE;
        *dirOffset = 0;
        return TRUE;
    }
    const DWORD count = SFNT_CollectionCount(file, size);
    // A font of the collection that cannot be opened is passed over, and the search goes on with
    // the next one.
    for (DWORD i = 0; i < count; i++) {
        DWORD at;
        if (SFNT_CollectionOffset(file, size, i, &at) && SFNT_OpenFace(&face, file, size, at) &&
            SFNT_HasFullName(&face, name, length, ignoreCase)) {
            *dirOffset = at;
            return TRUE;
        }
    }
    return FALSE;
}

// The first record that fits the mask decides. If its subtable is out of range or not format 4,
// the search ends with FALSE instead of trying later records, and out stays zeroed.
BOOL SFNT_FindCmap4(const SFNTFACE* face, DWORD encodingMask, SFNTCMAP4* out) {
    DWORD size;
    const BYTE* t = SFNT_Table(face, SFNT_CMAP, &size);
    if (!t || !out || size < 4) return FALSE;
    std::memset(out, 0, sizeof *out);
    const WORD records = SFNT_Word(t + 2);
    for (DWORD i = 0; i < records && inside(4 + 8ull * i, 8, size); i++) {
        const BYTE* r = t + 4 + 8 * i;
        const WORD platform = SFNT_Word(r), encoding = SFNT_Word(r + 2);
        if (platform != 3 || encoding >= 32 || !(encodingMask & (1u << encoding))) continue;
        const DWORD at = SFNT_DWord(r + 4);
        // 14 bytes are the fixed header of the subtable, enough to read its format, length and
        // segment count.
        if (!inside(at, 14, size)) return FALSE;
        const BYTE* s = t + at;
        if (SFNT_Word(s) != 4) return FALSE;
        // The subtable ends at its length or at the end of the table.
        DWORD end = SFNT_Word(s + 2);
        if (end > size - at) end = size - at;
        const WORD segCount = SFNT_Word(s + 6) / 2;
        const DWORD arrays = 16 + 8u * segCount;  // header, four arrays and the reserved word
        // Once this holds, all four arrays are inside the table. A reserved word follows the end
        // codes, hence 16 and not 14 in the later positions. With 3 segments the start codes are
        // at 22, the deltas at 28, the range offsets at 34 and the glyph ids at 40.
        if (end < arrays) return FALSE;
        out->platformId = platform;
        out->encodingId = encoding;
        out->segCount = segCount;
        out->endCodes = s + 14;
        out->startCodes = s + 16 + 2 * segCount;
        out->idDeltas = s + 16 + 4 * segCount;
        out->idRangeOffsets = s + 16 + 6 * segCount;
        out->glyphIds = s + arrays;
        // The glyph ids take what is left: a subtable of 60 bytes with 3 segments holds (60 - 40)
        // / 2 = 10 of them.
        out->glyphIdCount = (end - arrays) / 2;
        return TRUE;
    }
    return FALSE;
}

void SFNT_ReadWords(WORD* dst, const BYTE* src, DWORD n) {
    for (DWORD i = 0; i < n; i++) dst[i] = SFNT_Word(src + 2 * i);
}

WORD SFNT_MapChar(const SFNTGLYPHMAP* m, WORD c) {
    if (!m || !m->startCodes || !m->endCodes || !m->idDeltas || !m->idRangeOffsets) return 0;
    for (DWORD i = 0; i < m->segCount; i++) {
        if (m->startCodes[i] > c || c > m->endCodes[i]) continue;
        // The cast gives the modulo 65536: character 0x41 with delta 0xFFE2 yields glyph 0x23.
        if (!m->idRangeOffsets[i]) return (WORD)(c + m->idDeltas[i]);
        // A range offset counts bytes from its own slot in the offset array, and the glyph ids
        // follow that array, so the remaining slots are subtracted. With 3 segments, segment 1,
        // offset 4 and the third character of the segment, k = 2 + 1 - 3 + 2 = 2. Signed 64-bit
        // arithmetic lets a bad offset show up as a negative k.
        const LONGLONG k = (LONGLONG)(m->idRangeOffsets[i] / 2) + i - m->segCount + (c - m->startCodes[i]);
        if (k < 0 || k >= (LONGLONG)m->glyphIdCount || !m->glyphIds) return 0;
        const WORD g = m->glyphIds[k];
        return g ? (WORD)(g + m->idDeltas[i]) : 0;
    }
    return 0;
}

BOOL SFNT_GlyphRange(const SFNTFACE* face, WORD glyph, DWORD* offset, DWORD* length) {
    DWORD headSize, locaSize, glyfSize;
    const BYTE* head = SFNT_Table(face, SFNT_HEAD, &headSize);
    const BYTE* loca = SFNT_Table(face, SFNT_LOCA, &locaSize);
    SFNT_Table(face, SFNT_GLYF, &glyfSize);
    // The test of head comes first and also covers a null face, for which SFNT_Table returns NULL,
    // before face is dereferenced.
    if (!head || !loca || !face->tables[SFNT_GLYF].record || headSize < SFNT_HEADSIZE || !offset || !length)
        return FALSE;
    DWORD start, end;
    // The short format stores half offsets, so an entry of 0x0100 means byte 512. Either format
    // needs the glyph's entry and the next one, as the next start is this glyph's end.
    if (SFNT_Word(head + 50) == 0) {
        if (!inside(2ull * glyph, 4, locaSize)) return FALSE;
        start = 2u * SFNT_Word(loca + 2 * glyph);
        end = 2u * SFNT_Word(loca + 2 * glyph + 2);
    } else {
        if (!inside(4ull * glyph, 8, locaSize)) return FALSE;
        start = SFNT_DWord(loca + 4 * glyph);
        end = SFNT_DWord(loca + 4 * glyph + 4);
    }
    // Equal entries pass and give length 0, a glyph without an outline.
    if (end < start || end > glyfSize) return FALSE;
    *offset = face->tables[SFNT_GLYF].offset + start;
    *length = end - start;
    return TRUE;
}

BOOL SFNT_HMetric(const SFNTFACE* face, WORD glyph, SHORT* lsb, WORD* advance) {
    DWORD hheaSize, hmtxSize;
    const BYTE* hhea = SFNT_Table(face, SFNT_HHEA, &hheaSize);
    const BYTE* hmtx = SFNT_Table(face, SFNT_HMTX, &hmtxSize);
    if (!hhea || !hmtx || hheaSize < SFNT_HHEASIZE || !lsb || !advance) return FALSE;
    const WORD metrics = SFNT_Word(hhea + 34);
    if (!metrics) return FALSE;
    const DWORD entry = glyph < metrics ? glyph : 0;
    // An entry is four bytes, the unsigned advance and then the signed bearing.
    if (!inside(4ull * entry, 4, hmtxSize)) return FALSE;
    *advance = SFNT_Word(hmtx + 4 * entry);
    *lsb = (SHORT)SFNT_Word(hmtx + 4 * entry + 2);
    return TRUE;
}

BOOL SFNT_IsComposite(const BYTE* glyph, DWORD length) {
    return glyph && length >= 10 && (SHORT)SFNT_Word(glyph) < 0;
}

BOOL SFNT_NextComponent(const BYTE* glyph, DWORD length, DWORD* pos, WORD* flags, WORD* glyphIndex, BOOL* more) {
    if (!glyph || !pos || !flags || !glyphIndex || !more || !inside(*pos, 4, length)) return FALSE;
    const WORD f = SFNT_Word(glyph + *pos);
    // Flags and glyph index take 4 bytes and the two arguments 4 or 2. A single scale adds 2,
    // separate x and y scales 4, a full matrix 8. Flags 0x0029 give 4 + 4 + 2 = 10 bytes with
    // another record to follow.
    DWORD record = 4 + ((f & 0x0001) ? 4 : 2);
    if (f & 0x0008) record += 2;
    else if (f & 0x0040) record += 4;
    else if (f & 0x0080) record += 8;
    // Nothing is stored before this check, so a failed call leaves *pos and the results as they
    // were.
    if (!inside(*pos, record, length)) return FALSE;
    *flags = f;
    *glyphIndex = SFNT_Word(glyph + *pos + 2);
    *more = (f & 0x0020) ? TRUE : FALSE;
    *pos += record;
    return TRUE;
}

BOOL SFNT_MarkGlyph(SFNTGLYPHSET* set, WORD glyph) {
    if (!set) return FALSE;
    // The set has one bit for each 16-bit value, 65536 / 8 = 8192 bytes, so the index needs no
    // range check. Glyph 10 is bit 2 of byte 1.
    BYTE& b = set->bits[glyph >> 3];
    const BYTE bit = (BYTE)(1u << (glyph & 7));
    if (b & bit) return FALSE;
    b |= bit;
    return TRUE;
}

// Takes the length field straight from a table record in the file: 54 becomes 56, and 32 stays 32.
DWORD ByteModulus(const BYTE* lengthBE) {
    return (DWORD)(((ULONGLONG)SFNT_DWord(lengthBE) + 3) & ~3ull);
}

// Writes nothing when from is not below to, as for a table that already ends on a multiple of 4.
BYTE* PadWithZero(BYTE* buffer, DWORD from, DWORD to) {
    // In pieces of at most 65535 bytes, as the 16-bit original wrote them.
    for (DWORD at = from; at < to;) {
        const DWORD n = to - at < 65535 ? to - at : 65535;
        std::memset(buffer + at, 0, n);
        at += n;
    }
    return buffer + to;
}

// Sizes the header first and writes it only if out has room. A caller can ask for the size with a
// null out, and must compare *length with its buffer, because a buffer that is too small also
// gives TRUE.
BOOL SFNT_BuildGTHeader(const SFNTFACE* face, WORD numChars, BYTE* out, DWORD cap, DWORD* length) {
    if (!face || !length) return FALSE;
    *length = 0;
    const SFNTTABLE* t = face->tables;
    if (!t[SFNT_HEAD].record || !t[SFNT_HHEA].record || !t[SFNT_HMTX].record || !t[SFNT_MAXP].record ||
        t[SFNT_HEAD].length < SFNT_HEADSIZE || t[SFNT_MAXP].length < SFNT_MAXPSIZE)
        return FALSE;
    // The sent tables in their order; gdir (-1) has a record and no data.
    int order[6];
    int n = 0;
    if (t[SFNT_CVT].record) order[n++] = SFNT_CVT;
    if (t[SFNT_FPGM].record) order[n++] = SFNT_FPGM;
    order[n++] = -1;
    order[n++] = SFNT_HEAD;
    order[n++] = SFNT_MAXP;
    if (t[SFNT_PREP].record) order[n++] = SFNT_PREP;
    ULONGLONG sfnt = 12 + 16ull * n;
    for (int i = 0; i < n; i++)
        if (order[i] >= 0) sfnt += ByteModulus(face->file + t[order[i]].record + 12);
    // 14 bytes go before the font data: the 8-byte header, the segment name and its 4-byte size. 6
    // follow for the null segment. With only gdir, head (54) and maxp (32) the data is 12 + 48 +
    // 56 + 32 = 148 and the total 168.
    const ULONGLONG total = 14 + sfnt + 6;
    if (total > 0xFFFF) return FALSE;
    *length = (DWORD)total;
    if (!out || cap < total) return TRUE;

    BYTE* p = out;
    // The zeros stay in use as the empty fields of the gdir record and as the size of the null
    // segment.
    std::memset(p, 0, (size_t)total);
    p[0] = 0;  // format
    p[1] = 0;  // orientation
    putWord(p + 2, 629);
    p[4] = 1;  // TrueType
    p[5] = 0;
    putWord(p + 6, numChars);
    p[8] = 'G';
    p[9] = 'T';
    putDWord(p + 10, (DWORD)sfnt);
    BYTE* table = p + 14;
    std::memcpy(table, face->file + face->dirOffset, 12);
    putWord(table + 4, (WORD)n);
    DWORD data = 12 + 16u * n;
    for (int i = 0; i < n; i++) {
        BYTE* rec = table + 12 + 16 * i;
        if (order[i] < 0) {
            std::memcpy(rec, "gdir", 4);
            continue;
        }
        const SFNTTABLE& s = t[order[i]];
        std::memcpy(rec, face->file + s.record, 16);
        // Offsets in the new directory count from the start of the segment's font data, not from
        // the file. Checksum and length remain those of the source record.
        putDWord(rec + 8, data);
        const DWORD padded = ByteModulus(face->file + s.record + 12);
        // head and maxp go as their fixed parts; the rest of their room stays zero.
        const DWORD copy = order[i] == SFNT_HEAD ? SFNT_HEADSIZE : order[i] == SFNT_MAXP ? SFNT_MAXPSIZE : s.length;
        std::memcpy(table + data, face->file + s.offset, copy);
        PadWithZero(table, data + copy, data + padded);
        data += padded;
    }
    BYTE* end = table + data;
    end[0] = 0xFF;
    end[1] = 0xFF;
    return TRUE;
}
