// SPDX-License-Identifier: MIT
// Sales through the till's public interface on the emulated register, on
// both of its models of a receipt's runs: what a sale reported done leaves
// on the register, exactly once; what is refused leaves nothing; input the
// register cannot take is refused before anything is sent.
#include "support/case_names.h"
#include "till_fixture.h"

#include <cstdio>
#include <cstring>

namespace tilltest {
namespace {

// Every Selling test runs once on each register model.
class Selling : public ::testing::TestWithParam<Model>, public TillTest {
protected:
    void SetUp() override { start(GetParam()); }
};

TEST_P(Selling, AWholeSaleIsOnTheRegisterOnce) {
    const Register before = snapshot();
    zelm::Sale sale{"s-1", kCashier, "Бакалея", 1, {}, {}};
    sale.lines = {line("Хлеб ржаной", 4599, 2000), line("Сыр", 89900, 350, -10), line("Молоко", 8900)};
    long long total = 0;
    // The expected cash is summed from the till's own line amounts, so the check below holds only
    // if the register rounds each line the same way.
    for (const zelm::Line &l : sale.lines) total += l.amount();
    // 400000 is more than the total, yet the drawer grows only by the total, so change is given
    // from it.
    sale.payment = cash(400000);

    const zelm::Outcome o = till.sell(sale);
    ASSERT_TRUE(o.done()) << o.text();

    const Register after = snapshot();
    EXPECT_EQ(after.completed, before.completed + 1);
    EXPECT_EQ(after.annulled, before.annulled);
    EXPECT_EQ(after.documentStatus, 0);
    EXPECT_EQ(after.cash, before.cash + total);
    // Each name must appear once; a line sent twice would show up here as 2.
    for (const char *name : {"Хлеб ржаной", "Сыр", "Молоко"}) EXPECT_EQ(printed(name), 1u) << name;
    // ИТОГ heads the total line; one copy means one closing.
    EXPECT_EQ(printed("ИТОГ"), 1u);
    EXPECT_EQ(till.saleInfo().state, ZELM_SALE_CLOSED);
    EXPECT_STREQ(till.saleInfo().id, "s-1");
}

TEST_P(Selling, StepByStepWithTheRegistersSubtotal) {
    ASSERT_TRUE(till.openSale("s-2", kCashier, "Отдел 1").done());
    ASSERT_TRUE(till.add(line("Чай", 12050, 3000)).done());
    zelm::Line back = line("Тара", 500);
    back.kind = ZELM_LINE_RETURN;
    ASSERT_TRUE(till.add(back).done());
    long long subtotal = 0;
    ASSERT_TRUE(till.subtotal(subtotal).done());
    // 12050 × 3 = 36150, and the returned 500 comes off, leaving 35650, which the card payment
    // below covers exactly.
    EXPECT_EQ(subtotal, 36150 - 500);
    EXPECT_EQ(till.saleInfo().state, ZELM_SALE_OPEN);
    EXPECT_EQ(till.saleInfo().lines, 2u);

    zelm::Payment p;
    p.cashless = 35650;
    // A non-cash payment needs its bill number (BadInput's rows refuse one without), and the bill
    // is printed on the tape.
    p.billNumber = "Карта 0042";
    const Register before = snapshot();
    const zelm::Outcome o = till.pay(p);
    ASSERT_TRUE(o.done()) << o.text();
    EXPECT_EQ(snapshot().completed, before.completed + 1);
    // Paid wholly by card, so the drawer does not change.
    EXPECT_EQ(snapshot().cash, before.cash); // nothing in cash
    EXPECT_EQ(printed("Карта 0042"), 1u);
}

TEST_P(Selling, AnAnnulledSaleLeavesNothing) {
    const Register before = snapshot();
    ASSERT_TRUE(till.openSale("s-3", kCashier, "Отдел 1").done());
    ASSERT_TRUE(till.add(line("Кефир", 7000)).done());
    ASSERT_TRUE(till.annul().done());
    const Register after = snapshot();
    EXPECT_EQ(after.annulled, before.annulled + 1);
    EXPECT_EQ(after.completed, before.completed);
    EXPECT_EQ(after.cash, before.cash);
    EXPECT_EQ(after.documentStatus, 0);
    EXPECT_EQ(till.saleInfo().state, ZELM_SALE_ANNULLED);
}

TEST_P(Selling, TheRegistersRefusalAnnulsTheWholeSale) {
    // Operation 7 was never written: the register refuses the line (161),
    // and the receipt opened for the sale is annulled.
    zelm::Sale sale{"s-4", kCashier, "Отдел 1", 1, {line("Хлеб", 4599)}, cash(10000)};
    sale.lines.push_back(line("Соль", 1500));
    // Only the second line is spoiled, so the receipt is open and the first line taken when the
    // register refuses; that is why the annul count rises.
    sale.lines.back().operation = 7;
    const Register before = snapshot();
    const zelm::Outcome o = till.sell(sale);
    EXPECT_TRUE(o.refused()) << o.text();
    EXPECT_EQ(o.code(), 161);
    EXPECT_EQ(o.name(), "ADDRESS_ERROR");
    // The outcome carries the code, its name and the register's message, already in UTF-8.
    EXPECT_EQ(o.message(), "Ошибка адреса в параметре команды");
    const Register after = snapshot();
    EXPECT_EQ(after.completed, before.completed);
    EXPECT_EQ(after.annulled, before.annulled + 1);
    EXPECT_EQ(after.cash, before.cash);
    EXPECT_EQ(after.documentStatus, 0);
}

TEST_P(Selling, AStrangerCannotOpenAReceipt) {
    // A cashier the register does not know, with an empty name and 0 as the last member.
    const zelm::Outcome o = till.openSale("s-5", {"9999", "", 0}, "Отдел 1");
    EXPECT_TRUE(o.refused()) << o.text();
    EXPECT_EQ(o.code(), 135);
    EXPECT_EQ(snapshot().documentStatus, 0);
    // A refused opening leaves no sale behind, so the next openSale is not blocked by it.
    EXPECT_EQ(till.saleInfo().state, ZELM_SALE_NONE);
    // And the till is free for the next sale.
    EXPECT_TRUE(till.openSale("s-6", kCashier, "Отдел 1").done());
}

INSTANTIATE_TEST_SUITE_P(Models, Selling, ::testing::Values(Model::Lenient, Model::Strict), modelName);

// --- bad input --------------------------------------------------------------

struct BadSale {
    const char *what;
    // A plain function pointer; each row's captureless lambda converts to it.
    void (*spoil)(zelm::Sale &);
    // Status codes fit in one byte.
    unsigned char code;
    const char *field;
};

// The total is 4599 + 8900 = 13499, paid with 20000 in cash; the rows below are measured against
// these numbers.
zelm::Sale goodSale() {
    return {"bad", kCashier, "Отдел 1", 1, {line("Хлеб", 4599), line("Молоко", 8900)}, cash(20000)};
}

class BadInput : public ::testing::TestWithParam<BadSale>, public TillTest {
protected:
    void SetUp() override { start(Model::Lenient); }
};

TEST_P(BadInput, IsRefusedNamingTheFieldAndNothingIsSent) {
    zelm::Sale sale = goodSale();
    GetParam().spoil(sale);
    // The frame count is taken before the sale and must be the same after it, so every check runs
    // before anything is sent.
    const std::size_t sent = requests();
    const zelm::Outcome o = till.sell(sale);
    EXPECT_TRUE(o.refused()) << o.text();
    EXPECT_EQ(o.code(), GetParam().code) << o.text();
    EXPECT_EQ(o.field(), GetParam().field) << o.text();
    EXPECT_FALSE(o.detail().empty());
    EXPECT_EQ(requests(), sent) << "frames went to the register";
}

INSTANTIATE_TEST_SUITE_P(
    Sales, BadInput,
    ::testing::Values(
        BadSale{"invalid UTF-8", [](zelm::Sale &s) { s.lines[1].name = "Mil\xC3\x28k"; }, 137, "lines[1].name"},
        BadSale{"no such character", [](zelm::Sale &s) { s.section = "Кофе ☕"; }, 137, "section"},
        BadSale{"name too long", [](zelm::Sale &s) { s.lines[0].name = std::string(31, 'x'); }, 244, "lines[0].name"},
        BadSale{"code too long", [](zelm::Sale &s) { s.lines[0].code = "46000010000"; }, 244, "lines[0].code"},
        BadSale{"bill too long",
                [](zelm::Sale &s) {
                    // Card for exactly 13499 and no cash is a valid payment, so only the bill's 21
                    // characters can be at fault.
                    s.payment.cashless = 13499;
                    s.payment.cash = 0;
                    s.payment.billNumber = std::string(21, '7');
                },
                244, "payment.bill_number"},
        BadSale{"empty name", [](zelm::Sale &s) { s.lines[0].name.clear(); }, 245, "lines[0].name"},
        BadSale{"empty password", [](zelm::Sale &s) { s.cashier.password.clear(); }, 245, "cashier.password"},
        BadSale{"negative price", [](zelm::Sale &s) { s.lines[1].price = -1; }, 243, "lines[1].price"},
        BadSale{"price beyond the field", [](zelm::Sale &s) { s.lines[1].price = 10'000'000'000; }, 243,
                "lines[1].price"},
        BadSale{"amount beyond the field",
                [](zelm::Sale &s) {
                    // The price alone fits, but 9'000'000'000 × 2 = 18'000'000'000 kopecks is past
                    // the limit of 9'999'999'999; the refusal still names the price.
                    s.lines[0].price = 9'000'000'000;
                    s.lines[0].quantity = 2000;
                },
                243, "lines[0].price"},
        BadSale{"receipt beyond the field",
                [](zelm::Sale &s) {
                    // Each line fits, but together they make 12'000'000'000; the refusal names
                    // lines[1], the line that takes the sum past the limit.
                    s.lines[0].price = 6'000'000'000;
                    s.lines[1].price = 6'000'000'000;
                },
                243, "lines[1]"},
        BadSale{"no quantity", [](zelm::Sale &s) { s.lines[0].quantity = 0; }, 243, "lines[0].quantity"},
        BadSale{"a line of no amount", [](zelm::Sale &s) { s.lines[0].price = 0; }, 243, "lines[0].price"},
        BadSale{"percent too high", [](zelm::Sale &s) { s.lines[0].percent = 128; }, 243, "lines[0].percent"},
        BadSale{"no such operation number", [](zelm::Sale &s) { s.lines[0].operation = 41; }, 243,
                "lines[0].operation"},
        BadSale{"no lines", [](zelm::Sale &s) { s.lines.clear(); }, 243, "lines"},
        BadSale{"payment below the total", [](zelm::Sale &s) { s.payment.cash = 13498; }, 131, "payment"},
        BadSale{"non-cash beyond the total",
                [](zelm::Sale &s) {
                    // Cash stays 20000 from goodSale; over-paying in cash is allowed, but non-cash
                    // above the 13499 total is refused with 131.
                    s.payment.cashless = 20000;
                    s.payment.billNumber = "1";
                },
                131, "payment"},
        BadSale{"non-cash without its bill", [](zelm::Sale &s) { s.payment.credit = 100; }, 245,
                "payment.bill_number"},
        BadSale{"a bill without non-cash", [](zelm::Sale &s) { s.payment.billNumber = "B-1"; }, 243,
                "payment.bill_number"},
        BadSale{"negative payment", [](zelm::Sale &s) { s.payment.container = -5; }, 243, "payment.container"}),
    [](const ::testing::TestParamInfo<BadSale> &info) { return zelmtest::caseName(info.param.what); });

// The field name the caller passes comes back in the outcome's field, so refusals point at the
// input box.
TEST(Parsing, MoneyAndQuantitiesAsPeopleWriteThem) {
    long long value = 0;
    EXPECT_EQ(zelm_parse_money("45.99", "price", &value).result, ZELM_DONE);
    EXPECT_EQ(value, 4599);
    const zelm_outcome o = zelm_parse_money("45.999", "lines[0].price", &value);
    EXPECT_EQ(o.result, ZELM_REFUSED);
    EXPECT_EQ(o.code, 243);
    EXPECT_STREQ(o.field, "lines[0].price");
    EXPECT_STREQ(o.name, "BAD_PARAMETER");
    // Quantities use three places: "0.375" is 375 thousandths.
    EXPECT_EQ(zelm_parse_quantity("0.375", "quantity", &value).result, ZELM_DONE);
    EXPECT_EQ(value, 375);
    // 100000 units is refused, as lineAmount refuses 100'000'000 thousandths.
    EXPECT_EQ(zelm_parse_quantity("100000", "quantity", &value).result, ZELM_REFUSED);
}

TEST(StatusText, NamesAndMessagesInUtf8) {
    char name[40], message[256];
    // Both texts are written into the caller's arrays.
    zelm_status_text(250, name, message);
    EXPECT_STREQ(name, "LINK_DEAD");
    EXPECT_STREQ(message, "Нет связи с ФР");
    // A code the table does not name gets the UNKNOWN_ERROR name and its message instead of an
    // empty text.
    zelm_status_text(7, name, message);
    EXPECT_STREQ(name, "UNKNOWN_ERROR");
    EXPECT_STREQ(message, "Неизвестная ошибка");
}

} // namespace
} // namespace tilltest

namespace tilltest {
namespace {

// A return whose cash the drawer cannot pay out: the register takes the
// receipt's discount, then refuses the money (131). Paid again without
// cash, the closing goes on from the discount it holds.
TEST_P(Selling, ARefusedPaymentGoesOnFromTheClosingStepsTaken) {
    // Ten units in the drawer cannot cover the 47.50 due back on the return.
    reg.emulator.configure([](emu::RegisterCore &core) { core.writeWorking(emu::wm::Cash, zelmtest::money(10.00)); });
    ASSERT_TRUE(till.openSale("ret-1", kCashier, "Отдел 1").done());
    zelm::Line back = line("Пылесос", 5000);
    back.kind = ZELM_LINE_RETURN;
    ASSERT_TRUE(till.add(back).done());
    zelm::Payment inCash = cash(4750);
    // 5000 less 5 % is 4750, the amount the return pays out.
    inCash.percent = -5;
    const zelm::Outcome refusedCash = till.pay(inCash);
    EXPECT_TRUE(refusedCash.refused()) << refusedCash.text();
    EXPECT_EQ(refusedCash.code(), 131);
    // The register keeps the discount it took even though the payment was refused.
    EXPECT_EQ(snapshot().documentStatus, 2); // its discount taken
    EXPECT_EQ(till.saleInfo().state, ZELM_SALE_OPEN);

    zelm::Payment toCard;
    toCard.cashless = 5000;
    toCard.billNumber = "R-1";
    // Paying the full 5000 without the percent is refused with 243, because the register already
    // holds the discount.
    EXPECT_EQ(till.pay(toCard).code(), 243); // not without the discount it holds
    toCard.cashless = 4750;
    toCard.percent = -5;
    const Register before = snapshot();
    const zelm::Outcome o = till.pay(toCard);
    ASSERT_TRUE(o.done()) << o.text();
    EXPECT_EQ(snapshot().completed, before.completed + 1);
    // Paid back to the card, so the drawer stays as it was.
    EXPECT_EQ(snapshot().cash, before.cash);
    // The return prints its discounted amount as a negative figure.
    EXPECT_EQ(printed("-47.50"), 1u);
}

} // namespace
} // namespace tilltest

namespace tilltest {
namespace {

// What the till computes is what the register prints: each line's amount
// and the total after a receipt-wide percent, on the lines that round.
TEST_P(Selling, TheTotalComputedIsTheTotalPrinted) {
    // The first four lines are LineAmount's rows; Скобы at 1 × 1.5 = 1.5 rounds to 2; Клей carries
    // 127, the highest percent accepted.
    const std::vector<zelm::Line> lines = {line("Гвозди", 100, 1005),    line("Краска", 1000, 1000, -33),
                                           line("Кисть", 1010, 1000, 5), line("Шпагат", 1999, 333),
                                           line("Скобы", 1, 1500, 0),    line("Клей", 4999, 2500, 127)};
    ASSERT_TRUE(till.openSale("r-1", kCashier, "Хозтовары").done());
    long long sum = 0;
    for (const zelm::Line &l : lines) {
        ASSERT_TRUE(till.add(l).done()) << l.name;
        sum += l.amount();
        long long subtotal = 0;
        ASSERT_TRUE(till.subtotal(subtotal).done());
        // Checking after each line catches the first line whose rounding differs from the
        // register's, rather than only the final sum.
        EXPECT_EQ(subtotal, sum) << "after " << l.name;
    }
    EXPECT_EQ(lines[0].amount(), 101);
    EXPECT_EQ(lines[1].amount(), 670);
    EXPECT_EQ(lines[2].amount(), 1061);
    EXPECT_EQ(lines[3].amount(), 666);

    zelm::Payment p = cash(0);
    p.percent = -7;
    // The receipt-wide -7 % is applied with the till's rounding, and the cash is set to exactly
    // that result.
    const long long total = zelm_total_with_percent(sum, p.percent);
    p.cash = total;
    const Register before = snapshot();
    ASSERT_TRUE(till.pay(p).done());
    EXPECT_EQ(snapshot().cash, before.cash + total);
    char amount[32];
    // The leading space anchors the match on a whole number, so a total of 1.23 cannot match the
    // end of 11.23.
    std::snprintf(amount, sizeof amount, " %lld.%02lld", total / 100, total % 100);
    const std::vector<std::string> tapeLines = tape();
    // rfind from position 0 is a prefix test: the line must start with ИТОГ.
    const auto totalLine =
        std::find_if(tapeLines.begin(), tapeLines.end(), [](const std::string &l) { return l.rfind("ИТОГ", 0) == 0; });
    ASSERT_NE(totalLine, tapeLines.end());
    EXPECT_TRUE(totalLine->ends_with(amount)) << *totalLine << " is not" << amount;
}

} // namespace
} // namespace tilltest

namespace tilltest {
namespace {

// Tax 2 was never written: the register refuses the taxes (161), and the
// payment must not go without them.
TEST_P(Selling, ARefusedClosingStepStopsThePayment) {
    zelm::Sale sale{"tax-1", kCashier, "Отдел 1", 1, {line("Хлеб", 4599)}, cash(5000)};
    // taxes is a bit set; 0x02 picks tax 2 alone, and 0x01 below picks tax 1.
    sale.payment.taxes = 0x02;
    const Register before = snapshot();
    const zelm::Outcome o = till.sell(sale);
    EXPECT_TRUE(o.refused()) << o.text();
    EXPECT_EQ(o.code(), 161);
    const Register after = snapshot();
    EXPECT_EQ(after.completed, before.completed);
    // A whole sale refused at its closing is annulled, so nothing is completed and no cash moves.
    EXPECT_EQ(after.annulled, before.annulled + 1);
    EXPECT_EQ(after.cash, before.cash);
    EXPECT_EQ(after.documentStatus, 0);

    // Step by step the receipt stays open for another payment.
    ASSERT_TRUE(till.openSale("tax-2", kCashier, "Отдел 1").done());
    ASSERT_TRUE(till.add(line("Хлеб", 4599)).done());
    zelm::Payment taxed = cash(5000);
    taxed.taxes = 0x02;
    // Step by step, the refusal leaves the receipt open, so a second payment with a tax that
    // exists completes it.
    EXPECT_EQ(till.pay(taxed).code(), 161);
    EXPECT_EQ(snapshot().completed, before.completed);
    taxed.taxes = 0x01;
    ASSERT_TRUE(till.pay(taxed).done());
    EXPECT_EQ(snapshot().completed, before.completed + 1);
    // The tax line on the tape shows tax 1 was applied.
    EXPECT_EQ(printed("НДС 20%"), 1u);
}

} // namespace
} // namespace tilltest
