// SPDX-License-Identifier: MIT
#include "kill.h"

#include "sale_plan.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace soak {
namespace {

using namespace std::chrono_literals;

// The children's cashier, at work on the register from the start: the
// kill mode is about sales, not staff.
const zelm::Cashier kCashier{"1234", "Ivanova", 1};

// Each child sells at most this many sales; its sales' numbers, and their
// lines' names, derive from the child's number and the sale's.
constexpr unsigned kSalesPerChild = 1000;
constexpr unsigned kLinesPerSale = 8; // more than a plan has

// Wall-clock milliseconds taken from Clock; the parent compares these stamps across processes,
// against the moment it spawned each child.
long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// The id is zero-padded to three digits, so child 7, sale 42 gives "K007-042". parseId reads such
// an id back.
std::string saleId(unsigned child, unsigned number) {
    char id[32];
    // The 32-byte buffer holds any pair of unsigned values; snprintf truncates rather than
    // overflows.
    std::snprintf(id, sizeof id, "K%03u-%03u", child, number);
    return id;
}

bool parseId(const std::string &id, unsigned &child, unsigned &number) {
    // Both numbers must parse, the child must be under 1000 and the sale under kSalesPerChild, or
    // the id is rejected. Ids outside that range never map back to a plan.
    return std::sscanf(id.c_str(), "K%u-%u", &child, &number) == 2 && child < 1000 && number < kSalesPerChild;
}

// The same plan for the same sale, in whichever process asks.
SalePlan planOf(std::uint64_t seed, unsigned child, unsigned number) {
    // The sale's key is unique per (child, sale). Child 2, sale 5 gives 2 × 1000 + 5 = 2005; the
    // parent uses the same key to file receipts.
    const std::uint64_t key = std::uint64_t{child} * kSalesPerChild + number;
    // The generator is seeded only from the run's seed and the key, so a later child, or the
    // parent, rebuilds exactly the plan the killed child was selling.
    std::mt19937_64 random(seed * 0x9E3779B97F4A7C15ULL + key * 0xBF58476D1CE4E5B9ULL + 7);
    // Names start at key × kLinesPerSale and makePlan increments before use, so sale 2005's lines
    // are ITEM-0016041 onward. No two sales share a name.
    std::uint64_t names = key * kLinesPerSale;
    PlanChoices choices;
    // Kill-mode plans never carry the risky operations or tax bits makePlan can add.
    choices.risky = false;
    choices.cashier = kCashier;
    return makePlan(random, saleId(child, number), names, choices);
}

// The first `taken` lines of the plan.
std::vector<const zelm::Line *> firstLines(const SalePlan &plan, std::size_t taken) {
    // When `taken` exceeds the plan's line count, the whole plan is returned.
    std::vector<const zelm::Line *> lines = allLines(plan);
    lines.resize(std::min(taken, lines.size()));
    return lines;
}

// --- the child ---------------------------------------------------------------

// One line a record, written whole with one write: the parent may read it
// the moment after a kill.
class Log {
public:
    // O_APPEND puts each write at the current end of the file, which every child of the run
    // appends to in turn. A failed open throws, and tillChild turns that into exit status 4.
    explicit Log(const std::string &path) : fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ < 0) throw std::runtime_error("cannot open the sales log " + path);
    }
    ~Log() { ::close(fd_); }
    void note(const std::string &fields) {
        // The timestamp is always the last tab-separated field; readLog relies on that to split it
        // off from the record's own fields.
        const std::string line = fields + "\t" + std::to_string(nowMs()) + "\n";
        std::size_t sent = 0;
        while (sent < line.size()) {
            const ssize_t n = ::write(fd_, line.data() + sent, line.size() - sent);
            // An interrupted write is retried. A write that returns zero or fails otherwise throws
            // rather than leaving a partial record.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw std::runtime_error("cannot write the sales log");
            sent += static_cast<std::size_t>(n);
        }
    }

private:
    int fd_;
};

struct Ended {
    // `code` is only meaningful for REFUSED, where it carries the register's refusal code.
    std::string state; // CLOSED, ANNULLED, NONE, REFUSED, STUCK
    int code = 0;
};

