/* SPDX-License-Identifier: MIT */
// The registration records of the fiscal memory: up to five, each ending in
// its own CRC. A scan reads them in order and stops at the first that fails
// its CRC; the sound ones before it are the register's registrations.
#pragma once

#include "Zelmcommands.h"
#include "Zelmregdll_helpers.h"

#include <cstdint>

namespace zelm {

inline constexpr std::uint16_t kRegistrations = 0xC000;
inline constexpr std::uint16_t kRegistrationStride = 0x100;
inline constexpr std::uint8_t kRegistrationSize = 36;
inline constexpr int kMaxRegistrations = 5;

inline std::uint16_t registrationAddress(int k) {
    return static_cast<std::uint16_t>(kRegistrations + kRegistrationStride * k);
}

// Reads the records in order, handing each sound one to `onSound`; `count`
// ends as the number of sound records. Returns a failed read's status.
template <class OnSound>
Status scanRegistrations(int &count, OnSound &&onSound) {
    for (count = 0; count < kMaxRegistrations; ++count) {
        std::uint8_t record[kRegistrationSize + 1];
        if (Status s = readRegisterBlock(registrationAddress(count), kRegistrationSize, record)) return s;
        if (!crcMatches(record, kRegistrationSize)) break;
        onSound(record);
    }
    return status::Ok;
}

} // namespace zelm
