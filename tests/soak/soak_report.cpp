// SPDX-License-Identifier: MIT
#include "soak_report.h"

#include "support/text_codec.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <sstream>

namespace soak {
namespace {

// The sales' plain counts, in the order the figures' text carries them.
constexpr std::uint64_t SaleFigures::*kSaleCounts[] = {
    &SaleFigures::started,         &SaleFigures::whole,
    &SaleFigures::stepByStep,      &SaleFigures::done,
    &SaleFigures::annulled,        &SaleFigures::settledClosed,
    &SaleFigures::settledAnnulled, &SaleFigures::settledNone,
    &SaleFigures::unknown,         &SaleFigures::foundAtOpen,
    &SaleFigures::resumeCalls,     &SaleFigures::resumeUnknown,
    &SaleFigures::linesTaken,      &SaleFigures::relogins,
    &SaleFigures::restartsInSale,  &SaleFigures::foreignReceipts,
    &SaleFigures::shiftsClosed,
};

using Ns = std::chrono::nanoseconds;

// Fields are separated by tabs and lines by newlines, so neither may
// appear inside one.
std::string clean(std::string text) {
    // Both separators become spaces, so a text keeps its place as one field.
    std::replace(text.begin(), text.end(), '\t', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Durations travel as whole nanoseconds, so they read back exactly whatever the clock's units.
long long ns(Clock::duration d) { return std::chrono::duration_cast<Ns>(d).count(); }
Clock::duration fromNs(long long n) { return std::chrono::duration_cast<Clock::duration>(Ns(n)); }

// getline drops an empty last field, so "worst\t1.5\t" splits into two fields, not three. This is
// why read accepts shorter lines for records that end in a text.
std::vector<std::string> fields(const std::string &line) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) out.push_back(field);
    return out;
}

// std::stoull throws on text that does not start with a number, so a malformed count ends the read
// with an exception.
unsigned long long number(const std::string &text) { return std::stoull(text); }

// Returns "?" when the driver has no text for the code; otherwise the CP1251 text is converted to
// UTF-8 for printing.
std::string messageOf(unsigned char code) {
    char text[256];
    unsigned int length = sizeof text;
    if (ZELM_getErrorString(text, &length, code) != 0) return "?";
    return zelmtest::fromCp1251(text);
}

double seconds(Clock::duration d) { return Millis(d).count() / 1000.0; }

void rule() { std::printf("%s\n", std::string(78, '-').c_str()); }

// The cast matches printf's %llu whatever the platform's type for uint64_t.
unsigned long long u(std::uint64_t n) { return static_cast<unsigned long long>(n); }

} // namespace

// Writes one record per line: a tag, then tab-separated fields. read matches records by tag and
// field count, not by order, so figures from many lines can be passed as text and added up.
std::string write(const RunResult &r) {
    const Figures &f = r.figures;
    const SaleFigures &t = r.sales;
    std::ostringstream out;
    out << "totals\t" << f.calls << '\t' << f.exchanges << '\t' << f.requestBytes << '\t' << f.answerBytes << '\t'
        << ns(f.wall) << '\n';
    for (const auto &[name, n] : f.callsByFunction) out << "function\t" << name << '\t' << n << '\n';
    for (int code = 0; code < 256; ++code)
        if (f.statuses[code]) out << "status\t" << code << '\t' << f.statuses[code] << '\n';
    for (const auto &[what, n] : f.undocumentedStatuses) out << "undocumented\t" << clean(what) << '\t' << n << '\n';
    for (const auto &[what, n] : f.overwrittenGuards) out << "guard\t" << clean(what) << '\t' << n << '\n';
    // The three bounds go out in the order line, attempts, documented; read puts them back into
    // Bounds' own order.
    out << "longest\t" << f.longest.function << '\t' << ns(f.longest.wall) << '\t' << f.longest.requests << '\t'
        << f.longest.dropped << '\t' << ns(f.longestBounds.line) << '\t' << ns(f.longestBounds.attempts) << '\t'
        << ns(f.longestBounds.documented) << '\n';
    out << "worst\t" << f.worstLineRatio << '\t' << clean(f.worstLineCall) << '\n';
    out << "over\t" << f.overDocumented << '\t' << f.overAttempts << '\t' << f.overLine << '\n';
    for (const auto &[what, d] : f.disagreements)
        out << "disagreement\t" << d.count << '\t' << d.explained << '\t' << clean(what) << '\t' << clean(d.firstSeen)
            << '\n';
    // Chaos counts are indexed by the number of their kind.
    for (std::size_t k = 0; k < f.chaos.size(); ++k) out << "chaos\t" << k << '\t' << f.chaos[k] << '\n';

    const TillCallFigures &c = f.till;
    out << "tillcalls\t" << c.calls << '\t' << ns(c.wall) << '\t' << c.results[0] << '\t' << c.results[1] << '\t'
        << c.results[2] << '\t' << c.overAttempts << '\t' << c.overLine << '\t' << c.worstLineRatio << '\t'
        << clean(c.worstLineCall) << '\n';
    for (const auto &[name, n] : c.byFunction) out << "tillfunction\t" << name << '\t' << n << '\n';
    out << "tilllongest\t" << c.longest.function << '\t' << ns(c.longest.wall) << '\t' << c.longest.requests << '\t'
        << c.longest.dropped << '\t' << ns(c.longestBounds.line) << '\t' << ns(c.longestBounds.attempts) << '\n';

    // The tag, 17 counts in kSaleCounts' order, then the drawer at start, the drawer at end and
    // the amount taken: 21 fields, as read expects.
    out << "sales";
    for (auto count : kSaleCounts) out << '\t' << t.*count;
    out << '\t' << t.drawerAtStart << '\t' << t.drawerAtEnd << '\t' << t.takenBySales << '\n';
    // The counts after an UNKNOWN outcome, then those after a restart, each array whole.
    out << "settled";
    for (std::uint64_t n : t.afterUnknown) out << '\t' << n;
    for (std::uint64_t n : t.afterRestart) out << '\t' << n;
    out << '\n';
    for (const auto &[code, n] : t.refused) out << "refused\t" << code << '\t' << n << '\n';
    for (const auto &[code, n] : t.linesRefused) out << "linerefused\t" << code << '\t' << n << '\n';
    for (const auto &[what, d] : t.disagreements)
        out << "saledisagreement\t" << d.count << '\t' << clean(what) << '\t' << clean(d.firstSeen) << '\n';
    return out.str();
}

// A line with an unknown tag or an unexpected number of fields is skipped, so a truncated record
// is lost silently rather than half read.
RunResult read(const std::string &text) {
    RunResult r;
    Figures &f = r.figures;
    SaleFigures &t = r.sales;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> v = fields(line);
        if (v.empty()) continue;
        const std::string &tag = v[0];
        if (tag == "totals" && v.size() == 6) {
            f.calls = number(v[1]);
            f.exchanges = number(v[2]);
            f.requestBytes = number(v[3]);
            f.answerBytes = number(v[4]);
            f.wall = fromNs(std::stoll(v[5]));
        } else if (tag == "function" && v.size() == 3) {
            f.callsByFunction[v[1]] = number(v[2]);
        } else if (tag == "status" && v.size() == 3) {
            // The mask keeps the index within the 256 statuses.
            f.statuses[std::stoi(v[1]) & 0xFF] = number(v[2]);
        } else if (tag == "undocumented" && v.size() == 3) {
            f.undocumentedStatuses[v[1]] = number(v[2]);
        } else if (tag == "guard" && v.size() == 3) {
            f.overwrittenGuards[v[1]] = number(v[2]);
        } else if (tag == "longest" && v.size() == 8) {
            f.longest.function = v[1];
            f.longest.wall = fromNs(std::stoll(v[2]));
            f.longest.requests = number(v[3]);
            f.longest.dropped = number(v[4]);
            // The aggregate's order is documented, attempts, line, which is the reverse of the
            // written fields 5 to 7.
            f.longestBounds = {fromNs(std::stoll(v[7])), fromNs(std::stoll(v[6])), fromNs(std::stoll(v[5]))};
        } else if (tag == "worst" && v.size() >= 2) {
            f.worstLineRatio = std::stod(v[1]);
            f.worstLineCall = v.size() > 2 ? v[2] : "";
        } else if (tag == "over" && v.size() == 4) {
            f.overDocumented = number(v[1]);
            f.overAttempts = number(v[2]);
            f.overLine = number(v[3]);
        } else if (tag == "disagreement" && v.size() >= 4) {
            Disagreement &d = f.disagreements[v[3]];
            d.count = number(v[1]);
            d.explained = v[2] == "1";
            d.firstSeen = v.size() > 4 ? v[4] : "";
        } else if (tag == "chaos" && v.size() == 3) {
            // at() throws on a chaos kind beyond the array.
            f.chaos.at(number(v[1])) = number(v[2]);
        } else if (tag == "tillcalls" && v.size() >= 9) {
            TillCallFigures &c = f.till;
            c.calls = number(v[1]);
            c.wall = fromNs(std::stoll(v[2]));
            // The results come in the order written: done, refused, unknown.
            c.results = {number(v[3]), number(v[4]), number(v[5])};
            c.overAttempts = number(v[6]);
            c.overLine = number(v[7]);
            c.worstLineRatio = std::stod(v[8]);
            c.worstLineCall = v.size() > 9 ? v[9] : "";
        } else if (tag == "tillfunction" && v.size() == 3) {
            f.till.byFunction[v[1]] = number(v[2]);
        } else if (tag == "tilllongest" && v.size() == 7) {
            f.till.longest.function = v[1];
            f.till.longest.wall = fromNs(std::stoll(v[2]));
            f.till.longest.requests = number(v[3]);
            f.till.longest.dropped = number(v[4]);
            f.till.longestBounds.line = fromNs(std::stoll(v[5]));
            f.till.longestBounds.attempts = fromNs(std::stoll(v[6]));
        } else if (tag == "sales" && v.size() == 21) {
            for (std::size_t i = 0; i < std::size(kSaleCounts); ++i) t.*kSaleCounts[i] = number(v[i + 1]);
            t.drawerAtStart = std::stoll(v[18]);
            t.drawerAtEnd = std::stoll(v[19]);
            t.takenBySales = std::stoll(v[20]);
        } else if (tag == "settled" && v.size() == 1 + 2 * t.afterUnknown.size()) {
            const std::size_t n = t.afterUnknown.size();
            for (std::size_t i = 0; i < n; ++i) t.afterUnknown[i] = number(v[i + 1]);
            for (std::size_t i = 0; i < n; ++i) t.afterRestart[i] = number(v[n + i + 1]);
        } else if (tag == "refused" && v.size() == 3) {
            t.refused[std::stoi(v[1])] = number(v[2]);
        } else if (tag == "linerefused" && v.size() == 3) {
            t.linesRefused[std::stoi(v[1])] = number(v[2]);
        } else if (tag == "saledisagreement" && v.size() >= 3) {
            Disagreement &d = t.disagreements[v[2]];
            d.count = number(v[1]);
            d.firstSeen = v.size() > 3 ? v[3] : "";
        }
    }
    return r;
}

