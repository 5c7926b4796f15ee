/* SPDX-License-Identifier: MIT */
// Requests as a host builds them, for the tests that speak to the emulated
// register frame by frame. Built here from the register's own layouts, not
// with the driver's builder, so that each reading of the protocol checks
// the other.
#pragma once

#include "staff.h"
#include "support/command_codes.h"
#include "support/frames.h"

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace zelmtest {

// A memory read: the count, then the address low byte first (a word
// address for the fiscal memory).
inline Bytes memoryRead(std::uint8_t command, std::uint8_t count, std::uint16_t address) {
    return request(command,
                   {count, static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(address >> 8)});
}
inline Bytes readWorking(std::uint8_t count, std::uint16_t address) {
    return memoryRead(command::kReadWorking, count, address);
}
inline Bytes readFiscal(std::uint8_t count, std::uint16_t word) {
    return memoryRead(command::kReadFiscal, count, word);
}

// The administrator's password: checked (mark 1), or changed (mark 0).
inline Bytes checkAdmin(std::string_view password = "0000") {
    return request(command::kAdminPassword, concat(bytesOf(password), {0x01}));
}
inline Bytes changeAdmin(std::string_view oldPassword, std::string_view newPassword) {
    return request(command::kAdminPassword, concat(concat(bytesOf(oldPassword), {0x00}), bytesOf(newPassword)));
}

// A time as the log-in carries it: day, month, year, hour, minute. A day
// of 0 leaves the register's clock alone.
using LogInTime = std::array<std::uint8_t, 5>;

// A log-in in either of its forms (command::kLogIn, kLogInSecondForm).
inline Bytes logIn(std::uint8_t command, const emu::Cashier &c, const LogInTime &time) {
    return request(command, concat(concat(bytesOf(c.password + c.name), Bytes(time.begin(), time.end())), {c.code}));
}

// A receipt's opening: the cashier's password, then whether goods go on
// a slip.
inline Bytes opening(std::string_view password, std::uint8_t goodsSlip = 0, std::uint8_t code = command::kOpen) {
    return request(code, concat(bytesOf(password), {goodsSlip}));
}

inline Bytes section(std::uint8_t code, std::string_view name) {
    return request(command::kSection, concat({code}, padded(name, 20)));
}

// A goods line (a sale, or a return with command::kReturn).
struct GoodsLine {
    std::uint8_t command = command::kSale;
    std::uint8_t operation = 1;
    std::uint8_t percent = 0;
    std::uint8_t fractional = 0;
    std::string name = "Milk";
    double price = 1.0;
    double quantity = 1.0;
    std::string barcode = "4600001";
    std::string article = "ART-1";
};

inline Bytes goods(const GoodsLine &l) {
    Bytes data{l.operation, l.percent, l.fractional};
    data = concat(data, padded(l.name, 30));
    data = concat(data, padded(l.barcode, 10));
    data = concat(data, padded(l.article, 20));
    data = concat(data, money(l.price));
    return request(l.command, concat(data, money(l.quantity)));
}

inline Bytes payment(double cash, double cashless = 0.0, double credit = 0.0, double container = 0.0) {
    return request(command::kPay,
                   concat(concat(money(cash), money(cashless)), concat(money(credit), money(container))));
}

// A request the register refuses, and the status it refuses it with.
struct Refusal {
    const char *name;
    Bytes request;
    std::uint8_t status;
};

inline void PrintTo(const Refusal &r, std::ostream *out) { *out << r.name; }

} // namespace zelmtest
