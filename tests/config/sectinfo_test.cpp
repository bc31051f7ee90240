// The section store, the element accessors and the environment entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cfgbuilder.h"
#include "plat.h"

namespace {

// Follows configuration sections from their descriptors up to the functions that read them. The
// first tests drive arrays of SECTINFO directly through sizing, allocation, locking and release;
// later ones let CfgBuilder assemble a configuration and read it through a DRVDEVMODE whose
// hCfgInfo names it. Nearly every expectation about cleanup rests on the platform layer's counts
// of live blocks and locks, which must return to their starting values. Failures are injected by
// number, so the order in which the tested code allocates and locks is part of what these tests
// fix.
std::u16string Wstr(const WCHAR* p) { return std::u16string(p); }

}  // namespace

TEST(SectionStore, AllocLockUnlockFreeFollowTheDescriptors) {
    // The count is process-wide, so the test compares against this starting value and not against
    // zero.
    LONG live = PLAT_GlobalLiveBlocks();
    SECTINFO s[4] = {};
    s[0].totalSize = 10;
    s[1].totalSize = 0;       // no block
    s[1].hSection = 0x1234;   // a stored image's stale handle
    s[1].lockedMark = 1;
    s[2].totalSize = 6;
    // Sizes 10, 0, 6 and 0 give two blocks. A descriptor of size 0 still has its handle and mark
    // cleared, because a leftover value such as 0x1234 would later be locked or freed as if it
    // were a real block.
    ASSERT_TRUE(AllocSectionHandles(s, 4));
    EXPECT_NE(s[0].hSection, 0u);
    EXPECT_EQ(s[1].hSection, 0u);
    EXPECT_EQ(s[1].lockedMark, 0u);
    EXPECT_NE(s[2].hSection, 0u);
    EXPECT_EQ(s[3].hSection, 0u);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), live + 2);
    EXPECT_EQ(GlobalSize(s[0].hSection), 10u);

    EXPECT_EQ(SECTINFO_Address(&s[0]), nullptr);  // not locked yet
    ASSERT_TRUE(LockSectionHandles(s, 4));
    EXPECT_NE(s[0].lockedMark, 0u);
    EXPECT_EQ(s[1].lockedMark, 0u);
    EXPECT_EQ(PLAT_GlobalLockCount(s[0].hSection), 1);
    // The address is found from a section that is already locked, and GlobalHandle leads back from
    // it to the same block. A caller therefore has to keep the section locked for as long as it
    // uses the pointer.
    void* p = SECTINFO_Address(&s[0]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GlobalHandle(p), s[0].hSection);
    EXPECT_EQ(PLAT_GlobalLockCount(s[0].hSection), 1);  // looking up takes no lock
    EXPECT_EQ(SECTINFO_Address(&s[1]), nullptr);

    UnlockSectionHandles(s, 4);
    EXPECT_EQ(s[0].lockedMark, 0u);
    EXPECT_EQ(PLAT_GlobalLockCount(s[0].hSection), 0);
    EXPECT_EQ(PLAT_GlobalLockCount(s[2].hSection), 0);
    // Freeing also zeroes the handles, so the descriptors do not keep naming blocks that are gone.
    FreeSectionHandles(s, 4);
    EXPECT_EQ(s[0].hSection, 0u);
    EXPECT_EQ(s[2].hSection, 0u);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), live);
}

TEST(SectionStore, AllocStopsAtTheFirstFailureAndKeepsWhatItMade) {
    SECTINFO s[3] = {};
    for (auto& d : s) d.totalSize = 4;
    // The second allocation from here on fails: entry 0 has its block, entry 1 gets none and entry
    // 2 is not tried. Nothing is rolled back, so the caller has to run FreeSectionHandles over the
    // whole array even after a failure.
    PLAT_FailAllocAt(2);
    EXPECT_FALSE(AllocSectionHandles(s, 3));
    EXPECT_NE(s[0].hSection, 0u);
    EXPECT_EQ(s[1].hSection, 0u);
    EXPECT_EQ(s[2].hSection, 0u);
    FreeSectionHandles(s, 3);

    ASSERT_TRUE(AllocSectionHandles(s, 3));
    // Locking behaves the same way: entry 0 stays locked when entry 1 fails. The unlock that
    // follows covers all three, and the lock counts of 0 show that it releases the one lock taken
    // without disturbing the entries that never got one.
    PLAT_FailLockAt(2);
    EXPECT_FALSE(LockSectionHandles(s, 3));
    EXPECT_NE(s[0].lockedMark, 0u);
    EXPECT_EQ(s[1].lockedMark, 0u);
    UnlockSectionHandles(s, 3);
    for (auto& d : s) EXPECT_EQ(PLAT_GlobalLockCount(d.hSection), 0);
    FreeSectionHandles(s, 3);
}

