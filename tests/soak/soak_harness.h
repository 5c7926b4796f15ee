/* SPDX-License-Identifier: MIT */
// The soak's bench: a fiscalised register in this process on a
// pseudo-terminal with chaos on its line, the driver connected to it
// through its public header, and every driver call made through call(),
// which times it, checks its status and the caller's buffers around it,
// and keeps the figures.
#pragma once

#include "chaos.h"
#include "emulator.h"
#include "money.h"
#include "pty_server.h"

#include <ZELMEGH.H>
#include <zelm_till.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace soak {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

struct Options {
    std::size_t calls = 3000;
    std::uint64_t seed = 1;
    double rate = 0.05;
    // Lines soaked at once, each by its own process with its own register
    // and seed (seed, seed + 1, ...), sharing the calls: the driver holds
    // one port per process, and a soak spends its time waiting on lines.
    int jobs = 4;
    bool pace = false;
    // The register's strict model of a receipt's runs of commands: during
    // a run it takes the run's next command, polls and repeats only.
    bool strictRuns = false;
    // Kill mode: this many deaths of the till's process (see kill.h).
    std::size_t kills = 0;
    // A short run under CTest: the line's own bound is reported, not
    // enforced, as a loaded machine may stretch any exchange.
    bool smoke = false;
};

// An output buffer of the size the header documents, with guard bytes
// either side that the driver must leave alone.
class Guarded {
public:
    static constexpr std::size_t kGuard = 32;
    static constexpr std::uint8_t kPattern = 0xA5;

    explicit Guarded(std::size_t size) : size_(size), storage_(kGuard + size + kGuard, kPattern) {}

    std::uint8_t *bytes() { return storage_.data() + kGuard; }
    const std::uint8_t *bytes() const { return storage_.data() + kGuard; }
    char *chars() { return reinterpret_cast<char *>(bytes()); }
    template <class T>
    T *as() {
        static_assert(std::is_trivially_copyable_v<T>);
        return reinterpret_cast<T *>(bytes());
    }
    std::size_t size() const { return size_; }
    // Fills the buffer itself (not the guards), as a caller's stale data.
    void fill(std::uint8_t value) { std::memset(bytes(), value, size_); }
    bool intact() const {
        for (std::size_t i = 0; i < kGuard; ++i)
            if (storage_[i] != kPattern || storage_[kGuard + size_ + i] != kPattern) return false;
        return true;
    }

private:
    std::size_t size_;
    std::vector<std::uint8_t> storage_;
};

// Guarded<T> for one out-parameter of type T.
template <class T>
struct Out {
    Guarded buffer{sizeof(T)};
    Out() { *get() = T{}; }
    T *get() { return buffer.as<T>(); }
    T &operator*() { return *get(); }
    T *operator->() { return get(); }
};

// What the soak reads of the register directly, off the line.
struct Snapshot {
    bool receiptOpen = false;
    std::uint16_t documentStatus = 0;
    std::uint32_t totalDocuments = 0, completed = 0, annulled = 0;
    std::uint32_t shiftCounter = 0, receiptNumber = 0, lastReport = 0;
    emu::Kopecks cash = 0;
    std::optional<emu::Cashier> cashier;
    std::string admin, authorization;
    bool shiftOpen() const { return receiptNumber != 0; }
};

// One driver call as it went.
struct CallRecord {
    std::string function;
    StatusCode status = 0;
    Clock::duration wall{};
    std::size_t requests = 0; // requests the register received during it
    std::size_t dropped = 0;  // of their answers, those chaos lost
    std::vector<emu::ChaosInjection> injections;
};

// The bounds a call is held to, in the order of tightness (see README).
struct Bounds {
    // From what the header documents: every exchange at most 20 attempts
    // and 20 repeat requests of (2 s write + 4 s read), every wait at most
    // 10 minutes and the poll that overran it.
    Clock::duration documented;
    // From the attempts seen: each request the register got cost at most
    // one write and one read, plus the attempt under way.
    Clock::duration attempts;
    // From this line: each answered exchange ends 16 ms after its last
    // byte, within a 60 ms pause and both frames' wire time; each dropped
    // one 4 s after its request.
    Clock::duration line;
};

