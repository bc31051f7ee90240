// Printer-resident fonts: the metrics built from font-metric images (small
// synthetic ones, and the 80 resources of the library), GDI's font queries,
// and the selection of a device font in the stream.
#include "fonts/devfont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/cfginfo.h"
#include "config/modelcache.h"
#include "fonts/pfmres.h"
#include "rendertest.h"
#include "winres.h"

// These tests run the device-font code from font-metric image to printer stream. PfmSpec and
// BuildPfm make a small image in memory, Fonts registers such images under a module of its own and
// loads them into a TestDev, and Font supplies the scaled font object that the GDI queries take.
// The tests then compare the resulting metrics, glyph data, widths and stream bytes with numbers
// worked out by hand. The ResidentFonts fixture does the same with the 80 built-in resources,
// which are registered by calling the entry point declared here. Font numbers start at 1 while the
// arrays behind them start at 0, so font n sits in slot n - 1.
extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved);
extern HMODULE ghmodDrv;

namespace {

// ---- a synthetic font-metric image -------------------------------------------------------------
struct PfmSpec {
    // No alias list holds this face, so a default image yields a record with one family name and
    // without the FM_INFO_FAMILY_EQUIV flag.
    std::string face = "Nonesuch";
    WORD weight = 400;
    BYTE italic = 0, underline = 0, strikeOut = 0;
    BYTE charSet = 0;
    // The low bit set means variable pitch in the image, while the finished record uses 1 for
    // fixed and 2 for variable: 0x30 becomes 0x31 and 0x21 becomes 0x22.
    BYTE pitchAndFamily = 0x11;  // roman, variable pitch
    WORD ascent = 750, externalLeading = 0, avgWidth = 500, maxWidth = 1000;
    // There are 256 entries for the character codes 0 to 255 and one extra at index 256. BuildPfm
    // reads exactly 257 entries, so a test that replaces the vector must keep that length.
    std::vector<WORD> widths = std::vector<WORD>(257, 500);
    // With 1000 units to the em, a default glyph of 500 units is half an em wide. The descent is
    // given as a positive number, although several results carry it with a minus sign.
    SHORT masterUnits = 1000, minScale = 3, capHeight = 700, xHeight = 500, descent = 250, slant = 0;
    SHORT superScript = 300, subScript = 100, superSize = 600, subSize = 650;
    SHORT underlineWidth = 50, lowerUnderlineOffset = -150, strikeOutOffset = 300, strikeOutWidth = 40;
    WORD kernPairs = 0;
};

// Stores the low 16 bits with the low byte first, one byte at a time because many image offsets
// are odd. Negative values keep their two's complement form: -150 is 0xFF6A and is stored as 6A
// FF. The caller must leave two bytes of room at the offset.
void put16(std::vector<BYTE>& b, size_t at, int v) {
    b[at] = (BYTE)v;
    b[at + 1] = (BYTE)(v >> 8);
}
// Splits the value into two 16-bit halves, low half first, so the four bytes end up in
// little-endian order at any alignment.
void put32(std::vector<BYTE>& b, size_t at, DWORD v) {
    put16(b, at, (int)(v & 0xFFFF));
    put16(b, at + 2, (int)(v >> 16));
}

// Header, 257 widths, extension, extended text metrics, device and face
// names, as the resources lay them out.
std::vector<BYTE> BuildPfm(const PfmSpec& s) {
    // Each block starts where the previous one ends: 117 + 514 puts the extension at 631, its 30
    // bytes put the metrics at 661, their 52 bytes put the device name at 713, and its 7 bytes put
    // the face name at 720. The tests that damage an image rely on these positions.
    const size_t ext = 117 + 2 * 257, etm = ext + 30, device = etm + 52, face = device + 7;
    // The buffer starts zeroed, so header fields that are not set below read as 0. With the face
    // "Nonesuch" the size is 720 + 8 + 1 + 8 = 737 bytes, the last 8 being slack after the name's
    // terminator.
    std::vector<BYTE> b(face + s.face.size() + 1 + 8, 0);
    put16(b, 0, 0x100);
    // The header carries the full length of the image. A test that later cuts the vector leaves
    // this field at the old length, so the loader has to go by the size it is handed.
    put32(b, 2, (DWORD)b.size());
    put16(b, 74, s.ascent);
    put16(b, 78, s.externalLeading);
    b[80] = s.italic;
    b[81] = s.underline;
    b[82] = s.strikeOut;
    put16(b, 83, s.weight);
    b[85] = s.charSet;
    b[90] = s.pitchAndFamily;
    put16(b, 91, s.avgWidth);
    put16(b, 93, s.maxWidth);
    // The character range 0 to 255 takes in every byte code; the next two bytes make the space
    // both the default and the break character.
    b[95] = 0;
    b[96] = 255;
    b[97] = 0x20;
    b[98] = 0x20;
    put32(b, 101, (DWORD)device);
    put32(b, 105, (DWORD)face);
    for (size_t i = 0; i < 257; i++) put16(b, 117 + 2 * i, s.widths[i]);
    put16(b, ext, 30);
    // The extension refers to the extended metrics by their offset from the start of the image;
    // BrokenImagesAndFailedAllocationsLoadNothing overwrites this field at 633.
    put32(b, ext + 2, (DWORD)etm);
    // The record is 26 words, which make up the 52 bytes given in its first word. Values are
    // placed by position, so adding or dropping one would shift each field after it.
    const SHORT e[26] = {52,
                         240,
                         0,
                         s.masterUnits,
                         s.minScale,
                         32767,
                         s.masterUnits,
                         s.capHeight,
                         s.xHeight,
                         600,
                         s.descent,
                         s.slant,
                         s.superScript,
                         s.subScript,
                         s.superSize,
                         s.subSize,
                         -100,
                         s.underlineWidth,
                         -100,
                         s.lowerUnderlineOffset,
                         20,
                         20,
                         s.strikeOutOffset,
                         s.strikeOutWidth,
                         (SHORT)s.kernPairs,
                         0};
    for (int i = 0; i < 26; i++) put16(b, etm + 2 * i, e[i]);
    // Seven bytes are the six characters and the terminator, which is the room reserved between
    // the device and face offsets.
    std::memcpy(&b[device], "PCL XL", 7);
    std::memcpy(&b[face], s.face.c_str(), s.face.size() + 1);
    return b;
}

// ---- device fonts of a test device ---------------------------------------------------------------
// Images registered as the resources of a module of their own, loaded into
// the device as enabling it does: font n at index n - 1 of devFonts.
class Fonts {
public:
    // The device is held by reference, so a TestDev must be declared before its Fonts and outlive
    // it. The images are taken by value and moved in, so this object owns the bytes that the
    // resource table points to.
    Fonts(TestDev& dev, DWORD count, std::vector<std::pair<WORD, std::vector<BYTE>>> images)
        : dev_(dev), images_(std::move(images)) {
        module_ = PLAT_NewHandle();
        // The table stores pointers into images_, not copies of the bytes. The images must
        // therefore stay unchanged for as long as the module is registered.
        for (auto& [id, bytes] : images_) table_.push_back({PFM_RESOURCE_TYPE, id, bytes.data(), (DWORD)bytes.size()});
        PLAT_RegisterResources(module_, table_.data(), (DWORD)table_.size());
        dev_->hModule = module_;
        dev_->devFontCount = count;
        // The block is zero-filled, so a number without an image stays null: with count 36 and
        // images 1 and 36, font 2 is missing. A count of 0 still allocates one slot, which avoids
        // a request for zero bytes.
        dev_->devFonts = GlobalAlloc(GHND, (count ? count : 1) * sizeof(DEVFONT*));
        auto** slots = static_cast<DEVFONT**>(GlobalLock(dev_->devFonts));
        // An image whose id lies outside 1..count is registered but not loaded. GetFont returns
        // null for a broken image, and the null goes into the slot, where a test can see it
        // through operator[].
        for (auto& [id, bytes] : images_)
            if (id >= 1 && id <= count) slots[id - 1] = GetFont(dev_.get(), id);
    }
    // The device fonts go first, while their images are still registered; then the registration is
    // withdrawn before table_ and images_ are destroyed, so the platform keeps no pointer into
    // freed vectors.
    ~Fonts() {
        FreeDeviceFontMem(dev_.get());
        PLAT_RegisterResources(module_, nullptr, 0);
    }
    // Takes the font number, starting at 1, and not the array index; the result is null for a font
    // that did not load.
    DEVFONT* operator[](ULONG n) { return DevFontOf(dev_.get(), n); }

private:
    TestDev& dev_;
    HMODULE module_ = 0;
    std::vector<std::pair<WORD, std::vector<BYTE>>> images_;
    std::vector<PLAT_RESOURCE> table_;
};

// A font object of device font face under a scaling transform.
struct Font {
    // The font object points at this member, so a copied Font would still refer to the transform
    // of the original. The tests build each one in place and pass the address of its fo.
    XFORMOBJ xo = {};
    FONTOBJ fo = {};
    Font(ULONG face, FLOAT sx, FLOAT sy, IFIMETRICS* ifi = nullptr) {
        // Only the diagonal is set, so the font is scaled without rotation or shear. The factors
        // are device pixels per font unit: 100 / 2048 on a 2048-unit em gives an em 100 pixels
        // high.
        xo.xform = XFORML{sx, 0.0f, 0.0f, sy, 0.0f, 0.0f};
        fo.iFace = face;
        fo.flFontType = FO_TYPE_DEVICE;
        fo.pxo = &xo;
        fo.pifi = ifi;
    }
};

// The offset counts bytes from the start of the record, not characters. The read goes on to the
// terminating zero, so this is for names that the record is known to terminate.
std::u16string WideAt(const IFIMETRICS* ifi, LONG offset) {
    return std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + offset));
}

