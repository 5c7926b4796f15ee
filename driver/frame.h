/* SPDX-License-Identifier: MIT */
// Request frames and answers as the exported functions see them: a builder
// that lays out a request and seals it with its CRC, and a reader of the
// answer that never looks past the buffer. Both buffers start zeroed, so an
// answer shorter than what a function decodes yields zeros.
#pragma once

#include "Zelmcommands.h"
#include "Zelmregdll_helpers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zelm {

class Request {
public:
    explicit Request(std::uint8_t command) { u8(command); }

    Request &u8(std::uint8_t value) {
        put(&value, 1);
        return *this;
    }
    Request &u16(std::uint16_t value) {
        const std::uint8_t le[] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
        put(le, 2);
        return *this;
    }
    Request &u32(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) u8(static_cast<std::uint8_t>(value >> shift));
        return *this;
    }
    Request &f64(double value) {
        std::uint8_t raw[8];
        std::memcpy(raw, &value, 8); // x86 and ARM hosts alike are little-endian
        put(raw, 8);
        return *this;
    }
    Request &bytes(const void *data, std::uint32_t count) {
        put(static_cast<const std::uint8_t *>(data), count);
        return *this;
    }
    // A text field of exactly `width` bytes: the text's bytes, right-padded
    // with spaces, no terminator. A longer text is cut at the width.
    Request &text(std::string_view value, std::uint32_t width) {
        width = std::min(width, kMaxFrame);
        char field[kMaxFrame + 1] = {};
        const std::size_t kept = std::min<std::size_t>(value.size(), width);
        std::memcpy(field, value.data(), kept);
        padRight(field, static_cast<std::int32_t>(width), ' ');
        put(reinterpret_cast<const std::uint8_t *>(field), width);
        return *this;
    }

    // Appends the CRC, high byte first. Sealed once, before sending.
    Request &seal() {
        const std::uint16_t crc = crc16(bytes_.data(), static_cast<std::uint8_t>(length_));
        u8(static_cast<std::uint8_t>(crc >> 8));
        u8(static_cast<std::uint8_t>(crc));
        return *this;
    }

    const std::uint8_t *data() const { return bytes_.data(); }
    std::uint32_t size() const { return length_; }
    // False when more was put than a frame holds; the surplus was dropped.
    bool fits() const { return !overflow_; }

private:
    void put(const std::uint8_t *data, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (length_ == bytes_.size()) {
                overflow_ = true;
                return;
            }
            bytes_[length_++] = data[i];
        }
    }

    std::array<std::uint8_t, kMaxFrame> bytes_{};
    std::uint32_t length_ = 0;
    bool overflow_ = false;
};

class Answer {
public:
    std::uint8_t *buffer() { return bytes_.data(); }
    std::uint32_t &length() { return length_; }
    std::uint32_t length() const { return length_; }

    // Reads at `offset` counted from the status byte; anything outside the
    // buffer reads as 0.
    std::uint8_t u8(std::uint32_t offset) const { return offset < bytes_.size() ? bytes_[offset] : 0; }
    std::uint16_t u16(std::uint32_t offset) const {
        return static_cast<std::uint16_t>(u8(offset) | u8(offset + 1) << 8);
    }
    std::uint32_t u32(std::uint32_t offset) const {
        return static_cast<std::uint32_t>(u16(offset)) | static_cast<std::uint32_t>(u16(offset + 2)) << 16;
    }
    double f64(std::uint32_t offset) const {
        std::uint8_t raw[8];
        for (std::uint32_t i = 0; i < 8; ++i) raw[i] = u8(offset + i);
        double value;
        std::memcpy(&value, raw, 8);
        return value;
    }
    // Copies `count` bytes from `offset`, zeros where the buffer ends.
    void copy(std::uint32_t offset, void *out, std::uint32_t count) const {
        auto *dest = static_cast<std::uint8_t *>(out);
        for (std::uint32_t i = 0; i < count; ++i) dest[i] = u8(offset + i);
    }

    // Zeros the CRC and everything after it, so that decoding past the data
    // an answer carried reads 0, never its CRC bytes.
    void keepDataOnly() {
        const std::uint32_t dataEnd = length_ >= 3 ? length_ - 2 : length_;
        if (dataEnd < bytes_.size()) std::fill(bytes_.begin() + dataEnd, bytes_.end(), 0);
    }

private:
    std::array<std::uint8_t, kMaxFrame> bytes_{};
    std::uint32_t length_ = 0;
};

// Sends a sealed request and reads its answer; of a sound answer only the
// status and data stay in the buffer.
inline Status exchange(const Request &request, Answer &answer) {
    const Status s = exchange(request.data(), request.size(), answer.buffer(), answer.length());
    if (s != status::LinkDead && s != status::AnswerCrcError) answer.keepDataOnly();
    return s;
}

} // namespace zelm
