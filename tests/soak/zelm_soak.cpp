// SPDX-License-Identifier: MIT
// zelm_soak: thousands of sales through the till library and of driver
// calls across the exported functions, against a fiscalised register on a
// line with chaos on it. Checks that no call crashes, outlasts its bound,
// writes outside its caller's buffers or returns a status outside the
// table; that every sale is on the register as the library reported it,
// once; and that the register did what the driver reported. With --kill,
// the till's process is killed in the middle of its sales instead. Prints
// the figures. Run by scripts/soak.sh or by hand; CTest runs short ones.
#include "kill.h"
#include "soak_report.h"
#include "till.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <exception>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Printed to standard error by main whenever parse refuses the arguments; the child mode's own
// flags are not listed in it.
const char kUsage[] = "usage: zelm_soak [options]\n"
                      "  --calls N       calls to make in all, the driver's and the till library's\n"
                      "                  (default 3000)\n"
                      "  --seed N        seed of the line's faults and the till's choices (default 1);\n"
                      "                  the lines soaked at once take N, N+1, ...\n"
                      "  --rate R        probability that an answer is disturbed, 0 to 1 (default 0.05)\n"
                      "  --jobs J        lines soaked at once, one process each (default 4)\n"
                      "  --pace          the line carries bytes at 115200 baud, as a cable does\n"
                      "  --strict-runs   the register takes only a run's next command, polls and\n"
                      "                  repeats while a receipt's run of commands is under way\n"
                      "  --kill N        instead: kill the till's process N times in its sales, and\n"
                      "                  check every sale once a last one has settled\n"
                      "  --smoke         a short run: report the line's own time bound, do not enforce it\n";

// The kill mode's child, started by its parent: not for people.
bool parseChild(int argc, char **argv, soak::ChildOptions &c) {
    // Starts at 2 because main has already matched argv[1] as "--till-child". Only "--settle-only"
    // stands alone; every other flag consumes the argument after it.
    for (int i = 2; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--settle-only") {
            c.settleOnly = true;
            continue;
        }
        // A flag with nothing after it refuses the whole command line.
        if (i + 1 >= argc) return false;
        const char *value = argv[++i];
        if (flag == "--child-state")
            c.stateFile = value;
        else if (flag == "--child-log")
            c.log = value;
        else if (flag == "--child")
            c.number = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
        else if (flag == "--seed")
            c.seed = std::strtoull(value, nullptr, 10);
        else
            return false;
    }
    // The state file and the log are required; the child number and seed keep whatever
    // ChildOptions starts with when absent.
    return !c.stateFile.empty() && !c.log.empty();
}

bool parse(int argc, char **argv, soak::Options &o) {
    // The three switches take no value; every other flag takes the next argument as its value.
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--pace") {
            o.pace = true;
            continue;
        }
        if (flag == "--smoke") {
            o.smoke = true;
            continue;
        }
        if (flag == "--strict-runs") {
            o.strictRuns = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char *value = argv[++i];
        // An empty value, or one that begins with '-', is refused, so "--calls --pace" fails
        // instead of reading the next flag as a number, and negative numbers never get through.
        if (*value == '-' || *value == '\0') return false;
        // Each strto* call sets end, and the check after the chain refuses trailing text: "--calls
        // 10x" fails, and so does a value with no digits, since end then stays at its first
        // character.
        char *end = nullptr;
        if (flag == "--calls") {
            o.calls = std::strtoull(value, &end, 10);
        } else if (flag == "--seed") {
            o.seed = std::strtoull(value, &end, 10);
        } else if (flag == "--rate") {
            o.rate = std::strtod(value, &end);
            // Written as a negated range test so that a NaN rate ("nan" parses) is refused too,
            // every comparison with NaN being false.
            if (!(o.rate >= 0.0 && o.rate <= 1.0)) return false;
        } else if (flag == "--kill") {
            o.kills = std::strtoull(value, &end, 10);
            // Zero is refused because main takes kills > 0 to mean kill mode; "--kill 0" would
            // otherwise quietly mean an ordinary soak.
            if (o.kills < 1 || o.kills > 999) return false;
        } else if (flag == "--jobs") {
            o.jobs = static_cast<int>(std::strtol(value, &end, 10));
            if (o.jobs < 1 || o.jobs > 64) return false;
        } else {
            return false;
        }
        if (*end != '\0') return false;
    }
    return true;
}

// One line's soak, in this process.
soak::RunResult soakOneLine(const soak::Options &options) {
    // The harness owns the line and the emulated register; the till drives them for the given
    // number of calls; both sets of figures and the chaos counts go into one result.
    soak::Harness harness(options);
    soak::Till till(harness, options.seed);
    till.run(options.calls);
    soak::RunResult result{harness.figures(), till.figures()};
    result.figures.chaos = harness.chaosCounts();
    return result;
}

// One forked line: its child's pid, the read end of its pipe (-1 once closed), the text read so
// far, and the seed used to name it in failures.
struct Job {
    pid_t pid;
    int output;
    std::string text;
    std::uint64_t seed;
};

