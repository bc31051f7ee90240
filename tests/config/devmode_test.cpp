// The driver DEVMODE: the defaults of a model, the printer's stored default
// under hSem, the conversion of foreign records and the field check.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "config/devmode.h"
#include "config/drvlib.h"
#include "config/modelcache.h"
#include "ddi/ddicolor.h"
#include "samplemodel.h"

using namespace samplemodel;

namespace {

class DefaultsTest : public ModelTest {};
class StoredDefaultTest : public ModelTest {};
class InputTest : public ModelTest {};

const char* kVariantDir = "C:\\MODELS\\VARIANT";

// The printer's stored default, copied out of its level-2 information.
std::vector<BYTE> StoredDevmode(HANDLE h) {
    std::vector<BYTE> out;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(DRVLIB_GetPrinter(h, 2));
    if (!info) return out;
    if (info->pDevMode) {
        const BYTE* p = reinterpret_cast<const BYTE*>(info->pDevMode);
        out.assign(p, p + info->pDevMode->dmSize + info->pDevMode->dmDriverExtra);
    }
    DRVLIB_FreeBlock(info);
    return out;
}

std::u16string PrinterData(HANDLE h, LPCWSTR name) {
    DWORD type = 0, size = 0;
    LPBYTE data = DRVLIB_GetPrinterData(h, name, &type, &size);
    if (!data) return u"";
    std::u16string s(reinterpret_cast<const WCHAR*>(data));
    DRVLIB_FreeBlock(data);
    return s;
}

WORD PrivateSizeOf(const std::vector<BYTE>& dm) {
    WORD w = 0;
    if (dm.size() >= 222) std::memcpy(&w, dm.data() + 220, 2);
    return w;
}

// A record the way another process stored it: the sample defaults with the
// given marker and version, and run-time slots full of values that mean
// nothing here.
std::vector<BYTE> ForeignStoredRecord(const DRVDEVMODE* defaults, WORD marker, WORD driverVersion) {
    std::vector<BYTE> b(reinterpret_cast<const BYTE*>(defaults), reinterpret_cast<const BYTE*>(defaults) + 548);
    auto* r = reinterpret_cast<DRVDEVMODE*>(b.data());
    r->privateSize = marker;
    r->dm.dmDriverVersion = driverVersion;
    r->jobState = r->fontSubDeviceNames = r->fontSubHostNames = r->fontSubMap = 0x1234;
    r->fontSubOpen = 1;
    r->fontSubDeviceCount = r->fontSubHostCount = 3;
    r->custData = 0x5678;
    r->fontSubTable = r->hJobName = r->oemSession = r->oemTable = r->oemSavedSession = 0x9ABC;
    r->emulationOverride = 1;
    r->hCfgInfo = 0x4444;
    r->longPrinterName = 0x4448;
    r->origDevmode = 0x444C;
    r->oemJobValue = 0x77;
    return b;
}

}  // namespace

// ---- the defaults of a model -----------------------------------------------------------------

