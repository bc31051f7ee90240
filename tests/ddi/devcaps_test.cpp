// Device capabilities of the sample printer, answered from its compiled
// configuration, and a plug-in that answers first.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "config/drvlib.h"
#include "ddi/entry.h"
#include "ddifixture.h"

using namespace dditest;

namespace {

// The fixture installs this printer for each test, and caps() passes the name by default, so the
// handle and the name mean the same printer.
const char16_t* const kPrinter = u"Caps Printer";
// Longer than the public name field: a record names it by 32 characters.
const char16_t* const kLongPrinter = u"Caps Printer With A Name Beyond The Field";

// The sample description with the full test plug-in beside it.
bool InstallWithTestPlugIn(const std::u16string& printer) {
    // The DLL gets the base name of the description, capstp. PLAT_InstallPrinter is given only the
    // .pdd, so no argument points to the plug-in.
    std::string dir = std::string(kDriverDir);
    WriteNativeFile(RootPath((dir + "\\sampleinc.pdd").c_str()), ReadSample("sampleinc.pdd"));
    WriteNativeFile(RootPath((dir + "\\capstp.pdd").c_str()), ReadSample("sample.pdd"));
    std::string target = RootPath((dir + "\\capstp.DLL").c_str());
    std::error_code ec;
    // copy_file without an overwrite option fails on an existing target, so the copy of an earlier
    // run has to go first. It also sets ec anew, so only the copy decides the answer.
    std::filesystem::remove(target, ec);
    std::filesystem::copy_file(std::string(NARVO_BIN_DIR) + "/plugins/tpfull.DLL", target, ec);
    if (ec) return false;
    std::u16string data = W((dir + "\\capstp.pdd").c_str());
    return PLAT_InstallPrinter(printer.c_str(), u"FILE:", u"Caps TP Driver", data.c_str()) != FALSE;
}

// Keeps the sample printer open for the length of a test. Tests that need another printer install
// it themselves and call DrvDeviceCapabilities directly, because caps() passes this fixture's
// handle whatever name it is given.
class DevCapsTest : public DdiTest {
protected:
    void SetUp() override {
        DdiTest::SetUp();
        // A failed assertion leaves SetUp at once and the test body is skipped, but TearDown still
        // runs. printer is then null or a real object, and delete takes both.
        ASSERT_TRUE(InstallSample(kPrinter));
        printer = new Printer(kPrinter);
        ASSERT_NE(printer->h, 0u);
    }
    void TearDown() override {
        // The reverse of SetUp: the printer is deleted while what the base class set up is still
        // there.
        delete printer;
        DdiTest::TearDown();
    }
    LONG caps(WORD capability, void* output = nullptr, DEVMODEW* dm = nullptr, const char16_t* name = kPrinter) {
        // The cast to LONG makes the failure answer compare as -1.
        return (LONG)DrvDeviceCapabilities(printer->h, const_cast<LPWSTR>(name), capability, output, dm);
    }
    Printer* printer = nullptr;
};

TEST_F(DevCapsTest, ValuesOfTheSampleConfiguration) {
    const struct {
        WORD capability;
        LONG want;
    } cases[] = {
        {DC_FIELDS, -2},  // checked below against the record
        {DC_COPIES, 9999},
        {DC_ORIENTATION, 90},
        {DC_TRUETYPE, DCTT_DOWNLOAD | DCTT_SUBDEV},
        {DC_SIZE, 220},
        {DC_EXTRA, DRVDM_PRIVATEBYTES},
        {DC_VERSION, 0x401},
        {DC_DRIVER, 1308},
        {DC_DUPLEX, 1},
        {DC_PRINTRATE, 60},
        {DC_PRINTRATEPPM, 60},
        {DC_PRINTRATEUNIT, 1},
        {DC_STAPLE, 1},
        {DC_COLORDEVICE, 1},
        {DC_PERSONALITY, -1},
        {DC_PRINTERMEM, -1},  // the sample plug-in has no capability hook
        {DC_NUP, 6},
        {DC_ENUMRESOLUTIONS, 2},
        {DC_BINADJUST, -1},
        {DC_EMF_COMPLIANT, -1},
        {DC_DATATYPE_PRODUCED, -1},
        {DC_MANUFACTURER, -1},
        {DC_MODEL, -1},
        {34, -1},
        {0, -1},
        {0x7FFF, -1},
    };
    // DC_FIELDS has to answer the dmFields of the printer's defaults, so the wanted value is read
    // from them here. The number is kept and the record freed before the loop.
    DRVDEVMODE* d = ENV_GetPrinterDefaults(printer->h, nullptr, kPrinter);
    ASSERT_TRUE(d);
    LONG fields = (LONG)d->dm.dmFields;
    ENV_FreeDevmode(d);
    // -2 is only a marker in the table, wanted by no other row; it is replaced here by the fields
    // just read.
    for (auto& c : cases) EXPECT_EQ(caps(c.capability), c.want == -2 ? fields : c.want) << c.capability;
}

TEST_F(DevCapsTest, ListsWithAndWithoutBuffer) {
    // Each list is asked twice: without a buffer for its count, which sizes the buffer, then with
    // it. Both calls must answer the same number.
    LONG papers = caps(DC_PAPERS);
    ASSERT_GT(papers, 0);
    EXPECT_EQ(caps(DC_PAPERSIZE), papers);
    EXPECT_EQ(caps(DC_PAPERNAMES), papers);
    EXPECT_EQ(caps(DC_MEDIAREADY), papers);
    std::vector<WORD> ids(papers);
    EXPECT_EQ(caps(DC_PAPERS, ids.data()), papers);
    // A paper takes two LONGs, width then length, so paper i starts at 2 * i.
    std::vector<LONG> sizes(2 * papers);
    EXPECT_EQ(caps(DC_PAPERSIZE, sizes.data()), papers);
    // Names lie at a fixed stride of 64 characters, whatever their length.
    std::vector<WCHAR> names(64 * papers);
    EXPECT_EQ(caps(DC_PAPERNAMES, names.data()), papers);
    // A4 is stored as 5953 x 8419 (1/720 inch): 2100 x 2970 in 0.1 mm.
    bool a4 = false;
    // The three lists run in the same order, so index i means one paper in each of them. A4 is
    // looked up by its id, 9, not by its place: 5953 * 254 / 720 gives 2100 and 8419 * 254 / 720
    // gives 2970.
    for (LONG i = 0; i < papers; i++) {
        if (ids[i] != 9) continue;
        a4 = true;
        EXPECT_EQ(sizes[2 * i], 2100);
        EXPECT_EQ(sizes[2 * i + 1], 2970);
        EXPECT_EQ(Str(&names[64 * i]), u"A4 210 x 297 mm");
    }
    // Without this the loop would pass on a list that has no A4 at all.
    EXPECT_TRUE(a4);

    LONG bins = caps(DC_BINS);
    EXPECT_EQ(bins, 4);
    // Bin names have a stride of 24 characters, so the fourth starts at 72.
    std::vector<WCHAR> binNames(24 * bins);
    EXPECT_EQ(caps(DC_BINNAMES, binNames.data()), bins);
    EXPECT_EQ(Str(&binNames[0]), u"Automatically Select");
    EXPECT_EQ(Str(&binNames[24 * 3]), u"Manual Feed");

    // Two LONGs per resolution, horizontal first: 600 x 600 and 1200 x 600.
    LONG res[4] = {};
    EXPECT_EQ(caps(DC_ENUMRESOLUTIONS, res), 2);
    EXPECT_EQ(res[0], 600);
    EXPECT_EQ(res[1], 600);
    EXPECT_EQ(res[2], 1200);
    EXPECT_EQ(res[3], 600);

    // The seventh element is a guard: 0xEE must survive, which shows that six values are written
    // and no more.
    DWORD nup[7] = {0, 0, 0, 0, 0, 0, 0xEE};
    EXPECT_EQ(caps(DC_NUP, nup), 6);
    const DWORD want[6] = {1, 2, 4, 6, 9, 16};
    EXPECT_EQ(std::memcmp(nup, want, sizeof want), 0);
    EXPECT_EQ(nup[6], 0xEEu);

    // No dependency list: nothing is written without a buffer.
    EXPECT_EQ(caps(DC_FILEDEPENDENCIES), 0);
    // With a buffer the empty list is still terminated: the first character becomes 0, the second
    // stays, and the answer is 0 either way.
    WCHAR deps[2] = {u'x', u'y'};
    EXPECT_EQ(caps(DC_FILEDEPENDENCIES, deps), 0);
    EXPECT_EQ(deps[0], 0);
    EXPECT_EQ(deps[1], u'y');
}

// An extent packs the width into the low word and the length into the high word, both in 0.1 mm
// with fractions cut: 184.15 mm becomes 1841.
TEST_F(DevCapsTest, ExtentsOverTheSupportedForms) {
    // Before installation only the papers named as the database's own forms
    // count: Executive (184.15 x 266.7 mm) and Envelope DL (110 x 220 mm).
    EXPECT_EQ((DWORD)caps(DC_MAXEXTENT), 1841u | (2667u << 16));
    EXPECT_EQ((DWORD)caps(DC_MINEXTENT), 1100u | (2200u << 16));
    // Has to follow the two checks above, since it brings in the model's forms. Width and length
    // are then extremes of their own: the minimum 1100 x 2100 joins the width of Envelope DL with
    // the length of A5 and is no single form's size.
    ASSERT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(kPrinter), PRINTER_EVENT_INITIALIZE, 0, 0));
    // With the model's forms: A5 is the shortest (595.3 pt: 2100), A3 the
    // widest and longest (2970 x 4200).
    EXPECT_EQ((DWORD)caps(DC_MINEXTENT), 1100u | (2100u << 16));
    EXPECT_EQ((DWORD)caps(DC_MAXEXTENT), 2970u | (4200u << 16));
}

