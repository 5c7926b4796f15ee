/* SPDX-License-Identifier: MIT */
// The bytes of a traced frame: the check bytes every frame ends in, and the
// hex text a trace writes them as. The driver's own CRC is internal to it,
// so the tool keeps its own copy of the same function; the tests hold the
// two together through frames the driver wrote.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelm::cli::trace {

using Bytes = std::vector<std::uint8_t>;

// CRC-16, polynomial 0xA001 reflected, starting at 0xFFFF; a frame carries
// it after its other bytes, high byte first.
std::uint16_t crc16(std::span<const std::uint8_t> bytes);

// Whether the last two bytes of `frame` are the CRC of those before them.
// A frame of fewer than 3 bytes has no room for a CRC and is never sound.
bool crcSound(std::span<const std::uint8_t> frame);

// Writes the CRC of all but the last two bytes into the last two; `inverted`
// writes its complement, a CRC that is wrong on purpose. Frames of fewer
// than 3 bytes are left alone.
void writeCrc(Bytes &frame, bool inverted = false);

// "3F 50 FF".
std::string hexText(std::span<const std::uint8_t> bytes);

// Hex bytes, two digits each (either case), separated by blanks. Nullopt
// for anything else, for no bytes at all, or for more than `limit` bytes.
std::optional<Bytes> parseHex(std::string_view text, std::size_t limit);

} // namespace zelm::cli::trace