// The family-name list: every name up to the empty one, or the one name.
std::vector<std::u16string> Families(const IFIMETRICS* ifi) {
    std::vector<std::u16string> out;
    const char16_t* p = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFamilyName);
    // The face name follows directly after the family names, so its offset bounds the walk. A font
    // without aliases has no empty name at the end of its list, and without this bound its face
    // name would be read as a second family.
    const char16_t* end = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFaceName);
    while (p < end && *p) {
        out.emplace_back(p);
        // Steps over the name and its terminator: "Courier" has 7 characters, so the next name
        // starts 8 characters further on.
        p += out.back().size() + 1;
    }
    return out;
}

// Names are read within the record: an offset outside it gives nothing, a
// name without its terminator stops at the record's end, and the output's
// size bounds the copy.
TEST(DeviceFontMetrics, NamesAreCopiedWithinTheRecord) {
    // The eight bytes after the structure hold four characters that fill the record to its end, so
    // a copy that looks only for a terminator would run past the buffer.
    std::vector<BYTE> rec(sizeof(IFIMETRICS) + 8, 0);
    IFIMETRICS* ifi = reinterpret_cast<IFIMETRICS*>(rec.data());
    ifi->cjThis = (ULONG)rec.size();
    const char16_t name[4] = {u'A', u'b', u'c', u'd'};  // fills the record, no terminator
    std::memcpy(rec.data() + sizeof(IFIMETRICS), name, 8);
    WCHAR out[8];
    // The capacity counts the terminator, so a capacity of 3 yields "Ab". Starting 6 bytes into
    // the name leaves only "d"; 8 bytes in is the end of the record and gives an empty string, as
    // do offset 0 and a negative offset.
    struct Case {
        PTRDIFF32 offset;
        DWORD cap;
        std::u16string want;
    } cases[] = {
        {(PTRDIFF32)sizeof(IFIMETRICS), 8, u"Abcd"},
        {(PTRDIFF32)sizeof(IFIMETRICS), 3, u"Ab"},
        {(PTRDIFF32)sizeof(IFIMETRICS) + 6, 8, u"d"},
        {(PTRDIFF32)sizeof(IFIMETRICS) + 8, 8, u""},
        {0, 8, u""},
        {-4, 8, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IfiCopyName(ifi, c.offset, out, c.cap), c.want.size()) << c.offset;
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out)), c.want) << c.offset;
    }
    // A null record still terminates the output, so a caller may use the buffer without checking
    // the returned length.
    EXPECT_EQ(IfiCopyName(nullptr, 184, out, 8), 0u);
    EXPECT_EQ(out[0], 0);
}

// ---- sizes --------------------------------------------------------------------------------------

TEST(DeviceFontSizes, QuarterPointRoundingAndIntegerLengths) {
    // Sizes are in hundredths of a point and go to the nearest multiple of 25. The pairs sit on
    // both sides of each midpoint: 1012 is 12 above 1000 and 13 below 1025, so it goes down, while
    // 1013 goes up.
    const LONG qtr[][2] = {{1012, 1000}, {1013, 1025}, {1088, 1100}, {1037, 1025}, {1038, 1050},
                           {1062, 1050}, {1063, 1075}, {1087, 1075}, {0, 0},       {1200, 1200}};
    for (auto& c : qtr) EXPECT_EQ(RndToQtrPt(c[0]), c[1]) << c[0];

    // The 64-bit form: the squares of the last rows pass 32 bits.
    const LONG hip[][3] = {{3, 4, 5},
                           {1, 1, 2},
                           {0, -7, 7},
                           {-7, 0, 7},
                           {0, 0, 0},
                           {-3, -4, 5},
                           {5, 12, 13},
                           {10, 1, 11},
                           {100000, 100000, 141422},
                           {1500000000, 1000000000, 1802775638}};
    // The length is rounded up to the next whole number and the signs do not matter: 1 and 1 give
    // 1.41, so 2, and 10 and 1 give 10.05, so 11. For 100000 each way the sum of squares is
    // 20000000000, and the root 141421.4 becomes 141422.
    for (auto& c : hip) EXPECT_EQ(iHipot(c[0], c[1]), c[2]) << c[0] << "," << c[1];
}

TEST(DeviceFontSizes, PointSizeFollowsTheTransformHeight) {
    TestDev dev;
    IFIMETRICS ifi = {};
    ifi.fwdUnitsPerEm = 2048;
    // 100 pixels high and 50 wide at 600 dpi: 12 points, 6 points wide.
    Font f(1, 50.0f / 2048, 100.0f / 2048, &ifi);
    LONG out = 0;
    // The height in pixels times 72 / 600 gives points: 100 x 72 / 600 = 12, written as 1200. The
    // width of 50 pixels gives 600 in fontWidth, and because the two differ the font is marked
    // anisotropic.
    EXPECT_EQ(GetPointSize(dev.get(), &f.fo, &out), 1200);
    EXPECT_EQ(out, 1200);
    EXPECT_EQ(dev->fontWidth, 600);
    EXPECT_EQ(dev->fontAnisotropic, 1);
    // 85 pixels: 10.2 points, sent as 10.25.
    Font g(1, 85.0f / 2048, 85.0f / 2048, &ifi);
    // The return value is the size rounded to a quarter point, while the output parameter keeps
    // the exact 1020. Equal scales also have to clear the anisotropic mark left by the previous
    // call.
    EXPECT_EQ(GetPointSize(dev.get(), &g.fo, &out), 1025);
    EXPECT_EQ(out, 1020);
    EXPECT_EQ(dev->fontAnisotropic, 0);

    Font noMetrics(1, 1.0f, 1.0f);
    Font noXform(1, 1.0f, 1.0f, &ifi);
    noXform.fo.pxo = nullptr;
    // The result is -1 when the metrics, the transform, the output pointer or the device is
    // missing. Zero would not do as the sign of failure, since it is a number the size arithmetic
    // can produce.
    EXPECT_EQ(GetPointSize(dev.get(), &noMetrics.fo, &out), -1);
    EXPECT_EQ(GetPointSize(dev.get(), &noXform.fo, &out), -1);
    EXPECT_EQ(GetPointSize(dev.get(), &g.fo, nullptr), -1);
    EXPECT_EQ(GetPointSize(nullptr, &g.fo, &out), -1);
}

