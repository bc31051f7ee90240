// Vector paths: GDI's 28.4 paths become PCL XL paths with a cursor move per
// subpath and relative runs in the smaller point encoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "pathtest.h"
#include "shared/layout/layout.h"
#include "render/paths.h"
#include "rendertest.h"
#include "xlreader.h"

namespace {

const std::string kNewPath = B({0x85});
const std::string kClose = B({0x84});

std::string cursorByte(int x, int y) { return B({0xD0, x, y, 0xF8, 0x4C, 0x6B}); }
// NumberOfPoints n (below 256) and PointType, the operator, the data length.
std::string run(int op, int points, int type) {
    int len = points * (type == 1 ? 2 : 4);
    return B({0xC0, points, 0xF8, 0x4D, 0xC0, type, 0xF8, 0x50, op, 0xFB, len});
}
std::string lineRun(int points, int type) { return run(0x9D, points, type); }
std::string bezierRun(int points, int type) { return run(0x95, points, type); }
std::string s16(int v) { return B({v & 0xFF, (v >> 8) & 0xFF}); }
std::string step(int dx, int dy) { return s16(dx) + s16(dy); }

TEST(Paths, ClosedPolylineOfShortStepsIsOneSbyteRun) {
    TestDev dev;
    TestPath path;
    path.add(PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, {{10, 10}, {20, 10}, {20, 20}, {10, 20}});
    EXPECT_TRUE(DrvCommonPath(dev.get(), path.get(), TRUE));
    EXPECT_EQ(Hex(dev.take()), Hex(kNewPath + cursorByte(10, 10) + lineRun(3, 1) +
                                   B({10, 0, 0, 10, 0xF6, 0}) + kClose));
    EXPECT_TRUE(dev->pageFlags & PAGEF_MARKS);
}

TEST(Paths, CoordinatesArePixelsRoundedDown) {
    TestDev dev;
    TestPath path;
    // 10.9375 px and -0.0625 px.
    path.addFix(PD_BEGINSUBPATH, {{175, 175}, {-1, 175}});
    DrvCommonPath(dev.get(), path.get(), TRUE);
    EXPECT_EQ(Hex(dev.take()), Hex(kNewPath + cursorByte(10, 10) + lineRun(1, 1) + B({0xF5, 0})));
}

TEST(Paths, ByteRangeOfAStep) {
    struct Case {
        LONG dx;
        int type;
    } cases[] = {{127, 1}, {-128, 1}, {128, 3}, {-129, 3}};
    for (const Case& c : cases) {
        TestDev dev;
        TestPath path;
        path.add(PD_BEGINSUBPATH, {{200, 200}, {200 + c.dx, 200}});
        DrvCommonPath(dev.get(), path.get(), TRUE);
        std::string data = c.type == 1 ? B({(int)(c.dx & 0xFF), 0}) : s16(c.dx) + s16(0);
        EXPECT_EQ(Hex(dev.take()), Hex(kNewPath + cursorByte(200, 200) + lineRun(1, c.type) + data)) << c.dx;
    }
}

TEST(Paths, CursorBeyondAByteIsSint16) {
    TestDev dev;
    TestPath path;
    path.add(PD_BEGINSUBPATH, {{300, 400}, {301, 400}});
    DrvCommonPath(dev.get(), path.get(), TRUE);
    EXPECT_EQ(Hex(dev.take()), Hex(kNewPath + B({0xD3}) + s16(300) + s16(400) + B({0xF8, 0x4C, 0x6B}) +
                                   lineRun(1, 1) + B({1, 0})));
}

// One long step among short ones: the shorts before it get their own sbyte
// run only when that saves bytes.
TEST(Paths, RunSplittingFollowsTheCosts) {
    TestDev many;
    {
        // Ten short steps (mix 31 + 11 < wide 51), then one long one.
        TestPath path;
        path.add(PD_BEGINSUBPATH, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0},
                                   {9, 0}, {10, 0}, {1010, 0}});
        DrvCommonPath(many.get(), path.get(), TRUE);
        std::string shorts;
        for (int i = 0; i < 10; i++) shorts += B({1, 0});
        EXPECT_EQ(Hex(many.take()), Hex(kNewPath + cursorByte(0, 0) + lineRun(10, 1) + shorts + lineRun(1, 3) +
                                        s16(1000) + s16(0)));
    }
    TestDev few;
    {
        // Two short steps (mix 15 + 11 >= wide 19): all three as sint16.
        TestPath path;
        path.add(PD_BEGINSUBPATH, {{0, 0}, {1, 0}, {2, 0}, {1002, 0}});
        DrvCommonPath(few.get(), path.get(), TRUE);
        EXPECT_EQ(Hex(few.take()), Hex(kNewPath + cursorByte(0, 0) + lineRun(3, 3) + s16(1) + s16(0) + s16(1) +
                                       s16(0) + s16(1000) + s16(0)));
    }
    TestDev after;
    {
        // A long step first, then ten short ones: sint16 run, then sbyte run.
        TestPath path;
        path.add(PD_BEGINSUBPATH, {{0, 0}, {1000, 0}, {1001, 0}, {1002, 0}, {1003, 0}, {1004, 0}, {1005, 0},
                                   {1006, 0}, {1007, 0}, {1008, 0}, {1009, 0}, {1010, 0}});
        DrvCommonPath(after.get(), path.get(), TRUE);
        std::string shorts;
        for (int i = 0; i < 10; i++) shorts += B({1, 0});
        EXPECT_EQ(Hex(after.take()), Hex(kNewPath + cursorByte(0, 0) + lineRun(1, 3) + s16(1000) + s16(0) +
                                         lineRun(10, 1) + shorts));
    }
}

