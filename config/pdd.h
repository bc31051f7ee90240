// The printer description reader: the parse context, the option-list
// entries, the tokenizer and the keyword handlers.
#pragma once

#include "config/textutil.h"

#include "winapi.h"

// ---- error codes --------------------------------------------------------
#define PDD_ERR_SYNTAX 1    // "Error in %s at line %d\n"
#define PDD_ERR_INVALID 2   // "Invalid PDD File (%s at line %d).\n"
#define PDD_ERR_MEMORY 3    // "Memory Allocation Error (%s at line %d).\n"
#define PDD_ERR_OPEN 4      // "Unable to open PDD File.\n"
#define PDD_ERR_HALFTONE 5  // "Error parsing halftone in %s at line %d\n"

// ---- delimiter sets of the tokenizer ------------------------------------
#define PDD_DELIM_BLANK "\t \n\r"
#define PDD_DELIM_COLON ":"
#define PDD_DELIM_LINEEND "\n\r"
#define PDD_DELIM_QUOTE "\""
#define PDD_DELIM_FILENAME "\r\n\"\t "

// ---- context flags -------------------------------------------------------
#define PDDF_APPLYINAPPS 0x1u
#define PDDF_APPLYINPRINTERS 0x2u
#define PDDF_LANDSCAPEMINUS90 0x4u
#define PDDF_TEXTCLIPPING 0x8u
#define PDDF_DUPLEX 0x10u
#define PDDF_COLLATE 0x20u
#define PDDF_HIDEROMFONTS 0x40u
#define PDDF_PRINTERDITHER 0x80u
#define PDDF_DRIVERDITHER 0x100u
#define PDDF_DEFAULTPRINTERDITHER 0x200u
#define PDDF_NOTENGLISH 0x400u
#define PDDF_LOCKBOOKLET 0x800u
#define PDDF_LOCKZOOM 0x1000u
#define PDDF_LOCKFITTOSIZE 0x2000u
#define PDDF_LOCKBINDMRGNS 0x4000u
#define PDDF_LOCKNUP 0x8000u
#define PDDF_DRIVERSCALES 0x10000u
#define PDDF_DRIVERTRANSLATES 0x20000u
#define PDDF_STAPLER 0x40000u
#define PDDF_FILLTRAPS 0x80000u
#define PDDF_RASTERROTATION 0x100000u
#define PDDF_STROKETRAPS 0x200000u
#define PDDF_LOADBALANCEGIVEN 0x400000u
#define PDDF_RESTRICTCLIENT 0x800000u
#define PDDF_FULLBLEED 0x1000000u
#define PDDF_PREVIEW 0x2000000u

// ---- records ------------------------------------------------------------
#define PDD_TEXTMAX 120

// A text field: at most 120 ANSI characters, always terminated.
struct PDDTEXT {
    CHAR text[PDD_TEXTMAX + 1];
    WORD length;
};

// Imageable areas: left, top, right, bottom as read; left, top, width,
// height after the post-pass.
enum { AREA_PORTRAIT1 = 0, AREA_LANDSCAPE1 = 1, AREA_PORTRAIT2 = 2, AREA_LANDSCAPE2 = 3 };

struct PAPERENTRY {
    PDDTEXT name;
    PDDTEXT translation;
    PDDTEXT invocation;
    LONG width;   // 1/720 inch
    LONG height;  // 1/720 inch
    LONG feed;    // 1 LongEdge, 0 ShortEdge or not given, -1 other
    LONG area[4][4];
    PAPERENTRY* next;
};

struct LISTENTRY {
    PDDTEXT name;
    PDDTEXT translation;
    PDDTEXT value;   // the invocation, or the code text of an inserted sheet
    void* attached;  // bin flags, grayscale mark, printable extent, halftone
    LISTENTRY* next;
};

struct RESENTRY {
    PDDTEXT name;
    PDDTEXT translation;
    PDDTEXT invocation;
    LONG xdpi;
    LONG ydpi;
    RESENTRY* next;
};

struct ENVENTRY {
    PDDTEXT name;
    PDDTEXT value;
    ENVENTRY* next;
};

// Attached to a printable-extent list entry.
struct PAGEPIXELS {
    PAPERENTRY* paper;
    RESENTRY* resolution;
    LONG portraitX;
    LONG portraitY;
    LONG landscapeX;
    LONG landscapeY;
};

// Attached to a driver halftone entry ("CustomDriverDither").
struct HTDESCRIPTOR {
    LONG width;
    LONG height;
    BYTE* cells;  // width x height bytes, row after row (global memory)
};

// Bin flags of an output bin (attached, 32-bit).
#define BINF_REVERSE 0x1u
#define BINF_STAPLEBOTTOM 0x2u

