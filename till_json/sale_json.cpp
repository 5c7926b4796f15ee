// SPDX-License-Identifier: MIT
#include "sale_json.h"

#include <set>

namespace zelm::till_json {
namespace {

using nlohmann::json;

// Cap in kopecks for a price and for each payment part; readObject refuses larger values before
// they reach the library.
constexpr long long kMaxMoney = 9'999'999'999LL;

// One field's rule: its name, and how its value is checked and defaulted.
struct Field {
    // min, max and fallback apply only to Number, choices only to Choice; fallbackText is the
    // default for Text and Choice when an optional field is absent.
    enum Kind { Text, Number, Choice } kind;
    const char *name;
    bool required;
    long long min = 0, max = 0, fallback = 0;
    std::set<std::string> choices = {};
    const char *fallbackText = "";
};

// join("", "section") gives "section"; join("lines[2]", "price") gives "lines[2].price".
std::string join(const std::string &path, const std::string &key) { return path.empty() ? key : path + "." + key; }

// Checks `in` against `fields` into `out`, with defaults written out;
// false with `error` at the first fault.
bool readObject(const json &in, const std::string &path, const std::vector<Field> &fields, json &out,
                BadRequest &error) {
    if (!in.is_object()) {
        error = {path, "must be an object"};
        return false;
    }
    // Every rule's name is recorded even when absent, so the check after the loop flags only keys
    // no rule names.
    std::set<std::string> known;
    // out is reset first; on a false return it holds the fields read before the fault.
    out = json::object();
    for (const Field &f : fields) {
        known.insert(f.name);
        const std::string where = join(path, f.name);
        const auto it = in.find(f.name);
        // A null value counts as absent, so {"code": null} gets the default just as leaving "code"
        // out does.
        if (it == in.end() || it->is_null()) {
            if (f.required) {
                error = {where, "is required"};
                return false;
            }
            // A Number takes fallback, Text and Choice take fallbackText: a missing line "kind"
            // becomes "sale", a missing "code" becomes "".
            if (f.kind == Field::Number)
                out[f.name] = f.fallback;
            else
                out[f.name] = f.fallbackText;
            continue;
        }
        switch (f.kind) {
        case Field::Text:
            if (!it->is_string()) {
                error = {where, "must be a string"};
                return false;
            }
            break;
        case Field::Number:
            if (!it->is_number_integer()) {
                error = {where, "must be a whole number"};
                return false;
            }
            // The unsigned test catches values above long long: a percent of 18446744073709551615
            // reads as -1 through long long, inside -100 to 127, and only the unsigned comparison
            // refuses it.
            if (it->get<long long>() < f.min || it->get<long long>() > f.max ||
                (it->is_number_unsigned() && it->get<unsigned long long>() > static_cast<unsigned long long>(f.max))) {
                error = {where, "must be from " + std::to_string(f.min) + " to " + std::to_string(f.max)};
                return false;
            }
            break;
        case Field::Choice:
            if (!it->is_string() || !f.choices.count(it->get<std::string>())) {
                std::string list;
                // choices is a std::set, so the list comes sorted: for "kind" the message reads
                // must be one of "return", "sale".
                for (const auto &c : f.choices) list += (list.empty() ? "\"" : ", \"") + c + "\"";
                error = {where, "must be one of " + list};
                return false;
            }
            break;
        }
        // The value is copied as given, so a checked field keeps the JSON type it was sent with.
        out[f.name] = *it;
    }
    // Unknown keys are looked for only after every rule passed, so a request with a bad value and
    // an unknown key reports the bad value.
    for (const auto &[key, value] : in.items())
        if (!known.count(key)) {
            error = {join(path, key), "is not a field of this object"};
            return false;
        }
    return true;
}

const std::vector<Field> kCashier = {
    {Field::Text, "password", true},
    {Field::Text, "name", true},
    {Field::Number, "code", false, 0, 255, 1},
};

// price and quantity are required and need no fallback; a quantity of 0 is below min 1 and
// refused.
const std::vector<Field> kLine = {
    {Field::Choice, "kind", false, 0, 0, 0, {"sale", "return"}, "sale"},
    {Field::Number, "operation", false, 0, 40, 1},
    {Field::Text, "name", true},
    {Field::Text, "code", false},
    {Field::Text, "article", false},
    {Field::Number, "price", true, 0, kMaxMoney},
    {Field::Number, "quantity", true, 1, 99'999'999},
    {Field::Number, "percent", false, -100, 127, 0},
};

const std::vector<Field> kPayment = {
    {Field::Number, "cash", false, 0, kMaxMoney, 0},
    {Field::Number, "cashless", false, 0, kMaxMoney, 0},
    {Field::Number, "credit", false, 0, kMaxMoney, 0},
    {Field::Number, "container", false, 0, kMaxMoney, 0},
    {Field::Text, "bill_number", false},
    {Field::Number, "percent", false, -100, 127, 0},
    {Field::Number, "taxes", false, 0, 255, 0},
};

} // namespace

std::optional<SaleRequest> readSaleRequest(const json &body, std::size_t maxLines, BadRequest &error) {
    if (!body.is_object()) {
        error = {"", "the body must be a JSON object"};
        return std::nullopt;
    }
    SaleRequest request;
    json &c = request.canonical;
    c = json::object();
    // Top-level keys are checked before anything else, so an unknown key is reported ahead of a
    // missing or bad one.
    static const std::set<std::string> kTop = {"cashier", "section", "section_code",
                                               "lines",   "payment", "admin_password"};
    for (const auto &[key, value] : body.items())
        if (!kTop.count(key)) {
            error = {key, "is not a field of a sale"};
            return std::nullopt;
        }
    const auto cashier = body.find("cashier");
    if (cashier == body.end()) {
        error = {"cashier", "is required"};
        return std::nullopt;
    }
    // c["cashier"] is created by operator[] and filled in place by readObject.
    if (!readObject(*cashier, "cashier", kCashier, c["cashier"], error)) return std::nullopt;

    json top;
    // section and section_code are lifted into an object of their own so readObject checks them by
    // the same rules; a missing key becomes null, which readObject treats as absent, and the empty
    // path leaves their names unprefixed.
    if (!readObject(
            json{{"section", body.value("section", json())}, {"section_code", body.value("section_code", json())}}, "",
            {{Field::Text, "section", true}, {Field::Number, "section_code", false, 0, 255, 1}}, top, error))
        return std::nullopt;
    c["section"] = top["section"];
    c["section_code"] = top["section_code"];

    const auto lines = body.find("lines");
    // A missing key, a value that is not an array and an empty array all get the same answer.
    if (lines == body.end() || !lines->is_array() || lines->empty()) {
        error = {"lines", "must be a list of at least one line"};
        return std::nullopt;
    }
    // The count is checked before any line is read, so an oversized list is refused without
    // looking inside it.
    if (lines->size() > maxLines) {
        error = {"lines", "holds " + std::to_string(lines->size()) + " lines; at most " + std::to_string(maxLines) +
                              " are taken"};
        return std::nullopt;
    }
    c["lines"] = json::array();
    for (std::size_t i = 0; i < lines->size(); ++i) {
        json line;
        // The path "lines[3]" makes a fault read, for example, "lines[3].price".
        if (!readObject((*lines)[i], "lines[" + std::to_string(i) + "]", kLine, line, error)) return std::nullopt;
        c["lines"].push_back(line);
    }
    const auto payment = body.find("payment");
    if (payment == body.end()) {
        error = {"payment", "is required"};
        return std::nullopt;
    }
    if (!readObject(*payment, "payment", kPayment, c["payment"], error)) return std::nullopt;

    // The admin password is kept out of canonical, so it is neither compared nor journalled; an
    // absent one leaves adminPassword empty.
    if (const auto admin = body.find("admin_password"); admin != body.end()) {
        if (!admin->is_string()) {
            error = {"admin_password", "must be a string"};
            return std::nullopt;
        }
        request.adminPassword = admin->get<std::string>();
    }
    return request;
}

// Relies on every key being present with its checked type, as readSaleRequest writes every default
// out.
zelm::Sale saleFromCanonical(const json &c, const std::string &id) {
    zelm::Sale sale;
    sale.id = id;
    sale.cashier.password = c["cashier"]["password"].get<std::string>();
    sale.cashier.name = c["cashier"]["name"].get<std::string>();
    // The code was checked to 0..255, so it fits an unsigned char; the same holds for section_code
    // and taxes.
    sale.cashier.code = c["cashier"]["code"].get<unsigned char>();
    sale.section = c["section"].get<std::string>();
    sale.sectionCode = c["section_code"].get<unsigned char>();
    for (const json &l : c["lines"]) {
        zelm::Line line;
        // Anything other than "return" maps to a sale; after the choice check that can only be
        // "sale".
        line.kind = l["kind"] == "return" ? ZELM_LINE_RETURN : ZELM_LINE_SALE;
        line.operation = l["operation"].get<unsigned int>();
        line.name = l["name"].get<std::string>();
        line.code = l["code"].get<std::string>();
        line.article = l["article"].get<std::string>();
        line.price = l["price"].get<long long>();
        line.quantity = l["quantity"].get<long long>();
        line.percent = l["percent"].get<int>();
        sale.lines.push_back(line);
    }
    const json &p = c["payment"];
    sale.payment.cash = p["cash"].get<long long>();
    sale.payment.cashless = p["cashless"].get<long long>();
    sale.payment.credit = p["credit"].get<long long>();
    sale.payment.container = p["container"].get<long long>();
    sale.payment.billNumber = p["bill_number"].get<std::string>();
    sale.payment.percent = p["percent"].get<int>();
    sale.payment.taxes = p["taxes"].get<unsigned char>();
    return sale;
}

} // namespace zelm::till_json
