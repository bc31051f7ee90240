// Program-file versions, read from a small program image written by the
// test: one resource section holding a version resource.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platspool.h"
#include "shared/base/exever.h"
#include "testutil.h"
#include "winver.h"

namespace {

// Stores the low byte first, as the image format wants: 0x014C becomes 4C 01. Both bytes must lie
// inside b, which is not grown here.
void Put16(std::string& b, size_t at, uint16_t v) {
    b[at] = (char)(v & 0xFF);
    b[at + 1] = (char)(v >> 8);
}
void Put32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + (size_t)i] = (char)((v >> (8 * i)) & 0xFF);
}

// A PE32 image whose resource section (RVA 0x1000, file offset 0x200) holds
// one version resource with the given fixed information.
std::string ProgramImage(uint32_t fileMS, uint32_t fileLS, uint32_t productMS, uint32_t productLS) {
    // 512 + 88 + 92 = 692 bytes, zero filled, so header fields not set below read as 0.
    std::string b(0x200 + 0x58 + 92, '\0');
    b[0] = 'M', b[1] = 'Z';
    Put32(b, 0x3C, 64);
    std::memcpy(&b[64], "PE\0\0", 4);
    // The COFF header follows the 4-byte signature at 64 and is 20 bytes long, which puts the
    // optional header at 88.
    const size_t coff = 68, opt = coff + 20;
    Put16(b, coff + 0, 0x14C);  // i386
    Put16(b, coff + 2, 1);      // one section
    Put16(b, coff + 16, 224);   // optional header with 16 data directories
    Put16(b, opt, 0x10B);
    // In a PE32 optional header the data directories begin at offset 96 and take 8 bytes each, so
    // entry 2 has its RVA at 96 + 16 and its size at 96 + 20.
    Put32(b, opt + 96 + 16, 0x1000);  // data directory 2: resources
    Put32(b, opt + 96 + 20, 0x58 + 92);
    // 88 + 224 = 312. The one 40-byte section header ends at 352, below the section data at 0x200.
    const size_t sect = opt + 224;
    std::memcpy(&b[sect], ".rsrc", 5);
    Put32(b, sect + 8, 0x58 + 92);
    Put32(b, sect + 12, 0x1000);
    Put32(b, sect + 16, 0x58 + 92);
    Put32(b, sect + 20, 0x200);
    const size_t r = 0x200;
    Put16(b, r + 14, 1);  // type directory: one id entry, RT_VERSION
    Put32(b, r + 16, 16);
    // The high bit marks a subdirectory, and the rest is an offset from the section start. A
    // directory is a 16-byte header plus one 8-byte entry, hence the steps 0x18, 0x30 and 0x48.
    Put32(b, r + 20, 0x80000018u);
    Put16(b, r + 0x18 + 14, 1);  // name directory
    Put32(b, r + 0x18 + 16, 1);
    Put32(b, r + 0x18 + 20, 0x80000030u);
    Put16(b, r + 0x30 + 14, 1);  // language directory
    Put32(b, r + 0x30 + 16, 0x409);
    // Without the high bit the offset leads to a data entry instead of another directory.
    Put32(b, r + 0x30 + 20, 0x48);
    // A data entry holds an RVA, not a section offset: 0x1058 maps to file offset 0x1058 - 0x1000
    // + 0x200 = 0x258.
    Put32(b, r + 0x48, 0x1000 + 0x58);  // data entry
    Put32(b, r + 0x48 + 4, 92);
    const size_t v = r + 0x58;  // VS_VERSIONINFO
    Put16(b, v, 92);
    Put16(b, v + 2, 52);
    const char16_t key[] = u"VS_VERSION_INFO";
    // The key is 16 UTF-16 units with its terminator, so it ends at 6 + 32 = 38. The fixed
    // information starts at 40, the next multiple of 4, and 40 + 52 gives the length 92.
    std::memcpy(&b[v + 6], key, sizeof key);
    const uint32_t fixed[13] = {VS_FFI_SIGNATURE, 0x10000, fileMS, fileLS, productMS, productLS, 0, 0, 4, 1, 0, 0, 0};
    std::memcpy(&b[v + 40], fixed, sizeof fixed);
    return b;
}

