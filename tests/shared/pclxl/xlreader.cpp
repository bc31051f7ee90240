// The job-stream reader for the tests, from the published PCL XL binary
// protocol: data-type tags, attribute ids, operator codes and the stream
// header, little-endian binding.
#include "xlreader.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace {

// Turns the bytes of a job stream into an XLStream and then checks the order of its operators.
// XL_Parse runs one Parser over the bytes: pjlLine takes text lines until a stream header switches
// to binary mode, and binaryToken takes values, attribute ids, operators and data until a
// universal exit switches back. A value waits in pending_ for its id, finished attributes gather
// in attrs_, and the next operator takes them; embedded data then joins that operator. finish has
// to follow run, since it reports what is still waiting. XL_CheckStructure walks the finished
// items and adds its findings to a copy of the parse errors.
const std::map<uint8_t, const char*>& opTable() {
    static const std::map<uint8_t, const char*> t = {
        {0x41, "BeginSession"}, {0x42, "EndSession"}, {0x43, "BeginPage"}, {0x44, "EndPage"},
        {0x46, "VendorUnique"}, {0x47, "Comment"}, {0x48, "OpenDataSource"}, {0x49, "CloseDataSource"},
        {0x4A, "EchoComment"}, {0x4B, "Query"}, {0x4C, "Diagnostic3"}, {0x4F, "BeginFontHeader"},
        {0x50, "ReadFontHeader"}, {0x51, "EndFontHeader"}, {0x52, "BeginChar"}, {0x53, "ReadChar"},
        {0x54, "EndChar"}, {0x55, "RemoveFont"}, {0x56, "SetCharAttributes"}, {0x57, "SetDefaultGS"},
        {0x58, "SetColorTreatment"}, {0x5B, "BeginStream"}, {0x5C, "ReadStream"}, {0x5D, "EndStream"},
        {0x5E, "ExecStream"}, {0x5F, "RemoveStream"}, {0x60, "PopGS"}, {0x61, "PushGS"},
        {0x62, "SetClipReplace"}, {0x63, "SetBrushSource"}, {0x64, "SetCharAngle"}, {0x65, "SetCharScale"},
        {0x66, "SetCharShear"}, {0x67, "SetClipIntersect"}, {0x68, "SetClipRectangle"}, {0x69, "SetClipToPage"},
        {0x6A, "SetColorSpace"}, {0x6B, "SetCursor"}, {0x6C, "SetCursorRel"}, {0x6D, "SetHalftoneMethod"},
        {0x6E, "SetFillMode"}, {0x6F, "SetFont"}, {0x70, "SetLineDash"}, {0x71, "SetLineCap"},
        {0x72, "SetLineJoin"}, {0x73, "SetMiterLimit"}, {0x74, "SetPageDefaultCTM"}, {0x75, "SetPageOrigin"},
        {0x76, "SetPageRotation"}, {0x77, "SetPageScale"}, {0x78, "SetPaintTxMode"}, {0x79, "SetPenSource"},
        {0x7A, "SetPenWidth"}, {0x7B, "SetROP"}, {0x7C, "SetSourceTxMode"}, {0x7D, "SetCharBoldValue"},
        {0x7E, "SetNeutralAxis"}, {0x7F, "SetClipMode"}, {0x80, "SetPathToClip"}, {0x81, "SetCharSubMode"},
        {0x82, "BeginUserDefinedLineCap"}, {0x83, "EndUserDefinedLineCap"}, {0x84, "CloseSubPath"},
        {0x85, "NewPath"}, {0x86, "PaintPath"}, {0x91, "ArcPath"}, {0x92, "SetColorTrapping"},
        {0x93, "BezierPath"}, {0x94, "SetAdaptiveHalftoning"}, {0x95, "BezierRelPath"}, {0x96, "Chord"},
        {0x97, "ChordPath"}, {0x98, "Ellipse"}, {0x99, "EllipsePath"}, {0x9B, "LinePath"},
        {0x9D, "LineRelPath"}, {0x9E, "Pie"}, {0x9F, "PiePath"}, {0xA0, "Rectangle"},
        {0xA1, "RectanglePath"}, {0xA2, "RoundRectangle"}, {0xA3, "RoundRectanglePath"}, {0xA8, "Text"},
        {0xA9, "TextPath"}, {0xB0, "BeginImage"}, {0xB1, "ReadImage"}, {0xB2, "EndImage"},
        {0xB3, "BeginRastPattern"}, {0xB4, "ReadRastPattern"}, {0xB5, "EndRastPattern"}, {0xB6, "BeginScan"},
        {0xB8, "EndScan"}, {0xB9, "ScanLineRel"}, {0xBF, "PassThrough"},
    };
    return t;
}

