// SPDX-License-Identifier: MIT
#include "outcome_json.h"

namespace zelm::till_json {

using nlohmann::json;

namespace {
// Leaves the key out when its text is empty, so "field", "detail" and "pending" show only when
// filled.
void putText(json &j, const char *key, const char *text) {
    if (*text) j[key] = text;
}
} // namespace

json outcomeJson(const zelm::Outcome &outcome) {
    // Indexed by the raw result like Outcome::text, in lower case; "code", "name" and "message"
    // are written for every outcome.
    static const char *const kResults[] = {"done", "refused", "unknown"};
    const zelm_outcome &o = outcome.raw;
    json j{{"result", kResults[o.result]}, {"code", o.code}, {"name", o.name}, {"message", o.message}};
    putText(j, "field", o.field);
    putText(j, "detail", o.detail);
    putText(j, "pending", o.pending);
    return j;
}

json saleInfoJson(const zelm_sale_info &info) {
    // Indexed by info.state, so the five names must stay in the order of the state values;
    // "foreign" becomes a true boolean.
    static const char *const kStates[] = {"none", "open", "closed", "annulled", "unsettled"};
    return {{"state", kStates[info.state]},
            {"id", info.id},
            {"lines", info.lines},
            {"subtotal", info.subtotal},
            {"foreign", info.foreign != 0}};
}

json statusJson(const zelm_status &s) {
    return {{"running", s.running},
            {"printer", s.printer},
            {"printer_text", s.printer_text},
            {"flags", s.flags},
            {"shift_open", s.shift_open != 0},
            {"document_open", s.document_open != 0},
            {"fiscal", s.fiscal != 0},
            {"journal_active", s.journal_active != 0},
            {"document", s.document}};
}

json refusal(unsigned char code, const std::string &detail, const std::string &field) {
    char name[40], message[256];
    // Fills the name and message for code into fixed buffers of 40 and 256 characters.
    zelm_status_text(code, name, message);
    // Same shape as outcomeJson's refused answer; "detail" is written even when empty, "field"
    // only when given.
    json j{{"result", "refused"}, {"code", code}, {"name", name}, {"message", message}, {"detail", detail}};
    if (!field.empty()) j["field"] = field;
    return j;
}

} // namespace zelm::till_json
