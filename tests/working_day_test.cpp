// SPDX-License-Identifier: MIT
// A whole working day through the driver alone, against a fiscalised
// register: a cashier logs in, a tax and an operation are set, a receipt is
// sold and paid in cash, a second one annulled, and the shift closed. The
// driver's readings, the diagnostic summary and the register's paper tape
// must tell the same story.
#include "register_images.h"
#include "support/register_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

class WorkingDay : public zelmtest::OnEmulator {
protected:
    void SetUp() override {
        reg.emulator.configure([](emu::RegisterCore &core) { emu::makeFiscalised(core); });
        OnEmulator::SetUp();
    }
    std::vector<std::string> tape() {
        std::vector<std::string> lines;
        reg.emulator.configure([&](emu::RegisterCore &core) { lines = core.tape(); });
        return lines;
    }
    bool printed(const std::string &text) {
        const auto lines = tape();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string &line) { return line.find(text) != std::string::npos; });
    }
    std::string tapeText() {
        std::string all;
        for (const std::string &line : tape()) all += line + "\n";
        return all;
    }
    emu::RegisterTime registerNow() {
        emu::RegisterTime now{};
        reg.emulator.configure([&](emu::RegisterCore &core) { now = core.now(); });
        return now;
    }
};

TEST_F(WorkingDay, SaleAnnulmentAndClosingAgree) {
    DiagnosticRecord before;
    ASSERT_EQ(ZELM_testFR(&before), 0);
    unsigned int shift = 0;
    ASSERT_EQ(ZELM_getNumSmen(&shift), 0);
    const unsigned int lastClosed = shift;

    ASSERT_EQ(ZELM_login("0000", "1234", "Ivanova", 1, 0, "", modeLogin), 0);
    ASSERT_EQ(ZELM_setTax("0000", 2, 10, "VAT 10"), 0);
    ASSERT_EQ(ZELM_setOperation("0000", 2, operSale, "Groceries"), 0);

    // A receipt of three lines: 2 x 80.00, 0.5 x 300.00 less 10 %, and that
    // line again; 5 % off the whole, paid with 500.00 in cash.
    ASSERT_EQ(ZELM_printChequeHeader(0, "1234", "Grocery", 1, 0), 0);
    ASSERT_EQ(ZELM_inputChequeBody(0, 2, 0, "Milk", "4600001", "", 80.00, 2), 0);
    ASSERT_EQ(ZELM_inputChequeBody(0, 2, -10, "Cheese", "", "CH-7", 300.00, 0.5), 0);
    ASSERT_EQ(ZELM_repeatWare(), 0);
    double subtotal = 0;
    ASSERT_EQ(ZELM_getResult(&subtotal), 0);
    EXPECT_DOUBLE_EQ(subtotal, 430.00);
    ASSERT_EQ(ZELM_closeCheque(-5, 0x02, "", 500.00, 0, 0, 0), 0);
    double cash = 0;
    ASSERT_EQ(ZELM_getCash(&cash), 0);
    EXPECT_DOUBLE_EQ(cash, 408.50) << "430.00 less 5 %, the change given back";

    unsigned int open = 0;
    ASSERT_EQ(ZELM_isSmenaOpen(&open), 0);
    EXPECT_NE(open, 0u) << "the first receipt opened the shift";
    ASSERT_EQ(ZELM_getNumSmen(&shift), 0);
    EXPECT_EQ(shift, lastClosed + 1);
    DateTimeRecord start{};
    ASSERT_EQ(ZELM_getStartSmenaDate(&start), 0);
    const emu::RegisterTime today = registerNow();
    EXPECT_EQ(start.day, today.day);
    EXPECT_EQ(start.month, today.month);
    EXPECT_EQ(start.year, today.year);

    // A second receipt, annulled: the drawer does not change.
    ASSERT_EQ(ZELM_printChequeHeader(0, "1234", "Grocery", 1, 0), 0);
    ASSERT_EQ(ZELM_inputChequeBody(0, 2, 0, "Bread", "", "", 45.00, 1), 0);
    ASSERT_EQ(ZELM_cancellation(), 0);
    ASSERT_EQ(ZELM_getCash(&cash), 0);
    EXPECT_DOUBLE_EQ(cash, 408.50);
    EXPECT_EQ(ZELM_getResult(&subtotal), 204) << "no receipt is open any more";

    // The shift closes; its number stays the one reported, now as closed.
    ASSERT_EQ(ZELM_blanking("0000", modeBlank), 0);
    ASSERT_EQ(ZELM_isSmenaOpen(&open), 0);
    EXPECT_EQ(open, 0u);
    ASSERT_EQ(ZELM_getNumSmen(&shift), 0);
    EXPECT_EQ(shift, lastClosed + 1);

    DiagnosticRecord after;
    ASSERT_EQ(ZELM_testFR(&after), 0);
    EXPECT_EQ(after.numDayResults, before.numDayResults + 1) << "one more day total";
    EXPECT_EQ(after.numDayResults, static_cast<int>(shift)) << "day totals and shift numbers agree";
    EXPECT_EQ(after.totalNumSmen, before.totalNumSmen + 1);
    EXPECT_EQ(after.day, today.day);
    EXPECT_EQ(after.month, today.month);
    EXPECT_EQ(after.year, today.year);
    EXPECT_EQ(after.ncda, before.ncda + 1) << "one annulled receipt";
    EXPECT_EQ(after.ncdz, before.ncdz + 1) << "one completed receipt";
    EXPECT_EQ(after.ncheck, 0) << "no shift open";
    EXPECT_EQ(after.numLastReport, before.numLastReport + 1);

    EXPECT_TRUE(printed("Milk")) << tapeText();
    EXPECT_TRUE(printed("Cheese")) << tapeText();
    EXPECT_TRUE(printed("Bread")) << tapeText();
    EXPECT_TRUE(printed("408.50")) << tapeText();
    EXPECT_TRUE(printed(std::to_string(shift))) << tapeText();
}

} // namespace
