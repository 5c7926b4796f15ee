// SPDX-License-Identifier: MIT
// Status and identity queries: the printer's state, the last answer again,
// the firmware, the serial number and the diagnostic summary.
#include "Zelmregdll.h"
#include "Zelmregdll_helpers.h"
#include "api_boundary.h"
#include "command_bytes.h"
#include "frame.h"
#include "memory_addresses.h"
#include "registration_records.h"

#include <ZELMEGH.H>

#include <cstring>

using namespace zelm;

namespace {

// Twelve bytes are copied out of the serial-number record and a NUL is written after them, so the
// caller's buffer needs thirteen.
constexpr std::uint8_t kSerialNumberLength = 12;
// A first byte of 0xFF in the serial-number record is read as "never written" and reported as
// NoSerialNumber rather than as text.
constexpr std::uint8_t kUnwritten = 0xFF;
// The last-report counter holds 0xFFFF until a report exists; ZELM_testFR reports that value as 0.
constexpr std::uint16_t kNoReportYet = 0xFFFF;

// The print-buffer frame of the printer-state query: the command and 124
// printer status requests (ESC v), sent 16 times, then once more with a
// line feed after them.
constexpr std::uint8_t kPrinterStatusRequest[] = {0x1B, 0x76};
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr int kStatusRequestPairs = 124;
constexpr int kStatusRequestRuns = 16;

// The payload is 124 copies of the two-byte ESC v, 248 bytes, plus the line feed when asked for,
// 249; the frame is sealed before it is returned.
Request printerStatusRequests(bool withLineFeed) {
    Request request(command::kPrinterBytes);
    for (int i = 0; i < kStatusRequestPairs; ++i) request.bytes(kPrinterStatusRequest, sizeof kPrinterStatusRequest);
    if (withLineFeed) request.u8(kLineFeed);
    return std::move(request.seal());
}

// The answers' statuses do not matter, a register's own 250 included; only
// a dead line ends the run, as no later frame would get through.
Status passPrinterStatusRequests() {
    // Built once and resent unchanged on each of the 16 runs; only the last frame, with the line
    // feed, is built again.
    const Request requests = printerStatusRequests(false);
    Answer answer;
    for (int run = 0; run < kStatusRequestRuns; ++run)
        if (Status s = exchange(requests, answer); answer.lineDead()) return s;
    if (Status s = exchange(printerStatusRequests(true), answer); answer.lineDead()) return s;
    return status::Ok;
}

// The firmware's date text "Dec 19 2005" as "19 Dec 2005".
void reorderFirmwareDate(const Answer &answer, char *date) {
    // Source positions within the eleven-character text: "Dec 19 2005" takes 4,5,6 ("19 "), then
    // 0,1,2 ("Dec"), then 3 (" "), then 7 to 10 ("2005"), giving "19 Dec 2005".
    static constexpr int kOrder[11] = {4, 5, 6, 0, 1, 2, 3, 7, 8, 9, 10};
    // The date text starts at answer byte 2, after the version in byte 1; exactly eleven
    // characters are written to `date`.
    for (int i = 0; i < 11; ++i) date[i] = static_cast<char>(answer.u8(2 + kOrder[i]));
}

bool recordIsSound(const std::uint8_t *record, std::uint8_t size) { return crcMatches(record, size); }

// One working-memory counter of the diagnostic record, then a wait whose
// result does not matter.
Status readCounter(std::uint16_t address, std::uint8_t size, int &field) {
    std::uint32_t value = 0;
    if (Status s = readUnsigned(address, size, value)) return s;
    field = static_cast<int>(value);
    // The wait's status is ignored, so a counter that was read counts as success even if the
    // register is slow to become ready.
    waitReady();
    return status::Ok;
}

Status scanDayRecords(DiagnosticRecord &record) {
    using namespace memory;
    // Records are read in order until the first that fails its CRC; the date fields keep the date
    // of the last sound record.
    for (int n = 0; n < kMaxDayRecords; ++n) {
        std::uint8_t day[kDayRecordSize + 1];
        const auto address = static_cast<std::uint16_t>(kDayRecords + n * kDayRecordStride);
        if (Status s = readRegisterBlock(address, kDayRecordSize, day)) return s;
        if (!recordIsSound(day, kDayRecordSize)) {
            // The count is one less than the number of sound records: if record 2 fails, records 0
            // and 1 were sound and numDayResults is 1; if record 0 fails it is -1 and the date
            // fields are left as they were.
            record.numDayResults = n - 1;
            waitReady();
            return status::Ok;
        }
        DateTimeRecord date{};
        unpackDosDate(static_cast<std::uint16_t>(littleEndian(day + 3, 2)), date);
        record.day = date.day;
        record.month = date.month;
        record.year = date.year;
    }
    // With every record sound the same rule gives kMaxDayRecords - 1.
    record.numDayResults = memory::kMaxDayRecords - 1;
    waitReady();
    return status::Ok;
}

Status countRegistrations(DiagnosticRecord &record) {
    int sound = 0;
    // The callback does nothing; the scan is run only for its count of sound registrations.
    if (Status s = scanRegistrations(sound, [](const std::uint8_t *) {})) return s;
    record.numReg = sound;
    waitReady();
    return status::Ok;
}

// The pointer to member lets one loop in ZELM_testFR fill each DiagnosticRecord field from its own
// address and width.
struct CounterField {
    std::uint16_t address;
    std::uint8_t size;
    int DiagnosticRecord::*field;
};

// Read in this order; a failing read stops ZELM_testFR, with the fields before it already filled.
constexpr CounterField kCounters[] = {
    {memory::kTotalDocuments, 4, &DiagnosticRecord::totalNumDoc},
    {memory::kShiftCounter, 2, &DiagnosticRecord::totalNumSmen},
    {memory::kBlocking, 2, &DiagnosticRecord::blocking},
    {memory::kReceiptNumber, 2, &DiagnosticRecord::ncheck},
    {memory::kCompletedDocuments, 2, &DiagnosticRecord::ncdz},
    {memory::kUncompletedDocuments, 2, &DiagnosticRecord::ncdn},
    {memory::kAnnulledDocuments, 2, &DiagnosticRecord::ncda},
    {memory::kSlipDocuments, 2, &DiagnosticRecord::ncdzpd},
    {memory::kMeterReading, 2, &DiagnosticRecord::nsn},
};

} // namespace

