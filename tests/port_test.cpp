// SPDX-License-Identifier: MIT
// The serial port against a bare pseudo-terminal: which device a number
// opens, who may open it, and how a read finds the end of an answer.
#include "Zelmregport.h"
#include "support/raw_pty.h"
#include "support/register_fixture.h"
#include "termios_line.h"

#include <ZELMEGH.H>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>

using namespace std::chrono_literals;
using zelmtest::Bytes;
using zelmtest::RawPty;

namespace {

using Clock = std::chrono::steady_clock;

// An unset or empty ZELM_COMn falls back to /dev/ttyS(n-1), so 12 gives ttyS11 and 255 gives
// ttyS254. The variable is unset at the end so that later tests are not affected.
TEST(PortPath, EnvironmentNamesTheDeviceElseTheSerialPortBeforeIt) {
    unsetenv("ZELM_COM1");
    EXPECT_EQ(zelm::devicePathFor(1), "/dev/ttyS0");
    setenv("ZELM_COM12", "", 1);
    EXPECT_EQ(zelm::devicePathFor(12), "/dev/ttyS11");
    setenv("ZELM_COM12", "/dev/ttyUSB0", 1);
    EXPECT_EQ(zelm::devicePathFor(12), "/dev/ttyUSB0");
    unsetenv("ZELM_COM255");
    EXPECT_EQ(zelm::devicePathFor(255), "/dev/ttyS254");
    unsetenv("ZELM_COM12");
}

class PortOpen : public ::testing::Test {
protected:
    // Named by process id, so concurrent runs do not share the folder.
    std::filesystem::path scratch = std::filesystem::temp_directory_path() / ("zelm-port-" + std::to_string(getpid()));
    void SetUp() override { std::filesystem::create_directories(scratch); }
    // Disconnects first, so a test that fails with the port still open does not leave it open for
    // the next test.
    void TearDown() override {
        ZELM_disconnect();
        std::filesystem::remove_all(scratch);
    }
};

TEST_F(PortOpen, AMissingDeviceIsRefusedAndNotCreated) {
    const auto path = scratch / "no-such-tty";
    zelmtest::pointPortAt(9, path);
    EXPECT_EQ(ZELM_connect(9), 201);
    EXPECT_FALSE(zelm::isConnected());
    // Opening must not create the device path.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Both a regular file and a directory are refused with 201, and neither leaves the port connected.
TEST_F(PortOpen, APathThatIsNotATerminalIsRefused) {
    const auto file = scratch / "plain-file";
    std::ofstream(file) << "not a line";
    zelmtest::pointPortAt(9, file);
    EXPECT_EQ(ZELM_connect(9), 201);
    zelmtest::pointPortAt(9, scratch);
    EXPECT_EQ(ZELM_connect(9), 201);
    EXPECT_FALSE(zelm::isConnected());
}

// Holds port 9 through the driver, then checks that both a direct open and another process are
// refused.
TEST_F(PortOpen, ASecondOpenerIsRefusedWhileTheFirstHoldsTheLine) {
    RawPty pty;
    zelmtest::pointPortAt(9, pty.slavePath());
    ASSERT_EQ(ZELM_connect(9), 0);

    // In this process, past the driver's own 253 guard.
    EXPECT_EQ(zelm::TermiosLine::open(pty.slavePath()), nullptr);

    // In another program, through its own copy of the driver.
    const pid_t child = fork();
    // The child runs the probe program with "9"; if execl itself fails, exit code 127 makes the
    // 201 expectation fail.
    if (child == 0) {
        execl(ZELM_CONNECT_PROBE, ZELM_CONNECT_PROBE, "9", static_cast<char *>(nullptr));
        _exit(127);
    }
    int wstatus = 0;
    ASSERT_EQ(waitpid(child, &wstatus, 0), child);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 201);

    // Released on disconnect: the line can be taken again.
    ASSERT_EQ(ZELM_disconnect(), 0);
    // Taking the port again after disconnect shows the hold was released.
    EXPECT_EQ(ZELM_connect(9), 0);
}

// The cable pulled while a call waits for its answer: the call ends with the
// dead-line status instead of hanging, and so does the next one.
TEST_F(PortOpen, ARegisterUnpluggedMidCallGives250WithoutHanging) {
    RawPty pty;
    zelmtest::pointPortAt(9, pty.slavePath());
    ASSERT_EQ(ZELM_connect(9), 0);
    // Hangs up only after the request has arrived, so the hang-up falls while isAlive is waiting
    // for its answer.
    std::thread unplug([&] {
        pty.receive(std::chrono::seconds(10)); // the request arrived
        pty.hangUp();
    });
    unsigned char cmd, prn;
    unsigned int flags;
    const auto start = Clock::now();
    EXPECT_EQ(ZELM_isAlive(&cmd, &prn, &flags), 250);
    unplug.join();
    // The next call on the dead line gives 250 as well.
    EXPECT_EQ(ZELM_isAlive(&cmd, &prn, &flags), 250);
    EXPECT_LT(Clock::now() - start, 30s) << "bounded by the line's time-outs, not hanging";
    EXPECT_EQ(ZELM_disconnect(), 0) << "a dead line can still be let go";
}

// A line opened on a bare pseudo-terminal, the test at the far end.
class PortLine : public ::testing::Test {
protected:
    // Opens the line directly, without the driver's connect.
    void SetUp() override {
        line = zelm::TermiosLine::open(pty.slavePath());
        ASSERT_NE(line, nullptr);
    }
    // Returns an empty vector when the read fails; on success it trims the buffer to the count the
    // line reports.
    Bytes read(std::uint32_t limit = 255) {
        Bytes buffer(limit);
        std::uint32_t count = limit;
        if (!line->read(buffer.data(), count)) return {};
        buffer.resize(count);
        return buffer;
    }
    RawPty pty;
    std::unique_ptr<zelm::TermiosLine> line;
};

// Sends the 256 byte values in two halves of 128, each checked in both directions.
TEST_F(PortLine, EveryByteValuePassesUnchangedBothWays) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    const Bytes first(all.begin(), all.begin() + 128), second(all.begin() + 128, all.end());
    for (const Bytes &half : {first, second}) {
        ASSERT_TRUE(line->write(half.data(), static_cast<std::uint32_t>(half.size())));
        EXPECT_EQ(pty.receive(), half);
        pty.send(half);
        EXPECT_EQ(read(), half);
    }
}

