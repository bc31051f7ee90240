// The ports a job can go to, and the two that take a finished spool file:
// a network printer over raw TCP, and standard output. Every failure is one
// message naming the port and the cause.

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "hostjob.h"
#include "plat.h"
#include "platspool.h"

namespace {

namespace fs = std::filesystem;

BOOL PortFail(HOSTERROR* error, const HOSTPORT& port, const std::string& cause) {
    return HOST_Fail(error, HOSTEXIT_OUTPUT, port.name + ": " + cause);
}

// strerror in the lower case of the rest of a message.
std::string Cause(int err) {
    std::string s = std::strerror(err);
    // Only a capital followed by something other than a capital is lowered: "No space left on
    // device" becomes "no space left on device", while a message that opens with an acronym keeps
    // it.
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z' && !(s.size() > 1 && s[1] >= 'A' && s[1] <= 'Z')) s[0] += 'a' - 'A';
    return s;
}

// A string shorter than the prefix never matches. The casts keep bytes above 127 in the range that
// tolower accepts.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower((unsigned char)s[i]) != std::tolower((unsigned char)prefix[i])) return false;
    return true;
}

// A device, a pipe or a link (/dev/stdout): written in place, never
// replaced. A missing path under /dev is a device that is not there.
bool IsDevicePath(const std::string& path) {
    struct stat st;
    // lstat has to come first, because stat follows the link and would report a link to a regular
    // file as that file. HOST_CloseOutput would then rename over the link and replace it.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return true;
    // An existing directory is not a device, so it becomes a file port and HOST_OpenOutput refuses
    // it there.
    if (::stat(path.c_str(), &st) == 0) return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    return path.compare(0, 5, "/dev/") == 0;
}

bool ParseSocket(const std::string& url, std::string* host, std::string* service) {
    std::string rest = url.substr(std::strlen("socket://"));
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    std::string h, p;
    // Brackets keep the colons of an IPv6 address apart from the port's: "[::1]:9101" has its
    // bracket at 4, giving host "::1", tail ":9101" and port "9101".
    if (!rest.empty() && rest[0] == '[') {
        size_t close = rest.find(']');
        if (close == std::string::npos) return false;
        h = rest.substr(1, close - 1);
        std::string tail = rest.substr(close + 1);
        if (!tail.empty()) {
            if (tail[0] != ':') return false;
            p = tail.substr(1);
        }
    } else {
        size_t colon = rest.rfind(':');
        h = rest.substr(0, colon);
        if (colon != std::string::npos) p = rest.substr(colon + 1);
        // The split was at the last colon, so a colon still in the host means an IPv6 address
        // without brackets, where address and port cannot be told apart. A slash means a path,
        // which a raw connection has no use for.
        if (h.find(':') != std::string::npos || h.find('/') != std::string::npos) return false;
    }
    if (h.empty()) return false;
    if (p.empty()) p = HOST_RAW_TCP_PORT;
    // Five digits at most keep strtol far from overflow, and the digit test refuses the signs and
    // spaces strtol would accept. The range test below still has to turn away 0 and, say, 70000.
    if (p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
    const long n = std::strtol(p.c_str(), nullptr, 10);
    if (n < 1 || n > 65535) return false;
    *host = h;
    *service = std::to_string(n);
    return true;
}

// ---- writing to a descriptor ----------------------------------------------------------------------

// Copies the spool file into fd; "" or the cause of the failure.
std::string CopyInto(const std::string& spoolFile, int fd) {
    int in = ::open(spoolFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return "the spooled job cannot be read (" + Cause(errno) + ")";
    std::string why;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = "the spooled job cannot be read (" + Cause(errno) + ")";
            break;
        }
        if (n == 0) break;
        // write may take only part of the buffer, so the loop goes on from what was taken until
        // the whole read is out.
        for (ssize_t done = 0; done < n && why.empty();) {
            ssize_t w = ::write(fd, buf + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR) continue;
            // A write that takes nothing counts as an I/O error, otherwise the loop would never
            // end.
            if (w <= 0) why = Cause(w < 0 ? errno : EIO);
            else done += w;
        }
        if (!why.empty()) break;
    }
    ::close(in);
    return why;
}

// ---- raw TCP ------------------------------------------------------------------------------------------

// Waits for the events on fd; false on timeout (errno ETIMEDOUT).
bool WaitFor(int fd, short events, int timeoutMs) {
    struct pollfd p = {fd, events, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutMs);
        // An interrupted wait starts again with the full timeout.
        if (r < 0 && errno == EINTR) continue;
        // poll does not set errno on a timeout, and Connect reads the cause from there. A true
        // result may also mean an error or hang-up on fd, so callers repeat their call or read
        // SO_ERROR to learn which.
        if (r == 0) errno = ETIMEDOUT;
        return r > 0;
    }
}

