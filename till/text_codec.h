/* SPDX-License-Identifier: MIT */
// Texts at the till's boundary are UTF-8; the register prints code page 866
// and the driver's own texts (its messages, and what ZELM_printTextBuffer
// takes) are Windows-1251. The conversions go through iconv, and a text
// that is not UTF-8, or holds a character the register cannot print, is an
// error that names the field: never a silent "?".
#pragma once

#include "outcome.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace zelm::till {

// What a field of the register holds: its name for errors, how many
// characters fit, and whether it may be empty.
struct TextField {
    std::string_view name;
    std::size_t width;
    bool required;
    // Text for the printer's buffer, where "\n" ends a line.
    bool lineBreaks = false;
};

// UTF-8 to code page 866, checked against the field. On failure `error`
// is filled (137, 244 or 245) and the result is empty.
std::string toRegister(std::string_view utf8, const TextField &field, Outcome &error);

// UTF-8 to Windows-1251 for the printer's buffer, which the driver turns
// into 866: the text must survive both steps.
std::string toDriverBuffer(std::string_view utf8, const TextField &field, Outcome &error);

// Code page 866 from the register, Windows-1251 from the driver, to UTF-8.
// Bytes neither code page has (none in 866; 0x98 in 1251) become U+FFFD.
std::string fromRegister(std::string_view cp866);
std::string fromDriver(std::string_view cp1251);

// Without the spaces a register field is padded with.
std::string_view withoutPadding(std::string_view text);

} // namespace zelm::till
