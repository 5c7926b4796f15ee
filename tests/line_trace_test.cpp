// SPDX-License-Identifier: MIT
// The driver's line trace: what it writes for each turn of the exchange,
// that it writes nothing unless asked, and that a trace it cannot write
// changes no call's result.
#include "Zelmregport.h"
#include "support/case_names.h"
#include "support/register_fixture.h"
#include "support/trace_files.h"
#include "trace_file.h"

#include <ZELMEGH.H>
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using zelmtest::Bytes;
using zelmtest::eventsOf;
using zelmtest::frame;
using zelmtest::kTestPort;
using zelmtest::linesOf;

namespace {

namespace fs = std::filesystem;

// A line held in memory: writes succeed unless told otherwise, and each
// read hands out the next scripted arrival (none: nothing came).
class ScriptedArrivals final : public zelm::Line {
public:
    // Copies the script into a deque so each read can take the next arrival from the front, in
    // order; writeFails fixes the result of every write for the line's whole life.
    ScriptedArrivals(std::vector<std::optional<Bytes>> arrivals, bool writeFails)
        : arrivals_(arrivals.begin(), arrivals.end()), writeFails_(writeFails) {}

    // Nothing is kept between reads, so there is nothing to drop; the expected traces still show a
    // purge before each send.
    void purgeInput() override {}
    // The bytes are ignored; with writeFails set every write returns false, which the WriteFails
    // case expects to see traced as "fail write" followed by the result, with no read.
    bool write(const std::uint8_t *, std::uint32_t) override { return !writeFails_; }
    // Returns false both when the script is used up and when the next entry is nullopt, the
    // Silence case traced as "timeout". Otherwise it copies at most count bytes and sets count to
    // the number copied: a 7-byte arrival read with count 255 sets count to 7. Anything past count
    // in a longer arrival is dropped with it, not kept for the next read.
    bool read(std::uint8_t *buffer, std::uint32_t &count) override {
        if (arrivals_.empty()) return false;
        const std::optional<Bytes> next = arrivals_.front();
        arrivals_.pop_front();
        if (!next) return false;
        count = static_cast<std::uint32_t>(std::min<std::size_t>(next->size(), count));
        std::copy(next->begin(), next->begin() + count, buffer);
        return true;
    }

private:
    std::deque<std::optional<Bytes>> arrivals_;
    bool writeFails_;
};

// Renders bytes in the trace's own form, which the expected events compare against; frame({0x00,
// 0x00}) appears as "rx 00 00".
std::string hex(const Bytes &bytes) { return emu::hexText(bytes); }

// Each test writes its trace here.
class TraceFiles : public zelmtest::TraceFolder {
protected:
    // UnsetOrEmptyWritesNothing checks that this file is the folder's only entry afterwards.
    fs::path trace = folder / "line.trace";
};

// kPoll is the request every case sends; kRepeat is what the driver sends instead once an answer
// has come back with a bad crc.
const Bytes kPoll = frame({0x3F, 0x50, 0xFF});
const Bytes kRepeat = frame({0x05, 0x43, 0x7F});
const Bytes kIdle = zelmtest::ok({0, 0, 0, 0});
// Flips every bit of kIdle's last byte, so the answer keeps its length but fails its crc, which is
// traced as "repeat crc".
const Bytes kIdleSpoiled = [] {
    Bytes b = kIdle;
    b.back() ^= 0xFF;
    return b;
}();

// arrivals are handed out one per read, in order; expectedStatus is what ZELM_doCommand must
// return.
struct ExchangeTraceCase {
    const char *name;
    std::vector<std::optional<Bytes>> arrivals;
    bool writeFails;
    unsigned expectedStatus;
    std::vector<std::string> expectedEvents; // between "open" and "close"
};

// Lets gtest show a failing case by its name instead of dumping its bytes.
void PrintTo(const ExchangeTraceCase &c, std::ostream *os) { *os << c.name; }

class ExchangeTrace : public TraceFiles, public ::testing::WithParamInterface<ExchangeTraceCase> {};

// Sends kPoll through ZELM_doCommand over a scripted line, then compares the whole trace to the
// case's events, framed by the session's open and close lines.
TEST_P(ExchangeTrace, EveryTurnOfTheExchangeIsOneLine) {
    const ExchangeTraceCase &c = GetParam();
    // Set before the line is attached, so the session's first event, "open 0 attached", is
    // captured.
    traceTo(trace);
    // Attaching a line in place of a device is why the open event reads "attached" instead of a
    // device path.
    zelm::attachLine(std::make_unique<ScriptedArrivals>(c.arrivals, c.writeFails));
    Bytes request = kPoll;
    Bytes answer(255);
    unsigned int length = 0;
    EXPECT_EQ(ZELM_doCommand(request.data(), static_cast<unsigned>(request.size()), answer.data(), &length),
              c.expectedStatus);
    // closePort writes the "close" event, so it has to come before the file is read.
    zelm::closePort();

    const std::vector<std::string> lines = linesOf(trace);
    // At least the header comment, the open line and the close line.
    ASSERT_GE(lines.size(), 3u);
    // rfind at position 0 tests only a prefix; the rest of the header line is not fixed.
    EXPECT_EQ(lines[0].rfind("# ZELM line trace: driver 5.10.0, ", 0), 0u) << lines[0];
    std::vector<std::string> expected = {"open 0 attached"};
    expected.insert(expected.end(), c.expectedEvents.begin(), c.expectedEvents.end());
    expected.push_back("close");
    EXPECT_EQ(eventsOf(trace), expected);

    // Every event line starts with its time, and time never goes back.
    unsigned long long previous = 0;
    // Starts at 1 to skip the header comment, which has no time.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        unsigned long long time = 0;
        ASSERT_TRUE(in >> time) << lines[i];
        EXPECT_GE(time, previous) << lines[i];
        previous = time;
    }
}

