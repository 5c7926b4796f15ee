// SPDX-License-Identifier: MIT
// The encodings the driver's frames use, and the wait for an idle register.
#include "Zelmregdll_helpers.h"
#include "support/records.h"
#include "support/register_fixture.h"
#include "support/text_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

using namespace std::chrono_literals;
using emu::Fault;
using zelmtest::Bytes;
using zelmtest::frame;

namespace {

// One expected encoding per case; `width` picks the converter in the test below: 4 is `toBcd8`, 2
// is `toBcd4`, and anything else, here 1, is `toBcd2`.
struct BcdCase {
    std::int64_t value;
    int width; // bytes
    Bytes expected;
};

void PrintTo(const BcdCase &c, std::ostream *os) { *os << c.value << " in " << c.width << " bytes"; }

class PackedDecimal : public ::testing::TestWithParam<BcdCase> {};

TEST_P(PackedDecimal, TwoDigitsPerByteMostSignificantFirst) {
    const BcdCase &c = GetParam();
    // The 0xEE fill lets the second check spot any byte written past the field.
    std::uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    switch (c.width) {
    case 4: EXPECT_TRUE(zelm::toBcd8(static_cast<std::int32_t>(c.value), out)); break;
    // The two-byte form is handed an unsigned value, while the one- and four-byte forms take
    // signed ones.
    case 2: EXPECT_TRUE(zelm::toBcd4(static_cast<std::uint32_t>(c.value), out)); break;
    default: EXPECT_TRUE(zelm::toBcd2(static_cast<std::int32_t>(c.value), out)); break;
    }
    EXPECT_EQ(Bytes(out, out + c.width), c.expected);
    EXPECT_EQ(Bytes(out + c.width, out + 4), Bytes(4 - c.width, 0xEE)) << "nothing written past the field";
}

// Values with too many digits keep only their lowest ones: 123456789 in four bytes gives 23 45 67
// 89, 65535 in two gives 55 35, and 100 in one gives 00.
INSTANTIATE_TEST_SUITE_P(Values, PackedDecimal,
                         ::testing::Values(BcdCase{5, 4, frame({0x00, 0x00, 0x00, 0x05})},
                                           BcdCase{12345678, 4, frame({0x12, 0x34, 0x56, 0x78})},
                                           BcdCase{123456789, 4, frame({0x23, 0x45, 0x67, 0x89})},
                                           BcdCase{99999999, 4, frame({0x99, 0x99, 0x99, 0x99})},
                                           BcdCase{0, 4, frame({0, 0, 0, 0})}, BcdCase{2005, 2, frame({0x20, 0x05})},
                                           BcdCase{1234, 2, frame({0x12, 0x34})},
                                           BcdCase{65535, 2, frame({0x55, 0x35})}, BcdCase{59, 1, frame({0x59})},
                                           BcdCase{7, 1, frame({0x07})}, BcdCase{100, 1, frame({0x00})}));

TEST(PackedDate, FieldsFromTheirBits) {
    struct Case {
        std::uint16_t packed;
        int day, month, year;
    };
    // Day is the low 5 bits, month the next 4 and year the top 7, with the year taken as stored.
    // For example, 0x0A6F gives day 0x0A6F & 31 = 15, month (0x0A6F >> 5) & 15 = 3 and year 0x0A6F
    // >> 9 = 5.
    for (const Case &c : {Case{0x0A6F, 15, 3, 5}, Case{0x0000, 0, 0, 0}, Case{0xFFFF, 31, 15, 127},
                          Case{static_cast<std::uint16_t>(24 << 9 | 12 << 5 | 31), 31, 12, 24}}) {
        // Starting every field at 9 shows that the unpack also clears the record's last two fields
        // rather than leaving them alone.
        DateTimeRecord d{9, 9, 9, 9, 9};
        zelm::unpackDosDate(c.packed, d);
        EXPECT_EQ(d, (DateTimeRecord{c.day, c.month, c.year, 0, 0})) << c.packed;
    }
}

TEST(PadRight, FillsToTheWidthAndNoFurther) {
    struct Case {
        const char *text;
        int width;
        std::string expected;
    };
    for (const Case &c : {Case{"ab", 5, "ab   "}, Case{"abcdef", 5, "abcdef"}, Case{"abcde", 5, "abcde"},
                          Case{"", 3, "   "}, Case{"x", 0, "x"}}) {
        char buffer[16];
        // The '#' fill after the terminator shows that `padRight` writes its own terminator after
        // the spaces. Text already at or past the width, or a width of 0, comes back unchanged.
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, c.text);
        zelm::padRight(buffer, c.width, ' ');
        EXPECT_EQ(std::string(buffer), c.expected) << '"' << c.text << "\" to " << c.width;
    }
}

