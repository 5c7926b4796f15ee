// SPDX-License-Identifier: MIT
#include "receipt_commands.h"

#include <bit>
#include <cstring>

namespace zelm::till {
namespace {

// appendMoney copies the double's bytes exactly as they lie in memory, so they match the wire only
// on a little-endian host.
static_assert(std::endian::native == std::endian::little, "the register's doubles travel little-endian");

constexpr std::size_t kSectionWidth = 20;
constexpr std::size_t kBillNumberWidth = 20;

void appendText(std::vector<std::uint8_t> &data, const std::string &text, std::size_t width) {
    // Every text field is exactly width bytes: shorter text is padded with spaces and longer text
    // is cut, so the bytes after it stay where the register expects them.
    for (std::size_t i = 0; i < width; ++i) data.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ');
}

// Each amount takes the eight bytes of a double in units. For example, 1250 kopecks travels as
// 12.5.
void appendMoney(std::vector<std::uint8_t> &data, Kopecks amount) {
    const double units = toUnits(amount);
    std::uint8_t bytes[sizeof units];
    std::memcpy(bytes, &units, sizeof units);
    data.insert(data.end(), std::begin(bytes), std::end(bytes));
}

// A percent as one byte: sign and magnitude.
std::uint8_t percentByte(int percent) { return static_cast<std::uint8_t>(percent >= 0 ? percent : 0x80 - percent); }

} // namespace

std::vector<Command> headerRun(const std::string &section866, std::uint8_t sectionCode) {
    // The section command carries its code byte and then the 20-byte name. It goes last, after the
    // three bare commands.
    Command section{0x49, {sectionCode}};
    appendText(section.data, section866, kSectionWidth);
    return {{0x57, {}}, {0x46, {}}, {0x44, {}}, section};
}

std::vector<Command> lineTail(bool withPercent) {
    std::vector<Command> run{{0x96, {}}, {0x8B, {}}, {0x91, {}}};
    if (withPercent) run.push_back({0x25, {}});
    return run;
}

std::vector<Command> paidRun() { return {{0xE1, {}}, {0x88, {}}}; }

std::vector<Command> closingSequence(const Payment &payment, const std::string &billNumber866) {
    std::vector<Command> sequence;
    // A zero percent sends nothing. A negative percent sets the high bit, so -5 becomes 0x80 + 5 =
    // 0x85.
    if (payment.percent != 0) sequence.push_back({0x24, {percentByte(payment.percent)}});
    if (payment.taxes != 0) sequence.push_back({0x47, {payment.taxes}});
    // The bill number is sent only when one is given.
    if (!billNumber866.empty()) {
        Command bill{0x4E, {}};
        appendText(bill.data, billNumber866, kBillNumberWidth);
        sequence.push_back(bill);
    }
    Command payments{0x8E, {}};
    // The payment command is always sent with all four amounts, zeros included, in the order cash,
    // cashless, credit, container: 32 bytes in all.
    for (Kopecks amount : {payment.cash, payment.cashless, payment.credit, payment.container})
        appendMoney(payments.data, amount);
    sequence.push_back(payments);
    for (Command &c : paidRun()) sequence.push_back(std::move(c));
    return sequence;
}

} // namespace zelm::till
