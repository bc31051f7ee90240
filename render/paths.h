// Vector paths, the clip object and realized brushes: the drawing helpers
// behind the path, pattern-copy and brush hooks.
#pragma once

#include <cstddef>

#include "gdiobj.h"
#include "render/gfx.h"

// ---- realized brushes -----------------------------------------------------------------------
#define RBRUSH_TOPDOWN 0x0001u  // flags: rows stored top row first
#define RBRUSH_HATCHBASE 7      // hatchField = GDI hatch index + 7
#define RBRUSH_DEFINEID 2       // the one pattern id every pattern is defined under

#pragma pack(push, 4)
typedef struct _REALIZEDBRUSH {
    LONG width;          // pixels
    LONG height;
    LONG bytesPerRow;    // |lDelta| of the pattern surface
    LONG format;         // BMF_1BPP, BMF_4BPP, BMF_8BPP or BMF_24BPP
    WORD patternNumber;  // 0 = not yet defined
    WORD reserved;
    DWORD flags;         // fjBitmap; RBRUSH_TOPDOWN
    LONG paletteCount;
    LONG paletteOffset;  // from the record start
    LONG hatchField;
    BYTE bits[4];        // the rows, then the palette at paletteOffset
} REALIZEDBRUSH, *PREALIZEDBRUSH;
#pragma pack(pop)
static_assert(offsetof(REALIZEDBRUSH, patternNumber) == 16);
static_assert(offsetof(REALIZEDBRUSH, flags) == 20);
static_assert(offsetof(REALIZEDBRUSH, paletteCount) == 24);
static_assert(offsetof(REALIZEDBRUSH, paletteOffset) == 28);
static_assert(offsetof(REALIZEDBRUSH, hatchField) == 32);
#define RBRUSH_HEADER offsetof(REALIZEDBRUSH, bits)
static_assert(RBRUSH_HEADER == 36);

// The brush's palette entries (paletteCount of them).
inline const DWORD* RBrushPalette(const REALIZEDBRUSH* rb) {
    return reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(rb) + rb->paletteOffset);
}

// 1 when the pattern is the selected brush; 0 for a format that cannot be
// sent, a non-PCL XL emulation or a missing argument.
int PCLNTWritePattern(PDEV* pdev, REALIZEDBRUSH* rb, DWORD* color0, DWORD* color1);

// ---- clipping --------------------------------------------------------------------------------
// 1 when a clip is in force for the call, 0 when it is unclipped or the
// clip could not be sent (then *pathClip tells whether a path was tried).
BOOL bDoHPGLClipObj(PDEV* pdev, CLIPOBJ* pco, const RECTL* target, DWORD unused, BOOL* pathClip,
                    BOOL setClipMode);
// The path's bounds in whole pixels, right and bottom one beyond.
BOOL GetPathBoundingBox(PATHOBJ* ppo, RECTL* out);

// ---- paths -------------------------------------------------------------------------------------
// A segment-run writer: NumberOfPoints, PointType and the operator.
typedef BOOL (*PFN_SEGWRITER)(PDEV* pdev, WORD points, BYTE pointType);

#define XL_POINT_SBYTE 1
#define XL_POINT_SINT16 3
#define PATH_OP_OVERHEAD 11

BOOL DrvCommonPath(PDEV* pdev, PATHOBJ* ppo, BOOL isStroke);
// Points in 28.4; cur in pixels, moved to the last point written. Points
// beyond 16 bits are drawn onto the edge of the 16-bit box and steps too long
// for 16 bits go out in pieces; SmartPaths08/16 write what they are given.
BOOL SmartPaths(PDEV* pdev, const POINTFIX* pts, ULONG count, POINTL* cur, PFN_SEGWRITER writer, ULONG overhead,
                ULONG perSegment);
BOOL SmartPaths08(PDEV* pdev, const POINTFIX* pts, ULONG segments, POINTL* cur, PFN_SEGWRITER writer,
                  ULONG perSegment);
BOOL SmartPaths16(PDEV* pdev, const POINTFIX* pts, ULONG segments, POINTL* cur, PFN_SEGWRITER writer,
                  ULONG perSegment);
