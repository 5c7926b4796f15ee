// SPDX-License-Identifier: MIT
// Lost and cut answers inside a sale. One fault on each answer of a whole
// sale in turn, on both register models: the sale is done, and on the
// register exactly once, every time. A line that stays dead leaves the sale
// unknown, and resume settles it; so it does a receipt nobody here knows,
// and a sale the last till process left in its state file.
#include "till_fixture.h"

#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <filesystem>
#include <tuple>
#include <unistd.h>

namespace tilltest {
namespace {

using namespace std::chrono_literals;

// The answers a one-line sale with a discount gets: the header's five
// commands, the line's five, the payment's three, and the status polls
// after each.
constexpr int kAnswersOfASale = 32;

enum class Kind { Dropped, CutShort };

zelm::Sale oneLineSale() { return {"sweep", kCashier, "Отдел 1", 1, {line("Хлеб", 4599, 1000, -5)}, cash(5000)}; }

class OneFault : public ::testing::TestWithParam<std::tuple<Model, Kind, int>>, public TillTest {
protected:
    void SetUp() override { start(std::get<0>(GetParam())); }
};

TEST_P(OneFault, TheSaleIsDoneOnce) {
    const auto [model, kind, at] = GetParam();
    const Register before = snapshot();
    reg.emulator.inject(emu::Fault::pass(), at);
    reg.emulator.inject(kind == Kind::Dropped ? emu::Fault::drop() : emu::Fault::truncate(1));

    const zelm::Outcome o = till.sell(oneLineSale());
    EXPECT_TRUE(o.done()) << o.text();
    const Register after = snapshot();
    EXPECT_EQ(after.completed, before.completed + 1);
    EXPECT_EQ(after.annulled, before.annulled);
    EXPECT_EQ(after.documentStatus, 0);
    EXPECT_EQ(after.cash, before.cash + 4369);
    EXPECT_EQ(printed("Хлеб"), 1u);
    EXPECT_EQ(till.saleInfo().state, ZELM_SALE_CLOSED);
}

INSTANTIATE_TEST_SUITE_P(EveryAnswer, OneFault,
                         ::testing::Combine(::testing::Values(Model::Lenient, Model::Strict),
                                            ::testing::Values(Kind::Dropped, Kind::CutShort),
                                            ::testing::Range(0, kAnswersOfASale)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) == Model::Strict ? "Strict" : "Lenient") +
                                    (std::get<1>(info.param) == Kind::Dropped ? "_Dropped_" : "_CutShort_") +
                                    std::to_string(std::get<2>(info.param));
                         });

class Unsettled : public ::testing::TestWithParam<Model>, public TillTest {
protected:
    void SetUp() override { start(GetParam()); }
};

// The line dies at the goods line and stays dead through the till's
// questions; when it comes back, resume finishes the sale.
TEST_P(Unsettled, ADeadLineLeavesTheSaleUnknownUntilResumed) {
    const Register before = snapshot();
    ASSERT_TRUE(till.openSale("u-1", kCashier, "Отдел 1").done());
    reg.emulator.inject(emu::Fault::drop(), 6);
    const zelm::Outcome lost = till.add(line("Хлеб", 4599));
    ASSERT_TRUE(lost.unknown()) << lost.text();
    EXPECT_EQ(lost.code(), 250);
    EXPECT_EQ(lost.pending(), "goods line 1");
    EXPECT_EQ(till.saleInfo().state, ZELM_SALE_UNSETTLED);
    // Nothing else goes until the sale is settled.
    EXPECT_EQ(till.pay(cash(5000)).code(), 148);
    EXPECT_EQ(till.openSale("u-2", kCashier, "Отдел 1").code(), 148);

    zelm_sale_info info{};
    const zelm::Outcome settled = till.resume(ZELM_RESUME_CONTINUE, &info);
    ASSERT_TRUE(settled.done()) << settled.text();
    EXPECT_EQ(info.state, ZELM_SALE_OPEN);
    EXPECT_EQ(info.lines, 1u); // the register had taken it
    EXPECT_EQ(info.subtotal, 4599);
    ASSERT_TRUE(till.pay(cash(5000)).done());
    EXPECT_EQ(snapshot().completed, before.completed + 1);
    EXPECT_EQ(snapshot().cash, before.cash + 4599);
    EXPECT_EQ(printed("Хлеб"), 1u);
}