StatusCode ZELM_CALL ZELM_getPrnStatus(unsigned char *cmd, unsigned char *prn, unsigned int *flags) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(cmd, prn, flags)) return s;
        if (Status s = requireConnection()) return s;
        // The status poll runs only after all seventeen request frames have passed without a dead
        // line.
        if (Status s = passPrinterStatusRequests()) return s;
        return pollStatusInto(*cmd, *prn, *flags);
    });
}

StatusCode ZELM_CALL ZELM_requestLastAnswer(unsigned char *count, unsigned char *data) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(count, data)) return s;
        // Cleared before the connection check, so data[0] is 0 on every early failure.
        data[0] = 0;
        if (Status s = requireConnection()) return s;
        Answer answer;
        const Status result = exchange(Request::bare(command::kRepeatLastAnswer), answer);
        if (answer.lineDead()) return result;
        // An answer of two bytes or fewer is refused as a CRC error; otherwise the count is the
        // length less two.
        if (answer.length() <= 2) return status::AnswerCrcError;
        *count = static_cast<unsigned char>(answer.length() - 2);
        // A non-Ok answer that still arrived sets the count but copies no data, and its status is
        // returned.
        if (result == status::Ok) answer.copy(0, data, *count);
        return result;
    });
}

StatusCode ZELM_CALL ZELM_getROMVersion(unsigned char *version, char *date) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(version, date)) return s;
        *version = 0;
        date[0] = 0;
        if (Status s = requireConnection()) return s;
        Answer answer;
        if (Status s = exchange(Request::bare(command::kFirmware), answer)) return s;
        *version = answer.u8(1);
        reorderFirmwareDate(answer, date);
        return waitReady();
    });
}

StatusCode ZELM_CALL ZELM_getSerialNo(char *serial) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(serial)) return s;
        serial[0] = 0;
        if (Status s = requireConnection()) return s;
        std::uint8_t record[memory::kSerialNumberRecord + 1];
        if (Status s = readRegisterBlock(memory::kSerialNumber, memory::kSerialNumberRecord, record)) return s;
        // The record is read before this check, so a failing read is reported ahead of a missing
        // serial number.
        if (record[0] == kUnwritten) return status::NoSerialNumber;
        std::memcpy(serial, record, kSerialNumberLength);
        serial[kSerialNumberLength] = '\0';
        return waitReady();
    });
}

StatusCode ZELM_CALL ZELM_testFR(DiagnosticRecord *record) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(record)) return s;
        if (Status s = requireConnection()) return s;
        // Counters, then day records, then registrations, then the last report number; any failure
        // returns at once with the earlier fields already written.
        for (const CounterField &counter : kCounters)
            if (Status s = readCounter(counter.address, counter.size, record->*counter.field)) return s;
        if (Status s = scanDayRecords(*record)) return s;
        if (Status s = countRegistrations(*record)) return s;
        std::uint16_t lastReport = 0;
        if (Status s = readU16(memory::kLastReport, lastReport)) return s;
        record->numLastReport = lastReport == kNoReportYet ? 0 : lastReport;
        return waitReady();
    });
}
