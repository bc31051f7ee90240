// Drawing scripts: a text of drawing calls read once and played into the
// graphics driver for every page or band, the way GDI plays what an
// application drew. host/script.md describes the format.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "banding.h"
#include "plat.h"
#include "host/print/pages.h"
#include "host/print/script.h"

namespace {

// Coordinates of a page, kept well inside 28.4 fixed point after a band shift.
const LONG kMaxCoord = 1000000;
// Generated bitmaps: each side, and the bytes of the bits.
const LONG kMaxGenSide = 20000;
// Byte limit on top of the side limit, since 20000 x 20000 at 32 bits would take 1.6 billion
// bytes. A 4096 x 4096 bitmap at 32 bits is exactly 64 MiB and still passes, as only a larger
// product is refused.
const long long kMaxGenBytes = 64ll << 20;
const ULONG kHatchMax = 6;  // GDI's hatch count: a larger index is a pattern brush
// A mix carries the foreground mode in the low byte and the background mode in the next one. 13 is
// 0x0D, so the same mode in both bytes gives 0x0D0D; the mix command builds its value the same
// way.
const MIX kCopyPen = 0x0D0D;
const ROP4 kPatCopy = 0xF0F0;

// A source bitmap with the translation GDI hands over with it.
struct Source {
    // Owned: the destructor gives the bitmap back. Together with the palette pointer inside xlo
    // this means a Source must not be copied; it is kept behind a unique_ptr and handed around by
    // address.
    SURFOBJ* so = nullptr;
    std::vector<ULONG> palette;  // red in the low byte, as the device palette
    XLATEOBJ xlo = {};
    ~Source() { PLAT_FreeBitmap(so); }
};

// One record of a path in page coordinates, before any band shift. The flags are the PD_ bits the
// driver will see, and the points become 28.4 values only when Player::makePath builds the
// driver's path.
struct PathRec {
    FLONG flags;
    std::vector<POINTL> pts;
};

enum Op {
    OP_CLIP, OP_PEN, OP_BRUSH, OP_MIX, OP_STROKE, OP_FILL, OP_STROKEFILL, OP_RECT,
    OP_BITBLT, OP_STRETCHBLT, OP_STRETCHBLTROP, OP_COPYBITS, OP_FONT, OP_TEXT
};

// Text: sizes in points, angles in degrees, characters per string.
const LONG kMaxPoints = 1000;
const LONG kMaxAngle = 360;
const size_t kMaxTextChars = 10000;
// GDI's query modes: a font's glyph set, and its advance widths.
const ULONG kQftGlyphSet = 3;
const ULONG kQawGetWidths = 0;
enum BrushKind { BRUSH_SOLID, BRUSH_HATCH, BRUSH_PATTERN };

// One parsed command, flat for all operations: only the fields of its own op mean anything, the
// rest keep their defaults. Coordinates stay in page space so that the same command can be played
// into different bands. The pointers to Source borrow from HOSTSCRIPT::sources, and the player in
// turn keeps pointers to brush and font commands, so the list must not change while it is played.
struct Cmd {
    Op op;
    int line;
    // clip: no rectangle = none, one with clipComplex clear = DC_RECT.
    std::vector<RECTL> rects;
    bool clipComplex = false;
    // pen
    LONG width = 1;
    // The pen members' defaults also describe the pen in force before the first pen command,
    // because Player starts with a default Cmd as its pen: black, one pixel wide, round joins and
    // caps, no dashes.
    ULONG color = 0;
    ULONG join = JOIN_ROUND, cap = ENDCAP_ROUND;
    FLOATL miter = 10.0f;
    std::vector<LONG> dashes;
    // brush: colour is the solid colour or the hatch colour
    BrushKind brush = BRUSH_SOLID;
    // White background for a hatch whose command names only the foreground colour.
    ULONG hatch = 0, back = 0xFFFFFF;
    const Source* pattern = nullptr;
    // mix, fill mode, path
    MIX mix = kCopyPen;
    FLONG fill = FP_ALTERNATEMODE;
    std::vector<PathRec> path;
    // blits: rects[0] the target
    ROP4 rop = 0xCCCC;
    // Null means a blit without a source, which the reader lets through for bitblt alone.
    const Source* src = nullptr;
    // In the bitmap's own coordinates and so never band shifted. Without a "from" it covers the
    // whole bitmap.
    RECTL srcRect = {};
    POINTL srcPt = {0, 0};
    // font: the face (UTF-16), its size in points, style and baseline angle
    std::u16string face;
    LONG points = 0;
    bool bold = false, italic = false;
    LONG angle = 0;
    // text: the characters (UTF-16) at srcPt
    std::u16string text;
};

// In each ROP3 byte the high nibble holds the results for a set pattern bit and the low nibble
// those for a clear one. Equal nibbles mean the pattern has no influence: 0xCC gives 0xC ^ 0xC =
// 0, while 0xF0 gives 0xF and 0xB8 gives 3. Either byte of the ROP4 is enough to need a brush.
bool usesPattern(ROP4 rop) {
    BYTE lo = (BYTE)rop, hi = (BYTE)(rop >> 8);
    return (((lo >> 4) ^ lo) & 0x0F) || (((hi >> 4) ^ hi) & 0x0F);
}

// The ROP3 codes that ignore the pattern have two equal nibbles. Of those sixteen, 0x00, 0x55,
// 0xAA and 0xFF also ignore the source, so they are left out here and the twelve that combine
// source and destination remain.
bool srcDestRop3(BYTE r) {
    switch (r) {
    case 0x11: case 0x22: case 0x33: case 0x44: case 0x66: case 0x77:
    case 0x88: case 0x99: case 0xBB: case 0xCC: case 0xDD: case 0xEE: return true;
    default: return false;
    }
}

}  // namespace

// Sorts a ROP4 by how the driver handles it. 0 means a source is needed but absent and 6 means the
// call would go to GDI's engine; Reader::blit turns both into errors for bitblt. StretchBltROP
// accepts only 1 and 5, the classes that draw from a source. The low byte is the foreground ROP3,
// the high byte the background one.
int HOST_RopClass(ROP4 rop, bool source) {
    // This one code is classed as if it were 0xA0A0, so it ends in class 3 below. The replacement
    // has to come before the bytes are split.
    if (rop == 0xAAA0) rop = 0xA0A0;
    rop &= 0xFFFF;
    BYTE lo = (BYTE)rop, hi = (BYTE)(rop >> 8);
    // Either both bytes are the same source ROP, as in 0xCCCC, or the foreground byte leaves the
    // destination alone, as in 0xCCAA. With a source the first form is class 1 and the second
    // class 6. The high byte can't be 0xAA here, so a low byte of 0xAA does mark the second form.
    if (srcDestRop3(hi) && (lo == hi || lo == 0xAA)) {
        if (!source) return 0;
        return lo != 0xAA ? 1 : 6;
    }
    switch (rop) {
    case 0x0000: case 0x00AA: case 0xFFAA: case 0xFFFF: return 2;
    case 0x5A5A: case 0x5AAA: case 0xA0A0: case 0xAAF0: case 0xF0AA: case 0xF0F0: case 0xFAFA: return 3;
    case 0xAAAA: return 4;
    default: break;
    }
    if (!source) return 0;
    return (rop == 0xB8B8 || rop == 0xBABA || rop == 0xE2E2) ? 5 : 6;
}

// What a script becomes once read: the commands in order and the bitmaps they point to. The
// sources sit behind unique_ptr so that their addresses hold while the vector grows. Playing takes
// the script as const, so one script serves many pages and bands.
struct HOSTSCRIPT {
    std::string name;
    std::vector<std::unique_ptr<Source>> sources;
    std::vector<Cmd> cmds;
};

namespace {

// ---- reading -------------------------------------------------------------------------------------
std::string hex4(ULONG v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%04X", (unsigned)v);
    return b;
}

// The strict form, '#' and exactly six hex digits. Reader::color relies on it to convert the
// digits without a further check.
bool isColorToken(const std::string& t) {
    if (t.size() != 7 || t[0] != '#') return false;
    for (size_t i = 1; i < 7; i++)
        if (!std::isxdigit((unsigned char)t[i])) return false;
    return true;
}

// '#' and hex digits only: meant as a colour, right or wrong.
bool looksLikeColor(const std::string& t) {
    // A word such as #FF00 counts here although it is too short for a colour, so it stays in the
    // line and color() can report it instead of it vanishing as a comment. A lone '#' does not
    // count. The price is that a trailing comment whose first word is all hex digits, like #add,
    // is taken as a word.
    if (t.size() < 2 || t[0] != '#') return false;
    for (size_t i = 1; i < t.size(); i++)
        if (!std::isxdigit((unsigned char)t[i])) return false;
    return true;
}

// The words of a line: a line whose first word starts with '#' is a
// comment, and so is the rest of a line from a word starting with '#' that
// is not '#' and hex digits (a colour).
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w) {
        // At the start of a line even a well-formed colour such as #FF0000 opens a comment; later
        // in the line it is kept as a word.
        if (w[0] == '#' && (out.empty() || !looksLikeColor(w))) break;
        out.push_back(w);
    }
    return out;
}

