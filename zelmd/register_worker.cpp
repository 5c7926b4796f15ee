// SPDX-License-Identifier: MIT
#include "register_worker.h"

#include "outcome_json.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace zelmd {

using namespace zelm::till_json;

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Seconds on the steady clock, stored in the atomic heartbeat and deadline; only differences
// between them mean anything.
long long seconds(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Requests that touch the register wait no longer than this for the line
// host; the driver's own time-outs end any exchange well before.
constexpr int kRequestSeconds = 900;
// Between requests the register's status is asked for about once a second; kMaxOpenDelay caps the
// back-off between attempts to open the line.
constexpr auto kPollInterval = std::chrono::milliseconds(1000);
constexpr auto kMaxOpenDelay = std::chrono::milliseconds(5000);

json hostLost() {
    // Built as a refusal and then marked unknown, so callers treat a lost host as an outcome of
    // unknown effect (runJob in the routes answers it with 504).
    json o = refusal(250, "the line host stopped answering; the line is opened again");
    o["result"] = "unknown";
    return o;
}

// Input the till library refuses before sending anything names its field.
bool refusedInput(const json &outcome) {
    // Both conditions are needed: a listed code without a "field" counts as the register's
    // refusal.
    static const int kInputCodes[] = {137, 243, 244, 245};
    const int code = outcome.value("code", 0);
    return outcome.contains("field") &&
           std::find(std::begin(kInputCodes), std::end(kInputCodes), code) != std::end(kInputCodes);
}

} // namespace

// For example {"result":"refused","code":243,"field":"sale"} gives 400, a refused 148 gives 422,
// and "unknown" or a missing result gives 202.
int saleHttpStatus(const json &outcome) {
    const std::string result = outcome.value("result", "");
    if (result == "done") return 200;
    if (result == "refused") return refusedInput(outcome) ? 400 : 422;
    return 202;
}

RegisterWorker::RegisterWorker(const RegisterConfig &reg, const Config &config, Journal &journal, std::string program)
    : reg_(reg), config_(config), journal_(journal), host_(std::move(program)) {}

RegisterWorker::~RegisterWorker() { stop(); }

void RegisterWorker::start() {
    // Requests that were still waiting when the service stopped never
    // reached the register: their keys may be sent again.
    for (const SaleEntry &e : journal_.inFlight(reg_.name))
        if (e.stage == SaleStage::Queued) journal_.forget(e.id);
    // Set before the thread starts so healthy() is true from the first moment.
    heartbeat_ = seconds(Clock::now());
    thread_ = std::thread([this] { run(); });
}

void RegisterWorker::stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so next()'s wait predicate cannot miss it between its check and its
        // sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    // The thread is joined before the host stops, so no ask is still in progress; the destructor's
    // second call finds the thread no longer joinable.
    if (thread_.joinable()) thread_.join();
    host_.stop();
}

RegisterWorker::Submitted RegisterWorker::submit(const JobPtr &job, bool evenOffline) {
    {
        std::lock_guard lock(mutex_);
        // Checked in this order: stopping, then offline, then a queue at config_.limits.queue.
        if (stopping_) return Submitted::Stopping;
        if (!open_ && !evenOffline) return Submitted::Offline;
        if (queue_.size() >= config_.limits.queue) return Submitted::Full;
        queue_.push_back(job);
    }
    wake_.notify_all();
    return Submitted::Queued;
}

bool RegisterWorker::wait(const JobPtr &job, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    const auto ended = [&] { return job->state == Job::State::Finished || job->state == Job::State::Cancelled; };
    finished_.wait_for(lock, timeout, ended);
    // After the timeout there are three cases: cancelled at stop; still waiting, when it is taken
    // out of the queue so the worker never runs it; or begun, waited for without limit.
    if (job->state == Job::State::Cancelled) return false;
    if (job->state == Job::State::Waiting) {
        queue_.erase(std::remove(queue_.begin(), queue_.end(), job), queue_.end());
        job->state = Job::State::Cancelled;
        return false;
    }
    // Begun: it ends within the driver's time-outs, and its effect must be
    // told.
    finished_.wait(lock, [&] { return job->state == Job::State::Finished; });
    return true;
}

