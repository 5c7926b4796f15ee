/* SPDX-License-Identifier: MIT */
// The register itself, without a line: a request frame in, an answer frame
// out, the register's state inside. Tests drive it directly; the
// pseudo-terminal server puts it on a line.
#pragma once

#include "frame_check.h"
#include "printer.h"
#include "receipt.h"
#include "register_clock.h"
#include "register_memory.h"
#include "shift_totals.h"
#include "staff.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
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
inline constexpr std::uint8_t PaymentShort = 0x83;     // 131: or non-cash money beyond the total
inline constexpr std::uint8_t WrongPassword = 0x87;    // 135
inline constexpr std::uint8_t WrongDateTime = 0x88;    // 136
inline constexpr std::uint8_t NoSuchDocument = 0x89;   // 137
inline constexpr std::uint8_t ForbiddenCommand = 0x94; // 148: also out of order, or not in this form
inline constexpr std::uint8_t AddressError = 0xA1;     // 161
// The same code refuses any parameter out of its range, not only addresses.
inline constexpr std::uint8_t BadParameter = AddressError;
inline constexpr std::uint8_t NotFiscal = 0xA4;      // 164
inline constexpr std::uint8_t NoJournal = 0xA6;      // 166
inline constexpr std::uint8_t UnknownCommand = 0xF9; // 249
} // namespace reply

// Bits of the flags word in the status answer (0x3F); the others are 0.
namespace statusFlag {
inline constexpr std::uint16_t ShiftOpen = 0x0001;    // the shift's receipt count (0x1030) is not 0
inline constexpr std::uint16_t DocumentOpen = 0x0002; // the document status word (0x100C) is not 0
inline constexpr std::uint16_t Fiscal = 0x0004;       // isFiscal()
inline constexpr std::uint16_t Journal = 0x0008;      // hasJournal()
} // namespace statusFlag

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
    // The flags word every status answer reports: the register's state
    // (statusFlag) unless a fixed word was set, which is then reported as
    // it is whatever the state, until cleared.
    std::uint16_t statusFlags() const;
    void setStatusFlags(std::uint16_t flags) { fixedStatusFlags_ = flags; }
    void clearStatusFlags() { fixedStatusFlags_.reset(); }

    // How firmly a receipt's runs of commands (receipt.h) hold the
    // register. By default a till that lost an answer inside a run can
    // still find out where it stands and get out: memory reads (0xE7,
    // 0x97) and the annulment (0x41) are taken at any moment, and the
    // annulment ends an open receipt in any phase, its run with it. Strict,
    // a run takes its next command, polls and repeats and nothing else,
    // and a receipt is annulled only between runs, before it is paid.
    void setStrictRuns(bool strict) { strictRuns_ = strict; }
    bool strictRuns() const { return strictRuns_; }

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

    // Lines the printer has finished, oldest first, in its code page.
    std::vector<std::string> printedLines() const { return printer_.lines(); }
    // The same lines as people read them: UTF-8.
    std::vector<std::string> tape() const;
    // Called with every line, in UTF-8, as it is printed, on the thread that
    // hands the register its requests; an empty function stops the calls.
    void setTapeSink(std::function<void(const std::string &)> sink) { tapeSink_ = std::move(sink); }

    // Whether a receipt has been opened and is not closed or annulled yet.
    bool receiptOpen() const { return receipt_.isOpen(); }
    // The cash the drawer holds (working memory 0x109C), in currency units.
    double cashInDrawer() const;
    // Whether a shift is open: its receipt count (0x1030) is not 0.
    bool shiftOpen() const;
    // What the open shift has taken so far; all 0 once it is closed.
    const ShiftTotals &shiftTotals() const { return shiftTotals_; }
    // Whether the register is fiscal: its first registration record is sound.
    bool isFiscal() const;
    // Whether a control journal was ever activated: any activation record
    // is sound.
    bool hasJournal() const;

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

    // The name of a command the register knows, as reports spell it
    // ("status poll"); empty for any other code.
    static std::string_view commandName(std::uint8_t code);

private:
    struct Command;
    static const Command kCommands[];

    // Whether `command` is taken while a run is under way, whichever
    // command the run waits for.
    bool goesPastRuns(const Command &command) const;

    Bytes statusQuery(const Bytes &data);
    Bytes repeatLastAnswer(const Bytes &data);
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

    // Receipts (receipt_commands.cpp).
    Bytes openReceipt(const Bytes &data);
    Bytes receiptRunStep(const Bytes &data);
    Bytes receiptSection(const Bytes &data);
    Bytes saleLine(const Bytes &data);
    Bytes returnLine(const Bytes &data);
    Bytes goodsLine(const Bytes &data, bool isReturn);
    Bytes repeatLine(const Bytes &data);
    Bytes subtotal(const Bytes &data);
    Bytes receiptPercent(const Bytes &data);
    Bytes receiptTaxes(const Bytes &data);
    Bytes billNumber(const Bytes &data);
    Bytes payment(const Bytes &data);
    Bytes closeReceipt(const Bytes &data);
    Bytes annulReceipt(const Bytes &data);
    void printGoodsLine(const GoodsLine &line);
    void printReceiptEnd();

    // Shift reports and the write-off (report_commands.cpp).
    Bytes closingReport(const Bytes &data);
    Bytes briefClosingReport(const Bytes &data);
    Bytes readingsOrCashierChange(const Bytes &data);
    Bytes briefReadings(const Bytes &data);
    Bytes shiftReport(const Bytes &data, std::uint8_t mark, bool closes, bool brief);
    Bytes writeOff(const Bytes &data);

    // The control journal's reports (journal_commands.cpp).
    Bytes journalReport(const Bytes &data);

    // Printing (print_commands.cpp).
    Bytes printRaw(const Bytes &data);
    Bytes printText(const Bytes &data);
    Bytes cut(const Bytes &data);
    Bytes barcode(const Bytes &data);

    // A line of the register's own, given in code page 866.
    void print(std::string_view line) { printer_.print(line); }
    // A rule across the paper: '-' between a document's parts, '=' at its end.
    void printRule(char fill = '-');
    // Working-memory counters, low byte first.
    std::uint32_t counter(std::uint16_t address, std::size_t bytes) const;
    void setCounter(std::uint16_t address, std::size_t bytes, std::uint32_t value);
    Kopecks drawerKopecks() const;
    void setCashInDrawer(Kopecks amount);

    int busyPolls_ = 0;
    std::uint8_t busyCommand_ = 0;
    int busyAfterPrinting_ = 2;
    std::uint8_t printerState_ = 0;
    std::optional<std::uint16_t> fixedStatusFlags_;
    bool strictRuns_ = false;
    std::optional<Bytes> lastAnswer_;

    Memory working_;
    Memory fiscal_;
    RegisterClock clock_;
    Printer printer_;
    std::function<void(const std::string &)> tapeSink_;
    Staff staff_;
    Receipt receipt_;
    ShiftTotals shiftTotals_;
    std::uint8_t firmwareVersion_ = 1;
    std::array<char, 11> firmwareDate_{'D', 'e', 'c', ' ', '1', '9', ' ', '2', '0', '0', '5'};
};

// A sealed answer: the status byte, the data, the CRC.
Bytes answerFrame(std::uint8_t status, const Bytes &data = {});

} // namespace emu
