// The printer's font substitution table as a plug-in's page shows and edits
// it: a session on the job's settings through the printer interface's font
// substitution API, the lists fetched, the changes made one by one and
// committed together.
#include <cstring>

#include "hostjob.h"
#include "plat.h"

namespace {

constexpr int kFaceChars = 32;  // a face name slot of the API
// Result codes of the API, and its list types and close modes.
constexpr LONG kOk = 0, kBadDevice = 12, kBadHost = 13, kNoSubstitute = 15;
constexpr DWORD kListCounts = 3, kListAll = 28;
constexpr DWORD kCommit = 0, kDiscard = 1;
// A plug-in's page works on the sheet's record, which carries the printer
// handle (the DEVMODE's private part at byte 224); the host's copy of the
// settings is given it the same way, so that a commit reaches the printer's
// data.
constexpr size_t kPrinterHandleOffset = 224;

std::string Narrow(const WCHAR* s) { return PLAT_Narrow(s); }

struct Session {
    const HOSTIFC* ifc;
    void* dm;
    bool open = false;
    ~Session() {
        if (open) ifc->DDICloseFontSubstitutions(dm, kDiscard);
    }
};

}  // namespace

BOOL HOST_ParseFontChange(const std::string& text, HOSTFONTCHANGE* out, HOSTERROR* error) {
    size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
        return HOST_Fail(error, HOSTEXIT_USAGE, "a font change is FAMILY=FACE (FAMILY= for none), not '" + text + "'");
    out->family = text.substr(0, eq);
    out->face = text.substr(eq + 1);
    return TRUE;
}

BOOL HOST_FontSubstitutions(const std::string& printer, const std::vector<HOSTFONTCHANGE>& changes,
                            HOSTFONTS* out, HOSTERROR* error) {
    *out = HOSTFONTS{};
    std::u16string name = PLAT_Widen(printer.c_str());
    HANDLE h = 0;
    if (name.empty() || !OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h, nullptr))
        return HOST_Fail(error, HOSTEXIT_PRINTER, "no printer named " + printer);
    struct PrinterGuard {
        HANDLE h;
        ~PrinterGuard() { ClosePrinter(h); }
    } printerGuard{h};
    HOSTIFC ifc;
    if (!HOST_LoadIfc(h, &ifc, error)) return FALSE;
    struct IfcGuard {
        HOSTIFC* ifc;
        ~IfcGuard() { HOST_FreeIfc(ifc); }
    } ifcGuard{&ifc};
    std::vector<BYTE> dm = HOST_JobDevmode(&ifc, h, printer, error);
    if (dm.empty()) return FALSE;
    std::memcpy(dm.data() + kPrinterHandleOffset, &h, sizeof h);

    Session session{&ifc, dm.data()};
    LONG code = ifc.DDIOpenFontSubstitutions(dm.data());
    if (code != kOk)
        return HOST_Fail(error, HOSTEXIT_FAILED,
                         "printer " + printer + " has no font substitution table (code " + std::to_string(code) +
                             ": no printer faces, no TrueType families, or font substitution is suppressed)");
    session.open = true;
    SHORT hosts = 0, devices = 0;
    code = ifc.DDIGetSubstitutionFontList(dm.data(), kListCounts, nullptr, &devices, nullptr, &hosts, nullptr);
    std::vector<WCHAR> hostNames((size_t)(hosts > 0 ? hosts : 0) * kFaceChars);
    std::vector<WCHAR> deviceNames((size_t)(devices > 0 ? devices : 0) * kFaceChars);
    std::vector<INT> indices((size_t)(hosts > 0 ? hosts : 0));
    if (code == kOk)
        code = ifc.DDIGetSubstitutionFontList(dm.data(), kListAll, deviceNames.data(), nullptr, hostNames.data(),
                                              nullptr, indices.data());
    if (code != kOk)
        return HOST_Fail(error, HOSTEXIT_FAILED, "the font substitution lists cannot be read (code " +
                                                     std::to_string(code) + ")");

    for (const HOSTFONTCHANGE& c : changes) {
        std::u16string family = PLAT_Widen(c.family.c_str()), face = PLAT_Widen(c.face.c_str());
        code = ifc.DDISetSubstitutionFont(dm.data(), family.c_str(), face.empty() ? nullptr : face.c_str());
        if (code == kBadHost) return HOST_Fail(error, HOSTEXIT_USAGE, "no TrueType family named " + c.family);
        if (code == kBadDevice)
            return HOST_Fail(error, HOSTEXIT_USAGE, "printer " + printer + " has no face named " + c.face);
        if (code != kOk)
            return HOST_Fail(error, HOSTEXIT_FAILED, "the substitute of " + c.family + " cannot be set (code " +
                                                         std::to_string(code) + ")");
    }

    for (SHORT i = 0; i < devices; i++) out->faces.push_back(Narrow(&deviceNames[(size_t)i * kFaceChars]));
    for (SHORT i = 0; i < hosts; i++) {
        const WCHAR* family = &hostNames[(size_t)i * kFaceChars];
        WCHAR face[kFaceChars] = {0};
        code = ifc.DDIGetSubstitutionFont(dm.data(), family, face);
        out->rows.push_back({Narrow(family), code == kOk ? Narrow(face) : std::string()});
        if (code != kOk && code != kNoSubstitute)
            return HOST_Fail(error, HOSTEXIT_FAILED, "the substitute of " + Narrow(family) + " cannot be read");
    }
    code = ifc.DDICloseFontSubstitutions(dm.data(), changes.empty() ? kDiscard : kCommit);
    session.open = false;
    if (code != kOk)
        return HOST_Fail(error, HOSTEXIT_FAILED, "the font substitutions cannot be stored (code " +
                                                     std::to_string(code) + ")");
    return TRUE;
}
