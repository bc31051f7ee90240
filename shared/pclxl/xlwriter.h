// The PCL XL writer: the encoder, the operator wrappers, the PJL pieces and
// the graphics-state cache. One source serves both libraries: the graphics
// library runs it on its device record (PDEV), the spool library on its job
// record (UMPDDATA); both records carry the writer state under the same
// field names. Where the libraries differ, NARVO_SPL selects the spool
// side's form; anything else builds the graphics library's.
#pragma once

#include "config/devmode.h"
#include "gdi.h"
#include "shared/pclxl/charinfo.h"
#include "shared/pclxl/xltables.h"
#include "winapi.h"

#if defined(NARVO_SPL)
#include "shared/records/umpddata.h"
typedef UMPDDATA XLDEV;
#else
#include "shared/records/pdev.h"
typedef PDEV XLDEV;
#endif

struct tagPAPERSELINFO;

// Most bytes the command buffer holds before it is flushed.
#define XL_CMDBUFLIMIT 255
// Scratch area of the command buffer for formatted PJL lines.
#define XL_PJLSCRATCH 256

// Brush and pen kinds (brushSource, penSource).
#define XLKIND_RGB 0
#define XLKIND_GRAY 1
#define XLKIND_PATTERN 2
#define XLKIND_BLACKWHITE 3
#define XLKIND_HATCH 4
#define XLKIND_NULL 5
#define XLKIND_NONE 6

// "Nothing sent on this page" markers of the cache fields.
#define XL_NOCOLOR 100
#define XL_NOMODE 0xFF

// ---- blocks behind the records' handle slots ---------------------------------
// The address of a global block, re-derived from its handle with a
// GlobalLock/GlobalUnlock pair (the lock count is unchanged); NULL for 0.
inline void* XL_Block(HGLOBAL h) {
    if (!h) return nullptr;
    void* p = GlobalLock(h);
    if (p) GlobalUnlock(h);
    return p;
}

// The job's DRVDEVMODE, or NULL.
DRVDEVMODE* XL_DevMode(XLDEV* dev);
// TRUE when the emulation word has the colour bit 0x8000.
BOOL XL_IsColorDevice(XLDEV* dev);
// The three 256-entry gray transfer tables; FALSE when they are missing.
BOOL XL_GetXfers(XLDEV* dev, const BYTE** red, const BYTE** green, const BYTE** blue);
// The gray byte of an RGB colour (red in the low byte): the sum of the
// three transfer tables modulo 256, or the default weights without tables.
BYTE XL_GrayOf(XLDEV* dev, DWORD rgb);

// ---- output sink ---------------------------------------------------------------
// Both libraries' sink for every byte they produce. In the graphics library
// a negative length is a control code (DEVWRITECODE).
BOOL DevWrite(XLDEV* dev, LPCVOID data, LONG length);

#if !defined(NARVO_SPL)
enum DEVWRITECODE {
    DEVWRITE_PDEV = -1,
    DEVWRITE_DEVMODE = -2,
    DEVWRITE_DOCNAME = -4,
    DEVWRITE_FLUSH = -5,
    DEVWRITE_TEXT = -6,       // the text as record type 16
    DEVWRITE_STARTPAGE = -7,
    DEVWRITE_ENDPAGE = -8,
};

// Sends one record to the spool side, or writes page content straight to the
// spooler when the job is not re-ordered. Callers pass the PDEV's hPrinter.
BOOL WriteData(PDEV* pdev, BYTE type, HANDLE hPrinter, LPCVOID data, DWORD length);
// The drawing-object queue; kind -5 sends what it holds.
BOOL DevWriteQLM(PDEV* pdev, LPCVOID data, DWORD length, LONG kind);
void DumpQueue(PDEV* pdev);
#endif

// ---- encoder ---------------------------------------------------------------------
void WriteBYTE(XLDEV* dev, BYTE v);
void WriteWORD(XLDEV* dev, WORD v);
void WriteDWORD(XLDEV* dev, DWORD v);
void WriteReal(XLDEV* dev, FLOAT v);
DWORD float2long(FLOAT v);
BOOL FlushCmdBuf(XLDEV* dev);
BOOL WriteOperator(XLDEV* dev, BYTE opcode);
void WriteAttrID(XLDEV* dev, BYTE id);
// An array's element count: a byte below 256, else a 16-bit value.
void WriteArrayCount(XLDEV* dev, WORD count);
BOOL WriteEmbedHeader(XLDEV* dev, DWORD length);
BOOL WriteBYTEArray(XLDEV* dev, const BYTE* data, DWORD length);
BOOL WriteWORDArray(XLDEV* dev, const WORD* values, DWORD count);

