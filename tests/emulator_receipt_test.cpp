// SPDX-License-Identifier: MIT
// The emulated register selling: receipts from opening to closing or
// annulment, the order their commands must keep, what the runs of commands
// let through on either model and how a till gets out of one, shift reports
// and the day records they seal, the write-off, the journal's reports, the
// printing commands, the paper tape all of it leaves, and the flags of the
// status answer. Requests are sealed frames as a host sends them; addresses
// are literals on purpose, so that a wrong constant in the memory map
// shows. At the end, a lost answer in the middle of a run, through the
// driver.
#include "code_page.h"
#include "register_core.h"
#include "register_images.h"

#include "support/case_names.h"
#include "support/command_codes.h"
#include "support/frames.h"
#include "support/requests.h"
#include "support/register_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace zelmtest;

using namespace zelmtest::command;

// Drives emu::RegisterCore directly with sealed request frames and checks its answers, the
// counters in working memory, the records in fiscal memory, the cash drawer, the shift totals and
// the printed tape. The Till fixture starts from a fiscalised register with a cashier logged in;
// helpers build the header, goods-line and payment runs a host sends and read little-endian
// counters back. Table-driven suites cover rounding, commands out of order under default and
// strict runs, refused lines, payments and closing commands, print commands, shift reports,
// write-offs, journal requests and status flags. Most refusal cases also check that nothing
// changed and that the receipt can still be finished. The last suite works through the driver's
// API against an emulator that drops one answer.
constexpr std::uint8_t kHeaderRun[] = {0x57, 0x46, 0x44};
// Like kHeaderRun after an opening, these three single-byte requests must follow a goods frame in
// this order; the Stage values of fullScript() count them.
constexpr std::uint8_t kLineTail[] = {0x96, 0x8B, 0x91};

// A double as frames and memory carry it: IEEE, low byte first.
// A percent byte: sign and magnitude.
constexpr std::uint8_t markup(int percent) { return static_cast<std::uint8_t>(percent); }
// The high bit marks a discount, so discount(10) is 0x8A and discount(0) would be 0x80, the minus
// zero the tables expect refused; markup(127), 0x7F, is the largest markup.
constexpr std::uint8_t discount(int percent) { return static_cast<std::uint8_t>(0x80 + percent); }

// --- Requests as a host builds them ------------------------------------------

const emu::Cashier kPetrov{"5678", emu::cp866("Петров    "), 7};

using Line = zelmtest::GoodsLine;

// The goods frame and the tail that must follow it.
std::vector<Bytes> lineFrames(const Line &l) {
    // A line without a percent makes four frames, and one with a percent makes five, since the
    // percent request then ends the tail. fullScript() relies on this: its goods frame is the
    // sixth frame and its line percent the tenth.
    std::vector<Bytes> frames{goods(l)};
    for (std::uint8_t step : kLineTail) frames.push_back(request(step));
    if (l.percent != 0) frames.push_back(request(kLinePercent));
    return frames;
}

// The subtotal answer is compared byte for byte with the encoded double, so it must be exactly
// money(value), not just close to it.
Bytes subtotalIs(double value) { return ok(money(value)); }

// --- The register at the till ---------------------------------------------------

// A fiscalised register (shifts 1-3 closed, none open, 47 documents, an
// empty drawer) with Petrov logged in on 7 March 2024 at 10:15.
class Till : public ::testing::Test {
protected:
    // Fiscalising comes first because logInPetrov() sends its requests to the fiscalised register.
    void SetUp() override {
        emu::makeFiscalised(core);
        logInPetrov();
    }

    void logInPetrov() {
        // The administrator's check goes right before the login, as the shift reports below also
        // need it before each protected request.
        ASSERT_EQ(core.handle(checkAdmin()), ok());
        // The date and time run day, month, year, hour, minute: 7 March 2024, 10:15.
        ASSERT_EQ(core.handle(logIn(kLogIn, kPetrov, {7, 3, 24, 10, 15})), ok());
    }

    // Sends each frame, expecting each to be accepted.
    void accept(const std::vector<Bytes> &frames) {
        // ASSERT stops at the first frame not taken, and the message names that frame's command
        // byte in hex.
        for (const Bytes &frame : frames)
            ASSERT_EQ(core.handle(frame), ok()) << "command " << std::hex << int(frame[0]);
    }

    // Five frames: the opening with the given command, the three header steps and section 3.
    // Stage::Selling counts them.
    std::vector<Bytes> headerFrames(std::uint8_t command = kOpen) {
        std::vector<Bytes> frames{opening("5678", 0, command)};
        for (std::uint8_t step : kHeaderRun) frames.push_back(request(step));
        frames.push_back(section(3, "Dairy"));
        return frames;
    }

    void openReceipt() { accept(headerFrames()); }
    void sell(const Line &l) { accept(lineFrames(l)); }
    // The payment is followed by the two closing requests, and the receipt closes only after the
    // last of them.
    void pay(const Bytes &paymentFrame) { accept({paymentFrame, request(kBeforeClose), request(kClose)}); }

    // One receipt: a line at `price`, paid exactly in cash.
    void sellAndClose(double price) {
        openReceipt();
        sell({.price = price});
        pay(payment(price));
    }

    // Each protected request gets a check of its own just before it. A failed check is reported,
    // but the request is still sent and its answer returned.
    Bytes asAdmin(const Bytes &protectedRequest) {
        EXPECT_EQ(core.handle(checkAdmin()), ok()) << "the administrator's check";
        return core.handle(protectedRequest);
    }

    // Reads `bytes` cells low byte first, building the value from the highest cell down: cells
    // {0x30, 0x00} give 48.
    std::uint32_t counter(std::uint16_t address, std::size_t bytes) const {
        const Bytes cells = core.readWorking(address, bytes);
        std::uint32_t value = 0;
        for (std::size_t i = bytes; i-- > 0;) value = value << 8 | cells[i];
        return value;
    }

    // A good answer is a status byte, then the `count` bytes read, then two bytes more; the bytes
    // read are returned. On any other size an empty vector comes back, so later comparisons fail
    // instead of slicing out of range.
    Bytes fiscal(std::uint16_t word, std::uint8_t count) {
        const Bytes answer = core.handle(readFiscal(count, word));
        EXPECT_EQ(answer.size(), count + 3u);
        return answer.size() == count + 3u ? slice(answer, 1, count) : Bytes{};
    }

    // The register's clock in the same five bytes as the shift start kept at 0x101E: day, month,
    // year, hour, minute.
    Bytes now() const {
        const emu::RegisterTime t = core.now();
        return {static_cast<std::uint8_t>(t.day), static_cast<std::uint8_t>(t.month), static_cast<std::uint8_t>(t.year),
                static_cast<std::uint8_t>(t.hour), static_cast<std::uint8_t>(t.minute)};
    }

    // The command a status poll reports as still running.
    std::uint8_t running() {
        // A status answer is 7 bytes with the running command in byte 1. Any other size gives
        // 0xFF, which no test expects as a running command.
        const Bytes answer = core.handle(request(kStatus));
        return answer.size() == 7 ? answer[1] : 0xFF;
    }

    // Polls until the register reports nothing running.
    void waitIdle() {
        // Gives up after 10 polls. Each poll counts toward the end of a busy spell; a printing
        // command shows as running for two polls.
        for (int poll = 0; poll < 10 && running() != 0x00; ++poll) {}
    }

    // The lines printed after the first `from` ones. `from` is clamped to the tape's length, so a
    // count past the end gives an empty vector instead of a bad iterator.
    std::vector<std::string> tapeSince(std::size_t from) const {
        const std::vector<std::string> tape = core.tape();
        return std::vector<std::string>(tape.begin() + static_cast<std::ptrdiff_t>(std::min(from, tape.size())),
                                        tape.end());
    }

    bool tapeHas(std::string_view line) const {
        const std::vector<std::string> tape = core.tape();
        return std::find(tape.begin(), tape.end(), line) != tape.end();
    }

    emu::RegisterCore core;
};

// --- A whole receipt ------------------------------------------------------------------

TEST_F(Till, AWholeReceiptSumsItsLinesTakesItsCashAndOpensTheShift) {
    openReceipt();
    EXPECT_TRUE(core.receiptOpen());

    // 10.10 + 5% is 10.605: its double lies just below the half kopeck,
    // which still rounds away from zero.
    sell({.percent = markup(5), .price = 10.10, .quantity = 1});
    // 10.10 x 1.05 is 10.605, and its rounding to 10.61 is the half-away-from-zero case the
    // comment above describes.
    EXPECT_EQ(core.handle(request(kSubtotal)), subtotalIs(10.61));
    // 2.05 x 1.5 - 10% is 2.7675.
    sell({.percent = discount(10), .fractional = 1, .price = 2.05, .quantity = 1.5});
    // 2.7675 rounds to 2.77, and 10.61 + 2.77 is 13.38.
    EXPECT_EQ(core.handle(request(kSubtotal)), subtotalIs(13.38));
    sell({.command = kReturn, .price = 1.00, .quantity = 2});
    // The return of 1.00 x 2 takes 2.00 off: 13.38 - 2.00 = 11.38.
    EXPECT_EQ(core.handle(request(kSubtotal)), subtotalIs(11.38)) << "a return counts below zero";

    // 11.38 - 3% is 11.0386.
    ASSERT_EQ(core.handle(request(kReceiptPercent, {discount(3)})), ok());
    EXPECT_EQ(core.handle(request(kSubtotal)), subtotalIs(11.04)) << "the receipt-wide discount included";
    // Taxes move the receipt into closing. Mask 0x01 names a tax the fiscalised register has, and
    // the 20.00 paid leaves 8.96 change.
    ASSERT_EQ(core.handle(request(kTaxes, {0x01})), ok());
    pay(payment(20.00));

    EXPECT_FALSE(core.receiptOpen());
    // The drawer holds the total as an encoded double at 0x109C, so the change leaves the drawer
    // along with the cash.
    EXPECT_EQ(core.readWorking(0x109C, 8), money(11.04)) << "the drawer keeps the total, not the 20 paid";
    EXPECT_EQ(core.cashInDrawer(), 11.04);
    // The fiscalised register had 47 documents; this receipt is the 48th and one more completed
    // one.
    EXPECT_EQ(counter(0x1000, 4), 48u) << "total documents";
    EXPECT_EQ(counter(0x1032, 2), 43u) << "completed documents";
    EXPECT_EQ(counter(0x1036, 2), 2u) << "annulled documents untouched";
    EXPECT_EQ(counter(0x1030, 2), 1u) << "the shift's first receipt";
    EXPECT_EQ(core.readWorking(0x101E, 5), now()) << "the shift starts now";
    EXPECT_EQ(counter(0x100C, 2), 0u) << "no document open";
    EXPECT_TRUE(core.shiftOpen());
    // The three totals are kopecks of sales, returns and cash: the receipt sells 11.04 and puts
    // 11.04 in cash.
    EXPECT_EQ(core.shiftTotals(), (emu::ShiftTotals{1104, 0, 1104}));

    // Once the receipt is closed, a subtotal gets the same 0x87 status as on a register with no
    // receipt.
    EXPECT_EQ(core.handle(request(kSubtotal)), refused(0x87)) << "closed";
}

TEST_F(Till, TheDocumentStatusWordFollowsTheReceipt) {
    // The document status word at 0x100C, read as two little-endian bytes.
    const auto status = [&] { return counter(0x100C, 2); };
    ASSERT_EQ(core.handle(opening(kPetrov.password)), ok());
    EXPECT_EQ(status(), 1u) << "opened, header under way";
    accept({request(0x57), request(0x46), request(0x44), section(1, "A")});
    EXPECT_EQ(status(), 1u) << "open for goods";
    sell({.price = 5});
    EXPECT_EQ(status(), 1u);
    // Taxes are the step that takes the word from 1 to 2: the receipt is then closing.
    ASSERT_EQ(core.handle(request(kTaxes, {0x00})), ok());
    EXPECT_EQ(status(), 2u) << "closing";
    ASSERT_EQ(core.handle(payment(5)), ok());
    EXPECT_EQ(status(), 2u) << "paid";
    accept({request(kBeforeClose), request(kClose)});
    EXPECT_EQ(status(), 0u) << "closed";
    // A host reads the same word through a working-memory request and gets its bytes low byte
    // first.
    EXPECT_EQ(core.handle(readWorking(2, 0x100C)), ok({0x00, 0x00})) << "as a host reads it";
}

