// Colour correction per object type: the plane record each type uses, the
// dither it selects on monochrome devices, the colour set-up sent once per
// type and page on colour devices, and the grayscale answer.
#include "shared/imaging/colorcc.h"

#include <gtest/gtest.h>

#include "config/cfgbuilder.h"
#include "shared/imaging/halftone.h"
#include "rendertest.h"
#include "xlreader.h"

namespace {

// A device with a configuration attached to its DEVMODE; colour maps when
// invocation texts are given.
class CcDevice {
public:
    // Builds the configuration sections first, then attaches them to the DEVMODE, then makes the
    // dither list from it. grayFlags needs one entry per invocation text, or none at all for "no
    // map is gray".
    explicit CcDevice(bool color, const std::vector<std::u16string>& invocations = {},
                      const std::vector<WORD>& grayFlags = {})
        : dev(color) {
        std::vector<WORD> ids;
        std::vector<std::u16string> names;
        // Eight dithers with ids 0 to 7 in order, so a list index equals its id and index 8 is the
        // first one out of range.
        for (WORD i = 0; i < 8; i++) {
            ids.push_back(i);
            names.push_back(u"H" + std::u16string(1, u'0' + i));
        }
        cfg.wide(SECT_HT_DISPLAY, names);
        cfg.words(SECT_HT_ID, ids);
        // Without invocation texts the colour map sections are left out altogether, which is how
        // the tests get a device that has no colour maps.
        if (!invocations.empty()) {
            std::vector<std::u16string> maps;
            for (size_t i = 0; i < invocations.size(); i++) maps.push_back(u"Map" + std::u16string(1, u'A' + i));
            cfg.wide(SECT_CMAP_NAME, maps);
            cfg.wide(SECT_CMAP_DISPLAY, maps);
            cfg.wide(SECT_CMAP_INVOKE, invocations);
            cfg.words(SECT_CMAP_GRAY, grayFlags.empty() ? std::vector<WORD>(invocations.size(), 0) : grayFlags);
        }
        dev.dm()->hCfgInfo = cfg.h;
        // DRVHT_CreateDithers finds the configuration through the DEVMODE, so hCfgInfo has to be
        // set before this call.
        dev->dithers = DRVHT_CreateDithers(dev.dm());
    }
    // The list is deleted here because the destructor body runs before the members dev and cfg are
    // destroyed.
    ~CcDevice() { dev->dithers = DRVHT_DeleteDithers(dev->dithers); }

    DRVCOLORPLANE& plane(int i) { return dev.dm()->colorPlanes[i]; }
    LONG currentDither() { return static_cast<DITHERLIST*>(XL_Block(dev->dithers))->current; }

