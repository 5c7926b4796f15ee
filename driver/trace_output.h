/* SPDX-License-Identifier: MIT */
// The file under a line trace, as the operating system gives it: POSIX
// descriptors on Linux (trace_output_posix.cpp), file handles on Windows
// (trace_output_win32.cpp). The trace holds the passwords the requests
// carry, its path comes from the environment of a program that may run as
// root, and it is written while the caller waits for its call; so it is
// opened only where nobody else can be made to receive it, and nothing here
// ever waits or throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zelm {

// Why a trace file was not opened, as a short phrase for the one line on
// standard error ("it is a symbolic link").
struct TraceRefusal {
    char reason[160] = {};
};

class TraceOutput {
public:
    // Opens `path` to append to, creating it readable and writable by its
    // owner only. Refused, with the reason, when the path is a symbolic
    // link, anything but a regular file (a folder, a FIFO, a device), a
    // file of another user or one with other names (hard links), or cannot
    // be opened at all. Null as well when out of memory.
    static std::unique_ptr<TraceOutput> open(const char *path, TraceRefusal &refusal) noexcept;
    ~TraceOutput();
    TraceOutput(const TraceOutput &) = delete;
    TraceOutput &operator=(const TraceOutput &) = delete;

    // Appends `count` bytes in one write that never waits, and gives how
    // many went; fewer, with the reason, on a full disk: the rest is lost.
    std::size_t append(const char *data, std::size_t count, TraceRefusal &refusal) noexcept;

    // The file's size now, with what other writers appended; 0 when it
    // cannot be told.
    std::uint64_t size() const noexcept;

    // Renames the file to "<path>.1", replacing an older one, and goes on
    // in a new file at `path`, opened as open() opens one. When another
    // writer has rotated the file already, goes on in the one it started.
    // False, still writing to the old file, when no new one could be had.
    bool rotate(TraceRefusal &refusal) noexcept;

    const char *path() const noexcept { return path_; }

    // The longest path taken.
    static constexpr std::size_t kPathCapacity = 4096;

private:
    TraceOutput() = default;
    // A new output that knows its path and its rotated one, with no file
    // yet; null, with the reason, for a path too long or no memory.
    static std::unique_ptr<TraceOutput> named(const char *path, TraceRefusal &refusal) noexcept;

    std::intptr_t file_ = -1;              // the descriptor, or the HANDLE on Windows
    char path_[kPathCapacity] = {};        // as given
    char rotated_[kPathCapacity + 2] = {}; // with ".1"
};

} // namespace zelm
