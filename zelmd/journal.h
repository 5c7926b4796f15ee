/* SPDX-License-Identifier: MIT */
// The journal of sale requests, in SQLite: each request's idempotency key,
// its register, a hash and the canonical text of its body, every step the
// service took with it and its outcome. It is written before each step, so
// that after a crash the service knows which sales were in flight and
// settles them through the till library (register_worker.cpp).
#pragma once

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace zelmd {

// Where a sale request stands. Queued and Running are in flight; Unknown
// waits for the register to answer again; the others are final.
enum class SaleStage { Queued, Running, Unknown, Done, Refused };

const char *stageName(SaleStage stage);
// The time now, UTC, to the millisecond: "2026-12-13T09:00:41.123Z".
std::string utcNow();
bool isFinal(SaleStage stage);

struct SaleEntry {
    long long id = 0; // the sale's number; the till knows the sale as "zelmd-<id>"
    std::string key, registerName, bodyHash;
    nlohmann::json body;
    SaleStage stage = SaleStage::Queued;
    int httpStatus = 0;     // what the request is answered with once final
    nlohmann::json outcome; // the till's outcome and the sale's state
    std::string created, updated;

    std::string tillId() const { return "zelmd-" + std::to_string(id); }
};

struct Step {
    std::string at, step;
    nlohmann::json detail;
};

class Journal {
public:
    // Opens (creating) the file; throws std::runtime_error when it cannot.
    explicit Journal(const std::string &path);
    ~Journal();
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    enum class Admission { New, Repeat, Conflict };
    // Records a request under its key, unless the key is known: then says
    // whether the known request had the same register and body.
    Admission admit(const std::string &key, const std::string &registerName, const nlohmann::json &body,
                    SaleEntry &entry);

    void step(long long id, const std::string &step, const nlohmann::json &detail = nullptr);
    void setStage(long long id, SaleStage stage);
    void settle(long long id, SaleStage stage, int httpStatus, const nlohmann::json &outcome);

    // Drops a request that never began (still queued), so that its key
    // may be sent again; false when it had begun.
    bool forget(long long id);

    std::optional<SaleEntry> find(const std::string &key);
    std::optional<SaleEntry> find(long long id);
    std::vector<Step> steps(long long id);
    // This register's requests in flight, oldest first.
    std::vector<SaleEntry> inFlight(const std::string &registerName);
    // This register's latest requests, newest first.
    std::vector<SaleEntry> recent(const std::string &registerName, int count);

    // The hash recorded with a body: FNV-1a 64 of its canonical text.
    static std::string hash(const std::string &canonicalBody);

private:
    std::vector<SaleEntry> select(const char *sql, const std::string &text, long long number);
    void exec(const char *sql);

    std::mutex mutex_;
    sqlite3 *db_ = nullptr;
};

} // namespace zelmd
