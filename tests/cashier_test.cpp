// SPDX-License-Identifier: MIT
// Cashiers and passwords against the emulated register: the frames byte for
// byte, the order of the checks, and the two-frame sequences.
#include "support/case_names.h"
#include "support/register_fixture.h"

#include <gtest/gtest.h>

#include <string>

using emu::Fault;
using namespace zelmtest;

namespace {

// Copies exactly 4 password bytes and 10 name bytes, so callers pass them already padded with
// blanks ("1   ", "Ivanova   "). The five clock bytes and the code byte follow, and the whole
// frame goes through sealed, as every frame these tests compare does.
Bytes cashierFrame(std::uint8_t command, const char *password4, const char *name10, Bytes clock, std::uint8_t kode) {
    Bytes f = {command};
    f.insert(f.end(), password4, password4 + 4);
    f.insert(f.end(), name10, name10 + 10);
    f.insert(f.end(), clock.begin(), clock.end());
    f.push_back(kode);
    return sealed(f);
}

using Cashiers = zelmtest::OnEmulator;

// One ZELM_login call and the exact frame it must send as the register's cashier frame; changeDate
// and mode pick the clock bytes and the command byte.
struct LoginFrameCase {
    const char *name;
    const char *password;
    unsigned changeDate;
    const char *datetime;
    unsigned mode;
    Bytes expected;
};

// Gives gtest the case's name to print instead of its bytes when a case fails.
void PrintTo(const LoginFrameCase &c, std::ostream *os) { *os << c.name; }

class LoginFrames : public Cashiers, public ::testing::WithParamInterface<LoginFrameCase> {};

// A successful login writes four frames in this order: the administrator check, a status poll, the
// cashier frame, then another status poll. The admin password is "0000", the name is "Ivanova" and
// the code is 7 in every case.
TEST_P(LoginFrames, CheckFrameThenCashierFrame) {
    const LoginFrameCase &c = GetParam();
    ASSERT_EQ(ZELM_login("0000", c.password, "Ivanova", 7, c.changeDate, c.datetime, c.mode), 0);
    EXPECT_EQ(sent(), (std::vector<Bytes>{kAdminCheck, kStatusPoll, c.expected, kStatusPoll}));
}

// Each two-digit pair of the date text becomes one binary byte: "0512061430" gives 05 0C 06 0E 1E
// (12→0x0C, 14→0x0E, 30→0x1E). With changeDate 0 the first byte is 0, but the other pairs are
// still written. A ninth character stands alone as the last pair, so "3" gives 0x03. In "
// 5-1x95x+7", "-1" is written as 0xFF and "x9" as 0. Mode 0 sends 0xE0, and any other mode sends
// 0xAE.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginFrames,
    ::testing::Values(
        LoginFrameCase{"NoClockNoText", "1234", 0, "", 0, cashierFrame(0xE0, "1234", "Ivanova   ", {0, 0, 0, 0, 0}, 7)},
        LoginFrameCase{"ClockSet", "1234", 1, "0512061430", 0,
                       cashierFrame(0xE0, "1234", "Ivanova   ", {0x05, 0x0C, 0x06, 0x0E, 0x1E}, 7)},
        LoginFrameCase{"ClockTextWithoutSettingIt", "1234", 0, "0512061430", 0,
                       cashierFrame(0xE0, "1234", "Ivanova   ", {0x00, 0x0C, 0x06, 0x0E, 0x1E}, 7)},
        LoginFrameCase{"NineCharactersWithoutSettingTheClock", "1234", 0, "051206143", 0,
                       cashierFrame(0xE0, "1234", "Ivanova   ", {0x00, 0x0C, 0x06, 0x0E, 0x03}, 7)},
        LoginFrameCase{"OneCharacterPassword", "1", 0, "", 0,
                       cashierFrame(0xE0, "1   ", "Ivanova   ", {0, 0, 0, 0, 0}, 7)},
        LoginFrameCase{"SecondForm", "1234", 0, "", 1, cashierFrame(0xAE, "1234", "Ivanova   ", {0, 0, 0, 0, 0}, 7)},
        LoginFrameCase{"AnyOtherModeIsTheSecondForm", "1234", 0, "", 9,
                       cashierFrame(0xAE, "1234", "Ivanova   ", {0, 0, 0, 0, 0}, 7)},
        // Each pair is read like a C integer: blanks, a sign, digits up to
        // the first other character.
        LoginFrameCase{"PairsReadLikeIntegers", "1234", 0, " 5-1x95x+7", 0,
                       cashierFrame(0xE0, "1234", "Ivanova   ", {0x00, 0xFF, 0x00, 0x05, 0x07}, 7)},
        LoginFrameCase{"BlanksAndSignsInAClockThatIsSet", "1234", 1, " 5+1 0 9-0", 0,
                       cashierFrame(0xE0, "1234", "Ivanova   ", {0x05, 0x01, 0x00, 0x09, 0x00}, 7)}),
    zelmtest::byName);

