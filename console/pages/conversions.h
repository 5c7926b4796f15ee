/* SPDX-License-Identifier: MIT */
// The conversions between the texts of a page and the driver's arguments
// and outputs. A text that must be a number and is not ends the run with
// a ConsoleError naming the text.
#pragma once

#include <QString>

namespace conversions {

// A signed 32-bit integer in decimal; ConsoleError
// "'<text>' is not a valid integer value" otherwise.
int strictInteger(const QString &text);
// The same, but 0 for a text that is not an integer.
int lenientInteger(const QString &text);
// A number with the decimal separator of the user's locale; ConsoleError
// "'<text>' is not a valid floating point value" otherwise.
double decimalNumber(const QString &text);
// The shortest general form with up to 15 significant digits, with the
// locale's decimal separator.
QString decimalText(double value);
// The low 8 bits: -1 becomes 255 and 300 becomes 44.
inline unsigned char asByte(int value) { return static_cast<unsigned char>(value); }

} // namespace conversions