// A connected non-blocking socket, or -1 with the cause.
int Connect(const HOSTPORT& port, std::string* why) {
    struct addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* list = nullptr;
    int rc = ::getaddrinfo(port.host.c_str(), port.service.c_str(), &hints, &list);
    if (rc != 0) {
        *why = "host " + port.host + " not found (" + ::gai_strerror(rc) + ")";
        return -1;
    }
    int fd = -1, err = ECONNREFUSED;
    // Addresses are tried in the resolver's order until one connects, so a host with both IPv6 and
    // IPv4 addresses is reached if either answers. When none does, the message gives the last
    // failure.
    for (struct addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) {
        fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (fd < 0) {
            err = errno;
            continue;
        }
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
            err = errno;
            // A non-blocking connect normally stops here with the attempt under way. The socket
            // turns writable when it is decided, and SO_ERROR then puts the result in err: 0 keeps
            // the descriptor, anything else closes it and moves on to the next address.
            if (err == EINPROGRESS) {
                socklen_t len = sizeof err;
                if (!WaitFor(fd, POLLOUT, HOST_CONNECT_TIMEOUT_MS)) err = errno;
                else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
            }
            if (err != 0) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    ::freeaddrinfo(list);
    if (fd < 0) *why = err == ETIMEDOUT ? "no answer from the printer (connection timed out)" : Cause(err);
    return fd;
}

// The errors a connection the printer has closed or reset gives, whichever
// call meets them first.
constexpr char kClosedEarly[] = "the printer closed the connection before the job was complete";
bool PeerGone(int err) { return err == EPIPE || err == ECONNRESET || err == ENOTCONN; }

std::string SendAll(int fd, const char* data, size_t size) {
    for (size_t done = 0; done < size;) {
        // Without MSG_NOSIGNAL, sending to a connection the printer has closed would raise SIGPIPE
        // and by default end the process. With it the call fails with EPIPE, which PeerGone turns
        // into a message.
        ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += (size_t)n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The timeout covers one stall, not the whole job: a slow printer may take as long as
            // it likes while it keeps accepting bytes.
            if (!WaitFor(fd, POLLOUT, HOST_IDLE_TIMEOUT_MS)) return "the printer stopped taking the job (timed out)";
            continue;
        }
        const int err = n < 0 ? errno : EIO;
        if (PeerGone(err)) return kClosedEarly;
        return Cause(err);
    }
    return "";
}

// After the whole job is sent: the printer reads it, may answer, and closes.
// A close that leaves bytes of the job unacknowledged, or a reset, is a
// close before the end of the job.
std::string AwaitClose(int fd) {
    char buf[4096];
    for (;;) {
        // Whatever the printer answers is read and dropped; only the close matters. Each piece
        // that arrives starts the idle timeout afresh.
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) continue;
        if (n == 0) {
            // End of stream only says that the printer has stopped sending. SIOCOUTQ gives the
            // bytes still in the send queue, so a count above 0 shows that part of the job was not
            // acknowledged.
            int unacked = 0;
            if (::ioctl(fd, SIOCOUTQ, &unacked) == 0 && unacked > 0) return kClosedEarly;
            return "";
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!WaitFor(fd, POLLIN, HOST_IDLE_TIMEOUT_MS)) return "the printer did not close the connection (timed out)";
            continue;
        }
        if (PeerGone(errno)) return kClosedEarly;
        return Cause(errno);
    }
}

// An empty result means success, as in the helpers it calls. The first failure ends the sending,
// skips the steps after it and is the one reported; both descriptors are closed either way.
std::string SendToSocket(const HOSTPORT& port, const std::string& spoolFile) {
    std::string why;
    int fd = Connect(port, &why);
    if (fd < 0) return why;
    int in = ::open(spoolFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) why = "the spooled job cannot be read (" + Cause(errno) + ")";
    char buf[65536];
    while (in >= 0 && why.empty()) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) why = "the spooled job cannot be read (" + Cause(errno) + ")";
        // At end of file why is still empty, so the shutdown and the wait follow. After a read
        // error it is set, and both are skipped.
        if (n <= 0) break;
        why = SendAll(fd, buf, (size_t)n);
    }
    if (in >= 0) ::close(in);
    // Only the sending side is closed: this tells the printer that the job has ended, yet lets
    // AwaitClose go on receiving. Closing fd here would lose the only sign of whether the job was
    // taken.
    if (why.empty() && ::shutdown(fd, SHUT_WR) != 0)
        why = PeerGone(errno) ? kClosedEarly : Cause(errno);
    if (why.empty()) why = AwaitClose(fd);
    ::close(fd);
    return why;
}