// Each line in a process of its own, its figures sent back through a pipe.
// A process that crashes or hangs is reported as such; the others' figures
// still count.
int soakInParallel(const soak::Options &options) {
    std::vector<Job> jobs;
    const auto start = soak::Clock::now();
    for (int j = 0; j < options.jobs; ++j) {
        soak::Options mine = options;
        mine.seed = options.seed + static_cast<std::uint64_t>(j);
        // Calls are shared out with the remainder going to the first jobs: 10 calls over 4 jobs
        // gives 10/4 = 2 each, and jobs 0 and 1 (j < 10 % 4 = 2) get one more, so 3, 3, 2, 2.
        mine.calls = options.calls / options.jobs + (static_cast<std::size_t>(j) < options.calls % options.jobs);
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
        // Flushed before fork so that nothing still buffered in the parent is written a second
        // time by the child.
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid < 0) throw std::runtime_error("fork");
        if (pid == 0) {
            ::close(pipeEnds[0]);
            const std::string text = soak::write(soakOneLine(mine));
            std::size_t sent = 0;
            while (sent < text.size()) {
                const ssize_t n = ::write(pipeEnds[1], text.data() + sent, text.size() - sent);
                // A failed write, other than an interrupted one, ends the child with status 4,
                // which the parent reports as a line that ended badly.
                if (n <= 0 && errno != EINTR) std::_Exit(4);
                if (n > 0) sent += static_cast<std::size_t>(n);
            }
            // _Exit skips destructors, atexit handlers and stdio flushing, so the child leaves
            // nothing of the parent's state behind.
            std::_Exit(0);
        }
        ::close(pipeEnds[1]);
        jobs.push_back({pid, pipeEnds[0], {}, mine.seed});
    }

    // Read every pipe as it fills, so that no line waits on a full one.
    std::size_t open = jobs.size();
    while (open > 0) {
        std::vector<pollfd> fds;
        for (const Job &job : jobs)
            if (job.output >= 0) fds.push_back({job.output, POLLIN, 0});
        // Waits with no timeout for any open pipe; a poll failure other than an interruption
        // abandons reading, and the children are still reaped below.
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
        for (const pollfd &p : fds) {
            if (!p.revents) continue;
            // Always finds a job, because fds was built from the jobs' open descriptors in this
            // round.
            Job &job = *std::find_if(jobs.begin(), jobs.end(), [&](const Job &j) { return j.output == p.fd; });
            char buffer[4096];
            const ssize_t n = ::read(job.output, buffer, sizeof buffer);
            if (n > 0) {
                job.text.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(job.output);
                job.output = -1;
                --open;
            }
        }
    }

    soak::RunResult total;
    std::vector<std::string> failures;
    for (Job &job : jobs) {
        int status = 0;
        // Reaped in launch order; an exit status of 3 is taken as a hung call, and a clean exit
        // that sent no text is still a failure.
        waitpid(job.pid, &status, 0);
        const std::string line = "the line of seed " + std::to_string(job.seed);
        if (WIFSIGNALED(status))
            failures.push_back(line + ": crashed, signal " + std::to_string(WTERMSIG(status)));
        else if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
            failures.push_back(line + ": a call hung");
        else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || job.text.empty())
            failures.push_back(line + ": ended with status " + std::to_string(WEXITSTATUS(status)));
        else
            total += soak::read(job.text);
    }
    // Seconds from the first fork until every child has been reaped.
    const double elapsed = soak::Millis(soak::Clock::now() - start).count() / 1000.0;
    return soak::printReport(options, total, elapsed, failures) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    // The kill mode re-runs this program as its child; bad child arguments return 2 without the
    // usage text.
    if (argc > 1 && std::string(argv[1]) == "--till-child") {
        soak::ChildOptions child;
        if (!parseChild(argc, argv, child)) return 2;
        return soak::tillChild(child);
    }
    soak::Options options;
    if (!parse(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Line-buffered so that each progress line appears at once even when stdout is a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        // Kill mode takes precedence over --jobs.
        if (options.kills > 0) {
            std::printf("zelm_soak: %zu kills of the till's process, seed %llu, rate %g%s%s\n", options.kills,
                        static_cast<unsigned long long>(options.seed), options.rate, options.pace ? ", paced" : "",
                        options.strictRuns ? ", strict runs" : "");
            return soak::killSoak(options);
        }
        std::printf("zelm_soak: %zu calls on %d line%s, seed %llu, rate %g%s%s\n", options.calls, options.jobs,
                    options.jobs == 1 ? "" : "s", static_cast<unsigned long long>(options.seed), options.rate,
                    options.pace ? ", paced" : "", options.strictRuns ? ", strict runs" : "");
        // With one job the line runs in this process, so a crash in it ends the program instead of
        // being reported as a failure.
        if (options.jobs > 1) return soakInParallel(options);
        const auto start = soak::Clock::now();
        const soak::RunResult result = soakOneLine(options);
        const double elapsed = soak::Millis(soak::Clock::now() - start).count() / 1000.0;
        return soak::printReport(options, result, elapsed, {}) ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zelm_soak: %s\n", e.what());
        return 1;
    }
}
