// The printer description reader: the parse context, the keyword table,
// the file loop with "Include:", the defaults, the errors and the post-pass
// that completes papers and printable extents.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "config/pdd.h"
#include "plat.h"

// The length field must be the last two bytes (122 + 2 = 124). A change to PDDTEXT that adds,
// drops or pads a member stops the build here instead of shifting the layout silently.
static_assert(sizeof(PDDTEXT) == 124);
static_assert(offsetof(PDDTEXT, length) == 122);

namespace {

const char kModule[] = "pddread.cpp";

// Held through PDD_LockReader by whoever starts a read, because the line reader has one buffer for
// the whole process. PDD_ParseFile does not take it, which lets Include call that function again
// on the same thread; a std::mutex must not be locked twice by its owner.
std::mutex g_readerLock;

// The inserted-sheet codes a description starts with, in INSTYPE order.
const char* const kDefaultInsertCodes[18] = {"00", "01", "02", "03", "04", "01", "02", "03", "04",
                                             "11", "12", "13", "14", "21", "22", "23", "24", "E1"};

// Only an area of four zeros was never given: a zero left or top margin is
// a margin like any other. A given area is usable once it has its right and
// bottom edges.
bool areaMissing(const LONG* a) { return a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0; }
bool areaComplete(const LONG* a) { return a[2] != 0 && a[3] != 0; }

// Saturates a 64-bit result to the LONG range instead of letting it wrap, so an oversized product
// or difference keeps its sign.
LONG clampLong(long long v) {
    if (v > 0x7FFFFFFFLL) return 0x7FFFFFFF;
    if (v < -0x7FFFFFFFLL - 1) return (LONG)(-0x7FFFFFFFLL - 1);
    return (LONG)v;
}

// value x dpi / 720 with a 64-bit product.
LONG toPixels(LONG value, LONG dpi) { return clampLong((long long)value * dpi / 720); }

// Two paths name the same file when they map onto the same native path.
bool samePath(LPCWSTR a, LPCWSTR b) {
    // A null path matches nothing, not even another null, so an empty slot in the include chain
    // never counts as a repeated file.
    if (!a || !b) return false;
    try {
        return PLAT_MapPath(a) == PLAT_MapPath(b);
    } catch (...) {
        // When a path cannot be mapped, the texts as given are compared without regard to case.
        return lstrcmpiW(a, b) == 0;
    }
}

}  // namespace

// ---- keyword table ------------------------------------------------------------

