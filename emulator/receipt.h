/* SPDX-License-Identifier: MIT */
// A receipt from its opening to its closing or annulment: which command may
// come next, its goods lines and what the closing was given, and the sums
// that follow. Working memory, the printer and the cashier are the core's
// business (receipt_commands.cpp); this is the order and the arithmetic.
//
// Some commands come in fixed runs that the register takes as one: the
// header after the opening (0x57, 0x46, 0x44, 0x49), the tail of a goods
// line (0x96, 0x8B, 0x91, and 0x25 when the line has a percent) and the end
// of a paid receipt (0xE1, 0x88). While a run is under way the register
// takes its next command and, of the others, only those the core lets past
// runs: status polls and repeats always, memory reads and the annulment
// unless its runs are strict (RegisterCore::setStrictRuns).
#pragma once

#include "money.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace emu {

struct GoodsLine {
    bool isReturn = false;
    int operation = 0;
    int percent = 0; // markup above 0, discount below
    double price = 0.0;
    double quantity = 0.0;
    std::string name, code, article; // as sent: code page 866, padded
    Kopecks amount = 0;              // signed: a return counts below zero
};

// Cash, cashless, credit, container: the order 0x8E carries them in.
using Payments = std::array<Kopecks, 4>;

// What a payment settles: the total due, the change handed back (always in
// cash) and the cash the drawer takes in (below zero when it pays out).
struct Settlement {
    Kopecks total = 0;
    Kopecks paid = 0;
    Kopecks change = 0;
    Kopecks drawer = 0;
};

class Receipt {
public:
    enum class Phase {
        None,    // no receipt
        Heading, // opened; the header's run is under way
        Selling, // open for goods lines
        Closing, // a closing command came; more of them, or the payment
        Paid,    // paid; its closing run is under way
    };

    // Values of the document status word (working memory 0x100C).
    static constexpr std::uint16_t kNoDocument = 0;
    static constexpr std::uint16_t kReceiptOpen = 1;
    static constexpr std::uint16_t kReceiptClosing = 2;

    // The optional closing commands, in the only order they may come.
    enum class ClosingStep { Percent = 1, Taxes, BillNumber };

    Phase phase() const { return phase_; }
    bool isOpen() const { return phase_ != Phase::None; }
    std::uint16_t statusWord() const;

    // The command a run under way waits for, if one is.
    std::optional<std::uint8_t> awaited() const;
    // Whether `command` may come as far as runs go: while one is under way
    // only the command it waits for; between runs any command but those
    // that belong to a run.
    bool admits(std::uint8_t command) const;
    // The awaited command came and was carried out.
    void advance();

    void open(bool goodsSlip);
    bool goodsSlip() const { return goodsSlip_; }

    // Whether a goods line (or a repeat) may come now.
    bool takesGoods() const { return phase_ == Phase::Selling && steps_.empty(); }
    // Adds the line to the total and starts its tail.
    void addLine(const GoodsLine &line);
    const std::optional<GoodsLine> &lastLine() const { return lastLine_; }
    // The last line once more, with no tail.
    void repeatLastLine();

    // The sum of the lines.
    Kopecks linesTotal() const { return linesTotal_; }
    // What is due: the lines' sum raised or lowered by the receipt-wide
    // percent.
    Kopecks total() const;

    // Whether `step` may come now: after a goods line, and after no later
    // closing step.
    bool takes(ClosingStep step) const;
    bool takesPayment() const;
    void setPercent(int percent);
    void setTaxes(std::uint8_t mask);
    void setBillNumber(std::string number);
    std::optional<int> percent() const { return percent_; }
    std::uint8_t taxes() const { return taxes_; }
    const std::optional<std::string> &billNumber() const { return billNumber_; }

    // What `payments` would settle. nullopt when they fall short of the
    // total, or when non-cash money alone goes beyond it: the register
    // gives change in cash only. A return's total is below zero: the
    // payments then say how the money goes back, and the drawer pays out
    // the part that does not go back as non-cash money.
    std::optional<Settlement> settle(const Payments &payments) const;
    // Takes the payment and starts the closing run.
    void pay(const Payments &payments, const Settlement &settlement);
    const Payments &payments() const { return payments_; }
    const Settlement &settlement() const { return settlement_; }

private:
    Phase phase_ = Phase::None;
    std::deque<std::uint8_t> steps_;
    bool goodsSlip_ = false;
    std::vector<GoodsLine> lines_;
    std::optional<GoodsLine> lastLine_;
    Kopecks linesTotal_ = 0;
    int closingSteps_ = 0; // the last ClosingStep taken, 0 for none
    std::optional<int> percent_;
    std::uint8_t taxes_ = 0;
    std::optional<std::string> billNumber_;
    Payments payments_{};
    Settlement settlement_;
};

} // namespace emu
