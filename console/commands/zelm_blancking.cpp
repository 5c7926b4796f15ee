// SPDX-License-Identifier: MIT
#include "zelm_blancking.h"

#include "framework/cp1251.h"
#include "pages/commandpage.h"
#include "pages/conversions.h"
#include "pages/pagecommand.h"

namespace {

using conversions::asByte;
using K = ControlKind;

namespace blanking {
// Each namespace holds one page's control names; the command reads through them and its entry
// function below declares its controls with them, so a rename stays in step.
constexpr auto admPassword = "edtAdmPasswd";
constexpr auto mode = "cboBlanckingMode";
} // namespace blanking

// Runs ZELM_blanking with the administrator password and the chosen mode.
class CmdBlancking final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        const QByteArray admPassword = page()->text(blanking::admPassword);
        // listValue yields the value paired with the chosen item in the entry's list, such as
        // modeView, not its position.
        const int mode = page()->listValue(blanking::mode);
        // The mode goes as signed char, not through asByte.
        return call<decltype(ZELM_blanking)>(admPassword.constData(), static_cast<signed char>(mode));
    }
};

namespace login {
constexpr auto admPassword = "edtLAdmPasswd";
constexpr auto password = "edtLPasswd";
constexpr auto name = "edtLName";
constexpr auto kode = "edtLKassKode";
constexpr auto datetime = "edtLdatetime";
constexpr auto changeDate = "cbLChangeDate";
constexpr auto mode = "cmbLmode";
} // namespace login

// The anonymous namespace keeps this class local to the file, apart from the global CmdLogin
// declared in cmdlogin.h.
class CmdLogin final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        const QByteArray admPassword = page()->text(login::admPassword);
        const QByteArray password = page()->text(login::password);
        const QByteArray name = page()->text(login::name);
        const int kode = page()->strictInteger(login::kode);
        const QByteArray datetime = page()->text(login::datetime);
        const unsigned char changeDate = page()->tick(login::changeDate);
        // Mode is the item's value, modeLogin or modeLoginNULL, converted by asByte.
        const int mode = page()->listValue(login::mode);
        // changeDate precedes the datetime text in the call, though it is read after it.
        return call<decltype(ZELM_login)>(admPassword.constData(), password.constData(), name.constData(), asByte(kode),
                                          changeDate, datetime.constData(), asByte(mode));
    }
};

namespace changeKass {
constexpr auto admPass = "edtCKadmPass";
constexpr auto kassPass = "edtCKkassPass";
constexpr auto kassName = "edtCKkassName";
constexpr auto kassKode = "edtCKkassKode";
} // namespace changeKass

// Replaces the cashier, taking the administrator password and the cashier's password, name and
// code.
class CmdChangeKass final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        const QByteArray admPass = page()->text(changeKass::admPass);
        const QByteArray kassPass = page()->text(changeKass::kassPass);
        const QByteArray kassName = page()->text(changeKass::kassName);
        // The code is read strictly and goes as a byte through asByte.
        const int kassKode = page()->strictInteger(changeKass::kassKode);
        return call<decltype(ZELM_changeKass)>(admPass.constData(), kassPass.constData(), kassName.constData(),
                                               asByte(kassKode));
    }
};

// The operation types as the pages list them; the reading page's service
// item has lost the trailing blank that the writing page's carries.
QList<ListItem> operationTypes(const char *service) {
    // Each item pairs its caption with an operation constant; listValue and showListValue work
    // with the constant, so the constants, not the positions, reach the driver.
    return {{"operPut - внесение ", operPut},
            {service, operService},
            {"operSale - продажи", operSale},
            {"operPurchase - покупки", operPurchase},
            {"operPayment - услуги (расход)", operPayment}};
}

namespace setOperation {
constexpr auto password = "edtSOpass";
constexpr auto number = "opNumber";
constexpr auto type = "operType";
constexpr auto name = "edtOperName";
} // namespace setOperation