// The key is 16 bits wide because tag 0xF9 carries a two-byte id, although the largest id listed
// is 177. An id that is not listed is reported by the parser, yet its attribute is still stored.
const std::map<uint16_t, const char*>& attrTable() {
    static const std::map<uint16_t, const char*> t = {
        {2, "PaletteDepth"}, {3, "ColorSpace"}, {4, "NullBrush"}, {5, "NullPen"}, {6, "PaletteData"},
        {7, "PaletteIndex"}, {8, "PatternSelectID"}, {9, "GrayLevel"}, {11, "RGBColor"},
        {12, "PatternOrigin"}, {13, "NewDestinationSize"}, {14, "PrimaryArray"}, {15, "PrimaryDepth"},
        {17, "ColorimetricColorSpace"}, {18, "XYChromaticities"}, {19, "WhiteReferencePoint"},
        {20, "CRGBMinMax"}, {21, "GammaGain"}, {29, "AllObjectTypes"}, {30, "TextObjects"},
        {31, "VectorObjects"}, {32, "RasterObjects"}, {33, "DeviceMatrix"}, {34, "DitherMatrixDataType"},
        {35, "DitherOrigin"}, {36, "MediaDestination"}, {37, "MediaSize"}, {38, "MediaSource"},
        {39, "MediaType"}, {40, "Orientation"}, {41, "PageAngle"}, {42, "PageOrigin"}, {43, "PageScale"},
        {44, "ROP3"}, {45, "TxMode"}, {47, "CustomMediaSize"}, {48, "CustomMediaSizeUnits"},
        {49, "PageCopies"}, {50, "DitherMatrixSize"}, {51, "DitherMatrixDepth"}, {52, "SimplexPageMode"},
        {53, "DuplexPageMode"}, {54, "DuplexPageSide"}, {65, "ArcDirection"}, {66, "BoundingBox"},
        {67, "DashOffset"}, {68, "EllipseDimension"}, {69, "EndPoint"}, {70, "FillMode"},
        {71, "LineCapStyle"}, {72, "LineJoinStyle"}, {73, "MiterLength"}, {74, "LineDashStyle"},
        {75, "PenWidth"}, {76, "Point"}, {77, "NumberOfPoints"}, {78, "SolidLine"}, {79, "StartPoint"},
        {80, "PointType"}, {81, "ControlPoint1"}, {82, "ControlPoint2"}, {83, "ClipRegion"},
        {84, "ClipMode"}, {98, "ColorDepth"}, {99, "BlockHeight"}, {100, "ColorMapping"},
        {101, "CompressMode"}, {102, "DestinationBox"}, {103, "DestinationSize"},
        {104, "PatternPersistence"}, {105, "PatternDefineID"}, {107, "SourceHeight"}, {108, "SourceWidth"},
        {109, "StartLine"}, {110, "PadBytesMultiple"}, {111, "BlockByteLength"}, {115, "NumberOfScanLines"},
        {120, "ColorTreatment"}, {129, "CommentData"}, {130, "DataOrg"}, {134, "Measure"},
        {136, "SourceType"}, {137, "UnitsPerMeasure"}, {139, "StreamName"}, {140, "StreamDataLength"},
        {143, "ErrorReport"}, {161, "CharAngle"}, {162, "CharCode"}, {163, "CharDataSize"},
        {164, "CharScale"}, {165, "CharShear"}, {166, "CharSize"}, {167, "FontHeaderLength"},
        {168, "FontName"}, {169, "FontFormat"}, {170, "SymbolSet"}, {171, "TextData"},
        {172, "CharSubModeArray"}, {173, "WritingMode"}, {175, "XSpacingData"}, {176, "YSpacingData"},
        {177, "CharBoldValue"},
    };
    return t;
}

// The hex escape ends at the percent sign, which is no hex digit, so the first byte is 0x1B alone.
const char kUEL[] = "\x1B%-12345X";
// sizeof counts the closing zero, hence the minus one: nine bytes are matched and skipped.
const size_t kUELLen = sizeof kUEL - 1;

