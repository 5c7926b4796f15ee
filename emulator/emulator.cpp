#include "emulator.h"

namespace emu {

Reply Emulator::respond(const Bytes &request) {
    std::lock_guard<std::mutex> hold(mutex_);
    requests_.push_back(request);
    const std::optional<Fault> fault = faults_.next();
    if (!fault) return {{core_.handle(request)}};
    const Bytes frame = fault->executes() ? core_.handle(request) : answerFrame(static_cast<std::uint8_t>(fault->count));
    return fault->shape(frame);
}

void Emulator::inject(const Fault &fault, int answers) {
    std::lock_guard<std::mutex> hold(mutex_);
    faults_.add(fault, answers);
}

std::vector<Bytes> Emulator::requests() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return requests_;
}

void Emulator::clearRequests() {
    std::lock_guard<std::mutex> hold(mutex_);
    requests_.clear();
}

void Emulator::configure(const std::function<void(RegisterCore &)> &change) {
    std::lock_guard<std::mutex> hold(mutex_);
    change(core_);
}

} // namespace emu
