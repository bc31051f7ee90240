// The printer store on disk and the functions that install printers.
//
// root/spool/printers/<name>/printer     the printer's fields
// root/spool/printers/<name>/data/<value> one printer-data value each
// root/spool/drivers/<name>/driver       the driver's fields
// root/spool/driverdir                   the driver directory, when set
//
// Folder and file names are the case-folded names with unsafe bytes written
// as %XX. Every file is replaced whole through a rename, so a reader in
// another process sees either the old or the new content, never a mix.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "filewhole.h"
#include "platspool.h"
#include "printerstore.h"

namespace spool {
namespace {

// Stores printers, drivers and printer-data values as binary files, each starting with a four-byte
// magic that tells its kind. Printer and driver records are written as a Bag of tagged fields and
// read back through readBag, while values use a flatter layout. The loaders fill a local record
// and hand it over only once the file has parsed and the name inside it equals the requested one
// under FoldCase. The exported functions turn the caller's strings into records, save them through
// this layer and keep the win.ini entry in step.
const char kPrinterMagic[4] = {'N', 'S', 'P', '1'};
const char kDriverMagic[4] = {'N', 'S', 'D', '1'};
const char kValueMagic[4] = {'N', 'S', 'V', '1'};

std::string spoolDir() { return std::string(PLAT_GetRoot()) + "/spool"; }

// A name as one path component: case-folded UTF-8 with everything but
// letters, digits, space, '-', '_' and inner '.' escaped. Long names end in a
// hash so that they stay unique within the file-name limit.
std::string encodeName(const std::u16string& name) {
    // Folding comes before escaping, so spellings that differ only in case share one path: "BÜRO
    // 1" becomes "b%C3%BCro 1".
    std::string utf8 = PLAT_Narrow(FoldCase(name).c_str());
    std::string out;
    for (size_t i = 0; i < utf8.size(); i++) {
        unsigned char c = (unsigned char)utf8[i];
        // A leading dot is escaped, so ".." becomes "%2E." and cannot step up a folder. '/', '%'
        // and '#' are escaped too, so a name cannot add a path level or imitate an escape or the
        // hash suffix.
        bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_' ||
                    (c == '.' && i > 0);
        if (keep) {
            out += (char)c;
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    // An empty value name still needs a file of its own; without this the path would end at the
    // data folder itself.
    if (out.empty()) out = "%00";
    // The hash covers the whole escaped name, so names that share their first 160 characters still
    // get different suffixes. The result has 160 + 17 = 177 characters. The cut may split an
    // escape, which does not matter because names are read from inside the files and not decoded
    // from paths. Changing these numbers would orphan long-named entries already on disk.
    if (out.size() > 180) {
        uint64_t h = 1469598103934665603ull;
        for (unsigned char c : out) h = (h ^ c) * 1099511628211ull;
        char buf[20];
        std::snprintf(buf, sizeof buf, "#%016llx", (unsigned long long)h);
        out = out.substr(0, 160) + buf;
    }
    return out;
}

std::string printerDir(const std::u16string& name) { return spoolDir() + "/printers/" + encodeName(name); }
std::string driverDir(const std::u16string& name) { return spoolDir() + "/drivers/" + encodeName(name); }

// An empty file is a success with empty output. After a read error the output may hold part of the
// file, so it counts only when the result is true.
bool readWhole(const std::string& path, std::string* out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out->clear();
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal can interrupt the read before any data arrives; that is not an error, so the
        // read is repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out->append(buf, (size_t)n);
    }
    ::close(fd);
    return true;
}


// ---- field bags: magic, then (u32 tag length, tag, u32 length, bytes)* ----
void putU32(std::string* s, uint32_t v) {
    // Low byte first whatever the machine's byte order: 3 is written as 03 00 00 00.
    for (int i = 0; i < 4; i++) *s += (char)((v >> (8 * i)) & 0xFF);
}

bool getU32(const std::string& s, size_t* pos, uint32_t* v) {
    // The position is tested first because the unsigned subtraction would wrap if it lay beyond
    // the end.
    if (*pos > s.size() || s.size() - *pos < 4) return false;
    *v = 0;
    for (int i = 0; i < 4; i++) *v |= (uint32_t)(unsigned char)s[*pos + i] << (8 * i);
    *pos += 4;
    return true;
}

bool getBytes(const std::string& s, size_t* pos, std::string* out) {
    uint32_t n;
    // After getU32 succeeds the position is within the string, so the subtraction cannot wrap.
    // Comparing the length with what is left, not adding it to the position, keeps a huge length
    // from overflowing.
    if (!getU32(s, pos, &n) || s.size() - *pos < n) return false;
    out->assign(s, *pos, n);
    *pos += n;
    return true;
}

std::string wideBytes(const std::u16string& w) {
    std::string out;
    for (char16_t c : w) {
        out += (char)(c & 0xFF);
        out += (char)(c >> 8);
    }
    return out;
}

std::u16string bytesWide(const std::string& b) {
    std::u16string out;
    // A leftover odd byte is dropped. Writing the test as i + 1 < size also keeps it right for an
    // empty string, where size - 1 would wrap.
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        out += (char16_t)((unsigned char)b[i] | ((unsigned char)b[i + 1] << 8));
    return out;
}

// Collects fields in the order of the put calls. The overloads reduce wide strings and numbers to
// bytes; the type is not recorded, so the reader must know from the tag how to decode a field.
class Bag {
public:
    void put(const char* tag, const std::string& bytes) {
        putBytes(tag);
        putU32(&out_, (uint32_t)bytes.size());
        out_ += bytes;
    }
    void put(const char* tag, const std::u16string& w) { put(tag, wideBytes(w)); }
    // put("version", 3) adds 19 bytes: tag length 7, the seven letters, length 4, then 03 00 00
    // 00.
    void put(const char* tag, DWORD v) {
        std::string b;
        putU32(&b, v);
        put(tag, b);
    }
    // The magic has no terminating zero, so its length must be given.
    std::string finish(const char magic[4]) const { return std::string(magic, 4) + out_; }

private:
    void putBytes(const char* tag) {
        putU32(&out_, (uint32_t)std::strlen(tag));
        out_ += tag;
    }
    std::string out_;
};

// Calls fn(tag, bytes) for every field; false for a broken file.
template <typename Fn>
bool readBag(const std::string& file, const char magic[4], Fn fn) {
    // A file holding just the magic is valid and has no fields.
    if (file.size() < 4 || std::memcmp(file.data(), magic, 4) != 0) return false;
    size_t pos = 4;
    while (pos < file.size()) {
        std::string tag, bytes;
        // A truncated field fails the whole file, but fn has already run for the fields before it.
        // Callers therefore must not let fn write straight into their result.
        if (!getBytes(file, &pos, &tag) || !getBytes(file, &pos, &bytes)) return false;
        fn(tag, bytes);
    }
    return true;
}

DWORD bytesDword(const std::string& b) {
    DWORD v = 0;
    // A field shorter than four bytes reads as if padded with zeros; bytes past the fourth are
    // ignored.
    for (size_t i = 0; i < 4 && i < b.size(); i++) v |= (DWORD)(unsigned char)b[i] << (8 * i);
    return v;
}

}  // namespace

// Both the file names and the name checks depend on this folding, so a change to it can make
// stored entries unfindable.
std::u16string FoldCase(const std::u16string& s) {
    std::u16string out = s;
    for (auto& c : out) {
        if (c >= u'A' && c <= u'Z') c = (char16_t)(c + 32);
        else if (c >= 0xC0 && c <= 0xDE && c != 0xD7) c = (char16_t)(c + 32);
    }
    return out;
}

bool LoadPrinter(const std::u16string& name, PrinterRecord* out) {
    std::string file;
    if (name.empty() || !readWhole(printerDir(name) + "/printer", &file)) return false;
    PrinterRecord rec;
    // Unknown tags are skipped and absent ones leave the record's initial value, so fields can be
    // added without making older files unreadable. If a tag is repeated, the last one wins.
    bool ok = readBag(file, kPrinterMagic, [&](const std::string& tag, const std::string& b) {
        if (tag == "name") rec.name = bytesWide(b);
        else if (tag == "port") rec.port = bytesWide(b);
        else if (tag == "driver") rec.driverName = bytesWide(b);
        else if (tag == "share") rec.shareName = bytesWide(b);
        else if (tag == "comment") rec.comment = bytesWide(b);
        else if (tag == "location") rec.location = bytesWide(b);
        else if (tag == "devmode") rec.devMode = b;
        else if (tag == "attributes") rec.attributes = bytesDword(b);
        else if (tag == "denied") rec.accessDenied = bytesDword(b) != 0;
    });
    // Guards against two long names whose shortened paths coincide, and rejects a file with no
    // name field.
    if (!ok || FoldCase(rec.name) != FoldCase(name)) return false;
    *out = rec;
    return true;
}

bool SavePrinter(const PrinterRecord& rec) {
    if (rec.name.empty()) return false;
    // The tags must match those in LoadPrinter letter for letter; one that differs would be
    // dropped silently on loading.
    Bag bag;
    bag.put("name", rec.name);
    bag.put("port", rec.port);
    bag.put("driver", rec.driverName);
    bag.put("share", rec.shareName);
    bag.put("comment", rec.comment);
    bag.put("location", rec.location);
    bag.put("devmode", rec.devMode);
    bag.put("attributes", rec.attributes);
    bag.put("denied", (DWORD)(rec.accessDenied ? 1 : 0));
    return ::platfile::WriteWhole(printerDir(rec.name) + "/printer", bag.finish(kPrinterMagic));
}

bool RemovePrinter(const std::u16string& name) {
    std::error_code ec;
    std::string dir = printerDir(name);
    // The printer file decides whether the printer exists; a folder without one yields false and
    // is left alone.
    if (!std::filesystem::exists(dir + "/printer", ec)) return false;
    std::filesystem::remove_all(dir, ec);
    return !ec;
}

bool LoadDriver(const std::u16string& name, DriverRecord* out) {
    std::string file;
    if (name.empty() || !readWhole(driverDir(name) + "/driver", &file)) return false;
    DriverRecord rec;
    bool ok = readBag(file, kDriverMagic, [&](const std::string& tag, const std::string& b) {
        if (tag == "name") rec.name = bytesWide(b);
        else if (tag == "environment") rec.environment = bytesWide(b);
        else if (tag == "driverPath") rec.driverPath = bytesWide(b);
        else if (tag == "dataFile") rec.dataFile = bytesWide(b);
        else if (tag == "configFile") rec.configFile = bytesWide(b);
        else if (tag == "helpFile") rec.helpFile = bytesWide(b);
        else if (tag == "version") rec.version = bytesDword(b);
    });
    // The same name check as in LoadPrinter, for the same reasons.
    if (!ok || FoldCase(rec.name) != FoldCase(name)) return false;
    *out = rec;
    return true;
}

bool SaveDriver(const DriverRecord& rec) {
    if (rec.name.empty()) return false;
    Bag bag;
    bag.put("name", rec.name);
    bag.put("environment", rec.environment);
    bag.put("driverPath", rec.driverPath);
    bag.put("dataFile", rec.dataFile);
    bag.put("configFile", rec.configFile);
    bag.put("helpFile", rec.helpFile);
    bag.put("version", rec.version);
    return ::platfile::WriteWhole(driverDir(rec.name) + "/driver", bag.finish(kDriverMagic));
}

// A value file: magic, u32 type, the name (u32 length, UTF-16), the bytes.
bool ReadValue(const std::u16string& printer, const std::u16string& value, DWORD* type, std::string* bytes) {
    std::string file;
    if (!readWhole(printerDir(printer) + "/data/" + encodeName(value), &file)) return false;
    if (file.size() < 4 || std::memcmp(file.data(), kValueMagic, 4) != 0) return false;
    size_t pos = 4;
    uint32_t t;
    std::string name;
    if (!getU32(file, &pos, &t) || !getBytes(file, &pos, &name)) return false;
    if (FoldCase(bytesWide(name)) != FoldCase(value)) return false;
    *type = t;
    // The data has no length of its own: it is whatever follows the name, possibly nothing.
    bytes->assign(file, pos, std::string::npos);
    return true;
}

bool WriteValue(const std::u16string& printer, const std::u16string& value, DWORD type, const std::string& bytes) {
    // For the value "Ab" with four data bytes, the magic, type, name length and name take 4 bytes
    // each, so the data starts at offset 16 and the file has 20 bytes. The name keeps the caller's
    // case here, although the file name is folded.
    std::string file(kValueMagic, 4);
    putU32(&file, type);
    std::string name = wideBytes(value);
    putU32(&file, (uint32_t)name.size());
    file += name;
    file += bytes;
    return ::platfile::WriteWhole(printerDir(printer) + "/data/" + encodeName(value), file);
}

std::u16string DriverDirectory() {
    std::string b;
    // This file is bare UTF-16 without a magic. An empty one counts as not set.
    if (readWhole(spoolDir() + "/driverdir", &b) && !b.empty()) return bytesWide(b);
    return u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86";
}

namespace {
// Only NULL takes the default; an empty string is kept as given.
std::u16string orDefault(LPCWSTR s, const std::u16string& def) { return s ? std::u16string(s) : def; }
}  // namespace

}  // namespace spool

extern "C" {

PLATAPI BOOL PLAT_InstallPrinterEx(const PLAT_PRINTER_SETUP* setup) {
    if (!setup || !setup->printerName || !*setup->printerName || !setup->driverName || !*setup->driverName)
        return FALSE;
    // Read once at installation and written into the driver's paths, so a later change of the
    // directory does not move drivers already installed.
    std::u16string dir = spool::DriverDirectory();
    spool::DriverRecord drv;
    drv.name = setup->driverName;
    drv.environment = spool::orDefault(setup->environment, u"Windows NT x86");
    drv.driverPath = spool::orDefault(setup->driverPath, dir + u"\\3\\NarvoGfx.dll");
    drv.dataFile = spool::orDefault(setup->dataFile, u"");
    drv.configFile = spool::orDefault(setup->configFile, dir + u"\\3\\NarvoIfc.dll");
    drv.helpFile = spool::orDefault(setup->helpFile, u"");
    drv.version = setup->driverVersion ? setup->driverVersion : 3;

    spool::PrinterRecord prn;
    prn.name = setup->printerName;
    prn.port = spool::orDefault(setup->portName, u"FILE:");
    prn.driverName = setup->driverName;
    prn.attributes = setup->attributes ? setup->attributes : PRINTER_ATTRIBUTE_LOCAL;
    if (setup->devMode) {
        // The private driver data follows the public part directly, so the caller's block must
        // really hold both sizes: 220 + 100 means 320 readable bytes.
        size_t size = (size_t)setup->devMode->dmSize + setup->devMode->dmDriverExtra;
        prn.devMode.assign((const char*)setup->devMode, size);
    }
    // Must come before SavePrinter, since it deletes the whole folder, including the printer file.
    // False is the normal answer on a first installation and is ignored.
    spool::RemovePrinter(prn.name);  // a reinstalled printer starts without data
    // The driver goes first, so a failure there leaves no new printer naming a driver that was not
    // saved. A driver of the same name is replaced for every printer that uses it.
    if (!spool::SaveDriver(drv) || !spool::SavePrinter(prn)) return FALSE;
    std::u16string entry = u"winspool," + prn.port;
    WritePrivateProfileStringW(u"devices", prn.name.c_str(), entry.c_str(), u"win.ini");
    return TRUE;
}

PLATAPI BOOL PLAT_InstallPrinter(LPCWSTR printerName, LPCWSTR portName, LPCWSTR driverName, LPCWSTR dataFile) {
    // Zeroed, so the fields not set below take their defaults.
    PLAT_PRINTER_SETUP setup{};
    setup.printerName = printerName;
    setup.portName = portName;
    setup.driverName = driverName;
    setup.dataFile = dataFile;
    return PLAT_InstallPrinterEx(&setup);
}

PLATAPI BOOL PLAT_DeletePrinter(LPCWSTR printerName) {
    if (!printerName || !spool::RemovePrinter(printerName)) return FALSE;
    // A NULL value deletes the key, undoing the entry made at installation.
    WritePrivateProfileStringW(u"devices", printerName, nullptr, u"win.ini");
    return TRUE;
}

PLATAPI BOOL PLAT_SetPrinterAccessDenied(LPCWSTR printerName, BOOL denied) {
    spool::PrinterRecord rec;
    if (!printerName || !spool::LoadPrinter(printerName, &rec)) return FALSE;
    // Any nonzero value is stored as true. The rest of the record is written back as loaded.
    rec.accessDenied = denied != FALSE;
    return spool::SavePrinter(rec);
}

PLATAPI void PLAT_SetDriverDirectory(LPCWSTR windowsPath) {
    std::string path = std::string(PLAT_GetRoot()) + "/spool/driverdir";
    // The missing file is itself the default state, so it makes no difference whether there was
    // one to delete.
    if (!windowsPath) {
        ::unlink(path.c_str());
        return;
    }
    platfile::WriteWhole(path, spool::wideBytes(windowsPath));
}

}  // extern "C"
