/* SPDX-License-Identifier: MIT */
// Fixed-width fields of a request's data, taken as they stand: text is
// neither trimmed of its padding nor converted from the register's code
// page, so that what the host sent is what the register keeps.
#pragma once

#include "frame_check.h"
#include "register_clock.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace emu {

inline std::string textField(const Bytes &data, std::size_t offset, std::size_t width) {
    return std::string(data.begin() + offset, data.begin() + offset + width);
}

// Day, month, year, hour, minute, one plain byte each.
inline RegisterTime timeField(const Bytes &data, std::size_t offset) {
    return {data[offset], data[offset + 1], data[offset + 2], data[offset + 3], data[offset + 4]};
}

inline std::uint16_t le16Field(const Bytes &data, std::size_t offset) {
    return static_cast<std::uint16_t>(data[offset] | data[offset + 1] << 8);
}

static_assert(std::numeric_limits<double>::is_iec559, "the register takes money as IEEE doubles");

// An IEEE double, low byte first; NaN and infinities come through as sent.
inline double doubleField(const Bytes &data, std::size_t offset) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 8; ++i) bits |= std::uint64_t{data[offset + i]} << (8 * i);
    return std::bit_cast<double>(bits);
}

// A percent in one byte, sign and magnitude: 0x05 is 5, 0x85 is -5. 0x80,
// minus nothing, is no percent a host composes: nullopt.
inline std::optional<int> signedPercentField(std::uint8_t byte) {
    if (byte == 0x80) return std::nullopt;
    return byte & 0x80 ? -(byte & 0x7F) : int{byte};
}

// A packed decimal of `width` bytes, most significant digits first;
// nullopt when a half-byte is not a decimal digit.
inline std::optional<std::uint32_t> bcdField(const Bytes &data, std::size_t offset, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const std::uint8_t high = data[offset + i] >> 4, low = data[offset + i] & 0x0F;
        if (high > 9 || low > 9) return std::nullopt;
        value = value * 100 + high * 10 + low;
    }
    return value;
}

} // namespace emu
