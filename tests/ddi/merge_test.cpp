// The working record built from an application's DEVMODE and the printer's
// defaults, and the conversions between DEVMODE versions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "config/drvlib.h"
#include "ddi/entry.h"
#include "ddifixture.h"

using namespace dditest;

namespace {

const char16_t* const kPrinter = u"Merge Printer";

class MergeTest : public DdiTest {
protected:
    void SetUp() override {
        DdiTest::SetUp();
        ASSERT_TRUE(InstallSample(kPrinter));
        printer = new Printer(kPrinter);
        ASSERT_NE(printer->h, 0u);
    }
    void TearDown() override {
        delete printer;
        DdiTest::TearDown();
    }
    // Builds a fresh record on each call, and the caller must free it, which the tests leave to
    // Rec. The table-driven tests call it once per case because MergeEnvironment changes its
    // target in place.
    DRVDEVMODE* defaults() { return ENV_GetPrinterDefaults(printer->h, nullptr, kPrinter); }
    Printer* printer = nullptr;
};

// A block of exactly `bytes` bytes, so that a read past the record is seen.
struct Block {
    HGLOBAL h = 0;
    BYTE* p = nullptr;
    // GHND gives zeroed memory, so bytes beyond those copied are zero. The copy stops at the
    // smaller of the two sizes: with 548 source bytes and a block of 556, the last 8 bytes stay
    // zero.
    explicit Block(DWORD bytes, const void* from = nullptr, DWORD fromBytes = 0) {
        h = GlobalAlloc(GHND, bytes);
        p = static_cast<BYTE*>(GlobalLock(h));
        if (from) std::memcpy(p, from, fromBytes < bytes ? fromBytes : bytes);
    }
    ~Block() {
        GlobalUnlock(h);
        GlobalFree(h);
    }
    DEVMODEW* dm() const { return reinterpret_cast<DEVMODEW*>(p); }
    DRVDEVMODE* drv() const { return reinterpret_cast<DRVDEVMODE*>(p); }
};

// A copy of a driver record as a second record of the same size.
Block CopyOf(const DRVDEVMODE* r) {
    DWORD total = (DWORD)r->dm.dmSize + r->dm.dmDriverExtra;
    Block b(total, r, total);
    // The copy must not refer to the name block that belongs to the original record.
    b.drv()->longPrinterName = 0;
    return b;
}

TEST_F(MergeTest, OlderPublicRecordMergesWithoutItsNewerFields) {
    Rec d(defaults());
    ASSERT_TRUE(d.p);
    // A Windows 95 era record: 212 bytes, flags for fields it does not carry.
    Block in(212);
    DEVMODEW* dm = in.dm();
    // The terminator is not copied. The block is zeroed and the name is shorter than the 32
    // characters of dmDeviceName, so the text still ends properly. The same holds for "Letter"
    // below, whose 12 bytes are six characters.
    std::memcpy(dm->dmDeviceName, kPrinter, 2 * std::char_traits<char16_t>::length(kPrinter));
    dm->dmSpecVersion = 0x400;
    dm->dmSize = 212;
    dm->dmFields = DM_COPIES | DM_ORIENTATION | DM_FORMNAME | DM_MEDIATYPE | DM_NUP | DM_ICMMETHOD;
    dm->dmCopies = 3;
    dm->dmOrientation = 2;
    std::memcpy(dm->dmFormName, u"Letter", 12);
    dm->dmICMMethod = 3;
    Rec m(GetDM(printer->h, dm, kPrinter));
    ASSERT_TRUE(m.p);
    EXPECT_EQ(m->dm.dmCopies, 3);
    EXPECT_EQ(m->dm.dmOrientation, 2);
    // Copies and orientation come from the input, but the form name, media type, ICM method and
    // N-up stay those of the defaults although their flags are set. For the ICM method the input
    // even carried a value, 3.
    EXPECT_EQ(std::memcmp(m->dm.dmFormName, d->dm.dmFormName, sizeof d->dm.dmFormName), 0);
    EXPECT_EQ(m->dm.dmMediaType, d->dm.dmMediaType);
    EXPECT_EQ(m->dm.dmICMMethod, d->dm.dmICMMethod);
    EXPECT_EQ(m->dm.dmNup, d->dm.dmNup);
    // The input has no private part; the merged record has one because it is built on the
    // printer's defaults.
    EXPECT_EQ(m->privateSize, DRVDM_PRIVATESIZE);
}

TEST_F(MergeTest, PublicFieldsAreMergedOnlyWithValuesTheModelOffers) {
    Rec t(defaults());
    ASSERT_TRUE(t.p);
    Block in = CopyOf(t.p);
    DRVDEVMODE* i = in.drv();
    i->dm.dmFields = DM_COPIES | DM_ORIENTATION | DM_DUPLEX | DM_COLLATE;
    i->dm.dmCopies = -3;
    i->dm.dmOrientation = 7;
    i->dm.dmDuplex = 4;
    i->dm.dmCollate = 2;
    // Saved before the merge, which writes into `t` itself.
    SHORT orientation = t->dm.dmOrientation, duplex = t->dm.dmDuplex, collate = t->dm.dmCollate;
    MergeEnvironment(t.p, i);
    // The two kinds of bad value are treated differently. A copy count below 1 is raised to 1, in
    // the input as well as in the target, so a caller must expect its input to change. Orientation
    // 7, duplex 4 and collate 2 are ignored, and the target keeps what it had.
    EXPECT_EQ(i->dm.dmCopies, 1);  // raised in the input itself
    EXPECT_EQ(t->dm.dmCopies, 1);
    EXPECT_EQ(t->dm.dmOrientation, orientation);
    EXPECT_EQ(t->dm.dmDuplex, duplex);
    EXPECT_EQ(t->dm.dmCollate, collate);
}

TEST_F(MergeTest, CustomPaperMeasures) {
    // Public lengths are in tenths of a millimetre, custom measures in 1/720 inch, ten to a point.
    // In the first row 2794 converts to 7920; 7921 is 1 away and is kept. In the second, 7900 is
    // 20 away and is replaced by 7920. In the third, 2100 converts to about 5952.8, so 5953 is
    // kept.
    const struct {
        DWORD fields;
        SHORT length, width;
        WORD customHeight, customWidth;
        WORD wantHeight, wantWidth;
    } cases[] = {
        // 2794 x 720 / 254 = 7920: a custom measure within 10 of it is kept.
        {DM_PAPERLENGTH, 2794, 0, 7921, 5000, 7921, 5000},
        {DM_PAPERLENGTH, 2794, 0, 7900, 5000, 7920, 5000},
        {DM_PAPERWIDTH, 0, 2100, 8000, 5953, 8000, 5953},
        // 32000 0.1 mm does not fit 16 bits: the custom maximum (612 pt).
        {DM_PAPERWIDTH, 0, 32000, 8000, 100, 8000, 6120},
        // Below the custom minimum (144 pt high).
        {DM_PAPERLENGTH, 10, 0, 7000, 5000, 1440, 5000},
    };
    for (auto& c : cases) {
        Rec t(defaults());
        ASSERT_TRUE(t.p);
        Block in = CopyOf(t.p);
        DRVDEVMODE* i = in.drv();
        // Only the measure named in `fields` is converted and limited. The other custom measure is
        // taken from the input as it stands, such as the height of 8000 in the rows that set the
        // width.
        i->dm.dmFields = DM_PAPERSIZE | c.fields;
        i->dm.dmPaperSize = PAPERID_CUSTOM;
        i->dm.dmPaperLength = c.length;
        i->dm.dmPaperWidth = c.width;
        i->customHeight = c.customHeight;
        i->customWidth = c.customWidth;
        MergeEnvironment(t.p, i);
        EXPECT_EQ(t->dm.dmPaperSize, PAPERID_CUSTOM);
        EXPECT_EQ(t->customHeight, c.wantHeight) << c.length << " " << c.customHeight;
        EXPECT_EQ(t->customWidth, c.wantWidth) << c.width << " " << c.customWidth;
    }
}

TEST_F(MergeTest, ResolutionPairMustBeOffered) {
    // A pair is accepted only as a whole. 600 and 1200 both occur as horizontal values in accepted
    // rows, yet 600 x 1200 is refused because that combination is not in the model's list. A
    // refused pair leaves both public fields and the index as they were.
    const struct {
        SHORT x, y;
        bool changes;
        SHORT wantX, wantY;
    } cases[] = {
        {1200, 600, true, 1200, 600},
        {600, 0, true, 600, 600},    // one axis given: a square resolution
        {600, 1200, false, 0, 0},    // the pair is not offered
        {-3, -3, false, 0, 0},       // a device-independent quality value
        {0, 0, false, 0, 0},
    };
    for (auto& c : cases) {
        Rec t(defaults());
        ASSERT_TRUE(t.p);
        // Start from the second entry so that a match with the first shows.
        Block in = CopyOf(t.p);
        DRVDEVMODE* i = in.drv();
        i->dm.dmFields = DM_PRINTQUALITY | DM_YRESOLUTION;
        i->dm.dmPrintQuality = c.x;
        i->dm.dmYResolution = c.y;
        WORD index = t->resolutionIndex;
        SHORT x = t->dm.dmPrintQuality, y = t->dm.dmYResolution;
        MergeEnvironment(t.p, i);
        if (c.changes) {
            EXPECT_EQ(t->dm.dmPrintQuality, c.wantX) << c.x << "x" << c.y;
            EXPECT_EQ(t->dm.dmYResolution, c.wantY) << c.x << "x" << c.y;
            // These indexes follow the sample model's order: 600 x 600 is entry 0 and 1200 x 600
            // is entry 1. The index must move together with the public fields, since both describe
            // the same choice.
            EXPECT_EQ(t->resolutionIndex, c.wantX == 1200 ? 1 : 0);
        } else {
            EXPECT_EQ(t->resolutionIndex, index) << c.x << "x" << c.y;
            EXPECT_EQ(t->dm.dmPrintQuality, x);
            EXPECT_EQ(t->dm.dmYResolution, y);
        }
    }
}

TEST_F(MergeTest, PrivatePartOnlyWithTheSignature) {
    // The same input is merged twice, once with the driver's signature and once with 0. The public
    // copy count arrives in both rounds; the private fields arrive only in the first.
    for (WORD signature : {(WORD)DRVDM_SIGNATURE, (WORD)0}) {
        Rec t(defaults());
        ASSERT_TRUE(t.p);
        Block in = CopyOf(t.p);
        DRVDEVMODE* i = in.drv();
        i->privateSignature = signature;
        i->dm.dmFields = DM_COPIES;
        i->dm.dmCopies = 5;
        // Flipping the bit makes the input differ from the defaults whichever state they have, so
        // a layout that was carried over can be told from one that was not.
        i->layoutFlags = t->layoutFlags ^ LAYOUTF_POSTER;
        i->watermark = 3;
        i->bundleSize = 9;
        i->mediaTypeIndex = 1;  // never carried over
        DWORD layout = t->layoutFlags;
        WORD media = t->mediaTypeIndex;
        MergeEnvironment(t.p, i);
        EXPECT_EQ(t->dm.dmCopies, 5);
        EXPECT_EQ(t->mediaTypeIndex, media);
        if (signature == DRVDM_SIGNATURE) {
            EXPECT_EQ(t->layoutFlags, i->layoutFlags);
            EXPECT_EQ(t->watermark, 3);
            EXPECT_EQ(t->bundleSize, 9);
        } else {
            EXPECT_EQ(t->layoutFlags, layout);
            EXPECT_NE(t->watermark, 3);
        }
    }
}

TEST_F(MergeTest, CustomDataCopiesWhatBothRecordsHold) {
    // The smaller size limits the copy. With 8 bytes in the target and 16 in the input, all 8
    // become 0x55. With 16 and 8, the first 8 become 0x55 and the last 8 keep their 0xAA, so
    // nothing is read past the input or written past the target.
    for (auto sizes : {std::pair<DWORD, DWORD>{8, 16}, std::pair<DWORD, DWORD>{16, 8}}) {
        Rec t(sizes.first), i(sizes.second);
        std::memset(ENV_GetCustData(t.p), 0xAA, sizes.first);
        std::memset(ENV_GetCustData(i.p), 0x55, sizes.second);
        MergeEnvironment(t.p, i.p);
        const BYTE* c = ENV_GetCustData(t.p);
        DWORD n = sizes.first < sizes.second ? sizes.first : sizes.second;
        for (DWORD k = 0; k < sizes.first; k++) EXPECT_EQ(c[k], k < n ? 0x55 : 0xAA) << k;
    }
}

TEST_F(MergeTest, DriverRecordOfOtherSizeIsConvertedFieldByField) {
    Rec d(defaults());
    ASSERT_TRUE(d.p);
    DWORD total = (DWORD)d->dm.dmSize + d->dm.dmDriverExtra;
    Block in(total + 8, d.p, total);
    DRVDEVMODE* i = in.drv();
    i->longPrinterName = 0;
    // The declared size grows with the block, so the record is consistent in itself but 8 bytes
    // longer than the driver's own. That difference alone sends it through the conversion.
    i->dm.dmDriverExtra += 8;
    i->dm.dmFields = DM_COPIES;
    i->dm.dmCopies = 4;
    i->watermark = 7;  // private: lost with the conversion
    Rec m(GetDM(printer->h, &i->dm, kPrinter));
    ASSERT_TRUE(m.p);
    EXPECT_EQ(m->dm.dmCopies, 4);
    // The watermark falls back to the default although the signature was copied along with the
    // rest: a conversion keeps the public fields only. The result has the size of the driver's
    // record again, not that of the input.
    EXPECT_EQ(m->watermark, d->watermark);
    EXPECT_EQ((DWORD)m->dm.dmSize + m->dm.dmDriverExtra, total);
}

// ---- conversion -------------------------------------------------------------------------------

TEST_F(MergeTest, VersionsByPublicSize) {
    // For the sizes 188, 212 and 220 the size decides and dmSpecVersion is ignored, as the 0x999
    // shows. The size 150 matches no version, so the record's own number is returned, even if it
    // is 0.
    const struct {
        WORD size, own, want;
    } cases[] = {{188, 0x999, 0x320}, {212, 0x999, 0x400}, {220, 0x999, 0x401}, {150, 0x30A, 0x30A}, {150, 0, 0}};
    for (auto& c : cases) {
        DEVMODEW dm{};
        dm.dmSize = c.size;
        dm.dmSpecVersion = c.own;
        EXPECT_EQ(CheckDevmodeVersion(&dm), c.want) << c.size;
    }
    EXPECT_EQ(CheckDevmodeVersion(nullptr), 0);
    DEVMODEW zero{}, good{};
    good.dmSize = 220;
    // A zeroed record has version 0, from which and to which nothing can be converted, so either
    // order gives -1.
    EXPECT_EQ(ConvertDevmode(&zero, &good), -1);
    EXPECT_EQ(ConvertDevmode(&good, &zero), -1);
}

TEST_F(MergeTest, ConvertToNT351) {
    Rec d(defaults());
    ASSERT_TRUE(d.p);
    LONG size = 100;
    Block small(100);
    SetLastError(0);
    // The function has three results: 0 for failure with the last error set, 1 for a finished
    // conversion, and 2 for a mode it does not handle.
    EXPECT_EQ(CommonDrvConvertDevmode(kPrinter, &d->dm, small.dm(), &size, CDM_CONVERT351), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    // The needed size is handed back with the failure, so a caller can allocate and call again. It
    // is the 188-byte public part plus the 328 private bytes: 548 - 220 = 328, and 188 + 328 =
    // 516.
    EXPECT_EQ(size, 516);

    Block out(516);
    size = 516;
    EXPECT_EQ(CommonDrvConvertDevmode(kPrinter, &d->dm, out.dm(), &size, CDM_CONVERT351), 1);
    EXPECT_EQ(size, 516);
    EXPECT_EQ(out.dm()->dmSize, 188);
    EXPECT_EQ(out.dm()->dmSpecVersion, 0x320);
    EXPECT_EQ(out.dm()->dmDriverVersion, 0x350);
    EXPECT_EQ(out.dm()->dmDriverExtra, DRVDM_PRIVATEBYTES);
    // The private part is not converted, only moved: it follows the public part directly, so it
    // starts at byte 188 here instead of byte 220.
    EXPECT_EQ(std::memcmp(out.p + 188, reinterpret_cast<const BYTE*>(d.p) + 220, DRVDM_PRIVATEBYTES), 0);
    // The comparison starts at byte 72 because the version and size fields in bytes 64 to 71 are
    // rewritten. From there to byte 188 the two public layouts agree.
    EXPECT_EQ(std::memcmp(out.p + 72, reinterpret_cast<const BYTE*>(d.p) + 72, 188 - 72), 0);

    // A missing input is refused before any size is computed from it.
    size = 516;
    SetLastError(0);
    EXPECT_EQ(CommonDrvConvertDevmode(kPrinter, nullptr, out.dm(), &size, CDM_CONVERT351), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    SetLastError(0);
    EXPECT_EQ(CommonDrvConvertDevmode(kPrinter, &d->dm, out.dm(), nullptr, CDM_CONVERT351), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST_F(MergeTest, ConvertToTheVersionTheCallerAsks) {
    Rec d(defaults());
    ASSERT_TRUE(d.p);
    Block out(212);
    // With CDM_CONVERT the output's own size fields say which version is wanted, so the caller
    // must fill them in before the call. 212 asks for version 0x400.
    out.dm()->dmSize = 212;
    LONG size = 212;
    EXPECT_EQ(CommonDrvConvertDevmode(kPrinter, &d->dm, out.dm(), &size, CDM_CONVERT), 1);
    EXPECT_EQ(size, 212);
    EXPECT_EQ(out.dm()->dmSpecVersion, 0x400);
    EXPECT_EQ(out.dm()->dmCopies, d->dm.dmCopies);
    // The declared size exceeds the size given.
    out.dm()->dmDriverExtra = 8;
    // The output now declares 212 + 8 = 220 bytes while only 212 are offered.
    size = 212;
    SetLastError(0);
    EXPECT_EQ(CommonDrvConvertDevmode(kPrinter, &d->dm, out.dm(), &size, CDM_CONVERT), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // An unknown mode is left to the entry point, which fails.
    size = 212;
    EXPECT_EQ(CommonDrvConvertDevmode(kPrinter, &d->dm, out.dm(), &size, 3), 2);
    // The entry point turns the result 2 into a plain failure.
    EXPECT_FALSE(DrvConvertDevMode(const_cast<LPWSTR>(kPrinter), &d->dm, out.dm(), &size, 3));
}

// Records too short to hold their own size fields (dmSize, dmDriverExtra end
// at byte 72): an output block of fewer bytes is not read, and an input
// whose NT 3.51 form would be that short is refused; both fail with
// ERROR_INVALID_PARAMETER and write nothing.
TEST_F(MergeTest, ConversionsRefuseRecordsTooShortForTheirSizeFields) {
    Rec d(defaults());
    ASSERT_TRUE(d.p);
    for (DWORD bytes : {1u, 40u, 71u}) {
        Block out(bytes);
        LONG size = (LONG)bytes;
        SetLastError(0);
        EXPECT_EQ(CommonDrvConvertDevmode(kPrinter, &d->dm, out.dm(), &size, CDM_CONVERT), 0) << bytes;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER) << bytes;
        // The size is left as the caller set it; no needed size is reported with this error.
        EXPECT_EQ(size, (LONG)bytes);
        EXPECT_FALSE(DrvConvertDevMode(const_cast<LPWSTR>(kPrinter), &d->dm, out.dm(), &size, CDM_CONVERT)) << bytes;
    }
    // 103 bytes would convert to 71; 104 to 72, the shortest that holds them.
    for (WORD inputSize : {33, 100, 103}) {
        // The block has at least 72 bytes even if the record claims fewer, so the size fields can
        // be read and the refusal comes from the claimed size.
        Block in(inputSize < 72 ? 72 : inputSize);
        in.dm()->dmSize = inputSize;
        Block out(400);
        LONG size = 400;
        SetLastError(0);
        EXPECT_EQ(CommonDrvConvertDevmode(kPrinter, in.dm(), out.dm(), &size, CDM_CONVERT351), 0) << inputSize;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER) << inputSize;
        // The block starts out zeroed, so a dmSize of 0 shows that no header was written.
        EXPECT_EQ(out.dm()->dmSize, 0) << inputSize;
    }
    Block in(104), out(72);
    in.dm()->dmSize = 104;
    // Like the 150 bytes in VersionsByPublicSize, 104 is not a size that stands for a version, so
    // the version has to come from this field.
    in.dm()->dmSpecVersion = 0x400;
    LONG size = 72;
    EXPECT_EQ(CommonDrvConvertDevmode(kPrinter, in.dm(), out.dm(), &size, CDM_CONVERT351), 1);
    EXPECT_EQ(out.dm()->dmSize, 72);
    EXPECT_EQ(size, 72);
}

TEST_F(MergeTest, DriverDefaultNeedsTheWholeRecord) {
    Rec d(defaults());
    ASSERT_TRUE(d.p);
    Block small(100);
    LONG size = 100;
    SetLastError(0);
    // This mode needs no input record, so null is accepted. A buffer that is too small gets the
    // full size, 548, reported back instead of a shortened record.
    EXPECT_FALSE(DrvConvertDevMode(const_cast<LPWSTR>(kPrinter), nullptr, small.dm(), &size, CDM_DRIVER_DEFAULT));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 548);

    Block out(548);
    size = 548;
    ASSERT_TRUE(DrvConvertDevMode(const_cast<LPWSTR>(kPrinter), nullptr, out.dm(), &size, CDM_DRIVER_DEFAULT));
    EXPECT_EQ(size, 548);
    EXPECT_EQ(out.drv()->privateSize, DRVDM_PRIVATESIZE);
    EXPECT_EQ(std::strcmp(out.drv()->modelName, d->modelName), 0);
    // The copy handed out carries no reference of this process.
    EXPECT_EQ(out.drv()->hCfgInfo, 0u);
    EXPECT_EQ(out.drv()->longPrinterName, 0u);
}

TEST_F(MergeTest, CopyOutChecksTheRoomGiven) {
    Rec d(defaults());
    ASSERT_TRUE(d.p);
    Block out(548);
    // A mark that must survive the refused copy: the room is checked before the first byte is
    // written.
    out.p[0] = 0x77;
    SetLastError(0);
    EXPECT_FALSE(ConvertDevmodeOut(&d->dm, nullptr, out.dm(), 300));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(out.p[0], 0x77);
    EXPECT_TRUE(ConvertDevmodeOut(&d->dm, nullptr, out.dm(), 548));
    // Without a reference record the output is a plain byte-for-byte copy.
    EXPECT_EQ(std::memcmp(out.p, d.p, 548), 0);

    // With a 212-byte reference the output is a 212-byte public record with
    // the private part behind it.
    Block ref(212);
    ref.dm()->dmSize = 212;
    ref.dm()->dmSpecVersion = 0x400;
    // The reference decides both sizes. With no extra bytes declared there, the output has no
    // private part and 212 bytes are enough; the last call below offers 200 and is refused.
    ref.dm()->dmDriverExtra = 0;
    Block out2(212);
    EXPECT_TRUE(ConvertDevmodeOut(&d->dm, ref.dm(), out2.dm(), 212));
    EXPECT_EQ(out2.dm()->dmSize, 212);
    EXPECT_EQ(out2.dm()->dmDriverExtra, 0);
    EXPECT_FALSE(ConvertDevmodeOut(&d->dm, ref.dm(), out2.dm(), 200));
}

}  // namespace
