// SPDX-License-Identifier: MIT
// Settling a sale whose outcome was not learnt: the line died inside a step,
// or the till's process died and a new one found the sale in its state
// file, or found a receipt open on the register that nobody here knows.
// The register is asked what it holds, after finishing any run of commands
// it may still be waiting for, and the sale goes on from there.
#include "receipt_commands.h"
#include "text_codec.h"
#include "till.h"

namespace zelm::till {
namespace {

constexpr unsigned int kNoDocument = 0;

} // namespace

// Every run the register may be waiting for, each in its order: offering
// them all finishes the pending one and does nothing else. The paid
// receipt's run closes it: a payment the register took stands.
std::vector<Command> Till::pendingRuns() const {
    Outcome ignored;
    const std::string section = sale_ ? toRegister(sale_->section, {"", 20, false}, ignored) : std::string{};
    std::vector<Command> runs = headerRun(section, sale_ ? sale_->sectionCode : 0);
    for (Command &c : lineTail(true)) runs.push_back(std::move(c));
    for (Command &c : paidRun()) runs.push_back(std::move(c));
    return runs;
}

SaleInfo Till::saleInfo() const {
    std::lock_guard lock(mutex_);
    SaleInfo info;
    info.foreign = foreign_;
    if (unsettled_)
        info.state = SaleState::Unsettled;
    else if (sale_)
        info.state = SaleState::Open;
    else
        info.state = lastState_;
    if (sale_) {
        info.id = sale_->id;
        info.lines = sale_->taken;
        info.subtotal = sale_->subtotal;
    } else {
        info.id = lastId_;
    }
    return info;
}

Outcome Till::resume(ResumeChoice choice) {
    std::lock_guard lock(mutex_);
    if (!unsettled_) {
        if (!sale_) lastState_ = SaleState::None;
        return done();
    }
    Status refusal = 0;
    unsigned int document = 0;
    Status probe = link_.offer(pendingRuns(), refusal);
    if (probe == 0) probe = link_.documentStatus(document);
    if (isLineFailure(probe)) return unknown(probe, sale_ ? "settling the sale" : "settling the open receipt");
    if (probe != 0) return refused(probe, {}, "the register would not say what it holds");

    if (document == kNoDocument) {
        // The receipt is gone, and the till sends nothing else that ends
        // one: a payment under way closed it (when the register counts one
        // more completed receipt than before it), an annulment annulled it, and
        // otherwise it never opened (or the register dropped it).
        Step step = sale_ ? sale_->step : Step::None;
        if (step == Step::Paying && sale_->completedBeforePayment) {
            std::uint16_t count = 0;
            const Status s = link_.completedReceipts(count);
            if (isLineFailure(s)) return unknown(s, "settling the sale");
            if (s == 0 && count != static_cast<std::uint16_t>(*sale_->completedBeforePayment + 1)) {
                // Not closed here: the register lost the receipt. Nothing
                // of the sale is on it.
                sale_->step = step = Step::Selling;
                sale_->completedBeforePayment.reset();
            }
        }
        if (step == Step::Paying || step == Step::Annulling || !sale_ || foreign_) {
            settle(step == Step::Paying      ? SaleState::Closed
                   : step == Step::Annulling ? SaleState::Annulled
                                             : SaleState::None);
            return done();
        }
        // Nothing of the sale is on the register: a whole sale asked to go
        // on is sold from its start.
        if (sale_->whole && choice == ResumeChoice::Continue) {
            unsettled_ = false;
            sale_->taken = 0;
            sale_->subtotal = 0;
            sale_->closingStarted = false;
            sale_->diverged = false;
            if (Outcome o = sendHeader(); !o.done()) return o;
            return continueSale();
        }
        settle(SaleState::None);
        return done();
    }

    if (foreign_ || !sale_) {
        if (!sale_) sale_ = SaleRecord{};
        sale_->step = Step::Selling;
        unsettled_ = false;
        if (choice == ResumeChoice::Annul) return sendAnnulment();
        unsettled_ = true;
        return refused(ZELM_STATUS_FORBIDDEN_COMMAND, {}, "a receipt that no sale here knows can only be annulled");
    }

    unsettled_ = false;
    if (sale_->step == Step::AddingLine) {
        Kopecks subtotal = 0;
        const Status s = link_.receiptTotal(subtotal);
        if (isLineFailure(s)) return leaveUnsettled(s, "goods line " + std::to_string(sale_->taken + 1));
        const Kopecks amount = signedAmount(sale_->lines[sale_->taken]);
        if (s == 0 && subtotal == sale_->subtotal + amount) {
            ++sale_->taken;
            sale_->subtotal += amount;
        } else if (s != 0 || subtotal != sale_->subtotal) {
            sale_->diverged = true;
        }
    }
    if (!sale_->whole) sale_->lines.resize(sale_->taken);
    const Step was = sale_->step;
    sale_->step = Step::Selling;
    save();

    if (choice == ResumeChoice::Annul || sale_->diverged) {
        const Outcome o = sendAnnulment();
        if (o.done() && sale_ == std::nullopt && choice == ResumeChoice::Continue)
            return refused(ZELM_STATUS_FORBIDDEN_COMMAND, {},
                           "the register's receipt differed from the sale; it was annulled");
        return o;
    }
    if (sale_->whole) return continueSale();
    if (was == Step::Paying && sale_->payment) return sendPayment();
    lastState_ = SaleState::Open;
    return done();
}

} // namespace zelm::till
