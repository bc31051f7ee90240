// Installing a printer as the spooler does: the driver's files go into the
// driver directory, the driver and the queue are created, and the printer
// interface library is told that the printer is new (PRINTER_EVENT_INITIALIZE),
// which makes it store the printer's default DEVMODE and the compiled
// configuration.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "hostjob.h"
#include "plat.h"
#include "platspool.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPrinterEventInitialize = 3;  // PRINTER_EVENT_INITIALIZE
constexpr DWORD kPrinterAllAccess = 0xF000Cu;
constexpr WORD kDevmodeMarker = 548;         // the private part's size word at byte 220

// *ok tells whether the file could be opened, so an empty file (true) differs from a missing one
// (false), though both give empty text.
std::string ReadText(const std::string& path, bool* ok) {
    std::ifstream f(path, std::ios::binary);
    *ok = (bool)f;
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The value after "*KEYWORD:" on a description line, without quotes.
bool KeywordValue(const std::string& line, const char* keyword, std::string* value) {
    // The keyword must start in the first column, with the same case and the colon directly after
    // it. When the line does not match, *value is left alone.
    std::string key = std::string("*") + keyword + ":";
    if (line.compare(0, key.size(), key) != 0) return false;
    std::string v = line.substr(key.size());
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.erase(0, 1);
    while (!v.empty() && (v.back() == '\r' || v.back() == ' ' || v.back() == '\t')) v.pop_back();
    // The trimming has to come first, since a carriage return after the closing quote would hide
    // it. One pair is removed; a lone quote stays.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    *value = v;
    return true;
}

// Splits at line feeds only, so lines of a file with CR LF endings keep their carriage return,
// which KeywordValue trims from values.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// The file part of a Windows or native path.
std::string FilePart(const std::string& path) {
    // Both separators count, because an "Include:" line may hold a Windows path:
    // "C:\drivers\common.inc" gives "common.inc".
    size_t s = path.find_last_of("\\/");
    return s == std::string::npos ? path : path.substr(s + 1);
}

// The plug-in's name: the description's with "DLL" for its last three
// characters, as the driver looks for it.
std::string PlugInName(const std::string& descriptionFile) {
    // The cut goes by length, not by the dot: "sample.pdd" becomes "sample.DLL". A name shorter
    // than three characters has nothing to replace and gets "DLL" appended.
    if (descriptionFile.size() < 3) return descriptionFile + "DLL";
    return descriptionFile.substr(0, descriptionFile.size() - 3) + "DLL";
}

// The driver directory of this environment (a Windows path, "\3" included).
std::u16string DriverDirectory() {
    // The first call only asks for the size, in bytes; half of it plus one is enough characters
    // with a terminator to spare. If either call fails, the fixed path below is used.
    DWORD needed = 0;
    GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed);
    std::u16string dir(needed / 2 + 1, u'\0');
    if (!needed || !GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir.data()),
                                               (DWORD)(dir.size() * 2), &needed))
        return u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";
    // Drops the terminator and the unused rest, so that "\3" is appended to the path itself and
    // not behind null characters.
    dir.resize(std::char_traits<char16_t>::length(dir.c_str()));
    return dir + u"\\3";
}

bool CopyInto(const std::string& from, const std::string& toDir, std::string* copied) {
    std::error_code ec;
    std::string to = toDir + "/" + FilePart(from);
    // A description installed from the driver directory itself would be copied onto itself, which
    // copy_file reports as an error. Here it counts as copied.
    if (fs::exists(to, ec) && fs::equivalent(from, to, ec)) {
        *copied = to;
        return true;
    }
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    *copied = to;
    return !ec;
}

// The printer's stored DEVMODE has the driver's private part.
bool HasDefaultDevmode(HANDLE h) {
    DWORD needed = 0;
    // This call is expected to fail for lack of a buffer; what matters is the size it leaves in
    // needed.
    GetPrinterW(h, 2, nullptr, 0, &needed);
    if (!needed) return false;
    std::vector<BYTE> buf(needed);
    if (!GetPrinterW(h, 2, buf.data(), needed, &needed)) return false;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
    if (!info->pDevMode) return false;
    const auto* dm = reinterpret_cast<const BYTE*>(info->pDevMode);
    // The marker takes bytes 220 and 221, so the public and private parts together must reach 222
    // bytes. A bare 220-byte DEVMODE with no extra bytes stops here, before the read would pass
    // its end.
    if ((DWORD)info->pDevMode->dmSize + info->pDevMode->dmDriverExtra < 222) return false;
    WORD marker;
    std::memcpy(&marker, dm + 220, 2);
    return marker == kDevmodeMarker;
}