const PDDKEY PDDKeyTable[] = {
    {1, "ApplyButtonInApps:", ApplyButtonInApps},
    {1, "ApplyButtonInPrinters:", ApplyButtonInPrinters},
    {1, "Collate:", CollateDevice},
    {1, "ColorDevice:", ColorDevice},
    {1, "ColorMap", ColorMap},
    {1, "ColorSpace", ColorSpace},
    {1, "CustomDriverDither", CustomDriverDither},
    {1, "CustomPageAlias:", CustomPageAlias},
    {1, "CustomPageMargins:", CustomPageMargins},
    {1, "CustomPageSize", CustomPageSize},
    {1, "DefaultColorMap:", DefaultColorMap},
    {1, "DefaultColorSpace:", DefaultColorSpace},
    {1, "DefaultCustomPageSize:", DefaultCustomPageSize},
    {1, "DefaultDithering:", DefaultDithering},
    {1, "DefaultDownloadMethod:", DefaultDownloadMethod},
    {1, "DefaultDriverDither:", DefaultDriverDither},
    {1, "DefaultFontMapping:", DefaultFontMapping},
    {1, "DefaultFontPitch:", DefaultFontPitch},
    {1, "DefaultInputSlot:", DefaultInputSlot},
    {1, "DefaultMediaType:", DefaultMediaType},
    {1, "DefaultOutputBin:", DefaultOutputBin},
    {1, "DefaultPageSize:", DefaultPageSize},
    {1, "DefaultPrinterDither:", DefaultPrinterDither},
    {1, "DefaultResolution:", DefaultResolution},
    {1, "DefaultWMarkFontType:", DefaultWMarkFontType},
    {1, "Dithering:", Dithering},
    {1, "DownloadMethod:", DownloadMethod},
    {1, "DriverDither:", DriverDither},
    {1, "DuplexDevice:", DuplexDevice},
    {1, "EnableTextClipping:", EnableTextClipping},
    {1, "Environment", Environment},
    {1, "FileVersion:", FileVersion},
    {1, "FillTraps:", FillTraps},
    {1, "FontMapping:", FontMapping},
    {1, "FullBleed:", DefaultFullBleed},
    {1, "GrayscaleMap:", GrayscaleMap},
    {1, "HideROMFonts:", HideROMFonts},
    {1, "ImageableArea", ImageableArea},
    {1, "Include:", Include},
    {1, "InputSlot", InputSlot},
    {1, "InsertSheetCode", InsertSheetCode},
    {1, "InsertSheetKey:", InsertSheetKey},
    {1, "LandscapeOrientation:", LandscapeOrientation},
    {1, "LanguageLevel:", LanguageLevel},
    {1, "LanguageVersion:", LanguageVersion},
    {1, "LockPaperBindmrgns:", DefaultLockpaperBindmrgns},
    {1, "LockPaperBooklet:", DefaultLockpaperBooklet},
    {1, "LockPaperFittosize:", DefaultLockpaperFittosize},
    {1, "LockPaperNUP:", DefaultLockpaperNUP},
    {1, "LockPaperZoom:", DefaultLockpaperZoom},
    {1, "MediaType", MediaType},
    {1, "NumPrinterFonts:", NumPrinterFonts},
    {1, "Orientation", Orientation},
    {1, "OutputBin", OutputBin},
    {1, "PagePixels", PagePixels},
    {1, "PageSize", PageSize},
    {1, "PageStackOrder", PageStackOrder},
    {1, "PaperDimension", PaperDimension},
    {1, "PaperFeed", PaperFeed},
    {1, "PlugIn:", PlugIn},
    {1, "Preview:", DefaultPreview},
    {1, "PrinterDither", PrinterDither},
    {1, "PrinterLanguage:", PrinterLanguage},
    {1, "Product:", Product},
    {1, "QLMRenderer:", QLMRenderer},
    {1, "RasterRotation:", RasterRotation},
    {1, "Resolution", Resolution},
    {1, "RestrictClientSettings:", RestrictClientSettings},
    {1, "ScalingDevice:", ScalingDevice},
    {1, "StapleDevice:", StapleDevice},
    {1, "StapleDirection", StapleDirection},
    {1, "StrokeTraps:", StrokeTraps},
    {1, "Throughput:", Throughput},
    {1, "TranslationDevice:", TranslationDevice},
};
const int PDDKeyCount = (int)(sizeof PDDKeyTable / sizeof PDDKeyTable[0]);
// Catches a row added or lost by accident, but not a row out of place. The rows must stay in
// ascending byte order of the keyword, or the binary search in InterestingKey misses some of them.
static_assert(sizeof PDDKeyTable / sizeof PDDKeyTable[0] == 74);

// Runs parallel to kDefaultInsertCodes: index 9, "SimplexFrontCover", gets code "11" and index 17,
// "BlankDummy", gets "E1". Reordering one array means reordering the other.
const char* const InsTypeNames[18] = {
    "NormalPage",           "BlankFrontCover",   "BlankBackCover",    "Blank",
    "BlankFrontMagSort",    "DblBlankFrontCover", "DblBlankBackCover", "DblBlank",
    "DblBlankFrontMagSort", "SimplexFrontCover", "SimplexBackCover",  "SimplexPrinted",
    "SimplexFrontMagSort",  "DuplexFrontCover",  "DuplexBackCover",   "DuplexPrinted",
    "DuplexFrontMagSort",   "BlankDummy",
};

// The bsearch callback: the first argument is the bare token, the second a table row. Bytes are
// compared unsigned and with case, the same order the table is sorted in.
int KeyCompare(const void* token, const void* row) {
    const unsigned char* a = (const unsigned char*)token;
    const unsigned char* b = (const unsigned char*)((const PDDKEY*)row)->keyword;
    // The end of a string counts as a zero byte, so a prefix sorts first: "PageSize" against
    // "PageSize:" gives 0 - 58 = -58. The colon is therefore part of the keyword, and a line that
    // has one where the table has none is not recognised.
    for (;; a++, b++)
        if (*a != *b || !*a) return (int)*a - (int)*b;
}

