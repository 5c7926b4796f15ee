/* SPDX-License-Identifier: MIT */
// Who else has the line open. A serial port forgets its exclusive flag at
// its last close, but a pseudo-terminal keeps it for as long as its master
// is open: a driver killed while it held the line would leave it refused
// to everyone but root. The slave's device node is watched for closes
// (the kernel closes a killed process's descriptors too), and at each one
// the processes' descriptors are looked through for the line, as fuser
// does, to tell the server when the last other holder has gone.
#pragma once

#include <string>
#include <sys/types.h>

namespace emu {

class LineHolders {
public:
    // Watches `slavePath` for closes from now on; `ownHold` is the
    // server's own descriptor of the line, which does not count. Without a
    // watch (the system's limit on them reached) no close is ever noted.
    LineHolders(const std::string &slavePath, int ownHold);
    ~LineHolders();

    LineHolders(const LineHolders &) = delete;
    LineHolders &operator=(const LineHolders &) = delete;

    // Readable when closes have come; -1 without a watch.
    int fd() const { return watch_; }
    // Takes the closes noted since the last call: true if any came.
    bool takeCloses();
    // Whether a descriptor of the line is open anywhere but the server's.
    bool othersHold() const;

private:
    int watch_ = -1;
    int ownHold_;
    dev_t line_ = 0;
};

} // namespace emu
