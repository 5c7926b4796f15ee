// SPDX-License-Identifier: MIT
#include "till.h"

#include "code_page.h"
#include "memory_fields.h"
#include "memory_map.h"
#include "print_layout.h"
#include "register_core.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

namespace soak {
namespace {

// Driver status codes the checks compare against. Only kOk counts as success in checkOnce and in
// the status tests of the table, password and cashier operations. The others are the specific
// answers that expectStatus and the query checks demand in named situations.
constexpr StatusCode kOk = 0;
constexpr StatusCode kNotConnected = 201;
constexpr StatusCode kAlreadyConnected = 253;
constexpr StatusCode kBadPort = 252;
constexpr StatusCode kWrongReceiptNumber = 238;
constexpr StatusCode kNoSuchTax = 239;
constexpr StatusCode kNoSuchOperation = 241;

// What a failing line gives; a till tries again after these.
bool lineFailure(StatusCode s) { return s == 250 || s == 126 || s == 127 || s == 128; }

// Gives the decimal text of a status code, used by every message that quotes one, such as "status
// 201 where the header documents 0".
std::string code(StatusCode s) { return std::to_string(int{s}); }

// Renders kopecks as money text through emu::moneyText. Drawer moves, subtotals and totals in
// disagreement details all pass through here.
std::string money(emu::Kopecks k) { return emu::moneyText(k); }

// Formats a command byte as "0x" and two upper-case hex digits, e.g. 0x3F. The eight-byte buffer
// holds the four characters and the terminating NUL.
std::string hex(std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// Falls back to the word "command" when the register core has no name for the byte, so a cause
// never ends with empty parentheses.
std::string commandName(std::uint8_t c) {
    const std::string_view name = emu::RegisterCore::commandName(c);
    return name.empty() ? "command" : std::string(name);
}

// These two command bytes are ranked last in causeOf. Spoiled answers to them are blamed only when
// no spoiled answer to another command was injected. raw() sends 0x3F as its own poll frame.
bool isPollOrRepeat(std::uint8_t c) { return c == 0x3F || c == 0x05; }

// What chaos did during the call that can part a report from the deed:
// for a dead line the answer it lost, else the answer it cut short or
// split (the driver then sends the request again) or spoiled.
std::optional<std::string> causeOf(const CallRecord &call) {
    // Points into call.injections, so it is valid only while `call` lives. Each pass of `consider`
    // overwrites it on every match, so the last matching injection of a pass is the one reported.
    const emu::ChaosInjection *found = nullptr;
    auto consider = [&](auto &&wanted) {
        for (const emu::ChaosInjection &i : call.injections)
            if (wanted(i)) found = &i;
    };
    using K = emu::ChaosKind;
    // Three passes, each run only if the one before found nothing. For status 250 a dropped answer
    // comes first. Next comes a short, split or corrupted answer to any command but poll or
    // repeat. Last comes any of the four kinds on any command. Example: status 250 with a
    // corrupted poll answer and a dropped answer on another command picks the dropped answer.
    if (call.status == 250) consider([](const auto &i) { return i.kind == K::DroppedAnswer; });
    if (!found)
        consider([](const auto &i) {
            return (i.kind == K::ShortAnswer || i.kind == K::SplitAnswer || i.kind == K::CorruptByte) &&
                   !isPollOrRepeat(i.command);
        });
    // The last pass also covers dropped answers on calls whose status is not 250, and damage to
    // poll or repeat answers. A call whose injections are all of other kinds yields no cause.
    if (!found)
        consider([](const auto &i) {
            return i.kind == K::DroppedAnswer || i.kind == K::ShortAnswer || i.kind == K::SplitAnswer ||
                   i.kind == K::CorruptByte;
        });
    // With no matching injection, disagree() files the case as UNEXPLAINED instead of blaming
    // chaos.
    if (!found) return std::nullopt;
    // Produces text like "<kind> on the answer to 0x3F (<name>)", which disagree() appends after "
    // <- ".
    return std::string(emu::chaosKindName(found->kind)) + " on the answer to " + hex(found->command) + " (" +
           commandName(found->command) + ")";
}

// Pads or truncates the name with spaces to emu::kCashierNameLength, so the Cashier compares equal
// to the one in a register snapshot. logIn and changeCashier compare in this form.
emu::Cashier registerForm(const std::string &password, const std::string &name, std::uint8_t code) {
    std::string padded = name;
    padded.resize(emu::kCashierNameLength, ' ');
    return {password, padded, code};
}

// Resizes to exactly `width`. Shorter text is space-padded and longer text is cut. The expected
// fixed-width table entries are built this way.
std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// Gives the host's local time through POSIX localtime_r. If the conversion fails, the
// zero-initialised tm is returned unchanged.
std::tm hostNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts;
}

// Takes a two-digit register year y as the year 2000 + y and builds the calendar day from day,
// month and that year.
std::chrono::sys_days dayOf(int day, int month, int year) {
    using namespace std::chrono;
    return sys_days{std::chrono::year{2000 + year} / std::chrono::month{static_cast<unsigned>(month)} /
                    std::chrono::day{static_cast<unsigned>(day)}};
}

// Minutes between two register times; a clock may tick over between.
long minutesApart(const DateTimeRecord &a, const emu::RegisterTime &b) {
    using namespace std::chrono;
    // A month or day out of range in the driver's record returns 1,000,000. This is far above the
    // one-minute tolerance callers allow, so it shows as a disagreement instead of building an
    // invalid chrono date.
    if (a.month < 1 || a.month > 12 || a.day < 1 || a.day > 31) return 1'000'000;
    // Both times become minutes since the epoch. The absolute difference is returned, so the order
    // of the arguments does not matter. Example: 23:59 and 00:00 on the next day give 1, which
    // passes the callers' "> 1" test.
    const auto ta = dayOf(a.day, a.month, a.year) + hours{a.hour} + minutes{a.minute};
    const auto tb = dayOf(b.day, b.month, b.year) + hours{b.hour} + minutes{b.minute};
    return std::labs(static_cast<long>(duration_cast<minutes>(ta - tb).count()));
}

// Reads at most `length` bytes from the guarded buffer and stops at the first NUL. A buffer the
// driver left unterminated yields exactly `length` characters, with no read past its end.
std::string text(const Guarded &g, std::size_t length) {
    const char *p = reinterpret_cast<const char *>(g.bytes());
    return std::string(p, strnlen(p, length));
}

} // namespace

// Sums the counts of every kind rather than counting the kinds. Two kinds seen 3 and 1 times give
// 4.
std::uint64_t SaleFigures::disagreementCount() const {
    std::uint64_t n = 0;
    for (const auto &[what, d] : disagreements) n += d.count;
    return n;
}

// The random engine is seeded from the seed times a fixed odd multiplier plus one, so seed 0 still
// gives state 1. The state file lives in the temporary directory and is named by process id and
// seed, so soaked lines in parallel processes get separate files.
Till::Till(Harness &harness, std::uint64_t seed)
    : h_(harness), seed_(seed), random_(seed * 0x9E3779B97F4A7C15ULL + 1),
      stateFile_((std::filesystem::temp_directory_path() /
                  ("zelm-soak-" + std::to_string(getpid()) + "-" + std::to_string(seed) + ".state"))
                     .string()) {
    // Removes any file left under the same name, so the first openTill starts with no sale
    // recorded. Removing a missing file is not an error for std::filesystem::remove.
    std::filesystem::remove(stateFile_);
}

// Closes the library's till first, then deletes its state file.
Till::~Till() {
    till_.close();
    std::filesystem::remove(stateFile_);
}

// When chaos may explain the case, the cause is sought in the last driver call. A found cause
// files the case as chaos-explained with "<- cause" appended. Otherwise it is filed as
// UNEXPLAINED. The detail always lists every injection of that call, joined by "; ".
void Till::disagree(const std::string &what, const std::string &detail, bool mayBeChaos) {
    const std::optional<std::string> cause = mayBeChaos ? causeOf(h_.last()) : std::nullopt;
    // All that chaos did during the call, for whoever follows the case up.
    std::string seen = detail;
    for (const emu::ChaosInjection &i : h_.last().injections)
        seen +=
            std::string(seen.empty() ? "" : "; ") + std::string(emu::chaosKindName(i.kind)) + " on " + hex(i.command);
    if (cause)
        h_.disagree(what + " <- " + *cause, seen, true);
    else
        h_.disagree("UNEXPLAINED: " + what, seen, false);
}

// Counts each kind of sale disagreement by its text. Only the first occurrence builds the
// firstSeen detail; later ones just increment. The post-increment test passes only while the count
// was 0.
void Till::saleDisagrees(const Sale &s, const std::string &what, const std::string &detail) {
    Disagreement &d = figures_.disagreements[what];
    if (d.count++ > 0) return;
    // Enough to follow the case up: the sale, the library's last call and
    // what chaos did to its answers.
    const CallRecord &call = h_.lastTillCall();
    // Builds the case report, e.g. "seed 7, sale S7-000012 (step by step), after zelm_sale_pay
    // (status …): detail; ShortAnswer on 0x…". It describes the library's last call
    // (lastTillCall), not the last driver call.
    std::string seen = "seed " + std::to_string(seed_) + ", sale " + s.plan.id +
                       (s.plan.whole ? " (whole)" : " (step by step)") + ", after " + call.function + " (status " +
                       code(call.status) + ")";
    if (!detail.empty()) seen += ": " + detail;
    for (const emu::ChaosInjection &i : call.injections)
        seen += "; " + std::string(emu::chaosKindName(i.kind)) + " on " + hex(i.command);
    d.firstSeen = seen;
}

// A mismatch here is never attributed to chaos, since these calls check documented answers in
// fixed situations.
void Till::expectStatus(StatusCode got, StatusCode wanted) {
    if (got != wanted) disagree("status " + code(got) + " where the header documents " + code(wanted), "", false);
}

// Counts tape lines equal to `line` exactly, in the last call's tape only, not the whole sale's.
std::size_t Till::printedTimes(const std::string &line) const {
    return static_cast<std::size_t>(std::count(lastTape_.begin(), lastTape_.end(), line));
}

// A command that prints `line` once: reported done, it was done once;
// reported failed, it may have been done anyway.
void Till::checkOnce(const std::string &what, const std::string &line) {
    // Three rules on the last call. Reported done with nothing printed is unexplained. Printed
    // more than once, or printed though the call failed, may be chaos, e.g. a split answer that
    // made the driver resend. Example: status ok and the line printed twice gives "done 2 times,
    // reported once".
    const std::size_t n = printedTimes(line);
    const StatusCode st = h_.last().status;
    if (st == kOk && n == 0) disagree(what + " reported done, not done", line, false);
    if (st == kOk && n > 1) disagree(what + " done " + std::to_string(n) + " times, reported once", line);
    if (st != kOk && n > 0) disagree(what + " done, driver reported " + code(st), line);
}

StatusCode Till::act(const char *function, Effect effect, const std::function<StatusCode()> &body,
                     std::initializer_list<const Guarded *> guards) {
    // The snapshot is taken before the call, so after_ minus before_ shows exactly what this one
    // driver call did to the register. Callers read before_ and after_ for their own checks.
    before_ = h_.snapshot();
    const StatusCode st = h_.call(function, body, guards);
    after_ = h_.snapshot();
    // The call's tape goes both to lastTape_ for checks of this call and to saleTape_. Driver
    // calls made in the middle of a sale, such as query(), then count towards that sale's printed
    // lines too.
    lastTape_ = h_.takeTape();
    saleTape_.insert(saleTape_.end(), lastTape_.begin(), lastTape_.end());

    // Receipts are the library's: no call of the soak's own closes or
    // annuls one, nor moves the drawer.
    const long closed = static_cast<long>(after_.completed) - static_cast<long>(before_.completed);
    const long annulled = static_cast<long>(after_.annulled) - static_cast<long>(before_.annulled);
    const long shifts = static_cast<long>(after_.shiftCounter) - static_cast<long>(before_.shiftCounter);
    const emu::Kopecks taken = after_.cash - before_.cash;
    // Calls made through act never close, pay or annul anything. Any move of completed, cash or
    // annulled is therefore unexplained and is not blamed on chaos.
    if (closed != 0 || taken != 0)
        disagree("documents closed or drawer moved by a call that closes nothing", money(taken), false);
    if (annulled != 0) disagree("a receipt annulled by a call that annuls nothing", "", false);

    // A shift-closing call must step the shift counter by exactly one. A close that happened
    // despite a failed status may be chaos. A close reported done that moved the counter by zero
    // or by two is unexplained. Any other call moving the counter at all is unexplained.
    if (effect == Effect::ShiftClose) {
        if (shifts == 1) {
            ++figures_.shiftsClosed;
            if (st != kOk) disagree("shift closed, driver reported " + code(st), "");
            if (after_.shiftOpen()) disagree("shift closed but its receipts still counted", "", false);
        } else if (st == kOk) {
            disagree("driver reported a shift closed, the register closed " + std::to_string(shifts), "", false);
        }
    } else if (shifts != 0) {
        disagree("a shift closed by a call that closes none", "", false);
    }
    return st;
}

// Library calls pass through the harness's till wrapper without snapshots. Only the tape is
// collected, into both lastTape_ and saleTape_, as act does.
zelm::Outcome Till::lib(const char *function, const std::function<zelm::Outcome()> &body) {
    const zelm::Outcome o = h_.tillCall(function, body);
    lastTape_ = h_.takeTape();
    saleTape_.insert(saleTape_.end(), lastTape_.begin(), lastTape_.end());
    return o;
}

void Till::run(std::size_t calls) {
    // The drawer is recorded before the first call, so the report can set takenBySales against
    // drawerAtEnd − drawerAtStart.
    figures_.drawerAtStart = h_.snapshot().cash;
    openTill();
    using Operation = void (Till::*)();
    // Weights sum to 90.5 and discrete_distribution normalises them. A sale is chosen about
    // 30/90.5 ≈ 33% of the time and a query about 28%.
    const std::pair<double, Operation> operations[] = {
        {30, &Till::sale},
        {25, &Till::query},
        {8, &Till::printing},
        {6, &Till::raw},
        {3, &Till::clock},
        {3, &Till::journalReport},
        {2, &Till::readings},
        {2, &Till::writeOff},
        {1.5, &Till::closeShift},
        {1.5, &Till::writeOperation},
        {1.5, &Till::writeTax},
        {1, &Till::writeEnterpriseName},
        {1, &Till::setAuthorizationPassword},
        {1, &Till::logIn},
        {1, &Till::changeCashier},
        {1, &Till::changeAdminPassword},
        {0.5, &Till::diagnostics},
        {1, &Till::restartLine},
        {0.5, &Till::foreignReceipt},
    };
    std::vector<double> weights;
    for (const auto &[weight, op] : operations) weights.push_back(weight);
    std::discrete_distribution<std::size_t> choose(weights.begin(), weights.end());
    // Counts driver calls and library till calls together. The limit is checked only before each
    // operation, and one operation may make many calls, so a run can end above `calls`.
    const auto made = [&] { return h_.figures().calls + h_.figures().till.calls; };
    while (made() < calls) (this->*operations[choose(random_)].second)();
    // Leftovers are settled before the closing drawer is read, so no open sale is left out of
    // drawerAtEnd.
    clearLeftovers();
    figures_.drawerAtEnd = h_.snapshot().cash;
}

// --- the library's till -----------------------------------------------------

void Till::openTill() {
    // Each attempt flips a coin between syncing and not syncing the state file. An unknown outcome
    // just retries. Any other failure is recorded under the placeholder sale "-" and also retried.
    // After 100 failures the soak of this line is abandoned by exception.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Flushed to the disk or not: the records are the same.
        const bool sync = chance(0.5);
        const zelm::Outcome o = lib("zelm_till_open", [&] {
            return till_.open({"", Harness::kPort, stateFile_, sync});
        });
        if (o.done()) return;
        // UNKNOWN: the register did not answer the till's first question;
        // anything else is the library's fault, as the line is there.
        if (!o.unknown()) {
            Sale none;
            none.plan.id = "-";
            saleDisagrees(none, "the till library would not open the line", o.text());
        }
    }
    throw std::runtime_error("the till library did not open the line in 100 attempts");
}