struct Version {
    BOOL ok;
    WORD v[4];
};

Version Read(const char16_t* path) {
    Version r{};
    r.ok = DRVLIB_GetExeVersion(path, &r.v[0], &r.v[1], &r.v[2], &r.v[3]);
    return r;
}

}  // namespace

TEST(ExeVersion, ProductVersionElseFileVersion) {
    WriteNativeFile(RootPath("C:\\APPS\\PRODUCT.EXE"), ProgramImage(0x00010002, 0x00030004, 0x00080000, 0x03930003));
    // The product version has a zero high half but a non-zero low half. The file version is still
    // expected, so the high half alone decides.
    WriteNativeFile(RootPath("C:\\APPS\\FILEONLY.EXE"), ProgramImage(0x00010002, 0x00030004, 0, 0x00050006));
    WriteNativeFile(RootPath("C:\\APPS\\NOVER.EXE"), ProgramImage(0, 0x00030004, 0, 0));
    WriteNativeFile(RootPath("C:\\APPS\\TEXT.EXE"), "not a program");
    std::string cut = ProgramImage(0x00010002, 0x00030004, 0, 0);
    // The headers still claim 92 bytes, but 52 remain: the 40 before the fixed information and its
    // first three values.
    WriteNativeFile(RootPath("C:\\APPS\\CUT.EXE"), cut.substr(0, cut.size() - 40));
    struct Case {
        const char* what;
        DWORD platform, major, minor;
        const char16_t* path;
        BOOL ok;
        WORD v[4];
    } cases[] = {
        {"XP, product version", VER_PLATFORM_WIN32_NT, 5, 1, u"C:\\APPS\\PRODUCT.EXE", TRUE, {8, 0, 915, 3}},
        {"XP, file version", VER_PLATFORM_WIN32_NT, 5, 1, u"C:\\APPS\\FILEONLY.EXE", TRUE, {1, 2, 3, 4}},
        {"98, through the ANSI calls", VER_PLATFORM_WIN32_WINDOWS, 4, 10, u"C:\\APPS\\PRODUCT.EXE", TRUE,
         {8, 0, 915, 3}},
        {"Me, file version", VER_PLATFORM_WIN32_WINDOWS, 4, 90, u"C:\\APPS\\FILEONLY.EXE", TRUE, {1, 2, 3, 4}},
        {"NT 3.51 has no way", VER_PLATFORM_WIN32_NT, 3, 51, u"C:\\APPS\\PRODUCT.EXE", FALSE, {}},
        {"both versions 0", VER_PLATFORM_WIN32_NT, 5, 1, u"C:\\APPS\\NOVER.EXE", FALSE, {}},
        {"not a program file", VER_PLATFORM_WIN32_NT, 5, 1, u"C:\\APPS\\TEXT.EXE", FALSE, {}},
        {"resource cut short", VER_PLATFORM_WIN32_NT, 5, 1, u"C:\\APPS\\CUT.EXE", FALSE, {}},
        {"no such file", VER_PLATFORM_WIN32_NT, 5, 1, u"C:\\APPS\\MISSING.EXE", FALSE, {}},
        {"empty path", VER_PLATFORM_WIN32_NT, 5, 1, u"", FALSE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The result depends on the reported Windows version, so it is set before the call.
        PLAT_SetVersion(c.platform, c.major, c.minor, 0);
        Version got = Read(c.path);
        EXPECT_EQ(got.ok, c.ok);
        if (c.ok) {
            for (int i = 0; i < 4; i++) EXPECT_EQ(got.v[i], c.v[i]) << i;
        }
    }
    PLAT_ResetVersion();
    EXPECT_FALSE(DRVLIB_GetExeVersion(nullptr, nullptr, nullptr, nullptr, nullptr));
    WORD major = 0;
    // Output pointers may be null one by one; the major number is still delivered.
    EXPECT_TRUE(DRVLIB_GetExeVersion(u"C:\\APPS\\PRODUCT.EXE", &major, nullptr, nullptr, nullptr));
    EXPECT_EQ(major, 8);
}
