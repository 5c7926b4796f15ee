// SPDX-License-Identifier: MIT
#include "trace_frame.h"

namespace zelm::cli::trace {

// Works bit by bit on the reflected form: each byte is XORed into the low end, then eight right
// shifts follow, with 0xA001 XORed in whenever the bit shifted out was 1. An empty span leaves the
// start value 0xFFFF unchanged.
std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

bool crcSound(std::span<const std::uint8_t> frame) {
    if (frame.size() < 3) return false;
    // The CRC covers every byte but the last two, so in a 3-byte frame it covers only the command
    // byte.
    const std::uint16_t crc = crc16(frame.first(frame.size() - 2));
    return frame[frame.size() - 2] == (crc >> 8) && frame[frame.size() - 1] == (crc & 0xFF);
}

void writeCrc(Bytes &frame, bool inverted) {
    if (frame.size() < 3) return;
    std::uint16_t crc = crc16(std::span(frame).first(frame.size() - 2));
    // The complement differs from the right CRC in all 16 bits, so crcSound always reports an
    // inverted frame as wrong.
    if (inverted) crc = static_cast<std::uint16_t>(~crc);
    frame[frame.size() - 2] = static_cast<std::uint8_t>(crc >> 8);
    frame[frame.size() - 1] = static_cast<std::uint8_t>(crc);
}

std::string hexText(std::span<const std::uint8_t> bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t b : bytes) {
        // A space goes before every byte but the first, so there is no trailing blank, and an
        // empty span gives "".
        if (!text.empty()) text += ' ';
        text += kHex[b >> 4];
        text += kHex[b & 0x0F];
    }
    return text;
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

} // namespace

std::optional<Bytes> parseHex(std::string_view text, std::size_t limit) {
    Bytes bytes;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && isBlank(text[i])) ++i;
        if (i == text.size()) break;
        // Each pair must end the text or be followed by a blank, so "3F50" or a lone "3" is
        // refused rather than read as some other set of bytes.
        if (i + 1 >= text.size() || (i + 2 < text.size() && !isBlank(text[i + 2]))) return std::nullopt;
        const int high = hexDigit(text[i]), low = hexDigit(text[i + 1]);
        // The size is checked before the push, so exactly `limit` bytes pass and the byte after
        // them is refused.
        if (high < 0 || low < 0 || bytes.size() == limit) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
        i += 2;
    }
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

} // namespace zelm::cli::trace
