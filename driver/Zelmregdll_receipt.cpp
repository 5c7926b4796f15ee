// SPDX-License-Identifier: MIT
// A sales receipt: its header, goods lines, subtotal, payments and closing,
// or its annulment. The receipt lives in the register; the driver keeps
// nothing of it between calls and learns of a wrong order of calls from the
// register's status.
#include "Zelmregdll.h"
#include "Zelmregdll_helpers.h"
#include "api_boundary.h"
#include "command_bytes.h"
#include "frame.h"
#include "memory_addresses.h"

#include <ZELMEGH.H>

#include <cmath>
#include <cstring>
#include <vector>

using namespace zelm;

namespace {

// isMoney accepts 0 to this value inclusive; negative sums and NaN are refused.
constexpr double kMaxMoney = 99999999.99;
constexpr double kMaxQuantity = 99999.999;
// With -100 to 127, the magnitude fits signedPercent's seven low bits: -100 goes as 0x80 + 100 =
// 0xE4.
constexpr int kMinPercent = -100;
constexpr int kMaxPercent = 127;

// requireFits refuses texts longer than these widths; only the bill number is cut instead.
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
std::uint8_t signedPercent(std::int32_t value) { return static_cast<std::uint8_t>(value >= 0 ? value : 0x80 - value); }

} // namespace

// A nonzero withTovCheck is sent as 1. The five frames go in fixed order: the header, three bare
// steps, then the section. sendInTurn stops at the first refused frame, so a wrong password sends
// nothing after the header.
StatusCode ZELM_CALL ZELM_printChequeHeader(unsigned char driver, const char *password, const char *section,
                                            unsigned char kode, unsigned char withTovCheck) {
    return atBoundary([&]() -> Status {
        const auto cashierPassword = textOf(password), sectionName = textOf(section);
        if (Status s = requireConnection()) return s;
        if (Status s = requireTexts({cashierPassword, sectionName})) return s;
        if (Status s = requireFits({{cashierPassword, kPasswordWidth}, {sectionName, kSectionWidth}})) return s;
        if (driver > 1) return status::BadParameter;
        using command::kReceiptHeaderSteps;
        const Request frames[] = {
            std::move(Request(driver == 0 ? command::kReceiptHeader : command::kReceiptHeaderOtherDriver)
                          .text(cashierPassword, kPasswordWidth)
                          .u8(withTovCheck != 0 ? 1 : 0)
                          .seal()),
            Request::bare(kReceiptHeaderSteps[0]),
            Request::bare(kReceiptHeaderSteps[1]),
            Request::bare(kReceiptHeaderSteps[2]),
            std::move(Request(command::kSection).u8(kode).text(sectionName, kSectionWidth).seal()),
        };
        return sendInTurn(frames);
    });
}

StatusCode ZELM_CALL ZELM_inputChequeBody(unsigned char chequetype, unsigned char opnum, int markup,
                                          const char *waresname, const char *warescode, const char *waresartic,
                                          double cost, double unitnumber) {
    return atBoundary([&]() -> Status {
        const auto name = textOf(waresname), code = textOf(warescode), article = textOf(waresartic);
        // Only the name is required; an empty code or article goes as a padded empty field.
        if (Status s = requireTexts({name})) return s;
        if (Status s = requireFits({{name, kWaresNameWidth}, {code, kWaresCodeWidth}, {article, kWaresArticleWidth}}))
            return s;
        // Parameters are checked before the connection, unlike the header; any chequetype other
        // than 1 makes a sale line.
        if (!isMoney(cost) || !isPercent(markup) || opnum > memory::kLastOperation ||
            !within(unitnumber, 0.0, kMaxQuantity))
            return status::BadParameter;
        if (Status s = requireConnection()) return s;
        // A quantity of 1.5 sets the fractional flag to 1; 2.0 sets it to 0.
        const bool fractional = std::floor(unitnumber) != unitnumber;
        std::vector<Request> frames;
        frames.push_back(std::move(Request(chequetype == 1 ? command::kReturnLine : command::kSaleLine)
                                       .u8(opnum)
                                       .u8(signedPercent(markup))
                                       .u8(fractional ? 1 : 0)
                                       .text(name, kWaresNameWidth)
                                       .text(code, kWaresCodeWidth)
                                       .text(article, kWaresArticleWidth)
                                       .f64(cost)
                                       .f64(unitnumber)
                                       .seal()));
        for (std::uint8_t step : command::kGoodsLineSteps) frames.push_back(Request::bare(step));
        // The extra step is sent only when a markup is given.
        if (markup != 0) frames.push_back(Request::bare(command::kGoodsLinePercentStep));
        return sendInTurn(frames);
    });
}