// The boundary of the rule: k short steps cost 11 + 2k as their own run
// and 11 + 4k inside the 16-bit run; they go alone only when 11 + 2k + 11
// is below 11 + 4k, which first holds at k = 6.
TEST(Paths, ShortStepsBeforeALongOneSplitFromSixOn) {
    struct Case {
        int shorts;
        std::string bytes;  // after NewPath and SetCursor (0, 0)
    } cases[] = {
        // 5: 32 is not below 31, one sint16 run of all six points.
        {5, B({0xC0, 6, 0xF8, 0x4D, 0xC0, 3, 0xF8, 0x50, 0x9D, 0xFB, 24, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
               1, 0, 0, 0, 1, 0, 0, 0, 0xE8, 0x03, 0, 0})},
        // 6: 34 is below 35, an sbyte run of six, then the long step alone.
        {6, B({0xC0, 6, 0xF8, 0x4D, 0xC0, 1, 0xF8, 0x50, 0x9D, 0xFB, 12, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0,
               0xC0, 1, 0xF8, 0x4D, 0xC0, 3, 0xF8, 0x50, 0x9D, 0xFB, 4, 0xE8, 0x03, 0, 0})},
    };
    for (const Case& c : cases) {
        TestDev dev;
        std::vector<POINTFIX> pts;
        for (int i = 0; i <= c.shorts; i++) pts.push_back({i * 16, 0});
        pts.push_back({(c.shorts + 1000) * 16, 0});
        PATHOBJ* po = PLAT_PathCreate();
        PLAT_PathAddRecord(po, PD_BEGINSUBPATH, pts.data(), (ULONG)pts.size());
        DrvCommonPath(dev.get(), po, TRUE);
        EngDeletePath(po);
        // NewPath; SetCursor (0, 0) as ubyte_xy.
        EXPECT_EQ(Hex(dev.take()), Hex(B({0x85, 0xD0, 0, 0, 0xF8, 0x4C, 0x6B}) + c.bytes)) << c.shorts;
    }
}

