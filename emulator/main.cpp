// SPDX-License-Identifier: MIT
// zelm-emulator: the register on a pseudo-terminal, for work without the
// device. Prints the line's path, optionally links it at a fixed path and
// keeps its paper tape in a file, and answers until interrupted. It can
// instead play back a recorded line trace, and it can write one of what it
// sees.
#include "pty_server.h"
#include "register_images.h"
#include "replay.h"
#include "trace_file.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace {

const char kUsage[] = "usage: zelm-emulator [options]\n"
                      "  --link PATH               place a symlink to the line at PATH, removed at exit if\n"
                      "                            it still leads there; a symlink already at PATH is\n"
                      "                            replaced unless it leads to a running emulator's\n"
                      "                            line, and anything else there is left alone (exit 1)\n"
                      "  --tape FILE               append every line the register prints to FILE, a\n"
                      "                            regular file, in UTF-8, as it is printed (follow it\n"
                      "                            with tail -f)\n"
                      "  --state new|fiscalised    start as a new register, or as one fiscalised with\n"
                      "                            three closed shifts behind it (default: fiscalised)\n"
                      "  --wrong-crc N             spoil the CRC of the next N answers\n"
                      "  --short-answer LEN[:N]    send only LEN (1 or 2) bytes of the next N answers\n"
                      "  --reply-128 N             answer the next N requests with 128 (damaged request)\n"
                      "  --drop-answer N           carry out the next N requests but send no answer\n"
                      "  --split-answer AT:MS[:N]  cut the next N answers after AT bytes by a pause of MS ms\n"
                      "  --busy K                  report a command in progress for the next K status polls\n"
                      "  --printer-state S         report printer state S in every status answer\n"
                      "  --strict-runs             while a receipt's run of commands is under way, take\n"
                      "                            only its next command, status polls and repeats\n"
                      "                            (default: memory reads and the annulment as well,\n"
                      "                            which annuls a receipt in any phase)\n"
                      "  --chaos RATE              disturb each answer with probability RATE (0 to 1):\n"
                      "                            a corrupted byte, a dropped, short or split answer, a\n"
                      "                            128 reply, or for status polls a busy or printer-not-\n"
                      "                            ready phase; what was injected is printed at the end\n"
                      "  --seed N                  the seed of --chaos (default 1): the same seed and the\n"
                      "                            same requests give the same faults\n"
                      "  --pace                    answer no faster than a 115200-baud line carries bytes\n"
                      "  --trace FILE              append every request received and every piece of an\n"
                      "                            answer sent to FILE, in the driver's trace format\n"
                      "  --replay FILE             instead of the register, play back the trace FILE:\n"
                      "                            each request gets the answer recorded for it, with\n"
                      "                            the recorded pauses; the first request that differs\n"
                      "                            is reported and met with silence from then on\n"
                      "Faults strike in the order given, one answer after another; --chaos disturbs\n"
                      "the answers they leave alone. A replay takes only --link, --trace and --pace.\n"
                      "Exit status: 0; 1 when the emulator cannot start; 2 for bad options; after a\n"
                      "replay, 3 when a request differed from the recording and 4 when recorded\n"
                      "requests never came.\n";

struct Options {
    std::string link;
    std::string tape;
    // Someone without the device usually wants a register with records to
    // read, so that is the default.
    bool fiscalised = true;
    emu::FaultPlan faults;
    int busyPolls = 0;
    int printerState = 0;
    // By default a till that lost an answer inside a run can read and
    // annul its way out; strict runs deny it that, to try a till that
    // must finish every run it starts.
    bool strictRuns = false;
    std::optional<emu::ChaosSettings> chaos;
    std::uint64_t seed = 1;
    emu::Pacing pacing = emu::Pacing::Off;
    std::string trace;
    std::string replay;
    // Whether an option that shapes the register was given: a replay has
    // no register to shape.
    bool registerShaped = false;
};

// Values are read as a person writes them: digits only, no sign, no
// spaces, nothing left over, within range. A value
// strtol would make something of (" 5", "+5", "", "5x") is refused, not
// read as a number nobody meant.
template <class Number>
bool parseWhole(std::string_view text, Number max, Number &value) {
    const char *first = text.data(), *last = first + text.size();
    if (first == last || !std::isdigit(static_cast<unsigned char>(*first))) return false;
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc{} && end == last && value <= max;
}

// As a program writes a float too ("1e-05"), but never in hexadecimal,
// nor "nan" or "inf".
bool parseRate(std::string_view text, double &rate) {
    const std::string digits(text);
    if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits[0])) ||
        digits.find_first_of("xX") != std::string::npos)
        return false;
    char *end = nullptr;
    rate = std::strtod(digits.c_str(), &end);
    return *end == '\0' && rate <= 1.0;
}

