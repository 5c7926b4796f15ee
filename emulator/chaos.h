/* SPDX-License-Identifier: MIT */
// A faulty line at random: every answer the register sends may, with a
// set probability, be damaged, lost, cut short, split by a pause, replaced
// by "damaged request" (128), or — for status polls — report the register
// busy or its printer not ready for a few polls. Seeded, so a run can be
// had again: the same seed and the same requests give the same faults.
//
// Chaos only shapes answers, as planned faults do: the register itself
// never knows. The one thing it decides before the register sees a
// request is a 128 reply, since a register that saw a damaged request
// does not carry it out.
#pragma once

#include "faults.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

namespace emu {

struct ChaosSettings {
    // The probability that an answer is disturbed, 0 to 1.
    double rate = 0.0;
    std::uint64_t seed = 1;
    // A split answer's pause: longer than the 16 ms of silence that ends
    // an answer for the host, so the host sees the answer end early.
    std::chrono::milliseconds shortestPause{20};
    std::chrono::milliseconds longestPause{60};
    // How many status polls a busy or printer-not-ready phase lasts.
    int shortestPhase = 2;
    int longestPhase = 5;
};

enum class ChaosKind {
    CorruptByte,     // one byte of the answer flipped: its CRC fails
    DroppedAnswer,   // the request carried out, no answer at all
    ShortAnswer,     // only the first 1 or 2 bytes of the answer
    SplitAnswer,     // the answer cut in two by a pause
    DamagedRequest,  // 128: the request was not carried out
    BusyPhase,       // status polls report a command still running
    PrinterNotReady, // status polls report printer state 8
};
inline constexpr std::size_t kChaosKinds = 7;

// "dropped answer", as reports print it.
std::string_view chaosKindName(ChaosKind kind);

using ChaosCounts = std::array<std::uint64_t, kChaosKinds>;

// One disturbed answer: which one (counted from 0 since chaos began), the
// command it answered, and what was done to it.
struct ChaosInjection {
    std::uint64_t answer;
    std::uint8_t command;
    ChaosKind kind;
};

class Chaos {
public:
    explicit Chaos(const ChaosSettings &settings);

    // The reply to `request` on the line. `carryOut` has the register
    // carry out the request and returns its answer frame; it is not called
    // when the request is to come back as damaged.
    Reply respond(const Bytes &request, const std::function<Bytes()> &carryOut);

    const ChaosCounts &counts() const { return counts_; }
    // The injections since the log was last taken, oldest first; when more
    // than kLogKept came, the latest kLogKept of them. The program never
    // takes the log, and a day of chaos must not make it grow.
    std::vector<ChaosInjection> takeLog();
    static constexpr std::size_t kLogKept = 10000;

    const ChaosSettings &settings() const { return settings_; }

private:
    std::optional<ChaosKind> draw(bool statusPoll);
    Fault faultFor(ChaosKind kind, std::size_t answerSize);
    int phaseLength();
    Bytes overlayPhases(Bytes answer);

    ChaosSettings settings_;
    std::mt19937_64 random_;
    std::uint64_t answers_ = 0;
    int busyPolls_ = 0;
    int printerPolls_ = 0;
    // What a busy poll reports as running: the last command that was not
    // a poll or a repeat.
    std::uint8_t lastCommand_ = 0x21;
    ChaosCounts counts_{};
    std::deque<ChaosInjection> log_;
};

} // namespace emu
