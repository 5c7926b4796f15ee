// SPDX-License-Identifier: MIT
// Who works on the emulated register: the administrator's password and the
// single protected command its check lets through, cashiers logging in and
// handing over, the authorization password, and the tables an administrator
// writes, read back from working memory as a host would. Addresses are
// literals on purpose, so that a wrong constant in the memory map shows.
#include "code_page.h"
#include "register_core.h"
#include "register_images.h"

#include "support/case_names.h"
#include "support/command_codes.h"
#include "support/frames.h"
#include "support/requests.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace emu {
// Google Test finds this printer by argument-dependent lookup, which is why it sits in namespace
// emu beside Cashier. The code is widened to int so that a small code such as 5 prints as a number
// and not as a control character.
void PrintTo(const Cashier &c, std::ostream *out) {
    *out << "cashier " << int(c.code) << " \"" << c.name << "\" password \"" << c.password << '"';
}
} // namespace emu

using emu::Cashier;

namespace {

using namespace zelmtest;

using namespace zelmtest::command;

// Pads with spaces or cuts to exactly width bytes. For example, field("Shop", 30) gives "Shop"
// followed by 26 spaces, and a text longer than width loses its tail.
std::string field(std::string_view text, std::size_t width) {
    std::string out(text);
    out.resize(width, ' ');
    return out;
}

// --- Requests as a host builds them ------------------------------------------

using Time = zelmtest::LogInTime;
// The fields are day, month, year, hour and minute, in the order the calendar test names print
// them. With day 0 a log-in leaves the clock as it was, so the other four values are never
// applied.
constexpr Time kLeaveClock = {0, 7, 25, 14, 45};

// The data is the 4-byte password, the 10-byte name and the code byte, 15 bytes in all. The
// malformed cashier frames cut and extend exactly this length.
Bytes changeCashier(const Cashier &c) {
    return request(kChangeCashier, concat(bytesOf(c.password + c.name), {c.code}));
}

// The data is the number, the name padded to 19 bytes and the type, 21 bytes in all. The length
// refusals in the table cases send 20 and 22 bytes.
Bytes writeOperation(std::uint8_t number, std::string_view name, std::uint8_t type) {
    return request(kOperation, concat(concat({number}, bytesOf(field(name, 19))), {type}));
}

// The data is the number, the rate and the name padded to 18 bytes, 20 bytes in all.
Bytes writeTax(std::uint8_t number, std::uint8_t rate, std::string_view name) {
    return request(kTax, concat({number, rate}, bytesOf(field(name, 18))));
}

using NameLines = std::array<std::string, 4>;

// The four lines are padded to 30 bytes each, making 120, and the authorization password follows.
// With a 4-byte password the data is 124 bytes, whereas 120 and 125 bytes are refused with 0x94.
Bytes writeEnterpriseName(const NameLines &lines, std::string_view password) {
    std::string data;
    for (const std::string &line : lines) data += field(line, 30);
    return request(kEnterpriseName, bytesOf(data + std::string(password)));
}

// Both names are exactly 10 bytes: Ivanov is padded by hand, and Petrov's six code-page bytes are
// padded by field. setCashier throws on any other name or password width.
const Cashier kIvanov{"1234", "Ivanov    ", 5};
const Cashier kPetrov{"5678", field(emu::cp866("Петров"), 10), 7};

// A register as the tests find it, and the way a host sends a protected
// command: the administrator's check first.
class StaffedRegister : public ::testing::Test {
protected:
    // The check is sent through handle like any request. A failed check is reported here rather
    // than aborting, so the protected command's own answer is still returned for the caller to
    // compare.
    Bytes asAdmin(const Bytes &protectedRequest) {
        EXPECT_EQ(core.handle(checkAdmin("0000")), ok()) << "the administrator's check";
        return core.handle(protectedRequest);
    }

    // Reads through the line, as a host does.
    Bytes working(std::uint16_t address, std::uint8_t count) {
        // The arguments go as count first, then address. A sound answer has one byte before the
        // data and two after it. A wrong size yields an empty vector, so that the caller's
        // comparison fails instead of slicing out of range.
        const Bytes answer = core.handle(readWorking(count, address));
        EXPECT_EQ(answer.size(), count + 3u);
        return answer.size() == count + 3u ? slice(answer, 1, count) : Bytes{};
    }

    // The whole framed answer is returned, so callers compare it with ok() around the expected
    // five clock bytes.
    Bytes clock() { return core.handle(request(kReadClock)); }

