// SPDX-License-Identifier: MIT
// Closing and control documents: the shift report in its five modes, the
// write-off of a printed document, and the reports of the electronic
// control journal (command 0x52 and its sub-commands).
#include "Zelmregdll.h"
#include "Zelmregdll_helpers.h"
#include "api_boundary.h"
#include "command_bytes.h"
#include "frame.h"

#include <ZELMEGH.H>

using namespace zelm;

namespace {

// The shift report's modes, by `mode`: the command and its data byte.
struct ShiftReport {
    std::uint8_t command;
    std::uint8_t data;
};
constexpr ShiftReport kShiftReports[] = {
    {command::kClosingReport, 0x01},       // modeBlank
    {command::kReadingsReport, 0x00},      // modeView: the shift stays open
    {command::kClosingReportBrief, 0x01},  // modeBlankBrief
    {command::kReadingsReportBrief, 0x00}, // modeViewBrief
    {command::kClosingReportNull, 0x01},   // modeBlankNULL
};

constexpr std::uint32_t kMaxDocumentNumber = 60000;
// The register refuses to write off a document it never printed with 137.
constexpr Status kNoSuchDocument = 137;

constexpr std::uint32_t kMaxShiftNumber = 3007;
constexpr std::int32_t kMaxJournalDocument = 99999999;

// The journal's requests: command::kJournal, then one of these.
using command::kJournal;
constexpr std::uint8_t kTapeOfShift = 0xA0;
constexpr std::uint8_t kDocumentByNumber = 0xA1;
constexpr std::uint8_t kRangeReport = 0xA2;
constexpr std::uint8_t kShiftTotals = 0xA3;
constexpr std::uint8_t kActivationTotals = 0xA4;
// Report codes of kRangeReport, full form; the brief form is one more.
constexpr std::uint8_t kByDates = 0x04;
constexpr std::uint8_t kByShifts = 0x06;

bool isShiftNumber(std::uint32_t number) { return number >= 1 && number <= kMaxShiftNumber; }
bool isReportKind(std::uint8_t type) { return type <= 1; }
bool isDate(const DateTimeRecord &d) {
    return d.day >= 1 && d.day <= 31 && d.month >= 1 && d.month <= 12 && d.year >= 0 && d.year <= 99;
}

Status journalReportOfShift(std::uint8_t subCommand, std::uint32_t shift) {
    if (!isShiftNumber(shift)) return status::BadParameter;
    if (Status s = requireConnection()) return s;
    return sendThenWait(Request(kJournal).u8(subCommand).bcd(shift, 4).seal());
}

} // namespace

StatusCode ZELM_CALL ZELM_blanking(const char *admpassword, signed char mode) {
    return atBoundary([&]() -> Status {
        const auto admin = textOf(admpassword);
        if (Status s = requireConnection()) return s;
        if (Status s = requireTexts({admin})) return s;
        if (Status s = presentAdminPassword(admin.substr(0, kPasswordWidth))) return s;
        const auto index = static_cast<std::uint8_t>(mode);
        if (index >= std::size(kShiftReports)) return status::BadParameter;
        const ShiftReport &report = kShiftReports[index];
        return sendThenWait(Request(report.command).u8(report.data).seal());
    });
}

StatusCode ZELM_CALL ZELM_actirovanie(unsigned int check) {
    return atBoundary([&]() -> Status {
        if (check < 1 || check > kMaxDocumentNumber) return status::WrongReceiptNumber;
        if (Status s = requireConnection()) return s;
        Answer answer;
        if (Status s = exchange(Request(command::kWriteOff).u16(static_cast<std::uint16_t>(check)).seal(), answer))
            return s == kNoSuchDocument ? status::WrongReceiptNumber : s;
        return waitReady();
    });
}

StatusCode ZELM_CALL ZELM_eRepNumSmen(unsigned char type, unsigned int numStart, unsigned int numFinish) {
    return atBoundary([&]() -> Status {
        if (!isReportKind(type) || !isShiftNumber(numStart) || !isShiftNumber(numFinish)) return status::BadParameter;
        if (Status s = requireConnection()) return s;
        return sendThenWait(Request(kJournal)
                                .u8(kRangeReport)
                                .u8(static_cast<std::uint8_t>(kByShifts + type))
                                .bcd(numStart, 4)
                                .bcd(numFinish, 4)
                                .seal());
    });
}

StatusCode ZELM_CALL ZELM_eRepDateSmen(unsigned char type, DateTimeRecord dateStart, DateTimeRecord dateFinish) {
    return atBoundary([&]() -> Status {
        if (!isReportKind(type) || !isDate(dateStart) || !isDate(dateFinish)) return status::BadParameter;
        if (Status s = requireConnection()) return s;
        return sendThenWait(Request(kJournal)
                                .u8(kRangeReport)
                                .u8(static_cast<std::uint8_t>(kByDates + type))
                                .date(dateStart)
                                .date(dateFinish)
                                .seal());
    });
}

StatusCode ZELM_CALL ZELM_eRepResultSmen(unsigned int num) {
    return atBoundary([&]() -> Status { return journalReportOfShift(kShiftTotals, num); });
}

StatusCode ZELM_CALL ZELM_eRepResultAct(void) {
    return atBoundary([&]() -> Status {
        if (Status s = requireConnection()) return s;
        return sendThenWait(Request(kJournal).u8(kActivationTotals).seal());
    });
}

// A negative number cannot travel in the unsigned packed-decimal field, so
// it is refused like a number too large.
StatusCode ZELM_CALL ZELM_eRepDocKPK(int doc) {
    return atBoundary([&]() -> Status {
        if (doc < 0 || doc > kMaxJournalDocument) return status::BadParameter;
        if (Status s = requireConnection()) return s;
        return sendThenWait(Request(kJournal).u8(kDocumentByNumber).bcd(static_cast<std::uint32_t>(doc), 8).seal());
    });
}

StatusCode ZELM_CALL ZELM_eRepTape(unsigned int num) {
    return atBoundary([&]() -> Status { return journalReportOfShift(kTapeOfShift, num); });
}
