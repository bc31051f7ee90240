// The printer description reader: the file tag, the line reader, the
// tokenizer and text helpers, "Include:", the defaults, the keyword table,
// the errors and the post-pass.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/pdd.h"
#include "testutil.h"

namespace {

// One call of the error hook as the tests compare it. The message is kept as a std::string, so it
// can still be inspected after the hook has returned.
struct Reported {
    int code;
    LONG line;
    std::string message;
};
// The hook's signature has no user pointer, so the list that receives the reports is passed
// through this global. While it is null, RecordError drops what it is given.
std::vector<Reported>* g_reported = nullptr;

// Keeps only the code, the description line and the text. The file name and the two source
// arguments are ignored, and a null message is stored as an empty string, because std::string
// cannot be built from null.
void RecordError(const char* message, int code, LPCWSTR, LONG line, const char*, int) {
    if (g_reported) g_reported->push_back({code, line, message ? message : ""});
}

// A description parsed into a fresh context with an error hook installed;
// the context stays locked for inspection until the end of the scope.
struct Parsed {
    // The hook and g_reported are set before PDD_ParseFile so that the first error is already
    // recorded. If startup or the lock fails, ctx stays null and rc stays -1, which is why the
    // tests assert rc before they read through ctx.
    explicit Parsed(const char16_t* path) {
        h = PDD_Startup(0);
        ctx = h ? (PDDCONTEXT*)GlobalLock(h) : nullptr;
        if (!ctx) return;
        ctx->errorHook = RecordError;
        g_reported = &errors;
        rc = PDD_ParseFile(h, path);
        // Cleared at once, so that a later report cannot write into the errors of an object that
        // may be gone.
        g_reported = nullptr;
    }
    // Undoes the constructor in reverse: the lock taken there is given back before the handle is
    // shut down. Both steps are skipped if their part of the setup failed.
    ~Parsed() {
        if (ctx) GlobalUnlock(h);
        if (h) PDD_Shutdown(h);
    }
    // The codes in the order they were reported, so a comparison with a vector checks their number
    // and sequence as well.
    std::vector<int> Codes() const {
        std::vector<int> c;
        for (const auto& e : errors) c.push_back(e.code);
        return c;
    }
    HGLOBAL h = 0;
    PDDCONTEXT* ctx = nullptr;
    // The start value is none of the results the tests expect from a parse (0, 2, 3 or 4), so a
    // parse that never ran cannot pass as one that did.
    int rc = -1;
    std::vector<Reported> errors;
};

// The bytes travel as a std::string with its own length, which lets the tests write NUL bytes and
// any mix of line ends.
void WritePdd(const char* windowsPath, const std::string& bytes) { WriteNativeFile(RootPath(windowsPath), bytes); }

// Opened in binary mode so that line ends are not translated. A fixture that cannot be opened
// gives an empty string, so the caller has to check for that.
std::string ReadFixture(const char* name) {
    std::ifstream in(std::string(NARVO_FIXTURES) + "/pdd/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every line _lgets returns for a file, until it reports the end.
std::vector<std::string> ReadLines(const std::string& bytes, int capacity = 1024) {
    WritePdd("C:\\pdd\\lines.txt", bytes);
    HANDLE f = CreateFileW(u"C:\\pdd\\lines.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    std::vector<std::string> lines;
    // The fill of '#' and the 16 spare bytes make a missing terminator visible: strlen would then
    // run on into the fill and disagree with the returned count.
    std::vector<char> buffer((size_t)capacity + 16, '#');
    // The bound ends the loop even if the reader never reports the end with 0.
    for (int guard = 0; guard < 100000; guard++) {
        int n = _lgets(buffer.data(), capacity, f);
        if (n == 0) break;
        // The count includes the CR LF and leaves out the terminator: "A\r\n" counts as 3.
        EXPECT_EQ((size_t)n, std::strlen(buffer.data()));
        lines.emplace_back(buffer.data(), (size_t)n);
    }
    // The reader keeps its position between calls and hands unread bytes back to the file when it
    // is reset, so the reset comes while the handle is still open.
    _end_lgets();
    CloseHandle(f);
    return lines;
}

// The flags of a context whose description sets none. Comparing against the whole mask shows both
// that no default was lost and that no ignored line added a flag.
const DWORD kDefaultFlags = PDDF_LOCKBOOKLET | PDDF_LOCKZOOM | PDDF_LOCKFITTOSIZE | PDDF_LOCKNUP |
                            PDDF_DRIVERSCALES | PDDF_DRIVERTRANSLATES | PDDF_RESTRICTCLIENT;

}  // namespace

// ---- the file tag ---------------------------------------------------------------

TEST(PddReader, FirstLineTag) {
    // Each row that holds a duplex line after its first line uses it as a probe: the duplex flag
    // tells whether reading went on past the tag. In the rows, 2 stands for a file without a valid
    // tag and 4 for one that cannot be opened.
    struct Case {
        const char* name;
        const char* bytes;  // nullptr: no file at all
        int rc;
    } cases[] = {
        {"nrq tag with text", "*PDD-NRQ: 1.0 any text\r\n*DuplexDevice: True\r\n", 0},
        {"trellon tag", "*PDD-Trellon:\n*DuplexDevice: True\n", 0},
        {"tag in lower case", "*pdd-nrq: 1.0\r\n*DuplexDevice: True\r\n", 2},
        {"blank after star", "* PDD-NRQ: 1.0\r\n*DuplexDevice: True\r\n", 2},
        {"tag without colon", "*PDD-NRQ 1.0\r\n", 2},
        {"tag on second line", "\r\n*PDD-NRQ: 1.0\r\n", 2},
        {"empty file", "", 2},
        {"missing file", nullptr, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char16_t* path = u"C:\\pdd\\tag.pdd";
        // The rows share one path. Without the delete, the "missing file" row would find the file
        // the row before it wrote.
        DeleteFileW(path);
        if (c.bytes) WritePdd("C:\\pdd\\tag.pdd", c.bytes);
        Parsed p(path);
        EXPECT_EQ(p.rc, c.rc);
        if (c.rc == 0) {
            EXPECT_TRUE(p.errors.empty());
            EXPECT_TRUE(p.ctx->flags & PDDF_DUPLEX);
        } else {
            // A refused file reports exactly one error, and its code is the same as the return
            // value.
            EXPECT_EQ(p.Codes(), std::vector<int>{c.rc});
            EXPECT_FALSE(p.ctx->flags & PDDF_DUPLEX);
        }
    }
    // The colon belongs to the tag, while any text or none may follow it. A null line is simply
    // not valid.
    EXPECT_TRUE(ValidPDD("*PDD-NRQ:"));
    EXPECT_TRUE(ValidPDD("*PDD-Trellon:x"));
    EXPECT_FALSE(ValidPDD("*PDD-Trellon"));
    EXPECT_FALSE(ValidPDD(nullptr));
}

// ---- the line reader --------------------------------------------------------------

TEST(PddReader, EveryLineEndStyleGivesTheSameLines) {
    // Whatever ends a line in the file, the reader returns it with CR LF. The third entry is the
    // empty line that the doubled line end after "B b" produces.
    const std::vector<std::string> expected = {"A\r\n", "B b\r\n", "\r\n", "C\r\n"};
    for (const char* end : {"\r", "\n", "\r\n", "\n\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(end)));
        std::string e(end);
        EXPECT_EQ(ReadLines("A" + e + "B b" + e + e + "C" + e), expected);
        EXPECT_EQ(ReadLines("A" + e + "B b" + e + e + "C"), expected);  // no end after the last line
    }
    // A second terminator of the same kind is an empty line of its own.
    EXPECT_EQ(ReadLines("A\r\r\nB"), (std::vector<std::string>{"A\r\n", "\r\n", "B\r\n"}));
    // LF CR is taken as one pair and ends "A"; the LF left over is then an empty line.
    EXPECT_EQ(ReadLines("A\n\r\nB"), (std::vector<std::string>{"A\r\n", "\r\n", "B\r\n"}));
    // The first LF ends "A", since the LF after it is no partner. The second LF pairs with the
    // first CR as one empty line, and the last CR makes another.
    EXPECT_EQ(ReadLines("A\n\n\r\r"), (std::vector<std::string>{"A\r\n", "\r\n", "\r\n"}));
}

TEST(PddReader, LineEndStylesParseAlike) {
    for (const char* end : {"\r", "\n", "\r\n", "\n\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(end)));
        std::string e(end);
        // The doubled line ends put empty lines between the keywords, so a reader that took a
        // two-byte end for two lines would spoil the line count checked below.
        WritePdd("C:\\pdd\\ends.pdd", "*PDD-NRQ: 1.0" + e + "*DuplexDevice: True" + e + e + "*Collate: True" + e +
                                          e + "*ColorDevice: True" + e + "*NumPrinterFonts: 12" + e);
        Parsed p(u"C:\\pdd\\ends.pdd");
        ASSERT_EQ(p.rc, 0);
        EXPECT_EQ(p.ctx->flags & (PDDF_DUPLEX | PDDF_COLLATE), PDDF_DUPLEX | PDDF_COLLATE);
        // "True" is stored as 3. Other tests show 1 for "False" and 0 when the keyword does not
        // occur.
        EXPECT_EQ(p.ctx->colorDevice, 3);
        EXPECT_EQ(p.ctx->printerFonts, 12);
        // Empty lines count too: the tag, the duplex line, an empty line, the collate line, an
        // empty line, the colour line and the font line make 7.
        EXPECT_EQ(p.ctx->lineNumber, 7);

        // The last keyword line still counts without a line end.
        WritePdd("C:\\pdd\\noend.pdd", "*PDD-NRQ: 1.0" + e + "*Collate: True" + e + "*DuplexDevice: True");
        Parsed q(u"C:\\pdd\\noend.pdd");
        ASSERT_EQ(q.rc, 0);
        EXPECT_EQ(q.ctx->flags & (PDDF_DUPLEX | PDDF_COLLATE), PDDF_DUPLEX | PDDF_COLLATE);
    }
}

TEST(PddReader, LongLinesAreSplitAt1021Characters) {
    // A capacity of 1024 leaves room for 1021 characters plus CR, LF and the terminator. Of 1500
    // characters the first line takes 1021 and the second the remaining 479.
    std::string x1500(1500, 'x');
    auto lines = ReadLines(x1500 + "\r\nnext\r\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(1021, 'x') + "\r\n");
    EXPECT_EQ(lines[1], std::string(479, 'x') + "\r\n");
    EXPECT_EQ(lines[2], "next\r\n");

    // A line of exactly 1021 characters is one line, with no empty line after it.
    lines = ReadLines(std::string(1021, 'y') + "\r\nnext");
    // The reader has to look for the line end right after filling the buffer; otherwise the CR LF
    // after the 1021st character would come back as an empty line.
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(1021, 'y') + "\r\n", "next\r\n"}));

    // The capacity given is the bound: 10 bytes hold 7 characters.
    lines = ReadLines("abcdefghij\n", 10);
    // 10 bytes less CR, LF and terminator leave 7, so "abcdefghij" becomes "abcdefg" and "hij".
    EXPECT_EQ(lines, (std::vector<std::string>{"abcdefg\r\n", "hij\r\n"}));

    // The rest of a long line is a line of its own: a keyword there is read.
    WritePdd("C:\\pdd\\long.pdd", "*PDD-NRQ: 1.0\r\n*%" + std::string(1019, 'c') + "*DuplexDevice: True\r\n*" +
                                      std::string(1500, 'z') + "\r\n*Collate: True\r\n");
    // "*%" and 1019 times 'c' make 1021 characters, so the split falls exactly before
    // "*DuplexDevice:", which then starts a line and is obeyed although it stood inside a comment.
    // The long line of 'z' is split as well, and neither part is a keyword line or an error.
    Parsed p(u"C:\\pdd\\long.pdd");
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.ctx->flags & (PDDF_DUPLEX | PDDF_COLLATE), PDDF_DUPLEX | PDDF_COLLATE);
    EXPECT_TRUE(p.errors.empty());
}

TEST(PddReader, LineEndPairSplitByTheReadBuffer) {
    // CR at byte 2047 and LF at byte 2048 end one line across two refills;
    // so do LF CR.
    for (const char* pair : {"\r\n", "\n\r"}) {
        // 1000 + 2 + 1000 + 2 + 43 = 2047 bytes, so the next pair has its first character at
        // offset 2047, the last one of a 2048-byte read, and its partner at the start of the next.
        std::string bytes = std::string(1000, 'a') + pair + std::string(1000, 'b') + pair + std::string(43, 'c');
        ASSERT_EQ(bytes.size(), 2047u);
        bytes += std::string(pair) + "END";
        auto lines = ReadLines(bytes);
        // The reader must remember across the refill that the pair is half read. If it forgot, the
        // second character would count as an empty line and there would be five lines.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[2], std::string(43, 'c') + "\r\n");
        EXPECT_EQ(lines[3], "END\r\n");
    }
}

TEST(PddReader, NulBytes) {
    using std::string;
    // Inside a line it ends the line; where a line begins it ends the file.
    EXPECT_EQ(ReadLines(string("A\0B\r\nC", 6)), (std::vector<string>{"A\r\n", "B\r\n", "C\r\n"}));
    // The 7 bytes are A, CR, LF, NUL, B, CR, LF. The NUL stands where the second line would begin,
    // so "B" is never returned.
    EXPECT_EQ(ReadLines(string("A\r\n\0B\r\n", 7)), (std::vector<string>{"A\r\n"}));
    // A NUL as the very first byte makes the file look empty.
    EXPECT_EQ(ReadLines(string("\0A", 2)), std::vector<string>{});

    // The first NUL stands inside a line and the second at the start of one, so the collate
    // keyword after the first is still read and the colour keyword after the second is not.
    static const char withNul[] = "*PDD-NRQ:\r\n*DuplexDevice: True\0*Collate: True\r\n\0*ColorDevice: True\r\n";
    // The array is passed with its size, since a plain C string would stop at the first NUL. The 1
    // taken off drops the terminator that the compiler adds.
    WritePdd("C:\\pdd\\nul.pdd", string(withNul, sizeof withNul - 1));
    Parsed p(u"C:\\pdd\\nul.pdd");
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.ctx->flags & (PDDF_DUPLEX | PDDF_COLLATE), PDDF_DUPLEX | PDDF_COLLATE);
    // Still the value of a context that saw no "ColorDevice:" line, because the file ended at the
    // second NUL.
    EXPECT_EQ(p.ctx->colorDevice, 0);
}

TEST(PddReader, SwitchingFilesKeepsEachFilesPosition) {
    // Lines of two files read in turn resume exactly after the last line
    // returned, also when the last line's CR LF is not finished yet.
    WritePdd("C:\\pdd\\one.txt", "1a\r\n1b\r\n1c\r\n1d");
    // The second file uses LF CR, so an end left half read in one file must not be completed with
    // a byte of the other.
    WritePdd("C:\\pdd\\two.txt", "2a\n\r2b\n\r2c");
    HANDLE one = CreateFileW(u"C:\\pdd\\one.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    HANDLE two = CreateFileW(u"C:\\pdd\\two.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    char buf[1024];
    std::vector<std::string> got;
    // The order has both switches and repeats: a repeat continues from the buffered bytes, and a
    // switch has to find the place again in the other file.
    HANDLE order[] = {one, two, two, one, one, two, one, two};
    for (HANDLE f : order) {
        int n = _lgets(buf, sizeof buf, f);
        // A return of 0 means the end of the file. The buffer is not looked at then.
        got.push_back(n ? std::string(buf) : "<end>");
    }
    EXPECT_EQ(got, (std::vector<std::string>{"1a\r\n", "2a\r\n", "2b\r\n", "1b\r\n", "1c\r\n", "2c\r\n", "1d\r\n",
                                              "<end>"}));
    // Resetting the reader gives the unread bytes back as well.
    WritePdd("C:\\pdd\\three.txt", "3a\r\n3b\r\n");
    HANDLE three = CreateFileW(u"C:\\pdd\\three.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    // Four bytes: "3a" with its CR LF. The file is small enough to be read ahead as a whole, so
    // without the bytes given back at the reset the next call would find the end instead of "3b".
    ASSERT_EQ(_lgets(buf, sizeof buf, three), 4);
    _end_lgets();
    ASSERT_EQ(_lgets(buf, sizeof buf, three), 4);
    EXPECT_STREQ(buf, "3b\r\n");
    // Done before the handles are closed, so that the reader does not keep a position for a handle
    // that no longer exists.
    _end_lgets();
    CloseHandle(one);
    CloseHandle(two);
    CloseHandle(three);
}

// ---- lines that are no keyword lines -------------------------------------------------

TEST(PddReader, CommentsAndUnknownKeywordsAreIgnored) {
    WritePdd("C:\\pdd\\ignored.pdd",
             "*PDD-NRQ: 1.0\r\n"
             "*%DuplexDevice: True\r\n"
             "*% Collate: True\r\n"
             "*duplexdevice: True\r\n"
             "*DUPLEXDEVICE: True\r\n"
             "*NoSuchKeyword: True\r\n"
             "*DuplexDevice True\r\n"
             "DuplexDevice: True\r\n"
             " *Collate: True\r\n"
             "*\r\n"
             "*\t\r\n"
             "*ColorDevice: True");  // the last line has no line end
    // The rows before the last one fail for different reasons: a "%" after the star, wrong case,
    // an unknown name, no colon, no star, a blank before the star, or no name at all. The final
    // colour line proves that the reader got past them.
    Parsed p(u"C:\\pdd\\ignored.pdd");
    ASSERT_EQ(p.rc, 0);
    // The rejected lines name the duplex and collate keywords, so a single one of them taken by
    // mistake would change this mask. "ColorDevice:" is stored in a field of its own and leaves
    // the flags alone.
    EXPECT_EQ(p.ctx->flags, kDefaultFlags);
    EXPECT_TRUE(p.errors.empty());
    EXPECT_EQ(p.ctx->colorDevice, 3);
    // Ignored lines are counted like the others: eleven before the colour line, which is the
    // twelfth.
    EXPECT_EQ(p.ctx->lineNumber, 12);
}

// ---- keyword table ------------------------------------------------------------------

TEST(PddReader, KeywordTable) {
    // The count, the order and the positions checked below belong together. A new keyword must go
    // in at its sorted place, and this number and the fixed positions after it have to move with
    // it.
    ASSERT_EQ(PDDKeyCount, 74);
    for (int i = 0; i < PDDKeyCount; i++) {
        SCOPED_TRACE(PDDKeyTable[i].keyword);
        EXPECT_EQ(PDDKeyTable[i].always1, 1u);
        EXPECT_NE(PDDKeyTable[i].handler, nullptr);
        if (i > 0) {
            // Strictly ascending by byte value, which also rules out the same keyword twice.
            EXPECT_LT(std::strcmp(PDDKeyTable[i - 1].keyword, PDDKeyTable[i].keyword), 0);
        }
        // The lookup returns a pointer to the table row itself, so the addresses can be compared.
        EXPECT_EQ(InterestingKey(PDDKeyTable[i].keyword), &PDDKeyTable[i]);
    }
    EXPECT_STREQ(PDDKeyTable[0].keyword, "ApplyButtonInApps:");
    EXPECT_STREQ(PDDKeyTable[38].keyword, "Include:");
    EXPECT_STREQ(PDDKeyTable[73].keyword, "TranslationDevice:");
    // The handler is found by the row and not by a likeness of names: "Collate:" leads to
    // CollateDevice and "FullBleed:" to DefaultFullBleed.
    EXPECT_EQ(InterestingKey("Collate:")->handler, &CollateDevice);
    EXPECT_EQ(InterestingKey("FullBleed:")->handler, &DefaultFullBleed);
    EXPECT_EQ(InterestingKey("Preview:")->handler, &DefaultPreview);
    EXPECT_EQ(InterestingKey("LockPaperNUP:")->handler, &DefaultLockpaperNUP);
    EXPECT_EQ(InterestingKey("Include:")->handler, &Include);
    // A key must match in full. The colon is part of it, case counts, and a blank after the colon
    // is enough to miss.
    for (const char* other : {"Include", "include:", "Collate", "", "A", "Zzz:", "PageSize:", "ColorDevice: "})
        EXPECT_EQ(InterestingKey(other), nullptr) << other;
}

// ---- tokenizer and text helpers --------------------------------------------------------

TEST(PddReader, TokenizerFollowsTheRuntimeTokenizer) {
    // The delimiters are listed per call: the first set goes with the first token and the rest
    // with the calls that continue, so the set may change from one token to the next.
    struct Case {
        const char* line;
        std::vector<const char*> delims;
    } cases[] = {
        {"PageSize A4/A4 210: \"A4\"\r\n", {PDD_DELIM_BLANK, PDD_DELIM_COLON, PDD_DELIM_LINEEND}},
        {"Orientation Portrait: \"ESC\"\r\n", {PDD_DELIM_BLANK, PDD_DELIM_COLON, PDD_DELIM_QUOTE, PDD_DELIM_QUOTE,
                                                PDD_DELIM_QUOTE}},
        {"  \t lead::colons::\r\n", {PDD_DELIM_BLANK, PDD_DELIM_COLON, PDD_DELIM_COLON, PDD_DELIM_COLON}},
        {"\"\"\"quoted\"", {PDD_DELIM_QUOTE, PDD_DELIM_QUOTE}},
        {"", {PDD_DELIM_BLANK, PDD_DELIM_BLANK}},
        {"one", {PDD_DELIM_BLANK, PDD_DELIM_BLANK, PDD_DELIM_COLON}},
        {"Include: \"C:\\a b\\c.pdd\" x\r\n", {PDD_DELIM_BLANK, PDD_DELIM_QUOTE, PDD_DELIM_FILENAME,
                                               PDD_DELIM_FILENAME, PDD_DELIM_LINEEND}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Both tokenizers write terminators into the text they split, so each works on its own
        // copy.
        std::string mine(c.line), theirs(c.line);
        HGLOBAL h = PDD_Startup(0);
        PDDCONTEXT* ctx = (PDDCONTEXT*)GlobalLock(h);
        for (size_t i = 0; i < c.delims.size(); i++) {
            char* a = i == 0 ? PDD_FirstToken(ctx, mine.data(), c.delims[i]) : PDD_NextToken(ctx, c.delims[i]);
            char* b = std::strtok(i == 0 ? theirs.data() : nullptr, c.delims[i]);
            // The null results are compared first, and the test stops on a difference, because the
            // string comparison below needs two real tokens. The rows may ask for more tokens than
            // there are, which covers the calls past the end.
            ASSERT_EQ(a == nullptr, b == nullptr) << "token " << i;
            if (a) {
                EXPECT_STREQ(a, b) << "token " << i;
                // Equal offsets show that a token is a pointer into the caller's line and that
                // leading delimiters are skipped to the same place.
                EXPECT_EQ(a - mine.data(), b - theirs.data());
            }
        }
        GlobalUnlock(h);
        PDD_Shutdown(h);
    }
    // The position belongs to the context: two contexts tokenize side by side.
    HGLOBAL h1 = PDD_Startup(0), h2 = PDD_Startup(0);
    // With one shared position, as strtok has, the start on "x y" would make the next call for the
    // first context return "y" instead of "b".
    PDDCONTEXT* c1 = (PDDCONTEXT*)GlobalLock(h1);
    PDDCONTEXT* c2 = (PDDCONTEXT*)GlobalLock(h2);
    char l1[] = "a b c", l2[] = "x y";
    EXPECT_STREQ(PDD_FirstToken(c1, l1, " "), "a");
    EXPECT_STREQ(PDD_FirstToken(c2, l2, " "), "x");
    EXPECT_STREQ(PDD_NextToken(c1, " "), "b");
    EXPECT_STREQ(PDD_NextToken(c2, " "), "y");
    EXPECT_STREQ(PDD_NextToken(c1, " "), "c");
    EXPECT_EQ(PDD_NextToken(c2, " "), nullptr);
    // Asking again after the end gives null again and does not start over.
    EXPECT_EQ(PDD_NextToken(c2, " "), nullptr);
    GlobalUnlock(h1);
    GlobalUnlock(h2);
    PDD_Shutdown(h1);
    PDD_Shutdown(h2);
}

// In each row the three single helpers show their own effect on the same input, and the last
// column shows what they amount to together.
TEST(PddReader, Cleaning) {
    struct Case {
        const char* in;
        const char* leading;
        const char* trailing;
        const char* quotes;
        const char* cleaned;  // nullptr: none
    } cases[] = {
        {" \t\r\n\"Value x\" \r\n", "\"Value x\" \r\n", " \t\r\n\"Value x\"", " \t\r\n\"Value x\" \r\n", "Value x"},
        {"plain", "plain", "plain", "plain", "plain"},
        {"\"open", "\"open", "\"open", "open", "open"},
        {"close\"", "close\"", "close\"", "close", "close"},
        {"\"\"", "\"\"", "\"\"", "", nullptr},
        {"\"", "\"", "\"", "", nullptr},
        {"  \r\n", "", "", "  \r\n", nullptr},
        {"", "", "", "", nullptr},
        {"\" inner \"", "\" inner \"", "\" inner \"", " inner ", " inner "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
        // The helpers take writable text and may cut it in place, so each one gets a fresh copy.
        std::string a(c.in), b(c.in), q(c.in), d(c.in);
        EXPECT_STREQ(StripLeadingSpaces(a.data()), c.leading);
        EXPECT_STREQ(StripTrailingSpaces(b.data()), c.trailing);
        // Only a quote at the very start or the very end is removed, each without needing the
        // other. In the first row blanks stand outside the quotes, so this helper alone changes
        // nothing.
        EXPECT_STREQ(StripQuotes(q.data()), c.quotes);
        // Blanks go first and quotes after them: the first row shrinks to "Value x" in quotes and
        // then loses these. Blanks inside the quotes stay, as in " inner ", and null is returned
        // when nothing is left.
        char* cleaned = CleanupArgumentString(d.data());
        if (c.cleaned) {
            EXPECT_STREQ(cleaned, c.cleaned);
        } else {
            EXPECT_EQ(cleaned, nullptr);
        }
    }
    EXPECT_EQ(CleanupArgumentString(nullptr), nullptr);
}

// The token is split at the first slash before the suffix is looked at. In "A4/Trans.land" the dot
// therefore belongs to the translation and the orientation is 0, while "A.b.land" is cut at its
// first dot and gives the unknown suffix "b.land", hence -1.
TEST(PddReader, OptionNamesAndOrientationSuffixes) {
    struct Case {
        const char* token;
        const char* name;         // after the split and the suffix removal
        const char* translation;  // nullptr: none
        int orientation;
    } cases[] = {
        {"A4.land/A4 quer", "A4", "A4 quer", 2},
        {"A4.port", "A4", nullptr, 1},
        {"A4/Trans.land", "A4", "Trans.land", 0},
        {"A4.xyz", "A4", nullptr, -1},
        {"A4.LANDSCAPE", "A4", nullptr, 2},
        {"A4.Portrait/Hoch", "A4", "Hoch", 1},
        {"A4.lan", "A4", nullptr, -1},
        {"A4.", "A4", nullptr, -1},
        {"A4", "A4", nullptr, 0},
        {"Letter/ \"US Letter\" ", "Letter", "US Letter", 0},
        {"Env/", "Env", nullptr, 0},
        {"A.b.land", "A", nullptr, -1},
        {"Split/one/two", "Split", "one/two", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        std::string s(c.token);
        // Starts as a pointer that is not null, so a null afterwards proves that TransString wrote
        // it.
        char* translation = (char*)"untouched";
        char* name = TransString(s.data(), &translation);
        if (c.translation) {
            EXPECT_STREQ(translation, c.translation);
        } else {
            EXPECT_EQ(translation, nullptr);
        }
        // Must run before the name is compared, because it reads the suffix and cuts it off in the
        // same call. The result is 0 without a suffix, 1 for portrait, 2 for landscape and -1 for
        // anything else; case does not matter.
        EXPECT_EQ(OrientValue(name), c.orientation);
        EXPECT_STREQ(name, c.name);
    }
    std::string s("A5.land");
    EXPECT_STREQ(OrientString(s.data()), "land");
    // The dot was overwritten with a terminator, so the one buffer now holds the name and, behind
    // it, the suffix that was returned.
    EXPECT_STREQ(s.c_str(), "A5");
    char none[] = "A5";
    // Without a dot there is no suffix to point to, so the result is null.
    EXPECT_EQ(OrientString(none), nullptr);
}

TEST(PddReader, TextFields) {
    PDDTEXT t;
    // Filled with bytes that are not zero, so that a terminator or length that txtcpy fails to
    // write shows up.
    std::memset(&t, 0x55, sizeof t);
    txtcpy(&t, std::string(150, 'q').c_str());
    // 150 characters are cut to the 120 a field takes, with the length set to what was stored
    // rather than to what was given.
    EXPECT_EQ(t.length, 120);
    EXPECT_EQ(std::string(t.text), std::string(120, 'q'));
    txtcpy(&t, "ab\r\ncd");
    // Copying stops at the first CR or LF, so "cd" is dropped and the length is 2.
    EXPECT_EQ(t.length, 2);
    EXPECT_STREQ(t.text, "ab");
    txtcpy(&t, "line\nfeed");
    EXPECT_STREQ(t.text, "line");
    txtcpy(&t, nullptr);
    // A null source empties the field instead of leaving the old text in it.
    EXPECT_EQ(t.length, 0);
    EXPECT_STREQ(t.text, "");
    txtcpy(&t, "Exact");
    EXPECT_EQ(txtcmp(&t, "Exact"), 0);
    EXPECT_NE(txtcmp(&t, "exact"), 0);
    // The whole text has to match; a shorter beginning is not enough.
    EXPECT_NE(txtcmp(&t, "Exac"), 0);
    // Written past txtcpy on purpose: the length is still the 5 of "Exact" until trimcrlf cuts the
    // text at the CR and sets it to 1.
    std::strcpy(t.text, "x\ry");
    trimcrlf(&t);
    EXPECT_STREQ(t.text, "x");
    EXPECT_EQ(t.length, 1);
    EXPECT_EQ(PDD_StrICmp("TrUe", "true"), 0);
    EXPECT_NE(PDD_StrICmp("\xC4", "\xE4"), 0);  // only ASCII letters fold
    // The letters are folded before they are ordered: "abc" comes before "abd". Compared as plain
    // bytes, 'a' (0x61) would come after 'A' (0x41) and the sign would be the other way round.
    EXPECT_LT(PDD_StrICmp("abc", "ABD"), 0);
    // Each byte becomes the character with the same number, so 0xE4 turns into U+00E4. The result
    // is a block of its own that the caller has to free.
    LPWSTR w = Str2TStr("C:\\x\xE4.pdd");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::u16string(w), u"C:\\x\u00E4.pdd");
    PDD_Free(w);
}

// ---- defaults -----------------------------------------------------------------

TEST(PddReader, DefaultsBeforeTheFirstLine) {
    // A file with nothing but the tag, so what the context holds afterwards comes from the
    // defaults alone.
    WritePdd("C:\\pdd\\defaults.pdd", "*PDD-NRQ: 1.0\r\n");
    Parsed p(u"C:\\pdd\\defaults.pdd");
    ASSERT_EQ(p.rc, 0);
    const PDDCONTEXT* c = p.ctx;
    // The same mask as kDefaultFlags, here as a number, so that a change to the value of one of
    // the bits is noticed too. It has seven bits set, one for each name there.
    EXPECT_EQ(c->flags, 0x83B800u);
    EXPECT_EQ(c->languageId, 9);
    EXPECT_EQ(c->languageFlag, 0);
    EXPECT_EQ(c->fontPitch, 12);
    EXPECT_EQ(c->throughput, 6);
    EXPECT_EQ(c->printerFonts, 45);
    EXPECT_EQ(c->wmFontType, -1);
    EXPECT_STREQ(c->insertKey.text, "NRQPAGESET Insertion = ");
    // The blank after the equals sign is part of the text: 10 + 1 + 9 + 1 + 1 + 1 = 23.
    EXPECT_EQ(c->insertKey.length, 23);
    EXPECT_EQ(c->language, 0);
    EXPECT_EQ(c->emulation, 0);
    EXPECT_EQ(c->colorDevice, 0);
    EXPECT_EQ(c->product.length, 0);
    EXPECT_EQ(c->papers.count, 0);
    EXPECT_EQ(c->pagePixels.count, 0);

    const char* names[18] = {"NormalPage",          "BlankFrontCover",  "BlankBackCover",     "Blank",
                             "BlankFrontMagSort",   "DblBlankFrontCover", "DblBlankBackCover", "DblBlank",
                             "DblBlankFrontMagSort", "SimplexFrontCover", "SimplexBackCover",  "SimplexPrinted",
                             "SimplexFrontMagSort", "DuplexFrontCover",  "DuplexBackCover",    "DuplexPrinted",
                             "DuplexFrontMagSort",  "BlankDummy"};
    // The codes are not unique: "01" to "04" serve both the Blank and the DblBlank names. An entry
    // can therefore be told apart by its name but not by its code.
    const char* codes[18] = {"00", "01", "02", "03", "04", "01", "02", "03", "04",
                             "11", "12", "13", "14", "21", "22", "23", "24", "E1"};
    EXPECT_EQ(c->insertCodes.count, 18);
    EXPECT_EQ(c->insertCodes.def, nullptr);
    const LISTENTRY* e = c->insertCodes.first;
    // The list keeps the order of InsTypeNames, so one index serves both. The null check at the
    // top of each step stops the test before a short list is followed past its end.
    for (int i = 0; i < 18; i++, e = e->next) {
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->name.text, names[i]);
        EXPECT_STREQ(InsTypeNames[i], names[i]);
        EXPECT_STREQ(e->value.text, codes[i]);
        EXPECT_EQ(e->value.length, 2);
        EXPECT_EQ(e->attached, nullptr);
    }
    // After 18 steps nothing may be left, which checks the links themselves and not just the
    // stored count.
    EXPECT_EQ(e, nullptr);
}

// ---- Include: ----------------------------------------------------------------------

TEST(PddReader, IncludeReadsTheNestedFileIntoTheSameContext) {
    WritePdd("C:\\pdd\\inc\\inner.pdd",
             "*PDD-NRQ: inner\r\n*ColorDevice: True\r\n*PaperDimension B5: \"500 700\"\r\n"
             "*ImageableArea B5: \"10 20 490 690\"\r\n");
    WritePdd("C:\\pdd\\inc\\outer.pdd",
             "*PDD-NRQ: outer\r\n*DuplexDevice: True\r\n*Include: \"C:\\pdd\\inc\\inner.pdd\"\r\n"
             "*Include: C:\\pdd\\inc\\missing.pdd\r\n*Include:\r\n*Collate: True\r\n");
    // The keywords in the outer file stand on both sides of three includes: one that works, one
    // whose file does not exist and one without a name. None of them ends the outer parse.
    Parsed p(u"C:\\pdd\\inc\\outer.pdd");
    ASSERT_EQ(p.rc, 0);
    EXPECT_TRUE(p.ctx->flags & PDDF_DUPLEX);
    EXPECT_EQ(p.ctx->colorDevice, 3);
    EXPECT_TRUE(p.ctx->flags & PDDF_COLLATE);  // the outer file read on after the includes
    // The lines of the inner file are not added: the outer file has six of its own, and its count
    // was put back after the include.
    EXPECT_EQ(p.ctx->lineNumber, 6);
    // The name is restored along with the line number, since error messages are built from both.
    EXPECT_EQ(std::u16string(p.ctx->fileName), u"C:\\pdd\\inc\\outer.pdd");
    EXPECT_EQ(p.ctx->includeDepth, 0);
    EXPECT_EQ(p.ctx->insertCodes.count, 18);  // the defaults were applied once
    // The missing file and the include without a name were reported.
    ASSERT_EQ(p.errors.size(), 2u);
    EXPECT_EQ(p.errors[0].code, 4);
    EXPECT_EQ(p.errors[0].line, 4);  // the "Include:" line that asked for the file
    // An include without a name is an error in the line itself, code 1, unlike the file that could
    // not be opened, code 4.
    EXPECT_EQ(p.errors[1].code, 1);
    EXPECT_EQ(p.errors[1].line, 5);
    // The included imageable area was converted once, by the outermost file.
    ASSERT_EQ(p.ctx->papers.count, 1);
    const PAPERENTRY* b5 = p.ctx->papers.first;
    // Sizes are stored in tenths of the units in the file, so 500 becomes 5000.
    EXPECT_EQ(b5->width, 5000);
    EXPECT_EQ(b5->area[AREA_PORTRAIT1][0], 100);
    EXPECT_EQ(b5->area[AREA_PORTRAIT1][1], 200);
    // The right edge was turned into a width: 4900 - 100 = 4800, and likewise 6900 - 200 = 6700
    // for the height. A second pass over the same record would take the margin off again and leave
    // 4700.
    EXPECT_EQ(b5->area[AREA_PORTRAIT1][2], 4800);
    EXPECT_EQ(b5->area[AREA_PORTRAIT1][3], 6700);
}

TEST(PddReader, IncludeInTheMiddleOfABufferResumesTheOuterFile) {
    // Many keyword lines after the include, past the first read buffer, and
    // an included file without a valid tag: the outer file loses no line.
    std::string outer = "*PDD-NRQ: outer\r\n*Include: \"C:\\pdd\\mid\\bad.pdd\"\r\n";
    // About 4000 bytes of comments, so the second include lies beyond the first 2048 bytes and the
    // reader has to return to a place in a later buffer.
    for (int i = 0; i < 200; i++) outer += "*% padding line " + std::to_string(i) + "\r\n";
    outer += "*Include: \"C:\\pdd\\mid\\good.pdd\"\n*DuplexDevice: True\r\n";
    for (int i = 0; i < 200; i++) outer += "*% more padding " + std::to_string(i) + "\n\r";
    outer += "*Collate: True";
    WritePdd("C:\\pdd\\mid\\outer.pdd", outer);
    // The file has no tag, so its one keyword must not take effect; the include reports code 2 and
    // the outer file is read on.
    WritePdd("C:\\pdd\\mid\\bad.pdd", "*HideROMFonts: True\r\n");
    // Ends its lines with CR alone, while the include line before it ends with LF. The end style
    // of one file must not carry over to the other.
    WritePdd("C:\\pdd\\mid\\good.pdd", "*PDD-Trellon:\r*ColorDevice: True\r");
    Parsed p(u"C:\\pdd\\mid\\outer.pdd");
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.Codes(), std::vector<int>{2});
    EXPECT_FALSE(p.ctx->flags & PDDF_HIDEROMFONTS);
    EXPECT_EQ(p.ctx->colorDevice, 3);
    EXPECT_EQ(p.ctx->flags & (PDDF_DUPLEX | PDDF_COLLATE), PDDF_DUPLEX | PDDF_COLLATE);
    // Tag and first include make 2, the padding brings it to 202, the second include and the
    // duplex line to 204, and another 200 lines and the last one to 405. A line lost or read twice
    // at a return would change the sum.
    EXPECT_EQ(p.ctx->lineNumber, 405);
}

TEST(PddReader, IncludeCyclesAreRefused) {
    // A file that includes itself (under another spelling of its path).
    WritePdd("C:\\pdd\\cyc\\self.pdd",
             "*PDD-NRQ:\r\n*DuplexDevice: True\r\n*Include: \"c:\\PDD\\cyc\\SELF.pdd\"\r\n*Collate: True\r\n");
    {
        // The path differs from the open file only in case, so the comparison has to ignore case.
        // The refused include is an error of its line, and the keyword after it is still read.
        Parsed p(u"C:\\pdd\\cyc\\self.pdd");
        ASSERT_EQ(p.rc, 0);
        ASSERT_EQ(p.Codes(), std::vector<int>{1});
        EXPECT_EQ(p.errors[0].line, 3);
        EXPECT_EQ(p.ctx->flags & (PDDF_DUPLEX | PDDF_COLLATE), PDDF_DUPLEX | PDDF_COLLATE);
    }
    // A includes B, B includes A.
    WritePdd("C:\\pdd\\cyc\\a.pdd",
             "*PDD-NRQ:\r\n*DuplexDevice: True\r\n*Include: \"C:\\pdd\\cyc\\b.pdd\"\r\n*Collate: True\r\n");
    WritePdd("C:\\pdd\\cyc\\b.pdd",
             "*PDD-NRQ:\r\n*ColorDevice: True\r\n*Include: \"C:\\pdd\\cyc\\a.pdd\"\r\n*HideROMFonts: True\r\n");
    Parsed p(u"C:\\pdd\\cyc\\a.pdd");
    ASSERT_EQ(p.rc, 0);
    ASSERT_EQ(p.Codes(), std::vector<int>{1});
    EXPECT_EQ(p.errors[0].line, 3);
    EXPECT_NE(p.errors[0].message.find("b.pdd at line 3"), std::string::npos) << p.errors[0].message;
    EXPECT_EQ(p.ctx->colorDevice, 3);
    // The HideROMFonts flag stands after the refused include in b.pdd and the collate flag after
    // the include in a.pdd, so both files were read to their ends.
    EXPECT_EQ(p.ctx->flags & (PDDF_DUPLEX | PDDF_COLLATE | PDDF_HIDEROMFONTS),
              PDDF_DUPLEX | PDDF_COLLATE | PDDF_HIDEROMFONTS);
    EXPECT_EQ(p.ctx->insertCodes.count, 18);
}

TEST(PddReader, IncludeDepthIsCappedAtEight) {
    // f0 includes f1 ... f8 includes f9: f9 is one level too deep.
    const char* keys[10] = {"ApplyButtonInApps:", "ApplyButtonInPrinters:", "EnableTextClipping:",
                            "DuplexDevice:",      "Collate:",               "HideROMFonts:",
                            "LockPaperBindmrgns:", "StapleDevice:",         "FullBleed:",
                            "Preview:"};
    // Parallel to the keys: entry i is the flag that only file f<i> sets. None of the ten is among
    // the default flags, so a flag that is set proves that its file was read.
    const DWORD flags[10] = {PDDF_APPLYINAPPS, PDDF_APPLYINPRINTERS, PDDF_TEXTCLIPPING, PDDF_DUPLEX,
                             PDDF_COLLATE,     PDDF_HIDEROMFONTS,    PDDF_LOCKBINDMRGNS, PDDF_STAPLER,
                             PDDF_FULLBLEED,   PDDF_PREVIEW};
    for (int i = 0; i < 10; i++) {
        std::string body = "*PDD-NRQ: level " + std::to_string(i) + "\r\n*" + keys[i] + " True\r\n";
        // The include is the third line of each file, after the tag and the keyword. The last file
        // has none, so the chain ends there.
        if (i < 9) body += "*Include: \"C:\\pdd\\deep\\f" + std::to_string(i + 1) + ".pdd\"\r\n";
        WritePdd(("C:\\pdd\\deep\\f" + std::to_string(i) + ".pdd").c_str(), body);
    }
    Parsed p(u"C:\\pdd\\deep\\f0.pdd");
    ASSERT_EQ(p.rc, 0);
    ASSERT_EQ(p.Codes(), std::vector<int>{1});
    EXPECT_NE(p.errors[0].message.find("f8.pdd at line 3"), std::string::npos) << p.errors[0].message;
    // f0 is the outermost file and f1 to f8 are the eight nested levels, so nine flags are set.
    for (int i = 0; i < 9; i++) EXPECT_TRUE(p.ctx->flags & flags[i]) << keys[i];
    EXPECT_FALSE(p.ctx->flags & PDDF_PREVIEW);
    // The count comes back to 0 although the chain was broken off at its deepest point.
    EXPECT_EQ(p.ctx->includeDepth, 0);
}

// ---- errors ----------------------------------------------------------------------

TEST(PddReader, ErrorMessagesWithLongPaths) {
    // A path of about 700 characters: the message holds it whole.
    std::string dir = "C:\\pdd";
    // Three directory names of 220 characters make the path long while each name stays below the
    // usual limit of 255 for one name.
    for (int i = 0; i < 3; i++) dir += "\\" + std::string(220, (char)('k' + i));
    std::string path = dir + "\\long.pdd";
    WritePdd(path.c_str(), "*PDD-NRQ:\r\n*Dithering: Sometimes\r\n");
    std::u16string wpath = W(path.c_str());
    Parsed p(wpath.c_str());
    // A value that a keyword does not know is reported, but it does not make the parse fail.
    ASSERT_EQ(p.rc, 0);
    ASSERT_EQ(p.errors.size(), 1u);
    EXPECT_EQ(p.errors[0].code, 1);
    EXPECT_EQ(p.errors[0].message, "Error in " + path + " at line 2\n");

    // From here the error function is called by itself, with the hook, the line and the file name
    // set by hand, so each can be left out in turn.
    HGLOBAL h = PDD_Startup(0);
    PDDCONTEXT* ctx = (PDDCONTEXT*)GlobalLock(h);
    std::vector<Reported> got;
    g_reported = &got;
    ctx->lineNumber = 7;
    EXPECT_EQ(PDD_HandleError(ctx, 1, "m", 1), 1);  // no hook and no file name: nothing is formatted
    ctx->errorHook = RecordError;
    // With a hook but no file name the hook is not called, yet the code still comes back. Callers
    // can thus return the result directly.
    EXPECT_EQ(PDD_HandleError(ctx, 2, "m", 1), 2);
    EXPECT_TRUE(got.empty());
    ctx->fileName = u"C:\\x.pdd";
    struct {
        int code;
        const char* message;
    } messages[] = {{1, "Error in C:\\x.pdd at line 7\n"},
                    {2, "Invalid PDD File (C:\\x.pdd at line 7).\n"},
                    {3, "Memory Allocation Error (C:\\x.pdd at line 7).\n"},
                    {4, "Unable to open PDD File.\n"},
                    {5, "Error parsing halftone in C:\\x.pdd at line 7\n"}};
    for (const auto& m : messages) {
        got.clear();
        EXPECT_EQ(PDD_HandleError(ctx, m.code, "m", 1), m.code);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].message, m.message);
        // The line is handed to the hook even for code 4, whose text does not mention it.
        EXPECT_EQ(got[0].line, 7);
    }
    // The list is local to this test, so the global must not go on pointing to it.
    g_reported = nullptr;
    GlobalUnlock(h);
    PDD_Shutdown(h);
}

TEST(PddReader, MemoryFailures) {
    // Makes the next allocation fail. The setting is used up by that one failure, as the later
    // calls that succeed without a reset show.
    PLAT_FailAllocAt(1);
    EXPECT_EQ(PDD_Startup(0), 0u);
    PLAT_FailLockAt(1);
    // Here the block was allocated but could not be locked; the caller sees the same 0 as when
    // there was no memory.
    EXPECT_EQ(PDD_Startup(0), 0u);

    WritePdd("C:\\pdd\\mem.pdd", "*PDD-NRQ:\r\n*DuplexDevice: True\r\n");
    LONG before = PLAT_GlobalLiveBlocks();
    HGLOBAL h = PDD_Startup(0);
    ASSERT_NE(h, 0u);
    PLAT_FailLockAt(1);
    EXPECT_EQ(PDD_ParseFile(h, u"C:\\pdd\\mem.pdd"), 3);  // the context cannot be locked
    PLAT_FailAllocAt(1);
    EXPECT_EQ(PDD_ParseFile(h, u"C:\\pdd\\mem.pdd"), 3);  // no line buffer
    // The same handle parses after both failures, so a failed parse leaves the context usable and
    // the reader ready for another file.
    EXPECT_EQ(PDD_ParseFile(h, u"C:\\pdd\\mem.pdd"), 0);
    EXPECT_EQ(PDD_Shutdown(h), 1);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), before);
    // The settings outlast a test, so both are switched off for the ones that follow.
    PLAT_FailAllocAt(0);
    PLAT_FailLockAt(0);
}

