// SPDX-License-Identifier: MIT
// zelmd: the register on the network for web tills.
//
//   zelmd [--config FILE]         serve (FILE: /etc/zelmd/zelmd.json)
//   zelmd --check-config [...]    check the configuration and say what is wrong
//   zelmd --version
#include "config.h"
#include "http_api.h"
#include "journal.h"
#include "line_host.h"
#include "register_worker.h"
#include "service_manager.h"

#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Read when no --config is given, and named in the usage text so that the help shows the path
// actually used.
constexpr const char *kDefaultConfig = "/etc/zelmd/zelmd.json";
constexpr const char *kVersion = ZELMD_VERSION;

// The process's exit statuses; --check-config promises 3 when the service cannot start, and main
// returns the same value when loading or checking the configuration fails.
enum Exit { kOk = 0, kFailed = 1, kUsage = 2, kBadConfig = 3 };

// Goes to stdout for --help, which exits 0, and to stderr for an unknown option or a stray
// argument, which exit 2.
void usage(FILE *out) {
    std::fprintf(out,
                 "usage: zelmd [--config FILE] [--check-config] [--version]\n"
                 "  --config FILE    the configuration (default %s)\n"
                 "  --check-config   check the configuration, the token file and the folders, then exit:\n"
                 "                   0 when the service can start, 3 when it cannot\n"
                 "  --version        print the version and exit\n",
                 kDefaultConfig);
}

// This program's own path, for starting its line hosts.
std::string ownPath() {
    char path[PATH_MAX];
    // readlink writes no terminating zero, so one byte is held back for the one set below; on
    // failure the empty path goes to every worker as its program.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    path[n] = '\0';
    return path;
}

// Prints every problem but counts only errors: one warning and no errors still exits 0 and prints
// the summary, while any error exits 3 without it.
int checkOnly(const zelmd::Config &config, const std::string &path) {
    int errors = 0;
    for (const zelmd::ConfigError &e : zelmd::checkConfig(config)) {
        std::fprintf(stderr, "%s: %s: %s\n", path.c_str(), e.warning ? "warning" : "error", e.text().c_str());
        errors += e.warning ? 0 : 1;
    }
    if (errors) return kBadConfig;
    std::printf("%s: the service can start: %zu register(s), listening on %s port %u%s\n", path.c_str(),
                config.registers.size(), config.listen.c_str(), config.port,
                config.listensBeyondLoopback() ? " (beyond loopback: every request needs the token)" : "");
    return kOk;
}

// Stops the server at SIGTERM or SIGINT, and keeps the watchdog fed while
// every register's worker goes round its loop.
void superviseSignals(zelmd::Api &api, std::vector<std::unique_ptr<zelmd::RegisterWorker>> &workers,
                      std::atomic<bool> &stopping) {
    // sigwait only receives these signals because main blocked them before any thread existed, so
    // every thread inherits the mask and this one alone takes them.
    std::thread([&api, &stopping] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGINT);
        int signal = 0;
        sigwait(&set, &signal);
        std::fprintf(stderr, "zelmd: %s: stopping\n", strsignal(signal));
        stopping = true;
        api.stop();
    }).detach();
    // An interval of zero starts no watchdog thread at all.
    const auto interval = zelmd::watchdogInterval();
    if (interval.count() == 0) return;
    // Notifies only when every worker reports healthy, so one stuck worker stops the
    // notifications; sleeping a third of the interval gives about three chances inside each
    // interval.
    std::thread([&workers, &stopping, interval] {
        while (!stopping) {
            bool healthy = true;
            for (auto &w : workers) healthy = healthy && w->healthy();
            if (healthy) zelmd::notifyWatchdog();
            std::this_thread::sleep_for(interval / 3);
        }
    }).detach();
}

} // namespace

int main(int argc, char **argv) {
    // Checked before getopt and only as the sole argument, so a line host started by a worker
    // skips option parsing and configuration loading entirely.
    if (argc == 2 && std::strcmp(argv[1], "--line-host") == 0) return zelmd::runLineHost();

    std::string configPath = kDefaultConfig;
    bool check = false;
    static const option kOptions[] = {{"config", required_argument, nullptr, 'c'},
                                      {"check-config", no_argument, nullptr, 'k'},
                                      {"version", no_argument, nullptr, 'v'},
                                      {"help", no_argument, nullptr, 'h'},
                                      {nullptr, 0, nullptr, 0}};
    // Only --config has a short form; --check-config, --version and --help come back through their
    // long options' values.
    for (int opt; (opt = getopt_long(argc, argv, "c:", kOptions, nullptr)) != -1;) {
        switch (opt) {
        case 'c': configPath = optarg; break;
        case 'k': check = true; break;
        case 'v': std::printf("zelmd %s\n", kVersion); return kOk;
        case 'h': usage(stdout); return kOk;
        default: usage(stderr); return kUsage;
        }
    }
    // Positional arguments are not accepted.
    if (optind != argc) {
        usage(stderr);
        return kUsage;
    }

    zelmd::ConfigError error;
    const auto config = zelmd::loadConfig(configPath, error);
    if (!config) {
        std::fprintf(stderr, "%s: error: %s\n", configPath.c_str(), error.text().c_str());
        return kBadConfig;
    }
    if (check) return checkOnly(*config, configPath);
    // The same checks as --check-config, except that serving stops at the first error; warnings
    // are printed and the service starts anyway.
    for (const zelmd::ConfigError &e : zelmd::checkConfig(*config)) {
        std::fprintf(stderr, "%s: %s: %s\n", configPath.c_str(), e.warning ? "warning" : "error", e.text().c_str());
        if (!e.warning) return kBadConfig;
    }

    // Signals are taken by one thread (superviseSignals); a write to a
    // client or a line host that has gone is an error, not a death.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // Done before any thread is created so that every later thread inherits the blocked mask and
    // only the signal thread's sigwait sees SIGTERM and SIGINT.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        // Built first because the workers and the API hold references to it; leaving the try block
        // destroys them in reverse order, before the journal.
        zelmd::Journal journal(config->journal);
        std::vector<std::unique_ptr<zelmd::RegisterWorker>> workers;
        for (const zelmd::RegisterConfig &r : config->registers)
            workers.push_back(std::make_unique<zelmd::RegisterWorker>(r, *config, journal, ownPath()));
        zelmd::Api api(*config, journal, workers, zelmd::readToken(config->tokenFile));
        // Binding comes before the workers start, so a port that cannot be taken exits 1 without
        // any worker thread having run.
        if (!api.bind()) return kFailed;
        for (auto &w : workers) w->start();
        std::atomic<bool> stopping{false};
        superviseSignals(api, workers, stopping);
        // Flushed at once so the line shows even when stdout is a pipe or a file.
        std::printf("zelmd: listening on http://%s:%d/\n", config->listen.c_str(), api.boundPort());
        std::fflush(stdout);
        zelmd::notifyReady("serving " + std::to_string(workers.size()) + " register(s) on port " +
                           std::to_string(api.boundPort()));
        // Blocks until the signal thread calls api.stop.
        api.serve();
        zelmd::notifyStopping();
        // Ends the watchdog loop; each worker then finishes its request under way and cancels
        // those still queued.
        stopping = true;
        for (auto &w : workers) w->stop();
    } catch (const std::exception &e) {
        // Any exception during setup or serving ends the process with status 1.
        std::fprintf(stderr, "zelmd: %s\n", e.what());
        return kFailed;
    }
    return kOk;
}