// A curve segment is short only when all three of its points are within a
// byte of its start, whichever point reaches out.
TEST(Paths, ACurveIsShortOnlyWhenAllThreePointsAre) {
    struct Case {
        int far;  // the point 128 from the start (-1: none)
        int type;
    } cases[] = {{-1, 1}, {0, 3}, {1, 3}, {2, 3}};
    for (const Case& c : cases) {
        TestDev dev;
        TestPath path;
        LONG x[3] = {10, 20, 30};
        if (c.far >= 0) x[c.far] = 128;
        path.add(PD_BEGINSUBPATH | PD_BEZIERS, {{0, 0}, {x[0], -128}, {x[1], 127}, {x[2], 0}});
        DrvCommonPath(dev.get(), path.get(), TRUE);
        std::string data;
        const LONG y[3] = {-128, 127, 0};
        for (int i = 0; i < 3; i++) data += c.type == 1 ? B({(int)(x[i] & 0xFF), (int)(y[i] & 0xFF)}) : step(x[i], y[i]);
        EXPECT_EQ(Hex(dev.take()), Hex(kNewPath + cursorByte(0, 0) + bezierRun(3, c.type) + data)) << c.far;
    }
}

TEST(Paths, BezierPointsAreMeasuredFromTheSegmentStart) {
    TestDev dev;
    TestPath path;
    path.add(PD_BEGINSUBPATH | PD_BEZIERS | PD_CLOSEFIGURE, {{10, 10}, {20, 10}, {30, 20}, {40, 10}});
    DrvCommonPath(dev.get(), path.get(), TRUE);
    EXPECT_EQ(Hex(dev.take()),
              Hex(kNewPath + cursorByte(10, 10) + bezierRun(3, 1) + B({10, 0, 20, 10, 30, 0}) + kClose));

    // Each point is within a byte of the previous one, but the second is
    // 200 from the start: the segment is long.
    TestDev wide;
    TestPath far;
    far.add(PD_BEGINSUBPATH | PD_BEZIERS, {{0, 0}, {100, 0}, {200, 0}, {120, 0}});
    DrvCommonPath(wide.get(), far.get(), TRUE);
    EXPECT_EQ(Hex(wide.take()), Hex(kNewPath + cursorByte(0, 0) + bezierRun(3, 3) + s16(100) + s16(0) + s16(200) +
                                    s16(0) + s16(120) + s16(0)));
}

TEST(Paths, LinesAndCurvesContinueFromTheLastPoint) {
    TestDev dev;
    TestPath path;
    path.add(PD_BEGINSUBPATH, {{10, 10}, {20, 10}})
        .add(PD_BEZIERS, {{30, 10}, {30, 20}, {20, 20}})
        .add(PD_ENDSUBPATH | PD_CLOSEFIGURE, {{10, 20}});
    DrvCommonPath(dev.get(), path.get(), FALSE);
    XLStream s = XL_Parse(dev.take(), true);
    EXPECT_TRUE(s.errors.empty());
    EXPECT_EQ(s.opNames(), "NewPath SetCursor LineRelPath BezierRelPath LineRelPath CloseSubPath");
    auto ops = s.operators();
    ASSERT_EQ(ops.size(), 6u);
    EXPECT_EQ(Hex(ops[3]->data), Hex(B({10, 0, 10, 10, 0, 10})));  // from (20, 10)
    EXPECT_EQ(Hex(ops[4]->data), Hex(B({0xF6, 0})));               // from (20, 20)
}

TEST(Paths, AFillStartsWithTheCursorEvenWithoutBeginFlag) {
    for (BOOL stroke : {FALSE, TRUE}) {
        TestDev dev;
        TestPath path;
        path.add(0, {{5, 5}, {6, 5}, {6, 6}});
        DrvCommonPath(dev.get(), path.get(), stroke);
        if (stroke)
            EXPECT_EQ(Hex(dev.take()), Hex(kNewPath + lineRun(3, 1) + B({5, 5, 1, 0, 0, 1})));
        else
            EXPECT_EQ(Hex(dev.take()), Hex(kNewPath + cursorByte(5, 5) + lineRun(2, 1) + B({1, 0, 0, 1})));
    }
}