TEST(DeviceCharset, CyrillicGoesToCodePage866AndTheRestStays) {
    // Every letter, Ё, ё and № as the C library converts them.
    std::string letters;
    // The expected bytes come from the C library's own conversion, so the map is checked against
    // it rather than against a table.
    for (int c = 0xC0; c <= 0xFF; ++c) letters.push_back(static_cast<char>(c));
    letters += "\xA8\xB8\xB9";
    std::string converted = letters;
    zelm::toDeviceCharset(converted.data());
    EXPECT_EQ(converted, zelmtest::convert(letters, "CP1251", "CP866"));

    // The sign bytes 0xA4 and 0xA7 are also mapped; the space, letter and digit between them pass
    // through.
    char mixed[] = "\xA8\xE6 A 9\xA4\xA7";
    zelm::toDeviceCharset(mixed);
    EXPECT_EQ(std::string(mixed), std::string("\xF0\xA6 A 9\xFD\x15"));

    // Bytes outside the map pass unchanged.
    std::string others;
    // The loop starts at 1 because 0 would end the string. It skips the five bytes the map changes
    // outside the letter range.
    for (int c = 1; c < 0xC0; ++c)
        if (c != 0xA8 && c != 0xB8 && c != 0xB9 && c != 0xA4 && c != 0xA7) others.push_back(static_cast<char>(c));
    std::string kept = others;
    zelm::toDeviceCharset(kept.data());
    EXPECT_EQ(kept, others);
}

// The wait for an idle register, against the emulator.
class WaitReady : public zelmtest::OnEmulator {
protected:
    // The limit goes back to its default because `ARegisterThatNeverFinishesHitsTheLimit` shortens
    // it, and the next test must not inherit that.
    void TearDown() override {
        zelm::setWaitReadyLimit(zelm::kWaitReadyLimit);
        OnEmulator::TearDown();
    }
    // Every frame the driver sends during a wait is one status poll, so the sent count is the poll
    // count.
    std::size_t polls() const { return sent().size(); }
};

TEST_F(WaitReady, PollsUntilTheRegisterIsIdle) {
    // Busy for two answers, then idle: two busy polls plus the idle one give three.
    reg.emulator.configure([](emu::RegisterCore &core) { core.setBusy(2, 0x21); });
    EXPECT_EQ(zelm::waitReady(), 0);
    EXPECT_EQ(sent(), std::vector<Bytes>(3, zelmtest::kStatusPoll));
}

// The register stays busy, so only the printer state can end the wait. It does so on poll 60 and
// no earlier.
TEST_F(WaitReady, PrinterStateIsTrustedFromTheSixtiethPoll) {
    reg.emulator.configure([](emu::RegisterCore &core) {
        core.setBusy(1000000, 0x21);
        core.setPrinterState(8);
    });
    EXPECT_EQ(zelm::waitReady(), 132);
    EXPECT_EQ(polls(), 60u);
}

// The register goes idle on poll 65, past the sixtieth. The printer state is checked there, so the
// wait ends with 132 instead of 0.
TEST_F(WaitReady, AnIdleRegisterWithAPrinterNotReadyLateInTheWaitIs132) {
    reg.emulator.configure([](emu::RegisterCore &core) {
        core.setBusy(64, 0x21);
        core.setPrinterState(3);
    });
    EXPECT_EQ(zelm::waitReady(), 132);
    EXPECT_EQ(polls(), 65u);
}

// Idle on poll 4, long before the sixtieth: the printer state is never looked at.
TEST_F(WaitReady, APrinterNotReadyEarlyIsIgnored) {
    reg.emulator.configure([](emu::RegisterCore &core) {
        core.setBusy(3, 0x21);
        core.setPrinterState(8);
    });
    EXPECT_EQ(zelm::waitReady(), 0);
    EXPECT_EQ(polls(), 4u);
}

