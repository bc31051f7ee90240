// The job and page flow as GDI drives it: the records and spool calls that
// reach the spool side, page content on the direct path, a failing port,
// poster banding, and a job left open when the device is disabled.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "banding.h"
#include "cfgimage.h"
#include "config/modelcache.h"
#include "gdidrv.h"
#include "platspool.h"
#include "plat.h"
#include "render/gfx.h"
#include "shared/layout/layout.h"
#include "rendertest.h"

extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved);
BOOL JOB_CloseOpenJob(PDEV* pdev);

using namespace cfgimage;

// ---- the spool side's job entries, recorded into the same log as the records ----
// A call is logged as a block whose type byte is 0, followed by its name.
namespace {
constexpr HANDLE kJob = 0x5150;
bool g_startDocFails = false;
BOOL g_startPageResult = TRUE;
BOOL g_endPageResult = TRUE;
BOOL g_endDocResult = TRUE;
int g_openJobs = 0;

void logCall(HANDLE job, const char* name) { g_spl.calls.push_back({job, std::string(1, '\0') + name}); }
}  // namespace

extern "C" {
HANDLE WINAPI DrvSplStartDoc(HANDLE hPrinter, DWORD mode) {
    logCall(hPrinter, mode == 1 ? "StartDoc" : "StartDoc?");
    if (g_startDocFails) return 0;
    g_openJobs++;
    return kJob;
}
BOOL WINAPI DrvSplStartPage(HANDLE hJob) {
    logCall(hJob, "StartPage");
    return g_startPageResult;
}
BOOL WINAPI DrvSplEndPage(HANDLE hJob) {
    logCall(hJob, "EndPage");
    return g_endPageResult;
}
BOOL WINAPI DrvSplEndDoc(HANDLE hJob) {
    logCall(hJob, "EndDoc");
    return g_endDocResult;
}
void WINAPI DrvSplClose(HANDLE hJob) {
    logCall(hJob, "Close");
    g_openJobs--;
}
void WINAPI DrvSplAbort(HANDLE hJob) { logCall(hJob, "Abort"); }
}