bool RegisterWorker::waitForSale(long long id, std::chrono::seconds timeout) {
    const auto settled = [&] {
        const auto entry = journal_.find(id);
        // A sale no longer in the journal, such as one forgotten, counts as settled.
        return !entry || isFinal(entry->stage);
    };
    std::unique_lock lock(mutex_);
    // Woken by settleOutcome's notification; the journal is read under the worker's mutex as the
    // predicate.
    return finished_.wait_for(lock, timeout, settled);
}

bool RegisterWorker::online() const {
    std::lock_guard lock(mutex_);
    return open_;
}

bool RegisterWorker::healthy() const {
    const long long now = seconds(Clock::now());
    // For example, ask with a limit of 900 at second 1000 sets the deadline to 1930, so the worker
    // stays healthy until then even though its heartbeat stops.
    return now - heartbeat_ < 120 || now < deadline_;
}

json RegisterWorker::status() const {
    std::lock_guard lock(mutex_);
    const char *state = !open_ ? "offline" : busyWith_.empty() ? "idle" : "busy";
    return {{"name", reg_.name},
            {"line", reg_.device.empty() ? "port " + std::to_string(reg_.port) : reg_.device},
            {"online", open_},
            {"state", state},
            {"busy_with", busyWith_},
            {"queue", queue_.size()},
            {"register", registerStatus_},
            {"sale", sale_},
            {"last_error", lastError_},
            {"online_since", onlineSince_},
            {"updated", updated_}};
}

void RegisterWorker::setBusy(const std::string &what) {
    std::lock_guard lock(mutex_);
    busyWith_ = what;
}

void RegisterWorker::noteError(const json &outcome) {
    std::lock_guard lock(mutex_);
    lastError_ = outcome;
    lastError_["at"] = utcNow();
}

void RegisterWorker::noteSale(const json &reply) {
    if (!reply.contains("sale")) return;
    std::lock_guard lock(mutex_);
    sale_ = reply["sale"];
}

std::optional<json> RegisterWorker::ask(const json &request, int limit) {
    // The line host's limit plus 30 seconds of slack; cleared to 0 once the reply or its loss is
    // in.
    deadline_ = seconds(Clock::now()) + limit + 30;
    auto reply = host_.request(request, limit);
    deadline_ = 0;
    heartbeat_ = seconds(Clock::now());
    // A lost host takes the line offline, so the next pass of run opens it again before anything
    // else.
    if (!reply) {
        noteError(hostLost());
        std::lock_guard lock(mutex_);
        open_ = false;
        return std::nullopt;
    }
    // Every outcome other than done becomes the last error; a reply's sale is kept for the status.
    if (reply->contains("outcome") && (*reply)["outcome"].value("result", "") != "done") noteError((*reply)["outcome"]);
    noteSale(*reply);
    return reply;
}

void RegisterWorker::closeLine(const json &why) {
    // The close is sent only to a host that is running.
    if (host_.running()) ask({{"op", "close"}}, 60);
    std::lock_guard lock(mutex_);
    open_ = false;
    lastError_ = why;
    lastError_["at"] = utcNow();
}

bool RegisterWorker::ensureOpen() {
    if (online()) return true;
    if (Clock::now() < nextOpen_) return false;
    const std::string stateFile = (std::filesystem::path(config_.stateDir) / (reg_.name + ".state")).string();
    const auto reply =
        ask({{"op", "open"}, {"device", reg_.device}, {"port", reg_.port}, {"state_file", stateFile}}, 120);
    if (!reply || (*reply)["outcome"].value("result", "") != "done") {
        // Back-off doubles after each failure: 250, 500, 1000, 2000, 4000, then 5000 ms from there
        // on.
        nextOpen_ = Clock::now() + openDelay_;
        openDelay_ = std::min(openDelay_ * 2, std::chrono::duration_cast<std::chrono::milliseconds>(kMaxOpenDelay));
        return false;
    }
    openDelay_ = std::chrono::milliseconds(250);
    // Online once its status is known, so that no one reads an online
    // register without one.
    if (!refreshStatus()) return false;
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        onlineSince_ = utcNow();
    }
    std::fprintf(stderr, "zelmd: %s: the register answers on %s\n", reg_.name.c_str(),
                 reg_.device.empty() ? ("port " + std::to_string(reg_.port)).c_str() : reg_.device.c_str());
    return true;
}