TEST(Paths, RecordsWithoutPointsAreSkippedAndTwoSubpathsEachMoveTheCursor) {
    TestDev dev;
    TestPath path;
    path.add(PD_BEGINSUBPATH | PD_CLOSEFIGURE, {{1, 1}, {2, 1}, {2, 2}})
        .add(PD_BEGINSUBPATH, {})
        .add(PD_BEGINSUBPATH | PD_CLOSEFIGURE, {{50, 50}, {60, 50}, {60, 60}});
    DrvCommonPath(dev.get(), path.get(), FALSE);
    XLStream s = XL_Parse(dev.take(), true);
    EXPECT_EQ(s.opNames(), "NewPath SetCursor LineRelPath CloseSubPath SetCursor LineRelPath CloseSubPath");
}

LINEATTRS cosmetic() {
    LINEATTRS la = {};
    la.elWidth.l = 1;
    return la;
}

TEST(Paths, StrokeFillAndBoth) {
    TestDev dev;
    TestPath path;
    path.add(PD_BEGINSUBPATH | PD_CLOSEFIGURE, {{10, 10}, {100, 10}, {100, 100}});
    BRUSHOBJ black = {0, nullptr, 0};
    LINEATTRS la = cosmetic();
    EXPECT_TRUE(PDLStrokePath(nullptr, path.get(), nullptr, nullptr, &black, nullptr, &la, 0x0D0D, dev.get()));
    XLStream s = XL_Parse(dev.take(), true);
    EXPECT_TRUE(s.errors.empty());
    std::string names = s.opNames();
    EXPECT_NE(names.find("SetPenSource SetBrushSource"), std::string::npos) << names;
    EXPECT_NE(names.find("NewPath SetCursor LineRelPath CloseSubPath PaintPath"), std::string::npos) << names;
    EXPECT_EQ(names.find("SetFillMode"), std::string::npos) << names;
    EXPECT_EQ(s.operators()[names.empty() ? 0 : 2]->name(), "SetROP");

    // Fill modes: winding is 0, alternate 1, and an unchanged mode is not sent.
    struct Case {
        FLONG options;
        int mode;  // -1: not sent
    } cases[] = {{FP_WINDINGMODE, 0}, {FP_WINDINGMODE, -1}, {FP_ALTERNATEMODE, 1}};
    for (const Case& c : cases) {
        EXPECT_TRUE(PDLFillPath(nullptr, path.get(), nullptr, &black, nullptr, 0x0D0D, c.options, dev.get()));
        XLStream f = XL_Parse(dev.take(), true);
        EXPECT_TRUE(f.errors.empty());
        const XLItem* fm = nullptr;
        for (const XLItem* it : f.operators())
            if (it->name() == "SetFillMode") fm = it;
        if (c.mode < 0) {
            EXPECT_EQ(fm, nullptr);
        } else {
            ASSERT_NE(fm, nullptr);
            EXPECT_EQ(fm->num(XLA_FillMode), c.mode);
        }
        EXPECT_NE(f.opNames().find("NewPath SetCursor LineRelPath CloseSubPath PaintPath"), std::string::npos);
    }

    BRUSHOBJ white = {0xFFFFFF, nullptr, 0};
    EXPECT_TRUE(PDLStrokeAndFillPath(nullptr, path.get(), nullptr, nullptr, &black, &la, &white, nullptr, 0x0D0D,
                                     FP_WINDINGMODE, dev.get()));
    XLStream b = XL_Parse(dev.take(), true);
    EXPECT_TRUE(b.errors.empty());
    names = b.opNames();
    EXPECT_NE(names.find("SetFillMode"), std::string::npos) << names;
    EXPECT_NE(names.find("NewPath SetCursor LineRelPath CloseSubPath PaintPath"), std::string::npos) << names;
    // The pen is black, the brush white.
    EXPECT_EQ(dev->penColor, 0u);
    EXPECT_EQ(dev->brushColor, 0xFFFFFFu);
}

