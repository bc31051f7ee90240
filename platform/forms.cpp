// The spooler's forms database, shared by all printers. A form's paper id
// is its 1-based position in the list, so the built-in forms stand at their
// Windows paper-id positions; added forms follow in the order they were
// added and are kept in a file under the root, so that other processes see
// them.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "filewhole.h"
#include "plat.h"
#include "platforms.h"

namespace {

// Serves one numbered list of forms: the fixed table first, then the added ones, held in Database
// and mirrored in a text file. EnumFormsW and AddFormW take g_lock, call refresh to pick up what
// another process wrote, and then walk the list through totalForms and formAt, which hide where
// the table ends. AddFormW appends to the list and rewrites the whole file through writeFile. Both
// calls log their arguments and outcome, refused calls included. The PLAT_ functions at the end
// read or clear that log, or drop the remembered forms with or without their file.
struct BuiltinForm {
    const char16_t* name;
    LONG cx;  // 1/1000 mm
    LONG cy;
};

// Positions 1..118, in paper-id order. Positions 48 and 49 are reserved ids
// that still occupy a place in the list.
const BuiltinForm kBuiltin[] = {
    {u"Letter", 215900, 279400},                        // 1
    {u"Letter Small", 215900, 279400},                  // 2
    {u"Tabloid", 279400, 431800},                       // 3
    {u"Ledger", 431800, 279400},                        // 4
    {u"Legal", 215900, 355600},                         // 5
    {u"Statement", 139700, 215900},                     // 6
    {u"Executive", 184150, 266700},                     // 7
    {u"A3", 297000, 420000},                            // 8
    {u"A4", 210000, 297000},                            // 9
    {u"A4 Small", 210000, 297000},                      // 10
    {u"A5", 148000, 210000},                            // 11
    {u"B4 (JIS)", 257000, 364000},                      // 12
    {u"B5 (JIS)", 182000, 257000},                      // 13
    {u"Folio", 215900, 330200},                         // 14
    {u"Quarto", 215000, 275000},                        // 15
    {u"10x14", 254000, 355600},                         // 16
    {u"11x17", 279400, 431800},                         // 17
    {u"Note", 215900, 279400},                          // 18
    {u"Envelope #9", 98425, 225425},                    // 19
    {u"Envelope #10", 104775, 241300},                  // 20
    {u"Envelope #11", 114300, 263525},                  // 21
    {u"Envelope #12", 120650, 279400},                  // 22
    {u"Envelope #14", 127000, 292100},                  // 23
    {u"C size sheet", 431800, 558800},                  // 24
    {u"D size sheet", 558800, 863600},                  // 25
    {u"E size sheet", 863600, 1117600},                 // 26
    {u"Envelope DL", 110000, 220000},                   // 27
    {u"Envelope C5", 162000, 229000},                   // 28
    {u"Envelope C3", 324000, 458000},                   // 29
    {u"Envelope C4", 229000, 324000},                   // 30
    {u"Envelope C6", 114000, 162000},                   // 31
    {u"Envelope C65", 114000, 229000},                  // 32
    {u"Envelope B4", 250000, 353000},                   // 33
    {u"Envelope B5", 176000, 250000},                   // 34
    {u"Envelope B6", 176000, 125000},                   // 35
    {u"Envelope", 110000, 230000},                      // 36
    {u"Envelope Monarch", 98425, 190500},               // 37
    {u"6 3/4 Envelope", 92075, 165100},                 // 38
    {u"US Std Fanfold", 377825, 279400},                // 39
    {u"German Std Fanfold", 215900, 304800},            // 40
    {u"German Legal Fanfold", 215900, 330200},          // 41
    {u"B4 (ISO)", 250000, 353000},                      // 42
    {u"Japanese Postcard", 100000, 148000},             // 43
    {u"9x11", 228600, 279400},                          // 44
    {u"10x11", 254000, 279400},                         // 45
    {u"15x11", 381000, 279400},                         // 46
    {u"Envelope Invite", 220000, 220000},               // 47
    {u"Reserved48", 1000, 1000},                        // 48
    {u"Reserved49", 1000, 1000},                        // 49
    {u"Letter Extra", 241300, 304800},                  // 50
    {u"Legal Extra", 241300, 381000},                   // 51
    {u"Tabloid Extra", 296926, 457200},                 // 52
    {u"A4 Extra", 235458, 322326},                      // 53
    {u"Letter Transverse", 210185, 279400},             // 54
    {u"A4 Transverse", 210000, 297000},                 // 55
    {u"Letter Extra Transverse", 235585, 304800},       // 56
    {u"Super A", 227000, 356000},                       // 57
    {u"Super B", 305000, 487000},                       // 58
    {u"Letter Plus", 215900, 322326},                   // 59
    {u"A4 Plus", 210000, 330000},                       // 60
    {u"A5 Transverse", 148000, 210000},                 // 61
    {u"B5 (JIS) Transverse", 182000, 257000},           // 62
    {u"A3 Extra", 322000, 445000},                      // 63
    {u"A5 Extra", 174000, 235000},                      // 64
    {u"B5 (ISO) Extra", 201000, 276000},                // 65
    {u"A2", 420000, 594000},                            // 66
    {u"A3 Transverse", 297000, 420000},                 // 67
    {u"A3 Extra Transverse", 322000, 445000},           // 68
    {u"Japanese Double Postcard", 200000, 148000},      // 69
    {u"A6", 105000, 148000},                            // 70
    {u"Japanese Envelope Kaku #2", 240000, 332000},     // 71
    {u"Japanese Envelope Kaku #3", 216000, 277000},     // 72
    {u"Japanese Envelope Chou #3", 120000, 235000},     // 73
    {u"Japanese Envelope Chou #4", 90000, 205000},      // 74
    {u"Letter Rotated", 279400, 215900},                // 75
    {u"A3 Rotated", 420000, 297000},                    // 76
    {u"A4 Rotated", 297000, 210000},                    // 77
    {u"A5 Rotated", 210000, 148000},                    // 78
    {u"B4 (JIS) Rotated", 364000, 257000},              // 79
    {u"B5 (JIS) Rotated", 257000, 182000},              // 80
    {u"Japanese Postcard Rotated", 148000, 100000},     // 81
    {u"Double Japan Postcard Rotated", 148000, 200000}, // 82
    {u"A6 Rotated", 148000, 105000},                    // 83
    {u"Japan Envelope Kaku #2 Rotated", 332000, 240000},// 84
    {u"Japan Envelope Kaku #3 Rotated", 277000, 216000},// 85
    {u"Japan Envelope Chou #3 Rotated", 235000, 120000},// 86
    {u"Japan Envelope Chou #4 Rotated", 205000, 90000}, // 87
    {u"B6 (JIS)", 128000, 182000},                      // 88
    {u"B6 (JIS) Rotated", 182000, 128000},              // 89
    {u"12x11", 304800, 279400},                         // 90
    {u"Japan Envelope You #4", 105000, 235000},         // 91
    {u"Japan Envelope You #4 Rotated", 235000, 105000}, // 92
    {u"PRC 16K", 146000, 215000},                       // 93
    {u"PRC 32K", 97000, 151000},                        // 94
    {u"PRC 32K(Big)", 97000, 151000},                   // 95
    {u"PRC Envelope #1", 102000, 165000},               // 96
    {u"PRC Envelope #2", 102000, 176000},               // 97
    {u"PRC Envelope #3", 125000, 176000},               // 98
    {u"PRC Envelope #4", 110000, 208000},               // 99
    {u"PRC Envelope #5", 110000, 220000},               // 100
    {u"PRC Envelope #6", 120000, 230000},               // 101
    {u"PRC Envelope #7", 160000, 230000},               // 102
    {u"PRC Envelope #8", 120000, 309000},               // 103
    {u"PRC Envelope #9", 229000, 324000},               // 104
    {u"PRC Envelope #10", 324000, 458000},              // 105
    {u"PRC 16K Rotated", 215000, 146000},               // 106
    {u"PRC 32K Rotated", 151000, 97000},                // 107
    {u"PRC 32K(Big) Rotated", 151000, 97000},           // 108
    {u"PRC Envelope #1 Rotated", 165000, 102000},       // 109
    {u"PRC Envelope #2 Rotated", 176000, 102000},       // 110
    {u"PRC Envelope #3 Rotated", 176000, 125000},       // 111
    {u"PRC Envelope #4 Rotated", 208000, 110000},       // 112
    {u"PRC Envelope #5 Rotated", 220000, 110000},       // 113
    {u"PRC Envelope #6 Rotated", 230000, 120000},       // 114
    {u"PRC Envelope #7 Rotated", 230000, 160000},       // 115
    {u"PRC Envelope #8 Rotated", 309000, 120000},       // 116
    {u"PRC Envelope #9 Rotated", 324000, 229000},       // 117
    {u"PRC Envelope #10 Rotated", 458000, 324000},      // 118
};
constexpr DWORD kBuiltinCount = sizeof(kBuiltin) / sizeof(kBuiltin[0]);
// A row dropped or inserted by mistake would shift the paper id of the forms behind it, the added
// ones included. The count catches that, but not two rows that changed places.
static_assert(kBuiltinCount == 118);

// One form from either source. formAt builds it from a table row on request, while added forms are
// stored like this.
struct Form {
    DWORD flags;
    std::u16string name;
    SIZEL size;
    RECTL area;
};

// The added forms as last read from (or written to) the file, and what the
// file looked like then, so that another process's additions are noticed.
struct Database {
    // While false, the next refresh takes the file's state anew, whatever the other fields say.
    bool loaded = false;
    std::string path;
    // Kept apart from seen, because without a file there is no stat to compare.
    bool existed = false;
    struct stat seen {};
    // In file order, so index 0 has paper id 119.
    std::vector<Form> added;
    // Oldest call first, at most kLogMax entries.
    std::vector<PLAT_FORMCALL> log;
};

// Guards the whole Database, log included. The helpers that take a Database expect the caller to
// hold it and must not lock it again, since a std::mutex is not recursive.
std::mutex g_lock;
Database& db() {
    // Never deleted, so the reference stays valid even for calls made while static objects are
    // being destroyed at exit.
    static auto* d = new Database();
    return *d;
}

constexpr size_t kLogMax = 1024;
// Written as the first line. readFile steps over it when present but does not insist on it; any
// other first line is read as a form.
constexpr const char* kHeader = "NARVOFORMS 1";

// Mapped afresh at each call, so that refresh can notice when the answer has changed.
std::string formsPath() { return PLAT_MapPathA("C:\\WINDOWS\\system32\\spool\\forms.db"); }

// WriteWhole renames a new file into place, which normally shows as another inode; size and
// modification time also catch a file changed in place.
bool sameStat(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// One line: flags cx cy left top right bottom, a tab, the name in UTF-8.
// Lines that do not read so are skipped.
void readFile(Database& d) {
    // Cleared before the open, so a file that cannot be read leaves no added forms rather than the
    // old ones.
    d.added.clear();
    std::ifstream in(d.path, std::ios::binary);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first) {
            first = false;
            if (line == kHeader) continue;
        }
        size_t tab = line.find('\t');
        // The first tab ends the numbers, and at least one byte of name must follow it.
        if (tab == std::string::npos || tab + 1 >= line.size()) continue;
        long long v[7];
        std::istringstream fields(line.substr(0, tab));
        bool ok = true;
        // After the first field that fails, ok skips the remaining reads and leaves those elements
        // unset, so v may be looked at only once ok is known to be true.
        for (auto& x : v) ok = ok && static_cast<bool>(fields >> x);
        if (!ok || (v[0] != FORM_USER && v[0] != FORM_PRINTER)) continue;
        bool inRange = true;
        // The fields are read wider than a LONG so that a value such as 3000000000 is recognised
        // and its line skipped, not cut to some other size.
        for (int i = 1; i < 7; i++) inRange = inRange && v[i] >= -2147483647ll - 1 && v[i] <= 2147483647ll;
        if (!inRange) continue;
        Form f{(DWORD)v[0], PLAT_Widen(line.substr(tab + 1).c_str()), {(LONG)v[1], (LONG)v[2]},
               {(LONG)v[3], (LONG)v[4], (LONG)v[5], (LONG)v[6]}};
        // A NUL byte right behind the tab ends the C string early, so the name can be empty
        // although the line was long enough.
        if (!f.name.empty()) d.added.push_back(f);
    }
}