class Child {
public:
    // o_ is a reference, so the options must outlive the Child. Each child's own random stream
    // differs by its number.
    Child(const ChildOptions &o) : o_(o), log_(o.log), random_(o.seed * 31 + o.number) {}

    // Exit codes: 5 when the till will not open, 7 when a sale cannot be settled, 0 after all
    // sales or after settling only. The parent treats any exit of a killed child as a failure,
    // since it expects SIGKILL.
    int run() {
        if (!open()) return 5;
        // This record marks the child's start; the parent ignores this child's earlier log lines
        // until it sees its own number here.
        log_.note("open\t" + std::to_string(o_.number));
        settleFound();
        if (o_.settleOnly) return 0;
        for (unsigned number = 0; number < kSalesPerChild; ++number) {
            const SalePlan plan = planOf(o_.seed, o_.number, number);
            log_.note("begin\t" + plan.id);
            // Cleared per sale so the end record's last field reflects only this sale's UNKNOWN
            // outcomes.
            unknown_ = false;
            const Ended e = sell(plan);
            // The fields after the state are the code, then "0" (not resumed by a later child),
            // then the unknown flag.
            log_.note("end\t" + plan.id + "\t" + e.state + "\t" + std::to_string(e.code) + "\t0\t" +
                      (unknown_ ? "1" : "0"));
            if (e.state == "STUCK") return 7;
        }
        return 0;
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p; }

    bool open() {
        // Only UNKNOWN outcomes are retried, up to 200 times; a definite refusal is logged and
        // ends the child.
        for (int attempt = 0; attempt < 200; ++attempt) {
            const zelm::Outcome o = till_.open({"", Harness::kPort, o_.stateFile, true});
            if (o.done()) return true;
            if (!o.unknown()) {
                log_.note("openrefused\t" + o.text());
                return false;
            }
        }
        return false;
    }

    // The sale the last child left, found in the state file.
    void settleFound() {
        // The till reports the unsettled sale recovered from the state file, if any.
        zelm_sale_info info = till_.saleInfo();
        if (info.state != ZELM_SALE_UNSETTLED) return;
        log_.note(std::string("found\t") + info.id + "\t" + std::to_string(info.foreign));
        const std::string id = info.id;
        // A foreign receipt is always annulled; otherwise continuing or annulling is a coin toss.
        // This call also sets unknown_, but the end record below hardcodes the flag to 0.
        info = resume(info.foreign ? ZELM_RESUME_ANNUL : choice());
        unsigned child = 0, number = 0;
        Ended e = ended(info);
        // If the register still has the sale open, it is finished from the rebuilt plan using the
        // line count the register reports. An unparseable id leaves no plan, so the sale is only
        // annulled.
        if (info.state == ZELM_SALE_OPEN) {
            if (parseId(id, child, number))
                e = finishOpen(planOf(o_.seed, child, number), info.lines);
            else
                e = annulOpen();
        }
        // The "1" marks the sale as settled by a later child than the one that began it.
        log_.note("end\t" + id + "\t" + e.state + "\t" + std::to_string(e.code) + "\t1\t0");
    }

    zelm_resume_choice choice() { return chance(0.5) ? ZELM_RESUME_CONTINUE : ZELM_RESUME_ANNUL; }