// At 500 per mille a 1-pixel hairline would print half a device pixel:
// it is widened to 2 (ceil(1000 / 500)) from its left or top edge, except
// for the two ROPs that must keep their exact extent.
TEST(Paths, PatCopyKeepsHairlinesVisibleInNup) {
    struct Case {
        ROP4 rop4;
        RECTL in;
        std::vector<double> out;
    } cases[] = {
        {0xF0F0, {10, 20, 11, 120}, {10, 20, 12, 120}},   // vertical hairline
        {0xF0F0, {10, 20, 110, 21}, {10, 20, 110, 22}},   // horizontal hairline
        {0xF0F0, {10, 20, 12, 120}, {10, 20, 12, 120}},   // already 2 wide
        {0x5A5A, {10, 20, 11, 120}, {10, 20, 11, 120}},
        {0x5AAA, {10, 20, 11, 120}, {10, 20, 11, 120}},
    };
    for (const Case& c : cases) {
        TestDev dev;
        LAYOUT* L = LayoutOf(dev.get());
        L->nupCount = 2;
        L->scaleBase = 1000;
        L->subpage.subScaleX = L->subpage.subScaleY = 500;
        RECTL r = c.in;
        BRUSHOBJ black = {0, nullptr, 0};
        EXPECT_TRUE(PDL_PatCopy(dev.get(), nullptr, &r, &black, nullptr, c.rop4));
        XLStream s = XL_Parse(dev.take(), true);
        auto ops = s.operators();
        ASSERT_FALSE(ops.empty());
        const XLItem* rect = ops.back();
        EXPECT_EQ(rect->name(), "Rectangle");
        const XLAttr* box = rect->attr(XLA_BoundingBox);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->value.v, c.out) << std::hex << c.rop4;
    }
}

// Points beyond 16 bits: GDI passes paths unclipped. The path is drawn into
// the 16-bit box (every point onto the box's nearest point, bending where the
// line crosses an edge line, so the part inside keeps its slope), and a step
// too long for 16 bits goes out as equal pieces that land on the end point.
std::string cursor16(int x, int y) { return B({0xD3}) + s16(x) + s16(y) + B({0xF8, 0x4C, 0x6B}); }

TEST(Paths, PointsBeyondSixteenBitsAreDrawnIntoTheBox) {
    struct Case {
        const char* what;
        std::vector<std::pair<LONG, LONG>> pts;
        std::string bytes;
    } cases[] = {
        {"a step to 40000 ends on the edge; the next point beyond stays there",
         {{0, 0}, {40000, 0}, {40001, 0}},
         cursorByte(0, 0) + lineRun(2, 3) + step(32767, 0) + step(0, 0)},
        {"60000 in one step: two steps of 30000",
         {{-30000, 7}, {30000, 7}},
         cursor16(-30000, 7) + lineRun(2, 3) + step(30000, 0) + step(30000, 0)},
        {"from edge to edge: 65535 in three steps",
         {{-40000, 5}, {40000, 5}},
         cursor16(-32768, 5) + lineRun(3, 3) + step(21845, 0) + step(21845, 0) + step(21845, 0)},
        // The line from (-40000, 50000) to the origin enters the box at
        // (-26214, 32767): along the bottom edge to there, then on the line.
        {"a slanted line keeps its slope inside the box",
         {{-40000, 50000}, {0, 0}},
         cursor16(-32768, 32767) + lineRun(2, 3) + step(6554, 0) + step(26214, -32767)},
        {"in range with a 16-bit step: unchanged",
         {{-32768, 0}, {-1, 32767}},
         cursor16(-32768, 0) + lineRun(1, 3) + step(32767, 32767)},
    };
    for (const Case& c : cases) {
        TestDev dev;
        std::vector<POINTFIX> fix;
        for (const auto& pt : c.pts) fix.push_back({pt.first * 16, pt.second * 16});
        PATHOBJ* po = PLAT_PathCreate();
        PLAT_PathAddRecord(po, PD_BEGINSUBPATH, fix.data(), (ULONG)fix.size());
        DrvCommonPath(dev.get(), po, TRUE);
        EngDeletePath(po);
        EXPECT_EQ(Hex(dev.take()), Hex(kNewPath + c.bytes)) << c.what;
    }
}