// Finds the table row for a token, or null for an unknown keyword, which PDD_ParseFile then passes
// over without an error.
const PDDKEY* InterestingKey(const char* token) {
    if (!token) return nullptr;
    return (const PDDKEY*)std::bsearch(token, PDDKeyTable, (size_t)PDDKeyCount, sizeof(PDDKEY), KeyCompare);
}

// A prefix test with case: the tag must begin at the first character of the line, and whatever
// follows it is not looked at.
BOOL Check_Tag(const char* line, const char* tag) {
    if (!line || !tag) return FALSE;
    return std::strncmp(line, tag, std::strlen(tag)) == 0;
}

BOOL ValidPDD(const char* firstLine) { return Check_Tag(firstLine, "*PDD-NRQ:") || Check_Tag(firstLine, "*PDD-Trellon:"); }

// ---- memory -------------------------------------------------------------------

void* PDD_Alloc(SIZE_T bytes) {
    // GHND clears the block, and callers build on that: a new LISTENTRY has a null next and
    // attached pointer without being set up. The block stays locked for its whole life, so the
    // returned pointer does not move.
    HGLOBAL h = GlobalAlloc(GHND, bytes);
    if (!h) return nullptr;
    void* p = GlobalLock(h);
    if (!p) GlobalFree(h);
    return p;
}

// Takes only pointers that came from PDD_Alloc, since the handle is found again from the block's
// address. Null is accepted, so optional records can be passed unchecked.
void PDD_Free(void* p) {
    if (!p) return;
    HGLOBAL h = GlobalHandle(p);
    if (!h) return;
    GlobalUnlock(h);
    GlobalFree(h);
}

// The pair must be called on the same thread and should enclose the whole read, included files
// too, since each of them uses the shared line buffer.
void PDD_LockReader(void) { g_readerLock.lock(); }
void PDD_UnlockReader(void) { g_readerLock.unlock(); }

// ---- context --------------------------------------------------------------------

HGLOBAL PDD_Startup(HANDLE hPrinter) {
    HGLOBAL h = GlobalAlloc(GHND, sizeof(PDDCONTEXT));
    if (!h) return 0;
    PDDCONTEXT* ctx = (PDDCONTEXT*)GlobalLock(h);
    if (!ctx) {
        GlobalFree(h);
        return 0;
    }
    // Kept so that Include, which is handed only the context pointer, can pass the handle to a
    // nested PDD_ParseFile.
    ctx->hSelf = h;
    ctx->hPrinter = hPrinter;
    // The caller gets an unlocked handle. Each function that takes the handle locks it for its own
    // use and unlocks it before returning.
    GlobalUnlock(h);
    return h;
}

// Frees a list together with the record attached to each entry. The second argument tells how
// those records were allocated, so it must fit the list: a halftone descriptor owns further blocks
// that a plain PDD_Free would leave behind.
void FreeItemList(LISTENTRY* first, int attached) {
    while (first) {
        // Read before the entry is freed, as the link lies inside the block that goes away.
        LISTENTRY* next = first->next;
        if (attached == PDD_ATTACHED_HALFTONE)
            PDD_FreeHalftoneDescriptor((HTDESCRIPTOR*)first->attached);
        else
            PDD_Free(first->attached);
        PDD_Free(first);
        first = next;
    }
}

// Releases the lists, the page pixel index and the context itself, so the handle is dead after a
// return of 0. If the context cannot be locked, nothing is freed and PDD_ERR_MEMORY comes back.
int PDD_FreeLists(HGLOBAL hContext) {
    PDDCONTEXT* ctx = (PDDCONTEXT*)GlobalLock(hContext);
    if (!ctx) return PDD_ERR_MEMORY;
    for (PAPERENTRY* p = ctx->papers.first; p;) {
        PAPERENTRY* next = p->next;
        PDD_Free(p);
        p = next;
    }
    for (RESENTRY* r = ctx->resolutions.first; r;) {
        RESENTRY* next = r->next;
        PDD_Free(r);
        r = next;
    }
    for (ENVENTRY* e = ctx->environment.first; e;) {
        ENVENTRY* next = e->next;
        PDD_Free(e);
        e = next;
    }
    OPTLIST* lists[] = {&ctx->inputSlots,  &ctx->outputBins, &ctx->mediaTypes, &ctx->fontMappings,
                        &ctx->downloadMethods, &ctx->insertCodes, &ctx->pagePixels, &ctx->colorMaps,
                        &ctx->printerHalftones, &ctx->colorSpaces};
    for (OPTLIST* l : lists) FreeItemList(l->first, PDD_ATTACHED_RECORD);
    // Only driver halftones carry descriptors, whose cells are blocks of their own.
    FreeItemList(ctx->driverHalftones.first, PDD_ATTACHED_HALFTONE);
    // Needs the context still locked, so it comes before the unlock and the free below.
    PDD_FreePagePixelIndex(ctx);
    GlobalUnlock(hContext);
    GlobalFree(hContext);
    return 0;
}

