// Gray transfer curves: the default, lightness and gamma tables and the
// block that holds them.
#include "shared/imaging/xfers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "plat.h"

namespace {

struct Tables {
    BYTE r[256], g[256], b[256];
    int gray(int v) const { return r[v] + g[v] + b[v]; }
};

// A DEVMODE with a gamma and a lightness setting.
DRVDEVMODE Settings(WORD gamma, int lightness) {
    DRVDEVMODE dm{};
    dm.privateSize = DRVDM_PRIVATESIZE;
    dm.ccGamma = gamma;
    dm.colorPlanes[PLANE_ALLOBJECTS].lightness = (BYTE)(lightness + 100);
    return dm;
}

Tables FromSettings(WORD gamma, int lightness) {
    Tables t;
    std::memset(&t, 0xEE, sizeof t);
    DRVDEVMODE dm = Settings(gamma, lightness);
    EXPECT_TRUE(InitializeXfers(&dm, t.r, t.g, t.b));
    return t;
}

TEST(TransferCurves, TablesHaveTheStatedEntries) {
    struct Case {
        const char* what;
        WORD gamma;
        int lightness;
        int at[4];             // inputs
        int r[4], g[4], b[4];  // entries at those inputs
    } cases[] = {
        {"defaults", 0, 0, {0, 128, 255, 255}, {0, 38, 77, 77}, {0, 76, 150, 150}, {0, 14, 28, 28}},
        {"lightness +100", 0, 100, {0, 128, 255, 255}, {38, 77, 77, 77}, {75, 150, 150, 150}, {14, 28, 28, 28}},
        {"gamma 1000", 1000, 0, {0, 64, 128, 255}, {0, 19, 38, 76}, {0, 38, 75, 151}, {0, 7, 14, 28}},
        {"gamma 2000", 2000, 0, {0, 64, 128, 255}, {0, 38, 54, 76}, {0, 75, 107, 151}, {0, 14, 20, 28}},
        {"gamma over lightness", 2000, -60, {0, 64, 128, 255}, {0, 38, 54, 76}, {0, 75, 107, 151}, {0, 14, 20, 28}},
    };
    for (const Case& c : cases) {
        Tables t = FromSettings(c.gamma, c.lightness);
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(t.r[c.at[k]], c.r[k]) << c.what << " red at " << c.at[k];
            EXPECT_EQ(t.g[c.at[k]], c.g[k]) << c.what << " green at " << c.at[k];
            EXPECT_EQ(t.b[c.at[k]], c.b[k]) << c.what << " blue at " << c.at[k];
        }
    }
}

TEST(TransferCurves, GraysOfBlackMidGrayAndWhite) {
    struct Case {
        const char* what;
        WORD gamma;
        int lightness;
        int black, mid, white;  // gray of (0,0,0), (128,128,128), (255,255,255); -1 unchecked
    } cases[] = {
        {"defaults", 0, 0, 0, 128, 255},        {"lightness +100", 0, 100, 127, 255, 255},
        {"lightness -100", 0, -100, 0, 0, 127}, {"lightness +50", 0, 50, 64, 192, -1},
        {"gamma 1000", 1000, 0, 0, 127, 255},   {"gamma 2000", 2000, 0, 0, 181, 255},
        {"gamma 500", 500, 0, 0, 64, 255},
    };
    for (const Case& c : cases) {
        Tables t = FromSettings(c.gamma, c.lightness);
        EXPECT_EQ(t.gray(0), c.black) << c.what;
        EXPECT_EQ(t.gray(128), c.mid) << c.what;
        if (c.white >= 0) {
            EXPECT_EQ(t.gray(255), c.white) << c.what;
        }
    }
    // Lightness -100 darkens every entry up to 128 to black.
    Tables dark = FromSettings(0, -100);
    for (int i = 0; i <= 128; i++) ASSERT_EQ(dark.gray(i), 0) << i;
    // Gamma 1000 at 64.
    EXPECT_EQ(FromSettings(1000, 0).gray(64), 64);
}

TEST(TransferCurves, NoColourIsBrighterThanWhite) {
    // The brightest red, green and blue entries together never pass 255,
    // so no input colour can wrap around.
    std::vector<std::pair<WORD, int>> settings;
    for (int l = -100; l <= 100; l++) settings.push_back({0, l});
    for (int g : {1, 2, 10, 100, 333, 500, 999, 1000, 1001, 1500, 2000, 4000, 10000, 32767})
        settings.push_back({(WORD)g, 0});
    for (auto [gamma, lightness] : settings) {
        Tables t = FromSettings(gamma, lightness);
        int top = 0;
        for (int i = 0; i < 256; i++) {
            ASSERT_LE(t.gray(i), 255) << "gamma " << gamma << " lightness " << lightness << " at " << i;
            top = std::max(top, (int)*std::max_element(t.r, t.r + 256) + *std::max_element(t.g, t.g + 256) +
                                    *std::max_element(t.b, t.b + 256));
        }
        EXPECT_LE(top, 255) << "gamma " << gamma << " lightness " << lightness;
    }
}