    // Resumes while the register cannot be reached; a receipt the till
    // does not know is annulled.
    zelm_sale_info resume(zelm_resume_choice how) {
        // Set before any attempt, so any sale that reaches resume is noted as having had an
        // UNKNOWN outcome.
        unknown_ = true;
        zelm_sale_info info{};
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const zelm::Outcome o = till_.resume(how, &info);
            if (o.unknown()) continue;
            // Any state other than unsettled ends the loop. A refusal while still unsettled
            // switches to annulling for the remaining attempts.
            if (info.state != ZELM_SALE_UNSETTLED) return info;
            if (o.refused()) how = ZELM_RESUME_ANNUL;
        }
        // After 1000 attempts the last info is returned; if still unsettled, ended() maps it to
        // STUCK.
        return info;
    }

    // Any state not listed, unsettled included, becomes STUCK.
    static Ended ended(const zelm_sale_info &info) {
        switch (info.state) {
        case ZELM_SALE_CLOSED: return {"CLOSED"};
        case ZELM_SALE_ANNULLED: return {"ANNULLED"};
        case ZELM_SALE_NONE: return {"NONE"};
        case ZELM_SALE_OPEN: return {"OPEN"};
        default: return {"STUCK"};
        }
    }

    Ended sell(const SalePlan &plan) {
        if (plan.whole) {
            // Whole path: the sale goes to the till in one call with payment for all lines. Only
            // an outcome that is neither done nor refused falls through to resume.
            const zelm::Outcome o = till_.sell(wholeSale(plan));
            if (o.done()) return {"CLOSED"};
            if (o.refused()) return {"REFUSED", o.code()};
            const zelm_sale_info info = resume(choice());
            return info.state == ZELM_SALE_OPEN ? finishOpen(plan, info.lines) : ended(info);
        }
        // Stepwise path: open, add lines one by one, then pay or annul in finishOpen.
        const zelm::Outcome o = till_.openSale(plan.id, plan.cashier, plan.section);
        if (o.refused()) return {"REFUSED", o.code()};
        std::size_t taken = 0;
        // After an UNKNOWN open, the register's own line count says where to continue. Zero lines,
        // or no open sale, are both handled.
        if (o.unknown()) {
            const zelm_sale_info info = resume(choice());
            if (info.state != ZELM_SALE_OPEN) return ended(info);
            taken = info.lines;
        }
        // In order, a line the register did not take sent again, so that
        // a receipt holds the first lines of its plan.
        for (int refusals = 0; taken < plan.lines.size() && refusals < 5;) {
            const zelm::Outcome added = till_.add(plan.lines[taken]);
            if (added.done()) {
                ++taken;
            } else if (added.refused()) {
                ++refusals;
            } else {
                const zelm_sale_info info = resume(choice());
                if (info.state != ZELM_SALE_OPEN) return ended(info);
                // After a resume the register's count replaces the local one, so a line that was
                // actually taken is not added twice.
                taken = info.lines;
            }
        }
        return finishOpen(plan, taken);
    }

    // The sale is open with its first `taken` lines: paid, now and then
    // annulled.
    Ended finishOpen(const SalePlan &plan, std::size_t taken) {
        std::optional<int> refusal;
        for (int round = 0; round < 20; ++round) {
            if (!refusal && taken > 0 && !chance(0.1)) {
                // Payment is computed from only the lines taken, so a cut-short receipt is paid
                // its own subtotal. The parent recomputes the same figure from the tape.
                const zelm::Outcome o = till_.pay(paymentFor(plan, subtotalOf(firstLines(plan, taken))));
                if (o.done()) return {"CLOSED"};
                if (o.unknown()) {
                    const zelm_sale_info info = resume(choice());
                    if (info.state != ZELM_SALE_OPEN) return ended(info);
                    taken = info.lines;
                    continue;
                }
                // After a refused payment, every later round annuls. The sale then ends REFUSED
                // with that code, not ANNULLED.
                refusal = o.code();
            }
            const zelm::Outcome o = till_.annul();
            if (o.done()) return refusal ? Ended{"REFUSED", *refusal} : Ended{"ANNULLED"};
            if (o.unknown()) {
                // The resume asks for an annulment, never a continuation, so a sale being annulled
                // is not paid after all.
                const zelm_sale_info info = resume(ZELM_RESUME_ANNUL);
                if (info.state != ZELM_SALE_OPEN) return ended(info);
                taken = info.lines;
            }
        }
        return {"STUCK"};
    }

    // For a sale whose plan cannot be rebuilt: annul only, with the same 20-round limit as
    // finishOpen.
    Ended annulOpen() {
        for (int round = 0; round < 20; ++round) {
            const zelm::Outcome o = till_.annul();
            if (o.done()) return {"ANNULLED"};
            if (o.unknown()) {
                const zelm_sale_info info = resume(ZELM_RESUME_ANNUL);
                if (info.state != ZELM_SALE_OPEN) return ended(info);
            }
        }
        return {"STUCK"};
    }

    // A reference to the caller's options, not a copy.
    const ChildOptions &o_;
    Log log_;
    std::mt19937_64 random_;
    // Constructed after log_ and random_, in declaration order. Nothing here uses them during
    // construction.
    zelm::Till till_;
    bool unknown_ = false; // the sale under way had an UNKNOWN outcome, resumed in place
};

