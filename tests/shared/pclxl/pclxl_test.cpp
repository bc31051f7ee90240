// The PCL XL encoder: the bytes of each wire form, the command buffer's
// flush rule and the choice of the protocol class level.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "config/cfginfo.h"
#include "config/modelcache.h"
#include "rendertest.h"
#include "xlreader.h"

namespace {

// Checks the lowest layer of the PCL XL output: how values become tagged bytes, how those bytes
// move through the command buffer, and how the class level is derived from a printer's
// configuration. Encoder calls append to the command buffer, whose fill is cbCmdBuf; a flush or an
// operator moves the bytes on and cbOutBuf grows. take() returns both parts, so a test can read an
// attribute that has no operator yet. The class level tests replace the model cache's loader with
// one that builds configurations from a global list, and the fixture puts the shared state back
// afterwards.
struct EncodeCase {
    const char* what;
    std::function<void(PDEV*)> write;
    std::string bytes;
};

TEST(XLEncoder, AttributesAndArraysHaveTheirWireForm) {
    // An array is sent as bytes only if every value lies in 0 to 255. One 300 or one -1 widens it
    // to signed words: {1, 200} becomes 01 C8 under 0xC8, and {-1} becomes FF FF under 0xCB.
    const LONG mixed[] = {1, 300}, small[] = {1, 200}, negative[] = {-1};
    // The same rule for unsigned values, with 0xC9 as the wide tag. The array rows end after the
    // data: unlike the scalar helpers, the array helpers write no attribute id, so the caller adds
    // it with WriteAttrID.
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
        // A fresh device starts with an empty command buffer, so the row's bytes stand alone.
        TestDev dev;
        c.write(dev.get());
        EXPECT_EQ(Hex(dev.take()), Hex(c.bytes)) << c.what;
    }
}

TEST(XLEncoder, ByteArrayCountsAbove255AreWords) {
    TestDev dev;
    std::string data(300, 'x');
    PCLAddBYTEArrayAttr(dev.get(), reinterpret_cast<const BYTE*>(data.data()), 300);
    // The array head takes 4 bytes (C8, then the count 300 as C1 2C 01), so 304 are written. One
    // full buffer of 255 has gone out and 49 remain.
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
        // A word or a real is kept whole: if it would pass 255, the pending bytes are flushed
        // first. A dword is not; at 253 its low half fills the buffer to 255 and its high half
        // starts the next one.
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
        // Stops the test if the filling itself went wrong, since the counts below depend on the
        // exact starting level.
        ASSERT_EQ(dev->cbCmdBuf, c.pending);
        c.write(dev.get());
        EXPECT_EQ(dev->cbCmdBuf, c.after) << c.what;
        // cbOutBuf counts what has left the command buffer, so after and sent together equal the
        // pending bytes plus those appended.
        EXPECT_EQ(dev->cbOutBuf, c.sent) << c.what;
    }
    // The split dword keeps its byte order across the flush.
    TestDev dev;
    for (int i = 0; i < 253; i++) WriteBYTE(dev.get(), 0x55);
    WriteDWORD(dev.get(), 0x11223344);
    // Skips the 253 filler bytes. The low word goes first and the low byte first within it, so
    // 0x11223344 reads 44 33 22 11.
    EXPECT_EQ(Hex(dev.take().substr(253)), Hex(B({0x44, 0x33, 0x22, 0x11})));
}

TEST(XLEncoder, OperatorsLeaveTheWriterAtOnce) {
    TestDev dev;
    PCLAddBYTEAttr(dev.get(), 1, 3);
    // An attribute only waits in the command buffer; the output has received nothing until the
    // operator arrives.
    EXPECT_EQ(dev->cbOutBuf, 0);
    EXPECT_TRUE(WriteOperator(dev.get(), 0x6A));
    EXPECT_EQ(dev->cbCmdBuf, 0);
    // The four attribute bytes and the operator byte leave together.
    EXPECT_EQ(dev->cbOutBuf, 5);
    EXPECT_TRUE(FlushCmdBuf(dev.get()));  // empty
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC0, 0x01, 0xF8, 0x03, 0x6A})));
}

