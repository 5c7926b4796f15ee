// SPDX-License-Identifier: MIT
// What the fiscal memory holds about the register's registrations: up to
// five registration records, each with up to twenty activations of the
// electronic journal. Every record ends in its own CRC; a scan stops at the
// first record that fails it, and the last sound one is the current one.
#include "Zelmregdll.h"
#include "Zelmregdll_helpers.h"
#include "api_boundary.h"
#include "frame.h"
#include "registration_records.h"

#include <ZELMEGH.H>

using namespace zelm;

namespace {

constexpr std::uint16_t kActivationsOffset = 0x20;
constexpr std::uint16_t kActivationStride = 8;
constexpr std::uint8_t kActivationSize = 16;
constexpr int kMaxActivations = 20;

constexpr std::size_t kNumberWidth = 12; // registration and taxpayer numbers
constexpr std::size_t kJournalNumberWidth = 10;

std::uint16_t le16(const std::uint8_t *bytes) { return static_cast<std::uint16_t>(littleEndian(bytes, 2)); }

} // namespace

StatusCode ZELM_CALL ZELM_getRegData(unsigned int *RegNumLastBlank, DateTimeRecord *RegDate, char *RegNo, char *INN,
                                     unsigned char *cntEklzActiv, char *EklzNum, unsigned int *EklzNumLastBlank,
                                     DateTimeRecord *EklzDate) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(RegNumLastBlank, RegDate, RegNo, INN, cntEklzActiv, EklzNum, EklzNumLastBlank,
                                       EklzDate))
            return s;
        if (Status s = requireConnection()) return s;
        *RegNumLastBlank = *EklzNumLastBlank = 0;
        for (DateTimeRecord *date : {RegDate, EklzDate}) date->day = date->month = date->year = 0;
        RegNo[0] = INN[0] = EklzNum[0] = '\0';
        *cntEklzActiv = 0;

        int registrations = 0;
        if (Status s = scanRegistrations(registrations, [&](const std::uint8_t *record) {
                *RegNumLastBlank = le16(record + 5);
                unpackDosDate(le16(record + 7), *RegDate);
                copyField(RegNo, record + 9, kNumberWidth);
                copyField(INN, record + 21, kNumberWidth);
            }))
            return s;
        if (registrations == 0) return status::NoData;

        const std::uint16_t block = registrationAddress(registrations - 1);
        int activations = 0;
        for (; activations < kMaxActivations; ++activations) {
            std::uint8_t record[kActivationSize + 1];
            const auto address =
                static_cast<std::uint16_t>(block + kActivationsOffset + kActivationStride * activations);
            if (Status s = readRegisterBlock(address, kActivationSize, record)) return s;
            if (!crcMatches(record, kActivationSize)) break;
            copyField(EklzNum, record, kJournalNumberWidth);
            *EklzNumLastBlank = le16(record + 10);
            unpackDosDate(le16(record + 12), *EklzDate);
        }
        *cntEklzActiv = static_cast<unsigned char>(activations);
        return waitReady();
    });
}

// With all five registrations sound the fifth one's number is reported as
// data, as ZELM_getRegData reports it.
StatusCode ZELM_CALL ZELM_getLastINN(char *INN) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(INN)) return s;
        if (Status s = requireConnection()) return s;
        int registrations = 0;
        if (Status s = scanRegistrations(
                registrations, [&](const std::uint8_t *record) { copyField(INN, record + 21, kNumberWidth); }))
            return s;
        return registrations == 0 ? status::NoData : status::Ok;
    });
}

StatusCode ZELM_CALL ZELM_isFisk(unsigned char *flag) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(flag)) return s;
        if (Status s = requireConnection()) return s;
        *flag = 0;
        std::uint8_t record[kRegistrationSize + 1];
        if (Status s = readRegisterBlock(registrationAddress(0), kRegistrationSize, record)) return s;
        *flag = crcMatches(record, kRegistrationSize) ? 1 : 0;
        return waitReady();
    });
}
