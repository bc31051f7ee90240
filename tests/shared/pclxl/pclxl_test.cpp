// The PCL XL encoder: the bytes of each wire form, the command buffer's
// flush rule and the choice of the protocol class level.
#include <gtest/gtest.h>

#include <functional>

#include "config/cfginfo.h"
#include "config/modelcache.h"
#include "rendertest.h"
#include "xlreader.h"

namespace {

struct EncodeCase {
    const char* what;
    std::function<void(PDEV*)> write;
    std::string bytes;
};

TEST(XLEncoder, AttributesAndArraysHaveTheirWireForm) {
    const LONG mixed[] = {1, 300}, small[] = {1, 200}, negative[] = {-1};
    const WORD words[] = {1, 300}, byteWords[] = {1, 200};
    const EncodeCase cases[] = {
        {"byte", [](PDEV* p) { PCLAddBYTEAttr(p, 5, 3); }, B({0xC0, 0x05, 0xF8, 0x03})},
        {"real xy", [](PDEV* p) { PCLAddXyREALAttr(p, 1.0f, 1.0f, 164); },
         B({0xD5, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0xF8, 0xA4})},
        {"word", [](PDEV* p) { PCLAddWORDAttr(p, 0x1234, 49); }, B({0xC1, 0x34, 0x12, 0xF8, 49})},
        {"int", [](PDEV* p) { PCLAddINTAttr(p, -2, 41); }, B({0xC3, 0xFE, 0xFF, 0xF8, 41})},
        {"dword", [](PDEV* p) { PCLAddDWORDAttr(p, 70000, 163); }, B({0xC2, 0x70, 0x11, 0x01, 0x00, 0xF8, 0xA3})},
        {"long", [](PDEV* p) { PCLAddLONGAttr(p, -1, 163); }, B({0xC4, 0xFF, 0xFF, 0xFF, 0xFF, 0xF8, 0xA3})},
        {"real", [](PDEV* p) { PCLAddREALAttr(p, 2.0f, 166); }, B({0xC5, 0x00, 0x00, 0x00, 0x40, 0xF8, 0xA6})},
        {"byte xy", [](PDEV* p) { PCLAddXyBYTEAttr(p, 10, 20, 76); }, B({0xD0, 0x0A, 0x14, 0xF8, 0x4C})},
        {"word xy", [](PDEV* p) { PCLAddXyWORDAttr(p, 600, 600, 137); },
         B({0xD1, 0x58, 0x02, 0x58, 0x02, 0xF8, 0x89})},
        {"int xy", [](PDEV* p) { PCLAddXyINTAttr(p, -1, 20, 76); }, B({0xD3, 0xFF, 0xFF, 0x14, 0x00, 0xF8, 0x4C})},
        {"byte box", [](PDEV* p) { PCLAddBoxBYTEAttr(p, 1, 2, 3, 4, 66); }, B({0xE0, 1, 2, 3, 4, 0xF8, 0x42})},
        {"int box", [](PDEV* p) { PCLAddBoxINTAttr(p, -1, 0, 256, 2, 66); },
         B({0xE3, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0xF8, 0x42})},
        {"int array {1, 300}", [&](PDEV* p) { PCLAddINTArrayAttr(p, mixed, 2); },
         B({0xCB, 0xC0, 0x02, 0x01, 0x00, 0x2C, 0x01})},
        {"int array {1, 200}", [&](PDEV* p) { PCLAddINTArrayAttr(p, small, 2); }, B({0xC8, 0xC0, 0x02, 0x01, 0xC8})},
        {"int array {-1}", [&](PDEV* p) { PCLAddINTArrayAttr(p, negative, 1); }, B({0xCB, 0xC0, 0x01, 0xFF, 0xFF})},
        {"word array {1, 300}", [&](PDEV* p) { PCLAddWORDArrayAttr(p, words, 2); },
         B({0xC9, 0xC0, 0x02, 0x01, 0x00, 0x2C, 0x01})},
        {"word array {1, 200}", [&](PDEV* p) { PCLAddWORDArrayAttr(p, byteWords, 2); },
         B({0xC8, 0xC0, 0x02, 0x01, 0xC8})},
        {"embed 255", [](PDEV* p) { WriteEmbedHeader(p, 255); }, B({0xFB, 0xFF})},
        {"embed 256", [](PDEV* p) { WriteEmbedHeader(p, 256); }, B({0xFA, 0x00, 0x01, 0x00, 0x00})},
        {"embedded word array", [&](PDEV* p) { WriteWORDArray(p, words, 2); },
         B({0xFB, 0x04, 0x01, 0x00, 0x2C, 0x01})},
        {"attribute id", [](PDEV* p) { WriteAttrID(p, 168); }, B({0xF8, 0xA8})},
    };
    for (const EncodeCase& c : cases) {
        TestDev dev;
        c.write(dev.get());
        EXPECT_EQ(Hex(dev.take()), Hex(c.bytes)) << c.what;
    }
}

TEST(XLEncoder, ByteArrayCountsAbove255AreWords) {
    TestDev dev;
    std::string data(300, 'x');
    PCLAddBYTEArrayAttr(dev.get(), reinterpret_cast<const BYTE*>(data.data()), 300);
    EXPECT_EQ(dev->cbCmdBuf, 304 - 255);  // the buffer never holds more than 255
    std::string out = dev.take();
    EXPECT_EQ(Hex(out.substr(0, 4)), Hex(B({0xC8, 0xC1, 0x2C, 0x01})));
    EXPECT_EQ(out.substr(4), data);
}

TEST(XLEncoder, TheBufferFlushesBelow255Bytes) {
    // Bytes pending, what is appended, then what is pending and what has
    // gone out.
    struct Case {
        const char* what;
        int pending;
        std::function<void(PDEV*)> write;
        int after;
        int sent;
    } cases[] = {
        {"a word at 254 flushes first", 254, [](PDEV* p) { WriteWORD(p, 0xABCD); }, 2, 254},
        {"a word at 253 fits", 253, [](PDEV* p) { WriteWORD(p, 0xABCD); }, 255, 0},
        {"a byte at 254 fits", 254, [](PDEV* p) { WriteBYTE(p, 1); }, 255, 0},
        {"the next byte flushes", 254, [](PDEV* p) { WriteBYTE(p, 1), WriteBYTE(p, 2); }, 1, 255},
        {"a real at 252 flushes", 252, [](PDEV* p) { WriteReal(p, 1.0f); }, 4, 252},
        {"a real at 251 fits", 251, [](PDEV* p) { WriteReal(p, 1.0f); }, 255, 0},
        {"a dword at 253 splits", 253, [](PDEV* p) { WriteDWORD(p, 0x11223344); }, 2, 255},
    };
    for (const Case& c : cases) {
        TestDev dev;
        for (int i = 0; i < c.pending; i++) WriteBYTE(dev.get(), 0x55);
        ASSERT_EQ(dev->cbCmdBuf, c.pending);
        c.write(dev.get());
        EXPECT_EQ(dev->cbCmdBuf, c.after) << c.what;
        EXPECT_EQ(dev->cbOutBuf, c.sent) << c.what;
    }
    // The split dword keeps its byte order across the flush.
    TestDev dev;
    for (int i = 0; i < 253; i++) WriteBYTE(dev.get(), 0x55);
    WriteDWORD(dev.get(), 0x11223344);
    EXPECT_EQ(Hex(dev.take().substr(253)), Hex(B({0x44, 0x33, 0x22, 0x11})));
}

TEST(XLEncoder, OperatorsLeaveTheWriterAtOnce) {
    TestDev dev;
    PCLAddBYTEAttr(dev.get(), 1, 3);
    EXPECT_EQ(dev->cbOutBuf, 0);
    EXPECT_TRUE(WriteOperator(dev.get(), 0x6A));
    EXPECT_EQ(dev->cbCmdBuf, 0);
    EXPECT_EQ(dev->cbOutBuf, 5);
    EXPECT_TRUE(FlushCmdBuf(dev.get()));  // empty
    // Without a command buffer nothing is written and the operator fails.
    HGLOBAL buf = dev->cmdBuf;
    dev->cmdBuf = 0;
    PCLAddBYTEAttr(dev.get(), 1, 3);
    WriteBYTE(dev.get(), 0x6A);
    EXPECT_EQ(dev->cbCmdBuf, 0);
    dev->cbCmdBuf = 3;
    EXPECT_FALSE(FlushCmdBuf(dev.get()));
    dev->cmdBuf = buf;
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC0, 0x01, 0xF8, 0x03, 0x6A})));
}

