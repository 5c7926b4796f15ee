// SPDX-License-Identifier: MIT
#include "line_trace.h"

#include "trace_output.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <system_error>

#ifndef ZELM_VERSION_TEXT
#  define ZELM_VERSION_TEXT "unknown"
#endif

namespace zelm {
namespace {

std::uint64_t microsecondsNow() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

// One line of the trace, built in place: whatever would not fit is left
// out, and the line always ends in its newline.
class TraceLine {
public:
    TraceLine() = default;
    // A line that begins with the time.
    static TraceLine stamped() {
        TraceLine line;
        line.number(microsecondsNow());
        return line;
    }

    TraceLine &text(const char *text) {
        for (; *text; ++text) put(static_cast<unsigned char>(*text) < 0x20 ? '?' : *text);
        return *this;
    }
    TraceLine &word(const char *text) {
        put(' ');
        return this->text(text);
    }
    TraceLine &word(std::uint64_t value) {
        put(' ');
        return number(value);
    }
    TraceLine &hex(const std::uint8_t *data, std::uint32_t count) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        for (std::uint32_t i = 0; i < count; ++i) {
            put(' ');
            put(kHex[data[i] >> 4]);
            put(kHex[data[i] & 0x0F]);
        }
        return *this;
    }

    const char *data() const { return chars_; }
    // The length with the newline.
    std::size_t size() const { return length_ + 1; }

private:
    TraceLine &number(std::uint64_t value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        for (const char *d = digits; d != end; ++d) put(*d);
        return *this;
    }
    void put(char c) {
        if (length_ < kTextCapacity) chars_[length_++] = c;
        chars_[length_] = '\n';
    }
    // The longest line: a timestamp, "fail write" and a whole frame in hex.
    static constexpr std::size_t kTextCapacity = 24 + 12 + 3 * 255;
    char chars_[kTextCapacity + 1] = {'\n'};
    std::size_t length_ = 0;
};

// The limit on a trace file's size: ZELM_TRACE_MAX_BYTES when it is a
// whole number of bytes above 0, else kDefaultTraceLimit.
std::uint64_t traceLimit() {
    const char *text = std::getenv(kTraceLimitVariable);
    if (!text || !*text) return kDefaultTraceLimit;
    std::uint64_t limit = 0;
    const char *end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, limit);
    if (error != std::errc() || stop != end || limit == 0) return kDefaultTraceLimit;
    return limit;
}

// One line on standard error about the trace, the first time it is to be
// said: a program that connects again and again with the same bad path
// says so once. Control characters in the path become '?', so that the
// line stays one line.
void report(const char *path, const char *what, const char *reason) {
    static char lastSaid[TraceOutput::kPathCapacity + 256] = {};
    char line[sizeof lastSaid] = {};
    std::snprintf(line, sizeof line, "zelm: line trace %s: %s: %s\n", path, what, reason);
    for (char *c = line; *c && c[1]; ++c)
        if (static_cast<unsigned char>(*c) < 0x20) *c = '?';
    if (std::strcmp(line, lastSaid) == 0) return;
    std::memcpy(lastSaid, line, sizeof line);
    std::fputs(line, stderr); // best effort: a closed standard error loses the report
}

// One trace file, open for appending. Each line goes out in one write,
// at once; nothing here allocates or throws once the file is open, nothing
// waits, and a line that cannot be written is lost without changing
// anything else.
class TraceFile {
public:
    static std::unique_ptr<TraceFile> fromEnvironment() {
        const char *path = std::getenv(kTraceVariable);
        if (!path || !*path) return nullptr;
        TraceRefusal refusal;
        std::unique_ptr<TraceOutput> output = TraceOutput::open(path, refusal);
        if (!output) {
            report(path, "not opened, nothing is traced", refusal.reason);
            return nullptr;
        }
        return std::unique_ptr<TraceFile>(new (std::nothrow) TraceFile(std::move(output), traceLimit()));
    }

    TraceFile(const TraceFile &) = delete;
    TraceFile &operator=(const TraceFile &) = delete;

    // "# ZELM line trace: driver 5.10.0, 2025-03-14 09:26:53 local time",
    // then "<µs> open 7 /dev/ttyUSB0" (or "fail open").
    void session(const char *what, const std::string &port, const std::string &device) {
        heading("");
        put(TraceLine::stamped().word(what).word(port.c_str()).word(device.c_str()));
    }