TEST_P(Unsettled, AnUnknownPaymentIsSettledAsClosed) {
    const Register before = snapshot();
    ASSERT_TRUE(till.openSale("u-3", kCashier, "Отдел 1").done());
    ASSERT_TRUE(till.add(line("Молоко", 8900)).done());
    // The count of completed receipts is read before the payment; the
    // payment's answers are lost.
    reg.emulator.inject(emu::Fault::pass(), 1);
    reg.emulator.inject(emu::Fault::drop(), 6);
    ASSERT_TRUE(till.pay(cash(10000)).unknown());
    zelm_sale_info info{};
    // The caller would rather annul, but the register took the payment.
    ASSERT_TRUE(till.resume(ZELM_RESUME_ANNUL, &info).done());
    EXPECT_EQ(info.state, ZELM_SALE_CLOSED);
    EXPECT_EQ(snapshot().completed, before.completed + 1);
    EXPECT_EQ(snapshot().annulled, before.annulled);
    EXPECT_EQ(snapshot().cash, before.cash + 8900);
}

// The payment's answer is lost, and the register comes back without the
// receipt (reset, or replaced by another): the receipt is gone, but it did
// not close there, and the sale is not reported closed. A whole sale asked
// to go on is sold on the register as it now is; one built step by step
// has nothing left.
TEST_P(Unsettled, AReceiptTheRegisterLostAtItsPaymentIsNotReportedClosed) {
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole sale" : "step by step");
        if (whole) {
            reg.emulator.inject(emu::Fault::pass(), 9);
            reg.emulator.inject(emu::Fault::drop(), 6);
            ASSERT_TRUE(till.sell({"lost-w", kCashier, "Отдел 1", 1, {line("Хлеб", 4599)}, cash(5000)}).unknown());
        } else {
            ASSERT_TRUE(till.openSale("lost-s", kCashier, "Отдел 1").done());
            ASSERT_TRUE(till.add(line("Молоко", 8900)).done());
            reg.emulator.inject(emu::Fault::pass(), 1);
            reg.emulator.inject(emu::Fault::drop(), 6);
            ASSERT_TRUE(till.pay(cash(10000)).unknown());
        }
        // A fresh register in its place, the cashier at work on it.
        reg.emulator.configure([&](emu::RegisterCore &core) {
            core = emu::RegisterCore();
            emu::makeFiscalised(core);
            core.setStrictRuns(GetParam() == Model::Strict);
            core.setCashier(emu::Cashier{"1234", emu::cp866("Иванова   "), 1});
        });
        const Register fresh = snapshot();
        zelm_sale_info info{};
        const zelm::Outcome settled = till.resume(ZELM_RESUME_CONTINUE, &info);
        ASSERT_TRUE(settled.done()) << settled.text();
        if (whole) {
            EXPECT_EQ(info.state, ZELM_SALE_CLOSED);
            EXPECT_EQ(snapshot().completed, fresh.completed + 1);
            EXPECT_EQ(snapshot().cash, fresh.cash + 4599);
        } else {
            EXPECT_EQ(info.state, ZELM_SALE_NONE);
            EXPECT_EQ(snapshot(), fresh);
        }
    }
}

TEST_P(Unsettled, AForeignReceiptCanOnlyBeAnnulled) {
    till.close();
    ASSERT_EQ(ZELM_connect(zelmtest::kTestPort), 0);
    ASSERT_EQ(ZELM_printChequeHeader(0, "1234", "Other", 1, 0), 0);
    ASSERT_EQ(ZELM_inputChequeBody(0, 1, 0, "Other goods", "", "", 12.00, 1), 0);
    ASSERT_EQ(ZELM_disconnect(), 0);
    const Register before = snapshot();

    openTill();
    EXPECT_EQ(till.saleInfo().state, ZELM_SALE_UNSETTLED);
    EXPECT_EQ(till.saleInfo().foreign, 1);
    EXPECT_EQ(till.openSale("f-1", kCashier, "Отдел 1").code(), 148);
    EXPECT_TRUE(till.resume(ZELM_RESUME_CONTINUE).refused());
    zelm_sale_info info{};
    ASSERT_TRUE(till.resume(ZELM_RESUME_ANNUL, &info).done());
    EXPECT_EQ(info.state, ZELM_SALE_ANNULLED);
    EXPECT_EQ(snapshot().annulled, before.annulled + 1);
    EXPECT_TRUE(till.sell({"f-2", kCashier, "Отдел 1", 1, {line("Хлеб", 4599)}, cash(4599)}).done());
}

INSTANTIATE_TEST_SUITE_P(Models, Unsettled, ::testing::Values(Model::Lenient, Model::Strict), modelName);

// --- across a restart of the till's process ---------------------------------

