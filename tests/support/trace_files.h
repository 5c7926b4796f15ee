/* SPDX-License-Identifier: MIT */
// Line traces as the tests read them, and a folder of its own for each
// test's trace files, with ZELM_TRACE unset before and after the test.
#pragma once

#include "Zelmregport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace zelmtest {

inline std::vector<std::string> linesOf(const std::filesystem::path &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline std::string textOf(const std::filesystem::path &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The events of a trace without their times, comments left out; and the
// open lines too when `withOpen` is false (they name a device that differs
// from run to run).
inline std::vector<std::string> eventsOf(const std::filesystem::path &path, bool withOpen = true) {
    std::vector<std::string> events;
    for (const std::string &line : linesOf(path)) {
        if (line.empty() || line[0] == '#') continue;
        const std::string event = line.substr(line.find(' ') + 1);
        if (withOpen || event.rfind("open ", 0) != 0) events.push_back(event);
    }
    return events;
}

class TraceFolder : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("ZELM_TRACE");
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        zelm::closePort();
        unsetenv("ZELM_TRACE");
        std::filesystem::remove_all(folder);
    }
    void traceTo(const std::filesystem::path &path) { setenv("ZELM_TRACE", path.c_str(), 1); }

    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zelm-trace-" + std::to_string(getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

} // namespace zelmtest
