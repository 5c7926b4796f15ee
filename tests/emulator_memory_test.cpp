// SPDX-License-Identifier: MIT
// The emulated register's memories, clock, firmware and printer as a host
// reaches them through requests, and the register images tests start from.
// Addresses in requests are written out as literals on purpose, so that a
// wrong constant in the memory map shows up here.
#include "code_page.h"
#include "emulator.h"
#include "memory_map.h"
#include "register_images.h"

#include "support/case_names.h"
#include "support/command_codes.h"
#include "support/frames.h"
#include "support/requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <ostream>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace emu {
// Times in failure messages as the register shows them.
void PrintTo(const RegisterTime &t, std::ostream *out) {
    // Found by argument-dependent lookup in namespace emu, so gtest prints a RegisterTime in a
    // failed expectation as day.month.year hour:minute, each at least two digits.
    char text[40];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d %02d:%02d", t.day, t.month, t.year, t.hour, t.minute);
    *out << text;
}
} // namespace emu

using emu::RegisterTime;

namespace {

using namespace zelmtest;

// True for an empty range as well, so callers slice a fixed, non-empty length first.
bool allDigits(const Bytes &bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return std::isdigit(b); });
}

using namespace zelmtest::command;

// The command byte a status answer reports as still running.
std::uint8_t running(emu::RegisterCore &core) {
    // An answer of 7 bytes is the status byte, four data bytes and the two bytes sealing adds.
    // Byte 1 is the running command; 0xFF comes back on a short answer so that a failure cannot
    // pass for idle.
    const Bytes answer = core.handle(request(kStatus));
    EXPECT_EQ(answer.size(), 7u);
    return answer.size() > 1 ? answer[1] : 0xFF;
}

// --- Memory ------------------------------------------------------------

TEST(Memory, NeverWrittenCellsHoldTheFill) {
    const emu::Memory erased(64, 0xFF);
    EXPECT_EQ(erased.read(0, 64), Bytes(64, 0xFF));
    EXPECT_EQ(erased.size(), 64u);
    // A memory of size zero has no cell for an offset to wrap onto, and construction throws.
    EXPECT_THROW(emu::Memory(0, 0x00), std::invalid_argument);
}

TEST(Memory, ReadsAndWritesWrapAroundAtItsSize) {
    emu::Memory memory(8, 0x00);
    // Four bytes written at 6 in eight cells fill 6 and 7, then wrap to 0 and 1. A read at 14
    // starts at 14 mod 8 = 6.
    memory.write(6, {1, 2, 3, 4});
    EXPECT_EQ(memory.read(0, 8), Bytes({3, 4, 0, 0, 0, 0, 1, 2}));
    EXPECT_EQ(memory.read(6, 4), Bytes({1, 2, 3, 4}));
    EXPECT_EQ(memory.read(14, 3), Bytes({1, 2, 3})) << "an offset past the end starts over";
}

// --- Reads through the line ---------------------------------------------

