// SPDX-License-Identifier: MIT
#include "config.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace zelmd {
namespace {

using nlohmann::json;

// Reads one object's keys into fields, refusing keys it does not know, so
// that a misspelt key is an error rather than a silent default.
class ObjectReader {
public:
    // Holds references to object and error, so both must outlive the reader; path is copied.
    ObjectReader(const json &object, std::string path, ConfigError &error)
        : object_(object), path_(std::move(path)), error_(error) {}

    // fail always returns false, so this is true for an object and otherwise records the error and
    // gives false.
    bool isObject() { return object_.is_object() || fail(path_, "must be an object"); }

    // Each reader marks key as seen before looking, so noOtherKeys accepts it present or not; an
    // absent key leaves out at its default.
    bool text(const char *key, std::string &out) {
        seen_.insert(key);
        const auto it = object_.find(key);
        if (it == object_.end()) return true;
        if (!it->is_string()) return fail(keyPath(key), "must be a string");
        out = it->get<std::string>();
        return true;
    }

    template <typename Number>
    bool number(const char *key, Number &out, long long min, long long max) {
        seen_.insert(key);
        const auto it = object_.find(key);
        if (it == object_.end()) return true;
        // The range is checked in long long before the cast to Number, so an out-of-range port is
        // refused rather than narrowed.
        if (!it->is_number_integer()) return fail(keyPath(key), "must be a whole number");
        const long long v = it->get<long long>();
        if (v < min || v > max)
            return fail(keyPath(key), "must be from " + std::to_string(min) + " to " + std::to_string(max));
        out = static_cast<Number>(v);
        return true;
    }

    bool texts(const char *key, std::vector<std::string> &out) {
        seen_.insert(key);
        const auto it = object_.find(key);
        if (it == object_.end()) return true;
        if (!it->is_array()) return fail(keyPath(key), "must be a list of strings");
        // out is cleared only when the key is present, so an absent key keeps the default list; on
        // a non-string entry out keeps the strings read before it.
        out.clear();
        for (std::size_t i = 0; i < it->size(); ++i) {
            if (!(*it)[i].is_string()) return fail(keyPath(key) + "[" + std::to_string(i) + "]", "must be a string");
            out.push_back((*it)[i].get<std::string>());
        }
        return true;
    }

    // Marks the key seen but leaves checking its value to the caller; null when absent.
    const json *child(const char *key) {
        seen_.insert(key);
        const auto it = object_.find(key);
        return it == object_.end() ? nullptr : &*it;
    }

    // Must come after every reader for this object, since only keys marked by then count as known.
    bool noOtherKeys() {
        for (const auto &[key, value] : object_.items())
            if (!seen_.count(key)) return fail(keyPath(key), "is not a key of this file");
        return true;
    }

    std::string keyPath(const std::string &key) const { return path_.empty() ? key : path_ + "." + key; }

private:
    bool fail(const std::string &key, const std::string &message) {
        error_ = {key, message};
        return false;
    }

    const json &object_;
    std::string path_;
    ConfigError &error_;
    std::set<std::string> seen_;
};

bool validName(const std::string &name) {
    // "shop-1" passes; "Shop 1" fails on the capital and the space, and a 33-character name fails
    // on length.
    return !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::islower(c) || std::isdigit(c) || c == '-' || c == '_';
    });
}

bool readRegister(const json &entry, const std::string &path, RegisterConfig &reg, ConfigError &error) {
    ObjectReader r(entry, path, error);
    if (!r.isObject() || !r.text("name", reg.name) || !r.text("device", reg.device) ||
        !r.number("port", reg.port, 0, 255) || !r.noOtherKeys())
        return false;
    if (!validName(reg.name)) {
        error = {path + ".name", "must be 1 to 32 of a-z, 0-9, - and _"};
        return false;
    }
    // Equal when both are unset (empty device, port 0) or both set, so exactly one of the two must
    // be given.
    if (reg.device.empty() == (reg.port == 0)) {
        error = {path, "needs either \"device\" or \"port\" (1 to 255), not both"};
        return false;
    }
    return true;
}

bool readLimits(const json &entry, Limits &limits, ConfigError &error) {
    ObjectReader r(entry, "limits", error);
    // The && chain stops at the first fault, leaving that one in error; absent keys keep the
    // Limits defaults.
    return r.isObject() && r.number("body_bytes", limits.bodyBytes, 1024, 16 * 1024 * 1024) &&
           r.number("lines_per_sale", limits.linesPerSale, 1, 10000) && r.number("queue", limits.queue, 1, 10000) &&
           r.noOtherKeys();
}

