// The per-job downloaded-font state: the fonts the job created in the
// printer, their character blocks and the byte budget. Run-time records of
// the graphics library, never stored or sent.
#pragma once

#include "gdifont.h"
#include "shared/pclxl/charinfo.h"
#include "shared/records/pdev.h"
#include "winapi.h"

#define JOBFONT_FIRSTID 100
#define JOBFONT_IDSTEP 8
#define JOBFONT_INITIAL 5
#define JOBFONT_GROWTH 5
// The most records the array may hold: growth in steps of 5 stops where
// another step would pass 8192 bytes at 240 bytes a record.
#define JOBFONT_MAXRECORDS 30
#define JOBFONT_RECORDBYTES 240
#define JOBFONT_MAXBLOCK 8192
#define CHARMIX_RING 128
#define CHARMIX_SLOTS 16
#define JOBFONT_BITMAPFONTS 8  // PCL XL fonts owned by one bitmap job font

// JOBFONT.kind
#define JOBFONT_BITMAP 0
#define JOBFONT_OUTLINE 1
#define JOBFONT_SOFT 2

// NTFONTINFO.kind (the FONTOBJ's flFontType & 7)
#define NTFONT_RASTER 1
#define NTFONT_DEVICE 2
#define NTFONT_TRUETYPE 4
// NTFONTINFO.flags
#define NTFONT_VERTICAL 0x10
// Glyph-index text (the string has no characters, pwszOrg NULL): its
// glyphs are keyed and downloaded by glyph handle, never mapped through
// the font's cmap. Set by the text code.
#define NTFONT_GLYPHINDEX 0x20
// NTFONTINFO.simulation
#define NTFONT_SIMBOLD 0x2000
#define NTFONT_SIMITALIC 0x4000

// The font description of one text call.
typedef struct _NTFONTINFO {
    WORD kindCopy;
    WORD sizePoints;
    BYTE italicAngle;
    WORD weight;
    BYTE charSet;
    WORD reserved;
    WORD sizePoints2;
    SHORT aveWidth;
    SHORT maxIncrement;
    CHAR faceName[34];
    DWORD fontNumber;
    DWORD simulation;
    DWORD kind;
    DWORD uniqueId;
    DWORD fileId;
    DWORD spare;
    LONG pointSize;
    BYTE downloadMethod;
    WORD flags;
    FONTOBJ* fontObj;
    IFIMETRICS* metrics;
} NTFONTINFO, *PNTFONTINFO;

// A block of 16 character codes of one job font.
typedef struct _CHARMIX {
    WORD codes[CHARMIX_SLOTS];
    WORD glyphIds[CHARMIX_SLOTS];
    DWORD spare;
    WORD index;        // 0..127, fixed
    WORD assigned;
    WORD downloaded;   // the lowest slots
    DWORD bytes;
    struct _CHARMIX** link;   // the pointer in the font's chain that points here; NULL when free
    struct _CHARMIX* next;    // next block of that chain
    struct _CHARMIX* ringNext;
    struct _CHARMIX* ringPrev;
} CHARMIX, *PCHARMIX;

typedef struct _FONTMAP {
    BYTE headerSent[JOBFONT_BITMAPFONTS];
    BYTE outlineHeaderSent;
    CHARMIX* chain;    // most recently attached first
} FONTMAP, *PFONTMAP;

typedef struct _JOBFONT {
    NTFONTINFO info;
    WORD id;
    DWORD tableDirOffset;
    CHAR faceName[33]; // at most 32 characters and the terminator
    FONTMAP* map;      // locked block, made with the record
    CHAR pclName[PDEV_FONTNAMEBUF];
    SHORT orientation;
    LONG needsSelection;
    LONG kind;         // JOBFONT_*
    const void* ttFile;
    DWORD ttFileSize;
    WORD numGlyphs;    // from maxp, for an outline font
} JOBFONT, *PJOBFONT;

typedef struct _JOBFONTSINFO {
    HGLOBAL hFonts;    // JOBFONT array, moveable, locked only while in use
    SHORT count;
    SHORT capacity;
    SHORT step;
    CHARMIX ring[CHARMIX_RING];
    CHARMIX* head;     // least recently used
    DWORD bytesDownloaded;
    DWORD budget;      // 0xFFFFFFFF: unlimited
} JOBFONTSINFO, *PJOBFONTSINFO;

// ---- the job's state ---------------------------------------------------------------------------------
// The PDEV's state, NULL when the job has none.
JOBFONTSINFO* JobFontsOf(PDEV* pdev);
// 1 when the state exists (made afresh: an old one is destroyed first);
// 0 when memory is short.
LONG CreateJobFontsInfo(PDEV* pdev);
// Removes every font the job created from the printer and frees the state.
void DestroyJobFontsInfo(PDEV* pdev);
void PCLClrFontDown(PDEV* pdev);
// 1 grown by one step, 0 destroyed and made again empty (at the limit, or
// when growing failed).
LONG ExpandJobFontsInfo(PDEV* pdev);
LONG PDL_MaxJobFontsBlock(PDEV* pdev);