// Resets the line reader before the context goes. The return is 1 whatever PDD_FreeLists reported.
int PDD_Shutdown(HGLOBAL hContext) {
    _end_lgets();
    PDD_FreeLists(hContext);
    return 1;
}

// ---- errors ---------------------------------------------------------------------

int PDD_HandleError(PDDCONTEXT* ctx, int code, const char* module, int sourceLine) {
    // Returns the code unchanged on every path, so a handler can report and leave in one
    // statement. Without a hook or a current file name nothing is reported, but the caller still
    // gets its code.
    if (!ctx || !ctx->errorHook || !ctx->fileName) return code;
    // The path may be long: convert it into a block of its own size when the
    // local buffer is too small, and format with a bound.
    char local[MAX_PATH * 2];
    char* path = local;
    local[0] = 0;
    // With no output buffer the call only measures, and the size includes the terminator.
    int need = WideCharToMultiByte(CP_ACP, 0, ctx->fileName, -1, nullptr, 0, nullptr, nullptr);
    if (need > (int)sizeof local) path = (char*)PDD_Alloc((SIZE_T)need);
    // If the larger block could not be had, the local buffer stands in. The conversion then fails
    // for lack of room and the path is shown empty, but the error is still reported.
    if (!path) path = local;
    int cap = path == local ? (int)sizeof local : need;
    if (need <= 0 || WideCharToMultiByte(CP_ACP, 0, ctx->fileName, -1, path, cap, nullptr, nullptr) <= 0) path[0] = 0;

    char message[1024];
    // Codes without a case of their own, such as PDD_ERR_SYNTAX, get the general wording. A path
    // too long for the message is cut off by snprintf.
    switch (code) {
    case PDD_ERR_INVALID:
        std::snprintf(message, sizeof message, "Invalid PDD File (%s at line %d).\n", path, (int)ctx->lineNumber);
        break;
    case PDD_ERR_MEMORY:
        std::snprintf(message, sizeof message, "Memory Allocation Error (%s at line %d).\n", path,
                      (int)ctx->lineNumber);
        break;
    case PDD_ERR_OPEN: std::snprintf(message, sizeof message, "Unable to open PDD File.\n"); break;
    case PDD_ERR_HALFTONE:
        std::snprintf(message, sizeof message, "Error parsing halftone in %s at line %d\n", path, (int)ctx->lineNumber);
        break;
    default:
        std::snprintf(message, sizeof message, "Error in %s at line %d\n", path, (int)ctx->lineNumber);
        break;
    }
    if (path != local) PDD_Free(path);
    ctx->errorHook(message, code, ctx->fileName, ctx->lineNumber, module, sourceLine);
    return code;
}

// ---- defaults -------------------------------------------------------------------

