// The printer's watermarks, as a user keeps them: each one a value of the
// [Watermarks] section of the printer's own INI file (named after its
// printer description, in the Windows directory), twelve fields separated by
// commas. The driver numbers them from 1 in the order of the keys, counting
// only values it can read; the list here numbers them the same way.
#include <cstdio>
#include <cstring>

#include "hostjob.h"
#include "plat.h"
#include "winspool.h"

namespace {

// Adds watermarks to a printer's INI file, lists them, and turns command-line arguments into the
// record to add. HOST_ParseWatermark fills that record without touching the printer;
// HOST_WatermarkAdd then checks its text and face, finds the file through IniOf and writes one
// comma-joined value under an unused key. Adding and listing both go through Keys, Fields and
// Readable, so they count watermarks by the same test.
constexpr char16_t kSection[] = u"Watermarks";

// The printer's INI file: its description's file name with ".INI".
BOOL IniOf(const std::string& printer, std::u16string* ini, HOSTERROR* error) {
    std::u16string name = PLAT_Widen(printer.c_str());
    HANDLE h = 0;
    if (name.empty() || !OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h, nullptr))
        return HOST_Fail(error, HOSTEXIT_PRINTER, "no printer named '" + printer + "'");
    DWORD needed = 0;
    // This call passes no buffer and only learns the size; its result is ignored because needed
    // staying 0 marks the failure.
    GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed ? needed : 1);
    BOOL ok = needed && GetPrinterDriverW(h, nullptr, 2, buf.data(), needed, &needed);
    ClosePrinter(h);
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buf.data());
    if (!ok || !info->pDataFile) return HOST_Fail(error, HOSTEXIT_PRINTER, "printer '" + printer + "' has no driver");
    std::u16string data = info->pDataFile;
    size_t slash = data.find_last_of(u"\\/");
    std::u16string file = slash == std::u16string::npos ? data : data.substr(slash + 1);
    // Only the last dot counts, so MODEL.A.PPD gives MODEL.A.INI. The result has no directory,
    // which makes the profile functions look in the Windows directory.
    size_t dot = file.find_last_of(u'.');
    if (dot != std::u16string::npos) file.resize(dot);
    *ini = file + u".INI";
    return TRUE;
}

// The key names of the section, in the file's order.
std::vector<std::u16string> Keys(const std::u16string& ini) {
    std::vector<WCHAR> buf(4096);
    for (;;) {
        DWORD got = GetPrivateProfileStringW(kSection, nullptr, u"", buf.data(), (DWORD)buf.size(), ini.c_str());
        // A truncated key list returns the buffer size minus 2, so 4094 from the 4096-character
        // buffer means names may be cut off and the buffer doubles; a smaller result is complete.
        if (got + 2 < buf.size()) break;
        buf.resize(buf.size() * 2);
    }
    std::vector<std::u16string> keys;
    // Each name has its own terminator and an empty name ends the list, so an empty section gives
    // no keys.
    for (const WCHAR* k = buf.data(); *k; k += lstrlenW(k) + 1) keys.push_back(k);
    return keys;
}