    CfgBuilder cfg;
    TestDev dev;
};

TEST(ColourCorrection, EachObjectTypeSelectsItsPlanesDither) {
    CcDevice d(false);
    ASSERT_TRUE(d.dev->dithers);
    d.dev.dm()->ccMode = CCMODE_CORRECTION;
    // The four records name four different dithers, so the current index tells which record was
    // used. A 5 in the per-type part would mean the all-objects record was taken by mistake.
    d.plane(PLANE_ALLOBJECTS).rendering = 5;
    d.plane(PLANE_0).rendering = 0;
    d.plane(PLANE_1).rendering = 2;
    d.plane(PLANE_2).rendering = 7;
    // Neighbouring steps expect different dithers, so a call that leaves the selection alone
    // cannot pass. Types 1, 6 and 7 share the graphics record, type 8 shares that of the deeper
    // images, and 1-bit images go with text.
    struct Step {
        WORD type;
        LONG dither;
    } steps[] = {
        {CCOBJ_GRAPHICS, 2},
        {CCOBJ_TEXT, 0},
        {CCOBJ_IMAGE8, 7},
        {CCOBJ_IMAGE1, 0},
        {1, 2},
        {CCOBJ_IMAGE24, 7},
        {6, 2},
        {CCOBJ_IMAGE4, 7},
        {7, 2},
        {8, 7},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(DRVCC_SetObjectType(d.dev.get(), s.type)) << s.type;
        EXPECT_EQ(d.dev->objectType, s.type);
        EXPECT_EQ(d.currentDither(), s.dither) << "type " << s.type;
    }
    // Mode 0 (or any mode but 1): the all-objects record for every type.
    for (WORD mode : {0, 2}) {
        d.dev.dm()->ccMode = mode;
        for (WORD type : {0, 3, 6, 8, 9}) {
            // Forgets the last type, because a repeated type returns early without selecting a
            // dither.
            d.dev->objectType = CCOBJ_NONE;
            EXPECT_TRUE(DRVCC_SetObjectType(d.dev.get(), type));
            EXPECT_EQ(d.currentDither(), 5) << "mode " << mode << " type " << type;
        }
    }
    // Monochrome devices send nothing for colour.
    EXPECT_EQ(d.dev.take(), "");
}

TEST(ColourCorrection, AnUnknownHalftoneKeepsTheTypeUnrecorded) {
    CcDevice d(false);
    d.dev.dm()->ccMode = CCMODE_CORRECTION;
    d.plane(PLANE_0).rendering = 3;
    d.plane(PLANE_2).rendering = 8;  // the list has 8 dithers
    ASSERT_TRUE(DRVCC_SetObjectType(d.dev.get(), CCOBJ_TEXT));
    // Sets all the flags, so the check below sees exactly which ones the call clears.
    d.dev->validFlags = 0xFFFFFFFFu;
    EXPECT_FALSE(DRVCC_SetObjectType(d.dev.get(), CCOBJ_IMAGE8));
    // The failed call leaves the type and the dither as they were for text, so the two still
    // agree. The flags are cleared all the same.
    EXPECT_EQ(d.dev->objectType, CCOBJ_TEXT);
    EXPECT_EQ(d.currentDither(), 3);
    // The cached colours are sent again after any change of type.
    EXPECT_EQ(d.dev->validFlags, 0xFFFFFFFFu & ~0x900Au);
    // The same type again does nothing at all.
    d.dev->validFlags = 0xFFFFFFFFu;
    EXPECT_TRUE(DRVCC_SetObjectType(d.dev.get(), CCOBJ_TEXT));
    EXPECT_EQ(d.dev->validFlags, 0xFFFFFFFFu);
    // Type 10 is refused, in contrast to 9, which the test above accepts in modes 0 and 2.
    EXPECT_FALSE(DRVCC_SetObjectType(d.dev.get(), 10));
    EXPECT_FALSE(DRVCC_SetObjectType(nullptr, 0));
}

TEST(ColourCorrection, ColourSetUpIsSentOncePerTypeAndPage) {
    CcDevice d(true, {u"1", u"255", u"3"});
    // Selects the third map, whose invocation text "3" must come out as the value of attribute 120
    // below.
    d.plane(PLANE_ALLOBJECTS).colorMap = 2;
    // The third call goes back to a type already set up on this page and must add nothing to the
    // stream.
    for (WORD type : {CCOBJ_TEXT, CCOBJ_IMAGE24, CCOBJ_TEXT}) EXPECT_TRUE(DRVCC_SetObjectType(d.dev.get(), type));
    XLStream s = XL_Parse(d.dev.take(), true);
    ASSERT_TRUE(s.errors.empty()) << s.errors[0];
    // The colour space is sent once for the page, then a halftone method and a treatment for each
    // of the two types. Three calls thus make five operators, not seven.
    EXPECT_EQ(s.opNames(), "SetColorSpace SetHalftoneMethod SetColorTreatment SetHalftoneMethod SetColorTreatment");
    EXPECT_EQ(s.items[0].num(3), 2);   // RGB
    EXPECT_EQ(s.items[1].num(33), 0);  // DeviceMatrix
    EXPECT_EQ(s.items[2].num(120), 3);
    EXPECT_EQ(d.dev->colorMapping, 0);
    EXPECT_EQ(d.dev->paletteBits, 2);
    EXPECT_EQ(d.dev->colorDepth, 2);
    // The set-up is remembered per type: text has been done, while 1-bit images were not used on
    // this page.
    EXPECT_EQ(PDL_PalInitialized(d.dev.get(), CCOBJ_TEXT), 1);
    EXPECT_EQ(PDL_PalInitialized(d.dev.get(), CCOBJ_IMAGE1), 0);
    // A new page sends the set-up again.
    d.dev.startPage();
    // Text was also the last type before the new page, so the early return for an unchanged type
    // must not apply here.
    EXPECT_TRUE(DRVCC_SetObjectType(d.dev.get(), CCOBJ_TEXT));
    EXPECT_EQ(XL_Parse(d.dev.take(), true).opNames(), "SetColorSpace SetHalftoneMethod SetColorTreatment");
}

TEST(ColourCorrection, ColourMapsAndTheirAbsence) {
    struct Case {
        const char* what;
        std::vector<std::u16string> invocations;
        WORD ccMode;
        // Index of a colour map when there are invocation texts, otherwise a correction type,
        // where 8 and above behave like treatment 255.
        BYTE colorMap;
        WORD type;
        std::string ops;
        // The 1-bit image type expects 0 bits and the deeper types 2. Both values are 100 for
        // treatment 255 and for correction type 8.
        int mapping, bits;  // colorMapping and paletteBits afterwards
    } cases[] = {
        {"treatment 255 sends none", {u"1", u"255"}, 0, 1, CCOBJ_TEXT, "SetColorSpace SetHalftoneMethod", 100, 100},
        {"a 1-bit image", {u"1", u"7"}, 0, 1, CCOBJ_IMAGE1, "SetColorSpace SetHalftoneMethod SetColorTreatment", 0, 0},
        {"no colour maps", {}, 0, 4, CCOBJ_IMAGE8, "SetColorSpace SetHalftoneMethod", 0, 2},
        {"no colour maps, type 3", {}, 0, 7, CCOBJ_IMAGE1, "SetColorSpace SetHalftoneMethod", 0, 0},
        {"no colour maps, type 8 and above", {}, 0, 8, CCOBJ_IMAGE8, "SetColorSpace SetHalftoneMethod", 100, 100},
        {"no record for type 6", {u"1"}, 0, 0, 6, "SetColorSpace", 0, 2},
        {"no record for type 8 per object", {u"1"}, 1, 0, 8, "SetColorSpace", 0, 2},
    };
    for (const Case& c : cases) {
        // A new device for each row, so each one starts with nothing sent and its list begins with
        // SetColorSpace.
        CcDevice d(true, c.invocations);
        d.dev.dm()->ccMode = c.ccMode;
        // The four records get the same value, so a row's result does not hinge on which one is
        // looked up. In the last two rows no record is found at all, though a monochrome device
        // does choose a dither for those types.
        for (int p = 0; p < 4; p++) d.plane(p).colorMap = c.colorMap;
        EXPECT_TRUE(DRVCC_SetObjectType(d.dev.get(), c.type)) << c.what;
        EXPECT_EQ(XL_Parse(d.dev.take(), true).opNames(), c.ops) << c.what;
        EXPECT_EQ(d.dev->colorMapping, c.mapping) << c.what;
        EXPECT_EQ(d.dev->paletteBits, c.bits) << c.what;
        EXPECT_EQ(d.dev->colorDepth, c.bits) << c.what;
    }
}

TEST(ColourCorrection, TheGrayscaleAnswer) {
    struct Case {
        const char* what;
        bool maps;
        WORD mode;
        // Mode 0 looks at the first value alone, and mode 1 at the other three, which must all be
        // gray. The unused values are set to the opposite in several rows so that a wrong lookup
        // changes the answer.
        BYTE all, p0, p1, p2;  // colour map (or correction type) of each record
        // Mode 2 does not follow the records: it is gray without maps although no record holds 4,
        // and not gray with maps although each record selects the gray map.
        BOOL gray;
    } cases[] = {
        {"correction type 4 for all", false, 0, 4, 0, 0, 0, TRUE},
        {"correction type 3 for all", false, 0, 3, 4, 4, 4, FALSE},
        {"type 4 per object", false, 1, 0, 4, 4, 4, TRUE},
        {"one object not gray", false, 1, 4, 4, 1, 4, FALSE},
        {"another mode", false, 2, 0, 0, 0, 0, TRUE},
        {"the gray map for all", true, 0, 1, 0, 0, 0, TRUE},
        {"a colour map for all", true, 0, 0, 1, 1, 1, FALSE},
        {"gray maps per object", true, 1, 0, 1, 1, 1, TRUE},
        {"one colour map per object", true, 1, 1, 1, 2, 1, FALSE},
        {"another mode with maps", true, 2, 1, 1, 1, 1, FALSE},
    };
    for (const Case& c : cases) {
        // The flags {0, 1, 0} make map 1 the gray one. They have no effect in the rows without
        // maps, since the constructor then adds no map sections.
        CcDevice d(true, c.maps ? std::vector<std::u16string>{u"0", u"1", u"2"} : std::vector<std::u16string>{},
                   {0, 1, 0});
        DRVDEVMODE* dm = d.dev.dm();
        dm->ccMode = c.mode;
        BYTE values[4] = {c.all, c.p0, c.p1, c.p2};
        for (int p = 0; p < 4; p++) dm->colorPlanes[p].colorMap = values[p];
        EXPECT_EQ(DRVCC_AllObjectsGrayscale(dm), c.gray) << c.what;
    }
    EXPECT_FALSE(DRVCC_AllObjectsGrayscale(nullptr));
    DRVDEVMODE detached{};
    // Type 4 in mode 0 would count as gray on a device with a configuration. Without one the
    // answer is FALSE.
    detached.colorPlanes[0].colorMap = 4;
    EXPECT_FALSE(DRVCC_AllObjectsGrayscale(&detached));
}

TEST(ColourCorrection, SmallEntries) {
    CcDevice d(false);
    // A non-zero mark, so that the reset has something to clear.
    d.dev->paletteInit[4] = 1;
    EXPECT_TRUE(DRVCC_Reset(d.dev.get()));
    EXPECT_EQ(d.dev->paletteInit[4], 0);
    EXPECT_FALSE(DRVCC_Reset(nullptr));
    EXPECT_TRUE(DRVCC_Initialize(d.dev.get()));
    EXPECT_FALSE(DRVCC_Initialize(nullptr));
    // The printer's dither matrix: the 8 x 8 one as 64 bytes.
    EXPECT_TRUE(PDL_SelectDither(d.dev.get(), 7));
    XLStream s = XL_Parse(d.dev.take(), true);
    ASSERT_EQ(s.opNames(), "SetHalftoneMethod");
    EXPECT_EQ(s.items[0].num(34), 0);
    EXPECT_EQ(s.items[0].attr(50)->value.v, (std::vector<double>{8, 8}));
    EXPECT_EQ(s.items[0].num(51), 2);
    ASSERT_TRUE(s.items[0].hasData);
    // The matrix goes out in its stored order, row by row, without inversion or scaling.
    EXPECT_EQ(s.items[0].data, std::string((const char*)DITHER_NRQ_Default64, 64));
}

}  // namespace
