// The model cache: one configuration per process keyed by the model name,
// replaced for another model, never adopted from a stale or foreign
// handle; and the typed accessors over it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "config/devmode.h"
#include "config/modelcache.h"
#include "config/oem.h"
#include "ddi/ddikeyword.h"
#include "samplemodel.h"

using namespace samplemodel;

namespace {

class ModelCacheTest : public ModelTest {};

int g_loads = 0;
BOOL WINAPI CountingLoader(DRVDEVMODE* pdm, DWORD value) {
    g_loads++;
    return _OEMGetConfig(pdm, value);
}

// A plug-in whose configuration hook asks the cache about the record being
// loaded, and about another record.
struct Reentry {
    BOOL same = -1, other = -1, duplex = -1;
    HANDLE seen = 0;
} g_reentry;
BOOL WINAPI ReentrantLoader(DRVDEVMODE* pdm, DWORD value) {
    g_loads++;
    BOOL verdict = _OEMGetConfig(pdm, value);
    g_reentry.same = RetrieveDeviceInfo(pdm, 0);
    g_reentry.seen = pdm->hCfgInfo;
    g_reentry.duplex = GetDuplexSupport(pdm);
    DRVDEVMODE other{};
    other.privateSize = 548;
    g_reentry.other = RetrieveDeviceInfo(&other, 0);
    return verdict;
}

// The configuration's blocks: the header and every section block.
std::vector<HGLOBAL> ConfigBlocks(HGLOBAL h) {
    std::vector<HGLOBAL> out;
    auto* cfg = static_cast<const CFGINFO*>(GlobalLock(h));
    if (!cfg) return out;
    out.push_back(h);
    for (int i = 0; i < SECT_COUNT; i++)
        if (cfg->sections[i].hSection) out.push_back(cfg->sections[i].hSection);
    GlobalUnlock(h);
    return out;
}

bool Live(HGLOBAL h) { return GlobalFlags(h) != GMEM_INVALID_HANDLE; }

// Stores the printer's defaults, then empties the cache.
void StoreDefaults(const std::u16string& name) {
    Printer prn(name);
    ASSERT_NE(prn.h, 0u);
    Record r(ENV_GetPrinterDefaults(prn.h, 0, name.c_str()));
    ASSERT_TRUE(r);
    DiscardDeviceInfo(nullptr);
}

}  // namespace

// Two printers of one model: reading their stored defaults loads the
// configuration once, and both records name the same block.
TEST_F(ModelCacheTest, TwoRecordsOfOneModelShareOneLoad) {
    ASSERT_TRUE(InstallSample(u"First"));
    ASSERT_TRUE(InstallSample(u"Second"));
    StoreDefaults(u"First");
    StoreDefaults(u"Second");
    g_loads = 0;
    ModelCache_SetLoader(CountingLoader);
    Printer p1(u"First"), p2(u"Second");
    Record a(ENV_GetRegDefaults(p1.h, 0));
    Record b(ENV_GetRegDefaults(p2.h, 0));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(g_loads, 1);
    EXPECT_NE(hCfg, 0u);
    EXPECT_EQ(a->hCfgInfo, hCfg);
    EXPECT_EQ(b->hCfgInfo, hCfg);
    EXPECT_TRUE(GetDuplexSupport(a.p));
    EXPECT_TRUE(GetDuplexSupport(b.p));
    EXPECT_EQ(g_loads, 1);
    // A model name that differs only in case is another model.
    DRVDEVMODE upper = *a.p;
    for (char& c : upper.modelName) c = (char)toupper((unsigned char)c);
    upper.longPrinterName = 0;
    EXPECT_TRUE(RetrieveDeviceInfo(&upper, 0));
    EXPECT_EQ(g_loads, 2);
    EXPECT_TRUE(ValidCfgModel(a.p));
    // Discarding keeps the model name but not the configuration.
    DiscardDeviceInfo(a.p);
    EXPECT_EQ(hCfg, 0u);
    EXPECT_EQ(a->hCfgInfo, 0u);
    EXPECT_TRUE(ValidCfgModel(a.p));
    EXPECT_TRUE(RetrieveDeviceInfo(a.p, 0));
    EXPECT_EQ(g_loads, 3);
}

