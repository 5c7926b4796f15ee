/* SPDX-License-Identifier: MIT */
// A serial device on Linux, driven through termios and ppoll().
#pragma once

#include "Zelmregport.h"

#include <memory>
#include <string>
#include <termios.h>

namespace zelm {

class TermiosLine final : public Line {
public:
    // Opens and sets up the device at `path`; null when it does not exist,
    // is not a terminal, is the caller's own controlling terminal or the
    // master side of a pseudo-terminal, is held by another opener, or
    // refuses the line's settings.
    static std::unique_ptr<TermiosLine> open(const std::string &path);
    // Gives the terminal its settings from before the open, and releases it;
    // after disown(), does nothing.
    ~TermiosLine() override;

    TermiosLine(const TermiosLine &) = delete;
    TermiosLine &operator=(const TermiosLine &) = delete;

    void purgeInput() override;
    bool write(const std::uint8_t *data, std::uint32_t count) override;
    bool read(std::uint8_t *buffer, std::uint32_t &count) override;
    void disown() noexcept override;

private:
    explicit TermiosLine(int fd) : fd_(fd) {}
    int fd_;                    // -1 once disowned
    termios before_{};          // the terminal's settings before the open
    bool settingsKept_ = false; // before_ was read: closing gives it back
};

} // namespace zelm
