// The keyed API's entry points: the refusal of records that are not driver
// DEVMODEs, the item table (numbers plug-ins are compiled against), the
// string buffer protocol, the dialog result and the custom-data pointer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "config/drvlib.h"
#include "ddifixture.h"
#include "wnet.h"

using namespace dditest;

namespace {

class KeyedApiTest : public DdiTest {};

// Every number the numeric entries take as an item.
bool IsNumericItem(DWORD item, bool set) {
    static const std::vector<DWORD> readOnly = {9,  11, 12, 13, 14, 15, 16, 27, 51, 55,  56,  57,  58,  59,  60,  61,
                                                62, 63, 64, 65, 66, 69, 70, 72, 78, 80,  81,  82,  83,  84,  104, 105,
                                                111, 112, 113, 115, 116, 117, 118, 171, 176, 188};
    if (item < 9 || item > 212) return false;
    if (item == 37 || item == 38 || item == 39 || item == 75 || item == 79 || item == 110 || item == 177 ||
        item == 178 || item == 183 || item == 200 || (item >= 119 && item <= 164))
        return false;
    if (set)
        for (DWORD r : readOnly)
            if (r == item) return false;
    return true;
}

}  // namespace

// A record whose privateSize is 547 is no driver DEVMODE: every entry
// answers its failure value and nothing of the record changes.
TEST_F(KeyedApiTest, RecordThatIsNotADriverDevmodeIsRefusedByEveryEntry) {
    Rec r(64);
    ModelConfig m;
    FillModel(m);
    ASSERT_TRUE(Attach(r, m));
    r->privateSize = 547;
    r->origDevmode = DDIRegisterDialogTarget(r.p, r.total());
    r->dialogFlags = 0x8003;
    const std::vector<BYTE> before = r.bytes();
    for (DWORD item = 0; item <= 260; item++) {
        SCOPED_TRACE(item);
        EXPECT_EQ(DDIGetDWord(r.p, item), -1);
        EXPECT_EQ(DDISetDWord(r.p, item, 1), 0);
        EXPECT_EQ(DDISetDWord(r.p, item, 0), 0);
        EXPECT_EQ(DDIGetKeywordNumOptions(r.p, item), -1);
        EXPECT_EQ(DDIGetKeywordDefaultOption(r.p, item), -1);
        WCHAR buf[64];
        int count = 64;
        EXPECT_FALSE(DDIGetString(r.p, item, buf, &count));
        EXPECT_FALSE(DDIGetString(r.p, item, nullptr, &count));
        EXPECT_FALSE(DDIGetKeywordOptionString(r.p, item, 0, buf, &count));
        EXPECT_FALSE(DDIGetKeywordOptionTranslation(r.p, item, 0, buf, &count));
        EXPECT_EQ(count, 64);
    }
    for (DWORD result = 0; result <= 3; result++) EXPECT_FALSE(DDISetDialogResult(r.p, result));
    LPVOID cust = reinterpret_cast<LPVOID>(1);
    DDIGetCustDataPtr(r.p, &cust);
    EXPECT_EQ(cust, nullptr);
    EXPECT_EQ(r.bytes(), before);
    // Null records, and records whose private part does not lie inside them.
    EXPECT_EQ(DDIGetDWord(nullptr, 21), -1);
    EXPECT_EQ(DDISetDWord(nullptr, 21, 2), 0);
    r->privateSize = DRVDM_PRIVATESIZE;
    r->dm.dmDriverExtra = 100;
    EXPECT_EQ(DDIGetDWord(r.p, 80), -1);
    EXPECT_EQ(DDISetDWord(r.p, 21, 2), 0);
    r->dm.dmDriverExtra = DRVDM_PRIVATEBYTES + 64;
    EXPECT_EQ(DDIGetDWord(r.p, 80), 8);
    DDIReleaseDialogTarget(r->origDevmode);
}

// Numbers that are not items answer -1 and 0 and change nothing; read-only
// items answer 0 to a set.
TEST_F(KeyedApiTest, NumbersThatAreNotItemsAndReadOnlyItems) {
    Rec r;
    ModelConfig m;
    FillModel(m);
    ASSERT_TRUE(Attach(r, m));
    const std::vector<BYTE> before = r.bytes();
    for (DWORD item : {37u, 38u, 39u, 75u, 79u, 110u, 119u, 140u, 164u, 177u, 178u, 183u, 200u, 213u, 0u, 8u,
                       0xFFFFFFFFu}) {
        SCOPED_TRACE(item);
        EXPECT_EQ(DDIGetDWord(r.p, item), -1);
        EXPECT_EQ(DDISetDWord(r.p, item, 1), 0);
    }
    for (DWORD item = 0; item <= 260; item++) {
        if (IsNumericItem(item, true) || !IsNumericItem(item, false)) continue;
        SCOPED_TRACE(item);
        EXPECT_EQ(DDISetDWord(r.p, item, 1), 0);
    }
    EXPECT_EQ(DDISetDWord(r.p, 9, 1), 0);  // the session value is read-only
    EXPECT_EQ(r.bytes(), before);
}