class Restart : public ::testing::TestWithParam<Model>, public TillTest {
protected:
    std::string state =
        (std::filesystem::temp_directory_path() / ("zelm-till-restart-" + std::to_string(getpid()) + ".state"))
            .string();
    void SetUp() override { start(GetParam(), state); }
    void TearDown() override { std::filesystem::remove(state); }
};

TEST_P(Restart, AnOpenSaleIsResumedByTheNextTill) {
    ASSERT_TRUE(till.openSale("r-1", kCashier, "Отдел 1").done());
    ASSERT_TRUE(till.add(line("Хлеб", 4599)).done());
    till.close(); // the process ends with the receipt open

    const Register before = snapshot();
    openTill(state);
    zelm_sale_info info = till.saleInfo();
    EXPECT_EQ(info.state, ZELM_SALE_UNSETTLED);
    EXPECT_EQ(info.foreign, 0);
    EXPECT_STREQ(info.id, "r-1");
    ASSERT_TRUE(till.resume(ZELM_RESUME_CONTINUE, &info).done());
    EXPECT_EQ(info.state, ZELM_SALE_OPEN);
    EXPECT_EQ(info.lines, 1u);
    ASSERT_TRUE(till.add(line("Молоко", 8900)).done());
    ASSERT_TRUE(till.pay(cash(20000)).done());
    EXPECT_EQ(snapshot().completed, before.completed + 1);
    EXPECT_EQ(snapshot().cash, before.cash + 4599 + 8900);
}

TEST_P(Restart, ASettledSaleLeavesNothingToResume) {
    ASSERT_TRUE(till.sell({"r-2", kCashier, "Отдел 1", 1, {line("Хлеб", 4599)}, cash(5000)}).done());
    till.close();
    openTill(state);
    EXPECT_EQ(till.saleInfo().state, ZELM_SALE_NONE);
    EXPECT_EQ(std::filesystem::file_size(state), 0u);
}

// Every request arrives damaged: the header never reaches the register,
// and neither do the till's questions. The next process sells the sale.
TEST_P(Restart, AWholeSaleThatNeverReachedTheRegisterIsSoldOnResume) {
    // The header is sent 20 times, then the header's run offered 3 times
    // 20 times, each answered "damaged request".
    reg.emulator.inject(emu::Fault::replaceStatus(128), 20 + 3 * 20);
    const Register before = snapshot();
    const zelm::Outcome lost = till.sell({"r-3", kCashier, "Отдел 1", 1, {line("Хлеб", 4599)}, cash(5000)});
    ASSERT_TRUE(lost.unknown()) << lost.text();
    EXPECT_EQ(lost.pending(), "opening the receipt");
    till.close();

    openTill(state);
    zelm_sale_info info{};
    const zelm::Outcome o = till.resume(ZELM_RESUME_CONTINUE, &info);
    ASSERT_TRUE(o.done()) << o.text();
    EXPECT_EQ(info.state, ZELM_SALE_CLOSED);
    EXPECT_EQ(snapshot().completed, before.completed + 1);
    EXPECT_EQ(snapshot().cash, before.cash + 4599);
    EXPECT_EQ(printed("Хлеб"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Models, Restart, ::testing::Values(Model::Lenient, Model::Strict), modelName);

} // namespace
} // namespace tilltest

namespace tilltest {
namespace {

// No step goes to the register before the state file records it: with the
// file unwritable (here: no byte more may be written by this process), the
// sale is refused and nothing is sent.
TEST_P(Restart, AStepTheStateFileCannotRecordIsNotSent) {
    ASSERT_TRUE(till.openSale("w-1", kCashier, "Отдел 1").done());
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit none = before;
    none.rlim_cur = std::filesystem::file_size(state);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    const std::size_t sent = requests();
    const zelm::Outcome o = till.add(line("Хлеб", 4599));
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_TRUE(o.refused()) << o.text();
    EXPECT_EQ(o.field(), "state_file");
    EXPECT_EQ(requests(), sent);
    EXPECT_EQ(till.saleInfo().state, ZELM_SALE_OPEN);
    EXPECT_EQ(till.saleInfo().lines, 0u);
    ASSERT_TRUE(till.add(line("Хлеб", 4599)).done());
    ASSERT_TRUE(till.pay(cash(5000)).done());
}

TEST(StateFile, MustBeAPlainFile) {
    zelmtest::EmulatedRegister reg;
    zelm::Till till;
    const zelm::Outcome o = till.open({"", zelmtest::kTestPort, "/dev/full", false});
    EXPECT_TRUE(o.refused());
    EXPECT_EQ(o.field(), "state_file");
}

} // namespace
} // namespace tilltest
