/* SPDX-License-Identifier: MIT */
// The fields of a traced frame as people and scripts read them: numbers,
// money, dates, texts in UTF-8 (the register's code page 866 converted),
// and passwords masked unless asked for.
#pragma once

#include "trace_catalogue.h"
#include "trace_frame.h"

#include <nlohmann/json.hpp>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelm::cli::trace {

// What a password field shows when masked, whatever it holds.
inline constexpr std::string_view kMaskedPassword = "****";

// One decoded field: its value for scripts (a number, or a string) and its
// text for people. `masked`: a password not shown (or already masked in
// the trace, all '*').
struct FieldValue {
    std::string name;
    Kind kind = Kind::Raw;
    nlohmann::json value;
    std::string text;
    bool masked = false;
};

// The fields of `layout` read from `data`. A field the data does not
// reach is left out; bytes after the last field come as one Raw field
// named "extra bytes".
std::vector<FieldValue> decodeFields(const Layout &layout, std::span<const std::uint8_t> data, bool showPasswords);

// Code page 866 bytes as UTF-8; control bytes as \xNN, so that a field
// cannot break the line it is shown on.
std::string text866(std::span<const std::uint8_t> bytes);

// Text of unknown encoding (a line of a damaged trace) made safe to show:
// well-formed UTF-8 kept, control characters and other bytes as \xNN, at
// most `limit` bytes of it followed by "…".
std::string printable(std::string_view text, std::size_t limit);

// 205.5 as "205.50", 2.0 as "2": money with two decimals, quantities with
// as few as they need (at most three). NaN and infinities by name.
std::string moneyText(double value);
std::string quantityText(double value);

// "1 retry", "2 retries".
std::string countText(std::size_t count, std::string_view one, std::string_view many);

} // namespace zelm::cli::trace
