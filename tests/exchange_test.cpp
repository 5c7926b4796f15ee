// SPDX-License-Identifier: MIT
// The exchange's rules against the emulated register: what goes on the line
// when the register, or the line, spoils an answer, and what the caller gets.
#include "support/case_names.h"
#include "support/raw_pty.h"
#include "support/register_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using emu::Fault;
using zelmtest::Bytes;
using zelmtest::frame;
using zelmtest::kRepeatRequest;
using zelmtest::kStatusPoll;
using zelmtest::sealed;

namespace {

// The emulator's sound answer to the status poll of an idle register.
const Bytes kIdleAnswer = emu::answerFrame(0x00, {0, 0, 0, 0});

struct ExchangeCase {
    const char *name;
    std::vector<std::pair<Fault, int>> faults; // in the order they strike
    unsigned expectedStatus;
    Bytes expectedAnswer; // the answer buffer up to its length
    int polls;            // status polls sent
    int repeats;          // 0x05 requests sent after them
};

void PrintTo(const ExchangeCase &c, std::ostream *os) { *os << c.name; }

std::vector<ExchangeCase> exchangeCases() {
    return {
        {"SoundAnswer", {}, 0, kIdleAnswer, 1, 0},
        {"RegisterStatusPassedOn", {{Fault::replaceStatus(0x84), 1}}, 132, emu::answerFrame(0x84), 1, 0},
        {"ThreeDamagedRequestsThenSound", {{Fault::replaceStatus(128), 3}}, 0, kIdleAnswer, 4, 0},
        {"DamagedRequestTwentyTimes", {{Fault::replaceStatus(128), 20}}, 128, emu::answerFrame(128), 20, 0},
        {"TwoByteAnswerEveryTime", {{Fault::truncate(2), 20}}, 126, {}, 20, 0},
        {"OneByteAnswerEveryTime", {{Fault::truncate(1), 20}}, 126, {}, 20, 0},
        {"ShortAnswerThenWhole", {{Fault::truncate(2), 1}}, 0, kIdleAnswer, 2, 0},
        {"ShortAndDamagedMixedThenSound",
         {{Fault::truncate(1), 1}, {Fault::replaceStatus(128), 2}, {Fault::truncate(2), 1}},
         0,
         kIdleAnswer,
         5,
         0},
        {"WrongCrcThenRepeatedSound", {{Fault::wrongCrc(), 1}}, 0, kIdleAnswer, 1, 1},
        {"WrongCrcRepeatRefused",
         {{Fault::wrongCrc(), 1}, {Fault::replaceStatus(148), 1}},
         127,
         frame({0x7F, 0xA0, 0xFE}),
         1,
         1},
        {"WrongCrcOnEveryRepeat", {{Fault::wrongCrc(), 21}}, 127, frame({0x7F, 0xA0, 0xFE}), 1, 20},
        {"ShortRepliesToEveryRepeat", {{Fault::wrongCrc(), 1}, {Fault::truncate(2), 20}}, 126, {}, 1, 20},
        {"RepeatDamagedOnceThenSound", {{Fault::wrongCrc(), 1}, {Fault::replaceStatus(128), 1}}, 0, kIdleAnswer, 1, 2},
        {"RepeatsSpoiledSeveralWaysThenSound",
         {{Fault::wrongCrc(), 2}, {Fault::truncate(1), 1}, {Fault::wrongCrc(), 1}},
         0,
         kIdleAnswer,
         1,
         4},
        {"NoAnswerIsNotRetried", {{Fault::drop(), 1}}, 250, {}, 1, 0},
        {"NoReplyToTheRepeat", {{Fault::wrongCrc(), 1}, {Fault::drop(), 1}}, 250, {}, 1, 1},
    };
}

class ExchangeRules : public zelmtest::OnEmulator, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(ExchangeRules, AnswerStatusAndLineTraffic) {
    const ExchangeCase &c = GetParam();
    for (const auto &[fault, times] : c.faults) reg.emulator.inject(fault, times);

    Bytes request = kStatusPoll;
    std::uint8_t answer[255] = {};
    unsigned int answerLen = 0;
    const unsigned status = ZELM_doCommand(request.data(), 3, answer, &answerLen);

