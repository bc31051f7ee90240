// Test support for the page-layout code: a small printer model whose
// configuration the model cache loads on demand, and a job on a device
// record that names it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "config/cfginfo.h"
#include "config/modelcache.h"
#include "shared/layout/layout.h"
#include "rendertest.h"

// One paper of the model, 1/720 inch; the portrait and landscape printable
// extents in pixels (section 40) are given for the model's one resolution.
struct ModelPaper {
    WORD id;
    LONG width, height;
    LONG left, top, areaWidth, areaHeight;
    LONG pxPortrait[2], pxLandscape[2];
};

struct LayoutModel {
    std::vector<ModelPaper> papers;
    LONG custIndex = -1;
    LONG custMargins[4] = {0, 0, 0, 0};  // left, right, top, bottom
    LONG dpi = 600;
    std::vector<std::u16string> trays;   // invocation texts
    std::vector<std::u16string> bins;
    std::vector<WORD> binFlags;          // bit 0 reverse stacking, bit 1 staple direction
    std::vector<std::pair<std::u16string, std::u16string>> env;
};

inline const char kLayoutProduct[] = "Layout Test";

// Letter 8.5 x 11 in with a 1/6 in border: 5100 x 6600 px at 600 dpi,
// printable 4900 x 6400. Ledger 11 x 17 in is twice its width. The custom
// page follows.
inline LayoutModel DefaultLayoutModel() {
    LayoutModel m;
    m.papers = {
        {1, 6120, 7920, 120, 120, 5880, 7680, {4900, 6400}, {6400, 4900}},
        {4, 7920, 12240, 120, 120, 7680, 12000, {6400, 10000}, {10000, 6400}},
        {256, 8640, 11520, 0, 0, 8640, 11520, {0, 0}, {0, 0}},
    };
    m.custIndex = 2;
    m.custMargins[0] = 72, m.custMargins[1] = 72, m.custMargins[2] = 144, m.custMargins[3] = 144;
    m.trays = {u"7 Upper", u"-1 Manual", u"9 Interleave"};
    m.bins = {u"1 Face down", u"2 Face up", u"3 Stapler", u"4 Mailbox"};
    m.binFlags = {0, 1, 2, 3};
    return m;
}

inline LayoutModel g_layoutModel;

namespace layoutfixture {

inline void setSection(CFGINFO* cfg, int i, DWORD count, DWORD entrySize, const void* bytes, DWORD total = 0) {
    SECTINFO& s = cfg->sections[i];
    s.count = count;
    s.entrySize = entrySize;
    s.totalSize = total ? total : count * entrySize;
    if (!s.totalSize) return;
    s.hSection = GlobalAlloc(GHND, s.totalSize);
    std::memcpy(GlobalLock(s.hSection), bytes, s.totalSize);
    GlobalUnlock(s.hSection);
}

inline void setWide(CFGINFO* cfg, int i, const std::vector<std::u16string>& texts) {
    size_t longest = 0;
    for (auto& t : texts) longest = t.size() > longest ? t.size() : longest;
    DWORD size = (DWORD)(longest + 1) * 2;
    std::vector<BYTE> body(size * texts.size());
    for (size_t k = 0; k < texts.size(); k++) std::memcpy(&body[k * size], texts[k].data(), texts[k].size() * 2);
    setSection(cfg, i, (DWORD)texts.size(), size, body.data());
}

}  // namespace layoutfixture