bool HasPrinterData(HANDLE h, const char16_t* name) {
    DWORD type = 0, needed = 0;
    // Asks for the size without giving a buffer, so ERROR_MORE_DATA is the usual answer for a
    // value that exists. A value of zero bytes counts as absent.
    DWORD rc = GetPrinterDataW(h, const_cast<LPWSTR>(name), &type, nullptr, 0, &needed);
    return (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) && needed > 0;
}

}  // namespace

std::vector<std::string> HOST_IncludedFiles(const std::string& descriptionPath) {
    // The driver reads an included file by the path its "Include:" line
    // gives, which is the driver directory; beside the description it is
    // found by its file part. Included files may include further ones.
    std::vector<std::string> found;
    // The files still to be scanned. Each newly found file joins this list and the result once, so
    // the loop ends even when files include each other: if a includes b and b includes a, the
    // second sight of a is dropped as known.
    std::vector<std::string> pending = {descriptionPath};
    const fs::path folder =
        fs::path(descriptionPath).parent_path().empty() ? fs::path(".") : fs::path(descriptionPath).parent_path();
    std::error_code ec;
    while (!pending.empty()) {
        std::string file = pending.back();
        pending.pop_back();
        bool readable = false;
        std::string text = ReadText(file, &readable);
        if (!readable) continue;
        for (const std::string& line : Lines(text)) {
            std::string v;
            if (!KeywordValue(line, "Include", &v)) continue;
            // Nested includes are also looked for in the description's own folder, whatever folder
            // their line names.
            std::string p = (folder / FilePart(v)).string();
            // The description itself is skipped, so a file that includes it back does not put it
            // in the list.
            if (!fs::is_regular_file(p, ec) || fs::equivalent(p, descriptionPath, ec)) continue;
            bool known = false;
            // Compares the files themselves and not their spelling, so two names for one file
            // count once.
            for (const std::string& f : found) known = known || fs::equivalent(f, p, ec);
            if (known) continue;
            found.push_back(p);
            pending.push_back(p);
        }
    }
    return found;
}

// A bare file name has no parent, so "." stands in for it: "sample.pdd" gives "./sample.DLL".
std::string HOST_PlugInPath(const std::string& descriptionPath) {
    const fs::path source(descriptionPath);
    const fs::path folder = source.parent_path().empty() ? fs::path(".") : source.parent_path();
    return (folder / PlugInName(source.filename().string())).string();
}

// A null error is allowed and drops the message. Anything already in the error is replaced, so the
// last failure recorded wins.
BOOL HOST_Fail(HOSTERROR* error, int code, const std::string& message) {
    if (error) {
        error->code = code;
        error->message = message;
    }
    return FALSE;
}

// The first "Product:" line decides. A file that cannot be read gives the same empty answer as one
// without such a line.
std::string HOST_DescriptionModel(const std::string& descriptionPath) {
    bool ok = false;
    std::string text = ReadText(descriptionPath, &ok);
    std::string model;
    for (const std::string& line : Lines(text))
        if (KeywordValue(line, "Product", &model)) return model;
    return "";
}

// An empty name is refused before the spooler is asked. The handle serves only as proof that the
// printer opens and is closed at once.
BOOL HOST_PrinterExists(const std::string& printer) {
    std::u16string name = PLAT_Widen(printer.c_str());
    HANDLE h = 0;
    if (name.empty() || !OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h, nullptr)) return FALSE;
    ClosePrinter(h);
    return TRUE;
}

