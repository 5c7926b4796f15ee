// SPDX-License-Identifier: MIT
#include "state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zelm::till {

StateFile::~StateFile() {
    if (fd_ >= 0) close(fd_);
}

bool StateFile::open(const std::string &path, bool sync) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0) return false;
    // A device or a pipe would never read to its end, or keep nothing.
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd_);
        fd_ = -1;
        return false;
    }
    // One till per register: a second process with the same file would
    // settle sales that are not its own.
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        close(fd_);
        fd_ = -1;
        return false;
    }
    sync_ = sync;
    // A record cut short by a crash must not swallow the next one.
    const off_t size = lseek(fd_, 0, SEEK_END);
    char lastByte = '\n';
    if (size > 0 && pread(fd_, &lastByte, 1, size - 1) == 1 && lastByte != '\n' && ::write(fd_, "\n", 1) != 1)
        return false;
    return true;
}

std::optional<SaleRecord> StateFile::read() const {
    if (fd_ < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd_, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    // The last line that ends with its line feed and parses.
    std::optional<SaleRecord> last;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        if (auto r = fromJson(text.substr(start, end - start))) last = std::move(r);
    return last;
}

bool StateFile::write(const SaleRecord &record) {
    if (fd_ < 0) return true;
    const std::string line = toJson(record) + "\n";
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return !sync_ || fdatasync(fd_) == 0;
}

bool StateFile::clear() {
    if (fd_ < 0) return true;
    if (ftruncate(fd_, 0) != 0) return false;
    return !sync_ || fdatasync(fd_) == 0;
}

} // namespace zelm::till
