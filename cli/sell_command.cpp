// SPDX-License-Identifier: MIT
// zelm sell: one sale, from arguments or a JSON file, sold exactly once
// through the till library. The sale is kept in the register's state file
// before each step, so that a sale cut short (the line lost, the tool
// killed) is finished or annulled by `zelm settle`, and a sale repeated
// under the same --id is not sold twice.
#include "cli.h"
#include "outcome_json.h"
#include "sale_ledger.h"
#include "sale_json.h"
#include "text_form.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace zelm::cli {

using nlohmann::json;
using namespace zelm::till_json;

namespace {

// The most goods lines a sale from the tool may hold (the service's default).
constexpr std::size_t kMaxLines = 200;

struct SellOptions {
    std::string file;
    std::string id;
    std::string adminPassword;
    std::string cashierPassword, cashierName;
    unsigned int cashierCode = 1;
    std::string section;
    unsigned int sectionCode = 1;
    unsigned int operation = 1;
    std::vector<std::vector<std::string>> lines, returns;
    std::string cash, cashless, credit, container, billNumber;
    int percent = 0;
    unsigned int taxes = 0;
};

// A usage error found while reading the sale: exit kUsage, nothing sent.
struct SaleInputError {
    std::string message;
};

long long money(const std::string &text, const std::string &field) {
    long long kopecks = 0;
    const zelm::Outcome o{zelm_parse_money(text.c_str(), field.c_str(), &kopecks)};
    if (!o.done()) throw SaleInputError{field + ": \"" + text + "\" is not an amount (" + o.detail() + ")"};
    return kopecks;
}

long long quantity(const std::string &text, const std::string &field) {
    long long thousandths = 0;
    const zelm::Outcome o{zelm_parse_quantity(text.c_str(), field.c_str(), &thousandths)};
    if (!o.done()) throw SaleInputError{field + ": \"" + text + "\" is not a quantity (" + o.detail() + ")"};
    return thousandths;
}

// The sale's JSON from the command line's options, in the shape a file
// holds; checked afterwards like a file.
json saleFromArguments(const SellOptions &o) {
    json sale{{"cashier", {{"password", o.cashierPassword}, {"name", o.cashierName}, {"code", o.cashierCode}}},
              {"section", o.section},
              {"section_code", o.sectionCode},
              {"lines", json::array()}};
    long long total = 0;
    auto addLines = [&](const std::vector<std::vector<std::string>> &lines, const char *kind) {
        const std::string option = kind == std::string("sale") ? "--line" : "--return";
        for (const std::vector<std::string> &l : lines) {
            // CLI11 takes fewer values than asked for at the end of the line.
            if (l.size() < 2 || l.size() > 3) throw SaleInputError{option + ": takes NAME PRICE [QUANTITY]"};
            const std::string field = option + " " + l[0];
            const long long price = money(l[1], field + " price");
            const long long count = l.size() > 2 ? quantity(l[2], field + " quantity") : 1000;
            sale["lines"].push_back(
                {{"kind", kind}, {"operation", o.operation}, {"name", l[0]}, {"price", price}, {"quantity", count}});
            const long long amount = zelm_line_amount(price, count, 0);
            total += (kind == std::string("sale") ? 1 : -1) * (amount < 0 ? 0 : amount);
        }
    };
    addLines(o.lines, "sale");
    addLines(o.returns, "return");
    json payment{{"percent", o.percent}, {"taxes", o.taxes}, {"bill_number", o.billNumber}};
    if (!o.cash.empty()) payment["cash"] = money(o.cash, "--cash");
    if (!o.cashless.empty()) payment["cashless"] = money(o.cashless, "--cashless");
    if (!o.credit.empty()) payment["credit"] = money(o.credit, "--credit");
    if (!o.container.empty()) payment["container"] = money(o.container, "--container");
    // No payment named: the exact total, in cash.
    if (o.cash.empty() && o.cashless.empty() && o.credit.empty()) {
        const long long due = zelm_total_with_percent(total, o.percent);
        payment["cash"] = due < 0 ? 0 : due;
    }
    sale["payment"] = payment;
    return sale;
}

json saleFromFile(const std::string &path) {
    std::ifstream file;
    std::istream *in = &std::cin;
    if (path != "-") {
        file.open(path);
        if (!file) throw SaleInputError{path + ": cannot be read"};
        in = &file;
    }
    std::stringstream text;
    text << in->rdbuf();
    try {
        return json::parse(text.str());
    } catch (const json::parse_error &e) {
        throw SaleInputError{(path == "-" ? std::string("stdin") : path) + ": not JSON: " + e.what()};
    }
}

// The sale as the tool must sell it, or a usage error.
SaleRequest readSale(const SellOptions &o) {
    const bool fromFile = !o.file.empty();
    if (fromFile && (!o.lines.empty() || !o.returns.empty()))
        throw SaleInputError{"a sale comes from --file or from --line options, not both"};
    if (!fromFile && o.lines.empty() && o.returns.empty())
        throw SaleInputError{"a sale needs --file or at least one --line"};
    json body = fromFile ? saleFromFile(o.file) : saleFromArguments(o);
    if (fromFile && !o.adminPassword.empty() && body.is_object() && !body.contains("admin_password"))
        body["admin_password"] = o.adminPassword;
    BadRequest bad;
    std::optional<SaleRequest> request = readSaleRequest(body, kMaxLines, bad);
    if (!request) throw SaleInputError{(bad.field.empty() ? "the sale" : bad.field) + ": " + bad.message};
    if (request->adminPassword.empty()) request->adminPassword = o.adminPassword;
    return *request;
}

std::string newSaleId() { return "zelm-" + std::to_string(time(nullptr)) + "-" + std::to_string(getpid()); }

// What the sale comes to, from its canonical form: the total the register
// will print and the change it will give.
struct Totals {
    long long due = 0, change = 0;
};

Totals totalsOf(const json &c) {
    long long lines = 0;
    for (const json &l : c["lines"]) {
        const long long amount =
            zelm_line_amount(l["price"].get<long long>(), l["quantity"].get<long long>(), l["percent"].get<int>());
        lines += l["kind"] == "return" ? -amount : amount;
    }
    const json &p = c["payment"];
    Totals t;
    t.due = zelm_total_with_percent(lines, p["percent"].get<int>());
    const long long paid = p["cash"].get<long long>() + p["cashless"].get<long long>() + p["credit"].get<long long>() +
                           p["container"].get<long long>();
    t.change = paid > t.due ? paid - t.due : 0;
    return t;
}

// Sells `sale`, logging its cashier in once when the register says the
// cashier is not at work and the administrator's password was given.
zelm::Outcome sellOnce(zelm::Till &till, const zelm::Sale &sale, const std::string &adminPassword) {
    zelm::Outcome o = till.sell(sale);
    if (o.refused() && o.code() == 148 && !adminPassword.empty()) {
        const zelm::Outcome login = till.logIn(adminPassword, sale.cashier);
        // A refused sale left nothing, so it may go again whatever the log-in's outcome.
        if (!login.unknown()) o = till.sell(sale);
    }
    return o;
}

int runSell(const Global &global, const SellOptions &options) {
    const Output out(global);
    SaleRequest request;
    try {
        request = readSale(options);
    } catch (const SaleInputError &e) {
        return out.fail(kUsage, e.message);
    }
    const std::string id = options.id.empty() ? newSaleId() : options.id;
    if (id.size() > 63) return out.fail(kUsage, "--id: at most 63 characters");

    Session session;
    if (!session.open(global, out, true)) return session.exitCode();
    zelm::Till &till = session.till();
    const SaleLedger ledger(session.stateFile() + ".sales");
    const Totals totals = totalsOf(request.canonical);

    // A sale already begun under this id is finished or reported, never sold again.
    const std::optional<std::string> before = ledger.stateOf(id);
    zelm_sale_info known = till.saleInfo();
    const bool pendingHere = id == known.id && (known.state == ZELM_SALE_UNSETTLED || known.state == ZELM_SALE_OPEN);
    zelm::Outcome o{};
    bool repeated = false;
    if (before == "closed") {
        repeated = true;
    } else if (pendingHere) {
        o = till.resume(ZELM_RESUME_CONTINUE, &known);
        repeated = known.state == ZELM_SALE_CLOSED;
    } else if (before == "begun" || before == "unknown") {
        // The till settled it, but this tool's record of how was lost with
        // the run that began it.
        return out.fail(kUnknown, "a sale under " + id +
                                      " was begun and how it ended was not recorded; "
                                      "look for it on the register's control tape before selling it again");
    }
    if (!repeated && o.done()) {
        if (!ledger.record(id, "begun"))
            return out.fail(kRefused, session.stateFile() + ".sales: cannot be written; nothing was sold");
        o = sellOnce(till, saleFromCanonical(request.canonical, id), request.adminPassword);
    }
    const zelm_sale_info sold = till.saleInfo();
    if (before != "closed") ledger.record(id, o.unknown() ? "unknown" : o.done() ? "closed" : ledgerState(sold.state));

    json result{{"id", id},
                {"outcome", outcomeJson(o)},
                {"sale", saleInfoJson(sold)},
                {"repeated", repeated},
                {"total", totals.due},
                {"change", totals.change}};
    std::string text = repeated ? "already sold under " + id + "; not sold again"
                                : "sold " + id + ": " + std::to_string(request.canonical["lines"].size()) +
                                      " lines, total " + moneyText(totals.due) + ", change " + moneyText(totals.change);
    if (o.unknown())
        std::cerr << "zelm: the sale's outcome is not known; run `zelm settle` when the register answers again\n";
    return out.outcome(o, result, text);
}

} // namespace