// The words of a font or text line: bare words and "quoted strings" (with
// \" and \\), a quoted string marked by a leading '"' in its word. A bare
// word starting with '#' starts a comment. false with a message for an
// unterminated string or a bad escape.
bool quotedWords(const std::string& line, std::vector<std::string>* out, std::string* why) {
    size_t i = 0;
    while (true) {
        while (i < line.size() && std::isspace((unsigned char)line[i])) i++;
        if (i == line.size()) return true;
        if (line[i] == '"') {
            // The leading quote stays in the word as a marker. It tells a quoted "bold" from the
            // option bold, and it keeps the word non-empty for an empty string, so the callers may
            // look at its first character.
            std::string w = "\"";
            for (i++;; i++) {
                if (i == line.size()) return (*why = "unterminated string (a closing \" is missing)", false);
                if (line[i] == '"') break;
                if (line[i] == '\\') {
                    // A backslash as the last character is caught first, before the one after it
                    // is looked at.
                    if (i + 1 == line.size() || (line[i + 1] != '"' && line[i + 1] != '\\'))
                        return (*why = "bad escape in string (only \\\" and \\\\)", false);
                    // Steps over the backslash, so the push below stores the escaped character
                    // itself and an escaped quote does not end the string.
                    i++;
                }
                w.push_back(line[i]);
            }
            i++;
            if (i < line.size() && !std::isspace((unsigned char)line[i]))
                return (*why = "a string must be followed by a blank", false);
            out->push_back(w);
            continue;
        }
        // A bare word runs to the next blank, so a quote in the middle of it is an ordinary
        // character.
        size_t j = i;
        while (j < line.size() && !std::isspace((unsigned char)line[j])) j++;
        std::string w = line.substr(i, j - i);
        // Unlike words(), a bare #FF0000 is a comment here as well, since font and text lines take
        // no colours. A '#' inside a quoted string is not affected, because that branch has
        // already taken it.
        if (w[0] == '#') return true;
        out->push_back(w);
        i = j;
    }
}

// UTF-8 to UTF-16 (surrogate pairs above U+FFFF); false for bytes that are
// no UTF-8.
bool utf16Of(const std::string& in, std::u16string* out) {
    out->clear();
    for (size_t i = 0; i < in.size();) {
        const unsigned char b = (unsigned char)in[i];
        // The lead byte tells how many bytes follow. 9 marks one that can't begin a character: a
        // stray continuation byte (0x80 to 0xBF) or anything from 0xF8 up.
        unsigned n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 9;
        // A sequence cut off by the end of the text is refused before its continuation bytes are
        // read.
        if (n == 9 || i + n >= in.size()) return false;
        uint32_t c = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
        for (unsigned k = 1; k <= n; k++) {
            const unsigned char t = (unsigned char)in[i + k];
            if ((t & 0xC0) != 0x80) return false;
            c = c << 6 | (t & 0x3F);
        }
        static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        // Refuses values written with more bytes than they need (C0 80 decodes to 0, below the
        // 0x80 required of two bytes), values past U+10FFFF, and surrogates, which are not
        // characters by themselves.
        if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        if (c >= 0x10000) {
            // The 20 bits left are split into two halves of ten. U+1F600 leaves 0xF600, giving
            // 0x3D and 0x200, so the pair is D83D DE00.
            c -= 0x10000;
            out->push_back((char16_t)(0xD800 + (c >> 10)));
            out->push_back((char16_t)(0xDC00 + (c & 0x3FF)));
        } else {
            out->push_back((char16_t)c);
        }
        i += n + 1;
    }
    return true;
}

// Keeps the trailing slash so that a file name can be appended directly: "jobs/a.txt" gives
// "jobs/". A path without a slash gives an empty prefix, which leaves image names relative to the
// current directory.
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return path.substr(0, slash + 1);
}

// Turns the text into commands one line at a time. The parsing methods share the words of the line
// and a cursor: each takes what it understands and moves on, returning false with the message set
// when it can't. Path commands produce no Cmd of their own but gather in path_ until a stroke,
// fill or strokefill takes the path over. Lines must come in script order, as path and font state
// carry from one to the next.
class Reader {
public:
    Reader(HOSTSCRIPT* s, std::string base) : s_(s), base_(std::move(base)) {}

    // One line; false with msg_ set when it is wrong.
    bool line(const std::string& text, int number);
    // The end of the text.
    bool finish();
    const std::string& msg() const { return msg_; }

private:
    // Returns false so that a caller can set the message and leave in one statement.
    bool fail(const std::string& m) {
        msg_ = m;
        return false;
    }
    bool more() const { return at_ < w_.size(); }
    bool peek(const char* word) const { return more() && w_[at_] == word; }
    // Called once a command has all it wants, so that surplus words are an error rather than
    // silently ignored.
    bool done() {
        if (more()) return fail("unexpected '" + w_[at_] + "'");
        return true;
    }
    bool number(LONG* v, LONG lo, LONG hi, const char* what);
    bool coord(LONG* v) { return number(v, -kMaxCoord, kMaxCoord, "coordinate"); }
    bool point(POINTL* p) { return coord(&p->x) && coord(&p->y); }
    bool rect(RECTL* r, bool ordered);
    bool color(ULONG* c);
    bool rop(ROP4* r);
    bool source(const Source** out);
    bool image(const std::string& file, const Source** out);
    bool gradient(const Source** out);
    const Source* patternOf(const Source* s);

    bool clip(Cmd* c);
    bool pen(Cmd* c);
    bool brush(Cmd* c);
    bool pathCmd(const std::string& op);
    bool paint(Cmd* c);
    bool blit(Cmd* c);
    bool font(Cmd* c);
    bool text(Cmd* c);
    void endSubpath(FLONG extra);

    HOSTSCRIPT* s_;
    std::string base_;
    std::string msg_;
    // Words of the current line, the command itself at index 0; at_ is the next one to be read.
    std::vector<std::string> w_;
    size_t at_ = 0;
    // Keyed by the resolved path, so a file named several times is loaded once. The values point
    // into the script's sources, which own the bitmaps.
    std::map<std::string, const Source*> images_;
    // From a direct-colour source to its red-first copy for brushes, so that a bitmap used by
    // several pattern brushes is converted once.
    std::map<const Source*, const Source*> patterns_;
    // The path being built.
    std::vector<PathRec> path_;
    bool haveStart_ = false;
    POINTL start_ = {0, 0};     // the current position
    POINTL figStart_ = {0, 0};  // where the open figure began
    // An index into path_: the subpath has records exactly when path_ is longer than this. Several
    // methods test that to see whether a figure has been drawn.
    size_t subStart_ = 0;  // first record of the open subpath
    // Set by the first valid font command and never cleared, so a text without a font is reported
    // while reading, with its line number.
    bool haveFont_ = false;
};

// Reads a decimal or 0x number with an optional sign and checks it against lo and hi, both
// inclusive. The value is stored and the cursor moved only on success.
bool Reader::number(LONG* v, LONG lo, LONG hi, const char* what) {
    if (!more()) return fail(std::string("missing ") + what);
    const std::string& t = w_[at_];
    const char* p = t.c_str();
    bool neg = false;
    if (*p == '-' || *p == '+') neg = *p++ == '-';
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    // Catches a word with no digits, such as a lone sign or a bare 0x.
    if (!*p) return fail(std::string("bad ") + what + " '" + t + "'");
    long long n = 0;
    for (; *p; p++) {
        int d = std::isdigit((unsigned char)*p) ? *p - '0'
                : (base == 16 && std::isxdigit((unsigned char)*p)) ? std::tolower((unsigned char)*p) - 'a' + 10
                                                                    : -1;
        if (d < 0) return fail(std::string("bad ") + what + " '" + t + "'");
        n = n * base + d;
        // Stops as soon as the value is beyond 32 bits, before a long row of digits could overflow
        // the 64-bit sum. What has been read is already past the limits, so it is reported as out
        // of range.
        if (n > 0xFFFFFFFFll) break;
    }
    if (neg) n = -n;
    if (n < lo || n > hi)
        return fail(std::string(what) + " " + t + " out of range (" + std::to_string(lo) + " to " +
                    std::to_string(hi) + ")");
    *v = (LONG)n;
    at_++;
    return true;
}

// With ordered clear, right may lie left of left and bottom above top; the stretching blits use
// that for mirrored targets. Empty sides are refused either way.
bool Reader::rect(RECTL* r, bool ordered) {
    if (!coord(&r->left) || !coord(&r->top) || !coord(&r->right) || !coord(&r->bottom)) return false;
    if (ordered && (r->right <= r->left || r->bottom <= r->top))
        return fail("empty rectangle (right must exceed left and bottom top)");
    if (!ordered && (r->right == r->left || r->bottom == r->top)) return fail("empty rectangle");
    return true;
}

bool Reader::color(ULONG* c) {
    if (!more()) return fail("missing colour");
    const std::string& t = w_[at_];
    if (!isColorToken(t)) return fail("bad colour '" + t + "' (#RRGGBB)");
    // #FF8000 reads as 0xFF8000 and is stored as 0x0080FF.
    ULONG rgb = (ULONG)std::stoul(t.substr(1), nullptr, 16);
    // Red in the low byte, as the device palette keeps it.
    *c = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    at_++;
    return true;
}