void PCLAddBYTEAttr(XLDEV* dev, BYTE v, BYTE id);
void PCLAddWORDAttr(XLDEV* dev, WORD v, BYTE id);
void PCLAddINTAttr(XLDEV* dev, SHORT v, BYTE id);
void PCLAddDWORDAttr(XLDEV* dev, DWORD v, BYTE id);
void PCLAddLONGAttr(XLDEV* dev, LONG v, BYTE id);
void PCLAddREALAttr(XLDEV* dev, FLOAT v, BYTE id);
void PCLAddXyBYTEAttr(XLDEV* dev, BYTE x, BYTE y, BYTE id);
void PCLAddXyWORDAttr(XLDEV* dev, WORD x, WORD y, BYTE id);
void PCLAddXyINTAttr(XLDEV* dev, SHORT x, SHORT y, BYTE id);
void PCLAddXyREALAttr(XLDEV* dev, FLOAT x, FLOAT y, BYTE id);
void PCLAddBoxBYTEAttr(XLDEV* dev, BYTE a, BYTE b, BYTE c, BYTE d, BYTE id);
void PCLAddBoxINTAttr(XLDEV* dev, SHORT a, SHORT b, SHORT c, SHORT d, BYTE id);
// Array values; the caller writes the attribute id afterwards.
void PCLAddBYTEArrayAttr(XLDEV* dev, const BYTE* data, WORD count);
void PCLAddWORDArrayAttr(XLDEV* dev, const WORD* values, WORD count);
void PCLAddINTArrayAttr(XLDEV* dev, const LONG* values, WORD count);

// The protocol class level (20, 21 or 30) from the configuration.
BOOL InitXLClassLevel(XLDEV* dev);

// ---- operators ---------------------------------------------------------------------
BOOL PCLBeginSession(XLDEV* dev, WORD x, WORD y, BYTE measure, BYTE errorReport);
BOOL PCLOpenDataSource(XLDEV* dev, BYTE sourceType, BYTE dataOrg);
BOOL PCLBeginPage(XLDEV* dev, const struct tagPAPERSELINFO* psi, BYTE orientation, BYTE duplexMode);
BOOL PCLBeginPage_SIMPLEX(XLDEV* dev, const struct tagPAPERSELINFO* psi, BYTE orientation);
BOOL PCLSelectMedia(XLDEV* dev, const struct tagPAPERSELINFO* psi);
BOOL PCLEndPage(XLDEV* dev, WORD copies);
BOOL PCLComment(XLDEV* dev, const BYTE* text, WORD length);

BOOL PCLSetColorSpace(XLDEV* dev, BYTE space);
BOOL PCLSetPalette(XLDEV* dev, BYTE space, BYTE depth, const BYTE* data, WORD length);
BOOL SetOneBitPalette(XLDEV* dev, DWORD color0, DWORD color1, BYTE space);
BOOL PCLSetColorTreatment(XLDEV* dev, BYTE treatment);

BOOL PCLSetNullPen(XLDEV* dev);
BOOL PCLSetGrayPen(XLDEV* dev, BYTE level, BYTE kind);
BOOL PCLSetColorPen(XLDEV* dev, BYTE r, BYTE g, BYTE b);
BOOL PCLSetPatternPen(XLDEV* dev, BYTE kind);
BOOL PCLSetNullBrush(XLDEV* dev);
BOOL PCLSetGrayBrush(XLDEV* dev, BYTE level, BYTE kind);
BOOL PCLSetColorBrush(XLDEV* dev, BYTE r, BYTE g, BYTE b);
BOOL PCLSetPatternBrush(XLDEV* dev, BYTE kind);

BOOL PCLSetROP(XLDEV* dev, BYTE rop);
BOOL PCLSetPaintTxMode(XLDEV* dev, BYTE mode);
BOOL PCLSetSourceTxMode(XLDEV* dev, BYTE mode);
BOOL PCLSetPenWidth(XLDEV* dev, DWORD width);
BOOL PCLSetLineDash(XLDEV* dev, const WORD* dashes, WORD count, WORD offset, BOOL solid);
BOOL PCLSetHalftoneMethod(XLDEV* dev, BYTE method);

BOOL PCLSetClipRectangle(XLDEV* dev, LONG left, LONG top, LONG right, LONG bottom, BYTE region);
BOOL PCLSetClipReplace(XLDEV* dev, BYTE region);
BOOL PCLSetClipIntersect(XLDEV* dev, BYTE region);

