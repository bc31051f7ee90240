// The configuration compiler: sizes the 53 sections from a parse context,
// fills their blocks list by list and writes the configuration header. Names
// go in as ANSI text and paper ids as 0; the load fix-ups widen and resolve
// them afterwards.
#include "config/pddcomp.h"

#include <cstring>
#include <initializer_list>

namespace {

// ---- texts of the context -----------------------------------------------------------

// A text field's length, never beyond its terminator or its 120 characters.
int TextLen(const PDDTEXT& t) {
    // The smaller of the recorded length and the distance to the first zero counts: a recorded 9
    // over the text "abc" gives 3. strnlen stops at PDD_TEXTMAX, so a field filled to its end
    // without a terminator is not read past.
    size_t n = strnlen(t.text, PDD_TEXTMAX);
    return (int)(t.length < n ? t.length : n);
}

// The display name: the translation when the option has one.
const PDDTEXT& Display(const PDDTEXT& name, const PDDTEXT& translation) {
    return TextLen(translation) ? translation : name;
}

// The list must end in NULL. An empty list gives 0, which the resolution, paper and tray
// calculators take as a failure and the others as an empty group.
template <class E>
int CountEntries(const E* e) {
    int n = 0;
    for (; e; e = e->next) n++;
    return n;
}

// The longest text a field accessor gives over a list.
template <class E, class F>
int Longest(const E* e, F field) {
    // An empty list, or one whose texts are all empty, gives 0; the terminator is not counted here
    // but added through the size specs.
    int longest = 0;
    for (; e; e = e->next) {
        int n = TextLen(field(e));
        if (n > longest) longest = n;
    }
    return longest;
}

// Measures the same text the grabbers later write, chosen by Display. If the two choices differed,
// a translation longer than the name would not fit its slot and PutText would drop it.
template <class E>
int LongestDisplay(const E* e) {
    return Longest(e, [](const E* x) -> const PDDTEXT& { return Display(x->name, x->translation); });
}

template <class E>
int LongestName(const E* e) {
    return Longest(e, [](const E* x) -> const PDDTEXT& { return x->name; });
}

// In an option list the value is the text that goes into the group's invocation section, so this
// sizes that section.
int LongestValue(const LISTENTRY* e) {
    return Longest(e, [](const LISTENTRY* x) -> const PDDTEXT& { return x->value; });
}

// Papers and resolutions carry their invocation in a field of its own, unlike LISTENTRY, which
// uses value.
template <class E>
int LongestInvocation(const E* e) {
    return Longest(e, [](const E* x) -> const PDDTEXT& { return x->invocation; });
}

// ---- section blocks -------------------------------------------------------------------

// Entry index of a locked section, or NULL when the section has no block or
// the entry lies outside it.
BYTE* EntryAt(SECTINFO* s, DWORD index) {
    // The end of the entry is worked out in 64 bits, so a large index times a large size cannot
    // wrap and pass the test. Entry 3 of 10-byte entries needs a total of at least 40 bytes. The
    // section must be locked for its address to be usable.
    if (!s || index >= s->count || s->entrySize == 0) return nullptr;
    uint64_t end = ((uint64_t)index + 1) * s->entrySize;
    if (end > s->totalSize) return nullptr;
    auto* base = static_cast<BYTE*>(SECTINFO_Address(s));
    return base ? base + (uint64_t)index * s->entrySize : nullptr;
}

// Does nothing when the slot is missing or smaller than a WORD, so callers need not check first.
// The value goes in by memcpy, which asks no alignment of the slot.
void PutWord(SECTINFO* s, DWORD index, WORD value) {
    BYTE* slot = EntryAt(s, index);
    if (slot && s->entrySize >= sizeof value) std::memcpy(slot, &value, sizeof value);
}

// The two values lie next to each other, a in bytes 0 to 3 and b in bytes 4 to 7; for resolutions
// that is xdpi, then ydpi.
void PutPair(SECTINFO* s, DWORD index, LONG a, LONG b) {
    BYTE* slot = EntryAt(s, index);
    if (!slot || s->entrySize < 8) return;
    std::memcpy(slot, &a, 4);
    std::memcpy(slot + 4, &b, 4);
}

// An ANSI text and its terminator into an ANSI section's slot; the slot is
// cleared first, so a shorter text leaves nothing of an earlier one.
void PutAnsi(SECTINFO* s, DWORD index, const PDDTEXT& t) {
    // A text that does not fit with its terminator is left out whole, not cut, and the slot then
    // keeps what it held. The terminator comes from the clearing: 5 characters in an 8-byte slot
    // leave bytes 5 to 7 zero.
    BYTE* slot = EntryAt(s, index);
    int n = TextLen(t);
    if (!slot || (DWORD)n + 1 > s->entrySize) return;
    std::memset(slot, 0, s->entrySize);
    std::memcpy(slot, t.text, (size_t)n);
}

// Writes into a section of two-byte characters. The bytes stay ANSI for now, and PDDtoCFGstr marks
// the section for the widening fix-up.
void PutText(SECTINFO* s, DWORD index, const PDDTEXT& t) { PDDtoCFGstr(s, (int)index, t.text, TextLen(t)); }


// The name held in entry index of a name section.
void entryName(SECTINFO* s, DWORD index, WCHAR* out, int cap) {
    // The section's fixup is passed along because it tells whether the slot still holds ANSI bytes
    // or widened text. s must not be NULL, since its fields are read here.
    SECTINFO_SlotName(EntryAt(s, index), s->entrySize, s->fixup, out, cap);
}

// Room for the longest text a PDDTEXT can hold, plus its terminator.
constexpr int kNameCap = PDD_TEXTMAX + 1;

// Whole-name comparison ignoring ASCII case.
bool SameNameNoCase(LPCWSTR a, LPCWSTR b) {
    // Only A to Z are folded, so the result does not depend on the system's locale. Both names
    // must end at the same place: "auto" against "autoselect" differs where the shorter one has
    // its terminator, which also keeps the loop from running past either name.
    for (;; a++, b++) {
        WCHAR x = *a, y = *b;
        if (x >= u'A' && x <= u'Z') x = (WCHAR)(x + 32);
        if (y >= u'A' && y <= u'Z') y = (WCHAR)(y + 32);
        if (x != y) return false;
        if (!x) return true;
    }
}

// ---- sizing -----------------------------------------------------------------------------

// Records the calculator's value (a longest length or a preset) for SetSizeInfo.
void Measure(SECTINFO* first, int section, int value) { first[section].entrySize = (DWORD)(value < 0 ? 0 : value); }

// ---- grabbing -----------------------------------------------------------------------------

void SetDefault(SECTINFO* first, std::initializer_list<int> sections, int index) {
    // The index is the entry's position in its list, the same in each section named, because the
    // sections of a group are filled in step.
    for (int s : sections) first[s].defaultEntry = index;
}

// The display, internal-name and value sections of an option list, and the
// default index of the sections named.
void GrabOptList(const OPTLIST& list, SECTINFO* first, int display, int name, int value,
                 std::initializer_list<int> defaults) {
    // A negative section number means the group has no such section. When list.def is NULL or not
    // in the list, no default is set and the sections keep the one they had.
    int i = 0;
    for (const LISTENTRY* e = list.first; e; e = e->next, i++) {
        if (display >= 0) PutText(&first[display], i, Display(e->name, e->translation));
        if (name >= 0) PutText(&first[name], i, e->name);
        if (value >= 0) PutText(&first[value], i, e->value);
        if (e == list.def) SetDefault(first, defaults, i);
    }
}

// Turns the widened names of a private copy of a name section into word ids.
template <class F>
void NamesToIds(SECTINFO* names, SECTINFO* ids, CFGINFO* cfg, HANDLE hPrinter, F idOf) {
    // Without the copy no ids are written, and no error reaches the caller. The original section
    // is left alone, so its names remain ANSI and marked for the load fix-ups.
    SECTINFO* copy = DuplicateSectInfo(names, cfg, hPrinter);
    if (!copy) return;
    WCHAR name[kNameCap];
    // Names and ids are sized from the same list, so index i means the same option in both
    // sections.
    for (DWORD i = 0; i < ids->count; i++) {
        entryName(copy, i, name, kNameCap);
        PutWord(ids, i, idOf(name, i));
    }
    DeleteDuplicateSect(copy);
}

// One row of the name tables below, searched by LookUp. Names are compared without regard to ASCII
// case, so the spelling here needs no second row for capitals.
struct NamedId {
    const WCHAR* name;
    WORD id;
};

// Several names may share an id: "manual" and "manual feed" both give 4, "cassette" and "casette"
// both give 14. The ids are those Windows uses for its DMBIN_ paper sources, so they must not be
// renumbered.
const NamedId WinTrays[19] = {
    {u"upper", 1},       {u"onlyone", 1},     {u"lower", 2},        {u"middle", 3},
    {u"manual", 4},      {u"envelope", 5},    {u"man_env", 6},      {u"autoselect", 7},
    {u"tractor", 8},     {u"small_fmt", 9},   {u"large_fmt", 10},   {u"large_cap", 11},
    {u"cassette", 14},   {u"formsource", 15}, {u"manual feed", 4},  {u"manual envelope feed", 6},
    {u"auto", 7},        {u"large capacity", 11}, {u"casette", 14},
};

// Id 0 belongs to a real dither here, so an unknown name cannot be reported as 0;
// PDD_GetIntMonoDither uses 256 for it.
const NamedId IntMonoDithers[8] = {
    {u"NRQ_Fine", 0}, {u"LJ_HighContrast", 1}, {u"MS_None", 2},    {u"MS_Coarse", 3},
    {u"MS_Fine", 4},  {u"MS_LineArt", 5},      {u"PS_Cluster", 6}, {u"NRQ_Gray64", 7},
};

// Id 0 is also what GetFontMappingID gives for an unknown name, so such an entry is treated as
// AutoMatchROM.
const NamedId FontMappingIds[6] = {
    {u"AutoMatchROM", 0}, {u"ForceHost", 1}, {u"ForceROM", 2},
    {u"UserSub", 3},      {u"Suppress", 4},  {u"AutoMatchHost", 5},
};

// Bitmap has id 0, which is also the answer for a name that is not in the table.
const NamedId DownloadMethodIds[2] = {{u"Outline", 1}, {u"Bitmap", 0}};

// Taking the table by reference keeps its length in the type, so a row can be added by changing
// the array alone. The first matching row wins; none is returned for a NULL name and when no row
// matches.
template <size_t N>
WORD LookUp(const NamedId (&table)[N], LPCWSTR name, WORD none) {
    if (!name) return none;
    for (const NamedId& row : table)
        if (SameNameNoCase(name, row.name)) return row.id;
    return none;
}

}  // namespace