bool Reader::rop(ROP4* r) {
    LONG v;
    if (!number(&v, 0, 0xFFFF, "ROP4")) return false;
    *r = (ROP4)v;
    return true;
}

bool Reader::image(const std::string& file, const Source** out) {
    // A relative name is taken from the folder of the script, not from the current directory, so a
    // script and its images can move together.
    std::string path = (!file.empty() && file[0] == '/') ? file : base_ + file;
    auto it = images_.find(path);
    if (it != images_.end()) {
        *out = it->second;
        return true;
    }
    std::string err;
    SURFOBJ* so = HOST_LoadImage(path, &err);
    if (!so) return fail(err);
    auto src = std::make_unique<Source>();
    src->so = so;
    src->xlo = HOST_BgrXlate();
    *out = images_[path] = src.get();
    // Moving the unique_ptr leaves the Source where it is, so the pointer just placed in the cache
    // and in *out remains valid.
    s_->sources.push_back(std::move(src));
    return true;
}

// A test bitmap: indexed depths hold a ramp of palette indexes from left to
// right (1 bit: black and white; 4 and 8 bits: blue to red), direct depths
// red growing to the right and green downwards over half blue. Stored
// bottom-up, as most of GDI's bitmaps are.
bool Reader::gradient(const Source** out) {
    LONG w, h, depth;
    if (!number(&w, 1, kMaxGenSide, "width") || !number(&h, 1, kMaxGenSide, "height") ||
        !number(&depth, 1, 32, "depth"))
        return false;
    ULONG format;
    switch (depth) {
    case 1: format = BMF_1BPP; break;
    case 4: format = BMF_4BPP; break;
    case 8: format = BMF_8BPP; break;
    case 24: format = BMF_24BPP; break;
    case 32: format = BMF_32BPP; break;
    default: return fail("depth " + std::to_string(depth) + " not one of 1, 4, 8, 24, 32");
    }
    // Widened before the multiplication so that the size itself can't overflow, and tested before
    // anything is allocated.
    if ((long long)PLAT_BitmapStride(w, format) * h > kMaxGenBytes) return fail("gradient too large");
    auto src = std::make_unique<Source>();
    src->so = PLAT_NewBitmap(w, h, format, FALSE, 0);
    if (!src->so) return fail("out of memory");
    BYTE* scan0 = static_cast<BYTE*>(src->so->pvScan0);
    // Rows are reached from pvScan0, the top row, with the signed step. In a bottom-up bitmap that
    // step is negative, so the loops below can count y downwards from the top of the picture
    // without caring how it is stored.
    const LONG delta = src->so->lDelta;
    if (depth <= 8) {
        const ULONG n = 1u << depth;
        for (ULONG i = 0; i < n; i++) {
            // Spreads the indexes evenly over 0 to 255: with 16 entries the step is 17, and entry
            // 15 reaches 255. Entry 0 is then full blue and the last one full red.
            ULONG r = 255 * i / (n - 1);
            src->palette.push_back(depth == 1 ? (r | r << 8 | r << 16) : (r | (255 - r) << 16));
        }
        for (LONG y = 0; y < h; y++) {
            BYTE* row = scan0 + (ptrdiff_t)y * delta;
            for (LONG x = 0; x < w; x++) {
                // Maps 0..w-1 onto 0..n-1. For a width of 100 and 16 colours, x = 50 gives index 8
                // and x = 99 gives 15, so the index never reaches n.
                ULONG idx = (ULONG)((long long)x * n / w);
                // Below 8 bits several pixels share a byte, the leftmost in the highest bits. They
                // are merged with OR, which needs the bits of the new bitmap to start at zero.
                if (depth == 8) row[x] = (BYTE)idx;
                else if (depth == 4) row[x / 2] |= (BYTE)(x % 2 ? idx : idx << 4);
                else if (idx) row[x / 8] |= (BYTE)(0x80u >> (x % 8));
            }
        }
        src->xlo.flXlate = XO_TABLE;
        src->xlo.iSrcType = PAL_INDEXED;
        src->xlo.iDstType = PAL_RGB;
        src->xlo.cEntries = n;
        // Taken only after the palette is complete, because adding entries could move its storage
        // and leave the translation with an old address.
        src->xlo.pulXlate = src->palette.data();
    } else {
        const int bpp = depth / 8;
        for (LONG y = 0; y < h; y++) {
            BYTE* row = scan0 + (ptrdiff_t)y * delta;
            for (LONG x = 0; x < w; x++) {
                BYTE* p = row + (ptrdiff_t)x * bpp;
                p[0] = 128;                                          // blue
                // A single row would divide by zero, so it gets no green; a single column likewise
                // gets full red. With three rows the values are 0, 127 and 255.
                p[1] = (BYTE)(h > 1 ? 255LL * y / (h - 1) : 0);     // green
                p[2] = (BYTE)(w > 1 ? 255LL * x / (w - 1) : 255);   // red
            }
        }
        src->xlo = HOST_BgrXlate();
    }
    *out = src.get();
    s_->sources.push_back(std::move(src));
    return true;
}

// Takes the source words and nothing after them; the caller goes on with its own options or calls
// done(). The Source belongs to the script, not to the caller.
bool Reader::source(const Source** out) {
    if (peek("image")) {
        at_++;
        if (!more()) return fail("missing image file");
        return image(w_[at_++], out);
    }
    if (peek("gradient")) {
        at_++;
        return gradient(out);
    }
    return fail(more() ? "unknown source '" + w_[at_] + "' (image FILE or gradient W H DEPTH)"
                       : "missing source (image FILE or gradient W H DEPTH)");
}

// A brush bitmap as GDI realizes it: indexed bitmaps with their palette;
// direct-colour ones in the device's own order (red first), so that the
// translation is trivial, as it is between equal palettes.
const Source* Reader::patternOf(const Source* s) {
    if (s->so->iBitmapFormat != BMF_24BPP && s->so->iBitmapFormat != BMF_32BPP) return s;
    auto it = patterns_.find(s);
    if (it != patterns_.end()) return it->second;
    const SURFOBJ* from = s->so;
    auto p = std::make_unique<Source>();
    // Same size, format and direction as the original, so both have the same layout and the bits
    // can be copied as one block.
    p->so = PLAT_NewBitmap(from->sizlBitmap.cx, from->sizlBitmap.cy, from->iBitmapFormat,
                           (from->fjBitmap & BMF_TOPDOWN) != 0, 0);
    if (!p->so) return nullptr;
    std::memcpy(p->so->pvBits, from->pvBits, from->cjBits);
    const int bpp = from->iBitmapFormat == BMF_24BPP ? 3 : 4;
    for (LONG y = 0; y < from->sizlBitmap.cy; y++) {
        // Walks the rows in memory order with the absolute stride. Since each row gets the same
        // swap, it does not matter whether the first in memory is the top or the bottom one.
        BYTE* row = static_cast<BYTE*>(p->so->pvBits) + (size_t)y * (size_t)std::abs(p->so->lDelta);
        // Exchanges blue and red; the fourth byte of a 32-bit pixel stays as it is. The original
        // must not be changed, as blits may use the same source with its own translation.
        for (LONG x = 0; x < from->sizlBitmap.cx; x++) std::swap(row[x * bpp], row[x * bpp + 2]);
    }
    p->xlo.flXlate = XO_TRIVIAL;
    p->xlo.iSrcType = PAL_RGB;
    p->xlo.iDstType = PAL_RGB;
    const Source* out = patterns_[s] = p.get();
    s_->sources.push_back(std::move(p));
    return out;
}

bool Reader::clip(Cmd* c) {
    if (peek("none")) {
        at_++;
        // Leaves rects empty, which Player::setClip takes as the whole page.
        return done();
    }
    if (peek("rect")) {
        at_++;
        RECTL r;
        if (!rect(&r, true)) return false;
        c->rects.push_back(r);
        return done();
    }
    if (peek("rects")) {
        at_++;
        c->clipComplex = true;
        // The loop body runs first, so "rects" with nothing behind it is reported as a missing
        // coordinate. A single rectangle is still marked complex, which lets a script exercise
        // that kind of clip with one rectangle.
        do {
            RECTL r;
            if (!rect(&r, true)) return false;
            c->rects.push_back(r);
        } while (more());
        return true;
    }
    return fail("clip takes none, rect L T R B or rects L T R B ...");
}

