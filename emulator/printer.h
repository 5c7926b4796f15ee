// The register's printer as far as the host can tell: the bytes sent to it
// raw, and the lines they put on paper. Text is in the printer's own code
// page (866); bytes are kept as they came.
#pragma once

#include "frame_check.h"

#include <string>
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

    // Lines finished so far, oldest first; a line still waiting for its
    // 0x0A is not on paper yet.
    const std::vector<std::string> &lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
    std::string current_;
    bool afterEscape_ = false;
};

} // namespace emu
