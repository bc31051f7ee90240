// Option keywords of the printer description: the builders of the option
// lists (papers, trays, bins, resolutions, media, colour, halftones, fonts,
// environment, inserted sheets) and the handlers that fill them.
#include <string.h>

#include <functional>
#include <new>
#include <unordered_map>

#include "config/pdd.h"

// A macro rather than a function, so that __LINE__ names the check that failed. Handlers return
// its value, which is whatever PDD_HandleError hands back; success is 0.
#define PARSE_FAIL(ctx) PDD_HandleError((ctx), PDD_ERR_SYNTAX, "pddparse.cpp", __LINE__)

// ---- legal values -----------------------------------------------------------
const char* const LegalPageStacking[2] = {"Normal", "Reverse"};
// StapleDirection compares with "FromBottom" itself after this table has accepted the word, so a
// further direction added here would be let through without setting any flag.
const char* const LegalStapleDirection[2] = {"FromTop", "FromBottom"};
// The length 6 is written out again in FontMapping and DefaultFontMapping; a change in the number
// of names has to be made there too, as IsLegalValue reads exactly the count it is given.
const char* const LegalFontMappings[6] = {"AutoMatchROM", "ForceHost", "ForceROM",
                                          "UserSub",      "Suppress",  "AutoMatchHost"};
const char* const LegalDownloadMethods[2] = {"Outline", "Bitmap"};
// Used by DriverDither and by DefaultDriverDither, which both pass the length 8 by hand.
const char* const Internal_HTNames[8] = {"NRQ_Fine", "LJ_HighContrast", "MS_None",    "MS_Coarse",
                                         "MS_Fine",  "MS_LineArt",      "PS_Cluster", "NRQ_Gray64"};
// Only asked whether a name is one of the sheet types; the codes come from
// the order of InsTypeNames.
const char* const Internal_InsTypes[18] = {
    "Blank",           "BlankBackCover",    "BlankDummy",          "BlankFrontCover",  "BlankFrontMagSort",
    "DblBlank",        "DblBlankBackCover", "DblBlankFrontCover",  "DblBlankFrontMagSort",
    "DuplexBackCover", "DuplexFrontCover",  "DuplexFrontMagSort",  "DuplexPrinted",    "NormalPage",
    "SimplexBackCover", "SimplexFrontCover", "SimplexFrontMagSort", "SimplexPrinted"};

// ---- numbers and sub-texts --------------------------------------------------
static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A dimension in points, possibly with decimals, as 1/720 inch truncated
// toward zero. Read digit by digit: a binary multiply of 612.3 by 10 can land
// just below 6123.
static LONG TenthPoints(const char* s) {
    if (!s) return 0;
    bool negative;
    int64_t v;
    s = scanDecimal(s, &negative, &v);
    // Working in 64 bits leaves the limit to clampToLong at the end. One decimal is used and the
    // rest dropped: "1.25" becomes 1, then 10, then 12.
    v *= 10;
    if (*s == '.' && IsDigit(s[1])) v += s[1] - '0';
    // The sign is applied last because the decimal digit is added to the magnitude: "-1.25" gives
    // 12 and then -12, where an early sign would give -10 + 2 = -8.
    return clampToLong(negative ? -v : v);
}

// Cuts the next token out of the text in place: leading delimiters are skipped, the delimiter
// after the token is overwritten with a zero and *pos moves behind it. The result points into the
// caller's text, so it lives as long as that does. With blanks as delimiters, "600dpi 4800 6600"
// yields "600dpi", "4800", "6600" and then NULL. Both loops must test *p before strchr, because
// strchr also finds the zero that ends the delimiters and would carry the scan past the end.
char* PDD_SubToken(char** pos, const char* delims) {
    if (!pos || !*pos) return NULL;
    char* p = *pos;
    while (*p && strchr(delims, *p)) p++;
    // Leaving the position on the terminating zero makes each further call return NULL again, so
    // callers may ask for several tokens and check them afterwards.
    if (!*p) {
        *pos = p;
        return NULL;
    }
    char* token = p;
    while (*p && !strchr(delims, *p)) p++;
    if (*p) *p++ = '\0';
    *pos = p;
    return token;
}

// Up to eight dimensions separated by blanks; returns how many were given
// (at most eight, the rest of the text is not looked at).
static int ReadEightDimensions(char* text, LONG v[8]) {
    // Slots of v beyond the returned count are not touched; callers that use all eight must clear
    // the array first. The text is cut up by the reading.
    char* pos = text;
    int n = 0;
    char* t;
    while (n < 8 && (t = PDD_SubToken(&pos, PDD_DELIM_BLANK)) != NULL) v[n++] = TenthPoints(t);
    return n;
}

static bool IsUnknownWord(const char* word) { return PDD_StrICmp(word, "unknown") == 0; }

// The rest of the line, cleaned; NULL when nothing is left.
static char* CleanedRest(PDDCONTEXT* ctx) {
    // Reads up to the line end, so whatever earlier PDD_NextToken calls left of the line is used
    // up here; a handler has to take its name and other leading parts first.
    char* t = PDD_NextToken(ctx, PDD_DELIM_LINEEND);
    return t ? CleanupArgumentString(t) : NULL;
}

// NULL is passed through, which lets handlers hand the result straight to the GetOrAdd functions:
// those answer NULL for it and the handler then fails in one place.
static char* CleanedToken(PDDCONTEXT* ctx, const char* delims) {
    char* t = PDD_NextToken(ctx, delims);
    return t ? CleanupArgumentString(t) : NULL;
}

