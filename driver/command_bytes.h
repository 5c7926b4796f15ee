/* SPDX-License-Identifier: MIT */
// The command byte that opens each request the driver sends, by name. Runs
// of data-less commands whose effect lies wholly in the register are named
// by the step of the document they belong to.
#pragma once

#include <cstdint>

namespace zelm::command {

// The link and the register's state.
inline constexpr std::uint8_t kRepeatLastAnswer = 0x05;
inline constexpr std::uint8_t kStatusPoll = 0x3F;
inline constexpr std::uint8_t kFirmware = 0x56;
inline constexpr std::uint8_t kReadFiscalMemory = 0x97;
inline constexpr std::uint8_t kReadWorkingMemory = 0xE7;

// The clock.
inline constexpr std::uint8_t kSetClock = 0x79;
inline constexpr std::uint8_t kReadClock = 0x64;

// Passwords and cashiers.
inline constexpr std::uint8_t kAdminPassword = 0xAF;
inline constexpr std::uint8_t kAuthorizationPassword = 0x61;
inline constexpr std::uint8_t kLogin = 0xE0;
inline constexpr std::uint8_t kLoginNull = 0xAE;
inline constexpr std::uint8_t kChangeCashier = 0xA3;

// The tables.
inline constexpr std::uint8_t kSetOperation = 0x6F;
inline constexpr std::uint8_t kSetTax = 0x67;
inline constexpr std::uint8_t kSetEnterpriseName = 0x63;

// The printer.
inline constexpr std::uint8_t kPrintLine = 0x20;
inline constexpr std::uint8_t kPrinterBytes = 0x21;
inline constexpr std::uint8_t kCut = 0x58;
inline constexpr std::uint8_t kBarcode = 0x7C;

// A receipt: its header, goods lines, closing and annulment.
inline constexpr std::uint8_t kReceiptHeader = 0x6B;
inline constexpr std::uint8_t kReceiptHeaderOtherDriver = 0x74;
inline constexpr std::uint8_t kReceiptHeaderSteps[] = {0x57, 0x46, 0x44};
inline constexpr std::uint8_t kSection = 0x49;
inline constexpr std::uint8_t kSaleLine = 0x53;
inline constexpr std::uint8_t kReturnLine = 0x73;
inline constexpr std::uint8_t kGoodsLineSteps[] = {0x96, 0x8B, 0x91};
inline constexpr std::uint8_t kGoodsLinePercentStep = 0x25;
inline constexpr std::uint8_t kRepeatGoodsLine = 0x2A;
inline constexpr std::uint8_t kSubtotal = 0xA8;
inline constexpr std::uint8_t kReceiptPercent = 0x24;
inline constexpr std::uint8_t kTaxSet = 0x47;
inline constexpr std::uint8_t kBillNumber = 0x4E;
inline constexpr std::uint8_t kPayment = 0x8E;
inline constexpr std::uint8_t kPaymentSteps[] = {0xE1, 0x88};
inline constexpr std::uint8_t kAnnulReceipt = 0x41;

// Reports: the shift report's five modes, the write-off of a printed
// document and the electronic journal (its sub-commands follow the byte).
inline constexpr std::uint8_t kClosingReport = 0x83;
inline constexpr std::uint8_t kReadingsReport = 0xA3; // the same byte as kChangeCashier, with one data byte
inline constexpr std::uint8_t kClosingReportBrief = 0x62;
inline constexpr std::uint8_t kReadingsReportBrief = 0x76;
inline constexpr std::uint8_t kClosingReportNull = 0x7A;
inline constexpr std::uint8_t kWriteOff = 0x30;
inline constexpr std::uint8_t kJournal = 0x52;

} // namespace zelm::command