TEST_F(Till, TheSecondKindOfOpeningOpensTheSameReceipt) {
    accept(headerFrames(kOpenSecondKind));
    sell({.price = 3});
    pay(payment(3));
    // The same counters move as after a first-kind opening: 43 completed documents and the 3.00 in
    // the drawer.
    EXPECT_EQ(counter(0x1032, 2), 43u);
    EXPECT_EQ(core.cashInDrawer(), 3.0);
}

TEST_F(Till, OnlyTheShiftsFirstReceiptSetsItsStart) {
    sellAndClose(1);
    const Bytes start = core.readWorking(0x101E, 5);
    // The clock is moved a day and a few hours on. The second receipt must leave the shift start
    // where the first put it, while the shift's receipt count still rises to 2.
    ASSERT_EQ(core.handle(request(kSetClock, {8, 3, 24, 18, 40})), ok());
    sellAndClose(2);
    EXPECT_EQ(core.readWorking(0x101E, 5), start);
    EXPECT_EQ(counter(0x1030, 2), 2u);
    EXPECT_EQ(core.cashInDrawer(), 3.0);
}

// Amounts are price x quantity with the percent applied, then rounded to
// kopecks, half away from zero; the subtotal answers the exact double.
struct Rounding {
    // Used only to name the case through PrintTo.
    const char *name;
    Line line;
    // The exact subtotal after the one line, in roubles, compared through the encoded double.
    double subtotal;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const Rounding &r, std::ostream *out) { *out << r.name; }

// Worked cases: 1.005 lies just below 1.005 as a double, yet gives 1.01, and its return gives
// -1.01. 2.05 x 0.9 = 1.845 rounds to 1.85; 3.00 x 0.333 = 0.999 gives 1.00; 0.99 x 0.335 =
// 0.33165 gives 0.33. A 100% discount leaves 0.00, a 127% markup makes 1.00 into 2.27, and 0.10 x
// 3, just above 0.30 in doubles, still gives 0.30.
const Rounding kRoundings[] = {
    {"HalfKopeckUp", {.price = 1.005, .quantity = 1}, 1.01},
    {"HalfKopeckOfAReturnDown", {.command = kReturn, .price = 1.005, .quantity = 1}, -1.01},
    {"MarkupToAHalf", {.percent = markup(5), .price = 10.10, .quantity = 1}, 10.61},
    {"DiscountToAHalf", {.percent = discount(10), .price = 2.05, .quantity = 1}, 1.85},
    {"FractionalQuantity", {.fractional = 1, .price = 3.00, .quantity = 0.333}, 1.00},
    {"BelowAHalf", {.fractional = 1, .price = 0.99, .quantity = 0.335}, 0.33},
    {"WholeDiscount", {.percent = discount(100), .price = 7.77, .quantity = 3}, 0.00},
    {"LargestMarkup", {.percent = markup(127), .price = 1.00, .quantity = 1}, 2.27},
    {"DecimalsThatAddUp", {.fractional = 1, .price = 0.10, .quantity = 3}, 0.30},
};

class LineAmount : public Till, public ::testing::WithParamInterface<Rounding> {};

TEST_P(LineAmount, IsRoundedToKopecksHalfAwayFromZero) {
    openReceipt();
    sell(GetParam().line);
    EXPECT_EQ(core.handle(request(kSubtotal)), subtotalIs(GetParam().subtotal));
}

INSTANTIATE_TEST_SUITE_P(Receipt, LineAmount, ::testing::ValuesIn(kRoundings), zelmtest::byName);

TEST_F(Till, ARepeatedLineCountsOnceMoreEachTime) {
    openReceipt();
    sell({.name = "Bread", .price = 2.50, .quantity = 2});
    const std::size_t printed = core.tape().size();
    ASSERT_EQ(core.handle(request(kRepeatLine)), ok());
    EXPECT_EQ(core.handle(request(kSubtotal)), subtotalIs(10.00));
    // A second repeat may come straight after the first, since a repeat opens no tail.
    ASSERT_EQ(core.handle(request(kRepeatLine)), ok()) << "no tail after a repeat";
    EXPECT_EQ(core.handle(request(kSubtotal)), subtotalIs(15.00));
    EXPECT_EQ(tapeSince(printed), (std::vector<std::string>{"Bread", "  2 x 2.50                         =5.00",
                                                            "Bread", "  2 x 2.50                         =5.00"}));

    // After the return of 1.00 the last line is that return, so the repeat takes another 1.00 off:
    // 15 - 1 - 1 = 13.
    sell({.command = kReturn, .price = 1.00});
    ASSERT_EQ(core.handle(request(kRepeatLine)), ok());
    EXPECT_EQ(core.handle(request(kSubtotal)), subtotalIs(13.00)) << "the last line is the return";
}

// The last line does not carry over into the next receipt; the new one has no line to repeat and a
// subtotal of 0.
TEST_F(Till, ANewReceiptHasNoLineToRepeat) {
    openReceipt();
    sell({.price = 4});
    pay(payment(4));
    openReceipt();
    EXPECT_EQ(core.handle(request(kRepeatLine)), refused(0x94));
    EXPECT_EQ(core.handle(request(kSubtotal)), subtotalIs(0.0));
}

// --- Opening --------------------------------------------------------------------------

TEST_F(Till, AWrongCashierPasswordOpensNothing) {
    // A wrong password gets 0x87 and opens nothing, so a header step that follows gets 0x94. The
    // right password still opens a receipt afterwards.
    EXPECT_EQ(core.handle(opening("1234")), refused(0x87));
    EXPECT_FALSE(core.receiptOpen());
    EXPECT_EQ(core.handle(request(0x57)), refused(0x94)) << "no header to go on with";
    EXPECT_EQ(core.handle(opening("5678")), ok());
}

TEST_F(Till, WithNobodyLoggedInNoReceiptOpens) {
    // With nobody logged in, openings get 0x94 before any password is looked at.
    core.setCashier(std::nullopt);
    EXPECT_EQ(core.handle(opening("5678")), refused(0x94));
    EXPECT_EQ(core.handle(opening("0000")), refused(0x94)) << "not even with the administrator's password";
    EXPECT_FALSE(core.receiptOpen());
}

TEST_F(Till, AnOpeningOfAnotherLayoutOrFlagIsRefused) {
    // An opening without its flag bytes, or with two extra bytes, gets 0x94 for its length; flag 2
    // gets 0xA1 for its content, while flags 0 and 1 are taken elsewhere in this file.
    EXPECT_EQ(core.handle(request(kOpen, bytesOf("5678"))), refused(0x94));
    EXPECT_EQ(core.handle(request(kOpen, concat(bytesOf("5678"), {0, 0}))), refused(0x94));
    EXPECT_EQ(core.handle(opening("5678", 2)), refused(0xA1));
    EXPECT_FALSE(core.receiptOpen());
}

// --- The order of commands ---------------------------------------------------------------

// One receipt, every command it may take in the order it takes them: a line
// with a markup (so its tail ends in 0x25), then every optional closing
// command. Its total is 100 + 5% - 3% = 101.85.
std::vector<Bytes> fullScript() {
    // The frames come to 16: opening, three header steps and section (5); goods frame, three tail
    // steps and line percent (10); receipt percent (11); taxes (12); bill (13); payment (14); the
    // step before close (15); close (16). The total is 100.00 x 1.05 = 105.00, less 3% = 101.85,
    // so 200.00 leaves 98.15 change.
    std::vector<Bytes> script{opening(kPetrov.password)};
    for (std::uint8_t step : kHeaderRun) script.push_back(request(step));
    script.push_back(section(3, "Dairy"));
    for (const Bytes &frame : lineFrames({.percent = markup(5), .price = 100.00, .quantity = 1}))
        script.push_back(frame);
    script.push_back(request(kReceiptPercent, {discount(3)}));
    script.push_back(request(kTaxes, {0x01}));
    script.push_back(request(kBill, padded("SLIP-0001", 20)));
    script.push_back(payment(200.00));
    script.push_back(request(kBeforeClose));
    script.push_back(request(kClose));
    return script;
}

// Where in fullScript() a case stands: how many of its frames went before.
enum Stage : std::size_t {
    NoReceipt = 0,
    Opened = 1,
    HeaderHalfway = 2,
    Selling = 5,
    // InLineTail is the point right after the goods frame, before any tail step.
    InLineTail = 6,
    // AwaitingLinePercent comes after the three tail steps, when only the line's percent request
    // may follow.
    AwaitingLinePercent = 9,
    LineDone = 10,
    AfterPercent = 11,
    AfterTaxes = 12,
    AfterBill = 13,
    Paid = 14,
    AwaitingClose = 15,
};

// How a register holds the runs of a receipt (RegisterCore::setStrictRuns).
enum class Runs { Default, Strict };

// Gives the suffix used when a case's name is printed.
const char *nameOf(Runs runs) { return runs == Runs::Strict ? "Strict" : "Default"; }

struct OutOfOrder {
    const char *name;
    Stage stage;
    Bytes request;
    // Refused only by a register with strict runs: the default one lets
    // a till read its memory and annul in the middle of a run.
    bool strictOnly = false;
};

// Names the flag in the table, where a bare true would not say what it means.
constexpr bool kStrictOnly = true;

// A goods line that would be valid in a selling receipt, so a refusal can only come from where it
// is sent.
const Line kOtherLine{.price = 7.00};

// Each request, sent after its stage's frames of fullScript(), must get 0x94 (148). A case marked
// kStrictOnly runs only on strict runs; the default register takes that request mid-run.
const OutOfOrder kOutOfOrder[] = {
    {"HeaderStepWithoutReceipt", NoReceipt, request(0x57)},
    {"SectionWithoutReceipt", NoReceipt, section(1, "A")},
    {"LineWithoutReceipt", NoReceipt, goods(kOtherLine)},
    {"LineTailWithoutLine", NoReceipt, request(0x96)},
    {"RepeatWithoutReceipt", NoReceipt, request(kRepeatLine)},
    {"PercentWithoutReceipt", NoReceipt, request(kReceiptPercent, {1})},
    {"PaymentWithoutReceipt", NoReceipt, payment(1)},
    {"CloseWithoutReceipt", NoReceipt, request(kClose)},
    {"AnnulmentWithoutReceipt", NoReceipt, request(kAnnul)},
    {"HeaderStepSkipped", Opened, request(0x46)},
    {"SectionBeforeTheHeader", Opened, section(1, "A")},
    {"LineBeforeTheHeader", Opened, goods(kOtherLine)},
    {"SecondOpening", Opened, opening(kPetrov.password)},
    {"ClockReadInTheHeadersRun", Opened, request(kReadClock)},
    {"HeaderStepRepeated", HeaderHalfway, request(0x57)},
    {"HeaderStepsSwapped", HeaderHalfway, request(0x44)},
    {"OpeningInAnOpenReceipt", Selling, opening(kPetrov.password)},
    {"SecondKindOfOpeningInAnOpenReceipt", Selling, opening("5678", 0, kOpenSecondKind)},
    {"RepeatBeforeAnyLine", Selling, request(kRepeatLine)},
    {"PercentBeforeAnyLine", Selling, request(kReceiptPercent, {1})},
    {"PaymentBeforeAnyLine", Selling, payment(1)},
    {"LineTailBeforeAnyLine", Selling, request(0x96)},
    {"LinePercentWithoutLine", Selling, request(kLinePercent)},
    {"CloseBeforePayment", Selling, request(kClose)},
    {"StepBeforeCloseBeforePayment", Selling, request(kBeforeClose)},
    {"TailStepSkipped", InLineTail, request(0x8B)},
    {"LineInTheTail", InLineTail, goods(kOtherLine)},
    {"SubtotalInTheTail", InLineTail, request(kSubtotal)},
    {"AnnulmentInTheTail", InLineTail, request(kAnnul), kStrictOnly},
    {"TextInTheTail", InLineTail, request(kText, bytesOf("x"))},
    {"MemoryReadInTheTail", InLineTail, readWorking(2, 0x100C), kStrictOnly},
    {"TailStepRepeated", AwaitingLinePercent, request(0x91)},
    {"PaymentBeforeTheLinePercent", AwaitingLinePercent, payment(200)},
    {"LinePercentTwice", LineDone, request(kLinePercent)},
    {"PercentTwice", AfterPercent, request(kReceiptPercent, {1})},
    {"LineWhileClosing", AfterPercent, goods(kOtherLine)},
    {"RepeatWhileClosing", AfterPercent, request(kRepeatLine)},
    {"PercentAfterTaxes", AfterTaxes, request(kReceiptPercent, {1})},
    {"TaxesAfterBill", AfterBill, request(kTaxes, {0x01})},
    {"BillTwice", AfterBill, request(kBill, padded("X", 20))},
    {"CloseRightAfterPayment", Paid, request(kClose)},
    {"PaymentTwice", Paid, payment(200)},
    {"AnnulmentOfAPaidReceipt", Paid, request(kAnnul), kStrictOnly},
    {"SubtotalOfAPaidReceipt", Paid, request(kSubtotal)},
    {"BillAfterPayment", Paid, request(kBill, padded("X", 20))},
    {"StepBeforeCloseTwice", AwaitingClose, request(kBeforeClose)},
};

