/* SPDX-License-Identifier: MIT */
// The line host: the process that holds one register's line. The driver
// holds one serial port per process, so each register the service serves
// gets a process of its own (`zelmd --line-host`), started and fed by its
// worker thread (line_client.h). It reads one JSON request per line on its
// standard input and writes one JSON reply per line on its standard
// output, carrying each request out through the till library.
//
// Its death costs nothing but time: the till library's state file holds
// the sale under way, and the next host resumes it.
#pragma once

#include <nlohmann/json.hpp>

namespace zelmd {

// Serves requests until its input ends; the process's exit status.
int runLineHost();

// One request, for the tests and for runLineHost.
class LineHostState;
nlohmann::json serveLineRequest(LineHostState &state, const nlohmann::json &request);

} // namespace zelmd
