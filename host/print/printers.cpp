// The installed printers: listing them, and deleting one as the spooler does.
// The spooler keeps every printer in WIN.INI's [devices] section, which is
// where the list comes from.
#include <algorithm>
#include <filesystem>
#include <set>

#include "hostjob.h"
#include "plat.h"
#include "platspool.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPrinterEventDelete = 4;  // PRINTER_EVENT_DELETE

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names stay whole. The
// results serve as keys for comparing, not for opening files.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }

// What a description brought into the driver directory: itself, its
// included files and its plug-in.
std::vector<std::string> DriverFiles(const std::string& description) {
    std::vector<std::string> files = {description, HOST_PlugInPath(description)};
    for (const std::string& f : HOST_IncludedFiles(description)) files.push_back(f);
    return files;
}

// The keys of [devices]: the printers' names.
std::vector<std::u16string> DeviceNames() {
    std::vector<char16_t> buf(4096);
    DWORD n = 0;
    for (;;) {
        // With no key name the call returns every key, each ended by a null, with one more null
        // after the last.
        n = GetProfileStringW(u"devices", nullptr, u"", buf.data(), (DWORD)buf.size());
        // A list that was cut short returns the buffer size less 2, so a smaller count means that
        // it fitted. Otherwise the buffer doubles from 4096, up to 4194304 characters, where the
        // loop takes what it has.
        if (n < buf.size() - 2 || buf.size() >= (1u << 22)) break;
        buf.assign(buf.size() * 2, 0);
    }
    std::vector<std::u16string> names;
    // For "Ink", null, "Lab", null, n is 8: the names start at 0 and 4, and the loop stops at 8.
    for (DWORD at = 0; at < n && buf[at];) {
        std::u16string name(buf.data() + at);
        at += (DWORD)name.size() + 1;
        names.push_back(name);
    }
    return names;
}

// A printer's information at a level, in a buffer of the size it asks for.
template <typename Get>
std::vector<BYTE> Info(Get get) {
    // The first call has no buffer and is expected to fail; it only fills in the size. An empty
    // result means that there was nothing to get or that the second call failed, so callers test
    // for it before casting.
    DWORD needed = 0;
    get(nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    if (!needed || !get(buf.data(), needed, &needed)) buf.clear();
    return buf;
}

std::string Narrow(LPCWSTR s) { return s ? PLAT_Narrow(s) : std::string(); }

std::vector<BYTE> PrinterInfo2(HANDLE h) {
    return Info([&](BYTE* b, DWORD cb, DWORD* n) { return GetPrinterW(h, 2, b, cb, n); });
}

// False only when the printer cannot be opened. If a query fails after that, its fields stay empty
// and the printer is still listed.
bool Describe(const std::u16string& name, HOSTPRINTERINFO* out) {
    HANDLE h = 0;
    if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h, nullptr)) return false;
    out->name = PLAT_Narrow(name.c_str());
    std::vector<BYTE> p = PrinterInfo2(h);
    if (!p.empty()) {
        // The strings of this structure lie in the same buffer, so they are copied out while p is
        // alive.
        const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(p.data());
        out->driver = Narrow(info->pDriverName);
        out->port = Narrow(info->pPortName);
    }
    std::vector<BYTE> d =
        Info([&](BYTE* b, DWORD cb, DWORD* n) { return GetPrinterDriverW(h, nullptr, 2, b, cb, n); });
    if (!d.empty()) {
        const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(d.data());
        if (info->pDataFile && *info->pDataFile) out->description = PLAT_MapPath(info->pDataFile);
    }
    ClosePrinter(h);
    return true;
}

// The printer's INI file: its description's name with ".INI", in the
// Windows directory (native path).
std::string IniFileOf(const std::string& description) {
    char16_t dir[260] = {};
    if (!GetWindowsDirectoryW(dir, 260)) return "";
    // "/x/laser.ppd" gives "LASER.INI" only up to case, as "laser.INI"; the folder and the
    // extension play no part, so descriptions that differ just in those share one INI file.
    std::string stem = fs::path(description).stem().string();
    std::u16string path = std::u16string(dir) + u"\\" + PLAT_Widen((stem + ".INI").c_str());
    return PLAT_MapPath(path.c_str());
}

// The stored configuration beside a description: its last three
// characters replaced by "bdd".
std::string CacheFileOf(const std::string& description) {
    // "laser.ppd" gives "laser.bdd". A description too short to cut gives "", which FileExists and
    // RemoveFile take as no file.
    return description.size() < 3 ? "" : description.substr(0, description.size() - 3) + "bdd";
}

