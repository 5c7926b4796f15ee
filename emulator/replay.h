/* SPDX-License-Identifier: MIT */
// A register that plays back a recorded trace: each request is met with the
// answer recorded for it, byte for byte and with the recorded pauses, so
// that a cut answer or a silence happens again. The requests must come as
// recorded; at the first that does not, the replay falls silent for good
// and keeps the difference for its report. Times in the trace only shape
// the answers: the requests are compared byte by byte, never by time.
#pragma once

#include "responder.h"
#include "trace_file.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace emu {

// The first request that did not come as recorded.
struct ReplayDifference {
    std::size_t index = 0;     // of the request, counting from 1
    std::size_t traceLine = 0; // of the request expected; 0 past the recording's end
    Bytes expected;            // empty past the recording's end
    Bytes received;
};

class Replayer final : public Responder {
public:
    // `onDifference`, if given, hears of the difference at once (from the
    // thread that serves the line).
    explicit Replayer(Recording recording, std::function<void(const ReplayDifference &)> onDifference = {});

    Reply respond(const Bytes &request) override;

    std::optional<ReplayDifference> difference() const;
    // Requests answered as recorded, and how many were recorded.
    std::size_t answered() const;
    std::size_t recorded() const { return recording_.size(); }
    // Every recorded request came, and nothing else.
    bool complete() const;
    // What the replay came to, in words: the difference with both frames,
    // the requests that never came, or that all came as recorded.
    std::string report() const;

private:
    const Recording recording_;
    std::function<void(const ReplayDifference &)> onDifference_;
    mutable std::mutex mutex_;
    std::size_t next_ = 0;
    std::optional<ReplayDifference> difference_;
};

// A difference as the report gives it.
std::string describe(const ReplayDifference &difference, std::size_t recorded);

} // namespace emu
