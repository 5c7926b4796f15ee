// SPDX-License-Identifier: MIT
// Status and identity queries: the printer's state, the last answer again,
// the firmware, the serial number and the diagnostic summary.
#include "Zelmregdll.h"
#include "Zelmregdll_helpers.h"
#include "api_boundary.h"
#include "frame.h"
#include "registration_records.h"

#include <ZELMEGH.H>

#include <cstring>

using namespace zelm;

namespace {

// Fiscal memory: where the records that the queries read live.
constexpr std::uint16_t kSerialNumberAddress = 0xBF00;
constexpr std::uint8_t kSerialNumberRecord = 15;
constexpr std::uint8_t kSerialNumberLength = 12;
constexpr std::uint8_t kUnwritten = 0xFF;

constexpr std::uint8_t kDayRecordSize = 32;
constexpr std::uint16_t kDayRecordStride = 16;
// The day records' 16-bit addresses wrap after this many.
constexpr int kMaxDayRecords = 4096;

constexpr std::uint16_t kLastReportAddress = 0x0FFE;

// The print-buffer frame of the printer-state query: the command and 124
// printer status requests (ESC v), then room for a line feed and the CRC.
constexpr int kStatusRequestPairs = 124;
constexpr int kStatusRequestRuns = 16;

Status passPrinterStatusRequests() {
    std::uint8_t frame[252] = {0x21};
    for (int i = 0; i < kStatusRequestPairs; ++i) {
        frame[1 + 2 * i] = 0x1B;
        frame[2 + 2 * i] = 0x76;
    }
    std::uint8_t answer[kMaxFrame];
    std::uint32_t length = 0;
    auto seal = [&](std::uint8_t count) {
        const std::uint16_t crc = crc16(frame, count);
        frame[count] = static_cast<std::uint8_t>(crc >> 8);
        frame[count + 1] = static_cast<std::uint8_t>(crc);
    };
    seal(249);
    for (int run = 0; run < kStatusRequestRuns; ++run)
        if (exchange(frame, 251, answer, length) == status::LinkDead) return status::LinkDead;
    frame[249] = 0x0A;
    seal(250);
    if (exchange(frame, 252, answer, length) == status::LinkDead) return status::LinkDead;
    return status::Ok;
}

// The firmware's date text "Dec 19 2005" as "19 Dec 2005".
void reorderFirmwareDate(const Answer &answer, char *date) {
    static constexpr int kOrder[11] = {4, 5, 6, 0, 1, 2, 3, 7, 8, 9, 10};
    for (int i = 0; i < 11; ++i) date[i] = static_cast<char>(answer.u8(2 + kOrder[i]));
}

bool recordIsSound(const std::uint8_t *record, std::uint8_t size) { return crcMatches(record, size); }

// One working-memory counter of the diagnostic record, then a wait whose
// result does not matter.
Status readCounter(std::uint16_t address, std::uint8_t size, int &field) {
    std::uint8_t bytes[5] = {};
    if (Status s = readRegisterMemory(address, size, bytes)) return s;
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[i];
    field = static_cast<int>(value);
    waitReady();
    return status::Ok;
}

Status scanDayRecords(DiagnosticRecord &record) {
    for (int n = 0; n < kMaxDayRecords; ++n) {
        std::uint8_t day[kDayRecordSize + 1];
        if (Status s = readRegisterBlock(static_cast<std::uint16_t>(n * kDayRecordStride), kDayRecordSize, day))
            return s;
        if (!recordIsSound(day, kDayRecordSize)) {
            record.numDayResults = n - 1;
            waitReady();
            return status::Ok;
        }
        DateTimeRecord date{};
        unpackDosDate(static_cast<std::uint16_t>(day[3] | day[4] << 8), date);
        record.day = date.day;
        record.month = date.month;
        record.year = date.year;
    }
    record.numDayResults = kMaxDayRecords - 1;
    waitReady();
    return status::Ok;
}

Status countRegistrations(DiagnosticRecord &record) {
    int sound = 0;
    if (Status s = scanRegistrations(sound, [](const std::uint8_t *) {})) return s;
    record.numReg = sound;
    waitReady();
    return status::Ok;
}

struct CounterField {
    std::uint16_t address;
    std::uint8_t size;
    int DiagnosticRecord::*field;
};

constexpr CounterField kCounters[] = {
    {0x1000, 4, &DiagnosticRecord::totalNumDoc}, {0x1004, 2, &DiagnosticRecord::totalNumSmen},
    {0x100A, 2, &DiagnosticRecord::blocking},    {0x1030, 2, &DiagnosticRecord::ncheck},
    {0x1032, 2, &DiagnosticRecord::ncdz},        {0x1034, 2, &DiagnosticRecord::ncdn},
    {0x1036, 2, &DiagnosticRecord::ncda},        {0x1038, 2, &DiagnosticRecord::ncdzpd},
    {0x103A, 2, &DiagnosticRecord::nsn},
};

} // namespace

StatusCode ZELM_CALL ZELM_getPrnStatus(unsigned char *cmd, unsigned char *prn, unsigned int *flags) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(cmd, prn, flags)) return s;
        if (Status s = requireConnection()) return s;
        if (Status s = passPrinterStatusRequests()) return s;
        return ZELM_isAlive(cmd, prn, flags);
    });
}

StatusCode ZELM_CALL ZELM_requestLastAnswer(unsigned char *count, unsigned char *data) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(count, data)) return s;
        data[0] = 0;
        if (Status s = requireConnection()) return s;
        Answer answer;
        Status result = exchange(Request(0x05).seal(), answer);
        if (result == status::LinkDead) return result;
        if (answer.length() <= 2) return status::AnswerCrcError;
        *count = static_cast<unsigned char>(answer.length() - 2);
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
        if (Status s = exchange(Request(0x56).seal(), answer)) return s;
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
        std::uint8_t record[kSerialNumberRecord + 1];
        if (Status s = readRegisterBlock(kSerialNumberAddress, kSerialNumberRecord, record)) return s;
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
        for (const CounterField &counter : kCounters)
            if (Status s = readCounter(counter.address, counter.size, record->*counter.field)) return s;
        if (Status s = scanDayRecords(*record)) return s;
        if (Status s = countRegistrations(*record)) return s;
        std::uint8_t lastReport[3];
        if (Status s = readRegisterMemory(kLastReportAddress, 2, lastReport)) return s;
        const int number = lastReport[0] | lastReport[1] << 8;
        record->numLastReport = number == 0xFFFF ? 0 : number;
        return waitReady();
    });
}
