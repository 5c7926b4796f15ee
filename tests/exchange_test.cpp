// SPDX-License-Identifier: MIT
// The exchange's rules against the emulated register: what goes on the line
// when the register, or the line, spoils an answer, and what the caller gets.
#include "support/case_names.h"
#include "support/raw_pty.h"
#include "support/register_fixture.h"

#include <gtest/gtest.h>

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

// An answer whose status byte the line turned into 128 is a damaged answer,
// not the register's word that the request was damaged: the driver asks for
// it again instead of sending the request (already carried out) once more.
TEST(ExchangeOnARawLine, A128WithAWrongCrcIsAskedForAgainNotResent) {
    zelmtest::RawPty pty;
    zelmtest::pointPortAt(zelmtest::kTestPort, pty.slavePath());
    ASSERT_EQ(ZELM_connect(zelmtest::kTestPort), 0);
    std::vector<Bytes> received;
    std::thread farEnd([&] {
        received.push_back(pty.receive(std::chrono::seconds(10)));
        Bytes spoiled = emu::answerFrame(0x00, {1, 2});
        spoiled[0] = 0x80; // the CRC no longer matches
        pty.send(spoiled);
        received.push_back(pty.receive(std::chrono::seconds(10)));
        pty.send(emu::answerFrame(0x00, {1, 2}));
    });
    Bytes request = sealed({0x2A});
    std::uint8_t answer[255];
    unsigned int answerLen = 0;
    const unsigned status = ZELM_doCommand(request.data(), 3, answer, &answerLen);
    farEnd.join();
    ZELM_disconnect();
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(Bytes(answer, answer + answerLen), emu::answerFrame(0x00, {1, 2}));
    EXPECT_EQ(received, (std::vector<Bytes>{request, kRepeatRequest}));
}

TEST(ExchangeClosed, WithNoPortTheLineIsDead) {
    ZELM_disconnect();
    Bytes request = kStatusPoll;
    std::uint8_t answer[255];
    unsigned int answerLen = 0;
    EXPECT_EQ(ZELM_doCommand(request.data(), 3, answer, &answerLen), 250);
    EXPECT_EQ(answerLen, 255u);
}

} // namespace