bool Reader::pen(Cmd* c) {
    if (!number(&c->width, 0, 10000, "pen width") || !color(&c->color)) return false;
    // Zero asks for the thinnest line. Player::lineAttrs treats a width of 1 as cosmetic and
    // anything above it as geometric.
    if (c->width == 0) c->width = 1;
    while (more()) {
        std::string k = w_[at_++];
        if (k == "join" && more()) {
            std::string v = w_[at_++];
            if (v == "round") c->join = JOIN_ROUND;
            else if (v == "bevel") c->join = JOIN_BEVEL;
            else if (v == "miter") c->join = JOIN_MITER;
            else return fail("join takes round, bevel or miter");
        } else if (k == "cap" && more()) {
            std::string v = w_[at_++];
            if (v == "round") c->cap = ENDCAP_ROUND;
            else if (v == "square") c->cap = ENDCAP_SQUARE;
            else if (v == "butt") c->cap = ENDCAP_BUTT;
            else return fail("cap takes round, square or butt");
        } else if (k == "miter") {
            LONG m;
            if (!number(&m, 1, 100, "miter limit")) return false;
            c->miter = (FLOATL)m;
        } else if (k == "dash") {
            // Takes all the words that are left as lengths, so dash has to be the last option of a
            // pen line.
            while (more()) {
                LONG d;
                if (c->dashes.size() == 16) return fail("at most 16 dash lengths");
                if (!number(&d, 1, 10000, "dash length")) return false;
                c->dashes.push_back(d);
            }
            if (c->dashes.empty()) return fail("dash needs at least one length");
        } else {
            return fail("unknown pen option '" + k + "'");
        }
    }
    return true;
}

bool Reader::brush(Cmd* c) {
    // The order matters: the position of a name is both the hatch index given to the driver and
    // the row of kHatchRows.
    static const char* const kHatches[] = {"horizontal", "vertical", "fdiagonal", "bdiagonal", "cross", "diagcross"};
    if (peek("solid")) {
        at_++;
        c->brush = BRUSH_SOLID;
        return color(&c->color) && done();
    }
    if (peek("hatch")) {
        at_++;
        c->brush = BRUSH_HATCH;
        if (!more()) return fail("missing hatch style");
        std::string style = w_[at_++];
        ULONG i = 0;
        while (i < kHatchMax && style != kHatches[i]) i++;
        if (i == kHatchMax)
            return fail("unknown hatch '" + style + "' (horizontal, vertical, fdiagonal, bdiagonal, cross, diagcross)");
        c->hatch = i;
        if (!color(&c->color)) return false;
        // The background is optional; without it the command keeps its default white.
        if (more() && !color(&c->back)) return false;
        return done();
    }
    if (peek("pattern")) {
        at_++;
        c->brush = BRUSH_PATTERN;
        const Source* s;
        if (!source(&s)) return false;
        c->pattern = patternOf(s);
        if (!c->pattern) return fail("out of memory");
        return done();
    }
    return fail("brush takes solid COLOR, hatch STYLE FG [BG] or pattern SOURCE");
}

// Ends the open subpath: its last record gets the end mark (and extra); a
// subpath of a start point alone is dropped.
void Reader::endSubpath(FLONG extra) {
    // A moveto adds no record, so a start point without lines leaves nothing here to mark. The
    // close-figure bit arrives through extra and ends up on the last record, together with the end
    // mark.
    if (path_.size() > subStart_) path_.back().flags |= PD_ENDSUBPATH | extra;
    subStart_ = path_.size();
}

// Extends the path under construction. A moveto only notes the start; the first lineto or bezierto
// after it creates the record that contains this point. After closefigure the start is kept, so
// drawing can go on without another moveto, as a new subpath.
bool Reader::pathCmd(const std::string& op) {
    if (op == "moveto") {
        POINTL p;
        if (!point(&p) || !done()) return false;
        endSubpath(0);
        haveStart_ = true;
        start_ = figStart_ = p;
        return true;
    }
    if (op == "closefigure") {
        if (!done()) return false;
        // Only the open subpath counts: one that is already closed, or a moveto alone, gives
        // nothing to close.
        if (path_.size() == subStart_) return fail("closefigure without a figure");
        endSubpath(PD_CLOSEFIGURE);
        // The next figure begins where the closed one began.
        start_ = figStart_;
        return true;
    }
    // lineto and bezierto
    const bool bez = op == "bezierto";
    if (!haveStart_) return fail(op + " needs a moveto first");
    std::vector<POINTL> pts;
    while (more()) {
        POINTL p;
        if (!point(&p)) return false;
        pts.push_back(p);
    }
    // Each Bezier segment takes two control points and an end point; its start is the current
    // position.
    if (pts.empty() || (bez && pts.size() % 3)) return fail(bez ? "bezierto takes points in threes" : "lineto takes points");
    const FLONG kind = bez ? PD_BEZIERS : 0;
    // Consecutive commands of the same kind within a subpath share one record. moveto 0 0, lineto
    // 10 0 and lineto 10 10 give a single record of three points, while a bezierto after them
    // opens a second one, which holds no start point.
    if (path_.size() > subStart_ && (path_.back().flags & PD_BEZIERS) == kind) {
        path_.back().pts.insert(path_.back().pts.end(), pts.begin(), pts.end());
    } else {
        PathRec r{kind, {}};
        if (path_.size() == subStart_) {
            // A subpath's first record starts with its start point.
            r.flags |= PD_BEGINSUBPATH;
            r.pts.push_back(start_);
        }
        r.pts.insert(r.pts.end(), pts.begin(), pts.end());
        path_.push_back(std::move(r));
    }
    start_ = pts.back();
    return true;
}

bool Reader::paint(Cmd* c) {
    // A stroke has no fill mode, so the word is left in place there and done() reports it.
    if (c->op != OP_STROKE) {
        if (peek("winding")) {
            at_++;
            c->fill = FP_WINDINGMODE;
        } else if (peek("alternate")) {
            // Nothing to set, as alternate is the default of the command.
            at_++;
        }
    }
    if (!done()) return false;
    endSubpath(0);
    if (path_.empty()) return fail("no path to paint (moveto and lineto or bezierto first)");
    // The paint command takes the path away, and the state below starts afresh. To stroke and fill
    // the same outline a script uses strokefill or draws it twice, and the next path needs its own
    // moveto.
    c->path = std::move(path_);
    path_.clear();
    subStart_ = 0;
    haveStart_ = false;
    return true;
}

// Shared by all four blits. Only the two stretching ones accept a mirrored target, only bitblt and
// stretchbltrop name a ROP4, and only bitblt may do without a source.
bool Reader::blit(Cmd* c) {
    RECTL r;
    if (!rect(&r, c->op != OP_STRETCHBLT && c->op != OP_STRETCHBLTROP)) return false;
    c->rects.push_back(r);
    if (c->op == OP_BITBLT || c->op == OP_STRETCHBLTROP) {
        if (!rop(&c->rop)) return false;
    } else {
        c->rop = 0xCCCC;
    }
    if (c->op != OP_BITBLT || peek("image") || peek("gradient")) {
        if (!source(&c->src)) return false;
    }
    if (peek("from")) {
        at_++;
        if (!c->src) return fail("from needs a source");
        const SIZEL size = c->src->so->sizlBitmap;
        if (c->op == OP_STRETCHBLT || c->op == OP_STRETCHBLTROP) {
            if (!rect(&c->srcRect, true)) return false;
            if (c->srcRect.left < 0 || c->srcRect.top < 0 || c->srcRect.right > size.cx || c->srcRect.bottom > size.cy)
                return fail("source rectangle outside the " + std::to_string(size.cx) + " x " +
                            std::to_string(size.cy) + " bitmap");
        } else {
            if (!point(&c->srcPt)) return false;
            // The right and bottom edges are exclusive for a point: in a 50 x 50 bitmap the last
            // valid one is 49 49. The rectangle above may reach 50, since its own right and bottom
            // are already exclusive.
            if (c->srcPt.x < 0 || c->srcPt.y < 0 || c->srcPt.x >= size.cx || c->srcPt.y >= size.cy)
                return fail("source point outside the " + std::to_string(size.cx) + " x " + std::to_string(size.cy) +
                            " bitmap");
        }
    } else if (c->src) {
        c->srcRect = RECTL{0, 0, c->src->so->sizlBitmap.cx, c->src->so->sizlBitmap.cy};
    }
    if (!done()) return false;
    if (c->op == OP_BITBLT) {
        // Sorted out while reading, so that a ROP4 the driver would not draw is reported with its
        // line before a page is started.
        int cls = HOST_RopClass(c->rop, c->src != nullptr);
        if (cls == 0) return fail("ROP4 " + hex4(c->rop) + " needs a source bitmap");
        if (cls == 6)
            return fail("ROP4 " + hex4(c->rop) + " is not drawn by the driver: it goes to GDI's engine (EngBitBlt)");
    } else if (c->op == OP_STRETCHBLTROP) {
        int cls = HOST_RopClass(c->rop, true);
        if (cls != 1 && cls != 5)
            return fail("ROP4 " + hex4(c->rop) +
                        " is not drawn by the driver's StretchBltROP: it goes to GDI's engine (EngStretchBltROP)");
    }
    return true;
}

