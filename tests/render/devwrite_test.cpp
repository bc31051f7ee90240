// The output buffer and the record channel: what reaches the spooler and
// what reaches the spool side, in which blocks.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platspool.h"
#include "rendertest.h"
#include "testutil.h"

namespace {

// Byte i is (i * 7 + seed) mod 256, so seed 1 gives 1, 8, 15 and so on, and the run repeats after
// 256 bytes. Distinct seeds keep two stretches of content apart when they are compared after
// joining.
std::string pattern(size_t n, int seed) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; i++) s[i] = (char)((i * 7 + seed) & 0xFF);
    return s;
}

// The sizes and types of the blocks the stand-in received.
std::vector<std::pair<int, size_t>> blocks() {
    // The first byte of a block is its record type and is not counted in the size, so {4, 2048}
    // stands for a block of 2049 bytes. The cast to BYTE keeps a type above 127 from turning
    // negative.
    std::vector<std::pair<int, size_t>> v;
    for (const SplCall& c : g_spl.calls) v.push_back({(BYTE)c.block[0], c.block.size() - 1});
    return v;
}

using Blocks = std::vector<std::pair<int, size_t>>;

TEST(OutputBuffer, GathersContentIn2048ByteBlocks) {
    struct Case {
        const char* what;
        size_t pending, write;
        Blocks sent;
        WORD left;
    } cases[] = {
        {"2047 bytes stay", 0, 2047, {}, 2047},
        {"the 2048th sends", 2047, 1, {{4, 2048}}, 0},
        {"one write of 2048", 0, 2048, {{4, 2048}}, 0},
        {"a large write with bytes pending goes straight", 100, 5000, {{4, 2048}, {4, 3052}}, 0},
        {"a remainder below 2048 is kept", 100, 3000, {{4, 2048}}, 1052},
    };
    // With 100 bytes pending, the first 1948 bytes of the write fill the buffer to 2048 and send
    // it. Of 5000 bytes 3052 are then left, which is at least 2048, so they go out as one block
    // past the buffer. Of 3000 bytes 1052 are left, and these stay buffered.
    for (const Case& c : cases) {
        TestDev dev;
        std::string a = pattern(c.pending, 1), b = pattern(c.write, 2);
        // The pending bytes are put in place first and the log is cleared, so the blocks compared
        // below come from the second write alone. Where nothing is pending this is a write of
        // length 0, which must succeed too.
        ASSERT_TRUE(DevWrite(dev.get(), a.data(), (LONG)a.size()));
        g_spl.calls.clear();
        EXPECT_TRUE(DevWrite(dev.get(), b.data(), (LONG)b.size())) << c.what;
        EXPECT_EQ(blocks(), c.sent) << c.what;
        EXPECT_EQ(dev->cbOutBuf, c.left) << c.what;
        for (const SplCall& call : g_spl.calls) EXPECT_EQ(call.job, 0x5A5Au);
        // Nothing is lost or reordered.
        std::string all;
        // The type byte is cut from each block before joining. What was sent plus what is still
        // buffered must give the two writes back in order.
        for (const SplCall& call : g_spl.calls) all += call.block.substr(1);
        all += std::string((const char*)dev->outBuf, dev->cbOutBuf);
        EXPECT_EQ(all, a + b) << c.what;
        g_spl.calls.clear();
    }
}

// A flush of an empty buffer answers FALSE without being an error: no block is sent and
// JOBF_WRITEFAILED stays clear. A caller has to look at the flag to tell this from a lost write.
TEST(OutputBuffer, FlushSendsWhatIsPendingAndNothingWhenEmpty) {
    TestDev dev;
    EXPECT_FALSE(DevWrite(dev.get(), nullptr, DEVWRITE_FLUSH));
    EXPECT_TRUE(g_spl.calls.empty());
    EXPECT_FALSE(dev->jobFlags & JOBF_WRITEFAILED);
    DevWrite(dev.get(), "abc", 3);
    EXPECT_TRUE(DevWrite(dev.get(), nullptr, DEVWRITE_FLUSH));
    ASSERT_EQ(g_spl.calls.size(), 1u);
    // The literal is split because a, b and c are hex digits and would otherwise be read as part
    // of the \x escape. "EndPage" needs the same split in the record test, "StartPage" does not.
    EXPECT_EQ(g_spl.calls[0].block, "\x04" "abc");
    EXPECT_EQ(dev->cbOutBuf, 0);
    EXPECT_TRUE(DevWrite(dev.get(), "x", 0));  // nothing to write
}