// Writes an operation entry from four controls, with the type as the chosen item's constant.
class CmdSetOperation final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        const QByteArray password = page()->text(setOperation::password);
        // The spin allows -10 to 30 per its entry; the value goes through asByte as read.
        const int opNumber = page()->spinValue(setOperation::number);
        const int operType = page()->listValue(setOperation::type);
        const QByteArray operName = page()->text(setOperation::name);
        return call<decltype(ZELM_setOperation)>(password.constData(), asByte(opNumber), asByte(operType),
                                                 operName.constData());
    }
};

namespace getOperation {
// typeNumber and type are two outputs of the same value: the number and its matching list item.
constexpr auto number = "GetOpNumber";
constexpr auto typeNumber = "GetOperTypeNum";
constexpr auto type = "GetOperType";
constexpr auto name = "edtGetOperName";
} // namespace getOperation

// Reads one operation entry back and shows its type both as a number and as a list item, along
// with its name.
class CmdGetOperation final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        const int opNumber = page()->spinValue(getOperation::number);
        unsigned char operType = 0;
        // A zeroed 23-byte buffer for the name; the whole buffer is handed to the CP1251 decoder.
        char operName[23] = {};
        const StatusCode status = call<decltype(ZELM_getOperation)>(asByte(opNumber), &operType, operName);
        // An entry never written has the type 0xFF: "-1", and no item.
        const int type = static_cast<signed char>(operType);
        // All three outputs are written whatever the status.
        page()->showText(getOperation::typeNumber, QString::number(type));
        page()->showListValue(getOperation::type, type);
        page()->showText(getOperation::name, Cp1251::decode(operName, sizeof operName));
        return status;
    }
};

namespace getLastINN {
constexpr auto inn = "edtLastINN";
} // namespace getLastINN

// Fetches the last INN into a zeroed 15-byte buffer and shows it decoded from CP1251.
class CmdGetLastINN final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        char inn[15] = {};
        const StatusCode status = call<decltype(ZELM_getLastINN)>(inn);
        // Unlike the operation page, the output changes only when the status is 0.
        if (status == 0) page()->showText(getLastINN::inn, Cp1251::decode(inn, sizeof inn));
        return status;
    }
};

namespace getCash {
constexpr auto cash = "edtCash";
} // namespace getCash

// Reads the register's cash as a double and shows it through decimalText, only on status 0.
class CmdGetCash final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        double cash = 0.0;
        const StatusCode status = call<decltype(ZELM_getCash)>(&cash);
        if (status == 0) page()->showText(getCash::cash, conversions::decimalText(cash));
        return status;
    }
};

} // namespace

// The entry joins the page's controls to the command made by create<CmdBlancking>; each control's
// name is one of the constants above.
CommandEntry blankingEntry() {
    // The password is limited to 4 characters; the mode list's items carry the mode constants that
    // listValue returns.
    return {"tsBlancking",
            "ZELM_blanking",
            "Гашение/снятие показаний.",
            create<CmdBlancking>,
            {
                {.name = blanking::admPassword, .caption = "admPassword", .max = 4, .iniKey = "admpassword"},
                {.name = blanking::mode,
                 .caption = "mode",
                 .kind = K::List,
                 .items = {{"modeBlank", modeBlank},
                           {"modeView", modeView},
                           {"modeBlankBrief", modeBlankBrief},
                           {"modeViewBrief", modeViewBrief},
                           {"modeBlankNULL", modeBlankNULL}},
                 .design = "0",
                 .iniKey = "mode"},
            }};
}

