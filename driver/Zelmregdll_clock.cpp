// SPDX-License-Identifier: MIT
// The register's clock, the cash in the drawer and the shift counters.
#include "Zelmregdll.h"
#include "Zelmregdll_helpers.h"
#include "api_boundary.h"
#include "command_bytes.h"
#include "frame.h"
#include "memory_addresses.h"

#include <ZELMEGH.H>

using namespace zelm;

namespace {

// Five plain bytes, day to minute, each sign-extended.
void fillDateTime(const std::uint8_t *bytes, DateTimeRecord &out) {
    // Each byte is read as a signed 8-bit value before widening, so a stored 0xFF comes back as
    // -1, not 255.
    auto field = [&](int i) { return static_cast<int>(static_cast<std::int8_t>(bytes[i])); };
    out.day = field(0);
    out.month = field(1);
    out.year = field(2);
    out.hour = field(3);
    out.minute = field(4);
}

// The shift's receipt number, which is not 0 while a shift is open.
Status readShiftOpenWord(unsigned int &isOpen) { return readWordThenWait(memory::kReceiptNumber, isOpen); }

} // namespace

// The five fields go to the register one byte each, in the order day, month, year, hour, minute.
// The cast keeps only the low 8 bits, so a year of 300 would travel as 44. The result is the
// status of the wait after the frame.
StatusCode ZELM_CALL ZELM_setDateTime(const DateTimeRecord *dateTime) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(dateTime)) return s;
        if (Status s = requireConnection()) return s;
        Request request(command::kSetClock);
        for (int value : {dateTime->day, dateTime->month, dateTime->year, dateTime->hour, dateTime->minute})
            request.u8(static_cast<std::uint8_t>(value));
        return sendThenWait(request.seal());
    });
}

StatusCode ZELM_CALL ZELM_getDateTime(DateTimeRecord *dateTime) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(dateTime)) return s;
        if (Status s = requireConnection()) return s;
        Answer answer;
        if (Status s = exchange(Request::bare(command::kReadClock), answer)) return s;
        // The wait runs only after a successful exchange, and its status is what comes back. The
        // clock bytes are still copied from the answer whatever the wait reports.
        const Status ready = waitReady();
        std::uint8_t bytes[5];
        // The five clock bytes follow the answer's first byte.
        answer.copy(1, bytes, 5);
        fillDateTime(bytes, *dateTime);
        return ready;
    });
}

// The output is zeroed before the connection check, so a caller sees 0.0 when not connected or
// when the read fails, since readF64 leaves the value alone on failure.
StatusCode ZELM_CALL ZELM_getCash(double *cash) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(cash)) return s;
        *cash = 0.0;
        if (Status s = requireConnection()) return s;
        if (Status s = readF64(memory::kCash, *cash)) return s;
        return waitReady();
    });
}

// The output stays unwritten when not connected; after that, readWordThenWait sets it to 0 before
// reading.
StatusCode ZELM_CALL ZELM_isSmenaOpen(unsigned int *isOpen) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(isOpen)) return s;
        if (Status s = requireConnection()) return s;
        return readShiftOpenWord(*isOpen);
    });
}

StatusCode ZELM_CALL ZELM_getStartSmenaDate(DateTimeRecord *dateTime) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(dateTime)) return s;
        *dateTime = DateTimeRecord{};
        if (Status s = requireConnection()) return s;
        unsigned int isOpen = 0;
        // A failed read or wait here ends the call before the start date is read, and the record
        // stays all zero.
        if (Status s = readShiftOpenWord(isOpen)) return s;
        // Six bytes, because readRegisterMemory writes a 0 after the five it copies.
        std::uint8_t bytes[6];
        if (Status s = readRegisterMemory(memory::kShiftStart, 5, bytes)) return s;
        fillDateTime(bytes, *dateTime);
        return waitReady();
    });
}

StatusCode ZELM_CALL ZELM_getNumSmen(unsigned int *numSmen) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(numSmen)) return s;
        *numSmen = 0;
        if (Status s = requireConnection()) return s;
        std::uint16_t counter = 0;
        if (Status s = readU16(memory::kShiftCounter, counter)) return s;
        waitReady();
        unsigned int isOpen = 0;
        // Worked example: a counter of 12 gives 12 while a shift is open and 11 while none is. A
        // counter of 0 with no shift open gives 0 rather than wrapping.
        if (Status s = readShiftOpenWord(isOpen)) return s;
        // The counter holds the open shift's number, or the next one's.
        *numSmen = isOpen ? counter : (counter > 0 ? counter - 1 : 0);
        return waitReady();
    });
}
