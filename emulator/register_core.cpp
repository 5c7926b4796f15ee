// SPDX-License-Identifier: MIT
#include "register_core.h"

#include "code_page.h"
#include "memory_fields.h"
#include "memory_map.h"
#include "request_fields.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace emu {

namespace {

// What a command does to the arming an administrator password check leaves
// behind. The host polls the register between the check and the command
// it was for, so the poll and the repeat pass it on; every other command
// uses it up, whether it needs it or not and whether it succeeds or not.
enum class Arming {
    PassesOn,
    UsesUp,
    Needs, // a protected command: refused with 148 unless armed
};

} // namespace

struct RegisterCore::Command {
    std::uint8_t code;
    // What a person calls it, in reports and test names.
    const char *name;
    Bytes (RegisterCore::*handler)(const Bytes &data);
    // Whether the answer becomes the one that command 0x05 repeats.
    bool remembered;
    // Whether the command may move paper: after one that did, the register
    // stays busy with it for a few status polls. (0xA3 prints in one of
    // its forms only.)
    bool prints;
    Arming arming;
    // Whether a till may send it in the middle of a run, unless runs are
    // strict: to read where the register stands, or to annul the receipt
    // whose run it lost track of.
    bool recovers;
};

// What the register understands. Each handler gets the request's data
// (without command byte and CRC) and returns the sealed answer. A request
// whose data does not have the command's layout is refused with 148, as
// a command the register will not carry out in that form.
// clang-format off: one row a command, in columns
const RegisterCore::Command RegisterCore::kCommands[] = {
    // code  name                         handler                                remembered prints  arming            recovers
    {0x05, "repeat request", &RegisterCore::repeatLastAnswer, false, false, Arming::PassesOn, false},
    {0x20, "text line", &RegisterCore::printText, true, true, Arming::UsesUp, false},
    {0x21, "printer bytes", &RegisterCore::printRaw, true, true, Arming::UsesUp, false},
    {0x24, "receipt percent", &RegisterCore::receiptPercent, true, false, Arming::UsesUp, false},
    {0x25, "goods line step", &RegisterCore::receiptRunStep, true, false, Arming::UsesUp, false},
    {0x2A, "repeat of the goods line", &RegisterCore::repeatLine, true, true, Arming::UsesUp, false},
    {0x30, "write-off", &RegisterCore::writeOff, true, true, Arming::UsesUp, false},
    {0x3F, "status poll", &RegisterCore::statusQuery, true, false, Arming::PassesOn, false},
    {0x41, "annulment", &RegisterCore::annulReceipt, true, true, Arming::UsesUp, true},
    {0x44, "header step", &RegisterCore::receiptRunStep, true, false, Arming::UsesUp, false},
    {0x46, "header step", &RegisterCore::receiptRunStep, true, false, Arming::UsesUp, false},
    {0x47, "taxes", &RegisterCore::receiptTaxes, true, false, Arming::UsesUp, false},
    {0x49, "section", &RegisterCore::receiptSection, true, true, Arming::UsesUp, false},
    {0x4E, "bill number", &RegisterCore::billNumber, true, false, Arming::UsesUp, false},
    {0x52, "journal report", &RegisterCore::journalReport, true, true, Arming::UsesUp, false},
    {0x53, "goods line", &RegisterCore::saleLine, true, true, Arming::UsesUp, false},
    {0x56, "firmware", &RegisterCore::firmwareVersion, true, false, Arming::UsesUp, false},
    {0x57, "header step", &RegisterCore::receiptRunStep, true, false, Arming::UsesUp, false},
    {0x58, "cut", &RegisterCore::cut, true, true, Arming::UsesUp, false},
    {0x61, "authorization password", &RegisterCore::setAuthorizationPassword, true, false, Arming::UsesUp, false},
    {0x62, "brief closing report", &RegisterCore::briefClosingReport, true, true, Arming::Needs, false},
    {0x63, "enterprise name", &RegisterCore::writeEnterpriseName, true, false, Arming::Needs, false},
    {0x64, "clock read", &RegisterCore::readClock, true, false, Arming::UsesUp, false},
    {0x67, "tax entry", &RegisterCore::writeTax, true, false, Arming::Needs, false},
    {0x6B, "receipt opening", &RegisterCore::openReceipt, true, false, Arming::UsesUp, false},
    {0x6F, "operation entry", &RegisterCore::writeOperation, true, false, Arming::Needs, false},
    {0x73, "return line", &RegisterCore::returnLine, true, true, Arming::UsesUp, false},
    {0x74, "receipt opening", &RegisterCore::openReceipt, true, false, Arming::UsesUp, false},
    {0x76, "brief readings", &RegisterCore::briefReadings, true, true, Arming::Needs, false},
    {0x79, "clock set", &RegisterCore::setClock, true, false, Arming::UsesUp, false},
    {0x7A, "closing report", &RegisterCore::closingReport, true, true, Arming::Needs, false},
    {0x7C, "barcode", &RegisterCore::barcode, true, true, Arming::UsesUp, false},
    {0x83, "closing report", &RegisterCore::closingReport, true, true, Arming::Needs, false},
    {0x88, "receipt close", &RegisterCore::closeReceipt, true, true, Arming::UsesUp, false},
    {0x8B, "goods line step", &RegisterCore::receiptRunStep, true, false, Arming::UsesUp, false},
    {0x8E, "payment", &RegisterCore::payment, true, false, Arming::UsesUp, false},
    {0x91, "goods line step", &RegisterCore::receiptRunStep, true, false, Arming::UsesUp, false},
    {0x96, "goods line step", &RegisterCore::receiptRunStep, true, false, Arming::UsesUp, false},
    {0x97, "fiscal memory read", &RegisterCore::readFiscalCommand, true, false, Arming::UsesUp, true},
    {0xA3, "readings or cashier change", &RegisterCore::readingsOrCashierChange, true, true, Arming::Needs, false},
    {0xA8, "subtotal", &RegisterCore::subtotal, true, false, Arming::UsesUp, false},
    {0xAE, "log-in", &RegisterCore::logIn, true, false, Arming::Needs, false},
    {0xAF, "administrator password", &RegisterCore::adminPasswordCommand, true, false, Arming::UsesUp, false},
    {0xE0, "log-in", &RegisterCore::logIn, true, false, Arming::Needs, false},
    {0xE1, "closing step", &RegisterCore::receiptRunStep, true, false, Arming::UsesUp, false},
    {0xE7, "working memory read", &RegisterCore::readWorkingCommand, true, false, Arming::UsesUp, true},
};
// clang-format on

