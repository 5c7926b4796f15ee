// SPDX-License-Identifier: MIT
#include "request_log.h"

namespace emu {

void RequestLog::add(const Bytes &request) {
    // A capacity of 0 keeps nothing, and a full log drops its oldest request first.
    if (capacity_ == 0) return;
    if (kept_.size() == capacity_) kept_.pop_front();
    kept_.push_back(request);
}

void RequestLog::clear() { kept_.clear(); }

} // namespace emu