TEST(SectionStore, SetSizeInfoAppliesTheSizingRule) {
    // The spec holds the section number, the bytes per unit and the extra units for a terminator.
    // The entry size is (recorded + extra) x unit and the total is that times the entries: paper
    // records give 2 x 44 = 88 bytes, and 4 of them 352.
    struct Case {
        DWORD recorded;  // length or preset left by the calculator
        SECTSIZESPEC spec;
        int entries;
        DWORD count, entrySize, total;
    } cases[] = {
        {6, {0, 2, 1}, 3, 3, 14, 42},     // wide text: (6 + 1) x 2
        {5, {13, 1, 1}, 1, 1, 6, 6},      // ANSI text
        {2, {2, 44, 0}, 4, 4, 88, 352},   // paper dimension records
        {1, {4, 2, 0}, 4, 4, 2, 8},       // word
        {1, {12, 8, 0}, 2, 2, 8, 16},     // pair
        {0, {15, 2, 1}, 1, 0, 0, 0},      // empty text: no block
        {7, {9, 2, 1}, 0, 0, 0, 0},       // empty list: no block
    };
    for (const Case& c : cases) {
        SECTINFO s[SECT_COUNT] = {};
        // Before the call entrySize carries a length in units; SetSizeInfo replaces it with a size
        // in bytes. Running it twice on the same descriptor would scale the value again. A
        // recorded length of 0 yields no block even where a terminator would have added one unit.
        s[c.spec.section].entrySize = c.recorded;
        SetSizeInfo(s, &c.spec, 1, c.entries);
        const SECTINFO& d = s[c.spec.section];
        EXPECT_EQ(d.count, c.count) << c.spec.section;
        EXPECT_EQ(d.entrySize, c.entrySize) << c.spec.section;
        EXPECT_EQ(d.totalSize, c.total) << c.spec.section;
    }
}

TEST(SectionStore, DuplicateIsWidenedAndLeavesTheOriginalAlone) {
    // The inner scope ends before the last check, so the builder's own blocks are gone when the
    // counts are compared.
    LONG live = PLAT_GlobalLiveBlocks();
    {
        CfgBuilder b;
        b.ansiPending(SECT_FONTMAP_NAME, {"ForceHost", "UserSub"});
        // The source holds ANSI names still marked FIXUP_ANSINAMES. The copy comes back already
        // widened, marked FIXUP_NONE and locked, since its address can be taken at once.
        SECTINFO* copy = DuplicateSectInfo(&b.sect(SECT_FONTMAP_NAME), b.cfg, 0);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->fixup, FIXUP_NONE);
        EXPECT_EQ(copy->count, 2u);
        EXPECT_NE(copy->hSection, b.sect(SECT_FONTMAP_NAME).hSection);
        auto* body = static_cast<const WCHAR*>(SECTINFO_Address(copy));
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(Wstr(body), u"ForceHost");
        // entrySize counts bytes while body steps in two-byte characters, hence the division by 2
        // to reach the second slot.
        EXPECT_EQ(Wstr(body + copy->entrySize / 2), u"UserSub");
        // The original still waits for its own fix-up.
        EXPECT_EQ(b.sect(SECT_FONTMAP_NAME).fixup, FIXUP_ANSINAMES);
        // This lock needs its matching unlock: the check after the failed duplicate expects the
        // section's lock count to be 0.
        auto* orig = static_cast<const char*>(GlobalLock(b.sect(SECT_FONTMAP_NAME).hSection));
        EXPECT_STREQ(orig, "ForceHost");
        GlobalUnlock(b.sect(SECT_FONTMAP_NAME).hSection);
        DeleteDuplicateSect(copy);

        // A section without a block gives a copy without a body.
        SECTINFO* empty = DuplicateSectInfo(&b.sect(SECT_MEDIA_NAME), b.cfg, 0);
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(SECTINFO_Address(empty), nullptr);
        DeleteDuplicateSect(empty);

        // No memory for the body: NULL, nothing left behind.
        LONG before = PLAT_GlobalLiveBlocks();
        // The first allocation succeeds and the second, for the body, fails. The duplicate must
        // then give back what it already has and release the lock on its source, which the two
        // counts below check.
        PLAT_FailAllocAt(2);
        EXPECT_EQ(DuplicateSectInfo(&b.sect(SECT_FONTMAP_NAME), b.cfg, 0), nullptr);
        EXPECT_EQ(PLAT_GlobalLiveBlocks(), before);
        EXPECT_EQ(PLAT_GlobalLockCount(b.sect(SECT_FONTMAP_NAME).hSection), 0);
    }
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), live);
}

