#include "register_core.h"

namespace emu {

struct RegisterCore::Command {
    std::uint8_t code;
    Bytes (RegisterCore::*handler)(const Bytes &data);
    // Whether the answer becomes the one that command 0x05 repeats.
    bool remembered;
};

// What the register understands. Each handler gets the request's data
// (without command byte and CRC) and returns the sealed answer.
const RegisterCore::Command RegisterCore::kCommands[] = {
    {0x05, &RegisterCore::repeatLastAnswer, false},
    {0x3F, &RegisterCore::statusQuery, true},
};

Bytes answerFrame(std::uint8_t status, const Bytes &data) {
    Bytes frame;
    frame.reserve(data.size() + 3);
    frame.push_back(status);
    for (std::uint8_t byte : data) frame.push_back(byte);
    sealFrame(frame);
    return frame;
}

Bytes RegisterCore::handle(const Bytes &request) {
    // A request it cannot trust is not carried out, and leaves the answer
    // that 0x05 repeats as it was.
    if (!frameIsSound(request)) return answerFrame(reply::DamagedRequest);
    const Bytes data(request.begin() + 1, request.end() - 2);
    for (const Command &command : kCommands) {
        if (command.code != request[0]) continue;
        Bytes answer = (this->*command.handler)(data);
        if (command.remembered) lastAnswer_ = answer;
        return answer;
    }
    Bytes answer = answerFrame(reply::UnknownCommand);
    lastAnswer_ = answer;
    return answer;
}

void RegisterCore::setBusy(int polls, std::uint8_t command) {
    busyPolls_ = polls;
    busyCommand_ = command;
}

// 0x3F: status, the command still running, the printer state, the flags.
Bytes RegisterCore::statusQuery(const Bytes &) {
    std::uint8_t running = 0;
    if (busyPolls_ > 0) {
        --busyPolls_;
        running = busyCommand_;
    }
    return answerFrame(reply::Ok, {running, printerState_, static_cast<std::uint8_t>(statusFlags_ & 0xFF),
                                   static_cast<std::uint8_t>(statusFlags_ >> 8)});
}

// 0x05: the last answer once more, byte for byte; refused when there is none.
Bytes RegisterCore::repeatLastAnswer(const Bytes &) {
    return lastAnswer_ ? *lastAnswer_ : answerFrame(reply::ForbiddenCommand);
}

} // namespace emu
