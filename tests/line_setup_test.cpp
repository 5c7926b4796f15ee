// SPDX-License-Identifier: MIT
// Setting the line up at connect. A device that is not a terminal, or a
// terminal that will not report or take the line's settings, is refused
// with 201 and a "fail open" line in the trace, never left open half set
// up. Each case runs in a program of its own (the connect probe, through
// the shared library), so that a terminal call can be made to fail there
// for real: a library put before the C library refuses it.
#include "support/raw_pty.h"
#include "support/trace_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Device { DevNull, RegularFile, Fifo, Folder, Terminal };

struct SetupCase {
    const char *name;
    Device device;
    const char *refuse; // the terminal call made to fail, or nullptr
    int status;         // what ZELM_connect returns
};

void PrintTo(const SetupCase &c, std::ostream *os) { *os << c.name; }

class LineSetup : public ::testing::TestWithParam<SetupCase> {
protected:
    void SetUp() override { fs::create_directories(scratch); }
    void TearDown() override { fs::remove_all(scratch); }

    std::string deviceFor(Device device) {
        switch (device) {
        case Device::DevNull: return "/dev/null";
        case Device::RegularFile: {
            const fs::path file = scratch / "plain-file";
            std::ofstream(file) << "not a line\n";
            return file;
        }
        case Device::Fifo: {
            const fs::path fifo = scratch / "fifo";
            EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            return fifo;
        }
        case Device::Folder: return scratch;
        case Device::Terminal: return pty.slavePath();
        }
        return {};
    }

    // ZELM_connect(9) in the connect probe, port 9 pointing at `device`,
    // traced into `trace`; the probe's exit status is the call's status.
    int connectInProbe(const std::string &device, const char *refuse) {
        const pid_t child = fork();
        if (child == 0) {
            setenv("ZELM_COM9", device.c_str(), 1);
            setenv("ZELM_TRACE", trace.c_str(), 1);
            setenv("LD_PRELOAD", ZELM_REFUSING_TERMIOS, 1);
            if (refuse) setenv("ZELM_TEST_REFUSE", refuse, 1);
            // In the sanitizers' build the refusing library comes before
            // the AddressSanitizer runtime, which it would otherwise refuse.
            const char *asan = std::getenv("ASAN_OPTIONS");
            const std::string options = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
            setenv("ASAN_OPTIONS", options.c_str(), 1);
            execl(ZELM_CONNECT_PROBE, ZELM_CONNECT_PROBE, "9", static_cast<char *>(nullptr));
            _exit(127);
        }
        int wstatus = 0;
        if (waitpid(child, &wstatus, 0) != child || !WIFEXITED(wstatus)) return -1;
        return WEXITSTATUS(wstatus);
    }

    fs::path scratch = fs::temp_directory_path() / ("zelm-line-setup-" + std::to_string(getpid()));
    fs::path trace = scratch / "line.trace";
    zelmtest::RawPty pty;
};

TEST_P(LineSetup, ConnectGivesItsStatusAndTracesTheOpen) {
    const SetupCase &c = GetParam();
    const std::string device = deviceFor(c.device);
    EXPECT_EQ(connectInProbe(device, c.refuse), c.status);
    // A port left open closes as the probe exits.
    const std::vector<std::string> expected = c.status == 0 ? std::vector<std::string>{"open 9 " + device, "close"}
                                                            : std::vector<std::string>{"fail open 9 " + device};
    EXPECT_EQ(zelmtest::eventsOf(trace), expected);
}

// The terminal that takes its settings shows that the refusing library
// lets a sound set-up through.
INSTANTIATE_TEST_SUITE_P(Devices, LineSetup,
                         ::testing::Values(SetupCase{"DevNull", Device::DevNull, nullptr, 201},
                                           SetupCase{"RegularFile", Device::RegularFile, nullptr, 201},
                                           SetupCase{"Fifo", Device::Fifo, nullptr, 201},
                                           SetupCase{"Folder", Device::Folder, nullptr, 201},
                                           SetupCase{"TerminalNotReporting", Device::Terminal, "tcgetattr", 201},
                                           SetupCase{"TerminalRefusingSettings", Device::Terminal, "tcsetattr", 201},
                                           SetupCase{"SoundTerminal", Device::Terminal, nullptr, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
