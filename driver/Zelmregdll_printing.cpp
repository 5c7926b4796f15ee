// SPDX-License-Identifier: MIT
// The printer driven directly: a line of free text, a buffer of printer
// bytes, the cut of the tape, a barcode. Only the buffer is converted to
// the register's code page; only the text line and the barcode wait for
// the register afterwards.
#include "Zelmregdll.h"
#include "Zelmregdll_helpers.h"
#include "api_boundary.h"
#include "command_bytes.h"
#include "frame.h"

#include <ZELMEGH.H>

#include <cstring>

using namespace zelm;

namespace {

constexpr std::size_t kMaxPrintedText = 250;
constexpr std::uint8_t kFullCut = 1;
constexpr std::uint8_t kLineFeed = 0x0A;

// Barcode parameters.
constexpr std::uint8_t kLastBarcodeType = 7;
constexpr std::uint8_t kMinScale = 2, kMaxScale = 4;
constexpr std::uint8_t kLastAlign = 3;
constexpr std::uint8_t kLastFont = 1;
constexpr std::uint8_t kLastPosition = 5;
constexpr std::uint8_t kMaxBarcodeBytes = 34;

// Length of a caller's text, looking no further than one byte past the
// longest text accepted.
std::size_t boundedLength(const char *text) { return text ? strnlen(text, kMaxPrintedText + 1) : 0; }

Status sendOnly(const Request &request) {
    Answer answer;
    return exchange(request, answer);
}

} // namespace

StatusCode ZELM_CALL ZELM_printText(const char *text) {
    return atBoundary([&]() -> Status {
        const std::size_t length = boundedLength(text);
        if (length > kMaxPrintedText) return status::BadTextLength;
        if (Status s = requireConnection()) return s;
        // An empty text prints an empty line: a line feed to the printer.
        if (length == 0) return sendThenWait(Request(command::kPrinterBytes).u8(kLineFeed).seal());
        return sendThenWait(Request(command::kPrintLine).bytes(text, static_cast<std::uint32_t>(length)).seal());
    });
}

StatusCode ZELM_CALL ZELM_printTextBuffer(char *textbuf, unsigned char textbufcount) {
    return atBoundary([&]() -> Status {
        if (boundedLength(textbuf) > kMaxPrintedText) return status::BadTextLength;
        if (textbufcount > kMaxPrintedText) return status::BadParameter;
        if (!textbuf && textbufcount > 0) return status::BadParameter;
        if (Status s = requireConnection()) return s;
        if (textbuf) toDeviceCharset(textbuf);
        return sendOnly(Request(command::kPrinterBytes).bytes(textbuf, textbufcount).seal());
    });
}

StatusCode ZELM_CALL ZELM_cutCheque(unsigned char cutMode) {
    return atBoundary([&]() -> Status {
        if (Status s = requireConnection()) return s;
        return sendOnly(Request(command::kCut).u8(cutMode == kFullCut ? 1 : 0).seal());
    });
}

StatusCode ZELM_CALL ZELM_printBarCode(unsigned char type, unsigned char scale, unsigned char height, unsigned char pos,
                                       unsigned char font, unsigned char align, unsigned char cnt,
                                       const unsigned char *data) {
    return atBoundary([&]() -> Status {
        if (Status s = requireConnection()) return s;
        const bool valid = type <= kLastBarcodeType && scale >= kMinScale && scale <= kMaxScale && font <= kLastFont &&
                           align <= kLastAlign && pos <= kLastPosition && cnt >= 1 && cnt <= kMaxBarcodeBytes &&
                           height != 0;
        if (!valid || !data) return status::BadParameter;
        const auto flags =
            static_cast<std::uint8_t>((type & 7) | ((scale - kMinScale) & 3) << 3 | (align & 3) << 5 | (font & 1) << 7);
        return sendThenWait(Request(command::kBarcode).u8(flags).u8(height).u8(cnt).u8(pos).bytes(data, cnt).seal());
    });
}
