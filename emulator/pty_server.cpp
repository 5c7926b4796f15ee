// SPDX-License-Identifier: MIT
#include "pty_server.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace emu {
namespace {

[[noreturn]] void fail(const char *what) { throw std::system_error(errno, std::generic_category(), what); }

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

PtyServer::PtyServer(Responder &responder, Pacing pacing, TraceWriter *trace)
    : responder_(responder), pacing_(pacing), trace_(trace) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) fail("posix_openpt");
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) fail("unlockpt");
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) fail("ptsname_r");
    slavePath_ = name;
    slaveHold_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveHold_ < 0) fail("open slave");
    // A raw line from the start: no echo, no translation of any byte.
    termios tio{};
    tcgetattr(slaveHold_, &tio);
    cfmakeraw(&tio);
    tcsetattr(slaveHold_, TCSANOW, &tio);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (pipe2(wake_, O_CLOEXEC) != 0) fail("pipe2");
    holders_.emplace(slavePath_, slaveHold_);
    if (trace_) trace_->opened(slavePath_);
    thread_ = std::thread([this] { serve(); });
}

PtyServer::~PtyServer() {
    const char stop = 1;
    (void)!::write(wake_[1], &stop, 1);
    if (thread_.joinable()) thread_.join();
    link_.reset(); // while the line is still up: the name never leads to a dead line
    for (int fd : {master_, slaveHold_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
}

const LineLink &PtyServer::linkAt(const std::string &path) {
    link_.reset();
    return link_.emplace(path, slavePath_);
}

// Collects request bytes until they form a frame with a sound CRC, or until
// the line has been quiet for kRequestGap (then the bytes so far are a
// damaged frame), and answers each frame.
void PtyServer::serve() {
    // A byte lasts 87 µs on the line; the kernel's usual 50 µs of timer
    // slack would stretch every paced byte by half as much again.
    if (pacing_ != Pacing::Off) prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    Bytes pending;
    Clock::time_point firstByte{}, lastByte{};
    for (;;) {
        pollfd fds[] = {{wake_[0], POLLIN, 0}, {master_, POLLIN, 0}, {holders_->fd(), POLLIN, 0}};
        const int timeout = pending.empty() ? -1 : millisecondsUntil(lastByte + kRequestGap);
        const int ready = poll(fds, 3, timeout);
        if (ready < 0 && errno != EINTR) return;
        if (fds[0].revents) return;
        if ((fds[2].revents & POLLIN) && holders_->takeCloses()) releaseIfAbandoned();
        if (fds[1].revents & POLLIN) {
            std::uint8_t buffer[512];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                if (pending.empty()) firstByte = Clock::now();
                pending.insert(pending.end(), buffer, buffer + n);
                lastByte = Clock::now();
            }
        } else if (fds[1].revents & (POLLHUP | POLLERR)) {
            // Nobody on the line; wait for a driver to open it.
            if (!pause(std::chrono::milliseconds(5))) return;
            continue;
        }
        const bool whole = frameIsSound(pending) || pending.size() >= kLongestFrame;
        const bool quiet = !pending.empty() && millisecondsUntil(lastByte + kRequestGap) == 0;
        if (whole || quiet) {
            // The host wrote the request at once; a real line would still
            // be carrying it. The answer's bytes are timed from the moment
            // the request was all there, so that this thread waking late
            // does not lengthen the line's time.
            const Clock::time_point arrived = firstByte + wireTime(pending.size());
            if (pacing_ != Pacing::Off && !sleepUntil(arrived)) return;
            if (trace_) trace_->request(pending);
            const Reply reply = responder_.respond(pending);
            pending.clear();
            if (!sendReply(reply, arrived)) return;
        }
    }
}

void PtyServer::releaseIfAbandoned() {
    // Only a flag left set is worth a look through every process's
    // descriptors; a driver that closed the line cleared its own.
    int exclusive = 0;
    if (ioctl(slaveHold_, TIOCGEXCL, &exclusive) != 0 || !exclusive || holders_->othersHold()) return;
    ioctl(slaveHold_, TIOCNXCL); // best effort: on failure the line stays as its holder left it
}

bool PtyServer::sendReply(const Reply &reply, Clock::time_point lineFree) {
    for (const Chunk &chunk : reply) {
        if (chunk.pauseBefore.count() > 0) {
            if (!pause(chunk.pauseBefore)) return false;
            lineFree = Clock::now();
        }
        if (trace_ && !chunk.bytes.empty()) trace_->answer(chunk.bytes);
        if (pacing_ == Pacing::Off) {
            if (!writeAll(chunk.bytes)) return false;
        } else {
            if (!writePaced(chunk.bytes, lineFree)) return false;
            lineFree += wireTime(chunk.bytes.size());
        }
    }
    return true;
}

// Each byte goes out once the line, free from `start` on, has had time to
// carry it, so the last one arrives when it would on a cable. A server
// that fell behind catches up with the bytes already due, all at once.
bool PtyServer::writePaced(const Bytes &bytes, Clock::time_point start) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const std::size_t due = std::min(bytes.size(), bytesCarried(Clock::now() - start));
        if (due > sent) {
            if (!writeAll(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(sent),
                                bytes.begin() + static_cast<std::ptrdiff_t>(due))))
                return false;
            sent = due;
        } else if (!sleepUntil(start + wireTime(sent + 1))) {
            return false;
        }
    }
    return true;
}

bool PtyServer::writeAll(const Bytes &bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return true; // the line is gone; the answer is lost, as on a cable
        } else {
            pollfd fds[] = {{wake_[0], POLLIN, 0}, {master_, POLLOUT, 0}};
            if (poll(fds, 2, 100) > 0 && fds[0].revents) return false;
        }
    }
    return true;
}

bool PtyServer::pause(std::chrono::milliseconds span) {
    pollfd wake{wake_[0], POLLIN, 0};
    return poll(&wake, 1, static_cast<int>(span.count())) == 0;
}

bool PtyServer::sleepUntil(Clock::time_point when) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(when - Clock::now()).count();
        if (left <= 0) return true;
        const timespec span{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        pollfd wake{wake_[0], POLLIN, 0};
        const int ready = ppoll(&wake, 1, &span, nullptr);
        if (ready > 0) return false;
        if (ready < 0 && errno != EINTR) return false;
    }
}

} // namespace emu
