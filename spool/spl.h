// The spool interface of NarvoSpl: the job record handed to the graphics
// library, the reader of the typed-record channel, the output sink, and the
// driver INI switches with the job timer.
#pragma once

#include "config/devmode.h"
#include "dllexport.h"
#include "shared/layout/layout.h"
#include "shared/records/splrec.h"
#include "shared/records/umpddata.h"
#include "winapi.h"

#define SPLJOBDATA_SIZE 76
#define SPL_CMDBUFSIZE 1024

// spoolState
#define SPLSTATE_CREATED 0x1u
#define SPLSTATE_ENDED 0x2u
#define SPLSTATE_ABORTED 0x4u
#define SPLSTATE_STARTED 0x8u  // the first page ran the plug-in's start-doc

// The device snapshot (record type 1): the graphics library's device record
// as it is laid out on the wire. The offsets and widths of what the spool
// side takes over from it.
#define SNAP_SIZE 4712
#define SNAP_HPRINTER 12
#define SNAP_PAPERFORMAT 28         // 10 x i32
#define SNAP_XLCLASSLEVEL 184
#define SNAP_CHARBOLDVALUE 188      // then charShear x, y and charScale x, y: 5 x real32
#define SNAP_JOBFLAGS 252
#define SNAP_PAGECOUNT 256
#define SNAP_PDLCOMMENTLEVEL 264
#define SNAP_CBCMDBUF 468
#define SNAP_CHARANGLE 472
#define SNAP_COLORSPACE 533
#define SNAP_BRUSHSOURCE 537
#define SNAP_PENSOURCE 538
#define SNAP_BRUSHCOLOR 540
#define SNAP_PENCOLOR 544
#define SNAP_VALIDFLAGS 560
#define SNAP_COLORTABLE 568         // 3 x u32
#define SNAP_COLORINDEX 588
#define SNAP_OBJECTTYPE 714
#define SNAP_PATTERNID 744
#define SNAP_LAYOUT 752             // LAYOUT, 656 bytes

// jobFlags bit of _UMPDDATA: an output write failed (to the spooler, or to
// the recording of a re-ordered job); latched for the job.
#define UMPD_WRITEFAILED 0x2u
inline bool SPL_OutputFailed(const UMPDDATA* umpd) { return (umpd->jobFlags & UMPD_WRITEFAILED) != 0; }

// DEVMODE emulation bits read here.
#define SPL_EMU_COLOR 0x8000u
#define SPL_EMU_OBJECTS 0x4000u

#pragma pack(push, 1)

// The job timer: the start tick (0 = off; after the end it briefly holds the
// elapsed milliseconds) and the driver INI's JOBTIME switches.
typedef struct _JTRECORD {
    DWORD startTick;
    DWORD jtFlags;
} JTRECORD, *PJTRECORD;

// The job record: the handle the graphics library keeps for the job.
typedef struct _SPLJOBDATA {
    HANDLE hPrinter;          // 0: the spooler printer handle
    HGLOBAL hDocName;         // 4: wide document name (record type 8), kept unlocked
    HGLOBAL umpd;             // 8: the job's _UMPDDATA
    DWORD spoolState;         // 12: SPLSTATE_*
    BYTE pageFlags;           // 16: persistent copy of _UMPDDATA.pageFlags
    BYTE nupSeeded;           // 17: nupCount holds the first snapshot's count
    BYTE oemHeld;             // 18: the job holds a reference to the plug-in's table
    BYTE reserved19;
    LONG rotationIndex;       // 20: layout rotation of the page last started under N-up
    LONG nupCount;            // 24: persistent copy of the layout's N-up count
    JTRECORD jobTimer;        // 28
    HGLOBAL objectWriter;     // 36: QLMWRITER; nothing sets it
    LONG wmFontLoaded;        // 40: the watermark font is in the printer
    DWORD oemSession;         // 44: DRVDEVMODE offset 416, saved after the plug-in start-doc
    DWORD oemSavedSession;    // 48: offset 424
    DWORD oemTable;           // 52: offset 420
    BYTE reserved56[20];
} SPLJOBDATA, *PSPLJOBDATA;

#pragma pack(pop)