struct OutOfOrderIn {
    OutOfOrder command;
    Runs runs;
};

// Prints a case as its name and its runs, for example "TailStepSkipped Strict".
void PrintTo(const OutOfOrderIn &o, std::ostream *out) { *out << o.command.name << " " << nameOf(o.runs); }

// The cases a register holding its runs so refuses.
std::vector<OutOfOrderIn> outOfOrderIn(Runs runs) {
    // Every case goes into the strict list; the default list leaves out the strictOnly ones.
    std::vector<OutOfOrderIn> cases;
    for (const OutOfOrder &o : kOutOfOrder)
        if (runs == Runs::Strict || !o.strictOnly) cases.push_back({o, runs});
    return cases;
}

class OutOfOrderCommand : public Till, public ::testing::WithParamInterface<OutOfOrderIn> {};

// The refused command must leave everything as it was: memory, paper, and
// the receipt itself, which the rest of the script then finishes with the
// total it would have had.
TEST_P(OutOfOrderCommand, IsRefusedWith148AndChangesNothing) {
    // The runs are chosen before any frame is sent.
    core.setStrictRuns(GetParam().runs == Runs::Strict);
    const std::vector<Bytes> script = fullScript();
    const std::size_t stage = GetParam().command.stage;
    // Plays fullScript() up to the case's stage, expecting each frame to be taken.
    accept(std::vector<Bytes>(script.begin(), script.begin() + static_cast<std::ptrdiff_t>(stage)));
    // Snapshots all 0x10000 bytes of working memory together with the tape and the receipt flag,
    // so that any trace of the refused command shows.
    const Bytes memory = core.workingMemory().read(0, 0x10000);
    const std::vector<std::string> tape = core.tape();
    const bool open = core.receiptOpen();

    EXPECT_EQ(core.handle(GetParam().command.request), refused(0x94));
    EXPECT_EQ(core.workingMemory().read(0, 0x10000), memory);
    EXPECT_EQ(core.tape(), tape);
    EXPECT_EQ(core.receiptOpen(), open);

    // The rest of the script must be taken from the very point of the refusal: the run under way
    // was neither broken nor moved on.
    accept(std::vector<Bytes>(script.begin() + static_cast<std::ptrdiff_t>(stage), script.end()));
    // The drawer started empty, so it holds exactly the receipt's 101.85, and the completed count
    // rises from 42 to 43.
    EXPECT_EQ(core.cashInDrawer(), 101.85);
    EXPECT_EQ(counter(0x1032, 2), 43u);
}

// Both instantiations give a case the same name; their DefaultRuns and StrictRuns prefixes tell
// them apart.
std::string outOfOrderName(const ::testing::TestParamInfo<OutOfOrderIn> &info) { return info.param.command.name; }

INSTANTIATE_TEST_SUITE_P(DefaultRuns, OutOfOrderCommand, ::testing::ValuesIn(outOfOrderIn(Runs::Default)),
                         outOfOrderName);
INSTANTIATE_TEST_SUITE_P(StrictRuns, OutOfOrderCommand, ::testing::ValuesIn(outOfOrderIn(Runs::Strict)),
                         outOfOrderName);

// Inside the goods line's tail, a status poll and a repeat request both answer with status 0 and
// the tail goes on. 50.00 less 2% is 49.00.
TEST_F(Till, PollsAndRepeatsDoNotBreakARun) {
    openReceipt();
    ASSERT_EQ(core.handle(goods({.percent = discount(2), .price = 50})), ok());
    EXPECT_EQ(core.handle(request(kStatus)).at(0), 0x00);
    EXPECT_EQ(core.handle(request(kRepeat)).at(0), 0x00);
    accept({request(0x96), request(0x8B)});
    EXPECT_EQ(core.handle(request(kStatus)).at(0), 0x00);
    accept({request(0x91), request(kLinePercent)});
    EXPECT_EQ(core.handle(request(kSubtotal)), subtotalIs(49.00));
}

// With a receipt open, report requests are refused even right after the administrator's check, as
// are a write-off and a journal report; memory is unchanged and the receipt stays open.
TEST_F(Till, AReceiptLeavesProtectedCommandsRefusedEvenWhenArmed) {
    sellAndClose(5);
    openReceipt();
    const Bytes memory = core.workingMemory().read(0, 0x10000);
    for (const Bytes &report : {request(kClosing, {1}), request(kReadings, {0}), request(kBriefClosing, {1})})
        EXPECT_EQ(asAdmin(report), refused(0x94)) << "command " << std::hex << int(report[0]);
    EXPECT_EQ(core.handle(request(kWriteOff, {1, 0})), refused(0x94));
    EXPECT_EQ(core.handle(request(kJournal, {0xA4})), refused(0x94));
    EXPECT_EQ(core.workingMemory().read(0, 0x10000), memory);
    EXPECT_TRUE(core.receiptOpen());
}

// --- Runs, and a till's way out of one ---------------------------------------------------

// What a register takes at a stage of fullScript(): polls and repeats it
// always takes; `reads` are 0xE7 and 0x97, `others` a command of no run (the
// clock's read). `document` is the status word a working-memory read finds
// at 0x100C, and `annulment` the status 0x41 gets.
struct RunCase {
    const char *name;
    Runs runs;
    Stage stage;
    bool reads;
    bool others;
    std::uint16_t document;
    std::uint8_t annulment;
};

void PrintTo(const RunCase &r, std::ostream *out) { *out << r.name; }

// Names the boolean columns of kRunCases.
constexpr bool kTaken = true;
constexpr bool kRefused = false;

// The default register refuses only the clock read, and only within the header, the goods line's
// tail and the stretch from payment to close. A strict one refuses reads and annulment there as
// well. Both take everything while selling and while closing. The document word goes from 0 to 1
// on opening and to 2 once closing begins. An annulment gets 0x94 only when there is no receipt,
// or on a strict register inside those runs.
const RunCase kRunCases[] = {
    {"DefaultNoReceipt", Runs::Default, NoReceipt, kTaken, kTaken, 0, 0x94},
    {"DefaultHeaderUnderWay", Runs::Default, Opened, kTaken, kRefused, 1, 0x00},
    {"DefaultSelling", Runs::Default, Selling, kTaken, kTaken, 1, 0x00},
    {"DefaultInLineTail", Runs::Default, InLineTail, kTaken, kRefused, 1, 0x00},
    {"DefaultAwaitingLinePercent", Runs::Default, AwaitingLinePercent, kTaken, kRefused, 1, 0x00},
    {"DefaultClosing", Runs::Default, AfterPercent, kTaken, kTaken, 2, 0x00},
    {"DefaultPaid", Runs::Default, Paid, kTaken, kRefused, 2, 0x00},
    {"DefaultAwaitingClose", Runs::Default, AwaitingClose, kTaken, kRefused, 2, 0x00},
    {"StrictNoReceipt", Runs::Strict, NoReceipt, kTaken, kTaken, 0, 0x94},
    {"StrictHeaderUnderWay", Runs::Strict, Opened, kRefused, kRefused, 1, 0x94},
    {"StrictSelling", Runs::Strict, Selling, kTaken, kTaken, 1, 0x00},
    {"StrictInLineTail", Runs::Strict, InLineTail, kRefused, kRefused, 1, 0x94},
    {"StrictAwaitingLinePercent", Runs::Strict, AwaitingLinePercent, kRefused, kRefused, 1, 0x94},
    {"StrictClosing", Runs::Strict, AfterPercent, kTaken, kTaken, 2, 0x00},
    {"StrictPaid", Runs::Strict, Paid, kRefused, kRefused, 2, 0x94},
    {"StrictAwaitingClose", Runs::Strict, AwaitingClose, kRefused, kRefused, 2, 0x94},
};

// With 100.00 in the drawer beforehand, so that an annulment that touched
// it would show.
class RunsOfCommands : public Till, public ::testing::WithParamInterface<RunCase> {
protected:
    // Till::SetUp goes first, so the register is fiscalised and the cashier logged in before
    // 100.00 is written into the drawer, the runs are chosen and the script is played up to the
    // stage.
    void SetUp() override {
        Till::SetUp();
        core.writeWorking(0x109C, money(100.00));
        core.setStrictRuns(GetParam().runs == Runs::Strict);
        accept(std::vector<Bytes>(script.begin(), script.begin() + static_cast<std::ptrdiff_t>(GetParam().stage)));
    }

    // The script from where the case stands, expecting each frame to be
    // taken; the receipt then pays 101.85 in cash.
    void finishScript() {
        // Sends the rest of fullScript() from the case's stage, expecting each frame to be taken.
        accept(std::vector<Bytes>(script.begin() + static_cast<std::ptrdiff_t>(GetParam().stage), script.end()));
    }

    // An empty answer gives 0xFF, so it cannot pass for status 0.
    static std::uint8_t statusOf(const Bytes &answer) { return answer.empty() ? 0xFF : answer[0]; }

    // Built in the member initializer, before SetUp runs, so SetUp can already play part of it.
    const std::vector<Bytes> script = fullScript();
};

// None of these changes anything; the run, if one is under way, goes on
// after them as if they had not come.
TEST_P(RunsOfCommands, TakePollsRepeatsAndWhatTheRunsAllow) {
    const RunCase &c = GetParam();
    const Bytes memory = core.workingMemory().read(0, 0x10000);
    const std::vector<std::string> tape = core.tape();

    EXPECT_EQ(statusOf(core.handle(request(kStatus))), 0x00);
    EXPECT_EQ(statusOf(core.handle(request(kRepeat))), 0x00);
    // The status word is read the way a host reads it. When reads are taken, the answer carries
    // the word's low byte and a zero high byte.
    const Bytes word = core.handle(readWorking(2, 0x100C));
    EXPECT_EQ(word, c.reads ? ok({static_cast<std::uint8_t>(c.document), 0x00}) : refused(0x94));
    EXPECT_EQ(statusOf(core.handle(readFiscal(2, 0xC000))), c.reads ? 0x00 : 0x94);
    EXPECT_EQ(statusOf(core.handle(request(kReadClock))), c.others ? 0x00 : 0x94);
    EXPECT_EQ(core.workingMemory().read(0, 0x10000), memory);
    EXPECT_EQ(core.tape(), tape);

    finishScript();
    // The 100.00 already in the drawer plus the receipt's 101.85.
    EXPECT_EQ(core.cashInDrawer(), 201.85);
    EXPECT_EQ(counter(0x1032, 2), 43u);
}

// An annulment counts one document more, annulled, prints its line, and
// leaves the drawer and the shift as they were, even after the payment; the
// run under way goes with the receipt. A refused one leaves the receipt to
// be finished.
TEST_P(RunsOfCommands, AnAnnulmentEndsTheReceiptInItsPhaseOrIsRefused) {
    const RunCase &c = GetParam();
    const Bytes memory = core.workingMemory().read(0, 0x10000);
    const std::size_t printed = core.tape().size();

    // refused(0x00) is the accepted answer here, as in the payment table. Any other status leaves
    // the receipt to be finished, after memory and tape are checked unchanged.
    ASSERT_EQ(core.handle(request(kAnnul)), refused(c.annulment));
    if (c.annulment != 0x00) {
        EXPECT_EQ(core.workingMemory().read(0, 0x10000), memory);
        EXPECT_EQ(core.tape().size(), printed);
        finishScript();
        EXPECT_EQ(core.cashInDrawer(), 201.85);
        return;
    }
    EXPECT_FALSE(core.receiptOpen());
    // An annulment counts one more document, 48 in all, and one more annulled one, 3 in all, while
    // the completed count stays at 42 and no shift opens.
    EXPECT_EQ(counter(0x1036, 2), 3u) << "annulled documents";
    EXPECT_EQ(counter(0x1000, 4), 48u) << "total documents";
    EXPECT_EQ(counter(0x1032, 2), 42u) << "completed documents";
    EXPECT_EQ(counter(0x1030, 2), 0u) << "no shift opened";
    EXPECT_EQ(counter(0x100C, 2), 0u) << "no document open";
    // The 100.00 put in the drawer beforehand is untouched, even in the cases annulled after
    // payment.
    EXPECT_EQ(core.cashInDrawer(), 100.00);
    EXPECT_EQ(core.shiftTotals(), emu::ShiftTotals{});
    EXPECT_EQ(tapeSince(printed), (std::vector<std::string>{"ЧЕК АННУЛИРОВАН", std::string(40, '=')}));
    // script[c.stage] is the frame the receipt would have taken next; with the receipt gone it
    // gets 0x94.
    EXPECT_EQ(core.handle(script[c.stage]), refused(0x94)) << "the receipt's next command has none to go to";

    // A new receipt goes through normally afterwards: 100.00 + 4.00 in the drawer and document 49.
    sellAndClose(4.00);
    EXPECT_EQ(core.cashInDrawer(), 104.00);
    EXPECT_EQ(counter(0x1000, 4), 49u);
}

