// The GDI font objects and records a printer driver exchanges with GDI for
// device fonts: the font and string objects, the font metrics it reports
// (IFIMETRICS, FD_DEVICEMETRICS, GLYPHDATA), the shared glyph set and the
// extended text metrics of a printer-font-metric image. Records whose size
// GDI checks are laid out as on 32-bit Windows: offsets, not pointers.
#pragma once

#include "gdi.h"
#include "winapi.h"

extern "C" {

typedef ULONG HGLYPH;
typedef SHORT FWORD;
typedef LONG FIX;  // 28.4 fixed point
typedef LONG PTRDIFF32;

#ifndef NARVO_LARGE_INTEGER_DEFINED
#define NARVO_LARGE_INTEGER_DEFINED
typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    LONGLONG QuadPart;
} LARGE_INTEGER;
#endif

#pragma pack(push, 1)

// ---- extended text metrics (52 bytes, inside a font-metric image) -------------------
typedef struct _EXTTEXTMETRIC {
    SHORT etmSize;
    SHORT etmPointSize;
    SHORT etmOrientation;
    SHORT etmMasterHeight;
    SHORT etmMinScale;
    SHORT etmMaxScale;
    SHORT etmMasterUnits;
    SHORT etmCapHeight;
    SHORT etmXHeight;
    SHORT etmLowerCaseAscent;
    SHORT etmLowerCaseDescent;
    SHORT etmSlant;
    SHORT etmSuperScript;
    SHORT etmSubScript;
    SHORT etmSuperScriptSize;
    SHORT etmSubScriptSize;
    SHORT etmUnderlineOffset;
    SHORT etmUnderlineWidth;
    SHORT etmDoubleUpperUnderlineOffset;
    SHORT etmDoubleLowerUnderlineOffset;
    SHORT etmDoubleUpperUnderlineWidth;
    SHORT etmDoubleLowerUnderlineWidth;
    SHORT etmStrikeOutOffset;
    SHORT etmStrikeOutWidth;
    WORD etmKernPairs;
    WORD etmKernTracks;
} EXTTEXTMETRIC, *PEXTTEXTMETRIC;

#pragma pack(pop)

static_assert(sizeof(EXTTEXTMETRIC) == 52);
static_assert(offsetof(EXTTEXTMETRIC, etmMinScale) == 8);
static_assert(offsetof(EXTTEXTMETRIC, etmMasterUnits) == 12);
static_assert(offsetof(EXTTEXTMETRIC, etmLowerCaseDescent) == 20);
static_assert(offsetof(EXTTEXTMETRIC, etmUnderlineWidth) == 34);
static_assert(offsetof(EXTTEXTMETRIC, etmDoubleLowerUnderlineOffset) == 38);
static_assert(offsetof(EXTTEXTMETRIC, etmStrikeOutOffset) == 44);
static_assert(offsetof(EXTTEXTMETRIC, etmKernPairs) == 48);

// ---- IFIMETRICS (184 bytes; names behind it at the dpwsz offsets) ------------------------
typedef struct _PANOSE {
    BYTE bFamilyType;
    BYTE bSerifStyle;
    BYTE bWeight;
    BYTE bProportion;
    BYTE bContrast;
    BYTE bStrokeVariation;
    BYTE bArmStyle;
    BYTE bLetterform;
    BYTE bMidline;
    BYTE bXHeight;
} PANOSE;

// flInfo
#define FM_INFO_TECH_TRUETYPE 0x00000001u
#define FM_INFO_TECH_BITMAP 0x00000002u
#define FM_INFO_ARB_XFORMS 0x00000010u
#define FM_INFO_1BPP 0x00000020u
#define FM_INFO_INTEGER_WIDTH 0x00000800u
#define FM_INFO_CONSTANT_WIDTH 0x00001000u
#define FM_INFO_NOT_CONTIGUOUS 0x00002000u
#define FM_INFO_RIGHT_HANDED 0x00080000u
#define FM_INFO_OPTICALLY_FIXED_PITCH 0x00400000u
#define FM_INFO_FAMILY_EQUIV 0x08000000u

