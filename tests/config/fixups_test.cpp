// Load-time fix-ups: widening of names and paper ids from the forms database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfgbuilder.h"
#include "plat.h"
#include "platforms.h"

namespace {

// Exercises the fix-ups applied to a loaded configuration: CfgBuilder fills sections whose fixup
// mark says what is pending, UpdateCfgInfo resolves them, and the tests read back wide names, ids,
// marks and lock counts. The last three tests call the form matcher and the id check directly with
// hand-made arrays. The forms database and its call log outlive a single test, so tests that
// resolve paper ids through them start with PLAT_ResetForms.
const HANDLE kPrinter = 0x42;

// Picks the AddFormW entries out of the log in call order. They are copied, so a later clearing of
// the log does not disturb a result already taken.
std::vector<PLAT_FORMCALL> AddFormCalls() {
    std::vector<PLAT_FORMCALL> out;
    for (auto& c : PLAT_FormsCallLog())
        if (c.api == "AddFormW") out.push_back(c);
    return out;
}

}  // namespace

TEST(UpdateCfgInfo, TwoCallsWidenEachNameSectionOnce) {
    CfgBuilder b;
    // The byte E9 lies above ASCII: widened through a signed char it would become U+FFE9 instead
    // of U+00E9.
    b.ansiPending(SECT_TRAY_DISPLAY, {"Upper", "Manual \xE9"});
    b.ansiPending(SECT_ENV_NAME, {"X"});
    EXPECT_EQ(UpdateCfgInfo(b.cfg, kPrinter), 1);
    // The second call must find nothing pending. Widening text that is already UTF-16 would read
    // its bytes as ANSI characters and garble the names.
    EXPECT_EQ(UpdateCfgInfo(b.cfg, kPrinter), 1);
    EXPECT_EQ(b.wideAt(SECT_TRAY_DISPLAY, 0), u"Upper");
    EXPECT_EQ(b.wideAt(SECT_TRAY_DISPLAY, 1), u"Manual \u00E9");
    EXPECT_EQ(b.wideAt(SECT_ENV_NAME, 0), u"X");
    EXPECT_EQ(b.sect(SECT_TRAY_DISPLAY).fixup, FIXUP_NONE);
    EXPECT_EQ(PLAT_GlobalLockCount(b.sect(SECT_TRAY_DISPLAY).hSection), 0);
    EXPECT_EQ(b.sect(SECT_TRAY_DISPLAY).lockedMark, 0u);
}

// A lock failing part way used to skip the fix-ups silently and report
// success with blocks left locked.
TEST(UpdateCfgInfo, ALockFailingPartWayFailsAndLeavesNothingLocked) {
    PLAT_ResetForms();
    CfgBuilder b;
    b.ansiPending(SECT_PAPER_DISPLAY, {"Letter"});
    b.papers({Paper(6120, 7920)});
    b.words(SECT_PAPER_ID, {0}, FIXUP_PAPERIDS);
    b.ansiPending(SECT_TRAY_DISPLAY, {"Upper"});
    // The paper dimensions are included although no mark is checked for them, because matching ids
    // by size needs that block too and its lock must also be released.
    const int withBlocks[] = {SECT_PAPER_DISPLAY, SECT_PAPER_DIMS, SECT_PAPER_ID, SECT_TRAY_DISPLAY};
    for (int k = 1; k <= 4; k++) {
        // Each pass makes a different lock fail on the same builder. This works only because a
        // failed call leaves every mark pending, so the next pass has the same work to do.
        PLAT_FailLockAt(k);
        EXPECT_EQ(UpdateCfgInfo(b.cfg, kPrinter), 0) << k;
        for (int s : withBlocks) {
            EXPECT_EQ(PLAT_GlobalLockCount(b.sect(s).hSection), 0) << k << " section " << s;
            EXPECT_EQ(b.sect(s).lockedMark, 0u) << k << " section " << s;
        }
        EXPECT_EQ(b.sect(SECT_PAPER_DISPLAY).fixup, FIXUP_ANSINAMES) << k;
        EXPECT_EQ(b.sect(SECT_PAPER_ID).fixup, FIXUP_PAPERIDS) << k;
        EXPECT_EQ(b.sect(SECT_TRAY_DISPLAY).fixup, FIXUP_ANSINAMES) << k;
    }
    PLAT_FailLockAt(0);
    // With the failure switched off, the retry must complete everything. A mark cleared too early
    // would leave Letter narrow or its id at 0 here.
    EXPECT_EQ(UpdateCfgInfo(b.cfg, kPrinter), 1);
    EXPECT_EQ(b.wideAt(SECT_PAPER_DISPLAY, 0), u"Letter");
    EXPECT_EQ(b.wordsOf(SECT_PAPER_ID), std::vector<WORD>({1}));
}

