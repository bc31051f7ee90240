// The clip object: rectangles become SetClipRectangle, complex regions a
// clip path sent once per region, and a clip that holds the whole target
// is no clip at all.
#include <gtest/gtest.h>

#include "pathtest.h"
#include "shared/layout/layout.h"
#include "render/paths.h"
#include "rendertest.h"
#include "xlreader.h"

namespace {

// Drives bDoHPGLClipObj directly and through the path-drawing calls, and compares the device's
// output either as exact bytes or as parsed operator names. The device's validFlags and
// lastClipUniq carry the clip state from one call to the next, so the order of calls within a test
// matters. Output is taken after a call so that the next check sees only what came later. The last
// tests set up an N-up cell, which adds a clip of its own to whatever GDI passes in.
const std::string kClipToPage = B({0x69});
// Expected ahead of the clip when the last argument is TRUE and the mode has not been sent yet.
const std::string kEvenOdd = B({0xC0, 0x01, 0xF8, 0x54, 0x7F});

// Owns the clip object for one scope; code under test only borrows the pointer.
struct Clip {
    CLIPOBJ* co;
    Clip(BYTE complexity, RECTL bounds, ULONG uniq) : co(PLAT_ClipCreate(complexity, &bounds, uniq)) {}
    ~Clip() { PLAT_ClipDelete(co); }
};

TEST(Clip, RectangleClip) {
    // The clip is 10..100 both ways. A target equal to it still counts as held, while a left edge
    // of 5 or a bottom of 101 is enough to need the clip.
    struct Case {
        RECTL target;
        BOOL result;
        std::string bytes;
    } cases[] = {
        // The clip holds the whole target: no clip, and the one in force is cleared.
        {{20, 20, 50, 50}, FALSE, kClipToPage},
        {{10, 10, 100, 100}, FALSE, kClipToPage},
        // The target reaches out of it.
        {{5, 20, 50, 50}, TRUE, B({0xE0, 10, 10, 100, 100, 0xF8, 0x42, 0xC0, 0x00, 0xF8, 0x53, 0x68})},
        {{20, 20, 50, 101}, TRUE, B({0xE0, 10, 10, 100, 100, 0xF8, 0x42, 0xC0, 0x00, 0xF8, 0x53, 0x68})},
    };
    for (const Case& c : cases) {
        TestDev dev;
        // A nonzero id plays a region sent earlier. Both outcomes must reset it to 0, or that
        // region would later be taken as still in force.
        dev->lastClipUniq = 9;
        Clip clip(DC_RECT, {10, 10, 100, 100}, 0);
        // Starts TRUE so that the check for FALSE proves the call wrote it.
        BOOL pathClip = TRUE;
        EXPECT_EQ(bDoHPGLClipObj(dev.get(), clip.co, &c.target, 0, &pathClip, FALSE), c.result);
        EXPECT_FALSE(pathClip);
        EXPECT_EQ(Hex(dev.take()), Hex(c.bytes));
        EXPECT_EQ((dev->validFlags & VALIDF_CLIP) != 0, c.result != FALSE);
        EXPECT_EQ(dev->lastClipUniq, 0u);
    }
}

TEST(Clip, WideRectangleAndClipMode) {
    TestDev dev;
    // 4000 does not fit in one byte, so the coordinates are expected in the two-byte form. The
    // target's left edge of -5 lies outside the clip, which keeps the clip from being dropped.
    Clip clip(DC_RECT, {0, 0, 4000, 300}, 0);
    RECTL target = {-5, 0, 10, 10};
    EXPECT_TRUE(bDoHPGLClipObj(dev.get(), clip.co, &target, 0, nullptr, TRUE));
    EXPECT_EQ(Hex(dev.take()), Hex(kEvenOdd + B({0xE3, 0, 0, 0, 0, 0xA0, 0x0F, 0x2C, 0x01, 0xF8, 0x42, 0xC0, 0x00,
                                                 0xF8, 0x53, 0x68})));
    // The mode is cached.
    EXPECT_TRUE(bDoHPGLClipObj(dev.get(), clip.co, &target, 0, nullptr, TRUE));
    // The mode would come first, so output that begins with the rectangle shows it was left out.
    EXPECT_EQ(dev.take().substr(0, 1), B({0xE3}));
}

TEST(Clip, TrivialClipClearsOnlyWhatIsSet) {
    TestDev dev;
    // Makes a clip appear to be in force; the null clip object then has something to clear.
    dev->lastClipUniq = 4;
    EXPECT_FALSE(bDoHPGLClipObj(dev.get(), nullptr, nullptr, 0, nullptr, TRUE));
    EXPECT_EQ(Hex(dev.take()), Hex(kClipToPage));
    EXPECT_EQ(dev->lastClipUniq, 0u);
    Clip trivial(DC_TRIVIAL, {0, 0, 0, 0}, 0);
    // The call before has already cleared the clip, so this one has nothing to send.
    EXPECT_FALSE(bDoHPGLClipObj(dev.get(), trivial.co, nullptr, 0, nullptr, TRUE));
    EXPECT_EQ(dev.take(), "");
}

TEST(Clip, ComplexRegionIsSentOncePerUniq) {
    TestDev dev;
    Clip clip(DC_COMPLEX, {10, 10, 60, 60}, 77);
    {
        TestPath outline;
        outline.add(PD_BEGINSUBPATH | PD_CLOSEFIGURE, {{10, 10}, {60, 10}, {60, 60}, {10, 60}});
        ASSERT_TRUE(PLAT_ClipSetPath(clip.co, outline.get()));
    }
    RECTL target = {0, 0, 100, 100};
    BOOL pathClip = FALSE;
    EXPECT_TRUE(bDoHPGLClipObj(dev.get(), clip.co, &target, 0, &pathClip, FALSE));
    EXPECT_TRUE(pathClip);
    // After the cursor is set at the first corner, the others are steps from the point before:
    // (50, 0), (0, 50) and (-50, 0), with -50 as the signed byte 0xCE. The closing edge needs no
    // point of its own.
    EXPECT_EQ(Hex(dev.take()), Hex(B({0x85, 0xD0, 10, 10, 0xF8, 0x4C, 0x6B, 0xC0, 3, 0xF8, 0x4D, 0xC0, 1, 0xF8, 0x50,
                                      0x9D, 0xFB, 6, 50, 0, 0, 50, 0xCE, 0, 0x84, 0xC0, 0x00, 0xF8, 0x53, 0x62})));
    EXPECT_EQ(dev->lastClipUniq, 77u);
    EXPECT_TRUE(dev->validFlags & VALIDF_CLIP);
    // Paths obtained from the clip object must be released by the call that fetched them.
    EXPECT_EQ(PLAT_ClipLivePaths(), 0);

    // The same region again: the path is already the clip.
    pathClip = FALSE;
    EXPECT_TRUE(bDoHPGLClipObj(dev.get(), clip.co, &target, 0, &pathClip, FALSE));
    // The flag concerns this call's use of the region's path, not whether a clip is in force; the
    // TRUE result says that.
    EXPECT_FALSE(pathClip);
    EXPECT_EQ(dev.take(), "");

    // A rectangle in between forgets the region.
    Clip rect(DC_RECT, {0, 0, 50, 50}, 0);
    // This clip does not hold the 100 x 100 target, so it is sent and replaces the region on the
    // device. Skipping region 77 afterwards by its id would leave the wrong clip active.
    EXPECT_TRUE(bDoHPGLClipObj(dev.get(), rect.co, &target, 0, nullptr, FALSE));
    dev.take();
    EXPECT_TRUE(bDoHPGLClipObj(dev.get(), clip.co, &target, 0, nullptr, FALSE));
    XLStream s = XL_Parse(dev.take(), true);
    EXPECT_EQ(s.opNames(), "NewPath SetCursor LineRelPath CloseSubPath SetClipReplace");
}

TEST(Clip, ComplexRegionWithoutPathFailsWithTheFlagSet) {
    TestDev dev;
    Clip clip(DC_COMPLEX, {10, 10, 60, 60}, 5);
    PLAT_ClipFailPath(clip.co, TRUE);
    BOOL pathClip = FALSE;
    RECTL target = {0, 0, 100, 100};
    EXPECT_FALSE(bDoHPGLClipObj(dev.get(), clip.co, &target, 0, &pathClip, FALSE));
    // FALSE alone also means that no clip is needed; the flag being set is what tells a caller
    // that the region's path failed.
    EXPECT_TRUE(pathClip);
    EXPECT_EQ(dev.take(), "");
    // With no id recorded, a later call cannot mistake the failed region for the current clip.
    EXPECT_EQ(dev->lastClipUniq, 0u);
}

TEST(Clip, APathDrawnInAComplexClip) {
    TestDev dev;
    Clip clip(DC_COMPLEX, {0, 0, 40, 40}, 3);
    {
        TestPath outline;
        outline.add(PD_BEGINSUBPATH | PD_CLOSEFIGURE, {{0, 0}, {40, 0}, {0, 40}});
        PLAT_ClipSetPath(clip.co, outline.get());
    }
    TestPath path;
    path.add(PD_BEGINSUBPATH | PD_CLOSEFIGURE, {{10, 10}, {100, 10}, {100, 100}});
    BRUSHOBJ black = {0, nullptr, 0};
    PDLFillPath(nullptr, path.get(), clip.co, &black, nullptr, 0x0D0D, FP_ALTERNATEMODE, dev.get());
    XLStream s = XL_Parse(dev.take(), true);
    EXPECT_TRUE(s.errors.empty());
    std::string names = s.opNames();
    // The clip path must be finished and turned into the clip before the second NewPath starts the
    // drawn figure. The search allows other operators before this run.
    EXPECT_NE(names.find("SetClipMode NewPath SetCursor LineRelPath CloseSubPath SetClipReplace NewPath SetCursor "
                         "LineRelPath CloseSubPath PaintPath"),
              std::string::npos)
        << names;
}

// No target to compare: the clip always goes out.
TEST(Clip, ARectangleWithoutTargetIsSent) {
    TestDev dev;
    Clip clip(DC_RECT, {10, 10, 100, 100}, 0);
    EXPECT_TRUE(bDoHPGLClipObj(dev.get(), clip.co, nullptr, 0, nullptr, FALSE));
    EXPECT_EQ(Hex(dev.take()), Hex(B({0xE0, 10, 10, 100, 100, 0xF8, 0x42, 0xC0, 0x00, 0xF8, 0x53, 0x68})));
    // A clip in force is cleared by a containing one, after which a second
    // containing one sends nothing at all.
    RECTL inside = {20, 20, 30, 30};
    // The clip just sent is still in force here, so leaving it out for this target takes an
    // explicit clear.
    EXPECT_FALSE(bDoHPGLClipObj(dev.get(), clip.co, &inside, 0, nullptr, FALSE));
    EXPECT_EQ(Hex(dev.take()), Hex(kClipToPage));
    EXPECT_FALSE(bDoHPGLClipObj(dev.get(), clip.co, &inside, 0, nullptr, FALSE));
    EXPECT_EQ(dev.take(), "");
}

// A stroke's ink reaches half its pen beyond its points: the clip may be
// left out only when the clip holds the points grown by the pen.
TEST(Clip, AStrokeIsClippedWhenItsPenReachesOut) {
    enum Call { STROKE, FILL, BOTH };
    // With the path running from x 100 to 900 in a clip of 0..1000, a pen of 300 reaches 150 out,
    // to -50, and needs the clip; a pen of 50 reaches only to 75. Scaled four times that pen is
    // 200 wide, and half of it already takes both ends to the clip's edges.
    struct Case {
        const char* what;
        Call call;
        bool hasAttrs;
        FLONG fl;
        float width;  // geometric: world units; cosmetic: pixels
        ULONG join;
        bool scaled;  // a 4x transform
        LONG left;    // of the path; it runs to x 900 at y 500
        bool clipped;
    } cases[] = {
        {"thin cosmetic pen well inside", STROKE, true, 0, 1, JOIN_ROUND, false, 100, false},
        {"wide geometric pen reaching out", STROKE, true, LA_GEOMETRIC, 300, JOIN_ROUND, false, 100, true},
        {"geometric pen inside untransformed", STROKE, true, LA_GEOMETRIC, 50, JOIN_ROUND, false, 100, false},
        {"the same pen four times as wide on the page", STROKE, true, LA_GEOMETRIC, 50, JOIN_ROUND, true, 100, true},
        {"thin pen 3 px from the edge", STROKE, true, 0, 1, JOIN_ROUND, false, 3, false},
        {"thin pen 1 px from the edge", STROKE, true, 0, 1, JOIN_ROUND, false, 1, true},
        {"mitred corners may spike out", STROKE, true, 0, 1, JOIN_MITER, false, 3, true},
        {"no line attributes: the pen is not known", STROKE, false, 0, 0, JOIN_ROUND, false, 100, true},
        {"a fill has no pen", FILL, true, LA_GEOMETRIC, 300, JOIN_ROUND, false, 100, false},
        {"stroke and fill grows by the pen", BOTH, true, LA_GEOMETRIC, 300, JOIN_ROUND, false, 100, true},
    };
    for (const Case& c : cases) {
        TestDev dev;
        // Starts with no clip in force, so a rectangle in the output comes from the call under
        // test.
        dev->validFlags &= ~VALIDF_CLIP;
        Clip clip(DC_RECT, {0, 0, 1000, 1000}, 0);
        TestPath path;
        path.add(PD_BEGINSUBPATH, {{c.left, 500}, {900, 500}});
        LINEATTRS la = {};
        la.fl = c.fl;
        la.iJoin = c.join;
        // elWidth is a union: geometric pens keep a float in it, cosmetic ones an integer. Filling
        // the wrong member would make the width a meaningless bit pattern.
        if (c.fl & LA_GEOMETRIC)
            la.elWidth.e = c.width;
        else
            la.elWidth.l = (LONG)c.width;
        XFORMOBJ four = {0, {4.0f, 0.0f, 0.0f, 4.0f, 0.0f, 0.0f}};
        XFORMOBJ* xo = c.scaled ? &four : nullptr;
        LINEATTRS* pla = c.hasAttrs ? &la : nullptr;
        BRUSHOBJ black = {0, nullptr, 0};
        if (c.call == STROKE)
            PDLStrokePath(nullptr, path.get(), clip.co, xo, &black, nullptr, pla, 0x0D0D, dev.get());
        else if (c.call == FILL)
            PDLFillPath(nullptr, path.get(), clip.co, &black, nullptr, 0x0D0D, FP_ALTERNATEMODE, dev.get());
        else
            PDLStrokeAndFillPath(nullptr, path.get(), clip.co, xo, &black, pla, &black, nullptr, 0x0D0D,
                                 FP_ALTERNATEMODE, dev.get());
        XLStream s = XL_Parse(dev.take(), true);
        EXPECT_TRUE(s.errors.empty()) << c.what;
        // Stays null when no clip rectangle was sent, which is the expected result for the
        // unclipped cases.
        const XLItem* rect = nullptr;
        for (const XLItem* op : s.operators())
            if (op->name() == "SetClipRectangle") rect = op;
        EXPECT_EQ(rect != nullptr, c.clipped) << c.what << ": " << s.opNames();
        // What goes out is the clip's own bounds, not the path's box grown by the pen.
        if (rect) EXPECT_EQ(rect->attr(XLA_BoundingBox)->value.v, (std::vector<double>{0, 0, 1000, 1000})) << c.what;
    }
}

TEST(Clip, PathBoundingBox) {
    TestPath path;
    // The points are in sixteenths of a pixel and the box rounds outward: -17/16 goes down to -2
    // and 40/16 to 2, while 165/16 goes up to 11 and 47/16 to 3.
    path.addFix(PD_BEGINSUBPATH, {{-17, 40}, {165, 47}});
    RECTL r;
    EXPECT_TRUE(GetPathBoundingBox(path.get(), &r));
    EXPECT_EQ(r.left, -2);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, 11);
    EXPECT_EQ(r.bottom, 3);
}

}  // namespace

