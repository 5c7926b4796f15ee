// SPDX-License-Identifier: MIT
// The driver's serial line under Windows' comm functions, against the
// emulator on a Linux pseudo-terminal: Wine's COM1 and COM12 lead to the
// emulator; COM7 to a plain file; COM200 leads nowhere. Each suite runs against an emulator
// started for it (see CMakeLists.txt), so that its faults are the only ones.
#include "zelm_dll.h"

#include "frame_check.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned char kEmulatorPort = 1;
constexpr unsigned char kHighPort = 12; // the same emulator, as COM12
constexpr unsigned char kMissingPort = 200;
constexpr unsigned char kFilePort = 7; // opens, but takes no line settings
// The same ports by their device names, for ZELM_connectDevice.
constexpr const char kEmulatorDevice[] = "\\\\.\\COM1";
constexpr const char kHighDevice[] = "\\\\.\\COM12";
constexpr const char kMissingDevice[] = "\\\\.\\COM200";

// One status poll through the raw exchange: its status, and the answer.
struct RawAnswer {
    unsigned char status = 0xFF;
    std::vector<std::uint8_t> bytes;
};

RawAnswer pollRaw() {
    std::vector<std::uint8_t> request{0x3F};
    emu::sealFrame(request);
    unsigned char answer[255] = {};
    unsigned int length = 0;
    RawAnswer result;
    result.status = ZELM_RAW_EXCHANGE(request.data(), static_cast<unsigned int>(request.size()), answer, &length);
    result.bytes.assign(answer, answer + (length <= sizeof answer ? length : 0));
    return result;
}

StatusCode poll() {
    unsigned char cmd = 0, prn = 0;
    unsigned int flags = 0;
    return ZELM(isAlive)(&cmd, &prn, &flags);
}

// A call that ends by waiting for the register, with no printing of its own
// (printing starts a busy phase of the register's own).
StatusCode setClock() {
    const DateTimeRecord when{1, 2, 26, 12, 0};
    return ZELM(setDateTime)(&when);
}

// Connected to the emulator for the length of a test.
class OnPort : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ZELM(connect)(kEmulatorPort), 0); }
    void TearDown() override { ZELM(disconnect)(); }
};

// ---- a register that answers every request soundly

TEST(Connection, OpenPollAndClose) {
    ASSERT_EQ(ZELM(connect)(kEmulatorPort), 0);
    EXPECT_EQ(ZELM(connect)(kEmulatorPort), 253) << "a port is already open";
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(ZELM(disconnect)(), 0);
    EXPECT_EQ(poll(), 201);
}

TEST(Connection, PortsAboveNineAreReached) {
    ASSERT_EQ(ZELM(connect)(kHighPort), 0);
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(ZELM(disconnect)(), 0);
}

TEST(Connection, PortWithoutDeviceIs201) {
    EXPECT_EQ(ZELM(connect)(kMissingPort), 201);
    EXPECT_EQ(poll(), 201) << "nothing stayed open";
}

// The events of one session's trace, written while `session` runs with
// ZELM_TRACE set: each line without its time, comments left out.
std::vector<std::string> tracedEvents(void (*session)()) {
    const std::string path = zelmwine::libraryPath() + ".trace.txt";
    std::remove(path.c_str());
    EXPECT_EQ(_putenv_s("ZELM_TRACE", path.c_str()), 0);
    session();
    EXPECT_EQ(_putenv_s("ZELM_TRACE", ""), 0);
    std::ifstream trace(path);
    EXPECT_TRUE(trace) << "no trace written at " << path;
    std::vector<std::string> events;
    for (std::string line; std::getline(trace, line);)
        if (!line.empty() && line[0] != '#') events.push_back(line.substr(line.find(' ') + 1));
    return events;
}

// A port that opens but refuses the line's settings and time-outs is not
// left open: without its time-outs every read would wait for a full frame.
TEST(Connection, PortRefusingItsSettingsIs201AndTraced) {
    const std::vector<std::string> events = tracedEvents([] {
        EXPECT_EQ(ZELM(connect)(kFilePort), 201);
        EXPECT_EQ(poll(), 201) << "nothing stayed open";
    });
    EXPECT_EQ(events, std::vector<std::string>{"fail open 7 \\\\.\\COM7"});
}

TEST(Connection, LineTraceIsWrittenWhenAskedFor) {
    const std::vector<std::string> events = tracedEvents([] {
        ASSERT_EQ(ZELM(connect)(kEmulatorPort), 0);
        EXPECT_EQ(poll(), 0);
        EXPECT_EQ(ZELM(disconnect)(), 0);
    });
    const std::vector<std::string> expected{"open 1 \\\\.\\COM1", "purge", "tx 3F 50 FF"};
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 3), expected);
    EXPECT_EQ(events[3].substr(0, 3), "rx ");
    EXPECT_EQ(events[4], "result 0");
    EXPECT_EQ(events.back(), "close");
}

