/* SPDX-License-Identifier: MIT */
// The register's commands of a receipt as single frames, for finishing what
// a lost answer left half done: the runs the register takes as one (the
// header's, a goods line's tail, a paid receipt's end) and the closing
// sequence.
#pragma once

#include "register_link.h"
#include "sale_record.h"

#include <string>
#include <vector>

namespace zelm::till {

// 0x57, 0x46, 0x44, then the section (0x49) with its code and its name in
// code page 866.
std::vector<Command> headerRun(const std::string &section866, std::uint8_t sectionCode);
// 0x96, 0x8B, 0x91, and 0x25 when the line has a percent.
std::vector<Command> lineTail(bool withPercent);
// 0xE1, 0x88: what follows a payment the register took.
std::vector<Command> paidRun();
// The whole closing: the receipt-wide percent (0x24), the taxes (0x47) and
// the bill number (0x4E) when given, the payments (0x8E), then 0xE1, 0x88.
std::vector<Command> closingSequence(const Payment &payment, const std::string &billNumber866);

} // namespace zelm::till
