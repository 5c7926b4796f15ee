// SPDX-License-Identifier: MIT
// The register's tables: operations, taxes and the enterprise name. Writes
// go through command frames behind the administrator password; reads take
// the entries straight from working memory and check each entry's CRC.
#include "Zelmregdll.h"
#include "Zelmregdll_helpers.h"
#include "api_boundary.h"
#include "command_bytes.h"
#include "frame.h"
#include "memory_addresses.h"

#include <ZELMEGH.H>

#include <cstring>

using namespace zelm;

namespace {

using namespace memory;

// Operations: number 0 is the cash put into the drawer (type 0) and only it
// has type 0.
constexpr std::uint8_t kLastOperationType = 4;
// Type 0 belongs to operation 0 alone; operationPairs enforces both directions.
constexpr std::uint8_t kCashPutType = 0;
// In a table entry the name fills the first 19 bytes and the type is the byte right after it.
constexpr std::size_t kOperationNameWidth = 19;
// Written into operType before the read, so any failure leaves this value with an empty name.
constexpr std::uint8_t kNoOperationType = 0xFF;

// Taxes: any rate but 255.
constexpr std::uint8_t kBadTaxRate = 255;
// In a tax entry the rate is byte 0 and the name fills the 18 bytes after it.
constexpr std::size_t kTaxNameWidth = 18;

constexpr std::size_t kLineWidth = kEnterpriseLineWidth;

bool operationPairs(std::uint8_t number, std::uint8_t type) {
    // For example (0,0) and (3,2) pass, while (3,0) and (0,2) are refused, as is any number above
    // kLastOperation or type above 4.
    return number <= kLastOperation && type <= kLastOperationType && (number == 0) == (type == kCashPutType);
}

// The length is bounded by the 31-byte field, so a line with no NUL counts as 31 characters and
// then fails the width check.
std::string_view lineOf(const char (&field)[31]) { return {field, strnlen(field, sizeof field)}; }

} // namespace

StatusCode ZELM_CALL ZELM_setOperation(const char *SOpass, unsigned char opNumber, unsigned char operType,
                                       const char *operName) {
    return atBoundary([&]() -> Status {
        const auto password = textOf(SOpass), name = textOf(operName);
        // Here the connection is checked first, unlike ZELM_setTax, which validates its arguments
        // before it.
        if (Status s = requireConnection()) return s;
        if (!operationPairs(opNumber, operType)) return status::BadParameter;
        if (Status s = requireTexts({name, password})) return s;
        if (Status s = requireFits({{name, kOperationNameWidth}, {password, kPasswordWidth}})) return s;
        // The administrator password is sent in its own exchange, before the operation frame, and
        // a refusal ends the call.
        if (Status s = presentAdminPassword(password)) return s;
        return sendThenWait(
            Request(command::kSetOperation).u8(opNumber).text(name, kOperationNameWidth).u8(operType).seal());
    });
}

StatusCode ZELM_CALL ZELM_getOperation(unsigned char opNumber, unsigned char *operType, char *operName) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(operType, operName)) return s;
        *operType = kNoOperationType;
        operName[0] = '\0';
        if (Status s = requireConnection()) return s;
        if (opNumber > kLastOperation) return status::BadParameter;
        std::uint8_t entry[kOperationEntry + 1];
        // Entry n lies at kOperationTable + n * kOperationEntry; operation 0 is at the table's
        // start.
        if (Status s = readRegisterMemory(static_cast<std::uint16_t>(kOperationTable + kOperationEntry * opNumber),
                                          kOperationEntry, entry))
            return s;
        // A failed CRC is taken as an undefined operation, and the outputs keep their cleared
        // values.
        if (!crcMatches(entry, kOperationEntry)) return status::NoSuchOperation;
        *operType = entry[kOperationNameWidth];
        copyField(operName, entry, kOperationNameWidth);
        return waitReady();
    });
}