// ---- list builders ----------------------------------------------------------
// Papers, list entries and resolutions share the name, translation, next
// layout; names are compared as they are stored (cut to 120 characters, cut
// at CR or LF) so that a long name finds its own entry again.
template <class E>
static E* FindNamed(E* first, const char* name, E** last) {
    // After an unsuccessful search *last is the tail of the list, or NULL for an empty list, which
    // is what GetOrAddNamed needs to append. After a hit it is the entry before the one found.
    if (last) *last = NULL;
    if (!name) return NULL;
    PDDTEXT key;
    txtcpy(&key, name);
    for (E* e = first; e; e = e->next) {
        if (txtcmp(&e->name, key.text) == 0) return e;
        if (last) *last = e;
    }
    return NULL;
}

// Returns the entry of that name, appending a new one when there is none, so the list keeps the
// order in which names first appeared and a repeated name does not raise the count. NULL means no
// name, an empty name or no memory.
template <class E>
static E* GetOrAddNamed(E** head, LONG* count, const char* name) {
    if (!head || !name) return NULL;
    PDDTEXT key;
    txtcpy(&key, name);
    if (key.length == 0) return NULL;
    E* last = NULL;
    E* e = FindNamed(*head, key.text, &last);
    if (!e) {
        // Nothing here sets next or the fields other than the name, so the end of the list and the
        // empty translation that KeepTranslation tests for rely on PDD_Alloc returning zeroed
        // memory.
        e = (E*)PDD_Alloc(sizeof(E));
        if (!e) return NULL;
        e->name = key;
        if (last)
            last->next = e;
        else
            *head = e;
        if (count) (*count)++;
    }
    return e;
}

// The first translation given for an option is the one shown.
template <class E>
static E* KeepTranslation(E* e, const char* translation) {
    // Accepting a NULL entry lets the callers wrap GetOrAddNamed directly and pass its failure on.
    if (e && translation && *translation && e->translation.length == 0) txtcpy(&e->translation, translation);
    return e;
}

// Splits the option token; fails on an orientation suffix other than land or
// port when one is asked for.
static char* SplitOption(char* token, char** translation, int* orientation) {
    *translation = NULL;
    if (!token) return NULL;
    // The translation has to be split off first, since OrientValue is given the bare name.
    char* name = TransString(token, translation);
    if (!name) return NULL;
    if (orientation) {
        *orientation = OrientValue(name);
        if (*orientation < 0) return NULL;
    }
    return name;
}

// Adds the paper when it is new. With orientation NULL no suffix is looked for. Otherwise it
// receives 0 for no suffix, 1 for portrait or 2 for landscape, the values AddPagePixels and
// ImageableArea switch on. A NULL token gives NULL, so the result of PDD_NextToken can be passed
// in unchecked.
PAPERENTRY* GetOrAddPaperEntry(PDDCONTEXT* ctx, char* token, int* orientation) {
    if (!ctx) return NULL;
    char* translation;
    char* name = SplitOption(token, &translation, orientation);
    return KeepTranslation(GetOrAddNamed(&ctx->papers.first, &ctx->papers.count, name), translation);
}

// Serves the lists made of LISTENTRY: the caller passes the head and count of the same list,
// because both are updated when an entry is added.
LISTENTRY* GetOrAddListEntry(char* token, LISTENTRY** head, LONG* count) {
    char* translation;
    char* name = SplitOption(token, &translation, NULL);
    return KeepTranslation(GetOrAddNamed(head, count, name), translation);
}

RESENTRY* GetOrAddResEntry(PDDCONTEXT* ctx, char* token) {
    if (!ctx) return NULL;
    char* translation;
    char* name = SplitOption(token, &translation, NULL);
    return KeepTranslation(GetOrAddNamed(&ctx->resolutions.first, &ctx->resolutions.count, name), translation);
}

// The name is taken whole: unlike the other GetOrAdd functions this one splits off no translation,
// and so leaves the caller's text unchanged.
ENVENTRY* GetOrAddEnvironmentEntry(PDDCONTEXT* ctx, const char* name) {
    if (!ctx) return NULL;
    return GetOrAddNamed(&ctx->environment.first, &ctx->environment.count, name);
}

// The lookup without adding, for lines that may only refer to a paper already in the list. A
// translation in the token is split off so that the name alone is compared, but it is not stored.
PAPERENTRY* FindPaperEntry(PDDCONTEXT* ctx, char* token, int* orientation) {
    if (!ctx) return NULL;
    char* translation;
    char* name = SplitOption(token, &translation, orientation);
    return FindNamed(ctx->papers.first, name, (PAPERENTRY**)NULL);
}

LISTENTRY* FindListEntry(LISTENTRY* head, const char* name) { return FindNamed(head, name, (LISTENTRY**)NULL); }

RESENTRY* FindResEntry(PDDCONTEXT* ctx, char* token) {
    if (!ctx) return NULL;
    char* translation;
    char* name = SplitOption(token, &translation, NULL);
    return FindNamed(ctx->resolutions.first, name, (RESENTRY**)NULL);
}

// The buffer must hold 2 x PDD_TEXTMAX + 1 characters. strnlen bounds each half, and a NULL half
// counts as empty. "Letter" and "600dpi" give "Letter600dpi".
void MakePixName(char* out, const PDDTEXT* paper, const PDDTEXT* res) {
    if (!out) return;
    size_t a = 0, b = 0;
    if (paper) a = strnlen(paper->text, PDD_TEXTMAX);
    if (res) b = strnlen(res->text, PDD_TEXTMAX);
    if (a) memcpy(out, paper->text, a);
    if (b) memcpy(out + a, res->text, b);
    out[a + b] = '\0';
}

