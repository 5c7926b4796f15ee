/* SPDX-License-Identifier: MIT */
// The seam between the exchange and the wire: what the port needs of a
// line, so that the exchange can run over the real serial port or over a
// line held in memory. Time-outs are the line's business, the same on
// every platform.
#pragma once

#include <chrono>
#include <cstdint>

namespace zelm {

inline constexpr std::chrono::milliseconds kAnswerSilence{16};  // end of an answer
inline constexpr std::chrono::milliseconds kReadTimeout{4000};  // whole read
inline constexpr std::chrono::milliseconds kWriteTimeout{2000}; // whole write

// A read waits up to 4000 ms for the first byte and ends 16 ms after the
// last one; a write hands over every byte within 2000 ms.
class Line {
public:
    virtual ~Line() = default;
    // Drops every byte received and not yet read.
    virtual void purgeInput() = 0;
    // True when all `count` bytes were handed to the line.
    virtual bool write(const std::uint8_t *data, std::uint32_t count) = 0;
    // On entry `count` is the most to read. True when at least one byte
    // arrived, with `count` set to how many; false (count unchanged) when
    // nothing came or the line failed.
    virtual bool read(std::uint8_t *buffer, std::uint32_t &count) = 0;
    // In the child of a fork, at the fork, where nothing but what a signal
    // handler may do is allowed: the line is the parent's, which goes on
    // using it. Lets go of this process's descriptors for it and turns the
    // destructor into one that acts on no device and writes nothing; no
    // other member is called after it.
    virtual void disown() noexcept {}
};

} // namespace zelm