BOOL PCLSetCursor(XLDEV* dev, LONG x, LONG y);
BOOL PCL6_SetPageOrigin(XLDEV* dev, LONG x, LONG y);
BOOL PCLSetPageScale(XLDEV* dev, FLOAT x, FLOAT y);
BOOL PCLSetPageRotation(XLDEV* dev, SHORT angle);
BOOL PCLRectangle(XLDEV* dev, const RECTL* box);
BOOL PCLRectanglePath(XLDEV* dev, const RECTL* box);
BOOL PCLEllipse(XLDEV* dev, const RECTL* box);
BOOL PCLEllipsePath(XLDEV* dev, const RECTL* box);
BOOL PCLArcPath(XLDEV* dev, const RECTL* box, const POINTL* start, const POINTL* end, BYTE direction);
BOOL PCLChordPath(XLDEV* dev, const RECTL* box, const POINTL* start, const POINTL* end);
BOOL PCLPiePath(XLDEV* dev, const RECTL* box, const POINTL* start, const POINTL* end);
BOOL PCLLinePath(XLDEV* dev, LONG x, LONG y);
BOOL PCLLineRelPathEmbed(XLDEV* dev, WORD points, BYTE pointType);
BOOL PCLBezierRelPath(XLDEV* dev, WORD points, BYTE pointType);
BOOL PCLCloseSubPath(XLDEV* dev);
BOOL PCLNewPath(XLDEV* dev);
BOOL PCLPaintPath(XLDEV* dev);
BOOL PCLScanLineRel(XLDEV* dev, LONG x, LONG y, const WORD* pairs, WORD count);

BOOL PCLSetCharBoldValue(XLDEV* dev, FLOAT v);
BOOL PCLSetCharShear(XLDEV* dev, FLOAT x, FLOAT y);
BOOL PCLSetCharScale(XLDEV* dev, FLOAT x, FLOAT y);
BOOL PCLSetCharAngle(XLDEV* dev, LONG angle);
BOOL PCLSetAttributes(XLDEV* dev, LONG mode);

BOOL PCLSetFont(XLDEV* dev, const BYTE* name, WORD length, FLOAT size, WORD symbolSet);
BOOL PCLBeginFontHeader(XLDEV* dev, const BYTE* name, WORD length, BYTE format);
BOOL PCLReadFontHeader(XLDEV* dev, WORD length);
BOOL PCLBeginChar(XLDEV* dev, const BYTE* name, WORD length);
BOOL PCLReadChar(XLDEV* dev, WORD code, DWORD size);
BOOL PCLRemoveFont(XLDEV* dev, const BYTE* name, WORD length);
void PCLOutputCharCode(XLDEV* dev, const CHARINFO* records, WORD count);
BOOL PCLText(XLDEV* dev, const CHARINFO* records);
BOOL PCLText_X(XLDEV* dev, const CHARINFO* records, WORD count, const LONG* dx);
BOOL PCLText_Y(XLDEV* dev, const CHARINFO* records, WORD count, const LONG* dy);
BOOL PCLText_XY(XLDEV* dev, const CHARINFO* records, WORD count, const LONG* dx, const LONG* dy);
BOOL PCLRotateText(XLDEV* dev, const CHARINFO* records, WORD count, const LONG* dx, const LONG* dy);
// prefix and the decimal n, padded with "0" to 16 characters, in
// fontNameBuf; a name longer than the buffer is cut short.
LPSTR GetValidFontName(XLDEV* dev, LPCSTR prefix, LONG n);

BOOL PCLBeginRastPattern(XLDEV* dev, WORD width, WORD height, WORD destWidth, WORD destHeight, SHORT patternId,
                         BYTE persistence);
BOOL PCLReadRastPattern(XLDEV* dev, WORD startLine, WORD blockHeight, BYTE compression);
BOOL PCLReadRastPatternPad(XLDEV* dev, WORD startLine, WORD blockHeight, BYTE compression, BYTE pad);
BOOL PCLBeginImage(XLDEV* dev, WORD width, WORD height, WORD destWidth, WORD destHeight);
BOOL PCLReadImage(XLDEV* dev, WORD startLine, WORD blockHeight, BYTE compression, BYTE pad);

#if !defined(NARVO_SPL)
BOOL PCLSetFillMode(PDEV* pdev, BYTE mode);
BOOL PCLSetClipMode(PDEV* pdev, BYTE mode);
// Marks every page cache as holding nothing sent.
void PCL6InitializePageGS(PDEV* pdev);
// Clears the per-object-type colour set-up flags.
void PDL_ResetPaletteArray(PDEV* pdev);
#endif