TEST(PddReader, ShutdownFreesEveryListAndAttachedRecord) {
    WritePdd("C:\\pdd\\free.pdd",
             "*PDD-NRQ:\r\n"
             "*PageSize A4/A4 sheet: \"A4\"\r\n*PaperDimension A4: \"595 842\"\r\n*ImageableArea A4: \"10 10 585 832\"\r\n"
             "*Resolution 600dpi: \"R600\"\r\n*PagePixels A4: 600dpi 4000 5000\r\n"
             "*InputSlot Tray1: T1\r\n*OutputBin Upper: UP\r\n*PageStackOrder Upper: Reverse\r\n"
             "*MediaType Plain: 1 \"PLAIN\"\r\n*ColorMap Gray: \"GRAY\"\r\n*GrayscaleMap: Gray\r\n"
             "*ColorSpace sRGB: \"SRGB\"\r\n*PrinterDither Fine: \"FINE\"\r\n*DriverDither: NRQ_Fine\r\n"
             "*CustomDriverDither Dots: 2 2 1 2 3 4\r\n*FontMapping: ForceHost\r\n*DownloadMethod: Bitmap\r\n"
             "*Environment A: \"1\"\r\n*InsertSheetCode Blank: \"09\"\r\n");
    // Counted before startup, so the context itself is part of the balance as well as its lists.
    LONG before = PLAT_GlobalLiveBlocks();
    HGLOBAL h = PDD_Startup(0);
    ASSERT_EQ(PDD_ParseFile(h, u"C:\\pdd\\free.pdd"), 0);
    // Makes sure that the file really filled the lists; with nearly nothing allocated the check
    // after the shutdown would prove little.
    EXPECT_GT(PLAT_GlobalLiveBlocks(), before + 20);
    EXPECT_EQ(PDD_Shutdown(h), 1);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), before);
    // The handle can no longer be locked, which gives the same code 3 that a parse returns in that
    // case.
    EXPECT_EQ(PDD_FreeLists(h), 3);  // the context is gone
}