// The inputs are checked before anything is written: name, port, description, model and plug-in.
// Then the files are copied, the printer is created and the printer interface initialises it. A
// failure after the creation deletes the printer again, but the copied files stay. report must not
// be null, as each finished step adds to it.
BOOL HOST_Install(const HOSTINSTALL& setup, std::vector<std::string>* report, HOSTERROR* error) {
    const std::string& pdd = setup.description;
    std::error_code ec;
    if (setup.printer.empty()) return HOST_Fail(error, HOSTEXIT_USAGE, "no printer name given");
    std::string portName;
    // HOST_InstallPort receives the error itself, so there is no message to add here.
    if (!HOST_InstallPort(setup.port, &portName, error)) return FALSE;
    if (!fs::is_regular_file(pdd, ec))
        return HOST_Fail(error, HOSTEXIT_DESCRIPTION, "printer description " + pdd + " not found");
    bool readable = false;
    std::string text = ReadText(pdd, &readable);
    if (!readable) return HOST_Fail(error, HOSTEXIT_DESCRIPTION, "printer description " + pdd + " cannot be read");
    std::string model;
    for (const std::string& line : Lines(text)) {
        std::string v;
        // An empty "Product:" line leaves model empty, so a later line can still supply the name.
        if (model.empty() && KeywordValue(line, "Product", &v)) model = v;
    }
    if (model.empty())
        return HOST_Fail(error, HOSTEXIT_DESCRIPTION, "printer description " + pdd + " names no model (Product:)");

    // The plug-in must be there and load, or no configuration ever loads.
    const fs::path source(pdd);
    const std::string plugIn = HOST_PlugInPath(pdd);
    if (!fs::is_regular_file(plugIn, ec))
        return HOST_Fail(error, HOSTEXIT_PLUGIN, "plug-in " + plugIn + " not found beside the description");
    {
        // The full path makes the loader take this very file instead of searching for a library of
        // that name. The load is only a trial, and the library is freed straight away.
        std::u16string w = PLAT_Widen(fs::absolute(plugIn, ec).string().c_str());
        HMODULE m = LoadLibraryW(w.c_str());
        if (!m) return HOST_Fail(error, HOSTEXIT_PLUGIN, "plug-in " + plugIn + " cannot be loaded");
        FreeLibrary(m);
    }

    const std::u16string driverDir = DriverDirectory();
    // The directory is needed in both forms: the native one for copying files, the Windows one for
    // the data file path given to the spooler below.
    const std::string nativeDir = PLAT_MapPath(driverDir.c_str());
    // The result is not tested here; if the folder could not be made, the first copy fails and
    // reports it.
    fs::create_directories(nativeDir, ec);
    std::vector<std::string> files = {pdd, plugIn};
    for (const std::string& inc : HOST_IncludedFiles(pdd)) files.push_back(inc);
    for (const std::string& f : files) {
        std::string copied;
        if (!CopyInto(f, nativeDir, &copied))
            return HOST_Fail(error, HOSTEXIT_FAILED, "cannot copy " + f + " into " + nativeDir);
        report->push_back("copied " + f + " to " + copied);
    }

    std::u16string printer = PLAT_Widen(setup.printer.c_str());
    std::u16string port = PLAT_Widen(portName.c_str());
    std::u16string driver = PLAT_Widen(model.c_str());
    std::u16string dataFile = driverDir + u"\\" + PLAT_Widen(source.filename().string().c_str());
    // The structure holds bare pointers into the four strings above, so they must stay alive and
    // unchanged until PLAT_InstallPrinterEx returns.
    PLAT_PRINTER_SETUP ps{};
    ps.printerName = printer.c_str();
    ps.portName = port.c_str();
    ps.driverName = driver.c_str();
    ps.dataFile = dataFile.c_str();
    if (!PLAT_InstallPrinterEx(&ps))
        return HOST_Fail(error, HOSTEXIT_FAILED, "cannot create the printer " + setup.printer);
    report->push_back("created printer " + setup.printer + " with driver \"" + model + "\" on port " +
                      PLAT_Narrow(port.c_str()));

    HOSTIFC ifc;
    // Without a printer handle HOST_LoadIfc takes the default library name. On failure it has
    // already filled the error, and only the new printer is left to undo.
    if (!HOST_LoadIfc(0, &ifc, error)) {
        PLAT_DeletePrinter(printer.c_str());
        return FALSE;
    }
    BOOL initialised = ifc.DrvPrinterEvent(const_cast<LPWSTR>(printer.c_str()), kPrinterEventInitialize, 0, 0);
    HOST_FreeIfc(&ifc);

    // The event's return value is not enough: the printer is opened again to see whether the
    // DEVMODE and the configuration were really stored. If it cannot be opened, both flags stay
    // false and the installation fails.
    HANDLE h = 0;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, kPrinterAllAccess};
    bool devmode = false, config = false;
    if (OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &h, &defaults)) {
        devmode = HasDefaultDevmode(h);
        config = HasPrinterData(h, u"BDD_Data");
        ClosePrinter(h);
    }
    if (!initialised || !devmode || !config) {
        PLAT_DeletePrinter(printer.c_str());
        if (!initialised || !devmode)
            return HOST_Fail(error, HOSTEXIT_PLUGIN,
                             "the printer interface could not build the default settings of " + setup.printer);
        // Reached only when the event succeeded and the DEVMODE is there but "BDD_Data" is not,
        // which is why the message and exit code point at the description and not at the plug-in.
        return HOST_Fail(error, HOSTEXIT_DESCRIPTION,
                         "printer description " + pdd + " could not be compiled (no configuration stored)");
    }
    report->push_back("initialised " + setup.printer + ": default DEVMODE and compiled configuration stored");
    return TRUE;
}

