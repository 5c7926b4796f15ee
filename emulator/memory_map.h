/* SPDX-License-Identifier: MIT */
// Where the register keeps what the host may read back. Working memory is
// counted in bytes; fiscal memory in 16-bit words, which is why its records
// sit at address strides of half their byte length. Numbers are stored
// little-endian, record CRCs high byte first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace emu {

// Working memory (64 KiB, byte addresses).
namespace wm {
inline constexpr std::size_t Size = 0x10000;

inline constexpr std::uint16_t LastFiscalReport = 0x0FFE;     // uint16; 0xFFFF before the first
inline constexpr std::uint16_t TotalDocuments = 0x1000;       // uint32
inline constexpr std::uint16_t ShiftCounter = 0x1004;         // uint16: the open shift's number, or the next one's
inline constexpr std::uint16_t LockCode = 0x100A;             // uint16
inline constexpr std::uint16_t DocumentStatus = 0x100C;       // uint16: 0 none, 1 receipt open, 2 closing
inline constexpr std::uint16_t ShiftStart = 0x101E;           // day, month, year, hour, minute
inline constexpr std::uint16_t ReceiptNumber = 0x1030;        // uint16; non-zero while a shift is open
inline constexpr std::uint16_t CompletedDocuments = 0x1032;   // uint16
inline constexpr std::uint16_t UncompletedDocuments = 0x1034; // uint16
inline constexpr std::uint16_t AnnulledDocuments = 0x1036;    // uint16
inline constexpr std::uint16_t SlipDocuments = 0x1038;        // uint16
inline constexpr std::uint16_t LastMeterReading = 0x103A;     // uint16
inline constexpr std::uint16_t Cash = 0x109C;                 // IEEE double

// The enterprise's name as printed on every receipt; no CRC.
inline constexpr std::uint16_t EnterpriseName = 0x280;
inline constexpr std::size_t EnterpriseLines = 4;
inline constexpr std::size_t EnterpriseLineLength = 30;

// Taxes 1..8: rate, name, CRC over rate and name.
inline constexpr std::uint16_t TaxTable = 0x300;
inline constexpr std::size_t TaxStride = 32;
inline constexpr std::size_t TaxNameLength = 18;
inline constexpr std::size_t TaxEntryLength = 1 + TaxNameLength + 2;
inline constexpr int TaxCount = 8;
constexpr std::uint16_t taxEntry(int n) { return static_cast<std::uint16_t>(TaxTable + TaxStride * (n - 1)); }

// Operations 0..40: name, type, CRC over name and type.
inline constexpr std::uint16_t OperationTable = 0x400;
inline constexpr std::size_t OperationNameLength = 19;
inline constexpr std::size_t OperationEntryLength = OperationNameLength + 1 + 2;
inline constexpr int OperationCount = 41;
constexpr std::uint16_t operationEntry(int n) {
    return static_cast<std::uint16_t>(OperationTable + OperationEntryLength * n);
}

static_assert(TaxEntryLength <= TaxStride);
static_assert(taxEntry(TaxCount + 1) <= OperationTable, "the tax table runs into the operations");
static_assert(EnterpriseName + EnterpriseLines * EnterpriseLineLength <= TaxTable);
} // namespace wm

// Fiscal memory (64 Ki words, word addresses; never-written cells read 0xFF).
namespace fm {
inline constexpr std::size_t Words = 0x10000;
inline constexpr std::size_t Size = 2 * Words; // in bytes

// 12 characters, a 0 byte, CRC over the 13 bytes before it.
inline constexpr std::uint16_t SerialNumber = 0xBF00;
inline constexpr std::size_t SerialLength = 12;
inline constexpr std::size_t SerialRecordLength = 15;

// One record per closed shift; bytes 3-4 the packed date, 30-31 the CRC.
inline constexpr std::size_t DayRecordLength = 32;
constexpr std::uint16_t dayRecord(int n) { return static_cast<std::uint16_t>(16 * n); }
// Shifts whose records still fit below the serial number.
inline constexpr int DayRecordCount = SerialNumber / 16;

// Fiscalisation (k = 0) and re-registrations (k = 1..4).
inline constexpr std::size_t RegistrationLength = 36;
inline constexpr int RegistrationCount = 5;
constexpr std::uint16_t registration(int k) { return static_cast<std::uint16_t>(0xC000 + 0x100 * k); }

// Journal activations j = 0..19 under registration k.
inline constexpr std::size_t ActivationLength = 16;
inline constexpr int ActivationCount = 20;
constexpr std::uint16_t activation(int k, int j) { return static_cast<std::uint16_t>(registration(k) + 0x20 + 8 * j); }

// Records of one kind must not run into each other, counted in words.
static_assert(DayRecordLength / 2 == dayRecord(1) - dayRecord(0));
static_assert(ActivationLength / 2 == activation(0, 1) - activation(0, 0));
static_assert(registration(0) + RegistrationLength / 2 <= activation(0, 0));
static_assert(activation(0, ActivationCount) <= registration(1));
static_assert(SerialNumber + SerialRecordLength / 2 + 1 <= registration(0));
static_assert(registration(RegistrationCount) <= Words);
} // namespace fm

} // namespace emu