// Closing goes through lib with an empty Outcome, so it is timed and its tape collected like any
// library call. The sale state the reopened till finds is returned for the caller to judge.
zelm_sale_state Till::reopen() {
    lib("zelm_till_close", [&] {
        till_.close();
        return zelm::Outcome{};
    });
    openTill();
    return till_.saleInfo().state;
}

// What a shop's program does at its start: settles whatever it finds
// before the first sale. Here it means a fault seen already (counted where
// it showed); settled so that the next sales are judged on their own.
void Till::clearLeftovers() {
    // Returns at once unless the till has an open or unsettled sale, or the register shows a
    // receipt open. Only then is the case recorded.
    if (till_.saleInfo().state != ZELM_SALE_OPEN && till_.saleInfo().state != ZELM_SALE_UNSETTLED &&
        !h_.snapshot().receiptOpen)
        return;
    Sale s;
    s.plan.id = "left over";
    s.before = h_.snapshot();
    saleDisagrees(s, "a sale or a receipt left open between sales",
                  "the till's sale state " + std::to_string(till_.saleInfo().state));
    // The steps run in order. An open sale is annulled. A receipt still on the register that the
    // till does not hold as unsettled is made known by reopening the till. Whatever is then
    // unsettled is resumed with ANNUL forced.
    if (till_.saleInfo().state == ZELM_SALE_OPEN) lib("zelm_sale_annul", [&] { return till_.annul(); });
    if (till_.saleInfo().state != ZELM_SALE_UNSETTLED && h_.snapshot().receiptOpen) reopen();
    if (till_.saleInfo().state == ZELM_SALE_UNSETTLED) settleByResume(s, Cause::LeftOver, ZELM_RESUME_ANNUL);
}

// --- sales ------------------------------------------------------------------