// Pads to two digits, so 0x5 prints as 0x05; the error texts that the tests search for depend on
// this form.
std::string hex(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%02X", v);
    return b;
}

// Holds references to the input and to the result, so both must outlive it. pos_ stays at or below
// the input size, which the subtraction in need relies on.
class Parser {
public:
    Parser(const std::string& s, XLStream& out) : s_(s), out_(out) {}

    // The flag is run's own copy, handed on by reference so that a step can switch the mode for
    // the next one. A step that returns true has consumed at least one byte, so the loop ends;
    // false means that the place of the next token is unknown and reading stops.
    void run(bool binary) {
        while (pos_ < s_.size()) {
            if (binary ? !binaryToken(binary) : !pjlLine(binary)) return;
        }
    }

private:
    const std::string& s_;
    XLStream& out_;
    size_t pos_ = 0;
    std::vector<XLAttr> attrs_;  // read since the last operator
    XLValue pending_;            // a value waiting for its attribute id
    bool havePending_ = false;
    // Offset of the waiting value's tag, kept because its missing id is noticed only at a later
    // token.
    size_t pendingAt_ = 0;

    void error(size_t at, const std::string& what) { out_.errors.push_back("offset " + std::to_string(at) + ": " + what); }

    // Compares with the bytes left instead of adding n to pos_, so a huge length cannot overflow
    // the sum. On failure it reports at the offset of the token's first byte and moves to the end
    // of the input.
    bool need(size_t n, size_t at, const char* what) {
        if (s_.size() - pos_ >= n) return true;
        error(at, std::string("truncated ") + what);
        pos_ = s_.size();
        return false;
    }

    // Puts the bytes together by shifts, so the host's byte order does not matter: 0x2C 0x01 gives
    // 0x012C, or 300. The caller must have checked n bytes with need, and n may be at most 4.
    uint32_t le(size_t n) {
        uint32_t v = 0;
        for (size_t i = 0; i < n; i++) v |= (uint32_t)(uint8_t)s_[pos_ + i] << (8 * i);
        pos_ += n;
        return v;
    }

    // PJL mode: one line (or a universal exit, or the stream header).
    bool pjlLine(bool& binary) {
        size_t at = pos_;
        // compare clips the range at the end of the input, so a cut-off exit sequence just
        // compares unequal. The exit needs no line feed, which is why it is tested before a line
        // is split off.
        if (s_.compare(pos_, kUELLen, kUEL) == 0) {
            XLItem it;
            it.kind = XLItem::UEL;
            it.offset = at;
            out_.items.push_back(it);
            pos_ += kUELLen;
            return true;
        }
        size_t nl = s_.find('\n', pos_);
        size_t end = nl == std::string::npos ? s_.size() : nl;
        std::string line = s_.substr(pos_, end - pos_);
        // Moves past the line feed before the line is judged, so even a rejected line is consumed.
        // A last line without a line feed runs to the end of the input.
        pos_ = nl == std::string::npos ? s_.size() : nl + 1;
        if (line.compare(0, 4, "@PJL") == 0) {
            XLItem it;
            it.kind = XLItem::PJL;
            it.offset = at;
            it.text = line;
            out_.items.push_back(it);
            return true;
        }
        // The first character of the header names the binding. All three forms are recognized here
        // so that a header with another binding is recorded as one.
        if (!line.empty() && (line[0] == ')' || line[0] == '(' || line[0] == '\'')) {
            XLItem it;
            it.kind = XLItem::HEADER;
            it.offset = at;
            it.text = line;
            out_.items.push_back(it);
            out_.binding = line.substr(0, 1);
            // ") HP-PCL XL;major;minor;comment"
            size_t a = line.find(';'), b = a == std::string::npos ? a : line.find(';', a + 1),
                   c = b == std::string::npos ? b : line.find(';', b + 1);
            // The three semicolons are searched in turn, and a missing one makes the later
            // positions npos too. For ") HP-PCL XL;2;0;x" they stand at 11, 13 and 15, so the ten
            // characters from 1 are the name and the class becomes "2.0". A failure ends the
            // parse, as the bytes after it could not be read as either mode.
            if (c == std::string::npos || line.compare(1, a - 1, " HP-PCL XL") != 0) {
                error(at, "malformed stream header");
                return false;
            }
            out_.protocolClass = line.substr(a + 1, b - a - 1) + "." + line.substr(b + 1, c - b - 1);
            // Another binding is reported, but reading goes on and le still takes the numbers as
            // little-endian.
            if (line[0] != ')') error(at, "binding other than little-endian");
            binary = true;
            return true;
        }
        // The line is already consumed, so reading goes on with the next one. An empty line ends
        // up here too. The text is cut to 40 characters to keep the message short.
        error(at, "unexpected text in PJL: " + line.substr(0, 40));
        return true;
    }

