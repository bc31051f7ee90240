// The job's settings as the command line names them, each turned into keyed
// API calls (DDISetDWord with the item numbers of the printer interface) on
// the job's DEVMODE. List settings (paper, tray, bin, resolution, media) take
// the printer's option names, found through the keyword queries.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "hostjob.h"
#include "plat.h"

namespace {

// Keyed API items.
enum : DWORD {
    ITEM_PAPER = 10,
    ITEM_MEDIA = 17,
    ITEM_TRAY = 18,
    ITEM_BIN = 19,
    ITEM_RESOLUTION = 20,
    ITEM_COPIES = 21,
    ITEM_ORIENTATION = 22,
    ITEM_FONT_MAPPING = 42,
    ITEM_NUP = 43,
    ITEM_WATERMARK_FIRST_PAGE = 73,
    ITEM_WATERMARK = 74,
    ITEM_BORDER = 44,
    ITEM_BOOKLET = 45,
    ITEM_DOWNLOAD = 47,
    ITEM_EMULATION = 48,
    ITEM_DUPLEX = 49,
    ITEM_COLLATE = 50,
    ITEM_NUP_LEFT = 86,
    ITEM_NUP_RIGHT = 87,
    ITEM_NUP_TOP = 88,
    ITEM_NUP_BOTTOM = 89,
    ITEM_NUP_CENTER = 90,
    ITEM_ZOOM = 95,
    ITEM_ZOOM_PERCENT = 96,
    ITEM_FRONT_COVER = 97,
    ITEM_FRONT_COVER_SOURCE = 98,
    ITEM_FRONT_COVER_PRINTING = 99,
    ITEM_BACK_COVER = 100,
    ITEM_BACK_COVER_SOURCE = 101,
    ITEM_BACK_COVER_PRINTING = 102,
    ITEM_MONO_DITHER = 106,
    ITEM_POSTER = 184,
    ITEM_BUNDLE_SIZE = 199,
    ITEM_POSTER_HORZ_OVERLAP = 203,
    ITEM_POSTER_VERT_OVERLAP = 204,
    ITEM_POSTER_TILES = 205,
    ITEM_INTERLEAVE_TRAY = 211,
};

// One keyed call and the answer that means it took.
struct Call {
    DWORD item;
    LONG value;
    LONG answer;
};

struct Word {
    const char* word;
    LONG value;
};

// TRAY: an input tray by the printer's names, set on an item of its own.
enum Kind { LIST, WORDS, NUMBER, ZOOM, POSTER, COVER, PAIR, TRAY };

struct SettingRow {
    const char* name;
    Kind kind;
    DWORD item;             // the item set (the first of a group)
    const Word* words;      // WORDS: the accepted words
    LONG min, max;          // NUMBER: the range
    const char* help;       // values as --set help shows them
};

// Duplex codes of the keyed API: 1 simplex, 2 bound on the short edge, 3 on
// the long edge; the setter answers the code.
const Word kDuplex[] = {{"off", 1}, {"long", 3}, {"short", 2}, {nullptr, 0}};
const Word kOrientation[] = {
    {"portrait", 0}, {"landscape", 1}, {"portrait-180", 2}, {"landscape-180", 3}, {nullptr, 0}};
const Word kOnOff[] = {{"on", 1}, {"off", 0}, {nullptr, 0}};
// Booklet and the other re-ordering methods; the -swap forms exchange the
// halves of every page, interleave-copies turns each interleave sheet into a
// copy of the sheet after it.
const Word kBooklet[] = {{"off", 0},         {"booklet", 1},     {"booklet-swap", 5},
                         {"duplicate", 2},   {"speed", 3},       {"bundle", 4},
                         {"bundle-swap", 6}, {"interleave", 7},  {"interleave-copies", 8},
                         {nullptr, 0}};
// The insert types of a cover: which of its sides carry a page of the
// document.
const Word kInsertType[] = {{"blank", 0},         {"printed", 1},      {"printed-duplex", 2},
                            {"front-printed", 3}, {"back-printed", 4}, {"blank-duplex", 5},
                            {nullptr, 0}};
// Emulation codes of the keyed API: 5 PCL XL monochrome, 6 PCL XL colour.
const Word kColor[] = {{"on", 6}, {"off", 5}, {nullptr, 0}};
// How TrueType text reaches the printer: its fonts replaced by printer fonts
// or downloaded (the names of the printer description's FontMapping
// options), and downloaded as outlines or bitmaps.
const Word kFontMapping[] = {{"AutoMatchROM", 0}, {"ForceHost", 1}, {"ForceROM", 2}, {"UserSub", 3},
                             {"Suppress", 4},     {nullptr, 0}};
const Word kDownload[] = {{"outline", 1}, {"bitmap", 0}, {nullptr, 0}};
// Who halftones monochrome images: 0 the driver, 1 the printer.
const Word kHalftone[] = {{"driver", 0}, {"printer", 1}, {nullptr, 0}};

const char kCoverHelp[] =
    "off, or TRAY[:TYPE], TYPE an insert type: blank (0), printed (1), printed-duplex (2), front-printed (3), "
    "back-printed (4), blank-duplex (5)";

const SettingRow kSettings[] = {
    {"paper", LIST, ITEM_PAPER, nullptr, 0, 0, "a paper size of the printer"},
    {"tray", LIST, ITEM_TRAY, nullptr, 0, 0, "an input tray of the printer"},
    {"bin", LIST, ITEM_BIN, nullptr, 0, 0, "an output bin of the printer"},
    {"resolution", LIST, ITEM_RESOLUTION, nullptr, 0, 0, "a resolution of the printer"},
    {"media", LIST, ITEM_MEDIA, nullptr, 0, 0, "a media type of the printer"},
    {"orientation", WORDS, ITEM_ORIENTATION, kOrientation, 0, 0, "portrait, landscape, portrait-180, landscape-180"},
    {"duplex", WORDS, ITEM_DUPLEX, kDuplex, 0, 0, "off, long (bound on the long edge), short"},
    {"copies", NUMBER, ITEM_COPIES, nullptr, 1, 9999, "1 to 9999"},
    {"collate", WORDS, ITEM_COLLATE, kOnOff, 0, 0, "on, off"},
    {"nup", NUMBER, ITEM_NUP, nullptr, 1, 16, "pages per sheet: 1, 2, 4, 6, 8, 9 or 16"},
    {"border", WORDS, ITEM_BORDER, kOnOff, 0, 0, "on, off (a frame round each N-up page)"},
    {"nup-margins", PAIR, ITEM_NUP_LEFT, nullptr, 0, 65535,
     "LEFT,RIGHT,TOP,BOTTOM[,CENTRE] N-up margins in 1/720 inch"},
    {"booklet", WORDS, ITEM_BOOKLET, kBooklet, 0, 0,
     "off, booklet, booklet-swap, duplicate, speed, bundle, bundle-swap, interleave, interleave-copies"},
    {"bundle-size", NUMBER, ITEM_BUNDLE_SIZE, nullptr, 1, 255, "sheets per bundle of a bundle booklet, 1 to 255"},
    {"interleave-tray", TRAY, ITEM_INTERLEAVE_TRAY, nullptr, 0, 0, "the input tray of the interleave sheets"},
    {"zoom", ZOOM, ITEM_ZOOM, nullptr, 1, 65535, "off, or a percentage"},
    {"poster", POSTER, ITEM_POSTER, nullptr, 101, 65535,
     "off, or the enlargement in percent (200: 2 x 2 sheets)"},
    {"poster-overlap", PAIR, ITEM_POSTER_HORZ_OVERLAP, nullptr, 0, 32767, "X,Y overlap of poster tiles"},
    {"poster-tiles", NUMBER, ITEM_POSTER_TILES, nullptr, 0, 0x7FFFFFFF, "mask of the tiles printed (0 all)"},
    {"front-cover", COVER, ITEM_FRONT_COVER, kInsertType, 0, 5, kCoverHelp},
    {"back-cover", COVER, ITEM_BACK_COVER, kInsertType, 0, 5, kCoverHelp},
    {"color", WORDS, ITEM_EMULATION, kColor, 0, 0, "on, off"},
    {"halftone", WORDS, ITEM_MONO_DITHER, kHalftone, 0, 0, "driver, printer (monochrome images)"},
    {"font-mapping", WORDS, ITEM_FONT_MAPPING, kFontMapping, 0, 0,
     "AutoMatchROM, ForceHost, ForceROM, UserSub, Suppress (those the printer offers)"},
    {"download", WORDS, ITEM_DOWNLOAD, kDownload, 0, 0, "outline, bitmap (TrueType fonts)"},
    {"watermark", NUMBER, ITEM_WATERMARK, nullptr, 0, 65535,
     "0 (none), or a watermark's number (narvo-print watermark NAME list)"},
    {"watermark-first-page", WORDS, ITEM_WATERMARK_FIRST_PAGE, kOnOff, 0, 0, "on, off (the watermark on page 1 only)"},
};

const SettingRow* FindRow(const std::string& name) {
    for (const SettingRow& r : kSettings)
        if (strcasecmp(r.name, name.c_str()) == 0) return &r;
    return nullptr;
}

bool ParseNumber(const std::string& text, LONG min, LONG max, LONG* out) {
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v < min || v > max) return false;
    *out = (LONG)v;
    return true;
}

