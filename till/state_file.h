/* SPDX-License-Identifier: MIT */
// The state file: the sale under way, written before each of its steps, so
// that the next till process can settle a sale the last one left. Each
// record is appended as one line and the last whole line counts: a write
// cut short by a crash leaves the record before it. The file is emptied
// once the sale is settled.
#pragma once

#include "sale_record.h"

#include <optional>
#include <string>

namespace zelm::till {

class StateFile {
public:
    StateFile() = default;
    ~StateFile();
    StateFile(const StateFile &) = delete;
    StateFile &operator=(const StateFile &) = delete;

    // Opens (creating) the file; false when it cannot be.
    bool open(const std::string &path, bool sync);
    bool isOpen() const { return fd_ >= 0; }

    // The last whole record, if any.
    std::optional<SaleRecord> read() const;
    // Appends the record; false when it could not be written whole.
    bool write(const SaleRecord &record);
    // The sale is settled: nothing to resume.
    bool clear();

private:
    int fd_ = -1;
    bool sync_ = false;
};

} // namespace zelm::till
