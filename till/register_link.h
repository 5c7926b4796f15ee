/* SPDX-License-Identifier: MIT */
// The till's way to the register: the driver's functions, and for what
// they do not offer (the single commands that finish a receipt's run of
// commands after a lost answer) frames of its own through ZELM_doCommand.
// Reads are asked again while the line fails; a step never is here: that
// is the sale's decision, once it knows what the register took.
#pragma once

#include "outcome.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zelm::till {

// One request of a receipt's run: the command and its data, as a frame
// carries them (without the CRC).
struct Command {
    std::uint8_t code;
    std::vector<std::uint8_t> data;
};

class RegisterLink {
public:
    // How often a read is asked again after a line failure before the
    // register counts as unreachable.
    static constexpr int kReadAttempts = 3;

    // The document status word: 0 none, 1 receipt open, 2 closing.
    // Read with a frame of its own rather than ZELM_getDocStatus, whose
    // wait for the register afterwards would turn a printer that is not
    // ready into a failed read.
    Status documentStatus(unsigned int &word);
    // The open receipt's subtotal, in kopecks, read the same way.
    Status receiptTotal(std::int64_t &kopecks);
    // The register's count of receipts completed (closed, not annulled),
    // read the same way: a receipt that closes makes it one more.
    Status completedReceipts(std::uint16_t &count);
    // The same through the driver's ZELM_getResult, as a caller asks it.
    Status subtotal(std::int64_t &kopecks);
    // Whether the register answers a status poll at all.
    bool answers();

    // Sends one command as its own frame and, when it is taken, waits for
    // the register to finish it. Returns the answer's status.
    Status send(const Command &command);
    // Sends one command and hands back its answer's data (after the status
    // byte, without the CRC); nothing is waited for.
    Status exchange(const Command &command, std::vector<std::uint8_t> &data);

    // Offers `commands` in their order, each until the register gives an
    // answer of its own (taken, or refused as out of its place). A run's
    // commands the register already took, or does not wait for, are
    // refused with no effect, so offering a whole run finishes whatever of
    // it is pending and does nothing else. Returns the first line failure
    // that outlasted its attempts (0 when every command got an answer), and
    // in `refusal` a refusal other than "out of place" (148), which ends
    // the offer: the commands after it are not sent.
    Status offer(std::span<const Command> commands, Status &refusal);
};

} // namespace zelm::till
