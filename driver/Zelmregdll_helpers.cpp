// SPDX-License-Identifier: MIT
#include "Zelmregdll_helpers.h"

#include "Zelmregdll.h"
#include "command_bytes.h"
#include "deadline.h"

#include <cstring>
#include <utility>

namespace zelm {
namespace {

// The printer state polls 1 to 59 are not trusted with: the register
// reports it late after a printing command.
constexpr int kFirstTrustedPrinterPoll = 60;
// This is only seen from the 60th poll on, because earlier polls mask the printer state to 0.
constexpr std::uint8_t kPrinterNotReadyState = 8;

// The byte after the password in the administrator-password frame.
constexpr std::uint8_t kChangeForm = 0x00;
constexpr std::uint8_t kCheckForm = 0x01;

// A function-local static, so that setWaitReadyLimit and waitReady share one value; it starts at
// kWaitReadyLimit.
std::chrono::milliseconds &waitReadyLimit() {
    static std::chrono::milliseconds limit = kWaitReadyLimit;
    return limit;
}

// destination must hold count + 1 bytes. Its first byte is zeroed up front, so any failure leaves
// an empty record. The count is refused when the answer frame could not carry it. On success,
// answer bytes from index 1 are copied. For example, a count of 4 fills bytes 0 to 3 and writes 0
// at byte 4.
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

// The wait follows only a successful read; a failed read returns at once without waiting.
Status readRegisterBlock(std::uint16_t address, std::uint8_t count, std::uint8_t *destination) {
    if (Status s = readMemory(command::kReadFiscalMemory, address, count, destination)) return s;
    return waitReady();
}

Status readRegisterMemory(std::uint16_t address, std::uint8_t count, std::uint8_t *destination) {
    return readMemory(command::kReadWorkingMemory, address, count, destination);
}

// Five bytes, so that a 4-byte read still has room for the trailing 0 readMemory writes. A size of
// 0 reads nothing and yields 0.
Status readUnsigned(std::uint16_t address, std::uint8_t size, std::uint32_t &value) {
    std::uint8_t bytes[sizeof value + 1];
    if (size > sizeof value) return status::BadParameter;
    if (Status s = readRegisterMemory(address, size, bytes)) return s;
    // For example, the bytes 0x34 0x12 with a size of 2 give 0x1234.
    value = littleEndian(bytes, size);
    return status::Ok;
}

Status readU16(std::uint16_t address, std::uint16_t &value) {
    std::uint32_t wide = 0;
    if (Status s = readUnsigned(address, sizeof value, wide)) return s;
    value = static_cast<std::uint16_t>(wide);
    return status::Ok;
}

Status readU32(std::uint16_t address, std::uint32_t &value) { return readUnsigned(address, sizeof value, value); }

// The value is zeroed first, so a failed read hands the caller 0.
Status readWordThenWait(std::uint16_t address, unsigned int &value) {
    value = 0;
    std::uint16_t word = 0;
    if (Status s = readU16(address, word)) return s;
    value = word;
    return waitReady();
}

Status readF64(std::uint16_t address, double &value) {
    // Nine bytes: the double itself plus readMemory's trailing 0.
    std::uint8_t bytes[sizeof value + 1];
    if (Status s = readRegisterMemory(address, sizeof value, bytes)) return s;
    std::memcpy(&value, bytes, sizeof value); // x86 and ARM hosts alike are little-endian
    return status::Ok;
}

Request adminCheckFrame(std::string_view password) {
    return std::move(Request(command::kAdminPassword).text(password, kPasswordWidth).u8(kCheckForm).seal());
}

// The frame carries the old password, then the form byte, then the new password, each password
// padded to 4 bytes.
Request adminChangeFrame(std::string_view oldPassword, std::string_view newPassword) {
    return std::move(Request(command::kAdminPassword)
                         .text(oldPassword, kPasswordWidth)
                         .u8(kChangeForm)
                         .text(newPassword, kPasswordWidth)
                         .seal());
}

Status sendThenWait(const Request &request) {
    Answer answer;
    if (Status s = exchange(request, answer)) return s;
    return waitReady();
}

// Each wait's status overwrites the one before it. An exchange failure returns at once. An empty
// span sends nothing and returns 0.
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
    // This wait's status is dropped; only a refused check frame stops the caller.
    waitReady();
    return status::Ok;
}

void setWaitReadyLimit(std::chrono::milliseconds limit) { waitReadyLimit() = limit; }

Status pollStatus(RegisterState &state) {
    // The state is reset first, so every early return leaves it all zero. On success, cmd comes
    // from answer byte 1, prn from byte 2 and the 16-bit flags from byte 3.
    state = RegisterState{};
    if (Status s = requireConnection()) return s;
    Answer answer;
    if (Status s = exchange(Request::bare(command::kStatusPoll), answer)) return s;
    state.cmd = answer.u8(1);
    state.prn = answer.u8(2);
    state.flags = answer.u16(3);
    return status::Ok;
}

// The fields are copied even when the poll fails, so a caller then gets zeros.
Status pollStatusInto(unsigned char &cmd, unsigned char &prn, unsigned int &flags) {
    RegisterState state;
    const Status result = pollStatus(state);
    cmd = state.cmd;
    prn = state.prn;
    flags = state.flags;
    return result;
}

// The poll status is ORed with the executing command, so combined is 0 only when the poll
// succeeded and nothing is running. For example, with prn 8 on poll 5 the printer is masked to 0
// and polling goes on; on poll 60 it ends with PrinterNotReady. The deadline is checked only after
// a poll, so even a zero limit polls once.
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

// For example, 0xC0 becomes 0x80 and 0xF0 becomes 0xE0. Bytes outside the listed ranges and values
// pass through unchanged.
void toDeviceCharset(char *text) {
    for (; *text; ++text) {
        const auto c = static_cast<unsigned char>(*text);
        unsigned char mapped = c;
        if (c >= 0xC0 && c <= 0xEF)
            mapped = c - 0x40; // А…Я, а…п
        else if (c >= 0xF0)
            mapped = c - 0x10; // р…я
        else if (c == 0xA8)
            mapped = 0xF0; // Ё
        else if (c == 0xB8)
            mapped = 0xF1; // ё
        else if (c == 0xB9)
            mapped = 0xFC; // №
        else if (c == 0xA4)
            mapped = 0xFD; // ¤
        else if (c == 0xA7)
            mapped = 0x15; // §
        *text = static_cast<char>(mapped);
    }
}

namespace {

// Negation is done in unsigned arithmetic, so the most negative int32 gives 2147483648 without
// signed overflow.
std::uint32_t magnitude(std::int32_t value) {
    return value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
}

} // namespace

// These always return true. The sign is dropped, so -1234 packs as 1234.
bool toBcd8(std::int32_t value, std::uint8_t *destination) {
    packBcd(magnitude(value), destination, 4);
    return true;
}

bool toBcd4(std::uint32_t value, std::uint8_t *destination) {
    packBcd(value, destination, 2);
    return true;
}

bool toBcd2(std::int32_t value, std::uint8_t *destination) {
    packBcd(magnitude(value), destination, 1);
    return true;
}

// For example, (5 << 9) | (3 << 5) | 17 = 2673 gives day 17, month 3, year 5. Hour and minute are
// zeroed because the packed form holds no time.
void unpackDosDate(std::uint16_t packed, DateTimeRecord &destination) {
    destination.day = packed & 0x1F;
    destination.month = (packed >> 5) & 0x0F;
    destination.year = packed >> 9;
    destination.hour = 0;
    destination.minute = 0;
}

} // namespace zelm