// fsSelection
#define FM_SEL_ITALIC 0x0001u
#define FM_SEL_UNDERSCORE 0x0002u
#define FM_SEL_STRIKEOUT 0x0010u
#define FM_SEL_BOLD 0x0020u
#define FM_SEL_REGULAR 0x0040u

typedef struct _IFIMETRICS {
    ULONG cjThis;
    ULONG cjIfiExtra;
    PTRDIFF32 dpwszFamilyName;
    PTRDIFF32 dpwszStyleName;
    PTRDIFF32 dpwszFaceName;
    PTRDIFF32 dpwszUniqueName;
    PTRDIFF32 dpFontSim;
    LONG lEmbedId;
    LONG lItalicAngle;
    LONG lCharBias;
    PTRDIFF32 dpCharSets;
    BYTE jWinCharSet;
    BYTE jWinPitchAndFamily;
    USHORT usWinWeight;
    ULONG flInfo;
    USHORT fsSelection;
    USHORT fsType;
    FWORD fwdUnitsPerEm;
    FWORD fwdLowestPPEm;
    FWORD fwdWinAscender;
    FWORD fwdWinDescender;
    FWORD fwdMacAscender;
    FWORD fwdMacDescender;
    FWORD fwdMacLineGap;
    FWORD fwdTypoAscender;
    FWORD fwdTypoDescender;
    FWORD fwdTypoLineGap;
    FWORD fwdAveCharWidth;
    FWORD fwdMaxCharInc;
    FWORD fwdCapHeight;
    FWORD fwdXHeight;
    FWORD fwdSubscriptXSize;
    FWORD fwdSubscriptYSize;
    FWORD fwdSubscriptXOffset;
    FWORD fwdSubscriptYOffset;
    FWORD fwdSuperscriptXSize;
    FWORD fwdSuperscriptYSize;
    FWORD fwdSuperscriptXOffset;
    FWORD fwdSuperscriptYOffset;
    FWORD fwdUnderscoreSize;
    FWORD fwdUnderscorePosition;
    FWORD fwdStrikeoutSize;
    FWORD fwdStrikeoutPosition;
    BYTE chFirstChar;
    BYTE chLastChar;
    BYTE chDefaultChar;
    BYTE chBreakChar;
    WCHAR wcFirstChar;
    WCHAR wcLastChar;
    WCHAR wcDefaultChar;
    WCHAR wcBreakChar;
    POINTL ptlBaseline;
    POINTL ptlAspect;
    POINTL ptlCaret;
    RECTL rclFontBox;
    BYTE achVendId[4];
    ULONG cKerningPairs;
    ULONG ulPanoseCulture;
    PANOSE panose;
    BYTE reserved182[2];  // pads the record to a multiple of 4
} IFIMETRICS, *PIFIMETRICS;

static_assert(sizeof(IFIMETRICS) == 184);
static_assert(offsetof(IFIMETRICS, dpwszFamilyName) == 8);
static_assert(offsetof(IFIMETRICS, dpCharSets) == 40);
static_assert(offsetof(IFIMETRICS, jWinCharSet) == 44);
static_assert(offsetof(IFIMETRICS, flInfo) == 48);
static_assert(offsetof(IFIMETRICS, fwdUnitsPerEm) == 56);
static_assert(offsetof(IFIMETRICS, fwdAveCharWidth) == 76);
static_assert(offsetof(IFIMETRICS, fwdStrikeoutPosition) == 106);
static_assert(offsetof(IFIMETRICS, chFirstChar) == 108);
static_assert(offsetof(IFIMETRICS, wcFirstChar) == 112);
static_assert(offsetof(IFIMETRICS, ptlBaseline) == 120);
static_assert(offsetof(IFIMETRICS, rclFontBox) == 144);
static_assert(offsetof(IFIMETRICS, achVendId) == 160);
static_assert(offsetof(IFIMETRICS, panose) == 172);

