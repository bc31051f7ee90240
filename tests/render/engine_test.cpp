// The engine rows, the state objects, the calling-application record and
// the life of the per-job downloaded-font state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cfgimage.h"
#include "plat.h"
#include "render/gfx.h"
#include "fonts/jobfonts.h"
#include "rendertest.h"

namespace {

// ---- engines ---------------------------------------------------------------------------------------

TEST(Engines, OnlyTheOutputEngineHasHooks) {
    // A null hook is not a failure: row 0 has no StartJob and rows 1 to 4 have no InitEng, yet the
    // job calls further down must all succeed.
    TestDev dev;
    // The live-block count is taken before Enable and compared after Disable, so a block that
    // either leaves behind fails the test.
    const LONG blocks = PLAT_GlobalLiveBlocks();
    ASSERT_TRUE(DRVENG_Enable(dev.get()));
    EXPECT_EQ(dev->engineCount, 5u);
    EXPECT_EQ(dev->pdlEngines, 0u);
    EXPECT_EQ(dev->pdlEngineCount, 0u);
    // The device record holds the rows as an integer reference that XL_Block turns into a pointer.
    // The pointer is good only until Disable, which zeroes the reference.
    const ENGINE* rows = static_cast<const ENGINE*>(XL_Block(dev->engines));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows[0].Enable, OUTFUNC_DevEnable);
    EXPECT_EQ(rows[0].Disable, OUTFUNC_DevDisable);
    EXPECT_EQ(rows[0].Reset, nullptr);
    EXPECT_EQ(rows[0].StartJob, nullptr);
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(rows[0].instance), (UINT_PTR)dev->drvFuncs);
    for (int i = 1; i < 5; i++) EXPECT_EQ(rows[i].InitEng, nullptr) << i;
    EXPECT_TRUE(DRVENG_StartJob(dev.get()));
    EXPECT_TRUE(DRVENG_FlushPage(dev.get()));
    EXPECT_TRUE(DRVENG_EndJob(dev.get()));
    DRVENG_Disable(dev.get());
    EXPECT_EQ(dev->engines, 0u);
    EXPECT_EQ(dev->engineCount, 0u);
    EXPECT_EQ(dev->drvFuncs, 0u);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), blocks);
}

TEST(Engines, AnUnknownEmulationFailsTheEnable) {
    TestDev dev;
    dev.dm()->emulation = 0x10;
    EXPECT_FALSE(DRVENG_Enable(dev.get()));
    // Disable has to cope with an Enable that failed part way, and must still leave drvFuncs zero.
    DRVENG_Disable(dev.get());
    EXPECT_EQ(dev->drvFuncs, 0u);
}

// A reset hook hands its instance to the new record's row.
TEST(Engines, ResetPassesInstancesOfEnginesWithAResetHook) {
    TestDev a, b;
    ASSERT_TRUE(DRVENG_Enable(a.get()));
    ASSERT_TRUE(DRVENG_Enable(b.get()));
    // Neither device has a row with a reset hook yet, so this first Reset has nothing to hand over
    // and still reports success.
    EXPECT_TRUE(DRVENG_Reset(b.get(), a.get()));
    ENGINE* oldRows = static_cast<ENGINE*>(XL_Block(a->engines));
    ENGINE* newRows = static_cast<ENGINE*>(XL_Block(b->engines));
    int marker = 0;
    // Row 2 is filled by hand, since Enable leaves it without hooks. The second Reset then has an
    // instance to move.
    ASSERT_TRUE(CALLERID_InitEng(&oldRows[2]));
    oldRows[2].instance = &marker;
    EXPECT_TRUE(DRVENG_Reset(b.get(), a.get()));
    EXPECT_EQ(newRows[2].instance, &marker);
    // The instance is moved, not shared: the old row must lose it, or both devices would hold the
    // same pointer when they are disabled.
    EXPECT_EQ(oldRows[2].instance, nullptr);
    // The marker is a local variable, not an instance an engine made, so it is taken out of the
    // row before Disable runs. The old row is blanked for the same reason.
    newRows[2].instance = nullptr;
    oldRows[2] = ENGINE{};
    DRVENG_Disable(a.get());
    DRVENG_Disable(b.get());
}

// ---- state objects ------------------------------------------------------------------------------------

