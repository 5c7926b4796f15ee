/* SPDX-License-Identifier: MIT */
// What the till knows of the sale under way: what was asked for, what the
// register has taken, and which step is under way. It is all the till
// needs to settle the sale after a lost answer or a restart, and it is
// what the state file keeps.
#pragma once

#include "money.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelm::till {

struct Cashier {
    std::string password, name; // UTF-8
    std::uint8_t code = 0;
};

struct Line {
    bool isReturn = false;
    unsigned int operation = 0;
    std::string name, code, article; // UTF-8
    Kopecks price = 0;
    Thousandths quantity = 0;
    int percent = 0;
};

struct Payment {
    Kopecks cash = 0, cashless = 0, credit = 0, container = 0;
    std::string billNumber; // UTF-8
    int percent = 0;
    std::uint8_t taxes = 0;

    Kopecks nonCash() const { return cashless + credit + container; }
};

// The step under way, or whose outcome was not learnt.
enum class Step { None, Opening, Selling, AddingLine, Paying, Annulling };

struct SaleRecord {
    std::string id;
    Cashier cashier;
    std::string section; // UTF-8
    std::uint8_t sectionCode = 0;
    // The lines asked for, in order; the register holds the first `taken`.
    std::vector<Line> lines;
    std::size_t taken = 0;
    Kopecks subtotal = 0; // what the taken lines come to; returns below 0
    std::optional<Payment> payment;
    // The whole sale is known (it came in one call): settling may finish it.
    bool whole = false;
    Step step = Step::None;
    // The register may hold closing steps (percent, taxes, bill number) of
    // a payment it then refused: the next payment continues from them.
    bool closingStarted = false;
    // The register's subtotal differed from the lines: only an annulment
    // is safe.
    bool diverged = false;
    // The register's count of completed receipts before the payment was
    // sent: a receipt found gone after a lost answer to its payment was
    // closed only if the count went up by one. A register that lost the
    // receipt (annulled it when reset, or was replaced) shows another.
    std::optional<std::uint16_t> completedBeforePayment;
};

// The signed amount the line adds to the receipt; the line is valid.
Kopecks signedAmount(const Line &line);

// The record as one line of JSON, and back; nullopt for a line that is not
// a whole record (a write cut short by a crash).
std::string toJson(const SaleRecord &record);
std::optional<SaleRecord> fromJson(const std::string &text);

} // namespace zelm::till
