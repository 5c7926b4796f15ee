// SPDX-License-Identifier: MIT
#include "journal.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace zelmd {
namespace {

// The order matches SaleStage, since stageName and stageFrom index this array by the enum's value.
constexpr const char *kStages[] = {"queued", "running", "unknown", "done", "refused"};

// A stored name that is not in the list reads as Unknown rather than as a final stage.
SaleStage stageFrom(const std::string &name) {
    for (int i = 0; i < 5; ++i)
        if (name == kStages[i]) return static_cast<SaleStage>(i);
    return SaleStage::Unknown;
}

} // namespace

// Milliseconds: the steps of one sale follow each other closely.
std::string utcNow() {
    using namespace std::chrono;
    const auto t = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(t);
    // The milliseconds come from the same time point as the seconds, so the fraction belongs to
    // the printed second; a time ending in 123 ms since the epoch prints ".123".
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000;
    std::tm tm{};
    // gmtime_r writes into the local tm, so concurrent calls from the server's threads do not
    // share a buffer.
    gmtime_r(&seconds, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return text;
}

namespace {

std::string now() { return utcNow(); }

// One prepared statement, finalised however the scope is left.
class Statement {
public:
    // Compiles the SQL once; a compile error throws with SQLite's message, and the statement is
    // finalised when the scope ends.
    Statement(sqlite3 *db, const char *sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("journal: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement &bind(int i, const std::string &text) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary string may be bound
        // and dropped before the step.
        sqlite3_bind_text(stmt_, i, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &bind(int i, long long number) {
        sqlite3_bind_int64(stmt_, i, number);
        return *this;
    }
    // True for each result row and false once the statement is done; any other result code throws,
    // so a failed insert or update never passes silently.
    bool row() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) throw std::runtime_error(std::string("journal: ") + sqlite3_errmsg(db_));
        return false;
    }
    std::string text(int column) {
        const auto *p = sqlite3_column_text(stmt_, column);
        // A NULL column reads as the empty string.
        return p ? reinterpret_cast<const char *>(p) : "";
    }
    long long number(int column) { return sqlite3_column_int64(stmt_, column); }

private:
    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
};

// key is UNIQUE, which admit relies on to detect a repeated request; outcome and detail default to
// the JSON text null.
constexpr const char *kSchema = R"sql(
CREATE TABLE IF NOT EXISTS sales (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    key TEXT NOT NULL UNIQUE,
    register TEXT NOT NULL,
    body_hash TEXT NOT NULL,
    body TEXT NOT NULL,
    stage TEXT NOT NULL,
    http_status INTEGER NOT NULL DEFAULT 0,
    outcome TEXT NOT NULL DEFAULT 'null',
    created TEXT NOT NULL,
    updated TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS sales_by_register ON sales (register, stage);
CREATE TABLE IF NOT EXISTS steps (
    sale INTEGER NOT NULL REFERENCES sales (id),
    at TEXT NOT NULL,
    step TEXT NOT NULL,
    detail TEXT NOT NULL DEFAULT 'null'
);
CREATE INDEX IF NOT EXISTS steps_by_sale ON steps (sale);
)sql";

// Invalid UTF-8 is replaced rather than thrown over, so a step or an outcome can always be
// written.
std::string text(const nlohmann::json &j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// select reads these columns by index, 0 to 9, in this order.
constexpr const char *kColumns = "id, key, register, body_hash, body, stage, http_status, outcome, created, updated";

} // namespace

const char *stageName(SaleStage stage) { return kStages[static_cast<int>(stage)]; }
bool isFinal(SaleStage stage) { return stage == SaleStage::Done || stage == SaleStage::Refused; }

Journal::Journal(const std::string &path) {
    // FULLMUTEX makes SQLite serialise use of the one connection across threads; mutex_ also keeps
    // each multi-statement operation together.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // A null handle means SQLite could not even allocate one; otherwise the handle is closed
        // before throwing.
        const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open the journal " + path + ": " + why);
    }
    // A writer locked out by another connection retries for up to 5000 ms before its statement
    // fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    // Write-ahead logging with full syncs: a step recorded is on the disk
    // before the register is asked to take it, power cut or not.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    // The schema creates only what is missing, so reopening an existing journal keeps its sales.
    exec(kSchema);
}

Journal::~Journal() { sqlite3_close(db_); }

void Journal::exec(const char *sql) {
    char *error = nullptr;
    // SQLite allocates the error text, which is freed before the throw.
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("journal: " + why);
    }
}

std::string Journal::hash(const std::string &canonicalBody) {
    // Each byte is XORed in and then multiplied by the prime; the result is printed as 16
    // zero-padded lowercase hex digits.
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : canonicalBody) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// A non-empty text binds to ?1 and a non-zero number to the next placeholder, so find(id) binds
// its id to ?1 and recent binds its count to ?2. Callers hold mutex_.
std::vector<SaleEntry> Journal::select(const char *sql, const std::string &text, long long number) {
    Statement s(db_, sql);
    if (!text.empty()) s.bind(1, text);
    if (number) s.bind(text.empty() ? 1 : 2, number);
    std::vector<SaleEntry> entries;
    while (s.row()) {
        SaleEntry e;
        e.id = s.number(0);
        e.key = s.text(1);
        e.registerName = s.text(2);
        e.bodyHash = s.text(3);
        // This parse does not throw: stored text that is not JSON becomes a discarded value.
        e.body = nlohmann::json::parse(s.text(4), nullptr, false);
        e.stage = stageFrom(s.text(5));
        e.httpStatus = static_cast<int>(s.number(6));
        e.outcome = nlohmann::json::parse(s.text(7), nullptr, false);
        e.created = s.text(8);
        e.updated = s.text(9);
        entries.push_back(std::move(e));
    }
    return entries;
}

Journal::Admission Journal::admit(const std::string &key, const std::string &registerName, const nlohmann::json &body,
                                  SaleEntry &entry) {
    // The lock keeps the insert, the lookup and the received step together against this process's
    // other callers.
    std::lock_guard lock(mutex_);
    // The stored body is later compared by its dump; nlohmann's objects keep their keys sorted, so
    // bodies with the same members in any order dump alike.
    const std::string canonical = body.dump();
    const std::string at = now();
    Statement insert(db_, "INSERT OR IGNORE INTO sales (key, register, body_hash, body, stage, created, updated) "
                          "VALUES (?1, ?2, ?3, ?4, 'queued', ?5, ?5)");
    insert.bind(1, key).bind(2, registerName).bind(3, hash(canonical)).bind(4, canonical).bind(5, at);
    // OR IGNORE makes a duplicate key change nothing, so sqlite3_changes tells a new request (1)
    // from a known one (0).
    insert.row();
    const bool inserted = sqlite3_changes(db_) == 1;
    const auto found = select((std::string("SELECT ") + kColumns + " FROM sales WHERE key = ?1").c_str(), key, 0);
    if (found.empty()) throw std::runtime_error("journal: a sale just recorded is missing");
    entry = found.front();
    // Only a new request gets its received step, stamped with the same time as its creation.
    if (inserted) {
        Statement s(db_, "INSERT INTO steps (sale, at, step) VALUES (?1, ?2, 'received')");
        s.bind(1, entry.id).bind(2, at).row();
        return Admission::New;
    }
    // A known key with the same register and body is a Repeat, and any difference in either is a
    // Conflict; entry is the stored sale in every case.
    return entry.registerName == registerName && entry.body.dump() == canonical ? Admission::Repeat
                                                                                : Admission::Conflict;
}

void Journal::step(long long id, const std::string &step, const nlohmann::json &detail) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT INTO steps (sale, at, step, detail) VALUES (?1, ?2, ?3, ?4)");
    s.bind(1, id).bind(2, now()).bind(3, step).bind(4, text(detail)).row();
}

