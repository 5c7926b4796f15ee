// SPDX-License-Identifier: MIT
// The emulator's trace reader fed arbitrary files, as a replay is fed
// whatever a user sends in. It must either read a recording or refuse with
// a runtime_error; a recording holds no empty request or answer piece, none
// longer than a frame, no pause that is negative or past the bound, and
// played back in order every request gets exactly its recorded answer.
#include "replay.h"
#include "trace_file.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    emu::Recording recording;
    try {
        recording = emu::readTrace(in);
    } catch (const std::runtime_error &) {
        return 0;
    }
    for (const emu::RecordedExchange &exchange : recording) {
        require(!exchange.request.empty() && exchange.request.size() <= emu::kLongestFrame && exchange.line > 0);
        for (const emu::Chunk &chunk : exchange.answer) {
            require(!chunk.bytes.empty() && chunk.bytes.size() <= emu::kLongestFrame);
            require(chunk.pauseBefore.count() >= 0 && chunk.pauseBefore <= emu::kLongestReplayPause);
        }
    }
    emu::Replayer replayer(recording);
    for (const emu::RecordedExchange &exchange : recording) {
        const emu::Reply reply = replayer.respond(exchange.request);
        require(reply.size() == exchange.answer.size());
        for (std::size_t i = 0; i < reply.size(); ++i) require(reply[i].bytes == exchange.answer[i].bytes);
    }
    require(replayer.complete());
    return 0;
}
