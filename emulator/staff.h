/* SPDX-License-Identifier: MIT */
// Who may work on the register: the administrator, whose password check
// opens the way for one protected command; the authorization password that
// vouches for changes to the enterprise's name; and the cashier at work.
// Passwords and names are fixed-width bytes exactly as the host sent them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace emu {

inline constexpr std::size_t kPasswordLength = 4;
inline constexpr std::size_t kCashierNameLength = 10;

struct Cashier {
    std::string password; // kPasswordLength bytes
    std::string name;     // kCashierNameLength bytes, space-padded
    std::uint8_t code;
    bool operator==(const Cashier &) const = default;
};

class Staff {
public:
    // What a register fresh from the factory accepts.
    static constexpr std::string_view kFactoryPassword = "0000";

    const std::string &adminPassword() const { return adminPassword_; }
    const std::string &authorizationPassword() const { return authorizationPassword_; }
    const std::optional<Cashier> &cashier() const { return cashier_; }

    // Throw std::invalid_argument for a password that is not
    // kPasswordLength bytes, or a cashier whose fields are not their width;
    // nothing changes then.
    void setAdminPassword(std::string_view password);
    void setAuthorizationPassword(std::string_view password);
    void setCashier(std::optional<Cashier> cashier);

    // Arms the register for one protected command when `password` is the
    // administrator's, and disarms it when not.
    bool checkAdmin(std::string_view password);
    // Replaces the administrator's password when `oldPassword` is the
    // current one; nothing changes when not.
    bool changeAdmin(std::string_view oldPassword, std::string_view newPassword);
    // Whether the register was armed; it is not any more.
    bool takeArming();

    // Whether a cashier is working and `password` is that cashier's.
    bool isCashierPassword(std::string_view password) const;

private:
    std::string adminPassword_{kFactoryPassword};
    std::string authorizationPassword_{kFactoryPassword};
    bool armed_ = false;
    std::optional<Cashier> cashier_;
};

} // namespace emu