TEST(UpdatePaperIDs, PapersGetFormIdsCustomIdsAndPrivateIds) {
    PLAT_ResetForms();
    CfgBuilder b;
    // Names and ids are pending together, so the names have to be widened before the ids are
    // resolved: forms are matched by wide name.
    b.ansiPending(SECT_PAPER_DISPLAY, {"Letter", "A4", "Letter", "Custom", "Oddball", "Alias"});
    CFGPAPERDIM odd = Paper(1000, 2000);
    // The area is left, top, width, height in 1/720 inch, whereas a form wants left, top, right,
    // bottom. The right edge is therefore 36 + 928 = 964 before conversion.
    odd.area[0] = 36;
    odd.area[1] = 72;
    odd.area[2] = 928;
    odd.area[3] = 1856;
    b.papers({Paper(6120, 7920), Paper(5953, 8419), Paper(6120, 7920), Paper(8000, 9000), odd, Paper(6120, 7920)});
    b.words(SECT_PAPER_ID, {0, 0, 0, 0, 0, 0}, FIXUP_PAPERIDS);
    // Index 3 takes 256 and index 5 takes 257, so private ids count up from 258 in paper order:
    // the second Letter gets 258 and Oddball 259.
    b.cfg->custPaperIndex = 3;
    b.cfg->custAliasIndex = 5;
    ASSERT_EQ(UpdateCfgInfo(b.cfg, kPrinter), 1);
    // The second Letter finds the id already taken and falls through to a
    // private id; the custom page and its alias are never looked up.
    EXPECT_EQ(b.wordsOf(SECT_PAPER_ID), std::vector<WORD>({1, 9, 258, 256, 259, 257}));
    EXPECT_EQ(b.sect(SECT_PAPER_ID).fixup, FIXUP_NONE);

    auto adds = AddFormCalls();
    // The second Letter is also offered to the database and refused as a duplicate name. That
    // refusal does not fail the update; the paper keeps its private id.
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_EQ(adds[0].name, u"Letter");
    EXPECT_EQ(adds[0].error, (DWORD)ERROR_FILE_EXISTS);
    EXPECT_EQ(adds[1].name, u"Oddball");
    EXPECT_TRUE(adds[1].result);
    EXPECT_EQ(adds[1].flags, FORM_PRINTER);
    // Conversions truncate: 1000 x 25400 / 720 is 35277.78 and yields 35277.
    EXPECT_EQ(adds[1].size.cx, 35277);  // 1000 x 25400 / 720
    EXPECT_EQ(adds[1].size.cy, 70555);
    EXPECT_EQ(adds[1].area.left, 1270);
    EXPECT_EQ(adds[1].area.top, 2540);
    EXPECT_EQ(adds[1].area.right, 34007);   // (36 + 928) x 25400 / 720
    EXPECT_EQ(adds[1].area.bottom, 68015);  // (72 + 1856) x 25400 / 720

    // The next load finds the printer form it added: its database position,
    // and nothing more is added.
    PLAT_ClearFormsCallLog();
    CfgBuilder again;
    again.wide(SECT_PAPER_DISPLAY, {u"Letter", u"Oddball"});
    again.papers({Paper(6120, 7920), odd});
    again.words(SECT_PAPER_ID, {0, 0}, FIXUP_PAPERIDS);
    ASSERT_EQ(UpdateCfgInfo(again.cfg, kPrinter), 1);
    // Oddball had 259 in the load that added it and has 119 now, so a paper's id can differ
    // between loads.
    EXPECT_EQ(again.wordsOf(SECT_PAPER_ID), std::vector<WORD>({1, 119}));
    EXPECT_TRUE(AddFormCalls().empty());
}