    // One value: tag, then the elements (an array carries its count).
    bool value(uint8_t tag, size_t at) {
        // The low three bits give the element type and the rest the shape: 0xC0 single, 0xC8
        // array, 0xD0 pair, 0xE0 box of four. So 0xD4 is a pair of sint32, while 0xC6 fails
        // because there is no element type 6.
        uint8_t elem = tag & 0x07, shape = tag & 0xF8;
        // Sizes in the order ubyte, uint16, uint32, sint16, sint32, real32. The test below keeps
        // the index at 5 or less.
        static const size_t kSize[6] = {1, 2, 4, 2, 4, 4};
        if (elem > 5 || (shape != 0xC0 && shape != 0xC8 && shape != 0xD0 && shape != 0xE0)) {
            error(at, "unknown data type " + hex(tag));
            return false;
        }
        // The 0 stands for an array, whose count is read next.
        size_t count = shape == 0xC0 ? 1 : shape == 0xD0 ? 2 : shape == 0xE0 ? 4 : 0;
        if (shape == 0xC8) {
            if (!need(1, at, "array length")) return false;
            uint8_t ctag = (uint8_t)s_[pos_++];
            // The array's count is itself a tagged value, either a ubyte or a uint16, so an array
            // holds at most 65535 elements.
            if (ctag != 0xC0 && ctag != 0xC1) {
                error(at, "array length of type " + hex(ctag));
                return false;
            }
            size_t n = ctag == 0xC0 ? 1 : 2;
            if (!need(n, at, "array length")) return false;
            count = le(n);
        }
        // One check covers all the elements, so the loop can call le without further tests. A
        // count of 0 passes and gives a value with no elements.
        if (!need(count * kSize[elem], at, "value")) return false;
        XLValue v;
        v.tag = tag;
        for (size_t i = 0; i < count; i++) {
            // Must come before le, which moves pos_ past the byte.
            if (shape == 0xC8 && elem == 0) v.bytes.push_back(s_[pos_]);
            uint32_t raw = le(kSize[elem]);
            switch (elem) {
            case 0:
            case 1:
            case 2:
                // A double holds every 32-bit integer exactly, so nothing is lost for any of the
                // integer types.
                v.v.push_back((double)raw);
                break;
            case 3:
                // The cast to 16 bits brings back the sign: raw 0xFFFF becomes -1 instead of
                // 65535.
                v.v.push_back((double)(int16_t)raw);
                break;
            case 4:
                v.v.push_back((double)(int32_t)raw);
                break;
            default: {
                float f;
                // Copies the bit pattern; a cast would convert the integer's value instead.
                // 0x3F800000 becomes 1.0.
                std::memcpy(&f, &raw, 4);
                v.v.push_back((double)f);
            }
            }
        }
        // Two values in a row mean that the first never got its id. It is reported at its own
        // offset and then replaced by the new one.
        if (havePending_) error(pendingAt_, "value without an attribute id");
        pending_ = v;
        havePending_ = true;
        pendingAt_ = at;
        return true;
    }