namespace {

template <typename Key, typename Count>
void addEach(std::map<Key, Count> &into, const std::map<Key, Count> &from) {
    // A key missing from `into` starts default-made, so, for example, a Disagreement merged in
    // this way takes the other's first sighting.
    for (const auto &[k, n] : from) into[k] += n;
}

template <typename Count, std::size_t N>
void addEach(std::array<Count, N> &into, const std::array<Count, N> &from) {
    // Element by element over arrays of the same length.
    for (std::size_t k = 0; k < N; ++k) into[k] += from[k];
}

// The slowest call of both, and the one furthest over its line bound.
template <typename CallFigures>
void keepTheWorst(CallFigures &into, const CallFigures &from) {
    // Comparisons are strict, so on a tie the figures already held are kept. Figures and
    // TillCallFigures name these members alike, so the one template serves both.
    if (from.longest.wall > into.longest.wall) {
        into.longest = from.longest;
        into.longestBounds = from.longestBounds;
    }
    if (from.worstLineRatio > into.worstLineRatio) {
        into.worstLineRatio = from.worstLineRatio;
        into.worstLineCall = from.worstLineCall;
    }
}

} // namespace

// Whether chaos explains it is the word of the figures added last.
Disagreement &Disagreement::operator+=(const Disagreement &other) {
    // An entry with no count yet takes the other's first sighting; one that has a count keeps its
    // own.
    if (count == 0) firstSeen = other.firstSeen;
    count += other.count;
    explained = other.explained;
    return *this;
}