std::vector<std::string> SplitOn(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep)) out.push_back(part);
    if (!text.empty() && text.back() == sep) out.push_back("");
    return out;
}

bool FindWord(const Word* words, const std::string& value, LONG* out) {
    for (const Word* w = words; w->word; w++)
        if (strcasecmp(w->word, value.c_str()) == 0) {
            *out = w->value;
            return true;
        }
    return false;
}

// A cover's insert type, by name or number.
bool InsertType(const SettingRow& r, const std::string& text, LONG* out) {
    return FindWord(r.words, text, out) || ParseNumber(text, r.min, r.max, out);
}

std::string BadValue(const SettingRow& r, const std::string& value) {
    return "bad value '" + value + "' for " + r.name + " (" + r.help + ")";
}

// The value alone, without the printer: words, numbers and shapes.
bool CheckValue(const SettingRow& r, const std::string& value, std::string* why) {
    LONG v = 0;
    switch (r.kind) {
    case LIST:
    case TRAY: return !value.empty() || (*why = BadValue(r, value), false);
    case WORDS:
        if (FindWord(r.words, value, &v)) return true;
        break;
    case NUMBER:
        if (ParseNumber(value, r.min, r.max, &v) &&
            (r.item != ITEM_NUP || v == 1 || v == 2 || v == 4 || v == 6 || v == 8 || v == 9 || v == 16))
            return true;
        break;
    case ZOOM:
    case POSTER:
        if (strcasecmp(value.c_str(), "off") == 0 || ParseNumber(value, r.min, r.max, &v)) return true;
        break;
    case PAIR: {
        std::vector<std::string> parts = SplitOn(value, ',');
        const size_t most = r.item == ITEM_NUP_LEFT ? 5 : 2, least = r.item == ITEM_NUP_LEFT ? 4 : 2;
        bool ok = parts.size() >= least && parts.size() <= most;
        for (const std::string& p : parts) ok = ok && ParseNumber(p, r.min, r.max, &v);
        if (ok) return true;
        break;
    }
    case COVER: {
        if (strcasecmp(value.c_str(), "off") == 0) return true;
        std::vector<std::string> parts = SplitOn(value, ':');
        if (parts.size() == 1 && !parts[0].empty()) return true;
        if (parts.size() == 2 && !parts[0].empty() && InsertType(r, parts[1], &v)) return true;
        break;
    }
    }
    *why = BadValue(r, value);
    return false;
}