TEST_F(DefaultsTest, SampleModel) {
    ASSERT_TRUE(InstallSample(u"Sample Printer")) << "the sample plug-in is not built";
    Printer prn(u"Sample Printer");
    ASSERT_NE(prn.h, 0u);
    Record r(ENV_MakePrinterDefaults(prn.h));
    ASSERT_TRUE(r);
    const DEVMODEW& dm = r->dm;
    // Steps 2 to 4: the marker, the handle, the name and the public sizes.
    EXPECT_EQ(r->privateSize, 548);
    EXPECT_EQ(r->hPrinter, prn.h);
    EXPECT_EQ(std::u16string(dm.dmDeviceName), u"Sample Printer");
    EXPECT_EQ(r->longPrinterName, 0u);
    EXPECT_EQ(dm.dmSize, 220);
    EXPECT_EQ(dm.dmSpecVersion, 0x401);
    EXPECT_EQ(dm.dmDriverVersion, 1308);
    EXPECT_EQ(dm.dmDriverExtra, 328);
    EXPECT_EQ(dm.dmScale, 100);
    // Step 5: the sample plug-in keeps no custom data.
    EXPECT_EQ(r->custDataSize, 0u);
    EXPECT_EQ(r->custData, 0u);
    EXPECT_EQ(ENV_GetCustData(r.p), nullptr);
    // Step 6: the model.
    EXPECT_STREQ(r->modelName, "Narvo Demo Laser 60");
    EXPECT_TRUE(ENV_ValidDevmode(r.p, "NARVO DEMO LASER 60", 548));
    EXPECT_FALSE(ENV_ValidDevmode(r.p, "Narvo Demo Laser 6", 548));
    EXPECT_FALSE(ENV_ValidDevmode(r.p, "Narvo Demo Laser 60", 549));
    // Step 7: the fillers. 600 dpi, the Auto tray (bin 7), A4 (form 9).
    EXPECT_EQ(dm.dmPrintQuality, 600);
    EXPECT_EQ(dm.dmYResolution, 600);
    EXPECT_EQ(r->resolutionIndex, 0);
    EXPECT_EQ(r->paperSourceIndex, 0);
    EXPECT_EQ(dm.dmDefaultSource, 7);
    EXPECT_EQ(r->paperSizeIndex, 0);
    EXPECT_EQ(dm.dmPaperSize, 9);
    EXPECT_EQ(std::u16string(dm.dmFormName), u"A4 210 x 297 mm");
    EXPECT_EQ(r->customWidth, 5953);
    EXPECT_EQ(r->customHeight, 8419);
    EXPECT_EQ(dm.dmDuplex, 1);
    EXPECT_EQ(dm.dmCollate, 1);
    EXPECT_EQ(r->outputFlags, OUTF_TEXTCLIP);
    EXPECT_EQ(r->defaultFontSize, 10);
    EXPECT_EQ(r->fontCacheSize, 1000u);
    EXPECT_EQ(r->layoutFlags, LAYOUTF_APPLYINAPPS | LAYOUTF_APPLYINPRINTERS | 0x5C00u | LAYOUTF_DEVICESCALING |
                                  LAYOUTF_DEVICETRANSLATION | LAYOUTF_RASTROTATE | LAYOUTF_LOADBALANCE |
                                  LAYOUTF_PREVIEW);
    EXPECT_EQ(r->fontMapping, FONTMAP_AUTOMATCHROM);
    EXPECT_EQ(dm.dmICMMethod, 2u);
    EXPECT_EQ(dm.dmNup, 1u);
    // Steps 9 to 11.
    EXPECT_EQ(dm.dmOrientation, 1);
    EXPECT_EQ(dm.dmTTOption, 2);
    EXPECT_EQ(dm.dmCopies, 1);
    EXPECT_EQ(dm.dmColor, 2);
    EXPECT_EQ(r->halftonePattern, 0u);  // a colour device keeps none
    EXPECT_EQ(dm.dmFields, 0x4901u | DM_PAPERSIZE | DM_NUP | DM_DEFAULTSOURCE | DM_DUPLEX | DM_YRESOLUTION |
                               DM_COLLATE | DM_FORMNAME | DM_ICMMETHOD);
    EXPECT_EQ(r->privateSignature, 0x1010);
    EXPECT_EQ(r->emulation, 0x8004);
    EXPECT_EQ(r->pagesPerSheet, 0x81);
    EXPECT_EQ(r->ttDownloadMethod, 0);  // whatever the description's default
    EXPECT_EQ(r->osVersion, WINVERSION_WINXP);
    EXPECT_EQ(r->versionMajor, 8);
    EXPECT_EQ(r->versionMinor, 0);
    EXPECT_EQ(r->versionBuild, 915);
    EXPECT_EQ(r->paperSourceControl, 0);
    EXPECT_EQ(r->firstSheetSource, r->paperSourceIndex);
    // Step 10: colour maps (Vivid), printer dithers (Fine) and sRGB on every
    // plane; lightness and saturation 0 (stored + 100).
    EXPECT_EQ(r->ccMode, CCMODE_COLORMAPS);
    for (const DRVCOLORPLANE& p : r->colorPlanes) {
        EXPECT_EQ(p.colorMap, 0);
        EXPECT_EQ(p.rendering, 0);
        EXPECT_EQ(p.kind & PLANEKIND_MASK, PLANEKIND_PRINTERDITHER);
        EXPECT_EQ(p.lightness, 100);
        EXPECT_EQ(p.saturation, 100);
        EXPECT_EQ(p.colorSpace, 0);
    }
    EXPECT_EQ(CheckDevModeFields(&r->dm), 0);
}

// A model whose default paper is the custom size: 864 x 1152 points is
// 8640 x 11520 in 1/720 inch and 3048 x 4064 in 0.1 mm.
TEST_F(DefaultsTest, CustomPaperIsConverted) {
    std::string text = SampleWith({{"*DefaultPageSize:", "*DefaultPageSize: Custom"},
                                   {"*CustomPageSize", "*CustomPageSize Custom/Custom Size: \"90 144 1200 1200\""},
                                   {"*DefaultCustomPageSize:", "*DefaultCustomPageSize: 864 1152"}});
    ASSERT_TRUE(InstallModel(u"Custom Printer", text, kVariantDir, "custom"));
    Printer prn(u"Custom Printer");
    Record r(ENV_MakePrinterDefaults(prn.h));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->dm.dmPaperSize, 256);
    EXPECT_EQ(r->customWidth, 8640);
    EXPECT_EQ(r->customHeight, 11520);
    EXPECT_EQ(r->dm.dmPaperWidth, 3048);
    EXPECT_EQ(r->dm.dmPaperLength, 4064);
    EXPECT_EQ(r->dm.dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH), DM_PAPERLENGTH | DM_PAPERWIDTH);
    EXPECT_EQ(std::u16string(r->dm.dmFormName), u"Custom Size");
    EXPECT_EQ(CheckDevModeFields(&r->dm), 0);
}

