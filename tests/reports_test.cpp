// SPDX-License-Identifier: MIT
// Shift reports, the write-off and the journal's reports: frames byte for
// byte, the ranges, and the order of the checks.
#include "support/register_fixture.h"

#include <gtest/gtest.h>

#include <string>

using emu::Fault;
using namespace zelmtest;

namespace {

using Reports = zelmtest::OnAcceptingRegister;

// Every mode first sends the administrator check and its poll, then one 4-byte report frame and
// its poll. Modes 0 to 4 pick the frames in this array's order.
TEST_F(Reports, EachShiftReportModeHasItsFrame) {
    const Bytes expected[] = {sealed({0x83, 0x01}), sealed({0xA3, 0x00}), sealed({0x62, 0x01}), sealed({0x76, 0x00}),
                              sealed({0x7A, 0x01})};
    for (signed char mode = 0; mode <= 4; ++mode) {
        reg.emulator.clearRequests();
        ASSERT_EQ(ZELM_blanking("0000", mode), 0);
        EXPECT_EQ(sent(), (std::vector<Bytes>{kAdminCheck, kStatusPoll, expected[static_cast<int>(mode)], kStatusPoll}))
            << "mode " << static_cast<int>(mode);
        EXPECT_EQ(sent()[2].size(), 4u);
    }
}

// The mode is only checked after the administrator frame has been accepted, so 5 and -1 return 243
// with two requests already sent.
TEST_F(Reports, AModeOutOfRangeIsFoundAfterTheAdministratorFrame) {
    for (signed char mode : {static_cast<signed char>(5), static_cast<signed char>(-1)}) {
        reg.emulator.clearRequests();
        EXPECT_EQ(ZELM_blanking("0000", mode), 243);
        EXPECT_EQ(sent(), (std::vector<Bytes>{kAdminCheck, kStatusPoll}));
    }
}

// "abcdef" goes as "abcd" in the 0xAF frame. An empty password returns 245.
TEST_F(Reports, OnlyTheFirstFourCharactersOfThePasswordGo) {
    ASSERT_EQ(ZELM_blanking("abcdef", 1), 0);
    EXPECT_EQ(sent().front(), sealed({0xAF, 'a', 'b', 'c', 'd', 0x01}));
    EXPECT_EQ(ZELM_blanking("", 1), 245);
}

// 60000 is 0xEA60 and goes low byte first. Only 1 to 60000 is accepted, and 0 or 60001 returns 238
// without sending.
TEST_F(Reports, WriteOffNumbers) {
    ASSERT_EQ(ZELM_actirovanie(60000), 0);
    EXPECT_EQ(sent(), (std::vector<Bytes>{sealed({0x30, 0x60, 0xEA}), kStatusPoll}));
    EXPECT_EQ(ZELM_actirovanie(1), 0);
    reg.emulator.clearRequests();
    EXPECT_EQ(ZELM_actirovanie(0), 238);
    EXPECT_EQ(ZELM_actirovanie(60001), 238);
    EXPECT_TRUE(sent().empty());
}

// Numbers go as packed decimal, two digits a byte and high digits first: shift 12 is 0x00 0x12 and
// document 12345678 is 0x12 0x34 0x56 0x78. Kind 1 gives 0x07 for shifts and 0x05 for dates, and
// kind 0 gives 0x06 and 0x04. Each date goes as year, month, day, and the hour and minute are not
// sent.
TEST_F(Reports, JournalFramesCarryPackedDecimal) {
    DateTimeRecord from{5, 12, 6, 23, 59}, to{31, 1, 7, 0, 0};
    ASSERT_EQ(ZELM_eRepNumSmen(1, 12, 345), 0);
    // A first shift above the last one is still accepted.
    ASSERT_EQ(ZELM_eRepNumSmen(0, 3007, 1), 0) << "not compared with each other";
    ASSERT_EQ(ZELM_eRepDateSmen(0, from, to), 0);
    // Day 31 of month 2 passes, because each field is only range-checked.
    ASSERT_EQ(ZELM_eRepDateSmen(1, DateTimeRecord{31, 2, 99, 0, 0}, from), 0) << "no calendar check";
    ASSERT_EQ(ZELM_eRepDocKPK(12345678), 0);
    ASSERT_EQ(ZELM_eRepDocKPK(0), 0);
    ASSERT_EQ(ZELM_eRepTape(3007), 0);
    ASSERT_EQ(ZELM_eRepResultSmen(1), 0);
    ASSERT_EQ(ZELM_eRepResultAct(), 0);
    const std::vector<Bytes> expected = {
        sealed({0x52, 0xA2, 0x07, 0x00, 0x12, 0x03, 0x45}),
        sealed({0x52, 0xA2, 0x06, 0x30, 0x07, 0x00, 0x01}),
        sealed({0x52, 0xA2, 0x04, 0x06, 0x12, 0x05, 0x07, 0x01, 0x31}),
        sealed({0x52, 0xA2, 0x05, 0x99, 0x02, 0x31, 0x06, 0x12, 0x05}),
        sealed({0x52, 0xA1, 0x12, 0x34, 0x56, 0x78}),
        sealed({0x52, 0xA1, 0x00, 0x00, 0x00, 0x00}),
        sealed({0x52, 0xA0, 0x30, 0x07}),
        sealed({0x52, 0xA3, 0x00, 0x01}),
        sealed({0x52, 0xA4}),
    };
    EXPECT_EQ(frames(), expected);
    // Every journal frame is followed by a status poll.
    EXPECT_EQ(sent().size(), 2 * expected.size()) << "a wait after each";
}

// Out-of-range arguments return 243 or 238 even without a connection, while in-range ones return
// 201. blanking returns 201 whatever its password and mode.
TEST(ReportsClosed, RangesAreTestedBeforeTheConnection) {
    ZELM_disconnect();
    const DateTimeRecord good{1, 1, 0, 0, 0};
    struct Case {
        const char *name;
        unsigned status;
        unsigned expected;
    };
    // Each call runs once, in order, when the array is built, and the loop below only compares the
    // stored statuses.
    const Case cases[] = {
        {"write-off 0", ZELM_actirovanie(0), 238},
        {"write-off 60001", ZELM_actirovanie(60001), 238},
        {"write-off 1", ZELM_actirovanie(1), 201},
        {"shifts of kind 2", ZELM_eRepNumSmen(2, 1, 1), 243},
        {"shift 0", ZELM_eRepNumSmen(0, 0, 1), 243},
        {"shift 3008", ZELM_eRepNumSmen(0, 1, 3008), 243},
        {"shifts fine", ZELM_eRepNumSmen(0, 1, 3007), 201},
        {"day 0", ZELM_eRepDateSmen(0, DateTimeRecord{0, 1, 1, 0, 0}, good), 243},
        {"month 13", ZELM_eRepDateSmen(0, good, DateTimeRecord{1, 13, 1, 0, 0}), 243},
        {"year 100", ZELM_eRepDateSmen(0, good, DateTimeRecord{1, 1, 100, 0, 0}), 243},
        {"dates of kind 2", ZELM_eRepDateSmen(2, good, good), 243},
        {"dates fine", ZELM_eRepDateSmen(1, good, good), 201},
        {"tape 3008", ZELM_eRepTape(3008), 243},
        {"tape 0", ZELM_eRepTape(0), 243},
        {"tape fine", ZELM_eRepTape(3007), 201},
        {"totals 3008", ZELM_eRepResultSmen(3008), 243},
        {"document 100000000", ZELM_eRepDocKPK(100000000), 243},
        {"negative document", ZELM_eRepDocKPK(-1), 243},
        {"document fine", ZELM_eRepDocKPK(99999999), 201},
        {"activation totals", ZELM_eRepResultAct(), 201},
        {"shift report", ZELM_blanking("", 9), 201},
    };
    for (const Case &c : cases) EXPECT_EQ(c.status, c.expected) << c.name;
}

using ReportsRefused = zelmtest::OnEmulator;

// The emulated register refuses "9999" with 135. Only the 0xAF frame goes, with no poll and no
// report frame after it.
TEST_F(ReportsRefused, AWrongAdministratorPasswordSendsNoReport) {
    EXPECT_EQ(ZELM_blanking("9999", 0), 135);
    EXPECT_EQ(sent(), std::vector<Bytes>{sealed({0xAF, '9', '9', '9', '9', 0x01})});
}

// For a write-off, status 0x89 is returned as 238, while 0x94 stays 148.
TEST_F(ReportsRefused, AWriteOffOfAnUnknownDocumentIs238) {
    reg.emulator.inject(Fault::replaceStatus(0x89));
    EXPECT_EQ(ZELM_actirovanie(77), 238);
    reg.emulator.inject(Fault::replaceStatus(0x94));
    EXPECT_EQ(ZELM_actirovanie(77), 148);
}

} // namespace
