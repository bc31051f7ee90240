// Files and the mapping of Windows paths onto the root directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "plat.h"
#include "windisk.h"
#include "winmap.h"

namespace {

// Implements Windows file calls on POSIX ones. Paths are translated to native ones under the root
// directory, matching existing names without regard to ASCII case. CreateFileW enters each open
// file in a table that ties its handle to a descriptor, the native path and a delete-on-close
// flag; later calls find the entry under one mutex, and CloseHandle removes it. Failures are
// reported through SetLastError, mostly by translating errno, which has to be read before another
// system call changes it.
struct OpenFile {
    int fd;
    std::string path;
    bool deleteOnClose;
};

std::mutex g_lock;
// The map is allocated on first use and never destroyed, so handles can still be looked up and
// closed while static destructors run at exit.
std::unordered_map<HANDLE, OpenFile>& files() {
    static auto* m = new std::unordered_map<HANDLE, OpenFile>();
    return *m;
}

// Folds ASCII letters only, whatever the locale. Bytes of multi-byte UTF-8 characters pass
// unchanged, so names that differ in the case of an accented letter do not match.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

bool equalNoCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; i++)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// The entry of dir whose name equals name ignoring case, preferring an exact
// match; the name itself when nothing matches.
std::string resolveComponent(const std::string& dir, const std::string& name) {
    struct stat st;
    std::string exact = dir + "/" + name;
    // lstat does not follow links, so a dangling symbolic link still counts as an exact match. The
    // directory is scanned only when this spelling is absent.
    if (::lstat(exact.c_str(), &st) == 0) return name;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return name;
    std::string found = name;
    while (dirent* e = ::readdir(d)) {
        if (equalNoCase(name, e->d_name)) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

std::string joinResolved(const std::string& base, const std::string& rest) {
    std::vector<std::string> parts;
    size_t i = 0;
    // The <= lets a last part of zero length through, which is then dropped; i ends at size + 1.
    // With "/A/./b/../d" the parts left are A and d.
    while (i <= rest.size()) {
        size_t j = rest.find('/', i);
        if (j == std::string::npos) j = rest.size();
        std::string comp = rest.substr(i, j - i);
        if (comp == "..") {
            // Never climbs above the base: a Windows path cannot leave its drive.
            if (!parts.empty()) parts.pop_back();
        } else if (!comp.empty() && comp != ".") {
            parts.push_back(comp);
        }
        i = j + 1;
    }
    std::string out = base;
    // out grows with the spelling found on disk, so each part is looked up inside the folder
    // resolved before it. Parts that do not exist yet keep the caller's spelling, as a new file's
    // name must.
    for (const auto& p : parts) out += "/" + resolveComponent(out.empty() ? "/" : out, p);
    return out.empty() ? "/" : out;
}

void makeParents(const std::string& path) {
    // Starting at 1 skips the leading slash, and the last part is not made because no slash
    // follows it. mkdir results are ignored: existing folders are expected, and a real failure
    // shows up in the open that follows.
    for (size_t i = 1; i < path.size(); i++) {
        if (path[i] == '/') {
            std::string p = path.substr(0, i);
            ::mkdir(p.c_str(), 0777);
        }
    }
}

FILETIME toFileTime(const struct timespec& ts) {
    // FILETIME counts units of 100 ns from 1601, and 11644473600 is the number of seconds from
    // then to 1970. One second after the Unix epoch therefore gives 116444736010000000.
    uint64_t t = ((uint64_t)ts.tv_sec + 11644473600ull) * 10000000ull + (uint64_t)ts.tv_nsec / 100;
    return FILETIME{(DWORD)t, (DWORD)(t >> 32)};
}

// The caller must hold g_lock. The pointer stays valid when other entries are added, but not once
// its own entry is erased.
OpenFile* findFile(HANDLE h) {
    auto it = files().find(h);
    return it == files().end() ? nullptr : &it->second;
}

}  // namespace

// The caller owns the returned descriptor and must close it. It stays open after CloseHandle on h,
// but shares its file position with the original.
int PLAT_DupFileDescriptor(HANDLE h, bool* readable) {
    std::lock_guard<std::mutex> l(g_lock);
    OpenFile* f = findFile(h);
    if (!f) return -1;
    int flags = ::fcntl(f->fd, F_GETFL);
    // The access mode is a value under a mask, not a set of bits: O_RDONLY is 0 on Linux and could
    // not be tested with a plain &.
    if (readable) *readable = flags >= 0 && (flags & O_ACCMODE) != O_WRONLY;
    return ::fcntl(f->fd, F_DUPFD_CLOEXEC, 0);
}

PLATAPI std::string PLAT_Narrow(const char16_t* w) {
    std::string out;
    if (!w) return out;
    for (; *w; w++) {
        uint32_t c = *w;
        // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. Looking at w[1] at worst reads the terminator. A lone surrogate is encoded as
        // three bytes, which PLAT_Widen turns back into the same unit.
        if (c >= 0xD800 && c < 0xDC00 && w[1] >= 0xDC00 && w[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (w[1] - 0xDC00);
            w++;
        }
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

PLATAPI std::u16string PLAT_Widen(const char* s) {
    std::u16string out;
    if (!s) return out;
    const unsigned char* p = (const unsigned char*)s;
    while (*p) {
        uint32_t c = *p++;
        int extra = 0;
        if (c >= 0xF0) { c &= 0x07; extra = 3; }
        else if (c >= 0xE0) { c &= 0x0F; extra = 2; }
        else if (c >= 0xC0) { c &= 0x1F; extra = 1; }
        // Stops at the first byte that is not a continuation byte. The terminator is one of those,
        // so a sequence cut short cannot carry the read past the end of the string.
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; i++) c = (c << 6) | (*p++ & 0x3F);
        // Code points above the 16-bit range need two units: 0x1F600 leaves 0xF600, which splits
        // into D83D and DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += (char16_t)(0xD800 + (c >> 10));
            out += (char16_t)(0xDC00 + (c & 0x3FF));
        } else {
            out += (char16_t)c;
        }
    }
    return out;
}

PLATAPI std::string PLAT_MapPathA(const char* windowsPath) {
    if (!windowsPath) return std::string();
    std::string p(windowsPath);
    // This test must come before the backslashes are replaced, or "\temp" would also look native.
    // A native path is returned as it stands, without matching case.
    if (!p.empty() && p[0] == '/') return p;  // already native
    for (auto& c : p)
        if (c == '\\') c = '/';
    std::string root = PLAT_GetRoot();
    // With root "/r", "D:\Data\x" maps to "/r/d/Data/x". Drives have no current folder here, so
    // "D:x" and "D:\x" name the same file.
    if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
        return joinResolved(root + "/" + lowerAscii(p[0]), p.substr(2));
    }
    // Tested before the single slash, which would match these names too. "\\host\share" goes to
    // unc/host/share under the root, and "\temp" to the folder of drive C.
    if (p.size() >= 2 && p[0] == '/' && p[1] == '/') return joinResolved(root + "/unc", p.substr(2));
    if (!p.empty() && p[0] == '/') return joinResolved(root + "/c", p);
    // A relative path starts from the native working directory of the process, not from the root.
    // If getcwd fails, the base is empty and the path is resolved from "/".
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    return joinResolved(cwd, p);
}

PLATAPI std::string PLAT_MapPath(const char16_t* windowsPath) {
    if (!windowsPath) return std::string();
    if (windowsPath[0] == u'/') return PLAT_Narrow(windowsPath);
    return PLAT_MapPathA(PLAT_Narrow(windowsPath).c_str());
}

PLATAPI std::u16string PLAT_WindowsPath(const std::string& nativePath) {
    std::string root = PLAT_GetRoot();
    // The slash check keeps "/rx/c/a" from passing as a path under root "/r". "/r/c/temp" becomes
    // "C:\temp" and "/r/unc/host/share" becomes "\\host\share"; a path outside the root is only
    // widened.
    if (nativePath.size() > root.size() + 2 && nativePath.compare(0, root.size(), root) == 0 &&
        nativePath[root.size()] == '/') {
        std::string rest = nativePath.substr(root.size() + 1);
        std::string out;
        if (rest.size() >= 1 && rest[0] >= 'a' && rest[0] <= 'z' && (rest.size() == 1 || rest[1] == '/')) {
            out = std::string(1, (char)(rest[0] - 'a' + 'A')) + ":" + (rest.size() > 1 ? rest.substr(1) : "/");
        } else if (rest.compare(0, 4, "unc/") == 0) {
            out = "//" + rest.substr(4);
        }
        if (!out.empty()) {
            for (auto& c : out)
                if (c == '/') c = '\\';
            return PLAT_Widen(out.c_str());
        }
    }
    return PLAT_Widen(nativePath.c_str());
}

extern "C" {

PLATAPI DWORD PLAT_ErrorFromErrno(int e) {
    switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    default: return ERROR_INVALID_FUNCTION;
    }
}

PLATAPI LPSECURITY_ATTRIBUTES PLAT_OwnerOnlySecurity(void) {
    static char ownerOnly;  // the descriptor: only its identity matters here
    static SECURITY_ATTRIBUTES owner{sizeof(SECURITY_ATTRIBUTES), &ownerOnly, FALSE};
    return &owner;
}

// Opens or creates a file; CREATE_ALWAYS and OPEN_ALWAYS on an existing
// file succeed with ERROR_ALREADY_EXISTS, as on Windows. Missing parent
// folders under the root are created for files being created, so that a
// fresh root behaves like an installed system.
PLATAPI HANDLE WINAPI CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPVOID security, DWORD disposition,
                                  DWORD flags, HANDLE templateFile) {
    (void)share;
    (void)templateFile;
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string native = PLAT_MapPath(path);
    int oflags = O_CLOEXEC;
    // An access value with neither generic bit still opens for reading, so the host must grant
    // read permission even then.
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE)) oflags |= O_RDWR;
    else if (access & GENERIC_WRITE) oflags |= O_WRONLY;
    else oflags |= O_RDONLY;
    switch (disposition) {
    // O_EXCL makes the existence check and the creation one step; an existing file fails with
    // EEXIST, reported as ERROR_FILE_EXISTS.
    case CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: oflags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: oflags |= O_CREAT; break;
    case TRUNCATE_EXISTING: oflags |= O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // Must be asked before the open, which may create the file. The answer also decides
    // ERROR_ALREADY_EXISTS at the end. Folders are refused here because a read-only open of one
    // would succeed.
    bool existed = ::stat(native.c_str(), &st) == 0;
    if (existed && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (oflags & O_CREAT) makeParents(native);
    // An owner-only descriptor applies from creation on: the file is never
    // open to others, not even for a moment.
    const auto* sa = static_cast<const SECURITY_ATTRIBUTES*>(security);
    // The descriptor's address is compared, so a copied structure holding the same pointer also
    // counts. The mode takes effect only when open creates the file; an existing file keeps its
    // permissions.
    const bool ownerOnly = sa && sa->lpSecurityDescriptor == PLAT_OwnerOnlySecurity()->lpSecurityDescriptor;
    int fd = ::open(native.c_str(), oflags, ownerOnly ? 0600 : 0666);
    if (fd < 0) {
        int e = errno;
        // ENOENT covers both a missing file and a missing folder, which Windows tells apart, so
        // the parent is checked: if it exists, only the file was missing.
        if (e == ENOENT) {
            std::string parent = native.substr(0, native.rfind('/'));
            SetLastError(::stat(parent.c_str(), &st) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        } else {
            SetLastError(PLAT_ErrorFromErrno(e));
        }
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = PLAT_NewHandle();
    {
        std::lock_guard<std::mutex> l(g_lock);
        files()[h] = OpenFile{fd, native, (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0};
    }
    SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                       : NO_ERROR);
    return h;
}

PLATAPI HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD share, LPVOID security, DWORD disposition,
                                  DWORD flags, HANDLE templateFile) {
    if (!path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Length -1 makes the count include the terminator. If the conversion fails, w holds a single
    // zero, and CreateFileW rejects it as an empty path.
    int n = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    std::u16string w((size_t)(n > 0 ? n : 1), u'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, path, -1, w.data(), n);
    return CreateFileW(w.c_str(), access, share, security, disposition, flags, templateFile);
}

// The descriptor behind a file handle, or -1 with ERROR_INVALID_HANDLE.
static int fileDescriptor(HANDLE h) {
    std::lock_guard<std::mutex> l(g_lock);
    OpenFile* f = findFile(h);
    if (f) return f->fd;
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
}

// Reads or writes all of count bytes unless the file ends (reads) or an
// error stops it; *done tells how far it got.
static BOOL transfer(HANDLE h, char* data, DWORD count, LPDWORD done, bool writing) {
    if (done) *done = 0;
    int fd = fileDescriptor(h);
    if (fd < 0) return FALSE;
    // A null buffer is accepted when count is 0; the loop is then skipped and the call succeeds.
    if (count && !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD moved = 0;
    while (moved < count) {
        // One call may move less than asked: if 60 of 100 bytes arrive, the next round asks for 40
        // at offset 60. A signal that interrupts the call only repeats the round.
        ssize_t n = writing ? ::write(fd, data + moved, count - moved) : ::read(fd, data + moved, count - moved);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A descriptor opened for the other direction answers EBADF.
            SetLastError(errno == EBADF ? ERROR_ACCESS_DENIED : PLAT_ErrorFromErrno(errno));
            if (done) *done = moved;
            return FALSE;
        }
        if (n == 0) break;
        moved += (DWORD)n;
    }
    if (done) *done = moved;
    return TRUE;
}

// A read at the end of the file succeeds with 0 bytes.
PLATAPI BOOL WINAPI ReadFile(HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD read, LPVOID overlapped) {
    (void)overlapped;
    return transfer(h, static_cast<char*>(buffer), toRead, read, false);
}

PLATAPI BOOL WINAPI WriteFile(HANDLE h, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPVOID overlapped) {
    (void)overlapped;
    return transfer(h, const_cast<char*>(static_cast<const char*>(buffer)), toWrite, written, true);
}

// Returns the low 32 bits of the new position; INVALID_SET_FILE_POINTER
// with an error set on failure (a negative position among them).
PLATAPI DWORD WINAPI SetFilePointer(HANDLE h, LONG distance, PLONG distanceHigh, DWORD method) {
    int fd;
    {
        std::lock_guard<std::mutex> l(g_lock);
        OpenFile* f = findFile(h);
        if (!f) {
            SetLastError(ERROR_INVALID_HANDLE);
            return INVALID_SET_FILE_POINTER;
        }
        fd = f->fd;
    }
    // With a high half, both halves form one signed distance: high -1 and low 0xFFFFFFF0 give -16.
    // The uint32_t cast keeps a negative low half from spreading its sign over the high one.
    int64_t dist = distanceHigh ? (((int64_t)*distanceHigh << 32) | (uint32_t)distance) : (int64_t)distance;
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    off_t cur = ::lseek(fd, 0, SEEK_CUR);
    // Measuring the end moves the position, so it is put back at once; a request refused below
    // then leaves it where it was.
    off_t end = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, cur, SEEK_SET);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (int64_t)cur : (int64_t)end;
    if (base + dist < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    off_t pos = ::lseek(fd, (off_t)(base + dist), SEEK_SET);
    if (pos < 0) {
        SetLastError(PLAT_ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh) *distanceHigh = (LONG)((uint64_t)pos >> 32);
    // Clearing the error matters because position 0x1FFFFFFFF has the low half 0xFFFFFFFF, the
    // same as INVALID_SET_FILE_POINTER. Only the last error tells the two apart.
    SetLastError(NO_ERROR);
    return (DWORD)pos;
}

PLATAPI BOOL WINAPI SetEndOfFile(HANDLE h) {
    std::lock_guard<std::mutex> l(g_lock);
    OpenFile* f = findFile(h);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The current position becomes the file's length: bytes past it are dropped, or the gap up to
    // it reads as zeros.
    off_t cur = ::lseek(f->fd, 0, SEEK_CUR);
    if (cur < 0 || ::ftruncate(f->fd, cur) != 0) {
        SetLastError(PLAT_ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

PLATAPI DWORD WINAPI GetFileSize(HANDLE h, LPDWORD sizeHigh) {
    std::lock_guard<std::mutex> l(g_lock);
    OpenFile* f = findFile(h);
    struct stat st;
    if (!f || ::fstat(f->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    if (sizeHigh) *sizeHigh = (DWORD)((uint64_t)st.st_size >> 32);
    SetLastError(NO_ERROR);
    return (DWORD)st.st_size;
}

PLATAPI BOOL WINAPI GetFileTime(HANDLE h, LPFILETIME created, LPFILETIME accessed, LPFILETIME written) {
    std::lock_guard<std::mutex> l(g_lock);
    OpenFile* f = findFile(h);
    struct stat st;
    if (!f || ::fstat(f->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (created) *created = toFileTime(st.st_ctim);
    if (accessed) *accessed = toFileTime(st.st_atim);
    if (written) *written = toFileTime(st.st_mtim);
    return TRUE;
}

// Files here; file mappings are closed by their own stand-in.
PLATAPI BOOL WINAPI CloseHandle(HANDLE h) {
    OpenFile f;
    {
        std::lock_guard<std::mutex> l(g_lock);
        auto it = files().find(h);
        if (it == files().end()) {
            // The mapping table's lock is taken while g_lock is held. Code holding that lock must
            // not call into this table, or the two could deadlock.
            if (PLAT_CloseMappingHandle(h)) return TRUE;
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // The entry leaves the table under the lock, so when two threads close the same handle,
        // only one finds it and closes the descriptor.
        f = it->second;
        files().erase(it);
    }
    ::close(f.fd);
    // Uses the path resolved at opening. The result is ignored, so closing succeeds even if the
    // file is already gone.
    if (f.deleteOnClose) ::unlink(f.path.c_str());
    return TRUE;
}

PLATAPI BOOL WINAPI DeleteFileW(LPCWSTR path) {
    if (!path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string native = PLAT_MapPath(path);
    if (::unlink(native.c_str()) != 0) {
        SetLastError(PLAT_ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

PLATAPI DWORD WINAPI GetFileAttributesW(LPCWSTR path) {
    if (!path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st;
    if (::stat(PLAT_MapPath(path).c_str(), &st) != 0) {
        SetLastError(PLAT_ErrorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

PLATAPI BOOL WINAPI CreateDirectoryW(LPCWSTR path, LPVOID security) {
    (void)security;
    if (!path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (::mkdir(PLAT_MapPath(path).c_str(), 0777) != 0) {
        // The shared table turns EEXIST into ERROR_FILE_EXISTS, the answer for CREATE_NEW; an
        // existing directory needs a different code. Missing parents are not created here.
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : PLAT_ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

PLATAPI BOOL WINAPI CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
    HANDLE in = CreateFileW(from, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    if (in == INVALID_HANDLE_VALUE) return FALSE;
    // The source is opened first, so a missing source leaves the target untouched. An existing
    // target is emptied by this open unless failIfExists is set.
    HANDLE out = CreateFileW(to, GENERIC_WRITE, 0, nullptr, failIfExists ? CREATE_NEW : CREATE_ALWAYS, 0, 0);
    if (out == INVALID_HANDLE_VALUE) {
        CloseHandle(in);
        return FALSE;
    }
    char buf[65536];
    DWORD n = 0;
    BOOL ok = TRUE;
    while (ok && ReadFile(in, buf, sizeof buf, &n, nullptr) && n > 0) {
        DWORD w = 0;
        ok = WriteFile(out, buf, n, &w, nullptr) && w == n;
    }
    CloseHandle(in);
    CloseHandle(out);
    return ok;
}

PLATAPI LONG WINAPI CompareFileTime(const FILETIME* a, const FILETIME* b) {
    // The halves are joined to compare as one unsigned number. A subtraction would not do, since
    // the difference may not fit in a LONG.
    uint64_t x = ((uint64_t)a->dwHighDateTime << 32) | a->dwLowDateTime;
    uint64_t y = ((uint64_t)b->dwHighDateTime << 32) | b->dwLowDateTime;
    return x < y ? -1 : x > y ? 1 : 0;
}

// The Windows directory is "C:\WINDOWS" under the root; the system
// directory is its "system32". Both answer like Windows: the length without
// the terminator, or the size needed when the buffer is too small.
static UINT copyDirName(const char16_t* name, LPWSTR buffer, UINT cch) {
    UINT len = 0;
    while (name[len]) len++;
    // "C:\WINDOWS" has 10 characters: a cch of 10 writes nothing and yields 11, while 11 copies
    // the name with its terminator and yields 10.
    if (!buffer || cch <= len) return len + 1;
    for (UINT i = 0; i <= len; i++) buffer[i] = name[i];
    return len;
}

PLATAPI UINT WINAPI GetWindowsDirectoryW(LPWSTR buffer, UINT cch) {
    // The name is fixed and the disk is not consulted, so the folder need not exist.
    return copyDirName(u"C:\\WINDOWS", buffer, cch);
}

PLATAPI UINT WINAPI GetSystemDirectoryW(LPWSTR buffer, UINT cch) {
    return copyDirName(u"C:\\WINDOWS\\system32", buffer, cch);
}

}  // extern "C"
