// SPDX-License-Identifier: MIT
#include "zelm_printchequeheader.h"

#include "pages/commandpage.h"
#include "pages/conversions.h"
#include "pages/pagecommand.h"

#include <array>

namespace {

using conversions::asByte;
using K = ControlKind;

namespace printChequeHeader {
// Names of the header's controls. Each print reads them afresh, so the page's current values are
// the ones sent.
constexpr auto password = "edtPCSPassword";
constexpr auto driver = "cboPCSPrintDriver";
constexpr auto section = "edtPCSSection";
constexpr auto kode = "edtPCSSectionKode";
constexpr auto withTovCheck = "edtPCSTovCheck";
} // namespace printChequeHeader

class CmdPrintChequeHeader final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        // Every field is read before the single driver call. The byte arrays stay alive until it
        // returns, so their pointers remain valid.
        const QByteArray password = page()->text(printChequeHeader::password);
        const int driver = page()->listValue(printChequeHeader::driver);
        const QByteArray section = page()->text(printChequeHeader::section);
        const int kode = page()->strictInteger(printChequeHeader::kode);
        // The tick box's state is narrowed to a single byte for the driver.
        const unsigned char withTovCheck = page()->tick(printChequeHeader::withTovCheck);
        // The driver takes the print-driver choice first, then password, section, code and tick,
        // which is not the order of the controls on the page.
        return call<decltype(ZELM_printChequeHeader)>(asByte(driver), password.constData(), section.constData(),
                                                      asByte(kode), withTovCheck);
    }
};

namespace inputChequeBody {
constexpr auto chequeType = "cboICSChequeTypes";
constexpr auto opNum = "edtICSOpNum";
constexpr auto markup = "edtICSMarkup";
constexpr auto waresName = "edtICSWaresName";
constexpr auto waresCode = "edtICSWaresCode";
constexpr auto waresArtic = "edtICSWaresArtic";
constexpr auto cost = "edtICSCost";
constexpr auto unitNumber = "edtICSUnitNumber";
} // namespace inputChequeBody

class CmdInputChequeBody final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        using namespace inputChequeBody;
        const int type = page()->listValue(chequeType);
        // The operation number, from -10 to 30, is narrowed to a byte, while the markup, from -200
        // to 200, is passed as a plain int.
        const int operation = page()->spinValue(opNum);
        const int percent = page()->spinValue(markup);
        const QByteArray name = page()->text(waresName);
        const QByteArray code = page()->text(waresCode);
        const QByteArray article = page()->text(waresArtic);
        // Price and quantity are read as decimal numbers into doubles and passed in that order
        // after the three strings.
        const double price = page()->decimalNumber(cost);
        const double quantity = page()->decimalNumber(unitNumber);
        // Name, code and article go as zero-terminated byte strings, capped by their fields at 30,
        // 10 and 20 characters.
        return call<decltype(ZELM_inputChequeBody)>(asByte(type), asByte(operation), percent, name.constData(),
                                                    code.constData(), article.constData(), price, quantity);
    }
};

class CmdRepeatWare final : public PageCommand {
    using PageCommand::PageCommand;

    // Reads no fields, and only the driver's status comes back.
    quint8 internalCommand() override { return call<decltype(ZELM_repeatWare)>(); }
};

namespace closeCheque {
constexpr auto discontPercent = "edtCCDiscontPercent";
// The tax mask's bits, from bit 0 up.
constexpr std::array<const char *, 8> taxes = {"n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8"};
constexpr auto billNumber = "edtCCBillNumber";
constexpr auto summCash = "edtCCSummCash";
constexpr auto summCashless = "edtCCSummCashless";
constexpr auto summCredit = "edtCCSummCredit";
constexpr auto summContainer = "edtCCSummContainer";
} // namespace closeCheque

class CmdCloseCheque final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        using namespace closeCheque;
        // The discount percent stays an int within the spin's range of -200 to 200.
        const int percent = page()->spinValue(discontPercent);
        unsigned char taxNum = 0;
        // Each ticked box sets its bit, so with n1 and n3 ticked, bits 0 and 2 give a mask of 5.
        // The bit index runs from 0 to 7, so the mask fits the unsigned char.
        for (std::size_t bit = 0; bit < taxes.size(); ++bit)
            if (page()->tick(taxes[bit])) taxNum |= 1u << bit;
        const QByteArray bill = page()->text(billNumber);
        const double cash = page()->decimalNumber(summCash);
        const double cashless = page()->decimalNumber(summCashless);
        const double credit = page()->decimalNumber(summCredit);
        const double container = page()->decimalNumber(summContainer);
        // The four payment sums are doubles read from their fields, passed in the order cash,
        // cashless, credit and container.
        return call<decltype(ZELM_closeCheque)>(percent, taxNum, bill.constData(), cash, cashless, credit, container);
    }
};

// A tax's tick box in the row of taxes, the first and the last headed by
// their numbers.
ControlEntry tax(std::size_t bit) {
    const QString name = closeCheque::taxes[bit];
    // Only boxes 1 and 8 carry a number as their heading: tax(0) is headed "1", tax(7) is headed
    // "8", and tax(3) gets an empty caption.
    const QString heading = bit == 0 || bit == 7 ? QString::number(bit + 1) : QString();
    // Each box uses its name as its ini key and sits beside the control before it, which keeps the
    // eight in one row.
    return {.name = name, .caption = heading, .kind = K::Tick, .iniKey = name, .place = Placement::Beside};
}

class CmdCancelletion final : public PageCommand {
    using PageCommand::PageCommand;

