// The rendering side's configuration accessors over a stored image of the
// test model (tests/render/cfgimage.h), checked against the model's numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cfgimage.h"
#include "shared/base/cfgaccess.h"
#include "shared/records/pdev.h"

using namespace cfgimage;

namespace {

// A printer of the model with its image in the file store and a record
// loaded from its stored default.
class CfgAccessTest : public ::testing::Test {
protected:
    void SetUp() override { load(""); }

    // Rebuilds the fixture with another "PrinterMemory" text. The image has to be stored before
    // the defaults are read, because the record gets its configuration handle from it; a printer
    // without an image yields a record whose accessors find nothing.
    void load(const std::string& printerMemory) {
        rec_.reset();
        stored_ = StoredDefault(WINVERSION_WINME);
        prn_.install(&stored_);
        prn_.storeImage(kFile, ModelImage(kFile, printerMemory));
        rec_.reset(ENV_GetPrinterDefaults(prn_.h, kDataFile, kPrinter));
        // A failed ASSERT leaves load() but not the test that called it.
        ASSERT_NE(rec_.get(), nullptr);
        ASSERT_NE(rec_->hCfgInfo, 0u);
    }

    DRVDEVMODE* r() { return rec_.get(); }

    struct Free {
        void operator()(DRVDEVMODE* p) const { ENV_FreeDevmode(p); }
    };
    Printer prn_;
    std::string stored_;
    // Declared last so that it is destroyed first, while the printer and its stored default still
    // exist.
    std::unique_ptr<DRVDEVMODE, Free> rec_;
};

}  // namespace

TEST_F(CfgAccessTest, PaperIndexFromSizeInTenthsOfMillimetres) {
    struct Case {
        LONG width, length, tolerance, index;
    } cases[] = {
        {2100, 2970, 0, 0},   // 5953 x 254 / 720 = 2100, 8419 x 254 / 720 = 2970
        {2101, 2970, 0, -1},
        {2100, 2969, 0, -1},
        {2101, 2971, 1, 0},
        {2159, 2794, 0, 1},   // Letter
        {1763, 2469, 0, -1},  // the custom page's record size is never matched
        {352, 352, 0, 3},     // Odd Size
        {2970, 2100, 0, -1},  // width and length are not exchanged
    };
    // The tolerance is inclusive and applies to both sides: 2101 x 2971 matches A4's 2100 x 2970
    // with tolerance 1 but not with 0. The answer is the zero-based paper index, or -1.
    for (const Case& c : cases)
        EXPECT_EQ(GetPaperIndexFromLengthAndWidthEx(r(), c.width, c.length, c.tolerance), c.index)
            << c.width << " x " << c.length << " +- " << c.tolerance;
    // The short form takes the size from the record's own DEVMODE fields.
    r()->dm.dmPaperWidth = 2159;
    r()->dm.dmPaperLength = 2794;
    EXPECT_EQ(GetPaperIndexFromLengthAndWidth(r()), 1);
}

