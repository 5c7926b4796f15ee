// SPDX-License-Identifier: MIT
// ZELM_connectDevice, the driver's extension that opens a device by its
// path: the line it gives is the one ZELM_connect gives for a port number,
// it is refused for the same causes, and its line trace names the device
// in a form that the emulator still reads and replays.
#include "pty_server.h"
#include "replay.h"
#include "support/register_fixture.h"
#include "support/trace_files.h"
#include "termios_line.h"
#include "trace_file.h"

#include <ZELMEGH.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

extern char **environ;

using zelmtest::Bytes;
using zelmtest::eventsOf;
using zelmtest::kTestPort;

namespace {

namespace fs = std::filesystem;

StatusCode poll() {
    unsigned char cmd = 0, prn = 0;
    unsigned int flags = 0;
    return ZELM_isAlive(&cmd, &prn, &flags);
}

std::vector<std::string> environment() {
    std::vector<std::string> variables;
    for (char **v = environ; *v; ++v) variables.emplace_back(*v);
    std::sort(variables.begin(), variables.end());
    return variables;
}

// Another program on the machine: tries ZELM_connect on a port number that
// leads to `path`, and gives the status it got.
int connectFromAnotherProgram(const std::string &path) {
    const pid_t child = fork();
    if (child == 0) {
        setenv("ZELM_COM9", path.c_str(), 1);
        execl(ZELM_CONNECT_PROBE, ZELM_CONNECT_PROBE, "9", static_cast<char *>(nullptr));
        _exit(127);
    }
    int wstatus = 0;
    if (waitpid(child, &wstatus, 0) != child || !WIFEXITED(wstatus)) return -1;
    return WEXITSTATUS(wstatus);
}

class ConnectDevice : public ::testing::Test {
protected:
    void TearDown() override { ZELM_disconnect(); }

    const char *path() const { return reg.server.slavePath().c_str(); }

    zelmtest::EmulatedRegister reg; // also port 7, by ZELM_COM7
};

TEST_F(ConnectDevice, OpensTheRegistersLineByItsPath) {
    const std::vector<std::string> before = environment();
    ASSERT_EQ(ZELM_connectDevice(path()), 0);
    EXPECT_EQ(environment(), before) << "no variable set on the way";
    EXPECT_TRUE(reg.emulator.requests().empty()) << "connecting sends nothing";
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(reg.emulator.requests(), std::vector<Bytes>{zelmtest::kStatusPoll});
    EXPECT_EQ(connectFromAnotherProgram(path()), 201) << "held exclusively";
    EXPECT_EQ(ZELM_disconnect(), 0);
    EXPECT_EQ(poll(), 201);
}

// One port at a time, whichever way it was opened; and the device goes back
// and forth between its path and its port number.
TEST_F(ConnectDevice, APortOpenEitherWayRefusesTheOther) {
    ASSERT_EQ(ZELM_connectDevice(path()), 0);
    EXPECT_EQ(ZELM_connectDevice(path()), 253);
    EXPECT_EQ(ZELM_connect(kTestPort), 253);
    EXPECT_EQ(poll(), 0) << "the open port stays open";
    ASSERT_EQ(ZELM_disconnect(), 0);

    ASSERT_EQ(ZELM_connect(kTestPort), 0) << "released for its port number";
    EXPECT_EQ(ZELM_connectDevice(path()), 253);
    EXPECT_EQ(poll(), 0);
    ASSERT_EQ(ZELM_disconnect(), 0);

    ASSERT_EQ(ZELM_connectDevice(path()), 0) << "and for its path again";
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(ZELM_disconnect(), 0);
}

TEST_F(ConnectDevice, ANullOrEmptyPathIs245TestedFirst) {
    for (const char *missing : {static_cast<const char *>(nullptr), ""}) {
        EXPECT_EQ(ZELM_connectDevice(missing), 245);
        EXPECT_EQ(poll(), 201) << "nothing opened";
    }
    ASSERT_EQ(ZELM_connect(kTestPort), 0);
    for (const char *missing : {static_cast<const char *>(nullptr), ""})
        EXPECT_EQ(ZELM_connectDevice(missing), 245) << "tested before the open port";
    EXPECT_EQ(poll(), 0) << "the open port stays open";
}

// Each cause of a refused open that the README lists, by path.
class ConnectDeviceRefused : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(scratch); }
    void TearDown() override {
        ZELM_disconnect();
        fs::remove_all(scratch);
    }
    fs::path scratch = fs::temp_directory_path() / ("zelm-device-" + std::to_string(getpid()));
};

