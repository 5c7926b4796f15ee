/* SPDX-License-Identifier: MIT */
// What every subcommand of `zelm` shares: the exit codes, the options that
// name the register, and how results and errors are written.
#pragma once

#include <nlohmann/json.hpp>
#include <zelm_till.hpp>

#include <CLI/CLI.hpp>

#include <string>

namespace zelm::cli {

// The exit codes, documented in zelm(1).
enum Exit : int {
    kOk = 0,         // done
    kRefused = 1,    // the register (or the driver) refused: nothing was left on it
    kUsage = 2,      // a bad command line, input file or value: none of the request was sent
    kUnknown = 3,    // the outcome could not be learnt: run `zelm settle`
    kNoRegister = 4, // the line could not be opened or the register did not answer: nothing was sent
    kNotFound = 5,   // `zelm ports --probe` found no register
};

// The options before or after any subcommand.
struct Global {
    bool json = false;
    std::string device;    // --device, else $ZELM_DEVICE
    unsigned int port = 1; // --port, when no device is named
    std::string stateFile; // --state-file, else one per register under $XDG_STATE_HOME/zelm
    std::string trace;     // --trace: the driver's trace of this run
};

// How results reach the caller: text for people, one JSON document on
// stdout with --json. Errors always go to stderr as one line.
class Output {
public:
    explicit Output(const Global &global) : global_(global) {}
    bool json() const { return global_.json; }
    // The result: `j` with --json, else `text` (a newline is added).
    void result(const nlohmann::json &j, const std::string &text) const;
    // A failure of the command itself: "zelm: <message>" on stderr, and
    // with --json {"error": message, "exit": code} on stdout. Gives `code`.
    int fail(int code, const std::string &message) const;
    // A till outcome as it ends a command: the exit code it stands for,
    // with its text on stderr when it is not done.
    int outcome(const zelm::Outcome &o, nlohmann::json result, const std::string &doneText) const;

private:
    const Global &global_;
};

// The exit code that stands for a till outcome.
int exitFor(const zelm::Outcome &o);

// The register's line, opened through the till library, with the device
// checked first so that a missing, foreign or busy device is named in one
// line (exit kNoRegister) and nothing is sent. `withStateFile`: keep the
// sale under way in the state file, for the commands that sell or settle.
class Session {
public:
    // False with the failure already reported (and its code in exitCode()).
    bool open(const Global &global, const Output &out, bool withStateFile);
    zelm::Till &till() { return till_; }
    int exitCode() const { return exit_; }
    // The device or port as the user would name it, for messages.
    std::string where() const { return where_; }
    // The till's state file, when opened with one.
    std::string stateFile() const { return stateFile_; }

private:
    zelm::Till till_;
    int exit_ = kOk;
    std::string where_;
    std::string stateFile_;
};

// The state file a register's sales are kept in when --state-file is not
// given: $XDG_STATE_HOME/zelm (else ~/.local/state/zelm) / a name made
// from the device or port.
std::string defaultStateFile(const Global &global);

// --admin-password on `command`, else $ZELM_ADMIN_PASSWORD (which keeps it
// out of the process list).
CLI::Option *addAdminPasswordOption(CLI::App *command, std::string &password);

// Each family of subcommands adds itself to the program. `exitCode` is
// where the chosen subcommand leaves the program's exit code.
void addRegisterCommands(CLI::App &app, Global &global, int &exitCode); // status, info, annul, settle, reports, print
void addSellCommand(CLI::App &app, Global &global, int &exitCode);
void addCallCommand(CLI::App &app, Global &global, int &exitCode);
void addPortsCommand(CLI::App &app, Global &global, int &exitCode);
void addTraceCommands(CLI::App &app, Global &global, int &exitCode);

} // namespace zelm::cli
