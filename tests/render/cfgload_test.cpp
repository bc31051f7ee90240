// The graphics side's loader: the store chosen by the record's osVersion,
// the printer-data image fixed up without new forms, and stored images that
// lie about themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cfgimage.h"
#include "config/cfginfo.h"
#include "shared/base/cfgaccess.h"
#include "render/cfgload.h"
#include "shared/records/pdev.h"
#include "winmap.h"

using namespace cfgimage;

namespace {

DWORD FormCount(HANDLE h) {
    DWORD needed = 0, returned = 0;
    EnumFormsW(h, 1, nullptr, 0, &needed, &returned);
    std::string buf(needed, '\0');
    if (!EnumFormsW(h, 1, reinterpret_cast<LPBYTE>(buf.data()), needed, &needed, &returned)) return 0;
    return returned;
}

std::u16string PaperName(DRVDEVMODE* r, int i) {
    WCHAR name[64] = {0};
    SECTINFO_GetString(r, name, 64, i, SECT_PAPER_DISPLAY);
    return name;
}

// Section i's descriptor field at byte `field` of the image's header.
void PutDescriptor(std::string& image, int i, int field, DWORD value) {
    std::memcpy(&image[offsetof(CFGINFO, sections) + 28 * i + field], &value, 4);
}

}  // namespace