    EXPECT_EQ(status, c.expectedStatus);
    if (c.expectedStatus == 250) {
        EXPECT_EQ(answerLen, 255u);
    } else if (!c.expectedAnswer.empty()) {
        ASSERT_EQ(answerLen, c.expectedAnswer.size());
        EXPECT_EQ(Bytes(answer, answer + answerLen), c.expectedAnswer);
    } else {
        EXPECT_LT(answerLen, 3u);
    }
    std::vector<Bytes> expectedTraffic(c.polls, kStatusPoll);
    expectedTraffic.insert(expectedTraffic.end(), c.repeats, kRepeatRequest);
    EXPECT_EQ(sent(), expectedTraffic);
}

INSTANTIATE_TEST_SUITE_P(Faults, ExchangeRules, ::testing::ValuesIn(exchangeCases()), zelmtest::byName);

using Exchange = zelmtest::OnEmulator;

TEST_F(Exchange, ARequestDamagedByTheCallerIsSentTwentyTimes) {
    Bytes request = frame({0x3F, 0x50, 0xFE});
    std::uint8_t answer[255];
    unsigned int answerLen = 0;
    EXPECT_EQ(ZELM_doCommand(request.data(), 3, answer, &answerLen), 128);
    EXPECT_EQ(sent(), std::vector<Bytes>(20, request));
}

TEST_F(Exchange, UnknownCommandIsTheRegistersRefusal) {
    Bytes request = {0x01};
    emu::sealFrame(request);
    std::uint8_t answer[255];
    unsigned int answerLen = 0;
    EXPECT_EQ(ZELM_doCommand(request.data(), 3, answer, &answerLen), 249);
    EXPECT_EQ(Bytes(answer, answer + answerLen), emu::answerFrame(249));
}

TEST_F(Exchange, TheRepeatedAnswerIsTheOriginalsDataNotTheRepeatsOwn) {
    reg.emulator.configure([](emu::RegisterCore &core) { core.setStatusFlags(0xBEEF); });
    reg.emulator.inject(Fault::wrongCrc());
    std::uint8_t answer[255];
    unsigned int answerLen = 0;
    Bytes request = kStatusPoll;
    ASSERT_EQ(ZELM_doCommand(request.data(), 3, answer, &answerLen), 0);
    EXPECT_EQ(Bytes(answer, answer + answerLen), emu::answerFrame(0, {0, 0, 0xEF, 0xBE}));
}

TEST_F(Exchange, BadArgumentsAreRefusedBeforeTheLine) {
    Bytes request = kStatusPoll;
    std::uint8_t answer[255];
    unsigned int answerLen = 0;
    EXPECT_EQ(ZELM_doCommand(nullptr, 3, answer, &answerLen), 243);
    EXPECT_EQ(ZELM_doCommand(request.data(), 3, nullptr, &answerLen), 243);
    EXPECT_EQ(ZELM_doCommand(request.data(), 3, answer, nullptr), 243);
    EXPECT_EQ(ZELM_doCommand(request.data(), 2, answer, &answerLen), 243);
    EXPECT_EQ(ZELM_doCommand(request.data(), 256, answer, &answerLen), 243);
    EXPECT_TRUE(sent().empty());
}

// The far end of a bare line, frame by frame: each frame the driver sends
// is met with the script's next reply; a frame past the script is met with
// silence, so an extra frame shows as a dead line, not as a hang.
struct RawScript {
    const char *name;
    std::vector<Bytes> replies;
    std::vector<Bytes> expectedFrames; // what the driver sends, in order
    unsigned expectedStatus;
    Bytes expectedAnswer;
};

void PrintTo(const RawScript &c, std::ostream *os) { *os << c.name; }

const Bytes kRequest = sealed({0x2A});
const Bytes kAnswer = emu::answerFrame(0x00, {1, 2});
const Bytes kSound128 = emu::answerFrame(128);

Bytes withWrongCrc(Bytes f) {
    f.back() ^= 0xFF;
    return f;
}

std::vector<Bytes> times(int n, const Bytes &f) { return std::vector<Bytes>(n, f); }

// Runs of frames, one after the other.
std::vector<Bytes> runs(std::initializer_list<std::vector<Bytes>> parts) {
    std::vector<Bytes> all;
    for (const auto &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<RawScript> rawScripts() {
    Bytes statusSpoiledInto128 = kAnswer;
    statusSpoiledInto128[0] = 0x80; // the CRC no longer matches
    const Bytes threeByteAnswer = emu::answerFrame(0x00);
    Bytes threeByteAnswerSpoiledInto128 = threeByteAnswer;
    threeByteAnswerSpoiledInto128[0] = 0x80;
    const Bytes oneByte = {0x00};
    return {
        // A status byte spoiled into 128 on the way is a damaged answer, not
        // the register's word that the request was damaged: asked for
        // again, the request (already carried out) is not sent again.
        {"StatusSpoiledInto128IsAskedForAgain",
         {statusSpoiledInto128, kAnswer},
         {kRequest, kRepeatRequest},
         0,
         kAnswer},
        // The request arrived damaged and the register's 128 was spoiled
        // too: the register then repeats that 128, its last answer, and
        // never carried the request out.
        {"Damaged128ThenRepeated128SendsTheRequestAgain",
         {withWrongCrc(kSound128), kSound128, kSound128, kAnswer},
         {kRequest, kRepeatRequest, kRepeatRequest, kRequest},
         0,
         kAnswer},
        {"RepeatRequestDamagedOnce",
         {withWrongCrc(kAnswer), kSound128, kAnswer},
         {kRequest, kRepeatRequest, kRepeatRequest},
         0,
         kAnswer},
        {"Sound128ToEveryFrame", times(20, kSound128), times(20, kRequest), 128, kSound128},
        // An answer that was not shaped like a 128 may come from a request
        // the register carried out: however many 128s follow, the request
        // is not sent again.
        {"LongerAnswerReading128ThenOnly128sIsNeverSentAgain",
         runs({{statusSpoiledInto128}, times(20, kSound128)}),
         runs({{kRequest}, times(20, kRepeatRequest)}),
         128,
         kSound128},
        {"DamagedThreeByteAnswerNotReading128IsNeverSentAgain",
         runs({{withWrongCrc(threeByteAnswer)}, times(20, kSound128)}),
         runs({{kRequest}, times(20, kRepeatRequest)}),
         128,
         kSound128},
        // The 128s must follow each other: a short reply between them is
        // the line's, and asks again.
        {"Repeated128sMustComeInARow",
         {withWrongCrc(kSound128), kSound128, oneByte, kSound128, kSound128, kAnswer},
         {kRequest, kRepeatRequest, kRepeatRequest, kRepeatRequest, kRepeatRequest, kRequest},
         0,
         kAnswer},
        // Going back to the request spends the same twenty attempts.
        {"NoTwentyFirstSendAfterRepeated128s",
         runs({times(19, kSound128), {withWrongCrc(kSound128), kSound128, kSound128}}),
         runs({times(20, kRequest), times(2, kRepeatRequest)}),
         128,
         kSound128},
        // A damaged answer after the twenty repeat requests are spent cannot
        // be asked for again.
        {"DamagedAnswerOnceTheRepeatsAreSpent",
         runs({{withWrongCrc(kSound128)}, times(18, withWrongCrc(kAnswer)),
               {kSound128, kSound128, withWrongCrc(kAnswer)}}),
         runs({{kRequest}, times(20, kRepeatRequest), {kRequest}}),
         127,
         frame({0x7F, 0xA0, 0xFE})},
        {"ThreeByteAnswerSpoiledInto128IsAskedForAgain",
         {threeByteAnswerSpoiledInto128, threeByteAnswer},
         {kRequest, kRepeatRequest},
         0,
         threeByteAnswer},
    };
}

class ExchangeOnARawLine : public ::testing::TestWithParam<RawScript> {};

TEST_P(ExchangeOnARawLine, FramesSentAndStatus) {
    const RawScript &c = GetParam();
    zelmtest::RawPty pty;
    zelmtest::pointPortAt(zelmtest::kTestPort, pty.slavePath());
    ASSERT_EQ(ZELM_connect(zelmtest::kTestPort), 0);
    std::atomic<bool> done{false};
    std::vector<Bytes> received;
    std::thread farEnd([&] {
        std::size_t next = 0;
        while (!done) {
            Bytes got = pty.receive(std::chrono::milliseconds(50));
            if (got.empty()) continue;
            received.push_back(std::move(got));
            if (next < c.replies.size()) pty.send(c.replies[next++]);
        }
    });
    Bytes request = kRequest;
    std::uint8_t answer[255];
    unsigned int answerLen = 0;
    const unsigned status = ZELM_doCommand(request.data(), 3, answer, &answerLen);
    done = true;
    farEnd.join();
    ZELM_disconnect();
    EXPECT_EQ(status, c.expectedStatus);
    EXPECT_EQ(Bytes(answer, answer + std::min(answerLen, 255u)), c.expectedAnswer);
    EXPECT_EQ(received, c.expectedFrames);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ExchangeOnARawLine, ::testing::ValuesIn(rawScripts()), zelmtest::byName);

TEST(ExchangeClosed, WithNoPortTheLineIsDead) {
    ZELM_disconnect();
    Bytes request = kStatusPoll;
    std::uint8_t answer[255];
    unsigned int answerLen = 0;
    EXPECT_EQ(ZELM_doCommand(request.data(), 3, answer, &answerLen), 250);
    EXPECT_EQ(answerLen, 255u);
}

} // namespace
