// SPDX-License-Identifier: MIT
#include "trace_reader.h"

#include <algorithm>
#include <charconv>

namespace zelm::cli::trace {

// Refills the whole buffer, and at_ and end_ then mark its unread part. A read that reaches the
// end after some bytes still returns them; the next call finds the stream not good and reads no
// further.
bool LineReader::fill() {
    if (!in_.good()) return false;
    in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    at_ = 0;
    end_ = static_cast<std::size_t>(in_.gcount());
    return end_ > 0;
}

// Gathers bytes up to the next '\n', across refills of the buffer. Only the first kMaxLineLength
// bytes are kept. The rest, up to the newline, is consumed and the line is flagged overlong, so a
// 5000-byte line gives its first 4096 bytes with overlong true, and the next call starts after its
// newline.
bool LineReader::next(std::string &line, bool &overlong) {
    line.clear();
    overlong = false;
    bool any = false;
    while (true) {
        if (at_ == end_ && !fill()) break;
        // `any` lets a last line without '\n' count as a line, while a stream that ends right
        // after a '\n' gives no extra empty line.
        any = true;
        const char *begin = buffer_.data() + at_, *stop = buffer_.data() + end_;
        const char *newline = std::find(begin, stop, '\n');
        // line never grows past kMaxLineLength, so room cannot wrap around.
        const std::size_t room = kMaxLineLength - line.size();
        const std::size_t piece = static_cast<std::size_t>(newline - begin);
        line.append(begin, std::min(piece, room));
        if (piece > room) overlong = true;
        // at_ moves past the whole piece, kept or not, so the tail of an overlong line is skipped
        // rather than returned as the next line.
        at_ += piece;
        if (newline != stop) {
            ++at_;
            break;
        }
    }
    if (!any) return false;
    // Only the '\r' of a CRLF line end is dropped here; other trailing blanks are left for the
    // parser to trim.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Every line returned is counted, blank ones too, so numbers match the line numbers an editor
    // shows.
    ++number_;
    return true;
}

namespace {

// A line end written on another system ('\r') counts as a blank.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The next word of `rest`, taken off it.
std::string_view word(std::string_view &rest) {
    // Leading blanks are skipped, the run of non-blanks is taken, and both come off `rest`; at the
    // end of the text the word is empty.
    std::size_t i = 0;
    while (i < rest.size() && isBlank(rest[i])) ++i;
    std::size_t j = i;
    while (j < rest.size() && !isBlank(rest[j])) ++j;
    const std::string_view w = rest.substr(i, j - i);
    rest.remove_prefix(j);
    return w;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

template <class Number>
bool number(std::string_view w, Number &value) {
    if (w.empty()) return false;
    // The whole word must parse: "12x" fails, and so does "-1" read into an unsigned. from_chars
    // also refuses values out of range for the type.
    const auto [stop, error] = std::from_chars(w.data(), w.data() + w.size(), value);
    return error == std::errc() && stop == w.data() + w.size();
}

Event unreadable(Event e, std::string reason) {
    e.type = EventType::Unreadable;
    e.reason = std::move(reason);
    return e;
}

bool frameBytes(Event &e, std::string_view rest) {
    auto bytes = parseHex(rest, kMaxFrameBytes);
    if (!bytes) return false;
    e.bytes = std::move(*bytes);
    return true;
}

// The events that stand alone, with what each must be followed by.
struct Simple {
    std::string_view name;
    EventType type;
};
constexpr Simple kBareEvents[] = {
    {"close", EventType::Close}, {"purge", EventType::Purge}, {"timeout", EventType::Timeout}};

} // namespace

Event parseLine(std::size_t number, std::string_view line, bool overlong) {
    Event e;
    // The text is stored before any check, so an unreadable line can still be shown as it stood.
    // lastLine starts equal to line and grows only when unreadable lines are merged.
    e.line = e.lastLine = number;
    e.text = std::string(line);
    // An overlong line holds only its first part, so it is not parsed at all.
    if (overlong) return unreadable(std::move(e), "longer than any line of a trace");
    const std::string_view content = trimmed(line);
    if (content.empty()) {
        e.type = EventType::Blank;
        return e;
    }
    // Only a '#' at the start of the trimmed line makes a comment; a '#' later in the line does
    // not.
    if (content.front() == '#') {
        e.type = EventType::Comment;
        return e;
    }
    std::string_view rest = content;
    std::uint64_t time = 0;
    // The qualified name reaches the template; the bare name would be the `number` parameter of
    // this function. Example: "1200 result 7" gives time 1200, then the event word "result".
    if (!trace::number(word(rest), time)) return unreadable(std::move(e), "no time in microseconds at its start");
    // The time is kept from here on, so a line that fails later as unreadable still carries it.
    e.time = time;
    const std::string_view event = word(rest);
    for (const Simple &bare : kBareEvents) {
        if (event != bare.name) continue;
        if (!trimmed(rest).empty()) return unreadable(std::move(e), std::string(event) + " takes nothing after it");
        e.type = bare.type;
        return e;
    }
    if (event == "tx" || event == "rx") {
        e.type = event == "tx" ? EventType::Tx : EventType::Rx;
        if (!frameBytes(e, rest))
            return unreadable(std::move(e), std::string(event) + " without 1 to 255 bytes as two hex digits each");
        return e;
    }
    if (event == "open" || event == "fail") {
        bool failed = event == "fail";
        // For "open", the event word stands in for `what`, so both spellings reach the check below
        // with what == "open".
        const std::string_view what = failed ? word(rest) : "open";
        if (failed && what == "write") {
            e.type = EventType::FailWrite;
            if (!frameBytes(e, rest))
                return unreadable(std::move(e), "fail write without 1 to 255 bytes as two hex digits each");
            return e;
        }
        if (what != "open") return unreadable(std::move(e), "fail of neither open nor write");
        e.type = failed ? EventType::FailOpen : EventType::Open;
        // The port is the next word, and the device is all the rest, trimmed, so a device name
        // with spaces is kept whole.
        e.detail = std::string(word(rest));
        e.device = std::string(trimmed(rest));
        if (e.detail.empty()) return unreadable(std::move(e), "open without a port");
        return e;
    }
    if (event == "retry" || event == "repeat") {
        e.type = event == "retry" ? EventType::Retry : EventType::Repeat;
        e.detail = std::string(word(rest));
        if (e.detail.empty() || !trimmed(rest).empty())
            return unreadable(std::move(e), std::string(event) + " without its one reason");
        return e;
    }
    if (event == "result") {
        unsigned status = 0;
        const std::string_view value = word(rest);
        // The status is read into an unsigned and then range-checked, so "300" is refused rather
        // than cut down to a byte.
        if (!trace::number(value, status) || status > 255 || !trimmed(rest).empty())
            return unreadable(std::move(e), "result without a status from 0 to 255");
        e.type = EventType::Result;
        e.status = status;
        return e;
    }
    // An empty event word means the line held a time and nothing else.
    return unreadable(std::move(e), event.empty() ? "no event after the time" : "no such event");
}

namespace {

// The events in order, grouped as they come.
class TraceBuilder {
public:
    // Folds events into trace_ in order. Rx, timeout, retry, repeat and result are absorbed into
    // the open exchange. With no exchange open, they fall through and are kept as events of their
    // own.
    void add(Event e) {
        // The start is the first time on any line, including a purge, which is then dropped, and
        // an unreadable line that had a time before it failed.
        if (e.time && !trace_.start) trace_.start = e.time;
        switch (e.type) {
        case EventType::Blank:
        case EventType::Purge: return;
        case EventType::Comment:
            // The trace counts as redacted only when the mark is the first item kept. Blank lines
            // and purges before it are not kept, so they do not stop it.
            if (trace_.items.empty() && e.text.starts_with(kRedactedMark)) trace_.redacted = true;
            break;
        case EventType::Unreadable:
            // Lines of garbage come as one event, however many there are.
            if (Event *previous = lastUnreadable()) {
                previous->lastLine = e.line;
                ++previous->count;
                return;
            }
            break;
        case EventType::Tx:
        case EventType::FailWrite: send(e); return;
        case EventType::Rx:
            // The rx belongs to the latest attempt. pieces counts its rx lines, and answered keeps
            // the time of the last one.
            if (Exchange *x = current()) {
                Attempt &a = x->attempts.back();
                // An answer is a frame; more than a few frames' worth is
                // not what a trace writes and is not kept.
                if (a.answer.size() < 4 * kMaxFrameBytes)
                    a.answer.insert(a.answer.end(), e.bytes.begin(), e.bytes.end());
                ++a.pieces;
                a.answered = e.time;
                return;
            }
            break;
        case EventType::Timeout:
            if (Exchange *x = current()) {
                x->attempts.back().timedOut = true;
                return;
            }
            break;
        case EventType::Retry:
        case EventType::Repeat:
            if (Exchange *x = current()) {
                x->steps.push_back({e.type == EventType::Retry ? "retry" : "repeat", e.detail});
                resend_ = true;
                return;
            }
            break;
        case EventType::Result:
            if (Exchange *x = current()) {
                x->result = e.status;
                x->ended = e.time;
                // A result closes the exchange, so the next tx starts a new one even after a
                // retry.
                open_.reset();
                return;
            }
            break;
        case EventType::Open:
        case EventType::FailOpen:
        // Open, fail open and close end any open exchange, so an rx after reopening is not joined
        // to a request sent before it.
        case EventType::Close: open_.reset(); break;
        }
        trace_.items.emplace_back(std::move(e));
    }