// font FACE SIZE [bold] [italic] [angle DEGREES]
bool Reader::font(Cmd* c) {
    if (!more()) return fail("missing face name");
    std::string face = w_[at_++];
    if (face[0] == '"') face.erase(0, 1);
    if (face.empty()) return fail("empty face name");
    if (!utf16Of(face, &c->face)) return fail("face name is not UTF-8");
    // Counted in UTF-16 units, the limit of GDI's face name field of 32 characters with its
    // terminating zero.
    if (c->face.size() > 31) return fail("face name longer than 31 characters");
    if (!number(&c->points, 1, kMaxPoints, "font size")) return false;
    while (more()) {
        const std::string k = w_[at_++];
        if (k == "bold") c->bold = true;
        else if (k == "italic") c->italic = true;
        else if (k == "angle") {
            if (!number(&c->angle, -kMaxAngle, kMaxAngle, "angle")) return false;
        } else return fail("unknown font option '" + k + "' (bold, italic, angle DEGREES)");
    }
    haveFont_ = true;
    return true;
}

// text X Y "STRING"
bool Reader::text(Cmd* c) {
    if (!haveFont_) return fail("text needs a font first");
    if (!point(&c->srcPt)) return false;
    if (!more() || w_[at_][0] != '"') return fail("missing \"STRING\"");
    // Drops the marking quote that quotedWords left in front.
    const std::string t = w_[at_++].substr(1);
    if (!utf16Of(t, &c->text)) return fail("string is not UTF-8");
    if (c->text.empty()) return fail("empty string");
    // Counts UTF-16 units, so a character above U+FFFF counts as two.
    if (c->text.size() > kMaxTextChars) return fail("string longer than " + std::to_string(kMaxTextChars) + " characters");
    return done();
}

// Blank and comment lines succeed without a command. For the others the first word picks the
// parser, and the command joins the script only after its whole line has been accepted.
bool Reader::line(const std::string& text, int lineNo) {
    w_ = words(text);
    at_ = 1;
    if (w_.empty()) return true;
    const std::string op = w_[0];  // a copy: font and text lines are read again
    // These return before a Cmd is made: they only change the path being built.
    if (op == "moveto" || op == "lineto" || op == "bezierto" || op == "closefigure") return pathCmd(op);
    Cmd c;
    c.line = lineNo;
    bool ok;
    if (op == "font" || op == "text") {
        std::string why;
        w_.clear();
        // Splits the raw line anew, because words() breaks strings at their blanks and may have
        // cut one at a '#'. The command is word 0 again, so the cursor at 1 still fits.
        if (!quotedWords(text, &w_, &why)) return fail(why);
        c.op = op == "font" ? OP_FONT : OP_TEXT;
        ok = op == "font" ? font(&c) : this->text(&c);
    } else if (op == "clip") {
        c.op = OP_CLIP;
        ok = clip(&c);
    } else if (op == "pen") {
        c.op = OP_PEN;
        ok = pen(&c);
    } else if (op == "brush") {
        c.op = OP_BRUSH;
        ok = brush(&c);
    } else if (op == "mix") {
        c.op = OP_MIX;
        LONG m;
        ok = number(&m, 1, 16, "mix") && done();
        c.mix = (MIX)(m | m << 8);
    } else if (op == "stroke" || op == "fill" || op == "strokefill") {
        c.op = op == "stroke" ? OP_STROKE : op == "fill" ? OP_FILL : OP_STROKEFILL;
        ok = paint(&c);
    } else if (op == "rect") {
        c.op = OP_RECT;
        RECTL r;
        ok = rect(&r, true) && done();
        c.rects.push_back(r);
        // A rectangle is played as a bitblt without source whose ROP copies the brush, which is
        // why draw() handles both in one case.
        c.rop = kPatCopy;
    } else if (op == "bitblt" || op == "stretchblt" || op == "stretchbltrop" || op == "copybits") {
        c.op = op == "bitblt" ? OP_BITBLT : op == "stretchblt" ? OP_STRETCHBLT
               : op == "stretchbltrop" ? OP_STRETCHBLTROP : OP_COPYBITS;
        ok = blit(&c);
    } else {
        return fail("unknown command '" + op + "'");
    }
    if (!ok) return false;
    s_->cmds.push_back(std::move(c));
    return true;
}

// A path never painted would draw nothing: say so rather than drop it.
bool Reader::finish() {
    // A moveto with nothing after it leaves no records, so it passes.
    if (!path_.empty()) return fail("path never painted (stroke, fill or strokefill)");
    return true;
}

// ---- playing -------------------------------------------------------------------------------------
// The iUniq of every clip object made: a region is never the same twice,
// even in another band where its coordinates differ.
std::atomic<ULONG> g_clipUniq{0};

ULONG nextUniq() {
    ULONG u = ++g_clipUniq;
    // Zero is skipped when the counter wraps, because GDI uses an iUniq of 0 for an object that
    // must not be cached.
    if (!u) u = ++g_clipUniq;
    return u;
}

// GDI's hatch bitmaps: the lines are the 0 bits, drawn in the colour of
// entry 0 of the translation; the background is entry 1.
const BYTE kHatchRows[6][8] = {
    {0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},  // horizontal
    {0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7},  // vertical
    {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE},  // forward diagonal
    {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F},  // backward diagonal
    {0xF7, 0xF7, 0xF7, 0x00, 0xF7, 0xF7, 0xF7, 0xF7},  // cross
    {0x7E, 0xBD, 0xDB, 0xE7, 0xE7, 0xDB, 0xBD, 0x7E},  // diagonal cross
};

// Plays a script once into one surface, with the pen, brush, mix, clip and font in force as its
// state, much like a device context. State commands only record what applies, and drawing commands
// build the driver's objects from it. Each play has its own Player, so nothing carries over from
// one page or band to the next.
class Player {
public:
    Player(const HOSTSCRIPT* s, const HOSTPAGECTX* ctx) : s_(s), ctx_(ctx) {}
    ~Player() {
        freeFont();
        PLAT_BrushFree(&brush_);
        PLAT_ClipDelete(clip_);
        PLAT_FreeBitmap(hatch_);
    }
    BOOL run(std::string* error);

private:
    bool fail(const Cmd& c, const std::string& m) {
        msg_ = s_->name + ":" + std::to_string(c.line) + ": " + m;
        return false;
    }
    POINTL shift(POINTL p) const { return PLAT_BandShift(&ctx_->origin, p); }
    // Shifts the two corners without sorting them, so a mirrored target stays mirrored.
    RECTL shift(const RECTL& r) const {
        POINTL a = shift(POINTL{r.left, r.top}), b = shift(POINTL{r.right, r.bottom});
        return RECTL{a.x, a.y, b.x, b.y};
    }
    bool setClip(const Cmd* c);
    bool realize(const Cmd& c);
    BRUSHOBJ* brushFor(const Cmd& c, bool needed, bool* ok);
    PATHOBJ* makePath(const std::vector<PathRec>& recs);
    void lineAttrs(LINEATTRS* la, std::vector<FLOAT_LONG>* style) const;
    bool draw(const Cmd& c);
    bool drawText(const Cmd& c);
    bool realizeFont(const Cmd& c);
    bool deviceFont(const Cmd& c);
    void freeFont();

    const HOSTSCRIPT* s_;
    const HOSTPAGECTX* ctx_;
    std::string msg_;
    CLIPOBJ* clip_ = nullptr;
    // A copy, so that there is a default pen before the first pen command. Brush and font are
    // pointers into the script instead, with null meaning none yet.
    Cmd pen_;                 // the pen in force
    const Cmd* brushCmd_ = nullptr;  // the brush in force; none = black
    BRUSHOBJ brush_ = {0, nullptr, 0};
    // Whether brush_ holds the driver's realization of brushCmd_. Cleared by each brush command,
    // so the next call that needs it realizes the new one.
    bool realized_ = false;
    SURFOBJ* hatch_ = nullptr;
    MIX mix_ = kCopyPen;
    // The font in force and, once a text needs it, its font object: a
    // printer font of the driver (devFace_ non-zero) or a TrueType font.
    const Cmd* fontCmd_ = nullptr;
    bool fontRealized_ = false;
    FONTOBJ* ttFont_ = nullptr;
    ULONG devFace_ = 0;
    FONTOBJ devFo_ = {};
    // devFo_ points to this transform, so it has to live as long as the font object and can't be a
    // local of deviceFont.
    XFORMOBJ devXo_ = {};
    const FD_GLYPHSET* glyphSet_ = nullptr;
    // A vertical ("@") face: the TrueType font with its names marked.
    std::vector<BYTE> vertIfi_;
    FONTOBJ vertFo_ = {};
    FONTOBJ* textFo_ = nullptr;  // the font object the driver is given
};

// Font objects GDI realizes are told apart by iUniq.
std::atomic<ULONG> g_fontUniq{0x10000};

