// SPDX-License-Identifier: MIT
#include "trace_show.h"

#include "status_codes.h"
#include "trace_catalogue.h"
#include "trace_fields.h"
#include "trace_redact.h"

#include <algorithm>
#include <cstdio>

namespace zelm::cli::trace {

using nlohmann::json;

namespace {

// How much of a comment or an unreadable line the document keeps.
constexpr std::size_t kLineTextLimit = 200;
// How long a field's text runs on the exchange's line before it is cut.
constexpr std::size_t kFieldTextLimit = 72;

// A status with its name and message, from the driver's table; a code
// without a row is named as the driver names it, by the table's last row.
json statusJson(unsigned code) {
    const auto table = zelm::statusTable();
    // The search is linear. The code in the result is always the one asked for, even when the name
    // and message come from the last row.
    const auto row = std::find_if(table.begin(), table.end(), [&](const zelm::StatusRow &r) { return r.code == code; });
    const zelm::StatusRow &found = row != table.end() ? *row : table.back();
    return {{"code", code}, {"name", std::string(found.name)}, {"message", std::string(found.message)}};
}

// Milliseconds between two times of the trace, to the microsecond.
json millisecondsBetween(std::optional<std::uint64_t> from, std::optional<std::uint64_t> to) {
    if (!from || !to) return nullptr;
    // The difference is cast to signed, so a `to` before `from` gives a negative span rather than
    // a huge one. From 1500 to 4250 µs the result is 2.75.
    const auto micro = static_cast<std::int64_t>(*to - *from);
    return static_cast<double>(micro) / 1000.0;
}

json fieldsJson(const std::vector<FieldValue> &fields) {
    json list = json::array();
    for (const FieldValue &f : fields) {
        json j = {{"name", f.name}, {"kind", std::string(kindName(f.kind))}, {"value", f.value}, {"text", f.text}};
        // Only password fields carry "masked", so other fields have no such key.
        if (f.kind == Kind::Password) j["masked"] = f.masked;
        list.push_back(std::move(j));
    }
    return list;
}

std::string crcVerdict(const Bytes &frame) {
    // "none" means there is no room for a CRC, not that the CRC is wrong.
    if (frame.size() < 3) return "none";
    return crcSound(frame) ? "sound" : "wrong";
}

// The request as the first attempt sent it; with its passwords masked
// unless they are to be shown, in its bytes as in its fields.
json requestJson(const Bytes &sent, const Form *form, const ShowOptions &options) {
    Bytes shown = sent;
    // Masking works on a copy. The verdict below still judges `sent`, so "crc" describes the CRC
    // as it was sent, not the one redaction wrote.
    if (!options.showPasswords) redactFrame(shown);
    json j = {{"bytes", hexText(shown)}, {"crc", crcVerdict(sent)}};
    if (sent.size() < 3) {
        j["layout"] = "too short for a frame";
    } else if (commandName(sent[0]).empty()) {
        j["layout"] = "unknown command";
    } else if (!form) {
        j["layout"] = "fits none of the command's forms";
    } else {
        j["layout"] = "known";
        // The data starts after the command and lead bytes and stops before the CRC. For a 10-byte
        // frame with 2 lead bytes it covers bytes 3 to 7.
        const auto data = std::span(sent).subspan(1 + leadCount(*form), sent.size() - 3 - leadCount(*form));
        j["fields"] = fieldsJson(decodeFields(form->request, data, options.showPasswords));
    }
    return j;
}

// The answer that counted: the one the last attempt got. After repeats of
// a damaged answer (command 0x05) it is still the answer to the request.
json answerJson(const Exchange &x, const Form *form) {
    const Attempt &last = x.attempts.back();
    // With no rx at all the answer is null, and failed() then counts the exchange as failed unless
    // a result says otherwise.
    if (last.answer.empty()) return nullptr;
    const Bytes &a = last.answer;
    // The status is taken from the answer's first byte, even when the answer is too short to have
    // a CRC.
    json j = {{"bytes", hexText(a)}, {"crc", crcVerdict(a)}, {"pieces", last.pieces}, {"status", statusJson(a[0])}};
    // Fields are decoded only for a status-0 answer with room for a CRC. Without a matching form,
    // the data is shown as one Raw field. Passwords in answers are never shown.
    if (a.size() >= 3 && a[0] == 0) {
        const auto data = std::span(a).subspan(1, a.size() - 3);
        Layout layout{Field{"data", Kind::Raw, kRest}};
        if (form) layout = form->answer;
        j["fields"] = fieldsJson(decodeFields(layout, data, false));
    }
    return j;
}

json exchangeJson(const Exchange &x, std::optional<std::uint64_t> start, const ShowOptions &options) {
    const Attempt &first = x.attempts.front(), &last = x.attempts.back();
    const Bytes &sent = first.request;
    // The form comes from the first attempt's request alone. Later sendings are not matched
    // against the catalogue.
    const Form *form = sent.size() >= 3 ? formOf(sent[0], std::span(sent).subspan(1, sent.size() - 3)) : nullptr;
    json command = {
        {"code", sent[0]}, {"hex", hexText(std::span(sent).first(1))}, {"name", nullptr}, {"form", nullptr}};
    if (const std::string_view name = commandName(sent[0]); !name.empty()) command["name"] = std::string(name);
    if (form && !form->variant.empty()) command["form"] = std::string(form->variant);

    json retries = json::array(), repeats = json::array();
    // Each step's reason goes to retries or to repeats, by its event name, in the order the steps
    // came.
    for (const Step &s : x.steps) (s.event == "retry" ? retries : repeats).push_back(s.reason);
    const auto timeouts =
        std::count_if(x.attempts.begin(), x.attempts.end(), [](const Attempt &a) { return a.timedOut; });
    const bool writeFailed =
        std::any_of(x.attempts.begin(), x.attempts.end(), [](const Attempt &a) { return a.writeFailed; });
    // The total runs from the first sending to the last answer, or to the result's time when the
    // last attempt got no answer. answer_ms measures the last attempt alone.
    const std::optional<std::uint64_t> end = last.answered ? last.answered : x.ended;
    return {
        {"type", "exchange"},
        {"line", first.line},
        {"at_ms", millisecondsBetween(start, first.sent)},
        {"command", command},
        {"request", requestJson(sent, form, options)},
        {"answer", answerJson(x, form)},
        {"attempts", x.attempts.size()},
        {"retries", retries},
        {"repeats", repeats},
        {"timeouts", timeouts},
        {"write_failed", writeFailed},
        {"result", x.result ? statusJson(*x.result) : json(nullptr)},
        {"answer_ms", millisecondsBetween(last.sent, last.answered)},
        {"total_ms", millisecondsBetween(first.sent, end)},
    };
}

std::string_view eventName(EventType type) {
    switch (type) {
    case EventType::Blank: return "blank";
    case EventType::Comment: return "comment";
    case EventType::Open: return "open";
    case EventType::FailOpen: return "fail open";
    case EventType::Close: return "close";
    case EventType::Purge: return "purge";
    case EventType::Tx: return "tx";
    case EventType::FailWrite: return "fail write";
    case EventType::Rx: return "rx";
    case EventType::Timeout: return "timeout";
    case EventType::Retry: return "retry";
    case EventType::Repeat: return "repeat";
    case EventType::Result: return "result";
    case EventType::Unreadable: return "unreadable";
    }
    // This return is reached only by a value outside the enumerators listed.
    return "unreadable";
}

// An event outside the exchanges. The exchange's own events (rx, timeout,
// retry, repeat, result) land here only when no request came before them.
json eventJson(const Event &e, std::optional<std::uint64_t> start) {
    // at_ms is set only for lines that had a time, so comments and time-less unreadable lines have
    // no such key.
    json j = {{"type", std::string(eventName(e.type))}, {"line", e.line}};
    if (e.time) j["at_ms"] = millisecondsBetween(start, e.time);
    switch (e.type) {
    case EventType::Comment: j["text"] = printable(e.text, kLineTextLimit); break;
    case EventType::Open:
    case EventType::FailOpen:
        j["port"] = printable(e.detail, kLineTextLimit);
        j["device"] = printable(e.device, kLineTextLimit);
        break;
    case EventType::Rx:
        j["bytes"] = hexText(e.bytes);
        j["note"] = "no request before it";
        break;
    case EventType::Retry:
    case EventType::Repeat:
        j["reason"] = printable(e.detail, kLineTextLimit);
        j["note"] = "no request before it";
        break;
    case EventType::Result:
        j["result"] = statusJson(e.status);
        j["note"] = "no request before it";
        break;
    case EventType::Timeout: j["note"] = "no request before it"; break;
    case EventType::Unreadable:
        j["last_line"] = e.lastLine;
        j["count"] = e.count;
        j["text"] = printable(e.text, kLineTextLimit);
        j["reason"] = e.reason;
        break;
    default: break;
    }
    return j;
}

bool failed(const json &x) {
    const json &answer = x["answer"], &result = x["result"];
    // A result decides when there is one. Without one, the answer's status decides, and an
    // exchange with no answer counts as failed.
    if (!result.is_null()) return result["code"] != 0;
    return answer.is_null() || answer["status"]["code"] != 0;
}

// Counts come from the events already built, so the summary agrees with what is shown. The
// unreadable count adds the lines of each merged run, not the runs.
json summaryJson(const json &events, const Trace &trace) {
    std::size_t exchanges = 0, failures = 0, retries = 0, repeats = 0, timeouts = 0, unknown = 0, badCrc = 0,
                unreadable = 0;
    for (const json &e : events) {
        if (e["type"] == "unreadable") unreadable += e["count"].get<std::size_t>();
        if (e["type"] != "exchange") continue;
        ++exchanges;
        failures += failed(e);
        retries += e["retries"].size();
        repeats += e["repeats"].size();
        timeouts += e["timeouts"].get<std::size_t>();
        unknown += e["request"]["layout"] == "unknown command";
        badCrc += e["request"]["crc"] != "sound";
    }
    std::optional<std::uint64_t> last;
    for (const Item &item : trace.items) {
        // The end of the trace is the latest time found anywhere: on events, and on every
        // attempt's sending and answer and the exchange's end. Events without a time do not count.
        if (const auto *e = std::get_if<Event>(&item); e && e->time) last = std::max(last.value_or(0), *e->time);
        if (const auto *x = std::get_if<Exchange>(&item))
            for (const Attempt &a : x->attempts)
                for (const auto &t : {a.sent, a.answered, x->ended})
                    if (t) last = std::max(last.value_or(0), *t);
    }
    return {{"exchanges", exchanges},
            {"failed", failures},
            {"retries", retries},
            {"repeats", repeats},
            {"timeouts", timeouts},
            {"unknown_commands", unknown},
            {"request_crc_wrong", badCrc},
            {"unreadable_lines", unreadable},
            {"duration_ms", millisecondsBetween(trace.start, last)}};
}

// ---- text ----

std::string secondsText(const json &ms) {
    // The fixed width of 11 keeps the columns aligned, and a missing time takes the same width in
    // spaces. 2750.0 ms prints as "      2.750".
    if (!ms.is_number()) return std::string(11, ' ');
    char text[32];
    std::snprintf(text, sizeof text, "%11.3f", ms.get<double>() / 1000.0);
    return text;
}

std::string millisecondsText(const json &ms) {
    char text[32];
    // One decimal of milliseconds: 12.34 becomes "12.3 ms".
    std::snprintf(text, sizeof text, "%.1f ms", ms.get<double>());
    return text;
}

// At most `limit` bytes, cut where a UTF-8 character begins.
std::string shortened(const std::string &text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "…";
}

std::string statusText(const json &status) {
    // Status 0 reads "OK". Any other status shows its code, then its name, then its message in
    // parentheses.
    if (status["code"] == 0) return "OK";
    return std::to_string(status["code"].get<unsigned>()) + " " + status["name"].get<std::string>() + " (" +
           status["message"].get<std::string>() + ")";
}

std::string fieldsText(const json &fields) {
    std::string text;
    for (const json &f : fields) {
        if (!text.empty()) text += ", ";
        text += f["name"].get<std::string>() + " " + shortened(f["text"].get<std::string>(), kFieldTextLimit);
    }
    return text;
}

// The first line holds the time, the command's hex, its name and fields or its layout, then "→"
// and the answer, and the answer time in brackets. A second line of notes follows only when
// something went off.
std::string exchangeText(const json &x) {
    const json &command = x["command"], &request = x["request"], &answer = x["answer"], &result = x["result"];
    std::string line = secondsText(x["at_ms"]) + "  " + command["hex"].get<std::string>() + " ";
    if (request["layout"] == "known") {
        line += command["name"].get<std::string>();
        if (!command["form"].is_null()) line += ", " + command["form"].get<std::string>();
        if (!request["fields"].empty()) line += ": " + fieldsText(request["fields"]);
    } else {
        if (!command["name"].is_null()) line += command["name"].get<std::string>() + ", ";
        // For a layout that is not known, the request bytes are cut at 96 characters, which is 32
        // bytes at three characters each.
        line += request["layout"].get<std::string>() + ": " + shortened(request["bytes"].get<std::string>(), 3 * 32);
    }
    if (!answer.is_null()) {
        line += " → " + statusText(answer["status"]);
        if (answer.contains("fields") && !answer["fields"].empty()) line += ": " + fieldsText(answer["fields"]);
    } else {
        line += " → no answer";
    }
    if (!x["answer_ms"].is_null()) line += "  [" + millisecondsText(x["answer_ms"]) + "]";

    // What went wrong on the way, on a line of its own.
    std::vector<std::string> notes;
    if (request["crc"] != "sound") notes.push_back("request CRC " + request["crc"].get<std::string>());
    if (x["write_failed"] == true) notes.push_back("the request could not be written");
    for (const json &r : x["retries"]) notes.push_back("retry " + r.get<std::string>());
    for (const json &r : x["repeats"]) notes.push_back("repeat " + r.get<std::string>());
    if (x["timeouts"] != 0) notes.push_back(countText(x["timeouts"].get<std::size_t>(), "time-out", "time-outs"));
    if (!answer.is_null() && answer["crc"] != "sound")
        notes.push_back("answer CRC " + answer["crc"].get<std::string>());
    // The result is noted only when it adds something: there was no answer, the answer's status
    // differs, or the answer's CRC was not sound.
    const bool resultDiffers = !result.is_null() && (answer.is_null() || answer["status"]["code"] != result["code"] ||
                                                     answer["crc"] != "sound");
    if (resultDiffers) notes.push_back("result " + statusText(result));
    // The count of sendings and the total time are added only when there are other notes and the
    // request went more than once.
    if (!notes.empty() && x["attempts"] != 1)
        notes.push_back(std::to_string(x["attempts"].get<int>()) + " sendings in " + millisecondsText(x["total_ms"]));
    if (notes.empty()) return line;
    std::string second;
    for (const std::string &n : notes) second += (second.empty() ? "" : "; ") + n;
    // 15 spaces are the 11 of the time column plus two separators and the two hex digits of the
    // command, so the notes start under the command's name.
    return line + "\n" + std::string(15, ' ') + second;
}

std::string eventText(const json &e) {
    const std::string type = e["type"].get<std::string>();
    const std::string at = e.contains("at_ms") ? secondsText(e["at_ms"]) : std::string(11, ' ');
    // A comment is printed as its text alone, without a time.
    if (type == "comment") return e["text"].get<std::string>();
    if (type == "unreadable") {
        const std::size_t count = e["count"].get<std::size_t>();
        const std::string where = count == 1 ? "line " + std::to_string(e["line"].get<std::size_t>())
                                             : std::to_string(count) + " lines from line " +
                                                   std::to_string(e["line"].get<std::size_t>()) + " to " +
                                                   std::to_string(e["last_line"].get<std::size_t>());
        return at + "  " + where + " not read (" + e["reason"].get<std::string>() +
               "): " + shortened(e["text"].get<std::string>(), kFieldTextLimit);
    }
    if (type == "open" || type == "fail open") {
        const std::string port = e["port"].get<std::string>();
        std::string text = at + "  " + (type == "open" ? "opened " : "could not open ");
        // A port written as "-" shows the device alone; any other port shows both.
        if (port == "-")
            text += e["device"].get<std::string>();
        else
            text += "port " + port + " (" + e["device"].get<std::string>() + ")";
        return text;
    }
    if (type == "close") return at + "  closed";
    // The remaining events print their type, then whichever of bytes, reason, result and note
    // eventJson set. Unreadable lines are handled above, so "reason" here comes only from retry
    // and repeat.
    std::string text = at + "  " + type;
    if (e.contains("bytes")) text += " " + e["bytes"].get<std::string>();
    if (e.contains("reason")) text += " " + e["reason"].get<std::string>();
    if (e.contains("result")) text += " " + statusText(e["result"]);
    if (e.contains("note")) text += " (" + e["note"].get<std::string>() + ")";
    return text;
}

std::string summaryText(const json &document) {
    const json &s = document["summary"];
    std::string text = document["trace"].get<std::string>() + (document["redacted"] == true ? " (redacted)" : "") +
                       ": " + countText(s["exchanges"].get<std::size_t>(), "exchange", "exchanges");
    if (!s["duration_ms"].is_null()) {
        char duration[48];
        std::snprintf(duration, sizeof duration, " in %.3f s", s["duration_ms"].get<double>() / 1000.0);
        text += duration;
    }
    struct Count {
        const char *key, *one, *many;
    };
    for (const Count &c : {Count{"failed", "failed", "failed"}, Count{"retries", "retry", "retries"},
                           Count{"repeats", "repeat", "repeats"}, Count{"timeouts", "time-out", "time-outs"},
                           Count{"unknown_commands", "unknown command", "unknown commands"},
                           Count{"request_crc_wrong", "request with a wrong CRC", "requests with a wrong CRC"},
                           Count{"unreadable_lines", "line not read", "lines not read"}})
        if (s[c.key] != 0) text += ", " + countText(s[c.key].get<std::size_t>(), c.one, c.many);
    if (document["passwords"] == "masked") text += "; passwords masked (--show-passwords shows them)";
    // The last line is the column heading, set over the time and command columns that exchangeText
    // writes.
    return text + "\n       time  command → answer\n";
}

} // namespace

json traceJson(const Trace &trace, const std::string &name, const ShowOptions &options) {
    // Events are built first because summaryJson counts from them; they are moved into the
    // document only after that.
    json events = json::array();
    for (const Item &item : trace.items) {
        if (const auto *x = std::get_if<Exchange>(&item))
            events.push_back(exchangeJson(*x, trace.start, options));
        else
            events.push_back(eventJson(std::get<Event>(item), trace.start));
    }
    json document = {{"trace", name},
                     {"redacted", trace.redacted},
                     {"passwords", options.showPasswords ? "shown" : "masked"},
                     {"summary", summaryJson(events, trace)}};
    document["events"] = std::move(events);
    return document;
}

std::string traceText(const json &document) {
    std::string text = summaryText(document);
    // The text is rendered from the document traceJson built, so the text and the JSON show the
    // same things. Each item ends in a newline, and an exchange with notes takes two lines.
    for (const json &e : document["events"]) text += (e["type"] == "exchange" ? exchangeText(e) : eventText(e)) + "\n";
    return text;
}

} // namespace zelm::cli::trace
