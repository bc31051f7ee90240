// Version information of program files. The version resource is found as
// the Windows loader finds resources: the PE image's resource directory
// (data directory 2), type 16 (RT_VERSION), its first name and first
// language. Every offset the file gives is checked against the file.
#include <string>

#include "plat.h"
#include "winver.h"

namespace {

constexpr DWORD kRtVersion = 16;
constexpr size_t kMaxImage = 64u << 20;  // program files read whole, up to 64 MB

uint32_t get32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = (v << 8) | (unsigned char)b[at + (size_t)i];
    return v;
}
uint16_t get16(const std::string& b, size_t at) {
    return (uint16_t)((unsigned char)b[at] | ((unsigned char)b[at + 1] << 8));
}
bool fits(const std::string& b, uint64_t at, uint64_t n) { return at + n <= b.size(); }

bool readWhole(LPCWSTR path, std::string* out) {
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    DWORD size = GetFileSize(h, &high);
    bool ok = size != INVALID_FILE_SIZE && high == 0 && size <= kMaxImage;
    if (ok) {
        out->assign(size, '\0');
        DWORD got = 0;
        ok = size == 0 || (ReadFile(h, out->data(), size, &got, nullptr) && got == size);
    }
    CloseHandle(h);
    return ok;
}

// The version resource's bytes in the image; an error code on failure.
DWORD findVersion(const std::string& b, std::string* out) {
    if (!fits(b, 0, 64) || b[0] != 'M' || b[1] != 'Z') return ERROR_BAD_EXE_FORMAT;
    uint64_t pe = get32(b, 0x3C);
    if (!fits(b, pe, 24) || b.compare((size_t)pe, 4, std::string("PE\0\0", 4)) != 0) return ERROR_BAD_EXE_FORMAT;
    uint64_t coff = pe + 4;
    uint16_t sections = get16(b, (size_t)coff + 2);
    uint16_t optSize = get16(b, (size_t)coff + 16);
    uint64_t opt = coff + 20;
    if (!fits(b, opt, optSize) || optSize < 2) return ERROR_BAD_EXE_FORMAT;
    uint16_t magic = get16(b, (size_t)opt);
    uint64_t dirs = magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0;
    if (!dirs) return ERROR_BAD_EXE_FORMAT;
    // Data directory 2: the resources.
    if (dirs + 3 * 8 > optSize) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    uint32_t rsrcRva = get32(b, (size_t)(opt + dirs + 16));
    uint64_t table = opt + optSize;
    if (!rsrcRva || !fits(b, table, (uint64_t)sections * 40)) return ERROR_RESOURCE_TYPE_NOT_FOUND;

    // File offset of an RVA, through the section that holds it.
    auto fileOf = [&](uint32_t rva, uint64_t* at) {
        for (uint16_t i = 0; i < sections; i++) {
            size_t s = (size_t)(table + 40u * i);
            uint32_t va = get32(b, s + 12), raw = get32(b, s + 16), ptr = get32(b, s + 20);
            if (rva >= va && rva - va < raw) {
                *at = (uint64_t)ptr + (rva - va);
                return true;
            }
        }
        return false;
    };
    uint64_t root = 0;
    if (!fileOf(rsrcRva, &root)) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    // One directory level: the entry with the id wanted (or the first one),
    // whose offset is relative to the resource root.
    auto enter = [&](uint64_t dir, bool anyId, DWORD id, uint32_t* target) {
        if (!fits(b, dir, 16)) return false;
        uint32_t n = (uint32_t)get16(b, (size_t)dir + 12) + get16(b, (size_t)dir + 14);
        for (uint32_t i = 0; i < n; i++) {
            uint64_t e = dir + 16 + 8ull * i;
            if (!fits(b, e, 8)) return false;
            uint32_t name = get32(b, (size_t)e);
            if (anyId || (!(name & 0x80000000u) && name == id)) {
                *target = get32(b, (size_t)e + 4);
                return true;
            }
        }
        return false;
    };
    uint32_t t1 = 0, t2 = 0, t3 = 0;
    if (!enter(root, false, kRtVersion, &t1) || !(t1 & 0x80000000u)) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    if (!enter(root + (t1 & 0x7FFFFFFFu), true, 0, &t2) || !(t2 & 0x80000000u)) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    if (!enter(root + (t2 & 0x7FFFFFFFu), true, 0, &t3) || (t3 & 0x80000000u)) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    uint64_t entry = root + t3;
    if (!fits(b, entry, 16)) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    uint64_t data = 0;
    uint32_t size = get32(b, (size_t)entry + 4);
    if (!fileOf(get32(b, (size_t)entry), &data) || !fits(b, data, size) || size == 0)
        return ERROR_RESOURCE_TYPE_NOT_FOUND;
    // The block's own length must lie inside the resource, so that readers
    // of the block stay inside the copy they were given.
    if (size < 2 || get16(b, (size_t)data) > size) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    out->assign(b, (size_t)data, size);
    return NO_ERROR;
}