// A short answer or a refused request is retried with the same poll; a bad crc is followed by
// kRepeat, and a short answer to that by kRepeat again. RepeatRefused ends with 127 and no further
// try; Silence and WriteFails both end with 250 after a single attempt.
INSTANTIATE_TEST_SUITE_P(
    Driver, ExchangeTrace,
    ::testing::Values(
        ExchangeTraceCase{
            "SoundAnswer", {kIdle}, false, 0, {"purge", "tx " + hex(kPoll), "rx " + hex(kIdle), "result 0"}},
        ExchangeTraceCase{"ShortAnswerThenSound",
                          {frame({0x00}), kIdle},
                          false,
                          0,
                          {"purge", "tx " + hex(kPoll), "rx 00", "retry short", "purge", "tx " + hex(kPoll),
                           "rx " + hex(kIdle), "result 0"}},
        ExchangeTraceCase{"DamagedRequestThenSound",
                          {zelmtest::refused(128), kIdle},
                          false,
                          0,
                          {"purge", "tx " + hex(kPoll), "rx " + hex(zelmtest::refused(128)), "retry 128", "purge",
                           "tx " + hex(kPoll), "rx " + hex(kIdle), "result 0"}},
        ExchangeTraceCase{"WrongCrcThenRepeatedOnSecondAsking",
                          {kIdleSpoiled, frame({0x00, 0x00}), kIdle},
                          false,
                          0,
                          {"purge", "tx " + hex(kPoll), "rx " + hex(kIdleSpoiled), "repeat crc", "purge",
                           "tx " + hex(kRepeat), "rx 00 00", "repeat short", "purge", "tx " + hex(kRepeat),
                           "rx " + hex(kIdle), "result 0"}},
        ExchangeTraceCase{"RepeatRefused",
                          {kIdleSpoiled, zelmtest::refused(148)},
                          false,
                          127,
                          {"purge", "tx " + hex(kPoll), "rx " + hex(kIdleSpoiled), "repeat crc", "purge",
                           "tx " + hex(kRepeat), "rx " + hex(zelmtest::refused(148)), "result 127"}},
        ExchangeTraceCase{
            "Silence", {std::nullopt}, false, 250, {"purge", "tx " + hex(kPoll), "timeout", "result 250"}},
        ExchangeTraceCase{"WriteFails", {}, true, 250, {"purge", "fail write " + hex(kPoll), "result 250"}}),
    zelmtest::byName);

