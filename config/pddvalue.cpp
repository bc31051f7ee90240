// Value keywords of the printer description: the printer language and its
// level, the user-interface language, single texts and the feature flags.
#include <cstdlib>
#include <cstring>

#include "config/pdd.h"

namespace {

// Turns the value that follows a printer-description keyword into fields and flag bits of the
// shared PDDCONTEXT. A handler pulls its token from the context, gives the result of VALUE_ERROR
// when the token is missing or refused, and otherwise stores the value and returns 0; on the error
// paths it has stored nothing itself. Plain switches go through DefaultBoolean and the
// host-or-printer choices through LoadBalanceFlag, so their handlers only name a flag.
// LanguageLevel reads the language that PrinterLanguage stored, so the language line has to be
// handled first.
const char kModule[] = "pddvalue.cpp";

// A macro rather than a function, so that __LINE__ is the line of the check that failed and not
// one shared line.
#define VALUE_ERROR(ctx) PDD_HandleError((ctx), PDD_ERR_SYNTAX, kModule, __LINE__)


void setFlag(PDDCONTEXT* ctx, DWORD flag, bool on) {
    if (on) ctx->flags |= flag;
    else ctx->flags &= ~flag;
}

char* word(PDDCONTEXT* ctx) { return PDD_NextToken(ctx, PDD_DELIM_BLANK); }

bool is(const char* word, const char* value) { return PDD_StrICmp(word, value) == 0; }

// "LanguageLevel:" words of PCL XL, looked up in this order.
struct XLLEVEL {
    const char* word;
    LONG emulation;
};
// Whole words are compared, so "xlc" does not catch "xlc20" although it stands before it.
const XLLEVEL kXLLevels[7] = {{"6c", 0x8004},    {"xlc", 0x8004},  {"xlc20", 0x8004}, {"xlc21", 0xA004},
                              {"xlc30", 0x9004}, {"xl21", 0x2004}, {"xl30", 0x1004}};

}  // namespace

// Rows must stay in the ascending order that LangCompare gives, because FindLangVers searches by
// halving; a row out of place can hide itself or others. In each value the high byte is the
// language id and the low byte a flag that is 0 for English alone.
const LANGENTRY LangTable[13] = {
    {"Czech", 0x0501},     {"Danish", 0x0601},  {"Dutch", 0x1301},   {"English", 0x0900},
    {"Finnish", 0x0B01},   {"French", 0x0C01},  {"German", 0x0701},  {"Italian", 0x1001},
    {"Norwegian", 0x1401}, {"Portuguese", 0x1601}, {"Russian", 0x1901}, {"Spanish", 0x0A01},
    {"Swedish", 0x1D01},
};

// bsearch passes the key first and the table element second, so the first argument is the bare
// word and only the second is a LANGENTRY.
int LangCompare(const void* word, const void* row) {
    return PDD_StrICmp((const char*)word, ((const LANGENTRY*)row)->name);
}

const LANGENTRY* FindLangVers(const char* word) {
    if (!word) return nullptr;
    // The 13 repeats the size of LangTable and has to change with it.
    return (const LANGENTRY*)std::bsearch(word, LangTable, 13, sizeof(LANGENTRY), LangCompare);
}

// ---- shared handlers ----------------------------------------------------------------

int DefaultBoolean(PDDCONTEXT* ctx, char* keyword, DWORD flag) {
    char* w = word(ctx);
    if (!w) return VALUE_ERROR(ctx);
    // Any word but "True" clears the flag, so a misspelt value acts like "False". Only a missing
    // word is an error, and it leaves the flag as it was.
    setFlag(ctx, flag, is(w, "True"));
    return 0;
}

// "Driver" does the work on the host; either word records that the
// description decided (PDDF_LOADBALANCEGIVEN).
int LoadBalanceFlag(PDDCONTEXT* ctx, char* keyword, DWORD flag) {
    char* w = CleanupArgumentString(word(ctx));
    if (!w) return VALUE_ERROR(ctx);
    // Two bits give three states: neither word seen, "Driver" (both bits set) and "Printer" (only
    // PDDF_LOADBALANCEGIVEN set). An unknown word changes neither bit.
    if (is(w, "Driver")) {
        ctx->flags |= flag | PDDF_LOADBALANCEGIVEN;
    } else if (is(w, "Printer")) {
        ctx->flags |= PDDF_LOADBALANCEGIVEN;
        ctx->flags &= ~flag;
    } else {
        return VALUE_ERROR(ctx);
    }
    return 0;
}