TEST(StateObj, CreateCopiesOrBorrows) {
    const LONG blocks = PLAT_GlobalLiveBlocks();
    char data[] = "abcdef";
    STATEOBJ* own = STATEOBJ_Create(data, 6);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->data, (void*)data);
    EXPECT_EQ(std::memcmp(own->data, "abcdef", 6), 0);
    EXPECT_EQ(STATEOBJ_GetFlags(own), STATEOBJ_OWNED);
    // With flags 0 the record points at the caller's buffer, which must therefore outlive it.
    STATEOBJ* borrowed = STATEOBJ_CreateEx(data, 6, 0);
    ASSERT_NE(borrowed, nullptr);
    EXPECT_EQ(borrowed->data, (void*)data);
    EXPECT_FALSE(STATEOBJ_Differs(own, data, 6));
    // Changing the source tells the two kinds apart: the owned record still holds "abcdef" and now
    // differs, while the borrowed one sees the change and still matches.
    data[0] = 'X';
    EXPECT_TRUE(STATEOBJ_Differs(own, data, 6));
    EXPECT_FALSE(STATEOBJ_Differs(borrowed, data, 6));
    EXPECT_TRUE(STATEOBJ_Differs(own, data, 5));
    EXPECT_TRUE(STATEOBJ_Differs(nullptr, data, 6));
    STATEOBJ* empty = STATEOBJ_CreateEx(nullptr, 0, 0);
    // An empty record equals null data of length 0, but a null record or null data with a length
    // of 6 counts as different.
    EXPECT_FALSE(STATEOBJ_Differs(empty, nullptr, 0));
    EXPECT_TRUE(STATEOBJ_Differs(own, nullptr, 6));
    STATEOBJ* copy = STATEOBJ_Copy(own);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->data, own->data);
    EXPECT_TRUE(STATEOBJ_SetFlags(copy, 0x10));
    // 0x12 is the caller's 0x10 plus STATEOBJ_OWNED, which the copy carries because it has its own
    // buffer.
    EXPECT_EQ(STATEOBJ_GetFlags(copy), 0x12u);
    EXPECT_TRUE(STATEOBJ_ClrFlags(copy, 0x10));
    EXPECT_FALSE(STATEOBJ_SetFlags(nullptr, 1));
    // Ownership is not a flag the caller can move.
    EXPECT_TRUE(STATEOBJ_SetFlags(borrowed, STATEOBJ_OWNED));
    // The call reports success but the ownership bit is dropped. If it stuck, deleting this record
    // would try to free the local array.
    EXPECT_EQ(STATEOBJ_GetFlags(borrowed), 0u);
    EXPECT_TRUE(STATEOBJ_ClrFlags(copy, STATEOBJ_OWNED));
    EXPECT_EQ(STATEOBJ_GetFlags(copy), STATEOBJ_OWNED);
    EXPECT_EQ(STATEOBJ_Delete(own), nullptr);
    EXPECT_EQ(STATEOBJ_Delete(borrowed), nullptr);  // frees only the record
    EXPECT_EQ(STATEOBJ_Delete(copy), nullptr);
    EXPECT_EQ(STATEOBJ_Delete(empty), nullptr);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), blocks);
}

// Updating a record with its own data keeps the bytes.
TEST(StateObj, UpdateWithItsOwnDataCopiesBeforeFreeing) {
    const LONG blocks = PLAT_GlobalLiveBlocks();
    STATEOBJ* rec = STATEOBJ_Update(nullptr, "12345678", 8);
    ASSERT_NE(rec, nullptr);
    // The source pointer lies inside the buffer being replaced, so releasing that buffer first
    // would leave nothing valid to copy from.
    rec = STATEOBJ_Update(rec, rec->data, rec->length);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(std::memcmp(rec->data, "12345678", 8), 0);
    rec = STATEOBJ_UpdateEx(rec, "abc", 3, 0);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(std::memcmp(rec->data, "abc", 3), 0);
    STATEOBJ_Delete(rec);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), blocks);
}

// ---- the calling application ---------------------------------------------------------------------------

TEST(CallerId, FilenameFromPath) {
    struct Case {
        const char16_t* path;
        const char16_t* name;
    } cases[] = {{u"C:\\Apps\\edit.exe", u"edit.exe"}, {u"edit.exe", u"edit.exe"}, {u"C:/x/y.exe", u"y.exe"},
                 {u"C:\\Apps\\", u""}};
    for (const Case& c : cases) {
        WCHAR out[64];
        // The length passed in and the length returned both leave out the terminator. Either slash
        // ends a directory, and a path that ends in one gives an empty name and 0.
        DWORD n = FilenameFromPath(out, c.path, (DWORD)std::char_traits<char16_t>::length(c.path));
        EXPECT_EQ(std::u16string(out), c.name);
        EXPECT_EQ(n, std::char_traits<char16_t>::length(c.name));
    }
}