// --- the parent --------------------------------------------------------------

struct LogRecord {
    std::string kind; // open, begin, end, found, openrefused
    // Holds the fields between the kind and the timestamp. For an end record these are the id,
    // state, code, resumed flag and unknown flag.
    std::vector<std::string> fields;
    long long ms = 0;
};

// A missing log yields no records rather than an error.
std::vector<LogRecord> readLog(const std::string &path) {
    std::vector<LogRecord> records;
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return records;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    std::size_t start = 0;
    // A line cut short by a kill has no line feed yet: it is not a record.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::vector<std::string> fields;
        std::istringstream in(text.substr(start, end - start));
        for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
        // A line with fewer than two fields has no kind and timestamp pair, so it is skipped.
        if (fields.size() < 2) continue;
        LogRecord r;
        r.kind = fields.front();
        r.ms = std::atoll(fields.back().c_str());
        r.fields.assign(fields.begin() + 1, fields.end() - 1);
        records.push_back(std::move(r));
    }
    return records;
}

// The child re-executes the running binary with child-mode flags. That makes it a fresh process
// that must rebuild all state from the state file and log.
pid_t spawn(const ChildOptions &c) {
    std::vector<std::string> args = {
        "zelm_soak", "--till-child", "--child-state",          c.stateFile, "--child-log",
        c.log,       "--child",      std::to_string(c.number), "--seed",    std::to_string(c.seed)};
    if (c.settleOnly) args.push_back("--settle-only");
    std::vector<char *> argv;
    // The pointers refer into `args`, which stays alive until execv, the only point they are used.
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Flushing stdio before fork keeps buffered parent output from being written twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // "/proc/self/exe" is Linux's link to the running executable. Status 127 reports a failed
        // exec, and the parent records it as a failure.
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    return pid;
}

// A receipt as the tape shows it: the goods lines it printed, by the
// numbers in their names, and how it ended.
struct Document {
    bool closed = false;
    std::vector<unsigned long long> lines;
    // -1 until a total line is read; an annulled receipt keeps -1.
    long long total = -1;
};

// The tape is read in order. Goods lines gather into the current receipt until a total line closes
// it or an annulment line ends it. `unfinished` tells whether goods lines trail after the last
// ended receipt.
std::vector<Document> documentsOn(const std::vector<std::string> &tape, bool &unfinished) {
    static const std::string kItem = "ITEM-", kTotal = "ИТОГ ", kAnnulled = "ЧЕК АННУЛИРОВАН";
    std::vector<Document> documents;
    Document current;
    bool any = false;
    for (const std::string &line : tape) {
        if (line.compare(0, kItem.size(), kItem) == 0) {
            // The number after "ITEM-" is the line's name counter from makePlan.
            current.lines.push_back(std::strtoull(line.c_str() + kItem.size(), nullptr, 10));
            any = true;
        } else if (line.compare(0, kTotal.size(), kTotal) == 0) {
            current.closed = true;
            current.total = amountAtEnd(line);
            documents.push_back(current);
            current = {};
            any = false;
        } else if (line.find(kAnnulled) != std::string::npos) {
            documents.push_back(current);
            current = {};
            any = false;
        }
    }
    unfinished = any;
    return documents;
}

struct SaleSeen {
    bool begun = false;
    std::optional<std::string> state; // as its child, or the next, noted it
    int code = 0;
    bool resumed = false; // settled by the child after the one that began it
    bool unknown = false; // had an UNKNOWN outcome, resumed by the child selling it
    long long beganMs = 0, endedMs = 0;
    // Pointers into the documents vector from documentsOn. That vector is not changed after they
    // are taken, so they stay valid.
    std::vector<const Document *> closed, annulled;
};

