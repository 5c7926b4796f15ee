/* SPDX-License-Identifier: MIT */
// The helpers the exported functions share: reads of the register's two
// memories, the status poll and the wait for an idle register built on it,
// and the encodings of the register's frames (its code page, packed
// decimal, packed dates; padded text fields come from frame.h).
#pragma once

#include "frame.h"
#include "status_codes.h"

#include <ZELMEGH.H>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zelm {

// Reads `count` (at most 252) bytes of fiscal memory at `address` with
// command 0x97 into `destination`, which holds count + 1 bytes; the byte
// after them is set to 0. On error destination[0] is 0. Waits for the
// register afterwards and returns that wait's status.
Status readRegisterBlock(std::uint16_t address, std::uint8_t count, std::uint8_t *destination);

// The same for working memory, with command 0xE7; returns 0 after the copy
// without waiting.
Status readRegisterMemory(std::uint16_t address, std::uint8_t count, std::uint8_t *destination);

// Working-memory numbers, little-endian as the register keeps them: the
// unsigned one of `size` bytes (1 to 4), and the 16-bit, 32-bit and double
// ones. On a failed read `value` is left alone and the read's status comes
// back; like readRegisterMemory, no wait afterwards.
Status readUnsigned(std::uint16_t address, std::uint8_t size, std::uint32_t &value);
Status readU16(std::uint16_t address, std::uint16_t &value);
Status readU32(std::uint16_t address, std::uint32_t &value);
Status readF64(std::uint16_t address, double &value);

// A working-memory word handed to a caller: 0 until it is read, then the
// status of the wait after the read.
Status readWordThenWait(std::uint16_t address, unsigned int &value);

// The little-endian number in the first `size` (at most 4) bytes of a
// record.
inline std::uint32_t littleEndian(const std::uint8_t *bytes, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

// The outputs of the status poll.
struct RegisterState {
    std::uint8_t cmd = 0; // command still executing, 0 when idle
    std::uint8_t prn = 0; // printer state, 0 when ready
    std::uint32_t flags = 0;
};

// One status poll; on a nonzero status the state stays all 0.
Status pollStatus(RegisterState &state);
// The same into a caller's outputs, each written whatever the status.
Status pollStatusInto(unsigned char &cmd, unsigned char &prn, unsigned int &flags);

// Polls the register until it has finished its command: 0 once it is idle,
// 132 when its printer stays not ready (state 8, or any non-zero state from
// the 60th poll on), 133 with no paper, 250 when it stops answering, and
// 163 when it is still busy after kWaitReadyLimit.
Status waitReady();

// The longest a single wait lasts: more than the longest document a
// register prints (a control tape runs for minutes), less than for ever.
inline constexpr std::chrono::minutes kWaitReadyLimit{10};
// Lets tests shorten the limit; any other caller leaves it alone.
void setWaitReadyLimit(std::chrono::milliseconds limit);

// Windows-1251 to the register's code page 866, in place, up to the NUL.
void toDeviceCharset(char *text);

// Packed decimal, two digits a byte, most significant pair first; digits
// that do not fit are dropped. Negative values are meant to be refused
// before; they encode their magnitude.
bool toBcd8(std::int32_t value, std::uint8_t *destination);  // 8 digits, 4 bytes
bool toBcd4(std::uint32_t value, std::uint8_t *destination); // 4 digits, 2 bytes
bool toBcd2(std::int32_t value, std::uint8_t *destination);  // 2 digits, 1 byte

// A packed date: day in bits 0-4, month in 5-8, year as stored in 9-15.
void unpackDosDate(std::uint16_t packed, DateTimeRecord &destination);

// Every password travels as 4 bytes, space-padded.
inline constexpr std::uint32_t kPasswordWidth = 4;

// The administrator-password frame. The check form opens every protected
// operation; the change form replaces the password.
Request adminCheckFrame(std::string_view password);
Request adminChangeFrame(std::string_view oldPassword, std::string_view newPassword);

// Sends one frame; on success waits for the register and returns the
// wait's status, else the frame's status.
Status sendThenWait(const Request &request);

// Sends frames one after another, waiting for the register after each. A
// refused frame ends the run with its status and nothing after it is sent;
// the waits between frames do not matter, the one after the last is the
// result.
Status sendInTurn(std::span<const Request> frames);

// Presents the administrator password before a protected operation: the
// check frame, then a wait whose result does not matter. Returns the
// check frame's status.
Status presentAdminPassword(std::string_view password);

} // namespace zelm