void Till::sale() {
    // Leftovers are settled first so that each sale is judged on its own. Without a cashier after
    // five log-in tries, no sale is made.
    clearLeftovers();
    if (!ensureCashier()) return;
    Sale s;
    PlanChoices choices;
    choices.cashier = {cashier_->password, emu::trimmed(cashier_->name), cashier_->code};
    char id[32];
    // The id is "S", the seed, "-" and the sale counter in six digits. The counter is
    // pre-incremented, so seed 7's first sale is "S7-000001".
    std::snprintf(id, sizeof id, "S%llu-%06llu", static_cast<unsigned long long>(seed_),
                  static_cast<unsigned long long>(++sales_));
    s.plan = makePlan(random_, id, names_, choices);
    // Each planned line starts as NotSent. The snapshot and the cleared saleTape_ are set before
    // any call, so finish() judges this sale's effects only.
    s.fates.assign(s.plan.lines.size(), Fate::NotSent);
    s.before = h_.snapshot();
    saleTape_.clear();
    ++figures_.started;
    if (s.plan.whole) {
        ++figures_.whole;
        sellWhole(s);
    } else {
        ++figures_.stepByStep;
        sellStepByStep(s);
    }
}

// A whole sale goes through one library call. Done means closed. Refused ends the sale and may
// trigger a fresh log-in. An unknown outcome is settled through resume.
void Till::sellWhole(Sale &s) {
    const zelm::Sale sale = wholeSale(s.plan);
    // The payment is kept before selling, so checkClosed can judge a sale that resume closes after
    // an unknown outcome.
    s.paid = sale.payment;
    const zelm::Outcome o = lib("zelm_till_sell", [&] { return till_.sell(sale); });
    if (o.done()) return finish(s, Ending::Done, ZELM_SALE_CLOSED);
    if (o.refused()) {
        finish(s, Ending::Refused, till_.saleInfo().state, o.code());
        return afterRefusedOpening(o);
    }
    ++figures_.unknown;
    zelm_sale_info info = settleByResume(s, Cause::Unknown);
    // Continued, a whole sale is closed; it is left open only when the
    // library was told to annul it and could not tell how.
    for (int round = 0; info.state == ZELM_SALE_OPEN && round < 10; ++round) {
        saleDisagrees(s, "a whole sale left open by resume");
        const zelm::Outcome annulled = lib("zelm_sale_annul", [&] { return till_.annul(); });
        // An annul whose outcome is unknown goes back through resume. A known one is read from the
        // till's sale info. Ten rounds bound the loop, and finish() then reports whatever state is
        // left.
        info = annulled.unknown() ? settleByResume(s, Cause::Unknown) : till_.saleInfo();
    }
    finish(s, Ending::Settled, info.state);
}

void Till::sellStepByStep(Sale &s) {
    // countUnknown counts the sale once in figures_.unknown, however many unknown outcomes it
    // meets.
    bool unknown = false;
    const auto countUnknown = [&] {
        if (!unknown) ++figures_.unknown;
        unknown = true;
    };
    // Rebuilt from the fates on every call, so it always reflects the latest settled line
    // outcomes.
    const auto taken = [&] {
        std::vector<const zelm::Line *> lines;
        for (std::size_t i = 0; i < s.fates.size(); ++i)
            if (s.fates[i] == Fate::Taken) lines.push_back(&s.plan.lines[i]);
        return lines;
    };

    // A refused opening ends the sale. An unknown one is resumed, and only a sale left open
    // (continued) goes on to its lines.
    zelm::Outcome o = lib("zelm_sale_open", [&] { return till_.openSale(s.plan.id, s.plan.cashier, s.plan.section); });
    if (o.refused()) {
        finish(s, Ending::Refused, till_.saleInfo().state, o.code());
        return afterRefusedOpening(o);
    }
    if (o.unknown()) {
        countUnknown();
        const zelm_sale_info info = settleByResume(s, Cause::Unknown);
        if (info.state != ZELM_SALE_OPEN) return finish(s, Ending::Settled, info.state);
    }

    for (std::size_t i = 0; i < s.plan.lines.size(); ++i) {
        // A look at the register between the steps, as a till shows the
        // cash or the shift; and now and then the till's program restarts
        // with the receipt open.
        if (chance(0.04)) query();
        // A 2% chance per line that the till program restarts mid-sale. The reopened till must
        // find the sale unsettled. It is then settled by resume with Cause::Restart. A continued
        // sale must hold exactly the lines whose fates say Taken.
        if (chance(0.02)) {
            ++figures_.restartsInSale;
            const zelm_sale_state found = reopen();
            if (found == ZELM_SALE_UNSETTLED)
                ++figures_.foundAtOpen;
            else
                saleDisagrees(s, "a reopened till did not find its open sale unsettled",
                              "state " + std::to_string(found));
            const zelm_sale_info info = settleByResume(s, Cause::Restart);
            if (info.state != ZELM_SALE_OPEN) return finish(s, Ending::Settled, info.state);
            if (info.lines != taken().size())
                saleDisagrees(s, "a resumed sale holds other lines than were reported taken",
                              std::to_string(info.lines) + " lines, " + std::to_string(taken().size()) + " taken");
        }
        // The count before the add decides an unknown add by the resumed sale's line count. Before
        // + 1 means this line was taken, and before means it was not. Example: 3 taken and resume
        // shows 4, so line i is Taken. Any other count is a disagreement and the fate stays
        // Unsure.
        const std::size_t before = taken().size();
        o = lib("zelm_sale_add", [&] { return till_.add(s.plan.lines[i]); });
        if (o.done()) {
            s.fates[i] = Fate::Taken;
            continue;
        }
        if (o.refused()) {
            s.fates[i] = Fate::NotTaken;
            // Refused lines are counted per refusal code. The sale goes on without them.
            ++figures_.linesRefused[o.code()];
            continue;
        }
        countUnknown();
        s.fates[i] = Fate::Unsure;
        const zelm_sale_info info = settleByResume(s, Cause::Unknown);
        if (info.state != ZELM_SALE_OPEN) return finish(s, Ending::Settled, info.state);
        if (info.lines == before + 1) {
            s.fates[i] = Fate::Taken;
        } else if (info.lines == before) {
            s.fates[i] = Fate::NotTaken;
        } else {
            saleDisagrees(s, "a resumed sale holds other lines than were reported taken",
                          std::to_string(info.lines) + " lines, " + std::to_string(before) + " taken before");
        }
    }

    // The paying phase, at most ten rounds. Once a pay refusal is recorded, every later round goes
    // straight to annulling, and finish() reports the sale as Refused with that code.
    std::optional<int> refusal;
    for (int round = 0; round < 10; ++round) {
        const long long subtotal = subtotalOf(taken());
        // The till pays unless a refusal came earlier, no line was taken, or a 12% chance picks
        // annulling instead. In 70% of paying rounds the register's subtotal is read first and
        // compared with the sum of the taken lines.
        if (!refusal && !taken().empty() && !chance(0.12)) {
            if (chance(0.7)) {
                long long shown = 0;
                o = lib("zelm_sale_subtotal", [&] { return till_.subtotal(shown); });
                if (o.done() && shown != subtotal)
                    saleDisagrees(s, "the register's subtotal is not what the lines reported taken make",
                                  money(shown) + " against " + money(subtotal));
                if (till_.saleInfo().state != ZELM_SALE_OPEN)
                    saleDisagrees(s, "reading the subtotal left the sale other than open", o.text());
            }
            // s.paid is set before paying, so a payment whose outcome is unknown and that resume
            // then closes is still checked against it.
            s.paid = paymentFor(s.plan, subtotal);
            o = lib("zelm_sale_pay", [&] { return till_.pay(*s.paid); });
            if (o.done()) return finish(s, Ending::Done, ZELM_SALE_CLOSED);
            // An unknown payment is resumed. A sale left open goes round again and pays anew on
            // the same taken lines.
            if (o.unknown()) {
                countUnknown();
                const zelm_sale_info info = settleByResume(s, Cause::Unknown);
                if (info.state != ZELM_SALE_OPEN) return finish(s, Ending::Settled, info.state);
                continue;
            }
            // Refused: the receipt stays open, and is annulled.
            refusal = o.code();
        }
        o = lib("zelm_sale_annul", [&] { return till_.annul(); });
        // refusal.value_or(0) gives code 0 to a plain annul, and the refusal code when a pay
        // refusal led to the annul.
        if (o.done())
            return finish(s, refusal ? Ending::Refused : Ending::Annulled, ZELM_SALE_ANNULLED, refusal.value_or(0));
        // An unknown annul is resumed like an unknown payment. A sale still open falls through to
        // the next round.
        if (o.unknown()) {
            countUnknown();
            const zelm_sale_info info = settleByResume(s, Cause::Unknown);
            if (info.state != ZELM_SALE_OPEN) return finish(s, Ending::Settled, info.state);
        }
        // Refused: the line failed through every attempt, and the receipt
        // is still open: another round.
    }
    // Ten rounds without paying or annulling are recorded, and clearLeftovers annuls what remains.
    saleDisagrees(s, "a sale neither paid nor annulled in ten rounds");
    clearLeftovers();
}

