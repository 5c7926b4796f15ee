// SPDX-License-Identifier: MIT
// The till's inner parts: texts into and out of the register's code pages,
// money and its rounding, decimal input, and the state file's records.
#include "money.h"
#include "sale_record.h"
#include "state_file.h"
#include "text_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace zelm::till {
namespace {

// --- texts ------------------------------------------------------------------

struct Encoding {
    // The text handed to the encoder, in UTF-8.
    const char *utf8;
    // The field's limit in register characters, passed as the second member of the field
    // description.
    std::size_t width;
    // Compared with EXPECT_EQ against a std::string, so the expected bytes are read only up to
    // their first zero byte.
    const char *cp866; // nullptr: refused
    // Checked only for refused rows; accepted rows carry 0 and it is not read for them.
    Status code;
};

// Each Encoding row in the Texts instantiation runs as its own test.
class ToRegister : public ::testing::TestWithParam<Encoding> {};

// An accepted row must give the exact bytes and a done outcome; a refused row must give empty
// output and name the field twice, once in the field member and once inside the detail text, so
// the message alone points at the line that failed.
TEST_P(ToRegister, EncodesOrNamesTheField) {
    const Encoding &e = GetParam();
    Outcome error;
    // The description is {field name, width, required}; required is true here, which is why the
    // empty text is refused, while AnOptionalFieldMayBeEmpty passes false and gets it through.
    const std::string out = toRegister(e.utf8, {"lines[1].name", e.width, true}, error);
    if (e.cp866) {
        EXPECT_TRUE(error.done()) << error.detail;
        EXPECT_EQ(out, e.cp866);
    } else {
        EXPECT_EQ(error.result, Result::Refused);
        EXPECT_EQ(error.code, e.code);
        EXPECT_EQ(error.field, "lines[1].name");
        EXPECT_NE(error.detail.find("lines[1].name"), std::string::npos) << error.detail;
        // On refusal nothing is returned, not even the part encoded before the bad character.
        EXPECT_TRUE(out.empty());
    }
}

// Thirty Ж fit a width of 30 exactly and thirty-one are refused with 244, and "ёЁ№я" in width 4
// shows the limit is inclusive; an empty required text gives 245; a character outside code page
// 866, malformed or cut-short UTF-8 and a control character all give 137.
INSTANTIATE_TEST_SUITE_P(Texts, ToRegister,
                         ::testing::Values(Encoding{"Bread", 30, "Bread", 0},
                                           // Cyrillic in code page 866: А=0x80, я=0xEF, ё=0xF1, Ё=0xF0, №=0xFC.
                                           Encoding{"Хлеб", 30, "\x95\xAB\xA5\xA1", 0},
                                           Encoding{"ёЁ№я", 4, "\xF1\xF0\xFC\xEF", 0},
                                           // The width counts characters as the register holds them, one byte
                                           // each, not UTF-8's two.
                                           Encoding{"ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ", 30,
                                                    "\x86\x86\x86\x86\x86\x86\x86\x86\x86\x86\x86\x86\x86\x86\x86"
                                                    "\x86\x86\x86\x86\x86\x86\x86\x86\x86\x86\x86\x86\x86\x86\x86",
                                                    0},
                                           Encoding{"ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ", 30, nullptr, 244},
                                           Encoding{"", 30, nullptr, 245},
                                           Encoding{"Price in €", 30, nullptr, 137},            // no euro sign in 866
                                           Encoding{"Tea 茶", 30, nullptr, 137},                // nor Chinese
                                           Encoding{"Cake \xF0\x9F\x8E\x82", 30, nullptr, 137}, // nor emoji
                                           Encoding{"bad \xC3\x28 byte", 30, nullptr, 137},     // malformed UTF-8
                                           Encoding{"cut \xD0", 30, nullptr, 137},              // a sequence cut short
                                           Encoding{"two\nlines", 30, nullptr, 137}));          // a control character

// The Cyrillic before the euro sign encodes, so the detail must name the euro sign by its code
// point in U+ form.
TEST(ToRegister, NamesTheCharacterItCannotPrint) {
    Outcome error;
    toRegister("Цена €5", {"line.name", 30, true}, error);
    EXPECT_NE(error.detail.find("U+20AC"), std::string::npos) << error.detail;
}

// With required false, an empty text is accepted, encodes to an empty string and leaves the
// outcome done.
TEST(ToRegister, AnOptionalFieldMayBeEmpty) {
    Outcome error;
    EXPECT_EQ(toRegister("", {"line.code", 10, false}, error), "");
    EXPECT_TRUE(error.done());
}

// The text must exist in Windows-1251 for the driver and in 866 for the register; a character
// missing from either page is refused with 137. Unlike the name field above, a newline passes
// here.
TEST(ToDriverBuffer, TakesWhatBothCodePagesHold) {
    Outcome error;
    EXPECT_EQ(toDriverBuffer("Итог\n", {"text", 250, true, true}, error), "\xC8\xF2\xEE\xE3\n");
    EXPECT_TRUE(error.done());
    // 1251 has the euro sign, the register's 866 does not: it would print
    // as something else.
    toDriverBuffer("5 €", {"text", 250, true, true}, error);
    EXPECT_EQ(error.code, 137);
    // Box drawing is in 866 only: the driver could not be handed it.
    error = {};
    toDriverBuffer("╔═╗", {"text", 250, true, true}, error);
    EXPECT_EQ(error.code, 137);
}

// fromRegister reads code page 866, fromDriver reads Windows-1251; both return UTF-8.
TEST(FromRegister, DecodesBothCodePages) {
    EXPECT_EQ(fromRegister("\x95\xAB\xA5\xA1 \xFC 5"), "Хлеб № 5");
    EXPECT_EQ(fromDriver("\xCD\xE5\xF2 \xF1\xE2\xFF\xE7\xE8"), "Нет связи");
    // 0x98 is the one byte Windows-1251 leaves empty.
    EXPECT_EQ(fromDriver("a\x98"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
    // Only the trailing spaces go; the space inside "TAX 1" stays.
    EXPECT_EQ(withoutPadding("TAX 1     "), "TAX 1");
}

// --- money ------------------------------------------------------------------

struct Rounding {
    // Price in kopecks.
    Kopecks price;
    // Quantity in thousandths: 1000 is one unit, 1005 is 1.005.
    Thousandths quantity;
    // Signed percent, negative for a discount; the rows accept -100 to 127 and refuse 128 and
    // -101.
    int percent;
    // std::nullopt where lineAmount must refuse the inputs.
    std::optional<Kopecks> amount;
};

class LineAmount : public ::testing::TestWithParam<Rounding> {};

// Comparing the optionals checks both whether a value was given and which one.
TEST_P(LineAmount, RoundsHalfAKopeckAwayFromZero) {
    const Rounding &r = GetParam();
    EXPECT_EQ(lineAmount(r.price, r.quantity, r.percent), r.amount);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineAmount,
                         ::testing::Values(Rounding{100, 1005, 0, 101},    // 1.00 × 1.005 = 1.005 -> 1.01
                                           Rounding{1000, 1000, -33, 670}, // 10.00 less 33 % = 6.70
                                           Rounding{1010, 1000, 5, 1061},  // 10.10 plus 5 % = 10.605 -> 10.61
                                           Rounding{1999, 333, 0, 666},    // 19.99 × 0.333 = 6.65667 -> 6.66
                                           Rounding{1, 500, 0, 1},         // half a kopeck goes up
                                           Rounding{1, 499, 0, 0}, Rounding{3333, 3000, -100, 0}, // all off
                                           Rounding{9'999'999'999, 1000, 0, 9'999'999'999},
                                           Rounding{9'999'999'999, 1001, 0, std::nullopt}, // more than a field holds
                                           Rounding{-1, 1000, 0, std::nullopt}, Rounding{100, -1, 0, std::nullopt},
                                           Rounding{100, 1000, 128, std::nullopt},
                                           Rounding{100, 1000, -101, std::nullopt},
                                           Rounding{100, 100'000'000, 0, std::nullopt}));

// Worked: 1 kopeck plus 50 % is 1.5, which goes to 2; -1 gives -1.5, which goes to -2, away from
// zero and not up.
TEST(WithPercent, RoundsTheTotalLikeALine) {
    EXPECT_EQ(withPercent(1000, -33), 670);
    EXPECT_EQ(withPercent(1, 50), 2);   // 1.5 kopecks
    EXPECT_EQ(withPercent(-1, 50), -2); // a return's total, away from zero
    EXPECT_EQ(withPercent(12345, 0), 12345);
}

// 29 is listed because 0.29 has no exact double, so truncating on the way back would give 28; each
// value, including the largest amount and a negative one, must come back unchanged.
TEST(Units, KopecksSurviveTheDoubleBothWays) {
    for (Kopecks k : {0LL, 1LL, 29LL, 1005LL, 123456789LL, 9'999'999'999LL, -4711LL})
        EXPECT_EQ(fromUnits(toUnits(k)), k);
}

struct Decimal {
    // The text as a person would type it.
    const char *text;
    // Decimal places the result is scaled by: 2 for money, 3 for quantity.
    int places;
    // The scaled integer, or std::nullopt when the text is refused.
    std::optional<std::int64_t> value;
};

class ParseDecimal : public ::testing::TestWithParam<Decimal> {};

// kMaxMoney is the cap in every row, so values above it are refused whatever their places.
TEST_P(ParseDecimal, KeepsNoMorePlacesThanTheRegister) {
    const Decimal &d = GetParam();
    EXPECT_EQ(parseDecimal(d.text, d.places, kMaxMoney), d.value);
}

// Worked: "12.5" at 2 places is 1250, ".5" is 50, "3" is 300. More places than allowed are
// refused, not rounded. A comma, an exponent or a second point is refused. "99999999.99" is
// exactly the cap, 9'999'999'999, while "100000000" scales to 10'000'000'000 and is refused. The
// twenty-digit text would overflow int64 and is refused as well.
INSTANTIATE_TEST_SUITE_P(
    Decimals, ParseDecimal,
    ::testing::Values(Decimal{"12.5", 2, 1250}, Decimal{"1234.56", 2, 123456}, Decimal{"0.01", 2, 1},
                      Decimal{".5", 2, 50}, Decimal{"3", 2, 300}, Decimal{"-3.10", 2, -310}, Decimal{"0.75", 3, 750},
                      Decimal{"1.005", 2, std::nullopt}, // a third place of money
                      Decimal{"1.0005", 3, std::nullopt}, Decimal{"", 2, std::nullopt}, Decimal{".", 2, std::nullopt},
                      Decimal{"1,5", 2, std::nullopt}, Decimal{"1e3", 2, std::nullopt},
                      Decimal{"12.5.1", 2, std::nullopt}, Decimal{"99999999.99", 2, 9'999'999'999},
                      Decimal{"100000000", 2, std::nullopt}, Decimal{"99999999999999999999", 2, std::nullopt}));

// --- the state file ---------------------------------------------------------

SaleRecord aRecord() {
    // One line's name is Cyrillic, so the round trip also shows that UTF-8 text survives the JSON.
    SaleRecord r;
    r.id = "sale-17";
    r.cashier = {"1234", "Иванова", 3};
    r.section = "Бакалея";
    r.sectionCode = 2;
    r.lines = {{false, 1, "Хлеб", "4600001", "", 4599, 2000, -5}, {true, 1, "Milk", "", "A-1", 8900, 1000, 0}};
    r.taken = 1;
    r.subtotal = 8738;
    r.payment = Payment{10000, 0, 0, 0, "", 0, 1};
    r.whole = true;
    r.step = Step::AddingLine;
    return r;
}

TEST(SaleRecord, RoundTripsThroughJson) {
    const SaleRecord r = aRecord();
    // Equality is checked on the re-serialized text, so every field toJson writes must come back
    // from fromJson.
    const std::optional<SaleRecord> back = fromJson(toJson(r));
    ASSERT_TRUE(back);
    EXPECT_EQ(toJson(*back), toJson(r));
    EXPECT_EQ(back->lines[0].name, "Хлеб");
    EXPECT_EQ(back->step, Step::AddingLine);
    // A record with only an id, and JSON cut off mid-key, both give std::nullopt rather than a
    // partly filled record.
    EXPECT_FALSE(fromJson("{\"id\": \"x\"}"));
    EXPECT_FALSE(fromJson("{\"id\": \"sale-1\", \"cashier\""));
}

class StateFileTest : public ::testing::Test {
protected:
    // The process id and test name keep parallel runs and the two tests on separate files;
    // OneTillAtATime's second open would otherwise meet another test's file.
    std::string path =
        (std::filesystem::temp_directory_path() / ("zelm-till-state-" + std::to_string(getpid()) + "-" +
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name()))
            .string();
    // The path is removed even when a test never created it; that case returns false and does not
    // throw.
    void TearDown() override { std::filesystem::remove(path); }
};

TEST_F(StateFileTest, TheLastWholeRecordCounts) {
    {
        // The scope ends this StateFile before the file is opened again; OneTillAtATime shows that
        // a second open is refused while the first is open.
        StateFile file;
        ASSERT_TRUE(file.open(path, true));
        SaleRecord r = aRecord();
        ASSERT_TRUE(file.write(r));
        r.taken = 2;
        ASSERT_TRUE(file.write(r));
    }
    // A crash in the middle of the next write.
    std::ofstream(path, std::ios::app) << "{\"id\": \"sale-17\", \"tak";
    StateFile file;
    ASSERT_TRUE(file.open(path, false));
    // read must skip the torn tail and return the last complete record, the one with taken 2.
    std::optional<SaleRecord> r = file.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->taken, 2u);
    // The torn record does not swallow the next one.
    r->taken = 0;
    r->step = Step::Paying;
    // A write after the torn text must stay readable on its own, so read then returns Paying.
    ASSERT_TRUE(file.write(*r));
    EXPECT_EQ(file.read()->step, Step::Paying);
    // After clear, read finds no record at all.
    ASSERT_TRUE(file.clear());
    EXPECT_FALSE(file.read());
}

TEST_F(StateFileTest, OneTillAtATime) {
    StateFile first, second;
    ASSERT_TRUE(first.open(path, false));
    // The second open of the same path fails while the first still holds it.
    EXPECT_FALSE(second.open(path, false));
}

} // namespace
} // namespace zelm::till
