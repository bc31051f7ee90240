// Layout, cover, colour, halftone and font items that depend on the
// configuration or on more than one field.
#include <gtest/gtest.h>

#include <cstring>

#include "ddifixture.h"

using namespace dditest;

namespace {

class SettingsTest : public DdiTest {
protected:
    Rec r{0u};
    void attach(void (*edit)(ModelConfig&) = nullptr) {
        ModelConfig m;
        FillModel(m);
        if (edit) edit(m);
        ASSERT_TRUE(Attach(r, m));
    }
};

}  // namespace

// Cover and interleave trays are input trays of the configuration.
TEST_F(SettingsTest, CoverAndInterleaveTrays) {
    EXPECT_EQ(DDISetDWord(r.p, 98, 0), 0);  // no configuration
    attach();
    r->frontCover = 0x1305;
    EXPECT_EQ(DDISetDWord(r.p, 98, 2), 1);
    EXPECT_EQ(r->frontCover, 0x1302);
    EXPECT_EQ(DDIGetDWord(r.p, 98), 2);
    EXPECT_EQ(DDISetDWord(r.p, 98, 3), 0);  // the number of trays
    EXPECT_EQ(DDISetDWord(r.p, 101, -1), 0);
    EXPECT_EQ(DDISetDWord(r.p, 101, 1), 1);
    EXPECT_EQ(r->backCover, 0x0001);
    EXPECT_EQ(DDISetDWord(r.p, 102, 5), 1);
    EXPECT_EQ(DDISetDWord(r.p, 100, 1), 1);
    EXPECT_EQ(r->backCover, 0x1501);
    EXPECT_EQ(DDIGetDWord(r.p, 102), 5);
    r->backCover = 0x0800 | 0x0300;  // bit 11 makes the type unknown
    EXPECT_EQ(DDIGetDWord(r.p, 102), 0);
    EXPECT_EQ(DDISetDWord(r.p, 211, 2), 1);
    EXPECT_EQ(DDIGetDWord(r.p, 211), 2);
    EXPECT_EQ(DDISetDWord(r.p, 211, 3), 0);
    EXPECT_EQ(r->interleaveTray, 2);
}

// Load balancing: the options count only while the printer description
// offers it, and the offer itself cannot be set.
TEST_F(SettingsTest, LoadBalancing) {
    r->layoutFlags = LAYOUTF_FILLTRAPS;
    EXPECT_EQ(DDIGetDWord(r.p, 185), 0);
    EXPECT_EQ(DDIGetDWord(r.p, 188), 0);
    EXPECT_EQ(DDISetDWord(r.p, 186, 1), 0);
    r->layoutFlags |= LAYOUTF_LOADBALANCE;
    EXPECT_EQ(DDIGetDWord(r.p, 185), 1);
    EXPECT_EQ(DDIGetDWord(r.p, 188), 1);
    EXPECT_EQ(DDISetDWord(r.p, 186, 1), 1);
    EXPECT_EQ(DDISetDWord(r.p, 185, 0), 1);
    EXPECT_EQ(DDISetDWord(r.p, 187, 2), 0);
    EXPECT_EQ(DDISetDWord(r.p, 188, 0), 0);
    EXPECT_EQ(r->layoutFlags, LAYOUTF_LOADBALANCE | LAYOUTF_STROKETRAPS);
    EXPECT_EQ(DDIGetLoadBalanceFlag(r.p, 0x1), -1);
    EXPECT_EQ(DDISetLoadBalanceFlag(r.p, LAYOUTF_LOADBALANCE, 0), 0);
    r->layoutFlags = LAYOUTF_APPLYINPRINTERS;
    EXPECT_EQ(DDIGetDWord(r.p, 83), 0);
    EXPECT_EQ(DDIGetDWord(r.p, 84), 1);
}

