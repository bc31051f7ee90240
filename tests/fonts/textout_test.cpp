// Text output: device-font text with the library's 80 printer fonts, the
// font mapping of TrueType requests (ForceROM scores, UserSub through the
// printer's substitution table), the spacing of each orientation, the
// character attributes, and the failures of a text call.
#include "fonts/textout.h"
#include "render/gfx.h"
#include "config/drvlib.h"
#include "render/regdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cfgimage.h"
#include "xlreader.h"
#include "gdiobj.h"
#include "rendertest.h"
#include "config/drvmem.h"
#include "shared/layout/layout.h"

extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved);
extern HMODULE ghmodDrv;

namespace {

// ---- metrics, fonts and strings ------------------------------------------------------------------------
// An IFIMETRICS record with its family and face names behind it.
struct Ifi {
    std::vector<BYTE> bytes;
    IFIMETRICS* get() { return reinterpret_cast<IFIMETRICS*>(bytes.data()); }
    Ifi(const std::u16string& family, const std::u16string& face = u"", WORD em = 2048) {
        const std::u16string f = face.empty() ? family : face;
        bytes.assign(sizeof(IFIMETRICS) + 2 * (family.size() + 1) + 2 * (f.size() + 1), 0);
        IFIMETRICS* i = get();
        i->cjThis = (ULONG)bytes.size();
        i->dpwszFamilyName = sizeof(IFIMETRICS);
        i->dpwszFaceName = (PTRDIFF32)(sizeof(IFIMETRICS) + 2 * (family.size() + 1));
        std::memcpy(bytes.data() + i->dpwszFamilyName, family.c_str(), 2 * family.size());
        std::memcpy(bytes.data() + i->dpwszFaceName, f.c_str(), 2 * f.size());
        i->fwdUnitsPerEm = (FWORD)em;
        i->usWinWeight = 400;
    }
};

// A font object of em height px device pixels whose baseline is turned by
// deg degrees counter-clockwise (device y down); width px by default.
struct Fo {
    XFORMOBJ xo = {};
    FONTOBJ fo = {};
    Fo(ULONG type, ULONG face, IFIMETRICS* ifi, double px, double deg = 0, double widthPx = 0) {
        const double em = ifi ? ifi->fwdUnitsPerEm : 2048;
        const double s = px / em, w = (widthPx ? widthPx : px) / em;
        const double r = deg * 3.14159265358979323846 / 180.0, c = std::cos(r), n = std::sin(r);
        xo.xform = XFORML{(FLOAT)(w * c), (FLOAT)(-w * n), (FLOAT)(-s * n), (FLOAT)(-s * c), 0.0f, 0.0f};
        fo.iUniq = 7;
        fo.iFace = face;
        fo.flFontType = type;
        fo.pxo = &xo;
        fo.pifi = ifi;
    }
};

// A string whose glyphs start at (x, y) and step by (dx, dy); glyph handle =
// the character (as the device fonts' glyph set has it).
struct Str {
    std::u16string text;
    std::vector<GLYPHPOS> gp;
    STROBJ so = {};
    Str(const std::u16string& t, LONG x, LONG y, LONG dx, LONG dy) : text(t) {
        for (size_t i = 0; i < t.size(); i++)
            gp.push_back(GLYPHPOS{(HGLYPH)t[i], nullptr, POINTL{x + (LONG)i * dx, y + (LONG)i * dy}});
        so.cGlyphs = (ULONG)t.size();
        so.pgp = gp.data();
        so.pwszOrg = reinterpret_cast<LPWSTR>(text.data());
        so.rclBkGround = RECTL{x, y - 100, x + (LONG)t.size() * 60 + 1, y + 30};
    }
};

LAYOUT* Layout(TestDev& dev) { return reinterpret_cast<LAYOUT*>(dev->layout); }

std::vector<double> Values(const XLItem* op, uint16_t id) {
    const XLAttr* a = op ? op->attr(id) : nullptr;
    return a ? a->value.v : std::vector<double>{};
}

const XLItem* Find(const std::vector<const XLItem*>& ops, const std::string& name, size_t nth = 0) {
    for (const XLItem* op : ops)
        if (op->name() == name && nth-- == 0) return op;
    return nullptr;
}

// The library's fonts 1..count loaded into the device as enabling does.
class TextCall : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = PLAT_NewHandle();
        DllEntryPoint(module_, DLL_PROCESS_ATTACH, nullptr);
        dev_ = std::make_unique<TestDev>();
        Layout(*dev_)->nupCount = -1;
        Load(DEVFONT_MAX);
    }
    void TearDown() override {
        FreeDeviceFontMem(dev_->get());
        DRVMEM_FreeHandle(&(*dev_)->hCharInfo);
        dev_.reset();
        DllEntryPoint(module_, DLL_PROCESS_DETACH, nullptr);
    }
    void Load(DWORD count) {
        TestDev& dev = *dev_;
        FreeDeviceFontMem(dev.get());
        dev->hModule = ghmodDrv;
        dev->devFontCount = count;
        dev->devFonts = GlobalAlloc(GHND, (count ? count : 1) * sizeof(DEVFONT*));
        auto** slots = static_cast<DEVFONT**>(GlobalLock(dev->devFonts));
        for (DWORD n = 1; n <= count; n++) ASSERT_NE(slots[n - 1] = GetFont(dev.get(), n), nullptr) << n;
    }
    IFIMETRICS* Metrics(ULONG n) { return DevFontOf(dev_->get(), n)->ifi; }
    BOOL Text(Str& s, FONTOBJ* fo, RECTL* opaque = nullptr, BRUSHOBJ* fore = nullptr, RECTL* extra = nullptr) {
        return PDLTextOut(nullptr, &s.so, fo, nullptr, extra, opaque, fore, nullptr, nullptr, 0x0D0D, dev_->get());
    }
    // The operators written since the last call (kept until the next one).
    std::vector<const XLItem*> Ops() {
        last_ = XL_Parse(dev_->take(), true);
        EXPECT_TRUE(last_.errors.empty()) << last_.errors.front();
        return last_.operators();
    }
    TestDev& dev() { return *dev_; }

    HMODULE module_ = 0;
    std::unique_ptr<TestDev> dev_;
    XLStream last_;
};

