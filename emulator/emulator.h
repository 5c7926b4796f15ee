// The register as a line peer sees it: the core, the faults planned for its
// answers, and a log of every request it received. Safe to drive from a
// server thread while a test sets it up from another.
#pragma once

#include "faults.h"
#include "register_core.h"

#include <functional>
#include <mutex>

namespace emu {

class Emulator {
public:
    // The reply to one request frame as it goes on the line.
    Reply respond(const Bytes &request);

    void inject(const Fault &fault, int answers = 1);
    // Every request received so far, in order.
    std::vector<Bytes> requests() const;
    void clearRequests();
    // Runs `change` on the register with the line held still.
    void configure(const std::function<void(RegisterCore &)> &change);

private:
    mutable std::mutex mutex_;
    RegisterCore core_;
    FaultPlan faults_;
    std::vector<Bytes> requests_;
};

} // namespace emu
