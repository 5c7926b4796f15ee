/* SPDX-License-Identifier: MIT */
// What every exported function does around its body: one call at a time in
// the whole process, and nothing thrown ever crosses into the caller.
#pragma once

#include "status_codes.h"

#include <mutex>

namespace zelm {

// Recursive, so that a function that calls other exports on its way does
// not wait for itself.
inline std::recursive_mutex &apiLock() {
    static std::recursive_mutex lock;
    return lock;
}

template <class Body>
Status atBoundary(Body &&body) noexcept {
    try {
        std::lock_guard<std::recursive_mutex> serialised(apiLock());
        return body();
    } catch (...) {
        return status::Unknown;
    }
}

} // namespace zelm
