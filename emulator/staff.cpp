// SPDX-License-Identifier: MIT
#include "staff.h"

#include <stdexcept>

namespace emu {
namespace {

// The width is counted in bytes, as the host sends them, not in characters.
void requireWidth(std::string_view field, std::size_t width, const char *what) {
    if (field.size() != width)
        throw std::invalid_argument(std::string(what) + " must be " + std::to_string(width) + " bytes");
}

} // namespace

void Staff::setAdminPassword(std::string_view password) {
    requireWidth(password, kPasswordLength, "a password");
    adminPassword_ = password;
}

void Staff::setAuthorizationPassword(std::string_view password) {
    requireWidth(password, kPasswordLength, "a password");
    authorizationPassword_ = password;
}

// Both widths are checked before cashier_ changes, so a throw leaves the working cashier as it
// was. nullopt clears the cashier without any check.
void Staff::setCashier(std::optional<Cashier> cashier) {
    if (cashier) {
        requireWidth(cashier->password, kPasswordLength, "a cashier's password");
        requireWidth(cashier->name, kCashierNameLength, "a cashier's name");
    }
    cashier_ = std::move(cashier);
}

bool Staff::checkAdmin(std::string_view password) {
    // A wrong password also clears any arming left by an earlier right one.
    armed_ = password == adminPassword_;
    return armed_;
}

bool Staff::changeAdmin(std::string_view oldPassword, std::string_view newPassword) {
    if (oldPassword != adminPassword_) return false;
    // setAdminPassword can still throw for a new password of the wrong width, and then nothing
    // changes. The arming is left as it was.
    setAdminPassword(newPassword);
    return true;
}

// Reading the arming consumes it, so one right check allows one protected command.
bool Staff::takeArming() {
    const bool was = armed_;
    armed_ = false;
    return was;
}

// With no cashier at work, no password matches.
bool Staff::isCashierPassword(std::string_view password) const { return cashier_ && cashier_->password == password; }

} // namespace emu