zelm_sale_info Till::settleByResume(Sale &s, Cause cause, std::optional<zelm_resume_choice> forced) {
    // Without a forced choice, the resume choice is a coin flip between continue and annul.
    zelm_resume_choice choice = forced.value_or(chance(0.5) ? ZELM_RESUME_CONTINUE : ZELM_RESUME_ANNUL);
    // The till's program may die before it learns the outcome: the next
    // one finds the sale in its state file.
    if (cause == Cause::Unknown && chance(0.1)) {
        // In 10% of unknown outcomes the till program also restarts. The reopened till must find
        // the sale unsettled in its state file before resume is tried.
        const zelm_sale_state found = reopen();
        if (found == ZELM_SALE_UNSETTLED)
            ++figures_.foundAtOpen;
        else
            saleDisagrees(s, "a reopened till did not find the unknown sale unsettled",
                          "state " + std::to_string(found));
    }
    // Up to 300 resume calls. An unknown outcome retries. A still-unsettled state retries too,
    // switching to ANNUL after a refusal. The first settled state is checked, counted and
    // returned.
    for (int attempt = 0; attempt < 300; ++attempt) {
        zelm_sale_info info{};
        const zelm::Outcome o = lib("zelm_till_resume", [&] { return till_.resume(choice, &info); });
        ++figures_.resumeCalls;
        if (o.unknown()) {
            ++figures_.resumeUnknown;
            continue;
        }
        if (info.state == ZELM_SALE_UNSETTLED) {
            // A receipt the till does not know can only be annulled.
            if (o.refused()) choice = ZELM_RESUME_ANNUL;
            continue;
        }
        // A receipt nobody here knew has no id; a sale of the soak's keeps its own.
        if (!s.plan.lines.empty() && info.state != ZELM_SALE_NONE && s.plan.id != info.id)
            saleDisagrees(s, "resume settled a sale of another id", info.id);
        // Settled states are counted per cause, indexed by state number. at() throws rather than
        // writing past the figures for an unexpected state. Cause::LeftOver is counted in neither.
        const auto state = static_cast<std::size_t>(info.state);
        if (cause == Cause::Unknown) ++figures_.afterUnknown.at(state);
        if (cause == Cause::Restart) ++figures_.afterRestart.at(state);
        return info;
    }
    saleDisagrees(s, "a sale stayed unsettled through 300 resumes");
    zelm_sale_info info{};
    // After 300 unsettled resumes, the current state is read straight through the C interface on
    // the till's handle and returned as it stands.
    zelm_till_sale_info(till_.get(), &info);
    return info;
}

void Till::finish(Sale &s, Ending ending, zelm_sale_state state, int refusal) {
    // Each ending is counted once. Refusals are counted per code. Settled sales are split by the
    // state resume left: closed, annulled, or anything else as none.
    switch (ending) {
    case Ending::Done: ++figures_.done; break;
    case Ending::Refused: ++figures_.refused[refusal]; break;
    case Ending::Annulled: ++figures_.annulled; break;
    case Ending::Settled:
        if (state == ZELM_SALE_CLOSED)
            ++figures_.settledClosed;
        else if (state == ZELM_SALE_ANNULLED)
            ++figures_.settledAnnulled;
        else
            ++figures_.settledNone;
        break;
    }
    // The till's own state must equal the outcome the sale ended with. A refused sale may only
    // have left nothing, or an annulled receipt.
    const zelm_sale_state seen = till_.saleInfo().state;
    if (ending == Ending::Refused && state != ZELM_SALE_NONE && state != ZELM_SALE_ANNULLED)
        saleDisagrees(s, "a refused sale left something to settle", "state " + std::to_string(state));
    if (seen != state)
        saleDisagrees(s, "the till's state of an ended sale is not its outcome",
                      "state " + std::to_string(seen) + ", ended " + std::to_string(state));
    if (state == ZELM_SALE_CLOSED) {
        // A whole sale closes with every line, or not at all.
        if (s.plan.whole) std::fill(s.fates.begin(), s.fates.end(), Fate::Taken);
        checkClosed(s);
    } else {
        // Only an ANNULLED ending demands exactly one annulled receipt. Other non-closed endings
        // allow at most one.
        checkLeftNothing(s, state == ZELM_SALE_ANNULLED);
    }
}

void Till::checkClosed(Sale &s) {
    const Snapshot after = h_.snapshot();
    // The sale's whole tape is used, so lines printed by any call since sale() started, retries
    // and mid-sale queries included, are counted.
    const std::vector<std::string> &tape = saleTape_;
    if (!s.paid) return saleDisagrees(s, "a sale closed that was never paid");
    std::vector<const zelm::Line *> taken;
    for (std::size_t i = 0; i < s.fates.size(); ++i) {
        const zelm::Line &line = s.plan.lines[i];
        if (s.fates[i] == Fate::Taken) taken.push_back(&line);
        // Each planned line must appear on the tape once if Taken and not at all otherwise.
        // Example: a line whose add was refused but that was printed anyway gives "printed more
        // often than reported taken".
        const std::size_t want = s.fates[i] == Fate::Taken ? 1 : 0;
        const std::size_t printed = linesHolding(tape, line.name);
        if (printed != want)
            saleDisagrees(s,
                          std::string("a goods line of a closed sale printed ") +
                              (printed > want ? "more often" : "less often") + " than reported taken",
                          line.name + " printed " + std::to_string(printed) + " times, " +
                              (want ? "taken" : "not taken"));
    }
    // The subtotal, total and cash due are derived from the payment and the taken lines only. The
    // cash feeds takenBySales, which the report sets against the drawer.
    const long long subtotal = subtotalOf(taken);
    const long long total = totalOf(*s.paid, subtotal);
    const long long cash = cashTaken(*s.paid, subtotal);
    figures_.linesTaken += taken.size();
    figures_.takenBySales += cash;

    // A closed sale must be exactly one more completed document, no annulled receipt, no receipt
    // left open with document status 0, and a drawer moved by exactly the cash due.
    if (after.completed != s.before.completed + 1)
        saleDisagrees(s, "a sale reported closed is not one more completed document",
                      std::to_string(after.completed - s.before.completed) + " more");
    if (after.annulled != s.before.annulled) saleDisagrees(s, "a sale reported closed annulled a receipt too");
    if (after.receiptOpen || after.documentStatus != 0)
        saleDisagrees(s, "a receipt left open after a sale reported closed",
                      "document status " + std::to_string(after.documentStatus));
    if (after.cash - s.before.cash != cash)
        saleDisagrees(s, "the drawer moved otherwise than a closed sale's cash",
                      "moved " + money(after.cash - s.before.cash) + ", due " + money(cash));
    // Exactly one total line must be printed and it must equal the computed total. No total, or
    // two, is a disagreement that lists every printed amount.
    const std::vector<long long> totals = totalsPrinted(tape);
    if (totals.size() != 1 || totals.front() != total) {
        std::string printed;
        for (long long t : totals) printed += ' ' + money(t);
        saleDisagrees(s, "the total printed is not what zelm_line_amount and zelm_total_with_percent give",
                      "printed" + (printed.empty() ? std::string(" none") : printed) + ", computed " + money(total));
    }
    // A non-empty bill number must appear on exactly one tape line.
    if (!s.paid->billNumber.empty() && linesHolding(tape, s.paid->billNumber) != 1)
        saleDisagrees(s, "the bill number of a cashless payment not printed once", s.paid->billNumber);
    // Each tax asked for has its line under the total.
    for (int tax = 1; tax <= 8; ++tax) {
        // Tax t is asked for when bit t − 1 of the payment's taxes is set. Example: taxes 5 sets
        // bits 0 and 2, which asks for taxes 1 and 3.
        if (!(s.paid->taxes >> (tax - 1) & 1)) continue;
        emu::Bytes entry;
        h_.inspect([&](emu::RegisterCore &core) {
            entry = core.readWorking(emu::wm::taxEntry(tax), emu::wm::TaxEntryLength);
        });
        // An entry whose frame fails the check means the register has no such tax. A sale that
        // closed with it reported done is recorded, and the printed line is not looked for.
        if (!emu::frameIsSound(entry)) {
            saleDisagrees(s, "a sale closed with a tax the register does not have, reported done",
                          "tax " + std::to_string(tax) + " of taxes " + std::to_string(s.paid->taxes));
            continue;
        }
        // The tax name sits after the entry's first byte. It is trimmed, converted from CP866, and
        // matched against tape lines that start with the name and a space.
        const std::string name =
            emu::fromCp866(emu::trimmed(std::string(entry.begin() + 1, entry.begin() + 1 + emu::wm::TaxNameLength)));
        const auto lines = std::count_if(tape.begin(), tape.end(), [&](const std::string &l) {
            return l.compare(0, name.size() + 1, name + " ") == 0;
        });
        if (lines != 1)
            saleDisagrees(s, "a tax asked for is not printed once under the total",
                          "tax " + std::to_string(tax) + " (" + name + ") printed " + std::to_string(lines) + " times");
    }
}

void Till::checkLeftNothing(Sale &s, bool annulledOnce) {
    const Snapshot after = h_.snapshot();
    // Without a close, the completed count and the drawer must not move, no receipt may stay open,
    // and document status must be 0.
    if (after.completed != s.before.completed) saleDisagrees(s, "a sale that did not close closed a receipt");
    if (after.cash != s.before.cash)
        saleDisagrees(s, "a sale that did not close moved the drawer", money(after.cash - s.before.cash));
    if (after.receiptOpen || after.documentStatus != 0)
        saleDisagrees(s, "a sale that did not close left a receipt open",
                      "document status " + std::to_string(after.documentStatus));
    // Signed difference, so a counter going down also shows. With annulledOnce, 0 or 2 annulled
    // both fail. Otherwise 0 or 1 pass.
    const long annulled = static_cast<long>(after.annulled) - static_cast<long>(s.before.annulled);
    if (annulledOnce ? annulled != 1 : annulled > 1)
        saleDisagrees(s,
                      annulledOnce ? "a sale reported annulled is not one annulled receipt"
                                   : "a sale that left nothing annulled more than one receipt",
                      std::to_string(annulled) + " annulled");
    // A sale that did not close must not have printed any total line on its tape.
    if (!totalsPrinted(saleTape_).empty()) saleDisagrees(s, "a total printed for a sale that did not close");
}

