// The PJL pieces, the stream header and PCL XL comments.
#include <gtest/gtest.h>

#include "rendertest.h"
#include "xlreader.h"

namespace {

// Checks the text around the PCL XL operators: the PJL lines, the stream header and the optional
// comments. The early tests compare single pieces with fixed strings. The last one writes a whole
// job in its proper order and reads it back through XL_Parse, which shows that text and binary
// operators can follow each other in one stream.
TEST(PJLPieces, FixedSequences) {
    TestDev dev;
    EXPECT_TRUE(PCL6_WriteStartJob(dev.get()));
    EXPECT_EQ(dev.take(), std::string("\x1B%-12345X@PJL\n"));
    EXPECT_TRUE(PCL6_WriteEndJob(dev.get()));
    EXPECT_EQ(dev.take(), std::string("\x1B%-12345X"));
    EXPECT_TRUE(PCL6_WritePDLGrayscaleOn(dev.get()));
    EXPECT_EQ(dev.take(), "@PJL SET RENDERMODE = GRAYSCALE\n");
    // The result is the number of characters written, newline included: 24 for 600 and 23 for -1.
    EXPECT_EQ(PCL6_WritePJLResolution(dev.get(), 600), 24);
    EXPECT_EQ(dev.take(), "@PJL SET RESOLUTION=600\n");
    EXPECT_EQ(PCL6_WritePJLResolution(dev.get(), -1), 23);
    EXPECT_EQ(dev.take(), "@PJL SET RESOLUTION=-1\n");
}

TEST(PJLPieces, ResolutionLineKeepsPendingCommandBytesInOrder) {
    TestDev dev;
    // Leaves four bytes waiting in the command buffer. The PJL line must not overtake them, so
    // they have to go out before its text.
    PCLAddBYTEAttr(dev.get(), 1, 3);
    PCL6_WritePJLResolution(dev.get(), 300);
    EXPECT_EQ(dev.take(), B({0xC0, 0x01, 0xF8, 0x03}) + "@PJL SET RESOLUTION=300\n");
}

TEST(PJLPieces, StreamHeaderNamesTheClass) {
    struct Case {
        LONG level;
        // The class is the level split into its digits for 20, 21 and 30. A level outside these,
        // such as 25, falls back to 2;0.
        const char* header;
    } cases[] = {{20, ") HP-PCL XL;2;0;"}, {21, ") HP-PCL XL;2;1;"}, {30, ") HP-PCL XL;3;0;"}, {25, ") HP-PCL XL;2;0;"}};
    for (const Case& c : cases) {
        TestDev dev;
        dev->xlClassLevel = c.level;
        EXPECT_TRUE(WriteEnterPCLXLClass(dev.get()));
        EXPECT_EQ(dev.take(), c.header) << c.level;
    }
    TestDev dev;
    EXPECT_TRUE(WriteCopyRight(dev.get()));
    std::string text = dev.take();
    // Only the length, the start and the closing newline are checked, not the wording.
    EXPECT_EQ(text.size(), 58u);
    EXPECT_EQ(text.substr(0, 8), "Comment ");
    EXPECT_EQ(text.back(), '\n');
    // The graphics library writes no job header.
    EXPECT_TRUE(WritePDLEnterPCLXL(dev.get()));
    EXPECT_TRUE(WriteDeleteWatermarkFont(dev.get()));
    EXPECT_TRUE(WriteRotateCoordSystem(dev.get()));
    EXPECT_TRUE(WritePrintDirection(dev.get()));
    EXPECT_EQ(dev.take(), "");
}

TEST(PJLPieces, CommentsOnlyWithTheCommentLevel) {
    TestDev dev;
    dev->pdlCommentLevel = 0;
    // Without a comment level the calls succeed but write nothing, so callers need no test of
    // their own.
    EXPECT_TRUE(WriteComment(dev.get(), "DrvBitBlt"));
    EXPECT_TRUE(WriteGDIFuncName(dev.get(), "DrvBitBlt"));
    EXPECT_EQ(dev.take(), "");
    dev->pdlCommentLevel = 1;
    EXPECT_TRUE(WriteComment(dev.get(), "DrvBitBlt"));
    // The length byte 09 counts the nine letters without a terminating null. Then come attribute
    // 0x81, which is 129, and the operator 0x47.
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC8, 0xC0, 0x09}) + "DrvBitBlt" + B({0xF8, 0x81, 0x47})));
    EXPECT_TRUE(WriteGDIFuncName(dev.get(), "DrvTextOut"));
    XLStream s = XL_Parse(dev.take(), true);
    ASSERT_EQ(s.opNames(), "Comment");
    EXPECT_EQ(s.items[0].attr(129)->value.bytes, "DrvTextOut");
}

TEST(PJLPieces, AJobHeaderReadsBackAsLinesHeaderAndOperators) {
    TestDev dev;
    dev->xlClassLevel = 21;
    PCL6_WriteStartJob(dev.get());
    PCL6_WritePJLResolution(dev.get(), 600);
    // The count 26 covers the text and its newline, but not the terminating null.
    DevWrite(dev.get(), "@PJL ENTER LANGUAGE=PCLXL\n", 26);
    WriteEnterPCLXLClass(dev.get());
    // Must directly follow the class text, which has no newline of its own. The two form one
    // header line, and the newline written here ends it.
    WriteCopyRight(dev.get());
    PCLBeginSession(dev.get(), 600, 600, 0, 3);
    PCLOpenDataSource(dev.get(), 0, 1);
    WriteOperator(dev.get(), XLOP_CloseDataSource);
    WriteOperator(dev.get(), XLOP_EndSession);
    PCL6_WriteEndJob(dev.get());
    XLStream s = XL_Parse(dev.take());
    EXPECT_TRUE(XL_CheckStructure(s).empty()) << XL_CheckStructure(s)[0];
    // Ten items: the opening UEL, three PJL lines, the header, four operators and the closing UEL.
    ASSERT_EQ(s.items.size(), 10u);
    EXPECT_EQ(s.items[0].kind, XLItem::UEL);
    EXPECT_EQ(s.items[1].text, "@PJL");
    EXPECT_EQ(s.items[2].text, "@PJL SET RESOLUTION=600");
    EXPECT_EQ(s.items[3].text, "@PJL ENTER LANGUAGE=PCLXL");
    EXPECT_EQ(s.items[4].kind, XLItem::HEADER);
    EXPECT_EQ(s.binding, ")");
    // Level 21 was written as 2;1 and is read back as 2.1.
    EXPECT_EQ(s.protocolClass, "2.1");
    EXPECT_EQ(s.opNames(), "BeginSession OpenDataSource CloseDataSource EndSession");
    // Item 5 is the first one after the header, BeginSession, and attribute 137 holds the
    // resolution passed to it.
    EXPECT_EQ(s.items[5].num(137), 600);
    EXPECT_EQ(s.items.back().kind, XLItem::UEL);
}

}  // namespace