// A byte that finds no command buffer (none allocated, or its block will
// not lock) is lost: the operator it belongs to fails, nothing of it is
// sent, and the job's output stays failed rather than going on broken.
TEST(XLEncoder, AnOperatorWithoutItsCommandBufferFails) {
    // The buffer is locked once an operator, at its first byte, and
    // released when the operator is sent.
    struct Case {
        const char* what;
        bool noBuffer;
        int failLock;     // the k-th lock from the attribute on fails
        bool afterOne;    // an operator was sent before
    } cases[] = {
        {"no command buffer", true, 0, false},
        {"the buffer's first lock fails", false, 1, false},
        {"the next operator's lock fails", false, 1, true},
    };
    for (const Case& c : cases) {
        TestDev dev;
        // Remembers the handle, because the case without a buffer clears the field and it has to
        // be restored later.
        HGLOBAL buf = dev->cmdBuf;
        if (c.afterOne) {
            // Takes the count as a baseline instead of assuming zero; after the operator it must
            // be back at this value.
            const LONG locks = PLAT_GlobalLockCount(buf);
            PCLAddBYTEAttr(dev.get(), 2, 3);
            EXPECT_TRUE(WriteOperator(dev.get(), 0x6A)) << c.what;
            EXPECT_EQ(Hex(dev.take()), Hex(B({0xC0, 2, 0xF8, 3, 0x6A}))) << c.what;
            EXPECT_EQ(PLAT_GlobalLockCount(buf), locks) << c.what;  // released after the operator
        }
        if (c.noBuffer) dev->cmdBuf = 0;
        // Armed only now, so that the locks of the earlier operator are not counted and the first
        // lock meant is the one for the attribute below.
        if (c.failLock) PLAT_FailLockAt(c.failLock);
        PCLAddBYTEAttr(dev.get(), 1, 3);
        // The attribute call's result is not looked at. The loss shows at the operator, which is
        // where callers have to check.
        EXPECT_FALSE(WriteOperator(dev.get(), 0x6A)) << c.what;
        // Switches the forced failure off, so the second operator cannot fail because of it.
        PLAT_FailLockAt(0);
        EXPECT_TRUE(dev->jobFlags & JOBF_WRITEFAILED) << c.what;
        dev->cmdBuf = buf;
        // The buffer is back and locks work again, yet the write fails: once JOBF_WRITEFAILED is
        // set, a usable buffer does not revive the job.
        EXPECT_FALSE(WriteOperator(dev.get(), 0x42)) << c.what;
        EXPECT_EQ(dev->cbOutBuf, 0) << c.what;
        EXPECT_EQ(dev.take(), "") << c.what;
    }
}

// Models the cache loads by name: each with an emulation word and a
// section 45 (colour-map invocations) count.
struct ClassModel {
    const char* name;
    DWORD emulation, colorMaps;
};
// Global because the loader is a plain function pointer and has no way to receive a test's own
// data.
std::vector<ClassModel> g_classModels;

// Takes the place of the real model loader: finds the devmode's model in the list, builds a
// configuration for it and stores the handle in the devmode. An unknown name gives FALSE and
// leaves the devmode untouched.
BOOL WINAPI LoadClassModel(DRVDEVMODE* pdm, DWORD) {
    for (const ClassModel& m : g_classModels) {
        // Bounded by the field size, so a name that fills the field without a terminator is still
        // compared within it.
        if (std::strncmp(pdm->modelName, m.name, sizeof pdm->modelName) != 0) continue;
        HGLOBAL h = DDIStartup(0);
        auto* cfg = static_cast<CFGINFO*>(GlobalLock(h));
        cfg->version = CFG_VERSION;
        cfg->emulation = m.emulation;
        // Gives a section its own block of count times size bytes. GHND zeroes the block, so
        // without source bytes the entries stay zero.
        auto fill = [&](int i, DWORD count, DWORD size, const void* bytes) {
            SECTINFO& sect = cfg->sections[i];
            sect.count = count;
            sect.entrySize = size;
            sect.totalSize = count * size;
            sect.hSection = GlobalAlloc(GHND, sect.totalSize);
            if (bytes) std::memcpy(GlobalLock(sect.hSection), bytes, sect.totalSize), GlobalUnlock(sect.hSection);
        };
        // The size includes the terminating null, so Model A takes 8 bytes.
        fill(SECT_PRODUCT, 1, (DWORD)std::strlen(m.name) + 1, m.name);
        // Eight zero bytes per entry are enough here, as the tests vary only the number of colour
        // maps, not their content.
        if (m.colorMaps) fill(SECT_CMAP_INVOKE, m.colorMaps, 8, nullptr);
        GlobalUnlock(h);
        pdm->hCfgInfo = h;
        return TRUE;
    }
    return FALSE;
}