TEST(OutputBuffer, CodesTheChannelDoesNotDefineAnswerFalse) {
    TestDev dev;
    // A negative count selects a record or an action instead of a length. An undefined one is
    // refused before anything is sent, and the refusal does not block later writes.
    for (LONG code : {-3, -9, -100}) EXPECT_FALSE(DevWrite(dev.get(), "x", code)) << code;
    EXPECT_TRUE(g_spl.calls.empty());
    EXPECT_FALSE(dev->jobFlags & JOBF_WRITEFAILED);
}

TEST(RecordChannel, ControlRecordsCarryTheirPayloads) {
    TestDev dev;
    dev->hPrinter = 0x777;
    dev->docName = GlobalAlloc(GHND, 16);
    // The 8 bytes are three UTF-16 characters and the terminator. The record expected below holds
    // 6 bytes after its type, so the terminator is not sent.
    std::memcpy(XL_Block(dev->docName), u"Doc", 8);
    EXPECT_TRUE(DevWrite(dev.get(), nullptr, DEVWRITE_DOCNAME));
    EXPECT_TRUE(DevWrite(dev.get(), "StartPage", DEVWRITE_STARTPAGE));
    EXPECT_TRUE(DevWrite(dev.get(), "EndPage", DEVWRITE_ENDPAGE));
    EXPECT_TRUE(DevWrite(dev.get(), "note", DEVWRITE_TEXT));
    EXPECT_TRUE(DevWrite(dev.get(), nullptr, DEVWRITE_PDEV));
    ASSERT_EQ(g_spl.calls.size(), 5u);
    EXPECT_EQ(Hex(g_spl.calls[0].block), Hex(B({8, 'D', 0, 'o', 0, 'c', 0})));
    EXPECT_EQ(g_spl.calls[1].block, "\x20StartPage");
    EXPECT_EQ(g_spl.calls[2].block, "\x40" "EndPage");
    EXPECT_EQ(g_spl.calls[3].block, "\x10note");
    const std::string& snap = g_spl.calls[4].block;
    // One type byte and the 4712 bytes of the device record, which must match the record in memory
    // byte for byte.
    ASSERT_EQ(snap.size(), 4713u);
    EXPECT_EQ(snap[0], 1);
    EXPECT_EQ(std::memcmp(snap.data() + 1, dev.get(), PDEV_SIZE), 0);
    // Without a document name or a text nothing is sent.
    g_spl.calls.clear();
    GlobalFree(dev->docName);
    // The handle is cleared along with the free, so the record no longer refers to the released
    // block and the next call finds no document name.
    dev->docName = 0;
    EXPECT_FALSE(DevWrite(dev.get(), nullptr, DEVWRITE_DOCNAME));
    EXPECT_FALSE(DevWrite(dev.get(), nullptr, DEVWRITE_STARTPAGE));
    EXPECT_TRUE(g_spl.calls.empty());
    // A refused control record latches nothing.
    g_spl.result = FALSE;
    // Content differs here: a content block that cannot be delivered sets JOBF_WRITEFAILED and
    // shuts the channel, while a lost control record is just reported to its caller.
    EXPECT_FALSE(DevWrite(dev.get(), nullptr, DEVWRITE_PDEV));
    EXPECT_FALSE(dev->jobFlags & JOBF_WRITEFAILED);
}

