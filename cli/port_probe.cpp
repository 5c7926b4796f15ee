// SPDX-License-Identifier: MIT
#include "port_probe.h"

#include <ZELMEGH.H>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace zelm::cli {

namespace {

using Clock = std::chrono::steady_clock;

// A probe's process reports each step as it ends, so that a probe killed at
// its deadline has still told what it got: a register that answered the
// poll but was slow with its serial number is still a register.
enum Step : std::uint8_t { kOpened = 1, kPolled, kSerialRead };

// Written whole in one write, far below PIPE_BUF, so never cut by a kill.
struct Report {
    std::uint8_t step;
    std::uint8_t status;
    std::uint8_t command;
    std::uint8_t printer;
    std::uint32_t flags;
    char serial[13];
};

constexpr int kReportFd = 3;

// How long killed probes get to be reaped before the scan goes on without
// them: a process killed inside a driver's close can take a moment.
constexpr std::chrono::milliseconds kReapGrace{2000};

// A status that came in a sound frame of the register's protocol: the
// driver's own failures of the exchange and the open are not.
bool inRegisterFrame(int status) {
    switch (status) {
    case ZELM_STATUS_LINK_DEAD:
    case ZELM_STATUS_SHORT_ANSWER:
    case ZELM_STATUS_ANSWER_CRC_ERROR:
    case ZELM_STATUS_NOT_CONNECTED:
    case ZELM_STATUS_BAD_PARAMETER: return false;
    default: return true;
    }
}

void report(const Report &r) {
    // Best effort: a parent that is gone has no use for it.
    [[maybe_unused]] const ssize_t written = ::write(kReportFd, &r, sizeof r);
}

// The probe's process, after fork. It inherits the parent's open files and
// environment; of those, only the report pipe may stay: another probe's line
// held here would look busy to it, another probe's pipe kept open here would
// hide that probe's end from the parent, and the parent's stdout must get
// nothing from it. The parent is single-threaded when it forks, so the
// driver may be called here.
[[noreturn]] void runProbe(const char *path, int reportFd, pid_t parent) {
    // Killed with the parent, so that an interrupted scan leaves no line held.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    if (reportFd != kReportFd && dup2(reportFd, kReportFd) < 0) _exit(1);
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(1);
    close_range(kReportFd + 1, ~0U, 0);
    // Probes running side by side must not write into one trace file.
    unsetenv("ZELM_TRACE");

    Report r{};
    r.step = kOpened;
    r.status = ZELM_connectDevice(path);
    report(r);
    if (r.status != ZELM_STATUS_OK) _exit(0);

    unsigned char command = 0, printer = 0;
    unsigned int flags = 0;
    r.step = kPolled;
    r.status = ZELM_isAlive(&command, &printer, &flags);
    r.command = command;
    r.printer = printer;
    r.flags = flags;
    report(r);
    if (inRegisterFrame(r.status)) {
        Report serial{};
        serial.step = kSerialRead;
        serial.status = ZELM_getSerialNo(serial.serial);
        serial.serial[sizeof serial.serial - 1] = '\0';
        report(serial);
    }
    ZELM_disconnect();
    _exit(0);
}

// The line as it was before the probe. The driver sets its own speed and raw
// mode, asks for low latency and marks the line exclusive; a device that is
// not a register, and a register that another program opens next, get the
// line back as they had it. Held open by the parent throughout, so that the
// probe's close, a killed probe's too, is never the last one: a last close
// waits for unsent output to drain.
class LineSnapshot {
public:
    explicit LineSnapshot(const std::string &path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return;
        haveTermios_ = tcgetattr(fd_, &termios_) == 0;
        haveSerial_ = ioctl(fd_, TIOCGSERIAL, &serial_) == 0;
        int exclusive = 0;
        wasExclusive_ = ioctl(fd_, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
    }
    LineSnapshot(const LineSnapshot &) = delete;
    LineSnapshot &operator=(const LineSnapshot &) = delete;

    // Each step is best effort: a device unplugged meanwhile has nothing
    // left to put back.
    ~LineSnapshot() {
        if (fd_ < 0) return;
        // A probe killed while it held the line left it marked exclusive;
        // on a pseudo-terminal the mark would outlive it.
        if (!wasExclusive_) ioctl(fd_, TIOCNXCL);
        if (haveTermios_) tcsetattr(fd_, TCSANOW, &termios_);
        serial_struct now{};
        if (haveSerial_ && ioctl(fd_, TIOCGSERIAL, &now) == 0 &&
            (now.flags & ASYNC_LOW_LATENCY) != (serial_.flags & ASYNC_LOW_LATENCY)) {
            now.flags = (now.flags & ~ASYNC_LOW_LATENCY) | (serial_.flags & ASYNC_LOW_LATENCY);
            ioctl(fd_, TIOCSSERIAL, &now);
        }
        // So that this close, the last, has nothing to wait for.
        tcflush(fd_, TCIOFLUSH);
        ::close(fd_);
    }

private:
    int fd_ = -1;
    termios termios_{};
    serial_struct serial_{};
    bool haveTermios_ = false, haveSerial_ = false, wasExclusive_ = false;
};

struct Probe {
    pid_t pid = -1;
    int pipe = -1; // the read end; -1 once closed
    Clock::time_point deadline;
    std::string received;
    bool killed = false;
    bool reaped = false;
    int waitStatus = 0;
    ProbeResult result;
};

void closePipe(Probe &p) {
    if (p.pipe >= 0) ::close(p.pipe);
    p.pipe = -1;
}

// Reads what the probe has sent; false once its end is closed.
bool drain(Probe &p) {
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(p.pipe, buffer, sizeof buffer);
        if (n > 0) {
            p.received.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}

void start(Probe &p, const std::string &path, std::chrono::milliseconds deadline) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        p.result.error = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    const pid_t parent = getpid();
    p.pid = fork();
    if (p.pid == 0) runProbe(path.c_str(), ends[1], parent);
    ::close(ends[1]);
    if (p.pid < 0) {
        p.result.error = std::string("fork: ") + std::strerror(errno);
        ::close(ends[0]);
        return;
    }
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    p.pipe = ends[0];
    p.deadline = Clock::now() + deadline;
}

// Waits for every probe's report to end, killing each at its deadline.
void collect(std::vector<Probe> &probes) {
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Probe *> waiting;
        Clock::time_point next = Clock::time_point::max();
        for (Probe &p : probes) {
            if (p.pipe < 0) continue;
            fds.push_back({p.pipe, POLLIN, 0});
            waiting.push_back(&p);
            next = std::min(next, p.deadline);
        }
        if (waiting.empty()) return;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
        const int ready = poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(left, 0)));
        if (ready < 0 && errno != EINTR) return;
        const Clock::time_point now = Clock::now();
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            Probe &p = *waiting[i];
            if (fds[i].revents != 0 && !drain(p)) {
                closePipe(p);
            } else if (now >= p.deadline) {
                drain(p); // whatever came with the deadline still counts
                kill(p.pid, SIGKILL);
                p.killed = true;
                closePipe(p);
            }
        }
    }
}