TEST(CallerId, GettersFollowTheBufferProtocol) {
    APPINFO rec{};
    rec.name = const_cast<LPWSTR>(u"edit.exe");
    rec.path = const_cast<LPWSTR>(u"C:\\Apps\\edit.exe");
    WCHAR buf[32];
    // Sizes count characters including the terminator: "edit.exe" needs 8 + 1 = 9, so 4 fails and
    // reports 9, and exactly 9 succeeds.
    DWORD size = 4;
    EXPECT_FALSE(CALLERID_GetModName(&rec, buf, &size));
    EXPECT_EQ(size, 9u);
    size = 9;
    EXPECT_TRUE(CALLERID_GetModName(&rec, buf, &size));
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(std::u16string(buf), u"edit.exe");
    size = 32;
    EXPECT_TRUE(CALLERID_GetExePath(&rec, buf, &size));
    // The path has 16 characters, plus one for the terminator.
    EXPECT_EQ(size, 17u);
    size = 32;
    EXPECT_FALSE(CALLERID_GetModName(nullptr, buf, &size));
    // A size of 0 after a failure means there is nothing to fetch, whereas a buffer that is too
    // small gets the size it needs. A null record, a null buffer and an empty name all give 0.
    EXPECT_EQ(size, 0u);
    size = 32;
    EXPECT_FALSE(CALLERID_GetModName(&rec, nullptr, &size));
    EXPECT_EQ(size, 0u);
    rec.name = const_cast<LPWSTR>(u"");
    size = 32;
    EXPECT_FALSE(CALLERID_GetModName(&rec, buf, &size));
    EXPECT_EQ(size, 0u);
    WORD v[4] = {0, 0, 0, 0};
    // The record was zero-initialised, so versionKnown is 0 and the version getter refuses.
    EXPECT_FALSE(CALLERID_GetAppVersion(&rec, &v[0], &v[1], &v[2], &v[3]));
    rec.versionKnown = 1;
    rec.version[0] = 5, rec.version[1] = 1, rec.version[2] = 2600, rec.version[3] = 7;
    EXPECT_TRUE(CALLERID_GetAppVersion(&rec, &v[0], nullptr, &v[2], &v[3]));
    EXPECT_EQ(v[0], 5);
    // The null second pointer is skipped, so v[1] keeps its 0 although the record holds 1 there.
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 2600);
}

// The test program carries no version information: no record is made and
// nothing is left allocated.
TEST(CallerId, AProgramWithoutVersionInfoGivesNoRecord) {
    const LONG blocks = PLAT_GlobalLiveBlocks();
    EXPECT_EQ(CALLERID_InitAppInfo(), nullptr);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), blocks);
    WCHAR name[64], path[512];
    // The name length goes in as 0 and the name still comes back, so it is output only. It counts
    // 11 characters without the terminator.
    DWORD nameLength = 0, pathSize = 512;
    GetCallingAppName(name, &nameLength, path, &pathSize);
    EXPECT_GT(pathSize, 0u);
    EXPECT_EQ(std::u16string(name), u"test_render");
    EXPECT_EQ(nameLength, 11u);
}

// ---- the downloaded-font state ----------------------------------------------------------------------------

class JobFonts : public ::testing::Test {
protected:
    void SetUp() override {
        std::string stored = cfgimage::StoredDefault(WINVERSION_WINXP);
        prn_.install(&stored);
    }
    // Ties a device to the fixture's printer. The memory text goes into the stored model image,
    // and the model name, system version and printer handle in the DEVMODE let the driver find it.
    void Attach(TestDev& dev, const std::string& memory) {
        prn_.storeImage(cfgimage::kPrinterData, cfgimage::ModelImage(cfgimage::kPrinterData, memory));
        DRVDEVMODE* dm = dev.dm();
        std::memcpy(dm->modelName, cfgimage::kModel, std::strlen(cfgimage::kModel));
        dm->osVersion = WINVERSION_WINXP;
        dm->hPrinter = prn_.h;
    }
    // The fixture outlives the devices local to each test body, so the handle copied into their
    // DEVMODEs stays valid while they exist.
    cfgimage::Printer prn_;
};