// The first backslash-n becomes a line feed, which ends the text.
void convertlf(PDDTEXT* t) {
    if (!t) return;
    // Ends the text at its last place before strstr runs, so the search cannot leave the array,
    // which therefore needs PDD_TEXTMAX + 1 characters.
    t->text[PDD_TEXTMAX] = 0;
    char* p = std::strstr(t->text, "\\n");
    if (!p) return;
    p[0] = '\n';
    p[1] = 0;
    // The length counts the line feed but not the terminator. For AB\nCD as typed, p is at index
    // 2, CD is dropped and the length becomes 3. Without a backslash-n the function has already
    // returned and the length is untouched.
    t->length = (WORD)(p + 1 - t->text);
}

// ---- flags ----------------------------------------------------------------------

int ApplyButtonInApps(PDDCONTEXT* ctx, char* keyword) { return DefaultBoolean(ctx, keyword, PDDF_APPLYINAPPS); }
int ApplyButtonInPrinters(PDDCONTEXT* ctx, char* keyword) {
    return DefaultBoolean(ctx, keyword, PDDF_APPLYINPRINTERS);
}
int CollateDevice(PDDCONTEXT* ctx, char* keyword) { return DefaultBoolean(ctx, keyword, PDDF_COLLATE); }
int DuplexDevice(PDDCONTEXT* ctx, char* keyword) { return DefaultBoolean(ctx, keyword, PDDF_DUPLEX); }
int EnableTextClipping(PDDCONTEXT* ctx, char* keyword) { return DefaultBoolean(ctx, keyword, PDDF_TEXTCLIPPING); }
int HideROMFonts(PDDCONTEXT* ctx, char* keyword) { return DefaultBoolean(ctx, keyword, PDDF_HIDEROMFONTS); }
int StapleDevice(PDDCONTEXT* ctx, char* keyword) { return DefaultBoolean(ctx, keyword, PDDF_STAPLER); }
int DefaultFullBleed(PDDCONTEXT* ctx, char* keyword) { return DefaultBoolean(ctx, keyword, PDDF_FULLBLEED); }
int DefaultPreview(PDDCONTEXT* ctx, char* keyword) { return DefaultBoolean(ctx, keyword, PDDF_PREVIEW); }
int RestrictClientSettings(PDDCONTEXT* ctx, char* keyword) {
    return DefaultBoolean(ctx, keyword, PDDF_RESTRICTCLIENT);
}
int DefaultLockpaperBindmrgns(PDDCONTEXT* ctx, char* keyword) {
    return DefaultBoolean(ctx, keyword, PDDF_LOCKBINDMRGNS);
}
int DefaultLockpaperBooklet(PDDCONTEXT* ctx, char* keyword) { return DefaultBoolean(ctx, keyword, PDDF_LOCKBOOKLET); }
int DefaultLockpaperFittosize(PDDCONTEXT* ctx, char* keyword) {
    return DefaultBoolean(ctx, keyword, PDDF_LOCKFITTOSIZE);
}
int DefaultLockpaperNUP(PDDCONTEXT* ctx, char* keyword) { return DefaultBoolean(ctx, keyword, PDDF_LOCKNUP); }
int DefaultLockpaperZoom(PDDCONTEXT* ctx, char* keyword) { return DefaultBoolean(ctx, keyword, PDDF_LOCKZOOM); }

int FillTraps(PDDCONTEXT* ctx, char* keyword) { return LoadBalanceFlag(ctx, keyword, PDDF_FILLTRAPS); }
int RasterRotation(PDDCONTEXT* ctx, char* keyword) { return LoadBalanceFlag(ctx, keyword, PDDF_RASTERROTATION); }
int StrokeTraps(PDDCONTEXT* ctx, char* keyword) { return LoadBalanceFlag(ctx, keyword, PDDF_STROKETRAPS); }

// "Driver" exactly as written; any other word leaves the work to the printer.
int ScalingDevice(PDDCONTEXT* ctx, char* keyword) {
    char* w = word(ctx);
    if (!w) return VALUE_ERROR(ctx);
    setFlag(ctx, PDDF_DRIVERSCALES, std::strcmp(w, "Driver") == 0);
    return 0;
}

int TranslationDevice(PDDCONTEXT* ctx, char* keyword) {
    char* w = word(ctx);
    if (!w) return VALUE_ERROR(ctx);
    // Compared with strcmp, so "driver" in lower case clears the flag just as "Printer" does.
    setFlag(ctx, PDDF_DRIVERTRANSLATES, std::strcmp(w, "Driver") == 0);
    return 0;
}