namespace {

// The most a memory read returns: status, data and CRC must fit in a
// 255-byte frame.
constexpr std::size_t kMaxReadCount = 252;

} // namespace

Bytes answerFrame(std::uint8_t status, const Bytes &data) {
    Bytes frame;
    frame.reserve(data.size() + 3);
    frame.push_back(status);
    for (std::uint8_t byte : data) frame.push_back(byte);
    sealFrame(frame);
    return frame;
}

RegisterCore::RegisterCore() : working_(wm::Size, 0x00), fiscal_(fm::Size, 0xFF) {
    writeWorking(wm::LastFiscalReport, {0xFF, 0xFF});
}

std::string_view RegisterCore::commandName(std::uint8_t code) {
    const auto command =
        std::find_if(std::begin(kCommands), std::end(kCommands), [&](const Command &c) { return c.code == code; });
    return command == std::end(kCommands) ? std::string_view{} : command->name;
}

Bytes RegisterCore::handle(const Bytes &request) {
    // A request it cannot trust is not carried out, and leaves the answer
    // that 0x05 repeats as it was. Nor does it use up an administrator
    // check: the host sends the damaged command again, and that is what
    // the check was for.
    if (!frameIsSound(request)) return answerFrame(reply::DamagedRequest);
    const Bytes data(request.begin() + 1, request.end() - 2);
    const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                      [&](const Command &c) { return c.code == request[0]; });
    const bool known = command != std::end(kCommands);
    // A command the register does not know uses up the check as well.
    const bool armed = !(known && command->arming == Arming::PassesOn) && staff_.takeArming();
    if (!known) {
        Bytes answer = answerFrame(reply::UnknownCommand);
        lastAnswer_ = answer;
        return answer;
    }
    const std::uint16_t documentBefore = receipt_.statusWord();
    const std::size_t linesBefore = printer_.lines().size();
    const std::uint64_t jobsBefore = printer_.jobs();

    Bytes answer;
    if (!goesPastRuns(*command) && !receipt_.admits(command->code))
        answer = answerFrame(reply::ForbiddenCommand);
    else if (command->arming == Arming::Needs && !armed)
        answer = answerFrame(reply::ForbiddenCommand);
    else
        answer = (this->*command->handler)(data);

    if (command->remembered) lastAnswer_ = answer;
    if (command->prints && answer[0] == reply::Ok && printer_.jobs() != jobsBefore)
        setBusy(busyAfterPrinting_, command->code);
    if (receipt_.statusWord() != documentBefore) setCounter(wm::DocumentStatus, 2, receipt_.statusWord());
    if (tapeSink_) {
        const std::vector<std::string> &lines = printer_.lines();
        for (std::size_t i = linesBefore; i < lines.size(); ++i) tapeSink_(fromCp866(lines[i]));
    }
    return answer;
}

// Polls and repeats are the host's talk between commands: they never break
// into a run. The commands a till recovers with get past it too, unless
// runs are strict.
bool RegisterCore::goesPastRuns(const Command &command) const {
    return command.arming == Arming::PassesOn || (command.recovers && !strictRuns_);
}

void RegisterCore::setBusy(int polls, std::uint8_t command) {
    busyPolls_ = polls;
    busyCommand_ = command;
}

void RegisterCore::writeWorking(std::uint16_t address, const Bytes &bytes) { working_.write(address, bytes); }

Bytes RegisterCore::readWorking(std::uint16_t address, std::size_t count) const {
    return working_.read(address, count);
}

void RegisterCore::writeFiscal(std::uint16_t wordAddress, const Bytes &bytes) {
    fiscal_.write(2 * std::size_t{wordAddress}, bytes);
}

