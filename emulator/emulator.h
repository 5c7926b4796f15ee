/* SPDX-License-Identifier: MIT */
// The register as a line peer sees it: the core, the faults planned for its
// answers, chaos on the line if asked for, and a log of the requests it
// received. Safe to drive from a server thread while a test sets it up from
// another.
#pragma once

#include "chaos.h"
#include "faults.h"
#include "register_core.h"
#include "request_log.h"
#include "responder.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>

namespace emu {

// What went over the line since the request log was last cleared.
struct LineTraffic {
    std::size_t requests = 0;
    std::size_t requestBytes = 0;
    // Bytes of the answers as they went out, damaged or cut short; a
    // dropped answer adds nothing.
    std::size_t answerBytes = 0;
};

class Emulator final : public Responder {
public:
    // The reply to one request frame as it goes on the line.
    Reply respond(const Bytes &request) override;

    // Planned faults strike first; chaos disturbs only answers no planned
    // fault is left for.
    void inject(const Fault &fault, int answers = 1);
    // Starts chaos afresh (counts and log too), replacing any before.
    void setChaos(const ChaosSettings &settings);
    void stopChaos();
    // All 0 while chaos never ran.
    ChaosCounts chaosCounts() const;
    // The injections since the log was last taken.
    std::vector<ChaosInjection> takeChaosLog();

    // The requests received since the log was last cleared, in order: all
    // of them up to RequestLog::kKept, then the latest that many. The
    // traffic counts every one.
    std::vector<Bytes> requests() const;
    LineTraffic traffic() const;
    void clearRequests();
    // Runs `change` on the register with the line held still.
    void configure(const std::function<void(RegisterCore &)> &change);

private:
    Reply answer(const Bytes &request);

    mutable std::mutex mutex_;
    RegisterCore core_;
    FaultPlan faults_;
    std::optional<Chaos> chaos_;
    RequestLog requests_;
    LineTraffic traffic_;
};

} // namespace emu