// Reads the file again only when its path, existence or stat differs from what is remembered. It
// has to run before totalForms or formAt is used, since counts and paper ids depend on the added
// forms.
void refresh(Database& d) {
    std::string path = formsPath();
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (d.loaded && path == d.path && exists == d.existed && (!exists || sameStat(st, d.seen))) return;
    d.path = path;
    d.existed = exists;
    // This stat was taken before the read. If the file is replaced between the two, seen holds the
    // older state and the next refresh reads again.
    d.seen = st;
    d.loaded = true;
    if (exists)
        readFile(d);
    else
        d.added.clear();
}

// Written beside the file and renamed over it, so that a reader never sees
// half a database.
bool writeFile(Database& d) {
    // Works on d.path as refresh left it, so refresh must have run before.
    std::ostringstream out;
    out << kHeader << '\n';
    // A form of 100 by 200 mm that is printable to its edges gives, after its flags, 100000 200000
    // 0 0 100000 200000, then the tab and the name.
    for (const Form& f : d.added)
        out << f.flags << ' ' << f.size.cx << ' ' << f.size.cy << ' ' << f.area.left << ' ' << f.area.top << ' '
            << f.area.right << ' ' << f.area.bottom << '\t' << PLAT_Narrow(f.name.c_str()) << '\n';
    if (!platfile::WriteWhole(d.path, out.str())) return false;
    // Remembering the new stat keeps the next refresh from taking this write for another process's
    // change.
    struct stat st {};
    d.existed = ::stat(d.path.c_str(), &st) == 0;
    d.seen = st;
    return true;
}