TEST(PddReader, FreeItemListFreesHalftoneCells) {
    LONG before = PLAT_GlobalLiveBlocks();
    LISTENTRY* a = (LISTENTRY*)PDD_Alloc(sizeof(LISTENTRY));
    LISTENTRY* b = (LISTENTRY*)PDD_Alloc(sizeof(LISTENTRY));
    // The next pointer of b is not set here, nor are the cells of its descriptor below. The test
    // relies on PDD_Alloc returning zeroed memory, since the walk ends at a null link.
    a->next = b;
    HTDESCRIPTOR* ht = (HTDESCRIPTOR*)PDD_Alloc(sizeof(HTDESCRIPTOR));
    ht->width = ht->height = 4;
    // One byte for each cell, 4 x 4 = 16. This block hangs two levels below the list entry, so it
    // is freed only if the attachment is treated as a halftone.
    ht->cells = (BYTE*)PDD_Alloc(16);
    a->attached = ht;
    b->attached = PDD_Alloc(sizeof(HTDESCRIPTOR));  // a descriptor without cells
    // Two entries, two descriptors and one block of cells.
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), before + 5);
    FreeItemList(a, PDD_ATTACHED_HALFTONE);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), before);
}

// A plain record is freed as what it is, whatever its size: a 16-byte
// record whose last eight bytes happen to hold the address of a block owned
// elsewhere leaves that block alone.
TEST(PddReader, FreeItemListFreesPlainRecordsByTheirKind) {
    // Allocated before the count is taken, so it is not part of the balance: if it were freed
    // along with the list, the count would end one below the start.
    BYTE* owned = (BYTE*)PDD_Alloc(32);
    ASSERT_NE(owned, nullptr);
    LONG before = PLAT_GlobalLiveBlocks();
    LISTENTRY* e = (LISTENTRY*)PDD_Alloc(sizeof(LISTENTRY));
    BYTE* record = (BYTE*)PDD_Alloc(16);
    std::memcpy(record + 8, &owned, sizeof owned);
    e->attached = record;
    // The caller states what is attached. With the halftone kind the same 16 bytes could be read
    // as a descriptor and the address in them freed.
    FreeItemList(e, PDD_ATTACHED_RECORD);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), before);
    EXPECT_NE(GlobalHandle(owned), 0u);
    PDD_Free(owned);
}

