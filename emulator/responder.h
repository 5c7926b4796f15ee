/* SPDX-License-Identifier: MIT */
// What answers the requests that arrive on the line: the register's model,
// or a replay of a recorded trace.
#pragma once

#include "faults.h"

namespace emu {

class Responder {
public:
    virtual ~Responder() = default;
    // The reply to one request frame as it goes on the line.
    virtual Reply respond(const Bytes &request) = 0;
};

} // namespace emu