struct PAPERLIST {
    PAPERENTRY* def;
    PAPERENTRY* first;
    LONG count;
};
struct OPTLIST {
    LISTENTRY* def;
    LISTENTRY* first;
    LONG count;
};
struct RESLIST {
    RESENTRY* def;
    RESENTRY* first;
    LONG count;
};
struct ENVLIST {
    ENVENTRY* first;
    LONG count;
};

// Receiver of formatted error messages; nothing in the system installs one.
typedef void (*PDDERRORHOOK)(const char* message, int code, LPCWSTR pddPath, LONG line, const char* module,
                             int sourceLine);

// The parse context, one zero-filled global-memory block per compilation.
struct PDDCONTEXT {
    HGLOBAL hSelf;
    HANDLE hPrinter;
    LONG lineNumber;
    LPCWSTR fileName;
    HANDLE hFile;
    LONG language;
    LONG emulation;
    LONG colorDevice;  // 3 True, 1 other word, 0 absent
    RESLIST resolutions;
    PAPERLIST papers;
    ENVLIST environment;
    OPTLIST inputSlots;
    PDDTEXT plugIn;
    PDDTEXT product;
    PDDTEXT fileVersion;
    OPTLIST outputBins;
    OPTLIST mediaTypes;
    LONG reserved[3];
    LONG customMinWidth;
    LONG customMinHeight;
    LONG customMaxWidth;
    LONG customMaxHeight;
    LONG customDefWidth;
    LONG customDefHeight;
    LONG customMargins[2][4];  // two sets of left, top, right, bottom
    PAPERENTRY* customPage;
    PAPERENTRY* customAlias;
    BYTE languageId;
    BYTE languageFlag;
    PDDTEXT portraitOrientation;
    PDDTEXT otherOrientation;
    BYTE fontPitch;
    DWORD flags;
    PDDTEXT renderer;
    OPTLIST fontMappings;
    OPTLIST downloadMethods;
    OPTLIST driverHalftones;
    PDDTEXT insertKey;
    OPTLIST insertCodes;  // def unused
    PDDERRORHOOK errorHook;
    LONG throughput;
    OPTLIST pagePixels;  // def unused
    OPTLIST colorMaps;
    OPTLIST printerHalftones;
    OPTLIST colorSpaces;
    LONG printerFonts;
    LONG wmFontType;

    // Reader state of this context (not part of the described record).
    char* tokenPos;          // the shared tokenizer position in the current line
    void* pagePixelIndex;    // printable extents by (paper, resolution) and the list's tail; see AddPagePixels
    int includeDepth;        // files on the include chain below the outermost
    LPCWSTR includeChain[9]; // paths on the chain, outermost first
};

// ---- the keyword table ----------------------------------------------------
typedef int (*PDDHANDLER)(PDDCONTEXT* ctx, char* keyword);

struct PDDKEY {
    DWORD always1;
    const char* keyword;
    PDDHANDLER handler;
};

extern const PDDKEY PDDKeyTable[];
extern const int PDDKeyCount;  // 74

// ---- reader (pddread.cpp, pddread2.cpp) -------------------------------------
HGLOBAL PDD_Startup(HANDLE hPrinter);
int PDD_ParseFile(HGLOBAL hContext, LPCWSTR path);
int PDD_Shutdown(HGLOBAL hContext);
int PDD_FreeLists(HGLOBAL hContext);
// What the entries of a list carry: plain records (bin flags, grayscale
// marks, printable extents), or halftone descriptors with their cells.
enum { PDD_ATTACHED_RECORD = 0, PDD_ATTACHED_HALFTONE = 1 };
void FreeItemList(LISTENTRY* first, int attached);
// A descriptor and its cell block (pdd_ht.cpp).
void PDD_FreeHalftoneDescriptor(HTDESCRIPTOR* ht);
int PDD_HandleError(PDDCONTEXT* ctx, int code, const char* module, int sourceLine);
void PDD_SetDefaultValues(PDDCONTEXT* ctx);
const PDDKEY* InterestingKey(const char* token);
int KeyCompare(const void* token, const void* row);
BOOL ValidPDD(const char* firstLine);
BOOL Check_Tag(const char* line, const char* tag);
int _lgets(char* buffer, int capacity, HANDLE hFile);
void _end_lgets(void);
void RestoreFilePos(HANDLE hFile);
int PDD_CalcPapers(PDDCONTEXT* ctx);
int PDD_CheckAndFixPagePixels(PDDCONTEXT* ctx);
BOOL ValidPixelValues(const PAGEPIXELS* px);
void RepairPixelValues(PAGEPIXELS* px);