INSTANTIATE_TEST_SUITE_P(Receipt, RunsOfCommands, ::testing::ValuesIn(kRunCases), zelmtest::byName);

// --- Goods lines refused for their content ------------------------------------------------

using BadLine = zelmtest::Refusal;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// Bad content gets 0xA1 and a wrong length 0x94. A goods request carries 79 data bytes, so 78 is
// cut short and 80 is a byte too many. Operation 2 is not written in the fiscalised register, a
// quantity of 1.5 needs the fractional flag, and percent 0x80 is the refused minus zero.
const BadLine kBadLines[] = {
    {"Operation41", goods({.operation = 41}), 0xA1},
    {"OperationNeverWritten", goods({.operation = 2}), 0xA1},
    {"MinusZeroPercent", goods({.percent = 0x80}), 0xA1},
    {"DiscountBeyondTheWholePrice", goods({.percent = discount(101)}), 0xA1},
    {"FractionalFlag2", goods({.fractional = 2}), 0xA1},
    {"FractionUnannounced", goods({.quantity = 1.5}), 0xA1},
    {"NegativePrice", goods({.price = -1.0}), 0xA1},
    {"NegativeQuantity", goods({.fractional = 1, .quantity = -0.5}), 0xA1},
    {"NaNPrice", goods({.price = kNaN}), 0xA1},
    {"NaNQuantity", goods({.fractional = 1, .quantity = kNaN}), 0xA1},
    {"InfinitePrice", goods({.price = kInfinity}), 0xA1},
    {"ReturnOfOperation41", goods({.command = kReturn, .operation = 41}), 0xA1},
    {"CutShort", request(kSale, slice(goods({}), 1, 78)), 0x94},
    {"ByteTooMany", request(kSale, concat(slice(goods({}), 1, 79), {0})), 0x94},
};

class RefusedLine : public Till, public ::testing::WithParamInterface<BadLine> {};

TEST_P(RefusedLine, AddsNothingAndStartsNoTail) {
    openReceipt();
    const std::vector<std::string> tape = core.tape();
    EXPECT_EQ(core.handle(GetParam().request), refused(GetParam().status));
    EXPECT_EQ(core.tape(), tape);
    // A refused line starts no tail, so a subtotal is answered at once and is still 0.
    EXPECT_EQ(core.handle(request(kSubtotal)), subtotalIs(0.0)) << "no tail under way, nothing added";
    // A good line afterwards is taken as usual.
    sell({.price = 2});
    EXPECT_EQ(core.handle(request(kSubtotal)), subtotalIs(2.0));
}

INSTANTIATE_TEST_SUITE_P(Receipt, RefusedLine, ::testing::ValuesIn(kBadLines), zelmtest::byName);

TEST_F(Till, ALineMayNameAnyOperationTheAdministratorWrote) {
    // Once the administrator's data holds operation 40, a line may name it; operation 2 is still
    // refused, and operation 0 is taken here as well.
    emu::putOperation(core, 40, emu::cp866("Возврат"), 4);
    openReceipt();
    ASSERT_EQ(core.handle(goods({.operation = 2})), refused(0xA1));
    sell({.operation = 40, .price = 3});
    sell({.operation = 0, .price = 4});
    EXPECT_EQ(core.handle(request(kSubtotal)), subtotalIs(7.0));
}

// --- Closing: percent, taxes, payments ---------------------------------------------------

struct PaymentCase {
    const char *name;
    Bytes payment;
    std::uint8_t status;
    // The drawer's content after the close when the payment is taken; for refused cases it stays
    // 100.00.
    double drawer; // after closing, when accepted
};

// Lets gtest print a case by its name.
void PrintTo(const PaymentCase &p, std::ostream *out) { *out << p.name; }

// Against a total of 10.00, with 100.00 in the drawer: enough to hand back
// any overpayment, so that only the payment rule can refuse it.
const PaymentCase kPayments[] = {
    {"ExactCash", payment(10.00), 0x00, 110.00},
    {"CashWithChange", payment(50.00), 0x00, 110.00},
    {"ExactCard", payment(0, 10.00), 0x00, 100.00},
    {"SplitWithChangeInCash", payment(20.00, 5.00), 0x00, 105.00},
    {"AllFourKinds", payment(1.00, 2.00, 3.00, 4.00), 0x00, 101.00},
    {"CashAKopeckShort", payment(9.99), 0x83, 100.00},
    {"NothingPaid", payment(0), 0x83, 100.00},
    {"CardBeyondTheTotal", payment(0, 10.01), 0x83, 100.00},
    {"CardBeyondTheTotalWithCash", payment(5.00, 10.01), 0x83, 100.00},
    {"CreditAndContainerBeyondTheTotal", payment(5.00, 0, 6.00, 5.00), 0x83, 100.00},
    {"NegativeCash", payment(-10.00, 20.00), 0xA1, 100.00},
    {"NaNCard", payment(10.00, kNaN), 0xA1, 100.00},
    {"CutShort", request(kPay, Bytes(31, 0)), 0x94, 100.00},
};

class Payment : public Till, public ::testing::WithParamInterface<PaymentCase> {};

TEST_P(Payment, SettlesTheTotalOrLeavesTheReceiptToPayAgain) {
    const PaymentCase &c = GetParam();
    core.writeWorking(0x109C, money(100.00));
    openReceipt();
    sell({.price = 10.00});
    // A refused payment's answer is a bare status; refused(0x00) matches the accepted answer.
    ASSERT_EQ(core.handle(c.payment), refused(c.status)) << "as a bare status when refused";
    if (c.status == 0x00) {
        accept({request(kBeforeClose), request(kClose)});
        EXPECT_EQ(core.cashInDrawer(), c.drawer);
        // The shift's cash total, in kopecks, grows by what the drawer gained: 105.00 - 100.00
        // gives 500.
        EXPECT_EQ(core.shiftTotals().cash, std::llround((c.drawer - 100.00) * 100));
    } else {
        EXPECT_EQ(core.cashInDrawer(), c.drawer);
        // After a refused payment the receipt is still unpaid: the step before close gets 0x94,
        // and a correct payment then closes it with 110.00 in the drawer.
        EXPECT_EQ(core.handle(request(kBeforeClose)), refused(0x94)) << "not paid";
        pay(payment(10.00));
        EXPECT_EQ(core.cashInDrawer(), 110.00);
    }
}

INSTANTIATE_TEST_SUITE_P(Receipt, Payment, ::testing::ValuesIn(kPayments), zelmtest::byName);

TEST_F(Till, AReturnIsPaidOutOfTheDrawerOnlyAsFarAsItHolds) {
    openReceipt();
    sell({.command = kReturn, .price = 30.00});
    EXPECT_EQ(core.handle(request(kSubtotal)), subtotalIs(-30.00));
    // A cash return is paid out of the drawer, and an empty drawer cannot cover 30.00, so the
    // payment gets 0x83.
    EXPECT_EQ(core.handle(payment(30.00)), refused(0x83)) << "the drawer is empty";

    core.writeWorking(0x109C, money(50.00));
    pay(payment(30.00));
    EXPECT_EQ(core.cashInDrawer(), 20.00);
    // 50.00 - 30.00 leaves 20.00 in the drawer; the returns total rises by 3000 kopecks and cash
    // falls by 3000.
    EXPECT_EQ(core.shiftTotals(), (emu::ShiftTotals{0, 3000, -3000}));

    openReceipt();
    sell({.command = kReturn, .price = 30.00});
    pay(payment(0, 30.00));
    EXPECT_EQ(core.cashInDrawer(), 20.00) << "a return to the card leaves the drawer";
    // A return paid to the card adds another 3000 to returns but leaves cash and the drawer as
    // they were.
    EXPECT_EQ(core.shiftTotals(), (emu::ShiftTotals{0, 6000, -3000}));
}

TEST_F(Till, AMarkupOnTheWholeReceiptRaisesWhatIsDue) {
    openReceipt();
    sell({.price = 10.00, .quantity = 3});
    ASSERT_EQ(core.handle(request(kReceiptPercent, {markup(10)})), ok());
    // 30.00 x 1.10 is 33.00, so 32.99 in cash falls a kopeck short with 0x83.
    EXPECT_EQ(core.handle(request(kSubtotal)), subtotalIs(33.00));
    EXPECT_EQ(core.handle(payment(32.99)), refused(0x83));
    pay(payment(33.00));
    EXPECT_EQ(core.cashInDrawer(), 33.00);
}

TEST_F(Till, AReceiptWidePercentOnAReturnRoundsAwayFromZeroToo) {
    core.writeWorking(0x109C, money(10.00));
    openReceipt();
    sell({.command = kReturn, .price = 1.50});
    // -1.50 - 1% is -1.485.
    ASSERT_EQ(core.handle(request(kReceiptPercent, {discount(1)})), ok());
    EXPECT_EQ(core.handle(request(kSubtotal)), subtotalIs(-1.49));
    pay(payment(1.49));
    // The 1.49 is paid out of the drawer: 10.00 - 1.49 = 8.51.
    EXPECT_EQ(core.cashInDrawer(), 8.51);
}

using ClosingRefusal = zelmtest::Refusal;

// Refused closing commands: the minus-zero percent 0x80 and a 101% discount get 0xA1, as does a
// tax mask naming a tax that is not written (0x02 here). A bill must be exactly 20 bytes, so 19
// gets 0x94, as does a percent or tax request with the wrong number of bytes.
const ClosingRefusal kClosingRefusals[] = {
    {"PercentMinusZero", request(kReceiptPercent, {0x80}), 0xA1},
    {"DiscountBeyondTheWholeTotal", request(kReceiptPercent, {discount(101)}), 0xA1},
    {"PercentWithoutItsByte", request(kReceiptPercent), 0x94},
    {"TaxNeverWritten", request(kTaxes, {0x02}), 0xA1},
    {"TaxesOneWrittenOneNot", request(kTaxes, {0x81}), 0xA1},
    {"TaxesWithAByteTooMany", request(kTaxes, {0x01, 0x00}), 0x94},
    {"BillCutShort", request(kBill, padded("X", 19)), 0x94},
};

class RefusedClosingCommand : public Till, public ::testing::WithParamInterface<ClosingRefusal> {};

TEST_P(RefusedClosingCommand, LeavesTheReceiptSellingAsBefore) {
    openReceipt();
    sell({.price = 10.00});
    EXPECT_EQ(core.handle(GetParam().request), refused(GetParam().status));
    // The document word still reads 1, so closing has not begun and a further line may be sold:
    // 10.00 + 1.00 = 11.00.
    EXPECT_EQ(counter(0x100C, 2), 1u) << "closing has not begun";
    sell({.price = 1.00});
    EXPECT_EQ(core.handle(request(kSubtotal)), subtotalIs(11.00));
}

INSTANTIATE_TEST_SUITE_P(Receipt, RefusedClosingCommand, ::testing::ValuesIn(kClosingRefusals), zelmtest::byName);

// --- Annulment -----------------------------------------------------------------------------

TEST_F(Till, AnAnnulledReceiptCountsAsADocumentAndNowhereElse) {
    openReceipt();
    sell({.price = 99.00});
    ASSERT_EQ(core.handle(request(kReceiptPercent, {discount(1)})), ok());
    // The receipt is annulled in its closing phase, after the receipt-wide discount.
    ASSERT_EQ(core.handle(request(kAnnul)), ok()) << "annulled while closing";

    EXPECT_FALSE(core.receiptOpen());
    EXPECT_EQ(counter(0x1036, 2), 3u) << "annulled documents";
    EXPECT_EQ(counter(0x1000, 4), 48u) << "total documents";
    EXPECT_EQ(counter(0x1032, 2), 42u) << "completed documents untouched";
    EXPECT_EQ(counter(0x1030, 2), 0u) << "the shift not opened by it";
    EXPECT_EQ(counter(0x100C, 2), 0u);
    // The drawer stays empty and the shift totals stay zero: nothing of the annulled 99.00 is
    // counted.
    EXPECT_EQ(core.cashInDrawer(), 0.0);
    EXPECT_EQ(core.shiftTotals(), emu::ShiftTotals{});
    EXPECT_TRUE(tapeHas("ЧЕК АННУЛИРОВАН"));
    // After annulment there is no receipt: a subtotal gets 0x87 and a second annulment 0x94.
    EXPECT_EQ(core.handle(request(kSubtotal)), refused(0x87));
    EXPECT_EQ(core.handle(request(kAnnul)), refused(0x94)) << "nothing left to annul";

    sellAndClose(4.00);
    EXPECT_EQ(core.cashInDrawer(), 4.00) << "the next receipt starts from nothing";
}

