/* SPDX-License-Identifier: MIT */
// The worker's side of a line host (line_host.h): starts the host process,
// sends it requests and reads its replies. A host that dies, or stops
// answering, is killed and started afresh by the next request.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <sys/types.h>

namespace zelmd {

class LineClient {
public:
    // `program` is this service's own executable, run as
    // `program --line-host`.
    explicit LineClient(std::string program);
    ~LineClient();
    LineClient(const LineClient &) = delete;
    LineClient &operator=(const LineClient &) = delete;

    // Sends one request and waits for its reply. nullopt when the host
    // died or gave no reply within `seconds`; it is then gone, and the next
    // request starts a new one (which knows nothing of the old one's line:
    // open it again).
    std::optional<nlohmann::json> request(const nlohmann::json &request, int seconds);

    // Whether a host runs now; a new one starts with a closed line.
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void stop();

private:
    bool start();
    std::optional<std::string> readLine(int seconds);

    std::string program_;
    pid_t pid_ = -1;
    int toHost_ = -1, fromHost_ = -1;
    std::string pending_; // bytes read past the last reply
};

// Dumps JSON for the wire and the journal; text that is not UTF-8 (which
// nothing here should produce) is replaced rather than thrown over.
std::string jsonText(const nlohmann::json &j);

} // namespace zelmd
