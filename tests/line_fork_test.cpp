// SPDX-License-Identifier: MIT
// A program that forks while connected. The child's copy of the driver has
// no port: the line is the parent's, which goes on using it, connects again
// after a disconnect while the child lives, and finds its line as it left
// it when the child ends. A child may connect a port of its own. Neither a
// forked child nor a program started by exec holds the line's descriptor.
// Each case runs in the call probe, through the shared library, with a
// register on port 7 and another on port 8.
#include "support/probe_run.h"
#include "support/register_fixture.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <vector>

namespace {

struct ForkCase {
    const char *name;
    std::vector<std::string> steps; // the call probe's
    std::vector<std::string> transcript;
};

void PrintTo(const ForkCase &c, std::ostream *os) { *os << c.name; }

std::vector<std::string> repeated(const std::string &line, int times) { return std::vector<std::string>(times, line); }

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ForkWhileConnected : public ::testing::TestWithParam<ForkCase> {
protected:
    void TearDown() override { unsetenv("ZELM_COM8"); }

    zelmtest::EmulatedRegister parentsRegister; // port 7
    zelmtest::EmulatedRegister childsRegister;  // port 8, pointed below
};

TEST_P(ForkWhileConnected, OnlyTheOpenerUsesItsLine) {
    zelmtest::pointPortAt(8, childsRegister.server.slavePath());
    zelmtest::pointPortAt(7, parentsRegister.server.slavePath());
    const zelmtest::ProbeRun run = zelmtest::runProbe(ZELM_CALL_PROBE, GetParam().steps, [] {});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.lines, GetParam().transcript);
}

const std::vector<std::string> kPolls = repeated("poll", 8);

INSTANTIATE_TEST_SUITE_P(
    Cases, ForkWhileConnected,
    ::testing::Values(
        ForkCase{"ChildsCallsFindNoPort",
                 {"connect:7", "fork:poll,disconnect", "sync", "poll", "release", "poll"},
                 {"connect:7 0", "child poll 201", "child disconnect 201", "poll 0", "child exit 0", "poll 0"}},
        // Both at once: the child never gets an answer meant for the parent.
        ForkCase{"ParentAndChildCallAtOnce",
                 std::vector<std::string>{"connect:7", "fork:poll,poll,poll,poll,poll,poll,poll,poll"} + kPolls +
                     std::vector<std::string>{"release"},
                 std::vector<std::string>{"connect:7 0"} + repeated("poll 0", 8) + repeated("child poll 201", 8) +
                     std::vector<std::string>{"child exit 0"}},
        // The parent's port stays the parent's; another is the child's own.
        ForkCase{"ChildConnectsAPortOfItsOwn",
                 {"connect:7", "fork:connect:7,connect:8,poll,disconnect", "sync", "poll", "release", "poll"},
                 {"connect:7 0", "child connect:7 201", "child connect:8 0", "child poll 0", "child disconnect 0",
                  "poll 0", "child exit 0", "poll 0"}},
        ForkCase{"ParentConnectsAgainWhileAChildThatNeverCalledLives",
                 {"connect:7", "fork:", "disconnect", "connect:7", "poll", "release"},
                 {"connect:7 0", "disconnect 0", "connect:7 0", "poll 0", "child exit 0"}},
        ForkCase{"ParentConnectsAgainWhileAChildThatCalledLives",
                 {"connect:7", "fork:poll", "sync", "disconnect", "connect:7", "poll", "release"},
                 {"connect:7 0", "child poll 201", "disconnect 0", "connect:7 0", "poll 0", "child exit 0"}},
        // The child's exit leaves the line set up as the parent had it.
        ForkCase{"ChildsEndLeavesTheParentsSettings",
                 {"connect:7", "fork:poll", "release", "speed:7", "poll"},
                 {"connect:7 0", "child poll 201", "child exit 0", "speed:7 115200", "poll 0"}},
        ForkCase{"ForkedChildHoldsNoDescriptorOfTheParentsLine",
                 {"connect:7", "fork:connect:8", "sync", "holds:7", "holds:8", "release"},
                 {"connect:7 0", "child connect:8 0", "holds:7 no", "holds:8 yes", "child exit 0"}},
        ForkCase{"ProgramStartedByExecHoldsNoDescriptor",
                 {"connect:7", "spawn", "holds:7", "release", "poll"},
                 {"connect:7 0", "holds:7 no", "child exit 0", "poll 0"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