namespace {

// Keyed by the entries' addresses rather than the joined name, because different pairs can join to
// the same text: "A4" with "600dpi" and "A" with "4600dpi" both give "A4600dpi". The paper and
// resolution entries must therefore stay where they are while the index is in use.
struct PixKey {
    const PAPERENTRY* paper;
    const RESENTRY* res;
    bool operator==(const PixKey& o) const { return paper == o.paper && res == o.res; }
};
// The second hash is mixed with shifts of the first, so that the two halves do not play the same
// part; a plain exclusive or would give the same value whichever pointer came first.
struct PixKeyHash {
    size_t operator()(const PixKey& k) const {
        size_t a = std::hash<const void*>()(k.paper), b = std::hash<const void*>()(k.res);
        return a ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
    }
};
// A lookup aid beside ctx->pagePixels, not its owner: the map points at entries that also hang in
// that list. It spares a walk through the list for each pair, and the tail spares one for each
// append.
struct PixIndex {
    std::unordered_map<PixKey, LISTENTRY*, PixKeyHash> byPair;
    LISTENTRY* tail = nullptr;  // the last entry of the printable-extent list
};

// The context holds the index as an untyped pointer, so users go through this cast. NULL means
// there is no index yet and none was asked for, or that memory ran out.
PixIndex* pixIndex(PDDCONTEXT* ctx, bool create) {
    if (!ctx->pagePixelIndex && create) ctx->pagePixelIndex = new (std::nothrow) PixIndex();
    return static_cast<PixIndex*>(ctx->pagePixelIndex);
}

}  // namespace

// Finds the extents by the very entries that were given to AddPagePixels; copies of them with
// equal names are not found. NULL when the pair has no extents or the index does not exist.
PAGEPIXELS* PDD_FindPagePixels(PDDCONTEXT* ctx, const PAPERENTRY* paper, const RESENTRY* res) {
    PixIndex* index = ctx ? pixIndex(ctx, false) : nullptr;
    if (!index) return nullptr;
    auto it = index->byPair.find(PixKey{paper, res});
    return it == index->byPair.end() ? nullptr : static_cast<PAGEPIXELS*>(it->second->attached);
}

// Frees the index but not the list entries or the extents attached to them. Call it after the last
// lookup: from then on PDD_FindPagePixels finds nothing, although the list still holds its
// entries. The pointer is cleared, so a second call does nothing.
void PDD_FreePagePixelIndex(PDDCONTEXT* ctx) {
    if (!ctx) return;
    delete static_cast<PixIndex*>(ctx->pagePixelIndex);
    ctx->pagePixelIndex = nullptr;
}

// Records the printable extent of one paper at one resolution. A pair seen before keeps its entry
// and has its numbers overwritten, so separate portrait and landscape lines fill the same record.
// FALSE for missing or unnamed entries, an orientation outside 0..2 or lack of memory.
BOOL AddPagePixels(PDDCONTEXT* ctx, RESENTRY* res, PAPERENTRY* paper, int orientation, LONG first, LONG second) {
    if (!ctx || !res || !paper || paper->name.length == 0 || res->name.length == 0) return FALSE;
    if (orientation < 0 || orientation > 2) return FALSE;
    PixIndex* index = pixIndex(ctx, true);
    if (!index) return FALSE;
    LISTENTRY* e = nullptr;
    auto it = index->byPair.find(PixKey{paper, res});
    if (it != index->byPair.end()) {
        e = it->second;
    } else {
        e = (LISTENTRY*)PDD_Alloc(sizeof(LISTENTRY));
        PAGEPIXELS* px = e ? (PAGEPIXELS*)PDD_Alloc(sizeof(PAGEPIXELS)) : nullptr;
        bool indexed = false;
        if (px) {
            try {
                // The map may throw when it runs out of memory. It is filled before the entry is
                // linked, so a failure can free both blocks while the list and its count are still
                // as they were.
                index->byPair.emplace(PixKey{paper, res}, e);
                indexed = true;
            } catch (...) {
            }
        }
        if (!indexed) {
            PDD_Free(px);
            PDD_Free(e);
            return FALSE;
        }
        // The entry still carries the joined name the list has always shown.
        char name[2 * (PDD_TEXTMAX + 1)];
        MakePixName(name, &paper->name, &res->name);
        txtcpy(&e->name, name);
        px->paper = paper;
        px->resolution = res;
        e->attached = px;
        // An index made when the list already has entries starts without a tail; it is found once
        // by walking and then kept up to date with each append.
        if (!index->tail) {
            index->tail = ctx->pagePixels.first;
            while (index->tail && index->tail->next) index->tail = index->tail->next;
        }
        if (index->tail)
            index->tail->next = e;
        else
            ctx->pagePixels.first = e;
        index->tail = e;
        ctx->pagePixels.count++;
    }
    PAGEPIXELS* px = (PAGEPIXELS*)e->attached;
    switch (orientation) {
    // Without a suffix one line serves both orientations, the landscape pair being the portrait
    // pair turned round: 4800 and 6600 give portrait 4800 x 6600 and landscape 6600 x 4800. The
    // other two cases leave the opposite orientation as it was.
    case 0:
        px->portraitX = first;
        px->portraitY = second;
        px->landscapeX = second;
        px->landscapeY = first;
        break;
    case 1:
        px->portraitX = first;
        px->portraitY = second;
        break;
    case 2:
        px->landscapeX = first;
        px->landscapeY = second;
        break;
    default:
        return FALSE;
    }
    return TRUE;
}