// The absolute points the printer's cursor visits, from a parsed path body
// (SetCursor and relative runs only).
struct Visit {
    std::vector<std::pair<double, double>> ends;    // segment ends
    std::vector<std::pair<double, double>> points;  // every point, controls too
    bool inBox = true;
};
Visit visitPath(const XLStream& s) {
    Visit v;
    double x = 0, y = 0;
    for (const XLItem* op : s.operators()) {
        if (op->name() == "SetCursor") {
            const XLAttr* p = op->attr(XLA_Point);
            x = p->value.v[0];
            y = p->value.v[1];
            continue;
        }
        if (op->name() != "LineRelPath" && op->name() != "BezierRelPath") continue;
        const int g = op->name() == "LineRelPath" ? 1 : 3;
        const bool wide = op->num(XLA_PointType) == 3;
        const std::string& d = op->data;
        const size_t size = wide ? 4 : 2;
        EXPECT_EQ(d.size(), (size_t)op->num(XLA_NumberOfPoints) * size);
        for (size_t k = 0; k + size <= d.size(); k += size * g) {
            double px = 0, py = 0;
            for (int i = 0; i < g && k + (i + 1) * size <= d.size(); i++) {
                const char* e = d.data() + k + i * size;
                double dx = wide ? (int16_t)((uint8_t)e[0] | (uint8_t)e[1] << 8) : (int8_t)e[0];
                double dy = wide ? (int16_t)((uint8_t)e[2] | (uint8_t)e[3] << 8) : (int8_t)e[1];
                px = x + dx;
                py = y + dy;
                v.points.push_back({px, py});
                if (px < -32768 || px > 32767 || py < -32768 || py > 32767) v.inBox = false;
            }
            x = px;
            y = py;
            v.ends.push_back({x, y});
        }
    }
    return v;
}

TEST(Paths, CurvesBeyondSixteenBitsAreHalved) {
    // In the box, but the far points are 40000 from the start: halved once
    // at t = 1/2 (exact here), both halves in one sint16 run.
    {
        TestDev dev;
        TestPath path;
        path.add(PD_BEGINSUBPATH | PD_BEZIERS, {{-20000, 0}, {-20000, 20000}, {20000, 20000}, {20000, 0}});
        DrvCommonPath(dev.get(), path.get(), TRUE);
        EXPECT_EQ(Hex(dev.take()),
                  Hex(kNewPath + cursor16(-20000, 0) + bezierRun(6, 3) + step(0, 10000) + step(10000, 15000) +
                      step(20000, 15000) + step(10000, 0) + step(20000, -5000) + step(20000, -15000)));
    }
    // Wholly beyond the bottom edge: the curve lies on the edge.
    {
        TestDev dev;
        TestPath path;
        path.add(PD_BEGINSUBPATH | PD_BEZIERS, {{0, 40000}, {100, 50000}, {200, 50000}, {300, 40000}});
        DrvCommonPath(dev.get(), path.get(), TRUE);
        EXPECT_EQ(Hex(dev.take()), Hex(kNewPath + cursor16(0, 32767) + bezierRun(3, 3) + step(100, 0) +
                                       step(200, 0) + step(300, 0)));
    }
    // An arch from the origin up to y 45000 and back: every point goes out
    // in the box, the curve ends where GDI's does, and every segment end
    // lies on the true curve or on the edge it was moved onto.
    {
        TestDev dev;
        TestPath path;
        const double P[4][2] = {{0, 0}, {0, 60000}, {1000, 60000}, {1000, 0}};
        path.add(PD_BEGINSUBPATH | PD_BEZIERS, {{0, 0}, {0, 60000}, {1000, 60000}, {1000, 0}});
        DrvCommonPath(dev.get(), path.get(), TRUE);
        XLStream s = XL_Parse(dev.take(), true);
        EXPECT_TRUE(s.errors.empty());
        Visit v = visitPath(s);
        EXPECT_TRUE(v.inBox);
        ASSERT_FALSE(v.ends.empty());
        EXPECT_EQ(v.ends.back(), (std::pair<double, double>{1000, 0}));
        EXPECT_LT(v.ends.size(), 100u);
        for (const auto& e : v.ends) {
            if (e.second == 32767) continue;
            double best = 1e18;
            for (int i = 0; i <= 20000; i++) {
                double t = i / 20000.0, u = 1 - t;
                double bx = u * u * u * P[0][0] + 3 * u * u * t * P[1][0] + 3 * u * t * t * P[2][0] + t * t * t * P[3][0];
                double by = u * u * u * P[0][1] + 3 * u * u * t * P[1][1] + 3 * u * t * t * P[2][1] + t * t * t * P[3][1];
                best = std::min(best, std::hypot(bx - e.first, by - e.second));
            }
            EXPECT_LT(best, 3.0) << e.first << "," << e.second;
        }
    }
}

