// Temporary folder and drive queries.
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "plat.h"
#include "windisk.h"
#include "winmap.h"

namespace {

// Answers questions about the temporary folder, drive types and free space from values held in
// memory rather than from the host's disks. The PLAT_ setters change those values and the
// Windows-style queries read them, all under one mutex. Drive roots and letters are both reduced
// to an index, 0 for A to 25 for Z.
std::mutex g_diskLock;
std::u16string g_tempPath = u"C:\\TEMP\\";
UINT g_driveType[26];
bool g_driveTypeSet[26];
bool g_freeFails[26];

// The drive index of a root "X:\" (also "X:" and "X:/"), or -1.
int driveIndex(LPCSTR root) {
    // Characters are read in order, so a short string stops at its terminator before anything
    // beyond it is touched. "c:/" gives 2, while "C:\TEMP" gives -1.
    if (!root) return -1;
    char c = root[0];
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    if (c < 'A' || c > 'Z' || root[1] != ':') return -1;
    if (root[2] != 0 && ((root[2] != '\\' && root[2] != '/') || root[3] != 0)) return -1;
    return c - 'A';
}

int letterIndex(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = (char)(letter - 'a' + 'A');
    return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}

// An installed system has its temporary folder: the default one is made on
// first use. A folder a test set is answered as it is, existing or not.
void ensureDefaultTemp() {
    std::string native = PLAT_MapPath(u"C:\\TEMP");
    // Makes each prefix that ends before a slash, then the whole path. Starting at 1 skips the
    // empty prefix, and a folder that already exists just makes mkdir fail unnoticed.
    for (size_t i = 1; i <= native.size(); i++)
        if (i == native.size() || native[i] == '/') ::mkdir(native.substr(0, i).c_str(), 0777);
}

}  // namespace

extern "C" {

PLATAPI DWORD WINAPI GetTempPathW(DWORD cch, LPWSTR buffer) {
    std::lock_guard<std::mutex> l(g_diskLock);
    if (g_tempPath == u"C:\\TEMP\\") ensureDefaultTemp();
    DWORD len = (DWORD)g_tempPath.size();
    // The default path has 8 characters: a buffer of 8 yields 9, the size needed with the
    // terminator, and one of 9 is filled and yields 8.
    if (!buffer || cch <= len) return len + 1;
    for (DWORD i = 0; i < len; i++) buffer[i] = g_tempPath[i];
    buffer[len] = 0;
    return len;
}

PLATAPI UINT WINAPI GetDriveTypeA(LPCSTR root) {
    int d = driveIndex(root);
    if (d < 0) return DRIVE_NO_ROOT_DIR;
    std::lock_guard<std::mutex> l(g_diskLock);
    return g_driveTypeSet[d] ? g_driveType[d] : DRIVE_FIXED;
}

PLATAPI BOOL WINAPI GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                                      LPDWORD freeClusters, LPDWORD totalClusters) {
    // Must run before the lock below is taken, because GetDriveTypeA locks the same non-recursive
    // mutex.
    UINT type = GetDriveTypeA(root);
    int d = driveIndex(root);
    bool fails;
    {
        std::lock_guard<std::mutex> l(g_diskLock);
        fails = d < 0 || g_freeFails[d];
    }
    if (fails || type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // 8 sectors of 512 bytes make a 4096-byte cluster, so the counts below mean 4 GiB free of 16
    // GiB.
    if (sectorsPerCluster) *sectorsPerCluster = 8;
    if (bytesPerSector) *bytesPerSector = 512;
    if (freeClusters) *freeClusters = 0x00100000u;
    if (totalClusters) *totalClusters = 0x00400000u;
    return TRUE;
}

PLATAPI void PLAT_SetTempPath(LPCWSTR path) {
    std::lock_guard<std::mutex> l(g_diskLock);
    g_tempPath = path ? std::u16string(path) : std::u16string(u"C:\\TEMP\\");
}

PLATAPI void PLAT_SetDriveType(char letter, UINT type) {
    int d = letterIndex(letter);
    if (d < 0) return;
    std::lock_guard<std::mutex> l(g_diskLock);
    g_driveType[d] = type;
    g_driveTypeSet[d] = true;
}

PLATAPI void PLAT_SetDiskFreeSpaceFails(char letter, BOOL fails) {
    int d = letterIndex(letter);
    if (d < 0) return;
    std::lock_guard<std::mutex> l(g_diskLock);
    g_freeFails[d] = fails != 0;
}

PLATAPI void PLAT_ResetDrives(void) {
    std::lock_guard<std::mutex> l(g_diskLock);
    for (int i = 0; i < 26; i++) {
        g_driveTypeSet[i] = false;
        g_freeFails[i] = false;
    }
}

}  // extern "C"
