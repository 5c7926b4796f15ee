/* SPDX-License-Identifier: MIT */
// A sale as the soak's tills ring it up — goods lines with random prices,
// quantities and percents, how it is paid — and what the register's paper
// tape must show for it. Shared by the soak's till and by the processes of
// the kill mode, which make the same plan again from a sale's id.
#pragma once

#include <zelm_till.hpp>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace soak {

struct PlanChoices {
    // Now and then an operation or a tax the register may never have had
    // written, which it refuses: the soak's own tables change under it.
    bool risky = true;
    // The cashier in whose name receipts open.
    zelm::Cashier cashier;
};

struct SalePlan {
    std::string id;
    zelm::Cashier cashier;
    std::string section = "SECTION 1";
    std::vector<zelm::Line> lines; // each with a name of its own
    bool whole = true;             // one zelm_till_sell, else step by step
    int percent = 0;               // receipt-wide markup or discount
    unsigned char taxes = 0;
    bool cashless = false, credit = false;
    bool moreCash = false; // the customer hands over a note too many
};

// `names` counts the soak's goods lines, so that no two share a name.
SalePlan makePlan(std::mt19937_64 &random, const std::string &id, std::uint64_t &names, const PlanChoices &choices);

// What the lines come to before the receipt-wide percent, as the register
// adds them up.
long long subtotalOf(const std::vector<const zelm::Line *> &lines);
std::vector<const zelm::Line *> allLines(const SalePlan &plan);

// How the plan pays a receipt whose lines come to `subtotal`: part of it
// non-cash when the plan says so, the rest in notes rounded up.
zelm::Payment paymentFor(const SalePlan &plan, long long subtotal);
// The receipt's total, and what of it the drawer keeps (the change goes
// back in cash).
long long totalOf(const zelm::Payment &payment, long long subtotal);
long long cashTaken(const zelm::Payment &payment, long long subtotal);

zelm::Sale wholeSale(const SalePlan &plan);

// The printed lines that hold `text`.
std::size_t linesHolding(const std::vector<std::string> &tape, const std::string &text);
// The totals printed: the amounts of the lines that begin "ИТОГ".
std::vector<long long> totalsPrinted(const std::vector<std::string> &tape);
// Kopecks from the amount that ends a printed line ("...  1234.56"); -1
// when it does not end in one.
long long amountAtEnd(const std::string &line);

} // namespace soak