// A monochrome simplex model: dmColor 2, dmDuplex 0 without DM_DUPLEX, a
// halftone pattern from the resolution, the driver's halftone on each
// plane; and the field check accepts the record the driver built.
TEST_F(DefaultsTest, MonochromeSimplexModelPassesTheFieldCheck) {
    std::string text = SampleWith({{"*LanguageLevel:", "*LanguageLevel: xl"},
                                   {"*ColorDevice:", "*ColorDevice: False"},
                                   {"*DuplexDevice:", "*DuplexDevice: False"},
                                   {"*Collate:", "*Collate: False"},
                                   {"*DefaultDriverDither:", "*DefaultDriverDither: MS_Coarse"}});
    ASSERT_TRUE(InstallModel(u"Mono Printer", text, kVariantDir, "mono"));
    Printer prn(u"Mono Printer");
    Record r(ENV_MakePrinterDefaults(prn.h));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->emulation, 0x4);
    EXPECT_EQ(r->dm.dmColor, 2);
    EXPECT_EQ(r->dm.dmDuplex, 0);
    EXPECT_EQ(r->dm.dmFields & DM_DUPLEX, 0u);
    EXPECT_EQ(r->dm.dmCollate, 0);
    EXPECT_EQ(r->dm.dmFields & DM_COLLATE, 0u);
    EXPECT_EQ(r->dm.dmFields & DM_ICMMETHOD, 0u);
    EXPECT_EQ(r->halftonePattern, 7u);  // 600 dpi
    // No printer dithering by default, so the planes carry the default mono
    // halftone (the second one); they keep the colour map and correction
    // settings of the colour maps the description still lists.
    for (const DRVCOLORPLANE& p : r->colorPlanes) {
        EXPECT_EQ(p.kind & PLANEKIND_MASK, PLANEKIND_MONOHALFTONE);
        EXPECT_EQ(p.rendering, 1);
    }
    EXPECT_EQ(CheckDevModeFields(&r->dm), 0);
}

// 31 characters fit dmDeviceName with a terminator; from 32 on it holds the
// first 32 without one and the whole name is attached.
TEST_F(DefaultsTest, PrinterNamesOf31And32Characters) {
    const std::u16string n31 = u"Printer name of 31 characters..";
    const std::u16string n32 = u"Printer name of 32 characters...";
    const std::u16string n40 = u"Printer name of forty characters, long..";
    ASSERT_EQ(n31.size(), 31u);
    ASSERT_EQ(n32.size(), 32u);
    ASSERT_EQ(n40.size(), 40u);
    for (const auto& name : {n31, n32, n40}) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        ASSERT_TRUE(InstallSample(name));
        Printer prn(name);
        Record r(ENV_MakePrinterDefaults(prn.h));
        ASSERT_TRUE(r);
        size_t kept = name.size() < 32 ? name.size() : 32;
        EXPECT_EQ(std::memcmp(r->dm.dmDeviceName, name.data(), kept * 2), 0);
        if (name.size() < 32) {
            EXPECT_EQ(r->dm.dmDeviceName[31], 0);
            EXPECT_EQ(r->longPrinterName, 0u);
        } else {
            EXPECT_NE(r->dm.dmDeviceName[31], 0);  // no terminator
            EXPECT_NE(r->longPrinterName, 0u);
        }
        WCHAR device[64];
        ASSERT_TRUE(ENV_GetDeviceName(r.p, device, 64));
        EXPECT_EQ(std::u16string(device), name);
        EXPECT_TRUE(ENV_ValidDeviceName(r.p, name.c_str()));
        EXPECT_TRUE(ENV_ValidDeviceName(r.p, u"Narvo Demo Laser 60"));  // by its model
        EXPECT_FALSE(ENV_ValidDeviceName(r.p, name.substr(0, name.size() - 1).c_str()));
    }
}

