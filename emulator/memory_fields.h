/* SPDX-License-Identifier: MIT */
// Numbers in the register's memories as its firmware keeps them: unsigned
// counters and doubles, low byte first.
#pragma once

#include "register_memory.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace emu {

// Builds the value from the last byte back to the first, so cells[0] ends lowest: bytes 0x34 0x12
// read as 0x1234. Only four bytes fit; bytes beyond the fourth are shifted out of the result.
inline std::uint32_t readUnsigned(const Memory &memory, std::size_t offset, std::size_t bytes) {
    const Bytes cells = memory.read(offset, bytes);
    std::uint32_t value = 0;
    // Counts i from bytes - 1 down to 0; with bytes 0 the loop never runs and 0 comes back.
    for (std::size_t i = bytes; i-- > 0;) value = value << 8 | cells[i];
    return value;
}

inline void writeUnsigned(Memory &memory, std::size_t offset, std::size_t bytes, std::uint32_t value) {
    Bytes cells;
    // Lowest byte first: 0x1234 with bytes 2 writes 0x34 then 0x12; bits above the field are
    // dropped.
    for (std::size_t i = 0; i < bytes; ++i) cells.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    memory.write(offset, cells);
}

inline Bytes doubleBytes(double value) {
    // Takes the IEEE bit pattern unchanged, so the eight bytes hold the double exactly.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    Bytes out;
    for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
    return out;
}

inline double readDouble(const Memory &memory, std::size_t offset) {
    const Bytes cells = memory.read(offset, 8);
    std::uint64_t bits = 0;
    // Reassembles in the order doubleBytes() writes, so a double read back is the same bit for
    // bit.
    for (std::size_t i = 0; i < 8; ++i) bits |= std::uint64_t{cells[i]} << (8 * i);
    return std::bit_cast<double>(bits);
}

inline void writeDouble(Memory &memory, std::size_t offset, double value) { memory.write(offset, doubleBytes(value)); }

} // namespace emu
