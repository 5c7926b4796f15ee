// SPDX-License-Identifier: MIT
#include "Zelmregdll_helpers.h"

#include "Zelmregdll.h"
#include "deadline.h"
#include "frame.h"

#include <cstring>
#include <utility>

namespace zelm {
namespace {

// The printer state polls 1 to 59 are not trusted with: the register
// reports it late after a printing command.
constexpr int kFirstTrustedPrinterPoll = 60;
constexpr std::uint8_t kPrinterNotReadyState = 8;

std::chrono::milliseconds &waitReadyLimit() {
    static std::chrono::milliseconds limit = kWaitReadyLimit;
    return limit;
}

Status readMemory(std::uint8_t command, std::uint16_t address, std::uint8_t count, std::uint8_t *destination) {
    destination[0] = 0;
    if (count > kMaxFrame - 3) return status::BadParameter;
    Answer answer;
    if (Status s = exchange(Request(command).u8(count).u16(address).seal(), answer)) {
        destination[0] = 0;
        return s;
    }
    answer.copy(1, destination, count);
    destination[count] = 0;
    return status::Ok;
}

} // namespace

Status readRegisterBlock(std::uint16_t address, std::uint8_t count, std::uint8_t *destination) {
    if (Status s = readMemory(0x97, address, count, destination)) return s;
    return waitReady();
}

Status readRegisterMemory(std::uint16_t address, std::uint8_t count, std::uint8_t *destination) {
    return readMemory(0xE7, address, count, destination);
}

Request adminCheckFrame(std::string_view password) {
    return std::move(Request(0xAF).text(password, kPasswordWidth).u8(0x01).seal());
}

Request adminChangeFrame(std::string_view oldPassword, std::string_view newPassword) {
    return std::move(Request(0xAF).text(oldPassword, kPasswordWidth).u8(0x00).text(newPassword, kPasswordWidth).seal());
}

Status sendThenWait(const Request &request) {
    Answer answer;
    if (Status s = exchange(request, answer)) return s;
    return waitReady();
}

Status sendInTurn(std::span<const Request> frames) {
    Status ready = status::Ok;
    for (const Request &frame : frames) {
        Answer answer;
        if (Status s = exchange(frame, answer)) return s;
        ready = waitReady();
    }
    return ready;
}

Status presentAdminPassword(std::string_view password) {
    Answer answer;
    if (Status s = exchange(adminCheckFrame(password), answer)) return s;
    waitReady();
    return status::Ok;
}

void setWaitReadyLimit(std::chrono::milliseconds limit) { waitReadyLimit() = limit; }

Status waitReady() {
    const Deadline giveUp = Deadline::after(waitReadyLimit());
    for (int poll = 1;; ++poll) {
        RegisterState state;
        const Status s = pollStatus(state);
        const std::uint8_t combined = s | state.cmd;
        const bool trusted = poll >= kFirstTrustedPrinterPoll;
        const std::uint8_t printer = trusted ? state.prn : 0;
        const bool done = combined == status::Ok || printer == kPrinterNotReadyState || s == status::LinkDead ||
                          combined == status::NoPaper;
        if (done) return trusted && printer != 0 ? status::PrinterNotReady : s;
        if (giveUp.expired()) return status::RegisterBusy;
    }
}

void toDeviceCharset(char *text) {
    for (; *text; ++text) {
        const auto c = static_cast<unsigned char>(*text);
        unsigned char mapped = c;
        if (c >= 0xC0 && c <= 0xEF) mapped = c - 0x40;      // А…Я, а…п
        else if (c >= 0xF0) mapped = c - 0x10;              // р…я
        else if (c == 0xA8) mapped = 0xF0;                  // Ё
        else if (c == 0xB8) mapped = 0xF1;                  // ё
        else if (c == 0xB9) mapped = 0xFC;                  // №
        else if (c == 0xA4) mapped = 0xFD;                  // ¤
        else if (c == 0xA7) mapped = 0x15;                  // §
        *text = static_cast<char>(mapped);
    }
}

namespace {

void packDigits(std::uint32_t value, std::uint8_t *destination, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        const std::uint32_t units = value % 10;
        const std::uint32_t tens = (value / 10) % 10;
        destination[i] = static_cast<std::uint8_t>(tens << 4 | units);
        value /= 100;
    }
}

std::uint32_t magnitude(std::int32_t value) {
    return value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
}

} // namespace

bool toBcd8(std::int32_t value, std::uint8_t *destination) {
    packDigits(magnitude(value), destination, 4);
    return true;
}

bool toBcd4(std::uint32_t value, std::uint8_t *destination) {
    packDigits(value, destination, 2);
    return true;
}

bool toBcd2(std::int32_t value, std::uint8_t *destination) {
    packDigits(magnitude(value), destination, 1);
    return true;
}

void unpackDosDate(std::uint16_t packed, DateTimeRecord &destination) {
    destination.day = packed & 0x1F;
    destination.month = (packed >> 5) & 0x0F;
    destination.year = packed >> 9;
    destination.hour = 0;
    destination.minute = 0;
}

void padRight(char *text, std::int32_t width, char fill) {
    auto length = static_cast<std::int32_t>(std::strlen(text));
    while (length < width) text[length++] = fill;
    if (length == width) text[width] = '\0';
}

} // namespace zelm
