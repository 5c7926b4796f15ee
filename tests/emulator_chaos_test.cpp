// SPDX-License-Identifier: MIT
// The emulator's chaos on the line: faults at random but reproducible,
// each of the kind it is counted as, none where the rate is 0, and a 128
// reply that the register never carried out. And the paced line, which
// may be slow but never faster than 115200 baud.
#include "emulator.h"
#include "memory_map.h"
#include "pty_server.h"
#include "register_images.h"
#include "support/frames.h"
#include "support/requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using emu::ChaosKind;
using emu::ChaosSettings;
using emu::Reply;
using zelmtest::Bytes;
using zelmtest::request;
using zelmtest::sealed;

const Bytes kPoll = request(0x3F);

Bytes joined(const Reply &reply) {
    Bytes out;
    for (const emu::Chunk &c : reply) out.insert(out.end(), c.bytes.begin(), c.bytes.end());
    return out;
}

bool sameReply(const Reply &a, const Reply &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const emu::Chunk &x, const emu::Chunk &y) {
        return x.bytes == y.bytes && x.pauseBefore == y.pauseBefore;
    });
}

// Ann logs in and opens a receipt with one line on it, its tail sent: the
// requests up to where a till pays.
std::vector<Bytes> receiptUpToItsLine(std::string_view sectionName, zelmtest::GoodsLine line) {
    const emu::Cashier ann{"1234", "Ann       ", 7};
    line.barcode = line.article = "";
    return {zelmtest::checkAdmin("0000"),
            zelmtest::logIn(zelmtest::command::kLogIn, ann, {0, 0, 0, 0, 0}),
            zelmtest::opening(ann.password),
            request(0x57),
            request(0x46),
            request(0x44),
            zelmtest::section(0x01, sectionName),
            zelmtest::goods(line),
            request(0x96),
            request(0x8B),
            request(0x91)};
}

// A cashier's day in requests, status polls between the commands as a
// host sends them: log-in, a receipt of two lines paid in cash, reads of
// both memories, free text.
std::vector<Bytes> workingScript() {
    std::vector<Bytes> commands = receiptUpToItsLine("Tea room", {.name = "Tea", .price = 12.5, .quantity = 2.0});
    for (const Bytes &r : {request(0x2A), request(0xA8), zelmtest::payment(50.0), request(0xE1), request(0x88),
                           zelmtest::readWorking(0x08, 0x109C), zelmtest::readFiscal(0x20, 0x0000),
                           request(0x20, zelmtest::bytesOf("THANK YOU"))})
        commands.push_back(r);
    std::vector<Bytes> script;
    for (const Bytes &c : commands) {
        script.push_back(c);
        for (int i = 0; i < 3; ++i) script.push_back(kPoll);
    }
    return script;
}

struct Day {
    std::vector<Reply> replies;
    std::vector<emu::ChaosInjection> log;
    emu::ChaosCounts counts{};
    double cash = 0;
    std::vector<std::string> tape;
};

Day play(const std::vector<Bytes> &script, const std::optional<ChaosSettings> &chaos, int rounds = 20) {
    emu::Emulator emulator;
    emulator.configure([](emu::RegisterCore &core) { emu::makeFiscalised(core); });
    if (chaos) emulator.setChaos(*chaos);
    Day run;
    for (int round = 0; round < rounds; ++round)
        for (const Bytes &r : script) run.replies.push_back(emulator.respond(r));
    run.log = emulator.takeChaosLog();
    run.counts = emulator.chaosCounts();
    emulator.configure([&](emu::RegisterCore &core) {
        run.cash = core.cashInDrawer();
        run.tape = core.printedLines();
    });
    return run;
}

