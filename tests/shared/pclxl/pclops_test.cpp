// The operator wrappers: their bytes, and the caches that skip an operator
// while its value is current on the page.
#include <gtest/gtest.h>

#include <functional>

#include "rendertest.h"
#include "xlreader.h"

namespace {

// Calls the PCL XL operator wrappers on a test device and compares the bytes they leave in its
// output. take() hands back what was written since the previous take(), so the order of calls and
// takes decides which bytes a check sees. The byte table gives every row a fresh device to keep
// the rows apart. The cache tests instead repeat calls on one device, because the remembered
// values live in the PDEV. startPage() and PCL6InitializePageGS() drop those values, after which a
// repeated call has to write again unless it asks for a default.
TEST(XLOperators, WriteTheirAttributesThenTheOperator) {
    // 300 does not fit in a byte, so the whole dash array is sent as 16-bit words under tag 0xC9
    // and the 5 becomes 05 00.
    const WORD dashes[] = {5, 300};
    const WORD pairs[] = {1, 2, 3, 4};
    // 256 forces words where the pairs above go out as bytes. The byte just before the data tells
    // them apart, 0 for bytes and 2 for words. Both embedded blocks are 12 long: 8 bytes of start
    // point, count and flags, then 4 bytes of data.
    const WORD widePairs[] = {1, 256};
    CHARINFO ci[2] = {};
    // Character codes are sent as words even when they fit in a byte: the single-character row
    // expects 41 00 for this code. The X spacings 20 and 30, in contrast, shrink to a byte array.
    ci[0].code = 0x41;
    ci[1].code = 0x142;
    const LONG dx[] = {20, 30};
    // One coordinate above 255 widens the whole box: 300 turns all four into signed words under
    // tag 0xE3, while the clip rectangle 0, 0, 10, 20 stays in bytes under 0xE0.
    const RECTL box = {1, 2, 300, 4};
    // The width is chosen for each point separately. In the arc row p0 is sent as two bytes under
    // 0xD0, and p1 as signed words under 0xD3 because of its -7, which becomes F9 FF.
    const POINTL p0 = {5, 6}, p1 = {-7, 8};
    struct Case {
        const char* what;
        std::function<void(PDEV*)> write;
        // An attribute reads as type tag, value, 0xF8 and attribute id, with values low byte
        // first, and the operator byte follows the attributes. SetPenWidth 300 is thus C1 2C 01,
        // F8 4B, 7A.
        std::string bytes;
    } cases[] = {
        {"SetCursor bytes", [](PDEV* p) { PCLSetCursor(p, 10, 20); }, B({0xD0, 0x0A, 0x14, 0xF8, 0x4C, 0x6B})},
        {"SetCursor signed", [](PDEV* p) { PCLSetCursor(p, -1, 20); },
         B({0xD3, 0xFF, 0xFF, 0x14, 0x00, 0xF8, 0x4C, 0x6B})},
        {"SetPenWidth 300", [](PDEV* p) { PCLSetPenWidth(p, 300); }, B({0xC1, 0x2C, 0x01, 0xF8, 0x4B, 0x7A})},
        {"SetPenWidth 3", [](PDEV* p) { PCLSetPenWidth(p, 3); }, B({0xC0, 0x03, 0xF8, 0x4B, 0x7A})},
        {"ReadChar", [](PDEV* p) { PCLReadChar(p, 65, 70000); },
         B({0xC0, 0x41, 0xF8, 0xA2, 0xC2, 0x70, 0x11, 0x01, 0x00, 0xF8, 0xA3, 0x53})},
        {"ReadChar small", [](PDEV* p) { PCLReadChar(p, 300, 12); },
         B({0xC1, 0x2C, 0x01, 0xF8, 0xA2, 0xC1, 0x0C, 0x00, 0xF8, 0xA3, 0x53})},
        {"BeginSession", [](PDEV* p) { PCLBeginSession(p, 600, 600, 0, 3); },
         B({0xD1, 0x58, 0x02, 0x58, 0x02, 0xF8, 0x89, 0xC0, 0x00, 0xF8, 0x86, 0xC0, 0x03, 0xF8, 0x8F, 0x41})},
        {"OpenDataSource", [](PDEV* p) { PCLOpenDataSource(p, 0, 1); },
         B({0xC0, 0x00, 0xF8, 0x88, 0xC0, 0x01, 0xF8, 0x82, 0x48})},
        {"BeginPage simplex", [](PDEV* p) { PCLBeginPage_SIMPLEX(p, nullptr, 1); },
         B({0xC0, 0x01, 0xF8, 0x28, 0xC0, 0x00, 0xF8, 0x34, 0x43})},
        {"BeginPage duplex", [](PDEV* p) { PCLBeginPage(p, nullptr, 0, 1); },
         B({0xC0, 0x00, 0xF8, 0x28, 0xC0, 0x01, 0xF8, 0x35, 0x43})},
        {"EndPage", [](PDEV* p) { PCLEndPage(p, 2); }, B({0xC1, 0x02, 0x00, 0xF8, 0x31, 0x44})},
        {"SolidLine", [](PDEV* p) { PCLSetLineDash(p, nullptr, 0, 0, TRUE); }, B({0xC0, 0x00, 0xF8, 0x4E, 0x70})},
        {"LineDash", [&](PDEV* p) { PCLSetLineDash(p, dashes, 2, 7, FALSE); },
         B({0xC9, 0xC0, 0x02, 0x05, 0x00, 0x2C, 0x01, 0xF8, 0x4A, 0xC0, 0x07, 0xF8, 0x43, 0x70})},
        {"ROP", [](PDEV* p) { PCLSetROP(p, 0xF0); }, B({0xC0, 0xF0, 0xF8, 0x2C, 0x7B})},
        {"PaintTxMode", [](PDEV* p) { PCLSetPaintTxMode(p, 1); }, B({0xC0, 0x01, 0xF8, 0x2D, 0x78})},
        {"SourceTxMode", [](PDEV* p) { PCLSetSourceTxMode(p, 0); }, B({0xC0, 0x00, 0xF8, 0x2D, 0x7C})},
        {"ClipRectangle", [](PDEV* p) { PCLSetClipRectangle(p, 0, 0, 10, 20, 0); },
         B({0xE0, 0, 0, 10, 20, 0xF8, 0x42, 0xC0, 0x00, 0xF8, 0x53, 0x68})},
        {"Rectangle signed", [&](PDEV* p) { PCLRectangle(p, &box); },
         B({0xE3, 1, 0, 2, 0, 0x2C, 0x01, 4, 0, 0xF8, 0x42, 0xA0})},
        {"ArcPath", [&](PDEV* p) { PCLArcPath(p, &box, &p0, &p1, 1); },
         B({0xE3, 1, 0, 2, 0, 0x2C, 0x01, 4, 0, 0xF8, 0x42, 0xD0, 5, 6, 0xF8, 0x4F, 0xD3, 0xF9, 0xFF, 8, 0,
            0xF8, 0x45, 0xC0, 1, 0xF8, 0x41, 0x91})},
        {"PageScale", [](PDEV* p) { PCLSetPageScale(p, 1.0f, 1.0f); },
         B({0xD5, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0xF8, 0x2B, 0x77})},
        {"PageRotation", [](PDEV* p) { PCLSetPageRotation(p, -90); }, B({0xC3, 0xA6, 0xFF, 0xF8, 0x29, 0x76})},
        {"PageOrigin", [](PDEV* p) { PCL6_SetPageOrigin(p, 300, 5); },
         B({0xD3, 0x2C, 0x01, 0x05, 0x00, 0xF8, 0x2A, 0x75})},
        {"Text with X spacing", [&](PDEV* p) { PCLText_X(p, ci, 2, dx); },
         B({0xC9, 0xC0, 0x02, 0x41, 0x00, 0x42, 0x01, 0xF8, 0xAB, 0xC8, 0xC0, 0x02, 20, 30, 0xF8, 0xAF, 0xA8})},
        {"one Text", [&](PDEV* p) { PCLText(p, ci); }, B({0xC9, 0xC0, 0x01, 0x41, 0x00, 0xF8, 0xAB, 0xA8})},
        {"SetFont", [](PDEV* p) { PCLSetFont(p, (const BYTE*)"F", 1, 2.0f, 629); },
         B({0xC8, 0xC0, 0x01, 'F', 0xF8, 0xA8, 0xC5, 0, 0, 0, 0x40, 0xF8, 0xA6, 0xC1, 0x75, 0x02, 0xF8, 0xAA, 0x6F})},
        {"ScanLineRel bytes", [&](PDEV* p) { PCLScanLineRel(p, 10, 20, pairs, 2); },
         B({0xB9, 0xFB, 12, 3, 10, 0, 20, 0, 2, 0, 0, 1, 2, 3, 4})},
        {"ScanLineRel words", [&](PDEV* p) { PCLScanLineRel(p, 10, 20, widePairs, 1); },
         B({0xB9, 0xFB, 12, 3, 10, 0, 20, 0, 1, 0, 2, 1, 0, 0, 1})},
        {"ReadImage pad 1", [](PDEV* p) { PCLReadImage(p, 0, 8, 1, 1); },
         B({0xC1, 0, 0, 0xF8, 0x6D, 0xC1, 8, 0, 0xF8, 0x63, 0xC0, 1, 0xF8, 0x65, 0xC0, 1, 0xF8, 0x6E, 0xB1})},
        {"ReadRastPattern", [](PDEV* p) { PCLReadRastPattern(p, 0, 16, 0); },
         B({0xC1, 0, 0, 0xF8, 0x6D, 0xC1, 16, 0, 0xF8, 0x63, 0xC0, 0, 0xF8, 0x65, 0xB4})},
        {"SetCharAttributes", [](PDEV* p) { PCLSetAttributes(p, 0x101); }, B({0xC3, 1, 0, 0xF8, 0xAD, 0x56})},
        {"NullPen", [](PDEV* p) { PCLSetNullPen(p); }, B({0xC0, 0, 0xF8, 0x05, 0x79})},
        {"ColorBrush", [](PDEV* p) { PCLSetColorBrush(p, 1, 2, 3); },
         B({0xC8, 0xC0, 0x03, 1, 2, 3, 0xF8, 0x0B, 0x63})},
        {"PatternPen", [](PDEV* p) { PCLSetPatternPen(p, 2); }, B({0xC3, 1, 0, 0xF8, 0x08, 0x79})},
        {"PatternBrush", [](PDEV* p) { PCLSetPatternBrush(p, 2); }, B({0xC3, 2, 0, 0xF8, 0x08, 0x63})},
        {"NewPath and PaintPath write nothing", [](PDEV* p) { PCLNewPath(p), PCLPaintPath(p); }, ""},
    };
    for (const Case& c : cases) {
        // A new device per row, so that a value remembered from an earlier row cannot suppress the
        // operator under test.
        TestDev dev;
        c.write(dev.get());
        EXPECT_EQ(Hex(dev.take()), Hex(c.bytes)) << c.what;
    }
}

TEST(XLOperators, OneBitPaletteIsNotRepeatedWhileCurrent) {
    TestDev dev;
    // The colour space, the entry size and the six palette bytes travel in one SetColorSpace
    // operator, so a changed palette means that the whole operator is sent again.
    EXPECT_TRUE(SetOneBitPalette(dev.get(), 0x000000, 0xFFFFFF, 2));
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC0, 0x02, 0xF8, 0x03, 0xC0, 0x02, 0xF8, 0x02, 0xC8, 0xC0, 0x06, 0x00, 0x00,
                                       0x00, 0xFF, 0xFF, 0xFF, 0xF8, 0x06, 0x6A})));
    // A skipped call still reports success; callers cannot tell from the result whether bytes were
    // written.
    EXPECT_TRUE(SetOneBitPalette(dev.get(), 0x000000, 0xFFFFFF, 2));
    EXPECT_EQ(dev.take(), "");
    EXPECT_EQ(dev->paletteKind, 3);
    EXPECT_EQ(dev->colorMapping, 1);
    // Another colour, or gray, makes a new palette; gray sends one byte each.
    SetOneBitPalette(dev.get(), 0x203040, 0xFFFFFF, 2);
    // Offset 11 skips two 4-byte attributes and the 3-byte array head C8 C0 06. Colours are sent
    // from the low byte up, so 0x203040 appears as 40 30 20.
    EXPECT_EQ(Hex(dev.take().substr(11, 6)), Hex(B({0x40, 0x30, 0x20, 0xFF, 0xFF, 0xFF})));
    // With colour space 1 the array holds one byte per entry, 80 and 10, instead of three.
    SetOneBitPalette(dev.get(), 0x80, 0x10, 1);
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC0, 0x01, 0xF8, 0x03, 0xC0, 0x02, 0xF8, 0x02, 0xC8, 0xC0, 0x02, 0x80, 0x10,
                                       0xF8, 0x06, 0x6A})));
    // A full palette replaces the two-entry one.
    const BYTE pal[2] = {0xFF, 0};
    PCLSetPalette(dev.get(), 1, 8, pal, 2);
    // Drops the full palette's own bytes, so that the last check sees only what the next call
    // writes.
    dev.take();
    // The same arguments as the last two-entry palette. They must not be skipped, because
    // PCLSetPalette has replaced that palette in between.
    SetOneBitPalette(dev.get(), 0x80, 0x10, 1);
    EXPECT_NE(dev.take(), "");
}

