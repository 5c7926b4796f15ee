#include "code_page.h"

#include <stdexcept>

namespace emu {
namespace {

[[noreturn]] void refuse() { throw std::invalid_argument("text not in code page 866"); }

// One code point from the front of `text`, which it consumes.
char32_t takeCodePoint(std::string_view &text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 0;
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
    // А..п run on from 0x80; р..я come after the box-drawing block.
    if (point >= U'А' && point <= U'п') return static_cast<unsigned char>(0x80 + (point - U'А'));
    if (point >= U'р' && point <= U'я') return static_cast<unsigned char>(0xE0 + (point - U'р'));
    if (point == U'Ё') return 0xF0;
    if (point == U'ё') return 0xF1;
    if (point == U'№') return 0xFC;
    refuse();
}

} // namespace

std::string cp866(std::string_view utf8) {
    std::string out;
    while (!utf8.empty()) out.push_back(static_cast<char>(toCp866(takeCodePoint(utf8))));
    return out;
}

} // namespace emu
