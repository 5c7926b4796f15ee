// SPDX-License-Identifier: MIT
#include "trace_redact.h"

#include "trace_catalogue.h"
#include "trace_reader.h"

#include <algorithm>
#include <string>

namespace zelm::cli::trace {

namespace {

// Why the check bytes are computed again rather than zeroed: a redacted
// trace stays a sound trace, that of the same session with every password
// "****" (the emulator replays it, and `zelm trace show` raises no false
// alarm), while the new CRC is a function of the masked bytes alone.
constexpr std::string_view kMarkDetail =
    ": every password masked with '*', the CRC of each frame that held one computed again over the masked "
    "bytes (inverted where the frame's own was wrong); lines that are not trace lines left out";

std::string leftOutComment(std::size_t first, std::size_t last) {
    if (first == last) return "# line " + std::to_string(first) + ": not a trace line, left out by redaction";
    return "# lines " + std::to_string(first) + "-" + std::to_string(last) + ": " + std::to_string(last - first + 1) +
           " lines that are not trace lines, left out by redaction";
}

} // namespace

FrameRedaction redactFrame(Bytes &frame) {
    FrameRedaction r;
    // Empty frames, and frames of commands that carry no passwords, come back unchanged with a
    // result that reports no change.
    if (frame.empty() || !carriesPasswords(frame[0])) return r;
    const bool hasCrc = frame.size() >= 3;
    // Soundness is judged before masking, so the CRC written afterwards can keep whether the
    // original one was right.
    const bool sound = crcSound(frame);
    // The data: after the command byte, before the CRC.
    const std::size_t dataEnd = hasCrc ? frame.size() - 2 : frame.size();
    auto mask = [&](std::size_t from, std::size_t to) {
        // The loop stops at dataEnd, so a field reaching past the data never overwrites the CRC
        // bytes. A password field is still counted even when the data is too short to hold any of
        // it.
        for (std::size_t i = from; i < to && i < dataEnd; ++i) frame[i] = kMaskByte;
    };
    // A frame without a CRC is not matched to a form, so it takes the branch that masks all of its
    // data.
    const Form *form = hasCrc ? formOf(frame[0], std::span(frame).subspan(1, dataEnd - 1)) : nullptr;
    if (form) {
        // Fields begin after the command byte and the lead bytes. A kRest field takes whatever is
        // left before the CRC.
        std::size_t at = 1 + leadCount(*form);
        for (std::size_t i = 0; i < fieldCount(form->request); ++i) {
            const Field &field = form->request[i];
            const std::size_t width = field.width == kRest ? dataEnd - at : field.width;
            if (field.kind == Kind::Password) {
                mask(at, at + width);
                ++r.passwords;
            }
            at += width;
        }
    } else {
        mask(1, dataEnd);
        // A frame holding only its command byte, with or without a CRC, has no data to mask and is
        // reported unchanged.
        r.wholeData = dataEnd > 1;
    }
    // A frame that was not changed keeps its own CRC byte for byte.
    if (r.changed() && hasCrc) writeCrc(frame, !sound);
    return r;
}

// Reads line by line rather than through readTrace, so every kept line is written exactly as it
// stood. Only requests that held passwords are rebuilt.
RedactSummary redactTrace(std::istream &in, std::ostream &out) {
    RedactSummary summary;
    LineReader lines(in);
    std::string line;
    bool overlong = false;
    std::size_t runFirst = 0, runLast = 0;
    auto endRun = [&] {
        if (runFirst != 0) out << leftOutComment(runFirst, runLast) << '\n';
        runFirst = 0;
    };
    bool first = true;
    while (lines.next(line, overlong)) {
        if (first) {
            first = false;
            // A header that is cut short does not count, so an overlong first line gets a new
            // header of its own.
            if (line.starts_with(kRedactedMark) && !overlong) {
                out << line << '\n';
                continue;
            }
            out << kRedactedMark << kMarkDetail << '\n';
        }
        Event e = parseLine(lines.number(), line, overlong);
        // Unreadable lines are counted and gathered into a run. The run's single comment is
        // written when the next readable line comes, or at the end of the input.
        if (e.type == EventType::Unreadable) {
            if (runFirst == 0) runFirst = e.line;
            runLast = e.line;
            ++summary.leftOut;
            continue;
        }
        endRun();
        if (e.type == EventType::Tx || e.type == EventType::FailWrite) {
            // parseLine gives a tx or fail write line at least one byte, so e.bytes[0] exists. An
            // unknown command is counted here, whatever redactFrame then does with it.
            if (commandName(e.bytes[0]).empty()) ++summary.unknownCommands;
            const FrameRedaction r = redactFrame(e.bytes);
            if (r.changed()) {
                ++summary.frames;
                summary.passwords += r.passwords;
                // The rebuilt line comes from the parsed time and bytes, so its spacing and hex
                // case take hexText's form. The time is always set, since a tx line without one is
                // unreadable.
                out << *e.time << (e.type == EventType::Tx ? " tx " : " fail write ") << hexText(e.bytes) << '\n';
                continue;
            }
        }
        out << line << '\n';
    }
    // An empty input still gets the header, so the output is always a headed trace.
    if (first) out << kRedactedMark << kMarkDetail << '\n';
    endRun();
    summary.readFailed = lines.failed();
    return summary;
}

} // namespace zelm::cli::trace