// ---- the extension: the same ports opened by their device names

TEST(Connection, ByDeviceNameOpenPollAndClose) {
    ASSERT_EQ(ZELM(connectDevice)(kEmulatorDevice), 0);
    EXPECT_EQ(ZELM(connectDevice)(kEmulatorDevice), 253) << "a port is already open";
    EXPECT_EQ(ZELM(connect)(kEmulatorPort), 253);
    EXPECT_EQ(poll(), 0) << "the open port stays open";
    EXPECT_EQ(ZELM(disconnect)(), 0);
    EXPECT_EQ(poll(), 201);
    ASSERT_EQ(ZELM(connect)(kEmulatorPort), 0) << "and by its number again";
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(ZELM(disconnect)(), 0);
}

TEST(Connection, ByDeviceNameAboveNine) {
    ASSERT_EQ(ZELM(connectDevice)(kHighDevice), 0);
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(ZELM(disconnect)(), 0);
}

TEST(Connection, ByDeviceNameRefusals) {
    EXPECT_EQ(ZELM(connectDevice)(kMissingDevice), 201);
    EXPECT_EQ(ZELM(connectDevice)(nullptr), 245);
    EXPECT_EQ(ZELM(connectDevice)(""), 245);
    EXPECT_EQ(poll(), 201) << "nothing stayed open";
}

TEST(Connection, ByDeviceNameLineTraceNamesTheDevice) {
    const std::vector<std::string> events = tracedEvents([] {
        ASSERT_EQ(ZELM(connectDevice)(kEmulatorDevice), 0);
        EXPECT_EQ(poll(), 0);
        EXPECT_EQ(ZELM(disconnect)(), 0);
    });
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ(events.front(), "open - \\\\.\\COM1");
    EXPECT_EQ(events[4], "result 0");
    EXPECT_EQ(events.back(), "close");
}

using Exchange = OnPort;

TEST_F(Exchange, RawStatusPollComesBackWhole) {
    const RawAnswer answer = pollRaw();
    EXPECT_EQ(answer.status, 0);
    ASSERT_GE(answer.bytes.size(), 3u);
    EXPECT_EQ(answer.bytes[0], 0) << "the status byte leads the answer";
    EXPECT_TRUE(emu::frameIsSound(answer.bytes));
}

TEST_F(Exchange, RequestLengthOutsideAFrameIs243) {
    unsigned char request[256] = {0x3F, 0x50, 0xFF};
    unsigned char answer[255] = {};
    unsigned int length = 0;
    EXPECT_EQ(ZELM_RAW_EXCHANGE(request, 2, answer, &length), 243);
    EXPECT_EQ(ZELM_RAW_EXCHANGE(request, 256, answer, &length), 243);
}

// ---- the emulator spoils the first answer's CRC: the repeat request
// fetches it again.
TEST_F(OnPort, WrongCrc_AnswerIsFetchedAgain) {
    const RawAnswer answer = pollRaw();
    EXPECT_EQ(answer.status, 0);
    EXPECT_TRUE(emu::frameIsSound(answer.bytes));
}

// ---- the emulator reports the first requests damaged (128): resent.
TEST_F(OnPort, DamagedRequest_IsResent) { EXPECT_EQ(poll(), 0); }

// ---- the emulator sends 1 byte of each of the next 20 answers: every
// attempt comes back short, and the call gives up with 126; the next call
// is answered in full.
TEST_F(OnPort, ShortAnswers_AfterTwentyAttemptsAre126) {
    EXPECT_EQ(poll(), 126);
    EXPECT_EQ(poll(), 0);
}

// ---- the emulator cuts the first answer after 3 bytes with a pause far
// longer than 16 ms: the read ends at the pause, and the exchange repairs it.
TEST_F(OnPort, CutAnswer_IsRepaired) {
    const RawAnswer answer = pollRaw();
    EXPECT_EQ(answer.status, 0);
    EXPECT_TRUE(emu::frameIsSound(answer.bytes));
}

// ---- the emulator carries out the first request but never answers: the
// read gives up after 4 s, with no retry, and the line still works.
TEST_F(OnPort, Silence_Is250AndTheLineRecovers) {
    EXPECT_EQ(poll(), 250);
    EXPECT_EQ(poll(), 0);
}

// ---- the register stays busy with the printer in state 8 (not ready): the
// wait believes the printer from its 60th poll and gives 132.
TEST_F(OnPort, PrinterNotReady_Is132) { EXPECT_EQ(setClock(), 132); }

// ---- the register reports a command in progress for its next polls: the
// wait goes on until it is idle.
TEST_F(OnPort, Busy_IsWaitedOut) { EXPECT_EQ(setClock(), 0); }

} // namespace