// ---- helpers --------------------------------------------------------------------------------

void PDDtoCFGstr(SECTINFO* s, int index, const char* text, int length) {
    // Puts ANSI bytes at the front of a slot sized for two-byte characters, so that the fix-up can
    // widen them in place. A text of 5 characters needs (5 + 1) * 2 = 12 bytes: the characters go
    // to bytes 0 to 4 and the zero pair to bytes 10 and 11, where the widened text will end. Bytes
    // 5 to 9 are not written. A text that does not fit is dropped whole.
    if (!s || index < 0 || length < 0) return;
    BYTE* slot = EntryAt(s, (DWORD)index);
    // The widened text and its terminator must fit the slot.
    if (!slot || ((uint64_t)length + 1) * 2 > s->entrySize) return;
    if (length) std::memcpy(slot, text, (size_t)length);
    std::memset(slot + 2 * length, 0, 2);
    // The mark belongs to the whole section, not to one entry, so ANSI and already widened names
    // must not be mixed in a section. It is set only once a text has been stored.
    s->fixup = FIXUP_ANSINAMES;
}

// Both pointers must have room for four LONGs and must not overlap.
void CopyImageArea(LONG* dst, const LONG* src) { std::memcpy(dst, src, 4 * sizeof(LONG)); }

// Exchanges the two middle values: {10, 20, 30, 40} becomes {10, 30, 20, 40}. dst and src must be
// different arrays, because dst[1] is written before src[1] is read.
void CopyCustMargins(LONG* dst, const LONG* src) {
    dst[0] = src[0];
    dst[1] = src[2];
    dst[2] = src[1];
    dst[3] = src[3];
}

