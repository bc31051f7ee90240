// What a record reads of the configuration attached to it through the model
// cache's list accessors, with buffers of exactly the sizes they ask for.
// Each fuzz target links one library's copy of the accessors.
#pragma once

#include <vector>

#include "config/modelcache.h"

namespace fuzzutil {

template <typename T>
std::vector<T> Buffer(long n) {
    return std::vector<T>(n > 0 ? (size_t)n : 1);
}

inline void ReadLists(DRVDEVMODE* r) {
    int n = GetPaperList(r, nullptr, nullptr, nullptr, nullptr);
    if (n > 0 && n < 100000) {
        auto ids = Buffer<WORD>(n);
        auto sizes = Buffer<LONG>(2L * n);
        auto names = Buffer<WCHAR>(64L * n);
        int def = 0;
        GetPaperList(r, ids.data(), sizes.data(), names.data(), &def);
    }
    n = GetBinList(r, nullptr, nullptr, nullptr);
    if (n > 0 && n < 100000) {
        auto ids = Buffer<WORD>(n);
        auto names = Buffer<WCHAR>(24L * n);
        int def = 0;
        GetBinList(r, ids.data(), names.data(), &def);
    }
    n = GetResList(r, nullptr, nullptr, nullptr);
    SECTINFO s{};
    if (n > 0 && n < 100000 && CfgGetSectInfo(r, SECT_RES_DISPLAY, &s) && s.totalSize < (1u << 24)) {
        auto pairs = Buffer<LONG>(2L * n);
        auto names = Buffer<BYTE>((long)s.totalSize + 2);
        int def = 0;
        GetResList(r, pairs.data(), reinterpret_cast<LPWSTR>(names.data()), &def);
    }
    LONG a, b, c, d, e, f;
    GetCustPaperLimits(r, &a, &b, &c, &d, &e, &f);
}

}  // namespace fuzzutil