void PDD_SetDefaultValues(PDDCONTEXT* ctx) {
    if (!ctx) return;
    // Only the named bits are changed; any other flag already in the context survives. These
    // values are set before the first keyword is handled, so the description can override them.
    ctx->flags |= PDDF_LOCKBOOKLET | PDDF_LOCKZOOM | PDDF_LOCKFITTOSIZE | PDDF_LOCKNUP | PDDF_DRIVERSCALES |
                  PDDF_DRIVERTRANSLATES | PDDF_RESTRICTCLIENT;
    ctx->flags &= ~(PDDF_LOCKBINDMRGNS | PDDF_FULLBLEED);
    ctx->languageId = 9;
    ctx->languageFlag = 0;
    ctx->fontPitch = 12;
    ctx->throughput = 6;
    ctx->printerFonts = 45;
    ctx->wmFontType = -1;
    txtcpy(&ctx->insertKey, "NRQPAGESET Insertion = ");

    // The inserted-sheet codes, appended in INSTYPE order; an entry of the
    // same name that is already there keeps its place and gets the code.
    LISTENTRY** tail = &ctx->insertCodes.first;
    while (*tail) tail = &(*tail)->next;
    // Looks each name up before adding it, so a second run over the same context refreshes the
    // codes instead of doubling the entries.
    for (int i = 0; i < 18; i++) {
        LISTENTRY* e = ctx->insertCodes.first;
        while (e && txtcmp(&e->name, InsTypeNames[i]) != 0) e = e->next;
        if (!e) {
            e = (LISTENTRY*)PDD_Alloc(sizeof(LISTENTRY));
            if (!e) {
                PDD_HandleError(ctx, PDD_ERR_MEMORY, kModule, __LINE__);
                return;
            }
            txtcpy(&e->name, InsTypeNames[i]);
            *tail = e;
            // The new entry's next pointer is null from the allocation, so the list is properly
            // ended after each step, even if a later allocation fails and the loop is left early.
            tail = &e->next;
            ctx->insertCodes.count++;
        }
        txtcpy(&e->value, kDefaultInsertCodes[i]);
    }
}

// ---- reading ----------------------------------------------------------------------

int PDD_ParseFile(HGLOBAL hContext, LPCWSTR path) {
    // An included file comes through here with the context already locked by the outer call.
    // Global locks are counted, so each level must undo just its own.
    PDDCONTEXT* ctx = (PDDCONTEXT*)GlobalLock(hContext);
    if (!ctx) return PDD_ERR_MEMORY;
    // _lgets fits its line into this size: at most 1021 characters of text, then CR, LF and the
    // terminator. Longer lines arrive in pieces, and each piece counts as a line.
    char* line = (char*)PDD_Alloc(1024);
    if (!line) {
        PDD_HandleError(ctx, PDD_ERR_MEMORY, kModule, __LINE__);
        GlobalUnlock(hContext);
        return PDD_ERR_MEMORY;
    }
    const bool outermost = ctx->includeDepth == 0;
    // Records the path for the cycle test in Include. Only the pointer is kept, so the string must
    // outlive the read.
    if (ctx->includeDepth >= 0 && ctx->includeDepth <= PDD_MAXINCLUDEDEPTH) ctx->includeChain[ctx->includeDepth] = path;

    HANDLE hFile = path ? CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0)
                        : INVALID_HANDLE_VALUE;
    if (hFile == INVALID_HANDLE_VALUE || hFile == 0) {
        // An included file is reported against the "Include:" line that
        // asked for it; the outermost file against itself.
        if (outermost) {
            ctx->fileName = path;
            ctx->lineNumber = 0;
        }
        PDD_HandleError(ctx, PDD_ERR_OPEN, kModule, __LINE__);
        PDD_Free(line);
        GlobalUnlock(hContext);
        return PDD_ERR_OPEN;
    }
    ctx->fileName = path;
    ctx->lineNumber = 0;
    ctx->hFile = hFile;
    // The defaults belong to the outermost file alone. Setting them again for an included file
    // would undo what the including file had already chosen.
    if (outermost) PDD_SetDefaultValues(ctx);

    int n = _lgets(line, 1024, hFile);
    ctx->lineNumber = 1;
    if (n <= 0 || !ValidPDD(line)) {
        // Must come before CloseHandle, since it may still seek on the file to hand back unread
        // bytes.
        _end_lgets();
        CloseHandle(hFile);
        PDD_HandleError(ctx, PDD_ERR_INVALID, kModule, __LINE__);
        PDD_Free(line);
        GlobalUnlock(hContext);
        return PDD_ERR_INVALID;
    }

    // A handler may read lines of its own (a halftone matrix) through the
    // same reader and file; it counts them itself.
    while (_lgets(line, 1024, ctx->hFile) > 0) {
        ctx->lineNumber++;
        // Only lines starting with an asterisk carry a keyword. The rest are skipped but have been
        // counted, which keeps the line numbers in error reports right.
        if (line[0] != '*') continue;
        // A "*%" line is a comment. A lone asterisk shows up as '*' followed by the CR that _lgets
        // puts on every line.
        if (line[1] == '%' || line[1] == '\r' || line[1] == '\n') continue;
        // The token is cut in place inside the line, and ctx->tokenPos is left behind it. The
        // handler goes on from there with PDD_NextToken, so its strings last only until the next
        // line is read.
        char* keyword = PDD_FirstToken(ctx, line + 1, PDD_DELIM_BLANK);
        if (!keyword) continue;
        const PDDKEY* key = InterestingKey(keyword);
        // The handler's result is not looked at: a bad line is reported through the error hook and
        // the reading goes on.
        if (key) key->handler(ctx, keyword);
    }

    _end_lgets();
    CloseHandle(hFile);
    // Runs once, after all included files have added their papers and resolutions. A second run of
    // PDD_CalcPapers would subtract the margins again. It must also come first, as the pixel pass
    // reads the width and height it leaves in the areas.
    if (outermost) {
        PDD_CalcPapers(ctx);
        PDD_CheckAndFixPagePixels(ctx);
    }
    PDD_Free(line);
    GlobalUnlock(hContext);
    return 0;
}