// The PCL XL name of a job font's font number n into fontNameBuf: "BTT"
// (bitmap) or "OTT" (outline and soft fonts) and n, padded with "0" to 16
// characters as every name of a font the driver creates ("BTT1000000000000"
// for BTT100); the name.
LPSTR CombineFontName(PDEV* pdev, const JOBFONT* font, LONG n);

// ---- job fonts ----------------------------------------------------------------------------------------
// The font array is moveable: a JOBFONT pointer is valid until the next
// call that may add a font (InitTT*Font, InsertFontIntoJobFontList).
JOBFONT* InsertFontIntoJobFontList(PDEV* pdev, const NTFONTINFO* info, LONG kind);
void InitializeJobFontStruct(PDEV* pdev, const NTFONTINFO* info, JOBFONT* font, LONG kind, WORD id);
// The job font for the text call's font: found again, or made. NULL when
// the state cannot be made. An outline request also finds the bitmap font
// that an outline font became when its header could not be sent.
JOBFONT* InitTTBitmapFont(PDEV* pdev, const NTFONTINFO* info);
JOBFONT* InitTTOutlineFont(PDEV* pdev, const NTFONTINFO* info, const NTFONTINFO* other);
JOBFONT* InitTTSoftFont(PDEV* pdev, const NTFONTINFO* info);
JOBFONT* GetBitmapFontFromJobFontList(PDEV* pdev, const NTFONTINFO* info);
JOBFONT* GetOutlineFontFromJobFontList(PDEV* pdev, const NTFONTINFO* info);
JOBFONT* GetSoftFontFromJobFontList(PDEV* pdev, const NTFONTINFO* info);

// ---- characters -------------------------------------------------------------------------------------------
// The CHARINFO records of a batch of n glyphs in the reusable buffer
// (*buffer, the PDEV's hCharInfo): one per glyph, its character from chars
// (the string's pwszOrg at the batch), or, for glyph-index text (chars
// NULL), the glyph handle of the batch's GLYPHPOS (glyphs). NULL when
// memory is short. widths, wide, bytes and count are the caller's width
// list and character forms: only the wide form is used.
CHARINFO* InitializeCharInfo(HGLOBAL* buffer, const WCHAR* chars, const WORD* widths, ULONG n, BOOL wide,
                             const BYTE* bytes, ULONG count, const GLYPHPOS* glyphs);
// Points each glyph that is already in one of the font's blocks at it.
void InitializeBlockOfChars(PDEV* pdev, JOBFONT* font, CHARINFO* chars, ULONG n);
// Makes the leading glyphs of chars available in the printer within the
// budget (downloading what is missing); the number ready, at least 1 when
// n >= 1.
ULONG PDL_DownloadBlocksOfChars(PDEV* pdev, JOBFONT* font, NTFONTINFO* info, LONG unused, CHARINFO* chars, ULONG n);
// The PCL XL font number of a glyph (its name in fontNameBuf and in the
// job font's current name); unless checkOnly, a new bitmap PCL XL font's
// header is sent first.
LONG PDL_SelectDLSymSet(PDEV* pdev, LONG state, JOBFONT* font, NTFONTINFO* info, const CHARINFO* ch,
                        BOOL checkOnly);
// The run token of the first glyph of a printed run (never 0), and whether
// the next glyph continues the run (its token, or 0).
DWORD PCL6_SelectSymbolSet(PDEV* pdev, LONG state, JOBFONT* font, NTFONTINFO* info, const CHARINFO* ch);
DWORD PCL6_CheckSymbolSet(PDEV* pdev, LONG state, JOBFONT* font, NTFONTINFO* info, const CHARINFO* ch,
                          DWORD token);

// Removes the font's PCL XL fonts from the printer and zeroes its counters.
void PDL_DestroyFontMap(PDEV* pdev, JOBFONT* font, FONTMAP* map);
void PDL_DeleteAllFonts(PDEV* pdev);

// ---- TrueType download (outline and bitmap) ----------------------------------------------------------
// Sends the font header of an outline job font from its TrueType file
// (ttFile, ttFileSize); 1 sent (the font's outline header is then marked
// sent and its table directory kept in tableDirOffset), else 0 (the text
// falls back to bitmaps). The table directory of the face used goes to
// *dirOffset.
LONG DownloadTTOutlineFont(PDEV* pdev, NTFONTINFO* info, JOBFONT* font, DWORD* dirOffset);
// Rebuilds the PDEV's glyph map from the job font's file; 1 when a usable
// cmap was found.
LONG TTF_BuildGlyphMap(PDEV* pdev, JOBFONT* font, struct _TTFONTSTATE* state);
// Frees the glyph map's blocks and clears it.
void TTF_FreeGlyphMap(PDEV* pdev);
// Sends the 24-byte header of bitmap PCL XL font n (its name already in
// fontNameBuf); 1 sent, 0 without IFIMETRICS.
LONG DownloadTTBitmapFont(PDEV* pdev, NTFONTINFO* info, LONG n);
