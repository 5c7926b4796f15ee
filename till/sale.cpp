// SPDX-License-Identifier: MIT
// The sale's steps. Each is first tried with the driver's own function.
// When that fails after the request may have reached the register, the
// till finishes whatever run of commands the register may be waiting for,
// then reads what the register holds (the document status word, the
// subtotal) and decides: the step took effect (done), it did not (tried
// again after a failure of the line, refused after the register's own
// refusal), or the register cannot be reached (unknown, until resume).
#include "receipt_commands.h"
#include "text_codec.h"
#include "till.h"

#include <ZELMEGH.H>

namespace zelm::till {
namespace {

// How many times a step is tried when the line fails and the register,
// asked afterwards, has not taken it.
constexpr int kStepAttempts = 3;

constexpr unsigned int kNoDocument = 0;
constexpr unsigned int kReceiptClosing = 2;

struct EncodedLine {
    std::string name, code, article;
};

std::string field(const std::string &prefix, const char *name) { return prefix + "." + name; }

EncodedLine encodeLine(const Line &line, const std::string &prefix, Outcome &error) {
    EncodedLine e;
    const std::string nameField = field(prefix, "name"), codeField = field(prefix, "code"),
                      articleField = field(prefix, "article");
    e.name = toRegister(line.name, {nameField, 30, true}, error);
    if (!error.done()) return e;
    e.code = toRegister(line.code, {codeField, 10, false}, error);
    if (!error.done()) return e;
    e.article = toRegister(line.article, {articleField, 20, false}, error);
    return e;
}

std::string encodeBill(const Payment &p, const std::string &prefix, Outcome &error) {
    const bool wanted = p.cashless != 0 || p.credit != 0;
    const std::string name = field(prefix, "bill_number");
    std::string bill = toRegister(p.billNumber, {name, 20, wanted}, error);
    if (error.done() && !wanted && !bill.empty())
        error = refused(ZELM_STATUS_BAD_PARAMETER, name, "a bill number goes only with a cashless or credit payment");
    return bill;
}

SaleRecord recordOf(const std::string &id, const Cashier &cashier, const std::string &section, std::uint8_t code) {
    SaleRecord record;
    record.id = id;
    record.cashier = cashier;
    record.section = section;
    record.sectionCode = code;
    return record;
}

std::string money(Kopecks k) {
    const Kopecks m = k < 0 ? -k : k;
    return (k < 0 ? "-" : "") + std::to_string(m / 100) + "." + (m % 100 < 10 ? "0" : "") + std::to_string(m % 100);
}

} // namespace

Outcome checkLine(const Line &line, const std::string &prefix) {
    Outcome error;
    encodeLine(line, prefix, error);
    if (!error.done()) return error;
    const auto outOfRange = [&](const char *name, const std::string &why) {
        return refused(ZELM_STATUS_BAD_PARAMETER, field(prefix, name), why);
    };
    if (line.operation > 40) return outOfRange("operation", "an operation is numbered 0 to 40");
    if (line.price < 0 || line.price > kMaxMoney) return outOfRange("price", "a price is 0 to 99999999.99");
    if (line.quantity <= 0 || line.quantity > kMaxQuantity)
        return outOfRange("quantity", "a quantity is 0.001 to 99999.999");
    if (line.percent < kMinPercent || line.percent > kMaxPercent)
        return outOfRange("percent", "a percent is -100 (discount) to 127 (markup)");
    const std::optional<Kopecks> amount = lineAmount(line.price, line.quantity, line.percent);
    if (!amount) return outOfRange("price", "the line comes to more than 99999999.99");
    if (*amount == 0)
        return outOfRange("price", "the line comes to 0.00, which the register's subtotal cannot tell from no line");
    return done();
}

Outcome checkPayment(const Payment &p, Kopecks subtotal, const std::string &prefix) {
    for (const auto &[amount, name] : {std::pair{p.cash, "cash"}, std::pair{p.cashless, "cashless"},
                                       std::pair{p.credit, "credit"}, std::pair{p.container, "container"}})
        if (amount < 0 || amount > kMaxMoney)
            return refused(ZELM_STATUS_BAD_PARAMETER, field(prefix, name), "a payment is 0 to 99999999.99");
    if (p.percent < kMinPercent || p.percent > kMaxPercent)
        return refused(ZELM_STATUS_BAD_PARAMETER, field(prefix, "percent"),
                       "a percent is -100 (discount) to 127 (markup)");
    Outcome error;
    encodeBill(p, prefix, error);
    if (!error.done()) return error;
    const Kopecks total = withPercent(subtotal, p.percent);
    const Kopecks due = total < 0 ? -total : total;
    if (due > kMaxMoney)
        return refused(ZELM_STATUS_BAD_PARAMETER, prefix, "the receipt comes to more than 99999999.99");
    if (p.cash + p.nonCash() < due)
        return refused(ZELM_STATUS_PAYMENT_MISMATCH, prefix,
                       "the payments come to " + money(p.cash + p.nonCash()) + ", the total is " + money(due));
    if (p.nonCash() > due)
        return refused(ZELM_STATUS_PAYMENT_MISMATCH, prefix,
                       "non-cash payments of " + money(p.nonCash()) + " go beyond the total of " + money(due) +
                           "; the register gives change in cash only");
    return done();
}

Outcome Till::checkNoSale() const {
    if (unsettled_) return refused(ZELM_STATUS_FORBIDDEN_COMMAND, {}, "a sale is unsettled: resume it first");
    if (sale_) return refused(ZELM_STATUS_FORBIDDEN_COMMAND, {}, "a sale is open: pay or annul it first");
    return done();
}

Outcome Till::checkSaleOpen() const {
    if (unsettled_) return refused(ZELM_STATUS_FORBIDDEN_COMMAND, {}, "the sale is unsettled: resume it first");
    if (!sale_ || sale_->step != Step::Selling) return refused(ZELM_STATUS_FORBIDDEN_COMMAND, {}, "no sale is open");
    return done();
}

bool Till::save() { return !sale_ || stateFile_.write(*sale_); }

// A step goes to the register only once the state file says it is under
// way: a sale the file does not know could not be resumed after a crash.
bool Till::recordStep(Step step) {
    const Step before = sale_->step;
    sale_->step = step;
    if (save()) return true;
    sale_->step = before;
    return false;
}

namespace {

Outcome stateFileFailed() {
    return refused(ZELM_STATUS_BAD_PARAMETER, "state_file", "the state file could not be written; nothing was sent");
}

} // namespace

Outcome Till::leaveUnsettled(Status status, const std::string &pending) {
    unsettled_ = true;
    save();
    return unknown(status, pending);
}

void Till::settle(SaleState state) {
    lastState_ = state;
    if (sale_) lastId_ = sale_->id;
    if (state == SaleState::Open) return;
    sale_.reset();
    unsettled_ = false;
    foreign_ = false;
    stateFile_.clear();
}

Outcome Till::openSale(const std::string &id, const Cashier &cashier, const std::string &section, std::uint8_t code) {
    std::lock_guard lock(mutex_);
    if (Outcome o = checkNoSale(); !o.done()) return o;
    return beginSale(recordOf(id, cashier, section, code));
}

// The receipt of `record` opens, once its cashier and section are fit for
// the register.
Outcome Till::beginSale(SaleRecord record) {
    Outcome error;
    toRegister(record.cashier.password, {"cashier.password", 4, true}, error);
    if (error.done()) toRegister(record.section, {"section", 20, true}, error);
    if (!error.done()) return error;
    sale_ = std::move(record);
    return sendHeader();
}

Outcome Till::sendHeader() {
    Outcome ignored;
    const std::string password = toRegister(sale_->cashier.password, {"", 4, true}, ignored);
    const std::string section = toRegister(sale_->section, {"", 20, true}, ignored);
    if (!recordStep(Step::Opening)) {
        sale_.reset();
        return stateFileFailed();
    }
    Status s = 0;
    for (int attempt = 0; attempt < kStepAttempts; ++attempt) {
        s = ZELM_printChequeHeader(0, password.c_str(), section.c_str(), sale_->sectionCode, 0);
        if (s == 0) break;
        if (sentNothing(s)) break;
        Status refusal = 0;
        unsigned int document = 0;
        Status probe = link_.offer(headerRun(section, sale_->sectionCode), refusal);
        if (probe == 0) probe = link_.documentStatus(document);
        if (isLineFailure(probe)) return leaveUnsettled(probe, "opening the receipt");
        if (probe == 0 && document != kNoDocument) {
            s = 0;
            break;
        }
        if (!isLineFailure(s)) break;
    }
    if (s != 0) {
        settle(SaleState::None);
        return refused(s);
    }
    sale_->step = Step::Selling;
    save();
    return done();
}

Outcome Till::addLine(const Line &line) {
    std::lock_guard lock(mutex_);
    if (Outcome o = checkSaleOpen(); !o.done()) return o;
    if (Outcome o = checkLine(line, "line"); !o.done()) return o;
    const Kopecks after = sale_->subtotal + signedAmount(line);
    if (after > kMaxMoney || after < -kMaxMoney)
        return refused(ZELM_STATUS_BAD_PARAMETER, "line", "the receipt would come to more than 99999999.99");
    sale_->lines.resize(sale_->taken);
    sale_->lines.push_back(line);
    Outcome o = sendLine();
    if (o.result == Result::Refused && sale_ && sale_->lines.size() > sale_->taken) sale_->lines.pop_back();
    return o;
}

// Sends lines[taken]: the receipt is open and no step is under way.
Outcome Till::sendLine() {
    const Line &line = sale_->lines[sale_->taken];
    Outcome ignored;
    const EncodedLine text = encodeLine(line, "", ignored);
    const Kopecks amount = signedAmount(line);
    const std::string pending = "goods line " + std::to_string(sale_->taken + 1);
    if (!recordStep(Step::AddingLine)) return stateFileFailed();
    Status s = 0;
    for (int attempt = 0; attempt < kStepAttempts; ++attempt) {
        s = ZELM_inputChequeBody(line.isReturn ? 1 : 0, static_cast<unsigned char>(line.operation), line.percent,
                                 text.name.c_str(), text.code.c_str(), text.article.c_str(), toUnits(line.price),
                                 toQuantity(line.quantity));
        if (s == 0 || sentNothing(s)) break;
        Status refusal = 0;
        Kopecks subtotal = 0;
        Status probe = link_.offer(lineTail(line.percent != 0), refusal);
        if (probe == 0) probe = link_.receiptTotal(subtotal);
        if (isLineFailure(probe)) return leaveUnsettled(probe, pending);
        if (probe != 0) break; // the receipt is gone: the refusal stands
        if (subtotal == sale_->subtotal + amount) {
            s = 0;
            break;
        }
        if (subtotal != sale_->subtotal) {
            sale_->diverged = true;
            sale_->step = Step::Selling;
            save();
            return refused(s, {},
                           "the register's subtotal " + money(subtotal) + " is not what the taken lines make (" +
                               money(sale_->subtotal) + "); only an annulment is safe");
        }
        if (!isLineFailure(s)) break;
    }
    sale_->step = Step::Selling;
    if (s != 0) {
        save();
        return refused(s);
    }
    ++sale_->taken;
    sale_->subtotal += amount;
    save();
    return done();
}

Outcome Till::subtotal(Kopecks &kopecks) {
    std::lock_guard lock(mutex_);
    kopecks = 0;
    if (Outcome o = checkSaleOpen(); !o.done()) return o;
    const Status s = link_.subtotal(kopecks);
    if (isLineFailure(s)) return unknown(s, {});
    if (s != 0) return refused(s);
    return done();
}

Outcome Till::pay(const Payment &payment) {
    std::lock_guard lock(mutex_);
    if (Outcome o = checkSaleOpen(); !o.done()) return o;
    if (sale_->taken == 0) return refused(ZELM_STATUS_BAD_PARAMETER, "lines", "a receipt needs at least one line");
    if (sale_->diverged)
        return refused(ZELM_STATUS_FORBIDDEN_COMMAND, {}, "the register's receipt differs from the sale: annul it");
    if (Outcome o = checkPayment(payment, sale_->subtotal, "payment"); !o.done()) return o;
    // The register keeps the percent and taxes of a payment it refused
    // after taking them; another payment can only go on from them.
    if (sale_->closingStarted && sale_->payment &&
        (payment.percent != sale_->payment->percent || payment.taxes != sale_->payment->taxes))
        return refused(ZELM_STATUS_BAD_PARAMETER, "payment",
                       "the register holds the receipt's percent and taxes from the payment it refused: pay with "
                       "the same, or annul the receipt");
    sale_->payment = payment;
    return sendPayment();
}

// Pays with sale_->payment. After the first attempt, and whenever closing
// steps were taken before, the closing goes as single frames: the driver's
// function would send them all again, and the register refuses a closing
// step it has taken.
Outcome Till::sendPayment() {
    const Payment &p = *sale_->payment;
    Outcome ignored;
    const std::string bill = encodeBill(p, "", ignored);
    if (!sale_->completedBeforePayment) {
        // What will tell, if the payment's answer is lost, whether this
        // receipt closed. A register that will not say leaves the old
        // rule: a receipt gone after its payment closed.
        std::uint16_t count = 0;
        const Status s = link_.completedReceipts(count);
        if (isLineFailure(s)) return leaveUnsettled(s, "payment and close");
        if (s == 0) sale_->completedBeforePayment = count;
    }
    if (!recordStep(Step::Paying)) return stateFileFailed();
    Status s = 0;
    for (int attempt = 0; attempt < kStepAttempts; ++attempt) {
        if (attempt == 0 && !sale_->closingStarted) {
            s = ZELM_closeCheque(p.percent, p.taxes, bill.c_str(), toUnits(p.cash), toUnits(p.cashless),
                                 toUnits(p.credit), toUnits(p.container));
            if (s == 0 || sentNothing(s)) break;
        }
        Status refusal = 0;
        unsigned int document = 0;
        Status probe = link_.offer(closingSequence(p, bill), refusal);
        if (probe == 0) probe = link_.documentStatus(document);
        if (isLineFailure(probe)) return leaveUnsettled(probe, "payment and close");
        if (probe == 0 && document == kNoDocument) {
            s = 0;
            break;
        }
        if (probe == 0 && document == kReceiptClosing) sale_->closingStarted = true;
        // The register turned a step down of its own accord (131: the
        // payments do not settle the total): trying again will not help.
        if (refusal != 0) {
            s = refusal;
            break;
        }
        if (s == 0) s = ZELM_STATUS_FORBIDDEN_COMMAND;
    }
    if (s != 0) {
        sale_->step = Step::Selling;
        save();
        return refused(s);
    }
    settle(SaleState::Closed);
    return done();
}

Outcome Till::annul() {
    std::lock_guard lock(mutex_);
    if (Outcome o = checkSaleOpen(); !o.done()) return o;
    return sendAnnulment();
}

Outcome Till::sendAnnulment() {
    if (!recordStep(Step::Annulling)) return stateFileFailed();
    Status s = 0;
    for (int attempt = 0; attempt < kStepAttempts; ++attempt) {
        s = ZELM_cancellation();
        if (s == 0) break;
        // Runs of the header or a line block an annulment on a strict
        // register; a paid receipt's run is not finished here: that would
        // close it.
        Status refusal = 0;
        Outcome ignored;
        std::vector<Command> runs = headerRun(toRegister(sale_->section, {"", 20, false}, ignored), sale_->sectionCode);
        for (Command &c : lineTail(true)) runs.push_back(std::move(c));
        unsigned int document = 0;
        Status probe = link_.offer(runs, refusal);
        if (probe == 0) probe = link_.documentStatus(document);
        if (isLineFailure(probe)) return leaveUnsettled(probe, "annulment");
        if (probe == 0 && document == kNoDocument) {
            s = 0;
            break;
        }
    }
    if (s != 0) {
        sale_->step = Step::Selling;
        save();
        return refused(s);
    }
    settle(SaleState::Annulled);
    return done();
}

Outcome Till::annulAfterRefusal(const Outcome &refusal) {
    if (!sale_ || unsettled_) return refusal;
    if (sale_->step == Step::None || sale_->step == Step::Opening) return refusal;
    const Outcome annulled = sendAnnulment();
    if (!annulled.done()) return annulled;
    return refusal;
}

Outcome Till::sell(const std::string &id, const Cashier &cashier, const std::string &section, std::uint8_t code,
                   const std::vector<Line> &lines, const Payment &payment) {
    std::lock_guard lock(mutex_);
    if (Outcome o = checkNoSale(); !o.done()) return o;
    if (lines.empty()) return refused(ZELM_STATUS_BAD_PARAMETER, "lines", "a sale needs at least one line");
    Kopecks subtotal = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string prefix = "lines[" + std::to_string(i) + "]";
        if (Outcome o = checkLine(lines[i], prefix); !o.done()) return o;
        subtotal += signedAmount(lines[i]);
        if (subtotal > kMaxMoney || subtotal < -kMaxMoney)
            return refused(ZELM_STATUS_BAD_PARAMETER, prefix, "the receipt would come to more than 99999999.99");
    }
    if (Outcome o = checkPayment(payment, subtotal, "payment"); !o.done()) return o;
    SaleRecord record = recordOf(id, cashier, section, code);
    record.lines = lines;
    record.payment = payment;
    record.whole = true;
    if (Outcome o = beginSale(std::move(record)); !o.done()) return o;
    return continueSale();
}

// Sends the whole sale's lines the register does not hold yet, then the
// payment. A refusal annuls the receipt, so that nothing is left of it.
Outcome Till::continueSale() {
    while (sale_->taken < sale_->lines.size()) {
        Outcome o = sendLine();
        if (o.result == Result::Refused) return annulAfterRefusal(o);
        if (!o.done()) return o;
    }
    Outcome o = sendPayment();
    if (o.result == Result::Refused) return annulAfterRefusal(o);
    return o;
}

} // namespace zelm::till
