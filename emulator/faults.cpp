// SPDX-License-Identifier: MIT
#include "faults.h"

#include <algorithm>

namespace emu {

Reply Fault::shape(const Bytes &frame) const {
    switch (kind) {
    case Kind::Pass: return {{frame}};
    case Kind::WrongCrc: {
        // An empty answer has no CRC to spoil: it goes out as it is.
        Bytes spoiled = frame;
        // The last byte is the CRC's low byte; XOR with 0xFF always changes it.
        if (!spoiled.empty()) spoiled.back() ^= 0xFF;
        return {{spoiled}};
    }
    case Kind::Truncate:
        // count is converted to size_t before clamping, so a negative count keeps the whole frame;
        // truncate(2) on 7 bytes sends 2, and truncate(10) sends all 7.
        return {{Bytes(frame.begin(), frame.begin() + std::clamp<std::size_t>(count, 0, frame.size()))}};
    // The caller has already built the replacement status answer, so the frame passes as it is.
    case Kind::ReplaceStatus: return {{frame}};
    case Kind::Drop: return {};
    case Kind::Split: {
        const auto cut = frame.begin() + std::clamp<std::size_t>(count, 0, frame.size());
        // The second part waits `pause`; a cut at or past the end makes it empty.
        return {{Bytes(frame.begin(), cut)}, {Bytes(cut, frame.end()), pause}};
    }
    case Kind::FlipByte: {
        Bytes spoiled = frame;
        // A position outside the answer leaves it unchanged.
        if (count >= 0 && static_cast<std::size_t>(count) < spoiled.size()) spoiled[count] ^= mask;
        return {{spoiled}};
    }
    }
    return {{frame}};
}

void FaultPlan::add(const Fault &fault, int answers) {
    // A negative count such as kForever never reaches 0 in next, so that entry stays at the front
    // and holds back every fault queued after it.
    if (answers != 0) entries_.push_back({fault, answers});
}

std::optional<Fault> FaultPlan::next() {
    if (entries_.empty()) return std::nullopt;
    Entry &front = entries_.front();
    const Fault fault = front.fault;
    // add(drop(), 2) strikes twice: remaining goes 2 to 1, then to 0, and the entry is removed.
    if (front.remaining > 0 && --front.remaining == 0) entries_.pop_front();
    return fault;
}

} // namespace emu
