/* SPDX-License-Identifier: MIT */
// Registers as they come out of a working life: records in fiscal memory,
// tables and counters in working memory, each written the way the device
// writes it, CRC included. Tests start from these, and so does the program.
#pragma once

#include "register_core.h"
#include "shift_totals.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace emu {

// The register's date word: day in bits 0-4, month in 5-8, the two-digit
// year in 9-15. Any value that fits its bits is packed, so an impossible
// date can be stored on purpose; one that does not fit throws
// std::out_of_range.
std::uint16_t packDate(int day, int month, int year);

// Text fields below are space-padded to their width; longer text throws
// std::length_error. Record numbers out of range throw std::out_of_range.

void putSerialNumber(RegisterCore &core, std::string_view serial12);

// Day record n: 0 is written at the fiscalisation, n from 1 on by the
// closing of shift n. It holds n, the date, and the shift's sales, returns
// and cash as doubles in currency units.
void putDayRecord(RegisterCore &core, int n, int day, int month, int year, const ShiftTotals &totals = {});

struct DayRecord {
    int shift;
    int day, month, year;
    ShiftTotals totals;
};

// Day record n as fiscal memory holds it; nullopt when its CRC does not
// match (never written, or worn), or n is out of range.
std::optional<DayRecord> readDayRecord(const RegisterCore &core, int n);

// Registration k: 0 is the fiscalisation, 1-4 the re-registrations.
void putRegistration(RegisterCore &core, int k, std::uint16_t lastBlank, int day, int month, int year,
                     std::string_view regNo12, std::string_view inn12);

// Activation j of a control journal under registration k.
void putActivation(RegisterCore &core, int k, int j, std::string_view eklzNum10, std::uint16_t lastBlank, int day,
                   int month, int year);

// Makes the CRC of the `length`-byte record at `wordAddress` wrong, as a
// worn cell would.
void spoilFiscalRecord(RegisterCore &core, std::uint16_t wordAddress, std::size_t length);

// Names are bytes as the printer takes them (code page 866; see cp866()).
void putOperation(RegisterCore &core, int number, std::string_view name, std::uint8_t type);
void putTax(RegisterCore &core, int number, std::uint8_t rate, std::string_view name);
void putEnterpriseName(RegisterCore &core, const std::array<std::string, 4> &lines);

// A register fiscalised in March 2024 that has closed three shifts since
// and has no shift open: serial number 000000012345, its registration and
// journal activation, the day records, counters, tables and name.
void makeFiscalised(RegisterCore &core);

} // namespace emu