void Till::afterRefusedOpening(const zelm::Outcome &o) {
    // 135: another cashier is at work; 148: none is. Whoever the soak last
    // logged in is not: log in again.
    if (o.code() != 135 && o.code() != 148) return;
    // The known cashier is forgotten, so ensureCashier logs one in again.
    ++figures_.relogins;
    cashier_.reset();
    ensureCashier();
}

// Another program on the register — a second till, a service tool — opens
// a receipt through the driver and dies with it open. The library's till,
// opened next, finds a receipt nobody here knows, and can only annul it.
void Till::foreignReceipt() {
    // A placeholder sale with no lines carries the snapshot for checkLeftNothing. Its id uses the
    // shared sale counter with a "foreign-" prefix.
    clearLeftovers();
    if (!ensureCashier()) return;
    Sale s;
    s.plan.id = "foreign-" + std::to_string(++sales_);
    s.before = h_.snapshot();
    saleTape_.clear();
    // The library's till is closed, so the soak's own driver connect can take the port.
    lib("zelm_till_close", [&] {
        till_.close();
        return zelm::Outcome{};
    });
    expectStatus(act("ZELM_connect", Effect::None, [] { return ZELM_connect(Harness::kPort); }), kOk);
    // Opens a receipt directly through the driver. On success the register must show a receipt
    // open.
    const StatusCode header = act("ZELM_printChequeHeader", Effect::None, [&] {
        return ZELM_printChequeHeader(0, cashier_->password.c_str(), "SECTION 9", 9, chance(0.2) ? 1 : 0);
    });
    if (header == kOk) {
        if (!after_.receiptOpen) disagree("driver reported a receipt opened, the register has none", "", false);
        char name[32];
        // A fresh item name from the names_ counter, seven digits, so its printed lines can be
        // counted without confusion with earlier receipts.
        std::snprintf(name, sizeof name, "ITEM-%07llu", static_cast<unsigned long long>(++names_));
        const StatusCode line = act("ZELM_inputChequeBody", Effect::None,
                                    [&] { return ZELM_inputChequeBody(0, 1, 0, name, "4600001", "", 12.5, 2); });
        checkOnce("goods line", name);
        // Repeats the goods line only after the first add succeeded, half the time. The repeat
        // must print the same name once more.
        if (line == kOk && chance(0.5)) {
            act("ZELM_repeatWare", Effect::None, [] { return ZELM_repeatWare(); });
            checkOnce("repeated goods line", name);
        }
        // The subtotal: 25.00 for each time the register printed the line.
        Out<double> sub;
        // Compares against the register's printed lines rather than the reported calls. An amount
        // toKopecks cannot convert compares unequal and is shown as -1.
        if (act("ZELM_getResult", Effect::None, [&] { return ZELM_getResult(sub.get()); }, {&sub.buffer}) == kOk &&
            emu::toKopecks(*sub) != static_cast<emu::Kopecks>(linesHolding(saleTape_, name)) * 2500)
            disagree("subtotal reported unlike the register's lines", money(emu::toKopecks(*sub).value_or(-1)), false);
    } else if (!lineFailure(header)) {
        cashier_.reset();
    }
    expectStatus(act("ZELM_disconnect", Effect::None, [] { return ZELM_disconnect(); }), kOk);

    // Whether a receipt was left open is read before the till reopens. The reopened till must find
    // exactly that: a foreign unsettled sale if open, no sale if not.
    const bool left = h_.snapshot().receiptOpen;
    openTill();
    const zelm_sale_info found = till_.saleInfo();
    if (left && !(found.state == ZELM_SALE_UNSETTLED && found.foreign))
        saleDisagrees(s, "a receipt another program left open not found as foreign",
                      "state " + std::to_string(found.state));
    if (!left && found.state != ZELM_SALE_NONE)
        saleDisagrees(s, "a till found a sale where the register has no receipt",
                      "state " + std::to_string(found.state));
    if (found.state != ZELM_SALE_UNSETTLED) return;
    ++figures_.foreignReceipts;
    zelm_sale_info info{};
    // A continue on a receipt unknown to the till must not succeed. The receipt is then settled
    // with ANNUL forced and checked to leave nothing but one annulled receipt at most.
    const zelm::Outcome o = lib("zelm_till_resume", [&] { return till_.resume(ZELM_RESUME_CONTINUE, &info); });
    if (o.done()) saleDisagrees(s, "a receipt nobody here knows was continued", std::to_string(info.state));
    info = settleByResume(s, Cause::LeftOver, ZELM_RESUME_ANNUL);
    if (info.state == ZELM_SALE_ANNULLED || info.state == ZELM_SALE_NONE)
        checkLeftNothing(s, info.state == ZELM_SALE_ANNULLED);
    else
        saleDisagrees(s, "a foreign receipt not annulled by resume", "state " + std::to_string(info.state));
}

// --- staff ----------------------------------------------------------------

bool Till::ensureCashier() {
    // At most five log-in attempts, stopping as soon as one succeeds.
    for (int attempt = 0; attempt < 5 && !cashier_; ++attempt) logIn();
    return cashier_.has_value();
}

namespace {
// Log-in data for one cashier as the driver takes it: password, name and code.
struct Person {
    const char *password;
    const char *name;
    std::uint8_t code;
};
// Three fixed cashiers with codes 1 to 3. pick(0, 2) chooses among them.
constexpr Person kCashiers[] = {{"1234", "Ivanova", 1}, {"2345", "Petrov", 2}, {"3456", "Sidorova", 3}};
} // namespace

void Till::logIn() {
    // Someone other than who is at work, so that the log-in shows.
    const std::optional<emu::Cashier> now = h_.snapshot().cashier;
    // Draws again while the pick equals the register's current cashier, so the log-in visibly
    // changes who is at work. With no cashier on the register the first pick stands.
    Person p = kCashiers[pick(0, 2)];
    while (now && registerForm(p.password, p.name, p.code) == *now) p = kCashiers[pick(0, 2)];
    // In 30% of log-ins the register clock is also set. The stamp is day, month, two-digit year,
    // hour and minute, two digits each.
    const bool setClock = chance(0.3);
    const std::tm t = hostNow();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100, t.tm_hour,
                  t.tm_min);
    const unsigned char mode = chance(0.5) ? modeLogin : modeLoginNULL;
    const StatusCode st = act("ZELM_login", Effect::None, [&] {
        return ZELM_login(admin_.c_str(), p.password, p.name, p.code, setClock ? 1 : 0, setClock ? stamp : "", mode);
    });
    // The register's cashier after the call, in register form, decides the check. A reported
    // success must show the cashier in. A failure that still logged the cashier in may be chaos.
    // cashier_ follows the reported status either way.
    const bool in = after_.cashier == registerForm(p.password, p.name, p.code);
    if (st == kOk) {
        if (!in) disagree("driver reported a log-in, the register has another cashier", p.name, false);
        cashier_ = registerForm(p.password, p.name, p.code);
    } else {
        if (in) disagree("cashier logged in, driver reported " + code(st), p.name);
        cashier_.reset();
    }
}

void Till::changeCashier() {
    const std::optional<emu::Cashier> now = h_.snapshot().cashier;
    Person p = kCashiers[pick(0, 2)];
    while (now && registerForm(p.password, p.name, p.code) == *now) p = kCashiers[pick(0, 2)];
    const StatusCode st = act("ZELM_changeKass", Effect::None,
                              [&] { return ZELM_changeKass(admin_.c_str(), p.password, p.name, p.code); });
    // Same rules as logIn: success must show the new cashier on the register, and a failure that
    // changed the cashier may be chaos.
    const bool in = after_.cashier == registerForm(p.password, p.name, p.code);
    if (st == kOk) {
        if (!in) disagree("driver reported a change of cashier, the register has another", p.name, false);
        cashier_ = registerForm(p.password, p.name, p.code);
    } else {
        if (in) disagree("cashier changed, driver reported " + code(st), p.name);
        cashier_.reset();
    }
}

// Changed back and forth; after a failure the till finds out which one
// the register takes (here: it reads it), as staff would by trying both.
void Till::changeAdminPassword() {
    // Toggles between two passwords. A failure counts only if the password actually changed to
    // next and was not next before the call.
    const std::string next = admin_ == "0000" ? "9876" : "0000";
    const StatusCode st = act("ZELM_changeAdmPassword", Effect::None,
                              [&] { return ZELM_changeAdmPassword(admin_.c_str(), next.c_str()); });
    if (st == kOk && after_.admin != next)
        disagree("driver reported the administrator password changed; it was not", "", false);
    if (st != kOk && after_.admin == next && before_.admin != next)
        disagree("administrator password changed, driver reported " + code(st), "");
    // Whatever the driver reported, the soak takes the password the register holds, so later calls
    // use the working one.
    admin_ = after_.admin;
}

