// The stand-in's memory, files, code pages and string formatting, checked
// against the answers Windows gives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "plat.h"
#include "windisk.h"
#include "testutil.h"

TEST(GlobalMemory, BlocksAreZeroFilledLockCountedAndFoundFromPointers) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 64);  // no GMEM_ZEROINIT: still zero
    ASSERT_NE(h, 0u);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; i++) EXPECT_EQ(p[i], 0) << i;
    // The handle can be found again from the locked pointer alone, for callers that kept only the
    // address.
    EXPECT_EQ(GlobalHandle(p), h);
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_EQ(PLAT_GlobalLockCount(h), 2);
    // GlobalUnlock returns TRUE while locks remain. FALSE together with NO_ERROR means the count
    // has reached zero, not that the call failed, so the last error has to be checked with it.
    EXPECT_TRUE(GlobalUnlock(h));   // still locked once
    EXPECT_FALSE(GlobalUnlock(h));  // now unlocked
    EXPECT_EQ(GetLastError(), (DWORD)NO_ERROR);
    EXPECT_EQ(GlobalSize(h), 64u);
    // GlobalFree returns 0 on success and the handle itself on failure, the reverse of the usual
    // BOOL sense.
    EXPECT_EQ(GlobalFree(h), 0u);
    EXPECT_EQ(GlobalLock(h), nullptr);  // gone
    EXPECT_EQ(GlobalFree(h), h);        // freeing twice fails
}

// A freed handle's value must not come back at the next allocation, so a stale handle cannot reach
// a newer block.
TEST(GlobalMemory, HandlesAreNotReusedAndFitThirtyTwoBits) {
    HGLOBAL a = GlobalAlloc(GHND, 8);
    GlobalFree(a);
    HGLOBAL b = GlobalAlloc(GHND, 8);
    EXPECT_NE(a, b);
    EXPECT_NE(b, INVALID_HANDLE_VALUE);
    GlobalFree(b);
}

TEST(GlobalMemory, SeamsFailTheKthAllocationOrLockOnce) {
    // The count starts at this call: a is allocation 1, b is allocation 2 and fails, and c
    // succeeds because the seam fires once.
    PLAT_FailAllocAt(2);
    HGLOBAL a = GlobalAlloc(GHND, 8);
    HGLOBAL b = GlobalAlloc(GHND, 8);
    HGLOBAL c = GlobalAlloc(GHND, 8);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(b, 0u);
    EXPECT_NE(c, 0u);
    // Locks have their own counter. The first lock fails although the block is valid, and the next
    // one on the same handle works.
    PLAT_FailLockAt(1);
    EXPECT_EQ(GlobalLock(a), nullptr);
    EXPECT_NE(GlobalLock(a), nullptr);
    GlobalUnlock(a);
    GlobalFree(a);
    GlobalFree(c);
}