TEST(RecordChannel, TheDevmodeTravelsWithoutThisProcesssReferences) {
    TestDev dev;
    DRVDEVMODE* dm = dev.dm();
    // Each field gets its own value, so a failed check below shows which one got through. hPrinter
    // is the exception among the handles and is expected to arrive unchanged.
    dm->hPrinter = 0x1111;
    dm->jobState = 0x2222;
    dm->longPrinterName = 0x3333;
    dm->oemTable = 0x4444;
    dm->hCfgInfo = 0x5555;
    dm->custData = 548;
    dm->hJobName = 0x6666;
    dm->fontSubTable = 0x7777;
    dm->emulation = 4;
    EXPECT_TRUE(DevWrite(dev.get(), nullptr, DEVWRITE_DEVMODE));
    ASSERT_EQ(g_spl.calls.size(), 1u);
    const std::string& rec = g_spl.calls[0].block;
    ASSERT_EQ(rec.size(), 1u + sizeof(DRVDEVMODE));
    EXPECT_EQ(rec[0], 2);
    DRVDEVMODE sent;
    std::memcpy(&sent, rec.data() + 1, sizeof sent);
    EXPECT_EQ(sent.hPrinter, 0x1111u);
    EXPECT_EQ(sent.emulation, 4);
    EXPECT_EQ(sent.dm.dmPrintQuality, 600);
    for (DWORD v : {sent.jobState, sent.longPrinterName, sent.oemTable, (DWORD)sent.hCfgInfo, sent.custData,
                    sent.hJobName, sent.fontSubTable})
        EXPECT_EQ(v, 0u);
    // The fields are cleared in the copy that is sent. Clearing them in the job's own devmode
    // would lose references this process still uses.
    EXPECT_EQ(dm->jobState, 0x2222u);  // the job's own record keeps them
    EXPECT_EQ(dm->hCfgInfo, 0x5555u);
    dm->hCfgInfo = 0;
    // A record smaller than the driver's private part is not sent.
    dm->dm.dmDriverExtra = 10;
    EXPECT_FALSE(DevWrite(dev.get(), nullptr, DEVWRITE_DEVMODE));
    EXPECT_EQ(g_spl.calls.size(), 1u);
}

TEST(RecordChannel, AFailedContentWriteStopsEveryLaterWrite) {
    TestDev dev;
    std::string big = pattern(2048, 3);
    g_spl.failAt = 1;
    // Exactly 2048 bytes fill the buffer, so the block is sent inside this call and its failure
    // shows at once. A shorter write would be buffered and succeed.
    EXPECT_FALSE(DevWrite(dev.get(), big.data(), 2048));
    EXPECT_TRUE(dev->jobFlags & JOBF_WRITEFAILED);
    g_spl.calls.clear();
    EXPECT_FALSE(DevWrite(dev.get(), "x", 1));
    EXPECT_FALSE(DevWrite(dev.get(), nullptr, DEVWRITE_PDEV));
    EXPECT_FALSE(DevWrite(dev.get(), nullptr, DEVWRITE_FLUSH));
    // Drawing commands meet the same latch. The empty buffer checked below shows that refused
    // bytes are not kept for later either.
    EXPECT_FALSE(PCLSetROP(dev.get(), 0xF0));
    EXPECT_TRUE(g_spl.calls.empty());
    EXPECT_EQ(dev->cbOutBuf, 0);
}