TEST_F(ConnectDeviceRefused, EachCauseIs201AndLeavesNoPortOpen) {
    zelmtest::EmulatedRegister held;
    const auto holder = zelm::TermiosLine::open(held.server.slavePath());
    ASSERT_NE(holder, nullptr);
    std::ofstream(scratch / "plain-file") << "not a line";
    const struct {
        const char *cause;
        fs::path path;
    } cases[] = {
        {"no such device", scratch / "ttyUSB9"},
        {"a plain file", scratch / "plain-file"},
        {"a folder", scratch},
        {"a device that is not a terminal", "/dev/null"},
        {"a line another opener holds", held.server.slavePath()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cause);
        EXPECT_EQ(ZELM_connectDevice(c.path.c_str()), 201);
        EXPECT_EQ(poll(), 201) << "no port open";
    }
    EXPECT_FALSE(fs::exists(scratch / "ttyUSB9")) << "a missing device is not created";
}

// A pseudo-terminal whose settings the test reads through a descriptor of
// its own, opened before the driver's.
class WatchedPty {
public:
    WatchedPty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master_, 0);
        grantpt(master_);
        unlockpt(master_);
        char name[128] = {};
        ptsname_r(master_, name, sizeof name);
        path_ = name;
        watch_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(watch_, 0);
    }
    ~WatchedPty() {
        ::close(watch_);
        ::close(master_);
    }
    const std::string &path() const { return path_; }

    termios settings() const {
        termios tio{};
        EXPECT_EQ(tcgetattr(watch_, &tio), 0);
        return tio;
    }
    // Everything a line could be left with by an earlier program: cooked,
    // echoing, 7E2 at 9600 with software flow control.
    void spoil() {
        termios tio = settings();
        tio.c_lflag |= ICANON | ECHO | ISIG;
        tio.c_iflag |= IXON | IXOFF | ICRNL;
        tio.c_oflag |= OPOST | ONLCR;
        tio.c_cflag = (tio.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB;
        tio.c_cc[VMIN] = 1;
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        ASSERT_EQ(tcsetattr(watch_, TCSANOW, &tio), 0);
    }

private:
    int master_ = -1;
    int watch_ = -1;
    std::string path_;
};

TEST(ConnectDeviceLine, IsSetUpAsConnectSetsUpAPortsDevice) {
    WatchedPty pty;
    zelmtest::pointPortAt(9, pty.path());
    pty.spoil();
    ASSERT_EQ(ZELM_connect(9), 0);
    const termios byNumber = pty.settings();
    ASSERT_EQ(ZELM_disconnect(), 0);

    // Disconnecting gave the line back spoiled, as it was found: spoiling
    // it again would change nothing, which a pseudo-terminal refuses.
    const termios givenBack = pty.settings();
    EXPECT_EQ(cfgetospeed(&givenBack), static_cast<speed_t>(B9600));
    ASSERT_EQ(ZELM_connectDevice(pty.path().c_str()), 0);
    const termios byPath = pty.settings();
    ASSERT_EQ(ZELM_disconnect(), 0);
    unsetenv("ZELM_COM9");

    EXPECT_EQ(cfgetospeed(&byPath), static_cast<speed_t>(B115200));
    EXPECT_EQ(byPath.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw";
    EXPECT_EQ(byPath.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8)) << "8N1";
    EXPECT_EQ(byPath.c_iflag, byNumber.c_iflag);
    EXPECT_EQ(byPath.c_oflag, byNumber.c_oflag);
    EXPECT_EQ(byPath.c_cflag, byNumber.c_cflag);
    EXPECT_EQ(byPath.c_lflag, byNumber.c_lflag);
    EXPECT_EQ(byPath.c_cc[VMIN], byNumber.c_cc[VMIN]);
    EXPECT_EQ(byPath.c_cc[VTIME], byNumber.c_cc[VTIME]);
    EXPECT_EQ(cfgetispeed(&byPath), cfgetispeed(&byNumber));
    EXPECT_EQ(cfgetospeed(&byPath), cfgetospeed(&byNumber));
}

// ---------------------------------------------------------------- its trace

