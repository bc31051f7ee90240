// The graphics library's device record. It is sent whole to the spool-side
// library as the device snapshot (record type 1), which copies fields from
// it by offset, so every offset below is part of the record channel.
//
// Every pointer-like field is a 32-bit slot holding the handle of a global
// block (kept locked for the block's life where the code reaches into it),
// never a native address; XL_Block gives the address behind a handle.
#pragma once

#include "winapi.h"

// The same value belongs at offset 0 and again at 2584, where signatureEnd sits. The second copy
// is not at the end of the record: the queue, engine and output buffer fields follow it.
#define PDEV_SIGNATURE 0x50434C58u  // "XLCP" in memory order
// This is the offset of outBuf plus its length, 2664 + 2048 = 4712. The record is sent whole, so
// this is also the length of the snapshot and must change together with PDEV_OUTBUFSIZE.
#define PDEV_SIZE 4712
#define PDEV_OUTBUFSIZE 2048
// Pending command bytes take at most the first 255 bytes, and the PJL scratch area starts at 256.
// PCL6_WritePJLResolution formats up to 64 bytes there, so the block must not shrink below 320.
#define PDEV_CMDBUFSIZE 1024
// Sizes a separate global block, not a part of the record, so changing it moves no offset.
// PDEV_OUTBUFSIZE and PDEV_FONTNAMEBUF, by contrast, size arrays inside the record.
#define PDEV_QLMBUFSIZE 28000
#define PDEV_FONTNAMEBUF 74

// jobFlags
#define JOBF_DOCSTARTED 0x01u
// Because this bit is latched, code that changes other job flags has to set or clear single bits
// and not assign the whole word.
#define JOBF_WRITEFAILED 0x02u  // latched: nothing is written any more
#define JOBF_PAGESTARTED 0x04u
#define JOBF_FROMRESET 0x08u
#define JOBF_STARTDOCSNAPSHOT 0x10u

// validFlags: a clear bit forces the cached attribute out on the next request.
#define VALIDF_PENWIDTH 0x1u
#define VALIDF_PENSTYLE 0x4u
#define VALIDF_CLIP 0x10u
#define VALIDF_LINECAP 0x80u
#define VALIDF_LINEJOIN 0x100u
#define VALIDF_MITERLIMIT 0x400u
#define VALIDF_ROP 0x800u
#define VALIDF_FORECOLOR 0x8000u
#define VALIDF_CHARANGLE 0x10000u

// pageFlags
#define PAGEF_MARKS 0x04u
#define PAGEF_BORDERDRAWN 0x08u
#define PAGEF_BORDERWANTED 0x10u

// Offset of the layout mode word (LayoutInfo entry 18 of the layout).
#define PDEV_LAYOUTMODE_OFFSET 1308

#pragma pack(push, 1)

// The record's copy of the last dashed line attributes: GDI's LINEATTRS
// with its style array replaced by the handle of a private copy.
typedef struct _PDEVLINEATTRS {
    DWORD fl;
    DWORD iJoin;
    // iJoin and iEndCap keep GDI's numbering, which is not that of PCL XL: a round cap is 0 in
    // GDI, while 0 is a butt cap in PCL XL. XL_LineJoinOf and XL_LineCapOf do the mapping.
    DWORD iEndCap;
    // Kept as raw bits because GDI reads a FLOAT_LONG by context: with LA_GEOMETRIC in fl it is a
    // float, otherwise an integer. Converting the number instead of copying its bits would corrupt
    // one of the two cases.
    DWORD elWidth;       // FLOAT_LONG bits
    FLOAT eMiterLimit;
    DWORD cstyle;
    // The block takes 4 bytes per element, so a cstyle of 6 means 24 bytes. This copy belongs to
    // the record: release it through ClearSavedLineAttrs before storing another handle, or the old
    // block leaks. A 32-bit handle here also keeps the struct at 32 bytes whatever the size of a
    // native pointer.
    HGLOBAL hStyle;      // cstyle FLOAT_LONG elements
    DWORD elStyleState;  // FLOAT_LONG bits
} PDEVLINEATTRS;

