// SPDX-License-Identifier: MIT
#include "Zelmcommands.h"

#include "Zelmregport.h"
#include "api_boundary.h"
#include "command_bytes.h"
#include "line_trace.h"

#include <ZELMEGH.H>

#include <array>
#include <cstring>

namespace zelm {
namespace {

// The two byte tables of the CRC: the running value's low byte XOR the
// next data byte picks the new high and low bytes.
struct CrcTables {
    std::array<std::uint8_t, 256> high{};
    std::array<std::uint8_t, 256> low{};
};

constexpr CrcTables makeCrcTables() {
    CrcTables t;
    for (unsigned i = 0; i < 256; ++i) {
        unsigned value = i;
        for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xA001 : value >> 1;
        t.high[i] = static_cast<std::uint8_t>(value >> 8);
        t.low[i] = static_cast<std::uint8_t>(value);
    }
    return t;
}

constexpr CrcTables kCrc = makeCrcTables();

// The register sends its last answer again: the command and its CRC.
constexpr std::uint8_t kRepeatLastAnswer[] = {command::kRepeatLastAnswer, 0x43, 0x7F};
// Status 127 with its CRC: what the buffer holds when a damaged answer
// could not be had again.
constexpr std::uint8_t kDamagedAnswer[] = {0x7F, 0xA0, 0xFE};

// One round on the line: drop stale input, send, read an answer.
bool sendAndRead(const std::uint8_t *request, std::uint32_t requestLength, std::uint8_t *answer,
                 std::uint32_t &answerLength) {
    purgeInput();
    answerLength = kMaxFrame;
    return writeRequest(request, requestLength) && readAnswer(answer, answerLength);
}

bool isShort(std::uint32_t answerLength) { return answerLength < 3; }

Status reportDamagedAnswer(std::uint8_t *answer, std::uint32_t &answerLength) {
    std::memcpy(answer, kDamagedAnswer, sizeof kDamagedAnswer);
    answerLength = sizeof kDamagedAnswer;
    return status::AnswerCrcError;
}

// The answer came with a wrong CRC: ask for it again.
// A reply of 148 means the register will not repeat it. A short reply, a
// reply of 128 (the repeat request itself arrived damaged) or one with a
// wrong CRC asks again, up to kMaxRepeats times.
Status repeatDamagedAnswer(std::uint8_t *answer, std::uint32_t &answerLength) {
    traceEvent("repeat", "crc");
    for (int repeat = 1;; ++repeat) {
        if (!sendAndRead(kRepeatLastAnswer, sizeof kRepeatLastAnswer, answer, answerLength)) return status::LinkDead;
        if (answer[0] == status::ForbiddenCommand) return reportDamagedAnswer(answer, answerLength);
        const bool last = repeat == kMaxRepeats;
        if (isShort(answerLength)) {
            if (last) return status::ShortAnswer;
            traceEvent("repeat", "short");
            continue;
        }
        if (crcMatches(answer, answerLength)) {
            if (answer[0] != status::RequestCrcError || last) return answer[0];
            traceEvent("repeat", "128");
            continue;
        }
        if (last) return reportDamagedAnswer(answer, answerLength);
        traceEvent("repeat", "crc");
    }
}

Status exchangeOnLine(const std::uint8_t *request, std::uint32_t requestLength, std::uint8_t *answer,
                      std::uint32_t &answerLength) {
    for (int attempt = 1;; ++attempt) {
        if (!sendAndRead(request, requestLength, answer, answerLength)) return status::LinkDead;
        // Only a sound answer is believed to say "damaged request": a status
        // byte spoiled into 128 on the way must not make the driver send
        // again a command the register has carried out.
        const bool damagedRequest = answer[0] == status::RequestCrcError && crcMatches(answer, answerLength);
        const bool spoiled = damagedRequest || isShort(answerLength);
        if (!spoiled || attempt == kMaxAttempts) break;
        traceEvent("retry", damagedRequest ? "128" : "short");
    }
    if (isShort(answerLength)) return status::ShortAnswer;
    if (crcMatches(answer, answerLength)) return answer[0];
    return repeatDamagedAnswer(answer, answerLength);
}

} // namespace

std::uint16_t crc16(const std::uint8_t *data, std::uint8_t count) {
    std::uint8_t high = 0xFF;
    std::uint8_t low = 0xFF;
    for (std::uint8_t i = 0; i < count; ++i) {
        const std::uint8_t index = low ^ data[i];
        low = high ^ kCrc.low[index];
        high = kCrc.high[index];
    }
    return static_cast<std::uint16_t>(high << 8 | low);
}

bool crcMatches(const std::uint8_t *frame, std::uint32_t length) {
    if (length < 3 || length > kMaxFrame) return false;
    const std::uint16_t crc = crc16(frame, static_cast<std::uint8_t>(length - 2));
    return frame[length - 2] == (crc >> 8) && frame[length - 1] == (crc & 0xFF);
}

Status exchange(const std::uint8_t *request, std::uint32_t requestLength, std::uint8_t *answer,
                std::uint32_t &answerLength) {
    answerLength = kMaxFrame;
    if (!isConnected()) return status::LinkDead;
    const Status result = exchangeOnLine(request, requestLength, answer, answerLength);
    traceEvent("result", result);
    return result;
}

} // namespace zelm

unsigned char ZELM_CALL ZELM_doCommand(unsigned char *request, unsigned int requestLen, unsigned char *answer,
                                       unsigned int *answerLen) {
    return zelm::atBoundary([&]() -> zelm::Status {
        if (!request || !answer || !answerLen) return zelm::status::BadParameter;
        if (requestLen < 3 || requestLen > zelm::kMaxFrame) return zelm::status::BadParameter;
        std::uint32_t length = 0;
        const zelm::Status result = zelm::exchange(request, requestLen, answer, length);
        *answerLen = length;
        return result;
    });
}