// Changes only the stage and the updated time; the HTTP status and the outcome stay as they were.
void Journal::setStage(long long id, SaleStage stage) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "UPDATE sales SET stage = ?1, updated = ?2 WHERE id = ?3");
    s.bind(1, std::string(stageName(stage))).bind(2, now()).bind(3, id).row();
}

void Journal::settle(long long id, SaleStage stage, int httpStatus, const nlohmann::json &outcome) {
    std::lock_guard lock(mutex_);
    // BEGIN IMMEDIATE takes the write lock at once, so the sale's final state and its step are
    // written together or not at all; an error rolls back and rethrows.
    exec("BEGIN IMMEDIATE");
    try {
        const std::string at = now();
        Statement s(db_, "UPDATE sales SET stage = ?1, http_status = ?2, outcome = ?3, updated = ?4 WHERE id = ?5");
        s.bind(1, std::string(stageName(stage))).bind(2, httpStatus).bind(3, text(outcome)).bind(4, at).bind(5, id);
        s.row();
        Statement t(db_, "INSERT INTO steps (sale, at, step, detail) VALUES (?1, ?2, ?3, ?4)");
        t.bind(1, id).bind(2, at).bind(3, std::string(stageName(stage))).bind(4, text(outcome)).row();
        exec("COMMIT");
    } catch (...) {
        exec("ROLLBACK");
        throw;
    }
}

