// TrueType fonts sent to the printer: as PCL XL TrueType outline fonts
// (the reduced font header and each glyph's outline from the font file) and
// as PCL XL bitmap fonts (each glyph as GDI renders it, thickened for
// simulated bold and reduced under N-up). The job font records, names and
// budget are fonts/jobfonts.h's.
#pragma once

#include "fonts/jobfonts.h"
#include "shared/truetype/sfnt.h"

// The scratch state of one header or character download: the face of the
// job font's file in use and copies of the fixed parts of its tables.
typedef struct _TTFONTSTATE {
    SFNTFACE face;
    BYTE head[SFNT_HEADSIZE];
    BYTE hhea[SFNT_HHEASIZE];
    BYTE maxp[SFNT_MAXPSIZE];
    BYTE os2[SFNT_OS2SIZE];
} TTFONTSTATE;

// The PDEV's glyph map (its 28 bytes): the cmap record chosen and four
// owned blocks of host-order values; the last holds the id range offsets
// followed by the subtable's glyph id array, glyphIdCount entries.
typedef struct _PDEVGLYPHMAP {
    WORD platformId;
    WORD encodingId;
    WORD format;
    WORD segCount;
    HGLOBAL startCodes;
    HGLOBAL endCodes;
    HGLOBAL idDeltas;
    HGLOBAL idRangeOffsets;
    DWORD glyphIdCount;
} PDEVGLYPHMAP;
static_assert(sizeof(PDEVGLYPHMAP) == 28);
static_assert(offsetof(PDEVGLYPHMAP, startCodes) == 8);
static_assert(offsetof(PDEVGLYPHMAP, idRangeOffsets) == 20);

inline PDEVGLYPHMAP* TTF_GlyphMapOf(PDEV* pdev) { return reinterpret_cast<PDEVGLYPHMAP*>(pdev->glyphMap); }

// ---- outline fonts ---------------------------------------------------------------------------------
// The table directory of the face: 0 for a plain file; in a collection the
// font whose full name is faceName, else 0.
void TTF_ExtractDirOffset(TTFONTSTATE* state, LPCWSTR faceName, DWORD* dirOffset);
// TRUE when a font of the collection has the full name (exactly); its
// table directory in *dirOffset.
BOOL TTC_FindFaceName(const BYTE* file, DWORD size, LPCWSTR faceName, DWORD* dirOffset);
// Reads the face at dirOffset of the file in state.face.file; 1, or 0
// without a file or when the directory or a table lies outside the file.
LONG TTF_InitializeNTOutlineFont(TTFONTSTATE* state, const void* file, DWORD size, DWORD dirOffset);
// Sends the outline font header (BeginFontHeader, ReadFontHeader and the
// header); 1 when sent.
LONG TTF_BuildHeader(PDEV* pdev, JOBFONT* font, TTFONTSTATE* state, const IFIMETRICS* pifi);
// The glyph of a code through the PDEV's glyph map; 0 without a map.
WORD CharToGlyphIndex(PDEVGLYPHMAP* glyphMap, WORD code);
// Sends the outline of the character's glyph (and, for a composite, of
// each of its components once, as code 0xFFFF); the bytes of character
// data sent. The glyph index goes to *glyphIdSlot.
DWORD DownloadTTOutlineChar(PDEV* pdev, NTFONTINFO* info, CHARINFO* ch, JOBFONT* font, LONG unused,
                            WORD* glyphIdSlot);
// Sends one glyph as character code; its bytes in the file (NULL when it
// cannot be sent) and the character data size (glyph length + 8) in *size.
const BYTE* GetTheGlyph(PDEV* pdev, DWORD glyfOffset, WORD glyph, WORD code, DWORD* size, TTFONTSTATE* state,
                        const BYTE* loca);
LONG WinwtToPCLWt(LONG weight);

// ---- bitmap fonts ----------------------------------------------------------------------------------
// Sends the character's glyph bitmap as code ch->code of PCL XL font n; the
// bytes of bitmap data sent, 0 when there is nothing to send.
DWORD DownloadTTBitmapChar(PDEV* pdev, NTFONTINFO* info, CHARINFO* ch, JOBFONT* font, LONG n);
// A thickened copy of a glyph bitmap (rows of whole 32-bit words, big
// endian) for simulated bold, with its new width and height; NULL (the
// glyph stays as it is) for missing arguments, an empty bitmap, no
// thickening (point size 0, a resolution of 0 or above 60000) or no memory.
// Free the copy with DRVMEM_FreeLocked.
GLYPHBITS* EmboldenBitmap(PDEV* pdev, NTFONTINFO* info, const GLYPHBITS* bits, LONG* width, LONG* height);
// v ORed with v shifted right by 1 to n pixels; the bits that leave the
// word go to carry.
void DwShiftAndCarry(DWORD* value, DWORD* carry, LONG n, LONG bits);
