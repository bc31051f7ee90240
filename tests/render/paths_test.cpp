// Vector paths: GDI's 28.4 paths become PCL XL paths with a cursor move per
// subpath and relative runs in the smaller point encoding.
#include <gtest/gtest.h>

#include "pathtest.h"
#include "render/layout.h"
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

TEST(Paths, PatCopyKeepsHairlinesVisibleInNup) {
    struct Case {
        ROP4 rop4;
        LONG right;
    } cases[] = {{0xF0F0, 12}, {0x5A5A, 11}, {0x5AAA, 11}};
    for (const Case& c : cases) {
        TestDev dev;
        LAYOUT* L = LayoutOf(dev.get());
        L->nupCount = 2;
        L->scaleBase = 1000;
        L->subpage.subScaleX = L->subpage.subScaleY = 500;
        RECTL r = {10, 20, 11, 120};
        BRUSHOBJ black = {0, nullptr, 0};
        EXPECT_TRUE(PDL_PatCopy(dev.get(), nullptr, &r, &black, nullptr, c.rop4));
        XLStream s = XL_Parse(dev.take(), true);
        auto ops = s.operators();
        ASSERT_FALSE(ops.empty());
        const XLItem* rect = ops.back();
        EXPECT_EQ(rect->name(), "Rectangle");
        const XLAttr* box = rect->attr(XLA_BoundingBox);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->value.v, (std::vector<double>{10, 20, (double)c.right, 120})) << std::hex << c.rop4;
    }
}

// A step beyond 16 bits cannot be written whole: it is cut to the largest
// step, and the next point is measured from where the cursor got to, so the
// path ends where GDI put it.
TEST(Paths, StepsBeyondSixteenBitsDoNotShiftTheRest) {
    TestDev dev;
    TestPath path;
    path.add(PD_BEGINSUBPATH, {{0, 0}, {40000, 0}, {40001, 0}});
    DrvCommonPath(dev.get(), path.get(), TRUE);
    EXPECT_EQ(Hex(dev.take()), Hex(kNewPath + cursorByte(0, 0) + lineRun(2, 3) + s16(32767) + s16(0) + s16(7234) +
                                   s16(0)));
}

}  // namespace
