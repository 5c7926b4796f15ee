/* SPDX-License-Identifier: MIT */
// The driver's output records compared whole, and printed field by field
// by name, so that a failed comparison says which field differs.
#pragma once

#include <ZELMEGH.H>

#include <cstddef>
#include <ios>
#include <ostream>

namespace zelmtest {

template <typename Record>
struct Field {
    const char *name;
    int Record::*member;
};

inline constexpr Field<DateTimeRecord> kDateTimeFields[] = {
    {"day", &DateTimeRecord::day},   {"month", &DateTimeRecord::month},   {"year", &DateTimeRecord::year},
    {"hour", &DateTimeRecord::hour}, {"minute", &DateTimeRecord::minute},
};

inline constexpr Field<DiagnosticRecord> kDiagnosticFields[] = {
    {"totalNumDoc", &DiagnosticRecord::totalNumDoc},
    {"totalNumSmen", &DiagnosticRecord::totalNumSmen},
    {"blocking", &DiagnosticRecord::blocking},
    {"ncheck", &DiagnosticRecord::ncheck},
    {"ncdz", &DiagnosticRecord::ncdz},
    {"ncdn", &DiagnosticRecord::ncdn},
    {"ncda", &DiagnosticRecord::ncda},
    {"ncdzpd", &DiagnosticRecord::ncdzpd},
    {"nsn", &DiagnosticRecord::nsn},
    {"numDayResults", &DiagnosticRecord::numDayResults},
    {"day", &DiagnosticRecord::day},
    {"month", &DiagnosticRecord::month},
    {"year", &DiagnosticRecord::year},
    {"numReg", &DiagnosticRecord::numReg},
    {"numLastReport", &DiagnosticRecord::numLastReport},
};

// A field added to a record and not to its table would go unchecked.
static_assert(sizeof(DateTimeRecord) == std::size(kDateTimeFields) * sizeof(int));
static_assert(sizeof(DiagnosticRecord) == std::size(kDiagnosticFields) * sizeof(int));

template <typename Record, std::size_t N>
bool sameFields(const Record &a, const Record &b, const Field<Record> (&fields)[N]) {
    for (const Field<Record> &f : fields)
        if (a.*f.member != b.*f.member) return false;
    return true;
}

template <typename Record, std::size_t N>
void printFields(const Record &r, const Field<Record> (&fields)[N], std::ostream *out) {
    const char *separator = "{";
    for (const Field<Record> &f : fields) {
        *out << separator << f.name << ' ' << r.*f.member;
        separator = ", ";
    }
    *out << '}';
}

// What the status poll (ZELM_isAlive, ZELM_getPrnStatus) writes, in one
// place to pass its three outputs from:
//   ZELM_isAlive(&out.cmd, &out.prn, &out.flags)
struct PollOutputs {
    unsigned char cmd = 0;
    unsigned char prn = 0;
    unsigned int flags = 0;
    bool operator==(const PollOutputs &) const = default;
};

inline void PrintTo(const PollOutputs &p, std::ostream *out) {
    *out << "{cmd 0x" << std::hex << int{p.cmd} << ", prn " << std::dec << int{p.prn} << ", flags 0x" << std::hex
         << p.flags << std::dec << '}';
}

} // namespace zelmtest

// Beside the records themselves, where the comparisons and GoogleTest find
// them.
inline bool operator==(const DateTimeRecord &a, const DateTimeRecord &b) {
    return zelmtest::sameFields(a, b, zelmtest::kDateTimeFields);
}
inline bool operator==(const DiagnosticRecord &a, const DiagnosticRecord &b) {
    return zelmtest::sameFields(a, b, zelmtest::kDiagnosticFields);
}
inline void PrintTo(const DateTimeRecord &r, std::ostream *out) {
    zelmtest::printFields(r, zelmtest::kDateTimeFields, out);
}
inline void PrintTo(const DiagnosticRecord &r, std::ostream *out) {
    zelmtest::printFields(r, zelmtest::kDiagnosticFields, out);
}