TEST(EmulatorChaos, TheSameSeedGivesTheSameFaults) {
    const auto script = workingScript();
    const Day first = play(script, ChaosSettings{.rate = 0.3, .seed = 42});
    const Day again = play(script, ChaosSettings{.rate = 0.3, .seed = 42});
    const Day other = play(script, ChaosSettings{.rate = 0.3, .seed = 43});

    ASSERT_EQ(first.replies.size(), again.replies.size());
    for (std::size_t i = 0; i < first.replies.size(); ++i)
        ASSERT_TRUE(sameReply(first.replies[i], again.replies[i])) << "answer " << i;
    ASSERT_EQ(first.log.size(), again.log.size());
    for (std::size_t i = 0; i < first.log.size(); ++i) {
        EXPECT_EQ(first.log[i].answer, again.log[i].answer);
        EXPECT_EQ(first.log[i].kind, again.log[i].kind);
    }
    EXPECT_EQ(first.counts, again.counts);
    EXPECT_EQ(first.tape, again.tape) << "the register lived through the same day";

    const bool sameAnswersStruck =
        std::equal(first.log.begin(), first.log.end(), other.log.begin(), other.log.end(),
                   [](const auto &a, const auto &b) { return a.answer == b.answer && a.kind == b.kind; });
    EXPECT_FALSE(sameAnswersStruck) << "another seed, other faults";
}

TEST(EmulatorChaos, RateZeroChangesNothing) {
    const auto script = workingScript();
    const Day clean = play(script, std::nullopt, 5);
    const Day calm = play(script, ChaosSettings{.rate = 0.0, .seed = 7}, 5);

    ASSERT_EQ(clean.replies.size(), calm.replies.size());
    for (std::size_t i = 0; i < clean.replies.size(); ++i)
        ASSERT_TRUE(sameReply(clean.replies[i], calm.replies[i])) << "answer " << i;
    EXPECT_TRUE(calm.log.empty());
    EXPECT_EQ(calm.counts, emu::ChaosCounts{});
    EXPECT_EQ(calm.cash, clean.cash);
    EXPECT_GT(calm.cash, 0.0) << "the script's receipts were paid";
    EXPECT_EQ(calm.tape, clean.tape);
}

// A line disturbed all day: the log keeps the latest injections only, in
// order, ending with the last answer.
TEST(EmulatorChaos, TheLogKeepsTheLatestInjections) {
    emu::Emulator emulator;
    emulator.setChaos({.rate = 1.0, .seed = 5});
    constexpr std::size_t kAnswers = emu::Chaos::kLogKept + 25;
    for (std::size_t i = 0; i < kAnswers; ++i) emulator.respond(kPoll);
    const auto log = emulator.takeChaosLog();
    ASSERT_EQ(log.size(), emu::Chaos::kLogKept);
    EXPECT_EQ(log.front().answer, 25u);
    EXPECT_EQ(log.back().answer, kAnswers - 1);
    for (std::size_t i = 1; i < log.size(); ++i) ASSERT_EQ(log[i].answer, log[i - 1].answer + 1);
    EXPECT_TRUE(emulator.takeChaosLog().empty());
}

TEST(EmulatorChaos, TheRateIsTheShareOfAnswersDisturbed) {
    emu::Emulator emulator;
    emulator.setChaos({.rate = 0.2, .seed = 3});
    constexpr int kAnswers = 5000;
    for (int i = 0; i < kAnswers; ++i) emulator.respond(kPoll);
    const auto counts = emulator.chaosCounts();
    std::uint64_t total = 0;
    for (auto n : counts) total += n;
    EXPECT_EQ(emulator.takeChaosLog().size(), total);
    EXPECT_NEAR(static_cast<double>(total) / kAnswers, 0.2, 0.02);
}

