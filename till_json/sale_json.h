/* SPDX-License-Identifier: MIT */
// A sale in JSON, as a web till sends it to the service and a script
// hands it to the command-line tool: checked field by field so that a
// bad request is answered with the field at fault, and brought to one
// canonical form (every default written out) so that a repeat of the same
// sale compares equal however its JSON was spelt.
//
//   {"cashier": {"password": "1234", "name": "Иванова", "code": 1},
//    "section": "Бакалея", "section_code": 1,
//    "lines": [{"name": "Хлеб", "price": 4550, "quantity": 1000,
//               "kind": "sale", "operation": 1, "code": "", "article": "",
//               "percent": 0}],
//    "payment": {"cash": 5000, "cashless": 0, "credit": 0, "container": 0,
//                "bill_number": "", "percent": 0, "taxes": 0},
//    "admin_password": "..."}
//
// Money is whole kopecks and quantities whole thousandths, as the till
// library takes them. "admin_password" is optional: with it, a sale the
// register refuses because the cashier is not at work logs the cashier in
// and goes again. The service never writes it to its journal.
#pragma once

#include <nlohmann/json.hpp>
#include <zelm_till.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace zelm::till_json {

struct BadRequest {
    std::string field;   // "lines[2].price"; empty for the body as a whole
    std::string message; // "must be a whole number"
};

struct SaleRequest {
    nlohmann::json canonical; // what is journalled and compared
    std::string adminPassword;
};

// `maxLines`: the most goods lines a sale may have.
std::optional<SaleRequest> readSaleRequest(const nlohmann::json &body, std::size_t maxLines, BadRequest &error);

// The canonical form as the till library takes it.
zelm::Sale saleFromCanonical(const nlohmann::json &canonical, const std::string &id);

} // namespace zelm::till_json
