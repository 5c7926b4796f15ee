// SPDX-License-Identifier: MIT
// The emulated register without a line: answers byte for byte, and faults
// striking the answers they were planned for.
#include "emulator.h"

#include <gtest/gtest.h>

using emu::Bytes;
using emu::Fault;

namespace {

// Takes the frame by value and lets emu::sealFrame change that copy, so an expected answer can be
// written as its bare bytes.
Bytes sealed(Bytes frame) {
    emu::sealFrame(frame);
    return frame;
}

// Both are sent as they stand; a copy of kPoll with only its last byte changed is answered 0x80,
// as the repeat test shows.
const Bytes kPoll = {0x3F, 0x50, 0xFF};
const Bytes kRepeat = {0x05, 0x43, 0x7F};

TEST(RegisterCore, StatusAnswerCarriesCommandPrinterAndFlags) {
    emu::RegisterCore core;
    EXPECT_EQ(core.handle(kPoll), sealed({0x00, 0x00, 0x00, 0x00, 0x00}));
    // Busy for two polls with 0x21: the next two answers carry 0x21 in their second byte and the
    // third reports 0x00. The printer state and the flags stay, the flags sent low byte first as
    // 0x34 0x12.
    core.setBusy(2, 0x21);
    core.setPrinterState(8);
    core.setStatusFlags(0x1234);
    EXPECT_EQ(core.handle(kPoll), sealed({0x00, 0x21, 0x08, 0x34, 0x12}));
    EXPECT_EQ(core.handle(kPoll), sealed({0x00, 0x21, 0x08, 0x34, 0x12}));
    EXPECT_EQ(core.handle(kPoll), sealed({0x00, 0x00, 0x08, 0x34, 0x12}));
}

TEST(RegisterCore, RepeatSendsTheLastAnswerOrRefuses) {
    emu::RegisterCore core;
    // Before any answer exists there is nothing to repeat, so the core refuses with 0x94.
    EXPECT_EQ(core.handle(kRepeat), sealed({0x94})) << "nothing answered yet";
    core.setBusy(1, 0x44);
    const Bytes answer = core.handle(kPoll);
    EXPECT_EQ(core.handle(kRepeat), answer);
    EXPECT_EQ(core.handle(kRepeat), answer) << "a repeat does not replace the last answer";
    EXPECT_EQ(core.handle({0x3F, 0x50, 0x00}), sealed({0x80}));
    EXPECT_EQ(core.handle(kRepeat), answer) << "nor does a damaged request";
}

TEST(RegisterCore, DamagedAndUnknownRequests) {
    emu::RegisterCore core;
    // A frame cut short, an empty one and one whose last byte does not match all get 0x80; a sound
    // frame with an unknown first byte gets 0xF9.
    EXPECT_EQ(core.handle({0x3F, 0x50}), sealed({0x80}));
    EXPECT_EQ(core.handle({}), sealed({0x80}));
    EXPECT_EQ(core.handle({0x3F, 0xFF, 0x50}), sealed({0x80}));
    EXPECT_EQ(core.handle(sealed({0x01, 0x02})), sealed({0xF9}));
}

TEST(Emulator, FaultsStrikeInOrderThenTheLineIsClean) {
    emu::Emulator emulator;
    // Faults strike in the order injected, each for as many answers as its count: truncate twice,
    // then a wrong check once, then one split answer. The fifth poll is clean, and the log holds
    // all five requests.
    emulator.inject(Fault::truncate(2), 2);
    emulator.inject(Fault::wrongCrc());
    emulator.inject(Fault::split(3, std::chrono::milliseconds(40)));
    const Bytes sound = sealed({0x00, 0x00, 0x00, 0x00, 0x00});

    for (int i = 0; i < 2; ++i) {
        const emu::Reply r = emulator.respond(kPoll);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].bytes, Bytes(sound.begin(), sound.begin() + 2));
    }
    emu::Reply r = emulator.respond(kPoll);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].bytes.size(), sound.size());
    EXPECT_NE(r[0].bytes, sound);

    r = emulator.respond(kPoll);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].bytes, Bytes(sound.begin(), sound.begin() + 3));
    EXPECT_EQ(r[1].bytes, Bytes(sound.begin() + 3, sound.end()));
    EXPECT_EQ(r[1].pauseBefore, std::chrono::milliseconds(40));

    r = emulator.respond(kPoll);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].bytes, sound);
    EXPECT_EQ(emulator.requests().size(), 5u);
}

// A register polled all day long keeps only its latest requests: the
// oldest go first, the traffic still counts every one, and a clear starts
// the log afresh.
TEST(Emulator, KeepsTheLatestRequestsAndCountsThemAll) {
    emu::Emulator emulator;
    // kKept + 3 pushes out exactly the first three. Each request carries its number in two bytes,
    // so the kept frames tell which ones remain.
    const std::size_t sent = emu::RequestLog::kKept + 3;
    const auto numbered = [](std::size_t n) {
        return sealed({0x3F, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    };
    for (std::size_t n = 0; n < sent; ++n) emulator.respond(numbered(n));

    const std::vector<Bytes> kept = emulator.requests();
    ASSERT_EQ(kept.size(), emu::RequestLog::kKept);
    EXPECT_EQ(kept.front(), numbered(3));
    EXPECT_EQ(kept.back(), numbered(sent - 1));
    EXPECT_EQ(emulator.traffic().requests, sent);

    emulator.clearRequests();
    emulator.respond(kPoll);
    EXPECT_EQ(emulator.requests(), std::vector<Bytes>{kPoll});
    EXPECT_EQ(emulator.traffic().requests, 1u);
}

TEST(Emulator, AReplacedStatusSkipsTheCommandADroppedAnswerDoesNot) {
    emu::Emulator emulator;
    emulator.configure([](emu::RegisterCore &core) { core.setBusy(1, 0x21); });
    // A replaced status stands in for the whole answer, and the busy poll is not used up. A
    // dropped answer still runs the poll, so the next poll after the drop reads all zeros.
    emulator.inject(Fault::replaceStatus(128));
    EXPECT_EQ(emulator.respond(kPoll)[0].bytes, sealed({0x80}));
    emulator.inject(Fault::drop());
    EXPECT_TRUE(emulator.respond(kPoll).empty());
    EXPECT_EQ(emulator.respond(kPoll)[0].bytes, sealed({0x00, 0x00, 0x00, 0x00, 0x00}))
        << "the dropped poll used up the busy one";
}

} // namespace