StatusCode ZELM_CALL ZELM_repeatWare(void) {
    return atBoundary([&]() -> Status {
        if (Status s = requireConnection()) return s;
        return sendThenWait(Request::bare(command::kRepeatGoodsLine));
    });
}

// The subtotal is zeroed first. A refusal by the exchange with kSubtotalWithoutReceipt is reported
// as ReceiptNotOpen. On success the value is read from answer byte 1, and the status is that of
// the following wait.
StatusCode ZELM_CALL ZELM_getResult(double *subtotal) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(subtotal)) return s;
        *subtotal = 0.0;
        if (Status s = requireConnection()) return s;
        Answer answer;
        if (Status s = exchange(Request::bare(command::kSubtotal), answer))
            return s == kSubtotalWithoutReceipt ? status::ReceiptNotOpen : s;
        *subtotal = answer.f64(1);
        return waitReady();
    });
}

StatusCode ZELM_CALL ZELM_closeCheque(int discontPercent, unsigned char taxNum, const char *billnumber, double summCash,
                                      double summCashless, double summCredit, double summContainer) {
    return atBoundary([&]() -> Status {
        const auto bill = textOf(billnumber);
        if (Status s = requireConnection()) return s;
        for (double sum : {summCash, summCashless, summCredit, summContainer})
            if (!isMoney(sum)) return status::BadParameter;
        if (!isPercent(discontPercent)) return status::BadParameter;
        // A document number goes with a cashless or credit payment, and only then.
        const bool needsBill = summCashless != 0.0 || summCredit != 0.0;
        // This refuses both mismatches: 10.00 cashless with no bill number, or a cash-only payment
        // that carries one.
        if (needsBill == bill.empty()) return status::BadParameter;

        std::vector<Request> frames;
        // The optional frames are left out when zero or empty. The rest keep this order: percent,
        // tax, bill number, payment, then the payment steps.
        if (discontPercent != 0)
            frames.push_back(std::move(Request(command::kReceiptPercent).u8(signedPercent(discontPercent)).seal()));
        if (taxNum != 0) frames.push_back(std::move(Request(command::kTaxSet).u8(taxNum).seal()));
        if (!bill.empty())
            frames.push_back(std::move(
                Request(command::kBillNumber).text(bill.substr(0, kBillNumberWidth), kBillNumberWidth).seal()));
        frames.push_back(std::move(
            Request(command::kPayment).f64(summCash).f64(summCashless).f64(summCredit).f64(summContainer).seal()));
        for (std::uint8_t step : command::kPaymentSteps) frames.push_back(Request::bare(step));
        return sendInTurn(frames);
    });
}

StatusCode ZELM_CALL ZELM_cancellation(void) {
    return atBoundary([&]() -> Status {
        if (Status s = requireConnection()) return s;
        return sendThenWait(Request::bare(command::kAnnulReceipt));
    });
}

// The output stays 0 when not connected or when the read fails; otherwise it holds the document
// status word, and the status is that of the wait after the read.
StatusCode ZELM_CALL ZELM_getDocStatus(unsigned int *status) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(status)) return s;
        *status = 0;
        if (Status s = requireConnection()) return s;
        return readWordThenWait(memory::kDocumentStatus, *status);
    });
}