// A path that leaves the box and comes back: lines and curves alike end on
// the points GDI gave, and nothing goes out beyond 16 bits.
TEST(Paths, FarPathsComeBackToTheirPoints) {
    TestDev dev;
    TestPath path;
    path.add(PD_BEGINSUBPATH, {{100, 100}, {90000, -70000}, {-50000, 200}, {300, 300}})
        .add(PD_BEZIERS, {{100000, 100000}, {-100000, 100000}, {400, 400}})
        .add(PD_CLOSEFIGURE, {{100, 100}});
    DrvCommonPath(dev.get(), path.get(), FALSE);
    XLStream s = XL_Parse(dev.take(), true);
    EXPECT_TRUE(s.errors.empty());
    Visit v = visitPath(s);
    EXPECT_TRUE(v.inBox);
    auto has = [&](double x, double y) {
        for (const auto& e : v.ends)
            if (e.first == x && e.second == y) return true;
        return false;
    };
    EXPECT_TRUE(has(300, 300));
    EXPECT_TRUE(has(400, 400));
    ASSERT_FALSE(v.ends.empty());
    EXPECT_EQ(v.ends.back(), (std::pair<double, double>{100, 100}));
}

// NumberOfPoints is at most 16 bits: a longer run is split, and a long path
// beyond the box goes out in bounded runs that still match their data.
TEST(Paths, LongRecordsSplitIntoRunsOfAtMost65535Points) {
    struct Case {
        LONG farX;  // 0: all in the box
        bool splitAt65535;
    } cases[] = {{0, true}, {40000, false}};
    for (const Case& c : cases) {
        TestDev dev;
        std::vector<POINTFIX> pts;
        pts.push_back({0, 0});
        for (LONG i = 1; i <= 65546; i++) pts.push_back({(i % 2) * 16, 0});
        if (c.farX) pts[1000] = {c.farX * 16, 0};
        PATHOBJ* po = PLAT_PathCreate();
        PLAT_PathAddRecord(po, PD_BEGINSUBPATH, pts.data(), (ULONG)pts.size());
        DrvCommonPath(dev.get(), po, TRUE);
        EngDeletePath(po);
        XLStream s = XL_Parse(dev.take(), true);
        EXPECT_TRUE(s.errors.empty());
        double total = 0;
        std::vector<double> counts;
        for (const XLItem* op : s.operators())
            if (op->name() == "LineRelPath") counts.push_back(op->num(XLA_NumberOfPoints));
        for (double n : counts) {
            EXPECT_LE(n, 65535);
            total += n;
        }
        if (c.splitAt65535) {
            EXPECT_EQ(counts, (std::vector<double>{65535, 11}));
        } else {
            EXPECT_GE(total, 65546);
        }
        Visit v = visitPath(s);
        EXPECT_TRUE(v.inBox);
        EXPECT_EQ(v.ends.back(), (std::pair<double, double>{0, 0}));
    }
}

}  // namespace