// The header's fields lie at odd offsets: write them through a copy.
void CopyCustPaperInfo(CFGINFO* cfg, const PDDCONTEXT* ctx) {
    // Without a custom page the header's custom fields are not touched, so they hold whatever the
    // block held before.
    if (!cfg || !ctx || !ctx->customPage) return;
    cfg->custMinWidth = ctx->customMinWidth;
    cfg->custMinHeight = ctx->customMinHeight;
    cfg->custMaxWidth = ctx->customMaxWidth;
    cfg->custMaxHeight = ctx->customMaxHeight;
    cfg->custDefaultWidth = ctx->customDefWidth;
    cfg->custDefaultHeight = ctx->customDefHeight;
    // One aligned buffer serves both margin sets: row 0 becomes the plain margins and row 1 the
    // bleed margins, each reordered by CopyCustMargins before it is copied.
    LONG m[4];
    CopyCustMargins(m, ctx->customMargins[0]);
    std::memcpy(cfg->custMargins, m, sizeof m);
    CopyCustMargins(m, ctx->customMargins[1]);
    std::memcpy(cfg->custBleedMargins, m, sizeof m);
}

// TRAYID_FIRSTPRIVATE stands for "no standard tray" and is not yet the final id; GetTrayIDs
// replaces it with a running number.
WORD PDD_GetWinTray(LPCWSTR name) { return LookUp(WinTrays, name, (WORD)TRAYID_FIRSTPRIVATE); }

// 256 lies outside the table's ids 0 to 7 and tells GetMonoDitherIDs to hand out a custom id.
WORD PDD_GetIntMonoDither(LPCWSTR name) { return LookUp(IntMonoDithers, name, (WORD)256); }

WORD GetFontMappingID(LPCWSTR name) { return LookUp(FontMappingIds, name, (WORD)0); }

WORD GetDownloadMethodID(LPCWSTR name) { return LookUp(DownloadMethodIds, name, (WORD)0); }

// The answer is an index into InsTypeNames, or 18, one past the last, for NULL or an unknown type.
// GetInsCodesData tests for less than 18, so both places must change if the number of types does.
int getInsCodeIndex(const char* name) {
    if (!name) return 18;
    for (int k = 0; k < 18; k++)
        if (PDD_StrICmp(name, InsTypeNames[k]) == 0) return k;
    return 18;
}

// The trays' internal names are still ANSI here; they are read from
// section 6 and compared widened.
void GetTrayIDs(SECTINFO* first, CFGINFO* cfg) {
    // The tray names must already be in section 6, so this runs after GrabOptList.
    if (!first) return;
    SECTINFO* names = &first[SECT_TRAY_NAME];
    SECTINFO* ids = &first[SECT_TRAY_ID];
    // Private ids count up from TRAYID_FIRSTPRIVATE in list order: with "upper", "Bin A" and "Bin
    // B" the trays get 1, TRAYID_FIRSTPRIVATE and TRAYID_FIRSTPRIVATE + 1. Reordering the trays in
    // a description therefore changes their private ids.
    WORD next = TRAYID_FIRSTPRIVATE;
    WCHAR name[kNameCap];
    for (DWORD i = 0; i < ids->count; i++) {
        entryName(names, i, name, kNameCap);
        WORD id = PDD_GetWinTray(name);
        // The first private tray gets TRAYID_FIRSTPRIVATE itself, because next is raised after
        // use. Standard ids are not made unique: "upper" and "onlyone" in one list both get 1.
        if (id == TRAYID_FIRSTPRIVATE) id = next++;
        PutWord(ids, i, id);
    }
}

// Built-in dithers get their fixed id from the table, the others a running id from
// HTID_FIRSTCUSTOM in list order. The counter is captured by reference, so it carries on from one
// name to the next.
void GetMonoDitherIDs(SECTINFO* first, CFGINFO* cfg, HANDLE hPrinter) {
    WORD next = HTID_FIRSTCUSTOM;
    NamesToIds(&first[SECT_HT_NAME], &first[SECT_HT_ID], cfg, hPrinter, [&](LPCWSTR name, DWORD) {
        WORD id = PDD_GetIntMonoDither(name);
        return id == 256 ? next++ : id;
    });
}

// Needs section 27 filled first, as its names are the input. Two entries may end up with the same
// id, since unknown names share 0.
void GetFontMappingIDs(SECTINFO* first, CFGINFO* cfg, HANDLE hPrinter) {
    NamesToIds(&first[SECT_FONTMAP_NAME], &first[SECT_FONTMAP_ID], cfg, hPrinter,
               [](LPCWSTR name, DWORD) { return GetFontMappingID(name); });
}

// Needs section 31 filled first. A method whose name is not in the table gets 0, the id of Bitmap.
void GetDownloadMethodIDs(SECTINFO* first, CFGINFO* cfg, HANDLE hPrinter) {
    NamesToIds(&first[SECT_DLMETHOD_NAME], &first[SECT_DLMETHOD_ID], cfg, hPrinter,
               [](LPCWSTR name, DWORD) { return GetDownloadMethodID(name); });
}

// The indexes are list positions, the same as the entry indexes of the paper and resolution
// sections. An index past the end of its list gives NULL. Each call walks both lists from the
// start.
PAGEPIXELS* FindPagePixPtr(PDDCONTEXT* ctx, int paperIndex, int resIndex) {
    if (!ctx || paperIndex < 0 || resIndex < 0) return nullptr;
    PAPERENTRY* paper = ctx->papers.first;
    for (int i = 0; paper && i < paperIndex; i++) paper = paper->next;
    RESENTRY* res = ctx->resolutions.first;
    for (int j = 0; res && j < resIndex; j++) res = res->next;
    if (!paper || !res) return nullptr;
    return PDD_FindPagePixels(ctx, paper, res);
}

// Builds the configuration's flags from three sources: the table for bits that move, a mask for
// bits that stay, and two conditions for bits that depend on more than one thing. For example,
// 0x1800 lies inside the mask and comes out with both bits in place. Bits covered by none of these
// are dropped.
DWORD PDD_MapConfigFlags(DWORD f, LONG colorDevice) {
    static const DWORD rows[][2] = {
        {PDDF_APPLYINAPPS, CFGF_APPLYINAPPS},     {PDDF_APPLYINPRINTERS, CFGF_APPLYINPRINTERS},
        {PDDF_HIDEROMFONTS, CFGF_HIDEROMFONTS},   {PDDF_PRINTERDITHER, CFGF_PRINTERDITHER},
        {PDDF_DRIVERDITHER, CFGF_DRIVERDITHER},   {PDDF_DUPLEX, CFGF_DUPLEX},
        {PDDF_COLLATE, CFGF_COLLATE},             {PDDF_TEXTCLIPPING, CFGF_TEXTCLIPPING},
        {PDDF_LANDSCAPEMINUS90, CFGF_LANDSCAPEMINUS90}, {PDDF_NOTENGLISH, CFGF_NOTENGLISH},
    };
    DWORD out = 0;
    for (const auto& row : rows)
        if (f & row[0]) out |= row[1];
    // 0x800 to 0x2000000 keep their bits.
    out |= f & 0x03FFF800u;
    if (colorDevice == 3) out |= CFGF_COLORDEVICE;
    // A default printer dither means something only when the printer dither itself is present, so
    // both bits are required.
    if ((f & PDDF_PRINTERDITHER) && (f & PDDF_DEFAULTPRINTERDITHER)) out |= CFGF_DEFAULTPRINTERDITHER;
    return out;
}