// ---- metrics from images -----------------------------------------------------------------------------

PfmSpec Weighted(WORD weight) {
    PfmSpec s;
    s.weight = weight;
    return s;
}

TEST(DeviceFontMetrics, WeightSelectionAndAverageWidthFromTheImage) {
    // 128 codes at 501 and 128 at 500 add up to 128128, and divided by 256 that is 500.5. The zero
    // average and maximum in the image make the loader supply its own values.
    PfmSpec halfUp;  // 128 codes one unit wider: the mean 500.5 rounds to 501
    halfUp.avgWidth = 0;
    halfUp.maxWidth = 0;
    for (int i = 0; i < 128; i++) halfUp.widths[i] = 501;
    // Were this entry counted, the average would move far from 500 and the maximum would become
    // 9000; the expected value for both is 501.
    halfUp.widths[256] = 9000;  // the extra entry is no code's width
    PfmSpec marked;
    marked.italic = marked.underline = marked.strikeOut = 1;
    struct Case {
        const char* what;
        PfmSpec spec;
        USHORT weight, selection;
        // In the selection bits 0x40 is regular, 0x20 bold, 0x10 struck out, 0x02 underlined and
        // 0x01 italic, so the marked font gives 0x53. A weight of 50 is reported as 400 but does
        // not gain the regular bit, which shows that the bit follows the image's weight and not
        // the replaced one.
        FWORD average, maxInc;
    } cases[] = {
        {"weight 50", Weighted(50), 400, 0x00, 500, 1000},
        {"weight 400", PfmSpec{}, 400, 0x40, 500, 1000},
        {"weight 700", Weighted(700), 700, 0x20, 500, 1000},
        {"weight 300", Weighted(300), 300, 0x00, 500, 1000},
        {"average 0", halfUp, 400, 0x40, 501, 501},
        {"italic, underlined, struck", marked, 400, 0x53, 500, 1000},
    };
    for (Case& c : cases) {
        TestDev dev;
        Fonts fonts(dev, 1, {{1, BuildPfm(c.spec)}});
        ASSERT_NE(fonts[1], nullptr) << c.what;
        const IFIMETRICS* ifi = fonts[1]->ifi;
        EXPECT_EQ(ifi->usWinWeight, c.weight) << c.what;
        EXPECT_EQ(ifi->fsSelection, c.selection) << c.what;
        EXPECT_EQ(ifi->fwdAveCharWidth, c.average) << c.what;
        EXPECT_EQ(ifi->fwdMaxCharInc, c.maxInc) << c.what;
    }
}

TEST(DeviceFontMetrics, IfimetricsFieldsAndLayout) {
    PfmSpec s;
    s.face = "Courier";
    s.pitchAndFamily = 0x30;  // modern, fixed pitch
    s.charSet = 200;
    s.ascent = 700;
    s.externalLeading = 50;
    s.slant = -120;
    s.widths.assign(257, 600);
    s.avgWidth = 600;
    s.maxWidth = 600;
    TestDev dev;
    // Font number 9 is used because the face name in the record comes from the number, and number
    // 9 is Courier. The eight slots before it stay empty.
    Fonts fonts(dev, 9, {{9, BuildPfm(s)}});
    ASSERT_NE(fonts[9], nullptr);
    const IFIMETRICS* ifi = fonts[9]->ifi;

    // 184 + family list (Courier, Courier (WN), Courier (W1), "") + face twice + style.
    const ULONG family = (8 + 13 + 13 + 1) * 2, face = 16, style = 16;
    // The parts add up to 184 + 70 + 32 + 16 = 302 bytes, which is rounded up to the next multiple
    // of 4, 304.
    EXPECT_EQ(ifi->cjThis, (184 + family + 2 * face + style + 3) & ~3u);
    EXPECT_EQ(ifi->cjThis % 4, 0u);
    EXPECT_EQ(ifi->dpwszFamilyName, 184);
    EXPECT_EQ(ifi->dpwszFaceName, (LONG)(184 + family));
    EXPECT_EQ(ifi->dpwszUniqueName, (LONG)(184 + family + face));
    EXPECT_EQ(ifi->dpwszStyleName, (LONG)(184 + family + 2 * face));
    EXPECT_EQ(Families(ifi), (std::vector<std::u16string>{u"Courier", u"Courier (WN)", u"Courier (W1)"}));
    EXPECT_EQ(WideAt(ifi, ifi->dpwszFaceName), u"Courier");
    EXPECT_EQ(WideAt(ifi, ifi->dpwszUniqueName), u"Courier");
    EXPECT_EQ(WideAt(ifi, ifi->dpwszStyleName), u"Regular");

    EXPECT_EQ(ifi->flInfo, 0x82832u | FM_INFO_FAMILY_EQUIV | FM_INFO_CONSTANT_WIDTH | FM_INFO_OPTICALLY_FIXED_PITCH);
    // The image's character set of 200 is not passed on; the record reports 0.
    EXPECT_EQ(ifi->jWinCharSet, 0);
    EXPECT_EQ(ifi->jWinPitchAndFamily, 0x31);
    EXPECT_EQ(ifi->fsType, 2);
    EXPECT_EQ(ifi->fwdUnitsPerEm, 1000);
    EXPECT_EQ(ifi->fwdLowestPPEm, 3);
    EXPECT_EQ(ifi->fwdWinAscender, 750);
    // The Windows descender is negative, below the baseline, while the Mac and typographic
    // descenders below keep the same distance as a positive number. Code that reads these fields
    // must not mix the two conventions.
    EXPECT_EQ(ifi->fwdWinDescender, -250);
    EXPECT_EQ(ifi->fwdMacAscender, 750);
    EXPECT_EQ(ifi->fwdTypoAscender, 750);
    EXPECT_EQ(ifi->fwdMacDescender, 250);
    EXPECT_EQ(ifi->fwdTypoDescender, 250);
    EXPECT_EQ(ifi->fwdMacLineGap, 0);
    EXPECT_EQ(ifi->fwdSubscriptYSize, 650);
    EXPECT_EQ(ifi->fwdSubscriptYOffset, 100);
    EXPECT_EQ(ifi->fwdSuperscriptYSize, 600);
    EXPECT_EQ(ifi->fwdSuperscriptYOffset, 300);
    EXPECT_EQ(ifi->fwdSubscriptXSize, 0);
    EXPECT_EQ(ifi->fwdUnderscoreSize, 50);
    EXPECT_EQ(ifi->fwdUnderscorePosition, -100);
    EXPECT_EQ(ifi->fwdStrikeoutSize, 40);
    EXPECT_EQ(ifi->fwdStrikeoutPosition, 300);
    EXPECT_EQ(ifi->fwdCapHeight, 700);
    EXPECT_EQ(ifi->fwdXHeight, 500);
    EXPECT_EQ(ifi->chFirstChar, 0);
    EXPECT_EQ(ifi->chLastChar, 255);
    EXPECT_EQ(ifi->chDefaultChar, 0x20);
    EXPECT_EQ(ifi->chBreakChar, 0x20);
    EXPECT_EQ(ifi->wcDefaultChar, 0x20);
    EXPECT_EQ(ifi->wcBreakChar, 0x20);
    EXPECT_EQ(ifi->wcFirstChar, 0x0000);
    // The last character is the highest Unicode value in the code page table, 0x2122, which stands
    // at byte 0x99; it is not the byte code 255.
    EXPECT_EQ(ifi->wcLastChar, 0x2122);
    EXPECT_EQ(ifi->ptlBaseline.x, 1);
    EXPECT_EQ(ifi->ptlBaseline.y, 0);
    EXPECT_EQ(ifi->ptlAspect.x, 600);
    EXPECT_EQ(ifi->ptlAspect.y, 600);
    EXPECT_EQ(ifi->lItalicAngle, -120);
    // A font with a slant gets a leaning caret of (1, 2); the upright face further down gets the
    // vertical (0, 1).
    EXPECT_EQ(ifi->ptlCaret.x, 1);
    EXPECT_EQ(ifi->ptlCaret.y, 2);
    EXPECT_EQ(ifi->rclFontBox.left, 0);
    EXPECT_EQ(ifi->rclFontBox.top, 750);
    EXPECT_EQ(ifi->rclFontBox.right, 600);
    EXPECT_EQ(ifi->rclFontBox.bottom, -250);
    EXPECT_EQ(std::string((const char*)ifi->achVendId, 4), "Unkn");
    EXPECT_EQ(ifi->panose.bSerifStyle, 0);
    EXPECT_EQ(ifi->panose.bWeight, 6);
    EXPECT_EQ(ifi->panose.bProportion, 9);

    // An upright swiss variable-pitch face.
    PfmSpec sw;
    sw.pitchAndFamily = 0x21;
    sw.weight = 700;
    TestDev dev2;
    Fonts more(dev2, 1, {{1, BuildPfm(sw)}});
    ASSERT_NE(more[1], nullptr);
    const IFIMETRICS* v = more[1]->ifi;
    EXPECT_EQ(v->jWinPitchAndFamily, 0x22);
    EXPECT_EQ(v->flInfo & (FM_INFO_CONSTANT_WIDTH | FM_INFO_OPTICALLY_FIXED_PITCH), 0u);
    EXPECT_EQ(v->ptlCaret.x, 0);
    EXPECT_EQ(v->ptlCaret.y, 1);
    EXPECT_EQ(v->panose.bSerifStyle, 11);
    EXPECT_EQ(v->panose.bWeight, 8);
    EXPECT_EQ(v->panose.bProportion, 0);
}

