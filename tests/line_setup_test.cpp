// SPDX-License-Identifier: MIT
// Setting the line up at connect, and giving it back at close. A device
// that is not a terminal, a terminal that is no register's line (the
// caller's own, a pseudo-terminal's master side), or a terminal that will
// not report or take the line's settings, is refused with 201 and a "fail
// open" line in the trace, never left open half set up; and a terminal
// that was opened gets its settings back as it closes. Each case runs in a
// program of its own (the probes, through the shared library), so that it
// can have a controlling terminal of its own and a terminal call can be
// made to fail there for real: a library put before the C library refuses
// it.
#include "support/probe_run.h"
#include "support/raw_pty.h"
#include "support/trace_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Device {
    DevNull,
    RegularFile,
    Fifo,
    Folder,
    Terminal,       // a pseudo-terminal's slave side
    LinkToTerminal, // a symbolic link to it
    DevTty,         // /dev/tty, the caller's controlling terminal
    PtyMaster,      // /dev/ptmx, a new pseudo-terminal's master side
    OtherTerminal,  // the slave side of a second pseudo-terminal
};

struct SetupCase {
    const char *name;
    Device device;
    const char *refuse; // the terminal call made to fail, or nullptr
    int status;         // what ZELM_connect returns
    // The probe has the terminal (the first pseudo-terminal's slave) as its
    // controlling terminal, as a program started from a shell has its own.
    bool controlling = false;
};

void PrintTo(const SetupCase &c, std::ostream *os) { *os << c.name; }

// A program of its own, with the driver's shared library, the refusing
// library before the C library, port 9 pointing at a device and a trace
// asked for.
class InProbe : public ::testing::Test {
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
        case Device::LinkToTerminal: {
            const fs::path link = scratch / "line-link";
            fs::create_symlink(pty.slavePath(), link);
            return link;
        }
        case Device::DevTty: return "/dev/tty";
        case Device::PtyMaster: return "/dev/ptmx";
        case Device::OtherTerminal: return other.slavePath();
        }
        return {};
    }

    zelmtest::ProbeRun runInProbe(const char *program, const std::vector<std::string> &args, const std::string &device,
                                  const char *refuse, bool controlling = false) {
        return zelmtest::runProbe(program, args, [&] {
            setenv("ZELM_COM9", device.c_str(), 1);
            setenv("ZELM_TRACE", trace.c_str(), 1);
            setenv("LD_PRELOAD", ZELM_REFUSING_TERMIOS, 1);
            if (refuse) setenv("ZELM_TEST_REFUSE", refuse, 1);
            // In the sanitizers' build the refusing library comes before
            // the AddressSanitizer runtime, which it would otherwise refuse.
            const char *asan = std::getenv("ASAN_OPTIONS");
            const std::string options = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
            setenv("ASAN_OPTIONS", options.c_str(), 1);
            if (controlling) takeAsControllingTerminal(pty.slavePath());
        });
    }

    // A session of its own, with the terminal at `path` as its controlling
    // terminal, as a login shell has.
    static void takeAsControllingTerminal(const std::string &path) {
        setsid();
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) _exit(126);
        ::close(fd);
    }

    fs::path scratch = fs::temp_directory_path() / ("zelm-line-setup-" + std::to_string(getpid()));
    fs::path trace = scratch / "line.trace";
    zelmtest::RawPty pty;
    zelmtest::RawPty other;
};

class LineSetup : public InProbe, public ::testing::WithParamInterface<SetupCase> {};

// ZELM_connect(9) in the connect probe, whose exit status is the call's
// status; a port left open closes as the probe exits.
TEST_P(LineSetup, ConnectGivesItsStatusAndTracesTheOpen) {
    const SetupCase &c = GetParam();
    const std::string device = deviceFor(c.device);
    EXPECT_EQ(runInProbe(ZELM_CONNECT_PROBE, {"9"}, device, c.refuse, c.controlling).exitStatus, c.status);
    const std::vector<std::string> expected = c.status == 0 ? std::vector<std::string>{"open 9 " + device, "close"}
                                                            : std::vector<std::string>{"fail open 9 " + device};
    EXPECT_EQ(zelmtest::eventsOf(trace), expected);
}