// ---- size calculators ------------------------------------------------------------------------

BOOL CalcResolutionSizes(PDDCONTEXT* ctx, SECTINFO* first) {
    // Returns FALSE for an empty list, which makes PDD_GetConfig fail: a configuration needs at
    // least one resolution.
    const RESENTRY* r = ctx->resolutions.first;
    int n = CountEntries(r);
    if (n == 0) return FALSE;
    Measure(first, SECT_RES_DISPLAY, LongestDisplay(r));
    Measure(first, SECT_RES_NAME, LongestName(r));
    Measure(first, SECT_RES_INVOKE, LongestInvocation(r));
    Measure(first, SECT_RES_DPI, 1);
    // Each row gives the section, the bytes per unit and the units added for a terminator. A
    // longest name of 9 characters thus needs (9 + 1) * 2 = 20 bytes, the same sum PDDtoCFGstr
    // checks. Section 12 has no text: one unit of 8 bytes holds the xdpi and ydpi pair. Measure
    // must come first, as SetSizeInfo starts from the value it left in entrySize.
    static const SECTSIZESPEC specs[] = {{9, 2, 1}, {10, 2, 1}, {11, 2, 1}, {12, 8, 0}};
    SetSizeInfo(first, specs, 4, n);
    return TRUE;
}

// At least one paper is required; an empty list fails the compile.
BOOL CalcPaperSizes(PDDCONTEXT* ctx, SECTINFO* first) {
    const PAPERENTRY* p = ctx->papers.first;
    int n = CountEntries(p);
    if (n == 0) return FALSE;
    Measure(first, SECT_PAPER_DISPLAY, LongestDisplay(p));
    Measure(first, SECT_PAPER_NAME, LongestName(p));
    // Two 44-byte records per paper (portrait and landscape run).
    Measure(first, SECT_PAPER_DIMS, 2);
    Measure(first, SECT_PAPER_INVOKE, LongestInvocation(p));
    Measure(first, SECT_PAPER_ID, 1);
    // Section 2 gets 2 units of 44 bytes, 88 per paper, which GetPaperData splits into two runs.
    // Section 4 is one WORD per paper and takes no terminator.
    static const SECTSIZESPEC specs[] = {{0, 2, 1}, {1, 2, 1}, {2, 44, 0}, {3, 2, 1}, {4, 2, 0}};
    SetSizeInfo(first, specs, 5, n);
    return TRUE;
}

// Input trays are the third required list, after resolutions and papers; without one the compile
// fails.
BOOL CalcTraySizes(PDDCONTEXT* ctx, SECTINFO* first) {
    const LISTENTRY* e = ctx->inputSlots.first;
    int n = CountEntries(e);
    if (n == 0) return FALSE;
    Measure(first, SECT_TRAY_DISPLAY, LongestDisplay(e));
    Measure(first, SECT_TRAY_NAME, LongestName(e));
    Measure(first, SECT_TRAY_INVOKE, LongestValue(e));
    Measure(first, SECT_TRAY_ID, 1);
    static const SECTSIZESPEC specs[] = {{5, 2, 1}, {6, 2, 1}, {7, 2, 1}, {8, 2, 0}};
    SetSizeInfo(first, specs, 4, n);
    return TRUE;
}

// Output bins are optional: an empty list still returns TRUE and gives the group a count of 0. The
// flags section holds one WORD per bin.
BOOL CalcDBinSizes(PDDCONTEXT* ctx, SECTINFO* first) {
    const LISTENTRY* e = ctx->outputBins.first;
    Measure(first, SECT_DBIN_DISPLAY, LongestDisplay(e));
    Measure(first, SECT_DBIN_NAME, LongestName(e));
    Measure(first, SECT_DBIN_INVOKE, LongestValue(e));
    Measure(first, SECT_DBIN_FLAGS, 1);
    static const SECTSIZESPEC specs[] = {{16, 2, 1}, {17, 2, 1}, {18, 2, 1}, {19, 2, 0}};
    SetSizeInfo(first, specs, 4, CountEntries(e));
    return TRUE;
}

BOOL CalcMediaSizes(PDDCONTEXT* ctx, SECTINFO* first) {
    const LISTENTRY* e = ctx->mediaTypes.first;
    Measure(first, SECT_MEDIA_DISPLAY, LongestDisplay(e));
    Measure(first, SECT_MEDIA_NAME, LongestName(e));
    Measure(first, SECT_MEDIA_INVOKE, LongestValue(e));
    static const SECTSIZESPEC specs[] = {{20, 2, 1}, {21, 2, 1}, {22, 2, 1}};
    SetSizeInfo(first, specs, 3, CountEntries(e));
    return TRUE;
}

// These are single texts, not lists, so each section has exactly one entry. Sections 13, 14, 23
// and 24 hold ANSI text at one byte a character, 15 and 25 two-byte text. GetMiscData must use
// PutAnsi and PutText to match, since PutText needs twice the room.
BOOL CalcMiscSizes(PDDCONTEXT* ctx, SECTINFO* first) {
    Measure(first, SECT_PRODUCT, TextLen(ctx->product));
    Measure(first, SECT_FILEVERSION, TextLen(ctx->fileVersion));
    Measure(first, SECT_PLUGIN, TextLen(ctx->plugIn));
    Measure(first, SECT_ORIENT_PORTRAIT, TextLen(ctx->portraitOrientation));
    Measure(first, SECT_ORIENT_OTHER, TextLen(ctx->otherOrientation));
    Measure(first, SECT_RENDERER, TextLen(ctx->renderer));
    static const SECTSIZESPEC specs[] = {{13, 1, 1}, {14, 1, 1}, {15, 2, 1}, {23, 1, 1}, {24, 1, 1}, {25, 2, 1}};
    SetSizeInfo(first, specs, 6, 1);
    return TRUE;
}

