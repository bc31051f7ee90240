// The configuration cache: which store each Windows version uses, when an
// image is current, what the two images hold byte for byte, and that a
// broken image or description is never trusted.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "cfgbuilder.h"
#include "config/bddimage.h"
#include "config/devmode.h"
#include "config/drvlib.h"
#include "config/pddcache.h"
#include "pddcomp_fixture.h"
#include "platspool.h"

using namespace pddcomp_test;

namespace {

// ---- the minimal description's image, laid out by hand ---------------------------

struct Image {
    // The header takes 1600 bytes and starts as zeros, so a test sets just the fields that differ.
    // Section bodies are appended behind it.
    std::vector<BYTE> b = std::vector<BYTE>(1600, 0);
    void put8(size_t at, BYTE v) { b[at] = v; }
    // Copied bytewise because some offsets, such as 55 and 59, are not aligned for their type.
    void put16(size_t at, WORD v) { std::memcpy(&b[at], &v, 2); }
    void put32(size_t at, LONG v) { std::memcpy(&b[at], &v, 4); }
    // Descriptor i: count, entry size, total, default, handle 0, address 0, fix-up.
    void desc(int i, LONG count, LONG size, LONG total, LONG fixup) {
        // Descriptors are 28 bytes apart from offset 108, so number 1 starts at 136. The handle at
        // +16 and the address at +20 keep their zeros.
        size_t at = 108 + 28 * (size_t)i;
        put32(at, count);
        put32(at + 4, size);
        put32(at + 8, total);
        put32(at + 24, fixup);
    }
    // Appends at the end, so the order of the calls has to follow the order of the descriptors.
    void bytes(const std::vector<BYTE>& more) { b.insert(b.end(), more.begin(), more.end()); }
    void longs(std::initializer_list<LONG> v) {
        for (LONG x : v) {
            BYTE t[4];
            std::memcpy(t, &x, 4);
            b.insert(b.end(), t, t + 4);
        }
    }
    // A text slot of size bytes: ANSI, or UTF-16 when wide.
    void text(const char* s, size_t size, bool wide) {
        // The zero filling supplies both terminator and padding. The size is in bytes: "A4" needs
        // 3 when ANSI and 6 when wide. The loop does not check it, so the slot must be large
        // enough for the text.
        std::vector<BYTE> slot(size, 0);
        for (size_t k = 0; s[k]; k++) slot[wide ? 2 * k : k] = (BYTE)s[k];
        bytes(slot);
    }
};

// The registry image is stored before the fix-ups (names ANSI with fix-up 2,
// paper id 0 with fix-up 1), the file image after them (names wide, A4 is
// form 9, nothing pending).
std::vector<BYTE> ExpectedMinimalImage(bool afterFixups) {
    // Fills the header first, then appends the bodies in descriptor order. The totals below add up
    // to 268, which makes the image 1868 bytes long.
    Image m;
    m.put16(4, 36);
    m.put8(18, 9);
    m.put32(55, -1);
    m.put32(59, -1);
    m.put8(95, 12);
    m.put32(96, 0x0083B800);
    m.put32(100, 6);
    m.put32(1592, 45);
    m.put32(1596, -1);
    const LONG nameFix = afterFixups ? 0 : 2;
    m.desc(0, 1, 6, 6, nameFix);
    m.desc(1, 1, 6, 6, nameFix);
    // One paper entry is 88 bytes: two runs of eleven 4-byte numbers.
    m.desc(2, 1, 88, 88, 0);
    m.desc(3, 1, 6, 6, nameFix);
    m.desc(4, 1, 2, 2, afterFixups ? 0 : 1);
    m.desc(5, 1, 12, 12, nameFix);
    m.desc(6, 1, 12, 12, nameFix);
    m.desc(7, 1, 12, 12, nameFix);
    m.desc(8, 1, 2, 2, 0);
    m.desc(9, 1, 14, 14, nameFix);
    m.desc(10, 1, 14, 14, nameFix);
    m.desc(11, 1, 8, 8, nameFix);
    m.desc(12, 1, 8, 8, 0);
    // A count of 1 with size 0 is valid and adds no bytes to the body.
    m.desc(37, 1, 0, 0, 0);
    m.desc(38, 1, 24, 24, 0);
    // 18 codes of two characters and a terminator: 18 x 3 = 54 bytes.
    m.desc(39, 18, 3, 54, 0);

    const bool w = afterFixups;
    m.text("A4", 6, w);
    m.text("A4", 6, w);
    // 595 x 842 points; area 10 10 585 832 as left, top, width, height; no
    // second area, so the whole sheet; portrait run, then landscape run.
    m.longs({5950, 8420, 0, 100, 100, 5750, 8220, 0, 0, 5950, 8420});
    // Sizes are tenths of a point, so 595 becomes 5950 and the area's width is (585 - 10) x 10 =
    // 5750. The second run repeats the first without swapping width and height.
    m.longs({5950, 8420, 0, 100, 100, 5750, 8220, 0, 0, 5950, 8420});
    m.text("A4", 6, w);
    // The id is a 2-byte number, low byte first: 9 once the form is resolved, 0 while fix-up 1 is
    // pending.
    m.bytes({(BYTE)(afterFixups ? 9 : 0), 0});
    m.text("Upper", 12, w);
    m.text("Upper", 12, w);
    m.text("TRAY1", 12, w);
    m.bytes({1, 0});  // "upper"
    m.text("600dpi", 14, w);
    m.text("600dpi", 14, w);
    m.text("600", 8, w);
    m.longs({600, 600});
    // This text and the codes after it stay ANSI in both images, which is why their descriptors
    // have no fix-up either way.
    m.text("NRQPAGESET Insertion = ", 24, false);
    for (const char* code : {"00", "01", "02", "03", "04", "01", "02", "03", "04", "11", "12", "13", "14", "21", "22",
                             "23", "24", "E1"})
        m.text(code, 3, false);
    return m.b;
}

// ---- printers, descriptions and loads ---------------------------------------------

void SetMTime(const std::string& native, time_t t) {
    // Sets access and modification time to a whole second, so the cache's comparison with a stamp
    // in seconds does not depend on fractions.
    struct timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = t;
    ts[0].tv_nsec = ts[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, native.c_str(), ts, 0), 0) << native;
}

