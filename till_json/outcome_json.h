/* SPDX-License-Identifier: MIT */
// The till library's results as JSON, the same in the service's line host
// replies, journal and HTTP answers and in the command-line tool's --json.
#pragma once

#include <nlohmann/json.hpp>
#include <zelm_till.hpp>

namespace zelm::till_json {

// {"result": "done"|"refused"|"unknown", "code", "name", "message",
//  "field", "detail", "pending"} (empty texts left out)
nlohmann::json outcomeJson(const zelm::Outcome &outcome);
// {"state": "none"|"open"|"closed"|"annulled"|"unsettled", "id", "lines",
//  "subtotal", "foreign"}
nlohmann::json saleInfoJson(const zelm_sale_info &info);
// {"running", "printer", "printer_text", "flags", "shift_open",
//  "document_open", "fiscal", "journal_active", "document"}
nlohmann::json statusJson(const zelm_status &status);

// An outcome of this service's own making, in the same shape.
nlohmann::json refusal(unsigned char code, const std::string &detail, const std::string &field = {});

} // namespace zelm::till_json
