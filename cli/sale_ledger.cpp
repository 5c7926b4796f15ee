// SPDX-License-Identifier: MIT
#include "sale_ledger.h"

#include <zelm_till.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

namespace zelm::cli {

std::optional<std::string> SaleLedger::stateOf(const std::string &id) const {
    std::ifstream in(path_);
    std::optional<std::string> state;
    for (std::string line; std::getline(in, line);) {
        // A line cut short by a crash is not a record.
        const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        if (record.is_object() && record.value("id", std::string()) == id && record.contains("state"))
            state = record["state"].get<std::string>();
    }
    return state;
}

bool SaleLedger::record(const std::string &id, const std::string &state) const {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Two runs of the tool on one register write whole lines in turn.
    flock(fd, LOCK_EX);
    const std::string line = nlohmann::json{{"id", id}, {"state", state}}.dump() + "\n";
    const bool written =
        ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && fdatasync(fd) == 0;
    ::close(fd);
    return written;
}

const char *ledgerState(int saleState) {
    switch (saleState) {
    case ZELM_SALE_CLOSED: return "closed";
    case ZELM_SALE_ANNULLED: return "annulled";
    case ZELM_SALE_NONE: return "none";
    }
    return "unknown";
}

} // namespace zelm::cli