// With the layout mode word 0 the page content goes to the spooler; the
// control records still go to the spool side.
class DirectOutput : public ::testing::Test {
protected:
    // A document has to be started on the handle before the spooler accepts page data, and the
    // printer's port leads to a file the test can read back.
    void SetUp() override {
        ASSERT_TRUE(PLAT_InstallPrinter(u"Render Printer", u"C:\\OUT\\RENDER.PRN", u"Narvo Mono", u""));
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Render Printer"), &h_, nullptr));
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"Job"), nullptr, nullptr};
        ASSERT_NE(StartDocPrinterW(h_, 1, (LPBYTE)&doc), 0u);
    }
    void TearDown() override {
        // The injected failure is disarmed here so that it cannot reach the next test. TearDown
        // also runs when SetUp stopped at an assertion, hence the check of h_.
        PLAT_SetWritePrinterFailure(0, 0);
        if (h_) ClosePrinter(h_);
    }
    std::string port() {
        std::ifstream in(PLAT_PortFilePath(u"C:\\OUT\\RENDER.PRN"), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    HANDLE h_ = 0;
};

TEST_F(DirectOutput, ContentToTheSpoolerControlToTheSpoolSide) {
    TestDev dev(false, false);
    dev->hPrinter = h_;
    dev->docName = GlobalAlloc(GHND, 8);
    std::memcpy(XL_Block(dev->docName), u"D", 4);
    std::string page = pattern(3000, 4);
    EXPECT_TRUE(DevWrite(dev.get(), nullptr, DEVWRITE_PDEV));
    EXPECT_TRUE(DevWrite(dev.get(), nullptr, DEVWRITE_DEVMODE));
    EXPECT_TRUE(DevWrite(dev.get(), nullptr, DEVWRITE_DOCNAME));
    EXPECT_TRUE(DevWrite(dev.get(), "StartPage", DEVWRITE_STARTPAGE));
    EXPECT_TRUE(DevWrite(dev.get(), page.data(), (LONG)page.size()));
    // The 3000 bytes send one buffer of 2048 and leave 952 pending. The flush has to deliver those
    // before the page is closed.
    EXPECT_TRUE(DevWrite(dev.get(), nullptr, DEVWRITE_FLUSH));
    EXPECT_TRUE(DevWrite(dev.get(), "EndPage", DEVWRITE_ENDPAGE));
    Blocks sent = blocks();
    // No block of type 4 is in the list, which shows that no content went to the spool side. The
    // port must hold the bare page bytes, without type bytes or control records.
    EXPECT_EQ(sent, (Blocks{{1, 4712}, {2, 548}, {8, 2}, {32, 9}, {64, 7}}));
    EXPECT_EQ(port(), page);
}

TEST_F(DirectOutput, AFailedOrShortSpoolerWriteIsLatched) {
    // The value -1 makes the spooler call fail, 100 makes it take 100 of the 2048 bytes. A short
    // write counts as a failure because the rest of the page would be missing.
    for (LONG shortBytes : {-1L, 100L}) {
        TestDev dev(false, false);
        dev->hPrinter = h_;
        PLAT_SetWritePrinterFailure(1, shortBytes);
        std::string page = pattern(2048, 5);
        EXPECT_FALSE(DevWrite(dev.get(), page.data(), 2048)) << shortBytes;
        EXPECT_TRUE(dev->jobFlags & JOBF_WRITEFAILED);
        EXPECT_FALSE(DevWrite(dev.get(), "x", 1));
        EXPECT_FALSE(DevWrite(dev.get(), nullptr, DEVWRITE_PDEV));
        EXPECT_TRUE(g_spl.calls.empty());
    }
}

TEST(RecordChannel, DrawingObjectsAreQueuedAndSentAsOneRecord) {
    TestDev dev;
    dev->qlmBuf = GlobalAlloc(GHND, PDEV_QLMBUFSIZE);
    EXPECT_TRUE(DevWriteQLM(dev.get(), "abc", 3, 0x0105));
    EXPECT_TRUE(DevWriteQLM(dev.get(), "zz", 2, 0));  // kind 0: no header
    EXPECT_TRUE(g_spl.calls.empty());
    EXPECT_TRUE(DevWriteQLM(dev.get(), nullptr, 0, -5));
    ASSERT_EQ(g_spl.calls.size(), 1u);
    // After type byte 100 comes a header of 6 bytes: the kind as a 16-bit word and the length as
    // 32 bits, low byte first. Of kind 0x0105 the low byte 5 is kept. "zz" has kind 0 and follows
    // directly.
    EXPECT_EQ(Hex(g_spl.calls[0].block), Hex(B({100, 0x05, 0x00, 3, 0, 0, 0, 'a', 'b', 'c', 'z', 'z'})));
    // An empty queue has count 1, not 0, because the type byte stays in place for the next record.
    // Sending it in that state succeeds without a block, unlike a flush of the output buffer.
    EXPECT_EQ(dev->qlmCount, 1);
    EXPECT_TRUE(DevWriteQLM(dev.get(), nullptr, 0, -5));  // only the type byte: nothing
    EXPECT_EQ(g_spl.calls.size(), 1u);
    // An object larger than the queue travels alone.
    std::string huge = pattern(28000, 6);
    EXPECT_TRUE(DevWriteQLM(dev.get(), huge.data(), (DWORD)huge.size(), 2));
    ASSERT_EQ(g_spl.calls.size(), 2u);
    // 28000 bytes, the 6-byte header and the type byte.
    EXPECT_EQ(g_spl.calls[1].block.size(), 28007u);
    EXPECT_EQ(g_spl.calls[1].block.substr(7), huge);
    // An object that does not fit behind the queued ones sends them first.
    std::string half = pattern(15000, 7);
    DevWriteQLM(dev.get(), half.data(), 15000, 1);
    DevWriteQLM(dev.get(), half.data(), 15000, 1);
    ASSERT_EQ(g_spl.calls.size(), 3u);
    EXPECT_EQ(g_spl.calls[2].block.size(), 15007u);
    // One object takes 1 + 6 + 15000 = 15007 bytes. The second would bring the queue to 30013, so
    // the first is sent and the second starts a new queue of 15007.
    EXPECT_EQ(dev->qlmCount, 15007);
    // Without a queue nothing is accepted.
    GlobalFree(dev->qlmBuf);
    dev->qlmBuf = 0;
    EXPECT_FALSE(DevWriteQLM(dev.get(), "a", 1, 1));
}

}  // namespace