void addSellCommand(CLI::App &app, Global &global, int &exitCode) {
    const auto o = std::make_shared<SellOptions>();
    auto *sell = app.add_subcommand("sell", "Sells once: lines and payment from options or a JSON file");
    sell->add_option("-f,--file", o->file, "The sale as JSON (the service's sale body); - for stdin");
    sell->add_option("--id", o->id,
                     "The sale's name (up to 63 characters): a repeat of a sale already sold under it is not "
                     "sold again, and one left unsettled is finished");
    // With it, a cashier not at work is logged in and the sale goes again.
    addAdminPasswordOption(sell, o->adminPassword);
    sell->add_option("--cashier-password", o->cashierPassword, "The cashier's password (1 to 4 characters)")
        ->envname("ZELM_CASHIER_PASSWORD");
    sell->add_option("--cashier-name", o->cashierName, "The cashier's name (1 to 10 characters)");
    sell->add_option("--cashier-code", o->cashierCode, "The cashier's code (default 1)");
    sell->add_option("--section", o->section, "The section's name (1 to 20 characters)");
    sell->add_option("--section-code", o->sectionCode, "The section's code (default 1)");
    sell->add_option("--operation", o->operation, "The operation table's entry the lines sell under (default 1)");
    sell->add_option("-l,--line", o->lines, "A goods line: NAME PRICE [QUANTITY], e.g. --line Хлеб 45.50 2")
        ->expected(2, 3)
        ->allow_extra_args(false);
    sell->add_option("--return", o->returns, "Goods taken back: NAME PRICE [QUANTITY]")
        ->expected(2, 3)
        ->allow_extra_args(false);
    sell->add_option("--cash", o->cash, "Cash handed over, change included (default: the total)");
    sell->add_option("--cashless", o->cashless, "Paid by card");
    sell->add_option("--credit", o->credit, "Paid on credit");
    sell->add_option("--container", o->container, "Container returned");
    sell->add_option("--bill-number", o->billNumber, "The document of a cashless or credit payment");
    sell->add_option("--percent", o->percent, "A receipt-wide markup (above 0) or discount (below 0)");
    sell->add_option("--taxes", o->taxes, "Taxes the total includes: bit 0 tax 1, ...");
    sell->callback([&, o] { exitCode = runSell(global, *o); });
}

} // namespace zelm::cli