TEST(HeaderLifetime, StartupGivesAnEmptyUnlockedBlock) {
    HGLOBAL h = DDIStartup(0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(GlobalSize(h), (SIZE_T)CFGINFO_SIZE);
    EXPECT_EQ(PLAT_GlobalLockCount(h), 0);
    auto* p = static_cast<const BYTE*>(GlobalLock(h));
    for (int i = 0; i < CFGINFO_SIZE; i++) ASSERT_EQ(p[i], 0) << i;
    GlobalUnlock(h);
    // DDIShutdown reports 0 but the block is still released by a separate GlobalFree, so ending
    // the header's use and freeing its memory are two steps.
    EXPECT_EQ(DDIShutdown(h), 0);
    GlobalFree(h);

    PLAT_FailAllocAt(1);
    EXPECT_EQ(DDIStartup(0), 0u);

    DRVDEVMODE dm{};
    dm.hCfgInfo = 77;
    // A record that already carries a handle keeps it: 99 is not stored and the old 77 is
    // returned. Without a record the answer is 0.
    EXPECT_EQ(DDISetCfgHandle(&dm, 99), 77u);
    EXPECT_EQ(dm.hCfgInfo, 77u);
    EXPECT_EQ(DDISetCfgHandle(nullptr, 99), 0u);
}

TEST(HeaderLifetime, CustomPaperIndexMatchesEntryAndAlias) {
    CFGINFO cfg{};
    cfg.custPaperIndex = 3;
    cfg.custAliasIndex = 5;
    EXPECT_TRUE(CfgIsCustomPaperIndex(&cfg, 3));
    EXPECT_TRUE(CfgIsCustomPaperIndex(&cfg, 5));
    EXPECT_FALSE(CfgIsCustomPaperIndex(&cfg, 4));
    cfg.custPaperIndex = -1;
    cfg.custAliasIndex = -1;
    // Since -1 stands for "none" in both fields, a plain comparison would match an index of -1;
    // the function has to rule that out first.
    EXPECT_FALSE(CfgIsCustomPaperIndex(&cfg, -1));  // no custom page at all
    EXPECT_FALSE(CfgIsCustomPaperIndex(&cfg, 0));
}

// The copy rule: capacity 0 asks for the size, a short buffer gets a cut
// text that is still terminated.
TEST(ElementAccessors, GetStringFollowsTheBufferProtocol) {
    CfgBuilder b;
    b.wide(SECT_PAPER_DISPLAY, {u"Letter", u"", u"A4"});
    DRVDEVMODE dm = b.devmode();
    // Results count the terminator, so "Letter" needs 7. A cut text returns the capacity it
    // filled: 3 gives "Le" plus terminator. An empty text returns 0 although the terminator is
    // written, so the result alone does not tell it from a missing entry.
    struct Case {
        const char* what;
        int capacity;
        bool nullBuffer;
        int index;
        int section;
        int result;
        const char16_t* text;  // expected buffer, nullptr: untouched
    } cases[] = {
        {"capacity 0 asks for length + 1", 0, false, 0, SECT_PAPER_DISPLAY, 7, nullptr},
        {"capacity 3 cuts to two characters", 3, false, 0, SECT_PAPER_DISPLAY, 3, u"Le"},
        {"capacity 6 cuts the last character", 6, false, 0, SECT_PAPER_DISPLAY, 6, u"Lette"},
        {"capacity 7 fits", 7, false, 0, SECT_PAPER_DISPLAY, 7, u"Letter"},
        {"capacity 1 writes the terminator", 1, false, 0, SECT_PAPER_DISPLAY, 1, u""},
        {"null buffer", 10, true, 0, SECT_PAPER_DISPLAY, 0, nullptr},
        {"negative capacity", -1, false, 0, SECT_PAPER_DISPLAY, 0, nullptr},
        {"index equal to the count", 10, false, 3, SECT_PAPER_DISPLAY, 0, nullptr},
        {"negative index", 10, false, -1, SECT_PAPER_DISPLAY, 0, nullptr},
        {"section without a block", 10, false, 0, SECT_MEDIA_DISPLAY, 0, nullptr},
        {"empty text", 10, false, 1, SECT_PAPER_DISPLAY, 0, u""},
        {"empty text, capacity 0", 0, false, 1, SECT_PAPER_DISPLAY, 0, nullptr},
        {"last entry", 10, false, 2, SECT_PAPER_DISPLAY, 3, u"A4"},
    };
    for (const Case& c : cases) {
        WCHAR buf[16];
        // The fill character shows what was written: buf[0] reveals any write on a refused call,
        // and buf[15] lies beyond the largest capacity used, 10, so it must survive every case.
        for (auto& w : buf) w = u'#';
        int r = SECTINFO_GetString(&dm, c.nullBuffer ? nullptr : buf, c.capacity, c.index, c.section);
        EXPECT_EQ(r, c.result) << c.what;
        if (c.text) {
            EXPECT_EQ(Wstr(buf), c.text) << c.what;
        } else if (!c.nullBuffer) {
            EXPECT_EQ(buf[0], u'#') << c.what;
        }
        EXPECT_EQ(buf[15], u'#') << c.what;
    }
    // Each accessor locks the configuration and the section only for the length of the call, so no
    // count may have grown after all the cases.
    EXPECT_EQ(PLAT_GlobalLockCount(b.h), 1);  // only the builder's own lock
    EXPECT_EQ(PLAT_GlobalLockCount(b.sect(SECT_PAPER_DISPLAY).hSection), 0);
}

TEST(ElementAccessors, AccessorsWithoutAConfigurationAnswerNothing) {
    CfgBuilder b;
    b.wide(SECT_PAPER_DISPLAY, {u"Letter"});
    b.words(SECT_PAPER_ID, {1});
    b.sect(SECT_PAPER_DISPLAY).defaultEntry = 0;
    WCHAR buf[8] = {u'#'};
    DRVDEVMODE none{};
    EXPECT_EQ(SECTINFO_GetString(nullptr, buf, 8, 0, SECT_PAPER_DISPLAY), 0);
    EXPECT_EQ(SECTINFO_GetString(&none, buf, 8, 0, SECT_PAPER_DISPLAY), 0);
    EXPECT_EQ(SECTINFO_GetWord(&none, 0, SECT_PAPER_ID, 0), 0);
    EXPECT_EQ(SECTINFO_GetEntryCount(&none, SECT_PAPER_ID), 0);
    EXPECT_EQ(SECTINFO_GetDefaultEntry(&none, SECT_PAPER_ID), -1);
    EXPECT_EQ(SECTINFO_GetDefaultEntry(nullptr, SECT_PAPER_ID), -1);
    EXPECT_EQ(buf[0], u'#');

    // A lock that fails: the configuration's first, then the section's.
    DRVDEVMODE dm = b.devmode();
    // When the second lock fails the first has already been taken, and it must be released: the
    // configuration goes back to the builder's single lock and the section to none.
    for (int k = 1; k <= 2; k++) {
        PLAT_FailLockAt(k);
        EXPECT_EQ(SECTINFO_GetString(&dm, buf, 8, 0, SECT_PAPER_DISPLAY), 0) << k;
        EXPECT_EQ(buf[0], u'#');
        EXPECT_EQ(PLAT_GlobalLockCount(b.h), 1) << k;
        EXPECT_EQ(PLAT_GlobalLockCount(b.sect(SECT_PAPER_DISPLAY).hSection), 0) << k;
    }
    // Clears the injected failure so that it cannot reach a later test.
    PLAT_FailLockAt(0);
}

TEST(ElementAccessors, GetStringA2WWidensAnsiSections) {
    CfgBuilder b;
    // Six bytes become six characters, 7 with the terminator. Byte 0xE9 maps to U+00E9 and 0x80 to
    // U+20AC, as in Windows code page 1252; a plain widening of each byte would get the second one
    // wrong.
    b.ansi(SECT_PRODUCT, {"Caf\xE9 \x80"});
    b.ansi(SECT_FILEVERSION, {""});  // an empty text in a one-byte slot
    DRVDEVMODE dm = b.devmode();
    WCHAR buf[16];
    EXPECT_EQ(SECTINFO_GetStringA2W(&dm, buf, 0, 0, SECT_PRODUCT), 7);
    EXPECT_EQ(SECTINFO_GetStringA2W(&dm, buf, 16, 0, SECT_PRODUCT), 7);
    EXPECT_EQ(Wstr(buf), u"Caf\u00E9 \u20AC");
    EXPECT_EQ(SECTINFO_GetStringA2W(&dm, buf, 3, 0, SECT_PRODUCT), 3);
    EXPECT_EQ(Wstr(buf), u"Ca");
    EXPECT_EQ(SECTINFO_GetStringA2W(&dm, nullptr, 16, 0, SECT_PRODUCT), 0);

    buf[0] = u'#';
    // Unlike SECTINFO_GetString, which answers 0 for an empty text, this accessor counts the
    // terminator and answers 1, so here 0 does mean failure.
    EXPECT_EQ(SECTINFO_GetStringA2W(&dm, buf, 16, 0, SECT_FILEVERSION), 1);  // the terminator alone
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(SECTINFO_GetStringA2W(&dm, buf, 0, 0, SECT_FILEVERSION), 1);
    EXPECT_EQ(SECTINFO_GetStringA2W(&dm, buf, 16, 1, SECT_PRODUCT), 0);
}

TEST(ElementAccessors, BrokenSlotsAreNotReadPastTheEntry) {
    CfgBuilder b;
    // Slots filled to the end without a terminator.
    b.raw(SECT_PAPER_DISPLAY, 1, 4, u"ABCD");
    b.raw(SECT_PRODUCT, 1, 3, "xyz");
    DRVDEVMODE dm = b.devmode();
    WCHAR buf[16];
    EXPECT_EQ(SECTINFO_GetString(&dm, buf, 16, 0, SECT_PAPER_DISPLAY), 0);
    EXPECT_EQ(SECTINFO_GetStringA2W(&dm, buf, 16, 0, SECT_PRODUCT), 0);
    // A count larger than the block.
    b.sect(SECT_PRODUCT).count = 5;
    EXPECT_EQ(SECTINFO_GetStringA2W(&dm, buf, 16, 2, SECT_PRODUCT), 0);
}

TEST(ElementAccessors, WordsCountsAndDefaults) {
    CfgBuilder b;
    b.words(SECT_TRAY_ID, {1, 15, 256});
    b.sect(SECT_TRAY_ID).defaultEntry = 2;
    DRVDEVMODE dm = b.devmode();
    EXPECT_EQ(SECTINFO_GetWord(&dm, 0, SECT_TRAY_ID, 0), 1);
    EXPECT_EQ(SECTINFO_GetWord(&dm, 2, SECT_TRAY_ID, 0), 256);
    EXPECT_EQ(SECTINFO_GetWord(&dm, 3, SECT_TRAY_ID, 0), 0);   // index equal to the count
    EXPECT_EQ(SECTINFO_GetWord(&dm, -1, SECT_TRAY_ID, 0), 0);
    EXPECT_EQ(SECTINFO_GetWord(&dm, 0, SECT_PAPER_ID, 0), 0);  // no block
    EXPECT_EQ(SECTINFO_GetEntryCount(&dm, SECT_TRAY_ID), 3);
    EXPECT_EQ(SECTINFO_GetEntryCount(&dm, SECT_PAPER_ID), 0);
    EXPECT_EQ(SECTINFO_GetDefaultEntry(&dm, SECT_TRAY_ID), 2);
    // A configured record whose section has no default set answers 0, while a record without a
    // configuration answers -1. Callers can tell the two apart, but 0 does not prove that entry 0
    // exists.
    EXPECT_EQ(SECTINFO_GetDefaultEntry(&dm, SECT_PAPER_ID), 0);
}

TEST(Environment, WatermarkThresholdReadsTheEnvironmentEntry) {
    struct Case {
        const char* value;  // nullptr: no such entry
        LONG result;
    } cases[] = {
        {nullptr, 999}, {"0", 999}, {"abc", 999}, {"12", 12}, {"12pt", 12}, {" 48", 48},
    };
    // Name and value are paired by position, so the threshold sits at index 1 in both sections.
    // The number is read from the front of the text: "12pt" gives 12 and " 48" gives 48. A result
    // of 0, whether from "0" or "abc", falls back to 999 just like a missing entry.
    for (const Case& c : cases) {
        CfgBuilder b;
        if (c.value) {
            b.wide(SECT_ENV_NAME, {u"FontCacheSize", u"WMarkThreshhold"});
            b.wide(SECT_ENV_VALUE, {u"2000", PLAT_Widen(c.value)});
        } else {
            b.wide(SECT_ENV_NAME, {u"FontCacheSize"});
            b.wide(SECT_ENV_VALUE, {u"2000"});
        }
        DRVDEVMODE dm = b.devmode();
        EXPECT_EQ(CfgGetWMPtSizeThreshhold(&dm), c.result) << (c.value ? c.value : "absent");
    }
    EXPECT_EQ(CfgGetWMPtSizeThreshhold(nullptr), 999);
}

TEST(Environment, EntriesAreFoundByExactNameAndCopied) {
    LONG live = PLAT_GlobalLiveBlocks();
    {
        CfgBuilder b;
        b.wide(SECT_ENV_NAME, {u"PageLayout", u"PrinterMemory"});
        b.wide(SECT_ENV_VALUE, {u"2", u"-64"});
        DRVDEVMODE dm = b.devmode();
        // The returned text is an allocated copy that the caller hands back to
        // FreeEnvironmentEntry; the live-block check at the end would show one left over.
        LPSTR v = GetEnvironmentEntry(&dm, "PrinterMemory");
        ASSERT_NE(v, nullptr);
        EXPECT_STREQ(v, "-64");
        FreeEnvironmentEntry(&dm, v);
        EXPECT_EQ(GetEnvironmentEntry(&dm, "printermemory"), nullptr);  // case counts
        EXPECT_EQ(GetEnvironmentEntry(&dm, "Page"), nullptr);           // whole name
        EXPECT_EQ(GetEnvironmentEntryNum(&dm, "PageLayout"), 2);
        EXPECT_EQ(GetEnvironmentEntryNum(&dm, "PrinterMemory"), -64);
        // A missing entry reads as 0, the same as an entry whose value is 0. Code that must tell
        // them apart has to use GetEnvironmentEntry and test for nullptr.
        EXPECT_EQ(GetEnvironmentEntryNum(&dm, "Missing"), 0);

        // Values without names (or the other way round) are no entries.
        b.raw(SECT_ENV_VALUE, 0, 0, nullptr);
        EXPECT_EQ(GetEnvironmentEntry(&dm, "PageLayout"), nullptr);
    }
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), live);
}

