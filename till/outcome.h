// How every call of the till ends: done, refused (nothing left on the
// register), or unknown (the register could not be reached to find out).
#pragma once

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

// Status codes the till itself gives, in the driver's numbering.
namespace code {
inline constexpr Status Ok = 0;
inline constexpr Status ShortAnswer = 126;
inline constexpr Status AnswerCrcError = 127;
inline constexpr Status RequestCrcError = 128;
inline constexpr Status PaymentMismatch = 131;
inline constexpr Status InvalidCharacter = 137;
inline constexpr Status ForbiddenCommand = 148;
inline constexpr Status NotConnected = 201;
inline constexpr Status BadParameter = 243;
inline constexpr Status BadTextLength = 244;
inline constexpr Status MissingText = 245;
inline constexpr Status LinkDead = 250;
} // namespace code

// A failure of the line rather than an answer of the register: the request
// may or may not have been carried out.
inline bool isLineFailure(Status s) {
    return s == code::LinkDead || s == code::ShortAnswer || s == code::AnswerCrcError || s == code::RequestCrcError;
}

// Codes the driver gives from its argument checks, before it sends
// anything: the register cannot have acted.
inline bool sentNothing(Status s) {
    return s == code::BadParameter || s == code::BadTextLength || s == code::MissingText || s == code::NotConnected;
}

} // namespace zelm::till