bool Exists(const std::string& native) {
    struct stat st;
    return ::stat(native.c_str(), &st) == 0;
}

// Does not compile, so a load that succeeds while this text is in place must have come from a
// stored image.
const char* kBroken = "*PDD-XYZ: not a printer description\r\n*PageSize A4: \"A4\"\r\n";

// A configuration block filled by DDIReadCfgFile; freed with its blocks.
struct Loaded {
    HGLOBAL h = 0;
    CFGINFO* cfg = nullptr;
    BOOL ok = FALSE;
    // Loads first and locks afterwards. The block then stays locked for the lifetime of the
    // object, which keeps cfg and the references from sect() valid.
    Loaded(HANDLE hPrinter, LPCWSTR printer, BYTE* flags) {
        h = DDIStartup(0);
        ok = DDIReadCfgFile(h, hPrinter, printer, flags);
        cfg = static_cast<CFGINFO*>(GlobalLock(h));
    }
    ~Loaded() {
        // The section handles are stored inside the locked block, so they must be freed before it
        // is unlocked and released.
        FreeSectionHandles(cfg->sections, SECT_COUNT);
        GlobalUnlock(h);
        GlobalFree(h);
    }
    const SECTINFO& sect(int i) const { return cfg->sections[i]; }
};

// Gives each test its own printer and directory, both named after the test, so that images and
// stamps left by one test are not found by another.
class CfgCache : public ::testing::Test {
protected:
    void SetUp() override {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A slash in a test name would otherwise act as a path separator in the directory name.
        for (auto& c : test)
            if (c == '/') c = '_';
        printer_ = W(("Cache " + test).c_str());
        dir_ = "C:\\drv\\" + test + "\\";
        Install("m.pdd", ReadFixture("minimal.pdd"));
        PLAT_SetVersion(2, 5, 1, 2600);  // Windows XP, code 10
    }
    void TearDown() override {
        if (h_) ClosePrinter(h_);
        PLAT_DeletePrinter(printer_.c_str());
        PLAT_ResetVersion();
    }

