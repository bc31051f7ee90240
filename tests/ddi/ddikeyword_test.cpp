// Keyword queries: counts, defaults, option strings and translations of the
// list items, on the sample printer as compiled and on a configuration
// built by hand.
#include <gtest/gtest.h>

#include <string>

#include "ddifixture.h"

using namespace dditest;

namespace {

class KeywordTest : public DdiTest {};

std::u16string Option(DRVDEVMODE* d, DWORD item, LONG option, bool translation, int capacity = 64) {
    WCHAR buf[64] = {0};
    int count = capacity;
    BOOL ok = translation ? DDIGetKeywordOptionTranslation(d, item, option, buf, &count)
                          : DDIGetKeywordOptionString(d, item, option, buf, &count);
    return ok ? Str(buf) : u"<failed>";
}

}  // namespace

TEST_F(KeywordTest, SampleLists) {
    ASSERT_TRUE(InstallSample(u"Sample Printer"));
    Printer prn(u"Sample Printer");
    Rec r(ENV_MakePrinterDefaults(prn.h));
    ASSERT_NE(r.p, nullptr);
    struct Case {
        DWORD item;
        LONG count, defaultOption;
        LONG option;
        const char16_t* name;
        const char16_t* translation;
    } cases[] = {
        {20, 2, 0, 1, u"1200x600dpi", u"1200 x 600 dpi"},
        {18, 4, 0, 3, u"Manual", u"Manual Feed"},
        {19, 2, 0, 1, u"Lower", u"Face Up"},
        {17, 3, 0, 1, u"Heavy", u"Heavy Paper"},
        {180, 2, 0, 1, u"Smooth", u"Smooth Halftone"},
        {172, 2, 0, 1, u"Gray", u"Grayscale"},
        {189, 2, 0, 0, u"sRGB", u"Standard RGB"},
        {47, 2, 0, 1, u"Bitmap", u"Bitmap"},
        {114, 2, 0, 1, u"ForceHost", u"Download as Soft Fonts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(DDIGetKeywordNumOptions(r.p, c.item), c.count);
        EXPECT_EQ(DDIGetKeywordDefaultOption(r.p, c.item), c.defaultOption);
        EXPECT_EQ(Option(r.p, c.item, c.option, false), c.name);
        EXPECT_EQ(Option(r.p, c.item, c.option, true), c.translation);
        EXPECT_EQ(Option(r.p, c.item, c.count, false), u"<failed>");
        EXPECT_EQ(Option(r.p, c.item, -1, true), u"<failed>");
    }
    // Section 35 counts the mono halftones (two and the custom matrix).
    EXPECT_EQ(DDIGetKeywordNumOptions(r.p, 110), 3);
    EXPECT_EQ(DDIGetKeywordNumOptions(r.p, 11), -1);
    EXPECT_EQ(DDIGetKeywordDefaultOption(r.p, 11), -1);
    int count = 64;
    WCHAR buf[64];
    EXPECT_FALSE(DDIGetKeywordOptionString(r.p, 11, 0, buf, &count));
    EXPECT_FALSE(DDIGetKeywordOptionString(r.p, 20, 0, buf, nullptr));
}

// The buffer protocol and the translation's fallback to the internal name,
// which colour maps and colour spaces do not have.
TEST_F(KeywordTest, BufferProtocolAndFallback) {
    Rec r;
    ModelConfig m;
    FillModel(m);
    ASSERT_TRUE(Attach(r, m));
    int count = 0;
    EXPECT_TRUE(DDIGetKeywordOptionTranslation(r.p, 10, 3, nullptr, &count));
    EXPECT_EQ(count, 7);
    WCHAR buf[8];
    count = 4;
    EXPECT_TRUE(DDIGetKeywordOptionTranslation(r.p, 10, 3, buf, &count));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(Str(buf), u"Ban");
    count = 0;
    EXPECT_FALSE(DDIGetKeywordOptionString(r.p, 10, 0, buf, &count));
    EXPECT_EQ(Option(r.p, 114, 1, true), u"ForceHost");  // empty display name
    EXPECT_EQ(Option(r.p, 173, 1, true), u"<failed>");   // colour maps: no fallback
    EXPECT_EQ(Option(r.p, 173, 1, false), u"Gray");
    EXPECT_EQ(Option(r.p, 110, 1, true), u"Coarse");
    EXPECT_EQ(Option(r.p, 110, 2, false), u"<failed>");  // counted, but no name
    EXPECT_EQ(DDIGetKeywordDefaultOption(r.p, 110), 2);
    EXPECT_EQ(DDIGetKeywordDefaultOption(r.p, 189), 1);
    EXPECT_EQ(DDIGetKeywordNumOptions(r.p, 182), 2);
}