static_assert(sizeof(JTRECORD) == 8);
static_assert(sizeof(SPLJOBDATA) == SPLJOBDATA_SIZE);
static_assert(offsetof(SPLJOBDATA, umpd) == 8);
static_assert(offsetof(SPLJOBDATA, spoolState) == 12);
static_assert(offsetof(SPLJOBDATA, rotationIndex) == 20);
static_assert(offsetof(SPLJOBDATA, jobTimer) == 28);
static_assert(offsetof(SPLJOBDATA, objectWriter) == 36);
static_assert(offsetof(SPLJOBDATA, oemSession) == 44);
static_assert(offsetof(SPLJOBDATA, oemTable) == 52);

// The drawing-object writer: a context value and the callback that takes
// bytes, reporting how many it took.
typedef BOOL (*PFN_QLMWRITE)(ULONG_PTR context, const BYTE* data, DWORD length, DWORD* written);
typedef struct _QLMWRITER {
    ULONG_PTR context;
    PFN_QLMWRITE callback;
} QLMWRITER;

// ---- exports ----------------------------------------------------------------------------
// The job handle is the SPLJOBDATA block's handle; 0 on failure.
DLLEXPORT HANDLE WINAPI DrvSplStartDoc(HANDLE hPrinter, DWORD mode);
DLLEXPORT BOOL WINAPI DrvSplStartPage(HANDLE hJob);
DLLEXPORT BOOL WINAPI DrvSplWritePrinter(HANDLE hJob, LPVOID buffer, DWORD cbBuffer, LPDWORD pcbWritten);
DLLEXPORT BOOL WINAPI DrvSplEndPage(HANDLE hJob);
DLLEXPORT BOOL WINAPI DrvSplEndDoc(HANDLE hJob);
DLLEXPORT void WINAPI DrvSplClose(HANDLE hJob);
DLLEXPORT void WINAPI DrvSplAbort(HANDLE hJob);
// The plug-in's old-style header bytes, into the job named by the record's
// jobState.
DLLEXPORT BOOL WINAPI PDLDeviceWrite(DRVDEVMODE* pdm, const BYTE* data, int length);

// ---- the job records ----------------------------------------------------------------------
// The job record behind a handle, or NULL when the handle names none.
SPLJOBDATA* SPL_Job(HANDLE hJob);
// The job's _UMPDDATA, or NULL.
UMPDDATA* SPL_Umpd(SPLJOBDATA* job);

BOOL ValidPrinterHandle(HANDLE hPrinter);
// A new _UMPDDATA block (kept locked), or 0.
HGLOBAL CreateUMPDDev(void);
// Copies the fields of a snapshot of `length` bytes into the record; FALSE
// for a snapshot that is not SNAP_SIZE bytes long.
BOOL CopyDeviceInfo(HANDLE hPrinter, UMPDDATA* umpd, const BYTE* snapshot, DWORD length);
BOOL UMPD_AttachLongPrinterName(HANDLE hPrinter, DRVDEVMODE* pdm);
void SplUpdateUMlpDev(UMPDDATA* umpd, SPLJOBDATA* job);
void SplUpdateUMData(SPLJOBDATA* job, UMPDDATA* umpd);

// The output sink (DevWrite, render/xlwriter.h) and the drawing-object form.
BOOL DevWriteQLM(UMPDDATA* umpd, LPCVOID data, DWORD length, WORD kind);
DWORD QLMJOB_WriteObjects(HGLOBAL writer, const BYTE* data, DWORD length, DWORD* written);

// The engine hooks and the job-name store do nothing on the spool side.
BOOL StoreJobName(UMPDDATA* umpd, LPCWSTR name, DWORD chars);
BOOL DRVENG_Enable(UMPDDATA* umpd);
BOOL DRVENG_StartJob(UMPDDATA* umpd);
BOOL DRVENG_FlushPage(UMPDDATA* umpd);
BOOL DRVENG_EndJob(UMPDDATA* umpd);
BOOL DRVENG_Disable(UMPDDATA* umpd);

// Non-zero when the job's DEVMODE names a watermark.
BOOL DoingWaterMarks(UMPDDATA* umpd);

// ---- driver INI, printer data and the job timer -------------------------------------------
extern const WCHAR PCLProfileName[];
int GetPCLProfileInt(LPCWSTR section, LPCWSTR key, int fallback);
BOOL WritePDLCommentToReg(HANDLE hPrinter);
BOOL SaveByteToRegistry(HANDLE hPrinter, DWORD value, int row);
void JT_SetStartTime(JTRECORD* timer);
void JT_ShowEndTime(JTRECORD* timer, HGLOBAL hDocName);
void PopUpJobTime(JTRECORD* timer);
void LogJobTime(JTRECORD* timer, HGLOBAL hDocName);