TEST(XLOperators, ColorSpaceIsCachedUntilThePageStateIsReset) {
    TestDev dev;
    // Zeroes make the later 100s meaningful: they can only come from PCLSetColorSpace, not from
    // the device's starting state.
    dev->colorMapping = dev->paletteBits = dev->colorDepth = 0;
    EXPECT_TRUE(PCLSetColorSpace(dev.get(), 2));
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC0, 0x02, 0xF8, 0x03, 0x6A})));
    EXPECT_EQ(dev->colorMapping, 100);  // the palette state is gone with it
    EXPECT_EQ(dev->paletteBits, 100);
    EXPECT_EQ(dev->colorDepth, 100);
    EXPECT_TRUE(PCLSetColorSpace(dev.get(), 2));
    // The skip rests on colorSpace alone, since the palette fields were just set to 100 and do not
    // force a resend.
    EXPECT_EQ(dev.take(), "");
    // Forgets the colour space without writing anything itself: the take below holds just the five
    // bytes of the repeated operator.
    PCL6InitializePageGS(dev.get());
    PCLSetColorSpace(dev.get(), 2);
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC0, 0x02, 0xF8, 0x03, 0x6A})));
}

TEST(XLOperators, CharacterAttributesSkipEqualValues) {
    TestDev dev;
    PCLSetCharScale(dev.get(), 1.0f, 1.0f);  // the reset value
    PCLSetCharBoldValue(dev.get(), 0.0f);
    // Both values equal what a fresh device already holds as current, so the first call of a page
    // is skipped too when it asks for a default.
    EXPECT_EQ(dev.take(), "");
    PCLSetCharShear(dev.get(), 0.0f, 0.5f);  // one component differs: both go
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xD5, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0xF8, 0xA5, 0x66})));
    // The repeated shear adds nothing, which the next take proves: it holds only the angle, 90 as
    // the signed word 5A 00.
    PCLSetCharShear(dev.get(), 0.0f, 0.5f);
    PCLSetCharAngle(dev.get(), 90);
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC3, 0x5A, 0x00, 0xF8, 0xA1, 0x64})));
    PCLSetCharAngle(dev.get(), 90);
    EXPECT_EQ(dev.take(), "");
    dev.startPage();  // clears the validity word
    // The angle is sent again although the number has not changed. Equality alone is not enough
    // for a skip; the stored angle must also have been set on the current page.
    PCLSetCharAngle(dev.get(), 90);
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC3, 0x5A, 0x00, 0xF8, 0xA1, 0x64})));
}