// A long-name slot that this process did not fill names nothing.
TEST_F(DefaultsTest, ForeignLongNameSlotNamesNothing) {
    DRVDEVMODE r{};
    std::memcpy(r.dm.dmDeviceName, u"Short", 12);
    HGLOBAL other = GlobalAlloc(GHND, 8);  // a live block of another kind
    r.longPrinterName = other;
    WCHAR name[64];
    EXPECT_FALSE(ENV_GetLongPrinterName(&r, name, 64));
    ASSERT_TRUE(ENV_GetDeviceName(&r, name, 64));
    EXPECT_EQ(std::u16string(name), u"Short");
    EXPECT_TRUE(ENV_FreeLongPrinterName(&r));
    EXPECT_NE(GlobalFlags(other), GMEM_INVALID_HANDLE);  // not freed by the record
    GlobalFree(other);
}

TEST_F(DefaultsTest, BuildFailures) {
    ASSERT_TRUE(InstallSample(u"Sample Printer"));
    Printer prn(u"Sample Printer");
    LONG before = PLAT_GlobalLiveBlocks();
    HGLOBAL h = GlobalAlloc(GHND, 65536 + 548);
    auto* pdm = static_cast<DRVDEVMODE*>(GlobalLock(h));
    // A null name, a block without room for the private part, and a total
    // whose dmDriverExtra would wrap are refused.
    EXPECT_FALSE(ENV_MakeRegDefaults(prn.h, pdm, 548, nullptr));
    EXPECT_FALSE(ENV_MakeRegDefaults(prn.h, pdm, 547, u"Sample Printer"));
    EXPECT_FALSE(ENV_MakeRegDefaults(prn.h, pdm, 65536, u"Sample Printer"));
    EXPECT_TRUE(ENV_MakeRegDefaults(prn.h, pdm, 65535, u"Sample Printer"));
    EXPECT_EQ(pdm->dm.dmDriverExtra, 65535 - 220);
    EXPECT_EQ(pdm->custData, 548u);
    EXPECT_EQ(ENV_GetCustData(pdm), reinterpret_cast<LPBYTE>(pdm) + 548);
    // Without a printer nothing is built.
    EXPECT_FALSE(ENV_MakeRegDefaults(0, pdm, 548, u"Sample Printer"));
    EXPECT_EQ(ENV_MakePrinterDefaults(0), nullptr);
    GlobalUnlock(h);
    GlobalFree(h);
    // A printer whose plug-in library is missing has no configuration.
    ASSERT_TRUE(InstallSample(u"Sample Printer"));
    std::filesystem::remove(RootPath((std::string(kDriverDir) + "\\sample.DLL").c_str()));
    EXPECT_EQ(ENV_MakePrinterDefaults(prn.h), nullptr);
    ModelCache_Shutdown();
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), before);
}

// Whichever allocation fails, the builder gives a whole record or none, and
// leaves nothing behind.
TEST_F(DefaultsTest, FailedAllocationLeavesNothing) {
    ASSERT_TRUE(InstallSample(u"Sample Printer with a name of more than 32 characters"));
    Printer prn(u"Sample Printer with a name of more than 32 characters");
    const LONG before = PLAT_GlobalLiveBlocks();
    int failures = 0;
    for (int k = 1; k < 400; k++) {
        PLAT_FailAllocAt(k);
        DRVDEVMODE* r = ENV_MakePrinterDefaults(prn.h);
        PLAT_FailAllocAt(0);
        if (r) {
            EXPECT_EQ(r->privateSignature, 0x1010) << k;
            ENV_FreeDevmode(r);
        } else {
            failures++;
        }
        ModelCache_Shutdown();
        ASSERT_EQ(PLAT_GlobalLiveBlocks(), before) << "allocation " << k;
        if (r && failures > 0 && k > 200) break;
    }
    EXPECT_GT(failures, 0);
}

// ---- the stored default -------------------------------------------------------------------------

TEST_F(StoredDefaultTest, MissingOrWrongDefaultIsRebuiltAndStored) {
    ASSERT_TRUE(InstallSample(u"Sample Printer"));
    Printer prn(u"Sample Printer");
    Record fresh(ENV_MakePrinterDefaults(prn.h));
    ASSERT_TRUE(fresh);
    struct Case {
        const char* what;
        bool stored;
        WORD marker, version;
        WORD extra;  // 0: as built
    } cases[] = {
        {"none stored", false, 548, 1308, 0},
        {"wrong marker", true, 547, 1308, 0},
        {"other driver version", true, 548, 1307, 0},
        {"private part cut short", true, 548, 1308, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> rec = ForeignStoredRecord(fresh.p, c.marker, c.version);
        if (c.extra) {
            reinterpret_cast<DEVMODEW*>(rec.data())->dmDriverExtra = c.extra;
            rec.resize(220 + c.extra);
        }
        PLAT_PRINTER_SETUP setup{};
        setup.printerName = u"Sample Printer";
        setup.driverName = u"sample";
        std::u16string data = W((std::string(kDriverDir) + "\\sample.pdd").c_str());
        setup.dataFile = data.c_str();
        setup.devMode = c.stored ? reinterpret_cast<const DEVMODEW*>(rec.data()) : nullptr;
        ASSERT_TRUE(PLAT_InstallPrinterEx(&setup));
        Printer p(u"Sample Printer");
        Record got(ENV_GetPrinterDefaults(p.h, 0, u"Sample Printer"));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->privateSize, 548);
        EXPECT_EQ(got->dm.dmDriverVersion, 1308);
        EXPECT_EQ(got->dm.dmDriverExtra, 328);
        std::vector<BYTE> stored = StoredDevmode(p.h);
        ASSERT_EQ(stored.size(), 548u);
        EXPECT_EQ(PrivateSizeOf(stored), 548);
        EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(stored.data())->dmDriverVersion, 1308);
        // Windows XP with a version-3 driver: the user-mode stub.
        EXPECT_EQ(PrinterData(p.h, u"SPLUserModePrinterDriver"), u"NRUMSTUB.DLL");
    }
}

