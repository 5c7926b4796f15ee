// SPDX-License-Identifier: MIT
#include "sale_plan.h"

#include <algorithm>
#include <cstdio>

namespace soak {
namespace {

// Both bounds are inclusive.
int pick(std::mt19937_64 &random, int low, int high) { return std::uniform_int_distribution(low, high)(random); }
bool chance(std::mt19937_64 &random, double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random) < p; }

// The cash handed over is rounded up to whole notes of this size.
constexpr long long kNote = 1000; // ten roubles, in kopecks

} // namespace

// `names` is advanced once for each line, so the caller's counter sets every line's name. The plan
// is either whole or stepwise, one time in two.
SalePlan makePlan(std::mt19937_64 &random, const std::string &id, std::uint64_t &names, const PlanChoices &choices) {
    SalePlan plan;
    plan.id = id;
    plan.cashier = choices.cashier;
    plan.whole = chance(random, 0.5);
    static constexpr int kLinePercents[] = {-25, -10, -5, -3, 2, 5, 12, 50};
    // One to six lines. Kill mode relies on this staying below its kLinesPerSale.
    for (int n = pick(random, 1, 6); n > 0; --n) {
        zelm::Line line;
        char name[32];
        std::snprintf(name, sizeof name, "ITEM-%07llu", static_cast<unsigned long long>(++names));
        line.name = name;
        line.code = chance(random, 0.5) ? "4600001" : "";
        // The price is 50 to 150000 kopecks.
        line.price = pick(random, 50, 150'000);
        // Mostly whole pieces; a fifth weighed, in grams, which puts the
        // register's rounding of each line to the test.
        line.quantity = chance(random, 0.2) ? pick(random, 20, 4'999) : 1000LL * pick(random, 1, 3);
        if (chance(random, 0.15)) line.percent = kLinePercents[pick(random, 0, 7)];
        // Only risky plans get an operation other than the default, in two lines of a hundred.
        if (choices.risky && chance(random, 0.02)) line.operation = static_cast<unsigned int>(pick(random, 2, 6));
        plan.lines.push_back(std::move(line));
    }
    static constexpr int kReceiptPercents[] = {-10, -5, -1, 3, 7};
    if (chance(random, 0.1)) plan.percent = kReceiptPercents[pick(random, 0, 4)];
    if (chance(random, 0.3)) plan.taxes = 0x01;
    if (choices.risky && chance(random, 0.04)) plan.taxes |= static_cast<unsigned char>(1u << pick(random, 1, 7));
    plan.cashless = chance(random, 0.2);
    plan.credit = chance(random, 0.05);
    plan.moreCash = chance(random, 0.3);
    return plan;
}

long long subtotalOf(const std::vector<const zelm::Line *> &lines) {
    long long sum = 0;
    // Return lines count against the subtotal.
    for (const zelm::Line *l : lines) sum += l->kind == ZELM_LINE_RETURN ? -l->amount() : l->amount();
    return sum;
}

std::vector<const zelm::Line *> allLines(const SalePlan &plan) {
    std::vector<const zelm::Line *> lines;
    for (const zelm::Line &l : plan.lines) lines.push_back(&l);
    return lines;
}

long long totalOf(const zelm::Payment &payment, long long subtotal) {
    return zelm_total_with_percent(subtotal, payment.percent);
}

// Example: total 12345 with cashless and credit gives cashless 6172, credit 3086 and 3087 left to
// pay. Cash is rounded up to 4000, plus 5000 when moreCash is set.
zelm::Payment paymentFor(const SalePlan &plan, long long subtotal) {
    zelm::Payment p;
    p.percent = plan.percent;
    p.taxes = plan.taxes;
    const long long total = totalOf(p, subtotal);
    if (plan.cashless) p.cashless = total / 2;
    if (plan.credit) p.credit = total / 4;
    // A bill number goes with any non-cash part, and it is derived from the sale id.
    if (p.cashless != 0 || p.credit != 0) p.billNumber = "INV-" + plan.id;
    const long long inCash = total - p.cashless - p.credit;
    p.cash = (inCash + kNote - 1) / kNote * kNote + (plan.moreCash ? 5 * kNote : 0);
    return p;
}

long long cashTaken(const zelm::Payment &payment, long long subtotal) {
    // This is the cash that stays in the drawer, with the change handed back already left out.
    return totalOf(payment, subtotal) - payment.cashless - payment.credit - payment.container;
}

zelm::Sale wholeSale(const SalePlan &plan) {
    zelm::Sale sale;
    sale.id = plan.id;
    sale.cashier = plan.cashier;
    sale.section = plan.section;
    // Section code 1 is fixed for every whole sale.
    sale.sectionCode = 1;
    sale.lines = plan.lines;
    sale.payment = paymentFor(plan, subtotalOf(allLines(plan)));
    return sale;
}

std::size_t linesHolding(const std::vector<std::string> &tape, const std::string &text) {
    return static_cast<std::size_t>(std::count_if(
        tape.begin(), tape.end(), [&](const std::string &line) { return line.find(text) != std::string::npos; }));
}

long long amountAtEnd(const std::string &line) {
    // The last space-separated token is parsed as money. A line with no space is parsed whole, and
    // anything unparseable gives -1.
    const std::size_t space = line.find_last_of(' ');
    const std::string last = space == std::string::npos ? line : line.substr(space + 1);
    long long kopecks = 0;
    if (last.empty() || zelm_parse_money(last.c_str(), "amount", &kopecks).result != ZELM_DONE) return -1;
    return kopecks;
}

std::vector<long long> totalsPrinted(const std::vector<std::string> &tape) {
    static const std::string kTotal = "ИТОГ ";
    std::vector<long long> totals;
    // Only lines that begin with the total prefix count, as in documentsOn.
    for (const std::string &line : tape)
        if (line.compare(0, kTotal.size(), kTotal) == 0) totals.push_back(amountAtEnd(line));
    return totals;
}

} // namespace soak