std::string Narrow(const std::u16string& w) { return PLAT_Narrow(w.c_str()); }

// Option i of a list item: its internal name, or its display name.
std::string OptionText(const HOSTIFC* ifc, void* devmode, DWORD item, LONG i, bool display) {
    WCHAR buf[256] = {};
    int count = 255;
    BOOL ok = display ? ifc->DDIGetKeywordOptionTranslation(devmode, item, (DWORD)i, buf, &count)
                      : ifc->DDIGetKeywordOptionString(devmode, item, (DWORD)i, buf, &count);
    if (!ok) return "";
    buf[255] = 0;
    return Narrow(std::u16string(reinterpret_cast<const char16_t*>(buf)));
}

// The option of a list whose internal or display name is the value (ignoring
// case); -1 when there is none, -2 when the printer offers no list.
LONG FindOption(const HOSTIFC* ifc, void* devmode, DWORD item, const std::string& value) {
    LONG n = ifc->DDIGetKeywordNumOptions(devmode, item);
    if (n <= 0) return -2;
    for (LONG i = 0; i < n; i++)
        if (strcasecmp(OptionText(ifc, devmode, item, i, false).c_str(), value.c_str()) == 0) return i;
    for (LONG i = 0; i < n; i++)
        if (strcasecmp(OptionText(ifc, devmode, item, i, true).c_str(), value.c_str()) == 0) return i;
    return -1;
}