bool Player::setClip(const Cmd* c) {
    PLAT_ClipDelete(clip_);
    clip_ = nullptr;
    if (!c || c->rects.empty()) {
        // No clip still gives the driver a clip object, a trivial one whose bounds are the page
        // moved into the band.
        RECTL page = shift(RECTL{0, 0, ctx_->page.cx, ctx_->page.cy});
        clip_ = PLAT_ClipCreate(DC_TRIVIAL, &page, nextUniq());
        return clip_ != nullptr;
    }
    if (!c->clipComplex) {
        RECTL r = shift(c->rects[0]);
        clip_ = PLAT_ClipCreate(DC_RECT, &r, nextUniq());
        return clip_ != nullptr;
    }
    // A complex clip carries its smallest enclosing rectangle as bounds, grown here from the first
    // one over all the others.
    RECTL bounds = shift(c->rects[0]);
    for (const RECTL& pr : c->rects) {
        RECTL r = shift(pr);
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    clip_ = PLAT_ClipCreate(DC_COMPLEX, &bounds, nextUniq());
    PATHOBJ* outline = PLAT_PathCreate();
    bool ok = clip_ && outline;
    for (size_t i = 0; ok && i < c->rects.size(); i++) {
        RECTL r = shift(c->rects[i]);
        ok = PLAT_ClipAddRect(clip_, &r);
        // 28.4 fixed point: pixel 100 becomes 1600. The outline repeats the rectangles as closed
        // figures, so the region is available both as a list and as a path.
        POINTFIX pts[4] = {{r.left * 16, r.top * 16}, {r.right * 16, r.top * 16}, {r.right * 16, r.bottom * 16},
                           {r.left * 16, r.bottom * 16}};
        ok = ok && PLAT_PathAddRecord(outline, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, pts, 4);
    }
    ok = ok && PLAT_ClipSetPath(clip_, outline);
    EngDeletePath(outline);
    return ok;
}

// GDI realizes a brush the first time a call needs it; the driver reads the
// realization from pvRbrush.
bool Player::realize(const Cmd& c) {
    PFN_HOSTREALIZEBRUSH fn = HOST_DrvFn<PFN_HOSTREALIZEBRUSH>(ctx_->ded, INDEX_DrvRealizeBrush);
    if (!fn) return fail(c, "the graphics driver has no DrvRealizeBrush");
    const Cmd& b = *brushCmd_;
    XLATEOBJ xlo = {};
    SURFOBJ* pattern;
    ULONG iHatch;
    // Entry 0 colours the 0 bits, which are the hatch lines, and entry 1 the background. The table
    // is local, so the translation holds only during the driver call.
    ULONG pal[2] = {b.color, b.back};
    if (b.brush == BRUSH_HATCH) {
        // One 8 x 8 bitmap is kept for the whole play and refilled for each hatch brush.
        if (!hatch_) hatch_ = PLAT_NewBitmap(8, 8, BMF_1BPP, TRUE, 0);
        if (!hatch_) return fail(c, "out of memory");
        for (int y = 0; y < 8; y++) static_cast<BYTE*>(hatch_->pvScan0)[y * hatch_->lDelta] = kHatchRows[b.hatch][y];
        xlo.flXlate = XO_TABLE;
        xlo.iSrcType = PAL_INDEXED;
        xlo.iDstType = PAL_RGB;
        xlo.cEntries = 2;
        xlo.pulXlate = pal;
        pattern = hatch_;
        iHatch = b.hatch;
    } else {
        xlo = b.pattern->xlo;
        pattern = b.pattern->so;
        // One past the last hatch index tells the driver to use the bitmap as a pattern.
        iHatch = kHatchMax;
    }
    if (!fn(&brush_, ctx_->surface, pattern, nullptr, &xlo, iHatch))
        return fail(c, "the graphics driver could not realize the brush (DrvRealizeBrush)");
    realized_ = true;
    return true;
}

// The brush for a call (nullptr when the call has no use for one).
BRUSHOBJ* Player::brushFor(const Cmd& c, bool needed, bool* ok) {
    *ok = true;
    if (!needed) return nullptr;
    // A solid brush carries its colour in the object and needs no realization. Hatch and pattern
    // brushes are realized once and then reused by later calls until another brush command.
    if (brushCmd_ && brushCmd_->brush != BRUSH_SOLID && !realized_) *ok = realize(c);
    return &brush_;
}

// The caller owns the result and ends it with EngDeletePath. If a record can't be added, the
// partial path is deleted here and null returned.
PATHOBJ* Player::makePath(const std::vector<PathRec>& recs) {
    PATHOBJ* po = PLAT_PathCreate();
    if (!po) return nullptr;
    std::vector<POINTFIX> fx;
    for (const PathRec& r : recs) {
        fx.clear();
        for (const POINTL& p : r.pts) {
            POINTL d = shift(p);
            fx.push_back(POINTFIX{d.x * 16, d.y * 16});
        }
        if (!PLAT_PathAddRecord(po, r.flags, fx.data(), (ULONG)fx.size())) {
            EngDeletePath(po);
            return nullptr;
        }
    }
    return po;
}

void Player::lineAttrs(LINEATTRS* la, std::vector<FLOAT_LONG>* style) const {
    *la = {};
    // The flag also decides which member of the unions is valid: geometric widths and dashes are
    // floats, cosmetic ones integers. Mixing them would make the driver read a float's bits as a
    // count.
    const bool geometric = pen_.width > 1;
    la->fl = geometric ? LA_GEOMETRIC : 0;
    la->iJoin = pen_.join;
    la->iEndCap = pen_.cap;
    la->eMiterLimit = pen_.miter;
    if (geometric) la->elWidth.e = (FLOATL)pen_.width;
    else la->elWidth.l = 1;
    style->clear();
    for (LONG d : pen_.dashes) {
        FLOAT_LONG v;
        if (geometric) v.e = (FLOATL)d;
        else v.l = d;
        style->push_back(v);
    }
    if (!style->empty()) {
        la->fl |= LA_STYLED;
        la->cstyle = (ULONG)style->size();
        // Points into the caller's vector, which therefore has to stay alive and unchanged until
        // the driver call has returned.
        la->pstyle = style->data();
    }
}

// Carries out one command: the state commands change the player, the others look up the driver's
// function and call it. A missing driver function is treated like a failed call, and false ends
// the play.
bool Player::draw(const Cmd& c) {
    const DRVENABLEDATA* ded = ctx_->ded;
    SURFOBJ* so = ctx_->surface;
    // The page's origin in band coordinates. With it patterns and hatches keep their alignment to
    // the page, so they continue without a seam from one band to the next.
    POINTL brushOrg = shift(POINTL{0, 0});
    switch (c.op) {
    case OP_CLIP:
        if (!setClip(&c)) return fail(c, "out of memory");
        return true;
    case OP_PEN:
        pen_ = c;
        return true;
    case OP_MIX:
        mix_ = c.mix;
        return true;
    case OP_BRUSH:
        // The old realization is released first, because the assignment below replaces the object
        // that refers to it.
        PLAT_BrushFree(&brush_);
        realized_ = false;
        brushCmd_ = &c;
        brush_ = BRUSHOBJ{c.brush == BRUSH_SOLID ? c.color : BRUSHOBJ_NOTSOLID, nullptr, 0};
        return true;
    case OP_STROKE:
    case OP_FILL:
    case OP_STROKEFILL: {
        bool ok;
        // Realized before the path is created, so the early return has no path to delete.
        BRUSHOBJ* fillBrush = brushFor(c, c.op != OP_STROKE, &ok);
        if (!ok) return false;
        PATHOBJ* po = makePath(c.path);
        if (!po) return fail(c, "out of memory");
        BRUSHOBJ penBrush = {pen_.color, nullptr, 0};
        LINEATTRS la;
        std::vector<FLOAT_LONG> style;
        lineAttrs(&la, &style);
        // Identity: points and pen widths are already in device pixels.
        XFORMOBJ xo = {0, {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}};
        BOOL done = FALSE;
        const char* name = "";
        if (c.op == OP_STROKE) {
            name = "DrvStrokePath";
            auto fn = HOST_DrvFn<PFN_HOSTSTROKEPATH>(ded, INDEX_DrvStrokePath);
            done = fn && fn(so, po, clip_, &xo, &penBrush, &brushOrg, &la, mix_);
        } else if (c.op == OP_FILL) {
            name = "DrvFillPath";
            auto fn = HOST_DrvFn<PFN_HOSTFILLPATH>(ded, INDEX_DrvFillPath);
            done = fn && fn(so, po, clip_, fillBrush, &brushOrg, mix_, c.fill);
        } else {
            name = "DrvStrokeAndFillPath";
            auto fn = HOST_DrvFn<PFN_HOSTSTROKEANDFILLPATH>(ded, INDEX_DrvStrokeAndFillPath);
            done = fn && fn(so, po, clip_, &xo, &penBrush, &la, fillBrush, &brushOrg, mix_, c.fill);
        }
        EngDeletePath(po);
        if (!done) return fail(c, std::string(name) + " failed");
        return true;
    }
    case OP_RECT:
    case OP_BITBLT: {
        bool ok;
        BRUSHOBJ* pbo = brushFor(c, usesPattern(c.rop), &ok);
        if (!ok) return false;
        RECTL trg = shift(c.rects[0]);
        POINTL srcPt = c.srcPt;
        // Works on a copy, as the driver gets a pointer it may write through and the script has to
        // stay unchanged for the next band.
        XLATEOBJ xlo = c.src ? c.src->xlo : XLATEOBJ{};
        auto fn = HOST_DrvFn<PFN_HOSTBITBLT>(ded, INDEX_DrvBitBlt);
        if (!fn || !fn(so, c.src ? c.src->so : nullptr, nullptr, clip_, c.src ? &xlo : nullptr, &trg,
                       c.src ? &srcPt : nullptr, nullptr, pbo, &brushOrg, c.rop))
            return fail(c, "DrvBitBlt failed (ROP4 " + hex4(c.rop) + ")");
        return true;
    }
    case OP_STRETCHBLT:
    case OP_STRETCHBLTROP: {
        RECTL dst = shift(c.rects[0]);
        RECTL src = c.srcRect;
        XLATEOBJ xlo = c.src->xlo;
        POINTL htOrg = brushOrg;
        if (c.op == OP_STRETCHBLT) {
            auto fn = HOST_DrvFn<PFN_HOSTSTRETCHBLT>(ded, INDEX_DrvStretchBlt);
            if (!fn || !fn(so, c.src->so, nullptr, clip_, &xlo, nullptr, &htOrg, &dst, &src, nullptr,
                           HOST_COLORONCOLOR))
                return fail(c, "DrvStretchBlt failed");
            return true;
        }
        bool ok;
        BRUSHOBJ* pbo = brushFor(c, usesPattern(c.rop), &ok);
        if (!ok) return false;
        auto fn = HOST_DrvFn<PFN_HOSTSTRETCHBLTROP>(ded, INDEX_DrvStretchBltROP);
        if (!fn || !fn(so, c.src->so, nullptr, clip_, &xlo, nullptr, &htOrg, &dst, &src, nullptr, HOST_COLORONCOLOR,
                       pbo, c.rop))
            return fail(c, "DrvStretchBltROP failed (ROP4 " + hex4(c.rop) + ")");
        return true;
    }
    case OP_FONT:
        // Only notes the font. It is realized by the first text that uses it, so a font without
        // text costs nothing.
        freeFont();
        fontCmd_ = &c;
        return true;
    case OP_TEXT:
        return drawText(c);
    case OP_COPYBITS: {
        RECTL trg = shift(c.rects[0]);
        POINTL srcPt = c.srcPt;
        XLATEOBJ xlo = c.src->xlo;
        auto fn = HOST_DrvFn<PFN_HOSTCOPYBITS>(ded, INDEX_DrvCopyBits);
        if (!fn || !fn(so, c.src->so, clip_, &xlo, &trg, &srcPt)) return fail(c, "DrvCopyBits failed");
        return true;
    }
    }
    return true;
}

// Back to the state before a font was realized. textFo_ may point to any of the three font
// objects, so it is cleared together with them.
void Player::freeFont() {
    PLAT_TTFontDelete(ttFont_);
    ttFont_ = nullptr;
    textFo_ = nullptr;
    vertIfi_.clear();
    devFace_ = 0;
    glyphSet_ = nullptr;
    fontRealized_ = false;
}

std::u16string wideName(const IFIMETRICS* ifi, PTRDIFF32 offset) {
    std::u16string out;
    // Offsets count from the start of the metrics. One that lies inside the fixed header or past
    // the end gives an empty name, and the loop below stops at cjThis even if the terminating zero
    // is missing.
    if (offset < (PTRDIFF32)sizeof(IFIMETRICS) || (ULONG)offset >= ifi->cjThis) return out;
    const char16_t* p = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + offset);
    for (size_t i = 0; (offset + 2 * (i + 1)) <= ifi->cjThis && p[i]; i++) out.push_back(p[i]);
    return out;
}