struct KillFigures {
    std::uint64_t kills = 0, insideSale = 0, found = 0, foreign = 0;
    std::map<std::string, std::uint64_t> ended, resumedTo, unknownTo;
    std::map<int, std::uint64_t> refused;
    std::uint64_t cutClosed = 0, cutNothing = 0;
    std::uint64_t closedDocuments = 0, annulledDocuments = 0, emptyAnnulled = 0;
    std::uint64_t begun = 0;
    std::map<std::string, Disagreement> disagreements;
    // Only the first detail of each kind of disagreement is kept; later ones just add to its
    // count.
    void disagree(const std::string &what, const std::string &detail) {
        Disagreement &d = disagreements[what];
        if (d.count++ == 0) d.firstSeen = detail;
    }
    std::uint64_t disagreementCount() const {
        std::uint64_t n = 0;
        for (const auto &[what, d] : disagreements) n += d.count;
        return n;
    }
};

// Shortens the casts needed to print 64-bit counters with %llu.
unsigned long long u(std::uint64_t n) { return static_cast<unsigned long long>(n); }

} // namespace

// Any exception from the child, a log write included, ends it with status 4 and a message on
// stderr.
int tillChild(const ChildOptions &options) {
    try {
        Child child(options);
        return child.run();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zelm_soak child %u: %s\n", options.number, e.what());
        return 4;
    }
}