// "Include:" reads another description into the same context, as part of
// this one. A file already on the include chain, or one nested deeper than
// PDD_MAXINCLUDEDEPTH, is refused with code 1 and the reading goes on.
int Include(PDDCONTEXT* ctx, char* keyword) {
    char* quoted = PDD_NextToken(ctx, PDD_DELIM_QUOTE);
    char* name = quoted ? PDD_FirstToken(ctx, quoted, PDD_DELIM_FILENAME) : nullptr;
    if (!name) return PDD_HandleError(ctx, PDD_ERR_SYNTAX, kModule, __LINE__);
    // The depth is raised below, so this keeps it within PDD_MAXINCLUDEDEPTH, the last chain slot
    // PDD_ParseFile fills.
    if (ctx->includeDepth < 0 || ctx->includeDepth >= PDD_MAXINCLUDEDEPTH)
        return PDD_HandleError(ctx, PDD_ERR_SYNTAX, kModule, __LINE__);
    LPWSTR wide = Str2TStr(name);
    if (!wide) return PDD_HandleError(ctx, PDD_ERR_MEMORY, kModule, __LINE__);
    // Checks every file now open, from the outermost at index 0 to the current one, so A including
    // B including A is refused. The same file named twice in a row is allowed, because its slot is
    // cleared after the first reading.
    for (int i = 0; i <= ctx->includeDepth; i++) {
        if (samePath(ctx->includeChain[i], wide)) {
            PDD_Free(wide);
            return PDD_HandleError(ctx, PDD_ERR_SYNTAX, kModule, __LINE__);
        }
    }

    // The nested read overwrites these three fields. The outer file's unread bytes need no saving:
    // _lgets seeks them back into their file when it first sees another handle, so the outer loop
    // resumes on the line after "Include:".
    LPCWSTR savedName = ctx->fileName;
    LONG savedLine = ctx->lineNumber;
    HANDLE savedFile = ctx->hFile;
    ctx->includeDepth++;
    PDD_ParseFile(ctx->hSelf, wide);  // its result is not used: the outer file reads on
    // Cleared before the string it points to is freed.
    ctx->includeChain[ctx->includeDepth] = nullptr;
    ctx->includeDepth--;
    // From here on errors name the outer file and its line again, and the outer loop reads from
    // its own handle.
    ctx->fileName = savedName;
    ctx->lineNumber = savedLine;
    ctx->hFile = savedFile;
    PDD_Free(wide);
    return 0;
}

// ---- post-pass ------------------------------------------------------------------

