// What the exported functions share: the guards they open with and the
// status poll that the wait for an idle register is built on.
#pragma once

#include "Zelmregport.h"
#include "status_codes.h"

#include <cstdint>
#include <string_view>

namespace zelm {

// The outputs of the status poll (command 0x3F).
struct RegisterState {
    std::uint8_t cmd = 0;   // command still executing, 0 when idle
    std::uint8_t prn = 0;   // printer state, 0 when ready
    std::uint32_t flags = 0;
};

// One status poll; on a nonzero status the state stays all 0.
Status pollStatus(RegisterState &state);

// 243 when any of the pointers is null, else 0: the first guard of a
// function with required outputs.
template <class... Pointers>
Status requirePointers(const Pointers *...pointers) {
    return ((pointers != nullptr) && ...) ? status::Ok : status::BadParameter;
}

inline Status requireConnection() { return isConnected() ? status::Ok : status::NotConnected; }

// A caller's text; a null pointer is an empty text.
inline std::string_view textOf(const char *text) { return text ? std::string_view(text) : std::string_view(); }

} // namespace zelm
