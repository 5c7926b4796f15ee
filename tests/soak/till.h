// The shop's till: a day of realistic operations through the driver —
// log-ins, receipts with lines, subtotals, closings and annulments, shift
// reports, queries, printing, tables — and after every call a check that
// the register did what the driver reported, no more and no less.
//
// The till acts only on what the driver tells it, as a real one must:
// after an unclear failure inside a receipt it asks the register (the
// subtotal, the document status) and recovers, finishing any run of
// commands the register waits for and annulling the receipt. The soak
// itself also reads the register directly, off the line, to judge the
// driver's reports.
#pragma once

#include "soak_harness.h"

#include <functional>
#include <optional>
#include <random>
#include <string>

namespace soak {

struct TillFigures {
    std::uint64_t receiptsStarted = 0;
    std::uint64_t closedReported = 0;   // the driver reported the close (0)
    std::uint64_t closedUnreported = 0; // closed while the driver reported a failure
    std::uint64_t closedByRecovery = 0; // a paid receipt's close finished by the till's recovery
    std::uint64_t annulled = 0;
    std::uint64_t abandoned = 0;        // receipts the till gave up and annulled
    std::uint64_t linesRegistered = 0;
    std::uint64_t shiftsClosed = 0;
    std::uint64_t stuck = 0;            // recoveries that did not bring the register back
    emu::Kopecks drawerAtStart = 0, drawerAtEnd = 0;
    emu::Kopecks takenReported = 0;     // by receipts the driver reported closed
    emu::Kopecks takenUnreported = 0;   // by receipts closed while the driver reported a failure
};

class Till {
public:
    Till(Harness &harness, std::uint64_t seed);

    // Works until the driver has been called `calls` times, then leaves
    // the register with no receipt open.
    void run(std::size_t calls);

    const TillFigures &figures() const { return figures_; }

private:
    // What a call may do to the register's documents and drawer.
    enum class Effect { None, Close, Annul, ShiftClose };

    struct Receipt {
        emu::Kopecks registered = 0; // the lines the register holds, by its tape
        emu::Kopecks believed = 0;   // the lines as the driver reported them
        std::string lastName;
        emu::Kopecks lastAmount = 0;
    };

    // One driver call, with the checks of its effect on documents, drawer
    // and shift. Returns the call's status.
    StatusCode act(const char *function, Effect effect, const std::function<StatusCode()> &body,
                   std::initializer_list<const Guarded *> guards = {});
    // Records what the register did unlike the driver's report, with the
    // cause chaos gives for it (or none: a fault of the driver).
    void disagree(const std::string &what, const std::string &detail, bool mayBeChaos = true);
    void expectStatus(StatusCode got, StatusCode wanted);
    // The lines printed by the last call equal to `text`.
    std::size_t printedTimes(const std::string &text) const;
    void checkOnce(const std::string &what, const std::string &text);

    // Operations.
    void sale();
    bool registerLine(Receipt &r);
    bool repeatLine(Receipt &r);
    bool confirmSubtotal(Receipt &r, emu::Kopecks pending, const std::string &pendingName);
    std::optional<emu::Kopecks> subtotal(Receipt &r);
    void closeReceipt(emu::Kopecks due);
    void annulReceipt();
    // The runs of commands a receipt goes through (see receipt.h).
    enum class Run { Header, Line, Paid };
    bool settle(std::optional<Run> failedIn = std::nullopt);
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
    std::mt19937_64 random_;
    TillFigures figures_;
    std::vector<std::string> lastTape_;
    Snapshot before_, after_;

    // What the till knows.
    std::string admin_ = "0000";
    std::string authorization_ = "0000";
    std::optional<emu::Cashier> cashier_;
    // What the drawer takes when the receipt being paid closes.
    emu::Kopecks pendingTake_ = 0;
    std::uint64_t names_ = 0;
};

} // namespace soak
