/* SPDX-License-Identifier: MIT */
// A memory of the register as its read commands see it: a run of bytes
// whose addresses wrap around at the end, so a read or write that runs
// past the last byte carries on at the first, as the device's address
// counter does.
#pragma once

#include "frame_check.h"

#include <cstddef>
#include <cstdint>

namespace emu {

class Memory {
public:
    // `fill` is what never-written cells hold: 0x00 for working memory,
    // 0xFF for the erased cells of fiscal memory. Throws
    // std::invalid_argument for a size of 0.
    Memory(std::size_t size, std::uint8_t fill);

    Bytes read(std::size_t offset, std::size_t count) const;
    void write(std::size_t offset, const Bytes &bytes);
    std::size_t size() const { return cells_.size(); }

private:
    Bytes cells_;
};

} // namespace emu