// The fields of a value as the driver splits them: at commas, empty fields
// skipped.
std::vector<std::u16string> Fields(const std::u16string& value) {
    std::vector<std::u16string> out;
    size_t at = 0;
    while (at < value.size()) {
        size_t end = value.find(u',', at);
        if (end == std::u16string::npos) end = value.size();
        // Skipping an empty field moves the later ones down: "5,,7" puts 7 at index 1, not 2.
        if (end > at) out.push_back(value.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Index 10 is the face and 11 the text. Their limits equal those HOST_WatermarkAdd enforces, so a
// change to one must be made in both.
bool Readable(const std::vector<std::u16string>& f) {
    return f.size() >= 12 && !f[10].empty() && f[10].size() <= 32 && !f[11].empty() && f[11].size() <= 50;
}

std::string Narrow(const std::u16string& s) { return PLAT_Narrow(s.c_str()); }

bool ParseInt(const std::string& s, long lo, long hi, long* out) {
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "12pt" fails on *end. Empty input
    // needs its own test, since there *end is already the terminator.
    if (s.empty() || !end || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// "A,B" or "A,B,C" as integers within [lo, hi].
bool ParseInts(const std::string& s, size_t n, long lo, long hi, long* out) {
    size_t at = 0;
    for (size_t i = 0; i < n; i++) {
        // The last number takes the whole remainder: with n = 2, "1,2,3" hands "2,3" to ParseInt,
        // which refuses it.
        size_t end = i + 1 < n ? s.find(',', at) : s.size();
        if (end == std::string::npos) return false;
        if (!ParseInt(s.substr(at, end - at), lo, hi, &out[i])) return false;
        at = end + 1;
    }
    return true;
}

}  // namespace

BOOL HOST_WatermarkAdd(const std::string& printer, const HOSTWATERMARK& wm, int* number, HOSTERROR* error) {
    std::u16string text = PLAT_Widen(wm.text.c_str()), face = PLAT_Widen(wm.face.c_str());
    // A comma would split the text into extra fields, and an empty text would be skipped by
    // Fields, leaving only eleven.
    if (text.empty() || text.size() > 50 || text.find(u',') != std::u16string::npos)
        return HOST_Fail(error, HOSTEXIT_USAGE, "the watermark text must be 1 to 50 characters without commas");
    if (face.empty() || face.size() > 32 || face.find(u',') != std::u16string::npos)
        return HOST_Fail(error, HOSTEXIT_USAGE, "the face name must be 1 to 32 characters without commas");
    std::u16string ini;
    if (!IniOf(printer, &ini, error)) return FALSE;
    std::vector<std::u16string> keys = Keys(ini);
    // Unreadable values occupy a key but get no number: three keys with one unreadable value make
    // the new watermark number 3.
    int readable = 0;
    for (const std::u16string& k : keys) {
        WCHAR value[400] = {};
        GetPrivateProfileStringW(kSection, k.c_str(), u"", value, 400, ini.c_str());
        if (Readable(Fields(value))) readable++;
    }
    // A key name no other value has.
    std::u16string key;
    // With three keys the search tries Watermark4 first, then Watermark5 if that is taken. Keys of
    // unreadable values count as taken too, and case is ignored as in INI lookups, because writing
    // to an existing key would replace its value.
    for (size_t n = keys.size() + 1;; n++) {
        key = PLAT_Widen(("Watermark" + std::to_string(n)).c_str());
        bool taken = false;
        for (const std::u16string& k : keys) taken = taken || lstrcmpiW(k.c_str(), key.c_str()) == 0;
        if (!taken) break;
    }
    char fields[160];
    // HOST_WatermarkList reads these back by index: offset at 0 and 1, colour at 3 to 5, angle in
    // tenths of a degree at 6 (45 is stored as 450), size at 9. The trailing comma leads on to the
    // face.
    std::snprintf(fields, sizeof fields, "%ld,%ld,0,%ld,%ld,%ld,%ld,%d,%d,%ld,", wm.x, wm.y, wm.hue, wm.saturation,
                  wm.lightness, wm.angle * 10, wm.bold ? 700 : 400, wm.italic ? 255 : 0, wm.size);
    std::u16string value = PLAT_Widen(fields) + face + u"," + text;
    if (!WritePrivateProfileStringW(kSection, key.c_str(), value.c_str(), ini.c_str()))
        return HOST_Fail(error, HOSTEXIT_OUTPUT, "cannot write the watermark into " + Narrow(ini));
    *number = readable + 1;
    return TRUE;
}

BOOL HOST_WatermarkList(const std::string& printer, std::vector<std::string>* lines, HOSTERROR* error) {
    std::u16string ini;
    if (!IniOf(printer, &ini, error)) return FALSE;
    int number = 0;
    for (const std::u16string& k : Keys(ini)) {
        WCHAR value[400] = {};
        GetPrivateProfileStringW(kSection, k.c_str(), u"", value, 400, ini.c_str());
        std::vector<std::u16string> f = Fields(value);
        if (!Readable(f)) continue;
        char line[256];
        long angle = std::strtol(Narrow(f[6]).c_str(), nullptr, 10);
        std::snprintf(line, sizeof line, "%d: \"%s\" in %s %s pt, angle %ld.%ld, colour %s,%s,%s, offset %s,%s",
                      ++number, Narrow(f[11]).c_str(), Narrow(f[10]).c_str(), Narrow(f[9]).c_str(), angle / 10,
                      (angle < 0 ? -angle : angle) % 10, Narrow(f[3]).c_str(), Narrow(f[4]).c_str(),
                      Narrow(f[5]).c_str(), Narrow(f[0]).c_str(), Narrow(f[1]).c_str());
        lines->push_back(line);
    }
    return TRUE;
}

// Arguments are taken left to right, so a repeated option's last value wins. Fields without an
// option keep what the caller put in wm, and those set before a bad argument stay changed.
BOOL HOST_ParseWatermark(const std::vector<std::string>& args, HOSTWATERMARK* wm, HOSTERROR* error) {
    bool haveText = false;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        const bool more = i + 1 < args.size();
        long v[3];
        if (a == "--face" && more) {
            wm->face = args[++i];
        } else if (a == "--size" && more) {
            if (!ParseInt(args[++i], 1, 999, v)) return HOST_Fail(error, HOSTEXIT_USAGE, "bad size '" + args[i] + "'");
            wm->size = v[0];
        } else if (a == "--angle" && more) {
            if (!ParseInt(args[++i], 0, 359, v))
                return HOST_Fail(error, HOSTEXIT_USAGE, "bad angle '" + args[i] + "' (0 to 359 degrees)");
            wm->angle = v[0];
        } else if (a == "--color" && more) {
            // ParseInts applies the hue's range to all three numbers and the extra tests narrow
            // the last two, so "120,60,0" parses but is refused for its 60.
            if (!ParseInts(args[++i], 3, -360, 360, v) || v[1] < -50 || v[1] > 50 || v[2] < -50 || v[2] > 50)
                return HOST_Fail(error, HOSTEXIT_USAGE,
                                 "bad colour '" + args[i] + "' (HUE,SATURATION,LIGHTNESS; the last two -50 to 50)");
            wm->hue = v[0];
            wm->saturation = v[1];
            wm->lightness = v[2];
        } else if (a == "--offset" && more) {
            if (!ParseInts(args[++i], 2, -100000, 100000, v))
                return HOST_Fail(error, HOSTEXIT_USAGE, "bad offset '" + args[i] + "' (X,Y in 1/720 inch)");
            wm->x = v[0];
            wm->y = v[1];
        } else if (a == "--bold") {
            wm->bold = true;
        } else if (a == "--italic") {
            wm->italic = true;
        } else if ((a.empty() || a[0] != '-') && !haveText) {
            // An empty argument counts as the text here and is refused later by HOST_WatermarkAdd.
            // A second text ends in the error below.
            wm->text = a;
            haveText = true;
        } else {
            return HOST_Fail(error, HOSTEXIT_USAGE, "unexpected argument '" + a + "'");
        }
    }
    if (!haveText) return HOST_Fail(error, HOSTEXIT_USAGE, "watermark add needs a text");
    return TRUE;
}
