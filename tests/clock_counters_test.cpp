// SPDX-License-Identifier: MIT
// The clock, the cash in the drawer and the shift counters, against the
// emulated register's clock and working memory.
#include "memory_map.h"
#include "support/case_names.h"
#include "support/records.h"
#include "support/register_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

using emu::Fault;
using zelmtest::Bytes;
using zelmtest::frame;
using zelmtest::sealed;

namespace {

// Fixture for tests that run against the emulated register held in reg; each test compares sent()
// with the frames it expects the driver to have written.
class ClockAndCounters : public zelmtest::OnEmulator {
protected:
    // Writes bytes into the register's working memory at address before the call under test reads
    // them; the write goes through configure, which hands the lambda the emulator's core.
    void working(std::uint16_t address, const Bytes &bytes) {
        reg.emulator.configure([&](emu::RegisterCore &core) { core.writeWorking(address, bytes); });
    }
};

// The five record fields follow 0x79 as one byte each, in record order: day 31 is 0x1F, month 12
// is 0x0C, year 5 is 0x05, hour 23 is 0x17 and minute 59 is 0x3B. The second set then checks that
// the clock keeps the time it was given.
TEST_F(ClockAndCounters, SetDateTimeSendsPlainBytesAndTheClockRuns) {
    const DateTimeRecord set{31, 12, 5, 23, 59};
    ASSERT_EQ(ZELM_setDateTime(&set), 0);
    EXPECT_EQ(sent().front(), sealed({0x79, 0x1F, 0x0C, 0x05, 0x17, 0x3B}));

    const DateTimeRecord noon{14, 3, 24, 12, 0};
    ASSERT_EQ(ZELM_setDateTime(&noon), 0);
    DateTimeRecord now{};
    ASSERT_EQ(ZELM_getDateTime(&now), 0);
    EXPECT_EQ(now.day, 14);
    EXPECT_EQ(now.month, 3);
    EXPECT_EQ(now.year, 24);
    EXPECT_EQ(now.hour, 12);
    EXPECT_LE(now.minute, 1) << "a minute may pass, no more";
}

TEST_F(ClockAndCounters, TheRegisterJudgesTheDate) {
    // An impossible date such as 31 April makes the call return status 136.
    const DateTimeRecord impossible{31, 4, 24, 10, 0};
    EXPECT_EQ(ZELM_setDateTime(&impossible), 136);
    const DateTimeRecord wrapped{256 + 1, 1, 24, 10, 0}; // only the low byte travels
    EXPECT_EQ(ZELM_setDateTime(&wrapped), 0);
    // A set is followed by a status poll, so the set frame is the next to last one: 257 wraps to
    // 0x01, year 24 is 0x18 and hour 10 is 0x0A.
    EXPECT_EQ(sent().back(), zelmtest::kStatusPoll);
    EXPECT_EQ(sent()[sent().size() - 2], sealed({0x79, 0x01, 0x01, 0x18, 0x0A, 0x00}));
}

TEST_F(ClockAndCounters, GetDateTimeSendsTheFixedFrameAndKeepsTheRecordOnRefusal) {
    // Status 0x94 comes back as 148. The request is one fixed frame with no status poll after it,
    // and the record keeps the values it had.
    reg.emulator.inject(Fault::replaceStatus(0x94));
    DateTimeRecord record{1, 2, 3, 4, 5};
    EXPECT_EQ(ZELM_getDateTime(&record), 148);
    EXPECT_EQ(record, (DateTimeRecord{1, 2, 3, 4, 5}));
    EXPECT_EQ(sent(), std::vector<Bytes>{frame({0x64, 0xAB, 0xBE})});
}

// The eight bytes of the double are stored raw and must come back bit for bit, which is why the
// comparison can be exact.
TEST_F(ClockAndCounters, CashIsTheEightBytesAsTheyStand) {
    const double amount = 12345.67;
    Bytes raw(8);
    std::memcpy(raw.data(), &amount, 8);
    working(emu::wm::Cash, raw);
    double cash = -1;
    ASSERT_EQ(ZELM_getCash(&cash), 0);
    EXPECT_EQ(cash, amount);
    // The byte after 0xE7 is the number of bytes read: 8 here, and 2 for the shift words below.
    EXPECT_EQ(sent().front(), sealed({0xE7, 8, 0x9C, 0x10}));
}

// The open word is read low byte first, so 01 00 gives 1 and 00 01 gives 256. A refused read
// returns the register's status and zeroes the output, unlike the unconnected case below, which
// keeps it.
TEST_F(ClockAndCounters, ShiftOpenWordIsLittleEndian) {
    unsigned int open = 77;
    working(emu::wm::ReceiptNumber, frame({0x01, 0x00}));
    ASSERT_EQ(ZELM_isSmenaOpen(&open), 0);
    EXPECT_EQ(open, 1u);
    working(emu::wm::ReceiptNumber, frame({0x00, 0x01}));
    ASSERT_EQ(ZELM_isSmenaOpen(&open), 0);
    EXPECT_EQ(open, 256u);
    reg.emulator.inject(Fault::replaceStatus(0xA1));
    EXPECT_EQ(ZELM_isSmenaOpen(&open), 0xA1);
    EXPECT_EQ(open, 0u);
}

// One shift-number case: counter is the stored shift counter, open sets the open word, and
// expected is the number the driver must report.
struct ShiftNumberCase {
    const char *name;
    std::uint16_t counter;
    bool open;
    unsigned expected;
};

void PrintTo(const ShiftNumberCase &c, std::ostream *os) { *os << c.name; }

class ShiftNumber : public ClockAndCounters, public ::testing::WithParamInterface<ShiftNumberCase> {};

// An open shift reports the counter itself, and a closed one reports the counter less one: 5
// closed gives 4 and 0xFFFF closed gives 0xFFFE. A counter of 0 gives 0 either way. The starting
// value 77 shows that the output is written.
TEST_P(ShiftNumber, IsTheOpenShiftOrTheOneClosedLast) {
    const ShiftNumberCase &c = GetParam();
    working(emu::wm::ShiftCounter, frame({c.counter & 0xFF, c.counter >> 8}));
    working(emu::wm::ReceiptNumber, frame({c.open ? 1 : 0, 0}));
    unsigned int number = 77;
    ASSERT_EQ(ZELM_getNumSmen(&number), 0);
    EXPECT_EQ(number, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Counters, ShiftNumber,
                         ::testing::Values(ShiftNumberCase{"FiveOpen", 5, true, 5},
                                           ShiftNumberCase{"FiveClosed", 5, false, 4},
                                           ShiftNumberCase{"ZeroClosed", 0, false, 0},
                                           ShiftNumberCase{"ZeroOpen", 0, true, 0},
                                           ShiftNumberCase{"LargestClosed", 0xFFFF, false, 0xFFFE}),
                         zelmtest::byName);

// The counter word is read first and the open word second. Each read is a two-byte request
// followed by a status poll, and one more poll ends the call, five frames in all.
TEST_F(ClockAndCounters, ShiftNumberReadsCounterThenOpenWord) {
    unsigned int number;
    ASSERT_EQ(ZELM_getNumSmen(&number), 0);
    const std::vector<Bytes> expected = {sealed({0xE7, 2, 0x04, 0x10}), zelmtest::kStatusPoll,
                                         sealed({0xE7, 2, 0x30, 0x10}), zelmtest::kStatusPoll, zelmtest::kStatusPoll};
    EXPECT_EQ(sent(), expected);
}

// Each byte is sign-extended into its field, so 0xFF in the minute comes back as -1.
TEST_F(ClockAndCounters, ShiftStartIsFiveSignExtendedBytes) {
    working(emu::wm::ShiftStart, frame({15, 3, 24, 9, 0xFF}));
    DateTimeRecord start{};
    ASSERT_EQ(ZELM_getStartSmenaDate(&start), 0);
    EXPECT_EQ(start, (DateTimeRecord{15, 3, 24, 9, -1}));
}

// With no port open every read returns 201, but the outputs differ: cash, start date and shift
// number are cleared, while the open word and the clock record are kept. A null record gives 243
// rather than 201, so the argument is tested before the connection.
TEST(ClockAndCountersClosed, OutputsClearedOrKeptAsDocumented) {
    ZELM_disconnect();
    double cash = 5;
    EXPECT_EQ(ZELM_getCash(&cash), 201);
    EXPECT_EQ(cash, 0.0);
    DateTimeRecord start{1, 1, 1, 1, 1};
    EXPECT_EQ(ZELM_getStartSmenaDate(&start), 201);
    EXPECT_EQ(start, DateTimeRecord{});
    unsigned int open = 7, number = 7;
    EXPECT_EQ(ZELM_isSmenaOpen(&open), 201);
    EXPECT_EQ(open, 7u);
    EXPECT_EQ(ZELM_getNumSmen(&number), 201);
    EXPECT_EQ(number, 0u);
    DateTimeRecord clock{1, 2, 3, 4, 5};
    EXPECT_EQ(ZELM_getDateTime(&clock), 201);
    EXPECT_EQ(clock, (DateTimeRecord{1, 2, 3, 4, 5}));
    EXPECT_EQ(ZELM_setDateTime(nullptr), 243);
}

} // namespace
