/* SPDX-License-Identifier: MIT */
// Line traces as the emulator reads and writes them. A trace is text, one
// event per line, "<µs> <event> [<arguments>]", with the time in
// microseconds of a monotonic clock; '#' starts a comment line. The events
// that matter here:
//
//   tx <hex bytes>        a request from the host
//   rx <hex bytes>        bytes of the answer, as one read of the host got
//                         them (a trace the driver wrote), or as one piece
//                         went on the line (a trace the emulator wrote)
//   open emulator <pty>   the emulator began answering: from here on, an
//                         rx is timed from when it went out
//   open <port> <device>  the driver opened its port: an rx is timed from
//                         when the host's read ended, 16 ms of silence
//                         after its last byte
//
// and, read and passed over: close, purge, timeout, fail, retry, repeat,
// result. A request with no rx after it was met with silence.
#pragma once

#include "faults.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace emu {

// One request of a recording and what came back for it.
struct RecordedExchange {
    Bytes request;
    std::size_t line = 0; // of the request in the trace, counting from 1
    // The pieces of the answer, each after the pause recorded before it;
    // none at all is silence.
    Reply answer;
};

using Recording = std::vector<RecordedExchange>;

// The silence after which a host's read ends: what a driver-written rx
// time has on top of the moment its bytes arrived.
inline constexpr std::chrono::milliseconds kHostReadSilence{16};

// The longest line a trace may have. The writers' longest, a frame in hex
// after a time and an event, is some 800 characters, and a device's path
// at most 4096; a longer line is not a trace, and is never held whole.
inline constexpr std::size_t kLongestTraceLine = 8192;
// The longest pause before a piece of an answer. A host gives up on an
// answer within seconds; a longer gap is a clock that jumped or a damaged
// time, and would leave a replay silent for good.
inline constexpr std::chrono::hours kLongestReplayPause{1};

// A trace that cannot be read: the line, counting from 1, and why.
class TraceError : public std::runtime_error {
public:
    TraceError(std::size_t line, const std::string &reason);
    std::size_t line() const { return line_; }
    const std::string &reason() const { return reason_; }

private:
    std::size_t line_;
    std::string reason_;
};

// Reads a trace. Throws TraceError ("line 3: ...") for the first line that
// cannot be read (a last line cut short, as by a crash of its writer, is
// passed over): one that is too long, an unknown event, bytes that are not
// hex, a frame longer than kLongestFrame, a pause longer than
// kLongestReplayPause.
Recording readTrace(std::istream &in);
// Reads the trace in a regular file; anything else (a folder, a FIFO, a
// device) is refused without waiting on it. Throws std::runtime_error
// naming the file and, for a bad line, "path:3: ...".
Recording readTraceFile(const std::string &path);

// "3F 50 FF".
std::string hexText(const Bytes &bytes);

// Appends what the emulator sees on its line to a trace file: each request
// as it arrived, each piece of an answer as it goes out. Every line is
// flushed as it is written.
class TraceWriter {
public:
    // Throws std::system_error when `path` cannot be opened for appending.
    explicit TraceWriter(const std::string &path);
    ~TraceWriter();
    TraceWriter(const TraceWriter &) = delete;
    TraceWriter &operator=(const TraceWriter &) = delete;

    void opened(const std::string &linePath);
    void request(const Bytes &bytes);
    void answer(const Bytes &bytes);

private:
    void write(const std::string &line);
    std::FILE *file_;
};

} // namespace emu