TEST(UpdatePaperIDs, WithoutACustomPageNoPaperGetsTheCustomIds) {
    PLAT_ResetForms();
    CfgBuilder b;
    b.wide(SECT_PAPER_DISPLAY, {u"Letter", u"Mystery", u"Legal"});
    b.papers({Paper(6120, 7920), Paper(3000, 3000), Paper(6120, 10080)});
    b.words(SECT_PAPER_ID, {0, 0, 0}, FIXUP_PAPERIDS);
    ASSERT_EQ(UpdateCfgInfo(b.cfg, kPrinter), 1);
    // Mystery gets 258, not 256: the two custom ids stay reserved even when both custom indexes
    // are -1.
    EXPECT_EQ(b.wordsOf(SECT_PAPER_ID), std::vector<WORD>({1, 258, 5}));
    EXPECT_EQ(static_cast<LONG>(b.cfg->custPaperIndex), -1);  // packed: compare a copy
    EXPECT_EQ(static_cast<LONG>(b.cfg->custAliasIndex), -1);
}

TEST(UpdatePaperIDs, UnreadableFormsLeaveTheIds) {
    PLAT_ResetForms();
    CfgBuilder b;
    b.wide(SECT_PAPER_DISPLAY, {u"Letter"});
    b.papers({Paper(6120, 7920)});
    // The starting id is nonzero so that an untouched value can be told from one overwritten with
    // 0.
    b.words(SECT_PAPER_ID, {77}, FIXUP_PAPERIDS);
    ASSERT_EQ(UpdateCfgInfo(b.cfg, 0), 1);  // no printer: the forms cannot be read
    EXPECT_EQ(b.wordsOf(SECT_PAPER_ID), std::vector<WORD>({77}));
    // The mark is cleared although no id was resolved, so a later call with a working printer will
    // not try again.
    EXPECT_EQ(b.sect(SECT_PAPER_ID).fixup, FIXUP_NONE);
    EXPECT_TRUE(AddFormCalls().empty());
}

TEST(UpdatePaperIDs, ADuplicatedSectionGetsTheIdsAndTheOriginalKeepsItsFixup) {
    PLAT_ResetForms();
    CfgBuilder b;
    b.wide(SECT_PAPER_DISPLAY, {u"A4", u"Legal"});
    b.papers({Paper(5953, 8419), Paper(6120, 10080)});
    b.words(SECT_PAPER_ID, {0, 0}, FIXUP_PAPERIDS);
    SECTINFO* copy = DuplicateSectInfo(&b.sect(SECT_PAPER_ID), b.cfg, kPrinter);
    ASSERT_NE(copy, nullptr);
    // The pointer leads into the duplicate's own block, so the ids must be read before
    // DeleteDuplicateSect.
    auto* ids = static_cast<const WORD*>(SECTINFO_Address(copy));
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids[0], 9);
    EXPECT_EQ(ids[1], 5);
    EXPECT_EQ(b.wordsOf(SECT_PAPER_ID), std::vector<WORD>({0, 0}));
    EXPECT_EQ(b.sect(SECT_PAPER_ID).fixup, FIXUP_PAPERIDS);
    DeleteDuplicateSect(copy);
}

