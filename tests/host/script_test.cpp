// Drawing scripts: what the reader accepts and refuses (raster operations
// the driver leaves to GDI's engine, text), and the driver calls a script
// plays, shifted into each band.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fakedrv.h"
#include "host/print/pages.h"
#include "host/print/script.h"
#include "testutil.h"

namespace {

using fakedrv::Call;

// The bare file name stays visible at the end of the path, which ReadError and
// DriverRefusalsNameTheLine rely on when they cut the folder off a message.
std::string Fixture(const char* name) { return std::string(NARVO_FIXTURES) + "/host/" + name; }

// Reads the text as the script "t.script" in the host fixtures' folder; the
// error, or "" when it reads.
std::string ReadError(const std::string& text) {
    // HOST_FreeScript gets a null pointer here whenever the reading fails. The message is cut from
    // "t.script" on, so expected texts don't depend on where the fixtures live. A message that
    // never names the script would make find return npos and substr throw.
    std::string err;
    HOSTSCRIPT* s = HOST_ReadScript(text, Fixture("t.script"), &err);
    HOST_FreeScript(s);
    return s ? "" : err.substr(err.find("t.script"));
}

// What one run of Play leaves behind. A script that can't be read returns with ok still false, no
// calls, and the reader's message in error, so a test that checks ok first also prints the reason.
struct Played {
    std::vector<Call> calls;
    std::string error;
    bool ok = false;
};

// The one surface all the plays draw on. Apart from its type it stays zeroed, and tests compare
// its address with a call's target to see that the surface is handed through unchanged.
SURFOBJ g_device = [] {
    SURFOBJ so = {};
    so.iType = STYPE_DEVICE;
    return so;
}();

// Reads the text and plays it once into the fake driver, as one band of a 4800 x 6600 page whose
// top left corner lies at origin. Passing FALSE as answer makes the driver's entries refuse, which
// is how the failure messages are reached.
Played Play(const std::string& text, POINTL origin = {0, 0}, BOOL answer = TRUE) {
    Played p;
    HOSTSCRIPT* s = HOST_ReadScript(text, Fixture("t.script"), &p.error);
    EXPECT_NE(s, nullptr) << p.error;
    if (!s) return p;
    // The answer is set after the reset, so whatever the reset does to it, the caller's choice
    // holds while the script plays.
    fakedrv::reset();
    fakedrv::answer() = answer;
    HOSTPAGECTX ctx = {fakedrv::table(), &g_device, {4800, 6600}, 600, 600, TRUE, origin};
    p.ok = HOST_PlayScript(s, &ctx, &p.error);
    // The calls are copied into the result before the reset that follows, so the tests can look at
    // them after the fake driver has been cleared for the next play.
    p.calls = fakedrv::calls();
    fakedrv::reset();
    HOST_FreeScript(s);
    return p;
}

// Path points reach the driver in 28.4 fixed point, sixteen units to a pixel, while scripts and
// these tests write whole pixels: Fx(100, 200) is {1600, 3200}.
POINTFIX Fx(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }
// Compares the points exactly and in order, since POINTFIX is a plain C struct without an equality
// operator. Lists of different lengths are unequal, which also keeps the loop inside both of them.
bool Same(const std::vector<POINTFIX>& a, const std::vector<POINTFIX>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}
// The operator is named with its namespace because RECTL is declared outside fakedrv, so an
// ordinary a == b here would not look there.
bool Same(const RECTL& a, const RECTL& b) { return fakedrv::operator==(a, b); }

// Each entry is read as a script of its own, so an entry that builds a path also has to paint it.
// Several entries sit on a limit, such as the coordinates of one million either way. A stretchblt
// with its corners reversed is accepted as a mirrored blit, whereas the bad lines below show a
// reversed clip rect refused.
TEST(ScriptReader, GoodLines) {
    const char* lines[] = {
        "",
        "   # a comment",
        "#ff0000 is a comment too when it starts the line",
        "clip none",
        "clip rect 0 0 100 100",
        "clip rects 0 0 10 10 20 20 30 30",
        "pen 1 #000000",
        "pen 0 #123456",
        "pen 12 #FF0000 join miter miter 4 cap butt dash 30 10 5 10",
        "brush solid #00ff00   # green",
        "brush hatch diagcross #0000FF",
        "brush hatch horizontal #0000FF #FFFF00",
        "brush pattern gradient 8 8 1",
        "brush pattern image rgb.png",
        "mix 13",
        "rect 10 10 20 20",
        "bitblt 0 0 100 100 0xCCCC gradient 16 16 8",
        "bitblt 0 0 100 100 0xCCCC gradient 16 16 24 from 4 4",
        "bitblt 0 0 100 100 0xF0F0",
        "bitblt 0 0 100 100 0xAAA0",
        "bitblt 0 0 100 100 0x0000",
        "bitblt 0 0 100 100 0xB8B8 image rgb.png",
        "stretchblt 0 0 100 100 image rgb.png",
        "stretchblt 100 100 0 0 gradient 4 4 32 from 1 1 3 3",
        "stretchbltrop 0 0 100 100 0x6666 gradient 4 4 4",
        "copybits 10 10 50 50 gradient 8 8 1 from 2 2",
        "moveto 0 0\nlineto 10 0 10 10\nbezierto 5 15 0 15 0 10\nclosefigure\nstroke",
        "moveto 0 0\nlineto 10 0 10 10\nfill winding",
        "moveto 0 0\nlineto 10 0 10 10\nmoveto 50 50\nlineto 60 60\nstrokefill alternate",
        "moveto 0 0\nmoveto 5 5\nlineto 9 9\nstroke",
        "moveto -1000000 1000000\nlineto 1000000 -1000000\nstroke",
    };
    for (const char* l : lines) EXPECT_EQ(ReadError(l), "") << l;
}

TEST(ScriptReader, BadLinesSayFileLineAndWhat) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"circle 1 2 3", "t.script:1: unknown command 'circle'"},
        {"# x\nclip", "t.script:2: clip takes none, rect L T R B or rects L T R B ..."},
        {"clip rect 0 0 10", "t.script:1: missing coordinate"},
        {"clip rect 0 0 10 10 5", "t.script:1: unexpected '5'"},
        {"clip rect 10 0 0 10", "t.script:1: empty rectangle (right must exceed left and bottom top)"},
        {"clip rects", "t.script:1: missing coordinate"},
        {"rect 0 0 1000001 10", "t.script:1: coordinate 1000001 out of range (-1000000 to 1000000)"},
        {"rect 0 0 ten 10", "t.script:1: bad coordinate 'ten'"},
        {"pen 2 red", "t.script:1: bad colour 'red' (#RRGGBB)"},
        {"pen 2 #12345", "t.script:1: bad colour '#12345' (#RRGGBB)"},
        {"pen 2 #000000 join sharp", "t.script:1: join takes round, bevel or miter"},
        {"pen 2 #000000 dash", "t.script:1: dash needs at least one length"},
        {"pen 2 #000000 bold", "t.script:1: unknown pen option 'bold'"},
        {"brush hatch dots #000000", "t.script:1: unknown hatch 'dots' (horizontal, vertical, fdiagonal, bdiagonal, "
                                     "cross, diagcross)"},
        {"brush solid", "t.script:1: missing colour"},
        {"brush pattern gradient 8 8 16", "t.script:1: depth 16 not one of 1, 4, 8, 24, 32"},
        {"brush pattern picture x.png", "t.script:1: unknown source 'picture' (image FILE or gradient W H DEPTH)"},
        {"brush dotted", "t.script:1: brush takes solid COLOR, hatch STYLE FG [BG] or pattern SOURCE"},
        {"mix 17", "t.script:1: mix 17 out of range (1 to 16)"},
        {"lineto 1 1", "t.script:1: lineto needs a moveto first"},
        {"moveto 0 0\nbezierto 1 1 2 2", "t.script:2: bezierto takes points in threes"},
        {"moveto 0 0\nlineto", "t.script:2: lineto takes points"},
        {"moveto 0 0\nclosefigure", "t.script:2: closefigure without a figure"},
        {"stroke", "t.script:1: no path to paint (moveto and lineto or bezierto first)"},
        {"moveto 0 0\nlineto 5 5", "t.script:2: path never painted (stroke, fill or strokefill)"},
        {"fill evenodd", "t.script:1: unexpected 'evenodd'"},
        {"bitblt 0 0 10 10 0x10000", "t.script:1: ROP4 0x10000 out of range (0 to 65535)"},
        {"bitblt 0 0 10 10 0xCCCC", "t.script:1: ROP4 0xCCCC needs a source bitmap"},
        {"bitblt 0 0 10 10 0x5F5F", "t.script:1: ROP4 0x5F5F needs a source bitmap"},
        {"bitblt 0 0 10 10 0xCCCC gradient 4 4 8 from 4 0", "t.script:1: source point outside the 4 x 4 bitmap"},
        {"stretchblt 0 0 10 10 gradient 4 4 8 from 0 0 5 4",
         "t.script:1: source rectangle outside the 4 x 4 bitmap"},
        {"stretchblt 0 0 0 10 gradient 4 4 8", "t.script:1: empty rectangle"},
        {"copybits 0 0 10 10", "t.script:1: missing source (image FILE or gradient W H DEPTH)"},
        {"copybits 0 0 10 10 gradient 0 4 8", "t.script:1: width 0 out of range (1 to 20000)"},
        {"copybits 0 0 10 10 gradient 20000 20000 32", "t.script:1: gradient too large"},
        {"text 10 10 \"Hello\"", "t.script:1: text needs a font first"},
        {"font Courier", "t.script:1: missing font size"},
        {"font Courier 0", "t.script:1: font size 0 out of range (1 to 1000)"},
        {"font Courier 12 heavy", "t.script:1: unknown font option 'heavy' (bold, italic, angle DEGREES)"},
        {"font \"Courier 12", "t.script:1: unterminated string (a closing \" is missing)"},
        {"font Courier 12\ntext 10 10 Hello", "t.script:2: missing \"STRING\""},
        {"font Courier 12\ntext 10 10 \"a\\x\"", "t.script:2: bad escape in string (only \\\" and \\\\)"},
        {"font Courier 12\ntext 10 10 \"\"", "t.script:2: empty string"},
        {"font Courier 12\ntext 10 10 \"\xC3\"", "t.script:2: string is not UTF-8"},
        {"font Courier 12\ntext 10 10 \"a\" b", "t.script:2: unexpected 'b'"},
        {"font Courier 12 angle 400", "t.script:1: angle 400 out of range (-360 to 360)"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadError(c.text), c.error) << c.text;
}