TEST(Subtotal, WithoutAReceiptIsRefusedWith135) {
    emu::RegisterCore core;
    // A blank register answers a subtotal with the bare sealed status 0x87.
    EXPECT_EQ(core.handle(request(kSubtotal)), sealed({0x87}));
    // A subtotal with a data byte gets 0x94, a verdict on the frame's length, before the missing
    // receipt would give 0x87.
    EXPECT_EQ(core.handle(request(kSubtotal, {0})), sealed({0x94})) << "data it does not take";
}

// --- The paper tape ----------------------------------------------------------------------------

TEST_F(Till, AReceiptPrintsItsHeaderLinesAndTotalsInCyrillic) {
    // The section is sent in full here instead of through section(), so that its name is written
    // in the printer's code page.
    accept({opening(kPetrov.password), request(0x57), request(0x46), request(0x44),
            request(kSection, concat({3}, padded(emu::cp866("Молочный"), 20)))});
    // 45.50 x 2 = 91.00; 100.00 paid leaves 9.00 change. Document 48 and the date and time on the
    // tape come from the login.
    sell({.name = emu::cp866("Молоко"), .price = 45.50, .quantity = 2});
    pay(payment(100.00));
    EXPECT_EQ(core.tape(), (std::vector<std::string>{
                               "ООО \"Ромашка\"",
                               "г. Москва, ул. Садовая, д. 1",
                               "ИНН 770123456789",
                               "Спасибо за покупку!",
                               "КАССИР Петров",
                               "ОТДЕЛ 3 Молочный",
                               "ДОК. №48                  07.03.24 10:15",
                               std::string(40, '-'),
                               "Молоко",
                               "  2 x 45.50                       =91.00",
                               std::string(40, '-'),
                               "ИТОГ                               91.00",
                               "НАЛИЧНЫМИ                         100.00",
                               "СДАЧА                               9.00",
                               std::string(40, '='),
                           }));
}

TEST_F(Till, TheClosingPrintsPercentTaxesPaymentsAndTheBill) {
    ASSERT_EQ(core.handle(checkAdmin()), ok());
    // The administrator writes a second tax at 10 percent with request 0x67. The tax mask 0x03
    // below then takes both this tax and the first.
    ASSERT_EQ(core.handle(request(0x67, concat({2, 10}, padded(emu::cp866("НДС 10%"), 18)))), ok());
    openReceipt();
    sell({.percent = discount(10), .fractional = 1, .name = "Cheese", .price = 45.50, .quantity = 0.75});
    sell({.command = kReturn, .name = "Bag", .price = 0.13});
    const std::size_t printed = core.tape().size();
    // After the lines, the receipt takes a 2% markup, both taxes, a bill number, 10.00 cash and
    // 25.00 card.
    accept({request(kReceiptPercent, {markup(2)}), request(kTaxes, {0x03}), request(kBill, padded("N 77", 20)),
            payment(10.00, 25.00), request(kBeforeClose), request(kClose)});
    // 45.50 x 0.75 - 10% = 30.7125; less 0.13 is 30.58; + 2% is 31.1916.
    EXPECT_EQ(tapeSince(printed), (std::vector<std::string>{
                                      std::string(40, '-'),
                                      "ПОДЫТОГ                            30.58",
                                      "НАДБАВКА +2%                        0.61",
                                      "ИТОГ                               31.19",
                                      "НДС 20%                             5.20",
                                      "НДС 10%                             2.84",
                                      "НАЛИЧНЫМИ                          10.00",
                                      "БЕЗНАЛИЧНЫМИ                       25.00",
                                      "ДОКУМЕНТ ОПЛАТЫ                     N 77",
                                      "СДАЧА                               3.81",
                                      std::string(40, '='),
                                  }));
    // The 10.00 cash less the 3.81 change leaves 6.19 in the drawer; the card part never reaches
    // it.
    EXPECT_EQ(core.cashInDrawer(), 6.19);
    const std::vector<std::string> tape = core.tape();
    EXPECT_NE(std::find(tape.begin(), tape.end(), "  СКИДКА -10%"), tape.end());
    EXPECT_NE(std::find(tape.begin(), tape.end(), "ВОЗВРАТ Bag"), tape.end());
    // The discounted line is printed rounded: 45.50 x 0.75 = 34.125, less 10% = 30.7125, gives
    // 30.71.
    EXPECT_NE(std::find(tape.begin(), tape.end(), "  0.75 x 45.50                    =30.71"), tape.end());
}

TEST_F(Till, TheGoodsSlipFlagTitlesTheHeader) {
    // Opening flag 1 prints the goods-slip title in the receipt's header.
    accept({opening("5678", 1), request(0x57), request(0x46), request(0x44), section(1, "A")});
    EXPECT_TRUE(tapeHas("ТОВАРНЫЙ ЧЕК"));
}

TEST_F(Till, TheTapeSinkGetsEachLineInUtf8AsItIsPrinted) {
    std::vector<std::string> sunk;
    // The sink is set before anything prints, so it sees every line.
    core.setTapeSink([&](const std::string &line) { sunk.push_back(line); });
    // Buffered text ending in a newline is printed as one line at once, decoded to UTF-8 for the
    // sink.
    ASSERT_EQ(core.handle(request(kPrintBuffer, concat(bytesOf(emu::cp866("Касса")), {'\n'}))), ok());
    EXPECT_EQ(sunk, std::vector<std::string>{"Касса"});
    ASSERT_EQ(core.handle(request(kPrintBuffer, bytesOf("half a line"))), ok());
    EXPECT_EQ(sunk.size(), 1u) << "nothing on paper yet";
    // A text command first prints the half line still in the buffer, then its own line.
    ASSERT_EQ(core.handle(request(kText, bytesOf(emu::cp866("Привет")))), ok());
    EXPECT_EQ(sunk, (std::vector<std::string>{"Касса", "half a line", "Привет"}))
        << "the register's own line starts on a line of its own";
    sellAndClose(1.00);
    EXPECT_EQ(sunk, core.tape());
    // printedLines() keeps the bytes as printed in the printer's code page, while tape() and the
    // sink get UTF-8.
    EXPECT_EQ(core.printedLines().back(), std::string(40, '=')) << "the printer's lines stay in its code page";
    EXPECT_EQ(core.printedLines()[0], emu::cp866("Касса"));
}

// --- Printing commands -----------------------------------------------------------------------------

TEST(PrintCommands, TextCutAndBarcodeEachPrintALine) {
    emu::RegisterCore core;
    ASSERT_EQ(core.handle(request(kText, bytesOf(emu::cp866("Скидка на всё: 10% №5")))), ok());
    // The control bytes 0x07 and 0x0A are left out of the printed line, leaving "abc".
    ASSERT_EQ(core.handle(request(kText, {'a', 0x07, 'b', 0x0A, 'c'})), ok());
    // Cut mode 1 prints the full-cut line and mode 0 the partial-cut line.
    ASSERT_EQ(core.handle(request(kCut, {1})), ok());
    ASSERT_EQ(core.handle(request(kCut, {0})), ok());
    // EAN type 2, scale 3, text below (2), font 1; 80 dots high, position 1.
    const std::uint8_t flags = 2 | (3 - 2) << 3 | 2 << 5 | 1 << 7;
    ASSERT_EQ(core.handle(request(kBarcode, concat({flags, 80, 13, 1}, bytesOf("4600000000017")))), ok());
    // With flags 0 the scale reads 2. Data bytes that are not printable text (0x01 and 0xFF here)
    // are printed as hex for all three bytes.
    ASSERT_EQ(core.handle(request(kBarcode, {0x00, 10, 3, 0, 0x01, 'A', 0xFF})), ok());
    EXPECT_EQ(core.tape(), (std::vector<std::string>{
                               "Скидка на всё: 10% №5",
                               "abc",
                               "════════════════ ОТРЕЗ ═════════════════",
                               "──────────── НЕПОЛНЫЙ ОТРЕЗ ────────────",
                               "ШТРИХКОД тип 2, масштаб 3, высота 80, позиция 1, текст 2, шрифт 1: 4600000000017",
                               "ШТРИХКОД тип 0, масштаб 2, высота 10, позиция 0, текст 0, шрифт 0: HEX 01 41 FF",
                           }));
}

using PrintRefusal = zelmtest::Refusal;

// The count byte and the number of data bytes are given apart, so cases can send more or fewer
// bytes than the count says.
Bytes barcodeFrame(std::uint8_t flags, std::uint8_t height, std::uint8_t count, std::uint8_t position,
                   std::size_t bytes) {
    return request(kBarcode, concat({flags, height, count, position}, Bytes(bytes, '7')));
}

// Text runs 1 to 250 bytes and a barcode 1 to 34. A barcode's position goes up to 5 and its height
// must not be 0, and scale field 3, a scale of 5, is refused. A wrong length gets 0x94 and a wrong
// value 0xA1.
const PrintRefusal kPrintRefusals[] = {
    {"EmptyText", request(kText), 0x94},
    {"TextOf251Bytes", request(kText, Bytes(251, 'x')), 0x94},
    {"CutWithoutMode", request(kCut), 0x94},
    {"CutMode2", request(kCut, {2}), 0xA1},
    {"CutWithAByteTooMany", request(kCut, {1, 1}), 0x94},
    {"BarcodeHeaderCutShort", request(kBarcode, {0, 10, 1}), 0x94},
    {"BarcodeOfNoBytes", barcodeFrame(0, 10, 0, 0, 0), 0xA1},
    {"BarcodeOf35Bytes", barcodeFrame(0, 10, 35, 0, 35), 0xA1},
    {"BarcodeShorterThanItsCount", barcodeFrame(0, 10, 5, 0, 4), 0x94},
    {"BarcodeLongerThanItsCount", barcodeFrame(0, 10, 5, 0, 6), 0x94},
    {"BarcodePosition6", barcodeFrame(0, 10, 1, 6, 1), 0xA1},
    {"BarcodeScale5", barcodeFrame(3 << 3, 10, 1, 0, 1), 0xA1},
    {"BarcodeHeight0", barcodeFrame(0, 0, 1, 0, 1), 0xA1},
};

class RefusedPrint : public ::testing::TestWithParam<PrintRefusal> {};