bool RegisterWorker::refreshStatus() {
    // Set before asking, so a failed poll also waits a full interval before the next one.
    nextPoll_ = Clock::now() + kPollInterval;
    const auto reply = ask({{"op", "status"}}, 60);
    if (!reply) return false;
    const json &outcome = (*reply)["outcome"];
    // Only an unknown result closes the line; a refused status still counts as refreshed.
    if (outcome.value("result", "") == "unknown") {
        closeLine(outcome);
        return false;
    }
    std::lock_guard lock(mutex_);
    if (reply->contains("status")) registerStatus_ = (*reply)["status"];
    updated_ = utcNow();
    return true;
}

bool RegisterWorker::hasUnsettled() {
    for (const SaleEntry &e : journal_.inFlight(reg_.name))
        if (e.stage != SaleStage::Queued) return true;
    return false;
}

// Running or Unknown sales: the register is asked what became of each.
bool RegisterWorker::settleInFlight() {
    for (const SaleEntry &e : journal_.inFlight(reg_.name)) {
        // Stops at the first sale that stays unfinished, so later sales wait; false makes run
        // pause for openDelay_ and try again.
        if (e.stage == SaleStage::Queued) continue;
        settleFromRegister(e);
        const auto after = journal_.find(e.id);
        if (after && !isFinal(after->stage)) return false;
    }
    return true;
}

void RegisterWorker::settleFromRegister(const SaleEntry &e) {
    setBusy("settling sale " + e.key);
    journal_.step(e.id, "settling");
    const auto reply = ask({{"op", "sale_info"}}, 60);
    if (!reply || !reply->contains("sale")) return;
    const json &sale = (*reply)["sale"];
    const std::string state = sale.value("state", "");
    if (sale.value("id", "") != e.tillId() || state == "none") {
        // The till library records a sale before its first step: without
        // its record nothing of it reached the register, and it is sold now.
        journal_.step(e.id, "not begun on the register", sale);
        // Sold again with no administrator's password, so a 148 refusal is not retried after a
        // log-in.
        sell(e, {});
        return;
    }
    // A closed receipt means the sale was done, and an annulled one is recorded as refused with
    // 148; any other state is resumed.
    if (state == "closed") {
        settleOutcome(
            e, {{"outcome", {{"result", "done"}, {"code", 0}, {"name", "OK"}, {"message", ""}}}, {"sale", sale}});
    } else if (state == "annulled") {
        settleOutcome(e,
                      {{"outcome", refusal(148, "the register's receipt of this sale was annulled")}, {"sale", sale}});
    } else {
        journal_.step(e.id, "resume", sale);
        // If the host is lost here the entry keeps its stage and ask has already taken the line
        // offline, so it is settled again later.
        if (const auto resumed = ask({{"op", "resume"}, {"choice", "continue"}}, kRequestSeconds))
            settleOutcome(e, *resumed);
    }
}

void RegisterWorker::sell(const SaleEntry &e, const std::string &adminPassword) {
    setBusy("sale " + e.key);
    // Running is recorded before the request is sent, so a crash leaves the entry for
    // settleFromRegister to settle.
    journal_.setStage(e.id, SaleStage::Running);
    journal_.step(e.id, "sent", {{"till_id", e.tillId()}});
    json request{{"op", "sell"}, {"id", e.tillId()}, {"sale", e.body}};
    if (!adminPassword.empty()) request["admin_password"] = adminPassword;
    const auto reply = ask(request, kRequestSeconds);
    if (!reply) {
        // With no reply the effect cannot be known: Unknown sends it to settleFromRegister once
        // the line is open again.
        journal_.setStage(e.id, SaleStage::Unknown);
        journal_.step(e.id, "line host lost");
        return;
    }
    if (reply->contains("login")) journal_.step(e.id, "login", (*reply)["login"]);
    settleOutcome(e, *reply);
}