    // Reads no fields, and the driver's status is the only result.
    quint8 internalCommand() override { return call<decltype(ZELM_cancellation)>(); }
};

namespace actirovanie {
constexpr auto check = "edtAcheck";
} // namespace actirovanie

class CmdActirovanie final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        // The check number is read as a strict integer and reinterpreted as unsigned for the
        // driver.
        const int check = page()->strictInteger(actirovanie::check);
        return call<decltype(ZELM_actirovanie)>(static_cast<unsigned int>(check));
    }
};

namespace getResult {
constexpr auto result = "edtGetResult";
} // namespace getResult

class CmdGetResult final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        // subtotal starts at 0.0, so if the driver leaves it unwritten the page shows zero as
        // decimal text.
        double subtotal = 0.0;
        const StatusCode status = call<decltype(ZELM_getResult)>(&subtotal);
        // The subtotal is shown whatever the status.
        page()->showText(getResult::result, conversions::decimalText(subtotal));
        return status;
    }
};

} // namespace

CommandEntry printChequeHeaderEntry() {
    using namespace printChequeHeader;
    // The final list names driver, password, kode and section, and leaves out the tick box, which
    // has no ini key.
    return {"tsPrintChequeHeader",
            "ZELM_printChequeHeader",
            "Вывод на печать заголовка чека.",
            create<CmdPrintChequeHeader>,
            {
                {.name = password, .caption = "password", .max = 4, .iniKey = "password"},
                {.name = driver,
                 .caption = "printDriver",
                 .kind = K::List,
                 .items = {{"driverCheque", 0}, {"driverChequeNull", 1}},
                 .design = "0",
                 .iniKey = "driver"},
                {.name = section, .caption = "section", .max = 20, .iniKey = "section"},
                {.name = kode, .caption = "kode", .iniKey = "kode"},
                {.name = withTovCheck, .caption = "withTovCheck", .kind = K::Tick},
            },
            {"driver", "password", "kode", "section"}};
}

CommandEntry inputChequeBodyEntry() {
    using namespace inputChequeBody;
    // The article field also has a separate read key, differing from its ini key only in case.
    return {"tsInputChequeBody",
            "ZELM_inputChequeBody",
            "Ввод тела чека.",
            create<CmdInputChequeBody>,
            {
                {.name = chequeType,
                 .caption = "chequeType",
                 .kind = K::List,
                 .items = {{"usual", 0}, {"return", 1}},
                 .design = "0",
                 .iniKey = "chequetype"},
                {.name = opNum, .caption = "opNum", .kind = K::Spin, .min = -10, .max = 30, .iniKey = "opnum"},
                {.name = markup, .caption = "markup", .kind = K::Spin, .min = -200, .max = 200, .iniKey = "markup"},
                {.name = waresName, .caption = "waresName", .max = 30, .iniKey = "waresname"},
                {.name = waresCode, .caption = "waresCode", .max = 10, .iniKey = "warescode"},
                {.name = waresArtic,
                 .caption = "waresArtic",
                 .max = 20,
                 .iniKey = "waresartic",
                 .iniReadKey = "waresArtic"},
                {.name = cost, .caption = "cost", .iniKey = "cost"},
                {.name = unitNumber, .caption = "unitNumber", .iniKey = "unitnumber"},
            }};
}

CommandEntry repeatWareEntry() {
    return {"tsRepeatWare", "ZELM_repeatWare", "Повтор продажи последнего товара.", create<CmdRepeatWare>, {}};
}

CommandEntry closeChequeEntry() {
    using namespace closeCheque;
    // Two captions head the tax row, followed by the eight boxes in bit order from n1 to n8.
    return {"tsCloseCheque",
            "ZELM_closeCheque",
            "Завершение чека.",
            create<CmdCloseCheque>,
            {
                {.name = discontPercent,
                 .caption = "discontPercent",
                 .kind = K::Spin,
                 .min = -200,
                 .max = 200,
                 .iniKey = "discontPercent"},
                {.caption = "Налоги", .kind = K::Caption},
                {.caption = "taxNum", .kind = K::Caption},
                tax(0),
                tax(1),
                tax(2),
                tax(3),
                tax(4),
                tax(5),
                tax(6),
                tax(7),
                {.name = billNumber, .caption = "billNumber", .max = 25, .iniKey = "billnumber"},
                {.name = summCash, .caption = "payCash", .design = "0", .iniKey = "summCash"},
                {.name = summCashless, .caption = "payCashless", .design = "0", .iniKey = "summCashless"},
                {.name = summCredit, .caption = "payCredit", .design = "0", .iniKey = "summCredit"},
                {.name = summContainer, .caption = "payContainer", .design = "0", .iniKey = "summContainer"},
            },
            {"discontPercent", "billnumber", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "summCash", "summCashless",
             "summCredit", "summContainer"}};
}

CommandEntry cancellationEntry() {
    return {"tsCancelletion", "ZELM_cancellation", "Анулирование документа.", create<CmdCancelletion>, {}};
}

CommandEntry actirovanieEntry() {
    return {"tsActirovanie",
            "ZELM_actirovanie",
            "Актирование документа.",
            create<CmdActirovanie>,
            {
                {.name = actirovanie::check, .caption = "check", .design = "1"},
            }};
}

CommandEntry getResultEntry() {
    return {"tsGetResult",
            "ZELM_getResult",
            "Получение частного итога",
            create<CmdGetResult>,
            {
                {.name = getResult::result, .caption = "result", .kind = K::Output},
            }};
}
