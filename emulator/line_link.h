/* SPDX-License-Identifier: MIT */
// The line under a fixed name: a symbolic link to the pseudo-terminal, so
// that a till can be configured once. The name may still hold a link left by
// an emulator that was killed; it must never cost anyone a file, nor lead a
// till to another emulator's register.
#pragma once

#include <string>

namespace emu {

class LineLink {
public:
    // Links `path` to `line`. Nothing there: a link is made. A symbolic
    // link there is replaced, unless it leads to the line of another
    // emulator that is still running. Anything else there (a file, a
    // folder) is left as it is, and std::runtime_error names the path and
    // why.
    LineLink(std::string path, std::string line);
    // Removes the link if it still leads to the line: one put in its place
    // since is someone else's.
    ~LineLink();

    LineLink(const LineLink &) = delete;
    LineLink &operator=(const LineLink &) = delete;

    // Where the link found at the path led; empty if there was none.
    const std::string &replaced() const { return replaced_; }

private:
    std::string path_;
    std::string line_;
    std::string replaced_;
};

} // namespace emu