void Till::setAuthorizationPassword() {
    // Toggles like the administrator password. The next value is judged against before_ and
    // after_, and the register's value is kept afterwards.
    const std::string next = authorization_ == "0000" ? "5555" : "0000";
    const StatusCode st = act("ZELM_setAvtPassword", Effect::None, [&] { return ZELM_setAvtPassword(next.c_str()); });
    if (st == kOk && after_.authorization != next)
        disagree("driver reported the authorization password set; it was not", "", false);
    if (st != kOk && after_.authorization == next && before_.authorization != next)
        disagree("authorization password set, driver reported " + code(st), "");
    authorization_ = after_.authorization;
}

// --- tables ---------------------------------------------------------------

void Till::writeOperation() {
    // Operation numbers 2 to 40 and types 1 to 4. The expected entry is the name space-padded to
    // OperationNameLength, then the type byte, sealed as a frame.
    const int number = pick(2, 40);
    const int type = pick(1, 4);
    const std::string name = "OP-" + std::to_string(++names_);
    emu::Bytes ours;
    for (char c : padded(name, emu::wm::OperationNameLength)) ours.push_back(static_cast<std::uint8_t>(c));
    ours.push_back(static_cast<std::uint8_t>(type));
    emu::sealFrame(ours);
    const auto entryOf = [&] {
        emu::Bytes entry;
        h_.inspect([&](emu::RegisterCore &core) {
            entry = core.readWorking(emu::wm::operationEntry(number), emu::wm::OperationEntryLength);
        });
        return entry;
    };
    // An entry already equal to the expected bytes before the call cannot prove that a failed call
    // wrote it, so such a case is not reported.
    const bool wasThere = entryOf() == ours;
    const StatusCode st = act("ZELM_setOperation", Effect::None, [&] {
        return ZELM_setOperation(admin_.c_str(), static_cast<unsigned char>(number), static_cast<unsigned char>(type),
                                 name.c_str());
    });
    const emu::Bytes entry = entryOf();
    if (st == kOk && entry != ours) disagree("driver reported an operation written; it was not", name, false);
    if (st != kOk && entry == ours && !wasThere) disagree("operation written, driver reported " + code(st), name);

    // Read back, as a till shows its table.
    Out<unsigned char> type2;
    Guarded name2(20);
    const StatusCode got =
        act("ZELM_getOperation", Effect::None,
            [&] { return ZELM_getOperation(static_cast<unsigned char>(number), type2.get(), name2.chars()); },
            {&type2.buffer, &name2});
    // Read back after the write, the driver's type and name must match the register's entry byte
    // for byte. The type byte sits just after the name, and the name is compared at its full
    // padded width.
    if (got == kOk && (!emu::frameIsSound(entry) || *type2 != entry[emu::wm::OperationNameLength] ||
                       text(name2, 20) != std::string(entry.begin(), entry.begin() + emu::wm::OperationNameLength)))
        disagree("operation read back unlike the register's entry", name, false);
    // A "no such operation" answer is wrong when the register holds a sound entry for that number.
    if (got == kNoSuchOperation && emu::frameIsSound(entry)) disagree("operation reported missing", name, false);
}

void Till::writeTax() {
    // Tax numbers 2 to 8 and rates 0 to 30. An entry is ours when its frame is sound, its first
    // byte is the rate and the padded name follows.
    const int number = pick(2, 8);
    const int rate = pick(0, 30);
    const std::string name = "TAX-" + std::to_string(++names_);
    const auto entryOf = [&] {
        emu::Bytes entry;
        h_.inspect([&](emu::RegisterCore &core) {
            entry = core.readWorking(emu::wm::taxEntry(number), emu::wm::TaxEntryLength);
        });
        return entry;
    };
    const auto isOurs = [&](const emu::Bytes &entry) {
        return emu::frameIsSound(entry) && entry[0] == rate &&
               std::string(entry.begin() + 1, entry.begin() + 1 + emu::wm::TaxNameLength) ==
                   padded(name, emu::wm::TaxNameLength);
    };
    const bool wasThere = isOurs(entryOf());
    const StatusCode st = act("ZELM_setTax", Effect::None, [&] {
        return ZELM_setTax(admin_.c_str(), static_cast<unsigned char>(number), static_cast<unsigned char>(rate),
                           name.c_str());
    });
    const emu::Bytes entry = entryOf();
    if (st == kOk && !isOurs(entry)) disagree("driver reported a tax written; it was not", name, false);
    if (st != kOk && isOurs(entry) && !wasThere) disagree("tax written, driver reported " + code(st), name);

    Out<unsigned char> rate2;
    Guarded name2(19);
    const StatusCode got =
        act("ZELM_getTax", Effect::None,
            [&] { return ZELM_getTax(static_cast<unsigned char>(number), rate2.get(), name2.chars()); },
            {&rate2.buffer, &name2});
    // The read-back rate and name must match the register's entry whether or not this call's write
    // went through.
    if (got == kOk && (!emu::frameIsSound(entry) || *rate2 != entry[0] ||
                       text(name2, 19) != std::string(entry.begin() + 1, entry.begin() + 1 + emu::wm::TaxNameLength)))
        disagree("tax read back unlike the register's entry", name, false);
    if (got == kNoSuchTax && emu::frameIsSound(entry)) disagree("tax reported missing", name, false);
}

void Till::writeEnterpriseName() {
    FactoryName name{};
    // Four lines. The third is deliberately empty, so a blank line must come back as spaces. Each
    // field is filled by snprintf limited to 30 characters and the NUL.
    const std::string lines[4] = {"SHOP " + std::to_string(++names_), "1 GARDEN STREET", "", "THANK YOU"};
    char *fields[4] = {name.fName1, name.fName2, name.fName3, name.fName4};
    for (int i = 0; i < 4; ++i) std::snprintf(fields[i], 31, "%s", lines[i].c_str());
    const auto block = [&] {
        emu::Bytes b;
        h_.inspect([&](emu::RegisterCore &core) {
            b = core.readWorking(emu::wm::EnterpriseName, emu::wm::EnterpriseLines * emu::wm::EnterpriseLineLength);
        });
        return b;
    };
    std::string wanted;
    // The register holds the four lines as one block, each space-padded to EnterpriseLineLength.
    // This is what a successful write must leave.
    for (const std::string &line : lines) wanted += padded(line, emu::wm::EnterpriseLineLength);
    const auto isOurs = [&](const emu::Bytes &b) { return std::string(b.begin(), b.end()) == wanted; };
    const bool wasThere = isOurs(block());
    const StatusCode st = act("ZELM_setFactoryName", Effect::None,
                              [&] { return ZELM_setFactoryName(admin_.c_str(), authorization_.c_str(), name); });
    const emu::Bytes now = block();
    if (st == kOk && !isOurs(now)) disagree("driver reported the enterprise name written; it was not", "", false);
    if (st != kOk && isOurs(now) && !wasThere) disagree("enterprise name written, driver reported " + code(st), "");

    Out<FactoryName> read;
    if (act("ZELM_getFactoryName", Effect::None, [&] { return ZELM_getFactoryName(read.get()); }, {&read.buffer}) ==
        kOk) {
        const char *got[4] = {read->fName1, read->fName2, read->fName3, read->fName4};
        // Each returned field is compared with its slice of the register's block. Each differing
        // line records its own disagreement.
        for (std::size_t i = 0; i < 4; ++i)
            if (std::string(got[i], emu::wm::EnterpriseLineLength) !=
                std::string(now.begin() + static_cast<long>(i * emu::wm::EnterpriseLineLength),
                            now.begin() + static_cast<long>((i + 1) * emu::wm::EnterpriseLineLength)))
                disagree("enterprise name read back unlike the register's", "", false);
    }
}

// --- reports --------------------------------------------------------------

void Till::readings() {
    // A view-only report with a random mode. Only act's rule that nothing closes or moves is
    // checked.
    const signed char mode = chance(0.5) ? modeView : modeViewBrief;
    act("ZELM_blanking", Effect::None, [&] { return ZELM_blanking(admin_.c_str(), mode); });
}

void Till::closeShift() {
    // Leftovers are settled first, so the shift is never closed over an open sale.
    clearLeftovers();
    Out<unsigned int> open;
    if (act("ZELM_isSmenaOpen", Effect::None, [&] { return ZELM_isSmenaOpen(open.get()); }, {&open.buffer}) != kOk)
        return;
    // The driver's open flag must agree with the register. Only an open shift is closed, with one
    // of three random closing modes, under act's ShiftClose rules.
    if ((*open != 0) != after_.shiftOpen()) disagree("shift reported open unlike the register", "", false);
    if (*open == 0) return;
    static constexpr signed char kClosing[] = {modeBlank, modeBlankBrief, modeBlankNULL};
    const signed char mode = kClosing[pick(0, 2)];
    act("ZELM_blanking", Effect::ShiftClose, [&] { return ZELM_blanking(admin_.c_str(), mode); });
}

