// SPDX-License-Identifier: MIT
// What opening a trace file takes on every system: the paths it is kept
// under. The file itself is opened by trace_output_posix.cpp or
// trace_output_win32.cpp.
#include "trace_output.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace zelm {

std::unique_ptr<TraceOutput> TraceOutput::named(const char *path, TraceRefusal &refusal) noexcept {
    const std::size_t length = std::strlen(path);
    if (length >= kPathCapacity) {
        std::snprintf(refusal.reason, sizeof refusal.reason, "%s", "the path is too long");
        return nullptr;
    }
    std::unique_ptr<TraceOutput> output(new (std::nothrow) TraceOutput());
    if (!output) {
        std::snprintf(refusal.reason, sizeof refusal.reason, "%s", "out of memory");
        return nullptr;
    }
    std::memcpy(output->path_, path, length + 1);
    std::memcpy(output->rotated_, path, length);
    std::memcpy(output->rotated_ + length, ".1", 3);
    return output;
}

} // namespace zelm
