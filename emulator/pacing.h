/* SPDX-License-Identifier: MIT */
// How long bytes take on the register's real line, 115200 baud with a
// start bit, 8 data bits and a stop bit: 10 bits a byte, about 86.8 µs.
// A paced server answers no sooner than such a line would, both ways, so
// that what a host measures against it includes the time on the wire.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace emu {

enum class Pacing {
    Off,        // bytes pass as fast as the pseudo-terminal takes them
    Line115200, // bytes pass as on the serial line
};

inline constexpr std::int64_t kBaud = 115200;
inline constexpr std::int64_t kBitsPerByte = 10;

// The time `bytes` take on the line, counted whole so that rounding does
// not add up over a long answer; rounded up, so that once it has passed
// the line has carried them all.
constexpr std::chrono::nanoseconds wireTime(std::size_t bytes) {
    const std::int64_t bitNanoseconds = static_cast<std::int64_t>(bytes) * kBitsPerByte * 1'000'000'000;
    return std::chrono::nanoseconds((bitNanoseconds + kBaud - 1) / kBaud);
}

// How many whole bytes the line has carried in `span`.
constexpr std::size_t bytesCarried(std::chrono::nanoseconds span) {
    return span.count() <= 0 ? 0 : static_cast<std::size_t>(span.count() * kBaud / (kBitsPerByte * 1'000'000'000));
}

} // namespace emu
