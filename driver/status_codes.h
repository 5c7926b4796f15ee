/* SPDX-License-Identifier: MIT */
// The status codes the driver itself decides, by name. The register's own
// codes arrive in the status byte of an answer and are passed on as they
// come; all codes share one numbering and one message table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zelm {

using Status = std::uint8_t;

namespace status {
inline constexpr Status Ok = 0;
inline constexpr Status ShortAnswer = 126;     // answer shorter than 3 bytes
inline constexpr Status AnswerCrcError = 127;  // answer damaged, not repaired
inline constexpr Status RequestCrcError = 128; // the register got a damaged request
inline constexpr Status PrinterNotReady = 132;
inline constexpr Status NoPaper = 133;
inline constexpr Status WrongPassword = 135;
inline constexpr Status ForbiddenCommand = 148;
inline constexpr Status RegisterBusy = 163;
inline constexpr Status NotConnected = 201;
inline constexpr Status NoSerialNumber = 203;
inline constexpr Status ReceiptNotOpen = 204;
inline constexpr Status BufferTooSmall = 237;
inline constexpr Status WrongReceiptNumber = 238;
inline constexpr Status NoSuchTax = 239;
inline constexpr Status NoSuchOperation = 241;
inline constexpr Status NoData = 242;
inline constexpr Status BadParameter = 243;
inline constexpr Status BadTextLength = 244;
inline constexpr Status MissingText = 245;
inline constexpr Status UnknownCommand = 249;
inline constexpr Status LinkDead = 250;
inline constexpr Status BadPortNumber = 252;
inline constexpr Status AlreadyConnected = 253;
inline constexpr Status Unknown = 254;
} // namespace status

// One row of the status table: the code, its name (the public header's
// ZELM_STATUS_<name>) and its message as the source spells it (UTF-8).
struct StatusRow {
    Status code;
    std::string_view name;
    std::string_view message;
};

// The table in its documented order; the last row (254) also speaks for
// every code that has no row. The driver and the libraries built beside it
// (the static library zelm_status) share this one table.
std::span<const StatusRow> statusTable();

// The message of a code as the driver hands it out: Windows-1251 bytes.
std::string_view statusMessage(Status code);

// The name of a code, e.g. "LINK_DEAD" for 250; a code without a row gets
// the name of 254, "UNKNOWN_ERROR", as it gets its message.
std::string_view statusName(Status code);

} // namespace zelm
