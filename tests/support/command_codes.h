/* SPDX-License-Identifier: MIT */
// The register's command bytes, as the emulator's tests write requests with
// them. One code can carry two commands that the register tells apart by
// the request's length (0xA3).
#pragma once

#include <cstdint>

namespace zelmtest::command {

constexpr std::uint8_t kRepeat = 0x05;
constexpr std::uint8_t kText = 0x20;
constexpr std::uint8_t kPrintBuffer = 0x21;
constexpr std::uint8_t kReceiptPercent = 0x24;
constexpr std::uint8_t kLinePercent = 0x25;
constexpr std::uint8_t kRepeatLine = 0x2A;
constexpr std::uint8_t kWriteOff = 0x30;
constexpr std::uint8_t kStatus = 0x3F;
constexpr std::uint8_t kAnnul = 0x41;
constexpr std::uint8_t kTaxes = 0x47;
constexpr std::uint8_t kSection = 0x49;
constexpr std::uint8_t kBill = 0x4E;
constexpr std::uint8_t kJournal = 0x52;
constexpr std::uint8_t kSale = 0x53;
constexpr std::uint8_t kFirmware = 0x56;
constexpr std::uint8_t kCut = 0x58;
constexpr std::uint8_t kAuthorization = 0x61;
constexpr std::uint8_t kBriefClosing = 0x62;
constexpr std::uint8_t kEnterpriseName = 0x63;
constexpr std::uint8_t kReadClock = 0x64;
constexpr std::uint8_t kTax = 0x67;
constexpr std::uint8_t kOpen = 0x6B;
constexpr std::uint8_t kOperation = 0x6F;
constexpr std::uint8_t kReturn = 0x73;
constexpr std::uint8_t kOpenSecondKind = 0x74;
constexpr std::uint8_t kBriefReadings = 0x76;
constexpr std::uint8_t kSetClock = 0x79;
constexpr std::uint8_t kClosingSecondKind = 0x7A;
constexpr std::uint8_t kBarcode = 0x7C;
constexpr std::uint8_t kClosing = 0x83;
constexpr std::uint8_t kClose = 0x88;
constexpr std::uint8_t kPay = 0x8E;
constexpr std::uint8_t kReadFiscal = 0x97;
constexpr std::uint8_t kReadings = 0xA3;      // a 1-byte request: the readings report
constexpr std::uint8_t kChangeCashier = 0xA3; // the 15-byte request: a cashier change
constexpr std::uint8_t kSubtotal = 0xA8;
constexpr std::uint8_t kLogInSecondForm = 0xAE;
constexpr std::uint8_t kAdminPassword = 0xAF;
constexpr std::uint8_t kLogIn = 0xE0;
constexpr std::uint8_t kBeforeClose = 0xE1;
constexpr std::uint8_t kReadWorking = 0xE7;

} // namespace zelmtest::command
