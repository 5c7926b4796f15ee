/* SPDX-License-Identifier: MIT */
// Where the register keeps what the driver reads from its two memories.
// Working memory (command 0xE7) holds the counters, the cash, the shift and
// the tables; fiscal memory (command 0x97) holds the day records, the
// serial number and the registrations (registration_records.h). Numbers in
// working memory are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelm::memory {

// Working memory: single values.
inline constexpr std::uint16_t kLastReport = 0x0FFE;     // uint16; 0xFFFF before the first report
inline constexpr std::uint16_t kTotalDocuments = 0x1000; // uint32
inline constexpr std::uint16_t kShiftCounter = 0x1004;   // uint16: the open shift's number, or the next one's
inline constexpr std::uint16_t kBlocking = 0x100A;       // uint16
inline constexpr std::uint16_t kDocumentStatus = 0x100C; // uint16
inline constexpr std::uint16_t kShiftStart = 0x101E;     // day, month, year, hour, minute
inline constexpr std::uint16_t kReceiptNumber = 0x1030;  // uint16; non-zero while a shift is open
inline constexpr std::uint16_t kCompletedDocuments = 0x1032;
inline constexpr std::uint16_t kUncompletedDocuments = 0x1034;
inline constexpr std::uint16_t kAnnulledDocuments = 0x1036;
inline constexpr std::uint16_t kSlipDocuments = 0x1038;
inline constexpr std::uint16_t kMeterReading = 0x103A;
inline constexpr std::uint16_t kCash = 0x109C; // IEEE double

// Working memory: the tables. Operation and tax entries end in their own
// CRC; the enterprise name has none.
inline constexpr std::uint16_t kEnterpriseName = 0x280; // four lines of 30 bytes
inline constexpr std::size_t kEnterpriseLineWidth = 30;

inline constexpr std::uint16_t kTaxTable = 0x300;
inline constexpr std::uint16_t kTaxStride = 32;
inline constexpr std::uint8_t kTaxEntry = 21; // rate, name, CRC
inline constexpr std::uint8_t kLastTax = 8;   // taxes 1 to 8

inline constexpr std::uint16_t kOperationTable = 0x400;
inline constexpr std::uint8_t kOperationEntry = 22; // name, type, CRC
inline constexpr std::uint8_t kLastOperation = 40;  // operations 0 to 40

// Fiscal memory.
inline constexpr std::uint16_t kDayRecords = 0x0000;
inline constexpr std::uint16_t kDayRecordStride = 16;
inline constexpr std::uint8_t kDayRecordSize = 32;
inline constexpr int kMaxDayRecords = 4096; // the 16-bit addresses wrap after this many

inline constexpr std::uint16_t kSerialNumber = 0xBF00;
inline constexpr std::uint8_t kSerialNumberRecord = 15;

} // namespace zelm::memory
