// The wide/ANSI string helpers: limits, terminators, untouched inputs and
// no read past an input's terminator (inputs live in blocks of exactly
// their size, so AddressSanitizer sees any such read).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shared/base/strconv.h"

namespace {

// A copy of s (with its terminator) in a block of exactly that size.
template <typename C>
struct Exact {
    // The locked memory. Its handle is not kept, because the destructor can get it back from this
    // pointer.
    C* p;
    explicit Exact(const std::basic_string<C>& s) {
        // The size counts units of C, so a wide string gets two bytes per character, terminator
        // included.
        HGLOBAL h = GlobalAlloc(GHND, (s.size() + 1) * sizeof(C));
        p = static_cast<C*>(GlobalLock(h));
        std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(C));
    }
    ~Exact() {
        // GlobalHandle needs the pointer of a block that still exists, so it comes before the
        // unlock and the free.
        HGLOBAL h = GlobalHandle(p);
        GlobalUnlock(h);
        GlobalFree(h);
    }
};

}  // namespace

TEST(StrConv, AnsiToWide) {
    struct Case {
        const char* what;
        int which;  // 0 strcpy2WChar, 1 strncpy2WChar, 2 CopyStr2Unicode
        const char* in;
        int n;
        // strcpy2WChar counts the terminator, giving 6 for "Hello". The other two leave it out:
        // "Hello" cut with n = 3 gives 2.
        int result;
        // The two bounded copies differ after a short input: strncpy2WChar leaves the rest of the
        // buffer alone, while CopyStr2Unicode fills up to n with zeros. The explicit length 8
        // keeps the embedded zeros in the expected string.
        std::u16string out;  // the 8 positions after the call ('*' untouched)
    } cases[] = {
        {"strcpy, whole string", 0, "Hello", 0, 6, std::u16string(u"Hello\0**", 8)},
        {"strncpy, cut at n - 1", 1, "Hello", 3, 2, std::u16string(u"He\0*****", 8)},
        {"strncpy, shorter than n", 1, "Hi", 6, 2, std::u16string(u"Hi\0*****", 8)},
        {"strncpy, n = 1", 1, "Hello", 1, 0, std::u16string(u"\0*******", 8)},
        {"strncpy, n = 0 writes nothing", 1, "Hello", 0, 0, u"********"},
        {"CopyStr2Unicode, stops at the terminator", 2, "Hi", 8, 2, std::u16string(u"Hi\0\0\0\0\0\0", 8)},
        {"CopyStr2Unicode, terminator at n - 1", 2, "Hello", 3, 2, std::u16string(u"He\0*****", 8)},
        {"CopyStr2Unicode, n < 1 is length + 1", 2, "Hello", 0, 5, std::u16string(u"Hello\0**", 8)},
        {"CopyStr2Unicode, Windows-1252", 2, "\x80\xE9", 3, 2, std::u16string(u"\u20AC\u00E9\0*****", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exact<char> in{std::string(c.in)};
        const std::string before(in.p);
        WCHAR out[8];
        // Marks the positions, so a write past the expected end shows up when the full 8 are
        // compared.
        for (WCHAR& w : out) w = u'*';
        int r = c.which == 0 ? strcpy2WChar(out, in.p)
                : c.which == 1 ? strncpy2WChar(out, in.p, c.n)
                               : CopyStr2Unicode(out, in.p, c.n);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(std::u16string(out, 8), c.out);
        EXPECT_EQ(std::string(in.p), before);  // the input is never written
    }
}

TEST(StrConv, WideToAnsi) {
    struct Case {
        const char* what;
        bool ex;
        const char16_t* in;
        // bytes matters to CopyUnicode2StrEx alone. There chars excludes the terminator: a limit
        // of 2 writes "He" and a zero, three bytes. For CopyUnicode2Str a limit of 3 gives the
        // same output, since its limit includes the terminator.
        int chars, bytes;
        // CopyUnicode2Str counts the terminator and the Ex form does not, so "Hello" copied whole
        // gives 6 from the first and 5 from the second.
        int result;
        std::string out;  // the 8 bytes after the call ('*' untouched)
    } cases[] = {
        {"whole string", false, u"Hello", 0, 0, 6, std::string("Hello\0**", 8)},
        {"at most n, the last one the terminator", false, u"Hello", 3, 0, 3, std::string("He\0*****", 8)},
        {"n above the length", false, u"Hi", 6, 0, 3, std::string("Hi\0*****", 8)},
        {"no ANSI form becomes ?", false, u"a\u4E00", 0, 0, 3, std::string("a?\0*****", 8)},
        {"Ex, byte limit", true, u"Hello", 10, 4, 3, std::string("Hel\0****", 8)},
        {"Ex, character limit", true, u"Hello", 2, 10, 2, std::string("He\0*****", 8)},
        {"Ex, all characters", true, u"Hello", 0, 8, 5, std::string("Hello\0**", 8)},
        {"Ex, one byte holds the terminator", true, u"Hello", 5, 1, 0, std::string("\0*******", 8)},
        {"Ex, no bytes writes nothing", true, u"Hello", 5, 0, 0, "********"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exact<char16_t> in{std::u16string(c.in)};
        char out[8];
        std::memset(out, '*', sizeof out);
        int r = c.ex ? CopyUnicode2StrEx(out, in.p, c.chars, c.bytes) : CopyUnicode2Str(out, in.p, c.chars);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(std::string(out, 8), c.out);
    }
}

TEST(StrConv, PathsAndFixedCopies) {
    EXPECT_STREQ(StripDirPrefixA("C:\\APPS\\WORD.EXE"), "WORD.EXE");
    EXPECT_STREQ(StripDirPrefixA("WORD.EXE"), "WORD.EXE");
    // The name is what follows the last backslash, so a path ending in one gives an empty string,
    // not the directory name.
    EXPECT_STREQ(StripDirPrefixA("C:\\APPS\\"), "");
    EXPECT_EQ(std::u16string(StripDirPrefixW(u"\\\\srv\\share\\a.exe")), u"a.exe");
    EXPECT_EQ(std::u16string(StripDirPrefixW(u"a.exe")), u"a.exe");

    char a[6];
    std::memset(a, '*', sizeof a);
    // The count is the room in the buffer: 4 means three characters and a terminator.
    CopyStringA(a, "Hello", 4);
    EXPECT_EQ(std::string(a, 6), std::string("Hel\0**", 6));
    // The buffer still holds "Hel" from the copy before. The expected zeros at positions 2 to 4
    // show that the rest of the count is cleared, not just terminated.
    CopyStringA(a, "Hi", 5);
    EXPECT_EQ(std::string(a, 6), std::string("Hi\0\0\0*", 6));
    std::memset(a, '*', sizeof a);
    // With a count of 0 there is no room even for a terminator, so nothing is written.
    CopyStringA(a, "Hi", 0);
    EXPECT_EQ(std::string(a, 6), "******");

    WCHAR w[6];
    for (WCHAR& c : w) c = u'*';
    CopyStringW(w, u"Hello", 4);
    EXPECT_EQ(std::u16string(w, 6), std::u16string(u"Hel\0**", 6));
    // The block holds three units while the count below is 5, so the copy has to stop reading at
    // the terminator and produce the padding itself.
    Exact<char16_t> shortIn{std::u16string(u"Hi")};
    CopyStringW(w, shortIn.p, 5);
    EXPECT_EQ(std::u16string(w, 6), std::u16string(u"Hi\0\0\0*", 6));
}
