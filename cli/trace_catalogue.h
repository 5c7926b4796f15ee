/* SPDX-License-Identifier: MIT */
// What the register's requests and answers hold, for reading a trace: one
// table of the commands the driver sends (and the register understands),
// each form of each with its request's fields and its answer's. A command
// with several forms has one row per form, told apart by the data's length
// and, for the journal's reports, by its leading sub-command bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zelm::cli::trace {

// How a field's bytes are read.
enum class Kind : std::uint8_t {
    Byte,      // 1 byte, unsigned
    Flags,     // 1 byte of bits, shown in hex
    Command,   // 1 byte: a command's code, 0 for none
    Word,      // 2 bytes, low byte first
    Address,   // 2 bytes, low byte first, shown in hex
    FlagsWord, // 2 bytes of bits, low byte first, shown in hex
    Percent,   // 1 byte, sign and magnitude: 0x85 is -5
    Bcd,       // packed decimal, most significant digits first
    BcdDate,   // 3 bytes of packed decimal: year, month, day
    Clock,     // 5 plain bytes: day, month, year, hour, minute; day 0 is no time
    Money,     // IEEE double, low byte first
    Quantity,  // IEEE double, low byte first
    Text,      // code page 866, space-padded
    Password,  // code page 866, 4 bytes, space-padded: a secret
    Raw,       // bytes without a meaning the tool knows
};

// A field that takes whatever the frame holds after the fields before it.
inline constexpr std::size_t kRest = 0;

struct Field {
    std::string_view name; // empty: no field (the end of a layout)
    Kind kind = Kind::Raw;
    std::size_t width = kRest;
};

inline constexpr std::size_t kMaxFields = 8;
// The fields of a request's data or of an answer's, in order; they end at
// the first without a name.
using Layout = std::array<Field, kMaxFields>;

inline constexpr int kAnyByte = -1;

struct Form {
    std::uint8_t command;
    std::string_view name;    // the command's
    std::string_view variant; // which form of it; empty for a command of one form
    // The data's first bytes that tell this form from the command's others;
    // kAnyByte where none is needed. They are not fields.
    std::array<int, 2> lead;
    Layout request; // after the lead bytes
    Layout answer;  // after the status byte, in an answer that says 0
};

// Every row.
std::span<const Form> catalogue();

// How many fields a layout has.
std::size_t fieldCount(const Layout &layout);
// How many bytes a layout's fields take, not counting a kRest field; and
// whether it ends in one (then a frame may hold more).
std::size_t fixedWidth(const Layout &layout);
bool takesRest(const Layout &layout);
// How many lead bytes a form has.
std::size_t leadCount(const Form &form);

// The form of a request: `data` is its frame without the command byte and
// the CRC. Nullptr when the command is unknown or its data fits none of its
// forms.
const Form *formOf(std::uint8_t command, std::span<const std::uint8_t> data);

// The command's name; empty for a command the catalogue does not know.
std::string_view commandName(std::uint8_t command);

// Whether any form of the command carries a password.
bool carriesPasswords(std::uint8_t command);

// "password", "money", ... as JSON names a kind.
std::string_view kindName(Kind kind);

} // namespace zelm::cli::trace
