// SPDX-License-Identifier: MIT
// A program that forks while connected. The child's copy of the driver has
// no port: the line is the parent's, which goes on using it, connects again
// after a disconnect while the child lives, and finds its line as it left
// it when the child ends. A child may connect a port of its own. Neither a
// forked child nor a program started by exec holds the line's descriptor.
// Each case runs in the call probe, through the shared library, with a
// register on port 7 and another on port 8.
#include "support/probe_run.h"
#include "support/raw_pty.h"
#include "support/register_fixture.h"
#include "support/trace_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <utility>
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
    void TearDown() override {
        unsetenv("ZELM_COM8");
        std::filesystem::remove(trace);
    }

    const std::filesystem::path trace =
        std::filesystem::temp_directory_path() / ("zelm-line-fork-" + std::to_string(getpid()) + ".trace");

    zelmtest::EmulatedRegister parentsRegister; // port 7
    zelmtest::EmulatedRegister childsRegister;  // port 8, pointed below
};

// Opens and closes in a trace that the parent and the child share: a
// child that let go of the parent's line noisily would close it twice.
std::pair<int, int> opensAndCloses(const std::filesystem::path &trace) {
    std::pair<int, int> counts;
    for (const std::string &event : zelmtest::eventsOf(trace)) {
        if (event.rfind("open ", 0) == 0) ++counts.first;
        if (event == "close") ++counts.second;
    }
    return counts;
}

TEST_P(ForkWhileConnected, OnlyTheOpenerUsesItsLine) {
    zelmtest::pointPortAt(8, childsRegister.server.slavePath());
    zelmtest::pointPortAt(7, parentsRegister.server.slavePath());
    const zelmtest::ProbeRun run =
        zelmtest::runProbe(ZELM_CALL_PROBE, GetParam().steps, [&] { setenv("ZELM_TRACE", trace.c_str(), 1); });
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.lines, GetParam().transcript);
    const auto [opens, closes] = opensAndCloses(trace);
    EXPECT_GE(opens, 1);
    EXPECT_EQ(closes, opens);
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

// A fork made while another thread is in a call: the child's copy of the
// driver must not be caught in the middle of that call, with its lock held
// for good. The call waits on a line nobody answers, so it is surely under
// way when the fork comes; the child's first call must come back.
TEST(ForkDuringACall, TheChildsCallsDoNotWaitForever) {
    zelmtest::RawPty silent;
    zelmtest::pointPortAt(9, silent.slavePath());
    ASSERT_EQ(ZELM_connect(9), 0);
    std::thread caller([] {
        unsigned char cmd, prn;
        unsigned int flags;
        ZELM_isAlive(&cmd, &prn, &flags);
    });
    EXPECT_FALSE(silent.receive(std::chrono::seconds(30)).empty()) << "the request is out: the call is under way";
    const pid_t child = fork();
    if (child == 0) {
        alarm(60); // a child stuck on the lock ends here rather than never
        char version[12];
        _exit(ZELM_getAPIVersion(version) == 0 && ZELM_disconnect() == 201 ? 0 : 1);
    }
    caller.join();
    int wstatus = 0;
    ASSERT_EQ(waitpid(child, &wstatus, 0), child);
    EXPECT_TRUE(WIFEXITED(wstatus)) << "the child hung on the lock and was killed";
    EXPECT_EQ(WEXITSTATUS(wstatus), 0);
    EXPECT_EQ(ZELM_disconnect(), 0);
}

} // namespace
