// Keyword lists: the options of a list-valued item, counted, defaulted and
// named from the configuration attached to the record.
#include "ddi/ddi.h"

namespace {

// Turns an item code into the configuration sections that hold its options, and answers the count,
// the default and the texts from them. Each exported call finds its sections through listOf, so an
// item without a case there is refused with -1 or FALSE. The two string exports share optionText
// and differ only in the flag that picks display or internal text. Nothing is kept between calls.
struct KeywordList {
    int countSection;
    int displaySection;
    int nameSection;
    bool displayFallsBack;  // a missing display name shows the internal name
};

// On false, out is left unwritten, so callers read the list only after a true answer.
bool listOf(DWORD item, KeywordList* out) {
    switch (item) {
    case 10: *out = {SECT_PAPER_DISPLAY, SECT_PAPER_DISPLAY, SECT_PAPER_NAME, true}; return true;
    case 17: *out = {SECT_MEDIA_DISPLAY, SECT_MEDIA_DISPLAY, SECT_MEDIA_NAME, true}; return true;
    case 18: *out = {SECT_TRAY_DISPLAY, SECT_TRAY_DISPLAY, SECT_TRAY_NAME, true}; return true;
    case 19: *out = {SECT_DBIN_DISPLAY, SECT_DBIN_DISPLAY, SECT_DBIN_NAME, true}; return true;
    case 20: *out = {SECT_RES_DISPLAY, SECT_RES_DISPLAY, SECT_RES_NAME, true}; return true;
    case 47: *out = {SECT_DLMETHOD_DISPLAY, SECT_DLMETHOD_DISPLAY, SECT_DLMETHOD_NAME, true}; return true;
    // The one list counted by a section other than its display names: SECT_HT_ID decides how many
    // options there are.
    case 110: *out = {SECT_HT_ID, SECT_HT_DISPLAY, SECT_HT_NAME, true}; return true;
    case 114: *out = {SECT_FONTMAP_DISPLAY, SECT_FONTMAP_DISPLAY, SECT_FONTMAP_NAME, true}; return true;
    case 172:
    case 173:
    case 174:
    // The four items share one list. With no fallback, a missing display name goes on to
    // DDIStringAnswer as length 0.
    case 175: *out = {SECT_CMAP_DISPLAY, SECT_CMAP_DISPLAY, SECT_CMAP_NAME, false}; return true;
    case 179:
    case 180:
    case 181:
    case 182: *out = {SECT_PRNHT_DISPLAY, SECT_PRNHT_DISPLAY, SECT_PRNHT_NAME, true}; return true;
    case 189: *out = {SECT_CSPACE_DISPLAY, SECT_CSPACE_DISPLAY, SECT_CSPACE_NAME, false}; return true;
    default: return false;
    }
}

// The option's text from the display or the internal-name section, under
// the string buffer protocol.
BOOL optionText(DRVDEVMODE* pdm, DWORD item, LONG option, LPWSTR buffer, int* count, bool display) {
    if (!DDIValidRecord(pdm) || !count) return FALSE;
    KeywordList list;
    if (!listOf(item, &list)) return FALSE;
    LONG n = DDICfgCount(pdm, list.countSection);
    if (n < 0) return FALSE;
    int capacity = DDIBufferCapacity(buffer, count);
    if (capacity < 0) return FALSE;
    // Valid options run from 0 to n - 1, so an empty list refuses every option.
    if (option < 0 || option >= n) return FALSE;
    int answer;
    if (display) {
        answer = DDICfgString(pdm, FALSE, buffer, capacity, option, list.displaySection);
        // Only an answer of exactly 0 falls back; a negative one is passed on unchanged.
        if (answer == 0 && list.displayFallsBack)
            answer = DDICfgString(pdm, FALSE, buffer, capacity, option, list.nameSection);
    } else {
        answer = DDICfgString(pdm, FALSE, buffer, capacity, option, list.nameSection);
    }
    return DDIStringAnswer(buffer, capacity, answer, count);
}

}  // namespace

// Callers take any negative result as an unknown item, so section numbers must not be negative.
int DDIKeywordCountSection(DWORD item) {
    KeywordList list;
    return listOf(item, &list) ? list.countSection : -1;
}

int DDIKeywordNameSection(DWORD item) {
    KeywordList list;
    return listOf(item, &list) ? list.nameSection : -1;
}

int DDIKeywordDisplaySection(DWORD item) {
    KeywordList list;
    return listOf(item, &list) ? list.displaySection : -1;
}

DLLEXPORT LONG WINAPI DDIGetKeywordNumOptions(DRVDEVMODE* pdm, DWORD item) {
    if (!DDIValidRecord(pdm)) return -1;
    int section = DDIKeywordCountSection(item);
    return section < 0 ? -1 : DDICfgCount(pdm, section);
}

DLLEXPORT LONG WINAPI DDIGetKeywordDefaultOption(DRVDEVMODE* pdm, DWORD item) {
    if (!DDIValidRecord(pdm)) return -1;
    int section = DDIKeywordCountSection(item);
    // The default is read from the count section, which for item 110 is SECT_HT_ID.
    return section < 0 ? -1 : DDICfgDefault(pdm, section);
}

DLLEXPORT BOOL WINAPI DDIGetKeywordOptionString(DRVDEVMODE* pdm, DWORD item, LONG option, LPWSTR buffer,
                                                int* count) {
    return optionText(pdm, item, option, buffer, count, false);
}

DLLEXPORT BOOL WINAPI DDIGetKeywordOptionTranslation(DRVDEVMODE* pdm, DWORD item, LONG option, LPWSTR buffer,
                                                     int* count) {
    return optionText(pdm, item, option, buffer, count, true);
}
