// Gray transfer curves: on monochrome devices a colour becomes the gray byte
// R[red] + G[green] + B[blue]. The three 256-entry tables live in one
// 768-byte global block (XFERS); the device record's three slots all hold
// that block's handle, the red table at offset 0, green at 256, blue at 512.
#pragma once

#include "config/devmode.h"
#include "shared/pclxl/xlwriter.h"

#define XFERS_SIZE 768

// Luminance weights as 32-bit reals (bits 0x3E99A6B5, 0x3F170AE5, 0x3DE147AE).
#define XFER_WEIGHT_RED 0.3001f
#define XFER_WEIGHT_GREEN 0.59001f
#define XFER_WEIGHT_BLUE 0.11f
// The same as 1000 x log10(weight), rounded.
#define XFER_LOGWEIGHT_RED (-523)
#define XFER_LOGWEIGHT_GREEN (-229)
#define XFER_LOGWEIGHT_BLUE (-959)

// 1000 x log10(k) rounded for k = 1..255 (entry 77 is 1887). Entry 0 stands
// for the channel's log weight: GammaCorrection puts it in a local copy.
extern const LONG LOG10TBL[256];

// The three tables of an XFERS block; FALSE when the block is missing or
// too small.
BOOL XFERS_Tables(HGLOBAL h, BYTE** red, BYTE** green, BYTE** blue);

// Frees any block behind the slots, allocates a new zero-filled one and
// puts its handle in all three slots; FALSE (slots cleared) without memory.
BOOL AllocXfers(HGLOBAL* red, HGLOBAL* green, HGLOBAL* blue);
// Frees the block through the red slot and clears all three.
void FreeXfers(HGLOBAL* red, HGLOBAL* green, HGLOBAL* blue);

// Fills the tables from the DEVMODE: the gamma (offset 468) when it is on,
// else the lightness (byte 474, stored + 100); FALSE when a table is
// missing. A gamma of 0 or less is off.
BOOL InitializeXfers(const DRVDEVMODE* dm, BYTE* red, BYTE* green, BYTE* blue);

void SetDefaultXfers(BYTE* red, BYTE* green, BYTE* blue);
// i x weight + 0.5, truncated.
BYTE SetXferValue(LONG i, FLOAT weight);

BOOL ComputeLightness(LONG lightness, BYTE* red, BYTE* green, BYTE* blue);
// lightness / 200 x 255.
FLOAT ComputeLevel(LONG lightness);
BYTE Darken(LONG i, FLOAT weight, FLOAT level);
BYTE Lighten(LONG i, FLOAT weight, FLOAT level);

// gamma in per mille (1000 = linear); a gamma of 0 or less leaves the
// tables unchanged and answers FALSE.
BOOL ComputeGamma(LONG gamma, BYTE* red, BYTE* green, BYTE* blue);
void GammaCorrection(LONG gamma, BYTE* table, LONG logWeight);

// Helpers that allocate the block themselves; the weights are 64-bit reals.
BOOL DefaultXfers(HGLOBAL* red, HGLOBAL* green, HGLOBAL* blue);
BOOL ApplyGamma(double gamma, HGLOBAL* red, HGLOBAL* green, HGLOBAL* blue);
BOOL ApplyLightness(LONG lightness, HGLOBAL* red, HGLOBAL* green, HGLOBAL* blue);

// A brush of one gray level halftoned with the device's current dither.
#pragma pack(push, 1)
typedef struct _GRAYBRUSH {
    DWORD kind;        // GRAYBRUSH_KIND
    DWORD reserved;    // 0
    HGLOBAL hPattern;  // GRAYPATTERN
    DWORD level;       // 0..255
} GRAYBRUSH;

typedef struct _GRAYPATTERN {
    LONG width;          // the dither's width
    LONG height;         // the dither's height
    LONG rowBytes;       // the dither's cached row bytes
    DWORD patternBytes;  // bytes behind hBits
    HGLOBAL hBits;       // the pattern filled by the dither's GrayPattern
    DWORD reserved;
} GRAYPATTERN;
#pragma pack(pop)
static_assert(sizeof(GRAYBRUSH) == 16);
static_assert(sizeof(GRAYPATTERN) == 24);

#define GRAYBRUSH_KIND 3

HGLOBAL CreateGrayBrush(XLDEV* dev, LONG level);
BOOL DestroyGrayBrush(HGLOBAL brush);