void Till::writeOff() {
    const std::uint32_t documents = h_.snapshot().totalDocuments;
    // 85% of the time a document number from 1 to the register's total documents, which must not
    // be reported missing. Otherwise a number up to 50 beyond it, which must not be written off.
    const unsigned int number = chance(0.85) ? static_cast<unsigned int>(pick(1, static_cast<int>(documents)))
                                             : documents + static_cast<unsigned int>(pick(1, 50));
    const StatusCode st = act("ZELM_actirovanie", Effect::None, [&] { return ZELM_actirovanie(number); });
    if (st == kWrongReceiptNumber && number <= documents)
        disagree("a printed document reported as none", std::to_string(number), false);
    if (st == kOk && number > documents) disagree("a write-off of a document never printed", "", false);
}

void Till::journalReport() {
    // Counts the shift counter minus one as closed shifts, with at least 1, so pick always gets a
    // non-empty range.
    const int closedShifts = static_cast<int>(h_.snapshot().shiftCounter) - 1;
    const unsigned int shift = static_cast<unsigned int>(pick(1, std::max(closedShifts, 1)));
    const unsigned char brief = chance(0.5) ? 1 : 0;
    // One of six journal reports. Only act's rules that nothing closes, annuls or moves are
    // checked.
    switch (pick(0, 5)) {
    case 0: act("ZELM_eRepNumSmen", Effect::None, [&] { return ZELM_eRepNumSmen(brief, 1, shift); }); break;
    case 1: {
        const DateTimeRecord from{1, 3, 24, 0, 0};
        const std::tm t = hostNow();
        // The date range ends at the host's current day, at midnight.
        const DateTimeRecord to{t.tm_mday, t.tm_mon + 1, t.tm_year % 100, 0, 0};
        act("ZELM_eRepDateSmen", Effect::None, [&] { return ZELM_eRepDateSmen(brief, from, to); });
        break;
    }
    case 2: act("ZELM_eRepResultSmen", Effect::None, [&] { return ZELM_eRepResultSmen(shift); }); break;
    case 3: act("ZELM_eRepResultAct", Effect::None, [] { return ZELM_eRepResultAct(); }); break;
    case 4: act("ZELM_eRepDocKPK", Effect::None, [&] { return ZELM_eRepDocKPK(pick(1, 100)); }); break;
    default: act("ZELM_eRepTape", Effect::None, [&] { return ZELM_eRepTape(shift); }); break;
    }
}

// --- printing -------------------------------------------------------------

void Till::printing() {
    // The names_ counter makes each printed line unique, so checkOnce counts only this call's
    // output.
    const std::string tag = std::to_string(++names_);
    switch (pick(0, 3)) {
    case 0: {
        const std::string line = "NOTE-" + tag;
        act("ZELM_printText", Effect::None, [&] { return ZELM_printText(line.c_str()); });
        checkOnce("text line", line);
        break;
    }
    case 1: {
        // The bytes and their line feed, in a buffer the driver converts in
        // place: it may touch the text and its NUL, nothing beyond.
        const std::string line = "BUF-" + tag;
        // A buffer holding the text, a line feed and a NUL. The length passed covers the text and
        // the line feed. Example: "BUF-7" gives a 7-byte buffer and length 6. The guard catches
        // writes beyond it.
        Guarded buffer(line.size() + 2);
        std::memcpy(buffer.chars(), (line + "\n").c_str(), line.size() + 2);
        act("ZELM_printTextBuffer", Effect::None,
            [&] { return ZELM_printTextBuffer(buffer.chars(), static_cast<unsigned char>(line.size() + 1)); },
            {&buffer});
        checkOnce("printer bytes", line);
        break;
    }
    case 2: {
        const unsigned char mode = chance(0.5) ? 1 : 0;
        const StatusCode st = act("ZELM_cutCheque", Effect::None, [&] { return ZELM_cutCheque(mode); });
        // Cuts are counted as tape lines holding the cut marker. A success must show exactly one,
        // and a failure none.
        const auto cuts = std::count_if(lastTape_.begin(), lastTape_.end(),
                                        [](const std::string &l) { return l.find("ОТРЕЗ") != std::string::npos; });
        if (st == kOk && cuts != 1) disagree("cut done " + std::to_string(cuts) + " times, reported once", "");
        if (st != kOk && cuts > 0) disagree("cut done, driver reported " + code(st), "");
        break;
    }
    default: {
        const std::string data = "BC" + tag;
        const StatusCode st = act("ZELM_printBarCode", Effect::None, [&] {
            return ZELM_printBarCode(static_cast<unsigned char>(pick(0, 7)), static_cast<unsigned char>(pick(2, 4)), 80,
                                     0, 0, 2, static_cast<unsigned char>(data.size()),
                                     reinterpret_cast<const unsigned char *>(data.data()));
        });
        // Lines ending with the barcode data count as printed barcodes. A success must print one,
        // and a failure none.
        const auto codes = std::count_if(lastTape_.begin(), lastTape_.end(), [&](const std::string &l) {
            return l.size() >= data.size() && l.compare(l.size() - data.size(), data.size(), data) == 0;
        });
        if (st == kOk && codes != 1)
            disagree("barcode printed " + std::to_string(codes) + " times, reported once", data);
        if (st != kOk && codes > 0) disagree("barcode printed, driver reported " + code(st), data);
        break;
    }
    }
}

// --- queries --------------------------------------------------------------

void Till::query() {
    // Sixteen picks. Fifteen have their own case, and the default repeats the shift query without
    // a check.
    switch (pick(0, 15)) {
    case 0: {
        Out<double> cash;
        if (act("ZELM_getCash", Effect::None, [&] { return ZELM_getCash(cash.get()); }, {&cash.buffer}) == kOk &&
            emu::toKopecks(*cash) != after_.cash)
            disagree("cash reported unlike the drawer", std::to_string(*cash), false);
        break;
    }
    case 1: {
        Out<unsigned int> open;
        if (act("ZELM_isSmenaOpen", Effect::None, [&] { return ZELM_isSmenaOpen(open.get()); }, {&open.buffer}) ==
                kOk &&
            *open != after_.receiptNumber)
            disagree("shift state reported unlike the register's", "", false);
        break;
    }
    case 2: {
        Out<unsigned int> number;
        if (act("ZELM_getNumSmen", Effect::None, [&] { return ZELM_getNumSmen(number.get()); }, {&number.buffer}) ==
            kOk) {
            // With the shift closed, the reported number is the last closed shift. Example:
            // counter 5 and shift closed gives 4.
            const unsigned int expected = after_.shiftOpen() ? after_.shiftCounter : after_.shiftCounter - 1;
            if (*number != expected) disagree("shift number reported unlike the register's", "", false);
        }
        break;
    }
    case 3: {
        Out<DateTimeRecord> start;
        if (act("ZELM_getStartSmenaDate", Effect::None, [&] { return ZELM_getStartSmenaDate(start.get()); },
                {&start.buffer}) == kOk) {
            emu::Bytes stored;
            // The register keeps the shift start as five bytes, day, month, year, hour and minute,
            // compared field by field.
            h_.inspect([&](emu::RegisterCore &core) { stored = core.readWorking(emu::wm::ShiftStart, 5); });
            if (start->day != stored[0] || start->month != stored[1] || start->year != stored[2] ||
                start->hour != stored[3] || start->minute != stored[4])
                disagree("shift start reported unlike the register's", "", false);
        }
        break;
    }
    case 4: {
        Out<unsigned int> word;
        if (act("ZELM_getDocStatus", Effect::None, [&] { return ZELM_getDocStatus(word.get()); }, {&word.buffer}) ==
                kOk &&
            *word != after_.documentStatus)
            disagree("document status reported unlike the register's", "", false);
        break;
    }
    case 5: {
        Guarded serial(13);
        // The serial number is compared against the fixed value the register is expected to carry.
        if (act("ZELM_getSerialNo", Effect::None, [&] { return ZELM_getSerialNo(serial.chars()); }, {&serial}) == kOk &&
            text(serial, 13) != "000000012345")
            disagree("serial number reported wrong", text(serial, 13), false);
        break;
    }
    case 6: {
        Out<unsigned char> version;
        Guarded date(11);
        // The version byte and the eleven-character firmware date are compared with fixed values.
        // The date is compared at its full 11 bytes, not stopped at a NUL.
        if (act("ZELM_getROMVersion", Effect::None, [&] { return ZELM_getROMVersion(version.get(), date.chars()); },
                {&version.buffer, &date}) == kOk &&
            (*version != 1 || std::string(date.chars(), 11) != "19 Dec 2005"))
            disagree("firmware reported wrong", "", false);
        break;
    }
    case 7: {
        Out<unsigned char> flag;
        if (act("ZELM_isFisk", Effect::None, [&] { return ZELM_isFisk(flag.get()); }, {&flag.buffer}) == kOk &&
            *flag != 1)
            disagree("a fiscal register reported not fiscal", "", false);
        break;
    }
    case 8: {
        Guarded inn(13);
        if (act("ZELM_getLastINN", Effect::None, [&] { return ZELM_getLastINN(inn.chars()); }, {&inn}) == kOk &&
            text(inn, 13) != "770123456789")
            disagree("taxpayer number reported wrong", text(inn, 13), false);
        break;
    }
    case 9: {
        Out<unsigned int> regBlank, eklzBlank;
        Out<DateTimeRecord> regDate, eklzDate;
        Guarded regNo(13), inn(13), eklzNum(11);
        Out<unsigned char> activations;
        const StatusCode st =
            act("ZELM_getRegData", Effect::None,
                [&] {
                    // All eight outputs are guarded. Registration number, taxpayer number,
                    // activation count, journal number and registration day are compared with
                    // fixed values.
                    return ZELM_getRegData(regBlank.get(), regDate.get(), regNo.chars(), inn.chars(), activations.get(),
                                           eklzNum.chars(), eklzBlank.get(), eklzDate.get());
                },
                {&regBlank.buffer, &eklzBlank.buffer, &regDate.buffer, &eklzDate.buffer, &regNo, &inn, &eklzNum,
                 &activations.buffer});
        if (st == kOk &&
            (text(regNo, 13) != "000000678901" || text(inn, 13) != "770123456789" || *activations != 1 ||
             text(eklzNum, 11) != "1234567890" || regDate->day != 1 || regDate->month != 3 || regDate->year != 24))
            disagree("registration data reported wrong", "", false);
        break;
    }
    case 10: {
        // Numbers 0 to 40, wider than writeOperation uses, so empty entries are asked about too. A
        // sound entry must be reported, and an unsound one must not.
        const unsigned char number = static_cast<unsigned char>(pick(0, 40));
        Out<unsigned char> type;
        Guarded name(20);
        const StatusCode st =
            act("ZELM_getOperation", Effect::None, [&] { return ZELM_getOperation(number, type.get(), name.chars()); },
                {&type.buffer, &name});
        emu::Bytes entry;
        h_.inspect([&](emu::RegisterCore &core) {
            entry = core.readWorking(emu::wm::operationEntry(number), emu::wm::OperationEntryLength);
        });
        if (st == kNoSuchOperation && emu::frameIsSound(entry)) disagree("operation reported missing", "", false);
        if (st == kOk && !emu::frameIsSound(entry)) disagree("a missing operation reported", "", false);
        break;
    }
    case 11: {
        // Taxes 1 to 8. The answer must agree with whether the register's entry frame is sound.
        const unsigned char number = static_cast<unsigned char>(pick(1, 8));
        Out<unsigned char> rate;
        Guarded name(19);
        const StatusCode st = act("ZELM_getTax", Effect::None,
                                  [&] { return ZELM_getTax(number, rate.get(), name.chars()); }, {&rate.buffer, &name});
        emu::Bytes entry;
        h_.inspect([&](emu::RegisterCore &core) {
            entry = core.readWorking(emu::wm::taxEntry(number), emu::wm::TaxEntryLength);
        });
        if (st == kNoSuchTax && emu::frameIsSound(entry)) disagree("tax reported missing", "", false);
        if (st == kOk && !emu::frameIsSound(entry)) disagree("a missing tax reported", "", false);
        break;
    }
    case 12: {
        Out<FactoryName> name;
        act("ZELM_getFactoryName", Effect::None, [&] { return ZELM_getFactoryName(name.get()); }, {&name.buffer});
        break;
    }
    case 13: {
        // The interface version must be exactly 11 characters long.
        Guarded version(12);
        if (act("ZELM_getAPIVersion", Effect::None, [&] { return ZELM_getAPIVersion(version.chars()); }, {&version}) ==
                kOk &&
            std::strlen(version.chars()) != 11)
            disagree("interface version of the wrong length", "", false);
        break;
    }
    case 14: {
        // A buffer of any size, none at all included: the message must stop
        // at its end.
        const unsigned int size = static_cast<unsigned int>(pick(0, 80));
        Guarded buffer(size);
        Out<unsigned int> length;
        *length = size;
        // Any status byte, known or not, so unknown codes are also asked for a message.
        const auto status = static_cast<unsigned char>(pick(0, 255));
        act("ZELM_getErrorString", Effect::None,
            [&] { return ZELM_getErrorString(buffer.chars(), length.get(), status); }, {&buffer, &length.buffer});
        break;
    }
    default: {
        Out<unsigned int> open;
        act("ZELM_isSmenaOpen", Effect::None, [&] { return ZELM_isSmenaOpen(open.get()); }, {&open.buffer});
        break;
    }
    }
}

