// SPDX-License-Identifier: MIT
#include "replay.h"

namespace emu {

Replayer::Replayer(Recording recording, std::function<void(const ReplayDifference &)> onDifference)
    : recording_(std::move(recording)), onDifference_(std::move(onDifference)) {}

Reply Replayer::respond(const Bytes &request) {
    // The difference is filled under the lock, but the callback runs after the lock is released,
    // so the callback may call difference() or report() without blocking on the same mutex.
    ReplayDifference found;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Once a difference is kept, every later request gets an empty reply and is neither
        // compared nor counted.
        if (difference_) return {};
        const std::size_t index = next_;
        // Only the request at next_ is compared. A byte-for-byte match advances next_ and returns
        // the recorded answer pieces with their pauses.
        if (index < recording_.size() && recording_[index].request == request) {
            ++next_;
            return recording_[index].answer;
        }
        // next_ counts from 0 and the report counts from 1, so a mismatch at next_ == 2 is
        // reported as request 3.
        found.index = index + 1;
        found.received = request;
        // Past the end of the recording, traceLine stays 0 and expected stays empty; describe
        // takes that 0 as "after the end".
        if (index < recording_.size()) {
            found.traceLine = recording_[index].line;
            found.expected = recording_[index].request;
        }
        difference_ = found;
    }
    if (onDifference_) onDifference_(found);
    return {};
}

std::optional<ReplayDifference> Replayer::difference() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return difference_;
}

std::size_t Replayer::answered() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return next_;
}

bool Replayer::complete() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return !difference_ && next_ == recording_.size();
}

std::string Replayer::report() const {
    std::lock_guard<std::mutex> hold(mutex_);
    if (difference_) return describe(*difference_, recording_.size());
    // With no difference but fewer requests than recorded, next_ indexes the first request that
    // never came.
    if (next_ < recording_.size()) {
        const RecordedExchange &missing = recording_[next_];
        return "only " + std::to_string(next_) + " of the " + std::to_string(recording_.size()) +
               " recorded requests came; the next, request " + std::to_string(next_ + 1) + " (trace line " +
               std::to_string(missing.line) + "), never did:\n  expected: " + hexText(missing.request) + "\n";
    }
    return "all " + std::to_string(recording_.size()) + " recorded requests came as recorded\n";
}

std::string describe(const ReplayDifference &difference, std::size_t recorded) {
    const std::string index = "request " + std::to_string(difference.index);
    if (difference.traceLine == 0)
        return index + " came after the end of the recording (" + std::to_string(recorded) +
               " requests)\n  received: " + hexText(difference.received) + "\n";
    return index + " of " + std::to_string(recorded) + " differs from the recording (trace line " +
           std::to_string(difference.traceLine) + ")\n  expected: " + hexText(difference.expected) +
           "\n  received: " + hexText(difference.received) + "\n";
}

} // namespace emu
