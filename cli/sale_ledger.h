/* SPDX-License-Identifier: MIT */
// The tool's ledger of sales by id, beside the till's state file: the till
// library forgets a sale once it is settled, and a script that repeats
// `zelm sell --id X` after a lost answer or a crash must find out that X
// was sold, not sell it again.
//
// One JSON line per change, {"id": "...", "state": "begun"|"closed"|
// "annulled"|"none"|"refused"|"unknown"}, each flushed to the disk before
// the step it announces; the last line for an id counts.
#pragma once

#include <optional>
#include <string>

namespace zelm::cli {

class SaleLedger {
public:
    explicit SaleLedger(std::string path) : path_(std::move(path)) {}
    // The last state recorded for `id`, if any.
    std::optional<std::string> stateOf(const std::string &id) const;
    // Appends a state; false when it could not be written and flushed.
    bool record(const std::string &id, const std::string &state) const;

private:
    std::string path_;
};

// A settled sale's state as the ledger words it.
const char *ledgerState(int saleState);

} // namespace zelm::cli