// ---- device fonts ------------------------------------------------------------------------------------------

TEST_F(TextCall, ADeviceFontOutsideTheListFailsWithInvalidParameter) {
    for (ULONG face : {(ULONG)0, (ULONG)DEVFONT_MAX + 1}) {
        Fo f(FO_TYPE_DEVICE, face, Metrics(9), 100);
        Str s(u"AB", 100, 200, 60, 0);
        SetLastError(0);
        EXPECT_FALSE(Text(s, &f.fo)) << face;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER) << face;
        EXPECT_EQ(dev().take(), "") << face;
    }
}

TEST_F(TextCall, ASingleGlyphIsCursorFontAndTextWithoutSpacing) {
    Fo courier(FO_TYPE_DEVICE, 9, Metrics(9), 100);
    Str s(u"A", 100, 200, 60, 0);
    ASSERT_TRUE(Text(s, &courier.fo));
    auto ops = Ops();
    const XLItem* cursor = Find(ops, "SetCursor");
    const XLItem* font = Find(ops, "SetFont");
    const XLItem* text = Find(ops, "Text");
    ASSERT_TRUE(cursor && font && text) << last_.opNames();
    EXPECT_EQ(Values(cursor, XLA_Point), (std::vector<double>{100, 200}));
    EXPECT_EQ(font->attr(XLA_FontName)->value.bytes, std::string(pcl6fttab[8], 16));
    EXPECT_EQ(font->num(XLA_CharSize), 100.0);
    EXPECT_EQ(font->num(XLA_SymbolSet), 629);
    EXPECT_EQ(Values(text, XLA_TextData), std::vector<double>{65});
    EXPECT_EQ(text->attr(XLA_XSpacingData), nullptr);
    EXPECT_EQ(text->attr(XLA_YSpacingData), nullptr);
    // The device font is selected before the run is placed.
    EXPECT_LT(font->offset, cursor->offset);
    EXPECT_LT(cursor->offset, text->offset);
    EXPECT_EQ(dev()->pageFlags & PAGEF_MARKS, PAGEF_MARKS);

    // The same font again needs no SetFont.
    Str again(u"B", 300, 200, 60, 0);
    ASSERT_TRUE(Text(again, &courier.fo));
    EXPECT_EQ(Find(Ops(), "SetFont"), nullptr);
}

TEST_F(TextCall, SpacingFollowsTheOrientation) {
    struct Case {
        double deg;
        LONG dx, dy;
        LONG angle;
        bool x, y;
    } cases[] = {
        {0, 60, 0, 0, true, false},
        {90, 0, -60, 90, false, true},
        {180, -60, 0, 180, true, false},
        {45, 42, -42, 45, true, true},
    };
    for (const Case& c : cases) {
        dev().startPage();
        Fo courier(FO_TYPE_DEVICE, 9, Metrics(9), 100, c.deg);
        Str s(u"ABC", 1000, 1000, c.dx, c.dy);
        ASSERT_TRUE(Text(s, &courier.fo)) << c.deg;
        EXPECT_EQ(dev()->charOrient, c.angle);
        auto ops = Ops();
        const XLItem* text = Find(ops, "Text");
        ASSERT_NE(text, nullptr) << c.deg;
        EXPECT_EQ(Values(text, XLA_TextData), (std::vector<double>{65, 66, 67}));
        EXPECT_EQ(text->attr(XLA_XSpacingData) != nullptr, c.x) << c.deg;
        EXPECT_EQ(text->attr(XLA_YSpacingData) != nullptr, c.y) << c.deg;
        if (c.x) EXPECT_EQ(Values(text, XLA_XSpacingData), (std::vector<double>{(double)c.dx, (double)c.dx, 0}));
        if (c.y) EXPECT_EQ(Values(text, XLA_YSpacingData), (std::vector<double>{(double)c.dy, (double)c.dy, 0}));
        // The angle is set for the text and put back after it.
        const XLItem* angle = Find(ops, "SetCharAngle");
        if (c.angle) {
            ASSERT_NE(angle, nullptr);
            EXPECT_EQ(angle->num(XLA_CharAngle), c.angle);
            EXPECT_LT(angle->offset, text->offset);
            const XLItem* back = Find(ops, "SetCharAngle", 1);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->num(XLA_CharAngle), 0);
        }
    }
}