TEST(ScriptReader, ImagesAreFoundBesideTheScriptAndTheirErrorsNamed) {
    std::string err;
    HOSTSCRIPT* s = HOST_ReadScript("\n\nbitblt 0 0 4 4 0xCCCC image notpng.png", Fixture("t.script"), &err);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(err, Fixture("t.script") + ":3: " + Fixture("notpng.png") + ": not a PNG image");
    s = HOST_ReadScript("stretchblt 0 0 4 4 image truncated.png", Fixture("t.script"), &err);
    EXPECT_EQ(s, nullptr);
    // Only the start of the decoding error is looked for, so the text after "cannot decode" may
    // vary.
    EXPECT_NE(err.find(":1: " + Fixture("truncated.png") + ": cannot decode"), std::string::npos) << err;

    // From a file: relative to its folder, wherever the program runs.
    std::string dir = RootPath("C:\\scripts");
    WriteNativeFile(dir + "/page.script", "stretchblt 0 0 100 100 image " + Fixture("rgb.png") + "\n");
    s = HOST_ReadScriptFile(dir + "/page.script", &err);
    EXPECT_NE(s, nullptr) << err;
    HOST_FreeScript(s);
    // A script that can't be opened has no line to blame, so the message is expected to start with
    // the path and go straight on to the reason.
    EXPECT_EQ(HOST_ReadScriptFile(dir + "/none.script", &err), nullptr);
    EXPECT_EQ(err.find(dir + "/none.script: cannot read the script"), 0u) << err;
}

