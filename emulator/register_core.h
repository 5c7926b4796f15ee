// The register itself, without a line: a request frame in, an answer frame
// out, the register's state inside. Tests drive it directly; the
// pseudo-terminal server puts it on a line.
#pragma once

#include "frame_check.h"

#include <cstdint>
#include <optional>

namespace emu {

// Status bytes the register answers with.
namespace reply {
inline constexpr std::uint8_t Ok = 0x00;
inline constexpr std::uint8_t DamagedRequest = 0x80;   // 128
inline constexpr std::uint8_t ForbiddenCommand = 0x94; // 148
inline constexpr std::uint8_t UnknownCommand = 0xF9;   // 249
} // namespace reply

class RegisterCore {
public:
    // The answer frame to one request frame, CRC included.
    Bytes handle(const Bytes &request);

    // The next `polls` status answers report `command` as still running.
    void setBusy(int polls, std::uint8_t command);
    // The printer state every status answer reports (0: ready).
    void setPrinterState(std::uint8_t state) { printerState_ = state; }
    void setStatusFlags(std::uint16_t flags) { statusFlags_ = flags; }

private:
    struct Command;
    static const Command kCommands[];

    Bytes statusQuery(const Bytes &data);
    Bytes repeatLastAnswer(const Bytes &data);

    int busyPolls_ = 0;
    std::uint8_t busyCommand_ = 0;
    std::uint8_t printerState_ = 0;
    std::uint16_t statusFlags_ = 0;
    std::optional<Bytes> lastAnswer_;
};

// A sealed answer: the status byte, the data, the CRC.
Bytes answerFrame(std::uint8_t status, const Bytes &data = {});

} // namespace emu
