// Hand-built TrueType files for the tests: a small face of a few glyphs
// whose every table the test can see, change or leave out, and
// collections of such faces.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ttbuild {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)v);
}
inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}
inline void Set16(Bytes& b, size_t at, uint32_t v) {
    b[at] = (uint8_t)(v >> 8);
    b[at + 1] = (uint8_t)v;
}
inline void Set32(Bytes& b, size_t at, uint32_t v) {
    Set16(b, at, v >> 16);
    Set16(b, at + 2, v & 0xFFFF);
}

// One cmap format-4 segment.
struct Segment {
    uint16_t start, end, delta, rangeOffset;
};

// A face: tables by tag ("cvt " with its space). Glyphs:
//   0  a simple glyph of 12 bytes (notdef)
//   1  a simple glyph of 14 bytes
//   2  an empty glyph
//   3  a composite of glyphs 1 and 2 (and 1 again), three records
// loca in the short format; hmtx has numberOfHMetrics 2 (advances 500 and
// 600, side bearings 10 and 20) and the left side bearings of glyphs 2, 3.
struct Face {
    std::map<std::string, Bytes> tables;
    std::string fullName = "Test Face";

    Face() {
        Bytes head(54, 0);
        Set32(head, 0, 0x00010000);
        Set32(head, 12, 0x5F0F3CF5);
        Set16(head, 18, 1000);  // unitsPerEm
        for (size_t i = 20; i < 36; i++) head[i] = (uint8_t)(0xA0 + i);  // dates: visible bytes
        Set16(head, 50, 0);   // indexToLocFormat: short
        tables["head"] = head;
        Bytes hhea(36, 0);
        Set32(hhea, 0, 0x00010000);
        Set16(hhea, 34, 2);   // numberOfHMetrics
        tables["hhea"] = hhea;
        Bytes maxp(32, 0);
        Set32(maxp, 0, 0x00010000);
        Set16(maxp, 4, 4);    // numGlyphs
        for (size_t i = 6; i < 32; i++) maxp[i] = (uint8_t)i;
        tables["maxp"] = maxp;
        Bytes hmtx;
        Put16(hmtx, 500);
        Put16(hmtx, 10);
        Put16(hmtx, 600);
        Put16(hmtx, 20);
        Put16(hmtx, 30);
        Put16(hmtx, 40);
        tables["hmtx"] = hmtx;
        // glyf
        Bytes g0 = {0x00, 0x01, 0, 0, 0, 0, 0, 10, 0, 10, 0xE0, 0xE1};
        Bytes g1 = {0x00, 0x01, 0, 0, 0, 0, 0, 20, 0, 20, 0xF0, 0xF1, 0xF2, 0xF3};
        Bytes g3;
        Put16(g3, 0xFFFF);  // numberOfContours -1
        for (int i = 0; i < 4; i++) Put16(g3, 0);
        Put16(g3, 0x0020 | 0x0001);  // more, word arguments
        Put16(g3, 1);
        Put32(g3, 0);
        Put16(g3, 0x0020 | 0x0008);  // more, byte arguments, a scale
        Put16(g3, 2);
        Put16(g3, 0);
        Put16(g3, 0x4000);
        Put16(g3, 0x0000);           // the last: glyph 1 again
        Put16(g3, 1);
        Put16(g3, 0);
        Bytes glyf;
        std::vector<uint32_t> offsets;
        const Bytes* glyphs[] = {&g0, &g1, nullptr, &g3};
        for (const Bytes* g : glyphs) {
            offsets.push_back((uint32_t)glyf.size());
            if (g) glyf.insert(glyf.end(), g->begin(), g->end());
            while (glyf.size() % 2) glyf.push_back(0);
        }
        offsets.push_back((uint32_t)glyf.size());
        tables["glyf"] = glyf;
        Bytes loca;
        for (uint32_t o : offsets) Put16(loca, o / 2);
        tables["loca"] = loca;
        setCmap(1, {{0x41, 0x42, (uint16_t)(1 - 0x41), 0}, {0xFFFF, 0xFFFF, 1, 0}});
        setName(fullName);
    }