TEST_F(PortLine, AnAnswerInOneBurstComesBackWhole) {
    const Bytes answer = zelmtest::frame({0x00, 0x01, 0x02, 0x03, 0x04, 0xAB, 0xCD});
    pty.send(answer);
    EXPECT_EQ(read(255), answer);
}

TEST_F(PortLine, AReadStopsAtItsByteLimit) {
    pty.send(zelmtest::frame({1, 2, 3, 4, 5, 6, 7}));
    // A limit of 4 returns the first four bytes; the remaining three come with the next read.
    EXPECT_EQ(read(4), zelmtest::frame({1, 2, 3, 4}));
    EXPECT_EQ(read(255), zelmtest::frame({5, 6, 7}));
}

// A 40 ms gap splits the answer into two reads.
TEST_F(PortLine, APauseOfFortyMillisecondsCutsTheAnswer) {
    std::thread farEnd([&] {
        pty.send(zelmtest::frame({1, 2, 3}));
        std::this_thread::sleep_for(40ms);
        pty.send(zelmtest::frame({4, 5, 6, 7}));
    });
    const Bytes first = read();
    farEnd.join();
    EXPECT_EQ(first, zelmtest::frame({1, 2, 3}));
    EXPECT_EQ(read(), zelmtest::frame({4, 5, 6, 7}));
}

// A 2 ms gap does not split the answer.
TEST_F(PortLine, APauseWellUnderSixteenMillisecondsDoesNotCutIt) {
    std::thread farEnd([&] {
        pty.send(zelmtest::frame({1, 2, 3}));
        std::this_thread::sleep_for(2ms);
        pty.send(zelmtest::frame({4, 5, 6, 7}));
    });
    const Bytes whole = read();
    farEnd.join();
    EXPECT_EQ(whole, zelmtest::frame({1, 2, 3, 4, 5, 6, 7}));
}

// A failed read leaves count unchanged and returns no earlier than about four seconds, with 10 ms
// allowed for timer slack.
TEST_F(PortLine, ASilentFarEndFailsTheReadAfterFourSeconds) {
    const auto start = Clock::now();
    Bytes buffer(255);
    std::uint32_t count = 255;
    EXPECT_FALSE(line->read(buffer.data(), count));
    const auto waited = Clock::now() - start;
    EXPECT_EQ(count, 255u) << "count stays as it was";
    EXPECT_GE(waited, 3990ms);
    EXPECT_LT(waited, 30s);
}

TEST_F(PortLine, PurgeDropsWhatArrivedBefore) {
    pty.send(zelmtest::frame({9, 9, 9}));
    // The wait lets the stale bytes arrive before the purge, so that the purge actually has
    // something to drop.
    std::this_thread::sleep_for(20ms);
    line->purgeInput();
    pty.send(zelmtest::frame({1, 2, 3}));
    EXPECT_EQ(read(), zelmtest::frame({1, 2, 3}));
}

TEST_F(PortLine, AFarEndThatHangsUpFailsAtOnce) {
    pty.hangUp();
    const auto start = Clock::now();
    Bytes buffer(255);
    std::uint32_t count = 255;
    EXPECT_FALSE(line->read(buffer.data(), count));
    // A hang-up fails the read well before the four-second read time-out.
    EXPECT_LT(Clock::now() - start, 3s) << "a dead line must not wait for the read time-out";
}

// With no port open, write and read fail, while purging and closing again just return.
TEST(PortClosed, OperationsFailWithoutADevice) {
    zelm::closePort();
    EXPECT_FALSE(zelm::isConnected());
    const std::uint8_t frame[] = {0x3F, 0x50, 0xFF};
    std::uint8_t buffer[255];
    std::uint32_t count = 255;
    EXPECT_FALSE(zelm::writeRequest(frame, 3));
    EXPECT_FALSE(zelm::readAnswer(buffer, count));
    zelm::purgeInput();
    zelm::closePort();
    EXPECT_FALSE(zelm::isConnected());
}

} // namespace