// Completes every paper's areas and turns them into left, top, width,
// height. A paper without dimensions or a complete area keeps its areas as
// read and the others are still converted; the result is FALSE then.
int PDD_CalcPapers(PDDCONTEXT* ctx) {
    if (!ctx) return FALSE;
    int allGood = TRUE;
    for (PAPERENTRY* p = ctx->papers.first; p; p = p->next) {
        LONG* port = p->area[AREA_PORTRAIT1];
        LONG* land = p->area[AREA_LANDSCAPE1];
        // The dimensions serve only as a test here; they are not used to work out an area.
        bool ok = p->width != 0 && p->height != 0;
        if (ok) {
            if (areaMissing(port)) {
                // If both areas are missing, this one has no right or bottom edge either, so the
                // paper is rejected rather than filled with zeros.
                ok = areaComplete(land);
                if (ok) std::memcpy(port, land, sizeof p->area[0]);
            } else if (areaMissing(land)) {
                ok = areaComplete(port);
                if (ok) std::memcpy(land, port, sizeof p->area[0]);
            } else {
                ok = areaComplete(port) && areaComplete(land);
            }
        }
        if (!ok) {
            allGood = FALSE;
            continue;
        }
        // Converts all four areas, although only the first portrait and landscape ones were
        // checked. One that was never given stays zero, as 0 - 0 = 0.
        for (int a = 0; a < 4; a++) {
            // The areas are read as left, top, right, bottom: 180, 180, 5940, 8280 becomes 180,
            // 180, 5760, 8100.
            p->area[a][2] = clampLong((long long)p->area[a][2] - p->area[a][0]);
            p->area[a][3] = clampLong((long long)p->area[a][3] - p->area[a][1]);
        }
    }
    return allGood;
}

// All four extents must be positive; one that is zero or negative makes the whole record count as
// incomplete.
BOOL ValidPixelValues(const PAGEPIXELS* px) {
    if (!px) return FALSE;
    return px->portraitX > 0 && px->portraitY > 0 && px->landscapeX > 0 && px->landscapeY > 0;
}

// Fills in only the extents that are not positive, so values given in the description are kept. It
// needs both the paper and the resolution links and does nothing without them.
void RepairPixelValues(PAGEPIXELS* px) {
    if (!px || !px->paper || !px->resolution) return;
    const PAPERENTRY* p = px->paper;
    const RESENTRY* r = px->resolution;
    // The area's width in 1/720 inch becomes pixels: 5760 at 600 dpi is 5760 x 600 / 720 = 4800.
    // Fractions are dropped.
    if (px->portraitX <= 0) px->portraitX = toPixels(p->area[AREA_PORTRAIT1][2], r->xdpi);
    if (px->portraitY <= 0) px->portraitY = toPixels(p->area[AREA_PORTRAIT1][3], r->ydpi);
    // Landscape X runs along the height of the area, so it takes element 3 with the vertical
    // resolution, and landscape Y takes element 2 with the horizontal one.
    if (px->landscapeX <= 0) px->landscapeX = toPixels(p->area[AREA_LANDSCAPE1][3], r->ydpi);
    if (px->landscapeY <= 0) px->landscapeY = toPixels(p->area[AREA_LANDSCAPE1][2], r->xdpi);
}

// Gives every paper a printable extent at every resolution, once the
// description has one "PagePixels" line at all.
int PDD_CheckAndFixPagePixels(PDDCONTEXT* ctx) {
    // A description without any such line gets no computed extents, and that counts as success.
    if (!ctx || !ctx->pagePixels.first) return TRUE;
    for (PAPERENTRY* p = ctx->papers.first; p; p = p->next) {
        for (RESENTRY* r = ctx->resolutions.first; r; r = r->next) {
            PAGEPIXELS* found = PDD_FindPagePixels(ctx, p, r);
            if (found) {
                // An existing record is repaired in place, not joined by a second one for the same
                // pair.
                if (!ValidPixelValues(found)) RepairPixelValues(found);
                continue;
            }
            LONG portX = toPixels(p->area[AREA_PORTRAIT1][2], r->xdpi);
            LONG portY = toPixels(p->area[AREA_PORTRAIT1][3], r->ydpi);
            LONG landX = toPixels(p->area[AREA_LANDSCAPE1][3], r->ydpi);
            LONG landY = toPixels(p->area[AREA_LANDSCAPE1][2], r->xdpi);
            // Orientation 1 is portrait and 2 landscape, the same numbers OrientValue returns. If
            // either call fails the pass stops, and the pairs after it stay without extents.
            if (!AddPagePixels(ctx, r, p, 1, portX, portY) || !AddPagePixels(ctx, r, p, 2, landX, landY))
                return FALSE;
        }
    }
    return TRUE;
}
