/* SPDX-License-Identifier: MIT */
// The register's printer as far as the host can tell: the bytes sent to it
// raw, the lines the register prints of its own, and the lines they put on
// paper. Text is in the printer's own code page (866); bytes are kept as
// they came.
#pragma once

#include "frame_check.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace emu {

class Printer {
public:
    // Takes bytes as the printer receives them. Printable bytes (0x20 and
    // up, except DEL) go on the current line and 0x0A finishes it; the
    // pair ESC 'v' is a status request and prints nothing; other control
    // bytes, ESC before anything but 'v' included, are dropped. A pair
    // split across two calls is still a pair.
    void feed(const Bytes &bytes);

    // One whole line of the register's own: a receipt's, a report's. The
    // register starts its lines at the left edge, so raw bytes still
    // waiting for their 0x0A go out as a line of their own first. Control
    // bytes are dropped here too: fields the host sent may hold them.
    void print(std::string_view line);

    // Lines finished so far, oldest first; a line still waiting for its
    // 0x0A is not on paper yet.
    const std::vector<std::string> &lines() const { return lines_; }

    // How many times the printer was given something, raw bytes or lines:
    // what tells the register it has paper to move.
    std::uint64_t jobs() const { return jobs_; }

private:
    void finishLine();

    std::vector<std::string> lines_;
    std::string current_;
    bool afterEscape_ = false;
    std::uint64_t jobs_ = 0;
};

} // namespace emu