class ConnectDeviceTrace : public zelmtest::TraceFolder {
protected:
    fs::path trace = folder / "line.trace";
};

// The device's port is "-": the open line keeps its three words, and the
// rest of the session is what a port number's would be.
TEST_F(ConnectDeviceTrace, TheOpenLineNamesTheDeviceUnderADash) {
    zelmtest::EmulatedRegister reg;
    const std::string path = reg.server.slavePath();
    traceTo(trace);
    ASSERT_EQ(ZELM_connect(kTestPort), 0);
    ASSERT_EQ(poll(), 0);
    ASSERT_EQ(ZELM_disconnect(), 0);
    const std::vector<std::string> byNumber = eventsOf(trace);
    ASSERT_EQ(ZELM_connectDevice(path.c_str()), 0);
    ASSERT_EQ(poll(), 0);
    ASSERT_EQ(ZELM_disconnect(), 0);
    const std::vector<std::string> both = eventsOf(trace);

    ASSERT_EQ(both.size(), 2 * byNumber.size());
    const std::vector<std::string> byPath(both.begin() + static_cast<long>(byNumber.size()), both.end());
    EXPECT_EQ(byNumber.front(), "open 7 " + path);
    EXPECT_EQ(byPath.front(), "open - " + path);
    EXPECT_EQ(std::vector<std::string>(byPath.begin() + 1, byPath.end()),
              std::vector<std::string>(byNumber.begin() + 1, byNumber.end()));
    EXPECT_EQ(byPath.back(), "close");
}

TEST_F(ConnectDeviceTrace, AFailedOpenIsNotedUnderADash) {
    traceTo(trace);
    const fs::path missing = folder / "no-such-device";
    EXPECT_EQ(ZELM_connectDevice(missing.c_str()), 201);
    EXPECT_EQ(eventsOf(trace), std::vector<std::string>{"fail open - " + missing.string()});
}

// The emulator reads a trace's open line to learn who wrote it: an answer's
// time in the driver's trace is when its read ended, 16 ms after the last
// byte, and the replay takes that off. A device's "-" is the driver's.
TEST(ConnectDeviceTraceReading, ADashIsReadAsTheDriversOpenLine) {
    const struct {
        const char *open;
        std::chrono::milliseconds pause;
    } cases[] = {
        {"open - /dev/serial/by-id/usb-adapter-port0", std::chrono::milliseconds(24)},
        {"open 7 /dev/ttyUSB0", std::chrono::milliseconds(24)},
        {"open emulator /dev/pts/3", std::chrono::milliseconds(40)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.open);
        std::istringstream in(std::string("100 ") + c.open + "\n1000 tx 3F 50 FF\n41000 rx 00 00 00 00 00 00 24\n");
        const emu::Recording recording = emu::readTrace(in);
        ASSERT_EQ(recording.size(), 1u);
        EXPECT_EQ(recording[0].request, zelmtest::kStatusPoll);
        ASSERT_EQ(recording[0].answer.size(), 1u);
        EXPECT_EQ(recording[0].answer[0].pauseBefore, c.pause);
    }
}

// What was recorded through a device opened by its path plays back to the
// same calls made the same way.
TEST_F(ConnectDeviceTrace, ATraceOfADeviceOpenedByItsPathReplays) {
    unsigned char recordedVersion = 0;
    char recordedDate[12] = {};
    {
        zelmtest::EmulatedRegister reg;
        traceTo(trace);
        ASSERT_EQ(ZELM_connectDevice(reg.server.slavePath().c_str()), 0);
        ASSERT_EQ(ZELM_getROMVersion(&recordedVersion, recordedDate), 0);
        ASSERT_EQ(ZELM_disconnect(), 0);
        unsetenv("ZELM_TRACE");
    }
    emu::Replayer replayer(emu::readTraceFile(trace));
    ASSERT_GT(replayer.recorded(), 0u);
    emu::PtyServer server{replayer};
    ASSERT_EQ(ZELM_connectDevice(server.slavePath().c_str()), 0);
    unsigned char version = 0;
    char date[12] = {};
    EXPECT_EQ(ZELM_getROMVersion(&version, date), 0);
    ASSERT_EQ(ZELM_disconnect(), 0);
    EXPECT_EQ(version, recordedVersion);
    EXPECT_STREQ(date, recordedDate);
    EXPECT_TRUE(replayer.complete()) << replayer.report();
}

} // namespace