struct Disagreement {
    std::uint64_t count = 0;
    // Whether chaos on the line explains it; one it does not is a fault
    // of the driver or of the soak.
    bool explained = false;
    std::string firstSeen; // the call and what was seen, the first time
    Disagreement &operator+=(const Disagreement &other);
};

// The till library's calls, as the soak made them: a call of the library
// makes many of the driver's, which are not checked one by one; the sale's
// outcome is, against the register.
struct TillCallFigures {
    std::uint64_t calls = 0;
    Clock::duration wall{};
    std::map<std::string, std::uint64_t> byFunction;
    std::array<std::uint64_t, 3> results{}; // by zelm_result
    CallRecord longest;
    Bounds longestBounds{};
    double worstLineRatio = 0;
    std::string worstLineCall;
    std::uint64_t overAttempts = 0, overLine = 0;
    TillCallFigures &operator+=(const TillCallFigures &other);
};

struct Figures {
    std::uint64_t calls = 0;
    std::size_t exchanges = 0, requestBytes = 0, answerBytes = 0;
    Clock::duration wall{};
    std::map<std::string, std::uint64_t> callsByFunction;
    std::array<std::uint64_t, 256> statuses{};
    std::map<std::string, std::uint64_t> undocumentedStatuses; // "function: code"
    std::map<std::string, std::uint64_t> overwrittenGuards;    // by function
    CallRecord longest;
    Bounds longestBounds{};
    double worstLineRatio = 0; // the highest wall / line bound
    std::string worstLineCall;
    std::uint64_t overDocumented = 0, overAttempts = 0, overLine = 0;
    std::map<std::string, Disagreement> disagreements;
    emu::ChaosCounts chaos{};
    TillCallFigures till;
    std::uint64_t disagreementCount() const;
    std::uint64_t unexplainedCount() const;
    Figures &operator+=(const Figures &other);
};

class Harness {
public:
    explicit Harness(const Options &options);
    ~Harness();

    Harness(const Harness &) = delete;
    Harness &operator=(const Harness &) = delete;

    static constexpr unsigned char kPort = 9;

    // Makes one driver call: `body` calls the driver and returns its
    // status; `guards` are the call's output buffers.
    StatusCode call(const char *function, const std::function<StatusCode()> &body,
                    std::initializer_list<const Guarded *> guards = {});
    const CallRecord &last() const { return last_; }

    // Makes one call of the till library, timed and watched for a hang as
    // a driver call is; its exchanges count with the driver's.
    zelm::Outcome tillCall(const char *function, const std::function<zelm::Outcome()> &body);
    const CallRecord &lastTillCall() const { return lastTill_; }
    // The device the register's line is on, for another process to open.
    const std::string &linePath() const { return server_->slavePath(); }

    Snapshot snapshot();
    // Runs `look` on the register, the line held still.
    void inspect(const std::function<void(emu::RegisterCore &)> &look) { emulator_.configure(look); }
    // The lines printed since the last take, in UTF-8.
    std::vector<std::string> takeTape();

    // Records a disagreement between the driver's report and the register.
    void disagree(const std::string &what, const std::string &detail, bool explained);

    bool knownStatus(StatusCode status) const { return known_[status]; }
    const Options &options() const { return options_; }
    Figures &figures() { return figures_; }
    emu::ChaosCounts chaosCounts() const { return emulator_.chaosCounts(); }

private:
    void watch();
    Bounds boundsOf(const char *function, const CallRecord &record) const;
    // Runs `body` with the watchdog on it and the line's traffic counted.
    CallRecord measure(const char *function, const std::function<void()> &body);

    Options options_;
    emu::Emulator emulator_;
    std::optional<emu::PtyServer> server_;
    std::vector<std::string> tape_; // filled on the server's thread, under the emulator's lock
    std::array<bool, 256> known_{};
    Figures figures_;
    CallRecord last_;
    CallRecord lastTill_;

    // The watchdog's view of the call under way.
    std::atomic<bool> inCall_{false};
    std::atomic<std::int64_t> callStart_{0};
    std::atomic<const char *> callName_{""};
    std::atomic<bool> stop_{false};
    std::thread watchdog_;
};

} // namespace soak
