// SPDX-License-Identifier: MIT
#include "sale_record.h"

#include <nlohmann/json.hpp>

namespace zelm::till {

using nlohmann::json;

// Each macro gives the type a to_json and from_json keyed by the listed field names; the generated
// from_json reads every key with at(), so a record missing one throws a json::exception, which
// fromJson turns into nullopt.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Cashier, password, name, code)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Line, isReturn, operation, name, code, article, price, quantity, percent)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Payment, cash, cashless, credit, container, billNumber, percent, taxes)
NLOHMANN_JSON_SERIALIZE_ENUM(Step, {{Step::None, "none"},
                                    {Step::Opening, "opening"},
                                    {Step::Selling, "selling"},
                                    {Step::AddingLine, "adding-line"},
                                    {Step::Paying, "paying"},
                                    {Step::Annulling, "annulling"}})

Kopecks signedAmount(const Line &line) {
    // An amount that lineAmount cannot give counts as 0 here; checkLine refuses such a line before
    // any sale takes it, so a stored line always has its real amount.
    const Kopecks amount = lineAmount(line.price, line.quantity, line.percent).value_or(0);
    // Returns count negative, so a subtotal made of returns goes below zero: a return of 10.00
    // after a sale of 4.00 leaves -6.00.
    return line.isReturn ? -amount : amount;
}

// The optional fields are written only when set; fromJson leaves them nullopt when their keys are
// absent, so a round trip keeps the difference between unset and zero.
std::string toJson(const SaleRecord &r) {
    json j = {{"id", r.id},
              {"cashier", r.cashier},
              {"section", r.section},
              {"sectionCode", r.sectionCode},
              {"lines", r.lines},
              {"taken", r.taken},
              {"subtotal", r.subtotal},
              {"whole", r.whole},
              {"step", r.step},
              {"closingStarted", r.closingStarted},
              {"diverged", r.diverged}};
    if (r.payment) j["payment"] = *r.payment;
    if (r.completedBeforePayment) j["completedBeforePayment"] = *r.completedBeforePayment;
    return j.dump();
}

std::optional<SaleRecord> fromJson(const std::string &text) {
    // With exceptions off, text cut short by a crash parses to a discarded value instead of
    // throwing.
    const json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    // at() throws on a missing key and get_to on a wrong type; both are json::exception, caught
    // below.
    try {
        SaleRecord r;
        j.at("id").get_to(r.id);
        j.at("cashier").get_to(r.cashier);
        j.at("section").get_to(r.section);
        j.at("sectionCode").get_to(r.sectionCode);
        j.at("lines").get_to(r.lines);
        j.at("taken").get_to(r.taken);
        j.at("subtotal").get_to(r.subtotal);
        j.at("whole").get_to(r.whole);
        j.at("step").get_to(r.step);
        j.at("closingStarted").get_to(r.closingStarted);
        j.at("diverged").get_to(r.diverged);
        if (j.contains("payment")) r.payment = j.at("payment").get<Payment>();
        if (j.contains("completedBeforePayment"))
            r.completedBeforePayment = j.at("completedBeforePayment").get<std::uint16_t>();
        // Callers use taken as an index into lines, so a record claiming more taken lines than it
        // lists is treated as not whole.
        if (r.taken > r.lines.size()) return std::nullopt;
        return r;
    } catch (const json::exception &) {
        return std::nullopt;
    }
}

} // namespace zelm::till
