#include "soak_report.h"

#include "support/text_codec.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace soak {
namespace {

using Ns = std::chrono::nanoseconds;

// Fields are separated by tabs and lines by newlines, so neither may
// appear inside one.
std::string clean(std::string text) {
    std::replace(text.begin(), text.end(), '\t', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

long long ns(Clock::duration d) { return std::chrono::duration_cast<Ns>(d).count(); }
Clock::duration fromNs(long long n) { return std::chrono::duration_cast<Clock::duration>(Ns(n)); }

std::vector<std::string> fields(const std::string &line) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) out.push_back(field);
    return out;
}

unsigned long long number(const std::string &text) { return std::stoull(text); }

std::string messageOf(unsigned char code) {
    char text[256];
    unsigned int length = sizeof text;
    if (ZELM_getErrorString(text, &length, code) != 0) return "?";
    return zelmtest::fromCp1251(text);
}

double seconds(Clock::duration d) { return Millis(d).count() / 1000.0; }

void rule() { std::printf("%s\n", std::string(78, '-').c_str()); }

unsigned long long u(std::uint64_t n) { return static_cast<unsigned long long>(n); }

} // namespace

std::string write(const RunResult &r) {
    const Figures &f = r.figures;
    const TillFigures &t = r.till;
    std::ostringstream out;
    out << "totals\t" << f.calls << '\t' << f.exchanges << '\t' << f.requestBytes << '\t' << f.answerBytes << '\t'
        << ns(f.wall) << '\n';
    for (const auto &[name, n] : f.callsByFunction) out << "function\t" << name << '\t' << n << '\n';
    for (int code = 0; code < 256; ++code)
        if (f.statuses[code]) out << "status\t" << code << '\t' << f.statuses[code] << '\n';
    for (const auto &[what, n] : f.undocumentedStatuses) out << "undocumented\t" << clean(what) << '\t' << n << '\n';
    for (const auto &[what, n] : f.overwrittenGuards) out << "guard\t" << clean(what) << '\t' << n << '\n';
    out << "longest\t" << f.longest.function << '\t' << ns(f.longest.wall) << '\t' << f.longest.requests << '\t'
        << f.longest.dropped << '\t' << ns(f.longestBounds.line) << '\t' << ns(f.longestBounds.attempts) << '\t'
        << ns(f.longestBounds.documented) << '\n';
    out << "worst\t" << f.worstLineRatio << '\t' << clean(f.worstLineCall) << '\n';
    out << "over\t" << f.overDocumented << '\t' << f.overAttempts << '\t' << f.overLine << '\n';
    for (const auto &[what, d] : f.disagreements)
        out << "disagreement\t" << d.count << '\t' << d.explained << '\t' << clean(what) << '\t' << clean(d.firstSeen)
            << '\n';
    for (std::size_t k = 0; k < f.chaos.size(); ++k) out << "chaos\t" << k << '\t' << f.chaos[k] << '\n';
    out << "till\t" << t.receiptsStarted << '\t' << t.closedReported << '\t' << t.closedUnreported << '\t'
        << t.closedByRecovery << '\t' << t.annulled << '\t' << t.abandoned << '\t' << t.linesRegistered << '\t'
        << t.shiftsClosed << '\t' << t.stuck << '\t' << t.drawerAtStart << '\t' << t.drawerAtEnd << '\t'
        << t.takenReported << '\t' << t.takenUnreported << '\n';
    return out.str();
}

RunResult read(const std::string &text) {
    RunResult r;
    Figures &f = r.figures;
    TillFigures &t = r.till;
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
            f.chaos.at(number(v[1])) = number(v[2]);
        } else if (tag == "till" && v.size() == 14) {
            t = {number(v[1]), number(v[2]), number(v[3]), number(v[4]),          number(v[5]),
                 number(v[6]), number(v[7]), number(v[8]), number(v[9]),          std::stoll(v[10]),
                 std::stoll(v[11]), std::stoll(v[12]), std::stoll(v[13])};
        }
    }
    return r;
}

void add(RunResult &into, const RunResult &from) {
    Figures &a = into.figures;
    const Figures &b = from.figures;
    a.calls += b.calls;
    a.exchanges += b.exchanges;
    a.requestBytes += b.requestBytes;
    a.answerBytes += b.answerBytes;
    a.wall += b.wall;
    for (const auto &[k, n] : b.callsByFunction) a.callsByFunction[k] += n;
    for (int code = 0; code < 256; ++code) a.statuses[code] += b.statuses[code];
    for (const auto &[k, n] : b.undocumentedStatuses) a.undocumentedStatuses[k] += n;
    for (const auto &[k, n] : b.overwrittenGuards) a.overwrittenGuards[k] += n;
    if (b.longest.wall > a.longest.wall) {
        a.longest = b.longest;
        a.longestBounds = b.longestBounds;
    }
    if (b.worstLineRatio > a.worstLineRatio) {
        a.worstLineRatio = b.worstLineRatio;
        a.worstLineCall = b.worstLineCall;
    }
    a.overDocumented += b.overDocumented;
    a.overAttempts += b.overAttempts;
    a.overLine += b.overLine;
    for (const auto &[k, d] : b.disagreements) {
        Disagreement &mine = a.disagreements[k];
        if (mine.count == 0) mine.firstSeen = d.firstSeen;
        mine.count += d.count;
        mine.explained = d.explained;
    }
    for (std::size_t k = 0; k < a.chaos.size(); ++k) a.chaos[k] += b.chaos[k];

    TillFigures &s = into.till;
    const TillFigures &t = from.till;
    s.receiptsStarted += t.receiptsStarted;
    s.closedReported += t.closedReported;
    s.closedUnreported += t.closedUnreported;
    s.closedByRecovery += t.closedByRecovery;
    s.annulled += t.annulled;
    s.abandoned += t.abandoned;
    s.linesRegistered += t.linesRegistered;
    s.shiftsClosed += t.shiftsClosed;
    s.stuck += t.stuck;
    s.drawerAtStart += t.drawerAtStart;
    s.drawerAtEnd += t.drawerAtEnd;
    s.takenReported += t.takenReported;
    s.takenUnreported += t.takenUnreported;
}