    bool binaryToken(bool& binary) {
        size_t at = pos_;
        uint8_t b = (uint8_t)s_[pos_];
        // A lone escape has no meaning in binary mode, so anything but the full exit sequence
        // stops the parse.
        if (b == 0x1B) {
            if (s_.compare(pos_, kUELLen, kUEL) != 0) {
                error(at, "escape that is no universal exit");
                return false;
            }
            flushPendingAsError();
            XLItem it;
            it.kind = XLItem::UEL;
            it.offset = at;
            out_.items.push_back(it);
            pos_ += kUELLen;
            // After the exit the stream is text again, and a new stream header is needed to come
            // back to binary mode.
            binary = false;
            return true;
        }
        // Null, tab, line feed, vertical tab, form feed, carriage return and blank may stand
        // between tokens and are skipped. Inside a value or data they never get here, since those
        // are consumed whole.
        if (b == 0x00 || (b >= 0x09 && b <= 0x0D) || b == 0x20) {
            pos_++;
            return true;
        }
        // The range is wider than the valid tags; value sorts out the rest, and at still points to
        // the tag.
        if (b >= 0xC0 && b <= 0xEF) {
            pos_++;
            return value(b, at);
        }
        if (b == 0xF8 || b == 0xF9) {
            pos_++;
            size_t n = b == 0xF8 ? 1 : 2;
            if (!need(n, at, "attribute id")) return false;
            uint16_t id = (uint16_t)le(n);
            // The id has been consumed in full, so reading can go on after the report.
            if (!havePending_) {
                error(at, "attribute id without a value");
                return true;
            }
            if (XL_AttributeName(id).empty()) error(at, "unknown attribute " + std::to_string(id));
            XLAttr a;
            a.id = id;
            a.value = pending_;
            havePending_ = false;
            attrs_.push_back(a);
            return true;
        }
        // 0xFA is followed by a four-byte length and 0xFB by a one-byte length.
        if (b == 0xFA || b == 0xFB) {
            pos_++;
            size_t n = b == 0xFB ? 1 : 4;
            if (!need(n, at, "data length")) return false;
            uint32_t len = le(n);
            if (!need(len, at, "embedded data")) return false;
            // Data belongs to the operator just before it. It is refused when no operator came
            // last, when that operator already has data, or when attributes have been read since.
            // The bytes are skipped in either case, so the next token is found.
            if (out_.items.empty() || out_.items.back().kind != XLItem::OPERATOR || out_.items.back().hasData ||
                !attrs_.empty())
                error(at, "embedded data without an operator");
            else {
                out_.items.back().hasData = true;
                out_.items.back().data = s_.substr(pos_, len);
            }
            pos_ += len;
            return true;
        }
        if (b >= 0x41 && b <= 0xBF) {
            pos_++;
            flushPendingAsError();
            XLItem it;
            it.kind = XLItem::OPERATOR;
            it.offset = at;
            it.op = b;
            // The new item's list is empty, so the swap hands over the attributes and leaves
            // attrs_ empty for the next operator.
            it.attrs.swap(attrs_);
            // An unknown operator is still stored, so its attributes do not slip over to the one
            // after it.
            if (XL_OperatorName(b).empty()) error(at, "unknown operator " + hex(b));
            out_.items.push_back(it);
            return true;
        }
        // Without a known tag there is no telling how many bytes belong to it, so the parse stops
        // here.
        error(at, "unexpected byte " + hex(b));
        return false;
    }

    // Called where a value can no longer get its id: before an operator, at a universal exit and
    // at the end. Clearing the flag keeps the same value from being reported twice.
    void flushPendingAsError() {
        if (havePending_) error(pendingAt_, "value without an attribute id");
        havePending_ = false;
    }

public:
    void finish() {
        flushPendingAsError();
        if (!attrs_.empty()) error(s_.size(), "attributes without an operator at the end");
    }
};

}  // namespace

// Returns the first match if an id occurs twice. The pointer leads into this item's own list and
// is valid only as long as that list is unchanged.
const XLAttr* XLItem::attr(uint16_t id) const {
    for (const XLAttr& a : attrs)
        if (a.id == id) return &a;
    return nullptr;
}

double XLItem::num(uint16_t id, double fallback) const {
    const XLAttr* a = attr(id);
    // An attribute with an empty array also gives the fallback, so v[0] is never read from an
    // empty list.
    return a && !a->value.v.empty() ? a->value.v[0] : fallback;
}

std::string XLItem::name() const {
    switch (kind) {
    case PJL:
        return "PJL";
    case UEL:
        return "UEL";
    case HEADER:
        return "HEADER";
    default: {
        std::string n = XL_OperatorName(op);
        return n.empty() ? hex(op) : n;
    }
    }
}

// The pointers lead into items, so the stream must outlive them and items must not grow meanwhile.
std::vector<const XLItem*> XLStream::operators() const {
    std::vector<const XLItem*> ops;
    for (const XLItem& it : items)
        if (it.kind == XLItem::OPERATOR) ops.push_back(&it);
    return ops;
}

std::string XLStream::opNames() const {
    std::string s;
    for (const XLItem* it : operators()) s += (s.empty() ? "" : " ") + it->name();
    return s;
}

