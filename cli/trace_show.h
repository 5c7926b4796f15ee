/* SPDX-License-Identifier: MIT */
// A trace decoded for a person reading a support case, or for a script:
// one JSON document of its exchanges and events, and the text made from
// that document, an exchange a line (two when something went wrong).
#pragma once

#include "trace_reader.h"

#include <nlohmann/json.hpp>

#include <string>

namespace zelm::cli::trace {

struct ShowOptions {
    bool showPasswords = false;
};

// `name` is how the trace was named (its path, or "-").
nlohmann::json traceJson(const Trace &trace, const std::string &name, const ShowOptions &options);

// The text of a document traceJson made.
std::string traceText(const nlohmann::json &document);

} // namespace zelm::cli::trace
