// SPDX-License-Identifier: MIT
// Connecting, the status poll, the API version and the status messages.
#include "status_codes.h"
#include "support/case_names.h"
#include "support/records.h"
#include "support/register_fixture.h"
#include "support/text_codec.h"

#include <ZELMEGH.H>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

using zelmtest::Bytes;
using zelmtest::fromCp1251;
using zelmtest::kTestPort;
using zelmtest::PollOutputs;

namespace {

// Narrows each value to a char, so bytes above 127 stay raw and can be compared with the driver's
// CP1251 text.
std::string bytesOf(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

// Fills the buffer with 'x' before the call, so a result that is not NUL-terminated would show up
// as trailing x's. The default bufferLen matches the buffer's 256 bytes, and result, when given,
// receives the call's status.
std::string messageOf(unsigned char code, unsigned int bufferLen = 256, unsigned *result = nullptr) {
    char buffer[256];
    std::memset(buffer, 'x', sizeof buffer);
    const unsigned r = ZELM_getErrorString(buffer, &bufferLen, code);
    if (result) *result = r;
    return buffer;
}

// Disconnecting with nothing open gives 201, port 0 gives 252 and a second connect gives 253. Port
// 0 still gives 252 while a port is open, so the number is checked before the open port.
TEST(Connection, StatesFollowConnectAndDisconnect) {
    zelmtest::EmulatedRegister reg;
    EXPECT_EQ(ZELM_disconnect(), 201);
    EXPECT_EQ(ZELM_connect(0), 252);
    EXPECT_EQ(ZELM_connect(kTestPort), 0);
    EXPECT_EQ(ZELM_connect(kTestPort), 253);
    EXPECT_EQ(ZELM_connect(0), 252) << "the number is tested before the open port";
    EXPECT_EQ(ZELM_disconnect(), 0);
    EXPECT_EQ(ZELM_disconnect(), 201);
    EXPECT_EQ(ZELM_connect(kTestPort), 0) << "the line can be taken again";
    EXPECT_EQ(ZELM_disconnect(), 0);
    EXPECT_TRUE(reg.emulator.requests().empty()) << "connecting sends nothing";
}

// The 12-byte buffer holds the 11 text bytes and their NUL; a null buffer gives 243.
TEST(Connection, APIVersionIsTheSameWithOrWithoutAPort) {
    const std::string expected = bytesOf({0xC2, 0xC5, 0xD0, 0xD1, 0xC8, 0xDF, ' ', '5', '.', '1', '0'});
    char buffer[12];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(ZELM_getAPIVersion(buffer), 0);
    EXPECT_EQ(std::string(buffer), expected);
    zelmtest::EmulatedRegister reg;
    ASSERT_EQ(ZELM_connect(kTestPort), 0);
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(ZELM_getAPIVersion(buffer), 0);
    EXPECT_EQ(std::string(buffer), expected);
    ZELM_disconnect();
    EXPECT_EQ(ZELM_getAPIVersion(nullptr), 243);
}

using StatusPoll = zelmtest::OnEmulator;

// setBusy makes the first poll report command 0x21, and the next poll reports 0. The flags and the
// printer state pass through unchanged.
TEST_F(StatusPoll, DecodesCommandPrinterStateAndFlags) {
    reg.emulator.configure([](emu::RegisterCore &core) {
        core.setStatusFlags(0x1234);
        core.setPrinterState(8);
        core.setBusy(1, 0x21);
    });
    PollOutputs out{9, 9, 9};
    EXPECT_EQ(ZELM_isAlive(&out.cmd, &out.prn, &out.flags), 0);
    EXPECT_EQ(out, (PollOutputs{0x21, 8, 0x1234}));
    EXPECT_EQ(ZELM_isAlive(&out.cmd, &out.prn, &out.flags), 0);
    EXPECT_EQ(out.cmd, 0) << "busy for one poll only";
    EXPECT_EQ(sent(), std::vector<Bytes>(2, zelmtest::kStatusPoll));
}

// A poll that fails, or whose answer carries no data, reports all zeros.
struct ZeroingPoll {
    // Name of the case, the status byte put in the register's answer, and the code the call must
    // return.
    const char *name;
    std::uint8_t status;
    StatusCode expected;
};

class ZeroingStatusPoll : public StatusPoll, public ::testing::WithParamInterface<ZeroingPoll> {};

TEST_P(ZeroingStatusPoll, LeavesTheOutputsZero) {
    // All flags are set, so any that leak into a failed or empty poll would show as nonzero.
    reg.emulator.configure([](emu::RegisterCore &core) { core.setStatusFlags(0xFFFF); });
    reg.emulator.inject(emu::Fault::replaceStatus(GetParam().status));
    PollOutputs out{9, 9, 9};
    EXPECT_EQ(ZELM_isAlive(&out.cmd, &out.prn, &out.flags), GetParam().expected);
    EXPECT_EQ(out, PollOutputs{});
}

INSTANTIATE_TEST_SUITE_P(StatusPoll, ZeroingStatusPoll,
                         ::testing::Values(ZeroingPoll{"AnError", 0x86, 134},
                                           ZeroingPoll{"AnAnswerWithoutDataDecodesAsZerosNotItsCrc", 0x00, 0}),
                         zelmtest::byName);

TEST(StatusPollClosed, NotConnectedClearsTheOutputs) {
    PollOutputs out{9, 9, 9};
    // Not connected returns 201 and clears all three outputs; a null output pointer returns 243
    // instead.
    EXPECT_EQ(ZELM_isAlive(&out.cmd, &out.prn, &out.flags), 201);
    EXPECT_EQ(out, PollOutputs{});
    EXPECT_EQ(ZELM_isAlive(nullptr, &out.prn, &out.flags), 243);
}

// Threads that ignore the one-call-at-a-time rule still get whole exchanges.
TEST_F(StatusPoll, CallsFromSeveralThreadsTakeTurns) {
    // Four threads make 15 polls each, so 60 whole status-poll frames must arrive, each unbroken.
    constexpr int kThreads = 4, kCalls = 15;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kCalls; ++i) {
                unsigned char cmd, prn;
                unsigned int flags;
                if (ZELM_isAlive(&cmd, &prn, &flags) != 0) ++failures;
            }
        });
    for (auto &t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(sent(), std::vector<Bytes>(kThreads * kCalls, zelmtest::kStatusPoll)) << "no frame interleaved";
}