std::string XL_OperatorName(uint8_t op) {
    auto it = opTable().find(op);
    return it == opTable().end() ? "" : it->second;
}

std::string XL_AttributeName(uint16_t id) {
    auto it = attrTable().find(id);
    return it == attrTable().end() ? "" : it->second;
}

XLStream XL_Parse(const std::string& bytes, bool startInPCLXL) {
    XLStream s;
    Parser p(bytes, s);
    p.run(startInPCLXL);
    p.finish();
    return s;
}

std::vector<std::string> XL_CheckStructure(const XLStream& s) {
    // Starts from the parse errors, so an empty result means that both the parse and the structure
    // raised nothing.
    std::vector<std::string> errors = s.errors;
    auto err = [&](const XLItem& it, const std::string& what) {
        errors.push_back("offset " + std::to_string(it.offset) + ": " + what);
    };
    // gsAtPage remembers the PushGS depth at BeginPage, since levels opened before the page may
    // stay open across it.
    int session = 0, page = 0, gs = 0, gsAtPage = 0;
    // An open image or raster pattern: its height and the rows given so far.
    const XLItem* raster = nullptr;
    double height = 0, rows = 0;
    for (const XLItem& it : s.items) {
        if (it.kind != XLItem::OPERATOR) continue;
        std::string n = it.name();
        if (XL_OperatorName(it.op).empty()) err(it, "unknown operator " + n);
        // While an image or pattern is open, only its own read and end operators are expected. For
        // example, ReadRastPattern inside BeginImage falls through to the error below.
        if (raster) {
            bool image = raster->op == 0xB0;
            uint8_t readOp = image ? 0xB1 : 0xB4, endOp = image ? 0xB2 : 0xB5;
            if (it.op == readOp) {
                if (it.num(109) != rows) err(it, n + " does not continue at row " + std::to_string((int)rows));
                if (!it.hasData) err(it, n + " without data");
                rows += it.num(99, 0);
                continue;
            }
            if (it.op == endOp) {
                if (rows != height)
                    err(it, n + " after " + std::to_string((int)rows) + " of " + std::to_string((int)height) +
                                " rows");
                raster = nullptr;
                continue;
            }
            err(it, n + " inside " + raster->name());
            // The image counts as closed after this error, and the operator goes on to the switch
            // so that its own effect on the counters is not lost.
            raster = nullptr;
        }
        switch (it.op) {
        case 0x41:
            // Tests the count before raising it, so the first BeginSession passes and a second one
            // is reported.
            if (session++) err(it, "nested BeginSession");
            break;
        case 0x42:
            // The comma makes the reset part of the if. Without the reset, the next BeginSession
            // would count from -1 and hide later errors.
            if (--session < 0) err(it, "EndSession without BeginSession"), session = 0;
            if (page) err(it, "EndSession inside a page");
            break;
        case 0x43:
            if (page++) err(it, "nested BeginPage");
            gsAtPage = gs;
            break;
        case 0x44:
            if (--page < 0) err(it, "EndPage without BeginPage"), page = 0;
            if (gs != gsAtPage) err(it, "EndPage with PushGS levels open");
            // Takes the depth back to that of BeginPage, so a level left open on one page is not
            // reported again on the next.
            gs = gsAtPage;
            break;
        case 0x61:
            gs++;
            break;
        case 0x60:
            if (--gs < 0) err(it, "PopGS without PushGS"), gs = 0;
            break;
        case 0xB0:
        case 0xB3:
            raster = &it;
            // A missing SourceHeight counts as 0, so rows given to such an image are reported at
            // its end.
            height = it.num(107, 0);
            rows = 0;
            break;
        case 0xB1:
        case 0xB2:
        case 0xB4:
        case 0xB5:
            // These are reached only with no raster open, as the block above handles the others.
            err(it, n + " outside an image or pattern");
            break;
        case 0x50:
        case 0x53:
            if (!it.hasData) err(it, n + " without data");
            break;
        default:
            break;
        }
    }
    // What is still open at the end belongs to no single item, so these messages carry no offset.
    if (raster) errors.push_back(raster->name() + " not ended");
    if (page) errors.push_back("page not ended");
    if (session) errors.push_back("session not ended");
    if (gs) errors.push_back("PushGS levels left open");
    return errors;
}
