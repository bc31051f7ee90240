// Text output: one GDI text call turned into PCL XL. The font the printer
// uses for the run is chosen (a printer-resident font, a soft font of the
// "DLFonts" data, or the application's TrueType font downloaded), every
// glyph is measured, the character attributes are set, and SetCursor,
// SetFont and Text go out with per-glyph spacing. PDLTextOut sits in the
// TextOut slot of the drawing-operations table (render/gfx.h).
#pragma once

#include "fonts/devfont.h"
#include "fonts/jobfonts.h"

// Glyphs in one Text operator when the spacing block cannot be had.
#define TEXT_STATICGLYPHS 256
// Device font chosen when nothing scores better.
#define TEXT_DEFAULTDEVFONT 9
// Style bits of a substitution request (fsSelection-like).
#define TEXTSTYLE_ITALIC 0x1u
#define TEXTSTYLE_BOLD 0x2u

// The device-font number a font-mapping value (2 or 3) substitutes for the
// font, or 0; always writes the family name (ANSI) into the info's face
// name when the font has metrics.
DWORD SubstituteIFace(PDEV* pdev, FONTOBJ* pfo, LONG mapping, NTFONTINFO* info);
// The mismatch score of a device font against the requested metrics and
// family name; answers early once the partial score exceeds best.
DWORD PCLCompDeviceToTT(const DEVFONT* devfont, const IFIMETRICS* pifi, LPCWSTR familyName, DWORD best);
// 1 when the font's family has a "DLFonts" entry for its style (the info
// then describes that soft font), else 0.
LONG DownloadedIFace(PDEV* pdev, FONTOBJ* pfo, LPBYTE table, NTFONTINFO* info, DWORD tableSize);
// Fills the info's fields derived from the metrics and the font object.
void InitNTFontInfo(PDEV* pdev, const IFIMETRICS* pifi, FONTOBJ* pfo, LONG state, NTFONTINFO* info);
// The job font to draw with (NULL for a device font); *isDevice becomes 1
// when a device or soft font was selected. NULL and *isDevice 0 when no
// font could be selected.
JOBFONT* PCLIdentifyFont(PDEV* pdev, FONTOBJ* pfo, STROBJ* pstro, NTFONTINFO* info, BOOL* isDevice);
// One batch of count glyphs. state: non-zero when the glyphs are sent as
// bitmaps. chars: the batch's characters, NULL for glyph-index text.
BOOL DrawGlyphs(PDEV* pdev, ULONG count, GLYPHPOS* glyphpos, FONTOBJ* pfo, STROBJ* pstro, LONG state,
                const WCHAR* chars, JOBFONT* font, NTFONTINFO* info);
// Advances and codes of a batch; FALSE when an input is missing.
BOOL GetAllCodeWidths(PDEV* pdev, FONTOBJ* pfo, STROBJ* pstro, CHARINFO* chars, GLYPHPOS* glyphpos, ULONG n,
                      LONG pointSize);
// The advance of a glyph of a font GDI renders, in device pixels; 0 when
// GDI has no glyph data for it.
LONG GetGlyphAdvanceWidth(FONTOBJ* pfo, HGLYPH hg);
// The distance from the last measured glyph position to this one (both
// scaled to the N-up subpage when asked); the position becomes the last.
void GetTextSpace(PDEV* pdev, const GLYPHPOS* glyphpos, LONG* dx, LONG* dy, BOOL scaled);
// The baseline direction of the font in whole degrees, 0 to 359.
LONG GetCharOrient(FONTOBJ* pfo);
void OutLineCharFeature(PDEV* pdev, DWORD simulation, LONG pointSize);
void ResetOutLineCharFeature(PDEV* pdev);
// Prints n glyphs whose codes are ready: runs of one PCL XL font, each
// SetCursor, SetFont when needed, and Text.
BOOL OutputString(PDEV* pdev, JOBFONT* font, NTFONTINFO* info, CHARINFO* chars, ULONG n, LONG state, FONTOBJ* pfo,
                  STROBJ* pstro);
// a ÷ b as a real; 0 for b = 0.
FLOAT divfloat(LONG a, LONG b);
