/* SPDX-License-Identifier: MIT */
// The till's process killed in the middle of its sales. The parent holds
// the emulated register on its pseudo-terminal; each child opens the line
// by its port (ZELM_COM<n>, inherited), sells through the till library with
// a state file flushed before every step, and notes each sale in a log
// before it begins and once it has ended. The parent kills the child with
// SIGKILL at a random moment within a sale's span and starts the next,
// which opens the till on the same state file and settles what it finds.
// At the end the parent reads the register's tape and counters and checks
// every sale against what the children noted.
#pragma once

#include "soak_harness.h"

#include <cstdint>
#include <string>

namespace soak {

struct ChildOptions {
    std::string stateFile, log;
    unsigned number = 0; // which child: its sales' ids and names derive from it
    std::uint64_t seed = 1;
    bool settleOnly = false; // settle what the last one left, then end
};

// The parent; returns the program's exit status, 0 when the run passed.
int killSoak(const Options &options);

// A child; sells until killed (or settles and ends).
int tillChild(const ChildOptions &options);

} // namespace soak