// The store follows the osVersion the stored default was built under, not
// the running system (Windows XP here).
TEST(CfgLoad, StoreIsChosenByTheRecordsOsVersion) {
    struct Case {
        const char* what;
        WORD os;
        int store;
        bool loads;
    } cases[] = {
        {"Me record, file only", WINVERSION_WINME, kFile, true},
        {"98 record, file only", WINVERSION_WIN98, kFile, true},
        {"XP record, file only", WINVERSION_WINXP, kFile, false},
        {"XP record, printer data only", WINVERSION_WINXP, kPrinterData, true},
        {"NT 4 record, printer data only", WINVERSION_NT4, kPrinterData, true},
        {"Me record, printer data only", WINVERSION_WINME, kPrinterData, false},
        {"XP record, neither store", WINVERSION_WINXP, kNone, false},
        {"Me record, neither store", WINVERSION_WINME, kNone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LONG live = PLAT_GlobalLiveBlocks();
        {
            Printer prn;
            std::string stored = StoredDefault(c.os);
            prn.install(&stored);
            if (c.store & kPrinterData) prn.storeImage(kPrinterData, ModelImage(kPrinterData));
            if (c.store & kFile) prn.storeImage(kFile, ModelImage(kFile));

            Record r(ENV_GetPrinterDefaults(prn.h, kDataFile, kPrinter));
            ASSERT_NE(r.p, nullptr);  // the stored default is there either way
            EXPECT_EQ(r->hCfgInfo != 0, c.loads);
            EXPECT_EQ(r->hCfgInfo, hCfg);
            EXPECT_EQ(GetPaperID(r.p, 0), c.loads ? 9 : 0);
            EXPECT_EQ(GetPaperID(r.p, 3), c.loads ? 258 : 0);
            EXPECT_EQ(RetrieveDeviceInfo(r.p, kDataFile), c.loads ? TRUE : FALSE);
            // Later accessors find the configuration through the cache alone.
            EXPECT_EQ(GetTrayID(r.p, 1), c.loads ? 260 : 0);
        }
        EXPECT_EQ(PLAT_GlobalLiveBlocks(), live);
    }
}

TEST(CfgLoad, WithoutAStoredDefaultThereIsNoRecord) {
    Printer prn;
    prn.install(nullptr);
    prn.storeImage(kPrinterData, ModelImage(kPrinterData));
    prn.storeImage(kFile, ModelImage(kFile));
    EXPECT_EQ(ENV_GetPrinterDefaults(prn.h, kDataFile, kPrinter), nullptr);
    std::string input = StoredDefault(WINVERSION_WINXP);
    for (int mode : {1, 2})
        EXPECT_EQ(ENV_CreateInputDMExt(reinterpret_cast<const DEVMODEW*>(input.data()), prn.h, kPrinter, mode,
                                       kDataFile),
                  nullptr);
}

// NarvoIfc stores the printer-data image before its fix-ups: the graphics
// side widens the names and resolves the paper ids against the forms
// database, but adds no form for the paper that matches none.
TEST(CfgLoad, PrinterDataImageIsFixedUpWithoutAddingForms) {
    Printer prn;
    std::string stored = StoredDefault(WINVERSION_WINXP);
    prn.install(&stored);
    prn.storeImage(kPrinterData, ModelImage(kPrinterData));
    DWORD forms = FormCount(prn.h);
    ASSERT_GT(forms, 100u);

    Record r(ENV_GetPrinterDefaults(prn.h, kDataFile, kPrinter));
    ASSERT_NE(r.p, nullptr);
    ASSERT_NE(r->hCfgInfo, 0u);
    EXPECT_EQ(PaperName(r.p, 0), u"A4");
    EXPECT_EQ(PaperName(r.p, 3), u"Odd Size");
    EXPECT_EQ(GetPaperID(r.p, 0), 9);    // the built-in A4
    EXPECT_EQ(GetPaperID(r.p, 1), 1);    // Letter
    EXPECT_EQ(GetPaperID(r.p, 2), 256);  // the custom page
    EXPECT_EQ(GetPaperID(r.p, 3), 258);  // the first private id
    EXPECT_EQ(FormCount(prn.h), forms);
    SECTINFO s;
    for (int i = 0; i < SECT_COUNT; i++) {
        ASSERT_TRUE(CfgGetSectInfo(r.p, i, &s));
        EXPECT_EQ(s.fixup, FIXUP_NONE) << i;
    }
}

// The loader runs from the device record as well: without a data file the
// path is the one the device record that jobState names keeps.
TEST(CfgLoad, DataFileComesFromTheDeviceRecord) {
    Printer prn;
    std::string stored = StoredDefault(WINVERSION_WINME);
    prn.install(&stored);
    prn.storeImage(kFile, ModelImage(kFile));
    std::string bytes = stored;
    auto* r = reinterpret_cast<DRVDEVMODE*>(bytes.data());
    r->hPrinter = prn.h;
    EXPECT_FALSE(RetrieveDeviceInfo(r, nullptr));  // no path, no device

    HGLOBAL hDev = GlobalAlloc(GHND, PDEV_SIZE);
    auto* dev = static_cast<PDEV*>(GlobalLock(hDev));
    dev->signature = dev->signatureEnd = PDEV_SIGNATURE;
    size_t n = std::char_traits<char16_t>::length(kDataFile) + 1;
    dev->dataFile = GlobalAlloc(GHND, n * 2);
    std::memcpy(GlobalLock(dev->dataFile), kDataFile, n * 2);
    GlobalUnlock(dev->dataFile);
    r->jobState = hDev;
    EXPECT_TRUE(RetrieveDeviceInfo(r, nullptr));
    EXPECT_EQ(GetPaperID(r, 3), 258);

    // A path that fills its block without a terminator is not taken.
    ModelCache_Shutdown();
    r->hCfgInfo = 0;
    GlobalFree(dev->dataFile);
    dev->dataFile = GlobalAlloc(GHND, (n - 1) * 2);
    std::memcpy(GlobalLock(dev->dataFile), kDataFile, (n - 1) * 2);
    GlobalUnlock(dev->dataFile);
    EXPECT_FALSE(RetrieveDeviceInfo(r, nullptr));
    GlobalFree(dev->dataFile);
    GlobalUnlock(hDev);
    GlobalFree(hDev);
}

// A stored image is checked whole before any of it is used; a failed check
// is no configuration, with nothing read past the value or the mapping and
// nothing left allocated.
TEST(CfgLoad, CorruptImagesGiveNoConfiguration) {
    const std::string reg = ModelImage(kPrinterData);
    const std::string file = ModelImage(kFile);
    auto cut = [](std::string s, size_t n) { return s.substr(0, n); };
    auto withDescriptor = [](std::string s, int i, int field, DWORD v) {
        PutDescriptor(s, i, field, v);
        return s;
    };
    struct Case {
        const char* what;
        Store store;
        std::string image;
    } cases[] = {
        {"printer data shorter than the header", kPrinterData, cut(reg, 1000)},
        {"printer data one byte short of its totals", kPrinterData, cut(reg, reg.size() - 1)},
        {"printer data: count x size above the total", kPrinterData, withDescriptor(reg, SECT_RES_DPI, 0, 3)},
        {"printer data: consistent totals beyond the value", kPrinterData,
         withDescriptor(withDescriptor(withDescriptor(reg, SECT_HT_CELLS, 0, 1), SECT_HT_CELLS, 4, 0x10000),
                        SECT_HT_CELLS, 8, 0x10000)},
        {"printer data: total without entries", kPrinterData, withDescriptor(reg, SECT_HT_CELLS, 8, 64)},
        {"printer data: unknown fix-up code", kPrinterData, withDescriptor(reg, SECT_TRAY_NAME, 24, 7)},
        {"printer data: another version", kPrinterData, [&] {
             std::string s = reg;
             s[4] = 35;
             return s;
         }()},
        {"file shorter than the header", kFile, cut(file, 100)},
        {"file truncated in its last section", kFile, cut(file, file.size() - 10)},
        {"empty file", kFile, std::string()},
        {"file holding the printer-data image (fix-ups pending)", kFile, reg},
        {"file: count x size above the total", kFile, withDescriptor(file, SECT_PAPER_DIMS, 0, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LONG live = PLAT_GlobalLiveBlocks();
        {
            Printer prn;
            std::string stored = StoredDefault(c.store == kFile ? WINVERSION_WINME : WINVERSION_WINXP);
            prn.install(&stored);
            prn.storeImage(c.store, c.image);
            Record r(ENV_GetPrinterDefaults(prn.h, kDataFile, kPrinter));
            ASSERT_NE(r.p, nullptr);
            EXPECT_EQ(r->hCfgInfo, 0u);
            EXPECT_EQ(hCfg, 0u);
            EXPECT_EQ(GetPaperID(r.p, 0), 0);
            EXPECT_EQ(PLAT_MappedViewCount(), 0);
        }
        EXPECT_EQ(PLAT_GlobalLiveBlocks(), live);
    }
}

TEST(CfgLoad, FileReaderMapsTheImageAndUnmapsIt) {
    Printer prn;
    prn.install(nullptr);
    prn.storeImage(kFile, ModelImage(kFile));
    HGLOBAL h = DDIStartup(0);
    auto* cfg = static_cast<CFGINFO*>(GlobalLock(h));
    std::u16string bdd = W(kBddFile);
    ASSERT_TRUE(ReadCfgBinary(cfg, bdd.c_str()));
    EXPECT_EQ(PLAT_MappedViewCount(), 0);
    EXPECT_EQ(cfg->sections[SECT_PAPER_ID].count, 4u);
    EXPECT_NE(cfg->sections[SECT_PAPER_ID].hSection, 0u);
    EXPECT_EQ(cfg->sections[SECT_PAPER_ID].lockedMark, 0u);
    FreeSectionHandles(cfg->sections, SECT_COUNT);
    EXPECT_FALSE(ReadCfgBinary(cfg, u"C:\\DRV\\MISSING.bdd"));
    GlobalUnlock(h);
    GlobalFree(h);

    const BYTE* view = nullptr;
    const BYTE* cursor = nullptr;
    DWORD size = 0;
    ASSERT_TRUE(MAPFILE(bdd.c_str(), &view, &cursor, &size));
    EXPECT_EQ(view, cursor);
    EXPECT_EQ(size, (DWORD)ModelImage(kFile).size());
    EXPECT_TRUE(UnmapViewOfFile(view));
}