int killSoak(const Options &options) {
    const auto start = Clock::now();
    Harness harness(options);
    // The register's cashier is set to the children's, with the name padded with spaces to the
    // register's fixed length. This lets each child sell without logging a cashier in.
    harness.inspect([](emu::RegisterCore &core) {
        std::string name = kCashier.name;
        name.resize(emu::kCashierNameLength, ' ');
        core.setCashier(emu::Cashier{kCashier.password, name, kCashier.code});
    });
    // Counters and drawer at the start; the checks compare differences against this snapshot.
    const Snapshot first = harness.snapshot();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zelm-kill-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ChildOptions child;
    child.stateFile = (dir / "till.state").string();
    child.log = (dir / "sales.log").string();
    child.seed = options.seed;

    // A stream apart from the children's, used only for kill moments, so the same seed reproduces
    // the same schedule.
    std::mt19937_64 random(options.seed * 0x2545F4914F6CDD1DULL + 3);
    KillFigures k;
    std::vector<std::string> failures;
    // Kills spread over a child's start and its first sales: the span
    // grows with the sales' measured length.
    double spanMs = options.pace ? 4000 : 1500;
    long long startSum = 0, starts = 0, saleSum = 0, saleCount = 0;
    // One child per kill; the child's number also sets its sales' ids.
    for (unsigned n = 0; n < options.kills; ++n) {
        child.number = n;
        const long long spawned = nowMs();
        const pid_t pid = spawn(child);
        // The delay is uniform over [0, spanMs) ms, drawn in microseconds.
        const auto delay = std::chrono::microseconds(
            static_cast<long long>(std::uniform_real_distribution<double>(0.0, spanMs * 1000.0)(random)));
        const auto until = Clock::now() + delay;
        int status = 0;
        pid_t gone = 0;
        while (Clock::now() < until && (gone = waitpid(pid, &status, WNOHANG)) == 0) std::this_thread::sleep_for(2ms);
        if (gone == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        ++k.kills;
        if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
            failures.push_back("child " + std::to_string(n) + " ended by itself, status " +
                               std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));

        // Where the kill landed, and how long a sale takes.
        std::optional<std::string> open;
        long long openedMs = 0, sum = 0, count = 0, begunMs = 0;
        // The log holds every child's records. Records are counted only once this child's "open"
        // is seen and only when stamped after its spawn.
        for (const LogRecord &r : readLog(child.log)) {
            if (r.kind == "open" && r.fields.size() == 1 && r.fields[0] == std::to_string(n)) openedMs = r.ms;
            if (openedMs == 0 || r.ms < spawned) continue;
            if (r.kind == "found") {
                open = r.fields.at(0);
            } else if (r.kind == "begin") {
                open = r.fields.at(0);
                begunMs = r.ms;
            } else if (r.kind == "end" && open && r.fields.at(0) == *open) {
                open.reset();
                // Only sales ended by the child that began them (resumed field "0") give a sale
                // length. A found sale's end is resumed and has no begin stamp.
                if (r.fields.at(3) == "0") {
                    sum += r.ms - begunMs;
                    ++count;
                }
            }
        }
        // A sale begun or found but with no end record means the kill landed inside it.
        if (open) ++k.insideSale;
        if (openedMs != 0) {
            startSum += openedMs - spawned;
            ++starts;
        }
        saleSum += sum;
        saleCount += count;
        // From the child's start to the end of its fourth sale or so: the
        // sale it found unsettled, then three of its own.
        if (starts > 0 && saleCount > 0)
            spanMs = std::max(200.0, static_cast<double>(startSum) / static_cast<double>(starts) +
                                         5.0 * static_cast<double>(saleSum) / static_cast<double>(saleCount));
    }

    // The last one settles what the last kill left, and ends.
    child.number = static_cast<unsigned>(options.kills);
    // The last child settles what the last kill left and then exits, so its status must be 0.
    child.settleOnly = true;
    const pid_t last = spawn(child);
    int status = 0;
    const auto deadline = Clock::now() + 10min;
    pid_t gone = 0;
    while ((gone = waitpid(last, &status, WNOHANG)) == 0 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    if (gone == 0) {
        kill(last, SIGKILL);
        waitpid(last, &status, 0);
        failures.push_back("the settling child did not end in 10 minutes");
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failures.push_back("the settling child ended with status " +
                           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
    }

    // --- the checks ---------------------------------------------------------
    const Snapshot end = harness.snapshot();
    const std::vector<std::string> tape = harness.takeTape();
    // Keyed as in planOf: child × kSalesPerChild + sale number. Receipts are matched to sales by
    // this key too.
    std::map<std::uint64_t, SaleSeen> sales; // by child × kSalesPerChild + number
    const auto keyOf = [](unsigned c, unsigned s) { return std::uint64_t{c} * kSalesPerChild + s; };
    for (const LogRecord &r : readLog(child.log)) {
        unsigned c = 0, s = 0;
        // A child whose till refused to open leaves its sales unsold; this is a failure, not a
        // disagreement.
        if (r.kind == "openrefused") failures.push_back("a child's till refused to open: " + r.fields.at(0));
        if (r.kind == "found") {
            ++k.found;
            // Each sale here is begun by a child of this run, so a receipt the till calls foreign
            // is counted as a disagreement.
            if (r.fields.size() > 1 && r.fields[1] == "1") {
                ++k.foreign;
                k.disagree("a killed till's receipt found as foreign", "found " + r.fields[0]);
            }
        }
        if ((r.kind != "begin" && r.kind != "end") || r.fields.empty() || !parseId(r.fields[0], c, s)) continue;
        SaleSeen &seen = sales[keyOf(c, s)];
        if (r.kind == "begin") {
            seen.begun = true;
            seen.beganMs = r.ms;
            ++k.begun;
            continue;
        }
        // Each sale should get exactly one end record, from its own child or the next.
        if (seen.state) k.disagree("a sale noted as ended twice", r.fields[0]);
        seen.state = r.fields.at(1);
        seen.code = std::atoi(r.fields.at(2).c_str());
        seen.resumed = r.fields.at(3) == "1";
        // The unknown field is read only if present.
        seen.unknown = r.fields.size() > 4 && r.fields[4] == "1";
        seen.endedMs = r.ms;
    }

    bool unfinished = false;
    const std::vector<Document> documents = documentsOn(tape, unfinished);
    if (unfinished)
        k.disagree("goods lines printed on a receipt neither closed nor annulled", "at the end of the tape");
    for (const Document &d : documents) {
        (d.closed ? k.closedDocuments : k.annulledDocuments) += 1;
        if (d.lines.empty()) {
            if (d.closed)
                k.disagree("a receipt closed with no goods line", "total " + emu::moneyText(d.total));
            else
                ++k.emptyAnnulled;
            continue;
        }
        // Lines are numbered from the sale's key: the receipt must hold the
        // first lines of one sale, each once and in order.
        const std::uint64_t key = (d.lines.front() - 1) / kLinesPerSale;
        bool prefix = true;
        for (std::size_t i = 0; i < d.lines.size(); ++i) prefix = prefix && d.lines[i] == key * kLinesPerSale + i + 1;
        if (!prefix)
            k.disagree("a receipt's goods lines are not the first lines of one sale, each once",
                       "from ITEM-" + std::to_string(d.lines.front()));
        // This may create an entry for a key no log record named; the loop below reports that.
        SaleSeen &seen = sales[key];
        (d.closed ? seen.closed : seen.annulled).push_back(&d);
    }

    emu::Kopecks taken = 0;
    // The map iterates in key order, so disagreements are reported in sale order.
    for (auto &[key, seen] : sales) {
        const unsigned c = static_cast<unsigned>(key / kSalesPerChild), s = static_cast<unsigned>(key % kSalesPerChild);
        const std::string id = saleId(c, s);
        if (!seen.begun) {
            k.disagree("a receipt printed for a sale no child began", id);
            continue;
        }
        if (seen.state) {
            ++k.ended[*seen.state];
            if (seen.resumed) ++k.resumedTo[*seen.state];
            if (seen.unknown) ++k.unknownTo[*seen.state];
            if (*seen.state == "REFUSED") ++k.refused[seen.code];
        }
        if (seen.closed.size() > 1) k.disagree("a sale closed more than once", id);
        const bool reportedClosed = seen.state && *seen.state == "CLOSED";
        if (reportedClosed && seen.closed.empty()) k.disagree("a sale noted closed is not closed on the register", id);
        if (seen.state && !reportedClosed && !seen.closed.empty())
            k.disagree("a sale noted " + *seen.state + " is closed on the register", id);
        if (seen.state && (*seen.state == "STUCK" || *seen.state == "OPEN")) k.disagree("a sale left unsettled", id);
        // A sale with no end record was cut by a kill that no later child settled as found.
        // Whether a receipt closed for it is tallied as a statistic, not a disagreement.
        if (!seen.state) (seen.closed.empty() ? k.cutNothing : k.cutClosed) += 1;
        // Sales with no closed receipt have nothing on the tape to check against the plan.
        if (seen.closed.empty()) continue;
        const Document &d = *seen.closed.front();
        // The plan is rebuilt from the seed, the same way the child built it.
        const SalePlan plan = planOf(options.seed, c, s);
        if (plan.whole && d.lines.size() != plan.lines.size())
            k.disagree("a whole sale closed with only some of its lines",
                       id + ": " + std::to_string(d.lines.size()) + " of " + std::to_string(plan.lines.size()));
        // The expected total uses only as many plan lines as the receipt printed, the same
        // subtotal finishOpen paid.
        const std::vector<const zelm::Line *> lines = firstLines(plan, d.lines.size());
        const zelm::Payment paid = paymentFor(plan, subtotalOf(lines));
        const long long total = totalOf(paid, subtotalOf(lines));
        if (d.total != total)
            k.disagree("the total printed is not what zelm_line_amount and zelm_total_with_percent give",
                       id + ": printed " + emu::moneyText(d.total) + ", computed " + emu::moneyText(total));
        // Adds up the cash that should have stayed in the drawer. The drawer check below tests the
        // sum.
        taken += cashTaken(paid, subtotalOf(lines));
    }

    // The register's completed-document count should rise by exactly the number of closed receipts
    // on the tape. The annulled count should rise in the same way.
    const std::uint64_t closed = end.completed - first.completed;
    if (closed != k.closedDocuments)
        k.disagree("completed documents unlike the receipts closed on the tape",
                   std::to_string(closed) + " against " + std::to_string(k.closedDocuments));
    if (end.annulled - first.annulled != k.annulledDocuments)
        k.disagree("annulled documents unlike the receipts annulled on the tape",
                   std::to_string(end.annulled - first.annulled) + " against " + std::to_string(k.annulledDocuments));
    if (end.receiptOpen || end.documentStatus != 0)
        k.disagree("a receipt open at the end", "document status " + std::to_string(end.documentStatus));
    // Any cash change not explained by the closed sales shows here. Annulled receipts should leave
    // the drawer as it was.
    const emu::Kopecks unexplained = end.cash - first.cash - taken;
    if (unexplained != 0)
        k.disagree("the drawer does not reconcile with the closed sales", "unexplained " + emu::moneyText(unexplained));
    // The temporary directory is removed whether or not the run passed.
    std::filesystem::remove_all(dir);

    // --- the report ---------------------------------------------------------
    const double elapsed = Millis(Clock::now() - start).count() / 1000.0;
    std::printf("\nZELM soak, kill mode: seed %llu, chaos rate %.3g, %s, %s runs\n", u(options.seed), options.rate,
                options.pace ? "paced (115200 baud)" : "unpaced", options.strictRuns ? "strict" : "lenient");
    std::printf("%llu kills in %.1f s, each at a random moment within %.0f ms of the child's start (at the end);\n"
                "  %llu landed inside a sale. A child took %.0f ms to open its till, a sale %.0f ms (means)\n",
                u(k.kills), elapsed, spanMs, u(k.insideSale), starts ? static_cast<double>(startSum) / starts : 0.0,
                saleCount ? static_cast<double>(saleSum) / saleCount : 0.0);
    // The chaos counts are summed into one figure for the report.
    const emu::ChaosCounts chaos = harness.chaosCounts();
    std::uint64_t injected = 0;
    for (std::uint64_t n : chaos) injected += n;
    std::printf("Faults injected by chaos: %llu\n", u(injected));
    std::printf("Sales begun: %llu; noted ended:", u(k.begun));
    for (const auto &[state, n] : k.ended) std::printf(" %s %llu", state.c_str(), u(n));
    std::printf("\n  refused by code:");
    for (const auto &[code, n] : k.refused) std::printf(" %d: %llu", code, u(n));
    std::printf("\nFound unsettled by the next child: %llu (foreign: %llu); settled by it to:", u(k.found),
                u(k.foreign));
    for (const auto &[state, n] : k.resumedTo) std::printf(" %s %llu", state.c_str(), u(n));
    std::printf("\nSales with an UNKNOWN outcome, resumed in place by the child selling them, ended:");
    for (const auto &[state, n] : k.unknownTo) std::printf(" %s %llu", state.c_str(), u(n));
    std::printf("\nSales cut by a kill with no note of their end: %llu closed on the register, %llu left nothing\n",
                u(k.cutClosed), u(k.cutNothing));
    std::printf("Receipts on the tape: %llu closed, %llu annulled (%llu before any goods line)\n", u(k.closedDocuments),
                u(k.annulledDocuments), u(k.emptyAnnulled));
    std::printf("Drawer: %s at the start, %s at the end, %s taken by the closed sales; unexplained %s\n",
                emu::moneyText(first.cash).c_str(), emu::moneyText(end.cash).c_str(), emu::moneyText(taken).c_str(),
                emu::moneyText(unexplained).c_str());
    std::printf("Sale-level disagreements: %llu\n", u(k.disagreementCount()));
    for (const auto &[what, d] : k.disagreements)
        std::printf("  %6llu  %s\n          first: %s\n", u(d.count), what.c_str(), d.firstSeen.c_str());
    std::printf("Failures: %zu\n", failures.size());
    for (const std::string &f : failures) std::printf("  %s\n", f.c_str());
    // A run with no closed receipt fails even without disagreements, since it checked nothing.
    const bool passed = failures.empty() && k.disagreementCount() == 0 && k.closedDocuments > 0;
    std::printf("%s\n", passed ? "PASSED" : "FAILED");
    return passed ? 0 : 1;
}

} // namespace soak