// The ROP4s each blit takes, listed as the driver's classes give them,
// against every one of the 65536 values.
TEST(ScriptReader, RefusesExactlyTheRopsTheDriverLeavesToTheEngine) {
    // Raster operations whose two hex digits are equal, which means the result doesn't depend on
    // the pattern. 0x00, 0xAA and 0xFF have equal digits too but use no source, and are listed in
    // noSource in their doubled form. 0x55 is in no list, so 0x5555 is expected to be refused.
    const ROP4 srcDest[] = {0x11, 0x22, 0x33, 0x44, 0x66, 0x77, 0x88, 0x99, 0xBB, 0xCC, 0xDD, 0xEE};
    std::set<ROP4> sourceCopy, noSource = {0x0000, 0x00AA, 0xFFAA, 0xFFFF, 0x5A5A, 0x5AAA, 0xA0A0, 0xAAF0,
                                            0xF0AA, 0xF0F0, 0xFAFA, 0xAAAA, 0xAAA0};
    // A ROP4 holds one operation for each state of the mask, a byte apiece. Without a mask both
    // bytes are the same, so 0xCC becomes 0xCCCC. A mixed pair such as 0xCC66 never enters the set
    // and must be refused.
    for (ROP4 r : srcDest) sourceCopy.insert(r << 8 | r);
    const std::set<ROP4> throughBrush = {0xB8B8, 0xBABA, 0xE2E2};
    // The loop can end only because ROP4 is wider than 16 bits: rop has to reach 0x10000 for the
    // condition to fail.
    for (ROP4 rop = 0; rop <= 0xFFFF; rop++) {
        const bool withSource = sourceCopy.count(rop) || noSource.count(rop) || throughBrush.count(rop);
        const bool stretched = sourceCopy.count(rop) || throughBrush.count(rop);
        // Classes 0 and 6 are the ones that count as not drawn. With a source bitmap at hand, the
        // drawn operations must be exactly the three lists taken together.
        EXPECT_EQ(HOST_RopClass(rop, true) != 6 && HOST_RopClass(rop, true) != 0, withSource) << std::hex << rop;
        // Without a source the drawn classes are 2 to 4, and they must match noSource exactly.
        // 0xCCCC has to fall outside that range here, although it is drawn when a source is given.
        EXPECT_EQ(HOST_RopClass(rop, false) >= 2 && HOST_RopClass(rop, false) <= 4, noSource.count(rop) == 1)
            << std::hex << rop;
        // A stretching blit takes only classes 1 and 5, those that read the source. An operation
        // such as 0xF0F0 is drawn by bitblt but has nothing to stretch.
        EXPECT_EQ(HOST_RopClass(rop, true) == 1 || HOST_RopClass(rop, true) == 5, stretched) << std::hex << rop;
    }
    // And the reader's answers for a sample from every class.
    char hex[8];
    const ROP4 sample[] = {0xCCCC, 0x6666, 0xCCAA, 0x11AA, 0xEEAA, 0x00AA, 0xFFFF, 0x5AAA, 0xAAA0, 0xAAAA,
                           0xB8B8, 0xE2E2, 0x5F5F, 0xCC66, 0x8888, 0x1234};
    for (ROP4 rop : sample) {
        // Four upper-case digits, as the reader prints them, because the string serves both as
        // script text and as part of the expected message. With "0x" and the closing zero it needs
        // 7 of the 8 bytes.
        std::snprintf(hex, sizeof hex, "0x%04X", (unsigned)rop);
        const bool withSource = sourceCopy.count(rop) || noSource.count(rop) || throughBrush.count(rop);
        std::string e = ReadError(std::string("bitblt 0 0 9 9 ") + hex + " gradient 2 2 8");
        EXPECT_EQ(e.empty(), withSource) << hex << " " << e;
        if (!withSource) {
            EXPECT_EQ(e, std::string("t.script:1: ROP4 ") + hex +
                             " is not drawn by the driver: it goes to GDI's engine (EngBitBlt)");
        }
        // The same operation can pass bitblt and fail here: 0xAAAA is in noSource, so the blit
        // above accepts it while stretchbltrop must send it to the engine.
        e = ReadError(std::string("stretchbltrop 0 0 9 9 ") + hex + " gradient 2 2 8");
        EXPECT_EQ(e.empty(), sourceCopy.count(rop) || throughBrush.count(rop)) << hex << " " << e;
        if (!e.empty()) {
            EXPECT_NE(e.find("(EngStretchBltROP)"), std::string::npos) << e;
        }
    }
}