// Ignores case for ASCII letters only; other characters have to match exactly.
bool sameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        char16_t x = a[i], y = b[i];
        if (x < 128) x = (char16_t)std::tolower(x);
        if (y < 128) y = (char16_t)std::tolower(y);
        if (x != y) return false;
    }
    return true;
}

// A printer font of the driver whose face or family name is the face: the
// one of the wanted style, else the first of the name with GDI simulating
// the style it lacks. false when the printer has none of that name.
bool Player::deviceFont(const Cmd& c) {
    auto query = HOST_DrvFn<PFN_HOSTQUERYFONT>(ctx_->ded, INDEX_DrvQueryFont);
    auto tree = HOST_DrvFn<PFN_HOSTQUERYFONTTREE>(ctx_->ded, INDEX_DrvQueryFontTree);
    DHPDEV dhpdev = ctx_->surface->dhpdev;
    if (!query || !tree) return false;
    ULONG first = 0, exact = 0;
    const USHORT want = (USHORT)((c.bold ? FM_SEL_BOLD : 0) | (c.italic ? FM_SEL_ITALIC : 0));
    // Printer faces are numbered from 1. The search ends at the first number without metrics, at
    // an exact style match, or at 1000, which bounds it should a driver answer for every number.
    for (ULONG face = 1; face <= 1000 && !exact; face++) {
        ULONG_PTR id = 0;
        const IFIMETRICS* ifi = query(dhpdev, 0, face, &id);
        if (!ifi) break;
        if (!sameName(wideName(ifi, ifi->dpwszFaceName), c.face) &&
            !sameName(wideName(ifi, ifi->dpwszFamilyName), c.face))
            continue;
        if (!first) first = face;
        // Both style bits have to agree, so asking for plain does not count a bold face as exact,
        // though it may still be used as the first of its name.
        if ((ifi->fsSelection & (FM_SEL_BOLD | FM_SEL_ITALIC)) == want) exact = face;
    }
    const ULONG face = exact ? exact : first;
    if (!face) return false;
    ULONG_PTR id = 0;
    // Asked again for the face chosen, since the loop may have gone on to later faces.
    IFIMETRICS* ifi = query(dhpdev, 0, face, &id);
    glyphSet_ = static_cast<const FD_GLYPHSET*>(tree(dhpdev, 0, face, kQftGlyphSet, &id));
    if (!ifi || !glyphSet_) return false;
    // Font units to device pixels, device y down, the baseline turned.
    const double em = ifi->fwdUnitsPerEm > 0 ? ifi->fwdUnitsPerEm : 1000;
    // Pixels per font unit. 12 points at 600 dpi are 100 pixels per em, which with 1000 units
    // gives 0.1.
    const double px = (double)c.points * ctx_->dpiY / 72.0 / em;
    const double a = c.angle * 3.14159265358979323846 / 180.0, co = std::cos(a), si = std::sin(a);
    devXo_ = {};
    // At angle 0 this is px, 0, 0, -px, which only turns y over because font units grow upwards.
    // At 90 degrees the baseline direction (1, 0) becomes (0, -px), so the text runs up the page.
    devXo_.xform = XFORML{(FLOAT)(px * co), (FLOAT)(-px * si), (FLOAT)(-px * si), (FLOAT)(-px * co), 0.0f, 0.0f};
    devFo_ = {};
    devFo_.iUniq = ++g_fontUniq;
    devFo_.iFace = face;
    devFo_.flFontType = FO_TYPE_DEVICE;
    // Only a style that was asked for and that the face lacks is simulated, so a face that is
    // already bold is not emboldened again.
    if (!exact && c.bold && !(ifi->fsSelection & FM_SEL_BOLD)) devFo_.flFontType |= FO_SIM_BOLD;
    if (!exact && c.italic && !(ifi->fsSelection & FM_SEL_ITALIC)) devFo_.flFontType |= FO_SIM_ITALIC;
    devFo_.sizLogResPpi = SIZEL{ctx_->dpiX, ctx_->dpiY};
    devFo_.pxo = &devXo_;
    devFo_.pifi = ifi;
    devFace_ = face;
    textFo_ = &devFo_;
    return true;
}

// GDI offers every face also as its vertical form, "@" before its family
// and face names; the metrics are the face's, with the names marked.
void markVertical(const IFIMETRICS* ifi, std::vector<BYTE>* out) {
    const std::u16string names[4] = {u"@" + wideName(ifi, ifi->dpwszFamilyName), wideName(ifi, ifi->dpwszStyleName),
                                     u"@" + wideName(ifi, ifi->dpwszFaceName), wideName(ifi, ifi->dpwszUniqueName)};
    out->assign(sizeof(IFIMETRICS), 0);
    std::memcpy(out->data(), ifi, sizeof(IFIMETRICS));
    PTRDIFF32 offsets[4];
    for (int i = 0; i < 4; i++) {
        // Positions are kept as offsets because each insertion can move the buffer. The pointer to
        // the header is taken only after the last string is in.
        offsets[i] = (PTRDIFF32)out->size();
        const BYTE* b = reinterpret_cast<const BYTE*>(names[i].c_str());
        // Two bytes per character, and one character more for the terminating zero that c_str()
        // provides.
        out->insert(out->end(), b, b + 2 * (names[i].size() + 1));
    }
    IFIMETRICS* v = reinterpret_cast<IFIMETRICS*>(out->data());
    v->cjThis = (ULONG)out->size();
    // The tables behind these members are not copied into the new block, so their old offsets
    // would point at something else.
    v->cjIfiExtra = 0;
    v->dpFontSim = 0;
    v->dpCharSets = 0;
    v->dpwszFamilyName = offsets[0];
    v->dpwszStyleName = offsets[1];
    v->dpwszFaceName = offsets[2];
    v->dpwszUniqueName = offsets[3];
}

