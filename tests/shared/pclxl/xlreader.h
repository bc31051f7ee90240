// A reader of printer job streams for the tests: it splits a stream into
// its PJL lines, universal exits, the PCL XL stream header, and PCL XL
// operators with their attributes and embedded data, using the published
// PCL XL binary protocol's tables (little-endian binding). Whatever it
// cannot parse is reported in errors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct XLValue {
    uint8_t tag = 0;            // the data-type tag
    std::vector<double> v;      // the elements, in order (reals exactly, integers as read)
    std::string bytes;          // ubyte arrays: the bytes themselves
};

struct XLAttr {
    uint16_t id = 0;
    XLValue value;
};

struct XLItem {
    enum Kind { PJL, UEL, HEADER, OPERATOR };
    Kind kind = OPERATOR;
    size_t offset = 0;          // of the item's first byte in the stream
    std::string text;           // PJL: the line without its line feed; HEADER: the header line
    uint8_t op = 0;             // OPERATOR
    std::vector<XLAttr> attrs;
    bool hasData = false;       // embedded data followed the operator
    std::string data;

    const XLAttr* attr(uint16_t id) const;
    // The first element of an attribute, or fallback when it is absent.
    double num(uint16_t id, double fallback = -1) const;
    std::string name() const;   // the operator's name, or "PJL", "UEL", "HEADER"
};

struct XLStream {
    std::vector<XLItem> items;
    std::vector<std::string> errors;
    std::string binding;        // ")" little-endian, from the header
    std::string protocolClass;  // "2.0", "2.1", "3.0", from the header

    // The operators only, in order.
    std::vector<const XLItem*> operators() const;
    // The operator names, in order, separated by blanks.
    std::string opNames() const;
};

// startInPCLXL: the bytes are PCL XL from the start (page content without
// a header); else the stream starts in PJL.
XLStream XL_Parse(const std::string& bytes, bool startInPCLXL = false);

// Name of an operator or attribute of the published protocol; "" unknown.
std::string XL_OperatorName(uint8_t op);
std::string XL_AttributeName(uint16_t id);

// Structure checks of a whole job, added to the stream's own errors:
// every operator known, BeginSession/EndSession, BeginPage/EndPage and
// PushGS/PopGS balanced and properly nested, and every image and raster
// pattern given all its rows (ReadImage/ReadRastPattern blocks contiguous
// from line 0 to the source height, each with its embedded data).
std::vector<std::string> XL_CheckStructure(const XLStream& s);