TEST_F(DevCapsTest, GivenRecordIsUsedOnlyWhenItIsThisPrintersDriverRecord) {
    DRVDEVMODE* d = ENV_GetPrinterDefaults(printer->h, nullptr, kPrinter);
    ASSERT_TRUE(d);
    // A copy of the record's 548 bytes, so that it can be edited and outlives the free.
    std::vector<BYTE> bytes(reinterpret_cast<BYTE*>(d), reinterpret_cast<BYTE*>(d) + 548);
    ENV_FreeDevmode(d);
    auto* rec = reinterpret_cast<DRVDEVMODE*>(bytes.data());
    // The defaults answer 1 for duplex, so a 0 below proves that the given record was used.
    rec->dm.dmDuplex = 0;
    rec->dm.dmCollate = 1;
    // References of another process: never followed.
    rec->hCfgInfo = 0x7777;
    rec->longPrinterName = 0x6666;
    rec->origDevmode = 0x5555;
    rec->oemTable = 0x4444;
    // Taken after the edits: it shows that the calls write nothing, and it is the base of the
    // rejected variants, each of which differs from this accepted record in one respect.
    std::vector<BYTE> before = bytes;
    EXPECT_EQ(caps(DC_DUPLEX, nullptr, &rec->dm), 0);
    EXPECT_EQ(caps(DC_COLLATE, nullptr, &rec->dm), 1);
    EXPECT_EQ(caps(DC_PAPERS, nullptr, &rec->dm), caps(DC_PAPERS));
    EXPECT_EQ(bytes, before);  // the caller's record is not written

    // Another printer's record, a record of another model and a record
    // without the private part: the printer's defaults answer.
    std::vector<BYTE> other = before;
    // 12 bytes are the five letters and one terminator; the rest of the old name stays behind it.
    // The copy still holds duplex 0, so the answer 1 can only come from the defaults.
    std::memcpy(reinterpret_cast<DRVDEVMODE*>(other.data())->dm.dmDeviceName, u"Other\0", 12);
    EXPECT_EQ(caps(DC_DUPLEX, nullptr, &reinterpret_cast<DRVDEVMODE*>(other.data())->dm), 1);
    std::vector<BYTE> model = before;
    std::strcpy(reinterpret_cast<DRVDEVMODE*>(model.data())->modelName, "Another Model");
    EXPECT_EQ(caps(DC_DUPLEX, nullptr, &reinterpret_cast<DRVDEVMODE*>(model.data())->dm), 1);
    // Cut to the 220 bytes of the public part, with dmDriverExtra saying that nothing follows. The
    // vector ends there too, so a read of private fields would leave the block.
    std::vector<BYTE> shortRec(before.begin(), before.begin() + 220);
    reinterpret_cast<DEVMODEW*>(shortRec.data())->dmDriverExtra = 0;
    EXPECT_EQ(caps(DC_DUPLEX, nullptr, reinterpret_cast<DEVMODEW*>(shortRec.data())), 1);
}