bool readConfig(const json &root, Config &config, ConfigError &error) {
    ObjectReader r(root, "", error);
    if (!r.isObject() || !r.text("listen", config.listen) || !r.number("port", config.port, 0, 65535) ||
        !r.text("token_file", config.tokenFile) || !r.texts("origins", config.origins) ||
        !r.text("journal", config.journal) || !r.text("state_dir", config.stateDir) ||
        !r.number("threads", config.threads, 2, 256) || !r.number("wait_seconds", config.waitSeconds, 1, 3600))
        return false;
    // "limits" is optional; readLimits fills error itself.
    if (const json *limits = r.child("limits"); limits && !readLimits(*limits, config.limits, error)) return false;
    // Fetched before noOtherKeys so that "registers" counts as a known key.
    const json *registers = r.child("registers");
    if (!r.noOtherKeys()) return false;
    if (!registers || !registers->is_array() || registers->empty()) {
        error = {"registers", "must list at least one register"};
        return false;
    }
    std::set<std::string> names;
    for (std::size_t i = 0; i < registers->size(); ++i) {
        const std::string path = "registers[" + std::to_string(i) + "]";
        RegisterConfig reg;
        if (!readRegister((*registers)[i], path, reg, error)) return false;
        // insert reports false for a name already seen, so the second register with a name is the
        // one reported.
        if (!names.insert(reg.name).second) {
            error = {path + ".name", "\"" + reg.name + "\" is named twice"};
            return false;
        }
        config.registers.push_back(reg);
    }
    in6_addr address6{};
    in_addr address4{};
    // listen must parse as an IPv4 or IPv6 address; a host name such as "localhost" is refused.
    if (inet_pton(AF_INET, config.listen.c_str(), &address4) != 1 &&
        inet_pton(AF_INET6, config.listen.c_str(), &address6) != 1) {
        error = {"listen", "must be an IP address, such as 127.0.0.1"};
        return false;
    }
    // Checked after the file's shape, so a missing token_file is reported only once every key has
    // been read.
    if (config.tokenFile.empty()) {
        error = {"token_file", "is required: changes are allowed only with the token it holds"};
        return false;
    }
    for (std::size_t i = 0; i < config.origins.size(); ++i) {
        const std::string &o = config.origins[i];
        if (!(o.rfind("http://", 0) == 0 || o.rfind("https://", 0) == 0) || o.back() == '/') {
            error = {"origins[" + std::to_string(i) + "]", "must be an origin such as https://till.example (no path)"};
            return false;
        }
    }
    return true;
}

// Whether a file could be created in `folder` by this process.
bool writableFolder(const std::filesystem::path &folder) {
    // An empty parent path, as for a bare file name, means the current folder; write and search
    // rights are both needed to create a file in it.
    return access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

} // namespace

bool Config::listensBeyondLoopback() const {
    in_addr address4{};
    if (inet_pton(AF_INET, listen.c_str(), &address4) == 1) return (ntohl(address4.s_addr) >> 24) != 127;
    return listen != "::1";
}

std::optional<Config> loadConfig(const std::string &path, ConfigError &error) {
    std::ifstream in(path);
    if (!in) {
        // The key is empty because the fault is the file itself, not one of its keys.
        error = {"", "cannot read " + path};
        return std::nullopt;
    }
    json root;
    try {
        root = json::parse(in);
    } catch (const json::parse_error &e) {
        error = {"", path + " is not JSON: " + e.what()};
        return std::nullopt;
    }
    Config config;
    // config starts from its defaults; readConfig overwrites only the keys the file holds.
    if (!readConfig(root, config, error)) return std::nullopt;
    return config;
}

std::string readToken(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    // An unreadable file yields empty text, which the trimming below keeps empty.
    text << in.rdbuf();
    std::string token = text.str();
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    // Trims leading, then trailing white space: "  abc\n" gives "abc", and a file of only spaces
    // gives "".
    token.erase(token.begin(), std::find_if(token.begin(), token.end(), notSpace));
    token.erase(std::find_if(token.rbegin(), token.rend(), notSpace).base(), token.end());
    return token;
}

std::vector<ConfigError> checkConfig(const Config &config) {
    namespace fs = std::filesystem;
    std::vector<ConfigError> errors;
    // Length is counted after trimming, so a 15-character token with a trailing newline is still
    // an error, not a warning.
    const std::string token = readToken(config.tokenFile);
    if (token.empty())
        errors.push_back({"token_file", "cannot read " + config.tokenFile + ", or it is empty"});
    else if (token.size() < 16)
        errors.push_back({"token_file", "the token is shorter than 16 characters"});
    const fs::path journal(config.journal);
    // A journal not yet there needs a folder it can be created in; one already there must be
    // readable and writable.
    if (!fs::exists(journal) && !writableFolder(journal.parent_path()))
        errors.push_back({"journal", "cannot create " + config.journal});
    else if (fs::exists(journal) && access(journal.c_str(), R_OK | W_OK) != 0)
        errors.push_back({"journal", "cannot write " + config.journal});
    if (!writableFolder(config.stateDir)) errors.push_back({"state_dir", "cannot write in " + config.stateDir});
    for (std::size_t i = 0; i < config.registers.size(); ++i) {
        const RegisterConfig &r = config.registers[i];
        // Only device paths are checked; a register given by port is not looked at, and a missing
        // device is added with warning set.
        if (!r.device.empty() && access(r.device.c_str(), F_OK) != 0)
            errors.push_back({"registers[" + std::to_string(i) + "].device",
                              r.device + " does not exist now (the service waits for it)", true});
    }
    // Every problem is gathered, not just the first; the caller tells errors from warnings by the
    // warning flag.
    return errors;
}

} // namespace zelmd
