// SPDX-License-Identifier: MIT
#include "code_page.h"

#include <algorithm>
#include <stdexcept>

namespace emu {
namespace {

// The upper half of code page 866, byte 0x80 first.
constexpr std::u32string_view kUpperHalf = U"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
                                           U"абвгдежзийклмноп"
                                           U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
                                           U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
                                           U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
                                           U"рстуфхцчшщъыьэюя"
                                           U"ЁёЄєЇїЎў°∙·√№¤■\u00A0";
// Exactly one entry per byte 0x80 to 0xFF, indexed by the byte less 0x80.
static_assert(kUpperHalf.size() == 128);

// Used for bad UTF-8 and for missing characters alike, so a caller cannot tell the two apart.
[[noreturn]] void refuse() { throw std::invalid_argument("text not in code page 866"); }

// One code point from the front of `text`, which it consumes.
char32_t takeCodePoint(std::string_view &text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    // The lead byte gives the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3.
    // Four-byte leads and stray continuation bytes give 0 and are refused. For example, Д is D0
    // 94: 0xD0 >> 5 is 6, so the length is 2, and the point is 0x10 << 6 | 0x14 = 0x414.
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 0;
    // A sequence cut short by the end of the text is refused before reading past it.
    if (length == 0 || text.size() < length) refuse();
    char32_t point = length == 1 ? lead : lead & (length == 2 ? 0x1F : 0x0F);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next >> 6) != 0x2) refuse();
        point = point << 6 | (next & 0x3F);
    }
    text.remove_prefix(length);
    return point;
}

unsigned char toCp866(char32_t point) {
    if (point < 0x80) return static_cast<unsigned char>(point);
    // A linear search through the 128 entries: Д, at index 4, becomes 0x84.
    const auto found = std::find(kUpperHalf.begin(), kUpperHalf.end(), point);
    if (found == kUpperHalf.end()) refuse();
    return static_cast<unsigned char>(0x80 + (found - kUpperHalf.begin()));
}

// Every character of the code page lies below U+10000, so three bytes at most.
void appendUtf8(std::string &out, char32_t point) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        // Reverses the decoding: 0x414 gives 0xC0 | 0x10 = 0xD0, then 0x80 | 0x14 = 0x94.
        out.push_back(static_cast<char>(0xC0 | point >> 6));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | point >> 12));
        out.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

} // namespace

std::string cp866(std::string_view utf8) {
    std::string out;
    while (!utf8.empty()) out.push_back(static_cast<char>(toCp866(takeCodePoint(utf8))));
    return out;
}

std::string fromCp866(std::string_view bytes) {
    std::string out;
    // A starting guess only: ASCII takes one byte, the upper half two or three.
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        appendUtf8(out, byte < 0x80 ? char32_t{byte} : kUpperHalf[byte - 0x80]);
    }
    return out;
}

} // namespace emu
