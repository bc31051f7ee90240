// The spool-side device record: the same PCL XL writer state as the graphics
// library's device record, under the same field names, so that the writer,
// layout and halftone code compiled into the spool library continue where
// the graphics library stopped.
//
// Pointer-like fields are 32-bit slots holding global-block handles, as in
// the graphics library's record.
#pragma once

#include "winapi.h"

#define UMPDDATA_SIZE 1092
#define UMPD_FONTNAMEBUF 32

#pragma pack(push, 1)

// The inserted-sheet list: the next row to look at (-1 when exhausted), the
// row count and the block of rows.
typedef struct _INSERTPAGELIST {
    LONG cursor;
    LONG rowCount;
    HGLOBAL insRows;
} INSERTPAGELIST;

typedef struct _UMPDDATA {
    HGLOBAL devmode;              // the job's own DRVDEVMODE copy (record type 2)
    BYTE layout[656];             // LAYOUT, replaced by every record type 1
    HGLOBAL cmdBuf;               // 1024 bytes: PCL XL command bytes, PJL lines
    LONG xlClassLevel;
    FLOAT charBoldValue;
    FLOAT charShear[2];
    FLOAT charScale[2];
    DWORD jobFlags;
    HANDLE hPrinter;
    LONG paperFormat[10];         // PAPERFORMAT
    LONG pageCount;
    WORD patternId;
    BYTE objectType;
    BYTE reserved743;
    DWORD colorTable[3];
    SHORT colorIndex;
    BYTE reserved758[2];
    DWORD validFlags;
    LONG subpageCount;            // the spool side's own, never from the snapshot
    BYTE pdlCommentLevel;
    BYTE reserved769[3];
    HGLOBAL xferRed;              // the XFERS block; red table at its offset 0
    HGLOBAL xferGreen;            // the same block; green table at 256
    HGLOBAL xferBlue;             // the same block; blue table at 512
    BYTE cbCmdBuf;
    BYTE reserved785[3];
    LONG charAngle;
    WORD pageCopies;
    BYTE reserved794[2];
    DWORD paletteColors[2];
    BYTE paletteKind;
    BYTE colorSpace;
    BYTE colorMapping;
    BYTE paletteBits;
    BYTE colorDepth;
    BYTE brushSource;
    BYTE penSource;
    BYTE reserved811;
    DWORD brushColor;
    DWORD penColor;
    CHAR fontNameBuf[UMPD_FONTNAMEBUF];  // watermark: the PCL XL font name
    BYTE wmState[104];            // watermark: the rest of its state
    HGLOBAL job;                  // the SPLJOBDATA, set by every entry point
    HGLOBAL sortInfo;             // SORTINFO, 1084 bytes
    LONG lastPSI[21];             // tagPAPERSELINFO of the last page header
    BYTE pageFlags;               // 0x1 page open, 0x2 job headers written; higher bits the layout's
    BYTE reserved1049[3];
    INSERTPAGELIST insertList;
    LONG gsDepth;                 // open PushGS levels of the N-up subpage framing
    HGLOBAL curInsert;            // the INSERTPAGE being printed, 0 otherwise
    HGLOBAL dithers;              // DITHERLIST, monochrome jobs only
    BYTE sheetFlags;              // 0x1 page header open, 0x2 suppressed, 0x4 subpage open
    BYTE reserved1077[3];
    DWORD subpagesWritten;        // subpages closed so far, blank ones included
    LONG frontCoverMethod;
    LONG backCoverMethod;
} UMPDDATA, *PUMPDDATA;

#pragma pack(pop)

static_assert(sizeof(INSERTPAGELIST) == 12);
static_assert(sizeof(UMPDDATA) == UMPDDATA_SIZE);
static_assert(offsetof(UMPDDATA, devmode) == 0);
static_assert(offsetof(UMPDDATA, layout) == 4);
static_assert(offsetof(UMPDDATA, cmdBuf) == 660);
static_assert(offsetof(UMPDDATA, xlClassLevel) == 664);
static_assert(offsetof(UMPDDATA, jobFlags) == 688);
static_assert(offsetof(UMPDDATA, hPrinter) == 692);
static_assert(offsetof(UMPDDATA, paperFormat) == 696);
static_assert(offsetof(UMPDDATA, pageCount) == 736);
static_assert(offsetof(UMPDDATA, patternId) == 740);
static_assert(offsetof(UMPDDATA, objectType) == 742);
static_assert(offsetof(UMPDDATA, colorTable) == 744);
static_assert(offsetof(UMPDDATA, colorIndex) == 756);
static_assert(offsetof(UMPDDATA, validFlags) == 760);
static_assert(offsetof(UMPDDATA, subpageCount) == 764);
static_assert(offsetof(UMPDDATA, pdlCommentLevel) == 768);
static_assert(offsetof(UMPDDATA, xferRed) == 772);
static_assert(offsetof(UMPDDATA, cbCmdBuf) == 784);
static_assert(offsetof(UMPDDATA, charAngle) == 788);
static_assert(offsetof(UMPDDATA, pageCopies) == 792);
static_assert(offsetof(UMPDDATA, paletteColors) == 796);
static_assert(offsetof(UMPDDATA, brushColor) == 812);
static_assert(offsetof(UMPDDATA, fontNameBuf) == 820);
static_assert(offsetof(UMPDDATA, job) == 956);
static_assert(offsetof(UMPDDATA, sortInfo) == 960);
static_assert(offsetof(UMPDDATA, lastPSI) == 964);
static_assert(offsetof(UMPDDATA, pageFlags) == 1048);
static_assert(offsetof(UMPDDATA, insertList) == 1052);
static_assert(offsetof(UMPDDATA, gsDepth) == 1064);
static_assert(offsetof(UMPDDATA, curInsert) == 1068);
static_assert(offsetof(UMPDDATA, dithers) == 1072);
static_assert(offsetof(UMPDDATA, sheetFlags) == 1076);
static_assert(offsetof(UMPDDATA, subpagesWritten) == 1080);
static_assert(offsetof(UMPDDATA, frontCoverMethod) == 1084);
static_assert(offsetof(UMPDDATA, backCoverMethod) == 1088);
