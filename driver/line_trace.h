/* SPDX-License-Identifier: MIT */
// A trace of the line, for support: off unless asked for. When the
// environment variable ZELM_TRACE names a file at the moment a port opens
// (each ZELM_connect reads it afresh; a change while a port is open counts
// from the next connect), every frame written to the register and every
// answer read from it, with each purge, time-out, retry and result of the
// exchange, is appended to that file until the port closes. Unset or
// empty, nothing at all is written.
//
// The format is line-oriented text, one event per line, so that a trace can
// be read by a person, cut with a text editor and replayed by the emulator
// (zelm-emulator --replay FILE):
//
//   <µs> <event> [<arguments>]
//
// <µs> is a monotonic clock in microseconds (its origin is arbitrary:
// only differences mean something). Bytes are two-digit upper-case hex,
// separated by single spaces. Events, as the driver writes them:
//
//   open <port> <device>     the port opened on the device: <port> is its
//                            number, - for a device opened by its path
//                            (ZELM_connectDevice), 0 with "attached" for a
//                            line attached in memory
//   fail open <port> <device>  the device could not be opened or set up
//                            (status 201)
//   close                    the port closed
//   purge                    unread input dropped, before every request
//   tx <bytes>               a request handed whole to the line
//   fail write <bytes>       a request the line did not take (status 250)
//   rx <bytes>               what one read brought: the bytes that arrived
//                            before 16 ms of silence (or the frame limit)
//   timeout                  a read on which nothing arrived in 4 s
//   retry short|128|repeated-128
//                            the request goes again: the answer was 1 or 2
//                            bytes, a sound answer said 128 (damaged
//                            request), or the register repeated a 128 as
//                            its last answer (it never carried the
//                            request out)
//   repeat crc|short|128     the last answer is asked for again (command
//                            0x05): the answer or the reply to the last
//                            repeat request had a wrong CRC, was 1 or 2
//                            bytes, or said 128
//   result <status>          the exchange's outcome, in decimal
//
// A line that begins with '#' is a comment: the driver starts each session
// with one naming its version and the local date and time. Other writers
// (the emulator's --trace) use the same events and add their own `open`.
//
// Each line is written whole and at once, so a crash or a kill keeps
// everything up to it. The trace holds what the requests carry, passwords
// among them, so its file is made readable by its owner only, and it is
// opened only where that cannot be turned against anyone: never through a
// symbolic link, never on anything but a regular file (a FIFO would stop
// the caller until someone read it), never on another user's file, and
// never left open in the programs the caller starts. A path refused or
// that cannot be opened is said once on standard error and nothing is
// traced; a line that cannot be written (a full disk) is lost. Neither
// ever changes a call's result, and writing never waits.
//
// A file that would grow past ZELM_TRACE_MAX_BYTES (a whole number of
// bytes; 64 MiB unless set) is renamed to "<path>.1", replacing the one
// before, and the trace goes on in a new file, so that a till traced for
// months keeps at most twice the limit on its disk.
#pragma once

#include "Zelmregport.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zelm {

// The environment variable that names the trace file.
inline constexpr const char kTraceVariable[] = "ZELM_TRACE";
// The environment variable that sets the size at which the file rotates,
// and the size when it is unset or not a whole number above 0.
inline constexpr const char kTraceLimitVariable[] = "ZELM_TRACE_MAX_BYTES";
inline constexpr std::uint64_t kDefaultTraceLimit = 64ull * 1024 * 1024;

// The port of a device opened by its path, which has no number. A word of
// its own, so that a trace's open line keeps its three fields and a reader
// never takes the path for the port; and not "emulator", which tells the
// emulator's trace reader that the emulator wrote the trace.
inline constexpr const char kDevicePort[] = "-";

// `line`, just opened as `port` (its number as text, or kDevicePort) on
// `device`, wrapped so that all that passes through it goes into the trace;
// `line` itself when no trace is asked for or its file cannot be opened.
std::unique_ptr<Line> traceLine(std::unique_ptr<Line> line, const std::string &port, const std::string &device);

// Notes in the trace, if one is asked for, that the port could not be
// opened.
void traceFailedOpen(const std::string &port, const std::string &device);

// Notes an event of the exchange on the open port's trace: "retry" with
// "short", "result" with a status. Without a trace it costs one load.
void traceEvent(const char *event, const char *detail);
void traceEvent(const char *event, unsigned value);

} // namespace zelm