    // Writes the description (an hour old) and installs the printer on it.
    void Install(const std::string& file, const std::string& text) {
        // Tests may install again, so the earlier handle is closed first. Setting it to 0 keeps
        // TearDown from closing it a second time if an assertion below returns early.
        if (h_) ClosePrinter(h_);
        h_ = 0;
        pddWin_ = dir_ + file;
        WriteNativeFile(Pdd(), text);
        // Makes the description older than any image stored from now on, so that a first load
        // leaves a current image.
        SetMTime(Pdd(), time(nullptr) - 3600);
        std::u16string data = W(pddWin_.c_str());
        ASSERT_TRUE(PLAT_InstallPrinter(printer_.c_str(), u"FILE:", u"Narvo Cache Test", data.c_str()));
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer_.c_str()), &h_, nullptr));
    }
    // Rewrites the description with the given modification time.
    void Rewrite(const std::string& text, time_t mtime) {
        // The text has to be written before the time is set, since writing the file updates its
        // modification time.
        WriteNativeFile(Pdd(), text);
        SetMTime(Pdd(), mtime);
    }

    std::string Pdd() const { return RootPath(pddWin_.c_str()); }
    // The image path for m.pdd, which SetUp installs. It does not follow a description installed
    // under another name.
    std::string Bdd() const { return RootPath((dir_ + "m.bdd").c_str()); }

    // Copies the value and frees the block it came in. A missing value and one of length zero both
    // come back as an empty vector, so empty() does not tell them apart.
    std::vector<BYTE> Value(LPCWSTR name, DWORD* type = nullptr) {
        DWORD t = 0, size = 0;
        LPBYTE p = DRVLIB_GetPrinterData(h_, name, &t, &size);
        if (type) *type = t;
        std::vector<BYTE> out;
        if (p) {
            out.assign(p, p + size);
            DRVLIB_FreeBlock(p);
        }
        return out;
    }
    // Storing an empty vector is how tests discard an image without deleting the value.
    void Store(LPCWSTR name, DWORD type, const std::vector<BYTE>& bytes) {
        ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(name), type, const_cast<LPBYTE>(bytes.data()),
                                  (DWORD)bytes.size()),
                  0u);
    }
    void StoreTime(DWORD t) {
        std::vector<BYTE> b(4);
        std::memcpy(b.data(), &t, 4);
        Store(BDD_TIME_VALUE, REG_DWORD, b);
    }
    DWORD StoredTime() {
        std::vector<BYTE> b = Value(BDD_TIME_VALUE);
        DWORD t = 0;
        // A value that is not exactly four bytes long reads as time 0.
        if (b.size() == 4) std::memcpy(&t, b.data(), 4);
        return t;
    }

    // The checks of a loaded minimal description: wide names, resolved ids.
    void ExpectResolved(const Loaded& l, const char* what) {
        // The assertion leaves just this helper, before sections of a failed load are looked at;
        // the calling test goes on.
        ASSERT_TRUE(l.ok) << what;
        EXPECT_EQ(WideAt(l.sect(0), 0), u"A4") << what;
        EXPECT_EQ(WideAt(l.sect(5), 0), u"Upper") << what;
        EXPECT_EQ(Words(l.sect(SECT_PAPER_ID)), std::vector<WORD>{9}) << what;
        for (int i = 0; i < SECT_COUNT; i++) EXPECT_EQ(l.sect(i).fixup, 0u) << what << " section " << i;
    }

    std::u16string printer_;
    std::string dir_, pddWin_;
    HANDLE h_ = 0;
};

}  // namespace

// ---- the printer-data store -------------------------------------------------------------

TEST_F(CfgCache, FirstLoadOnXpStoresTheImageBeforeTheFixups) {
    // The flag byte goes in as 0, which forces a compile, and comes out as 2. Passing that 2 to a
    // later load lets it use the stored image.
    BYTE flags = 0;
    // The two clock readings enclose the load, so the stored stamp can be checked without knowing
    // the exact second.
    DWORD before = (DWORD)time(nullptr);
    Loaded l(h_, printer_.c_str(), &flags);
    DWORD after = (DWORD)time(nullptr);
    ExpectResolved(l, "first load");
    EXPECT_EQ(flags, 2);

    DWORD type = 0;
    std::vector<BYTE> image = Value(BDD_DATA_VALUE, &type);
    EXPECT_EQ(type, (DWORD)REG_BINARY);
    ASSERT_GE(image.size(), 1600u);
    uint64_t totals = 0;
    for (int i = 0; i < SECT_COUNT; i++) {
        // Handles and addresses mean nothing to a later process, so they have to be zero in the
        // stored copy even though the block in memory has them.
        const BYTE* d = image.data() + 108 + 28 * i;
        totals += U32(d, 8);
        EXPECT_EQ(U32(d, 16), 0u) << "handle of section " << i;
        EXPECT_EQ(U32(d, 20), 0u) << "address of section " << i;
    }
    EXPECT_EQ(image.size(), 1600 + totals);
    EXPECT_EQ(U32(image.data(), 108 + 24), 2u);           // section 0 still ANSI
    // Reading stops at the first zero byte, so a wide "A4" would give just "A" here and fail.
    EXPECT_EQ(std::string((const char*)&image[1600]), "A4");
    EXPECT_EQ(U32(image.data(), 108 + 4 * 28 + 24), 1u);  // paper ids pending
    EXPECT_EQ(image, ExpectedMinimalImage(false));

    DWORD stamp = StoredTime();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_FALSE(Exists(Bdd()));
}

// Once the image is current, the description is not read: a description
// that can no longer be compiled still loads from the image, until the
// flag is clear.
TEST_F(CfgCache, CurrentImageIsLoadedWithoutTheDescription) {
    BYTE flags = 0;
    { Loaded first(h_, printer_.c_str(), &flags); ASSERT_TRUE(first.ok); }
    std::vector<BYTE> image = Value(BDD_DATA_VALUE);
    // The old modification time is kept on purpose: by time the image is still current, though the
    // text has changed.
    Rewrite(kBroken, time(nullptr) - 3600);

    {
        Loaded again(h_, printer_.c_str(), &flags);
        ExpectResolved(again, "from the image");
    }
    // With a clear flag the same printer has to compile, and now fails. The checks after it show
    // that a failed load leaves no section handles, does not raise the flag and does not touch the
    // stored image.
    BYTE clear = 0;
    {
        Loaded compiled(h_, printer_.c_str(), &clear);
        EXPECT_FALSE(compiled.ok);
        for (int i = 0; i < SECT_COUNT; i++) EXPECT_EQ(compiled.sect(i).hSection, 0u);
    }
    EXPECT_EQ(clear, 0);
    EXPECT_EQ(Value(BDD_DATA_VALUE), image);
}

