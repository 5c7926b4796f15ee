/* SPDX-License-Identifier: MIT */
// What the exported functions share: the guards they open with.
#pragma once

#include "Zelmregport.h"
#include "status_codes.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace zelm {

// 243 when any of the pointers is null, else 0: the first guard of a
// function with required outputs.
template <class... Pointers>
Status requirePointers(const Pointers *...pointers) {
    return ((pointers != nullptr) && ...) ? status::Ok : status::BadParameter;
}

inline Status requireConnection() { return isConnected() ? status::Ok : status::NotConnected; }

// 245 when any of the texts is empty: a required text is missing.
inline Status requireTexts(std::initializer_list<std::string_view> texts) {
    for (std::string_view text : texts)
        if (text.empty()) return status::MissingText;
    return status::Ok;
}

// 244 when a text is longer than its field.
struct TextField {
    std::string_view text;
    std::size_t width;
};
inline Status requireFits(std::initializer_list<TextField> fields) {
    for (const TextField &field : fields)
        if (field.text.size() > field.width) return status::BadTextLength;
    return status::Ok;
}

// Copies a text field of a record to the caller: at most `width` bytes,
// stopping at a NUL inside the field, then a NUL.
inline void copyField(char *destination, const std::uint8_t *field, std::size_t width) {
    std::size_t n = 0;
    for (; n < width && field[n] != 0; ++n) destination[n] = static_cast<char>(field[n]);
    destination[n] = '\0';
}

// A caller's text; a null pointer is an empty text.
inline std::string_view textOf(const char *text) { return text ? std::string_view(text) : std::string_view(); }

} // namespace zelm
