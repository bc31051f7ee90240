// The processor's vector extensions beyond the x86-64 baseline (SSE2), for
// the raster loops that have a faster form for them; asked once.
#pragma once

#if defined(__x86_64__)
inline bool CPU_HasSsse3() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return have;
}

inline bool CPU_HasAvx2() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
}
#else
inline bool CPU_HasSsse3() { return false; }
inline bool CPU_HasAvx2() { return false; }
#endif
