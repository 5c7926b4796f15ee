// SPDX-License-Identifier: MIT
#include "receipt.h"

#include <algorithm>
#include <iterator>

namespace emu {
namespace {

// The header's run: open() loads it into steps_, and the section command 0x49 ends it.
constexpr std::uint8_t kHeaderRun[] = {0x57, 0x46, 0x44, 0x49};
constexpr std::uint8_t kLineRun[] = {0x96, 0x8B, 0x91};
constexpr std::uint8_t kPercentStep = 0x25;
constexpr std::uint8_t kPaidRun[] = {0xE1, 0x88};

// True for a step of any run; admits uses it so that, with no run under way, a run's step cannot
// come on its own.
bool belongsToARun(std::uint8_t command) {
    const auto in = [command](const auto &run) {
        return std::find(std::begin(run), std::end(run), command) != std::end(run);
    };
    return in(kHeaderRun) || in(kLineRun) || command == kPercentStep || in(kPaidRun);
}

// settle uses it to turn a return's negative total into the amount due.
Kopecks magnitude(Kopecks amount) { return amount < 0 ? -amount : amount; }

} // namespace

std::uint16_t Receipt::statusWord() const {
    switch (phase_) {
    case Phase::None: return kNoDocument;
    case Phase::Heading:
    case Phase::Selling: return kReceiptOpen;
    case Phase::Closing:
    case Phase::Paid: return kReceiptClosing;
    }
    // Reached only for a phase value outside the enumerators.
    return kNoDocument;
}

std::optional<std::uint8_t> Receipt::awaited() const {
    if (steps_.empty()) return std::nullopt;
    return steps_.front();
}

bool Receipt::admits(std::uint8_t command) const {
    if (!steps_.empty()) return command == steps_.front();
    return !belongsToARun(command);
}

// An emptied header run moves Heading to Selling. An emptied goods-line tail leaves the phase as
// it is. An emptied paid run resets the whole receipt.
void Receipt::advance() {
    if (steps_.empty()) return;
    steps_.pop_front();
    if (steps_.empty() && phase_ == Phase::Heading) phase_ = Phase::Selling;
    // The last command of a paid receipt's run closes it.
    if (steps_.empty() && phase_ == Phase::Paid) *this = Receipt{};
}

void Receipt::open(bool goodsSlip) {
    *this = Receipt{};
    phase_ = Phase::Heading;
    goodsSlip_ = goodsSlip;
    steps_.assign(std::begin(kHeaderRun), std::end(kHeaderRun));
}

void Receipt::addLine(const GoodsLine &line) {
    lines_.push_back(line);
    lastLine_ = line;
    linesTotal_ += line.amount;
    steps_.assign(std::begin(kLineRun), std::end(kLineRun));
    // For example, a line with percent -10 gets the tail 0x96, 0x8B, 0x91, 0x25.
    if (line.percent != 0) steps_.push_back(kPercentStep);
}

void Receipt::repeatLastLine() {
    // Leaves steps_ untouched, so a repeat starts no tail.
    if (!lastLine_) return;
    lines_.push_back(*lastLine_);
    linesTotal_ += lastLine_->amount;
}

// With linesTotal_ 10000 and percent_ -5, the lines' sum is scaled by 95/100.
Kopecks Receipt::total() const { return percent_ ? scaled(linesTotal_, 100 + *percent_, 100) : linesTotal_; }

bool Receipt::takes(ClosingStep step) const {
    const bool afterGoods = (phase_ == Phase::Selling && !lines_.empty()) || phase_ == Phase::Closing;
    // After Taxes (2), Percent (1) and a second Taxes are refused, while BillNumber (3) is still
    // taken.
    return afterGoods && steps_.empty() && closingSteps_ < static_cast<int>(step);
}

bool Receipt::takesPayment() const {
    return ((phase_ == Phase::Selling && !lines_.empty()) || phase_ == Phase::Closing) && steps_.empty();
}

void Receipt::setPercent(int percent) {
    percent_ = percent;
    closingSteps_ = static_cast<int>(ClosingStep::Percent);
    // Each setter moves to Closing, so takesGoods refuses further lines.
    phase_ = Phase::Closing;
}

void Receipt::setTaxes(std::uint8_t mask) {
    taxes_ = mask;
    closingSteps_ = static_cast<int>(ClosingStep::Taxes);
    phase_ = Phase::Closing;
}

void Receipt::setBillNumber(std::string number) {
    billNumber_ = std::move(number);
    closingSteps_ = static_cast<int>(ClosingStep::BillNumber);
    phase_ = Phase::Closing;
}

std::optional<Settlement> Receipt::settle(const Payments &payments) const {
    Settlement s;
    s.total = total();
    const Kopecks due = magnitude(s.total);
    const Kopecks nonCash = payments[1] + payments[2] + payments[3];
    s.paid = payments[0] + nonCash;
    // A sale of 9500 paid with cash 10000 gives change 500 and drawer 9500. A return of -5000 paid
    // as cash 3000 and cashless 2000 gives change 0 and drawer -3000.
    if (s.paid < due || nonCash > due) return std::nullopt;
    s.change = s.paid - due;
    s.drawer = s.total < 0 ? -(due - nonCash) : due - nonCash;
    return s;
}

void Receipt::pay(const Payments &payments, const Settlement &settlement) {
    // settlement is taken as given: the caller gets it from settle.
    payments_ = payments;
    settlement_ = settlement;
    phase_ = Phase::Paid;
    steps_.assign(std::begin(kPaidRun), std::end(kPaidRun));
}

} // namespace emu
