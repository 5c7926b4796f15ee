/* SPDX-License-Identifier: MIT */
// How every call of the till ends: done, refused (nothing left on the
// register), or unknown (the register could not be reached to find out).
#pragma once

#include <ZELMEGH.H>

#include <cstdint>
#include <string>

namespace zelm::till {

using Status = std::uint8_t;

enum class Result { Done = 0, Refused = 1, Unknown = 2 };

struct Outcome {
    Result result = Result::Done;
    Status code = 0;
    std::string field;   // the input at fault
    std::string detail;  // what went wrong, in a sentence
    std::string pending; // for Unknown: the step whose effect is not known

    bool done() const { return result == Result::Done; }
};

inline Outcome done() { return {}; }

inline Outcome refused(Status code, std::string field = {}, std::string detail = {}) {
    return {Result::Refused, code, std::move(field), std::move(detail), {}};
}

inline Outcome unknown(Status code, std::string pending) {
    return {Result::Unknown, code, {}, "the register did not answer", std::move(pending)};
}

// A failure of the line rather than an answer of the register: the request
// may or may not have been carried out.
inline bool isLineFailure(Status s) {
    return s == ZELM_STATUS_LINK_DEAD || s == ZELM_STATUS_SHORT_ANSWER || s == ZELM_STATUS_ANSWER_CRC_ERROR ||
           s == ZELM_STATUS_REQUEST_CRC_ERROR;
}

// Codes the driver gives from its argument checks, before it sends
// anything: the register cannot have acted.
inline bool sentNothing(Status s) {
    return s == ZELM_STATUS_BAD_PARAMETER || s == ZELM_STATUS_BAD_TEXT_LENGTH || s == ZELM_STATUS_MISSING_TEXT ||
           s == ZELM_STATUS_NOT_CONNECTED;
}

} // namespace zelm::till
