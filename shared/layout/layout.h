// The page-layout record of a job and its parts. The graphics library keeps
// it in its device record and sends it inside the device snapshot; the spool
// library copies it into its job record and runs the same layout code on the
// copy, and the paper selection is stored raw in the sort data file. Every
// offset below is therefore part of a stored and exchanged format.
//
// Sizes are in 1/720 inch unless marked px (device pixels).
#pragma once

#include "config/devmode.h"
#include "winapi.h"

#define LAYOUT_SIZE 656

// The SORTMODE codes: the low byte of the layout mode word (and of the
// DEVMODE's bookletMode). After the paper selection the low byte is never
// 5, 6 or 8: those are rewritten to 1, 4 and 7 with a flag in LayoutInfo.
typedef enum _SORTMODE {
    SORTMODE_NONE = 0,
    SORTMODE_BOOKLET = 1,
    SORTMODE_DUPLICATE = 2,
    SORTMODE_SPEEDPRINT = 3,
    SORTMODE_BUNDLEBOOKLET = 4,
    SORTMODE_BOOKLETSWAP = 5,
    SORTMODE_BUNDLESWAP = 6,
    SORTMODE_INTERLEAVE = 7,
    SORTMODE_INTERLEAVEPRINTED = 8,
} SORTMODE;

// The layout mode word (LayoutInfo.layoutMode), the spool side's sort word.
#define LAYOUTMODE_SORTMASK 0x00FFu
#define LAYOUTMODE_SWAPSIDES 0x0400u
#define LAYOUTMODE_REVERSESHEETS 0x0800u
#define LAYOUTMODE_BACKCOVER 0x8000u

// tagPAPERSELINFO.orientation and .duplex
#define PSI_PORTRAIT 1
#define PSI_LANDSCAPE 2
#define PSI_SIMPLEX 1
#define PSI_LONGEDGE 2
#define PSI_SHORTEDGE 3

#define PSI_SELECTTEXT 44  // bytes of the select-text area

#define LAYOUT_SCALEBASE 1000      // scales are per mille ...
#define LAYOUT_ZOOMBASE 100        // ... or percent while a zoom is in force
#define LAYOUT_BORDERSCALE 980     // cells shrink to this per mille with a border
#define LAYOUT_MAXCELLS 16         // pages per sheet at most; cellOrigins holds both sides

// A paper's measures: ten integers, the last two reserved.
typedef struct _PAPERFORMAT {
    LONG paperWidth;
    LONG paperHeight;
    LONG printableWidth;
    LONG printableHeight;
    LONG leftMargin;
    LONG topMargin;
    LONG widthPx;
    LONG heightPx;
    LONG reserved[2];
} PAPERFORMAT, *PPAPERFORMAT;

// The paper selection of a sheet: 21 integers.
typedef struct tagPAPERSELINFO {
    LONG paperId;          // dmPaperSize, sign-extended
    LONG paperIndex;       // index in the configuration's paper list
    LONG paperLength;      // dmPaperLength
    LONG paperWidth;       // dmPaperWidth
    CHAR selectText[PSI_SELECTTEXT];  // entries 4..14: the paper's select text, ANSI, at most 40 characters and a NUL
    LONG orientation;      // entry 15: PSI_PORTRAIT, PSI_LANDSCAPE
    LONG duplex;           // entry 16: PSI_SIMPLEX, PSI_LONGEDGE, PSI_SHORTEDGE
    LONG inputTray;        // entry 17: select number of the paper source
    LONG outputBin;        // entry 18: select number of the paper destination
    LONG interleaveTray;   // entry 19: select number of the interleave tray
    LONG insertCategory;   // entry 20: set by the spool side
} PAPERSELINFO, *PPAPERSELINFO;

// Where and how large the current page lands on the sheet.
typedef struct _SUBPAGE {
    LONG subScaleX;     // per mille of the scale base (the zoom percent while it is 100)
    LONG subScaleY;
    LONG printOriginX;  // px
    LONG printOriginY;
    LONG paperOriginX;  // px
    LONG paperOriginY;
    LONG printWidth;    // px, scaled
    LONG printHeight;
    LONG paperWidth;    // px, scaled
    LONG paperHeight;
    LONG insetX;        // px
    LONG insetY;
} SUBPAGE, *PSUBPAGE;