// A stored record is read with its run-time references cleared, even those
// another process left in it, and with the printer's current name.
TEST_F(StoredDefaultTest, StoredRecordIsReadWithReferencesCleared) {
    const std::u16string newName = u"Renamed printer of the sample model";
    ASSERT_TRUE(InstallSample(u"Old Name"));
    std::vector<BYTE> rec;
    {
        Printer old(u"Old Name");
        Record fresh(ENV_MakePrinterDefaults(old.h));
        ASSERT_TRUE(fresh);
        rec = ForeignStoredRecord(fresh.p, 548, 1308);
    }
    PLAT_PRINTER_SETUP setup{};
    setup.printerName = newName.c_str();
    setup.driverName = u"sample";
    std::u16string data = W((std::string(kDriverDir) + "\\sample.pdd").c_str());
    setup.dataFile = data.c_str();
    setup.devMode = reinterpret_cast<const DEVMODEW*>(rec.data());
    ASSERT_TRUE(PLAT_InstallPrinterEx(&setup));
    Printer prn(newName);
    Record got(ENV_GetPrinterDefaults(prn.h, 0, newName.c_str()));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->oemJobValue, 0x77u);  // the stored record, not a rebuilt one
    EXPECT_EQ(got->hPrinter, prn.h);
    EXPECT_EQ(got->jobState, 0u);
    EXPECT_EQ(got->fontSubOpen, 0);
    EXPECT_EQ(got->fontSubDeviceCount, 0);
    EXPECT_EQ(got->fontSubHostCount, 0);
    EXPECT_EQ(got->fontSubDeviceNames | got->fontSubHostNames | got->fontSubMap, 0u);
    EXPECT_EQ(got->custData, 0u);
    EXPECT_EQ(got->fontSubTable | got->hJobName | got->oemSession | got->oemTable | got->oemSavedSession, 0u);
    EXPECT_EQ(got->emulationOverride, 0);
    EXPECT_EQ(got->origDevmode, 0u);
    EXPECT_EQ(got->hCfgInfo, hCfg);  // attached again
    EXPECT_NE(got->longPrinterName, 0x4448u);
    WCHAR name[64];
    ASSERT_TRUE(ENV_GetDeviceName(got.p, name, 64));
    EXPECT_EQ(std::u16string(name), newName);
    EXPECT_EQ(std::memcmp(got->dm.dmDeviceName, newName.data(), 64), 0);
    EXPECT_TRUE(ENV_ValidDeviceName(got.p, newName.c_str()));
}

// With hSem held by another thread the caller gets fresh defaults and
// nothing is stored; the owner itself may enter again.
TEST_F(StoredDefaultTest, BusySectionGivesFreshDefaultsUnstored) {
    ASSERT_TRUE(InstallSample(u"Sample Printer"));
    Printer prn(u"Sample Printer");
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread holder([&] {
        EnterCriticalSection(&hSem);
        {
            std::lock_guard<std::mutex> l(m);
            held = true;
        }
        cv.notify_all();
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return release; });
        LeaveCriticalSection(&hSem);
    });
    {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return held; });
    }
    {
        Record got(ENV_GetPrinterDefaults(prn.h, 0, u"Sample Printer"));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->privateSignature, 0x1010);
    }
    EXPECT_TRUE(StoredDevmode(prn.h).empty());
    EXPECT_EQ(PrinterData(prn.h, u"SPLUserModePrinterDriver"), u"");
    {
        std::lock_guard<std::mutex> l(m);
        release = true;
    }
    cv.notify_all();
    holder.join();

    // Held by this thread: recursive, so the default is stored.
    EnterCriticalSection(&hSem);
    {
        Record got(ENV_GetPrinterDefaults(prn.h, 0, u"Sample Printer"));
        ASSERT_TRUE(got);
    }
    LeaveCriticalSection(&hSem);
    EXPECT_EQ(StoredDevmode(prn.h).size(), 548u);
    // And the section is free again for another thread.
    std::atomic<bool> tried{false};
    std::thread([&] {
        tried = TryEnterCriticalSection(&hSem) != FALSE;
        if (tried) LeaveCriticalSection(&hSem);
    }).join();
    EXPECT_TRUE(tried);
}

