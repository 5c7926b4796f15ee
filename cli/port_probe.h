/* SPDX-License-Identifier: MIT */
// Asks serial devices whether this register is on them: one status poll
// each, all at once, each in a process of its own, as the driver holds one
// line per process. A device that does not answer costs the deadline, not
// the driver's time-outs and retries.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace zelm::cli {

struct ProbeResult {
    enum Outcome {
        Register,    // a register answered the status poll
        NoAnswer,    // nothing answered before the deadline
        NotRegister, // something answered, but not in the register's frames
        NotOpened,   // the driver could not open the line (taken meanwhile, or refused)
        Failed,      // no probe could be started
    } outcome = Failed;
    int status = -1;          // the status poll's status when it came back; for NotOpened the open's
    unsigned command = 0;     // from the poll: the command the register is still executing
    unsigned printer = 0;     // the printer's state
    unsigned flags = 0;       // the register's status word
    int serialStatus = -1;    // the serial number read's status; -1 when it did not finish
    std::string serialNumber; // when read
    std::string error;        // for Failed: what failed

    // A word for tables and JSON: "register", "no answer", ...
    const char *word() const;
};

inline constexpr std::chrono::milliseconds kDefaultProbeDeadline{1500};

// Probes each of `paths` (terminals that checkDevice found usable) and
// returns their results in the same order. Each probe has `deadline` from
// its start; a probe still running then is killed. The line's settings are
// put back as they were found.
std::vector<ProbeResult> probeDevices(const std::vector<std::string> &paths, std::chrono::milliseconds deadline);

} // namespace zelm::cli