TEST(DeviceFontMetrics, FamilyAliasListsAndTheirFlag) {
    struct Case {
        const char* face;
        std::vector<std::u16string> names;
        bool equiv;
        // The length of the family list in bytes, terminators included. A face in the alias table
        // ends its list with an empty name, hence the extra 2: "Helvetica" and "Helv" take (10 +
        // 5) x 2 + 2 = 32. A face without an entry has no such end: "Nonesuch" takes 9 x 2 = 18.
        ULONG bytes;
    } cases[] = {
        {"Helvetica Narrow", {u"Helvetica Narrow"}, true, (16 + 1) * 2 + 2},
        {"Helvetica", {u"Helvetica", u"Helv"}, true, (9 + 1 + 4 + 1) * 2 + 2},
        {"Times New Roman",
         {u"Times New Roman", u"M Times New (WN)", u"Dutch", u"MS Serif", u"Varitimes", u"Times New"},
         true,
         (15 + 16 + 5 + 8 + 9 + 9 + 6) * 2 + 2},
        {"Nonesuch", {u"Nonesuch"}, false, (8 + 1) * 2},
        {"helvetica", {u"helvetica"}, false, (9 + 1) * 2},  // the match is exact
    };
    for (const Case& c : cases) {
        // The size function must agree with the list the loader really writes, since it determines
        // where the face name starts; the distance between the two offsets is compared with the
        // same number below.
        EXPECT_EQ(cjGetFamilyAliases(nullptr, c.face), c.bytes) << c.face;
        PfmSpec s;
        s.face = c.face;
        TestDev dev;
        Fonts fonts(dev, 1, {{1, BuildPfm(s)}});
        ASSERT_NE(fonts[1], nullptr) << c.face;
        const IFIMETRICS* ifi = fonts[1]->ifi;
        EXPECT_EQ(Families(ifi), c.names) << c.face;
        EXPECT_EQ((ULONG)(ifi->dpwszFaceName - ifi->dpwszFamilyName), c.bytes) << c.face;
        EXPECT_EQ((ifi->flInfo & FM_INFO_FAMILY_EQUIV) != 0, c.equiv) << c.face;
        // GDI sees the face name of font 1, whatever the image calls it.
        EXPECT_EQ(WideAt(ifi, ifi->dpwszFaceName), u"CG Times");
    }
}

