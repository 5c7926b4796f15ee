// SPDX-License-Identifier: MIT
#include "emulator.h"

namespace emu {

Reply Emulator::respond(const Bytes &request) {
    // Logging, counting and answering happen under one lock, so inject, configure or setChaos from
    // another thread never lands halfway through an answer.
    std::lock_guard<std::mutex> hold(mutex_);
    // Logged before answering, so requests whose answers are dropped or replaced still appear.
    requests_.add(request);
    ++traffic_.requests;
    traffic_.requestBytes += request.size();
    Reply reply = answer(request);
    // A dropped reply has no chunks and adds nothing.
    for (const Chunk &chunk : reply) traffic_.answerBytes += chunk.bytes.size();
    return reply;
}

Reply Emulator::answer(const Bytes &request) {
    // While any planned fault is queued, chaos draws nothing for that answer.
    if (const std::optional<Fault> fault = faults_.next()) {
        const Bytes frame =
            fault->executes() ? core_.handle(request) : answerFrame(static_cast<std::uint8_t>(fault->count));
        return fault->shape(frame);
    }
    // carryOut runs with mutex_ still held.
    if (chaos_) return chaos_->respond(request, [&] { return core_.handle(request); });
    return {{core_.handle(request)}};
}

void Emulator::inject(const Fault &fault, int answers) {
    std::lock_guard<std::mutex> hold(mutex_);
    faults_.add(fault, answers);
}

void Emulator::setChaos(const ChaosSettings &settings) {
    std::lock_guard<std::mutex> hold(mutex_);
    // Emplacing destroys any previous Chaos, so the seed restarts and the counts and log start
    // empty.
    chaos_.emplace(settings);
}

void Emulator::stopChaos() {
    std::lock_guard<std::mutex> hold(mutex_);
    chaos_.reset();
}

ChaosCounts Emulator::chaosCounts() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return chaos_ ? chaos_->counts() : ChaosCounts{};
}

std::vector<ChaosInjection> Emulator::takeChaosLog() {
    std::lock_guard<std::mutex> hold(mutex_);
    return chaos_ ? chaos_->takeLog() : std::vector<ChaosInjection>{};
}

std::vector<Bytes> Emulator::requests() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return requests_.latest();
}

LineTraffic Emulator::traffic() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return traffic_;
}

void Emulator::clearRequests() {
    std::lock_guard<std::mutex> hold(mutex_);
    requests_.clear();
    traffic_ = {};
}

void Emulator::configure(const std::function<void(RegisterCore &)> &change) {
    std::lock_guard<std::mutex> hold(mutex_);
    // change runs with mutex_ held, and std::mutex is not recursive: calling a locking Emulator
    // method from inside it deadlocks.
    change(core_);
}

} // namespace emu
