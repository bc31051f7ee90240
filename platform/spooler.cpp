// The print spooler's calls over the printer store: printer handles,
// printer and driver information, printer data and jobs.
//
// Behaviours callers rely on, as Windows has them:
// - information calls pack their strings (and the DEVMODE) behind the record
//   in the caller's buffer; a buffer smaller than needed, a size of 0 among
//   them, is never written and gives FALSE, ERROR_INSUFFICIENT_BUFFER and
//   the size needed;
// - GetPrinterDataW answers 0, ERROR_MORE_DATA with the size needed, or
//   ERROR_FILE_NOT_FOUND; types and bytes come back as stored;
// - a NULL or unknown handle fails with ERROR_INVALID_HANDLE.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "platspool.h"
#include "printerstore.h"

#ifndef ERROR_INVALID_PRINTER_STATE
#define ERROR_INVALID_PRINTER_STATE 1906
#endif

namespace {

struct PrinterHandle {
    std::u16string printer;
    DWORD access = 0;
    int jobFd = -1;  // the open job's output, -1 when no job is open
    DWORD jobId = 0;
    DWORD jobError = ERROR_SUCCESS;  // the first failed write of the open job
};

std::mutex g_lock;
std::map<HANDLE, PrinterHandle>& handles() {
    static auto* m = new std::map<HANDLE, PrinterHandle>();
    return *m;
}

std::atomic<LONG> g_setDataCalls{0};
std::atomic<DWORD> g_nextJob{1};
int g_writeFailAt = 0;
LONG g_writeShortBytes = -1;

// The printer a handle names; false (ERROR_INVALID_HANDLE set) for a NULL or
// unknown handle, or one whose printer was deleted meanwhile.
bool printerOf(HANDLE h, spool::PrinterRecord* rec) {
    std::u16string name;
    {
        std::lock_guard<std::mutex> l(g_lock);
        auto it = handles().find(h);
        if (h == 0 || it == handles().end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        name = it->second.printer;
    }
    if (!spool::LoadPrinter(name, rec)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

// Lays a record and its strings out in a buffer; with a NULL buffer it only
// counts, so one routine gives both the size needed and the filled record.
class Packer {
public:
    Packer(BYTE* buf, size_t recordSize) : buf_(buf), pos_(recordSize) {}

    LPWSTR str(const std::u16string& s) {
        pos_ = (pos_ + 1) & ~(size_t)1;
        LPWSTR p = buf_ ? (LPWSTR)(buf_ + pos_) : nullptr;
        if (buf_) {
            std::memcpy(buf_ + pos_, s.data(), s.size() * 2);
            std::memset(buf_ + pos_ + s.size() * 2, 0, 2);
        }
        pos_ += (s.size() + 1) * 2;
        return p;
    }

    // An empty list of names: one empty name and the closing terminator.
    LPWSTR emptyList() {
        pos_ = (pos_ + 1) & ~(size_t)1;
        LPWSTR p = buf_ ? (LPWSTR)(buf_ + pos_) : nullptr;
        if (buf_) std::memset(buf_ + pos_, 0, 4);
        pos_ += 4;
        return p;
    }

    void* blob(const std::string& b) {
        pos_ = (pos_ + 7) & ~(size_t)7;
        void* p = buf_ ? buf_ + pos_ : nullptr;
        if (buf_) std::memcpy(buf_ + pos_, b.data(), b.size());
        pos_ += b.size();
        return p;
    }

    template <typename T>
    void record(const T& rec) {
        if (buf_) std::memcpy(buf_, &rec, sizeof rec);
    }

    size_t size() const { return pos_; }

private:
    BYTE* buf_;
    size_t pos_;
};

size_t packPrinter(const spool::PrinterRecord& p, DWORD level, BYTE* buf) {
    switch (level) {
    case 1: {
        PRINTER_INFO_1W r{};
        Packer k(buf, sizeof r);
        r.Flags = 0x00800000;  // PRINTER_ENUM_ICON8, as for a local printer
        r.pDescription = k.str(p.name + u"," + p.driverName + u"," + p.location);
        r.pName = k.str(p.name);
        r.pComment = k.str(p.comment);
        k.record(r);
        return k.size();
    }
    case 2: {
        PRINTER_INFO_2W r{};
        Packer k(buf, sizeof r);
        r.pServerName = nullptr;  // a local printer
        r.pPrinterName = k.str(p.name);
        r.pShareName = k.str(p.shareName);
        r.pPortName = k.str(p.port);
        r.pDriverName = k.str(p.driverName);
        r.pComment = k.str(p.comment);
        r.pLocation = k.str(p.location);
        r.pDevMode = p.devMode.empty() ? nullptr : (LPDEVMODEW)k.blob(p.devMode);
        r.pSepFile = k.str(u"");
        r.pPrintProcessor = k.str(u"WinPrint");
        r.pDatatype = k.str(u"RAW");
        r.pParameters = k.str(u"");
        r.Attributes = p.attributes;
        r.Priority = 1;
        k.record(r);
        return k.size();
    }
    case 5: {
        PRINTER_INFO_5W r{};
        Packer k(buf, sizeof r);
        r.pPrinterName = k.str(p.name);
        r.pPortName = k.str(p.port);
        r.Attributes = p.attributes;
        r.DeviceNotSelectedTimeout = 15000;
        r.TransmissionRetryTimeout = 45000;
        k.record(r);
        return k.size();
    }
    default: return 0;
    }
}

// Levels 1 to 6; each level's record begins with the fields of the lower
// ones that it has, so the common part is filled once.
size_t packDriver(const spool::DriverRecord& d, DWORD level, BYTE* buf) {
    if (level == 1) {
        DRIVER_INFO_1W r{};
        Packer k(buf, sizeof r);
        r.pName = k.str(d.name);
        k.record(r);
        return k.size();
    }
    DRIVER_INFO_6W r{};
    size_t recSize = level == 2 ? sizeof(DRIVER_INFO_2W)
                     : level == 3 ? sizeof(DRIVER_INFO_3W)
                     : level == 4 ? sizeof(DRIVER_INFO_4W)
                     : level == 5 ? sizeof(DRIVER_INFO_5W)
                                  : sizeof(DRIVER_INFO_6W);
    Packer k(buf, recSize);
    r.cVersion = d.version;
    r.pName = k.str(d.name);
    r.pEnvironment = k.str(d.environment);
    r.pDriverPath = k.str(d.driverPath);
    r.pDataFile = k.str(d.dataFile);
    r.pConfigFile = k.str(d.configFile);
    if (level == 5) {
        DRIVER_INFO_5W r5{};
        std::memcpy(&r5, &r, offsetof(DRIVER_INFO_5W, dwDriverAttributes));
        k.record(r5);
        return k.size();
    }
    if (level >= 3) {
        r.pHelpFile = k.str(d.helpFile);
        r.pDependentFiles = k.emptyList();
        r.pMonitorName = k.str(u"");
        r.pDefaultDataType = k.str(u"RAW");
    }
    if (level >= 4) r.pszzPreviousNames = k.emptyList();
    if (level == 6) {
        r.pszMfgName = k.str(u"");
        r.pszOEMUrl = k.str(u"");
        r.pszHardwareID = k.str(u"");
        r.pszProvider = k.str(u"");
    }
    if (buf) std::memcpy(buf, &r, recSize);  // the level's leading part
    return k.size();
}

// The buffer protocol of the information calls.
template <typename Fill>
BOOL answerInto(BYTE* buf, DWORD cbBuf, LPDWORD pcbNeeded, Fill fill) {
    size_t needed = fill(nullptr);
    *pcbNeeded = (DWORD)needed;
    if (cbBuf < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (!buf) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    fill(buf);
    return TRUE;
}

std::string portFile(const std::u16string& port) {
    bool isPath = port.find(u'\\') != std::u16string::npos || port.find(u'/') != std::u16string::npos;
    if (isPath) return PLAT_MapPath(port.c_str());
    std::string name;
    for (char16_t c : port) {
        if (c == u':') break;
        if ((c >= u'a' && c <= u'z')) c = (char16_t)(c - 32);
        bool safe = (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' || c == u'.';
        name += safe ? (char)c : '_';
    }
    if (name.empty() || name[0] == '.') name = "_" + name;
    return std::string(PLAT_GetRoot()) + "/spool/ports/" + name;
}

}  // namespace

PLATAPI std::string PLAT_PortFilePath(LPCWSTR portName) { return portFile(portName ? portName : u""); }

extern "C" {

// An open asking for more than use rights fails on a printer marked as
// denied, as for a user without administrator rights on it.
PLATAPI BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
    if (!phPrinter) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *phPrinter = 0;
    spool::PrinterRecord rec;
    if (!pPrinterName || !*pPrinterName || !spool::LoadPrinter(pPrinterName, &rec)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    DWORD access = pDefault && pDefault->DesiredAccess ? pDefault->DesiredAccess : PRINTER_ACCESS_USE;
    const DWORD useRights = PRINTER_ACCESS_USE | 0x00020000u /* READ_CONTROL */ | GENERIC_READ |
                            0x20000000u /* GENERIC_EXECUTE */;
    if (rec.accessDenied && (access & ~useRights)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    HANDLE h = PLAT_NewHandle();
    {
        std::lock_guard<std::mutex> l(g_lock);
        PrinterHandle ph;
        ph.printer = rec.name;
        ph.access = access;
        handles()[h] = ph;
    }
    *phPrinter = h;
    return TRUE;
}

// Closing a handle with an open job ends the job.
PLATAPI BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = handles().find(hPrinter);
    if (hPrinter == 0 || it == handles().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (it->second.jobFd >= 0) ::close(it->second.jobFd);
    handles().erase(it);
    return TRUE;
}

// Levels 1, 2 and 5; level 2 carries the stored DEVMODE (NULL when none).
PLATAPI BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
    if (!pcbNeeded) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    spool::PrinterRecord rec;
    if (!printerOf(hPrinter, &rec)) return FALSE;
    if (Level != 1 && Level != 2 && Level != 5) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    return answerInto(pPrinter, cbBuf, pcbNeeded, [&](BYTE* b) { return packPrinter(rec, Level, b); });
}

// Level 2 only: port, driver, share name, comment, location, attributes and,
// when given, the DEVMODE (dmSize + dmDriverExtra bytes). The printer is not
// renamed. The name, port, driver and print processor must be given.
PLATAPI BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
    spool::PrinterRecord rec;
    if (!printerOf(hPrinter, &rec)) return FALSE;
    if (Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    const PRINTER_INFO_2W* in = (const PRINTER_INFO_2W*)pPrinter;
    if (!in || Command != 0 || !in->pPrinterName || !in->pPortName || !in->pDriverName || !in->pPrintProcessor) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (rec.accessDenied) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    spool::DriverRecord drv;
    if (!spool::LoadDriver(in->pDriverName, &drv)) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return FALSE;
    }
    if (in->pDevMode) {
        if (in->pDevMode->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        rec.devMode.assign((const char*)in->pDevMode, (size_t)in->pDevMode->dmSize + in->pDevMode->dmDriverExtra);
    }
    rec.port = in->pPortName;
    rec.driverName = drv.name;
    rec.shareName = in->pShareName ? in->pShareName : u"";
    rec.comment = in->pComment ? in->pComment : u"";
    rec.location = in->pLocation ? in->pLocation : u"";
    rec.attributes = in->Attributes;
    if (!spool::SavePrinter(rec)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

// Levels 1 to 6 of the printer's driver; a NULL environment is the
// driver's own, another one than it gives ERROR_UNKNOWN_PRINTER_DRIVER.
PLATAPI BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                      DWORD cbBuf, LPDWORD pcbNeeded) {
    if (!pcbNeeded) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    spool::PrinterRecord rec;
    if (!printerOf(hPrinter, &rec)) return FALSE;
    if (Level < 1 || Level > 6) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    spool::DriverRecord drv;
    if (!spool::LoadDriver(rec.driverName, &drv) ||
        (pEnvironment && spool::FoldCase(pEnvironment) != spool::FoldCase(drv.environment))) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return FALSE;
    }
    return answerInto(pDriverInfo, cbBuf, pcbNeeded, [&](BYTE* b) { return packDriver(drv, Level, b); });
}

// Level 1: the driver directory as a terminated wide string. The folder is
// created under the root so that libraries can be placed in it.
PLATAPI BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                               LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded) {
    (void)pName;
    (void)pEnvironment;
    if (!pcbNeeded) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    std::u16string dir = spool::DriverDirectory();
    std::error_code ec;
    std::filesystem::create_directories(PLAT_MapPath(dir.c_str()), ec);
    return answerInto(pDriverDirectory, cbBuf, pcbNeeded, [&](BYTE* b) {
        if (b) std::memcpy(b, dir.c_str(), (dir.size() + 1) * 2);
        return (dir.size() + 1) * 2;
    });
}

// 0 with the bytes; ERROR_MORE_DATA with the size and type when the buffer
// is short (a NULL buffer of size 0 among them); ERROR_FILE_NOT_FOUND with a
// size of 0 when the value does not exist. Names match ignoring case.
PLATAPI DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                     LPDWORD pcbNeeded) {
    spool::PrinterRecord rec;
    if (!printerOf(hPrinter, &rec)) return ERROR_INVALID_HANDLE;
    if (!pValueName || !pcbNeeded) return ERROR_INVALID_PARAMETER;
    DWORD type = 0;
    std::string bytes;
    if (!spool::ReadValue(rec.name, pValueName, &type, &bytes)) {
        *pcbNeeded = 0;
        return ERROR_FILE_NOT_FOUND;
    }
    *pcbNeeded = (DWORD)bytes.size();
    if (pType) *pType = type;
    if (nSize < bytes.size()) return ERROR_MORE_DATA;
    if (!bytes.empty()) {
        if (!pData) return ERROR_INVALID_PARAMETER;
        std::memcpy(pData, bytes.data(), bytes.size());
    }
    return ERROR_SUCCESS;
}

// Every call is counted, so tests can tell whether a write was attempted.
PLATAPI DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
    g_setDataCalls++;
    spool::PrinterRecord rec;
    if (!printerOf(hPrinter, &rec)) return ERROR_INVALID_HANDLE;
    if (!pValueName || (cbData && !pData)) return ERROR_INVALID_PARAMETER;
    if (rec.accessDenied) return ERROR_ACCESS_DENIED;
    std::string bytes(cbData ? (const char*)pData : "", cbData);
    if (!spool::WriteValue(rec.name, pValueName, Type, bytes)) return ERROR_NOT_ENOUGH_MEMORY;
    return ERROR_SUCCESS;
}

// A job's bytes go, in the order written, to the document's output file when
// one is named, else to the printer's port (PLAT_PortFilePath). Each job
// replaces what the file held before, as a file port does.
PLATAPI DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
    spool::PrinterRecord rec;
    if (!printerOf(hPrinter, &rec)) return 0;
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return 0;
    }
    const DOC_INFO_1W* doc = (const DOC_INFO_1W*)pDocInfo;
    if (!doc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string path = doc->pOutputFile && *doc->pOutputFile ? PLAT_MapPath(doc->pOutputFile) : portFile(rec.port);
    std::lock_guard<std::mutex> l(g_lock);
    auto it = handles().find(hPrinter);
    if (it == handles().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (it->second.jobFd >= 0) {
        SetLastError(ERROR_INVALID_PRINTER_STATE);
        return 0;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : PLAT_ErrorFromErrno(errno));
        return 0;
    }
    it->second.jobFd = fd;
    it->second.jobError = ERROR_SUCCESS;
    it->second.jobId = g_nextJob++;
    return it->second.jobId;
}

// The failure seam counts the calls that reach the port.
PLATAPI BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
    if (!pcWritten) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pcWritten = 0;
    std::lock_guard<std::mutex> l(g_lock);
    auto it = handles().find(hPrinter);
    if (hPrinter == 0 || it == handles().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (it->second.jobFd < 0) {
        SetLastError(ERROR_SPL_NO_STARTDOC);
        return FALSE;
    }
    if (cbBuf && !pBuf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD toWrite = cbBuf;
    PrinterHandle& job = it->second;
    if (g_writeFailAt > 0 && --g_writeFailAt == 0) {
        if (g_writeShortBytes < 0) {
            if (job.jobError == ERROR_SUCCESS) job.jobError = ERROR_PRINT_CANCELLED;
            SetLastError(ERROR_PRINT_CANCELLED);
            return FALSE;
        }
        if ((DWORD)g_writeShortBytes < toWrite) toWrite = (DWORD)g_writeShortBytes;
    }
    DWORD done = 0;
    while (done < toWrite) {
        ssize_t n = ::write(job.jobFd, (const char*)pBuf + done, toWrite - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A port that takes nothing (a full disk, a file-size limit, a
            // closed reader) has lost the job's bytes.
            DWORD e = n < 0 ? PLAT_ErrorFromErrno(errno) : ERROR_DISK_FULL;
            if (job.jobError == ERROR_SUCCESS) job.jobError = e;
            *pcWritten = done;
            SetLastError(e);
            return FALSE;
        }
        done += (DWORD)n;
    }
    *pcWritten = done;
    return TRUE;
}

// The job is closed whatever happened to it; FALSE, with the error of the
// first failure, when a write of the job failed or the port could not take
// the last bytes at the close: the job did not reach its port whole.
PLATAPI BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = handles().find(hPrinter);
    if (hPrinter == 0 || it == handles().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    PrinterHandle& job = it->second;
    if (job.jobFd < 0) {
        SetLastError(ERROR_SPL_NO_STARTDOC);
        return FALSE;
    }
    DWORD e = job.jobError;
    if (::close(job.jobFd) != 0 && e == ERROR_SUCCESS) e = PLAT_ErrorFromErrno(errno);
    job.jobFd = -1;
    job.jobError = ERROR_SUCCESS;
    if (e != ERROR_SUCCESS) {
        SetLastError(e);
        return FALSE;
    }
    return TRUE;
}

PLATAPI BOOL PLAT_PrinterNameFromHandle(HANDLE hPrinter, LPWSTR name, DWORD cch) {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = handles().find(hPrinter);
    if (hPrinter == 0 || it == handles().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::u16string& n = it->second.printer;
    if (!name || cch <= n.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(name, n.c_str(), (n.size() + 1) * 2);
    return TRUE;
}

PLATAPI LONG PLAT_SetPrinterDataCallCount(void) { return g_setDataCalls.load(); }
PLATAPI void PLAT_ResetSetPrinterDataCallCount(void) { g_setDataCalls = 0; }

PLATAPI void PLAT_SetWritePrinterFailure(int k, LONG shortBytes) {
    std::lock_guard<std::mutex> l(g_lock);
    g_writeFailAt = k > 0 ? k : 0;
    g_writeShortBytes = shortBytes;
}

}  // extern "C"