TEST(FindWindowsPaper, MatchesBySizeWithinTenAndPrefersTheName) {
    // Sizes in 1/1000 mm; 100000 -> 2834 and 200000 -> 5669 in 1/720 inch.
    FORM_INFO_1W forms[] = {
        {FORM_BUILTIN, (LPWSTR)u"Alpha", {100000, 200000}, {0, 0, 100000, 200000}},  // 1
        {FORM_BUILTIN, (LPWSTR)u"Beta", {100000, 200000}, {0, 0, 100000, 200000}},   // 2
        {FORM_PRINTER, (LPWSTR)u"Gamma", {50000, 50000}, {0, 0, 50000, 50000}},      // 3
        {FORM_USER, (LPWSTR)u"Delta", {70000, 70000}, {0, 0, 70000, 70000}},         // 4
        {FORM_PRINTER, (LPWSTR)u"Omega", {100000, 200000}, {0, 0, 100000, 200000}},  // 5
        {FORM_PRINTER, (LPWSTR)u"Gamma2", {50000, 50000}, {0, 0, 50000, 50000}},     // 6
    };
    // Width and height are in 1/720 inch, and id is the form's one-based position in the array,
    // with 256 meaning no match. Gamma's 50000 converts to 1417 and sits third, hence 3.
    struct Case {
        const char16_t* name;
        LONG width, height;
        BOOL exact;
        WORD id;
    } cases[] = {
        {u"Alpha", 2834, 5669, TRUE, 1},
        {u"Beta", 2834, 5669, TRUE, 2},     // the name picks among equal sizes
        {u"Beta", 2834, 5669, FALSE, 2},
        {u"beta", 2834, 5669, TRUE, 256},   // names compare with case
        {u"Zeta", 2834, 5669, TRUE, 256},   // exact needs the name
        {u"Zeta", 2834, 5669, FALSE, 1},    // else the first form of the size
        {u"Alpha", 2843, 5669, TRUE, 1},    // 9 off: still the size
        {u"Alpha", 2844, 5669, TRUE, 256},  // 10 off: not
        {u"Alpha", 2825, 5660, TRUE, 1},    // 9 under
        {u"Alpha", 2824, 5669, FALSE, 256},
        {u"Alpha", 2834, 5679, FALSE, 256},
        {u"Omega", 2834, 5669, FALSE, 1},   // built-in forms first, printer forms only without a size match
        {u"Omega", 2834, 5669, TRUE, 256},
        {u"Gamma", 1417, 1417, TRUE, 256},  // printer forms are not searched for exact matches
        {u"Gamma", 1417, 1417, FALSE, 3},
        {u"Gamma2", 1417, 1417, FALSE, 6},  // the name wins among printer forms too
        {u"Other", 1417, 1417, FALSE, 3},
        {u"Delta", 1984, 1984, FALSE, 256}, // user forms never
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindWindowsPaper(c.name, forms, 6, c.width, c.height, c.exact), c.id)
            << PLAT_Narrow(c.name) << " " << c.width << "x" << c.height << " exact " << c.exact;
    EXPECT_EQ(FindWindowsPaper(u"Alpha", forms, 0, 2834, 5669, FALSE), 256);
    EXPECT_EQ(FindWindowsPaper(u"Alpha", nullptr, 6, 2834, 5669, FALSE), 256);
}

// The product 2000000000 x 720 is 1.44e12, far beyond 32 bits, so the conversion needs a wider
// intermediate.
TEST(FindWindowsPaper, LargeFormSizesDoNotOverflow) {
    FORM_INFO_1W forms[] = {
        {FORM_BUILTIN, (LPWSTR)u"Huge", {2000000000, 2000000000}, {0, 0, 2000000000, 2000000000}},
    };
    // 2000000000 x 720 / 25400 = 56692913
    EXPECT_EQ(FindWindowsPaper(u"Huge", forms, 1, 56692913, 56692913, TRUE), 1);
    // A negative width of the same magnitude must not match, so the sign has to survive the
    // comparison.
    EXPECT_EQ(FindWindowsPaper(u"Huge", forms, 1, -56692913, 56692913, TRUE), 256);
}

TEST(CheckForUniqueID, LooksAtTheFirstNIdsOnly) {
    const WORD ids[] = {1, 9, 5};
    // The 5 sits at index 2, just outside the first two entries, so it counts as unused. A count
    // of 0 makes every id unique.
    EXPECT_TRUE(CheckForUniqueID(5, ids, 2));
    EXPECT_FALSE(CheckForUniqueID(5, ids, 3));
    EXPECT_FALSE(CheckForUniqueID(1, ids, 1));
    EXPECT_TRUE(CheckForUniqueID(1, ids, 0));
}
