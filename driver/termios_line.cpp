// SPDX-License-Identifier: MIT
#include "termios_line.h"

#include "deadline.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace zelm {
namespace {

// Raw 8N1 at 115200 baud: every byte passes unchanged both ways, no flow
// control, no modem-line waits. False when the device would not take the
// settings: a line left as it was would garble every frame.
[[nodiscard]] bool applyLineSettings(int fd, termios tio) {
    cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNPAR | PARMRK | IGNBRK | BRKINT);
    tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// A terminal that is never a register's line, though it takes the line's
// settings: the caller's own controlling terminal (however named: /dev/tty,
// its /dev/pts path, a link), which would get frames on the user's screen,
// and the master side of a pseudo-terminal (/dev/ptmx), which is where a
// terminal program sits, not a device. tcgetsid() answers only for the
// caller's controlling terminal (or a master whose slave has a session);
// TIOCGPTN only for a master.
bool isUsersTerminal(int fd) {
    unsigned int ptyNumber = 0;
    return ioctl(fd, TIOCGPTN, &ptyNumber) == 0 || tcgetsid(fd) != -1;
}

// DTR up, then RTS down, as best it can: a pseudo-terminal has no modem
// lines and refuses both, which is of no consequence.
void setModemLines(int fd) {
    int dtr = TIOCM_DTR;
    ioctl(fd, TIOCMBIS, &dtr);
    int rts = TIOCM_RTS;
    ioctl(fd, TIOCMBIC, &rts);
}

// Many USB serial adapters hold received bytes back for up to 16 ms unless
// asked not to, which would cut answers at the wrong places.
void requestLowLatency(int fd) {
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
    serial.flags |= ASYNC_LOW_LATENCY;
    ioctl(fd, TIOCSSERIAL, &serial);
}

// Waits until fd is ready for `events` or the deadline passes. Returns the
// revents seen, 0 on time-out, -1 on error.
int waitFor(int fd, short events, const Deadline &deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const timespec left = deadline.remainingTimespec();
        const int r = ppoll(&p, 1, &left, nullptr);
        if (r > 0) return p.revents;
        if (r == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

} // namespace

std::unique_ptr<TermiosLine> TermiosLine::open(const std::string &path) {
    // O_NOCTTY: a terminal opened by a process without one would otherwise
    // become its controlling terminal, and its hang-up would kill the till.
    // O_CLOEXEC: the programs the caller starts never hold the line.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // The exclusive flock keeps out every other opener, in this process or
    // another, root included; TIOCEXCL also turns away openers that do not
    // take locks.
    if (!isatty(fd) || isUsersTerminal(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    ioctl(fd, TIOCEXCL);
    // Owned from here, so that a refused set-up gives the terminal back,
    // its settings included once they were read.
    std::unique_ptr<TermiosLine> line(new TermiosLine(fd));
    if (tcgetattr(fd, &line->before_) != 0) return nullptr;
    line->settingsKept_ = true;
    if (!applyLineSettings(fd, line->before_)) return nullptr;
    setModemLines(fd);
    requestLowLatency(fd);
    return line;
}

TermiosLine::~TermiosLine() {
    if (fd_ < 0) return;
    // Best effort: a device gone (a USB adapter unplugged) takes neither,
    // and closing is all that is left to do. TCSANOW, because every
    // exchange waits for its answer, so nothing is still going out that a
    // change of speed could garble, and a stuck line must not hold us here.
    if (settingsKept_) tcsetattr(fd_, TCSANOW, &before_);
    // Unlocked outright, not by the close: a child forked a moment ago may
    // not have closed its copy of this open file yet, and the lock would
    // stay with that copy, turning away our next connect.
    flock(fd_, LOCK_UN);
    ioctl(fd_, TIOCNXCL);
    ::close(fd_);
}

void TermiosLine::disown() noexcept {
    // Only this process's copy goes: the flock stays with the parent's copy
    // of the same open file, and the exclusive flag and the settings belong
    // to the terminal, which the parent still uses.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void TermiosLine::purgeInput() { tcflush(fd_, TCIFLUSH); }

bool TermiosLine::write(const std::uint8_t *data, std::uint32_t count) {
    const Deadline deadline = Deadline::after(kWriteTimeout);
    std::uint32_t sent = 0;
    while (sent < count) {
        const ssize_t n = ::write(fd_, data + sent, count - sent);
        if (n > 0) {
            sent += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        const int ready = waitFor(fd_, POLLOUT, deadline);
        if (ready <= 0 || (ready & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
    return true;
}

bool TermiosLine::read(std::uint8_t *buffer, std::uint32_t &count) {
    const Deadline whole = Deadline::after(kReadTimeout);
    std::uint32_t got = 0;
    Clock::time_point lastArrival{};
    while (got < count) {
        // Before the first byte only the whole read's time-out counts;
        // after it, the answer ends at 16 ms of silence since the byte came.
        const Deadline wait = got == 0 ? whole : whole.sooner(Deadline::at(lastArrival + kAnswerSilence));
        const int ready = waitFor(fd_, POLLIN, wait);
        if (ready <= 0) break;
        const Clock::time_point arrival = Clock::now();
        if (!(ready & POLLIN)) break; // hung up or failed: nothing more will come
        const ssize_t n = ::read(fd_, buffer + got, count - got);
        if (n > 0) {
            got += static_cast<std::uint32_t>(n);
            lastArrival = arrival;
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;
        }
    }
    if (got == 0) return false;
    count = got;
    return true;
}

} // namespace zelm