// The tokenizer: like the C runtime's string tokenizer, with its position
// kept in the context. PDD_FirstToken starts on a new line.
char* PDD_FirstToken(PDDCONTEXT* ctx, char* line, const char* delims);
char* PDD_NextToken(PDDCONTEXT* ctx, const char* delims);

// Value cleaning and option names (all work in place).
char* StripLeadingSpaces(char* s);
char* StripTrailingSpaces(char* s);
char* StripQuotes(char* s);
char* CleanupArgumentString(char* s);  // NULL for an empty text
// Splits token at its first slash; *translation gets the cleaned part
// behind it (NULL when there is none); returns the part before.
char* TransString(char* token, char** translation);
// Splits name at its first full stop and returns the suffix (NULL when none).
char* OrientString(char* name);
// 0 no suffix, 1 "port", 2 "land", -1 any other suffix; removes the suffix.
int OrientValue(char* name);
void txtcpy(PDDTEXT* dst, const char* src);
int txtcmp(const PDDTEXT* a, const char* b);  // 0 when equal
void trimcrlf(PDDTEXT* t);
int Include(PDDCONTEXT* ctx, char* keyword);
LPWSTR Str2TStr(const char* ansiName);  // global memory, free with GlobalFree(GlobalHandle())

// ---- list builders (pddparse.cpp) -------------------------------------------
PAPERENTRY* GetOrAddPaperEntry(PDDCONTEXT* ctx, char* token, int* orientation);
LISTENTRY* GetOrAddListEntry(char* token, LISTENTRY** head, LONG* count);
RESENTRY* GetOrAddResEntry(PDDCONTEXT* ctx, char* token);
ENVENTRY* GetOrAddEnvironmentEntry(PDDCONTEXT* ctx, const char* name);
PAPERENTRY* FindPaperEntry(PDDCONTEXT* ctx, char* token, int* orientation);
LISTENTRY* FindListEntry(LISTENTRY* head, const char* name);
RESENTRY* FindResEntry(PDDCONTEXT* ctx, char* token);
// Printable extents are keyed by the pair of entries (a joined name would let
// paper "X" at "1200dpi" and paper "X1" at "200dpi" share one record); the
// index makes finding and adding one independent of the number of records.
BOOL AddPagePixels(PDDCONTEXT* ctx, RESENTRY* res, PAPERENTRY* paper, int orientation, LONG first, LONG second);
PAGEPIXELS* PDD_FindPagePixels(PDDCONTEXT* ctx, const PAPERENTRY* paper, const RESENTRY* res);
void PDD_FreePagePixelIndex(PDDCONTEXT* ctx);
void MakePixName(char* out, const PDDTEXT* paper, const PDDTEXT* res);  // out: 2 x 121 bytes
BOOL IsLegalValue(const char* text, const char* const* table, int count);
LONG GetPaperFeed(const char* word);
void CalcCustomImageableArea(PDDCONTEXT* ctx, PAPERENTRY* custom);
char* PDD_SubToken(char** pos, const char* delims);

// Memory of entries and attached records: zero-filled global memory, locked
// at once; freed by PDD_Free.
void* PDD_Alloc(SIZE_T bytes);
void PDD_Free(void* p);

// ---- keyword handlers ------------------------------------------------------
// Option keywords (pddparse.cpp).
int PageSize(PDDCONTEXT*, char*);
int DefaultPageSize(PDDCONTEXT*, char*);
int PaperDimension(PDDCONTEXT*, char*);
int ImageableArea(PDDCONTEXT*, char*);
int PaperFeed(PDDCONTEXT*, char*);
int PagePixels(PDDCONTEXT*, char*);
int CustomPageSize(PDDCONTEXT*, char*);
int DefaultCustomPageSize(PDDCONTEXT*, char*);
int CustomPageMargins(PDDCONTEXT*, char*);
int CustomPageAlias(PDDCONTEXT*, char*);
int InputSlot(PDDCONTEXT*, char*);
int DefaultInputSlot(PDDCONTEXT*, char*);
int OutputBin(PDDCONTEXT*, char*);
int DefaultOutputBin(PDDCONTEXT*, char*);
int PageStackOrder(PDDCONTEXT*, char*);
int StapleDirection(PDDCONTEXT*, char*);
int Resolution(PDDCONTEXT*, char*);
int DefaultResolution(PDDCONTEXT*, char*);
int MediaType(PDDCONTEXT*, char*);
int DefaultMediaType(PDDCONTEXT*, char*);
int ColorMap(PDDCONTEXT*, char*);
int DefaultColorMap(PDDCONTEXT*, char*);
int GrayscaleMap(PDDCONTEXT*, char*);
int ColorSpace(PDDCONTEXT*, char*);
int DefaultColorSpace(PDDCONTEXT*, char*);
int PrinterDither(PDDCONTEXT*, char*);
int DefaultPrinterDither(PDDCONTEXT*, char*);
int DriverDither(PDDCONTEXT*, char*);
int DefaultDriverDither(PDDCONTEXT*, char*);
int FontMapping(PDDCONTEXT*, char*);
int DefaultFontMapping(PDDCONTEXT*, char*);
int DownloadMethod(PDDCONTEXT*, char*);
int DefaultDownloadMethod(PDDCONTEXT*, char*);
int Environment(PDDCONTEXT*, char*);
int InsertSheetCode(PDDCONTEXT*, char*);