    // A Windows cmap of one format-4 subtable with the segments and the
    // glyph id array.
    void setCmap(uint16_t encoding, const std::vector<Segment>& segs, const std::vector<uint16_t>& glyphIds = {}) {
        Bytes sub;
        const uint16_t n = (uint16_t)segs.size();
        Put16(sub, 4);
        Put16(sub, 0);  // length, below
        Put16(sub, 0);
        Put16(sub, 2 * n);
        Put16(sub, 2);
        Put16(sub, 0);
        Put16(sub, 0);
        for (const Segment& s : segs) Put16(sub, s.end);
        Put16(sub, 0);
        for (const Segment& s : segs) Put16(sub, s.start);
        for (const Segment& s : segs) Put16(sub, s.delta);
        for (const Segment& s : segs) Put16(sub, s.rangeOffset);
        for (uint16_t g : glyphIds) Put16(sub, g);
        Set16(sub, 2, (uint32_t)sub.size());
        Bytes cmap;
        Put16(cmap, 0);
        Put16(cmap, 1);
        Put16(cmap, 3);
        Put16(cmap, encoding);
        Put32(cmap, 12);
        cmap.insert(cmap.end(), sub.begin(), sub.end());
        tables["cmap"] = cmap;
    }

    void setName(const std::string& full) {
        fullName = full;
        Bytes name;
        Put16(name, 0);
        Put16(name, 1);
        Put16(name, 6 + 12);
        Put16(name, 3);
        Put16(name, 1);
        Put16(name, 0x409);
        Put16(name, 4);
        Put16(name, (uint32_t)(2 * full.size()));
        Put16(name, 0);
        for (char c : full) Put16(name, (uint8_t)c);
        tables["name"] = name;
    }

    // The offset table and records at base, table data after them; table
    // offsets count from the start of the whole file (start).
    void write(Bytes& out, size_t dataStart, Bytes& data) const {
        const uint16_t n = (uint16_t)tables.size();
        Put32(out, 0x00010000);
        Put16(out, n);
        Put16(out, 0x0040);  // searchRange etc.: visible values, copied through
        Put16(out, 0x0002);
        Put16(out, 0x0030);
        for (const auto& [tag, bytes] : tables) {
            std::string t = tag;
            t.resize(4, ' ');
            out.insert(out.end(), t.begin(), t.end());
            uint32_t sum = 0;
            for (size_t i = 0; i < bytes.size(); i++) sum += (uint32_t)bytes[i] << (8 * (3 - i % 4));
            Put32(out, sum);
            Put32(out, (uint32_t)(dataStart + data.size()));
            Put32(out, (uint32_t)bytes.size());
            data.insert(data.end(), bytes.begin(), bytes.end());
            while (data.size() % 4) data.push_back(0);
        }
    }

    Bytes file() const {
        Bytes out, data;
        write(out, 12 + 16 * tables.size(), data);
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }

    // Offset of a table's record in file().
    size_t recordOf(const std::string& tag) const {
        size_t i = 0;
        for (const auto& [t, b] : tables) {
            if (t == tag) return 12 + 16 * i;
            i++;
        }
        return 0;
    }
};

// A collection of the faces.
inline Bytes Collection(const std::vector<Face>& faces) {
    Bytes out;
    out.insert(out.end(), {'t', 't', 'c', 'f'});
    Put32(out, 0x00010000);
    Put32(out, (uint32_t)faces.size());
    size_t dirs = 12 + 4 * faces.size();
    std::vector<size_t> at;
    for (const Face& f : faces) {
        at.push_back(dirs);
        dirs += 12 + 16 * f.tables.size();
    }
    for (size_t a : at) Put32(out, (uint32_t)a);
    Bytes data;
    for (const Face& f : faces) f.write(out, dirs, data);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace ttbuild