TEST_F(CfgCache, TouchedDescriptionIsCompiledAgain) {
    const std::string twoPapers = ReadFixture("minimal.pdd") +
                                  "*PageSize A5: \"A5\"\r\n*PaperDimension A5: \"420 595\"\r\n"
                                  "*ImageableArea A5: \"10 10 410 585\"\r\n";
    // The case 0 is the boundary: a description changed in the same second as the stamp counts as
    // newer, so an image is current only when its stamp is later than the file's time.
    for (int later : {0, 1, 30}) {
        PLAT_SetVersion(2, 5, 1, 2600);
        // The previous pass left the two-paper description behind; each pass starts again from the
        // minimal one, an hour old.
        DeleteFileW(W(pddWin_.c_str()).c_str());
        Install("m.pdd", ReadFixture("minimal.pdd"));
        BYTE flags = 0;
        { Loaded first(h_, printer_.c_str(), &flags); ASSERT_TRUE(first.ok); }
        DWORD stamp = StoredTime();
        Rewrite(twoPapers, (time_t)stamp + later);
        Loaded again(h_, printer_.c_str(), &flags);
        ASSERT_TRUE(again.ok) << later;
        EXPECT_EQ(again.sect(0).count, 2u) << later;
        EXPECT_EQ(Words(again.sect(SECT_PAPER_ID)), (std::vector<WORD>{9, 11})) << later;
        std::vector<BYTE> image = Value(BDD_DATA_VALUE);
        ASSERT_GE(image.size(), 1600u);
        EXPECT_EQ(U32(image.data(), 108), 2u) << "stored paper count, " << later << " s later";
        // Not strictly greater, because the second compile can finish within the same second as
        // the first.
        EXPECT_GE(StoredTime(), stamp);
    }
}

TEST_F(CfgCache, PrinterDataStoreOnEveryNtVersion) {
    struct Version {
        DWORD major, minor;
        bool printerData;
    } versions[] = {{4, 0, true}, {5, 0, true}, {5, 1, true}, {5, 2, true}, {3, 51, false}, {6, 0, false}};
    for (const Version& v : versions) {
        PLAT_SetVersion(2, v.major, v.minor, 1000);
        // Both stores are emptied before each version, so whatever is found after the load was
        // written by this pass.
        Store(BDD_DATA_VALUE, REG_BINARY, {});
        DeleteFileW(W((dir_ + "m.bdd").c_str()).c_str());
        BYTE flags = 0;
        Loaded l(h_, printer_.c_str(), &flags);
        ExpectResolved(l, "NT");
        EXPECT_EQ(Value(BDD_DATA_VALUE).size() > 1600, v.printerData) << v.major << "." << v.minor;
        EXPECT_EQ(Exists(Bdd()), !v.printerData) << v.major << "." << v.minor;
    }
}

// Images that fail the checks are treated as missing: the description is
// compiled again and the image rewritten, with no read past the stored
// value (the value's block is exactly its size).
TEST_F(CfgCache, DamagedRegistryImagesAreCompiledAgain) {
    BYTE flags = 0;
    { Loaded first(h_, printer_.c_str(), &flags); ASSERT_TRUE(first.ok); }
    const std::vector<BYTE> good = Value(BDD_DATA_VALUE);
    ASSERT_EQ(good.size(), 1868u);
    // Returns a copy of the good image with four bytes replaced, so each case has one fault and
    // the original stays intact for the final comparison.
    auto with = [&](size_t at, DWORD v) {
        std::vector<BYTE> b = good;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    const size_t d0 = 108, d39 = 108 + 39 * 28, d40 = 108 + 40 * 28;
    // Count and total are changed together: 1000 x 3 = 3000 agrees with the entry size, so the
    // descriptor looks sound and just the comparison with the real length can refuse it.
    std::vector<BYTE> longer = with(d39, 1000);
    std::memcpy(&longer[d39 + 8], "\xB8\x0B\x00\x00", 4);  // total 3000 = 1000 x 3
    std::vector<BYTE> v35 = good;
    v35[4] = 35;
    // One entry of 8 bytes with total 8 would pass the plain count x size rule. This section needs
    // 16.
    std::vector<BYTE> extents = with(d40, 1);
    std::memcpy(&extents[d40 + 4], "\x08\x00\x00\x00", 4);
    std::memcpy(&extents[d40 + 8], "\x08\x00\x00\x00", 4);  // must be twice count x size
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"empty", {}},
        {"shorter than the header", std::vector<BYTE>(good.begin(), good.begin() + 1000)},
        {"one byte short", std::vector<BYTE>(good.begin(), good.end() - 1)},
        {"totals larger than the data", longer},
        {"version 35", v35},
        {"first field set", with(0, 0x1234)},
        {"total not count x size", with(d0 + 8, 7)},
        {"extents total once", extents},
        {"fix-up code 3", with(d0 + 24, 3)},
    };
    for (const Case& k : cases) {
        Store(BDD_DATA_VALUE, REG_BINARY, k.bytes);
        // A stamp an hour ahead makes the image current by time, and flags still holds the 2 from
        // the first load. That leaves the content checks as the reason for compiling again.
        StoreTime((DWORD)time(nullptr) + 3600);
        // Taken outside the inner scope, so the comparison after it runs once the destructor has
        // released the load's blocks.
        LONG live = PLAT_GlobalLiveBlocks();
        {
            Loaded l(h_, printer_.c_str(), &flags);
            ExpectResolved(l, k.what);
        }
        EXPECT_EQ(PLAT_GlobalLiveBlocks(), live) << k.what;
        EXPECT_EQ(Value(BDD_DATA_VALUE), good) << k.what;
    }
}

