// Halftoning: gray rows (0 black .. 255 white, one byte per pixel) become
// 1-bit rows through a threshold matrix anchored to the page: the pixel at
// device column X and row Y is black when its gray is below
// T[Y mod height][X mod width]. A job's DITHERLIST holds every matrix the
// configuration lists; colour correction selects the current one.
#pragma once

#include "config/devmode.h"
#include "shared/pclxl/xlwriter.h"

// DITHER flags.
#define DITHERF_READY 0x1u    // initialised
#define DITHERF_ANYSIZE 0x2u  // neither 8 x 8 nor 16 x 16: no screen cache
#define DITHERF_OWNED 0x8u    // the matrix belongs to the DITHER

// The configuration's format version the halftone sections are read in.
#define HT_CFGVERSION 36
// Configuration ids above this name a printer-description matrix.
#define HT_LASTBUILTINID 256
#define HT_BUILTINCOUNT 8

typedef struct _DITHER DITHER;

typedef BOOL (*DITHER_INITFN)(DITHER* d);
typedef BOOL (*DITHER_FREEFN)(DITHER* d);
// Renders width gray bytes into packed bits (most significant bit first),
// writing at most outBytes bytes; bits past width are 0.
typedef void (*DITHER_RENDERFN)(DITHER* d, LONG width, LONG xPhase, LONG y, DWORD outBytes, const BYTE* gray,
                                BYTE* out);
// Halftones the stretcher's gray row (rowBuf) into out and writes it.
typedef void (*DITHER_GRAYROWFN)(XLDEV* dev, LONG width, LONG xPhase, LONG y, DWORD outBytes, BYTE* out);
// Halftones a row given as runs of equal gray and writes it.
typedef void (*DITHER_RUNFN)(XLDEV* dev, LONG width, LONG xPhase, LONG y, DWORD outBytes, BYTE* out,
                             const LONG* runLengths, const BYTE* runValues, LONG runCount);
typedef LONG (*DITHER_WRITEFN)(XLDEV* dev, const BYTE* row, BYTE* seed, DWORD bytes, DWORD ignored);
// The pattern of one gray level (HT_GrayPatternSize bytes).
typedef BOOL (*DITHER_PATTERNFN)(DITHER* d, BYTE level, BYTE* out);

struct _DITHER {
    DWORD flags;  // DITHERF_*
    LONG width;
    LONG height;
    LONG threshRowBytes;  // from one threshold row to the next
    const BYTE* matrix;   // width x height thresholds, row by row
    DITHER_INITFN InitDither;
    DITHER_FREEFN FreeDither;
    DITHER_RENDERFN RenderRow;
    DITHER_GRAYROWFN WriteGrayRow;
    DITHER_RUNFN WriteRunRender;
    DITHER_WRITEFN WriteCompressedScan;
    DITHER_PATTERNFN GrayPattern;
    LONG cacheRowBytes;     // (width + 7) / 8, made even
    LONG cacheLevelBytes;   // cacheRowBytes x height
    BYTE* doubledRows;      // each threshold row twice (2 x width bytes)
    const BYTE** rowTable;  // height pointers to the threshold rows in use
    BYTE* screenCache;      // per level 0..255: height rows of width / 8 bytes
    BYTE* rotatedRow;       // any size: one threshold row rotated by the x phase
    BYTE* grayFill;         // any size: a gray row of one level
};

typedef struct _DITHERLIST {
    LONG count;
    DITHER* dithers;
    LONG current;
    DITHER* currentDither;
} DITHERLIST;

// A printer-description matrix's record in configuration section 36.
#pragma pack(push, 1)
typedef struct _HTCELLDESC {
    DWORD width;
    DWORD height;
    DWORD reserved;
    DWORD offset;  // of its cells in section 37
} HTCELLDESC;
#pragma pack(pop)
static_assert(sizeof(HTCELLDESC) == 16);
static_assert(offsetof(HTCELLDESC, offset) == 12);

// ---- built-in matrices ---------------------------------------------------------
extern const BYTE DITHER_HP_Fine256[256];
extern const BYTE DITHER_HP_HighCont256[256];
extern const BYTE DITHER_MSU_None256[256];
extern const BYTE DITHER_MSU_Coarse256[256];
extern const BYTE DITHER_MSU_Fine256[256];
extern const BYTE DITHER_MSU_LineArt256[256];
extern const BYTE DITHER_PS_Default256[256];
extern const BYTE DITHER_NRQ_Default64[64];
extern const BYTE DITHER_MSU_ErrorDiff256[256];  // the same as DITHER_MSU_Coarse256; in no row