// The model cache's loader: builds g_layoutModel's configuration.
inline BOOL WINAPI LoadLayoutModel(DRVDEVMODE* pdm, DWORD) {
    using namespace layoutfixture;
    const LayoutModel& m = g_layoutModel;
    HGLOBAL h = DDIStartup(0);
    auto* cfg = static_cast<CFGINFO*>(GlobalLock(h));
    cfg->version = CFG_VERSION;
    cfg->custPaperIndex = m.custIndex;
    cfg->custAliasIndex = -1;
    std::memcpy(cfg->custMargins, m.custMargins, sizeof m.custMargins);
    setSection(cfg, SECT_PRODUCT, 1, sizeof kLayoutProduct, kLayoutProduct);

    // Papers: both runs carry the paper's own width and height.
    const DWORD n = (DWORD)m.papers.size();
    std::vector<CFGPAPERDIM> dims(2 * n);
    std::vector<WORD> ids(n);
    std::vector<LONG> pixels(4 * n);
    for (DWORD k = 0; k < n; k++) {
        const ModelPaper& p = m.papers[k];
        CFGPAPERDIM d{};
        d.width = p.width;
        d.height = p.height;
        d.area[0] = d.bleedArea[0] = p.left;
        d.area[1] = d.bleedArea[1] = p.top;
        d.area[2] = d.bleedArea[2] = p.areaWidth;
        d.area[3] = d.bleedArea[3] = p.areaHeight;
        dims[k] = dims[n + k] = d;
        ids[k] = p.id;
        pixels[2 * k] = p.pxPortrait[0], pixels[2 * k + 1] = p.pxPortrait[1];
        pixels[2 * n + 2 * k] = p.pxLandscape[0], pixels[2 * n + 2 * k + 1] = p.pxLandscape[1];
    }
    setSection(cfg, SECT_PAPER_DIMS, n, 2 * sizeof(CFGPAPERDIM), dims.data());
    setSection(cfg, SECT_PAPER_ID, n, sizeof(WORD), ids.data());
    setSection(cfg, SECT_PAGEPIXELS, n, 8, pixels.data(), 16 * n);
    const LONG dpi[2] = {m.dpi, m.dpi};
    setSection(cfg, SECT_RES_DPI, 1, sizeof dpi, dpi);

    if (!m.trays.empty()) setWide(cfg, SECT_TRAY_INVOKE, m.trays);
    if (!m.bins.empty()) setWide(cfg, SECT_DBIN_INVOKE, m.bins);
    if (!m.binFlags.empty())
        setSection(cfg, SECT_DBIN_FLAGS, (DWORD)m.binFlags.size(), sizeof(WORD), m.binFlags.data());
    if (!m.env.empty()) {
        std::vector<std::u16string> names, values;
        for (auto& e : m.env) names.push_back(e.first), values.push_back(e.second);
        setWide(cfg, SECT_ENV_NAME, names);
        setWide(cfg, SECT_ENV_VALUE, values);
    }
    GlobalUnlock(h);
    pdm->hCfgInfo = h;
    return TRUE;
}

// Every test starts from the default model; a test that changes the model
// calls reload() so that the next accessor builds it again.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_layoutModel = DefaultLayoutModel();
        DiscardDeviceInfo(nullptr);
        ModelCache_SetLoader(LoadLayoutModel);
    }
    void TearDown() override {
        DiscardDeviceInfo(nullptr);
        ModelCache_SetLoader(nullptr);
        ModelCache_Shutdown();
    }
    static void reload() { DiscardDeviceInfo(nullptr); }
    static void setPageLayout(const char16_t* value) {
        g_layoutModel.env = {{u"PageLayout", value}};
        reload();
    }
};

// A job on a device record: Letter, portrait, simplex, 600 dpi, nothing
// laid out until the test asks for it.
class LayoutJob {
public:
    LayoutJob() : dev_(false, false) {
        DRVDEVMODE* d = dm();
        std::memcpy(d->modelName, kLayoutProduct, sizeof kLayoutProduct);
        d->dm.dmPaperSize = 1;
        d->dm.dmOrientation = 1;
        d->dm.dmDuplex = 1;
        d->dm.dmPrintQuality = d->dm.dmYResolution = (SHORT)g_layoutModel.dpi;
        d->pagesPerSheet = 1;
    }
    PDEV* get() { return dev_.get(); }
    PDEV* operator->() { return dev_.get(); }
    DRVDEVMODE* dm() { return dev_.dm(); }
    LAYOUT& layout() { return *LayoutOf(dev_.get()); }
    TestDev& dev() { return dev_; }

    // The document start: InitLayout, DefaultLayout and the first
    // InitSubPages, as the graphics library runs them.
    void startDoc() {
        InitLayout(&layout(), dm()->pagesPerSheet & PPS_COUNTMASK);
        DefaultLayout(get());
        if (layout().nupCount >= 0) InitSubPages(get());
    }
    // A page start after the first.
    void startPage() {
        if (layout().nupCount >= 0) NewSubPage(get());
    }
    void endPage() {
        get()->pageCount++;
        get()->subpageCount++;
        EndSubPage(get());
    }
    DWORD mode() { return PDEV_LayoutMode(get()); }
    // Whether page content goes to the spool side's record channel (true)
    // or straight to the spooler (false).
    bool recorded() {
        const size_t before = g_spl.calls.size();
        const char x = 'x';
        WriteData(get(), SPLREC_PDL, get()->hPrinter, &x, 1);
        return g_spl.calls.size() > before;
    }

private:
    TestDev dev_;
};