bool Journal::forget(long long id) {
    std::lock_guard lock(mutex_);
    exec("BEGIN IMMEDIATE");
    try {
        // For a sale that has begun, nothing is deleted and false is returned; its steps are
        // deleted only when the sale row was.
        Statement s(db_, "DELETE FROM sales WHERE id = ?1 AND stage = 'queued'");
        s.bind(1, id).row();
        const bool forgotten = sqlite3_changes(db_) == 1;
        if (forgotten) {
            Statement t(db_, "DELETE FROM steps WHERE sale = ?1");
            t.bind(1, id).row();
        }
        exec("COMMIT");
        return forgotten;
    } catch (...) {
        exec("ROLLBACK");
        throw;
    }
}

std::optional<SaleEntry> Journal::find(const std::string &key) {
    std::lock_guard lock(mutex_);
    auto found = select((std::string("SELECT ") + kColumns + " FROM sales WHERE key = ?1").c_str(), key, 0);
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::optional<SaleEntry> Journal::find(long long id) {
    std::lock_guard lock(mutex_);
    auto found = select((std::string("SELECT ") + kColumns + " FROM sales WHERE id = ?1").c_str(), "", id);
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::vector<Step> Journal::steps(long long id) {
    std::lock_guard lock(mutex_);
    // rowid follows insertion order, so the steps come back in the order they were taken.
    Statement s(db_, "SELECT at, step, detail FROM steps WHERE sale = ?1 ORDER BY rowid");
    s.bind(1, id);
    std::vector<Step> steps;
    while (s.row()) steps.push_back({s.text(0), s.text(1), nlohmann::json::parse(s.text(2), nullptr, false)});
    return steps;
}

std::vector<SaleEntry> Journal::inFlight(const std::string &registerName) {
    // Unknown counts as in flight here, alongside queued and running.
    std::lock_guard lock(mutex_);
    return select((std::string("SELECT ") + kColumns +
                   " FROM sales WHERE register = ?1 AND stage IN ('queued', 'running', 'unknown') ORDER BY id")
                      .c_str(),
                  registerName, 0);
}

std::vector<SaleEntry> Journal::recent(const std::string &registerName, int count) {
    std::lock_guard lock(mutex_);
    return select(
        (std::string("SELECT ") + kColumns + " FROM sales WHERE register = ?1 ORDER BY id DESC LIMIT ?2").c_str(),
        registerName, count);
}

} // namespace zelmd
