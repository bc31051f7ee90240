// The bounded reader of TrueType font files and collections that both
// libraries send to the printer from: the table directory of a face, its
// tables by tag, the full names, the Windows format-4 character map, glyph
// outlines through loca and glyf with their horizontal metrics, composite
// glyphs' components, and the PCL XL TrueType font header ("GT" segment)
// built from the tables a printer's rasteriser needs.
//
// A font file is outside input: every offset and length is checked against
// the file image (or the table) before it is read, and a violation is a
// FALSE answer, never a read outside the image. The image is read in place;
// a caller holding the file on disk loads it into memory first.
#pragma once

#include "winapi.h"

// The tables the drivers use, in the order of their records in SFNTFACE.
enum SFNTTAG {
    SFNT_CMAP,
    SFNT_CVT,  // "cvt ", compared on its three letters
    SFNT_FPGM,
    SFNT_GLYF,
    SFNT_HEAD,
    SFNT_HHEA,
    SFNT_HMTX,
    SFNT_LOCA,
    SFNT_MAXP,
    SFNT_NAME,
    SFNT_PREP,
    SFNT_OS2,
    SFNT_TAGCOUNT
};

// Sizes of the fixed parts of head, hhea, maxp (version 1) and OS/2 that
// the drivers keep copies of.
#define SFNT_HEADSIZE 54
#define SFNT_HHEASIZE 36
#define SFNT_MAXPSIZE 32
#define SFNT_OS2SIZE 86

typedef struct _SFNTTABLE {
    DWORD record;  // file offset of its 16-byte table record; 0: the face has no such table
    DWORD checksum;
    DWORD offset;  // from the start of the file
    DWORD length;
} SFNTTABLE;

// One face of a file: the image, the table directory in use and the
// records of the tags above, each found inside the image.
typedef struct _SFNTFACE {
    const BYTE* file;
    DWORD fileSize;
    DWORD dirOffset;
    WORD numTables;
    SFNTTABLE tables[SFNT_TAGCOUNT];
} SFNTFACE;

// Big-endian values of the image.
inline WORD SFNT_Word(const BYTE* p) { return (WORD)((p[0] << 8) | p[1]); }
inline DWORD SFNT_DWord(const BYTE* p) {
    return ((DWORD)p[0] << 24) | ((DWORD)p[1] << 16) | ((DWORD)p[2] << 8) | p[3];
}

// ---- collections and faces ------------------------------------------------------------------------
// TRUE when the image begins with "ttcf".
BOOL SFNT_IsCollection(const BYTE* file, DWORD size);
// The fonts of a collection whose offsets lie inside the image (the count
// at byte 8, cut to the offsets present); 0 for any other image.
DWORD SFNT_CollectionCount(const BYTE* file, DWORD size);
// The table-directory offset of font i of a collection; FALSE past the count.
BOOL SFNT_CollectionOffset(const BYTE* file, DWORD size, DWORD i, DWORD* dirOffset);
// Reads the table directory at dirOffset and the records of the tags
// above. FALSE (the face zeroed but for the image) when the directory or
// its records leave the image, or a record of one of the tags places its
// table outside it.
BOOL SFNT_OpenFace(SFNTFACE* face, const BYTE* file, DWORD size, DWORD dirOffset);
// A table of the face and its length; NULL when the face has none.
const BYTE* SFNT_Table(const SFNTFACE* face, int tag, DWORD* length);
// Copies the first n bytes of a table into dst, zero-filling what the
// table is too short for; the bytes taken from the table (0: none).
DWORD SFNT_CopyTable(const SFNTFACE* face, int tag, void* dst, DWORD n);

// TRUE when the face's name table has a Windows (platform 3) full name
// (name 4) of length characters equal to name, exactly or ignoring the
// case of Latin letters.
BOOL SFNT_HasFullName(const SFNTFACE* face, const WCHAR* name, DWORD length, BOOL ignoreCase);
// The face of the file with that full name: in a collection the first font
// that has it, in any other file the file's own face. FALSE when none has.
BOOL SFNT_FindFullName(const BYTE* file, DWORD size, const WCHAR* name, DWORD length, BOOL ignoreCase,
                       DWORD* dirOffset);

