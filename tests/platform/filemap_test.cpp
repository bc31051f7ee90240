// Read-only file mappings, checked against the answers Windows gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "plat.h"
#include "testutil.h"
#include "winmap.h"

namespace {

// Opens a file that must already exist. The access can be changed so that a test can pass a handle
// without read rights to the mapping call.
HANDLE OpenRead(const char16_t* path, DWORD access = GENERIC_READ) {
    return CreateFileW(path, access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
}

}  // namespace

TEST(FileMapping, ViewOutlivesTheHandlesUntilUnmapped) {
    WriteNativeFile(RootPath("C:\\MAP\\DATA.BIN"), "0123456789");
    HANDLE f = OpenRead(u"C:\\MAP\\DATA.BIN");
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // A maximum size of 0 takes the size of the file, and a view length of 0 below reaches to the
    // end of the mapping, so all ten bytes are visible.
    HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(m, 0u);
    auto* view = static_cast<const char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    // Both handles go before the view is read: the view alone has to keep the data alive until it
    // is unmapped.
    EXPECT_TRUE(CloseHandle(m));
    EXPECT_TRUE(CloseHandle(f));
    EXPECT_FALSE(CloseHandle(m));  // closed once only
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    // The file may change or shrink; the view keeps what was mapped.
    WriteNativeFile(RootPath("C:\\MAP\\DATA.BIN"), "ab");
    // The file now holds two bytes, but all ten original ones must still be readable through the
    // view.
    EXPECT_EQ(std::string(view, 10), "0123456789");
    EXPECT_EQ(PLAT_MappedViewCount(), 1);
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_EQ(PLAT_MappedViewCount(), 0);
    // The address is forgotten at the first unmap, so a second one fails instead of touching the
    // view count again.
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_ADDRESS);
}

TEST(FileMapping, CallsAndTheAnswersWindowsGives) {
    WriteNativeFile(RootPath("C:\\MAP\\EMPTY.BIN"), "");
    WriteNativeFile(RootPath("C:\\MAP\\TEN.BIN"), "0123456789");
    // The error field is the last error after CreateFileMappingW, also for the row that succeeds,
    // where it must be NO_ERROR. A maxLow of 0 means the whole file; 11 is one more than TEN.BIN
    // holds.
    struct Case {
        const char* what;
        const char16_t* file;
        DWORD access;
        DWORD protect;
        DWORD maxLow;
        bool mapped;
        DWORD error;
    } cases[] = {
        {"an empty file cannot be mapped", u"C:\\MAP\\EMPTY.BIN", GENERIC_READ, PAGE_READONLY, 0, false,
         ERROR_FILE_INVALID},
        {"a read-only mapping larger than the file", u"C:\\MAP\\TEN.BIN", GENERIC_READ, PAGE_READONLY, 11, false,
         ERROR_ACCESS_DENIED},
        {"a file opened for writing only", u"C:\\MAP\\TEN.BIN", GENERIC_WRITE, PAGE_READONLY, 0, false,
         ERROR_ACCESS_DENIED},
        {"protection other than read-only", u"C:\\MAP\\TEN.BIN", GENERIC_READ, 0x04, 0, false,
         ERROR_INVALID_PARAMETER},
        {"the first bytes of the file", u"C:\\MAP\\TEN.BIN", GENERIC_READ, PAGE_READONLY, 4, true, NO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HANDLE f = OpenRead(c.file, c.access);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        HANDLE m = CreateFileMappingW(f, nullptr, c.protect, 0, c.maxLow, nullptr);
        EXPECT_EQ(m != 0, c.mapped);
        EXPECT_EQ(GetLastError(), c.error);
        if (m) {
            // The mapping was limited to 4 bytes, so a view of 5 is refused although the file has
            // ten.
            EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 5), nullptr);  // past the mapping
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
            auto* v = static_cast<const char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(std::string(v, 4), "0123");
            EXPECT_TRUE(UnmapViewOfFile(v));
            // The offset of a view must be a multiple of the allocation granularity, 64 KiB on
            // Windows, so an offset of 1 fails even though it lies inside the mapping.
            EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 1, 0), nullptr);  // not on a granularity boundary
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_MAPPED_ALIGNMENT);
            CloseHandle(m);
        }
        CloseHandle(f);
    }
    // A number that no open call returned must be refused by both calls, not used as a handle.
    EXPECT_EQ(CreateFileMappingW(0x12345678, nullptr, PAGE_READONLY, 0, 0, nullptr), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_EQ(MapViewOfFile(0x12345678, FILE_MAP_READ, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    // The refused calls must leave no view behind, and the one good view was unmapped in the loop.
    EXPECT_EQ(PLAT_MappedViewCount(), 0);
}