// ---- the post-pass ------------------------------------------------------------------

TEST(PddReader, PostPassConvertsEveryPaperThatCanBe) {
    WritePdd("C:\\pdd\\post.pdd",
             "*PDD-NRQ:\r\n"
             "*PaperDimension A4: \"595 842\"\r\n"
             "*ImageableArea A4: \"10 20 585 822\"\r\n"
             "*ImageableArea NoSize: \"10 20 30 40\"\r\n"                 // no dimensions: skipped
             "*PaperDimension Gap: \"600 800\"\r\n"
             "*ImageableArea Gap.port: \"10 10 0 700\"\r\n"              // incomplete: skipped
             "*PaperDimension Late: \"612 792\"\r\n"
             "*ImageableArea Late.land: \"12 10 780 600 1 2 3 4\"\r\n"   // copied to portrait
             "*PaperDimension Both: \"600 800\"\r\n"
             "*ImageableArea Both.port: \"10 20 590 780\"\r\n"
             "*ImageableArea Both.land: \"30 40 770 570\"\r\n"
             "*PaperDimension A4Top: \"595.2 841.9\"\r\n"
             "*ImageableArea A4Top: \"12 0 583.3 829.9\"\r\n"          // a zero top margin
             "*PaperDimension Left: \"600 800\"\r\n"
             "*ImageableArea Left.port: \"0 20 590 780\"\r\n");       // a zero left margin, copied
    Parsed p(u"C:\\pdd\\post.pdd");
    ASSERT_EQ(p.rc, 0);
    // "NoSize" has no dimensions but still has an entry, because an imageable area alone creates
    // the paper. The entries stand in the order in which the names first occur, which the walk
    // below depends on.
    ASSERT_EQ(p.ctx->papers.count, 7);
    auto area = [](const PAPERENTRY* e, int a) {
        return std::vector<LONG>(e->area[a], e->area[a] + 4);
    };
    using V = std::vector<LONG>;
    const PAPERENTRY* a4 = p.ctx->papers.first;
    // The edges 5850 and 8220 less the margins 100 and 200 give the width 5750 and the height
    // 8020.
    EXPECT_EQ(area(a4, AREA_PORTRAIT1), (V{100, 200, 5750, 8020}));
    EXPECT_EQ(area(a4, AREA_LANDSCAPE1), (V{100, 200, 5750, 8020}));
    // The second area was not given and stays zero. Only the first one is copied to the other
    // orientation.
    EXPECT_EQ(area(a4, AREA_PORTRAIT2), (V{0, 0, 0, 0}));
    const PAPERENTRY* noSize = a4->next;
    EXPECT_EQ(area(noSize, AREA_PORTRAIT1), (V{100, 200, 300, 400}));  // as read
    const PAPERENTRY* gap = noSize->next;
    // The right edge is 0, so there is no width to compute and the numbers stay as read;
    // converted, the last one would be 6900.
    EXPECT_EQ(area(gap, AREA_PORTRAIT1), (V{100, 100, 0, 7000}));
    const PAPERENTRY* late = gap->next;
    // A landscape area is turned to the axes of the upright page. Read as 120, 100, 7800, 6000, it
    // swaps to 100, 120, 6000, 7800, and taking off the margins leaves 5900 and 7680.
    EXPECT_EQ(area(late, AREA_LANDSCAPE1), (V{100, 120, 5900, 7680}));
    EXPECT_EQ(area(late, AREA_PORTRAIT1), (V{100, 120, 5900, 7680}));
    // The second area goes the same way: 10, 20, 30, 40 swaps to 20, 10, 40, 30 and ends as 20,
    // 10, 20, 20.
    EXPECT_EQ(area(late, AREA_LANDSCAPE2), (V{20, 10, 20, 20}));
    EXPECT_EQ(area(late, AREA_PORTRAIT2), (V{0, 0, 0, 0}));
    const PAPERENTRY* both = late->next;
    EXPECT_EQ(area(both, AREA_PORTRAIT1), (V{100, 200, 5800, 7600}));
    // Given for itself, so it is converted from its own numbers and not overwritten with the
    // portrait area: 400, 300, 5700 - 400 and 7700 - 300.
    EXPECT_EQ(area(both, AREA_LANDSCAPE1), (V{400, 300, 5300, 7400}));
    const PAPERENTRY* top = both->next;
    // Tenths survive: 583.3 is read as 5833, and less 120 that is 5713. The zero margin does not
    // count as a missing value, unlike the zero edge of "Gap".
    EXPECT_EQ(area(top, AREA_PORTRAIT1), (V{120, 0, 5713, 8299}));
    EXPECT_EQ(area(top, AREA_LANDSCAPE1), (V{120, 0, 5713, 8299}));
    const PAPERENTRY* left = top->next;
    EXPECT_EQ(area(left, AREA_PORTRAIT1), (V{0, 200, 5900, 7600}));
    EXPECT_EQ(area(left, AREA_LANDSCAPE1), (V{0, 200, 5900, 7600}));
    EXPECT_EQ(p.ctx->pagePixels.count, 0);  // no "PagePixels" line, no printable extents
}

