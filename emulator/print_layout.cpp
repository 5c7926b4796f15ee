// SPDX-License-Identifier: MIT
#include "print_layout.h"

#include "code_page.h"

#include <cstdio>

namespace emu {

std::string columns(std::string_view left, std::string_view right) {
    const std::size_t used = left.size() + right.size();
    // Left and right of 30 and 8 bytes get a gap of 2, making 40; when they need 40 or more the
    // single space makes the line longer than the paper.
    const std::size_t gap = used < kPaperWidth ? kPaperWidth - used : 1;
    std::string line(left);
    line.append(gap, ' ');
    line.append(right);
    return line;
}

std::string centred(std::string_view text, char fill) {
    const std::size_t used = text.size() + 2;
    // The two spaces count as used; an odd remainder goes to the right: 5 bytes of text leave 33,
    // so 16 fill bytes left and 17 right.
    const std::size_t left = used < kPaperWidth ? (kPaperWidth - used) / 2 : 0;
    const std::size_t right = used < kPaperWidth ? kPaperWidth - used - left : 0;
    return std::string(left, fill) + ' ' + std::string(text) + ' ' + std::string(right, fill);
}

std::string trimmed(std::string_view field) {
    // The two-byte view puts the NUL in the set; a plain literal would end before it. A field of
    // padding alone comes back empty.
    const std::size_t end = field.find_last_not_of(std::string_view(" \0", 2));
    return std::string(end == std::string_view::npos ? std::string_view{} : field.substr(0, end + 1));
}

std::string dateTimeText(const RegisterTime &t) {
    char text[64];
    // Each field is at least two digits; a year passed as 2024 prints all four.
    std::snprintf(text, sizeof text, "%02d.%02d.%02d %02d:%02d", t.day, t.month, t.year, t.hour, t.minute);
    return text;
}

std::string dateText(int day, int month, int year) {
    char text[64];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d", day, month, year);
    return text;
}

std::string percentText(int percent) {
    // Built from a std::string: GCC 12 takes "literal" + std::string for an
    // overlapping copy (-Wrestrict) in Release builds.
    std::string text = percent > 0 ? "+" : "";
    // Zero gets no sign and prints as "0%".
    return text + std::to_string(percent) + "%";
}

std::string amountLine(std::string_view utf8Label, Kopecks amount) {
    // The label is converted before columns() measures it, so its width counts code page bytes,
    // not UTF-8 ones.
    return columns(cp866(utf8Label), moneyText(amount));
}

} // namespace emu