// Indexed by the configuration's dither id 0..7.
extern const DITHER DITHER_BuiltIns[HT_BUILTINCOUNT];
// Row 0 again: used alone when the configuration lists no dither, and in
// place of a printer-description matrix that cannot be used.
extern const DITHER DRVHT_Single;

// ---- the list --------------------------------------------------------------------
// The list (a global block) for the configuration attached to the DEVMODE,
// its first DITHER current and initialised; 0 on failure.
HGLOBAL DRVHT_CreateDithers(const DRVDEVMODE* dm);
BOOL DRVHT_InitDitherList(DITHERLIST* list, const DRVDEVMODE* dm);
BOOL DRVHT_AddInternalDither(DITHER* d, const DITHER* row);
BOOL DRVHT_AddExternalDither(DITHER* d, const HTCELLDESC* desc, const BYTE* cells);
// The DITHER at index made current (and initialised); NULL, leaving the
// current one, for an index outside the list or when it cannot be
// initialised.
DITHER* DRVHT_SelectDither(XLDEV* dev, HGLOBAL list, LONG index);
// Frees the list and everything in it; returns 0.
HGLOBAL DRVHT_DeleteDithers(HGLOBAL list);
// The device's current DITHER, or NULL.
DITHER* DRVHT_GetCurrentDither(XLDEV* dev);

// A page coordinate's phase in a matrix of the given period, 0..period - 1
// for negative coordinates too.
LONG HT_Mod(LONG coordinate, LONG period);

// ---- one DITHER --------------------------------------------------------------------
BOOL HT_SelectDither(DITHER* d);
BOOL HT_InitDither(DITHER* d);
BOOL HT_FreeDither(DITHER* d);
BOOL HT_InitSingleThresh(DITHER* d);
BOOL HT_InitDoubleThresh(DITHER* d);
BOOL HT_InitScreenCache(DITHER* d);

void HT_RenderRow16x16(DITHER* d, LONG width, LONG xPhase, LONG y, DWORD outBytes, const BYTE* gray, BYTE* out);
void HT_RenderRow8x8(DITHER* d, LONG width, LONG xPhase, LONG y, DWORD outBytes, const BYTE* gray, BYTE* out);
void HT_RenderRowANY(DITHER* d, LONG width, LONG xPhase, LONG y, DWORD outBytes, const BYTE* gray, BYTE* out);
// Renders against a rotated threshold row of matrixWidth entries, repeated.
void HT_RenderLoTech(const BYTE* rotated, LONG matrixWidth, LONG width, DWORD outBytes, const BYTE* gray, BYTE* out);

void HT_WriteGrayRow(XLDEV* dev, LONG width, LONG xPhase, LONG y, DWORD outBytes, BYTE* out);
void HT_WriteRunRender16x16(XLDEV* dev, LONG width, LONG xPhase, LONG y, DWORD outBytes, BYTE* out,
                            const LONG* runLengths, const BYTE* runValues, LONG runCount);
void HT_WriteRunRender8x8(XLDEV* dev, LONG width, LONG xPhase, LONG y, DWORD outBytes, BYTE* out,
                          const LONG* runLengths, const BYTE* runValues, LONG runCount);
void HT_WriteRunRenderANY(XLDEV* dev, LONG width, LONG xPhase, LONG y, DWORD outBytes, BYTE* out,
                          const LONG* runLengths, const BYTE* runValues, LONG runCount);
// Sets the bits of pixels start .. end - 1 of a row of nbytes bytes from a
// pattern word (or byte) already rotated by the x phase.
void fastgray16(BYTE* out, DWORD nbytes, LONG start, LONG end, WORD pattern);
void fastgray8(BYTE* out, DWORD nbytes, LONG start, LONG end, BYTE pattern);

BOOL HT_GrayPattern16x16(DITHER* d, BYTE level, BYTE* out);
BOOL HT_GrayPattern8x8(DITHER* d, BYTE level, BYTE* out);
BOOL HT_GrayPatternANY(DITHER* d, BYTE level, BYTE* out);
// Bytes a GrayPattern call writes: a 16 x 16 tile (32) for the 8 x 8 and
// 16 x 16 matrices, cacheLevelBytes for any other.
DWORD HT_GrayPatternSize(const DITHER* d);

// Bit masks: MASKS8/MASKS16 one pixel, RSHFT[k] the pixels k.. of a 16-bit
// word, LSHFT[k] its first k pixels.
extern const BYTE MASKS8[8];
extern const WORD MASKS16[16];
extern const WORD RSHFT[17];
extern const WORD LSHFT[17];