// Packing is 1, so the compiler inserts no padding and the reserved members hold the gaps open. A
// new field has to take its bytes from a reserved run without moving what follows: a DWORD placed
// at the start of reserved1408 leaves 1096 reserved bytes. Do not take reserved304 or reserved548,
// whose bytes travel to the spool side. Handles and HANDLE-typed members must be 4 bytes wide, or
// the offset checks below fail to compile.
typedef struct _PDEV {
    DWORD signature;              // 0: PDEV_SIGNATURE
    HGLOBAL devmode;              // 4: the job's DRVDEVMODE, owned
    HMODULE hModule;              // 8
    HANDLE hPrinter;              // 12
    BYTE reserved16[4];
    HGLOBAL dataFile;             // 20: wide path, owned
    HGLOBAL docName;              // 24: wide document name, owned; 0 none
    LONG paperFormat[10];         // 28: PAPERFORMAT, the first 8 set
    DWORD patternCount;           // 68
    HANDLE hdev;                  // 72
    HANDLE hsurf;                 // 76
    HANDLE hpalDefault;           // 80
    // Valid for comparison only while its hStyle is set; SameLineStyle compares this copy with the
    // attributes of the next stroke, and SaveLineAttrs leaves nothing here when there is no style
    // or no memory.
    PDEVLINEATTRS savedLineAttrs; // 84
    BYTE reserved116[4];
    HGLOBAL hJobFonts;            // 120
    HGLOBAL jobFonts;             // 124: locked JOBFONTSINFO
    LONG lastFontUniq;            // 128
    LONG curDLFontId;             // 132
    HGLOBAL hCharInfo;            // 136
    BYTE reserved140[4];
    DWORD devSymbolSet;           // 144
    BYTE reserved148[28];
    // In hundredths, so 12 point is stored as 1200.
    LONG fontSize;                // 176: 1/100 point
    LONG fontWidth;               // 180
    // WriteEnterPCLXLClass tests for 30 and 21 and sends the 2;0 header for anything else, so a
    // level left at 0 behaves there like 20. InitXLClassLevel has to run before the stream header
    // is written.
    LONG xlClassLevel;            // 184: 20, 21 or 30
    FLOAT charBoldValue;          // 188
    FLOAT charShear[2];           // 192
    FLOAT charScale[2];           // 200
    LONG fontAnisotropic;         // 208
    BYTE reserved212[8];
    CHAR faceName[32];            // 220
    DWORD jobFlags;               // 252: JOBF_*
    LONG pageCount;               // 256
    LONG subpageCount;            // 260
    // At 0, WriteComment sends nothing and still returns TRUE, so callers cannot tell a suppressed
    // comment from a written one.
    BYTE pdlCommentLevel;         // 264
    BYTE reserved265[3];
    HGLOBAL devFonts;             // 268
    DWORD devFontCount;           // 272
    DWORD softFontCount;          // 276
    LONG outlineFailures;         // 280
    BYTE reserved284[8];
    WORD cbOutBuf;                // 292
    BYTE reserved294[2];
    LONG lastTextX;               // 296
    LONG lastTextY;               // 300
    BYTE reserved304[4];          // 304: travels to the spool side
    LONG devFontSelected;         // 308
    BYTE reserved312[4];
    LONG devFontNumber;           // 316
    LONG devFontSymSet;           // 320
    LONG devFontSize;             // 324
    WORD imageRows;               // 328
    BYTE reserved330[2];
    DWORD imageBytes;             // 332
    BYTE fillMode;                // 336
    BYTE clipMode;                // 337
    BYTE reserved338[2];
    DWORD lastClipUniq;           // 340
    BYTE hatchStyle;              // 344
    BYTE reserved345[3];
    // Elements are 16-bit, and userLineTypeCount at offset 564 gives how many there are.
    // PCLSetLineDash takes its count as a WORD, so the DWORD count has to stay within 65535.
    HGLOBAL dashArray;            // 348: WORD dash lengths for the next SetLineDash
    HGLOBAL blockCursor;          // 352
    HGLOBAL blockBuf;             // 356
    DWORD blockUsed;              // 360
    BYTE compMethod;              // 364
    BYTE reserved365[3];
    DWORD scanBufSize;            // 368
    DWORD blockSize;              // 372
    WORD blockStartRow;           // 376
    WORD rowsWritten;             // 378
    BYTE reserved380;
    // GetValidFontName builds its result here, so a second call overwrites the first name; copy a
    // name that must outlive the next call. The array ends at 381 + 74 = 455, and one reserved
    // byte brings the next slot to 456.
    CHAR fontNameBuf[PDEV_FONTNAMEBUF];  // 381
    BYTE reserved455;
    // All three slots carry the handle of one 768-byte block, so it must be freed once and the
    // three slots cleared together. XL_GrayOf adds one entry from each table modulo 256: entries
    // of 100, 100 and 100 give 300, which wraps to 44, so the tables must be weighted to keep
    // their sum at or below 255.
    HGLOBAL xferR;                // 456: the XFERS block; red table at its offset 0
    HGLOBAL xferG;                // 460: the same block; green table at 256
    HGLOBAL xferB;                // 464: the same block; blue table at 512
    // A single byte, which is why XL_CMDBUFLIMIT is 255. With 253 bytes pending, adding a 4-byte
    // value without a flush would make 257 and wrap the count to 1, losing track of the pending
    // bytes.
    BYTE cbCmdBuf;                // 468
    BYTE reserved469[3];
    LONG charAngle;               // 472
    LONG charOrient;              // 476
    BYTE reserved480[44];
    DWORD paletteColors[2];       // 524
    BYTE paletteKind;             // 532
    BYTE colorSpace;              // 533
    BYTE colorMapping;            // 534
    BYTE paletteBits;             // 535
    BYTE colorDepth;              // 536
    // Holds an XLKIND_ value, as penSource does. Zero is XLKIND_RGB, a real kind, so zeroing the
    // field does not mean that nothing was sent; PCL6InitializePageGS marks the caches for that.
    BYTE brushSource;             // 537
    BYTE penSource;               // 538
    BYTE reserved539;
    DWORD brushColor;             // 540
    DWORD penColor;               // 544
    BYTE reserved548;             // 548: travels to the spool side
    BYTE pageFlags;               // 549: PAGEF_*
    BYTE reserved550[2];
    // Only the handle is in the record. Get the address through XL_Block at each use and check it
    // for NULL, as PCL6_WritePJLResolution does.
    HGLOBAL cmdBuf;               // 552: PDEV_CMDBUFSIZE bytes
    BYTE reserved556[4];
    // Zero forces every attribute named by a VALIDF_ bit out again. To resend just one, clear its
    // bit: 0x5 without VALIDF_PENWIDTH leaves 0x4, so the pen style stays cached and the width is
    // sent.
    DWORD validFlags;             // 560: VALIDF_*
    DWORD userLineTypeCount;      // 564: entries of dashArray
    DWORD colorTable[3];          // 568
    DWORD foreColor;              // 580
    LONG penWidth;                // 584
    SHORT colorIndex;             // 588
    BYTE reserved590[2];
    // Signed so that -1 can differ from any real style and make the first comparison fail.
    LONG penStyle;                // 592: 0 solid, 7 user dash, -1 none sent
    BYTE rop;                     // 596
    // In PCL XL, 0 is the opaque mode, so a zeroed field here or in paintTxMode would read as
    // opaque already sent.
    BYTE sourceTxMode;            // 597
    BYTE paintTxMode;             // 598
    BYTE reserved599[13];
    HGLOBAL rowBuf;               // 612
    HGLOBAL seedRow;              // 616
    BYTE reserved620[4];
    HGLOBAL rleBuf;               // 624
    HGLOBAL deltaBuf;             // 628
    BYTE lineCap;                 // 632
    BYTE lineJoin;                // 633
    BYTE miterLimit;              // 634
    BYTE reserved635[5];
    // The length is written out but equals PDEV_FONTNAMEBUF, so a name from fontNameBuf fits. Keep
    // the two in step if either changes.
    CHAR lastDLFontName[74];      // 640
    BYTE objectType;              // 714
    BYTE reserved715;
    BYTE glyphMap[28];            // 716
    WORD patternId;               // 744
    WORD nextPatternId;           // 746
    BYTE reserved748[4];
    // Kept as plain bytes here; PDEV_LayoutMode reads the one word this header needs, at 752 + 556
    // = 1308.
    BYTE layout[656];             // 752: LAYOUT
    BYTE reserved1408[1100];
    HGLOBAL stretcher;            // 2508
    WORD cacheSrcWidth;           // 2512
    WORD cacheDstWidth;           // 2514
    WORD cacheSrcLeft;            // 2516
    WORD cacheDepth;              // 2518
    WORD cacheDstHeight;          // 2520
    WORD cacheSkipX;              // 2522
    DWORD cacheComp;              // 2524
    DWORD cacheSurfWidth;         // 2528
    BYTE cacheValid;              // 2532
    BYTE reserved2533[3];
    WORD srcRowBytes;             // 2536
    WORD outRowBytes;             // 2538
    DWORD workBytes;              // 2540
    HGLOBAL workBuf;              // 2544
    BYTE reserved2548[4];
    HGLOBAL xMap;                 // 2552
    HGLOBAL xByteIndex;           // 2556
    HGLOBAL xBitMask;             // 2560
    HGLOBAL grayMap;              // 2564
    DWORD grayMapCount;           // 2568
    HGLOBAL dithers;              // 2572
    HGLOBAL stretchInfo;          // 2576
    HGLOBAL dibTable;             // 2580
    DWORD signatureEnd;           // 2584: PDEV_SIGNATURE
    BYTE reserved2588[4];
    LONG qlmCount;                // 2592
    // The queued bytes live outside the record, so a snapshot of the record carries this handle
    // and not the queue's contents.
    HGLOBAL qlmBuf;               // 2596: PDEV_QLMBUFSIZE bytes
    HANDLE hSplJob;               // 2600
    HGLOBAL engines;              // 2604
    DWORD engineCount;            // 2608
    HGLOBAL pdlEngines;           // 2612
    DWORD pdlEngineCount;         // 2616
    HGLOBAL drvFuncs;             // 2620
    // Ten slots, so an object type used as index must stay within 0 to 9; index 10 would land on
    // the first bytes of outBuf. PDL_ResetPaletteArray clears the flags so that the colour set-up
    // is sent again.
    LONG paletteInit[10];         // 2624: colour set-up sent, per object type
    // Being last, it can change length without moving another field, but the record's size, and so
    // the snapshot's, changes with it.
    BYTE outBuf[PDEV_OUTBUFSIZE]; // 2664
} PDEV, *PPDEV;