TEST_F(TextCall, ThreeHundredGlyphsInOneTextAndInPiecesWithoutMemory) {
    Fo courier(FO_TYPE_DEVICE, 9, Metrics(9), 100);
    Str s(std::u16string(300, u'x'), 0, 500, 10, 0);
    ASSERT_TRUE(Text(s, &courier.fo));
    auto ops = Ops();
    const XLItem* text = Find(ops, "Text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Values(text, XLA_TextData).size(), 300u);
    std::vector<double> spacing(300, 10);
    spacing.back() = 0;
    EXPECT_EQ(Values(text, XLA_XSpacingData), spacing);
    EXPECT_EQ(Find(ops, "Text", 1), nullptr);

    // Without the spacing block the same glyphs go out 256 at a time, the
    // second piece placed where the first one ended.
    PLAT_FailAllocAt(1);
    ASSERT_TRUE(Text(s, &courier.fo));
    PLAT_FailAllocAt(0);
    ops = Ops();
    const XLItem* first = Find(ops, "Text");
    const XLItem* second = Find(ops, "Text", 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(Values(first, XLA_TextData).size(), 256u);
    EXPECT_EQ(Values(second, XLA_TextData).size(), 44u);
    EXPECT_EQ(Values(second, XLA_XSpacingData).back(), 0);
    EXPECT_EQ(Values(Find(ops, "SetCursor", 1), XLA_Point), (std::vector<double>{2560, 500}));
}

TEST_F(TextCall, GlyphIndexTextSendsTheGlyphHandles) {
    Fo courier(FO_TYPE_DEVICE, 9, Metrics(9), 100);
    Str s(u"AB", 100, 200, 60, 0);
    s.so.pwszOrg = nullptr;
    ASSERT_TRUE(Text(s, &courier.fo));
    EXPECT_EQ(Values(Find(Ops(), "Text"), XLA_TextData), (std::vector<double>{65, 66}));
}

TEST_F(TextCall, OpaqueRectangleAndForegroundBeforeTheText) {
    Fo courier(FO_TYPE_DEVICE, 9, Metrics(9), 100);
    Str s(u"AB", 100, 200, 60, 0);
    RECTL opaque = {90, 100, 230, 230};
    RECTL underline[2] = {{100, 210, 220, 215}, {0, 0, 0, 0}};
    BRUSHOBJ fore = {0x000000u, nullptr, 0};
    ASSERT_TRUE(Text(s, &courier.fo, &opaque, &fore, underline));
    auto ops = Ops();
    const XLItem* rect = Find(ops, "Rectangle");
    const XLItem* text = Find(ops, "Text");
    ASSERT_TRUE(rect && text) << last_.opNames();
    EXPECT_EQ(Values(rect, XLA_BoundingBox), (std::vector<double>{90, 100, 230, 230}));
    EXPECT_EQ(Find(ops, "Rectangle", 1), nullptr);  // underlines are not drawn
    EXPECT_LT(rect->offset, text->offset);
    // The opaque fill and the text share the raster operation 252.
    const XLItem* rop = Find(ops, "SetROP");
    ASSERT_NE(rop, nullptr) << last_.opNames();
    EXPECT_EQ(rop->num(XLA_ROP3), 252);
    EXPECT_EQ(Find(ops, "SetROP", 1), nullptr);
    // Opaque for the rectangle, transparent for the glyphs.
    const XLItem* tx = Find(ops, "SetSourceTxMode", 1);
    ASSERT_NE(tx, nullptr);
    EXPECT_EQ(tx->num(XLA_TxMode), 1);
    EXPECT_LT(tx->offset, text->offset);
}

// The call's clip goes out unless it holds the whole string.
TEST_F(TextCall, TheClipIsSentWhenItCutsTheString) {
    Fo courier(FO_TYPE_DEVICE, 9, Metrics(9), 100);
    struct Case {
        RECTL clip;
        bool sent;
    } cases[] = {{{0, 0, 150, 400}, true}, {{0, 0, 4000, 4000}, false}};
    for (const Case& c : cases) {
        dev().startPage();
        CLIPOBJ* pco = PLAT_ClipCreate(DC_RECT, &c.clip, 5);
        ASSERT_NE(pco, nullptr);
        Str s(u"ABC", 100, 200, 60, 0);
        EXPECT_TRUE(PDLTextOut(nullptr, &s.so, &courier.fo, pco, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D,
                               dev_->get()));
        PLAT_ClipDelete(pco);
        auto ops = Ops();
        const XLItem* clip = Find(ops, "SetClipRectangle");
        EXPECT_EQ(clip != nullptr, c.sent) << last_.opNames();
        if (clip) EXPECT_LT(clip->offset, Find(ops, "Text")->offset);
    }
}

// ---- character attributes ----------------------------------------------------------------------------------

TEST_F(TextCall, BoldValueAndItalicShear) {
    struct Case {
        DWORD sim;
        LONG nup, rotation;
        float bold, shearX, shearY;
    } cases[] = {
        {NTFONT_SIMBOLD, -1, 0, 0.015f, 0, 0},
        {NTFONT_SIMITALIC, -1, 0, 0, 0.316f, 0},
        {NTFONT_SIMITALIC, 0, 0, 0, 0.316f, 0},  // N-up, page upright
        {NTFONT_SIMITALIC | NTFONT_SIMBOLD, 0, 1, 0.015f, 0, -0.316f},  // page turned on the sheet
        {0, -1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TestDev d;
        Layout(d)->nupCount = c.nup;
        Layout(d)->rotationIndex = c.rotation;
        d->charBoldValue = -1;  // nothing sent yet
        d->charShear[0] = d->charShear[1] = -1;
        OutLineCharFeature(d.get(), c.sim, 1200);
        XLStream out = XL_Parse(d.take(), true);
        auto ops = out.operators();
        const XLItem* bold = Find(ops, "SetCharBoldValue");
        const XLItem* shear = Find(ops, "SetCharShear");
        ASSERT_TRUE(bold && shear) << c.sim;
        EXPECT_EQ(bold->num(XLA_CharBoldValue), c.bold) << c.sim;
        EXPECT_EQ(Values(shear, XLA_CharShear), (std::vector<double>{c.shearX, c.shearY})) << c.sim;
    }
}

TEST_F(TextCall, AnisotropicFontsAreScaledAcrossTheBaseline) {
    Fo wide(FO_TYPE_DEVICE, 9, Metrics(9), 100, 0, 150);
    Str s(u"AB", 100, 200, 60, 0);
    ASSERT_TRUE(Text(s, &wide.fo));
    auto ops = Ops();
    const XLItem* scale = Find(ops, "SetCharScale");
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(Values(scale, XLA_CharScale), (std::vector<double>{1.5f, 1.0f}));
    const XLItem* back = Find(ops, "SetCharScale", 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Values(back, XLA_CharScale), (std::vector<double>{1.0, 1.0}));
}

TEST(TextOrientation, BaselineAngleFromTheTransform) {
    struct Case {
        XFORML m;
        LONG deg;
    } cases[] = {
        {{1, 0, 0, 1, 0, 0}, 0},           {{-1, 0, 0, -1, 0, 0}, 180},       {{0, -1, 1, 0, 0, 0}, 90},
        {{0, 1, -1, 0, 0, 0}, 270},         {{1, -1, 1, 1, 0, 0}, 45},         {{0.866f, -0.5f, 0, 1, 0, 0}, 30},
        {{1, 1, 0, 1, 0, 0}, 315},          {{-1, -1, 0, 1, 0, 0}, 135},       {{-0.5f, 0.866f, 0, 1, 0, 0}, 240},
    };
    for (const Case& c : cases) {
        XFORMOBJ xo = {0, c.m};
        FONTOBJ fo = {};
        fo.pxo = &xo;
        EXPECT_EQ(GetCharOrient(&fo), c.deg) << c.m.eM11 << " " << c.m.eM12;
    }
    FONTOBJ none = {};
    EXPECT_EQ(GetCharOrient(&none), 0);
    EXPECT_EQ(GetCharOrient(nullptr), 0);
}

// ---- font mapping ---------------------------------------------------------------------------------------

// Device fonts made of metrics alone, numbered from 1.
class MappedFonts : public ::testing::Test {
protected:
    void SetUp() override {
        Layout(dev_)->nupCount = -1;
        dev_->hModule = 0;
    }
    void TearDown() override {
        if (dev_->devFonts) GlobalFree(dev_->devFonts);
        dev_->devFonts = 0;
        DRVMEM_FreeHandle(&dev_->hCharInfo);
    }
    void Set(std::vector<Ifi*> fonts) {
        records_.assign(fonts.size(), DEVFONT{});
        if (dev_->devFonts) GlobalFree(dev_->devFonts);
        dev_->devFonts = GlobalAlloc(GHND, (fonts.size() + 1) * sizeof(DEVFONT*));
        auto** slots = static_cast<DEVFONT**>(GlobalLock(dev_->devFonts));
        for (size_t i = 0; i < fonts.size(); i++) {
            records_[i].ifi = fonts[i]->get();
            slots[i] = &records_[i];
        }
        GlobalUnlock(dev_->devFonts);
        dev_->devFontCount = (DWORD)fonts.size();
    }
    TestDev dev_;
    std::vector<DEVFONT> records_;
};

TEST_F(MappedFonts, ScoreBitsOfEachDisagreement) {
    struct Case {
        const char* what;
        void (*change)(IFIMETRICS* dev, IFIMETRICS* req);
        std::u16string devFamily, reqFamily;
        DWORD score;
    } cases[] = {
        {"all agree", [](IFIMETRICS*, IFIMETRICS*) {}, u"Arial", u"arial", 0},
        {"charset", [](IFIMETRICS* d, IFIMETRICS* r) { d->jWinCharSet = 2, r->jWinCharSet = 1; }, u"A", u"A", 0x8000},
        {"charset 0 agrees", [](IFIMETRICS* d, IFIMETRICS* r) { d->jWinCharSet = 0, r->jWinCharSet = 1; }, u"A", u"A", 0},
        {"family", [](IFIMETRICS*, IFIMETRICS*) {}, u"Arial", u"Times", 0x4000},
        {"empty request", [](IFIMETRICS*, IFIMETRICS*) {}, u"Arial", u"", 0x4000},
        {"plain fixed face excused", [](IFIMETRICS*, IFIMETRICS* r) { r->jWinPitchAndFamily = 1; }, u"", u"Mono", 0},
        {"Courier not excused", [](IFIMETRICS*, IFIMETRICS* r) { r->jWinPitchAndFamily = 1; }, u"", u"COURIER",
         0x4000 | 0x2000},
        {"pitch", [](IFIMETRICS* d, IFIMETRICS* r) { d->jWinPitchAndFamily = 0x12, r->jWinPitchAndFamily = 0x11; },
         u"A", u"A", 0x2000},
        {"family nibble", [](IFIMETRICS* d, IFIMETRICS* r) { d->jWinPitchAndFamily = 0x22, r->jWinPitchAndFamily = 0x12; },
         u"A", u"A", 0x1000},
        {"weight", [](IFIMETRICS* d, IFIMETRICS* r) { d->usWinWeight = 700, r->usWinWeight = 400; }, u"A", u"A", 0x800},
        {"italic", [](IFIMETRICS* d, IFIMETRICS* r) { d->lItalicAngle = -12, r->lItalicAngle = -10; }, u"A", u"A", 0x400},
        {"widths and heights",
         [](IFIMETRICS* d, IFIMETRICS* r) {
             d->fwdAveCharWidth = 1, r->fwdAveCharWidth = 2, d->fwdMaxCharInc = 1, r->fwdMaxCharInc = 2;
             d->fwdCapHeight = 1, r->fwdCapHeight = 2, d->fwdXHeight = 1, r->fwdXHeight = 2;
         },
         u"A", u"A", 0x100 | 0x80 | 0x40 | 0x20},
    };
    for (const Case& c : cases) {
        Ifi d(c.devFamily), r(c.reqFamily);
        if (c.what == std::string("Courier not excused")) d.get()->jWinPitchAndFamily = 0x12;
        c.change(d.get(), r.get());
        DEVFONT df = {};
        df.ifi = d.get();
        EXPECT_EQ(PCLCompDeviceToTT(&df, r.get(), reinterpret_cast<LPCWSTR>(c.reqFamily.c_str()), 0xFFFFFFFFu), c.score)
            << c.what;
    }
    // A partial score above the best so far is answered at once.
    Ifi d(u"A"), r(u"B");
    d.get()->jWinCharSet = 2;
    r.get()->jWinCharSet = 1;
    d.get()->usWinWeight = 700;
    DEVFONT df = {};
    df.ifi = d.get();
    EXPECT_EQ(PCLCompDeviceToTT(&df, r.get(), u"B", 0x100), 0x8000u);
}

TEST_F(MappedFonts, ForceRomTakesTheLowestScoreAndTheLowerNumberOnATie) {
    Ifi a(u"Times"), b(u"Arial"), c(u"Arial"), req(u"Arial");
    a.get()->usWinWeight = 700;
    Set({&a, &b, &c});
    Fo tt(FO_TYPE_TRUETYPE, 0, req.get(), 100);
    NTFONTINFO info = {};
    EXPECT_EQ(SubstituteIFace(dev_.get(), &tt.fo, FONTMAP_FORCEROM, &info), 2u);
    EXPECT_STREQ(info.faceName, "Arial");
    // A device font is never replaced; mappings other than 2 and 3 answer 0.
    Fo device(FO_TYPE_DEVICE, 1, a.get(), 100);
    EXPECT_EQ(SubstituteIFace(dev_.get(), &device.fo, FONTMAP_FORCEROM, &info), 0u);
    for (LONG m : {0, 1, 4, 5}) EXPECT_EQ(SubstituteIFace(dev_.get(), &tt.fo, m, &info), 0u) << m;
    // Without device fonts the answer is Courier's number.
    Set({});
    EXPECT_EQ(SubstituteIFace(dev_.get(), &tt.fo, FONTMAP_FORCEROM, &info), (DWORD)TEXT_DEFAULTDEVFONT);
    // Without metrics nothing is substituted.
    Fo bare(FO_TYPE_TRUETYPE, 0, nullptr, 100);
    EXPECT_EQ(SubstituteIFace(dev_.get(), &bare.fo, FONTMAP_FORCEROM, &info), 0u);
}

TEST_F(MappedFonts, UserSubPicksTheDeviceFaceOfTheWantedStyle) {
    cfgimage::Printer prn;
    prn.install(nullptr);
    dev_->hPrinter = prn.h;
    auto row = [](const std::u16string& host, const std::u16string& device) {
        std::u16string r = host;
        r.resize(32, 0);
        std::u16string d = device;
        d.resize(32, 0);
        return r + d;
    };
    const std::u16string table = row(u"Nimbus", u"Other") + row(u"Arial", u"Mono");
    ASSERT_EQ(SetPrinterDataW(prn.h, const_cast<LPWSTR>(u"TTSubstTable"), REG_BINARY,
                              reinterpret_cast<LPBYTE>(const_cast<char16_t*>(table.data())), (DWORD)table.size() * 2),
              0u);
    Ifi other(u"Other"), mono(u"Mono"), monoBold(u"Mono"), later(u"Mono"), req(u"Arial");
    monoBold.get()->fsSelection = FM_SEL_BOLD;
    later.get()->fsSelection = FM_SEL_ITALIC;  // past another name: never reached
    Set({&other, &mono, &monoBold, &other, &later});
    struct Case {
        USHORT fsSelection;
        ULONG sim;
        DWORD font;
    } cases[] = {
        {FM_SEL_BOLD, 0, 3},
        {0, FO_SIM_BOLD, 3},
        {0, 0, 2},
        {FM_SEL_ITALIC, 0, 2},  // no italic before the scan ends: the first font of the name
    };
    for (const Case& c : cases) {
        req.get()->fsSelection = c.fsSelection;
        Fo tt(FO_TYPE_TRUETYPE | c.sim, 0, req.get(), 100);
        NTFONTINFO info = {};
        EXPECT_EQ(SubstituteIFace(dev_.get(), &tt.fo, FONTMAP_USERSUB, &info), c.font) << c.fsSelection << " " << c.sim;
    }
    Ifi unlisted(u"Gothic");
    Fo tt(FO_TYPE_TRUETYPE, 0, unlisted.get(), 100);
    NTFONTINFO info = {};
    EXPECT_EQ(SubstituteIFace(dev_.get(), &tt.fo, FONTMAP_USERSUB, &info), 0u);
}

TEST_F(TextCall, ForceRomPrintsTrueTypeTextWithTheNearestDeviceFont) {
    dev().dm()->fontMapping = FONTMAP_FORCEROM;
    // The metrics of device font 11 under another family name: the family
    // disagrees everywhere, so the closest metrics decide.
    std::vector<BYTE> copy((BYTE*)Metrics(11), (BYTE*)Metrics(11) + sizeof(IFIMETRICS));
    Ifi req(u"Some Family");
    std::memcpy(req.bytes.data() + 12, copy.data() + 12, sizeof(IFIMETRICS) - 12);
    req.get()->dpwszFaceName = (PTRDIFF32)(sizeof(IFIMETRICS) + 2 * 12);
    Fo tt(FO_TYPE_TRUETYPE, 0, req.get(), 100);
    Str s(u"\u20ACA", 100, 200, 60, 0);
    ASSERT_TRUE(Text(s, &tt.fo));
    auto ops = Ops();
    const XLItem* font = Find(ops, "SetFont");
    ASSERT_NE(font, nullptr);
    const std::string name = font->attr(XLA_FontName)->value.bytes;
    EXPECT_EQ(name.substr(0, 7), std::string(pcl6fttab[10]).substr(0, 7)) << name;  // a Courier
    // Substituted text keeps its UTF-16 characters.
    EXPECT_EQ(Values(Find(ops, "Text"), XLA_TextData), (std::vector<double>{0x20AC, 65}));
    EXPECT_STREQ(dev()->faceName, "Some Family");
}

TEST_F(TextCall, LongFaceNamesStayInsideTheRecord) {
    dev().dm()->fontMapping = FONTMAP_FORCEROM;
    const std::u16string longName(40, u'W');
    Ifi req(longName);
    Fo tt(FO_TYPE_TRUETYPE, 0, req.get(), 100);
    Str s(u"A", 100, 200, 60, 0);
    dev()->jobFlags = JOBF_DOCSTARTED | JOBF_PAGESTARTED;
    ASSERT_TRUE(Text(s, &tt.fo));
    EXPECT_EQ(dev()->jobFlags, JOBF_DOCSTARTED | JOBF_PAGESTARTED);
    EXPECT_EQ(std::string(dev()->faceName), std::string(31, 'W'));
}

TEST_F(TextCall, NoMetricsNoSizeOrNoFontEndsTheCall) {
    for (BYTE mapping : {FONTMAP_AUTOMATCHROM, FONTMAP_FORCEROM, FONTMAP_USERSUB}) {
        dev().dm()->fontMapping = mapping;
        Fo tt(FO_TYPE_TRUETYPE, 0, nullptr, 100);
        Str s(u"A", 100, 200, 60, 0);
        EXPECT_FALSE(Text(s, &tt.fo)) << (int)mapping;
    }
    dev().dm()->fontMapping = FONTMAP_AUTOMATCHROM;
    Fo zero(FO_TYPE_DEVICE, 9, Metrics(9), 0);
    Str s(u"A", 100, 200, 60, 0);
    EXPECT_FALSE(Text(s, &zero.fo));
    dev().take();
    // A device font with a size above what the stream can carry still fails
    // cleanly; so does a font of no kind the driver draws.
    Fo odd(0, 0, Metrics(9), 100);
    EXPECT_FALSE(Text(s, &odd.fo));
    EXPECT_EQ(Find(Ops(), "Text"), nullptr);
}

}  // namespace

namespace {

// ---- TrueType text -----------------------------------------------------------------------------------------
// A TrueType font of the platform at 600 dpi and a string in it.
struct TrueType {
    FONTOBJ* fo = nullptr;
    STROBJ* so = nullptr;
    TrueType(const char16_t* family, LONG px, const std::u16string& text, LONG x, LONG y, LONG weight = 400,
             BOOL italic = FALSE, LONG escapement = 0) {
        PLAT_TTFONT spec = {};
        spec.family = reinterpret_cast<LPCWSTR>(family);
        spec.height = px;
        spec.weight = weight;
        spec.italic = italic;
        spec.escapement = escapement;
        spec.dpiX = spec.dpiY = 600;
        fo = PLAT_TTFontCreate(&spec);
        if (fo) so = PLAT_StrCreate(fo, reinterpret_cast<LPCWSTR>(text.c_str()), (ULONG)text.size(), x, y, 0, FALSE);
    }
    ~TrueType() {
        PLAT_StrDelete(so);
        PLAT_TTFontDelete(fo);
    }
};

class TrueTypeText : public TextCall {
protected:
    BOOL Draw(TrueType& t, FONTOBJ* fo = nullptr) {
        return PDLTextOut(nullptr, t.so, fo ? fo : t.fo, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D,
                          dev_->get());
    }
    void TearDown() override {
        PCLClrFontDown(dev_->get());
        ClearDownloadedFonts(dev_->get(), FALSE);
        TextCall::TearDown();
    }
};

TEST_F(TrueTypeText, OutlinesGoOutAsFontHeaderCharactersAndText) {
    dev().dm()->ttDownloadMethod = TTDL_OUTLINE;
    TrueType t(u"DejaVu Sans", 100, u"Hello", 100, 300);
    ASSERT_TRUE(t.so);
    ASSERT_TRUE(Draw(t));
    auto ops = Ops();
    const XLItem* header = Find(ops, "BeginFontHeader");
    const XLItem* chars = Find(ops, "BeginChar");
    const XLItem* font = Find(ops, "SetFont");
    const XLItem* text = Find(ops, "Text");
    ASSERT_TRUE(header && chars && font && text) << last_.opNames();
    const std::string name = header->attr(XLA_FontName)->value.bytes;
    EXPECT_EQ(name.substr(0, 6), "OTT100");
    EXPECT_EQ(font->attr(XLA_FontName)->value.bytes, name);
    EXPECT_EQ(font->num(XLA_SymbolSet), 629);
    EXPECT_EQ(font->num(XLA_CharSize), 100);
    EXPECT_LT(header->offset, chars->offset);
    EXPECT_LT(chars->offset, text->offset);
    // Four distinct characters, "l" twice: codes by block slot.
    EXPECT_EQ(Values(text, XLA_TextData), (std::vector<double>{0, 1, 2, 2, 3}));
    int readChars = 0;
    for (const XLItem* op : ops) readChars += op->name() == "ReadChar";
    EXPECT_EQ(readChars, 4);

    // The same text again sends no header, no characters and no SetFont.
    ASSERT_TRUE(Draw(t));
    ops = Ops();
    EXPECT_EQ(Find(ops, "BeginFontHeader"), nullptr) << last_.opNames();
    EXPECT_EQ(Find(ops, "ReadChar"), nullptr);
    EXPECT_EQ(Find(ops, "SetFont"), nullptr);
    EXPECT_NE(Find(ops, "Text"), nullptr);

    // A new page has no font selected: the font is selected again, its
    // characters stay in the printer.
    dev().startPage();
    ASSERT_TRUE(Draw(t));
    ops = Ops();
    const XLItem* again = Find(ops, "SetFont");
    ASSERT_NE(again, nullptr) << last_.opNames();
    EXPECT_EQ(again->attr(XLA_FontName)->value.bytes, name);
    EXPECT_EQ(Find(ops, "ReadChar"), nullptr);
}

// Glyph-index text has no characters: its glyphs are told apart by their
// handles.
TEST_F(TrueTypeText, GlyphIndexTextIsDrawn) {
    dev().dm()->ttDownloadMethod = TTDL_BITMAP;
    TrueType t(u"DejaVu Sans", 100, u"", 100, 300);
    ASSERT_TRUE(t.fo);
    const WCHAR glyphs[] = {36, 37, 36};  // glyph indices
    STROBJ* so = PLAT_StrCreate(t.fo, glyphs, 3, 100, 300, 0, TRUE);
    ASSERT_NE(so, nullptr);
    ASSERT_EQ(so->pwszOrg, nullptr);
    EXPECT_TRUE(PDLTextOut(nullptr, so, t.fo, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D, dev_->get()));
    PLAT_StrDelete(so);
    auto ops = Ops();
    EXPECT_EQ(Values(Find(ops, "Text"), XLA_TextData), (std::vector<double>{0, 1, 0})) << last_.opNames();
}

// A string GDI hands over in batches is drawn batch by batch, each batch
// with its own characters.
TEST_F(TrueTypeText, EnumeratedBatchesKeepTheirCharacters) {
    dev().dm()->ttDownloadMethod = TTDL_OUTLINE;
    TrueType t(u"DejaVu Sans", 100, u"", 100, 300);
    ASSERT_TRUE(t.fo);
    const std::u16string text = u"Hello";
    STROBJ* so = PLAT_StrCreate(t.fo, reinterpret_cast<LPCWSTR>(text.c_str()), 5, 100, 300, 2, FALSE);
    ASSERT_NE(so, nullptr);
    ASSERT_EQ(so->pgp, nullptr);
    EXPECT_TRUE(PDLTextOut(nullptr, so, t.fo, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D, dev_->get()));
    PLAT_StrDelete(so);
    auto ops = Ops();
    std::vector<std::vector<double>> texts;
    for (const XLItem* op : ops)
        if (op->name() == "Text") texts.push_back(Values(op, XLA_TextData));
    EXPECT_EQ(texts, (std::vector<std::vector<double>>{{0, 1}, {2, 2}, {3}})) << last_.opNames();
}

TEST_F(TrueTypeText, BitmapsSkipTheCharacterAttributes) {
    dev().dm()->ttDownloadMethod = TTDL_BITMAP;
    TrueType t(u"DejaVu Sans", 100, u"Hi", 100, 300, 700);
    ASSERT_TRUE(t.so);
    ASSERT_TRUE(Draw(t));
    auto ops = Ops();
    const XLItem* header = Find(ops, "BeginFontHeader");
    ASSERT_NE(header, nullptr) << last_.opNames();
    EXPECT_EQ(header->attr(XLA_FontName)->value.bytes.substr(0, 6), "BTT100");
    EXPECT_EQ(Find(ops, "SetCharAngle"), nullptr) << last_.opNames();
    EXPECT_EQ(Find(ops, "SetCharBoldValue"), nullptr);
    EXPECT_NE(Find(ops, "Text"), nullptr);
}

// An "@" face is drawn with bitmaps whatever the download method.
TEST_F(TrueTypeText, AVerticalFaceUsesBitmapsEvenForOutlines) {
    dev().dm()->ttDownloadMethod = TTDL_OUTLINE;
    TrueType t(u"DejaVu Sans", 100, u"Up", 100, 300);
    ASSERT_TRUE(t.so);
    const IFIMETRICS* real = t.fo->pifi;
    Ifi vertical(u"@DejaVu Sans");
    std::memcpy(vertical.bytes.data() + 12, reinterpret_cast<const BYTE*>(real) + 12, sizeof(IFIMETRICS) - 12);
    vertical.get()->dpwszFaceName = vertical.get()->dpwszFamilyName;
    FONTOBJ fo = *t.fo;
    fo.pifi = vertical.get();
    ASSERT_TRUE(Draw(t, &fo));
    auto ops = Ops();
    const XLItem* header = Find(ops, "BeginFontHeader");
    ASSERT_NE(header, nullptr) << last_.opNames();
    EXPECT_EQ(header->attr(XLA_FontName)->value.bytes.substr(0, 3), "BTT");
    EXPECT_EQ(Find(ops, "SetCharAngle"), nullptr);
    EXPECT_STREQ(dev()->faceName, "@DejaVu Sans");
}

// An outline font whose file cannot be had becomes a bitmap font and is
// drawn as one: no character attributes, and under N-up the page scale is
// undone around its glyphs.
TEST_F(TrueTypeText, AFailedOutlineHeaderFallsBackToBitmapsDrawnAsBitmaps) {
    dev().dm()->ttDownloadMethod = TTDL_OUTLINE;
    TrueType t(u"DejaVu Sans", 100, u"Ab", 100, 300);
    ASSERT_TRUE(t.so);
    FONTOBJ fo = *t.fo;
    fo.pvProducer = nullptr;  // the platform no longer knows the font: no file
    fo.flFontType |= FO_SIM_BOLD;
    LAYOUT* L = Layout(dev());
    L->nupCount = 2;
    L->scaleBase = 1000;
    L->subpage.subScaleX = L->subpage.subScaleY = 500;
    ASSERT_TRUE(Draw(t, &fo));
    auto ops = Ops();
    EXPECT_EQ(Find(ops, "SetCharBoldValue"), nullptr) << last_.opNames();
    EXPECT_EQ(Find(ops, "SetCharAngle"), nullptr);
    const XLItem* up = Find(ops, "SetPageScale");
    const XLItem* down = Find(ops, "SetPageScale", 2);
    ASSERT_TRUE(up && down) << last_.opNames();
    EXPECT_EQ(Values(up, XLA_PageScale), (std::vector<double>{2.0, 2.0}));
    EXPECT_EQ(Values(down, XLA_PageScale), (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(dev().dm()->ttDownloadMethod, TTDL_OUTLINE);
}

// A soft font's SetFont replaces the printer's font: a device font used
// before it is selected again after it.
TEST_F(TrueTypeText, ASoftFontMakesTheNextDeviceTextSelectItsFontAgain) {
    cfgimage::Printer prn;
    prn.install(nullptr);
    dev()->hPrinter = prn.h;
    std::u16string row = u"DejaVu Sans:1 Soft";
    row.resize(DLFONT_ROWCCH, 0);
    ASSERT_EQ(SetPrinterDataW(prn.h, const_cast<LPWSTR>(u"DLFonts"), REG_BINARY,
                              reinterpret_cast<LPBYTE>(row.data()), (DWORD)row.size() * 2),
              0u);
    Fo courier(FO_TYPE_DEVICE, 9, Metrics(9), 100);
    Str first(u"A", 100, 200, 60, 0), last(u"B", 100, 400, 60, 0);
    TrueType soft(u"DejaVu Sans", 100, u"S", 100, 300);
    ASSERT_TRUE(soft.so);
    ASSERT_TRUE(Text(first, &courier.fo));
    ASSERT_TRUE(Draw(soft));
    ASSERT_TRUE(Text(last, &courier.fo));
    auto ops = Ops();
    std::vector<std::string> fonts;
    for (const XLItem* op : ops)
        if (op->name() == "SetFont") fonts.push_back(op->attr(XLA_FontName)->value.bytes);
    ASSERT_EQ(fonts.size(), 3u) << last_.opNames();
    EXPECT_EQ(fonts[0], std::string(pcl6fttab[8], 16));
    EXPECT_EQ(fonts[1], "DejaVu Sans Soft100");
    EXPECT_EQ(fonts[2], fonts[0]);
    // Without metrics the family cannot be looked up.
    DWORD size = 0;
    LPBYTE table = CurrentDLFontTable(prn.h, &size);
    ASSERT_NE(table, nullptr);
    FONTOBJ bare = *soft.fo;
    bare.pifi = nullptr;
    NTFONTINFO info = {};
    EXPECT_EQ(DownloadedIFace(dev().get(), &bare, table, &info, size), 0);
    EXPECT_EQ(DownloadedIFace(dev().get(), soft.fo, table, &info, size), 1);
    EXPECT_EQ(info.fontNumber, (DWORD)DEVFONT_MAX + 2);
    EXPECT_EQ(info.simulation, 1u);
    EXPECT_STREQ(info.faceName, "DejaVu Sans Soft");
    DRVLIB_FreeBlock(table);
    // Soft-font text sends its characters as they are.
    EXPECT_EQ(Values(Find(ops, "Text", 1), XLA_TextData), std::vector<double>{'S'});
}

}  // namespace