namespace {

// A page shown at 200 % in its cell: the cell clip is 500 x 500 px at the
// band origin.
void zoomedCell(TestDev& dev) {
    LAYOUT* L = LayoutOf(dev.get());
    L->nupCount = 1;
    // Against a base of 1000 the scale of 2000 below is 200 %, so a print width of 1000 leaves a
    // cell of 500.
    L->scaleBase = 1000;
    L->subpage.subScaleX = L->subpage.subScaleY = 2000;
    L->subpage.printWidth = L->subpage.printHeight = 1000;
    dev->paperFormat[6] = 4900;
    dev->paperFormat[7] = 6400;
}

// Expected bytes of a rectangle clip with two-byte coordinates, low byte first: 500 is 0x01F4 and
// becomes F4 01. The values must lie in 0..65535.
std::string box16(int a, int b, int c, int d) {
    return B({0xE3, a & 0xFF, a >> 8, b & 0xFF, b >> 8, c & 0xFF, c >> 8, d & 0xFF, d >> 8, 0xF8, 0x42, 0xC0, 0x00,
              0xF8, 0x53, 0x68});
}

TEST(Clip, TheNupCellClipsEveryCall) {
    TestDev dev;
    zoomedCell(dev);
    RECTL cell;
    // Confirms that the layout really yields a cell clip, as the expectations below rest on it.
    ASSERT_TRUE(AdjustClippingForNUP(dev.get(), &cell, nullptr));
    ASSERT_EQ(cell.right, 500);
    // No clip of GDI's own: the cell.
    RECTL target = {0, 0, 100, 100};
    // The target lies well inside the cell, yet the cell is sent: containment does not waive the
    // clip here.
    EXPECT_TRUE(bDoHPGLClipObj(dev.get(), nullptr, &target, 0, nullptr, FALSE));
    EXPECT_EQ(Hex(dev.take()), Hex(box16(0, 0, 500, 500)));
    // A rectangle: its part inside the cell, even when it holds the target.
    Clip rect(DC_RECT, {100, 100, 900, 300}, 0);
    // Without a cell this target would need no clip. With it the rectangle is cut to the cell, its
    // right edge going from 900 to 500 and the other edges staying.
    RECTL inside = {150, 150, 200, 200};
    EXPECT_TRUE(bDoHPGLClipObj(dev.get(), rect.co, &inside, 0, nullptr, FALSE));
    EXPECT_EQ(Hex(dev.take()), Hex(box16(100, 100, 500, 300)));
    // A region: the cell, then the outline intersected with it.
    Clip region(DC_COMPLEX, {10, 10, 60, 60}, 12);
    {
        TestPath outline;
        outline.add(PD_BEGINSUBPATH | PD_CLOSEFIGURE, {{10, 10}, {60, 10}, {60, 60}});
        PLAT_ClipSetPath(region.co, outline.get());
    }
    EXPECT_TRUE(bDoHPGLClipObj(dev.get(), region.co, &target, 0, nullptr, FALSE));
    XLStream s = XL_Parse(dev.take(), true);
    // The cell has to go first, since the region then narrows the clip in force. SetClipReplace,
    // used when there is no cell, would discard the cell.
    EXPECT_EQ(s.opNames(), "SetClipRectangle NewPath SetCursor LineRelPath CloseSubPath SetClipIntersect");
}

}  // namespace
