/* SPDX-License-Identifier: MIT */
// The driver's 48 functions (ZELMEGH.H, without the raw exchange and the
// device-path connect) as one table that a program calls by name with JSON
// arguments: the service's calls and the command-line tool's both go
// through it, so that each function's arguments, limits and outputs are
// written down once.
//
// JSON on either side of the table:
//   integers      JSON integers; a fraction, a string or a boolean is refused
//   Bool          true/false for the driver's 0/1 flags
//   Money         integer kopecks; the driver gets kopecks / 100.0 roubles and
//                 a double it gives back comes out as llround(x * 100)
//                 (null when it is not a finite amount)
//   Quantity      integer thousandths; the driver gets thousandths / 1000.0
//   Text          UTF-8; the register's code page 866 on the driver's side.
//                 Read back without the spaces the register pads its fields
//                 with.
//   DriverText    UTF-8; Windows-1251 on the driver's side (the printer
//                 buffer, which the driver itself turns into 866, and the
//                 driver's own messages)
//   Date          {"day": 6, "month": 3, "year": 24}: the year in two digits
//                 as the register keeps it, no century added
//   DateTime      {"day": 6, "month": 3, "year": 24, "hour": 9, "minute": 0};
//                 the register's clock has no seconds
//   Bytes         hex digits, two a byte ("3132"); either case in, lower out
// Structures are spread into their fields: the enterprise name's lines are
// fName1..fName4, the diagnostic record's fields are outputs of their own.
// Parameters keep the header's names, so its comments describe them.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelm::calls {

enum class Kind {
    Byte,       // unsigned char
    SignedByte, // signed char
    Word,       // unsigned int
    Int,        // int
    Bool,       // unsigned char, 0 or 1
    Money,      // double roubles
    Quantity,   // double units
    Text,       // const char *, code page 866
    DriverText, // char *, Windows-1251
    Date,       // DateTimeRecord, hour and minute unused
    DateTime,   // DateTimeRecord
    Bytes,      // const unsigned char * with its count
};

struct Param {
    std::string_view name;
    Kind kind;
    // Numbers: the values taken, Money in kopecks and Quantity in
    // thousandths. Texts: the length in characters (one byte each on the
    // driver's side). Bytes: the length in bytes. Outputs of unbounded
    // numbers have none.
    std::optional<long long> min, max;
    std::string_view doc;
    // Inputs only: false when the key may be left out; the doc says what
    // stands in for it.
    bool required = true;
};

// What an invoker is handed: the arguments converted for the driver, and
// where the outputs go. Defined with the table.
class Call;
using Invoker = std::uint8_t (*)(Call &);

struct Function {
    std::string_view name; // without the ZELM_ prefix
    std::string_view doc;  // one line
    std::vector<Param> inputs, outputs;
    bool changesRegister; // false only for pure reads
    bool ownsLine;        // connect and disconnect: refused by a service that holds the line
    bool reachesRegister; // false for what the driver answers itself (a code's message, its version)
    Invoker invoke;
};

// All 48, in the header's order.
const std::vector<Function> &functions();

// By name, with or without the ZELM_ prefix; null when there is none.
const Function *find(std::string_view name);

struct CallResult {
    bool ok = false;      // false: the arguments were refused and nothing was called
    std::string field;    // when !ok: the argument at fault, "dateStart.month" inside a date
    std::string error;    // when !ok: why, one sentence
    nlohmann::json reply; // when ok: {"function","status","name","message","outputs"}
};

// Checks and converts `args` (a JSON object; null stands for no arguments),
// calls the driver, and gives its status with the status table's name and
// UTF-8 message, and every output as the driver left it (outputs are
// zeroed or empty before the call). Refused before any call: a key that
// is no input, a required one missing, a value of the wrong JSON type, a
// number out of range, a text the register's code page cannot hold or
// too long for its field, bytes that are not hex.
CallResult call(const Function &f, const nlohmann::json &args);

// The same checks as `call`, without calling: the argument at fault and
// why, or nothing when `call` would take them.
std::optional<std::pair<std::string, std::string>> check(const Function &f, const nlohmann::json &args);

// JSON Schema objects (the OpenAPI 3 dialect) of the inputs as `call`
// takes them and of the reply's "outputs".
nlohmann::json argumentsSchema(const Function &f);
nlohmann::json resultSchema(const Function &f);

} // namespace zelm::calls
