// What the keyed-API tests share: a configuration built by hand and handed
// to the model cache as if it had been loaded, driver DEVMODEs in global
// blocks, the sample printer installed with its plug-in, and a spool-side
// job record as NarvoSpl links it to its DEVMODE copy.
#pragma once

#include <gtest/gtest.h>
#include <strings.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/cfginfo.h"
#include "config/devmode.h"
#include "config/modelcache.h"
#include "ddi/ddi.h"
#include "platspool.h"
#include "shared/layout/layout.h"
#include "shared/records/umpddata.h"
#include "testutil.h"

namespace dditest {

// Goes into both the product section of a hand-built configuration and the modelName of a
// hand-built record, so the two agree.
inline constexpr char kModel[] = "Keyed Test Model";

// ---- a configuration built by hand -------------------------------------------------------------

// A header block with sections set one by one. Handed to the cache with
// Attach (which then owns and frees it); freed here otherwise.
struct ModelConfig {
    HGLOBAL h = 0;
    CFGINFO* cfg = nullptr;

    // The header block stays locked from here until release() or the destructor, which is what
    // keeps cfg valid for the setters.
    ModelConfig() {
        h = DDIStartup(0);
        cfg = static_cast<CFGINFO*>(GlobalLock(h));
        cfg->version = CFG_VERSION;
        // Paper indexes count from 0, so -1 stands for no custom paper. FillModel later sets
        // custPaperIndex to 2 and leaves custAliasIndex as it is.
        cfg->custPaperIndex = -1;
        cfg->custAliasIndex = -1;
        cfg->languageId = 9;
        ansi(SECT_PRODUCT, {kModel});
    }
    ~ModelConfig() {
        // After release() the handle is 0 and the block belongs to someone else, so nothing is
        // freed here.
        if (!h) return;
        // The section handles are read through cfg, so they have to go before the header is
        // unlocked and freed.
        FreeSectionHandles(cfg->sections, SECT_COUNT);
        GlobalUnlock(h);
        GlobalFree(h);
    }
    ModelConfig(const ModelConfig&) = delete;
    ModelConfig& operator=(const ModelConfig&) = delete;

    // The section blocks travel with the header, since their handles are stored in it. cfg becomes
    // null, so no setter may be called afterwards.
    HGLOBAL release() {
        GlobalUnlock(h);
        HGLOBAL out = h;
        h = 0;
        cfg = nullptr;
        return out;
    }

