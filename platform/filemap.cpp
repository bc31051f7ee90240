// Read-only file mappings. A mapping holds its own descriptor of the file,
// so it outlives the file handle; a view is an anonymous read-only region
// filled from the file when it is mapped, so it outlives both handles and
// never faults when the file shrinks later.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "plat.h"
#include "winmap.h"

namespace {

struct Mapping {
    int fd;
    uint64_t size;  // bytes the mapping covers
};

std::mutex g_lock;
std::map<HANDLE, Mapping>& mappings() {
    static auto* m = new std::map<HANDLE, Mapping>();
    return *m;
}
// View base -> length of its region.
std::map<uintptr_t, size_t>& views() {
    static auto* m = new std::map<uintptr_t, size_t>();
    return *m;
}

// Reads [offset, offset + bytes) of fd into out; false on a short read.
bool readAll(int fd, BYTE* out, size_t bytes, uint64_t offset) {
    size_t done = 0;
    while (done < bytes) {
        ssize_t n = ::pread(fd, out + done, bytes - done, (off_t)(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

}  // namespace

BOOL PLAT_CloseMappingHandle(HANDLE h) {
    int fd;
    {
        std::lock_guard<std::mutex> l(g_lock);
        auto it = mappings().find(h);
        if (it == mappings().end()) return FALSE;
        fd = it->second.fd;
        mappings().erase(it);
    }
    ::close(fd);
    return TRUE;
}

extern "C" {

PLATAPI HANDLE WINAPI CreateFileMappingW(HANDLE hFile, LPVOID security, DWORD protect, DWORD maxSizeHigh,
                                         DWORD maxSizeLow, LPCWSTR name) {
    (void)security;
    if (protect != PAGE_READONLY || name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool readable = false;
    int fd = PLAT_DupFileDescriptor(hFile, &readable);
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    struct stat st;
    if (!readable || ::fstat(fd, &st) != 0) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    uint64_t fileSize = (uint64_t)st.st_size;
    uint64_t want = ((uint64_t)maxSizeHigh << 32) | maxSizeLow;
    if (want == 0 && fileSize == 0) {
        ::close(fd);
        SetLastError(ERROR_FILE_INVALID);
        return 0;
    }
    if (want > fileSize) {
        // Growing the file to the mapping's size needs write access.
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    HANDLE h = PLAT_NewHandle();
    {
        std::lock_guard<std::mutex> l(g_lock);
        mappings()[h] = Mapping{fd, want ? want : fileSize};
    }
    SetLastError(NO_ERROR);
    return h;
}

PLATAPI LPVOID WINAPI MapViewOfFile(HANDLE hMapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                                    SIZE_T bytes) {
    if (access != FILE_MAP_READ) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> l(g_lock);
    auto it = mappings().find(hMapping);
    if (it == mappings().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const Mapping& m = it->second;
    uint64_t offset = ((uint64_t)offsetHigh << 32) | offsetLow;
    if (offset % PLAT_MAP_GRANULARITY != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    if (offset >= m.size || (bytes && bytes > m.size - offset)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    size_t length = bytes ? bytes : (size_t)(m.size - offset);
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A file that shrank since the mapping was made reads as zeros past its
    // new end, as the pages of a view would.
    readAll(m.fd, static_cast<BYTE*>(p), length, offset);
    ::mprotect(p, length, PROT_READ);
    views()[(uintptr_t)p] = length;
    SetLastError(NO_ERROR);
    return p;
}

PLATAPI BOOL WINAPI UnmapViewOfFile(LPCVOID base) {
    size_t length;
    {
        std::lock_guard<std::mutex> l(g_lock);
        auto it = views().find((uintptr_t)base);
        if (!base || it == views().end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        length = it->second;
        views().erase(it);
    }
    ::munmap(const_cast<void*>(base), length);
    return TRUE;
}

PLATAPI LONG PLAT_MappedViewCount(void) {
    std::lock_guard<std::mutex> l(g_lock);
    return (LONG)views().size();
}

}  // extern "C"