BOOL CalcFontMappingSizes(PDDCONTEXT* ctx, SECTINFO* first) {
    const LISTENTRY* e = ctx->fontMappings.first;
    Measure(first, SECT_FONTMAP_DISPLAY, LongestDisplay(e));
    Measure(first, SECT_FONTMAP_NAME, LongestName(e));
    Measure(first, SECT_FONTMAP_INVOKE, LongestValue(e));
    Measure(first, SECT_FONTMAP_ID, 1);
    static const SECTSIZESPEC specs[] = {{26, 2, 1}, {27, 2, 1}, {28, 2, 1}, {29, 2, 0}};
    SetSizeInfo(first, specs, 4, CountEntries(e));
    return TRUE;
}

// There is no invocation section in this group, which is why the grabber passes -1 for it.
BOOL CalcDownloadMethodSizes(PDDCONTEXT* ctx, SECTINFO* first) {
    const LISTENTRY* e = ctx->downloadMethods.first;
    Measure(first, SECT_DLMETHOD_DISPLAY, LongestDisplay(e));
    Measure(first, SECT_DLMETHOD_NAME, LongestName(e));
    Measure(first, SECT_DLMETHOD_ID, 1);
    static const SECTSIZESPEC specs[] = {{30, 2, 1}, {31, 2, 1}, {32, 2, 0}};
    SetSizeInfo(first, specs, 3, CountEntries(e));
    return TRUE;
}

// Section 37 is one entry as large as all custom matrices together. A sum
// beyond 32 bits cannot be described by the descriptor and fails the compile.
BOOL CalcMonoDitherSizes(PDDCONTEXT* ctx, SECTINFO* first) {
    const LISTENTRY* e = ctx->driverHalftones.first;
    Measure(first, SECT_HT_DISPLAY, LongestDisplay(e));
    Measure(first, SECT_HT_NAME, LongestName(e));
    Measure(first, SECT_HT_ID, 1);
    Measure(first, SECT_HT_CELLDESC, 1);
    // Section 36 has 16 bytes per halftone, the four DWORDs that GetMonoDitherData fills in.
    static const SECTSIZESPEC specs[] = {{33, 2, 1}, {34, 2, 1}, {35, 2, 0}, {36, 16, 0}};
    SetSizeInfo(first, specs, 4, CountEntries(e));

    // The test for a usable matrix must stay the same as in GetMonoDitherData, or the block would
    // not match the offsets written there. Matrices of 8 x 8 and 16 x 16 add up to 64 + 256 = 320
    // bytes, one byte per cell.
    uint64_t cells = 0;
    for (; e; e = e->next) {
        auto* ht = static_cast<const HTDESCRIPTOR*>(e->attached);
        if (ht && ht->cells && ht->width > 0 && ht->height > 0) cells += (uint64_t)ht->width * (uint64_t)ht->height;
    }
    // The largest sum accepted is 0x7FFFFFFF; above that the whole compile fails, not just this
    // group.
    if (cells > 0x7FFFFFFFu) return FALSE;
    SECTINFO& s = first[SECT_HT_CELLS];
    // Set by hand because the size is a sum over the list and not a longest length. With no
    // matrices the count is still 1, but the sizes are 0.
    s.count = 1;
    s.entrySize = (DWORD)cells;
    s.totalSize = (DWORD)cells;
    return TRUE;
}

// The key is kept as ANSI text of one byte a character, in a single entry.
BOOL CalcInsKeySize(PDDCONTEXT* ctx, SECTINFO* first) {
    Measure(first, SECT_INSKEY, TextLen(ctx->insertKey));
    static const SECTSIZESPEC specs[] = {{38, 1, 1}};
    SetSizeInfo(first, specs, 1, 1);
    return TRUE;
}

BOOL CalcInsCodesSizes(PDDCONTEXT* ctx, SECTINFO* first) {
    const LISTENTRY* e = ctx->insertCodes.first;
    Measure(first, SECT_INSCODES, LongestValue(e));
    static const SECTSIZESPEC specs[] = {{39, 1, 1}};
    SetSizeInfo(first, specs, 1, CountEntries(e));
    return TRUE;
}

// One pair per paper and resolution in each of two runs (portrait,
// landscape): the total is twice count x size.
BOOL CalcPagePixSizes(PDDCONTEXT* ctx, SECTINFO* first) {
    // A description without page pixel data is no error: the section stays as InitSectionInfo left
    // it and the compile goes on. The same happens when the table would exceed 0x7FFFFFFF bytes.
    if (!ctx->pagePixels.first) return TRUE;
    uint64_t n = (uint64_t)CountEntries(ctx->papers.first) * (uint64_t)CountEntries(ctx->resolutions.first);
    if (n == 0 || n * 16 > 0x7FFFFFFFu) return TRUE;
    SECTINFO& s = first[SECT_PAGEPIXELS];
    // With 3 papers and 2 resolutions the count is 6 and the total 6 * 16 = 96 bytes: 48 for the
    // portrait run and 48 for the landscape run. count alone covers one run only.
    s.count = (DWORD)n;
    s.entrySize = 8;
    s.totalSize = (DWORD)(n * 16);
    return TRUE;
}

// Names and values are measured separately, so one long value does not enlarge the name entries.
BOOL CalcEnvironmentSizes(PDDCONTEXT* ctx, SECTINFO* first) {
    const ENVENTRY* e = ctx->environment.first;
    Measure(first, SECT_ENV_NAME, LongestName(e));
    Measure(first, SECT_ENV_VALUE, Longest(e, [](const ENVENTRY* x) -> const PDDTEXT& { return x->value; }));
    static const SECTSIZESPEC specs[] = {{41, 2, 1}, {42, 2, 1}};
    SetSizeInfo(first, specs, 2, CountEntries(e));
    return TRUE;
}

