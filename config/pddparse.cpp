// Option keywords of the printer description.
// Placeholder bodies; replaced by the real handlers.
#include "config/pdd.h"

PAPERENTRY* GetOrAddPaperEntry(PDDCONTEXT* ctx, char* token, int* orientation) { return 0; }
LISTENTRY* GetOrAddListEntry(char* token, LISTENTRY** head, LONG* count) { return 0; }
RESENTRY* GetOrAddResEntry(PDDCONTEXT* ctx, char* token) { return 0; }
ENVENTRY* GetOrAddEnvironmentEntry(PDDCONTEXT* ctx, const char* name) { return 0; }
PAPERENTRY* FindPaperEntry(PDDCONTEXT* ctx, char* token, int* orientation) { return 0; }
LISTENTRY* FindListEntry(LISTENTRY* head, const char* name) { return 0; }
RESENTRY* FindResEntry(PDDCONTEXT* ctx, char* token) { return 0; }
BOOL AddPagePixels(PDDCONTEXT* ctx, RESENTRY* res, PAPERENTRY* paper, int orientation, LONG first, LONG second) { return 0; }
void MakePixName(char* out, const PDDTEXT* paper, const PDDTEXT* res) { }
BOOL IsLegalValue(const char* text, const char* const* table, int count) { return 0; }
LONG GetPaperFeed(const char* word) { return 0; }
void CalcCustomImageableArea(PDDCONTEXT* ctx, PAPERENTRY* custom) { }
int PageSize(PDDCONTEXT*, char*) { return 0; }
int DefaultPageSize(PDDCONTEXT*, char*) { return 0; }
int PaperDimension(PDDCONTEXT*, char*) { return 0; }
int ImageableArea(PDDCONTEXT*, char*) { return 0; }
int PaperFeed(PDDCONTEXT*, char*) { return 0; }
int PagePixels(PDDCONTEXT*, char*) { return 0; }
int CustomPageSize(PDDCONTEXT*, char*) { return 0; }
int DefaultCustomPageSize(PDDCONTEXT*, char*) { return 0; }
int CustomPageMargins(PDDCONTEXT*, char*) { return 0; }
int CustomPageAlias(PDDCONTEXT*, char*) { return 0; }
int InputSlot(PDDCONTEXT*, char*) { return 0; }
int DefaultInputSlot(PDDCONTEXT*, char*) { return 0; }
int OutputBin(PDDCONTEXT*, char*) { return 0; }
int DefaultOutputBin(PDDCONTEXT*, char*) { return 0; }
int PageStackOrder(PDDCONTEXT*, char*) { return 0; }
int StapleDirection(PDDCONTEXT*, char*) { return 0; }
int Resolution(PDDCONTEXT*, char*) { return 0; }
int DefaultResolution(PDDCONTEXT*, char*) { return 0; }
int MediaType(PDDCONTEXT*, char*) { return 0; }
int DefaultMediaType(PDDCONTEXT*, char*) { return 0; }
int ColorMap(PDDCONTEXT*, char*) { return 0; }
int DefaultColorMap(PDDCONTEXT*, char*) { return 0; }
int GrayscaleMap(PDDCONTEXT*, char*) { return 0; }
int ColorSpace(PDDCONTEXT*, char*) { return 0; }
int DefaultColorSpace(PDDCONTEXT*, char*) { return 0; }
int PrinterDither(PDDCONTEXT*, char*) { return 0; }
int DefaultPrinterDither(PDDCONTEXT*, char*) { return 0; }
int DriverDither(PDDCONTEXT*, char*) { return 0; }
int DefaultDriverDither(PDDCONTEXT*, char*) { return 0; }
int FontMapping(PDDCONTEXT*, char*) { return 0; }
int DefaultFontMapping(PDDCONTEXT*, char*) { return 0; }
int DownloadMethod(PDDCONTEXT*, char*) { return 0; }
int DefaultDownloadMethod(PDDCONTEXT*, char*) { return 0; }
int Environment(PDDCONTEXT*, char*) { return 0; }
int InsertSheetCode(PDDCONTEXT*, char*) { return 0; }