// A configuration header with an emulation word and a section 45 count.
class ClassLevel : public ::testing::Test {
protected:
    void attach(TestDev& dev, DWORD emulation, DWORD colorMaps) {
        cfg_ = GlobalAlloc(GHND, CFGINFO_SIZE);
        auto* cfg = static_cast<CFGINFO*>(GlobalLock(cfg_));
        cfg->emulation = emulation;
        cfg->sections[SECT_CMAP_INVOKE].count = colorMaps;
        GlobalUnlock(cfg_);
        CfgAdoptForTest(cfg_, TRUE);
        dev.dm()->hCfgInfo = cfg_;
    }
    void release() {
        if (!cfg_) return;
        CfgAdoptForTest(cfg_, FALSE);
        GlobalFree(cfg_);
        cfg_ = 0;
    }
    void TearDown() override { release(); }
    HGLOBAL cfg_ = 0;
};

TEST_F(ClassLevel, ComesFromTheEmulationWordAndTheColourMaps) {
    struct Case {
        DWORD emulation, colorMaps;
        LONG level;
    } cases[] = {
        {0x0004, 0, 20}, {0x2004, 0, 21}, {0x0004, 3, 21}, {0x1004, 0, 30}, {0x3004, 0, 30}, {0x1004, 2, 30},
    };
    for (const Case& c : cases) {
        TestDev dev;
        dev->xlClassLevel = 0;
        attach(dev, c.emulation, c.colorMaps);
        EXPECT_TRUE(InitXLClassLevel(dev.get()));
        EXPECT_EQ(dev->xlClassLevel, c.level) << std::hex << c.emulation << " maps " << c.colorMaps;
        release();
    }
}