// Paper "X" at "1200dpi" and paper "X1" at "200dpi" join to the same name
// but are two pairs, each with its own printable extent.
TEST(PddReader, PrintableExtentsAreKeptPerPaperAndResolution) {
    WritePdd("C:\\pdd\\pair.pdd",
             "*PDD-NRQ:\r\n"
             "*PaperDimension X: \"600 800\"\r\n*ImageableArea X: \"10 10 590 790\"\r\n"
             "*PaperDimension X1: \"500 700\"\r\n*ImageableArea X1: \"10 10 490 690\"\r\n"
             "*Resolution 1200dpi: \"R1\"\r\n*Resolution 200dpi: \"R2\"\r\n"
             "*PagePixels X: 1200dpi 111 222\r\n"
             "*PagePixels X1: 200dpi 333 444\r\n");
    Parsed p(u"C:\\pdd\\pair.pdd");
    ASSERT_EQ(p.rc, 0);
    ASSERT_TRUE(p.errors.empty());
    // Two papers times two resolutions. Had the joined name served as the key, "X1200dpi" would
    // have stood for two of the pairs.
    EXPECT_EQ(p.ctx->pagePixels.count, 4);
    const PAPERENTRY* x = p.ctx->papers.first;
    const PAPERENTRY* x1 = x->next;
    const RESENTRY* r1200 = p.ctx->resolutions.first;
    const RESENTRY* r200 = r1200->next;
    // The record of a pair, looked for in the list itself.
    auto extent = [&](const PAPERENTRY* paper, const RESENTRY* res) -> const PAGEPIXELS* {
        for (LISTENTRY* e = p.ctx->pagePixels.first; e; e = e->next) {
            auto* px = (const PAGEPIXELS*)e->attached;
            // Compares the two pointers and not the names, so the joined text plays no part in the
            // search.
            if (px && px->paper == paper && px->resolution == res) return px;
        }
        return nullptr;
    };
    const PAGEPIXELS* a = extent(x, r1200);
    const PAGEPIXELS* b = extent(x1, r200);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->paper, x);
    EXPECT_EQ(a->resolution, r1200);
    // A line without an orientation gives the portrait extent, and the landscape one is the same
    // pair swapped.
    EXPECT_EQ((std::vector<LONG>{a->portraitX, a->portraitY, a->landscapeX, a->landscapeY}),
              (std::vector<LONG>{111, 222, 222, 111}));
    EXPECT_EQ(b->paper, x1);
    EXPECT_EQ(b->resolution, r200);
    EXPECT_EQ((std::vector<LONG>{b->portraitX, b->portraitY, b->landscapeX, b->landscapeY}),
              (std::vector<LONG>{333, 444, 444, 333}));
    // The two pairs nobody gave are computed.
    const PAGEPIXELS* c = extent(x, r200);
    ASSERT_NE(c, nullptr);
    // The width is 5900 - 100 = 5800 in units of which 720 make an inch, so 200 dpi gives 1611
    // pixels after the integer division drops the rest.
    EXPECT_EQ(c->portraitX, 5800 * 200 / 720);
    EXPECT_NE(extent(x1, r1200), nullptr);
    // The index finds the same records.
    EXPECT_EQ(PDD_FindPagePixels(p.ctx, x, r1200), a);
    EXPECT_EQ(PDD_FindPagePixels(p.ctx, x1, r200), b);
}