BOOL IsLegalValue(const char* text, const char* const* table, int count) {
    // A missing word counts as not legal, so handlers such as PageStackOrder can pass the token
    // without testing it for NULL.
    if (!text || !table) return FALSE;
    for (int i = 0; i < count; i++)
        if (table[i] && PDD_StrICmp(text, table[i]) == 0) return TRUE;
    return FALSE;
}

// Compared with strcmp, so the case must match exactly, unlike the words checked by IsLegalValue.
// Any other word gives -1, which PaperFeed stores without failing the line.
LONG GetPaperFeed(const char* word) {
    if (!word) return -1;
    if (strcmp(word, "LongEdge") == 0) return 1;
    if (strcmp(word, "ShortEdge") == 0) return 0;
    return -1;
}

// The margins are taken from the custom paper's own current size: the
// default custom size is unknown (0) until "DefaultCustomPageSize:" comes,
// and the paper's size already carries it once it has.
void CalcCustomImageableArea(PDDCONTEXT* ctx, PAPERENTRY* custom) {
    if (!ctx || !custom) return;
    const LONGLONG w = custom->width, h = custom->height;
    for (int set = 0; set < 2; set++) {
        const LONG* m = ctx->customMargins[set];
        // Left and top are margins as they stand; right and bottom become positions measured from
        // the same corner. A paper of 6120 x 7920 with four margins of 180 gives 180, 180, 5940,
        // 7740. The subtraction is done in 64 bits so that extreme sizes are clamped instead of
        // overflowing. Both orientations receive the same area.
        LONG area[4] = {m[0], m[1], clampToLong(w - m[2]), clampToLong(h - m[3])};
        const int portrait = set == 0 ? AREA_PORTRAIT1 : AREA_PORTRAIT2;
        const int landscape = set == 0 ? AREA_LANDSCAPE1 : AREA_LANDSCAPE2;
        memcpy(custom->area[portrait], area, sizeof area);
        memcpy(custom->area[landscape], area, sizeof area);
    }
}

// ---- paper sizes ------------------------------------------------------------
int PageSize(PDDCONTEXT* ctx, char*) {
    PAPERENTRY* paper = GetOrAddPaperEntry(ctx, PDD_NextToken(ctx, PDD_DELIM_COLON), NULL);
    if (!paper) return PARSE_FAIL(ctx);
    char* value = CleanedRest(ctx);
    // The invocation is optional: a line with a name alone still adds the paper.
    if (value) txtcpy(&paper->invocation, value);
    return 0;
}

int DefaultPageSize(PDDCONTEXT* ctx, char*) {
    char* word = PDD_NextToken(ctx, PDD_DELIM_BLANK);
    if (!word) return PARSE_FAIL(ctx);
    if (IsUnknownWord(word)) return 0;
    // The default may be named before the paper's own line. The entry made here is the one that
    // later lines find by name, so the pointer kept as default gains its size and areas then.
    PAPERENTRY* paper = GetOrAddPaperEntry(ctx, word, NULL);
    if (!paper) return PARSE_FAIL(ctx);
    ctx->papers.def = paper;
    return 0;
}

int PaperDimension(PDDCONTEXT* ctx, char*) {
    PAPERENTRY* paper = GetOrAddPaperEntry(ctx, PDD_NextToken(ctx, PDD_DELIM_COLON), NULL);
    if (!paper) return PARSE_FAIL(ctx);
    if (!PDD_NextToken(ctx, PDD_DELIM_QUOTE)) return PARSE_FAIL(ctx);  // up to the opening quote
    char* width = PDD_NextToken(ctx, PDD_DELIM_BLANK);
    if (!width) return PARSE_FAIL(ctx);
    // Stored at once, before the height is known, so a line that ends here fails with the new
    // width already in place. A line giving "612 792" sets 6120 and 7920.
    paper->width = TenthPoints(width);
    char* height = PDD_NextToken(ctx, PDD_DELIM_QUOTE);
    if (!height) return PARSE_FAIL(ctx);
    paper->height = TenthPoints(height);
    return 0;
}

int ImageableArea(PDDCONTEXT* ctx, char*) {
    int orientation = 0;
    PAPERENTRY* paper = GetOrAddPaperEntry(ctx, PDD_NextToken(ctx, PDD_DELIM_COLON), &orientation);
    if (!paper) return PARSE_FAIL(ctx);
    if (!PDD_NextToken(ctx, PDD_DELIM_QUOTE)) return PARSE_FAIL(ctx);  // up to the opening quote
    char* text = PDD_NextToken(ctx, PDD_DELIM_QUOTE);
    if (!text) return PARSE_FAIL(ctx);
    // Cleared because four numbers are a legal line: the second set is then stored as zeros,
    // replacing what an earlier line may have put there.
    LONG v[8] = {0};
    const int n = ReadEightDimensions(text, v);
    if (n != 4 && n != 8) return PARSE_FAIL(ctx);
    // A landscape area is written with its pairs the other way round.
    if (orientation == 2)
        for (int i = 0; i < 8; i += 2) {
            LONG t = v[i];
            v[i] = v[i + 1];
            v[i + 1] = t;
        }
    // Orientation 0 writes the same numbers, unswapped, to both orientations; a suffix limits the
    // line to its own. A landscape line of 1 2 3 4 is stored as 2 1 4 3, in tenths of a point.
    if (orientation == 0 || orientation == 1) {
        memcpy(paper->area[AREA_PORTRAIT1], v, 4 * sizeof(LONG));
        memcpy(paper->area[AREA_PORTRAIT2], v + 4, 4 * sizeof(LONG));
    }
    if (orientation == 0 || orientation == 2) {
        memcpy(paper->area[AREA_LANDSCAPE1], v, 4 * sizeof(LONG));
        memcpy(paper->area[AREA_LANDSCAPE2], v + 4, 4 * sizeof(LONG));
    }
    return 0;
}