// The options of a list; the default marked unless the list serves another
// setting (the interleave tray takes the names of the input trays).
std::string OptionList(const HOSTIFC* ifc, void* devmode, DWORD item, bool markDefault = true) {
    LONG n = ifc->DDIGetKeywordNumOptions(devmode, item);
    LONG def = markDefault ? ifc->DDIGetKeywordDefaultOption(devmode, item) : -1;
    std::string out;
    for (LONG i = 0; i < n; i++) {
        if (!out.empty()) out += ", ";
        out += OptionText(ifc, devmode, item, i, false);
        if (i == def) out += " (default)";
    }
    return out;
}

// The keyed calls of one setting; false with a message when the printer has
// no such option.
bool Calls(const HOSTIFC* ifc, void* devmode, const SettingRow& r, const std::string& value, std::vector<Call>* out,
           std::string* why) {
    LONG v = 0;
    switch (r.kind) {
    case LIST:
    case TRAY: {
        // A tray setting takes the names of the printer's input trays.
        const DWORD list = r.kind == TRAY ? ITEM_TRAY : r.item;
        LONG i = FindOption(ifc, devmode, list, value);
        if (i == -2) {
            *why = std::string("the printer offers no ") + r.name + " to choose";
            return false;
        }
        if (i < 0) {
            *why = "bad value '" + value + "' for " + r.name + " (" + OptionList(ifc, devmode, list, r.kind == LIST) +
                   ")";
            return false;
        }
        out->push_back({r.item, i, 1});
        return true;
    }
    case WORDS:
        FindWord(r.words, value, &v);
        // The duplex setter answers the code, the collation setter the mode.
        out->push_back({r.item, v, r.item == ITEM_DUPLEX || r.item == ITEM_COLLATE ? v : 1});
        return true;
    case NUMBER:
        ParseNumber(value, r.min, r.max, &v);
        // The tile mask and the watermark number answer what they store.
        out->push_back({r.item, v, r.item == ITEM_POSTER_TILES || r.item == ITEM_WATERMARK ? v : 1});
        return true;
    case ZOOM:
    case POSTER: {
        // Both switch on and take their size from the zoom percentage.
        const DWORD onItem = r.kind == ZOOM ? ITEM_ZOOM : ITEM_POSTER;
        if (strcasecmp(value.c_str(), "off") == 0) {
            out->push_back({onItem, 0, 1});
        } else {
            ParseNumber(value, r.min, r.max, &v);
            out->push_back({onItem, 1, 1});
            out->push_back({ITEM_ZOOM_PERCENT, v, 1});
        }
        return true;
    }
    case PAIR: {
        std::vector<std::string> parts = SplitOn(value, ',');
        for (size_t k = 0; k < parts.size(); k++) {
            ParseNumber(parts[k], r.min, r.max, &v);
            // The overlap setters answer the value they stored.
            out->push_back({r.item + (DWORD)k, v, r.item == ITEM_POSTER_HORZ_OVERLAP ? v : 1});
        }
        return true;
    }
    case COVER: {
        const DWORD source = r.item + 1, printing = r.item + 2;
        if (strcasecmp(value.c_str(), "off") == 0) {
            out->push_back({r.item, 0, 1});
            return true;
        }
        std::vector<std::string> parts = SplitOn(value, ':');
        LONG tray = FindOption(ifc, devmode, ITEM_TRAY, parts[0]);
        if (tray < 0) {
            *why = "bad value '" + parts[0] + "' for " + r.name + " (" + OptionList(ifc, devmode, ITEM_TRAY) + ")";
            return false;
        }
        out->push_back({source, tray, 1});
        if (parts.size() == 2) {
            InsertType(r, parts[1], &v);
            out->push_back({printing, v, 1});
        }
        out->push_back({r.item, 1, 1});
        return true;
    }
    }
    return false;
}

}  // namespace

