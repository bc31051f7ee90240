// The stream reader itself: a whole job reads back with its structure, and
// broken streams are reported rather than misread.
#include <gtest/gtest.h>

#include "rendertest.h"
#include "xlreader.h"

namespace {

// A one-page job with a two-strip image inside a PushGS level.
std::string job(PDEV* p, TestDev& dev, WORD secondStrip) {
    PCL6_WriteStartJob(p);
    // 26 is the text with its line feed but without the closing zero. pjlLine needs that line feed
    // to keep the stream header on a line of its own.
    DevWrite(p, "@PJL ENTER LANGUAGE=PCLXL\n", 26);
    WriteEnterPCLXLClass(p);
    WriteCopyRight(p);
    PCLBeginSession(p, 600, 600, 0, 3);
    PCLOpenDataSource(p, 0, 1);
    PCLBeginPage_SIMPLEX(p, nullptr, 0);
    WriteOperator(p, XLOP_PushGS);
    p->colorMapping = 0;
    p->colorDepth = 0;
    PCLBeginImage(p, 8, 4, 8, 4);
    PCLReadImage(p, 0, 2, 0, 4);
    // Two rows of 4 bytes make 8, and the length must match the bytes written next, or the reader
    // would take data for tokens.
    WriteEmbedHeader(p, 8);
    DevWrite(p, "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    PCLReadImage(p, 2, secondStrip, 0, 4);
    // The data shrinks along with the strip, so with secondStrip 1 the stream still parses and
    // only the row count is wrong.
    WriteEmbedHeader(p, 4u * secondStrip);
    DevWrite(p, std::string(4u * secondStrip, 'r').data(), 4 * secondStrip);
    WriteOperator(p, XLOP_EndImage);
    WriteOperator(p, XLOP_PopGS);
    PCLEndPage(p, 1);
    WriteOperator(p, XLOP_CloseDataSource);
    WriteOperator(p, XLOP_EndSession);
    PCL6_WriteEndJob(p);
    return dev.take();
}

TEST(XLReader, AWholeJobHasItsStructure) {
    TestDev dev;
    // The default mode starts in PJL, so this also covers the switch to binary at the stream
    // header.
    XLStream s = XL_Parse(job(dev.get(), dev, 2));
    std::vector<std::string> problems = XL_CheckStructure(s);
    // The message is evaluated only on failure, so problems[0] is not touched when the list is
    // empty.
    EXPECT_TRUE(problems.empty()) << problems[0];
    EXPECT_EQ(s.opNames(),
              "BeginSession OpenDataSource BeginPage PushGS BeginImage ReadImage ReadImage EndImage PopGS EndPage "
              "CloseDataSource EndSession");
    // Index 5 is the first of the two ReadImage operators, counted from BeginSession at 0. The
    // pointer leads into s, not into the temporary list.
    const XLItem* read = s.operators()[5];
    EXPECT_TRUE(read->hasData);
    EXPECT_EQ(read->data, "\x01\x02\x03\x04\x05\x06\x07\x08");
    EXPECT_EQ(s.protocolClass, "2.0");
}

TEST(XLReader, MissingRowsAndUnbalancedStateAreReported) {
    TestDev dev;
    // The strips give 2 + 1 = 3 rows of an image 4 high. The rest is balanced, so exactly one
    // problem is expected.
    XLStream s = XL_Parse(job(dev.get(), dev, 1));
    std::vector<std::string> problems = XL_CheckStructure(s);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("EndImage after 3 of 4 rows"), std::string::npos) << problems[0];

    // The depth goes 1, 0, then below 0, which is reported and reset to 0. So no PushGS level is
    // left over at the end, and three problems remain.
    WriteOperator(dev.get(), XLOP_PushGS);
    PCLBeginPage_SIMPLEX(dev.get(), nullptr, 0);
    WriteOperator(dev.get(), XLOP_PopGS);
    WriteOperator(dev.get(), XLOP_PopGS);
    PCLReadImage(dev.get(), 0, 1, 0, 4);
    // These operators have no stream header before them, so the parse must start in binary mode.
    problems = XL_CheckStructure(XL_Parse(dev.take(), true));
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_NE(problems[0].find("PopGS without PushGS"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("ReadImage outside"), std::string::npos) << problems[1];
    EXPECT_EQ(problems[2], "page not ended");
}

TEST(XLReader, ReportsWhatItCannotParse) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"unknown operator", B({0x45}), "unknown operator 0x45"},
        {"unknown data type", B({0xC6, 0x01}), "unknown data type 0xC6"},
        {"truncated value", B({0xC1, 0x01}), "truncated value"},
        {"truncated data", B({0x4B, 0xFB, 0x05, 0x01}), "truncated embedded data"},
        {"value without attribute", B({0xC0, 0x01, 0x6A}), "value without an attribute id"},
        {"attribute without value", B({0xF8, 0x03, 0x6A}), "attribute id without a value"},
        {"unknown attribute", B({0xC0, 0x01, 0xF8, 0xFE, 0x6A}), "unknown attribute 254"},
        {"data without operator", B({0xFB, 0x01, 0x00}), "embedded data without an operator"},
        {"stray byte", B({0x10}), "unexpected byte 0x10"},
        {"attributes at the end", B({0xC0, 0x01, 0xF8, 0x03}), "attributes without an operator at the end"},
        {"array length type", B({0xC8, 0xC2, 0x01, 0, 0, 0}), "array length of type 0xC2"},
    };
    for (const Case& c : cases) {
        // Only the first error is compared, so a case must bring out its own error before any
        // other.
        XLStream s = XL_Parse(c.bytes, true);
        ASSERT_FALSE(s.errors.empty()) << c.what;
        EXPECT_NE(s.errors[0].find(c.error), std::string::npos) << c.what << ": " << s.errors[0];
    }
    XLStream text = XL_Parse("hello\n@PJL X\n");
    ASSERT_EQ(text.errors.size(), 1u);
    EXPECT_NE(text.errors[0].find("unexpected text in PJL"), std::string::npos);
    // The PJL line after the bad one was still read, which shows that unexpected text does not
    // stop the parse.
    EXPECT_EQ(text.items.size(), 1u);
    // Only one of the three semicolons is there, so the header is malformed.
    XLStream header = XL_Parse(") HP-PCL XL;2\n");
    EXPECT_FALSE(header.errors.empty());
}

