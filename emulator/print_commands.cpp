// SPDX-License-Identifier: MIT
// The printer driven by the host: raw bytes, a line of text, the cut of the
// roll and a barcode. Text is taken in the printer's code page as it came.
#include "code_page.h"
#include "print_layout.h"
#include "register_core.h"

#include <algorithm>
#include <cstdio>

namespace emu {
namespace {

// The printer takes at most this much at a time; the register refuses a
// longer run rather than cut it.
constexpr std::size_t kMaxPrintBytes = 250;

constexpr std::uint8_t kFullCut = 1;
constexpr std::uint8_t kPartialCut = 0;

// A barcode: flags, height, the count of data bytes, position, the data.
constexpr std::size_t kBarcodeHeaderLength = 4;
constexpr std::size_t kMaxBarcodeBytes = 34;
constexpr int kLastBarcodePosition = 5;
// The scale travels less 2, in two bits; the printer goes up to 4.
constexpr int kMinScale = 2;
constexpr int kMaxScale = 4;

// Box-drawing bytes of the code page the cut marks are drawn with.
const char kDoubleRule = cp866("═")[0];
const char kSingleRule = cp866("─")[0];

// Barcode data of printable bytes is shown as it stands, any other as hex.
std::string barcodeData(const Bytes &data, std::size_t offset) {
    const bool printable =
        std::all_of(data.begin() + offset, data.end(), [](std::uint8_t b) { return b >= 0x20 && b != 0x7F; });
    if (printable) return std::string(data.begin() + offset, data.end());
    std::string hex = "HEX";
    for (auto byte = data.begin() + offset; byte != data.end(); ++byte) {
        char digits[4];
        std::snprintf(digits, sizeof digits, " %02X", *byte);
        hex += digits;
    }
    return hex;
}

} // namespace

void RegisterCore::printRule(char fill) { print(std::string(kPaperWidth, fill)); }

// 0x21: bytes straight to the printer.
Bytes RegisterCore::printRaw(const Bytes &data) {
    if (data.size() > kMaxPrintBytes) return answerFrame(reply::ForbiddenCommand);
    printer_.feed(data);
    return answerFrame(reply::Ok);
}

// 0x20: one line of text, 1 to 250 bytes.
Bytes RegisterCore::printText(const Bytes &data) {
    if (data.empty() || data.size() > kMaxPrintBytes) return answerFrame(reply::ForbiddenCommand);
    print(std::string(data.begin(), data.end()));
    return answerFrame(reply::Ok);
}

// 0x58: cuts the roll, all through (1) or leaving a tab (0). The tape
// shows the cut as a line of its own.
Bytes RegisterCore::cut(const Bytes &data) {
    if (data.size() != 1) return answerFrame(reply::ForbiddenCommand);
    if (data[0] != kFullCut && data[0] != kPartialCut) return answerFrame(reply::BadParameter);
    print(data[0] == kFullCut ? centred(cp866("ОТРЕЗ"), kDoubleRule) : centred(cp866("НЕПОЛНЫЙ ОТРЕЗ"), kSingleRule));
    return answerFrame(reply::Ok);
}

// 0x7C: a barcode. The flags hold its type (bits 0-2), scale less 2 (bits
// 3-4), where its text goes (bits 5-6) and the text's font (bit 7). The
// tape describes it rather than draws it.
Bytes RegisterCore::barcode(const Bytes &data) {
    if (data.size() < kBarcodeHeaderLength) return answerFrame(reply::ForbiddenCommand);
    const std::uint8_t flags = data[0], height = data[1], count = data[2], position = data[3];
    if (count == 0 || count > kMaxBarcodeBytes) return answerFrame(reply::BadParameter);
    if (data.size() != kBarcodeHeaderLength + count) return answerFrame(reply::ForbiddenCommand);
    const int type = flags & 0x07, scale = kMinScale + (flags >> 3 & 0x03), text = flags >> 5 & 0x03, font = flags >> 7;
    if (scale > kMaxScale || height == 0 || position > kLastBarcodePosition) return answerFrame(reply::BadParameter);
    char description[160];
    std::snprintf(description, sizeof description,
                  "тип %d, масштаб %d, высота %d, позиция %d, текст %d, шрифт %d: ", type, scale, int{height},
                  int{position}, text, font);
    print(cp866("ШТРИХКОД ") + cp866(description) + barcodeData(data, kBarcodeHeaderLength));
    return answerFrame(reply::Ok);
}

} // namespace emu
