// SPDX-License-Identifier: MIT
// The receipt functions' frames byte for byte, the order of their checks and
// where their frame sequences stop, against a register that accepts every
// frame (and, where it matters, one that refuses a chosen frame).
#include "support/register_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using emu::Fault;
using zelmtest::Bytes;
using zelmtest::frame;
using zelmtest::kStatusPoll;
using zelmtest::sealed;

namespace {

using zelmtest::money;

// Fills a fixed-width field of the frame: the 4-byte cashier, the 20-byte section or bill number,
// and the 30, 10 and 20-byte name, code and article of a goods line.
Bytes text(std::string_view value, std::size_t width) { return zelmtest::padded(value, width); }

// Concatenates the parts in order into one payload for sealed().
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A quiet NaN, passed where a price, quantity or amount must be refused as not a number.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using Receipt = zelmtest::OnAcceptingRegister;

// Five frames, each followed by a status poll. The 0x6B frame holds the cashier "12" padded to 4
// bytes and then 0x01, and the section 3 goes into the 0x49 frame ahead of the name padded to 20.
TEST_F(Receipt, HeaderFramesWithAWaitAfterEach) {
    ASSERT_EQ(ZELM_printChequeHeader(0, "12", "Dairy", 3, 5), 0);
    const std::vector<Bytes> expected = {
        sealed(join({{0x6B}, text("12", 4), {0x01}})),
        kStatusPoll,
        frame({0x57, 0xBE, 0xFE}),
        kStatusPoll,
        sealed({0x46}),
        kStatusPoll,
        sealed({0x44}),
        kStatusPoll,
        sealed(join({{0x49, 3}, text("Dairy", 20)})),
        kStatusPoll,
    };
    EXPECT_EQ(sent(), expected);
    // 1 command byte, 4 cashier bytes, the 0x01 byte and 2 sealing bytes make 8.
    EXPECT_EQ(sent()[0].size(), 8u);
    // Index 8 is the 0x49 frame: 2 bytes, a 20-byte name and 2 sealing bytes make 24.
    EXPECT_EQ(sent()[8].size(), 24u);
}

// Kind 1 uses command 0x74 instead of 0x6B, and with these arguments the byte after the cashier is
// 0x00.
TEST_F(Receipt, HeaderOfTheSecondKindWithoutTovCheck) {
    ASSERT_EQ(ZELM_printChequeHeader(1, "1234", "S", 0, 0), 0);
    EXPECT_EQ(frames().front(), sealed(join({{0x74}, text("1234", 4), {0x00}})));
}

// The checks run in a fixed order, and each case shows which one wins. Kind 2 with good texts
// gives 243, a 5-character cashier or 21-character name gives 244, and an empty text gives 245
// even beside a too-long one or a bad kind. Nothing is sent for any of them.
TEST_F(Receipt, HeaderChecksInOrder) {
    EXPECT_EQ(ZELM_printChequeHeader(2, "1", "S", 0, 0), 243);
    EXPECT_EQ(ZELM_printChequeHeader(0, "12345", "S", 0, 0), 244);
    EXPECT_EQ(ZELM_printChequeHeader(0, "1", "123456789012345678901", 0, 0), 244);
    EXPECT_EQ(ZELM_printChequeHeader(0, "12345", "", 0, 0), 245) << "empty before too long";
    EXPECT_EQ(ZELM_printChequeHeader(9, "", "S", 0, 0), 245) << "texts before the kind";
    EXPECT_TRUE(sent().empty());
}

// printChequeHeader and closeCheque return 201 before any argument is checked. inputChequeBody
// refuses operation 41 and an empty name first. getResult and getDocStatus zero their output even
// when they fail.
TEST(ReceiptClosed, TheConnectionIsTestedWhereEachFunctionTestsIt) {
    ZELM_disconnect();
    EXPECT_EQ(ZELM_printChequeHeader(9, "", "", 0, 0), 201);
    EXPECT_EQ(ZELM_inputChequeBody(0, 41, 0, "X", "", "", 1, 1), 243) << "arguments before the connection";
    EXPECT_EQ(ZELM_inputChequeBody(0, 1, 0, "", "", "", 1, 1), 245);
    EXPECT_EQ(ZELM_inputChequeBody(0, 1, 0, "X", "", "", 1, 1), 201);
    EXPECT_EQ(ZELM_closeCheque(500, 0, "", -1, 0, 0, 0), 201);
    double subtotal = 5;
    EXPECT_EQ(ZELM_getResult(&subtotal), 201);
    EXPECT_EQ(subtotal, 0.0);
    unsigned int status = 5;
    EXPECT_EQ(ZELM_getDocStatus(&status), 201);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(ZELM_repeatWare(), 201);
    EXPECT_EQ(ZELM_cancellation(), 201);
}

// Kind 1 gives 0x73 (kind 0 gives 0x53), then operation 40, then -5 as 0x85, then 0x01 for the
// fractional quantity 1.5. The 82 bytes are 4 + 30 + 10 + 20 + two 8-byte amounts + 2 sealing
// bytes.
TEST_F(Receipt, GoodsLineLayout) {
    ASSERT_EQ(ZELM_inputChequeBody(1, 40, -5, "Milk 3.2%", "4600001", "ART-1", 89.9, 1.5), 0);
    const Bytes expected = sealed(join({{0x73, 40, 0x85, 0x01},
                                        text("Milk 3.2%", 30),
                                        text("4600001", 10),
                                        text("ART-1", 20),
                                        money(89.9),
                                        money(1.5)}));
    // With a nonzero percent, a fifth frame 0x25 follows 0x96, 0x8B and 0x91. With 0 there are
    // four frames.
    ASSERT_EQ(frames().size(), 5u) << "a markup adds 0x25";
    EXPECT_EQ(frames()[0], expected);
    EXPECT_EQ(frames()[0].size(), 82u);
    EXPECT_EQ(frames()[1], sealed({0x96}));
    EXPECT_EQ(frames()[2], sealed({0x8B}));
    EXPECT_EQ(frames()[3], sealed({0x91}));
    EXPECT_EQ(frames()[4], sealed({0x25}));
    // Five frames and five polls make ten requests.
    EXPECT_EQ(sent().size(), 10u) << "a wait after every frame";
}

// Bytes 34 to 63 follow the 4 leading bytes and the 30-byte name: they are the empty code and
// article fields.
TEST_F(Receipt, ASaleLineWithoutMarkupAndAWholeQuantity) {
    ASSERT_EQ(ZELM_inputChequeBody(0, 1, 0, "Bread", "", "", 0, 2.0), 0);
    ASSERT_EQ(frames().size(), 4u);
    const Bytes line = frames()[0];
    EXPECT_EQ(line[0], 0x53);
    EXPECT_EQ(line[2], 0x00) << "markup";
    EXPECT_EQ(line[3], 0x00) << "2.0 has no fraction";
    EXPECT_EQ(Bytes(line.begin() + 34, line.begin() + 64), join({text("", 10), text("", 20)}));
}

// The high bit marks a discount and the low seven bits hold the magnitude: -1 is 0x81 and -100 is
// 0x80 | 0x64 = 0xE4. closeCheque's 0x24 frame uses the same byte.
TEST_F(Receipt, PercentBytesAreSignAndMagnitude) {
    struct Case {
        int percent;
        std::uint8_t byte;
    };
    for (const Case &c : {Case{-100, 0xE4}, Case{-1, 0x81}, Case{127, 0x7F}, Case{1, 0x01}}) {
        reg.emulator.clearRequests();
        ASSERT_EQ(ZELM_inputChequeBody(0, 1, c.percent, "X", "", "", 1, 1), 0);
        EXPECT_EQ(frames()[0][2], c.byte) << c.percent;
        reg.emulator.clearRequests();
        ASSERT_EQ(ZELM_closeCheque(c.percent, 0, "", 1, 0, 0, 0), 0);
        EXPECT_EQ(frames()[0], sealed({0x24, c.byte})) << c.percent;
    }
}

// One inputChequeBody call's arguments with the status it must return. The kind is always passed
// as 0.
struct LineCheck {
    const char *name;
    unsigned opnum;
    int markup;
    const char *waresname, *warescode, *waresartic;
    double cost, unitnumber;
    unsigned expected;
};

// gtest prints the case name instead of the raw bytes of the struct.
void PrintTo(const LineCheck &c, std::ostream *os) { *os << c.name; }

class GoodsLineChecks : public Receipt, public ::testing::WithParamInterface<LineCheck> {};

TEST_P(GoodsLineChecks, Status) {
    const LineCheck &c = GetParam();
    EXPECT_EQ(ZELM_inputChequeBody(0, c.opnum, c.markup, c.waresname, c.warescode, c.waresartic, c.cost, c.unitnumber),
              c.expected);
    // A refused call sends nothing, and an accepted one sends at least its line.
    EXPECT_EQ(sent().empty(), c.expected != 0);
}

// The accepted ranges are operation 0 to 40, percent -100 to 127, price 0 to 99999999.99 and
// quantity 0 to 99999.999, with NaN refused. Text limits are name 1 to 30, code up to 10 and
// article up to 20. An empty name returns 245 ahead of any bad number.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoodsLineChecks,
    ::testing::Values(LineCheck{"Operation41", 41, 0, "X", "", "", 1, 1, 243},
                      LineCheck{"Markup128", 1, 128, "X", "", "", 1, 1, 243},
                      LineCheck{"DiscountBeyond100", 1, -101, "X", "", "", 1, 1, 243},
                      LineCheck{"NegativePrice", 1, 0, "X", "", "", -0.01, 1, 243},
                      LineCheck{"PriceTooHigh", 1, 0, "X", "", "", 100000000, 1, 243},
                      LineCheck{"PriceNotANumber", 1, 0, "X", "", "", kNaN, 1, 243},
                      LineCheck{"QuantityTooHigh", 1, 0, "X", "", "", 1, 100000, 243},
                      LineCheck{"NegativeQuantity", 1, 0, "X", "", "", 1, -1, 243},
                      LineCheck{"EmptyName", 1, 0, "", "", "", 1, 1, 245},
                      LineCheck{"EmptyNameWinsOverBadNumbers", 99, 999, "", "", "", -1, -1, 245},
                      LineCheck{"NameTooLong", 1, 0, "1234567890123456789012345678901", "", "", 1, 1, 244},
                      LineCheck{"CodeTooLong", 1, 0, "X", "12345678901", "", 1, 1, 244},
                      LineCheck{"ArticleTooLong", 1, 0, "X", "", "123456789012345678901", 1, 1, 244},
                      LineCheck{"HighestPriceAndQuantity", 40, 127, "X", "", "", 99999999.99, 99999.999, 0},
                      LineCheck{"ZeroPriceAndQuantity", 0, -100, "X", "", "", 0, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// With only cash, no 0x24, 0x47 or 0x4E frame goes. The 0x8E frame holds cash, cashless, credit
// and container in that order, and 0xE1 and 0x88 follow.
TEST_F(Receipt, CashOnlyClosingSendsPaymentsAndTheTwoClosingFrames) {
    ASSERT_EQ(ZELM_closeCheque(0, 0, "", 150.5, 0, 0, 0), 0);
    const std::vector<Bytes> expected = {
        sealed(join({{0x8E}, money(150.5), money(0), money(0), money(0)})),
        sealed({0xE1}),
        sealed({0x88}),
    };
    EXPECT_EQ(frames(), expected);
    // 1 command byte, four 8-byte amounts and 2 sealing bytes make 35.
    EXPECT_EQ(frames()[0].size(), 35u);
}

// The sequence runs 0x24 with -10 as 0x8A, then 0x47 with the 0x05 argument, then 0x4E with the
// bill number cut to its first 20 characters, then the payments and the two closing frames.
TEST_F(Receipt, FullClosingSendsEveryFrameInOrder) {
    ASSERT_EQ(ZELM_closeCheque(-10, 0x05, "CARD-0000000000000000001", 0, 100, 20, 3), 0);
    const std::vector<Bytes> expected = {
        sealed({0x24, 0x8A}),
        sealed({0x47, 0x05}),
        sealed(join({{0x4E}, text("CARD-000000000000000", 20)})),
        sealed(join({{0x8E}, money(0), money(100), money(20), money(3)})),
        sealed({0xE1}),
        sealed({0x88}),
    };
    EXPECT_EQ(frames(), expected);
}

struct CloseCheck {
    const char *name;
    int percent;
    const char *bill;
    double cash, cashless, credit, container;
};

void PrintTo(const CloseCheck &c, std::ostream *os) { *os << c.name; }

class CloseChecks : public Receipt, public ::testing::WithParamInterface<CloseCheck> {};

// A cashless or credit amount needs a bill number, and a bill number with cash alone is refused.
// Amounts must be numbers of at most 99999999.99 and not negative, and the percent must lie in
// -100 to 127.
TEST_P(CloseChecks, RefusedWith243BeforeSending) {
    const CloseCheck &c = GetParam();
    EXPECT_EQ(ZELM_closeCheque(c.percent, 0, c.bill, c.cash, c.cashless, c.credit, c.container), 243);
    EXPECT_TRUE(sent().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, CloseChecks,
                         ::testing::Values(CloseCheck{"CreditWithoutDocument", 0, "", 0, 0, 10, 0},
                                           CloseCheck{"CashlessWithoutDocument", 0, "", 0, 10, 0, 0},
                                           CloseCheck{"DocumentWithCashOnly", 0, "N1", 10, 0, 0, 0},
                                           CloseCheck{"CashTooHigh", 0, "", 100000000, 0, 0, 0},
                                           CloseCheck{"NegativeContainer", 0, "", 1, 0, 0, -1},
                                           CloseCheck{"CreditNotANumber", 0, "N1", 0, 0, kNaN, 0},
                                           CloseCheck{"PercentBelow", -101, "", 1, 0, 0, 0},
                                           CloseCheck{"PercentAbove", 128, "", 1, 0, 0, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Receipt, HighestAndLowestAmountsAreAccepted) {
    EXPECT_EQ(ZELM_closeCheque(0, 0, "", 99999999.99, 0, 0, 0), 0);
    EXPECT_EQ(ZELM_closeCheque(0, 0, "", 0, 0, 0, 0), 0);
}

// repeatWare sends 0x2A and cancellation sends 0x41 0x70 0x7F. Each is followed by a status poll.
TEST_F(Receipt, RepeatAndAnnulAreOneFrameAndAWait) {
    ASSERT_EQ(ZELM_repeatWare(), 0);
    ASSERT_EQ(ZELM_cancellation(), 0);
    EXPECT_EQ(sent(), (std::vector<Bytes>{sealed({0x2A}), kStatusPoll, frame({0x41, 0x70, 0x7F}), kStatusPoll}));
}

// Sequences against a register that refuses one chosen frame.
using ReceiptRefused = zelmtest::OnEmulator;

// The first two replies accept the header frame and its poll. The 0x57 frame then gets status
// 0x94, which comes back as 148, its decimal value, and no further request is sent.
TEST_F(ReceiptRefused, AHeaderStopsAtTheRefusedFrame) {
    reg.emulator.inject(Fault::replaceStatus(0), 2);    // header frame and its wait
    reg.emulator.inject(Fault::replaceStatus(0x94), 1); // 0x57
    EXPECT_EQ(ZELM_printChequeHeader(0, "1", "S", 0, 0), 148);
    EXPECT_EQ(sent().size(), 3u);
}

// The six accepted replies cover three frames with their polls. The 0x8E payment frame gets 0x83,
// returned as 131, as the seventh and last request.
TEST_F(ReceiptRefused, AClosingStopsAtAPaymentThatDoesNotCover) {
    reg.emulator.inject(Fault::replaceStatus(0), 6);    // percent, taxes, document, each with a wait
    reg.emulator.inject(Fault::replaceStatus(0x83), 1); // the payments
    EXPECT_EQ(ZELM_closeCheque(5, 1, "N1", 1, 1, 0, 0), 131);
    ASSERT_EQ(sent().size(), 7u);
    EXPECT_EQ(sent().back()[0], 0x8E) << "0xE1 and 0x88 never went";
}

// A no-paper status on a poll between frames does not stop the sequence. Four frames and four
// polls go, and the last poll's 0x85 is returned as 133.
TEST_F(ReceiptRefused, TheWaitsBetweenFramesDoNotStopTheSequence) {
    reg.emulator.inject(Fault::replaceStatus(0), 1);    // the goods line
    reg.emulator.inject(Fault::replaceStatus(0x85), 1); // its wait: no paper
    reg.emulator.inject(Fault::replaceStatus(0), 5);    // 0x96, wait, 0x8B, wait, 0x91
    reg.emulator.inject(Fault::replaceStatus(0x85), 1); // the last wait: no paper
    EXPECT_EQ(ZELM_inputChequeBody(0, 1, 0, "X", "", "", 1, 1), 133) << "the final wait is the result";
    EXPECT_EQ(sent().size(), 8u);
}

// Status 0x87 is returned as 204 rather than its decimal value, while 0x94 stays 148. The subtotal
// is zeroed both times, and the 0xA8 request gets no poll after either refusal.
TEST_F(ReceiptRefused, SubtotalWithoutReceiptIs204) {
    reg.emulator.inject(Fault::replaceStatus(0x87));
    double subtotal = 5;
    EXPECT_EQ(ZELM_getResult(&subtotal), 204);
    EXPECT_EQ(subtotal, 0.0);
    reg.emulator.inject(Fault::replaceStatus(0x94));
    subtotal = 5;
    EXPECT_EQ(ZELM_getResult(&subtotal), 148);
    EXPECT_EQ(subtotal, 0.0);
    EXPECT_EQ(sent(), (std::vector<Bytes>{sealed({0xA8}), sealed({0xA8})})) << "no wait after a refusal";
}

// The request 0xE7 asks for 2 bytes at 0x100C, given low byte first. The stored bytes 0x02, 0x01
// are read low byte first as 0x0102.
TEST_F(ReceiptRefused, DocumentStatusIsTheWordAt0x100C) {
    reg.emulator.configure([](emu::RegisterCore &core) { core.writeWorking(0x100C, frame({0x02, 0x01})); });
    unsigned int status = 0;
    ASSERT_EQ(ZELM_getDocStatus(&status), 0);
    EXPECT_EQ(status, 0x0102u);
    EXPECT_EQ(sent().front(), sealed({0xE7, 2, 0x0C, 0x10}));
}

} // namespace
