/* SPDX-License-Identifier: MIT */
// Request frames and answers as the exported functions see them: a builder
// that lays out a request and seals it with its CRC, and a reader of the
// answer that never looks past the buffer. Both buffers start zeroed, so an
// answer shorter than what a function decodes yields zeros.
#pragma once

#include "Zelmcommands.h"

#include <ZELMEGH.H>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zelm {

// Appends `fill` until `text` is `width` long, keeping it terminated; the
// buffer holds width + 1 bytes. A text already that long is left alone.
inline void padRight(char *text, std::int32_t width, char fill) {
    auto length = static_cast<std::int32_t>(std::strlen(text));
    while (length < width) text[length++] = fill;
    if (length == width) text[width] = '\0';
}

// Packed decimal in `bytes` bytes, two digits a byte, most significant pair
// first; digits that do not fit are dropped.
inline void packBcd(std::uint32_t value, std::uint8_t *destination, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        const std::uint32_t units = value % 10;
        const std::uint32_t tens = (value / 10) % 10;
        destination[i] = static_cast<std::uint8_t>(tens << 4 | units);
        value /= 100;
    }
}

class Request {
public:
    explicit Request(std::uint8_t command) { u8(command); }

    // A request of the command alone, sealed.
    static Request bare(std::uint8_t command) {
        Request request(command);
        request.seal();
        return request;
    }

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

    // A number of `digits` (even) decimal digits, packed.
    Request &bcd(std::uint32_t value, int digits) {
        std::uint8_t packed[4];
        const int width = std::min(digits / 2, 4);
        packBcd(value, packed, width);
        put(packed, static_cast<std::uint32_t>(width));
        return *this;
    }
    // A date as the journal's reports take it: year, month, day, two
    // packed digits each.
    Request &date(const DateTimeRecord &d) {
        for (int field : {d.year, d.month, d.day}) bcd(static_cast<std::uint32_t>(field), 2);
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

private:
    void put(const std::uint8_t *data, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (length_ == bytes_.size()) return; // a frame holds no more
            bytes_[length_++] = data[i];
        }
    }

    std::array<std::uint8_t, kMaxFrame> bytes_{};
    std::uint32_t length_ = 0;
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

    // True when the last exchange into this answer found the line dead:
    // its status 250 is the driver's, not a status byte the register sent.
    bool lineDead() const { return lineDead_; }
    void setLineDead(bool dead) { lineDead_ = dead; }

    // Zeros the CRC and everything after it, so that decoding past the data
    // an answer carried reads 0, never its CRC bytes.
    void keepDataOnly() {
        const std::uint32_t dataEnd = length_ >= 3 ? length_ - 2 : length_;
        if (dataEnd < bytes_.size()) std::fill(bytes_.begin() + dataEnd, bytes_.end(), 0);
    }

private:
    std::array<std::uint8_t, kMaxFrame> bytes_{};
    std::uint32_t length_ = 0;
    bool lineDead_ = false;
};

// Sends a sealed request and reads its answer; of a sound answer only the
// status and data stay in the buffer.
inline Status exchange(const Request &request, Answer &answer) {
    const Exchanged e = exchange(request.data(), request.size(), answer.buffer(), answer.length());
    answer.setLineDead(e.lineDead);
    if (!e.lineDead && e.status != status::AnswerCrcError) answer.keepDataOnly();
    return e.status;
}

} // namespace zelm