TEST(TransferCurves, OnlyAPositiveGammaCounts) {
    // A merged DEVMODE may carry a gamma of 0x8000 or more: it is negative
    // and counts as off, so the lightness decides.
    Tables light = FromSettings(0, 40);
    for (WORD gamma : {0x8000, 0xC350, 0xFFFF}) {
        Tables t = FromSettings(gamma, 40);
        EXPECT_EQ(std::memcmp(&t, &light, sizeof t), 0) << std::hex << gamma;
    }
    Tables t;
    std::memset(&t, 0xEE, sizeof t);
    EXPECT_FALSE(ComputeGamma(-1000, t.r, t.g, t.b));
    EXPECT_EQ(t.r[10], 0xEE);
    // A lightness byte of 100 with gamma 0 gives the defaults; so does a
    // missing DEVMODE.
    Tables d;
    SetDefaultXfers(d.r, d.g, d.b);
    Tables none;
    EXPECT_TRUE(InitializeXfers(nullptr, none.r, none.g, none.b));
    Tables zero = FromSettings(0, 0);
    EXPECT_EQ(std::memcmp(&zero, &d, sizeof d), 0);
    EXPECT_EQ(std::memcmp(&none, &d, sizeof d), 0);
    // Lightness beyond 100 is 100.
    Tables over = FromSettings(0, 155), full = FromSettings(0, 100);
    EXPECT_EQ(std::memcmp(&over, &full, sizeof over), 0);
    EXPECT_FALSE(InitializeXfers(nullptr, t.r, nullptr, t.b));
}

TEST(TransferCurves, WeightsKeepTheirPrecision) {
    FLOAT w[3] = {XFER_WEIGHT_RED, XFER_WEIGHT_GREEN, XFER_WEIGHT_BLUE};
    DWORD bits[3];
    std::memcpy(bits, w, sizeof bits);
    EXPECT_EQ(bits[0], 0x3E99A6B5u);
    EXPECT_EQ(bits[1], 0x3F170AE5u);
    EXPECT_EQ(bits[2], 0x3DE147AEu);
    // 50 x 0.11 is just below 5.5 with the 32-bit weight and 5.5 with the
    // 64-bit one.
    EXPECT_EQ(SetXferValue(50, XFER_WEIGHT_BLUE), 5);
    HGLOBAL r = 0, g = 0, b = 0;
    ASSERT_TRUE(DefaultXfers(&r, &g, &b));
    BYTE *tr, *tg, *tb;
    ASSERT_TRUE(XFERS_Tables(b, &tr, &tg, &tb));
    EXPECT_EQ(tb[50], 6);
    FreeXfers(&r, &g, &b);
    // The log table: 1000 x log10(k), with 1887 at 77.
    EXPECT_EQ(LOG10TBL[2], 301);
    EXPECT_EQ(LOG10TBL[77], 1887);
    EXPECT_EQ(LOG10TBL[255], 2407);
}

TEST(TransferCurves, TheBlockHoldsThreeTables) {
    HGLOBAL r = 0, g = 0, b = 0;
    LONG before = PLAT_GlobalLiveBlocks();
    ASSERT_TRUE(AllocXfers(&r, &g, &b));
    EXPECT_EQ(GlobalSize(r), (SIZE_T)XFERS_SIZE);
    EXPECT_TRUE(r == g && g == b);
    BYTE *tr, *tg, *tb;
    ASSERT_TRUE(XFERS_Tables(r, &tr, &tg, &tb));
    EXPECT_EQ(tg, tr + 256);
    EXPECT_EQ(tb, tr + 512);
    // A second allocation replaces the block.
    ASSERT_TRUE(AllocXfers(&r, &g, &b));
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), before + 1);
    FreeXfers(&r, &g, &b);
    EXPECT_TRUE(!r && !g && !b);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), before);
    // Without memory the slots are left clear.
    ASSERT_TRUE(AllocXfers(&r, &g, &b));
    PLAT_FailAllocAt(1);
    EXPECT_FALSE(AllocXfers(&r, &g, &b));
    EXPECT_TRUE(!r && !g && !b);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), before);
    EXPECT_FALSE(XFERS_Tables(0, &tr, &tg, &tb));
}

TEST(TransferCurves, HelpersMakeTheirOwnBlock) {
    HGLOBAL r = 0, g = 0, b = 0;
    BYTE *tr, *tg, *tb;
    // ApplyLightness: the same tables as the lightness setting for these
    // points.
    ASSERT_TRUE(ApplyLightness(100, &r, &g, &b));
    ASSERT_TRUE(XFERS_Tables(r, &tr, &tg, &tb));
    EXPECT_EQ(tr[0] + tg[0] + tb[0], 127);
    EXPECT_EQ(tr[255] + tg[255] + tb[255], 255);
    // ApplyGamma 2000: (i / 255)^(1/2) x 255 x weight + 0.5.
    ASSERT_TRUE(ApplyGamma(2000.0, &r, &g, &b));
    ASSERT_TRUE(XFERS_Tables(r, &tr, &tg, &tb));
    EXPECT_EQ(tr[64], 38);
    EXPECT_EQ(tr[128], 54);
    // A gamma of 1 or less gives the defaults.
    ASSERT_TRUE(ApplyGamma(800.0, &r, &g, &b));
    ASSERT_TRUE(XFERS_Tables(r, &tr, &tg, &tb));
    EXPECT_EQ(tr[128], 38);
    FreeXfers(&r, &g, &b);
}

}  // namespace