// ---- PJL pieces and the stream header -------------------------------------------
BOOL PCL6_WriteStartJob(XLDEV* dev);
BOOL PCL6_WriteEndJob(XLDEV* dev);
BOOL PCL6_WritePDLGrayscaleOn(XLDEV* dev);
int PCL6_WritePJLResolution(XLDEV* dev, SHORT resolution);
BOOL WriteEnterPCLXLClass(XLDEV* dev);
BOOL WriteCopyRight(XLDEV* dev);
BOOL WritePDLEnterPCLXL(XLDEV* dev);
BOOL WriteComment(XLDEV* dev, LPCSTR text);
BOOL WriteDeleteWatermarkFont(XLDEV* dev);
BOOL WriteRotateCoordSystem(XLDEV* dev);
BOOL WritePrintDirection(XLDEV* dev);
#if defined(NARVO_SPL)
// The spool side's "@PJL ENTER LANGUAGE" line.
BOOL PJL_WriteEnterPDL(XLDEV* dev);
#endif

// ---- graphics-state cache ---------------------------------------------------------
BOOL SetHPGLPenColor(XLDEV* dev, LONG index, DWORD color, DWORD unused, BOOL isBrush);
BOOL ClearHPGLClipping(XLDEV* dev);

#if !defined(NARVO_SPL)
extern const BYTE Rop2ToLogicalOp[17];
extern const BYTE hatching300[6][64];

BOOL SetHPGLLineCap(PDEV* pdev, BYTE cap);
BOOL SetHPGLLineJoin(PDEV* pdev, BYTE join);
BOOL SetHPGLMiterLimit(PDEV* pdev, LONG limit);
BOOL SetHPGLPenWidth(PDEV* pdev, LONG width);
BOOL SetHPGLPenStyle(PDEV* pdev, LONG style);
BOOL SetLogicalOperator(PDEV* pdev, DWORD value, BOOL isRop2);
BOOL SetPDLForeColor(PDEV* pdev, DWORD color);
int PCLSetPatternAndColor(PDEV* pdev, BRUSHOBJ* brush);
int MonoPCLSetPatternAndColor(PDEV* pdev, BRUSHOBJ* brush);
int ColorPCLSetPatternAndColor(PDEV* pdev, BRUSHOBJ* brush);
BOOL PCLHatchPattern(PDEV* pdev, BYTE style, WORD width, WORD height, DWORD bytes);
int PrepHPGLFill(PDEV* pdev, DWORD mix, DWORD unused, BRUSHOBJ* brush, BOOL isRop2);
int PrepHPGLStroke(PDEV* pdev, DWORD mix, DWORD unused, BRUSHOBJ* brush, BOOL isRop2);
void PCLSetLineAttrs(PDEV* pdev, const LINEATTRS* la, XFORMOBJ* xo);
void PCLSetUserDefLineType(PDEV* pdev, const LINEATTRS* la, XFORMOBJ* xo);
// Frees the private style array of savedLineAttrs and clears the copy.
void ClearSavedLineAttrs(PDEV* pdev);
// savedLineAttrs := the line attributes with a private copy of their style
// array; FALSE (nothing kept) without a style or memory.
BOOL SaveLineAttrs(PDEV* pdev, const LINEATTRS* la);
// TRUE when savedLineAttrs holds a style array equal to the attributes' own.
BOOL SameLineStyle(PDEV* pdev, const LINEATTRS* la);
// GDI's end cap and join as PCL XL LineCapStyle and LineJoinStyle.
BYTE XL_LineCapOf(ULONG iEndCap);
BYTE XL_LineJoinOf(ULONG iJoin);
// One dash or gap in device pixels, as a positive length: cosmetic
// elements at 7200 / xres (as given without a resolution), geometric ones
// through the world-to-device scale and at least 1.
LONGLONG XL_DashLength(FLOAT_LONG element, BOOL geometric, XFORMOBJ* xo, LONG xres);

// ---- drawing helpers ---------------------------------------------------------------
// The integer length of (x, y): the smallest r above both |x| and |y|
// with r² >= x² + y² (|x| or |y| alone when the other is 0).
LONG iHipot(LONG x, LONG y);
LONG PCLWorldToDevice(XFORMOBJ* xo, FLOAT width);
BOOL WriteGDIFuncName(PDEV* pdev, LPCSTR name);
BOOL SetPDLTransparency(PDEV* pdev, BYTE sourceMode, BYTE paintMode);

// HP-GL forms of the line and coordinate helpers, offered and not used by
// the drawing calls.
void SetHPGLLineAttrs(PDEV* pdev, const LINEATTRS* la, XFORMOBJ* xo);
void SetHPGLUserDefLineType(PDEV* pdev, const LINEATTRS* la, XFORMOBJ* xo);
int GDIPoints2HPGL(PDEV* pdev, POINTL* points, LONG count);
void GDICoord2HPGL(PDEV* pdev, POINTL* point);
int HPGLPlotAbs(PDEV* pdev, LONG x, LONG y, LONG flags);
void ConvertToBase64(const BYTE* data, DWORD length);
#endif

LONG PCLRealToPixel(LONG length, LONG resolution, LONG unit);
LONG PCLRealToMicron(LONG length, LONG unit);