// One script covers the three painting commands and is played in two bands. The settings carry
// over from one command to the next: the blue brush set before the first fill still fills the last
// path, and the pen and mix set later apply only from there on.
TEST(ScriptPlay, PathsPenAndFillModesShiftedIntoTheBand) {
    const std::string text =
        "pen 8 #FF8000 join miter cap butt miter 4 dash 30 10\n"
        "moveto 100 200\n"
        "lineto 300 200 300 400\n"
        "bezierto 250 450 150 450 100 400\n"
        "closefigure\n"
        "lineto 50 50\n"
        "stroke\n"
        "brush solid #0000FF\n"
        "pen 1 #00FF00\n"
        "moveto 0 0\nlineto 10 0 10 10\nfill winding\n"
        "moveto 0 0\nlineto 10 0 10 10\nfill\n"
        "mix 7\n"
        "moveto 0 0\nlineto 10 0 10 10\nstrokefill\n";
    for (POINTL origin : {POINTL{0, 0}, POINTL{0, 1000}}) {
        Played p = Play(text, origin);
        ASSERT_TRUE(p.ok) << p.error;
        ASSERT_EQ(p.calls.size(), 4u);
        // The origin is subtracted from every y. In the band that starts at 1000, the script's y
        // of 200 becomes -800, above the band's top but still sent, since clipping is left to the
        // driver.
        const LONG dy = -origin.y;
        const Call& s = p.calls[0];
        EXPECT_EQ(s.index, (ULONG)INDEX_DrvStrokePath);
        EXPECT_EQ(s.target, &g_device);
        // The path arrives as runs of one kind: the two lines with their start point, the curve
        // that closes the figure, and the line after the close. The curve's run holds just its
        // three points, as it continues from the last point of the run before.
        ASSERT_EQ(s.path.size(), 3u);
        EXPECT_EQ(s.path[0].flags, PD_BEGINSUBPATH);
        EXPECT_TRUE(Same(s.path[0].pts, {Fx(100, 200 + dy), Fx(300, 200 + dy), Fx(300, 400 + dy)}));
        EXPECT_EQ(s.path[1].flags, PD_BEZIERS | PD_ENDSUBPATH | PD_CLOSEFIGURE);
        EXPECT_TRUE(Same(s.path[1].pts, {Fx(250, 450 + dy), Fx(150, 450 + dy), Fx(100, 400 + dy)}));
        // After the close, the next figure starts where the closed one began.
        EXPECT_EQ(s.path[2].flags, PD_BEGINSUBPATH | PD_ENDSUBPATH);
        EXPECT_TRUE(Same(s.path[2].pts, {Fx(100, 200 + dy), Fx(50, 50 + dy)}));
        EXPECT_EQ(s.penColor, 0x0080FFu);  // red in the low byte
        EXPECT_EQ(s.la.fl, LA_GEOMETRIC | LA_STYLED);
        // The width is a union: a geometric pen is read through the float member, while the
        // cosmetic pen further down is read through the integer one.
        EXPECT_EQ(s.la.elWidth.e, 8.0f);
        EXPECT_EQ(s.la.iJoin, (ULONG)JOIN_MITER);
        EXPECT_EQ(s.la.iEndCap, (ULONG)ENDCAP_BUTT);
        EXPECT_EQ(s.la.eMiterLimit, 4.0f);
        ASSERT_EQ(s.style.size(), 2u);
        EXPECT_EQ(s.style[0].e, 30.0f);
        EXPECT_EQ(s.style[1].e, 10.0f);
        EXPECT_TRUE(s.hasXform);
        // With no mix command the default is 13, plain copying. The value is held twice, for
        // foreground and background, so 13 gives 0x0D0D and the later "mix 7" gives 0x0707.
        EXPECT_EQ(s.mix, 0x0D0Du);

        const Call& f = p.calls[1];
        EXPECT_EQ(f.index, (ULONG)INDEX_DrvFillPath);
        EXPECT_EQ(f.fill, FP_WINDINGMODE);
        ASSERT_TRUE(f.hasBrush);
        EXPECT_EQ(f.brushColor, 0xFF0000u);
        // A solid brush travels as its colour alone, so the driver is never asked to realize it.
        EXPECT_FALSE(f.brushRealized);
        ASSERT_EQ(f.path.size(), 1u);
        // Filling doesn't close the figure in the path data: the closing flag appears only where
        // the script says closefigure.
        EXPECT_EQ(f.path[0].flags, PD_BEGINSUBPATH | PD_ENDSUBPATH);
        // A fill with no mode named is an alternate fill.
        EXPECT_EQ(p.calls[2].fill, FP_ALTERNATEMODE);

        const Call& sf = p.calls[3];
        EXPECT_EQ(sf.index, (ULONG)INDEX_DrvStrokeAndFillPath);
        EXPECT_EQ(sf.penColor, 0x00FF00u);
        EXPECT_EQ(sf.brushColor, 0xFF0000u);
        EXPECT_EQ(sf.la.fl, 0u);  // a cosmetic pen
        EXPECT_EQ(sf.la.elWidth.l, 1);
        EXPECT_EQ(sf.mix, 0x0707u);
        // Every call has a clip: trivial, the page in band coordinates.
        for (const Call& c : p.calls) {
            EXPECT_EQ(c.complexity, DC_TRIVIAL);
            EXPECT_TRUE(Same(c.clipBounds, RECTL{0, dy, 4800, 6600 + dy}));
        }
    }
}