// What the getters answer for a null record.
TEST_F(SettingsTest, NullRecordAnswers) {
    struct Case {
        LONG (*get)(DRVDEVMODE*);
        LONG null;
    } cases[] = {
        {DDIGetPagesPerSheet, 1},      {DDIGetPageBorder, 0},         {DDIGetSubP_StartCorner, 1},
        {DDIGetSubP_Advance, 1},       {DDIGetNUP_LMargin, 1},        {DDIGetCenterGutter, 1},
        {DDIGetSheetInsertion, 1},     {DDIGetBookletMode, 0},        {DDIGetCreepValue, 0},
        {DDIGetFrontCover, -1},        {DDIGetBackCoverSource, -1},   {DDIGetFrontCoverPrinting, -1},
        {DDIGetInterleaveTray, -1},    {DDIGetEmulation, 4},          {DDIGetFontMapping, -1},
        {DDIGetTTDownloadMethod, -1},  {DDIGetCC_Mode, -1},           {DDIGetCCGamma, -1},
        {DDIGetPreset, -1},            {DDIGetHalftonePattern, 0},    {DDIGetCurrentPage, 1},
        {DDIGetJobOrient, -1},         {DDIGetJobDuplex, -1},         {DDIGetLangVersion, 9},
        {DDIGetFirstSheetSource, -1},  {DDIGetPaperSourceControl, -1}, {DDIGetCopies, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.get(nullptr), c.null);
    EXPECT_EQ(DDIGetApplyVisibility(nullptr, 0), -1);
    EXPECT_EQ(DDIGetCCLightness(nullptr, 0), 0);
    EXPECT_EQ(DDIGetCCRendAlg(nullptr, 0), -1);
    EXPECT_EQ(DDISetTTDownloadMethod(nullptr, 1), -1);
    EXPECT_EQ(DDISetEmulation(nullptr, 1), 0);
    EXPECT_EQ(PDLSetWatermarkInfo(nullptr, 1), 0);
}

// Colour maps and correction types exclude each other: with maps byte 0 is
// a map index and the type answers -1.
TEST_F(SettingsTest, ColourMapsAndCorrectionTypes) {
    EXPECT_EQ(DDISetDWord(r.p, 24, 3), 1);  // no configuration, no maps
    EXPECT_EQ(DDIGetDWord(r.p, 24), 3);
    EXPECT_EQ(DDISetDWord(r.p, 166, 8), 0);
    EXPECT_EQ(DDIGetDWord(r.p, 173), -1);
    attach();
    EXPECT_EQ(DDIGetDWord(r.p, 24), -1);
    EXPECT_EQ(DDISetDWord(r.p, 24, 3), -1);
    EXPECT_EQ(DDISetDWord(r.p, 173, 1), 1);
    EXPECT_EQ(r->colorPlanes[PLANE_0].colorMap, 1);
    EXPECT_EQ(DDIGetDWord(r.p, 173), 1);
    EXPECT_EQ(DDISetDWord(r.p, 172, 2), 0);
    EXPECT_EQ(DDIGetDWord(r.p, 176), 1);  // the grayscale map
    EXPECT_EQ(DDISetDWord(r.p, 189, 1), 1);
    for (const DRVCOLORPLANE& p : r->colorPlanes) EXPECT_EQ(p.colorSpace, 1);
    r->colorPlanes[PLANE_0].colorSpace = 0;
    EXPECT_EQ(DDIGetDWord(r.p, 189), 1);  // plane 3
    EXPECT_EQ(DDISetDWord(r.p, 189, 2), 0);
    EXPECT_EQ(DDISetDWord(r.p, 165, 1), 1);
    EXPECT_EQ(DDIGetDWord(r.p, 165), 1);
    EXPECT_EQ(DDISetDWord(r.p, 165, 2), 0);
}

// The rendering value of a plane: an algorithm in colour, a mono halftone
// or a printer dither otherwise; every reader answers byte 1.
TEST_F(SettingsTest, RenderingValue) {
    attach();
    r->emulation = 0x8004;
    EXPECT_EQ(DDISetDWord(r.p, 28, 4), 1);
    EXPECT_EQ(r->colorPlanes[PLANE_0].kind & PLANEKIND_MASK, PLANEKIND_ALGORITHM);
    EXPECT_EQ(DDISetDWord(r.p, 28, 5), 0);
    r->colorPlanes[PLANE_1].kind = 0x1230;
    r->emulation = 0x0004;
    EXPECT_EQ(DDISetDWord(r.p, 108, 2), 1);  // three mono halftones
    EXPECT_EQ(r->colorPlanes[PLANE_1].kind, 0x1235);
    EXPECT_EQ(DDISetDWord(r.p, 108, 3), 0);
    EXPECT_EQ(DDISetDWord(r.p, 180, 1), 1);
    EXPECT_EQ(r->colorPlanes[PLANE_0].rendering, 1);
    EXPECT_EQ(r->colorPlanes[PLANE_0].kind & PLANEKIND_MASK, PLANEKIND_PRINTERDITHER);
    EXPECT_EQ(DDISetDWord(r.p, 182, 2), 0);  // two printer dithers
    EXPECT_EQ(DDISetDWord(r.p, 179, -1), 0);
    r->colorPlanes[PLANE_ALLOBJECTS].rendering = 7;
    for (DWORD item : {167u, 170u, 179u}) EXPECT_EQ(DDIGetDWord(r.p, item), 7);
    EXPECT_EQ(DDIGetDWord(r.p, 180), 1);
    EXPECT_EQ(DDIGetDWord(r.p, 29), 2);
    EXPECT_EQ(DDIGetDWord(r.p, 108), 2);
    EXPECT_EQ(DDIGetDWord(r.p, 181), 2);
}

// A description without mono halftones still takes the built-in one.
TEST_F(SettingsTest, BuiltInHalftone) {
    attach([](ModelConfig& m) { m.words(SECT_HT_ID, {}); });
    r->emulation = 0x0004;
    EXPECT_EQ(DDISetDWord(r.p, 107, 0), 1);
    EXPECT_EQ(DDISetDWord(r.p, 107, 1), 0);
}

// Printer or driver dithering: a kind the description does not offer is not
// chosen, and the request still succeeds.
TEST_F(SettingsTest, MonoDither) {
    attach([](ModelConfig& m) { m.cfg->flags = CFGF_DRIVERDITHER | CFGF_DEFAULTPRINTERDITHER; });
    EXPECT_EQ(DDIGetDWord(r.p, 104), 0);
    EXPECT_EQ(DDIGetDWord(r.p, 105), 1);
    EXPECT_EQ(DDISetDWord(r.p, 106, 1), 1);
    EXPECT_EQ(DDIGetDWord(r.p, 106), 0);
    r->layoutFlags = LAYOUTF_MONODITHER;
    EXPECT_EQ(DDISetDWord(r.p, 106, 0), 1);
    EXPECT_EQ(DDIGetDWord(r.p, 106), 0);
    EXPECT_EQ(DDISetDWord(r.p, 106, 2), 0);
}

TEST_F(SettingsTest, MonoDitherOptions) {
    attach();
    EXPECT_EQ(DDIGetDWord(r.p, 104), 2);
    EXPECT_EQ(DDISetDWord(r.p, 106, 1), 1);
    EXPECT_EQ(DDIGetDWord(r.p, 106), 1);
}

// Font mapping and TrueType download: a listed id, or -1 / 0 as the setters
// give them.
TEST_F(SettingsTest, FontsAndDownloadMethods) {
    EXPECT_EQ(DDISetDWord(r.p, 42, 2), 1);  // no list to check against
    attach();
    EXPECT_EQ(DDISetDWord(r.p, 42, 1), 1);
    EXPECT_EQ(DDISetDWord(r.p, 42, 2), 0);  // not listed
    EXPECT_EQ(DDIGetDWord(r.p, 42), 1);
    EXPECT_EQ(DDIGetDWord(r.p, 114), 1);
    EXPECT_EQ(DDISetDWord(r.p, 114, 0), 1);
    EXPECT_EQ(r->fontMapping, 0);
    EXPECT_EQ(DDISetDWord(r.p, 114, 2), 0);
    r->fontMapping = 4;
    EXPECT_EQ(DDIGetDWord(r.p, 114), -1);
    EXPECT_EQ(DDISetDWord(r.p, 47, 1), 1);
    EXPECT_EQ(r->ttDownloadMethod, 1);
    EXPECT_EQ(DDISetDWord(r.p, 47, 2), -1);
    EXPECT_EQ(DDIGetDWord(r.p, 47), 1);
}

TEST_F(SettingsTest, DownloadMethodNotListed) {
    attach([](ModelConfig& m) {
        m.wide(SECT_DLMETHOD_DISPLAY, {u"Bitmap"});
        m.words(SECT_DLMETHOD_ID, {TTDL_BITMAP});
    });
    EXPECT_EQ(DDISetDWord(r.p, 47, 1), 0);
    EXPECT_EQ(DDISetDWord(r.p, 47, 0), 1);
    EXPECT_EQ(DDISetDWord(r.p, 47, 2), -1);
    EXPECT_EQ(r->ttDownloadMethod, 0);
}

// The printer-resident fonts flag lives in the configuration: every record
// of the model sees a change.
TEST_F(SettingsTest, HideRomFontsIsTheConfigurationsFlag) {
    attach([](ModelConfig& m) { m.cfg->languageId = 7; });
    Rec other;
    ASSERT_TRUE(RetrieveDeviceInfo(other.p, 0));
    EXPECT_EQ(DDIGetDWord(r.p, 85), 0);
    EXPECT_EQ(DDISetDWord(r.p, 85, 1), 1);
    EXPECT_EQ(DDIGetDWord(other.p, 85), 1);
    EXPECT_EQ(DDISetDWord(r.p, 85, 2), 0);
    EXPECT_EQ(DDISetDWord(other.p, 85, 0), 1);
    EXPECT_EQ(DDIGetDWord(r.p, 85), 0);
    EXPECT_EQ(DDIGetDWord(r.p, 69), 7);
    EXPECT_EQ(r->layoutFlags, 0u);
}