    // Google Test builds a new fixture for each test, so every test starts with the factory
    // passwords and nobody at work.
    emu::RegisterCore core;
};

// --- The administrator's password --------------------------------------------

TEST_F(StaffedRegister, ANewRegisterHasTheFactoryPasswordsAndNobodyAtWork) {
    EXPECT_EQ(core.adminPassword(), "0000");
    EXPECT_EQ(core.authorizationPassword(), "0000");
    EXPECT_EQ(core.cashier(), std::nullopt);
    EXPECT_FALSE(core.isCashierPassword("0000")) << "nobody's password while nobody works";
    EXPECT_EQ(core.handle(checkAdmin("0000")), ok());
    // Any password other than the stored one is refused with 0x87, and the register stays unarmed.
    EXPECT_EQ(core.handle(checkAdmin("1234")), refused(0x87));
}

TEST_F(StaffedRegister, AChangedPasswordIsTheOnlyOneTheCheckTakes) {
    EXPECT_EQ(core.handle(changeAdmin("1111", "4321")), refused(0x87)) << "wrong old password";
    EXPECT_EQ(core.adminPassword(), "0000");

    EXPECT_EQ(core.handle(changeAdmin("0000", "4321")), ok());
    EXPECT_EQ(core.adminPassword(), "4321");
    EXPECT_EQ(core.handle(checkAdmin("0000")), refused(0x87));
    EXPECT_EQ(core.handle(checkAdmin("4321")), ok());
    // The check with the new password just before this log-in is what lets the log-in through.
    EXPECT_EQ(core.handle(logIn(kLogIn, kIvanov, kLeaveClock)), ok()) << "the new password arms the register";

    EXPECT_EQ(core.handle(changeAdmin("0000", "9999")), refused(0x87)) << "the old one no longer changes it";
    EXPECT_EQ(core.adminPassword(), "4321");
}

TEST_F(StaffedRegister, PasswordsAreComparedAsTheBytesTheyAre) {
    const std::string spaced{"12  "};
    // The literal is split so that the 9 is not read as part of the \xFF escape. The explicit
    // length 4 keeps the leading NUL, which would otherwise end the string.
    const std::string binary{"\x00\xA0\xFF"
                             "9",
                             4};
    ASSERT_EQ(core.handle(changeAdmin("0000", spaced)), ok());
    // Two spaces and two NULs are different bytes, so the check fails even though both look like
    // padding.
    EXPECT_EQ(core.handle(checkAdmin(std::string{"12\0\0", 4})), refused(0x87)) << "padding is part of it";
    EXPECT_EQ(core.handle(checkAdmin(spaced)), ok());

    ASSERT_EQ(core.handle(changeAdmin(spaced, binary)), ok());
    EXPECT_EQ(core.adminPassword(), binary);
    EXPECT_EQ(core.handle(checkAdmin(std::string{"\x00\xA0\xFF"
                                                 "8",
                                                 4})),
              refused(0x87));
    EXPECT_EQ(core.handle(checkAdmin(binary)), ok());
}

struct Malformed {
    const char *name;
    Bytes data;
};

void PrintTo(const Malformed &m, std::ostream *out) { *out << m.name; }

// The data after the command byte is the password and a mark byte, 0x01 for a check or 0x00 for a
// change, followed by the new password only for a change. A check therefore has 5 bytes and a
// change 9; each case breaks either the mark or that length.
const Malformed kMalformedAdminFrames[] = {
    {"NoData", {}},
    {"PasswordAlone", bytesOf("0000")},
    {"CheckWithAnotherMark", concat(bytesOf("0000"), {0x02})},
    {"CheckMarkedAsChange", concat(bytesOf("0000"), {0x00})},
    {"CheckWithAByteTooMany", concat(bytesOf("0000"), {0x01, 0x00})},
    {"ChangeMarkedAsCheck", concat(concat(bytesOf("0000"), {0x01}), bytesOf("4321"))},
    {"ChangeCutShort", concat(concat(bytesOf("0000"), {0x00}), bytesOf("432"))},
    {"ChangeWithAByteTooMany", concat(concat(bytesOf("0000"), {0x00}), bytesOf("43210"))},
};

class MalformedAdminFrame : public StaffedRegister, public ::testing::WithParamInterface<Malformed> {};

// Each frame holds the right password, so a form misread shows as a
// change made or a register armed.
TEST_P(MalformedAdminFrame, IsRefusedAndNeitherChangesNorArms) {
    // The request is built from the raw data, bypassing checkAdmin and changeAdmin, so the bad
    // form reaches the register as written.
    EXPECT_EQ(core.handle(request(kAdminPassword, GetParam().data)), refused(0x94));
    EXPECT_EQ(core.adminPassword(), "0000");
    // A log-in is accepted right after a good check, so 0x94 here proves the malformed frame did
    // not arm the register.
    EXPECT_EQ(core.handle(logIn(kLogIn, kIvanov, kLeaveClock)), refused(0x94));
    EXPECT_EQ(core.cashier(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(AdminPassword, MalformedAdminFrame, ::testing::ValuesIn(kMalformedAdminFrames),
                         zelmtest::byName);

// --- Arming -------------------------------------------------------------------

struct Named {
    const char *name;
    Bytes request;
};

// Prints only the case name, so failure messages do not dump the request bytes.
void PrintTo(const Named &n, std::ostream *out) { *out << n.name; }

// Every protected command, each with data it would carry out.
const Named kProtectedRequests[] = {
    {"LogIn", logIn(kLogIn, kIvanov, kLeaveClock)},
    {"LogInSecondForm", logIn(kLogInSecondForm, kIvanov, kLeaveClock)},
    {"ChangeCashier", changeCashier(kIvanov)},
    {"Operation", writeOperation(3, "Refund", 4)},
    {"Tax", writeTax(2, 10, "VAT 10")},
    {"EnterpriseName", writeEnterpriseName({"Shop", "", "", ""}, "0000")},
};

class ProtectedCommand : public StaffedRegister, public ::testing::WithParamInterface<Named> {};

// The whole 64 KiB of working memory is snapshotted before and compared after, which catches a
// stray write anywhere, not only in the command's own table.
TEST_P(ProtectedCommand, IsRefusedWithoutTheCheckAndChangesNothing) {
    const Bytes memory = core.workingMemory().read(0, 0x10000);
    EXPECT_EQ(core.handle(GetParam().request), refused(0x94));
    EXPECT_EQ(core.cashier(), std::nullopt);
    EXPECT_EQ(core.workingMemory().read(0, 0x10000), memory);
}

TEST_P(ProtectedCommand, IsCarriedOutRightAfterTheCheck) { EXPECT_EQ(asAdmin(GetParam().request), ok()); }

// The first check arms the register and the failed second one disarms it. Arming therefore follows
// the latest check, not any earlier success.
TEST_P(ProtectedCommand, IsRefusedAfterAFailedCheckEvenIfTheRegisterWasArmed) {
    ASSERT_EQ(core.handle(checkAdmin("0000")), ok());
    EXPECT_EQ(core.handle(checkAdmin("0001")), refused(0x87));
    EXPECT_EQ(core.handle(GetParam().request), refused(0x94));
}

// The same request sent twice: the check is spent by the first and does not carry over to the
// second.
TEST_P(ProtectedCommand, TheCheckServesOneCommandOnly) {
    ASSERT_EQ(asAdmin(GetParam().request), ok());
    EXPECT_EQ(core.handle(GetParam().request), refused(0x94));
}

INSTANTIATE_TEST_SUITE_P(Staff, ProtectedCommand, ::testing::ValuesIn(kProtectedRequests), zelmtest::byName);

// Status polls and repeats neither spend nor clear the arming. The idle status answer carries four
// zero bytes.
TEST_F(StaffedRegister, PollsAndRepeatsBetweenTheCheckAndTheCommandKeepTheArming) {
    ASSERT_EQ(core.handle(checkAdmin("0000")), ok());
    const Bytes idle = ok({0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(core.handle(request(kStatus)), idle);
    EXPECT_EQ(core.handle(request(kRepeat)), idle);
    EXPECT_EQ(core.handle(request(kStatus)), idle);
    EXPECT_EQ(core.handle(request(kRepeat)), idle);
    EXPECT_EQ(core.handle(logIn(kLogIn, kIvanov, kLeaveClock)), ok());
    EXPECT_EQ(core.cashier(), kIvanov);
}

// A repeat here returns the check's own ok, and the tax write after it is still accepted.
TEST_F(StaffedRegister, ARepeatRightAfterTheCheckRepeatsItsAnswerAndKeepsTheArming) {
    ASSERT_EQ(core.handle(checkAdmin("0000")), ok());
    EXPECT_EQ(core.handle(request(kRepeat)), ok());
    EXPECT_EQ(core.handle(writeTax(1, 20, "VAT 20")), ok());
}

// Flipping one bit of the final byte damages the frame. The register answers 0x80 and keeps the
// arming, so the host's resend of the intact request is accepted.
TEST_F(StaffedRegister, ADamagedRequestLeavesTheArmingForItsResend) {
    ASSERT_EQ(core.handle(checkAdmin("0000")), ok());
    Bytes damaged = logIn(kLogIn, kIvanov, kLeaveClock);
    damaged.back() ^= 0x01;
    EXPECT_EQ(core.handle(damaged), refused(0x80));
    EXPECT_EQ(core.handle(logIn(kLogIn, kIvanov, kLeaveClock)), ok());
}

// Commands between the check and a protected command, each of which uses
// the check up: done or refused, protected or not, known or not.
const Named kArmingSpenders[] = {
    {"ReadClock", request(kReadClock)},
    {"Firmware", request(kFirmware)},
    {"ReadWorking", readWorking(2, 0x0FFE)},
    {"RefusedRead", readWorking(0, 0x0FFE)},
    {"SetClock", request(kSetClock, {1, 2, 24, 10, 0})},
    {"Print", request(kPrintBuffer, bytesOf("x\n"))},
    {"AuthorizationPassword", request(kAuthorization, bytesOf("0000"))},
    {"AdminPasswordChange", changeAdmin("0000", "0000")},
    {"MalformedAdminFrame", request(kAdminPassword, bytesOf("0000"))},
    {"UnknownCommand", request(0x01)},
    {"ProtectedCommandDone", writeTax(1, 20, "VAT 20")},
    {"ProtectedCommandRefused", writeTax(9, 20, "VAT 20")},
    {"ProtectedCommandMalformed", request(kOperation, {1})},
    {"ShiftReportNotYetMade", request(kChangeCashier, {0x00})},
};

class ArmingSpender : public StaffedRegister, public ::testing::WithParamInterface<Named> {};

TEST_P(ArmingSpender, LeavesTheNextProtectedCommandRefused) {
    ASSERT_EQ(core.handle(checkAdmin("0000")), ok());
    // The answer is ignored because some spenders are meant to be refused. Only the effect on the
    // arming is tested.
    core.handle(GetParam().request);
    core.handle(request(kStatus)); // polls pass on no arming that is not there
    EXPECT_EQ(core.handle(logIn(kLogIn, kIvanov, kLeaveClock)), refused(0x94));
    EXPECT_EQ(core.cashier(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Staff, ArmingSpender, ::testing::ValuesIn(kArmingSpenders), zelmtest::byName);

// --- Cashiers -----------------------------------------------------------------

TEST_F(StaffedRegister, ALogInWithDayZeroRegistersTheCashierAndLeavesTheClock) {
    // The clock is set to a known time, 08:30 on 10.05.24, before the log-in, so any change the
    // log-in makes would show.
    ASSERT_EQ(core.handle(request(kSetClock, {10, 5, 24, 8, 30})), ok());
    EXPECT_EQ(asAdmin(logIn(kLogIn, kIvanov, kLeaveClock)), ok());
    EXPECT_EQ(core.cashier(), kIvanov);
    EXPECT_EQ(clock(), ok({10, 5, 24, 8, 30})) << "month, year, hour and minute ignored with day 0";
}

// Passwords are compared over all four bytes, so a prefix or an extra trailing space does not
// match.
TEST_F(StaffedRegister, TheWorkingCashiersPasswordIsKnownAsSuch) {
    ASSERT_EQ(asAdmin(logIn(kLogIn, kIvanov, kLeaveClock)), ok());
    EXPECT_TRUE(core.isCashierPassword("1234"));
    EXPECT_FALSE(core.isCashierPassword("0000")) << "the administrator's is not a cashier's";
    EXPECT_FALSE(core.isCashierPassword("123"));
    EXPECT_FALSE(core.isCashierPassword("1234 "));
}

TEST_F(StaffedRegister, ALogInReplacesTheCashierAtWorkAndKeepsTheNameAsSent) {
    ASSERT_EQ(asAdmin(logIn(kLogIn, kIvanov, kLeaveClock)), ok());
    EXPECT_EQ(asAdmin(logIn(kLogIn, kPetrov, kLeaveClock)), ok());
    EXPECT_EQ(core.cashier(), kPetrov) << "the name's code-page bytes and padding unchanged";
    // Only the cashier now at work has a recognised password, so Ivanov's no longer counts.
    EXPECT_FALSE(core.isCashierPassword(kIvanov.password));
}

// Parameterised by the command byte, so both log-in forms pass the same test.
class LogInForm : public StaffedRegister, public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(LogInForm, WithADaySetsTheClockAndRegistersTheCashier) {
    // 29 February is accepted because year 24 is a leap year. The same day in year 23 is among the
    // refused times below.
    EXPECT_EQ(asAdmin(logIn(GetParam(), kPetrov, {29, 2, 24, 23, 59})), ok());
    EXPECT_EQ(core.cashier(), kPetrov);
    EXPECT_EQ(clock(), ok({29, 2, 24, 23, 59}));
}

INSTANTIATE_TEST_SUITE_P(Cashier, LogInForm, ::testing::Values(kLogIn, kLogInSecondForm),
                         [](const auto &info) { return info.param == kLogIn ? "E0" : "AE"; });

class ImpossibleLogInTime : public StaffedRegister, public ::testing::WithParamInterface<Time> {};

// The second half repeats the refusal with a cashier at work, through the other form, to show that
// a refused log-in neither clears the cashier nor touches the clock.
TEST_P(ImpossibleLogInTime, IsRefusedWith136RegistersNobodyAndLeavesTheClock) {
    ASSERT_EQ(core.handle(request(kSetClock, {10, 5, 24, 8, 30})), ok());
    EXPECT_EQ(asAdmin(logIn(kLogIn, kIvanov, GetParam())), refused(0x88));
    EXPECT_EQ(core.cashier(), std::nullopt);

    ASSERT_EQ(asAdmin(logIn(kLogIn, kPetrov, kLeaveClock)), ok());
    EXPECT_EQ(asAdmin(logIn(kLogInSecondForm, kIvanov, GetParam())), refused(0x88));
    EXPECT_EQ(core.cashier(), kPetrov) << "the cashier at work stays";
    EXPECT_EQ(clock(), ok({10, 5, 24, 8, 30}));
}

// The cases are 29 Feb in non-leap year 23, 31 April, day 32, month 0, month 13, year 100, hour 24
// and minute 60. Each breaks one field, with the rest valid.
INSTANTIATE_TEST_SUITE_P(Calendar, ImpossibleLogInTime,
                         ::testing::Values(Time{29, 2, 23, 12, 0}, Time{31, 4, 24, 12, 0}, Time{32, 1, 24, 12, 0},
                                           Time{15, 0, 24, 12, 0}, Time{15, 13, 24, 12, 0}, Time{15, 6, 100, 12, 0},
                                           Time{15, 6, 24, 24, 0}, Time{15, 6, 24, 12, 60}),
                         [](const auto &info) {
                             const Time &t = info.param;
                             // Builds names such as D29M2Y23H12Min0, letters and digits only, as
                             // parameterised test names require.
                             return "D" + std::to_string(t[0]) + "M" + std::to_string(t[1]) + "Y" +
                                    std::to_string(t[2]) + "H" + std::to_string(t[3]) + "Min" + std::to_string(t[4]);
                         });

// A change of cashier hands over the password along with the name and carries no time, so the
// clock set at the start stays.
TEST_F(StaffedRegister, AChangeOfCashierHandsOverWithoutTouchingTheClock) {
    ASSERT_EQ(core.handle(request(kSetClock, {10, 5, 24, 8, 30})), ok());
    ASSERT_EQ(asAdmin(logIn(kLogIn, kIvanov, kLeaveClock)), ok());
    EXPECT_EQ(asAdmin(changeCashier(kPetrov)), ok());
    EXPECT_EQ(core.cashier(), kPetrov);
    EXPECT_TRUE(core.isCashierPassword("5678"));
    EXPECT_FALSE(core.isCashierPassword("1234"));
    EXPECT_EQ(clock(), ok({10, 5, 24, 8, 30}));
}

TEST_F(StaffedRegister, AChangeOfCashierWithNobodyAtWorkStartsTheNewOne) {
    // A change with nobody at work is accepted and simply registers the new cashier.
    EXPECT_EQ(asAdmin(changeCashier(kIvanov)), ok());
    EXPECT_EQ(core.cashier(), kIvanov);
}

// The one-byte form of the command is the readings report, not a change of
// cashier: without an open shift it is refused and the cashier stays.
TEST_F(StaffedRegister, TheReadingsFormLeavesTheCashierAlone) {
    ASSERT_EQ(asAdmin(logIn(kLogIn, kIvanov, kLeaveClock)), ok());
    EXPECT_EQ(asAdmin(request(kChangeCashier, {0x00})), refused(0x94));
    EXPECT_EQ(core.cashier(), kIvanov);
}

// These setters bypass the protocol and its arming. They accept only a 4-byte password and a
// 10-byte name, throw std::invalid_argument otherwise, keep the previous value on a throw, and
// setCashier(nullopt) clears the cashier.
TEST(StaffSetters, RefuseFieldsNotOfTheirWidth) {
    emu::RegisterCore core;
    core.setAdminPassword("9876");
    EXPECT_EQ(core.adminPassword(), "9876");
    EXPECT_THROW(core.setAdminPassword("987"), std::invalid_argument);
    EXPECT_THROW(core.setAdminPassword("98765"), std::invalid_argument);
    EXPECT_EQ(core.adminPassword(), "9876");

    core.setCashier(kIvanov);
    EXPECT_EQ(core.cashier(), kIvanov);
    EXPECT_THROW(core.setCashier(Cashier{"123", "Ivanov    ", 1}), std::invalid_argument);
    EXPECT_THROW(core.setCashier(Cashier{"1234", "Ivanov", 1}), std::invalid_argument);
    EXPECT_EQ(core.cashier(), kIvanov);
    core.setCashier(std::nullopt);
    EXPECT_EQ(core.cashier(), std::nullopt);
}

// --- The authorization password -------------------------------------------------

TEST_F(StaffedRegister, TheAuthorizationPasswordIsSetWithoutTheCheckAndGuardsTheName) {
    // The authorization password is sent without asAdmin, so it is accepted unarmed.
    EXPECT_EQ(core.handle(request(kAuthorization, bytesOf("9876"))), ok());
    EXPECT_EQ(core.authorizationPassword(), "9876");
    EXPECT_EQ(core.adminPassword(), "0000") << "a password of its own";

    // The enterprise name carries the authorization password, not the administrator's. The stale
    // "0000" is therefore refused with 0x87 even though the check before it passed.
    EXPECT_EQ(asAdmin(writeEnterpriseName({"Shop", "", "", ""}, "0000")), refused(0x87));
    // A new register holds zeros at the name's 120 bytes from 0x0280, so any write would show.
    EXPECT_EQ(working(0x0280, 120), Bytes(120, 0x00)) << "nothing written";
    EXPECT_EQ(asAdmin(writeEnterpriseName({"Shop", "", "", ""}, "9876")), ok());
    EXPECT_EQ(slice(working(0x0280, 30), 0, 4), bytesOf("Shop"));
}

// --- Tables ---------------------------------------------------------------------

struct OperationCase {
    std::uint8_t number, type;
    std::uint16_t address;
};

class OperationWrite : public StaffedRegister, public ::testing::WithParamInterface<OperationCase> {};

// An entry is 22 bytes, at 0x0400 + 22 × number: the name in bytes 0–18, the type in byte 19, and
// two more bytes that frameIsSound checks over the whole entry. For example, number 17 lands at
// 0x0400 + 374 = 0x0576.
TEST_P(OperationWrite, LandsInItsEntryWithASoundCrc) {
    const OperationCase c = GetParam();
    const std::string name = field(emu::cp866("Возврат"), 19);
    EXPECT_EQ(asAdmin(writeOperation(c.number, name, c.type)), ok());
    const Bytes entry = working(c.address, 22);
    EXPECT_EQ(slice(entry, 0, 19), bytesOf(name));
    EXPECT_EQ(entry[19], c.type);
    EXPECT_TRUE(emu::frameIsSound(entry));
    // Zeros are expected around the entry because a new register holds zeros there, so an overrun
    // in either direction would show.
    EXPECT_EQ(working(c.address - 22, 22), Bytes(22, 0x00)) << "the entry before untouched";
    EXPECT_EQ(working(c.address + 22, 22), Bytes(22, 0x00)) << "the entry after untouched";
}

INSTANTIATE_TEST_SUITE_P(Tables, OperationWrite,
                         ::testing::Values(OperationCase{0, 0, 0x0400}, OperationCase{1, 1, 0x0416},
                                           OperationCase{17, 3, 0x0576}, OperationCase{40, 4, 0x0770}),
                         [](const auto &info) { return "Operation" + std::to_string(info.param.number); });

struct TaxCase {
    std::uint8_t number, rate;
    std::uint16_t address;
};

class TaxWrite : public StaffedRegister, public ::testing::WithParamInterface<TaxCase> {};

// Tax slots are 32 bytes at 0x0300 + 32 × (number − 1); tax 8, for example, lands at 0x03E0. The
// entry is the rate, the 18-byte name and two more bytes checked by frameIsSound, and the
// remaining 11 bytes of the slot stay zero.
TEST_P(TaxWrite, LandsInItsEntryWithASoundCrc) {
    const TaxCase c = GetParam();
    const std::string name = field(emu::cp866("НДС"), 18);
    EXPECT_EQ(asAdmin(writeTax(c.number, c.rate, name)), ok());
    const Bytes entry = working(c.address, 21);
    EXPECT_EQ(entry[0], c.rate);
    EXPECT_EQ(slice(entry, 1, 18), bytesOf(name));
    EXPECT_TRUE(emu::frameIsSound(entry));
    EXPECT_EQ(working(c.address + 21, 11), Bytes(11, 0x00)) << "the rest of its 32 bytes untouched";
}

INSTANTIATE_TEST_SUITE_P(Tables, TaxWrite,
                         ::testing::Values(TaxCase{1, 0, 0x0300}, TaxCase{2, 10, 0x0320}, TaxCase{8, 254, 0x03E0}),
                         [](const auto &info) { return "Tax" + std::to_string(info.param.number); });

TEST_F(StaffedRegister, TheEnterpriseNameLandsLineByLineWithoutACrc) {
    // The fourth line is exactly 30 bytes, so it fills its field with no padding, and field leaves
    // it unchanged.
    const NameLines lines = {emu::cp866("ООО \"Ландыш\""), "", emu::cp866("ИНН 500100732259"), std::string(30, 'x')};
    EXPECT_EQ(asAdmin(writeEnterpriseName(lines, "0000")), ok());
    std::string expected;
    for (const std::string &line : lines) expected += field(line, 30);
    EXPECT_EQ(working(0x0280, 120), bytesOf(expected));
    // 0x0280 + 120 is 0x02F8. The two zero bytes there show that the name has no trailing check
    // bytes.
    EXPECT_EQ(working(0x0280 + 120, 2), Bytes(2, 0x00)) << "nothing after the fourth line";
}

TEST_F(StaffedRegister, ATableWriteReplacesTheEntryOfAFiscalisedRegister) {
    // The image keeps the factory passwords, so the usual "0000" check still arms the register.
    // The write to entry 1 at 0x0416 replaces what the image held there.
    emu::makeFiscalised(core);
    EXPECT_EQ(asAdmin(writeOperation(1, "Sale", 1)), ok()) << "the image keeps the factory passwords";
    const Bytes entry = working(0x0416, 22);
    EXPECT_EQ(slice(entry, 0, 20), concat(bytesOf(field("Sale", 19)), {1}));
    EXPECT_TRUE(emu::frameIsSound(entry));
}

// The image's authorization password is "0000", as the successful write below shows. The wrong one
// leaves the image's name byte for byte.
TEST_F(StaffedRegister, AWrongAuthorizationPasswordKeepsTheFiscalisedName) {
    emu::makeFiscalised(core);
    const Bytes name = working(0x0280, 120);
    EXPECT_EQ(asAdmin(writeEnterpriseName({"Other", "", "", ""}, "0001")), refused(0x87));
    EXPECT_EQ(working(0x0280, 120), name);
    EXPECT_EQ(asAdmin(writeEnterpriseName({"Other", "", "", ""}, "0000")), ok());
    EXPECT_EQ(working(0x0280, 5), bytesOf("Other"));
}

// Content errors are refused with 0xA1 and wrong lengths with 0x94. The cases show operation
// numbers 0–40, types up to 4, type 0 tied to operation 0 (and operation 0 only to type 0), tax
// numbers 1–8, and rate 255 refused while 254 is accepted.
const zelmtest::Refusal kTableRefusals[] = {
    {"OperationNumber41", writeOperation(41, "x", 1), 0xA1},
    {"OperationNumber255", writeOperation(255, "x", 1), 0xA1},
    {"OperationType5", writeOperation(1, "x", 5), 0xA1},
    {"OperationType255", writeOperation(1, "x", 255), 0xA1},
    {"Operation0OfType1", writeOperation(0, "x", 1), 0xA1},
    {"Operation1OfType0", writeOperation(1, "x", 0), 0xA1},
    {"Operation40OfType0", writeOperation(40, "x", 0), 0xA1},
    {"TaxNumber0", writeTax(0, 10, "x"), 0xA1},
    {"TaxNumber9", writeTax(9, 10, "x"), 0xA1},
    {"TaxRate255", writeTax(1, 255, "x"), 0xA1},
    {"OperationCutShort", request(kOperation, concat({1}, bytesOf(field("x", 18)))), 0x94},
    {"OperationByteTooMany", request(kOperation, concat(concat({1}, bytesOf(field("x", 19))), {1, 0})), 0x94},
    {"TaxCutShort", request(kTax, concat({1, 10}, bytesOf(field("x", 17)))), 0x94},
    {"TaxByteTooMany", request(kTax, concat({1, 10}, bytesOf(field("x", 19)))), 0x94},
    {"EnterpriseNameWithoutPassword", request(kEnterpriseName, bytesOf(std::string(120, 'x'))), 0x94},
    {"EnterpriseNameByteTooMany", request(kEnterpriseName, bytesOf(std::string(120, 'x') + "00000")), 0x94},
};

class RefusedTableWrite : public StaffedRegister, public ::testing::WithParamInterface<zelmtest::Refusal> {};

TEST_P(RefusedTableWrite, WritesNothing) {
    const Bytes memory = core.workingMemory().read(0, 0x10000);
    // Each request is sent armed, so the refusal comes from its content or length and not from a
    // missing check.
    EXPECT_EQ(asAdmin(GetParam().request), refused(GetParam().status));
    EXPECT_EQ(core.workingMemory().read(0, 0x10000), memory);
}

INSTANTIATE_TEST_SUITE_P(Tables, RefusedTableWrite, ::testing::ValuesIn(kTableRefusals), zelmtest::byName);

// Cashier frames of the wrong length, each sent armed, so that only the
// length can be what refuses it.
const Named kMalformedCashierFrames[] = {
    {"LogInCutShort", request(kLogIn, slice(logIn(kLogIn, kIvanov, kLeaveClock), 1, 19))},
    {"LogInByteTooMany", request(kLogIn, concat(slice(logIn(kLogIn, kIvanov, kLeaveClock), 1, 20), {0}))},
    {"LogInInTheChangesLayout", request(kLogIn, slice(changeCashier(kIvanov), 1, 15))},
    {"LogInEmpty", request(kLogIn)},
    {"LogInSecondFormCutShort", request(kLogInSecondForm, slice(logIn(kLogIn, kIvanov, kLeaveClock), 1, 19))},
    {"LogInSecondFormInTheChangesLayout", request(kLogInSecondForm, slice(changeCashier(kIvanov), 1, 15))},
    {"ChangeCutShort", request(kChangeCashier, slice(changeCashier(kIvanov), 1, 14))},
    {"ChangeByteTooMany", request(kChangeCashier, concat(slice(changeCashier(kIvanov), 1, 15), {0}))},
    {"ChangeInTheLogInsLayout", request(kChangeCashier, slice(logIn(kLogIn, kIvanov, kLeaveClock), 1, 20))},
    {"ChangeEmpty", request(kChangeCashier)},
};

class MalformedCashierFrame : public StaffedRegister, public ::testing::WithParamInterface<Named> {};

// The log-in data is 20 bytes: the 4-byte password, the 10-byte name, the code and the 5 time
// bytes. A change is 15 bytes. Setting the clock first shows that a cut-short log-in did not apply
// a time either.
TEST_P(MalformedCashierFrame, IsRefusedAndRegistersNobody) {
    ASSERT_EQ(core.handle(request(kSetClock, {10, 5, 24, 8, 30})), ok());
    EXPECT_EQ(asAdmin(GetParam().request), refused(0x94));
    EXPECT_EQ(core.cashier(), std::nullopt);
    EXPECT_EQ(clock(), ok({10, 5, 24, 8, 30}));
}

INSTANTIATE_TEST_SUITE_P(Cashier, MalformedCashierFrame, ::testing::ValuesIn(kMalformedCashierFrames),
                         zelmtest::byName);

TEST_F(StaffedRegister, AnAuthorizationPasswordOfAnotherLengthIsRefused) {
    // The empty, 3-byte and 5-byte passwords are each refused with 0x94, and the factory "0000"
    // stays after every attempt.
    for (const char *password : {"", "987", "98765"}) {
        EXPECT_EQ(core.handle(request(kAuthorization, bytesOf(password))), refused(0x94)) << '"' << password << '"';
        EXPECT_EQ(core.authorizationPassword(), "0000");
    }
}

} // namespace