// Every answer disturbed: each kind turns up, and each answer looks like
// the kind it is logged as. Only requests that change nothing are sent,
// so a register without chaos gives the answer each would have had.
TEST(EmulatorChaos, AtAHighRateEveryKindStrikesAsItSays) {
    const std::vector<Bytes> script = {
        kPoll, zelmtest::readWorking(0x08, 0x109C), kPoll, zelmtest::readFiscal(0x10, 0x0000), kPoll, request(0x56)};
    emu::Emulator chaotic, clean;
    for (emu::Emulator *e : {&chaotic, &clean})
        e->configure([](emu::RegisterCore &core) { emu::makeFiscalised(core); });
    chaotic.setChaos({.rate = 1.0, .seed = 11});

    std::vector<Reply> replies;
    std::vector<Bytes> expected;
    std::vector<bool> polls;
    for (int round = 0; round < 150; ++round) {
        for (const Bytes &r : script) {
            replies.push_back(chaotic.respond(r));
            expected.push_back(joined(clean.respond(r)));
            polls.push_back(r == kPoll);
        }
    }
    const auto log = chaotic.takeChaosLog();
    ASSERT_EQ(log.size(), replies.size()) << "at rate 1 every answer is disturbed";

    for (const emu::ChaosInjection &injection : log) {
        const Reply &got = replies[injection.answer];
        const Bytes &sound = expected[injection.answer];
        SCOPED_TRACE(std::string(emu::chaosKindName(injection.kind)) + " on answer " +
                     std::to_string(injection.answer));
        switch (injection.kind) {
        case ChaosKind::CorruptByte:
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].bytes.size(), sound.size());
            EXPECT_FALSE(emu::frameIsSound(got[0].bytes));
            break;
        case ChaosKind::DroppedAnswer: EXPECT_TRUE(got.empty()); break;
        case ChaosKind::ShortAnswer:
            ASSERT_EQ(got.size(), 1u);
            EXPECT_GE(got[0].bytes.size(), 1u);
            EXPECT_LE(got[0].bytes.size(), 2u);
            EXPECT_EQ(got[0].bytes[0], sound[0]);
            break;
        case ChaosKind::SplitAnswer:
            ASSERT_EQ(got.size(), 2u);
            EXPECT_FALSE(got[0].bytes.empty());
            EXPECT_GE(got[1].pauseBefore, std::chrono::milliseconds(20));
            EXPECT_LE(got[1].pauseBefore, std::chrono::milliseconds(60));
            EXPECT_TRUE(emu::frameIsSound(joined(got)));
            EXPECT_EQ(joined(got).size(), sound.size());
            break;
        case ChaosKind::DamagedRequest:
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].bytes, sealed({0x80}));
            break;
        case ChaosKind::BusyPhase:
        case ChaosKind::PrinterNotReady:
            ASSERT_TRUE(polls[injection.answer]) << "phases are a status poll's";
            ASSERT_EQ(got.size(), 1u);
            ASSERT_TRUE(emu::frameIsSound(got[0].bytes));
            if (injection.kind == ChaosKind::BusyPhase)
                EXPECT_NE(got[0].bytes[1], 0) << "a command still running";
            else
                EXPECT_EQ(got[0].bytes[2], 8) << "printer not ready";
            break;
        }
    }
    const auto counts = chaotic.chaosCounts();
    for (std::size_t k = 0; k < emu::kChaosKinds; ++k)
        EXPECT_GT(counts[k], 0u) << emu::chaosKindName(static_cast<ChaosKind>(k));
}

// What a register holds that a host could ever see.
struct RegisterState {
    Bytes working;
    std::vector<std::string> printed;
    bool receiptOpen;
    double cash;
    bool operator==(const RegisterState &) const = default;
};

RegisterState stateOf(emu::Emulator &emulator) {
    RegisterState s;
    emulator.configure([&](emu::RegisterCore &core) {
        s.working = core.readWorking(0, emu::wm::Size);
        s.printed = core.printedLines();
        s.receiptOpen = core.receiptOpen();
        s.cash = core.cashInDrawer();
    });
    return s;
}