// 3 for True, 1 for any other word: the value 0 stays for "not said".
int ColorDevice(PDDCONTEXT* ctx, char* keyword) {
    char* w = word(ctx);
    if (!w) return VALUE_ERROR(ctx);
    ctx->colorDevice = is(w, "True") ? 3 : 1;
    return 0;
}

// Adds dithering capabilities; a later line never takes one away.
int Dithering(PDDCONTEXT* ctx, char* keyword) {
    char* w = word(ctx);
    if (!w) return VALUE_ERROR(ctx);
    // The bits are only ever added, so a "Printer" line and a "Driver" line together give the same
    // result as "Both".
    if (is(w, "Both")) ctx->flags |= PDDF_PRINTERDITHER | PDDF_DRIVERDITHER;
    else if (is(w, "Printer")) ctx->flags |= PDDF_PRINTERDITHER;
    else if (is(w, "Driver")) ctx->flags |= PDDF_DRIVERDITHER;
    else return VALUE_ERROR(ctx);
    return 0;
}

int DefaultDithering(PDDCONTEXT* ctx, char* keyword) {
    char* w = word(ctx);
    if (!w) return VALUE_ERROR(ctx);
    // One bit holds the choice, so here, unlike in Dithering, the last valid line wins.
    if (is(w, "Printer")) ctx->flags |= PDDF_DEFAULTPRINTERDITHER;
    else if (is(w, "Driver")) ctx->flags &= ~PDDF_DEFAULTPRINTERDITHER;
    else return VALUE_ERROR(ctx);
    return 0;
}

int LandscapeOrientation(PDDCONTEXT* ctx, char* keyword) {
    char* w = word(ctx);
    if (!w) return VALUE_ERROR(ctx);
    if (is(w, "Minus90")) ctx->flags |= PDDF_LANDSCAPEMINUS90;
    else if (is(w, "Plus90") || is(w, "Any")) ctx->flags &= ~PDDF_LANDSCAPEMINUS90;
    else return VALUE_ERROR(ctx);
    return 0;
}

// ---- numbers --------------------------------------------------------------------

int DefaultFontPitch(PDDCONTEXT* ctx, char* keyword) {
    char* w = word(ctx);
    if (!w) return VALUE_ERROR(ctx);
    // Only the low eight bits are kept: 300 is stored as 44.
    ctx->fontPitch = (BYTE)((DWORD)PDD_DecimalValue(w) & 0xFF);
    return 0;
}

int DefaultWMarkFontType(PDDCONTEXT* ctx, char* keyword) {
    char* w = word(ctx);
    if (!w) return VALUE_ERROR(ctx);
    LONG v = PDD_DecimalValue(w);
    // -1 marks a number other than 0 or 1, so a 2 in the description is stored as -1 and is not an
    // error.
    ctx->wmFontType = (v == 0 || v == 1) ? v : -1;
    return 0;
}

int NumPrinterFonts(PDDCONTEXT* ctx, char* keyword) {
    char* w = word(ctx);
    if (!w) return VALUE_ERROR(ctx);
    LONG v = PDD_DecimalValue(w);
    // A count outside these four values becomes 45; 60, for example, is stored as 45.
    ctx->printerFonts = (v == 0 || v == 12 || v == 45 || v == 80) ? v : 45;
    return 0;
}

int Throughput(PDDCONTEXT* ctx, char* keyword) {
    char* w = CleanupArgumentString(word(ctx));
    if (!w) return VALUE_ERROR(ctx);
    ctx->throughput = PDD_DecimalValue(w);
    return 0;
}

// ---- languages ------------------------------------------------------------------

int PrinterLanguage(PDDCONTEXT* ctx, char* keyword) {
    char* w = word(ctx);
    if (!w) return VALUE_ERROR(ctx);
    // These numbers are the cases of the switch in LanguageLevel, so a new language needs a case
    // there too, or its level line ends in an error.
    if (is(w, "pcl5")) ctx->language = 1;
    else if (is(w, "pcl6") || is(w, "pclxl")) ctx->language = 4;
    else if (is(w, "gdi")) ctx->language = 8;
    else if (is(w, "ps")) ctx->language = 16;
    else return VALUE_ERROR(ctx);
    return 0;
}

