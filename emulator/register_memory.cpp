// SPDX-License-Identifier: MIT
#include "register_memory.h"

#include <stdexcept>

namespace emu {

Memory::Memory(std::size_t size, std::uint8_t fill) : cells_(size, fill) {
    // The size check keeps the modulo in read and write from dividing by zero.
    if (size == 0) throw std::invalid_argument("a register memory needs at least one byte");
}

Bytes Memory::read(std::size_t offset, std::size_t count) const {
    Bytes out;
    out.reserve(count);
    // Each address wraps by modulo: in a 16-byte memory, read(14, 4) takes cells 14, 15, 0 and 1.
    for (std::size_t i = 0; i < count; ++i) out.push_back(cells_[(offset + i) % cells_.size()]);
    return out;
}

void Memory::write(std::size_t offset, const Bytes &bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) cells_[(offset + i) % cells_.size()] = bytes[i];
}

} // namespace emu