DWORD versionOf(LPCWSTR path, std::string* out) {
    std::string image;
    if (!path || !readWhole(path, &image)) return ERROR_FILE_NOT_FOUND;
    return findVersion(image, out);
}

std::u16string widePath(LPCSTR path) {
    if (!path) return std::u16string();
    int n = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    std::u16string w((size_t)(n > 0 ? n : 1), u'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, path, -1, w.data(), n);
    return w;
}

}  // namespace

extern "C" {

PLATAPI DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle) {
    if (handle) *handle = 0;
    std::string v;
    DWORD err = versionOf(path, &v);
    SetLastError(err);
    return err == NO_ERROR ? (DWORD)v.size() : 0;
}

PLATAPI DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle) {
    if (!path) {
        if (handle) *handle = 0;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    return GetFileVersionInfoSizeW(widePath(path).c_str(), handle);
}

PLATAPI BOOL WINAPI GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD size, LPVOID data) {
    (void)handle;
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string v;
    DWORD err = versionOf(path, &v);
    SetLastError(err);
    if (err != NO_ERROR) return FALSE;
    v.copy(static_cast<char*>(data), size < v.size() ? size : v.size());
    return TRUE;
}

PLATAPI BOOL WINAPI GetFileVersionInfoA(LPCSTR path, DWORD handle, DWORD size, LPVOID data) {
    if (!path) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return GetFileVersionInfoW(widePath(path).c_str(), handle, size, data);
}

// The root block is VS_VERSIONINFO: its length, the value's length, a type
// word, the key "VS_VERSION_INFO", padding to 32 bits, then the value.
PLATAPI BOOL WINAPI VerQueryValueW(LPCVOID data, LPCWSTR subBlock, LPVOID* value, UINT* length) {
    if (value) *value = nullptr;
    if (length) *length = 0;
    if (!data || !subBlock || !value || subBlock[0] != u'\\' || subBlock[1] != 0) return FALSE;
    const auto* p = static_cast<const BYTE*>(data);
    WORD total = (WORD)(p[0] | (p[1] << 8));
    WORD valueLength = (WORD)(p[2] | (p[3] << 8));
    const size_t keyBytes = sizeof(u"VS_VERSION_INFO");  // 16 characters with the terminator
    size_t at = (6 + keyBytes + 3) & ~(size_t)3;
    if (valueLength < sizeof(VS_FIXEDFILEINFO) || at + sizeof(VS_FIXEDFILEINFO) > total) return FALSE;
    DWORD signature = (DWORD)p[at] | ((DWORD)p[at + 1] << 8) | ((DWORD)p[at + 2] << 16) | ((DWORD)p[at + 3] << 24);
    if (signature != VS_FFI_SIGNATURE) return FALSE;
    *value = const_cast<BYTE*>(p + at);
    if (length) *length = (UINT)sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}

PLATAPI BOOL WINAPI VerQueryValueA(LPCVOID data, LPCSTR subBlock, LPVOID* value, UINT* length) {
    if (!subBlock || subBlock[0] != '\\' || subBlock[1] != 0) {
        if (value) *value = nullptr;
        if (length) *length = 0;
        return FALSE;
    }
    return VerQueryValueW(data, u"\\", value, length);
}

}  // extern "C"