// The layout settings of a job, from the DEVMODE: 22 integers.
typedef struct _LayoutInfo {
    LONG acrossFirst;        // 0
    LONG topToBottom;
    LONG leftToRight;
    LONG paperLocked;
    LONG border;
    LONG frameOnlyIfMarked;
    LONG marginLeft;         // 6: px
    LONG marginTop;
    LONG marginRight;
    LONG marginBottom;
    LONG zoom;               // 10: percent, 0 = fit
    LONG gutter;             // px
    LONG creep;              // px
    LONG bookletGutter;      // px
    LONG swapFlag;           // 14
    LONG interleaveCopy;
    LONG centring;
    LONG fitPrintable;
    LONG layoutMode;         // 18: LAYOUTMODE_* and the SORTMODE
    LONG posterOverlapX;     // px
    LONG posterOverlapY;
    LONG posterTiles;        // 21: bit i selects tile i; 0 = all
} LayoutInfo, *PLayoutInfo;

// Poster tiling, or the window a zoom placement shows.
typedef struct _POSTER {
    LONG columns;      // 0 = no tiling
    LONG rows;
    LONG startX;       // page space
    LONG firstWidth;
    LONG pitchX;
    LONG startY;
    LONG firstHeight;
    LONG pitchY;
    LONG padX;         // px
    LONG padY;
    LONG originX;      // px
    LONG originY;
    LONG curColumn;    // from 1; 0 = not started
    LONG curRow;       // from 1; rows + 1 = done
} POSTER, *PPOSTER;

typedef struct _LAYOUTPOINT {
    LONG x;
    LONG y;
} LAYOUTPOINT;

typedef struct _LAYOUT {
    LONG scaleX;                  // 0: per mille
    LONG scaleY;
    LONG sheetUpright;            // 1 until best fit turned the sheet
    PAPERFORMAT sheetFormat;      // 12: the physical sheet
    LONG cellWidth;               // 52: px
    LONG cellHeight;
    LONG cellOriginX;             // px
    LONG cellOriginY;
    LAYOUTPOINT cellOrigins[32];  // 68: px, front side then back side
    LONG nupCount;                // 324: -1 while layout processing is off
    LONG rotationIndex;           // 0, 1 or 3
    LONG rotationAngle;           // degrees
    LONG translateX;              // px
    LONG translateY;
    LONG scaleBase;               // 344: 1000, or 100 while a zoom is in force
    SUBPAGE subpage;              // 348
    // 396: the current SUBPAGE, always this record's own subpage. The slot is
    // 32 bits wide and cannot hold an address, so it stays reserved (zero)
    // in the image; LAYOUT_CurSubpage derives the pointer from the record.
    DWORD curSubpage;
    PAPERSELINFO psi;             // 400
    LayoutInfo layoutInfo;        // 484
    LONG subpageOpen;             // 572
    LONG centreX;                 // px
    LONG centreY;
    POSTER poster;                // 584
    LONG reserved640[2];
    LONG bandX;                   // 648
    LONG bandY;
} LAYOUT, *PLAYOUT;

static_assert(sizeof(PAPERFORMAT) == 40);
static_assert(offsetof(PAPERFORMAT, widthPx) == 24);
static_assert(offsetof(PAPERFORMAT, heightPx) == 28);

static_assert(sizeof(PAPERSELINFO) == 84);
static_assert(offsetof(PAPERSELINFO, paperLength) == 8);
static_assert(offsetof(PAPERSELINFO, paperWidth) == 12);
static_assert(offsetof(PAPERSELINFO, selectText) == 16);
static_assert(offsetof(PAPERSELINFO, orientation) == 60);
static_assert(offsetof(PAPERSELINFO, duplex) == 64);
static_assert(offsetof(PAPERSELINFO, inputTray) == 68);
static_assert(offsetof(PAPERSELINFO, outputBin) == 72);
static_assert(offsetof(PAPERSELINFO, interleaveTray) == 76);
static_assert(offsetof(PAPERSELINFO, insertCategory) == 80);

static_assert(sizeof(SUBPAGE) == 48);
static_assert(offsetof(SUBPAGE, paperOriginX) == 16);
static_assert(offsetof(SUBPAGE, insetX) == 40);

static_assert(sizeof(LayoutInfo) == 88);
static_assert(offsetof(LayoutInfo, marginLeft) == 24);
static_assert(offsetof(LayoutInfo, zoom) == 40);
static_assert(offsetof(LayoutInfo, swapFlag) == 56);
static_assert(offsetof(LayoutInfo, layoutMode) == 72);
static_assert(offsetof(LayoutInfo, posterTiles) == 84);