// Items with a fixed answer: 27, 171, the version, and the eight switches
// this system does not implement (get 0, set 1, nothing stored).
TEST_F(KeyedApiTest, ConstantItemsVersionAndUnimplementedSwitches) {
    Rec r;
    EXPECT_EQ(DDIGetDWord(r.p, 27), 1);
    EXPECT_EQ(DDIGetDWord(r.p, 171), 0x20007);
    EXPECT_EQ(DDIGetDWord(r.p, 80), 8);
    EXPECT_EQ(DDIGetDWord(r.p, 81), 0);
    EXPECT_EQ(DDIGetDWord(r.p, 82), 915);
    EXPECT_EQ(DDIGetDWord(r.p, 190), 1);
    const std::vector<BYTE> before = r.bytes();
    for (DWORD item = 191; item <= 198; item++) {
        SCOPED_TRACE(item);
        EXPECT_EQ(DDIGetDWord(r.p, item), 0);
        EXPECT_EQ(DDISetDWord(r.p, item, 1), 1);
        EXPECT_EQ(DDISetDWord(r.p, item, 0), 1);
        EXPECT_EQ(DDIGetDWord(r.p, item), 0);
    }
    EXPECT_EQ(DDISetDWord(r.p, 190, 0), 1);
    EXPECT_EQ(_OEMSetHPVList(r.p, 7), 1u);
    EXPECT_EQ(_OEMSetHPVList(nullptr, 0), 1u);
    EXPECT_EQ(r.bytes(), before);
}