// The level words depend on the language of an earlier "PrinterLanguage:".
int LanguageLevel(PDDCONTEXT* ctx, char* keyword) {
    char* w = word(ctx);
    if (!w) return VALUE_ERROR(ctx);
    // With none of the four languages stored, even a well-formed level word reaches the default
    // case and is reported.
    switch (ctx->language) {
    case 1:
        // Any word other than "5c" and "5ec" gets 0x2 instead of an error.
        ctx->emulation = is(w, "5c") ? 0x8001 : is(w, "5ec") ? 0x8002 : 0x2;
        return 0;
    case 4:
        for (const XLLEVEL& row : kXLLevels) {
            if (is(w, row.word)) {
                ctx->emulation = row.emulation;
                return 0;
            }
        }
        // Reached when no row matched: an unlisted word selects plain 0x4.
        ctx->emulation = 0x4;
        return 0;
    case 8:
        // For this language and the next, an unknown word returns 0 and keeps the emulation
        // already stored, whereas the two cases above fall back to a fixed value.
        if (is(w, "1x1")) ctx->emulation = 0x8;
        else if (is(w, "3x1") || is(w, "1x8") || is(w, "3x8") || is(w, "1x24")) ctx->emulation = 0x8008;
        return 0;
    case 16:
        if (is(w, "ps3c")) ctx->emulation = 0x8010;
        else if (is(w, "ps3")) ctx->emulation = 0x10;
        return 0;
    default: return VALUE_ERROR(ctx);
    }
}

int LanguageVersion(PDDCONTEXT* ctx, char* keyword) {
    const LANGENTRY* row = FindLangVers(word(ctx));
    // A missing word and an unknown language both arrive here as a null row.
    if (!row) return VALUE_ERROR(ctx);
    // "German" is 0x0701, giving id 7 and flag 1, which sets PDDF_NOTENGLISH; "English" is 0x0900,
    // giving id 9 and flag 0, which clears it.
    ctx->languageId = (BYTE)((row->value >> 8) & 0xFF);
    ctx->languageFlag = (BYTE)(row->value & 0xFF);
    setFlag(ctx, PDDF_NOTENGLISH, ctx->languageFlag == 1);
    return 0;
}

// ---- texts ----------------------------------------------------------------------

// Text up to the next double quote; an opening quote is skipped and an
// unquoted value runs to the line end.
int FileVersion(PDDCONTEXT* ctx, char* keyword) {
    char* t = PDD_NextToken(ctx, PDD_DELIM_QUOTE);
    if (!t) return VALUE_ERROR(ctx);
    txtcpy(&ctx->fileVersion, t);
    return 0;
}

int Product(PDDCONTEXT* ctx, char* keyword) {
    char* t = PDD_NextToken(ctx, PDD_DELIM_QUOTE);
    if (!t) return VALUE_ERROR(ctx);
    txtcpy(&ctx->product, t);
    return 0;
}

int PlugIn(PDDCONTEXT* ctx, char* keyword) {
    char* w = word(ctx);
    if (!w) return VALUE_ERROR(ctx);
    txtcpy(&ctx->plugIn, w);
    return 0;
}

int QLMRenderer(PDDCONTEXT* ctx, char* keyword) {
    char* w = word(ctx);
    if (!w) return VALUE_ERROR(ctx);
    txtcpy(&ctx->renderer, w);
    return 0;
}

int InsertSheetKey(PDDCONTEXT* ctx, char* keyword) {
    // Read to the line end rather than to a blank, so the key text may consist of several words.
    char* t = CleanupArgumentString(PDD_NextToken(ctx, PDD_DELIM_LINEEND));
    if (!t) return VALUE_ERROR(ctx);
    txtcpy(&ctx->insertKey, t);
    return 0;
}

// "*Orientation Portrait: "..."": the command that selects the orientation;
// a backslash-n in it is the line feed that ends it.
int Orientation(PDDCONTEXT* ctx, char* keyword) {
    char* option = PDD_NextToken(ctx, PDD_DELIM_COLON);
    if (!option) return VALUE_ERROR(ctx);
    // This token is only consumed, to move from the colon to the quoted command; without this step
    // the next read would not return the command.
    if (!PDD_NextToken(ctx, PDD_DELIM_QUOTE)) return VALUE_ERROR(ctx);
    char* text = PDD_NextToken(ctx, PDD_DELIM_QUOTE);
    if (!text) return VALUE_ERROR(ctx);
    // Any option but "Portrait" goes to the other slot, so a later such line replaces an earlier
    // one.
    PDDTEXT* dst = is(option, "Portrait") ? &ctx->portraitOrientation : &ctx->otherOrientation;
    txtcpy(dst, text);
    // Runs after the copy because it edits the stored text in place and corrects the length kept
    // with it.
    convertlf(dst);
    return 0;
}
