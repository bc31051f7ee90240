// Drawing objects: GDI's paths, clip regions, brushes, pens and raster
// operations copied into self-contained blocks that can be queued on the
// record channel for a drawing-object writer on the spool side. Nothing in
// the driver produces them yet; the block layouts are fixed so that they
// stay the same when the mode is used.
//
// Every converter returns a zero-filled moveable global block (unlocked)
// and its size through *size; no block and size 0 when its input or the
// memory is missing.
#pragma once

#include <cstddef>

#include "gdiobj.h"
#include "render/gfx.h"
#include "render/paths.h"

// ---- block layouts ---------------------------------------------------------------------------
#define QLMPATH_GDI 0x400000u    // header flags: a converted GDI path
#define QLMPATH_RECTS 0x200000u  // header flags: a path made from rectangles
#define QLMFILL_CLIP 4u          // the fill kind of clip and rectangle paths
#define QLMSUBPATH_RECT 0x0Bu    // a rectangle's subpath: begin, end, closed

#pragma pack(push, 1)
typedef struct _QLMPATHHEADER {
    DWORD flags;     // QLMPATH_GDI or QLMPATH_RECTS
    DWORD points;    // over all subpaths
    DWORD subpaths;  // records that follow
    DWORD reserved;  // 0
    DWORD fillKind;  // the caller's
} QLMPATHHEADER;

// One subpath record, followed by its points as POINTFIX pairs in 28.4.
typedef struct _QLMSUBPATH {
    DWORD points;
    DWORD flags;  // the PATHDATA flags of the record
    DWORD size;   // 12 + 8 x points
} QLMSUBPATH;

#define QLMCLIP_RECT 0
#define QLMCLIP_PATH 1
#define QLMCLIP_NONE 2

// A path clip is followed by its path block.
typedef struct _QLMCLIP {
    DWORD count;  // 1
    RECTL rect;   // the bounds of a rectangular or path clip; zero for none
    BYTE kind;    // QLMCLIP_*
} QLMCLIP;

#define QLMBRUSH_SOLID 0x9800u
#define QLMBRUSH_PATTERN 0x15800u
#define QLMBRUSH_ORIGIN 0x2000u
#define QLMBRUSHKIND_SOLID 0
#define QLMBRUSHKIND_PATTERN 3

// Followed, for a pattern brush, by bitsSize bytes of the pattern rows as
// the realized brush holds them.
typedef struct _QLMBRUSH {
    DWORD flags;         // QLMBRUSH_SOLID or QLMBRUSH_PATTERN, | QLMBRUSH_ORIGIN
    DWORD kind;          // QLMBRUSHKIND_*
    DWORD color;         // the solid colour, or the pattern's foreground
    DWORD background;    // the pattern's background
    LONG originX;
    LONG originY;
    DWORD bitsPerPixel;  // of the pattern
    BYTE reserved28[20];
    LONG rowDelta;       // bytes per row
    LONG width;
    LONG height;
    BYTE reserved60[16];
    WORD rbFlags;        // the realized brush's flags
    WORD one;            // 1
    DWORD bitsSize;
    WORD patternId;      // the realized brush's pattern number
    WORD reserved86;
} QLMBRUSH;

#define QLMPEN_STYLE 0x20u
#define QLMPEN_CAPJOIN 0xC0u
#define QLMPEN_MITER 0x100u
#define QLMPEN_WIDTH 0x200u
#define QLMPEN_COLOR 0x400u
#define QLMPENSTYLE_SOLID 0
#define QLMPENSTYLE_USER 5
#define QLMPEN_NOTSOLIDCOLOR 0x7F7F7Fu

// Followed by dashCount 32-bit dash lengths; the block is QLMPEN_SIZE(n).
typedef struct _QLMPEN {
    DWORD flags;      // QLMPEN_*
    DWORD color;      // the brush's solid colour, or QLMPEN_NOTSOLIDCOLOR
    LONG miterLimit;  // geometric miter joins only
    LONG width;       // device pixels
    WORD style;       // QLMPENSTYLE_*
    WORD cap;         // 1 round, 2 square, 0 butt
    WORD join;        // 1 round, 2 bevel, 0 miter
    DWORD dashCount;
} QLMPEN;

#define QLMROP_KIND 7u
// How GDI2QLM_CreateRender reads its raster operation.
#define QLMROP_FROM_ROP2 0
#define QLMROP_FROM_ROP3 1
#define QLMROP_FROM_ROP4 2

typedef struct _QLMROP {
    DWORD kind;  // QLMROP_KIND
    DWORD rop3;
    DWORD value1;  // the caller's
    DWORD value2;
} QLMROP;
#pragma pack(pop)