// Arguments ZELM_login must refuse with the expected code before writing anything to the line.
struct CheckCase {
    const char *name;
    const char *admin, *password, *cashier;
    unsigned changeDate;
    const char *datetime;
    unsigned expected;
};

void PrintTo(const CheckCase &c, std::ostream *os) { *os << c.name; }

class LoginChecks : public Cashiers, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(LoginChecks, RefusedBeforeAnythingIsSent) {
    const CheckCase &c = GetParam();
    // The code is always 1 and the mode is always 0, so only the checked arguments differ between
    // cases.
    EXPECT_EQ(ZELM_login(c.admin, c.password, c.cashier, 1, c.changeDate, c.datetime, 0), c.expected);
    EXPECT_TRUE(sent().empty());
}

// An empty or null argument gives 245 and one that is too long gives 244. "EmptyWinsOverTooLong"
// pairs a five-character admin password with an empty name and still gets 245, so every emptiness
// check runs before any length check. When the clock is to be set, the date must be exactly ten
// characters: nine or eleven give 244.
INSTANTIATE_TEST_SUITE_P(Cases, LoginChecks,
                         ::testing::Values(CheckCase{"EmptyAdminPassword", "", "1", "A", 0, "", 245},
                                           CheckCase{"NullCashierPassword", "0000", nullptr, "A", 0, "", 245},
                                           CheckCase{"EmptyName", "0000", "1", "", 0, "", 245},
                                           CheckCase{"EmptyDateWhenSettingTheClock", "0000", "1", "A", 1, "", 245},
                                           CheckCase{"EmptyWinsOverTooLong", "00000", "1", "", 0, "", 245},
                                           CheckCase{"AdminPasswordTooLong", "00000", "1", "A", 0, "", 244},
                                           CheckCase{"CashierPasswordTooLong", "0000", "12345", "A", 0, "", 244},
                                           CheckCase{"NameTooLong", "0000", "1", "ABCDEFGHIJK", 0, "", 244},
                                           CheckCase{"NineCharacterDate", "0000", "1", "A", 1, "051206143", 244},
                                           CheckCase{"ElevenCharacterDate", "0000", "1", "A", 1, "05120614301", 244}),
                         zelmtest::byName);

// Runs without the emulator fixture. After ZELM_disconnect, login, changeKass and setAvtPassword
// return 201 even when every argument is empty, so for them the connection is tested first.
TEST(CashiersClosed, TheConnectionIsTestedFirst) {
    ZELM_disconnect();
    EXPECT_EQ(ZELM_login("", "", "", 0, 1, "", 0), 201);
    EXPECT_EQ(ZELM_changeKass("", "", "", 0), 201);
    EXPECT_EQ(ZELM_setAvtPassword(""), 201);
    EXPECT_EQ(ZELM_changeAdmPassword("", "1"), 245) << "the empty password is tested before the connection";
    EXPECT_EQ(ZELM_changeAdmPassword("1", "1"), 201);
}

// The register refuses the admin check with 135, so only that one frame goes out, with no status
// poll and no cashier frame. Its byte after the password is 0x01, where a password change sends
// 0x00.
TEST_F(Cashiers, AWrongAdminPasswordStopsBeforeTheCashierFrame) {
    EXPECT_EQ(ZELM_login("9999", "1", "Petrov", 2, 0, "", 0), 135);
    EXPECT_EQ(sent(), (std::vector<Bytes>{sealed({0xAF, '9', '9', '9', '9', 0x01})}));
    // configure hands the emulator's core to the lambda, and this test uses it only to read state:
    // no cashier may be registered.
    reg.emulator.configure([](emu::RegisterCore &core) { EXPECT_FALSE(core.cashier().has_value()); });
}