TEST_F(StoredDefaultTest, FailedStoreIsReported) {
    ASSERT_TRUE(InstallSample(u"Sample Printer"));
    Printer prn(u"Sample Printer");
    Record r(ENV_MakePrinterDefaults(prn.h));
    ASSERT_TRUE(r);
    EXPECT_TRUE(ENV_SetPrinterDefaults(prn.h, r.p));
    // A user without rights: SetPrinterW fails; the printer-data write is
    // denied too, which counts as done, but the default was not stored.
    ASSERT_TRUE(PLAT_SetPrinterAccessDenied(u"Sample Printer", TRUE));
    Printer again(u"Sample Printer");
    EXPECT_FALSE(StoreDefaultDevmode(r.p, again.h));
    EXPECT_FALSE(ENV_SetPrinterDefaults(again.h, r.p));
    EXPECT_TRUE(StoreUMPDNameAtKey(again.h, r.p, nullptr, u"OTHER.DLL", TRUE));
}

// The name "SPLUserModePrinterDriver" holds: skipped without force when the
// stored value is equal ignoring case; the plug-in name from the
// configuration when none is given.
TEST_F(StoredDefaultTest, UserModeDriverName) {
    ASSERT_TRUE(InstallSample(u"Sample Printer"));
    Printer prn(u"Sample Printer");
    Record r(ENV_MakePrinterDefaults(prn.h));
    ASSERT_TRUE(r);
    EXPECT_TRUE(StoreUMPDNameAtKey(prn.h, r.p, nullptr, nullptr, TRUE));
    EXPECT_EQ(PrinterData(prn.h, u"SPLUserModePrinterDriver"), u"NarvoSpl.dll");
    LONG calls = PLAT_SetPrinterDataCallCount();
    EXPECT_TRUE(StoreUMPDNameAtKey(prn.h, r.p, nullptr, u"NARVOSPL.DLL", FALSE));
    EXPECT_EQ(PLAT_SetPrinterDataCallCount(), calls);
    EXPECT_EQ(PrinterData(prn.h, u"SPLUserModePrinterDriver"), u"NarvoSpl.dll");
    // A PostScript emulation stores the plug-in name over the stub.
    r->emulation = 0x10;
    EXPECT_TRUE(Reg_CreateUMPDKey(prn.h, r.p, TRUE));
    EXPECT_EQ(PrinterData(prn.h, u"SPLUserModePrinterDriver"), u"NarvoSpl.dll");
    r->emulation = 0x8004;
    EXPECT_TRUE(Reg_CreateUMPDKey(prn.h, r.p, TRUE));
    EXPECT_EQ(PrinterData(prn.h, u"SPLUserModePrinterDriver"), u"NRUMSTUB.DLL");
}

// ---- foreign records -----------------------------------------------------------------------------

