// SPDX-License-Identifier: MIT
// Who works on the register: the cashier's log-in and change, and the
// authorization and administrator passwords. The passwords live in the
// register; the driver only carries them there.
#include "Zelmregdll.h"
#include "Zelmregdll_helpers.h"
#include "api_boundary.h"
#include "command_bytes.h"
#include "frame.h"

#include <ZELMEGH.H>

#include <cctype>

using namespace zelm;

namespace {

constexpr std::size_t kNameWidth = 10;
constexpr std::size_t kDateTimeLength = 10;

// One two-character number of the log-in's date and time text, read the
// way the C library's string-to-integer conversion reads it: blanks, one
// sign, digits up to the first other character; nothing gives 0.
std::uint8_t dateTimePair(std::string_view text, std::size_t position) {
    if (position >= text.size()) return 0;
    const std::string_view pair = text.substr(position, 2);
    std::size_t i = 0;
    while (i < pair.size() && std::isspace(static_cast<unsigned char>(pair[i]))) ++i;
    bool negative = false;
    if (i < pair.size() && (pair[i] == '+' || pair[i] == '-')) negative = pair[i++] == '-';
    int value = 0;
    while (i < pair.size() && std::isdigit(static_cast<unsigned char>(pair[i]))) value = value * 10 + (pair[i++] - '0');
    return static_cast<std::uint8_t>(negative ? -value : value);
}

} // namespace

StatusCode ZELM_CALL ZELM_login(const char *admpassword, const char *password, const char *name, unsigned char kode,
                                unsigned char changeDate, const char *datetime, unsigned char mode) {
    return atBoundary([&]() -> Status {
        const auto admin = textOf(admpassword), cashierPassword = textOf(password), cashierName = textOf(name),
                   dateTime = textOf(datetime);
        const bool settingClock = changeDate == 1;
        if (Status s = requireConnection()) return s;
        if (Status s = requireTexts({admin, cashierPassword, cashierName})) return s;
        if (settingClock && dateTime.empty()) return status::MissingText;
        if (Status s =
                requireFits({{admin, kPasswordWidth}, {cashierPassword, kPasswordWidth}, {cashierName, kNameWidth}}))
            return s;
        if (settingClock && dateTime.size() != kDateTimeLength) return status::BadTextLength;

        std::uint8_t clock[5];
        for (std::size_t i = 0; i < 5; ++i) clock[i] = dateTimePair(dateTime, 2 * i);
        if (!settingClock) clock[0] = 0; // a day of 0 leaves the register's clock alone

        if (Status s = presentAdminPassword(admin)) return s;
        return sendThenWait(Request(mode == 0 ? command::kLogin : command::kLoginNull)
                                .text(cashierPassword, kPasswordWidth)
                                .text(cashierName, kNameWidth)
                                .bytes(clock, 5)
                                .u8(kode)
                                .seal());
    });
}

StatusCode ZELM_CALL ZELM_changeKass(const char *CKadmPass, const char *CKkassPass, const char *CKkassName,
                                     unsigned char CKkode) {
    return atBoundary([&]() -> Status {
        const auto admin = textOf(CKadmPass), cashierPassword = textOf(CKkassPass), cashierName = textOf(CKkassName);
        if (Status s = requireConnection()) return s;
        if (Status s = requireTexts({admin, cashierPassword, cashierName})) return s;
        if (Status s =
                requireFits({{admin, kPasswordWidth}, {cashierPassword, kPasswordWidth}, {cashierName, kNameWidth}}))
            return s;
        if (Status s = presentAdminPassword(admin)) return s;
        return sendThenWait(Request(command::kChangeCashier)
                                .text(cashierPassword, kPasswordWidth)
                                .text(cashierName, kNameWidth)
                                .u8(CKkode)
                                .seal());
    });
}

StatusCode ZELM_CALL ZELM_setAvtPassword(const char *password) {
    return atBoundary([&]() -> Status {
        const auto authorization = textOf(password);
        if (Status s = requireConnection()) return s;
        if (Status s = requireTexts({authorization})) return s;
        if (Status s = requireFits({{authorization, kPasswordWidth}})) return s;
        return sendThenWait(Request(command::kAuthorizationPassword).text(authorization, kPasswordWidth).seal());
    });
}

// A password longer than 4 characters is cut, not refused: only its first
// four characters ever reach the register.
StatusCode ZELM_CALL ZELM_changeAdmPassword(const char *oldPassword, const char *newPassword) {
    return atBoundary([&]() -> Status {
        const auto oldOne = textOf(oldPassword), newOne = textOf(newPassword);
        if (Status s = requireTexts({oldOne, newOne})) return s;
        if (Status s = requireConnection()) return s;
        return sendThenWait(adminChangeFrame(oldOne.substr(0, kPasswordWidth), newOne.substr(0, kPasswordWidth)));
    });
}
