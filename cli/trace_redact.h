/* SPDX-License-Identifier: MIT */
// A trace made safe to send to support: the passwords masked in every
// request that carries one, and the check bytes of those frames made anew,
// since a 16-bit CRC over a frame whose only unknown is a 4-digit password
// gives the password away to anyone who tries the 10 000 of them.
#pragma once

#include "trace_frame.h"

#include <cstddef>
#include <istream>
#include <ostream>

namespace zelm::cli::trace {

// The byte each password byte becomes.
inline constexpr std::uint8_t kMaskByte = '*';

struct FrameRedaction {
    std::size_t passwords = 0; // password fields masked
    bool wholeData = false;    // the frame fitted none of its command's forms: all its data was masked
    bool changed() const { return passwords > 0 || wholeData; }
};

// Masks the passwords of one request frame in place, each byte of the
// field (its padding too, which would tell the password's length) made
// kMaskByte. A frame of a command that carries passwords but fits none of
// its forms has every byte after its command masked, as where its password
// lies is not known. The CRC of a changed frame is computed again over the
// masked bytes, and written inverted when the frame's own CRC was wrong,
// so that "sent damaged" survives and nothing of the password does.
FrameRedaction redactFrame(Bytes &frame);

struct RedactSummary {
    std::size_t frames = 0;          // requests that held passwords
    std::size_t passwords = 0;       // password fields masked
    std::size_t unknownCommands = 0; // requests of commands not in the catalogue, kept as they were
    std::size_t leftOut = 0;         // lines that are not trace lines, left out
    bool readFailed = false;         // the input failed before its end
};

// Copies the trace in `in` to `out` with every request redacted, headed by
// a comment line that says so (kRedactedMark; not repeated when `in` is
// already headed by it). A line that is not a trace line is left out, a
// comment in its place saying so: what the tool cannot read, it cannot
// vouch for.
RedactSummary redactTrace(std::istream &in, std::ostream &out);

} // namespace zelm::cli::trace