// ZELM_TRACE is read at each connect: a port opened with it unset or empty
// adds nothing to the file of an earlier session.
TEST_F(TraceFiles, UnsetOrEmptyWritesNothing) {
    zelmtest::EmulatedRegister reg;
    traceTo(trace);
    // A first traced session makes the file non-empty, so the later sessions can be shown to add
    // nothing to it.
    ASSERT_EQ(ZELM_connect(kTestPort), 0);
    ASSERT_EQ(ZELM_disconnect(), 0);
    const std::vector<std::string> firstSession = linesOf(trace);
    ASSERT_FALSE(firstSession.empty());

    // nullptr stands for unsetting the variable, "" for setting it empty.
    for (const char *value : {static_cast<const char *>(nullptr), ""}) {
        SCOPED_TRACE(value ? "empty" : "unset");
        if (value)
            setenv("ZELM_TRACE", value, 1);
        else
            unsetenv("ZELM_TRACE");
        ASSERT_EQ(ZELM_connect(kTestPort), 0);
        // Set while the port is open, it counts only from the next connect.
        traceTo(trace);
        // An exchange that would be traced if tracing were on.
        unsigned char cmd = 0, prn = 0;
        unsigned int flags = 0;
        EXPECT_EQ(ZELM_isAlive(&cmd, &prn, &flags), 0);
        ASSERT_EQ(ZELM_disconnect(), 0);
        // Compares the whole file, header included, with the first session.
        EXPECT_EQ(linesOf(trace), firstSession);
    }
    // No other file was created in the folder, for instance under an empty name.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "no other file appeared";
}

// Sessions are appended, each opened with its comment and its port, and
// what was in the file stays.
TEST_F(TraceFiles, SessionsAreAppended) {
    zelmtest::EmulatedRegister reg;
    // Content from before any session, which must survive at the head of the file.
    std::ofstream(trace) << "kept\n";
    traceTo(trace);
    unsigned char cmd = 0, prn = 0;
    unsigned int flags = 0;
    for (int session = 0; session < 2; ++session) {
        ASSERT_EQ(ZELM_connect(kTestPort), 0);
        ASSERT_EQ(ZELM_isAlive(&cmd, &prn, &flags), 0);
        // Already in the file while the port is open: a kill now loses
        // nothing.
        EXPECT_EQ(eventsOf(trace).back(), "result 0");
        ASSERT_EQ(ZELM_disconnect(), 0);
    }
    const std::vector<std::string> lines = linesOf(trace);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "kept");
    // The open line carries the port number and the device path of the emulated register.
    const std::string open = "open 7 " + reg.server.slavePath();
    const std::vector<std::string> session = {open,       "purge", "tx " + hex(kPoll), "rx " + hex(kIdle),
                                              "result 0", "close"};
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), session.begin(), session.end());
    expected.insert(expected.end(), session.begin(), session.end());
    EXPECT_EQ(eventsOf(trace), expected);
    // Exactly one header comment per session; the "kept" line is not one.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string &l) { return l.rfind("# ", 0) == 0; }), 2);
}

TEST_F(TraceFiles, AFailedOpenIsNoted) {
    traceTo(trace);
    // Points port 9 at a path that does not exist, so the open fails with 201.
    setenv("ZELM_COM9", (folder / "no-such-device").c_str(), 1);
    EXPECT_EQ(ZELM_connect(9), 201);
    unsetenv("ZELM_COM9");
    // A failed open leaves a single event naming the port and the path it tried.
    EXPECT_EQ(eventsOf(trace), std::vector<std::string>{"fail open 9 " + (folder / "no-such-device").string()});
}

// A trace that cannot be written leaves every call as it would be without
// one: the same statuses and outputs, the open port working.
TEST_F(TraceFiles, AnUnwritableTraceChangesNoResult) {
    zelmtest::EmulatedRegister reg;
    // A directory, a path whose parent does not exist, and a device on which every write fails.
    const struct {
        const char *name;
        fs::path path;
    } cases[] = {
        {"a folder", folder},
        {"in a missing folder", folder / "missing" / "line.trace"},
        {"on a full disk", "/dev/full"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        traceTo(c.path);
        ASSERT_EQ(ZELM_connect(kTestPort), 0);
        unsigned char version = 0;
        char date[12] = {};
        EXPECT_EQ(ZELM_getROMVersion(&version, date), 0);
        EXPECT_NE(version, 0);
        EXPECT_NE(date[0], '\0');
        // Primed with 9 so that reading 0 afterwards proves the call wrote them.
        unsigned char cmd = 9, prn = 9;
        unsigned int flags = 9;
        EXPECT_EQ(ZELM_isAlive(&cmd, &prn, &flags), 0);
        EXPECT_EQ(cmd, 0);
        // A second connect while the port is open is still refused with 253.
        EXPECT_EQ(ZELM_connect(kTestPort), 253);
        EXPECT_EQ(ZELM_disconnect(), 0);
        setenv("ZELM_COM9", (folder / "no-such-device").c_str(), 1);
        EXPECT_EQ(ZELM_connect(9), 201);
        unsetenv("ZELM_COM9");
    }
    // Tracing must not have created the missing folder.
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

} // namespace
