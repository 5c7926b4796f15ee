/* SPDX-License-Identifier: MIT */
// What a technician or a till asks about a register once: its firmware,
// serial number and registration, its shift, its cash, the enterprise name
// it prints, and its clock against this machine's.
#pragma once

#include <nlohmann/json.hpp>
#include <zelm_till.hpp>

#include <ctime>

namespace zelm::till_json {

// Read on the register's open line; a read that fails shows its status in
// place of its outputs.
nlohmann::json readRegisterInfo(zelm::Till &till);

// The register's clock (its date and time as the driver gives them: a
// two-digit year, no seconds) against `host`: how many seconds it is ahead
// (negative: behind).
long long clockAheadSeconds(const nlohmann::json &registerDateTime, std::time_t host);

} // namespace zelm::till_json