static_assert(sizeof(POSTER) == 56);
static_assert(offsetof(POSTER, padX) == 32);
static_assert(offsetof(POSTER, curColumn) == 48);
static_assert(offsetof(POSTER, curRow) == 52);

static_assert(sizeof(LAYOUT) == LAYOUT_SIZE);
static_assert(offsetof(LAYOUT, sheetUpright) == 8);
static_assert(offsetof(LAYOUT, sheetFormat) == 12);
static_assert(offsetof(LAYOUT, cellWidth) == 52);
static_assert(offsetof(LAYOUT, cellOriginX) == 60);
static_assert(offsetof(LAYOUT, cellOrigins) == 68);
static_assert(offsetof(LAYOUT, nupCount) == 324);
static_assert(offsetof(LAYOUT, rotationIndex) == 328);
static_assert(offsetof(LAYOUT, rotationAngle) == 332);
static_assert(offsetof(LAYOUT, translateX) == 336);
static_assert(offsetof(LAYOUT, scaleBase) == 344);
static_assert(offsetof(LAYOUT, subpage) == 348);
static_assert(offsetof(LAYOUT, curSubpage) == 396);
static_assert(offsetof(LAYOUT, psi) == 400);
static_assert(offsetof(LAYOUT, layoutInfo) == 484);
static_assert(offsetof(LAYOUT, layoutInfo) + offsetof(LayoutInfo, layoutMode) == 556);
static_assert(offsetof(LAYOUT, subpageOpen) == 572);
static_assert(offsetof(LAYOUT, centreX) == 576);
static_assert(offsetof(LAYOUT, poster) == 584);
static_assert(offsetof(LAYOUT, reserved640) == 640);
static_assert(offsetof(LAYOUT, bandX) == 648);
static_assert(offsetof(LAYOUT, bandY) == 652);
static_assert(sizeof(LAYOUTPOINT) == 8);
static_assert(sizeof(((LAYOUT*)0)->cellOrigins) == 2 * LAYOUT_MAXCELLS * sizeof(LAYOUTPOINT));

// The subpage the layout places the current page in: always the record's
// own (see curSubpage).
inline SUBPAGE* LAYOUT_CurSubpage(LAYOUT* layout) { return &layout->subpage; }
inline const SUBPAGE* LAYOUT_CurSubpage(const LAYOUT* layout) { return &layout->subpage; }

// ---- the layout code ---------------------------------------------------------------
// One source for both libraries: the graphics library runs it on its device
// record (PDEV), the spool library on its job record (UMPDDATA), both of
// which hold the LAYOUT image and the DEVMODE under the same names (XLDEV,
// render/xlwriter.h).

#if defined(NARVO_SPL)
struct _UMPDDATA;
typedef struct _UMPDDATA XLDEV;
#else
struct _PDEV;
typedef struct _PDEV XLDEV;
#endif

// The device's layout record (its image, aligned in both records).
LAYOUT* LayoutOf(XLDEV* dev);

// Paper selection (render/layout.cpp).
void InitLayout(LAYOUT* layout, LONG pagesPerSheet);
void DefaultLayout(XLDEV* dev);
void InitSubPages(XLDEV* dev);
LONG InitPaperSelInfo(XLDEV* dev, PAPERSELINFO* psi, LayoutInfo* li);
void InitLayoutInfo(XLDEV* dev, LayoutInfo* li);
void DoJobReversalWithStapling(XLDEV* dev, LayoutInfo* li);
BOOL IsMarginOn(LONG left, LONG top, LONG right, LONG bottom);
void SetPaperInfoToUnknown(PAPERSELINFO* psi);
void CopyLayout(LAYOUT* dst, const LAYOUT* src);
// Non-zero on success; on failure out is left as it was. A non-zero id
// selects the paper, else the index does.
BOOL GetPaperFormat(DRVDEVMODE* dm, PAPERFORMAT* out, SHORT paperIndex, WORD paperId, SHORT orientation);
BOOL GetCustPaperFormat(DRVDEVMODE* dm, PAPERFORMAT* out, SHORT orientation);
LONG ValidateCurrPaperIndex(DRVDEVMODE* dm);
void NewSubPage(XLDEV* dev);
BOOL ForcedPageInit(const PAPERSELINFO* next, const PAPERSELINFO* cur);
void EndSubPage(XLDEV* dev);
// The cell of a page: front-side cells first, then the back side's.
LONG GetSubPage(XLDEV* dev, LONG page);

