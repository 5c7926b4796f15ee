/* SPDX-License-Identifier: MIT */
// How the register sets out the lines it prints of its own. Lines are code
// page 866 bytes, one byte a character, so widths are byte counts.
#pragma once

#include "money.h"
#include "register_clock.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace emu {

// Characters to a line of the receipt roll.
inline constexpr std::size_t kPaperWidth = 40;

// `left` at the left edge and `right` at the right one; a line too narrow
// for both keeps one space between them.
std::string columns(std::string_view left, std::string_view right);

// `text` in the middle of a line of `fill` bytes, a space either side.
std::string centred(std::string_view text, char fill);

// A fixed-width field without the padding the host filled it with
// (trailing spaces or NULs).
std::string trimmed(std::string_view field);

// "07.03.24 14:05".
std::string dateTimeText(const RegisterTime &time);
// "07.03.24".
std::string dateText(int day, int month, int year);

// "+5%" and "-5%" as receipts print percents.
std::string percentText(int percent);

// A label with an amount at the right edge: "ИТОГ          12.34".
std::string amountLine(std::string_view utf8Label, Kopecks amount);

} // namespace emu
