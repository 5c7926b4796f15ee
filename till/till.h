/* SPDX-License-Identifier: MIT */
// The till: one register's line, the sale under way on it, and what else a
// shop asks of the register (reports, printed lines, its status). Every
// call ends in an Outcome; the sale's steps recover from lost answers by
// asking the register what it took (sale.cpp, resume.cpp).
#pragma once

#include "outcome.h"
#include "register_link.h"
#include "sale_record.h"
#include "state_file.h"

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelm::till {

struct Options {
    std::string device;
    unsigned int port = 0;
    std::string stateFile;
    bool syncStateFile = false;
};

enum class SaleState { None, Open, Closed, Annulled, Unsettled };

struct SaleInfo {
    SaleState state = SaleState::None;
    std::string id;
    std::size_t lines = 0;
    Kopecks subtotal = 0;
    bool foreign = false;
};

enum class ResumeChoice { Continue, Annul };

struct RegisterStatus {
    unsigned int running = 0, printer = 0, flags = 0, document = 0;
};

class Till {
public:
    // Opens the line; the outcome says whether the till is usable.
    static Outcome open(const Options &options, std::unique_ptr<Till> &till);
    ~Till();
    Till(const Till &) = delete;
    Till &operator=(const Till &) = delete;

    // The sale, step by step.
    Outcome openSale(const std::string &id, const Cashier &cashier, const std::string &section, std::uint8_t code);
    Outcome addLine(const Line &line);
    Outcome subtotal(Kopecks &kopecks);
    Outcome pay(const Payment &payment);
    Outcome annul();
    // The whole sale in one call.
    Outcome sell(const std::string &id, const Cashier &cashier, const std::string &section, std::uint8_t code,
                 const std::vector<Line> &lines, const Payment &payment);

    SaleInfo saleInfo() const;
    Outcome resume(ResumeChoice choice);

    // Beyond sales.
    Outcome logIn(const std::string &adminPassword, const Cashier &cashier);
    Outcome report(const std::string &adminPassword, bool closesShift);
    Outcome printLine(const std::string &text);
    Outcome printBytes(const std::string &text);
    Outcome status(RegisterStatus &status);
    Outcome enterpriseName(std::array<std::string, 4> &lines);
    Outcome operation(unsigned int number, unsigned int &type, std::string &name);
    Outcome tax(unsigned int number, unsigned int &rate, std::string &name);

private:
    Till() = default;
    Outcome findUnsettledSale();

    // sale.cpp
    Outcome checkNoSale() const;
    Outcome checkSaleOpen() const;
    Outcome beginSale(SaleRecord record);
    Outcome sendHeader();
    Outcome sendLine();
    Outcome sendPayment();
    Outcome sendAnnulment();
    Outcome annulAfterRefusal(const Outcome &refusal);
    // The step could not be learnt: the sale waits for resume.
    Outcome leaveUnsettled(Status code, const std::string &pending);
    // The sale is over, one way or the other.
    void settle(SaleState state);
    bool save();
    bool recordStep(Step step);

    // resume.cpp
    std::vector<Command> pendingRuns() const;
    Outcome continueSale();

    mutable std::recursive_mutex mutex_;
    RegisterLink link_;
    StateFile stateFile_;
    std::optional<SaleRecord> sale_;
    bool unsettled_ = false;
    bool foreign_ = false;
    SaleState lastState_ = SaleState::None;
    std::string lastId_;
};

// Checks a line and a payment before anything is sent: each field in range
// and each text fit for its field, named with `prefix` ("line", "lines[2]").
Outcome checkLine(const Line &line, const std::string &prefix);
Outcome checkPayment(const Payment &payment, Kopecks subtotal, const std::string &prefix);

} // namespace zelm::till
