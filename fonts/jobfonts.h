// The per-job downloaded-font state: the fonts the job created in the
// printer, their character blocks and the byte budget. Run-time records of
// the graphics library, never stored or sent.
#pragma once

#include "gdifont.h"
#include "shared/records/pdev.h"
#include "winapi.h"

#define JOBFONT_FIRSTID 100
#define JOBFONT_IDSTEP 8
#define JOBFONT_INITIAL 5
#define JOBFONT_GROWTH 5
#define CHARMIX_RING 128
#define CHARMIX_SLOTS 16
#define JOBFONT_BITMAPFONTS 8  // PCL XL fonts owned by one bitmap job font

// JOBFONT.kind
#define JOBFONT_BITMAP 0
#define JOBFONT_OUTLINE 1
#define JOBFONT_SOFT 2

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
    CHAR faceName[33];
    FONTMAP* map;      // locked block, made with the record
    CHAR pclName[PDEV_FONTNAMEBUF];
    SHORT orientation;
    LONG needsSelection;
    LONG kind;         // JOBFONT_*
    const void* ttFile;
    DWORD ttFileSize;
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

// The PDEV's state, NULL when the job has none.
JOBFONTSINFO* JobFontsOf(PDEV* pdev);
// "BTT%d" (kind 0) or "OTT%d" with n into fontNameBuf; the name.
LPSTR CombineFontName(PDEV* pdev, const JOBFONT* font, LONG n);
// Removes the font's PCL XL fonts from the printer and zeroes its counters.
void PDL_DestroyFontMap(PDEV* pdev, JOBFONT* font, FONTMAP* map);
void PDL_DeleteAllFonts(PDEV* pdev);