    // The other setters all end here. The bytes are copied into a new block, so the caller's
    // buffer may be temporary, but it must hold count * entrySize bytes.
    void raw(int i, DWORD count, DWORD entrySize, const void* bytes, LONG defaultEntry = 0) {
        SECTINFO& s = cfg->sections[i];
        // Lets a test set a section again, for example to change one list after FillModel, without
        // leaking the earlier block.
        if (s.hSection) GlobalFree(s.hSection);
        s = SECTINFO{};
        s.count = count;
        s.entrySize = entrySize;
        s.totalSize = count * entrySize;
        s.defaultEntry = defaultEntry;
        // An empty list gets no block: hSection stays 0 and bytes is not read, so the data pointer
        // of an empty vector will do.
        if (s.totalSize) {
            s.hSection = GlobalAlloc(GHND, s.totalSize);
            std::memcpy(GlobalLock(s.hSection), bytes, s.totalSize);
            GlobalUnlock(s.hSection);
        }
    }
    // Stores texts as fixed-size entries, as wide as the longest plus a terminator. For A4,
    // Letter, Custom and Banner the longest has 6 characters, so an entry takes (6 + 1) * 2 = 14
    // bytes and the section 56.
    void wide(int i, const std::vector<std::u16string>& texts, LONG defaultEntry = 0) {
        size_t longest = 0;
        for (auto& t : texts) longest = t.size() > longest ? t.size() : longest;
        DWORD size = (DWORD)(longest + 1) * 2;
        // The vector starts zeroed, which supplies the terminators and the padding behind shorter
        // texts; the loop copies only the characters.
        std::vector<BYTE> body(size * texts.size());
        for (size_t k = 0; k < texts.size(); k++) std::memcpy(&body[k * size], texts[k].data(), texts[k].size() * 2);
        raw(i, (DWORD)texts.size(), size, body.data(), defaultEntry);
    }
    // Same scheme with one byte per character: "2.1.7" becomes a single entry of 6 bytes. The
    // default entry is 0.
    void ansi(int i, const std::vector<std::string>& texts) {
        size_t longest = 0;
        for (auto& t : texts) longest = t.size() > longest ? t.size() : longest;
        DWORD size = (DWORD)longest + 1;
        std::vector<BYTE> body(size * texts.size());
        for (size_t k = 0; k < texts.size(); k++) std::memcpy(&body[k * size], texts[k].data(), texts[k].size());
        raw(i, (DWORD)texts.size(), size, body.data());
    }
    void words(int i, const std::vector<WORD>& values, LONG defaultEntry = 0) {
        raw(i, (DWORD)values.size(), 2, values.data(), defaultEntry);
    }
    // Section 2: portrait records, then the same records turned.
    void papers(const std::vector<CFGPAPERDIM>& portrait) {
        std::vector<CFGPAPERDIM> both(portrait);
        // Taken by value, so the turning leaves the portrait records already in the list alone.
        for (auto d : portrait) {
            std::swap(d.width, d.height);
            for (LONG* a : {d.area, d.bleedArea}) {
                // Elements 0 and 1 are the area's origin and 2 and 3 its extent, so each pair is
                // swapped within itself.
                std::swap(a[0], a[1]);
                std::swap(a[2], a[3]);
            }
            both.push_back(d);
        }
        raw(SECT_PAPER_DIMS, (DWORD)portrait.size(), 2 * sizeof(CFGPAPERDIM), both.data());
    }
};

// Both areas are origin plus extent, with the same margin on all four sides. Width 5953, height
// 8419 and margin 120 give an area of 120, 120, 5713, 8179; a bleed margin of 0 gives the whole
// sheet.
inline CFGPAPERDIM Paper(LONG width, LONG height, LONG feed, LONG margin, LONG bleedMargin) {
    CFGPAPERDIM d{};
    d.width = width;
    d.height = height;
    d.feed = feed;
    d.area[0] = margin;
    d.area[1] = margin;
    d.area[2] = width - 2 * margin;
    d.area[3] = height - 2 * margin;
    d.bleedArea[0] = bleedMargin;
    d.bleedArea[1] = bleedMargin;
    d.bleedArea[2] = width - 2 * bleedMargin;
    d.bleedArea[3] = height - 2 * bleedMargin;
    return d;
}

// The lists of a complete test model: four papers (the third the custom
// page), three trays, two resolutions, two output bins, media, fonts,
// halftones, colour maps and spaces, printer dithers.
inline void FillModel(ModelConfig& m) {
    CFGINFO* c = m.cfg;
    m.wide(SECT_PAPER_DISPLAY, {u"A4 Sheet", u"Letter Sheet", u"Custom Size", u"Banner"}, 1);
    m.wide(SECT_PAPER_NAME, {u"A4", u"Letter", u"Custom", u"Banner"});
    m.papers({Paper(5953, 8419, 1, 120, 0), Paper(6120, 7920, 1, 120, 0), Paper(6120, 7920, 0, 0, 0),
              Paper(3000, 9000, -1, 100, 10)});
    m.words(SECT_PAPER_ID, {9, 1, PAPERID_CUSTOM, 258});
    // Zero-based index of "Custom" in the paper lists; the entry with PAPERID_CUSTOM has to stay
    // at the same place.
    c->custPaperIndex = 2;
    c->custMinWidth = 900;
    c->custMinHeight = 1440;
    c->custMaxWidth = 6120;
    c->custMaxHeight = 10080;
    c->custDefaultWidth = 5953;
    c->custDefaultHeight = 8419;
    // The sides all differ, so a test can tell when two of them are mixed up.
    LONG margins[4] = {100, 110, 120, 130}, bleed[4] = {1, 2, 3, 4};
    std::memcpy(c->custMargins, margins, sizeof margins);
    std::memcpy(c->custBleedMargins, bleed, sizeof bleed);
    m.wide(SECT_TRAY_DISPLAY, {u"Auto Select", u"Tray 1", u"Manual Feed"}, 1);
    m.wide(SECT_TRAY_NAME, {u"Auto", u"Tray1", u"Manual"});
    m.words(SECT_TRAY_ID, {15, 1, 4}, 1);
    m.wide(SECT_RES_DISPLAY, {u"600 dpi", u"1200 x 600 dpi"});
    m.wide(SECT_RES_NAME, {u"600dpi", u"1200x600dpi"});
    LONG dpi[4] = {600, 600, 1200, 600};
    // Each 8-byte entry is a pair of LONGs: 600 x 600, then 1200 x 600.
    m.raw(SECT_RES_DPI, 2, 8, dpi);
    m.wide(SECT_PLUGIN, {u"TestPlug.DLL"});
    m.ansi(SECT_FILEVERSION, {"2.1.7"});
    m.wide(SECT_DBIN_DISPLAY, {u"Face Down", u"Face Up"});
    m.wide(SECT_DBIN_NAME, {u"Upper", u"Lower"});
    m.words(SECT_DBIN_FLAGS, {0x2, 0x1});
    m.wide(SECT_MEDIA_DISPLAY, {u"Plain Paper", u"Heavy Paper"});
    m.wide(SECT_MEDIA_NAME, {u"Plain", u"Heavy"});
    // The empty display name is deliberate: the keyword test expects the translation of option 1
    // to fall back to "ForceHost".
    m.wide(SECT_FONTMAP_DISPLAY, {u"Use Printer Fonts", u""});
    m.wide(SECT_FONTMAP_NAME, {u"AutoMatchROM", u"ForceHost"});
    m.words(SECT_FONTMAP_ID, {FONTMAP_AUTOMATCHROM, FONTMAP_FORCEHOST});
    m.wide(SECT_DLMETHOD_DISPLAY, {u"TrueType Outline", u"Bitmap"});
    m.wide(SECT_DLMETHOD_NAME, {u"Outline", u"Bitmap"});
    m.words(SECT_DLMETHOD_ID, {TTDL_OUTLINE, TTDL_BITMAP});
    m.wide(SECT_HT_DISPLAY, {u"Fine", u"Coarse"});
    m.wide(SECT_HT_NAME, {u"NRQ_Fine", u"MS_Coarse"});
    // Three ids against two names: option 2 is counted and is the default, yet asking for its name
    // fails, as the keyword test checks.
    m.words(SECT_HT_ID, {0, 1, 2}, 2);
    m.wide(SECT_CMAP_NAME, {u"Vivid", u"Gray"});
    // Empty again, but colour maps have no fallback, so the translation query for option 1 is
    // expected to fail.
    m.wide(SECT_CMAP_DISPLAY, {u"Vivid Colours", u""});
    m.words(SECT_CMAP_GRAY, {0, 1});
    m.wide(SECT_CSPACE_NAME, {u"sRGB", u"Device"});
    m.wide(SECT_CSPACE_DISPLAY, {u"Standard RGB", u"Device RGB"}, 1);
    m.wide(SECT_PRNHT_DISPLAY, {u"Fine Halftone", u"Smooth Halftone"});
    m.wide(SECT_PRNHT_NAME, {u"Fine", u"Smooth"});
    c->flags = CFGF_PRINTERDITHER | CFGF_DRIVERDITHER | CFGF_NOTENGLISH;
}

// The configuration the next load hands out.
inline HGLOBAL g_pending = 0;
inline BOOL WINAPI PendingLoader(DRVDEVMODE* pdm, DWORD) {
    pdm->hCfgInfo = g_pending;
    // The handle is given out once. A further load finds 0 and reports failure instead of sharing
    // a block that already has an owner.
    g_pending = 0;
    return pdm->hCfgInfo != 0;
}

// ---- records ------------------------------------------------------------------------------------

// A driver DEVMODE in a locked global block, extra bytes of custom data
// behind it; freed at the end of the scope.
struct Rec {
    DRVDEVMODE* p = nullptr;
    // A literal 0 as the only argument would be ambiguous with the adopting constructor below;
    // write 0u, as the job test does.
    explicit Rec(DWORD extra = 0, const char16_t* device = u"Keyed Printer") {
        // GHND zeroes the block, so fields not set below, such as jobState, start as 0.
        HGLOBAL h = GlobalAlloc(GHND, DRVDM_PRIVATESIZE + extra);
        p = static_cast<DRVDEVMODE*>(GlobalLock(h));
        p->dm.dmSize = sizeof(DEVMODEW);
        // Counts the custom data too, so total(), bytes() and Job's copy include it. The field is
        // a WORD, so the sum must stay below 65536.
        p->dm.dmDriverExtra = (WORD)(DRVDM_PRIVATEBYTES + extra);
        p->dm.dmSpecVersion = DRVDM_SPECVERSION;
        p->dm.dmDriverVersion = DRVDM_DRIVERVERSION;
        p->dm.dmOrientation = 1;
        p->dm.dmCopies = 1;
        p->privateSize = DRVDM_PRIVATESIZE;
        p->privateSignature = DRVDM_SIGNATURE;
        p->versionMajor = DRVDM_VERSIONMAJOR;
        p->versionMinor = DRVDM_VERSIONMINOR;
        p->versionBuild = DRVDM_VERSIONBUILD;
        ENV_SetDeviceName(p, device);
        std::strcpy(p->modelName, kModel);
        ENV_SetCustDataRef(p);
    }
    // Takes ownership of a record made elsewhere, such as by ENV_MakePrinterDefaults; the caller
    // must not free it as well.
    explicit Rec(DRVDEVMODE* adopt) : p(adopt) {}
    ~Rec() { ENV_FreeDevmode(p); }
    Rec(const Rec&) = delete;
    Rec& operator=(const Rec&) = delete;
    DRVDEVMODE* operator->() const { return p; }
    DWORD total() const { return (DWORD)p->dm.dmSize + p->dm.dmDriverExtra; }
    std::vector<BYTE> bytes() const {
        auto* b = reinterpret_cast<const BYTE*>(p);
        return std::vector<BYTE>(b, b + total());
    }
    HGLOBAL handle() const { return GlobalHandle(p); }
};

// Hands the configuration to the cache and attaches it to the record.
inline bool Attach(Rec& r, ModelConfig& m) {
    g_pending = m.release();
    ModelCache_SetLoader(PendingLoader);
    return RetrieveDeviceInfo(r.p, 0) != FALSE;
}

// ---- the sample printer -------------------------------------------------------------------------

inline const char* kDriverDir = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";

// Binary mode keeps the bytes as they are. A file that cannot be opened yields an empty string,
// not an error.
inline std::string ReadSample(const char* name) {
    std::ifstream in(std::string(NARVO_SAMPLES) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Searches the build tree, ignoring case in the file name. The error code replaces exceptions: a
// missing directory or a failed step ends the loop, and the empty result makes InstallSample
// return false.
inline std::string SamplePlugIn() {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(NARVO_BIN_DIR, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && strcasecmp(it->path().filename().c_str(), "sample.dll") == 0)
            return it->path().string();
    }
    return std::string();
}

// The sample description and its plug-in in the driver directory, and a
// printer on the given port.
inline bool InstallSample(const std::u16string& printer, const std::u16string& port = u"FILE:") {
    std::string plugIn = SamplePlugIn();
    if (plugIn.empty()) return false;
    WriteNativeFile(RootPath((std::string(kDriverDir) + "\\sampleinc.pdd").c_str()), ReadSample("sampleinc.pdd"));
    WriteNativeFile(RootPath((std::string(kDriverDir) + "\\sample.pdd").c_str()), ReadSample("sample.pdd"));
    std::error_code ec;
    // Overwriting lets several tests install the sample in turn; otherwise the second copy would
    // fail on the existing file.
    std::filesystem::copy_file(plugIn, RootPath((std::string(kDriverDir) + "\\sample.DLL").c_str()),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return false;
    std::u16string data = W((std::string(kDriverDir) + "\\sample.pdd").c_str());
    return PLAT_InstallPrinter(printer.c_str(), port.c_str(), u"Sample Driver", data.c_str()) != FALSE;
}

struct Printer {
    HANDLE h = 0;
    explicit Printer(const std::u16string& name) {
        OpenPrinterW(const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(name.c_str())), &h, nullptr);
    }
    ~Printer() {
        if (h) ClosePrinter(h);
    }
};

// ---- a spool-side job record -----------------------------------------------------------------------

// NarvoSpl's job record and its DEVMODE copy, linked both ways.
struct Job {
    HGLOBAL hUmpd = 0;
    HGLOBAL hCopy = 0;
    UMPDDATA* umpd = nullptr;
    DRVDEVMODE* copy = nullptr;

    // Both blocks stay locked for the life of the Job, so umpd and copy can be used directly.
    explicit Job(const DRVDEVMODE* from) {
        hUmpd = GlobalAlloc(GHND, UMPDDATA_SIZE);
        umpd = static_cast<UMPDDATA*>(GlobalLock(hUmpd));
        DWORD total = (DWORD)from->dm.dmSize + from->dm.dmDriverExtra;
        hCopy = GlobalAlloc(GHND, total);
        copy = static_cast<DRVDEVMODE*>(GlobalLock(hCopy));
        std::memcpy(copy, from, total);
        // The byte copy also duplicated this field; clearing it keeps the two records from both
        // holding the same value.
        copy->longPrinterName = 0;
        // This and the next line form the two-way link. If either side is broken, the job items
        // answer as if outside a job: page 1, orientation and duplex -1.
        copy->jobState = hUmpd;
        umpd->devmode = hCopy;
        LAYOUT l{};
        // Layout processing off: the sheet items then report the record's own settings, so
        // dmOrientation 2 reads as 1 and dmDuplex 3 as 2. Tests set nupCount to 2 to have the
        // layout's paper selection used.
        l.nupCount = -1;
        l.sheetUpright = 1;
        setLayout(l);
    }
    ~Job() {
        GlobalUnlock(hCopy);
        GlobalFree(hCopy);
        GlobalUnlock(hUmpd);
        GlobalFree(hUmpd);
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Replaces the whole layout. To change single fields, take layout(), edit the copy and store
    // it back.
    void setLayout(const LAYOUT& l) { std::memcpy(umpd->layout, &l, sizeof l); }
    LAYOUT layout() const {
        LAYOUT l;
        std::memcpy(&l, umpd->layout, sizeof l);
        return l;
    }
};

// ---- the process state the libraries' entry points keep -------------------------------------------

class DdiTest : public ::testing::Test {
protected:
    // The critical section has to exist before a test body calls into the libraries.
    void SetUp() override { InitializeCriticalSection(&hSem); }
    void TearDown() override {
        // Still set only if no load picked the configuration up.
        if (g_pending) GlobalFree(g_pending);
        g_pending = 0;
        ModelCache_SetLoader(nullptr);
        // Runs after the test body's records are gone and while hSem still exists.
        ModelCache_Shutdown();
        DeleteCriticalSection(&hSem);
    }
};

inline std::u16string Str(const WCHAR* s) { return std::u16string(reinterpret_cast<const char16_t*>(s)); }

}  // namespace dditest