static_assert(sizeof(QLMPATHHEADER) == 20);
static_assert(sizeof(QLMSUBPATH) == 12);
static_assert(sizeof(POINTFIX) == 8);
static_assert(sizeof(QLMCLIP) == 21);
static_assert(offsetof(QLMCLIP, kind) == 20);
static_assert(sizeof(QLMBRUSH) == 88);
static_assert(offsetof(QLMBRUSH, bitsPerPixel) == 24);
static_assert(offsetof(QLMBRUSH, rowDelta) == 48);
static_assert(offsetof(QLMBRUSH, rbFlags) == 76);
static_assert(offsetof(QLMBRUSH, bitsSize) == 80);
static_assert(offsetof(QLMBRUSH, patternId) == 84);
static_assert(offsetof(QLMPEN, width) == 12);
static_assert(offsetof(QLMPEN, style) == 16);
static_assert(offsetof(QLMPEN, join) == 20);
static_assert(offsetof(QLMPEN, dashCount) == 22);
static_assert(sizeof(QLMPEN) == 26);
static_assert(sizeof(QLMROP) == 16);

// The pen block keeps four bytes beyond its last dash, and the
// raster-operation block eight beyond its four values: readers of the
// drawing-object queue take these sizes as the objects' lengths.
#define QLMPEN_SIZE(n) (30u + 4u * (DWORD)(n))
#define QLMROP_SIZE 24u

// ---- the path hooks of the drawing-object mode: nothing is drawn ----------------------------------
BOOL QLMStrokePath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX, PDEV*);
BOOL QLMFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG, PDEV*);
BOOL QLMStrokeAndFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*, POINTL*, MIX,
                          FLONG, PDEV*);

// ---- paths -----------------------------------------------------------------------------------------
// A path of at least one record and two points.
HGLOBAL GDI2QLM_Path2Path(PATHOBJ* ppo, DWORD fillKind, DWORD* size);
// The same into the caller's buffer: *size is the block's size (0 for a
// path that cannot be converted); FALSE also when the buffer is missing
// or shorter, which makes a NULL buffer a size probe.
BOOL GDI2QLM_Path2PathBuf(PATHOBJ* ppo, DWORD fillKind, BYTE* buffer, DWORD cbBuffer, DWORD* size);

// ---- rectangles --------------------------------------------------------------------------------------
// A copy of the rectangles, 16 bytes each.
HGLOBAL GDI2QLM_Rects2Rects(const RECTL* rects, ULONG count, DWORD* size);
// A path with one closed four-point subpath per rectangle: left-top,
// left-bottom, right-bottom, right-top.
HGLOBAL GDI2QLM_Rects2Path(const RECTL* rects, ULONG count, DWORD* size);
// The same from a rectangle block of GDI2QLM_Rects2Rects (cbRects bytes).
HGLOBAL QLM2QLM_Rects2PathEx(const BYTE* rectBlock, DWORD cbRects, DWORD* size);
// One rectangle's subpath record into out (44 bytes); the bytes written,
// 0 for a rectangle beyond the 28.4 range.
DWORD QLM2QLM_Rect2SubPath(const RECTL* rect, BYTE* out);

// ---- clips -----------------------------------------------------------------------------------------------
// Trivial: kind none; rectangular: its bounds; complex: its bounds and its
// outline (fetched from GDI and freed again) as a path block after the clip.
HGLOBAL GDI2QLM_Clip2Clip(CLIPOBJ* pco, DWORD* size);
// The clip block's fields; FALSE for a complexity GDI does not give.
BOOL GetNTClippingRect(CLIPOBJ* pco, QLMCLIP* out);
// A complex clip's outline as a path block.
HGLOBAL GetNTClippingPath(CLIPOBJ* pco, DWORD* size);
HGLOBAL GDI2QLM_Clip2Path(CLIPOBJ* pco, DWORD* size);
// Never a block.
HGLOBAL GDI2QLM_Clip2ClipPath(CLIPOBJ* pco, DWORD* size);

// ---- brushes, pens and raster operations ---------------------------------------------------------------
// A solid brush, or a realized pattern brush with its bits; the origin is
// stored when given.
HGLOBAL GDI2QLM_CreateBrush(BRUSHOBJ* pbo, const POINTL* origin, DWORD* size);
// The two colours of a realized 1-, 8- or 24-bit pattern; FALSE for other
// formats or bits that do not fit the record.
BOOL GetNTPatternBits(const REALIZEDBRUSH* rb, DWORD* foreground, DWORD* background);
// The pen's colour from the brush, its shape from the line attributes;
// cosmetic dashes are scaled by the device's horizontal resolution.
HGLOBAL GDI2QLM_CreatePen(PDEV* pdev, BRUSHOBJ* pbo, const LINEATTRS* la, XFORMOBJ* xo, DWORD* size);
// The dash lengths of a styled line into out (la->cstyle entries).
BOOL GetUserDefLineWidths(PDEV* pdev, const LINEATTRS* la, XFORMOBJ* xo, LONG* out);
// A length through the transform: as the PCL XL pen widths are scaled.
LONG GDIWorldToDevice(XFORMOBJ* xo, FLOAT value);
// The raster operation read by how (QLMROP_FROM_*); no block for a ROP2
// beyond 16 or an unknown how.
HGLOBAL GDI2QLM_CreateRender(ULONG rop, DWORD how, DWORD value1, DWORD value2, DWORD* size);
