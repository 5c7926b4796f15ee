// SPDX-License-Identifier: MIT
#include "register_link.h"

#include "money.h"

#include <ZELMEGH.H>

#include <array>
#include <cstring>

namespace zelm::till {
namespace {

// CRC-16/MODBUS, sent high byte first, as every request of the register's
// protocol ends.
std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

std::vector<std::uint8_t> frameOf(const Command &command) {
    std::vector<std::uint8_t> frame{command.code};
    frame.insert(frame.end(), command.data.begin(), command.data.end());
    const std::uint16_t crc = crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return frame;
}

// The register prints for a while after some commands; the next request
// waits until the status poll says it is idle, as the driver's own
// functions do. A register that never gets idle is left to the next
// request to find out.
void waitIdle() {
    for (int poll = 0; poll < 1000; ++poll) {
        unsigned char running = 0, printer = 0;
        unsigned int flags = 0;
        const Status s = ZELM_isAlive(&running, &printer, &flags);
        if (s == 0 && running == 0) return;
        if (s != 0 && !isLineFailure(s)) return;
        if (isLineFailure(s) && poll >= RegisterLink::kReadAttempts) return;
    }
}

template <class Read>
Status retried(Read read) {
    Status s = 0;
    for (int attempt = 0; attempt < RegisterLink::kReadAttempts; ++attempt) {
        s = read();
        if (!isLineFailure(s)) return s;
    }
    return s;
}

constexpr int kOfferAttempts = 3;

} // namespace

// Working memory: the document status word, two bytes at 0x100C.
const Command kReadDocumentStatus{0xE7, {2, 0x0C, 0x10}};
const Command kReadSubtotal{0xA8, {}};
// Working memory: the count of completed documents, two bytes at 0x1032.
const Command kReadCompletedCount{0xE7, {2, 0x32, 0x10}};

Status RegisterLink::documentStatus(unsigned int &word) {
    word = 0;
    std::vector<std::uint8_t> data;
    const Status s = retried([&] { return exchange(kReadDocumentStatus, data); });
    if (s != 0) return s;
    if (data.size() < 2) return ZELM_STATUS_SHORT_ANSWER;
    word = data[0] | static_cast<unsigned int>(data[1]) << 8;
    return 0;
}

Status RegisterLink::receiptTotal(std::int64_t &kopecks) {
    kopecks = 0;
    std::vector<std::uint8_t> data;
    const Status s = retried([&] { return exchange(kReadSubtotal, data); });
    if (s != 0) return s;
    if (data.size() < sizeof(double)) return ZELM_STATUS_SHORT_ANSWER;
    double units = 0;
    std::memcpy(&units, data.data(), sizeof units);
    kopecks = fromUnits(units);
    return 0;
}

Status RegisterLink::completedReceipts(std::uint16_t &count) {
    count = 0;
    std::vector<std::uint8_t> data;
    const Status s = retried([&] { return exchange(kReadCompletedCount, data); });
    if (s != 0) return s;
    if (data.size() < 2) return ZELM_STATUS_SHORT_ANSWER;
    count = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    return 0;
}

Status RegisterLink::subtotal(std::int64_t &kopecks) {
    double units = 0;
    const Status s = retried([&] { return ZELM_getResult(&units); });
    kopecks = fromUnits(units);
    return s;
}

bool RegisterLink::answers() {
    unsigned char running = 0, printer = 0;
    unsigned int flags = 0;
    return retried([&] { return ZELM_isAlive(&running, &printer, &flags); }) == 0;
}

Status RegisterLink::exchange(const Command &command, std::vector<std::uint8_t> &data) {
    std::vector<std::uint8_t> frame = frameOf(command);
    std::array<std::uint8_t, 255> answer{};
    unsigned int length = 0;
    const Status s = ZELM_doCommand(frame.data(), static_cast<unsigned int>(frame.size()), answer.data(), &length);
    data.clear();
    // The answer: status, data, two bytes of CRC.
    if (s == 0 && length >= 3 && length <= answer.size()) data.assign(answer.begin() + 1, answer.begin() + length - 2);
    return s;
}

Status RegisterLink::send(const Command &command) {
    std::vector<std::uint8_t> data;
    const Status s = exchange(command, data);
    if (s == 0) waitIdle();
    return s;
}

Status RegisterLink::offer(std::span<const Command> commands, Status &refusal) {
    refusal = 0;
    for (const Command &command : commands) {
        Status s = 0;
        for (int attempt = 0; attempt < kOfferAttempts; ++attempt) {
            s = send(command);
            if (!isLineFailure(s)) break;
        }
        if (isLineFailure(s)) return s;
        // A refusal of the register's own (161: no such tax) ends the
        // offer: what follows must not go without it.
        if (s != 0 && s != ZELM_STATUS_FORBIDDEN_COMMAND) {
            refusal = s;
            return 0;
        }
    }
    return 0;
}

} // namespace zelm::till