// The terminals that connect show that the refusing library lets a sound
// set-up through, and that a caller with a terminal of its own can still
// open another one, by its path or by a link.
INSTANTIATE_TEST_SUITE_P(
    Devices, LineSetup,
    ::testing::Values(SetupCase{"DevNull", Device::DevNull, nullptr, 201},
                      SetupCase{"RegularFile", Device::RegularFile, nullptr, 201},
                      SetupCase{"Fifo", Device::Fifo, nullptr, 201}, SetupCase{"Folder", Device::Folder, nullptr, 201},
                      SetupCase{"TerminalNotReporting", Device::Terminal, "tcgetattr", 201},
                      SetupCase{"TerminalRefusingSettings", Device::Terminal, "tcsetattr", 201},
                      SetupCase{"SoundTerminal", Device::Terminal, nullptr, 0},
                      SetupCase{"LinkToATerminal", Device::LinkToTerminal, nullptr, 0},
                      SetupCase{"PseudoTerminalMaster", Device::PtyMaster, nullptr, 201},
                      SetupCase{"OwnTerminalAsDevTty", Device::DevTty, nullptr, 201, true},
                      SetupCase{"OwnTerminalByItsPath", Device::Terminal, nullptr, 201, true},
                      SetupCase{"OwnTerminalByALink", Device::LinkToTerminal, nullptr, 201, true},
                      SetupCase{"AnotherTerminalBesideOnesOwn", Device::OtherTerminal, nullptr, 0, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Everything termios keeps about a terminal, field by field (the structure
// has padding).
testing::AssertionResult sameSettings(const termios &a, const termios &b) {
    const bool same = a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
                      a.c_lflag == b.c_lflag && a.c_line == b.c_line && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc) &&
                      cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
    if (same) return testing::AssertionSuccess();
    return testing::AssertionFailure() << std::hex << "lflag " << a.c_lflag << " against " << b.c_lflag << ", iflag "
                                       << a.c_iflag << " against " << b.c_iflag << ", speed " << std::dec
                                       << cfgetospeed(&a) << " against " << cfgetospeed(&b);
}

struct ClosingCase {
    const char *name;
    std::vector<std::string> calls; // the call probe's steps, on port 9
    const char *refuse;             // as in SetupCase
    std::vector<std::string> results;
};

void PrintTo(const ClosingCase &c, std::ostream *os) { *os << c.name; }

class SettingsGivenBack : public InProbe, public ::testing::WithParamInterface<ClosingCase> {};

// A terminal in everyday use, cooked at 9600 baud with echo, line editing
// and signals, has those settings again once the driver lets it go,
// however it does.
TEST_P(SettingsGivenBack, TheTerminalIsAsItWasBeforeConnect) {
    const ClosingCase &c = GetParam();
    const int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios cooked{};
    ASSERT_EQ(tcgetattr(fd, &cooked), 0);
    cooked.c_iflag |= ICRNL | IXON;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ECHO | ECHOE | ICANON | ISIG | IEXTEN;
    cfsetispeed(&cooked, B9600);
    cfsetospeed(&cooked, B9600);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &cooked), 0);
    ASSERT_EQ(tcgetattr(fd, &cooked), 0);

    EXPECT_EQ(runInProbe(ZELM_CALL_PROBE, c.calls, pty.slavePath(), c.refuse).lines, c.results);
    termios after{};
    ASSERT_EQ(tcgetattr(fd, &after), 0);
    EXPECT_TRUE(sameSettings(after, cooked));
    ::close(fd);
}

// The connect that fails does so after it has read the settings and
// changed them; nothing else at connect can fail later, as connecting
// sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Closes, SettingsGivenBack,
    ::testing::Values(ClosingCase{"Disconnect", {"connect:9", "disconnect"}, nullptr, {"connect:9 0", "disconnect 0"}},
                      ClosingCase{"ExitWhileConnected", {"connect:9"}, nullptr, {"connect:9 0"}},
                      ClosingCase{"SetUpFailingHalfway", {"connect:9"}, "tcsetattr-after-applying", {"connect:9 201"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