void Till::clock() {
    const std::tm t = hostNow();
    // 40% of the time the register clock is set to host time and must then read within one minute
    // of it. Otherwise the clock is read and compared with the register's time.
    if (chance(0.4)) {
        const DateTimeRecord now{t.tm_mday, t.tm_mon + 1, t.tm_year % 100, t.tm_hour, t.tm_min};
        if (act("ZELM_setDateTime", Effect::None, [&] { return ZELM_setDateTime(&now); }) == kOk) {
            emu::RegisterTime registerNow{};
            h_.inspect([&](emu::RegisterCore &core) { registerNow = core.now(); });
            if (minutesApart(now, registerNow) > 1) disagree("clock set, the register shows another time", "", false);
        }
        return;
    }
    Out<DateTimeRecord> read;
    if (act("ZELM_getDateTime", Effect::None, [&] { return ZELM_getDateTime(read.get()); }, {&read.buffer}) == kOk) {
        emu::RegisterTime registerNow{};
        h_.inspect([&](emu::RegisterCore &core) { registerNow = core.now(); });
        if (minutesApart(*read, registerNow) > 1) disagree("time reported unlike the register's", "", false);
    }
}

void Till::diagnostics() {
    // The diagnostic record must match the register's counters. The number of day results is taken
    // as the shift counter minus one.
    Out<DiagnosticRecord> record;
    if (act("ZELM_testFR", Effect::None, [&] { return ZELM_testFR(record.get()); }, {&record.buffer}) != kOk) return;
    const DiagnosticRecord &d = *record;
    const Snapshot &s = after_;
    if (d.totalNumDoc != static_cast<int>(s.totalDocuments) || d.totalNumSmen != static_cast<int>(s.shiftCounter) ||
        d.ncheck != static_cast<int>(s.receiptNumber) || d.ncdz != static_cast<int>(s.completed) ||
        d.ncda != static_cast<int>(s.annulled) || d.numReg != 1 ||
        d.numDayResults != static_cast<int>(s.shiftCounter) - 1 || d.numLastReport != static_cast<int>(s.lastReport))
        disagree("diagnostic summary unlike the register's counters", "", false);
}

// The till's program restarting between sales: the library's till closed,
// the driver found without its port, and the till opened again on its
// state file, with nothing to settle.
void Till::restartLine() {
    // Leftovers are settled first, so the reopened till must find no sale to settle.
    clearLeftovers();
    lib("zelm_till_close", [&] {
        till_.close();
        return zelm::Outcome{};
    });
    Out<double> cash;
    // With the till closed, the driver has no port. Queries and disconnect must answer not
    // connected, and port 0 must be refused.
    expectStatus(act("ZELM_getCash", Effect::None, [&] { return ZELM_getCash(cash.get()); }, {&cash.buffer}),
                 kNotConnected);
    expectStatus(act("ZELM_disconnect", Effect::None, [] { return ZELM_disconnect(); }), kNotConnected);
    expectStatus(act("ZELM_connect", Effect::None, [] { return ZELM_connect(0); }), kBadPort);
    openTill();
    // After the till reopens, a second connect must be refused as already connected, showing the
    // till holds the port.
    expectStatus(act("ZELM_connect", Effect::None, [] { return ZELM_connect(Harness::kPort); }), kAlreadyConnected);
    if (till_.saleInfo().state != ZELM_SALE_NONE) {
        Sale none;
        none.plan.id = "-";
        saleDisagrees(none, "a till reopened between sales found a sale to settle",
                      "state " + std::to_string(till_.saleInfo().state));
    }
}

// Raw status calls with guarded outputs. Only act's rules apply, except for the poll.
void Till::raw() {
    switch (pick(0, 3)) {
    case 0: {
        Out<unsigned char> cmd, prn;
        Out<unsigned int> flags;
        act("ZELM_isAlive", Effect::None, [&] { return ZELM_isAlive(cmd.get(), prn.get(), flags.get()); },
            {&cmd.buffer, &prn.buffer, &flags.buffer});
        break;
    }
    case 1: {
        Out<unsigned char> cmd, prn;
        Out<unsigned int> flags;
        act("ZELM_getPrnStatus", Effect::None, [&] { return ZELM_getPrnStatus(cmd.get(), prn.get(), flags.get()); },
            {&cmd.buffer, &prn.buffer, &flags.buffer});
        break;
    }
    case 2: {
        Out<unsigned char> count;
        Guarded data(253);
        act("ZELM_requestLastAnswer", Effect::None, [&] { return ZELM_requestLastAnswer(count.get(), data.bytes()); },
            {&count.buffer, &data});
        break;
    }
    default: {
        // A one-byte poll command sealed into a frame and sent through the raw command call. A
        // successful answer must be 7 bytes long.
        emu::Bytes poll{0x3F};
        emu::sealFrame(poll);
        Guarded answer(255);
        Out<unsigned int> length;
        const StatusCode st = act("ZELM_doCommand", Effect::None,
                                  [&] {
                                      return ZELM_doCommand(poll.data(), static_cast<unsigned int>(poll.size()),
                                                            answer.bytes(), length.get());
                                  },
                                  {&answer, &length.buffer});
        if (st == kOk && *length != 7) disagree("a status answer of " + std::to_string(*length) + " bytes", "", false);
        break;
    }
    }
}

} // namespace soak
