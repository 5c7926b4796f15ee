// SPDX-License-Identifier: MIT
// The commands of a sales receipt: its opening and header, goods lines, the
// subtotal, the closing commands with the payment, and the annulment. Which
// command may come when is the Receipt's to say (receipt.h); these handlers
// check the data, keep the counters and the drawer, and print.
#include "code_page.h"
#include "memory_fields.h"
#include "memory_map.h"
#include "print_layout.h"
#include "register_core.h"
#include "request_fields.h"

#include <cmath>

namespace emu {
namespace {

constexpr std::size_t kOpeningLength = kPasswordLength + 1;
constexpr std::size_t kSectionNameLength = 20;
constexpr std::size_t kSectionLength = 1 + kSectionNameLength;

// A goods line: operation, percent, fractional-quantity flag, then these.
constexpr std::size_t kGoodsNameOffset = 3;
constexpr std::size_t kGoodsNameLength = 30;
constexpr std::size_t kGoodsCodeOffset = kGoodsNameOffset + kGoodsNameLength;
constexpr std::size_t kGoodsCodeLength = 10;
constexpr std::size_t kArticleOffset = kGoodsCodeOffset + kGoodsCodeLength;
constexpr std::size_t kArticleLength = 20;
constexpr std::size_t kPriceOffset = kArticleOffset + kArticleLength;
constexpr std::size_t kQuantityOffset = kPriceOffset + 8;
constexpr std::size_t kGoodsLength = kQuantityOffset + 8;
static_assert(kGoodsLength == 79);

// No scale weighs or counts this much; beyond it a quantity is a mistake.
constexpr double kMaxQuantity = 1e9;

constexpr std::size_t kBillNumberLength = 20;
constexpr std::size_t kPaymentCount = std::tuple_size_v<Payments>;
constexpr std::size_t kPaymentsLength = 8 * kPaymentCount;

// A discount beyond the whole price would pay the buyer for a sale.
constexpr int kMaxDiscount = 100;

Bytes ok(const Bytes &data = {}) { return answerFrame(reply::Ok, data); }
Bytes refused(std::uint8_t status) { return answerFrame(status); }

// The percent of a line or of a whole receipt; nullopt for minus zero and
// for discounts beyond the price.
std::optional<int> percentField(std::uint8_t byte) {
    const std::optional<int> percent = signedPercentField(byte);
    if (!percent || *percent < -kMaxDiscount) return std::nullopt;
    return percent;
}

std::string percentLabel(int percent) { return cp866(percent > 0 ? "НАДБАВКА " : "СКИДКА ") + percentText(percent); }

const char *const kPaymentLabels[kPaymentCount] = {"НАЛИЧНЫМИ", "БЕЗНАЛИЧНЫМИ", "КРЕДИТОМ", "ТАРОЙ"};

} // namespace

// 0x6B and 0x74: the cashier's password and the goods-slip flag open a
// receipt. The register has the opening under two codes; nothing this model
// keeps tells them apart, so both are this one handler. The flag puts the
// goods slip's title in the header.
Bytes RegisterCore::openReceipt(const Bytes &data) {
    if (data.size() != kOpeningLength) return refused(reply::ForbiddenCommand);
    if (receipt_.isOpen() || !staff_.cashier()) return refused(reply::ForbiddenCommand);
    const std::uint8_t goodsSlip = data[kPasswordLength];
    if (goodsSlip > 1) return refused(reply::BadParameter);
    if (!staff_.isCashierPassword(textField(data, 0, kPasswordLength))) return refused(reply::WrongPassword);
    receipt_.open(goodsSlip == 1);
    return ok();
}

// 0x57, 0x46, 0x44 of the header, 0x96, 0x8B, 0x91, 0x25 of a goods line,
// 0xE1 of the closing: steps of a run that carry nothing. The core lets
// them through only when the run waits for them.
Bytes RegisterCore::receiptRunStep(const Bytes &data) {
    if (!data.empty()) return refused(reply::ForbiddenCommand);
    receipt_.advance();
    return ok();
}

// 0x49: the section's code and name end the header's run, and the header
// is printed: the enterprise, the cashier, the section, the document's
// number and the time.
Bytes RegisterCore::receiptSection(const Bytes &data) {
    if (data.size() != kSectionLength) return refused(reply::ForbiddenCommand);
    for (std::size_t line = 0; line < wm::EnterpriseLines; ++line) {
        const Bytes name = readWorking(static_cast<std::uint16_t>(wm::EnterpriseName + line * wm::EnterpriseLineLength),
                                       wm::EnterpriseLineLength);
        const std::string text = trimmed(std::string(name.begin(), name.end()));
        if (!text.empty()) print(text);
    }
    if (receipt_.goodsSlip()) print(cp866("ТОВАРНЫЙ ЧЕК"));
    print(cp866("КАССИР ") + trimmed(staff_.cashier()->name));
    print(cp866("ОТДЕЛ ") + std::to_string(data[0]) + " " + trimmed(textField(data, 1, kSectionNameLength)));
    print(columns(cp866("ДОК. №") + std::to_string(counter(wm::TotalDocuments, 4) + 1), dateTimeText(clock_.now())));
    printRule();
    receipt_.advance();
    return ok();
}

Bytes RegisterCore::saleLine(const Bytes &data) { return goodsLine(data, false); }

Bytes RegisterCore::returnLine(const Bytes &data) { return goodsLine(data, true); }

// 0x53 and 0x73: a line of goods sold or taken back. Its operation must be
// one the administrator wrote (an entry never written reads as zeros and
// fails its CRC), so a line naming any other is a bad parameter (161), as
// is a quantity with a fraction that the line says has none.
Bytes RegisterCore::goodsLine(const Bytes &data, bool isReturn) {
    if (data.size() != kGoodsLength) return refused(reply::ForbiddenCommand);
    if (!receipt_.takesGoods()) return refused(reply::ForbiddenCommand);

    GoodsLine line;
    line.isReturn = isReturn;
    line.operation = data[0];
    const std::optional<int> percent = percentField(data[1]);
    const std::uint8_t fractional = data[2];
    line.name = textField(data, kGoodsNameOffset, kGoodsNameLength);
    line.code = textField(data, kGoodsCodeOffset, kGoodsCodeLength);
    line.article = textField(data, kArticleOffset, kArticleLength);
    line.price = doubleField(data, kPriceOffset);
    line.quantity = doubleField(data, kQuantityOffset);

    if (line.operation >= wm::OperationCount || !percent || fractional > 1) return refused(reply::BadParameter);
    if (!frameIsSound(readWorking(wm::operationEntry(line.operation), wm::OperationEntryLength)))
        return refused(reply::BadParameter);
    // Written so that NaN fails as well.
    if (!(line.price >= 0.0 && toKopecks(line.price)) || !(line.quantity >= 0.0 && line.quantity <= kMaxQuantity))
        return refused(reply::BadParameter);
    if (fractional == 0 && line.quantity != std::floor(line.quantity)) return refused(reply::BadParameter);
    const std::optional<Kopecks> amount = lineAmount(line.price, line.quantity, *percent);
    if (!amount) return refused(reply::BadParameter);

    line.percent = *percent;
    line.amount = isReturn ? -*amount : *amount;
    receipt_.addLine(line);
    printGoodsLine(line);
    return ok();
}

void RegisterCore::printGoodsLine(const GoodsLine &line) {
    print((line.isReturn ? cp866("ВОЗВРАТ ") : std::string{}) + trimmed(line.name));
    print(columns("  " + quantityText(line.quantity) + " x " + moneyText(*toKopecks(line.price)),
                  '=' + moneyText(line.amount)));
    if (line.percent != 0) print("  " + percentLabel(line.percent));
}

// 0x2A: the last goods line once more, amount and all, without a tail.
Bytes RegisterCore::repeatLine(const Bytes &data) {
    if (!data.empty()) return refused(reply::ForbiddenCommand);
    if (!receipt_.takesGoods() || !receipt_.lastLine()) return refused(reply::ForbiddenCommand);
    receipt_.repeatLastLine();
    printGoodsLine(*receipt_.lastLine());
    return ok();
}

// 0xA8: what is due so far, the receipt-wide percent included. Hosts know
// the refusal of a subtotal without a receipt by its 135.
Bytes RegisterCore::subtotal(const Bytes &data) {
    if (!data.empty()) return refused(reply::ForbiddenCommand);
    if (!receipt_.isOpen()) return refused(reply::WrongPassword);
    return ok(doubleBytes(toUnits(receipt_.total())));
}

// 0x24: a percent on the whole receipt, markup or discount.
Bytes RegisterCore::receiptPercent(const Bytes &data) {
    if (data.size() != 1) return refused(reply::ForbiddenCommand);
    if (!receipt_.takes(Receipt::ClosingStep::Percent)) return refused(reply::ForbiddenCommand);
    const std::optional<int> percent = percentField(data[0]);
    if (!percent) return refused(reply::BadParameter);
    receipt_.setPercent(*percent);
    return ok();
}

// 0x47: the taxes the receipt's total includes, bit 0 for tax 1. Each must
// be in the tax table.
Bytes RegisterCore::receiptTaxes(const Bytes &data) {
    if (data.size() != 1) return refused(reply::ForbiddenCommand);
    if (!receipt_.takes(Receipt::ClosingStep::Taxes)) return refused(reply::ForbiddenCommand);
    for (int tax = 1; tax <= wm::TaxCount; ++tax)
        if (data[0] >> (tax - 1) & 1 && !frameIsSound(readWorking(wm::taxEntry(tax), wm::TaxEntryLength)))
            return refused(reply::BadParameter);
    receipt_.setTaxes(data[0]);
    return ok();
}

// 0x4E: the number of the document a cashless or credit payment goes with.
Bytes RegisterCore::billNumber(const Bytes &data) {
    if (data.size() != kBillNumberLength) return refused(reply::ForbiddenCommand);
    if (!receipt_.takes(Receipt::ClosingStep::BillNumber)) return refused(reply::ForbiddenCommand);
    receipt_.setBillNumber(textField(data, 0, kBillNumberLength));
    return ok();
}

// 0x8E: cash, cashless, credit and container money. The drawer must be
// able to pay out the cash a return gives back; when it cannot, the
// payment is refused as one that does not settle the receipt (131).
Bytes RegisterCore::payment(const Bytes &data) {
    if (data.size() != kPaymentsLength) return refused(reply::ForbiddenCommand);
    if (!receipt_.takesPayment()) return refused(reply::ForbiddenCommand);
    Payments payments{};
    for (std::size_t i = 0; i < kPaymentCount; ++i) {
        const double sum = doubleField(data, 8 * i);
        const std::optional<Kopecks> kopecks = toKopecks(sum);
        if (!(sum >= 0.0) || !kopecks) return refused(reply::BadParameter);
        payments[i] = *kopecks;
    }
    const std::optional<Settlement> settlement = receipt_.settle(payments);
    if (!settlement) return refused(reply::PaymentShort);
    if (drawerKopecks() + settlement->drawer < 0) return refused(reply::PaymentShort);
    receipt_.pay(payments, *settlement);
    return ok();
}

// 0x88: closes the paid receipt. The drawer takes its cash, the document
// counters and the shift's receipt count go up, and the shift's first
// receipt opens the shift: it is then that its start is taken.
Bytes RegisterCore::closeReceipt(const Bytes &data) {
    if (!data.empty()) return refused(reply::ForbiddenCommand);
    const Settlement &settlement = receipt_.settlement();
    printReceiptEnd();

    setCashInDrawer(drawerKopecks() + settlement.drawer);
    setCounter(wm::TotalDocuments, 4, counter(wm::TotalDocuments, 4) + 1);
    setCounter(wm::CompletedDocuments, 2, counter(wm::CompletedDocuments, 2) + 1);
    const std::uint32_t receipts = counter(wm::ReceiptNumber, 2);
    if (receipts == 0) {
        const RegisterTime t = clock_.now();
        writeWorking(wm::ShiftStart, {static_cast<std::uint8_t>(t.day), static_cast<std::uint8_t>(t.month),
                                      static_cast<std::uint8_t>(t.year), static_cast<std::uint8_t>(t.hour),
                                      static_cast<std::uint8_t>(t.minute)});
    }
    setCounter(wm::ReceiptNumber, 2, receipts + 1);
    if (settlement.total >= 0)
        shiftTotals_.sales += settlement.total;
    else
        shiftTotals_.returns -= settlement.total;
    shiftTotals_.cash += settlement.drawer;

    receipt_.advance();
    return ok();
}

void RegisterCore::printReceiptEnd() {
    const Settlement &settlement = receipt_.settlement();
    printRule();
    if (receipt_.percent()) {
        print(amountLine("ПОДЫТОГ", receipt_.linesTotal()));
        print(columns(percentLabel(*receipt_.percent()), moneyText(settlement.total - receipt_.linesTotal())));
    }
    print(amountLine("ИТОГ", settlement.total));
    for (int tax = 1; tax <= wm::TaxCount; ++tax) {
        if (!(receipt_.taxes() >> (tax - 1) & 1)) continue;
        const Bytes entry = readWorking(wm::taxEntry(tax), wm::TaxEntryLength);
        const std::string name = trimmed(std::string(entry.begin() + 1, entry.begin() + 1 + wm::TaxNameLength));
        print(columns(name, moneyText(scaled(settlement.total, entry[0], 100 + entry[0]))));
    }
    for (std::size_t i = 0; i < kPaymentCount; ++i)
        if (receipt_.payments()[i] != 0 || i == 0) print(amountLine(kPaymentLabels[i], receipt_.payments()[i]));
    if (receipt_.billNumber()) print(columns(cp866("ДОКУМЕНТ ОПЛАТЫ"), trimmed(*receipt_.billNumber())));
    if (settlement.change != 0) print(amountLine("СДАЧА", settlement.change));
    printRule('=');
}

// 0x41: the open receipt is annulled, in whatever phase it is, and the run
// under way goes with it; a register with strict runs never lets the
// annulment into a run, and so annuls only between runs, before the
// payment. It counts as a document, annulled; its lines count nowhere and
// the drawer is not touched, even when it was paid: the cash goes in only
// at the closing (0x88).
Bytes RegisterCore::annulReceipt(const Bytes &data) {
    if (!data.empty()) return refused(reply::ForbiddenCommand);
    if (!receipt_.isOpen()) return refused(reply::ForbiddenCommand);
    setCounter(wm::AnnulledDocuments, 2, counter(wm::AnnulledDocuments, 2) + 1);
    setCounter(wm::TotalDocuments, 4, counter(wm::TotalDocuments, 4) + 1);
    print(cp866("ЧЕК АННУЛИРОВАН"));
    printRule('=');
    receipt_ = Receipt{};
    return ok();
}

} // namespace emu
