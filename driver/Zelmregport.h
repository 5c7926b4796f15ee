/* SPDX-License-Identifier: MIT */
// The driver's one serial port. Nothing else in the driver touches the
// line: the exchange and the connection functions go through these few
// operations, and the operations go through a Line, so that the exchange
// can run over the real serial port or over a line held in memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace zelm {

// The line's time-outs, the same on every platform.
inline constexpr std::chrono::milliseconds kAnswerSilence{16};  // end of an answer
inline constexpr std::chrono::milliseconds kReadTimeout{4000};  // whole read
inline constexpr std::chrono::milliseconds kWriteTimeout{2000}; // whole write

// What the port needs of a line. Time-outs are the line's business: a
// read waits up to 4000 ms for the first byte and ends 16 ms after the
// last one, a write hands over every byte within 2000 ms.
class Line {
public:
    virtual ~Line() = default;
    // Drops every byte received and not yet read.
    virtual void purgeInput() = 0;
    // True when all `count` bytes were handed to the line.
    virtual bool write(const std::uint8_t *data, std::uint32_t count) = 0;
    // On entry `count` is the most to read. True when at least one byte
    // arrived, with `count` set to how many; false (count unchanged) when
    // nothing came or the line failed.
    virtual bool read(std::uint8_t *buffer, std::uint32_t &count) = 0;
};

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

// Makes `line` the open port (replacing any), as openPort would with a
// device; used to run the exchange over a line that is not a device.
void attachLine(std::unique_ptr<Line> line);

} // namespace zelm