TEST(PddReader, PostPassComputesPagePixels) {
    WritePdd("C:\\pdd\\pix.pdd",
             "*PDD-NRQ:\r\n"
             "*PaperDimension A4: \"595 842\"\r\n*ImageableArea A4: \"10 20 585 822\"\r\n"
             "*PaperDimension Late: \"612 792\"\r\n*ImageableArea Late.land: \"12 10 780 600\"\r\n"
             "*Resolution 600dpi: \"R600\"\r\n*Resolution 1200x300dpi: \"R1200\"\r\n"
             "*PagePixels A4: 600dpi 4700 6600\r\n"
             "*PagePixels Late.port: 600dpi 100 200\r\n");
    Parsed p(u"C:\\pdd\\pix.pdd");
    ASSERT_EQ(p.rc, 0);
    ASSERT_TRUE(p.errors.empty());
    // The expected values are written as the products they come from: an extent of the converted
    // area times the resolution, divided by 720. Turned to landscape, the x value comes from the
    // page height and the y resolution, which matters only for "1200x300dpi".
    struct Want {
        const char* paper;
        const char* res;
        LONG px, py, lx, ly;
    } wants[] = {
        {"A4", "600dpi", 4700, 6600, 6600, 4700},                   // given
        {"Late", "600dpi", 100, 200, 7680 * 600 / 720, 5900 * 600 / 720},  // landscape repaired
        {"A4", "1200x300dpi", 5750 * 1200 / 720, 8020 * 300 / 720, 8020 * 300 / 720, 5750 * 1200 / 720},
        {"Late", "1200x300dpi", 5900 * 1200 / 720, 7680 * 300 / 720, 7680 * 300 / 720, 5900 * 1200 / 720},
    };
    // Two pairs come from the file and two are added for the combinations it leaves out.
    EXPECT_EQ(p.ctx->pagePixels.count, 4);
    for (const Want& w : wants) {
        SCOPED_TRACE(std::string(w.paper) + " " + w.res);
        const PAGEPIXELS* found = nullptr;
        for (LISTENTRY* e = p.ctx->pagePixels.first; e; e = e->next) {
            const PAGEPIXELS* px = (const PAGEPIXELS*)e->attached;
            // Looked up by name, since the order in which given and computed records stand in the
            // list is not what is tested here.
            if (px && std::strcmp(px->paper->name.text, w.paper) == 0 &&
                std::strcmp(px->resolution->name.text, w.res) == 0)
                found = px;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->portraitX, w.px);
        EXPECT_EQ(found->portraitY, w.py);
        EXPECT_EQ(found->landscapeX, w.lx);
        EXPECT_EQ(found->landscapeY, w.ly);
    }
}

