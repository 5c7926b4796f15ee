// SPDX-License-Identifier: MIT
// Line traces played back: the emulator reads a trace, answers each request
// with what was recorded for it (cut answers and silences included), and
// names the first request that differs. A working day recorded through the
// driver is replayed here, so that a change in what the driver sends shows
// as the frame where it first departs from the recording.
#include "Zelmregport.h"
#include "register_images.h"
#include "replay.h"
#include "support/case_names.h"
#include "support/recorded_day.h"
#include "support/register_fixture.h"
#include "support/trace_files.h"
#include "trace_file.h"

#include <ZELMEGH.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using emu::Recording;
using emu::Reply;
using zelmtest::Bytes;
using zelmtest::frame;
using zelmtest::kTestPort;
using zelmtest::linesOf;
using zelmtest::textOf;

namespace {

namespace fs = std::filesystem;

const Bytes kPoll = frame({0x3F, 0x50, 0xFF});
const Bytes kRepeat = frame({0x05, 0x43, 0x7F});
const Bytes kIdle = zelmtest::ok({0, 0, 0, 0});
const Bytes kWholeFrame(emu::kLongestFrame, 0xA5);

std::string hex(const Bytes &bytes) { return emu::hexText(bytes); }

Recording recordingOf(const std::string &text) {
    std::istringstream in(text);
    return emu::readTrace(in);
}

std::vector<std::string> exchangeEventsOf(const fs::path &path) { return zelmtest::eventsOf(path, false); }

// A replay of `recording` on its own pseudo-terminal, reached as the test
// port.
struct ReplayedRegister {
    explicit ReplayedRegister(Recording recording) : replayer(std::move(recording)) {
        zelmtest::pointPortAt(kTestPort, server.slavePath());
    }
    emu::Replayer replayer;
    emu::PtyServer server{replayer};
};

using zelmtest::TraceFolder;

// ---------------------------------------------------------------- reading

struct ExpectedExchange {
    Bytes request;
    std::size_t line;
    std::vector<std::pair<Bytes, std::chrono::milliseconds>> answer; // bytes and the pause before them
};

struct ReadingCase {
    const char *name;
    std::string trace;
    std::vector<ExpectedExchange> expected;
};

void PrintTo(const ReadingCase &c, std::ostream *os) { *os << c.name; }

class TraceReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(TraceReading, RequestsWithTheirAnswersAndPauses) {
    const Recording recording = recordingOf(GetParam().trace);
    const std::vector<ExpectedExchange> &expected = GetParam().expected;
    ASSERT_EQ(recording.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("request " + std::to_string(i + 1));
        EXPECT_EQ(recording[i].request, expected[i].request);
        EXPECT_EQ(recording[i].line, expected[i].line);
        ASSERT_EQ(recording[i].answer.size(), expected[i].answer.size());
        for (std::size_t k = 0; k < expected[i].answer.size(); ++k) {
            EXPECT_EQ(recording[i].answer[k].bytes, expected[i].answer[k].first);
            EXPECT_EQ(recording[i].answer[k].pauseBefore, expected[i].answer[k].second);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Traces, TraceReading,
    ::testing::Values(
        // The driver's reads end 16 ms after the last byte: that much of
        // each gap is the read's, not the register's.
        ReadingCase{"WrittenByTheDriver",
                    "# ZELM line trace: driver 5.10.0, 2025-03-14 09:26:53 local time\n"
                    "1000 open 7 /dev/ttyUSB0\n"
                    "1010 purge\n"
                    "1020 tx 3F 50 FF\n"
                    "18020 rx 00 00\n"
                    "18030 retry short\n"
                    "18040 purge\n"
                    "18050 tx 3F 50 ff\n"
                    "54050 rx " +
                        hex(kIdle) +
                        "\n"
                        "54060 result 0\n"
                        "\n"
                        "60000 purge\n"
                        "60010 tx 05 43 7F\n"
                        "4060010 timeout\n"
                        "4060020 result 250\n"
                        "4060100 close\n",
                    {{kPoll, 4, {{frame({0, 0}), 1ms}}}, {kPoll, 8, {{kIdle, 20ms}}}, {kRepeat, 13, {}}}},
        // The emulator notes each piece as it goes out: its gaps are pauses.
        ReadingCase{"WrittenByTheEmulator",
                    "# ZELM line trace: emulator, 2025-03-14 09:26:53 local time\n"
                    "500 open emulator /dev/pts/4\n"
                    "1000 tx 3F 50 FF\n"
                    "1100 rx 00 00 00 00\n"
                    "41100 rx 00 C1 C9\n",
                    {{kPoll, 3, {{frame({0, 0, 0, 0}), 0ms}, {frame({0x00, 0xC1, 0xC9}), 40ms}}}}},
        // A writer killed in the middle of a line leaves it cut short.
        ReadingCase{
            "LastLineCutShort", "10 tx 3F 50 FF\n20 rx " + hex(kIdle) + "\n30 tx 3F 5", {{kPoll, 1, {{kIdle, 0ms}}}}},
        // The most a trace may hold: a whole frame either way, a pause of
        // an hour, times near the end of the clock's 64 bits.
        ReadingCase{"LongestFrameAndPause",
                    "0 open emulator /dev/pts/4\n"
                    "18446744069709551615 tx " +
                        hex(kWholeFrame) + "\n18446744073309551615 rx " + hex(kWholeFrame) + "\n",
                    {{kWholeFrame, 2, {{kWholeFrame, 3600000ms}}}}},
        // A clock that went back gives no pause, rather than a huge one.
        ReadingCase{"TimeGoingBack",
                    "0 open emulator /dev/pts/4\n18446744073709551615 tx 3F 50 FF\n1 rx " + hex(kIdle) + "\n",
                    {{kPoll, 2, {{kIdle, 0ms}}}}}),
    zelmtest::byName);

TEST(TraceReadingErrors, NameTheLine) {
    const std::string tooLong = "20 tx " + hex(Bytes(256, 0x3F));
    const struct {
        std::string before; // the lines after the comment, before the bad one
        std::string line;
        const char *says;
    } cases[] = {
        {"", "20 rx 00 C1", "before any request"},
        {"", "20 tx 3F 5 FF", "hex"},
        {"", "20 tx 3F 50 FG", "hex"},
        {"", "20 tx", "hex"},
        {"", "soon tx 3F 50 FF", "microseconds"},
        {"", "20 jump 00", "unknown event"},
        {"", tooLong, "256 bytes after tx, more than a frame's 255"},
        {"10 tx 3F 50 FF\n", "20 rx " + hex(Bytes(256, 0)), "256 bytes after rx, more than a frame's 255"},
        {"", "# " + std::string(emu::kLongestTraceLine, '#'), "longer than 8192 characters"},
        {"", "20 tx " + std::string(emu::kLongestTraceLine, ' ') + "3F", "longer than 8192 characters"},
        // Past 63 bits the gap once turned into a negative pause.
        {"1 open emulator x\n100 tx 3F 50 FF\n", "9223372036854775909 rx 00 00 00 00 00 00 24",
         "a pause of 9223372036854775809 µs before the answer, longer than an hour"},
        {"100 tx 3F 50 FF\n", "18446744073709551615 rx 00", "longer than an hour"},
        {"1 open emulator x\n0 tx 3F 50 FF\n", "3600000001 rx 00", "a pause of 3600000001 µs"},
        // The host's read silence comes off before the bound is applied.
        {"0 tx 3F 50 FF\n", "3600016001 rx 00", "a pause of 3600000001 µs"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        const std::size_t line = 2 + static_cast<std::size_t>(std::count(c.before.begin(), c.before.end(), '\n'));
        try {
            recordingOf("# a comment\n" + c.before + c.line + "\n10 tx 3F 50 FF\n");
            ADD_FAILURE() << "read without complaint";
        } catch (const emu::TraceError &e) {
            const std::string what = e.what();
            EXPECT_EQ(e.line(), line);
            EXPECT_EQ(what.rfind("line " + std::to_string(line) + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
        }
    }
}

// ---------------------------------------------------------------- replaying

const std::string kTwoRequests = "10 tx 3F 50 FF\n"
                                 "20 rx " +
                                 hex(kIdle) +
                                 "\n"
                                 "30 tx 05 43 7F\n"
                                 "40 rx 00 00\n"
                                 "80040 rx 00 00 00 00 C1 C9\n";

struct ReplayCase {
    const char *name;
    std::vector<Bytes> requests;
    std::vector<Reply> replies;
    std::optional<emu::ReplayDifference> difference;
    std::string report;
};

void PrintTo(const ReplayCase &c, std::ostream *os) { *os << c.name; }

class Replaying : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(Replaying, AnswersAsRecordedUntilARequestDiffers) {
    const ReplayCase &c = GetParam();
    emu::Replayer replayer(recordingOf(kTwoRequests));
    for (std::size_t i = 0; i < c.requests.size(); ++i) {
        SCOPED_TRACE("request " + std::to_string(i + 1));
        const Reply reply = replayer.respond(c.requests[i]);
        ASSERT_EQ(reply.size(), c.replies[i].size());
        for (std::size_t k = 0; k < reply.size(); ++k) {
            EXPECT_EQ(reply[k].bytes, c.replies[i][k].bytes);
            EXPECT_EQ(reply[k].pauseBefore, c.replies[i][k].pauseBefore);
        }
    }
    const std::optional<emu::ReplayDifference> difference = replayer.difference();
    ASSERT_EQ(difference.has_value(), c.difference.has_value());
    if (difference) {
        EXPECT_EQ(difference->index, c.difference->index);
        EXPECT_EQ(difference->traceLine, c.difference->traceLine);
        EXPECT_EQ(difference->expected, c.difference->expected);
        EXPECT_EQ(difference->received, c.difference->received);
    }
    EXPECT_EQ(replayer.complete(), c.report.rfind("all ", 0) == 0);
    EXPECT_EQ(replayer.report(), c.report);
}

const Reply kIdleReply = {{kIdle}};
const Reply kCutReply = {{frame({0, 0})}, {frame({0, 0, 0, 0, 0xC1, 0xC9}), 64ms}};
const Bytes kOtherPoll = frame({0x3F, 0x50, 0xFE});

INSTANTIATE_TEST_SUITE_P(
    Recordings, Replaying,
    ::testing::Values(ReplayCase{"AllAsRecorded",
                                 {kPoll, kRepeat},
                                 {kIdleReply, kCutReply},
                                 std::nullopt,
                                 "all 2 recorded requests came as recorded\n"},
                      ReplayCase{"SecondDiffers",
                                 {kPoll, kOtherPoll, kRepeat},
                                 {kIdleReply, {}, {}},
                                 emu::ReplayDifference{2, 3, kRepeat, kOtherPoll},
                                 "request 2 of 2 differs from the recording (trace line 3)\n"
                                 "  expected: 05 43 7F\n"
                                 "  received: 3F 50 FE\n"},
                      ReplayCase{"FirstDiffers",
                                 {kRepeat, kPoll},
                                 {{}, {}},
                                 emu::ReplayDifference{1, 1, kPoll, kRepeat},
                                 "request 1 of 2 differs from the recording (trace line 1)\n"
                                 "  expected: 3F 50 FF\n"
                                 "  received: 05 43 7F\n"},
                      ReplayCase{"PastTheEnd",
                                 {kPoll, kRepeat, kPoll},
                                 {kIdleReply, kCutReply, {}},
                                 emu::ReplayDifference{3, 0, {}, kPoll},
                                 "request 3 came after the end of the recording (2 requests)\n"
                                 "  received: 3F 50 FF\n"},
                      ReplayCase{
                          "NeverCame",
                          {kPoll},
                          {kIdleReply},
                          std::nullopt,
                          "only 1 of the 2 recorded requests came; the next, request 2 (trace line 3), never did:\n"
                          "  expected: 05 43 7F\n"}),
    zelmtest::byName);

// A recorded driver session played back to the driver: whatever the line
// did to it, the replay gives the same status and answer, and the driver
// goes through the same turns, line for line.
struct RoundTripCase {
    const char *name;
    std::vector<std::pair<emu::Fault, int>> faults;
    std::string shownBy; // an event the recording must hold
};

void PrintTo(const RoundTripCase &c, std::ostream *os) { *os << c.name; }

class DriverRoundTrip : public TraceFolder, public ::testing::WithParamInterface<RoundTripCase> {
protected:
    struct Outcome {
        unsigned status = 0;
        Bytes answer;
    };
    static Outcome poll() {
        Bytes request = kPoll;
        Outcome outcome;
        outcome.answer.resize(255);
        unsigned int length = 0;
        outcome.status = ZELM_doCommand(request.data(), 3, outcome.answer.data(), &length);
        outcome.answer.resize(length);
        return outcome;
    }
};

TEST_P(DriverRoundTrip, TheReplayGivesTheSameResultAndTheSameTurns) {
    const fs::path recorded = folder / "recorded.trace";
    const fs::path replayed = folder / "replayed.trace";
    Outcome original;
    {
        zelmtest::EmulatedRegister reg;
        for (const auto &[fault, count] : GetParam().faults) reg.emulator.inject(fault, count);
        traceTo(recorded);
        ASSERT_EQ(ZELM_connect(kTestPort), 0);
        original = poll();
        ASSERT_EQ(ZELM_disconnect(), 0);
    }
    const std::vector<std::string> recordedEvents = exchangeEventsOf(recorded);
    ASSERT_NE(std::find(recordedEvents.begin(), recordedEvents.end(), GetParam().shownBy), recordedEvents.end())
        << textOf(recorded);

    ReplayedRegister replay(emu::readTraceFile(recorded));
    traceTo(replayed);
    ASSERT_EQ(ZELM_connect(kTestPort), 0);
    const Outcome again = poll();
    ASSERT_EQ(ZELM_disconnect(), 0);
    EXPECT_EQ(again.status, original.status);
    EXPECT_EQ(again.answer, original.answer);
    EXPECT_EQ(exchangeEventsOf(replayed), recordedEvents);
    EXPECT_TRUE(replay.replayer.complete()) << replay.replayer.report();
}

// The cuts last 250 ms, far beyond the 16 ms that end a read, so that a
// busy machine still records them as cuts.
INSTANTIATE_TEST_SUITE_P(
    Faults, DriverRoundTrip,
    ::testing::Values(RoundTripCase{"Sound", {}, "result 0"},
                      RoundTripCase{"CutAfterTwoBytes", {{emu::Fault::split(2, 250ms), 1}}, "retry short"},
                      RoundTripCase{"CutAfterFourBytes", {{emu::Fault::split(4, 250ms), 1}}, "repeat crc"},
                      RoundTripCase{"DamagedRequest", {{emu::Fault::replaceStatus(128), 2}}, "retry 128"},
                      RoundTripCase{"Silence", {{emu::Fault::drop(), 1}}, "timeout"}),
    zelmtest::byName);

// Two pieces of one answer recorded with a pause between them reach the
// driver as two reads, as they did when recorded.
TEST_F(TraceFolder, ACutAnswerComesAsTwoReads) {
    ReplayedRegister replay(recordingOf("0 open emulator /dev/pts/9\n"
                                        "1000 tx 3F 50 FF\n"
                                        "1010 rx 00 00 00\n"
                                        "301010 rx 00 00 C1 C9\n"));
    const fs::path trace = folder / "cut.trace";
    traceTo(trace);
    ASSERT_EQ(ZELM_connect(kTestPort), 0);
    zelm::purgeInput();
    ASSERT_TRUE(zelm::writeRequest(kPoll.data(), 3));
    std::uint8_t buffer[255];
    std::uint32_t count = sizeof buffer;
    ASSERT_TRUE(zelm::readAnswer(buffer, count));
    EXPECT_EQ(Bytes(buffer, buffer + count), frame({0, 0, 0}));
    count = sizeof buffer;
    ASSERT_TRUE(zelm::readAnswer(buffer, count));
    EXPECT_EQ(Bytes(buffer, buffer + count), frame({0, 0, 0xC1, 0xC9}));
    ASSERT_EQ(ZELM_disconnect(), 0);
    EXPECT_EQ(exchangeEventsOf(trace),
              (std::vector<std::string>{"purge", "tx 3F 50 FF", "rx 00 00 00", "rx 00 00 C1 C9", "close"}));
}

// What the emulator writes with --trace: each request as it came and each
// piece of an answer as it went, readable as a recording that the driver's
// calls then meet again.
TEST_F(TraceFolder, TheEmulatorsOwnTraceReplays) {
    const fs::path trace = folder / "emulator.trace";
    std::vector<std::string> firstRun;
    std::vector<Bytes> received;
    const auto calls = [] {
        std::vector<std::string> results;
        unsigned char version = 0;
        char date[12] = {};
        results.push_back(std::to_string(ZELM_getROMVersion(&version, date)) + " " + std::to_string(version) + " " +
                          date);
        char serial[13] = {};
        results.push_back(std::to_string(ZELM_getSerialNo(serial)) + " " + serial);
        return results;
    };
    {
        emu::Emulator emulator;
        emulator.configure([](emu::RegisterCore &core) { emu::makeFiscalised(core); });
        emu::TraceWriter writer(trace.string());
        emu::PtyServer server(emulator, emu::Pacing::Off, &writer);
        zelmtest::pointPortAt(kTestPort, server.slavePath());
        ASSERT_EQ(ZELM_connect(kTestPort), 0);
        firstRun = calls();
        ASSERT_EQ(ZELM_disconnect(), 0);
        received = emulator.requests();
    }
    const std::vector<std::string> lines = linesOf(trace);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("# ZELM line trace: emulator, ", 0), 0u) << lines[0];
    EXPECT_NE(lines[1].find(" open emulator /dev/pts/"), std::string::npos) << lines[1];

    const Recording recording = emu::readTraceFile(trace);
    std::vector<Bytes> recordedRequests;
    for (const emu::RecordedExchange &e : recording) recordedRequests.push_back(e.request);
    EXPECT_EQ(recordedRequests, received);

    ReplayedRegister replay(recording);
    ASSERT_EQ(ZELM_connect(kTestPort), 0);
    EXPECT_EQ(calls(), firstRun);
    ASSERT_EQ(ZELM_disconnect(), 0);
    EXPECT_TRUE(replay.replayer.complete()) << replay.replayer.report();
}

TEST_F(TraceFolder, TheEmulatorNotesEachPieceOfACutAnswer) {
    const fs::path trace = folder / "emulator.trace";
    {
        emu::Emulator emulator;
        emulator.inject(emu::Fault::split(3, 80ms));
        emu::TraceWriter writer(trace.string());
        emu::PtyServer server(emulator, emu::Pacing::Off, &writer);
        zelmtest::pointPortAt(kTestPort, server.slavePath());
        ASSERT_EQ(ZELM_connect(kTestPort), 0);
        unsigned char cmd = 0, prn = 0;
        unsigned int flags = 0;
        ZELM_isAlive(&cmd, &prn, &flags); // the driver's way through the cut is not the point here
        ASSERT_EQ(ZELM_disconnect(), 0);
    }
    const Recording recording = emu::readTraceFile(trace);
    ASSERT_FALSE(recording.empty());
    EXPECT_EQ(recording[0].request, kPoll);
    ASSERT_EQ(recording[0].answer.size(), 2u) << textOf(trace);
    EXPECT_EQ(recording[0].answer[0].bytes, zelmtest::slice(kIdle, 0, 3));
    EXPECT_EQ(recording[0].answer[1].bytes, zelmtest::slice(kIdle, 3, 4));
    EXPECT_GE(recording[0].answer[1].pauseBefore, 80ms);
}

// ---------------------------------------------------------------- the working day

const fs::path kFixtures = ZELM_FIXTURES_DIR;

std::vector<std::string> recordedResults() { return linesOf(kFixtures / "working_day.results"); }

TEST(WorkingDayReplay, TheSameCallsGiveTheSameResults) {
    ReplayedRegister replay(emu::readTraceFile(kFixtures / "working_day.trace"));
    const std::vector<std::string> results = zelmtest::runRecordedDay(kTestPort);
    EXPECT_TRUE(replay.replayer.complete())
        << "the driver no longer sends what it sent when the day was recorded:\n"
        << replay.replayer.report()
        << "(if the change is meant, record the day again with scripts/record-trace-fixture.sh)";
    EXPECT_EQ(results, recordedResults());
    const std::vector<std::string> expected = recordedResults();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected.back(), "ZELM_disconnect 0") << "the fixture records a whole working day";
}

TEST(WorkingDayReplay, AChangedRequestIsNamedByItsIndex) {
    const Recording recording = emu::readTraceFile(kFixtures / "working_day.trace");
    ReplayedRegister replay(recording);
    const std::vector<std::string> results = zelmtest::runRecordedDay(kTestPort, {.secondGoods = "Butter"});

    // The first recorded request that names the bread is where the two
    // days part.
    const Bytes bread = zelmtest::bytesOf("Bread");
    const auto breadLine = std::find_if(recording.begin(), recording.end(), [&](const emu::RecordedExchange &e) {
        return std::search(e.request.begin(), e.request.end(), bread.begin(), bread.end()) != e.request.end();
    });
    ASSERT_NE(breadLine, recording.end());
    const std::optional<emu::ReplayDifference> difference = replay.replayer.difference();
    ASSERT_TRUE(difference.has_value());
    EXPECT_EQ(difference->index, static_cast<std::size_t>(breadLine - recording.begin()) + 1);
    EXPECT_EQ(difference->traceLine, breadLine->line);
    EXPECT_EQ(difference->expected, breadLine->request);
    const Bytes butter = zelmtest::bytesOf("Butter");
    EXPECT_NE(std::search(difference->received.begin(), difference->received.end(), butter.begin(), butter.end()),
              difference->received.end());
    EXPECT_NE(replay.replayer.report().find("request " + std::to_string(difference->index) + " of " +
                                            std::to_string(recording.size()) + " differs"),
              std::string::npos)
        << replay.replayer.report();

    // Up to the changed goods line the day went as recorded; that call met
    // silence.
    const std::vector<std::string> recorded = recordedResults();
    ASSERT_EQ(results.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(results.begin(), results.begin() + 6),
              std::vector<std::string>(recorded.begin(), recorded.begin() + 6));
    EXPECT_EQ(results.back(), "ZELM_inputChequeBody 250");
}

// ---------------------------------------------------------------- the program

// zelm-emulator --replay run as a user runs it, its line reached through
// the symlink it keeps; stopped with SIGTERM as a script would.
class ReplayProgram : public TraceFolder {
protected:
    // Starts the program on `trace`; `beforeExec`, if given, runs in the
    // child just before it becomes the program.
    void spawn(const fs::path &trace, void (*beforeExec)() = nullptr) {
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            if (beforeExec) beforeExec();
            std::freopen((folder / "out").c_str(), "w", stdout);
            std::freopen((folder / "err").c_str(), "w", stderr);
            execl(ZELM_EMULATOR_PATH, ZELM_EMULATOR_PATH, "--replay", trace.c_str(), "--link", link.c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    void start(const fs::path &trace) {
        spawn(trace);
        ASSERT_TRUE(waitFor([&] { return fs::exists(link); })) << textOf(folder / "err");
    }
    // Waits for the program to end by itself: its wait status, or nothing
    // for one still running after the bound, which is then killed (a stop
    // signal may not reach a program stuck where it holds them back).
    std::optional<int> waitForEnd() {
        int status = 0;
        if (!waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return std::nullopt;
        }
        pid_ = -1;
        return status;
    }
    int stop() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void TearDown() override {
        if (pid_ > 0) stop();
        TraceFolder::TearDown();
    }
    // Waits up to 20 s for `done`: a bound for a stuck program, never a
    // measure of speed.
    template <class Done>
    static bool waitFor(Done done) {
        for (int i = 0; i < 2000; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return done();
    }
    // Writes `request` on the line, as a host would.
    int openLine() {
        const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY);
        EXPECT_GE(fd, 0);
        return fd;
    }
    Bytes readAnswer(int fd, std::size_t length) {
        Bytes got;
        pollfd p{fd, POLLIN, 0};
        while (got.size() < length && poll(&p, 1, 20000) > 0) {
            std::uint8_t buffer[255];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

    fs::path link = folder / "line";
    fs::path trace = folder / "one.trace";
    pid_t pid_ = -1;
};

TEST_F(ReplayProgram, ExitsZeroWhenEveryRequestCameAsRecorded) {
    std::ofstream(trace) << "10 tx 3F 50 FF\n20 rx " << hex(kIdle) << "\n";
    start(trace);
    const int fd = openLine();
    ASSERT_EQ(::write(fd, kPoll.data(), kPoll.size()), 3);
    EXPECT_EQ(readAnswer(fd, kIdle.size()), kIdle);
    ::close(fd);
    EXPECT_EQ(stop(), 0);
    EXPECT_NE(textOf(folder / "out").find("replay: all 1 recorded requests came as recorded"), std::string::npos)
        << textOf(folder / "out");
}

TEST_F(ReplayProgram, ExitsThreeNamingTheRequestThatDiffered) {
    std::ofstream(trace) << "10 tx 3F 50 FF\n20 rx " << hex(kIdle) << "\n30 tx 3F 50 FF\n40 rx " << hex(kIdle) << "\n";
    start(trace);
    const int fd = openLine();
    ASSERT_EQ(::write(fd, kPoll.data(), kPoll.size()), 3);
    EXPECT_EQ(readAnswer(fd, kIdle.size()), kIdle);
    ASSERT_EQ(::write(fd, kRepeat.data(), kRepeat.size()), 3);
    const std::string said = "zelm-emulator: replay: request 2 of 2 differs from the recording (trace line 3)\n"
                             "  expected: 3F 50 FF\n"
                             "  received: 05 43 7F\n";
    EXPECT_TRUE(waitFor([&] { return textOf(folder / "err") == said; })) << textOf(folder / "err");
    ::close(fd);
    EXPECT_EQ(stop(), 3);
}

TEST_F(ReplayProgram, ExitsFourWhenRecordedRequestsNeverCame) {
    std::ofstream(trace) << "10 tx 3F 50 FF\n20 rx " << hex(kIdle) << "\n";
    start(trace);
    EXPECT_EQ(stop(), 4);
    EXPECT_NE(textOf(folder / "err").find("replay: only 0 of the 1 recorded requests came"), std::string::npos)
        << textOf(folder / "err");
}

// What is not a trace is refused at once, naming the file (and the line),
// with the exit status of a program that cannot start; nothing is waited
// on, not even a FIFO nobody writes to.
TEST_F(ReplayProgram, RefusesWhatIsNotATraceAtOnce) {
    const fs::path fifo = folder / "fifo", longLine = folder / "long.trace", bigFrame = folder / "big.trace",
                   longPause = folder / "pause.trace";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(longLine) << "10 tx 3F 50 FF\n20 rx " << std::string(1 << 20, '0') << "\n";
    std::ofstream(bigFrame) << "10 tx " << hex(Bytes(256, 0x3F)) << "\n";
    std::ofstream(longPause) << "1 open emulator x\n100 tx 3F 50 FF\n9223372036854775909 rx 00 00 00 00 00 00 24\n";
    const struct {
        const char *name;
        fs::path trace;
        std::string says;
    } cases[] = {
        {"a folder", folder, folder.string() + ": a folder, not a file"},
        {"a FIFO with no writer", fifo, fifo.string() + ": a FIFO, not a file"},
        {"a character device", "/dev/null", "/dev/null: a character device, not a file"},
        {"a line too long", longLine, longLine.string() + ":2: longer than 8192 characters"},
        {"a frame too long", bigFrame, bigFrame.string() + ":1: 256 bytes after tx, more than a frame's 255"},
        {"a pause too long", longPause, longPause.string() + ":3: a pause of 9223372036854775809 µs"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        spawn(c.trace);
        const std::optional<int> status = waitForEnd();
        if (!status) {
            ADD_FAILURE() << "still running";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
        EXPECT_EQ(textOf(folder / "err").rfind("zelm-emulator: ", 0), 0u) << textOf(folder / "err");
        EXPECT_NE(textOf(folder / "err").find(c.says), std::string::npos) << textOf(folder / "err");
        EXPECT_FALSE(fs::exists(link));
    }
}

// A stop is not held back while the trace is read: one already pending when
// the program starts ends it there, by that signal, before the line is up.
TEST_F(ReplayProgram, AStopWhileTheTraceIsReadEndsItThere) {
    std::ofstream(trace) << "10 tx 3F 50 FF\n20 rx " << hex(kIdle) << "\n";
    spawn(trace, [] {
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTERM);
        sigprocmask(SIG_BLOCK, &stop, nullptr);
        raise(SIGTERM);
    });
    const std::optional<int> status = waitForEnd();
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "wait status " << *status;
    EXPECT_FALSE(fs::exists(link));
}

} // namespace