bool parseSeed(std::string_view text, std::uint64_t &seed) {
    return parseWhole(text, std::numeric_limits<std::uint64_t>::max(), seed);
}

// Parses "A:B[:C]" style values: at least `required` and at most `count`
// counts from 0 to 100000 apart by colons; the ones left out keep their
// defaults.
bool parseNumbers(std::string_view text, int *values, int required, int count) {
    int given = 0;
    for (;;) {
        const std::size_t colon = text.find(':');
        if (given == count || !parseWhole(text.substr(0, colon), 100000, values[given])) return false;
        ++given;
        if (colon == std::string_view::npos) return given >= required;
        text.remove_prefix(colon + 1);
    }
}

// What each option that takes a value expects of it, as a refusal says.
const char *expectedValue(const std::string &flag) {
    static const std::pair<const char *, const char *> kValues[] = {
        {"--link", "a path"},
        {"--tape", "a regular file, or a path where one can be made"},
        {"--trace", "a regular file, or a path where one can be made"},
        {"--replay", "a trace file"},
        {"--state", "new or fiscalised"},
        {"--wrong-crc", "a count from 0 to 100000"},
        {"--short-answer", "LEN[:N], LEN 1 or 2 and N a count from 0 to 100000"},
        {"--reply-128", "a count from 0 to 100000"},
        {"--drop-answer", "a count from 0 to 100000"},
        {"--split-answer", "AT:MS[:N], counts from 0 to 100000"},
        {"--busy", "a count from 0 to 100000"},
        {"--printer-state", "a number from 0 to 255"},
        {"--chaos", "a rate from 0 to 1, such as 0.05"},
        {"--seed", "a whole number from 0 to 18446744073709551615"},
    };
    for (const auto &[name, expected] : kValues)
        if (flag == name) return expected;
    return nullptr;
}

// A file written as the register works must be a regular file: a device
// such as /dev/full or a pipe takes the first lines, or none, and loses
// the rest without a word.
bool namesRegularFileOrNothing(const char *path) {
    struct stat st {};
    return *path != '\0' && (::stat(path, &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode));
}

bool parse(int argc, char **argv, Options &options) {
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") return false;
        if (flag == "--pace") {
            options.pacing = emu::Pacing::Line115200;
            continue;
        }
        if (flag == "--strict-runs") {
            options.strictRuns = true;
            options.registerShaped = true;
            continue;
        }
        const char *expected = expectedValue(flag);
        if (!expected) {
            std::fprintf(stderr, "zelm-emulator: unknown option %s\n", flag.c_str());
            return false;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "zelm-emulator: %s needs a value: %s\n", flag.c_str(), expected);
            return false;
        }
        const char *value = argv[++i];
        int n[3] = {0, 1, 1};
        options.registerShaped =
            options.registerShaped || (flag != "--link" && flag != "--trace" && flag != "--replay");
        if (flag == "--link" && *value != '\0') {
            options.link = value;
        } else if (flag == "--trace" && namesRegularFileOrNothing(value)) {
            options.trace = value;
        } else if (flag == "--replay" && *value != '\0') {
            options.replay = value;
        } else if (flag == "--tape" && namesRegularFileOrNothing(value)) {
            options.tape = value;
        } else if (flag == "--state" && (std::strcmp(value, "new") == 0 || std::strcmp(value, "fiscalised") == 0)) {
            options.fiscalised = std::strcmp(value, "fiscalised") == 0;
        } else if (flag == "--wrong-crc" && parseNumbers(value, n, 1, 1)) {
            options.faults.add(emu::Fault::wrongCrc(), n[0]);
        } else if (flag == "--short-answer" && parseNumbers(value, n, 1, 2) && (n[0] == 1 || n[0] == 2)) {
            options.faults.add(emu::Fault::truncate(n[0]), n[1]);
        } else if (flag == "--reply-128" && parseNumbers(value, n, 1, 1)) {
            options.faults.add(emu::Fault::replaceStatus(128), n[0]);
        } else if (flag == "--drop-answer" && parseNumbers(value, n, 1, 1)) {
            options.faults.add(emu::Fault::drop(), n[0]);
        } else if (flag == "--split-answer" && parseNumbers(value, n, 2, 3)) {
            options.faults.add(emu::Fault::split(n[0], std::chrono::milliseconds(n[1])), n[2]);
        } else if (flag == "--busy" && parseNumbers(value, n, 1, 1)) {
            options.busyPolls = n[0];
        } else if (flag == "--printer-state" && parseNumbers(value, n, 1, 1) && n[0] < 256) {
            options.printerState = n[0];
        } else if (double rate = 0; flag == "--chaos" && parseRate(value, rate)) {
            options.chaos.emplace().rate = rate;
        } else if (flag == "--seed" && parseSeed(value, options.seed)) {
            // Given to the chaos once every option is read: it may come first.
        } else {
            std::fprintf(stderr, "zelm-emulator: bad value \"%s\" of %s: it takes %s\n", value, flag.c_str(), expected);
            return false;
        }
    }
    if (options.chaos) options.chaos->seed = options.seed;
    if (!options.replay.empty() && options.registerShaped) {
        std::fprintf(stderr, "zelm-emulator: --replay takes no faults, chaos, state, runs or tape\n");
        return false;
    }
    return true;
}