bool printReport(const Options &options, const RunResult &result, double elapsedSeconds,
                 const std::vector<std::string> &failures) {
    const Figures &f = result.figures;
    const TillFigures &till = result.till;
    std::printf("\nZELM soak: seed %llu, chaos rate %.3g, %d line%s at once, %s\n", u(options.seed), options.rate,
                options.jobs, options.jobs == 1 ? "" : "s", options.pace ? "paced (115200 baud)" : "unpaced");
    std::printf("%llu calls in %.1f s (%.1f s inside calls, summed over the lines); %zu exchanges, %zu bytes\n",
                u(f.calls), elapsedSeconds, seconds(f.wall), f.exchanges, f.requestBytes + f.answerBytes);

    rule();
    std::printf("%-34s %10s\n", "Faults injected by chaos", "count");
    std::uint64_t injected = 0;
    for (std::size_t k = 0; k < f.chaos.size(); ++k) {
        std::printf("  %-32s %10llu\n", std::string(emu::chaosKindName(static_cast<emu::ChaosKind>(k))).c_str(),
                    u(f.chaos[k]));
        injected += f.chaos[k];
    }
    std::printf("  %-32s %10llu  (%.2f %% of %zu answers)\n", "in all", u(injected),
                f.exchanges ? 100.0 * static_cast<double>(injected) / static_cast<double>(f.exchanges) : 0.0,
                f.exchanges);

    rule();
    std::printf("%-8s %10s  %s\n", "Status", "calls", "message");
    for (int code = 0; code < 256; ++code)
        if (f.statuses[code] != 0)
            std::printf("  %-6d %10llu  %s\n", code, u(f.statuses[code]), messageOf(static_cast<unsigned char>(code)).c_str());

    rule();
    int exported = 0;
    for (const auto &[name, n] : f.callsByFunction)
        if (name != "ZELM_doCommand") ++exported;
    std::printf("Functions called: %d of the 48 exported, and ZELM_doCommand %s\n", exported,
                f.callsByFunction.count("ZELM_doCommand") ? "too" : "not");
    int column = 0;
    for (const auto &[name, n] : f.callsByFunction)
        std::printf("  %-24s %6llu%s", name.c_str(), u(n), ++column % 2 ? "" : "\n");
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
    std::printf("Receipts started %llu: closed and reported 0: %llu (of them finished by recovery: %llu);\n"
                "  closed while the driver reported a failure: %llu; annulled: %llu (given up after a failure: %llu)\n",
                u(till.receiptsStarted), u(till.closedReported), u(till.closedByRecovery), u(till.closedUnreported),
                u(till.annulled), u(till.abandoned));
    std::printf("Goods lines on the register: %llu; shifts closed: %llu; recoveries that failed: %llu\n",
                u(till.linesRegistered), u(till.shiftsClosed), u(till.stuck));
    const emu::Kopecks unexplainedCash =
        till.drawerAtEnd - till.drawerAtStart - till.takenReported - till.takenUnreported;
    std::printf("Drawer: %s at the start, %s at the end: %s taken by receipts reported closed,\n"
                "  %s by receipts closed while the driver reported a failure; unexplained %s\n",
                emu::moneyText(till.drawerAtStart).c_str(), emu::moneyText(till.drawerAtEnd).c_str(),
                emu::moneyText(till.takenReported).c_str(), emu::moneyText(till.takenUnreported).c_str(),
                emu::moneyText(unexplainedCash).c_str());

    rule();
    std::printf("Disagreements between the driver's reports and the register: %llu (unexplained: %llu)\n",
                u(f.disagreementCount()), u(f.unexplainedCount()));
    std::vector<std::pair<std::string, Disagreement>> sorted(f.disagreements.begin(), f.disagreements.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a.second.count > b.second.count; });
    for (const auto &[what, d] : sorted) {
        std::printf("  %6llu  %s\n", u(d.count), what.c_str());
        std::printf("          first: %s\n", d.firstSeen.c_str());
    }
    rule();

    const bool timely = f.overDocumented == 0 && f.overAttempts == 0 && (options.smoke || f.overLine == 0);
    const bool passed = failures.empty() && timely && f.undocumentedStatuses.empty() && f.overwrittenGuards.empty() &&
                        f.unexplainedCount() == 0 && unexplainedCash == 0 && till.stuck == 0 && f.calls > 0;
    std::printf("%s\n", passed ? "PASSED" : "FAILED");
    return passed;
}

} // namespace soak