class ClassLevel : public ::testing::Test {
protected:
    // The configuration is shared by the whole process. It is discarded first so that one left by
    // an earlier test cannot answer in place of this loader.
    void SetUp() override {
        DiscardDeviceInfo(nullptr);
        ModelCache_SetLoader(LoadClassModel);
    }
    // Removes the test loader and shuts the cache down before the list is emptied, so later tests
    // start without these models.
    void TearDown() override {
        ModelCache_SetLoader(nullptr);
        ModelCache_Shutdown();
        g_classModels.clear();
    }
    // Clears the whole field first, so no tail of a longer name remains, and drops the handle so
    // the configuration must be looked up by name. The model name has to fit in the field.
    static void name(TestDev& dev, const char* model) {
        std::memset(dev.dm()->modelName, 0, sizeof dev.dm()->modelName);
        std::memcpy(dev.dm()->modelName, model, std::strlen(model));
        dev.dm()->hCfgInfo = 0;
    }
};

TEST_F(ClassLevel, ComesFromTheEmulationWordAndTheColourMaps) {
    struct Case {
        DWORD emulation, colorMaps;
        // Bit 0x1000 of the emulation word gives 30 whatever else is set. Without it, bit 0x2000
        // or at least one colour map gives 21, and neither gives 20. So 0x3004 yields 30, and
        // 0x0004 with 3 maps yields 21.
        LONG level;
    } cases[] = {
        {0x0004, 0, 20}, {0x2004, 0, 21}, {0x0004, 3, 21}, {0x1004, 0, 30}, {0x3004, 0, 30}, {0x1004, 2, 30},
    };
    for (const Case& c : cases) {
        g_classModels = {{"Class Model", c.emulation, c.colorMaps}};
        // The model name is the same in every case, so the old configuration has to go for the
        // changed word to be loaded.
        DiscardDeviceInfo(nullptr);
        TestDev dev;
        name(dev, "Class Model");
        dev->xlClassLevel = 0;
        EXPECT_TRUE(InitXLClassLevel(dev.get()));
        EXPECT_EQ(dev->xlClassLevel, c.level) << std::hex << c.emulation << " maps " << c.colorMaps;
    }
}

TEST_F(ClassLevel, NeedsAConfiguration) {
    TestDev dev;
    name(dev, "Unknown Model");
    dev->xlClassLevel = 7;
    EXPECT_FALSE(InitXLClassLevel(dev.get()));
    // A failed lookup leaves the level as it was; 7 is none of the levels the function produces in
    // these tests.
    EXPECT_EQ(dev->xlClassLevel, 7);
}

// Two printers of different models in one process: enabling the second
// replaces the process-wide configuration, and the first one's document
// start loads its own model again instead of failing on the stale handle.
TEST_F(ClassLevel, ReloadsAConfigurationAnotherModelReplaced) {
    g_classModels = {{"Model A", 0x1004, 0}, {"Model B", 0x0004, 0}};
    TestDev a, b;
    name(a, "Model A");
    name(b, "Model B");
    ASSERT_TRUE(RetrieveDeviceInfo(a.dm(), nullptr));
    // Loading B displaces A's configuration, which sets up the stale handle for the next call.
    ASSERT_TRUE(RetrieveDeviceInfo(b.dm(), nullptr));
    EXPECT_TRUE(InitXLClassLevel(a.get()));
    EXPECT_EQ(a->xlClassLevel, 30);
    // The reload for A has displaced B in turn, so B must recover in the same way.
    EXPECT_TRUE(InitXLClassLevel(b.get()));
    EXPECT_EQ(b->xlClassLevel, 20);
}

TEST(XLEncoder, TheReaderSeesWhatTheEncoderWrote) {
    TestDev dev;
    const LONG dx[] = {10, -300, 7};
    // Both values are exact in single precision, so comparing them with doubles below needs no
    // tolerance.
    PCLAddXyREALAttr(dev.get(), 1.5f, -2.0f, 164);
    PCLAddINTArrayAttr(dev.get(), dx, 3);
    // The array call wrote no id of its own, so it is added here, before the operator closes the
    // list.
    WriteAttrID(dev.get(), 175);
    WriteOperator(dev.get(), 0xA8);
    XLStream s = XL_Parse(dev.take(), true);
    ASSERT_TRUE(s.errors.empty()) << s.errors[0];
    ASSERT_EQ(s.opNames(), "Text");
    const XLItem& text = s.items[0];
    ASSERT_EQ(text.attrs.size(), 2u);
    EXPECT_EQ(text.attrs[0].value.v, (std::vector<double>{1.5, -2.0}));
    // The -300 makes the whole array signed words, and the reader must keep its sign.
    EXPECT_EQ(text.attrs[1].value.tag, 0xCB);
    EXPECT_EQ(text.attrs[1].value.v, (std::vector<double>{10, -300, 7}));
}

}  // namespace