// Three answers replaced by 132 are polled past. The fourth, 133, ends the wait at once.
TEST_F(WaitReady, StopsAtNoPaperAndPassesOtherStatusesBy) {
    reg.emulator.inject(Fault::replaceStatus(132), 3);
    reg.emulator.inject(Fault::replaceStatus(133));
    EXPECT_EQ(zelm::waitReady(), 133);
    EXPECT_EQ(polls(), 4u);
}

// The dropped answer ends the wait after its first poll with 250; the wait does not poll again.
TEST_F(WaitReady, ADeadLineEndsTheWait) {
    reg.emulator.configure([](emu::RegisterCore &core) { core.setBusy(2, 0x21); });
    reg.emulator.inject(Fault::drop(), emu::FaultPlan::kForever);
    EXPECT_EQ(zelm::waitReady(), 250);
    EXPECT_EQ(polls(), 1u);
}

// At 300 ms the limit is reached long before the register finishes, and the wait returns 163 after
// several polls.
TEST_F(WaitReady, ARegisterThatNeverFinishesHitsTheLimit) {
    zelm::setWaitReadyLimit(300ms);
    reg.emulator.configure([](emu::RegisterCore &core) { core.setBusy(1000000, 0x21); });
    EXPECT_EQ(zelm::waitReady(), 163);
    EXPECT_GT(polls(), 1u);
}

// The two memory reads: their frames and what they copy.
using MemoryReads = zelmtest::OnEmulator;

TEST_F(MemoryReads, WorkingMemoryReadCopiesAndTerminates) {
    reg.emulator.configure([](emu::RegisterCore &core) { core.writeWorking(0x1234, frame({1, 2, 3})); });
    std::uint8_t out[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(zelm::readRegisterMemory(0x1234, 3, out), 0);
    EXPECT_EQ(Bytes(out, out + 5), frame({1, 2, 3, 0, 9}));
    // The frame is the command byte, the length, and then the address low byte first: 0x1234 goes
    // out as 34 12.
    Bytes expected = {0xE7, 0x03, 0x34, 0x12};
    emu::sealFrame(expected);
    EXPECT_EQ(sent(), std::vector<Bytes>{expected}) << "no wait after a working-memory read";
}

TEST_F(MemoryReads, FiscalMemoryReadWaitsAfterwards) {
    reg.emulator.configure([](emu::RegisterCore &core) { core.writeFiscal(0xC000, frame({0xAA, 0xBB})); });
    std::uint8_t out[3] = {9, 9, 9};
    EXPECT_EQ(zelm::readRegisterBlock(0xC000, 2, out), 0);
    EXPECT_EQ(Bytes(out, out + 3), frame({0xAA, 0xBB, 0}));
    // Address 0xC000 goes out as 00 C0. Unlike the working-memory read, this read is followed by
    // one status poll.
    Bytes expected = {0x97, 0x02, 0x00, 0xC0};
    emu::sealFrame(expected);
    EXPECT_EQ(sent(), (std::vector<Bytes>{expected, zelmtest::kStatusPoll}));
}

TEST_F(MemoryReads, ARefusedReadLeavesAnEmptyText) {
    // The count of 2 refuses both reads below. Each one still writes a terminator at `out[0]`,
    // leaving an empty text.
    reg.emulator.inject(Fault::replaceStatus(0xA1), 2);
    std::uint8_t out[3] = {9, 9, 9};
    EXPECT_EQ(zelm::readRegisterMemory(0x10, 2, out), 0xA1);
    EXPECT_EQ(out[0], 0);
    out[0] = 9;
    EXPECT_EQ(zelm::readRegisterBlock(0x10, 2, out), 0xA1);
    EXPECT_EQ(out[0], 0);
}

TEST_F(MemoryReads, AnAnswerWithoutDataYieldsZerosNotOldBytes) {
    // A first read fills the driver's buffers; the second answer is sound
    // but carries no data.
    reg.emulator.configure([](emu::RegisterCore &core) { core.writeWorking(0x100, Bytes(8, 0x77)); });
    std::uint8_t out[9];
    ASSERT_EQ(zelm::readRegisterMemory(0x100, 8, out), 0);
    reg.emulator.inject(Fault::replaceStatus(0));
    ASSERT_EQ(zelm::readRegisterMemory(0x100, 8, out), 0);
    // All nine bytes are checked: eight data bytes plus the terminator, so leftovers from the
    // first read or the answer's CRC would show.
    EXPECT_EQ(Bytes(out, out + 9), Bytes(9, 0)) << "neither old bytes nor the answer's CRC";
}

} // namespace