TEST(PddReader, PixelValueRepairDirect) {
    PAPERENTRY paper{};
    RESENTRY res{};
    res.xdpi = 600;
    res.ydpi = 300;
    paper.area[AREA_PORTRAIT1][2] = 7200;
    paper.area[AREA_PORTRAIT1][3] = 1440;
    paper.area[AREA_LANDSCAPE1][2] = 720;
    paper.area[AREA_LANDSCAPE1][3] = 2160;
    // In the order portrait x, portrait y, landscape x, landscape y: two usable values, a zero and
    // a negative one.
    PAGEPIXELS px{&paper, &res, 5, 0, -3, 9};
    EXPECT_FALSE(ValidPixelValues(&px));
    // Replaces only the values that are not positive, so the 5 and the 9 are kept even though they
    // do not fit the area.
    RepairPixelValues(&px);
    EXPECT_EQ(px.portraitX, 5);
    EXPECT_EQ(px.portraitY, 1440 * 300 / 720);
    // Landscape x is taken from the fourth number of the landscape area and the y resolution: 2160
    // * 300 / 720 = 900.
    EXPECT_EQ(px.landscapeX, 2160 * 300 / 720);
    EXPECT_EQ(px.landscapeY, 9);
    EXPECT_TRUE(ValidPixelValues(&px));
    // Products beyond 32 bits do not overflow.
    res.xdpi = 1200;
    paper.area[AREA_PORTRAIT1][2] = 3000000;
    px.portraitX = 0;
    RepairPixelValues(&px);
    // 3000000 * 1200 is 3600000000, more than a signed 32-bit number holds, so the product needs a
    // wider type before it is divided by 720.
    EXPECT_EQ(px.portraitX, 5000000);
}

