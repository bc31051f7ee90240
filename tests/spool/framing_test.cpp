// The PCL XL session and page framing: session start, media selection,
// page modes, page set-up, copies and the session end.
#include "spoolfix.h"

using namespace spltest;

namespace {

using Framing = SpoolOut;

// Value-initialised, so the fields not passed in, paperWidth and paperLength among them, are zero
// until a test sets them.
PAPERSELINFO Selection(LONG paperId, LONG index, LONG orientation, LONG duplex, LONG tray, LONG bin) {
    PAPERSELINFO p{};
    p.paperId = paperId;
    p.paperIndex = index;
    p.orientation = orientation;
    p.duplex = duplex;
    p.inputTray = tray;
    p.outputBin = bin;
    return p;
}

TEST_F(Framing, DocumentHeaderEntersPclXlAndStartsTheSession) {
    SplJob j;
    j.dm->dm.dmCopies = 3;
    PDL_WriteDocHeader(j.umpd);
    std::string out = j.out();
    const std::string head = "@PJL ENTER LANGUAGE=PCLXL\n) HP-PCL XL;2;1;";
    // Just the two ends of the header are pinned, this prefix and the session bytes below, so what
    // lies between them may vary.
    ASSERT_EQ(out.compare(0, head.size(), head), 0) << out;
    // UnitsPerMeasure uint16 xy 600 600, Measure 0 (inch), ErrorReport 3,
    // BeginSession; SourceType 0, DataOrg 1, OpenDataSource.
    const std::string session("\xD1\x58\x02\x58\x02\xF8\x89\xC0\x00\xF8\x86\xC0\x03\xF8\x8F\x41"
                              "\xC0\x00\xF8\x88\xC0\x01\xF8\x82\x48",
                              25);
    // On shorter output the subtraction below would wrap and substr would throw.
    ASSERT_GE(out.size(), session.size());
    EXPECT_EQ(out.substr(out.size() - session.size()), session);
    EXPECT_EQ(j.umpd->pageCopies, 3);
    j.dm->dm.dmCollate = 1;
    PDL_WriteDocHeader(j.umpd);
    // The same 3 copies now give 1 per page, because collated copies cannot come from repeating
    // single pages.
    EXPECT_EQ(j.umpd->pageCopies, 1);
}

// All three pages go through one job, since the tray is left out by comparison with what lastPSI
// kept from the page before.
TEST_F(Framing, NamedAndCustomMediaAndTheTrayOnlyOnAChange) {
    SplJob j;
    PAPERSELINFO a4 = Selection(9, 0, 1, 1, 7, 5);
    PDL_SendPageHeader(j.umpd, &a4);
    PDL_SendPageFooter(j.umpd, 1);
    PAPERSELINFO again = a4;
    PDL_SendPageHeader(j.umpd, &again);
    PDL_SendPageFooter(j.umpd, 1);
    // The tray stays 7 while paper and bin change, which shows that a new paper size alone does
    // not bring MediaSource back.
    PAPERSELINFO custom = Selection(256, 2, 1, 1, 7, 6);
    custom.paperWidth = 2100;
    custom.paperLength = 2970;
    PDL_SendPageHeader(j.umpd, &custom);
    // The second argument is true here because the stream starts at a page, with no session header
    // before it.
    XLStream s = XL_Parse(j.out(), true);
    EXPECT_TRUE(s.errors.empty());
    std::vector<const XLItem*> ops = s.operators();
    ASSERT_EQ(s.opNames(), "BeginPage EndPage BeginPage EndPage BeginPage");
    const XLItem& first = *ops[0];
    ASSERT_TRUE(first.attr(XLA_MediaSize));
    EXPECT_EQ(first.attr(XLA_MediaSize)->value.bytes, "A4");
    EXPECT_EQ(first.num(XLA_MediaSource), 7);
    EXPECT_EQ(first.num(XLA_MediaDestination), 5);
    EXPECT_EQ(first.num(XLA_SimplexPageMode), 0);
    EXPECT_EQ(first.attr(XLA_DuplexPageMode), nullptr);
    const XLItem& second = *ops[2];
    EXPECT_EQ(second.attr(XLA_MediaSource), nullptr);
    // Unlike the tray, the bin is written again even though it has not changed.
    EXPECT_EQ(second.num(XLA_MediaDestination), 5);
    const XLItem& third = *ops[4];
    EXPECT_EQ(third.attr(XLA_MediaSize), nullptr);
    ASSERT_TRUE(third.attr(XLA_CustomMediaSize));
    EXPECT_EQ(third.attr(XLA_CustomMediaSize)->value.v, (std::vector<double>{2100, 2970}));
    EXPECT_EQ(third.num(XLA_CustomMediaSizeUnits), 2);
    EXPECT_EQ(third.attr(XLA_MediaSource), nullptr);
    EXPECT_EQ(third.num(XLA_MediaDestination), 6);
    // The record now holds the third page, with length (2) before width (3), the reverse of the
    // order in CustomMediaSize.
    EXPECT_EQ(j.umpd->lastPSI[0], 256);
    EXPECT_EQ(j.umpd->lastPSI[2], 2970);
    EXPECT_EQ(j.umpd->lastPSI[3], 2100);
    EXPECT_EQ(j.umpd->lastPSI[17], 7);
    EXPECT_EQ(j.umpd->lastPSI[18], 6);
}

// The binding edge is fixed to the sheet, so the duplex mode depends on orientation too: duplex 2
// gives mode 1 in portrait but 0 in landscape, and duplex 3 the opposite. Values outside 1 to 3,
// here 0 and 7, fall back to simplex.
TEST_F(Framing, OrientationAndPageModes) {
    struct Case {
        LONG orientation, duplex;
        BYTE orientFlags, outputFlags;
        int pdlOrientation;
        int simplex, duplexMode;  // -1: attribute absent
    } cases[] = {
        {1, 1, 0, 0, 0, 0, -1},
        {2, 1, 0, 0, 1, 0, -1},
        {1, 2, 0, 0, 0, -1, 1},
        {2, 2, 0, 0, 1, -1, 0},
        {1, 3, 0, 0, 0, -1, 0},
        {2, 3, 0, 0, 1, -1, 1},
        {1, 1, 0x1, 0, 2, 0, -1},
        {2, 1, 0, 0x8, 3, 0, -1},
        // Rotated reverse landscape becomes landscape.
        {2, 1, 0x1, 0x8, 1, 0, -1},
        {1, 0, 0, 0, 0, 0, -1},
        {1, 7, 0, 0, 0, 0, -1},
    };
    SplJob j;
    for (const Case& c : cases) {
        // The job is shared by the cases and its output keeps growing, so each case parses just
        // the bytes after its own mark. Both flag bytes are set afresh for the same reason.
        size_t mark = j.out().size();
        j.dm->orientFlags = c.orientFlags;
        j.dm->outputFlags = c.outputFlags;
        PAPERSELINFO p = Selection(9, 0, c.orientation, c.duplex, 7, 5);
        PDL_SendPageHeader(j.umpd, &p);
        XLStream s = XL_Parse(j.since(mark), true);
        ASSERT_EQ(s.opNames(), "BeginPage");
        const XLItem& bp = *s.operators()[0];
        EXPECT_EQ(bp.num(XLA_Orientation), c.pdlOrientation) << c.orientation << " " << c.duplex;
        // num() returns -1 for a missing attribute, so this also checks that the simplex and
        // duplex modes exclude each other.
        EXPECT_EQ(bp.num(XLA_SimplexPageMode), c.simplex) << c.orientation << " " << c.duplex;
        EXPECT_EQ(bp.num(XLA_DuplexPageMode), c.duplexMode) << c.orientation << " " << c.duplex;
    }
}

TEST_F(Framing, EndPageCarriesTheCopies) {
    SplJob j;
    PDL_SendPageFooter(j.umpd, 3);
    // The count is a little-endian uint16, 03 00. The explicit length 6 keeps its zero byte from
    // cutting the string short.
    EXPECT_EQ(j.out(), std::string("\xC1\x03\x00\xF8\x31\x44", 6));
}

TEST_F(Framing, DocumentFooterEndsWithTheUniversalExit) {
    SplJob j;
    PDL_WriteDocFooter(j.umpd);
    EXPECT_EQ(j.out(), "\x49\x42\x1B%-12345X");
    // out() accumulates, so the unchanged string means FALSE wrote nothing, while TRUE below adds
    // one more exit sequence.
    PDL_WriteJobFooter(j.umpd, FALSE);
    EXPECT_EQ(j.out(), "\x49\x42\x1B%-12345X");
    PDL_WriteJobFooter(j.umpd, TRUE);
    EXPECT_EQ(j.out(), "\x49\x42\x1B%-12345X\x1B%-12345X");
}

TEST_F(Framing, PageSetUpWithoutNupAndNoUnmatchedPopGS) {
    SplJob j;
    // Written in place through the job's own paperFormat, where the page set-up below finds the
    // margins.
    PAPERFORMAT* f = reinterpret_cast<PAPERFORMAT*>(j.umpd->paperFormat);
    f->leftMargin = 120;
    f->topMargin = 360;
    EXPECT_TRUE(PDL_WriteSubPageHeader(j.umpd));
    EXPECT_TRUE(PDL_WriteSubPageFooter(j.umpd));
    XLStream s = XL_Parse(j.out(), true);
    ASSERT_EQ(s.opNames(), "SetPageOrigin SetPageScale SetPageRotation");
    std::vector<const XLItem*> ops = s.operators();
    // Margins are scaled by 5/6 into session units of 600 per inch: 120 becomes 100 and 360
    // becomes 300.
    EXPECT_EQ(ops[0]->attr(XLA_PageOrigin)->value.v, (std::vector<double>{100, 300}));
    EXPECT_EQ(ops[1]->attr(XLA_PageScale)->value.v, (std::vector<double>{1.0, 1.0}));
    EXPECT_EQ(ops[2]->num(XLA_PageAngle), 0);
    // No PushGS was written, so the footer must write no PopGS and the depth must not drop below
    // zero.
    EXPECT_EQ(j.umpd->gsDepth, 0);
}

}  // namespace
