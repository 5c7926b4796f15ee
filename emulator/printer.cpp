#include "printer.h"

namespace emu {
namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kStatusRequest = 0x76; // 'v' after ESC
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kDelete = 0x7F;

} // namespace

void Printer::feed(const Bytes &bytes) {
    for (std::uint8_t byte : bytes) {
        if (afterEscape_) {
            afterEscape_ = false;
            if (byte == kStatusRequest) continue;
        }
        if (byte == kEscape) {
            afterEscape_ = true;
        } else if (byte == kLineFeed) {
            lines_.push_back(std::move(current_));
            current_.clear();
        } else if (byte >= 0x20 && byte != kDelete) {
            current_.push_back(static_cast<char>(byte));
        }
    }
}

} // namespace emu
