/* SPDX-License-Identifier: MIT */
// The frame and the one exchange through which every request reaches the
// register: send a request, read the answer, repeat what the line spoiled,
// check the answer's CRC, hand back its status byte.
#pragma once

#include "status_codes.h"

#include <cstdint>

namespace zelm {

// Longest frame either way: command or status, 252 data bytes, CRC.
inline constexpr std::uint32_t kMaxFrame = 255;
// Sends of one request, and separately requests for a repeat of a damaged
// answer; both counted over the whole exchange.
inline constexpr int kMaxAttempts = 20;
inline constexpr int kMaxRepeats = 20;

// CRC-16 with the polynomial 0xA001 (reflected 0x8005), starting at 0xFFFF,
// over the first `count` bytes. Frames carry it high byte first.
std::uint16_t crc16(const std::uint8_t *data, std::uint8_t count);

// True when the last two of `length` bytes are the CRC of those before.
bool crcMatches(const std::uint8_t *frame, std::uint32_t length);

// How an exchange ended. A dead line (the port failed, or nothing came
// back) gives status 250 with lineDead set; a register may also send 250
// as its own status byte, in a sound answer, and that is not a dead line.
struct Exchanged {
    Status status;
    bool lineDead;
};

// One request, one answer. `request` is a whole frame, CRC included;
// `answer` holds kMaxFrame bytes; `answerLength` receives the answer's
// length (kMaxFrame after a dead line).
Exchanged exchange(const std::uint8_t *request, std::uint32_t requestLength, std::uint8_t *answer,
                   std::uint32_t &answerLength);

} // namespace zelm
