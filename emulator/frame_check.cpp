// SPDX-License-Identifier: MIT
#include "frame_check.h"

namespace emu {

std::uint16_t frameCrc(const std::uint8_t *data, std::size_t count) {
    // Processes each byte low bit first; an empty input returns the start value.
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool carry = crc & 1;
            crc >>= 1;
            if (carry) crc ^= 0xA001;
        }
    }
    return crc;
}

void sealFrame(Bytes &frame) {
    const std::uint16_t crc = frameCrc(frame.data(), frame.size());
    // High byte first, the order frameIsSound compares against.
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
}

bool frameIsSound(const Bytes &frame) {
    // Fewer than 3 bytes cannot hold a byte and its CRC, so such a frame is never sound.
    if (frame.size() < 3) return false;
    const std::uint16_t crc = frameCrc(frame.data(), frame.size() - 2);
    return frame[frame.size() - 2] == (crc >> 8) && frame.back() == (crc & 0xFF);
}

} // namespace emu