TEST(StatusMessages, KnownMessagesAsTheyTravel) {
    unsigned int len = 100;
    char buffer[100];
    EXPECT_EQ(ZELM_getErrorString(buffer, &len, 0), 0);
    EXPECT_EQ(std::string(buffer), bytesOf({0xCD, 0xE5, 0xF2, ' ', 0xEE, 0xF8, 0xE8, 0xE1, 0xEE, 0xEA}));
    // The ten-byte message comes back with len set to 11, which counts the NUL. Code 254 and code
    // 7, which has no row of its own, share one message.
    EXPECT_EQ(len, 11u);
    EXPECT_EQ(fromCp1251(messageOf(7)), "Неизвестная ошибка");
    EXPECT_EQ(fromCp1251(messageOf(131)), "Внесённых денег недостаточно или избыток");
    EXPECT_EQ(fromCp1251(messageOf(201)), "Отсутствует связь с ФР по данному COM-порту");
    EXPECT_EQ(fromCp1251(messageOf(255)), "Принят лишний байт");
    EXPECT_EQ(fromCp1251(messageOf(254)), "Неизвестная ошибка");
}

// Every row of the table reaches the caller intact, and codes without a row
// share the last row's message.
TEST(StatusMessages, EveryCodeHasItsRowsMessage) {
    // The table has 58 rows, from code 126 to code 254. Each of the 256 codes must give its row's
    // message, or the last row's message when it has no row, and every call must return 0.
    const auto table = zelm::statusTable();
    ASSERT_EQ(table.size(), 58u);
    EXPECT_EQ(table.front().code, 126);
    EXPECT_EQ(table.back().code, 254);
    for (int code = 0; code < 256; ++code) {
        std::string_view expected = table.back().message;
        for (const auto &row : table)
            if (row.code == code) expected = row.message;
        unsigned result = 99;
        EXPECT_EQ(fromCp1251(messageOf(static_cast<unsigned char>(code), 256, &result)), expected) << code;
        EXPECT_EQ(result, 0u);
    }
}

TEST(StatusMessages, ABufferTooSmallGetsWhatFitsTerminated) {
    unsigned result = 0;
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    unsigned int len = 5;
    // Code 250 with len 5 returns 237: four bytes and a NUL are written, the byte at index 5 is
    // left alone and len stays 5.
    result = ZELM_getErrorString(buffer, &len, 250);
    EXPECT_EQ(result, 237u);
    EXPECT_EQ(len, 5u) << "the caller does not learn the size";
    EXPECT_EQ(std::string(buffer), bytesOf({0xCD, 0xE5, 0xF2, ' '}));
    EXPECT_EQ(buffer[5], 'x') << "nothing written past the buffer";

    // Exactly as long as the buffer: the NUL does not fit.
    len = 10;
    char exact[12];
    EXPECT_EQ(ZELM_getErrorString(exact, &len, 0), 237);
    len = 11;
    EXPECT_EQ(ZELM_getErrorString(exact, &len, 0), 0);
}

TEST(StatusMessages, AZeroLengthBufferIsNotWritten) {
    char buffer[4] = {'x', 'x', 'x', 'x'};
    unsigned int len = 0;
    // len 0 returns 237 without touching the buffer. A null buffer or a null len returns 243.
    EXPECT_EQ(ZELM_getErrorString(buffer, &len, 0), 237);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(len, 0u);
    len = 10;
    EXPECT_EQ(ZELM_getErrorString(nullptr, &len, 0), 243);
    EXPECT_EQ(ZELM_getErrorString(buffer, nullptr, 0), 243);
}

} // namespace
