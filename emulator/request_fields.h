// Fixed-width fields of a request's data, taken as they stand: text is
// neither trimmed of its padding nor converted from the register's code
// page, so that what the host sent is what the register keeps.
#pragma once

#include "frame_check.h"
#include "register_clock.h"

#include <cstddef>
#include <string>

namespace emu {

inline std::string textField(const Bytes &data, std::size_t offset, std::size_t width) {
    return std::string(data.begin() + offset, data.begin() + offset + width);
}

// Day, month, year, hour, minute, one plain byte each.
inline RegisterTime timeField(const Bytes &data, std::size_t offset) {
    return {data[offset], data[offset + 1], data[offset + 2], data[offset + 3], data[offset + 4]};
}

} // namespace emu
