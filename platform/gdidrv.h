// The GDI side of the printer-driver interface as a user-mode graphics
// driver meets it: the records exchanged when the driver is enabled, the
// device capabilities, the surface and the drawing objects GDI passes to the
// hooks, and the engine services (palettes, surfaces) the driver calls.
// Records that GDI copies out of the driver have fixed-width fields; handles
// are the platform's 32-bit handles.
#pragma once

#include "gdi.h"
#include "gdifont.h"
#include "winapi.h"

extern "C" {

typedef void* DHPDEV;   // the driver's device record, as the driver returned it
typedef void* DHSURF;
typedef HANDLE HSURF;
typedef HANDLE HDEV;
typedef HANDLE HPALETTE;
typedef ULONG MIX;
typedef ULONG ROP4;
typedef INT_PTR(WINAPI* PFN)();

// ---- enabling the driver ------------------------------------------------------------------
#define DDI_DRIVER_VERSION_NT4 0x00020000u
#define DDI_DRIVER_VERSION_NT5 0x00030000u

typedef struct _DRVFN {
    ULONG iFunc;
    PFN pfn;
} DRVFN, *PDRVFN;

typedef struct _DRVENABLEDATA {
    ULONG iDriverVersion;
    ULONG c;
    DRVFN* pdrvfn;
} DRVENABLEDATA, *PDRVENABLEDATA;

// DrvQueryDriverInfo
#define DRVQUERY_USERMODE 1

// Driver function indexes.
#define INDEX_DrvEnablePDEV 0
#define INDEX_DrvCompletePDEV 1
#define INDEX_DrvDisablePDEV 2
#define INDEX_DrvEnableSurface 3
#define INDEX_DrvDisableSurface 4
#define INDEX_DrvResetPDEV 7
#define INDEX_DrvDisableDriver 8
#define INDEX_DrvRealizeBrush 12
#define INDEX_DrvStrokePath 14
#define INDEX_DrvFillPath 15
#define INDEX_DrvStrokeAndFillPath 16
#define INDEX_DrvBitBlt 18
#define INDEX_DrvCopyBits 19
#define INDEX_DrvStretchBlt 20
#define INDEX_DrvTextOut 23
#define INDEX_DrvEscape 24
#define INDEX_DrvQueryFont 26
#define INDEX_DrvQueryFontTree 27
#define INDEX_DrvQueryFontData 28
#define INDEX_DrvSendPage 32
#define INDEX_DrvStartPage 33
#define INDEX_DrvEndDoc 34
#define INDEX_DrvStartDoc 35
#define INDEX_DrvGetGlyphMode 37
#define INDEX_DrvFontManagement 47
#define INDEX_DrvQueryAdvanceWidths 53
#define INDEX_DrvStartBanding 57
#define INDEX_DrvNextBand 58
#define INDEX_DrvStretchBltROP 69

// ---- device capabilities ---------------------------------------------------------------------
#pragma pack(push, 1)

typedef struct _CIECHROMA {
    LONG x;
    LONG y;
    LONG Y;
} CIECHROMA;

typedef struct _COLORINFO {
    CIECHROMA Red;
    CIECHROMA Green;
    CIECHROMA Blue;
    CIECHROMA Cyan;
    CIECHROMA Magenta;
    CIECHROMA Yellow;
    CIECHROMA AlignmentWhite;
    LONG RedGamma;
    LONG GreenGamma;
    LONG BlueGamma;
    LONG MagentaInCyanDye;
    LONG YellowInCyanDye;
    LONG CyanInMagentaDye;
    LONG YellowInMagentaDye;
    LONG CyanInYellowDye;
    LONG MagentaInYellowDye;
} COLORINFO;

typedef struct _GDIINFO {
    ULONG ulVersion;
    ULONG ulTechnology;
    ULONG ulHorzSize;
    ULONG ulVertSize;
    ULONG ulHorzRes;
    ULONG ulVertRes;
    ULONG cBitsPixel;
    ULONG cPlanes;
    ULONG ulNumColors;
    ULONG flRaster;
    ULONG ulLogPixelsX;
    ULONG ulLogPixelsY;
    ULONG flTextCaps;
    ULONG ulDACRed;
    ULONG ulDACGreen;
    ULONG ulDACBlue;
    ULONG ulAspectX;
    ULONG ulAspectY;
    ULONG ulAspectXY;
    LONG xStyleStep;
    LONG yStyleStep;
    LONG denStyleStep;
    POINTL ptlPhysOffset;   // 88
    SIZEL szlPhysSize;      // 96
    ULONG ulNumPalReg;      // 104
    COLORINFO ciDevice;     // 108
    ULONG ulDevicePelsDPI;  // 228
    ULONG ulPrimaryOrder;
    ULONG ulHTPatternSize;
    ULONG ulHTOutputFormat;
    ULONG flHTFlags;
    ULONG ulVRefresh;
    ULONG ulBltAlignment;
    ULONG ulPanningHorzRes;
    ULONG ulPanningVertRes;
    ULONG xPanningAlignment;
    ULONG yPanningAlignment;
    ULONG cxHTPat;
    ULONG cyHTPat;
    DWORD pHTPatA;          // 280: pattern slots, never used by a printer driver
    DWORD pHTPatB;
    DWORD pHTPatC;
    ULONG flShadeBlend;
    ULONG ulPhysicalPixelCharacteristics;
    ULONG ulPhysicalPixelGamma;
} GDIINFO, *PGDIINFO;

#define LF_FACESIZE 32

typedef struct tagLOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW;

typedef struct _DEVINFO {
    ULONG flGraphicsCaps;
    LOGFONTW lfDefaultFont;
    LOGFONTW lfAnsiVarFont;
    LOGFONTW lfAnsiFixFont;
    ULONG cFonts;
    ULONG iDitherFormat;
    USHORT cxDither;
    USHORT cyDither;
    HPALETTE hpalDefault;
    ULONG flGraphicsCaps2;
} DEVINFO, *PDEVINFO;

#pragma pack(pop)

static_assert(sizeof(COLORINFO) == 120);
static_assert(sizeof(GDIINFO) == 304);
static_assert(offsetof(GDIINFO, ptlPhysOffset) == 88);
static_assert(offsetof(GDIINFO, ciDevice) == 108);
static_assert(offsetof(GDIINFO, ulPrimaryOrder) == 232);
static_assert(offsetof(GDIINFO, ulPanningHorzRes) == 256);
static_assert(sizeof(LOGFONTW) == 92);
static_assert(sizeof(DEVINFO) == 300);
static_assert(offsetof(DEVINFO, cFonts) == 280);
static_assert(offsetof(DEVINFO, hpalDefault) == 292);

#define GDIINFO_VERSION 0x51C
#define DT_RASPRINTER 2
#define PRIMARY_ORDER_ABC 0
#define HT_FORMAT_24BPP 6

// Bitmap formats.
#define BMF_1BPP 1
#define BMF_4BPP 2
#define BMF_8BPP 3
#define BMF_16BPP 4
#define BMF_24BPP 5
#define BMF_32BPP 6

// Palette modes.
#define PAL_INDEXED 0x1u
#define PAL_BITFIELDS 0x2u
#define PAL_RGB 0x4u
#define PAL_BGR 0x8u

// ---- surfaces and drawing objects ------------------------------------------------------------------
#define STYPE_BITMAP 0
#define STYPE_DEVICE 1
#define STYPE_DEVBITMAP 3

typedef struct _SURFOBJ {
    DHSURF dhsurf;
    HSURF hsurf;
    DHPDEV dhpdev;
    HDEV hdev;
    SIZEL sizlBitmap;
    ULONG cjBits;
    PVOID pvBits;
    PVOID pvScan0;
    LONG lDelta;
    ULONG iUniq;
    ULONG iBitmapFormat;
    USHORT iType;
    USHORT fjBitmap;
} SURFOBJ, *PSURFOBJ;

// Hook flags given to EngAssociateSurface.
#define HOOK_BITBLT 0x00000001u
#define HOOK_STRETCHBLT 0x00000002u
#define HOOK_PLGBLT 0x00000004u
#define HOOK_TEXTOUT 0x00000008u
#define HOOK_PAINT 0x00000010u
#define HOOK_STROKEPATH 0x00000020u
#define HOOK_FILLPATH 0x00000040u
#define HOOK_STROKEANDFILLPATH 0x00000080u
#define HOOK_LINETO 0x00000100u
#define HOOK_COPYBITS 0x00000400u
#define HOOK_STRETCHBLTROP 0x00002000u

typedef struct _CLIPOBJ {
    ULONG iUniq;
    RECTL rclBounds;
    BYTE iDComplexity;
    BYTE iFComplexity;
    BYTE iMode;
    BYTE fjOptions;
} CLIPOBJ, *PCLIPOBJ;

typedef struct _XLATEOBJ {
    ULONG iUniq;
    ULONG flXlate;
    USHORT iSrcType;
    USHORT iDstType;
    ULONG cEntries;
    ULONG* pulXlate;
} XLATEOBJ, *PXLATEOBJ;

typedef struct _PATHOBJ {
    ULONG fl;
    ULONG cCurves;
} PATHOBJ, *PPATHOBJ;

typedef struct _COLORADJUSTMENT {
    WORD caSize;
    WORD caFlags;
    WORD caIlluminantIndex;
    WORD caRedGamma;
    WORD caGreenGamma;
    WORD caBlueGamma;
    WORD caReferenceBlack;
    WORD caReferenceWhite;
    SHORT caContrast;
    SHORT caBrightness;
    SHORT caColorfulness;
    SHORT caRedGreenTint;
} COLORADJUSTMENT, *PCOLORADJUSTMENT;

// ---- engine services --------------------------------------------------------------------------------
// A palette handle; 0 with ERROR_INVALID_PARAMETER for an unknown mode or an
// indexed palette without colours.
PLATAPI HPALETTE WINAPI EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                         FLONG flBlue);
PLATAPI BOOL WINAPI EngDeletePalette(HPALETTE hpal);