// Atomic, so that two threads opening outputs at once get different spool names; the process id in
// the name keeps processes apart.
std::atomic<unsigned> g_spoolSerial{0};

}  // namespace

BOOL HOST_ParsePort(const std::string& portName, HOSTPORT* port, HOSTERROR* error) {
    *port = HOSTPORT{};
    port->name = portName;
    // The size test limits this to the bare name "FILE:", which says nothing about where the
    // output goes. Longer names that begin with it go on as paths.
    if (portName.empty() || (portName.size() == 5 && StartsWithNoCase(portName, "FILE:")))
        return HOST_Fail(error, HOSTEXIT_USAGE, "the port FILE: asks for a file name: give -o OUT");
    if (StartsWithNoCase(portName, "socket://")) {
        port->kind = HOSTPORT_SOCKET;
        if (!ParseSocket(portName, &port->host, &port->service))
            return HOST_Fail(error, HOSTEXIT_USAGE,
                             "port " + portName + " is not socket://HOST or socket://HOST:PORT");
        return TRUE;
    }
    // A path, or a local port name the stand-in keeps as a file.
    std::u16string w = PLAT_Widen(portName.c_str());
    port->path = PLAT_PortFilePath(w.c_str());
    port->kind = IsDevicePath(port->path) ? HOSTPORT_DEVICE : HOSTPORT_FILE;
    // This makes HOST_OpenOutput create the missing folders. HOST_OutputPort does not set it, so a
    // mistyped folder there is an error.
    port->makeFolders = true;
    return TRUE;
}

// An empty name is stored as "FILE:", which HOST_ParsePort later refuses with a request for an
// output name. A socket address is checked now but stored as given.
BOOL HOST_InstallPort(const std::string& given, std::string* stored, HOSTERROR* error) {
    *stored = given.empty() ? "FILE:" : given;
    HOSTPORT port;
    if (StartsWithNoCase(given, "socket://")) return HOST_ParsePort(given, &port, error);
    // Only names with a slash and no leading slash, backslash or colon count: "out/job.prn" is
    // made absolute, so that it does not depend on the directory of a later run, while "LPT1:" and
    // "C:\out" stay as they are. given[0] is read only after a slash was found, so the string is
    // not empty.
    const bool relativePath = given.find('/') != std::string::npos && given[0] != '/' &&
                              given.find('\\') == std::string::npos && given.find(':') == std::string::npos;
    std::error_code ec;
    if (relativePath) *stored = fs::absolute(given, ec).lexically_normal().string();
    return TRUE;
}

HOSTPORT HOST_OutputPort(const std::string& output) {
    HOSTPORT port;
    port.name = output;
    // A file that is really called "-" can still be reached as "./-".
    if (output == "-") {
        port.kind = HOSTPORT_STDOUT;
        port.name = "standard output";
        return port;
    }
    std::error_code ec;
    port.path = fs::absolute(output, ec).string();
    port.kind = IsDevicePath(port.path) ? HOSTPORT_DEVICE : HOSTPORT_FILE;
    return port;
}

// Only makes the folder and a name, such as "narvo-1234-1.SPL" for the first call in process 1234.
// The caller has the file written and removes it.
std::string HOST_SpoolFile() {
    std::string dir = PLAT_MapPath(u"C:\\WINDOWS\\system32\\spool\\PRINTERS");
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir + "/narvo-" + std::to_string((long)::getpid()) + "-" + std::to_string(++g_spoolSerial) + ".SPL";
}

BOOL HOST_SendSpoolFile(const HOSTPORT& port, const std::string& spoolFile, HOSTERROR* error) {
    std::string why;
    if (port.kind == HOSTPORT_SOCKET) {
        why = SendToSocket(port, spoolFile);
    } else if (port.kind == HOSTPORT_STDOUT) {
        // CopyInto writes straight to the descriptor, so text still in the stdio buffer would
        // otherwise come out after the job or be mixed into it.
        std::fflush(stdout);
        why = CopyInto(spoolFile, STDOUT_FILENO);
    } else {
        // HOST_CloseOutput does not get here: it renames a file itself and returns early for a
        // device.
        why = "takes no spooled job";
    }
    return why.empty() ? TRUE : PortFail(error, port, why);
}