int PaperFeed(PDDCONTEXT* ctx, char*) {
    PAPERENTRY* paper = GetOrAddPaperEntry(ctx, PDD_NextToken(ctx, PDD_DELIM_COLON), NULL);
    if (!paper) return PARSE_FAIL(ctx);
    char* word = PDD_NextToken(ctx, PDD_DELIM_BLANK);
    if (!word) return PARSE_FAIL(ctx);
    paper->feed = GetPaperFeed(word);
    return 0;
}

// A pixel count: decimal digits only, within the 32-bit range.
static bool ReadPixelCount(char* word, LONG* out) {
    char* t = word ? CleanupArgumentString(word) : NULL;
    if (!t || !*t) return false;
    LONGLONG v = 0;
    for (; *t; t++) {
        if (!IsDigit(*t)) return false;
        v = v * 10 + (*t - '0');
        // Tested after every digit, so the value is at most 2147483647 before the next
        // multiplication and cannot overflow 64 bits. 2147483647 is accepted, 2147483648 is not. A
        // sign or a decimal point fails the digit test above, and *out is written on success
        // alone.
        if (v > 0x7FFFFFFFLL) return false;
    }
    *out = (LONG)v;
    return true;
}

int PagePixels(PDDCONTEXT* ctx, char*) {
    int orientation = 0;
    // Looks up and does not add: the paper and the resolution must both have been named by earlier
    // lines. After the colon come the resolution and the two counts, as in "600dpi 4800 6600".
    PAPERENTRY* paper = FindPaperEntry(ctx, PDD_NextToken(ctx, PDD_DELIM_COLON), &orientation);
    if (!paper) return PARSE_FAIL(ctx);
    char* rest = CleanedRest(ctx);
    if (!rest) return PARSE_FAIL(ctx);
    char* pos = rest;
    RESENTRY* res = FindResEntry(ctx, PDD_SubToken(&pos, PDD_DELIM_BLANK));
    if (!res) return PARSE_FAIL(ctx);
    LONG first, second;
    if (!ReadPixelCount(PDD_SubToken(&pos, PDD_DELIM_BLANK), &first)) return PARSE_FAIL(ctx);
    if (!ReadPixelCount(PDD_SubToken(&pos, PDD_DELIM_BLANK), &second)) return PARSE_FAIL(ctx);
    if (!AddPagePixels(ctx, res, paper, orientation, first, second)) return PARSE_FAIL(ctx);
    return 0;
}

int CustomPageSize(PDDCONTEXT* ctx, char*) {
    PAPERENTRY* paper = GetOrAddPaperEntry(ctx, CleanedToken(ctx, PDD_DELIM_COLON), NULL);
    if (!paper) return PARSE_FAIL(ctx);
    // Set before the numbers are read, because DefaultCustomPageSize and CustomPageMargins refuse
    // to work without a custom paper.
    ctx->customPage = paper;
    char* rest = CleanedRest(ctx);
    if (!rest) return PARSE_FAIL(ctx);
    char* pos = rest;
    char* t = PDD_SubToken(&pos, PDD_DELIM_BLANK);
    if (!t) return PARSE_FAIL(ctx);
    // The four numbers are smallest width, smallest height, largest width and largest height. The
    // paper itself starts out at the smallest size: "216 360 612 1008" makes it 2160 x 3600, with
    // limits up to 6120 x 10080.
    paper->width = ctx->customMinWidth = TenthPoints(t);
    t = PDD_SubToken(&pos, PDD_DELIM_BLANK);
    if (!t) return PARSE_FAIL(ctx);
    paper->height = ctx->customMinHeight = TenthPoints(t);
    t = PDD_SubToken(&pos, PDD_DELIM_BLANK);
    if (!t) return PARSE_FAIL(ctx);
    ctx->customMaxWidth = TenthPoints(t);
    t = PDD_SubToken(&pos, PDD_DELIM_QUOTE);
    if (!t) return PARSE_FAIL(ctx);
    ctx->customMaxHeight = TenthPoints(t);
    // A default size already known takes precedence over the smallest one, width and height each
    // on its own; 0 stands for not given. This must come before the areas are worked out, since
    // they are derived from the paper's size.
    if (ctx->customDefWidth) paper->width = ctx->customDefWidth;
    if (ctx->customDefHeight) paper->height = ctx->customDefHeight;
    CalcCustomImageableArea(ctx, paper);
    return 0;
}

int DefaultCustomPageSize(PDDCONTEXT* ctx, char*) {
    PAPERENTRY* paper = ctx->customPage;
    if (!paper) return PARSE_FAIL(ctx);
    char* rest = CleanedRest(ctx);
    if (!rest) return PARSE_FAIL(ctx);
    char* pos = rest;
    char* w = PDD_SubToken(&pos, PDD_DELIM_BLANK);
    char* h = PDD_SubToken(&pos, PDD_DELIM_BLANK);
    // Both numbers are checked before either is stored, so a line with one number changes neither
    // the paper nor the default.
    if (!w || !h) return PARSE_FAIL(ctx);
    paper->width = ctx->customDefWidth = TenthPoints(w);
    paper->height = ctx->customDefHeight = TenthPoints(h);
    CalcCustomImageableArea(ctx, paper);
    return 0;
}