void RegisterWorker::settleOutcome(const SaleEntry &e, const json &reply) {
    const json &outcome = reply["outcome"];
    const std::string result = outcome.value("result", "");
    json recorded{{"outcome", outcome}};
    if (reply.contains("sale")) recorded["sale"] = reply["sale"];
    if (result == "unknown") {
        journal_.setStage(e.id, SaleStage::Unknown);
        journal_.step(e.id, "unknown", recorded);
        // The line failed: it is opened again, and the sale settled first.
        std::lock_guard lock(mutex_);
        open_ = false;
    } else {
        // The final stage stores the HTTP status that later replies to the same key give back.
        journal_.settle(e.id, result == "done" ? SaleStage::Done : SaleStage::Refused, saleHttpStatus(outcome),
                        recorded);
    }
    // Wakes both wait() and waitForSale(), which share finished_.
    finished_.notify_all();
}

JobPtr RegisterWorker::next() {
    std::unique_lock lock(mutex_);
    // Sleeps until a job arrives, stop is asked, or nextPoll_ passes; nullptr tells run to
    // consider a status poll.
    wake_.wait_until(lock, nextPoll_, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_ || queue_.empty()) return nullptr;
    JobPtr job = queue_.front();
    queue_.pop_front();
    // Running is set under the lock, so a waiter whose time ends now knows it has begun and waits
    // for the end.
    job->state = Job::State::Running;
    busyWith_ = job->what;
    return job;
}

void RegisterWorker::finish(const JobPtr &job, json reply) {
    {
        std::lock_guard lock(mutex_);
        job->reply = std::move(reply);
        job->state = Job::State::Finished;
        busyWith_.clear();
    }
    finished_.notify_all();
}

void RegisterWorker::runJob(Job &job) {
    if (job.saleId) {
        // A sale is sold only while still Queued; otherwise the job ends with a null reply and
        // postSale reads the journal instead.
        if (const auto entry = journal_.find(job.saleId); entry && entry->stage == SaleStage::Queued)
            sell(*entry, job.adminPassword);
        return;
    }
    const auto reply = ask(job.request, kRequestSeconds);
    job.reply = reply ? *reply : json{{"outcome", hostLost()}};
    // An unknown outcome from any other request also takes the line offline.
    if (reply && reply->contains("outcome") && (*reply)["outcome"].value("result", "") == "unknown") {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
}

void RegisterWorker::run() {
    for (;;) {
        heartbeat_ = seconds(Clock::now());
        {
            std::unique_lock lock(mutex_);
            if (stopping_) break;
        }
        // No job is taken until the line is open and every sale in flight is final.
        if (!ensureOpen() || (hasUnsettled() && !settleInFlight())) {
            setBusy("");
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, openDelay_, [&] { return stopping_; });
            continue;
        }
        setBusy("");
        JobPtr job = next();
        if (!job) {
            // The status is polled only once the interval has passed, not on every stop-check
            // wake-up.
            if (Clock::now() >= nextPoll_) refreshStatus();
            continue;
        }
        runJob(*job);
        finish(job, job->reply);
        // The receipt's end shows in the status soon, but a sale sent right
        // after this one goes first.
        if (job->saleId) nextPoll_ = Clock::now() + std::chrono::milliseconds(200);
    }
    std::lock_guard lock(mutex_);
    // Jobs left at stop are cancelled and their waiters woken, so wait() returns false for them.
    for (const JobPtr &job : queue_) job->state = Job::State::Cancelled;
    queue_.clear();
    finished_.notify_all();
}

} // namespace zelmd