TEST_F(ClassLevel, NeedsAnAttachedConfiguration) {
    TestDev dev;
    dev->xlClassLevel = 7;
    EXPECT_FALSE(InitXLClassLevel(dev.get()));
    EXPECT_EQ(dev->xlClassLevel, 7);
    // A configuration that cannot be locked leaves class 2.0.
    attach(dev, 0x1004, 0);
    PLAT_FailLockAt(2);  // the DEVMODE, then the configuration
    EXPECT_TRUE(InitXLClassLevel(dev.get()));
    PLAT_FailLockAt(0);
    EXPECT_EQ(dev->xlClassLevel, 20);
}

TEST(XLEncoder, TheReaderSeesWhatTheEncoderWrote) {
    TestDev dev;
    const LONG dx[] = {10, -300, 7};
    PCLAddXyREALAttr(dev.get(), 1.5f, -2.0f, 164);
    PCLAddINTArrayAttr(dev.get(), dx, 3);
    WriteAttrID(dev.get(), 175);
    WriteOperator(dev.get(), 0xA8);
    XLStream s = XL_Parse(dev.take(), true);
    ASSERT_TRUE(s.errors.empty()) << s.errors[0];
    ASSERT_EQ(s.opNames(), "Text");
    const XLItem& text = s.items[0];
    ASSERT_EQ(text.attrs.size(), 2u);
    EXPECT_EQ(text.attrs[0].value.v, (std::vector<double>{1.5, -2.0}));
    EXPECT_EQ(text.attrs[1].value.tag, 0xCB);
    EXPECT_EQ(text.attrs[1].value.v, (std::vector<double>{10, -300, 7}));
}

}  // namespace