// A record's hCfgInfo that is not a configuration of the cache's (a value
// from a saved document or another process that names a block of another
// kind, a freed block, a configuration the cache does not own) is never
// locked: every element accessor answers its failure value.
TEST(ElementAccessors, HandleThatIsNotTheCachesIsNeverLocked) {
    LONG live = PLAT_GlobalLiveBlocks();
    {
        // A block holding a text that no accessor may hand out.
        HGLOBAL secret = GlobalAlloc(GHND, 14);
        std::memcpy(GlobalLock(secret), u"Secret", 14);
        GlobalUnlock(secret);
        // Too small for a configuration header.
        HGLOBAL small = GlobalAlloc(GHND, 16);
        // Laid out like a configuration whose sections are that block.
        HGLOBAL forged = GlobalAlloc(GHND, CFGINFO_SIZE);
        auto* f = static_cast<CFGINFO*>(GlobalLock(forged));
        for (int s : {SECT_PAPER_DISPLAY, SECT_TRAY_ID, SECT_PRODUCT, SECT_ENV_NAME, SECT_ENV_VALUE}) {
            f->sections[s].count = 1;
            f->sections[s].entrySize = 14;
            f->sections[s].totalSize = 14;
            f->sections[s].hSection = secret;
        }
        GlobalUnlock(forged);
        HGLOBAL freed = DDIStartup(0);
        GlobalFree(freed);
        // A whole configuration, built outside the cache.
        CfgBuilder unowned;
        unowned.wide(SECT_PAPER_DISPLAY, {u"Secret"});
        unowned.words(SECT_TRAY_ID, {7});
        unowned.ansi(SECT_PRODUCT, {"Secret"});
        unowned.wide(SECT_ENV_NAME, {u"Secret"});
        unowned.wide(SECT_ENV_VALUE, {u"12"});
        unowned.sect(SECT_TRAY_ID).defaultEntry = 0;
        DRVDEVMODE adopted = unowned.devmode();
        WCHAR buf[16];
        // These reads succeed first, which shows that the content is sound. The refusals further
        // down can then come only from the handle's standing and not from a badly built
        // configuration.
        ASSERT_EQ(SECTINFO_GetString(&adopted, buf, 16, 0, SECT_PAPER_DISPLAY), 7);  // readable while adopted
        ASSERT_EQ(GetEnvironmentEntryNum(&adopted, "Secret"), 12);
        // Withdraws the cache's ownership without touching the data, so the same handle that was
        // just readable must now be refused.
        CfgAdoptForTest(unowned.h, FALSE);

        const struct {
            const char* what;
            HANDLE h;
        } cases[] = {
            {"a block of another kind", small}, {"a forged header", forged},     {"a freed header", freed},
            {"a value from elsewhere", 0x7FFFFFF0u}, {"a configuration not the cache's", unowned.h},
        };
        // Every accessor answers here as it does for a record with no configuration at all: 0 or
        // nullptr for most, -1 for the default entry and 999 for the threshold. The untouched '#'
        // confirms that no text reached the buffer.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            DRVDEVMODE dm{};
            dm.privateSize = DRVDM_PRIVATESIZE;
            dm.hCfgInfo = c.h;
            for (auto& w : buf) w = u'#';
            EXPECT_EQ(SECTINFO_GetString(&dm, buf, 16, 0, SECT_PAPER_DISPLAY), 0);
            EXPECT_EQ(SECTINFO_GetString(&dm, buf, 0, 0, SECT_PAPER_DISPLAY), 0);
            EXPECT_EQ(SECTINFO_GetStringA2W(&dm, buf, 16, 0, SECT_PRODUCT), 0);
            EXPECT_EQ(buf[0], u'#');
            EXPECT_EQ(SECTINFO_GetWord(&dm, 0, SECT_TRAY_ID, 0), 0);
            EXPECT_EQ(SECTINFO_GetEntryCount(&dm, SECT_TRAY_ID), 0);
            EXPECT_EQ(SECTINFO_GetDefaultEntry(&dm, SECT_TRAY_ID), -1);
            EXPECT_EQ(GetEnvironmentEntry(&dm, "Secret"), nullptr);
            EXPECT_EQ(GetEnvironmentEntryNum(&dm, "Secret"), 0);
            EXPECT_EQ(CfgGetWMPtSizeThreshhold(&dm), 999);
        }
        GlobalFree(secret);
        GlobalFree(small);
        GlobalFree(forged);
    }
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), live);
}