// BeginPage resets the printer's scale, shear and boldness: the values a
// page sets are sent on that page even when the previous page ended with
// the same ones, and the printer's defaults need not be sent.
TEST(XLOperators, CharacterAttributesAreSentAgainOnANewPage) {
    TestDev dev;
    // Sets the three attributes in a fixed order and returns everything they wrote, so the result
    // can be compared with one string. Changing the order here means changing it in the expected
    // bytes as well.
    auto set = [&](FLOAT scale, FLOAT shear, FLOAT bold) {
        PCLSetCharScale(dev.get(), scale, scale);
        PCLSetCharShear(dev.get(), shear, 0.0f);
        PCLSetCharBoldValue(dev.get(), bold);
        return dev.take();
    };
    // Reals are IEEE single precision, low byte first: 2.0 is 0x40000000 and ends in 40, 0.5 ends
    // in 3F, and 0.25 is 0x3E800000, written 00 00 80 3E.
    const std::string sent = B({0xD5, 0, 0, 0, 0x40, 0, 0, 0, 0x40, 0xF8, 0xA4, 0x65,   // CharScale 2, 2
                                0xD5, 0, 0, 0, 0x3F, 0, 0, 0, 0, 0xF8, 0xA5, 0x66,      // CharShear 0.5, 0
                                0xC5, 0, 0, 0x80, 0x3E, 0xF8, 0xB1, 0x7D});           // CharBoldValue 0.25
    EXPECT_EQ(Hex(set(2.0f, 0.5f, 0.25f)), Hex(sent));
    EXPECT_EQ(set(2.0f, 0.5f, 0.25f), "");
    dev.startPage();
    EXPECT_EQ(Hex(set(2.0f, 0.5f, 0.25f)), Hex(sent));
    dev.startPage();
    // The previous page ended with 2, 0.5 and 0.25, yet asking for the defaults writes nothing.
    // After a page start the comparison is with the printer's defaults, not with the last values
    // sent.
    EXPECT_EQ(set(1.0f, 0.0f, 0.0f), "");
}

