// Replacing a file whole (filewhole.h).
#include "filewhole.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

namespace platfile {

// Puts the bytes into a temporary in the target's own folder, then renames that over the target,
// so a failed write leaves the old contents in place.
bool WriteWhole(const std::string& path, const std::string& bytes) {
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Process id and counter together keep two writers of the same path, in one process or two,
    // from sharing a temporary.
    const std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // A short write only advances done; the next pass sends the rest.
        done += (size_t)n;
    }
    // A close can report what the writes did not (a full disk on flush).
    const bool written = done == bytes.size();
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace platfile