Bytes RegisterCore::readFiscal(std::uint16_t wordAddress, std::size_t count) const {
    return fiscal_.read(2 * std::size_t{wordAddress}, count);
}

std::vector<std::string> RegisterCore::tape() const {
    std::vector<std::string> lines;
    for (const std::string &line : printer_.lines()) lines.push_back(fromCp866(line));
    return lines;
}

double RegisterCore::cashInDrawer() const { return readDouble(working_, wm::Cash); }

// A drawer holding something that is no amount (NaN, written by hand) is
// taken as empty.
Kopecks RegisterCore::drawerKopecks() const { return toKopecks(cashInDrawer()).value_or(0); }

void RegisterCore::setCashInDrawer(Kopecks amount) { writeDouble(working_, wm::Cash, toUnits(amount)); }

bool RegisterCore::shiftOpen() const { return counter(wm::ReceiptNumber, 2) != 0; }

bool RegisterCore::isFiscal() const { return frameIsSound(readFiscal(fm::registration(0), fm::RegistrationLength)); }

std::uint16_t RegisterCore::statusFlags() const {
    if (fixedStatusFlags_) return *fixedStatusFlags_;
    std::uint16_t flags = 0;
    if (shiftOpen()) flags |= statusFlag::ShiftOpen;
    if (counter(wm::DocumentStatus, 2) != 0) flags |= statusFlag::DocumentOpen;
    if (isFiscal()) flags |= statusFlag::Fiscal;
    if (hasJournal()) flags |= statusFlag::Journal;
    return flags;
}

std::uint32_t RegisterCore::counter(std::uint16_t address, std::size_t bytes) const {
    return readUnsigned(working_, address, bytes);
}

void RegisterCore::setCounter(std::uint16_t address, std::size_t bytes, std::uint32_t value) {
    writeUnsigned(working_, address, bytes, value);
}

void RegisterCore::setFirmware(std::uint8_t version, std::string_view date11) {
    if (date11.size() != firmwareDate_.size())
        throw std::invalid_argument("a firmware date has 11 characters, like \"Dec 19 2005\"");
    firmwareVersion_ = version;
    std::copy(date11.begin(), date11.end(), firmwareDate_.begin());
}

// 0x3F: status, the command still running, the printer state, the flags.
Bytes RegisterCore::statusQuery(const Bytes &) {
    std::uint8_t running = 0;
    if (busyPolls_ > 0) {
        --busyPolls_;
        running = busyCommand_;
    }
    const std::uint16_t flags = statusFlags();
    return answerFrame(reply::Ok, {running, printerState_, static_cast<std::uint8_t>(flags & 0xFF),
                                   static_cast<std::uint8_t>(flags >> 8)});
}

// 0x05: the last answer once more, byte for byte; refused when there is none.
Bytes RegisterCore::repeatLastAnswer(const Bytes &) {
    return lastAnswer_ ? *lastAnswer_ : answerFrame(reply::ForbiddenCommand);
}

// 0x56: the firmware's version byte and build date.
Bytes RegisterCore::firmwareVersion(const Bytes &) {
    Bytes data{firmwareVersion_};
    data.insert(data.end(), firmwareDate_.begin(), firmwareDate_.end());
    return answerFrame(reply::Ok, data);
}

// 0x64: day, month, year, hour, minute as plain binary bytes.
Bytes RegisterCore::readClock(const Bytes &) {
    const RegisterTime t = clock_.now();
    return answerFrame(reply::Ok, {static_cast<std::uint8_t>(t.day), static_cast<std::uint8_t>(t.month),
                                   static_cast<std::uint8_t>(t.year), static_cast<std::uint8_t>(t.hour),
                                   static_cast<std::uint8_t>(t.minute)});
}

// 0x79: day, month, year, hour, minute, laid out as 0x64 answers them.
Bytes RegisterCore::setClock(const Bytes &data) {
    if (data.size() != 5) return answerFrame(reply::ForbiddenCommand);
    return answerFrame(clock_.set(timeField(data, 0)) ? reply::Ok : reply::WrongDateTime);
}

// 0x97: fiscal memory, addressed in words.
Bytes RegisterCore::readFiscalCommand(const Bytes &data) { return answerMemoryRead(data, fiscal_, 2); }

// 0xE7: working memory, addressed in bytes.
Bytes RegisterCore::readWorkingCommand(const Bytes &data) { return answerMemoryRead(data, working_, 1); }

// Both reads take a count and an address, low byte first. A count of 0,
// or one whose answer would not fit a frame, is an error in the
// command's parameters (161); the address itself cannot be wrong, as it
// wraps around the memory.
Bytes RegisterCore::answerMemoryRead(const Bytes &data, const Memory &memory, std::size_t bytesPerAddress) {
    if (data.size() != 3) return answerFrame(reply::ForbiddenCommand);
    const std::size_t count = data[0];
    if (count == 0 || count > kMaxReadCount) return answerFrame(reply::AddressError);
    const std::size_t address = data[1] | std::size_t{data[2]} << 8;
    return answerFrame(reply::Ok, memory.read(address * bytesPerAddress, count));
}

} // namespace emu