TEST(XLOperators, FillAndClipModesAndNullSourcesAreCachedPerPage) {
    TestDev dev;
    PCLSetFillMode(dev.get(), 1);
    PCLSetFillMode(dev.get(), 1);
    PCLSetClipMode(dev.get(), 0);
    PCLSetClipMode(dev.get(), 0);
    PCLSetNullBrush(dev.get());
    PCLSetNullBrush(dev.get());
    // Six calls leave three operators of five bytes, one for each pair, in the order of the first
    // calls.
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC0, 1, 0xF8, 0x46, 0x6E, 0xC0, 0, 0xF8, 0x54, 0x7F, 0xC0, 0, 0xF8, 0x04, 0x63})));
    dev.startPage();
    PCLSetFillMode(dev.get(), 1);
    PCLSetNullBrush(dev.get());
    // Five bytes for the fill mode and five for the null brush. The clip mode is not set on this
    // page, so it adds nothing.
    EXPECT_EQ(dev.take().size(), 10u);
}

TEST(XLOperators, PageStartMarksTheCachesEmpty) {
    TestDev dev;
    // The fields are first given values that differ from their reset marks; otherwise the checks
    // below could pass without any reset having happened.
    dev->colorSpace = 2;
    dev->brushSource = dev->penSource = 0;
    dev->brushColor = dev->penColor = 0x123456;
    dev->patternId = 7;
    dev->objectType = 3;
    dev->devFontNumber = 4;
    for (LONG& f : dev->paletteInit) f = 1;
    // A real block, so the reset meets a live dash handle. Afterwards the field must be 0, so that
    // no later code uses a handle from the previous page.
    dev->dashArray = GlobalAlloc(GHND, 8);
    PCL6InitializePageGS(dev.get());
    // The empty mark differs by field: 100, 6, 0xFF, -1 or 0. Code that tests whether a value is
    // current has to use the mark of that field.
    EXPECT_EQ(dev->colorSpace, 100);
    EXPECT_EQ(dev->brushSource, 6);
    EXPECT_EQ(dev->penSource, 6);
    EXPECT_EQ(dev->brushColor, 0u);
    EXPECT_EQ(dev->paletteColors[0], 0xFFFFFFFFu);
    EXPECT_EQ(dev->fillMode, 0xFF);
    EXPECT_EQ(dev->hatchStyle, 0xFF);
    EXPECT_EQ(dev->patternId, 0);
    EXPECT_EQ(dev->objectType, 0xFF);
    EXPECT_EQ(dev->devFontNumber, -1);
    EXPECT_EQ(dev->devFontSelected, -1);
    EXPECT_EQ(dev->dashArray, 0u);
    for (LONG f : dev->paletteInit) EXPECT_EQ(f, 0);
}