TEST_F(CfgCache, ReadersClearTheHeaderOfARefusedImage) {
    BYTE flags = 0;
    { Loaded first(h_, printer_.c_str(), &flags); ASSERT_TRUE(first.ok); }
    std::vector<BYTE> bad = Value(BDD_DATA_VALUE);
    // Keeps the whole 1600-byte header but just 100 of the 268 body bytes, so the header can be
    // read before the shortage matters.
    bad.resize(1700);
    Store(BDD_DATA_VALUE, REG_BINARY, bad);
    HGLOBAL h = DDIStartup(0);
    auto* cfg = static_cast<CFGINFO*>(GlobalLock(h));
    // Called directly because DDIReadCfgFile would go on to compile and fill the header again,
    // hiding whether the reader had cleared it.
    EXPECT_FALSE(ReadCfgRegistry(h_, cfg));
    const BYTE* b = reinterpret_cast<const BYTE*>(cfg);
    for (size_t k = 0; k < sizeof(CFGINFO); k++) ASSERT_EQ(b[k], 0) << "header byte " << k;
    GlobalUnlock(h);
    GlobalFree(h);
}

// ---- the file store -------------------------------------------------------------------------

TEST_F(CfgCache, FileStoreOnMeAnd98) {
    struct Version {
        DWORD minor;
        const char* what;
    } versions[] = {{90, "Windows Me"}, {10, "Windows 98"}};
    for (const Version& v : versions) {
        PLAT_SetVersion(1, 4, v.minor, 3000);
        // The pass before left an image and the broken description, so both are reset before this
        // version's first load.
        DeleteFileW(W((dir_ + "m.bdd").c_str()).c_str());
        Rewrite(ReadFixture("minimal.pdd"), time(nullptr) - 3600);
        BYTE flags = 0;
        {
            Loaded l(h_, printer_.c_str(), &flags);
            ExpectResolved(l, v.what);
        }
        EXPECT_EQ(flags, 2) << v.what;
        // Compares the complete file, which covers the wide names, the resolved id 9 and the
        // cleared fix-ups at once.
        EXPECT_EQ(ReadNative(Bdd()), ExpectedMinimalImage(true)) << v.what;
        EXPECT_TRUE(Value(BDD_DATA_VALUE).empty()) << v.what;

        // The old time keeps the image file current, so the second load has to succeed without
        // compiling this text.
        Rewrite(kBroken, time(nullptr) - 3600);
        Loaded again(h_, printer_.c_str(), &flags);
        ExpectResolved(again, v.what);
    }
}

TEST_F(CfgCache, DamagedImageFilesAreCompiledAgain) {
    PLAT_SetVersion(1, 4, 90, 3000);
    BYTE flags = 0;
    { Loaded first(h_, printer_.c_str(), &flags); ASSERT_TRUE(first.ok); }
    const std::vector<BYTE> good = ReadNative(Bdd());
    ASSERT_EQ(good, ExpectedMinimalImage(true));
    std::vector<BYTE> v35 = good;
    v35[4] = 35;
    // Printer data may hold fix-up 2, since its reader applies fix-ups after loading. A file is
    // read without them, so the same code has to be refused there.
    std::vector<BYTE> pending = good;
    pending[108 + 24] = 2;  // valid in printer data, never in a file
    std::vector<BYTE> longer = good;
    // The bytes are 1000 and 3000, low byte first: a consistent descriptor that claims more data
    // than the file has.
    std::memcpy(&longer[108 + 39 * 28], "\xE8\x03\x00\x00", 4);
    std::memcpy(&longer[108 + 39 * 28 + 8], "\xB8\x0B\x00\x00", 4);
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"empty", {}},
        {"shorter than the header", std::vector<BYTE>(good.begin(), good.begin() + 1000)},
        {"one byte short", std::vector<BYTE>(good.begin(), good.end() - 1)},
        {"totals larger than the data", longer},
        {"version 35", v35},
        {"fix-up pending", pending},
    };
    for (const Case& k : cases) {
        WriteNativeFile(Bdd(), std::string(k.bytes.begin(), k.bytes.end()));
        // Puts the damaged file's time ahead of the description, so it is refused for its content
        // and not for its age.
        SetMTime(Bdd(), time(nullptr) + 60);
        LONG live = PLAT_GlobalLiveBlocks();
        {
            Loaded l(h_, printer_.c_str(), &flags);
            ExpectResolved(l, k.what);
        }
        EXPECT_EQ(PLAT_GlobalLiveBlocks(), live) << k.what;
        EXPECT_EQ(ReadNative(Bdd()), good) << k.what;
    }
}

