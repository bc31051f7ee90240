// Paper, tray, resolution, media and output-bin items over a configuration
// built by hand: four papers (A4, Letter, the custom page, a paper of the
// description's own), three trays, two resolutions, two bins.
#include <gtest/gtest.h>

#include <cstring>

#include "ddifixture.h"

using namespace dditest;

namespace {

class PaperItemsTest : public DdiTest {
protected:
    Rec r{0u};
    void attach(void (*edit)(ModelConfig&) = nullptr) {
        ModelConfig m;
        FillModel(m);
        if (edit) edit(m);
        ASSERT_TRUE(Attach(r, m));
    }
};

int g_loads = 0;
BOOL WINAPI CountingLoader(DRVDEVMODE*, DWORD) {
    g_loads++;
    return FALSE;
}

}  // namespace

// Choosing a paper sets its Windows id, its index and feed, and its size in
// 0.1 mm where the id does not give one.
TEST_F(PaperItemsTest, SetPaperSize) {
    attach();
    // The custom page on a record without a custom size takes the size of
    // the custom page's record: 8.5 x 11 inch.
    EXPECT_EQ(DDISetDWord(r.p, 10, 2), 1);
    EXPECT_EQ(r->dm.dmPaperSize, PAPERID_CUSTOM);
    EXPECT_EQ(DDIGetDWord(r.p, 10), 2);
    EXPECT_EQ(DDIGetDWord(r.p, 56), 1);
    EXPECT_EQ(r->customWidth, 6120);
    EXPECT_EQ(r->customHeight, 7920);
    EXPECT_EQ(r->dm.dmPaperWidth, 2159);
    EXPECT_EQ(r->dm.dmPaperLength, 2794);
    EXPECT_EQ(r->dm.dmFields & 0x0Cu, 0x0Cu);
    EXPECT_EQ(r->paperFeed, 0);
    // A paper of the description: its own size and name, the landscape
    // record for a landscape page.
    r->dm.dmOrientation = 2;
    EXPECT_EQ(DDISetDWord(r.p, 10, 3), 1);
    EXPECT_EQ(r->dm.dmPaperSize, 258);
    EXPECT_EQ(r->dm.dmPaperWidth, 9000 * 254 / 720);
    EXPECT_EQ(r->dm.dmPaperLength, 3000 * 254 / 720);
    EXPECT_EQ(Str(r->dm.dmFormName), u"Banner");
    EXPECT_EQ(r->paperFeed, 0xFFFF);
    // A Windows paper: its id says the size.
    r->dm.dmOrientation = 1;
    EXPECT_EQ(DDISetDWord(r.p, 10, 0), 1);
    EXPECT_EQ(r->dm.dmPaperSize, 9);
    EXPECT_EQ(r->dm.dmFields & 0x0Cu, 0u);
    EXPECT_EQ(r->paperFeed, 1);
    EXPECT_EQ(DDIGetDWord(r.p, 56), 0);
    // Outside the list nothing changes.
    EXPECT_EQ(DDISetDWord(r.p, 10, 4), 0);
    EXPECT_EQ(DDISetDWord(r.p, 10, -1), 0);
    EXPECT_EQ(r->paperSizeIndex, 0);
}

