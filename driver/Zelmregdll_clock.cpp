// SPDX-License-Identifier: MIT
// The register's clock, the cash in the drawer and the shift counters.
#include "Zelmregdll.h"
#include "Zelmregdll_helpers.h"
#include "api_boundary.h"
#include "frame.h"

#include <ZELMEGH.H>

#include <cstring>

using namespace zelm;

namespace {

// Working memory.
constexpr std::uint16_t kCashAddress = 0x109C;
constexpr std::uint16_t kReceiptNumberAddress = 0x1030; // non-zero while a shift is open
constexpr std::uint16_t kShiftStartAddress = 0x101E;
constexpr std::uint16_t kShiftCounterAddress = 0x1004;

// Five plain bytes, day to minute, each sign-extended.
void fillDateTime(const std::uint8_t *bytes, DateTimeRecord &out) {
    auto field = [&](int i) { return static_cast<int>(static_cast<std::int8_t>(bytes[i])); };
    out.day = field(0);
    out.month = field(1);
    out.year = field(2);
    out.hour = field(3);
    out.minute = field(4);
}

Status readShiftOpenWord(unsigned int &isOpen) {
    isOpen = 0;
    std::uint8_t bytes[3];
    if (Status s = readRegisterMemory(kReceiptNumberAddress, 2, bytes)) return s;
    isOpen = bytes[0] | bytes[1] << 8;
    return waitReady();
}

} // namespace

StatusCode ZELM_CALL ZELM_setDateTime(const DateTimeRecord *dateTime) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(dateTime)) return s;
        if (Status s = requireConnection()) return s;
        Request request(0x79);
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
        if (Status s = exchange(Request(0x64).seal(), answer)) return s;
        const Status ready = waitReady();
        std::uint8_t bytes[5];
        answer.copy(1, bytes, 5);
        fillDateTime(bytes, *dateTime);
        return ready;
    });
}

StatusCode ZELM_CALL ZELM_getCash(double *cash) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(cash)) return s;
        *cash = 0.0;
        if (Status s = requireConnection()) return s;
        std::uint8_t bytes[9];
        if (Status s = readRegisterMemory(kCashAddress, 8, bytes)) return s;
        std::memcpy(cash, bytes, 8);
        return waitReady();
    });
}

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
        unsigned int isOpen = 0;
        if (Status s = ZELM_isSmenaOpen(&isOpen)) return s;
        std::uint8_t bytes[6];
        if (Status s = readRegisterMemory(kShiftStartAddress, 5, bytes)) return s;
        fillDateTime(bytes, *dateTime);
        return waitReady();
    });
}

StatusCode ZELM_CALL ZELM_getNumSmen(unsigned int *numSmen) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(numSmen)) return s;
        *numSmen = 0;
        if (Status s = requireConnection()) return s;
        std::uint8_t bytes[3];
        if (Status s = readRegisterMemory(kShiftCounterAddress, 2, bytes)) return s;
        const unsigned int counter = bytes[0] | bytes[1] << 8;
        waitReady();
        unsigned int isOpen = 0;
        if (Status s = ZELM_isSmenaOpen(&isOpen)) return s;
        // The counter holds the open shift's number, or the next one's.
        *numSmen = isOpen ? counter : (counter > 0 ? counter - 1 : 0);
        return waitReady();
    });
}
