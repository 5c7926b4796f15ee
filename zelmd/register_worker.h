/* SPDX-License-Identifier: MIT */
// One register's worker: a thread that owns the register's line (through
// its line host, line_client.h) and a queue of requests, carried out one
// after another. Between requests it keeps the register's status fresh, so
// that a status request is answered from memory at once, even while a
// receipt prints. It opens the line again when it fails (an adapter
// plugged back in, an emulator restarted) and, once the register answers,
// settles every sale the journal has in flight before anything else.
#pragma once

#include "config.h"
#include "journal.h"
#include "line_client.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zelmd {

// A request for the register other than a sale: what the line host is
// sent, and its reply once carried out.
struct Job {
    enum class State { Waiting, Running, Finished, Cancelled };
    std::string what;       // for the status: "x report", "call getCash"
    nlohmann::json request; // the line host's request
    long long saleId = 0;   // a sale: its journal number (request unused)
    std::string adminPassword;

    State state = State::Waiting;
    nlohmann::json reply; // when Finished; null when the host was lost
};
using JobPtr = std::shared_ptr<Job>;

class RegisterWorker {
public:
    RegisterWorker(const RegisterConfig &reg, const Config &config, Journal &journal, std::string program);
    ~RegisterWorker();

    const std::string &name() const { return reg_.name; }

    // Settles what the journal left in flight, then serves requests.
    void start();
    // Finishes the request under way; those waiting are cancelled.
    void stop();

    enum class Submitted { Queued, Full, Offline, Stopping };
    // Queues a request; Offline while the line is not open and
    // `evenOffline` is false.
    Submitted submit(const JobPtr &job, bool evenOffline = false);

    // Waits until the job is finished, or until `timeout`; a job not yet
    // begun by then is cancelled. Whether it finished.
    bool wait(const JobPtr &job, std::chrono::seconds timeout);
    // Waits until the journal's sale `id` is final, or until `timeout`.
    bool waitForSale(long long id, std::chrono::seconds timeout);

    // The status kept by the worker, with the queue's length.
    nlohmann::json status() const;
    bool online() const;
    // Whether the thread goes round its loop, or is inside a request still
    // within its deadline (for the service's watchdog).
    bool healthy() const;

private:
    void run();
    bool ensureOpen();
    void closeLine(const nlohmann::json &why);
    bool refreshStatus();
    bool settleInFlight();
    void settleFromRegister(const SaleEntry &entry);
    void sell(const SaleEntry &entry, const std::string &adminPassword);
    void settleOutcome(const SaleEntry &entry, const nlohmann::json &reply);
    void runJob(Job &job);
    std::optional<nlohmann::json> ask(const nlohmann::json &request, int seconds);
    JobPtr next();
    void finish(const JobPtr &job, nlohmann::json reply);
    void setBusy(const std::string &what);
    void noteError(const nlohmann::json &outcome);
    void noteSale(const nlohmann::json &reply);
    bool hasUnsettled();

    const RegisterConfig reg_;
    const Config &config_;
    Journal &journal_;
    LineClient host_;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;     // the worker: a request, or stop
    std::condition_variable finished_; // the waiters: a job or sale ended
    std::deque<JobPtr> queue_;
    bool stopping_ = false;

    // The status, under mutex_.
    bool open_ = false;
    std::string busyWith_;
    nlohmann::json registerStatus_ = nullptr, sale_ = nullptr, lastError_ = nullptr;
    std::string updated_, onlineSince_;

    std::atomic<long long> heartbeat_{0}, deadline_{0}; // steady-clock seconds
    std::chrono::steady_clock::time_point nextOpen_{}, nextPoll_{};
    std::chrono::milliseconds openDelay_{250};
};

// The HTTP status a sale's final outcome is answered with: 200 done, 400
// for input the library refused before sending anything, 422 for what the
// register refused.
int saleHttpStatus(const nlohmann::json &outcome);

} // namespace zelmd