// A table of item cases: what the set answers, what the get answers then,
// and where the value lands in the record.
TEST_F(KeyedApiTest, ItemTable) {
    struct Case {
        const char* what;
        DWORD item;
        std::function<void(DRVDEVMODE*)> before;
        LONG value;
        LONG setAnswer;
        LONG getAnswer;
        std::function<bool(const DRVDEVMODE*)> stored;
    };
    auto none = [](DRVDEVMODE*) {};
    const std::vector<Case> cases = {
        {"copies cut to 16 bits", 21, none, 0x10005, 1, 5, [](auto* d) { return d->dm.dmCopies == 5; }},
        {"copies 0 refused", 21, none, 0, 0, 1, [](auto* d) { return d->dm.dmCopies == 1; }},
        {"zoom placement 1 is byte 528", 209, none, 4, 1, 4,
         [](auto* d) { return d->zoomPlacement[0] == 4 && d->zoomPlacement[1] == 0; }},
        {"zoom placement 0 is byte 529", 210, [](auto* d) { d->zoomPlacement[0] = 4; }, 7, 1, 7,
         [](auto* d) { return d->zoomPlacement[0] == 4 && d->zoomPlacement[1] == 7; }},
        {"zoom placement 10 refused", 209, none, 10, 0, 0, [](auto* d) { return d->zoomPlacement[0] == 0; }},
        {"stored placement 12 reads -1", 210, [](auto* d) { d->zoomPlacement[1] = 12; }, 12, 0, -1,
         [](auto* d) { return d->zoomPlacement[1] == 12; }},
        {"orientation 1 landscape", 22, none, 1, 1, 1,
         [](auto* d) { return d->dm.dmOrientation == 2 && d->orientFlags == 2; }},
        {"orientation 2 portrait turned", 22, none, 2, 1, 2,
         [](auto* d) { return d->dm.dmOrientation == 1 && d->orientFlags == 1; }},
        {"orientation 3 landscape turned", 22, none, 3, 1, 3,
         [](auto* d) { return d->dm.dmOrientation == 2 && d->orientFlags == 3; }},
        {"orientation 7 resets to portrait", 22,
         [](auto* d) {
             d->dm.dmOrientation = 2;
             d->orientFlags = 3;
         },
         7, 0, 0, [](auto* d) { return d->dm.dmOrientation == 1 && d->orientFlags == 0; }},
        {"duplex 2 is short edge", 49, none, 2, 2, 2,
         [](auto* d) { return d->dm.dmDuplex == 3 && (d->dm.dmFields & DM_DUPLEX); }},
        {"duplex 3 is long edge", 49, none, 3, 3, 3,
         [](auto* d) { return d->dm.dmDuplex == 2 && (d->dm.dmFields & DM_DUPLEX); }},
        {"duplex 0 clears the field", 49,
         [](auto* d) {
             d->dm.dmDuplex = 1;
             d->dm.dmFields |= DM_DUPLEX;
         },
         0, 0, 0, [](auto* d) { return d->dm.dmDuplex == 0 && !(d->dm.dmFields & DM_DUPLEX); }},
        {"duplex 4 refused", 49, [](auto* d) { d->dm.dmDuplex = 1; }, 4, -1, 1,
         [](auto* d) { return d->dm.dmDuplex == 1 && !(d->dm.dmFields & DM_DUPLEX); }},
        {"collate without DM_COLLATE", 50, none, 1, 0, 0, [](auto* d) { return d->dm.dmCollate == 0; }},
        {"collate 2 with DM_COLLATE", 50, [](auto* d) { d->dm.dmFields |= DM_COLLATE; }, 2, -1, 0,
         [](auto* d) { return d->dm.dmCollate == 0; }},
        {"collate 1 with DM_COLLATE", 50, [](auto* d) { d->dm.dmFields |= DM_COLLATE; }, 1, 1, 1,
         [](auto* d) { return d->dm.dmCollate == 1; }},
        {"output caps 1 replaces the byte", 52, [](auto* d) { d->outputFlags = OUTF_TEXTCLIP; }, 1, 1, 1,
         [](auto* d) { return d->outputFlags == 2; }},
        {"output caps 0 keeps the other bits", 52, [](auto* d) { d->outputFlags = 0x0F; }, 0, 1, 0,
         [](auto* d) { return d->outputFlags == 0x0C; }},
        {"output caps 3", 52, none, 3, 1, 3, [](auto* d) { return d->outputFlags == 1; }},
        {"output caps 9 changes nothing", 52, [](auto* d) { d->outputFlags = 0x07; }, 9, 1, 2,
         [](auto* d) { return d->outputFlags == 0x07; }},
        {"N-up 3 refused", 43, [](auto* d) { d->pagesPerSheet = 0x84; }, 3, 0, 4,
         [](auto* d) { return d->pagesPerSheet == 0x84; }},
        {"N-up 16 keeps the border", 43, [](auto* d) { d->pagesPerSheet = 0x81; }, 16, 1, 16,
         [](auto* d) { return d->pagesPerSheet == 0x90; }},
        {"border cleared", 44, [](auto* d) { d->pagesPerSheet = 0x84; }, 0, 1, 0,
         [](auto* d) { return d->pagesPerSheet == 0x04; }},
        {"booklet 8 keeps the high byte", 45, [](auto* d) { d->bookletMode = 0x8801; }, 8, 1, 8,
         [](auto* d) { return d->bookletMode == 0x8808; }},
        {"booklet 9 refused", 45, [](auto* d) { d->bookletMode = 0x8801; }, 9, 0, 1,
         [](auto* d) { return d->bookletMode == 0x8801; }},
        {"stored booklet mode 9 reads -1", 45, [](auto* d) { d->bookletMode = 9; }, -1, 0, -1,
         [](auto* d) { return d->bookletMode == 9; }},
        {"booklet paper id cut to 16 bits", 46, none, 0x12345, 1, 0x2345,
         [](auto* d) { return d->bookletPaperId == 0x2345; }},
        {"creep 0x18000", 206, none, 0x18000, -32768, -32768, [](auto* d) { return d->creepValue == 0x8000; }},
        {"bundle size cut to 8 bits", 199, none, 0x10203, 1, 3, [](auto* d) { return d->bundleSize == 3; }},
        {"centring 2 refused", 207, none, 2, 0, 0, [](auto* d) { return d->centering == 0; }},
        {"stored centring 5 reads -1", 207, [](auto* d) { d->centering = 5; }, 1, 1, 1,
         [](auto* d) { return d->centering == 1; }},
        {"destination paper 2", 93, none, 2, 1, 2, [](auto* d) { return (d->layoutFlags & 0xC0) == 0x40; }},
        {"destination paper 4 refused", 93, none, 4, 0, 0, [](auto* d) { return (d->layoutFlags & 0xC0) == 0; }},
        {"start corner 3", 91, none, 3, 1, 3, [](auto* d) { return (d->layoutFlags & 0x30) == 0x30; }},
        {"start corner 4 refused", 91, none, 4, 0, 0, [](auto* d) { return (d->layoutFlags & 0x30) == 0; }},
        {"advance 2 refused", 92, none, 2, 0, 0, [](auto* d) { return (d->layoutFlags & 0x8) == 0; }},
        {"N-up margin cut to 16 bits", 86, none, 0x1FFFF, 1, 0xFFFF,
         [](auto* d) { return d->nupLeftMargin == 0xFFFF; }},
        {"centre gutter", 212, none, 360, 1, 360, [](auto* d) { return d->centerGutter == 360; }},
        {"zoom percent", 96, none, 0x10096, 1, 0x96, [](auto* d) { return d->zoomPercent == 0x96; }},
        {"poster overlap signed", 203, none, 0xFFFF, -1, -1, [](auto* d) { return d->posterHorzOverlap == 0xFFFF; }},
        {"poster tiles whole", 205, none, (LONG)0x80000001, (LONG)0x80000001, (LONG)0x80000001,
         [](auto* d) { return d->posterTileSelections == 0x80000001u; }},
        {"front cover printing 3", 99, [](auto* d) { d->frontCover = 0x1002; }, 3, 1, 3,
         [](auto* d) { return d->frontCover == 0x1302; }},
        {"front cover printing 6 refused", 99, [](auto* d) { d->frontCover = 0x1002; }, 6, 0, 0,
         [](auto* d) { return d->frontCover == 0x1002; }},
        {"stored cover type 6 reads 0", 102, [](auto* d) { d->backCover = 0x1600; }, 0, 1, 0,
         [](auto* d) { return d->backCover == 0x1000; }},
        {"front cover enabled 2 refused", 97, none, 2, 0, 0, [](auto* d) { return d->frontCover == 0; }},
        {"back cover enabled", 100, [](auto* d) { d->backCover = 0x0305; }, 1, 1, 1,
         [](auto* d) { return d->backCover == 0x1305; }},
        {"emulation 6 keeps 0x4000", 48, [](auto* d) { d->emulation = 0x4001; }, 6, 1, 6,
         [](auto* d) { return d->emulation == 0xC004; }},
        {"emulation 11 refused", 48, [](auto* d) { d->emulation = 0x9004; }, 11, 0, 11,
         [](auto* d) { return d->emulation == 0x9004; }},
        {"lightness -100", 31, none, -100, 1, -100, [](auto* d) { return d->colorPlanes[PLANE_0].lightness == 0; }},
        {"lightness 101 refused", 31, none, 101, 0, -100,
         [](auto* d) { return d->colorPlanes[PLANE_0].lightness == 0; }},
        {"saturation of all objects", 169, none, 100, 1, 100,
         [](auto* d) { return d->colorPlanes[PLANE_ALLOBJECTS].saturation == 200; }},
        {"gamma 4000", 41, none, 4000, 1, 4000, [](auto* d) { return d->ccGamma == 4000; }},
        {"gamma 4001 refused", 41, [](auto* d) { d->ccGamma = 22; }, 4001, 0, 22,
         [](auto* d) { return d->ccGamma == 22; }},
        {"preset any value", 40, none, -5, 1, -5, [](auto* d) { return d->preset == 0xFFFFFFFBu; }},
        {"halftone pattern 19 refused", 23, none, 19, 0, 0, [](auto* d) { return d->halftonePattern == 0; }},
        {"halftone pattern 18", 23, none, 18, 1, 18, [](auto* d) { return d->halftonePattern == 18; }},
        {"ICM method 3 refused", 53, none, 3, 0, 0, [](auto* d) { return d->dm.dmICMMethod == 0; }},
        {"ICM intent 4", 54, none, 4, 1, 4, [](auto* d) { return d->dm.dmICMIntent == 4; }},
        {"font mapping 5 refused", 42, none, 5, 0, 0, [](auto* d) { return d->fontMapping == 0; }},
        {"stored font mapping 5 reads 0", 42, [](auto* d) { d->fontMapping = 5; }, 7, 0, 0,
         [](auto* d) { return d->fontMapping == 5; }},
        {"text clipping", 71, none, 9, 1, 1, [](auto* d) { return d->outputFlags == OUTF_TEXTCLIP; }},
        {"first page watermark cut to 8 bits", 73, none, 0x1FF, 0xFF, 0xFF,
         [](auto* d) { return d->watermarkFirstPageOnly == 0xFF; }},
        {"watermark 0 clears the threshold bit", 74, [](auto* d) { d->layoutFlags = LAYOUTF_WMARKTHRESHOLD; }, 0x10000,
         0, 0, [](auto* d) { return d->watermark == 0 && d->layoutFlags == 0; }},
        {"paper source control 2 refused", 77, none, 2, 0, 0, [](auto* d) { return d->paperSourceControl == 0; }},
        {"load balancing not offered", 185, none, 1, 0, 0, [](auto* d) { return d->layoutFlags == 0; }},
        {"fill traps once offered", 185, [](auto* d) { d->layoutFlags = LAYOUTF_LOADBALANCE; }, 1, 1, 1,
         [](auto* d) { return d->layoutFlags == (LAYOUTF_LOADBALANCE | LAYOUTF_FILLTRAPS); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rec r;
        c.before(r.p);
        EXPECT_EQ(DDISetDWord(r.p, c.item, c.value), c.setAnswer);
        EXPECT_EQ(DDIGetDWord(r.p, c.item), c.getAnswer);
        EXPECT_TRUE(c.stored(r.p));
    }
}

// ---- the string items ----------------------------------------------------------------------------

// The version string: a size query, a buffer too short (nothing written,
// the length needed reported), a buffer that fits.
TEST_F(KeyedApiTest, VersionStringIsWrittenWholeOrNotAtAll) {
    Rec r;
    int count = 0;
    EXPECT_TRUE(DDIGetString(r.p, 8, nullptr, &count));
    EXPECT_EQ(count, 9);
    WCHAR buf[16];
    std::fill(buf, buf + 16, u'#');
    count = 5;
    EXPECT_FALSE(DDIGetString(r.p, 8, buf, &count));
    EXPECT_EQ(count, 9);
    EXPECT_EQ(buf[0], u'#');
    count = 9;
    EXPECT_TRUE(DDIGetString(r.p, 8, buf, &count));
    EXPECT_EQ(count, 9);
    EXPECT_EQ(Str(buf), u"8.0.0915");
    // The caller's buffer must offer a positive capacity it can take.
    count = 0;
    EXPECT_FALSE(DDIGetString(r.p, 8, buf, &count));
    count = -3;
    EXPECT_FALSE(DDIGetString(r.p, 8, buf, &count));
    EXPECT_FALSE(DDIGetString(r.p, 8, buf, nullptr));
    HGLOBAL small = GlobalAlloc(GHND, 12);
    auto* tight = static_cast<WCHAR*>(GlobalLock(small));
    count = 9;
    EXPECT_FALSE(DDIGetString(r.p, 8, tight, &count));
    EXPECT_EQ(count, 9);
    EXPECT_EQ(tight[0], 0);
    count = 6;
    EXPECT_FALSE(DDIGetString(r.p, 8, tight, &count));  // 6 characters fit, the answer does not
    EXPECT_EQ(count, 9);
    GlobalUnlock(small);
    GlobalFree(small);
    // Items that are no string: 0, *count unchanged.
    count = 16;
    EXPECT_FALSE(DDIGetString(r.p, 9, buf, &count));
    EXPECT_EQ(count, 16);
    EXPECT_FALSE(DDISetString(r.p, 8, u"9.9.9999", &count));
}

// The record's own texts follow the section string rule: truncated and
// terminated in a short buffer. A 32-character device name has no
// terminator and is read as 32 characters, never into the fields behind it.
TEST_F(KeyedApiTest, RecordTextsAreTruncatedAndTerminated) {
    Rec r(0, u"Sample Printer");  // 14 characters
    WCHAR buf[80];
    int count = 4;
    EXPECT_TRUE(DDIGetString(r.p, 1, buf, &count));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(Str(buf), u"Sam");
    count = 0;
    EXPECT_TRUE(DDIGetString(r.p, 1, nullptr, &count));
    EXPECT_EQ(count, 15);

    const std::u16string name32 = u"A Printer With Exactly 32 Chars!";
    ASSERT_EQ(name32.size(), 32u);
    Rec full(0, name32.c_str());
    full->dm.dmSpecVersion = 0x4141;  // what an unbounded read would run into
    count = 80;
    EXPECT_TRUE(DDIGetString(full.p, 1, buf, &count));
    EXPECT_EQ(count, 33);
    EXPECT_EQ(Str(buf), name32);

    // A long printer name attached to the record is the name.
    const std::u16string longName = u"A Printer Whose Name Has Well Over Thirty-Two Characters";
    ASSERT_TRUE(ENV_AttachLongPrinterName(full.p, longName.c_str()));
    count = 80;
    EXPECT_TRUE(DDIGetString(full.p, 1, buf, &count));
    EXPECT_EQ(Str(buf), longName);
    EXPECT_EQ(count, (int)longName.size() + 1);

    // The model name of the record (ANSI, widened), and an empty one.
    count = 80;
    EXPECT_TRUE(DDIGetString(r.p, 4, buf, &count));
    EXPECT_EQ(Str(buf), u"Keyed Test Model");
    std::memset(r->modelName, 'M', sizeof r->modelName);  // 64 characters, no terminator
    count = 80;
    EXPECT_TRUE(DDIGetString(r.p, 4, buf, &count));
    EXPECT_EQ(count, 65);
    std::memset(r->modelName, 0, sizeof r->modelName);
    count = 80;
    EXPECT_TRUE(DDIGetString(r.p, 4, buf, &count));
    EXPECT_EQ(count, 1);

    // The job name: a block of wide text, read as far as the block reaches.
    count = 80;
    EXPECT_FALSE(DDIGetString(r.p, 5, buf, &count));
    HGLOBAL job = GlobalAlloc(GHND, 6 * sizeof(WCHAR));
    std::memcpy(GlobalLock(job), u"Report", 6 * sizeof(WCHAR));  // no terminator in the block
    GlobalUnlock(job);
    r->hJobName = job;
    count = 80;
    EXPECT_TRUE(DDIGetString(r.p, 5, buf, &count));
    EXPECT_EQ(Str(buf), u"Report");
    EXPECT_EQ(count, 7);
    GlobalFree(job);
    count = 80;
    EXPECT_FALSE(DDIGetString(r.p, 5, buf, &count));  // a freed block is no name

    count = 80;
    EXPECT_FALSE(DDIGetString(r.p, 0, buf, &count));  // the calling application's name is not available
}

// The configuration's texts: plug-in name in full, the model name and the
// description's version (ANSI, widened); nothing without a configuration.
TEST_F(KeyedApiTest, ConfigurationTexts) {
    Rec r;
    WCHAR buf[64];
    int count = 64;
    EXPECT_FALSE(DDIGetString(r.p, 2, buf, &count));
    ModelConfig m;
    FillModel(m);
    ASSERT_TRUE(Attach(r, m));
    count = 64;
    EXPECT_TRUE(DDIGetString(r.p, 2, buf, &count));
    EXPECT_EQ(count, 13);
    EXPECT_EQ(Str(buf), u"TestPlug.DLL");
    count = 64;
    EXPECT_TRUE(DDIGetString(r.p, 3, buf, &count));
    EXPECT_EQ(Str(buf), u"Keyed Test Model");
    count = 0;
    EXPECT_TRUE(DDIGetString(r.p, 79, nullptr, &count));
    EXPECT_EQ(count, 6);
    count = 4;
    EXPECT_TRUE(DDIGetString(r.p, 79, buf, &count));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(Str(buf), u"2.1");
    // A handle that is not the cache's is never read.
    Rec other;
    other->hCfgInfo = (HANDLE)0x7FFFFFF0u;
    count = 64;
    EXPECT_FALSE(DDIGetString(other.p, 2, buf, &count));
}

// The port name, its network name and the description's path, through the
// printer handle of the record.
TEST_F(KeyedApiTest, PortAndDescriptionStrings) {
    ASSERT_TRUE(InstallSample(u"Port Printer", u"LPT2:"));
    Printer prn(u"Port Printer");
    ASSERT_NE(prn.h, 0u);
    Rec r;
    r->hPrinter = prn.h;
    WCHAR buf[300];
    int count = 0;
    EXPECT_TRUE(DDIGetString(r.p, 6, nullptr, &count));
    EXPECT_EQ(count, 6);
    std::fill(buf, buf + 300, u'#');
    count = 3;
    EXPECT_FALSE(DDIGetString(r.p, 6, buf, &count));
    EXPECT_EQ(count, 6);
    EXPECT_EQ(buf[0], u'#');
    count = 6;
    EXPECT_TRUE(DDIGetString(r.p, 6, buf, &count));
    EXPECT_EQ(Str(buf), u"LPT2:");

    // A local port is resolved to its network name when it is redirected.
    count = 300;
    EXPECT_FALSE(DDIGetString(r.p, 7, buf, &count));
    PLAT_WNetSetConnection(u"lpt2", u"\\\\server\\queue");
    count = 0;
    EXPECT_TRUE(DDIGetString(r.p, 7, nullptr, &count));
    EXPECT_EQ(count, 15);
    count = 300;
    EXPECT_TRUE(DDIGetString(r.p, 7, buf, &count));
    EXPECT_EQ(Str(buf), u"\\\\server\\queue");
    EXPECT_EQ(count, 15);
    count = 10;
    EXPECT_FALSE(DDIGetString(r.p, 7, buf, &count));
    EXPECT_EQ(count, 0);
    PLAT_WNetClearConnections();

    // A port that is a network name already.
    ASSERT_TRUE(InstallSample(u"Port Printer", u"\\\\srv\\share"));
    count = 300;
    EXPECT_TRUE(DDIGetString(r.p, 7, buf, &count));
    EXPECT_EQ(Str(buf), u"\\\\srv\\share");
    count = 5;
    EXPECT_FALSE(DDIGetString(r.p, 7, buf, &count));
    EXPECT_EQ(count, 12);

    // A pooled printer's port list longer than one path names no device.
    std::u16string pool;
    for (int i = 0; i < 60; i++) pool += u"\\\\s\\p" + std::u16string(1, (char16_t)(u'A' + i % 26)) + u",";
    ASSERT_GT(pool.size(), 260u);
    ASSERT_TRUE(InstallSample(u"Port Printer", pool));
    count = 300;
    EXPECT_FALSE(DDIGetString(r.p, 7, buf, &count));
    count = 0;
    EXPECT_TRUE(DDIGetString(r.p, 6, nullptr, &count));
    EXPECT_EQ(count, (int)pool.size() + 1);

    // The description's path and file name; a size query needs no lookup.
    count = 0;
    EXPECT_TRUE(DDIGetString(r.p, 177, nullptr, &count));
    EXPECT_EQ(count, 260);
    count = 300;
    EXPECT_TRUE(DDIGetString(r.p, 177, buf, &count));
    EXPECT_EQ(Str(buf), u"sample.pdd");
    EXPECT_EQ(count, 10);
    count = 300;
    EXPECT_TRUE(DDIGetString(r.p, 178, buf, &count));
    std::u16string path = Str(buf);
    EXPECT_EQ(count, (int)path.size());
    EXPECT_EQ(path, W((std::string(kDriverDir) + "\\sample.pdd").c_str()));
    std::fill(buf, buf + 300, u'#');
    count = 10;  // the name and no room for its terminator
    EXPECT_FALSE(DDIGetString(r.p, 177, buf, &count));
    EXPECT_EQ(count, 11);
    EXPECT_EQ(buf[0], u'#');
    r->hPrinter = 0;
    count = 300;
    EXPECT_FALSE(DDIGetString(r.p, 178, buf, &count));
    EXPECT_FALSE(DDIGetString(r.p, 6, buf, &count));
}

// ---- the dialog result -----------------------------------------------------------------------------

// The run-time references of a record, set to values that name nothing in
// storage.
void SetRunTimeFields(DRVDEVMODE* d) {
    d->jobState = 0x1111;
    d->fontSubOpen = 1;
    d->fontSubDeviceCount = 3;
    d->fontSubHostCount = 4;
    d->fontSubDeviceNames = 0x2222;
    d->fontSubHostNames = 0x3333;
    d->fontSubMap = 0x4444;
    d->fontSubTable = 0x5555;
    d->hJobName = 0x6666;
    d->emulationOverride = 1;
    d->oemSession = 0x7777;
    d->oemTable = 0x8888;
    d->oemSavedSession = 0x9999;
}

// Cancel and commit without a target only set the outcome.
TEST_F(KeyedApiTest, DialogResultWithoutTarget) {
    Rec r;
    r->dialogFlags = 3;
    EXPECT_TRUE(DDISetDialogResult(r.p, 0));
    EXPECT_EQ(r->dialogFlags, 2u);
    r->dialogFlags = 1;
    EXPECT_TRUE(DDISetDialogResult(r.p, 0));
    EXPECT_EQ(r->dialogFlags, 0u);
    const std::vector<BYTE> before = r.bytes();
    EXPECT_TRUE(DDISetDialogResult(r.p, 1));
    EXPECT_EQ(r->dialogFlags, 1u);
    r->dialogFlags = 0;
    EXPECT_EQ(r.bytes(), before);
    r->dialogFlags = 0x8001;
    EXPECT_FALSE(DDISetDialogResult(r.p, 3));
    EXPECT_EQ(r->dialogFlags, 0x8001u);
}

// Commit with a target: the target takes the edited settings, its own
// custom-data reference and none of the edited record's run-time references.
TEST_F(KeyedApiTest, DialogCommitWritesACleanCopyOverTheTarget) {
    Rec edited(40, u"A Printer Whose Name Has Well Over Thirty-Two Characters");
    ModelConfig m;
    FillModel(m);
    ASSERT_TRUE(Attach(edited, m));
    ASSERT_TRUE(ENV_AttachLongPrinterName(edited.p, u"A Printer Whose Name Has Well Over Thirty-Two Characters"));
    SetRunTimeFields(edited.p);
    edited->dm.dmCopies = 7;
    edited->revision = 4;
    for (int i = 0; i < 40; i++) reinterpret_cast<BYTE*>(edited.p)[548 + i] = (BYTE)(i + 1);

    Rec target(40);
    target->revision = 9;
    DWORD token = DDIRegisterDialogTarget(target.p, target.total());
    ASSERT_NE(token, 0u);
    edited->origDevmode = token;
    edited->dialogFlags = 0;
    const std::vector<BYTE> editedBefore = edited.bytes();

    EXPECT_TRUE(DDISetDialogResult(edited.p, 1));
    EXPECT_EQ(edited->dialogFlags, 1u);
    std::vector<BYTE> expect = editedBefore;
    DRVDEVMODE* e = reinterpret_cast<DRVDEVMODE*>(expect.data());
    ClearReferences(e);
    e->custData = DRVDM_PRIVATESIZE;
    e->origDevmode = 0;
    e->oemTable = 0;
    e->revision = 5;
    EXPECT_EQ(target.bytes(), expect);
    LPVOID cust = nullptr;
    DDIGetCustDataPtr(target.p, &cust);
    EXPECT_EQ(cust, reinterpret_cast<BYTE*>(target.p) + 548);
    EXPECT_EQ(ENV_GetCustData(target.p)[0], 1);
    // The edited record keeps its own references.
    std::vector<BYTE> edAfter = edited.bytes();
    reinterpret_cast<DRVDEVMODE*>(edAfter.data())->dialogFlags = 0;
    EXPECT_EQ(edAfter, editedBefore);

    // A target that offers fewer bytes than the record, or a token that is
    // no longer registered, is not written.
    DDIReleaseDialogTarget(token);
    const std::vector<BYTE> targetBefore = target.bytes();
    edited->dialogFlags = 0;
    EXPECT_FALSE(DDISetDialogResult(edited.p, 1));
    EXPECT_FALSE(DDISetDialogResult(edited.p, 2));
    EXPECT_EQ(edited->dialogFlags, 0u);
    edited->origDevmode = DDIRegisterDialogTarget(target.p, target.total() - 1);
    EXPECT_FALSE(DDISetDialogResult(edited.p, 1));
    EXPECT_EQ(target.bytes(), targetBefore);
    EXPECT_FALSE(DDISetDialogResult(edited.p, 3));
    EXPECT_EQ(target.bytes(), targetBefore);
    DDIReleaseDialogTarget(edited->origDevmode);
    // Nor is the edited record its own target.
    edited->origDevmode = DDIRegisterDialogTarget(edited.p, edited.total());
    const std::vector<BYTE> self = edited.bytes();
    EXPECT_FALSE(DDISetDialogResult(edited.p, 1));
    EXPECT_EQ(edited.bytes(), self);
    DDIReleaseDialogTarget(edited->origDevmode);
    edited->origDevmode = 0;
    ENV_FreeLongPrinterName(edited.p);
}

// Result 2 stores the printer's default: a cleaned image, with no run-time
// reference, no write-back target and no session mark.
TEST_F(KeyedApiTest, DialogStoreKeepsRunTimeReferencesOutOfStorage) {
    const std::u16string name = u"A Sample Printer Whose Name Is Longer Than 32";
    ASSERT_TRUE(InstallSample(name));
    Printer prn(name);
    ASSERT_NE(prn.h, 0u);
    Rec edited(ENV_MakePrinterDefaults(prn.h));
    ASSERT_NE(edited.p, nullptr);
    ASSERT_NE(edited->longPrinterName, 0u);
    ASSERT_NE(edited->hCfgInfo, 0u);
    SetRunTimeFields(edited.p);
    edited->dm.dmCopies = 3;

    auto storedDefault = [&]() {
        std::vector<BYTE> out;
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(DRVLIB_GetPrinter(prn.h, 2));
        if (info && info->pDevMode) {
            auto* b = reinterpret_cast<const BYTE*>(info->pDevMode);
            out.assign(b, b + info->pDevMode->dmSize + info->pDevMode->dmDriverExtra);
        }
        DRVLIB_FreeBlock(info);
        return out;
    };
    auto cleaned = [](std::vector<BYTE> b) {
        auto* d = reinterpret_cast<DRVDEVMODE*>(b.data());
        ClearReferences(d);
        d->hPrinter = 0;
        d->origDevmode = 0;
        d->dialogFlags = 0;  // no outcome or mode bit of the session is stored
        return b;
    };

    // With a target and the printer-defaults mark: copy, then store.
    Rec target(0u);
    edited->origDevmode = DDIRegisterDialogTarget(target.p, target.total());
    edited->dialogFlags = 0x8000;
    EXPECT_TRUE(DDISetDialogResult(edited.p, 2));
    EXPECT_EQ(edited->dialogFlags, 1u);
    EXPECT_EQ(target->dm.dmCopies, 3);
    EXPECT_EQ(target->dialogFlags, 0x8000u);  // copied before the mark was cleared
    EXPECT_EQ(target->origDevmode, 0u);
    EXPECT_EQ(target->longPrinterName, 0u);
    std::vector<BYTE> expect = edited.bytes();
    reinterpret_cast<DRVDEVMODE*>(expect.data())->dialogFlags = 0;  // stored before the outcome was set
    EXPECT_EQ(storedDefault(), cleaned(expect));

    // Without the mark nothing is stored.
    edited->dm.dmCopies = 4;
    edited->dialogFlags = 0;
    EXPECT_TRUE(DDISetDialogResult(edited.p, 2));
    EXPECT_EQ(edited->dialogFlags, 1u);
    EXPECT_EQ(target->dm.dmCopies, 4);
    EXPECT_EQ(storedDefault(), cleaned(expect));
    DDIReleaseDialogTarget(edited->origDevmode);

    // Without a target: stored; the outcome is 3 for a printer-defaults
    // session, else 1.
    edited->origDevmode = 0;
    edited->dm.dmCopies = 5;
    edited->dialogFlags = 0x8000;
    EXPECT_TRUE(DDISetDialogResult(edited.p, 2));
    EXPECT_EQ(edited->dialogFlags, 3u);
    expect = edited.bytes();
    reinterpret_cast<DRVDEVMODE*>(expect.data())->dialogFlags = 0x8000;
    EXPECT_EQ(storedDefault(), cleaned(expect));
    std::vector<BYTE> stored = storedDefault();
    auto* s = reinterpret_cast<const DRVDEVMODE*>(stored.data());
    EXPECT_EQ(s->longPrinterName, 0u);
    EXPECT_EQ(s->hCfgInfo, 0u);
    EXPECT_EQ(s->jobState, 0u);
    EXPECT_EQ(s->fontSubDeviceNames, 0u);
    EXPECT_EQ(s->hPrinter, 0u);
    EXPECT_EQ(s->dm.dmCopies, 5);
    edited->dialogFlags = 0;
    EXPECT_TRUE(DDISetDialogResult(edited.p, 2));
    EXPECT_EQ(edited->dialogFlags, 1u);
    EXPECT_EQ(reinterpret_cast<const DRVDEVMODE*>(storedDefault().data())->dialogFlags, 0u);

    // A printer-defaults sheet whose plug-in answers 1 and then 2: the
    // stored default does not start its next session as confirmed.
    edited->dm.dmCopies = 6;
    edited->dialogFlags = 0x8000;
    EXPECT_TRUE(DDISetDialogResult(edited.p, 1));
    EXPECT_TRUE(DDISetDialogResult(edited.p, 2));
    EXPECT_EQ(edited->dialogFlags, 1u);
    stored = storedDefault();
    s = reinterpret_cast<const DRVDEVMODE*>(stored.data());
    EXPECT_EQ(s->dm.dmCopies, 6);
    EXPECT_EQ(s->dialogFlags, 0u);

    // A default the spooler refuses answers 0.
    ASSERT_TRUE(PLAT_SetPrinterAccessDenied(name.c_str(), TRUE));
    edited->dialogFlags = 0;
    EXPECT_FALSE(DDISetDialogResult(edited.p, 2));
    EXPECT_EQ(edited->dialogFlags, 0u);
    PLAT_SetPrinterAccessDenied(name.c_str(), FALSE);
}

// The custom-data pointer: behind the private part, or NULL.
TEST_F(KeyedApiTest, CustomDataPointer) {
    Rec with(16u), without(0u);
    LPVOID p = nullptr;
    DDIGetCustDataPtr(with.p, &p);
    EXPECT_EQ(p, reinterpret_cast<BYTE*>(with.p) + 548);
    p = reinterpret_cast<LPVOID>(1);
    DDIGetCustDataPtr(without.p, &p);
    EXPECT_EQ(p, nullptr);
    DDIGetCustDataPtr(with.p, nullptr);  // nothing to store into
}

// The write probe the string entries use, as the stand-in answers it.
TEST_F(KeyedApiTest, WriteProbeAndNetworkConnections) {
    HGLOBAL h = GlobalAlloc(GHND, 10);
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    struct {
        void* at;
        UINT_PTR bytes;
        BOOL bad;
    } cases[] = {{nullptr, 1, TRUE}, {nullptr, 0, FALSE}, {p, 10, FALSE}, {p, 11, TRUE},
                 {p + 9, 1, FALSE}, {p + 9, 2, TRUE},    {p + 4, 0, FALSE}};
    for (auto& c : cases) EXPECT_EQ(IsBadWritePtr(c.at, c.bytes), c.bad);
    BYTE stack[4];
    EXPECT_FALSE(IsBadWritePtr(stack, 4));
    GlobalUnlock(h);
    GlobalFree(h);

    WCHAR buf[32];
    DWORD len = 32;
    EXPECT_EQ(WNetGetConnectionW(u"LPT3:", buf, &len), (DWORD)ERROR_NOT_CONNECTED);
    PLAT_WNetSetConnection(u"LPT3:", u"\\\\s\\q");
    len = 3;
    EXPECT_EQ(WNetGetConnectionW(u"lpt3", buf, &len), (DWORD)ERROR_MORE_DATA);
    EXPECT_EQ(len, 6u);
    EXPECT_EQ(WNetGetConnectionW(u"LPT3:", buf, &len), (DWORD)NO_ERROR);
    EXPECT_EQ(Str(buf), u"\\\\s\\q");
    EXPECT_EQ(WNetGetConnectionW(nullptr, buf, &len), (DWORD)ERROR_BAD_DEVICE);
    PLAT_WNetSetConnection(u"LPT3", nullptr);
    EXPECT_EQ(WNetGetConnectionW(u"LPT3:", buf, &len), (DWORD)ERROR_NOT_CONNECTED);
}
