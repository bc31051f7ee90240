// Small helpers shared by the tests.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "plat.h"

// Writes bytes to a native path, creating its folders.
inline void WriteNativeFile(const std::string& path, const std::string& bytes) {
    for (size_t i = 1; i < path.size(); i++)
        if (path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0777);
    std::ofstream(path, std::ios::binary) << bytes;
}

// The native path under the root of a Windows path.
inline std::string RootPath(const char* windowsPath) { return PLAT_MapPathA(windowsPath); }

inline std::u16string W(const char* s) { return PLAT_Widen(s); }