int CustomPageMargins(PDDCONTEXT* ctx, char*) {
    if (!ctx->customPage) return PARSE_FAIL(ctx);
    char* rest = CleanedRest(ctx);
    if (!rest) return PARSE_FAIL(ctx);
    LONG v[8] = {0};
    const int n = ReadEightDimensions(rest, v);
    if (n != 4 && n != 8) return PARSE_FAIL(ctx);
    // All eight values are copied, so a line with four numbers sets the second set of margins to
    // zero, and the second area then covers the whole paper. The areas are worked out again at
    // once because they hold positions, not margins.
    memcpy(ctx->customMargins, v, sizeof v);
    CalcCustomImageableArea(ctx, ctx->customPage);
    return 0;
}

int CustomPageAlias(PDDCONTEXT* ctx, char*) {
    char* value = PDD_NextToken(ctx, PDD_DELIM_COLON);
    if (!value) return PARSE_FAIL(ctx);
    // The alias must name a paper already in the list. The result is stored before it is tested,
    // so a name that is not found also clears an earlier alias.
    ctx->customAlias = FindPaperEntry(ctx, StripTrailingSpaces(value), NULL);
    if (!ctx->customAlias) return PARSE_FAIL(ctx);
    return 0;
}

// ---- trays and bins -----------------------------------------------------------
// "DefaultX: word": "unknown" leaves the default alone, any other word picks
// (and if need be adds) the entry of that name.
static int PickDefault(PDDCONTEXT* ctx, OPTLIST* list) {
    char* word = PDD_NextToken(ctx, PDD_DELIM_BLANK);
    if (!word) return PARSE_FAIL(ctx);
    if (IsUnknownWord(word)) return 0;
    LISTENTRY* e = GetOrAddListEntry(word, &list->first, &list->count);
    if (!e) return PARSE_FAIL(ctx);
    list->def = e;
    return 0;
}

int InputSlot(PDDCONTEXT* ctx, char*) {
    LISTENTRY* e = GetOrAddListEntry(PDD_NextToken(ctx, PDD_DELIM_COLON), &ctx->inputSlots.first,
                                     &ctx->inputSlots.count);
    if (!e) return PARSE_FAIL(ctx);
    char* value = PDD_NextToken(ctx, PDD_DELIM_BLANK);
    // The value is optional here, whereas OutputBin requires one.
    if (value) txtcpy(&e->value, value);
    return 0;
}

int DefaultInputSlot(PDDCONTEXT* ctx, char*) { return PickDefault(ctx, &ctx->inputSlots); }

int OutputBin(PDDCONTEXT* ctx, char*) {
    LISTENTRY* e = GetOrAddListEntry(PDD_NextToken(ctx, PDD_DELIM_COLON), &ctx->outputBins.first,
                                     &ctx->outputBins.count);
    if (!e) return PARSE_FAIL(ctx);
    char* value = PDD_NextToken(ctx, PDD_DELIM_BLANK);
    if (!value) return PARSE_FAIL(ctx);
    txtcpy(&e->value, value);
    return 0;
}

int DefaultOutputBin(PDDCONTEXT* ctx, char*) { return PickDefault(ctx, &ctx->outputBins); }

// The bin named by a stacking or stapling line, with its flags attached.
static LISTENTRY* BinOfLine(PDDCONTEXT* ctx) {
    char* name = PDD_NextToken(ctx, PDD_DELIM_COLON);
    if (!name) return NULL;
    return GetOrAddListEntry(StripLeadingSpaces(name), &ctx->outputBins.first, &ctx->outputBins.count);
}

static DWORD* BinFlags(LISTENTRY* bin) {
    // Made at the first stacking or stapling line for the bin and shared by both. What attached
    // points to depends on the list: a DWORD of flags for bins, a WORD mark for colour maps, a
    // PAGEPIXELS for printable extents. The flags are combined with |=, so they rely on the block
    // starting as zero.
    if (!bin->attached) bin->attached = PDD_Alloc(sizeof(DWORD));
    return (DWORD*)bin->attached;
}

int PageStackOrder(PDDCONTEXT* ctx, char*) {
    LISTENTRY* bin = BinOfLine(ctx);
    if (!bin) return PARSE_FAIL(ctx);
    char* word = PDD_NextToken(ctx, PDD_DELIM_BLANK);
    if (!IsLegalValue(word, LegalPageStacking, 2)) return PARSE_FAIL(ctx);
    DWORD* flags = BinFlags(bin);
    if (!flags) return PARSE_FAIL(ctx);
    // "Normal" is accepted but clears nothing, so it does not undo an earlier "Reverse" for the
    // same bin.
    if (PDD_StrICmp(word, "Reverse") == 0) *flags |= BINF_REVERSE;
    return 0;
}

int StapleDirection(PDDCONTEXT* ctx, char*) {
    LISTENTRY* bin = BinOfLine(ctx);
    if (!bin) return PARSE_FAIL(ctx);
    char* word = PDD_NextToken(ctx, PDD_DELIM_BLANK);
    if (word) word = StripTrailingSpaces(word);
    if (!IsLegalValue(word, LegalStapleDirection, 2)) return PARSE_FAIL(ctx);
    DWORD* flags = BinFlags(bin);
    if (!flags) return PARSE_FAIL(ctx);
    if (PDD_StrICmp(word, "FromBottom") == 0) *flags |= BINF_STAPLEBOTTOM;
    // Either direction shows that there is a stapler, so the context flag is set for "FromTop" as
    // well, but not until the whole line has been accepted.
    ctx->flags |= PDDF_STAPLER;
    return 0;
}

