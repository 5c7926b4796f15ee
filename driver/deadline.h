/* SPDX-License-Identifier: MIT */
// A point in time that a serial operation must not outlive: every wait of
// the port asks it how much time is left instead of doing clock arithmetic
// of its own. Monotonic, so a change of the system clock cannot stretch or
// cut a time-out.
#pragma once

#include <chrono>
#include <time.h>

namespace zelm {

using Clock = std::chrono::steady_clock;

class Deadline {
public:
    static Deadline after(Clock::duration span) { return Deadline(Clock::now() + span); }
    static Deadline at(Clock::time_point end) { return Deadline(end); }

    Clock::duration remaining() const {
        const auto left = end_ - Clock::now();
        return left > Clock::duration::zero() ? left : Clock::duration::zero();
    }
    bool expired() const { return remaining() == Clock::duration::zero(); }
    Clock::time_point end() const { return end_; }

    // The earlier of the two.
    Deadline sooner(const Deadline &other) const { return end_ < other.end_ ? *this : other; }

    // What ppoll() takes: the time left, to the nanosecond.
    timespec remainingTimespec() const {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(remaining()).count();
        return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    }

private:
    explicit Deadline(Clock::time_point end) : end_(end) {}
    Clock::time_point end_;
};

} // namespace zelm
