/* SPDX-License-Identifier: MIT */
// The register's clock. It has no battery-backed time of its own here: it
// runs from the host's local wall clock plus an offset, so setting it moves
// the offset and it keeps running from the new time.
#pragma once

#include <chrono>
#include <functional>

namespace emu {

// A time as the register shows it: the year in two digits (24 for 2024).
struct RegisterTime {
    int day, month, year, hour, minute;
    bool operator==(const RegisterTime &) const = default;
};

class RegisterClock {
public:
    // A wall time read off a calendar, without a time zone.
    using HostClock = std::function<std::chrono::local_seconds()>;

    // The host's local time, from the system clock.
    static std::chrono::local_seconds hostLocalTime();

    explicit RegisterClock(HostClock host = hostLocalTime);

    RegisterTime now() const;
    // Sets the clock to `time` at its first second; false, and nothing
    // changed, when no calendar has that day or hour.
    bool set(const RegisterTime &time);
    void setOffset(std::chrono::seconds offset) { offset_ = offset; }
    std::chrono::seconds offset() const { return offset_; }

    // Whether `time` names a minute that exists: day within its month
    // (29 February only in leap years), hour 0-23, minute 0-59, year 0-99.
    static bool isPossible(const RegisterTime &time);

private:
    HostClock host_;
    std::chrono::seconds offset_{0};
};

} // namespace emu