// ---- the printer interface library ------------------------------------------------------------

namespace {

// Looks up one entry and casts it to its own type by way of a plain function pointer. *missing
// keeps the first name not found, so later misses do not replace it.
template <typename T>
bool Entry(HMODULE m, const char* name, T* out, std::string* missing) {
    *out = reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(m, name)));
    if (!*out && missing->empty()) *missing = name;
    return *out != nullptr;
}

// The file part of the printer's configuration file (its printer interface
// library), or "" when it cannot be read.
std::u16string ConfigFileOf(HANDLE hPrinter) {
    // An empty answer, for no handle or a failed query, makes HOST_LoadIfc fall back to its
    // default name.
    if (!hPrinter) return u"";
    DWORD needed = 0;
    GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &needed);
    if (!needed) return u"";
    std::vector<BYTE> buf(needed);
    if (!GetPrinterDriverW(hPrinter, nullptr, 2, buf.data(), needed, &needed)) return u"";
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buf.data());
    if (!info->pConfigFile) return u"";
    // pConfigFile points to text that GetPrinterDriverW handed back with buf, so the path is
    // copied before buf goes out of scope.
    std::u16string path(info->pConfigFile);
    size_t s = path.find_last_of(u"\\/");
    return s == std::u16string::npos ? path : path.substr(s + 1);
}

}  // namespace

// On success the caller must release the library with HOST_FreeIfc, and the entries may be called
// only until then.
BOOL HOST_LoadIfc(HANDLE hPrinter, HOSTIFC* ifc, HOSTERROR* error) {
    std::u16string name = ConfigFileOf(hPrinter);
    if (name.empty()) name = u"NarvoIfc.dll";
    ifc->module = LoadLibraryW(name.c_str());
    if (!ifc->module)
        return HOST_Fail(error, HOSTEXIT_FAILED, "the printer interface library " + PLAT_Narrow(name.c_str()) +
                                                     " cannot be loaded");
    // The lookups run to the end even after a miss; the one test below covers them all, so a
    // caller never gets a partly filled table with TRUE.
    std::string missing;
    HMODULE m = ifc->module;
    Entry(m, "DrvDocumentPropertySheets", &ifc->DrvDocumentPropertySheets, &missing);
    Entry(m, "DrvConvertDevMode", &ifc->DrvConvertDevMode, &missing);
    Entry(m, "DrvPrinterEvent", &ifc->DrvPrinterEvent, &missing);
    Entry(m, "DDIGetDWord", &ifc->DDIGetDWord, &missing);
    Entry(m, "DDISetDWord", &ifc->DDISetDWord, &missing);
    Entry(m, "DDIGetKeywordNumOptions", &ifc->DDIGetKeywordNumOptions, &missing);
    Entry(m, "DDIGetKeywordDefaultOption", &ifc->DDIGetKeywordDefaultOption, &missing);
    Entry(m, "DDIGetKeywordOptionString", &ifc->DDIGetKeywordOptionString, &missing);
    Entry(m, "DDIGetKeywordOptionTranslation", &ifc->DDIGetKeywordOptionTranslation, &missing);
    Entry(m, "DDIOpenFontSubstitutions", &ifc->DDIOpenFontSubstitutions, &missing);
    Entry(m, "DDICloseFontSubstitutions", &ifc->DDICloseFontSubstitutions, &missing);
    Entry(m, "DDIGetSubstitutionFontList", &ifc->DDIGetSubstitutionFontList, &missing);
    Entry(m, "DDIGetSubstitutionFont", &ifc->DDIGetSubstitutionFont, &missing);
    Entry(m, "DDISetSubstitutionFont", &ifc->DDISetSubstitutionFont, &missing);
    if (!missing.empty()) {
        // Unloads the library and clears the entries already found, which would otherwise point
        // into unloaded code.
        HOST_FreeIfc(ifc);
        return HOST_Fail(error, HOSTEXIT_FAILED,
                         "the printer interface library " + PLAT_Narrow(name.c_str()) + " has no " + missing);
    }
    return TRUE;
}

// Resetting the whole structure leaves no stale entry behind and makes a second call harmless,
// since module is then 0.
void HOST_FreeIfc(HOSTIFC* ifc) {
    if (ifc->module) FreeLibrary(ifc->module);
    *ifc = HOSTIFC{};
}