// The specs follow the order display, name, but the section numbers are 44 and 43, because this
// group stores the internal name first.
BOOL CalcColorMapSizes(PDDCONTEXT* ctx, SECTINFO* first) {
    const LISTENTRY* e = ctx->colorMaps.first;
    Measure(first, SECT_CMAP_DISPLAY, LongestDisplay(e));
    Measure(first, SECT_CMAP_NAME, LongestName(e));
    Measure(first, SECT_CMAP_INVOKE, LongestValue(e));
    Measure(first, SECT_CMAP_GRAY, 1);
    static const SECTSIZESPEC specs[] = {{44, 2, 1}, {43, 2, 1}, {45, 2, 1}, {46, 2, 0}};
    SetSizeInfo(first, specs, 4, CountEntries(e));
    return TRUE;
}

BOOL CalcColorSpaceSizes(PDDCONTEXT* ctx, SECTINFO* first) {
    const LISTENTRY* e = ctx->colorSpaces.first;
    Measure(first, SECT_CSPACE_DISPLAY, LongestDisplay(e));
    Measure(first, SECT_CSPACE_NAME, LongestName(e));
    Measure(first, SECT_CSPACE_INVOKE, LongestValue(e));
    static const SECTSIZESPEC specs[] = {{48, 2, 1}, {47, 2, 1}, {49, 2, 1}};
    SetSizeInfo(first, specs, 3, CountEntries(e));
    return TRUE;
}

BOOL CalcPrnDitherSizes(PDDCONTEXT* ctx, SECTINFO* first) {
    const LISTENTRY* e = ctx->printerHalftones.first;
    Measure(first, SECT_PRNHT_DISPLAY, LongestDisplay(e));
    Measure(first, SECT_PRNHT_NAME, LongestName(e));
    Measure(first, SECT_PRNHT_INVOKE, LongestValue(e));
    static const SECTSIZESPEC specs[] = {{50, 2, 1}, {51, 2, 1}, {52, 2, 1}};
    SetSizeInfo(first, specs, 3, CountEntries(e));
    return TRUE;
}

// ---- data grabbers ------------------------------------------------------------------------------

void GetResolutionData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO*) {
    // i is the list position and so the entry index in all four sections; skipping an entry in one
    // of them would part names from their resolution values.
    int i = 0;
    for (const RESENTRY* r = ctx->resolutions.first; r; r = r->next, i++) {
        PutText(&first[SECT_RES_DISPLAY], i, Display(r->name, r->translation));
        PutText(&first[SECT_RES_NAME], i, r->name);
        PutText(&first[SECT_RES_INVOKE], i, r->invocation);
        PutPair(&first[SECT_RES_DPI], i, r->xdpi, r->ydpi);
        if (r == ctx->resolutions.def) SetDefault(first, {9, 10, 11, 12}, i);
    }
}

namespace {

// A paper's record of one orientation: the second area only when it has a
// width and a height, else the whole sheet.
CFGPAPERDIM PaperRecord(const PAPERENTRY* p, int area, int bleedArea) {
    // The value starts out zeroed, so the whole-sheet case below needs to set only width and
    // height: a sheet of 2100 by 2970 with an empty second area gets {0, 0, 2100, 2970}.
    CFGPAPERDIM d{};
    d.width = p->width;
    d.height = p->height;
    d.feed = p->feed;
    CopyImageArea(d.area, p->area[area]);
    const LONG* b = p->area[bleedArea];
    if (b[2] != 0 && b[3] != 0) {
        CopyImageArea(d.bleedArea, b);
    } else {
        d.bleedArea[2] = p->width;
        d.bleedArea[3] = p->height;
    }
    return d;
}

}  // namespace

// Section 2's entry size covers both records of a paper, but its block
// holds the portrait run (records 0..n-1) and then the landscape run
// (records n..2n-1) of 44-byte records.
void GetPaperData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg) {
    // -1 means that there is no custom page and no alias; the loop replaces it when it meets the
    // entry concerned.
    cfg->custPaperIndex = -1;
    cfg->custAliasIndex = -1;
    SECTINFO* dims = &first[SECT_PAPER_DIMS];
    auto* dimBase = static_cast<BYTE*>(SECTINFO_Address(dims));
    const DWORD n = dims->count;
    // With 3 papers the portrait records start at bytes 0, 44 and 88 and the landscape records at
    // 132, 176 and 220, 264 bytes in all. If the block is missing or smaller, the records are left
    // out but the texts are still written.
    const bool dimsFit = dimBase && (uint64_t)2 * n * sizeof(CFGPAPERDIM) <= dims->totalSize;
    int i = 0;
    for (const PAPERENTRY* p = ctx->papers.first; p; p = p->next, i++) {
        PutText(&first[SECT_PAPER_DISPLAY], i, Display(p->name, p->translation));
        PutText(&first[SECT_PAPER_NAME], i, p->name);
        PutText(&first[SECT_PAPER_INVOKE], i, p->invocation);
        if (dimsFit && (DWORD)i < n) {
            CFGPAPERDIM portrait = PaperRecord(p, AREA_PORTRAIT1, AREA_PORTRAIT2);
            CFGPAPERDIM landscape = PaperRecord(p, AREA_LANDSCAPE1, AREA_LANDSCAPE2);
            std::memcpy(dimBase + (size_t)i * sizeof(CFGPAPERDIM), &portrait, sizeof portrait);
            std::memcpy(dimBase + ((size_t)n + i) * sizeof(CFGPAPERDIM), &landscape, sizeof landscape);
        }
        if (p == ctx->papers.def) SetDefault(first, {0, 1, 2, 3}, i);
        // Compared by address, so customPage and customAlias must point at entries of this same
        // list.
        if (p == ctx->customPage) cfg->custPaperIndex = i;
        if (p == ctx->customAlias) cfg->custAliasIndex = i;
    }
    // The ids come from the forms database at load time.
    if (first[SECT_PAPER_ID].hSection) first[SECT_PAPER_ID].fixup = FIXUP_PAPERIDS;
}

void GetTrayData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg) {
    // The order matters: GetTrayIDs reads the names that GrabOptList has just stored.
    GrabOptList(ctx->inputSlots, first, SECT_TRAY_DISPLAY, SECT_TRAY_NAME, SECT_TRAY_INVOKE, {5, 6, 7});
    GetTrayIDs(first, cfg);
}

void GetDBinData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO*) {
    GrabOptList(ctx->outputBins, first, SECT_DBIN_DISPLAY, SECT_DBIN_NAME, SECT_DBIN_INVOKE, {16, 17, 18, 19});
    int i = 0;
    for (const LISTENTRY* e = ctx->outputBins.first; e; e = e->next, i++) {
        // For output bins attached points to a DWORD of flags; NULL counts as 0. Only the two bits
        // kept here go into the configuration.
        DWORD flags = e->attached ? *static_cast<const DWORD*>(e->attached) : 0;
        PutWord(&first[SECT_DBIN_FLAGS], i, (WORD)(flags & (BINF_REVERSE | BINF_STAPLEBOTTOM)));
    }
}