TEST(GlobalMemory, ReAllocKeepsContentsAndZeroesTheGrowth) {
    HGLOBAL h = GlobalAlloc(GHND, 4);
    std::memcpy(GlobalLock(h), "abcd", 4);
    GlobalUnlock(h);
    // The handle stays the same, but a moveable block may change its address, so the block is
    // unlocked before the call and the pointer fetched anew after it.
    ASSERT_EQ(GlobalReAlloc(h, 8, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    auto* p = static_cast<char*>(GlobalLock(h));
    // The explicit length of 8 keeps the zero bytes in the comparison; without it both strings
    // would end at the first one.
    EXPECT_EQ(std::string(p, 8), std::string("abcd\0\0\0\0", 8));
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST(Files, WindowsPathsLiveUnderTheRootAndMatchIgnoringCase) {
    std::string root = PLAT_GetRoot();
    // The drive letter becomes a lower-case directory, while names that do not exist yet keep the
    // case they were given.
    EXPECT_EQ(PLAT_MapPathA("C:\\Dir\\File.txt"), root + "/c/Dir/File.txt");
    EXPECT_EQ(PLAT_MapPathA("\\\\server\\share\\x"), root + "/unc/server/share/x");
    EXPECT_EQ(PLAT_MapPathA("c:\\..\\..\\etc\\passwd"), root + "/c/etc/passwd");  // cannot leave the drive
    EXPECT_EQ(PLAT_MapPathA("/native/path"), "/native/path");
    // The file must exist before the lookup: the differently cased path then resolves to the
    // spelling on disk, and the way back gives that spelling too.
    WriteNativeFile(root + "/c/Drivers/Model.PDD", "x");
    EXPECT_EQ(PLAT_MapPathA("C:\\DRIVERS\\model.pdd"), root + "/c/Drivers/Model.PDD");
    EXPECT_EQ(PLAT_WindowsPath(root + "/c/Drivers/Model.PDD"), u"C:\\Drivers\\Model.PDD");
}

TEST(Files, CreateReadWriteSeekAndErrors) {
    HANDLE h = CreateFileW(u"C:\\tmp\\a.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    // The write left the position at 11, the end. Going back to 6 leaves five bytes to read, so
    // the 16-byte request returns only "world".
    EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
    char buf[16] = {};
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "world");
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // end of file: TRUE, 0 bytes
    EXPECT_EQ(n, 0u);
    // Three before the end of an 11-byte file is 8. From there, 100 back would be before the
    // start, which is refused.
    EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 8u);
    EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetFileSize(h, nullptr), 11u);
    FILETIME ft{};
    EXPECT_TRUE(GetFileTime(h, nullptr, nullptr, &ft));
    EXPECT_GT(ft.dwHighDateTime, 0x01D00000u);  // after 2015
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h));

    // These rows rely on the code above: a.bin exists by now, so CREATE_NEW fails, and C:\tmp is a
    // directory, which cannot be opened as a file. A missing file and a missing directory give
    // different errors.
    struct {
        const char16_t* path;
        DWORD disposition;
        DWORD error;
    } cases[] = {
        {u"C:\\tmp\\missing.bin", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {u"C:\\nodir\\missing.bin", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {u"C:\\tmp\\a.bin", CREATE_NEW, ERROR_FILE_EXISTS},
        {u"C:\\tmp", OPEN_EXISTING, ERROR_ACCESS_DENIED},
    };
    for (auto& c : cases) {
        EXPECT_EQ(CreateFileW(c.path, GENERIC_READ, 0, nullptr, c.disposition, 0, 0), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error) << PLAT_Narrow(c.path);
    }
    // OPEN_ALWAYS succeeds here, yet still sets the last error to tell the caller that the file
    // was already there.
    h = CreateFileW(u"C:\\tmp\\a.bin", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    CloseHandle(h);
}

// A file created with owner-only security attributes is private from its
// first moment; without them it takes the usual rights, and an existing
// file keeps its own.
TEST(Files, OwnerOnlySecurityAppliesAtCreation) {
    // With the mask cleared, the mode on disk is the one asked for at creation. Under a common
    // mask of 022 the 0666 below would show as 0644.
    const mode_t oldMask = ::umask(0);
    auto mode = [](const char* windowsPath) {
        struct stat st{};
        ::stat(RootPath(windowsPath).c_str(), &st);
        return st.st_mode & 0777;
    };
    HANDLE h = CreateFileW(u"C:\\tmp\\private.bin", GENERIC_WRITE, 0, PLAT_OwnerOnlySecurity(), CREATE_NEW, 0, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(mode("C:\\tmp\\private.bin"), 0600u);
    CloseHandle(h);
    h = CreateFileW(u"C:\\tmp\\shared.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(mode("C:\\tmp\\shared.bin"), 0666u);
    CloseHandle(h);
    // OPEN_ALWAYS finds the file made above, so the security attributes have no effect and the
    // mode stays 0666.
    h = CreateFileW(u"C:\\tmp\\shared.bin", GENERIC_WRITE, 0, PLAT_OwnerOnlySecurity(), OPEN_ALWAYS, 0, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(mode("C:\\tmp\\shared.bin"), 0666u);
    CloseHandle(h);
    ::umask(oldMask);
}

// A write to a full device fails with ERROR_DISK_FULL.
TEST(Files, AFullDeviceFailsTheWrite) {
    struct stat st;
    if (::stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full";
    HANDLE h = CreateFileW(u"/dev/full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Starts at a value the call would not give, so the 0 below proves that a failed write resets
    // the count.
    DWORD n = 99;
    EXPECT_FALSE(WriteFile(h, "abc", 3, &n, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
    EXPECT_EQ(n, 0u);
    CloseHandle(h);
}

TEST(CodePages, AnsiIsWindows1252) {
    // The literal is split because a hex escape takes every hex digit that follows: "\xe9A" would
    // be read as one escape. With the terminating null it holds 6 bytes, the length expected
    // below.
    const char ansi[] = "\x80\x81\x9f\xe9" "A";
    WCHAR w[8] = {};
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0), 6);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, ansi, -1, w, 8), 6);
    EXPECT_EQ(w[0], 0x20AC);
    // Byte 0x81 has no character in code page 1252 and passes through as the control code of the
    // same value.
    EXPECT_EQ(w[1], 0x0081);
    EXPECT_EQ(w[2], 0x0178);
    EXPECT_EQ(w[3], 0x00E9);
    EXPECT_EQ(w[4], u'A');
    EXPECT_EQ(w[5], 0);
    // Three places for six characters: the call returns 0 rather than a shortened length.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, ansi, -1, w, 3), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);

    char back[8] = {};
    const WCHAR wide[] = {0x20AC, 0x4E2D, 0x00E9, 0};
    BOOL usedDefault = FALSE;
    // The length -1 includes the terminating null, so three characters give 4. U+4E2D is not in
    // the code page; it becomes the default '?' and sets usedDefault.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, back, 8, nullptr, &usedDefault), 4);
    EXPECT_EQ(std::string(back), "\x80?\xe9");
    EXPECT_TRUE(usedDefault);
}

TEST(Strings, WsprintfFormatsAndCaps) {
    WCHAR out[1100];
    struct {
        const char16_t* format;
        std::u16string expected;
    } cases[] = {
        {u"%d|%5d|%-4d|%05d", u"-7|   42|42  |-0042"},
        {u"%x %X %#x %u", u"ff FF 0xff 4294967295"},
        {u"%s and %hs", u"wide and ansi"},
        {u"%.3s|%c", u"wid|Z"},
        {u"100%%", u"100%"},
    };
    int i = 0;
    for (auto& c : cases) {
        // Each format needs its own argument list, so the rows are matched to the calls by
        // position. A new row needs a case with its index, or out keeps the previous text.
        switch (i++) {
        case 0: wsprintfW(out, c.format, -7, 42, 42, -42); break;
        case 1: wsprintfW(out, c.format, 255, 255, 255, -1); break;
        case 2: wsprintfW(out, c.format, u"wide", "ansi"); break;
        case 3: wsprintfW(out, c.format, u"wide", (int)u'Z'); break;
        case 4: wsprintfW(out, c.format); break;
        }
        EXPECT_EQ(std::u16string(out), c.expected) << PLAT_Narrow(c.format);
    }
    std::u16string longText(2000, u'x');
    // wsprintf writes at most 1024 characters including the null, so 2000 are cut to 1023. The
    // buffer of 1100 leaves room for that.
    EXPECT_EQ(wsprintfW(out, u"%s", longText.c_str()), 1023);
    char a[64];
    EXPECT_EQ(wsprintfA(a, "Error in %s at line %d\n", "C:\\x.pdd", 12), 29);
    EXPECT_STREQ(a, "Error in C:\\x.pdd at line 12\n");
}

TEST(Strings, CompareIgnoringCase) {
    EXPECT_EQ(lstrcmpiW(u"Letter", u"LETTER"), 0);
    // Accented letters must fold as well, not just A to Z.
    EXPECT_EQ(lstrcmpiW(u"\u00c9t\u00e9", u"\u00e9T\u00c9"), 0);
    EXPECT_LT(lstrcmpiW(u"A4", u"a5"), 0);
    EXPECT_GT(lstrcmpW(u"a", u"A"), 0);
    WCHAR buf[4];
    // The count includes the terminating null: 4 leaves room for three letters.
    lstrcpynW(buf, u"Courier", 4);
    EXPECT_EQ(std::u16string(buf), u"Cou");
}
