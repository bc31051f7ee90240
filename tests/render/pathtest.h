// Test support for the drawing calls: a GDI path built from pixel points.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "gdiobj.h"

class TestPath {
public:
    TestPath() : po_(PLAT_PathCreate()) {}
    ~TestPath() { EngDeletePath(po_); }
    TestPath(const TestPath&) = delete;
    TestPath& operator=(const TestPath&) = delete;
    // One record of whole-pixel points, stored in 28.4.
    TestPath& add(FLONG flags, std::initializer_list<std::pair<LONG, LONG>> pixels) {
        std::vector<POINTFIX> pts;
        for (const auto& p : pixels) pts.push_back({p.first * 16, p.second * 16});
        PLAT_PathAddRecord(po_, flags, pts.data(), (ULONG)pts.size());
        return *this;
    }
    // A record of raw 28.4 points.
    TestPath& addFix(FLONG flags, std::initializer_list<POINTFIX> pts) {
        std::vector<POINTFIX> v(pts);
        PLAT_PathAddRecord(po_, flags, v.data(), (ULONG)v.size());
        return *this;
    }
    PATHOBJ* get() { return po_; }

private:
    PATHOBJ* po_;
};
