// SPDX-License-Identifier: MIT
// The emulator's line after a program that held it exclusively was killed,
// idle or waiting for an answer: free for the next opener, as a serial
// port is after its last close. Root passes over the exclusive flag and
// would see the line free either way, so when the tests run as root the
// holder and the next opener run as an unprivileged user.
#include "support/case_names.h"
#include "support/register_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr uid_t kUnprivileged = 65534;

bool runAsRoot() { return ::geteuid() == 0; }

// In a forked child, where only system calls are safe.
void dropPrivileges() {
    if (!runAsRoot()) return;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kUnprivileged, kUnprivileged, kUnprivileged) != 0 ||
        ::setresuid(kUnprivileged, kUnprivileged, kUnprivileged) != 0)
        ::_exit(126);
}

// Waits up to 20 s for `done`: a bound for a stuck line, never a measure
// of speed.
template <class Done>
bool waitFor(Done done) {
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(10ms);
    return done();
}

enum class Moment { Idle, MidExchange };

struct KilledHolder {
    std::string name;
    int signal;
    Moment moment;
};

class LineAfterItsHolder : public ::testing::TestWithParam<KilledHolder> {
protected:
    void SetUp() override {
        if (runAsRoot()) {
            ASSERT_EQ(::chmod(path_, 0666), 0);
        }
        // The holder's first poll is answered; what it sends after it
        // never is, so that it waits for an answer until killed.
        reg.emulator.inject(emu::Fault::pass(), 1);
        reg.emulator.inject(emu::Fault::drop(), emu::FaultPlan::kForever);
    }
    void TearDown() override {
        if (holder_ > 0) stopHolder(SIGKILL);
    }

    // A program that opens the line as the driver does, exclusively. It
    // also opens and closes a second descriptor of its own, and has one
    // poll answered so that the emulator has seen that close before the
    // test goes on; mid-exchange it then sends another poll and waits.
    void startHolder(Moment moment) {
        int ready[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        const Bytes &poll = zelmtest::kStatusPoll;
        holder_ = ::fork();
        ASSERT_GE(holder_, 0);
        if (holder_ == 0) {
            dropPrivileges();
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore); // SIGQUIT's core is of no use here
            const int line = ::open(path_, O_RDWR | O_NOCTTY);
            const int spare = ::open(path_, O_RDWR | O_NOCTTY);
            if (line < 0 || spare < 0 || ::ioctl(line, TIOCEXCL) != 0) ::_exit(1);
            ::close(spare);
            std::uint8_t answer = 0;
            if (::write(line, poll.data(), poll.size()) != static_cast<ssize_t>(poll.size()) ||
                ::read(line, &answer, 1) != 1)
                ::_exit(2);
            if (moment == Moment::MidExchange && ::write(line, poll.data(), poll.size()) < 0) ::_exit(3);
            (void)!::write(ready[1], "!", 1);
            if (moment == Moment::MidExchange) (void)!::read(line, &answer, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        pollfd p{ready[0], POLLIN, 0};
        char byte = 0;
        const bool started = ::poll(&p, 1, 20000) == 1 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        ASSERT_TRUE(started) << "the holder did not get the line";
        if (moment == Moment::MidExchange) {
            ASSERT_TRUE(waitFor([&] { return reg.emulator.traffic().requests == 2; }));
        }
    }

    // How the holder ended: the signal that killed it, or -1.
    int stopHolder(int signal) {
        ::kill(holder_, signal);
        int status = 0;
        const pid_t ended = ::waitpid(holder_, &status, 0);
        holder_ = -1;
        return ended > 0 && WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }

    // What another program gets when it opens the line: 0, or errno.
    int anotherOpener() const {
        const pid_t child = ::fork();
        if (child == 0) {
            dropPrivileges();
            const int fd = ::open(path_, O_RDWR | O_NOCTTY);
            ::_exit(fd < 0 ? errno : 0);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    using Bytes = zelmtest::Bytes;
    zelmtest::EmulatedRegister reg;
    const std::string slave_ = reg.server.slavePath();
    const char *path_ = slave_.c_str();
    pid_t holder_ = -1;
};

TEST_P(LineAfterItsHolder, OpensAgainOnceTheKilledHolderIsGone) {
    const KilledHolder &c = GetParam();
    startHolder(c.moment);
    ASSERT_EQ(anotherOpener(), EBUSY) << "held exclusively, after the holder closed a descriptor of its own";

    ASSERT_EQ(stopHolder(c.signal), c.signal);
    EXPECT_TRUE(waitFor([&] { return anotherOpener() == 0; })) << "still refused: " << anotherOpener();
}

const KilledHolder kKilledHolders[] = {
    {"KillIdle", SIGKILL, Moment::Idle}, {"KillMidExchange", SIGKILL, Moment::MidExchange},
    {"TermIdle", SIGTERM, Moment::Idle}, {"TermMidExchange", SIGTERM, Moment::MidExchange},
    {"IntIdle", SIGINT, Moment::Idle},   {"IntMidExchange", SIGINT, Moment::MidExchange},
    {"HupIdle", SIGHUP, Moment::Idle},   {"HupMidExchange", SIGHUP, Moment::MidExchange},
    {"QuitIdle", SIGQUIT, Moment::Idle}, {"QuitMidExchange", SIGQUIT, Moment::MidExchange},
};
INSTANTIATE_TEST_SUITE_P(Signals, LineAfterItsHolder, ::testing::ValuesIn(kKilledHolders), zelmtest::byName);

} // namespace