TEST(MemoryRead, WorkingMemoryIsAddressedInBytesLowByteFirst) {
    emu::RegisterCore core;
    core.writeWorking(0x1234, {0xA0, 0xA1, 0xA2, 0xA3});
    // The second write sits at the byte-swapped address, so a host address read high byte first
    // would return the B bytes instead.
    core.writeWorking(0x3412, {0xB0, 0xB1, 0xB2, 0xB3});
    EXPECT_EQ(core.handle(readWorking(4, 0x1234)), ok({0xA0, 0xA1, 0xA2, 0xA3}));
    // The data {3, 0x35, 0x12} is a count of 3 and the address 0x1235, low byte first, which
    // starts one byte into the A bytes.
    EXPECT_EQ(core.handle(request(kReadWorking, {3, 0x35, 0x12})), ok({0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(core.workingMemory().read(0x1234, 4), core.readWorking(0x1234, 4));
}

TEST(MemoryRead, WorkingMemoryWrapsAtItsTop) {
    emu::RegisterCore core;
    // Bytes 0xFFFE and 0xFFFF take 1 and 2, and 3 and 4 wrap to addresses 0 and 1 of the 64 KiB
    // working memory.
    core.writeWorking(0xFFFE, {1, 2, 3, 4});
    EXPECT_EQ(core.readWorking(0x0000, 2), Bytes({3, 4}));
    EXPECT_EQ(core.handle(readWorking(4, 0xFFFE)), ok({1, 2, 3, 4}));
}

TEST(MemoryRead, FiscalMemoryIsAddressedInWords) {
    emu::RegisterCore core;
    core.writeFiscal(0x0000, {0xA0, 0xA1, 0xA2, 0xA3});
    // Word 1 is bytes 2 and 3; a byte-addressed read would start at 0xA1.
    EXPECT_EQ(core.handle(readFiscal(2, 0x0001)), ok({0xA2, 0xA3}));
    EXPECT_EQ(core.handle(readFiscal(3, 0x0000)), ok({0xA0, 0xA1, 0xA2}))
        << "an odd count still returns exactly that many bytes";

    core.writeFiscal(0x8000, {0xC0, 0xC1});
    // A word address is doubled to give the byte offset, so 65536 words need 0x20000 bytes.
    EXPECT_EQ(core.fiscalMemory().read(0x10000, 2), Bytes({0xC0, 0xC1})) << "word 0x8000 is byte 0x10000";
    EXPECT_EQ(core.handle(readFiscal(2, 0x8000)), ok({0xC0, 0xC1}));
    EXPECT_EQ(core.fiscalMemory().size(), 0x20000u);
}

TEST(MemoryRead, FiscalMemoryWrapsAtItsLastWord) {
    emu::RegisterCore core;
    // Word 0xFFFF is byte 0x1FFFE, so the four bytes take 0x1FFFE and 0x1FFFF and wrap to bytes 0
    // and 1, which word 0 covers.
    core.writeFiscal(0xFFFF, {1, 2, 3, 4});
    EXPECT_EQ(core.readFiscal(0x0000, 2), Bytes({3, 4}));
    EXPECT_EQ(core.handle(readFiscal(4, 0xFFFF)), ok({1, 2, 3, 4}));
}

TEST(MemoryRead, DayRecordsLieSixteenWordsApart) {
    emu::RegisterCore core;
    // Record n sits at word 16 * n, so record 2 is at word 0x20. Its shift number lies low byte
    // first at bytes 0 and 1, and its date packed at bytes 3 and 4: packDate(15, 3, 5) is 0x0A6F.
    // The last two of its 32 bytes make it sound.
    emu::putDayRecord(core, 2, 15, 3, 5);
    const Bytes answer = core.handle(readFiscal(32, 0x0020));
    ASSERT_EQ(answer.size(), 35u);
    const Bytes record = slice(answer, 1, 32);
    EXPECT_EQ(answer, ok(record));
    EXPECT_EQ(slice(record, 0, 2), Bytes({2, 0})) << "the second shift";
    EXPECT_EQ(slice(record, 3, 2), Bytes({0x6F, 0x0A}));
    EXPECT_TRUE(emu::frameIsSound(record));
    EXPECT_EQ(core.handle(readFiscal(32, 0x0010)), ok(Bytes(32, 0xFF))) << "record 1 was never written";
    EXPECT_EQ(core.handle(readFiscal(2, 0x0030)), ok({0xFF, 0xFF})) << "nor record 3";
}

TEST(MemoryRead, ANewRegisterHasUnwrittenFiscalMemoryAndNoFiscalReport) {
    emu::RegisterCore core;
    EXPECT_EQ(core.handle(readFiscal(15, 0xBF00)), ok(Bytes(15, 0xFF))) << "no serial number";
    EXPECT_EQ(core.fiscalMemory().read(0, 0x20000), Bytes(0x20000, 0xFF));
    // In a new core, working bytes 0x0FFE and 0x0FFF read 0xFF; the lines that follow check that
    // every other working byte is zero.
    EXPECT_EQ(core.handle(readWorking(2, 0x0FFE)), ok({0xFF, 0xFF}));
    Bytes working = core.workingMemory().read(0, 0x10000);
    working[0x0FFE] = working[0x0FFF] = 0x00;
    EXPECT_EQ(working, Bytes(0x10000, 0x00)) << "all else zero";
}

TEST(MemoryRead, TheLongestReadFillsAWholeFrame) {
    emu::RegisterCore core;
    for (std::uint8_t command : {kReadWorking, kReadFiscal}) {
        // A count of 252 gives 1 status byte, 252 data bytes and 2 sealing bytes, 255 in all; a
        // count of 253 is refused below.
        const Bytes answer = core.handle(memoryRead(command, 252, 0x0100));
        EXPECT_EQ(answer.size(), 255u);
        EXPECT_EQ(answer[0], 0x00);
        EXPECT_TRUE(emu::frameIsSound(answer));
    }
}

// The data is what follows the command byte: a count, then the address low byte first. A count of
// 0, 253 or 255 gets 0xA1, and data of the wrong length gets 0x94.
struct ReadRefusal {
    const char *name;
    Bytes data;
    std::uint8_t status;
};

void PrintTo(const ReadRefusal &r, std::ostream *out) { *out << r.name; }

const ReadRefusal kReadRefusals[] = {
    {"CountZero", {0, 0x00, 0x10}, 0xA1},       {"CountPastTheFrame", {253, 0x00, 0x10}, 0xA1},
    {"CountAtItsTop", {255, 0x00, 0x10}, 0xA1}, {"NoData", {}, 0x94},
    {"AddressCutShort", {4, 0x00}, 0x94},       {"ByteTooMany", {4, 0x00, 0x10, 0x00}, 0x94},
};

// Combine pairs each refusal with both read commands.
class RefusedRead : public ::testing::TestWithParam<std::tuple<std::uint8_t, ReadRefusal>> {};

TEST_P(RefusedRead, AnswersABareStatus) {
    const auto &[command, refusal] = GetParam();
    emu::RegisterCore core;
    EXPECT_EQ(core.handle(request(command, refusal.data)), refused(refusal.status));
}

INSTANTIATE_TEST_SUITE_P(BothMemories, RefusedRead,
                         ::testing::Combine(::testing::Values(kReadWorking, kReadFiscal),
                                            ::testing::ValuesIn(kReadRefusals)),
                         [](const auto &info) {
                             // Names such as WorkingCountZero keep the cases apart, since each
                             // refusal runs once for each memory.
                             return std::string(std::get<0>(info.param) == kReadWorking ? "Working" : "Fiscal") +
                                    std::get<1>(info.param).name;
                         });

// --- Firmware -------------------------------------------------------------

TEST(Firmware, AnswersTheVersionAndDateItWasGiven) {
    emu::RegisterCore core;
    core.setFirmware(0x12, "Mar  7 2006");
    // The answer is the version byte followed by the eleven characters of the date, with no
    // separator.
    EXPECT_EQ(core.handle(request(kFirmware)), ok(concat({0x12}, bytesOf("Mar  7 2006"))));
}

TEST(Firmware, OutOfTheBoxTheDateReadsLikeABuildDate) {
    emu::RegisterCore core;
    const Bytes answer = core.handle(request(kFirmware));
    // Fifteen bytes are the status, the version, an eleven-character date and two sealing bytes,
    // so the date spans bytes 2 to 12.
    ASSERT_EQ(answer.size(), 15u);
    EXPECT_EQ(answer, ok(slice(answer, 1, 12)));
    const std::string date(answer.begin() + 2, answer.begin() + 13);
    EXPECT_TRUE(
        std::regex_match(date, std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\\d \\d{4}")))
        << date;
}

TEST(Firmware, ADateOfAnotherLengthIsRefusedAndChangesNothing) {
    emu::RegisterCore core;
    core.setFirmware(3, "Dec 19 2005");
    // Dates of 9 and 16 characters throw, and the version 3 with its date, set before, still
    // answers.
    EXPECT_THROW(core.setFirmware(4, "Dec 19 05"), std::invalid_argument);
    EXPECT_THROW(core.setFirmware(4, "December 19 2005"), std::invalid_argument);
    EXPECT_EQ(core.handle(request(kFirmware)), ok(concat({3}, bytesOf("Dec 19 2005"))));
}

// --- Clock ----------------------------------------------------------------

Bytes timeBytes(const RegisterTime &t) {
    // The order in which the set and read requests carry a time. Each field is cast to one byte,
    // so 255 stays 255.
    return {static_cast<std::uint8_t>(t.day), static_cast<std::uint8_t>(t.month), static_cast<std::uint8_t>(t.year),
            static_cast<std::uint8_t>(t.hour), static_cast<std::uint8_t>(t.minute)};
}

std::string timeName(const RegisterTime &t) {
    char name[40];
    // Letters and digits only, as gtest parameter names require. The letter M appears twice, first
    // for the month and then for the minute.
    std::snprintf(name, sizeof name, "D%02dM%02dY%02dH%02dM%02d", t.day, t.month, t.year, t.hour, t.minute);
    return name;
}

// Times the clock takes, at the edges of months, leap years and the day.
// A set clock starts at the minute's first second, so it reads back the
// same well within the test's run.
class PossibleTime : public ::testing::TestWithParam<RegisterTime> {};

TEST_P(PossibleTime, IsSetAndReadBackUnchanged) {
    emu::RegisterCore core;
    const RegisterTime t = GetParam();
    // The read-back must match the set bytes exactly, both over the line and through core.now().
    EXPECT_EQ(core.handle(request(kSetClock, timeBytes(t))), ok());
    EXPECT_EQ(core.handle(request(kReadClock)), ok(timeBytes(t)));
    EXPECT_EQ(core.now(), t);
}

INSTANTIATE_TEST_SUITE_P(Edges, PossibleTime,
                         ::testing::Values(RegisterTime{29, 2, 24, 12, 0}, // leap year
                                           RegisterTime{29, 2, 0, 12, 0},  // 2000 was one too
                                           RegisterTime{28, 2, 23, 12, 0}, RegisterTime{30, 4, 24, 12, 0},
                                           RegisterTime{31, 12, 99, 23, 59}, RegisterTime{1, 1, 0, 0, 0},
                                           RegisterTime{31, 1, 24, 0, 59}),
                         [](const auto &info) { return timeName(info.param); });

// Times no calendar has: refused with 136, and the clock keeps the time
// it had.
class ImpossibleTime : public ::testing::TestWithParam<RegisterTime> {};

TEST_P(ImpossibleTime, IsRefusedWith136AndChangesNothing) {
    emu::RegisterCore core;
    // A known time is set first so that the refused request can be shown to leave it in place.
    const RegisterTime before{10, 5, 24, 8, 30};
    ASSERT_EQ(core.handle(request(kSetClock, timeBytes(before))), ok());
    EXPECT_EQ(core.handle(request(kSetClock, timeBytes(GetParam()))), refused(0x88));
    EXPECT_EQ(core.handle(request(kReadClock)), ok(timeBytes(before)));
}

INSTANTIATE_TEST_SUITE_P(
    Calendar, ImpossibleTime,
    ::testing::Values(RegisterTime{15, 0, 24, 12, 0},                                 // month 0
                      RegisterTime{15, 13, 24, 12, 0},                                // month 13
                      RegisterTime{0, 5, 24, 12, 0},                                  // day 0
                      RegisterTime{32, 1, 24, 12, 0}, RegisterTime{31, 4, 24, 12, 0}, // months of 30 days
                      RegisterTime{31, 6, 24, 12, 0}, RegisterTime{31, 9, 24, 12, 0}, RegisterTime{31, 11, 24, 12, 0},
                      RegisterTime{30, 2, 24, 12, 0},                                  // not even in a leap year
                      RegisterTime{29, 2, 23, 12, 0},                                  // 2023 is no leap year
                      RegisterTime{29, 2, 25, 12, 0}, RegisterTime{15, 5, 100, 12, 0}, // more than two digits
                      RegisterTime{15, 5, 24, 24, 0},                                  // hour 24
                      RegisterTime{15, 5, 24, 12, 60},                                 // minute 60
                      RegisterTime{255, 255, 255, 255, 255}),
    [](const auto &info) { return timeName(info.param); });

TEST(Clock, ASetRequestOfAnotherLengthIsRefused) {
    emu::RegisterCore core;
    // The set request takes exactly five bytes; four or six are refused with 0x94 before any field
    // is checked.
    EXPECT_EQ(core.handle(request(kSetClock, {15, 5, 24, 12})), refused(0x94));
    EXPECT_EQ(core.handle(request(kSetClock, {15, 5, 24, 12, 0, 0})), refused(0x94));
}

// A clock over a host clock the test moves by hand.
class ClockOverAHostClock : public ::testing::Test {
protected:
    // The lambda reads the member through this, so each change the test makes to host moves the
    // clock. Before any set or offset, the clock shows this host time unchanged.
    std::chrono::local_seconds host = std::chrono::local_days{std::chrono::year{2024} / 6 / 1} + std::chrono::hours{10};
    emu::RegisterClock clock{[this] { return host; }};
};

TEST_F(ClockOverAHostClock, KeepsRunningAfterItIsSet) {
    using namespace std::chrono_literals;
    // The set minute restarts at second zero: 59 s later it still reads 23:58, and one second more
    // turns it to 23:59.
    ASSERT_TRUE(clock.set({31, 12, 99, 23, 58}));
    host += 59s;
    EXPECT_EQ(clock.now(), (RegisterTime{31, 12, 99, 23, 58})) << "the set minute starts at its first second";
    host += 1s;
    EXPECT_EQ(clock.now(), (RegisterTime{31, 12, 99, 23, 59}));
    host += 60s;
    EXPECT_EQ(clock.now(), (RegisterTime{1, 1, 0, 0, 0})) << "the two-digit year rolls over to 00";
    // Sixty days from 1 January 2000 are 31 of January and 29 of February, so with 90 minutes more
    // the clock reads 1 March 01:30.
    host += 24h * 60 + 90min;
    EXPECT_EQ(clock.now(), (RegisterTime{1, 3, 0, 1, 30})) << "through 29 February 2000";

    ASSERT_TRUE(clock.set({1, 1, 0, 0, 0}));
    // Lowering the offset by a minute runs the clock back across the year boundary to 99.
    clock.setOffset(clock.offset() - 1min);
    EXPECT_EQ(clock.now(), (RegisterTime{31, 12, 99, 23, 59})) << "and back again";
}

TEST_F(ClockOverAHostClock, AnOffsetMovesItFromTheHostsTime) {
    using namespace std::chrono_literals;
    EXPECT_EQ(clock.now(), (RegisterTime{1, 6, 24, 10, 0}));
    // An offset of 24 h 30 min puts 1 June 10:00 at 2 June 10:30. An offset of -11 h puts it at 31
    // May 23:00.
    clock.setOffset(24h + 30min);
    EXPECT_EQ(clock.now(), (RegisterTime{2, 6, 24, 10, 30}));
    clock.setOffset(-11h);
    EXPECT_EQ(clock.now(), (RegisterTime{31, 5, 24, 23, 0}));
    // June has 30 days, so set returns false and the offset from the last setOffset stays.
    EXPECT_FALSE(clock.set({31, 6, 24, 0, 0}));
    EXPECT_EQ(clock.offset(), -11h) << "a refused time leaves the offset";
}

// The host's local time, shifted by whole days, as the C library counts it.
RegisterTime hostTimeInDays(int days) {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    // tm_mday may go below 1 or past the month's end, as -40 does; mktime carries it into other
    // months. tm_isdst = -1 lets mktime decide daylight saving for the shifted date itself.
    parts.tm_mday += days;
    parts.tm_isdst = -1;
    std::time_t shifted = std::mktime(&parts);
    localtime_r(&shifted, &parts);
    // tm_year counts from 1900, so % 100 gives the register's two-digit year, and tm_mon counts
    // from 0.
    return {parts.tm_mday, parts.tm_mon + 1, parts.tm_year % 100, parts.tm_hour, parts.tm_min};
}

TEST(Clock, RunsOnTheHostsLocalTimePlusTheOffset) {
    emu::RegisterCore core;
    for (int days : {0, 2, -40}) {
        // Each pass sets the offset for its own number of days and does not add to the one before.
        core.setClockOffset(std::chrono::hours{24 * days});
        // A minute may turn between the two readings; it cannot turn twice.
        RegisterTime expected = hostTimeInDays(days);
        RegisterTime actual = core.now();
        // One retry covers a minute turning between the two readings.
        if (actual != expected) {
            expected = hostTimeInDays(days);
            actual = core.now();
        }
        EXPECT_EQ(actual, expected) << days << " days";
    }
}

// --- Printing and the busy phase ------------------------------------------

TEST(BusyAfterPrinting, TwoStatusPollsReportThePrintOutOfTheBox) {
    emu::RegisterCore core;
    ASSERT_EQ(core.handle(request(kPrintBuffer, bytesOf("A\n"))), ok());
    // The status poll right after the print is the first of the two that report 0x21; the second
    // running() call is the third poll and reads 0x00.
    EXPECT_EQ(core.handle(request(kStatus)), ok({0x21, 0x00, 0x00, 0x00}));
    EXPECT_EQ(running(core), 0x21);
    EXPECT_EQ(running(core), 0x00);
}

class BusyPolls : public ::testing::TestWithParam<int> {};

TEST_P(BusyPolls, LastAsLongAsSet) {
    emu::RegisterCore core;
    // Set to n, exactly n polls after each print report 0x21. The second round shows that every
    // print loads the count again, and 0 leaves the register idle at once.
    core.setBusyAfterPrinting(GetParam());
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(core.handle(request(kPrintBuffer, {'x'})), ok());
        for (int i = 0; i < GetParam(); ++i) EXPECT_EQ(running(core), 0x21) << "poll " << i;
        EXPECT_EQ(running(core), 0x00);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, BusyPolls, ::testing::Values(0, 1, 3, 7));

TEST(BusyAfterPrinting, CommandsThatDoNotPrintLeaveTheRegisterIdle) {
    emu::RegisterCore core;
    // Each request is followed by a status poll, which must already report no running command.
    for (const Bytes &req : {request(kReadClock), request(kFirmware), readWorking(1, 0), readFiscal(1, 0),
                             request(kSetClock, {1, 1, 24, 0, 0})}) {
        core.handle(req);
        EXPECT_EQ(running(core), 0x00) << "after command " << int(req[0]);
    }
}

TEST(BusyAfterPrinting, ARefusedPrintNeitherPrintsNorKeepsTheRegisterBusy) {
    emu::RegisterCore core;
    // A line of 251 bytes is refused with 0x94, even with its line feed. 250 bytes are taken, and
    // the line holds 249 characters without the feed.
    Bytes tooLong(251, 'x');
    tooLong.back() = '\n';
    EXPECT_EQ(core.handle(request(kPrintBuffer, tooLong)), refused(0x94));
    EXPECT_EQ(running(core), 0x00);
    EXPECT_TRUE(core.printedLines().empty());

    Bytes longest(250, 'x');
    longest.back() = '\n';
    EXPECT_EQ(core.handle(request(kPrintBuffer, longest)), ok());
    EXPECT_EQ(core.printedLines(), std::vector<std::string>{std::string(249, 'x')});
}

TEST(PrintedLines, StatusRequestsToThePrinterPrintNothing) {
    emu::RegisterCore core;
    // Each ESC v pair (0x1B 0x76) is taken out and prints nothing. A 0x76 that does not follow an
    // ESC prints as v, and 0x0A ends the line ABv.
    EXPECT_EQ(core.handle(request(kPrintBuffer, {0x1B, 0x76, 0x1B, 0x76})), ok());
    EXPECT_EQ(core.handle(request(kPrintBuffer, {0x1B, 0x76, 'A', 0x1B, 0x76, 'B', 0x76, 0x0A, 0x1B, 0x76})), ok());
    EXPECT_EQ(core.printedLines(), std::vector<std::string>{"ABv"}) << "a 'v' of its own is text";
}

TEST(PrintedLines, ALineEndsOnlyAtALineFeedWhateverTheRequests) {
    emu::RegisterCore core;
    // Printed text waits in the core until a line feed, even across requests.
    core.handle(request(kPrintBuffer, bytesOf("Total")));
    EXPECT_TRUE(core.printedLines().empty()) << "nothing finished yet";
    core.handle(request(kPrintBuffer, {' ', '1', 0x1B}));
    // The ESC at the end of one request and the 0x76 at the start of the next still make one pair,
    // so 1 and 0 join. The second line feed makes an empty line, and next waits unfinished.
    core.handle(request(kPrintBuffer, {0x76, '0', 0x0A, 0x0A, 'n', 'e', 'x', 't'}));
    EXPECT_EQ(core.printedLines(), (std::vector<std::string>{"Total 10", ""}))
        << "a status request split between requests prints nothing; a bare line feed leaves an empty line";
}

TEST(PrintedLines, ControlBytesAreDroppedCodePageBytesKept) {
    emu::RegisterCore core;
    // Bytes 0x0D, 0x07, 0x00, 0x7F and 0x09 are dropped, and the code page bytes of the word stay.
    // The ESC before 0x40 is no status request, so only the ESC goes and the @ prints.
    const std::string sale = emu::cp866("Продажа");
    Bytes data = {0x0D, 0x07, 0x00, 0x7F};
    data.insert(data.end(), sale.begin(), sale.end());
    data.insert(data.end(), {0x09, 0x1B, 0x40, 0x0A});
    EXPECT_EQ(core.handle(request(kPrintBuffer, data)), ok());
    EXPECT_EQ(core.printedLines(), std::vector<std::string>{sale + "@"})
        << "an ESC that is no status request is dropped alone";
}

// --- Images -----------------------------------------------------------------

struct PackCase {
    int day, month, year;
    std::uint16_t packed;
};

void PrintTo(const PackCase &c, std::ostream *out) { *out << c.day << '.' << c.month << '.' << c.year; }

class PackDate : public ::testing::TestWithParam<PackCase> {};

// The cases give day in bits 0 to 4, month in bits 5 to 8 and year in bits 9 to 15. For 15.3.5: 15
// + (3 << 5) = 0x6F, plus 5 << 9 = 0xA00, which makes 0x0A6F.
TEST_P(PackDate, PutsDayMonthAndYearInTheirBits) {
    const PackCase c = GetParam();
    EXPECT_EQ(emu::packDate(c.day, c.month, c.year), c.packed);
}

INSTANTIATE_TEST_SUITE_P(Dates, PackDate,
                         ::testing::Values(PackCase{15, 3, 5, 0x0A6F}, PackCase{1, 1, 0, 0x0021},
                                           PackCase{29, 2, 24, 0x305D}, PackCase{31, 12, 99, 0xC79F},
                                           PackCase{0, 0, 0, 0x0000}, PackCase{31, 15, 127, 0xFFFF}));

TEST(PackDateRange, ValuesThatDoNotFitTheirBitsThrow) {
    // Each value is checked against its bit width: day 32 needs six bits, month 16 needs five,
    // year 2024 needs more than seven, and a negative day fits none.
    EXPECT_THROW(emu::packDate(32, 1, 24), std::out_of_range);
    EXPECT_THROW(emu::packDate(1, 16, 24), std::out_of_range);
    EXPECT_THROW(emu::packDate(1, 1, 2024), std::out_of_range) << "a four-digit year";
    EXPECT_THROW(emu::packDate(-1, 1, 24), std::out_of_range);
}

TEST(CodePage, CyrillicTakesItsBytesInCodePage866) {
    EXPECT_EQ(emu::cp866("Внесение"), "\x82\xAD\xA5\xE1\xA5\xAD\xA8\xA5");
    EXPECT_EQ(emu::cp866("АЯапря"), "\x80\x9F\xA0\xAF\xE0\xEF");
    // Ё, ё and № each become a single byte, and the space and digit stay as they are.
    EXPECT_EQ(emu::cp866("Ёё №1"), "\xF0\xF1 \xFC"
                                   "1");
    // A character with no place in the code page throws, as does a UTF-8 lead byte with nothing
    // after it.
    EXPECT_THROW(emu::cp866("€"), std::invalid_argument);
    EXPECT_THROW(emu::cp866("\xD0"), std::invalid_argument) << "a sequence cut short";
}

TEST(Images, RegistrationsAndActivationsSitWhereTheReadsFindThem) {
    emu::RegisterCore core;
    // Registrations sit 0x100 words apart from word 0xC000, so registration 2 is at 0xC200. Bytes
    // 5 and 6 hold 0x1234 low byte first, and bytes 7 and 8 hold packDate(9, 10, 24): 9 + 320 +
    // (24 << 9) = 0x3149.
    emu::putRegistration(core, 2, 0x1234, 9, 10, 24, "000000111222", "500100732259");
    // Activations lie 0x20 words into their registration's block, 8 words apart: 0xC000 + 0x100 +
    // 0x20 + 2 * 8 = 0xC130. Bytes 10 to 13 hold 0x0203, then packDate(15, 3, 5), both low byte
    // first.
    emu::putActivation(core, 1, 2, "0987654321", 0x0203, 15, 3, 5);

    const Bytes registration = slice(core.handle(readFiscal(36, 0xC200)), 1, 36);
    EXPECT_TRUE(emu::frameIsSound(registration));
    EXPECT_EQ(slice(registration, 5, 2), Bytes({0x34, 0x12}));
    EXPECT_EQ(slice(registration, 7, 2), Bytes({0x49, 0x31})) << "9.10.24";
    EXPECT_EQ(slice(registration, 9, 12), bytesOf("000000111222"));
    EXPECT_EQ(slice(registration, 21, 12), bytesOf("500100732259"));

    const Bytes activation = slice(core.handle(readFiscal(16, 0xC130)), 1, 16);
    EXPECT_TRUE(emu::frameIsSound(activation));
    EXPECT_EQ(slice(activation, 0, 10), bytesOf("0987654321"));
    EXPECT_EQ(slice(activation, 10, 4), Bytes({0x03, 0x02, 0x6F, 0x0A}));
    EXPECT_EQ(core.readFiscal(0xC128, 16), Bytes(16, 0xFF)) << "activation 1 untouched";
    EXPECT_EQ(core.readFiscal(0xC138, 16), Bytes(16, 0xFF)) << "activation 3 untouched";
}

TEST(Images, TablesArePaddedWithSpacesAndCarryTheirCrc) {
    emu::RegisterCore core;
    // Operation n takes 22 bytes from 0x400: a name padded with spaces to 19 bytes, a type byte,
    // then the check. Tax n starts at 0x300 + (n - 1) * 0x20 with its rate byte, then an 18-byte
    // name. The enterprise name is four space-padded lines of 30 bytes at 0x280.
    emu::putOperation(core, 3, "Refund", 4);
    emu::putTax(core, 2, 10, "VAT 10");
    emu::putEnterpriseName(core, {"Line one", "", "Line three", std::string(30, 'x')});

    const Bytes operation = core.readWorking(0x400 + 3 * 22, 22);
    EXPECT_EQ(slice(operation, 0, 20), concat(padded("Refund", 19), {4}));
    EXPECT_TRUE(emu::frameIsSound(operation));
    const Bytes tax = core.readWorking(0x320, 21);
    EXPECT_EQ(slice(tax, 0, 19), concat({10}, padded("VAT 10", 18)));
    EXPECT_TRUE(emu::frameIsSound(tax));
    EXPECT_EQ(core.readWorking(0x280, 120), concat(concat(padded("Line one", 30), padded("", 30)),
                                                   concat(padded("Line three", 30), padded("", 30, 'x'))));

    // Operation 41 and tax 0 are out of range. A 19-character tax name overflows the 18 bytes it
    // gets and throws length_error.
    EXPECT_THROW(emu::putOperation(core, 41, "x", 0), std::out_of_range);
    EXPECT_THROW(emu::putTax(core, 0, 0, "x"), std::out_of_range);
    EXPECT_THROW(emu::putTax(core, 1, 0, std::string(19, 'x')), std::length_error);
}

class FiscalisedRegister : public ::testing::Test {
protected:
    // Each test gets a freshly built image, so a record one test spoils never reaches another.
    void SetUp() override { emu::makeFiscalised(core); }

    // Reads through the line, as a host does.
    Bytes fiscal(std::uint16_t word, std::uint8_t count) {
        // The answer over the line must equal a direct read. The slice returns only the data,
        // without the status byte or the two sealing bytes.
        const Bytes answer = core.handle(readFiscal(count, word));
        EXPECT_EQ(answer, ok(core.readFiscal(word, count)));
        return slice(answer, 1, count);
    }
    Bytes working(std::uint16_t address, std::uint8_t count) {
        const Bytes answer = core.handle(readWorking(count, address));
        EXPECT_EQ(answer, ok(core.readWorking(address, count)));
        return slice(answer, 1, count);
    }

    emu::RegisterCore core;
};

struct Record {
    const char *name;
    bool inFiscalMemory;
    std::uint16_t address;
    std::uint8_t length;
};

void PrintTo(const Record &r, std::ostream *out) { *out << r.name; }

class FiscalisedRecord : public FiscalisedRegister, public ::testing::WithParamInterface<Record> {};

TEST_P(FiscalisedRecord, CarriesASoundCrc) {
    const Record r = GetParam();
    const Bytes record = r.inFiscalMemory ? fiscal(r.address, r.length) : working(r.address, r.length);
    EXPECT_TRUE(emu::frameIsSound(record));
    // A sound check alone would pass on an unwritten record only if 0xFF bytes happened to check,
    // so the record must also differ from erased memory.
    EXPECT_NE(record, Bytes(r.length, 0xFF)) << "written at all";
}

INSTANTIATE_TEST_SUITE_P(
    Image, FiscalisedRecord,
    ::testing::Values(Record{"SerialNumber", true, 0xBF00, 15}, Record{"DayRecord0", true, 0x0000, 32},
                      Record{"DayRecord1", true, 0x0010, 32}, Record{"DayRecord2", true, 0x0020, 32},
                      Record{"DayRecord3", true, 0x0030, 32}, Record{"Registration0", true, 0xC000, 36},
                      Record{"Activation0", true, 0xC020, 16}, Record{"Operation0", false, 0x0400, 22},
                      Record{"Operation1", false, 0x0416, 22}, Record{"Tax1", false, 0x0300, 21}),
    zelmtest::byName);

TEST_F(FiscalisedRegister, HoldsItsSerialNumberRegistrationAndJournal) {
    // Of the 15 bytes, the first 13 are 12 digits and a zero byte, and the last two are the check.
    EXPECT_EQ(slice(fiscal(0xBF00, 15), 0, 13), concat(bytesOf("000000012345"), {0x00}));

    const Bytes registration = fiscal(0xC000, 36);
    EXPECT_TRUE(allDigits(slice(registration, 9, 12))) << "registration number";
    EXPECT_TRUE(allDigits(slice(registration, 21, 12))) << "taxpayer number";
    // The registration date lies low byte first at bytes 7 and 8; shifting right by 9 leaves the
    // year bits.
    const std::uint16_t registered = registration[7] | registration[8] << 8;
    EXPECT_EQ(registered >> 9, 24) << "registered in 2024";

    const Bytes activation = fiscal(0xC020, 16);
    EXPECT_TRUE(allDigits(slice(activation, 0, 10)));
    // Word 0xC100 is where a second registration would start, 0x100 words after the first.
    EXPECT_EQ(fiscal(0xC000 + 0x100, 36), Bytes(36, 0xFF)) << "no re-registration";
    EXPECT_EQ(fiscal(0xC028, 16), Bytes(16, 0xFF)) << "one activation only";
}

TEST_F(FiscalisedRegister, HasTheFiscalisationRecordAndThreeClosedShiftsInDateOrder) {
    std::uint16_t previous = 0;
    for (int n = 0; n <= 3; ++n) {
        const Bytes record = fiscal(static_cast<std::uint16_t>(16 * n), 32);
        EXPECT_EQ(slice(record, 0, 2), Bytes({static_cast<std::uint8_t>(n), 0})) << "shift number";
        // With the year in the top bits, then month, then day, a later date always packs to a
        // larger number, so a plain comparison checks date order.
        const std::uint16_t date = record[3] | record[4] << 8;
        EXPECT_EQ(date >> 9, 24);
        EXPECT_GT(date, previous) << "record " << n;
        previous = date;
    }
    // Word 0x40 is record 4, 16 words past the last closed shift.
    EXPECT_EQ(fiscal(0x0040, 32), Bytes(32, 0xFF)) << "no fourth shift";
}

TEST_F(FiscalisedRegister, CountersShowNoShiftOpen) {
    EXPECT_EQ(working(0x1004, 2), Bytes({4, 0})) << "the next shift is the fourth";
    EXPECT_EQ(working(0x1030, 2), Bytes({0, 0})) << "no receipt: no shift open";
    EXPECT_EQ(working(0x0FFE, 2), Bytes({3, 0})) << "last fiscal report";
    EXPECT_EQ(working(0x109C, 8), Bytes(8, 0x00)) << "cash 0.0";
    const Bytes total = working(0x1000, 4);
    const Bytes completed = working(0x1032, 2);
    // Only the low two of the four total bytes are compared with the completed count.
    EXPECT_GE(total[0] | total[1] << 8, completed[0] | completed[1] << 8) << "total counts every document";
    EXPECT_GT(completed[0] | completed[1] << 8, 0);
}

TEST_F(FiscalisedRegister, HasItsTablesAndName) {
    const Bytes cashIn = working(0x0400, 22);
    EXPECT_EQ(slice(cashIn, 0, 19), padded(emu::cp866("Внесение"), 19));
    // Operation 1's type byte follows its 19-byte name, at 0x0416 + 19.
    EXPECT_EQ(working(0x0416 + 19, 1), Bytes({2})) << "operation 1 is a sale";
    EXPECT_EQ(working(0x0300, 1), Bytes({20})) << "tax 1 rate";

    const Bytes name = working(0x0280, 120);
    // No zero byte may remain in the 120 bytes, and each 30-byte line must start with text rather
    // than padding.
    EXPECT_EQ(std::count(name.begin(), name.end(), 0x00), 0) << "space-padded throughout";
    for (int line = 0; line < 4; ++line) EXPECT_NE(name[30 * line], ' ') << "line " << line << " has text";
}

TEST_F(FiscalisedRegister, ASpoiledRecordFailsItsCheckAndNoOtherDoes) {
    const Bytes before = core.readFiscal(0x0010, 32);
    // Only the record's check is spoiled. Its first 30 data bytes read as before, and the records
    // on either side still check.
    emu::spoilFiscalRecord(core, 0x0010, 32);
    const Bytes after = fiscal(0x0010, 32);
    EXPECT_FALSE(emu::frameIsSound(after));
    EXPECT_EQ(slice(after, 0, 30), slice(before, 0, 30)) << "the data still reads";
    EXPECT_TRUE(emu::frameIsSound(fiscal(0x0000, 32)));
    EXPECT_TRUE(emu::frameIsSound(fiscal(0x0020, 32)));

    emu::spoilFiscalRecord(core, 0xBF00, 15);
    EXPECT_FALSE(emu::frameIsSound(fiscal(0xBF00, 15)));
}

TEST(FiscalisedEmulator, AnswersOverTheLineFromItsImage) {
    emu::Emulator emulator;
    // configure hands the lambda the emulator's own core, so the image is built there. The printed
    // lines are later copied out the same way.
    emulator.configure([](emu::RegisterCore &core) { emu::makeFiscalised(core); });
    const emu::Reply reply = emulator.respond(readFiscal(15, 0xBF00));
    // An answer with no fault injected comes back as a single chunk.
    ASSERT_EQ(reply.size(), 1u);
    const Bytes record = slice(reply[0].bytes, 1, 15);
    EXPECT_EQ(reply[0].bytes, ok(record));
    EXPECT_EQ(slice(record, 0, 12), bytesOf("000000012345"));
    EXPECT_TRUE(emu::frameIsSound(record));

    emulator.respond(request(kPrintBuffer, bytesOf("Z\n")));
    std::vector<std::string> lines;
    emulator.configure([&](emu::RegisterCore &core) { lines = core.printedLines(); });
    EXPECT_EQ(lines, std::vector<std::string>{"Z"});
}

} // namespace