// changeDate 1 with "1503241015" sets the emulated clock to day 15, month 3, year 24, hour 10. The
// name is stored padded with blanks to 10 characters.
TEST_F(Cashiers, LoginRegistersTheCashierAndSetsTheClock) {
    ASSERT_EQ(ZELM_login("0000", "42", "Petrov", 3, 1, "1503241015", 0), 0);
    reg.emulator.configure([](emu::RegisterCore &core) {
        ASSERT_TRUE(core.cashier().has_value());
        EXPECT_EQ(core.cashier()->name, "Petrov    ");
        EXPECT_EQ(core.cashier()->code, 3);
        const emu::RegisterTime now = core.now();
        EXPECT_EQ(now.day, 15);
        EXPECT_EQ(now.month, 3);
        EXPECT_EQ(now.year, 24);
        EXPECT_EQ(now.hour, 10);
    });
}

TEST_F(Cashiers, ARefusedCashierFrameIsReported) {
    // "3102241000" passes the length check but names 31 February, so the register refuses the
    // cashier frame and login returns 136.
    EXPECT_EQ(ZELM_login("0000", "1", "A", 1, 1, "3102241000", 0), 136) << "31 February";
    EXPECT_EQ(sent().size(), 3u) << "check, poll, cashier frame";
}

// The change-cashier frame uses command 0xA3, a password padded to 4, a name padded to 10 and the
// code. It carries no clock bytes, unlike login's frame, and is framed by the same admin check and
// polls.
TEST_F(Cashiers, ChangeCashierFrames) {
    ASSERT_EQ(ZELM_changeKass("0000", "77", "Sidorova", 4), 0);
    Bytes change = {0xA3, '7', '7', ' ', ' ', 'S', 'i', 'd', 'o', 'r', 'o', 'v', 'a', ' ', ' ', 4};
    EXPECT_EQ(sent(), (std::vector<Bytes>{kAdminCheck, kStatusPoll, sealed(change), kStatusPoll}));
}

// An empty cashier password (245) is reported before the over-long name (244), and the name is
// checked before the admin password's length. None of these calls sends a frame. After that,
// status 0x87 (135) injected by the emulator makes the admin check fail, and only that check is
// sent.
TEST_F(Cashiers, ChangeCashierChecksInOrderAndStopsOnARefusedCheck) {
    EXPECT_EQ(ZELM_changeKass("0000", "", "12345678901", 1), 245);
    EXPECT_EQ(ZELM_changeKass("0000", "1", "12345678901", 1), 244);
    EXPECT_EQ(ZELM_changeKass("00000", "1", "A", 1), 244);
    EXPECT_TRUE(sent().empty());
    reg.emulator.inject(Fault::replaceStatus(0x87));
    EXPECT_EQ(ZELM_changeKass("0000", "1", "A", 1), 135);
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(Cashiers, AuthorizationPassword) {
    // The authorization password goes out in a 0x61 frame, padded with blanks to four bytes,
    // followed by one status poll.
    ASSERT_EQ(ZELM_setAvtPassword("12"), 0);
    EXPECT_EQ(sent(), (std::vector<Bytes>{sealed({0x61, '1', '2', ' ', ' '}), kStatusPoll}));
    EXPECT_EQ(ZELM_setAvtPassword("12345"), 244);
    EXPECT_EQ(ZELM_setAvtPassword(""), 245);
    // The refused calls after it send nothing, so the count stays at the two frames of the first
    // call.
    EXPECT_EQ(sent().size(), 2u);
}

// A password change is sent as 0xAF, the old password, 0x00, and only the first four characters of
// the new password. That is 10 bytes before sealing and 12 after.
TEST_F(Cashiers, AdminPasswordChangeCutsLongPasswordsToFour) {
    ASSERT_EQ(ZELM_changeAdmPassword("0000", "abcdef"), 0);
    EXPECT_EQ(sent().front(), sealed({0xAF, '0', '0', '0', '0', 0x00, 'a', 'b', 'c', 'd'}));
    EXPECT_EQ(sent().front().size(), 12u);
    // The emulator keeps the new password, so "0000" is now refused with 135 and "abcd" opens.
    EXPECT_EQ(ZELM_login("0000", "1", "A", 1, 0, "", 0), 135) << "the old password no longer opens";
    EXPECT_EQ(ZELM_login("abcd", "1", "A", 1, 0, "", 0), 0);
    EXPECT_EQ(ZELM_changeAdmPassword("0000", ""), 245);
    EXPECT_EQ(ZELM_changeAdmPassword("zz", "1"), 135);
}

} // namespace
