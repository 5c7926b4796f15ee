// SPDX-License-Identifier: MIT
// The commands that say who works on the register: the administrator's
// password, the cashiers' log-in and hand-over, the authorization password.
#include "register_core.h"
#include "request_fields.h"

namespace emu {
namespace {

constexpr std::uint8_t kCheckMark = 0x01;
constexpr std::uint8_t kChangeMark = 0x00;
constexpr std::size_t kCheckLength = kPasswordLength + 1;
constexpr std::size_t kChangeLength = 2 * kPasswordLength + 1;

constexpr std::size_t kTimeOffset = kPasswordLength + kCashierNameLength;
constexpr std::size_t kLogInLength = kTimeOffset + 5 + 1;
constexpr std::size_t kCashierLength = kPasswordLength + kCashierNameLength + 1;

Cashier cashierField(const Bytes &data, std::uint8_t code) {
    return {textField(data, 0, kPasswordLength), textField(data, kPasswordLength, kCashierNameLength), code};
}

} // namespace

// 0xAF: the administrator's password, in two forms told apart by length.
// Checked (password, 0x01), it arms the register for the next protected
// command, or disarms it when wrong. Changed (old password, 0x00, new
// password), it needs no arming: the old password is the proof.
Bytes RegisterCore::adminPasswordCommand(const Bytes &data) {
    if (data.size() == kCheckLength && data[kPasswordLength] == kCheckMark) {
        const bool right = staff_.checkAdmin(textField(data, 0, kPasswordLength));
        return answerFrame(right ? reply::Ok : reply::WrongPassword);
    }
    if (data.size() == kChangeLength && data[kPasswordLength] == kChangeMark) {
        const bool right = staff_.changeAdmin(textField(data, 0, kPasswordLength),
                                              textField(data, kPasswordLength + 1, kPasswordLength));
        return answerFrame(right ? reply::Ok : reply::WrongPassword);
    }
    return answerFrame(reply::ForbiddenCommand);
}

// 0xE0 and 0xAE: a cashier logs in with password, name, the date and time
// (a day of 0 leaves the clock as it is) and code, and is then the one at
// work. The register has the log-in under two codes; nothing this model
// keeps tells them apart, so both are this one handler.
Bytes RegisterCore::logIn(const Bytes &data) {
    if (data.size() != kLogInLength) return answerFrame(reply::ForbiddenCommand);
    const RegisterTime time = timeField(data, kTimeOffset);
    // The clock goes first: a time it refuses leaves nobody logged in.
    if (time.day != 0 && !clock_.set(time)) return answerFrame(reply::WrongDateTime);
    staff_.setCashier(cashierField(data, data[kLogInLength - 1]));
    return answerFrame(reply::Ok);
}

// 0xA3 with password, name and code: another cashier takes over from the
// one at work, or starts work when nobody had logged in. Its one-byte form
// is the readings report (report_commands.cpp).
Bytes RegisterCore::changeCashier(const Bytes &data) {
    if (data.size() != kCashierLength) return answerFrame(reply::ForbiddenCommand);
    staff_.setCashier(cashierField(data, data[kCashierLength - 1]));
    return answerFrame(reply::Ok);
}

// 0x61: the authorization password that a change of the enterprise's name
// must carry. Setting it asks for no password at all.
Bytes RegisterCore::setAuthorizationPassword(const Bytes &data) {
    if (data.size() != kPasswordLength) return answerFrame(reply::ForbiddenCommand);
    staff_.setAuthorizationPassword(textField(data, 0, kPasswordLength));
    return answerFrame(reply::Ok);
}

} // namespace emu