TEST_F(DevCapsTest, LongPrinterNameIsComparedByThePublicField) {
    ASSERT_TRUE(InstallSample(kLongPrinter));
    Printer p(kLongPrinter);
    DRVDEVMODE* d = ENV_GetPrinterDefaults(p.h, nullptr, kLongPrinter);
    ASSERT_TRUE(d);
    std::vector<BYTE> bytes(reinterpret_cast<BYTE*>(d), reinterpret_cast<BYTE*>(d) + 548);
    ENV_FreeDevmode(d);
    auto* rec = reinterpret_cast<DRVDEVMODE*>(bytes.data());
    // Without the long name only the shortened public field is left to compare with the 41
    // characters passed in. The answer 0 is the record's own duplex, so the record was accepted.
    rec->longPrinterName = 0;
    rec->dm.dmDuplex = 0;
    EXPECT_EQ((LONG)DrvDeviceCapabilities(p.h, const_cast<LPWSTR>(kLongPrinter), DC_DUPLEX, nullptr, &rec->dm), 0);
}

TEST_F(DevCapsTest, PlugInAnswersFirst) {
    ASSERT_TRUE(InstallWithTestPlugIn(u"Caps TP"));
    Printer p(u"Caps TP");
    // The test plug-in claims every capability with 77.
    EXPECT_EQ((LONG)DrvDeviceCapabilities(p.h, const_cast<LPWSTR>(u"Caps TP"), DC_COPIES, nullptr, nullptr), 77);
    // The first call covers a capability that the driver answers itself (9999 copies for the
    // sample), this one a capability that is -1 when no plug-in takes it.
    EXPECT_EQ((LONG)DrvDeviceCapabilities(p.h, const_cast<LPWSTR>(u"Caps TP"), DC_PRINTERMEM, nullptr, nullptr), 77);
}

TEST_F(DevCapsTest, NoDefaultsNoAnswer) {
    // No handle and a name that was not installed: even the number of copies then fails with -1.
    EXPECT_EQ((LONG)DrvDeviceCapabilities(0, const_cast<LPWSTR>(u"Nowhere"), DC_COPIES, nullptr, nullptr), -1);
}

}  // namespace