// Each input is a block of exactly its dmSize bytes, so a read past its end
// is caught. The sample offers 600 x 600 and 1200 x 600 dpi, Letter (1),
// Legal (5) and the custom size (256) among its papers, and bins 7, 1, 2, 4.
TEST_F(InputTest, ForeignDevmodesAreReadWithinTheirSize) {
    ASSERT_TRUE(InstallSample(u"Sample Printer"));
    Printer prn(u"Sample Printer");
    struct Case {
        const char* what;
        WORD spec, size;
        DWORD fields;
        SHORT orient, paper, length, width, source, quality, yres, duplex, collate;
        DWORD nup, icm;
        // expected
        SHORT eOrient, ePaper, eLength, eWidth, eSource, eQuality, eYres, eDuplex, eCollate;
        DWORD eNup, eIcm;
        WORD eFeed;
    };
    const DWORD all = DM_ORIENTATION | DM_PAPERSIZE | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_YRESOLUTION |
                      DM_DUPLEX | DM_COLLATE | DM_NUP | DM_ICMMETHOD;
    const DWORD sizes = DM_PAPERLENGTH | DM_PAPERWIDTH;
    const Case cases[] = {
        // Only up to dmDriverExtra: no fields at all, the defaults stay.
        {"dmSize 72", 0x401, 72, all, 2, 1, 0, 0, 4, 1200, 600, 2, 0, 2, 3,
         1, 9, 0, 0, 7, 600, 600, 1, 1, 1, 2, 0},
        // Fields up to dmDefaultSource only: orientation, Letter, its sizes
        // and the manual tray.
        {"dmSize 90", 0x401, 90, all | sizes, 2, 1, 2794, 2159, 4, 1200, 600, 2, 0, 2, 3,
         2, 1, 2794, 2159, 4, 600, 600, 1, 1, 1, 2, 1},
        // Collation is taken from 0x401 records only; dmNup lies past 166.
        {"version 0x320", 0x320, 166, all, 2, 5, 0, 0, 4, 1200, 600, 0, 0, 2, 3,
         2, 5, 0, 0, 4, 1200, 600, 1, 1, 1, 2, 0},
        // 300 x 600 dpi is not offered: the default resolution stays.
        {"version 0x400", 0x400, 188, all, 2, 5, 0, 0, 4, 300, 600, 2, 0, 2, 3,
         2, 5, 0, 0, 4, 600, 600, 2, 1, 2, 2, 0},
        {"version 0x401", 0x401, 220, all | sizes, 1, 256, 1000, 800, 4, 1200, 600, 3, 0, 4, 3,
         1, 256, 1000, 800, 4, 1200, 600, 3, 0, 4, 3, 0},
        {"unknown paper, bin and resolution", 0x401, 220, all, 2, 999, 10, 10, 999, 300, 600, 0, 1, 2, 3,
         2, 9, 0, 0, 7, 600, 600, 1, 1, 2, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> block(c.size, 0);
        DEVMODEW full{};
        full.dmSpecVersion = c.spec;
        full.dmSize = c.size;
        full.dmFields = c.fields;
        full.dmOrientation = c.orient;
        full.dmPaperSize = c.paper;
        full.dmPaperLength = c.length;
        full.dmPaperWidth = c.width;
        full.dmScale = 100;
        full.dmCopies = 1;
        full.dmDefaultSource = c.source;
        full.dmPrintQuality = c.quality;
        full.dmYResolution = c.yres;
        full.dmDuplex = c.duplex;
        full.dmCollate = c.collate;
        full.dmNup = c.nup;
        full.dmICMMethod = c.icm;
        std::memcpy(block.data(), &full, c.size);
        Record r(ENV_CreateInputDM(reinterpret_cast<const DEVMODEW*>(block.data()), prn.h, u"Sample Printer", 0));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->dm.dmFields, c.size >= 76 ? c.fields : 0u);
        EXPECT_EQ(r->dm.dmOrientation, c.eOrient);
        EXPECT_EQ(r->dm.dmPaperSize, c.ePaper);
        EXPECT_EQ(r->dm.dmPaperLength, c.eLength);
        EXPECT_EQ(r->dm.dmPaperWidth, c.eWidth);
        EXPECT_EQ(r->dm.dmDefaultSource, c.eSource);
        EXPECT_EQ(r->dm.dmPrintQuality, c.eQuality);
        EXPECT_EQ(r->dm.dmYResolution, c.eYres);
        EXPECT_EQ(r->dm.dmDuplex, c.eDuplex);
        EXPECT_EQ(r->dm.dmCollate, c.eCollate);
        EXPECT_EQ(r->dm.dmNup, c.eNup);
        EXPECT_EQ(r->dm.dmICMMethod, c.eIcm);
        EXPECT_EQ(r->paperFeed, c.eFeed);
        // The private part stays the model's.
        EXPECT_EQ(r->privateSignature, 0x1010);
        EXPECT_EQ(r->paperSizeIndex, 0);
        EXPECT_EQ(CheckDevModeFields(&r->dm), 0);
    }
    DEVMODEW any{};
    any.dmSize = 220;
    EXPECT_EQ(ENV_CreateInputDM(nullptr, prn.h, u"Sample Printer", 0), nullptr);
    EXPECT_EQ(ENV_CreateInputDM(&any, prn.h, u"Another Printer", 0), nullptr);
}

// ---- the field check ------------------------------------------------------------------------------