// Value keywords (pddvalue.cpp).
int ApplyButtonInApps(PDDCONTEXT*, char*);
int ApplyButtonInPrinters(PDDCONTEXT*, char*);
int CollateDevice(PDDCONTEXT*, char*);
int ColorDevice(PDDCONTEXT*, char*);
int Dithering(PDDCONTEXT*, char*);
int DefaultDithering(PDDCONTEXT*, char*);
int DefaultFontPitch(PDDCONTEXT*, char*);
int DefaultWMarkFontType(PDDCONTEXT*, char*);
int DuplexDevice(PDDCONTEXT*, char*);
int EnableTextClipping(PDDCONTEXT*, char*);
int FileVersion(PDDCONTEXT*, char*);
int FillTraps(PDDCONTEXT*, char*);
int DefaultFullBleed(PDDCONTEXT*, char*);
int HideROMFonts(PDDCONTEXT*, char*);
int InsertSheetKey(PDDCONTEXT*, char*);
int LandscapeOrientation(PDDCONTEXT*, char*);
int LanguageLevel(PDDCONTEXT*, char*);
int LanguageVersion(PDDCONTEXT*, char*);
int DefaultLockpaperBindmrgns(PDDCONTEXT*, char*);
int DefaultLockpaperBooklet(PDDCONTEXT*, char*);
int DefaultLockpaperFittosize(PDDCONTEXT*, char*);
int DefaultLockpaperNUP(PDDCONTEXT*, char*);
int DefaultLockpaperZoom(PDDCONTEXT*, char*);
int NumPrinterFonts(PDDCONTEXT*, char*);
int Orientation(PDDCONTEXT*, char*);
int PlugIn(PDDCONTEXT*, char*);
int DefaultPreview(PDDCONTEXT*, char*);
int PrinterLanguage(PDDCONTEXT*, char*);
int Product(PDDCONTEXT*, char*);
int QLMRenderer(PDDCONTEXT*, char*);
int RasterRotation(PDDCONTEXT*, char*);
int RestrictClientSettings(PDDCONTEXT*, char*);
int ScalingDevice(PDDCONTEXT*, char*);
int StapleDevice(PDDCONTEXT*, char*);
int StrokeTraps(PDDCONTEXT*, char*);
int Throughput(PDDCONTEXT*, char*);
int TranslationDevice(PDDCONTEXT*, char*);
int DefaultBoolean(PDDCONTEXT* ctx, char* keyword, DWORD flag);
int LoadBalanceFlag(PDDCONTEXT* ctx, char* keyword, DWORD flag);
void convertlf(PDDTEXT* t);

// Custom halftone matrices (pdd_ht.cpp).
int CustomDriverDither(PDDCONTEXT*, char*);
DWORD hextoi(const char* digits, BOOL* error);
DWORD xlatehex(char c, BOOL* error);

// Legal-value tables.
extern const char* const LegalPageStacking[2];
extern const char* const LegalStapleDirection[2];
extern const char* const LegalFontMappings[6];
extern const char* const LegalDownloadMethods[2];
extern const char* const Internal_HTNames[8];
extern const char* const Internal_InsTypes[18];
// The inserted-sheet type names in code order (INSTYPE 0..17).
extern const char* const InsTypeNames[18];

// ASCII-only case-insensitive comparison used by the handlers ("ignoring case").
int PDD_StrICmp(const char* a, const char* b);

// The reader's line buffer is one process-wide instance: whoever reads a
// description holds this lock around the whole read (and its compile).
// PDD_ParseFile does not take it itself; it recurses through "Include:".
void PDD_LockReader(void);
void PDD_UnlockReader(void);

// "Include:" nests at most this many files below the outermost one.
#define PDD_MAXINCLUDEDEPTH 8

// User-interface languages of "LanguageVersion:", sorted by name ignoring
// case; value: primary language id in the second byte, non-English flag in
// the low byte.
struct LANGENTRY {
    const char* name;
    DWORD value;
};
extern const LANGENTRY LangTable[13];
const LANGENTRY* FindLangVers(const char* word);
int LangCompare(const void* word, const void* row);