// ---- character map ----------------------------------------------------------------------------------
// A format-4 subtable inside the image: its big-endian arrays of segCount
// values and the glyph id array up to the subtable's end.
typedef struct _SFNTCMAP4 {
    WORD platformId;
    WORD encodingId;
    WORD segCount;
    const BYTE* endCodes;
    const BYTE* startCodes;
    const BYTE* idDeltas;
    const BYTE* idRangeOffsets;
    const BYTE* glyphIds;
    DWORD glyphIdCount;
} SFNTCMAP4;

// The subtable of the first encoding record with platform 3 and an
// encoding id whose bit is set in encodingMask (bit 0 symbol, bit 1
// Unicode, ...); FALSE without one, when it is not format 4, or when its
// arrays leave the cmap table.
BOOL SFNT_FindCmap4(const SFNTFACE* face, DWORD encodingMask, SFNTCMAP4* out);

// A format-4 map in host order, as a driver keeps it.
typedef struct _SFNTGLYPHMAP {
    WORD segCount;
    const WORD* startCodes;
    const WORD* endCodes;
    const WORD* idDeltas;
    const WORD* idRangeOffsets;
    const WORD* glyphIds;
    DWORD glyphIdCount;
} SFNTGLYPHMAP;

// n big-endian 16-bit values into host order.
void SFNT_ReadWords(WORD* dst, const BYTE* src, DWORD n);
// The glyph of a character: the first segment with start <= c <= end; with
// a non-zero range offset the glyph id array's entry (0 outside the array),
// and a non-zero entry gets the segment's delta added; otherwise c plus
// the delta. Both modulo 65536. 0 without a segment.
WORD SFNT_MapChar(const SFNTGLYPHMAP* map, WORD c);

// ---- glyphs --------------------------------------------------------------------------------------------
// The glyph's bytes in glyf (offset from the start of the file) by loca in
// head's indexToLocFormat. FALSE without head, loca or glyf, for a glyph
// whose entries are not inside loca, run backwards or leave glyf.
BOOL SFNT_GlyphRange(const SFNTFACE* face, WORD glyph, DWORD* offset, DWORD* length);
// The glyph's left side bearing and advance width from hmtx: its own entry,
// or entry 0 for a glyph at or past hhea's numberOfHMetrics. FALSE without
// hhea or hmtx, with numberOfHMetrics 0, or an entry outside hmtx.
BOOL SFNT_HMetric(const SFNTFACE* face, WORD glyph, SHORT* lsb, WORD* advance);
// TRUE for a composite glyph (a negative contour count).
BOOL SFNT_IsComposite(const BYTE* glyph, DWORD length);
// The next component record of a composite glyph: *pos starts at 10 and
// moves past the record; its flags and glyph index, and *more when another
// record follows (flag 0x0020). FALSE when the record would leave the glyph.
BOOL SFNT_NextComponent(const BYTE* glyph, DWORD length, DWORD* pos, WORD* flags, WORD* glyphIndex, BOOL* more);

// A set of glyph indices, for sending each glyph once.
typedef struct _SFNTGLYPHSET {
    BYTE bits[8192];
} SFNTGLYPHSET;
// TRUE when the glyph was not yet in the set (it is now).
BOOL SFNT_MarkGlyph(SFNTGLYPHSET* set, WORD glyph);

// ---- the PCL XL TrueType font header ------------------------------------------------------------------
// The big-endian length at lengthBE in host order, rounded up to a multiple of 4.
DWORD ByteModulus(const BYTE* lengthBE);
// Writes to - from zero bytes from buffer + from; buffer + to.
BYTE* PadWithZero(BYTE* buffer, DWORD from, DWORD to);
// The font header of the face for a font of numChars characters: format 0,
// TrueType scaling, symbol set 629, the "GT" segment with the face's offset
// table and the records and data of "cvt " and "fpgm" (when present),
// "gdir", "head" (its first 54 bytes), "maxp" (its first 32) and "prep"
// (when present), and the null segment. *length gets the header's size;
// the bytes go to out when it has room (cap). FALSE when head, hhea, hmtx
// or maxp is missing, head is shorter than 54 or maxp than 32 bytes, or
// the header would not fit a 16-bit length.
BOOL SFNT_BuildGTHeader(const SFNTFACE* face, WORD numChars, BYTE* out, DWORD cap, DWORD* length);
