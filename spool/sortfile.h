// The sort files of a re-ordered job: the recording state, the tag records
// and the records embedded in the data file. The tag file and the embedded
// records are stored formats.
#pragma once

#include "shared/layout/layout.h"
#include "shared/records/umpddata.h"
#include "winapi.h"

#define SORTINFO_SIZE 1084

// sortState
#define SORTSTATE_STARTED 0x1
#define SORTSTATE_RECORDING 0x2
#define SORTSTATE_ENDED 0x4
#define SORTSTATE_PLAYBACK 0x8

// commentFlags
#define SORTCMT_JOBTAGS 0x1
#define SORTCMT_SKIPEND 0x2
// The job header's comment waits for the end of its section: at the tag the
// PJL has not been sent yet, and a comment is only ever sent inside the
// PCL XL session.
#define SORTCMT_HEADERPENDING 0x4

// The highest file number; the counter wraps to 0 after it.
#define SORT_MAXFILENUMBER 10000
// Name buffers in characters.
#define SORT_NAMECHARS 260

typedef enum _SORTTAG {
    SORTTAG_ENDSECTION = 0,
    SORTTAG_JOBHEADER = 1,
    SORTTAG_JOBFOOTER = 2,
    SORTTAG_SHEET = 3,
    SORTTAG_PAGEHEADER = 4,
    SORTTAG_PAGEFOOTER = 5,
    SORTTAG_SUBPAGE = 6,
    SORTTAG_SUBPAGEORIGIN = 7,
    SORTTAG_WMHEADER = 8,
    SORTTAG_WMFOOTER = 9,
    SORTTAG_PAPERSEL = 10,
    SORTTAG_PAGEPROPS = 12,
} SORTTAG;

// The recording state of a job (in memory only; the job allocates
// SORTINFO_SIZE zero-filled bytes for it).
typedef struct _SORTINFO {
    WORD sortState;
    WCHAR dataFileName[SORT_NAMECHARS + 1];
    HANDLE hDataFile;
    WCHAR tagFileName[SORT_NAMECHARS];
    HANDLE hTagFile;
    BYTE commentFlags;
    DWORD recordedSubpages;
    WORD fileNumber;
    DWORD recordedSheets;
    // The data offset the pending job-header comment names.
    DWORD headerCommentOffset;
    // Bytes in the data file so far.
    ULONGLONG dataBytes;
} SORTINFO, *PSORTINFO;

static_assert(sizeof(SORTINFO) <= SORTINFO_SIZE);

#pragma pack(push, 1)
// One record of the tag file.
typedef struct _SORTTAGREC {
    DWORD tag;
    DWORD offset;
} SORTTAGREC;

// The page properties of a subpage, after tag 12.
typedef struct tagPAGEPROPS {
    LONG insertCategory;
    LONG hasContent;
    LONG blankMark;
} PAGEPROPS;

// The origin set-up of an N-up subpage, after tag 7.
typedef struct _SUBPAGEORIGIN {
    LONG cellOriginX;
    LONG cellOriginY;
    LONG orientation;
    LONG centreX;
    LONG centreY;
    LONG printOriginX;
    LONG printOriginY;
    LONG insetX;
    LONG insetY;
} SUBPAGEORIGIN;
#pragma pack(pop)

static_assert(sizeof(SORTTAGREC) == 8);
static_assert(offsetof(SORTTAGREC, offset) == 4);
static_assert(sizeof(PAGEPROPS) == 12);
static_assert(offsetof(PAGEPROPS, hasContent) == 4);
static_assert(offsetof(PAGEPROPS, blankMark) == 8);
static_assert(sizeof(SUBPAGEORIGIN) == 36);
static_assert(offsetof(SUBPAGEORIGIN, orientation) == 8);
static_assert(offsetof(SUBPAGEORIGIN, printOriginX) == 20);
static_assert(offsetof(SUBPAGEORIGIN, insetY) == 32);

// The job's SORTINFO, or NULL.
SORTINFO* SORT_Info(UMPDDATA* umpd);
// TRUE while the job is recorded: a non-zero sort word and state 0x1.
BOOL SORT_IsRecording(UMPDDATA* umpd);

BOOL SORTStartJob(UMPDDATA* umpd);
BOOL SORTEndJob(UMPDDATA* umpd);
BOOL SORTAbortJob(UMPDDATA* umpd);
BOOL SORTWriteTags(UMPDDATA* umpd, DWORD tag);
BOOL SORTStoreOriginData(UMPDDATA* umpd, LONG x, LONG y);
BOOL SORTPlayBack(UMPDDATA* umpd);
void SORTRemoveFiles(UMPDDATA* umpd);
// The recording sink: appends bytes to the data file. A failed write, or a
// data file that would pass its 32-bit offsets, leaves a recording with holes
// that must not be replayed: it latches the job's write failure
// (UMPD_WRITEFAILED) like a failed spooler write.
BOOL SORTRecordWrite(UMPDDATA* umpd, LPCVOID data, DWORD length);

BOOL SORTCreateFiles(SORTINFO* si);
HANDLE SORTOpenFile(LPCWSTR name);
void SORTCloseFile(HANDLE h);
void SORTRewindFile(HANDLE h);
void SORTDeleteFile(LPCWSTR name);
BOOL SORTReadFile(HANDLE h, LPVOID buffer, DWORD* count);
// Moves a sort file's position to offset from its start, any offset up to
// 4 GiB; FALSE when the platform refuses.
BOOL SORTSeek(HANDLE h, DWORD offset);
BOOL SORTWriteFile(HANDLE h, LPCVOID buffer, DWORD* count);

BOOL WriteBlock(UMPDDATA* umpd, HANDLE h, DWORD offset, DWORD size);
BOOL SORTWriteBlock(UMPDDATA* umpd, HANDLE h, BYTE* buffer, DWORD size);
BOOL SORTReadWrite(UMPDDATA* umpd, HANDLE h, BYTE* buffer, DWORD* chunk, DWORD* remaining);
BOOL SORTWriteQLMObject(UMPDDATA* umpd, HANDLE h, BYTE* chunk, DWORD length, DWORD* remaining);
BOOL SORTWritePSI(UMPDDATA* umpd, PAPERSELINFO* psi, LONG insType);

// Reads the tag file into the page tree, re-orders it by the sort word and
// replays the data file in the new order (spool/sorter.cpp).
BOOL SortPrintJob(UMPDDATA* umpd, DWORD sheets, LONG nupCount);

DWORD DRVLIB_GetTempPathW(DWORD cch, LPWSTR buffer);
BOOL IsValidTmpDriveW(LPCWSTR path);
BOOL IsValidTmpDriveA(LPCSTR path);
