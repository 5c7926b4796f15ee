// SPDX-License-Identifier: MIT
// A working day on a fiscalised register through ZELM.DLL, one or more
// functions of every family: status and identity, clock and counters,
// cashiers, tables, registration, receipts, free printing and the shift
// report. Each call's frames, answers and waits cross Windows' comm
// functions, so what works on Linux must work here byte for byte.
#include "zelm_dll.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class WorkingDay : public ::testing::Test {
protected:
    // Every test opens port 1 itself, and TearDown disconnects even after a failed assertion, so
    // the next test's connect finds no port already open.
    void SetUp() override { ASSERT_EQ(ZELM(connect)(1), 0); }
    void TearDown() override { ZELM(disconnect)(); }
};

TEST_F(WorkingDay, IdentityAndDiagnostics) {
    unsigned char version = 0;
    char date[12] = {};
    ASSERT_EQ(ZELM(getROMVersion)(&version, date), 0);
    EXPECT_NE(version, 0);
    // The date is 11 characters plus its NUL, which fills the 12-byte buffer exactly.
    EXPECT_EQ(std::strlen(date), 11u) << "dd Mmm yyyy";

    char serial[32] = {};
    ASSERT_EQ(ZELM(getSerialNo)(serial), 0);
    EXPECT_GT(std::strlen(serial), 0u);

    unsigned char fiscal = 0;
    ASSERT_EQ(ZELM(isFisk)(&fiscal), 0);
    EXPECT_EQ(fiscal, 1);

    char inn[32] = {};
    ASSERT_EQ(ZELM(getLastINN)(inn), 0);
    EXPECT_GT(std::strlen(inn), 0u);

    DiagnosticRecord record{};
    ASSERT_EQ(ZELM(testFR)(&record), 0);
    unsigned int shift = 0;
    ASSERT_EQ(ZELM(getNumSmen)(&shift), 0);
    // Both readings come from the same register state, so the count of day records must equal the
    // number getNumSmen reports.
    EXPECT_EQ(record.numDayResults, static_cast<int>(shift)) << "one day record per closed shift";
}

TEST_F(WorkingDay, ClockRoundTrip) {
    const DateTimeRecord set{15, 6, 26, 10, 30};
    ASSERT_EQ(ZELM(setDateTime)(&set), 0);
    DateTimeRecord read{};
    ASSERT_EQ(ZELM(getDateTime)(&read), 0);
    EXPECT_EQ(read.day, 15);
    EXPECT_EQ(read.month, 6);
    EXPECT_EQ(read.year, 26);
    EXPECT_EQ(read.hour, 10);
}

TEST_F(WorkingDay, TaxTableRoundTrip) {
    ASSERT_EQ(ZELM(setTax)("0000", 3, 18, "VAT 18"), 0);
    unsigned char percent = 0;
    char name[32] = {};
    ASSERT_EQ(ZELM(getTax)(3, &percent, name), 0);
    EXPECT_EQ(percent, 18);
    // Only the first six characters are compared, so the register may pad or extend the stored
    // name.
    EXPECT_EQ(std::string(name).substr(0, 6), "VAT 18");
    EXPECT_EQ(ZELM(setTax)("9999", 3, 18, "VAT 18"), 135) << "a wrong administrator password";
}

TEST_F(WorkingDay, SaleThenShiftClosing) {
    unsigned int lastClosed = 0;
    ASSERT_EQ(ZELM(getNumSmen)(&lastClosed), 0);
    // Login and the operation's setting come before the receipt, whose header repeats the password
    // 1234 given here.
    ASSERT_EQ(ZELM(login)("0000", "1234", "Petrova", 1, 0, "", modeLogin), 0);
    ASSERT_EQ(ZELM(setOperation)("0000", 2, operSale, "Bakery"), 0);

    ASSERT_EQ(ZELM(printChequeHeader)(0, "1234", "Wine", 1, 0), 0);
    // 45.50 x 2 is 91.00; repeatWare registers that line once more, giving the 182.00 subtotal
    // checked below.
    ASSERT_EQ(ZELM(inputChequeBody)(0, 2, 0, "Bread", "", "", 45.50, 2), 0);
    ASSERT_EQ(ZELM(repeatWare)(), 0);
    double subtotal = 0;
    ASSERT_EQ(ZELM(getResult)(&subtotal), 0);
    EXPECT_DOUBLE_EQ(subtotal, 182.00) << "2 x 45.50, and the line again";
    double before = 0;
    ASSERT_EQ(ZELM(getCash)(&before), 0);
    // 200.00 is tendered against 182.00, yet the drawer grows by 182.00 only, so the 18.00 change
    // is not counted in it.
    ASSERT_EQ(ZELM(closeCheque)(0, 0, "", 200.00, 0, 0, 0), 0);
    double after = 0;
    ASSERT_EQ(ZELM(getCash)(&after), 0);
    EXPECT_DOUBLE_EQ(after - before, 182.00);

    unsigned int open = 0;
    ASSERT_EQ(ZELM(isSmenaOpen)(&open), 0);
    EXPECT_NE(open, 0u);
    ASSERT_EQ(ZELM(printText)("Thank you"), 0);
    ASSERT_EQ(ZELM(cutCheque)(0), 0);

    // blanking closes the shift; the closed count then rises by one, and the shift report is asked
    // for that very shift number.
    ASSERT_EQ(ZELM(blanking)("0000", modeBlank), 0);
    ASSERT_EQ(ZELM(isSmenaOpen)(&open), 0);
    EXPECT_EQ(open, 0u);
    unsigned int closed = 0;
    ASSERT_EQ(ZELM(getNumSmen)(&closed), 0);
    EXPECT_EQ(closed, lastClosed + 1);
    EXPECT_EQ(ZELM(eRepResultSmen)(closed), 0);
}

} // namespace
