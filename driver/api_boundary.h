/* SPDX-License-Identifier: MIT */
// What every exported function does around its body: one call at a time in
// the whole process, and nothing thrown ever crosses into the caller.
#pragma once

#include "fork_guard.h"
#include "status_codes.h"

#include <mutex>

namespace zelm {

// Not recursive: an exported function reaches the others' work through
// the driver's internal functions, never through another export, so it
// never takes the lock it holds.
inline std::mutex &apiLock() {
    static std::mutex lock;
    return lock;
}

template <class Body>
Status atBoundary(Body &&body) noexcept {
    try {
        guardAgainstForks();
        std::lock_guard<std::mutex> serialised(apiLock());
        return body();
    } catch (...) {
        return status::Unknown;
    }
}

} // namespace zelm