// A record of another model replaces the configuration for everybody: every
// block of the first one is freed.
TEST_F(ModelCacheTest, SecondModelFreesTheFirst) {
    ASSERT_TRUE(InstallSample(u"Model A"));
    ASSERT_TRUE(InstallModel(u"Model B", SampleWith({{"*Product:", "*Product: \"Narvo Other Model\""}}),
                             "C:\\MODELS\\B", "modelb"));
    const LONG start = PLAT_GlobalLiveBlocks();
    Printer pa(u"Model A"), pb(u"Model B");
    Record a(ENV_MakePrinterDefaults(pa.h));
    ASSERT_TRUE(a);
    std::vector<HGLOBAL> first = ConfigBlocks(hCfg);
    ASSERT_GT(first.size(), 20u);
    Record b(ENV_MakePrinterDefaults(pb.h));
    ASSERT_TRUE(b);
    EXPECT_STREQ(b->modelName, "Narvo Other Model");
    for (HGLOBAL h : first) EXPECT_FALSE(Live(h));
    std::vector<HGLOBAL> second = ConfigBlocks(hCfg);
    EXPECT_EQ(second.size(), first.size());
    EXPECT_TRUE(ValidCfgModel(b.p));
    EXPECT_FALSE(ValidCfgModel(a.p));
    // What is live now: the two records, model B's configuration and the
    // cached model name.
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), start + 2 + (LONG)second.size() + 1);
    // A's record gets A's configuration back on its next accessor.
    EXPECT_TRUE(GetDuplexSupport(a.p));
    EXPECT_EQ(a->hCfgInfo, hCfg);
    for (HGLOBAL h : second) EXPECT_FALSE(Live(h));
    DiscardDeviceInfo(nullptr);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), start + 2 + 1);
}

// A record's hCfgInfo that is not the cache's (freed, a block of another
// kind, a value from another process) is never locked: the readers of the
// attached handle answer nothing, and a failed load does not adopt it.
TEST_F(ModelCacheTest, StaleHandleIsNeverDereferenced) {
    ASSERT_TRUE(InstallSample(u"Sample Printer"));
    Printer prn(u"Sample Printer");
    Record r(ENV_MakePrinterDefaults(prn.h));
    ASSERT_TRUE(r);
    HGLOBAL freed = GlobalAlloc(GHND, CFGINFO_SIZE);
    GlobalFree(freed);
    HGLOBAL small = GlobalAlloc(GHND, 16);
    HGLOBAL big = GlobalAlloc(GHND, CFGINFO_SIZE);  // big enough, but not a configuration of ours
    auto* junk = static_cast<BYTE*>(GlobalLock(big));
    std::memset(junk, 0xEE, CFGINFO_SIZE);
    GlobalUnlock(big);
    FORM_INFO_1W form{};
    form.pName = const_cast<LPWSTR>(u"A4 210 x 297 mm");
    ASSERT_EQ(FormSupportedOnPrinter(hCfg, &form), 0);
    for (HANDLE h : {freed, small, big, (HANDLE)0x7FFFFFF0u}) {
        SCOPED_TRACE(h);
        DRVDEVMODE copy = *r.p;
        copy.longPrinterName = 0;
        copy.hCfgInfo = h;
        EXPECT_FALSE(GetStapler(&copy));
        EXPECT_FALSE(GetColorSpecified(&copy));
        EXPECT_EQ(GetPrintRate(&copy), 0u);
        EXPECT_EQ(CfgLockAttached(&copy), nullptr);
        EXPECT_EQ(DDIGetKeywordNumOptions(&copy, 20), -1);
        EXPECT_EQ(FormSupportedOnPrinter(h, &form), -1);
        // The cached model: the record gets the cache's handle.
        EXPECT_TRUE(RetrieveDeviceInfo(&copy, 0));
        EXPECT_EQ(copy.hCfgInfo, hCfg);
    }
    // No cache and a load that fails (the plug-in library is gone): the
    // record's foreign handle is neither adopted nor freed.
    DiscardDeviceInfo(nullptr);
    std::filesystem::remove(RootPath((std::string(kDriverDir) + "\\sample.DLL").c_str()));
    DRVDEVMODE copy = *r.p;
    copy.longPrinterName = 0;
    for (HANDLE h : {small, big}) {
        copy.hCfgInfo = h;
        EXPECT_FALSE(RetrieveDeviceInfo(&copy, 0));
        EXPECT_EQ(copy.hCfgInfo, 0u);
        EXPECT_EQ(hCfg, 0u);
        EXPECT_TRUE(Live(h));
    }
    junk = static_cast<BYTE*>(GlobalLock(big));
    EXPECT_EQ(junk[0], 0xEE);
    EXPECT_EQ(junk[CFGINFO_SIZE - 1], 0xEE);
    GlobalUnlock(big);
    GlobalFree(small);
    GlobalFree(big);
}

