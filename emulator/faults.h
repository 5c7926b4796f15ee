/* SPDX-License-Identifier: MIT */
// Faults of the line and the register, set up explicitly per test or per
// run: each fault spoils the next answer(s) the register sends.
#pragma once

#include "frame_check.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace emu {

// One piece of an answer as it goes on the line: bytes sent after a pause.
struct Chunk {
    Bytes bytes;
    std::chrono::milliseconds pauseBefore{0};
};
// An answer on the line; no chunks at all is silence.
using Reply = std::vector<Chunk>;

struct Fault {
    enum class Kind {
        Pass,          // the answer goes out as it is: lets answers by before a fault
        WrongCrc,      // the answer's CRC is spoiled
        Truncate,      // only the first `count` bytes of the answer go out
        ReplaceStatus, // the request is not carried out; a bare status answer instead
        Drop,          // the command is carried out, its answer lost
        Split,         // the answer is cut after `count` bytes by a pause
        FlipByte,      // byte `count` of the answer is XORed with `mask`
    };
    Kind kind;
    int count = 0;
    std::chrono::milliseconds pause{0};
    std::uint8_t mask = 0;

    static Fault pass() { return {Kind::Pass}; }
    static Fault wrongCrc() { return {Kind::WrongCrc}; }
    static Fault truncate(int bytes) { return {Kind::Truncate, bytes}; }
    static Fault replaceStatus(int status) { return {Kind::ReplaceStatus, status}; }
    static Fault drop() { return {Kind::Drop}; }
    static Fault split(int after, std::chrono::milliseconds pause) { return {Kind::Split, after, pause}; }
    static Fault flipByte(int at, std::uint8_t mask) { return {Kind::FlipByte, at, {}, mask}; }

    // Whether the register carries out the request at all.
    bool executes() const { return kind != Kind::ReplaceStatus; }
    // The answer `frame` as the line delivers it.
    Reply shape(const Bytes &frame) const;
};

// Faults in the order they strike, each for a number of answers.
class FaultPlan {
public:
    static constexpr int kForever = -1;

    void add(const Fault &fault, int answers = 1);
    // The fault for the next answer, if any.
    std::optional<Fault> next();
    bool empty() const { return entries_.empty(); }

private:
    struct Entry {
        Fault fault;
        int remaining;
    };
    std::deque<Entry> entries_;
};

} // namespace emu