// Files are matched ignoring case, as on Windows.
bool FileExists(const std::string& path) {
    std::u16string w = PLAT_Widen(path.c_str());
    return !path.empty() && GetFileAttributesW(w.c_str()) != 0xFFFFFFFFu;
}

bool RemoveFile(const std::string& path) {
    // False for a file that was not there as well, so the report names only files that were really
    // deleted.
    std::u16string w = PLAT_Widen(path.c_str());
    return !path.empty() && DeleteFileW(w.c_str());
}

}  // namespace

std::string HOST_PrinterPort(HANDLE hPrinter) {
    std::vector<BYTE> p = PrinterInfo2(hPrinter);
    return p.empty() ? "" : Narrow(reinterpret_cast<const PRINTER_INFO_2W*>(p.data())->pPortName);
}

std::vector<HOSTPRINTERINFO> HOST_ListPrinters() {
    std::vector<HOSTPRINTERINFO> out;
    for (const std::u16string& name : DeviceNames()) {
        HOSTPRINTERINFO info;
        if (Describe(name, &info)) out.push_back(info);
    }
    return out;
}

BOOL HOST_RemovePrinter(const std::string& printer, std::vector<std::string>* report, HOSTERROR* error) {
    std::u16string name = PLAT_Widen(printer.c_str());
    // Read before the deletion, since the printer can no longer be asked for its description
    // afterwards.
    HOSTPRINTERINFO gone;
    if (name.empty() || !Describe(name, &gone)) return HOST_Fail(error, HOSTEXIT_PRINTER, "no printer named " + printer);

    HANDLE h = 0;
    HOSTIFC ifc;
    if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h, nullptr))
        return HOST_Fail(error, HOSTEXIT_PRINTER, "no printer named " + printer);
    // The interface is loaded through the printer's handle, so this has to happen while the
    // printer is still installed.
    BOOL loaded = HOST_LoadIfc(h, &ifc, error);
    ClosePrinter(h);
    if (!loaded) return FALSE;
    // The driver is told first and may refuse; the printer and its files are then still untouched.
    BOOL told = ifc.DrvPrinterEvent(const_cast<LPWSTR>(name.c_str()), kPrinterEventDelete, 0, 0);
    HOST_FreeIfc(&ifc);
    if (!told) return HOST_Fail(error, HOSTEXIT_FAILED, "the printer interface refused to delete " + printer);
    if (!PLAT_DeletePrinter(name.c_str()))
        return HOST_Fail(error, HOSTEXIT_FAILED, "cannot delete the printer " + printer);
    report->push_back("deleted printer " + printer + " with its printer data and stored defaults");

    // What the printers that stay still use.
    std::set<std::string> inUse, iniInUse;
    std::string user;
    // The list is read after the deletion. Were the printer still in it, all its own files would
    // count as in use and none would be removed.
    for (const HOSTPRINTERINFO& other : HOST_ListPrinters()) {
        if (other.description.empty()) continue;
        bool shares = false;
        for (const std::string& f : DriverFiles(other.description)) {
            // True when the other printer uses the deleted one's description, as its own or as an
            // included file. The first such printer is named in the report.
            shares |= Lower(FileName(f)) == Lower(FileName(gone.description));
            inUse.insert(Lower(FileName(f)));
        }
        inUse.insert(Lower(FileName(CacheFileOf(other.description))));
        // INI files are compared by full path and apart from the driver files, which are compared
        // by name alone.
        iniInUse.insert(Lower(IniFileOf(other.description)));
        if (shares && user.empty()) user = other.name;
    }
    if (gone.description.empty()) return TRUE;

    const std::string ini = IniFileOf(gone.description);
    if (!iniInUse.count(Lower(ini)) && RemoveFile(ini)) report->push_back("removed " + ini);

    std::vector<std::string> files = DriverFiles(gone.description);
    files.push_back(CacheFileOf(gone.description));
    std::vector<std::string> removed, kept;
    for (const std::string& f : files) {
        // Missing files are passed over, so neither list names a plug-in or stored configuration
        // that never existed. A file listed twice is also skipped once it has been removed.
        if (!FileExists(f)) continue;
        if (inUse.count(Lower(FileName(f)))) kept.push_back(FileName(f));
        else if (RemoveFile(f)) removed.push_back(FileName(f));
    }
    auto joined = [](const std::vector<std::string>& v) {
        std::string s;
        for (const std::string& f : v) s += (s.empty() ? "" : ", ") + f;
        return s;
    };
    if (!removed.empty()) report->push_back("removed the driver files " + joined(removed));
    // Files can be kept with no printer to name: if another description shares only an included
    // file, that file is in use but shares stayed false.
    if (!kept.empty())
        report->push_back("kept the driver files " + joined(kept) + (user.empty() ? "" : " (used by " + user + ")"));
    return TRUE;
}