StatusCode ZELM_CALL ZELM_setTax(const char *password, unsigned char taxNumber, unsigned char taxPercent,
                                 const char *taxname) {
    return atBoundary([&]() -> Status {
        const auto admin = textOf(password), name = textOf(taxname);
        if (Status s = requireTexts({admin, name})) return s;
        if (Status s = requireFits({{admin, kPasswordWidth}, {name, kTaxNameWidth}})) return s;
        // Tax numbers run from 1 to kLastTax; rate 255 is the only rate refused.
        if (taxNumber < 1 || taxNumber > kLastTax || taxPercent == kBadTaxRate) return status::BadParameter;
        if (Status s = requireConnection()) return s;
        if (Status s = presentAdminPassword(admin)) return s;
        return sendThenWait(Request(command::kSetTax).u8(taxNumber).u8(taxPercent).text(name, kTaxNameWidth).seal());
    });
}

StatusCode ZELM_CALL ZELM_getTax(unsigned char taxNumber, unsigned char *taxPercent, char *taxname) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(taxPercent, taxname)) return s;
        // The number is checked before the outputs are cleared, so a bad number leaves them
        // untouched.
        if (taxNumber < 1 || taxNumber > kLastTax) return status::BadParameter;
        *taxPercent = 0;
        taxname[0] = '\0';
        if (Status s = requireConnection()) return s;
        std::uint8_t entry[kTaxEntry + 1];
        // Tax n is read at kTaxTable + kTaxStride * (n - 1), for example tax 1 at kTaxTable
        // itself; kTaxEntry bytes are read, CRC included.
        if (Status s = readRegisterMemory(static_cast<std::uint16_t>(kTaxTable + kTaxStride * (taxNumber - 1)),
                                          kTaxEntry, entry))
            return s;
        if (!crcMatches(entry, kTaxEntry)) return status::NoSuchTax;
        *taxPercent = entry[0];
        copyField(taxname, entry + 1, kTaxNameWidth);
        return waitReady();
    });
}

StatusCode ZELM_CALL ZELM_setFactoryName(const char *password, const char *avtPass, FactoryName name) {
    return atBoundary([&]() -> Status {
        const auto admin = textOf(password), authorization = textOf(avtPass);
        // Each line's length stops at its first NUL, or at 31 if it has none.
        const std::string_view lines[] = {lineOf(name.fName1), lineOf(name.fName2), lineOf(name.fName3),
                                          lineOf(name.fName4)};
        if (Status s = requireTexts({admin, authorization})) return s;
        if (Status s = requireFits({{admin, kPasswordWidth},
                                    {authorization, kPasswordWidth},
                                    {lines[0], kLineWidth},
                                    {lines[1], kLineWidth},
                                    {lines[2], kLineWidth},
                                    {lines[3], kLineWidth}}))
            return s;
        if (Status s = requireConnection()) return s;
        if (Status s = presentAdminPassword(admin)) return s;
        Request request(command::kSetEnterpriseName);
        // The frame carries the four lines, each padded to kLineWidth, then the authorization
        // password padded to kPasswordWidth.
        for (std::string_view line : lines) request.text(line, kLineWidth);
        return sendThenWait(request.text(authorization, kPasswordWidth).seal());
    });
}

StatusCode ZELM_CALL ZELM_getFactoryName(FactoryName *name) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(name)) return s;
        char *fields[] = {name->fName1, name->fName2, name->fName3, name->fName4};
        // All four lines are emptied before the connection check, so any failure returns empty
        // lines.
        for (char *field : fields) field[0] = '\0';
        if (Status s = requireConnection()) return s;
        std::uint8_t block[4 * kLineWidth + 1];
        // All four lines come in one read of 4 * kLineWidth bytes; unlike the other table reads,
        // no CRC is checked.
        if (Status s = readRegisterMemory(kEnterpriseName, 4 * kLineWidth, block)) return s;
        // Each line is copied whole, NULs and all; the 31st byte ends it.
        for (std::size_t k = 0; k < 4; ++k) {
            std::memcpy(fields[k], block + kLineWidth * k, kLineWidth);
            fields[k][kLineWidth] = '\0';
        }
        return waitReady();
    });
}