#pragma pack(pop)

static_assert(sizeof(PDEVLINEATTRS) == 32);
// Six 4-byte fields come before the handle, which gives 24.
static_assert(offsetof(PDEVLINEATTRS, hStyle) == 24);

// This check and the offset checks after it turn an accidental layout change into a compile error.
// When one fails, restore the layout rather than edit the number, since the spool side reads by
// these offsets.
static_assert(sizeof(PDEV) == PDEV_SIZE);
static_assert(offsetof(PDEV, signature) == 0);
static_assert(offsetof(PDEV, devmode) == 4);
static_assert(offsetof(PDEV, hModule) == 8);
static_assert(offsetof(PDEV, hPrinter) == 12);
static_assert(offsetof(PDEV, dataFile) == 20);
static_assert(offsetof(PDEV, docName) == 24);
static_assert(offsetof(PDEV, paperFormat) == 28);
static_assert(offsetof(PDEV, patternCount) == 68);
static_assert(offsetof(PDEV, hdev) == 72);
static_assert(offsetof(PDEV, hsurf) == 76);
static_assert(offsetof(PDEV, hpalDefault) == 80);
static_assert(offsetof(PDEV, savedLineAttrs) == 84);
static_assert(offsetof(PDEV, hJobFonts) == 120);
static_assert(offsetof(PDEV, jobFonts) == 124);
static_assert(offsetof(PDEV, lastFontUniq) == 128);
static_assert(offsetof(PDEV, curDLFontId) == 132);
static_assert(offsetof(PDEV, hCharInfo) == 136);
static_assert(offsetof(PDEV, devSymbolSet) == 144);
static_assert(offsetof(PDEV, fontSize) == 176);
static_assert(offsetof(PDEV, fontWidth) == 180);
static_assert(offsetof(PDEV, xlClassLevel) == 184);
static_assert(offsetof(PDEV, charBoldValue) == 188);
static_assert(offsetof(PDEV, charShear) == 192);
static_assert(offsetof(PDEV, charScale) == 200);
static_assert(offsetof(PDEV, fontAnisotropic) == 208);
static_assert(offsetof(PDEV, faceName) == 220);
static_assert(offsetof(PDEV, jobFlags) == 252);
static_assert(offsetof(PDEV, pageCount) == 256);
static_assert(offsetof(PDEV, subpageCount) == 260);
static_assert(offsetof(PDEV, pdlCommentLevel) == 264);
static_assert(offsetof(PDEV, devFonts) == 268);
static_assert(offsetof(PDEV, devFontCount) == 272);
static_assert(offsetof(PDEV, softFontCount) == 276);
static_assert(offsetof(PDEV, outlineFailures) == 280);
static_assert(offsetof(PDEV, cbOutBuf) == 292);
static_assert(offsetof(PDEV, lastTextX) == 296);
static_assert(offsetof(PDEV, lastTextY) == 300);
// A reserved member is checked here, as reserved548 is below, because its bytes are used across
// the record channel.
static_assert(offsetof(PDEV, reserved304) == 304);
static_assert(offsetof(PDEV, devFontSelected) == 308);
static_assert(offsetof(PDEV, devFontNumber) == 316);
static_assert(offsetof(PDEV, devFontSymSet) == 320);
static_assert(offsetof(PDEV, devFontSize) == 324);
static_assert(offsetof(PDEV, imageRows) == 328);
static_assert(offsetof(PDEV, imageBytes) == 332);
static_assert(offsetof(PDEV, fillMode) == 336);
static_assert(offsetof(PDEV, clipMode) == 337);
static_assert(offsetof(PDEV, lastClipUniq) == 340);
static_assert(offsetof(PDEV, hatchStyle) == 344);
static_assert(offsetof(PDEV, dashArray) == 348);
static_assert(offsetof(PDEV, blockCursor) == 352);
static_assert(offsetof(PDEV, blockBuf) == 356);
static_assert(offsetof(PDEV, blockUsed) == 360);
static_assert(offsetof(PDEV, compMethod) == 364);
static_assert(offsetof(PDEV, scanBufSize) == 368);
static_assert(offsetof(PDEV, blockSize) == 372);
static_assert(offsetof(PDEV, blockStartRow) == 376);
static_assert(offsetof(PDEV, rowsWritten) == 378);
static_assert(offsetof(PDEV, fontNameBuf) == 381);
static_assert(offsetof(PDEV, xferR) == 456);
static_assert(offsetof(PDEV, xferG) == 460);
static_assert(offsetof(PDEV, xferB) == 464);
static_assert(offsetof(PDEV, cbCmdBuf) == 468);
static_assert(offsetof(PDEV, charAngle) == 472);
static_assert(offsetof(PDEV, charOrient) == 476);
static_assert(offsetof(PDEV, paletteColors) == 524);
static_assert(offsetof(PDEV, paletteKind) == 532);
static_assert(offsetof(PDEV, colorSpace) == 533);
static_assert(offsetof(PDEV, colorMapping) == 534);
static_assert(offsetof(PDEV, paletteBits) == 535);
static_assert(offsetof(PDEV, colorDepth) == 536);
static_assert(offsetof(PDEV, brushSource) == 537);
static_assert(offsetof(PDEV, penSource) == 538);
static_assert(offsetof(PDEV, brushColor) == 540);
static_assert(offsetof(PDEV, penColor) == 544);
static_assert(offsetof(PDEV, reserved548) == 548);
static_assert(offsetof(PDEV, pageFlags) == 549);
static_assert(offsetof(PDEV, cmdBuf) == 552);
static_assert(offsetof(PDEV, validFlags) == 560);
static_assert(offsetof(PDEV, userLineTypeCount) == 564);
static_assert(offsetof(PDEV, colorTable) == 568);
static_assert(offsetof(PDEV, foreColor) == 580);
static_assert(offsetof(PDEV, penWidth) == 584);
static_assert(offsetof(PDEV, colorIndex) == 588);
static_assert(offsetof(PDEV, penStyle) == 592);
static_assert(offsetof(PDEV, rop) == 596);
static_assert(offsetof(PDEV, sourceTxMode) == 597);
static_assert(offsetof(PDEV, paintTxMode) == 598);
static_assert(offsetof(PDEV, rowBuf) == 612);
static_assert(offsetof(PDEV, seedRow) == 616);
static_assert(offsetof(PDEV, rleBuf) == 624);
static_assert(offsetof(PDEV, deltaBuf) == 628);
static_assert(offsetof(PDEV, lineCap) == 632);
static_assert(offsetof(PDEV, lineJoin) == 633);
static_assert(offsetof(PDEV, miterLimit) == 634);
static_assert(offsetof(PDEV, lastDLFontName) == 640);
static_assert(offsetof(PDEV, objectType) == 714);
static_assert(offsetof(PDEV, glyphMap) == 716);
static_assert(offsetof(PDEV, patternId) == 744);
static_assert(offsetof(PDEV, nextPatternId) == 746);
static_assert(offsetof(PDEV, layout) == 752);
// Ties the layout mode constant to the member, so moving layout cannot leave PDEV_LayoutMode
// reading some other field.
static_assert(offsetof(PDEV, layout) + 556 == PDEV_LAYOUTMODE_OFFSET);
static_assert(offsetof(PDEV, reserved1408) == 1408);
static_assert(offsetof(PDEV, stretcher) == 2508);
// Only the first field of this run and cacheValid at its end are checked. Swapping two WORD fields
// between them would still compile, so keep their order by hand.
static_assert(offsetof(PDEV, cacheSrcWidth) == 2512);
static_assert(offsetof(PDEV, cacheValid) == 2532);
static_assert(offsetof(PDEV, srcRowBytes) == 2536);
static_assert(offsetof(PDEV, outRowBytes) == 2538);
static_assert(offsetof(PDEV, workBytes) == 2540);
static_assert(offsetof(PDEV, workBuf) == 2544);
static_assert(offsetof(PDEV, xMap) == 2552);
static_assert(offsetof(PDEV, xByteIndex) == 2556);
static_assert(offsetof(PDEV, xBitMask) == 2560);
static_assert(offsetof(PDEV, grayMap) == 2564);
static_assert(offsetof(PDEV, grayMapCount) == 2568);
static_assert(offsetof(PDEV, dithers) == 2572);
static_assert(offsetof(PDEV, stretchInfo) == 2576);
static_assert(offsetof(PDEV, dibTable) == 2580);
static_assert(offsetof(PDEV, signatureEnd) == 2584);
static_assert(offsetof(PDEV, qlmCount) == 2592);
static_assert(offsetof(PDEV, qlmBuf) == 2596);
static_assert(offsetof(PDEV, hSplJob) == 2600);
static_assert(offsetof(PDEV, engines) == 2604);
static_assert(offsetof(PDEV, engineCount) == 2608);
static_assert(offsetof(PDEV, pdlEngines) == 2612);
static_assert(offsetof(PDEV, pdlEngineCount) == 2616);
static_assert(offsetof(PDEV, drvFuncs) == 2620);
static_assert(offsetof(PDEV, paletteInit) == 2624);
static_assert(offsetof(PDEV, outBuf) == 2664);

// The layout mode word: 0 when the page content needs no re-ordering.
inline DWORD PDEV_LayoutMode(const PDEV* pdev) {
    DWORD v;
    // Copying the bytes avoids reading a BYTE array through a DWORD pointer, which would break the
    // aliasing rules and assume an alignment that the packed record does not promise. The pointer
    // is not checked, so pdev must not be NULL.
    __builtin_memcpy(&v, (const BYTE*)pdev + PDEV_LAYOUTMODE_OFFSET, sizeof v);
    return v;
}
