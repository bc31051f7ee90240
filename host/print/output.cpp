// Where a job's bytes go and whether they all got there. The spooler writes
// the job; this is the one place that picks what it writes to and that
// decides, at the end, whether the output stands.
//
// A regular file (or a name not yet taken) is written beside its name and
// takes the name only once the job is whole, so that a failed job leaves
// nothing under it. A device, a pipe or a link (/dev/full, a FIFO,
// /dev/stdout) cannot be written aside without replacing it: it is written
// in place, and a failure is reported all the same. A network printer and
// standard output get the job from a spool file once it is whole, so that
// a failed job sends them nothing.
#include <filesystem>

#include "hostjob.h"
#include "plat.h"

namespace {

namespace fs = std::filesystem;

// The beside-file of a regular output.
std::string PartialPath(const std::string& target) { return fs::absolute(target).string() + ".partial"; }

// Why the spooler could not complete the job, for the one-line message.
std::string WriteFailure(DWORD error) {
    switch (error) {
    case ERROR_DISK_FULL: return "no space left on the device";
    case ERROR_FILE_TOO_LARGE: return "the file-size limit was reached";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_PRINT_CANCELLED: return "the write was refused";
    default: return "a write failed (error " + std::to_string(error) + ")";
    }
}

}  // namespace

BOOL HOST_OpenOutput(HANDLE hPrinter, const std::string& docName, const HOSTPORT& port, HOSTOUTPUT* out,
                     HOSTERROR* error) {
    *out = HOSTOUTPUT{};
    out->port = port;
    out->hPrinter = hPrinter;
    out->target = port.name;
    const std::string cannot = port.name + ": cannot be written";
    std::error_code ec;
    switch (port.kind) {
    case HOSTPORT_DEVICE:
        // A device that is not there is not made.
        if (!fs::exists(port.path, ec) && !fs::is_symlink(fs::symlink_status(port.path, ec)))
            return HOST_Fail(error, HOSTEXIT_OUTPUT, port.name + ": no such device");
        out->inPlace = true;
        out->written = port.path;
        break;
    case HOSTPORT_FILE: {
        if (fs::is_directory(port.path, ec)) return HOST_Fail(error, HOSTEXIT_OUTPUT, cannot);
        // The spooler makes a port file's folders; an application's output
        // file goes only where its folder is.
        const fs::path folder = fs::absolute(port.path, ec).parent_path();
        if (port.makeFolders) fs::create_directories(folder, ec);
        if (!fs::is_directory(folder, ec)) return HOST_Fail(error, HOSTEXIT_OUTPUT, cannot);
        out->written = PartialPath(port.path);
        break;
    }
    case HOSTPORT_SOCKET:
    case HOSTPORT_STDOUT:
        out->written = HOST_SpoolFile();
        break;
    }
    std::u16string name = PLAT_Widen(docName.c_str()), path = PLAT_Widen(out->written.c_str());
    DOC_INFO_1W doc{const_cast<LPWSTR>(name.c_str()), const_cast<LPWSTR>(path.c_str()), nullptr};
    out->jobId = StartDocPrinterW(hPrinter, 1, reinterpret_cast<LPBYTE>(&doc));
    if (!out->jobId) return HOST_Fail(error, HOSTEXIT_OUTPUT, cannot);
    return TRUE;
}

BOOL HOST_CloseOutput(HOSTOUTPUT* out, BOOL ok, long long* bytes, HOSTERROR* error) {
    *bytes = -1;
    if (!out->jobId) return ok;
    out->jobId = 0;
    // The spooler's end says whether every byte reached the target. A failed
    // write is the cause of whatever failed after it, so it is what the
    // message names.
    if (!EndDocPrinter(out->hPrinter))
        ok = HOST_Fail(error, HOSTEXIT_OUTPUT, out->target + ": cannot be written: " + WriteFailure(GetLastError()));
    std::error_code ec;
    if (out->inPlace) return ok;
    if (ok) {
        *bytes = (long long)fs::file_size(out->written, ec);
        if (ec || *bytes == 0) ok = HOST_Fail(error, HOSTEXIT_OUTPUT, out->target + ": nothing was written");
    }
    if (ok && out->port.kind == HOSTPORT_FILE) {
        fs::rename(out->written, out->port.path, ec);
        if (ec) ok = HOST_Fail(error, HOSTEXIT_OUTPUT, out->target + ": cannot be written");
    } else if (ok) {
        ok = HOST_SendSpoolFile(out->port, out->written, error);
    }
    if (!ok) *bytes = -1;
    // A spool file goes once it is sent; a file port's only when it failed.
    if (!ok || out->port.kind != HOSTPORT_FILE) fs::remove(out->written, ec);
    return ok;
}