TEST(XLOperators, FontNamesArePaddedToSixteenAndBounded) {
    TestDev dev;
    // The number is appended to the prefix and zeros fill up to sixteen characters: BTT and 5 make
    // four, so twelve zeros follow.
    EXPECT_STREQ(GetValidFontName(dev.get(), "BTT", 5), "BTT5000000000000");
    // The returned name is also the content of the device's buffer, and the next call overwrites
    // it. Copy a name that has to outlive another call.
    EXPECT_STREQ(dev->fontNameBuf, "BTT5000000000000");
    EXPECT_STREQ(GetValidFontName(dev.get(), "OTT", 108), "OTT1080000000000");
    // Sixteen is a minimum, not a limit. The prefix already has sixteen characters, so the 12 is
    // simply appended and the name has eighteen.
    EXPECT_STREQ(GetValidFontName(dev.get(), "WaterMarkFnt0000", 12), "WaterMarkFnt000012");
    std::string longPrefix(100, 'A');
    LPSTR name = GetValidFontName(dev.get(), longPrefix.c_str(), 1);
    // A prefix of 100 characters is cut to the buffer size less one, leaving room for the
    // terminating null.
    EXPECT_EQ(std::strlen(name), sizeof dev->fontNameBuf - 1);  // 73 characters fit
    // The overlong name must not spill into this field.
    EXPECT_EQ(dev->reserved455, 0);
}