// The reader names operators by the protocol's codes.
TEST(XLReader, OperatorCodesAreTheProtocols) {
    struct Case {
        uint8_t op;
        const char* name;
    } cases[] = {{0x41, "BeginSession"}, {0xB9, "ScanLineRel"}, {0xBF, "PassThrough"}, {0xBA, ""}};
    // The cast makes the message show a number instead of a character. 0xBA lies in the operator
    // range but has no name.
    for (const Case& c : cases) EXPECT_EQ(XL_OperatorName(c.op), c.name) << (int)c.op;
    XLStream r = XL_Parse(B({0xBF}), true);
    EXPECT_TRUE(r.errors.empty());
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(r.items[0].name(), "PassThrough");
}

TEST(XLReader, ReadsEveryValueShape) {
    // sint32 xy, real32 box, uint32 array: forms the writer never uses.
    std::string s = B({0xD4, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0xF8, 0x4C, 0xE5, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0,
                       0, 0x40, 0x40, 0, 0, 0x80, 0x40, 0xF8, 0x42, 0xCA, 0xC1, 0x01, 0x00, 7, 0, 0, 0, 0xF9, 0x4C,
                       0x00, 0x20, 0xA0});
    // The first value is tag 0xD4 with -1 and 2, then id 0x4C. The array 0xCA has its count 1 as a
    // uint16 before the element 7. The blank 0x20 ahead of the operator 0xA0 is skipped.
    XLStream r = XL_Parse(s, true);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0];
    const XLItem& op = r.items[0];
    EXPECT_EQ(op.name(), "Rectangle");
    // The bytes FF FF FF FF must come back as -1, which shows that sint32 keeps its sign.
    EXPECT_EQ(op.attrs[0].value.v, (std::vector<double>{-1, 2}));
    // The four reals are exact in binary, so comparing them for equality is sound.
    EXPECT_EQ(op.attrs[1].value.v, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(op.attrs[2].id, 0x4C);  // a two-byte attribute id
    EXPECT_EQ(op.attrs[2].value.v, (std::vector<double>{7}));
}

}  // namespace