// A device-managed surface (no bits) of the given size and format; 0 for a
// size that is not positive or an unknown format.
PLATAPI HSURF WINAPI EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
// Gives the surface the device of hdev (and the dhpdev GDI learnt for it,
// PLAT_GdiCompletePDEV) and the hook flags.
PLATAPI BOOL WINAPI EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
PLATAPI BOOL WINAPI EngMarkBandingSurface(HSURF hsurf);
PLATAPI BOOL WINAPI EngDeleteSurface(HSURF hsurf);
PLATAPI SURFOBJ* WINAPI EngLockSurface(HSURF hsurf);
PLATAPI void WINAPI EngUnlockSurface(SURFOBJ* pso);
// Fills the rectangle with the colour; a surface without bits only counts
// the call (PLAT_GdiEraseLog).
PLATAPI BOOL WINAPI EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor);

}  // extern "C"

// ---- the stand-in's own side of GDI -------------------------------------------------------------------
// What GDI does around DrvCompletePDEV: a new device handle paired with the
// driver's record, which EngAssociateSurface then gives to the surface.
PLATAPI HDEV PLAT_GdiCompletePDEV(DHPDEV dhpdev);
// The surface's hook flags and banding mark; FALSE for an unknown surface.
PLATAPI BOOL PLAT_GdiSurfaceState(HSURF hsurf, FLONG* hooks, BOOL* banding);
// Palettes and surfaces alive in the process.
PLATAPI LONG PLAT_GdiLiveObjects(void);
// The number of EngEraseSurface calls so far and the last colour.
PLATAPI LONG PLAT_GdiEraseLog(ULONG* lastColor);