void printChaosCounts(const emu::ChaosCounts &counts) {
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        std::printf("  %-16s %8llu\n", std::string(emu::chaosKindName(static_cast<emu::ChaosKind>(k))).c_str(),
                    static_cast<unsigned long long>(counts[k]));
        total += counts[k];
    }
    std::printf("  %-16s %8llu\n", "in all", static_cast<unsigned long long>(total));
}

// Puts the line up where asked and says where it is.
void announce(emu::PtyServer &server, const Options &options) {
    std::printf("ZELM register emulator on %s\n", server.slavePath().c_str());
    if (!options.link.empty()) {
        const emu::LineLink &link = server.linkAt(options.link);
        std::printf("linked at %s\n", options.link.c_str());
        if (!link.replaced().empty()) std::printf("(the link there led to %s)\n", link.replaced().c_str());
    }
    if (!options.trace.empty()) std::printf("trace in %s\n", options.trace.c_str());
    if (options.pacing != emu::Pacing::Off) std::printf("paced at 115200 baud\n");
}

void waitForStop(const sigset_t &stopSignals) {
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::printf("stopped by signal %d\n", signal);
}

// Plays the recording back until stopped. The first request that differs
// is reported at once; what never came, at the end.
int replay(const Options &options, emu::TraceWriter *trace, const sigset_t &stopSignals) {
    // A stop while the trace is read ends the program as a stop ends any
    // other; sigwait takes the stop signals only once the line is up.
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
    emu::Recording recording = emu::readTraceFile(options.replay);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const std::size_t recorded = recording.size();
    emu::Replayer replayer(std::move(recording), [recorded](const emu::ReplayDifference &difference) {
        std::fprintf(stderr, "zelm-emulator: replay: %s", emu::describe(difference, recorded).c_str());
    });
    emu::PtyServer server(replayer, options.pacing, trace);
    announce(server, options);
    std::printf("replaying %zu requests from %s\n", recorded, options.replay.c_str());
    waitForStop(stopSignals);
    if (replayer.difference()) return 3;
    if (!replayer.complete()) {
        std::fprintf(stderr, "zelm-emulator: replay: %s", replayer.report().c_str());
        return 4;
    }
    std::printf("replay: %s", replayer.report().c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Signals are taken by this thread alone, with sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Opened before the line is up, so that a path it cannot write to stops
    // the program before anyone connects. Lines go out whole and at once:
    // someone may be following the file.
    std::FILE *tape = nullptr;
    if (!options.tape.empty()) {
        tape = std::fopen(options.tape.c_str(), "a");
        if (!tape) {
            std::fprintf(stderr, "zelm-emulator: cannot open the tape file %s: %s\n", options.tape.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }

    try {
        std::unique_ptr<emu::TraceWriter> trace;
        if (!options.trace.empty()) trace = std::make_unique<emu::TraceWriter>(options.trace);
        if (!options.replay.empty()) return replay(options, trace.get(), stopSignals);

        emu::Emulator emulator;
        while (auto fault = options.faults.next()) emulator.inject(*fault);
        emulator.configure([&](emu::RegisterCore &core) {
            if (options.fiscalised) emu::makeFiscalised(core);
            core.setBusy(options.busyPolls, 0x21);
            core.setPrinterState(static_cast<std::uint8_t>(options.printerState));
            core.setStrictRuns(options.strictRuns);
            if (tape)
                core.setTapeSink([tape](const std::string &line) {
                    std::fputs(line.c_str(), tape);
                    std::fputc('\n', tape);
                    std::fflush(tape);
                });
        });
        if (options.chaos) emulator.setChaos(*options.chaos);
        emu::PtyServer server(emulator, options.pacing, trace.get());
        announce(server, options);
        if (tape) std::printf("tape in %s\n", options.tape.c_str());
        if (options.strictRuns) std::printf("strict runs: only their next command, polls and repeats\n");
        if (options.chaos)
            std::printf("chaos at rate %g, seed %llu\n", options.chaos->rate,
                        static_cast<unsigned long long>(options.chaos->seed));
        waitForStop(stopSignals);
        if (options.chaos) {
            const emu::LineTraffic traffic = emulator.traffic();
            std::printf("answers %zu; injected by chaos:\n", traffic.requests);
            printChaosCounts(emulator.chaosCounts());
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zelm-emulator: %s\n", e.what());
        return 1;
    }
    // The server, the tape's only writer, is gone by now.
    if (tape) std::fclose(tape);
    return 0;
}
