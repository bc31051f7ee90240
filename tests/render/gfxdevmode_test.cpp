// The graphics side's DEVMODE builders: the stored default only, and an
// application's DEVMODE laid over it (mode 1: public settings, mode 2: also
// the private part of a record of the same model).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cfgimage.h"
#include "shared/base/cfgaccess.h"

using namespace cfgimage;

namespace {

// An application's DEVMODE: a driver record of the model (or another) with
// private settings of its own and every run-time slot forged.
std::string AppDevmode(const char* model, DWORD extra) {
    std::string block = StoredDefault(WINVERSION_WINXP, extra);
    auto* r = reinterpret_cast<DRVDEVMODE*>(block.data());
    std::memset(r->modelName, 0, sizeof r->modelName);
    std::memcpy(r->modelName, model, std::strlen(model));
    r->dm.dmOrientation = 2;
    r->watermark = 7;
    r->layoutFlags = LAYOUTF_POSTER;
    r->paperSizeIndex = 1;
    r->bundleSize = 4;
    r->hPrinter = 0x3333;
    r->jobState = 0x5555;
    r->custData = 0x4444;
    r->hCfgInfo = 0x7777;
    r->oemTable = 0x1111;
    r->oemSession = 0x2222;
    r->oemSavedSession = 0x2223;
    r->origDevmode = 0x6666;
    r->fontSubTable = 0x8888;
    r->fontSubOpen = 1;
    r->fontSubDeviceCount = 3;
    r->fontSubHostCount = 4;
    r->fontSubDeviceNames = 0x9991;
    r->fontSubHostNames = 0x9992;
    r->fontSubMap = 0x9993;
    r->hJobName = 0x9994;
    r->longPrinterName = 0x9995;
    r->emulationOverride = 1;
    for (DWORD i = 0; i < extra; i++) block[DRVDM_PRIVATESIZE + i] = (char)(0x10 + i);
    return block;
}

void ExpectReferencesCleared(const DRVDEVMODE* r, HANDLE hPrinter) {
    EXPECT_EQ(r->hPrinter, hPrinter);
    EXPECT_EQ(r->jobState, 0u);
    EXPECT_EQ(r->oemTable, 0u);
    EXPECT_EQ(r->oemSession, 0u);
    EXPECT_EQ(r->oemSavedSession, 0u);
    EXPECT_EQ(r->origDevmode, 0u);
    EXPECT_EQ(r->fontSubTable, 0u);
    EXPECT_EQ(r->fontSubOpen, 0);
    EXPECT_EQ(r->fontSubDeviceCount, 0);
    EXPECT_EQ(r->fontSubHostCount, 0);
    EXPECT_EQ(r->fontSubDeviceNames, 0u);
    EXPECT_EQ(r->fontSubHostNames, 0u);
    EXPECT_EQ(r->fontSubMap, 0u);
    EXPECT_EQ(r->hJobName, 0u);
    EXPECT_EQ(r->emulationOverride, 0);
    EXPECT_NE(r->hCfgInfo, 0x7777u);
}

}  // namespace

TEST(GfxDevmode, PrinterDefaultsAreTheStoredRecordRefreshed) {
    Printer prn;
    std::string stored = StoredDefault(WINVERSION_WINXP, 8);
    auto* s = reinterpret_cast<DRVDEVMODE*>(stored.data());
    s->oemTable = 0x1111;
    s->hJobName = 0x2222;
    prn.install(&stored);
    prn.storeImage(kPrinterData, ModelImage(kPrinterData));
    Record r(ENV_GetPrinterDefaults(prn.h, kDataFile, kPrinter));
    ASSERT_NE(r.p, nullptr);
    EXPECT_EQ(r->watermark, 2);
    EXPECT_EQ(r->hPrinter, prn.h);
    EXPECT_EQ(r->oemTable, 0u);
    EXPECT_EQ(r->hJobName, 0u);
    EXPECT_EQ(r->custData, (DWORD)DRVDM_PRIVATESIZE);  // custom data follows
    EXPECT_EQ(reinterpret_cast<BYTE*>(r.p)[DRVDM_PRIVATESIZE], 0xA0);
    EXPECT_EQ(r->hCfgInfo, hCfg);
    EXPECT_NE(hCfg, 0u);
}