// Counts and times add up; the longest call and the worst ratio are the larger of the two.
TillCallFigures &TillCallFigures::operator+=(const TillCallFigures &other) {
    calls += other.calls;
    wall += other.wall;
    addEach(results, other.results);
    addEach(byFunction, other.byFunction);
    overAttempts += other.overAttempts;
    overLine += other.overLine;
    keepTheWorst(*this, other);
    return *this;
}

// Everything adds except the longest call and the worst line ratio, which keep the worse of the
// two.
Figures &Figures::operator+=(const Figures &other) {
    calls += other.calls;
    exchanges += other.exchanges;
    requestBytes += other.requestBytes;
    answerBytes += other.answerBytes;
    wall += other.wall;
    addEach(callsByFunction, other.callsByFunction);
    addEach(statuses, other.statuses);
    addEach(undocumentedStatuses, other.undocumentedStatuses);
    addEach(overwrittenGuards, other.overwrittenGuards);
    keepTheWorst(*this, other);
    overDocumented += other.overDocumented;
    overAttempts += other.overAttempts;
    overLine += other.overLine;
    addEach(disagreements, other.disagreements);
    addEach(chaos, other.chaos);
    till += other.till;
    return *this;
}

SaleFigures &SaleFigures::operator+=(const SaleFigures &other) {
    // Each plain count is reached through its member pointer in kSaleCounts, so adding a count
    // there covers it here, in write and in read.
    for (auto count : kSaleCounts) this->*count += other.*count;
    addEach(afterUnknown, other.afterUnknown);
    addEach(afterRestart, other.afterRestart);
    addEach(refused, other.refused);
    addEach(linesRefused, other.linesRefused);
    // The drawer figures add over the lines, each line having its own register.
    drawerAtStart += other.drawerAtStart;
    drawerAtEnd += other.drawerAtEnd;
    takenBySales += other.takenBySales;
    addEach(disagreements, other.disagreements);
    return *this;
}