    void event(const char *event, const char *detail = nullptr) {
        TraceLine line = TraceLine::stamped();
        line.word(event);
        if (detail) line.word(detail);
        put(line);
    }
    void event(const char *event, unsigned value) { put(TraceLine::stamped().word(event).word(value)); }
    void bytes(const char *event, const std::uint8_t *data, std::uint32_t count) {
        put(TraceLine::stamped().word(event).hex(data, count));
    }

private:
    TraceFile(std::unique_ptr<TraceOutput> &&output, std::uint64_t limit) : output_(std::move(output)), limit_(limit) {}

    void heading(const char *remark) {
        char when[32] = "?";
        const std::time_t now = std::time(nullptr);
        if (const std::tm *local = std::localtime(&now)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", local);
        put(TraceLine()
                .text("# ZELM line trace: driver " ZELM_VERSION_TEXT ", ")
                .text(when)
                .text(" local time")
                .text(remark));
    }

    void put(const TraceLine &line) {
        const std::uint64_t size = output_->size();
        if (size > 0 && size + line.size() > limit_) {
            TraceRefusal refusal;
            if (!output_->rotate(refusal)) {
                // The line is lost rather than the limit broken.
                report(output_->path(), "lines past the size limit are lost, the file could not be rotated",
                       refusal.reason);
                return;
            }
            cut_ = false;
            // A file that begins in the middle of a session says so.
            heading(", continued from the file rotated to .1");
        }
        TraceRefusal refusal;
        // After a line cut short, the next begins a line of its own, so
        // that a reader loses the one line and no other.
        if (cut_) {
            if (output_->append("\n", 1, refusal) != 1) return lose(refusal);
            cut_ = false;
        }
        const std::size_t written = output_->append(line.data(), line.size(), refusal);
        if (written == line.size()) return;
        cut_ = written > 0;
        lose(refusal);
    }

    void lose(const TraceRefusal &refusal) {
        if (!lost_) report(output_->path(), "lines are being lost", refusal.reason);
        lost_ = true;
    }

    std::unique_ptr<TraceOutput> output_;
    std::uint64_t limit_;
    bool cut_ = false;  // the file ends in part of a line
    bool lost_ = false; // a line has been lost, and that said
};

// The trace of the open port, for the exchange's own events.
std::atomic<TraceFile *> activeTrace{nullptr};

// A line that writes into the trace all that passes through it.
class TracedLine final : public Line {
public:
    TracedLine(std::unique_ptr<Line> &&line, std::unique_ptr<TraceFile> &&trace)
        : line_(std::move(line)), trace_(std::move(trace)) {
        activeTrace.store(trace_.get());
    }

    ~TracedLine() override {
        line_.reset();
        // A fork's child shares the trace file with its parent, whose port
        // has not closed.
        if (!disowned_) trace_->event("close");
        // A line attached over this one has made its own trace the active
        // one already; that stays.
        TraceFile *mine = trace_.get();
        activeTrace.compare_exchange_strong(mine, nullptr);
    }

    void purgeInput() override {
        line_->purgeInput();
        trace_->event("purge");
    }

    bool write(const std::uint8_t *data, std::uint32_t count) override {
        const bool written = line_->write(data, count);
        trace_->bytes(written ? "tx" : "fail write", data, count);
        return written;
    }

    bool read(std::uint8_t *buffer, std::uint32_t &count) override {
        const bool arrived = line_->read(buffer, count);
        if (arrived)
            trace_->bytes("rx", buffer, count);
        else
            trace_->event("timeout");
        return arrived;
    }

    void disown() noexcept override {
        line_->disown();
        disowned_ = true;
        TraceFile *mine = trace_.get();
        activeTrace.compare_exchange_strong(mine, nullptr);
    }

private:
    std::unique_ptr<Line> line_;
    std::unique_ptr<TraceFile> trace_;
    bool disowned_ = false;
};

} // namespace

std::unique_ptr<Line> traceLine(std::unique_ptr<Line> line, const std::string &port, const std::string &device) {
    std::unique_ptr<TraceFile> trace = TraceFile::fromEnvironment();
    if (!trace) return line;
    trace->session("open", port, device);
    // Out of memory, the constructor never runs and `line` stays here.
    TracedLine *traced = new (std::nothrow) TracedLine(std::move(line), std::move(trace));
    if (!traced) return line;
    return std::unique_ptr<Line>(traced);
}

void traceFailedOpen(const std::string &port, const std::string &device) {
    if (std::unique_ptr<TraceFile> trace = TraceFile::fromEnvironment()) {
        trace->session("fail open", port, device);
    }
}

void traceEvent(const char *event, const char *detail) {
    if (TraceFile *trace = activeTrace.load(std::memory_order_relaxed)) trace->event(event, detail);
}

void traceEvent(const char *event, unsigned value) {
    if (TraceFile *trace = activeTrace.load(std::memory_order_relaxed)) trace->event(event, value);
}

} // namespace zelm