// ---- resolutions --------------------------------------------------------------
// "600dpi" is 600 by 600, "600x300dpi" 600 by 300. A name with neither "d"
// nor "x" ("300") is square too rather than leaving the vertical value open.
static void DpiFromName(RESENTRY* res) {
    const char* name = res->name.text;
    const char* p = name;
    while (*p && *p != 'd' && *p != 'x') p++;
    res->xdpi = PDD_DecimalValue(name);
    // The scan stops at the first "d" or "x", which decides the form of the name: "600x300dpi"
    // stops at "x" and the vertical value is read behind it as 300, while "600dpi" stops at "d"
    // and copies the 600.
    res->ydpi = *p == 'x' ? PDD_DecimalValue(p + 1) : res->xdpi;
}

int Resolution(PDDCONTEXT* ctx, char*) {
    RESENTRY* res = GetOrAddResEntry(ctx, PDD_NextToken(ctx, PDD_DELIM_COLON));
    if (!res) return PARSE_FAIL(ctx);
    DpiFromName(res);
    // The first read goes up to the opening quote and the second takes the text between the
    // quotes. Neither is required; the name alone already gives the resolution.
    if (PDD_NextToken(ctx, PDD_DELIM_QUOTE)) {
        char* invocation = PDD_NextToken(ctx, PDD_DELIM_QUOTE);
        if (invocation) txtcpy(&res->invocation, invocation);
    }
    return 0;
}

int DefaultResolution(PDDCONTEXT* ctx, char*) {
    char* word = PDD_NextToken(ctx, PDD_DELIM_BLANK);
    if (!word) return PARSE_FAIL(ctx);
    if (IsUnknownWord(word)) return 0;
    RESENTRY* res = GetOrAddResEntry(ctx, word);
    if (!res) return PARSE_FAIL(ctx);
    // Needed here too, because the entry may have been added just now, ahead of its own
    // "Resolution" line, and would otherwise be a default without dpi values.
    DpiFromName(res);
    ctx->resolutions.def = res;
    return 0;
}

// ---- media ----------------------------------------------------------------------
int MediaType(PDDCONTEXT* ctx, char*) {
    LISTENTRY* e = GetOrAddListEntry(PDD_NextToken(ctx, PDD_DELIM_COLON), &ctx->mediaTypes.first,
                                     &ctx->mediaTypes.count);
    if (!e) return PARSE_FAIL(ctx);
    // One token is read past and dropped before the invocation, which then runs up to a quote. If
    // either is absent the line fails, but the media type stays in the list.
    if (!PDD_NextToken(ctx, PDD_DELIM_BLANK)) return PARSE_FAIL(ctx);
    char* invocation = PDD_NextToken(ctx, PDD_DELIM_QUOTE);
    if (!invocation) return PARSE_FAIL(ctx);
    txtcpy(&e->value, invocation);
    return 0;
}

int DefaultMediaType(PDDCONTEXT* ctx, char*) { return PickDefault(ctx, &ctx->mediaTypes); }

// ---- colour maps and colour spaces ----------------------------------------------
// "Keyword name: invocation" with the name cleaned and the invocation required.
static int CleanedOption(PDDCONTEXT* ctx, OPTLIST* list) {
    // The option is added before its invocation is looked for, so a line without one fails and
    // still leaves the name in the list.
    LISTENTRY* e = GetOrAddListEntry(CleanedToken(ctx, PDD_DELIM_COLON), &list->first, &list->count);
    if (!e) return PARSE_FAIL(ctx);
    char* value = CleanedRest(ctx);
    if (!value) return PARSE_FAIL(ctx);
    txtcpy(&e->value, value);
    return 0;
}

static int CleanedDefault(PDDCONTEXT* ctx, OPTLIST* list) {
    // The name runs up to a colon and may contain blanks, whereas PickDefault takes a single word.
    // "unknown" has no special meaning here and is treated as a name like any other.
    LISTENTRY* e = GetOrAddListEntry(CleanedToken(ctx, PDD_DELIM_COLON), &list->first, &list->count);
    if (!e) return PARSE_FAIL(ctx);
    list->def = e;
    return 0;
}

int ColorMap(PDDCONTEXT* ctx, char*) { return CleanedOption(ctx, &ctx->colorMaps); }
int DefaultColorMap(PDDCONTEXT* ctx, char*) { return CleanedDefault(ctx, &ctx->colorMaps); }

int GrayscaleMap(PDDCONTEXT* ctx, char*) {
    char* token = CleanedToken(ctx, PDD_DELIM_COLON);
    char* translation = NULL;
    char* name = token ? TransString(token, &translation) : NULL;
    // The colour map must have been defined by an earlier line. A missing name arrives here as
    // NULL, finds nothing and fails at the same test.
    LISTENTRY* map = FindListEntry(ctx->colorMaps.first, name);
    if (!map) return PARSE_FAIL(ctx);
    // The mark is the attached block itself, holding 1; repeating the line for the same map
    // changes nothing.
    if (!map->attached) {
        WORD* mark = (WORD*)PDD_Alloc(sizeof(WORD));
        if (!mark) return PARSE_FAIL(ctx);
        *mark = 1;
        map->attached = mark;
    }
    return 0;
}

int ColorSpace(PDDCONTEXT* ctx, char*) { return CleanedOption(ctx, &ctx->colorSpaces); }
int DefaultColorSpace(PDDCONTEXT* ctx, char*) { return CleanedDefault(ctx, &ctx->colorSpaces); }

