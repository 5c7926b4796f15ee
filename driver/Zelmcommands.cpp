// SPDX-License-Identifier: MIT
#include "Zelmcommands.h"

#include "Zelmregport.h"
#include "api_boundary.h"
#include "command_bytes.h"
#include "line_trace.h"

#include <ZELMEGH.H>

#include <array>
#include <cstring>
#include <optional>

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

bool isSound128(const std::uint8_t *answer, std::uint32_t answerLength) {
    return answer[0] == status::RequestCrcError && crcMatches(answer, answerLength);
}

// A damaged answer that has the shape of the register's 128: the status
// byte alone, reading 128, with only the CRC wrong. Any other damaged
// answer may come from a request the register carried out.
bool looksLike128(const std::uint8_t *answer, std::uint32_t answerLength) {
    return answerLength == 3 && answer[0] == status::RequestCrcError;
}

constexpr Exchanged kDeadLine{status::LinkDead, true};

Exchanged answered(Status s) { return {s, false}; }

Exchanged reportDamagedAnswer(std::uint8_t *answer, std::uint32_t &answerLength) {
    std::memcpy(answer, kDamagedAnswer, sizeof kDamagedAnswer);
    answerLength = sizeof kDamagedAnswer;
    return answered(status::AnswerCrcError);
}

// What one exchange has spent on the line. Both counts run over the whole
// exchange, so that going back to the request after the repeat phase keeps
// it within kMaxAttempts sends and kMaxRepeats repeat requests.
struct Spent {
    int attempts = 0;
    int repeats = 0;
};

// The attempt loop: sends the request until the answer is neither short
// nor a sound 128, or the attempts run out. False: the line died.
// Only a sound answer is believed to say "damaged request": a status byte
// spoiled into 128 on the way must not make the driver send again a
// command the register has carried out.
bool sendRequest(const std::uint8_t *request, std::uint32_t requestLength, std::uint8_t *answer,
                 std::uint32_t &answerLength, Spent &spent) {
    for (;;) {
        ++spent.attempts;
        if (!sendAndRead(request, requestLength, answer, answerLength)) return false;
        const bool damagedRequest = isSound128(answer, answerLength);
        if (!(damagedRequest || isShort(answerLength)) || spent.attempts == kMaxAttempts) return true;
        traceEvent("retry", damagedRequest ? "128" : "short");
    }
}

// The repeat phase: the answer came with a wrong CRC, so ask for it again.
// A reply of 148 means the register will not repeat it. A short reply or
// one with a wrong CRC asks again. So does a sound 128: the repeat request
// itself may have arrived damaged, and sending the request again could
// carry out twice a command the register has already carried out.
// But a second sound 128 in a row, after a damaged answer shaped like a
// 128, says that the register's last answer was that 128: it never carried
// the request out, and no repeat will ever bring anything else. Then
// std::nullopt: send the request again.
std::optional<Exchanged> repeatDamagedAnswer(std::uint8_t *answer, std::uint32_t &answerLength, Spent &spent) {
    const bool mayBeA128 = looksLike128(answer, answerLength);
    // Spent already only when an earlier repeat phase went back to the
    // request: this answer cannot be asked for.
    if (spent.repeats == kMaxRepeats) return reportDamagedAnswer(answer, answerLength);
    traceEvent("repeat", "crc");
    for (int sound128InARow = 0;;) {
        ++spent.repeats;
        if (!sendAndRead(kRepeatLastAnswer, sizeof kRepeatLastAnswer, answer, answerLength)) return kDeadLine;
        if (answer[0] == status::ForbiddenCommand) return reportDamagedAnswer(answer, answerLength);
        const bool last = spent.repeats == kMaxRepeats;
        const bool sound = crcMatches(answer, answerLength);
        const bool sound128 = sound && answer[0] == status::RequestCrcError;
        sound128InARow = sound128 ? sound128InARow + 1 : 0;
        if (isShort(answerLength)) {
            if (last) return answered(status::ShortAnswer);
            traceEvent("repeat", "short");
            continue;
        }
        if (sound && !sound128) return answered(answer[0]);
        if (sound128InARow == 2 && mayBeA128) return std::nullopt;
        if (last) return sound ? answered(answer[0]) : reportDamagedAnswer(answer, answerLength);
        traceEvent("repeat", sound ? "128" : "crc");
    }
}

Exchanged exchangeOnLine(const std::uint8_t *request, std::uint32_t requestLength, std::uint8_t *answer,
                         std::uint32_t &answerLength) {
    Spent spent;
    for (;;) {
        if (!sendRequest(request, requestLength, answer, answerLength, spent)) return kDeadLine;
        if (isShort(answerLength)) return answered(status::ShortAnswer);
        if (crcMatches(answer, answerLength)) return answered(answer[0]);
        if (auto end = repeatDamagedAnswer(answer, answerLength, spent)) return *end;
        // The buffer holds the register's sound 128.
        if (spent.attempts == kMaxAttempts) return answered(answer[0]);
        traceEvent("retry", "repeated-128");
    }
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

Exchanged exchange(const std::uint8_t *request, std::uint32_t requestLength, std::uint8_t *answer,
                   std::uint32_t &answerLength) {
    answerLength = kMaxFrame;
    if (!isConnected()) return kDeadLine;
    const Exchanged result = exchangeOnLine(request, requestLength, answer, answerLength);
    traceEvent("result", result.status);
    return result;
}

} // namespace zelm

unsigned char ZELM_CALL ZELM_doCommand(unsigned char *request, unsigned int requestLen, unsigned char *answer,
                                       unsigned int *answerLen) {
    return zelm::atBoundary([&]() -> zelm::Status {
        if (!request || !answer || !answerLen) return zelm::status::BadParameter;
        if (requestLen < 3 || requestLen > zelm::kMaxFrame) return zelm::status::BadParameter;
        std::uint32_t length = 0;
        const zelm::Status result = zelm::exchange(request, requestLen, answer, length).status;
        *answerLen = length;
        return result;
    });
}