// The measures of the current paper, one item each: portrait, landscape,
// full bleed, the custom page with its margins.
TEST_F(PaperItemsTest, PaperMeasures) {
    attach();
    struct Case {
        const char* what;
        WORD paper;
        SHORT orientation;
        DWORD flags;
        WORD customWidth, customHeight;
        LONG width, height, imageWidth, imageHeight, left, top, feed;
    } cases[] = {
        {"A4 portrait", 0, 1, 0, 0, 0, 5953, 8419, 5713, 8179, 120, 120, 1},
        {"A4 landscape", 0, 2, 0, 0, 0, 8419, 5953, 8179, 5713, 120, 120, 1},
        {"A4 full bleed", 0, 1, LAYOUTF_FULLBLEED, 0, 0, 5953, 8419, 5953, 8419, 0, 0, 1},
        {"banner full bleed", 3, 1, LAYOUTF_FULLBLEED, 0, 0, 3000, 9000, 2980, 8980, 10, 10, -1},
        {"custom page", 2, 1, 0, 1000, 2000, 1000, 2000, 790, 1750, 100, 120, 0},
        {"custom page, full bleed", 2, 2, LAYOUTF_FULLBLEED, 1000, 2000, 1000, 2000, 997, 1993, 1, 3, 0},
        {"custom page without a size", 2, 1, 0, 0, 0, 6120, 7920, 5910, 7670, 100, 120, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r->paperSizeIndex = c.paper;
        r->dm.dmOrientation = c.orientation;
        r->layoutFlags = c.flags;
        r->customWidth = c.customWidth;
        r->customHeight = c.customHeight;
        EXPECT_EQ(DDIGetDWord(r.p, 11), c.width);
        EXPECT_EQ(DDIGetDWord(r.p, 12), c.height);
        EXPECT_EQ(DDIGetDWord(r.p, 13), c.imageWidth);
        EXPECT_EQ(DDIGetDWord(r.p, 14), c.imageHeight);
        EXPECT_EQ(DDIGetDWord(r.p, 15), c.left);
        EXPECT_EQ(DDIGetDWord(r.p, 16), c.top);
        EXPECT_EQ(DDIGetDWord(r.p, 111), c.feed);
    }
    r->paperSizeIndex = 4;
    for (DWORD item : {11u, 12u, 13u, 14u, 15u, 16u, 111u}) EXPECT_EQ(DDIGetDWord(r.p, item), -1);
}

// A configuration of format version 8 has no landscape records.
TEST_F(PaperItemsTest, OldFormatHasNoLandscapeRecords) {
    attach([](ModelConfig& m) { m.cfg->version = 8; });
    r->dm.dmOrientation = 2;
    EXPECT_EQ(DDIGetDWord(r.p, 11), 5953);
    EXPECT_EQ(DDIGetDWord(r.p, 12), 8419);
}

// The custom page: its limits and margins, and a size clamped to them.
TEST_F(PaperItemsTest, CustomPage) {
    attach();
    const LONG limits[] = {900, 1440, 6120, 10080, 5953, 8419, 100, 120, 110, 130};
    for (DWORD i = 0; i < 10; i++) EXPECT_EQ(DDIGetDWord(r.p, 57 + i), limits[i]) << 57 + i;
    r->layoutFlags = LAYOUTF_FULLBLEED;
    const LONG bleed[] = {1, 3, 2, 4};
    for (DWORD i = 0; i < 4; i++) EXPECT_EQ(DDIGetDWord(r.p, 63 + i), bleed[i]) << 63 + i;
    EXPECT_EQ(DDIGetDWord(r.p, 78), 2);

    r->dm.dmPaperSize = 9;
    r->dm.dmFields = 0;
    struct Case {
        DWORD item;
        LONG value;
        LONG width, height;  // after the set
    } cases[] = {
        {67, 500, 900, 0},          // below the minimum
        {68, 20000, 900, 10080},    // above the maximum; the width stays
        {67, 0x10000 + 3000, 3000, 10080},  // 16 bits
        {67, 0, 3000, 10080},       // 0 leaves it
        {68, 0x10000, 3000, 10080},
        {68, 2000, 3000, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(DDISetDWord(r.p, c.item, c.value), 1);
        EXPECT_EQ(DDIGetDWord(r.p, 67), c.width);
        EXPECT_EQ(DDIGetDWord(r.p, 68), c.height);
    }
    EXPECT_EQ(r->dm.dmPaperWidth, 3000 * 254 / 720);
    EXPECT_EQ(r->dm.dmPaperLength, 2000 * 254 / 720);
    EXPECT_EQ(r->dm.dmPaperSize, 9);
    EXPECT_EQ(r->dm.dmFields, 0u);
}

// Trays, resolutions, media and bins.
TEST_F(PaperItemsTest, TraysResolutionsMediaBins) {
    attach();
    EXPECT_EQ(DDISetDWord(r.p, 18, 2), 1);
    EXPECT_EQ(r->dm.dmDefaultSource, 4);
    EXPECT_EQ(DDIGetDWord(r.p, 18), 2);
    EXPECT_EQ(DDISetDWord(r.p, 18, 3), 0);
    EXPECT_EQ(DDISetDWord(r.p, 18, -1), 0);
    EXPECT_EQ(r->paperSourceIndex, 2);

    EXPECT_EQ(DDISetDWord(r.p, 20, 1), 1);
    EXPECT_EQ(r->dm.dmPrintQuality, 1200);
    EXPECT_EQ(r->dm.dmYResolution, 600);
    EXPECT_EQ(DDIGetDWord(r.p, 112), 1200);
    EXPECT_EQ(DDIGetDWord(r.p, 113), 600);
    EXPECT_EQ(DDISetDWord(r.p, 20, 2), 0);  // the number of resolutions
    r->resolutionIndex = 2;
    EXPECT_EQ(DDIGetDWord(r.p, 112), -1);
    EXPECT_EQ(DDIGetDWord(r.p, 113), -1);

    // Media and bins are stored without a range check, 16 bits.
    EXPECT_EQ(DDISetDWord(r.p, 17, 0x10007), 1);
    EXPECT_EQ(DDIGetDWord(r.p, 17), 7);
    EXPECT_EQ(DDISetDWord(r.p, 19, 1), 1);
    EXPECT_EQ(DDIGetDWord(r.p, 19), 1);
    EXPECT_EQ(DDIGetDWord(r.p, 115), 1);  // the second bin stacks in reverse
    EXPECT_EQ(DDIGetDWord(r.p, 116), 0);
    r->paperDestIndex = 0;
    EXPECT_EQ(DDIGetDWord(r.p, 115), 0);
    EXPECT_EQ(DDIGetDWord(r.p, 116), 1);
    r->paperDestIndex = 2;
    EXPECT_EQ(DDIGetDWord(r.p, 115), 0);
    EXPECT_EQ(DDIGetDWord(r.p, 116), 0);

    EXPECT_EQ(DDISetDWord(r.p, 76, 2), 1);
    EXPECT_EQ(DDIGetDWord(r.p, 76), 2);
    EXPECT_EQ(DDISetDWord(r.p, 76, 3), 0);
    EXPECT_EQ(DDISetDWord(r.p, 77, 1), 1);
    EXPECT_EQ(DDIGetDWord(r.p, 77), 1);
    r->paperSourceControl = 2;
    EXPECT_EQ(DDIGetDWord(r.p, 77), -1);
    EXPECT_EQ(DDIGetDWord(r.p, 70), 1);  // metric units

    BYTE entry[4];
    EXPECT_TRUE(DDI_GetCfgSectDataByIndex(r.p, SECT_DBIN_FLAGS, 1, entry, 2));
    EXPECT_EQ(entry[0], 1);
    EXPECT_FALSE(DDI_GetCfgSectDataByIndex(r.p, SECT_DBIN_FLAGS, 1, entry, 3));  // the entry is 2 bytes
    EXPECT_FALSE(DDI_GetCfgSectDataByIndex(r.p, SECT_DBIN_FLAGS, 2, entry, 2));
    EXPECT_FALSE(DDI_GetCfgSectDataByIndex(r.p, 53, 0, entry, 2));
    EXPECT_FALSE(DDI_GetCfgSectDataByIndex(r.p, SECT_DBIN_FLAGS, 0, entry, 0));
    EXPECT_FALSE(DDI_GetCfgSectDataByIndex(r.p, SECT_DBIN_FLAGS, 0, nullptr, 2));
}

// Without a configuration every configuration-based item fails, and none
// of them loads one.
TEST_F(PaperItemsTest, NoConfigurationIsNeverLoaded) {
    g_loads = 0;
    ModelCache_SetLoader(CountingLoader);
    const std::vector<BYTE> before = r.bytes();
    for (DWORD item : {11u, 12u, 57u, 66u, 78u, 111u, 112u, 172u, 176u, 189u}) EXPECT_EQ(DDIGetDWord(r.p, item), -1);
    for (DWORD item : {70u, 85u, 104u, 105u, 115u, 116u}) EXPECT_EQ(DDIGetDWord(r.p, item), 0);
    EXPECT_EQ(DDIGetDWord(r.p, 69), 9);
    for (DWORD item : {10u, 17u, 18u, 19u, 20u, 67u, 68u, 76u, 85u, 98u, 101u, 106u, 172u, 180u, 189u, 211u})
        EXPECT_EQ(DDISetDWord(r.p, item, 0), 0) << item;
    EXPECT_EQ(DDIGetKeywordNumOptions(r.p, 10), -1);
    EXPECT_EQ(g_loads, 0);
    EXPECT_EQ(r.bytes(), before);
}

// The list accessors of a null record or one without configuration.
TEST_F(PaperItemsTest, ListAccessors) {
    EXPECT_EQ(DDIGetPaperSizeCount(r.p), 0);
    EXPECT_EQ(DDIDefaultPaperSize(r.p), -1);
    EXPECT_EQ(DDICurrentPaperSize(nullptr), -1);
    EXPECT_EQ(DDIGetCopies(nullptr), 1);
    EXPECT_EQ(DDISetDuplexMode(nullptr, 1), -1);
    attach();
    EXPECT_EQ(DDIGetPaperSizeCount(r.p), 4);
    EXPECT_EQ(DDIDefaultPaperSize(r.p), 1);
    EXPECT_EQ(DDIGetPaperSourceCount(r.p), 3);
    EXPECT_EQ(DDIDefaultPaperSource(r.p), 1);
    EXPECT_EQ(DDIGetResolutionCount(r.p), 2);
    EXPECT_EQ(DDIGetMediaTypeCount(r.p), 2);
    EXPECT_EQ(DDIGetPaperDestCount(r.p), 2);
    WCHAR buf[32];
    EXPECT_EQ(DDIGetPaperSizeName(r.p, buf, 32, 3), 7);
    EXPECT_EQ(Str(buf), u"Banner");
    EXPECT_EQ(DDIGetInternalPaperSourceName(r.p, buf, 32, 2), 7);
    EXPECT_EQ(Str(buf), u"Manual");
    EXPECT_EQ(DDIGetResolutionName(r.p, nullptr, 0, 1), 15);
    EXPECT_EQ(DDIGetMediaTypeName(r.p, buf, 32, 2), 0);
}