// A register in the middle of a receipt takes commands that print and add
// to the receipt. Under chaos, those answered 128 were never carried out;
// every other was, its answer lost or not.
TEST(EmulatorChaos, A128ReplyLeavesTheRegisterAsItWas) {
    emu::Emulator emulator;
    emulator.configure([](emu::RegisterCore &core) {
        emu::makeFiscalised(core);
        for (const Bytes &r : receiptUpToItsLine("Bakery", {.name = "Bread", .price = 40.0}))
            ASSERT_EQ(core.handle(r)[0], 0) << std::hex << int{r[0]};
    });
    emulator.setChaos({.rate = 1.0, .seed = 5});

    const std::vector<Bytes> commands = {request(0x2A), request(0x20, zelmtest::bytesOf("NOTE"))};
    int skipped = 0, carriedOut = 0;
    for (int i = 0; i < 120; ++i) {
        const RegisterState before = stateOf(emulator);
        const Reply reply = emulator.respond(commands[i % commands.size()]);
        const auto log = emulator.takeChaosLog();
        ASSERT_EQ(log.size(), 1u);
        const RegisterState after = stateOf(emulator);
        if (log[0].kind == ChaosKind::DamagedRequest) {
            ++skipped;
            EXPECT_EQ(joined(reply), sealed({0x80}));
            EXPECT_TRUE(after == before) << "request " << i << " answered 128 yet carried out";
        } else {
            ++carriedOut;
            EXPECT_GT(after.printed.size(), before.printed.size())
                << "request " << i << " (" << emu::chaosKindName(log[0].kind) << ") was not carried out";
        }
    }
    EXPECT_GT(skipped, 0);
    EXPECT_GT(carriedOut, 0);
}

// The far end of a paced line, read as a driver reads it.
class PacedLine : public ::testing::Test {
protected:
    void SetUp() override {
        emulator.configure([](emu::RegisterCore &core) { emu::makeFiscalised(core); });
        fd = ::open(server.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        termios tio{};
        tcgetattr(fd, &tio);
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    void TearDown() override {
        if (fd >= 0) ::close(fd);
    }

    emu::Emulator emulator;
    emu::PtyServer server{emulator, emu::Pacing::Line115200};
    int fd = -1;
};

// Lower bounds only, so that a busy machine cannot fail it: no byte of the
// answer may be there before the line could have carried the request and
// the answer up to that byte. A reader that comes late sees more bytes at
// once, never bytes too early.
TEST_F(PacedLine, NoByteArrivesBeforeTheLineCouldCarryIt) {
    const Bytes read252 = zelmtest::readWorking(252, 0x1000);
    using Clock = std::chrono::steady_clock;
    const auto sent = Clock::now();
    ASSERT_EQ(::write(fd, read252.data(), read252.size()), static_cast<ssize_t>(read252.size()));

    Bytes answer;
    while (answer.size() < 255) {
        pollfd p{fd, POLLIN, 0};
        ASSERT_GT(poll(&p, 1, 5000), 0) << "the answer stopped after " << answer.size() << " bytes";
        std::uint8_t buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        answer.insert(answer.end(), buffer, buffer + n);
        const auto seen = Clock::now() - sent;
        EXPECT_GE(seen + std::chrono::microseconds(1), emu::wireTime(read252.size() + answer.size()))
            << answer.size() << " bytes of the answer were there too soon";
    }
    EXPECT_TRUE(emu::frameIsSound(answer));
}

TEST(Pacing, WireTimeIsTenBitsAByteAt115200Baud) {
    EXPECT_EQ(emu::wireTime(0), std::chrono::nanoseconds(0));
    EXPECT_EQ(emu::wireTime(1), std::chrono::nanoseconds(86'806));
    EXPECT_EQ(emu::wireTime(11'520), std::chrono::seconds(1));
    EXPECT_EQ(emu::bytesCarried(emu::wireTime(255)), 255u);
    EXPECT_EQ(emu::bytesCarried(emu::wireTime(255) - std::chrono::nanoseconds(1)), 254u);
}

} // namespace
