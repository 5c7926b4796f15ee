/* SPDX-License-Identifier: MIT */
// The shop's till: a day of realistic operations — sales, log-ins, shift
// reports, queries, printing, tables — and after each a check that the
// register did what was reported, no more and no less.
//
// Sales go through the till library (zelm_till.hpp), whole or step by
// step; its recovery is the only one: the soak never mends a receipt
// itself, it resumes what the library leaves unknown and then judges the
// sale on the register, read directly off the line. Everything else calls
// the driver's functions directly, on the same process-wide connection,
// and each call is judged on its own.
#pragma once

#include "sale_plan.h"
#include "soak_harness.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace soak {

// The sales, judged at their level.
struct SaleFigures {
    std::uint64_t started = 0, whole = 0, stepByStep = 0;
    // How each sale ended, once: closed as reported by sell or pay;
    // refused (by the code); annulled as the soak chose; settled by resume
    // as closed, annulled or leaving nothing.
    std::uint64_t done = 0, annulled = 0;
    std::map<int, std::uint64_t> refused;
    std::uint64_t settledClosed = 0, settledAnnulled = 0, settledNone = 0;
    // Sales that had an UNKNOWN outcome; sales a reopened till found
    // unsettled; what each settling by resume left (by zelm_sale_state),
    // after an UNKNOWN outcome and after a restart between a sale's steps.
    std::uint64_t unknown = 0, foundAtOpen = 0;
    std::array<std::uint64_t, 5> afterUnknown{}, afterRestart{};
    std::uint64_t resumeCalls = 0, resumeUnknown = 0;
    std::uint64_t linesTaken = 0;
    std::map<int, std::uint64_t> linesRefused;
    std::uint64_t relogins = 0;        // the register refused a receipt to the soak's cashier
    std::uint64_t restartsInSale = 0;  // the till's program restarted between a sale's steps
    std::uint64_t foreignReceipts = 0; // receipts another program left open, found and annulled
    std::uint64_t shiftsClosed = 0;
    emu::Kopecks drawerAtStart = 0, drawerAtEnd = 0;
    emu::Kopecks takenBySales = 0; // the cash the sales closed should have left in the drawer
    // What the register holds unlike what the library reported. Each is a
    // fault of the library, the driver or the emulator: chaos explains none.
    std::map<std::string, Disagreement> disagreements;
    std::uint64_t disagreementCount() const;
    SaleFigures &operator+=(const SaleFigures &other);
};

class Till {
public:
    Till(Harness &harness, std::uint64_t seed);
    ~Till();

    // Works until `calls` calls (the driver's and the library's) are made,
    // then leaves the register with no receipt open.
    void run(std::size_t calls);

    const SaleFigures &figures() const { return figures_; }

private:
    // What a driver call may do to the register's shifts.
    enum class Effect { None, ShiftClose };

    // A goods line's fate, as the library reported it.
    enum class Fate { NotSent, Taken, NotTaken, Unsure };
    // How a sale ended, for the figures.
    enum class Ending { Done, Refused, Annulled, Settled };

    // A sale under way, as the soak follows it.
    struct Sale {
        SalePlan plan;
        Snapshot before;
        std::vector<Fate> fates;
        std::optional<zelm::Payment> paid; // the payment asked for, once asked
    };

    // One driver call, with the checks of its effect on documents, drawer
    // and shift. Returns the call's status.
    StatusCode act(const char *function, Effect effect, const std::function<StatusCode()> &body,
                   std::initializer_list<const Guarded *> guards = {});
    // One call of the till library.
    zelm::Outcome lib(const char *function, const std::function<zelm::Outcome()> &body);
    // Records what the register did unlike the driver's report, with the
    // cause chaos gives for it (or none: a fault of the driver).
    void disagree(const std::string &what, const std::string &detail, bool mayBeChaos = true);
    // Records a sale that the register holds unlike the library's report.
    void saleDisagrees(const Sale &sale, const std::string &what, const std::string &detail = {});
    void expectStatus(StatusCode got, StatusCode wanted);
    // The lines printed by the last call equal to `text`.
    std::size_t printedTimes(const std::string &text) const;
    void checkOnce(const std::string &what, const std::string &text);

    // Sales.
    void sale();
    void sellWhole(Sale &s);
    void sellStepByStep(Sale &s);
    // Why a sale is being settled: an UNKNOWN outcome (the till's program
    // may then restart before it resumes), a restart between its steps, or
    // a receipt left over.
    enum class Cause { Unknown, Restart, LeftOver };
    // Resumes until the register answers; returns the sale's state then. A
    // choice `forced` is kept; else it is drawn.
    zelm_sale_info settleByResume(Sale &s, Cause cause, std::optional<zelm_resume_choice> forced = std::nullopt);
    // Counts and checks a sale that has ended in `state` (CLOSED,
    // ANNULLED or NONE); `refusal` is the code of a refusal that ended it.
    void finish(Sale &s, Ending ending, zelm_sale_state state, int refusal = 0);
    void checkClosed(Sale &s);
    void checkLeftNothing(Sale &s, bool annulledOnce);
    // Whether a refusal says that someone else is at work on the register.
    void afterRefusedOpening(const zelm::Outcome &o);
    // Closes the library's till and opens it again, on the same state file.
    // Returns the state of the sale the reopened till found.
    zelm_sale_state reopen();
    void openTill();
    void clearLeftovers();
    void foreignReceipt();

    bool ensureCashier();
    void logIn();
    void changeCashier();
    void changeAdminPassword();
    void setAuthorizationPassword();
    void writeOperation();
    void writeTax();
    void writeEnterpriseName();
    void readings();
    void closeShift();
    void writeOff();
    void journalReport();
    void printing();
    void query();
    void clock();
    void diagnostics();
    void restartLine();
    void raw();

    int pick(int low, int high) { return std::uniform_int_distribution(low, high)(random_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p; }

    Harness &h_;
    std::uint64_t seed_;
    std::mt19937_64 random_;
    SaleFigures figures_;
    std::vector<std::string> lastTape_;
    // Everything printed since the sale under way began.
    std::vector<std::string> saleTape_;
    Snapshot before_, after_;

    zelm::Till till_;
    std::string stateFile_;

    // What the till knows.
    std::string admin_ = "0000";
    std::string authorization_ = "0000";
    std::optional<emu::Cashier> cashier_;
    std::uint64_t names_ = 0;
    std::uint64_t sales_ = 0;
};

} // namespace soak
