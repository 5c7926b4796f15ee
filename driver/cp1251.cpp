// SPDX-License-Identifier: MIT
#include "cp1251.h"

#include <cstdint>

namespace zelm {
namespace {

// The code points above U+007F that Windows-1251 holds outside the
// contiguous А…я block, as (code point, byte).
struct Extra {
    char32_t codePoint;
    unsigned char byte;
};
// Searched linearly, so the entries may stand in any order.
constexpr Extra kExtras[] = {
    {0x0402, 0x80}, {0x0403, 0x81}, {0x201A, 0x82}, {0x0453, 0x83}, {0x201E, 0x84},
    {0x2026, 0x85}, {0x2020, 0x86}, {0x2021, 0x87}, {0x20AC, 0x88}, {0x2030, 0x89},
    {0x0409, 0x8A}, {0x2039, 0x8B}, {0x040A, 0x8C}, {0x040C, 0x8D}, {0x040B, 0x8E},
    {0x040F, 0x8F}, {0x0452, 0x90}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93},
    {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97}, {0x2122, 0x99},
    {0x0459, 0x9A}, {0x203A, 0x9B}, {0x045A, 0x9C}, {0x045C, 0x9D}, {0x045B, 0x9E},
    {0x045F, 0x9F}, {0x00A0, 0xA0}, {0x040E, 0xA1}, {0x045E, 0xA2}, {0x0408, 0xA3},
    {0x00A4, 0xA4}, {0x0490, 0xA5}, {0x00A6, 0xA6}, {0x00A7, 0xA7}, {0x0401, 0xA8},
    {0x00A9, 0xA9}, {0x0404, 0xAA}, {0x00AB, 0xAB}, {0x00AC, 0xAC}, {0x00AD, 0xAD},
    {0x00AE, 0xAE}, {0x0407, 0xAF}, {0x00B0, 0xB0}, {0x00B1, 0xB1}, {0x0406, 0xB2},
    {0x0456, 0xB3}, {0x0491, 0xB4}, {0x00B5, 0xB5}, {0x00B6, 0xB6}, {0x00B7, 0xB7},
    {0x0451, 0xB8}, {0x2116, 0xB9}, {0x0454, 0xBA}, {0x00BB, 0xBB}, {0x0458, 0xBC},
    {0x0405, 0xBD}, {0x0455, 0xBE}, {0x0457, 0xBF},
};

unsigned char toCp1251(char32_t cp) {
    // ASCII passes through as the same byte.
    if (cp < 0x80) return static_cast<unsigned char>(cp);
    // The 64 letters U+0410 to U+044F are contiguous in both sets: U+0416 gives 0xC0 + 6 = 0xC6,
    // and U+044F gives 0xFF.
    if (cp >= 0x0410 && cp <= 0x044F) return static_cast<unsigned char>(0xC0 + (cp - 0x0410));
    for (const Extra &e : kExtras)
        if (e.codePoint == cp) return e.byte;
    // Anything unlisted becomes '?', including the U+FFFD that nextCodePoint returns for malformed
    // input.
    return '?';
}

// Decodes one UTF-8 sequence at text[pos], advancing pos; a malformed one
// yields U+FFFD and consumes one byte.
char32_t nextCodePoint(std::string_view text, std::size_t &pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    // The lead byte's high bits give the count of continuation bytes; a stray continuation byte or
    // a lead above 0xF7 gives -1.
    const int extra = lead < 0x80             ? 0
                      : (lead & 0xE0) == 0xC0 ? 1
                      : (lead & 0xF0) == 0xE0 ? 2
                      : (lead & 0xF8) == 0xF0 ? 3
                                              : -1;
    // A sequence cut off by the end of the text also fails; consuming one byte keeps the loop in
    // utf8ToCp1251 moving forward.
    if (extra < 0 || pos + extra >= text.size()) {
        ++pos;
        return 0xFFFD;
    }
    // Keeps the lead's payload bits (mask 0x1F, 0x0F or 0x07): for D0 96, 0xD0 & 0x1F = 0x10, then
    // (0x10 << 6) | 0x16 = U+0416.
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        const auto cont = static_cast<unsigned char>(text[pos + i]);
        // Only the lead is consumed here, so the offending byte is read again as a new lead.
        if ((cont & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cont & 0x3F);
    }
    pos += extra + 1;
    return cp;
}

} // namespace

std::string utf8ToCp1251(std::string_view utf8) {
    std::string out;
    // Each code point consumes at least one input byte and yields one output byte, so the output
    // never outgrows the input.
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();)
        out.push_back(static_cast<char>(toCp1251(nextCodePoint(utf8, pos))));
    return out;
}

} // namespace zelm