// Sizes are in 1/720 inch. A4's printable area is the sheet less equal margins on both sides: 5953
// - 2 x 144 = 5665 and 8419 - 2 x 150 = 8119; landscape exchanges each pair. Full bleed removes
// A4's margins, but the custom page keeps a tenth of its own: 5000 - 10 - 11 = 4979 and 7000 - 12
// - 13 = 6975.
TEST_F(CfgAccessTest, PaperDimensions) {
    struct Case {
        const char* what;
        LONG index;
        int orientation;
        DWORD layoutFlags;
        BOOL ok;
        LONG w, h, iw, ih, left, top;
    } cases[] = {
        {"A4 portrait", 0, 1, 0, TRUE, 5953, 8419, 5665, 8119, 144, 150},
        {"A4 landscape record", 0, 2, 0, TRUE, 8419, 5953, 8119, 5665, 150, 144},
        {"A4 full bleed", 0, 1, LAYOUTF_FULLBLEED, TRUE, 5953, 8419, 5953, 8419, 0, 0},
        // Custom: the record's custom size (zero: the paper record's) less the
        // header's margins left 100, right 110, top 120, bottom 130.
        {"custom", 2, 1, 0, TRUE, 5000, 7000, 4790, 6750, 100, 120},
        {"custom full bleed", 2, 1, LAYOUTF_FULLBLEED, TRUE, 5000, 7000, 4979, 6975, 10, 12},
        {"index past the papers", 4, 1, 0, FALSE, -1, -1, -1, -1, -1, -1},
        {"negative index", -1, 1, 0, FALSE, -1, -1, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With no custom size in the record, the custom cases must fall back to the paper's own
        // 5000 x 7000.
        r()->customWidth = r()->customHeight = 0;
        r()->layoutFlags = c.layoutFlags;
        // Starting from -1 shows that a refused index leaves the outputs untouched.
        LONG v[6] = {-1, -1, -1, -1, -1, -1};
        EXPECT_EQ(GetPaperDimensionsEx(r(), c.index, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], c.orientation), c.ok);
        const LONG want[6] = {c.w, c.h, c.iw, c.ih, c.left, c.top};
        for (int i = 0; i < 6; i++) EXPECT_EQ(v[i], want[i]) << i;
    }
    r()->layoutFlags = 0;
    // The short form has no orientation argument and reads it from the record, so the width
    // becomes A4's long side, 8419. Outputs passed as null are skipped.
    r()->dm.dmOrientation = 2;
    LONG w = 0;
    EXPECT_TRUE(GetPaperDimensions(r(), 0, &w, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(w, 8419);
    LONG cm[4];
    EXPECT_TRUE(GetCustPaperMargins(r(), &cm[0], &cm[1], &cm[2], &cm[3]));
    // The order is left, top, right, bottom.
    EXPECT_EQ(std::vector<LONG>(cm, cm + 4), (std::vector<LONG>{100, 120, 110, 130}));
}

// A stored pixel size wins over the computed one: A4 at 600 dpi answers 4800, where 5665 x 600 /
// 720 would give 4720. Without a stored entry the printable area is scaled and truncated, so the
// custom width 4790 x 600 / 720 = 3991.67 becomes 3991. A resolution index past the table fails
// for either kind of paper.
TEST_F(CfgAccessTest, PaperPixels) {
    struct Case {
        const char* what;
        LONG index;
        WORD resolution;
        int orientation;
        WORD customW, customH;
        BOOL ok;
        LONG x, y;
    } cases[] = {
        {"A4 600 dpi stored", 0, 0, 1, 0, 0, TRUE, 4800, 6700},
        {"A4 600 dpi landscape stored", 0, 0, 2, 0, 0, TRUE, 6700, 4800},
        // 5665 x 1200 / 720 and 8119 x 1200 / 720, truncated.
        {"A4 1200 dpi computed", 0, 1, 1, 0, 0, TRUE, 9441, 13531},
        {"Letter 600 dpi computed", 1, 0, 1, 0, 0, TRUE, 4860, 6360},
        // (5000 - 210) x 600 / 720, (7000 - 250) x 600 / 720.
        {"custom", 2, 0, 1, 5000, 7000, TRUE, 3991, 5625},
        {"custom landscape", 2, 0, 2, 5000, 7000, TRUE, 5625, 3991},
        {"resolution index past the resolutions", 0, 2, 1, 0, 0, FALSE, -1, -1},
        {"resolution index past them, computed paper", 1, 9, 1, 0, 0, FALSE, -1, -1},
        {"paper index past the papers", 4, 0, 1, 0, 0, FALSE, -1, -1},
        {"negative paper index", -1, 0, 1, 0, 0, FALSE, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r()->resolutionIndex = c.resolution;
        r()->customWidth = c.customW;
        r()->customHeight = c.customH;
        // As above, -1 must survive a failing call.
        LONG x = -1, y = -1;
        EXPECT_EQ(GetPaperPixels(r(), c.index, &x, &y, c.orientation), c.ok);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
    r()->resolutionIndex = 0;
    // At least one output is required; with both null the call fails, with one null it fills the
    // other.
    EXPECT_FALSE(GetPaperPixels(r(), 0, nullptr, nullptr, 1));
    LONG y = 0;
    EXPECT_TRUE(GetPaperPixels(r(), 0, nullptr, &y, 1));
    EXPECT_EQ(y, 6700);
}

TEST_F(CfgAccessTest, SelectionCodesAndIds) {
    char text[8];
    // The result is the number at the start of the entry's text, and the text itself is copied
    // when a buffer is given.
    EXPECT_EQ(GetPaperSelect(r(), 0, text, sizeof text), 26);
    EXPECT_STREQ(text, "26 A4");
    // Cutting the copy to two characters and a terminator does not change the number returned.
    EXPECT_EQ(GetPaperSelect(r(), 0, text, 3), 26);
    EXPECT_STREQ(text, "26");  // cut to the buffer, terminated
    EXPECT_EQ(GetPaperSelect(r(), 1, nullptr, 0), 2);
    EXPECT_EQ(GetPaperSelect(r(), 2, nullptr, 0), 0);  // not a number
    EXPECT_EQ(GetPaperSelect(r(), 3, nullptr, 0), -7);
    // An index past the papers answers 0, the same as a text without a number, so 0 alone does not
    // tell the two apart.
    EXPECT_EQ(GetPaperSelect(r(), 4, nullptr, 0), 0);
    EXPECT_EQ(GetTraySelect(r(), 1), 5);
    EXPECT_EQ(GetTraySelect(r(), 2), 0);
    EXPECT_EQ(GetDstTraySelect(r(), 0), 1);
    EXPECT_EQ(GetDstTraySelect(r(), 1), 3);
    EXPECT_EQ(GetDstTrayStackOrder(r(), 0), 0);
    EXPECT_EQ(GetDstTrayStackOrder(r(), 1), 1);
    EXPECT_EQ(GetDstTrayStapleDir(r(), 1), 1);
    EXPECT_EQ(GetDstTrayStapleDir(r(), 2), 0);
    // IDs are full words: 258 would not fit in a byte. An index outside the section, on either
    // side, gives 0.
    EXPECT_EQ(GetPaperID(r(), 3), 258);
    EXPECT_EQ(GetPaperID(r(), 4), 0);
    EXPECT_EQ(GetPaperID(r(), -1), 0);
    EXPECT_EQ(GetTrayID(r(), 1), 260);
    EXPECT_EQ(GetTrayID(r(), 2), 0);
    EXPECT_EQ(GetEntryIndex(r(), SECT_PAPER_NAME, u"Letter"), 1);
    // Names must match in full and in case. A prefix misses, and so does a text longer than any
    // slot.
    EXPECT_EQ(GetEntryIndex(r(), SECT_PAPER_NAME, u"letter"), -1);
    EXPECT_EQ(GetEntryIndex(r(), SECT_PAPER_NAME, u"Lett"), -1);
    EXPECT_EQ(GetEntryIndex(r(), SECT_PAPER_NAME, u"A Name Longer Than Any Slot"), -1);
    EXPECT_TRUE(GetDriver_RestrictClient(r()));
    EXPECT_EQ(CfgGetDefaultWMarkFontType(r()), 1);
    EXPECT_EQ(CfgGetSignatureWord(), 0x1010);
    EXPECT_EQ(GetNumSettings(r()), 0);
}

TEST_F(CfgAccessTest, TextsAreBoundedByTheirBuffers) {
    char buf[64];
    r()->dm.dmOrientation = 1;
    // The count leaves out the terminator: 34 characters in full, and 4 when a 5-byte buffer cuts
    // the text.
    EXPECT_EQ(GetPJLOrientString(r(), buf, sizeof buf), 34);
    EXPECT_STREQ(buf, "@PJL SET ORIENTATION=PORTRAIT 100%");
    EXPECT_EQ(GetPJLOrientString(r(), buf, 5), 4);
    EXPECT_STREQ(buf, "@PJL");
    r()->dm.dmOrientation = 2;  // the model has no section 24
    EXPECT_EQ(GetPJLOrientString(r(), buf, sizeof buf), 0);
    r()->dm.dmOrientation = 3;
    EXPECT_EQ(GetPJLOrientString(r(), buf, sizeof buf), 0);

    EXPECT_TRUE(GetInsertionKey(r(), buf, sizeof buf));
    EXPECT_STREQ(buf, "INSERT");
    // A cut key still answers TRUE, so the result does not reveal truncation. FALSE here means
    // there was no buffer or no room at all.
    EXPECT_TRUE(GetInsertionKey(r(), buf, 4));
    EXPECT_STREQ(buf, "INS");
    EXPECT_FALSE(GetInsertionKey(r(), nullptr, 4));
    EXPECT_FALSE(GetInsertionKey(r(), buf, 0));
    EXPECT_TRUE(GetInsertionCode(r(), 1, buf, sizeof buf));
    EXPECT_STREQ(buf, "BLANKFRONTCOVER");
    EXPECT_TRUE(GetInsertionCode(r(), 1, buf, 6));
    EXPECT_STREQ(buf, "BLANK");
    // The model has codes 0 and 1, so 2 is the first index past them.
    EXPECT_FALSE(GetInsertionCode(r(), 2, buf, sizeof buf));
    EXPECT_FALSE(GetInsertionCode(r(), -1, buf, sizeof buf));

    char version[CFG_PDDVERSION_BYTES];
    // The fill is nonzero, so the terminator and the zero at byte 39 must come from the call. It
    // returns the 40 bytes of the field, not the 4 characters of "1.05".
    std::memset(version, 'x', sizeof version);
    EXPECT_EQ(GetPDDVersionString(r(), version), 40);
    EXPECT_STREQ(version, "1.05");
    EXPECT_EQ(version[39], 0);
}

TEST_F(CfgAccessTest, SectionsCopiedAndHeld) {
    // Room for two slots of 8 characters; "Stacker" with its terminator fills one exactly. Slots
    // are copied at their fixed width, so the second name starts at bins + 8 even though "Upper"
    // is shorter.
    WCHAR bins[2 * 8];
    LONG def = -1;
    ASSERT_TRUE(GetDstTrayList(r(), bins, &def));
    EXPECT_EQ(std::u16string(bins), u"Upper");
    EXPECT_EQ(std::u16string(bins + 8), u"Stacker");
    EXPECT_EQ(def, 0);
    // Both outputs are optional.
    EXPECT_TRUE(GetDstTrayList(r(), nullptr, nullptr));

    DWORD count = 0, size = 0, total = 0;
    ASSERT_TRUE(GetSectionInfo(r()->hCfgInfo, &count, &size, &total, SECT_PAGEPIXELS));
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(size, 8u);
    // The section holds two runs of its entries, 2 x 8 x 8 = 128, so count times size gives just
    // half of the total.
    EXPECT_EQ(total, 128u);
    EXPECT_FALSE(GetSectionInfo(0x12345678, &count, &size, &total, 0));  // not the cache's
    // SECT_COUNT is one past the last valid section number.
    EXPECT_FALSE(GetSectionInfo(r()->hCfgInfo, &count, &size, &total, SECT_COUNT));

    // The copy has no size argument, so the buffer must hold the whole section: four papers, four
    // words.
    WORD ids[4];
    ASSERT_TRUE(GetSectionData(r(), SECT_PAPER_ID, ids));
    EXPECT_EQ(ids[0], 9);
    EXPECT_EQ(ids[3], 258);
    // Makes the same copy as GetSectionData, but takes the destination before the section number.
    ASSERT_TRUE(CopySectionData(r(), ids, SECT_PAPER_ID));
    EXPECT_EQ(ids[1], 1);

    // Getting the section leaves the configuration header locked, since the result points into it.
    // The handle is therefore copied out before ReleaseSectionLock, which drops exactly one lock.
    HGLOBAL idBlock = GetAndLockSection(r(), SECT_PAPER_ID)->hSection;
    LONG headerLocks = PLAT_GlobalLockCount(r()->hCfgInfo);
    ReleaseSectionLock(r());
    EXPECT_EQ(PLAT_GlobalLockCount(r()->hCfgInfo), headerLocks - 1);

    LONG locks = PLAT_GlobalLockCount(idBlock);
    // Holding an entry adds one lock to the section's own block, and ReleaseSectionData with the
    // same section number takes it off again.
    auto* id = static_cast<WORD*>(GetAndHoldSectionData(r(), 3, SECT_PAPER_ID));
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(*id, 258);
    EXPECT_EQ(PLAT_GlobalLockCount(idBlock), locks + 1);
    ReleaseSectionData(r(), SECT_PAPER_ID);
    EXPECT_EQ(PLAT_GlobalLockCount(idBlock), locks);
    // A failed hold leaves no lock behind, so it must not be paired with a release.
    EXPECT_EQ(GetAndHoldSectionData(r(), 4, SECT_PAPER_ID), nullptr);
    EXPECT_EQ(PLAT_GlobalLockCount(idBlock), locks);
    EXPECT_EQ(*static_cast<WORD*>(GetSectionItem(r(), 1, SECT_PAPER_ID)), 1);
    EXPECT_EQ(GetSectionItem(r(), 4, SECT_PAPER_ID), nullptr);
    EXPECT_EQ(GetDefaultIndex(r(), SECT_PAPER_ID), 0);
}

// The download budget of a device: the environment entry "PrinterMemory"
// of its DEVMODE's configuration; unlimited when absent or 0.
TEST_F(CfgAccessTest, DownloadBudgetFromPrinterMemory) {
    struct Case {
        const char* value;
        LONG budget;
    } cases[] = {{"", -1}, {"0", -1}, {"3000", 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Each case needs a fresh record, because the value is read from the image that the record
        // was loaded with.
        load(c.value);
        HGLOBAL hDev = GlobalAlloc(GHND, PDEV_SIZE);
        auto* dev = static_cast<PDEV*>(GlobalLock(hDev));
        dev->signature = dev->signatureEnd = PDEV_SIGNATURE;
        // The device borrows the record's block; rec_ still owns it, so the case frees hDev alone.
        dev->devmode = GlobalHandle(r());
        EXPECT_EQ(CfgGetDLPrinterMemory(dev), c.budget);
        GlobalUnlock(hDev);
        GlobalFree(hDev);
    }
    // A null device answers -1, the same value as an unlimited budget.
    EXPECT_EQ(CfgGetDLPrinterMemory(nullptr), -1);
}

// Without a configuration every accessor answers its "nothing".
TEST(CfgAccessWithout, AccessorsAnswerNothing) {
    // The record itself still loads without an image; it is the accessors that must cope, each
    // with its own failure value: FALSE, -1, 0 or null.
    Printer prn;
    std::string stored = StoredDefault(WINVERSION_WINXP);
    prn.install(&stored);  // no image stored
    Record r(ENV_GetPrinterDefaults(prn.h, kDataFile, kPrinter));
    ASSERT_NE(r.p, nullptr);
    LONG v = 0;
    char buf[8] = "x";
    EXPECT_FALSE(GetPaperDimensionsEx(r.p, 0, &v, &v, &v, &v, &v, &v, 1));
    EXPECT_FALSE(GetPaperPixels(r.p, 0, &v, &v, 1));
    EXPECT_EQ(GetPaperIndexFromLengthAndWidthEx(r.p, 2100, 2970, 0), -1);
    EXPECT_EQ(CfgGetDefaultWMarkFontType(r.p), -1);
    EXPECT_EQ(GetEntryIndex(r.p, SECT_PAPER_NAME, u"A4"), -1);
    EXPECT_EQ(GetAndLockSection(r.p, SECT_PAPER_ID), nullptr);
    EXPECT_EQ(GetPDDVersionString(r.p, buf), 0);
    EXPECT_FALSE(GetInsertionKey(r.p, buf, sizeof buf));
    EXPECT_FALSE(GetCustPaperMargins(r.p, &v, &v, &v, &v));
    EXPECT_EQ(GetPaperSelect(r.p, 0, buf, sizeof buf), 0);
    // The three text accessors called with buf must have left it as it was.
    EXPECT_STREQ(buf, "x");
}