// ---- the fixture and the reader lock ---------------------------------------------------

TEST(PddReader, ReaderLockSerialisesTwoThreads) {
    std::string text = ReadFixture("flags.pdd");
    // Stops here if the fixture could not be read, instead of letting the first thread fail on an
    // empty file.
    ASSERT_FALSE(text.empty());
    WritePdd("C:\\pdd\\thread1.pdd", text);
    WritePdd("C:\\pdd\\thread2.pdd", "*PDD-NRQ:\r\n*ColorDevice: False\r\n*Collate: True\r\n");
    // Each thread writes only its own element and the main thread reads them after the joins, so
    // the array needs no lock.
    bool ok[2] = {true, true};
    auto run = [&](int which) {
        for (int i = 0; i < 25; i++) {
            // Held from start to shutdown, as the compile step holds it.
            PDD_LockReader();
            // The line reader takes no context, so its buffer and position are shared by the whole
            // process. Two parses at once would disturb each other even with separate contexts,
            // which is why the lock is held around all of this.
            HGLOBAL h = PDD_Startup(0);
            int rc = PDD_ParseFile(h, which ? u"C:\\pdd\\thread2.pdd" : u"C:\\pdd\\thread1.pdd");
            PDDCONTEXT* c = (PDDCONTEXT*)GlobalLock(h);
            // The two files give opposite results for colour, duplex and collate, so lines that
            // strayed from one parse into the other would show in at least one of the checks.
            bool good = rc == 0 && (which ? (c->colorDevice == 1 && (c->flags & PDDF_COLLATE) && !(c->flags & PDDF_DUPLEX))
                                          : (c->colorDevice == 3 && (c->flags & PDDF_DUPLEX) && !(c->flags & PDDF_COLLATE)));
            // A failure is only noted, with no early exit, so the unlock and the shutdown below
            // run on each pass and the other thread is not left waiting.
            if (!good) ok[which] = false;
            GlobalUnlock(h);
            PDD_Shutdown(h);
            PDD_UnlockReader();
        }
    };
    std::thread t1(run, 0), t2(run, 1);
    t1.join();
    t2.join();
    EXPECT_TRUE(ok[0]);
    EXPECT_TRUE(ok[1]);
}