// The image of a description named *.bdd would be the description itself.
TEST_F(CfgCache, DescriptionNamedBddIsNeverOverwritten) {
    PLAT_SetVersion(1, 4, 90, 3000);
    // Swapping the ending of MODEL.BDD gives MODEL.bdd, which differs from the description in case
    // alone, so an exact comparison of the two names would miss it.
    for (const char* name : {"model.bdd", "MODEL.BDD"}) {
        Install(name, ReadFixture("minimal.pdd"));
        BYTE flags = 0;
        // The second load goes in with flags at 2 and may look for an image, so it also checks
        // that the description is not taken for one.
        for (int load = 0; load < 2; load++) {
            Loaded l(h_, printer_.c_str(), &flags);
            ExpectResolved(l, name);
            EXPECT_EQ(flags, 2) << name;
            std::vector<BYTE> text = ReadNative(Pdd());
            EXPECT_EQ(std::string(text.begin(), text.end()), ReadFixture("minimal.pdd")) << name << " load " << load;
        }
    }
}

// ---- failures ------------------------------------------------------------------------------------

TEST_F(CfgCache, DescriptionsThatFailWriteNothing) {
    // Has the right tag, a complete paper and a resolution, so the missing input slot is what
    // makes it fail.
    const std::string noSlot =
        "*PDD-NRQ: 1.0\r\n*PageSize A4: \"A4\"\r\n*PaperDimension A4: \"595 842\"\r\n"
        "*ImageableArea A4: \"10 10 585 832\"\r\n*Resolution 600dpi: \"600\"\r\n";
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {{"wrong tag", kBroken}, {"no InputSlot", noSlot}};
    // Platform 2 uses the printer-data store and platform 1 the file store; a failed compile must
    // leave both empty and the flag at 0.
    for (DWORD platform : {2u, 1u}) {
        for (const Case& k : cases) {
            if (platform == 2)
                PLAT_SetVersion(2, 5, 1, 2600);
            else
                PLAT_SetVersion(1, 4, 90, 3000);
            Rewrite(k.text, time(nullptr) - 3600);
            LONG live = PLAT_GlobalLiveBlocks();
            BYTE flags = 0;
            {
                Loaded l(h_, printer_.c_str(), &flags);
                EXPECT_FALSE(l.ok) << k.what;
                for (int i = 0; i < SECT_COUNT; i++) EXPECT_EQ(l.sect(i).hSection, 0u) << k.what;
            }
            EXPECT_EQ(PLAT_GlobalLiveBlocks(), live) << k.what;
            EXPECT_EQ(flags, 0) << k.what;
            EXPECT_TRUE(Value(BDD_DATA_VALUE).empty()) << k.what;
            EXPECT_TRUE(Value(BDD_TIME_VALUE).empty()) << k.what;
            EXPECT_FALSE(Exists(Bdd())) << k.what;
        }
    }
}

TEST_F(CfgCache, NoDescriptionPath) {
    // The printer is installed again with an empty description path, so the handle opened in SetUp
    // is closed and a new one taken.
    ClosePrinter(h_);
    ASSERT_TRUE(PLAT_InstallPrinter(printer_.c_str(), u"FILE:", u"Narvo Cache Test", u""));
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer_.c_str()), &h_, nullptr));
    for (DWORD platform : {2u, 1u}) {
        PLAT_SetVersion(platform, platform == 2 ? 5 : 4, platform == 2 ? 1 : 90, 1);
        BYTE flags = 0;
        Loaded l(h_, printer_.c_str(), &flags);
        EXPECT_FALSE(l.ok);
        EXPECT_EQ(flags, 0);
    }
    BYTE flags = 0;
    HGLOBAL h = DDIStartup(0);
    // A printer name without a handle is not enough to load.
    EXPECT_FALSE(DDIReadCfgFile(h, 0, printer_.c_str(), &flags));
    GlobalFree(h);
}

