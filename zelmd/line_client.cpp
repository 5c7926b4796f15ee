// SPDX-License-Identifier: MIT
#include "line_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace zelmd {

// Compact output, with invalid UTF-8 replaced, as the journal writes it.
std::string jsonText(const nlohmann::json &j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

LineClient::LineClient(std::string program) : program_(std::move(program)) {}

LineClient::~LineClient() { stop(); }

bool LineClient::start() {
    int down[2], up[2];
    // Both pipes are close-on-exec, so other children of this process do not inherit them; dup2
    // below gives the host copies on its standard input and output.
    if (pipe2(down, O_CLOEXEC) != 0) return false;
    if (pipe2(up, O_CLOEXEC) != 0) {
        close(down[0]);
        close(down[1]);
        return false;
    }
    // Everything the child needs is made before fork: between fork and
    // exec a threaded parent's child may only make async-signal-safe calls.
    const char *argv[] = {program_.c_str(), "--line-host", nullptr};
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The host is killed when this process dies; the getppid check covers a parent that died
        // before prctl took effect.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        dup2(down[0], STDIN_FILENO);
        dup2(up[1], STDOUT_FILENO);
        execv(program_.c_str(), const_cast<char *const *>(argv));
        // Exits with 127 when exec fails; the parent then reads end of file and its request gets
        // no reply.
        _exit(127);
    }
    // The parent closes the child's ends, so end of file on fromHost_ means the host has gone.
    close(down[0]);
    close(up[1]);
    if (pid < 0) {
        close(down[1]);
        close(up[0]);
        return false;
    }
    pid_ = pid;
    toHost_ = down[1];
    fromHost_ = up[0];
    pending_.clear();
    return true;
}

void LineClient::stop() {
    if (pid_ <= 0) return;
    close(toHost_);
    close(fromHost_);
    toHost_ = fromHost_ = -1;
    // Its input closed, a host closes its line and leaves; one stuck in an
    // exchange is not waited for beyond the driver's own time-outs.
    for (int i = 0; i < 100; ++i) {
        // Polls 100 times at 50 ms intervals, giving a host about five seconds to leave before
        // SIGKILL.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        usleep(50'000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::optional<std::string> LineClient::readLine(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // A reply is one line; bytes after its newline stay in pending_ for the next call, so
        // "a\nb" returns "a" and keeps "b".
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd p{fromHost_, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        // A signal restarts the wait with the time still left; a timeout, an error or end of file
        // gives nullopt.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t n = read(fromHost_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<nlohmann::json> LineClient::request(const nlohmann::json &request, int seconds) {
    // The host starts on the first request, and again after any failure.
    if (pid_ <= 0 && !start()) return std::nullopt;
    const std::string text = jsonText(request) + "\n";
    std::size_t sent = 0;
    // Writes loop because a pipe may take only part of the text at once.
    while (sent < text.size()) {
        const ssize_t n = write(toHost_, text.data() + sent, text.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            stop();
            return std::nullopt;
        }
        sent += static_cast<std::size_t>(n);
    }
    // Any failure (a lost host, no reply in time, a reply that is not JSON) stops the host, so the
    // next request starts a fresh one.
    const auto line = readLine(seconds);
    if (!line) {
        stop();
        return std::nullopt;
    }
    auto reply = nlohmann::json::parse(*line, nullptr, false);
    if (reply.is_discarded()) {
        stop();
        return std::nullopt;
    }
    return reply;
}

} // namespace zelmd