// ---- halftones ----------------------------------------------------------------
int PrinterDither(PDDCONTEXT* ctx, char*) {
    LISTENTRY* e = GetOrAddListEntry(PDD_NextToken(ctx, PDD_DELIM_COLON), &ctx->printerHalftones.first,
                                     &ctx->printerHalftones.count);
    if (!e) return PARSE_FAIL(ctx);
    char* value = CleanedRest(ctx);
    if (!value) return PARSE_FAIL(ctx);
    txtcpy(&e->value, value);
    return 0;
}

int DefaultPrinterDither(PDDCONTEXT* ctx, char*) {
    char* value = PDD_NextToken(ctx, PDD_DELIM_COLON);
    if (!value) return PARSE_FAIL(ctx);
    OPTLIST* list = &ctx->printerHalftones;
    // Trailing spaces are stripped so that the name matches the one stored by the option's own
    // line; otherwise a second entry would be added.
    LISTENTRY* e = GetOrAddListEntry(StripTrailingSpaces(value), &list->first, &list->count);
    if (!e) return PARSE_FAIL(ctx);
    list->def = e;
    return 0;
}

// Adds the option first and checks its name after: a name that fails the
// check stays an option of the list.
static int CheckedOption(PDDCONTEXT* ctx, OPTLIST* list, const char* const* legal, int count) {
    LISTENTRY* e = GetOrAddListEntry(CleanedToken(ctx, PDD_DELIM_COLON), &list->first, &list->count);
    if (!e) return PARSE_FAIL(ctx);
    if (!IsLegalValue(e->name.text, legal, count)) return PARSE_FAIL(ctx);
    return 0;
}

static int CheckedDefault(PDDCONTEXT* ctx, OPTLIST* list, const char* const* legal, int count) {
    LISTENTRY* e = GetOrAddListEntry(CleanedToken(ctx, PDD_DELIM_COLON), &list->first, &list->count);
    if (!e) return PARSE_FAIL(ctx);
    if (!IsLegalValue(e->name.text, legal, count)) return PARSE_FAIL(ctx);
    // Reached by legal names alone: a refused name stays in the list, but the earlier default is
    // kept.
    list->def = e;
    return 0;
}

int DriverDither(PDDCONTEXT* ctx, char*) { return CheckedOption(ctx, &ctx->driverHalftones, Internal_HTNames, 8); }

// A halftone defined earlier (built-in or by "CustomDriverDither") or a
// built-in name becomes the default; any other name leaves none.
int DefaultDriverDither(PDDCONTEXT* ctx, char*) {
    char* value = PDD_NextToken(ctx, PDD_DELIM_COLON);
    if (!value) return PARSE_FAIL(ctx);
    OPTLIST* list = &ctx->driverHalftones;
    char* translation = NULL;
    char* name = TransString(StripTrailingSpaces(value), &translation);
    LISTENTRY* e = FindListEntry(list->first, name);
    // Unknown names are not added, in contrast to CheckedDefault. A built-in name may be used
    // without a "DriverDither" line and gets its entry here.
    if (!e && IsLegalValue(name, Internal_HTNames, 8)) {
        e = KeepTranslation(GetOrAddNamed(&list->first, &list->count, name), translation);
        if (!e) return PARSE_FAIL(ctx);
    }
    // Assigned before the test, so a name that is neither defined nor built in also removes the
    // default set by an earlier line.
    list->def = e;
    if (!e) return PARSE_FAIL(ctx);
    return 0;
}

// ---- fonts and downloading ------------------------------------------------------
int FontMapping(PDDCONTEXT* ctx, char*) { return CheckedOption(ctx, &ctx->fontMappings, LegalFontMappings, 6); }
int DefaultFontMapping(PDDCONTEXT* ctx, char*) {
    return CheckedDefault(ctx, &ctx->fontMappings, LegalFontMappings, 6);
}
int DownloadMethod(PDDCONTEXT* ctx, char*) {
    return CheckedOption(ctx, &ctx->downloadMethods, LegalDownloadMethods, 2);
}
int DefaultDownloadMethod(PDDCONTEXT* ctx, char*) {
    return CheckedDefault(ctx, &ctx->downloadMethods, LegalDownloadMethods, 2);
}

// ---- environment and inserted sheets ----------------------------------------------
int Environment(PDDCONTEXT* ctx, char*) {
    char* name = PDD_NextToken(ctx, PDD_DELIM_COLON);
    ENVENTRY* e = name ? GetOrAddEnvironmentEntry(ctx, name) : NULL;
    if (!e) return PARSE_FAIL(ctx);
    char* value = CleanedRest(ctx);
    if (!value) return PARSE_FAIL(ctx);
    // A repeated name replaces the value and keeps its place in the list.
    txtcpy(&e->value, value);
    return 0;
}

int InsertSheetCode(PDDCONTEXT* ctx, char*) {
    LISTENTRY* e = GetOrAddListEntry(PDD_NextToken(ctx, PDD_DELIM_COLON), &ctx->insertCodes.first,
                                     &ctx->insertCodes.count);
    if (!e) return PARSE_FAIL(ctx);
    // Checked after the entry is added, as in CheckedOption, so a name that is not a sheet type
    // fails the line but remains in the list without a code from it.
    if (!IsLegalValue(e->name.text, Internal_InsTypes, 18)) return PARSE_FAIL(ctx);
    char* code = CleanedRest(ctx);
    if (!code) return PARSE_FAIL(ctx);
    txtcpy(&e->value, code);
    return 0;
}
