// SPDX-License-Identifier: MIT
// What a till asks of the register besides sales: its status decoded, the
// shift's reports, printed lines, and the names it keeps, all in UTF-8.
#include "till_fixture.h"

namespace tilltest {
namespace {

// Each test runs a till against the emulator started with Model::Lenient.
class BeyondSales : public ::testing::Test, public TillTest {
protected:
    void SetUp() override { start(Model::Lenient); }
};

TEST_F(BeyondSales, TheStatusIsDecodedAndNamed) {
    zelm_status s{};
    // A fresh register reads as fiscal with an active journal and no document.
    ASSERT_TRUE(till.status(s).done());
    EXPECT_EQ(s.printer, static_cast<unsigned int>(ZELM_PRINTER_READY));
    EXPECT_STREQ(s.printer_text, "ready");
    EXPECT_EQ(s.fiscal, 1);
    EXPECT_EQ(s.journal_active, 1);
    EXPECT_EQ(s.document_open, 0);
    EXPECT_EQ(s.document, 0u);

    // Opening a sale makes document 1 the open document in the status.
    ASSERT_TRUE(till.openSale("st-1", kCashier, "Отдел 1").done());
    ASSERT_TRUE(till.status(s).done());
    EXPECT_EQ(s.document_open, 1);
    EXPECT_EQ(s.document, 1u);

    // A printer state set on the core comes back as its number, with the text "fault 5".
    reg.emulator.configure([](emu::RegisterCore &core) { core.setPrinterState(5); });
    ASSERT_TRUE(till.status(s).done());
    EXPECT_EQ(s.printer, 5u);
    EXPECT_STREQ(s.printer_text, "fault 5");
}

TEST_F(BeyondSales, ReportsWaitForTheSaleAndCloseTheShift) {
    ASSERT_TRUE(till.sell({"z-1", kCashier, "Отдел 1", 1, {line("Хлеб", 4599)}, cash(5000)}).done());
    zelm_status s{};
    ASSERT_TRUE(till.status(s).done());
    EXPECT_EQ(s.shift_open, 1);

    ASSERT_TRUE(till.openSale("z-2", kCashier, "Отдел 1").done());
    // The Z report is refused while a receipt is open. The annul clears the receipt so the reports
    // can go on.
    EXPECT_EQ(till.zReport("0000").code(), 148); // not with a receipt open
    ASSERT_TRUE(till.annul().done());

    // An X report leaves the shift open, and a Z report with a wrong password is refused (135)
    // without closing it.
    ASSERT_TRUE(till.xReport("0000").done());
    ASSERT_TRUE(till.status(s).done());
    EXPECT_EQ(s.shift_open, 1);
    EXPECT_EQ(till.zReport("9999").code(), 135);
    const zelm::Outcome z = till.zReport("0000");
    ASSERT_TRUE(z.done()) << z.text();
    ASSERT_TRUE(till.status(s).done());
    EXPECT_EQ(s.shift_open, 0);
}

// The shift closes, and its answer is lost: the till sees from the
// register that it closed.
TEST_F(BeyondSales, AZReportWhoseAnswerIsLostIsFoundDone) {
    ASSERT_TRUE(till.sell({"z-3", kCashier, "Отдел 1", 1, {line("Хлеб", 4599)}, cash(5000)}).done());
    // The administrator check and its poll pass; the report's answer is lost.
    reg.emulator.inject(emu::Fault::pass(), 4);
    reg.emulator.inject(emu::Fault::drop());
    // The till reports done despite the lost answer, and the status read afterwards confirms that
    // the shift closed.
    const zelm::Outcome z = till.zReport("0000");
    EXPECT_TRUE(z.done()) << z.text();
    zelm_status s{};
    ASSERT_TRUE(till.status(s).done());
    EXPECT_EQ(s.shift_open, 0);
}

TEST_F(BeyondSales, PrintedTextInTheRegistersCodePage) {
    ASSERT_TRUE(till.printLine("Спасибо за покупку!").done());
    // Each text is expected to be found printed once, after its conversion to the register's code
    // page.
    EXPECT_EQ(printed("Спасибо за покупку!"), 1u);
    ASSERT_TRUE(till.printBytes("Ждём вас снова\n").done());
    EXPECT_EQ(printed("Ждём вас снова"), 1u);
    const std::size_t sent = requests();
    // The euro sign has no place in the register's code page. The till refuses with 137, names the
    // field, and sends no request.
    const zelm::Outcome o = till.printLine("Price: 5 €");
    EXPECT_EQ(o.code(), 137);
    EXPECT_EQ(o.field(), "text");
    EXPECT_EQ(requests(), sent);
    // 251 characters is over the length a printed line may have.
    EXPECT_EQ(till.printLine(std::string(251, '-')).code(), 244);
}

TEST_F(BeyondSales, NamesComeBackInUtf8) {
    char lines[4][128] = {};
    // Names kept in the register come back converted to UTF-8.
    ASSERT_EQ(zelm_till_enterprise_name(till.get(), lines).result, ZELM_DONE);
    EXPECT_STREQ(lines[0], "ООО \"Ромашка\"");
    unsigned int type = 0, rate = 0;
    char name[64] = {};
    ASSERT_EQ(zelm_till_operation(till.get(), 1, &type, name).result, ZELM_DONE);
    EXPECT_STREQ(name, "Продажа");
    EXPECT_EQ(type, 2u);
    ASSERT_EQ(zelm_till_tax(till.get(), 1, &rate, name).result, ZELM_DONE);
    EXPECT_STREQ(name, "НДС 20%");
    EXPECT_EQ(rate, 20u);
    // An unset operation comes back refused, with both the register's code and its name.
    const zelm_outcome none = zelm_till_operation(till.get(), 9, &type, name);
    EXPECT_EQ(none.result, ZELM_REFUSED);
    EXPECT_EQ(none.code, 241);
    EXPECT_STREQ(none.name, "NO_SUCH_OPERATION");
}

TEST_F(BeyondSales, LogInWithUtf8Names) {
    const zelm::Outcome o = till.logIn("0000", {"2345", "Петров", 2});
    ASSERT_TRUE(o.done()) << o.text();
    std::optional<emu::Cashier> at;
    reg.emulator.configure([&](emu::RegisterCore &core) { at = core.cashier(); });
    ASSERT_TRUE(at);
    // The register stores the name in its own code page, padded to 10 characters. The 19-character
    // name below does not fit and is refused with 244.
    EXPECT_EQ(at->name, emu::cp866("Петров    "));
    EXPECT_EQ(till.logIn("0000", {"2345", "Константинопольский", 2}).code(), 244);
}

TEST(TillOpen, OneTillAProcessAndTheDeviceNamed) {
    zelmtest::EmulatedRegister reg;
    zelm::Till first, second;
    // Port 7 points at this emulator through its environment variable.
    ASSERT_TRUE(first.open({"", zelmtest::kTestPort, "", false}).done());
    const zelm::Outcome again = second.open({"", zelmtest::kTestPort, "", false});
    // A second till in the same process is refused with 253 while the first is open, and it stays
    // closed.
    EXPECT_EQ(again.code(), 253);
    EXPECT_FALSE(second.isOpen());
    first.close();
    // After the first closes, the second opens by device path with port 0.
    const zelm::Outcome byPath = second.open({reg.server.slavePath(), 0, "", false});
    ASSERT_TRUE(byPath.done()) << byPath.text();
    zelm_status s{};
    EXPECT_TRUE(second.status(s).done());
    second.close();
    const zelm::Outcome nowhere = first.open({"/dev/no-such-register", 0, "", false});
    EXPECT_EQ(nowhere.code(), 201);
    EXPECT_EQ(nowhere.field(), "device");
    // With neither a path nor a port, the open is refused with 243.
    EXPECT_EQ(first.open({"", 0, "", false}).code(), 243);
}

} // namespace
} // namespace tilltest
