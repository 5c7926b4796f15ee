/* SPDX-License-Identifier: MIT */
// A line trace read back: each line as an event (driver/line_trace.h has
// the format), and the events grouped into exchanges, one per request the
// driver made, with its attempts, repeats and result. Any input is read
// without a failure: a line that is not a trace line becomes an event of
// its own that says why, and lines far longer than a trace writes are cut
// when read rather than held whole.
#pragma once

#include "trace_frame.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zelm::cli::trace {

// The most bytes a frame holds, and so a tx, fail write or rx line.
inline constexpr std::size_t kMaxFrameBytes = 255;
// Longer than any line a trace's writers write: a timestamp, "fail write"
// and a whole frame in hex come to about 800 bytes.
inline constexpr std::size_t kMaxLineLength = 4096;

// The first line of a trace that `zelm trace redact` wrote.
inline constexpr std::string_view kRedactedMark = "# ZELM line trace, redacted by zelm trace redact";

// Lines of a stream, each without its line end, cut at kMaxLineLength
// with the rest of it skipped.
class LineReader {
public:
    explicit LineReader(std::istream &in) : in_(in) {}
    // False at the end of the stream or when it cannot be read further.
    bool next(std::string &line, bool &overlong);
    // The number of the line last returned, from 1.
    std::size_t number() const { return number_; }
    // Whether reading stopped on an error rather than at the end.
    bool failed() const { return in_.bad(); }

private:
    bool fill();
    std::istream &in_;
    std::vector<char> buffer_ = std::vector<char>(1 << 16);
    std::size_t at_ = 0, end_ = 0;
    std::size_t number_ = 0;
};

enum class EventType {
    Blank,
    Comment,
    Open,
    FailOpen,
    Close,
    Purge,
    Tx,
    FailWrite,
    Rx,
    Timeout,
    Retry,
    Repeat,
    Result,
    Unreadable,
};

struct Event {
    EventType type = EventType::Unreadable;
    std::size_t line = 0;
    std::optional<std::uint64_t> time; // µs, when the line has one
    Bytes bytes;                       // tx, fail write, rx
    std::string detail;                // retry and repeat: the reason; open, fail open: the port
    std::string device;                // open, fail open
    unsigned status = 0;               // result
    std::string text;                  // the line as it stands (comments, unreadable lines)
    std::string reason;                // unreadable: why
    // Unreadable lines that follow one another are one event: the last
    // line of the run and how many lines it holds.
    std::size_t lastLine = 0;
    std::size_t count = 1;
};

// One line of a trace as an event; any text at all gives one.
Event parseLine(std::size_t number, std::string_view line, bool overlong);

// One sending of the request, or of the request for a repeat of its answer
// (command 0x05), and what came back for it.
struct Attempt {
    Bytes request;
    std::size_t line = 0;
    std::optional<std::uint64_t> sent;
    bool writeFailed = false;
    Bytes answer; // the rx lines after it, joined
    std::size_t pieces = 0;
    std::optional<std::uint64_t> answered; // the last rx line's time
    bool timedOut = false;
};

// What sent the request again: "retry" or "repeat", and why ("short",
// "128", "crc").
struct Step {
    std::string event;
    std::string reason;
};

struct Exchange {
    std::vector<Attempt> attempts; // never empty
    std::vector<Step> steps;
    std::optional<unsigned> result; // none in a trace the emulator wrote, or one cut short
    std::optional<std::uint64_t> ended;
};

using Item = std::variant<Event, Exchange>;

struct Trace {
    std::vector<Item> items;            // exchanges, and the events outside them (blank lines and purges left out)
    std::optional<std::uint64_t> start; // the first time in the trace
    bool redacted = false;
    bool readFailed = false; // the stream failed before its end
};

Trace readTrace(std::istream &in);

} // namespace zelm::cli::trace