TEST(XLOperators, EveryWrapperWritesAKnownOperator) {
    TestDev dev;
    PDEV* p = dev.get();
    const RECTL box = {0, 0, 10, 10};
    const POINTL pt = {1, 1};
    CHARINFO ci = {};
    const LONG d[] = {5};
    const BYTE name[] = "F";
    // The calls share one device and one output, so their order must match the expected list of
    // names and the operator indexes used further down.
    PCLComment(p, name, 1);
    PCLSetColorTreatment(p, 0);
    PCLSetHalftoneMethod(p, 0);
    PCLSetClipReplace(p, 0);
    PCLSetClipIntersect(p, 0);
    PCLRectanglePath(p, &box);
    PCLEllipse(p, &box);
    PCLEllipsePath(p, &box);
    PCLChordPath(p, &box, &pt, &pt);
    PCLPiePath(p, &box, &pt, &pt);
    PCLLinePath(p, 3, 4);
    PCLLineRelPathEmbed(p, 1, 0);
    PCLBezierRelPath(p, 3, 0);
    PCLCloseSubPath(p);
    PCLText_Y(p, &ci, 1, d);
    PCLText_XY(p, &ci, 1, d, d);
    PCLRotateText(p, &ci, 1, d, d);
    PCLBeginFontHeader(p, name, 1, 0);
    PCLReadFontHeader(p, 0);
    PCLBeginChar(p, name, 1);
    PCLRemoveFont(p, name, 1);
    PCLSetGrayPen(p, 3, 1);
    // Gray and colour pens use the same operator. The second is not skipped, as its colour is a
    // different one, hence two SetPenSource entries in the list.
    PCLSetColorPen(p, 1, 2, 3);
    PCLSetGrayBrush(p, 3, 1);
    PCLBeginRastPattern(p, 8, 8, 16, 16, 2, 0);
    PCLReadRastPatternPad(p, 0, 8, 0, 2);
    PCLBeginImage(p, 8, 8, 8, 8);
    XLStream s = XL_Parse(dev.take(), true);
    // The message after << is evaluated only when the check fails, so errors[0] is not read from
    // an empty list.
    EXPECT_TRUE(s.errors.empty()) << s.errors[0];
    EXPECT_EQ(s.opNames(),
              "Comment SetColorTreatment SetHalftoneMethod SetClipReplace SetClipIntersect RectanglePath Ellipse "
              "EllipsePath ChordPath PiePath LinePath LineRelPath BezierRelPath CloseSubPath Text Text Text "
              "BeginFontHeader ReadFontHeader BeginChar RemoveFont SetPenSource SetPenSource SetBrushSource "
              "BeginRastPattern ReadRastPattern BeginImage");
    // Counting from 0, the 25th call is PCLBeginRastPattern and the 26th is PCLReadRastPatternPad.
    // A call inserted above them shifts both indexes.
    const XLItem* pattern = s.operators()[24];
    EXPECT_EQ(pattern->num(100), 100);  // ColorMapping as recorded: none sent yet
    EXPECT_EQ(pattern->num(103), 16);
    // Attribute 110 carries the pad argument 2. PCLReadRastPattern in the byte table writes no
    // such attribute.
    EXPECT_EQ(s.operators()[25]->num(110), 2);
}

}  // namespace
