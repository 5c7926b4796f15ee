/* SPDX-License-Identifier: MIT */
// Why a serial device can or cannot be opened, found out without sending
// it a byte: the answers to "which port is my register on, and why can't I
// open it?".
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace zelm::cli {

struct DeviceCheck {
    enum State {
        Usable,       // a terminal this user may open, held by nobody
        Missing,      // no such file
        NotTerminal,  // a file, but not a terminal
        NoPermission, // the user may not open it (usually: not in its group)
        Busy,         // another program holds it
        Unopenable,   // any other failure to open (errno in `error`)
    } state = Usable;
    std::string path;       // as given
    std::string resolved;   // with its symlinks resolved
    int error = 0;          // errno of the failed open, if any
    pid_t holder = 0;       // for Busy: a process that has it open, when it can be seen
    std::string holderName; // its command name
    std::string group;      // the device's group, for NoPermission
    // One line for the user: "/dev/ttyUSB0 is held by zelmd (pid 812)".
    std::string sentence() const;
    // A word for tables and JSON: "usable", "missing", "not a terminal", ...
    const char *word() const;
};

// Opens `path` without blocking, as the driver does (and with the driver's
// exclusive lock, released at once), and closes it again.
DeviceCheck checkDevice(const std::string &path);

// A process that has a device open.
struct DeviceUser {
    pid_t pid = 0;
    std::string name;   // its command name
    bool locks = false; // it holds a lock on the device, as the driver does on its line
};

// For each of `resolvedPaths` (symlinks resolved), the processes other than
// this one that have it open, in one pass through /proc. Only this user's
// processes can be seen unless run as root.
std::vector<std::vector<DeviceUser>> deviceUsers(const std::vector<std::string> &resolvedPaths);

} // namespace zelm::cli