// An image whose paper ids were resolved is only stored when every id is
// set: the file image is read without fix-ups, so a failed forms read would
// otherwise stay in it until the description changes.
TEST_F(CfgCache, WritersRefuseUnresolvedPaperIds) {
    const std::string bddWin = dir_ + "w.bdd";
    const std::string bdd = RootPath(bddWin.c_str());
    // Pending ids may go to the registry, where a later load resolves them. A list marked as
    // resolved that still has a 0 is refused by both writers, even when another id is set.
    struct Case {
        const char* what;
        std::vector<WORD> ids;
        DWORD fixup;
        bool registry, file;
    } cases[] = {
        {"resolved", {9, 258}, FIXUP_NONE, true, true},
        {"one id 0", {9, 0}, FIXUP_NONE, false, false},
        {"ids pending", {0, 0}, FIXUP_PAPERIDS, true, false},
    };
    for (const Case& k : cases) {
        CfgBuilder b;
        b.wide(SECT_PAPER_DISPLAY, {u"A4", u"Own"});
        b.papers({Paper(5950, 8420), Paper(1000, 1000)});
        b.words(SECT_PAPER_ID, k.ids, k.fixup);
        Store(BDD_DATA_VALUE, REG_BINARY, {});
        DeleteFileW(W(bddWin.c_str()).c_str());
        EXPECT_EQ(WriteRegBinary(h_, b.cfg), (BOOL)k.registry) << k.what;
        // The body is two wide names in 8-byte slots (16), two 88-byte papers (176) and two 2-byte
        // ids (4), so a stored image has 1796 bytes.
        EXPECT_EQ(Value(BDD_DATA_VALUE).size(), k.registry ? 1600u + 16 + 176 + 4 : 0u) << k.what;
        EXPECT_EQ(WriteCfgBinary(b.cfg, bddWin.c_str()), (BOOL)k.file) << k.what;
        EXPECT_EQ(Exists(bdd), k.file) << k.what;
    }
    CfgBuilder empty;
    EXPECT_FALSE(WriteRegBinary(h_, empty.cfg));  // no section has a body
}

// The paper ids stored in an image file, read from its own descriptors.
std::vector<WORD> StoredPaperIds(const std::vector<BYTE>& file) {
    std::vector<WORD> ids;
    if (file.size() < 1600) return ids;
    // Bodies follow one another in descriptor order, so the ids start after the totals of the
    // sections before them. In the minimal image that is 1600 + 6 + 6 + 88 + 6 = 1706.
    size_t at = 1600;
    for (int i = 0; i < SECT_PAPER_ID; i++) at += U32(file.data(), 108 + 28 * i + 8);
    DWORD count = U32(file.data(), 108 + 28 * SECT_PAPER_ID);
    DWORD size = U32(file.data(), 108 + 28 * SECT_PAPER_ID + 4);
    // Checks the end of each entry before reading it, so a short or inconsistent file gives fewer
    // ids and no read past its end.
    for (DWORD k = 0; k < count && size >= 2 && at + (size_t)(k + 1) * size <= file.size(); k++)
        ids.push_back(U16(file.data(), at + (size_t)k * size));
    return ids;
}

// Every allocation of a compiling load, and every lock of a load from the
// image, may fail. A failed load keeps no block; a load whose forms could
// not be read keeps paper id 0 in memory, but no image file is ever written
// with it.
TEST_F(CfgCache, FailuresDuringALoadKeepNoBlocksAndStoreNoUnresolvedIds) {
    PLAT_SetVersion(1, 4, 90, 3000);
    const std::u16string bddWin = W((dir_ + "m.bdd").c_str());
    bool sawUnresolved = false, sawFailure = false;
    // Pass 0 makes the k-th allocation fail while compiling; pass 1 makes the k-th lock fail while
    // reading a current image. A k beyond the calls that a load makes leaves it undisturbed.
    for (int seam = 0; seam < 2; seam++) {
        for (int k = 1; k <= 250; k++) {
            BYTE flags = 0;
            if (seam == 0) {
                DeleteFileW(bddWin.c_str());  // compile every time
            } else {
                // Compiles, because flags is still 0, and leaves flags at 2 for the load under
                // test. Its blocks are released at the end of this branch, before the live count
                // is taken.
                Loaded clean(h_, printer_.c_str(), &flags);  // a current image to read
                ASSERT_TRUE(clean.ok);
            }
            LONG live = PLAT_GlobalLiveBlocks();
            HGLOBAL h = DDIStartup(0);
            if (seam == 0)
                PLAT_FailAllocAt(k);
            else
                PLAT_FailLockAt(k);
            BOOL ok = DDIReadCfgFile(h, h_, printer_.c_str(), &flags);
            // Both failures are switched off before the test locks the block itself, or its own
            // GlobalLock could be the call that fails.
            PLAT_FailAllocAt(0);
            PLAT_FailLockAt(0);
            auto* cfg = static_cast<CFGINFO*>(GlobalLock(h));
            for (int i = 0; i < SECT_COUNT; i++) {
                // Checked after successful loads as well: no section may stay marked as locked,
                // whichever call failed.
                EXPECT_EQ(cfg->sections[i].lockedMark, 0u) << seam << " " << k << " " << i;
                if (!ok) EXPECT_EQ(cfg->sections[i].hSection, 0u) << seam << " " << k << " " << i;
            }
            if (!ok) sawFailure = true;
            // The load may succeed with id 0 in memory. Remembering that it happened shows that
            // the file check below was really put to the test.
            if (ok && Words(cfg->sections[SECT_PAPER_ID]) == std::vector<WORD>{0}) sawUnresolved = true;
            // Whatever was compiled (an allocation the reader could not
            // make may leave an entry out), a stored image has its ids.
            if (Exists(Bdd())) {
                std::vector<WORD> ids = StoredPaperIds(ReadNative(Bdd()));
                EXPECT_FALSE(ids.empty()) << seam << " " << k;
                for (WORD id : ids) EXPECT_NE(id, 0) << seam << " " << k;
            }
            FreeSectionHandles(cfg->sections, SECT_COUNT);
            GlobalUnlock(h);
            GlobalFree(h);
            // The configuration block was allocated after the count, so it too must be gone for
            // the numbers to match.
            EXPECT_EQ(PLAT_GlobalLiveBlocks(), live) << seam << " " << k;
        }
    }
    EXPECT_TRUE(sawFailure);
    EXPECT_TRUE(sawUnresolved);  // the forms list could not be made
}