// Follows the clip through its three forms and back to none. The five rects meet four clip
// settings, because the second and third rect share one.
TEST(ScriptPlay, ClipsAreRectOrComplexAndNewInEveryBand) {
    const std::string text =
        "rect 0 0 10 10\n"
        "clip rect 100 100 200 300\n"
        "rect 0 0 10 10\n"
        "rect 0 0 10 10\n"
        "clip rects 0 0 10 10 20 20 40 30\n"
        "rect 0 0 10 10\n"
        "clip none\n"
        "rect 0 0 10 10\n";
    // Declared outside the loop so it collects the region numbers of both bands. A driver may use
    // this number to recognise a clip it has already set up, so a number repeated in another band,
    // where the same clip lies elsewhere, would leave a stale region in use.
    std::set<ULONG> uniq;
    for (POINTL origin : {POINTL{0, 0}, POINTL{0, 50}}) {
        Played p = Play(text, origin);
        ASSERT_TRUE(p.ok) << p.error;
        ASSERT_EQ(p.calls.size(), 5u);
        const LONG dy = -origin.y;
        EXPECT_EQ(p.calls[0].complexity, DC_TRIVIAL);
        EXPECT_EQ(p.calls[1].complexity, DC_RECT);
        EXPECT_TRUE(Same(p.calls[1].clipBounds, RECTL{100, 100 + dy, 200, 300 + dy}));
        EXPECT_TRUE(Same(p.calls[1].rect, RECTL{0, dy, 10, 10 + dy}));
        // One region for both calls under the same clip.
        EXPECT_EQ(p.calls[1].clipUniq, p.calls[2].clipUniq);
        const Call& cx = p.calls[3];
        EXPECT_EQ(cx.complexity, DC_COMPLEX);
        // The bounds enclose both rectangles: 0 0 10 10 and 20 20 40 30 together give 0 0 40 30,
        // including space that neither covers. That is why the separate rectangles are checked as
        // well.
        EXPECT_TRUE(Same(cx.clipBounds, RECTL{0, dy, 40, 30 + dy}));
        ASSERT_EQ(cx.clipRects.size(), 2u);
        EXPECT_TRUE(Same(cx.clipRects[1], RECTL{20, 20 + dy, 40, 30 + dy}));
        // The outline offers the same region as a path, one closed figure for each rectangle, with
        // the corners running from top left to top right and on round.
        ASSERT_EQ(cx.clipOutline.size(), 2u);
        EXPECT_EQ(cx.clipOutline[0].flags, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE);
        EXPECT_TRUE(Same(cx.clipOutline[1].pts, {Fx(20, 20 + dy), Fx(40, 20 + dy), Fx(40, 30 + dy), Fx(20, 30 + dy)}));
        EXPECT_EQ(p.calls[4].complexity, DC_TRIVIAL);
        for (const Call& c : p.calls) {
            // Zero is ruled out because a region number of 0 tells a driver not to cache the clip.
            EXPECT_NE(c.clipUniq, 0u);
            uniq.insert(c.clipUniq);
        }
    }
    // Four regions a band, none met again in the other band.
    EXPECT_EQ(uniq.size(), 8u);
    // After both bands no clip path is still counted as live, so asking for the outline must not
    // leave a path behind.
    EXPECT_EQ(PLAT_ClipLivePaths(), 0);
}

