/* SPDX-License-Identifier: MIT */
// A register on a fresh pseudo-terminal for each test: the emulator in this
// process, reached by the driver through a port number like any device.
#pragma once

#include "pty_server.h"
#include "support/frames.h"

#include <ZELMEGH.H>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zelmtest {

// The port number the tests use; ZELM_COM<n> points it at the emulator.
inline constexpr unsigned char kTestPort = 7;

inline void pointPortAt(unsigned char port, const std::string &path) {
    setenv(("ZELM_COM" + std::to_string(port)).c_str(), path.c_str(), 1);
}

struct EmulatedRegister {
    emu::Emulator emulator;
    emu::PtyServer server{emulator};
    EmulatedRegister() { pointPortAt(kTestPort, server.slavePath()); }
};

// A test connected to its own emulated register.
class OnEmulator : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ZELM_connect(kTestPort), 0); }
    void TearDown() override { ZELM_disconnect(); }

    std::vector<Bytes> sent() const { return reg.emulator.requests(); }

    EmulatedRegister reg;
};

// A register that accepts every frame with a bare status 0 and does
// nothing: for tests of what goes on the line, apart from what the register
// makes of it.
class OnAcceptingRegister : public OnEmulator {
protected:
    void SetUp() override {
        OnEmulator::SetUp();
        reg.emulator.inject(emu::Fault::replaceStatus(0), emu::FaultPlan::kForever);
    }
    // The frames sent, without the status polls between them.
    std::vector<Bytes> frames() const {
        std::vector<Bytes> out;
        for (const Bytes &f : sent())
            if (f != Bytes{0x3F, 0x50, 0xFF}) out.push_back(f);
        return out;
    }
};

// The administrator-password check with a new register's password.
inline const Bytes kAdminCheck = sealed({0xAF, '0', '0', '0', '0', 0x01});

// The status poll and the repeat request as they travel.
inline const Bytes kStatusPoll = frame({0x3F, 0x50, 0xFF});
inline const Bytes kRepeatRequest = frame({0x05, 0x43, 0x7F});

} // namespace zelmtest