TEST(FieldCheck, Table) {
    struct Case {
        const char* what;
        void (*edit)(DEVMODEW*);
        int expected;
    } cases[] = {
        {"defaults", [](DEVMODEW*) {}, 0},
        {"orientation 3", [](DEVMODEW* d) { d->dmOrientation = 3; }, 1},
        {"length 0 with both size bits", [](DEVMODEW* d) { d->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH; }, 2},
        {"length 0 with one size bit", [](DEVMODEW* d) { d->dmFields |= DM_PAPERLENGTH; }, 0},
        {"scale 0", [](DEVMODEW* d) { d->dmScale = 0; }, 3},
        {"scale 1001", [](DEVMODEW* d) { d->dmScale = 1001; }, 3},
        {"copies 9999", [](DEVMODEW* d) { d->dmCopies = 9999; }, 0},
        {"copies 10000", [](DEVMODEW* d) { d->dmCopies = 10000; }, 4},
        {"colour 3", [](DEVMODEW* d) { d->dmColor = 3; }, 5},
        {"colour 2 on any model", [](DEVMODEW* d) { d->dmColor = 2; }, 0},
        {"duplex 0 (simplex model)", [](DEVMODEW* d) { d->dmDuplex = 0; }, 0},
        {"duplex 4", [](DEVMODEW* d) { d->dmDuplex = 4; }, 6},
        {"driver extra 0", [](DEVMODEW* d) { d->dmDriverExtra = 0; }, 0},
        {"driver extra 100", [](DEVMODEW* d) { d->dmDriverExtra = 100; }, 7},
        {"driver extra with custom data", [](DEVMODEW* d) { d->dmDriverExtra = 328 + 64; }, 0},
        {"print quality -4", [](DEVMODEW* d) { d->dmPrintQuality = -4; }, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DEVMODEW d{};
        d.dmSize = 220;
        d.dmDriverExtra = 328;
        d.dmOrientation = 1;
        d.dmScale = 100;
        d.dmCopies = 1;
        d.dmColor = 1;
        d.dmDuplex = 1;
        d.dmPrintQuality = 600;
        c.edit(&d);
        EXPECT_EQ(CheckDevModeFields(&d), c.expected);
    }
    // Fields past a short dmSize are absent, and are not read.
    std::vector<BYTE> shortRecord(80, 0);
    auto* s = reinterpret_cast<DEVMODEW*>(shortRecord.data());
    s->dmSize = 80;
    s->dmOrientation = 2;
    EXPECT_EQ(CheckDevModeFields(s), 0);
    EXPECT_NE(CheckDevModeFields(nullptr), 0);
}

// ---- the colour setters the defaults use ------------------------------------------------------------

TEST_F(DefaultsTest, ColourSetters) {
    ASSERT_TRUE(InstallSample(u"Sample Printer"));
    Printer prn(u"Sample Printer");
    Record r(ENV_MakePrinterDefaults(prn.h));
    ASSERT_TRUE(r);
    EXPECT_EQ(DDISetCCLightness(r.p, 0, -100), 1);
    EXPECT_EQ(r->colorPlanes[PLANE_0].lightness, 0);
    EXPECT_EQ(DDISetCCLightness(r.p, 0, 101), 0);
    EXPECT_EQ(DDISetCCSaturation(r.p, 3, 100), 1);
    EXPECT_EQ(r->colorPlanes[PLANE_ALLOBJECTS].saturation, 200);
    EXPECT_EQ(DDISetCCSaturation(r.p, 4, 0), 0);
    EXPECT_EQ(DDISetCCType(r.p, 0, 3), -1);  // the model has colour maps
    EXPECT_EQ(DDISetColorSpaceByIndex(r.p, 1), 1);
    for (const DRVCOLORPLANE& p : r->colorPlanes) EXPECT_EQ(p.colorSpace, 1);
    EXPECT_EQ(DDISetColorSpaceByIndex(r.p, 2), 0);
    EXPECT_EQ(DDISetColorMapByIndex(r.p, 1, 1), 1);
    EXPECT_EQ(DDISetColorMapByIndex(r.p, 1, 2), 0);
    EXPECT_EQ(DDISetCCRendAlg(r.p, 2, 4), 1);
    EXPECT_EQ(r->colorPlanes[PLANE_2].kind & PLANEKIND_MASK, PLANEKIND_ALGORITHM);
    EXPECT_EQ(DDISetCCRendAlg(r.p, 2, 5), 0);
    EXPECT_EQ(DDISetCCRendAlgByIndex(r.p, 181, 1), 1);
    EXPECT_EQ(r->colorPlanes[PLANE_1].rendering, 1);
    EXPECT_EQ(r->colorPlanes[PLANE_1].kind & PLANEKIND_MASK, PLANEKIND_PRINTERDITHER);
    EXPECT_EQ(DDISetCCRendAlgByIndex(r.p, 181, 2), 0);
    EXPECT_EQ(DDISetCCRendAlgByIndex(r.p, 183, 0), 0);
    // A monochrome record takes a halftone index: up to the count of mono
    // halftones (3 in the sample).
    r->emulation = 0x4;
    EXPECT_EQ(DDISetCCRendAlg(r.p, 0, 2), 1);
    EXPECT_EQ(r->colorPlanes[PLANE_0].kind & PLANEKIND_MASK, PLANEKIND_MONOHALFTONE);
    EXPECT_EQ(DDISetCCRendAlg(r.p, 0, 3), 0);
    EXPECT_EQ(DDISetCC_Mode(r.p, 1), 1);
    EXPECT_EQ(DDISetCC_Mode(r.p, 2), 0);
}