TEST(GfxDevmode, ModeTwoTakesThePrivatePartOfTheSameModelWithReferencesCleared) {
    struct Case {
        const char* what;
        DWORD extra;  // custom data of the stored default and of the input
        const char* model;
        int mode;
        bool privateTaken;
    } cases[] = {
        {"same model, mode 2", 0, kModel, 2, true},
        {"same model with custom data, mode 2", 12, kModel, 2, true},
        {"model name in another case, mode 2", 0, "MODEL x", 2, true},
        {"same model, mode 1", 0, kModel, 1, false},
        {"another model, mode 2", 0, "Model Y", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LONG live = PLAT_GlobalLiveBlocks();
        {
            Printer prn;
            std::string stored = StoredDefault(WINVERSION_WINXP, c.extra);
            prn.install(&stored);
            prn.storeImage(kPrinterData, ModelImage(kPrinterData));
            std::string app = AppDevmode(c.model, c.extra);
            Record r(ENV_CreateInputDMExt(reinterpret_cast<const DEVMODEW*>(app.data()), prn.h, kPrinter, c.mode,
                                          kDataFile));
            ASSERT_NE(r.p, nullptr);
            EXPECT_EQ(r->dm.dmOrientation, 2);  // public settings in every mode
            EXPECT_EQ(r->watermark, c.privateTaken ? 7 : 2);
            EXPECT_EQ(r->paperSizeIndex, c.privateTaken ? 1 : 0);
            EXPECT_EQ(r->bundleSize, c.privateTaken ? 4 : 0);
            ExpectReferencesCleared(r.p, prn.h);
            EXPECT_EQ(std::string(r->modelName), kModel);  // the cache's key, as the model spells it
            EXPECT_EQ(r->longPrinterName, 0u);  // a short printer name has no long copy
            EXPECT_EQ(r->custData, c.extra ? (DWORD)DRVDM_PRIVATESIZE : 0u);
            if (c.extra) {
                EXPECT_EQ(reinterpret_cast<BYTE*>(r.p)[DRVDM_PRIVATESIZE], c.privateTaken ? 0x10 : 0xA0);
            }
            // The record still reaches its configuration.
            EXPECT_EQ(GetPaperID(r.p, 0), 9);
        }
        EXPECT_EQ(PLAT_GlobalLiveBlocks(), live);
    }
}

// A long printer name is attached again as this process's own block, not
// the forged handle of the input.
TEST(GfxDevmode, ModeTwoAttachesItsOwnLongName) {
    const char16_t* longName = u"A Printer With A Name Of More Than 32 Characters";
    Printer prn(longName);
    std::string stored = StoredDefault(WINVERSION_WINXP);
    prn.install(&stored);
    prn.storeImage(kPrinterData, ModelImage(kPrinterData));
    std::string app = AppDevmode(kModel, 0);
    Record r(ENV_CreateInputDMExt(reinterpret_cast<const DEVMODEW*>(app.data()), prn.h, longName, 2, kDataFile));
    ASSERT_NE(r.p, nullptr);
    EXPECT_EQ(r->watermark, 7);
    WCHAR name[80];
    ASSERT_TRUE(ENV_GetLongPrinterName(r.p, name, 80));
    EXPECT_EQ(std::u16string(name), longName);
    EXPECT_NE(r->longPrinterName, 0x9995u);
}

TEST(GfxDevmode, OtherModesAndForeignInputsGiveNothingOrTheDefault) {
    Printer prn;
    std::string stored = StoredDefault(WINVERSION_WINXP);
    prn.install(&stored);
    prn.storeImage(kPrinterData, ModelImage(kPrinterData));
    std::string app = AppDevmode(kModel, 0);
    const auto* in = reinterpret_cast<const DEVMODEW*>(app.data());
    for (int mode : {0, 3, -1}) EXPECT_EQ(ENV_CreateInputDMExt(in, prn.h, kPrinter, mode, kDataFile), nullptr);
    EXPECT_EQ(ENV_CreateInputDMExt(nullptr, prn.h, kPrinter, 2, kDataFile), nullptr);
    EXPECT_EQ(ENV_CreateInputDMExt(in, prn.h, u"Another Printer", 2, kDataFile), nullptr);

    // A plain public DEVMODE (no private part) keeps the stored private part.
    DEVMODEW plain{};
    plain.dmSize = sizeof plain;
    plain.dmFields = DM_ORIENTATION;
    plain.dmOrientation = 2;
    Record r(ENV_CreateInputDMExt(&plain, prn.h, kPrinter, 2, kDataFile));
    ASSERT_NE(r.p, nullptr);
    EXPECT_EQ(r->dm.dmOrientation, 2);
    EXPECT_EQ(r->watermark, 2);

    // A record of the model whose size differs from the stored default's
    // brings no private part either.
    std::string bigger = AppDevmode(kModel, 16);
    Record b(ENV_CreateInputDMExt(reinterpret_cast<const DEVMODEW*>(bigger.data()), prn.h, kPrinter, 2, kDataFile));
    ASSERT_NE(b.p, nullptr);
    EXPECT_EQ(b->watermark, 2);
}
