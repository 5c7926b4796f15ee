// SPDX-License-Identifier: MIT
#include "cli.h"

#include <iostream>

namespace zelm::cli {

// With --json, invalid UTF-8 (such as a register's own text) is replaced rather than thrown on; in
// text mode an empty text prints nothing.
void Output::result(const nlohmann::json &j, const std::string &text) const {
    if (global_.json)
        std::cout << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    else if (!text.empty())
        std::cout << text << (text.back() == '\n' ? "" : "\n");
    std::cout.flush();
}

int Output::fail(int code, const std::string &message) const {
    std::cerr << "zelm: " << message << '\n';
    // The error also goes to stdout as JSON, so a script reading stdout still gets one document.
    if (global_.json) std::cout << nlohmann::json{{"error", message}, {"exit", code}}.dump(2) << '\n';
    return code;
}

int exitFor(const zelm::Outcome &o) {
    if (o.done()) return kOk;
    if (o.unknown()) return kUnknown;
    // Input the till library turned down before sending any of it.
    const bool badInput =
        !o.field().empty() && (o.code() == 137 || o.code() == 243 || o.code() == 244 || o.code() == 245);
    // Only an outcome that names a field and has one of these codes is a usage error; every other
    // refusal is kRefused.
    return badInput ? kUsage : kRefused;
}

int Output::outcome(const zelm::Outcome &o, nlohmann::json result, const std::string &doneText) const {
    const int code = exitFor(o);
    if (code != kOk) std::cerr << "zelm: " << o.text() << '\n';
    if (global_.json) result.emplace("exit", code);
    // With --json the result is printed even on failure, carrying its exit code; text mode prints
    // only the stderr line then.
    if (global_.json || code == kOk) this->result(result, code == kOk ? doneText : std::string());
    return code;
}

} // namespace zelm::cli