TEST_F(JobFonts, CreateLinksTheRingAndReadsTheBudget) {
    struct Case {
        std::string memory;
        // An empty or "0" memory entry means no limit, expressed as the largest DWORD; "3000" is
        // taken as it stands.
        DWORD budget;
    } cases[] = {{"", 0xFFFFFFFFu}, {"0", 0xFFFFFFFFu}, {"3000", 3000}};
    for (const Case& c : cases) {
        TestDev dev;
        Attach(dev, c.memory);
        // The cached model is dropped so that each case reads its own memory text rather than the
        // previous one's.
        ModelCache_Shutdown();
        ASSERT_TRUE(RetrieveDeviceInfo(dev.dm(), cfgimage::kDataFile));
        // Counted after the model is loaded, so the cache's own blocks are in the baseline. The
        // matching check must come before the cache is shut down again.
        const LONG blocks = PLAT_GlobalLiveBlocks();
        ASSERT_EQ(CreateJobFontsInfo(dev.get()), 1);
        JOBFONTSINFO* info = JobFontsOf(dev.get());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(dev->hJobFonts, dev->jobFonts);
        EXPECT_EQ(info->budget, c.budget) << c.memory;
        EXPECT_EQ(info->capacity, 5);
        EXPECT_EQ(info->step, 5);
        EXPECT_EQ(info->count, 0);
        EXPECT_EQ(info->head, &info->ring[0]);
        for (int i = 0; i < CHARMIX_RING; i++) {
            EXPECT_EQ(info->ring[i].index, i);
            // The modulo closes the ring: the last entry's next is entry 0, whose previous is the
            // last.
            EXPECT_EQ(info->ring[i].ringNext, &info->ring[(i + 1) % CHARMIX_RING]);
            EXPECT_EQ(info->ring[i].ringNext->ringPrev, &info->ring[i]);
        }
        EXPECT_EQ(dev->lastFontUniq, -1);
        EXPECT_EQ(dev->curDLFontId, -1);
        // Nothing downloaded: destroying it sends nothing.
        dev.take();
        PCLClrFontDown(dev.get());
        EXPECT_EQ(dev->jobFonts, 0u);
        EXPECT_EQ(dev.take(), "");
        EXPECT_EQ(PLAT_GlobalLiveBlocks(), blocks) << c.memory;
        ModelCache_Shutdown();
        PCLClrFontDown(dev.get());  // no state: nothing
    }
}

// Builds the font state by hand, as if headers had been sent, then reads the removal commands from
// the device output. Names combine a prefix for the kind with the font id plus the header index.
TEST_F(JobFonts, DestroyRemovesTheFontsWhoseHeadersWereSent) {
    TestDev dev;
    Attach(dev, "");
    ASSERT_EQ(CreateJobFontsInfo(dev.get()), 1);
    JOBFONTSINFO* info = JobFontsOf(dev.get());
    JOBFONT* fonts = static_cast<JOBFONT*>(GlobalLock(info->hFonts));
    // Only the first two records are in use. Index 2, filled below, is still inside the initial
    // capacity of 5.
    info->count = 2;
    fonts[0].id = 100;
    fonts[0].kind = JOBFONT_BITMAP;
    fonts[0].map->headerSent[0] = 1;
    // Header 1 of font 100 is named BTT101. Header 2 was not sent, so BTT102 must not appear in
    // the output.
    fonts[0].map->headerSent[1] = 1;
    fonts[1].id = 108;
    fonts[1].kind = JOBFONT_OUTLINE;
    fonts[1].map->outlineHeaderSent = 1;
    // Font 0 holds a downloaded block.
    CHARMIX* b = &info->ring[3];
    b->assigned = b->downloaded = 2;
    b->bytes = 300;
    // The block points back at the chain field that points to it, so both directions have to be
    // set for the list to be consistent.
    b->link = &fonts[0].map->chain;
    fonts[0].map->chain = b;
    // The total matches the 300 bytes of the single downloaded block.
    info->bytesDownloaded = 300;
    // A record beyond the count is not removed from the printer.
    fonts[2].id = 116;
    fonts[2].map->headerSent[0] = 1;
    // The lock is released before the destroy call, and the fonts pointer is not used after this.
    GlobalUnlock(info->hFonts);
    dev->devFontSelected = 1;
    std::strcpy(dev->lastDLFontName, "BTT100");
    dev.take();
    DestroyJobFontsInfo(dev.get());
    const std::string out = dev.take();
    EXPECT_NE(out.find("BTT100"), std::string::npos);
    EXPECT_NE(out.find("BTT101"), std::string::npos);
    EXPECT_NE(out.find("OTT108"), std::string::npos);
    EXPECT_EQ(out.find("BTT102"), std::string::npos);
    EXPECT_EQ(out.find("116"), std::string::npos);
    // The selection and the last font name are reset too, since they would otherwise refer to
    // fonts that have been removed.
    EXPECT_EQ(dev->devFontSelected, -1);
    EXPECT_EQ(dev->lastDLFontName[0], 0);
    EXPECT_EQ(dev->hJobFonts, 0u);
    EXPECT_EQ(dev->curDLFontId, -1);
}

}  // namespace
