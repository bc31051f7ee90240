// Printer-resident (device) fonts: their tables, the records built from
// their font-metric (PFM) resources, the GDI font queries answered from
// them, and the selection of a device font in the PCL XL stream.
#pragma once

#include "gdifont.h"
#include "shared/records/pdev.h"

struct _SURFOBJ;

#define DEVFONT_MAX 80

// ---- the font tables, indexed by font number - 1 ----------------------------------
// The PCL XL font name (16 characters) of each device font; a NULL entry ends it.
extern const char* const pcl6fttab[DEVFONT_MAX + 1];
// The PCL typeface number.
extern const WORD DevTypeFace[DEVFONT_MAX];
// The face name GDI sees, and the style name.
extern const char* const DeviceFaceNames[DEVFONT_MAX];
extern const char* const Styles[DEVFONT_MAX];

// The family names offered for a PFM face name: names, then an empty one.
typedef struct _FAMILYALIASES {
    const char* face;
    const char* const* names;
} FAMILYALIASES;
// Ends with an entry whose face is NULL.
extern const FAMILYALIASES FamilyAliases[];

// The 32 characters of the bytes 0x80 to 0x9F that a device font prints.
extern const WCHAR CP1252Table[32];

// ---- font-metric images -------------------------------------------------------------------
// Offsets of the fields the driver reads in a PFM image (little-endian).
#define PFM_HEADERSIZE 117
#define PFM_ASCENT 74
#define PFM_EXTERNALLEADING 78
#define PFM_ITALIC 80
#define PFM_UNDERLINE 81
#define PFM_STRIKEOUT 82
#define PFM_WEIGHT 83
#define PFM_CHARSET 85
#define PFM_PITCHANDFAMILY 90
#define PFM_AVGWIDTH 91
#define PFM_MAXWIDTH 93
#define PFM_FIRSTCHAR 95
#define PFM_LASTCHAR 96
#define PFM_BREAKCHAR 98
#define PFM_FACE 105
#define PFM_WIDTHS 117
// In the extension behind the width table.
#define PFMEXT_SIZE 30
#define PFMEXT_EXTMETRICS 2
#define PFMEXT_PAIRKERNTABLE 14

// One loaded device font. The image stays inside the module's resources;
// the metrics block is the record's. A run-time record, never stored.
typedef struct _DEVFONT {
    const BYTE* pfm;
    IFIMETRICS* ifi;           // owned, locked global block
    const BYTE* pfmExt;        // inside pfm
    const EXTTEXTMETRIC* etm;  // inside pfm
    BYTE* kernPairs;           // owned; none is built
    DWORD pfmSize;             // bytes of pfm, checked when it was loaded
} DEVFONT, *PDEVFONT;

// The PDEV's devFonts: a locked global block of devFontCount +
// softFontCount DEVFONT pointers, font n at index n - 1, each record a
// locked global block (GetFont); FreeDeviceFontMem frees them all.
DEVFONT* DevFontOf(PDEV* pdev, ULONG n);

// The shared glyph set of the 256 single-byte codes, glyph handle = code.
extern FD_GLYPHSET* gpGlyphSet;
BOOL ComputePCLGlyphSet(void);
void FreePCLGlyphSet(void);

// Device font n (1..devFontCount + softFontCount) from resource n of type
// 258 of the PDEV's module; NULL with ERROR_INVALID_PARAMETER for a bad n,
// with the resource functions' error when it is missing, with
// ERROR_INVALID_DATA for an image too short for its tables.
DEVFONT* GetFont(PDEV* pdev, ULONG n);
// The record of an image of size bytes, with its metrics; NULL when the
// image is broken or memory runs out.
DEVFONT* PCLBuildNtmFromPfm(PDEV* pdev, const BYTE* pfm, DWORD size, ULONG n);
IFIMETRICS* PCLFillIfimetrics(PDEV* pdev, DEVFONT* devfont, ULONG n);
// The byte size of the family-name list of a PFM face name; with a record
// also writes the list at its dpwszFamilyName.
ULONG cjGetFamilyAliases(IFIMETRICS* ifi, LPCSTR face);
USHORT fsSelectionFlags(const BYTE* pfm);
// The wide name at a dpwsz offset of the metrics: at most cap - 1
// characters and a terminator, never read past the record's cjThis; the
// characters copied (0 and an empty name for an offset outside the record).
DWORD IfiCopyName(const IFIMETRICS* ifi, PTRDIFF32 offset, WCHAR* out, DWORD cap);
BYTE WinwtToPanwt(USHORT weight);
void GetFirstLastChar(IFIMETRICS* ifi);
// Frees every device-font record, its blocks and the pointer array.
void FreeDeviceFontMem(PDEV* pdev);

// ---- GDI's font queries (the PDEV appended as the last argument) ------------------------------
IFIMETRICS* PDLQueryFont(PDEV* dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid, PDEV* pdev);
PVOID PDLQueryFontTree(PDEV* dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid, PDEV* pdev);
LONG PDLQueryFontData(PDEV* dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv, ULONG cjSize,
                      PDEV* pdev);
BOOL PDLQueryAdvanceWidths(PDEV* dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs,
                           PDEV* pdev);
ULONG PDLFontManagement(struct _SURFOBJ* pso, FONTOBJ* pfo, ULONG iMode, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                        PVOID pvOut, PDEV* pdev);

// Query modes.
#define QFT_KERNPAIRS 2
#define QFT_GLYPHSET 3
#define QFD_GLYPHANDBITMAP 1
#define QFD_MAXEXTENTS 3
#define QAW_GETWIDTHS 0
#define QAW_GETEASYWIDTHS 1
#define FD_ERROR (-1)
#ifndef QUERYESCSUPPORT
#define QUERYESCSUPPORT 8
#endif
#define GETEXTENDEDTEXTMETRICS 256

// ---- sizes ------------------------------------------------------------------------------------
// The font's height in 1/100 point into out (also fontAnisotropic and
// fontWidth of the PDEV); the result is that height rounded to a quarter
// point, or -1 without a PDEV, font, output, transform or metrics.
LONG GetPointSize(PDEV* pdev, FONTOBJ* pfo, LONG* out);
LONG RndToQtrPt(LONG size);

// ---- device font selection -----------------------------------------------------------------------
// The symbol-set value sent for a device font (number × 32 + letter - 64);
// number and letter (a one-character string, 2 bytes) may be NULL.
WORD PCLGetSymbolSet(LONG fontNumber, WORD* number, LPSTR letter);
// Sends SetFont for device font fontNumber at pointSize (1/100 point) with
// the PDEV's devSymbolSet; 1 when sent, 0 for a number outside
// 1..devFontCount + softFontCount or a failed write.
BOOL PCLSetDeviceFont(PDEV* pdev, LONG pointSize, LONG fontNumber, DEVFONT* devfont);
// The advance of a glyph in device pixels; 0 without a font object, a
// device font or a glyph in its width table.
LONG GetDeviceFontAdvanceWidth(PDEV* pdev, FONTOBJ* pfo, HGLYPH hg, LONG pointSize);
// The byte a device font is sent for a character.
BYTE ValidateDeviceChar(STROBJ* pstro, WCHAR character, BYTE def);
