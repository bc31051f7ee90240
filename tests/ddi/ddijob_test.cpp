// The job items (current page, the current sheet's orientation and duplex)
// read NarvoSpl's job record through jobState, and only a live job record
// that names the record's DEVMODE copy back; the watermark item asks the
// plug-in for the watermark's size.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "ddifixture.h"
#include "plugins/testplugin/testplugin.h"

using namespace dditest;

namespace {

class JobItemsTest : public DdiTest {};

struct Answers {
    LONG page, orient, duplex;
};

Answers Ask(DRVDEVMODE* d) { return {DDIGetDWord(d, 55), DDIGetDWord(d, 118), DDIGetDWord(d, 117)}; }

}  // namespace

// Outside a job, and with a jobState that is no job record of NarvoSpl (the
// graphics library's device record in a record that came from it before
// NarvoSpl set its own, a record of another shape, a freed block): "no job".
TEST_F(JobItemsTest, JobStateThatIsNoJobRecord) {
    Rec r;
    Answers a = Ask(r.p);
    EXPECT_EQ(a.page, 1);
    EXPECT_EQ(a.orient, -1);
    EXPECT_EQ(a.duplex, -1);

    HGLOBAL device = GlobalAlloc(GHND, 4712);
    auto* bytes = static_cast<BYTE*>(GlobalLock(device));
    std::memset(bytes, 0x11, 4712);
    r->jobState = device;
    a = Ask(r.p);
    EXPECT_EQ(a.page, 1);
    EXPECT_EQ(a.orient, -1);
    EXPECT_EQ(a.duplex, -1);
    GlobalUnlock(device);
    GlobalFree(device);

    // A block of the job record's size that does not name the record back.
    Job other(r.p);
    other.umpd->pageCount = 6;
    other.copy->jobState = 0;
    r->jobState = other.hUmpd;
    EXPECT_EQ(Ask(r.p).page, 1);
    other.copy->jobState = other.hUmpd;
    EXPECT_EQ(Ask(r.p).page, 6);
    other.umpd->devmode = 0;
    EXPECT_EQ(Ask(r.p).page, 1);
    EXPECT_EQ(Ask(r.p).orient, -1);
    other.umpd->devmode = other.hCopy;

    HGLOBAL freed = GlobalAlloc(GHND, UMPDDATA_SIZE);
    GlobalFree(freed);
    r->jobState = freed;
    EXPECT_EQ(Ask(r.p).duplex, -1);
}

// During a job: the pages ended so far, and the sheet's orientation and
// duplex from the layout's paper selection, whatever the record says.
TEST_F(JobItemsTest, SheetOfTheJob) {
    Rec r;
    r->dm.dmOrientation = 2;
    r->dm.dmDuplex = 3;
    Job job(r.p);
    job.umpd->pageCount = 3;
    // Layout processing off: the record's own settings.
    Answers a = Ask(job.copy);
    EXPECT_EQ(a.page, 3);
    EXPECT_EQ(a.orient, 1);
    EXPECT_EQ(a.duplex, 2);

    struct Case {
        const char* what;
        LONG psiOrientation, upright, psiDuplex;
        BYTE orientFlags;
        LONG orient, duplex;
    } cases[] = {
        {"portrait sheet", 1, 1, 2, 0, 0, 3},
        {"portrait sheet turned by best fit", 1, 0, 2, 0, 1, 3},
        {"landscape sheet", 2, 1, 3, 0, 1, 2},
        {"landscape sheet turned", 2, 0, 1, 0, 0, 1},
        {"reversed record", 1, 1, 1, ORIENTF_REVERSED, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LAYOUT l = job.layout();
        l.nupCount = 2;
        l.psi.orientation = c.psiOrientation;
        l.sheetUpright = c.upright;
        l.psi.duplex = c.psiDuplex;
        job.setLayout(l);
        job.copy->orientFlags = c.orientFlags;
        a = Ask(job.copy);
        EXPECT_EQ(a.orient, c.orient);
        EXPECT_EQ(a.duplex, c.duplex);
    }
    // A plug-in's copy of NarvoSpl's record finds the same job.
    Rec copy(0u);
    std::memcpy(copy.p, job.copy, sizeof(DRVDEVMODE));
    copy->longPrinterName = 0;
    EXPECT_EQ(Ask(copy.p).page, 3);
    EXPECT_EQ(DDISetDWord(copy.p, 117, 1), 0);
    EXPECT_EQ(DDISetDWord(copy.p, 55, 1), 0);
}

// The watermark item: the threshold bit follows the size the plug-in
// reports against the description's threshold (48 points in the sample).
TEST_F(JobItemsTest, WatermarkSizeThreshold) {
    const std::string tp = std::string(NARVO_BIN_DIR) + "/plugins/tpfull.DLL";
    if (!std::filesystem::exists(tp)) GTEST_SKIP() << "the test plug-ins are not built";
    const std::string folder = "C:\\MODELS\\WM";
    WriteNativeFile(RootPath((std::string(kDriverDir) + "\\sampleinc.pdd").c_str()), ReadSample("sampleinc.pdd"));
    WriteNativeFile(RootPath((folder + "\\wm.pdd").c_str()), ReadSample("sample.pdd"));
    std::filesystem::copy_file(tp, RootPath((folder + "\\wm.DLL").c_str()),
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(PLAT_InstallPrinter(u"WM Printer", u"FILE:", u"WM Driver", W((folder + "\\wm.pdd").c_str()).c_str()));
    HMODULE plugin = LoadLibraryW(W((folder + "\\wm.DLL").c_str()).c_str());
    ASSERT_NE(plugin, 0u);
    auto setWatermark = reinterpret_cast<PFN_TP_SetWatermark>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(plugin, "TP_SetWatermark")));
    ASSERT_NE(setWatermark, nullptr);
    {
        Printer prn(u"WM Printer");
        Rec r(ENV_MakePrinterDefaults(prn.h));
        ASSERT_NE(r.p, nullptr);
        TPWATERMARK wm{};
        wm.size = 60;
        setWatermark(&wm);
        EXPECT_EQ(DDISetDWord(r.p, 74, 3), 3);
        EXPECT_EQ(r->watermark, 3);
        EXPECT_TRUE(r->layoutFlags & LAYOUTF_WMARKTHRESHOLD);
        wm.size = 47;
        setWatermark(&wm);
        EXPECT_EQ(DDISetDWord(r.p, 74, 0x10005), 5);
        EXPECT_EQ(DDIGetDWord(r.p, 74), 5);
        EXPECT_FALSE(r->layoutFlags & LAYOUTF_WMARKTHRESHOLD);
        wm.size = 48;
        setWatermark(&wm);
        EXPECT_EQ(PDLSetWatermarkInfo(r.p, 5), 1);
        EXPECT_TRUE(r->layoutFlags & LAYOUTF_WMARKTHRESHOLD);
        EXPECT_EQ(DDISetDWord(r.p, 74, 0), 0);  // no watermark: the hook is not asked
        EXPECT_FALSE(r->layoutFlags & LAYOUTF_WMARKTHRESHOLD);
    }
    FreeLibrary(plugin);
}