    // Moves the trace out, leaving the builder empty; it is called once, after the last line.
    Trace take() { return std::move(trace_); }
    void failed() { trace_.readFailed = true; }

private:
    // open_ holds an index, not a pointer, because items.emplace_back can reallocate the vector
    // and move the exchange.
    Exchange *current() { return open_ ? &std::get<Exchange>(trace_.items[*open_]) : nullptr; }

    Event *lastUnreadable() {
        if (trace_.items.empty()) return nullptr;
        auto *e = std::get_if<Event>(&trace_.items.back());
        return e && e->type == EventType::Unreadable ? e : nullptr;
    }

    // A request goes again after a retry or a repeat; any other starts an
    // exchange of its own (a trace the emulator wrote has neither, nor
    // results to end its exchanges).
    void send(const Event &e) {
        Attempt a;
        a.request = e.bytes;
        a.line = e.line;
        a.sent = e.time;
        a.writeFailed = e.type == EventType::FailWrite;
        // A tx joins the open exchange only right after a retry or repeat; otherwise it starts a
        // new exchange, even when the previous one never got a result.
        if (Exchange *x = current(); x && resend_) {
            x->attempts.push_back(std::move(a));
        } else {
            Exchange fresh;
            fresh.attempts.push_back(std::move(a));
            trace_.items.emplace_back(std::move(fresh));
            open_ = trace_.items.size() - 1;
        }
        // The flag is cleared after every sending, so each retry or repeat lets exactly one
        // further request join.
        resend_ = false;
    }

    Trace trace_;
    std::optional<std::size_t> open_;
    bool resend_ = false;
};

} // namespace

Trace readTrace(std::istream &in) {
    TraceBuilder builder;
    LineReader lines(in);
    std::string line;
    bool overlong = false;
    while (lines.next(line, overlong)) builder.add(parseLine(lines.number(), line, overlong));
    // Only a bad stream counts as failed; reaching the end, even in the middle of a line, does
    // not.
    if (lines.failed()) builder.failed();
    return builder.take();
}

} // namespace zelm::cli::trace