// ---- FD_DEVICEMETRICS (124 bytes) ---------------------------------------------------------
typedef struct _POINTE {
    FLOAT x;
    FLOAT y;
} POINTE;

typedef struct _FD_XFORM {
    FLOAT eXX;
    FLOAT eXY;
    FLOAT eYX;
    FLOAT eYY;
} FD_XFORM;

typedef struct _FD_DEVICEMETRICS {
    ULONG flRealizedType;
    POINTE pteBase;
    POINTE pteSide;
    LONG lD;
    FIX fxMaxAscender;
    FIX fxMaxDescender;
    POINTL ptlUnderline1;
    POINTL ptlStrikeOut;
    POINTL ptlULThickness;
    POINTL ptlSOThickness;
    ULONG cxMax;
    ULONG cyMax;
    ULONG cjGlyphMax;
    FD_XFORM fdxQuantized;
    LONG lNonLinearExtLeading;
    LONG lNonLinearIntLeading;
    LONG lNonLinearMaxCharWidth;
    LONG lNonLinearAvgCharWidth;
    LONG lMinA;
    LONG lMinC;
    LONG lMinD;
    LONG alReserved[1];
} FD_DEVICEMETRICS, *PFD_DEVICEMETRICS;

static_assert(sizeof(FD_DEVICEMETRICS) == 124);
static_assert(offsetof(FD_DEVICEMETRICS, lD) == 20);
static_assert(offsetof(FD_DEVICEMETRICS, ptlUnderline1) == 32);
static_assert(offsetof(FD_DEVICEMETRICS, cxMax) == 64);
static_assert(offsetof(FD_DEVICEMETRICS, lNonLinearExtLeading) == 92);
static_assert(offsetof(FD_DEVICEMETRICS, lMinD) == 116);

// ---- glyph data of one glyph (a run-time record) ---------------------------------------------
typedef struct _POINTQF {
    LARGE_INTEGER x;
    LARGE_INTEGER y;
} POINTQF;

struct _GLYPHBITS;
struct _PATHOBJ;
typedef union _GLYPHDEF {
    struct _GLYPHBITS* pgb;
    struct _PATHOBJ* ppo;
} GLYPHDEF;

typedef struct _GLYPHDATA {
    GLYPHDEF gdf;
    HGLYPH hg;
    FIX fxD;
    FIX fxA;
    FIX fxAB;
    FIX fxInkTop;
    FIX fxInkBottom;
    RECTL rclInk;
    POINTQF ptqD;
} GLYPHDATA, *PGLYPHDATA;

// ---- glyph sets (a run-time record: runs point into the same block) ------------------------
#define GS_UNICODE_HANDLES 0x00000001u
#define GS_8BIT_HANDLES 0x00000002u
#define GS_16BIT_HANDLES 0x00000004u

typedef struct _WCRUN {
    WCHAR wcLow;
    USHORT cGlyphs;
    HGLYPH* phg;
} WCRUN;

typedef struct _FD_GLYPHSET {
    ULONG cjThis;
    ULONG flAccel;
    ULONG cGlyphsSupported;
    ULONG cRuns;
    WCRUN awcrun[1];
} FD_GLYPHSET, *PFD_GLYPHSET;

// The glyph set of cChars single-byte codes from nFirstChar under a code
// page (0: the ANSI code page). Each code's glyph handle is the code; the
// runs are the codes' UTF-16 values in ascending order. One block, freed
// with EngFreeMem; NULL when the arguments are bad or memory runs out.
PLATAPI FD_GLYPHSET* WINAPI EngComputeGlyphSet(INT nCodePage, INT nFirstChar, INT cChars);
PLATAPI void WINAPI EngFreeMem(PVOID pv);

