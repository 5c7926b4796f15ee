/* SPDX-License-Identifier: MIT */
// Frames as tests write them: literal bytes, sealed with the emulator's CRC
// (never the driver's, so that the two readings of the protocol check each
// other), requests and answers, and the fields they are made of.
#pragma once

#include "frame_check.h"

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace zelmtest {

using Bytes = std::vector<std::uint8_t>;

// A frame as hex literals read: {0x3F, 0x50, 0xFF}.
inline Bytes frame(std::initializer_list<int> bytes) {
    Bytes out;
    for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// A frame with its CRC appended.
inline Bytes sealed(Bytes f) {
    emu::sealFrame(f);
    return f;
}

inline Bytes concat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A request: the command, its data, the CRC.
inline Bytes request(std::uint8_t command, const Bytes &data = {}) { return sealed(concat({command}, data)); }

// Answers: status 0 with data, or a bare refusal.
inline Bytes ok(const Bytes &data = {}) { return sealed(concat({0x00}, data)); }
inline Bytes refused(std::uint8_t status) { return sealed({status}); }

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A text field: the text, padded to its width.
inline Bytes padded(std::string_view text, std::size_t width, char pad = ' ') {
    Bytes out = bytesOf(text);
    out.resize(width, static_cast<std::uint8_t>(pad));
    return out;
}

// A double as frames and memory carry it: IEEE, low byte first.
inline Bytes money(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    Bytes out;
    for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
    return out;
}

inline Bytes slice(const Bytes &bytes, std::size_t from, std::size_t count) {
    return Bytes(bytes.begin() + from, bytes.begin() + from + count);
}

} // namespace zelmtest