void GetMediaData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO*) {
    GrabOptList(ctx->mediaTypes, first, SECT_MEDIA_DISPLAY, SECT_MEDIA_NAME, SECT_MEDIA_INVOKE, {20, 21, 22});
}

void GetMiscData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO*) {
    // PutAnsi and PutText must follow the unit sizes given in CalcMiscSizes. An empty text is
    // stored as an empty string.
    PutAnsi(&first[SECT_PRODUCT], 0, ctx->product);
    PutAnsi(&first[SECT_FILEVERSION], 0, ctx->fileVersion);
    PutText(&first[SECT_PLUGIN], 0, ctx->plugIn);
    PutAnsi(&first[SECT_ORIENT_PORTRAIT], 0, ctx->portraitOrientation);
    PutAnsi(&first[SECT_ORIENT_OTHER], 0, ctx->otherOrientation);
    PutText(&first[SECT_RENDERER], 0, ctx->renderer);
}

void GetFontMappingData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg) {
    GrabOptList(ctx->fontMappings, first, SECT_FONTMAP_DISPLAY, SECT_FONTMAP_NAME, SECT_FONTMAP_INVOKE,
                {26, 27, 28, 29});
    // Runs after GrabOptList, since the ids are derived from the names now in section 27.
    GetFontMappingIDs(first, cfg, ctx->hPrinter);
}

void GetDownloadMethodData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg) {
    GrabOptList(ctx->downloadMethods, first, SECT_DLMETHOD_DISPLAY, SECT_DLMETHOD_NAME, -1, {30, 31});
    GetDownloadMethodIDs(first, cfg, ctx->hPrinter);
}

// Record i of section 36 describes entry i's matrix; the cells of all
// matrices follow one another in section 37 in list order.
void GetMonoDitherData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO* cfg) {
    GrabOptList(ctx->driverHalftones, first, SECT_HT_DISPLAY, SECT_HT_NAME, -1, {33, 34, 35, 36});
    SECTINFO* cells = &first[SECT_HT_CELLS];
    auto* cellBase = static_cast<BYTE*>(SECTINFO_Address(cells));
    uint64_t offset = 0;
    int i = 0;
    for (const LISTENTRY* e = ctx->driverHalftones.first; e; e = e->next, i++) {
        auto* ht = static_cast<const HTDESCRIPTOR*>(e->attached);
        // An entry without a usable matrix still gets a record of zeros, so that record i keeps
        // belonging to name i. The third DWORD is 0 in every record.
        DWORD rec[4] = {0, 0, 0, 0};
        if (ht && ht->cells && ht->width > 0 && ht->height > 0) {
            uint64_t size = (uint64_t)ht->width * (uint64_t)ht->height;
            rec[0] = (DWORD)ht->width;
            rec[1] = (DWORD)ht->height;
            // The offset is counted from the start of section 37. An 8 x 8 matrix followed by a 16
            // x 16 one gives offsets 0 and 64, and the next matrix would start at 320.
            rec[3] = (DWORD)offset;
            if (cellBase && offset + size <= cells->totalSize) std::memcpy(cellBase + offset, ht->cells, (size_t)size);
            // Moves on by the full size whether or not the cells were copied, so later records
            // keep the layout that CalcMonoDitherSizes added up.
            offset += size;
        }
        BYTE* slot = EntryAt(&first[SECT_HT_CELLDESC], (DWORD)i);
        if (slot && first[SECT_HT_CELLDESC].entrySize >= sizeof rec) std::memcpy(slot, rec, sizeof rec);
    }
    // Comes last because the ids are looked up from the names in section 34.
    GetMonoDitherIDs(first, cfg, ctx->hPrinter);
}

void GetInsKeyData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO*) { PutAnsi(&first[SECT_INSKEY], 0, ctx->insertKey); }

// Each code goes to the slot of its type; a later entry of the same type
// wins, and entries of no known type are dropped.
void GetInsCodesData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO*) {
    for (const LISTENTRY* e = ctx->insertCodes.first; e; e = e->next) {
        int slot = getInsCodeIndex(e->name.text);
        if (slot < 18) PutAnsi(&first[SECT_INSCODES], (DWORD)slot, e->value);
    }
}

void GetPagePixData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO*) {
    SECTINFO* s = &first[SECT_PAGEPIXELS];
    auto* base = static_cast<BYTE*>(SECTINFO_Address(s));
    // When CalcPagePixSizes left the section without a block, the base is NULL and there is
    // nothing to fill.
    if (!base || s->entrySize != 8 || (uint64_t)s->count * 16 > s->totalSize) return;
    int papers = CountEntries(ctx->papers.first);
    int resolutions = CountEntries(ctx->resolutions.first);
    // The place of a pair depends on the number of resolutions, so the lists must still give the
    // count the section was sized for.
    if ((uint64_t)papers * (uint64_t)resolutions != s->count) return;
    // Walked in step with the lists: finding entry i and j by index for every
    // pair would make the copy grow with the square of the lists.
    int i = 0;
    for (const PAPERENTRY* paper = ctx->papers.first; paper && i < papers; paper = paper->next, i++) {
        int j = 0;
        for (const RESENTRY* res = ctx->resolutions.first; res && j < resolutions; res = res->next, j++) {
            // A pair without page pixel data gets zeros in both runs; its place is not skipped.
            const PAGEPIXELS* px = PDD_FindPagePixels(ctx, paper, res);
            LONG run0[2] = {px ? px->portraitX : 0, px ? px->portraitY : 0};
            LONG run1[2] = {px ? px->landscapeX : 0, px ? px->landscapeY : 0};
            // Papers are the outer index. With 3 papers and 2 resolutions, paper 1 and resolution
            // 0 give k = 2: the portrait pair goes to byte 16 and the landscape pair to 8 * (6 +
            // 2) = 64.
            size_t k = (size_t)i * (size_t)resolutions + (size_t)j;
            std::memcpy(base + 8 * k, run0, 8);
            std::memcpy(base + 8 * ((size_t)s->count + k), run1, 8);
        }
    }
}

