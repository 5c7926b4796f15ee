// SPDX-License-Identifier: MIT
#include "printer.h"

namespace emu {
namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kStatusRequest = 0x76; // 'v' after ESC
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kDelete = 0x7F;

bool printable(std::uint8_t byte) { return byte >= 0x20 && byte != kDelete; }

} // namespace

void Printer::feed(const Bytes &bytes) {
    // Counts a job even when `bytes` is empty.
    ++jobs_;
    for (std::uint8_t byte : bytes) {
        // The flag outlives the call, so an ESC ending one call pairs with the first byte of the
        // next.
        if (afterEscape_) {
            afterEscape_ = false;
            // Any other byte after ESC is handled as if the ESC were absent: ESC 'A' puts 'A' on
            // the line, and ESC ESC waits again.
            if (byte == kStatusRequest) continue;
        }
        if (byte == kEscape) {
            afterEscape_ = true;
        } else if (byte == kLineFeed) {
            finishLine();
        } else if (printable(byte)) {
            current_.push_back(static_cast<char>(byte));
        }
    }
}

void Printer::print(std::string_view line) {
    ++jobs_;
    // Raw bytes waiting for their 0x0A become a line of their own first.
    if (!current_.empty()) finishLine();
    for (char c : line)
        if (printable(static_cast<std::uint8_t>(c))) current_.push_back(c);
    finishLine();
}

void Printer::finishLine() {
    lines_.push_back(std::move(current_));
    // Clearing after the move leaves current_ surely empty for the next line.
    current_.clear();
}

} // namespace emu
