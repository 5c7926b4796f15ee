/* SPDX-License-Identifier: MIT */
// The soak's figures: passed from each soaked line's process to the one
// that reports, added up, and printed.
#pragma once

#include "soak_harness.h"
#include "till.h"

#include <string>
#include <vector>

namespace soak {

struct RunResult {
    Figures figures;
    SaleFigures sales;
    RunResult &operator+=(const RunResult &other);
};

// One line of tab-separated fields per figure; read() takes it back.
std::string write(const RunResult &result);
RunResult read(const std::string &text);

// Prints the figures as tables; `failures` are the lines whose process
// crashed or hung. Returns whether the soak passed.
bool printReport(const Options &options, const RunResult &result, double elapsedSeconds,
                 const std::vector<std::string> &failures);

} // namespace soak
