// SPDX-License-Identifier: MIT
#include "trace_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelm {
namespace {

int refuse(TraceRefusal &refusal, const char *reason) {
    std::snprintf(refusal.reason, sizeof refusal.reason, "%s", reason);
    return -1;
}

int refuseError(TraceRefusal &refusal, int error) {
    // strerror is not reentrant, but every caller holds the driver's lock.
    return refuse(refusal, std::strerror(error));
}

// A refusal for anything but a regular file.
int refuseKind(TraceRefusal &refusal, mode_t mode) {
    if (S_ISLNK(mode)) return refuse(refusal, "it is a symbolic link");
    if (S_ISDIR(mode)) return refuse(refusal, "it is a folder");
    if (S_ISFIFO(mode)) return refuse(refusal, "it is a FIFO");
    if (S_ISSOCK(mode)) return refuse(refusal, "it is a socket");
    return refuse(refusal, "it is a device, not a regular file");
}

// The descriptor of the trace file at `path`, or -1 with the reason.
int openTraceFile(const char *path, TraceRefusal &refusal) {
    // A look before opening, so that a FIFO or a device is never opened
    // at all: opening one can wait for a reader or act on the device.
    struct stat seen {};
    if (::lstat(path, &seen) == 0) {
        if (!S_ISREG(seen.st_mode)) return refuseKind(refusal, seen.st_mode);
    } else if (errno != ENOENT) {
        return refuseError(refusal, errno);
    }
    // Whatever was put at the path since the look: O_NOFOLLOW refuses a
    // link, O_NONBLOCK keeps a FIFO from waiting for a reader, and the file
    // is checked again below once it is open. O_CLOEXEC keeps it from the
    // programs the caller starts.
    const int fd =
        ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (errno == ELOOP) return refuse(refusal, "it is a symbolic link");
        if (errno == ENXIO) return refuse(refusal, "it is a FIFO");
        return refuseError(refusal, errno);
    }
    struct stat opened {};
    int refused = 0;
    if (::fstat(fd, &opened) != 0)
        refused = refuseError(refusal, errno);
    else if (!S_ISREG(opened.st_mode))
        refused = refuseKind(refusal, opened.st_mode);
    // Root appending to a file a user planted would write into it what
    // the user could not; and a second name may be a file nobody meant.
    else if (opened.st_uid != ::geteuid())
        refused = refuse(refusal, "it belongs to another user");
    else if (opened.st_nlink != 1)
        refused = refuse(refusal, "it has other names (hard links)");
    if (refused < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::unique_ptr<TraceOutput> TraceOutput::open(const char *path, TraceRefusal &refusal) noexcept {
    std::unique_ptr<TraceOutput> output = named(path, refusal);
    if (!output) return nullptr;
    output->file_ = openTraceFile(path, refusal);
    if (output->file_ < 0) return nullptr;
    return output;
}

TraceOutput::~TraceOutput() {
    if (file_ >= 0) ::close(static_cast<int>(file_));
}

std::size_t TraceOutput::append(const char *data, std::size_t count, TraceRefusal &refusal) noexcept {
    // One write, never repeated: a regular file takes what it can at once,
    // and what it did not take is lost rather than waited for.
    const ssize_t written = ::write(static_cast<int>(file_), data, count);
    if (written < 0) {
        refuseError(refusal, errno);
        return 0;
    }
    if (static_cast<std::size_t>(written) < count) refuse(refusal, "a line was cut short (the disk is full?)");
    return static_cast<std::size_t>(written);
}

std::uint64_t TraceOutput::size() const noexcept {
    struct stat now {};
    if (::fstat(static_cast<int>(file_), &now) != 0) return 0;
    return static_cast<std::uint64_t>(now.st_size);
}

bool TraceOutput::rotate(TraceRefusal &refusal) noexcept {
    // Renamed only while the path still names this file: after another
    // writer's rotation it names that writer's new file, which is joined.
    struct stat mine {
    }, named{};
    const bool stillNamed = ::fstat(static_cast<int>(file_), &mine) == 0 && ::lstat(path_, &named) == 0 &&
                            mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
    if (stillNamed && ::rename(path_, rotated_) != 0) {
        refuseError(refusal, errno);
        return false;
    }
    const int fresh = openTraceFile(path_, refusal);
    if (fresh < 0) return false;
    ::close(static_cast<int>(file_));
    file_ = fresh;
    return true;
}

} // namespace zelm