TEST_P(RefusedPrint, PrintsNothingAndLeavesTheRegisterIdle) {
    emu::RegisterCore core;
    EXPECT_EQ(core.handle(GetParam().request), refused(GetParam().status));
    EXPECT_TRUE(core.tape().empty());
    // The refused command leaves nothing running, and a blank register's flags word is 0.
    EXPECT_EQ(core.handle(request(kStatus)), ok({0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(PrintCommands, RefusedPrint, ::testing::ValuesIn(kPrintRefusals), zelmtest::byName);

TEST(PrintCommands, TheLongestPiecesAreTaken) {
    emu::RegisterCore core;
    EXPECT_EQ(core.handle(request(kText, Bytes(250, 'x'))), ok());
    // 0x7F without bit 4 is 0x6F: type 7, scale field 1 (scale 3), text 3 and font 0, with height
    // 255, position 5 and the full 34 bytes.
    EXPECT_EQ(core.handle(barcodeFrame(0x7F & ~(1 << 4), 255, 34, 5, 34)), ok()) << "type 7, scale 3, text 3";
    EXPECT_EQ(core.tape().front(), std::string(250, 'x'));
}

class PrintingCommand : public ::testing::TestWithParam<Bytes> {};

// Names each case after the command's name, through zelmtest::caseName.
std::string printingCommandName(const ::testing::TestParamInfo<Bytes> &info) {
    return zelmtest::caseName(emu::RegisterCore::commandName(info.param[0]));
}

TEST_P(PrintingCommand, KeepsTheRegisterBusyForTwoPolls) {
    emu::RegisterCore core;
    // The fiscalised register lets every command in the list be taken, including a write-off of
    // document 1 and the 0xA4 journal report.
    emu::makeFiscalised(core);
    ASSERT_EQ(core.handle(GetParam()), ok());
    // Byte 1 of the status answer names the printing command for two polls, then reads 0.
    for (int poll = 0; poll < 2; ++poll) EXPECT_EQ(core.handle(request(kStatus)).at(1), GetParam()[0]);
    EXPECT_EQ(core.handle(request(kStatus)).at(1), 0x00);
}

INSTANTIATE_TEST_SUITE_P(PrintCommands, PrintingCommand,
                         ::testing::Values(request(kText, bytesOf("x")), request(kCut, {1}),
                                           barcodeFrame(0, 10, 1, 0, 1), request(kWriteOff, {1, 0}),
                                           request(kJournal, {0xA4})),
                         printingCommandName);

// An opening and the header steps leave nothing running. The section that ends the header, the
// goods frame and the close each keep the register busy for two polls, while the tail steps, the
// payment and the step before close do not.
TEST_F(Till, ReceiptCommandsThatPrintKeepTheRegisterBusyAndTheOthersDoNot) {
    ASSERT_EQ(core.handle(opening(kPetrov.password)), ok());
    EXPECT_EQ(running(), 0x00);
    accept({request(0x57), request(0x46), request(0x44)});
    EXPECT_EQ(running(), 0x00);
    ASSERT_EQ(core.handle(section(1, "A")), ok());
    EXPECT_EQ(running(), kSection) << "the header";
    EXPECT_EQ(running(), kSection);
    EXPECT_EQ(running(), 0x00);
    ASSERT_EQ(core.handle(goods({.price = 1})), ok());
    EXPECT_EQ(running(), kSale) << "the line";
    EXPECT_EQ(running(), kSale);
    accept({request(0x96), request(0x8B), request(0x91), payment(1), request(kBeforeClose)});
    EXPECT_EQ(running(), 0x00);
    ASSERT_EQ(core.handle(request(kClose)), ok());
    EXPECT_EQ(running(), kClose);
}

// --- Code page --------------------------------------------------------------------------------

TEST(CodePageDecoding, EveryByteHasItsCharacterAndComesBack) {
    // The round trip over all 256 byte values checks that decoding loses nothing and that cp866
    // turns each character back into its byte.
    EXPECT_EQ(emu::fromCp866("\x80\x9F\xA0\xAF\xE0\xEF"), "АЯапря");
    EXPECT_EQ(emu::fromCp866("\xF0\xF1\xFC"), "Ёё№");
    EXPECT_EQ(emu::fromCp866("\xB0\xB3\xC4\xCD\xDB\xF8\xFF"), "░│─═█°\u00A0");
    EXPECT_EQ(emu::fromCp866("Total 10"), "Total 10");
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
    EXPECT_EQ(emu::cp866(emu::fromCp866(all)), all);
}

// --- Shift reports ---------------------------------------------------------------------------------

struct ClosingKind {
    const char *name;
    std::uint8_t command;
    // The line the report must print on the tape.
    const char *title;
};

// Lets gtest print a case by its name.
void PrintTo(const ClosingKind &k, std::ostream *out) { *out << k.name; }

class ShiftClosing : public Till, public ::testing::WithParamInterface<ClosingKind> {};

TEST_P(ShiftClosing, SealsTheShiftsDayRecordAndAdvancesTheCounters) {
    sellAndClose(12.34);
    openReceipt();
    sell({.command = kReturn, .price = 2.00});
    pay(payment(2.00));
    // The two receipts give sales of 12.34 and returns of 2.00, so 10.34 in cash, all in kopecks.
    ASSERT_EQ(core.shiftTotals(), (emu::ShiftTotals{1234, 200, 1034}));
    const emu::RegisterTime today = core.now();

    ASSERT_EQ(asAdmin(request(GetParam().command, {0x01})), ok());
    // The record of shift n is read at 0x10 x n: shift 4 at 0x0040 and shift 5 at 0x0050, so a
    // shift 0 would land on 0x0000, which holds the fiscalisation record.
    const Bytes record = fiscal(0x0040, 32);
    EXPECT_TRUE(emu::frameIsSound(record));
    EXPECT_EQ(slice(record, 0, 2), Bytes({4, 0})) << "the fourth shift";
    // The date is packed with the day in bits 0-4, the month in bits 5-8 and the year from bit 9,
    // stored low byte first: 7 | 3 << 5 | 24 << 9 is 12391.
    const std::uint16_t date = record[3] | record[4] << 8;
    EXPECT_EQ(date, today.day | today.month << 5 | today.year << 9);
    // Sales, returns and cash are 8-byte encoded doubles at offsets 5, 13 and 21 of the record.
    EXPECT_EQ(slice(record, 5, 8), money(12.34)) << "sales";
    EXPECT_EQ(slice(record, 13, 8), money(2.00)) << "returns";
    EXPECT_EQ(slice(record, 21, 8), money(10.34)) << "cash";
    // The next record is still erased, all 0xFF.
    EXPECT_EQ(fiscal(0x0050, 32), Bytes(32, 0xFF)) << "nothing written past it";

    EXPECT_EQ(counter(0x1004, 2), 5u) << "the next shift";
    EXPECT_EQ(counter(0x1030, 2), 0u) << "no shift open";
    // 47 documents, plus the two receipts and the report itself.
    EXPECT_EQ(counter(0x1000, 4), 50u) << "two receipts and the report";
    EXPECT_EQ(counter(0x0FFE, 2), 4u) << "last fiscal report";
    EXPECT_EQ(core.cashInDrawer(), 10.34) << "the drawer keeps its cash";
    EXPECT_EQ(core.shiftTotals(), emu::ShiftTotals{});
    EXPECT_TRUE(tapeHas(GetParam().title));

    // With the shift closed a second closing gets 0x94; a new receipt opens shift 5, which then
    // closes into its own record.
    EXPECT_EQ(asAdmin(request(GetParam().command, {0x01})), refused(0x94)) << "no shift open any more";
    sellAndClose(1.00);
    EXPECT_EQ(asAdmin(request(GetParam().command, {0x01})), ok()) << "the fifth shift";
    EXPECT_EQ(slice(fiscal(0x0050, 32), 0, 2), Bytes({5, 0}));
    EXPECT_EQ(slice(fiscal(0x0050, 32), 5, 8), money(1.00));
}

INSTANTIATE_TEST_SUITE_P(Reports, ShiftClosing,
                         ::testing::Values(ClosingKind{"Closing", kClosing, "ОТЧЕТ С ГАШЕНИЕМ"},
                                           ClosingKind{"ClosingSecondKind", kClosingSecondKind, "ОТЧЕТ С ГАШЕНИЕМ"},
                                           ClosingKind{"BriefClosing", kBriefClosing, "СОКРАЩЕННЫЙ ОТЧЕТ С ГАШЕНИЕМ"}),
                         zelmtest::byName);

TEST_F(Till, ClosingWithoutAnOpenShiftIsRefusedAndWritesNothing) {
    const Bytes fiscalBefore = core.fiscalMemory().read(0, 0x20000);
    const Bytes workingBefore = core.workingMemory().read(0, 0x10000);
    for (std::uint8_t command : {kClosing, kClosingSecondKind, kBriefClosing}) {
        // Closing and readings alike need an open shift; with none, the fiscal and working
        // memories and the tape are left untouched.
        EXPECT_EQ(asAdmin(request(command, {0x01})), refused(0x94)) << "command " << std::hex << int(command);
        EXPECT_EQ(asAdmin(request(command == kBriefClosing ? kBriefReadings : kReadings, {0x00})), refused(0x94))
            << "nor are there readings to take";
    }
    EXPECT_EQ(core.fiscalMemory().read(0, 0x20000), fiscalBefore);
    EXPECT_EQ(core.workingMemory().read(0, 0x10000), workingBefore);
    EXPECT_TRUE(core.tape().empty());
}

TEST_F(Till, ShiftReportsNeedTheAdministratorsCheck) {
    sellAndClose(1.00);
    for (const Bytes &report : {request(kClosing, {1}), request(kClosingSecondKind, {1}), request(kBriefClosing, {1}),
                                request(kReadings, {0}), request(kBriefReadings, {0})})
        EXPECT_EQ(core.handle(report), refused(0x94)) << "command " << std::hex << int(report[0]);
    // Without the check, every report is refused: the shift stays open and the shift counter stays
    // at 4.
    EXPECT_TRUE(core.shiftOpen());
    EXPECT_EQ(counter(0x1004, 2), 4u);
}

TEST_F(Till, TheFirstFiscalReportIsNumberOne) {
    // 0xFFFF in the last-report counter means no fiscal report yet, so the first one becomes 1.
    core.writeWorking(0x0FFE, {0xFF, 0xFF});
    sellAndClose(1.00);
    ASSERT_EQ(asAdmin(request(kClosing, {1})), ok());
    EXPECT_EQ(counter(0x0FFE, 2), 1u);
}

TEST_F(Till, AShiftNumberedZeroHasNoDayRecordToCloseInto) {
    // With the shift number set to 0 the closing gets 0x94; the fiscalisation record in that place
    // is unchanged and the shift stays open.
    core.writeWorking(0x1004, {0, 0});
    sellAndClose(1.00);
    const Bytes fiscalisation = fiscal(0x0000, 32);
    EXPECT_EQ(asAdmin(request(kClosing, {1})), refused(0x94));
    EXPECT_EQ(fiscal(0x0000, 32), fiscalisation);
    EXPECT_TRUE(core.shiftOpen());
}

struct WrongMark {
    const char *name;
    std::uint8_t command;
    Bytes data;
    std::uint8_t status;
};

void PrintTo(const WrongMark &w, std::ostream *out) { *out << w.name; }

// Closings take the mark 0x01 and readings 0x00; the other mark gets 0xA1, while a missing or
// extra byte gets 0x94. Two bytes fit neither the one-byte mark nor the cashier-change form of the
// readings command, which carries password, name and code.
const WrongMark kWrongMarks[] = {
    {"ClosingMarkedAsReadings", kClosing, {0x00}, 0xA1},
    {"ClosingSecondKindMarked2", kClosingSecondKind, {0x02}, 0xA1},
    {"BriefClosingMarkedAsReadings", kBriefClosing, {0x00}, 0xA1},
    {"ReadingsMarkedAsClosing", kReadings, {0x01}, 0xA1},
    {"BriefReadingsMarkedAsClosing", kBriefReadings, {0x01}, 0xA1},
    {"ClosingWithoutItsByte", kClosing, {}, 0x94},
    {"BriefReadingsWithAByteTooMany", kBriefReadings, {0x00, 0x00}, 0x94},
    {"ReadingsInNeitherLayout", kReadings, {0x00, 0x00}, 0x94},
};

class MismarkedReport : public Till, public ::testing::WithParamInterface<WrongMark> {};

TEST_P(MismarkedReport, IsRefusedAndLeavesTheShiftOpen) {
    sellAndClose(1.00);
    const Bytes workingBefore = core.workingMemory().read(0, 0x10000);
    const std::size_t printed = core.tape().size();
    EXPECT_EQ(asAdmin(request(GetParam().command, GetParam().data)), refused(GetParam().status));
    EXPECT_EQ(core.workingMemory().read(0, 0x10000), workingBefore);
    EXPECT_EQ(core.tape().size(), printed);
    // A refused readings request must not be taken as a change of cashier.
    EXPECT_EQ(core.cashier(), kPetrov) << "not taken for a change of cashier";
}

INSTANTIATE_TEST_SUITE_P(Reports, MismarkedReport, ::testing::ValuesIn(kWrongMarks), zelmtest::byName);

TEST_F(Till, ReadingsPrintTheShiftAndLeaveItOpen) {
    sellAndClose(7.50);
    // The receipt's close stops keeping the register busy first, so that running() then reports
    // the readings command.
    waitIdle();
    const Bytes fiscalBefore = core.fiscalMemory().read(0, 0x20000);
    const Bytes workingBefore = core.workingMemory().read(0, 0x10000);

    std::size_t printed = core.tape().size();
    ASSERT_EQ(asAdmin(request(kReadings, {0x00})), ok());
    EXPECT_EQ(running(), kReadings) << "a report that prints";
    std::vector<std::string> report = tapeSince(printed);
    ASSERT_FALSE(report.empty());
    // The full readings print both the sales and the drawer; the brief form below leaves out the
    // drawer line.
    EXPECT_EQ(report.front(), "ОТЧЕТ БЕЗ ГАШЕНИЯ");
    EXPECT_NE(std::find(report.begin(), report.end(), "ПРОДАЖИ                             7.50"), report.end());
    EXPECT_NE(std::find(report.begin(), report.end(), "В КАССЕ                             7.50"), report.end());

    printed = core.tape().size();
    ASSERT_EQ(asAdmin(request(kBriefReadings, {0x00})), ok());
    report = tapeSince(printed);
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.front(), "СОКРАЩЕННЫЙ ОТЧЕТ БЕЗ ГАШЕНИЯ");
    EXPECT_EQ(std::find(report.begin(), report.end(), "В КАССЕ                             7.50"), report.end())
        << "the brief form leaves the drawer out";

    EXPECT_EQ(core.fiscalMemory().read(0, 0x20000), fiscalBefore);
    EXPECT_EQ(core.workingMemory().read(0, 0x10000), workingBefore) << "no counter moves";
    // The readings change no totals, and the shift can still be closed after them.
    EXPECT_EQ(core.shiftTotals(), (emu::ShiftTotals{750, 0, 750}));
    ASSERT_EQ(asAdmin(request(kClosing, {0x01})), ok()) << "the shift is still there to close";
}

TEST_F(Till, TheCashierChangeFormOf0xA3StillChangesAndPrintsNothing) {
    sellAndClose(1.00);
    waitIdle();
    const std::size_t printed = core.tape().size();
    const emu::Cashier sidorova{"7777", "Sidorova  ", 4};
    // The cashier-change form is a 4-character password, a 10-character name and the code byte. It
    // sets the new cashier without printing a line or keeping the register busy.
    ASSERT_EQ(asAdmin(request(kReadings, concat(bytesOf(sidorova.password + sidorova.name), {sidorova.code}))), ok());
    EXPECT_EQ(core.cashier(), sidorova);
    EXPECT_EQ(core.tape().size(), printed);
    EXPECT_EQ(running(), 0x00) << "no paper moved";
}

TEST(NewRegister, SellsButCannotCloseAShiftIntoAFiscalMemoryItDoesNotUse) {
    emu::RegisterCore core;
    // A register with only an operation written: it sells and opens a shift without being
    // fiscalised.
    emu::putOperation(core, 1, "Sale", 2);
    ASSERT_EQ(core.handle(checkAdmin()), ok());
    ASSERT_EQ(core.handle(logIn(kLogIn, kPetrov, {7, 3, 24, 10, 15})), ok());
    for (const Bytes &frame :
         {opening(kPetrov.password), request(0x57), request(0x46), request(0x44), section(1, "A"), goods({.price = 3}),
          request(0x96), request(0x8B), request(0x91), payment(3), request(kBeforeClose), request(kClose)})
        ASSERT_EQ(core.handle(frame), ok()) << "command " << std::hex << int(frame[0]);
    EXPECT_TRUE(core.shiftOpen());

    ASSERT_EQ(core.handle(checkAdmin()), ok());
    // Closing gets 0xA4 on this register, while readings are taken; fiscal memory stays all 0xFF
    // and the last-report counter stays 0xFFFF.
    EXPECT_EQ(core.handle(request(kClosing, {0x01})), refused(0xA4));
    ASSERT_EQ(core.handle(checkAdmin()), ok());
    EXPECT_EQ(core.handle(request(kReadings, {0x00})), ok()) << "readings need no fiscal memory";
    EXPECT_EQ(core.fiscalMemory().read(0, 0x20000), Bytes(0x20000, 0xFF));
    EXPECT_EQ(core.readWorking(0x0FFE, 2), Bytes({0xFF, 0xFF}));
}

// --- Write-off --------------------------------------------------------------------------------

struct WriteOffCase {
    const char *name;
    Bytes data;
    std::uint8_t status;
};

void PrintTo(const WriteOffCase &w, std::ostream *out) { *out << w.name; }

// The fiscalised register has printed documents 1 to 47 (0x2F).
const WriteOffCase kWriteOffs[] = {
    {"TheFirst", {0x01, 0x00}, 0x00},
    {"TheLast", {0x2F, 0x00}, 0x00},
    {"Zero", {0x00, 0x00}, 0x89},
    {"OnePastTheLast", {0x30, 0x00}, 0x89},
    {"TheLastReadHighByteFirst", {0x00, 0x2F}, 0x89},
    {"Largest", {0xFF, 0xFF}, 0x89},
    {"CutShort", {0x01}, 0x94},
    {"AByteTooMany", {0x01, 0x00, 0x00}, 0x94},
};

class WriteOff : public Till, public ::testing::WithParamInterface<WriteOffCase> {};

TEST_P(WriteOff, TakesOnlyADocumentTheRegisterPrinted) {
    const Bytes workingBefore = core.workingMemory().read(0, 0x10000);
    EXPECT_EQ(core.handle(request(kWriteOff, GetParam().data)), refused(GetParam().status));
    // A taken write-off prints its act but moves no counter in working memory.
    EXPECT_EQ(core.workingMemory().read(0, 0x10000), workingBefore) << "an act is not counted";
    if (GetParam().status == 0x00) {
        const std::string number = std::to_string(GetParam().data[0]);
        // The act is three lines: its title, then a line starting with the document number, then
        // one more.
        ASSERT_EQ(core.tape().size(), 3u);
        EXPECT_EQ(core.tape()[0], "АКТ СПИСАНИЯ");
        EXPECT_EQ(core.tape()[1].rfind("ДОКУМЕНТ №" + number + " ", 0), 0u) << core.tape()[1];
    } else {
        EXPECT_TRUE(core.tape().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, WriteOff, ::testing::ValuesIn(kWriteOffs), zelmtest::byName);

TEST_F(Till, AReceiptJustClosedMayBeWrittenOff) {
    // Document 48 does not exist until the next receipt closes, after which it may be written off.
    EXPECT_EQ(core.handle(request(kWriteOff, {48, 0})), refused(0x89));
    sellAndClose(1.00);
    EXPECT_EQ(core.handle(request(kWriteOff, {48, 0})), ok());
}

// --- Journal reports ------------------------------------------------------------------------------

struct JournalCase {
    const char *name;
    Bytes data;
    std::uint8_t status;
};

void PrintTo(const JournalCase &j, std::ostream *out) { *out << j.name; }

// Shift and document numbers are BCD: 0x99 0x99 is shift 9999, and a byte with a digit above 9
// gets 0xA1. Range codes 4 and 5 take two dates of year, month and day in BCD; codes 6 and 7 take
// two shift numbers. A range must not run backwards and its length must match its code. Malformed
// sub-commands get 0xA1; only an empty request gets 0x94.
const JournalCase kJournalCases[] = {
    {"TapeOfAShift", {0xA0, 0x00, 0x02}, 0x00},
    {"TapeOfShift9999", {0xA0, 0x99, 0x99}, 0x00},
    {"TapeOfShiftZero", {0xA0, 0x00, 0x00}, 0xA1},
    {"TapeWithAHexDigit", {0xA0, 0x00, 0x1A}, 0xA1},
    {"TapeWithAHexDigitInTheHighHalf", {0xA0, 0xA0, 0x01}, 0xA1},
    {"TapeCutShort", {0xA0, 0x02}, 0xA1},
    {"TapeWithAByteTooMany", {0xA0, 0x00, 0x02, 0x00}, 0xA1},
    {"Document", {0xA1, 0x00, 0x00, 0x00, 0x47}, 0x00},
    {"DocumentZero", {0xA1, 0x00, 0x00, 0x00, 0x00}, 0xA1},
    {"DocumentWithAHexDigit", {0xA1, 0x00, 0x00, 0x0F, 0x01}, 0xA1},
    {"DocumentInTwoBytes", {0xA1, 0x00, 0x47}, 0xA1},
    {"RangeByDates", {0xA2, 0x04, 0x24, 0x03, 0x05, 0x24, 0x03, 0x06}, 0x00},
    {"BriefRangeByDates", {0xA2, 0x05, 0x24, 0x01, 0x01, 0x24, 0x12, 0x31}, 0x00},
    {"RangeByDatesOfOneDay", {0xA2, 0x04, 0x24, 0x03, 0x05, 0x24, 0x03, 0x05}, 0x00},
    {"RangeByDatesBackwards", {0xA2, 0x04, 0x24, 0x03, 0x06, 0x24, 0x03, 0x05}, 0xA1},
    {"RangeByDatesMonth13", {0xA2, 0x04, 0x24, 0x13, 0x01, 0x24, 0x12, 0x01}, 0xA1},
    {"RangeByDatesDay0", {0xA2, 0x04, 0x24, 0x03, 0x00, 0x24, 0x03, 0x06}, 0xA1},
    {"RangeByDatesHexDay", {0xA2, 0x04, 0x24, 0x03, 0x0A, 0x24, 0x03, 0x16}, 0xA1},
    {"RangeByDatesCutShort", {0xA2, 0x04, 0x24, 0x03, 0x05, 0x24, 0x03}, 0xA1},
    {"RangeByShifts", {0xA2, 0x06, 0x00, 0x01, 0x00, 0x03}, 0x00},
    {"BriefRangeByShifts", {0xA2, 0x07, 0x00, 0x02, 0x00, 0x02}, 0x00},
    {"RangeByShiftsBackwards", {0xA2, 0x06, 0x00, 0x03, 0x00, 0x01}, 0xA1},
    {"RangeByShiftsFromZero", {0xA2, 0x06, 0x00, 0x00, 0x00, 0x03}, 0xA1},
    {"RangeByShiftsHexDigit", {0xA2, 0x06, 0x00, 0x01, 0x00, 0x0C}, 0xA1},
    {"RangeByShiftsWithADatesLength", {0xA2, 0x06, 0x00, 0x01, 0x00, 0x03, 0x00}, 0xA1},
    {"RangeOfCode3", {0xA2, 0x03, 0x00, 0x01, 0x00, 0x03}, 0xA1},
    {"RangeOfCode8", {0xA2, 0x08, 0x00, 0x01, 0x00, 0x03}, 0xA1},
    {"RangeWithoutCode", {0xA2}, 0xA1},
    {"ShiftTotals", {0xA3, 0x00, 0x03}, 0x00},
    {"ShiftTotalsWithAHexDigit", {0xA3, 0x00, 0x0B}, 0xA1},
    {"ActivationTotals", {0xA4}, 0x00},
    {"ActivationTotalsWithAByte", {0xA4, 0x00}, 0xA1},
    {"UnknownSubCommand", {0xA5}, 0xA1},
    {"NoSubCommand", {}, 0x94},
};

class JournalRequest : public Till, public ::testing::WithParamInterface<JournalCase> {};

TEST_P(JournalRequest, IsCheckedBeforeAnythingIsPrinted) {
    EXPECT_EQ(core.handle(request(kJournal, GetParam().data)), refused(GetParam().status));
    // The tape stays empty exactly when the request is refused, so the check comes before any line
    // is printed.
    EXPECT_EQ(core.tape().empty(), GetParam().status != 0x00);
}

INSTANTIATE_TEST_SUITE_P(Journal, JournalRequest, ::testing::ValuesIn(kJournalCases), zelmtest::byName);

TEST(Journal, ARegisterWithoutAnActivationHasNoneToReportFrom) {
    emu::RegisterCore core;
    // A register without an activation gets 0xA6 for well-formed journal requests.
    EXPECT_EQ(core.handle(request(kJournal, {0xA4})), refused(0xA6));
    EXPECT_EQ(core.handle(request(kJournal, {0xA0, 0x00, 0x01})), refused(0xA6));
    // A malformed request gets 0xA1 even then: its form is checked before the activation.
    EXPECT_EQ(core.handle(request(kJournal, {0xA0, 0x00, 0x0A})), refused(0xA1)) << "a flawed request first";
    EXPECT_TRUE(core.tape().empty());
    // After putActivation writes one, the activation totals report is taken.
    emu::putActivation(core, 2, 5, "0987654321", 1, 1, 4, 24);
    EXPECT_EQ(core.handle(request(kJournal, {0xA4})), ok()) << "any activation will do";
}

TEST_F(Till, TheJournalTellsClosedShiftsFromOthers) {
    ASSERT_EQ(core.handle(request(kJournal, {0xA0, 0x00, 0x02})), ok());
    // Shift 2 of the fiscalised register is closed and shows its record's totals; shift 4 is open,
    // so its totals show it as not closed.
    ASSERT_EQ(core.handle(request(kJournal, {0xA3, 0x00, 0x04})), ok());
    EXPECT_EQ(core.tape(), (std::vector<std::string>{
                               "КОНТРОЛЬНАЯ ЛЕНТА",
                               "СМЕНА №2                ЗАКРЫТА 05.03.24",
                               "ПРОДАЖИ                             0.00",
                               "ВОЗВРАТЫ                            0.00",
                               "НАЛИЧНЫЕ                            0.00",
                               std::string(40, '='),
                               "ИТОГИ СМЕНЫ",
                               "СМЕНА №4                      НЕ ЗАКРЫТА",
                               std::string(40, '='),
                           }));
}

TEST_F(Till, JournalRangesGatherTheClosedShiftsTheyCover) {
    sellAndClose(20.00);
    ASSERT_EQ(asAdmin(request(kClosing, {1})), ok());
    const emu::RegisterTime today = core.now();
    // Turns 24 into 0x24, the BCD form the date ranges take.
    const auto bcdByte = [](int v) { return static_cast<std::uint8_t>(v / 10 << 4 | v % 10); };

    std::size_t printed = core.tape().size();
    // Shifts 3 to 9 cover the closed shifts 3 and 4, so the count reads 2 and the sales are shift
    // 4's 20.00.
    ASSERT_EQ(core.handle(request(kJournal, {0xA2, 0x06, 0x00, 0x03, 0x00, 0x09})), ok());
    std::vector<std::string> report = tapeSince(printed);
    EXPECT_NE(std::find(report.begin(), report.end(), "СМЕН                                   2"), report.end());
    EXPECT_NE(std::find(report.begin(), report.end(), "ПРОДАЖИ                            20.00"), report.end());

    printed = core.tape().size();
    // Today's date alone covers only shift 4, closed just now.
    ASSERT_EQ(core.handle(request(kJournal, {0xA2, 0x04, bcdByte(today.year), bcdByte(today.month), bcdByte(today.day),
                                             bcdByte(today.year), bcdByte(today.month), bcdByte(today.day)})),
              ok());
    report = tapeSince(printed);
    EXPECT_NE(std::find(report.begin(), report.end(), "СМЕН                                   1"), report.end())
        << "only today's shift";

    printed = core.tape().size();
    // Shifts 6 to 9 hold no closed shift, so the brief report prints just its title, the range and
    // the none-closed line.
    ASSERT_EQ(core.handle(request(kJournal, {0xA2, 0x07, 0x00, 0x06, 0x00, 0x09})), ok());
    EXPECT_EQ(tapeSince(printed), (std::vector<std::string>{"СОКРАЩЕННЫЙ ОТЧЕТ ПО СМЕНАМ", "С 6 ПО 9",
                                                            "ЗАКРЫТЫХ СМЕН НЕТ", std::string(40, '=')}));

    printed = core.tape().size();
    ASSERT_EQ(core.handle(request(kJournal, {0xA4})), ok());
    report = tapeSince(printed);
    // The activation totals count all four closed shifts.
    EXPECT_NE(std::find(report.begin(), report.end(), "СМЕН                                   4"), report.end());
}

// --- The status answer's flags ---------------------------------------------------------------------

// The registers the flags are read from, before the frames of a case.
void newRegister(emu::RegisterCore &core) { emu::putOperation(core, 1, "Sale", 2); }

// A registration is written, but no journal.
void fiscalisedWithoutJournal(emu::RegisterCore &core) {
    newRegister(core);
    emu::putRegistration(core, 0, 1, 1, 3, 24, "000000678901", "770123456789");
}

// A fiscalised register whose record at 0xC000 is spoiled, leaving the journal flag on but not the
// fiscalisation flag.
void journalOfAWornRegistration(emu::RegisterCore &core) {
    emu::makeFiscalised(core);
    emu::spoilFiscalRecord(core, 0xC000, 36);
}

// Every non-empty case logs in first, with the check and login put before its parts.
std::vector<Bytes> frames(std::initializer_list<std::vector<Bytes>> parts) {
    std::vector<Bytes> all{checkAdmin(), logIn(kLogIn, kPetrov, {7, 3, 24, 10, 15})};
    for (const std::vector<Bytes> &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const std::vector<Bytes> kHeader{opening(kPetrov.password), request(0x57), request(0x46), request(0x44),
                                 section(1, "A")};
// Price 3 with no percent, so the four frames of a line without its percent request.
const std::vector<Bytes> kLine = lineFrames({.price = 3});
const std::vector<Bytes> kPaid{payment(3), request(kBeforeClose), request(kClose)};

struct FlagsCase {
    const char *name;
    void (*make)(emu::RegisterCore &);
    // The frames are sent after make(); an empty list skips the login as well.
    std::vector<Bytes> frames; // each to be taken
    std::uint16_t flags;
};

void PrintTo(const FlagsCase &f, std::ostream *out) { *out << f.name; }

// From these cases: bit 0 is an open shift, bit 1 an open document, bit 2 the fiscalisation and
// bit 3 the journal. A first receipt sets the document bit before any shift is open (0x000E); a
// closed receipt leaves the shift bit alone (0x000D); an annulment or a shift closing returns the
// word to 0x000C.
const FlagsCase kFlagsCases[] = {
    {"NewRegister", newRegister, {}, 0x0000},
    {"NewRegisterSelling", newRegister, frames({kHeader, kLine}), 0x0002},
    {"NewRegisterWithItsShiftOpen", newRegister, frames({kHeader, kLine, kPaid}), 0x0001},
    {"FiscalisedWithoutJournal", fiscalisedWithoutJournal, {}, 0x0004},
    {"JournalOfAWornRegistration", journalOfAWornRegistration, {}, 0x0008},
    {"Fiscalised", emu::makeFiscalised, frames({}), 0x000C},
    {"TheShiftsFirstReceiptOpened", emu::makeFiscalised, frames({{opening(kPetrov.password)}}), 0x000E},
    {"TheShiftsFirstReceiptClosing", emu::makeFiscalised, frames({kHeader, kLine, {request(kTaxes, {0})}}), 0x000E},
    {"ShiftOpen", emu::makeFiscalised, frames({kHeader, kLine, kPaid}), 0x000D},
    {"ShiftAndReceiptOpen", emu::makeFiscalised, frames({kHeader, kLine, kPaid, kHeader}), 0x000F},
    {"PaidAwaitingItsClose", emu::makeFiscalised, frames({kHeader, kLine, {payment(3)}}), 0x000E},
    {"ReceiptAnnulled", emu::makeFiscalised, frames({kHeader, kLine, {request(kAnnul)}}), 0x000C},
    {"ShiftClosed", emu::makeFiscalised, frames({kHeader, kLine, kPaid, {checkAdmin(), request(kClosing, {1})}}),
     0x000C},
};

class StatusFlags : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(StatusFlags, TellTheShiftTheDocumentTheFiscalisationAndTheJournal) {
    emu::RegisterCore core;
    GetParam().make(core);
    for (const Bytes &frame : GetParam().frames)
        ASSERT_EQ(core.handle(frame).at(0), 0x00) << "command " << std::hex << int(frame[0]);
    const Bytes answer = core.handle(request(kStatus));
    ASSERT_EQ(answer.size(), 7u);
    // Bytes 3 and 4 of the status answer carry the flags word, low byte first; statusFlags() must
    // give the same value.
    EXPECT_EQ(answer[3] | answer[4] << 8, GetParam().flags) << "low byte first";
    EXPECT_EQ(core.statusFlags(), GetParam().flags);
}

INSTANTIATE_TEST_SUITE_P(Status, StatusFlags, ::testing::ValuesIn(kFlagsCases), zelmtest::byName);

TEST_F(Till, AFlagsWordSetIsReportedAsItIsUntilCleared) {
    // A word set by hand is reported instead of the computed one; even 0 overrides it, while a
    // receipt is open.
    core.setStatusFlags(0x1234);
    openReceipt();
    waitIdle();
    EXPECT_EQ(core.handle(request(kStatus)), ok({0, 0, 0x34, 0x12}));
    core.setStatusFlags(0x0000);
    EXPECT_EQ(core.handle(request(kStatus)), ok({0, 0, 0, 0})) << "0 as well, though a receipt is open";
    core.clearStatusFlags();
    // Once cleared, the computed word returns: fiscalisation, journal and the open document, with
    // no shift yet, give 0x000E.
    EXPECT_EQ(core.handle(request(kStatus)), ok({0, 0, 0x0E, 0}));
}

// --- A till that lost an answer, through the driver ---------------------------------------------

// A two-line sale on a fiscalised register whose answer to the second
// goods line is lost: the register took the line and waits for its tail,
// which the driver, left without an answer, never sends.
struct LostAnswerCase {
    const char *name;
    Runs runs;
    StatusCode docStatus;
    // Set to 99 before the call, so that a value written by the driver shows.
    unsigned int document; // as ZELM_getDocStatus gives it
    StatusCode annulment;
};

void PrintTo(const LostAnswerCase &c, std::ostream *out) { *out << c.name; }

// The driver's calls reach the emulator set up by OnEmulator, and reg.emulator gives access to the
// register behind it.
class LostGoodsLineAnswer : public zelmtest::OnEmulator, public ::testing::WithParamInterface<LostAnswerCase> {
protected:
    void SetUp() override {
        // configure runs before OnEmulator::SetUp, so the register is already fiscalised, with its
        // runs chosen, when the fixture's own setup starts.
        reg.emulator.configure([](emu::RegisterCore &core) {
            emu::makeFiscalised(core);
            core.setStrictRuns(GetParam().runs == Runs::Strict);
        });
        OnEmulator::SetUp();
    }

    template <typename Result>
    Result onRegister(Result (*read)(const emu::RegisterCore &)) {
        // Starts value-initialised and is filled inside the configure callback, which reads the
        // register's state from outside the driver.
        Result result{};
        reg.emulator.configure([&](emu::RegisterCore &core) { result = read(core); });
        return result;
    }

    // The third output of ZELM_isAlive is the flags word, expected unchanged at 0x000E.
    std::uint16_t flags() {
        unsigned char cmd = 0, prn = 0;
        unsigned int word = 0;
        EXPECT_EQ(ZELM_isAlive(&cmd, &prn, &word), 0);
        return static_cast<std::uint16_t>(word);
    }
};

TEST_P(LostGoodsLineAnswer, LeavesAReceiptTheTillCanReadAndAnnulOnlyOnTheDefaultRegister) {
    const LostAnswerCase &c = GetParam();
    ASSERT_EQ(ZELM_login("0000", "1234", "Ivanova", 1, 0, "", modeLogin), 0);
    ASSERT_EQ(ZELM_printChequeHeader(0, "1234", "Grocery", 1, 0), 0);
    ASSERT_EQ(ZELM_inputChequeBody(0, 1, 0, "Milk", "4600001", "", 80.00, 2), 0);
    // Only the answer to the next request, the second goods line, is dropped. The driver then
    // gives 250 and sends none of the line's tail.
    reg.emulator.inject(emu::Fault::drop());
    ASSERT_EQ(ZELM_inputChequeBody(0, 1, 0, "Bread", "", "", 45.00, 1), 250);
    EXPECT_EQ(flags(), 0x000E) << "a poll gets through on either register: a document is open";

    unsigned int document = 99;
    // The default register answers the document status and takes the annulment. The strict one
    // refuses both with 148, and the driver then leaves the document value as 0.
    EXPECT_EQ(ZELM_getDocStatus(&document), c.docStatus);
    EXPECT_EQ(document, c.document);
    EXPECT_EQ(ZELM_cancellation(), c.annulment);

    const bool annulled = c.annulment == 0;
    // The receipt stays open only where the annulment was refused, and the annulled count rises
    // from 2 to 3 only where it was taken; the drawer stays empty either way.
    EXPECT_EQ(onRegister(+[](const emu::RegisterCore &core) { return core.receiptOpen(); }), !annulled);
    EXPECT_EQ(onRegister(+[](const emu::RegisterCore &core) { return core.readWorking(0x1036, 2); }),
              Bytes({static_cast<std::uint8_t>(annulled ? 3 : 2), 0}))
        << "annulled documents";
    EXPECT_EQ(onRegister(+[](const emu::RegisterCore &core) { return core.cashInDrawer(); }), 0.0);
    // The next receipt's header opens only after the lost receipt is annulled; otherwise it gets
    // 148 and the open document keeps the flags word at 0x000E.
    EXPECT_EQ(ZELM_printChequeHeader(0, "1234", "Grocery", 1, 0), annulled ? 0 : 148)
        << "the next receipt opens once the lost one is annulled";
    EXPECT_EQ(flags(), 0x000E);
}

INSTANTIATE_TEST_SUITE_P(Driver, LostGoodsLineAnswer,
                         ::testing::Values(LostAnswerCase{"DefaultRuns", Runs::Default, 0, 1, 0},
                                           LostAnswerCase{"StrictRuns", Runs::Strict, 148, 0, 148}),
                         zelmtest::byName);

} // namespace