// The index of each call matters below: the realizations are calls 1, 5, 7 and 9, each recorded
// just before the call that first needs that brush. Adding a line to the script shifts the
// indexes.
TEST(ScriptPlay, BrushesAreRealizedOnceWhenFirstNeeded) {
    const std::string text =
        "brush hatch fdiagonal #FF0000\n"
        "moveto 0 0\nlineto 9 0 9 9\nstroke\n"          // the pen: no brush realized
        "rect 0 0 10 10\n"                               // realizes
        "moveto 0 0\nlineto 9 0 9 9\nfill\n"            // already realized
        "bitblt 0 0 10 10 0xCCCC gradient 2 2 8\n"      // no pattern in the ROP: no brush
        "brush hatch horizontal #00FF00 #000080\n"
        "rect 0 0 10 10\n"                               // realizes the new one
        "brush pattern image rgb.png\n"
        "bitblt 0 0 10 10 0xF0F0\n"
        "brush pattern gradient 4 2 1\n"
        "moveto 0 0\nlineto 9 0 9 9\nstrokefill\n";
    Played p = Play(text);
    ASSERT_TRUE(p.ok) << p.error;
    std::vector<ULONG> seq;
    for (const Call& c : p.calls) seq.push_back(c.index);
    EXPECT_EQ(seq, (std::vector<ULONG>{INDEX_DrvStrokePath, INDEX_DrvRealizeBrush, INDEX_DrvBitBlt,
                                       INDEX_DrvFillPath, INDEX_DrvBitBlt, INDEX_DrvRealizeBrush, INDEX_DrvBitBlt,
                                       INDEX_DrvRealizeBrush, INDEX_DrvBitBlt, INDEX_DrvRealizeBrush,
                                       INDEX_DrvStrokeAndFillPath}));
    const Call& h = p.calls[1];
    EXPECT_EQ(h.target, &g_device);
    EXPECT_EQ(h.iHatch, (ULONG)HS_FDIAGONAL);
    EXPECT_EQ(h.patFormat, (ULONG)BMF_1BPP);
    EXPECT_EQ(h.patSize.cx, 8);
    EXPECT_EQ(h.patSize.cy, 8);
    // Eight rows of 8 one-bit pixels, each row padded to 4 bytes, make 32 bytes.
    ASSERT_EQ(h.patRows.size(), 32u);
    // 0x7F clears only the leftmost bit and 0xFE, in the last row at byte 28, only the rightmost.
    // A cleared bit is index 0 in the colour table, the hatch colour, so the set bits are the
    // background.
    EXPECT_EQ(h.patRows[0], 0x7F);  // the line runs down to the right
    EXPECT_EQ(h.patRows[28], 0xFE);
    EXPECT_EQ(h.table, (std::vector<ULONG>{0x0000FF, 0xFFFFFF}));  // hatch colour, white behind
    const Call& rect = p.calls[2];
    // A rect has no driver entry of its own: it goes out as a DrvBitBlt that copies the pattern,
    // 0xF0F0, with no source.
    EXPECT_EQ(rect.rop, 0xF0F0u);
    EXPECT_EQ(rect.brushColor, BRUSHOBJ_NOTSOLID);
    EXPECT_TRUE(rect.brushRealized);
    EXPECT_EQ(rect.src, nullptr);
    EXPECT_FALSE(rect.hasXlo);
    EXPECT_TRUE(p.calls[3].brushRealized);
    // 0xCCCC copies the source and ignores the pattern, so the brush is left out although one is
    // set.
    EXPECT_FALSE(p.calls[4].hasBrush);
    EXPECT_EQ(p.calls[5].table, (std::vector<ULONG>{0x00FF00, 0x800000}));
    // Byte 12 starts row 3, which is all zero bits: the horizontal line fills that row with the
    // hatch colour.
    EXPECT_EQ(p.calls[5].patRows[12], 0x00);
    // A direct-colour pattern goes over in the device's order, red first,
    // with a trivial translation.
    const Call& img = p.calls[7];
    // The real hatch styles run from 0 to 5, so 6 says that the pattern is a bitmap.
    EXPECT_EQ(img.iHatch, 6u);
    EXPECT_EQ(img.patFormat, (ULONG)BMF_24BPP);
    ASSERT_TRUE(img.hasXlo);
    EXPECT_EQ(img.xlo.flXlate, XO_TRIVIAL);
    ASSERT_GE(img.patRows.size(), 6u);
    EXPECT_EQ(std::vector<int>(img.patRows.begin(), img.patRows.begin() + 6), (std::vector<int>{255, 0, 0, 0, 255, 0}));
    const Call& g = p.calls[9];
    EXPECT_EQ(g.patFormat, (ULONG)BMF_1BPP);
    EXPECT_EQ(g.table, (std::vector<ULONG>{0x000000, 0xFFFFFF}));
    EXPECT_TRUE(p.calls[10].brushRealized);
}

