/* SPDX-License-Identifier: MIT */
// The driver's one serial port. Nothing else in the driver touches the
// line: the exchange and the connection functions go through these few
// operations, and the operations go through a Line (line.h).
#pragma once

#include "line.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zelm {

// The device of port number n. On Linux: $ZELM_COM<n> when set and not
// empty, else /dev/ttyS<n-1>. On Windows: \\.\COM<n>, the form that
// reaches COM10 and above too (a bare "COM10" names no device).
std::string devicePathFor(std::uint8_t portNumber);

bool isConnected();
// Opens port n. The caller has checked that n is not 0 and that no port
// is open.
bool openPort(std::uint8_t portNumber);
// Opens the device at `path` as openPort opens a port's device, for a
// caller that names the device itself. The caller has checked that the
// path is not empty and that no port is open.
bool openDevice(const std::string &path);
void closePort();
void purgeInput();
// True when the whole frame went out.
bool writeRequest(const std::uint8_t *frame, std::uint32_t count);
// True when an answer arrived; `count` as for Line::read.
bool readAnswer(std::uint8_t *buffer, std::uint32_t &count);

// In the child of a fork, at the fork: the open port, if any, is the
// parent's. Its line is disowned (Line::disown) at once, and the child
// is not connected from its next call on.
void disownPortInForkChild() noexcept;

// Makes `line` the open port (replacing any), as openPort would with a
// device; used to run the exchange over a line that is not a device.
void attachLine(std::unique_ptr<Line> line);

} // namespace zelm