// Also the highest paper id in use: 118 with no added forms, 120 with two.
DWORD totalForms(const Database& d) { return kBuiltinCount + (DWORD)d.added.size(); }

// The index is the paper id less one: 8 gives A4, whose id is 9, and 118 gives the first added
// form. It must be below totalForms.
Form formAt(const Database& d, DWORD i) {
    if (i < kBuiltinCount) {
        const BuiltinForm& b = kBuiltin[i];
        // Built-in forms have no margins; the imageable area is the whole sheet.
        return Form{FORM_BUILTIN, b.name, {b.cx, b.cy}, {0, 0, b.cx, b.cy}};
    }
    return d.added[i - kBuiltinCount];
}

// At 1024 entries the oldest makes room, so the log keeps the latest calls and stops growing.
void logCall(Database& d, PLAT_FORMCALL call) {
    if (d.log.size() >= kLogMax) d.log.erase(d.log.begin());
    d.log.push_back(std::move(call));
}

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

extern "C" {

// Level 1 only. The size probe as on Windows: a NULL or short buffer gives
// FALSE, ERROR_INSUFFICIENT_BUFFER and the size needed; the names are packed
// behind the records. Any non-zero printer handle names the shared database.
PLATAPI BOOL WINAPI EnumFormsW(HANDLE hPrinter, DWORD level, LPBYTE forms, DWORD cbBuf, LPDWORD needed,
                               LPDWORD returned) {
    std::lock_guard<std::mutex> l(g_lock);
    Database& d = db();
    // Starts out as a failed call and is filled in on the way, so that a refused call reaches the
    // log as well.
    PLAT_FORMCALL call{"EnumFormsW", hPrinter, level, FALSE, 0, cbBuf, 0, 0, 0, u"", {0, 0}, {0, 0, 0, 0}};
    BOOL result = FALSE;
    DWORD error = 0;
    // Cleared ahead of the checks, so that a caller sees no records after any failure.
    if (returned) *returned = 0;
    if (!hPrinter) {
        error = ERROR_INVALID_HANDLE;
    } else if (level != 1) {
        error = ERROR_INVALID_LEVEL;
    } else if (!needed || !returned) {
        error = ERROR_INVALID_PARAMETER;
    } else {
        refresh(d);
        DWORD n = totalForms(d);
        // Summed in 64 bits, so the comparison with cbBuf uses the full size.
        uint64_t need = (uint64_t)n * sizeof(FORM_INFO_1W);
        // Each name counts with its terminator: "A4" takes 3 characters, 6 bytes.
        for (DWORD i = 0; i < n; i++) need += (formAt(d, i).name.size() + 1) * sizeof(WCHAR);
        *needed = (DWORD)need;
        call.needed = (DWORD)need;
        // The size has been stored by now, so a probing caller gets it from the failing call. A
        // buffer of exactly that size is enough.
        if (!forms || cbBuf < need) {
            error = ERROR_INSUFFICIENT_BUFFER;
        } else {
            // Names start right behind the last record. The loop advances by the same lengths that
            // were summed above, under the same lock, so it ends exactly at the size reported.
            LPBYTE strings = forms + (size_t)n * sizeof(FORM_INFO_1W);
            for (DWORD i = 0; i < n; i++) {
                Form f = formAt(d, i);
                size_t bytes = (f.name.size() + 1) * sizeof(WCHAR);
                std::memcpy(strings, f.name.c_str(), bytes);
                // Built in a local and copied over as bytes, because a byte buffer need not be
                // aligned for the record.
                FORM_INFO_1W rec;
                rec.Flags = f.flags;
                // Points into the caller's own buffer, so the name lives as long as that buffer,
                // and a copy of the bytes made elsewhere still points back here.
                rec.pName = reinterpret_cast<LPWSTR>(strings);
                rec.Size = f.size;
                rec.ImageableArea = f.area;
                std::memcpy(forms + (size_t)i * sizeof(FORM_INFO_1W), &rec, sizeof rec);
                strings += bytes;
            }
            *returned = n;
            call.returned = n;
            result = TRUE;
        }
    }
    call.result = result;
    call.error = error;
    logCall(d, std::move(call));
    // The last error is set after the file work and the logging, which could otherwise overwrite
    // it.
    if (!result) return fail(error);
    SetLastError(NO_ERROR);
    return TRUE;
}

// Level 1 only. Adds a printer or user form at the end of the list; a name
// already in the database (compared ignoring case, built-in forms included)
// is refused with ERROR_FILE_EXISTS, so installing again adds nothing.
PLATAPI BOOL WINAPI AddFormW(HANDLE hPrinter, DWORD level, LPBYTE form) {
    std::lock_guard<std::mutex> l(g_lock);
    Database& d = db();
    PLAT_FORMCALL call{"AddFormW", hPrinter, level, FALSE, 0, 0, 0, 0, 0, u"", {0, 0}, {0, 0, 0, 0}};
    FORM_INFO_1W in{};
    // Read as a level 1 record before the level is checked, so that the log shows what was asked
    // for even when the call is refused.
    if (form) std::memcpy(&in, form, sizeof in);
    if (form) {
        call.flags = in.Flags;
        if (in.pName) call.name = in.pName;
        call.size = in.Size;
        call.area = in.ImageableArea;
    }
    DWORD error = 0;
    if (!hPrinter) {
        error = ERROR_INVALID_HANDLE;
    } else if (level != 1) {
        error = ERROR_INVALID_LEVEL;
    } else if (!form || !in.pName || !in.pName[0] || (in.Flags != FORM_USER && in.Flags != FORM_PRINTER)) {
        // readFile skips lines with an empty name or with other flags, so such a form would
        // disappear at the next read.
        error = ERROR_INVALID_PARAMETER;
    } else {
        for (const char16_t* p = in.pName; *p; p++)
            if (*p < 0x20) error = ERROR_INVALID_NAME;  // the file keeps one form per line
    }
    if (!error) {
        // Brings in forms added by other processes first: the name check must see them, and
        // writeFile, which writes the whole list, must carry them along.
        refresh(d);
        // Stops at the first match; "a4", for instance, is refused at i = 8.
        for (DWORD i = 0, n = totalForms(d); i < n && !error; i++)
            if (lstrcmpiW(formAt(d, i).name.c_str(), in.pName) == 0) error = ERROR_FILE_EXISTS;
    }
    if (!error) {
        // Appended, never inserted, so existing forms keep their paper ids. With one form added
        // before, the new one gets 120.
        d.added.push_back(Form{in.Flags, in.pName, in.Size, in.ImageableArea});
        if (!writeFile(d)) {
            // Memory has to agree with the file. Left in, the form would be listed here under an
            // id that other processes do not know.
            d.added.pop_back();
            error = ERROR_ACCESS_DENIED;
        }
    }
    call.result = error ? FALSE : TRUE;
    call.error = error;
    logCall(d, std::move(call));
    if (error) return fail(error);
    SetLastError(NO_ERROR);
    return TRUE;
}

}  // extern "C"

// Hands out a copy made under the lock, so the caller can go through it while other threads make
// calls.
PLATAPI std::vector<PLAT_FORMCALL> PLAT_FormsCallLog(void) {
    std::lock_guard<std::mutex> l(g_lock);
    return db().log;
}

// Empties the log alone; the forms and the remembered file state stay.
PLATAPI void PLAT_ClearFormsCallLog(void) {
    std::lock_guard<std::mutex> l(g_lock);
    db().log.clear();
}

// Back to the built-in list: the file, the added forms and the log all go.
PLATAPI void PLAT_ResetForms(void) {
    std::lock_guard<std::mutex> l(g_lock);
    Database& d = db();
    ::unlink(formsPath().c_str());
    d.loaded = false;
    d.added.clear();
    d.log.clear();
}

// Keeps the file and the log, so the next valid call reads the added forms back as a newly started
// process would.
PLATAPI void PLAT_UnloadForms(void) {
    std::lock_guard<std::mutex> l(g_lock);
    Database& d = db();
    d.loaded = false;
    d.added.clear();
}

// Takes no lock, since it reads nothing of the Database.
PLATAPI std::string PLAT_FormsFile(void) { return formsPath(); }