BOOL HOST_ParseSetting(const std::string& text, HOSTSETTING* out, HOSTERROR* error) {
    size_t eq = text.find('=');
    std::string name = eq == std::string::npos ? text : text.substr(0, eq);
    const SettingRow* r = FindRow(name);
    if (!r) return HOST_Fail(error, HOSTEXIT_USAGE, "unknown setting '" + name + "' (see --set help)");
    if (eq == std::string::npos)
        return HOST_Fail(error, HOSTEXIT_USAGE, std::string("setting ") + r->name + " needs a value: " + r->name +
                                                    "=VALUE (" + r->help + ")");
    std::string value = text.substr(eq + 1), why;
    if (!CheckValue(*r, value, &why)) return HOST_Fail(error, HOSTEXIT_USAGE, why);
    out->name = r->name;
    out->value = value;
    return TRUE;
}

std::string HOST_SettingsHelp(const HOSTIFC* ifc, void* devmode) {
    std::string out = "settings (--set NAME=VALUE):\n";
    for (const SettingRow& r : kSettings) {
        std::string values = r.help;
        if ((r.kind == LIST || r.kind == TRAY) && ifc && devmode) {
            std::string options =
                r.kind == TRAY ? OptionList(ifc, devmode, ITEM_TRAY, false) : OptionList(ifc, devmode, r.item);
            if (!options.empty()) values = options;
        }
        char line[64];
        std::snprintf(line, sizeof line, "  %-15s ", r.name);
        out += line + values + "\n";
    }
    return out;
}

BOOL HOST_ApplySettings(const HOSTIFC* ifc, void* devmode, const std::vector<HOSTSETTING>& settings,
                        HOSTERROR* error) {
    for (const HOSTSETTING& s : settings) {
        const SettingRow* r = FindRow(s.name);
        std::string why;
        if (!r || !CheckValue(*r, s.value, &why))
            return HOST_Fail(error, HOSTEXIT_USAGE, r ? why : "unknown setting '" + s.name + "' (see --set help)");
        std::vector<Call> calls;
        if (!Calls(ifc, devmode, *r, s.value, &calls, &why)) return HOST_Fail(error, HOSTEXIT_USAGE, why);
        for (const Call& c : calls) {
            LONG answer = ifc->DDISetDWord(devmode, c.item, c.value);
            if (answer != c.answer)
                return HOST_Fail(error, HOSTEXIT_USAGE,
                                 "the printer refused " + s.name + "=" + s.value + " (item " + std::to_string(c.item) +
                                     " answered " + std::to_string(answer) + ")");
        }
    }
    return TRUE;
}