RunResult &RunResult::operator+=(const RunResult &other) {
    figures += other.figures;
    sales += other.sales;
    return *this;
}

bool printReport(const Options &options, const RunResult &result, double elapsedSeconds,
                 const std::vector<std::string> &failures) {
    const Figures &f = result.figures;
    const SaleFigures &sales = result.sales;
    const TillCallFigures &lib = f.till;
    std::printf("\nZELM soak: seed %llu, chaos rate %.3g, %d line%s at once, %s, %s runs\n", u(options.seed),
                options.rate, options.jobs, options.jobs == 1 ? "" : "s",
                options.pace ? "paced (115200 baud)" : "unpaced", options.strictRuns ? "strict" : "lenient");
    // The time inside calls is summed over lines running at once, so it may exceed the elapsed
    // time.
    std::printf("%llu calls in %.1f s: %llu of the driver's, %llu of the till library's (%.1f s and %.1f s inside\n"
                "  them, summed over the lines); %zu exchanges, %zu bytes\n",
                u(f.calls + lib.calls), elapsedSeconds, u(f.calls), u(lib.calls), seconds(f.wall), seconds(lib.wall),
                f.exchanges, f.requestBytes + f.answerBytes);

    rule();
    std::printf("%-34s %10s\n", "Faults injected by chaos", "count");
    std::uint64_t injected = 0;
    for (std::size_t k = 0; k < f.chaos.size(); ++k) {
        std::printf("  %-32s %10llu\n", std::string(emu::chaosKindName(static_cast<emu::ChaosKind>(k))).c_str(),
                    u(f.chaos[k]));
        injected += f.chaos[k];
    }
    // The share is taken against exchanges, one answer each, and shown as 0 when there were none.
    std::printf("  %-32s %10llu  (%.2f %% of %zu answers)\n", "in all", u(injected),
                f.exchanges ? 100.0 * static_cast<double>(injected) / static_cast<double>(f.exchanges) : 0.0,
                f.exchanges);

    rule();
    std::printf("%-8s %10s  %s\n", "Status", "calls", "message");
    for (int code = 0; code < 256; ++code)
        if (f.statuses[code] != 0)
            std::printf("  %-6d %10llu  %s\n", code, u(f.statuses[code]),
                        messageOf(static_cast<unsigned char>(code)).c_str());

    rule();
    // ZELM_doCommand is counted apart from the others; the "48" in the text is fixed.
    int exported = 0;
    for (const auto &[name, n] : f.callsByFunction)
        if (name != "ZELM_doCommand") ++exported;
    std::printf("Driver functions the soak called itself: %d of the 48 exported, and ZELM_doCommand %s\n", exported,
                f.callsByFunction.count("ZELM_doCommand") ? "too" : "not");
    int column = 0;
    // Two names to a printed line: a newline follows every second entry.
    for (const auto &[name, n] : f.callsByFunction)
        std::printf("  %-24s %6llu%s", name.c_str(), u(n), ++column % 2 ? "" : "\n");
    // An odd count leaves the last line open, so it is ended here.
    if (column % 2) std::printf("\n");

    rule();
    const CallRecord &l = f.longest;
    std::printf("Longest call: %s, %.0f ms: %zu exchanges, %zu answers dropped\n", l.function.c_str(),
                Millis(l.wall).count(), l.requests, l.dropped);
    std::printf("  its bounds: this line %.1f s; attempts made %.0f s; documented %.0f s\n",
                seconds(f.longestBounds.line), seconds(f.longestBounds.attempts), seconds(f.longestBounds.documented));
    std::printf("Calls over the line's bound: %llu%s (closest: %.2f of it, %s)\n", u(f.overLine),
                options.smoke ? ", not enforced in a smoke run" : "", f.worstLineRatio, f.worstLineCall.c_str());
    std::printf("Calls over the attempts' bound: %llu; over the documented bound: %llu\n", u(f.overAttempts),
                u(f.overDocumented));
    std::printf("Statuses outside the table: %zu kinds\n", f.undocumentedStatuses.size());
    for (const auto &[what, n] : f.undocumentedStatuses) std::printf("  %s  x%llu\n", what.c_str(), u(n));
    std::printf("Calls that wrote outside their caller's buffers: %zu functions\n", f.overwrittenGuards.size());
    for (const auto &[what, n] : f.overwrittenGuards) std::printf("  %s  x%llu\n", what.c_str(), u(n));
    std::printf("Lines whose process crashed or hung: %zu\n", failures.size());
    for (const std::string &what : failures) std::printf("  %s\n", what.c_str());

    rule();
    std::printf("Till library calls: %llu: done %llu, refused %llu, unknown %llu\n", u(lib.calls), u(lib.results[0]),
                u(lib.results[1]), u(lib.results[2]));
    column = 0;
    for (const auto &[name, n] : lib.byFunction)
        std::printf("  %-24s %6llu%s", name.c_str(), u(n), ++column % 2 ? "" : "\n");
    if (column % 2) std::printf("\n");
    std::printf(
        "Longest: %s, %.0f ms: %zu exchanges, %zu answers dropped (this line's bound %.1f s, attempts' %.0f s)\n",
        lib.longest.function.c_str(), Millis(lib.longest.wall).count(), lib.longest.requests, lib.longest.dropped,
        seconds(lib.longestBounds.line), seconds(lib.longestBounds.attempts));
    std::printf(
        "Over the line's bound: %llu, reported only (closest: %.2f of it, %s); over the attempts' bound: %llu\n",
        u(lib.overLine), lib.worstLineRatio, lib.worstLineCall.c_str(), u(lib.overAttempts));

    rule();
    std::uint64_t refused = 0;
    for (const auto &[code, n] : sales.refused) refused += n;
    std::printf("Sales started: %llu (%llu whole, %llu step by step)\n", u(sales.started), u(sales.whole),
                u(sales.stepByStep));
    std::printf("  done (closed, as reported):     %8llu\n", u(sales.done));
    std::printf("  refused:                        %8llu ", u(refused));
    for (const auto &[code, n] : sales.refused) std::printf(" %d: %llu", code, u(n));
    std::printf("\n  annulled (the till's choice):    %8llu\n", u(sales.annulled));
    std::printf("  settled by resume: closed %llu, annulled %llu, left nothing %llu\n", u(sales.settledClosed),
                u(sales.settledAnnulled), u(sales.settledNone));
    // The array is indexed by the library's sale states, so only the four named ones are printed.
    const auto states = [](const std::array<std::uint64_t, 5> &n) {
        return "open " + std::to_string(n[ZELM_SALE_OPEN]) + ", closed " + std::to_string(n[ZELM_SALE_CLOSED]) +
               ", annulled " + std::to_string(n[ZELM_SALE_ANNULLED]) + ", left nothing " +
               std::to_string(n[ZELM_SALE_NONE]);
    };
    std::printf("Sales with an UNKNOWN outcome: %llu; their settlings by resume ended %s\n", u(sales.unknown),
                states(sales.afterUnknown).c_str());
    std::printf("Sales found unsettled by a reopened till: %llu (%llu restarts between a sale's steps, the rest\n"
                "  after an UNKNOWN); after those restarts resume ended %s\n",
                u(sales.foundAtOpen), u(sales.restartsInSale), states(sales.afterRestart).c_str());
    std::printf("Resume calls: %llu, %llu of them UNKNOWN\n", u(sales.resumeCalls), u(sales.resumeUnknown));
    std::printf("Goods lines on closed receipts: %llu; lines refused:", u(sales.linesTaken));
    for (const auto &[code, n] : sales.linesRefused) std::printf(" %d: %llu", code, u(n));
    std::printf("\nLog-ins after a receipt refused to the cashier: %llu; receipts left open by another program and\n"
                "  annulled by the till: %llu; shifts closed: %llu\n",
                u(sales.relogins), u(sales.foreignReceipts), u(sales.shiftsClosed));
    // Whatever change in the drawer the closed sales do not account for. For example, 1000.00 at
    // the start, 1500.00 at the end and 500.00 taken leave 0.
    const emu::Kopecks unexplainedCash = sales.drawerAtEnd - sales.drawerAtStart - sales.takenBySales;
    std::printf("Drawer: %s at the start, %s at the end: %s taken by the closed sales; unexplained %s\n",
                emu::moneyText(sales.drawerAtStart).c_str(), emu::moneyText(sales.drawerAtEnd).c_str(),
                emu::moneyText(sales.takenBySales).c_str(), emu::moneyText(unexplainedCash).c_str());
    std::printf("Sale-level disagreements (the register against the library's reports): %llu\n",
                u(sales.disagreementCount()));
    for (const auto &[what, d] : sales.disagreements) {
        std::printf("  %6llu  %s\n", u(d.count), what.c_str());
        std::printf("          first: %s\n", d.firstSeen.c_str());
    }

    rule();
    std::printf("Driver-level disagreements (the register against the driver's reports): %llu (unexplained: %llu)\n",
                u(f.disagreementCount()), u(f.unexplainedCount()));
    // Sorted by count, most first; stable_sort keeps the map's alphabetical order among equal
    // counts.
    std::vector<std::pair<std::string, Disagreement>> sorted(f.disagreements.begin(), f.disagreements.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a.second.count > b.second.count; });
    for (const auto &[what, d] : sorted) {
        std::printf("  %6llu  %s\n", u(d.count), what.c_str());
        std::printf("          first: %s\n", d.firstSeen.c_str());
    }
    rule();

    // The driver's line bound is waived only in a smoke run. The library's line bound never
    // decides the result.
    const bool timely =
        f.overDocumented == 0 && f.overAttempts == 0 && lib.overAttempts == 0 && (options.smoke || f.overLine == 0);
    // The run also needs at least one sale and one driver call, so a run that did nothing fails.
    const bool passed = failures.empty() && timely && f.undocumentedStatuses.empty() && f.overwrittenGuards.empty() &&
                        f.unexplainedCount() == 0 && unexplainedCash == 0 && sales.disagreementCount() == 0 &&
                        sales.started > 0 && f.calls > 0;
    std::printf("%s\n", passed ? "PASSED" : "FAILED");
    return passed;
}

} // namespace soak