// modelName keeps 64 characters without a terminator when the product text
// is longer; the cache compares at most 64 on both sides, so the record
// still finds its configuration without a reload.
TEST_F(ModelCacheTest, LongProductNameMatchesOnItsFirst64Characters) {
    const std::string product(80, 'M');
    ASSERT_TRUE(InstallModel(u"Long Model", SampleWith({{"*Product:", "*Product: \"" + product + "\""}}),
                             "C:\\MODELS\\LONG", "longmodel"));
    Printer prn(u"Long Model");
    g_loads = 0;
    ModelCache_SetLoader(CountingLoader);
    Record r(ENV_MakePrinterDefaults(prn.h));
    ASSERT_TRUE(r);
    EXPECT_EQ(g_loads, 1);
    EXPECT_EQ(std::string(r->modelName, 64), product.substr(0, 64));
    EXPECT_EQ(r->fontSubOpen, 0);
    EXPECT_TRUE(ValidCfgModel(r.p));
    EXPECT_TRUE(GetDuplexSupport(r.p));
    EXPECT_EQ(g_loads, 1);
    EXPECT_TRUE(ENV_ValidModelName(r.p, product.substr(0, 64).c_str()));
}

// A plug-in that calls back into the cache while its configuration loads
// sees the configuration being loaded and starts no second load.
TEST_F(ModelCacheTest, PlugInReenteringTheLoad) {
    ASSERT_TRUE(InstallSample(u"Sample Printer"));
    Printer prn(u"Sample Printer");
    g_loads = 0;
    g_reentry = Reentry{};
    ModelCache_SetLoader(ReentrantLoader);
    Record r(ENV_MakePrinterDefaults(prn.h));
    ASSERT_TRUE(r);
    EXPECT_EQ(g_loads, 1);
    EXPECT_TRUE(g_reentry.same);
    EXPECT_NE(g_reentry.seen, 0u);
    EXPECT_EQ(g_reentry.seen, hCfg);
    EXPECT_TRUE(g_reentry.duplex);
    EXPECT_FALSE(g_reentry.other);
}

TEST_F(ModelCacheTest, FailedLoadLeavesNoCache) {
    ASSERT_TRUE(InstallSample(u"Sample Printer"));
    std::filesystem::remove(RootPath((std::string(kDriverDir) + "\\sample.DLL").c_str()));
    Printer prn(u"Sample Printer");
    const LONG start = PLAT_GlobalLiveBlocks();
    DRVDEVMODE r{};
    r.privateSize = 548;
    r.hPrinter = prn.h;
    std::memcpy(r.dm.dmDeviceName, u"Sample Printer", 28);
    EXPECT_FALSE(RetrieveDeviceInfo(&r, 0));
    EXPECT_EQ(hCfg, 0u);
    EXPECT_EQ(r.hCfgInfo, 0u);
    EXPECT_FALSE(GetDuplexSupport(&r));
    EXPECT_EQ(GetApplyButtonVisibility(&r, 1), 1);  // answers its argument
    EXPECT_EQ(GetApplyButtonVisibility(nullptr, 0), 0);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), start);
}