// Five controls carry an iniKey and four of them a max length; the changeDate tick and the mode
// list carry neither.
CommandEntry loginEntry() {
    // The mode items are modeLogin and modeLoginNULL, the values CmdLogin passes.
    return {"tsLogin",
            "ZELM_login",
            "Регистрация кассира.",
            create<CmdLogin>,
            {
                {.name = login::admPassword, .caption = "admPassword", .max = 4, .iniKey = "admpassword"},
                {.name = login::password, .caption = "password", .max = 4, .iniKey = "password"},
                {.name = login::name, .caption = "name", .max = 20, .iniKey = "name"},
                {.name = login::kode, .caption = "Kode", .iniKey = "kode"},
                {.name = login::datetime, .caption = "datetime", .max = 10, .iniKey = "datetime"},
                {.name = login::changeDate, .caption = "changeDate", .kind = K::Tick},
                {.name = login::mode,
                 .caption = "mode",
                 .kind = K::List,
                 .items = {{"modeLogin", modeLogin}, {"modeLoginNULL", modeLoginNULL}},
                 .design = "0"},
            }};
}

// Four controls: the passwords are limited to 4 characters and the name to 20, and the code has no
// limit set.
CommandEntry changeKassEntry() {
    return {"tsChangeKass",
            "ZELM_changeKass",
            "Замена кассира",
            create<CmdChangeKass>,
            {
                {.name = changeKass::admPass, .caption = "admPass", .max = 4, .iniKey = "CKadmPass"},
                {.name = changeKass::kassPass, .caption = "password", .max = 4, .iniKey = "CKkassPass"},
                {.name = changeKass::kassName, .caption = "kassName", .max = 20, .iniKey = "CKkassName"},
                {.name = changeKass::kassKode, .caption = "kassKode", .iniKey = "CKkode"},
            }};
}

// The trailing list names the same four keys as the controls' iniKey values, in a different order.
CommandEntry setOperationEntry() {
    // The spin runs from -10 to 30; the type list is built by operationTypes with the writing
    // page's service caption.
    return {"tsSetOperation",
            "ZELM_setOperation",
            "Ввод операции.",
            create<CmdSetOperation>,
            {
                {.name = setOperation::password, .caption = "admPassword", .max = 4, .iniKey = "SOpass"},
                {.name = setOperation::number,
                 .caption = "opNumber",
                 .kind = K::Spin,
                 .min = -10,
                 .max = 30,
                 .iniKey = "opNumber"},
                {.name = setOperation::type,
                 .caption = "operType",
                 .kind = K::List,
                 .items = operationTypes("operService - услуги (приход) "),
                 .iniKey = "operType"},
                {.name = setOperation::name, .caption = "operName", .max = 19, .iniKey = "operName"},
            },
            {"opNumber", "operType", "operName", "SOpass"}};
}

// Only the number is an input; the rest are outputs that CmdGetOperation writes.
CommandEntry getOperationEntry() {
    // The unnamed Caption control labels the row, and the number and list outputs are placed
    // Beside it; the spin runs from -5 to 30.
    return {"tsGetOperation",
            "ZELM_getOperation",
            "Получение операции.",
            create<CmdGetOperation>,
            {
                {.name = getOperation::number,
                 .caption = "opNumber",
                 .kind = K::Spin,
                 .min = -5,
                 .max = 30,
                 .iniKey = "GetOpNumber"},
                {.caption = "operType", .kind = K::Caption},
                {.name = getOperation::typeNumber, .kind = K::Output, .place = Placement::Beside, .width = 40},
                {.name = getOperation::type,
                 .kind = K::ListOutput,
                 .items = operationTypes("operService - услуги (приход)"),
                 .place = Placement::Beside},
                {.name = getOperation::name, .caption = "operName", .kind = K::Output},
            }};
}

// One output, shown only when the driver's status is 0.
CommandEntry getLastINNEntry() {
    return {"tsGetLastINN",
            "ZELM_getLastINN",
            "Получить последний ИНН",
            create<CmdGetLastINN>,
            {
                {.name = getLastINN::inn, .caption = "lastINN", .kind = K::Output},
            }};
}

// One output holding the cash as formatted by decimalText.
CommandEntry getCashEntry() {
    return {"tsGetCash",
            "ZELM_getCash",
            "Получить наличность кассы",
            create<CmdGetCash>,
            {
                {.name = getCash::cash, .caption = "cash", .kind = K::Output},
            }};
}