// Each command is played with the band starting at y 10, so destination rectangles move up by 10
// while source points and rectangles stay as written. The brush command makes no call, which
// leaves six calls for seven lines.
TEST(ScriptPlay, BlitsCarryTheirSourcesRopsAndRectangles) {
    const std::string text =
        "bitblt 10 20 30 40 0xCCCC gradient 16 8 8 from 3 2\n"
        "bitblt 10 20 30 40 0xFFFF\n"
        "brush solid #FF0000\n"
        "bitblt 10 20 30 40 0xB8B8 image rgb.png\n"
        "stretchblt 300 200 100 100 gradient 4 4 32 from 1 1 3 3\n"
        "stretchbltrop 0 0 100 100 0x6666 gradient 4 4 4\n"
        "copybits 10 10 50 50 gradient 8 8 1 from 2 2\n";
    Played p = Play(text, POINTL{0, 10});
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.calls.size(), 6u);
    const Call& b = p.calls[0];
    EXPECT_EQ(b.index, (ULONG)INDEX_DrvBitBlt);
    EXPECT_EQ(b.rop, 0xCCCCu);
    EXPECT_TRUE(Same(b.rect, RECTL{10, 10, 30, 30}));
    EXPECT_EQ(b.srcPt.x, 3);  // source points are in the bitmap, never shifted
    EXPECT_EQ(b.srcPt.y, 2);
    ASSERT_NE(b.src, nullptr);
    EXPECT_EQ(b.srcFormat, (ULONG)BMF_8BPP);
    EXPECT_EQ(b.srcSize.cx, 16);
    EXPECT_EQ(b.xlo.flXlate, XO_TABLE);
    // An indexed source brings a full colour table for its depth: 256 entries at 8 bits, 16 at 4
    // bits and 2 at 1 bit, as the later calls show.
    ASSERT_EQ(b.table.size(), 256u);
    EXPECT_EQ(b.table[0], 0xFF0000u);  // blue
    EXPECT_EQ(b.table[255], 0x0000FFu);  // red
    // A bottom-up ramp: the pixel at the right of the top row has the last index.
    EXPECT_LT(b.srcDelta, 0);
    ASSERT_EQ(b.srcTopRow.size(), 16u);
    // The last of the 16 columns holds index 240, which is 15 times 16: the ramp spreads the 256
    // indexes over the width.
    EXPECT_EQ(b.srcTopRow[15], 240);
    // 0xFFFF paints white whatever the source, so the source bitmap, its colour translation and
    // its point are all absent.
    EXPECT_EQ(p.calls[1].src, nullptr);
    EXPECT_FALSE(p.calls[1].hasXlo);
    EXPECT_FALSE(p.calls[1].hasSrcPt);
    const Call& tb = p.calls[2];
    EXPECT_EQ(tb.rop, 0xB8B8u);
    EXPECT_EQ(tb.brushColor, 0x0000FFu);
    // An image used as a blit source keeps its blue-first byte order, so the translation is
    // neither trivial nor a table and the driver has to swap the colours. An image in a pattern
    // brush is handed over red first instead.
    EXPECT_EQ(tb.xlo.iSrcType, PAL_BGR);
    EXPECT_EQ(tb.xlo.flXlate & (XO_TRIVIAL | XO_TABLE), 0u);
    const Call& st = p.calls[3];
    EXPECT_EQ(st.index, (ULONG)INDEX_DrvStretchBlt);
    EXPECT_TRUE(Same(st.rect, RECTL{300, 190, 100, 90}));  // mirrored as written
    EXPECT_TRUE(Same(st.srcRect, RECTL{1, 1, 3, 3}));
    EXPECT_EQ(st.srcFormat, (ULONG)BMF_32BPP);
    // Mode 3 is COLORONCOLOR, in which dropped rows and columns are simply left out.
    EXPECT_EQ(st.mode, 3u);
    const Call& sr = p.calls[4];
    EXPECT_EQ(sr.index, (ULONG)INDEX_DrvStretchBltROP);
    EXPECT_EQ(sr.rop, 0x6666u);
    EXPECT_FALSE(sr.hasBrush);
    // With no "from" in the script, the whole 4 x 4 bitmap is the source.
    EXPECT_TRUE(Same(sr.srcRect, RECTL{0, 0, 4, 4}));
    EXPECT_EQ(sr.table.size(), 16u);
    const Call& cb = p.calls[5];
    EXPECT_EQ(cb.index, (ULONG)INDEX_DrvCopyBits);
    EXPECT_TRUE(Same(cb.rect, RECTL{10, 0, 50, 40}));
    EXPECT_EQ(cb.srcPt.x, 2);
    EXPECT_EQ(cb.table, (std::vector<ULONG>{0x000000, 0xFFFFFF}));
}

