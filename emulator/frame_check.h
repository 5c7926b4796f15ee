/* SPDX-License-Identifier: MIT */
// The register's side of the frame check: every request and every answer
// ends in a CRC-16 (reflected polynomial 0x8005, start 0xFFFF), high byte
// first. Worked out bit by bit here, on purpose apart from the driver's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace emu {

using Bytes = std::vector<std::uint8_t>;

// The longest frame either way: a command or status byte, at most 252 data
// bytes, the CRC.
inline constexpr std::size_t kLongestFrame = 255;

std::uint16_t frameCrc(const std::uint8_t *data, std::size_t count);

// Appends the CRC of everything in `frame`, high byte first.
void sealFrame(Bytes &frame);

// True for a frame of at least 3 bytes whose last two are its CRC.
bool frameIsSound(const Bytes &frame);

} // namespace emu
