// SPDX-License-Identifier: MIT
// Closing and control documents: the shift report in its five modes, the
// write-off of a printed document, and the reports of the electronic
// control journal (command 0x52 and its sub-commands).
#include "Zelmregdll.h"
#include "Zelmregdll_helpers.h"
#include "api_boundary.h"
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
    {0x83, 0x01}, // modeBlank: closing report
    {0xA3, 0x00}, // modeView: readings, the shift stays open
    {0x62, 0x01}, // modeBlankBrief
    {0x76, 0x00}, // modeViewBrief
    {0x7A, 0x01}, // modeBlankNULL
};

constexpr std::uint32_t kMaxDocumentNumber = 60000;
// The register refuses to write off a document it never printed with 137.
constexpr Status kNoSuchDocument = 137;

constexpr std::uint32_t kMaxShiftNumber = 3007;
constexpr std::int32_t kMaxJournalDocument = 99999999;

// The journal's requests.
constexpr std::uint8_t kJournal = 0x52;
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
bool isDate(const DateTimeRecord &d) { return d.day >= 1 && d.day <= 31 && d.month >= 1 && d.month <= 12 && d.year >= 0 && d.year <= 99; }

Request &bcd4(Request &request, std::uint32_t value) {
    std::uint8_t bytes[2];
    toBcd4(value, bytes);
    return request.bytes(bytes, 2);
}

Request &bcd2(Request &request, std::int32_t value) {
    std::uint8_t byte;
    toBcd2(value, &byte);
    return request.u8(byte);
}

Request &date(Request &request, const DateTimeRecord &d) {
    return bcd2(bcd2(bcd2(request, d.year), d.month), d.day);
}

Status journalReportOfShift(std::uint8_t subCommand, std::uint32_t shift) {
    if (!isShiftNumber(shift)) return status::BadParameter;
    if (Status s = requireConnection()) return s;
    Request request(kJournal);
    return sendThenWait(bcd4(request.u8(subCommand), shift).seal());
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
        if (Status s = exchange(Request(0x30).u16(static_cast<std::uint16_t>(check)).seal(), answer))
            return s == kNoSuchDocument ? status::WrongReceiptNumber : s;
        return waitReady();
    });
}

StatusCode ZELM_CALL ZELM_eRepNumSmen(unsigned char type, unsigned int numStart, unsigned int numFinish) {
    return atBoundary([&]() -> Status {
        if (!isReportKind(type) || !isShiftNumber(numStart) || !isShiftNumber(numFinish)) return status::BadParameter;
        if (Status s = requireConnection()) return s;
        Request request(kJournal);
        request.u8(kRangeReport).u8(static_cast<std::uint8_t>(kByShifts + type));
        return sendThenWait(bcd4(bcd4(request, numStart), numFinish).seal());
    });
}

StatusCode ZELM_CALL ZELM_eRepDateSmen(unsigned char type, DateTimeRecord dateStart, DateTimeRecord dateFinish) {
    return atBoundary([&]() -> Status {
        if (!isReportKind(type) || !isDate(dateStart) || !isDate(dateFinish)) return status::BadParameter;
        if (Status s = requireConnection()) return s;
        Request request(kJournal);
        request.u8(kRangeReport).u8(static_cast<std::uint8_t>(kByDates + type));
        return sendThenWait(date(date(request, dateStart), dateFinish).seal());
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
        std::uint8_t bytes[4];
        toBcd8(doc, bytes);
        return sendThenWait(Request(kJournal).u8(kDocumentByNumber).bytes(bytes, 4).seal());
    });
}

StatusCode ZELM_CALL ZELM_eRepTape(unsigned int num) {
    return atBoundary([&]() -> Status { return journalReportOfShift(kTapeOfShift, num); });
}
