// The register itself, without a line: a request frame in, an answer frame
// out, the register's state inside. Tests drive it directly; the
// pseudo-terminal server puts it on a line.
#pragma once

#include "frame_check.h"
#include "printer.h"
#include "register_clock.h"
#include "register_memory.h"
#include "staff.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace emu {

// Status bytes the register answers with.
namespace reply {
inline constexpr std::uint8_t Ok = 0x00;
inline constexpr std::uint8_t DamagedRequest = 0x80;   // 128
inline constexpr std::uint8_t WrongPassword = 0x87;    // 135
inline constexpr std::uint8_t WrongDateTime = 0x88;    // 136
inline constexpr std::uint8_t ForbiddenCommand = 0x94; // 148
inline constexpr std::uint8_t AddressError = 0xA1;     // 161
inline constexpr std::uint8_t UnknownCommand = 0xF9;   // 249
} // namespace reply

class RegisterCore {
public:
    // A new register: working memory all 0x00 but for "no fiscal report
    // yet", fiscal memory never written.
    RegisterCore();

    // The answer frame to one request frame, CRC included.
    Bytes handle(const Bytes &request);

    // The next `polls` status answers report `command` as still running.
    void setBusy(int polls, std::uint8_t command);
    // How many status answers after each printing command report it as
    // still running (2 unless set).
    void setBusyAfterPrinting(int polls) { busyAfterPrinting_ = polls; }
    // The printer state every status answer reports (0: ready).
    void setPrinterState(std::uint8_t state) { printerState_ = state; }
    void setStatusFlags(std::uint16_t flags) { statusFlags_ = flags; }

    Memory &workingMemory() { return working_; }
    const Memory &workingMemory() const { return working_; }
    // Byte offsets: word address A starts at byte 2*A.
    Memory &fiscalMemory() { return fiscal_; }
    const Memory &fiscalMemory() const { return fiscal_; }

    void writeWorking(std::uint16_t address, const Bytes &bytes);
    Bytes readWorking(std::uint16_t address, std::size_t count) const;
    void writeFiscal(std::uint16_t wordAddress, const Bytes &bytes);
    Bytes readFiscal(std::uint16_t wordAddress, std::size_t count) const;

    // What command 0x56 reports; `date11` reads like "Dec 19 2005".
    // Throws std::invalid_argument unless it is 11 characters long.
    void setFirmware(std::uint8_t version, std::string_view date11);

    // Lines the printer has finished, oldest first.
    std::vector<std::string> printedLines() const { return printer_.lines(); }

    // The register's time is the host's local time plus this offset.
    void setClockOffset(std::chrono::seconds offset) { clock_.setOffset(offset); }
    RegisterTime now() const { return clock_.now(); }

    // Passwords, each kPasswordLength bytes; "0000" on a new register.
    std::string adminPassword() const { return staff_.adminPassword(); }
    std::string authorizationPassword() const { return staff_.authorizationPassword(); }
    // The cashier at work, if one has logged in.
    std::optional<Cashier> cashier() const { return staff_.cashier(); }
    // Whether a cashier is working and `password` is that cashier's: what
    // commands done in a cashier's name ask.
    bool isCashierPassword(std::string_view password) const { return staff_.isCashierPassword(password); }
    // Throw std::invalid_argument for fields not of their width.
    void setAdminPassword(std::string_view password) { staff_.setAdminPassword(password); }
    void setCashier(std::optional<Cashier> cashier) { staff_.setCashier(std::move(cashier)); }

private:
    struct Command;
    static const Command kCommands[];

    Bytes statusQuery(const Bytes &data);
    Bytes repeatLastAnswer(const Bytes &data);
    Bytes printRaw(const Bytes &data);
    Bytes firmwareVersion(const Bytes &data);
    Bytes readClock(const Bytes &data);
    Bytes setClock(const Bytes &data);
    Bytes readFiscalCommand(const Bytes &data);
    Bytes readWorkingCommand(const Bytes &data);
    static Bytes answerMemoryRead(const Bytes &data, const Memory &memory, std::size_t bytesPerAddress);

    // Staff (staff_commands.cpp).
    Bytes adminPasswordCommand(const Bytes &data);
    Bytes logIn(const Bytes &data);
    Bytes changeCashier(const Bytes &data);
    Bytes setAuthorizationPassword(const Bytes &data);

    // Tables (table_commands.cpp).
    Bytes writeOperation(const Bytes &data);
    Bytes writeTax(const Bytes &data);
    Bytes writeEnterpriseName(const Bytes &data);

    int busyPolls_ = 0;
    std::uint8_t busyCommand_ = 0;
    int busyAfterPrinting_ = 2;
    std::uint8_t printerState_ = 0;
    std::uint16_t statusFlags_ = 0;
    std::optional<Bytes> lastAnswer_;

    Memory working_;
    Memory fiscal_;
    RegisterClock clock_;
    Printer printer_;
    Staff staff_;
    std::uint8_t firmwareVersion_ = 1;
    std::array<char, 11> firmwareDate_{'D', 'e', 'c', ' ', '1', '9', ' ', '2', '0', '0', '5'};
};

// A sealed answer: the status byte, the data, the CRC.
Bytes answerFrame(std::uint8_t status, const Bytes &data = {});

} // namespace emu
