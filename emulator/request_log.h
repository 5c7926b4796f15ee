/* SPDX-License-Identifier: MIT */
// The requests a register received, as a test reads them back. A till
// polling its register all day, or a line full of noise, must not make the
// emulator grow with it, so only the latest `capacity` requests are kept;
// the count of all is in the line's traffic.
#pragma once

#include "frame_check.h"

#include <cstddef>
#include <deque>
#include <vector>

namespace emu {

class RequestLog {
public:
    // Far more than any one test sends between two clears, and a few
    // megabytes at most even when every request is a 255-byte frame.
    static constexpr std::size_t kKept = 10000;

    explicit RequestLog(std::size_t capacity = kKept) : capacity_(capacity) {}

    void add(const Bytes &request);
    // The latest requests, oldest first: every one since the last clear
    // while no more than the capacity came.
    std::vector<Bytes> latest() const { return {kept_.begin(), kept_.end()}; }
    void clear();

private:
    std::size_t capacity_;
    std::deque<Bytes> kept_;
};

} // namespace emu
