/* SPDX-License-Identifier: MIT */
// A line held in memory whose far end plays a script of answers: the seam
// through which a fuzzer feeds the driver arbitrary bytes as if a register
// had sent them.
#pragma once

#include "Zelmregport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zelmfuzz {

// The script is a run of chunks, each a length byte and that many bytes;
// every read takes the next chunk (a length of 0, or the end of the script,
// is a read on which nothing arrived). A chunk longer than the read's limit
// is handed out over several reads.
class ScriptedLine final : public zelm::Line {
public:
    ScriptedLine(const std::uint8_t *script, std::size_t size) : script_(script), size_(size) {}

    void purgeInput() override { pending_ = 0; }

    bool write(const std::uint8_t *, std::uint32_t) override { return true; }

    bool read(std::uint8_t *buffer, std::uint32_t &count) override {
        if (pending_ == 0) {
            if (position_ >= size_) return false;
            const std::size_t announced = script_[position_++];
            pending_ = std::min(announced, size_ - position_);
            if (pending_ == 0) return false;
        }
        const std::size_t n = std::min<std::size_t>(pending_, count);
        std::memcpy(buffer, script_ + position_, n);
        position_ += n;
        pending_ -= n;
        count = static_cast<std::uint32_t>(n);
        return true;
    }

private:
    const std::uint8_t *script_;
    std::size_t size_;
    std::size_t position_ = 0;
    std::size_t pending_ = 0;
};

} // namespace zelmfuzz
