// Files the stand-in keeps its state in (printer records, INI files, the
// forms database) are replaced whole: written into a temporary beside the
// file and renamed over it, so that a reader in another process never sees
// half a file. Internal to the platform library.
#pragma once

#include <string>

namespace platfile {

// Writes bytes as the whole file, making its folders; false (and the file
// unchanged) when any write, the close or the rename fails.
bool WriteWhole(const std::string& path, const std::string& bytes);

}  // namespace platfile
