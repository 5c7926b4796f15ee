// SPDX-License-Identifier: MIT
#include "chaos.h"

#include "register_core.h"

#include <algorithm>

namespace emu {
namespace {

// The first byte of a status poll, though isStatusPoll also asks for a sound CRC before it treats
// a request as one.
constexpr std::uint8_t kStatusPoll = 0x3F;
// Kept out of lastCommand_ along with polls, so a busy phase reports the last command of any other
// kind.
constexpr std::uint8_t kRepeatLastAnswer = 0x05;
// Status, the running command, the printer state, two bytes of flags, CRC.
constexpr std::size_t kStatusAnswerLength = 7;
// Offsets into a status answer, whose byte 0 is the status itself.
constexpr std::size_t kRunningCommandAt = 1;
constexpr std::size_t kPrinterStateAt = 2;
// What a printer-not-ready phase writes into the printer state of each poll it covers.
constexpr std::uint8_t kPrinterNotReady = 8;

// The kinds any answer can suffer; phases only make sense for a poll.
constexpr ChaosKind kAnyAnswer[] = {ChaosKind::CorruptByte, ChaosKind::DroppedAnswer, ChaosKind::ShortAnswer,
                                    ChaosKind::SplitAnswer, ChaosKind::DamagedRequest};
// The five general kinds plus the two phases, so a disturbed poll gets each kind with chance 1/7,
// any other answer each of its kinds with 1/5.
constexpr ChaosKind kPollAnswer[] = {ChaosKind::CorruptByte,    ChaosKind::DroppedAnswer,  ChaosKind::ShortAnswer,
                                     ChaosKind::SplitAnswer,    ChaosKind::DamagedRequest, ChaosKind::BusyPhase,
                                     ChaosKind::PrinterNotReady};

// A poll with a broken CRC counts as an ordinary request: it cannot start a phase and, being
// unsound, does not set lastCommand_.
bool isStatusPoll(const Bytes &request) {
    return !request.empty() && request[0] == kStatusPoll && frameIsSound(request);
}

} // namespace

std::string_view chaosKindName(ChaosKind kind) {
    switch (kind) {
    case ChaosKind::CorruptByte: return "corrupted byte";
    case ChaosKind::DroppedAnswer: return "dropped answer";
    case ChaosKind::ShortAnswer: return "short answer";
    case ChaosKind::SplitAnswer: return "split answer";
    case ChaosKind::DamagedRequest: return "128 reply";
    case ChaosKind::BusyPhase: return "busy phase";
    case ChaosKind::PrinterNotReady: return "printer state 8";
    }
    // Reached only for a value outside the enumerators, such as an integer cast to ChaosKind.
    return "?";
}

// Settings are made usable before any draw: rate into [0, 1], each longest raised to its shortest,
// the shortest phase to at least 1. For example, phases 0 and -3 become 1 and 1, so phaseLength
// always gets a valid range; settings() returns these corrected values.
Chaos::Chaos(const ChaosSettings &settings) : settings_(settings), random_(settings.seed) {
    settings_.rate = std::clamp(settings_.rate, 0.0, 1.0);
    settings_.longestPause = std::max(settings_.longestPause, settings_.shortestPause);
    settings_.shortestPhase = std::max(settings_.shortestPhase, 1);
    settings_.longestPhase = std::max(settings_.longestPhase, settings_.shortestPhase);
}

Reply Chaos::respond(const Bytes &request, const std::function<Bytes()> &carryOut) {
    const bool poll = isStatusPoll(request);
    const std::uint8_t command = request.empty() ? 0 : request[0];
    if (!poll && command != kRepeatLastAnswer && frameIsSound(request)) lastCommand_ = command;

    // Numbered before the draw, so injection numbers count undisturbed answers too.
    const std::uint64_t answer = answers_++;
    // Per answer, random_ feeds draw, then phaseLength, then faultFor, in that order; reordering
    // these changes which faults a given seed produces.
    const std::optional<ChaosKind> kind = draw(poll);
    if (kind) {
        ++counts_[static_cast<std::size_t>(*kind)];
        log_.push_back({answer, command, *kind});
        // Drops the oldest entry beyond kLogKept, so the log stays bounded however long chaos
        // runs.
        if (log_.size() > kLogKept) log_.pop_front();
    }
    // Decided before carryOut, so the register never carries out a request answered with 128.
    if (kind == ChaosKind::DamagedRequest) return {{answerFrame(reply::DamagedRequest)}};

    Bytes frame = carryOut();
    // A new phase replaces whatever is left of the old one. It is set before the overlay, so the
    // poll that drew it is already the first of its length.
    if (kind == ChaosKind::BusyPhase) busyPolls_ = phaseLength();
    if (kind == ChaosKind::PrinterNotReady) printerPolls_ = phaseLength();
    // Only polls consume phase counts; other answers between polls leave a running phase
    // untouched.
    if (poll) frame = overlayPhases(std::move(frame));
    // A phase kind has already done its work in the overlay, so the frame itself goes out
    // unchanged.
    if (!kind || *kind == ChaosKind::BusyPhase || *kind == ChaosKind::PrinterNotReady) return {{frame}};
    return faultFor(*kind, frame.size()).shape(frame);
}

std::vector<ChaosInjection> Chaos::takeLog() {
    std::vector<ChaosInjection> taken(log_.begin(), log_.end());
    log_.clear();
    return taken;
}

int Chaos::phaseLength() {
    // Both ends inclusive: with the defaults, 2 to 5 polls.
    return std::uniform_int_distribution(settings_.shortestPhase, settings_.longestPhase)(random_);
}

// Every kind that can strike an answer is equally likely; a poll can
// suffer two kinds more than other answers.
std::optional<ChaosKind> Chaos::draw(bool statusPoll) {
    // The draw lies in [0, 1), so rate 0 never disturbs an answer and rate 1 always does.
    const bool disturbed = std::uniform_real_distribution<double>(0.0, 1.0)(random_) < settings_.rate;
    if (!disturbed) return std::nullopt;
    if (statusPoll)
        return kPollAnswer[std::uniform_int_distribution<std::size_t>(0, std::size(kPollAnswer) - 1)(random_)];
    return kAnyAnswer[std::uniform_int_distribution<std::size_t>(0, std::size(kAnyAnswer) - 1)(random_)];
}

Fault Chaos::faultFor(ChaosKind kind, std::size_t answerSize) {
    const int lastByte = static_cast<int>(answerSize) - 1;
    switch (kind) {
    case ChaosKind::CorruptByte: {
        // CRC-16 catches every error within 16 bits, so one spoiled byte
        // always shows, wherever it is.
        const int at = std::uniform_int_distribution(0, lastByte)(random_);
        // Starting at 1 means the chosen byte always changes.
        const auto mask = static_cast<std::uint8_t>(std::uniform_int_distribution(1, 255)(random_));
        return Fault::flipByte(at, mask);
    }
    case ChaosKind::DroppedAnswer: return Fault::drop();
    // With the clamp in Fault::shape, an answer of 2 bytes or fewer may go out whole.
    case ChaosKind::ShortAnswer: return Fault::truncate(std::uniform_int_distribution(1, 2)(random_));
    case ChaosKind::SplitAnswer: {
        // For a 7-byte status answer, the cut comes after 1 to 6 bytes, so both parts carry bytes;
        // a 1-byte answer is cut after its only byte and leaves an empty second part.
        const int after = std::uniform_int_distribution(1, std::max(lastByte, 1))(random_);
        const auto pause = std::uniform_int_distribution<long>(settings_.shortestPause.count(),
                                                               settings_.longestPause.count())(random_);
        return Fault::split(after, std::chrono::milliseconds(pause));
    }
    case ChaosKind::DamagedRequest:
    case ChaosKind::BusyPhase:
    case ChaosKind::PrinterNotReady: break;
    }
    // These kinds are settled in respond before faultFor is called, so the pass is only a
    // fallback.
    return Fault::pass();
}

// A phase speaks only through sound status answers: a refusal has no
// running command or printer state to report.
Bytes Chaos::overlayPhases(Bytes answer) {
    if (answer.size() != kStatusAnswerLength || answer[0] != reply::Ok || !frameIsSound(answer)) return answer;
    if (busyPolls_ == 0 && printerPolls_ == 0) return answer;
    // Strips the CRC so fields can be changed and sealed again at the end.
    answer.resize(answer.size() - 2);
    if (busyPolls_ > 0) {
        --busyPolls_;
        // Only a zero running command is filled in; a command the register itself reports stays.
        if (answer[kRunningCommandAt] == 0) answer[kRunningCommandAt] = lastCommand_;
    }
    if (printerPolls_ > 0) {
        --printerPolls_;
        answer[kPrinterStateAt] = kPrinterNotReady;
    }
    sealFrame(answer);
    return answer;
}

} // namespace emu
