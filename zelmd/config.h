/* SPDX-License-Identifier: MIT */
// The service's configuration: where it listens, who may change anything,
// which web pages may call it, its limits, and the registers it serves.
// Read from a JSON file (/etc/zelmd/zelmd.json when installed); every
// mistake names the key at fault.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zelmd {

struct RegisterConfig {
    std::string name;      // in the URLs: /v1/registers/<name>/...
    std::string device;    // a path such as /dev/serial/by-id/..., or empty
    unsigned int port = 0; // else a port number (ZELM_COM<n> or /dev/ttyS<n-1>)
};

struct Limits {
    std::size_t bodyBytes = 64 * 1024;
    std::size_t linesPerSale = 200;
    std::size_t queue = 16; // requests waiting per register
};

struct Config {
    std::string listen = "127.0.0.1";
    unsigned int port = 8620;         // 0: any free port, said on start
    std::string tokenFile;            // required: the bearer token
    std::vector<std::string> origins; // web pages allowed to call (CORS)
    std::string journal = "/var/lib/zelmd/journal.sqlite";
    std::string stateDir = "/var/lib/zelmd"; // the till's state file of each register
    unsigned int threads = 8;                // HTTP connections served at once
    unsigned int waitSeconds = 120;          // a request waits this long for its register
    Limits limits;
    std::vector<RegisterConfig> registers;

    // Whether the address reaches beyond this machine.
    bool listensBeyondLoopback() const;
};

struct ConfigError {
    std::string key;      // "registers[1].device"
    std::string message;  // "must be a string"
    bool warning = false; // worth saying, but the service can run
    std::string text() const { return key.empty() ? message : key + ": " + message; }
};

// Parses the file; nullopt with `error` filled on any mistake.
std::optional<Config> loadConfig(const std::string &path, ConfigError &error);

// Beyond the file's shape: the token file readable and not empty, the
// journal's and state folder's places writable, the devices there (a
// missing device is only a warning: the service waits for it).
std::vector<ConfigError> checkConfig(const Config &config);

// The token, without surrounding white space; empty when unreadable.
std::string readToken(const std::string &path);

} // namespace zelmd
