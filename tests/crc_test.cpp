// SPDX-License-Identifier: MIT
// The frame CRC, as the driver computes it and as the emulator does, against
// the check values the line is known to carry.
#include "Zelmcommands.h"
#include "frame_check.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CrcCase {
    const char *name;
    std::vector<std::uint8_t> data;
    // The high byte travels first, then the low byte.
    std::uint8_t high, low; // as they travel
};

// Lets gtest print a case by its name instead of dumping the raw struct.
void PrintTo(const CrcCase &c, std::ostream *os) { *os << c.name; }

// With no bytes the CRC keeps its starting value, so Empty reads 0xFFFF.
const CrcCase kCrcCases[] = {
    {"RepeatCommand", {0x05}, 0x43, 0x7F},
    {"StatusQuery", {0x3F}, 0x50, 0xFF},
    {"DamagedAnswerStatus", {0x7F}, 0xA0, 0xFE},
    {"Annulment", {0x41}, 0x70, 0x7F},
    {"FirmwareQuery", {0x56}, 0x7E, 0x3F},
    {"CheckString", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x4B, 0x37},
    {"Empty", {}, 0xFF, 0xFF},
};

class CrcValues : public ::testing::TestWithParam<CrcCase> {};

TEST_P(CrcValues, DriverAndEmulatorAgreeWithTheLine) {
    const CrcCase &c = GetParam();
    // The driver takes its byte count as uint8_t, so a frame it checks is at most 255 bytes long.
    const std::uint16_t driver = zelm::crc16(c.data.data(), static_cast<std::uint8_t>(c.data.size()));
    EXPECT_EQ(driver >> 8, c.high);
    EXPECT_EQ(driver & 0xFF, c.low);
    const std::uint16_t emulator = emu::frameCrc(c.data.data(), c.data.size());
    EXPECT_EQ(emulator, driver);
}

INSTANTIATE_TEST_SUITE_P(Frames, CrcValues, ::testing::ValuesIn(kCrcCases), zelmtest::byName);

TEST(Crc, CoversExactlyTheCountedBytesUpToAWholeFrame) {
    std::vector<std::uint8_t> frame(255);
    // i * 7 + 3 wraps modulo 256, so the bytes vary. The counts include 0 and 255, the ends of
    // what a uint8_t count can hold.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (std::size_t count : {0u, 1u, 100u, 253u, 255u})
        EXPECT_EQ(zelm::crc16(frame.data(), static_cast<std::uint8_t>(count)), emu::frameCrc(frame.data(), count))
            << count << " bytes";
}

TEST(Crc, FrameCheckAcceptsOnlyItsOwnCrc) {
    const std::uint8_t sound[] = {0x3F, 0x50, 0xFF};
    const std::uint8_t swapped[] = {0x3F, 0xFF, 0x50};
    // The frame ends with the CRC in line order. With its bytes swapped, or with the last byte
    // dropped, the check must fail.
    EXPECT_TRUE(zelm::crcMatches(sound, 3));
    EXPECT_FALSE(zelm::crcMatches(swapped, 3));
    EXPECT_FALSE(zelm::crcMatches(sound, 2));
}

} // namespace
