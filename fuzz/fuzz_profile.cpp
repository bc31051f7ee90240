// The stand-in's INI reader: the input is an INI file (after 8 control
// bytes), read through GetPrivateProfileStringW and GetPrivateProfileIntW
// with buffers of the sizes the control bytes give: the section list, each
// section's key list, each value; then a key written and read back.
// Every buffer is a block of exactly the characters offered, and every
// answer must say no more than the buffer holds.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzzutil.h"

using namespace fuzzutil;

namespace {

const char16_t* const kFile = u"fuzz.ini";  // a bare name: in the Windows directory
std::string g_path;

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_profile: %s\n", what);
    std::abort();
}

// A list or value read with a buffer of `size` characters: the list's
// names (each terminated), or the value as one entry.
std::vector<std::u16string> Get(LPCWSTR section, LPCWSTR key, DWORD size, bool list) {
    std::unique_ptr<WCHAR[]> buf(new WCHAR[size ? size : 1]);
    DWORD n = GetPrivateProfileStringW(section, key, u"default  ", buf.get(), size, kFile);
    std::vector<std::u16string> out;
    if (size == 0) {
        if (n != 0) Fail("an answer for an empty buffer");
        return out;
    }
    if (n >= size) Fail("an answer as long as the buffer");
    if (buf[n] != 0) Fail("an answer without its terminator");
    if (!list) {
        out.emplace_back(buf.get(), n);
        return out;
    }
    for (DWORD at = 0; at < n;) {
        std::u16string name(buf.get() + at);
        if (at + name.size() > n) Fail("a list entry past the answer");
        out.push_back(name);
        at += (DWORD)name.size() + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakePrivateRoot("ini");
    WCHAR dir[MAX_PATH];
    UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) std::abort();
    std::u16string path = std::u16string(dir) + u"\\fuzz.ini";
    g_path = PLAT_MapPath(path.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    BYTE sizes[8];
    for (BYTE& s : sizes) s = in.u8();
    WriteNative(g_path, in.rest());
    auto sizeAt = [&](int k) -> DWORD { return sizes[k & 7] == 255 ? 4096 : sizes[k & 7]; };

    int k = 0;
    Get(nullptr, nullptr, sizeAt(k++), true);
    std::vector<std::u16string> all = Get(nullptr, nullptr, 65536, true);
    for (size_t s = 0; s < all.size() && s < 16; s++) {
        Get(all[s].c_str(), nullptr, sizeAt(k++), true);
        std::vector<std::u16string> allKeys = Get(all[s].c_str(), nullptr, 65536, true);
        for (size_t j = 0; j < allKeys.size() && j < 16; j++) {
            Get(all[s].c_str(), allKeys[j].c_str(), sizeAt(k++), false);
            GetPrivateProfileIntW(all[s].c_str(), allKeys[j].c_str(), -7, kFile);
        }
    }
    // A key written under the first section (or a new one), then the
    // section's keys read again.
    std::u16string section = all.empty() ? u"Fuzz" : all[0];
    if (WritePrivateProfileStringW(section.c_str(), u"FuzzKey", u"42", kFile)) {
        Get(section.c_str(), u"FuzzKey", sizeAt(k++), false);
        Get(section.c_str(), nullptr, sizeAt(k++), true);
    }
    return 0;
}