void GetEnvironmentData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO*) {
    // Entry i of the value section belongs to entry i of the name section. This group has no
    // default entry.
    int i = 0;
    for (const ENVENTRY* e = ctx->environment.first; e; e = e->next, i++) {
        PutText(&first[SECT_ENV_NAME], i, e->name);
        PutText(&first[SECT_ENV_VALUE], i, e->value);
    }
}

// Colour maps and spaces keep the internal name in the first section of
// their group and the display name in the second.
void GetColorMapData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO*) {
    GrabOptList(ctx->colorMaps, first, SECT_CMAP_DISPLAY, SECT_CMAP_NAME, SECT_CMAP_INVOKE, {43, 44, 45, 46});
    // Only the presence of attached data is recorded, as 1 or 0; the data itself is not read.
    int i = 0;
    for (const LISTENTRY* e = ctx->colorMaps.first; e; e = e->next, i++)
        PutWord(&first[SECT_CMAP_GRAY], i, e->attached ? 1 : 0);
}

void GetColorSpaceData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO*) {
    GrabOptList(ctx->colorSpaces, first, SECT_CSPACE_DISPLAY, SECT_CSPACE_NAME, SECT_CSPACE_INVOKE, {47, 48, 49});
}

void GetPrnDitherData(PDDCONTEXT* ctx, SECTINFO* first, CFGINFO*) {
    GrabOptList(ctx->printerHalftones, first, SECT_PRNHT_DISPLAY, SECT_PRNHT_NAME, SECT_PRNHT_INVOKE,
                {50, 51, 52});
}

// Resolutions, papers and trays come first, and they are the lists that must not be empty.
// PDD_GetConfig stops at the first calculator that fails, so with several of them empty it is the
// earliest that ends the run.
const PDDSIZECALC pSizeCalculators[16] = {
    CalcResolutionSizes,  CalcPaperSizes,          CalcTraySizes,        CalcDBinSizes,
    CalcMediaSizes,       CalcMiscSizes,           CalcFontMappingSizes, CalcDownloadMethodSizes,
    CalcMonoDitherSizes,  CalcInsKeySize,          CalcInsCodesSizes,    CalcPagePixSizes,
    CalcEnvironmentSizes, CalcColorMapSizes,       CalcColorSpaceSizes,  CalcPrnDitherSizes,
};

// In the same order as the calculators, each grabber filling the sections its counterpart sized. A
// new group needs an entry in both tables, and both lengths raised.
const PDDGRABBER pDataGrabbers[16] = {
    GetResolutionData,  GetPaperData,          GetTrayData,        GetDBinData,
    GetMediaData,       GetMiscData,           GetFontMappingData, GetDownloadMethodData,
    GetMonoDitherData,  GetInsKeyData,         GetInsCodesData,    GetPagePixData,
    GetEnvironmentData, GetColorMapData,       GetColorSpaceData,  GetPrnDitherData,
};

// ---- the compiler ---------------------------------------------------------------------------------

namespace {

// Covers the fields that do not depend on the section blocks. The custom paper indexes are not
// written here, so the values set by PDD_GetConfig and GetPaperData survive.
void WriteHeader(CFGINFO* cfg, const PDDCONTEXT* ctx) {
    cfg->version = CFG_VERSION;
    cfg->reserved6 = 0;
    cfg->language = (DWORD)ctx->language;
    cfg->emulation = (DWORD)ctx->emulation;
    cfg->languageId = ctx->languageId;
    cfg->reserved19 = 0;
    cfg->reserved23 = 0;
    cfg->reserved27 = 0;
    cfg->fontPitch = ctx->fontPitch;
    cfg->throughput = (DWORD)ctx->throughput;
    cfg->reserved104 = 0;
    cfg->romFontCount = (DWORD)ctx->printerFonts;
    cfg->wmFontType = ctx->wmFontType;
    cfg->flags = PDD_MapConfigFlags(ctx->flags, ctx->colorDevice);
    CopyCustPaperInfo(cfg, ctx);
}

}  // namespace

// Compiles the parse context named by the configuration's hContext into its sections: all sizes
// are worked out first, then the blocks are allocated and locked, then filled. hContext must be
// set before the call. FALSE means no context, a failed calculator or blocks that could not be
// had, and in the last two cases the header is still written.
BOOL PDD_GetConfig(HGLOBAL hCfgInfo) {
    auto* cfg = static_cast<CFGINFO*>(hCfgInfo ? GlobalLock(hCfgInfo) : nullptr);
    if (!cfg) return FALSE;
    HGLOBAL hContext = cfg->hContext;
    auto* ctx = static_cast<PDDCONTEXT*>(hContext ? GlobalLock(hContext) : nullptr);
    if (!ctx) {
        GlobalUnlock(hCfgInfo);
        return FALSE;
    }

    SECTINFO* sections = cfg->sections;
    // Clears the descriptors before any calculator runs, so that a calculator that leaves its
    // section alone, or an early stop, finds them in a known state.
    InitSectionInfo(sections, SECT_COUNT);
    // Written even when the paper list cannot be compiled.
    cfg->custPaperIndex = -1;
    cfg->custAliasIndex = -1;

    BOOL ok = TRUE;
    // All calculators must finish before allocation, as the block sizes come from their totals.
    for (PDDSIZECALC calc : pSizeCalculators) {
        if (!calc(ctx, sections)) {
            ok = FALSE;
            break;
        }
    }
    // Locking is tried only when the allocation succeeded. The grabbers write through the blocks'
    // addresses and so need them locked.
    if (ok) ok = AllocSectionHandles(sections, SECT_COUNT) && LockSectionHandles(sections, SECT_COUNT);
    if (ok)
        for (PDDGRABBER grab : pDataGrabbers) grab(ctx, sections, cfg);
    // Reached on failure too, so that blocks locked before an error are released before they are
    // freed.
    UnlockSectionHandles(sections, SECT_COUNT);
    if (!ok) {
        // No descriptor may claim a block it does not have.
        FreeSectionHandles(sections, SECT_COUNT);
        // Also wipes the counts and sizes the calculators had set before the failure.
        InitSectionInfo(sections, SECT_COUNT);
    }

    WriteHeader(cfg, ctx);
    // The context is only unlocked, not freed, and hContext stays in the configuration, so
    // releasing it remains the caller's business.
    GlobalUnlock(hContext);
    GlobalUnlock(hCfgInfo);
    return ok;
}