// A broken image fails the load with ERROR_INVALID_DATA; a failed
// allocation fails it too; neither leaves a block behind.
TEST(DeviceFontMetrics, BrokenImagesAndFailedAllocationsLoadNothing) {
    std::vector<BYTE> good = BuildPfm(PfmSpec{});
    std::vector<BYTE> shortImage(good.begin(), good.begin() + 600);  // ends inside the widths
    std::vector<BYTE> farMetrics = good;
    // Offset 633 holds the position of the metrics. The new value is 737 - 20 = 717, so the
    // 52-byte record would end at 769, beyond the 737 bytes of the image.
    put32(farMetrics, 117 + 514 + 2, (DWORD)good.size() - 20);  // metrics run past the end
    std::vector<BYTE> noFace = good;
    while (noFace.back() != 'h') noFace.pop_back();  // cut inside "Nonesuch"
    std::vector<BYTE> inverted = good;
    // Bytes 95 and 96 are the first and last character. A range of 200 to 100 would give a
    // negative count of characters.
    inverted[95] = 200;  // first character above the last
    inverted[96] = 100;
    for (auto* image : {&shortImage, &farMetrics, &noFace, &inverted}) {
        TestDev dev;
        // The count is taken after the device exists and before the fonts are loaded, so the one
        // block allowed below is the pointer array that Fonts allocates itself.
        LONG live = PLAT_GlobalLiveBlocks();
        Fonts fonts(dev, 1, {{1, *image}});
        EXPECT_EQ(fonts[1], nullptr);
        EXPECT_EQ(PLAT_GlobalLiveBlocks(), live + 1);  // the pointer array only
    }
    TestDev dev;
    Fonts fonts(dev, 1, {{1, good}});
    SetLastError(0);
    // The builder is called directly with the error cleared first, so the code read afterwards can
    // come only from this image.
    EXPECT_EQ(PCLBuildNtmFromPfm(dev.get(), shortImage.data(), (DWORD)shortImage.size(), 1), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    LONG live = PLAT_GlobalLiveBlocks();
    // Loading takes more than one allocation. Failing the second is the harder case, because the
    // block obtained by the first has to be given back before null is returned.
    for (int k = 1; k <= 2; k++) {
        PLAT_FailAllocAt(k);
        EXPECT_EQ(GetFont(dev.get(), 1), nullptr) << k;
        EXPECT_EQ(PLAT_GlobalLiveBlocks(), live) << k;
    }
    SetLastError(0);
    // Font 2 lies above the count of 1 and font 0 below the first number, so both are refused as
    // bad parameters and not as bad data.
    EXPECT_EQ(GetFont(dev.get(), 2), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetFont(dev.get(), 0), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

// ---- GDI's queries ----------------------------------------------------------------------------------

TEST(DeviceFontQueries, FacesOutsideTheCountFailWithInvalidParameter) {
    TestDev dev;
    Fonts fonts(dev, 2, {{1, BuildPfm(PfmSpec{})}, {2, BuildPfm(PfmSpec{})}});
    // The glyph set is built before the loop so that a null answer to QFT_GLYPHSET below is due to
    // the face number and not to an absent set.
    ASSERT_TRUE(ComputePCLGlyphSet());
    // These are the number just below the range, the one just above the count of 2, and the
    // largest value, which would slip through if the check were made after a signed conversion or
    // an addition that wraps.
    for (ULONG face : {0u, 3u, 0xFFFFFFFFu}) {
        // The id starts at 5 so that the 0 expected later proves the call wrote to it, even though
        // the query failed.
        ULONG_PTR id = 5;
        SetLastError(0);
        EXPECT_EQ(PDLQueryFont(dev.get(), 0, face, &id, dev.get()), nullptr);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
        EXPECT_EQ(id, 0u);
        SetLastError(0);
        EXPECT_EQ(PDLQueryFontTree(dev.get(), 0, face, QFT_GLYPHSET, &id, dev.get()), nullptr);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
        Font f(face, 0.0625f, 0.0625f);
        SetLastError(0);
        EXPECT_EQ(PDLQueryFontData(dev.get(), &f.fo, QFD_MAXEXTENTS, 0, nullptr, nullptr, 0, dev.get()), FD_ERROR);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
        HGLYPH hg = 65;
        USHORT w = 0;
        SetLastError(0);
        EXPECT_FALSE(PDLQueryAdvanceWidths(dev.get(), &f.fo, QAW_GETWIDTHS, &hg, &w, 1, dev.get()));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
        BYTE etm[52];
        SetLastError(0);
        EXPECT_EQ(PDLFontManagement(nullptr, &f.fo, GETEXTENDEDTEXTMETRICS, 0, nullptr, 52, etm, dev.get()), 0u);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    }
    ULONG_PTR id = 5;
    // The query hands out the device's own record and not a copy, so the pointer is valid only
    // until the device fonts are freed.
    EXPECT_EQ(PDLQueryFont(dev.get(), 0, 2, &id, dev.get()), fonts[2]->ifi);
    EXPECT_EQ(id, 0u);
    // Font trees: no kerning pairs, the shared glyph set, nothing else.
    SetLastError(0);
    // Null has two meanings here. For kerning pairs it says that there are none and the error
    // stays 0; for an unknown mode it is a failure and sets an error, so a caller has to look at
    // both.
    EXPECT_EQ(PDLQueryFontTree(dev.get(), 0, 1, QFT_KERNPAIRS, &id, dev.get()), nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(PDLQueryFontTree(dev.get(), 0, 1, QFT_GLYPHSET, &id, dev.get()), gpGlyphSet);
    EXPECT_EQ(PDLQueryFontTree(dev.get(), 0, 1, 1, &id, dev.get()), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // The glyph set is built once.
    FD_GLYPHSET* gs = gpGlyphSet;
    ASSERT_TRUE(ComputePCLGlyphSet());
    EXPECT_EQ(gpGlyphSet, gs);
    // Freeing also clears the global pointer, so a later ComputePCLGlyphSet builds a new set and
    // does not return a freed one.
    FreePCLGlyphSet();
    EXPECT_EQ(gpGlyphSet, nullptr);
}

// At 1/16 of a pixel per font unit, 28.4 device units equal font units.
TEST(DeviceFontQueries, GlyphDataAndMaximumExtents) {
    PfmSpec s;
    s.widths[65] = 600;
    s.widths[90] = 60000;
    TestDev dev;
    Fonts fonts(dev, 1, {{1, BuildPfm(s)}});
    Font f(1, 0.0625f, 0.0625f);

    GLYPHDATA gd;
    // The fill pattern makes a field that the query forgets to set show up as a wrong number and
    // not as a lucky zero.
    std::memset(&gd, 0x55, sizeof gd);
    EXPECT_EQ(PDLQueryFontData(dev.get(), &f.fo, QFD_GLYPHANDBITMAP, 65, &gd, nullptr, 0, dev.get()), 0);
    EXPECT_EQ(gd.hg, 65u);
    // Results are rounded to whole pixels first and then multiplied by 16 for the 28.4 format: 750
    // / 16 = 46.875 becomes 47, and 47 x 16 = 752. Scaling without the rounding would give 750.
    EXPECT_EQ(gd.fxInkTop, 752);      // 750 -> 47 pixels
    EXPECT_EQ(gd.fxInkBottom, -256);  // -250 -> -16 pixels
    EXPECT_EQ(gd.fxD, 608);           // 600 -> 38 pixels
    EXPECT_EQ(gd.fxAB, 608);
    EXPECT_EQ(gd.fxA, 0);
    EXPECT_EQ(gd.ptqD.x.HighPart, 608);
    EXPECT_EQ(gd.ptqD.x.LowPart, 0u);
    EXPECT_EQ(gd.ptqD.y.HighPart, 0);
    // The output record is optional; without it the call still checks the glyph and returns 0.
    EXPECT_EQ(PDLQueryFontData(dev.get(), &f.fo, QFD_GLYPHANDBITMAP, 65, nullptr, nullptr, 0, dev.get()), 0);
    // A wide glyph at a pixel per unit: the product of width and length
    // passes 32 bits.
    Font big(1, 1.0f, 1.0f);
    // 60000 does not fit a signed 16-bit number, so the width also has to be read from the table
    // as unsigned.
    ASSERT_EQ(PDLQueryFontData(dev.get(), &big.fo, QFD_GLYPHANDBITMAP, 90, &gd, nullptr, 0, dev.get()), 0);
    EXPECT_EQ(gd.fxD, 60000 * 16);
    EXPECT_EQ(gd.ptqD.x.HighPart, 60000 * 16);
    // A handle past the 257 widths reads nothing.
    for (HGLYPH bad : {257u, 0x10000u}) {
        SetLastError(0);
        EXPECT_EQ(PDLQueryFontData(dev.get(), &f.fo, QFD_GLYPHANDBITMAP, bad, &gd, nullptr, 0, dev.get()), FD_ERROR);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    }

    // Without a buffer the query returns the size it needs, 124 bytes, and writes nothing.
    EXPECT_EQ(PDLQueryFontData(dev.get(), &f.fo, QFD_MAXEXTENTS, 0, nullptr, nullptr, 0, dev.get()), 124);
    FD_DEVICEMETRICS m;
    std::memset(&m, 0x55, sizeof m);
    ASSERT_EQ(PDLQueryFontData(dev.get(), &f.fo, QFD_MAXEXTENTS, 0, nullptr, &m, sizeof m, dev.get()), 124);
    EXPECT_EQ(m.pteBase.x, 1.0f);
    EXPECT_EQ(m.pteBase.y, 0.0f);
    EXPECT_EQ(m.pteSide.x, 0.0f);
    EXPECT_EQ(m.pteSide.y, -1.0f);
    EXPECT_EQ(m.cxMax, 63u);  // 62.5 pixels
    EXPECT_EQ(m.lD, 0);
    EXPECT_EQ(m.fxMaxAscender, 752);
    // The descender is a positive distance here, whereas the ink bottom of a glyph above is -256
    // for the same font.
    EXPECT_EQ(m.fxMaxDescender, 256);
    EXPECT_EQ(m.ptlUnderline1.y, 6);  // 100 units below: 6.25 pixels
    // Device y grows downwards, so the strike-out line above the baseline is negative: 300 / 16 =
    // 18.75 becomes -19, while the underline below it is positive.
    EXPECT_EQ(m.ptlStrikeOut.y, -19);
    EXPECT_EQ(m.ptlULThickness.y, 3);
    // 40 / 16 = 2.5 is rounded up to 3; the underline's 50 / 16 = 3.125 is rounded down to the
    // same number.
    EXPECT_EQ(m.ptlSOThickness.y, 3);
    EXPECT_EQ(m.cyMax, 0u);
    EXPECT_EQ(m.lNonLinearExtLeading, 0);  // without glyph data
    EXPECT_EQ(m.lNonLinearIntLeading, 0);

    // A buffer smaller than the record is refused, not overrun.
    BYTE small[100];
    SetLastError(0);
    EXPECT_EQ(PDLQueryFontData(dev.get(), &f.fo, QFD_MAXEXTENTS, 0, nullptr, small, sizeof small, dev.get()), FD_ERROR);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(PDLQueryFontData(dev.get(), &f.fo, 2, 0, &gd, nullptr, 0, dev.get()), FD_ERROR);
    Font noXform(1, 1.0f, 1.0f);
    noXform.fo.pxo = nullptr;
    EXPECT_EQ(PDLQueryFontData(dev.get(), &noXform.fo, QFD_MAXEXTENTS, 0, nullptr, &m, sizeof m, dev.get()), FD_ERROR);
}

// The leading GDI adds between lines: E points by family and size, less
// the internal leading, in 28.4 units; none for a fixed-pitch font.
TEST(DeviceFontQueries, NonLinearLeadingByFamilyAndSize) {
    struct Case {
        BYTE pitchAndFamily;
        LONG pixels;  // em height
        // Points become pixels at 600 dpi and fractions are dropped: 2 points are 16 pixels, 3 are
        // 25 and 4 are 33. In the first row the em of 100 pixels has an internal leading of 10,
        // which leaves (16 - 10) x 16 = 96.
        LONG ext, intl;
    } cases[] = {
        {0x21, 100, (16 - 10) * 16, 10 * 16},  // swiss, 12 points: 2 points
        {0x21, 108, (25 - 10) * 16, 10 * 16},  // swiss, 13 points: 3 points
        {0x21, 117, (33 - 11) * 16, 11 * 16},  // swiss, 14 points: 4 points
        {0x11, 117, (16 - 11) * 16, 11 * 16},  // roman: 2 points
        {0x51, 117, (16 - 11) * 16, 11 * 16},  // decorative has the roman bit
        {0x41, 200, (33 - 20) * 16, 20 * 16},  // script, 24 points: 24 x 0.196 = 4 points
        {0x11, 200, 0, 20 * 16},               // 16 - 20: negative, so none
        {0x30, 117, 0, 0},                     // fixed pitch
    };
    for (const Case& c : cases) {
        PfmSpec s;
        s.pitchAndFamily = c.pitchAndFamily;
        s.ascent = 100;  // internal leading: a tenth of the em
        s.descent = 0;
        TestDev dev;
        Fonts fonts(dev, 1, {{1, BuildPfm(s)}});
        // The em is 1000 units, so this scale makes it exactly the given number of pixels high;
        // 117 pixels are 14.04 points and count as 14.
        const FLOAT scale = (FLOAT)c.pixels / 1000.0f;
        Font f(1, scale, scale);
        GLYPHDATA gd = {};
        FD_DEVICEMETRICS m = {};
        ASSERT_EQ(PDLQueryFontData(dev.get(), &f.fo, QFD_MAXEXTENTS, 0, &gd, &m, sizeof m, dev.get()), 124);
        EXPECT_EQ(m.lNonLinearExtLeading, c.ext) << (int)c.pitchAndFamily << " " << c.pixels;
        EXPECT_EQ(m.lNonLinearIntLeading, c.intl) << (int)c.pitchAndFamily << " " << c.pixels;
        // A fixed-pitch font reports its one advance in lD. For a variable-pitch font the field is
        // 0, as the test above expects.
        if (c.pitchAndFamily == 0x30) {
            EXPECT_EQ(m.lD, (LONG)m.cxMax);
        }
    }
}

TEST(DeviceFontQueries, AdvanceWidthsIn28Point4Units) {
    PfmSpec s;
    s.widths[65] = 600;
    TestDev dev;
    Fonts fonts(dev, 1, {{1, BuildPfm(s)}});
    Font f(1, 0.0625f, 0.0625f);
    // 256 is the last valid handle, the extra entry of the table; it is measured like the others
    // although it belongs to no character code.
    HGLYPH glyphs[3] = {65, 66, 256};
    USHORT widths[3] = {};
    ASSERT_TRUE(PDLQueryAdvanceWidths(dev.get(), &f.fo, QAW_GETWIDTHS, glyphs, widths, 3, dev.get()));
    EXPECT_EQ(widths[0], 608);  // 37.5 pixels -> 38
    EXPECT_EQ(widths[1], 496);  // 31.25 pixels -> 31
    EXPECT_EQ(widths[2], 496);
    ASSERT_TRUE(PDLQueryAdvanceWidths(dev.get(), &f.fo, QAW_GETEASYWIDTHS, glyphs, widths, 1, dev.get()));
    SetLastError(0);
    EXPECT_FALSE(PDLQueryAdvanceWidths(dev.get(), &f.fo, 2, glyphs, widths, 1, dev.get()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // A count of zero succeeds even with null arrays, but a null glyph array with a count of 1 is
    // refused, as the last check of this test shows.
    EXPECT_TRUE(PDLQueryAdvanceWidths(dev.get(), &f.fo, QAW_GETWIDTHS, nullptr, nullptr, 0, dev.get()));
    // A glyph outside the width table is refused, not read.
    HGLYPH bad[2] = {65, 257};
    SetLastError(0);
    EXPECT_FALSE(PDLQueryAdvanceWidths(dev.get(), &f.fo, QAW_GETWIDTHS, bad, widths, 2, dev.get()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(PDLQueryAdvanceWidths(dev.get(), &f.fo, QAW_GETWIDTHS, nullptr, widths, 1, dev.get()));
}

TEST(DeviceFontQueries, FontManagementEscapesCheckTheirBuffers) {
    TestDev dev;
    Fonts fonts(dev, 1, {{1, BuildPfm(PfmSpec{})}});
    Font f(1, 1.0f, 1.0f);
    struct Case {
        const char* what;
        ULONG mode, cjIn;
        DWORD in;
        bool nullIn;
        ULONG cjOut;
        bool nullOut;
        // An escape that is not supported returns 0 with no error, while a bad buffer returns 0
        // and sets one. Support is reported for 8, the query itself, and for 256, the extended
        // text metrics.
        ULONG result;
        DWORD error;
    } cases[] = {
        {"query 8", QUERYESCSUPPORT, 4, 8, false, 0, true, 1, 0},
        {"query 256", QUERYESCSUPPORT, 4, 256, false, 0, true, 1, 0},
        {"query 7", QUERYESCSUPPORT, 4, 7, false, 0, true, 0, 0},
        {"query, short input", QUERYESCSUPPORT, 2, 256, false, 0, true, 0, ERROR_INVALID_PARAMETER},
        {"query, no input", QUERYESCSUPPORT, 4, 0, true, 0, true, 0, ERROR_INVALID_PARAMETER},
        {"metrics", GETEXTENDEDTEXTMETRICS, 0, 0, true, 52, false, 1, 0},
        {"metrics, 51 bytes", GETEXTENDEDTEXTMETRICS, 0, 0, true, 51, false, 0, ERROR_INSUFFICIENT_BUFFER},
        {"metrics, no output", GETEXTENDEDTEXTMETRICS, 0, 0, true, 52, true, 0, ERROR_INSUFFICIENT_BUFFER},
        {"other mode", 257, 0, 0, true, 52, false, 0, 0},
    };
    for (const Case& c : cases) {
        // The buffer is 8 bytes longer than the record and filled with 0xEE, so a write past byte
        // 51 or a partial write on failure can be seen.
        BYTE out[60];
        std::memset(out, 0xEE, sizeof out);
        DWORD in = c.in;
        SetLastError(0);
        EXPECT_EQ(PDLFontManagement(nullptr, &f.fo, c.mode, c.cjIn, c.nullIn ? nullptr : &in, c.cjOut,
                                    c.nullOut ? nullptr : out, dev.get()),
                  c.result)
            << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        if (c.mode == GETEXTENDEDTEXTMETRICS && c.result) {
            EXPECT_EQ(std::memcmp(out, fonts[1]->etm, 52), 0);
            EXPECT_EQ(out[52], 0xEE);  // nothing past the record
        } else if (c.mode == GETEXTENDEDTEXTMETRICS) {
            EXPECT_EQ(out[0], 0xEE) << c.what;
        }
    }
    BYTE out[52];
    SetLastError(0);
    // The device comes from the last argument; the first is null in each call here. With no device
    // there is no font to look up, so the metrics request fails even though its buffer is good.
    EXPECT_EQ(PDLFontManagement(nullptr, &f.fo, GETEXTENDEDTEXTMETRICS, 0, nullptr, 52, out, nullptr), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

// ---- selection in the stream -------------------------------------------------------------------------

TEST(DeviceFontSelection, SymbolSetsOfTheFonts) {
    struct Case {
        LONG font;
        // The value combines the two parts as number x 32 + letter - 64. For 19 and "M" that is
        // 608 + 77 - 64 = 621, and for 579 and "L" it is 18528 + 12 = 18540.
        WORD value, number;
        const char* letter;
    } cases[] = {
        {40, 621, 19, "M"}, {75, 621, 19, "M"}, {45, 18540, 579, "L"}, {76, 460, 14, "L"},
        {1, 629, 19, "U"},  {9, 629, 19, "U"},  {36, 629, 19, "U"},    {80, 629, 19, "U"},
    };
    for (const Case& c : cases) {
        WORD number = 0;
        // Two bytes are needed, one for the letter and one for the terminator. Both start as '?'
        // so that a missing terminator is noticed.
        char letter[2] = {'?', '?'};
        EXPECT_EQ(PCLGetSymbolSet(c.font, &number, letter), c.value) << c.font;
        EXPECT_EQ(number, c.number) << c.font;
        EXPECT_STREQ(letter, c.letter) << c.font;
    }
    EXPECT_EQ(PCLGetSymbolSet(9, nullptr, nullptr), 629);
}

TEST(DeviceFontSelection, SetFontWithNameSizeAndSymbolSet) {
    TestDev dev;
    // Only the count is set and no images are loaded: selecting a font goes by its number and name
    // and does not need the metrics.
    dev->devFontCount = 45;
    dev->devSymbolSet = PCLGetSymbolSet(9, nullptr, nullptr);
    ASSERT_EQ(PCLSetDeviceFont(dev.get(), 1200, 9, nullptr), 1);
    // The name is padded with blanks to 16 characters. The bytes 00 00 C8 42 are the float 100.0,
    // since 12 points at 600 dpi are 100 pixels, and 75 02 is 629, the symbol set stored in the
    // device just before.
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xC8, 0xC0, 0x10, 'C',  'o',  'u',  'r',  'i',  'e',  'r',  ' ',  ' ',
                                      ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  0xF8, 0xA8, 0xC5, 0x00, 0x00,
                                      0xC8, 0x42, 0xF8, 0xA6, 0xC1, 0x75, 0x02, 0xF8, 0xAA, 0x6F})));
    EXPECT_EQ(dev->fontSize, 1200);

    // Numbers outside 1..count are refused and send nothing.
    for (LONG bad : {0L, -1L, 46L, 81L}) {
        EXPECT_EQ(PCLSetDeviceFont(dev.get(), 1000, bad, nullptr), 0) << bad;
        EXPECT_EQ(dev.take(), "") << bad;
        // A refused font leaves the state alone, so the size is still the 1200 of the last
        // selection and not the 1000 asked for.
        EXPECT_EQ(dev->fontSize, 1200);
    }
}

TEST(DeviceFontSelection, CharactersToDeviceBytes) {
    STROBJ ansi = {};
    STROBJ other = {};
    // For this string object the result is the default byte whatever the character, even for 0x41;
    // the loop at the end checks it for each case.
    other.dwCodePage = 1252;
    // The table itself: its 32 characters are the bytes 0x80 to 0x9F.
    const WCHAR table[32] = {0x80,   0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021, 0x2C6,  0x2030, 0x160,
                             0x2039, 0x152,  0x8D,   0x8E,   0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                             0x2013, 0x2014, 0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x9E,   0x178};
    for (int i = 0; i < 32; i++) {
        EXPECT_EQ(CP1252Table[i], table[i]) << i;
        // Looking a table character up gives back its position plus 0x80. For example 0x201A at
        // index 2 becomes 0x82.
        EXPECT_EQ(ValidateDeviceChar(&ansi, table[i], 0x3F), 0x80 + i) << i;
    }
    struct Case {
        WCHAR ch;
        // The default differs from the expected byte where a character is found, so the two
        // outcomes can be told apart. 0x8A falls back to the default because its slot in the table
        // holds 0x160, and 0x20AC because no slot holds it.
        BYTE def, want;
    } cases[] = {
        {0x41, 0x3F, 0x41}, {0x00, 0x3F, 0x00},  {0x7F, 0x3F, 0x7F},   {0xA0, 0x3F, 0xA0},
        {0xE9, 0x3F, 0xE9}, {0xFF, 0x3F, 0xFF},  {0x2022, 0x3F, 0x95}, {0x20AC, 0x80, 0x80},
        {0x8A, 0x3F, 0x3F}, {0x100, 0x3F, 0x3F}, {0x17D, 0x8E, 0x8E},  {0x2122, 0x3F, 0x99},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValidateDeviceChar(&ansi, c.ch, c.def), c.want) << std::hex << (int)c.ch;
        EXPECT_EQ(ValidateDeviceChar(&other, c.ch, c.def), c.def) << std::hex << (int)c.ch;
    }
}

TEST(DeviceFontSelection, AdvancesFromTheWidthTable) {
    PfmSpec s;
    s.masterUnits = 2048;
    s.widths[65] = 1000;
    s.widths[66] = 3072;
    const std::vector<BYTE> image = BuildPfm(s);
    TestDev dev;
    // Both numbers share one image, so a difference between their advances comes from the font
    // number alone. The slots between them stay empty, which the lookup of font 2 below uses.
    Fonts fonts(dev, 36, {{1, image}, {36, image}});
    Font arial(36, 1.0f, 1.0f), other(1, 1.0f, 1.0f);
    struct Case {
        Font* font;
        HGLYPH glyph;
        // Sizes are in hundredths of a point. For glyph 66, one and a half ems wide, 1040 is 86.67
        // pixels: Arial takes 87 and gets (261 + 1) / 2 = 131, while the other font keeps the
        // fraction and gets (260 + 1) / 2 = 130.
        LONG size, want;
    } cases[] = {
        {&arial, 65, 1000, 41},   // 83 pixels: ((1000 x 83 x 2 / 2048 + 1) / 2) x 12 = 492
        {&other, 65, 1000, 41},   // ((1000 x 2000 / (2048 x 12) + 1) / 2) x 12 = 492
        {&arial, 66, 1040, 131},  // the Arial size rounds to 87 pixels first
        {&other, 66, 1040, 130},  // 86.67 pixels
        {&arial, 257, 1000, 0},   // outside the width table
        {&arial, 999, 1000, 0},   // far outside it
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDeviceFontAdvanceWidth(dev.get(), &c.font->fo, c.glyph, c.size), c.want)
            << c.font->fo.iFace << " " << c.glyph << " " << c.size;
    Font missing(2, 1.0f, 1.0f);
    // A font that is not loaded, a null font object and a size of 0 all give an advance of 0, so
    // the caller cannot tell these apart from a glyph outside the table.
    EXPECT_EQ(GetDeviceFontAdvanceWidth(dev.get(), &missing.fo, 65, 1000), 0);
    EXPECT_EQ(GetDeviceFontAdvanceWidth(dev.get(), nullptr, 65, 1000), 0);
    EXPECT_EQ(GetDeviceFontAdvanceWidth(dev.get(), &arial.fo, 65, 0), 0);
}

// ---- the library's resources --------------------------------------------------------------------------

// The graphics library's entry point registers the 80 resources under its
// module handle.
class ResidentFonts : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = PLAT_NewHandle();
        DllEntryPoint(module_, DLL_PROCESS_ATTACH, nullptr);
    }
    // AllEightyLoadWithTheirFaces detaches once itself, so the entry point gets a second detach
    // here and has to accept it.
    void TearDown() override { DllEntryPoint(module_, DLL_PROCESS_DETACH, nullptr); }

    // Loads fonts 1..count into the device as enabling it does.
    bool Load(TestDev& dev, DWORD count) {
        // Fonts are looked up as resources of the device's module, so it must be the handle the
        // entry point recorded, or no font would be found.
        dev->hModule = ghmodDrv;
        dev->devFontCount = count;
        dev->devFonts = GlobalAlloc(GHND, (count ? count : 1) * sizeof(DEVFONT*));
        // The slots start at zero, so when a load fails and the loop stops, the remaining ones are
        // null. The caller frees what was loaded with FreeDeviceFontMem.
        auto** slots = static_cast<DEVFONT**>(GlobalLock(dev->devFonts));
        for (DWORD n = 1; n <= count; n++)
            if (!(slots[n - 1] = GetFont(dev.get(), n))) return false;
        return true;
    }
    HMODULE module_ = 0;
};

TEST_F(ResidentFonts, AllEightyLoadWithTheirFaces) {
    EXPECT_EQ(ghmodDrv, module_);
    TestDev dev;
    ASSERT_TRUE(Load(dev, 80));
    for (ULONG n = 1; n <= 80; n++) {
        DEVFONT* df = DevFontOf(dev.get(), n);
        ASSERT_NE(df, nullptr) << n;
        const IFIMETRICS* ifi = df->ifi;
        // The name in the record must come from the table entry for the font's number; as the
        // table starts at 0, font 1 is compared with entry 0.
        EXPECT_EQ(PLAT_Narrow(WideAt(ifi, ifi->dpwszFaceName).c_str()), DeviceFaceNames[n - 1]) << n;
        EXPECT_EQ(PLAT_Narrow(WideAt(ifi, ifi->dpwszStyleName).c_str()), Styles[n - 1]) << n;
        // Every image names a family of the alias table.
        EXPECT_NE(ifi->flInfo & FM_INFO_FAMILY_EQUIV, 0u) << n;
        EXPECT_TRUE(ifi->fwdUnitsPerEm == 1000 || ifi->fwdUnitsPerEm == 2048) << n;
        EXPECT_EQ(ifi->chFirstChar, 0) << n;
        EXPECT_EQ(ifi->chLastChar, 255) << n;
        EXPECT_GT(ifi->fwdWinAscender, 0) << n;
        EXPECT_GT(ifi->fwdAveCharWidth, 0) << n;
        // The fixed-pitch faces are 9 to 12, 28 to 30 and 77 to 80. A change in the order of the
        // fonts has to be carried over to these ranges and to the symbol fonts 40, 45, 75 and 76
        // below.
        const bool fixed = (n >= 9 && n <= 12) || (n >= 28 && n <= 30) || n >= 77;
        EXPECT_EQ((ifi->flInfo & FM_INFO_CONSTANT_WIDTH) != 0, fixed) << n;
        const bool symbol = n == 40 || n == 45 || n == 75 || n == 76;
        EXPECT_EQ(ifi->jWinCharSet, symbol ? 2 : 0) << n;
    }
    // Metric-compatible stand-ins give the widths of the faces they stand for.
    auto width = [&](ULONG n, BYTE code) {
        // The width is put together from two bytes, low byte first, because a word in the image
        // need not lie on an even address.
        const BYTE* p = DevFontOf(dev.get(), n)->pfm + PFM_WIDTHS + 2 * code;
        return p[0] | (p[1] << 8);
    };
    EXPECT_EQ(width(9, 'A'), 600);    // Courier, 1000 units
    EXPECT_EQ(width(36, 'A'), 1366);  // Arial, 2048 units
    EXPECT_EQ(width(41, 'A'), 1479);  // Times New Roman, 2048 units
    EXPECT_EQ(width(46, 'A'), 667);   // Helvetica
    EXPECT_EQ(width(70, 'A'), 722);   // Times
    // The symbol faces are measured by their symbol codes: 'a' is alpha,
    // 0xC5 circle-plus; the widest glyph is at least as wide as the average.
    auto word = [&](ULONG n, size_t at) {
        const BYTE* p = DevFontOf(dev.get(), n)->pfm + at;
        return p[0] | (p[1] << 8);
    };
    for (ULONG n : {40u, 75u}) {
        EXPECT_EQ(width(n, 'a'), 631) << n;
        EXPECT_EQ(width(n, 0xC5), 768) << n;
        EXPECT_GE(word(n, 93), word(n, 91)) << n;  // dfMaxWidth, dfAvgWidth
    }
    // The fonts are released before the detach that follows, while the resources they were loaded
    // from are still registered.
    FreeDeviceFontMem(dev.get());

    DllEntryPoint(module_, DLL_PROCESS_DETACH, nullptr);
    // After the detach the module's resources can no longer be found, which shows that the
    // registration was withdrawn.
    EXPECT_EQ(FindResourceW(module_, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(PFM_RESOURCE_TYPE)), 0u);
}

// A configuration from a printer description without "NumPrinterFonts:"
// counts the compiler's default of 45 printer fonts.
BOOL WINAPI DefaultConfiguration(DRVDEVMODE* pdm, DWORD) {
    // The handle is locked only while the fields are filled in, then stored in the device mode,
    // which is how the cache's caller receives the configuration.
    HGLOBAL h = DDIStartup(0);
    auto* cfg = static_cast<CFGINFO*>(GlobalLock(h));
    cfg->version = CFG_VERSION;
    cfg->custPaperIndex = cfg->custAliasIndex = -1;
    cfg->romFontCount = 45;
    const char product[] = "Font Test";
    SECTINFO& s = cfg->sections[SECT_PRODUCT];
    s.count = 1;
    // The size includes the terminator, so the nine characters of the product name take 10 bytes;
    // with a single entry the entry size and the total size are the same.
    s.entrySize = s.totalSize = sizeof product;
    s.hSection = GlobalAlloc(GHND, sizeof product);
    std::memcpy(GlobalLock(s.hSection), product, sizeof product);
    GlobalUnlock(s.hSection);
    GlobalUnlock(h);
    pdm->hCfgInfo = h;
    return TRUE;
}

TEST_F(ResidentFonts, EveryFaceTheDefaultConfigurationCountsIsOffered) {
    ModelCache_SetLoader(DefaultConfiguration);
    for (BYTE mapping : {FONTMAP_AUTOMATCHROM, FONTMAP_FORCEHOST, FONTMAP_SUPPRESS}) {
        TestDev dev;
        dev.dm()->fontMapping = mapping;
        // Forcing host fonts gives a count of 0 without asking the configuration. For the other
        // two mappings CfgGetROMFontCount decides: 45 for the automatic one and 0 when fonts are
        // suppressed.
        const DWORD count = mapping == FONTMAP_FORCEHOST ? 0 : CfgGetROMFontCount(dev.dm());
        EXPECT_EQ(count, mapping == FONTMAP_AUTOMATCHROM ? 45u : 0u) << (int)mapping;
        ASSERT_TRUE(Load(dev, count));
        for (ULONG face = 1; face <= count; face++) {
            // The id pointer may be null; GlyphData and face queries above pass one only where
            // they check it.
            const IFIMETRICS* ifi = PDLQueryFont(dev.get(), 0, face, nullptr, dev.get());
            ASSERT_NE(ifi, nullptr) << face;
            EXPECT_EQ(PLAT_Narrow(WideAt(ifi, ifi->dpwszFaceName).c_str()), DeviceFaceNames[face - 1]);
        }
        SetLastError(0);
        // The first number past the count is refused. With a count of 0 this is face 1, so a
        // mapping that offers no device fonts does not let a single face through.
        EXPECT_EQ(PDLQueryFont(dev.get(), 0, count + 1, nullptr, dev.get()), nullptr);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
        FreeDeviceFontMem(dev.get());
        // The configuration is dropped after each mapping, so the next round asks the loader for a
        // fresh one and does not depend on the order of the mappings.
        DiscardDeviceInfo(dev.dm());
    }
    // The loader is global, so it is reset and the cache emptied here; otherwise later tests would
    // be given this made-up configuration.
    ModelCache_SetLoader(nullptr);
    ModelCache_Shutdown();
}

}  // namespace