// ---- names ------------------------------------------------------------------------------------------

TEST_F(CfgCache, GetCfgFileNameBoundsTheCopy) {
    std::u16string path = W(pddWin_.c_str());
    const DWORD len = (DWORD)path.size();
    // The buffer is 16 characters longer than the path and filled with a marker, so a write past
    // the given capacity shows up.
    std::vector<WCHAR> buf(len + 16, (WCHAR)0xAAAA);
    // The capacity includes the terminator: a path of len characters needs len + 1. Characters
    // before len are left unchecked after this refusal.
    EXPECT_FALSE(GetCfgFileName(h_, nullptr, buf.data(), len));  // no room for the terminator
    for (DWORD k = len; k < buf.size(); k++) ASSERT_EQ(buf[k], (WCHAR)0xAAAA) << k;
    EXPECT_TRUE(GetCfgFileName(h_, nullptr, buf.data(), len + 1));
    EXPECT_EQ(std::u16string(buf.data()), path);
    EXPECT_EQ(buf[len + 1], (WCHAR)0xAAAA);
    EXPECT_FALSE(GetCfgFileName(0, nullptr, buf.data(), len + 1));
    EXPECT_FALSE(GetCfgFileName(h_, nullptr, nullptr, len + 1));
    EXPECT_FALSE(GetCfgFileName(h_, nullptr, buf.data(), 0));
}

// Kind 1 gives "bdd" and kind 2 gives "ptr"; other kinds are refused. The last three characters
// are replaced without looking for a dot, so "abc" becomes "bdd" and "ab" is too short. The
// 10-character path fits a capacity of 11 but not 10.
TEST(MakeCfgBinaryName, Kinds) {
    struct Case {
        const char16_t* path;
        DWORD capacity;
        int kind;
        BOOL ok;
        const char16_t* out;
    } cases[] = {
        {u"C:\\D\\M.PDD", 260, 1, TRUE, u"C:\\D\\M.bdd"},
        {u"C:\\D\\M.PDD", 260, 2, TRUE, u"C:\\D\\M.ptr"},
        {u"C:\\D\\M.PDD", 260, 3, FALSE, nullptr},
        {u"C:\\D\\M.PDD", 260, 0, FALSE, nullptr},
        {u"abc", 4, 1, TRUE, u"bdd"},
        {u"ab", 260, 1, FALSE, nullptr},
        {u"C:\\D\\M.PDD", 10, 1, FALSE, nullptr},
        {u"C:\\D\\M.PDD", 11, 1, TRUE, u"C:\\D\\M.bdd"},
    };
    for (const Case& k : cases) {
        WCHAR out[260] = {0};
        EXPECT_EQ(MakeCfgBinaryName(k.path, out, k.capacity, k.kind), k.ok) << (int)k.capacity << " " << k.kind;
        // The output is compared for accepted cases alone; what a refused call leaves in the
        // buffer is left open.
        if (k.out) EXPECT_EQ(std::u16string(out), k.out);
    }
}

// The reader's line buffer is one per process; loads on several threads
// take turns through the reader lock.
TEST_F(CfgCache, LoadsOnSeveralThreads) {
    PLAT_SetVersion(1, 4, 90, 3000);
    std::vector<std::thread> threads;
    // Sized before the threads start, so the vector does not move, and each thread adds to its own
    // element without a lock.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < 20; k++) {
                BYTE flags = 0;  // always compiles
                HGLOBAL h = DDIStartup(0);
                // Sections are freed on success alone, which relies on a failed load keeping none.
                // Failures are not reported from the thread; they show as a count below 20.
                if (DDIReadCfgFile(h, h_, printer_.c_str(), &flags)) {
                    auto* cfg = static_cast<CFGINFO*>(GlobalLock(h));
                    if (Words(cfg->sections[SECT_PAPER_ID]) == std::vector<WORD>{9} &&
                        WideAt(cfg->sections[SECT_RES_NAME], 0) == u"600dpi")
                        good[t]++;
                    FreeSectionHandles(cfg->sections, SECT_COUNT);
                    GlobalUnlock(h);
                }
                GlobalFree(h);
            }
        });
    }
    // The counts may be read once all threads have been joined, since the threads write them
    // without synchronisation.
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; t++) EXPECT_EQ(good[t], 20) << "thread " << t;
}
