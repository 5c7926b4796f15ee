// SPDX-License-Identifier: MIT
// A sales receipt: its header, goods lines, subtotal, payments and closing,
// or its annulment. The receipt lives in the register; the driver keeps
// nothing of it between calls and learns of a wrong order of calls from the
// register's status.
#include "Zelmregdll.h"
#include "Zelmregdll_helpers.h"
#include "api_boundary.h"
#include "frame.h"

#include <ZELMEGH.H>

#include <cmath>
#include <cstring>
#include <vector>

using namespace zelm;

namespace {

constexpr double kMaxMoney = 99999999.99;
constexpr double kMaxQuantity = 99999.999;
constexpr int kMinPercent = -100;
constexpr int kMaxPercent = 127;
constexpr std::uint8_t kLastOperation = 40;

constexpr std::size_t kSectionWidth = 20;
constexpr std::size_t kWaresNameWidth = 30;
constexpr std::size_t kWaresCodeWidth = 10;
constexpr std::size_t kWaresArticleWidth = 20;
constexpr std::size_t kBillNumberWidth = 20;

// The register's answer to a subtotal request while no receipt is open.
constexpr Status kSubtotalWithoutReceipt = status::WrongPassword;

// False for NaN as well as for values out of the range.
bool within(double value, double low, double high) { return value >= low && value <= high; }
bool isMoney(double value) { return within(value, 0.0, kMaxMoney); }
bool isPercent(std::int32_t value) { return value >= kMinPercent && value <= kMaxPercent; }

// A percent as one byte, sign and magnitude: -5 goes as 0x85.
std::uint8_t signedPercent(std::int32_t value) {
    return static_cast<std::uint8_t>(value >= 0 ? value : 0x80 - value);
}

Request bare(std::uint8_t command) { return std::move(Request(command).seal()); }

} // namespace

StatusCode ZELM_CALL ZELM_printChequeHeader(unsigned char driver, const char *password, const char *section,
                                            unsigned char kode, unsigned char withTovCheck) {
    return atBoundary([&]() -> Status {
        const auto cashierPassword = textOf(password), sectionName = textOf(section);
        if (Status s = requireConnection()) return s;
        if (Status s = requireTexts({cashierPassword, sectionName})) return s;
        if (Status s = requireFits({{cashierPassword, kPasswordWidth}, {sectionName, kSectionWidth}})) return s;
        if (driver > 1) return status::BadParameter;
        const Request frames[] = {
            std::move(Request(driver == 0 ? 0x6B : 0x74)
                          .text(cashierPassword, kPasswordWidth)
                          .u8(withTovCheck != 0 ? 1 : 0)
                          .seal()),
            bare(0x57),
            bare(0x46),
            bare(0x44),
            std::move(Request(0x49).u8(kode).text(sectionName, kSectionWidth).seal()),
        };
        return sendInTurn(frames);
    });
}

StatusCode ZELM_CALL ZELM_inputChequeBody(unsigned char chequetype, unsigned char opnum, int markup,
                                          const char *waresname, const char *warescode, const char *waresartic,
                                          double cost, double unitnumber) {
    return atBoundary([&]() -> Status {
        const auto name = textOf(waresname), code = textOf(warescode), article = textOf(waresartic);
        if (Status s = requireTexts({name})) return s;
        if (Status s = requireFits({{name, kWaresNameWidth}, {code, kWaresCodeWidth}, {article, kWaresArticleWidth}}))
            return s;
        if (!isMoney(cost) || !isPercent(markup) || opnum > kLastOperation || !within(unitnumber, 0.0, kMaxQuantity))
            return status::BadParameter;
        if (Status s = requireConnection()) return s;
        const bool fractional = std::floor(unitnumber) != unitnumber;
        std::vector<Request> frames;
        frames.push_back(std::move(Request(chequetype == 1 ? 0x73 : 0x53)
                                     .u8(opnum)
                                     .u8(signedPercent(markup))
                                     .u8(fractional ? 1 : 0)
                                     .text(name, kWaresNameWidth)
                                     .text(code, kWaresCodeWidth)
                                     .text(article, kWaresArticleWidth)
                                     .f64(cost)
                                     .f64(unitnumber)
                                     .seal()));
        for (std::uint8_t command : {0x96, 0x8B, 0x91}) frames.push_back(bare(command));
        if (markup != 0) frames.push_back(bare(0x25));
        return sendInTurn(frames);
    });
}

StatusCode ZELM_CALL ZELM_repeatWare(void) {
    return atBoundary([&]() -> Status {
        if (Status s = requireConnection()) return s;
        return sendThenWait(bare(0x2A));
    });
}

StatusCode ZELM_CALL ZELM_getResult(double *subtotal) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(subtotal)) return s;
        *subtotal = 0.0;
        if (Status s = requireConnection()) return s;
        Answer answer;
        if (Status s = exchange(bare(0xA8), answer)) return s == kSubtotalWithoutReceipt ? status::ReceiptNotOpen : s;
        *subtotal = answer.f64(1);
        return waitReady();
    });
}

StatusCode ZELM_CALL ZELM_closeCheque(int discontPercent, unsigned char taxNum, const char *billnumber,
                                      double summCash, double summCashless, double summCredit, double summContainer) {
    return atBoundary([&]() -> Status {
        const auto bill = textOf(billnumber);
        if (Status s = requireConnection()) return s;
        for (double sum : {summCash, summCashless, summCredit, summContainer})
            if (!isMoney(sum)) return status::BadParameter;
        if (!isPercent(discontPercent)) return status::BadParameter;
        // A document number goes with a cashless or credit payment, and only then.
        const bool needsBill = summCashless != 0.0 || summCredit != 0.0;
        if (needsBill == bill.empty()) return status::BadParameter;

        std::vector<Request> frames;
        if (discontPercent != 0) frames.push_back(std::move(Request(0x24).u8(signedPercent(discontPercent)).seal()));
        if (taxNum != 0) frames.push_back(std::move(Request(0x47).u8(taxNum).seal()));
        if (!bill.empty())
            frames.push_back(std::move(Request(0x4E).text(bill.substr(0, kBillNumberWidth), kBillNumberWidth).seal()));
        frames.push_back(
            std::move(Request(0x8E).f64(summCash).f64(summCashless).f64(summCredit).f64(summContainer).seal()));
        frames.push_back(bare(0xE1));
        frames.push_back(bare(0x88));
        return sendInTurn(frames);
    });
}

StatusCode ZELM_CALL ZELM_cancellation(void) {
    return atBoundary([&]() -> Status {
        if (Status s = requireConnection()) return s;
        return sendThenWait(bare(0x41));
    });
}

StatusCode ZELM_CALL ZELM_getDocStatus(unsigned int *status) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(status)) return s;
        *status = 0;
        if (Status s = requireConnection()) return s;
        std::uint8_t bytes[3];
        if (Status s = readRegisterMemory(0x100C, 2, bytes)) return s;
        *status = bytes[0] | bytes[1] << 8;
        return waitReady();
    });
}
