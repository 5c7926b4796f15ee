/* SPDX-License-Identifier: MIT */
// Puts an Emulator (or a replay of a trace) on a pseudo-terminal: whatever
// opens the slave side talks to the register as over a serial cable. The
// server owns the master side and answers from its own thread.
#pragma once

#include "emulator.h"
#include "line_holders.h"
#include "line_link.h"
#include "pacing.h"
#include "responder.h"
#include "trace_file.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace emu {

class PtyServer {
public:
    // Opens the pseudo-terminal and starts answering; throws
    // std::system_error when no pseudo-terminal can be had. Paced, a
    // request counts as arrived only once the line could have carried it,
    // and the answer goes out byte by byte at the line's speed. With a
    // `trace`, every request and every piece of an answer is noted in it.
    explicit PtyServer(Responder &responder, Pacing pacing = Pacing::Off, TraceWriter *trace = nullptr);
    ~PtyServer();

    PtyServer(const PtyServer &) = delete;
    PtyServer &operator=(const PtyServer &) = delete;

    // The slave's path, e.g. /dev/pts/3: what a driver opens.
    const std::string &slavePath() const { return slavePath_; }

    // Places a symlink to the slave at `path`, for as long as the server
    // runs; throws std::runtime_error when the path is not free for it
    // (see LineLink).
    const LineLink &linkAt(const std::string &path);

    // How long a request may pause before the bytes so far count as a
    // whole (damaged) frame.
    static constexpr std::chrono::milliseconds kRequestGap{5};

private:
    void serve();
    // What a serial port does at its last close: forget the exclusive
    // flag. The settings stay, as a port keeps them for its next opener.
    void releaseIfAbandoned();
    // `lineFree`: when the request had all arrived, and the answer could
    // begin.
    bool sendReply(const Reply &reply, std::chrono::steady_clock::time_point lineFree);
    bool writePaced(const Bytes &bytes, std::chrono::steady_clock::time_point start);
    bool writeAll(const Bytes &bytes);
    // Sleep for a span, or until a time, unless asked to stop; false when
    // asked to stop.
    bool pause(std::chrono::milliseconds span);
    bool sleepUntil(std::chrono::steady_clock::time_point when);

    Responder &responder_;
    Pacing pacing_;
    TraceWriter *trace_;
    int master_ = -1;
    int slaveHold_ = -1; // keeps the line up while no driver has it open
    std::optional<LineHolders> holders_;
    int wake_[2] = {-1, -1};
    std::string slavePath_;
    std::optional<LineLink> link_;
    std::thread thread_;
};

} // namespace emu
