// The frame and drop shadow of N-up subpages, as PCL XL operators.
#include <string>
#include <vector>

#include "layoutfixture.h"
#include "xlreader.h"

namespace {

using NupFrame = LayoutTest;

struct Box {
    double l, t, r, b;
};

std::vector<Box> Rectangles(const XLStream& s) {
    std::vector<Box> out;
    for (const XLItem* op : s.operators()) {
        if (op->op != XLOP_Rectangle) continue;
        const XLAttr* a = op->attr(XLA_BoundingBox);
        if (a && a->value.v.size() == 4) out.push_back({a->value.v[0], a->value.v[1], a->value.v[2], a->value.v[3]});
    }
    return out;
}

std::vector<std::pair<double, double>> PageScales(const XLStream& s) {
    std::vector<std::pair<double, double>> out;
    for (const XLItem* op : s.operators()) {
        if (op->op != XLOP_SetPageScale) continue;
        const XLAttr* a = op->attr(XLA_PageScale);
        if (a && a->value.v.size() == 2) out.push_back({a->value.v[0], a->value.v[1]});
    }
    return out;
}

std::vector<double> Rotations(const XLStream& s) {
    std::vector<double> out;
    for (const XLItem* op : s.operators())
        if (op->op == XLOP_SetPageRotation) out.push_back(op->num(XLA_PageAngle));
    return out;
}

// A 4-up job with borders at a page start. Its bin stacks in reverse, so
// the job is recorded and its page content reaches the record stand-in.
void BorderJob(LayoutJob& job, SHORT orientation = 1) {
    job.dm()->paperDestIndex = 1;
    job.dm()->pagesPerSheet = 4 | PPS_BORDER;
    job.dm()->dm.dmOrientation = orientation;
    job.startDoc();
    job->pageFlags = PAGEF_BORDERWANTED;
    job.dev().take();
}

TEST_F(NupFrame, FrameAndShadowOfASubpage4000PixelsWide) {
    LayoutJob job;
    BorderJob(job);
    LAYOUT& l = job.layout();
    ASSERT_EQ(l.nupCount, 4);
    // Paper 4000 x 3000 px placed at the cell's origin, its printable area
    // 50 and 60 px further in, at half size.
    l.cellOriginX = 100, l.cellOriginY = 200;
    l.cellWidth = 4000, l.cellHeight = 3000;
    l.subpage.paperOriginX = 100, l.subpage.paperOriginY = 200;
    l.subpage.printOriginX = 150, l.subpage.printOriginY = 260;
    l.subpage.subScaleX = l.subpage.subScaleY = 500;
    l.scaleBase = 1000;
    l.bandX = 40, l.bandY = 0;
    OutlineSubPage(job.get());
    EXPECT_TRUE(job->pageFlags & PAGEF_BORDERDRAWN);
    const XLStream s = XL_Parse(job.dev().take(), true);
    EXPECT_TRUE(s.errors.empty());
    // s = (4081 - 4000) / 4 = 20, t = (3061 - 3000) / 4 = 15: the frame is
    // 4040 x 3030 px, its corner at (100 - 150 - 20, 200 - 260 - 15) from
    // the printable area, moved by the band 40 x 0.5.
    const std::vector<Box> r = Rectangles(s);
    ASSERT_EQ(r.size(), 3u);
    const double x0 = -50, y0 = -75, x1 = x0 + 4040, y1 = y0 + 3030;
    EXPECT_EQ(r[0].l, x0);
    EXPECT_EQ(r[0].t, y0);
    EXPECT_EQ(r[0].r, x1);
    EXPECT_EQ(r[0].b, y1);
    // The shadow: 20 px on the right, from 20 below the top, and along the
    // bottom, from 20 right of the left edge.
    EXPECT_EQ(r[1].l, x1);
    EXPECT_EQ(r[1].t, y0 + 20);
    EXPECT_EQ(r[1].r, x1 + 20);
    EXPECT_EQ(r[1].b, y1 + 20);
    EXPECT_EQ(r[2].l, x0 + 20);
    EXPECT_EQ(r[2].t, y1);
    EXPECT_EQ(r[2].r, x1 + 20);
    EXPECT_EQ(r[2].b, y1 + 20);
    // The subpage scale is undone around it: 1000 / 500, then 500 / 1000,
    // each followed by 1.0.
    const std::vector<std::pair<double, double>> scales = PageScales(s);
    ASSERT_EQ(scales.size(), 4u);
    EXPECT_EQ(scales[0], std::make_pair(2.0, 2.0));
    EXPECT_EQ(scales[1], std::make_pair(1.0, 1.0));
    EXPECT_EQ(scales[2], std::make_pair(0.5, 0.5));
    EXPECT_EQ(scales[3], std::make_pair(1.0, 1.0));
    EXPECT_TRUE(Rotations(s).empty());
    // A two-pixel solid pen, copy-pen ROP, the page's own clip.
    std::string names = s.opNames();
    EXPECT_NE(names.find("SetPenWidth"), std::string::npos);
    EXPECT_NE(names.find("SetClipToPage"), std::string::npos);
    bool rop = false, width = false;
    for (const XLItem* op : s.operators()) {
        if (op->op == XLOP_SetROP) rop = op->num(XLA_ROP3) == 0xF0;
        if (op->op == XLOP_SetPenWidth) width = op->num(XLA_PenWidth) == 2;
    }
    EXPECT_TRUE(rop);
    EXPECT_TRUE(width);
}

TEST_F(NupFrame, DrawnOncePerPage) {
    LayoutJob job;
    BorderJob(job);
    // A page without marks is framed too.
    ASSERT_FALSE(job->pageFlags & PAGEF_MARKS);
    OutlineSubPage(job.get());
    EXPECT_EQ(Rectangles(XL_Parse(job.dev().take(), true)).size(), 3u);
    OutlineSubPage(job.get());
    EXPECT_EQ(job.dev().take(), "");
    // The next page has a frame of its own.
    job.endPage();
    job.startPage();
    EXPECT_FALSE(job->pageFlags & PAGEF_BORDERDRAWN);
    OutlineSubPage(job.get());
    EXPECT_EQ(Rectangles(XL_Parse(job.dev().take(), true)).size(), 3u);
}

TEST_F(NupFrame, NothingAtAllWithoutABorder) {
    struct Case {
        const char* what;
        BYTE pages;
        BYTE flags;
    } cases[] = {
        {"border off", 4, PAGEF_BORDERWANTED},
        {"frame not wanted on this page", 4 | PPS_BORDER, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutJob job;
        job.dm()->pagesPerSheet = c.pages;
        job.dm()->paperDestIndex = 1;
        job.startDoc();
        ASSERT_TRUE(job.recorded());
        job->pageFlags = c.flags;
        WriteBYTE(job.get(), 0x41);  // pending, and to stay so
        const size_t calls = g_spl.calls.size();
        OutlineSubPage(job.get());
        EXPECT_EQ(job->cbCmdBuf, 1);
        EXPECT_EQ(g_spl.calls.size(), calls);
        EXPECT_FALSE(job->pageFlags & PAGEF_BORDERDRAWN);
    }
}

TEST_F(NupFrame, ALandscapeDocumentOnPortraitSheetsIsFramedTurned) {
    LayoutJob job;
    BorderJob(job, 2);
    ASSERT_EQ(job.layout().psi.orientation, 1);
    OutlineSubPage(job.get());
    const XLStream s = XL_Parse(job.dev().take(), true);
    const std::vector<double> turns = Rotations(s);
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[0], -90);
    EXPECT_EQ(turns[1], 90);
    // Both turns enclose the three rectangles.
    size_t first = 0, last = 0, rect = 0, k = 0;
    for (const XLItem* op : s.operators()) {
        if (op->op == XLOP_SetPageRotation) (first ? last : first) = k + 1;
        if (op->op == XLOP_Rectangle) {
            rect++;
            EXPECT_GT(k + 1, first);
            EXPECT_EQ(last, 0u);
        }
        k++;
    }
    EXPECT_EQ(rect, 3u);
    EXPECT_GT(last, first);
    // The frame is drawn in the page's own orientation: its top edge lies
    // at -FH - y0.
    const LAYOUT& l = job.layout();
    const LONG h = l.cellHeight - 2 * (l.subpage.paperOriginY - l.cellOriginY);
    const LONG t = (h * 1000 / 980 - h) / 4;
    const LONG y0 = l.subpage.paperOriginY - l.subpage.printOriginY - t;
    EXPECT_EQ(Rectangles(s)[0].t, -(h + 2 * t) - y0);
}

TEST(NupFrameMath, DivideFloat) {
    EXPECT_EQ(dividefloat(1000, 500), 2.0f);
    EXPECT_EQ(dividefloat(1, 4), 0.25f);
    EXPECT_EQ(dividefloat(1, 0), 0.0f);
}

}  // namespace