// ---- font objects ------------------------------------------------------------------------------
#define FO_TYPE_RASTER 0x00000001u
#define FO_TYPE_DEVICE 0x00000002u
#define FO_TYPE_TRUETYPE 0x00000004u

// GDI's fields first; the stand-in keeps the font's transform and metrics
// in the last two, filled by whoever plays GDI's part.
typedef struct _FONTOBJ {
    ULONG iUniq;
    ULONG iFace;  // device fonts: the 1-based font number
    ULONG cxMax;
    ULONG flFontType;
    ULONG_PTR iTTUniq;
    ULONG_PTR iFile;
    SIZEL sizLogResPpi;
    ULONG ulStyleSize;
    PVOID pvConsumer;
    PVOID pvProducer;
    XFORMOBJ* pxo;     // notional to device space; NULL none
    IFIMETRICS* pifi;  // NULL none
} FONTOBJ, *PFONTOBJ;

// The font's notional-to-device transform, NULL when it has none.
PLATAPI XFORMOBJ* WINAPI FONTOBJ_pxoGetXform(FONTOBJ* pfo);
PLATAPI IFIMETRICS* WINAPI FONTOBJ_pifi(FONTOBJ* pfo);

// XFORMOBJ_bApplyXform modes: XF_LTOL gives whole device units, XF_LTOFX
// 28.4 device units. The inverse modes are not offered.
#define XF_LTOL 0
#define XF_INV_LTOL 1
#define XF_LTOFX 2
#define XF_INV_FXTOL 3

// Maps cPoints POINTLs through the matrix (x' = x M11 + y M21 + Dx,
// y' = x M12 + y M22 + Dy), in double precision from the single-precision
// terms, then rounds each coordinate to the nearest unit (of 1 or 1/16),
// halves away from zero. FALSE with ERROR_INVALID_PARAMETER for a missing
// object, point array or unknown mode, or a result outside 32 bits.
PLATAPI BOOL WINAPI XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut);

// ---- string objects -------------------------------------------------------------------------------
typedef struct _GLYPHPOS {
    HGLYPH hg;
    GLYPHDEF* pgdf;
    POINTL ptl;
} GLYPHPOS, *PGLYPHPOS;

// GDI's fields first; dwCodePage is the stand-in's: the code page GDI
// reports for the string (0 when its glyph handles follow the ANSI code
// page of a device font). pvStandIn is the stand-in's too: the record of a
// string made by PLAT_StrCreate, NULL for one a caller filled itself.
typedef struct _STROBJ {
    ULONG cGlyphs;
    ULONG flAccel;
    ULONG ulCharInc;
    RECTL rclBkGround;
    GLYPHPOS* pgp;
    LPWSTR pwszOrg;  // NULL for glyph-index text
    DWORD dwCodePage;
    PVOID pvStandIn;
} STROBJ, *PSTROBJ;

PLATAPI DWORD WINAPI STROBJ_dwGetCodePage(STROBJ* pstro);

// Restarts the glyph enumeration of the string.
PLATAPI void WINAPI STROBJ_vEnumStart(STROBJ* pstro);
// The next batch of glyph positions: *pc glyphs at *ppgpos, TRUE while more
// follow, FALSE with the last batch (or nothing left: *pc 0). A string
// whose pgp a caller filled is one batch of all its glyphs. DDI_ERROR
// without a string or outputs.
PLATAPI BOOL WINAPI STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos);

// ---- glyphs of a TrueType font ----------------------------------------------------------------------
// FONTOBJ.flFontType simulations
#define FO_SIM_BOLD 0x00002000u
#define FO_SIM_ITALIC 0x00004000u

// FONTOBJ_cGetGlyphs modes
#define FO_GLYPHBITS 1u
#define FO_PATHOBJ 2u