bool Player::realizeFont(const Cmd& c) {
    const Cmd& f = *fontCmd_;
    fontRealized_ = true;
    const bool vertical = f.face[0] == u'@';
    // Printer fonts come first. A vertical face goes straight to TrueType, and so does a name the
    // printer does not have.
    if (!vertical && deviceFont(f)) return true;
    const std::u16string family = vertical ? f.face.substr(1) : f.face;
    PLAT_TTFONT spec = {};
    // Points into the local string, which has to outlive both the creation and the error message
    // below.
    spec.family = reinterpret_cast<LPCWSTR>(family.c_str());
    // Points to pixels: 12 points at 600 dpi give 100. At least one pixel, as a tiny size at a low
    // resolution could round to zero.
    spec.height = std::max<LONG>(1, (LONG)std::lround((double)f.points * ctx_->dpiY / 72.0));
    spec.weight = f.bold ? 700 : 400;
    spec.italic = f.italic;
    // Tenths of a degree, so 45 becomes 450.
    spec.escapement = f.angle * 10;
    spec.dpiX = ctx_->dpiX;
    spec.dpiY = ctx_->dpiY;
    ttFont_ = PLAT_TTFontCreate(&spec);
    if (!ttFont_) return fail(c, "no font for the face '" + PLAT_Narrow(spec.family) + "'");
    textFo_ = ttFont_;
    if (vertical) {
        markVertical(ttFont_->pifi, &vertIfi_);
        // A shallow copy that differs only in its metrics, which point into vertIfi_. It depends
        // on the TrueType font staying alive; drawText lays the string out with ttFont_ and hands
        // this copy to the driver.
        vertFo_ = *ttFont_;
        vertFo_.pifi = reinterpret_cast<IFIMETRICS*>(vertIfi_.data());
        textFo_ = &vertFo_;
    }
    return true;
}

// The glyph handle of a character in the printer font's glyph set; the
// font's default character when it has none.
HGLYPH glyphOf(const FD_GLYPHSET* set, char16_t ch, HGLYPH def) {
    for (ULONG r = 0; r < set->cRuns; r++) {
        const WCRUN& run = set->awcrun[r];
        // A run without a handle table uses the character code itself as the glyph handle.
        // Otherwise the table is indexed from the first character of the run: with wcLow 0x20, 'A'
        // (0x41) is entry 33.
        if (ch >= run.wcLow && ch < run.wcLow + run.cGlyphs) return run.phg ? run.phg[ch - run.wcLow] : ch;
    }
    return def;
}

// GDI's DrvTextOut call for one string: glyph positions from the font's
// advances along its baseline, in the colour of a solid brush (else black).
bool Player::drawText(const Cmd& c) {
    if (!fontCmd_) return fail(c, "text needs a font first");
    if (!fontRealized_ && !realizeFont(c)) return false;
    auto fn = HOST_DrvFn<PFN_HOSTTEXTOUT>(ctx_->ded, INDEX_DrvTextOut);
    if (!fn) return fail(c, "the graphics driver has no DrvTextOut");
    const POINTL at = shift(c.srcPt);
    // Only the colour matters here, so a hatch or pattern brush is never realized for text.
    BRUSHOBJ fore = {brushCmd_ && brushCmd_->brush == BRUSH_SOLID ? brushCmd_->color : 0, nullptr, 0};
    POINTL org = {0, 0};
    BOOL done;
    if (ttFont_) {
        STROBJ* so = PLAT_StrCreate(ttFont_, reinterpret_cast<LPCWSTR>(c.text.c_str()), (ULONG)c.text.size(), at.x,
                                    at.y, 0, FALSE);
        if (!so) return fail(c, "out of memory");
        done = fn(ctx_->surface, so, textFo_, clip_, nullptr, nullptr, &fore, nullptr, &org, kCopyPen);
        PLAT_StrDelete(so);
    } else {
        auto widths = HOST_DrvFn<PFN_HOSTQUERYADVANCEWIDTHS>(ctx_->ded, INDEX_DrvQueryAdvanceWidths);
        if (!widths) return fail(c, "the graphics driver has no DrvQueryAdvanceWidths");
        const size_t n = c.text.size();
        std::vector<HGLYPH> hg(n);
        // Looks up one UTF-16 unit at a time, so each half of a surrogate pair gets its own glyph.
        for (size_t i = 0; i < n; i++) hg[i] = glyphOf(glyphSet_, c.text[i], devFo_.pifi->chDefaultChar);
        std::vector<USHORT> adv(n);
        if (!widths(ctx_->surface->dhpdev, &devFo_, kQawGetWidths, hg.data(), adv.data(), (ULONG)n))
            return fail(c, "DrvQueryAdvanceWidths failed");
        const double a = fontCmd_->angle * 3.14159265358979323846 / 180.0, co = std::cos(a), si = std::sin(a);
        std::vector<GLYPHPOS> gp(n);
        double along = 0;
        LONG minX = at.x, minY = at.y, maxX = at.x, maxY = at.y;
        for (size_t i = 0; i < n; i++) {
            // Rounds the running total rather than each advance, so the error never builds up
            // along the string. y is subtracted because device y grows downwards while a positive
            // angle turns the baseline up.
            const LONG x = at.x + (LONG)std::lround(along * co), y = at.y - (LONG)std::lround(along * si);
            gp[i] = GLYPHPOS{hg[i], nullptr, POINTL{x, y}};
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
            // The widths are 28.4 values: 1000 stands for 62.5 pixels.
            along += adv[i] / 16.0;
        }
        const LONG em = (LONG)std::lround((double)fontCmd_->points * ctx_->dpiY / 72.0);
        // Lives on the stack and points into gp and the command's text, so the driver may use it
        // only during the call.
        STROBJ so = {};
        so.cGlyphs = (ULONG)n;
        so.pgp = gp.data();
        so.pwszOrg = reinterpret_cast<LPWSTR>(const_cast<char16_t*>(c.text.c_str()));
        // Spans the glyph origins with one em added on all sides, because the origins say nothing
        // of how far the glyphs reach from them.
        so.rclBkGround = RECTL{minX - em, minY - em, maxX + em, maxY + em};
        done = fn(ctx_->surface, &so, &devFo_, clip_, nullptr, nullptr, &fore, nullptr, &org, kCopyPen);
    }
    if (!done) return fail(c, "DrvTextOut failed");
    return true;
}

BOOL Player::run(std::string* error) {
    pen_.op = OP_PEN;
    pen_.color = 0;
    // An empty clip command sets the whole page as the clip before the first command, so drawing
    // has a clip object even if the script never sets one.
    Cmd none;
    none.op = OP_CLIP;
    none.line = 0;
    if (!setClip(&none)) {
        if (error) *error = s_->name + ": out of memory";
        return FALSE;
    }
    for (const Cmd& c : s_->cmds)
        if (!draw(c)) {
            if (error) *error = msg_;
            return FALSE;
        }
    return TRUE;
}

}  // namespace

// The caller owns the result and returns it through HOST_FreeScript. Reading stops at the first
// wrong line with a "name:line: message" error and null. The name also fixes the folder in which
// relative image files are looked up.
HOSTSCRIPT* HOST_ReadScript(const std::string& text, const std::string& name, std::string* error) {
    std::unique_ptr<HOSTSCRIPT> s = std::make_unique<HOSTSCRIPT>();
    s->name = name;
    Reader reader(s.get(), folderOf(name));
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        number++;
        if (!reader.line(line, number)) {
            if (error) *error = name + ":" + std::to_string(number) + ": " + reader.msg();
            return nullptr;
        }
    }
    if (!reader.finish()) {
        // The end of the text has no line of its own, so the error carries the number of the last
        // line read.
        if (error) *error = name + ":" + std::to_string(number) + ": " + reader.msg();
        return nullptr;
    }
    return s.release();
}

HOSTSCRIPT* HOST_ReadScriptFile(const std::string& path, std::string* error) {
    // Binary, so the UTF-8 bytes arrive unchanged. A carriage return left at the end of a line
    // counts as a blank when the line is split.
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        if (error) *error = path + ": cannot read the script (" + std::strerror(errno) + ")";
        return nullptr;
    }
    std::ostringstream text;
    text << f.rdbuf();
    // An empty file is not an error here: it gives an empty text and so a script without commands.
    if (f.bad()) {
        if (error) *error = path + ": cannot read the script";
        return nullptr;
    }
    return HOST_ReadScript(text.str(), path, error);
}

// Also frees the bitmaps through the Source destructors, so no play of the script may still be
// running. A null script is fine, as for any delete.
void HOST_FreeScript(HOSTSCRIPT* script) { delete script; }

// Call it once for each page or band with the context for that one. A failure leaves whatever was
// drawn before it on the surface.
BOOL HOST_PlayScript(const HOSTSCRIPT* script, const HOSTPAGECTX* ctx, std::string* error) {
    if (!script || !ctx || !ctx->surface) {
        if (error) *error = "no script or page to draw on";
        return FALSE;
    }
    Player p(script, ctx);
    return p.run(error);
}
