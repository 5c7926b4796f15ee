/* SPDX-License-Identifier: MIT */
// A bare pseudo-terminal for tests of the port itself: the test plays the
// far end byte by byte, with its own timing, and no register in between.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace zelmtest {

class RawPty {
public:
    RawPty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master_, 0);
        grantpt(master_);
        unlockpt(master_);
        char name[128] = {};
        ptsname_r(master_, name, sizeof name);
        slave_ = name;
        hold_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        tcgetattr(hold_, &tio);
        cfmakeraw(&tio);
        tcsetattr(hold_, TCSANOW, &tio);
    }
    ~RawPty() { hangUp(); }

    const std::string &slavePath() const { return slave_; }

    void send(const std::vector<std::uint8_t> &bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // What the far end received within `wait`.
    std::vector<std::uint8_t> receive(std::chrono::milliseconds wait = std::chrono::milliseconds(500)) {
        std::vector<std::uint8_t> got;
        pollfd p{master_, POLLIN, 0};
        while (poll(&p, 1, got.empty() ? static_cast<int>(wait.count()) : 20) > 0 && (p.revents & POLLIN)) {
            std::uint8_t buffer[512];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

    // The far end goes away, as when the cable is pulled.
    void hangUp() {
        if (hold_ >= 0) ::close(hold_);
        if (master_ >= 0) ::close(master_);
        hold_ = master_ = -1;
    }

private:
    int master_ = -1;
    int hold_ = -1;
    std::string slave_;
};

} // namespace zelmtest