TEST(ScriptPlay, DriverRefusalsNameTheLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"# one\nmoveto 0 0\nlineto 5 5\nfill", "t.script:4: DrvFillPath failed"},
        {"rect 0 0 5 5", "t.script:1: DrvBitBlt failed (ROP4 0xF0F0)"},
        {"brush hatch cross #000000\n\nrect 0 0 5 5",
         "t.script:3: the graphics driver could not realize the brush (DrvRealizeBrush)"},
        {"copybits 0 0 5 5 gradient 2 2 24", "t.script:1: DrvCopyBits failed"},
    };
    for (const Case& c : cases) {
        Played p = Play(c.text, POINTL{0, 0}, FALSE);
        EXPECT_FALSE(p.ok) << c.text;
        // Play keeps the full path in its message, so the folder is put in front of the expected
        // text. The 8 characters cut off are "t.script", which the texts in the table already
        // start with.
        EXPECT_EQ(p.error, Fixture("t.script").substr(0, Fixture("t.script").size() - 8) + c.error) << c.text;
    }
}

// A string's glyphs start at its point, shifted into the band, and follow
// the face's advances along the turned baseline; the text has the clip and
// the solid brush's colour.
TEST(ScriptPlay, TextGoesToDrvTextOutShiftedIntoTheBand) {
    const std::string text =
        "font \"DejaVu Sans\" 12 angle 90\n"
        "brush solid #FF0000\n"
        "clip rect 0 0 900 900\n"
        "text 100 500 \"Hi \\\"#\\\"\"\n";
    for (POINTL origin : {POINTL{0, 0}, POINTL{0, 300}}) {
        Played p = Play(text, origin);
        ASSERT_TRUE(p.ok) << p.error;
        ASSERT_EQ(p.calls.size(), 1u);
        const Call& c = p.calls[0];
        EXPECT_EQ(c.index, (ULONG)INDEX_DrvTextOut);
        // The escaped quotes arrive as plain quotes, and the # inside the string doesn't start a
        // comment. That makes six characters, hence the six glyphs expected below.
        EXPECT_EQ(c.text, u"Hi \"#\"");
        EXPECT_EQ(c.fontType & FO_TYPE_TRUETYPE, FO_TYPE_TRUETYPE);
        // Text takes its colour from the solid brush, and no pen is needed.
        EXPECT_EQ(c.foreColor, 0x0000FFu);
        EXPECT_EQ(c.complexity, DC_RECT);
        ASSERT_EQ(c.glyphs.size(), 6u);
        EXPECT_EQ(c.glyphs[0].x, 100);
        EXPECT_EQ(c.glyphs[0].y, 500 - origin.y);
        // Upwards: x stays, y falls.
        EXPECT_EQ(c.glyphs[5].x, 100);
        EXPECT_LT(c.glyphs[5].y, c.glyphs[0].y);
    }
}

// The sample script reads, plays, and reaches every drawing entry.
TEST(ScriptPlay, SampleScriptDrivesEveryEntry) {
    std::string err;
    // The sample is read from its file, so Play, which reads text as if it lay in the fixtures'
    // folder, can't be used, and the steps are repeated here.
    HOSTSCRIPT* s = HOST_ReadScriptFile(std::string(NARVO_SAMPLES) + "/sample.script", &err);
    ASSERT_NE(s, nullptr) << err;
    fakedrv::reset();
    HOSTPAGECTX ctx = {fakedrv::table(), &g_device, {4800, 6600}, 600, 600, TRUE, {0, 0}};
    EXPECT_TRUE(HOST_PlayScript(s, &ctx, &err)) << err;
    std::set<ULONG> seen;
    std::set<BYTE> clips;
    for (const Call& c : fakedrv::calls()) {
        seen.insert(c.index);
        // Realizing a brush involves no clip, so only calls that carry one add to the set.
        if (c.hasClip) clips.insert(c.complexity);
    }
    // The sets must match exactly: a sample that stops using one of these entries fails, and so
    // does one that starts using another.
    EXPECT_EQ(seen, (std::set<ULONG>{INDEX_DrvBitBlt, INDEX_DrvStretchBlt, INDEX_DrvStretchBltROP, INDEX_DrvCopyBits,
                                     INDEX_DrvStrokePath, INDEX_DrvFillPath, INDEX_DrvStrokeAndFillPath,
                                     INDEX_DrvRealizeBrush, INDEX_DrvTextOut}));
    EXPECT_EQ(clips, (std::set<BYTE>{DC_TRIVIAL, DC_RECT, DC_COMPLEX}));
    fakedrv::reset();
    HOST_FreeScript(s);
}

}  // namespace