namespace {

// The log as words: spool calls by name, records by type; consecutive
// page-content records are one "4".
std::vector<std::string> Words() {
    std::vector<std::string> out;
    for (const SplCall& c : g_spl.calls) {
        if (c.block.empty()) continue;
        const BYTE type = (BYTE)c.block[0];
        std::string w = type == 0 ? c.block.substr(1) : std::to_string(type);
        if (w == "4" && !out.empty() && out.back() == "4") continue;
        out.push_back(w);
    }
    return out;
}

std::vector<std::string> Split(const char* s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& w : v) s += (s.empty() ? "" : " ") + w;
    return s;
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The page content that reached the spool side as type-4 records.
std::string RecordedContent() {
    std::string s;
    for (const SplCall& c : g_spl.calls)
        if (!c.block.empty() && (BYTE)c.block[0] == SPLREC_PDL) s += c.block.substr(1);
    return s;
}

// One device as GDI enables it, on a printer of the sample model, with a
// spooler job open so that direct page content reaches the port file.
class JobFlow : public ::testing::Test {
protected:
    void SetUp() override {
        g_spl.reset();
        g_startDocFails = false;
        g_startPageResult = TRUE;
        g_endPageResult = TRUE;
        g_endDocResult = TRUE;
        g_openJobs = 0;
        module_ = PLAT_NewHandle();
        DllEntryPoint(module_, DLL_PROCESS_ATTACH, nullptr);
        ASSERT_TRUE(DrvEnableDriver(GFX_DRIVER_VERSION, sizeof ded_, &ded_));
        blocks_ = PLAT_GlobalLiveBlocks();
        objects_ = PLAT_GdiLiveObjects();
        std::string stored = StoredDefault(WINVERSION_WINXP);
        reinterpret_cast<DRVDEVMODE*>(stored.data())->emulation = 4;
        prn_.install(&stored);
        prn_.storeImage(kPrinterData, ModelImage(kPrinterData));
    }
    void TearDown() override {
        PLAT_SetWritePrinterFailure(0, 0);
        prn_.close();
        DrvDisableDriver();
        DllEntryPoint(module_, DLL_PROCESS_DETACH, nullptr);
    }
    // DrvEnablePDEV, DrvCompletePDEV, DrvEnableSurface; the hook fills the
    // DEVMODE in between, as the application's settings would.
    void Enable(void (*settings)(DRVDEVMODE*) = nullptr) {
        GDIINFO g{};
        DEVINFO d{};
        pdev_ = static_cast<PDEV*>(DrvEnablePDEV(nullptr, nullptr, 0, nullptr, sizeof g, reinterpret_cast<ULONG*>(&g),
                                                 sizeof d, &d, 0, const_cast<LPWSTR>(kPrinter), prn_.h));
        ASSERT_NE(pdev_, nullptr);
        DrvCompletePDEV(pdev_, PLAT_GdiCompletePDEV(pdev_));
        if (settings) settings(static_cast<DRVDEVMODE*>(XL_Block(pdev_->devmode)));
        HSURF hs = DrvEnableSurface(pdev_);
        ASSERT_NE(hs, 0u);
        so_ = EngLockSurface(hs);
        ASSERT_NE(so_, nullptr);
        out_ = RootPath("C:\\jobflow.prn");
        std::u16string file = W("C:\\jobflow.prn");
        DOC_INFO_1W doc{nullptr, reinterpret_cast<LPWSTR>(file.data()), nullptr};
        ASSERT_NE(StartDocPrinterW(prn_.h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
    }
    void Disable() {
        if (!pdev_) return;
        EngUnlockSurface(so_);
        DrvDisableSurface(pdev_);
        DrvDisablePDEV(pdev_);
        pdev_ = nullptr;
        EndDocPrinter(prn_.h);
    }
    void ExpectAllFreed() {
        ModelCache_Shutdown();
        EXPECT_EQ(PLAT_GlobalLiveBlocks(), blocks_);
        EXPECT_EQ(PLAT_GdiLiveObjects(), objects_);
        EXPECT_EQ(g_openJobs, 0);
    }
    // The page's own bytes, put on the page as an application's escape does.
    void Passthrough(const std::string& bytes) {
        std::string in(2, '\0');
        in[0] = (char)(bytes.size() & 0xFF);
        in[1] = (char)(bytes.size() >> 8);
        in += bytes;
        ASSERT_EQ(DrvEscape(so_, 19, (ULONG)in.size(), in.data(), 0, nullptr), (ULONG)bytes.size());
    }

    HMODULE module_ = 0;
    DRVENABLEDATA ded_{};
    Printer prn_;
    PDEV* pdev_ = nullptr;
    SURFOBJ* so_ = nullptr;
    std::string out_;
    LONG blocks_ = 0, objects_ = 0;
};

void Recorded(DRVDEVMODE* dm) { dm->bookletMode = SORTMODE_DUPLICATE; }

// ---- a two-page document ------------------------------------------------------------------------

TEST_F(JobFlow, TwoPagesReachTheSpoolSideInOrder) {
    struct Case {
        const char* what;
        void (*settings)(DRVDEVMODE*);
        bool recorded;
    } cases[] = {{"direct", nullptr, false}, {"recorded", Recorded, true}};
    const std::string page1 = "\xC1\x01\x02page one", page2 = std::string("page\0two", 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Enable(c.settings);
        g_spl.reset();
        WCHAR name[] = {'D', 'o', 'c', 0};
        ASSERT_TRUE(DrvStartDoc(so_, name, 7));
        ASSERT_EQ(PDEV_LayoutMode(pdev_) != 0, c.recorded);
        ASSERT_TRUE(DrvStartPage(so_));
        Passthrough(page1);
        EXPECT_TRUE(DrvSendPage(so_));
        EXPECT_EQ(pdev_->pageCount, 1);
        ASSERT_TRUE(DrvStartPage(so_));
        Passthrough(page2);
        EXPECT_TRUE(DrvSendPage(so_));
        EXPECT_TRUE(DrvEndDoc(so_, 0));
        EXPECT_EQ(pdev_->hSplJob, 0u);
        EXPECT_EQ(pdev_->jobFlags & (JOBF_DOCSTARTED | JOBF_PAGESTARTED), 0u);

        const char* expected = c.recorded
            ? "StartDoc 1 2 8 StartPage 1 2 4 1 2 EndPage StartPage 1 2 4 1 2 EndPage EndDoc Close"
            : "StartDoc 1 2 8 StartPage 1 2 1 2 EndPage StartPage 1 2 1 2 EndPage EndDoc Close";
        EXPECT_EQ(Join(Words()), Join(Split(expected)));
        // The snapshot is the whole record, the name its UTF-16 text.
        for (const SplCall& call : g_spl.calls) {
            if (call.block.empty() || call.block[0] == 0) continue;
            EXPECT_EQ(call.job, kJob);
            if (call.block[0] == SPLREC_PDEV) {
                EXPECT_EQ(call.block.size(), 1u + PDEV_SIZE);
            }
            if (call.block[0] == SPLREC_DOCNAME) {
                EXPECT_EQ(call.block, B({8, 'D', 0, 'o', 0, 'c', 0}));
            }
        }
        Disable();
        const std::string port = ReadAll(out_);
        if (c.recorded) {
            EXPECT_EQ(RecordedContent(), page1 + page2);
            EXPECT_EQ(port, "");
        } else {
            // Unchanged and nothing else: the framing is the spool side's.
            EXPECT_EQ(port, page1 + page2);
            EXPECT_EQ(RecordedContent(), "");
        }
    }
    ExpectAllFreed();
}

TEST_F(JobFlow, AnUnnamedDocumentSendsNoName) {
    Enable();
    g_spl.reset();
    ASSERT_TRUE(DrvStartDoc(so_, nullptr, 1));
    EXPECT_EQ(Join(Words()), "StartDoc 1 2");
    EXPECT_TRUE(DrvEndDoc(so_, 0));
    Disable();
    ExpectAllFreed();
}

TEST_F(JobFlow, APageWithoutADocumentOpensTheJob) {
    Enable();
    g_spl.reset();
    ASSERT_TRUE(DrvStartPage(so_));
    EXPECT_TRUE(DrvSendPage(so_));
    EXPECT_TRUE(DrvEndDoc(so_, 0));
    EXPECT_EQ(Join(Words()), "StartDoc StartPage 1 2 1 2 EndPage EndDoc Close");
    Disable();
    ExpectAllFreed();
}

TEST_F(JobFlow, SpoolSideRefusals) {
    Enable();
    g_startDocFails = true;
    EXPECT_FALSE(DrvStartDoc(so_, nullptr, 1));
    EXPECT_FALSE(DrvStartPage(so_));
    g_startDocFails = false;
    ASSERT_TRUE(DrvStartDoc(so_, nullptr, 1));
    g_startPageResult = FALSE;
    EXPECT_FALSE(DrvStartPage(so_));
    g_startPageResult = TRUE;
    EXPECT_TRUE(DrvEndDoc(so_, 0));
    Disable();
    ExpectAllFreed();
}

// The spool side's failed output (its framing, the recording, the replay)
// fails the page or the document it was reported at; the job still ends
// and closes there.
TEST_F(JobFlow, SpoolSideFailuresArePassedOn) {
    struct Case {
        const char* what;
        BOOL endPage, endDoc;
    } cases[] = {
        {"the page's end", FALSE, TRUE},
        {"the document's end", TRUE, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Enable();
        ASSERT_TRUE(DrvStartDoc(so_, nullptr, 1));
        ASSERT_TRUE(DrvStartPage(so_));
        g_endPageResult = c.endPage;
        g_endDocResult = c.endDoc;
        EXPECT_EQ(DrvSendPage(so_), c.endPage);
        EXPECT_EQ(DrvEndDoc(so_, 0), c.endDoc);
        EXPECT_EQ(Words().back(), "Close");
        g_endPageResult = g_endDocResult = TRUE;
        Disable();
    }
    ExpectAllFreed();
}

TEST_F(JobFlow, InvalidRecordsAreRefused) {
    SURFOBJ bad{};
    POINTL p{};
    for (SURFOBJ* so : {(SURFOBJ*)nullptr, &bad}) {
        SetLastError(0);
        EXPECT_FALSE(DrvStartDoc(so, nullptr, 1));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
        EXPECT_FALSE(DrvStartPage(so));
        EXPECT_FALSE(DrvSendPage(so));
        EXPECT_FALSE(DrvEndDoc(so, 0));
        EXPECT_FALSE(DrvStartBanding(so, &p));
        EXPECT_FALSE(DrvNextBand(so, &p));
    }
}

// ---- a failing port -----------------------------------------------------------------------------

TEST_F(JobFlow, NothingReachesThePortAfterAFailedWrite) {
    // Each page's content is one write; the k-th fails.
    for (int k = 1; k <= 3; k++) {
        SCOPED_TRACE(k);
        Enable();
        ASSERT_TRUE(DrvStartDoc(so_, nullptr, 1));
        PLAT_SetWritePrinterFailure(k, -1);
        std::string expected;
        for (int page = 1; page <= 4; page++) {
            const BOOL started = DrvStartPage(so_);
            // The page after the failed one cannot start.
            EXPECT_EQ(started, page <= k) << page;
            std::string bytes = "page " + std::to_string(page);
            std::string in(2, '\0');
            in[0] = (char)bytes.size();
            in += bytes;
            DrvEscape(so_, 19, (ULONG)in.size(), in.data(), 0, nullptr);
            if (page < k) expected += bytes;
            // The page whose content was lost fails, and every later one.
            EXPECT_EQ(DrvSendPage(so_), page < k) << page;
        }
        EXPECT_TRUE(pdev_->jobFlags & JOBF_WRITEFAILED);
        const size_t calls = g_spl.calls.size();
        EXPECT_FALSE(DrvEndDoc(so_, 0));
        EXPECT_GT(g_spl.calls.size(), calls);  // the job still ends on the spool side
        Disable();
        EXPECT_EQ(ReadAll(out_), expected);
        PLAT_SetWritePrinterFailure(0, 0);
    }
    ExpectAllFreed();
}

// ---- poster banding -----------------------------------------------------------------------------

struct BandLog {
    PDEV* pdev;
    std::vector<POINTL> origins;
    std::vector<std::string> drawn;  // the command bytes each band's drawing produced
};

// Every band draws the same thing: a ROP and a pen width, which the page's
// cache sends once per page.
BOOL DrawBand(SURFOBJ*, const POINTL* origin, void* context) {
    BandLog* log = static_cast<BandLog*>(context);
    PDEV* pdev = log->pdev;
    log->origins.push_back(*origin);
    // What the band draws is what the output buffer holds afterwards.
    FlushCmdBuf(pdev);
    DevWrite(pdev, nullptr, DEVWRITE_FLUSH);
    SetLogicalOperator(pdev, 0xCC, FALSE);
    SetHPGLPenWidth(pdev, 7);
    FlushCmdBuf(pdev);
    log->drawn.emplace_back(reinterpret_cast<const char*>(pdev->outBuf), pdev->cbOutBuf);
    return TRUE;
}

void Poster2x2(DRVDEVMODE* dm) {
    dm->layoutFlags |= LAYOUTF_POSTER;
    dm->zoomPercent = 200;
    dm->posterTileSelections = 0;
}

TEST_F(JobFlow, APosterPageIsOnePagePerTile) {
    Enable(Poster2x2);
    FLONG hooks = 0;
    BOOL banding = FALSE;
    ASSERT_TRUE(PLAT_GdiSurfaceState(so_->hsurf, &hooks, &banding));
    EXPECT_TRUE(banding);
    ASSERT_TRUE(DrvStartDoc(so_, nullptr, 1));
    ASSERT_EQ(PDEV_LayoutMode(pdev_), 0u);
    const LAYOUT* L = reinterpret_cast<const LAYOUT*>(pdev_->layout);
    ASSERT_EQ(L->poster.columns, 2);
    ASSERT_EQ(L->poster.rows, 2);
    ASSERT_TRUE(DrvStartPage(so_));
    g_spl.reset();

    BandLog log{pdev_, {}, {}};
    LONG bands = 0;
    ASSERT_TRUE(PLAT_GdiPrintBandsWith(&ded_, so_, DrawBand, &log, &bands));
    EXPECT_EQ(bands, 4);
    EXPECT_EQ(pdev_->pageCount, 4);
    EXPECT_EQ(L->poster.columns, 0);
    EXPECT_EQ(L->poster.rows, 0);
    ASSERT_EQ(log.origins.size(), 4u);
    // Row by row; the second column and row start half-way.
    EXPECT_EQ(log.origins[0].x, 0);
    EXPECT_EQ(log.origins[0].y, 0);
    EXPECT_GT(log.origins[1].x, 0);
    EXPECT_EQ(log.origins[1].y, 0);
    EXPECT_EQ(log.origins[2].x, 0);
    EXPECT_GT(log.origins[2].y, 0);
    EXPECT_EQ(log.origins[3].x, log.origins[1].x);
    EXPECT_EQ(log.origins[3].y, log.origins[2].y);

    // Each tile ends as a page, then the next one starts through records.
    const char* tile = "1 2 EndPage";
    const char* between = "64 1 2 32";
    std::string expected;
    for (int i = 0; i < 4; i++) {
        if (i) expected += std::string(" ") + between + " ";
        expected += tile;
    }
    EXPECT_EQ(Join(Words()), expected);
    for (const SplCall& c : g_spl.calls) {
        if (c.block.empty()) continue;
        if ((BYTE)c.block[0] == SPLREC_ENDPAGE) {
            EXPECT_EQ(c.block, std::string("\x40" "EndPage"));
        }
        if ((BYTE)c.block[0] == SPLREC_STARTPAGE) {
            EXPECT_EQ(c.block, std::string("\x20" "StartPage"));
        }
    }
    // Every tile is a new page for the printer: its drawing sends the ROP
    // and the pen width again.
    ASSERT_EQ(log.drawn.size(), 4u);
    EXPECT_FALSE(log.drawn[0].empty());
    for (int i = 1; i < 4; i++) EXPECT_EQ(Hex(log.drawn[i]), Hex(log.drawn[0])) << "tile " << i;

    EXPECT_TRUE(DrvEndDoc(so_, 0));
    Disable();
    ExpectAllFreed();
}

TEST_F(JobFlow, APageWithoutPosterHasOneBand) {
    Enable();
    ASSERT_TRUE(DrvStartDoc(so_, nullptr, 1));
    ASSERT_TRUE(DrvStartPage(so_));
    POINTL p{5, 5};
    ASSERT_TRUE(DrvStartBanding(so_, &p));
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    g_spl.reset();
    ASSERT_TRUE(DrvNextBand(so_, &p));
    EXPECT_EQ(p.x, -1);
    EXPECT_EQ(p.y, -1);
    EXPECT_EQ(Join(Words()), "1 2 EndPage");
    EXPECT_EQ(pdev_->pageCount, 1);
    EXPECT_TRUE(DrvEndDoc(so_, 0));
    Disable();
    ExpectAllFreed();
}

// ---- the banding loop ----------------------------------------------------------------------------

namespace bandloop {
int g_next = 0, g_limit = 0;
BOOL WINAPI Start(SURFOBJ*, POINTL* p) {
    g_next = 0;
    *p = POINTL{10, 20};
    return TRUE;
}
BOOL WINAPI Next(SURFOBJ*, POINTL* p) {
    if (++g_next >= g_limit) *p = POINTL{-1, -1};
    else *p = POINTL{10 * (g_next + 1), 20};
    return TRUE;
}
BOOL WINAPI Endless(SURFOBJ*, POINTL* p) {
    *p = POINTL{0, 0};
    return TRUE;
}
BOOL WINAPI Fails(SURFOBJ*, POINTL*) { return FALSE; }
BOOL Draw(SURFOBJ*, const POINTL* origin, void* ctx) {
    static_cast<std::vector<POINTL>*>(ctx)->push_back(PLAT_BandShift(origin, POINTL{100, 100}));
    return TRUE;
}
}  // namespace bandloop

TEST(BandingLoop, DrawsEachBandShiftedToItsOrigin) {
    using namespace bandloop;
    SURFOBJ so{};
    std::vector<POINTL> drawn;
    LONG bands = 0;
    g_limit = 3;
    ASSERT_TRUE(PLAT_GdiPrintBands(&so, Start, Next, Draw, &drawn, &bands));
    EXPECT_EQ(bands, 3);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].x, 90);
    EXPECT_EQ(drawn[0].y, 80);
    EXPECT_EQ(drawn[2].x, 70);
    // A failing driver ends the page; one that never ends it is stopped.
    EXPECT_FALSE(PLAT_GdiPrintBands(&so, Start, Fails, Draw, &drawn, &bands));
    EXPECT_EQ(bands, 1);
    EXPECT_FALSE(PLAT_GdiPrintBands(&so, Fails, Next, Draw, &drawn, &bands));
    EXPECT_EQ(bands, 0);
    drawn.clear();
    EXPECT_FALSE(PLAT_GdiPrintBands(&so, Start, Endless, Draw, &drawn, &bands));
    EXPECT_EQ(bands, PLAT_MAXBANDS);
    EXPECT_FALSE(PLAT_GdiPrintBands(&so, Start, Next, nullptr, &drawn, &bands));
    DRVENABLEDATA none{};
    EXPECT_FALSE(PLAT_GdiPrintBandsWith(&none, &so, Draw, &drawn, &bands));
}

// ---- a job left open ------------------------------------------------------------------------------

TEST_F(JobFlow, AJobOpenAtDisableIsAbortedAndClosed) {
    Enable();
    ASSERT_TRUE(DrvStartDoc(so_, nullptr, 1));
    ASSERT_TRUE(DrvStartPage(so_));
    g_spl.reset();
    EXPECT_TRUE(JOB_CloseOpenJob(pdev_));
    EXPECT_EQ(Join(Words()), "Abort Close");
    EXPECT_EQ(pdev_->hSplJob, 0u);
    EXPECT_EQ(g_openJobs, 0);
    // Nothing more to close.
    EXPECT_FALSE(JOB_CloseOpenJob(pdev_));
    Disable();
    ExpectAllFreed();
}

}  // namespace
