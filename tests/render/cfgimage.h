// Stored configurations for the graphics side's loader tests. The graphics
// library cannot compile a printer description, so the images are built by
// hand: a header and its section blocks, encoded with the one image encoder
// (BDD_BuildImage), then written as the printer data "BDD_Data" or as the
// ".bdd" file beside the data file, as the other libraries store them. A
// printer is installed with a stored default DEVMODE of the model.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/bddimage.h"
#include "config/devmode.h"
#include "config/drvlib.h"
#include "config/modelcache.h"
#include "platspool.h"
#include "sectfill.h"
#include "testutil.h"

namespace cfgimage {

inline const char* kModel = "Model X";
inline const char16_t* kPrinter = u"Gfx Printer";
inline const char16_t* kDataFile = u"C:\\DRV\\MODELX.PDD";
inline const char* kBddFile = "C:\\DRV\\MODELX.bdd";

// A header in plain memory with section blocks set one by one.
struct Image : SectionFill<Image> {
    CFGINFO cfg{};

    Image() {
        cfg.version = CFG_VERSION;
        cfg.custPaperIndex = -1;
        cfg.custAliasIndex = -1;
        cfg.romFontCount = 45;
        cfg.wmFontType = -1;
    }
    ~Image() { FreeSectionHandles(cfg.sections, SECT_COUNT); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    SECTINFO& sect(int i) { return cfg.sections[i]; }
    void pairs(int i, const std::vector<LONG>& flat) { raw(i, (DWORD)flat.size() / 2, 8, flat.data()); }
    // Section 2: the portrait records, then the landscape ones (each the
    // portrait record turned, unless given).
    void papers(const std::vector<CFGPAPERDIM>& portrait, std::vector<CFGPAPERDIM> landscape = {}) {
        if (landscape.empty())
            for (auto d : portrait) {
                std::swap(d.width, d.height);
                std::swap(d.area[0], d.area[1]);
                std::swap(d.area[2], d.area[3]);
                landscape.push_back(d);
            }
        std::vector<CFGPAPERDIM> both(portrait);
        both.insert(both.end(), landscape.begin(), landscape.end());
        raw(SECT_PAPER_DIMS, (DWORD)portrait.size(), 2 * sizeof(CFGPAPERDIM), both.data());
    }
    // Section 40: portrait pairs then landscape pairs, papers x resolutions each.
    void pagePixels(const std::vector<LONG>& portrait, const std::vector<LONG>& landscape) {
        std::vector<LONG> both(portrait);
        both.insert(both.end(), landscape.begin(), landscape.end());
        raw(SECT_PAGEPIXELS, (DWORD)portrait.size() / 2, 8, both.data(), FIXUP_NONE, 2);
    }

    std::string bytes() const {
        DWORD size = 0;
        HGLOBAL h = BDD_BuildImage(&cfg, &size);
        EXPECT_NE(h, 0u);
        if (!h) return std::string();
        std::string out(static_cast<const char*>(GlobalLock(h)), size);
        GlobalUnlock(h);
        GlobalFree(h);
        return out;
    }
};

// A paper record (1/720 inch) with an imageable area and a full-bleed area.
inline CFGPAPERDIM Paper(LONG w, LONG h, LONG left = 0, LONG top = 0, LONG iw = 0, LONG ih = 0) {
    CFGPAPERDIM d{};
    d.width = w;
    d.height = h;
    d.area[0] = left;
    d.area[1] = top;
    d.area[2] = iw ? iw : w;
    d.area[3] = ih ? ih : h;
    d.bleedArea[2] = w;
    d.bleedArea[3] = h;
    return d;
}

// Where an image is kept.
enum Store { kNone = 0, kPrinterData = 1, kFile = 2 };

// The model the tests use: papers A4 (5953 x 8419), Letter, a custom page
// and "Odd Size", which matches no form; two trays, two resolutions, two
// output bins, texts for the PJL orientation and the inserted sheets, and
// stored pixel extents for A4 at 600 dpi. The printer-data form holds the
// names in ANSI and the paper ids unresolved, as the other libraries store
// it; the file form is fixed up (A4 9, Letter 1, custom 256, Odd Size 258).
inline void FillModel(Image& m, Store store, const std::string& printerMemory = "") {
    CFGINFO& c = m.cfg;
    c.emulation = 4;
    c.flags = CFGF_RESTRICTCLIENT | CFGF_DUPLEX;
    c.custPaperIndex = 2;
    c.custMinWidth = 1000;
    c.custMaxWidth = 9000;
    c.custDefaultWidth = 5000;
    c.custDefaultHeight = 7000;
    const LONG margins[4] = {100, 110, 120, 130};  // left, right, top, bottom
    const LONG bleed[4] = {10, 11, 12, 13};
    std::memcpy(c.custMargins, margins, sizeof margins);
    std::memcpy(c.custBleedMargins, bleed, sizeof bleed);
    c.wmFontType = 1;

    if (store == kPrinterData) {
        m.ansiPending(SECT_PAPER_DISPLAY, {"A4", "Letter", "Custom", "Odd Size"});
        m.words(SECT_PAPER_ID, {0, 0, 0, 0}, FIXUP_PAPERIDS);
    } else {
        m.wide(SECT_PAPER_DISPLAY, {u"A4", u"Letter", u"Custom", u"Odd Size"});
        m.words(SECT_PAPER_ID, {9, 1, 256, 258});
    }
    m.wide(SECT_PAPER_NAME, {u"A4", u"Letter", u"Custom", u"OddSize"});
    m.papers({Paper(5953, 8419, 144, 150, 5665, 8119), Paper(6120, 7920, 144, 144, 5832, 7632), Paper(5000, 7000),
              Paper(1000, 1000)});
    m.wide(SECT_PAPER_INVOKE, {u"26 A4", u" 2", u"x", u"-7"});
    m.wide(SECT_TRAY_DISPLAY, {u"Tray 1", u"Tray 2"});
    m.wide(SECT_TRAY_INVOKE, {u"4", u"5"});
    m.words(SECT_TRAY_ID, {15, 260});
    m.wide(SECT_RES_DISPLAY, {u"600 dpi", u"1200 dpi"});
    m.pairs(SECT_RES_DPI, {600, 600, 1200, 1200});
    m.ansi(SECT_PRODUCT, {kModel});
    m.ansi(SECT_FILEVERSION, {"1.05"});
    m.wide(SECT_DBIN_DISPLAY, {u"Upper", u"Stacker"});
    m.wide(SECT_DBIN_INVOKE, {u"1 Upper", u"3"});
    m.words(SECT_DBIN_FLAGS, {0, 3});
    m.ansi(SECT_ORIENT_PORTRAIT, {"@PJL SET ORIENTATION=PORTRAIT 100%%"});
    m.ansi(SECT_INSKEY, {"INSERT"});
    m.ansi(SECT_INSCODES, {"N0", "BLANKFRONTCOVER"});
    // Four papers x two resolutions per run; only A4 at 600 dpi is stored.
    std::vector<LONG> portrait(16, 0), landscape(16, 0);
    portrait[0] = 4800, portrait[1] = 6700;
    landscape[0] = 6700, landscape[1] = 4800;
    m.pagePixels(portrait, landscape);
    std::vector<std::u16string> envNames = {u"FontCacheSize"}, envValues = {u"800"};
    if (!printerMemory.empty()) {
        envNames.push_back(u"PrinterMemory");
        envValues.push_back(W(printerMemory.c_str()));
    }
    m.wide(SECT_ENV_NAME, envNames);
    m.wide(SECT_ENV_VALUE, envValues);
}

// The image of the model for a store.
inline std::string ModelImage(Store store, const std::string& printerMemory = "") {
    Image m;
    FillModel(m, store, printerMemory);
    return m.bytes();
}

// The stored default DEVMODE of the model: a driver record with `extra`
// bytes of custom data.
inline std::string StoredDefault(WORD osVersion, DWORD extra = 0) {
    std::string block(DRVDM_PRIVATESIZE + extra, '\0');
    auto* r = reinterpret_cast<DRVDEVMODE*>(block.data());
    r->dm.dmSize = sizeof(DEVMODEW);
    r->dm.dmDriverExtra = (WORD)(DRVDM_PRIVATEBYTES + extra);
    r->dm.dmSpecVersion = DRVDM_SPECVERSION;
    r->dm.dmDriverVersion = DRVDM_DRIVERVERSION;
    r->dm.dmFields = DRVDM_DEFAULTFIELDS | DM_PAPERSIZE;
    r->dm.dmOrientation = 1;
    r->dm.dmPaperSize = 9;
    r->dm.dmCopies = 1;
    r->dm.dmScale = 100;
    r->dm.dmPrintQuality = 600;
    r->dm.dmYResolution = 600;
    std::memcpy(r->dm.dmDeviceName, kPrinter, std::char_traits<char16_t>::length(kPrinter) * 2);
    r->privateSize = DRVDM_PRIVATESIZE;
    r->privateSignature = DRVDM_SIGNATURE;
    std::memcpy(r->modelName, kModel, std::strlen(kModel));
    r->osVersion = osVersion;
    r->emulation = 4;
    r->watermark = 2;
    for (DWORD i = 0; i < extra; i++) block[DRVDM_PRIVATESIZE + i] = (char)(0xA0 + i);
    return block;
}

// A printer of the model with an optional stored default and image; the
// model cache starts and ends empty.
class Printer {
public:
    Printer(const char16_t* name = kPrinter) : name_(name) {}
    ~Printer() { close(); }
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // Installs the printer; a NULL default stores no DEVMODE.
    void install(const std::string* storedDefault) {
        close();
        ModelCache_Shutdown();
        PLAT_PRINTER_SETUP setup{};
        setup.printerName = name_;
        setup.driverName = u"Narvo Gfx Test";
        setup.dataFile = kDataFile;
        setup.devMode = storedDefault ? reinterpret_cast<const DEVMODEW*>(storedDefault->data()) : nullptr;
        ASSERT_TRUE(PLAT_InstallPrinterEx(&setup));
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name_), &h, nullptr));
        ::unlink(RootPath(kBddFile).c_str());
    }
    void storeImage(Store where, const std::string& image) {
        if (where & kPrinterData) {
            ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(BDD_DATA_VALUE), REG_BINARY,
                                      reinterpret_cast<LPBYTE>(const_cast<char*>(image.data())), (DWORD)image.size()),
                      0u);
        }
        if (where & kFile) WriteNativeFile(RootPath(kBddFile), image);
    }
    void close() {
        ModelCache_Shutdown();
        if (h) {
            ClosePrinter(h);
            PLAT_DeletePrinter(name_);
            h = 0;
        }
    }

    HANDLE h = 0;

private:
    const char16_t* name_;
};

// A record freed at the end of its scope.
struct Record {
    DRVDEVMODE* p;
    explicit Record(DRVDEVMODE* r) : p(r) {}
    ~Record() { ENV_FreeDevmode(p); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    DRVDEVMODE* operator->() { return p; }
};

}  // namespace cfgimage