// The accessors over the sample model's configuration.
TEST_F(ModelCacheTest, SampleAccessors) {
    ASSERT_TRUE(InstallSample(u"Sample Printer"));
    Printer prn(u"Sample Printer");
    Record r(ENV_MakePrinterDefaults(prn.h));
    ASSERT_TRUE(r);
    DRVDEVMODE* p = r.p;
    struct Flag {
        const char* what;
        BOOL got, expected;
    } flags[] = {
        {"apply in applications", GetApplyButtonVisibility(p, 0), 1},
        {"apply in printers", GetApplyButtonVisibility(p, 1), 1},
        {"hide ROM fonts", GetHideROMFontFlag(p), 0},
        {"mono dither default", GetMonoDitherDefault(p), 0},
        {"duplex", GetDuplexSupport(p), 1},
        {"collate", GetCollateSupport(p), 1},
        {"text clip", GetDefaultTextClip(p), 1},
        {"landscape reversal", GetLandscapeReversal(p), 0},
        {"lock booklet", GetPaperLockingDefault(p, 0), 1},
        {"lock zoom", GetPaperLockingDefault(p, 1), 1},
        {"lock fit to size", GetPaperLockingDefault(p, 2), 1},
        {"lock binding margins", GetPaperLockingDefault(p, 3), 0},
        {"lock n-up", GetPaperLockingDefault(p, 4), 1},
        {"lock index 5", GetPaperLockingDefault(p, 5), 0},
        {"device scaling", GetDeviceScaling(p), 1},
        {"device translation", GetDeviceTranslation(p), 1},
        {"stapler", GetStapler(p), 1},
        {"fill traps (Printer)", GetDriver_FillTraps(p), 0},
        {"stroke traps (Printer)", GetDriver_StrokeTraps(p), 0},
        {"raster rotation (Driver)", GetDriver_RastRotate(p), 1},
        {"load balance", GetDriver_LoadBalance(p), 1},
        {"full bleed", GetFullBleedDefault(p), 0},
        {"preview", GetPreviewDefault(p), 1},
        {"colour specified", GetColorSpecified(p), 1},
        {"zero mask", IsCfgFlagSet(p, 0), 0},
        {"any bit of a mask", IsCfgFlagSet(p, CFGF_FULLBLEED | CFGF_PREVIEW), 1},
    };
    for (const Flag& f : flags) EXPECT_EQ(f.got, f.expected) << f.what;
    EXPECT_EQ(GetPrintRate(p), 60u);
    EXPECT_EQ(IsColorDevice(p), 0x8000u);
    EXPECT_EQ(GetDefaultEmulation(p), 0x8004);
    EXPECT_EQ(GetDefaultFontSize(p), 10);
    EXPECT_EQ(GetDefaultFontMapping(p), FONTMAP_AUTOMATCHROM);
    EXPECT_EQ(GetDefaultDownloadMethod(p), TTDL_OUTLINE);  // the first listed method
    EXPECT_EQ(CfgGetROMFontCount(p), 45u);
    r->fontMapping = FONTMAP_SUPPRESS;
    EXPECT_EQ(CfgGetROMFontCount(p), 0u);

    LONG v[6];
    EXPECT_TRUE(GetCustPaperLimits(p, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]));
    EXPECT_EQ(std::vector<LONG>(v, v + 6), (std::vector<LONG>{900, 1440, 6120, 10080, 5953, 8419}));

    int def = -1;
    int n = GetPaperList(p, nullptr, nullptr, nullptr, nullptr);
    ASSERT_GE(n, 9);
    std::vector<WORD> ids(n);
    std::vector<LONG> sizes(2 * n);
    std::vector<WCHAR> names(64 * n);
    EXPECT_EQ(GetPaperList(p, ids.data(), sizes.data(), names.data(), &def), n);
    EXPECT_EQ(def, 0);
    EXPECT_EQ(ids[0], 9);  // A4
    EXPECT_EQ(ids[1], 1);  // Letter
    EXPECT_EQ(ids[2], 5);  // Legal
    EXPECT_EQ(sizes[0], 5953);
    EXPECT_EQ(sizes[1], 8419);
    EXPECT_EQ(std::u16string(&names[64]), u"Letter 8.5 x 11 in");
    int custom = GetPaperIndex(p, 256);
    ASSERT_GT(custom, 0);
    EXPECT_TRUE(IsCustomPaperIndex(p, custom));
    EXPECT_FALSE(IsCustomPaperIndex(p, -1));
    r->customWidth = 1234;
    r->customHeight = 2345;
    GetPaperList(p, nullptr, sizes.data(), nullptr, nullptr);
    EXPECT_EQ(sizes[2 * custom], 1234);
    EXPECT_EQ(sizes[2 * custom + 1], 2345);
    EXPECT_EQ(GetPaperIndex(p, 5), 2);
    EXPECT_EQ(GetPaperIndex(p, 999), 0);
    EXPECT_EQ(GetFeed(p, 0), 1);  // A4: LongEdge
    EXPECT_EQ(GetFeed(p, 2), 0);  // Legal: ShortEdge
    EXPECT_EQ(GetFeed(p, n), 0);
    EXPECT_EQ(GetFeed(p, -1), 0);

    std::vector<WORD> bins(8);
    EXPECT_EQ(GetBinList(p, bins.data(), nullptr, &def), 4);
    EXPECT_EQ(bins[0], 7);  // Auto
    EXPECT_EQ(bins[3], 4);  // Manual
    EXPECT_EQ(GetTrayIndex(p, 4), 3);
    EXPECT_EQ(GetTrayIndex(p, 99), 0);
    LONG pairs[4];
    EXPECT_EQ(GetResList(p, pairs, nullptr, &def), 2);
    EXPECT_EQ(std::vector<LONG>(pairs, pairs + 4), (std::vector<LONG>{600, 600, 1200, 600}));

    FORM_INFO_1W form{};
    form.pName = const_cast<LPWSTR>(u"Letter 8.5 x 11 in");
    EXPECT_EQ(FormSupportedOnPrinter(r->hCfgInfo, &form), 1);
    form.pName = const_cast<LPWSTR>(u"letter 8.5 x 11 in");
    EXPECT_EQ(FormSupportedOnPrinter(r->hCfgInfo, &form), -1);
    form.pName = const_cast<LPWSTR>(u"Letter");
    EXPECT_EQ(FormSupportedOnPrinter(r->hCfgInfo, &form), -1);

    // Nothing for a null record.
    EXPECT_FALSE(GetDuplexSupport(nullptr));
    EXPECT_EQ(GetPaperList(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(GetApplyButtonVisibility(nullptr, 1), 1);
}

// Without font mappings a GDI emulation suppresses device fonts, whatever
// its drawing-object bit.
TEST_F(ModelCacheTest, DefaultFontMappingWithoutMappings) {
    ASSERT_TRUE(InstallModel(u"No Mappings",
                             SampleWith({{"*FontMapping:", ""}, {"*DefaultFontMapping:", ""}}), "C:\\MODELS\\NOMAP",
                             "nomap"));
    Printer prn(u"No Mappings");
    Record r(ENV_MakePrinterDefaults(prn.h));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->fontMapping, FONTMAP_AUTOMATCHROM);  // PCL XL
    for (WORD e : {0x4008, 0x8008, 0x8}) {
        r->emulation = e;
        EXPECT_EQ(GetDefaultFontMapping(r.p), FONTMAP_SUPPRESS) << e;
    }
    r->emulation = 0x4004;
    EXPECT_EQ(GetDefaultFontMapping(r.p), FONTMAP_AUTOMATCHROM);
}
