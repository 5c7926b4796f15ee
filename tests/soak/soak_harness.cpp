// SPDX-License-Identifier: MIT
#include "soak_harness.h"

#include "memory_fields.h"
#include "memory_map.h"
#include "register_images.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace soak {
namespace {

using namespace std::chrono_literals;

// The line's time-outs, as the header and the port document them.
constexpr auto kWriteTimeout = 2000ms;
constexpr auto kReadTimeout = 4000ms;
constexpr auto kAttempt = kWriteTimeout + kReadTimeout;
constexpr int kAttemptsPerExchange = 20 + 20; // sends of the request, then repeat requests
// 40 attempts of 6 s each, so at most 240 s per exchange.
constexpr auto kExchange = kAttemptsPerExchange * kAttempt;
// 600 s plus one exchange of 240 s gives 840 s per wait, cast to the clock's own units so it adds
// to the other bounds.
constexpr auto kWaitLimit = std::chrono::duration_cast<Clock::duration>(10min) + kExchange;

// An answered exchange on this line: the request and an answer of at
// most 255 bytes on the wire, a split answer's longest pause, the 16 ms of
// silence that ends it, and room for a loaded machine's scheduling.
constexpr auto kAnsweredExchange = 22ms + 22ms + 60ms + 16ms + 30ms;
// A dropped answer costs the whole read time-out after the request's wire time, plus a margin:
// 4000 + 22 + 80 = 4102 ms.
constexpr auto kDroppedExchange = kReadTimeout + 22ms + 80ms;
// A fixed cost per call, whatever number of exchanges it makes.
constexpr auto kCallOverhead = 250ms;

// The most exchanges and waits each function makes when all goes well,
// read off its description in the header; an exchange may take many
// attempts, which the documented bound allows for.
struct Shape {
    int exchanges;
    int waits;
};
// A function not listed here is held to one exchange and one wait (see boundsOf). For example,
// ZELM_testFR allows 4111 exchanges and 4113 waits.
const std::map<std::string, Shape> kShapes = {
    {"ZELM_getErrorString", {0, 0}},
    {"ZELM_connect", {0, 0}},
    {"ZELM_disconnect", {0, 0}},
    {"ZELM_getAPIVersion", {0, 0}},
    {"ZELM_isAlive", {1, 0}},
    {"ZELM_getPrnStatus", {18, 0}},
    {"ZELM_requestLastAnswer", {1, 0}},
    {"ZELM_getROMVersion", {1, 1}},
    {"ZELM_getSerialNo", {1, 2}},
    // 9 counters, up to 4096 day totals, 5 registrations, the last report.
    {"ZELM_testFR", {9 + 4096 + 5 + 1, 9 + 4096 + 1 + 5 + 1 + 1}},
    {"ZELM_setDateTime", {1, 1}},
    {"ZELM_getDateTime", {1, 1}},
    {"ZELM_getCash", {1, 1}},
    {"ZELM_isSmenaOpen", {1, 1}},
    {"ZELM_getStartSmenaDate", {2, 2}},
    {"ZELM_getNumSmen", {2, 3}},
    {"ZELM_login", {2, 2}},
    {"ZELM_changeKass", {2, 2}},
    {"ZELM_setAvtPassword", {1, 1}},
    {"ZELM_changeAdmPassword", {1, 1}},
    {"ZELM_setOperation", {2, 2}},
    {"ZELM_getOperation", {1, 1}},
    {"ZELM_setTax", {2, 2}},
    {"ZELM_getTax", {1, 1}},
    {"ZELM_setFactoryName", {2, 2}},
    {"ZELM_getFactoryName", {1, 1}},
    {"ZELM_getRegData", {5 + 20, 5 + 20 + 1}},
    {"ZELM_getLastINN", {5, 5}},
    {"ZELM_isFisk", {1, 2}},
    {"ZELM_printChequeHeader", {5, 5}},
    {"ZELM_inputChequeBody", {5, 5}},
    {"ZELM_repeatWare", {1, 1}},
    {"ZELM_getResult", {1, 1}},
    {"ZELM_closeCheque", {6, 6}},
    {"ZELM_cancellation", {1, 1}},
    {"ZELM_getDocStatus", {1, 1}},
    {"ZELM_printText", {1, 1}},
    {"ZELM_printTextBuffer", {1, 0}},
    {"ZELM_cutCheque", {1, 0}},
    {"ZELM_printBarCode", {1, 1}},
    {"ZELM_blanking", {2, 2}},
    {"ZELM_actirovanie", {1, 1}},
    {"ZELM_eRepNumSmen", {1, 1}},
    {"ZELM_eRepDateSmen", {1, 1}},
    {"ZELM_eRepResultSmen", {1, 1}},
    {"ZELM_eRepResultAct", {1, 1}},
    {"ZELM_eRepDocKPK", {1, 1}},
    {"ZELM_eRepTape", {1, 1}},
    {"ZELM_doCommand", {1, 0}},
};

// Called on a crash: says in which call, with what is safe in a handler.
std::atomic<const char *> gCallName{"(none)"};
// The 1-based number of the call under way, counted over driver and till calls together; it is set
// in measure.
std::atomic<std::uint64_t> gCallNumber{0};

// Formats into a stack buffer and writes it with write(2) rather than through stdio. The default
// action is then restored and the signal raised again, so the process still dies by that same
// signal.
void sayCrash(int signal) {
    char text[160];
    const int n = std::snprintf(text, sizeof text, "\nzelm_soak: CRASH (signal %d) in call #%llu, %s\n", signal,
                                static_cast<unsigned long long>(gCallNumber.load()), gCallName.load());
    if (n > 0) (void)!::write(STDERR_FILENO, text, static_cast<std::size_t>(n));
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Raw tick count of the steady clock, held as int64 so that it fits in an atomic shared with the
// watchdog thread.
std::int64_t nowTicks() { return Clock::now().time_since_epoch().count(); }

} // namespace

// Every occurrence counts, explained by chaos or not.
std::uint64_t Figures::disagreementCount() const {
    std::uint64_t n = 0;
    for (const auto &[what, d] : disagreements) n += d.count;
    return n;
}

// Only disagreements never marked explained count here; printReport fails the run on any.
std::uint64_t Figures::unexplainedCount() const {
    std::uint64_t n = 0;
    for (const auto &[what, d] : disagreements)
        if (!d.explained) n += d.count;
    return n;
}

// Crash handlers go in first, so a fault while the bench is still being set up is also reported.
// The emulator is configured before the server exists, so the register answers its first request
// already fiscalised and with its tape sink in place.
Harness::Harness(const Options &options) : options_(options) {
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(s, sayCrash);

    emulator_.configure([this](emu::RegisterCore &core) {
        emu::makeFiscalised(core);
        core.setStrictRuns(options_.strictRuns);
        core.setTapeSink([this](const std::string &line) { tape_.push_back(line); });
    });
    // Pacing, when on, holds the line to the wire time of 115200 baud; when off, bytes pass at
    // once and only chaos and the time-outs cost time.
    server_.emplace(emulator_, options.pace ? emu::Pacing::Line115200 : emu::Pacing::Off);
    const std::string variable = "ZELM_COM" + std::to_string(kPort);
    // The variable's name is built from kPort ("ZELM_COM" followed by 9) and is overwritten if
    // already set, so the driver's port 9 resolves to this process's pseudo-terminal.
    setenv(variable.c_str(), server_->slavePath().c_str(), 1);

    // The status table as the driver hands it out: every code with a
    // message of its own, and 254, whose message every other code gets.
    auto message = [](unsigned char code) {
        // The buffer's length goes in as 256 by pointer; on a non-zero return the lambda yields an
        // empty string.
        char text[256];
        unsigned int length = sizeof text;
        return ZELM_getErrorString(text, &length, code) == 0 ? std::string(text) : std::string();
    };
    // Code 254's text marks a code the table has no message of its own for.
    const std::string unknown = message(254);
    // A code counts as known when its text differs from 254's. For example, a code that comes back
    // with 254's text is unknown, and 254 itself is known. When both lookups fail, the two texts
    // are empty and equal, so the code is unknown.
    for (int code = 0; code < 256; ++code)
        known_[code] = code == 254 || message(static_cast<unsigned char>(code)) != unknown;
    // The register's own status bytes, whether or not the table names them.
    for (std::uint8_t code :
         {emu::reply::Ok, emu::reply::DamagedRequest, emu::reply::PaymentShort, emu::reply::WrongPassword,
          emu::reply::WrongDateTime, emu::reply::NoSuchDocument, emu::reply::ForbiddenCommand, emu::reply::AddressError,
          emu::reply::NotFiscal, emu::reply::NoJournal, emu::reply::UnknownCommand})
        known_[code] = true;

    // Chaos starts only now, once the table of known codes has been built.
    emulator_.setChaos({.rate = options.rate, .seed = options.seed});
    // The watchdog starts last, once every member it reads exists.
    watchdog_ = std::thread([this] { watch(); });
}

// The watchdog is stopped before anything it reads goes away. The driver's port is closed while
// the pseudo-terminal still exists, and only then is the server torn down.
Harness::~Harness() {
    stop_ = true;
    if (watchdog_.joinable()) watchdog_.join();
    ZELM_disconnect();
    server_.reset();
}

// A call still running past the attempts it has made is hung: the driver
// has no wait that is not an attempt's write or read.
void Harness::watch() {
    // The watchdog polls every 100 ms. It allows each request the register has seen one whole
    // attempt, plus the attempt under way and 5 s of slack. For example, after 3 requests a call
    // is hung past 4 × 6 s + 5 s = 29 s.
    while (!stop_) {
        std::this_thread::sleep_for(100ms);
        if (!inCall_) continue;
        const auto elapsed = Clock::duration(nowTicks() - callStart_.load());
        const std::size_t requests = emulator_.traffic().requests;
        // inCall_ is tested again because the call may have ended since the first test.
        if (inCall_ && elapsed > static_cast<long>(requests + 1) * kAttempt + 5s) {
            std::fprintf(stderr, "\nzelm_soak: HANG: %s has run %.1f s after %zu requests\n", callName_.load(),
                         Millis(elapsed).count() / 1000.0, requests);
            std::fflush(stderr);
            // _Exit ends the process at once with status 3, running no destructors and no exit
            // handlers, so a hung driver call cannot block it.
            std::_Exit(3);
        }
    }
}

Bounds Harness::boundsOf(const char *function, const CallRecord &record) const {
    Bounds b{};
    const auto shape = kShapes.find(function);
    const Shape s = shape == kShapes.end() ? Shape{1, 1} : shape->second;
    // For example, ZELM_getCash ({1, 1}) is allowed 240 s + 840 s + 1 s = 1081 s.
    b.documented = s.exchanges * kExchange + s.waits * kWaitLimit + 1s;
    // For example, with 2 requests the bound is 3 × 6 s + 1 s = 19 s.
    b.attempts = static_cast<long>(record.requests + 1) * kAttempt + 1s;
    // An answered exchange costs 22 + 22 + 60 + 16 + 30 = 150 ms. For example, 5 requests with 1
    // answer dropped give 4 × 150 ms + 4102 ms + 250 ms = 4952 ms.
    b.line = static_cast<long>(record.requests - record.dropped) * kAnsweredExchange +
             static_cast<long>(record.dropped) * kDroppedExchange + kCallOverhead;
    return b;
}

CallRecord Harness::measure(const char *function, const std::function<void()> &body) {
    // The request counter and the chaos log are emptied first, so the record holds only this
    // call's traffic and injections.
    emulator_.clearRequests();
    emulator_.takeChaosLog();
    CallRecord record;
    record.function = function;
    gCallName = function;
    gCallNumber = figures_.calls + figures_.till.calls + 1;
    callName_ = function;
    callStart_ = nowTicks();
    // inCall_ is raised only after callStart_ and callName_ are set, so the watchdog never times a
    // call from a stale start.
    inCall_ = true;

    const auto start = Clock::now();
    body();
    record.wall = Clock::now() - start;

    // Cleared before the traffic is read, so the watchdog does not time the bookkeeping that
    // follows.
    inCall_ = false;
    const emu::LineTraffic traffic = emulator_.traffic();
    record.requests = traffic.requests;
    record.injections = emulator_.takeChaosLog();
    for (const emu::ChaosInjection &i : record.injections)
        if (i.kind == emu::ChaosKind::DroppedAnswer) ++record.dropped;
    figures_.exchanges += traffic.requests;
    figures_.requestBytes += traffic.requestBytes;
    figures_.answerBytes += traffic.answerBytes;
    return record;
}

StatusCode Harness::call(const char *function, const std::function<StatusCode()> &body,
                         std::initializer_list<const Guarded *> guards) {
    StatusCode status = 0;
    // The guards are checked only after the call returns, so a write outside a buffer is counted,
    // not caught as it happens.
    CallRecord record = measure(function, [&] { status = body(); });
    record.status = status;

    Figures &f = figures_;
    ++f.calls;
    f.wall += record.wall;
    ++f.callsByFunction[function];
    ++f.statuses[record.status];
    // Keyed "function: code", so each function and status pair is counted once per kind.
    if (!known_[record.status]) ++f.undocumentedStatuses[std::string(function) + ": " + std::to_string(record.status)];
    for (const Guarded *g : guards)
        if (!g->intact()) ++f.overwrittenGuards[function];

    const Bounds bounds = boundsOf(function, record);
    if (record.wall > bounds.documented) ++f.overDocumented;
    if (record.wall > bounds.attempts) ++f.overAttempts;
    if (record.wall > bounds.line) ++f.overLine;
    // Wall time over the line bound; a ratio above 1 is a call over it.
    const double ratio = Millis(record.wall) / Millis(bounds.line);
    if (ratio > f.worstLineRatio) {
        f.worstLineRatio = ratio;
        f.worstLineCall = std::string(function) + " #" + std::to_string(f.calls);
    }
    // The longest call is replaced only on a strictly longer one, so of two equal calls the
    // earlier stays.
    if (record.wall > f.longest.wall) {
        f.longest = record;
        f.longestBounds = bounds;
    }
    // disagree names last_'s function in a disagreement's first sighting.
    last_ = std::move(record);
    return last_.status;
}

zelm::Outcome Harness::tillCall(const char *function, const std::function<zelm::Outcome()> &body) {
    zelm::Outcome outcome;
    CallRecord record = measure(function, [&] { outcome = body(); });
    record.status = outcome.code();

    TillCallFigures &t = figures_.till;
    ++t.calls;
    t.wall += record.wall;
    ++t.byFunction[function];
    // at() throws if the library's result lies outside the three counted kinds.
    ++t.results.at(outcome.raw.result);
    // Also counted as undocumented: an outcome that is not done and has no name, even if its code
    // is in the table.
    if (!known_[record.status] || (!outcome.done() && outcome.name().empty()))
        ++figures_.undocumentedStatuses[std::string(function) + ": " + std::to_string(record.status)];
    // The library has no documented bound of its own; the line's and the
    // attempts' hold for it as for any caller of the driver.
    const Bounds bounds = boundsOf(function, record);
    // Only the attempts' bound and the line's are checked, as the comment above says; no
    // documented bound is counted for till calls.
    if (record.wall > bounds.attempts) ++t.overAttempts;
    if (record.wall > bounds.line) ++t.overLine;
    const double ratio = Millis(record.wall) / Millis(bounds.line);
    if (ratio > t.worstLineRatio) {
        t.worstLineRatio = ratio;
        t.worstLineCall = std::string(function) + " #" + std::to_string(t.calls);
    }
    if (record.wall > t.longest.wall) {
        t.longest = record;
        t.longestBounds = bounds;
    }
    lastTill_ = std::move(record);
    return outcome;
}

Snapshot Harness::snapshot() {
    Snapshot s;
    // Reads run inside configure, with the line held still, so no exchange changes the register in
    // the middle of the snapshot.
    emulator_.configure([&](emu::RegisterCore &core) {
        const emu::Memory &m = core.workingMemory();
        s.receiptOpen = core.receiptOpen();
        s.documentStatus = static_cast<std::uint16_t>(emu::readUnsigned(m, emu::wm::DocumentStatus, 2));
        s.totalDocuments = emu::readUnsigned(m, emu::wm::TotalDocuments, 4);
        s.completed = emu::readUnsigned(m, emu::wm::CompletedDocuments, 2);
        s.annulled = emu::readUnsigned(m, emu::wm::AnnulledDocuments, 2);
        s.shiftCounter = emu::readUnsigned(m, emu::wm::ShiftCounter, 2);
        s.receiptNumber = emu::readUnsigned(m, emu::wm::ReceiptNumber, 2);
        s.lastReport = emu::readUnsigned(m, emu::wm::LastFiscalReport, 2);
        // -1 when the drawer's amount does not convert to kopecks.
        s.cash = emu::toKopecks(core.cashInDrawer()).value_or(-1);
        s.cashier = core.cashier();
        s.admin = core.adminPassword();
        s.authorization = core.authorizationPassword();
    });
    return s;
}

std::vector<std::string> Harness::takeTape() {
    std::vector<std::string> lines;
    // Swapped under the emulator's lock, because the server's thread appends to tape_ under it;
    // the swap leaves tape_ empty for the next take.
    emulator_.configure([&](emu::RegisterCore &) { lines.swap(tape_); });
    return lines;
}

void Harness::disagree(const std::string &what, const std::string &detail, bool explained) {
    Disagreement &d = figures_.disagreements[what];
    // Only the first occurrence is described. The call number and function are those of the last
    // driver call; a till call does not change either.
    if (d.count++ == 0)
        d.firstSeen = "seed " + std::to_string(options_.seed) + ", call #" + std::to_string(figures_.calls) + " " +
                      last_.function + (detail.empty() ? "" : ": " + detail);
    // Sticky: once any occurrence is explained, the entry stays explained.
    d.explained = d.explained || explained;
}

} // namespace soak