// N-up placement and scaling (render/nup.cpp).
void InitSubPagesEx(XLDEV* dev, PAPERSELINFO* psi, LayoutInfo* li, LONG pagesPerSheet);
LONG GetRowsAndColsPerSheet(XLDEV* dev, LONG pagesPerSheet, LONG orientation, LONG* rows, LONG* columns);
void InitNUPSubPages(XLDEV* dev, LONG rows, LONG columns, LayoutInfo* li, LONG cellScale, LONG duplex);
// FALSE when the turned sheet could not be had (layout processing is then off).
BOOL DetermineBestFit(XLDEV* dev, LONG* columns, LONG* rows, LONG* printWidth, LONG* printHeight);
void RecalcSubPage(XLDEV* dev);
// FALSE when the page has no extent to scale by (layout processing is then off).
BOOL RecalcNUPScaling(XLDEV* dev, const PAPERFORMAT* page, BOOL fitWholePaper, BOOL keepAspect);
LONG SubpagePlacement(XLDEV* dev, LAYOUT* layout, POSTER* poster, LONG zoom, LONG base, LONG placement);
void RotatePaperFormat(PAPERFORMAT* pf);
void SetTransformation(LAYOUT* layout, LONG dmOrientation);
void PDL_SetTranslation(XLDEV* dev, LAYOUT* layout);

LONG ScaleNupWd(XLDEV* dev, LONG w);
LONG ScaleNupHt(XLDEV* dev, LONG h);
LONG CalScaledWd(XLDEV* dev, LONG a, LONG w);
LONG CalScaledHt(XLDEV* dev, LONG a, LONG h);
LONG ScaleNupPosX(XLDEV* dev, LONG x, LONG rotation);
LONG ScaleNupPosY(XLDEV* dev, LONG y, LONG rotation);
LONG ScaleNupPosXLong(XLDEV* dev, LONG x, LONG rotation);
LONG ScaleNupPosYLong(XLDEV* dev, LONG y, LONG rotation);
LONG ScaleNupRelX(XLDEV* dev, LONG a, LONG b);
LONG ScaleNupRelY(XLDEV* dev, LONG a, LONG b);
LONG ScaleNupRel(XLDEV* dev, LONG a, LONG b, BOOL vertical);
LONG ScaleNupPitchWd(XLDEV* dev, LONG w);
LONG ScaleNupPitchHt(XLDEV* dev, LONG h);
LONG NupAddXOffset(XLDEV* dev, LONG a, LONG d, LONG rotation);
LONG NupAddYOffset(XLDEV* dev, LONG a, LONG d, LONG rotation);
void ScaleNupRect(XLDEV* dev, RECTL* rect);

// Rectangles are inclusive. FALSE (and an all-zero out) when they do not
// overlap; nothing when a pointer is missing.
BOOL ISectRect(RECTL* out, const RECTL* a, const RECTL* b);
BOOL AdjustClippingForNUP(XLDEV* dev, RECTL* out, const RECTL* rect);
BOOL ClipRectNotOnPage(XLDEV* dev, const RECTL* rect);

BOOL SetNupPrintDirection(XLDEV* dev, LONG value, LONG kind);
void SetNupTextDirection(XLDEV* dev, LONG unused, POINTL* v);
void SetNupBitmapTextDirection(XLDEV* dev, SHORT kind, POINTL* v);

// Poster tiling (render/poster.cpp).
void InitPosterSettings(POSTER* poster);
void ResetPosterPage(POSTER* poster);
void GetNextPosterPage(LAYOUT* layout, POSTER* poster);
// FALSE and (-1, -1) when every tile is done.
BOOL GetPosterCoordinates(XLDEV* dev, POINTL* corner);
LONG CalcPosterSettings(XLDEV* dev, LAYOUT* layout, POSTER* poster, LONG zoom, LONG base);

// N-up page decoration (render/nupdeco.cpp, graphics library only).
#if !defined(NARVO_SPL)
void OutlineSubPage(XLDEV* dev);
BOOL DoScaling(XLDEV* dev, BOOL invert);
FLOAT dividefloat(LONG a, LONG b);
#endif