void reap(std::vector<Probe> &probes) {
    const Clock::time_point until = Clock::now() + kReapGrace;
    for (;;) {
        bool all = true;
        for (Probe &p : probes) {
            if (p.pid <= 0 || p.reaped) continue;
            const pid_t done = waitpid(p.pid, &p.waitStatus, WNOHANG);
            // ECHILD: reaped already, by a SIGCHLD ignored by whoever started us.
            p.reaped = done == p.pid || (done < 0 && errno == ECHILD);
            all = all && p.reaped;
        }
        if (all || Clock::now() >= until) return;
        usleep(5000);
    }
}

void conclude(Probe &p) {
    ProbeResult &r = p.result;
    if (p.pid < 0) return; // never started: Failed, with its error
    std::uint8_t last = 0;
    for (std::size_t at = 0; at + sizeof(Report) <= p.received.size(); at += sizeof(Report)) {
        Report step;
        std::memcpy(&step, p.received.data() + at, sizeof step);
        last = step.step;
        switch (step.step) {
        case kOpened:
            r.status = step.status == ZELM_STATUS_OK ? -1 : step.status;
            r.outcome = step.status == ZELM_STATUS_OK ? ProbeResult::NoAnswer : ProbeResult::NotOpened;
            break;
        case kPolled:
            r.status = step.status;
            r.command = step.command;
            r.printer = step.printer;
            r.flags = step.flags;
            if (step.status == ZELM_STATUS_LINK_DEAD)
                r.outcome = ProbeResult::NoAnswer;
            else
                r.outcome = inRegisterFrame(step.status) ? ProbeResult::Register : ProbeResult::NotRegister;
            break;
        case kSerialRead:
            r.serialStatus = step.status;
            if (step.status == ZELM_STATUS_OK) r.serialNumber = step.serial;
            break;
        }
    }
    // Killed before it had opened the line, or before the poll came back:
    // as silent as a line can be. Ended without being killed: it failed.
    const bool cutShort = last == 0 || (last == kOpened && r.outcome == ProbeResult::NoAnswer);
    if (cutShort) {
        if (p.killed) {
            r.outcome = ProbeResult::NoAnswer;
        } else {
            r.outcome = ProbeResult::Failed;
            r.error = p.reaped && WIFSIGNALED(p.waitStatus)
                          ? std::string("the probe died of ") + strsignal(WTERMSIG(p.waitStatus))
                          : std::string("the probe ended without a report");
        }
    }
}

} // namespace

const char *ProbeResult::word() const {
    static const char *const kWords[] = {"register", "no answer", "not a register", "not opened", "failed"};
    return kWords[outcome];
}

std::vector<ProbeResult> probeDevices(const std::vector<std::string> &paths, std::chrono::milliseconds deadline) {
    std::vector<std::unique_ptr<LineSnapshot>> snapshots;
    std::vector<Probe> probes(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        snapshots.push_back(std::make_unique<LineSnapshot>(paths[i]));
        start(probes[i], paths[i], deadline);
    }
    collect(probes);
    reap(probes);
    snapshots.clear(); // the lines put back, now that no probe holds them
    std::vector<ProbeResult> results;
    for (Probe &p : probes) {
        conclude(p);
        results.push_back(p.result);
    }
    return results;
}

} // namespace zelm::cli