// A 1-bit glyph image: rows top first, each padded to a whole byte, the
// leftmost pixel in the most significant bit. ptlOrigin is the position of
// the top left pixel relative to the glyph's origin on the baseline.
typedef struct _GLYPHBITS {
    POINTL ptlOrigin;
    SIZEL sizlBitmap;
    BYTE aj[1];
} GLYPHBITS, *PGLYPHBITS;

// The glyph data of one glyph handle (a glyph index of the font), its
// bitmap rendered at the device resolution in the font's transform. The
// record and its bitmap belong to the font object and stay valid until the
// next call for that font. 1 when rendered; 0 for another mode, a count
// other than 1, missing arguments, a font the stand-in did not realize, or
// a glyph the font cannot render. A glyph without ink (a space) has a 0 x 0
// bitmap.
PLATAPI ULONG WINAPI FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph);
// The font file image GDI loaded for the font (a collection's whole file)
// and its size; NULL (size 0) for a font that is not a TrueType font the
// stand-in realized.
PLATAPI PVOID WINAPI FONTOBJ_pvTrueTypeFontFile(FONTOBJ* pfo, ULONG* pcjFile);

// ---- the stand-in's own side: realizing TrueType fonts -------------------------------------------------------
// What an application asks GDI for; the face is found by family name
// through fontconfig among the installed TrueType and OpenType files (the
// nearest face when the family is missing).
typedef struct _PLAT_TTFONT {
    LPCWSTR family;
    LONG height;      // em height in device pixels, at least 1
    LONG width;       // em width in device pixels; 0: the height
    LONG weight;      // 100 to 900; 0: 400
    BOOL italic;
    LONG escapement;  // baseline angle in tenths of a degree, counter-clockwise
    LONG dpiX;        // device resolution
    LONG dpiY;
} PLAT_TTFONT;

// A realized TrueType font: FO_TYPE_TRUETYPE with FO_SIM_BOLD when a bold
// weight (600 or more) was asked of a lighter face and FO_SIM_ITALIC when
// an italic was asked of an upright one; its notional-to-device transform
// (font units to device pixels, y down) and the face's IFIMETRICS in font
// units, with the family (name 1), style (name 2), face (full name, name 4)
// and unique (name 3) names behind it. Equal requests give equal iUniq, as
// GDI's realization cache does; iTTUniq and iFile name the face and its
// file. NULL when no face can be loaded or the request is bad.
PLATAPI FONTOBJ* PLAT_TTFontCreate(const PLAT_TTFONT* spec);
PLATAPI void PLAT_TTFontDelete(FONTOBJ* pfo);
// The native path of the font's file, or NULL.
PLATAPI const char* PLAT_TTFontPath(FONTOBJ* pfo);

// A string of count characters (or glyph indices, with glyphIndices: then
// pwszOrg is NULL) in the font, its first glyph's origin at (x, y) on the
// baseline in device pixels and each next one moved by the previous
// glyph's advance in the font's transform. batch 0 fills pgp with every
// glyph position; otherwise pgp is NULL and STROBJ_bEnum gives batches of
// at most batch glyphs. Each glyph handle is the face's glyph index; a
// character the face lacks takes glyph 0, and in a symbol face a character
// below 0x100 is looked up at 0xF000 plus it. NULL for bad arguments.
PLATAPI STROBJ* PLAT_StrCreate(FONTOBJ* pfo, LPCWSTR text, ULONG count, LONG x, LONG y, ULONG batch,
                               BOOL glyphIndices);
PLATAPI void PLAT_StrDelete(STROBJ* pstro);
// Font and string objects made and not yet deleted.
PLATAPI LONG PLAT_TTLiveObjects(void);

// ---- arithmetic -------------------------------------------------------------------------------------
// a × b ÷ c with a 64-bit product, rounded to the nearest integer with
// halves away from zero; -1 when c is 0 or the result leaves 32 bits.
PLATAPI INT WINAPI MulDiv(INT a, INT b, INT c);

}  // extern "C"
