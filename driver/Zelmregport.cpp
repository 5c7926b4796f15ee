// SPDX-License-Identifier: MIT
#include "Zelmregport.h"

#include "line_trace.h"
#ifdef _WIN32
#  include "win32_line.h"
#else
#  include "termios_line.h"
#endif

#include <atomic>
#include <cstdlib>

namespace zelm {
namespace {

// At namespace scope, constant-initialised, so that the fork's child
// handler reaches it without running any initialisation.
std::unique_ptr<Line> portLine;

// Set at a fork, in the child, whose handle is then the parent's line,
// disowned: the child has no port.
std::atomic<bool> handleInherited{false};

// The port handle: present exactly while a port this process opened is
// open. An inherited one is freed here, where freeing is allowed.
std::unique_ptr<Line> &portHandle() {
    if (handleInherited.exchange(false)) portLine.reset();
    return portLine;
}

} // namespace

#ifdef _WIN32
using DeviceLine = Win32Line;

std::string devicePathFor(std::uint8_t portNumber) { return "\\\\.\\COM" + std::to_string(portNumber); }
#else
using DeviceLine = TermiosLine;

std::string devicePathFor(std::uint8_t portNumber) {
    const std::string variable = "ZELM_COM" + std::to_string(portNumber);
    if (const char *path = std::getenv(variable.c_str()); path && *path) return path;
    return "/dev/ttyS" + std::to_string(static_cast<int>(portNumber) - 1);
}
#endif

namespace {

// `port` is how the trace names the port: its number, or kDevicePort.
bool openLine(const std::string &port, const std::string &device) {
    auto line = DeviceLine::open(device);
    if (!line) {
        traceFailedOpen(port, device);
        return false;
    }
    portHandle() = traceLine(std::move(line), port, device);
    return true;
}

} // namespace

bool isConnected() { return portHandle() != nullptr; }

bool openPort(std::uint8_t portNumber) { return openLine(std::to_string(portNumber), devicePathFor(portNumber)); }

bool openDevice(const std::string &path) { return openLine(kDevicePort, path); }

void closePort() { portHandle().reset(); }

void purgeInput() {
    if (isConnected()) portHandle()->purgeInput();
}

bool writeRequest(const std::uint8_t *frame, std::uint32_t count) {
    return isConnected() && portHandle()->write(frame, count);
}

bool readAnswer(std::uint8_t *buffer, std::uint32_t &count) {
    return isConnected() && portHandle()->read(buffer, count);
}

void disownPortInForkChild() noexcept {
    if (portLine) {
        portLine->disown();
        handleInherited = true;
    }
}

void attachLine(std::unique_ptr<Line> line) { portHandle() = traceLine(std::move(line), "0", "attached"); }

} // namespace zelm
